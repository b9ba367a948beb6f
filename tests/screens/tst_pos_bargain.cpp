// The desk's bargain dialog: the chips' targets at each rounding step's
// boundary, chips with one target lit together, the spread total against the
// typed one on carts of several lines, the percent, the loss line, totals
// above the full sum, empty and zero, the keypad's "000" and its cut, a cart
// that already has a discount and its removal, and the dialog opened from a
// host, typed on and confirmed.
#include "screens/pos/pos_bargain.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/pos/pos_views.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QtTest>

#include <memory>

namespace {

// A cart of (unit price, quantity, cost price) lines.
struct BargainLine {
    // A negative cost stands for a product with no cost price: bargainCart then leaves the field
    // out instead of passing it on. A fractional qty is a weighed line, such as 0.5.
    double price, qty, cost;
};
} // namespace
// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// closes before it and opens again after. It lets a list of lines travel as a column of test data.
Q_DECLARE_METATYPE(BargainLine)
namespace {

// Builds the cart in memory, with no service behind it. Ids count up from 500, so two lines never
// share a product, and the discount is set as given, even when it is above the cart's sum.
Cart bargainCart(const QList<BargainLine>& lines, int64_t discount = 0) {
    Cart cart = carts::newCart(1);
    int64_t id = 500;
    for (const BargainLine& l : lines) {
        Json p = {{"id", id++}, {"name", "Tovar"}, {"sell_price", l.price}, {"stock", 100}, {"unit", "dona"}};
        if (l.cost >= 0) p["cost_price"] = l.cost;
        cart.lines.push_back(CartLine(Product(p), l.qty));
    }
    cart.discount = discount;
    return cart;
}

// Takes the thousands separator from the app's own grouping, as the second character of a grouped
// 1000, and puts it in place of the plain spaces. The expected texts then hold whatever character
// i18n uses.
QString bargainG(const char* spaced) {
    const QString sep = i18n::group(1000).mid(1, 1);
    return QString::fromUtf8(spaced).replace(QLatin1Char(' '), sep);
}

// One entry is one key, not one character: "000" and "del" are single presses.
void bargainType(PosBargainState& st, const QStringList& keys) {
    for (const QString& k : keys) st.key(k);
}

// A shown window with a navigator to open the dialog from. The toast key points at this navigator
// while the host lives and is detached in the destructor's body, before the root member is
// destroyed.
struct BargainHost {
    Navigator root;
    QWidget* page = new QWidget;
    BargainHost() {
        root.setFirst(page);
        toast::navigatorKey().attach(&root);
        root.resize(1280, 800);
        root.show();
    }
    ~BargainHost() {
        root.hide();
        toast::navigatorKey().detach();
    }
    // Null while no dialog is open, so tests spin on it after opening one and check it again after
    // closing.
    PosBargain* view() const { return root.findChild<PosBargain*>(); }
    // The name may belong to a bare PosTap or to a PosButton, whose clicks go to its inner tapper.
    // A missing or hidden target is recorded as a failure here and nothing is clicked.
    void click(const QString& name) {
        PosTap* t = root.findChild<PosTap*>(name);
        if (!t)
            if (auto* b = root.findChild<PosButton*>(name)) t = b->tapper();
        QVERIFY2(t && t->isVisible(), qPrintable(name));
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    }
    // A label that is missing or hidden reads as empty text, so comparing with "" checks that a
    // line is not shown.
    QString label(const char* name) const {
        auto* l = root.findChild<PosLabel*>(QString::fromLatin1(name));
        return l && l->isVisibleTo(&root) ? l->text() : QString();
    }
};

// The result is empty both before the dialog closes and after it is dismissed; done tells the two
// apart.
struct BargainRun {
    bool done = false;
    std::optional<int64_t> result;
};
// The cart and the run are taken by value, so the coroutine keeps its own hold on them across the
// await, even when a failed check ends the test early. done is set last: whoever sees it true
// reads the final result.
QCoro::Task<void> runBargain(QWidget* context, Cart cart, std::shared_ptr<BargainRun> run) {
    QCoro::Task<std::optional<int64_t>> t = pos_bargain::showPosBargain(context, std::move(cart));
    run->result = co_await std::move(t);
    run->done = true;
}

} // namespace

