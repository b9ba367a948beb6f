// The sales report's desk layout: the chart's and the ring's figures, the
// tiles, the top rows and the sellers card as tables; the two painters probed
// on rendered pictures; and the screen at 1280 against the stand-in service
// (the toolbar's periods, the pill and typed dates across a resize, the Excel
// file, the evening report, a top row's page).
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/reports/desk_rules.h"
#include "screens/reports/product_sales.h"
#include "screens/reports/report_desk.h"
#include "screens/reports/report_views.h"
#include "screens/reports/reports_screen.h"
#include "screens/reports/reports_state.h"
#include "screens/shell_screens.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/fake_folders.h"
#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

using namespace report_desk;

namespace {

// Keys are plain Latin-1 literals, looked up at the moment of the call, so the text is in the
// language set just then. The trailing underscore keeps the name apart from QObject::tr, which
// would be found first inside the test class.
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// 2025-03-10 12:00 in Tashkent (a Monday).
constexpr int64_t kMondayNoon = 1741590000000LL;

// Wraps each array element for the desk_rules functions, which take a list of views rather than a
// JSON array. An empty array gives an empty list.
QList<JsonView> points(const Json& list) {
    QList<JsonView> out;
    for (const Json& j : list) out << JsonView(j);
    return out;
}

// The figures fit together so that one answer serves several checks: cash, card and debt add up to
// the revenue (3 000 000 + 1 500 000 + 500 000), and the net is 900 000 − 920 000 = −20 000, a
// loss. Product i has the name number i + 1 and the id 500 + i, so the third row is "Mahsulot 3"
// with id 502. Ten products are two more than the desk shows.
Json deskSummary(int64_t count, Json daily) {
    Json top = Json::array();
    for (int i = 0; i < 10; ++i)
        top.push_back({{"name", "Mahsulot " + std::to_string(i + 1)}, {"product_id", 500 + i}, {"sold", 10 - i}, {"revenue", (10 - i) * 100000}});
    // The first product alone has a weight, so the one grams line looked for on the screen belongs
    // to rank 01.
    top[0]["weight_g"] = 12.5;
    return {{"count", count},  {"revenue", 5000000}, {"profit", 900000},  {"net_profit", -20000}, {"expenses", 920000},
            {"cash", 3000000}, {"card", 1500000},    {"debt", 500000},    {"top_products", top},
            {"expenses_by_category", Json::array({{{"category", "rent"}, {"total", 920000}}})},
            {"daily", std::move(daily)}};
}

// Seven points rising evenly: revenue 100 000 to 700 000, profit 20 000 to 140 000, a fifth of the
// revenue on each day. The last point therefore sets the chart's top, and its bar is 140 000 / 700
// 000 = 0.2 of the plot.
Json week() {
    Json out = Json::array();
    // The remainder keeps the day a single digit, 4 to 9, since the text before it already ends in
    // a zero. For i = 6 it comes back to 4, so the seventh point repeats 2025-03-04 and carries a
    // Tuesday's label again.
    for (int i = 0; i < 7; ++i)
        out.push_back({{"day", "2025-03-0" + std::to_string(4 + i % 6)}, {"revenue", 100000 * (i + 1)}, {"profit", 20000 * (i + 1)}});
    return out;
}

// The two fixed rows are put in whatever n is, so n = 0 or 1 still gives two rows; a case that
// wants no staff has to pass an empty list itself. The null name stands for the shop's owner, and
// "returned" is set on the first row alone.
Json staffRows(int n) {
    Json out = Json::array();
    out.push_back({{"name", "Dilnoza Karimova"}, {"revenue", 2000000}, {"sales_count", 9}, {"returned", 42000}});
    out.push_back({{"name", nullptr}, {"revenue", 1000000}, {"sales_count", 4}});
    for (int i = 2; i < n; ++i) out.push_back({{"name", "Sotuvchi " + std::to_string(i)}, {"revenue", 1000}, {"sales_count", 1}});
    return out;
}

// Takes the same conversion the staff answer needs, so cases can hand pcSellers or the screen's
// state a list without a request.
QList<EmployeeStat> staffOf(const Json& rows) {
    QList<EmployeeStat> out;
    for (const Json& r : rows) out << EmployeeStat(JsonView(r));
    return out;
}

struct DeskHost : support::NoticeWindow {
    support::ToastLog log{&root};
    ReportsScreen* screen;
    explicit DeskHost(bool load = true, int width = 1280) : screen(new ReportsScreen(load)) {
        mount(screen, width, 1000);
        // Qt gives keyboard focus only within the active window; without this the typed dates and
        // the hasFocus() check in rangeAcrossResize would have no focused field to work with.
        QApplication::setActiveWindow(&root);
    }
    ReportsScreenState* st() const { return screen->state(); }
    // Returns the matches that can be seen, in the order of the widget tree, which is what lets
    // callers take first(), last() or an index as a rank. isVisible() is false as well when a
    // parent is hidden. A null QString matches whatever the name, so the type alone decides.
    template <class T = QWidget>
    QList<T*> all(const QString& name) const {
        QList<T*> out;
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisible()) out << w;
        return out;
    }
};

// Rounds to the nearest pixel, so a point must lie at least half a pixel inside the right and
// bottom edges: on a 110 px picture 109 is the last usable coordinate.
QColor at(const QImage& img, const QPointF& p) { return img.pixelColor(int(std::lround(p.x())), int(std::lround(p.y()))); }
// Compares channel by channel so that antialiasing does not fail a probe; alpha is left out of the
// comparison. Callers widen the tolerance where a probe sits on an edge.
bool near(const QColor& a, const QColor& b, int tol = 24) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol && std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace

// Holds two kinds of cases. Rule cases call the figure functions, or build widgets by hand, and
// run without a service; the cases named in ruleCase() drive the whole screen against the stub
// that init() starts. QObject has to stay the first base, as moc demands with multiple
// inheritance.
class TstReportsWide : public QObject, public support::ServiceFixture {
    Q_OBJECT

    size_t count(const char* path) const { return stub->requestsTo("GET", path).size(); }
    // The path is matched without its query, while the returned target includes it, which is how
    // the cases read the period that was asked for. With no request yet it gives an empty string,
    // so a comparison fails instead of reading past an empty list.
    std::string lastTarget(const char* path) const {
        const auto r = stub->requestsTo("GET", path);
        return r.empty() ? std::string() : r.back().target;
    }
    // The answers ignore the query, so each tab gets the same seven days and three sellers; even
    // the day tab shows a chart here. A case that needs other data registers its own handler for
    // the same path afterwards.
    void serve() {
        stub->on("GET", "/reports/summary", [](const support::RecordedRequest&) { return support::StubReply::json(deskSummary(9, week())); });
        stub->on("GET", "/reports/employees", [](const support::RecordedRequest&) { return support::StubReply::json(staffRows(3)); });
    }
    // The names must equal the slots' names letter by letter. A new case that talks to the service
    // has to be added to this list, because init() returns early for any other name and leaves it
    // without a stub.
    static bool ruleCase() {
        static const QStringList e2e{"demoDesk", "deskTabsAndYear", "rangeAcrossResize", "excelSavesAFile", "eveningReport", "topRowOpensItsPage",
                                     "bodyArrangement"};
        return !e2e.contains(QString::fromLatin1(QTest::currentTestFunction()));
    }

private slots:
    // Runs before each data row, not once per slot. The reset comes first so that the clock set
    // after it stays, and serve() comes last because it registers its handlers on the stub that
    // startHomeAndService() creates. The fixed Monday is what makes the year tab's query end at
    // 2025-03-10.
    void init() {
        support::resetAll();
        clock_::setManual(kMondayNoon, 1'000'000);
        if (ruleCase()) return;
        QVERIFY(startHomeAndService());
        serve();
    }
    // QtTest calls this after a failed case too, so the manual clock does not reach the next one.
    // The stub is checked because rule cases never start it.
    void cleanup() {
        clock_::reset();
        if (stub) stopService(50);
    }

    // ---- the chart's figures --------------------------------------------

