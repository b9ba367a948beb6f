/*
 * Sends a question to the assistant and hands out the answer as JSON maps while it is still
 * arriving. Network callbacks push raw bytes through the event parser into a queue, and a
 * coroutine reader drains that queue, sleeping on a shared wake-up signal while it is empty. One
 * stall deadline, renewed by arriving data, covers the whole exchange. The normal end, a refusal,
 * a stall, a cancel and destruction all go through one closing step that takes effect once, so the
 * first outcome is the one kept. Maps queued before an error are delivered ahead of it.
 */
#include "core/ai_stream.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"

#include <qcoro/qcorosignal.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {
// Zero lets the stall timer sleep for the whole remaining time; a positive value caps each sleep,
// so the deadline is compared with the clock more often.
int g_stallCheckMs = 0;

bool isTransportError(QNetworkReply::NetworkError e) {
    // Connection and proxy errors (below 200) mean the bytes stopped coming.
    return e != QNetworkReply::NoError && int(e) < 200;
}
} // namespace

// ---------------------------------------------------------------------------

bool SseReader::feed(const QByteArray& chunk, std::vector<Json>& out) {
    // Failure is final: the decoder and the buffer are no longer usable, so later chunks are
    // refused without being looked at.
    if (failure_ != Failure::None) return false;
    // The decoder keeps its state between calls, so a character cut by a chunk border is completed
    // by the next chunk and is not an error.
    QString text = decoder_.decode(chunk);
    if (decoder_.hasError()) {
        failure_ = Failure::BadText;
        return false;
    }
    // A CR at the end may be the first half of a CR LF pair: keep it for the
    // next chunk, so that the pair is replaced exactly as if it had come whole.
    if (pendingCr_) {
        text.prepend(QLatin1Char('\r'));
        pendingCr_ = false;
    }
    if (text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
        pendingCr_ = true;
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    buffer_ += text;

    static const QString kSep = QStringLiteral("\n\n");
    static const QString kData = QStringLiteral("data:");
    qsizetype start = 0;
    // One character back: the new text may complete an empty line begun before it.
    qsizetype from = std::max<qsizetype>(0, scanFrom_ - 1);
    // With "data:{}", an empty line and "da" in the buffer, the separator is found at 7 and start
    // becomes 9. The removal below then leaves "da", scanFrom_ becomes 2, and the next call
    // searches from 1.
    for (qsizetype pos; (pos = buffer_.indexOf(kSep, from)) >= 0; from = start = pos + 2) {
        const QString event = buffer_.mid(start, pos - start).trimmed();
        if (!event.startsWith(kData)) continue;
        auto parsed = json::parse(event.mid(kData.size()));
        if (!parsed) continue;  // not JSON: skipped, the stream goes on
        // Valid JSON that is not an object, such as a number or an array, still counts as an event
        // and is passed on as an empty map.
        out.push_back(parsed->is_object() ? json::asMap(std::move(*parsed)) : Json::object());
    }
    buffer_.remove(0, start);
    scanFrom_ = buffer_.size();
    // Complete events are already cut off here, so the limit applies to the unfinished tail alone.
    // Events completed by this same chunk stay in out even when this fails.
    if (buffer_.size() > maxEvent_) {
        buffer_.clear();
        scanFrom_ = 0;
        failure_ = Failure::TooLarge;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

void AiStream::setStallCheckMs(int ms) { g_stallCheckMs = std::max(0, ms); }

Json AiStream::body(const QString& question, std::optional<int64_t> chatId, const std::optional<QStringList>& images,
                    bool newChat) {
    // An absent image list or chat id leaves its key out altogether, while a list that is present
    // but empty is sent as an empty array.
    Json b = Json::object();
    b["question"] = question.toStdString();
    if (images) {
        Json list = Json::array();
        for (const QString& i : *images) list.push_back(i.toStdString());
        b["images"] = std::move(list);
    }
    if (chatId) b["chat_id"] = *chatId;
    b["new_chat"] = newChat;
    return b;
}

std::unique_ptr<AiStream> AiStream::open(const QString& question, std::optional<int64_t> chatId,
                                         std::optional<QStringList> images, bool newChat) {
    std::unique_ptr<AiStream> s(new AiStream);
    s->start_(body(question, chatId, images, newChat));
    return s;
}

AiStream::~AiStream() {
    *alive_ = false;
    // finish_() only posts its wake-up to this object, and calls posted to a destroyed object are
    // dropped. That is why the signal is also emitted directly below, after alive_ has turned
    // false.
    queue_.clear();
    finish_();
    // Wakes a reader still waiting in next(); it sees the end.
    emit waker_->woke();
}

void AiStream::start_(const Json& body) {
    stall_.setSingleShot(true);
    connect(&stall_, &QTimer::timeout, this, &AiStream::checkStall_);

    nam_ = new QNetworkAccessManager(this);
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Armed before the request is posted, so the first limit also covers connecting and sending.
    armStall_(kFirstChunkMs);

    QNetworkRequest req(QUrl(Api::baseEndpoint() + QStringLiteral("/ai/stream")));
    for (const auto& [k, v] : Api::headers_(true)) req.setRawHeader(k, v);
    req.setTransferTimeout(0);  // only the stall timer applies
    reply_ = nam_->post(req, QByteArray::fromStdString(body.dump()));
    connect(reply_, &QNetworkReply::readyRead, this, &AiStream::onReadyRead_);
    connect(reply_, &QNetworkReply::finished, this, &AiStream::onFinished_);
}

void AiStream::takeHead_() {
    if (headSeen_ || !reply_) return;
    const QVariant st = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status attribute stays invalid until the response head has arrived; the next signal
    // tries again.
    if (!st.isValid()) return;
    headSeen_ = true;
    status_ = st.toInt();
    accepted_ = status_ >= 200 && status_ <= 299;
    Net::markOnline();
}

void AiStream::onReadyRead_() {
    if (finished_ || !reply_) return;
    takeHead_();
    if (!headSeen_) return;
    if (accepted_) consume_(reply_->readAll());
    else errorBody_ += reply_->readAll();
}

void AiStream::consume_(const QByteArray& chunk) {
    if (finished_ || chunk.isEmpty()) return;
    // Any bytes renew the deadline, even those that complete no event.
    armStall_(kNextChunkMs);
    std::vector<Json> maps;
    const bool ok = reader_.feed(chunk, maps);
    // Moving the maps out leaves the vector's size as it was, so the emptiness test below still
    // tells whether something arrived. Queueing comes before the failure check so that the reader
    // gets these maps before the error.
    for (Json& m : maps) queue_.push_back(std::move(m));
    if (!maps.empty()) notify_();
    if (!ok)
        finish_(ApiError(i18n::t(reader_.failure() == SseReader::Failure::TooLarge ? QStringLiteral("aiTooLong")
                                                                                    : QStringLiteral("aiNetLost"))));
}

void AiStream::onFinished_() {
    if (finished_ || !reply_) return;
    takeHead_();
    const QNetworkReply::NetworkError err = reply_->error();
    if (!headSeen_) {
        Net::markOffline();
        ApiError::Opts o;
        o.offline = true;
        o.maybeSent = false;
        finish_(ApiError(offline::needInternetText(), o));
        return;
    }
    if (accepted_) {
        // Bytes may still be unread when the connection ends. Consuming them can itself end the
        // stream with a parse failure, hence the check that follows.
        consume_(reply_->readAll());
        if (finished_) return;
        if (err != QNetworkReply::NoError) finish_(ApiError(i18n::t(QStringLiteral("aiNetLost"))));
        else finish_();
        return;
    }
    errorBody_ += reply_->readAll();
    // A transport error here means the refusal's body may be cut short, so it is then not parsed
    // and the general message is used.
    finish_(refused_(status_, !isTransportError(err)));
}

ApiError AiStream::refused_(int status, bool bodyRead) const {
    Json details = Json::object();
    if (bodyRead) {
        if (auto parsed = json::parse(errorBody_); parsed && parsed->is_object()) details = std::move(*parsed);
    }
    QString message;
    // The message falls back in steps: the body's own text if it is not blank, else the general
    // gateway text. The code is set only from a non-empty string.
    if (details.contains("message")) message = json::asStr(details["message"]).value_or(QString()).trimmed();
    if (message.isEmpty()) message = i18n::t(QStringLiteral("gatewayError"));
    ApiError::Opts o;
    o.status = status;
    if (details.contains("error") && details["error"].is_string()) {
        const QString code = json::qs(details["error"].get<std::string>());
        if (!code.isEmpty()) o.code = code;
    }
    o.details = std::move(details);
    return ApiError(message, o);
}

void AiStream::armStall_(int64_t ms) {
    stallDeadline_ = clock_::monotonicMs() + ms;
    scheduleStall_();
}

void AiStream::scheduleStall_() {
    const int64_t remaining = std::max<int64_t>(0, stallDeadline_ - clock_::monotonicMs());
    // With 90000 ms remaining and a check interval of 50, the timer sleeps 50 ms and checkStall_()
    // schedules again; with an interval of 0 it sleeps the full 90000.
    const int64_t wait = g_stallCheckMs > 0 ? std::min<int64_t>(remaining, g_stallCheckMs) : remaining;
    stall_.start(int(std::min<int64_t>(wait, 24LL * 3600 * 1000)));
}

void AiStream::checkStall_() {
    if (finished_) return;
    // The clock decides, not the timer: data may have moved the deadline, or the sleep may have
    // been a capped one.
    if (clock_::monotonicMs() >= stallDeadline_) finish_(ApiError(i18n::t(QStringLiteral("aiStalled"))));
    else scheduleStall_();
}

void AiStream::notify_() {
    // Several chunks handled in one turn share one posted wake-up; the flag is cleared before the
    // signals so that whatever they cause can post another.
    if (notifyPosted_) return;
    notifyPosted_ = true;
    // Readers resume from the event loop, never inside a network callback.
    QMetaObject::invokeMethod(
        this,
        [this] {
            notifyPosted_ = false;
            emit waker_->woke();
            emit ready();
        },
        Qt::QueuedConnection);
}

void AiStream::finish_(std::optional<ApiError> error) {
    if (finished_) return;
    // Set before anything is torn down, so that a nested call returns at once.
    finished_ = true;
    stall_.stop();
    if (reply_) {
        // Late signals of the aborted connection must not reach us.
        reply_->disconnect(this);
        if (!reply_->isFinished()) reply_->abort();
        // Deferred deletion, because this often runs inside a signal of the reply itself.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    if (nam_) {
        nam_->deleteLater();
        nam_ = nullptr;
    }
    error_ = std::move(error);
    notify_();
}

void AiStream::cancel() {
    queue_.clear();
    finish_();
}

QCoro::Task<std::optional<Json>> AiStream::next() {
    // Local copies live in the coroutine's frame, so after a wake-up caused by the destructor the
    // loop can test alive without touching the destroyed stream.
    const auto waker = waker_;
    const auto alive = alive_;
    for (;;) {
        if (!*alive) co_return std::nullopt;
        if (!queue_.empty()) {
            Json m = std::move(queue_.front());
            queue_.pop_front();
            co_return m;
        }
        if (finished_) {
            if (error_) {
                // Taking the error out makes it a one-time throw; a further call finds none and
                // reports the plain end.
                ApiError e = std::move(*error_);
                error_.reset();
                throw e;
            }
            co_return std::nullopt;
        }
        co_await qCoro(waker.get(), &detail::StreamWaker::woke);
    }
}

std::unique_ptr<AiStream> Api::aiStream(QString question, std::optional<int64_t> chatId, std::optional<QStringList> images,
                                        bool newChat) {
    return AiStream::open(std::move(question), chatId, std::move(images), newChat);
}