class TstPosBargain : public QObject, public support::CleanCase {
    Q_OBJECT

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void targets_data() {
        QTest::addColumn<qlonglong>("full");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qlonglong>("target");
        // The percent chips go to the nearest 500, halves up.
        QTest::newRow("12 345 −3%") << 12345LL << "3" << 12000LL;
        // 12 345 less 5% is 11 727.75, or 23.46 steps of 500, which rounds to 23 steps: 11 500.
        QTest::newRow("12 345 −5%") << 12345LL << "5" << 11500LL;
        QTest::newRow("12 345 −10%") << 12345LL << "10" << 11000LL;
        QTest::newRow("25 000 −3%: 24 250 is a half, up") << 25000LL << "3" << 24500LL;
        QTest::newRow("24 999 −3%: just under the half") << 24999LL << "3" << 24000LL;
        // Here the rounding gives back the whole cut: the chip's target equals the full sum, so it
        // takes nothing off.
        QTest::newRow("5 000 −5%: 4 750 is a half, up") << 5000LL << "5" << 5000LL;
        QTest::newRow("4 999 −5%") << 4999LL << "5" << 4500LL;
        QTest::newRow("2 500 −10%: 2 250 is a half, up") << 2500LL << "10" << 2500LL;
        QTest::newRow("2 499 −10%") << 2499LL << "10" << 2000LL;
        // 232.8 is under half a step, so the target falls to zero. Sums this small end at 0 on the
        // percent chips.
        QTest::newRow("240 −3%") << 240LL << "3" << 0LL;
        QTest::newRow("240 −5%") << 240LL << "5" << 0LL;
        QTest::newRow("240 −10%") << 240LL << "10" << 0LL;
        // Rounding down by a step that grows with the sum.
        QTest::newRow("r 12 345") << 12345LL << "r" << 12000LL;
        // Below 10 000 the step is 500, so a sum under one step goes down to zero.
        QTest::newRow("r 499") << 499LL << "r" << 0LL;
        QTest::newRow("r 9 800") << 9800LL << "r" << 9500LL;
        QTest::newRow("r 9 999: step 500") << 9999LL << "r" << 9500LL;
        QTest::newRow("r 10 000: step 1 000") << 10000LL << "r" << 10000LL;
        QTest::newRow("r 19 999") << 19999LL << "r" << 19000LL;
        QTest::newRow("r 20 000: step 5 000") << 20000LL << "r" << 20000LL;
        QTest::newRow("r 25 300") << 25300LL << "r" << 25000LL;
        // The last sum of the 5 000 step; one more so'm moves to the step of 10 000 in the next
        // row.
        QTest::newRow("r 999 999") << 999999LL << "r" << 995000LL;
        QTest::newRow("r 1 000 000: step 10 000") << 1000000LL << "r" << 1000000LL;
        QTest::newRow("r 1 234 567") << 1234567LL << "r" << 1230000LL;
        QTest::newRow("x is the full sum") << 12345LL << "x" << 12345LL;
    }
    void targets() {
        QFETCH(qlonglong, full);
        QFETCH(QString, key);
        QFETCH(qlonglong, target);
        QCOMPARE(PosBargainState::targetFor(key, full), int64_t(target));
        // Through a cart of that sum, as the dialog reads it.
        PosBargainState st(bargainCart({{double(full), 1, -1}}));
        QCOMPARE(st.full(), int64_t(full));
        st.chip(key);
        QCOMPARE(st.v(), int64_t(target));
    }

