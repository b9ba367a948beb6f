/*
 * Keeps the state behind the assistant chat and announces changes through changed(), so a view can
 * redraw from it. At start-up five independent requests bring history, saved chats, quota status
 * and pending cards; after that a question runs through _send(), which appends the question and an
 * empty answer and lets push_() grow that answer from stream events. Cards and the sent mark refer
 * to messages by their index among the shown ones, so code that puts messages in front has to
 * shift them. Two guards protect late replies: closed_ stops work after close(), and the counter
 * conversation_ tells a history reply that the screen has moved to another conversation.
 * Coroutines test that the object still exists before they touch a member again.
 */
#include "screens/ai/ai_screen_state.h"

#include "core/ai_stream.h"
#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/photo.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/voice.h"
#include "screens/ai/ai_states.h"
#include "ui/photo/photo_picker.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ai_screen {

// Builds a local message in the same JSON form that AiMessage wraps, so the screen treats it like
// one from the history. A missing image becomes an explicit null, and created_at stays empty
// because no server time exists for it.
AiMessage _msg(const QString& role, const QString& text, const std::optional<QString>& image, const QStringList& images) {
    Json m = Json::object();
    m["role"] = json::ss(role);
    m["text"] = json::ss(text);
    m["image_url"] = image ? Json(json::ss(*image)) : Json(nullptr);
    Json list = Json::array();
    for (const QString& i : images) list.push_back(json::ss(i));
    m["image_urls"] = std::move(list);
    m["created_at"] = "";
    return AiMessage(std::move(m));
}

// A message counts as shown once it has text or an image_url. The empty answer that _send()
// appends is therefore left out of the numbering until its first piece of text arrives, while a
// question with only photos counts at once because its first photo is also its image_url.
bool isShown(const AiMessage& m) { return !m.text().isEmpty() || !m.imageUrl().value_or(QString()).isEmpty(); }

// Indexes into this list, not into _messages, are what the cards' `after` and the placement in
// place() use. Hidden messages take no number.
QList<AiMessage> shownMessages(const QList<AiMessage>& messages) {
    QList<AiMessage> out;
    for (const AiMessage& m : messages)
        if (isShown(m)) out.append(m);
    return out;
}

// The list wins over the single image, so a message carrying both does not show its first photo
// twice.
QStringList imagesOf(const AiMessage& m) {
    const QStringList list = m.imageUrls();
    if (!list.isEmpty()) return list;
    const QString one = m.imageUrl().value_or(QString());
    if (!one.isEmpty()) return {one};
    return {};
}

// A null pointer is handed over before the try, since rethrowing a null exception_ptr is
// undefined. For an ApiError the message inside its details goes first and the error's own message
// is the fallback; other exceptions get the general error text.
QString _errMsg(std::exception_ptr error) {
    if (!error) return api::errorText(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (e.details.is_object() && e.details.contains("message")) {
            const QString m = json::asStr(e.details["message"]).value_or(QString());
            if (!m.isEmpty()) return m;
        }
        return e.message;
    } catch (...) {
        return api::errorText(std::current_exception());
    }
}

// Sorts cards by where they belong and stores their indexes into the given lists, not the cards.
// With three shown messages, after = 1 goes under the second message, after = 3 to the tail and
// after = -1 to the head. The range is checked on the 64-bit value first, so the cast to int
// cannot cut it.
Placement place(int shownCount, const QList<DraftCard>& drafts, const QList<PriceCard>& prices) {
    Placement p;
    p.drafts.resize(shownCount);
    p.prices.resize(shownCount);
    // A card whose answer is still empty (or not shown) waits at the end.
    for (int i = 0; i < drafts.size(); ++i) {
        const int64_t a = drafts[i].after;
        if (a >= 0 && a < shownCount) p.drafts[int(a)].append(i);
        else if (a >= shownCount) p.tailDrafts.append(i);
        else p.headDrafts.append(i);
    }
    for (int i = 0; i < prices.size(); ++i) {
        const int64_t a = prices[i].after;
        if (a >= 0 && a < shownCount) p.prices[int(a)].append(i);
        else if (a >= shownCount) p.tailPrices.append(i);
        else p.headPrices.append(i);
    }
    return p;
}

