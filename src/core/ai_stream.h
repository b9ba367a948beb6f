#pragma once
// The AI assistant's answer, read while it is written: POST /ai/stream answers
// with a server-sent-event stream whose data events carry JSON objects.
// Each stream has its own connection, so that it can be cut off at any time.

#include "core/api_error.h"
#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// Turns the bytes of an event-stream body into its data events. Chunks may
// split anything: a UTF-8 character, a CR LF pair, an event.
class SseReader {
public:
    // An event longer than this (in characters) ends the stream: the reader
    // would otherwise hold an unbounded answer in memory.
    static constexpr qsizetype kMaxEventChars = 4 * 1024 * 1024;

    enum class Failure { None, BadText, TooLarge };

    explicit SseReader(qsizetype maxEventChars = kMaxEventChars) : maxEvent_(maxEventChars) {}

    // Appends the maps of the events that this chunk completed. False when the
    // bytes are not valid UTF-8 or an event grows past the limit (the stream
    // is then unusable; failure() tells which).
    bool feed(const QByteArray& chunk, std::vector<Json>& out);
    Failure failure() const { return failure_; }

private:
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString buffer_;
    // Where the search for the next event end resumes: everything before it
    // is known to hold no empty line, so each chunk is scanned once.
    qsizetype scanFrom_ = 0;
    qsizetype maxEvent_;
    bool pendingCr_ = false;
    Failure failure_ = Failure::None;
};

namespace detail {
// Wakes readers waiting in AiStream::next(). Shared with them, so that it
// outlives the stream: awaited signals arrive queued, at a receiver that must
// still exist.
class StreamWaker : public QObject {
    Q_OBJECT
signals:
    void woke();
};
} // namespace detail

class AiStream : public QObject {
    Q_OBJECT
public:
    // No chunk for this long ends the stream: at the start...
    static constexpr int64_t kFirstChunkMs = 180'000;
    // ...and after each chunk.
    static constexpr int64_t kNextChunkMs = 90'000;

    // Sends the question at once; maps arriving before anybody reads are kept.
    static std::unique_ptr<AiStream> open(const QString& question, std::optional<int64_t> chatId,
                                          std::optional<QStringList> images, bool newChat);
    // The request body, keys in the order the service expects.
    static Json body(const QString& question, std::optional<int64_t> chatId,
                     const std::optional<QStringList>& images, bool newChat);

    // Destroying the stream cancels it; a pending next() then gives none.
    ~AiStream() override;

    // The next map; none once the stream has ended normally or was cancelled.
    // Throws the stream's ApiError once, after the maps that came before it.
    QCoro::Task<std::optional<Json>> next();

    // Ends the stream without an error and drops the connection.
    void cancel();

    bool isFinished() const { return finished_; }
    // Maps received and not yet taken.
    int pendingCount() const { return int(queue_.size()); }

    // The stall deadline is measured on the injectable clock and checked at
    // least this often (0: only when it is due). Tests with a manual clock set it.
    static void setStallCheckMs(int ms);

signals:
    // A map, the end or the error can be taken. Emitted from the event loop,
    // so a receiver may destroy the stream.
    void ready();

private:
    AiStream() = default;
    void start_(const Json& body);
    void onReadyRead_();
    void onFinished_();
    void takeHead_();
    void consume_(const QByteArray& chunk);
    void armStall_(int64_t ms);
    void scheduleStall_();
    void checkStall_();
    void notify_();
    void finish_(std::optional<ApiError> error = std::nullopt);
    ApiError refused_(int status, bool bodyRead) const;

    QNetworkAccessManager* nam_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer stall_;
    int64_t stallDeadline_ = 0;
    bool finished_ = false;
    bool headSeen_ = false;
    bool accepted_ = false;  // status 200..299
    int status_ = 0;
    bool notifyPosted_ = false;
    QByteArray errorBody_;
    SseReader reader_;
    std::deque<Json> queue_;
    std::optional<ApiError> error_;
    std::shared_ptr<detail::StreamWaker> waker_ = std::make_shared<detail::StreamWaker>();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