    void chartScale_data() {
        QTest::addColumn<Json>("series");
        QTest::addColumn<double>("top");
        QTest::addColumn<QStringList>("axis");
        QTest::addColumn<QList<double>>("bars");  // share of the plot's height
        QTest::addColumn<QList<double>>("ys");    // the line's points on a 300 × 150 area
        // The top is the largest figure of either series, 300 000, and the axis steps down by
        // thirds of it. Bars are profit over top: 20 000 / 300 000 = 1/15 and 60 000 / 300 000 =
        // 0.2. Line heights count from the top edge: 150 × (1 − 100 000 / 300 000) = 100, and the
        // tallest value sits at 0.
        QTest::newRow("two points") << Json::array({{{"revenue", 100000}, {"profit", 20000}}, {{"revenue", 300000}, {"profit", 60000}}})
                                    << 300000.0 << QStringList{i18n::fmtShort(300000), i18n::fmtShort(200000), i18n::fmtShort(100000), "0"}
                                    << QList<double>{1.0 / 15, 0.2} << QList<double>{100.0, 0.0};
        // With nothing sold the top becomes 1, which keeps the divisions defined. The axis then
        // rounds 1, 0.67, 0.33 and 0 to "1", "1", "0", "0", and each bar keeps its 2 % minimum.
        QTest::newRow("all zero: e is 1") << Json::array({{{"revenue", 0}, {"profit", 0}}, {{"revenue", 0}, {"profit", 0}}}) << 1.0
                                          << QStringList{"1", "1", "0", "0"} << QList<double>{0.02, 0.02} << QList<double>{150.0, 150.0};
        // The top, 80, comes from the second day's profit, above any revenue in the series. Its
        // thirds 53.3 and 26.7 print as 53 and 27. A profit of −30 gets the same 0.02 as a profit
        // of 0, and a revenue of −10 is held at the bottom edge, y = 150, instead of going below
        // the plot.
        QTest::newRow("a loss is a stub, profit above revenue sets the top")
            << Json::array({{{"revenue", 50}, {"profit", -30}}, {{"revenue", 40}, {"profit", 80}}, {{"revenue", -10}, {"profit", 0}}}) << 80.0
            << QStringList{"80", "53", "27", "0"} << QList<double>{0.02, 1.0, 0.02} << QList<double>{150 * (1 - 50.0 / 80), 150 * 0.5, 150.0};
        // A text, a null and a missing field each count as 0, so one bad figure does not spoil the
        // rest. The top stays 2.5 unrounded; rounding happens just in the axis texts, where 2.5,
        // 1.67 and 0.83 become 3, 2 and 1.
        QTest::newRow("wrong types read 0") << Json::array({{{"revenue", "n/a"}, {"profit", nullptr}}, {{"revenue", 2.5}}}) << 2.5
                                            << QStringList{"3", "2", "1", "0"} << QList<double>{0.02, 0.02} << QList<double>{150.0, 0.0};
    }
    void chartScale() {
        QFETCH(Json, series);
        QFETCH(double, top);
        QFETCH(QStringList, axis);
        QFETCH(QList<double>, bars);
        QFETCH(QList<double>, ys);
        const QList<JsonView> pts = points(series);
        QCOMPARE(chartTop(pts), top);
        QCOMPARE(axisTexts(top), axis);
        QList<double> shares, values;
        // The same top scales both series: bars show the profit, the line shows the revenue.
        // Scaled apart, the two could not be read against one axis.
        for (const JsonView& p : pts) {
            shares << barShare(pointValue(p, "profit"), top);
            values << pointValue(p, "revenue");
        }
        // An absolute tolerance is used because several expected values are 0, where the relative
        // comparison QCOMPARE makes for doubles accepts nothing but an exact zero.
        for (int i = 0; i < bars.size(); ++i) QVERIFY2(std::fabs(shares[i] - bars[i]) < 1e-9, qPrintable(QString::number(i)));
        const QList<QPointF> line = areaPoints(values, top, QSizeF(300, 150));
        QCOMPARE(line.size(), ys.size());
        for (int i = 0; i < ys.size(); ++i) {
            // The line's points share their x with the bars' slots: for two days on 300 px these
            // are 75 and 225, so a line point stands over the middle of its bar.
            QCOMPARE(line[i].x(), slotCentre(i, int(ys.size()), 300));
            QVERIFY2(std::fabs(line[i].y() - ys[i]) < 1e-9, qPrintable(QString::number(line[i].y())));
        }
    }

    // A line needs two ends, so a series of none or one gives no points at all, and the painter
    // has nothing to draw.
    void areaNeedsTwoValues() {
        QVERIFY(areaPoints({}, 1, QSizeF(100, 50)).isEmpty());
        QVERIFY(areaPoints({5}, 5, QSizeF(100, 50)).isEmpty());
        // A slot is the width divided by the count and its centre lies half a slot in: with four
        // slots on 400 px, 0.5 × 100 = 50 and 3.5 × 100 = 350.
        QCOMPARE(slotCentre(0, 4, 400), 50.0);
        QCOMPARE(slotCentre(3, 4, 400), 350.0);
        // Bars keep their 28 px while the slots allow, and never touch their neighbours.
        QCOMPARE(barWidth(90), 28.0);
        // Below the full width the bar gives up room to its slot: an 18 px slot, about a month of
        // days on a 540 px plot, gets 14 px and leaves 4 px to the next bar.
        QCOMPARE(barWidth(18), 14.0);
        QCOMPARE(barWidth(1.5), 2.0);
    }

