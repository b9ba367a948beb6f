// How far a sales goal is reached: rounded half up, never above 100, and 0
// without a goal.
#include "ui/goal.h"

#include <QtTest>

class TstGoal : public QObject {
    Q_OBJECT

private slots:
    void goalPercent_data() {
        QTest::addColumn<double>("goal");
        QTest::addColumn<double>("sales");
        QTest::addColumn<int>("percent");
        QTest::newRow("no goal") << 0.0 << 500.0 << 0;
        QTest::newRow("negative goal") << -100.0 << 50.0 << 0;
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
        QTest::newRow("far beyond") << 1.0 << 1e12 << 100;
    }
    void goalPercent() {
        QFETCH(double, goal);
        QFETCH(double, sales);
        QFETCH(int, percent);
        QCOMPARE(goal::goalPercent(goal, sales), percent);
    }
};

QTEST_APPLESS_MAIN(TstGoal)
#include "tst_goal.moc"
