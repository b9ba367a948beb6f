/*
 * Checks the money arithmetic of narx against tables worked out in decimals: rounding a price,
 * taking a percentage off, totalling a cart and spreading a target total over the cart's prices.
 * Each _data slot builds the rows that QtTest feeds to the slot of the same name. Many rows sit on
 * or next to a half, where a binary fraction that falls slightly short would round the wrong way.
 * The last slot has no table: it builds random carts and measures taqsimla against jamiHisobla.
 */
#include "core/narx.h"

#include <QtTest>

#include <limits>

using Lines = QList<SavdoQator>;
using Prices = QList<double>;
// addColumn and QFETCH carry table cells through Qt's meta-type system, so the list of cart lines
// has to be known to it.
Q_DECLARE_METATYPE(Lines)

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Seventeen significant digits tell any two different finite doubles apart, so a failure message
// shows differences in the last bits too.
QString full(double d) { return QString::number(d, 'g', 17); }
QString fullList(const Prices& p) {
    QStringList s;
    for (double d : p) s << full(d);
    return s.join(", ");
}
// QCOMPARE on doubles tolerates a small relative error, so this compares with == instead. It is a
// macro because QVERIFY2 returns from the function it stands in, which has to be the test slot
// itself. NaN cannot be an expected value here, as it equals nothing.
#define EXACT(actual, expected)                                                                   \
    QVERIFY2((actual) == (expected), qPrintable(full(actual) + QStringLiteral(" != ") + full(expected)))
} // namespace

