// The home dashboard: its display rules (payments line, figure and unit, the
// sparkline's points and dashes, the hero's boxes per permission, the week's
// bars and today around midnight in Tashkent, the visibility flags), the
// painted cards probed by pixel, and the screen against the stand-in service:
// the load, a failed first load and its retry, a failed refresh, the stock
// fallback's one request, and loads answered out of order.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/uz_calendar.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/dashboard/dashboard_views.h"
#include "ui/anim/anim.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/goal.h"
#include "ui/perf.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shown.h"
#include "support/wait.h"

#include <QDateTime>
#include <QtTest>

#include <atomic>
#include <thread>

using support::RecordedRequest;
using support::StubReply;
using namespace dashboard_screen;
using DashList = QList<QPair<double, double>>;

namespace {

// The sums behind most expected texts below: revenue 1 250 000 against dashAnswer()'s goal of 2
// 000 000 gives 62.5 %, shown as 63 %. "expenses" is 0 here, so the third hero box is the debt
// unless a test changes it.
Json dashToday() {
    return {{"revenue", 1'250'000}, {"profit", 225'000}, {"count", 14}, {"cash", 800'000}, {"card", 300'000},
            {"debt", 150'000}, {"expenses", 0}};
}

// Builds one entry per revenue on consecutive days ending at `last`. For three values and
// 2026-12-15, i = 0 gives addDays(-2), the 13th, and i = 2 gives the 15th itself. An empty list
// gives an empty JSON array, not null.
Json weekOf(const QList<double>& revenues, const QDate& last) {
    Json w = Json::array();
    for (int i = 0; i < revenues.size(); ++i)
        w.push_back({{"day", last.addDays(i - revenues.size() + 1).toString(Qt::ISODate).toStdString()}, {"revenue", revenues[i]}});
    return w;
}

// The week adds up to 3 250 000, which the week card shows as "3.3 mln", and its last day is the
// day init() sets the clock to. "stock_value" 0 counts as a value, so this answer causes no
// request for /products.
Json dashAnswer() {
    return {{"today", dashToday()},
            {"week", weekOf({900'000, 1'100'000, 1'250'000}, QDate(2026, 12, 15))},
            {"daily_goal", 2'000'000},
            {"stock_value", 0}};
}

Json ownerShop() { return {{"id", 1}, {"name", "Baraka do'koni"}}; }
// The "employee" object is what makes the screen show the role card; ownerShop() has none. An
// empty `perms` still sends a JSON array.
Json employeeShop(const QStringList& perms, const char* name = "Dilnoza") {
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 5}, {"name", name}, {"permissions", list}}}};
}

// Noon of 2026-12-15 in Tashkent.
constexpr int64_t kNoonUz = 1'797'318'000'000LL;

// Takes its parts as UTC, not as the machine's zone, so the midnight rows give the same instants
// on a machine in any zone.
int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not once per slot, so every row starts
// from a reset state and its own service. A slot named with `_data` supplies the rows for the slot
// of the same name.
class TstDashboard : public QObject, public support::ServiceFixture {
    Q_OBJECT

    bool signIn(const Json& shop = ownerShop()) {
        // Brings up the service, signs in, and leaves the request log empty, so tests can count
        // requests from zero. Tests set their own "/dashboard" answer after this call; set
        // earlier, it would also serve the sign-in's prefetch.
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", shop);
        Session::init();
        support::await(Session::loginSuccess("tok-1", shop));
        // The sign-in's prefetch of the offline lists reads /dashboard last: it lands before the screen's own.
        support::spinUntil([&] { return !stub->requestsTo("GET", "/dashboard").empty(); }, 3000);
        // The wait above ends when the request is recorded, which can be before its answer has
        // been handled. These extra 20 ms let that work finish before the log is cleared.
        support::spinFor(20);
        stub->clearRequests();
        return true;
    }
    // `screen` is created by its member initializer, so it exists before the constructor body
    // mounts it. The default width of 420 is below the 900 at which listPadding() switches to its
    // wide margins.
    struct Host : support::NoticeWindow {
        DashboardScreen* screen = new DashboardScreen(QStringLiteral("home-1"));
        explicit Host(int width = 420) { mount(screen, width, 900); }
    };
    // Waits for visible content and for no load still running. Both are needed: content stays on
    // screen during a refresh, and a load can also end in the error view. content() is tested for
    // null first because there is none before the first answer.
    static bool showing(Host& h) {
        return support::spinUntil([&] {
            return h.screen->content() && h.screen->content()->isVisible() && h.screen->state()->_running == 0;
        });
    }
    // Gives an empty string when no visible figure exists, so a missing card fails the caller's
    // comparison instead of dereferencing null.
    QString heroFigure(Host& h) {
        auto* f = support::visibleChild<HeroFigure>(h.screen, "heroFigure");
        return f ? f->finalText() : QString();
    }

private slots:
    // The manual clock is set after the reset, so that the reset cannot undo it. Tests that need
    // another moment call setManual() again before building their card.
    void init() {
        support::resetAll();
        clock_::setManual(kNoonUz, 1'000'000);
    }
    void cleanup() {
        clock_::reset();
        stopService(50);
    }

    // ---- rules ---------------------------------------------------------------

    void paysLine_data() {
        // The rows fix one rule: the largest of the three amounts picks the unit, and all three
        // are divided by it. With 1 250 000 the unit is mln, so 300 000 becomes 0,3 and not 300
        // ming. At most two decimals are kept, with a comma.
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("card");
        QTest::addColumn<double>("debt");
        QTest::addColumn<QString>("line");
        QTest::newRow("millions") << 1'250'000.0 << 300'000.0 << 0.0 << QString("Naqd 1,25 · Karta 0,3 · Qarz 0 mln");
        QTest::newRow("small amounts, no unit") << 950.0 << 0.0 << 0.0 << QString("Naqd 950 · Karta 0 · Qarz 0");
        QTest::newRow("all zero") << 0.0 << 0.0 << 0.0 << QString("Naqd 0 · Karta 0 · Qarz 0");
        QTest::newRow("1 500 in thousands") << 1'500.0 << 0.0 << 0.0 << QString("Naqd 1,5 · Karta 0 · Qarz 0 ming");
        QTest::newRow("999 stays whole") << 999.0 << 10.0 << 0.0 << QString("Naqd 999 · Karta 10 · Qarz 0");
        QTest::newRow("exactly a thousand") << 0.0 << 1'000.0 << 0.0 << QString("Naqd 0 · Karta 1 · Qarz 0 ming");
        // The unit is picked before rounding. 999 999 is below a million, so it is divided by 1
        // 000; 999.999 rounds to 1000 at two decimals and keeps the unit ming.
        QTest::newRow("just under a million") << 999'999.0 << 0.0 << 0.0 << QString("Naqd 1000 · Karta 0 · Qarz 0 ming");
        // The debt alone sets the unit here. The card's 5 000 becomes 0.005 of a million and
        // rounds up to 0,01 rather than vanishing to 0.
        QTest::newRow("exactly a million, debt biggest") << 0.0 << 5'000.0 << 1'000'000.0
                                                       << QString("Naqd 0 · Karta 0,01 · Qarz 1 mln");
        // Guards the trimming of trailing zeros: 10.00 must lose only its decimals. Trimming on
        // past the decimal mark would turn ten million into "1".
        QTest::newRow("round tens keep their zero") << 10'000'000.0 << 0.0 << 0.0 << QString("Naqd 10 · Karta 0 · Qarz 0 mln");
    }
    void paysLine() {
        QFETCH(double, cash);
        QFETCH(double, card);
        QFETCH(double, debt);
        QFETCH(QString, line);
        QCOMPARE(dashboard_screen::paysLine(cash, card, debt), line);
    }

    void paysLineRussian() {
        // The language changes the three words and the unit, while the decimal comma and the
        // choice of unit stay the same as in the Uzbek rows.
        I18n::setLang(QStringLiteral("ru"));
        QCOMPARE(dashboard_screen::paysLine(1'500, 0, 0), QString("Нал 1,5 · Карта 0 · Долг 0 тыс"));
    }

    void numUnit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("unit");
        // A unit is split off only if it follows a space, is not empty, holds no digit and has a
        // figure before it. In "1 250 000" the last part "000" has digits, so the text stays
        // whole; "5 " and " mln" each lack one side.
        QTest::newRow("plain digits") << QString("950") << QString("950") << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("thousands") << QString("5 ming") << QString("5") << QString("ming");
        QTest::newRow("millions") << QString("12,5 mln") << QString("12,5") << QString("mln");
        QTest::newRow("grouped digits stay one text") << QString("1 250 000") << QString("1 250 000") << QString();
        QTest::newRow("space first is no unit") << QString(" mln") << QString(" mln") << QString();
        QTest::newRow("masked") << QString("****") << QString("****") << QString();
        QTest::newRow("a word with a digit is no unit") << QString("5 x2") << QString("5 x2") << QString();
        QTest::newRow("trailing space") << QString("5 ") << QString("5 ") << QString();
    }
    void numUnit() {
        QFETCH(QString, text);
        QFETCH(QString, figure);
        QFETCH(QString, unit);
        const FigureParts p = splitUnit(text);
        QCOMPARE(p.figure, figure);
        QCOMPARE(p.unit, unit);
        // The built text must agree with splitUnit(): one run without a unit, two with one. The
        // unit's run is smaller: 18 × 0.78 = 14.04, cut to 14 pixels. The unique_ptr is there
        // because the caller owns the returned TextRuns.
        const DsTextStyle style = DsType::text(18, {.color = QColor(Qt::white), .weight = 800});
        std::unique_ptr<TextRuns> v(dashboard_screen::numUnit(text, style));
        QCOMPARE(v->text(), unit.isEmpty() ? text : figure + " " + unit);
        QCOMPARE(v->runs().size(), unit.isEmpty() ? 1 : 2);
        if (!unit.isEmpty()) QCOMPARE(v->runs()[1].font.pixelSize(), int(18 * 0.78));
    }

    void weekdayLetters_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("letters");
        QTest::newRow("Monday") << QString("2026-12-14") << QString("Du");
        QTest::newRow("Tuesday") << QString("2026-12-15") << QString("Se");
        QTest::newRow("Wednesday") << QString("2026-12-16") << QString("Ch");
        QTest::newRow("Thursday") << QString("2026-12-17") << QString("Pa");
        QTest::newRow("Friday") << QString("2026-12-18") << QString("Ju");
        QTest::newRow("Saturday") << QString("2026-12-19") << QString("Sh");
        QTest::newRow("Sunday") << QString("2026-12-20") << QString("Ya");
        // Only the date part counts, so a time after it changes nothing. Text that is no date, or
        // a day that does not exist such as 30 February, gives an empty string instead of rolling
        // over into March.
        QTest::newRow("with a time") << QString("2026-12-20T10:00:00") << QString("Ya");
        QTest::newRow("not a date") << QString("kecha") << QString();
        QTest::newRow("impossible date") << QString("2026-02-30") << QString();
    }
    void weekdayLetters() {
        QFETCH(QString, day);
        QFETCH(QString, letters);
        QCOMPARE(uz_calendar::weekdayLetters(day), letters);
        // Weekday letters and month names stay Uzbek in a Russian interface, so the same
        // expectation is compared twice. Months count from 1: 3 is "mart", and 13 is out of range
        // and gives an empty string.
        I18n::setLang(QStringLiteral("ru"));
        QCOMPARE(uz_calendar::weekdayLetters(day), letters);
        QCOMPARE(uz_calendar::monthName(3), QString("mart"));
        QCOMPARE(uz_calendar::monthName(13), QString());
    }

    void sparkPoints_data() {
        QTest::addColumn<QList<double>>("values");
        // Points spread evenly from x = 2 to x = 94, and y runs from 34 for the smallest value up
        // to 5 for the largest. For {0, 50, 100} the middle value lies halfway: x = 48 and y = 34
        // - 0.5 × 29 = 19.5.
        QTest::addColumn<QList<QPointF>>("design");  // in the 96 × 40 box
        QTest::newRow("one value: no line") << QList<double>{5} << QList<QPointF>{};
        QTest::newRow("two values span 2 to 94") << QList<double>{0, 100} << QList<QPointF>{{2, 34}, {94, 5}};
        // With equal values the range is zero, so no share of it can be computed; the points fall
        // to the bottom at 34. The baseline is the smallest value, not zero, or the sevens would
        // lie at the top.
        QTest::newRow("equal values lie at the bottom") << QList<double>{7, 7, 7}
                                                        << QList<QPointF>{{2, 34}, {48, 34}, {94, 34}};
        QTest::newRow("higher revenue higher up") << QList<double>{0, 50, 100}
                                                  << QList<QPointF>{{2, 34}, {48, 19.5}, {94, 5}};
    }
    // The expected points are in design units and sparkPoints() returns scaled ones, hence the
    // factor. The sizes are compared first so the loop cannot index past either list; the small
    // tolerance absorbs floating point error from the scaling.
    void sparkPoints() {
        QFETCH(QList<double>, values);
        QFETCH(QList<QPointF>, design);
        const QList<QPointF> pts = dashboard_screen::sparkPoints(values);
        QCOMPARE(pts.size(), design.size());
        for (int i = 0; i < pts.size(); ++i) {
            QVERIFY(qAbs(pts[i].x() - design[i].x() * kSparkScale) < 1e-9);
            QVERIFY(qAbs(pts[i].y() - design[i].y() * kSparkScale) < 1e-9);
        }
    }

    // A dash is 4 design units and a gap 6, so the pattern repeats every 10. The length is given
    // already scaled by kSparkScale, while the phase is in design units: phase -3 moves the spans
    // by 3 * s.
    void dashSpans_data() {
        const double s = kSparkScale;
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("phase");
        QTest::addColumn<DashList>("spans");
        QTest::newRow("phase 0") << 25 * s << 0.0
                                 << DashList{{0, 4 * s}, {10 * s, 14 * s}, {20 * s, 24 * s}};
        // The third dash would run from 23 to 27 but the path ends at 25, so it is cut there.
        QTest::newRow("phase -3 moves them on by 3") << 25 * s << -3.0
                                                      << DashList{{3 * s, 7 * s}, {13 * s, 17 * s}, {23 * s, 25 * s}};
        // Moving by 8 puts one dash at 8 to 12, and the one before it at -2 to 2. Only its part on
        // the path remains, 0 to 2; starting at the first whole dash would lose it.
        QTest::newRow("phase -8: the first dash starts before 0") << 12 * s << -8.0
                                                                   << DashList{{0, 2 * s}, {8 * s, 12 * s}};
        // 20 units are two full periods of 10, so the spans match those of phase 0 exactly and the
        // pattern can jump back to 0 with no visible step.
        QTest::newRow("phase -20 is a whole cycle") << 25 * s << -20.0
                                                     << DashList{{0, 4 * s}, {10 * s, 14 * s}, {20 * s, 24 * s}};
        QTest::newRow("no path") << 0.0 << -5.0 << DashList{};
    }
    void dashSpans() {
        QFETCH(double, length);
        QFETCH(double, phase);
        QFETCH(DashList, spans);
        const auto got = dashboard_screen::dashSpans(length, phase);
        QCOMPARE(got.size(), spans.size());
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY2(qAbs(got[i].first - spans[i].first) < 1e-9, qPrintable(QString::number(got[i].first)));
            QVERIFY2(qAbs(got[i].second - spans[i].second) < 1e-9, qPrintable(QString::number(got[i].second)));
        }
    }

    void heroBoxes_data() {
        QTest::addColumn<Json>("today");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("reports");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("figures");
        // Each variant is a separate copy: `net` starts from `exp`, so it has the expenses too,
        // while `nullNet` starts from the plain day with expenses 0.
        Json exp = dashToday();
        exp["expenses"] = 85'000;
        Json net = exp;
        net["net_profit"] = 140'000;
        Json nullNet = dashToday();
        nullNet["net_profit"] = nullptr;
        QTest::newRow("owner, no expenses") << dashToday() << true << true << QStringList{"profit", "count", "debt"}
                                            << QStringList{"Foyda:", "Sotuvlar", "Nasiya"}
                                            << QStringList{"225 ming", "14", "150 ming"};
        // Label and figure follow different fields. Expenses above zero switch the label to "Sof
        // foyda" and the third box to the expenses, but the figure uses "net_profit" only if it
        // was sent; here it falls back to the profit, 225 000.
        QTest::newRow("expenses, no net_profit: label net, figure profit")
            << exp << true << true << QStringList{"profit", "count", "expenses"} << QStringList{"Sof foyda", "Sotuvlar", "Xarajatlar"}
            << QStringList{"225 ming", "14", "−85 ming"};
        QTest::newRow("net_profit sent") << net << true << true << QStringList{"profit", "count", "expenses"}
                                         << QStringList{"Sof foyda", "Sotuvlar", "Xarajatlar"}
                                         << QStringList{"140 ming", "14", "−85 ming"};
        QTest::newRow("null net_profit counts as absent") << nullNet << true << true << QStringList{"profit", "count", "debt"}
                                                          << QStringList{"Foyda:", "Sotuvlar", "Nasiya"}
                                                          << QStringList{"225 ming", "14", "150 ming"};
        // Without reports the profit box goes, and the expenses must not show up either: the
        // second box stays the debt although 85 000 of expenses were sent.
        QTest::newRow("no reports: two boxes, debt even with expenses")
            << exp << true << false << QStringList{"count", "debt"} << QStringList{"Sotuvlar", "Nasiya"}
            << QStringList{"14", "150 ming"};
        // With hidden sales the third box goes back to the debt, despite the expenses, and all
        // figures are masked. The profit label still follows the expenses.
        QTest::newRow("hidden") << exp << false << true << QStringList{"profit", "count", "debt"}
                                << QStringList{"Sof foyda", "Sotuvlar", "Nasiya"} << QStringList{"****", "****", "****"};
    }
    void heroBoxes() {
        QFETCH(Json, today);
        QFETCH(bool, visible);
        QFETCH(bool, reports);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, figures);
        const Dashboard d(Json{{"today", today}, {"sales_visible", visible}});
        QStringList gi, gl, gf;
        // The three comma-separated appends form one statement, so the unbraced loop body fills
        // all three lists for each box and keeps their order aligned.
        for (const HeroBox& b : dashboard_screen::heroBoxes(d, reports)) gi << b.id, gl << b.label, gf << b.figure;
        QCOMPARE(gi, ids);
        QCOMPARE(gl, labels);
        QCOMPARE(gf, figures);
    }

    void salesVisibleFlag_data() {
        QTest::addColumn<Json>("flag");
        QTest::addColumn<bool>("visible");
        // Null is this table's mark for "send no flag", so this row tests a missing key and not a
        // null one. A missing flag means visible; 0 and false hide, also as strings and in any
        // letter case.
        QTest::newRow("absent") << Json() << true;
        QTest::newRow("0") << Json(0) << false;
        QTest::newRow("\"0\"") << Json("0") << false;
        QTest::newRow("false") << Json(false) << false;
        QTest::newRow("\"false\"") << Json("false") << false;
        QTest::newRow("\"FALSE\"") << Json("FALSE") << false;
        QTest::newRow("1") << Json(1) << true;
        QTest::newRow("\"true\"") << Json("true") << true;
    }
    void salesVisibleFlag() {
        QFETCH(Json, flag);
        QFETCH(bool, visible);
        Json a = dashAnswer();
        // Both flags get the same value, so one expected column serves salesVisible() and
        // debtsVisible().
        if (!flag.is_null()) a["sales_visible"] = flag, a["debts_visible"] = flag;
        const Dashboard d(a);
        QCOMPARE(d.salesVisible(), visible);
        QCOMPARE(d.debtsVisible(), visible);
        HeroCard hero(d, [] {}, [] {});
        QCOMPARE(hero.figure()->finalText(), visible ? QString("1 250 000") : QString("****"));
        QCOMPARE(hero.hasSpark(), visible);
        QCOMPARE(hero.hasGoalLine(), visible);
        // Hidden sales mask the total but keep the bars, which then follow a fixed pattern. The
        // total of 3 250 000 is rounded to one decimal and written with a point, unlike the comma
        // of the payments line.
        WeekCard week(d);
        QCOMPARE(week.totalText(), visible ? QString("3.3 mln") : QString("****"));
        QVERIFY(week.bars());
    }

    void heroParts() {
        Json one = dashAnswer();
        one["week"] = weekOf({500}, QDate(2026, 12, 15));
        one["daily_goal"] = 0;
        {
            // An empty first callback stands for a user without reports: no pill, no tap and two
            // boxes instead of three. The goal of 0 removes the goal line, since there is nothing
            // to measure against.
            HeroCard hero{Dashboard(one), {}, {}};
            QVERIFY(!hero.hasSpark());  // one entry draws no line
            QVERIFY(!hero.hasGoalLine());
            QVERIFY(!hero.hasReportPill());
            QVERIFY(!hero.hasTap());  // without reports the card does not react
            QCOMPARE(hero.boxes().size(), 2);
        }
        int reports = 0;
        // `reports` is declared before the card that captures it by reference, so it outlives the
        // card.
        HeroCard hero{Dashboard(dashAnswer()), [&] { ++reports; }, {}};
        QVERIFY(hero.hasReportPill() && hero.hasSpark() && hero.hasGoalLine());
        hero.tap();
        QCOMPARE(reports, 1);
        // The lite setting is changed after the card was built, so this also checks that the sheen
        // follows the setting and is not fixed at construction.
        Perf::setLite(true);
        QVERIFY(!hero.hasSheen());
    }

    void weekBars_data() {
        QTest::addColumn<QList<double>>("revenues");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QList<double>>("fractions");
        // The height is revenue divided by the best day. 1 / 1000 = 0.001 would be invisible, so a
        // day with sales gets at least 0.08; zero and negative days get 0.05, which keeps them
        // lower than any day that sold something.
        QTest::newRow("best day full, small days clamp to 8") << QList<double>{1, 1000, 0, -5} << true
                                                              << QList<double>{0.08, 1.0, 0.05, 0.05};
        // The divisor is at least 1: 0.5 / 1 gives 0.5, not a full bar. The same minimum keeps a
        // week without sales from dividing by zero.
        QTest::newRow("a best day below 1 keeps max 1") << QList<double>{0.5, 0.2} << true << QList<double>{0.5, 0.2};
        QTest::newRow("rounded to whole per cents") << QList<double>{333, 1000} << true << QList<double>{0.33, 1.0};
        // Real revenues are ignored here, since bar heights would give the hidden figures away.
        // The pattern has seven heights, so the eighth bar starts again at 0.4.
        QTest::newRow("hidden: the fixed pattern, wrapping at 7")
            << QList<double>{9, 9, 9, 9, 9, 9, 9, 9} << false << QList<double>{0.4, 0.55, 0.35, 0.6, 0.45, 0.5, 0.38, 0.4};
    }
    void weekBars() {
        QFETCH(QList<double>, revenues);
        QFETCH(bool, visible);
        QFETCH(QList<double>, fractions);
        // Today's date is passed to weekBars() as a string, so the clock plays no part in this
        // test; WeekCard, tested below, takes the date from the clock.
        const Dashboard d(Json{{"week", weekOf(revenues, QDate(2026, 12, 15))}, {"sales_visible", visible}});
        const QList<WeekBar> bars = dashboard_screen::weekBars(d, "2026-12-15");
        QCOMPARE(bars.size(), fractions.size());
        for (int i = 0; i < bars.size(); ++i) {
            QVERIFY2(qAbs(bars[i].fraction - fractions[i]) < 1e-9, qPrintable(QString::number(bars[i].fraction)));
            // Only a visible week marks today, the last entry here.
            QCOMPARE(bars[i].today, visible && i == bars.size() - 1);
            QVERIFY(!bars[i].label.isEmpty());
        }
    }

    void weekTodayAroundMidnight_data() {
        QTest::addColumn<qint64>("nowUtc");
        QTest::addColumn<int>("todayIndex");
        // The week runs 2026-12-13 .. 2026-12-16; Tashkent is five hours ahead.
        QTest::newRow("18:59:59 UTC is still the 15th") << qint64(utcMs(2026, 12, 15, 18, 59, 59)) << 2;
        QTest::newRow("19:00 UTC is the 16th") << qint64(utcMs(2026, 12, 15, 19, 0, 0)) << 3;
        QTest::newRow("an hour after midnight UTC") << qint64(utcMs(2026, 12, 16, 1, 0, 0)) << 3;
        // 20:00 UTC on the 16th is 01:00 on the 17th in Tashkent, past the last entry. No loop
        // index equals -1, so the test then demands that no bar is marked.
        QTest::newRow("a day past the week") << qint64(utcMs(2026, 12, 16, 20, 0, 0)) << -1;
    }
    void weekTodayAroundMidnight() {
        QFETCH(qint64, nowUtc);
        QFETCH(int, todayIndex);
        // The clock has to be moved before the card is built, as the card picks today's bar from
        // it.
        clock_::setManual(nowUtc, 1'000'000);
        Json week = weekOf({10, 20, 30, 40}, QDate(2026, 12, 16));
        // A fifth entry with an unreadable day must still get a bar, with an empty label and
        // without being taken for today.
        week.push_back({{"day", "not a date"}, {"revenue", 5}});
        WeekCard card{Dashboard(Json{{"week", week}})};
        const QList<WeekBar>& bars = card.bars()->bars();
        for (int i = 0; i < bars.size(); ++i) QCOMPARE(bars[i].today, i == todayIndex);
        QCOMPARE(bars.last().label, QString());
    }

    void emptyWeekSaysSo() {
        WeekCard card{Dashboard(Json{{"week", weekOf({0, 0}, QDate(2026, 12, 15))}})};
        // A week whose revenues are all zero has no bars at all, so bars() is null and must be
        // checked before use. The total is left empty rather than shown as 0.
        QVERIFY(!card.bars());
        QCOMPARE(card.totalText(), QString());
        // The card is not shown in this test, so a search for a visible label may find nothing.
        // The plain findChild still proves that the label was created.
        QVERIFY(support::visibleChild<DsElidedText>(&card, "homeWeekNone") || card.findChild<DsElidedText*>("homeWeekNone"));
    }

    // The painted cards, probed: today's bar in accent, the others accentSoft,
    // hidden bars in the line colour; the hero's blue is the same in both themes.
    void paintedPixels_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void paintedPixels() {
        QFETCH(bool, dark);
        // Animations run on a manual clock while pixels are read, so passing time does not change
        // a colour between grabs. The clock and the theme are put back at the end of the test.
        anim::AnimClock::setManual(true);
        theme::setActiveDark(dark);
        const AppTokens& t = dark ? AppTokens::darkSet() : AppTokens::lightSet();
        // A translucent token is seen over the card's surface.
        auto over = [&](const QColor& c) {
            QImage one(1, 1, QImage::Format_RGB32);
            one.fill(t.surface);
            QPainter p(&one);
            p.fillRect(0, 0, 1, 1, c);
            p.end();
            return one.pixelColor(0, 0).rgb();
        };
        auto probe = [](QWidget* w, QPointF at) {
            const QImage img = w->grab().toImage();
            return img.pixelColor(at.toPoint()).rgb();
        };
        for (bool visible : {true, false}) {
            // The largest revenue is in the middle on purpose: bar 1 must stay accentSoft while
            // bar 2, today by the clock from init(), is accent. The colour thus follows the date
            // and not the height.
            WeekCard card{Dashboard(Json{{"week", weekOf({100, 300, 200}, QDate(2026, 12, 15))}, {"sales_visible", visible}})};
            card.resize(360, card.sizeHint().height());
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            WeekBars* bars = card.bars();
            // Probes three pixels above the bar's bottom edge. Bars grow from the bottom, so this
            // point lies inside short ones as well. barRect() is in the coordinates of `bars`,
            // while probe() grabs the card, hence the mapping.
            auto at = [&](int i) {
                const QRectF r = bars->barRect(i);
                return bars->mapTo(&card, QPointF(r.center().x(), r.bottom() - 3).toPoint());
            };
            if (visible) {
                QCOMPARE(probe(&card, at(2)), over(t.accent));
                QCOMPARE(probe(&card, at(0)), over(t.accentSoft));
                QCOMPARE(probe(&card, at(1)), over(t.accentSoft));
            } else {
                for (int i = 0; i < 3; ++i) QCOMPARE(probe(&card, at(i)), over(t.line));
            }
        }
        HeroCard hero{Dashboard(dashAnswer()), {}, {}};
        hero.resize(380, hero.sizeHint().height());
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        const QRectF body = hero.bodyRect();
        // Four pixels in from the left edge, at half height, only the background shows. The
        // expected colour comes from the same gradient painted over the same rectangle, because a
        // gradient's colour depends on both the rectangle and the point.
        const QPoint corner = (body.topLeft() + QPointF(4, body.height() / 2)).toPoint();
        QImage g(hero.size(), QImage::Format_RGB32);
        g.fill(Qt::black);
        {
            QPainter p(&g);
            p.fillRect(body, theme::heroGradient(body));
        }
        QCOMPARE(probe(&hero, corner), g.pixelColor(corner).rgb());
        theme::setActiveDark(false);
        anim::AnimClock::setManual(false);
    }

    // ---- the screen against the stand-in service ------------------------------

    // The stat cards of the row set their figures on one line, also when one label wraps.
    void statFiguresLevel_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("uz 320") << "uz" << 320 << true;
        QTest::newRow("uz 420") << "uz" << 420 << false;
        QTest::newRow("ru 320") << "ru" << 320 << true;
    }
    void statFiguresLevel() {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(bool, wraps);
        QVERIFY(signIn());
        // The language is set before the host is built, so the screen creates its labels in that
        // language from the start.
        I18n::setLang(lang);
        stub->onJson("GET", "/dashboard", dashAnswer());
        Host h(width);
        QVERIFY(showing(h));
        auto* grid = support::visibleChild<QWidget>(h.screen, "home-stats");
        QVERIFY(grid);
        QList<QWidget*> figures;
        QList<DsElidedText*> labels;
        // The lists are cleared on every try, because the lambda runs repeatedly and would
        // otherwise collect the same widgets again. The size checks skip widgets that the layout
        // has not placed yet.
        QVERIFY(support::spinUntil([&] {
            figures.clear();
            labels.clear();
            for (QWidget* f : grid->findChildren<QWidget*>("statValue"))
                if (f->isVisible() && f->height() > 0) figures << f;
            for (DsElidedText* l : grid->findChildren<DsElidedText*>("statLabel"))
                if (l->isVisible() && l->width() > 0) labels << l;
            return figures.size() == 3 && labels.size() == 3;
        }));
        // A line break in the shown text is the sign of wrapping. Checking it against the row
        // proves that the 320 px rows really test the hard case, a wrapped label beside unwrapped
        // ones.
        bool wrapped = false;
        for (DsElidedText* l : labels) wrapped = wrapped || l->shownText().contains('\n');
        QCOMPARE(wrapped, wraps);
        // Positions are mapped to the grid, since each figure's own y is relative to its parent
        // and could not be compared between cards. The wait after it allows for a layout that
        // settles later than the widgets appear.
        auto top = [&](QWidget* w) { return w->mapTo(grid, QPoint()).y(); };
        QVERIFY(support::spinUntil([&] { return top(figures[0]) == top(figures[1]) && top(figures[1]) == top(figures[2]); }));
        QCOMPARE(top(labels[0]), top(labels[1]));
        QCOMPARE(top(labels[1]), top(labels[2]));
    }