// Splits text into plain and bold runs: "a **b** c" gives "a " plain, "b" bold and " c" plain. The
// lazy match ends at the nearest closing pair, so two bold parts do not merge, and a bold part may
// span lines. An unpaired ** matches nothing and stays in the plain text.
QList<MdRun> _md(const QString& text) {
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"), QRegularExpression::DotMatchesEverythingOption);
    QList<MdRun> out;
    qsizetype at = 0;
    auto it = bold.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at) out.append({text.mid(at, m.capturedStart() - at), false});
        out.append({m.captured(1), true});
        at = m.capturedEnd();
    }
    if (at < text.size()) out.append({text.mid(at), false});
    return out;
}

// Returns pairs of a string key and the question itself. Shops whose profile has no expiry dates
// lose the two expiry questions, which leaves four of the six.
QList<std::pair<QString, QString>> chips(const QString& shopType) {
    struct Q {
        const char* key;
        const char* question;
        bool expiryOnly;
    };
    static const Q kTable[] = {
        {"aiQ1", "Bugungi savdo va foyda qancha?", false},
        {"aiQ2", "Qaysi tovarlarning srogi yaqin?", true},
        {"aiQ3", "Kim qarzdor va kim kechiktiryapti?", false},
        {"aiQ4", "Nima tugayapti, nima buyurtma qilay?", false},
        {"aiQ5", "Qaysi tovar ombordagi pulni bog'lab yotibdi?", false},
        {"aiQ6", "Srogi yaqin tovarlarni telegramga yubor", true},
    };
    const bool expiry = shop_types::shopProfile(shopType).hasExpiry;
    QList<std::pair<QString, QString>> out;
    for (const Q& q : kTable)
        if (!q.expiryOnly || expiry) out.append({QString::fromLatin1(q.key), QString::fromUtf8(q.question)});
    return out;
}

// The limit is raised to at least 1 so that a zero limit cannot divide by zero. With 45 asked of
// 50 the result is 90, and it may pass 100 when more was asked than the limit.
int warnPercent(const AiStatus& status) {
    const double limit = double(std::max<int64_t>(status.dailyLimit(), 1));
    return int(json::jsRound(double(status.askedToday()) / limit * 100));
}

// The count is put before the hint only from two photos on; for none or one the hint stands alone.
QString photoHint(int count) {
    const QString hint = i18n::t(QStringLiteral("aiPhotoHint"));
    if (count < 2) return hint;
    return i18n::tx(QStringLiteral("{n} ta surat"), QStringLiteral("{n} фото"), {{QStringLiteral("n"), QString::number(count)}}) +
           QStringLiteral(" · ") + hint;
}

// An empty string means nothing can be said: the status is not loaded, there is no positive limit,
// or the remaining number is absent. Zero left is a known value and gets its own text.
QString quotaSubtitle(const std::optional<AiStatus>& status) {
    if (!status || status->dailyLimit() < 1 || !status->leftToday()) return {};
    const int64_t left = *status->leftToday();
    if (left == 0) return i18n::t(QStringLiteral("aiQuotaOut"));
    return i18n::t(QStringLiteral("aiLeft"), {{QStringLiteral("n"), QString::number(left)}});
}

// One cache for the whole process, shared by the state objects alive in it and emptied by close().
// It is created at first use and keyed by the full data URL.
QHash<QString, QByteArray>& _dataCache() {
    static QHash<QString, QByteArray> cache;
    return cache;
}

