// The sale screen's payment: methods by permission, the split and its rest,
// the debt customer look-up against the stand-in service, the phone field's
// formatting, the pay page's life, what each cart keeps across a switch and a
// restart, and the page driven end to end against the demo shop.
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/kassa_screen.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/window_input.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The product is built from a Json record with the service's field names, so its map() can also
// serve as the stubbed answer to a product search.
Product item(int64_t id, const char* name, double price) {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", 50}, {"unit", "dona"}});
}

// These ids are how a test names a cart after the screen has taken over the state: _switchCart()
// and storedCart() both find it by id, not by position.
constexpr int64_t kFilled = 176580000000001LL;
constexpr int64_t kEmpty = 176580000000002LL;

// Two carts: a loaf and two litres of milk (28 000 so'm), and an empty one.
CartState twoCarts(const QString& payment = QStringLiteral("cash")) {
    CartState st;
    Cart a(kFilled, 1);
    // One loaf at 4 000 and two milks at 12 000 give 4 000 + 24 000 = 28 000. The split, header
    // and bargain checks are all worked out from this sum, so a changed price or quantity breaks
    // their expected numbers.
    a.lines = {CartLine(item(101, "Non", 4000), 1), CartLine(item(102, "Sut 1 l", 12000), 2)};
    // Only the filled cart takes the requested method. The empty one keeps the Cart default, which
    // the switch test expects to read as cash.
    a.payment = payment;
    Cart b(kEmpty, 2);
    b.name = "Rustam aka";
    // The list holds copies of a and b, so anything set on them after this line would not reach
    // the state. A test that needs another value changes st.carts[0] instead.
    st.carts = {a, b};
    st.activeId = a.id;
    return st;
}

