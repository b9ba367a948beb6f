// The cash shift screen: its rules (elapsed time, difference, lines, quick
// amounts, block height, history totals, filters and tiles), the opening and
// closing against the stand-in service at both widths with their bodies and
// notices, offline writes, a history that never answers, ordered answers, and
// the road from the running app's menu through the demo shop.
#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/shell_screens.h"
#include "screens/shift/shift_history.h"
#include "screens/shift/shift_screen.h"
#include "screens/shift/shift_state.h"
#include "shell/app_shell.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <mutex>

namespace {

// The true minus sign, which the screen's own figures use. The closing notice writes a plain
// hyphen instead ("-5 000 so'm"), so the two cannot be swapped in the expected texts.
const QString kMinus = QStringLiteral("\u2212");

// Expected texts are looked up by key, so rewording a translation does not break the tests.
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// With the default, the expected cash is the opening plus the cash sales: 300000 + 950000 =
// 1250000. Another value changes the expected cash alone. The opening time has no zone and is read
// as UTC.
Json openShiftJson(double expected = 1250000) {
    return {{"id", 42},           {"status", "open"},        {"opened_at", "2026-12-17 03:00:00"},
            {"opened_by_name", "Dilnoza Karimova"}, {"opening_cash", 300000}, {"cash_sales", 950000},
            {"expected_cash", expected}, {"sales_count", 8},     {"sales_total", 1100000}};
}

// The count follows from the difference, so the two agree: -3000 gives 997000 counted against
// 1000000. Without a note the key is left out, not sent as null.
Json closedJson(int64_t id, double diff, const char* note = nullptr) {
    Json s = {{"id", id},
              {"opened_at", "2026-12-15T08:00:00+05:00"},
              {"closed_at", "2026-12-15T21:10:00+05:00"},
              {"closed_by_name", "Jasur Qodirov"},
              {"expected_cash", 1000000},
              {"counted_cash", 1000000 + diff},
              {"difference", diff},
              {"sales_count", 7},
              {"sales_total", 900000}};
    if (note) s["note"] = note;
    return s;
}

QList<Shift> shifts(const Json& list) {
    QList<Shift> out;
    for (const Json& j : list) out << Shift(JsonView(j));
    return out;
}

// Mounts the screen in a window of the given width and drives it as a user would. The log is built
// on the base's root, which exists by then because bases are constructed before members.
struct Host : support::NoticeWindow {
    support::ToastLog log{&root};
    ShiftScreen* screen = new ShiftScreen;

    explicit Host(int width, int height = 820) {
        mount(screen, width, height);
        // Keyboard focus needs an active window: without this QApplication::focusWidget() would
        // stay null and the focus check in opening() could not pass.
        QApplication::setActiveWindow(&root);
    }
    ShiftScreenState* st() const { return screen->state(); }
    template <class T = QWidget>
    T* find(const QString& name = QString(), QWidget* in = nullptr) const {
        // Hidden widgets are passed over, so a null result means "not shown" and not merely "not
        // created". Tests rely on that when they check that a card or a field is absent.
        for (T* w : (in ? in : screen)->template findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QLineEdit* edit(const QString& name) const { return find<QLineEdit>(name); }
    // Neither a load nor a write is under way. Tests wait for this before they read the state, as
    // answers arrive through the event loop.
    bool settled() const { return !st()->_loading && !st()->_busy; }
    // One string for each notice, "title|subtitle". A notice without a subtitle ends in the bar,
    // which is why the opening is looked for as its title plus "|".
    QStringList notices() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title + "|" + t.subtitle;
        return out;
    }
    // Types at the cursor and does not clear what is there, so a caller that wants to replace the
    // text clears the field first. A failed check returns from this helper only; the test is
    // marked failed and goes on.
    void type(const QString& field, const QString& text) const {
        QLineEdit* e = edit(field);
        QVERIFY2(e, qPrintable(field));
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    // Calls the control's tap() directly, without a mouse event, so the widget's position does not
    // matter here.
    void tap(const QString& name) const {
        auto* t = find<DsTappable>(name);
        QVERIFY2(t, qPrintable(name));
        t->tap();
    }
};

} // namespace

// Each test puts its answers in the stub service, mounts a Host, acts on it, and compares three
// things: the requests recorded, the state, and the widgets shown. The data-driven rule tests at
// the top need no window.
class TstShiftScreen : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // Written here and read by the service's thread.
    std::mutex mu;
    // Null stands for no open shift and goes out as {"shift": null}.
    Json current = nullptr;
    Json history = Json::array();

    // For the test's thread. It takes the lock itself, so it must not be called with mu already
    // held: std::mutex is not recursive.
    void setCurrent(const Json& shift) {
        std::lock_guard lock(mu);
        current = shift;
    }
    // Counts from the last clearRequests(), so a test that clears first sees just what its own
    // action sent.
    size_t count(const char* method, const char* path) const { return stub->requestsTo(method, path).size(); }
    // With no such request the result is a null Json, so a comparison with an expected body fails
    // plainly instead of reading past an empty list.
    Json lastBody(const char* method, const char* path) const {
        const auto r = stub->requestsTo(method, path);
        return r.empty() ? Json() : r.back().json();
    }

    // The service keeps one shift: opening makes it, closing records the count against its expected cash.
    void serveBook() {
        // Registering a route again replaces its handler. Tests that put a failing or held answer
        // in place call serveBook() afterwards to bring the working service back.
        stub->on("GET", "/shifts/current", [this](const support::RecordedRequest&) {
            std::lock_guard lock(mu);
            return support::StubReply::json({{"shift", current}});
        });
        stub->on("GET", "/shifts", [this](const support::RecordedRequest&) {
            std::lock_guard lock(mu);
            return support::StubReply::json(history);
        });
        // The new shift expects exactly the cash it was opened with: a body of 250000 gives
        // expected_cash 250000. The opening cash is then copied from the body over the fixed
        // 300000 of the fixture.
        stub->on("POST", "/shifts/open", [this](const support::RecordedRequest& r) {
            std::lock_guard lock(mu);
            current = openShiftJson(r.json().value("opening_cash", 0.0));
            current["opening_cash"] = r.json()["opening_cash"];
            return support::StubReply::json({{"shift", current}}, 201);
        });
        stub->on("POST", "/shifts/close", [this](const support::RecordedRequest& r) {
            std::lock_guard lock(mu);
            // The shift is copied before current is emptied, since the answer still has to carry
            // it. The difference is the count less the expected cash: 1245000 - 1250000 = -5000.
            Json s = current;
            const double counted = r.json().value("counted_cash", 0.0);
            s["counted_cash"] = counted;
            s["difference"] = counted - s.value("expected_cash", 0.0);
            // From here a reload reads no shift, which is what takes the screen back to its
            // opening card.
            current = nullptr;
            return support::StubReply::json({{"shift", s}});
        });
    }

private slots:
    // Runs before every data row. The routes go in after the service has started, and before a
    // test mounts its screen, because mounting sets off the first load.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        setCurrent(nullptr);
        {
            std::lock_guard lock(mu);
            // One short, one over and one exact, so that each filter of the history page has a
            // different set to show.
            history = Json::array({closedJson(41, -3000, "Qaytim xato berildi"), closedJson(40, 2000), closedJson(39, 0)});
        }
        serveBook();
    }
    void cleanup() {
        // A test may have frozen the clock; the next one must start from real time.
        clock_::reset();
        stopService(50);
    }