// Decodes what follows the first comma and remembers the result. A failed decode is remembered
// too, as empty bytes, so a broken URL is not decoded again at the next drawing; callers must
// expect an empty result.
QByteArray dataBytes(const QString& dataUrl) {
    auto& cache = _dataCache();
    auto it = cache.constFind(dataUrl);
    if (it != cache.constEnd()) return *it;
    QByteArray bytes;
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        // With the abort option a wrong character gives no result at all instead of the bytes
        // decoded so far, so half an image is never cached.
        auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) bytes = *decoded;
    }
    cache.insert(dataUrl, bytes);
    return bytes;
}

} // namespace ai_screen

using namespace ai_screen;

namespace {

QString aiStT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The haptic hook is optional and may be unset, and calling an empty std::function would throw.
void aiHaptic() {
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
}

} // namespace

AiScreenState::AiScreenState(bool load, QObject* parent) : QObject(parent) {
    if (load) _init();
}

AiScreenState::~AiScreenState() { close(); }

// May run twice, once by an explicit call and again from the destructor; the flag makes the second
// call do nothing. It is set before the stream is cancelled, so that when _send() wakes up it sees
// a closed state and leaves without changing the messages.
void AiScreenState::close() {
    if (closed_) return;
    closed_ = true;
    if (stream_) stream_->cancel();
    async::detach(Voice::cancel(), QStringLiteral("ai voice cancel"));
    _dataCache().clear();
}

void AiScreenState::setMessages(QList<AiMessage> messages) {
    _messages = std::move(messages);
    emit changed();
}

void AiScreenState::setStatus(std::optional<AiStatus> status) {
    _status = std::move(status);
    emit changed();
}

// The requests run side by side and may finish in any order, so none may rely on another's result.
// Failures of the history and the status are reported; the saved chats and the pending cards fail
// silently.
void AiScreenState::_init() {
    async::detach(loadHistory_(), QStringLiteral("ai history"));
    async::detach(_loadChats(), QStringLiteral("ai chats"));
    async::detach(_refreshStatus(true), QStringLiteral("ai status"));
    async::detach(loadPendingDrafts_(), QStringLiteral("ai intake drafts"));
    async::detach(loadPendingPrices_(), QStringLiteral("ai price drafts"));
}

QCoro::Task<void> AiScreenState::loadHistory_() {
    const int conversation = conversation_;
    // Counts the raw messages, hidden ones included, because takeHistory_() uses it as an offset
    // into _messages.
    const qsizetype shownAtAsk = _messages.size();
    QCoro::Task<QList<AiMessage>> call = Api::aiHistory();
    auto got = co_await async::attempt(this, std::move(call));
    // The check for a destroyed object comes first, since closed_ is itself a member and may be
    // read only while the object lives.
    if (got.gone || closed_) co_return;
    // Another conversation was opened, started or cleared meanwhile: this history is not its.
    if (conversation_ != conversation) co_return;
    if (!got.ok()) {
        toast::loadFailed(got.error);
        co_return;
    }
    takeHistory_(std::move(*got.value), shownAtAsk);
}

// Replaces the first keepFrom messages with the loaded history and keeps those added since the
// request. Say the chat was empty when asked, then a question and its answer were added, and ten
// shown messages arrive: the shift is 10 - 0, and a card after answer 1 moves to 11, where that
// answer now stands. The clamp covers a list that has become shorter meanwhile.
void AiScreenState::takeHistory_(QList<AiMessage> history, qsizetype keepFrom) {
    keepFrom = std::clamp<qsizetype>(keepFrom, 0, _messages.size());
    if (keepFrom < _messages.size()) {
        // A question asked (and perhaps answered) while the history was on its way stays
        // under it, as do the cards placed among the shown messages and the sent mark.
        const int shift = int(shownMessages(history).size() - shownMessages(_messages.first(keepFrom)).size());
        // Cards marked kAfterAll stand at the end whatever the length, so adding to the marker
        // would only spoil it for later comparisons.
        for (DraftCard& c : _drafts)
            if (c.after != kAfterAll) c.after += shift;
        for (PriceCard& c : _prices)
            if (c.after != kAfterAll) c.after += shift;
        // -1 means that no answer is marked as sent and must stay as it is.
        if (_sentIndex >= 0) _sentIndex += shift;
        history.append(_messages.mid(keepFrom));
    }
    _messages = std::move(history);
    emit changed();
    _scrollToEnd(true);
}