class TstNarx : public QObject {
    Q_OBJECT
private slots:
    void roundPrice_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("rounded");
        // The step grows with the price: 1 below 1 000, 10 from there and 100 from 10 000 on.
        // Halves go up, so 999.5 gives 1 000, 1 005 gives 1 010 and 10 050 gives 10 100.
        QTest::newRow("999.4") << 999.4 << 999.0;
        QTest::newRow("999.5") << 999.5 << 1000.0;
        QTest::newRow("1 000 stays") << 1000.0 << 1000.0;
        QTest::newRow("1 004") << 1004.0 << 1000.0;
        QTest::newRow("1 005") << 1005.0 << 1010.0;
        // The price must not be rounded to a whole so'm first: 1 004.99 would become 1 005 and
        // then 1 010.
        QTest::newRow("1 004.99") << 1004.99 << 1000.0;
        // 1.005 x 1000 in binary: noise below a billionth of a so'm is no value.
        QTest::newRow("binary 1 005") << 1.005 * 1000 << 1010.0;
        QTest::newRow("9 994.9") << 9994.9 << 9990.0;
        QTest::newRow("9 995") << 9995.0 << 10000.0;
        QTest::newRow("9 999.99 steps by 10") << 9999.99 << 10000.0;
        QTest::newRow("10 000 stays") << 10000.0 << 10000.0;
        QTest::newRow("10 049") << 10049.0 << 10000.0;
        QTest::newRow("10 050") << 10050.0 << 10100.0;
        QTest::newRow("123 456") << 123456.0 << 123500.0;
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 0.0;
        QTest::newRow("half so'm") << 0.5 << 1.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        // Half up means towards positive infinity, so -0.5 gives 0 and -1.5 gives -1. std::round
        // goes away from zero and would give -1 and -2.
        QTest::newRow("-0.5 half up") << -0.5 << 0.0;
        QTest::newRow("-1.5 half up") << -1.5 << -1.0;
        QTest::newRow("-2.6") << -2.6 << -3.0;
        QTest::newRow("NaN") << kNaN << 0.0;
        QTest::newRow("infinity") << kInf << 0.0;
        // This value is far beyond the range of a 64-bit integer, so rounding cannot simply pass
        // through one.
        QTest::newRow("huge") << 1e300 << 1e300;
    }
    void roundPrice() {
        QFETCH(double, price);
        QFETCH(double, rounded);
        EXACT(narx::roundPrice(price), rounded);
    }

    void priceAfter_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("result");
        // Without a discount the price comes back as it is; the rounding step would turn 12 345
        // into 12 300.
        QTest::newRow("0 % unrounded") << 12345.0 << 0.0 << 12345.0;
        QTest::newRow("0 % keeps fraction") << 12345.67 << 0.0 << 12345.67;
        QTest::newRow("negative counts as 0") << 15000.0 << -5.0 << 15000.0;
        QTest::newRow("NaN counts as 0") << 15000.5 << kNaN << 15000.5;
        // 12 345 x 0.93 is 11 480.85, which the step of 100 takes to 11 500.
        QTest::newRow("7 %") << 12345.0 << 7.0 << 11500.0;
        QTest::newRow("10 %") << 15000.0 << 10.0 << 13500.0;
        QTest::newRow("50 % below 1 000") << 999.0 << 50.0 << 500.0;  // 499.5 goes up
        QTest::newRow("90 % cap itself") << 15000.0 << 90.0 << 1500.0;
        QTest::newRow("95 % clamped to 90") << 15000.0 << 95.0 << 1500.0;
        QTest::newRow("100 % clamped to 90") << 15000.0 << 100.0 << 1500.0;
        QTest::newRow("infinite clamped to 90") << 15000.0 << kInf << 1500.0;
        // Exactly on a step's half: binary arithmetic lands below it.
        QTest::newRow("8 750 at 84.4 %") << 8750.0 << 84.4 << 1370.0;        // 1 365
        // The step follows the discounted price, not the old one. 4 325 has a step of 10 and gives
        // 4 330; the step of 100 that belongs to 25 000 would give 4 300.
        QTest::newRow("25 000 at 82.7 %") << 25000.0 << 82.7 << 4330.0;      // 4 325
        QTest::newRow("7 000 at 89.45 %") << 7000.0 << 89.45 << 739.0;       // 738.5
    }
    void priceAfter() {
        QFETCH(double, price);
        QFETCH(double, percent);
        QFETCH(double, result);
        EXACT(narx::priceAfter(price, percent), result);
    }

    void jamiHisobla_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<qint64>("total");
        QTest::newRow("empty") << Lines{} << qint64(0);
        QTest::newRow("cart") << Lines{{12500, 2}, {3000, 1}, {800, 3}} << qint64(30400);
        QTest::newRow("half up") << Lines{{1500, 0.333}} << qint64(500);  // 499.5
        QTest::newRow("thirds") << Lines{{1000, 0.333}, {1000, 0.333}, {1000, 0.334}} << qint64(1000);
        // Each of these is x.5 in decimals and x.4999... in binary.
        QTest::newRow("45 x 0.7") << Lines{{45, 0.7}} << qint64(32);
        QTest::newRow("4 500 x 1.005") << Lines{{4500, 1.005}} << qint64(4523);
        // 7 035 + 267.5 is 7 302.5, and this sum goes up to 7 303.
        QTest::newRow("two lines") << Lines{{7000, 1.005}, {100, 2.675}} << qint64(7303);
        QTest::newRow("0.1 + 0.2 quantity") << Lines{{5, 0.1 + 0.2}} << qint64(2);  // 1.5
        // Only the sum is rounded. Rounded line by line, 0.1, 0.2 and 0.2 would each give 0, while
        // their sum of 0.5 gives 1.
        QTest::newRow("cents adding to a half") << Lines{{0.1, 1}, {0.2, 1}, {0.2, 1}} << qint64(1);
        QTest::newRow("return line") << Lines{{1000, 2}, {1500, -1}} << qint64(500);
        QTest::newRow("negative half") << Lines{{-2.5, 1}} << qint64(-2);
        // One NaN price makes the whole total 0; the 1 000 of the valid line is not kept.
        QTest::newRow("NaN price") << Lines{{kNaN, 1}, {1000, 1}} << qint64(0);
    }
    void jamiHisobla() {
        QFETCH(Lines, lines);
        QFETCH(qint64, total);
        QCOMPARE(narx::jamiHisobla(lines), total);
    }

    void taqsimla_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<double>("target");
        QTest::addColumn<Prices>("prices");
        QTest::addColumn<qint64>("total");
        // Scaled by 29 000 / 30 400 and rounded, the prices are 11 924, 2 862 and 763, which total
        // 28 999. The missing so'm goes to the line of quantity 1, where one price step moves the
        // total by exactly 1.
        QTest::newRow("one step onto the quantity-1 line")
            << Lines{{12500, 2}, {3000, 1}, {800, 3}} << 29000.0 << Prices{11924, 2863, 763} << qint64(29000);
        // The scaled prices 6 806, 4 375 and 1 167 total 35 003. The smallest quantity is served
        // first, so 4 375 drops to 4 374 and the total to 35 001. The 1 left over is less than any
        // quantity here, so it stays.
        QTest::newRow("misses the goal by one")
            << Lines{{7000, 3}, {4500, 2}, {1200, 5}} << 35000.0 << Prices{6806, 4374, 1167} << qint64(35001);
        QTest::newRow("scaled prices already fit")
            << Lines{{12500, 2}, {3000, 1}, {800, 3}} << 30000.0 << Prices{12336, 2961, 789} << qint64(30000);
        QTest::newRow("target at the total")
            << Lines{{12500, 2}, {3000, 1}, {800, 3}} << 30400.0 << Prices{12500, 3000, 800} << qint64(30400);
        QTest::newRow("target above the total")
            << Lines{{12500, 2}, {3000, 1}, {800, 3}} << 99999.0 << Prices{12500, 3000, 800} << qint64(30400);
        // Target and total are compared in whole so'm. Both become 1 000, so nothing is scaled and
        // the price keeps its fraction.
        QTest::newRow("target rounds up to the total")
            << Lines{{999.5, 1}} << 999.5 << Prices{999.5} << qint64(1000);
        QTest::newRow("target 0") << Lines{{12500, 2}, {3000, 1}, {800, 3}} << 0.0 << Prices{0, 0, 0} << qint64(0);
        QTest::newRow("negative target counts as 0")
            << Lines{{1000, 1}, {500, 2}} << -700.0 << Prices{0, 0} << qint64(0);
        QTest::newRow("NaN target counts as 0") << Lines{{1000, 1}} << kNaN << Prices{0} << qint64(0);
        QTest::newRow("empty") << Lines{} << 100.0 << Prices{} << qint64(0);
        // The full total is 0 and the target already reaches it, so the prices stay. The 500
        // survives although a target of 0 clears the prices of a cart that has a value.
        QTest::newRow("zero-value cart") << Lines{{0, 3}, {500, 0}} << 0.0 << Prices{0, 500} << qint64(0);
        // 1 500 x 1.005 is 1 507.5, so the full total is 1 508; with 1 507 the
        // last so'm would be lost, and the scaled price would be off by one.
        QTest::newRow("decimal quantity, exact full total")
            << Lines{{300, 1.005}} << 124.0 << Prices{123} << qint64(124);
        // Every line's quantity exceeds the remaining so'm: the rule stops short.
        QTest::newRow("quantity larger than the difference")
            << Lines{{1500, 1.005}} << 1250.0 << Prices{1243} << qint64(1249);
        QTest::newRow("thirds of a kilo")
            << Lines{{4500, 0.333}, {4500, 0.333}, {4500, 0.334}} << 4000.0 << Prices{4000, 4000, 4000}
            << qint64(4000);
        // Scaled up past its own fractional price, a line keeps the old price.
        QTest::newRow("fractional price never raised")
            << Lines{{1000, 1}, {10.6, 1}} << 1010.0 << Prices{999, 10.6} << qint64(1010);
        // Lines of equal quantity take steps in list order.
        QTest::newRow("equal quantities keep order")
            << Lines{{1000, 1}, {1000, 1}, {1000, 1}} << 2000.0 << Prices{666, 667, 667} << qint64(2000);
        // A line already at its old price cannot take +1; the next one does.
        QTest::newRow("capped line skipped")
            << Lines{{6, 1}, {2161, 1}, {1501, 3}} << 6569.0 << Prices{6, 2129, 1478} << qint64(6569);
        // Scaling gives 0.64 and 1 426.45, rounded to 1 and 1 426, a total of 4 279. The first
        // line is at its old price and a step on the second would add 3, so 1 so'm stays open.
        QTest::newRow("capped line, nothing else fits")
            << Lines{{1, 1}, {2220, 3}} << 4280.0 << Prices{1, 1426} << qint64(4279);
        // The scaled prices 499, 499 and 0 total 499. A step on the line of quantity 0 would
        // change its price but not the total, so the second line takes it.
        QTest::newRow("zero quantity never corrected")
            << Lines{{1000, 0}, {999, 1}, {1, 3}} << 500.0 << Prices{499, 500, 0} << qint64(500);
        // 12 000 steps would be needed; the loop stops at 10 000.
        QTest::newRow("step cap")
            << Lines{{3, 30000}, {1000000, 1}} << 872000.0 << Prices{2, 810000} << qint64(870000);
        // The NaN makes the full total 0. The target of 500 is above that, so the prices come back
        // as they were.
        QTest::newRow("NaN price leaves the cart") << Lines{{kNaN, 1}, {1000, 1}} << 500.0 << Prices{kNaN, 1000}
                                                   << qint64(0);
    }
    void taqsimla() {
        QFETCH(Lines, lines);
        QFETCH(double, target);
        QFETCH(Prices, prices);
        QFETCH(qint64, total);
        const Taqsim t = narx::taqsimla(lines, target);
        // The sizes are compared first because a failed QCOMPARE leaves the slot, which keeps the
        // loop below from indexing past the end of t.prices.
        QCOMPARE(t.prices.size(), prices.size());
        for (qsizetype i = 0; i < prices.size(); ++i) {
            // NaN never equals itself, so the row that expects a NaN price needs the isnan test.
            const bool same = t.prices[i] == prices[i] || (std::isnan(t.prices[i]) && std::isnan(prices[i]));
            QVERIFY2(same, qPrintable(fullList(t.prices) + " != " + fullList(prices)));
        }
        QCOMPARE(t.total, total);
    }

    // On any cart: no price rises or goes below 0, and the total is what the
    // prices give and never passes the goal.
    void taqsimlaInvariants() {
        // The fixed seed gives the same carts on each run, so a failure can be repeated.
        QRandomGenerator rng(20261215);
        const double qtys[] = {1, 2, 3, 5, 0.333, 0.5, 1.005, 2.675, 0.1 + 0.2, 12};
        for (int cart = 0; cart < 400; ++cart) {
            Lines lines;
            const int n = 1 + rng.bounded(6);
            for (int i = 0; i < n; ++i)
                lines.push_back({double(rng.bounded(1, 200000)), qtys[rng.bounded(int(std::size(qtys)))]});
            const int64_t fullTotal = narx::jamiHisobla(lines);
            // bounded() excludes its upper limit, so the + 1 lets the target equal the full total
            // and keeps the limit above 0 when that total is 0. With at most 6 lines, prices below
            // 200 000 and quantities up to 12, the total fits an int.
            const double target = double(rng.bounded(int(fullTotal + 1)));
            const Taqsim t = narx::taqsimla(lines, target);
            QCOMPARE(t.prices.size(), lines.size());
            Lines after;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QVERIFY(t.prices[i] <= lines[i].price);
                QVERIFY(t.prices[i] >= 0);
                after.push_back({t.prices[i], lines[i].qty});
            }
            // The new prices with the old quantities must give the reported total, so taqsimla has
            // to round its sum just as jamiHisobla does.
            QCOMPARE(t.total, narx::jamiHisobla(after));
            QVERIFY(t.total <= fullTotal);
        }
    }
};

QTEST_GUILESS_MAIN(TstNarx)
#include "tst_narx.moc"