    // ---- rules ----------------------------------------------------------

    void elapsed_data() {
        // A time without a zone is UTC, whichever separator it has. Seconds are cut, not rounded,
        // and hours run on past a day. An opening still to come, an empty text or an unreadable
        // one gives no figure at all.
        QTest::addColumn<QString>("openedAt");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("shown");  // "" = none
        QTest::newRow("bare time with a space is UTC") << "2025-03-01 08:00:00" << "2025-03-01T08:05:00Z" << "0:05";
        // The gap is 3:07:59 and shows as 3:07.
        QTest::newRow("bare time with a T is UTC") << "2025-03-01T08:00:00" << "2025-03-01T11:07:59Z" << "3:07";
        // 08:00 at +05:00 is 03:00 UTC, so seven minutes have passed.
        QTest::newRow("offset with a colon") << "2025-03-01T08:00:00+05:00" << "2025-03-01T03:07:00Z" << "0:07";
        QTest::newRow("offset without a colon") << "2025-03-01T08:00:00+0500" << "2025-03-01T04:00:00Z" << "1:00";
        QTest::newRow("zone Z") << "2025-03-01T08:00:00Z" << "2025-03-01T08:00:30Z" << "0:00";
        // One day plus 3:45:10 is shown as 27:45.
        QTest::newRow("a day and more is not wrapped") << "2025-03-01 08:00:00" << "2025-03-02T11:45:10Z" << "27:45";
        QTest::newRow("five minutes ahead") << "2025-03-01T08:05:00Z" << "2025-03-01T08:00:00Z" << "";
        QTest::newRow("empty") << "" << "2025-03-01T08:00:00Z" << "";
        QTest::newRow("unreadable") << "kecha ertalab" << "2025-03-01T08:00:00Z" << "";
    }
    void elapsed() {
        QFETCH(QString, openedAt);
        QFETCH(QString, now);
        QFETCH(QString, shown);
        const auto e = shift_rules::elapsed(openedAt, QDateTime::fromString(now, Qt::ISODate));
        // No value is compared as an empty text, as the table writes it.
        QCOMPARE(e ? e->text() : QString(), shown);
    }

    void differenceRule_data() {
        QTest::addColumn<double>("d");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("amount");
        QTest::newRow("short") << -3000.0 << "bad" << "shiftShort" << kMinus + "3 000";
        // The tone and the word come from the raw difference, and the amount is rounded away from
        // zero. So half a so'm missing is still "short" and shows 1, not 0.
        QTest::newRow("short by half a so'm rounds up") << -0.5 << "bad" << "shiftShort" << kMinus + "1";
        QTest::newRow("over") << 12000.0 << "warn" << "shiftOver" << "+12 000";
        QTest::newRow("exact") << 0.0 << "ok" << "shiftExact" << "0";
    }
    void differenceRule() {
        QFETCH(double, d);
        QFETCH(QString, tone);
        QFETCH(QString, word);
        QFETCH(QString, amount);
        const auto look = shift_rules::diffLook(d);
        QCOMPARE(look.tone, tone);
        QCOMPARE(look.wordKey, word);
        QCOMPARE(shift_rules::diffAmount(d), amount);
    }

    void breakdownLines_data() {
        // none
        QTest::addColumn<QString>("extra");  // JSON merged over a bare shift
        QTest::addColumn<QStringList>("narrow");
        QTest::addColumn<QStringList>("wide");
        // The opening and the cash sales are listed even at zero; debts paid, refunds and expenses
        // appear when there is something to show. The narrow list ends with a line of sales count
        // and total that the wide one does not have.
        QTest::newRow("all absent")
            << "{}" << QStringList{"shiftOpening=0", "shiftCashSales=+0", "shiftSales=0 · 0"}
            << QStringList{"+|shiftOpening|0", "+|shiftCashSales|0"};
        QTest::newRow("zeros are left out")
            << R"({"opening_cash":300000,"cash_sales":950000,"debt_paid":0,"refunded":0,"expenses":0,"sales_count":8,"sales_total":1100000})"
            << QStringList{"shiftOpening=300 000", "shiftCashSales=+950 000", "shiftSales=8 · 1 100 000"}
            << QStringList{"+|shiftOpening|300 000", "+|shiftCashSales|950 000"};
        // Money that left the drawer carries the minus sign, money that came in a plus. The
        // fraction in 1640000.4 is rounded off.
        QTest::newRow("every movement")
            << R"({"opening_cash":500000,"cash_sales":1640000.4,"debt_paid":320000,"refunded":42000,"expenses":68000,"sales_count":14,"sales_total":1850000})"
            << QStringList{"shiftOpening=500 000", "shiftCashSales=+1 640 000", "shiftDebtPaid=+320 000", "shiftRefunded=" + kMinus + "42 000",
                           "shiftExpenses=" + kMinus + "68 000", "shiftSales=14 · 1 850 000"}
            << QStringList{"+|shiftOpening|500 000", "+|shiftCashSales|1 640 000", "+|shiftDebtPaid|320 000",
                           kMinus + "|shiftRefunded|" + kMinus + "42 000", kMinus + "|shiftExpenses|" + kMinus + "68 000"};
        QTest::newRow("texts and infinities count as absent")
            << R"({"opening_cash":"x","cash_sales":null,"refunded":1e999})" << QStringList{"shiftOpening=0", "shiftCashSales=+0", "shiftSales=0 · 0"}
            << QStringList{"+|shiftOpening|0", "+|shiftCashSales|0"};
    }
    void breakdownLines() {
        QFETCH(QString, extra);
        QFETCH(QStringList, narrow);
        QFETCH(QStringList, wide);
        // With exceptions off, text the parser rejects comes back as a discarded value, and the
        // row then runs on an empty shift.
        Json j = Json::parse(extra.toStdString(), nullptr, false);
        if (j.is_discarded()) j = Json::object();
        const Shift s{JsonView(j)};
        QStringList gotNarrow, gotWide;
        for (const auto& l : shift_rules::breakdown(s)) gotNarrow << l.key + "=" + l.amount;
        // The wide rows hold the translated label, not its key, so the key is found by translating
        // each candidate and comparing. A label that matches none leaves the key empty and the row
        // fails.
        const QStringList labels{"shiftOpening", "shiftCashSales", "shiftDebtPaid", "shiftRefunded", "shiftExpenses"};
        for (const auto& r : shift_rules::pcRows(s)) {
            QString key;
            for (const QString& k : labels)
                if (i18n::t(k) == r.label) key = k;
            gotWide << r.sign + "|" + key + "|" + shift_rules::pcAmount(r);
        }
        QCOMPARE(gotNarrow, narrow);
        QCOMPARE(gotWide, wide);
    }

