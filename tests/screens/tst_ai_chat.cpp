// The AI chat: the rules its views draw by (the bold-only markup, the quota
// level, the chips per shop type, the card placement after hidden messages),
// and, against a loopback service writing chunked event streams, what a
// question sends and how its answer grows: deltas, tool lines, errors before
// and after text, unknown and malformed events, cards by id, refusals by
// code, no connection, a stalled answer, a second send while one runs,
// closing mid-answer and the scroll that follows only near the end. Then the
// views (widths, Telegram buttons, chips in Russian, the quota warning, the
// photo picker's counts with real files) and the running app end to end.
#include "core/ai_stream.h"
#include "core/async.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/session.h"
#include "screens/ai/ai_screen.h"
#include "screens/ai/ai_screen_state.h"
#include "screens/ai/ai_states.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/anim/anim.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/photo/photo_picker.h"

#include "support/demo_sign_in.h"
#include "support/images.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The key is looked up at the moment of the call, in the language set then. Expected texts built
// in a _data function therefore carry the language in force when Qt Test fills the table, which is
// before init() runs for the rows.
QString aiTr(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// A stream the test lets out piece by piece: the service writes the first
// `allowed` pieces, then waits (never longer than ten seconds) for more. With
// `probe` it keeps asking the socket meanwhile, so it learns when the client
// has gone.
struct HeldStream {
    // Guards allowed. The test thread writes it through allow(), while the service reads it inside
    // the producer that sse() builds.
    std::mutex m;
    std::condition_variable cv;
    // A running total, not an increment: piece i goes out once allowed is greater than i. So
    // allow(1) followed by allow(2) releases one further piece, and allow(0) releases nothing.
    size_t allowed = 0;
    // A plain bool that the producer reads without any change being announced to it, so set it
    // before the question is asked, as closingMidAnswerDropsTheConnection does.
    bool probe = false;
    std::atomic<bool> clientGone{false};
    // Counts pieces the service managed to write. Pings sent while probing are left out, so the
    // number says exactly how far the answer got.
    std::atomic<size_t> written{0};
    // The lock is released before the notify, so the woken producer can take the mutex at once.
    // The change must be made under the lock, or a producer between its check and its wait could
    // miss it until its next 40 ms wake-up.
    void allow(size_t n) {
        {
            std::lock_guard lock(m);
            allowed = n;
        }
        cv.notify_all();
    }
};

// One event of a stream: a data line holding the JSON, then the blank line that ends the event.
// Without that second newline a reader would go on collecting lines for the same event.
std::string ev(const Json& j) { return "data: " + j.dump() + "\n\n"; }

// Builds a streamed reply from ready-made pieces. The producer copies the pieces and shares
// ownership of held, because it can still be running after the test function that made them has
// returned. Without held, all pieces are written one after another with no waiting.
support::StubReply sse(std::vector<std::string> pieces, std::shared_ptr<HeldStream> held = {}) {
    support::StubReply r;
    r.contentType = "text/event-stream";
    r.produce = [pieces, held](const support::StubReply::Writer& write) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (held) {
                std::unique_lock lock(held->m);
                // The limit is counted anew for each piece and on the real steady clock, so a test
                // that freezes the app's clock does not freeze the service. When it runs out the
                // piece is written anyway, which keeps a failed test from hanging the service for
                // good.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (held->allowed <= i && std::chrono::steady_clock::now() < until) {
                    held->cv.wait_for(lock, std::chrono::milliseconds(40));
                    // A line starting with a colon is a comment in an event stream, so the client
                    // sees no event, yet the write still fails once the connection is gone. The
                    // second check of allowed avoids a needless ping when the wait ended because
                    // the piece was released.
                    if (held->probe && held->allowed <= i && !write(": ping\n\n")) {
                        held->clientGone = true;
                        return;
                    }
                }
            }
            // The lock taken for the wait has already gone out of scope here, so a slow socket
            // write does not block allow() on the test thread.
            if (!write(pieces[i])) {
                if (held) held->clientGone = true;
                return;
            }
            if (held) ++held->written;
        }
    };
    return r;
}

Json text(const char* delta) { return {{"type", "text"}, {"delta", delta}}; }

// Holds one chat screen in a window together with a log of the toasts shown on it. The load flag
// is handed to AiScreen: tests about the history and pending cards pass true, the others leave it
// false and put messages, photos and status into the state by hand.
struct AiHost : support::NoticeWindow {
    support::ToastLog log{&root};
    AiScreen* screen;
    explicit AiHost(int width, bool load = false, int height = 760) : screen(new AiScreen(load)) {
        mount(screen, width, height);
        // Qt gives keyboard focus to a widget only in the active window, and ask() depends on the
        // field taking focus.
        QApplication::setActiveWindow(&root);
    }
    AiScreenState* st() const { return screen->state(); }
    // The text of the last message whatever its role, so it may be a question or an answer that is
    // still empty. That is why many tests wait for idle() and the expected text together.
    QString answer() const { return st()->_messages.isEmpty() ? QString() : st()->_messages.last().text(); }
    // Also true before anything was asked. Tests that wait for idle() alone straight after ask()
    // rely on the send having marked the state busy by the time ask() returns; if that became
    // delayed, they would go on before the answer had come.
    bool idle() const { return !st()->_busy && !st()->_streaming; }
    // Goes through real key events instead of calling the state, so the field's own handling of
    // Return is tested too. An empty q types nothing and presses Return alone, which is how a
    // question made of photos only is sent.
    void ask(const QString& q) {
        QPlainTextEdit* in = screen->input();
        in->setFocus();
        QTest::keyClicks(in, q);
        QTest::keyClick(in, Qt::Key_Return);
    }
    // Finds widgets by object name and keeps those visible on screen. isVisible() is false when a
    // parent is hidden, so a widget that exists inside a hidden page does not count as shown.
    template <class T = QWidget>
    QList<T*> shown(const QString& name) const {
        QList<T*> out;
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisible()) out << w;
        return out;
    }
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
};

// Writes runs as one comparable string, with bold runs in brackets and a bar between runs: "**A**
// va **B**" becomes "[A]| va |[B]". A bar in the result therefore also proves where one run was
// cut from the next.
QString runsText(const QList<ai_screen::MdRun>& runs) {
    QStringList parts;
    for (const auto& r : runs) parts << (r.bold ? "[" + r.text + "]" : r.text);
    return parts.join("|");
}

// Without a value for left the left_today key is missing altogether, which is a different case
// from 0: unknown gives the level "ok", while 0 of 20 gives "out".
AiStatus statusOf(int64_t limit, int64_t asked, std::optional<int64_t> left, bool enabled = true) {
    Json j = {{"enabled", enabled}, {"daily_limit", limit}, {"asked_today", asked}};
    if (left) j["left_today"] = *left;
    return AiStatus(j);
}

