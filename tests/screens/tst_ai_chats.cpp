// The assistant's quota, limit sheet, off page and saved chats: the ratio,
// left text and model label as tables, the error kinds, the countdown to
// midnight in Tashkent on the manual clock and the card's tick, the panels
// left out without a status or a limit; each chat operation's state, request
// and next question, declined confirmations, failures that change nothing, a
// late history dropped, the desk row's hover, the sheet offline; and, against
// the demo, opening, deleting and clearing from the desk panel and the sheet.
#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/ai/ai_screen.h"
#include "screens/ai/ai_side.h"
#include "screens/ai/ai_states.h"
#include "shell/nav.h"
#include "ui/anim/anim.h"
#include "ui/ds_controls.h"
#include "ui/text_runs.h"

#include "support/demo_sign_in.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Translates a catalogue key with no placeholders. Expected texts are built from keys, so the
// checks hold in whichever language the run uses.
QString chT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// 17 December 2026 at the given Tashkent time (UTC+5).
int64_t tashkentAt(int h, int m, int s) { return 1'797'447'600'000LL + ((h * 60LL + m) * 60 + s) * 1000; }

// A window with one AiScreen mounted and a log of the toasts shown in it. The base class is built
// first, so root already exists when the log attaches to it. Width picks the layout: the tests use
// 1280 for the desk form with its side panel and 390 for the phone form with its sheets. Height
// matters less and has a default.
struct ChatsHost : support::NoticeWindow {
    support::ToastLog log{&root};
    AiScreen* screen;
    explicit ChatsHost(int width, int height = 760) : screen(new AiScreen(false)) {
        mount(screen, width, height);
        QApplication::setActiveWindow(&root);
    }
    AiScreenState* st() const { return screen->state(); }
    // Copies the titles of the toasts logged so far, in order. It is a snapshot, so a check inside
    // spinUntil has to call it again on each pass.
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
    // The conversation as plain texts, oldest entry first as the state keeps it. Comparing this
    // list checks the number, order and wording of the messages at once.
    QStringList texts() const {
        QStringList out;
        for (const AiMessage& m : st()->_messages) out << m.text();
        return out;
    }
};

// The chat list the stub serves, one case per row: 401 has a title and a readable time, 402 an
// empty title and a time that does not parse, 403 no title key at all. The ids and the count of
// three are repeated in the checks below, so a change here must be carried through them.
Json chatsJson() {
    return Json::array({{{"id", 401}, {"title", "Qarzdorlar"}, {"updated_at", "2026-12-17T08:40:00"}},
                        {{"id", 402}, {"title", ""}, {"updated_at", "kecha"}},
                        {{"id", 403}, {"updated_at", "2026-12-10T18:02:00"}}});
}

// The same list parsed into rows, for tests that put it into the state directly instead of waiting
// for the service to deliver it.
QList<AiChatRow> chatRows() {
    QList<AiChatRow> out;
    for (const Json& j : chatsJson()) out << AiChatRow(j);
    return out;
}

} // namespace

// QtTest runs the private slots one by one; a slot with a matching _data function runs once for
// each row of its table, with init() before and cleanup() after each run. Most tests mount a
// ChatsHost, write the state or tap a widget by object name, then spin the event loop until the
// result shows. The stub service both answers the requests and records them, so a test can check
// what was sent as well as what is displayed. The last test does the same in the full shell
// against the demo data.
class TstAiChats : public QObject, public support::ServiceFixture {
    Q_OBJECT

    size_t count(const std::string& method, const std::string& path) const { return stub->requestsTo(method, path).size(); }