    // Up to seven points take the weekday's two letters, from eight on the day of the month:
    // 2025-03-09 is "Ya" among seven and "9" among eight. Dates that do not parse, including 30
    // February, give an empty label rather than a neighbouring day.
    void dayLabels_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("Sunday") << "2025-03-09" << 7 << "Ya";
        QTest::newRow("Monday") << "2025-03-10" << 2 << "Du";
        QTest::newRow("Saturday") << "2025-03-08" << 7 << "Sh";
        QTest::newRow("eight points: the day number") << "2025-03-09" << 8 << "9";
        QTest::newRow("no leading zero") << "2025-03-01" << 30 << "1";
        QTest::newRow("not a date") << "yesterday" << 7 << "";
        QTest::newRow("impossible date") << "2025-02-30" << 30 << "";
        QTest::newRow("missing") << "" << 7 << "";
    }
    void dayLabels() {
        QFETCH(QString, day);
        QFETCH(int, count);
        QFETCH(QString, label);
        // An empty day in the table means the field itself is absent; the object then has just a
        // revenue, which is how the "missing" row differs from a text that is not a date.
        const Json j = day.isEmpty() ? Json{{"revenue", 1}} : Json{{"day", day.toStdString()}};
        QCOMPARE(dayLabel(JsonView(j), count), label);
        // The letters are the same in Russian.
        I18n::setLang("ru");
        QCOMPARE(dayLabel(JsonView(j), count), label);
    }

    // The second argument is the room for one day, the third what a label needs. With 351 days on
    // 600 px a day has about 1.71 px; nine of them come to 15.4 px and ten to 17.1 px, so a step
    // of ten or more leaves some air around a label needing 14.
    void crowdedLabels() {
        QCOMPARE(labelStep(7, 80, 20), 1);
        QCOMPARE(labelStep(30, 18, 14), 1);
        // A year of days on 600 px: only every few days gets its number.
        QVERIFY(labelStep(351, 600.0 / 351, 14) >= 10);
    }

    // ---- the payment ring ----------------------------------------------

    void ringShares_data() {
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("card");
        QTest::addColumn<double>("debt");
        QTest::addColumn<QList<double>>("shares");
        QTest::addColumn<QStringList>("percents");
        // A share is the part over the sum of the three: 600 000 / 1 000 000 = 0.6.
        QTest::newRow("60 30 10") << 600000.0 << 300000.0 << 100000.0 << QList<double>{0.6, 0.3, 0.1} << QStringList{"60%", "30%", "10%"};
        // Each percentage is rounded by itself and nothing is added to reach a hundred: three
        // thirds read 33 + 33 + 33 = 99.
        QTest::newRow("thirds round alone") << 1.0 << 1.0 << 1.0 << QList<double>{1 / 3.0, 1 / 3.0, 1 / 3.0} << QStringList{"33%", "33%", "33%"};
        QTest::newRow("nothing paid") << 0.0 << 0.0 << 0.0 << QList<double>{0, 0, 0} << QStringList{"0%", "0%", "0%"};
        // The sum is 200 − 100 + 0 = 100, so cash comes to 200 / 100 = 2 and card to −1. The texts
        // show these as they are; it is ringArcs that leaves out a share below zero.
        QTest::newRow("a refund is not clamped") << 200.0 << -100.0 << 0.0 << QList<double>{2.0, -1.0, 0} << QStringList{"200%", "-100%", "0%"};
        // Here the sum is 0 though the parts are not, so the check for a zero sum has to look at
        // the sum and not at the single amounts.
        QTest::newRow("refunds cancel out") << 100.0 << -100.0 << 0.0 << QList<double>{0, 0, 0} << QStringList{"0%", "0%", "0%"};
        // The infinite amount is turned into 0 before the sum is taken. Otherwise the sum would be
        // infinite as well and the two good amounts would lose their 50 %.
        QTest::newRow("not finite reads 0") << qInf() << 50.0 << 50.0 << QList<double>{0, 0.5, 0.5} << QStringList{"0%", "50%", "50%"};
    }
    void ringShares() {
        QFETCH(double, cash);
        QFETCH(double, card);
        QFETCH(double, debt);
        QFETCH(QList<double>, shares);
        QFETCH(QStringList, percents);
        const QList<RingPart> parts = ringParts(cash, card, debt);
        QCOMPARE(parts.size(), 3);
        // The order cash, card, debt is part of the contract: ringArcs refers to a part by its
        // index, so colours and legend depend on it.
        QCOMPARE(parts[0].key, QString("cash"));
        QCOMPARE(parts[2].key, QString("debt"));
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(std::fabs(parts[i].share - shares[i]) < 1e-12, qPrintable(parts[i].key));
            QCOMPARE(parts[i].percent, percents[i]);
        }
    }

    // Arcs follow one another from twelve o'clock, each sweeping its share of 2π: 0.6 gives 1.2π,
    // and the next starts at −π/2 + 1.2π. With y pointing down, as on the screen, growing angles
    // run clockwise.
    void ringArcsClockwise() {
        constexpr double kPi = std::numbers::pi;
        const QList<Arc> arcs = ringArcs({0.6, 0, 0.4});
        QCOMPARE(arcs.size(), 2);  // the empty share leaves no arc and no gap
        QCOMPARE(arcs[0].part, 0);
        QCOMPARE(arcs[0].start, -kPi / 2);
        QVERIFY(std::fabs(arcs[0].sweep - 1.2 * kPi) < 1e-12);
        // The arc keeps the index of its share, 2, although it is the second in the list; a
        // painter that took the list position instead would give debt the card's colour.
        QCOMPARE(arcs[1].part, 2);
        QVERIFY(std::fabs(arcs[1].start - (-kPi / 2 + 1.2 * kPi)) < 1e-12);
        // Zero and negative shares are both dropped, so a refund cannot draw an arc backwards over
        // its neighbour.
        QVERIFY(ringArcs({0, -0.5, 0}).isEmpty());
    }

    void averageBox_data() {
        QTest::addColumn<double>("revenue");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("average");
        // A count of zero or less gives "0" instead of a division. Otherwise the average is
        // rounded to a whole sum: 100 000 / 3 prints 33 333, and 5 / 2 = 2.5 goes up to 3.
        QTest::newRow("no receipts") << 100000.0 << 0 << "0";
        QTest::newRow("a negative count") << 100000.0 << -2 << "0";
        QTest::newRow("three receipts") << 100000.0 << 3 << "33 333";
        QTest::newRow("half up") << 5.0 << 2 << "3";
        QTest::newRow("one receipt") << 1234567.0 << 1 << "1 234 567";
    }
    void averageBox() {
        QFETCH(double, revenue);
        QFETCH(int, count);
        QFETCH(QString, average);
        QCOMPARE(averageText(revenue, count), average);
    }

    // ---- the tiles -------------------------------------------------------

    void tileTexts_data() {
        QTest::addColumn<Json>("report");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("subs");  // "-" for none
        QTest::addColumn<QString>("netTone");
        QTest::addColumn<bool>("netBad");
        // QtTest runs a _data slot before init(), so this word is looked up in the language in
        // force at that moment; the rows match only when the test body then runs in the same one.
        const QString checks = tr_("staffChecks");
        // The margin is profit over revenue: 234 999 / 1 000 000 = 23.4999 %, shown as 23 %. The
        // expense tile's line counts the categories and not their amounts, hence 2 for rent and
        // tax.
        QTest::newRow("everything") << Json{{"count", 27}, {"revenue", 1000000}, {"profit", 234999}, {"net_profit", 100},
                                            {"expenses", 50000}, {"expenses_by_category", Json::array({{{"category", "rent"}}, {{"category", "tax"}}})}}
                                    << QStringList{"1 000 000", "234 999", "50 000", "100"}
                                    << QStringList{"27 " + checks, "marja 23%", "2 xil xarajat", "-"} << "ok" << false;
        // Missing figures read as "0", but a missing sub-line is left out: without revenue there
        // is no margin to compute, and without categories no count to show. The receipts line
        // stays even at 0.
        QTest::newRow("no revenue, no kinds, a loss") << Json{{"count", 0}, {"profit", -500}, {"net_profit", -20000}}
                                                      << QStringList{"0", "-500", "0", "-20 000"} << QStringList{"0 " + checks, "-", "-", "-"}
                                                      << "bad" << true;
        // −125 / 1000 is −12.5 %, and half up means towards the larger number, so −12 and not −13.
        // A net of exactly 0 still has the "ok" tone; the bad one starts below zero.
        QTest::newRow("a negative margin rounds half up") << Json{{"count", 1}, {"revenue", 1000}, {"profit", -125}, {"net_profit", 0}}
                                                          << QStringList{"1 000", "-125", "0", "0"}
                                                          << QStringList{"1 " + checks, "marja -12%", "-", "-"} << "ok" << false;
    }
    void tileTexts() {
        QFETCH(Json, report);
        QFETCH(QStringList, values);
        QFETCH(QStringList, subs);
        QFETCH(QString, netTone);
        QFETCH(bool, netBad);
        // The order is revenue, profit, expenses, net, and the checks below address the tiles by
        // these indexes.
        const QList<Tile> t = tiles(Report(JsonView(report)));
        QCOMPARE(t.size(), 4);
        QStringList v, s;
        for (const Tile& x : t) v << x.value, s << x.sub.value_or("-");
        QCOMPARE(v, values);
        QCOMPARE(s, subs);
        QCOMPARE(t[3].tone, netTone);
        // The value itself is coloured for a loss alone; with a net of zero or more the tile
        // leaves the tone unset and the number takes the ordinary text colour.
        QCOMPARE(t[3].valueTone.has_value(), netBad);
        // The three tiles that depend on the expenses lead to them; the revenue tile does not.
        QVERIFY(!t[0].opensExpenses && t[1].opensExpenses && t[2].opensExpenses && t[3].opensExpenses);
        // The margin line's tone is "ok" whatever its sign, as the −12 % row shows; a loss is
        // signalled on the net tile.
        if (t[1].sub) QCOMPARE(*t[1].subTone, QString("ok"));
        if (t[2].sub) QCOMPARE(*t[2].subTone, QString("warn"));
    }

    // A tile without its sub-line keeps the height of one with it, and a tap only where one is given.
    void tileHeights() {
        // The layout makes both tiles children of this widget, which lives on the stack and
        // deletes them at the end. Size hints and colours can be read without showing it.
        QWidget row;
        auto* lay = new QHBoxLayout(&row);
        auto* with = new PcTile({.icon = "bar_chart", .iconTone = "accent", .label = "Tushum", .value = "1 000 000", .sub = "27 chek"});
        auto* without = new PcTile({.icon = "check_circle", .iconTone = "bad", .label = "Sof foyda", .value = "-20 000", .valueTone = "bad",
                                    .onTap = [] {}});
        lay->addWidget(with);
        lay->addWidget(without);
        row.resize(600, 200);
        QCOMPARE(with->sizeHint().height(), without->sizeHint().height());
        QVERIFY(!with->hasTap());
        QVERIFY(without->hasTap());
        // The value's colour comes from valueTone and not from the icon's tone: the other tile has
        // an accent icon, yet its value is in the plain text colour and its sub-line, given no
        // tone, in the muted one.
        QCOMPARE(without->valueColor(), tk().tone("bad").strong);
        QCOMPARE(with->valueColor(), tk().text);
        QCOMPARE(with->subColor(), tk().muted);
    }

    // ---- the top rows and the sellers -------------------------------------

    void topRowFills_data() {
        QTest::addColumn<QList<double>>("revenues");
        QTest::addColumn<QList<double>>("fills");
        // The list is cut to eight before the largest is looked for, so the scale is 1000 and not
        // the 5000 of the hidden rows: 500 / 1000 = 0.5. Scaled by the whole list, none of the
        // visible bars would come near full width.
        QTest::newRow("twelve rows: eight, scaled by those")
            << QList<double>{500, 1000, 250, 0, 100, 100, 100, 100, 5000, 5000, 5000, 5000} << QList<double>{0.5, 1, 0.25, 0.03, 0.1, 0.1, 0.1, 0.1};
        QTest::newRow("all zero: three per cent") << QList<double>{0, 0, 0} << QList<double>{0.03, 0.03, 0.03};
        // The scale does not go below 1, so a revenue of 0.5 fills half the bar instead of the
        // whole of it. The same floor keeps a list of zeros from dividing by zero.
        QTest::newRow("below one: the scale is one") << QList<double>{0.5, 0.2} << QList<double>{0.5, 0.2};
        // A negative revenue is raised to the same 3 % stub as a zero, so the row still has a bar
        // to see.
        QTest::newRow("a refund row") << QList<double>{-100, 200} << QList<double>{0.03, 1};
    }
    void topRowFills() {
        QFETCH(QList<double>, revenues);
        QFETCH(QList<double>, fills);
        Json rows = Json::array();
        for (double r : revenues) rows.push_back({{"revenue", r}});
        const QList<double> got = topFills(points(rows));
        QCOMPARE(got.size(), fills.size());
        for (int i = 0; i < fills.size(); ++i) QVERIFY2(std::fabs(got[i] - fills[i]) < 1e-12, qPrintable(QString::number(i)));
    }

    // The weight is written with a decimal comma. Zero and a value that is not a number both give
    // an empty string, which lets the row go without a grams line.
    void gramLines() {
        QCOMPARE(gramLine(JsonView(Json{{"weight_g", 12.5}})), "12,5 " + tr_("unit_gramm"));
        QCOMPARE(gramLine(JsonView(Json{{"weight_g", 0}})), QString());
        QCOMPARE(gramLine(JsonView(Json{{"weight_g", "x"}})), QString());
    }

    void badgeAndInitials_data() {
        QTest::addColumn<Json>("rows");
        QTest::addColumn<QString>("badge");  // "-" for none
        QTest::addColumn<QString>("initials");
        // The badge takes the name's first word, the initials the first letters of its first two
        // words.
        QTest::newRow("the leader's first word") << Json::array({{{"name", "Dilnoza Karimova"}, {"revenue", 10}}}) << "1-o'rin: Dilnoza" << "DK";
        // Runs of blanks count as one separator and those at the ends are ignored; a third word
        // adds no letter. Only the initials are put in capitals, the badge keeps "ali" as it was
        // typed.
        QTest::newRow("spaces around and between") << Json::array({{{"name", "  ali   valiyev olimovich "}, {"revenue", 10}}}) << "1-o'rin: ali"
                                                   << "AV";
        // A null name is replaced by the translated word for the owner. The expected initials go
        // through sellerInitials itself because they depend on that translation, so this row
        // checks the substitution and not the letters.
        QTest::newRow("the owner's row") << Json::array({{{"name", nullptr}, {"revenue", 10}}}) << "1-o'rin: " + tr_("staffOwner").split(' ').first()
                                         << report_desk::sellerInitials(tr_("staffOwner"));
        // The badge looks at the first row alone: Jasur has no sales, so there is no leader, even
        // though Ali below him sold for 5. The initials do not depend on the revenue.
        QTest::newRow("a first row without sales") << Json::array({{{"name", "Jasur"}, {"revenue", 0}}, {{"name", "Ali"}, {"revenue", 5}}}) << "-"
                                                   << "J";
        QTest::newRow("Cyrillic and a mark") << Json::array({{{"name", "шоҳруҳ ёқубов"}, {"revenue", 1}}}) << "1-o'rin: шоҳруҳ" << "ШЁ";
        // A name of blanks is present but has no words, so it is not taken for the owner: the
        // badge ends after its prefix, and "?" fills the circle that would otherwise be empty.
        QTest::newRow("only blanks") << Json::array({{{"name", "   "}, {"revenue", 1}}}) << "1-o'rin: " << "?";
        QTest::newRow("nobody") << Json::array() << "-" << "";
    }
    void badgeAndInitials() {
        QFETCH(Json, rows);
        QFETCH(QString, badge);
        QFETCH(QString, initials);
        const QList<EmployeeStat> staff = staffOf(rows);
        QCOMPARE(leaderBadge(staff).value_or("-"), badge);
        // With no staff there is no first row to read, and first() on an empty list is not
        // allowed; the "nobody" row therefore checks the badge alone.
        if (!staff.isEmpty()) QCOMPARE(sellerInitials(sellerName(staff.first())), initials);
    }

    // The returned sum is joined on when the row has one, with a true minus sign (U+2212) and not
    // a hyphen. A count that is not a number reads 0, and the missing "returned" leaves no
    // separator behind.
    void sellerSubLines() {
        const QString checks = tr_("staffChecks");
        QCOMPARE(sellerSubLine(EmployeeStat(JsonView(Json{{"sales_count", 7}, {"returned", 42000}}))),
                 "7 " + checks + " · " + tr_("returned") + " \u2212" + i18n::fmtShort(42000));
        QCOMPARE(sellerSubLine(EmployeeStat(JsonView(Json{{"sales_count", "x"}}))), "0 " + checks);
    }

    // Six rows of nine; the link only for the owner; "—" without staff.
    void sellersCard_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("shown");
        QTest::newRow("owner, nine rows") << 9 << true << 6;
        QTest::newRow("employee, three rows") << 3 << false << 3;
        QTest::newRow("owner, nobody") << 0 << true << 0;
    }
    void sellersCard() {
        QFETCH(int, rows);
        QFETCH(bool, owner);
        QFETCH(int, shown);
        int kpiTaps = 0;
        // Left empty for an employee. The card takes the empty function as "no KPI page", and
        // drops both the link and the divider above it.
        std::function<void()> kpi;
        if (owner) kpi = [&kpiTaps] { ++kpiTaps; };
        // The empty list is built here because staffRows gives at least two rows. The card has no
        // parent, so the pointer owns it, and it goes before the callback and the counter that its
        // link uses.
        std::unique_ptr<QWidget> card(pcSellers(rows ? staffOf(staffRows(rows)) : QList<EmployeeStat>{}, kpi));
        QCOMPARE(card->findChildren<QWidget*>("pcSellerRow").size(), shown);
        QCOMPARE(card->findChild<QWidget*>("pcSellersNone") != nullptr, rows == 0);
        QCOMPARE(card->findChild<QWidget*>("pcSellersLeader") != nullptr, rows > 0);
        QCOMPARE(card->findChild<QWidget*>("pcSellersDivider") != nullptr, owner);
        // Tapping the link must reach the function that was passed in, once per tap; a link that
        // is merely visible would pass the check above and still lead nowhere.
        auto* link = card->findChild<DsListRow*>("pcSellersKpi");
        QCOMPARE(link != nullptr, owner);
        if (link) {
            link->tap();
            QCOMPARE(kpiTaps, 1);
        }
        if (shown) QCOMPARE(card->findChildren<QWidget*>("pcSellerInitials").first()->property("initials").toString(), QString("DK"));
    }

    // ---- the painters, rendered ------------------------------------------

    // Each segment's colour at its middle angle clockwise from twelve o'clock; the track where shares are zero.
    void ringPicture() {
        const QColor cash(Qt::blue), card(Qt::green), debt(Qt::red), track(Qt::gray);
        // Draws on white at the ring's own size, so coordinates in the picture equal those of the
        // paint area, and white at a probe means nothing was painted there.
        const auto render = [&](const QList<double>& shares) {
            QImage img(110, 110, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            DonutPaint({{cash, shares[0]}, {card, shares[1]}, {debt, shares[2]}}, track).paint(p, QSizeF(110, 110));
            return img;
        };
        // On the stroke's middle circle: inset by half the stroke, radius 55 − 8.
        const auto onRing = [](double clockwiseFromTop) {
            // Turns "clockwise from the top" into the usual angle, where 0 points right and y
            // grows downwards: 0 becomes −90°, the point (55, 8), and a quarter turn becomes 0°,
            // the point (102, 55).
            const double a = -std::numbers::pi / 2 + clockwiseFromTop;
            return QPointF(55 + 47 * std::cos(a), 55 + 47 * std::sin(a));
        };
        constexpr double kTurn = 2 * std::numbers::pi;
        const QImage split = render({0.6, 0.3, 0.1});
        // With 0.6, 0.3 and 0.1 the segments end at 0.6, 0.9 and 1 of a turn, so 0.3, 0.75 and
        // 0.95 are their middles, as far from the joints as a probe can be.
        QVERIFY(near(at(split, onRing(kTurn * 0.3)), cash));
        QVERIFY(near(at(split, onRing(kTurn * 0.75)), card));
        QVERIFY(near(at(split, onRing(kTurn * 0.95)), debt));
        // Just left of twelve o'clock is the end of debt, just right the start of cash.
        QVERIFY(near(at(split, onRing(kTurn * 0.99)), debt));
        QVERIFY(near(at(split, onRing(kTurn * 0.01)), cash));
        // Inside the stroke nothing is drawn; the ring reaches the square's edge.
        QVERIFY(near(at(split, QPointF(55, 55)), Qt::white));
        // The outermost column is partly covered by the antialiased edge, so the colour is mixed
        // with white and needs the wider tolerance.
        QVERIFY(near(at(split, QPointF(109, 55)), cash, 60));  // three o'clock: a quarter into cash
        const QImage none = render({0, 0, 0});
        for (double f : {0.1, 0.4, 0.8}) QVERIFY(near(at(none, onRing(kTurn * f)), track));
        // A single share of 1 has to close the whole circle; 0.9 of a turn would show the track,
        // or white, if the sweep stopped short.
        const QImage cardOnly = render({0, 1, 0});
        for (double f : {0.1, 0.5, 0.9}) QVERIFY(near(at(cardOnly, onRing(kTurn * f)), card));
    }

    // The line passes each slot centre at its value; the area fades towards the bottom.
    void areaPicture() {
        const QColor ink(0, 0, 255);
        const QSize size(400, 200);
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        // On 400 × 200 with a top of 100 these give the points (50, 100), (150, 0), (250, 150) and
        // (350, 0). The two at the top edge test the half-cut stroke, the others the stroke inside
        // the picture.
        const QList<double> values{50, 100, 25, 100};
        AreaPaint(values, 100, ink).paint(p, size);
        // The painter has to be finished before the picture is read, so that what was drawn is
        // certain to be in it.
        p.end();
        const QList<QPointF> pts = areaPoints(values, 100, size);
        QCOMPARE(pts.size(), 4);
        // A point on the top edge has only half its stroke inside: some pixel next to it is the line's.
        const auto inkNear = [&](const QPointF& pt) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    // Keeps the neighbourhood inside the picture: for the points at y = 0 the row
                    // above does not exist and is read as row 0 again.
                    const int x = std::clamp(int(pt.x()) + dx, 0, size.width() - 1), y = std::clamp(int(pt.y()) + dy, 0, size.height() - 1);
                    if (near(img.pixelColor(x, y), ink, 30)) return true;
                }
            return false;
        };
        for (int i = 0; i < pts.size(); ++i) {
            QCOMPARE(pts[i].x(), slotCentre(i, 4, 400));
            QVERIFY2(inkNear(pts[i]), qPrintable(QString("%1,%2").arg(pts[i].x()).arg(pts[i].y())));
        }
        // Between the slot centres the line runs straight: halfway from (50,100) to (150,0).
        QVERIFY(inkNear(QPointF(100, 50)));
        // Under the second point: the fill's blue gets lighter (nearer white) going down.
        const QColor high = at(img, QPointF(150, 20)), low = at(img, QPointF(150, 190));
        // Pure blue has a red of 0 and white one of 255, so the red channel measures how far the
        // fill has faded: small near the line, almost white at y = 190 of 200.
        QVERIFY(high.red() < low.red());
        QVERIFY(low.red() > 240);
        // Outside the first and the last slot centres nothing is filled.
        QCOMPARE(at(img, QPointF(20, 190)), QColor(Qt::white));
        // The first centre is x = 50 and the last x = 350; 20 and 380 lie outside them. The
        // comparison is exact, as no antialiased edge comes near.
        QCOMPARE(at(img, QPointF(380, 190)), QColor(Qt::white));
        // One value draws nothing.
        QImage one(size, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::white);
        QPainter q(&one);
        AreaPaint({80}, 100, ink).paint(q, size);
        q.end();
        // Where a lone point would fall: the centre of the one slot, x = 200, at 200 × (1 − 80 /
        // 100) = 40.
        QCOMPARE(one.pixelColor(200, 40), QColor(Qt::white));
        // Compares the whole picture with an untouched white one, so a mark anywhere else is
        // noticed too.
        QVERIFY(one == [&] {
            QImage w(size, QImage::Format_ARGB32_Premultiplied);
            w.fill(Qt::white);
            return w;
        }());
    }

    // The area is drawn again only when its figures change.
    void areaKeptAcrossRepaints() {
        const Json series = week();
        PcChartPlot plot(points(series));
        plot.resize(600, 280);
        QImage img(plot.size(), QImage::Format_ARGB32_Premultiplied);
        plot.render(&img);
        plot.render(&img);
        // Two renders and one picture: the second repaint reuses the first one's area.
        QCOMPARE(plot.areaPictures(), 1);
        QList<double> values;
        for (const Json& d : series) values << d["revenue"].get<double>();
        // A new object with equal figures must count as unchanged. A rebuild hands over a fresh
        // AreaPaint even if the data is the same, and comparing by identity would redraw the area
        // each time.
        plot.setArea(AreaPaint(values, plot.top(), tk().accent));
        plot.render(&img);
        QCOMPARE(plot.areaPictures(), 1);
        // One unit on one day is enough to make the stored picture stale. The top is passed on
        // unchanged, so the difference in the values alone has to be noticed.
        values[0] += 1;
        plot.setArea(AreaPaint(values, plot.top(), tk().accent));
        plot.render(&img);
        QCOMPARE(plot.areaPictures(), 2);
        // The bars stand in their slots, 2 % for the smallest profit at least, the tallest up to the top.
        const QRectF area = plot.plotRect();
        for (int i = 0; i < 7; ++i) {
            const QRectF b = plot.barRect(i);
            QCOMPARE(b.center().x(), area.left() + slotCentre(i, 7, area.width()));
            QCOMPARE(b.bottom(), area.bottom());
        }
        // The last day's profit over the top, which the largest revenue sets: 140 000 / 700 000 =
        // 0.2 of the plot's height. The altered area above does not touch the bars.
        QVERIFY(std::fabs(plot.barRect(6).height() - area.height() * 140000.0 / 700000) < 1e-6);
        QCOMPARE(plot.labels(), (QStringList{"Se", "Ch", "Pa", "Ju", "Sh", "Ya", "Se"}));
    }

    // The bars grow again each round, each 60 ms after the one before; at rest they stand whole.
    void barsGrow() {
        // Switched before the plot exists, so its loop starts on the clock that the case moves by
        // hand. The inner block destroys the plot and its loop before the real clock comes back.
        anim::AnimClock::setManual(true);
        {
            PcChartPlot plot(points(week()));
            plot.resize(600, 280);
            plot.show();
            QVERIFY(plot.loop()->running());
            const double period = double(GrowBar::defaultSpec().period.count());
            // At 0.3 of the period the bars are at rest, the last one included despite its delay
            // of 6 × 60 = 360 ms. The next step brings the total to 0.65.
            anim::AnimClock::advance(int64_t(period * 0.3));
            for (int i = 0; i < 7; ++i) QCOMPARE(plot.grown(i), 1.0);
            // Into the dip: the first bar is lower than the last, which starts 360 ms later.
            anim::AnimClock::advance(int64_t(period * 0.35));
            QVERIFY2(plot.grown(0) < 1.0, qPrintable(QString::number(plot.grown(0))));
            // Both bars follow the same curve, the last one 360 ms behind, so at one moment they
            // stand at different heights. Equal values would mean the delay is not applied.
            QVERIFY(plot.grown(0) != plot.grown(6));
        }
        anim::AnimClock::setManual(false);
    }

    // ---- the screen at 1280 ----------------------------------------------

    // The arrangement: tiles, the chart row with two or more days, the top rows over the expenses, the sellers.
    void bodyArrangement() {
        DeskHost h;
        // The report and the staff arrive by separate requests in no fixed order, and each may
        // rebuild the body, so the case waits for both before it looks at any widget.
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.find("pcSellers") && !h.st()->_staff.isEmpty(); }));
        QVERIFY(h.screen->wide());
        QVERIFY(h.find("reports-summary"));
        QCOMPARE(h.all("reports-summary").first()->findChildren<PcTile*>().size(), 4);
        QVERIFY(h.find<PcTile>("reports-net"));
        // The stub's net is −20 000, so the tile must carry the bad tone all the way from the
        // answer to the widget.
        QCOMPARE(h.find<PcTile>("reports-net")->params().valueTone, std::optional<QString>("bad"));
        QVERIFY(h.find("pcChart"));
        QVERIFY(h.find("reports-payments"));
        // Ten products came in, eight rows are drawn, and their ranks are padded to two digits.
        QCOMPARE(h.all("pcTopRow").size(), 8);
        QCOMPARE(h.all<QLabel>("pcTopRank").first()->text(), QString("01"));
        QCOMPARE(h.all<QLabel>("pcTopRank").last()->text(), QString("08"));
        QCOMPARE(h.all("pcTopBar").first()->property("lit").toBool(), true);
        QCOMPARE(h.all("pcTopBar")[4]->property("lit").toBool(), false);
        QCOMPARE(h.all<DsElidedText>("pcTopGrams").first()->text(), "12,5 " + tr_("unit_gramm"));
        QVERIFY(h.find("reportsExpenses"));
        // The narrow sections are not there.
        QVERIFY(!h.find("reportsStaff"));
        QVERIFY(!h.find("reportsKpiCard"));
        QVERIFY(!h.find<RevenueHero>(QString()));
        QVERIFY(h.find("pcSellersKpi"));
        QVERIFY(!h.find("reports-empty"));
        QVERIFY(!h.find("reportsNoExpenses"));
        // The chart and the payment card share one row; the sellers card is below the payments.
        // (Waited for: the staff's answer may have rebuilt the body, whose layout settles on the next pass.)
        QWidget *chart = nullptr, *pay = nullptr, *sellers = nullptr;
        // Positions are taken in the window's coordinates, since the cards have different parents
        // and their own y values cannot be compared.
        const auto y = [&](const QWidget* w) { return w->mapTo(&h.root, QPoint()).y(); };
        QVERIFY(support::spinUntil([&] {
            chart = h.find("pcChart"), pay = h.find("reports-payments"), sellers = h.find("pcSellers");
            return chart && pay && sellers && y(chart) == y(pay) && y(sellers) > y(pay) + pay->height() - 1;
        }));
        QCOMPARE(pay->width(), 380);
        // The tour finds the desk's views under the ids it visits.
        QCOMPARE(TourTargets::widgetOf("reports-period"), h.screen->toolbar());
        QCOMPARE(TourTargets::widgetOf("reports-summary"), h.find("reports-summary"));
        // QCOMPARE wants one type on both sides, so the tile is passed as the plain widget that
        // the tour's lookup returns.
        QCOMPARE(TourTargets::widgetOf("reports-net"), static_cast<QWidget*>(h.find<PcTile>("reports-net")));
        QCOMPARE(TourTargets::widgetOf("reports-payments"), pay);
        QVERIFY(!TourTargets::widgetOf("reports-empty"));

        // One day and no sales: no chart, the payments over the sellers, the notice, no Excel.
        stub->on("GET", "/reports/summary", [](const support::RecordedRequest&) {
            // One day is too few for a chart, and the zero count brings the notice. The expenses
            // are set to 0 while the category list still names rent, so the missing-expenses line
            // is expected from the total.
            Json r = deskSummary(0, Json::array({{{"day", "2025-03-10"}, {"revenue", 0}}}));
            r["expenses"] = 0;
            return support::StubReply::json(r);
        });
        // Changing the tab starts a new load, which is what fetches the answer registered just
        // above; the report already shown would not change by itself.
        h.screen->deskTabs()->tapOption(1);
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.find("reports-empty"); }));
        QVERIFY(!h.find("pcChart"));
        QVERIFY(h.find("reportsNoExpenses"));
        QVERIFY(!h.screen->excelButton()->isVisible());
        QVERIFY(h.screen->eveningButton()->isVisible());
        QVERIFY(support::spinUntil([&] {
            const QWidget *s2 = h.find("pcSellers"), *p2 = h.find("reports-payments");
            return s2 && p2 && y(s2) > y(p2) + p2->height() - 1;
        }));

        // An employee's card has no KPI link.
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 5}, {"name", "Dilnoza"}, {"permissions", {"reports"}}}}});
        h.screen->rebuild();
        QVERIFY(h.find("pcSellers"));
        QVERIFY(!h.find("pcSellersKpi"));
    }

    // Each desk tab's query, the year's included; the year narrowed leaves no phone tab chosen and asks nothing.
    void deskTabsAndYear() {
        DeskHost h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QVERIFY(h.find("reports-period") == h.screen->toolbar());
        QVERIFY(!h.screen->tabs()->isVisible());
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?period=day"));
        // The index is the tab's. The first entry stays empty because the day tab is loaded when
        // the screen opens and the loop starts at 1. The year is sent as dates, from 1 January to
        // the manual clock's today.
        const char* expected[] = {"", "period=week", "period=month", "from=2025-01-01&to=2025-03-10"};
        for (int i = 1; i < 4; ++i) {
            QTest::mouseClick(h.screen->deskTabs(), Qt::LeftButton, {}, h.screen->deskTabs()->optionRect(i).center().toPoint());
            // The count is i + 1 because the opening request is already there. Waiting for the
            // report alone could end on the previous tab's figures.
            QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && count("/reports/summary") == size_t(i + 1); }));
            QCOMPARE(lastTarget("/reports/summary"), "/reports/summary?" + std::string(expected[i]));
            QCOMPARE(lastTarget("/reports/employees"), "/reports/employees?" + std::string(expected[i]));
        }
        QCOMPARE(h.screen->pill()->label(), QStringLiteral("1 yanvar \u2013 10 mart 2025"));
        // The year fills the pill with two dates, yet it is a tab and not a typed range, so the
        // pill must not light up.
        QVERIFY(!h.screen->pill()->rangeOn());
        // The current tab asks nothing again: no load starts, and every request goes through one.
        const int loads = h.st()->_seq;
        QTest::mouseClick(h.screen->deskTabs(), Qt::LeftButton, {}, h.screen->deskTabs()->optionRect(3).center().toPoint());
        QCOMPARE(h.st()->_seq, loads);
        QCOMPARE(count("/reports/summary"), size_t(4));
        h.root.resize(700, 1000);
        QVERIFY(support::spinUntil([&] { return !h.screen->wide() && h.screen->tabs()->isVisible(); }));
        QCOMPARE(h.screen->tabs()->current(), -1);
        QVERIFY(h.find<RevenueHero>(QString()));
        // Crossing into the narrow layout shows the report that is already held: the hero appears
        // and the number of requests stays 4.
        QCOMPARE(count("/reports/summary"), size_t(4));
        QCOMPARE(h.st()->_period, QString("year"));
    }

    // The pill turns the range on; typed dates live through a narrow and a wide resize.
    void rangeAcrossResize() {
        DeskHost h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QVERIFY(!h.screen->deskFrom()->isVisible());
        h.screen->pill()->tap();
        QCOMPARE(h.st()->_period, QString("range"));
        QVERIFY(h.screen->pill()->rangeOn());
        // Once the range is on, a second tap would have nothing to do, so the pill gives up its
        // tap until a tab is chosen again.
        QVERIFY(!h.screen->pill()->hasTap());
        QVERIFY(h.find("reportsRangeHint"));
        QVERIFY(h.screen->deskFrom()->isVisible() && h.screen->deskTo()->isVisible());
        QCOMPARE(h.screen->deskFrom()->width(), 170);
        QVERIFY(h.screen->deskFrom()->chips().isEmpty());
        QLineEdit* from = h.find<QLineEdit>("reportsDeskFromEdit");
        QLineEdit* to = h.find<QLineEdit>("reportsDeskToEdit");
        from->setFocus();
        QTest::keyClicks(from, "01032025");
        to->setFocus();
        // One digit short on purpose: the year reads 202, so the second date is not whole yet.
        QTest::keyClicks(to, "0503202");
        // A load asks the service only once both dates are whole.
        QVERIFY(!h.st()->_rangeReady());
        QVERIFY(h.st()->waitingForRange());
        QCOMPARE(count("/reports/summary"), size_t(1));
        QVERIFY(h.screen->pill()->rangeOn());  // still waiting: the accent border stays
        // The last digit completes the range and starts the load by itself, with no button to
        // press. The dates are typed day first and sent year first: 01032025 becomes 2025-03-01.
        QTest::keyClicks(to, "5");
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        QCOMPARE(lastTarget("/reports/summary"), std::string("/reports/summary?from=2025-03-01&to=2025-03-05"));
        QVERIFY(to->hasFocus());  // the toolbar stays while the body is rebuilt
        QVERIFY(!h.find("reportsRangeHint"));
        const QString typedFrom = from->text(), typedTo = to->text();

        h.root.resize(420, 1000);
        QVERIFY(support::spinUntil([&] { return !h.screen->wide() && h.screen->fromField()->isVisible(); }));
        QCOMPARE(h.screen->fromField()->text(), typedFrom);
        QCOMPARE(h.screen->toField()->text(), typedTo);
        // On the narrow layout the range is the phone tab with index 3; unlike the year it has a
        // place there.
        QCOMPARE(h.screen->tabs()->current(), 3);
        h.root.resize(1280, 1000);
        QVERIFY(support::spinUntil([&] { return h.screen->wide() && h.screen->deskFrom()->isVisible(); }));
        QCOMPARE(h.screen->deskFrom()->text(), typedFrom);
        QCOMPARE(h.screen->deskTo()->text(), typedTo);
        // Two requests in total, the opening one and the range's: neither resize asked again,
        // although the texts moved between two sets of fields.
        QCOMPARE(count("/reports/summary"), size_t(2));
        // Back to a tab: the pill may be tapped again and the fields go.
        h.screen->deskTabs()->tapOption(0);
        QVERIFY(!h.screen->pill()->rangeOn());
        QVERIFY(h.screen->pill()->hasTap());
        QVERIFY(!h.screen->deskFrom()->isVisible());
    }

    // "Excel" saves the file, busy and untappable meanwhile; the header icon shares the flag below 1400.
    void excelSavesAFile() {
        // Declared before the window so that the folder outlives it, and is removed with the saved
        // file when the case ends.
        QTemporaryDir root;
        auto folders = std::make_shared<support::ChosenFolders>();
        folders->root = folders->docs = root.path();
        folders->down = root.filePath("Downloads");
        // The folders and the launcher are replaced before the screen exists, so the file lands in
        // the temporary directory and nothing is opened on the machine running the tests.
        platform::setFolders(folders);
        platform::setUrls(std::make_shared<support::RecordingLauncher>());
        stub->on("GET", "/reports/export", [](const support::RecordedRequest&) {
            support::StubReply r = support::StubReply::text("Sana;Tushum\r\n2025-03-10;5000000\r\n", 200, "text/csv");
            // The file name comes from the service in the extended filename* form, encoding and
            // language before the quotes, and the saved file must carry the part after them.
            r.headers.push_back({"content-disposition", "attachment; filename*=UTF-8''hisobot-2025-03-10.csv"});
            return r;
        });
        DeskHost h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.screen->excelButton()->isVisible(); }));
        QVERIFY(h.screen->exportButton());  // a 1280 window: the header icon too
        h.screen->excelButton()->tap();
        // Checked right after the tap, without waiting: the flag has to be up before control
        // returns, or a quick second tap would start another export.
        QVERIFY(h.st()->_exporting);
        QVERIFY(h.screen->excelButton()->loading());
        QVERIFY(!h.screen->excelButton()->tapEnabled());
        QVERIFY(!h.screen->exportButton()->isEnabled());
        // The icon is disabled, and this tap must not lead to a request; the count of 1 below
        // confirms it once the export is through.
        h.screen->exportButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        QCOMPARE(count("/reports/export"), size_t(1));
        QCOMPARE(lastTarget("/reports/export"), std::string("/reports/export?period=day"));
        QFile f(root.filePath("Downloads/hisobot-2025-03-10.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file begins with the service's own bytes, nothing put in front of them.
        QVERIFY(f.readAll().startsWith("Sana;Tushum"));
        h.find<QPushButton>("dialogCancel")->click();
        QVERIFY(support::spinUntil([&] { return !h.st()->_exporting; }));
        QVERIFY(!h.screen->excelButton()->loading());
        QVERIFY(h.screen->excelButton()->tapEnabled());
        // A window of 1400 exports only from the toolbar.
        h.root.resize(1400, 1000);
        // The screen gives no header icon at this width, so the wait is for a null pointer and not
        // for a hidden button.
        QVERIFY(support::spinUntil([&] { return !h.screen->exportButton(); }));
        QVERIFY(h.screen->excelButton()->isVisible());
    }

    // The evening report from the toolbar: busy while it runs, one toast per answer.
    void eveningReport() {
        // One answer of the service and the toast it must lead to: the tone and the key of the
        // title.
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
            {"other", 500, {{"message", "Ichki xato"}}, "bad", "error"},
        };
        // Lets the case hold the answer back while it looks at the busy button. It is atomic
        // because the handler waits on it while this thread goes on, and shared so that a handler
        // still running keeps it alive after the case has returned.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        DeskHost h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value(); }));
        for (const Case& c : cases) {
            // Each round counts its own requests from zero, so the expected number is 1 in all
            // four.
            stub->clearRequests();
            const Case* cur = &c;
            *gate = false;
            stub->on("POST", "/reports/daily/send", [cur, gate](const support::RecordedRequest&) {
                // The wait has an end: if a check fails while the gate is shut, the handler still
                // answers after five seconds and the service can be stopped.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*gate && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return support::StubReply::json(cur->body, cur->status);
            });
            // The log goes on growing from case to case, so a round measures what it added:
            // exactly one toast, success or failure.
            const int before = int(h.log.shown.size());
            DsButton* b = h.screen->eveningButton();
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            QVERIFY2(h.screen->eveningButton()->loading(), c.name);
            // The request has to have arrived before the second tap, so that the tap falls while
            // the first is surely under way.
            QVERIFY2(support::spinUntil([&] { return stub->requestsTo("POST", "/reports/daily/send").size() == 1; }), c.name);
            h.screen->eveningButton()->tap();  // busy: nothing more is sent
            *gate = true;
            QVERIFY2(support::spinUntil([&] { return !h.st()->_sendingDaily; }), c.name);
            QVERIFY2(!h.screen->eveningButton()->loading(), c.name);
            QCOMPARE(stub->requestsTo("POST", "/reports/daily/send").size(), size_t(1));
            QCOMPARE(int(h.log.shown.size()), before + 1);
            QCOMPARE(h.log.shown.last().tone, QString::fromLatin1(c.tone));
            // The title comes from the app's own texts, picked by the error's code: the 400 does
            // not show its "x", and the 500, which has no code, gets the general title and not the
            // service's message.
            QCOMPARE(h.log.shown.last().title, tr_(c.key));
        }
    }

    // The running app's demo on the desk: a day without a chart, a week and a month with theirs, a year.
    void demoDesk() {
        // init() has already started the plain stub on the manual clock. Both are put away first,
        // so the demo shop runs in their place and on the real time.
        stopService();
        clock_::reset();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        DeskHost h;
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.find("pcSellers") && !h.st()->_staff.isEmpty(); }));
        QVERIFY(!h.find("pcChart"));  // one day
        h.screen->deskTabs()->tapOption(1);
        // The staff list is awaited with the chart, as it comes in a separate answer; seven
        // sellers are one more than the card shows, so the six rows below prove the cut.
        QVERIFY(support::spinUntil([&] { return h.find<PcChart>("pcChart") != nullptr && h.st()->_staff.size() == 7; }));
        const QStringList week = h.find<PcChart>("pcChart")->plot()->labels();
        QCOMPARE(week.size(), 7);
        // Seven points are labelled with weekday letters, two for each day; a number here would
        // mean that the rule for longer periods was applied.
        QVERIFY(std::all_of(week.begin(), week.end(), [](const QString& l) { return l.size() == 2; }));
        QVERIFY(support::spinUntil([&] { return h.all("pcSellerRow").size() == 6; }));
        QCOMPARE(h.all("pcTopRow").size(), 8);
        // The report holds more products than the eight rows drawn, so the limit was really at
        // work and the list was not simply short.
        QVERIFY(h.st()->_report->topProducts().size() > 8);
        QVERIFY(h.find("pcSellersLeader"));
        h.screen->deskTabs()->tapOption(2);
        QVERIFY(support::spinUntil([&] { return h.find<PcChart>("pcChart") && h.find<PcChart>("pcChart")->plot()->labels().size() == 30; }));
        h.screen->deskTabs()->tapOption(3);
        QVERIFY(support::spinUntil([&] { return h.st()->_report.has_value() && h.find<PcChart>("pcChart"); }));
        QVERIFY(h.find<PcChart>("pcChart")->plot()->labels().size() > 30);
    }

    // Numbers as texts, lists of the wrong kind, rows that are not objects: the desk still shows what it can.
    void malformedAnswer() {
        DeskHost h(false);
        // Each field is wrong in its own way: a number as text, a word, a null, an array, a text
        // beyond the range of a double. Of the four top products the 1 and the "x" are no objects
        // and fall out, while the empty object stays. The daily list likewise keeps two of its
        // three entries, just enough for a chart.
        h.st()->_report = Report(JsonView(Json{{"count", "7"},
                                               {"revenue", "abc"},
                                               {"cash", nullptr},
                                               {"card", Json::array()},
                                               {"top_products", Json::array({1, "x", {{"name", 5}, {"revenue", "1e400"}}, Json::object()})},
                                               {"expenses_by_category", "none"},
                                               {"daily", Json::array({7, {{"day", 3}, {"revenue", "x"}}, {{"profit", 1e308}, {"revenue", -1e308}}})}}));
        h.st()->_staff = staffOf(Json::array({{{"name", 12}, {"revenue", "x"}, {"sales_count", -3}}}));
        h.screen->rebuild();
        QVERIFY(support::spinUntil([&] { return h.screen->wide() && h.find("pcSellers") != nullptr; }));
        // A second rebuild on the same state: replacing a body built from such figures has to work
        // as well as building the first.
        h.screen->rebuild();
        QApplication::processEvents();
        QCOMPARE(h.all<PcTile>(QString()).size(), 4);
        QCOMPARE(h.all("pcTopRow").size(), 2);
        QVERIFY(h.find("pcChart"));
        QImage img(h.root.size(), QImage::Format_ARGB32_Premultiplied);
        // Runs the paint code with profits of 1e308 and revenues of −1e308; the picture is not
        // looked at, the painters just have to get through it.
        h.root.render(&img);
        QCOMPARE(h.all("pcSellerRow").size(), 1);
    }

    // The narrowest desk body with a range cannot hold the toolbar in one row: the actions go under the period, whole.
    void toolbarWraps_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("range");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("1000 with a range") << 1000 << true << true;
        QTest::newRow("1600 with a range") << 1600 << true << false;
        QTest::newRow("1000 with a tab") << 1000 << false << false;
    }
    void toolbarWraps() {
        QFETCH(int, width);
        QFETCH(bool, range);
        QFETCH(bool, stacked);
        // No load, so the width and the state set below are the only inputs. The wrapping depends
        // on the period, since the range adds two date fields to the row.
        DeskHost h(false, width);
        if (range) {
            // Written straight into the state, in the form the fields show, and put on the screen
            // by the rebuild() below.
            h.st()->_period = QStringLiteral("range");
            h.st()->_fromText = QStringLiteral("01.03.2025");
            h.st()->_toText = QStringLiteral("05.03.2025");
        }
        h.st()->_report = Report(JsonView(deskSummary(9, week())));
        h.screen->rebuild();
        auto* bar = static_cast<DeskToolbar*>(h.screen->toolbar());
        QVERIFY(support::spinUntil([&] { return h.screen->wide() && bar->isVisible() && h.screen->excelButton()->isVisible(); }));
        QApplication::processEvents();
        QCOMPARE(bar->stacked(), stacked);
        // The right edge in the window's coordinates. Buttons squeezed into one row would run past
        // the window's width, which the two checks below would catch.
        const auto right = [&](const QWidget* w) { return w->mapTo(&h.root, QPoint(w->width(), 0)).x(); };
        QVERIFY(right(h.screen->eveningButton()) <= h.root.width());
        QVERIFY(right(h.screen->toolbar()) <= h.root.width());
        const auto top = [&](const QWidget* w) { return w->mapTo(&h.root, QPoint()).y(); };
        // The flag alone could be wrong, so the positions are compared too: the button lies lower
        // than the tabs exactly when the toolbar says it is stacked.
        QCOMPARE(top(h.screen->eveningButton()) > top(h.screen->deskTabs()), stacked);
        // Nothing under the toolbar lies under its buttons.
        QVERIFY(top(h.find("reports-summary")) >= top(h.screen->eveningButton()) + h.screen->eveningButton()->height());
    }

    // A top row opens that product's page with the report's period.
    void topRowOpensItsPage() {
        stub->on("GET", "/reports/product", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"sold", 3}, {"revenue", 300000}, {"items", Json::array()}});
        });
        DeskHost h;
        // The staff's answer rebuilds the body: the row is taken from the last one, once laid out.
        QPointer<QWidget> row;
        // Rows found earlier may belong to a body about to be replaced. The guarded pointer turns
        // null if its row is deleted, and the height of 46 shows that the layout has run, so the
        // click lands inside the row.
        QVERIFY(support::spinUntil([&] {
            const QList<QWidget*> rows = h.all("pcTopRow");
            if (h.st()->_staff.isEmpty() || rows.size() != 8) return false;
            row = rows[2];
            return row->height() == 46 && row->width() > 0;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QVERIFY(support::spinUntil([&] { return h.root.findChild<ProductSalesPage*>() != nullptr && count("/reports/product") == 1; }));
        // Index 2 is the third product of deskSummary: "Mahsulot 3", id 502. The blank in the name
        // is sent as a plus, and the period is the one of the open tab.
        QCOMPARE(lastTarget("/reports/product"), std::string("/reports/product?period=day&name=Mahsulot+3&product_id=502"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in a .cpp, where its generated code has to see the
// definition.
QTEST_MAIN(TstReportsWide)
#include "tst_reports_wide.moc"
