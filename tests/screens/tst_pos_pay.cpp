// The desk's payment screen: the roundings, the start state per remembered
// method and permission, the quick sums, the right box and the keypad rule as
// tables; the moves between methods and the split; the finish (short cash,
// the bodies sent per method, taps while the sale runs, a result after the
// screen closed); and the whole desk paying a demo cart in cash on the keypad,
// printing on the sale-done screen and going on to the next customer.
#include "screens/pos/pos_pay.h"

#include "app/root.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/pos/pos_debt_customer.h"
#include "screens/pos/pos_done.h"
#include "screens/pos/pos_line_list.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "screens/shell_screens.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/toast.h"

#include "support/body_shape.h"
#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/recording_prints.h"
#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// A product of that price, counted in pieces.
Json payProduct(int64_t id, const char* name, int64_t price) {
    // Stock of 1000 stays far above the quantities sold here, so stock never limits a cart built
    // from this product.
    return {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", 1000}, {"unit", "dona"}};
}

// Stores one active cart of the lines (product, qty) with a remembered method.
void storePayCart(const QList<QPair<Json, double>>& lines, const QString& payment = QStringLiteral("cash"),
                  int64_t discount = 0) {
    // The cart gets number 1, which the summary heading shows as "Savat 1".
    Cart cart = carts::newCart(1);
    // Each pair becomes its own line, so two pairs with the same product would give two lines
    // rather than one summed line.
    for (const auto& [p, q] : lines) cart.lines.push_back(CartLine(Product(p), q));
    cart.payment = payment;
    cart.discount = discount;
    CartState st;
    st.carts.push_back(cart);
    st.activeId = cart.id;
    // The cart goes to storage and not to a controller, so a test has to call this before it
    // builds PayDesk or PosShell; a controller made earlier would not start from it.
    Carts::save(st);
}

// One line making the total.
void storePayTotal(int64_t total, const QString& payment = QStringLiteral("cash")) {
    // With a quantity of 1 and no discount the price is the cart's total, so a row can name any
    // total directly.
    storePayCart({{payProduct(121, "Choy Ahmad 250 g", total), 1}}, payment);
}

// Sends a real press and release at the widget's centre, so that layout and the enabled state
// count, unlike a direct tap(). QVERIFY returns from this helper only: on a null widget the test
// is marked failed, but the caller runs on.
void payClick(QWidget* w) {
    QVERIFY(w);
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// The screen over the root navigator with the toasts over it; the results it hands over.
struct PayDesk {
    // Declared first and therefore destroyed last: the toast log, the controller and the screen
    // all go before the window that holds the navigator.
    support::NoticeWindow w;
    Navigator& root = w.root;
    QWidget* page = new QWidget;
    std::unique_ptr<support::ToastLog> toasts;
    std::unique_ptr<PosController> ctl;
    // A QPointer turns null when the widget is deleted, so a test may delete the screen itself and
    // the destructor's delete then does nothing.
    QPointer<PosPay> pay;
    QList<PosSaleResult> done;
    QStringList totalAtDone;  // the total the screen showed as it handed the sale over
    QStringList intakes;

    // Builds the screen over whatever cart and permissions are set at that moment, so tests store
    // the cart and set session::perms first.
    PayDesk() {
        root.setFirst(page);
        w.attachKeys();
        toasts = std::make_unique<support::ToastLog>(&root);
        root.resize(1208, 736);
        ctl = std::make_unique<PosController>();
        auto* lay = new QVBoxLayout(page);
        lay->setContentsMargins(0, 0, 0, 0);
        // The screen gets a plain pointer to the controller, which PayDesk keeps owning. The
        // callbacks use pay when they run, not now, so it does not matter that pay is still null
        // while the constructor is called.
        pay = new PosPay(ctl.get(),
                         [this](PosSaleResult r) {
                             done << r;
                             // The total is read inside the callback, at the moment of the
                             // hand-over. A missing figure is logged as an empty text, which makes
                             // a later comparison fail instead of crashing.
                             auto* total = pay->findChild<PosPayFigure*>("posPayTotal");
                             totalAtDone << (total ? total->text() : QString());
                         },
                         [this](const QString& c) { intakes << c; });
        lay->addWidget(pay);
        root.show();
    }
    ~PayDesk() {
        // The screen has to go before the controller it points to. Left to the members' own order,
        // ctl would be destroyed first and the screen, a child of the page, only later together
        // with the window.
        delete pay;
        ctl.reset();
    }
    PosPayState* st() const { return pay->state(); }
    QStringList shown() const {
        QStringList out;
        // Each toast becomes "tone|title|subtitle". The bars are always there, so a toast without
        // a subtitle ends in a bare bar.
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
    template <class T = PosTap>
    T* named(const QString& name) const {
        // Several widgets can carry the same name, some of them hidden, so the first one not
        // hidden below the root is taken. Null means that no such widget is shown, and tests use
        // this to check that something is absent.
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisibleTo(&root)) return w;
        return nullptr;
    }
    void keys(const QStringList& ks) {
        // Calls each key's tap() directly, without mouse events, so it works before the keypad is
        // laid out. Key names are digits, "00" and "del".
        for (const QString& k : ks) pay->keypad()->key(k)->tap();
    }
    void finish() { pay->finishButton()->tapper()->tap(); }
    // The debt-customer picker closes with a customer named at the desk (its own tests drive its keys).
    void answerDebtor(const QString& name, const QString& phone) {
        QWidget* dialog = nullptr;
        // The picker opens asynchronously after finish(), so the event loop runs until its dialog
        // exists under the root.
        QVERIFY(support::spinUntil([&] { return (dialog = root.findChild<QWidget*>("posDebtDialog")) != nullptr; }));
        Route* r = root.routeOf(dialog);
        QVERIFY(r);
        PosDebtCustomer c;
        c.name = name;
        c.phone = phone;
        // Closing the route with a PosDebtCustomer as its result is how the waiting finish gets
        // the name and phone; the dialog's own fields and buttons are not touched.
        root.close(r, QVariant::fromValue(c));
    }
};

// Expected texts go through the same grouping as the app, so the tests do not fix a separator. The
// conversion to double is exact for sums of this size.
QString payGroup(int64_t n) { return i18n::group(double(n)); }

} // namespace

class TstPosPay : public QObject, public support::ServiceFixture {
    Q_OBJECT

    static Json okSale(int64_t id, int64_t total, const char* pay) {
        // The sale as the service would answer it. The time is fixed, and nothing is computed from
        // the request that was sent.
        return {{"id", id}, {"total", total}, {"payment_type", pay}, {"created_at", "2026-12-17 10:20:00"}};
    }

private slots:
    void init() {
        // Must come first: it creates the stub service that the routes below are set on. Qt Test
        // runs init() and cleanup() around every data row, so each row starts with fresh routes.
        QVERIFY(startHomeAndService());
        // The labels are compared with Uzbek texts, so the language is set explicitly.
        I18n::setLang("uz");
        stub->onJson("GET", "/products", Json::array());
        // A null shift means that none is open; deskRedrawsKeepBothScreens later replaces this
        // answer to make the frame change.
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        // Every sale is answered with this same "cash" sale unless a test sets its own route,
        // whatever method the request names.
        stub->onJson("POST", "/sales", okSale(5012, 100000, "cash"));
        stub->onJson("GET", "/sales/5012", okSale(5012, 100000, "cash"));
    }
    void cleanup() {
        // Permissions and desk preferences are global state and would otherwise leak into the next
        // row.
        session::perms.reset();
        PosPrefs::reset();
        stopService(50);
    }

    // ---- the rules -----------------------------------------------------------------------

    void roundUp_data() {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<qlonglong>("step");
        QTest::addColumn<qlonglong>("expected");
        // 12 345 needs two steps of 10 000, so it becomes 20 000; the next row shows that an exact
        // multiple is not pushed one step further.
        QTest::newRow("up to the next ten thousand") << 12345LL << 10000LL << 20000LL;
        QTest::newRow("a multiple stays") << 40000LL << 10000LL << 40000LL;
        QTest::newRow("one so'm") << 1LL << 10000LL << 10000LL;
        QTest::newRow("zero") << 0LL << 10000LL << 0LL;
        // A negative value gives 0, not the nearest multiple at or above it.
        QTest::newRow("below zero") << -500LL << 10000LL << 0LL;
        // 6172 is half of 12 345 in whole numbers; methodsAndSplit meets the resulting 7000 again
        // when the split is switched on.
        QTest::newRow("half a total by the thousand") << 6172LL << 1000LL << 7000LL;
        // The result has ten digits although the keypad stops at nine: rounding is not cut to what
        // can be typed.
        QTest::newRow("above the ninth digit") << 999999999LL << 100000LL << 1000000000LL;
    }
    void roundUp() {
        QFETCH(qlonglong, value);
        QFETCH(qlonglong, step);
        QFETCH(qlonglong, expected);
        QCOMPARE(PosPayState::roundUp(value, step), int64_t(expected));
    }

    void startState_data() {
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("mayDebt");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("tiles");
        const QStringList all{"cash", "card", "debt"}, noDebt{"cash", "card"};
        // Cash starts at the total rounded up to the next 10 000: 37 500 gives 40 000, while 40
        // 000 in the next row stays as it is.
        QTest::newRow("cash 37 500") << 37500LL << "cash" << true << "cash" << "40000" << all;
        QTest::newRow("cash 40 000") << 40000LL << "cash" << true << "cash" << "40000" << all;
        QTest::newRow("cash 1") << 1LL << "cash" << true << "cash" << "10000" << all;
        // An empty sum in cash starts as the text "0", not as an empty amount; only debt starts
        // empty.
        QTest::newRow("cash 0") << 0LL << "cash" << true << "cash" << "0" << all;
        QTest::newRow("card starts at the total") << 37500LL << "card" << true << "card" << "37500" << all;
        QTest::newRow("debt, allowed") << 37500LL << "debt" << true << "debt" << "" << all;
        // A remembered debt without the permission falls back to cash with cash's own start
        // amount, and the debt tile disappears too.
        QTest::newRow("debt, not allowed: cash") << 37500LL << "debt" << false << "cash" << "40000" << noDebt;
        QTest::newRow("an unknown method: cash") << 37500LL << "transfer" << true << "cash" << "40000" << all;
    }
    void startState() {
        QFETCH(qlonglong, total);
        QFETCH(QString, stored);
        QFETCH(bool, mayDebt);
        QFETCH(QString, method);
        QFETCH(QString, given);
        QFETCH(QStringList, tiles);
        // Set before PayDesk is built, because the start method and the tiles depend on it.
        if (!mayDebt) session::perms = QStringList{"pos"};
        else session::perms = QStringList{"pos", "pos_debt"};
        storePayTotal(total, stored);
        PayDesk d;
        QCOMPARE(d.st()->method(), method);
        QCOMPARE(d.st()->given(), given);
        QVERIFY(!d.st()->mixed());
        QCOMPARE(PosPayState::methods(), tiles);
        // The tiles shown, the chosen one marked.
        for (const QString& m : QStringList{"cash", "card", "debt"}) {
            PosTap* tile = d.named("posPayTile-" + m);
            // A method that is not permitted must have no visible tile at all, not merely a
            // disabled one.
            QCOMPARE(tile != nullptr, tiles.contains(m));
            if (tile) QCOMPARE(tile->property("selected").toBool(), m == method);
        }
    }

    void quickSums_data() {
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<QList<qlonglong>>("amounts");
        // The lists fit one pattern: the exact total, then that total rounded up to 50 000 and to
        // 100 000, then 100 000 more, with repeats dropped. 12 345 gives 12 345, 50 000, 100 000
        // and 200 000.
        QTest::newRow("12 345") << 12345LL << QList<qlonglong>{12345, 50000, 100000, 200000};
        QTest::newRow("100 000: two slots stay empty") << 100000LL << QList<qlonglong>{100000, 200000};
        // 150 000 is already a multiple of 50 000, so that step repeats the total and is dropped;
        // 200 000 and 300 000 remain.
        QTest::newRow("150 000") << 150000LL << QList<qlonglong>{150000, 200000, 300000};
        QTest::newRow("50 000") << 50000LL << QList<qlonglong>{50000, 100000, 200000};
        QTest::newRow("0") << 0LL << QList<qlonglong>{0, 100000};
    }
    void quickSums() {
        QFETCH(qlonglong, total);
        QFETCH(QList<qlonglong>, amounts);
        const QList<PosPayState::QuickSum> sums = PosPayState::quickSums(total);
        QList<qlonglong> got;
        for (const auto& q : sums) got << q.amount;
        QCOMPARE(got, amounts);
        // The first sum carries a word as its label although it has an amount too; the others show
        // their grouped amount.
        QCOMPARE(sums[0].label, QStringLiteral("Aniq"));
        for (int i = 1; i < sums.size(); ++i) QCOMPARE(sums[i].label, payGroup(sums[i].amount));

        // On the screen: the sums in their slots, the others blank; a tap sets the amount.
        storePayTotal(total);
        PayDesk d;
        for (int i = 0; i < 4; ++i) {
            PosTap* slot = d.named(QStringLiteral("posPayQuick-%1").arg(i));
            // Sums fill the slots from the left without gaps, so slot i has a button exactly when
            // the list has an entry i.
            QCOMPARE(slot != nullptr, i < amounts.size());
            if (slot) QCOMPARE(slot->property("label").toString(), sums[i].label);
        }
        // The last sum differs from the cash start amount in every row (200 000 against 20 000 for
        // a total of 12 345), so the check below can pass only if the tap changed the amount.
        d.named(QStringLiteral("posPayQuick-%1").arg(amounts.size() - 1))->tap();
        QCOMPARE(d.st()->givenNum(), int64_t(amounts.last()));
    }

    void rightBox_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<qlonglong>("given");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("tone");
        // Change is given minus total: 20 000 − 12 345 = 7655.
        QTest::newRow("cash with change") << "cash" << false << 12345LL << 20000LL << "Qaytim" << 7655LL << "ok";
        QTest::newRow("cash exact") << "cash" << false << 20000LL << 20000LL << "Qaytim" << 0LL << "ok";
        QTest::newRow("cash short") << "cash" << false << 20000LL << 19000LL << "Yetmaydi" << 1000LL << "bad";
        // The box compares the typed sum with the total for a card as well, though the finish
        // charges the full total, as bodiesPerMethod shows.
        QTest::newRow("card typed below") << "card" << false << 20000LL << 5000LL << "Yetmaydi" << 15000LL << "bad";
        // The split wins over the method: with mixed on, both "cash" and "card" show the card's
        // part, here 12 345 − 7000 = 5345.
        QTest::newRow("mixed: the card's part") << "cash" << true << 12345LL << 7000LL << "Kartadan" << 5345LL << "ok";
        // More cash than the total leaves the card 0, never a negative part; overpaid debt is held
        // at 0 in the same way below.
        QTest::newRow("mixed above the total") << "card" << true << 12345LL << 20000LL << "Kartadan" << 0LL << "ok";
        QTest::newRow("debt: the rest owed") << "debt" << false << 50000LL << 20000LL << "Qarzga yoziladi" << 30000LL
                                             << "warn";
        QTest::newRow("debt, nothing paid") << "debt" << false << 50000LL << 0LL << "Qarzga yoziladi" << 50000LL << "warn";
        QTest::newRow("debt paid beyond") << "debt" << false << 50000LL << 60000LL << "Qarzga yoziladi" << 0LL << "warn";
    }
    void rightBox() {
        QFETCH(QString, method);
        QFETCH(bool, mixed);
        QFETCH(qlonglong, total);
        QFETCH(qlonglong, given);
        QFETCH(QString, label);
        QFETCH(qlonglong, amount);
        QFETCH(QString, tone);
        // A plain function of its four arguments, so no cart or screen is needed.
        const PosPayState::RightBox box = PosPayState::rightBox(method, mixed, total, given);
        QCOMPARE(box.label, label);
        QCOMPARE(box.amount, int64_t(amount));
        QCOMPARE(box.tone, tone);
    }

    void keys_data() {
        QTest::addColumn<QString>("start");  // the method the cart remembers
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("given");
        // Debt rows are used where the amount has to start empty. "00" on an empty amount gives a
        // single zero, and in the next row the 5 replaces that zero instead of following it.
        QTest::newRow("00 on empty") << "debt" << QStringList{"00"} << "0";
        QTest::newRow("then a 5") << "debt" << QStringList{"00", "5"} << "5";
        // Nine digits are the limit: the tenth key changes nothing and does not push the first
        // digit out.
        QTest::newRow("a tenth digit is ignored")
            << "debt" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"} << "123456789";
        QTest::newRow("del on empty") << "debt" << QStringList{"del"} << "";
        // Cash for 12 345 starts at "20000", and two deletions leave "200".
        QTest::newRow("del removes the last") << "cash" << QStringList{"del", "del"} << "200";
        // Typing goes on after the start amount instead of replacing it: "20000" followed by "00"
        // is 2 000 000.
        QTest::newRow("typed after the start amount") << "cash" << QStringList{"00"} << "2000000";
    }
    void keys() {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, given);
        // session::perms stays unset here, and the debt rows rely on debt being allowed in that
        // state; a fallback to cash would start them at 20000.
        storePayTotal(12345, start);
        PayDesk d;
        d.keys(keys);
        QCOMPARE(d.st()->given(), given);
        // The left box shows it grouped.
        QCOMPARE(d.named<PosPayFigure>("posPayGiven")->text(), payGroup(d.st()->givenNum()));
    }

    // ---- moves -----------------------------------------------------------------------------

    void methodsAndSplit() {
        // One long walk over a single screen: each step starts from the amount and the method the
        // step before left, so the order of the blocks matters.
        storePayTotal(12345);
        PayDesk d;
        PosPayState* s = d.st();
        QCOMPARE(s->given(), QStringLiteral("20000"));
        QCOMPARE(d.pay->rightBox()->box().label, QStringLiteral("Qaytim"));
        // 20 000 − 12 345 = 7655.
        QCOMPARE(d.named<PosPayFigure>("posPayRightAmount")->text(), payGroup(7655));
        QVERIFY(!d.named<QWidget>("posPayCardRest"));

        // The split on: half the total by the thousand, the card's rest shown.
        payClick(d.named("posPayMixed"));
        QVERIFY(s->mixed());
        // Half of 12 345 is 6172 in whole numbers, rounded up to 7000; the card is left with 12
        // 345 − 7000 = 5345.
        QCOMPARE(s->given(), QStringLiteral("7000"));
        QCOMPARE(d.named<PosLabel>("posPayGivenLabel")->text(), QStringLiteral("Naqd qismi"));
        QCOMPARE(d.named<PosLabel>("posPayCardRest")->text(), payGroup(5345));
        QCOMPARE(d.pay->rightBox()->box(), (PosPayState::RightBox{"Kartadan", 5345, "ok"}));
        QCOMPARE(d.named<PosLabel>("posPayMixedState")->text(), QStringLiteral("yoqilgan"));
        // Off again: the total by the ten thousand.
        payClick(d.named("posPayMixed"));
        QCOMPARE(s->given(), QStringLiteral("20000"));
        QCOMPARE(d.named<PosLabel>("posPayMixedState")->text(), QStringLiteral("o'chiq"));

        // Card: the total, remembered on the cart in memory only.
        d.named("posPayTile-card")->tap();
        QCOMPARE(s->method(), QStringLiteral("card"));
        QCOMPARE(s->given(), QStringLiteral("12345"));
        QCOMPARE(d.ctl->active()->payment, QStringLiteral("card"));
        // Carts::load() reads the stored cart again, while ctl->active() is the live one; the two
        // differ here because choosing a method does not save the cart.
        QCOMPARE(Carts::load().active()->payment, QStringLiteral("cash"));
        // Card while split: the typed part stays.
        payClick(d.named("posPayMixed"));
        // Switching the split on filled in the half, 7000, so four deletions empty it before the
        // 5. Without the split, choosing the card would reset the amount to the total.
        d.keys({"del", "del", "del", "del", "5"});
        d.named("posPayTile-card")->tap();
        QCOMPARE(s->given(), QStringLiteral("5"));

        // Debt: the split off and the amount emptied; the switch no longer reacts.
        d.named("posPayTile-debt")->tap();
        QVERIFY(!s->mixed());
        QCOMPARE(s->given(), QString());
        QCOMPARE(d.named<PosLabel>("posPayGivenLabel")->text(), QStringLiteral("Hozir to'ladi"));
        QCOMPARE(d.named<PosPrimary>("posPayFinish")->property("label").toString(),
                 QStringLiteral("Qarzga yozish · ") + payGroup(12345));
        QVERIFY(!d.named("posPayMixed")->isEnabled());
        payClick(d.named("posPayMixed"));
        // Goes past the disabled switch straight to the state, which has to refuse the split for
        // debt by itself.
        s->flipMixed();
        QVERIFY(!s->mixed());
        QCOMPARE(s->given(), QString());
        // Cash after debt keeps what was typed (nothing).
        d.named("posPayTile-cash")->tap();
        // Cash fills in its rounded start when the cart is opened or the split is switched off,
        // but not on the way back from debt.
        QCOMPARE(s->given(), QString());
        QCOMPARE(d.named<PosLabel>("posPayGivenLabel")->text(), QStringLiteral("Berilgan pul"));
        QCOMPARE(d.named<PosPrimary>("posPayFinish")->property("label").toString(),
                 QStringLiteral("Sotuvni yakunlash · ") + payGroup(12345));
    }

    void summaryShowsLinesDiscountAndTotal() {
        storePayCart({{payProduct(121, "Choy Ahmad 250 g", 25000), 2},
                      {{{"id", 112}, {"name", "Pomidor"}, {"sell_price", 16000}, {"stock", 20}, {"unit", "kg"},
                        {"discount_percent", 10}},
                       1.25}},
                     "cash", 3000);
        PayDesk d;
        // The heading counts lines, not pieces: quantities of 2 and 1.25 still make two kinds of
        // goods.
        QCOMPARE(d.named<PosLabel>("posPayHeading")->text(), QStringLiteral("Savat 1 · 2 xil tovar"));
        auto* lines = d.named<PosLineList>("posPayLines");
        QCOMPARE(lines->rows().size(), 2);
        // A row holds the name, the quantity with its sign and the line's sum, not the price of
        // one piece: 2 × 25 000.
        QCOMPARE(lines->rows()[0], (PosLineList::Row{"Choy Ahmad 250 g", " × 2", payGroup(50000)}));
        // 14 400 × 1.25 = 18 000.
        QCOMPARE(lines->rows()[1], (PosLineList::Row{"Pomidor", " × 1.25", payGroup(18000)}));
        // The sign is the typographic minus, not a hyphen, so a hyphen in the expected text would
        // not match.
        QCOMPARE(d.named<PosLabel>("posPayDiscount")->text(), QStringLiteral("−") + payGroup(3000));
        // 50 000 + 18 000 − 3000 = 65 000. The product's own 10 percent is already inside the 18
        // 000, and the cart's discount comes off the sum.
        QCOMPARE(d.named<PosPayFigure>("posPayTotal")->text(), payGroup(65000));
        // The start amount is rounded from the total after the discount; from the 68 000 before
        // it, the result would be 70 000 as well.
        QCOMPARE(d.st()->given(), QStringLiteral("70000"));
    }

    // ---- the finish ------------------------------------------------------------------------

    void shortCashSendsNothing_data() {
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<qlonglong>("shortBy");
        // Both totals start with a five-digit amount, 20 000, so five deletions clear it before
        // anything is typed.
        QTest::newRow("19 000 for 20 000") << 20000LL << QStringList{"del", "del", "del", "del", "del", "1", "9", "0", "0", "0"}
                                           << 1000LL;
        // An empty amount counts as 0, so the customer is short by the whole total.
        QTest::newRow("nothing typed") << 12345LL << QStringList{"del", "del", "del", "del", "del"} << 12345LL;
    }
    void shortCashSendsNothing() {
        QFETCH(qlonglong, total);
        QFETCH(QStringList, keys);
        QFETCH(qlonglong, shortBy);
        storePayTotal(total);
        PayDesk d;
        d.keys(keys);
        QCOMPARE(d.pay->rightBox()->box().tone, QStringLiteral("bad"));
        d.finish();
        // Runs the event loop for a while, so that a wrongly sent request would have reached the
        // stub before the check that there is none.
        support::spinFor(50);
        QCOMPARE(d.shown(), QStringList{"bad|Pul yetmaydi|" + payGroup(shortBy)});
        QVERIFY(stub->requestsTo("POST", "/sales").empty());
        QVERIFY(d.done.isEmpty());
        // The refused sale leaves the cart as it was, and the cashier can go on with it.
        QCOMPARE(d.ctl->active()->lines.size(), 1);
    }

    void bodiesPerMethod_data() {
        QTest::addColumn<QString>("method");   // the tile chosen
        QTest::addColumn<bool>("split");
        QTest::addColumn<QStringList>("keys");  // typed after the start amount was cleared ("-" keeps it)
        QTest::addColumn<QString>("debtor");    // name|phone of the debt dialog
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("resultMethod");
        QTest::addColumn<qlonglong>("given");
        QTest::addColumn<qlonglong>("change");
        // The shared beginning of every body ends in a comma, so each row has to continue the
        // object and close it.
        const QString items = R"({"items":[{"product_id":121,"qty":1}],)";
        QTest::newRow("cash, 150 000 given")
            << "cash" << false << QStringList{"1", "5", "0", "0", "0", "0"} << ""
            << items + R"("payment_type":"cash","client_uid":"%UID%"})" << "cash" << 150000LL << 50000LL;
        // The result's given sum is the total of 100 000 and not the typed 5000: for a card
        // without the split the amount plays no part in the sale.
        QTest::newRow("card: the total, whatever was typed")
            << "card" << false << QStringList{"5", "0", "0", "0"} << ""
            << items + R"("payment_type":"card","client_uid":"%UID%"})" << "card" << 100000LL << 0LL;
        // payment_type stays the chosen tile, while the payments list carries the parts and the
        // result calls itself "mixed". The start amount is kept, so cash is half of 100 000.
        QTest::newRow("split: half in cash")
            << "cash" << true << QStringList{"-"} << ""
            << items + R"("payment_type":"cash","payments":[{"method":"cash","amount":50000},{"method":"card","amount":50000}],"client_uid":"%UID%"})"
            << "mixed" << 50000LL << 0LL;
        QTest::newRow("card split: 30 000 in cash")
            << "card" << true << QStringList{"3", "0", "0", "0", "0"} << ""
            << items + R"("payment_type":"card","payments":[{"method":"cash","amount":30000},{"method":"card","amount":70000}],"client_uid":"%UID%"})"
            << "mixed" << 30000LL << 0LL;
        // No payments list is sent when nothing is paid now. The nine digits of the phone go out
        // with +998 in front.
        QTest::newRow("debt, nothing paid now")
            << "debt" << false << QStringList{} << "Dilshod aka|901234567"
            << items + R"("payment_type":"debt","customer_name":"Dilshod aka","customer_phone":"+998901234567","client_uid":"%UID%"})"
            << "debt" << 0LL << 0LL;
        // A part paid now adds a list with the rest as debt: 20 000 + 80 000 = 100 000.
        QTest::newRow("debt, 20 000 paid now")
            << "debt" << false << QStringList{"2", "0", "0", "0", "0"} << "Dilshod aka|901234567"
            << items + R"("payment_type":"debt","payments":[{"method":"cash","amount":20000},{"method":"debt","amount":80000}],)"
                       R"("customer_name":"Dilshod aka","customer_phone":"+998901234567","client_uid":"%UID%"})"
            << "debt" << 20000LL << 0LL;
    }
    void bodiesPerMethod() {
        QFETCH(QString, method);
        QFETCH(bool, split);
        QFETCH(QStringList, keys);
        QFETCH(QString, debtor);
        QFETCH(QString, body);
        QFETCH(QString, resultMethod);
        QFETCH(qlonglong, given);
        QFETCH(qlonglong, change);
        // The cart remembers cash in every row, and the method under test is chosen by tapping its
        // tile.
        storePayTotal(100000);
        // The debt-customer picker reads the customer book as it opens.
        stub->onJson("GET", "/customers", Json::array());
        PayDesk d;
        // The tile comes before the split: a tap on debt switches the split off, and switching it
        // on fills in the half.
        d.named("posPayTile-" + method)->tap();
        if (split) payClick(d.named("posPayMixed"));
        // An empty list still clears the start amount; only "-" leaves it alone.
        if (keys != QStringList{"-"}) {
            while (!d.st()->given().isEmpty()) d.keys({"del"});
            d.keys(keys);
        }
        d.finish();
        // The picker opens only in the course of a debt finish, so it is answered after finish()
        // and before the wait for the result. The part before the bar is the name, the rest the
        // phone.
        if (!debtor.isEmpty()) d.answerDebtor(debtor.section('|', 0, 0), debtor.section('|', 1));
        QVERIFY(support::spinUntil([&] { return !d.done.isEmpty(); }, 10000));
        const auto sent = stub->requestsTo("POST", "/sales");
        QCOMPARE(sent.size(), size_t(1));
        // client_uid differs from sale to sale, so the request is compared in a form where %UID%
        // stands in its place.
        QCOMPARE(support::bodyShape(sent[0]), body);
        const PosSaleResult& r = d.done[0];
        // The stub answers "cash" in every row, so a method of "card", "mixed" or "debt" has to
        // come from the desk's own state.
        QCOMPARE(r.method, resultMethod);
        QCOMPARE(r.given, int64_t(given));
        QCOMPARE(r.change, int64_t(change));
        QCOMPARE(d.shown(), QStringList{"ok|Sotuv saqlandi|" + i18n::fmt(100000)});
    }

    void splitRefusalsKeepTheScreen_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("key");
        // Clearing the amount leaves a cash part of 0, which is not a split.
        QTest::newRow("no cash part") << QStringList{} << "splitNeedsAmount";
        // 100 000 in cash for a total of 100 000 leaves nothing for the card.
        QTest::newRow("the whole total in cash") << QStringList{"1", "0", "0", "0", "0", "0"} << "splitNothingLeft";
    }
    void splitRefusalsKeepTheScreen() {
        QFETCH(QStringList, keys);
        QFETCH(QString, key);
        storePayTotal(100000);
        PayDesk d;
        payClick(d.named("posPayMixed"));
        while (!d.st()->given().isEmpty()) d.keys({"del"});
        d.keys(keys);
        // Taken before the finish, to show below that the refusal did not touch the amount.
        const QString typed = d.st()->given();
        d.finish();
        QVERIFY(support::spinUntil([&] { return !d.toasts->shown.isEmpty(); }));
        QCOMPARE(d.shown(), QStringList{"bad|" + i18n::t(key) + "|"});
        QVERIFY(stub->requestsTo("POST", "/sales").empty());
        QVERIFY(d.st()->mixed());
        QCOMPARE(d.st()->given(), typed);
        // finishing has to be off again after a refusal, or the next try would be taken for a
        // second tap.
        QVERIFY(!d.st()->finishing());
    }

    void tapsWhileBusyAndTheSoldCartShown() {
        storePayTotal(100000);
        // The answer is held until *release turns true, which keeps the sale running for as long
        // as the checks below need. The hold must be in place before the finish.
        support::Release release = support::holdRoute(*stub, "POST", "/sales", okSale(5012, 100000, "cash"));
        PayDesk d;
        d.finish();
        QVERIFY(support::spinUntil([&] { return d.ctl->busy(); }));
        // The spinner, no taps: a second finish sends nothing more.
        QVERIFY(support::spinUntil([&] { return d.pay->finishButton()->spinner() != nullptr; }));
        QVERIFY(!d.pay->finishButton()->tapEnabled());
        // The button no longer takes taps, so the state's finish is called directly: it has to
        // refuse a second run by itself. It is a coroutine-like task that nobody waits for, hence
        // the detach.
        async::detach(d.st()->finish(d.pay), "second finish");
        d.keys({"5"});
        // 100 000 is the start amount; the 5 was ignored while the sale was running.
        QCOMPARE(d.st()->given(), QStringLiteral("100000"));
        *release = true;
        QVERIFY(support::spinUntil([&] { return !d.done.isEmpty(); }, 10000));
        QCOMPARE(stub->requestsTo("POST", "/sales").size(), size_t(1));
        QCOMPARE(d.done.size(), 1);
        // Until the hand-over the screen showed the cart that was paid, not the new empty one.
        QCOMPARE(d.totalAtDone, QStringList{payGroup(100000)});
        // By now the controller has replaced the sold cart with an empty one, which is why the
        // total had to be captured in the callback above.
        QVERIFY(d.ctl->active()->lines.isEmpty());
    }

    void resultAfterTheScreenClosedIsDropped() {
        storePayTotal(100000);
        support::Release release = support::holdRoute(*stub, "POST", "/sales", okSale(5012, 100000, "cash"));
        PayDesk d;
        d.finish();
        // The screen may be deleted only once the sale is under way; before that there would be no
        // late result to drop.
        QVERIFY(support::spinUntil([&] { return d.ctl->busy(); }));
        // pay becomes null here. The done callback reads through it, so a result must not reach
        // that callback any more.
        delete d.pay;
        *release = true;
        // The controller still records the sale and drops the cart.
        QVERIFY(support::spinUntil([&] { return !d.ctl->busy() && d.ctl->active()->lines.isEmpty(); }, 10000));
        // The controller is finished at this point; the extra time lets a late callback or toast
        // show itself before both lists are checked.
        support::spinFor(100);
        QVERIFY(d.done.isEmpty());
        QVERIFY(d.toasts->shown.isEmpty());
    }

    // ---- the whole desk --------------------------------------------------------------------

    void deskRedrawsKeepBothScreens() {
        storePayTotal(12345);
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        // Opens the payment through the shell's state, without the cart panel's button;
        // deskPaysInCashPrintsAndGoesOn takes the way through the button.
        shell.state()->setPaying(true);
        auto* pay = shell.findChild<PosPay*>("posScreen-pay");
        QVERIFY(pay);
        // Puts the payment in a state that a fresh screen would not have: the split sets 7000, and
        // the 5 makes it 70005.
        pay->state()->flipMixed();
        pay->state()->key("5");
        // builds() counts the desk's redraws, so the test can tell a skipped redraw from one that
        // kept the screen.
        int builds = shell.builds();
        // A change the frame does not show leaves the desk as it is.
        shell.controller()->pickCategory(QString());
        QCOMPARE(shell.builds(), builds);
        // The shift opening elsewhere redraws the frame's chip: the payment goes on as it was.
        stub->onJson("GET", "/shifts/current",
                     {{"shift", {{"id", 7}, {"status", "open"}, {"opened_at", "2026-12-17T08:00:00Z"}}}});
        support::await(shell.controller()->loadShift());
        // Proves that a redraw took place; without it the checks below would pass for a desk that
        // never redrew.
        QVERIFY(shell.builds() > builds);
        // The same object, not an equal one: a rebuilt screen would have lost the split and the
        // typed amount.
        QCOMPARE(shell.findChild<PosPay*>("posScreen-pay"), pay);
        QVERIFY(pay->isVisibleTo(&shell));
        QVERIFY(pay->state()->mixed());
        QCOMPARE(pay->state()->given(), QStringLiteral("70005"));

        // Back to the cart and in again: a new payment, from the cart's start.
        shell.state()->setPaying(false);
        shell.state()->setPaying(true);
        support::spinFor(10);
        PosPay* again = nullptr;
        // The earlier payment screen may still be among the shell's children, so the visible one
        // is searched for instead of the first by name.
        for (auto* p : shell.findChildren<PosPay*>("posScreen-pay"))
            if (p->isVisibleTo(&shell)) again = p;
        QVERIFY(again && again != pay);
        QVERIFY(!again->state()->mixed());
        // Neither the split nor the typed amount is kept for the cart: 12 345 in cash starts at 20
        // 000 again.
        QCOMPARE(again->state()->given(), QStringLiteral("20000"));

        // The sale-done screen keeps its receipt step through redraws.
        shell.state()->finishSale(PosSaleResult{.saleId = 41, .total = 12345, .method = "cash", .given = 20000, .change = 7655});
        PosDone* done = nullptr;
        for (auto* d : shell.findChildren<PosDone*>("posScreen-done"))
            if (d->isVisibleTo(&shell)) done = d;
        QVERIFY(done);
        // Moves the receipt step away from its start, so that a screen built anew would be
        // noticed.
        done->state()->skip();
        shell.controller()->pickCategory(QString());
        QCOMPARE(done->state()->receiptState(), QStringLiteral("skip"));
        QVERIFY(done->isVisibleTo(&shell));
    }

    void deskPaysInCashPrintsAndGoesOn() {
        // The stub made by init() gives way to one with a demo shop. Service, sign-in, print
        // recorder and desk mode all have to be ready before the app is created.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        auto prints = std::make_shared<support::RecordingPrints>();
        // Takes the place of the real print service, so no dialog opens and the titles of the
        // printed documents can be read afterwards.
        pdf_print::setService(prints);
        support::turnPosModeOn();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        // The catalogue loads asynchronously, and the search for the bread below needs it filled.
        QVERIFY(support::spinUntil([&] { return !shell->controller()->products().isEmpty(); }, 3000));
        // The same lookup as PayDesk::named, but below the shell. It searches afresh on each call,
        // since the desk changes its screens along the way.
        auto named = [&](const QString& name) -> QWidget* {
            for (QWidget* w : shell->findChildren<QWidget*>(name))
                if (w->isVisibleTo(shell)) return w;
            return nullptr;
        };

        // Two loaves of the demo's bread in the cart.
        const QList<Product>& products = shell->controller()->products();
        const auto bread = std::find_if(products.begin(), products.end(), [](const Product& p) {
            // The barcode is optional; a product without one compares unequal and is passed over.
            return p.barcode() == std::optional<QString>("4780000100013");
        });
        QVERIFY(bread != products.end());
        support::await(shell->controller()->add(*bread, 2));
        // Computed from the cart, so the test does not depend on the bread's price, only on two
        // loaves costing no more than the 50 000 paid.
        const int64_t total = carts::cartTotal(*shell->controller()->active());
        QVERIFY(total > 0);

        // The kassa's pay button, once the cart panel shows the lines.
        PosPrimary* payButton = nullptr;
        // The button can exist before it has a size or a handler, and a click at that moment would
        // be lost, so both are waited for.
        QVERIFY(support::spinUntil([&] {
            payButton = qobject_cast<PosPrimary*>(named("posPay"));
            return payButton && payButton->tapper()->height() > 0 && payButton->tapper()->hasTap();
        }));
        payClick(payButton->tapper());
        QVERIFY(support::spinUntil([&] { return named("posScreen-pay") != nullptr; }));
        auto* pay = qobject_cast<PosPay*>(named("posScreen-pay"));
        QVERIFY(support::spinUntil([&] { return pay->keypad()->key("del")->height() > 0; }));
        // Cash by the keypad: the start amount cleared, then 50 000 typed.
        while (!pay->state()->given().isEmpty()) payClick(named("posKey-del"));
        // The amount grows as 5, 50, 5000, 50000, with "00" adding two digits at once.
        for (const char* k : {"5", "0", "00", "0"}) payClick(named(QString("posKey-") + k));
        QCOMPARE(pay->state()->given(), QStringLiteral("50000"));
        QCOMPARE(qobject_cast<PosPayFigure*>(named("posPayRightAmount"))->text(), payGroup(50000 - total));
        // Drops the requests made so far, so that the counts below concern only what the finish
        // sends.
        stub->clearRequests();
        auto* fin = qobject_cast<PosPrimary*>(named("posPayFinish"));
        QVERIFY(fin);
        // Laid out before the tap: a press outside the button's face is no tap.
        QVERIFY(support::spinUntil([&] { return fin->tapper()->height() > 0; }));
        payClick(fin->tapper());

        // The sale-done screen with the sale read back.
        QVERIFY(support::spinUntil([&] { return named("posScreen-done") != nullptr; }, 10000));
        const auto sent = stub->requestsTo("POST", "/sales");
        QCOMPARE(sent.size(), size_t(1));
        const Json body = sent[0].json();
        QCOMPARE(body["payment_type"], Json("cash"));
        QCOMPARE(body["items"].size(), size_t(1));
        QCOMPARE(body["items"][0]["qty"], Json(2));
        // The list of payments is sent for a split or a part-paid debt; plain cash goes without
        // it, and the change is not reported to the service.
        QVERIFY(!body.contains("payments"));
        auto* done = qobject_cast<PosDone*>(named("posScreen-done"));
        const int64_t saleId = done->state()->result().saleId;
        // Exactly one read of the sale: the id in the result matches the one the service was asked
        // for.
        QCOMPARE(stub->requestsTo("GET", "/sales/" + std::to_string(saleId)).size(), size_t(1));
        QCOMPARE(shell->state()->title(), QStringLiteral("Sotuv yakunlandi"));
        QCOMPARE(qobject_cast<PosLabel*>(named("posDoneChangePill"))->text(),
                 QStringLiteral("Qaytim ") + payGroup(50000 - total));
        QCOMPARE(qobject_cast<PosLabel*>(named("posDonePaperHeader"))->text(), QStringLiteral("Chek ko'rinishi · 58 mm"));

        // Print: the receipt goes to the print dialog, the screen says so.
        auto* print = qobject_cast<PosButton*>(named("posDonePrint"));
        QVERIFY(support::spinUntil([&] { return print->tapper()->height() > 0; }));
        payClick(print->tapper());
        QVERIFY(support::spinUntil([&] { return done->state()->receiptState() == "printed"; }, 10000));
        QCOMPARE(prints->titles.size(), 1);
        // The sale's number in the title ties the printed document to this sale.
        QVERIFY(prints->titles[0].contains(QString::number(saleId)));
        QCOMPARE(qobject_cast<PosLabel*>(named("posDoneStatus"))->text(), QStringLiteral("Chop etildi"));

        // The next customer: the kassa tab with an empty cart.
        payClick(named("posDoneNext"));
        QVERIFY(support::spinUntil([&] { return named("posScreen-kassa") != nullptr; }));
        // Going on clears the stored result, so the done screen cannot come back with the previous
        // customer's sale.
        QVERIFY(!shell->state()->result());
        QCOMPARE(shell->state()->tab(), PosTab::kassa);
        QVERIFY(shell->controller()->active()->lines.isEmpty());
        // The print service is global, so the recorder is taken out again at the end.
        pdf_print::setService(nullptr);
    }
};

QTEST_MAIN(TstPosPay)
#include "tst_pos_pay.moc"
