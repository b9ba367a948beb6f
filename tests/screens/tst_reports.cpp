// The sales report: the period and range rules on a fixed clock, the labels,
// the figures' display values, and the screen driven against the stand-in
// service (first open, period taps, a typed range, a late answer, failures,
// the product sales page).
#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/reports/product_sales.h"
#include "screens/reports/report_rules.h"
#include "screens/reports/report_views.h"
#include "screens/reports/reports_screen.h"
#include "screens/reports/reports_state.h"
#include "screens/shell_screens.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"

#include "support/fake_folders.h"
#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace report_rules;

namespace {

// Expected texts are looked up by key at run time, so the comparisons hold whatever wording the
// current language gives. The calls in the _data slots are evaluated while the rows are being
// built.
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// 2025-03-10 12:00 in Tashkent.
constexpr int64_t kMar10Noon = 1741590000000LL;

// The Z at the end of the input makes Qt read it as UTC. Without a zone the text would be taken as
// the machine's local time, and the midnight rows would depend on where the test runs.
int64_t utcMs(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch(); }

JsonView view(const Json& j) { return JsonView(j); }

Json summaryJson(double revenue, int64_t count = 9) {
    return {{"count", count},
            {"revenue", revenue},
            {"profit", revenue * 0.2},
            {"net_profit", revenue * 0.1},
            {"expenses", 150000},
            {"cash", revenue * 0.6},
            {"card", revenue * 0.3},
            {"debt", revenue * 0.1},
            {"expenses_by_category", Json::array({{{"category", "rent"}, {"total", 100000}}, {{"category", "internet"}, {"total", 50000}}})},
            {"top_products", Json::array({{{"name", "Oltin uzuk Lola"}, {"product_id", 9101}, {"sold", 2}, {"revenue", 3700000}},
                                          {{"name", "Choy Ahmad"}, {"sold", 1.5}, {"revenue", 24000}}})},
            {"daily", Json::array({{{"day", "2025-03-08"}, {"revenue", 100}}, {{"day", "2025-03-09"}, {"revenue", 50}}})}};
}

// The null name is how the owner's own row arrives; the second row is a named, active employee.
// The revenues differ by 200 times, so the bars get one full and one very short row.
Json staffJson() {
    return Json::array({{{"name", nullptr}, {"revenue", 2000000}, {"sales_count", 5}},
                        {{"name", "Dilnoza"}, {"revenue", 10000}, {"sales_count", 1}, {"is_active", true}}});
}

// A window with the report screen mounted at phone size, 420 by 900. With load set to false the
// screen starts no request, so a test can fill the state by hand and needs no service. The toast
// log hangs on root, which the base class has already built when the log is initialised.
struct Host : support::NoticeWindow {
    support::ToastLog log{&root};
    ReportsScreen* screen;
    explicit Host(bool load = true) : screen(new ReportsScreen(load)) {
        mount(screen, 420, 900);
        // Qt gives keyboard focus only inside the active window, and the range test moves the
        // focus between two date fields.
        QApplication::setActiveWindow(&root);
    }
    ReportsScreenState* st() const { return screen->state(); }
};

} // namespace

// Qt Test runs the private slots that return void and take no arguments, and calls init() and
// cleanup() around each data row. A slot ending in _data fills the table for the slot of the same
// name. Tests that use count(), lastTarget() or stub need the service that init() starts; the ones
// listed in ruleCase() run with no stub at all.
class TstReports : public QObject, public support::ServiceFixture {
    Q_OBJECT

    size_t count(const char* path) const { return stub->requestsTo("GET", path).size(); }
    // An empty string when nothing was asked, so the comparison fails with a readable message
    // instead of reading the back of an empty list.
    std::string lastTarget(const char* path) const {
        const auto r = stub->requestsTo("GET", path);
        return r.empty() ? std::string() : r.back().target;
    }
    // Summary answers by query: the revenue is told by the period, a range by its dates.
    void serve() {
        // The figure tells which query was answered: 7 000 000 for a week, 30 000 000 for a month,
        // 5 000 000 for a pair of dates, and 1 000 000 for what is left, the day. Tests compare
        // the revenue to learn whose answer is on screen.
        stub->on("GET", "/reports/summary", [](const support::RecordedRequest& r) {
            const double revenue = r.target.find("period=week") != std::string::npos    ? 7000000
                                   : r.target.find("period=month") != std::string::npos ? 30000000
                                   : r.target.find("from=") != std::string::npos        ? 5000000
                                                                                        : 1000000;
            return support::StubReply::json(summaryJson(revenue));
        });
        stub->on("GET", "/reports/employees", [](const support::RecordedRequest&) { return support::StubReply::json(staffJson()); });
    }

private slots:
    // The rules' tables run without the service: starting and stopping it per row cost seconds.
    static bool ruleCase() {
        // The names must match the slot names exactly. A new rule test left out of this list still
        // passes but pays for a service start per row; a test that touches stub must stay out of
        // it, as it would find a null pointer. The bool return type keeps this slot from being run
        // as a test.
        static const QStringList rules{"rangeRule", "queryAroundMidnight", "labels", "payShares", "staffTexts", "staffScale",
                                       "topRows", "heroBars", "loopCountPhases", "saleRows", "pressRows", "periodTabs",
                                       "exportNames", "headerExportIcon"};
        return rules.contains(QString::fromLatin1(QTest::currentTestFunction()));
    }
    // The order matters: shared state is reset first, then the clock is fixed at noon on 10 March
    // 2025, and that date counts as today in both kinds of test. serve() comes last because it
    // registers its answers on the stub that startHomeAndService() creates.
    void init() {
        support::resetAll();
        clock_::setManual(kMar10Noon, 1'000'000);
        if (ruleCase()) return;
        QVERIFY(startHomeAndService());
        serve();
    }
    // Runs after rule cases too, where no service was started, hence the check on stub. The clock
    // goes back in both cases so that a fixed time can't leak into the next test.
    void cleanup() {
        clock_::reset();
        if (stub) stopService(50);
    }

    // ---- rules ----------------------------------------------------------