    void opensWithOneLoad() {
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", dashAnswer());
        Host h;
        // No events have been processed since the host was built, so this is the view the screen
        // starts with, before an answer can arrive.
        QCOMPARE(h.screen->shownView()->property("dashView").toString(), QString("loading"));
        QVERIFY(showing(h));
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(1));
        QCOMPARE(heroFigure(h), QString("1 250 000"));
        auto* line = support::visibleChild<GoalHeroLine>(h.screen, "home-goal");
        QVERIFY(line);
        // 1 250 000 of 2 000 000 is 62.5 %, rounded up to 63.
        QCOMPARE(line->leftText(), QString("Bugungi maqsad 63%"));
        // The owner sees no employee card; "stock_value" 0 asks nothing more.
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "home-role"));
        // Absence can only be checked after giving a late request time to arrive; right after the
        // load the check would pass even if a request were about to go out.
        support::spinFor(30);
        QVERIFY(stub->requestsTo("GET", "/products").empty());
        QCOMPARE(listPadding(420), QMargins(16, 6, 16, 110));
        // 899 and 900 pin the exact width at which the wide margins begin.
        QCOMPARE(listPadding(899), QMargins(16, 6, 16, 110));
        QCOMPARE(listPadding(900), QMargins(28, 20, 28, 24));
    }

    void employeeCardAndHiddenSales() {
        QVERIFY(signIn(employeeShop({"pos"}, "  ülkar")));
        Json a = dashAnswer();
        a["sales_visible"] = "false";
        stub->onJson("GET", "/dashboard", a);
        Host h;
        QVERIFY(showing(h));
        QVERIFY(support::visibleChild<QWidget>(h.screen, "home-role"));
        auto* name = support::visibleChild<DsElidedText>(h.screen, "homeRoleName");
        // The leading spaces of the name are trimmed for display.
        QCOMPARE(name->text(), QString("ülkar"));
        // The letter is written here as "u" plus a combining mark. The initial must keep both code
        // points when it is upper-cased; taking just the first one would give a plain "U". A blank
        // name has no initial.
        QCOMPARE(initialOf(QString::fromUtf8("u\u0308lkar")), QString::fromUtf8("U\u0308"));
        QCOMPARE(initialOf("  "), QString());
        QCOMPARE(heroFigure(h), QString("****"));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "heroReportPill"));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "home-goal"));
    }

    void failedFirstLoadThenRetry() {
        QVERIFY(signIn());
        // The failure is used up by one request, so the first load gets the 500 and the retry gets
        // the normal answer set on the next line.
        stub->failNext("GET", "/dashboard", StubReply::json({{"error", "server"}, {"message", "Server band"}}, 500));
        stub->onJson("GET", "/dashboard", dashAnswer());
        Host h;
        QVERIFY(support::spinUntil([&] { return h.screen->state()->errorView() && h.screen->state()->_running == 0; }));
        QVERIFY(support::spinUntil([&] { return support::visibleChild<ErrorView>(h.screen, "dashboardState"); }));
        auto* err = support::visibleChild<ErrorView>(h.screen, "dashboardState");
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(1));
        // The view shows the "message" from the service, not the "error" code.
        QCOMPARE(err->detail(), QString("Server band"));
        // Nothing runs the event loop between the tap and the next check, so the switch to loading
        // must happen inside the tap. `err` is not used afterwards, as its view may be replaced.
        err->retryButton()->tap();
        // The loading view shows at once, before the answer.
        QCOMPARE(h.screen->shownView()->property("dashView").toString(), QString("loading"));
        QVERIFY(showing(h));
        QCOMPARE(heroFigure(h), QString("1 250 000"));
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(2));
    }

    void failedRefreshKeepsFigures() {
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", dashAnswer());
        Host h;
        QVERIFY(showing(h));
        // Set only after the first load has finished, so the failure hits the refresh and the
        // figures on screen come from a good answer.
        stub->failNext("GET", "/dashboard", StubReply::json({{"error", "server"}, {"message", "Server band"}}, 500));
        h.screen->setFocus();
        QTest::keyClick(h.screen, Qt::Key_F5);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/dashboard").size() == 2; }));
        // The request being logged does not mean its failure was handled. Waiting for `_error`
        // with no load running makes the checks below see the state after the failure: old
        // figures, no notice, and still the content view.
        QVERIFY(support::spinUntil([&] { return h.screen->state()->_running == 0 && h.screen->state()->_error; }));
        QCOMPARE(heroFigure(h), QString("1 250 000"));
        QVERIFY(!h.messenger.current());
        QCOMPARE(h.screen->shownView()->property("dashView").toString(), QString("content"));
    }

    void stockFallback_data() {
        QTest::addColumn<Json>("stockValue");
        QTest::addColumn<bool>("asks");
        // The string "absent" is this table's mark for removing the key, while a null value is
        // really sent as null. Both make the screen ask for products; 0 does not.
        QTest::newRow("absent") << Json("absent") << true;
        QTest::newRow("null") << Json() << true;
        QTest::newRow("0 is a value") << Json(0) << false;
        QTest::newRow("a value") << Json(1'500'000) << false;
    }
    void stockFallback() {
        QFETCH(Json, stockValue);
        QFETCH(bool, asks);
        QVERIFY(signIn());
        Json a = dashAnswer();
        if (stockValue == Json("absent")) a.erase("stock_value");
        else a["stock_value"] = stockValue;
        stub->onJson("GET", "/dashboard", a);
        // Only positive stock adds value: 10 × 1000 + 2.5 × 400 = 11 000. Counting the -4 would
        // take off 8 000 and give 3 000. The product count still includes all four.
        stub->onJson("GET", "/products", Json::array({{{"id", 1}, {"stock", 10}, {"cost_price", 1000}},
                                                      {{"id", 2}, {"stock", 0}, {"cost_price", 5000}},
                                                      {{"id", 3}, {"stock", -4}, {"cost_price", 2000}},
                                                      {{"id", 4}, {"stock", 2.5}, {"cost_price", 400}}}));
        Host h;
        QVERIFY(showing(h));
        DashboardState* st = h.screen->state();
        // Repeated calls while a request may be under way must not send another. The further call
        // below, made once the value is known, must not either.
        for (int i = 0; i < 5; ++i) st->_ensureStock(*st->_data);
        if (asks) {
            QVERIFY(support::spinUntil([&] { return st->_stockValue.has_value(); }));
            QCOMPARE(*st->_stockValue, 11'000.0);
            QCOMPARE(*st->_productsCount, int64_t(4));
            st->_ensureStock(*st->_data);
        }
        support::spinFor(50);
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(asks ? 1 : 0));
        QCOMPARE(st->_stockAsked, asks);
    }

    void stockFallbackFailsSilently() {
        QVERIFY(signIn());
        Json a = dashAnswer();
        a.erase("stock_value");
        stub->onJson("GET", "/dashboard", a);
        stub->onJson("GET", "/products", {{"error", "server"}}, 500);
        Host h;
        QVERIFY(showing(h));
        DashboardState* st = h.screen->state();
        // The second call comes after the failed answer had time to arrive: a failure also uses up
        // the single request, so the screen does not ask again, and it shows no notice.
        st->_ensureStock(*st->_data);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/products").size() == 1; }));
        support::spinFor(50);
        st->_ensureStock(*st->_data);
        support::spinFor(30);
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(1));
        QVERIFY(!st->_stockValue);
        QVERIFY(!h.messenger.current());
    }

    // The first load's answer comes after the second's: the older one is dropped.
    void loadsAnsweredOutOfOrder() {
        QVERIFY(signIn());
        // The counter and the flag are shared pointers captured by value, so they stay valid for
        // as long as the service keeps the handler. They are atomic because the handler must run
        // on another thread: it blocks while the test goes on.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto release = std::make_shared<std::atomic<bool>>(false);
        Json older = dashAnswer(), newer = dashAnswer();
        older["today"]["revenue"] = 111'000;
        newer["today"]["revenue"] = 222'000;
        // The lambda copies `older` and `newer`, so their revenues have to be changed before this
        // line.
        stub->on("GET", "/dashboard", [=](const RecordedRequest&) {
            // fetch_add returns the count before the addition, so only the first request sees 0
            // and is held back. The five-second limit lets the handler finish even if the test
            // fails before it sets `release`.
            if (calls->fetch_add(1) == 0) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*release && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return StubReply::json(older);
            }
            return StubReply::json(newer);
        });
        Host h;
        // The second load may start only once the first request has reached the handler; otherwise
        // the two could swap places and the wrong one would be held.
        QVERIFY(support::spinUntil([&] { return calls->load() == 1; }));
        h.screen->state()->load();
        // showing() cannot be used here: the first load is still held, so `_running` does not drop
        // to 0 until `release` is set.
        QVERIFY(support::spinUntil([&] { return h.screen->content() && h.screen->content()->isVisible(); }));
        QCOMPARE(heroFigure(h), QString("222 000"));
        *release = true;
        // Now the late answer has been received. The short spin gives a wrong repaint time to
        // happen before the figure is compared again.
        QVERIFY(support::spinUntil([&] { return h.screen->state()->_running == 0; }));
        support::spinFor(20);
        QCOMPARE(heroFigure(h), QString("222 000"));
    }

    void malformedAnswerNeverCrashes() {
        QVERIFY(signIn());
        // Each field has the wrong type, and the week mixes a number, a string and an object with
        // wrong field types, so every kind of bad entry is read in one load. The width of 1000
        // runs this through the wide margins.
        stub->onJson("GET", "/dashboard", {{"today", "x"}, {"week", {1, "a", {{"day", 5}, {"revenue", "many"}}}},
                                           {"daily_goal", "lots"}, {"recent_sales", 7}, {"sales_visible", {1}}});
        Host h(1000);
        QVERIFY(showing(h));
        // "sales_visible": [1] is not a flag that says yes.
        QCOMPARE(heroFigure(h), QString("****"));
    }
};

// Supplies main() and the application object that widgets need before the first test runs. The moc
// include after it is required because the Q_OBJECT class is declared in a .cpp file, not in a
// header.
QTEST_MAIN(TstDashboard)
#include "tst_dashboard.moc"