QCoro::Task<void> AiScreenState::_loadChats() {
    QCoro::Task<QList<AiChatRow>> call = Api::aiChats();
    auto got = co_await async::attempt(this, std::move(call));
    if (!got.ok() || closed_) co_return;
    _chats = std::move(*got.value);
    emit changed();
}

// With `report` false a failure is silent and the old status stays; _send() uses that form, where
// a second error message would only disturb the answer.
QCoro::Task<void> AiScreenState::_refreshStatus(bool report) {
    QCoro::Task<AiStatus> call = Api::aiStatus();
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone || closed_) co_return;
    if (!got.ok()) {
        if (report) toast::loadFailed(got.error);
        co_return;
    }
    _status = std::move(*got.value);
    emit changed();
}

QCoro::Task<void> AiScreenState::loadPendingDrafts_() {
    QCoro::Task<Json> call = Api::aiIntakePending();
    auto got = co_await async::attempt(this, std::move(call));
    if (!got.ok() || closed_) co_return;
    QList<DraftCard> cards;
    for (const Json& d : json::asMapList(*got.value)) {
        DraftCard c;
        // These drafts belong to no message on screen, so they wait at the end until the next
        // question pins them in _send().
        c.after = kAfterAll;
        c.draftId = json::asInt(d.contains("id") ? d["id"] : Json()).value_or(0);
        for (const Json& item : json::asMapList(d.contains("items") ? d["items"] : Json())) c.items.append(item);
        cards.append(std::move(c));
    }
    _addDrafts(cards);
}

namespace {

QList<AiPriceItem> aiPriceItems(const Json& map) {
    QList<AiPriceItem> out;
    for (const Json& item : json::asMapList(map.contains("items") ? map["items"] : Json())) out.append(AiPriceItem(item));
    return out;
}

// Gives a shared null for a missing key, because operator[] on a const object requires the key to
// exist. It returns a reference into the map, so the map must outlive the use of the result.
const Json& aiField(const Json& map, const char* key) { return map.contains(key) ? map[key] : json::nullValue(); }

} // namespace

QCoro::Task<void> AiScreenState::loadPendingPrices_() {
    QCoro::Task<Json> call = Api::aiPricePending();
    auto got = co_await async::attempt(this, std::move(call));
    if (!got.ok() || closed_) co_return;
    QList<PriceCard> cards;
    for (const Json& d : json::asMapList(*got.value)) {
        PriceCard c;
        c.after = kAfterAll;
        c.draftId = json::asInt(aiField(d, "id")).value_or(0);
        c.note = json::asStr(aiField(d, "note")).value_or(QString());
        c.items = aiPriceItems(d);
        // The count is taken from the items here, whereas a streamed price_draft event brings its
        // own.
        c.count = c.items.size();
        cards.append(std::move(c));
    }
    _addPriceCards(cards);
}

// Drops drafts whose id is already on screen, since the same draft can come from both the start-up
// request and the stream. When nothing new is left there is no signal and no scrolling.
void AiScreenState::_addDrafts(const QList<DraftCard>& cards) {
    QSet<int64_t> known;
    for (const DraftCard& c : _drafts) known.insert(c.draftId);
    QList<DraftCard> fresh;
    for (const DraftCard& c : cards)
        if (!known.contains(c.draftId)) fresh.append(c);
    if (fresh.isEmpty()) return;
    _drafts += fresh;
    emit changed();
    _scrollToEnd(false);
}

