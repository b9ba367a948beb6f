/*
 * Tests carts from storage up to price. The storage tests save, load and clear through Carts, then
 * look at the raw text in Store and at the changed signal, so both the written form and the
 * notifications are pinned. The lenient-load table turns each loaded state into a short string
 * with describe() and compares that. Numbering and pricing tests build carts in memory and call
 * the carts:: functions directly, mostly from data tables. Each run starts with a new temporary
 * home, a manual clock and reset Carts state, since ids depend on the time and the change counter
 * runs on between saves.
 */
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/storage.h"

#include "support/fixtures.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Prices = QList<double>;
using Lines = QList<QPair<double, double>>;  // sell_price, qty
// The macro takes one argument, so the alias is needed: the comma inside the QPair template would
// split it in two. The declaration lets the type be a test data column.
Q_DECLARE_METATYPE(Lines)

// Cart has no operator== of its own (nothing else needs one).
static bool operator==(const Cart& a, const Cart& b) { return a.toJson() == b.toJson(); }

namespace {

// Tests read and write the raw document under this key, so it must stay equal to the one Carts
// uses. If they differ, the save test finds nothing here and the lenient-load rows are not seen by
// load().
const QString kKey = QStringLiteral("velkor.carts.v1");

// Builds a product with an id, a generated name and a price. Keys in extra are added after these
// three, and one with the same name replaces the value set here.
Product product(int64_t id, double price, Json extra = Json::object()) {
    Json p = {{"id", id}, {"name", "Mahsulot " + std::to_string(id)}, {"sell_price", price}};
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return Product(std::move(p));
}

// Each pair becomes a line with its own product id, counted from 1, so equal prices still belong
// to different products. The discount goes in unchecked, which lets the price rows pass negative
// and oversized values.
Cart cartOf(const Lines& lines, int64_t discount) {
    Cart c(1, 1);
    int64_t id = 1;
    for (const auto& [price, qty] : lines) c.lines.push_back(CartLine(product(id++, price), qty));
    c.discount = discount;
    return c;
}

// A short picture of a loaded state: each cart as id/no/name/payment/
// customer/discount/[quantities], a fresh cart as "new", then the active id.
QString describe(const CartState& st) {
    QStringList carts;
    for (const auto& c : st.carts) {
        // Ids of new carts hold the millisecond times 100 plus a sequence, so dividing by 100
        // gives the time back. The comparison with the present works because the manual clock does
        // not move between the load and this call.
        const bool fresh = c.id / 100 == clock_::nowMs() && c.no == 1 && c.lines.isEmpty();
        if (fresh) {
            carts << QStringLiteral("new");
            continue;
        }
        QStringList qtys;
        // The id is dereferenced without a check, which relies on load() having dropped lines
        // whose product has no id. The "lines" row below covers that.
        for (const auto& l : c.lines) qtys << QString::number(l.qty) + "@" + QString::number(*l.product.id());
        carts << QStringLiteral("%1/%2/%3/%4/%5:%6/%7/[%8]")
                     .arg(c.id)
                     .arg(c.no)
                     .arg(c.name, c.payment, c.customerName, c.customerPhone)
                     .arg(c.discount)
                     .arg(qtys.join(","));
    }
    const Cart* active = st.active();
    // Stays "?" unless active() points at an element of this very list and that cart's id equals
    // activeId. A pointer to the right cart with a stale activeId therefore fails the comparison
    // too.
    QString at = QStringLiteral("?");
    for (qsizetype i = 0; i < st.carts.size(); ++i)
        if (active == &st.carts[i] && active->id == st.activeId) at = QString::number(i);
    return carts.join(" | ") + " active=" + at;
}

} // namespace


// QtTest calls init() and cleanup() around every test function and around every data row, so no
// row sees the store, clock or counters left by another.
class TstCarts : public QObject {
    Q_OBJECT

