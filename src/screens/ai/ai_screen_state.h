#pragma once
// The AI assistant's state outside its widgets: the conversation, the status
// with its quota, the question being asked and its answer stream, the draft
// cards placed in the conversation, the saved chats and the photos waiting to
// be sent. Beside it the rules the views draw by (shown messages, the card
// placement, the bold-only markup, the chips, the quota warning's slots).

#include "core/json.h"
#include "core/models/ai.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class AiStream;
class QWidget;

namespace ai_screen {

// Cards loaded when the screen opens sit after every message.
constexpr int64_t kAfterAll = 4503599627370496LL;  // 2^52
// Text arriving while the view is farther than this from its end does not move it.
constexpr int kNearEndPx = 120;
constexpr int kMaxPhotos = 6;
// The desk layout from this width on.
constexpr int kDeskWidth = 1000;

// One intake draft in the conversation, after the shown message `after`.
struct DraftCard {
    int64_t after = 0;
    int64_t draftId = 0;
    QList<Json> items;
};

// One price-change draft in the conversation.
struct PriceCard {
    int64_t after = 0;
    int64_t draftId = 0;
    QString note;
    int64_t count = 0;
    QList<AiPriceItem> items;
};

// A message made on the screen.
AiMessage _msg(const QString& role, const QString& text, const std::optional<QString>& image = std::nullopt,
               const QStringList& images = {});
// Has a text or an image: only these are drawn and counted as positions.
bool isShown(const AiMessage& m);
QList<AiMessage> shownMessages(const QList<AiMessage>& messages);
// The images of a message: its list, else its one image, else none.
QStringList imagesOf(const AiMessage& m);
// The chat text of a failure: the server body's "message", else the error's text.
QString _errMsg(std::exception_ptr error);

// Where the cards stand: for each shown position the intake and then the price
// cards after it; `tail` holds those after every message, `head` those before
// the first (start-up cards of an empty chat, once a question follows them).
struct Placement {
    QList<QList<int>> drafts, prices;  // indexes into the card lists, per shown position
    QList<int> headDrafts, headPrices;
    QList<int> tailDrafts, tailPrices;
};
Placement place(int shownCount, const QList<DraftCard>& drafts, const QList<PriceCard>& prices);

// The answer's markup: runs of text, bold where it stood between double asterisks.
struct MdRun {
    QString text;
    bool bold = false;
    bool operator==(const MdRun& o) const { return text == o.text && bold == o.bold; }
};
QList<MdRun> _md(const QString& text);

// The suggestion chips for a shop type: (label key, the Uzbek question sent).
QList<std::pair<QString, QString>> chips(const QString& shopType);
// The quota warning's {p}: asked of the limit in whole per cent.
int warnPercent(const AiStatus& status);
// The photo strip's hint for a count of photos.
QString photoHint(int count);
// The page subtitle telling the quota; empty when none is told.
QString quotaSubtitle(const std::optional<AiStatus>& status);

// The decoded bytes of data URLs, kept while the screen is open.
QHash<QString, QByteArray>& _dataCache();
// The bytes of a data URL through the cache (empty when it cannot be decoded).
QByteArray dataBytes(const QString& dataUrl);

} // namespace ai_screen

// What the state needs to know of the conversation's scroll view.
struct AiScrollPort {
    // (offset, maximum); none while the view has no scroll position.
    std::function<std::optional<std::pair<int, int>>()> position;
    // Moves to the end: at once, or animated.
    std::function<void(bool jump)> toEnd;
};

class AiScreenState : public QObject {
    Q_OBJECT
public:
    // Without `load` nothing is read until the owner fills the state (fixtures).
    explicit AiScreenState(bool load = true, QObject* parent = nullptr);
    ~AiScreenState() override;

    QList<AiMessage> _messages;
    std::optional<AiStatus> _status;
    QString _input;
    bool _streaming = false;
    bool _busy = false;
    QString _tool;
    QList<ai_screen::DraftCard> _drafts;
    QList<ai_screen::PriceCard> _prices;
    QSet<int64_t> _appliedPrices;
    std::optional<int64_t> _chatId;
    bool _isNewChat = false;
    QList<AiChatRow> _chats;
    int _sentIndex = -1;
    bool _warnClosed = false;
    QStringList _photos;
    bool _wide = false;

    AiScrollPort scroll;
    // Where sheets and notices of the state open (the screen).
    QPointer<QWidget> context;

    // Still shown: false once the screen is gone.
    bool shown() const { return !closed_; }
    void close();

    void _init();
    QCoro::Task<void> _refreshStatus(bool report = false);
    QCoro::Task<void> _loadChats();
    QCoro::Task<void> _send(QString raw);
    void _addDrafts(const QList<ai_screen::DraftCard>& cards);
    void _addPriceCards(const QList<ai_screen::PriceCard>& cards);
    void _draftDone(const QString& text);
    // A price card closed after a cancel, or its draft applied.
    void priceClosed(int64_t draftId);
    void priceApplied(int64_t draftId);
    bool _nearEnd() const;
    void _scrollToEnd(bool jump = false);
    QCoro::Task<void> _sendToTelegram(QString text, int position);
    int _lastAnswer() const;
    QString _quotaLevel() const;
    QCoro::Task<void> _pickPhotos();
    // The saved chats.
    QCoro::Task<void> _openChat(int64_t id);
    QCoro::Task<void> _removeChat(QWidget* context, int64_t id);
    void _newChat();
    QCoro::Task<void> _clear(QWidget* context);
    void removePhoto(int index);
    void clearPhotos();
    void closeWarning();
    void setInput(const QString& text);  // the field typed: no rebuild
    // The send button's state.
    bool canSend() const;

    // Fills the state as the loads would (fixtures).
    void setMessages(QList<AiMessage> messages);
    void setStatus(std::optional<AiStatus> status);

signals:
    // A rebuild.
    void changed();

private:
    void push_(QString& answer, const QString& piece);
    QCoro::Task<void> loadHistory_();
    // A conversation's history as it lands, in place of the messages before keepFrom (those
    // shown when it was asked for) and before the ones asked while it was on its way.
    void takeHistory_(QList<AiMessage> history, qsizetype keepFrom);
    QCoro::Task<void> loadPendingDrafts_();
    QCoro::Task<void> loadPendingPrices_();
    bool closed_ = false;
    QPointer<AiStream> stream_;
    // A new number for each conversation shown (a chat opened, a new one, the history cleared):
    // a history asked for another one is not shown.
    int conversation_ = 0;
};