    void rangeRule_data() {
        // Today is 10 March 2025 here. An empty from or to in the expected columns means that the
        // typed date was refused; the other one may still stand on its own.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("a ready range") << "01.03.2025" << "05.03.2025" << "2025-03-01" << "2025-03-05";
        QTest::newRow("one day") << "10.03.2025" << "10.03.2025" << "2025-03-10" << "2025-03-10";
        // The 11th is one day past the fixed today, so the end is refused while the start, which
        // is valid by itself, is kept.
        QTest::newRow("end after today") << "01.03.2025" << "11.03.2025" << "2025-03-01" << "";
        // Each date is judged against the other: the 6th is later than the end and the 5th is
        // earlier than the start, so neither survives.
        QTest::newRow("start after the end empties both") << "06.03.2025" << "05.03.2025" << "" << "";
        QTest::newRow("start after today, no end") << "11.03.2025" << "" << "" << "";
        QTest::newRow("start incomplete") << "01.03.202" << "05.03.2025" << "" << "2025-03-05";
        // 31 February is no date, so it sets no lower limit for the end and 5 March is still
        // accepted. Compare the row above it where both dates were real and the later start did
        // empty the end.
        QTest::newRow("impossible start keeps no min") << "31.02.2025" << "05.03.2025" << "" << "2025-03-05";
        QTest::newRow("year out of range") << "01.03.1899" << "05.03.2025" << "" << "2025-03-05";
        QTest::newRow("other separators") << "01/03/2025" << "05-03-2025" << "2025-03-01" << "2025-03-05";
    }
    // The state is built without a load and the typed texts are put straight into its fields, so
    // the rule is tested without widgets. A refused date leaves a gap in the key: the row with the
    // incomplete start gives "range::2025-03-05".
    void rangeRule() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, start);
        QFETCH(QString, end);
        ReportsScreenState st(false);
        st._period = QStringLiteral("range");
        st._fromText = start;
        st._toText = end;
        QCOMPARE(st._from(), from);
        QCOMPARE(st._to(), to);
        QCOMPARE(st._rangeReady(), !st._from().isEmpty() && !st._to().isEmpty());
        QCOMPARE(st._key(), QStringLiteral("range:") + st._from() + ":" + st._to());
    }

    // Today is Tashkent's date: 18:59:59 UTC is still the 5th, 19:00 is the 6th.
    void queryAroundMidnight_data() {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        // Tashkent is five hours ahead of UTC, so this is 23:59:59 on 31 December 2025, and the
        // next constant, one second later, is midnight on 1 January 2026.
        const char* before = "2025-12-31T18:59:59Z";
        const char* after = "2025-12-31T19:00:00Z";
        QTest::newRow("day") << before << "day" << "period=day" << "day";
        QTest::newRow("week") << before << "week" << "period=week" << "week";
        QTest::newRow("month") << after << "month" << "period=month" << "month";
        QTest::newRow("year before midnight") << before << "year" << "from=2025-01-01&to=2025-12-31" << "year";
        // On the first day of a year the period shrinks to a single day, so both ends are 1
        // January. The second before, the same period still covered the whole of 2025.
        QTest::newRow("year after midnight") << after << "year" << "from=2026-01-01&to=2026-01-01" << "year";
        QTest::newRow("range ending today, before") << before << "range" << "from=2025-12-30&to=2025-12-31" << "range:2025-12-30:2025-12-31";
        // "range-next" exists only in this table: the slot turns it into the range period with
        // 01.01.2026 as its end. Before midnight that end lies in the future and is refused, so
        // the key ends with a bare colon. An empty query marks a range that isn't ready.
        QTest::newRow("range ending tomorrow, before") << before << "range-next" << "" << "range:2025-12-30:";
        QTest::newRow("range ending on the new day, after") << after << "range-next" << "from=2025-12-30&to=2026-01-01" << "range:2025-12-30:2026-01-01";
    }
    void queryAroundMidnight() {
        QFETCH(QString, key);
        QFETCH(QString, utc);
        QFETCH(QString, period);
        QFETCH(QString, query);
        // Replaces the time that init() set. It has to happen before the state is asked for its
        // key or dates, because today decides both the year's end and whether the range's end is
        // accepted.
        clock_::setManual(utcMs(utc.toLatin1().constData()), 1'000'000);
        ReportsScreenState st(false);
        st._period = period.startsWith("range") ? QStringLiteral("range") : period;
        st._fromText = QStringLiteral("30.12.2025");
        st._toText = period == "range-next" ? QStringLiteral("01.01.2026") : QStringLiteral("31.12.2025");
        QCOMPARE(st._key(), key);
        // A range that isn't ready has no query to compare, so the row ends once that is
        // confirmed.
        if (query.isEmpty()) {
            QVERIFY(!st._rangeReady());
            return;
        }
        QVERIFY(st._rangeReady());
        // Only week and month are passed on under their own names. Year and range give "day" here,
        // and the query then carries from and to instead of a period: the year after midnight
        // becomes "from=2026-01-01&to=2026-01-01".
        QCOMPARE(st._davr(), period == "week" || period == "month" ? period : QStringLiteral("day"));
        QCOMPARE(api::reportQuery_(st._davr(), st._qFrom(), st._qTo()), query);
    }

    // The pill shows real dates counted back from today, while the hero shows the period's name or
    // the range's dates. Today is a column of its own, so these rows don't depend on the clock.
    void labels_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("hero");
        QTest::newRow("day") << "day" << "" << "" << "2025-03-03" << "3-mart 2025" << tr_("periodDay");
        // A week is seven days with today included: 3 March less six days is 25 February. Both
        // months are named as they differ; the next row stays in March and names it once.
        QTest::newRow("week over two months") << "week" << "" << "" << "2025-03-03" << "25 fevral \u2013 3 mart 2025" << tr_("periodWeek");
        QTest::newRow("week in one month") << "week" << "" << "" << "2025-03-31" << "25\u201331 mart 2025" << tr_("periodWeek");
        // A month is thirty days with today included: 10 January less 29 days is 12 December. Once
        // the years differ, the pill changes from month names to numbers without leading zeros.
        QTest::newRow("month over a year end") << "month" << "" << "" << "2025-01-10" << "12.12.2024 \u2013 10.1.2025" << tr_("periodMonth");
        QTest::newRow("year") << "year" << "" << "" << "2025-12-14" << "1 yanvar \u2013 14 dekabr 2025" << "";
        // The same end is written in two ways: the pill drops the leading zeros (2.1.2025) and the
        // hero keeps them (02.01.2025).
        QTest::newRow("range over a year end") << "range" << "2024-12-27" << "2025-01-02" << "2025-03-10" << "27.12.2024 \u2013 2.1.2025"
                                               << "27.12.2024 \u2013 02.01.2025";
        // With one end missing the pill falls back to the date it has, and with both missing to
        // today, as the next row shows. The hero leaves the gap open around the dash.
        QTest::newRow("range without a start") << "range" << "" << "2025-03-05" << "2025-03-10" << "5-mart 2025" << " \u2013 05.03.2025";
        QTest::newRow("range without an end") << "range" << "" << "" << "2025-03-10" << "10-mart 2025" << " \u2013 ";
        QTest::newRow("an unreadable today") << "day" << "" << "" << "x" << "" << tr_("periodDay");
    }
    void labels() {
        QFETCH(QString, pill);
        QFETCH(QString, hero);
        QFETCH(QString, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, today);
        QCOMPARE(pillLabel(period, from, to, today), pill);
        QCOMPARE(rangeLabel(period, from, to), hero);
    }

    // Weights are thousandths of the total and size the bar's parts; percents are the texts beside
    // them. They are rounded separately, so they can disagree for small shares.
    void payShares_data() {
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("card");
        QTest::addColumn<double>("debt");
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<QStringList>("percents");
        QTest::newRow("two types") << 700000.0 << 300000.0 << 0.0 << QList<int>{700, 300, 0} << QStringList{"70%", "30%", "0%"};
        // 1 000 out of 1 000 000 is one thousandth, so the weight is 1 and the part still has a
        // width, while its text, 0.1 percent, rounds to 0%. The other part, 99.9 percent, rounds
        // to 100%.
        QTest::newRow("a tiny share keeps 1") << 999000.0 << 1000.0 << 0.0 << QList<int>{999, 1, 0} << QStringList{"100%", "0%", "0%"};
        // Nothing is added to make the parts complete: the weights come to 999 and the percents to
        // 99.
        QTest::newRow("each rounded alone") << 1.0 << 1.0 << 1.0 << QList<int>{333, 333, 333} << QStringList{"33%", "33%", "33%"};
        QTest::newRow("halves round up") << 1.0 << 1.0 << 0.0 << QList<int>{500, 500, 0} << QStringList{"50%", "50%", "0%"};
        QTest::newRow("nothing") << 0.0 << 0.0 << 0.0 << QList<int>{0, 0, 0} << QStringList{"", "", ""};
        // The payment and the refund cancel out, so the total is 0 and there is nothing to divide
        // by. The result is the same as with no payments: zero weights and blank texts.
        QTest::newRow("a refund below zero") << 100.0 << -100.0 << 0.0 << QList<int>{0, 0, 0} << QStringList{"", "", ""};
    }
    void payShares() {
        QFETCH(QList<int>, weights);
        QFETCH(QStringList, percents);
        QFETCH(double, cash);
        QFETCH(double, card);
        QFETCH(double, debt);
        // The namespace has to be spelled out: inside this class the plain name finds the test
        // slot, which hides the function brought in by the using directive.
        const QList<PayShare> s = report_rules::payShares(cash, card, debt);
        QList<int> w;
        QStringList pc;
        // The parts are gathered into two lists first, so a row is compared as a whole. The keys
        // checked below tie the first position to cash and the last to debt.
        for (const PayShare& x : s) w << x.weight, pc << x.percent;
        QCOMPARE(w, weights);
        QCOMPARE(pc, percents);
        QCOMPARE(s[0].key, QStringLiteral("cash"));
        QCOMPARE(s[2].key, QStringLiteral("debt"));
    }

    // The top column is the scale that staffTop() would supply: a bar is the row's revenue as a
    // percent of it, and is not drawn below 3.
    void staffTexts_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("revenue");
        QTest::addColumn<QString>("tag");
        QTest::newRow("the largest") << Json{{"name", "A"}, {"revenue", 2000000}, {"is_active", true}} << 2000000.0 << 100 << "2 000 000" << "";
        // 10 000 of 2 000 000 is half a percent, which is raised to 3 so that the bar can still be
        // seen.
        QTest::newRow("clamped up to 3") << Json{{"name", "B"}, {"revenue", 10000}, {"is_active", true}} << 2000000.0 << 3 << "10 000" << "";
        // 1 234 567.5 of 2 000 000 is 61.7 percent, shown as 62. The text rounds its half upwards
        // to 1 234 568.
        QTest::newRow("half up") << Json{{"name", "C"}, {"revenue", 1234567.5}, {"is_active", true}} << 2000000.0 << 62 << "1 234 568" << "";
        // The bar uses the size without the sign: 1 500.5 of 3 000 is 50 percent. The text keeps
        // the sign and rounds the half upwards, towards zero here, so it reads -1 500 and not -1
        // 501.
        QTest::newRow("negative by its size") << Json{{"name", "D"}, {"revenue", -1500.5}, {"deleted", true}} << 3000.0 << 50 << "-1 500"
                                              << "staffDeleted";
        QTest::newRow("inactive") << Json{{"name", "E"}, {"revenue", 0}, {"is_active", false}} << 1.0 << 3 << "0" << "staffInactive";
        // A row without a name is the owner's, and the missing name wins over both flags, so no
        // tag is shown although the row is marked deleted and inactive.
        QTest::newRow("owner never tagged") << Json{{"revenue", 5}, {"deleted", true}, {"is_active", false}} << 5.0 << 100 << "5" << "";
        QTest::newRow("a text revenue reads 0") << Json{{"name", "F"}, {"revenue", "abc"}, {"is_active", true}} << 1.0 << 3 << "0" << "";
    }
    void staffTexts() {
        QFETCH(int, bar);
        QFETCH(QString, revenue);
        QFETCH(QString, tag);
        QFETCH(Json, row);
        QFETCH(double, top);
        const EmployeeStat s{JsonView(row)};
        QCOMPARE(staffBarPercent(s.revenue(), top), bar);
        QCOMPARE(staffRevenueText(s.revenue()), revenue);
        QCOMPARE(staffTagKey(s), tag);
    }

    // The scale is the largest revenue by size, so a refund of 3 000 outweighs sales of 2 000. It
    // never drops below 1: a top of 0.2 gives 1, which keeps the division in staffBarPercent()
    // away from zero.
    void staffScale() {
        QList<EmployeeStat> rows{EmployeeStat(view({{"revenue", -3000}})), EmployeeStat(view({{"revenue", 2000}}))};
        QCOMPARE(staffTop(rows), 3000.0);
        QCOMPARE(staffTop({EmployeeStat(view({{"revenue", 0.2}}))}), 1.0);
    }

    // Ranks are padded to two digits and longer ones are left as they are, so 1 becomes 01 and 123
    // stays.
    void topRows_data() {
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("rankShown");
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("sold");
        // The text is split at the commas, trimmed, stripped of empty pieces and sorted, but
        // repeated marks are kept: 585 stays twice because two items may bear the same one. The
        // quantity is cut to three decimals, so 1.23456 becomes 1.235.
        QTest::newRow("marks sorted, empties dropped") << 1 << "01" << Json{{"probas", " 750, 585 ,, 585 "}, {"sold", 1.23456}} << "585 · 585 · 750" << "1.235";
        // Grams get two decimals and a comma, so 3.456 reads 3,46, while the quantity uses a point
        // and loses its trailing zeros, so 3.0 reads 3.
        QTest::newRow("grams then marks") << 10 << "10" << Json{{"weight_g", 3.456}, {"probas", "585"}, {"sold", 3.0}}
                                          << "3,46 " + tr_("unit_gramm") + " · 585" << "3";
        QTest::newRow("nothing to add") << 11 << "11" << Json{{"sold", 1.5}} << "" << "1.5";
        // A mark sent as a number is still shown as text, a weight that isn't a number is left out
        // of the line, and a null quantity counts as 0.
        QTest::newRow("wrong types") << 123 << "123" << Json{{"probas", 585}, {"weight_g", "x"}, {"sold", nullptr}} << "585" << "0";
    }
    void topRows() {
        QFETCH(int, rank);
        QFETCH(QString, rankShown);
        QFETCH(QString, sub);
        QFETCH(QString, sold);
        QFETCH(Json, row);
        QCOMPARE(rankText(rank), rankShown);
        QCOMPARE(topSubLine(view(row)), sub);
        QCOMPARE(soldText(view(row).n("sold")), sold);
    }

    // Each bar is the day's revenue divided by the largest one, with 0.06 as the lowest height so
    // that a day without sales still leaves a stub.
    void heroBars_data() {
        QTest::addColumn<Json>("days");
        QTest::addColumn<QList<double>>("fractions");
        QTest::addColumn<QStringList>("letters");
        // The largest value is 100, so 50 gives 0.5 and 0 is raised to the floor of 0.06. The last
        // entry names its day under "date" instead of "day", and both are read. 2 March 2025 is a
        // Sunday, hence the letters start with Ya.
        QTest::newRow("floor and glow order") << Json::array({{{"day", "2025-03-02"}, {"revenue", 0}}, {{"day", "2025-03-03"}, {"revenue", 50}},
                                                              {{"date", "2025-03-04"}, {"revenue", 100}}})
                                              << QList<double>{0.06, 0.5, 1.0} << QStringList{"Ya", "Du", "Se"};
        // The divisor is at least 1, so a single revenue of 0.5 fills half the height; divided by
        // itself it would fill the whole. A day that is unreadable or absent gives no letters, and
        // its bar remains.
        QTest::newRow("bad values count 0, top at least 1") << Json::array({{{"day", "x"}, {"revenue", "n/a"}}, {{"revenue", 0.5}}})
                                                            << QList<double>{0.06, 0.5} << QStringList{"", ""};
    }
    void heroBars() {
        QFETCH(QList<double>, fractions);
        QFETCH(QStringList, letters);
        QFETCH(Json, days);
        QList<JsonView> list;
        for (const Json& d : days) list << JsonView(d);
        QCOMPARE(heroBarFractions(list), fractions);
        QStringList shown;
        for (const JsonView& d : list) shown << heroDayLetters(d);
        QCOMPARE(shown, letters);
    }

    // t is the position in the loop from 0 to 1. The figure falls to zero by 0.02, counts up
    // again, and has its full value from 0.3 to the end.
    void loopCountPhases_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("shown");
        QTest::newRow("start") << 0.0 << 1234567.0;
        // Halfway through the fall, half the figure is left: 1 234 567 / 2 = 617 283.5.
        QTest::newRow("falling") << 0.01 << 617283.5;
        QTest::newRow("at zero") << 0.02 << 0.0;
        // The -1 is a marker and not an expected value: the slot then checks only that the figure
        // lies strictly between zero and the full amount, so the curve of the count may change
        // freely.
        QTest::newRow("counting") << 0.16 << -1.0;  // between, checked below
        QTest::newRow("done by 2.4 s") << 0.3 << 1234567.0;
        QTest::newRow("rest") << 0.99 << 1234567.0;
    }
    void loopCountPhases() {
        QFETCH(double, t);
        QFETCH(double, shown);
        const double v = loopCountValue(1234567, t);
        if (shown < 0) QVERIFY(v > 0 && v < 1234567);
        else QCOMPARE(v, shown);
    }

    // The returned part is kept apart from the rest of the detail so that it can be coloured on
    // its own; it is empty when nothing came back.
    void saleRows_data() {
        QTest::addColumn<Json>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("amount");
        const QString pcs = tr_("pcs"), g = tr_("unit_gramm"), cur = tr_("currency");
        // 06:30 UTC is shown as 11:30 in Tashkent. The amount is quantity times price, 2 × 15 000
        // = 30 000, and the returned piece is not taken off it.
        QTest::newRow("a return in red") << Json{{"at", "2025-03-05T06:30:00Z"}, {"qty", 2}, {"price", 15000}, {"returned", 1}, {"seller", "Jasur"}}
                                         << "05.03.2025 11:30" << "2 " + pcs + " · Jasur" << " · " + tr_("returned") + ": 1" << "30 000 " + cur;
        // This time already carries the +05:00 offset, so the hour stays 10:00. The detail runs in
        // a fixed order: quantity, grams, mark, person.
        QTest::newRow("jewellery") << Json{{"at", "2025-03-05T10:00:00+05:00"}, {"qty", 1}, {"price", 1850000}, {"weight_total", 3.456}, {"proba", "585"},
                                           {"customer", "Aziza"}}
                                   << "05.03.2025 10:00" << "1 " + pcs + " · 3,46 " + g + " · 585 · Aziza" << "" << "1 850 000 " + cur;
        // A time that can't be read leaves the title blank, and a quantity or price that isn't a
        // number counts as 0; the row is still drawn.
        QTest::newRow("bad time and types") << Json{{"at", "yesterday"}, {"qty", "x"}, {"price", nullptr}} << "" << "0 " + pcs << "" << "0 " + cur;
    }
    void saleRows() {
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, returned);
        QFETCH(QString, amount);
        QFETCH(Json, item);
        const product_sales::RowTexts t = product_sales::rowTexts(view(item));
        QCOMPARE(t.title, title);
        QCOMPARE(t.detail, detail);
        QCOMPARE(t.returned, returned);
        QCOMPARE(t.amount, amount);
    }

    void pressRows() {
        // The first four rows pulse, each 350 ms after the one before; the others are still.
        QCOMPARE(SaleRowDelegate::pressScale(0, 0.92), 0.98);
        // The delay is added as a share of a 6 000 ms loop: 350 / 6 000 is about 0.058, so the
        // second row reaches at 0.978 the scale that the first one had at 0.92.
        QCOMPARE(SaleRowDelegate::pressScale(1, 0.92 + 350.0 / 6000), 0.98);
        QCOMPARE(SaleRowDelegate::pressScale(4, 0.92), 1.0);
        QCOMPARE(SaleRowDelegate::pressScale(0, 0.5), 1.0);
    }

    // "year" is not among the four options, so no tab starts as chosen. Of the three taps only the
    // first one reports: the second hits the tab already chosen, and index 7 lies past the last
    // option.
    void periodTabs() {
        QStringList chosen;
        PeriodTabs tabs(QStringLiteral("year"), {{"day", "D"}, {"week", "W"}, {"month", "M"}, {"range", "R"}},
                        [&chosen](const QString& k) { chosen << k; }, true);
        QCOMPARE(tabs.current(), -1);
        tabs.tapOption(1);
        tabs.tapOption(1);
        tabs.tapOption(7);
        QCOMPARE(chosen, QStringList{"week"});
        QCOMPARE(tabs.current(), 1);
    }

    // ---- the screen against the service ----------------------------------

    void firstOpenPeriodsAndRefresh() {
        Host h;
        // The summary and the staff arrive as two separate answers, so both are awaited before the
        // requests are counted.
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && !h.st()->_staff.isEmpty(); }));
        QCOMPARE(count("/reports/summary"), size_t(1));
        QCOMPARE(count("/reports/employees"), size_t(1));
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?period=day"));
        QCOMPARE(lastTarget("/reports/employees"), std::string("/reports/employees?period=day"));
        QVERIFY(support::spinUntil([&] { return h.find("reportsStaff") != nullptr; }));
        QVERIFY(h.find("reports-summary"));
        QCOMPARE(h.find<QLabel>("reportsHeroTitle")->text(), tr_("revenue") + " (9)");
        QCOMPARE(h.find<QLabel>("reportsHeroSubtitle")->text(), tr_("periodDay"));
        QVERIFY(h.find("reportsHeroBars"));  // two daily entries
        QVERIFY(!h.find("reports-empty"));
        QVERIFY(h.find("reportsKpiLink"));
        // Two rows each, as summaryJson() carries two expense categories and two top products.
        QCOMPARE(h.root.findChildren<QWidget*>("reportsExpenseRow").size(), 2);
        QCOMPARE(h.root.findChildren<QWidget*>("reportsTopRow").size(), 2);

        // The tabs are day, week, month and range, from 0 to 3. The checks that follow run before
        // any event is handled, so the switch to the loading view has to happen inside the tap
        // itself.
        h.screen->tabs()->tapOption(1);
        QCOMPARE(h.screen->tabs()->current(), 1);
        QVERIFY(h.st()->loadingView());
        QVERIFY(h.find("reportsLoading"));
        // This wait means something only because the tap has dropped the day's report; a report
        // left in place would end it at once, with the old figures.
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?period=week"));
        QCOMPARE(lastTarget("/reports/employees"), std::string("/reports/employees?period=week"));
        QCOMPARE(h.st()->_report->revenue(), 7000000.0);
        QCOMPARE(h.find<QLabel>("reportsHeroSubtitle")->text(), tr_("periodWeek"));

        // The tab already chosen sends nothing (no load starts; every request goes through one);
        // F5 loads the same query again.
        const int loads = h.st()->_seq;
        h.screen->tabs()->tapOption(1);
        QCOMPARE(h.st()->_seq, loads);
        QCOMPARE(count("/reports/summary"), size_t(2));
        QTest::keyClick(h.screen, Qt::Key_F5);
        QVERIFY(h.st()->loadingView());
        // The count is part of the condition so that the wait ends on the third answer. The query
        // is unchanged, so the target alone couldn't tell a reload from the load before it.
        QVERIFY(support::spinUntil([&] { return count("/reports/summary") == 3 && h.st()->_report.has_value(); }));
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?period=week"));
        QCOMPARE(count("/reports/employees"), size_t(3));
    }

    // Walks the range tab through its states: nothing typed, one digit short, complete, broken
    // again, complete but in the future, and left for another period. The request count is checked
    // along the way, since a half-typed range must cost the service nothing.
    void rangeTypedDigitByDigit() {
        Host h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        // Choosing the range tab with empty fields is a state of its own: the hint is shown, and
        // neither the loading view nor a report body.
        h.screen->tabs()->tapOption(3);
        QVERIFY(h.st()->waitingForRange());
        QVERIFY(h.find("reportsRangeHint"));
        QVERIFY(!h.find("reportsLoading"));
        QVERIFY(!h.screen->bodyView());
        QLineEdit* from = h.find<QLineEdit>("reportsFromEdit");
        QLineEdit* to = h.find<QLineEdit>("reportsToEdit");
        QVERIFY(from && to);
        from->setFocus();
        // Only digits are typed. The field puts the dots in, so the state reads 01.03.2025.
        QTest::keyClicks(from, "01032025");
        to->setFocus();
        QTest::keyClicks(to, "0503202");
        // A load asks the service only once both dates are whole.
        QVERIFY(!h.st()->_rangeReady());
        QCOMPARE(count("/reports/summary"), size_t(1));  // only the first open
        // The eighth digit completes the end date and starts the load by itself; there is no
        // button to press.
        QTest::keyClicks(to, "5");
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QCOMPARE(count("/reports/summary"), size_t(2));
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?from=2025-03-01&to=2025-03-05"));
        QCOMPARE(lastTarget("/reports/employees"), std::string("/reports/employees?from=2025-03-01&to=2025-03-05"));
        QCOMPARE(h.find<QLabel>("reportsHeroSubtitle")->text(), QStringLiteral("01.03.2025 \u2013 05.03.2025"));
        QVERIFY(!h.find("reportsRangeHint"));

        // One digit less breaks the range: back to waiting, no request.
        QTest::keyClick(to, Qt::Key_Backspace);
        QVERIFY(h.st()->waitingForRange());
        QVERIFY(h.find("reportsRangeHint"));
        QVERIFY(!h.find("reportsLoaded"));
        QVERIFY(!h.st()->_rangeReady());
        QCOMPARE(count("/reports/summary"), size_t(2));
        // An end after today: still no request.
        QTest::keyClicks(to, "");
        to->clear();
        // 11 March is a whole date but one day after the fixed today, so the range stays unready
        // for a different reason than a missing digit.
        QTest::keyClicks(to, "11032025");
        QVERIFY(!h.st()->_rangeReady());
        QCOMPARE(count("/reports/summary"), size_t(2));
        QVERIFY(h.st()->waitingForRange());
        // Back to a period: its load starts.
        h.screen->tabs()->tapOption(2);
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?period=month"));
    }

    // Two loads overlap and the older one is answered last. Each load takes the next number in
    // _seq, so the day's load holds 1 and the week's 2, and an answer whose number is no longer
    // current is dropped.
    void slowSummaryDroppedAfterSwitch() {
        // The flag is shared with the handler, which may still be waiting when the test body is
        // over, and it is atomic because the handler waits while the test goes on.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/reports/summary", [release](const support::RecordedRequest& r) {
            if (r.target.find("period=day") != std::string::npos) {
                // The five seconds are a limit for the bad case: if a check fails before the flag
                // is set, the handler still ends and the service can stop.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return support::StubReply::json(summaryJson(1000000));
            }
            return support::StubReply::json(summaryJson(7000000));
        });
        Host h;
        // The day's request has to be at the service before the tab changes; otherwise there would
        // be no late answer to drop.
        QVERIFY(support::spinUntil([&] { return count("/reports/summary") == 1; }));
        h.screen->tabs()->tapOption(1);
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QCOMPARE(h.st()->_report->revenue(), 7000000.0);
        *release = true;
        // The day's answer lands after the week's and changes nothing.
        QVERIFY(support::spinUntil([&] { return h.st()->_seq == 2 && count("/reports/summary") == 2; }));
        // That nothing happens can't be awaited, so the event loop gets 100 ms in which the late
        // answer could do harm.
        support::spinFor(100);
        QCOMPARE(h.st()->_report->revenue(), 7000000.0);
        QCOMPARE(h.toastTitle(), QString());
    }

    void staffFailureIsSilent() {
        stub->on("GET", "/reports/employees", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "server"}, {"message", "Xatolik"}}, 500);
        });
        Host h;
        // The old row is placed before any event is handled, so the failed answer comes after it.
        // Seeing the list become empty then proves that a failure clears it, which a list empty
        // from the start could not.
        h.st()->_staff = {EmployeeStat(view({{"name", "Old"}}))};
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && count("/reports/employees") == 1; }));
        QVERIFY(support::spinUntil([&] { return h.st()->_staff.isEmpty(); }));
        QVERIFY(!h.find("reportsStaff"));
        // The staff block just disappears. A toast is kept for a failed summary, which the next
        // test covers.
        QCOMPARE(h.toastTitle(), QString());
    }

    void summaryFailureAndRetry() {
        auto fail = std::make_shared<std::atomic<bool>>(true);
        stub->on("GET", "/reports/summary", [fail](const support::RecordedRequest&) {
            if (*fail) return support::StubReply::json({{"error", "server"}, {"message", "Hisobot tayyor emas"}}, 500);
            // The count is 0 while the revenue is not: whether the notice about no sales appears
            // depends on the count.
            return support::StubReply::json(summaryJson(1000000, 0));
        });
        Host h;
        QVERIFY(support::spinUntil([&] { return h.st()->failedView(); }));
        QCOMPARE(h.toastTitle(), tr_("loadFailed"));
        // The toast's title is the app's own text and the line under it is the message that the
        // service sent.
        QCOMPARE(h.toastText(), QStringLiteral("Hisobot tayyor emas"));
        QVERIFY(h.find("reportsFailed"));
        *fail = false;
        auto* retry = h.find<DsButton>("reportsRetry");
        QVERIFY(retry);
        retry->tap();
        QVERIFY(h.st()->loadingView());
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QCOMPARE(count("/reports/summary"), size_t(2));
        // No sales: the figures stay and the notice follows them.
        QVERIFY(support::spinUntil([&] { return h.find("reports-empty") != nullptr; }));
        QVERIFY(h.find("reports-payments"));
    }

    // Each body is sent as valid-looking JSON with status 200, for the summary and the staff
    // alike, so the readers of both answers meet it.
    void malformedAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list") << QByteArray("[1,2,3]");
        // Every field has a type that its reader doesn't expect, among them a number as text that
        // is too large for a double, and lists that mix numbers, text and null.
        QTest::newRow("wrong types") << QByteArray(R"({"count":"x","revenue":"a lot","daily":{"a":1},"top_products":[1,"x",{"name":5,"sold":"2"}],)"
                                                   R"("expenses_by_category":[null,{"category":7}],"cash":-5,"card":"1e400"})");
        // Five thousand lists inside one another: code that goes one call deeper per level could
        // run out of stack here.
        QTest::newRow("deep nesting") << QByteArray(std::string(5000, '[').c_str()) + QByteArray(std::string(5000, ']').c_str());
    }
    void malformedAnswers() {
        QFETCH(QByteArray, body);
        const std::string b = body.toStdString();
        stub->on("GET", "/reports/summary", [b](const support::RecordedRequest&) { return support::StubReply::text(b, 200, "application/json"); });
        stub->on("GET", "/reports/employees", [b](const support::RecordedRequest&) { return support::StubReply::text(b, 200, "application/json"); });
        Host h;
        QVERIFY(support::spinUntil([&] { return !h.st()->loadingView(); }));
        support::spinFor(30);
        // Either outcome is accepted, a report made of defaults or the failed view. What the test
        // rules out is a crash or a screen that keeps loading.
        QVERIFY(h.st()->_report.has_value() || h.st()->failedView());
    }

    // Checks that a product's page asks for the same dates as the report it was opened from, and
    // that going back leaves that report alone.
    void topProductOpensItsPage() {
        stub->on("GET", "/reports/product", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"sold", 3},
                                             {"revenue", 5550000},
                                             {"weight_g", 10.38},
                                             {"probas", "750, 585"},
                                             {"items", Json::array({{{"at", "2025-03-05T10:00:00+05:00"}, {"qty", 1}, {"price", 1850000}},
                                                                    {{"at", "2025-03-04T10:00:00+05:00"}, {"qty", 2}, {"price", 1850000}, {"returned", 1}}})}});
        });
        Host h;
        QVERIFY(support::spinUntil([&] { return h.find("reportsTopRow") != nullptr; }));
        h.screen->tabs()->tapOption(3);
        QTest::keyClicks(h.find<QLineEdit>("reportsFromEdit"), "01032025");
        QTest::keyClicks(h.find<QLineEdit>("reportsToEdit"), "05032025");
        // The typed range starts a second load, and its rows replace the first ones. They are
        // looked up only after this wait, as pointers taken earlier would belong to the old body.
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.find("reportsTopRow"); }));
        const auto rows = h.root.findChildren<DsTappable*>("reportsTopRow");
        QCOMPARE(rows.size(), 2);
        rows[0]->tap();
        QVERIFY(support::spinUntil([&] { return count("/reports/product") == 1; }));
        QCOMPARE(lastTarget("/reports/product"),
                 std::string("/reports/product?from=2025-03-01&to=2025-03-05&name=Oltin+uzuk+Lola&product_id=9101"));
        auto* page = h.root.findChild<ProductSalesPage*>();
        QVERIFY(page);
        QVERIFY(support::spinUntil([&] { return page->state()->_answer.has_value(); }));
        QVERIFY(support::spinUntil([&] { return h.find("productSalesRows") != nullptr; }));
        // The marks keep the order in which the service sent them, 750 before 585. The sub-line of
        // a top product sorts them instead.
        QCOMPARE(h.find<QLabel>("productSalesProbas")->text(), tr_("probaShort") + ": 750 · 585");
        // Back: the report is as it was, nothing reloaded.
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return h.find("reportsTopRow") != nullptr; }));
        // Two loads so far, the first open and the range; returning from the page adds none.
        QCOMPARE(count("/reports/summary"), size_t(2));
        // A row without an id sends none; a Cyrillic name is encoded.
        h.st()->_openProduct(h.screen, QStringLiteral("Чай зелёный"), std::nullopt);
        QVERIFY(support::spinUntil([&] { return count("/reports/product") == 2; }));
        // The name goes out as percent-encoded UTF-8 with a plus for the space, and no product_id
        // appears since none was given.
        QCOMPARE(lastTarget("/reports/product"), std::string("/reports/product?from=2025-03-01&to=2025-03-05&name=%D0%A7%D0%B0%D0%B9+%D0%B7%D0%B5%D0%BB%D1%91%D0%BD%D1%8B%D0%B9"));
    }

    void productPageFailureAndRetry() {
        auto fail = std::make_shared<std::atomic<bool>>(true);
        stub->on("GET", "/reports/product", [fail](const support::RecordedRequest&) {
            if (*fail) return support::StubReply::json({{"error", "server"}, {"message", "Topilmadi"}}, 500);
            return support::StubReply::json({{"items", Json::array()}});
        });
        support::NoticeWindow w;
        // The page stands alone here, with neither an id nor dates. The query therefore holds just
        // the period and the name.
        auto* page = new ProductSalesPage({.name = "Non", .period = "week"});
        w.mount(page, 420, 700);
        QVERIFY(support::spinUntil([&] { return page->state()->_failed; }));
        QCOMPARE(w.toastTitle(), tr_("loadFailed"));
        QCOMPARE(lastTarget("/reports/product"), std::string("/reports/product?period=week&name=Non"));
        *fail = false;
        auto* retry = page->findChild<ErrorView*>()->retryButton();
        retry->tap();
        // Checked straight after the tap: the failed state must give way to the loading view at
        // once and not when the answer arrives.
        QVERIFY(!page->state()->_failed);
        QVERIFY(page->findChild<LoadingView*>());
        QVERIFY(support::spinUntil([&] { return page->findChild<QWidget*>("productSalesEmpty") != nullptr; }));
    }

    // The figure cards and expense rows open the expenses, the link opens the KPI; an employee has no link.
    void linksThroughTheShell() {
        shell_screens::install();
        {
            // The inner block destroys this screen before the session changes, so the second one
            // is built with the employee already in place.
            Host h;
            QVERIFY(support::spinUntil([&] { return h.find("reportsSpent") != nullptr; }));
            // Each tap pushes one more page of its kind (the pages stay: the taps need no way back).
            const auto opens = [&](const char* tap, const char* page) {
                // value(0) gives null on an empty list, so a missing row makes the check fail
                // instead of crashing the run.
                auto* t = h.root.findChildren<DsTappable*>(QString::fromLatin1(tap)).value(0);
                if (!t) return false;
                // The pages stay in the window after each tap, and two of the taps open the same
                // kind. Finding one is therefore no proof; the number has to grow by exactly one.
                const qsizetype before = h.root.findChildren<QWidget*>(QString::fromLatin1(page)).size();
                t->tap();
                return support::spinUntil([&] { return h.root.findChildren<QWidget*>(QString::fromLatin1(page)).size() == before + 1; });
            };
            QVERIFY(opens("reportsGross", "expensesScreen"));
            QVERIFY(opens("reportsExpenseRow", "expensesScreen"));
            QVERIFY(opens("reportsKpiLink", "kpiScreen"));
            // Coming back does not load again.
            QCOMPARE(count("/reports/summary"), size_t(1));
        }
        // The employee may see reports and nothing else, which is enough for the report to load
        // but not for the KPI link.
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 5}, {"name", "Dilnoza"}, {"permissions", {"reports"}}}}});
        Host h;
        QVERIFY(support::spinUntil([&] { return h.find("reportsLoaded") != nullptr; }));
        QVERIFY(!h.find("reportsKpiLink"));
    }

    // The running app's demo shop answers every period, the staff and a product's page.
    void demoShop() {
        // The service that init() started and its fixed clock are both given up first, as the demo
        // shop runs on real time. cleanup() later stops whichever service is current.
        stopService();
        clock_::reset();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        Host h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.st()->_staff.size() >= 4; }));
        QVERIFY(h.st()->_report->revenue() > 0);
        h.screen->tabs()->tapOption(1);
        QVERIFY(support::spinUntil([&] { return h.find<HeroBars>("reportsHeroBars") != nullptr; }));
        // One bar for each day of the week. The month, further down, has too many days and gets no
        // bars.
        QCOMPARE(h.find<HeroBars>("reportsHeroBars")->fractions().size(), 7);
        QVERIFY(support::spinUntil([&] { return h.st()->_staff.size() == 7; }));
        // The leader first, as a server lists them; the owner's own row carries no name.
        QCOMPARE(h.st()->_staff[0].name(), std::optional<QString>("Dilnoza Karimova"));
        QVERIFY(std::any_of(h.st()->_staff.begin(), h.st()->_staff.end(), [](const EmployeeStat& s) { return !s.name(); }));
        QVERIFY(h.find("reportsStaffTag"));
        h.screen->tabs()->tapOption(2);
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && !h.st()->_report->expensesByCategory().isEmpty(); }));
        QVERIFY(!h.find("reportsHeroBars"));  // thirty days: no bars
        QVERIFY(support::spinUntil([&] { return h.find("reportsTopRow") != nullptr; }));
        h.root.findChildren<DsTappable*>("reportsTopRow").first()->tap();
        // The page, its answer and the items come one after another, so the page is looked up
        // again on each try and may still be absent.
        QVERIFY(support::spinUntil([&] {
            auto* page = h.root.findChild<ProductSalesPage*>();
            return page && page->state()->_answer && !page->state()->_answer->l("items").isEmpty();
        }));
    }

    // ---- export and the evening report --------------------------------

    void exportNames_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("day") << "day" << "" << "" << "hisobot-day.csv" << "/reports/export?period=day";
        QTest::newRow("week") << "week" << "" << "" << "hisobot-week.csv" << "/reports/export?period=week";
        QTest::newRow("month") << "month" << "" << "" << "hisobot-month.csv" << "/reports/export?period=month";
        // The query holds the dates from 1 January to the fixed today, 10 March, but the file is
        // still named after the period.
        QTest::newRow("year") << "year" << "" << "" << "hisobot-year.csv" << "/reports/export?from=2025-01-01&to=2025-03-10";
        QTest::newRow("range") << "range" << "01.03.2025" << "05.03.2025" << "hisobot-2025-03-01_2025-03-05.csv"
                               << "/reports/export?from=2025-03-01&to=2025-03-05";
        // A range not ready yet still names its open ends rather than failing.
        QTest::newRow("range without from") << "range" << "" << "05.03.2025" << "hisobot-..._2025-03-05.csv" << "";
        // An empty path means that no export address is checked for this row, since the range has
        // no complete dates to send.
        QTest::newRow("range without to") << "range" << "01.03.2025" << "" << "hisobot-2025-03-01_....csv" << "";
    }
    void exportNames() {
        QFETCH(QString, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, name);
        QFETCH(QString, path);
        ReportsScreenState st(false);
        st._period = period;
        st._fromText = from;
        st._toText = to;
        QCOMPARE(st._exportName(), name);
        if (!path.isEmpty()) QCOMPARE(Api::reportsExportPath(st._davr(), st._qFrom(), st._qTo()), path);
    }

    // The header icon: a loaded report with sales, a window below 1400, inert while an export runs.
    void headerExportIcon_data() {
        // The limit is exclusive: at 1399 the icon is there and at 1400 it is gone. A running
        // export leaves it visible but disabled, whereas a missing report or one without sales
        // removes it.
        QTest::addColumn<int>("count");  // -1: no report yet
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("shown");
        QTest::newRow("phone") << 9 << 420 << false << true;
        QTest::newRow("1399") << 9 << 1399 << false << true;
        QTest::newRow("1400") << 9 << 1400 << false << false;
        QTest::newRow("no sales") << 0 << 420 << false << false;
        QTest::newRow("loading") << -1 << 420 << false << false;
        QTest::newRow("exporting") << 9 << 420 << true << true;
    }
    void headerExportIcon() {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, exporting);
        QFETCH(bool, shown);
        Host h(false);
        // A count of -1 leaves the report unset, which is what the screen sees while loading.
        if (count >= 0) h.st()->_report = Report(view(summaryJson(1000000, count)));
        h.st()->_exporting = exporting;
        // Through the window's resize, as a user dragging its edge.
        h.root.resize(width, 900);
        // The fields were changed from outside, behind the screen's back, so it has to be told to
        // build again before the button is looked up.
        h.screen->rebuild();
        QApplication::processEvents();
        DsIconButton* b = h.screen->exportButton();
        // A button that doesn't exist and one that is merely hidden both count as not shown.
        QCOMPARE(b != nullptr && b->isVisible(), shown);
        if (shown) {
            QCOMPARE(b->isEnabled(), !exporting);
            QCOMPARE(b->toolTip(), tr_("exportCsv"));
            QCOMPARE(h.root.findChild<Kf*>()->spec().name, QString("a2Bounce"));
            // Wider again: the icon goes without a rebuild.
            h.root.resize(1400, 900);
            QApplication::processEvents();
            QVERIFY(!h.screen->exportButton());
            h.root.resize(1399, 900);
            QApplication::processEvents();
            QVERIFY(h.screen->exportButton());
        }
    }

    // Against the running app's demo: the week's CSV into Downloads twice, then the evening report.
    void demoExportAndEveningReport() {
        stopService();
        clock_::reset();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        QTemporaryDir root;
        auto folders = std::make_shared<support::ChosenFolders>();
        // The export writes into a temporary folder that is removed when the test ends, so the
        // user's own Downloads stays untouched.
        folders->root = folders->docs = root.path();
        folders->down = root.filePath("Downloads");
        platform::setFolders(folders);
        auto urls = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(urls);
        Host h;
        h.screen->tabs()->tapOption(1);
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.screen->exportButton(); }));
        // One whole export: tap, wait for the dialog, read the file, dismiss the dialog, wait for
        // the flag to drop. A failed check inside leaves only this lambda, so the caller has to
        // look at currentTestFailed() before going on.
        auto exportOnce = [&](const QString& expected) {
            // Clearing the record makes the count below apply to this export alone, so it is 1 on
            // the second run too.
            stub->clearRequests();
            h.screen->exportButton()->tap();
            // A second tap while it runs asks nothing more.
            QVERIFY(h.st()->_exporting);
            QVERIFY(!h.screen->exportButton()->isEnabled());
            h.screen->exportButton()->tap();
            QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
            QCOMPARE(count("/reports/export"), size_t(1));
            QFile f(root.filePath("Downloads/" + expected));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(expected));
            const QList<QByteArray> lines = f.readAll().split('\n');
            // The file starts with the three bytes of the UTF-8 byte order mark, and its columns
            // are separated by semicolons.
            QVERIFY(lines.first().startsWith("\xEF\xBB\xBFSana;Sotuvlar soni;Tushum"));
            // Seven days and the totals behind the header.
            QCOMPARE(lines.size(), 10);
            // Splitting at the line ends gives ten pieces: the header at 0, the days at 1 to 7,
            // the totals at 8, and an empty piece after the last line end.
            QVERIFY(lines[8].startsWith("Jami;"));
            h.find<QPushButton>("dialogCancel")->click();
            QVERIFY(support::spinUntil([&] { return !h.st()->_exporting; }));
            QVERIFY(h.screen->exportButton()->isEnabled());
        };
        exportOnce("hisobot-week.csv");
        QCOMPARE(lastTarget("/reports/export"), std::string("/reports/export?period=week"));
        if (QTest::currentTestFailed()) return;
        // The same report again keeps the first file and takes the next free name.
        exportOnce("hisobot-week (2).csv");
        QVERIFY(QFile::exists(root.filePath("Downloads/hisobot-week.csv")));
        // Both dialogs were cancelled, so no file was handed to the system to open.
        QVERIFY(urls->opened.isEmpty());

        async::detach(h.st()->_sendDaily(), "test send");
        QVERIFY(support::spinUntil([&] { return !h.st()->_sendingDaily; }));
        QCOMPARE(h.log.shown.last().title, tr_("reportSentNow"));
    }

    void exportFailureClearsTheFlag() {
        QTemporaryDir root;
        auto folders = std::make_shared<support::ChosenFolders>();
        folders->root = folders->docs = root.path();
        folders->down = root.filePath("Downloads");
        platform::setFolders(folders);
        stub->on("GET", "/reports/export", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "server"}, {"message", "Hisobot tayyor emas"}}, 500);
        });
        Host h;
        QVERIFY(support::spinUntil([&] { return h.screen->exportButton() != nullptr; }));
        h.screen->exportButton()->tap();
        // Both conditions are awaited together, as the flag and the toast need not change at the
        // same moment.
        QVERIFY(support::spinUntil([&] { return !h.st()->_exporting && !h.log.shown.isEmpty(); }));
        QCOMPARE(h.log.shown.last().tone, QString("bad"));
        QCOMPARE(h.log.shown.last().title, tr_("error"));
        QVERIFY(!h.log.shown.last().subtitle.isEmpty());
        QVERIFY(h.screen->exportButton()->isEnabled());
        // A failed export leaves no empty or partial file behind. The folder itself may or may not
        // have been created.
        QVERIFY(!QDir(root.filePath("Downloads")).exists() || QDir(root.filePath("Downloads")).isEmpty());
    }

    // The evening report: one POST without a body, a toast per answer, the flag cleared each time.
    void sendDaily() {
        // Two error codes have titles of their own, no_telegram and telegram_disabled; another
        // code, no code or an answer that isn't JSON falls back to the general error title.
        struct Case {
            const char* name;
            int status;
            Json body;
            const char* tone;
            const char* key;
        };
        const Case cases[] = {
            {"sent", 200, {{"ok", true}}, "ok", "reportSentNow"},
            {"no telegram", 400, {{"error", "no_telegram"}, {"message", "x"}}, "bad", "reportNoTelegram"},
            {"bot off", 409, {{"error", "telegram_disabled"}}, "bad", "reportBotOff"},
            {"other code", 400, {{"error", "rate_limited"}, {"message", "Keyinroq"}}, "bad", "error"},
            {"no code", 500, {{"message", "Ichki xato"}}, "bad", "error"},
            {"not json", 502, "<html>", "bad", "error"},
        };
        // Without a load there are no other requests or toasts, so the counts below belong to the
        // sends alone.
        Host h(false);
        for (const Case& c : cases) {
            stub->clearRequests();
            const Case* cur = &c;
            // The handler is replaced for each case and holds a pointer into the cases array,
            // which outlives the loop. A body that is a string goes out as HTML text, the others
            // as JSON.
            stub->on("POST", "/reports/daily/send", [cur](const support::RecordedRequest&) {
                return cur->body.is_string() ? support::StubReply::text(cur->body.get<std::string>(), cur->status, "text/html")
                                             : support::StubReply::json(cur->body, cur->status);
            });
            const int before = int(h.log.shown.size());
            async::detach(h.st()->_sendDaily(), "test send");
            // The flag must already be up when detach() returns, before any event is handled. That
            // is what makes the second send below stop early: one request and one toast are
            // expected for the two calls.
            QVERIFY2(h.st()->_sendingDaily, c.name);
            async::detach(h.st()->_sendDaily(), "test send twice");
            QVERIFY2(support::spinUntil([&] { return !h.st()->_sendingDaily; }), c.name);
            const auto posts = stub->requestsTo("POST", "/reports/daily/send");
            QVERIFY2(posts.size() == 1, c.name);
            QVERIFY2(posts[0].body.empty(), c.name);
            QVERIFY2(int(h.log.shown.size()) == before + 1, c.name);
            QCOMPARE(h.log.shown.last().tone, QString::fromLatin1(c.tone));
            QCOMPARE(h.log.shown.last().title, tr_(c.key));
        }
    }

    // The staff answer is held back until the screen has been closed, and must then change
    // nothing.
    void closedScreenDropsAnswers() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/reports/employees", [release](const support::RecordedRequest&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json(staffJson());
        });
        auto h = std::make_unique<Host>();
        // QPointer turns null if the state is destroyed, so the test doesn't hold a dangling
        // pointer to an object that the screen owns.
        QPointer<ReportsScreenState> st(h->st());
        QVERIFY(support::spinUntil([&] { return st->_report.has_value(); }));
        const int seq = st->_seq;
        st->close();
        // Closing takes the next number in _seq just as a new load does, so the answer still on
        // its way carries an outdated one and is dropped.
        QCOMPARE(st->_seq, seq + 1);
        *release = true;
        support::spinFor(100);
        QVERIFY(st->_staff.isEmpty());
        h.reset();
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated moc code has to be included
// after it, where the full class is known.
QTEST_MAIN(TstReports)
#include "tst_reports.moc"
