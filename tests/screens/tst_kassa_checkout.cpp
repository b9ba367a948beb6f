// Recording a sale from the sale screen against the stand-in service: the
// request of each payment kind as raw bodies, the refusals that send nothing,
// selling into minus stock with the same key, a double tap, what success and
// refusal leave in the cart store and the key map, an offline sale, the
// after-sale step and its sheet, the reloads after a sale, the goal line, an
// answer that comes after the screen has gone, and a scanned sale end to end.
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/checkout.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/net.h"
#include "core/offline_cache.h"
#include "core/outbox.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/cart_line_tile.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "screens/kassa/sell_anyway_sheet.h"
#include "shell/pending_page.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/toast.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/recording_prints.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Stock defaults to 50, well above what the carts here take, so short stock comes only from a
// reply that states it. Amounts are whole so'm passed as double.
Product good(int64_t id, const char* name, double price, double stock = 50) {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", "dona"}});
}

// Both ids need more than 32 bits, so a cart id cut to int anywhere on the way to the store or the
// key map would no longer match.
constexpr int64_t kSold = 176580000000001LL;
constexpr int64_t kOther = 176580000000002LL;
// A fragment without the outer braces, to be joined into the expected bodies. The bodies are
// compared as raw text, so the order of the keys counts, and no line carries a price because the
// cart has no discount.
const char* kItems = R"("items":[{"product_id":101,"qty":1},{"product_id":102,"qty":2}])";

// The cart to sell (a loaf and two litres of milk, 28 000) and, unless alone, a second one with a line.
CartState saleCarts(bool alone = false, int64_t discount = 0) {
    // The lines come to 4 000 + 2 × 12 000 = 28 000, the number that the replies, toasts and
    // sheets below are checked against. Changing a price or quantity here means changing those as
    // well.
    CartState st;
    Cart a(kSold, 1);
    a.lines = {CartLine(good(101, "Non", 4000), 1), CartLine(good(102, "Sut 1 l", 12000), 2)};
    // The discount is an amount for the whole cart, not a percentage and not per line.
    a.discount = discount;
    st.carts = {a};
    if (!alone) {
        Cart b(kOther, 2);
        b.lines = {CartLine(good(103, "Coca-Cola 1.5 l", 14000), 1)};
        st.carts.push_back(b);
    }
    // The cart to be sold is the active one. The second cart stays parked and should become active
    // once the first is sold.
    st.activeId = a.id;
    return st;
}

// The store is flushed before its file is read, since a write still pending would otherwise be
// missed. A file that can't be opened or isn't a JSON object gives an empty object, so a missing
// key and a missing file look alike to the callers.
Json prefs() {
    Store::flush();
    QFile f(Store::filePath());
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    const auto p = json::parse(f.readAll());
    return p && p->is_object() ? *p : Json::object();
}

// A stored document of the preferences, parsed.
Json storedDoc(const char* key) {
    // Each document is kept as JSON text inside a string value, so it's parsed a second time here.
    // A missing key, a value that isn't a string and text that doesn't parse all give a null Json,
    // which callers must check for before they index it.
    const Json p = prefs();
    if (!p.contains(key) || !p[key].is_string()) return Json();
    const auto doc = json::parse(QByteArray::fromStdString(p[key].get<std::string>()));
    return doc ? *doc : Json();
}

// An empty list means either no stored document or one without carts. The signed-out case relies
// on this, as it accepts both.
QList<int64_t> storedCartIds() {
    QList<int64_t> ids;
    const Json doc = storedDoc(Carts::kKey);
    if (doc.is_object() && doc.contains("carts"))
        for (const auto& c : doc["carts"]) ids << c.value("id", int64_t(0));
    return ids;
}

// The map's keys are cart ids as decimal text, so the id is turned into a string before the
// lookup.
bool uidKept(int64_t cartId) {
    const Json doc = storedDoc("velkor.saleuid.v1");
    return doc.is_object() && doc.contains(std::to_string(cartId));
}

// The body without its last key, which must be "client_uid"; the uid goes to uid.
QString bodyWithoutUid(const std::string& raw, QString* uid = nullptr) {
    // The marker is 15 characters long and the tail after the uid is the two characters "}, which
    // makes 17. For {"a":1,"client_uid":"k1"} the marker is at 6 and the size is 25, so the uid
    // starts at 21 and is 25 - 6 - 17 = 2 long.
    const auto at = raw.rfind(",\"client_uid\":\"");
    // A body without the marker comes back as a message holding the raw text, so the caller's
    // comparison fails and prints what was sent. An empty body ends here too, before back() is
    // reached, and uid is left as it was.
    if (at == std::string::npos || raw.back() != '}') return QString::fromStdString("no uid last: " + raw);
    if (uid) *uid = QString::fromStdString(raw.substr(at + 15, raw.size() - at - 17));
    // The cut also takes the closing brace, so it's put back to leave a whole object for
    // comparison.
    return QString::fromStdString(raw.substr(0, at) + "}");
}

// The sale's detail as the service reads it back: the goods of saleCarts at the total given.
Json detailOf(int64_t total, Json payments = nullptr) {
    // The loaf's price is what remains after two milks at 12 000: a total of 28 000 gives 4 000
    // and 28 500 gives 4 500, so the lines add up to the total. The payment type stays cash
    // whatever the payments say.
    Json d{{"id", 9001}, {"created_at", "2026-12-15T14:05:00+05:00"}, {"total", total}, {"discount", 0},
           {"payment_type", "cash"},
           {"items", Json::array({{{"name", "Non"}, {"qty", 1}, {"price", total - 24000}, {"unit", "dona"}},
                                  {{"name", "Sut 1 l"}, {"qty", 2}, {"price", 12000}, {"unit", "dona"}}})},
           {"customer", nullptr}, {"seller", {{"name", "Akmal Karimov"}}}, {"shop", {{"name", "Baraka do'koni"}}}};
    // Without payments the key is left out entirely, not sent as null, so the detail has the form
    // of a sale that was never split.
    if (!payments.is_null()) d["payments"] = std::move(payments);
    return d;
}

// The goods of saleCarts as the service lists them now: the loaf and the cola dearer.
Json repriced() {
    // With these prices the first cart of saleCarts comes to 4 500 + 24 000 = 28 500 and the
    // parked one to 15 000. The milk keeps its price, which makes it the line that must show no
    // notice, and the loaf's stock of 55 shows whether stock is taken over too.
    return Json::array({{{"id", 101}, {"name", "Non"}, {"sell_price", 4500}, {"stock", 55}, {"unit", "dona"}},
                        {{"id", 102}, {"name", "Sut 1 l"}, {"sell_price", 12000}, {"stock", 50}, {"unit", "dona"}},
                        {{"id", 103}, {"name", "Coca-Cola 1.5 l"}, {"sell_price", 15000}, {"stock", 50}, {"unit", "dona"}}});
}

