// The returns screen: its rules, the look-up of a scanned code, the other-sale
// choice, the save with its outcomes and counters, the month list, the layout
// choice, and the whole road from the menu through the wedge scanner.
#include "core/api.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/session.h"
#include "screens/returns/returns_screen.h"
#include "screens/returns/returns_state.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

namespace {

// Builds one sale line as the rules read it. The pay_methods key is added only when methods is
// given, so a null pointer tests a record without the field rather than one with an empty value.
ReturnCandidate line(double left, const char* pay = "cash", const char* methods = nullptr, double price = 12000) {
    Json j = {{"sale_id", 5203}, {"sale_item_id", 9203}, {"price", price}, {"left_qty", left}, {"qty", 3},
              {"payment_type", pay}, {"created_at", "2026-12-13T17:40:00+05:00"}};
    if (methods) j["pay_methods"] = methods;
    return ReturnCandidate(JsonView(j));
}

Json product(const char* unit = "dona") {
    return {{"id", 102}, {"name", "Sut 1 l"}, {"unit", unit}, {"sell_price", 12000}, {"stock", 24}, {"category", "Sut mahsulotlari"}};
}

// The same kind of line as raw JSON, for the service's answer. The price is fixed at 12000, so the
// sums expected further down are multiples of it: two pieces make 24000 and one and a half make
// 18000.
Json cand(int64_t sale, int64_t item, double left, const char* pay = "cash") {
    return {{"sale_id", sale}, {"sale_item_id", item}, {"created_at", "2026-12-13T17:40:00+05:00"}, {"price", 12000},
            {"left_qty", left}, {"qty", 3}, {"payment_type", pay}};
}

// Wraps candidates into an answer of the look-up route. An empty array stands for a known product
// with nothing to return. The unknown product, whose answer has a null product, is written out by
// its own test.
Json lookup(Json candidates, Json scale = nullptr, const char* code = "4780012340017") {
    Json j = {{"product", product()}, {"candidates", std::move(candidates)}, {"code", code}};
    // Without a scale the key is left out altogether, not sent as null, so the state sees a plain
    // code.
    if (!scale.is_null()) j["scale"] = std::move(scale);
    return j;
}

// Finds a child by object name among those now visible. The form is rebuilt while a test runs, so
// a widget of an earlier build may still carry the same name, and a pointer kept across a state
// change may be stale: look the widget up again after each change. Returns null when nothing by
// that name is on view, which the tests also use to prove absence.
template <class W>
W* shownChild(QWidget* root, const QString& name) {
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

// The rule tests call returns_rules directly and need no service. The others follow one order:
// start(), mount a screen in a window, script the stub's answers, run a coroutine of the state
// detached, wait until it is idle, then compare the state, the widgets and the requests the stub
// recorded. QtTest runs init and cleanup around each data row, so rows share nothing through the
// two recorders below.
class TstReturns : public QObject, public support::ServiceFixture {
    Q_OBJECT

    QList<Haptic> haptics_;
    // Counts the alert sounds through the Beep hook set in start(), so a test can tell a failed
    // scan that is heard from one that is silent.
    int fails_ = 0;

    // Spins the event loop until neither a look-up nor a save is running. It works right after a
    // detached call only because the state raises its flag before the first suspension; otherwise
    // it would return at once. A timeout marks the test as failed, but QVERIFY leaves just this
    // helper, so the calling test runs on.
    void waitIdle(ReturnsState* st) {
        QVERIFY(support::spinUntil([&] { return !st->_busy && !st->_saving; }, 5000));
    }

    // A new home resets every hook, so they are set after it.
    bool start(support::StubShop shop = support::StubShop::Blank) {
        if (!startHomeAndService(shop)) return false;
        Toast::haptic = [this](Haptic h) { haptics_ << h; };
        Beep::playAlert = [this] { ++fails_; };
        return true;
    }

private slots:
    void init() {
        support::resetAll();
        haptics_.clear();
        fails_ = 0;
    }
    void cleanup() {
        // The hook captures this test object and writes to its list, so it is dropped before the
        // service stops and before the next row begins.
        Toast::haptic = nullptr;
        Beep::reset();
        stopService(50);
    }

    // ---- rules ----------------------------------------------------------

    void typedQuantity_data() {
        // A comma counts as the decimal point and outer blanks are ignored. Text that is no number
        // gives 0 as a whole: "1.2.3" is not cut down to 1.2.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "2" << 2.0;
        QTest::newRow("comma") << "1,5" << 1.5;
        QTest::newRow("blanks") << " 0.35 " << 0.35;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        // Some number parsers accept "inf" as a value, so this row holds the rule that only finite
        // quantities come through.
        QTest::newRow("not finite") << "inf" << 0.0;
    }
    void typedQuantity() {
        QFETCH(QString, typed);
        QFETCH(double, value);
        // QCOMPARE compares doubles with a small relative tolerance, so 1.5 and 0.35 need not
        // match bit for bit.
        QCOMPARE(returns_rules::num(typed), value);
    }

    void limitsAndSum_data() {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("tooMany");
        QTest::addColumn<double>("sum");
        QTest::newRow("all that is left") << 2.0 << 2.0 << 12000.0 << false << 24000.0;
        // An excess of 0.0000000005 is forgiven and one of 0.000000002 in the next row is not, so
        // the tolerance lies between the two. It absorbs floating-point noise without letting a
        // real excess through.
        QTest::newRow("below the tolerance") << 2.0 << 2.0000000005 << 12000.0 << false << 24000.0;
        QTest::newRow("above it") << 2.0 << 2.000000002 << 12000.0 << true << 24000.0;
        // 1.5 × 7999 is 11998.5 and becomes 11999: sums are rounded to whole units, halves
        // upwards. In the next row 0.333 × 12345 is 4110.885 and becomes 4111.
        QTest::newRow("half up") << 5.0 << 1.5 << 7999.0 << false << 11999.0;
        QTest::newRow("grams") << 5.0 << 0.333 << 12345.0 << false << 4111.0;
    }
    void limitsAndSum() {
        QFETCH(bool, tooMany);
        QFETCH(double, sum);
        QFETCH(double, left);
        QFETCH(double, qty);
        QFETCH(double, price);
        const auto l = std::optional<ReturnCandidate>(line(left, "cash", nullptr, price));
        QCOMPARE(returns_rules::tooMany(l, qty), tooMany);
        QCOMPARE(returns_rules::sum(l, qty), sum);
        // With no line picked there is no limit to exceed and nothing to refund, so even 100 is
        // not too many and the sum is 0.
        QVERIFY(!returns_rules::tooMany(std::nullopt, 100));
        QCOMPARE(returns_rules::sum(std::nullopt, 2), 0.0);
    }

    void proposalsAndSteps_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("result");
        // A weight from the scale is proposed as it is, but never above what is left: 3 on 2 left
        // gives 2. Without a weight the proposal is one piece, or the remainder if that is
        // smaller, as with 0.5 left.
        QTest::newRow("scale 0.35") << "propose" << 0.35 << 2.0 << 0.35;
        QTest::newRow("scale 3 on 2 left") << "propose" << 3.0 << 2.0 << 2.0;
        QTest::newRow("plain code") << "propose" << 0.0 << 2.0 << 1.0;
        QTest::newRow("half a kilo left") << "propose" << 0.0 << 0.5 << 0.5;
        // Minus takes one off but stops at 1: from 1.5 it would reach 0.5 and gives 1, while 2.5
        // goes to 1.5. Plus adds one and stops at what is left, so 1.25 on 2 left gives 2 instead
        // of 2.25.
        QTest::newRow("minus from 1.5") << "minus" << 1.5 << 5.0 << 1.0;
        QTest::newRow("minus from 2.5") << "minus" << 2.5 << 5.0 << 1.5;
        QTest::newRow("plus capped") << "plus" << 1.25 << 2.0 << 2.0;
        QTest::newRow("plus") << "plus" << 1.25 << 5.0 << 2.25;
    }
    void proposalsAndSteps() {
        QFETCH(QString, what);
        QFETCH(double, q);
        QFETCH(double, left);
        QFETCH(double, result);
        // A 0 in the q column stands for a code without a weight, and it has to reach the rule as
        // an empty optional, not as a quantity of zero.
        const double got = what == "propose" ? returns_rules::proposedQty(q > 0 ? std::optional<double>(q) : std::nullopt, left)
                           : what == "minus" ? returns_rules::stepMinus(q)
                                             : returns_rules::stepPlus(q, left);
        QCOMPARE(got, result);
    }

    void refundDefaults_data() {
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("methods");
        QTest::addColumn<QString>("refund");
        QTest::addColumn<QStringList>("options");
        const QStringList two{"cash", "card"}, three{"cash", "card", "debt"};
        // Debt is offered, and preselected, only when the sale was made on debt wholly or in part.
        // For a mixed sale the list of methods decides: "cash,debt" starts on debt with three
        // options, "cash,card" on cash with two.
        QTest::newRow("cash") << "cash" << "" << "cash" << two;
        QTest::newRow("card starts on cash") << "card" << "" << "cash" << two;
        QTest::newRow("debt") << "debt" << "" << "debt" << three;
        QTest::newRow("cash and debt") << "mixed" << "cash,debt" << "debt" << three;
        QTest::newRow("cash and card") << "mixed" << "cash,card" << "cash" << two;
    }
    void refundDefaults() {
        QFETCH(QString, refund);
        QFETCH(QStringList, options);
        QFETCH(QString, pay);
        QFETCH(QString, methods);
        // The bytes are kept in a named variable because line() is handed a bare pointer into
        // them. The temporary made from pay lives until the end of the whole expression, which is
        // long enough.
        const QByteArray m = methods.toUtf8();
        const ReturnCandidate c = line(2, pay.toUtf8().constData(), methods.isEmpty() ? nullptr : m.constData());
        QCOMPARE(returns_rules::defaultRefund(c), refund);
        QCOMPARE(returns_rules::refundOptions(c), options);
    }

    void reasonChips_data() {
        QTest::addColumn<QString>("tap");  // "p0", "p1", "other"
        QTest::addColumn<bool>("otherBefore");
        QTest::addColumn<QString>("reasonBefore");
        QTest::addColumn<bool>("otherAfter");
        QTest::addColumn<QString>("reasonAfter");
        QTest::addColumn<bool>("otherChipOn");
        QTest::newRow("preset on") << "p0" << false << "" << false << "Yaroqsiz" << false;
        QTest::newRow("preset toggles off") << "p0" << false << "Yaroqsiz" << false << "" << false;
        QTest::newRow("another preset") << "p1" << false << "Yaroqsiz" << false << "Muddati o‘tgan" << false;
        // The free-text flag and the reason change together. Turning the free text on clears a
        // preset, so the field opens empty, and choosing a preset turns the free text off again.
        QTest::newRow("free text chip on empties a preset") << "other" << false << "Yaroqsiz" << true << "" << true;
        QTest::newRow("free text chip off empties") << "other" << true << "Qutisi yirtiq" << false << "" << false;
        // Here the flag is off but the reason is no preset, so the chip already shows as on. The
        // tap therefore counts as switching it off and empties the text.
        QTest::newRow("typed text shows it on") << "other" << false << "Qutisi yirtiq" << false << "" << false;
        QTest::newRow("preset ends the free text") << "p2" << true << "" << false << "Mijoz fikrini o‘zgartirdi" << false;
    }
    void reasonChips() {
        QFETCH(bool, otherBefore);
        QFETCH(QString, reasonBefore);
        QFETCH(bool, otherAfter);
        QFETCH(QString, reasonAfter);
        QFETCH(bool, otherChipOn);
        QFETCH(QString, tap);
        bool other = otherBefore;
        QString reason = reasonBefore;
        const QStringList presets = returns_rules::presets();
        QCOMPARE(presets.size(), 3);
        // The digit after "p" is the index into the presets, so "p2" taps the third. The size
        // check above keeps that index in range.
        if (tap == "other") returns_rules::tapOther(other, reason);
        else returns_rules::tapPreset(presets[tap.mid(1).toInt()], other, reason);
        QCOMPARE(other, otherAfter);
        QCOMPARE(reason, reasonAfter);
        QCOMPARE(returns_rules::otherChipOn(other, reason), otherChipOn);
        // A typed text that is none of the presets turns the free-text chip on by itself.
        QVERIFY(returns_rules::otherChipOn(false, "Qutisi yirtiq"));
        // Blanks around the reason do not stop a preset from matching. While the free text is on,
        // no preset shows as chosen, even if the typed words equal one.
        QVERIFY(returns_rules::presetOn("Yaroqsiz", false, " Yaroqsiz "));
        QVERIFY(!returns_rules::presetOn("Yaroqsiz", true, "Yaroqsiz"));
    }

    void layoutChoice_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("desk");
        // Both limits must hold and both are inclusive: a screen of 1000 with a body of 900 is a
        // desk. The other rows miss one limit by a single pixel each, 999 for the screen and 899
        // for the body.
        QTest::newRow("desk") << 1000 << 900 << true;
        QTest::newRow("narrow screen") << 999 << 999 << false;
        QTest::newRow("narrow body") << 1280 << 899 << false;
    }
    void layoutChoice() {
        QFETCH(int, screen);
        QFETCH(int, body);
        QFETCH(bool, desk);
        QCOMPARE(returns_rules::deskLayout(screen, body), desk);
    }