    // On 9 800 the 3% chip aims at 9 506 and the 5% chip at 9 310; both round to 9 500, which is
    // also where "r" lands. 10% gives 8 820, so 9 000, and stays dark.
    void chipsLightTogether() {
        BargainHost h;
        auto run = std::make_shared<BargainRun>();
        async::detach(runBargain(h.page, bargainCart({{4900, 2, -1}}), run), "test bargain");
        QVERIFY(support::spinUntil([&] { return h.view() != nullptr; }));
        QApplication::processEvents();
        // Collects the lit chips in the order of chipKeys, so the expected lists have to follow
        // that order.
        auto lit = [&] {
            QStringList out;
            for (const QString& k : PosBargainState::chipKeys())
                if (h.root.findChild<PosTap*>("posBargainChip-" + k)->property("lit").toBool()) out << k;
            return out;
        };
        // Opened at the full sum: "Asl narx" is lit.
        QCOMPARE(lit(), QStringList{"x"});
        h.click("posBargainChip-5");
        QCOMPARE(h.view()->state()->v(), 9500LL);
        QCOMPARE(lit(), (QStringList{"3", "5", "r"}));
        QCOMPARE(h.label("posBargainValue"), bargainG("9 500"));
        // The value becomes 950, which is no chip's target, so none stays lit.
        h.click("posKey-del");
        QCOMPARE(lit(), QStringList{});
        // Popping the page from outside ends the dialog's task too, with no discount.
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return run->done; }));
        QVERIFY(!run->result);
    }

    // In each row reached and discount add up to the full sum. The percent is the discount's share
    // of that sum, rounded with halves up.
    void reachedAgainstTyped_data() {
        QTest::addColumn<QList<BargainLine>>("lines");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qlonglong>("reached");
        QTest::addColumn<qlonglong>("discount");
        QTest::addColumn<int>("percent");
        QTest::newRow("spread exactly") << QList<BargainLine>{{25000, 2, -1}, {4000, 5, -1}} << "63000" << 63000LL << 7000LL << 10;
        // Three equal pieces make 1 998 or 2 001. At 667 each the cart reaches 2 001, above the
        // typed total, and the discount is 999.
        QTest::newRow("three pieces cannot make 2 000") << QList<BargainLine>{{1000, 3, -1}} << "2000" << 2001LL << 999LL << 33;
        // 1 500 becomes 1 250, twice 2 500; 1 000 becomes 833, three times 2 499. Together that is
        // 4 999, one below the typed total.
        QTest::newRow("the spread ends below the typed")
            << QList<BargainLine>{{1500, 2, -1}, {1000, 3, -1}} << "5000" << 4999LL << 1001LL << 17;
        // Half a unit lets a line move by half a so'm per so'm of price, so 11 000 can be met, for
        // instance as 14 666 × 0.5 + 3 667.
        QTest::newRow("a weighed line takes the last so'm")
            << QList<BargainLine>{{16000, 0.5, -1}, {4000, 1, -1}} << "11000" << 11000LL << 1000LL << 8;
        QTest::newRow("a half percent goes up") << QList<BargainLine>{{200, 1, -1}} << "199" << 199LL << 1LL << 1;
        QTest::newRow("345 off 12 345 is 3%") << QList<BargainLine>{{12345, 1, -1}} << "12000" << 12000LL << 345LL << 3;
        QTest::newRow("above the full sum counts as it")
            << QList<BargainLine>{{12345, 1, -1}} << "999999999" << 12345LL << 0LL << 0;
        QTest::newRow("empty is zero") << QList<BargainLine>{{1500, 2, -1}, {1000, 3, -1}} << "" << 0LL << 6000LL << 100;
        // With a full sum of zero the percent is 0, though there is nothing to divide by.
        QTest::newRow("an empty cart") << QList<BargainLine>{} << "5000" << 0LL << 0LL << 0;
    }
    void reachedAgainstTyped() {
        QFETCH(QList<BargainLine>, lines);
        QFETCH(QString, typed);
        QFETCH(qlonglong, reached);
        QFETCH(qlonglong, discount);
        QFETCH(int, percent);
        BargainHost h;
        // The test keeps the pointer to press keys on the state directly, then reads the outcome
        // both from it and from the labels of the view built on it.
        auto* st = new PosBargainState(bargainCart(lines));
        h.root.setFirst(new PosBargain(st));
        QApplication::processEvents();
        while (!st->val().isEmpty()) st->key("del");
        // The state opens with the cart's sum already entered, so it is emptied first; otherwise
        // these digits would be added to it.
        for (QChar c : typed) st->key(QString(c));
        QCOMPARE(st->reached(), int64_t(reached));
        QCOMPARE(st->discount(), int64_t(discount));
        QCOMPARE(st->percent(), percent);
        QCOMPARE(h.label("posBargainPaysValue"), i18n::group(double(reached)));
        QCOMPARE(h.label("posBargainDiscountValue"),
                 QStringLiteral("\u2212") + i18n::group(double(discount)) + " · " + QString::number(percent) + "%");
    }

    // The line shows only for a total above zero that is under the known cost, and names the
    // difference.
    void lossLine_data() {
        QTest::addColumn<QList<BargainLine>>("lines");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");  // empty: not shown
        const QList<BargainLine> costs10k{{4000, 2, 3000}, {6000, 1, 4000}};  // full 14 000, cost 10 000
        QTest::newRow("below the cost") << costs10k << "9000" << bargainG("Kelgan narxdan past — zarar 1 000 so'm");
        // Selling exactly at cost is not a loss.
        QTest::newRow("at the cost") << costs10k << "10000" << "";
        // Zero is far under the cost of 10 000, yet the line stays hidden, as it does for an empty
        // entry.
        QTest::newRow("zero shows none") << costs10k << "0" << "";
        QTest::newRow("empty shows none") << costs10k << "" << "";
        QTest::newRow("no cost price") << QList<BargainLine>{{4000, 2, -1}} << "1000" << "";
        // 0.5 kg at a cost of 12 345: 6 172.5, half up.
        QTest::newRow("the cost rounds half up")
            << QList<BargainLine>{{16000, 0.5, 12345}} << "6172" << "Kelgan narxdan past — zarar 1 so'm";
        QTest::newRow("a negative cost is none") << QList<BargainLine>{{4000, 1, -50}} << "100" << "";
    }
    void lossLine() {
        QFETCH(QList<BargainLine>, lines);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        BargainHost h;
        auto* st = new PosBargainState(bargainCart(lines));
        h.root.setFirst(new PosBargain(st));
        while (!st->val().isEmpty()) st->key("del");
        for (QChar c : typed) st->key(QString(c));
        QApplication::processEvents();
        QCOMPARE(h.label("posBargainLoss"), line);
        // The state's flag and the visible line have to agree in each row.
        QCOMPARE(st->loss(), !line.isEmpty());
    }

    // The entry is text of at most nine characters with no leading zeros. It is not held to the
    // full sum: 123456789 stays as typed on a cart of 99 000.
    void keypad_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("val");
        QTest::newRow("000 appends three zeros") << "12" << QStringList{"000"} << "12000";
        QTest::newRow("000 on empty leaves one 0") << "" << QStringList{"000"} << "0";
        QTest::newRow("000 on 0 leaves one 0") << "0" << QStringList{"000"} << "0";
        QTest::newRow("a digit after 0 replaces it") << "0" << QStringList{"7"} << "7";
        // The key is not refused when its zeros do not all fit: one is kept and two are cut.
        QTest::newRow("cut at nine characters") << "12345678" << QStringList{"000"} << "123456780";
        QTest::newRow("nine stays nine") << "123456789" << QStringList{"1"} << "123456789";
        QTest::newRow("del") << "12000" << QStringList{"del", "del"} << "120";
        QTest::newRow("del on empty") << "" << QStringList{"del"} << "";
    }
    void keypad() {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, val);
        PosBargainState st(bargainCart({{99000, 1, -1}}));
        while (!st.val().isEmpty()) st.key("del");
        // Splitting on an empty string gives single characters with empty parts at the ends, which
        // must be skipped or they would be pressed as keys.
        bargainType(st, start.isEmpty() ? QStringList{} : start.split(QString(), Qt::SkipEmptyParts));
        // Checks the starting text first, so a failure in the setup is not taken for one in the
        // keys under test.
        QCOMPARE(st.val(), start);
        bargainType(st, keys);
        QCOMPARE(st.val(), val);
    }

    void aDiscountAndItsRemoval() {
        BargainHost h;
        auto run = std::make_shared<BargainRun>();
        async::detach(runBargain(h.page, bargainCart({{12345, 1, -1}}, 2345), run), "test bargain");
        QVERIFY(support::spinUntil([&] { return h.view() != nullptr; }));
        QApplication::processEvents();
        // Opens on the full sum less the discount, the full sum struck through.
        QCOMPARE(h.view()->state()->val(), "10000");
        QCOMPARE(h.label("posBargainFull"), bargainG("12 345"));
        // Removing the discount only puts the full sum back in the entry; the dialog stays open
        // until it is confirmed.
        h.root.findChild<PosButton*>("posBargainRemove")->tapper()->tap();
        QCOMPARE(h.view()->state()->val(), "12345");
        h.click("posBargainConfirm");
        QVERIFY(support::spinUntil([&] { return run->done; }));
        // Zero is an answer, "no discount", and differs from the empty result of a dismissed
        // dialog.
        QCOMPARE(run->result, std::optional<int64_t>(0));

        // A discount above the full sum opens at zero and confirms the whole sum off.
        auto again = std::make_shared<BargainRun>();
        // 3 000 less 5 000 would be negative, so the entry stops at 0 and the confirmed discount
        // is 3 000, not the 5 000 the cart came with.
        async::detach(runBargain(h.page, bargainCart({{3000, 1, -1}}, 5000), again), "test bargain");
        QVERIFY(support::spinUntil([&] { return h.view() != nullptr; }));
        QCOMPARE(h.view()->state()->val(), "0");
        QCOMPARE(h.label("posBargainPaysValue"), "0");
        h.click("posBargainConfirm");
        QVERIFY(support::spinUntil([&] { return again->done; }));
        QCOMPARE(again->result, std::optional<int64_t>(3000));
    }

    void typedAndConfirmedInTheHost() {
        BargainHost h;
        auto run = std::make_shared<BargainRun>();
        async::detach(runBargain(h.page, bargainCart({{1500, 2, 1000}, {1000, 3, 600}}), run), "test bargain");
        QVERIFY(support::spinUntil([&] { return h.view() != nullptr; }));
        QApplication::processEvents();
        QCOMPARE(h.label("posBargainValue"), bargainG("6 000"));
        // Four presses clear "6000" fully, so 5 and 000 then make "5000".
        for (int i = 0; i < 4; ++i) h.click("posKey-del");
        h.click("posKey-5");
        h.click("posKey-000");
        QCOMPARE(h.label("posBargainValue"), bargainG("5 000"));
        QCOMPARE(h.label("posBargainPaysValue"), bargainG("4 999"));
        QCOMPARE(h.label("posBargainLoss"), "");  // the cost is 3 800
        h.click("posBargainConfirm");
        QVERIFY(support::spinUntil([&] { return run->done; }));
        // What the spread prices reach, not the typed total, sets the discount.
        QCOMPARE(run->result, std::optional<int64_t>(1001));
        QVERIFY(!h.view());
    }

    // A changed entry is dropped when the dialog is closed by its head: the caller gets no value,
    // not the discount typed so far.
    void dismissedGivesNothing() {
        BargainHost h;
        auto run = std::make_shared<BargainRun>();
        async::detach(runBargain(h.page, bargainCart({{12345, 1, -1}}), run), "test bargain");
        QVERIFY(support::spinUntil([&] { return h.view() != nullptr; }));
        h.click("posKey-del");
        // The head's close button.
        auto* close = h.root.findChild<PosCloseButton*>();
        QVERIFY(close);
        close->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return run->done; }));
        QVERIFY(!run->result);
    }
};

QTEST_MAIN(TstPosBargain)
#include "tst_pos_bargain.moc"
