// How far a sales goal is reached (rounded half up, never above 100, and 0
// without a goal) and the progress views on it: the track's fill and pace
// marker, the employee's plan strip and the hero's goal line.
#include "core/i18n.h"
#include "core/models/reports.h"
#include "ui/goal.h"

#include "support/fixtures.h"

#include <QtTest>

// Checks the goal arithmetic first, then the widgets that draw it. Each slot whose name ends in
// _data fills a table of inputs and expected results, and the slot of the same name runs once per
// row, fetching the columns by name. The widgets are built directly from their options or from a
// JSON answer, sized by hand and asked for their rectangles, texts and motion loops, so nothing is
// compared by pixels. No state passes from one row to the next.
class TstGoal : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every row of a table as well as before each plain test, so a row
    // may not rely on what an earlier one left behind.
    void init() { support::resetAll(); }

    void goalPercent_data() {
        QTest::addColumn<double>("goal");
        QTest::addColumn<double>("sales");
        QTest::addColumn<int>("percent");
        QTest::newRow("no goal") << 0.0 << 500.0 << 0;
        QTest::newRow("negative goal") << -100.0 << 50.0 << 0;
        // A goal of zero or below has to be caught before the division: here the plain ratio would
        // be -50 000 000 %, not 0.
        QTest::newRow("goal -1, big sales") << -1.0 << 500000.0 << 0;
        QTest::newRow("nothing sold") << 100.0 << 0.0 << 0;
        QTest::newRow("a third rounds down") << 3.0 << 1.0 << 33;
        QTest::newRow("two thirds round up") << 3.0 << 2.0 << 67;
        QTest::newRow("0.49 rounds down") << 200.0 << 0.98 << 0;
        QTest::newRow("0.5 rounds up") << 200.0 << 1.0 << 1;
        QTest::newRow("99.4 stays short") << 1000.0 << 994.0 << 99;
        QTest::newRow("99.5 reaches 100") << 200.0 << 199.0 << 100;
        QTest::newRow("fractional goal") << 1.5 << 0.75 << 50;
        QTest::newRow("exactly reached") << 100.0 << 100.0 << 100;
        QTest::newRow("beyond the goal stops at 100") << 100.0 << 150.0 << 100;
        // The ratio is 1e14 %, far beyond an int, so the cap has to be applied before the
        // conversion; converting such a double first is undefined.
        QTest::newRow("far beyond") << 1.0 << 1e12 << 100;
        QTest::newRow("333 333 of a million") << 1e6 << 333333.0 << 33;
        QTest::newRow("994 999 of a million") << 1e6 << 994999.0 << 99;
        // The ratio taken first lands just under 99.5 in binary and would round down.
        QTest::newRow("995 000 of a million is a half") << 1e6 << 995000.0 << 100;
        QTest::newRow("2.5 million of 2 million") << 2e6 << 2.5e6 << 100;
        // 299 000 × 100 / 300 000 is 99.67, which rounds to 100 although 1 000 is still unsold. A
        // result of 100 therefore does not prove that the goal is reached.
        QTest::newRow("299 000 of 300 000") << 300000.0 << 299000.0 << 100;
        // Only the top is capped: sales below zero keep their sign, -10 000 × 100 / 200 000 = -5.
        QTest::newRow("negative sales") << 200000.0 << -10000.0 << -5;
        // Half up means towards plus infinity: -0.5 becomes 0, where rounding away from zero would
        // give -1.
        QTest::newRow("negative half rounds up") << 200.0 << -1.0 << 0;
    }
    void goalPercent() {
        QFETCH(double, goal);
        QFETCH(double, sales);
        QFETCH(int, percent);
        QCOMPARE(goal::goalPercent(goal, sales), percent);
    }

    // The fill's width and the pace marker's left edge on tracks of several widths.
    void trackGeometry_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("pace");
        QTest::addColumn<double>("fillW");
        QTest::addColumn<double>("paceX");
        QTest::newRow("empty shows a sliver, pace at 0") << 200 << 0.0 << 0.0 << 4.0 << 0.0;
        QTest::newRow("negative shows a sliver") << 200 << -40.0 << -20.0 << 4.0 << 0.0;
        // The marker is 3 wide and centred on its pace: 50 % of 200 is 100, less 1.5 gives 98.5.
        // At either end it is pushed back inside, so pace 100 gives 200 - 3 = 197 and pace 0 gives
        // 0 instead of -1.5.
        QTest::newRow("half, pace in the middle") << 200 << 50.0 << 50.0 << 100.0 << 98.5;
        QTest::newRow("full, pace at the end") << 200 << 100.0 << 100.0 << 200.0 << 197.0;
        QTest::newRow("150 is full, pace 130 at the end") << 200 << 150.0 << 130.0 << 200.0 << 197.0;
        QTest::newRow("narrow track keeps the marker inside") << 10 << 50.0 << 100.0 << 5.0 << 7.0;
        // The sliver of 4 gives way to the track's own width, so the fill is 3 here, and the
        // marker has no room to move: 3 - 3 = 0.
        QTest::newRow("track narrower than 4 holds it at 0") << 3 << 100.0 << 100.0 << 3.0 << 0.0;
    }
    void trackGeometry() {
        QFETCH(int, width);
        QFETCH(double, percent);
        QFETCH(double, pace);
        QFETCH(double, fillW);
        QFETCH(double, paceX);
        GoalTrack track({.percent = percent, .height = 8, .pace = pace, .animate = false});
        // QWidget::resize never goes below the minimum size, so without this the rows 10 and 3
        // wide might not get their width.
        track.setMinimumWidth(0);
        track.resize(width, track.height());
        // The bar asks for 8, but a track with a pace marker is as tall as the marker, 14.
        QCOMPARE(track.height(), 14);
        QCOMPARE(track.fillRect().width(), fillW);
        QCOMPARE(track.fillRect().left(), 0.0);
        QCOMPARE(track.paceRect()->left(), paceX);
        QCOMPARE(track.paceRect()->height(), 14.0);
        // A width that is unbounded or not a number falls back to 200, so the geometry never works
        // with such a value.
        QCOMPARE(goal::trackWidth(double(QWIDGETSIZE_MAX)), 200.0);
        QCOMPARE(goal::trackWidth(qQNaN()), 200.0);
    }

    void trackColoursAndMotion() {
        GoalTrack reached({.percent = 100, .reached = true, .animate = false, .outerRun = true});
        GoalTrack going({.percent = 40, .pace = 50, .shimmer = true, .pulse = true, .animate = true});
        QCOMPARE(reached.fillColor(), tk(&reached).ok);
        QCOMPARE(going.fillColor(), tk(&going).accent);
        // The outer run plays even with the other motions off; the others follow the flag.
        QVERIFY(reached.runLoop() && reached.runLoop()->enabled());
        // The fill's loop exists even when its motion is off, so it is the enabled flag that
        // counts; the pace marker, in contrast, is absent when no pace was given.
        QVERIFY(!reached.fillLoop()->enabled());
        QVERIFY(!reached.paceRect());
        QVERIFY(going.shimmerLoop() && going.shimmerLoop()->enabled() && going.paceLoop());
        PlanTrack plan(30, false);
        QCOMPARE(plan.height(), 14);
        QVERIFY(!plan.runLoop());
    }

    void myPlanStrip_data() {
        QTest::addColumn<Json>("kpi");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("done");
        QTest::addColumn<double>("barPercent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("carried");
        const Json emp = {{"id", 7}, {"name", "Aziza"}};
        const Json plan = {{"plan_amount", 5'000'000}, {"bonus_percent", 2}};
        QTest::newRow("no employee") << Json{{"plan", plan}, {"net_revenue", 1}} << false << false << 0.0 << QString() << QString();
        QTest::newRow("plan 0") << Json{{"employee", emp}, {"plan", {{"plan_amount", 0}}}} << false << false << 0.0 << QString()
                                << QString();
        // The percentage is taken from plan_pct and not worked out: 1.2 of 5 million would be 24
        // %, yet without the field the strip says 0 %.
        QTest::newRow("no plan_pct: sliver and 0 %")
            << Json{{"employee", emp}, {"plan", plan}, {"net_revenue", 1'200'000}} << true << false << 0.0
            << QString("Oylik reja: 1.2 mln / 5 mln · 0%") << QString();
        // Net revenue is 4 million of 5, but bonus_base is present and equals the plan, so the
        // plan counts as done. The next row has no bonus_base and is judged by net revenue.
        QTest::newRow("bonus_base decides done")
            << Json{{"employee", emp}, {"plan", plan}, {"net_revenue", 4'000'000}, {"bonus_base", 5'000'000}, {"plan_pct", 100},
                    {"bonus", {{"total", 150'000}}}}
            << true << true << 100.0 << QString("Reja bajarildi · bonus 150 ming") << QString();
        QTest::newRow("done without a bonus")
            << Json{{"employee", emp}, {"plan", plan}, {"net_revenue", 5'100'000}, {"plan_pct", 102}} << true << true << 100.0
            << QString("Reja bajarildi") << QString();
        // Done is decided by amounts, not by the percentage: 4.9 million is short of 5 million
        // whatever plan_pct says.
        QTest::newRow("130 % not done: text unclamped, bar full")
            << Json{{"employee", emp}, {"plan", plan}, {"net_revenue", 4'900'000}, {"bonus_base", 4'900'000}, {"plan_pct", 130}}
            << true << false << 100.0 << QString("Oylik reja: 4.9 mln / 5 mln · 130%") << QString();
        // The shortfall is rounded to a whole sum before it is judged: 0.4 becomes 0 and hides the
        // line, 0.5 becomes 1 and shows it.
        QTest::newRow("shortfall 0.4 shows no line")
            << Json{{"employee", emp}, {"plan", plan}, {"plan_pct", 10}, {"carried_shortfall", 0.4}} << true << false << 10.0
            << QString("Oylik reja: 0 / 5 mln · 10%") << QString();
        QTest::newRow("shortfall 0.5 shows 1")
            << Json{{"employee", emp}, {"plan", plan}, {"plan_pct", 10}, {"carried_shortfall", 0.5}} << true << false << 10.0
            << QString("Oylik reja: 0 / 5 mln · 10%") << QString("O'tgan oydan kamomad: 1");
    }
    void myPlanStrip() {
        QFETCH(Json, kpi);
        QFETCH(bool, shown);
        QFETCH(bool, done);
        QFETCH(double, barPercent);
        QFETCH(QString, text);
        QFETCH(QString, carried);
        MyPlanStrip strip{std::optional<MyKpi>(MyKpi(kpi))};
        QCOMPARE(strip.shown(), shown);
        // A hidden strip must take no height; its other columns are only fillers, so the row ends
        // here.
        if (!shown) {
            QCOMPARE(strip.height(), 0);
            return;
        }
        QCOMPARE(strip.done(), done);
        QCOMPARE(strip.track()->opts().percent, barPercent);
        QCOMPARE(strip.track()->opts().reached, done);
        QCOMPARE(strip.track()->opts().height, 5.0);
        QVERIFY(!strip.track()->opts().pace && !strip.track()->opts().growth);
        QCOMPARE(strip.text(), text);
        QCOMPARE(strip.carriedText(), carried);
    }

    void heroLine_data() {
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("goal");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<double>("fillShare");
        // The fill follows the rounded percentage, so it is full at 299 000 of 300 000, while the
        // texts go by the amounts and still name the 1 000 left.
        QTest::newRow("100 % yet not reached") << 299000.0 << 300000.0 << QString("Bugungi maqsad 100%") << QString("Qoldi 1 000")
                                              << 1.0;
        QTest::newRow("exactly reached") << 300000.0 << 300000.0 << QString("Kunlik maqsadga erishildi! · 100%")
                                         << QString("Ortig'i: 0") << 1.0;
        // The percentage stops at 100 and the surplus is told by the right text alone, 450 000 -
        // 300 000 = 150 000.
        QTest::newRow("over the goal") << 450000.0 << 300000.0 << QString("Kunlik maqsadga erishildi! · 100%")
                                       << QString("Ortig'i: 150 ming") << 1.0;
        // The least fill is 2 % of the width, 6 of the 300 set below.
        QTest::newRow("nothing sold keeps a sliver") << 0.0 << 300000.0 << QString("Bugungi maqsad 0%")
                                                     << QString("Qoldi 300 000") << 0.02;
    }
    void heroLine() {
        QFETCH(double, sales);
        QFETCH(double, goal);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(double, fillShare);
        int taps = 0;
        // The action holds a reference to the counter, so the counter is declared first and
        // outlives the line.
        GoalHeroLine line(sales, goal, [&] { ++taps; });
        line.resize(300, line.height());
        QCOMPARE(line.leftText(), left);
        QCOMPARE(line.rightText(), right);
        QCOMPARE(line.fillRect().width(), 300 * fillShare);
        QCOMPARE(line.objectName(), QString("home-goal"));
        line.tap();
        QCOMPARE(taps, 1);
    }

    void heroLineWithoutGoalTakesNoSpace() {
        GoalHeroLine line(500, 0);
        QVERIFY(!line.shown());
        QCOMPARE(line.height(), 0);
        // This one has a goal and so is shown; it lacks only the action, which tap has to
        // tolerate.
        GoalHeroLine inert(100, 200);
        inert.tap();  // without an action nothing happens
        QVERIFY(!inert.hasTap());
    }
};

QTEST_MAIN(TstGoal)
#include "tst_goal.moc"