// Unlike _addDrafts(), new price cards push out older ones. With card 7 applied and card 8 still
// open, the arrival of card 9 leaves 7 and 9. A card already known changes nothing.
void AiScreenState::_addPriceCards(const QList<PriceCard>& cards) {
    QSet<int64_t> known;
    for (const PriceCard& c : _prices) known.insert(c.draftId);
    QList<PriceCard> fresh;
    for (const PriceCard& c : cards)
        if (!known.contains(c.draftId)) fresh.append(c);
    if (fresh.isEmpty()) return;
    // A new draft replaces the ones not applied here; applied ones keep their undo in reach.
    QList<PriceCard> kept;
    for (const PriceCard& c : _prices)
        if (_appliedPrices.contains(c.draftId)) kept.append(c);
    _prices = kept + fresh;
    emit changed();
    _scrollToEnd(false);
}

void AiScreenState::_draftDone(const QString& text) {
    if (closed_) return;
    _messages.append(_msg(QStringLiteral("assistant"), text));
    emit changed();
    _scrollToEnd(false);
}

void AiScreenState::priceClosed(int64_t draftId) {
    if (closed_) return;
    _prices.erase(std::remove_if(_prices.begin(), _prices.end(), [draftId](const PriceCard& c) { return c.draftId == draftId; }),
                  _prices.end());
    emit changed();
}

// Only records the id; _addPriceCards() reads it later to decide which cards survive a new draft.
void AiScreenState::priceApplied(int64_t draftId) { _appliedPrices.insert(draftId); }

// The pair is the current position and the end position, so the difference is the distance left to
// scroll. Without an attached view the answer is true, which lets the scrolling follow.
bool AiScreenState::_nearEnd() const {
    const auto pos = scroll.position ? scroll.position() : std::nullopt;
    if (!pos) return true;
    return pos->second - pos->first < kNearEndPx;
}

void AiScreenState::_scrollToEnd(bool jump) {
    // After the next frame, when the new content has its size.
    QPointer<AiScreenState> self(this);
    // The timer is bound to this object and does not fire once it is destroyed. The callbacks are
    // tested again inside because the view may have detached between the request and this moment.
    QTimer::singleShot(0, this, [self, jump] {
        if (!self || self->closed_ || !self->scroll.position || !self->scroll.toEnd) return;
        if (!self->scroll.position()) return;
        self->scroll.toEnd(jump);
    });
}

// Adds a piece to the answer and replaces the last message with the whole text so far. It relies
// on the answer being the last message, as _send() arranges; if the list was emptied meanwhile,
// the answer becomes its only message. `answer` belongs to the coroutine of _send() and keeps
// growing there.
void AiScreenState::push_(QString& answer, const QString& piece) {
    answer += piece;
    if (closed_) return;
    const bool near = _nearEnd();  // before the rebuild: the new height must not decide
    QList<AiMessage> copy = _messages;
    const AiMessage last = _msg(QStringLiteral("assistant"), answer);
    if (copy.isEmpty()) copy.append(last);
    else copy.last() = last;
    _messages = std::move(copy);
    emit changed();
    if (near) _scrollToEnd(true);
}