    void quickChips_data() {
        // The chips are the expected cash less 5 000, the expected cash, and the expected cash
        // plus 12 000, in that order.
        QTest::addColumn<double>("expected");
        QTest::addColumn<QStringList>("chips");
        // 4999 - 5000 would be negative, so the first chip is dropped and two remain: 4 999 and 16
        // 999.
        QTest::newRow("below 5 000 no minus chip") << 4999.0 << QStringList{"4 999", "16 999"};
        QTest::newRow("at 5 000 the minus chip types 0") << 5000.0 << QStringList{"0", "5 000", "17 000"};
        // 1250000.5 - 5000 = 1245000.5, which is written 1 245 001; the other two round up in the
        // same way.
        QTest::newRow("a half rounds away from zero") << 1250000.5 << QStringList{"1 245 001", "1 250 001", "1 262 001"};
        QTest::newRow("nothing expected") << 0.0 << QStringList{"0", "12 000"};
    }
    void quickChips() {
        QFETCH(double, expected);
        QFETCH(QStringList, chips);
        QStringList got;
        for (const auto& c : shift_rules::quickChips(expected)) got << shift_rules::countedText(c.amount);
        QCOMPARE(got, chips);
        // Ties the number of chips to the limit itself, so the boundary is checked in the rows on
        // both sides of 5 000.
        QCOMPARE(shift_rules::quickChips(expected).size() == 3, expected >= 5000);
    }

    void blockHeight_data() {
        // The block takes the body's height less 210, held between 560 and 2000: 900 - 210 = 690,
        // while 600 - 210 = 390 is raised to 560 and 2600 - 210 = 2390 is cut to 2000.
        QTest::addColumn<int>("body");
        QTest::addColumn<int>("block");
        QTest::newRow("a low window keeps 560") << 600 << 560;
        QTest::newRow("the edge") << 770 << 560;
        QTest::newRow("fills what is left") << 900 << 690;
        QTest::newRow("a very tall window stops at 2000") << 2600 << 2000;
    }
    void blockHeight() {
        QFETCH(int, body);
        QFETCH(int, block);
        QCOMPARE(shift_rules::blockHeight(body), block);
    }