// The sale screen as the first page of the root navigator, with the toasts over it.
struct Desk {
    std::unique_ptr<Navigator> root = std::make_unique<Navigator>();
    std::unique_ptr<Messenger> messenger;
    // A QPointer, because the navigator destroys the screen with itself. After close() this reads
    // as null rather than pointing at a deleted widget.
    QPointer<SaleMode> sale = new SaleMode;
    // Creating a Desk builds the screen, so whatever it should load from the store has to be saved
    // before. The toast keys are global, so two Desks must not be open at once: closing the older
    // one would detach the keys of the newer.
    Desk() {
        root->setFirst(sale);
        toast::navigatorKey().attach(root.get());
        messenger = std::make_unique<Messenger>(root.get());
        toast::messengerKey().attach(messenger.get());
        root->resize(390, 844);
        root->show();
        // Runs the event loop for a moment, so that work queued by building and showing the screen
        // gets its turn before the test touches it.
        support::spinFor(20);
    }
    ~Desk() { close(); }
    // May be called more than once: after the first call root is null and the rest is skipped. The
    // keys are detached before the objects they refer to are destroyed, and the messenger goes
    // before the navigator it was built on.
    void close() {
        if (!root) return;
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
        messenger.reset();
        root.reset();
    }
    PayState* pay() const { return sale->pay(); }
    // Gives an empty string both when no notice is showing and after close(), so an empty title
    // can be compared as "nothing was said".
    QString toastTitle() const {
        auto* n = messenger ? messenger->current() : nullptr;
        return n ? n->title() : QString();
    }
    QString toastSubtitle() const {
        auto* n = messenger ? messenger->current() : nullptr;
        return n ? n->subtitle() : QString();
    }
    // Searches the widget tree, so it can still find a sheet that has been hidden but not yet
    // deleted. Tests that close the sheet therefore accept either null or not visible.
    AfterSaleBody* sheet() const { return root ? root->findChild<AfterSaleBody*>() : nullptr; }
    // Runs the event loop until the whole checkout coroutine has ended, so replies and store
    // changes it waits for are in place on return. Tests that must act while a sale is under way
    // call _checkout() themselves and keep the task.
    void checkout() { support::await(pay()->_checkout()); }
};

} // namespace

// Each test saves carts to the store, opens a Desk on them, drives its PayState, and then reads
// what the stub service recorded and what the store holds. The service, the temporary home and the
// session are set up anew by init() for each data row, so no cart, key or request carries over.
class TstKassaCheckout : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    std::vector<support::StubReply> saleReplies;  // answered in turn; the last one repeats
    // Set by the test and read in the POST /sales handler, hence atomic. While it's above zero a
    // sale stays unanswered long enough for the test to do something in between.
    std::atomic<int> saleDelayMs{0};
    // The number of sales the handler has answered, used as the index into saleReplies. Only
    // init() sets it back to zero, so replies should be chosen before the first sale of a test.
    std::atomic<int> saleNo{0};

    // The "employee" key is what tells an employee's session from the owner's, and permissions are
    // ignored without it. The same document is served at /me and given to the session, so a later
    // read of /me can't change who is signed in.
    void signIn(bool employee = false, Json permissions = Json::array({"pos", "pos_debt"})) {
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        if (employee) shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", permissions}};
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess("tok", shop));
    }
    // Replaces the whole list and takes the lock the handler uses. The list must hold at least one
    // reply, since the handler repeats the last one.
    void answerSales(std::vector<support::StubReply> replies) {
        std::lock_guard l(mu);
        saleReplies = std::move(replies);
    }
    std::vector<support::RecordedRequest> sales() const { return stub->requestsTo("POST", "/sales"); }
    // The total matches that of saleCarts(), so by default the service books exactly what the cart
    // showed.
    static support::StubReply saved(int64_t id = 9001) {
        return support::StubReply::json({{"id", id}, {"total", 28000}, {"payment_type", "cash"}}, 201);
    }
    // Stock left after the sale would be 1 - 2 = -1 for the milk and 0 - 1 = -1 for the loaf. The
    // second item has no name on purpose of the fixture's data, which shows up later as an empty
    // part in the toast's list.
    static support::StubReply shortOfStock() {
        return support::StubReply::json({{"error", "insufficient_stock"},
                                         {"message", "Qoldiq yetarli emas"},
                                         {"items", Json::array({{{"product_id", 102}, {"name", "Sut 1 l"}, {"stock", 1}, {"qty", 2}},
                                                                {{"product_id", 101}, {"stock", 0}, {"qty", 1}}})}},
                                        409);
    }