    std::unique_ptr<support::TempHome> home_;
    // Time moves here by advance(), not by itself. The fresh-cart check in describe() and the id
    // test both count on that.
    std::unique_ptr<support::ManualClock> clock_;

private slots:
    // The home and clock are in place before Carts is reset. The reset also matters for the
    // counter: tests expect changedCount() to start at 0, although it grows with each save.
    void init() {
        home_ = std::make_unique<support::TempHome>();
        clock_ = std::make_unique<support::ManualClock>();
        Carts::reset();
    }
    // Takes the fixtures down in the reverse order of init(), then drops what Carts still holds so
    // that it does not outlive the home it came from.
    void cleanup() {
        clock_.reset();
        home_.reset();
        Carts::reset();
    }

    // ---- saving and loading ----------------------------------------------------

    void saveWritesTheDocumentAndLoadsItBack() {
        CartState st;
        // This id and the next share the millisecond part 1765800000000 and differ only in the
        // last two digits, 00 and 01.
        Cart a(176580000000000, 1);
        // The nested "b" stands before "a" on purpose: a store that sorted its keys would give a
        // different text below.
        a.lines.push_back(CartLine(Product(Json{{"id", 7}, {"name", "Non"}, {"sell_price", 5000},
                                                {"extra", {{"b", 2}, {"a", 1}}}}),
                                   2));
        Cart b(176580000000001, 2);
        b.name = "Ali aka";
        b.payment = "debt";
        b.customerName = "Ali";
        b.customerPhone = "901234567";
        b.discount = 500;
        b.lines.push_back(CartLine(Product(Json{{"id", 9}, {"unit", "kg"}, {"sell_price", 12000.5}}), 1.25));
        b.lines.push_back(CartLine(Product(Json{{"id", 7}, {"name", "Non"}}), 1));
        st.carts = {a, b};
        st.activeId = b.id;

        // The spy is attached before the save, since it records only signals emitted after it
        // exists.
        QSignalSpy spy(Carts::instance(), &Carts::changed);
        Carts::save(st);
        QCOMPARE(spy.count(), 1);
        // The signal carries the running change count, the same number changedCount() returns.
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(Carts::changedCount(), 1);

        // The keys in their order; the product as it came; quantities as reals.
        const QString expected = QStringLiteral(
            R"({"carts":[)"
            R"({"id":176580000000000,"no":1,"name":"","lines":[{"product":{"id":7,"name":"Non","sell_price":5000,"extra":{"b":2,"a":1}},"qty":2.0}],)"
            R"("payment":"cash","customerName":"","customerPhone":"","discount":0},)"
            R"({"id":176580000000001,"no":2,"name":"Ali aka","lines":[{"product":{"id":9,"unit":"kg","sell_price":12000.5},"qty":1.25},)"
            R"({"product":{"id":7,"name":"Non"},"qty":1.0}],"payment":"debt","customerName":"Ali","customerPhone":"901234567","discount":500}],)"
            R"("activeId":176580000000001})");
        // Compared as text, not as parsed JSON, so key order and number form count. The whole
        // price 5000 stays an integer as it came, while the quantity 2 is written as 2.0.
        QCOMPARE(Store::get(kKey).value_or("<none>"), expected);

        const CartState back = Carts::load();
        QCOMPARE(back.carts.size(), 2);
        QVERIFY(back.carts[0] == a);
        QVERIFY(back.carts[1] == b);
        QCOMPARE(back.activeId, b.id);
        QCOMPARE(back.active()->id, b.id);
        // Saving what was loaded writes the same text again.
        Carts::save(back);
        QCOMPARE(Store::get(kKey).value_or("<none>"), expected);
        QCOMPARE(Carts::changedCount(), 2);
    }

    void loadIsLenientAndNeverWrites_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");