// Runs one question from input to finished answer. `raw` is taken by value because the coroutine
// outlives the caller's string. _busy refuses a second question until the end, including the
// status refresh that follows some failures, so two streams never write to the last message at
// once.
QCoro::Task<void> AiScreenState::_send(QString raw) {
    const QString question = raw.trimmed();
    const QStringList images = _photos;
    if ((question.isEmpty() && images.isEmpty()) || _busy || closed_) co_return;
    _busy = true;
    aiHaptic();
    // The position the answer takes among the shown messages (the question is shown):
    // the question and the answer are the last two messages while it streams.
    const int64_t shownBefore = shownMessages(_messages).size();
    // Worked out anew at each use, because a history arriving during the stream may put messages
    // in front. With four shown messages before the question there are six in the list: the first
    // four count 4, plus 1 for the question, so the answer has index 5.
    auto answerAt = [this] { return int64_t(shownMessages(_messages.first(std::max<qsizetype>(0, _messages.size() - 2))).size()) + 1; };
    // Cards loaded at start-up stay where they stood, above the new question: left
    // at the end, they would take the scroll to the end and hide the question and
    // its answer beneath them.
    for (DraftCard& c : _drafts)
        if (c.after == kAfterAll) c.after = shownBefore - 1;
    for (PriceCard& c : _prices)
        if (c.after == kAfterAll) c.after = shownBefore - 1;
    QString answer;

    _input.clear();
    _photos.clear();
    _messages.append(_msg(QStringLiteral("user"), question, images.isEmpty() ? std::nullopt : std::optional<QString>(images.first()), images));
    // This empty answer is the slot push_() overwrites; it must be appended last.
    _messages.append(_msg(QStringLiteral("assistant"), QString()));
    _streaming = true;
    _tool.clear();
    emit changed();
    _scrollToEnd(false);

    QPointer<AiScreenState> self(this);
    std::unique_ptr<AiStream> stream = Api::aiStream(question, _chatId, images.isEmpty() ? std::nullopt : std::optional<QStringList>(images), _isNewChat);
    // A borrowed pointer that lets close() cancel the stream; the unique_ptr in this coroutine
    // remains the owner.
    stream_ = stream.get();
    std::exception_ptr failure;
    bool stopped = false;
    try {
        for (;;) {
            auto next = stream->next();
            std::optional<Json> event = co_await std::move(next);
            // The object may have been destroyed during the wait, so this test has to come before
            // closed_ or any other member is read.
            if (!self) co_return;
            if (closed_) {
                stopped = true;
                break;
            }
            if (!event) break;
            const Json& ev = *event;
            const QString type = json::asStr(aiField(ev, "type")).value_or(QString());
            if (type == QLatin1String("text")) {
                push_(answer, json::asStr(aiField(ev, "delta")).value_or(QString()));
            } else if (type == QLatin1String("status")) {
                _tool = json::asStr(aiField(ev, "tool")).value_or(QString());
                emit changed();
            } else if (type == QLatin1String("error")) {
                // An error event becomes part of the answer, after a blank line if text already
                // came. It does not end the loop or count as a failure, so what follows is the
                // ordinary ending.
                const QString message = json::asStr(aiField(ev, "message")).value_or(aiStT("error"));
                push_(answer, (answer.isEmpty() ? QString() : QStringLiteral("\n\n")) + message);
            } else if (type == QLatin1String("draft")) {
                DraftCard c;
                // If no text has come yet, the answer is still hidden and this index equals the
                // number of shown messages, so place() keeps the card at the tail. Once the answer
                // has text the same index puts the card right under it.
                c.after = answerAt();
                c.draftId = json::asInt(aiField(ev, "draft_id")).value_or(0);
                for (const Json& item : json::asMapList(aiField(ev, "items"))) c.items.append(item);
                _addDrafts({c});
            } else if (type == QLatin1String("price_draft")) {
                PriceCard c;
                c.after = answerAt();
                c.draftId = json::asInt(aiField(ev, "draft_id")).value_or(0);
                c.note = json::asStr(aiField(ev, "note")).value_or(QString());
                c.count = json::asInt(aiField(ev, "count")).value_or(0);
                c.items = aiPriceItems(ev);
                _addPriceCards({c});
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    stream.reset();  // the connection goes now, not when the task is freed
    if (!self) co_return;  // a failure may land after the state went: touch nothing of it
    // Cleared at once, with no wait in between, so that close() cannot cancel a stream that is
    // already freed.
    stream_ = nullptr;
    if (stopped || closed_) {
        _busy = false;
        co_return;
    }
    if (!failure) {
        _isNewChat = false;
        emit changed();
        async::detach(_loadChats(), QStringLiteral("ai chats"));
        // A stream that ended without a word would leave the answer empty and therefore hidden, so
        // a fixed text takes its place.
        if (answer.isEmpty()) push_(answer, aiStT("aiNoAnswer"));
        async::detach(_refreshStatus(false), QStringLiteral("ai status"));
    } else {
        const QString sep = answer.isEmpty() ? QString() : QStringLiteral("\n\n");
        const std::optional<AiErrorKind> kind = ai_states::aiErrorKind(failure);
        if (kind == AiErrorKind::limit) {
            push_(answer, sep + aiStT("aiQuotaOut"));
            // The status is refreshed before the limit notice opens, because the notice is given
            // _status and would otherwise get the numbers from before the question.
            auto refresh = _refreshStatus(false);
            co_await std::move(refresh);
            if (!self) co_return;
            if (!closed_) ai_states::unawaitedAiLimit(context, _status);
        } else if (kind == AiErrorKind::disabled) {
            push_(answer, sep + aiStT("aiOff"));
            auto refresh = _refreshStatus(false);
            co_await std::move(refresh);
            if (!self) co_return;
        } else {
            push_(answer, sep + _errMsg(failure));
        }
    }
    _busy = false;
    if (!closed_) {
        _streaming = false;
        _tool.clear();
        emit changed();
    }
}

// The sent mark is set only after the request succeeded, so a failed attempt leaves the earlier
// mark alone. `position` is stored as given and later shifted by takeHistory_().
QCoro::Task<void> AiScreenState::_sendToTelegram(QString text, int position) {
    aiHaptic();
    QCoro::Task<Json> call = Api::aiToTelegram(text, aiStT("aiTgTitle"));
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    if (!got.ok()) {
        Toast::error(aiStT("error"), _errMsg(got.error));
        co_return;
    }
    if (closed_) co_return;
    _sentIndex = position;
    emit changed();
    Toast::success(aiStT("aiTgDone"));
}

// Searches from the end for an answer worth offering: not from the user and longer than 40
// characters, so 41 passes and 40 does not. The result is an index among the shown messages, or
// -1.
int AiScreenState::_lastAnswer() const {
    const QList<AiMessage> shown = shownMessages(_messages);
    for (int i = int(shown.size()) - 1; i >= 0; --i)
        if (shown[i].role() != QLatin1String("user") && shown[i].text().size() > 40) return i;
    return -1;
}

QString AiScreenState::_quotaLevel() const { return ai_states::quotaLevel(_status); }

bool AiScreenState::canSend() const { return !_streaming && (!_input.trimmed().isEmpty() || !_photos.isEmpty()); }

// Gives no changed() signal, unlike setMessages() and setStatus(), so typing does not redraw the
// screen at every key.
void AiScreenState::setInput(const QString& text) { _input = text; }

void AiScreenState::removePhoto(int index) {
    if (index < 0 || index >= _photos.size()) return;
    _photos.removeAt(index);
    emit changed();
}

void AiScreenState::clearPhotos() {
    _photos.clear();
    emit changed();
}

void AiScreenState::closeWarning() {
    _warnClosed = true;
    emit changed();
}

// Lets the user pick files and turns them into data URLs up to kMaxPhotos. With one place left and
// three files picked, the first is converted, the loop stops and the limit notice appears. A file
// that fails takes no place, so the next one is still tried; the failure message then goes before
// the limit notice.
QCoro::Task<void> AiScreenState::_pickPhotos() {
    QPointer<AiScreenState> self(this);
    std::optional<QStringList> files;
    try {
        auto picking = photo::pickImageFiles(context);
        files = co_await std::move(picking);
    } catch (...) {
        if (self && !closed_) Toast::error(aiStT("aiPhotoFail"), aiStT("aiPhotoFailSub"));
        co_return;
    }
    if (!self || closed_ || !files || files->isEmpty()) co_return;
    const QStringList before = _photos;
    QStringList added;
    bool failed = false;
    for (const QString& path : *files) {
        if (before.size() + added.size() >= kMaxPhotos) break;
        try {
            auto shrinking = photo::shrinkFileToDataUrl(path);
            added.append(co_await std::move(shrinking));
        } catch (...) {
            failed = true;
        }
        // Each conversion is a wait during which the object may go, so the test is repeated inside
        // the loop.
        if (!self) co_return;
    }
    if (closed_) co_return;
    if (!added.isEmpty()) {
        _photos = (before + added).mid(0, kMaxPhotos);
        emit changed();
    }
    if (failed) Toast::error(aiStT("aiPhotoFail"), aiStT("aiPhotoFailSub"));
    else if (before.size() + files->size() > kMaxPhotos)
        Toast::info(i18n::t(QStringLiteral("aiPhotoMax"), {{QStringLiteral("n"), QString::number(kMaxPhotos)}}));
}

// ---- saved chats -----------------------------------------------------------------------------------

QCoro::Task<void> AiScreenState::_openChat(int64_t id) {
    aiHaptic();
    const std::optional<int64_t> before = _chatId;
    const bool wasNew = _isNewChat;
    _chatId = id;
    _isNewChat = false;
    _drafts.clear();
    _prices.clear();
    _sentIndex = -1;
    // Raising the counter makes history requests already on their way discard their replies. The
    // id alone would not do: after opening A, then B, then A again, the first reply for A still
    // matches the id but not the counter.
    const int conversation = ++conversation_;
    const qsizetype shownAtAsk = _messages.size();
    emit changed();
    QCoro::Task<QList<AiMessage>> call = Api::aiHistory(id);
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone || closed_) co_return;
    // A later opening (or a new chat, or the history cleared) won: its answer is the one to show.
    if (_chatId != id || conversation_ != conversation) co_return;
    if (!got.ok()) {
        // The conversation on screen stays the old one: so does where the next question goes.
        _chatId = before;
        _isNewChat = wasNew;
        emit changed();
        Toast::error(aiStT("error"));
        co_return;
    }
    takeHistory_(std::move(*got.value), shownAtAsk);
}

// Asks first, deletes on the server, and only then takes the row out of the local list, so a
// refusal or an error leaves the list as it was.
QCoro::Task<void> AiScreenState::_removeChat(QWidget* context, int64_t id) {
    QPointer<AiScreenState> self(this);
    auto asking = sheets::confirmDialog(context ? context : this->context.data(), aiStT("aiChatDeleteAsk"),
                                        {.okText = aiStT("delete"), .danger = true});
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    QCoro::Task<Json> call = Api::aiDeleteChat(id);
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    if (!got.ok()) {
        Toast::error(aiStT("error"), got.errorText());
        co_return;
    }
    QList<AiChatRow> kept;
    for (const AiChatRow& c : _chats)
        if (c.i("id") != id) kept.append(c);
    _chats = kept;
    // When the deleted chat is the open one, its messages, cards and sent mark go with it, and the
    // counter stops a history still loading from bringing them back.
    if (!closed_ && _chatId == id) {
        ++conversation_;
        _chatId.reset();
        _messages.clear();
        _drafts.clear();
        _prices.clear();
        _sentIndex = -1;
    }
    if (!closed_) emit changed();
}

// Purely local: no request is made here, and the flag travels to the server with the next
// question. Raising the counter keeps a history still loading from filling the empty chat.
void AiScreenState::_newChat() {
    aiHaptic();
    ++conversation_;
    _chatId.reset();
    _isNewChat = true;
    _messages.clear();
    _drafts.clear();
    _prices.clear();
    _sentIndex = -1;
    emit changed();
}

// Deletes the history on the server after a confirmation and empties the local state only when
// that succeeded. Unlike _newChat() it also empties the list of saved chats and leaves _isNewChat
// false.
QCoro::Task<void> AiScreenState::_clear(QWidget* context) {
    QPointer<AiScreenState> self(this);
    auto asking = sheets::confirmDialog(context ? context : this->context.data(), aiStT("aiClearAsk"),
                                        {.okText = aiStT("aiClear"), .danger = true});
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    QCoro::Task<Json> call = Api::aiClear();
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    if (!got.ok()) {
        Toast::error(aiStT("error"), _errMsg(got.error));
        co_return;
    }
    if (closed_) co_return;
    ++conversation_;
    _messages.clear();
    _chatId.reset();
    _isNewChat = false;
    _drafts.clear();
    _prices.clear();
    _sentIndex = -1;
    _chats.clear();
    emit changed();
    Toast::info(aiStT("aiCleared"));
}