    // ---- the state against the service -----------------------------------

    void lookupOutcomes_data() {
        QTest::addColumn<QString>("answer");  // "one", "scale", "none left", "unknown", "failure"
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<int>("fails");
        // A "7" in the qty column is the quantity typed before the scan and left untouched; the
        // other values are fresh proposals. The alert sounds when the service answers but there is
        // nothing to return, not when the request itself fails.
        QTest::newRow("one line") << "one" << true << true << "1" << 0;
        QTest::newRow("scale code") << "scale" << true << true << "0.35" << 0;
        // The two empty outcomes differ in what stays on view: a known product without lines keeps
        // its result and shows a notice in the screen, while an unknown code leaves no result and
        // is reported by a toast.
        QTest::newRow("nothing left") << "none left" << false << true << "7" << 1;
        QTest::newRow("unknown code") << "unknown" << false << false << "7" << 1;
        QTest::newRow("failure keeps the screen") << "failure" << true << true << "7" << 0;
    }
    void lookupOutcomes() {
        QFETCH(bool, found);
        QFETCH(bool, result);
        QFETCH(QString, qty);
        QFETCH(int, fails);
        QFETCH(QString, answer);
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 390, 800);
        ReturnsState* st = screen->state();
        // A line on view first, with a typed quantity and reason.
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5203, 9203, 2)})));
        async::detach(st->_lookup("first"), "lookup");
        waitIdle(st);
        st->setQtyText("7");
        st->setReasonText("Yaroqsiz");
        // Set by hand, so that the check after the second look-up sees a record being cleared
        // instead of one that was never there.
        st->_lastDone = ReturnDone{"Non", 1, 4000, "dona"};
        if (answer == "one") stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5201, 9201, 2, "card")})));
        if (answer == "scale")
            stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5205, 9205, 2)}), {{"qty", "0.35"}}, "2200104003506"));
        if (answer == "none left") stub->onJson("GET", "/returns/lookup", lookup(Json::array()));
        if (answer == "unknown") stub->onJson("GET", "/returns/lookup", {{"product", nullptr}, {"code", "x"}});
        if (answer == "failure") stub->onJson("GET", "/returns/lookup", {{"error", "boom"}, {"message", "Server xatosi"}}, 500);
        // Drops the look-up that prepared the screen, so that the first recorded request below is
        // the one under test.
        stub->clearRequests();
        async::detach(st->_lookup("47 80/12?"), "lookup");
        waitIdle(st);
        // The scanned text goes into the query encoded: the blank as +, the slash as %2F and the
        // question mark as %3F. Left raw, such characters would change the request.
        QCOMPARE(QString::fromStdString(stub->requests().at(0).target), QString("/returns/lookup?code=47+80%2F12%3F"));
        QCOMPARE(st->_picked.has_value(), found);
        QCOMPARE(st->_result.has_value(), result);
        QCOMPARE(st->_qtyText, qty);
        QCOMPARE(fails_, fails);
        // Every lookup clears the done record, whatever it brings.
        QVERIFY(!st->_lastDone);
        // A new line starts a new form: the typed reason is gone, and the refund is on cash
        // although this sale was paid by card.
        if (answer == "one") {
            QCOMPARE(st->_picked->saleId(), 5201);
            QCOMPARE(st->_reasonText, QString());
            QCOMPARE(st->_refundType, QString("cash"));
        }
        if (answer == "unknown") {
            QCOMPARE(w.toastTitle(), i18n::t("returnNoProduct"));
            QCOMPARE(w.toastText(), QString("47 80/12?"));
        }
        if (answer == "none left") QVERIFY(shownChild<QWidget>(screen, "returnsNothingLeft"));
        // A failed request must not cost the cashier the work on view, so the earlier line, the
        // quantity and the reason all survive it.
        if (answer == "failure") {
            QCOMPARE(w.toastTitle(), i18n::t("error"));
            QCOMPARE(st->_reasonText, QString("Yaroqsiz"));
        }
    }

    void secondCodeWhileBusyIsDropped() {
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 390, 800);
        // The held route keeps the first answer back until release is set, so the second code is
        // certain to arrive while the first look-up is still under way.
        auto release = support::holdRoute(*stub, "GET", "/returns/lookup", lookup(Json::array({cand(5203, 9203, 2)})));
        async::detach(screen->state()->_lookup("1"), "lookup");
        QVERIFY(screen->state()->_busy);
        async::detach(screen->state()->_lookup("2"), "lookup");
        *release = true;
        waitIdle(screen->state());
        // One request in all shows that the second code was neither sent at once nor kept for
        // later.
        QCOMPARE(int(stub->requestsTo("GET", "/returns/lookup").size()), 1);
    }

    void otherSaleSheet() {
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 390, 800);
        ReturnsState* st = screen->state();
        // The three lines have one, three and no pieces left. The first is picked on arrival, and
        // its single piece is what hides the stepper on the phone.
        stub->onJson("GET", "/returns/lookup",
                     lookup(Json::array({cand(5202, 9202, 1, "card"), cand(5203, 9203, 3, "debt"), cand(5204, 9204, 0)})));
        async::detach(st->_lookup("4780012340017"), "lookup");
        waitIdle(st);
        QVERIFY(shownChild<DsButton>(screen, "returnsOtherSale"));
        // The phone shows no stepper for a line with one left.
        QVERIFY(!shownChild<QLineEdit>(screen, "returnsQty"));
        QVERIFY(shownChild<QLabel>(screen, "returnsQtyText"));
        st->setReasonText("Qutisi yirtiq");
        st->setQtyText("2");
        async::detach(st->_chooseOther(), "other");
        DsListRow* row = nullptr;
        // The sheet is the top route of the navigator, so its rows are searched there and not in
        // the screen. The row is taken inside the condition because the sheet opens only as the
        // event loop runs.
        QVERIFY(support::spinUntil([&] { return (row = shownChild<DsListRow>(w.root.top()->widget(), "returnsOtherRow-1")) != nullptr; }));
        QVERIFY(shownChild<DsListRow>(w.root.top()->widget(), "returnsOtherRow-0")->property("selected").toBool());
        // A line with nothing left still has its row in the sheet.
        QVERIFY(shownChild<DsListRow>(w.root.top()->widget(), "returnsOtherRow-2"));
        row->tap();
        QVERIFY(support::spinUntil([&] { return st->_picked && st->_picked->saleId() == 5203; }));
        // Changing the sale keeps what the user typed, the quantity and the reason, but takes the
        // refund afresh from the new line, here a debt sale with its third option.
        QCOMPARE(st->_qtyText, QString("2"));
        QCOMPARE(st->_refundType, QString("debt"));
        QCOMPARE(st->_reasonText, QString("Qutisi yirtiq"));
        QCOMPARE(st->refundOptions().size(), 3);
        QVERIFY(shownChild<QLineEdit>(screen, "returnsQty"));
    }

    void saveOutcomes_data() {
        QTest::addColumn<QString>("outcome");  // "online", "offline", "negative", "too many", "refused"
        QTest::newRow("online") << "online";
        QTest::newRow("queued offline") << "offline";
        QTest::newRow("sale made offline") << "negative";
        QTest::newRow("too many") << "too many";
        QTest::newRow("refused") << "refused";
    }
    void saveOutcomes() {
        QFETCH(QString, outcome);
        // A write is queued only for a shop signed in.
        QVERIFY(start(outcome == "offline" ? support::StubShop::Demo : support::StubShop::Blank));
        if (outcome == "offline") QVERIFY(signInDemoShop());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 390, 800);
        ReturnsState* st = screen->state();
        // A negative id marks a sale the service does not know yet, so a return against it is
        // refused without any POST being sent.
        const int64_t sale = outcome == "negative" ? -3 : 5203;
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(sale, 9203, 3, "debt")})));
        async::detach(st->_lookup("4780012340017"), "lookup");
        waitIdle(st);
        // The typed forms differ from the sent ones on purpose: "1,5" must go out as the number
        // 1.5, and the reason without its outer blanks.
        st->setQtyText("1,5");
        st->setReasonText("  Yaroqsiz ");
        st->setRefund("card");
        const std::string path = "/sales/" + std::to_string(sale) + "/returns";
        if (outcome == "online")
            stub->onJson("POST", path, {{"id", 71}, {"sale_id", sale}, {"total", 17000}, {"refund_type", "card"}}, 201);
        // The service stops only now, after the look-up has been answered, so it is the save alone
        // that finds nobody there and goes to the outbox.
        if (outcome == "offline") stub->stop();
        if (outcome == "too many") stub->onJson("POST", path, {{"error", "too_many"}, {"message", "Ko'p"}}, 422);
        if (outcome == "refused") stub->onJson("POST", path, {{"error", "closed"}, {"message", "Smena yopiq"}}, 409);
        if (outcome != "offline") stub->clearRequests();
        async::detach(st->_submit(), "save");
        waitIdle(st);
        const bool saved = outcome == "online" || outcome == "offline";
        if (outcome != "offline") {
            const auto posts = stub->requestsTo("POST", path);
            QCOMPARE(int(posts.size()), outcome == "negative" ? 0 : 1);
            if (!posts.empty())
                QCOMPARE(QString::fromStdString(posts[0].body),
                         QString(R"({"items":[{"sale_item_id":9203,"qty":1.5}],"reason":"Yaroqsiz","refund_type":"card"})"));
        }
        QCOMPARE(st->_doneCount, saved ? 1 : 0);
        // A save that went through, or was queued, clears the result and the picked line for the
        // next customer. The three failures leave both in place so the user can correct the form
        // and try again.
        QCOMPARE(st->_result.has_value(), !saved);
        QCOMPARE(st->_picked.has_value(), !saved);
        if (outcome == "online") {
            // Counted by the service's total, not by the refund shown (18 000).
            QCOMPARE(st->_doneSum, 17000.0);
            QCOMPARE(st->_lastDone->qty, 1.5);
            QCOMPARE(st->_lastDone->name, QString("Sut 1 l"));
            // The medium impact of the save, then the success notice's own.
            QCOMPARE(haptics_, (QList<Haptic>{Haptic::MediumImpact, Haptic::LightImpact}));
            QCOMPARE(w.toastTitle(), i18n::t("returnDone"));
            QCOMPARE(w.toastText(), i18n::fmt(17000));
            QVERIFY(shownChild<QWidget>(screen, "returnsDoneCard"));
            QVERIFY(shownChild<QWidget>(screen, "returnsVisit"));
        }
        if (outcome == "offline") {
            QCOMPARE(w.toastTitle(), i18n::t("returnDone"));
            QCOMPARE(int(Outbox::ops().size()), 1);
            const Json op = Outbox::ops().front();
            QCOMPARE(QString::fromStdString(op.value("path", std::string())), QString::fromStdString(path));
            QCOMPARE(QString::fromStdString(op["body"].dump()),
                     QString(R"({"items":[{"sale_item_id":9203,"qty":1.5}],"reason":"Yaroqsiz","refund_type":"card"})"));
            QVERIFY(st->_lastDone);
        }
        if (outcome == "too many") QCOMPARE(w.toastTitle(), i18n::t("returnTooMany"));
        if (outcome == "refused" || outcome == "negative") QCOMPARE(w.toastTitle(), i18n::t("returnNotSaved"));
        if (outcome == "refused") QCOMPARE(w.toastText(), QString("Smena yopiq"));
        // A refusal keeps the form as it was.
        if (!saved) QCOMPARE(st->_qtyText, QString("1,5"));
    }

    void monthListReloads() {
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 390, 800);
        ReturnsState* st = screen->state();
        stub->onJson("GET", "/returns", {{"items", Json::array()}, {"count", 0}, {"total", 0}});
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5203, 9203, 3)})));
        stub->onJson("POST", "/sales/5203/returns", {{"total", 12000}}, 201);
        // Every save clears the picked line, so each round begins with a new look-up. The quantity
        // is the proposed single piece.
        auto saveOne = [&] {
            async::detach(st->_lookup("4780012340017"), "lookup");
            waitIdle(st);
            async::detach(st->_submit(), "save");
            waitIdle(st);
        };
        // Not opened yet: a save loads nothing.
        saveOne();
        // A request that must not happen cannot be waited for, so the loop runs a little while to
        // let a stray one show up before the count. The look-up already made is not counted here,
        // as its path is a different one.
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/returns").size()), 0);
        // Each switch to the list loads it; the scan state stays.
        st->_setView("list");
        QVERIFY(support::spinUntil([&] { return st->_monthList.has_value(); }));
        st->_setView("scan");
        st->_setView("list");
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/returns").size() == 2; }));
        st->_setView("scan");
        saveOne();
        // Once the list has been opened, a save made from the scan view reloads it as well: two
        // switches and one save make three requests.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/returns").size() == 3; }));
        QCOMPARE(st->_doneCount, 2);
        QCOMPARE(st->_doneSum, 24000.0);
    }

    // A code scanned while a return is saved keeps its answer on view.
    void codeDuringSaveKeepsItsResult() {
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 390, 800);
        ReturnsState* st = screen->state();
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5203, 9203, 3)})));
        async::detach(st->_lookup("4780012340017"), "lookup");
        waitIdle(st);
        // The save's answer is held back so that a whole look-up fits between sending the return
        // and hearing about it.
        auto release = support::holdRoute(*stub, "POST", "/sales/5203/returns", {{"total", 12000}});
        async::detach(st->_submit(), "save");
        QVERIFY(st->_saving);
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5201, 9201, 2)}), nullptr, "5449000000996"));
        // The scanner stays on during a save; only a running look-up makes a code be dropped.
        QVERIFY(screen->listener()->scanEnabled());
        async::detach(st->_lookup("5449000000996"), "lookup");
        // Waits for the look-up alone. waitIdle would also wait for the save, which cannot end
        // before release is set.
        QVERIFY(support::spinUntil([&] { return !st->_busy; }));
        *release = true;
        waitIdle(st);
        QCOMPARE(st->_doneCount, 1);
        // A finished save normally clears the form. Here the form already belongs to the next
        // code, so the save adds to the counters and leaves the new line alone.
        QVERIFY(st->_picked);
        QCOMPARE(st->_picked->saleId(), 5201);
        QCOMPARE(st->_result->s("code"), QString("5449000000996"));
    }

    void layoutsAndLines() {
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new ReturnsScreen;
        w.mount(screen, 1280, 800);
        ReturnsState* st = screen->state();
        // The layout follows the size of the mounted screen, so the loop has to run before the
        // desk shows.
        QVERIFY(support::spinUntil([&] { return screen->desk(); }));
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5202, 9202, 1, "card"), cand(5204, 9204, 0)})));
        async::detach(st->_lookup("4780012340017"), "lookup");
        waitIdle(st);
        // The desk shows the stepper for any line, the presets and no sum on the submit.
        QVERIFY(shownChild<QLineEdit>(screen, "returnsQty"));
        QVERIFY(shownChild<DsChip>(screen, "returnsAll"));
        QVERIFY(shownChild<DsChip>(screen, "returnsPreset-0"));
        QCOMPARE(shownChild<DsButton>(screen, "returnsSubmit")->label(), i18n::t("returnDo"));
        // A line with nothing left is not tappable; the other one is chosen.
        auto* none = shownChild<DsCard>(screen, "returnsCand-9204");
        QVERIFY(none && !none->hasTap());
        QVERIFY(shownChild<DsCard>(screen, "returnsCand-9202")->property("chosen").toBool());
        shownChild<DsChip>(screen, "returnsPreset-1")->tap();
        QCOMPARE(st->_reasonText, returns_rules::presets()[1]);
        // Two on a line with one left is over the limit: the submit button turns into the message
        // and cannot be tapped.
        st->setQtyText("2");
        QCOMPARE(shownChild<DsButton>(screen, "returnsSubmit")->label(), i18n::t("returnTooMany"));
        QVERIFY(!shownChild<DsButton>(screen, "returnsSubmit")->tapEnabled());
        // A wide window whose body is narrower takes the phone layout.
        w.root.resize(990, 800);
        QVERIFY(support::spinUntil([&] { return !screen->desk(); }));
        QVERIFY(shownChild<DsSegTabs>(screen, "returnsSwitch"));
        // Only the start of the label is compared, since the phone may put more text after the
        // message, unlike the desk.
        QVERIFY(shownChild<DsButton>(screen, "returnsSubmit")->label().startsWith(i18n::t("returnTooMany")));
    }

    // The form is built again on every change of its state, the field being
    // typed in too: each key lands in the focused field, typed by hand or in
    // a run held back as a possible scan and given back as the window hides
    // or goes, and nothing is built into a window on its way out.
    void typingThroughRebuilds_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("destroy");
        for (const int width : {390, 1280})
            for (const char* field : {"returnsQty", "returnsReason"})
                for (const bool destroy : {false, true})
                    QTest::addRow("%d %s %s", width, field, destroy ? "closed" : "hidden") << width << QString(field) << destroy;
    }
    void typingThroughRebuilds() {
        QFETCH(int, width);
        QFETCH(QString, field);
        QFETCH(bool, destroy);
        QVERIFY(start());
        // Key times come from this clock and not from the machine, so the gap that tells a hand
        // from a scanner is exact however slowly the test runs.
        support::ManualClock clock;
        // On the heap, because the "closed" rows destroy the window in the middle of the test
        // while keys are still held back.
        auto* w = new support::NoticeWindow;
        auto* screen = new ReturnsScreen;
        w->mount(screen, width, 800);
        w->root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w->root));
        ReturnsState* st = screen->state();
        stub->onJson("GET", "/returns/lookup", lookup(Json::array({cand(5202, 9202, 3, "card")})));
        async::detach(st->_lookup("4780012340017"), "lookup");
        waitIdle(st);
        // The desk shows the reason field once "other" is chosen.
        if (auto* other = shownChild<DsChip>(screen, "returnsPresetOther"); other && !shownChild<QLineEdit>(screen, field))
            other->tap();
        QLineEdit* edit = shownChild<QLineEdit>(screen, field);
        QVERIFY(edit);
        edit->setFocus();
        // The quantity field already holds the proposed 1. With it selected, the first key
        // replaces it and the result is "12" instead of "112".
        edit->selectAll();
        // By hand: every key rebuilds the form; the new field has the focus and the text.
        for (const QChar c : QString("12")) {
            clock.advance(80);
            support::sendKey(Qt::Key_0 + c.digitValue(), QString(c));
        }
        // The field is looked up again, as edit may belong to a form that the keys have since
        // replaced.
        QLineEdit* now = shownChild<QLineEdit>(screen, field);
        QVERIFY(now && now->hasFocus());
        QCOMPARE(now->text(), QString("12"));
        // A run as fast as a scanner's, then the window hides or goes.
        for (const QChar c : QString("345678")) {
            clock.advance(10);
            support::sendKey(Qt::Key_0 + c.digitValue(), QString(c));
        }
        // A reference into the state, so it follows later changes, but it dies with the window.
        // The branch below returns without reading it after the delete.
        const QString& typed = field == "returnsQty" ? st->_qtyText : st->_reasonText;
        if (destroy) {
            delete w;
            // Lets events queued by the teardown run. Nothing is compared here: the row passes if
            // the held keys and a late rebuild do no harm to a window that is gone.
            support::spinFor(20);
            return;
        }
        w->root.hide();
        support::spinFor(20);
        // The six fast keys were held back as a possible scan. Hiding the window gives them back
        // in order behind the "12" typed by hand, with none lost or doubled.
        QCOMPARE(typed, QString("12345678"));
        w->root.show();
        support::spinFor(20);
        now = shownChild<QLineEdit>(screen, field);
        QVERIFY(now);
        QCOMPARE(now->text(), QString("12345678"));
        delete w;
        support::spinFor(20);
    }

    // ---- end to end -------------------------------------------------------

    void fromTheMenu_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void fromTheMenu() {
        QFETCH(int, width);
        QVERIFY(start(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        shell_screens::install();
        support::ShellWindow w(width);
        Messenger messenger(&w.root);
        // Toasts find their messenger through this key. It gets the address of a local, so it is
        // detached at the end of the test while the messenger still exists.
        toast::messengerKey().attach(&messenger);
        // The shell builds its chrome again as its first answers arrive.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        if (width < 1000) {
            Shell::goTab(AppTab::Menu);
            MenuScreen* menu = nullptr;
            QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<MenuScreen*>(w.shell->tabBody())) != nullptr; }));
            // The menu is built again once its counts and support contacts arrive.
            QVERIFY(support::spinUntil([&] { return !menu->support().empty(); }));
            // Waits until no new requests come in, because a rebuild of the menu would replace the
            // group between finding it and clicking it.
            support::spinUntilSteady([&] { return stub->requests().size(); });
            DsTappable* group = shownChild<DsTappable>(menu, "menuGroup-sales");
            QVERIFY(group);
            QTest::mouseClick(group, Qt::LeftButton);
            DsListRow* entry = nullptr;
            QVERIFY(support::spinUntil([&] { return (entry = shownChild<DsListRow>(w.root.top()->widget(), "menuEntry-navReturns")); }));
            QTest::mouseClick(entry, Qt::LeftButton);
        } else {
            // The desk row opens the screen through the shell directly; the road through the menu
            // group and its sheet is walked only by the phone row.
            async::detach(Shell::openSub(w.shell, SubScreen::Returns), "open returns");
        }
        ReturnsScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<ReturnsScreen*>()) && s->isVisible(); }, 3000));
        QCOMPARE(s->desk(), width >= 1000);
        QVERIFY(s->listener()->isActive_());
        stub->clearRequests();
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // The wedge types like a keyboard, so the active window needs a focused widget to receive
        // the keys. The screen is made focusable for this first.
        s->setFocusPolicy(Qt::StrongFocus);
        s->setFocus();
        QVERIFY(support::spinUntil([&] { return QApplication::focusWidget() != nullptr; }));
        support::wedgeScan("4780012340017");
        ReturnsState* st = s->state();
        QVERIFY(support::spinUntil([&] { return st->_picked.has_value() && !st->_busy; }, 3000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/returns/lookup").at(0).target),
                 QString("/returns/lookup?code=4780012340017"));
        // The first candidate of the demo shop is picked by itself, which gives the next step
        // another line to change to.
        QCOMPARE(st->_picked->saleId(), 5202);
        // Another line with three left, two of them back to the debt.
        const int64_t other = 9203;
        if (width >= 1000) {
            shownChild<DsCard>(s, QString("returnsCand-%1").arg(other))->tap();
        } else {
            async::detach(st->_chooseOther(), "other");
            DsListRow* row = nullptr;
            QVERIFY(support::spinUntil([&] { return (row = shownChild<DsListRow>(w.root.top()->widget(), "returnsOtherRow-1")); }));
            row->tap();
        }
        QVERIFY(support::spinUntil([&] { return st->_picked->saleId() == 5203; }));
        QCOMPARE(st->_refundType, QString("debt"));
        // The proposal of 1 becomes 2 by one step, within the three pieces left.
        shownChild<DsIconButton>(s, "returnsPlus")->tap();
        QCOMPARE(st->_qtyText, QString("2"));
        auto* refund = shownChild<DsSegTabs>(s, "returnsRefund");
        // The refund control is clicked at the centre of its first segment, which is cash, as the
        // options begin with it. This moves the refund away from the preselected debt.
        QTest::mouseClick(refund, Qt::LeftButton, {}, refund->tabRects().at(0).center().toPoint());
        QCOMPARE(st->_refundType, QString("cash"));
        auto* submit = shownChild<DsButton>(s, "returnsSubmit");
        QVERIFY(submit->tapEnabled());
        QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
        QVERIFY(support::spinUntil([&] { return st->_doneCount == 1 && !st->_saving; }, 3000));
        const auto posts = stub->requestsTo("POST", "/sales/5203/returns");
        QCOMPARE(int(posts.size()), 1);
        // The quantity goes out as a floating-point number, and without a typed reason the key is
        // missing from the body instead of being empty.
        QCOMPARE(QString::fromStdString(posts[0].body), QString(R"({"items":[{"sale_item_id":9203,"qty":2.0}],"refund_type":"cash"})"));
        QCOMPARE(st->_lastDone->total, 24000.0);
        QVERIFY(support::spinUntil([&] { return shownChild<QWidget>(s, "returnsDoneCard") != nullptr; }));
        toast::messengerKey().detach();
    }
};

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstReturns)
#include "tst_returns.moc"