private slots:
    // The language is needed before init() as well: Qt Test calls the _data functions ahead of
    // init(), and several rows there already store translated texts.
    void initTestCase() { I18n::setLang(QStringLiteral("uz")); }
    void init() {
        // The shared state is reset first, then the store gets a fresh home, and only then is the
        // service started and the session opened. The language is set again because it was set
        // before that reset.
        support::resetAll();
        home = std::make_unique<support::TempHome>();
        I18n::setLang(QStringLiteral("uz"));
        saleDelayMs = 0;
        saleNo = 0;
        answerSales({saved()});
        QVERIFY(startService());
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 100000}}}, {"daily_goal", 1000000}});
        stub->onJson("GET", "/me/kpi", {{"employee", {{"id", 3}, {"name", "Dilnoza"}}}, {"plan", {{"plan_amount", 45000000}}}});
        stub->onJson("GET", "/customers/lookup", {{"customer", nullptr}});
        // The delay is slept before the lock is taken, so a slow sale doesn't block answerSales()
        // meanwhile.
        stub->on("POST", "/sales", [this](const support::RecordedRequest&) {
            if (const int ms = saleDelayMs; ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::lock_guard l(mu);
            const size_t n = size_t(saleNo++);
            // With two replies the requests numbered 0, 1 and 2 get replies 0, 1 and 1, so a test
            // lists only the answers that differ.
            return saleReplies[std::min(n, saleReplies.size() - 1)];
        });
        // The detail that the after-sale step reads for the id given by saved(). Its total is the
        // cart's 28 000, so the sheet reports no difference unless a test registers another
        // detail.
        stub->onJson("GET", "/sales/9001",
                     {{"id", 9001}, {"created_at", "2026-12-15T14:05:00+05:00"}, {"total", 28000}, {"discount", 0},
                      {"payment_type", "cash"},
                      {"items", Json::array({{{"name", "Non"}, {"qty", 1}, {"price", 4000}, {"unit", "dona"}},
                                             {{"name", "Sut 1 l"}, {"qty", 2}, {"price", 12000}, {"unit", "dona"}}})},
                      {"customer", nullptr}, {"seller", {{"name", "Akmal Karimov"}}}, {"shop", {{"name", "Baraka do'koni"}}}});
        stub->onJson("POST", "/sales/9001/receipt", {{"sent", true}});
        // Signing in comes last, when answers for everything above are registered.
        signIn();
    }
    void cleanup() {
        // Gives replies and tasks still on their way time to finish while the service is running,
        // before it's stopped.
        support::spinFor(100);
        clock_::reset();
        stopService();
    }

    // --- the request ---------------------------------------------------------------------

    void requestKinds_data() {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("split");   // the second method; empty: no split
        QTest::addColumn<QString>("amount");  // typed split amount
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        // Zero is a value of its own here: the customer is found but has no usable id.
        QTest::addColumn<int>("knownId");     // -1: no known customer
        QTest::addColumn<QString>("due");
        QTest::addColumn<int>("discount");
        QTest::addColumn<QString>("body");
        const QString items = QString::fromLatin1(kItems);
        const QString typed = R"("customer_name":"Rustam aka","customer_phone":"+998901234567")";
        QTest::newRow("cash") << "cash" << "" << "" << "" << "" << -1 << "" << 0
                              << "{" + items + R"(,"payment_type":"cash"})";
        QTest::newRow("card") << "card" << "" << "" << "" << "" << -1 << "" << 0
                              << "{" + items + R"(,"payment_type":"card"})";
        // The typed nine digits are sent with +998 in front, and the name is sent without its
        // outer spaces.
        QTest::newRow("debt, typed customer, no due date")
            << "debt" << "" << "" << "901234567" << "  Rustam aka " << -1 << "" << 0
            << "{" + items + R"(,"payment_type":"debt",)" + typed + "}";
        // The name field is left empty, so the name in the body has to come from the known
        // customer. The date typed as day.month.year is sent as year-month-day.
        QTest::newRow("debt, known customer with an empty name field, due date")
            << "debt" << "" << "" << "901112233" << "" << 41 << "25.12.2026" << 0
            << "{" + items +
                   R"(,"payment_type":"debt","customer_id":41,"customer_name":"Dilshod Karimov","customer_phone":"+998901112233","due_date":"2026-12-25"})";
        // With an id of 0 the customer_id key is left out altogether, while the known name and
        // phone are still sent.
        QTest::newRow("known customer without an id sends none")
            << "debt" << "" << "" << "901112233" << "" << 0 << "" << 0
            << "{" + items +
                   R"(,"payment_type":"debt","customer_name":"Dilshod Karimov","customer_phone":"+998901112233"})";
        // The typed amount belongs to the first method and the second gets the rest: 28 000 - 10
        // 000 = 18 000. The payment_type stays that of the first method.
        QTest::newRow("split cash with card")
            << "cash" << "card" << "10 000" << "" << "" << -1 << "" << 0
            << "{" + items + R"(,"payment_type":"cash","payments":[{"method":"cash","amount":10000},{"method":"card","amount":18000}]})";
        // A debt part of 28 000 - 8 000 = 20 000 is enough to make the customer fields part of the
        // body, although the main method is card.
        QTest::newRow("split card with debt")
            << "card" << "debt" << "8 000" << "901234567" << "Rustam aka" << -1 << "" << 0
            << "{" + items +
                   R"(,"payment_type":"card","payments":[{"method":"card","amount":8000},{"method":"debt","amount":20000}],)" +
                   typed + "}";
        // When debt is the main method the typed amount is what gets paid in cash, and the debt
        // takes the remaining 18 000. The payments list then has the cash part first, though
        // payment_type still says debt.
        QTest::newRow("debt first, the rest paid in cash")
            << "debt" << "cash" << "10 000" << "901234567" << "Rustam aka" << -1 << "" << 0
            << "{" + items +
                   R"(,"payment_type":"debt","payments":[{"method":"cash","amount":10000},{"method":"debt","amount":18000}],)" +
                   typed + "}";
        // 2 800 off 28 000 is a tenth, so the unit prices become 3 600 and 10 800, and 3 600 + 2 ×
        // 10 800 = 25 200. The bargain travels only in the line prices: there is no discount key.
        QTest::newRow("cash with a bargain sends the prices")
            << "cash" << "" << "" << "" << "" << -1 << "" << 2800
            << R"({"items":[{"product_id":101,"qty":1,"price":3600},{"product_id":102,"qty":2,"price":10800}],"payment_type":"cash"})";
    }
    void requestKinds() {
        QFETCH(QString, payment);
        QFETCH(QString, split);
        QFETCH(QString, amount);
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(int, knownId);
        QFETCH(QString, due);
        QFETCH(int, discount);
        QFETCH(QString, body);
        // Saved before the Desk is made, because the screen takes its carts from the store.
        Carts::save(saleCarts(false, discount));
        Desk d;
        d.pay()->_setPayment(payment);
        // The split has to be open and its second method chosen before the amount is typed, the
        // order a cashier would follow.
        if (!split.isEmpty()) {
            d.pay()->_openSplit();
            d.pay()->_pickSplitMethod(split);
            d.pay()->editSplitAmount(amount);
        }
        if (!phone.isEmpty()) d.pay()->editDebtPhone(phone);
        if (!name.isEmpty()) d.pay()->editDebtName(name);
        // The answer is set directly and after the phone is typed. The stub's own lookup says
        // there is no customer, so it couldn't supply this one.
        if (knownId >= 0)
            d.pay()->setLookupAnswer_(Customer(Json{{"id", knownId}, {"name", "Dilshod Karimov"}, {"phone", "+998901112233"}}));
        if (!due.isEmpty()) d.pay()->editDueDate(due);
        // The counter runs on across tests, so only the difference from here is compared.
        const int checkouts = sale_core::checkoutCount();
        d.checkout();
        QVERIFY(support::spinUntil([&] { return sales().size() == 1; }));
        QString uid;
        // The texts are compared character for character, so key order, number format and left-out
        // keys are all checked. A body whose last key isn't client_uid fails here as well.
        QCOMPARE(bodyWithoutUid(sales()[0].body, &uid), body);
        QVERIFY(!uid.isEmpty());
        // Through the shared checkout, once.
        QCOMPARE(sale_core::checkoutCount(), checkouts + 1);
        // Either sign will do, as the sheet may have followed the toast by now. Waiting for one
        // lets the sale finish before the Desk is destroyed.
        QVERIFY(support::spinUntil([&] { return d.toastTitle() == i18n::t("saleSaved") || d.sheet(); }));
    }

    void refusalsSendNothing_data() {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("split");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("toast");
        const QString badDate = "Sana noto'g'ri";
        // A name is given, so the missing ninth digit is the only thing left to refuse.
        QTest::newRow("8 phone digits, a name typed") << "debt" << "" << "" << "90123456" << "Rustam" << "" << i18n::t("phoneRequired");
        // A name of spaces alone counts as no name, even with a full phone number.
        QTest::newRow("no known customer, blank name") << "debt" << "" << "" << "901234567" << "   " << "" << i18n::t("debtNeedsCustomer");
        QTest::newRow("split without an amount") << "cash" << "card" << "" << "" << "" << "" << i18n::t("splitNeedsAmount");
        // 50 000 is more than the 28 000 due, so nothing would remain for the card.
        QTest::newRow("split amount above the total") << "cash" << "card" << "50 000" << "" << "" << "" << i18n::t("splitNothingLeft");
        // The date has all its digits and is refused only because February has no 31st day. The
        // next two rows cover a date that is incomplete and one that is whole but too far off.
        QTest::newRow("no such day") << "debt" << "" << "" << "901234567" << "Rustam" << "31.02.2025" << badDate;
        QTest::newRow("four digits of a date") << "debt" << "" << "" << "901234567" << "Rustam" << "12.03" << badDate;
        QTest::newRow("year out of range") << "debt" << "" << "" << "901234567" << "Rustam" << "01.01.2200" << badDate;
    }
    void refusalsSendNothing() {
        QFETCH(QString, payment);
        QFETCH(QString, split);
        QFETCH(QString, amount);
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(QString, due);
        QFETCH(QString, toast);
        Carts::save(saleCarts());
        Desk d;
        d.pay()->_setPayment(payment);
        if (!split.isEmpty()) {
            d.pay()->_openSplit();
            d.pay()->_pickSplitMethod(split);
            d.pay()->editSplitAmount(amount);
        }
        d.pay()->editDebtPhone(phone);
        d.pay()->editDebtName(name);
        d.pay()->editDueDate(due);
        // An unchanged count shows that the refusal came before the shared checkout was entered,
        // not from inside it.
        const int checkouts = sale_core::checkoutCount();
        d.checkout();
        QCOMPARE(d.toastTitle(), toast);
        QCOMPARE(sale_core::checkoutCount(), checkouts);
        QVERIFY(!d.pay()->busy());
        // A request sent in spite of the refusal would need a moment to arrive, so the event loop
        // runs before the zero is checked.
        support::spinFor(50);
        QCOMPARE(int(sales().size()), 0);
        QCOMPARE(d.sale->carts().carts.size(), 2);
    }

    // Nothing to sell, or no right to sell on debt: no request either.
    void emptyCartsAndDebtWithoutTheRight() {
        {
            // The cart still has its two lines, but with quantity 0 neither is sold. Such a
            // checkout ends without even a toast. The inner block destroys this Desk before the
            // next one attaches to the same toast keys.
            CartState st = saleCarts(true);
            st.carts[0].lines[0].qty = 0;
            st.carts[0].lines[1].qty = 0;
            Carts::save(st);
            Desk d;
            d.checkout();
            QCOMPARE(d.toastTitle(), QString());
        }
        // The "pos" right allows selling but "pos_debt" is missing, so a debt that would otherwise
        // be complete has to be refused.
        signIn(true, Json::array({"pos"}));
        Carts::save(saleCarts());
        Desk d;
        // Set past the panel, as a cart stored by a cashier with the right would be.
        d.pay()->_setPayment("debt");
        d.pay()->editDebtPhone("901234567");
        d.pay()->editDebtName("Rustam aka");
        d.checkout();
        // Unlike the empty cart, this refusal must say something to the cashier, whatever the
        // wording.
        QVERIFY(!d.toastTitle().isEmpty());
        support::spinFor(50);
        QCOMPARE(int(sales().size()), 0);
    }

    // --- short stock --------------------------------------------------------------------

    void sellAnywayResendsTheSameKey_data() {
        QTest::addColumn<bool>("sell");
        QTest::newRow("sell anyway") << true;
        QTest::newRow("declined") << false;
    }
    void sellAnywayResendsTheSameKey() {
        QFETCH(bool, sell);
        // The declined row uses only the first reply. The second is for the repeated request.
        answerSales({shortOfStock(), saved()});
        // Installed before the checkout, since it's the checkout that opens this sheet when the
        // service reports short stock.
        sell_anyway_sheet::install();
        Carts::save(saleCarts());
        Desk d;
        const int checkouts = sale_core::checkoutCount();
        // The task is kept and not awaited yet: it stays suspended on the sheet's question, and
        // waiting for it here would never get as far as the click that answers it.
        QCoro::Task<void> selling = d.pay()->_checkout();
        SellAnywayBody* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = d.root->findChild<SellAnywayBody*>()) != nullptr; }));
        // The button is free again while the question is open.
        QVERIFY(!d.pay()->busy());
        // What would remain of each product, from the reply's numbers: 1 - 2 and 0 - 1.
        QCOMPARE(sheet->afterTexts(), QStringList({"-1 ta", "-1 ta"}));
        QTest::mouseClick(sell ? sheet->sellButton() : sheet->cancelButton(), Qt::LeftButton);
        support::await(std::move(selling));
        if (sell) {
            QVERIFY(support::spinUntil([&] { return sales().size() == 2; }));
            QString first, second;
            const QString a = bodyWithoutUid(sales()[0].body, &first);
            const QString b = bodyWithoutUid(sales()[1].body, &second);
            // The repeat is the same sale, so it must carry the same key. A new key would make it
            // look like a second one.
            QCOMPARE(first, second);
            QVERIFY(!a.contains("allow_negative"));
            // Apart from the flag the second body equals the first. chopped(1) drops the closing
            // brace so the flag can be added at the end, which places it right before client_uid
            // in the raw body.
            QCOMPARE(b, a.chopped(1) + R"(,"allow_negative":true})");
            // Both attempts pass through the shared checkout, so the count rises by two here and
            // by one when the cashier declines.
            QCOMPARE(sale_core::checkoutCount(), checkouts + 2);
            QVERIFY(support::spinUntil([&] { return !d.sale->carts().carts.isEmpty() && d.sale->active()->id == kOther; }));
            QVERIFY(!uidKept(kSold));
        } else {
            support::spinFor(50);
            QCOMPARE(int(sales().size()), 1);
            QCOMPARE(sale_core::checkoutCount(), checkouts + 1);
            QCOMPARE(d.toastTitle(), i18n::t("stockNotEnough"));
            // The second item of the reply had no name, which leaves nothing after the comma.
            QCOMPARE(d.toastSubtitle(), QString("Sut 1 l, "));
            QCOMPARE(d.sale->active()->id, kSold);
            // The cart wasn't sold, so its key stays for the next attempt.
            QVERIFY(uidKept(kSold));
        }
        QVERIFY(!d.pay()->busy());
    }

    // --- busy, success and failure -------------------------------------------------------

    void doubleTapSendsOnce() {
        // Keeps the first sale unanswered while the second tap is made.
        saleDelayMs = 300;
        Carts::save(saleCarts());
        Desk d;
        QCoro::Task<void> first = d.pay()->_checkout();
        // Checked without running the event loop in between, so the busy flag has to be set before
        // the coroutine first suspends. Set any later, a quick second tap could get through.
        QVERIFY(d.pay()->busy());
        d.checkout();  // returns at once
        support::await(std::move(first));
        QCOMPARE(int(sales().size()), 1);
    }

    void successAndFailureInTheStore_data() {
        QTest::addColumn<bool>("alone");
        QTest::newRow("another cart is left") << false;
        QTest::newRow("the only cart") << true;
    }
    void successAndFailureInTheStore() {
        QFETCH(bool, alone);
        // The first sale is refused with a server error and the second is booked, so one Desk goes
        // through both outcomes.
        answerSales({support::StubReply::json({{"error", "server"}, {"message", "Ichki xato"}}, 500), saved()});
        Carts::save(saleCarts(alone));
        Desk d;
        d.checkout();
        // Refused: the cart, its lines and its key stay; the same content sends the same key again.
        QCOMPARE(d.sale->active()->id, kSold);
        QCOMPARE(d.sale->active()->lines.size(), 2);
        QVERIFY(uidKept(kSold));
        QVERIFY(!d.pay()->busy());
        d.checkout();
        QCOMPARE(int(sales().size()), 2);
        QString k1, k2;
        bodyWithoutUid(sales()[0].body, &k1);
        bodyWithoutUid(sales()[1].body, &k2);
        QCOMPARE(k1, k2);
        // Sold: the toast, the cart and its key gone, the next cart active and stored.
        // The refusal's notice leaves first.
        QVERIFY(support::spinUntil([&] { return d.toastTitle() == i18n::t("saleSaved"); }));
        QCOMPARE(d.toastSubtitle(), i18n::fmt(28000));
        QVERIFY(!uidKept(kSold));
        QVERIFY(!d.pay()->busy());
        const CartState& now = d.sale->carts();
        QCOMPARE(now.carts.size(), 1);
        // The store isn't left without a cart: when the only one is sold, an empty one with a new
        // id takes its place and the numbering starts at 1 again.
        if (alone) {
            QVERIFY(now.carts[0].id != kSold);
            QCOMPARE(now.carts[0].no, 1);
            QVERIFY(now.carts[0].lines.isEmpty());
        } else {
            QCOMPARE(now.carts[0].id, kOther);
        }
        QCOMPARE(d.sale->active()->id, now.carts[0].id);
        // What was written to the file must agree with what the screen holds, or the sold cart
        // would return at the next start.
        QCOMPARE(storedCartIds(), QList<int64_t>{now.carts[0].id});
    }

    void debtSaleToastAndReloads() {
        answerSales({saved()});
        // An employee's session, because the KPI is requested only for an employee.
        signIn(true);
        Carts::save(saleCarts());
        Desk d;
        // Waits for the first load, so that a count of two further down can only mean a reload
        // after the sale.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/kpi").size() == 1; }));
        const int version = Session::dataVersion();
        d.pay()->_setPayment("debt");
        d.pay()->editDebtPhone("901234567");
        d.pay()->editDebtName("Rustam aka");
        d.checkout();
        QCOMPARE(d.toastSubtitle(), i18n::fmt(28000) + " · " + i18n::t("writtenToDebts"));
        // A higher data version is how other screens learn that their data is out of date.
        QVERIFY(Session::dataVersion() > version);
        QVERIFY(support::spinUntil([&] {
            return stub->requestsTo("GET", "/dashboard").size() == 2 && stub->requestsTo("GET", "/me/kpi").size() == 2;
        }));
        // The next cart is paid as it was stored, the split and due date cleared.
        QCOMPARE(d.pay()->payment(), QString("cash"));
        QVERIFY(!d.pay()->splitMethod());
        QCOMPARE(d.pay()->dueDate(), QString());
    }

    // A KPI left from an employee is gone at the owner's next load, without a request.
    void ownerLoadClearsTheKpi() {
        signIn(true);
        Carts::save(saleCarts());
        Desk d;
        QVERIFY(support::spinUntil([&] { return d.sale->myKpi().has_value(); }));
        // The session changes while the screen stays open, so the employee's KPI is still in its
        // state. The reload after the sale is what has to clear it.
        signIn(false);
        d.checkout();
        QVERIFY(support::spinUntil([&] { return !d.sale->myKpi().has_value(); }));
        // The one request is from the employee's load. The owner's reload adds none.
        QCOMPARE(int(stub->requestsTo("GET", "/me/kpi").size()), 1);
    }

    void offlineSaleIsKeptWithoutASheet() {
        Carts::save(saleCarts());
        Desk d;
        // Lets the first loads be answered before the service is put out of reach.
        support::spinFor(100);
        // No service to reach: the sale goes to the outbox.
        Api::setBaseEndpoint("http://127.0.0.1:1");
        // Marks the connection as lost as well, so the sale is queued at once and the stub sees no
        // request.
        Net::markOffline();
        d.pay()->setPrintAfterSale(true);
        d.checkout();
        QCOMPARE(int(sales().size()), 0);
        QVERIFY(support::spinUntil([&] { return d.sale->active()->id == kOther; }));
        QCOMPARE(Outbox::waiting(), 1);
        // The cart is finished once its sale is in the outbox, so its key is dropped just as after
        // a sale the service answered.
        QVERIFY(!uidKept(kSold));
        support::spinFor(100);
        QVERIFY(!d.sheet());
        // A queued sale has no id from the service yet, so there is no detail to read and no sheet
        // to show.
        QCOMPARE(int(stub->requestsTo("GET", "/sales/9001").size()), 0);
        // Asked to print: told that it could not be printed now.
        QVERIFY(support::spinUntil([&] { return !d.toastTitle().isEmpty() && d.toastTitle() != i18n::t("saleSaved"); }));
    }

    // --- after the sale ------------------------------------------------------------------

    void afterSaleReadsPrintsSendsAndShowsTheSheet() {
        auto prints = std::make_shared<support::RecordingPrints>();
        // The test keeps its own share of the recorder, so it can read the titles after handing it
        // to the print service.
        pdf_print::setService(prints);
        Carts::save(saleCarts());
        Desk d;
        d.pay()->setPrintAfterSale(true);
        d.pay()->setTelegramAfterSale(true);
        // More than the 28 000 due. The field belongs to this sale alone and must be empty for the
        // next one, which is checked right after the checkout.
        d.pay()->editCashGiven("50 000");
        d.checkout();
        QCOMPARE(d.pay()->cashGiven(), QString());
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        QCOMPARE(int(stub->requestsTo("GET", "/sales/9001").size()), 1);
        // One print and one receipt: each step that was switched on runs exactly once.
        QVERIFY(support::spinUntil([&] { return prints->titles.size() == 1 && stub->requestsTo("POST", "/sales/9001/receipt").size() == 1; }));
        AfterSaleBody* s = d.sheet();
        QCOMPARE(s->titleShown(), QString("Sotuv yakunlandi"));
        QCOMPARE(s->totalShown(), QString("28 000"));
        // The time is taken from the detail's created_at and the number is the sale's id, so both
        // depend on the detail having been read.
        QCOMPARE(s->lineShown(), i18n::t("payCash") + " · 14:05 · chek №9001");
        QCOMPARE(s->tiles().size(), 3);
        QCOMPARE(s->newCartButton()->label(), i18n::t("newCart"));
        // The next cart is already active under the sheet; the button only closes it.
        QCOMPARE(d.sale->active()->id, kOther);
        QTest::mouseClick(s->newCartButton(), Qt::LeftButton);
        // Closing may hide the sheet before it's deleted, so either state counts as closed.
        QVERIFY(support::spinUntil([&] { return d.sheet() == nullptr || !d.sheet()->isVisible(); }));
    }

    void afterSaleWithoutADetail_data() {
        QTest::addColumn<bool>("asked");
        QTest::newRow("nothing asked: quiet") << false;
        QTest::newRow("print asked: told") << true;
    }
    void afterSaleWithoutADetail() {
        QFETCH(bool, asked);
        // The sale itself is booked and only the reading of its detail fails, so this must not
        // look like a failed sale.
        stub->onJson("GET", "/sales/9001", {{"error", "not_found"}, {"message", "Savdo topilmadi"}}, 404);
        Carts::save(saleCarts());
        Desk d;
        d.pay()->setPrintAfterSale(asked);
        d.checkout();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/sales/9001").size() == 1; }));
        support::spinFor(100);
        QVERIFY(!d.sheet());
        // With nothing asked, the last toast is still the one for the saved sale. With printing
        // asked, another must have replaced it, as the cashier is waiting for paper.
        QCOMPARE(d.toastTitle() != i18n::t("saleSaved"), asked);
    }

    // --- one price -----------------------------------------------------------------------

    // Lines parked at yesterday's prices take the service's: the line tells the change and the
    // total follows before payment; the parked cart follows too, and the store keeps them.
    void parkedLinesTakeTheServicesPrices() {
        stub->onJson("GET", "/products", repriced());
        // The answer states the new total, so it agrees with the cart once the cart has taken the
        // new prices. With 28 000 here the toast would report a difference.
        answerSales({support::StubReply::json({{"id", 9001}, {"total", 28500}, {"payment_type", "cash"}}, 201)});
        stub->onJson("GET", "/sales/9001", detailOf(28500));
        Carts::save(saleCarts());
        Desk d;
        // 4 500 + 2 × 12 000. The total is waited for, because the prices arrive only with the
        // reply to the product list.
        QVERIFY(support::spinUntil([&] { return d.sale->totalButton()->total() == 28500; }));
        CartLineTile* loaf = d.sale->lineTile(101);
        QVERIFY(loaf);
        QCOMPARE(loaf->info()->price(), cart_lines::linePriceText(Product(repriced()[0])));
        QVERIFY(loaf->info()->price().contains("4 500"));
        QCOMPARE(loaf->info()->notice(), QString("Narx o'zgardi (avval 4\u00a0000)"));
        // The milk's price is the same in both lists, so its line has nothing to tell.
        QCOMPARE(d.sale->lineTile(102)->info()->notice(), QString());
        // Read back from the store, which shows that the new prices were saved and not just
        // displayed, for the parked cart as well as the active one.
        const CartState stored = Carts::load();
        QCOMPARE(carts::cartTotal(stored.carts[0]), int64_t(28500));
        QCOMPARE(carts::cartTotal(stored.carts[1]), int64_t(15000));
        QCOMPARE(stored.carts[0].lines[0].product.stock(), 55.0);
        // The sale's body is the protocol's (no discount: no price); what it says and what was taken agree.
        d.checkout();
        // A changed price alone doesn't put prices into the body. Only a discount does.
        QCOMPARE(bodyWithoutUid(sales().at(0).body), "{" + QString::fromLatin1(kItems) + R"(,"payment_type":"cash"})");
        QCOMPARE(d.toastTitle(), i18n::t("saleSaved"));
        QCOMPARE(d.toastSubtitle(), i18n::fmt(28500));
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        QVERIFY(!d.sheet()->totalDiffers());
        QCOMPARE(d.sheet()->titleShown(), QString("Sotuv yakunlandi"));
        // The notice went with its cart; the parked cart's line tells its own.
        QCOMPARE(d.sale->active()->id, kOther);
        QCOMPARE(d.sale->lineTile(103)->info()->notice(), QString("Narx o'zgardi (avval 14\u00a0000)"));
    }

    // Offline the queued sale and the pending page say what the cart showed, not the cached list's price.
    void offlineSaleRecordsWhatTheCartShows() {
        Carts::save(saleCarts());
        Desk d;
        support::spinFor(100);
        Api::setBaseEndpoint("http://127.0.0.1:1");
        Net::markOffline();
        // The dearer list goes into the cache after the screen has loaded, so the open cart and
        // the cache now disagree: 28 000 against 28 500.
        OfflineCache::put("/products", repriced());
        QCOMPARE(d.sale->totalButton()->total(), int64_t(28000));
        d.checkout();
        QVERIFY(support::spinUntil([&] { return d.sale->active()->id == kOther; }));
        const std::vector<Json> ops = Outbox::ops();
        QCOMPARE(int(ops.size()), 1);
        // The queued amount is fixed at the moment of sale and must be the 28 000 shown and taken.
        QCOMPARE(ops[0].value("amount", Json()), Json(28000));
        QCOMPARE(d.toastSubtitle(), i18n::fmt(28000));
        // The pending page gets a navigator of its own, so the sale screen stays first in the
        // Desk's and isn't disturbed.
        Navigator nav;
        auto* page = new PendingOpsPage;
        nav.setFirst(page);
        nav.resize(600, 800);
        nav.show();
        support::spinFor(20);
        QCOMPARE(page->rows().size(), 1);
        auto* amount = page->rows()[0]->findChild<QLabel*>("pendingAmount");
        QVERIFY(amount);
        QCOMPARE(amount->text(), i18n::fmt(28000));
        // Back in the list offline, the parked cart follows the cached prices.
        QVERIFY(support::spinUntil([&] { return d.sale->totalButton()->total() == 15000; }));
    }

    // The toast goes by the sale's answer and the sheet by the detail read afterwards, so the two
    // totals are set separately.
    void afterSaleTellsAnotherBookedTotal_data() {
        QTest::addColumn<QString>("answer");  // what the sale's answer states
        QTest::addColumn<int>("booked");      // the detail's total
        QTest::newRow("the same total") << "28000" << 28000;
        QTest::newRow("no total in the answer") << "" << 28000;
        QTest::newRow("booked at the service's own prices") << "28500" << 28500;
    }
    void afterSaleTellsAnotherBookedTotal() {
        QFETCH(QString, answer);
        QFETCH(int, booked);
        Json a{{"id", 9001}, {"payment_type", "cash"}};
        // An empty answer leaves the total key out, which must count as no difference known and
        // not as a total of zero.
        if (!answer.isEmpty()) a["total"] = answer.toLongLong();
        answerSales({support::StubReply::json(a, 201)});
        stub->onJson("GET", "/sales/9001", detailOf(booked));
        Carts::save(saleCarts());
        Desk d;
        d.checkout();
        // 28 000 is what the cart showed and what was taken at the till.
        const bool differs = booked != 28000;
        const QString both = "Kassada olindi: 28 000 so'm · Yozildi: 28 500 so'm";
        QCOMPARE(d.toastTitle(), differs ? QString("Sotuv boshqa summada yozildi") : i18n::t("saleSaved"));
        QCOMPARE(d.toastSubtitle(), differs ? both : i18n::fmt(28000));
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        AfterSaleBody* s = d.sheet();
        QCOMPARE(s->totalDiffers(), differs);
        // The large figure is the amount booked, not the amount taken. The difference line below
        // it gives both.
        QCOMPARE(s->totalShown(), i18n::group(booked));
        QCOMPARE(s->titleShown(), differs ? QString("Sotuv boshqa summada yozildi") : QString("Sotuv yakunlandi"));
        QCOMPARE(s->differenceShown(), differs ? QString("Kassada olindi: 28 000 so'm\nYozildi: 28 500 so'm") : QString());
        // The two badges exclude each other: a difference must not appear under the sign of
        // success.
        QCOMPARE(s->findChild<SuccessBadge*>() != nullptr, !differs);
        QCOMPARE(s->findChild<QWidget*>("afterSaleWarnBadge") != nullptr, differs);
        QCOMPARE(s->tiles().size(), 3);
    }

    // --- the after-sale line of a split ------------------------------------------------------

    void afterSaleNamesEveryMethodOfASplit() {
        // The parts match what is typed below, 12 000 in cash and 16 000 by card. The line is
        // built from the detail, not from what the pay panel held.
        stub->onJson("GET", "/sales/9001",
                     detailOf(28000, Json::array({{{"method", "cash"}, {"amount", 12000}}, {{"method", "card"}, {"amount", 16000}}})));
        Carts::save(saleCarts());
        Desk d;
        d.pay()->_openSplit();
        d.pay()->_pickSplitMethod("card");
        d.pay()->editSplitAmount("12 000");
        d.checkout();
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        QCOMPARE(d.sheet()->lineShown(),
                 i18n::t("payCash") + " 12 000 + " + i18n::t("payCard") + " 16 000 · 14:05 · chek №9001");
        QCOMPARE(d.sheet()->lineShown(), QString("Naqd 12 000 + Karta 16 000 · 14:05 · chek №9001"));
        // One method, or one part only: its label alone.
        QCOMPARE(after_sale::paidLine(SaleDetail(JsonView(detailOf(28000)))), i18n::t("payCash"));
        // The single part says card while payment_type says cash, and the line shows cash: with
        // fewer than two parts the payments aren't used.
        QCOMPARE(after_sale::paidLine(SaleDetail(JsonView(detailOf(28000, Json::array({{{"method", "card"}, {"amount", 28000}}}))))),
                 i18n::t("payCash"));
        // In another language the labels change, but the amounts and the order of the parts stay
        // as in the list.
        I18n::setLang("ru");
        const Json three = Json::array({{{"method", "cash"}, {"amount", 1000}}, {{"method", "card"}, {"amount", 2000}},
                                        {{"method", "debt"}, {"amount", 25000}}});
        QCOMPARE(after_sale::paidLine(SaleDetail(JsonView(detailOf(28000, three)))),
                 i18n::t("payCash") + " 1 000 + " + i18n::t("payCard") + " 2 000 + " + i18n::t("payDebt") + " 25 000");
        I18n::setLang("uz");
    }

    // --- an answer after the screen ------------------------------------------------------

    void answerAfterTheScreenHasGone_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("screen closed") << "closed";
        QTest::newRow("signed out") << "signed out";
        QTest::newRow("a successor screen open") << "successor";
    }
    void answerAfterTheScreenHasGone() {
        QFETCH(QString, meanwhile);
        // Long enough to close the screen and open another one before the answer comes.
        saleDelayMs = 400;
        Carts::save(saleCarts());
        auto d = std::make_unique<Desk>();
        // The task is held outside the Desk, so it outlives the screen and can be awaited once
        // that has gone.
        QCoro::Task<void> selling = d->pay()->_checkout();
        // The screen may go only after the request has reached the service. Otherwise there would
        // be no late answer.
        QVERIFY(support::spinUntil([&] { return sales().size() == 1; }));
        // The gone screen's copy holds a change the store never saw: it must not come back.
        d->sale->state()->editCarts_().carts[1].name = "old copy";
        d.reset();
        std::unique_ptr<Desk> next;
        if (meanwhile == "signed out") Session::logout();
        // The successor loads its carts while the sale is unanswered, so it starts with both of
        // them and has to drop the sold one when the answer comes.
        if (meanwhile == "successor") next = std::make_unique<Desk>();
        support::await(std::move(selling));
        if (meanwhile == "signed out") {
            // Signing out emptied the carts, and the late answer must not write any back.
            QCOMPARE(storedCartIds(), QList<int64_t>{});
            return;
        }
        QCOMPARE(storedCartIds(), QList<int64_t>{kOther});
        QVERIFY(!uidKept(kSold));
        const Json doc = storedDoc(Carts::kKey);
        // An empty name shows that the sold cart was taken out of the stored carts. Saving the
        // gone screen's copy would have brought "old copy" along.
        QCOMPARE(QString::fromStdString(doc["carts"][0].value("name", std::string())), QString());
        if (next) {
            QCOMPARE(next->sale->carts().carts.size(), 1);
            QCOMPARE(next->sale->active()->id, kOther);
            // Its own next save keeps the sold cart out.
            next->sale->state()->_commit();
            QCOMPARE(storedCartIds(), QList<int64_t>{kOther});
        }
    }

    // --- the goal line -------------------------------------------------------------------

    void goalLine_data() {
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("goal");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("trophy");
        QTest::addColumn<QString>("tip");
        // 1 250 000 of 1 000 000 is 125 percent, but the line stops at 100 and shows the trophy.
        QTest::newRow("beyond the goal") << 1250000.0 << 1000000.0 << 100 << true << i18n::t("goalReached");
        QTest::newRow("nothing sold") << 0.0 << 500000.0 << 0 << false
                                      << i18n::fmtShort(0) + " / " + i18n::fmtShort(500000);
        // Only the empty state and the height are checked for this row, as the test returns before
        // the other columns are compared.
        QTest::newRow("no goal") << 90000.0 << 0.0 << 0 << false << QString();
    }
    void goalLine() {
        QFETCH(double, sales);
        QFETCH(double, goal);
        QFETCH(int, percent);
        QFETCH(bool, trophy);
        QFETCH(QString, tip);
        GoalLine line(sales, goal);
        line.resize(360, 30);
        QCOMPARE(line.empty(), goal <= 0);
        if (goal <= 0) {
            // A maximum height of 0 means the line takes up no room when there is no goal.
            QCOMPARE(line.maximumHeight(), 0);
            return;
        }
        QCOMPARE(line.percent(), percent);
        bool hasTrophy = false;
        // The trophy is searched for by its icon name among all icons, so its place in the line
        // doesn't matter.
        for (auto* i : line.findChildren<DsIcon*>()) hasTrophy |= i->name() == "emoji_events";
        QCOMPARE(hasTrophy, trophy);
        QCOMPARE(line.toolTip(), tip);
    }

    // --- end to end ------------------------------------------------------------------------

    void scannedSaleEndToEnd() {
        // The service and the session from init() are replaced, as the demo shop needs its own
        // service and its own sign-in.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        Session::logout();
        Session::init();
        QVERIFY(support::signInDemoOwner());
        Carts::clear();
        // Declared before the Desk, so it's destroyed after it and the screen never runs without
        // it.
        support::ManualClock clock;
        Desk d;
        d.root->activateWindow();
        // A scan arrives as key presses in the focused field, and focus needs an active window.
        // Platforms without one skip the test rather than fail it.
        if (!QTest::qWaitForWindowActive(d.root.get())) QSKIP("the platform gives no active window");
        d.sale->searchField()->setFocus();
        QVERIFY(support::spinUntil([&] { return d.sale->searchField()->hasFocus(); }));
        support::wedgeScan("4780000100013");
        QVERIFY(support::spinUntil([&] { return !d.sale->active()->lines.isEmpty(); }));
        QTest::mouseClick(d.sale->totalButton(), Qt::LeftButton);
        PayPage* page = nullptr;
        QVERIFY(support::spinUntil([&] { return (page = d.root->findChild<PayPage*>()) != nullptr && page->isVisible(); }));
        // Drops the requests of signing in and loading, so the count below covers only what the
        // finish button sends.
        stub->clearRequests();
        QTest::mouseClick(page->panel()->finishButton(), Qt::LeftButton);
        // Allows for the whole chain here: the sale, the reading of its detail and the sheet.
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }, 10000));
        const auto sent = stub->requestsTo("POST", "/sales");
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(bodyWithoutUid(sent[0].body), QString(R"({"items":[{"product_id":101,"qty":1}],"payment_type":"cash"})"));
        AfterSaleBody* s = d.sheet();
        QCOMPARE(s->totalShown(), QString("4 000"));
        QVERIFY(s->lineShown().startsWith(i18n::t("payCash") + " · "));
        QVERIFY(s->lineShown().endsWith(" · chek №5300"));
        // The sold cart was the only one, so an empty one numbered 1 has replaced it.
        QVERIFY(d.sale->active()->lines.isEmpty());
        QCOMPARE(d.sale->active()->no, 1);
        QTest::mouseClick(s->newCartButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !d.sheet() || !d.sheet()->isVisible(); }));
    }

    // Pays a cart through the total, the pay page and its finish button; the sheet that follows.
    static AfterSaleBody* payByHand(Desk& d) {
        QTest::mouseClick(d.sale->totalButton(), Qt::LeftButton);
        PayPage* page = nullptr;
        // Failure is reported by a null pointer, because QVERIFY returns without a value and can't
        // be used in a function that has a result. Callers check the pointer first.
        if (!support::spinUntil([&] { return (page = d.root->findChild<PayPage*>()) != nullptr && page->isVisible(); }))
            return nullptr;
        QTest::mouseClick(page->panel()->finishButton(), Qt::LeftButton);
        // Visibility is required as well, since the hidden sheet of an earlier sale might still be
        // in the tree.
        if (!support::spinUntil([&] { return d.sheet() != nullptr && d.sheet()->isVisible(); }, 10000)) return nullptr;
        return d.sheet();
    }

    // The demo shop: a parked loaf follows the price the product card saved, and is sold at it; a
    // price changed elsewhere unknown to this desk is booked by the service, and the sheet says so.
    void priceChangeEndToEnd() {
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        Session::logout();
        Session::init();
        QVERIFY(support::signInDemoOwner());
        std::optional<Product> non;
        for (const Product& p : support::await(Api::products()))
            if (p.id() == 101) non = p;
        // The steps below count from 4 000, so the demo shop's price is confirmed before anything
        // relies on it.
        QVERIFY(non && non->sellPrice() == 4000);
        CartState parked = carts::emptyCartState();
        // The empty state already holds one cart, which gets the loaf at the price read just now.
        parked.carts[0].lines = {CartLine(*non, 1)};
        Carts::save(parked);
        Desk d;
        support::spinFor(200);
        QCOMPARE(d.sale->totalButton()->total(), int64_t(4000));
        // The product card saves a new price; going back to the desk tells the screens the data changed.
        support::await(Api::updateProduct(101, Json{{"sell_price", 4500}}));
        // Without this the desk would have no reason to load the products again and would keep the
        // old price.
        Session::bumpData();
        QVERIFY(support::spinUntil([&] { return d.sale->totalButton()->total() == 4500; }, 5000));
        QCOMPARE(d.sale->lineTile(101)->info()->notice(), QString("Narx o'zgardi (avval 4\u00a0000)"));
        // Copied before the sale, which removes the cart together with its lines. It's used below
        // to put in the loaf at 4 500 again.
        const Product at4500 = d.sale->active()->lines[0].product;
        stub->clearRequests();
        AfterSaleBody* s = payByHand(d);
        QVERIFY(s);
        QCOMPARE(bodyWithoutUid(stub->requestsTo("POST", "/sales").at(0).body),
                 QString(R"({"items":[{"product_id":101,"qty":1}],"payment_type":"cash"})"));
        QCOMPARE(s->totalShown(), QString("4 500"));
        QVERIFY(!s->totalDiffers());
        QTest::mouseClick(s->newCartButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !d.sheet() || !d.sheet()->isVisible(); }));

        // Another desk raises the price; this one still shows and takes 4 500.
        support::await(d.sale->state()->_addToCart(at4500));
        QCOMPARE(d.sale->totalButton()->total(), int64_t(4500));
        // This time bumpData() isn't called, so the desk doesn't learn of the new price and goes
        // on showing 4 500.
        support::await(Api::updateProduct(101, Json{{"sell_price", 5000}}));
        s = payByHand(d);
        QVERIFY(s);
        // The body carries no price, so the service books the loaf at its own 5 000 while the desk
        // took 4 500. The difference becomes known only from what the service answers.
        QVERIFY(s->totalDiffers());
        QCOMPARE(s->totalShown(), QString("5 000"));
        QCOMPARE(s->titleShown(), QString("Sotuv boshqa summada yozildi"));
        QCOMPARE(s->differenceShown(), QString("Kassada olindi: 4 500 so'm\nYozildi: 5 000 so'm"));
        QTest::mouseClick(s->newCartButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !d.sheet() || !d.sheet()->isVisible(); }));
    }
};

// Supplies main() and runs the private slots of the class. The .moc include after it is needed
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstKassaCheckout)
#include "tst_kassa_checkout.moc"