    void historyTotalsAndFilters_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("overText");
        QTest::addColumn<int>("shortRows");
        QTest::addColumn<int>("overRows");
        // The short total adds up only the negative differences, 3000 + 1500 = 4 500, and the over
        // total only the positive ones. They are not set off against each other.
        QTest::newRow("mixed") << R"([{"difference":-3000},{"difference":2000},{"difference":-1500}])" << 3 << kMinus + "4 500" << "+2 000" << 2 << 1;
        QTest::newRow("no difference at all") << R"([{},{"difference":0}])" << 2 << "0" << "0" << 0 << 0;
        // A difference that is not a number leaves its shift in the count and in the unfiltered
        // list, but in neither total and neither filter.
        QTest::newRow("a text difference counts as exact") << R"([{"difference":"-"},{"difference":500}])" << 2 << "0" << "+500" << 0 << 1;
        QTest::newRow("empty") << "[]" << 0 << "0" << "0" << 0 << 0;
    }
    void historyTotalsAndFilters() {
        QFETCH(QString, list);
        QFETCH(int, count);
        QFETCH(QString, shortText);
        QFETCH(QString, overText);
        QFETCH(int, shortRows);
        QFETCH(int, overRows);
        const QList<Shift> l = shifts(Json::parse(list.toStdString()));
        const auto t = shift_rules::totals(l);
        QCOMPARE(t.count, count);
        QCOMPARE(shift_rules::shortText(t.shortTotal), shortText);
        QCOMPARE(shift_rules::overText(t.overTotal), overText);
        QCOMPARE(int(shift_rules::filtered(l, "short").size()), shortRows);
        QCOMPARE(int(shift_rules::filtered(l, "over").size()), overRows);
        // An empty filter keeps the whole list.
        QCOMPARE(int(shift_rules::filtered(l, "").size()), count);
    }

    void rowsAndTiles_data() {
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("amount");
        // The closing time names the row, moved to local time: 16:40 UTC is 21:40. The money in
        // the detail line has no-break spaces, unlike the counted column, so a plain space there
        // would fail the comparison.
        QTest::newRow("closed, short, with a note")
            << R"({"opened_at":"2026-12-14T08:10:00+05:00","closed_at":"2026-12-14T16:40:00Z","closed_by_name":"Dilnoza","counted_cash":1880000,"expected_cash":1885000,"difference":-5000,"sales_count":11,"sales_total":1520000,"note":"Chek topilmadi"})"
            << "14.12 21:40" << "Dilnoza · 11 savdolar · 1\u00A0520\u00A0000\u00A0so'm · Chek topilmadi" << "1 880 000|" + kMinus + "5 000" << "14.12"
            << "1 880 000";
        // Without a closing time the title and the day fall back to the opening, 03:00 UTC shown
        // as 08:00. Without a count the row shows 0 but the tile shows the expected cash, 1 368
        // 000.
        QTest::newRow("no closing time, no count")
            << R"({"opened_at":"2026-12-13 03:00:00","expected_cash":1368000,"sales_count":0,"sales_total":0})"
            << "13.12 08:00" << "0 savdolar · 0\u00A0so'm" << "0|" + tr_("shiftExact") << "13.12" << "1 368 000";
        // A date that cannot be read leaves the title and the day empty instead of showing the raw
        // text.
        QTest::newRow("nothing readable") << R"({"closed_at":"?"})" << "" << "0 savdolar · 0\u00A0so'm" << "0|" + tr_("shiftExact") << "" << "0";
    }
    void rowsAndTiles() {
        QFETCH(QString, shift);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, right);
        QFETCH(QString, day);
        QFETCH(QString, amount);
        const Shift s{JsonView(Json::parse(shift.toStdString()))};
        QCOMPARE(shift_rules::rowTitle(s), title);
        QCOMPARE(shift_rules::rowDetail(s), detail);
        QCOMPARE(shift_rules::rowCounted(s) + "|" + shift_rules::rowDiff(s), right);
        QCOMPARE(shift_rules::tileDay(s), day);
        QCOMPARE(shift_rules::tileAmount(s), amount);
    }

    // ---- the screen against the service ------------------------------------

    void opening_data() {
        // An empty field is a valid opening and is sent as 0. Enter and the button are both tried
        // at both layouts.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("enter");
        QTest::newRow("phone, empty field, Enter") << 390 << "" << 0 << true;
        QTest::newRow("phone, typed, button") << 390 << "250000" << 250000 << false;
        QTest::newRow("desk, empty field, button") << 1280 << "" << 0 << false;
        QTest::newRow("desk, typed, Enter") << 1280 << "1200500" << 1200500 << true;
    }
    void opening() {
        QFETCH(int, width);
        QFETCH(QString, typed);
        QFETCH(int, sent);
        QFETCH(bool, enter);
        Host h(width);
        QVERIFY(support::spinUntil([&] { return h.settled(); }));
        // The layout changes at a width of 1000.
        QCOMPARE(h.screen->wideShown(), width >= 1000);
        // No shift: the open card, focused; on the desk beside the last closed shifts.
        QVERIFY(h.find("shiftNoneView"));
        // Polled, because the focus may be set only after the card has been built and shown.
        QVERIFY(support::spinUntil([&] { return QApplication::focusWidget() == h.edit("shiftOpeningEdit"); }));
        QCOMPARE(h.find("shiftPcClosed") != nullptr, width >= 1000);
        // The wide layout reaches the history from its card of closed shifts, so the separate
        // button is left to the narrow one.
        QCOMPARE(h.screen->historyButton()->isVisible(), width < 1000);
        if (!typed.isEmpty()) h.type("shiftOpeningEdit", typed);
        if (enter) QTest::keyClick(h.edit("shiftOpeningEdit"), Qt::Key_Return);
        else h.tap("shiftOpenButton");
        // Waits for the request and for the state to settle: the request is recorded before its
        // answer has been applied.
        QVERIFY(support::spinUntil([&] { return count("POST", "/shifts/open") == 1 && h.settled(); }));
        // Compares the whole body, so a field added to the request would fail here too.
        QCOMPARE(lastBody("POST", "/shifts/open"), Json({{"opening_cash", sent}}));
        QVERIFY(h.notices().contains(tr_("shiftOpened") + "|"));
        QVERIFY(h.st()->_shift);
        // The typed amount is cleared once the shift is open, so it cannot turn up again at the
        // next opening.
        QCOMPARE(h.st()->openingText(), QString());
        // The opening's answer is the shift: no second read of it.
        QCOMPARE(count("GET", "/shifts/current"), size_t(1));
        if (width >= 1000) {
            QVERIFY(h.find("shiftHero"));
            QCOMPARE(h.find<QLabel>("shiftHeroStatus")->text(), tr_("shiftIsOpen") + " · #42");
        } else {
            QVERIFY(h.find("shiftStatusCard"));
            QVERIFY(h.screen->bottomBar()->isVisible());
            // Closing waits for a count.
            QVERIFY(!h.screen->closeBarButton()->tapEnabled());
        }
    }

    void closing_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("recount");  // typed after the note, "" = none
        QTest::addColumn<QString>("diffTone");
        QTest::addColumn<bool>("noteShown");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("noteSent");
        // none
        const QString diff = tr_("shiftDiff") + ": ";
        // The note is sent without its outer spaces. The notice writes the difference with a plain
        // hyphen: 1245000 - 1250000 = -5 000.
        QTest::newRow("phone, short with a note") << 390 << "1245000" << "  Qaytim xato  " << "" << "bad" << true << diff + "-5 000 so'm" << true;
        QTest::newRow("phone, over without a note") << 390 << "1262000" << "" << "" << "warn" << true << diff + "12 000 so'm" << false;
        QTest::newRow("phone, exact") << 390 << "1250000" << "" << "" << "ok" << false << tr_("shiftExact") << false;
        QTest::newRow("desk, blank note is left out") << 1280 << "1249000" << "   " << "" << "bad" << true << diff + "-1 000 so'm" << false;
        // At 1240000 the note field is shown and filled; the recount of 1250000 is exact and hides
        // it. Hiding does not discard the text, so the note still goes with the close.
        QTest::newRow("desk, a note typed while short is sent after an exact recount")
            << 1280 << "1240000" << "Tekshirildi" << "1250000" << "ok" << false << tr_("shiftExact") << true;
        // A typed 0 is a count, unlike an empty field: closing is allowed and the whole 1 250 000
        // is short.
        QTest::newRow("desk, zero counted") << 1280 << "0" << "" << "" << "bad" << true << diff + "-1 250 000 so'm" << false;
    }
    void closing() {
        QFETCH(int, width);
        QFETCH(QString, count);
        QFETCH(QString, note);
        QFETCH(QString, recount);
        QFETCH(QString, diffTone);
        QFETCH(bool, noteShown);
        QFETCH(QString, subtitle);
        QFETCH(bool, noteSent);
        // Set before the Host is built, because the screen's first load reads it.
        setCurrent(openShiftJson(1250000));
        Host h(width);
        // Waits for the history as well, so that the first load is wholly over before the requests
        // are cleared further down.
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_shift && !h.st()->_history.isEmpty(); }));
        const QString closeName = width >= 1000 ? "shiftClosePanelButton" : "shiftCloseBar";
        auto* close = width >= 1000 ? h.find<DsButton>(closeName) : h.screen->closeBarButton();
        // Closing stays disabled until something has been counted, and with no count there is no
        // difference to explain, hence no note field.
        QVERIFY(close && !close->tapEnabled());
        QVERIFY(!h.find("shiftNoteField"));
        h.type("shiftCountedEdit", count);
        if (!note.isEmpty()) {
            QVERIFY(h.find("shiftNoteField"));
            h.type("shiftNoteEdit", note);
        }
        if (!recount.isEmpty()) {
            // Typing adds to what is in the field, so the first count has to go before the second
            // is typed.
            h.edit("shiftCountedEdit")->clear();
            h.type("shiftCountedEdit", recount);
        }
        // The typed count is shown grouped, its difference in its tone.
        QCOMPARE(h.edit("shiftCountedEdit")->text(), format::formatAmount(recount.isEmpty() ? count : recount));
        QWidget* diff = h.find(width >= 1000 ? "shiftResult" : "shiftDiffRow");
        QVERIFY(diff);
        QCOMPARE(diff->property("tone").toString(), diffTone);
        // The ping belongs to the narrow layout and to a shortage alone; an overage changes the
        // tone but does not set it off.
        QCOMPARE(h.find("shiftDiffPing") != nullptr, width < 1000 && diffTone == "bad");
        QCOMPARE(h.find("shiftNoteField") != nullptr, noteShown);
        QVERIFY(close->tapEnabled());
        // After this the first GET of the current shift can only be the reload that follows the
        // close.
        stub->clearRequests();
        close->tap();
        // The qualified call is needed because the local text named count hides the member
        // function.
        QVERIFY(support::spinUntil([&] { return this->count("GET", "/shifts/current") == 1 && h.settled(); }));
        Json body = {{"counted_cash", format::amountValue(recount.isEmpty() ? count : recount)}};
        // A note that is blank or was not typed leaves the key out of the body altogether.
        if (noteSent) body["note"] = note.trimmed().toStdString();
        QCOMPARE(lastBody("POST", "/shifts/close"), body);
        QVERIFY2(h.notices().contains(tr_("shiftClosed") + "|" + subtitle), qPrintable(h.notices().join("\n")));
        // Back to no shift, the fields emptied for the next one.
        QVERIFY(!h.st()->_shift);
        QVERIFY(h.find("shiftNoneView"));
        // The next shift must not start with the count or the note of the last one.
        QCOMPARE(h.st()->countedText(), QString());
        QCOMPARE(h.st()->noteText(), QString());
        QCOMPARE(h.screen->bottomBar()->isVisible(), false);
    }

    void offlineWrites_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void offlineWrites() {
        QFETCH(int, width);
        Host h(width);
        QVERIFY(support::spinUntil([&] { return h.settled(); }));
        h.type("shiftOpeningEdit", "300000");
        // The stub does not listen at this base, so the write fails while the service itself keeps
        // running and can be returned to.
        Api::setBaseEndpoint("http://127.0.0.1:1");
        h.tap("shiftOpenButton");
        // One notice and no more: a failed opening is told once, and the typed amount stays in the
        // field for another try.
        QVERIFY(support::spinUntil([&] { return h.log.shown.size() == 1 && h.settled(); }));
        QCOMPARE(h.log.shown[0].title, tr_("shiftNotOpened"));
        QCOMPARE(h.log.shown[0].tone, QString("bad"));
        QVERIFY(!h.st()->_shift);
        QVERIFY(h.edit("shiftOpeningEdit"));
        QCOMPARE(h.edit("shiftOpeningEdit")->text(), QString("300 000"));
        // Online again, the shift opens; offline, its close fails and keeps count and note.
        Api::setBaseEndpoint(stub->base());
        h.tap("shiftOpenButton");
        QVERIFY(support::spinUntil([&] { return h.st()->_shift.has_value() && h.settled(); }));
        // 100 against an expected 300 000 is short, which brings up the note field that the next
        // step types into.
        h.type("shiftCountedEdit", "100");
        QVERIFY(h.find("shiftNoteField"));
        h.type("shiftNoteEdit", "Tangalar");
        Api::setBaseEndpoint("http://127.0.0.1:1");
        auto* close = width >= 1000 ? h.find<DsButton>("shiftClosePanelButton") : h.screen->closeBarButton();
        QVERIFY(close);
        close->tap();
        // The third notice in all: the failed opening, the successful one, then this failed close.
        // That is why index 2 is read.
        QVERIFY(support::spinUntil([&] { return h.log.shown.size() == 3 && h.settled(); }));
        QCOMPARE(h.log.shown[2].title, tr_("shiftNotClosed"));
        QVERIFY(h.st()->_shift);
        QVERIFY(h.edit("shiftCountedEdit") && h.edit("shiftNoteEdit"));
        QCOMPARE(h.edit("shiftCountedEdit")->text(), QString("100"));
        QCOMPARE(h.edit("shiftNoteEdit")->text(), QString("Tangalar"));
        // The desk's panel is built anew after the failure: its button is looked up again.
        close = width >= 1000 ? h.find<DsButton>("shiftClosePanelButton") : h.screen->closeBarButton();
        QVERIFY(close && close->tapEnabled());
    }

    void historyFailingFromTheStart() {
        // Replaces the working route before the Host is built, so the very first read of the
        // history fails.
        stub->onJson("GET", "/shifts", {{"error", "boom"}, {"message", "Server xatosi"}}, 500);
        setCurrent(openShiftJson());
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled() && count("GET", "/shifts") == 1; }));
        // The predicate is never true, so this is a plain wait of 50 ms. It gives a late notice
        // time to appear before the log is checked to be empty.
        support::spinUntil([] { return false; }, 50);
        QVERIFY(h.st()->_shift);
        QVERIFY(h.st()->_history.isEmpty());
        // A failed history is passed over in silence, as the shift itself can still be worked
        // with. A failed read of the current shift is told, as the next test shows.
        QVERIFY(h.log.shown.isEmpty());
        QVERIFY(h.find("shiftStatusCard"));
        h.tap("shiftHistoryButton");
        ShiftHistoryPage* page = nullptr;
        // The page opens through the event loop, so the top of the navigator is polled until it
        // holds a page of this type.
        QVERIFY(support::spinUntil([&] { return (page = qobject_cast<ShiftHistoryPage*>(h.root.top()->widget())) != nullptr; }));
        QVERIFY(h.find("shiftHistoryEmpty", page));
        QVERIFY(!h.find("shiftHistoryStrip", page));
        // On the desk the card of closed shifts says there are none, without a link.
        h.root.pop();
        h.root.resize(1280, 820);
        QVERIFY(support::spinUntil([&] { return h.screen->wideShown(); }));
        QVERIFY(h.find("shiftClosedEmpty"));
        QVERIFY(!h.find("shiftHistoryLink"));
    }

    void firstLoadFailsThenRetry() {
        // Without the current shift the screen cannot tell whether to offer opening or closing, so
        // it shows the error view in place of both.
        stub->onJson("GET", "/shifts/current", {{"error", "boom"}, {"message", "Server xatosi"}}, 500);
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled(); }));
        QVERIFY(h.st()->_error);
        QVERIFY(h.find<ErrorView>());
        QVERIFY(!h.screen->historyButton()->isVisible());
        QCOMPARE(h.log.shown.size(), 1);
        QCOMPARE(h.log.shown[0].title, tr_("loadFailed"));
        // The working routes must be back before the retry is tapped, or it would meet the same
        // failure.
        serveBook();
        setCurrent(openShiftJson());
        h.find<ErrorView>()->retryButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_shift; }));
        QVERIFY(!h.st()->_error);
        QVERIFY(h.find("shiftStatusCard"));
    }

    // The shift just closed leaves the screen even when the reload after the close fails.
    void closedStaysClosedWhenTheReloadFails() {
        setCurrent(openShiftJson(1250000));
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_shift; }));
        // The route is swapped inside the close's own handler, so the first load has succeeded and
        // the reload right after the close is the one that fails.
        stub->on("POST", "/shifts/close", [this](const support::RecordedRequest&) {
            // From now on the current shift cannot be read.
            stub->onJson("GET", "/shifts/current", {{"error", "boom"}, {"message", "Server xatosi"}}, 500);
            return support::StubReply::json({{"shift", {{"id", 42}, {"difference", 0}}}});
        });
        h.type("shiftCountedEdit", "1250000");
        h.screen->closeBarButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.log.shown.size() == 2; }));
        // The order matters too: the close is reported as done first, and the failed reload
        // follows as a separate notice.
        QCOMPARE(h.notices(), (QStringList{tr_("shiftClosed") + "|" + tr_("shiftExact"), tr_("loadFailed") + "|Server xatosi"}));
        QVERIFY(!h.st()->_shift);
        QVERIFY(h.find("shiftNoneView"));
        QVERIFY(!h.screen->bottomBar()->isVisible());
    }

    // A refresh that set out before the opening cannot put "no shift" over the shift just opened.
    void olderLoadsAreDropped() {
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled(); }));
        // The answer "no shift" is held back until the flag is set, which makes it arrive after
        // the opening has finished.
        const support::Release slow = support::holdRoute(*stub, "GET", "/shifts/current", {{"shift", nullptr}});
        async::detach(h.st()->_refresh(), "refresh");
        // The second read, after the one at mounting. Waiting for it makes sure the refresh is on
        // its way before the shift is opened.
        QVERIFY(support::spinUntil([&] { return count("GET", "/shifts/current") == 2; }));
        stub->on("POST", "/shifts/open", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"shift", openShiftJson()}});
        });
        h.tap("shiftOpenButton");
        QVERIFY(support::spinUntil([&] { return h.st()->_shift.has_value() && h.settled(); }));
        *slow = true;
        // A fixed wait, giving the late answer time to arrive. Checked at once, the test would
        // pass even if the answer were applied a moment later.
        support::spinUntil([] { return false; }, 150);
        QVERIFY(h.st()->_shift);
        QVERIFY(h.find("shiftStatusCard"));
        // A later refresh is applied as usual.
        serveBook();
        setCurrent(nullptr);
        // Also shows that F5 on the screen starts a refresh.
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(h.screen, &f5);
        QVERIFY(support::spinUntil([&] { return !h.st()->_shift; }));
        QVERIFY(h.find("shiftNoneView"));
    }

    void doubleTapsSendOneWrite_data() {
        QTest::addColumn<bool>("closing");
        QTest::newRow("open") << false;
        QTest::newRow("close") << true;
    }
    void doubleTapsSendOneWrite() {
        QFETCH(bool, closing);
        if (closing) setCurrent(openShiftJson());
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled(); }));
        const char* path = closing ? "/shifts/close" : "/shifts/open";
        // The write's answer is held back, so the first one is still under way when the repeated
        // taps come. With a quick answer the second tap could be a proper new action.
        const support::Release release = support::holdRoute(*stub, "POST", path, {{"shift", closing ? Json{{"difference", 0}} : openShiftJson()}});
        if (closing) {
            h.type("shiftCountedEdit", "5");
            h.screen->closeBarButton()->tap();
            h.screen->closeBarButton()->tap();
            // Goes past the button to the state itself, so the guard against a second write has to
            // be in _close() and not just in a disabled button.
            async::detach(h.st()->_close(), "close");
        } else {
            auto* open = h.find<DsButton>("shiftOpenButton");
            open->tap();
            // The button is looked up afresh, as the card may have been rebuilt when the write
            // began.
            QVERIFY(h.find<DsButton>("shiftOpenButton")->loading());
            h.find<DsButton>("shiftOpenButton")->tap();
            QTest::keyClick(h.edit("shiftOpeningEdit"), Qt::Key_Return);
        }
        *release = true;
        QVERIFY(support::spinUntil([&] { return count("POST", path) == 1 && h.settled(); }));
        // Time for a second request to show up, if one had been sent.
        support::spinUntil([] { return false; }, 100);
        QCOMPARE(count("POST", path), size_t(1));
    }

    void countKeptAcrossWidths() {
        setCurrent(openShiftJson(1250000));
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_shift; }));
        // 5 000 short of the expected cash, so the note field is there for the next line, and the
        // count equals the first quick amount.
        h.type("shiftCountedEdit", "1245000");
        h.type("shiftNoteEdit", "Tanga");
        h.root.resize(1280, 820);
        QVERIFY(support::spinUntil([&] { return h.screen->wideShown() && h.find("shiftClosePanel"); }));
        QCOMPARE(h.edit("shiftCountedEdit")->text(), QString("1 245 000"));
        QCOMPARE(h.edit("shiftNoteEdit")->text(), QString("Tanga"));
        QCOMPARE(h.find("shiftResult")->property("tone").toString(), QString("bad"));
        QVERIFY(!h.screen->bottomBar()->isVisible());
        QVERIFY(!h.screen->historyButton()->isVisible());
        // The quick amounts: "−5 000" is the count now and shows it; "+12 000" types E + 12 000.
        QCOMPARE(h.find("shiftQuick0")->property("on").toBool(), true);
        QCOMPARE(h.find("shiftQuick1")->property("on").toBool(), false);
        h.tap("shiftQuick2");
        QCOMPARE(h.edit("shiftCountedEdit")->text(), QString("1 262 000"));
        // "1 262 000" has nine characters, so the cursor stands at the end and further typing goes
        // on from there.
        QCOMPARE(h.edit("shiftCountedEdit")->cursorPosition(), 9);
        QCOMPARE(h.find("shiftResult")->property("tone").toString(), QString("warn"));
        // The middle amount is the expected cash itself. The count becomes exact, so the note
        // field goes away.
        h.tap("shiftQuick1");
        QCOMPARE(h.find("shiftResult")->property("tone").toString(), QString("ok"));
        QVERIFY(!h.find("shiftNoteField"));
        // The block fills what the body leaves, within its limits.
        QCOMPARE(h.screen->blockHeight(), shift_rules::blockHeight(h.screen->body()->height()));
        h.root.resize(1280, 3000);
        // 3000 leaves more than the limit, so the block stops at 2000.
        QVERIFY(support::spinUntil([&] { return h.screen->blockHeight() == 2000; }));
        // Back on the phone the count is still there.
        h.root.resize(390, 820);
        QVERIFY(support::spinUntil([&] { return !h.screen->wideShown() && h.find("shiftDiffRow"); }));
        QCOMPARE(h.edit("shiftCountedEdit")->text(), QString("1 250 000"));
    }

    void elapsedMovesWithTheClock() {
        // The clock is frozen before the screen is built. From 03:00 to 05:59 UTC the shift has
        // been open 2:59.
        clock_::setManual(QDateTime::fromString("2026-12-17T05:59:00Z", Qt::ISODate).toMSecsSinceEpoch());
        setCurrent(openShiftJson());  // opened 03:00 UTC
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_shift; }));
        QCOMPARE(h.find<QLabel>("shiftElapsed")->text(), QString("2:59"));
        QVERIFY(h.find("shiftElapsedCaption"));
        // Checked before the interval is shortened below, so the real period is covered without
        // waiting for it.
        QCOMPARE(h.st()->tickTimer()->interval(), ShiftScreenState::kTickMs);
        // 2:59 plus 26 hours is 28:59. Moving the clock does not redraw the figure by itself; the
        // next tick of the timer does, and an interval of 1 ms brings it at once.
        clock_::advance(26 * 3600 * 1000LL);
        h.st()->tickTimer()->setInterval(1);
        QVERIFY(support::spinUntil([&] { return h.find<QLabel>("shiftElapsed")->text() == "28:59"; }));
        // The desk title says it in words.
        h.root.resize(1280, 820);
        QVERIFY(support::spinUntil([&] { return h.find<QLabel>("shiftHeroTitle"); }));
        // Hours run past a day in the worded form as well.
        QCOMPARE(h.find<QLabel>("shiftHeroTitle")->text(), QString("28 soat 59 daqiqa"));
        // A time to come shows no figure and no caption.
        clock_::setManual(QDateTime::fromString("2026-12-17T02:55:00Z", Qt::ISODate).toMSecsSinceEpoch());
        // The clock now stands five minutes before the opening, so there is no elapsed time to
        // show.
        h.root.resize(390, 820);
        QVERIFY(support::spinUntil([&] { return h.find("shiftStatusCard"); }));
        QVERIFY(!h.find("shiftElapsed"));
        QVERIFY(!h.find("shiftElapsedCaption"));
    }

    void historyPage() {
        Host h(1280);
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_history.size() == 3; }));
        // The link's number is the length of the loaded history.
        QCOMPARE(h.find<DsButton>("shiftHistoryLink")->label(), QString("Oxirgi 3 ta"));
        QCOMPARE(h.screen->findChildren<QWidget*>("shiftClosedTile").size(), 3);
        h.tap("shiftHistoryLink");
        ShiftHistoryPage* page = nullptr;
        QVERIFY(support::spinUntil([&] { return (page = qobject_cast<ShiftHistoryPage*>(h.root.top()->widget())) != nullptr; }));
        auto rows = [&] {
            int n = 0;
            // isVisibleTo(page) asks whether a row is hidden within the page, whatever the state
            // of the window around it, so filtered-out rows are not counted.
            for (QWidget* w : page->findChildren<QWidget*>("shiftHistoryRow")) n += w->isVisibleTo(page);
            return n;
        };
        QCOMPARE(rows(), 3);
        // Taps the shown chip of that name. When none is shown, QFAIL marks the test failed and
        // returns from the lambda alone.
        auto tap = [&](const char* name) {
            for (DsChip* c : page->findChildren<DsChip*>(name))
                if (c->isVisibleTo(page)) return c->tap();
            QFAIL(name);
        };
        tap("shiftFilter-short");
        QCOMPARE(rows(), 1);
        tap("shiftFilter-over");
        QCOMPARE(rows(), 1);
        // A shift closed after the page opened does not reach it.
        {
            std::lock_guard lock(mu);
            history = Json::array({closedJson(43, -100)});
        }
        // The screen's state takes the new list of one, while the open page still counts three: it
        // works on the list it was opened with.
        async::detach(h.st()->_refresh(), "refresh");
        QVERIFY(support::spinUntil([&] { return h.st()->_history.size() == 1; }));
        tap("shiftFilter-all");
        QCOMPARE(rows(), 3);
        // Escape takes the page off the navigator and leaves the shift screen alone on it.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(page, &esc);
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1; }));
    }

    void historyFilterWithNoMatch() {
        // The page is built on its own, without the screen or the service. Its differences are 0
        // and -200, so the "over" filter matches nothing.
        ShiftHistoryPage page(shifts(Json::array({closedJson(1, 0), closedJson(2, -200)})));
        page.resize(390, 800);
        page.show();
        page.state()->setFilter("over");
        QVERIFY(support::spinUntil([&] {
            for (QWidget* w : page.findChildren<QWidget*>("shiftFilterEmpty"))
                if (w->isVisible()) return true;
            return false;
        }));
        int hops = 0, wiggles = 0;
        for (QWidget* w : page.findChildren<QWidget*>("shiftStripHop")) hops += w->isVisible();
        QCOMPARE(hops, 3);
        page.state()->setFilter("");
        // findChildren also returns hidden widgets, so the wait asks for at least two and the
        // exact number is then taken from the visible ones.
        QVERIFY(support::spinUntil([&] { return page.findChildren<QWidget*>("shiftRowTileWiggle").size() >= 2; }));
        for (QWidget* w : page.findChildren<QWidget*>("shiftRowTileWiggle")) wiggles += w->isVisible();
        QCOMPARE(wiggles, 2);
        // Only the first five rows wiggle.
        QList<Shift> many;
        // Eight rows, of which five get the moving tile and the other three the still one.
        for (int i = 0; i < 8; ++i) many << Shift(JsonView(closedJson(i, -i)));
        QWidget* list = shift_screen::historyList(many);
        QCOMPARE(list->findChildren<QWidget*>("shiftRowTileWiggle").size(), 5);
        QCOMPARE(list->findChildren<QWidget*>("shiftRowTile").size(), 3);
        // The list comes back without a parent, so the test has to delete it.
        delete list;
    }

    void malformedAnswersDoNotBreak() {
        // Each field has the wrong type, yet the answer still counts as an open shift; only its
        // unreadable values are dropped.
        stub->onJson("GET", "/shifts/current", {{"shift", {{"id", "x"}, {"opened_at", 5}, {"expected_cash", "much"}, {"opened_by_name", "<b>Ali</b>"}}}});
        // Of the four entries only the object becomes a shift, so the history has one row.
        stub->onJson("GET", "/shifts", Json::array({1, "two", nullptr, {{"difference", "?"}}}));
        Host h(390);
        QVERIFY(support::spinUntil([&] { return h.settled() && h.st()->_shift && h.st()->_history.size() == 1; }));
        QLabel* opened = h.find<QLabel>("shiftOpenedLine");
        // Plain text keeps a name with markup in it as typed. With automatic detection the label
        // would show it as bold.
        QCOMPARE(opened->textFormat(), Qt::PlainText);
        QVERIFY(opened->text().endsWith("<b>Ali</b>"));
        h.type("shiftCountedEdit", "7");
        // The unreadable expected cash counts as 0, so 7 counted is over.
        QCOMPARE(h.find("shiftDiffRow")->property("tone").toString(), QString("warn"));
        h.root.resize(1280, 820);
        QVERIFY(support::spinUntil([&] { return h.find("shiftHero"); }));
        // An unreadable id leaves out the "#" part of the status line.
        QCOMPARE(h.find<QLabel>("shiftHeroStatus")->text(), tr_("shiftIsOpen"));
    }

    // ---- the running app ---------------------------------------------------

    void fromTheMenu_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void fromTheMenu() {
        QFETCH(int, width);
        // init() has already started the plain stub, so it is stopped first and the demo shop is
        // started in its place. Signing in comes before the window is built.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        shell_screens::install();
        support::ShellWindow w(width, width < 1000 ? 844 : 800);
        // On the stack and declared after the window, so it is destroyed first and takes itself
        // off its parent.
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        support::ToastLog log(&w.root);
        // Waits until the number of requests stops growing, so the shell's own first loads are
        // over.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        if (width < 1000) {
            Shell::goTab(AppTab::Menu);
            MenuScreen* menu = nullptr;
            QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<MenuScreen*>(w.shell->tabBody())) != nullptr; }));
            support::spinUntilSteady([&] { return stub->requests().size(); });
            // The group that holds the entry, then its card as shown now: a late answer (support
            // contacts, unread count) builds the cards anew, so none is kept across a turn of the loop.
            QString group;
            // The group is found through the entry it holds, so moving the entry to another group
            // of the menu does not break the test.
            for (const MenuGroup& g : menu->shown())
                for (const MenuEntry& e : g.visible())
                    if (e.key == "navShift") group = g.key;
            QVERIFY(!group.isEmpty());
            auto visible = [&](auto* in, const QString& name) -> DsTappable* {
                for (auto* t : in->template findChildren<DsTappable*>(name))
                    if (t->isVisible()) return t;
                return nullptr;
            };
            DsTappable* card = nullptr;
            QVERIFY(support::spinUntil([&] { return (card = visible(menu, "menuGroup-" + group)) != nullptr; }));
            QTest::mouseClick(card, Qt::LeftButton);
            DsTappable* entry = nullptr;
            QVERIFY(support::spinUntil([&] { return (entry = visible(&w.root, "menuEntry-navShift")) != nullptr; }));
            QTest::mouseClick(entry, Qt::LeftButton);
        } else {
            // The wide layout skips the menu and opens the screen through the shell's own call.
            async::detach(Shell::openSub(w.shell, SubScreen::Shift), "open shift");
        }
        ShiftScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<ShiftScreen*>()) && s->isVisible(); }));
        ShiftScreenState* st = s->state();
        QVERIFY(support::spinUntil([&] { return !st->_loading && st->_shift && st->_history.size() >= 10; }));
        QCOMPARE(s->wideShown(), width >= 1000);
        // The demo's shift of this morning, with every movement of its drawer.
        QCOMPARE(st->_shift->id(), 118);
        const double expected = st->_shift->expectedCash();
        QVERIFY(expected >= 2350000);
        for (const Shift& h : st->_history) QVERIFY(h.closedAt().has_value());
        QLineEdit* counted = nullptr;
        for (auto* e : s->findChildren<QLineEdit*>("shiftCountedEdit"))
            if (e->isVisible()) counted = e;
        QVERIFY(counted);
        counted->setFocus();
        // 4 000 less than expected makes the count short, which brings up the note field filled in
        // next.
        QTest::keyClicks(counted, QString::number(int64_t(expected) - 4000));
        for (auto* e : s->findChildren<QLineEdit*>("shiftNoteEdit"))
            if (e->isVisible()) QTest::keyClicks(e, "Qaytim");
        // Makes the close below the first recorded POST, so at(0) is certain to be it.
        stub->clearRequests();
        // The bar's button is the default; when the desk's panel shows its own, that one is used
        // instead.
        DsButton* close = s->closeBarButton();
        for (auto* b : s->findChildren<DsButton*>("shiftClosePanelButton"))
            if (b->isVisible()) close = b;
        close->tap();
        QVERIFY(support::spinUntil([&] { return !st->_busy && !st->_shift && !stub->requestsTo("GET", "/shifts").empty(); }));
        QCOMPARE(stub->requestsTo("POST", "/shifts/close").at(0).json(),
                 Json({{"counted_cash", int64_t(expected) - 4000}, {"note", "Qaytim"}}));
        bool told = false;
        // Other notices may have been logged on the way, so the closing one is searched for and
        // not expected at a fixed place.
        for (const auto& t : log.shown) told |= t.title == tr_("shiftClosed") && t.subtitle == tr_("shiftDiff") + ": -4 000 so'm";
        QVERIFY(told);
        // The shift just closed comes first in the reloaded history, with its difference of -4000.
        QVERIFY(support::spinUntil([&] { return st->_history.size() >= 11 && st->_history.first().difference() == -4000.0; }));
        // And a new shift opens with what is left in the drawer.
        for (auto* e : s->findChildren<QLineEdit*>("shiftOpeningEdit"))
            if (e->isVisible()) QTest::keyClicks(e, "400000");
        // Puts the amount in the state directly, in the grouped form the field shows, and the
        // opening is then started on the state without the button.
        st->setOpeningText("400 000");
        async::detach(st->_open(), "open");
        QVERIFY(support::spinUntil([&] { return st->_shift && !st->_busy; }));
        QCOMPARE(st->_shift->openingCash(), 400000.0);
        // The key is released while the messenger still exists; it goes at the end of this scope.
        toast::messengerKey().detach();
    }
};

QTEST_MAIN(TstShiftScreen)
#include "tst_shift_screen.moc"