// Encodes a real PNG, so the attached photos are valid pictures. Callers vary the size of the
// image to get different strings, which lets them compare the order of photos as well as their
// number.
QString dataUrlOf(const QImage& img) {
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(b.toBase64());
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function and every data row, so each
// row gets its own service, shop and routes. Slots ending in _data fill the table for the slot of
// the same name. Tests drive the screen through AiHost, spin the event loop until the state
// settles, then compare the state, the visible widgets and the requests the service recorded.
class TstAiChat : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> posts() const { return stub->requestsTo("POST", "/ai/stream"); }
    size_t count(const std::string& method, const std::string& path) const { return stub->requestsTo(method, path).size(); }

    // Gives the loads of the chat empty answers and a quota far from its end, so nothing
    // unexpected shows up. A test that needs other data routes the same path again, and must do so
    // before the screen asks for it.
    void routeQuietLoads(const Json& status = {{"enabled", true}, {"daily_limit", 30}, {"asked_today", 3}, {"left_today", 27}}) {
        stub->onJson("GET", "/ai/history", Json::array());
        stub->onJson("GET", "/ai/chats", Json::array());
        stub->onJson("GET", "/ai/status", status);
        stub->onJson("GET", "/ai/intake/pending", Json::array());
        stub->onJson("GET", "/ai/price/pending", Json::array());
    }

private slots:
    void init() {
        // Global state is cleared first, because the service start and the shop below build on it.
        // The shop type oziq set here is the one with six chips; chipsFollowTheShopType replaces
        // it for its own rows.
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Blank));
        Session::updateShop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
        // A short interval between stall checks, so that stalls() sees the effect of moving the
        // clock within milliseconds of real time.
        AiStream::setStallCheckMs(10);
        routeQuietLoads();
    }
    // The files picker, the clock and the language outlive a single test, so they are put back
    // here and not at the end of a test body: a failing QVERIFY returns from the body at once and
    // would skip any restoring there.
    void cleanup() {
        AiStream::setStallCheckMs(0);
        photo::setFilesPicker({});
        clock_::reset();
        I18n::setLang(QStringLiteral("uz"));
        stopService(30);
    }

    // ---- rules -----------------------------------------------------------------------------------

    void markup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("plain") << "Bugun 5 ta chek" << "Bugun 5 ta chek";
        QTest::newRow("one bold figure") << "Savdo **2 450 000 so'm** bo'ldi" << "Savdo |[2 450 000 so'm]| bo'ldi";
        QTest::newRow("bold at both ends") << "**A** va **B**" << "[A]| va |[B]";
        QTest::newRow("over a line break") << "**Jami:\n12**" << "[Jami:\n12]";
        QTest::newRow("single asterisks stay") << "*muhim* 2*3" << "*muhim* 2*3";
        QTest::newRow("unpaired pair stays") << "Narx **oshdi" << "Narx **oshdi";
        QTest::newRow("marks of other markups stay") << "# Sarlavha\n- _band_ [x](http://a)" << "# Sarlavha\n- _band_ [x](http://a)";
        // Four asterisks in a row hold nothing between the marks, so the text stays one plain run
        // with its asterisks instead of losing them or giving an empty bold run.
        QTest::newRow("empty pair is no run") << "a****b" << "a****b";
    }
    void markup() {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QCOMPARE(runsText(ai_screen::_md(text)), runs);
    }

    // The rows fit one rule: "low" from a fifth of the limit downwards, but never from less than
    // 2. For 20 the edge is 4 and for 100 it is 20; for 5 a fifth would be 1, yet 2 left is
    // already low. "out" is for exactly 0, and a limit of 0 is "ok" whatever is left.
    void quotaLevel_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("left");  // -99: absent
        QTest::addColumn<QString>("level");
        QTest::newRow("20, 5 left") << 20 << 5 << "ok";
        QTest::newRow("20, 4 left") << 20 << 4 << "low";
        QTest::newRow("20, none left") << 20 << 0 << "out";
        QTest::newRow("5, 3 left") << 5 << 3 << "ok";
        QTest::newRow("5, 2 left") << 5 << 2 << "low";
        QTest::newRow("2, 2 left") << 2 << 2 << "low";
        QTest::newRow("100, 21 left") << 100 << 21 << "ok";
        QTest::newRow("100, 20 left") << 100 << 20 << "low";
        QTest::newRow("negative left") << 20 << -1 << "low";
        QTest::newRow("no limit") << 0 << 0 << "ok";
        QTest::newRow("left unknown") << 20 << -99 << "ok";
    }
    void quotaLevel() {
        QFETCH(int, limit);
        QFETCH(int, left);
        QFETCH(QString, level);
        // The marker -99 becomes a missing value here, since a table column of int cannot hold an
        // optional. The line below covers the case before any status has arrived.
        QCOMPARE(ai_states::quotaLevel(statusOf(limit, 0, left == -99 ? std::nullopt : std::optional<int64_t>(left))), level);
        QCOMPARE(ai_states::quotaLevel(std::nullopt), QString("ok"));
    }

    void chipsFollowTheShopType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("keys");
        const QStringList four{"aiQ1", "aiQ3", "aiQ4", "aiQ5"}, six{"aiQ1", "aiQ2", "aiQ3", "aiQ4", "aiQ5", "aiQ6"};
        QTest::newRow("telefon") << "telefon" << four;
        QTest::newRow("kiyim") << "kiyim" << four;
        QTest::newRow("oziq") << "oziq" << six;
        QTest::newRow("dorixona") << "dorixona" << six;
        QTest::newRow("unknown type reads as oziq") << "" << six;
    }
    void chipsFollowTheShopType() {
        QFETCH(QString, type);
        QFETCH(QStringList, keys);
        // The type is set before the screen is built, so the chips are made for it from the start.
        Session::updateShop({{"id", 1}, {"shop_type", type.toStdString()}});
        AiHost h(390);
        QStringList shownKeys;
        // Looks at all chips, visible or not, in the order they were added to their parent, so
        // both the set and the order are compared. mid(7) cuts off the seven characters of
        // "aiChip-" and leaves the text key.
        for (DsChip* c : h.screen->findChildren<DsChip*>())
            if (c->objectName().startsWith("aiChip-")) shownKeys << c->objectName().mid(7);
        QCOMPARE(shownKeys, keys);
        QVERIFY(!h.shown("ai-sugg").isEmpty());
    }

    // The answer's position counts shown messages: a history with hidden ones
    // still puts each card under its own answer, across two questions.
    void cardsStayUnderTheirAnswersAfterHiddenMessages() {
        AiHost h(1280);
        // Three messages of which two are shown: the assistant's message with empty text is
        // hidden. The first question and answer then become m2 and m3, although they stand at 3
        // and 4 in the list, and the second pair becomes m4 and m5. Positions taken from the list
        // would put both cards one place too low.
        h.st()->setMessages({ai_screen::_msg("user", "Kecha?"),
                             AiMessage(Json{{"role", "assistant"}, {"text", ""}, {"image_urls", Json::array({"data:x"})}}),
                             ai_screen::_msg("assistant", "Kecha 1 870 000 so'm.")});
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest& r) {
            // The two questions are told apart by their photos: the first carries one, and the
            // strip is emptied on sending, so the second has no images key.
            const bool photos = r.json().contains("images");
            if (photos) return sse({ev(text("3 ta tovar")), ev({{"type", "draft"}, {"draft_id", 51}, {"items", Json::array({{{"nomi", "Non"}}})}})});
            // The card's event comes before any text here, unlike in the first reply. The card
            // must still be placed under the finished answer and not above it.
            return sse({ev({{"type", "price_draft"}, {"draft_id", 61}, {"count", 1}, {"items", Json::array()}}), ev(text("Narx +5%"))});
        });
        h.st()->_photos = {dataUrlOf(QImage(QSize(8, 8), QImage::Format_RGB32))};
        h.ask("Qabul qil");
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer() == "3 ta tovar"; }));
        h.ask("Narxlar?");
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer() == "Narx +5%"; }));
        QCOMPARE(h.screen->itemKeys(), (QStringList{"m0", "m1", "m2", "m3", "draft-51", "m4", "m5", "price-61"}));
        // Shown positions, matching the keys above: the draft follows m3 and the price card
        // follows m5.
        QCOMPARE(h.st()->_drafts.value(0).after, 3);
        QCOMPARE(h.st()->_prices.value(0).after, 5);
    }

    // ---- the stream ------------------------------------------------------------------------------

    void bodyKeys_data() {
        // The expected keys are listed in the order they are written to the body.
        // "question,chat_id,new_chat" is not alphabetical, so the comparison also fixes the order
        // and needs a Json type that keeps insertion order.
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("chatId");  // 0: the default conversation
        QTest::addColumn<bool>("newChat");
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("keys");
        QTest::newRow("default chat") << "  Bugun qancha?  " << 0 << false << 0 << "question,new_chat";
        QTest::newRow("saved chat") << "Davom et" << 402 << false << 0 << "question,chat_id,new_chat";
        QTest::newRow("new chat") << "Yangi savol" << 0 << true << 0 << "question,new_chat";
        QTest::newRow("photos only") << "" << 0 << false << 2 << "question,images,new_chat";
    }
    void bodyKeys() {
        QFETCH(QString, question);
        QFETCH(int, chatId);
        QFETCH(bool, newChat);
        QFETCH(int, photos);
        QFETCH(QString, keys);
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest&) { return sse({ev(text("Ha"))}); });
        AiHost h(1280);
        if (chatId) h.st()->_chatId = chatId;
        h.st()->_isNewChat = newChat;
        QStringList urls;
        // Each image is one pixel wider than the one before, so the strings differ and a swapped
        // order in the sent question would be noticed.
        for (int i = 0; i < photos; ++i) urls << dataUrlOf(QImage(QSize(4 + i, 4), QImage::Format_RGB32));
        h.st()->_photos = urls;
        // In the row with photos only the question is empty, so this presses Return alone. In the
        // first row the spaces around the question are typed too, and must be gone from the body.
        h.ask(question);
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer() == "Ha"; }));
        QCOMPARE(posts().size(), size_t(1));
        const Json body = posts()[0].json();
        QStringList got;
        // Walks the keys as they stand in the body, so an extra key fails the test just as a
        // missing one does.
        for (auto it = body.begin(); it != body.end(); ++it) got << QString::fromStdString(it.key());
        QCOMPARE(got.join(","), keys);
        QCOMPARE(QString::fromStdString(body["question"].get<std::string>()), question.trimmed());
        QCOMPARE(body["new_chat"].get<bool>(), newChat);
        if (chatId) QCOMPARE(body["chat_id"].get<int>(), chatId);
        if (photos) {
            QCOMPARE(int(body["images"].size()), photos);
            // The question shows its photos only, and the field and the strip are empty.
            const AiMessage& q = h.st()->_messages[0];
            QCOMPARE(q.text(), question.trimmed());
            QCOMPARE(q.imageUrls(), urls);
            QCOMPARE(q.imageUrl().value_or(""), urls[0]);
        }
        QVERIFY(h.st()->_photos.isEmpty());
        QCOMPARE(h.screen->input()->toPlainText(), QString());
        // An answer that ended well: no longer a new chat.
        QVERIFY(!h.st()->_isNewChat);
    }

    // A question of spaces counts as empty, but the field keeps what was typed. The short spin
    // gives a wrongly sent request time to reach the service; without it the count of 0 would
    // prove nothing.
    void nothingToSendSendsNothing() {
        AiHost h(390);
        h.ask("   ");
        support::spinFor(20);
        QCOMPARE(posts().size(), size_t(0));
        QCOMPARE(h.screen->input()->toPlainText(), QString("   "));
        QVERIFY(!static_cast<DsTappable*>(h.screen->sendButton())->tapEnabled());
        QVERIFY(h.st()->_messages.isEmpty());
    }

    // The phone's send arrow nudges only while there is something to send; the desk's square stays still.
    void theSendButtonNudgesWhileItCanSend_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("nudges");
        QTest::newRow("phone") << 390 << true;
        QTest::newRow("desk") << 1280 << false;
    }
    void theSendButtonNudgesWhileItCanSend() {
        QFETCH(int, width);
        QFETCH(bool, nudges);
        AiHost h(width);
        // The loop is looked up again at each check and tested for null, so the test never holds a
        // pointer to a loop that has been deleted or replaced in the meantime.
        auto loop = [&] { return h.screen->sendButton()->findChild<anim::Loop*>(); };
        QCOMPARE(loop() != nullptr, nudges);
        if (!nudges) return;
        QVERIFY(!loop()->enabled());
        QTest::keyClicks(h.screen->input(), "Bugun");
        QVERIFY(support::spinUntil([&] { return loop() && loop()->enabled(); }));
        QCOMPARE(loop()->period(), std::chrono::milliseconds(4000));
        h.screen->input()->clear();
        QVERIFY(support::spinUntil([&] { return loop() && !loop()->enabled(); }));
    }

    // Each row is a whole stream that ends by itself. Entries starting with "raw:" go out as they
    // are, the others get the data prefix, so a row can mix broken lines with valid events and
    // show that reading goes on after them.
    void events_data() {
        QTest::addColumn<QStringList>("events");  // JSON objects, or raw lines after "raw:"
        QTest::addColumn<QString>("answer");
        QTest::newRow("deltas join") << QStringList{"{\"type\":\"text\",\"delta\":\"Salom\"}", "{\"type\":\"text\",\"delta\":\"\"}",
                                                    "{\"type\":\"text\",\"delta\":\" dunyo\"}"}
                                     << "Salom dunyo";
        // An error that follows text is set off by a blank line, while the delta after it is
        // joined on directly. In the next row the error comes first, so there is no blank line
        // before it.
        QTest::newRow("error after text, reading goes on")
            << QStringList{"{\"type\":\"text\",\"delta\":\"Bugun 5 ta chek.\"}", "{\"type\":\"error\",\"message\":\"Ombor o'qilmadi\"}",
                           "{\"type\":\"text\",\"delta\":\" Davomi\"}"}
            << "Bugun 5 ta chek.\n\nOmbor o'qilmadi Davomi";
        QTest::newRow("error before text") << QStringList{"{\"type\":\"error\",\"message\":\"Vaqtincha xato\"}", "{\"type\":\"text\",\"delta\":\" keyin\"}"}
                                           << "Vaqtincha xato keyin";
        QTest::newRow("error without message") << QStringList{"{\"type\":\"error\"}"} << aiTr("error");
        QTest::newRow("unknown and typeless events")
            << QStringList{"{\"x\":1}", "{\"type\":\"ping\",\"delta\":\"no\"}", "{\"type\":5,\"delta\":\"no\"}", "{\"type\":\"text\",\"delta\":\"Ha\"}"}
            << "Ha";
        // Deltas that are numbers are turned into text before they are joined: 12 gives "12" and
        // 2.0 gives "2" without its fraction, so the answer is "122" and not a sum.
        QTest::newRow("numbers read as text") << QStringList{"{\"type\":\"text\",\"delta\":12}", "{\"type\":\"text\",\"delta\":2.0}"} << "122";
        // None of the five broken entries adds text, shows an error or ends the stream: invalid
        // JSON, an array in place of an object, a line that is no data line, a null delta, and a
        // card whose items are no list. The last delta arrives as usual.
        QTest::newRow("malformed lines are dropped")
            << QStringList{"raw:data: not json", "raw:data: [1,2]", "raw:event: x", "{\"type\":\"text\",\"delta\":null}",
                           "{\"type\":\"draft\",\"items\":\"nope\"}", "{\"type\":\"text\",\"delta\":\"ok\"}"}
            << "ok";
        // A tool line is not an answer. When the stream ends with no text at all, a fixed sentence
        // takes the place of an empty message.
        QTest::newRow("an end without text") << QStringList{"{\"type\":\"status\",\"tool\":\"stock\"}"} << aiTr("aiNoAnswer");
    }
    void events() {
        QFETCH(QStringList, events);
        QFETCH(QString, answer);
        std::vector<std::string> pieces;
        for (const QString& e : events)
            pieces.push_back(e.startsWith("raw:") ? e.mid(4).toStdString() + "\n\n" : "data: " + e.toStdString() + "\n\n");
        stub->on("POST", "/ai/stream", [pieces](const support::RecordedRequest&) { return sse(pieces); });
        AiHost h(390);
        // Counted before asking, so the check further down sees only requests caused by the
        // answer's end and not those made while the screen opened.
        const size_t statusBefore = count("GET", "/ai/status"), chatsBefore = count("GET", "/ai/chats");
        h.ask("Savol");
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        QCOMPARE(h.answer(), answer);
        // One question and one answer, however many events came: deltas and errors go into the
        // same message instead of adding new ones.
        QCOMPARE(h.st()->_messages.size(), 2);
        QVERIFY(h.st()->_tool.isEmpty());
        QVERIFY(h.shown("aiTyping").isEmpty());
        // A normal end reloads the saved chats and the status.
        QVERIFY(support::spinUntil([&] { return count("GET", "/ai/status") > statusBefore && count("GET", "/ai/chats") > chatsBefore; }));
        // The answer on screen is the state's, without its double asterisks.
        bool onScreen = false;
        for (QTextEdit* e : h.root.findChildren<QTextEdit*>("aiText"))
            if (e->isVisible() && e->toPlainText() == answer) onScreen = true;
        QVERIFY(onScreen);
    }

    // Steps through four pieces. With none released the answer is already streaming, so the typing
    // sign is up but no tool is named. Two pieces bring a tool and some text, and the tool line
    // outlasts the text. The third, a status without a tool, clears the line while the typing sign
    // stays, and the fourth ends the answer.
    void toolLineWhileStreaming() {
        auto held = std::make_shared<HeldStream>();
        stub->on("POST", "/ai/stream", [held](const support::RecordedRequest&) {
            return sse({ev({{"type", "status"}, {"tool", "debts"}}), ev(text("Qarz ")), ev({{"type", "status"}}), ev(text("bor"))}, held);
        });
        AiHost h(1280);
        h.ask("Kim qarzdor?");
        QVERIFY(support::spinUntil([&] { return h.st()->_streaming && !h.shown("aiTyping").isEmpty(); }));
        // No chips, the field and the header action held while it writes.
        QVERIFY(h.shown("ai-sugg").isEmpty());
        QVERIFY(!h.screen->input()->isEnabled());
        QVERIFY(h.shown<QLabel>("aiTool").isEmpty());
        held->allow(2);
        QVERIFY(support::spinUntil([&] { return h.answer() == "Qarz " && !h.shown<QLabel>("aiTool").isEmpty(); }));
        QCOMPARE(h.shown<QLabel>("aiTool").first()->text(), aiTr("tool_debts"));
        held->allow(3);
        QVERIFY(support::spinUntil([&] { return h.st()->_tool.isEmpty() && h.shown<QLabel>("aiTool").isEmpty(); }));
        QVERIFY(!h.shown("aiTyping").isEmpty());
        held->allow(4);
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        QCOMPARE(h.answer(), QString("Qarz bor"));
        QVERIFY(h.shown("aiTyping").isEmpty());
        QVERIFY(!h.shown("ai-sugg").isEmpty());
        QVERIFY(h.screen->input()->isEnabled());
    }

    void cardsByDraftId() {
        // The service picks its stream by the question, so one screen can collect cards over
        // several answers and the rules between older and newer cards can be seen.
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest& r) {
            const std::string q = r.json().value("question", "");
            // Three draft events give two cards. The first has the id as text and three items, of
            // which 5 is dropped, leaving 2. The second has the same id and neither adds a card
            // nor empties the first. The third has no id and no items and becomes card 0.
            if (q == "drafts")
                return sse({ev({{"type", "draft"}, {"draft_id", "17"}, {"items", Json::array({{{"nomi", "Non"}}, 5, {{"nomi", "Sut"}}})}}),
                            ev({{"type", "draft"}, {"draft_id", 17}, {"items", Json::array()}}), ev({{"type", "draft"}}), ev(text("Tayyor"))});
            if (q == "p1") return sse({ev({{"type", "price_draft"}, {"draft_id", 21}, {"count", "3"}, {"note", "Ichimlik"}}), ev(text("a"))});
            if (q == "p2") return sse({ev({{"type", "price_draft"}, {"draft_id", 22}, {"count", 2}}), ev(text("b"))});
            return sse({ev({{"type", "price_draft"}, {"draft_id", 23}, {"count", 1}}), ev(text("c"))});
        });
        AiHost h(1280);
        // Writes the cards as one line: d17:2 is draft 17 with two items, and p22:2 is price card
        // 22 with a count of 2. Drafts come first, whatever order they arrived in.
        auto ids = [&] {
            QStringList out;
            for (const auto& c : h.st()->_drafts) out << QString("d%1:%2").arg(c.draftId).arg(c.items.size());
            for (const auto& c : h.st()->_prices) out << QString("p%1:%2").arg(c.draftId).arg(c.count);
            return out.join(" ");
        };
        h.ask("drafts");
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        // A text id is its number; a card per id; a missing id is 0; items that are no maps are dropped.
        QCOMPARE(ids(), QString("d17:2 d0:0"));
        h.ask("p1");
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        h.ask("p2");
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        // An unconfirmed price card gives way to the next.
        QCOMPARE(ids(), QString("d17:2 d0:0 p22:2"));
        // Once applied, card 22 is no longer open, so the next price card is added beside it. Card
        // 21 was never applied and was replaced when 22 arrived.
        h.st()->priceApplied(22);
        h.ask("p3");
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        QCOMPARE(ids(), QString("d17:2 d0:0 p22:2 p23:1"));
        QVERIFY(!h.shown("draft-17").isEmpty());
        QVERIFY(!h.shown("price-22").isEmpty());
        QVERIFY(h.shown("price-21").isEmpty());
        // A closed card goes; a finished intake adds its summary under the conversation.
        h.st()->priceClosed(23);
        QVERIFY(h.shown("price-23").isEmpty());
        // The summary is added as a message of its own, so it becomes the last one and answer()
        // returns it.
        h.st()->_draftDone("3 ta tovar qabul qilindi");
        QCOMPARE(h.answer(), QString("3 ta tovar qabul qilindi"));
    }

    // The history may land after the pending drafts: the cards stay last.
    void pendingCardsStayLastWhenTheHistoryLands() {
        // HeldStream serves only as a gate here: the route below waits on its mutex and condition
        // until allow(1). The other loads are answered meanwhile, which fixes the order of arrival
        // the test needs.
        auto gate = std::make_shared<HeldStream>();
        stub->on("GET", "/ai/history", [gate](const support::RecordedRequest&) {
            std::unique_lock lock(gate->m);
            gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->allowed > 0; });
            return support::StubReply::json(Json::array({{{"role", "user"}, {"text", "Salom"}}, {{"role", "assistant"}, {"text", "Va alaykum"}},
                                                         {{"role", "assistant"}, {"text", ""}}}));
        });
        // The 7 in the list is no map and is dropped, so one draft is expected. The pending price
        // card below comes without a count, and its count of 1 is taken from the number of its
        // items.
        stub->onJson("GET", "/ai/intake/pending", Json::array({{{"id", 8}, {"items", Json::array({{{"nomi", "Un"}}})}}, 7}));
        stub->onJson("GET", "/ai/price/pending",
                     Json::array({{{"id", 9}, {"note", "Un +3%"}, {"items", Json::array({{{"nom", "Un"}, {"eski", 9000}, {"yangi", 9300}}})}}}));
        AiHost h(1280, true);
        QVERIFY(support::spinUntil([&] { return h.st()->_drafts.size() == 1 && h.st()->_prices.size() == 1; }));
        QCOMPARE(h.screen->itemKeys(), (QStringList{"intro", "draft-8", "price-9"}));
        QCOMPARE(h.st()->_prices[0].count, 1);
        gate->allow(1);
        // Three messages in the state but only m0 and m1 on screen: the assistant's empty one is
        // hidden, and the cards come after what is shown.
        QVERIFY(support::spinUntil([&] { return h.st()->_messages.size() == 3; }));
        QCOMPARE(h.screen->itemKeys(), (QStringList{"m0", "m1", "draft-8", "price-9"}));
        // A question asked afterwards comes under them, where the scroll to the end shows it.
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest&) { return sse({ev(text("Ha"))}); });
        h.ask("Yana?");
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer() == "Ha"; }));
        QCOMPARE(h.screen->itemKeys(), (QStringList{"m0", "m1", "draft-8", "price-9", "m2", "m3"}));
    }

    // In a chat without messages the start-up cards stay above the first question.
    void pendingCardsStayAboveTheFirstQuestion() {
        stub->onJson("GET", "/ai/history", Json::array());
        stub->onJson("GET", "/ai/price/pending",
                     Json::array({{{"id", 9}, {"note", "Un +3%"}, {"items", Json::array({{{"nom", "Un"}, {"eski", 9000}, {"yangi", 9300}}})}}}));
        AiHost h(1280, true);
        QVERIFY(support::spinUntil([&] { return h.st()->_prices.size() == 1; }));
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest&) { return sse({ev(text("Ha"))}); });
        h.ask("Salom");
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer() == "Ha"; }));
        // The card keeps its place above m0. If it were placed by the number of messages present
        // when drawing, it would slide under the question.
        QCOMPARE(h.screen->itemKeys(), (QStringList{"price-9", "m0", "m1"}));
    }

    // The history on a slow line lands after a question was asked: it goes above the question and its
    // answer (which stay), and the card that stood above the question still does.
    void aQuestionAskedBeforeTheHistoryLandsStays() {
        auto gate = std::make_shared<HeldStream>();
        stub->on("GET", "/ai/history", [gate](const support::RecordedRequest&) {
            std::unique_lock lock(gate->m);
            gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->allowed > 0; });
            return support::StubReply::json(Json::array({{{"role", "user"}, {"text", "Avval"}}, {{"role", "assistant"}, {"text", "Oldingi javob"}}}));
        });
        stub->onJson("GET", "/ai/price/pending",
                     Json::array({{{"id", 9}, {"note", "Un +3%"}, {"items", Json::array({{{"nom", "Un"}, {"eski", 9000}, {"yangi", 9300}}})}}}));
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest&) { return sse({ev(text("Ha"))}); });
        AiHost h(1280, true);
        QVERIFY(support::spinUntil([&] { return h.st()->_prices.size() == 1; }));
        h.ask("Salom");
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer() == "Ha"; }));
        // The history is released only after the answer is finished. Its two messages go in front,
        // so the question moves from m0 to m2, and the card that stood above it must move along to
        // stay between the old and the new messages.
        gate->allow(1);
        QVERIFY(support::spinUntil([&] { return h.st()->_messages.size() == 4; }));
        QStringList texts;
        for (const AiMessage& m : h.st()->_messages) texts << m.text();
        QCOMPARE(texts, (QStringList{"Avval", "Oldingi javob", "Salom", "Ha"}));
        // Waits for the list on screen as well, because the state can hold the four messages
        // before the view has been rebuilt from them.
        QVERIFY(support::spinUntil([&] { return h.screen->itemKeys().size() == 5; }));
        QCOMPARE(h.screen->itemKeys(), (QStringList{"m0", "m1", "price-9", "m2", "m3"}));
    }

    // A history that lands after a new chat was started belongs to the old one: it is not shown.
    void aHistoryForTheChatLeftIsDropped() {
        auto gate = std::make_shared<HeldStream>();
        stub->on("GET", "/ai/history", [gate](const support::RecordedRequest&) {
            std::unique_lock lock(gate->m);
            gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->allowed > 0; });
            return support::StubReply::json(Json::array({{{"role", "user"}, {"text", "Avval"}}}));
        });
        AiHost h(390, true);
        support::spinFor(100);  // the history is asked for as the screen opens, and held
        h.st()->_newChat();
        gate->allow(1);
        QVERIFY(support::spinUntil([&] { return count("GET", "/ai/history") == 1; }));
        // Time for the released reply to reach the screen. Without this wait the list would be
        // empty simply because nothing had landed yet, and the check below would pass for the
        // wrong reason.
        support::spinFor(100);
        QVERIFY(h.st()->_messages.isEmpty());
        QVERIFY(h.st()->_isNewChat);
    }

    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("off");
        // For the daily limit and the switched-off assistant the app shows its own translated text
        // and ignores the service's message. Other refusals show the message that came with them,
        // and a body that cannot be parsed falls back to the gateway text.
        QTest::newRow("daily limit") << 429 << "{\"error\":\"daily_limit\",\"message\":\"Limit tugadi\"}" << aiTr("aiQuotaOut") << true << false;
        QTest::newRow("assistant off") << 403 << "{\"error\":\"ai_disabled\"}" << aiTr("aiOff") << false << true;
        QTest::newRow("another refusal") << 400 << "{\"error\":\"too_long\",\"message\":\"Savol juda uzun\"}" << "Savol juda uzun" << false << false;
        QTest::newRow("a body that is no JSON") << 502 << "<html>Bad gateway</html>" << aiTr("gatewayError") << false << false;
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, answer);
        QFETCH(bool, sheet);
        QFETCH(bool, off);
        const std::string raw = body.toStdString();
        // The body is declared as JSON in all rows, the HTML one included, so the last row tests a
        // failed parse and not an unfamiliar content type.
        stub->on("POST", "/ai/stream", [raw, status](const support::RecordedRequest&) { return support::StubReply::text(raw, status, "application/json"); });
        // The status is asked for again after these two refusals, so the route must agree with the
        // refusal. A status that still said enabled would bring the chat back in place of the off
        // page.
        if (off) stub->onJson("GET", "/ai/status", {{"enabled", false}});
        else stub->onJson("GET", "/ai/status", {{"enabled", true}, {"daily_limit", 10}, {"asked_today", 10}, {"left_today", 0}});
        AiHost h(390);
        h.st()->_isNewChat = true;
        const size_t statusBefore = count("GET", "/ai/status"), chatsBefore = count("GET", "/ai/chats");
        h.ask("Savol");
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        QCOMPARE(h.answer(), answer);
        QCOMPARE(h.screen->offShown(), off);
        if (sheet) QVERIFY(support::spinUntil([&] { return !h.shown<DsButton>("aiLimitOk").isEmpty(); }));
        else QVERIFY(h.shown<DsButton>("aiLimitOk").isEmpty());
        // Checked without waiting: the status request must already have reached the service by the
        // time the screen is idle again.
        if (sheet || off) QVERIFY(count("GET", "/ai/status") > statusBefore);
        // A failed answer: no chats reload, and the next question still opens the new chat.
        QCOMPARE(count("GET", "/ai/chats"), chatsBefore);
        QVERIFY(h.st()->_isNewChat);
    }

    void stalls() {
        // A silent service: the stall text alone, or after what came before it.
        auto held = std::make_shared<HeldStream>();
        stub->on("POST", "/ai/stream", [held](const support::RecordedRequest&) { return sse({ev(text("Bugun savdo"))}, held); });
        AiHost h(390);
        // From here the app's clock moves only through advance(), so neither slow machines nor
        // real time can cause or prevent a stall.
        clock_::setManual(1'797'504'420'000LL, 1'000'000);
        h.ask("Savol");
        held->allow(0);
        QVERIFY(support::spinUntil([&] { return h.st()->_streaming; }));
        // Nothing in 180 s of the injectable clock: the reader gives up.
        clock_::advance(AiStream::kFirstChunkMs + 1);
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        QCOMPARE(h.answer(), aiTr("aiStalled"));
        // Lets the abandoned producer finish now instead of sitting out its ten-second limit on
        // the service.
        held->allow(10);

        // A second HeldStream, because the first one already has everything released and its
        // pieces would come through at once.
        auto held2 = std::make_shared<HeldStream>();
        stub->on("POST", "/ai/stream", [held2](const support::RecordedRequest&) { return sse({ev(text("Qisman")), ev(text(" javob"))}, held2); });
        held2->allow(1);
        h.ask("Yana");
        QVERIFY(support::spinUntil([&] { return h.answer() == "Qisman"; }));
        // After the first piece the reader counts against the shorter-named limit between pieces,
        // kNextChunkMs, starting again from the last arrival. One millisecond beyond it is enough
        // to give up.
        clock_::advance(AiStream::kNextChunkMs + 1);
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        // The partial answer is kept and the stall text follows after a blank line, the same way
        // an error after text is added.
        QCOMPARE(h.answer(), "Qisman\n\n" + aiTr("aiStalled"));
        held2->allow(10);
    }

    void noConnection() {
        AiHost h(390);
        // Stopped after the screen was built, so the failure hits the question itself and not the
        // opening of the screen.
        stub->stop();
        h.ask("Savol");
        QVERIFY(support::spinUntil([&] { return h.idle(); }, 10000));
        QCOMPARE(h.answer(), offline::needInternetText());
        QVERIFY(Net::isOffline());
        // The next question can be asked.
        QVERIFY(h.screen->input()->isEnabled());
    }

    void aSecondSendWhileOneRunsIsIgnored() {
        auto held = std::make_shared<HeldStream>();
        stub->on("POST", "/ai/stream", [held](const support::RecordedRequest&) { return sse({ev(text("Bir")), ev(text(" javob"))}, held); });
        AiHost h(1280);
        held->allow(1);
        h.ask("Birinchi");
        QVERIFY(support::spinUntil([&] { return h.answer() == "Bir"; }));
        // The field, the button and a chip started now change nothing.
        h.screen->input()->setEnabled(true);
        // The field was enabled by force just above, because a streaming answer disables it and
        // the keys would never arrive. With that barrier gone, the refusal has to come from the
        // send itself, which is tried by key, by button and by a direct call.
        h.ask("Ikkinchi");
        h.screen->sendButton()->tap();
        async::detach(h.st()->_send("Bugungi savdo va foyda qancha?"), "chip");
        support::spinFor(30);
        QCOMPARE(posts().size(), size_t(1));
        held->allow(2);
        QVERIFY(support::spinUntil([&] { return h.idle(); }));
        QCOMPARE(h.answer(), QString("Bir javob"));
        // A refused send must also leave no question behind in the conversation, not only skip the
        // request.
        QCOMPARE(h.st()->_messages.size(), 2);
    }

    void closingMidAnswerDropsTheConnection() {
        auto held = std::make_shared<HeldStream>();
        // Without probing the service would notice the closed connection only when writing the
        // second piece, which is never released here. The pings make it find out while it waits.
        held->probe = true;
        stub->on("POST", "/ai/stream", [held](const support::RecordedRequest&) { return sse({ev(text("Bir")), ev(text(" ikki"))}, held); });
        held->allow(1);
        // Kept on the heap so the whole window, with its screen and running answer, can be
        // destroyed in the middle of the stream by reset().
        auto h = std::make_unique<AiHost>(390);
        h->ask("Savol");
        QVERIFY(support::spinUntil([&] { return h->answer() == "Bir"; }));
        h.reset();
        QVERIFY(support::spinUntil([&] { return held->clientGone.load(); }));
        QCOMPARE(held->written.load(), size_t(1));
    }

    void answerScrollsOnlyNearTheEnd() {
        auto held = std::make_shared<HeldStream>();
        stub->on("POST", "/ai/stream", [held](const support::RecordedRequest&) {
            return sse({ev(text("Birinchi qator.\n")), ev(text("Ikkinchi qator.\n")), ev(text("Uchinchi qator.\n"))}, held);
        });
        // A low window and twelve long messages make the conversation much taller than its view,
        // so there is room to scroll away from the end.
        AiHost h(390, false, 640);
        QList<AiMessage> msgs;
        for (int i = 0; i < 12; ++i)
            msgs << ai_screen::_msg(i % 2 ? "assistant" : "user", QString("Xabar %1: ").arg(i) + QString("uzun matn ").repeated(12));
        h.st()->setMessages(msgs);
        QScrollBar* bar = h.screen->conversation()->verticalScrollBar();
        held->allow(1);
        h.ask("Savol");
        // Beyond being at the end, the range must exceed 400 px, so that going back 200 px below
        // really leaves the 120 px zone and does not stop at the top. On failure the message
        // prints the position, the range and the answer so far.
        QVERIFY2(support::spinUntil([&] { return h.answer().startsWith("Birinchi") && bar->value() == bar->maximum() && bar->maximum() > 400; }),
                 qPrintable(QString("%1 of %2: %3").arg(bar->value()).arg(bar->maximum()).arg(h.answer())));
        // Read older messages: a new piece leaves the view where it is.
        bar->setValue(bar->maximum() - 200);
        const int kept = bar->value();
        held->allow(2);
        QVERIFY(support::spinUntil([&] { return h.answer().contains("Ikkinchi"); }));
        // The view could still jump a moment after the text has changed, once the new height is
        // laid out. This wait gives such a late scroll the chance to show itself.
        support::spinFor(20);
        QCOMPARE(bar->value(), kept);
        // Within 120 px of the end it follows the answer to its end: the second
        // piece's height is laid out first, so a late layout does not push the
        // view out of that reach.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bar->setValue(bar->maximum() - 60);
        held->allow(3);
        QVERIFY(support::spinUntil([&] { return h.idle() && h.answer().contains("Uchinchi"); }));
        QVERIFY(support::spinUntil([&] { return bar->value() == bar->maximum(); }));
    }

    // ---- views -----------------------------------------------------------------------------------

    void widths_data() {
        // The two widths are neighbours on purpose: 999 is the last phone width and 1000 the first
        // desk width, so a shift of the border by one pixel is caught.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desk");
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    void widths() {
        QFETCH(int, width);
        QFETCH(bool, desk);
        AiHost h(width);
        QCOMPARE(h.screen->wideShown(), desk);
        QCOMPARE(h.st()->_wide, desk);
        QVERIFY(!h.shown("ai-chats").isEmpty());
        QVERIFY(!h.shown("ai-intro").isEmpty());
        // The quota panel only on the desk, only with a known limit above 0.
        QVERIFY(h.shown("ai-quota").isEmpty());
        // A limit of 0 means there is nothing to count against, so neither the panel nor the line
        // under the title appears. With a limit of 20 the line shows on both widths, and the panel
        // on the desk alone.
        h.st()->setStatus(statusOf(0, 0, 0));
        QVERIFY(h.shown("ai-quota").isEmpty());
        QCOMPARE(h.screen->page()->header()->subtitle(), QString());
        h.st()->setStatus(statusOf(20, 3, 17));
        QCOMPARE(!h.shown("ai-quota").isEmpty(), desk);
        QCOMPARE(h.screen->page()->header()->subtitle(), i18n::t("aiLeft", {{"n", "17"}}));
        h.st()->setStatus(statusOf(20, 20, 0));
        QCOMPARE(h.screen->page()->header()->subtitle(), aiTr("aiQuotaOut"));
        // A message ends the greeting.
        h.st()->setMessages({ai_screen::_msg("user", "Salom")});
        QVERIFY(h.shown("ai-intro").isEmpty());
        // The off page replaces the whole chat.
        h.st()->setStatus(statusOf(20, 0, 20, false));
        QVERIFY(h.screen->offShown());
        QVERIFY(!h.shown("ai-off").isEmpty());
        QVERIFY(h.shown("ai-bar").isEmpty());
    }

    void telegramButtonsAndTheSentMark() {
        stub->onJson("POST", "/ai/telegram", {{"ok", true}});
        // The length is counted on the raw text: "**Jami** " has 9 characters and the 32 letters
        // make 41. Without its asterisks the text would have 37 and stay below the border. The
        // other answer has exactly 40, which is not enough.
        const QString forty(40, 'a'), fortyOne = "**Jami** " + QString(32, 'b');
        QCOMPARE(fortyOne.size(), 41);
        AiHost h(390);
        // The user's 60 characters do not count, as only answers can be sent. The empty answer is
        // hidden, and the last one is too short, so the button belongs to the second message
        // although a later answer exists.
        h.st()->setMessages({ai_screen::_msg("user", QString(60, 'q')), ai_screen::_msg("assistant", fortyOne),
                             ai_screen::_msg("assistant", ""), ai_screen::_msg("assistant", forty)});
        // Only the answer above 40 characters, at shown position 1.
        QCOMPARE(h.st()->_lastAnswer(), 1);
        QCOMPARE(h.shown<DsButton>("aiTelegram").size(), 1);
        h.shown<DsButton>("aiTelegram").first()->tap();
        QVERIFY(support::spinUntil([&] { return h.st()->_sentIndex == 1; }));
        const Json body = stub->requestsTo("POST", "/ai/telegram")[0].json();
        // The text is sent with its double asterisks, unlike what the screen shows.
        QCOMPARE(QString::fromStdString(body["text"].get<std::string>()), fortyOne);
        QCOMPARE(QString::fromStdString(body["title"].get<std::string>()), aiTr("aiTgTitle"));
        QVERIFY(support::spinUntil([&] { return !h.shown<DsButton>("aiTelegram").isEmpty() && h.shown<DsButton>("aiTelegram").first()->label() == aiTr("aiTgDone"); }));
        QVERIFY(h.titles().contains(aiTr("aiTgDone")));
        // On the desk the header carries it, sent too; a failure leaves the mark.
        h.root.resize(1280, 760);
        QVERIFY(support::spinUntil([&] { return h.screen->wideShown() && !h.shown<DsButton>("aiHeaderTelegram").isEmpty(); }));
        QVERIFY(h.shown<DsButton>("aiTelegram").isEmpty());
        QCOMPARE(h.shown<DsButton>("aiHeaderTelegram").first()->label(), aiTr("aiTgDone"));
        // Replaces the successful route from the start of the test, so the same answer is sent
        // again and refused this time.
        stub->on("POST", "/ai/telegram", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "no_telegram"}, {"message", "Telegram ulanmagan"}}, 400);
        });
        h.shown<DsButton>("aiHeaderTelegram").first()->tap();
        QVERIFY(support::spinUntil([&] { return h.titles().contains(aiTr("error")); }));
        QCOMPARE(h.log.shown.last().subtitle, QString("Telegram ulanmagan"));
        // The mark tells that this answer was sent once, which stays true when a later attempt
        // fails.
        QCOMPARE(h.st()->_sentIndex, 1);
    }

    void chipLabelsFollowTheLanguageQuestionsStayUzbek() {
        stub->on("POST", "/ai/stream", [](const support::RecordedRequest&) { return sse({ev(text("Ha"))}); });
        // Set before the screen is built, so the chips get their labels in Russian from the start.
        // cleanup() switches the language back.
        I18n::setLang(QStringLiteral("ru"));
        AiHost h(390);
        DsChip* chip = support::visibleChild<DsChip>(h.screen, "aiChip-aiQ3");
        QVERIFY(chip);
        QCOMPARE(chip->label(), aiTr("aiQ3"));
        QVERIFY(chip->label() != QString::fromUtf8("Kim qarzdor?"));
        chip->tap();
        QVERIFY(support::spinUntil([&] { return h.idle() && posts().size() == 1; }));
        // The tapped chip shows a short Russian label, but what goes out is a longer Uzbek
        // question, so label and question must be kept as two separate texts.
        QCOMPARE(QString::fromStdString(posts()[0].json()["question"].get<std::string>()), QString("Kim qarzdor va kim kechiktiryapti?"));
    }

    void quotaWarning_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("text");  // empty: no warning
        QTest::newRow("low") << 10 << 9 << 1 << i18n::t("aiWarnLow", {{"p", "90"}, {"n", "1"}});
        // The share is what has been used: 7 of 8 is 87.5 percent, shown as 88. Cutting off the
        // fraction would give 87, and the row above, with an even 90, could not tell the
        // difference.
        QTest::newRow("low, share rounded half up") << 8 << 7 << 1 << i18n::t("aiWarnLow", {{"p", "88"}, {"n", "1"}});
        QTest::newRow("out") << 10 << 10 << 0 << aiTr("aiWarnOut");
        QTest::newRow("no limit") << 0 << 0 << 0 << QString();
        QTest::newRow("plenty left") << 30 << 3 << 27 << QString();
    }
    void quotaWarning() {
        QFETCH(int, limit);
        QFETCH(int, asked);
        QFETCH(int, left);
        QFETCH(QString, text);
        AiHost h(390);
        QVERIFY(h.shown("aiWarn").isEmpty());  // no status, no warning
        h.st()->setStatus(statusOf(limit, asked, left));
        const QList<DsBanner*> banners = h.shown<DsBanner>("aiWarn");
        QCOMPARE(banners.size(), text.isEmpty() ? 0 : 1);
        if (text.isEmpty()) return;
        QCOMPARE(banners.first()->titleLabel()->text(), text);
        banners.first()->closeButton()->click();
        QVERIFY(support::spinUntil([&] { return h.shown<DsBanner>("aiWarn").isEmpty(); }));
        // Closed for as long as the screen lives, whatever the level does.
        h.st()->setStatus(statusOf(limit, limit, 0));
        QVERIFY(h.shown<DsBanner>("aiWarn").isEmpty());
    }

    void photoCounts_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("picked");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("toast");
        // Four are attached and eight picked, but six is the most, so two of the eight are taken
        // and the toast names the limit. Filling the strip to exactly six, as in 2 and 4, is no
        // overflow and shows no toast.
        QTest::newRow("four and eight") << 4 << 8 << 6 << i18n::t("aiPhotoMax", {{"n", "6"}});
        QTest::newRow("six and one") << 6 << 1 << 6 << i18n::t("aiPhotoMax", {{"n", "6"}});
        QTest::newRow("exactly six") << 2 << 4 << 6 << QString();
        QTest::newRow("one") << 0 << 1 << 1 << QString();
        QTest::newRow("cancelled") << 1 << 0 << 1 << QString();
    }
    void photoCounts() {
        QFETCH(int, before);
        QFETCH(int, picked);
        QFETCH(int, after);
        QFETCH(QString, toast);
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < picked; ++i) {
            const QString path = dir.filePath(QString("p%1.png").arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each file gets its own shade of red, up to 140 for the eighth, so no two pictures
            // are the same. The file is closed when f goes out of scope at the end of the round,
            // before the picker hands out its path.
            f.write(support::png(QColor(20 * i, 80, 120)));
            files << path;
        }
        photo::setFilesPicker([files](QWidget*) -> QCoro::Task<std::optional<QStringList>> {
            // An empty selection is returned as no value, which stands for a cancelled dialog, and
            // not as an empty list.
            if (files.isEmpty()) co_return std::nullopt;
            co_return files;
        });
        AiHost h(390);
        QStringList attached;
        for (int i = 0; i < before; ++i) attached << dataUrlOf(QImage(QSize(3, 3 + i), QImage::Format_RGB32));
        h.st()->_photos = attached;
        h.st()->setMessages({});
        support::visibleChild<DsIconButton>(h.screen, "ai-photo")->tap();
        // In these rows the number of photos is the same before and after, so the condition below
        // would hold before the tap has had any effect. The wait gives the picker time to finish
        // first.
        if (picked == 0 || before >= 6) support::spinFor(60);
        QVERIFY(support::spinUntil([&] { return h.st()->_photos.size() == after; }));
        // The photos already attached keep their places and new ones are added behind them.
        QCOMPARE(h.st()->_photos.mid(0, before), attached);
        if (!toast.isEmpty()) QVERIFY(support::spinUntil([&] { return h.titles().contains(toast); }));
        else {
            support::spinFor(30);
            QVERIFY(h.titles().isEmpty());
        }
        // The strip's hint counts from two on.
        if (after > 0) {
            QVERIFY(support::spinUntil([&] { return !h.shown<QLabel>("aiPhotoHint").isEmpty(); }));
            QCOMPARE(h.shown<QLabel>("aiPhotoHint").first()->text(), ai_screen::photoHint(after));
        }
        QCOMPARE(ai_screen::photoHint(1), aiTr("aiPhotoHint"));
        // From two photos on, the number is put before the hint with a dot between them. A single
        // photo gets the plain hint, as the line above shows.
        QCOMPARE(ai_screen::photoHint(2), i18n::tx("{n} ta surat", "{n} фото", {{"n", "2"}}) + " · " + aiTr("aiPhotoHint"));
    }

    // Real files: a large photo taken sideways comes back upright, as a JPEG of
    // at most 1280 px; a file that is no picture is named and the rest attached.
    void photosAreShrunkUprightAndFailuresNamed() {
        QTemporaryDir dir;
        QImage wide(2400, 1200, QImage::Format_RGB32);
        wide.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished before the image is
            // encoded.
            QPainter p(&wide);
            // The band covers 600 of 2400 columns, a quarter of the picture. Turned upright and
            // shrunk it fills the top 320 of 1280 rows, so row 40 lies well inside it and row 1240
            // far outside. Both are away from the edge, where JPEG blurs the colours.
            p.fillRect(0, 0, 600, 1200, QColor(200, 20, 20));  // red at the left
        }
        const QString sideways = dir.filePath("sideways.jpg"), broken = dir.filePath("broken.jpg");
        QFile f(sideways);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(support::jpegWithOrientation(wide, 6));
        // Closed by hand because the picture is read during the test, while f is still in scope;
        // unwritten bytes in its buffer would be missing from the file.
        f.close();
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("not a picture");
        b.close();
        // The good file comes first and the broken one second. One photo attached together with a
        // failure toast shows that a bad file does not undo the others.
        photo::setFilesPicker([=](QWidget*) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{sideways, broken}; });
        AiHost h(390);
        support::visibleChild<DsIconButton>(h.screen, "ai-photo")->tap();
        QVERIFY(support::spinUntil([&] { return h.st()->_photos.size() == 1 && h.titles().contains(aiTr("aiPhotoFail")); }));
        const QString url = h.st()->_photos[0];
        QVERIFY(url.startsWith("data:image/jpeg;base64,"));
        const QByteArray bytes = QByteArray::fromBase64(url.mid(url.indexOf(',') + 1).toLatin1());
        QBuffer buf;
        buf.setData(bytes);
        QImageReader reader(&buf);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage back = reader.read();
        // Orientation 6 stands the 2400×1200 picture upright: 1200 wide, 2400 high, shrunk to 640×1280.
        QCOMPARE(back.size(), QSize(640, 1280));
        // The red band, left before turning, is now at the top.
        QVERIFY(qRed(back.pixel(320, 40)) > 150 && qGreen(back.pixel(320, 40)) < 90);
        // The bounds are loose because JPEG does not keep exact colours. High red and green mean
        // white here, since the red band has little green.
        QVERIFY(qRed(back.pixel(320, 1240)) > 200 && qGreen(back.pixel(320, 1240)) > 200);
        QCOMPARE(h.log.shown.last().subtitle, aiTr("aiPhotoFailSub"));
    }

    void thePickerFailingIsNamed() {
        photo::setFilesPicker([](QWidget*) -> QCoro::Task<std::optional<QStringList>> {
            // The co_return below is never reached, but it makes the lambda a coroutine. The
            // exception is then kept in the task and thrown where the task is awaited, instead of
            // escaping from the call itself.
            throw std::runtime_error("no dialog");
            co_return std::nullopt;
        });
        AiHost h(390);
        support::visibleChild<DsIconButton>(h.screen, "ai-photo")->tap();
        QVERIFY(support::spinUntil([&] { return h.titles().contains(aiTr("aiPhotoFail")); }));
        QVERIFY(h.st()->_photos.isEmpty());
    }

    // ---- the running app -------------------------------------------------------------------------

    void askingInTheRunningApp() {
        // init() has started the service with a blank shop, so it is stopped and replaced by the
        // demo shop before signing in.
        stopService(0);
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 860);
        async::detach(Shell::openSub(w.shell, SubScreen::Ai), "open ai");
        AiScreen* screen = nullptr;
        // Opening the screen runs detached, so the screen is looked for on every round. It counts
        // as ready once the two messages of the history and the status are there; asking earlier
        // would make the message count of 4 below unreliable.
        QVERIFY(support::spinUntil([&] {
            for (AiScreen* s : w.root.findChildren<AiScreen*>())
                if (s->isVisible()) screen = s;
            return screen && screen->state()->_messages.size() == 2 && screen->state()->_status;
        }));
        QVERIFY(screen->wideShown());
        QVERIFY(support::spinUntil([&] { return screen->state()->_chats.size() == 3; }));
        QPlainTextEdit* in = screen->input();
        in->setFocus();
        QTest::keyClicks(in, "Bugungi savdo qancha?");
        QTest::keyClick(in, Qt::Key_Return);
        // Waiting for the stream to begin comes first, so that the wait for the end below cannot
        // be met by the state before the question was taken up.
        QVERIFY(support::spinUntil([&] { return screen->state()->_streaming; }));
        QVERIFY(support::spinUntil([&] { return !screen->state()->_busy; }, 15000));
        const auto sent = stub->requestsTo("POST", "/ai/stream");
        QCOMPARE(sent.size(), size_t(1));
        // Compares the raw body, so the order of keys and the absence of chat_id are fixed for the
        // default conversation.
        QCOMPARE(QString::fromStdString(sent[0].body), QString("{\"question\":\"Bugungi savdo qancha?\",\"new_chat\":false}"));
        QCOMPARE(screen->state()->_messages.size(), 4);
        const QString answer = screen->state()->_messages.last().text();
        QVERIFY(answer.startsWith("Bugun **2 450 000 so'm** savdo"));
        // On screen without the asterisks, the figure bold.
        QTextEdit* shown = nullptr;
        for (QTextEdit* e : w.root.findChildren<QTextEdit*>("aiText"))
            if (e->isVisible() && e->toPlainText().startsWith("Bugun 2 450 000 so'm savdo")) shown = e;
        QVERIFY(shown);
        QTextCursor c(shown->document());
        // The figure starts at position 6, after "Bugun ". charFormat() describes the character
        // before the cursor, so position 8 reads the second character of the figure, safely inside
        // the bold run.
        c.setPosition(8);
        QCOMPARE(c.charFormat().fontWeight(), 800);
        // The quota after the question.
        QVERIFY(support::spinUntil([&] { return screen->state()->_status && screen->state()->_status->askedToday() == 8; }));
    }
};

// Creates the QApplication the widgets need and runs the slots of the class. The .moc file is
// included after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TstAiChat)
#include "tst_ai_chat.moc"