    // Puts the screen in the middle of chat 401 with a draft and a sent index set, so that an
    // operation which resets them has something to reset. The fields before setMessages() are
    // written directly; setMessages() comes last because the tests look up the new rows right
    // after this call and need the view brought up to date with all of them.
    void fill(ChatsHost& h) {
        h.st()->_chats = chatRows();
        h.st()->_chatId = 401;
        h.st()->_sentIndex = 1;
        h.st()->_drafts = {{0, 5, {}}};
        h.st()->setMessages({ai_screen::_msg("user", "Kim qarzdor?"), ai_screen::_msg("assistant", "Sardor Aliyev")});
    }

private slots:
    // Each run starts from reset globals, a fresh service and a signed-in shop. The status and the
    // chat list are stubbed here because the screen may ask for them in any test; a test that
    // needs other answers registers its own afterwards.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Blank));
        Session::updateShop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
        stub->onJson("GET", "/ai/status", {{"enabled", true}, {"daily_limit", 30}, {"asked_today", 3}, {"left_today", 27}});
        stub->onJson("GET", "/ai/chats", chatsJson());
    }
    // Undoes setManual() from the clock tests, since a frozen clock would otherwise carry over
    // into the next test. It runs after failed tests too.
    void cleanup() {
        clock_::reset();
        stopService(30);
    }

    // ---- quota -----------------------------------------------------------------------------------

    // The bar's fill shrinks and grows back and a shine crosses it; the fill never passes the day's share.
    void theQuotaBarMoves_data() {
        // The limit is fixed at 20 in the test, so 10 asked gives 0.5, while 25 asked would give
        // 1.25 and must be held at 1.
        QTest::addColumn<int>("asked");
        QTest::addColumn<double>("ratio");
        QTest::newRow("half") << 10 << 0.5;
        QTest::newRow("over the limit") << 25 << 1.0;
        QTest::newRow("none asked") << 0 << 0.0;
    }
    void theQuotaBarMoves() {
        QFETCH(int, asked);
        QFETCH(double, ratio);
        support::NoticeWindow w;
        // The block is built from a bare status, without a screen or a request, so the bar is
        // tested alone.
        QWidget* block = ai_screen::quotaBlock(AiStatus(Json{{"enabled", true}, {"daily_limit", 20}, {"asked_today", asked}}));
        w.mount(block, 300, 120);
        auto* bar = block->findChild<AiQuotaBar*>("aiQuotaBar");
        QVERIFY(bar);
        QCOMPARE(bar->ratio(), ratio);
        QCOMPARE(bar->growLoop()->period(), std::chrono::milliseconds(7000));
        QCOMPARE(bar->shineLoop()->period(), std::chrono::milliseconds(3500));
        QVERIFY(bar->growLoop()->enabled() && bar->shineLoop()->enabled());
        // The fill is measured against the bar's width, which is zero until the layout has run.
        QVERIFY(support::spinUntil([&] { return bar->width() > 0; }));
        // The animation is at an unknown point, so the fill is checked against a range, from 8% of
        // the day's share up to the share itself. For a bar 200 wide at half, that is 8 to 100.
        // With nothing asked both ends are 0, so the fill must be empty. The 1e-6 allows for
        // rounding.
        const double full = bar->width() * ratio;
        QVERIFY2(bar->fillWidth() <= full + 1e-6 && bar->fillWidth() >= full * 0.08 - 1e-6, qPrintable(QString::number(bar->fillWidth())));
    }

    void quotaFigures_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("asked");
        // The marker for a missing key is -99 because -1 is a real case in this table.
        QTest::addColumn<int>("left");  // -99: absent
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("leftText");
        // QtTest builds this table before init() runs for a row, so the expected texts are
        // translated earlier than the actual ones. They match as long as the language is the same
        // at both moments.
        QTest::newRow("half") << 20 << 10 << 10 << 0.5 << i18n::t("aiLeft", {{"n", "10"}});
        QTest::newRow("more asked than allowed") << 20 << 25 << 0 << 1.0 << chT("aiQuotaOut");
        // An absent figure reads as "0 left", not as the text for a used-up quota; that text needs
        // an actual 0 from the service. A negative figure, in the next row, is shown as it came.
        QTest::newRow("left unknown") << 10 << 2 << -99 << 0.2 << i18n::t("aiLeft", {{"n", "0"}});
        QTest::newRow("left below zero") << 10 << 11 << -1 << 1.0 << i18n::t("aiLeft", {{"n", "-1"}});
        // With a limit of 0 the ratio must still be a number: 0 asked against 0 allowed gives 0.0
        // and no division by zero.
        QTest::newRow("no limit counts one") << 0 << 0 << 0 << 0.0 << chT("aiQuotaOut");
    }
    void quotaFigures() {
        QFETCH(int, limit);
        QFETCH(int, asked);
        QFETCH(int, left);
        QFETCH(double, ratio);
        QFETCH(QString, leftText);
        Json j = {{"enabled", true}, {"daily_limit", limit}, {"asked_today", asked}};
        // The key is left out altogether for the marker value, since a missing key and a zero give
        // different texts.
        if (left != -99) j["left_today"] = left;
        const AiStatus st(j);
        QCOMPARE(ai_states::ratio(st), ratio);
        QCOMPARE(ai_states::leftText(st), leftText);
    }

    void modelLabel_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("label");
        // The label drops the leading "claude-" and everything from the first hyphen that is
        // followed by a digit: "claude-sonnet-4-5" becomes "sonnet-4-5", then "sonnet".
        QTest::newRow("versioned") << "claude-sonnet-4-5" << "sonnet";
        // This row fixes the order of the two cuts. With the prefix gone, "3-haiku-20240307" has
        // its first hyphen before a digit at the date, which leaves "3-haiku". Cutting at the
        // digit first would stop at "-3" and leave just "claude".
        QTest::newRow("dated") << "claude-3-haiku-20240307" << "3-haiku";
        QTest::newRow("no version") << "claude-opus" << "opus";
        QTest::newRow("another maker") << "gpt-4o" << "gpt";
        QTest::newRow("a hyphen without a digit stays") << "local-model" << "local-model";
        QTest::newRow("empty") << "" << "";
    }
    void modelLabel() {
        QFETCH(QString, model);
        QFETCH(QString, label);
        QCOMPARE(ai_states::modelLabel(model), label);
    }

    // An error counts as a quota or switched-off case by its machine-readable code, or by the
    // "error" field of its details when it has no code. Other errors give an empty result, which
    // callers can tell apart from both kinds.
    void errorKinds() {
        auto kind = [](std::exception_ptr e) { return ai_states::aiErrorKind(e); };
        QCOMPARE(kind(std::make_exception_ptr(ApiError("x", {.code = QStringLiteral("daily_limit")}))), AiErrorKind::limit);
        QCOMPARE(kind(std::make_exception_ptr(ApiError("x", {.code = QStringLiteral("ai_disabled")}))), AiErrorKind::disabled);
        QCOMPARE(kind(std::make_exception_ptr(ApiError("x", {.details = Json{{"error", "daily_limit"}}}))), AiErrorKind::limit);
        // The code wins over the details.
        QVERIFY(!kind(std::make_exception_ptr(ApiError("x", {.code = QStringLiteral("bad"), .details = Json{{"error", "daily_limit"}}}))));
        QVERIFY(!kind(std::make_exception_ptr(ApiError("x", {.offline = true}))));
        // The message text does not count: a plain exception that happens to say "daily_limit" has
        // no kind. A null pointer is accepted and has none either.
        QVERIFY(!kind(std::make_exception_ptr(std::runtime_error("daily_limit"))));
        QVERIFY(!kind(nullptr));
    }

    void countdown_data() {
        QTest::addColumn<int64_t>("at");
        QTest::addColumn<QString>("shown");
        // Thirty seconds are left, and since seconds are cut off rather than rounded up, the
        // display already reads zero.
        QTest::newRow("23:59:30") << tashkentAt(23, 59, 30) << "00:00";
        // At midnight itself the new day has just begun, so a full day is left and the text is
        // 24:00, not 00:00.
        QTest::newRow("midnight") << tashkentAt(0, 0, 0) << "24:00";
        QTest::newRow("18:30") << tashkentAt(18, 30, 0) << "05:30";
        // 5 hours, 7 minutes and 59 seconds are left; the 59 seconds are dropped.
        QTest::newRow("seconds dropped") << tashkentAt(18, 52, 1) << "05:07";
    }
    void countdown() {
        QFETCH(int64_t, at);
        QFETCH(QString, shown);
        clock_::setManual(at, 1'000'000);
        QCOMPARE(ai_states::_hm(ai_states::_untilReset()), shown);
        // The remainder lies above 0 and reaches at most one day, 86,400,000 ms. The upper end is
        // met exactly at midnight, the row that would give 0 if the day were counted as already
        // over.
        QVERIFY(ai_states::_untilReset() > 0 && ai_states::_untilReset() <= 86'400'000);
    }

    // Follows one limit card from opening to its end, then opens a second one without figures. The
    // clock is set before the card exists, so its first text is already fixed: 18:30 leaves 05:30.
    void limitSheet() {
        clock_::setManual(tashkentAt(18, 30, 0), 1'000'000);
        ChatsHost h(390);
        // The sheet's task lasts until the sheet closes, so it is detached and the test goes on to
        // watch the card.
        async::detach(ai_states::showAiLimit(h.screen, 10, 10), "limit");
        QVERIFY(support::spinUntil([&] { return h.find<AiLimitCard>("aiLimitCard") != nullptr; }));
        // A QPointer turns null when the card is deleted, which is how the closing is detected
        // below; a plain pointer would dangle.
        QPointer<AiLimitCard> card = h.find<AiLimitCard>("aiLimitCard");
        QVERIFY(card->hasCountLine());
        QCOMPARE(card->findChild<QLabel*>("aiLimitCount")->text(), "10/10 " + i18n::tx("savol", "вопросов"));
        QCOMPARE(card->countdown(), QString("05:30"));
        QVERIFY(card->timer().isActive());
        QCOMPARE(card->timer().interval(), AiLimitCard::kTickMs);
        // Ten minutes on: the next tick shows them.
        clock_::advance(10 * 60'000);
        // Moving the manual clock does not make the real timer fire, so the tick's work is called
        // by hand. At 18:40 there are 5 hours and 20 minutes left.
        card->refresh();
        QCOMPARE(card->countdown(), QString("05:20"));
        // Closing the sheet ends the card and its timer.
        h.find<DsButton>("aiLimitOk")->tap();
        // The old card has to be gone before the next one opens, because both have the same object
        // name and the lookup could find the wrong one.
        QVERIFY(support::spinUntil([&] { return card.isNull(); }));
        // Without a status: 0 and 0, no count line.
        ai_states::unawaitedAiLimit(h.screen, std::nullopt);
        QVERIFY(support::spinUntil([&] { return h.find<AiLimitCard>("aiLimitCard") != nullptr; }));
        QVERIFY(!h.find<AiLimitCard>("aiLimitCard")->hasCountLine());
    }

    void offPage_data() {
        // The status is kept as JSON text so that a row can leave the flag out or give it a wrong
        // type.
        QTest::addColumn<QString>("status");  // empty: none loaded
        QTest::addColumn<bool>("off");
        // Without a status the screen shows its normal bar. Once one has arrived, just a boolean
        // true keeps the bar; a missing flag and the string "yes" both count as off.
        QTest::newRow("not loaded") << "" << false;
        QTest::newRow("on") << "{\"enabled\":true}" << false;
        QTest::newRow("off") << "{\"enabled\":false,\"daily_limit\":30}" << true;
        QTest::newRow("flag absent") << "{\"daily_limit\":30}" << true;
        QTest::newRow("flag of a wrong type") << "{\"enabled\":\"yes\"}" << true;
    }
    void offPage() {
        QFETCH(QString, status);
        QFETCH(bool, off);
        ChatsHost h(1280);
        // For the empty row setStatus() is not called, so the state still has no status when the
        // checks run.
        if (!status.isEmpty()) h.st()->setStatus(AiStatus(Json::parse(status.toStdString())));
        QCOMPARE(h.screen->offShown(), off);
        QCOMPARE(h.find("ai-off") != nullptr, off);
        // The off page takes the place of the bar: exactly one of the two is present.
        QCOMPARE(h.find("ai-bar") == nullptr, off);
    }

    // Takes one screen through statuses without a limit, with a used-up limit and with one
    // question left, and checks the panel, the quota sheet and the phone's chat sheet against
    // each.
    void quotaViewsNeedAStatusWithALimit() {
        ChatsHost h(1280);
        // No status: no panel, no quota sheet.
        QVERIFY(!h.find("ai-quota"));
        // A status alone is not enough: a daily limit of 0 leaves no share to draw, so the panel
        // stays out.
        h.st()->setStatus(AiStatus(Json{{"enabled", true}, {"daily_limit", 0}}));
        QVERIFY(!h.find("ai-quota"));
        // 25 asked of 20 caps the ring at 1.0, and the 0 left selects the text for a used-up
        // quota.
        h.st()->setStatus(AiStatus(Json{{"enabled", true}, {"daily_limit", 20}, {"asked_today", 25}, {"left_today", 0}, {"model", "claude-sonnet-4-5"}}));
        QVERIFY(h.find("ai-quota"));
        QCOMPARE(h.find("aiQuotaRing")->property("ratio").toDouble(), 1.0);
        QCOMPARE(h.find<QLabel>("aiQuotaLeft")->text(), chT("aiQuotaOut"));
        QCOMPARE(h.find<QLabel>("aiQuotaModelLabel")->text(), QString("sonnet"));
        // The ring opens the quota sheet with the block, full.
        auto* ring = h.find("aiQuotaRing");
        // The ring just paints; the tap belongs to the widget around it.
        qobject_cast<DsTappable*>(ring->parentWidget())->tap();
        QVERIFY(support::spinUntil([&] { return h.find("aiQuotaSheet") != nullptr; }));
        QCOMPARE(h.find("aiQuotaSheet")->findChild<QWidget*>("aiQuotaBar")->property("ratio").toDouble(), 1.0);
        // On the phone the sheet of chats holds the block only with a limit.
        h.root.pop();
        // The sheet is waited out before the window shrinks, so the next sheet opens on a page
        // with nothing above it.
        QVERIFY(support::spinUntil([&] { return !h.find("aiQuotaSheet"); }));
        h.root.resize(390, 760);
        h.st()->setStatus(AiStatus(Json{{"enabled", true}, {"daily_limit", 0}}));
        support::visibleChild<DsIconButton>(h.screen, "ai-chats")->tap();
        // This test does not call fill(), so row 401 comes from the stubbed list. Waiting for it
        // shows that the sheet is fully built before the quota block is found missing.
        QVERIFY(support::spinUntil([&] { return h.find("aiChatsSheet") != nullptr && h.find("aiChatRow-401"); }));
        QVERIFY(!h.find("aiQuotaBlock"));
        // The sheet stays open here: a status that arrives with a limit must add the block to it
        // without reopening.
        h.st()->setStatus(AiStatus(Json{{"enabled", true}, {"daily_limit", 10}, {"asked_today", 9}, {"left_today", 1}}));
        QVERIFY(support::spinUntil([&] { return h.find("aiQuotaBlock") != nullptr; }));
    }

    // ---- saved chats -----------------------------------------------------------------------------

    void operations_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("request");   // method and path sent
        QTest::addColumn<int>("chatId");        // -1: none
        QTest::addColumn<bool>("newChat");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("chats");
        // The body is compared as exact text, so the order of the keys counts as well as their
        // values.
        QTest::addColumn<QString>("nextBody");
        QTest::newRow("open") << "open" << "GET /ai/history?chat_id=403" << 403 << false << QStringList{"Srogi?", "Qatiq 3 kunda"} << 3
                              << "{\"question\":\"Yana\",\"chat_id\":403,\"new_chat\":false}";
        // Starting a new chat expects no request. The chat is created by the next question, which
        // carries new_chat true and no chat_id.
        QTest::newRow("new") << "new" << "" << -1 << true << QStringList{} << 3 << "{\"question\":\"Yana\",\"new_chat\":true}";
        // After the open chat is removed there is no current chat, yet new_chat stays false; that
        // flag is set by the new-chat button, not by the mere lack of an id.
        QTest::newRow("remove the open one") << "removeOpen" << "DELETE /ai/chats/401" << -1 << false << QStringList{} << 2
                                             << "{\"question\":\"Yana\",\"new_chat\":false}";
        QTest::newRow("remove another") << "removeOther" << "DELETE /ai/chats/402" << 401 << false
                                        << QStringList{"Kim qarzdor?", "Sardor Aliyev"} << 2
                                        << "{\"question\":\"Yana\",\"chat_id\":401,\"new_chat\":false}";
        // Clearing removes the saved list as well as the conversation, so no rows remain.
        QTest::newRow("clear") << "clear" << "DELETE /ai/history" << -1 << false << QStringList{} << 0
                               << "{\"question\":\"Yana\",\"new_chat\":false}";
    }
    // Performs one operation through the widgets, waits for its request and state, then sends a
    // question to prove where the conversation continues.
    void operations() {
        QFETCH(QString, op);
        QFETCH(QString, request);
        QFETCH(int, chatId);
        QFETCH(bool, newChat);
        QFETCH(QStringList, texts);
        QFETCH(int, chats);
        QFETCH(QString, nextBody);
        stub->onJson("GET", "/ai/history", Json::array({{{"role", "user"}, {"text", "Srogi?"}}, {{"role", "assistant"}, {"text", "Qatiq 3 kunda"}}}));
        stub->onJson("DELETE", "^/ai/chats/[0-9]+$", {{"ok", true}});
        stub->onJson("DELETE", "/ai/history", {{"ok", true}});
        support::StubReply sse;
        sse.contentType = "text/event-stream";
        // One server-sent event with a piece of answer text; the blank line ends the event, and
        // the end of the response ends the stream.
        sse.body = "data: {\"type\":\"text\",\"delta\":\"Ha\"}\n\n";
        stub->on("POST", "/ai/stream", [sse](const support::RecordedRequest&) { return sse; });
        ChatsHost h(1280);
        fill(h);
        // Drops what was recorded while the screen opened, so a match below comes from the
        // operation.
        stub->clearRequests();
        // Waits for the confirmation and accepts it. A QVERIFY that fails in here marks the test
        // as failed but returns from the lambda alone, so the test body still goes on.
        auto confirm = [&] {
            QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
            h.find<QPushButton>("dialogOk")->click();
        };
        if (op == "open") {
            h.find<DsTappable>("aiChatRow-403")->tap();
        } else if (op == "new") {
            h.find<DsTappable>("aiNewChat")->tap();
        } else if (op == "removeOpen" || op == "removeOther") {
            const QString row = op == "removeOpen" ? "aiChatRow-401" : "aiChatRow-402";
            auto* r = h.find<AiChatRowView>(row);
            // A desk row shows its delete button while hovered, so an enter event is sent directly
            // to the row before the button is tapped. No real mouse is involved.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(r, &enter);
            qobject_cast<DsTappable*>(r->deleteButton())->tap();
            confirm();
        } else {
            h.find<DsTappable>("aiClear")->tap();
            confirm();
        }
        if (!request.isEmpty()) {
            // The first word is the method and the rest is the target with its query: "GET
            // /ai/history?chat_id=403" gives "GET" and "/ai/history?chat_id=403".
            const QString method = request.section(' ', 0, 0), target = request.section(' ', 1);
            QVERIFY(support::spinUntil([&] {
                for (const auto& r : stub->requests())
                    if (QString::fromStdString(r.method) == method && QString::fromStdString(r.target) == target) return true;
                return false;
            }));
        }
        // Both conditions are needed. Removing another chat leaves the texts as they were, and
        // there the drop from 3 rows to 2 is what shows the reply was handled.
        QVERIFY(support::spinUntil([&] { return h.texts() == texts && int(h.st()->_chats.size()) == chats; }));
        QCOMPARE(h.st()->_chatId.value_or(-1), chatId);
        QCOMPARE(h.st()->_isNewChat, newChat);
        // Drafts and the sent index refer to positions in the conversation, so they must go when
        // it is replaced or emptied. Removing another chat leaves the conversation in place, and
        // them with it.
        if (op != "removeOther") {
            QVERIFY(h.st()->_drafts.isEmpty());
            QCOMPARE(h.st()->_sentIndex, -1);
        }
        if (op == "clear") QVERIFY(h.titles().contains(chT("aiCleared")));
        // The current row's marking follows the chat id.
        for (const AiChatRow& c : h.st()->_chats) QVERIFY(h.find(QString("aiChatRow-%1").arg(c.i("id"))));
        // The next question goes where the state says.
        async::detach(h.st()->_send("Yana"), "next");
        // Waiting for _busy to fall as well lets the answer finish before the host is destroyed at
        // the end of the test.
        QVERIFY(support::spinUntil([&] { return count("POST", "/ai/stream") == 1 && !h.st()->_busy; }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/ai/stream")[0].body), nextBody);
    }

    // Cancels both confirmations, for one chat and for clearing all, and checks that no request
    // went out and nothing changed.
    void declinedConfirmationsSendNothing() {
        ChatsHost h(1280);
        fill(h);
        stub->clearRequests();
        auto* r = h.find<AiChatRowView>("aiChatRow-402");
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(r, &enter);
        qobject_cast<DsTappable*>(r->deleteButton())->tap();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogCancel") != nullptr; }));
        h.find<QPushButton>("dialogCancel")->click();
        // Both dialogs use the same object names, so the first must be gone before the second is
        // looked for.
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogCancel") == nullptr; }));
        h.find<DsTappable>("aiClear")->tap();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogCancel") != nullptr; }));
        h.find<QPushButton>("dialogCancel")->click();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogCancel") == nullptr; }));
        // Leaves a moment for a wrongly sent request to arrive, since its absence cannot be waited
        // for.
        support::spinFor(20);
        QCOMPARE(stub->requests().size(), size_t(0));
        QCOMPARE(h.st()->_chats.size(), 3);
        QCOMPARE(h.texts(), (QStringList{"Kim qarzdor?", "Sardor Aliyev"}));
    }

    // Makes each request fail in turn and checks that the list, the current chat and the messages
    // stay as they were. The state's methods are called directly, and each failure adds one toast.
    void failuresChangeNothing() {
        stub->on("DELETE", "^/ai/chats/[0-9]+$", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "locked"}, {"message", "Suhbatni o'chirib bo'lmadi"}}, 409);
        });
        stub->on("DELETE", "/ai/history", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "busy"}, {"message", "Keyinroq urinib ko'ring"}}, 503);
        });
        stub->on("GET", "/ai/history", [](const support::RecordedRequest&) { return support::StubReply::json({{"error", "gone"}}, 500); });
        ChatsHost h(1280);
        fill(h);
        async::detach(h.st()->_removeChat(h.screen, 401), "remove");
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        h.find<QPushButton>("dialogOk")->click();
        QVERIFY(support::spinUntil([&] { return h.titles().contains(chT("error")); }));
        // The subtitle is the message from the service's reply, not a general text.
        QCOMPARE(h.log.shown.last().subtitle, QString("Suhbatni o'chirib bo'lmadi"));
        async::detach(h.st()->_clear(h.screen), "clear");
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        h.find<QPushButton>("dialogOk")->click();
        // The number of toasts is awaited here, because the first failure already left one with
        // the same title.
        QVERIFY(support::spinUntil([&] { return h.log.shown.size() == 2; }));
        QCOMPARE(h.log.shown.last().subtitle, QString("Keyinroq urinib ko'ring"));
        QCOMPARE(h.st()->_chats.size(), 3);
        QCOMPARE(h.st()->_chatId.value_or(-1), 401);
        QCOMPARE(h.texts(), (QStringList{"Kim qarzdor?", "Sardor Aliyev"}));
        // A chat that does not open: the old conversation and where its next question goes stay.
        h.st()->_isNewChat = true;
        async::detach(h.st()->_openChat(403), "open");
        // The reply has no message, so just the title is checked. Chat 401 must still be current:
        // taking over 403 before its history arrived would send the next question to a chat that
        // is not on screen.
        QVERIFY(support::spinUntil([&] { return h.log.shown.size() == 3; }));
        QCOMPARE(h.log.shown.last().title, chT("error"));
        QCOMPARE(h.st()->_chatId.value_or(-1), 401);
        QVERIFY(h.st()->_isNewChat);
        QCOMPARE(h.texts(), (QStringList{"Kim qarzdor?", "Sardor Aliyev"}));
    }

    // Two quick openings: the first chat's late history is not shown over the second.
    void aLateHistoryIsDropped() {
        // Holds back the first history until the test lets it go. The stub's handler waits on it
        // while the test thread keeps spinning, hence the mutex and the condition variable.
        struct Gate {
            std::mutex m;
            std::condition_variable cv;
            bool open = false;
        };
        // Shared with the handler, which may still be using the gate when the test function
        // returns early after a failed check.
        auto gate = std::make_shared<Gate>();
        stub->on("GET", "/ai/history", [gate](const support::RecordedRequest& r) {
            if (r.target.find("chat_id=401") != std::string::npos) {
                std::unique_lock lock(gate->m);
                // The predicate covers a gate opened before the wait began, and the ten seconds
                // keep the handler from blocking for good if the test fails before opening it.
                gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
                return support::StubReply::json(Json::array({{{"role", "assistant"}, {"text", "eski"}}}));
            }
            return support::StubReply::json(Json::array({{{"role", "assistant"}, {"text", "yangi"}}}));
        });
        ChatsHost h(1280);
        h.st()->_chats = chatRows();
        async::detach(h.st()->_openChat(401), "first");
        // The first request must have reached the stub before the second chat is opened, otherwise
        // the order of the two openings would not be certain.
        QVERIFY(support::spinUntil([&] { return count("GET", "/ai/history") == 1; }));
        async::detach(h.st()->_openChat(402), "second");
        QVERIFY(support::spinUntil([&] { return h.texts() == QStringList{"yangi"}; }));
        {
            std::lock_guard lock(gate->m);
            gate->open = true;
        }
        // From here the old history, "eski", can go out, after "yangi" is already on screen.
        gate->cv.notify_all();
        QVERIFY(support::spinUntil([&] { return count("GET", "/ai/history") == 2; }));
        // Gives the late reply time to arrive; without this pause the checks could pass before it
        // had a chance to overwrite the newer chat.
        support::spinFor(100);
        QCOMPARE(h.texts(), QStringList{"yangi"});
        QCOMPARE(h.st()->_chatId.value_or(-1), 402);
    }

    // Checks the text of untitled rows, the delete button on desk rows and sheet rows, and the
    // empty list.
    void rowsTextsAndHover() {
        ChatsHost h(1280);
        fill(h);
        auto* open = h.find<AiChatRowView>("aiChatRow-401");
        auto* other = h.find<AiChatRowView>("aiChatRow-402");
        QVERIFY(open && other);
        // Titles: its own, else the untitled text; a time that does not read is empty.
        QCOMPARE(h.find<AiChatRowView>("aiChatRow-402")->findChild<TextRuns*>("aiChatTitle")->text(), chT("aiChatNoTitle"));
        // Row 403 has no title key while 402 has an empty one; both must end in the same text.
        QCOMPARE(h.find<AiChatRowView>("aiChatRow-403")->findChild<TextRuns*>("aiChatTitle")->text(), chT("aiChatNoTitle"));
        QVERIFY(!other->deleteButton()->isVisible());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(other, &enter);
        QVERIFY(other->hover() && other->deleteButton()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(other, &leave);
        QVERIFY(!other->hover() && !other->deleteButton()->isVisible());
        // The sheet's rows always offer it; with no chats both forms say so.
        h.root.resize(390, 760);
        support::visibleChild<DsIconButton>(h.screen, "ai-chats")->tap();
        QVERIFY(support::spinUntil([&] { return h.find("aiChatsSheet") && h.find<AiChatRowView>("aiChatRow-402"); }));
        // No enter event was sent to this row: a phone has no hover, so the button must be there
        // from the start.
        QVERIFY(h.find<AiChatRowView>("aiChatRow-402")->deleteButton()->isVisible());
        // The service's list is emptied too, so that a reload cannot bring the rows back after the
        // state is cleared.
        stub->onJson("GET", "/ai/chats", Json::array());
        h.st()->_chats.clear();
        // The list was cleared by writing the field, so setMessages() is what brings the views up
        // to date.
        h.st()->setMessages({});
        QVERIFY(support::spinUntil([&] { return h.find("aiNoChats") != nullptr; }));
        QVERIFY(h.find("aiNewChat") && h.find("aiClear"));
    }

    // With the service stopped, opening the sheet must keep the rows already in the state and stay
    // quiet about the failure.
    void theSheetOfflineShowsTheLastList() {
        ChatsHost h(390);
        h.st()->_chats = chatRows();
        h.st()->setMessages({});
        // Stopped after the list is in place and before the sheet opens, so a refresh made by the
        // sheet cannot succeed.
        stub->stop();
        support::visibleChild<DsIconButton>(h.screen, "ai-chats")->tap();
        QVERIFY(support::spinUntil([&] { return h.find("aiChatsSheet") && h.find("aiChatRow-403"); }));
        // Time for a failing refresh to finish; a list wiped or a toast raised by it would show up
        // in the checks below.
        support::spinFor(100);
        QCOMPARE(h.st()->_chats.size(), 3);
        QVERIFY(h.find("aiChatRow-401") && h.find("aiChatRow-402"));
        QVERIFY(h.titles().isEmpty());
    }

    // ---- the running app -------------------------------------------------------------------------

    void chatsInTheRunningApp() {
        // init() has started the blank shop, so it is stopped first and the demo one started in
        // its place, followed by a real sign-in.
        stopService(0);
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 860);
        async::detach(Shell::openSub(w.shell, SubScreen::Ai), "open ai");
        AiScreen* screen = nullptr;
        // Rows are looked up by name among the visible ones, since the shell can hold several
        // widgets with the same name, some of them hidden. The result is fetched anew for each use
        // because the list may rebuild its rows.
        auto shownRow = [&](const QString& name) -> AiChatRowView* {
            for (AiChatRowView* r : w.root.findChildren<AiChatRowView*>(name))
                if (r->isVisible()) return r;
            return nullptr;
        };
        // The screen counts as ready when it is in its wide form and the list has arrived from the
        // service.
        QVERIFY(support::spinUntil([&] {
            for (AiScreen* s : w.root.findChildren<AiScreen*>())
                if (s->isVisible()) screen = s;
            return screen && screen->wideShown() && shownRow("aiChatRow-401") != nullptr;
        }));
        // From the desk panel.
        shownRow("aiChatRow-402")->tap();
        QVERIFY(support::spinUntil([&] {
            const auto& m = screen->state()->_messages;
            return m.size() == 2 && m[0].text() == "Nima tugayapti, nima buyurtma qilay?";
        }));
        QVERIFY(!stub->requestsTo("GET", "/ai/history").empty());
        // The path lookup ignores the query, so the full target is compared to be sure which chat
        // was asked for.
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/ai/history").back().target), QString("/ai/history?chat_id=402"));
        // Deleting it empties the conversation.
        AiChatRowView* row = shownRow("aiChatRow-402");
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
        qobject_cast<DsTappable*>(row->deleteButton())->tap();
        // Finds the confirm button that is on screen; a closed dialog's hidden button with the
        // same name must not be clicked instead.
        auto ok = [&] {
            QPushButton* b = nullptr;
            for (QPushButton* p : w.root.findChildren<QPushButton*>("dialogOk"))
                if (p->isVisible()) b = p;
            return b;
        };
        QVERIFY(support::spinUntil([&] { return ok() != nullptr; }));
        ok()->click();
        // Chat 402 was the open one, so its removal has to empty the messages along with its row.
        QVERIFY(support::spinUntil([&] { return screen->state()->_messages.isEmpty() && !shownRow("aiChatRow-402"); }));
        QCOMPARE(stub->requestsTo("DELETE", "/ai/chats/402").size(), size_t(1));
        // From the phone sheet: the window narrows, the sheet opens a chat.
        // The shell closes its desk pages when the window narrows: the phone opens the screen anew.
        w.root.resize(700, 860);
        // The desk page must be off screen before the screen is opened again, or the search below
        // could pick the old one.
        QVERIFY(support::spinUntil([&] {
            for (AiScreen* s : w.root.findChildren<AiScreen*>())
                if (s->isVisible()) return false;
            return true;
        }));
        async::detach(Shell::openSub(w.shell, SubScreen::Ai), "open ai on the phone");
        DsIconButton* chatsButton = nullptr;
        QVERIFY2(support::spinUntil([&] {
            // Cleared on each pass, because the pointer from the wide layout belongs to a page
            // that has been closed.
            screen = nullptr;
            for (AiScreen* s : w.root.findChildren<AiScreen*>())
                if (s->isVisible()) screen = s;
            chatsButton = screen ? support::visibleChild<DsIconButton>(screen, "ai-chats") : nullptr;
            return screen && !screen->wideShown() && chatsButton;
        }), qPrintable(QString("screen %1 wide %2").arg(screen != nullptr).arg(screen && screen->wideShown())));
        chatsButton->tap();
        QVERIFY(support::spinUntil([&] { return shownRow("aiChatRow-401") != nullptr; }));
        shownRow("aiChatRow-401")->tap();
        QVERIFY(support::spinUntil([&] {
            const auto& m = screen->state()->_messages;
            // The second message is the assistant's answer, so this shows that the whole saved
            // pair was loaded and not just the question.
            return m.size() == 2 && m[1].text().startsWith("Jami qarz");
        }));
        // Clearing all, from the sheet.
        support::visibleChild<DsIconButton>(screen, "ai-chats")->tap();
        DsTappable* clear = nullptr;
        QVERIFY(support::spinUntil([&] {
            for (DsTappable* t : w.root.findChildren<DsTappable*>("aiClear"))
                if (t->isVisible()) clear = t;
            return clear != nullptr;
        }));
        clear->tap();
        QVERIFY(support::spinUntil([&] { return ok() != nullptr; }));
        ok()->click();
        // The list and the conversation are both awaited; after that there must be no current chat
        // left either.
        QVERIFY(support::spinUntil([&] { return screen->state()->_chats.isEmpty() && screen->state()->_messages.isEmpty(); }));
        QCOMPARE(stub->requestsTo("DELETE", "/ai/history").size(), size_t(1));
        QVERIFY(!screen->state()->_chatId);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstAiChats)
#include "tst_ai_chats.moc"
