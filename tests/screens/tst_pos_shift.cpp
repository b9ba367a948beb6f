// The desk's shift tab: keypad typing and its 10-digit limit, the prefill of
// each mode, the quick chips, the difference to the expected cash, the open
// shift's figure rows, the bodies of the open and close writes, what follows
// a success (the reload, the data version, the mode from the reload, the
// reason emptied) and a failure, the busy guard, the following of the
// controller until a tab is used, which tab reacts, the history read, a
// malformed shift, and the whole desk opening and closing a shift.
#include "screens/pos/pos_shift.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/notice_window.h"
#include "support/shown.h"
#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>
#include <mutex>

namespace {

// Extra keys are laid over the defaults, so {"expected_cash", 800000} replaces 2350000 and a new
// key such as "id" 120 or a figure is set the same way. A null in extra stays in the JSON as null;
// a test that needs a key absent erases it from the result.
Json openShift(const Json& extra = Json::object()) {
    Json s = {{"id", 118}, {"status", "open"}, {"opened_at", "2026-12-15T08:05:00+05:00"},
              {"opened_by_name", "Dilnoza Karimova"}, {"opening_cash", 500000}, {"expected_cash", 2350000}};
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    return s;
}

// Press and release go straight to the given widget at its own centre, so no real cursor is
// involved. The widget must exist, because its rect is read before anything is sent.
void click(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// The view of that name as built now (an earlier build waits for its deletion, hidden).
template <class T = PosTap>
T* named(QWidget* root, const QString& name) {
    return support::visibleChild<T>(root, name);
}

// The screen under a navigator with its notices recorded.
struct Desk {
    // The window comes first because root refers into it and the toast log is built on root.
    // Members go in reverse order, so the log is gone before the window.
    support::NoticeWindow w;
    Navigator& root = w.root;
    std::unique_ptr<support::ToastLog> toasts;
    PosController ctl;
    // Null until open() has run. It is a raw pointer, so a test that deletes the screen must set
    // it back to null itself.
    PosShift* view = nullptr;

    // The log sits in a unique_ptr so that it can be created here, after the keys are attached,
    // and not in the member initialisers.
    Desk() {
        w.attachKeys();
        toasts = std::make_unique<support::ToastLog>(&root);
    }
    // Members are destroyed only after this body, so the window is hidden while the controller and
    // the toast log still exist.
    ~Desk() {
        root.hide();
    }
    // The controller's shift read first, then the screen opened on it.
    void open() {
        // Awaited before the screen is built, so the form starts in the mode and with the prefill
        // of the shift that the service answers. The answer must therefore be set before open() is
        // called.
        support::await(ctl.loadShift());
        view = new PosShift(&ctl, QStringLiteral("Sardor Aliyev"));
        root.setFirst(view);
        root.resize(1280, 736);
        root.show();
    }
    PosShiftState* st() const { return view->state(); }
    // Replaces the entry instead of adding to it: chip(0) empties whatever was prefilled, then
    // every character goes in as its own key press. An empty string thus leaves an empty entry. No
    // tab is touched, so the form keeps following the controller.
    void type(const QString& digits) const {
        st()->chip(0);
        for (QChar c : digits) st()->key(QString(c));
    }
    PosTap* tap(const QString& name) const { return named(view, name); }
    QString shown(const QString& name) const {
        auto* l = named<PosLabel>(view, name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Each toast becomes one string of tone, title and subtitle joined by bars, which lets a test
    // look for a whole notice with a single contains().
    QStringList notices() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
};

} // namespace

class TstPosShift : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // Written here and read by the service's thread.
    std::mutex mu;
    // The whole body of the current-shift answer, not just the shift: a null under "shift" means
    // that none is open.
    Json current = Json{{"shift", nullptr}};

    // Called from the test and also from the write handlers on the service's thread, hence the
    // lock. The new answer counts from the next read on; a screen already open learns of it only
    // through another loadShift().
    void setCurrent(const Json& answer) {
        std::lock_guard lock(mu);
        current = answer;
    }
    void answerShift(const Json& shift) { setCurrent(Json{{"shift", shift}}); }
    // Matches the path exactly and without its query: "/shifts" finds "/shifts?limit=1" but does
    // not count the reads of "/shifts/current".
    size_t count(const char* method, const char* path) const { return stub->requestsTo(method, path).size(); }

private slots:
    // The bundled fonts, as the app loads them at start: the wrap tests measure texts in them.
    void initTestCase() { fonts::loadBundled(); }
    // Runs before every test and every data row. The service is started first because the routes
    // are registered on its stub, and the answer is set back to no shift because the same object
    // serves all the tests. A test may register a route again to replace one of these defaults.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        setCurrent(Json{{"shift", nullptr}});
        // The answer is looked up at request time, so a test changes what the next read sees
        // without registering the route again.
        stub->on("GET", "/shifts/current", [this](const support::RecordedRequest&) {
            std::lock_guard lock(mu);
            return support::StubReply::json(current);
        });
        stub->onJson("GET", "/shifts", Json::array());
        stub->onJson("GET", "/products", Json::array());
    }
    // Qt Test runs this after a failed test too, so a manual clock set in one test cannot freeze
    // the animations of the next.
    void cleanup() {
        anim::AnimClock::setManual(false);
        clock_::reset();
        stopService(50);
    }

    // A lone zero is replaced by the next digit, so 0, 0, 5 ends as 5, and "00" on an empty entry
    // collapses to a single 0. The limit works digit by digit: nine digits plus "00" would make
    // eleven, so one zero is taken and the other dropped.
    void keys_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("digits");
        QTest::newRow("leading zeros dropped") << "" << QStringList{"0", "0", "5"} << "5";
        QTest::newRow("00 on empty gives 0") << "" << QStringList{"00"} << "0";
        QTest::newRow("00 appends two zeros") << "5" << QStringList{"00"} << "500";
        QTest::newRow("an eleventh digit is dropped") << "1234567890" << QStringList{"1"} << "1234567890";
        QTest::newRow("00 at nine digits keeps ten") << "123456789" << QStringList{"00"} << "1234567890";
        QTest::newRow("del removes the last") << "120" << QStringList{"del"} << "12";
        QTest::newRow("del on empty") << "" << QStringList{"del"} << "";
        QTest::newRow("a key that is no digit types nothing") << "12" << QStringList{"a", "-", "\u00D7"} << "12";
    }
    void keys() {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, digits);
        Desk d;
        d.open();
        d.type(start);
        // The starting entry is itself typed key by key, so it is checked first; otherwise a wrong
        // start could pass for a wrong key.
        QCOMPARE(d.st()->digits(), start);
        for (const QString& k : keys) d.st()->key(k);
        QCOMPARE(d.st()->digits(), digits);
        // An empty entry converts to 0 and therefore reads "0" on screen. Ten digits can exceed a
        // 32-bit int, hence toLongLong.
        QCOMPARE(d.view->amountText(), i18n::group(double(digits.toLongLong())));
    }

    void keypadTapsReachTheEntry() {
        Desk d;
        d.open();
        // The entry goes 0, 5, 500, 50000, 500000 and, after the delete, 50000. The first zero is
        // replaced by the 5, so it leaves no trace.
        for (const char* k : {"posKey-0", "posKey-5", "posKey-00", "posKey-00", "posKey-0", "posKey-del"})
            click(named(d.view->keypad(), k));
        QCOMPARE(d.st()->digits(), QStringLiteral("50000"));
        QCOMPARE(d.view->amountText(), QStringLiteral("50 000"));
        // At the desk's size of 1280 by 736 the keys keep their full height.
        QCOMPARE(d.view->keyHeight(), PosShift::kKeyHeight);
    }

    // Only a positive amount of at most ten digits is prefilled. 12345678901 has eleven and gives
    // an empty entry; it is not cut down to ten digits, which would show a wrong sum.
    void prefill_data() {
        QTest::addColumn<Json>("expected");  // null: the key absent
        QTest::addColumn<QString>("digits");
        QTest::newRow("whole") << Json(2350000) << "2350000";
        QTest::newRow("a half rounds up") << Json(1012000.5) << "1012001";
        QTest::newRow("below a half rounds down") << Json(1012000.49) << "1012000";
        QTest::newRow("absent") << Json() << "";
        QTest::newRow("zero") << Json(0) << "";
        QTest::newRow("negative: empty, never a sign") << Json(-25000) << "";
        QTest::newRow("more than ten digits") << Json(12345678901.0) << "";
        QTest::newRow("not a number") << Json("ko'p") << "";
    }
    void prefill() {
        QFETCH(Json, expected);
        QFETCH(QString, digits);
        Json shift = openShift();
        // Erased rather than set to null, so that the row without a value tests a key that is
        // really absent.
        shift.erase("expected_cash");
        if (!expected.is_null()) shift["expected_cash"] = expected;
        answerShift(shift);
        Desk d;
        d.open();
        // The open status of the shift alone puts the form in close mode, even when its expected
        // cash is missing or unusable.
        QVERIFY(d.st()->closeMode());
        QCOMPARE(d.st()->digits(), digits);
        // The open form starts empty; back on the close form the prefill is there again.
        d.type("777");
        d.st()->tapTab(true);
        QCOMPARE(d.st()->digits(), digits);
        // An empty entry counts as 0 in the difference, which need not match the expected cash, as
        // in the row with -25000. The check for an even drawer therefore holds only for rows with
        // a prefill.
        if (digits.isEmpty()) return;
        // Typed as it is prefilled, the drawer is even.
        QCOMPARE(d.st()->difference().d, int64_t(0));
        QCOMPARE(d.view->diffBox()->heading(), QStringLiteral("Farq · Pul to'g'ri keldi"));
        QCOMPARE(d.view->diffBox()->amount(), QStringLiteral("0"));
    }

    // With no shift, the default answer of init(), the screen opens in open mode. The entry is
    // empty, not "0": the digits are an empty string while the amount label still reads 0.
    void openFormStartsEmpty() {
        Desk d;
        d.open();
        QVERIFY(!d.st()->closeMode());
        QCOMPARE(d.st()->digits(), QString());
        QCOMPARE(d.view->amountText(), QStringLiteral("0"));
        QCOMPARE(d.shown("posShiftEntryLabel"), QStringLiteral("Boshlang'ich pul"));
        QCOMPARE(d.shown("posShiftCaption"), QStringLiteral("so'm · naqd pul"));
        QCOMPARE(d.shown("posShiftKeypadHeading"), QStringLiteral("Kassadagi pulni tering"));
        // The difference box and the reason field exist in both modes and are hidden here.
        // isVisibleTo looks at the hidden state up to the screen, so the result does not depend on
        // the window being exposed.
        QVERIFY(!d.view->diffBox()->isVisibleTo(d.view));
        QVERIFY(!d.view->noteField()->isVisibleTo(d.view));
        QVERIFY(named<QWidget>(d.view, "posShiftPrompt"));
        // The seller's name is the one passed to the screen's constructor; the service is not
        // asked for it.
        QCOMPARE(d.shown("posShiftValue-seller"), QStringLiteral("Sardor Aliyev"));
    }

    // In open mode the chips are two fixed sums and a clear; in close mode they are the expected
    // cash, that sum rounded down to a whole million, and a clear. The clear chip is simply a chip
    // with value 0.
    void chips_data() {
        QTest::addColumn<Json>("shift");  // null: none
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("digits");
        const QStringList open{"200 000", "500 000", "Tozalash"};
        QTest::newRow("open: 500 000") << Json() << open << QList<qint64>{200000, 500000, 0} << 1 << "500000";
        QTest::newRow("open: clear") << Json() << open << QList<qint64>{200000, 500000, 0} << 2 << "";
        // 3456700 holds three whole millions, so the middle chip offers 3 000 000.
        QTest::newRow("close: expected") << openShift({{"expected_cash", 3456700}})
                                         << QStringList{"Kutilgan", "3 000 000", "Tozalash"}
                                         << QList<qint64>{3456700, 3000000, 0} << 0 << "3456700";
        QTest::newRow("close: whole millions") << openShift({{"expected_cash", 3456700}})
                                               << QStringList{"Kutilgan", "3 000 000", "Tozalash"}
                                               << QList<qint64>{3456700, 3000000, 0} << 1 << "3000000";
        QTest::newRow("close: below a million reads 0 and clears")
            << openShift({{"expected_cash", 800000}}) << QStringList{"Kutilgan", "0", "Tozalash"}
            << QList<qint64>{800000, 0, 0} << 1 << "";
        // The whole millions are rounded towards minus infinity: -2500 becomes -1 000 000, not 0.
        // The entry cannot hold a sign, so a tap on a chip with a negative value empties it.
        QTest::newRow("close: a negative expected clears") << openShift({{"expected_cash", -2500}})
                                                           << QStringList{"Kutilgan", "-1 000 000", "Tozalash"}
                                                           << QList<qint64>{-2500, -1000000, 0} << 0 << "";
    }
    void chips() {
        QFETCH(Json, shift);
        QFETCH(QStringList, labels);
        QFETCH(QList<qint64>, values);
        QFETCH(int, tap);
        QFETCH(QString, digits);
        if (!shift.is_null()) answerShift(shift);
        Desk d;
        d.open();
        QStringList gotLabels;
        QList<qint64> gotValues;
        for (const auto& c : d.st()->chips()) {
            gotLabels << c.label;
            gotValues << c.value;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotValues, values);
        // The chips on screen carry the same labels, and a tap sets the entry.
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(d.tap("posShiftChip-" + QString::number(i))->property("label").toString(), labels[i]);
        // Typed first so that the tap has something to change: in close mode the expected cash is
        // already prefilled, and the first chip would otherwise seem to work without doing
        // anything.
        d.type("123");
        click(d.tap("posShiftChip-" + QString::number(tap)));
        QCOMPARE(d.st()->digits(), digits);
    }

    // The difference is the counted cash minus the expected cash: 1000000 - 1012000 = -12000 is
    // short, 1012500 - 1012000 = +500 is over. The minus is the typographic sign U+2212, not a
    // hyphen, so a text comparison with "-" would fail.
    void difference_data() {
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("amount");
        QTest::newRow("short") << 1012000.0 << "1000000" << "Farq · Kamomad" << "\u2212" << "bad" << "\u221212 000";
        QTest::newRow("over") << 1012000.0 << "1012500" << "Farq · Ortiqcha" << "+" << "warn" << "+500";
        QTest::newRow("even") << 1012000.0 << "1012000" << "Farq · Pul to'g'ri keldi" << "\u2713" << "ok" << "0";
        // The comparison uses the expected cash after rounding: 999.5 becomes 1000, which makes a
        // typed 1000 even. Unrounded it would be over by half a unit that nobody can type.
        QTest::newRow("even with the rounded expected") << 999.5 << "1000" << "Farq · Pul to'g'ri keldi" << "\u2713" << "ok" << "0";
        QTest::newRow("nothing typed") << 2350000.0 << "" << "Farq · Kamomad" << "\u2212" << "bad" << "\u22122 350 000";
    }
    void difference() {
        QFETCH(double, expected);
        QFETCH(QString, typed);
        QFETCH(QString, heading);
        QFETCH(QString, symbol);
        QFETCH(QString, tone);
        QFETCH(QString, amount);
        answerShift(openShift({{"expected_cash", expected}}));
        Desk d;
        d.open();
        // Typing an empty string clears the prefill, so the row with nothing typed stands for an
        // emptied entry counted as 0.
        d.type(typed);
        const PosShiftDiffBox* box = d.view->diffBox();
        QCOMPARE(box->heading(), heading);
        QCOMPARE(box->symbol(), symbol);
        QCOMPARE(box->tone(), tone);
        QCOMPARE(box->amount(), amount);
        // The reason field is there whatever the difference.
        QVERIFY(d.view->noteField()->isVisibleTo(d.view));
    }

    void differenceColoursMoveIn200ms() {
        answerShift(openShift());
        Desk d;
        d.open();
        // The window is exposed while time still runs normally; only then are the clocks stopped,
        // so that the mix can be compared exactly at chosen moments.
        QVERIFY(QTest::qWaitForWindowExposed(&d.root));
        clock_::setManual(1'000'000, 1'000'000);
        anim::AnimClock::setManual(true);
        QCOMPARE(d.view->diffBox()->tone(), QStringLiteral("ok"));
        // A 5 after the prefilled 2350000 makes 23500005, far over the expected cash. The tone
        // changes at once, while the mix starts at 0 and moves with the animation clock.
        d.st()->key("5");
        QCOMPARE(d.view->diffBox()->tone(), QStringLiteral("warn"));
        QCOMPARE(d.view->diffBox()->mix(), 0.0);
        anim::AnimClock::advance(100);
        QVERIFY(d.view->diffBox()->mix() > 0 && d.view->diffBox()->mix() < 1);
        // 100 + 110 = 210 ms, just past the 200 ms of the change, so the mix must have reached its
        // end.
        anim::AnimClock::advance(110);
        QCOMPARE(d.view->diffBox()->mix(), 1.0);
        // The same tone again starts nothing.
        d.st()->key("5");
        QCOMPARE(d.view->diffBox()->mix(), 1.0);
    }

    // Sign and tone depend on the rounded amount: 0.4 rounds to 0 and shows neither, 319999.5
    // shows +320 000. Refunds and expenses are shown as minus their absolute value, so -68000 and
    // the text "68000" read the same. The opening cash carries no sign and no tone.
    void figures_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");  // null: absent
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tone");
        QTest::newRow("cash sales absent") << "cash_sales" << Json() << "0" << "";
        QTest::newRow("cash sales zero") << "cash_sales" << Json(0) << "0" << "";
        QTest::newRow("cash sales below a half") << "cash_sales" << Json(0.4) << "0" << "";
        QTest::newRow("cash sales") << "cash_sales" << Json(1640000) << "+1 640 000" << "ok";
        QTest::newRow("debt paid, rounded") << "debt_paid" << Json(319999.5) << "+320 000" << "ok";
        QTest::newRow("refunded absent") << "refunded" << Json() << "0" << "";
        QTest::newRow("refunded") << "refunded" << Json(42000) << "\u221242 000" << "bad";
        QTest::newRow("expenses, its absolute value") << "expenses" << Json(-68000) << "\u221268 000" << "bad";
        QTest::newRow("expenses as text") << "expenses" << Json("68000") << "\u221268 000" << "bad";
        QTest::newRow("opening absent") << "opening_cash" << Json() << "0" << "";
        QTest::newRow("opening") << "opening_cash" << Json(500000) << "500 000" << "";
        QTest::newRow("opening of a wrong type") << "opening_cash" << Json::array({1}) << "0" << "";
    }
    void figures() {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QFETCH(QString, tone);
        Json shift = openShift();
        // The fixture contains opening_cash by default, so the key is removed first to make its
        // absent row real.
        shift.erase(key.toStdString());
        if (!value.is_null()) shift[key.toStdString()] = value;
        answerShift(shift);
        Desk d;
        d.open();
        QStringList keys;
        for (const auto& f : d.st()->figures()) {
            keys << f.key;
            // The other rows are skipped for the value check, but their keys are still collected.
            if (f.key != key) continue;
            QCOMPARE(f.value, shown);
            QCOMPARE(f.tone, tone);
        }
        // Besides fixing the order of the rows, this proves that the tested key was met in the
        // loop; without it a missing row would pass unnoticed.
        QCOMPARE(keys, (QStringList{"opening_cash", "cash_sales", "debt_paid", "refunded", "expenses"}));
        QCOMPARE(d.shown("posShiftValue-" + key), shown);
        // The same in every row: the expected cash is taken from the shift as sent, not added up
        // from the figures above it.
        QCOMPARE(named<QWidget>(d.view, "posShiftExpected")->accessibleName(), QStringLiteral("2 350 000"));
    }

    void openShiftBlock() {
        // The half is rounded up to 2350001 both in the figure on screen and in the state's
        // expectedRounded().
        answerShift(openShift({{"expected_cash", 2350000.5}}));
        Desk d;
        d.open();
        const QString line = d.shown("posShiftLine");
        QCOMPARE(line, QStringLiteral("Smena ochiq · Ochdi: Dilnoza Karimova · 15.12 08:05"));
        QVERIFY(d.view->findChild<PosLiveDot*>());
        QCOMPARE(named<QWidget>(d.view, "posShiftExpected")->accessibleName(), QStringLiteral("2 350 001"));
        QVERIFY(named<QWidget>(d.view, "posShiftExpectedBox"));
        // The prompt to count the drawer and the open shift's block exclude each other.
        QVERIFY(!named<QWidget>(d.view, "posShiftPrompt"));
        QCOMPARE(d.shown("posShiftEntryLabel"), QStringLiteral("Sanadim"));
        QCOMPARE(d.shown("posShiftKeypadHeading"), QStringLiteral("Sanalgan pulni tering"));
        QCOMPARE(d.st()->expectedRounded(), int64_t(2350001));
        // Without its opener's name the line names the seller, and without a time it has none.
        answerShift(openShift({{"opened_by_name", nullptr}, {"opened_at", "soon"}}));
        // The open screen picks up the new shift from the controller by itself; nothing here
        // rebuilds it. "soon" cannot be read as a time, so the line ends after the name.
        support::await(d.ctl.loadShift());
        QCOMPARE(d.shown("posShiftLine"), QStringLiteral("Smena ochiq · Ochdi: Sardor Aliyev"));
    }

    // The bodies are compared as text, so the order of the keys and the whole-number format count
    // too: 500000, not 500000.0. An open with an empty entry still sends its field, as 0.
    void bodies_data() {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("typed");  // "-": nothing typed after the prefill
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("open with nothing typed sends 0") << false << "-" << "" << "/shifts/open" << R"({"opening_cash":0})";
        QTest::newRow("open") << false << "500000" << "" << "/shifts/open" << R"({"opening_cash":500000})";
        QTest::newRow("close as prefilled, no reason") << true << "-" << "" << "/shifts/close" << R"({"counted_cash":2350000})";
        QTest::newRow("close with a trimmed reason") << true << "2338000" << "  5 000 non oldim  " << "/shifts/close"
                                                     << R"({"counted_cash":2338000,"note":"5 000 non oldim"})";
        QTest::newRow("an all-space reason sends no note") << true << "2338000" << "   " << "/shifts/close"
                                                           << R"({"counted_cash":2338000})";
    }
    void bodies() {
        QFETCH(bool, closing);
        QFETCH(QString, typed);
        QFETCH(QString, note);
        QFETCH(QString, path);
        QFETCH(QString, body);
        if (closing) answerShift(openShift());
        stub->onJson("POST", path.toStdString(), {{"shift", nullptr}});
        Desk d;
        d.open();
        QCOMPARE(d.st()->closeMode(), closing);
        if (typed != "-") d.type(typed);
        // Typed only when the row has a reason, because the field is hidden on the open form.
        if (!note.isEmpty()) QTest::keyClicks(d.view->noteField(), note);
        // The state keeps the reason exactly as typed, spaces included; trimming takes place only
        // when the body is built. "   " is thus held as three spaces and sent as no note at all.
        QCOMPARE(d.st()->note(), note);
        // The button's taps are handled by its inner tapper, so the click must go there and not to
        // the button itself.
        click(named<PosPrimary>(d.view, "posShiftPrimary")->tapper());
        QVERIFY(support::spinUntil([&] { return !d.st()->busy(); }, 3000));
        const auto sent = stub->requestsTo("POST", path.toStdString());
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].body), body);
        // The other write was not called, so the mode alone decides which of the two goes out.
        QCOMPARE(count("POST", closing ? "/shifts/open" : "/shifts/close"), size_t(0));
    }

    void afterSuccess_data() {
        QTest::addColumn<bool>("closing");
        QTest::newRow("open") << false;
        QTest::newRow("close") << true;
    }
    void afterSuccess() {
        QFETCH(bool, closing);
        if (closing) answerShift(openShift());
        // The write's own answer says the opposite of the reload: the reload wins.
        const Json reloaded = closing ? Json(nullptr) : openShift({{"expected_cash", 700000}});
        // The handler changes the current shift before it answers the write, so the reload that
        // follows is sure to read the new state.
        stub->on("POST", closing ? "/shifts/close" : "/shifts/open", [this, reloaded, closing](const support::RecordedRequest&) {
            setCurrent(Json{{"shift", reloaded}});
            return support::StubReply::json({{"shift", openShift({{"status", closing ? "open" : "closed"}})}});
        });
        Desk d;
        d.open();
        // The close keeps its prefill of 2350000 and only gets a reason; the open needs a sum of
        // its own.
        if (!closing) d.type("500000");
        else d.st()->setNote("Non oldim");
        // Taken right before the click, so that the reads made while opening the desk do not count
        // towards the submit.
        const size_t reads = count("GET", "/shifts/current");
        const int version = Session::dataVersion();
        click(named<PosPrimary>(d.view, "posShiftPrimary")->tapper());
        // Checked before the event loop runs again: the form must be busy from the tap itself, or
        // a quick second tap could send the write twice.
        QVERIFY(d.st()->busy());
        QVERIFY(named<PosPrimary>(d.view, "posShiftPrimary")->spinner());
        QVERIFY(support::spinUntil([&] { return !d.st()->busy(); }, 3000));
        QCOMPARE(count("GET", "/shifts/current"), reads + 1);
        QCOMPARE(Session::dataVersion(), version + 1);
        // The mode turns over: after a close the open form stands there, after an open the close
        // form.
        QCOMPARE(d.st()->closeMode(), !closing);
        // After an open the entry is the reloaded expected cash, 700000, and not the 500000 just
        // typed.
        QCOMPARE(d.st()->digits(), closing ? QString() : QStringLiteral("700000"));
        // The notice names the amount that was submitted, 2350000 or 500000, although the form
        // already shows the next entry by then.
        QVERIFY(d.notices().contains("ok|" + QString(closing ? "Smena yopildi" : "Smena ochildi") + "|" +
                                     i18n::fmt(closing ? 2350000 : 500000)));
        // A close empties its reason, in the state and in the field.
        QCOMPARE(d.st()->note(), QString());
        QCOMPARE(d.view->noteField()->text(), QString());
        QVERIFY(!d.st()->manual());
    }

    // Both statuses expect the same subtitle: the message of the answer is shown as sent, for a
    // refusal and for a server error alike.
    void failureKeepsTheForm_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("refused") << 409 << "Smena allaqachon yopilgan";
        QTest::newRow("server error") << 500 << "Smena allaqachon yopilgan";
    }
    void failureKeepsTheForm() {
        QFETCH(int, status);
        QFETCH(QString, subtitle);
        answerShift(openShift());
        stub->onJson("POST", "/shifts/close", {{"error", "shift_closed"}, {"message", subtitle.toStdString()}}, status);
        Desk d;
        d.open();
        d.type("2338000");
        QTest::keyClicks(d.view->noteField(), "Non oldim");
        const size_t reads = count("GET", "/shifts/current");
        const int version = Session::dataVersion();
        click(named<PosPrimary>(d.view, "posShiftPrimary")->tapper());
        QVERIFY(support::spinUntil([&] { return !d.st()->busy(); }, 3000));
        QCOMPARE(count("POST", "/shifts/close"), size_t(1));
        // Exactly one notice, the failure; no success toast comes before or after it.
        QCOMPARE(d.toasts->shown.size(), qsizetype(1));
        QCOMPARE(d.toasts->shown[0].tone, QStringLiteral("bad"));
        QCOMPARE(d.toasts->shown[0].subtitle, subtitle);
        QVERIFY(d.st()->closeMode());
        // The sum and the reason stay, so the seller can try again without counting or typing
        // anew.
        QCOMPARE(d.st()->digits(), QStringLiteral("2338000"));
        QCOMPARE(d.view->noteField()->text(), QStringLiteral("Non oldim"));
        // A failed write changed nothing, so there is neither a reload nor a new data version that
        // would make other screens read again.
        QCOMPARE(count("GET", "/shifts/current"), reads);
        QCOMPARE(Session::dataVersion(), version);
        // The button takes taps again.
        QVERIFY(named<PosPrimary>(d.view, "posShiftPrimary")->tapEnabled());
    }

    void busyIgnoresTapsAndTheController() {
        answerShift(openShift());
        // The close is not answered until the flag is set. The other routes still answer
        // meanwhile, which lets the shift be read below while the write hangs.
        const support::Release release = support::holdRoute(*stub, "POST", "/shifts/close", {{"shift", nullptr}});
        Desk d;
        d.open();
        // Detached instead of awaited, because the submit cannot finish before the release. It
        // runs up to its first wait at once, so busy is already set on the next line.
        async::detach(d.st()->submit(), "test");
        QVERIFY(d.st()->busy());
        QVERIFY(!named<PosPrimary>(d.view, "posShiftPrimary")->tapEnabled());
        // The first request must have arrived before the second submit is tried; only then does
        // the final count of 1 show that the second one sent nothing.
        QVERIFY(support::spinUntil([&] { return count("POST", "/shifts/close") == 1; }, 3000));
        async::detach(d.st()->submit(), "test");
        // Meanwhile the shift closes elsewhere: the form waits for the submit.
        setCurrent(Json{{"shift", nullptr}});
        support::await(d.ctl.loadShift());
        QVERIFY(d.st()->closeMode());
        *release = true;
        QVERIFY(support::spinUntil([&] { return !d.st()->busy(); }, 3000));
        QCOMPARE(count("POST", "/shifts/close"), size_t(1));
        // Once the submit ends, the form takes its mode from the submit's own reload, which finds
        // no shift.
        QVERIFY(!d.st()->closeMode());
    }

    void closeWithoutAShiftSendsNothing() {
        answerShift(openShift());
        Desk d;
        d.open();
        // The form is already in close mode; the tap only marks a tab as used, which stops the
        // form from following the controller when the shift disappears below.
        d.st()->tapTab(true);  // a tab used: the form stays on close
        setCurrent(Json{{"shift", nullptr}});
        support::await(d.ctl.loadShift());
        QVERIFY(d.st()->closeMode());
        // Without a shift the card asks for the drawer's cash again.
        QVERIFY(named<QWidget>(d.view, "posShiftPrompt"));
        // Returns without a request, a toast or a lasting busy state. The form is in close mode,
        // yet there is no shift to close.
        support::await(d.st()->submit());
        QVERIFY(!d.st()->busy());
        QCOMPARE(count("POST", "/shifts/close"), size_t(0));
        QVERIFY(d.toasts->shown.isEmpty());
    }

    // Each of the two reasons not to follow is tested alone, so that neither can hide behind the
    // other.
    void syncFollowsTheController_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("follows");
        QTest::newRow("follows") << false << false << true;
        QTest::newRow("a tab was used") << true << false << false;
        QTest::newRow("a submit runs") << false << true << false;
    }
    void syncFollowsTheController() {
        QFETCH(bool, manual);
        QFETCH(bool, busy);
        QFETCH(bool, follows);
        // Held in every row, but only the submitting row waits on it; in the others nothing is
        // ever posted.
        const support::Release release = support::holdRoute(*stub, "POST", "/shifts/open", {{"shift", nullptr}});
        Desk d;
        d.open();
        // The tab comes before the typing, since a tap on it resets the entry and would wipe the
        // 42.
        if (manual) d.st()->tapTab(false);
        d.type("42");
        if (busy) async::detach(d.st()->submit(), "test");
        QCOMPARE(d.st()->manual(), manual);
        // A shift opened on another device.
        answerShift(openShift({{"expected_cash", 612000}}));
        support::await(d.ctl.loadShift());
        QCOMPARE(d.st()->closeMode(), follows);
        // Following replaces the typed 42 with the new shift's expected cash; otherwise the typed
        // digits stay untouched.
        QCOMPARE(d.st()->digits(), follows ? QStringLiteral("612000") : QStringLiteral("42"));
        // The figures show whatever the mode: the information card follows the shift.
        *release = true;
        // Lets the running submit finish before the desk is destroyed. In the rows without a
        // submit this is true at once.
        QVERIFY(support::spinUntil([&] { return !d.st()->busy(); }, 3000));
    }

    // The tab that reacts is the one that fits the shift's state, which is also the raised one;
    // the other is shown but takes no tap. With a shift open, for example, the open tab is dead.
    void whichTabReacts_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("closeTab");
        QTest::addColumn<bool>("reacts");
        QTest::newRow("open shift: the close tab") << true << true << true;
        QTest::newRow("open shift: the open tab") << true << false << false;
        QTest::newRow("no shift: the open tab") << false << false << true;
        QTest::newRow("no shift: the close tab") << false << true << false;
    }
    void whichTabReacts() {
        QFETCH(bool, open);
        QFETCH(bool, closeTab);
        QFETCH(bool, reacts);
        if (open) answerShift(openShift());
        Desk d;
        d.open();
        const QString name = closeTab ? "posShiftTab-close" : "posShiftTab-open";
        PosTap* tab = d.tap(name);
        QVERIFY(tab);
        QCOMPARE(tab->hasTap(), reacts);
        QCOMPARE(tab->property("raised").toBool(), open == closeTab);
        // A 9 is neither of the two prefills, so the digits afterwards tell whether the tap reset
        // the entry or did nothing.
        d.type("9");
        click(tab);
        QCOMPARE(d.st()->manual(), reacts);
        QCOMPARE(d.st()->closeMode(), open);
        // A tap prefills: close mode gets the expected cash back, open mode its empty entry.
        QCOMPARE(d.st()->digits(), reacts ? (open ? QStringLiteral("2350000") : QString()) : QStringLiteral("9"));
        // Looked up again by name, since the tab found before the tap may have been replaced by a
        // rebuild.
        QVERIFY(d.tap(name)->property("raised").toBool() == (open == closeTab));
    }

    void manualHoldsUntilTheNextSubmit() {
        // The open puts a shift in place for the reload while its own answer says null, so the
        // close mode at the end can only come from the reload.
        stub->on("POST", "/shifts/open", [this](const support::RecordedRequest&) {
            setCurrent(Json{{"shift", openShift()}});
            return support::StubReply::json({{"shift", nullptr}});
        });
        Desk d;
        d.open();
        // There is no shift, so the mode does not change; the tap only marks the tab as used.
        d.st()->tapTab(false);
        QVERIFY(d.st()->manual());
        // A shift opened elsewhere does not switch the form.
        answerShift(openShift({{"id", 120}}));
        support::await(d.ctl.loadShift());
        QVERIFY(!d.st()->closeMode());
        // The shift that was opened elsewhere is removed again, so the submit below starts from a
        // desk without one.
        setCurrent(Json{{"shift", nullptr}});
        support::await(d.ctl.loadShift());
        // The next successful submit sets the mode from its reload; a tab stays used.
        support::await(d.st()->submit());
        QVERIFY(d.st()->closeMode());
        QCOMPARE(d.st()->digits(), QStringLiteral("2350000"));
        QVERIFY(d.st()->manual());
    }

    // A counted cash of 0 is a result and gets its row, while a missing one gives no row at all;
    // the two must not be mixed up. An answer that is no list, or a failed read, ends like an
    // empty history.
    void lastShift_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("row");  // "<none>": not shown
        QTest::newRow("counted") << 200 << Json::array({{{"id", 117}, {"status", "closed"}, {"counted_cash", 1880000.5}}})
                                 << "1 880 001";
        QTest::newRow("counted zero") << 200 << Json::array({{{"id", 117}, {"counted_cash", 0}}}) << "0";
        QTest::newRow("no counted cash") << 200 << Json::array({{{"id", 118}, {"status", "open"}}}) << "<none>";
        QTest::newRow("empty") << 200 << Json::array() << "<none>";
        QTest::newRow("not a list") << 200 << Json{{"counted_cash", 5}} << "<none>";
        QTest::newRow("a failure is silent") << 500 << Json{{"message", "xato"}} << "<none>";
    }
    void lastShift() {
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(QString, row);
        stub->onJson("GET", "/shifts", answer, status);
        Desk d;
        d.open();
        // The flag is also set after a failed or unusable answer, so it means that the read is
        // over, not that a shift was found.
        QVERIFY(support::spinUntil([&] { return d.st()->lastRead(); }, 3000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/shifts")[0].target), QStringLiteral("/shifts?limit=1"));
        QCOMPARE(d.shown("posShiftValue-last"), row);
        QVERIFY(d.toasts->shown.isEmpty());
        // Read once: the controller's changes do not read it again.
        support::await(d.ctl.loadShift());
        // Gives an unwanted second read time to reach the service before the requests are counted.
        support::spinFor(30);
        QCOMPARE(count("GET", "/shifts"), size_t(1));
    }

    void lateAnswersAfterTheScreenWent() {
        answerShift(openShift());
        const support::Release history_ = support::holdRoute(*stub, "GET", "/shifts",
                                                             Json::array({{{"counted_cash", 100}}}));
        const support::Release write = support::holdRoute(*stub, "POST", "/shifts/close", {{"shift", nullptr}});
        Desk d;
        d.open();
        PosShiftState* st = d.st();
        // A QPointer turns null when its object is destroyed, which shows below that the state
        // goes together with the screen.
        QPointer<PosShiftState> alive(st);
        async::detach(st->submit(), "test");
        // The write must be on its way before the screen is deleted, otherwise there would be no
        // late answer to test.
        QVERIFY(support::spinUntil([&] { return count("POST", "/shifts/close") == 1; }, 3000));
        const int version = Session::dataVersion();
        const size_t reads = count("GET", "/shifts/current");
        // Both answers are still held at this point, so the history read and the submit each
        // resume after the state they started from is gone.
        delete d.view;
        d.view = nullptr;
        QVERIFY(!alive);
        setCurrent(Json{{"shift", nullptr}});
        *history_ = true;
        *write = true;
        // The write went through: the desk still reads the shift and tells the others.
        QVERIFY(support::spinUntil([&] { return Session::dataVersion() == version + 1; }, 3000));
        // The reload belongs to the controller, which outlives the screen, so the shift it holds
        // is up to date even with no form left to show it.
        QCOMPARE(count("GET", "/shifts/current"), reads + 1);
        QVERIFY(!d.ctl.shift());
    }

    void malformedShiftNeverCrashes_data() {
        QTest::addColumn<Json>("shift");
        QTest::newRow("wrong types") << Json{{"status", 5}, {"opened_by_name", Json::array()}, {"opened_at", 7},
                                             {"opening_cash", Json::object()}, {"expected_cash", "x"}, {"cash_sales", true}};
        // 1e300 and -9.3e18 lie outside the range of a 64-bit integer, whose minimum is about
        // -9.22e18. A plain cast of such a double is undefined in C++, so the rounding has to deal
        // with them beforehand.
        QTest::newRow("huge figures") << Json{{"status", "open"}, {"opening_cash", 1e300}, {"expected_cash", -1e300},
                                              {"cash_sales", 1e300}, {"refunded", -9.3e18}};
        // The controller still holds a shift here, but it is not open, so the form must go by the
        // status and not by the mere presence of a shift.
        QTest::newRow("not open") << Json{{"status", "closed"}, {"expected_cash", 1000}};
        QTest::newRow("empty") << Json::object();
    }
    void malformedShiftNeverCrashes() {
        QFETCH(Json, shift);
        answerShift(shift);
        Desk d;
        d.open();
        QVERIFY(d.ctl.shift());
        QCOMPARE(d.st()->closeMode(), d.st()->isOpen());
        d.st()->tapTab(true);
        d.st()->tapTab(false);
        // The chip values come from the malformed figures themselves, so sums far beyond ten
        // digits are offered to the entry, which must keep to its limit.
        for (int i = 0; i < 3; ++i) d.st()->chip(d.st()->chips()[i].value);
        d.st()->key("9");
        QVERIFY(d.st()->digits().size() <= PosShiftState::kMaxDigits);
        // The two calls are made just to see that they return; their results are not compared,
        // since such input has no meaningful figures.
        d.st()->difference();
        d.st()->figures();
        QVERIFY(d.view->isVisible());
    }

    // The demo shop's shift goes round: its figures add up, a close lands in the
    // history with the counted cash, an open starts from its opening cash, and a
    // cash sale made meanwhile shows in the figures.
    void demoShiftGoesRound() {
        // The stub started by init() is dropped first, so that the demo shop can take its place.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        Desk d;
        d.open();
        QVERIFY(d.st()->closeMode());
        // A copy, because the controller's shift is replaced by the close below.
        const Shift s = *d.ctl.shift();
        QCOMPARE(s.openedAt(), QStringLiteral("2026-12-15T08:05:00+05:00"));
        // Refunds and expenses are positive amounts that are taken off. The optional figures are
        // dereferenced, so the demo shift must carry all four.
        QCOMPARE(s.expectedCash(), s.openingCash() + *s.cashSales() + *s.debtPaid() - *s.refunded() - *s.expenses());
        // No figure may be zero, or the sum above would hold even if one of them were left out.
        for (const auto& f : d.st()->figures()) QVERIFY2(f.value != "0", qPrintable(f.key));

        d.type("2345000");
        d.st()->setNote("Non oldim");
        support::await(d.st()->submit());
        QVERIFY(!d.ctl.shift());
        QVERIFY(!d.st()->closeMode());
        const QList<Shift> last = support::await(Api::shifts(1));
        QCOMPARE(last.size(), qsizetype(1));
        QCOMPARE(last[0].countedCash(), std::optional<double>(2345000));
        // The counted 2345000 is 5000 below the demo's expected cash; the history gives the
        // shortage with a minus.
        QCOMPARE(last[0].difference(), std::optional<double>(-5000));
        QCOMPARE(last[0].s("note"), QStringLiteral("Non oldim"));

        d.type("400000");
        support::await(d.st()->submit());
        QVERIFY(d.st()->closeMode());
        QCOMPARE(d.ctl.shift()->openingCash(), 400000.0);
        // A new shift has no movements yet, so its expected cash, and with it the prefill, equals
        // the opening cash.
        QCOMPARE(d.st()->digits(), QStringLiteral("400000"));
        // The demo refuses a second open while one runs.
        QVERIFY_THROWS_EXCEPTION(ApiError, support::await(Api::openShift(100)));

        const Sale sale = support::await(Api::createSale(Json::array({{{"product_id", 101}, {"qty", 2}}}), "cash", "shift-demo-1"));
        // Were the total 0, the two comparisons below would hold without the sale having reached
        // the shift.
        QVERIFY(sale.n("total") > 0);
        // The sale is made directly through the API, so the controller has to be told to read the
        // shift again.
        support::await(d.ctl.loadShift());
        QCOMPARE(*d.ctl.shift()->cashSales(), sale.n("total"));
        QCOMPARE(d.ctl.shift()->expectedCash(), 400000 + sale.n("total"));
    }

    // The reason's hint is read whole beside the keypad, in a narrow desk too:
    // a smaller step, then a second line, never an ellipsis.
    void reasonHintIsWhole_data() {
        // The row names give the desk's width and the column the width of the screen alone, 70
        // less: 830 for 900 and 1210 for 1280.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("ru at 900") << "ru" << 830 << 2;
        QTest::newRow("uz at 900") << "uz" << 830 << 2;
        QTest::newRow("ru at 1280") << "ru" << 1210 << 1;
    }
    void reasonHintIsWhole() {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(int, lines);
        // Set before the desk is built, so that its texts are made in this language from the
        // start.
        I18n::setLang(lang);
        // An open shift is needed because the reason field is shown only on the close form.
        answerShift(openShift());
        Desk d;
        d.open();
        // Resized after open(), which sets its own 1280 by 736.
        d.root.resize(width, 600);
        PosShiftNote* note = d.view->noteField();
        QVERIFY(support::spinUntil([&] { return note->isVisible() && note->width() > 0 && d.view->width() == width; }, 3000));
        const QString hint = lang == "ru" ? QStringLiteral("например: купил хлеб на 5 000, потерял чек")
                                          : QStringLiteral("masalan: 5 000 non oldim, chekini yo'qotdim");
        QCOMPARE(note->hint(), hint);
        // A QLineEdit draws its placeholder on a single line, so the field draws the hint itself
        // and the built-in placeholder must stay empty, or both would appear.
        QVERIFY(note->placeholderText().isEmpty());
        // The layout may still be settling on a loaded machine: wait for the fit, then check it.
        QVERIFY(support::spinUntil([&] { return note->hintFit().lines.size() == lines && !note->hintFit().cut; }, 3000));
        const text_fit::Fit f = note->hintFit();
        // The fitted lines together give back the full hint, so no word was lost in the wrapping.
        QCOMPARE(f.shown(), hint);
        QVERIFY(text_fit::linesHeight(f) <= note->height());
        // Typed text takes the hint's place.
        QTest::keyClicks(note, "Non");
        QCOMPARE(note->text(), QStringLiteral("Non"));
        // The language is global, so it is put back for the tests that follow.
        I18n::setLang(QStringLiteral("uz"));
    }

    // ---- the whole desk ----------------------------------------------------------------

    void deskOpensAndClosesAShift() {
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}});
        stub->onJson("GET", "/me/branches", {{"current_id", 1}, {"shops", Json::array({{{"id", 1}, {"name", "Baraka do'koni"}, {"current", true}}})}});
        // The opening cash is echoed from the request into both figures, so the later prefill of
        // 500 000 proves that the typed sum travelled to the service and back. The current shift
        // is set before the answer, in time for the reload.
        stub->on("POST", "/shifts/open", [this](const support::RecordedRequest& r) {
            const Json b = r.json();
            const Json opened = openShift({{"opened_at", "2026-12-15T09:40:00+05:00"}, {"opening_cash", b["opening_cash"]},
                                           {"expected_cash", b["opening_cash"]}});
            setCurrent(Json{{"shift", opened}});
            return support::StubReply::json({{"shift", opened}}, 201);
        });
        stub->on("POST", "/shifts/close", [this](const support::RecordedRequest&) {
            setCurrent(Json{{"shift", nullptr}});
            return support::StubReply::json({{"shift", {{"status", "closed"}}}});
        });
        // Built by hand instead of with Desk, because here the whole shell is under test: it
        // brings its own controller and creates the shift screen itself.
        Navigator root;
        toast::navigatorKey().attach(&root);
        Messenger messenger(&root);
        toast::messengerKey().attach(&messenger);
        support::ToastLog toasts(&root);
        auto* shell = new PosShell;
        root.setFirst(shell);
        root.resize(1280, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(support::spinUntil([&] { return count("GET", "/shifts/current") >= 1 && !shell->controller()->loading(); }, 3000));
        // Looks the label up on every call, because the desk is rebuilt when the shift changes and
        // a kept pointer could refer to the old label.
        auto chip = [&] { return named<PosLabel>(shell, "posShiftText")->text(); };
        QVERIFY(support::spinUntil([&] { return chip() == QStringLiteral("Smena yopiq"); }, 3000));

        // The shift chip leads to the shift tab, on its open form.
        click(named(shell, "posShiftChip"));
        auto* view = named<PosShift>(shell, "posScreen-shift");
        QVERIFY(view);
        QVERIFY(!view->state()->closeMode());
        // The entry grows 5, 500, 50000, 500000.
        for (const char* k : {"posKey-5", "posKey-00", "posKey-00", "posKey-0"}) click(named(shell, k));
        QCOMPARE(view->amountText(), QStringLiteral("500 000"));
        size_t reads = count("GET", "/shifts/current");
        click(named<PosPrimary>(shell, "posShiftPrimary")->tapper());
        // Both conditions are needed: the form is not busy before the submit either, and the mode
        // alone could turn while the submit is still finishing.
        QVERIFY(support::spinUntil([&] { return view->state()->closeMode() && !view->state()->busy(); }, 3000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/shifts/open")[0].body), QStringLiteral(R"({"opening_cash":500000})"));
        QCOMPARE(count("GET", "/shifts/current"), reads + 1);
        // The desk was rebuilt around the same screen, now the close form prefilled with the expected cash.
        QCOMPARE(named<PosShift>(shell, "posScreen-shift"), view);
        QCOMPARE(chip(), QStringLiteral("Smena ochiq · 09:40"));
        QCOMPARE(view->amountText(), QStringLiteral("500 000"));
        QCOMPARE(view->diffBox()->heading(), QStringLiteral("Farq · Pul to'g'ri keldi"));
        QVERIFY(named<QWidget>(shell, "posShiftOpen"));

        // Counted 5 000 short, with the reason typed into its field.
        for (const char* k : {"posKey-del", "posKey-del", "posKey-del", "posKey-del", "posKey-del", "posKey-del"})
            click(named(shell, k));
        // Six deletes have emptied 500000; these keys then give 4, 49, 495, 4950 and 495000.
        for (const char* k : {"posKey-4", "posKey-9", "posKey-5", "posKey-0", "posKey-00"}) click(named(shell, k));
        QCOMPARE(view->amountText(), QStringLiteral("495 000"));
        QCOMPARE(view->diffBox()->heading(), QStringLiteral("Farq · Kamomad"));
        // 495000 counted minus 500000 expected.
        QCOMPARE(view->diffBox()->amount(), QStringLiteral("\u22125 000"));
        // The same pointer is read again after the close, so the field has to survive the rebuild
        // of the desk around it.
        auto* note = named<QLineEdit>(shell, "posShiftNote");
        QTest::keyClicks(note, "Non oldim");
        reads = count("GET", "/shifts/current");
        click(named<PosPrimary>(shell, "posShiftPrimary")->tapper());
        QVERIFY(support::spinUntil([&] { return !view->state()->closeMode() && !view->state()->busy(); }, 3000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/shifts/close")[0].body),
                 QStringLiteral(R"({"counted_cash":495000,"note":"Non oldim"})"));
        QCOMPARE(count("GET", "/shifts/current"), reads + 1);
        QCOMPARE(chip(), QStringLiteral("Smena yopiq"));
        QCOMPARE(view->amountText(), QStringLiteral("0"));
        QCOMPARE(note->text(), QString());
        QVERIFY(named<QWidget>(shell, "posShiftPrompt"));
        QStringList titles;
        for (const auto& t : toasts.shown) titles << t.title;
        // The whole list is compared, so the round trip shows exactly these two notices, in this
        // order.
        QCOMPARE(titles, (QStringList{"Smena ochildi", "Smena yopildi"}));
        root.hide();
        // The keys refer to the local messenger and navigator, so they are detached before both go
        // out of scope.
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
    }
};

// Creates the application object that widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstPosShift)
#include "tst_pos_shift.moc"