        // The expected picture when nothing usable is found: one new cart, which is also the
        // active one.
        const QString fresh = "new active=0";
        QTest::newRow("not JSON") << "{\"carts\": [" << fresh;
        QTest::newRow("empty text") << "" << fresh;
        QTest::newRow("top level a list") << R"([{"id":1,"lines":[]}])" << fresh;
        QTest::newRow("carts not a list") << R"({"carts":{"id":1,"lines":[]}})" << fresh;
        QTest::newRow("no carts") << R"({"carts":[],"activeId":1})" << fresh;
        // Each entry fails for its own reason: an id that is no number, no lines, lines that are a
        // map, a null id, and two items that are not maps at all. With none left, the result is
        // the same as for no document.
        QTest::newRow("no valid cart")
            << R"({"carts":[{"id":"x","lines":[]},{"id":5},{"id":6,"lines":{}},{"id":null,"lines":[]},3,"c"]})"
            << fresh;

        QTest::newRow("missing fields take defaults") << R"({"carts":[{"id":1,"lines":[]}]})"
                                                      << "1/1//cash/:/0/[] active=0";
        // Null fields take their defaults, numbers given for text fields become text, and numbers
        // written as text are read, so "5" gives 5 and "300" gives 300.
        QTest::newRow("null and odd fields")
            << R"({"carts":[{"id":2,"no":"5","name":null,"lines":[],"payment":null,"customerName":7,"customerPhone":901234567,"discount":"300"}]})"
            << "2/5//cash/7:901234567/300/[] active=0";
        QTest::newRow("string id") << R"({"carts":[{"id":"17","lines":[]}],"activeId":"17"})"
                                   << "17/1//cash/:/0/[] active=0";
        QTest::newRow("real id rounds half up") << R"({"carts":[{"id":17.5,"lines":[]}]})"
                                                << "18/1//cash/:/0/[] active=0";
        // The last cart has no number and gets 4, its place in the stored list, not 3, its place
        // among the carts kept. The entry with the bad id is dropped but still counts as a
        // position.
        QTest::newRow("number from position")
            << R"({"carts":[{"id":1,"no":1,"lines":[]},{"id":2,"no":2,"lines":[]},{"id":"x","lines":[]},{"id":4,"lines":[]}],"activeId":4})"
            << "1/1//cash/:/0/[] | 2/2//cash/:/0/[] | 4/4//cash/:/0/[] active=2";
        QTest::newRow("items that are not maps do not count as positions")
            << R"({"carts":[5,{"id":1,"lines":[]}]})" << "1/1//cash/:/0/[] active=0";
        // Below zero becomes 0, while the fractional row that follows rounds its half up, 12.5 to
        // 13.
        QTest::newRow("negative discount") << R"({"carts":[{"id":1,"lines":[],"discount":-500}]})"
                                           << "1/1//cash/:/0/[] active=0";
        QTest::newRow("fractional discount") << R"({"carts":[{"id":1,"lines":[],"discount":12.5}]})"
                                             << "1/1//cash/:/13/[] active=0";
        QTest::newRow("unknown active id")
            << R"({"carts":[{"id":1,"lines":[]},{"id":2,"lines":[]}],"activeId":99})"
            << "1/1//cash/:/0/[] | 2/2//cash/:/0/[] active=0";
        QTest::newRow("active id kept")
            << R"({"carts":[{"id":1,"lines":[]},{"id":2,"lines":[]}],"activeId":2})"
            << "1/1//cash/:/0/[] | 2/2//cash/:/0/[] active=1";
        // A missing or unreadable quantity counts as 1, and "0.75" is read from text. Lines go
        // when the product is missing, is not a map or has no id, when the item is not a map, and
        // when the quantity is 0.
        QTest::newRow("lines")
            << R"({"carts":[{"id":1,"lines":[)"
               R"({"product":{"id":3},"qty":2.5},)"
               R"({"product":{"id":4}},)"
               R"({"product":{"id":5},"qty":"x"},)"
               R"({"product":{"id":6},"qty":"0.75"},)"
               R"({"product":{"name":"no id"},"qty":1},)"
               R"({"product":{"id":null},"qty":1},)"
               R"({"product":"7","qty":1},)"
               R"({"qty":1},8,)"
               R"({"product":{"id":9},"qty":0}]}]})"
            << "1/1//cash/:/0/[2.5@3,1@4,1@5,0.75@6] active=0";
        // What the cart shows and counts must be what its sale sells.
        QTest::newRow("lines of no quantity are dropped")
            << R"({"carts":[{"id":1,"lines":[)"
               R"({"product":{"id":3,"sell_price":1000},"qty":-2},)"
               R"({"product":{"id":4,"sell_price":1000},"qty":0.0004},)"
               R"({"product":{"id":5,"sell_price":1000},"qty":0.0005},)"
               R"({"product":{"id":6,"sell_price":1000},"qty":"-1"}]}]})"
            << "1/1//cash/:/0/[0.0005@5] active=0";
        // The third cart's id is the text "1", which equals 1 once read, so the repeat is found
        // after conversion. That cart goes with its line; it is not merged into the first.
        QTest::newRow("a repeated id keeps the first cart")
            << R"({"carts":[{"id":1,"no":1,"lines":[]},{"id":2,"no":2,"lines":[]},{"id":"1","no":3,"lines":[{"product":{"id":3}}]}],"activeId":1})"
            << "1/1//cash/:/0/[] | 2/2//cash/:/0/[] active=0";
        // Copying a value this deep would overflow the stack.
        const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
        // The brackets are balanced, so depth alone is what is refused. The whole document is
        // given up, not just the one line that holds the deep value.
        QTest::newRow("deeply nested text")
            << R"({"carts":[{"id":1,"lines":[{"product":{"id":3,"tags":)" + deep + R"(}}]}]})" << fresh;
    }
    void loadIsLenientAndNeverWrites() {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        // Written straight to Store, past Carts, so that neither the signal nor the counter moves
        // before the load under test.
        Store::set(kKey, stored);
        QSignalSpy spy(Carts::instance(), &Carts::changed);

        const CartState st = Carts::load();
        QCOMPARE(describe(st), loaded);
        QVERIFY(st.active());
        // The text must be left as it was even when it cannot be read. A load that tidied up the
        // document would destroy it here and raise a change.
        QCOMPARE(Store::get(kKey).value_or("<none>"), stored);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(Carts::changedCount(), 0);
    }

    void loadWithoutDocumentGivesOneNewCartAndWritesNothing() {
        const CartState st = Carts::load();
        QCOMPARE(describe(st), QStringLiteral("new active=0"));
        QVERIFY(!Store::get(kKey));
        // Counting loads the state as well, so the store is looked at again afterwards. The new
        // cart that load() makes up has no lines and is not counted.
        QCOMPARE(Carts::openCount(), 0);
        QVERIFY(!Store::get(kKey));
    }

    void clearRemovesTheDocumentAndNotifies() {
        CartState st = carts::emptyCartState();
        st.carts[0].lines.push_back(CartLine(product(1, 100), 1));
        Carts::save(st);
        QCOMPARE(Carts::openCount(), 1);

        QSignalSpy spy(Carts::instance(), &Carts::changed);
        Carts::clear();
        QVERIFY(!Store::get(kKey));
        QCOMPARE(spy.count(), 1);
        // The value is 2 because the save above was change number 1, though this spy, attached
        // after it, has seen a single signal.
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QCOMPARE(Carts::changedCount(), 2);
        QCOMPARE(Carts::openCount(), 0);

        // Someone who removed the document himself (a branch switch) raises it too.
        Carts::raiseChanged();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(Carts::changedCount(), 3);
    }

    void openCountCountsCartsWithLines() {
        CartState st;
        // Four carts, of which the second and fourth get lines. The fourth has two lines and still
        // counts once, and the active cart is an empty one, so being active adds nothing.
        for (int no = 1; no <= 4; ++no) st.carts.push_back(carts::newCart(no));
        st.carts[1].lines.push_back(CartLine(product(1, 100), 1));
        st.carts[3].lines.push_back(CartLine(product(2, 100), 0.5));
        st.carts[3].lines.push_back(CartLine(product(3, 100), 2));
        st.activeId = st.carts[0].id;
        Carts::save(st);
        QCOMPARE(Carts::openCount(), 2);
    }

    // ---- new carts ------------------------------------------------------------

    void newCartIdsAreTimeAndSequence() {
        // The clock stands still during the loop, so all hundred ids must share this millisecond.
        const int64_t ms = clock_::nowMs();
        QSet<int64_t> ids;
        for (int i = 0; i < 100; ++i) {
            const Cart c = carts::newCart(i + 1);
            QCOMPARE(c.id / 100, ms);
            QCOMPARE(c.no, i + 1);
            QVERIFY(c.lines.isEmpty());
            QCOMPARE(c.payment, QStringLiteral("cash"));
            QCOMPARE(c.discount, int64_t(0));
            ids.insert(c.id);
        }
        // A hundred different ids that all give ms when divided by 100 use up every ending from 00
        // to 99. The clock is moved on before the next cart is made.
        QCOMPARE(ids.size(), 100);  // a hundred within one millisecond all differ

        clock_->advance(1);
        QCOMPARE(carts::newCart(1).id / 100, ms + 1);

        const CartState st = carts::emptyCartState();
        QCOMPARE(st.carts.size(), 1);
        QCOMPARE(st.carts[0].no, 1);
        QCOMPARE(st.activeId, st.carts[0].id);
    }

    // The next number is the lowest one from 1 up that no cart uses, whatever the order of the
    // list: 4, 2, 3 gives 1, and 1 to 10 gives 11. Closed carts thus free their numbers.
    void nextCartNo_data() {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("next");
        QTest::newRow("none") << QList<int>{} << 1;
        QTest::newRow("gap at 3") << QList<int>{1, 2, 4} << 3;
        QTest::newRow("gap at 1") << QList<int>{4, 2, 3} << 1;
        QTest::newRow("one to nine") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 10;
        QTest::newRow("one to nine with a ten") << QList<int>{10, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 11;
        QTest::newRow("gap at 5 beyond nine") << QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11} << 5;
        QTest::newRow("only big numbers") << QList<int>{10, 11} << 1;
    }
    void nextCartNo() {
        QFETCH(QList<int>, numbers);
        QFETCH(int, next);
        QList<Cart> list;
        // The id is kept apart from the number, so a mix-up of the two fields would show in the
        // result.
        for (int n : numbers) list.push_back(Cart(n * 1000, n));
        QCOMPARE(carts::nextCartNo(list), next);
    }

    // The name is trimmed before it is judged, so one made of blanks falls back to the numbered
    // label. Blanks inside a name stay.
    void displayName() {
        Cart c(1, 3);
        QCOMPARE(c.displayName(), QStringLiteral("Savat 3"));
        c.name = "  ";
        QCOMPARE(c.displayName(), QStringLiteral("Savat 3"));
        c.name = "  Ali aka ";
        QCOMPARE(c.displayName(), QStringLiteral("Ali aka"));
    }

    // ---- prices ----------------------------------------------------------------

    void productLinePrice_data() {
        QTest::addColumn<QString>("productJson");
        QTest::addColumn<double>("price");
        // The rounding step follows the reduced price, not the full one. 12345 less 10 percent is
        // 11110.5, rounded by hundreds to 11100; less 90 percent it is 1234.5, rounded by tens to
        // 1230.
        QTest::newRow("10 percent, step 100") << R"({"sell_price":12345,"discount_percent":10})" << 11100.0;
        QTest::newRow("90 percent, the cap") << R"({"sell_price":12345,"discount_percent":90})" << 1230.0;
        QTest::newRow("95 percent priced as 90") << R"({"sell_price":12345,"discount_percent":95})" << 1230.0;
        QTest::newRow("100 percent priced as 90") << R"({"sell_price":12345,"discount_percent":100})" << 1230.0;
        // Rounding belongs to the discount: without one, or with 0 percent, the price passes
        // through and keeps its half.
        QTest::newRow("no discount keeps halves") << R"({"sell_price":999.5})" << 999.5;
        QTest::newRow("zero discount keeps halves") << R"({"sell_price":999.5,"discount_percent":0})" << 999.5;
        QTest::newRow("negative percent is none") << R"({"sell_price":12345,"discount_percent":-5})" << 12345.0;
        // 1999 less 15 percent is 1699.15, which gives 1700 in tens. The next row, 999 less 15
        // percent, is 849.15 and rounds to whole units, 849.
        QTest::newRow("step 10") << R"({"sell_price":1999,"discount_percent":15})" << 1700.0;
        QTest::newRow("step 1") << R"({"sell_price":999,"discount_percent":15})" << 849.0;
        QTest::newRow("numbers as text") << R"({"sell_price":"12345","discount_percent":"10"})" << 11100.0;
        QTest::newRow("no price") << R"({"discount_percent":10})" << 0.0;
    }
    void productLinePrice() {
        QFETCH(QString, productJson);
        QFETCH(double, price);
        QCOMPARE(carts::productLinePrice(Product(*json::parse(productJson))), price);
    }

    // Columns after the input are the sum before the discount, the discount after capping, the
    // unit price of each line once the discount is spread, and the sum to pay.
    void cartPrices_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("full");
        QTest::addColumn<qint64>("applied");
        QTest::addColumn<Prices>("prices");
        QTest::addColumn<qint64>("total");

        QTest::newRow("empty cart") << Lines{} << qint64(500) << qint64(0) << qint64(0) << Prices{} << qint64(0);
        // 999.5 plus 2.5 times 200 is 1499.5, and the sum is rounded to 1500. The unit prices are
        // left unrounded because there is no discount to spread.
        QTest::newRow("no discount") << Lines{{999.5, 1}, {200, 2.5}} << qint64(0) << qint64(1500) << qint64(0)
                                     << Prices{999.5, 200} << qint64(1500);
        QTest::newRow("negative discount is none") << Lines{{1000, 1}} << qint64(-100) << qint64(1000) << qint64(0)
                                                   << Prices{1000} << qint64(1000);
        // 1000 off 20000 is 5 percent on each line: 9500 and 4750, and 9500 plus 2 times 4750 is
        // exactly 19000, so nothing needs adjusting.
        QTest::newRow("even spread") << Lines{{10000, 1}, {5000, 2}} << qint64(1000) << qint64(20000)
                                     << qint64(1000) << Prices{9500, 4750} << qint64(19000);
        // 947 + 3 x 284 = 1799: the one-piece line takes the last so'm.
        QTest::newRow("smallest quantity adjusted") << Lines{{300, 3}, {1000, 1}} << qint64(100) << qint64(1900)
                                                    << qint64(100) << Prices{284, 948} << qint64(1800);
        // Three pieces cannot move the total by one so'm: the sum to pay
        // stays 999, not 998.
        QTest::newRow("target out of reach") << Lines{{333, 3}} << qint64(1) << qint64(999) << qint64(1)
                                             << Prices{333} << qint64(999);
        // The discount is capped at the full sum, 2 times 1500 plus 700, so 9000 becomes 3700 and
        // the prices stop at 0 instead of going negative.
        QTest::newRow("discount above the full sum") << Lines{{1500, 2}, {700, 1}} << qint64(9000) << qint64(3700)
                                                     << qint64(3700) << Prices{0, 0} << qint64(0);
        QTest::newRow("discount equal to the full sum") << Lines{{1500, 2}} << qint64(3000) << qint64(3000)
                                                        << qint64(3000) << Prices{0} << qint64(0);
        QTest::newRow("one line takes the whole discount")
            << Lines{{12345, 1}} << qint64(100) << qint64(12345) << qint64(100) << Prices{12245} << qint64(12245);
    }
    void cartPrices() {
        QFETCH(Lines, lines);
        QFETCH(qint64, discount);
        QFETCH(qint64, full);
        QFETCH(qint64, applied);
        QFETCH(Prices, prices);
        QFETCH(qint64, total);
        const Cart c = cartOf(lines, discount);
        QCOMPARE(carts::cartRows(c).size(), lines.size());
        QCOMPARE(carts::cartFull(c), full);
        QCOMPARE(carts::cartDiscount(c), applied);
        const Taqsim t = carts::cartPrices(c);
        QCOMPARE(t.prices, prices);
        QCOMPARE(t.total, total);
        // cartTotal() has to agree with the total of the spread. It equals full less applied in
        // every row but "target out of reach", so the total cannot be replaced by that
        // subtraction.
        QCOMPARE(carts::cartTotal(c), total);
    }

    // The product's own percentage is already in the row price, before any discount on the cart is
    // spread.
    void cartRowsUseTheProductDiscount() {
        Cart c(1, 1);
        c.lines.push_back(CartLine(product(1, 12345, {{"discount_percent", 10}}), 2));
        c.lines.push_back(CartLine(product(2, 999.5), 0.5));
        const auto rows = carts::cartRows(c);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].price, 11100.0);
        QCOMPARE(rows[0].qty, 2.0);
        QCOMPARE(rows[1].price, 999.5);
        QCOMPARE(rows[1].qty, 0.5);
        // The sum of 22699.75 is rounded once at the end, to 22700.
        QCOMPARE(carts::cartFull(c), int64_t(22700));  // 22 200 + 499.75
    }

    // A newer copy of a product reaches every cart holding it: the line shows and charges its price.
    void refreshLinesTakesTheNewerCopies() {
        CartState st;
        Cart a(11, 1), b(12, 2);
        a.lines = {CartLine(product(101, 4000, {{"stock", 60}}), 2), CartLine(product(102, 12000, {{"stock", 9}}), 1)};
        b.lines = {CartLine(product(101, 4000, {{"stock", 60}}), 1), CartLine(product(103, 9000), 1)};
        st.carts = {a, b};
        st.activeId = 11;
        // The list also holds a product no cart has and one without an id; both are passed over.
        // Product 103 is in a cart but not in the list, so its line stays as it is.
        const QList<Product> fresh{product(101, 4500, {{"stock", 55}}), product(102, 12000, {{"stock", 4}}),
                                   product(999, 1), Product(Json{{"name", "no id"}})};
        const QList<carts::LineRefresh> changed = carts::refreshLines(st, fresh);
        // One entry per changed line, not per product, in the order of carts and then lines: 101
        // and 102 in the first cart, 101 again in the second.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed[0].cartId, int64_t(11));
        QCOMPARE(changed[0].productId, int64_t(101));
        QCOMPARE(changed[0].before, 4000.0);
        QCOMPARE(changed[0].after, 4500.0);
        QVERIFY(changed[0].priceChanged());
        // Only the stock moved: the line takes it, its price stays.
        QCOMPARE(changed[1].productId, int64_t(102));
        QVERIFY(!changed[1].priceChanged());
        QCOMPARE(changed[2].cartId, int64_t(12));
        QCOMPARE(st.carts[0].lines[0].product.stock(), 55.0);
        QCOMPARE(st.carts[0].lines[0].qty, 2.0);
        QCOMPARE(st.carts[0].lines[1].product.stock(), 4.0);
        // 2 times 4500 plus 12000. The second cart comes to 4500 plus the untouched 9000.
        QCOMPARE(carts::cartTotal(st.carts[0]), int64_t(21000));
        QCOMPARE(carts::cartTotal(st.carts[1]), int64_t(13500));
        // The same copies again change nothing.
        QVERIFY(carts::refreshLines(st, fresh).isEmpty());
        QVERIFY(carts::refreshLines(st, {}).isEmpty());
    }
};

// Runs the tests on a core application without a GUI. The .moc include after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstCarts)
#include "tst_carts.moc"