// The sale screen as the first page of a navigator, so that its pay page has a stack to go on.
struct SaleHost {
    // The host deletes only the navigator. The sale screen is a bare pointer handed to setFirst(),
    // and its use ends with the host.
    std::unique_ptr<Navigator> nav = std::make_unique<Navigator>();
    SaleMode* sale = new SaleMode;
    explicit SaleHost(int width = 390) {
        nav->setFirst(sale);
        // The navigator key is shared by the whole process. Attached here, it leads code that asks
        // for the current navigator to this host, so two hosts must not be alive at once.
        toast::navigatorKey().attach(nav.get());
        nav->resize(width, 844);
        nav->show();
        // A short turn of the event loop lets work queued by the first show run before the test
        // touches the screen.
        support::spinFor(20);
    }
    // The body of the destructor runs before the members are destroyed, so the shared key lets go
    // of the navigator while it still exists.
    ~SaleHost() { toast::navigatorKey().detach(); }
    PayState* pay() const { return sale->pay(); }
    const Cart* active() const { return sale->active(); }
    // Only a visible page counts. A page that is still a child of the navigator but hidden is
    // passed over, and null means that none is showing.
    PayPage* page() const {
        for (auto* p : nav->findChildren<PayPage*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    // Goes through the real button, then waits, since the page need not be visible when the click
    // returns. If none appears before the wait ends the result is null, which is why callers that
    // depend on it start with QVERIFY(page).
    PayPage* openPage() {
        QTest::mouseClick(sale->totalButton(), Qt::LeftButton);
        support::spinUntil([&] { return page() != nullptr; });
        return page();
    }
};

// isVisibleTo() asks whether the widget would show if its window did, so the answer does not
// depend on the window being on screen. A null widget counts as not shown, which lets callers pass
// an optional part directly.
bool shown(const QWidget* w) { return w && w->isVisibleTo(w->window()); }

// Reads the cart from the file on disk rather than from the running screen, so a test proves that
// a change was really saved. An unreadable file, a missing key or an unknown id all give an empty
// Json.
Json storedCart(int64_t id) {
    // Writes that are still pending must reach the file first, or the check would read the state
    // before the last change.
    Store::flush();
    QFile f(Store::filePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto prefs = json::parse(f.readAll());
    if (!prefs || !prefs->is_object() || !prefs->contains(Carts::kKey)) return {};
    // The carts sit inside the preferences as a string that itself holds JSON, so a second parse
    // is needed after the one for the file.
    const auto carts = json::parse(QByteArray::fromStdString((*prefs)[Carts::kKey].get<std::string>()));
    if (!carts || !carts->contains("carts")) return {};
    for (const auto& c : (*carts)["carts"])
        if (c.value("id", int64_t(0)) == id) return c;
    return {};
}

// The balance is what the customer owes, and the trust level decides about the warning: the tests
// expect one for "warn" and none for "good". The other trust figures are the same for everybody,
// so they cannot explain a difference between two customers.
Json customer(int64_t id, const char* name, const char* phone, double balance, const char* level) {
    return {{"id", id},           {"name", name},
            {"phone", phone},     {"balance", balance},
            {"trust", {{"level", level}, {"on_time", 3}, {"late", 2}, {"closed", 5}, {"overdue_days", 0}}}};
}

} // namespace

// QObject has to be the first base class, as moc requires. Each private slot is a test, and init()
// and cleanup() run around every one of them, and around every data row too.
class TstPayPanel : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::atomic<int> lookupDelayMs{0};
    // The look-up handler reads these switches on each request while the test sets them. They are
    // atomic so that the two may run on different threads.
    std::atomic<int> lookupStatus{200};

    // Without permissions the shop record has no employee part, which the screen takes as the
    // owner with every method. With a list, even an empty one, the user is an employee limited to
    // it. The same record is served at /me, so a later reload of the profile agrees with the
    // sign-in.
    void signIn(const std::optional<Json>& permissions) {
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        if (permissions) shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", *permissions}};
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess("tok", shop));
    }
    int lookups() const { return int(stub->requestsTo("GET", "/customers/lookup").size()); }
    // The keys go in at the caret and replace a selection. That is how a test appends one digit to
    // a number or, after selectAll(), types a new one over it.
    void typePhone(DebtFields* d, const QString& digits) {
        QTest::keyClicks(d->phoneField()->edit(), digits);
    }

private slots:
    void initTestCase() { I18n::setLang(QStringLiteral("uz")); }
    // The order matters: the service must run before its answers are registered, and signIn() at
    // the end needs the stub as well. Tests that want a cashier sign in a second time over the
    // owner.
    void init() {
        beginCase();
        I18n::setLang(QStringLiteral("uz"));
        // One test object serves all cases, so its members outlive each of them. Without this
        // reset the status 500 set by staleAndFailedAnswers() would leak into the tests after it.
        lookupDelayMs = 0;
        lookupStatus = 200;
        QVERIFY(startService());
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}, {"daily_goal", 0}});
        stub->onJson("GET", "/me/kpi", {{"employee", nullptr}, {"plan", nullptr}});
        stub->on("GET", "/customers/lookup", [this](const support::RecordedRequest& r) {
            // The delay is read once, when the request is handled. Setting it back to zero
            // afterwards speeds up only later requests, which is what lets a second answer
            // overtake the first.
            if (const int ms = lookupDelayMs; ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (lookupStatus != 200)
                return support::StubReply::json({{"error", "server"}, {"message", "Ichki xato"}}, lookupStatus);
            // Matching on the nine local digits makes the answer independent of how the country
            // code and its plus sign are encoded. The exact target is compared in the tests
            // instead.
            if (r.target.find("901112233") != std::string::npos)
                return support::StubReply::json({{"customer", customer(41, "Dilshod Karimov", "+998901112233", 185000, "warn")}});
            if (r.target.find("935554466") != std::string::npos)
                return support::StubReply::json({{"customer", customer(42, "Gulnora Rahimova", "+998935554466", 0, "good")}});
            // An unknown phone is a successful answer with a null customer, not an error. The page
            // then asks for a name.
            return support::StubReply::json({{"customer", nullptr}});
        });
        signIn(std::nullopt);
    }
    void cleanup() {
        stopService(100);
    }

    // --- methods and the split -------------------------------------------------------

    void methodsByPermission_data() {
        QTest::addColumn<QVariant>("permissions");  // none: the owner
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QStringList>("secondOf");  // the split's second method for cash, card, debt
        QTest::newRow("owner") << QVariant() << QStringList{"cash", "card", "debt"} << QStringList{"card", "cash", "cash"};
        QTest::newRow("cashier with debt") << QVariant(QStringList{"pos", "pos_debt"})
                                           << QStringList{"cash", "card", "debt"} << QStringList{"card", "cash", "cash"};
        // The third entry stays "cash" though this cashier has no debt: otherMethod() answers cash
        // for any main method but cash itself, whose partner is card.
        QTest::newRow("cashier without debt") << QVariant(QStringList{"pos"}) << QStringList{"cash", "card"}
                                              << QStringList{"card", "cash", "cash"};
    }
    void methodsByPermission() {
        QFETCH(QVariant, permissions);
        QFETCH(QStringList, methods);
        QFETCH(QStringList, secondOf);
        // An invalid variant marks the owner, whom init() has already signed in, so nothing more
        // is needed for that row.
        if (permissions.isValid()) {
            Json list = Json::array();
            for (const QString& p : permissions.toStringList()) list.push_back(p.toStdString());
            signIn(list);
        }
        QCOMPARE(PayState::_methods(), methods);
        QCOMPARE((QStringList{PayState::otherMethod("cash"), PayState::otherMethod("card"), PayState::otherMethod("debt")}),
                 secondOf);

        // The carts must be in the store before the host is built, because the screen reads them
        // from there as it starts. The same order holds in the other tests.
        Carts::save(twoCarts());
        SaleHost h;
        PayPage* page = h.openPage();
        QVERIFY(page);
        QStringList buttons;
        for (auto* b : page->panel()->methods()->buttons()) buttons << b->method();
        QCOMPARE(buttons, methods);
        // The split offers every method but the main one.
        h.pay()->_openSplit();
        QStringList second;
        for (auto* b : page->panel()->splitBox()->methods()->buttons()) second << b->method();
        QStringList expected = methods;
        // twoCarts() without an argument pays in cash, so cash is the one method that must be
        // missing from the split.
        expected.removeAll("cash");
        QCOMPARE(second, expected);
        // The main method is cash and the split opens on card, so no part of the sum is a debt and
        // there is no customer to ask for.
        QVERIFY(!page->panel()->debtFields());
    }

    void setPaymentMovesAClashingSplit_data() {
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("newMain");
        QTest::addColumn<QString>("expected");
        // With cash and card, making card the main method would leave card on both sides. The
        // second side therefore moves to otherMethod("card"), which is cash.
        QTest::newRow("main card onto second card: cash") << "cash" << "card" << "card" << "cash";
        QTest::newRow("main cash onto second cash: card") << "card" << "cash" << "cash" << "card";
        QTest::newRow("main debt onto second debt: cash") << "cash" << "debt" << "debt" << "cash";
        QTest::newRow("no clash: kept") << "cash" << "card" << "debt" << "card";
    }
    // Opening the split chooses a second method by itself, so _pickSplitMethod() follows it to set
    // the pair of the row. Only then does the change of the main method meet the clash under test.
    void setPaymentMovesAClashingSplit() {
        QFETCH(QString, main);
        QFETCH(QString, second);
        QFETCH(QString, newMain);
        QFETCH(QString, expected);
        Carts::save(twoCarts(main));
        SaleHost h;
        h.pay()->_openSplit();
        h.pay()->_pickSplitMethod(second);
        h.pay()->_setPayment(newMain);
        QCOMPARE(h.pay()->payment(), newMain);
        QCOMPARE(h.pay()->splitMethod(), std::optional<QString>(expected));
        // The choice must reach the active cart as well as the payment state, since the cart is
        // what is saved.
        QCOMPARE(h.active()->payment, newMain);
    }

    void restAndLabels_data() {
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qlonglong>("rest");
        QTest::addColumn<QString>("amountLabel");
        QTest::addColumn<QString>("restLabel");
        QTest::addColumn<bool>("bad");
        const QString paidCash = i18n::t("splitPaid") + " — " + i18n::t("payCash");
        const QString paidCard = i18n::t("splitPaid") + " — " + i18n::t("payCard");
        QTest::newRow("cash: the rest to the second method") << "cash" << "10 000" << 18000LL << paidCash << "splitRest" << false;
        QTest::newRow("card main") << "card" << "27 999" << 1LL << paidCard << "splitRest" << false;
        // 28 000 − 50 000 would be −22 000, so the rest stops at zero and never turns negative.
        QTest::newRow("above the total: nothing left") << "cash" << "50 000" << 0LL << paidCash << "splitRest" << false;
        QTest::newRow("nothing typed: all of it") << "cash" << "" << 28000LL << paidCash << "splitRest" << false;
        // With debt as the main method the typed amount changes its meaning: 8 000 is handed over
        // now and 28 000 − 8 000 = 20 000 is owed. The labels change with it, and the rest is
        // marked as bad.
        QTest::newRow("debt first: paid now, the rest to debt") << "debt" << "8 000" << 20000LL << i18n::t("debtGiven")
                                                                << "debtGoesToDebt" << true;
    }
    void restAndLabels() {
        QFETCH(QString, main);
        QFETCH(QString, typed);
        QFETCH(qlonglong, rest);
        QFETCH(QString, amountLabel);
        QFETCH(QString, restLabel);
        QFETCH(bool, bad);
        Carts::save(twoCarts(main));
        SaleHost h;
        PayPage* page = h.openPage();
        QVERIFY(page);
        h.pay()->_openSplit();
        SplitBox* box = page->panel()->splitBox();
        QVERIFY(shown(box));
        QCOMPARE(h.pay()->_debtFirst(), main == "debt");
        box->amountField()->edit()->setFocus();
        // The blanks are taken out because the field groups the digits itself: the keys are 10000
        // and the state must then hold "10 000".
        QTest::keyClicks(box->amountField()->edit(), QString(typed).remove(' '));
        QCOMPARE(h.pay()->splitAmount(), typed);
        QCOMPARE(h.pay()->rest(), int64_t(rest));
        QCOMPARE(box->restShown(), i18n::fmt(double(rest)));
        QCOMPARE(box->amountField()->box()->floatingLabel(), amountLabel);
        QCOMPARE(box->restLabelShown(), i18n::t(restLabel));
        QCOMPARE(box->restBad(), bad);
        // The same box stayed while typing: the field kept the amount.
        QCOMPARE(page->panel()->splitBox(), box);
        // Cancelling returns to one method.
        QTest::mouseClick(box->findChild<QWidget*>("kassaSplitCancel"), Qt::LeftButton);
        QVERIFY(!h.pay()->splitMethod());
        QCOMPARE(h.pay()->splitAmount(), QString());
        QCOMPARE(h.pay()->payment(), main);
        QVERIFY(shown(page->panel()->splitLink()));
        // With debt as the main method the customer is still needed after the split is cancelled,
        // so the debt fields must remain for that row alone.
        QCOMPARE(page->panel()->debtFields() != nullptr, main == "debt");
    }

    // --- the customer look-up ----------------------------------------------------------

    void lookupFollowsThePhone() {
        Carts::save(twoCarts("debt"));
        SaleHost h;
        PayPage* page = h.openPage();
        QVERIFY(page);
        DebtFields* d = page->panel()->debtFields();
        QVERIFY(shown(d));
        QCOMPARE(d->status(), QString("first"));
        d->phoneField()->edit()->setFocus();
        typePhone(d, "90111223");
        // Eight digits are grouped 2-3-2-1 as they are typed. They are one short of a full number,
        // so no look-up may start yet.
        QCOMPARE(d->phoneField()->text(), QString("90 111 22 3"));
        // A request that should not happen can only be ruled out by giving it time to arrive
        // before the count is read.
        support::spinFor(50);
        QCOMPARE(lookups(), 0);
        // The ninth digit: one request, the plus sign encoded.
        typePhone(d, "3");
        // No event loop turn comes between the key and this check, so the waiting state must be
        // set by the key itself, not by the answer.
        QCOMPARE(h.pay()->lookingUp(), true);
        QCOMPARE(d->status(), QString("looking"));
        QVERIFY(support::spinUntil([&] { return h.pay()->knownCustomer().has_value(); }));
        QCOMPARE(lookups(), 1);
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/customers/lookup")[0].target),
                 QString("/customers/lookup?phone=%2B998901112233"));
        // The cart keeps the nine bare digits, while the field shows them grouped and the request
        // adds the country code.
        QCOMPARE(h.active()->customerPhone, QString("901112233"));
        QCOMPARE(d->status(), QString("known"));
        QVERIFY(d->checkShown());
        QCOMPARE(d->knownCard()->findChild<QLabel*>("kassaKnownName")->text(), QString("Dilshod Karimov"));
        QCOMPARE(d->knownCard()->findChild<QLabel*>("kassaKnownBalance")->text(), i18n::fmt(185000));
        auto* warning = d->findChild<TrustWarning*>();
        QVERIFY(warning && warning->shown());
        QVERIFY(warning->title().startsWith("Dilshod Karimov — "));
        // The same field kept its caret while all this happened.
        QCOMPARE(page->panel()->debtFields(), d);

        // One digit less clears at once, without a request.
        QTest::keyClick(d->phoneField()->edit(), Qt::Key_Backspace);
        QVERIFY(!h.pay()->knownCustomer());
        QVERIFY(!d->checkShown());
        QCOMPARE(d->status(), QString("first"));
        support::spinFor(50);
        QCOMPARE(lookups(), 1);
        // The same digit again looks up again.
        typePhone(d, "3");
        QVERIFY(support::spinUntil([&] { return h.pay()->knownCustomer().has_value(); }));
        QCOMPARE(lookups(), 2);

        // Debt to cash: cleared without a request; back to debt: looked up again.
        h.pay()->_setPayment("cash");
        // The customer goes as soon as the method changes. The panel also drops its debt fields,
        // so d must not be used from here on and the fields are fetched anew at the end.
        QVERIFY(!h.pay()->knownCustomer());
        QVERIFY(!page->panel()->debtFields());
        support::spinFor(50);
        QCOMPARE(lookups(), 2);
        h.pay()->_setPayment("debt");
        QVERIFY(support::spinUntil([&] { return h.pay()->knownCustomer().has_value(); }));
        // Nothing was typed this time: the number was still in the cart, and the return to debt
        // alone started the third look-up.
        QCOMPARE(lookups(), 3);
        QCOMPARE(page->panel()->debtFields()->phoneField()->text(), QString("90 111 22 33"));
    }

    void foundCustomerEmptiesTheName() {
        Carts::save(twoCarts("debt"));
        SaleHost h;
        PayPage* page = h.openPage();
        DebtFields* d = page->panel()->debtFields();
        d->phoneField()->edit()->setFocus();
        // 97 000 00 00 matches neither number the handler knows, so its answer is a null customer.
        typePhone(d, "97000000");
        typePhone(d, "0");
        // Nobody with this phone: the name field.
        QVERIFY(support::spinUntil([&] { return !h.pay()->lookingUp(); }));
        QCOMPARE(d->status(), QString("name"));
        QVERIFY(!h.pay()->knownCustomer());
        d->nameField()->edit()->setFocus();
        QTest::keyClicks(d->nameField()->edit(), "Gulnora opa");
        QCOMPARE(h.active()->customerName, QString("Gulnora opa"));
        // Each key in the name field is carried to the store without a separate save, so an
        // interrupted sale keeps what was typed.
        QCOMPARE(storedCart(kFilled).value("customerName", std::string()), std::string("Gulnora opa"));
        // A known phone: the typed name goes, in the cart, the field and the store.
        d->phoneField()->edit()->setFocus();
        // The first digit replaces the whole old number, and the look-up starts again when the
        // ninth is in.
        d->phoneField()->edit()->selectAll();
        typePhone(d, "935554466");
        QVERIFY(support::spinUntil([&] { return h.pay()->knownCustomer().has_value(); }));
        QCOMPARE(h.active()->customerName, QString());
        QCOMPARE(h.pay()->debtName(), QString());
        // The fallback "x" tells two cases apart: a stored empty name gives an empty string, while
        // a missing key would give "x" and fail.
        QCOMPARE(storedCart(kFilled).value("customerName", std::string("x")), std::string());
        // A balance of zero is shown as words rather than as the number 0.
        QCOMPARE(d->knownCard()->findChild<QLabel*>("kassaKnownBalance")->text(), i18n::t("debtNoDebtYet"));
        // A good payer gets no warning.
        QVERIFY(!d->findChild<TrustWarning*>());
    }

    void staleAndFailedAnswers() {
        Carts::save(twoCarts("debt"));
        SaleHost h;
        PayPage* page = h.openPage();
        DebtFields* d = page->panel()->debtFields();
        d->phoneField()->edit()->setFocus();
        // A slow answer for the first phone is overtaken by a second phone.
        lookupDelayMs = 400;
        typePhone(d, "901112233");
        // The first request has to be at the service before the number changes. Otherwise there
        // would be no late answer to ignore.
        QVERIFY(support::spinUntil([&] { return lookups() == 1; }));
        lookupDelayMs = 0;
        d->phoneField()->edit()->selectAll();
        typePhone(d, "935554466");
        QVERIFY(support::spinUntil([&] { return h.pay()->knownCustomer().has_value(); }));
        QCOMPARE(h.pay()->knownCustomer()->s("name"), QString("Gulnora Rahimova"));
        // 600 ms is longer than the 400 ms delay, so the first answer has come by now. The
        // customer must still be the one for the number in the field, not the one whose answer
        // arrived last.
        support::spinFor(600);
        QCOMPARE(lookups(), 2);
        QCOMPARE(h.pay()->knownCustomer()->s("name"), QString("Gulnora Rahimova"));

        // A failing service: no message, the name field as for a stranger.
        lookupStatus = 500;
        // Removing the last digit and typing 7 makes 935554467, a new complete number, and so a
        // third request that meets the error.
        QTest::keyClick(d->phoneField()->edit(), Qt::Key_Backspace);
        typePhone(d, "7");
        // Both conditions are needed: the count shows that the request was made, and the end of
        // the waiting state shows that its failure has been handled.
        QVERIFY(support::spinUntil([&] { return lookups() == 3 && !h.pay()->lookingUp(); }));
        QVERIFY(!h.pay()->knownCustomer());
        QCOMPARE(d->status(), QString("name"));
        QVERIFY(shown(d->nameField()));
    }

    void phoneFormatter_data() {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first digits") << "" << "901" << "90 1";
        QTest::newRow("grouped as typed") << "90 123 4" << "90 123 45" << "90 123 45";
        QTest::newRow("nine digits") << "90 123 45 6" << "90 123 45 67" << "90 123 45 67";
        // Surplus digits are cut from the end here: 9012345678 keeps its first nine. The pasted
        // numbers below lose digits from the front instead.
        QTest::newRow("a tenth digit is dropped") << "90 123 45 67" << "90 123 45 678" << "90 123 45 67";
        // The digits are 901234 both before and after the blank is deleted. Plain regrouping would
        // put the blank straight back and the key would seem dead, so one digit goes too: 90123,
        // shown as "90 123".
        QTest::newRow("the blank deleted takes the digit before it") << "90 123 4" << "90 1234" << "90 123";
        // A group that has just been completed gets no trailing blank. The blank comes only with
        // the next digit.
        QTest::newRow("a digit deleted") << "90 123 4" << "90 123 " << "90 123";
        QTest::newRow("pasted with the country code") << "" << "+998 90 123 45 67" << "90 123 45 67";
        // Ten digits that begin with 8 lose that 8, leaving 901234567. A number that begins
        // otherwise loses its tenth digit instead.
        QTest::newRow("pasted with the old trunk 8") << "" << "8901234567" << "90 123 45 67";
        QTest::newRow("letters only") << "" << "abc" << "";
        QTest::newRow("all deleted") << "9" << "" << "";
    }
    void phoneFormatter() {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, shown);
        const TextValue v = LocalPhoneFormatter_().format(TextValue::atEnd(oldText), TextValue::atEnd(newText));
        QCOMPARE(v.text, shown);
        QCOMPARE(v.cursor, int(shown.size()));
        // Taking the digits out of the shown text and grouping them again must give the same text.
        // The field and a number restored from a cart would otherwise look different.
        QCOMPARE(PayState::_localPhone(format::phoneDigits(shown)), shown);
    }

    void oddOperatorWarnsButDoesNotBlock() {
        Carts::save(twoCarts("debt"));
        SaleHost h;
        PayPage* page = h.openPage();
        DebtFields* d = page->panel()->debtFields();
        d->phoneField()->edit()->setFocus();
        typePhone(d, "12345678");
        // The operator code 12 is already there after two digits, but the warning waits until the
        // number is complete.
        QVERIFY(!d->oddShown());
        typePhone(d, "9");
        QVERIFY(d->oddShown());
        // The checkout must not be tapped while the look-up runs. Its answer is an unknown
        // customer, which leaves the name as the one thing missing.
        QVERIFY(support::spinUntil([&] { return lookups() == 1 && !h.pay()->lookingUp(); }));
        DsButton* finish = page->panel()->finishButton();
        QVERIFY(finish->tapEnabled());
        // A warned operator does not block: the checkout runs and stops only for the missing name.
        QTest::mouseClick(finish, Qt::LeftButton);
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("POST", "/sales").size()), 0);
        QVERIFY(!h.pay()->busy());
        // A running checkout disables the button and shows it busy.
        h.pay()->setBusy_(true);
        // The flag is set directly because no sale is under way here, so only the link from the
        // state to the button is tested.
        QVERIFY(finish->loading());
        QVERIFY(!finish->tapEnabled());
    }

    // --- the pay page ----------------------------------------------------------------

    void payPageOpensOnceAndFollowsTheScreen() {
        Carts::save(twoCarts());
        SaleHost h;
        const int depth = h.nav->depth();
        // Two quick taps: one page.
        QTest::mouseClick(h.sale->totalButton(), Qt::LeftButton);
        // The second click is sent before the event loop has waited for the page, so the guard
        // cannot rely on the page being visible already.
        QTest::mouseClick(h.sale->totalButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return h.page() != nullptr; }));
        support::spinFor(50);
        QCOMPARE(h.nav->depth(), depth + 1);
        QVERIFY(h.pay()->payPageOpen());
        PayPage* page = h.page();
        QCOMPARE(page->header()->sumShown(), QString("28 000"));
        // The count is of lines, not pieces: one loaf and two milks are two lines, though the
        // quantities add up to three.
        QVERIFY(page->header()->firstLine().startsWith(i18n::t("cartNo") + " №1 · 2 "));
        QVERIFY(page->panel()->methods()->button("cash")->selected());

        // It follows every change of the screen's state.
        const int rev = h.sale->revision();
        h.pay()->_setPayment("debt");
        // The revision grows with a change of state, even one made through the payment part, and
        // the open page has to show that change without being reopened.
        QVERIFY(h.sale->revision() > rev);
        QVERIFY(page->panel()->methods()->button("debt")->selected());
        QVERIFY(shown(page->panel()->debtFields()));

        // The back button pops it.
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        // The open flag must be cleared when the page is popped. If it stayed set, the guard
        // against a second page would keep the next one from opening.
        QVERIFY(support::spinUntil([&] { return !h.pay()->payPageOpen(); }));
        QCOMPARE(h.nav->depth(), depth);

        // Open again; a switch to the empty cart closes it by itself.
        QVERIFY(h.openPage());
        h.sale->state()->_switchCart(kEmpty);
        QVERIFY(support::spinUntil([&] { return !h.pay()->payPageOpen(); }));
        QCOMPARE(h.nav->depth(), depth);
        // An empty cart opens no page.
        QTest::mouseClick(h.sale->totalButton(), Qt::LeftButton);
        // The direct call goes past the button, so the empty cart must be refused by the opening
        // itself and not only by a disabled control.
        h.pay()->_openPayPage();
        support::spinFor(50);
        QCOMPARE(h.nav->depth(), depth);
    }

    // Straight after an add from the search results its notice is up and the
    // search section closes: the first tap on the total still opens the page.
    void firstTapOnTheTotalAfterAnAddOpensThePage_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("phone") << 390 << 844;
        QTest::newRow("narrow desk") << 860 << 720;
    }
    // Runs the whole path with real clicks in a window, since the point is whether a tap reaches
    // the total while a notice is up and the layout is moving. The two sizes cover a phone and a
    // narrow desk.
    void firstTapOnTheTotalAfterAnAddOpensThePage() {
        QFETCH(int, width);
        QFETCH(int, height);
        stub->onJson("GET", "/products", Json::array({item(101, "Non", 4000).map()}));
        support::NoticeWindow w;
        auto* sale = new SaleMode;
        w.mount(sale, width, height);
        w.root.activateWindow();
        // Keyboard focus is given only in an active window, so the check of the search field would
        // be unreliable without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        QLineEdit* field = sale->searchField();
        support::clickInWindow(field);
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, "non");
        QWidget* tile = nullptr;
        // The tile is looked up again on every turn, as it exists only after the search answer has
        // arrived, and it must be visible before it can be clicked.
        QVERIFY(support::spinUntil([&] { return (tile = sale->findChild<QWidget*>("kassaResult-101")) && tile->isVisible(); }));
        support::clickInWindow(tile);
        QVERIFY(support::spinUntil([&] { return sale->active() && sale->active()->lines.size() == 1; }));
        // The notice has to be up at this moment. Without it the test would pass without covering
        // the case it is meant for.
        QVERIFY(!w.toastTitle().isEmpty());
        support::spinFor(50);
        QVERIFY(sale->totalButton()->live());
        support::clickInWindow(sale->totalButton());
        // The tap is made once and not repeated inside the wait, so a lost first tap shows as a
        // failure after 2 000 ms.
        QVERIFY2(support::spinUntil([&] { return sale->pay()->payPageOpen(); }, 2000), "the first tap on the total was lost");
    }

    void cartsKeepTheirPaymentAcrossSwitchAndRestart() {
        Carts::save(twoCarts());
        {
            // The block ends the first screen's life before the second is built, so the later
            // checks can rest only on what was stored.
            SaleHost h;
            PayPage* page = h.openPage();
            h.pay()->_setPayment("debt");
            DebtFields* d = page->panel()->debtFields();
            d->phoneField()->edit()->setFocus();
            typePhone(d, "977001020");
            QVERIFY(support::spinUntil([&] { return !h.pay()->lookingUp(); }));
            d->nameField()->edit()->setFocus();
            // The trailing blank is deliberate input: the name must be kept exactly as typed, as a
            // trim on each key would make it impossible to write a second word.
            QTest::keyClicks(d->nameField()->edit(), "Shoxrux ");
            h.pay()->_openSplit();
            h.pay()->editSplitAmount("5 000");
            QTest::mouseClick(d->dueField()->chips()[0], Qt::LeftButton);
            QVERIFY(!h.pay()->dueDate().isEmpty());

            // To the other cart: its own method, no split, no due date.
            h.sale->state()->_switchCart(kEmpty);
            // The payment state is one object for all carts, so every field has to be reloaded or
            // cleared at a switch. Anything left over would put one customer's details on
            // another's sale.
            QCOMPARE(h.pay()->payment(), QString("cash"));
            QVERIFY(!h.pay()->splitMethod());
            QCOMPARE(h.pay()->splitAmount(), QString());
            QCOMPARE(h.pay()->dueDate(), QString());
            QCOMPARE(h.pay()->debtPhone(), QString());
            // And back: method, phone and name again; split and date stay cleared.
            h.sale->state()->_switchCart(kFilled);
            // Method, phone and name are fields of the cart and come back with it. The split and
            // the due date belong to the payment in progress and do not.
            QCOMPARE(h.pay()->payment(), QString("debt"));
            QCOMPARE(h.pay()->debtPhone(), QString("97 700 10 20"));
            QCOMPARE(h.pay()->debtName(), QString("Shoxrux "));
            QVERIFY(!h.pay()->splitMethod());
            QCOMPARE(h.pay()->dueDate(), QString());
        }
        const Json stored = storedCart(kFilled);
        QCOMPARE(stored.value("payment", std::string()), std::string("debt"));
        QCOMPARE(stored.value("customerPhone", std::string()), std::string("977001020"));
        QCOMPARE(stored.value("customerName", std::string()), std::string("Shoxrux "));

        // A restart reads them back.
        SaleHost again;
        // Three look-ups are expected in all: the typed number, the return to the debt cart and
        // this new screen. The switch to the empty cart adds none, as it pays in cash.
        QCOMPARE(again.pay()->payment(), QString("debt"));
        QCOMPARE(again.pay()->debtPhone(), QString("97 700 10 20"));
        QCOMPARE(again.pay()->debtName(), QString("Shoxrux "));
        // Typed, back from the other cart, and once after the restart's first frame.
        QVERIFY(support::spinUntil([&] { return lookups() == 3; }));
    }

    void debtCartOfAnotherCashierIsSoldAsCash() {
        signIn(Json::array({"pos"}));
        CartState st = twoCarts("debt");
        // A complete known number is put in the cart, so the zero look-ups at the end are due to
        // the method and not to a missing phone.
        st.carts[0].customerPhone = "901112233";
        Carts::save(st);
        SaleHost h;
        QCOMPARE(h.pay()->payment(), QString("cash"));
        QVERIFY(!h.pay()->_debtInvolved());
        PayPage* page = h.openPage();
        QVERIFY(!page->panel()->methods()->button("debt"));
        QVERIFY(page->panel()->methods()->button("cash")->selected());
        QVERIFY(!page->panel()->debtFields());
        h.pay()->_openSplit();
        QCOMPARE(h.pay()->splitMethod(), std::optional<QString>("card"));
        // This cashier has two methods, cash and card. With cash as the main one, card is the only
        // choice left for the split.
        QCOMPARE(page->panel()->splitBox()->methods()->buttons().size(), 1);
        support::spinFor(50);
        QCOMPARE(lookups(), 0);
        // Stored as cash at the next save.
        h.sale->state()->_commit();
        QCOMPARE(storedCart(kFilled).value("payment", std::string()), std::string("cash"));
    }

    // The page goes over the whole main window and comes back to the kassa tab.
    void inTheMainWindow() {
        Carts::save(twoCarts());
        Navigator root;
        auto* shell = new AppShell;
        root.setFirst(shell);
        // The shared key leads to the outer navigator here, so the page is pushed above the shell
        // with its tabs and not inside the kassa tab.
        toast::navigatorKey().attach(&root);
        root.resize(390, 844);
        root.show();
        Shell::goTab(AppTab::Kassa);
        // The cast gives null while another tab is showing, so the wait ends only when the kassa
        // screen is the tab's body. Its sale part may come later still and has a wait of its own.
        QVERIFY(support::spinUntil([&] { return qobject_cast<KassaScreen*>(shell->tabBody()) != nullptr; }));
        auto* kassa = qobject_cast<KassaScreen*>(shell->tabBody());
        QVERIFY(support::spinUntil([&] { return kassa->sale() != nullptr; }));
        SaleMode* sale = kassa->sale();
        const int depth = root.depth();
        QTest::mouseClick(sale->totalButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return root.findChild<PayPage*>() != nullptr; }));
        QCOMPARE(root.depth(), depth + 1);
        PayPage* page = root.findChild<PayPage*>();
        // A width of 390 equals that of the root window, which shows that the page covers all of
        // it once the layout has settled.
        QVERIFY(support::spinUntil([&] { return page->isVisible() && page->width() == 390; }));
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return root.depth() == depth; }));
        QVERIFY(support::spinUntil([&] { return !sale->pay()->payPageOpen(); }));
        toast::navigatorKey().detach();
    }

    // --- end to end against the demo shop ---------------------------------------------

    void endToEnd() {
        // init() has already started the plain stub and signed in against it. Both must be
        // replaced: first the service, then the session, because the demo shop has its own
        // sign-in.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        Session::logout();
        Session::init();
        QVERIFY(support::signInDemoOwner());
        Carts::save(twoCarts());
        // Forgets the requests made by signing in, so the counts and the check of methods at the
        // end cover the sale screen alone.
        stub->clearRequests();

        SaleHost h;
        QVERIFY(h.sale->totalButton()->live());
        QTest::mouseClick(h.sale->totalButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return h.page() != nullptr; }));
        PayPage* page = h.page();
        QCOMPARE(page->header()->sumShown(), QString("28 000"));
        QCOMPARE(page->header()->discountShown(), QString());

        // Debt, then the phone of a customer the shop knows.
        QTest::mouseClick(page->panel()->methods()->button("debt"), Qt::LeftButton);
        QCOMPARE(h.pay()->payment(), QString("debt"));
        DebtFields* d = page->panel()->debtFields();
        QVERIFY(shown(d));
        QCOMPARE(d->status(), QString("first"));
        d->phoneField()->edit()->setFocus();
        QTest::keyClicks(d->phoneField()->edit(), "901112233");
        QVERIFY(support::spinUntil([&] { return d->status() == "known"; }));
        const auto sent = stub->requestsTo("GET", "/customers/lookup");
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(QString::fromStdString(sent[0].target), QString("/customers/lookup?phone=%2B998901112233"));
        // The look-up must carry the session's token.
        QVERIFY(sent[0].header("authorization").startsWith("Bearer "));
        QVERIFY(shown(d->knownCard()));
        QCOMPARE(d->knownCard()->findChild<QLabel*>("kassaKnownName")->text(), QString("Dilshod Karimov"));
        QCOMPARE(d->knownCard()->findChild<QLabel*>("kassaKnownBalance")->text(), i18n::fmt(185000));
        auto* warning = d->findChild<TrustWarning*>();
        QVERIFY(warning && shown(warning));
        QVERIFY(d->checkShown());

        // A bargain: ten percent off, applied; the header shows it.
        DsButton* pill = page->header()->bargainPill();
        QVERIFY(shown(pill));
        QCOMPARE(pill->label(), i18n::t("bargainOpen"));
        QTest::mouseClick(pill, Qt::LeftButton);
        BargainBody* body = nullptr;
        QVERIFY(support::spinUntil([&] { return (body = h.nav->findChild<BargainBody*>()) != nullptr; }));
        // The second chip takes ten percent off: 28 000 − 2 800 = 25 200, which is filled into the
        // field and takes effect only when it is applied.
        QTest::mouseClick(body->chips()[1], Qt::LeftButton);
        QCOMPARE(body->field()->text(), QString("25 200"));
        QTest::mouseClick(body->applyButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return h.active()->discount > 0; }));
        QCOMPARE(carts::cartTotal(*h.active()), int64_t(25200));
        QCOMPARE(page->header()->sumShown(), QString("25 200"));
        QCOMPARE(page->header()->discountShown(), i18n::fmt(28000) + " " + i18n::t("bargainOff") + " −" + i18n::fmt(2800));
        QCOMPARE(pill->label(), i18n::t("bargainEdit"));
        // The cart stores the discount as an amount, 2 800, not as a percentage or as the new
        // total. The total of 25 200 is worked out from it.
        QCOMPARE(storedCart(kFilled).value("discount", int64_t(0)), int64_t(2800));
        // Nothing was written to the service: the payment and the bargain stay in the cart until the sale.
        for (const auto& r : stub->requests()) QVERIFY2(r.method == "GET", r.target.c_str());
        // The bargain changes the screen's state while the phone is filled in. The count is still
        // one, so such a change does not repeat the look-up.
        QCOMPARE(int(stub->requestsTo("GET", "/customers/lookup").size()), 1);
    }
};

QTEST_MAIN(TstPayPanel)
#include "tst_pay_panel.moc"
