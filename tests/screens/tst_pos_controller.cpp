// The POS desk's controller against the stand-in service: the catalog and
// its categories, lines and carts, scanned codes, and the checkout with its
// payments, debt customer and stock choices, answered through the dialogs.
#include "screens/pos/pos_controller.h"

#include "core/api.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/carts/carts.h"
#include "core/checkout.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/offline_cache.h"
#include "core/outbox.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "screens/pos/pos_debt_customer.h"
#include "screens/pos/pos_not_found.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_stock.h"
#include "screens/pos/pos_views.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/body_shape.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A piece product with a barcode and ample stock. Its 4 000 is the base for the sums and price
// notes below.
const char* kPosNon = R"({"id": 101, "name": "Non", "barcode": "4780000100013", "sell_price": 4000, "stock": 60, "unit": "dona", "category": "Non mahsulotlari"})";
// Sold by weight with a fractional stock of 2.4, so a step of a quarter can run past it. The PLU
// is text and keeps its leading zeros.
const char* kPosPomidor = R"({"id": 112, "name": "Pomidor", "sell_price": 16000, "stock": 2.4, "unit": "kg", "plu": "00014", "category": "Sabzavot"})";
const char* kPosChoy = R"({"id": 121, "name": "Choy Ahmad 250 g", "sell_price": 25000, "stock": 10, "unit": "dona", "category": "Ichimlik"})";
// Two gaps are deliberate: there is no unit, so it must step like a piece product, and the
// category starts with a blank, so it must be trimmed to count with Choy's.
const char* kPosCola = R"({"id": 120, "name": "Coca-Cola 1.5 l", "barcode": "5449000000996", "sell_price": 14000, "stock": 24, "category": " Ichimlik"})";
// No category at all: it must appear in the full list but add no entry to the categories.
const char* kPosShakar = R"({"id": 130, "name": "Shakar", "sell_price": 13000, "stock": 50, "unit": "kg"})";

// The parse result is dereferenced without a check, so the text must be valid JSON. It is used on
// the literals above.
Json posParsed(const char* text) { return *json::parse(QByteArray(text)); }
Product posProduct(const char* text) { return Product(posParsed(text)); }

QString posKey(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Stores one active cart holding the lines (product, qty), before the controller reads the store.
void storePosCart(const QList<QPair<const char*, double>>& lines, int64_t discount = 0, QString phone = {}) {
    // The cart's id comes from newCart and is not its number 1, so tests read the id back from the
    // controller.
    Cart cart = carts::newCart(1);
    for (const auto& [p, q] : lines) cart.lines.push_back(CartLine(posProduct(p), q));
    cart.discount = discount;
    cart.customerPhone = phone;
    CartState st;
    st.carts.push_back(cart);
    st.activeId = cart.id;
    Carts::save(st);
}

// PosDesk is not part of the test class, so its destructor reaches the service through this
// pointer. It is set in init and cleared in cleanup before the service goes.
support::StubService* gPosStub = nullptr;

// The controller's page under the root navigator, with the toasts over it.
struct PosDesk {
    // The controller is the last member with a life of its own: it is made after the window, page
    // and toast log, and its end comes before theirs.
    support::NoticeWindow w;
    Navigator& root = w.root;
    QWidget* page = new QWidget;
    std::unique_ptr<support::ToastLog> toasts;
    std::unique_ptr<PosController> ctl;
    QStringList intakes;  // codes handed to the open-intake action
    int changes = 0;

    PosDesk() {
        root.setFirst(page);
        w.attachKeys();
        toasts = std::make_unique<support::ToastLog>(&root);
        root.resize(1280, 800);
        root.show();
        // Constructing the controller reads the saved carts, so a test that needs certain carts
        // has to store them before it makes a PosDesk.
        ctl = std::make_unique<PosController>();
        // The lambda holds the desk's address. That works because the desk owns the controller,
        // and the connection ends with its sender.
        QObject::connect(ctl.get(), &PosController::changed, [this] { ++changes; });
    }
    ~PosDesk() {
        // A shift load on its way finishes first: the service would wait for its socket when it stops.
        if (gPosStub && !gPosStub->requestsTo("GET", "/shifts/current").empty())
            support::spinUntil([this] { return ctl->shift().has_value(); }, 2000);
        // Released by hand while the navigator, the page and the toast log are all still in place.
        ctl.reset();
    }
    // The returned action records codes in this desk, so the desk has to outlive any checkout or
    // scan that was given it.
    PosController::OpenIntake intake() {
        return [this](const QString& code) { intakes << code; };
    }
    // "tone|title|subtitle" of every toast so far.
    QStringList shown() const {
        // An empty subtitle leaves a trailing bar, which is why many expected texts end in "|".
        QStringList out;
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
    // Looks the dialog up by object name under the root navigator; null means that it is not open.
    QWidget* dialog(const char* name) const { return root.findChild<QWidget*>(QString::fromLatin1(name)); }
    bool waitDialog(const char* name) {
        return support::spinUntil([&] { return dialog(name) != nullptr; });
    }
    // Closes the stock dialog as the cashier would: "posStockTrim", "posStockSell"
    // and "posStockRemove" pick that option and confirm, "posStockIntake" goes to intake.
    void chooseStock(const QString& choice) {
        // A failed check in a helper returns from the helper only. The calling test runs on,
        // though it is already marked as failed.
        auto* stock = qobject_cast<PosStock*>(dialog("posStockDialog"));
        QVERIFY(stock);
        // The order matters: the index in this list is the option number given to select, so trim
        // is 0, sell is 1 and remove is 2.
        const QStringList options{"posStockTrim", "posStockSell", "posStockRemove"};
        QString button = QStringLiteral("posStockIntake");
        if (options.contains(choice)) {
            stock->state()->select(int(options.indexOf(choice)));
            button = QStringLiteral("posStockConfirm");
        }
        // Several buttons can share the name. The one that counts is visible relative to the
        // dialog, whatever the state of the window around it.
        for (PosButton* b : stock->findChildren<PosButton*>(button))
            if (b->isVisibleTo(stock)) {
                b->tapper()->tap();
                return;
            }
        QFAIL(qPrintable(button));
    }
    void tap(const char* name) {
        // A PosButton is tapped through its inner tapper, any other control directly. The button
        // is tried first, and a name that fits neither fails the check with that name.
        if (auto* k = root.findChild<PosButton*>(QString::fromLatin1(name))) {
            k->tapper()->tap();
            return;
        }
        auto* b = root.findChild<DsTappable*>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        b->tap();
    }
    // Answers the debt-customer dialog: "id|name|digits" closes it with that
    // customer (whatever the picker could produce), "dismiss" with none.
    void answerDebtor(const QString& answer) {
        QVERIFY(waitDialog("posDebtDialog"));
        if (answer == "dismiss") {
            // Popping the route closes the dialog without a result, as a cashier who backs out
            // would.
            root.pop();
            return;
        }
        const QStringList f = answer.split('|');
        PosDebtCustomer c;
        // The id is set only when the first field is a number. "77|Dilshod aka|901234567" is a
        // known customer, while "|Sardor|935551122" has no id and stands for a new one.
        bool ok = false;
        const qlonglong id = f.value(0).toLongLong(&ok);
        if (ok) c.id = id;
        c.name = f.value(1);
        c.phone = f.value(2);
        Route* r = root.routeOf(dialog("posDebtDialog"));
        QVERIFY(r);
        // Closing the route with a ready value goes past the picker's own checks. The controller
        // then has to judge the answer by itself, which the phone tests rely on.
        root.close(r, QVariant::fromValue(c));
    }
    // Null once the picker is closed, so callers check it before they read from it.
    PosDebtCustomerState* debtPicker() const {
        auto* v = root.findChild<PosDebtCustomerView*>();
        return v ? v->state() : nullptr;
    }
    // Lines of the active cart: product id -> quantity.
    QMap<int64_t, double> lines() const {
        // Quantities of lines with the same product are added up, and a product without an id is
        // counted under 0. The map is sorted by id, so its keys compare in a fixed order.
        QMap<int64_t, double> out;
        for (const CartLine& l : ctl->active()->lines) out[l.product.id().value_or(0)] += l.qty;
        return out;
    }
};

// A checkout started and left running (it waits on dialogs), its result kept.
struct PosRun {
    // Done with no result means that the checkout ended without a sale; not done means that it
    // still waits for a dialog or an answer.
    bool done = false;
    std::optional<PosSaleResult> result;
};
// The text, the action and the shared run are taken by value, so they live in the coroutine's own
// frame while it is suspended. The controller and the page are plain pointers and must outlive it.
QCoro::Task<void> runPosCheckout(PosController* c, QWidget* page, int64_t amount, QString method,
                                 PosController::OpenIntake intake, bool mixed, std::shared_ptr<PosRun> run) {
    QCoro::Task<std::optional<PosSaleResult>> t = c->checkout(page, amount, method, std::move(intake), mixed);
    // The result is stored before done is set, so whoever sees done can read the result at once.
    run->result = co_await std::move(t);
    run->done = true;
}

} // namespace

// Init installs handlers that answer from the fields below, so a test changes what the service
// says by assigning a field, often in the middle of its run. The counters collect the sounds and
// haptics that the controller asks for.
class TstPosController : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    // This list is answered by GET /products and is also what goOfflineWithStoredProducts puts
    // into the offline store, so a test sets it before it goes offline.
    Json productRows = Json::array();
    int productsStatus = 200;
    Json shiftAnswer = Json::object();
    int shiftStatus = 200;
    Json lookup = Json::object();
    int lookupStatus = 200;
    // Answers to POST /sales in turn; the last one repeats. {status, body}.
    QList<QPair<int, Json>> saleAnswers;
    // Keeps a sale in flight long enough for a second checkout to be tried against it.
    int saleDelayMs = 0;
    int detailStatus = 200;
    int alerts = 0;
    int heavy = 0;
    int clicks = 0;

    std::vector<support::RecordedRequest> sales() const { return stub->requestsTo("POST", "/sales"); }
    // The total is fixed and does not follow the cart. The discount test gets this same answer and
    // still expects 63 000, so the result's total has to come from the cart.
    static Json okSale(int64_t id = 5012) {
        return {{"id", id}, {"total", 100000}, {"payment_type", "cash"}, {"created_at", "2026-12-15 14:20:00"}};
    }
    // The error code is what leads to the stock dialog; the rows are handed on to it just as the
    // service sent them.
    static Json shortStock(const Json& rows) {
        return {{"error", "insufficient_stock"}, {"message", "Omborda yetarli emas"}, {"items", rows}};
    }
    // The checkout runs at once up to its first wait and then goes on by itself while the test
    // answers the dialogs. The shared run stays valid for both sides, whichever ends first.
    std::shared_ptr<PosRun> start(PosDesk& d, int64_t amount, const QString& method, bool mixed = false) {
        auto run = std::make_shared<PosRun>();
        async::detach(runPosCheckout(d.ctl.get(), d.page, amount, method, d.intake(), mixed, run), "test checkout");
        return run;
    }
    // A signed-in shop whose product list is stored, and no connection.
    void goOfflineWithStoredProducts() {
        // The order of these steps matters. Setting the shop starts a prefetch that needs the
        // service, so the connection is cut only after it has ended.
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        support::await(Offline::setShop(7));
        QVERIFY(support::spinUntil([] { return !Offline::prefetching_(); }, 5000));
        // Stored after the prefetch is over, so the prefetch cannot write over the list that the
        // test wants.
        OfflineCache::put("/products", productRows);
        // The endpoint is moved to a dead port as well as marked offline, so a request that is
        // tried anyway cannot reach the stub and be counted there.
        Api::setBaseEndpoint("http://127.0.0.1:1");
        Net::markOffline();
    }

private slots:
    void init() {
        // Clears what an earlier test left in the shared parts before the new home and service are
        // started.
        support::resetAll();
        QVERIFY(startHomeAndService());
        gPosStub = stub.get();
        // Four usable products and a fifth row without an id. The fifth has a category, so it
        // would also show up in a wrong category count.
        productRows = Json::array({posParsed(kPosNon), posParsed(kPosCola), posParsed(kPosChoy), posParsed(kPosShakar),
                                   {{"name", "id yo'q"}, {"category", "Ichimlik"}}});
        productsStatus = shiftStatus = lookupStatus = detailStatus = 200;
        shiftAnswer = {{"shift", {{"id", 118}, {"status", "open"}, {"opened_at", "2026-12-15T08:05:00+05:00"},
                                  {"opened_by_name", "Dilnoza Karimova"}, {"opening_cash", 500000}}}};
        lookup = Json::object();
        // One entry means that every sale succeeds, unless a test replaces the list.
        saleAnswers = {{200, okSale()}};
        saleDelayMs = 0;
        alerts = heavy = clicks = 0;
        Beep::playAlert = [this] { ++alerts; };
        Beep::hapticHeavy = [this] { ++heavy; };
        // Only the selection haptic is counted as a click, so other haptics do not disturb the
        // expected numbers.
        Toast::haptic = [this](Haptic h) {
            if (h == Haptic::Selection) ++clicks;
        };
        // Builds the same error body for any status. The handlers capture it by value, since this
        // local is gone by the time they run.
        auto fail = [](int status) {
            return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, status);
        };
        stub->on("GET", "/products", [this, fail](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return productsStatus == 200 ? support::StubReply::json(productRows) : fail(productsStatus);
        });
        stub->on("GET", "/shifts/current", [this, fail](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return shiftStatus == 200 ? support::StubReply::json(shiftAnswer) : fail(shiftStatus);
        });
        stub->on("GET", "/barcodes/lookup", [this, fail](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return lookupStatus == 200 ? support::StubReply::json(lookup) : fail(lookupStatus);
        });
        stub->on("POST", "/sales", [this](const support::RecordedRequest&) {
            int delay = 0;
            QPair<int, Json> answer;
            {
                // The lock covers just the reading of the answer. It is released before the sleep
                // below, so a slow sale does not hold up the product, shift and look-up handlers
                // that share the mutex.
                std::lock_guard l(mu);
                delay = saleDelayMs;
                // Answers are used up while more than one is left; the last stays in the list,
                // which therefore is not emptied.
                answer = saleAnswers.size() > 1 ? saleAnswers.takeFirst() : saleAnswers.first();
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            return support::StubReply::json(answer.second, answer.first);
        });
        // The debt picker reads the customer book as it opens.
        stub->onJson("GET", "/customers", Json::array());
        stub->on("GET", "^/sales/(\\d+)$", [this, fail](const support::RecordedRequest& r) {
            std::lock_guard l(mu);
            if (detailStatus != 200) return fail(detailStatus);
            // The id asked for is cut from the path and echoed back, so a detail carries the
            // number of the sale it was read for.
            const std::string id = r.path.substr(std::string("/sales/").size());
            return support::StubReply::json({{"id", std::stoll(id)}, {"total", 100000}, {"payment_type", "cash"},
                                             {"items", Json::array({{{"product_id", 121}, {"name", "Choy Ahmad 250 g"},
                                                                     {"qty", 4}, {"price", 25000}}})}});
        });
    }
    void cleanup() {
        // Gives work that is still on its way a moment to finish before the service is taken away.
        support::spinFor(50);
        // Cleared before the service it points to is destroyed, so it does not dangle between
        // tests.
        gPosStub = nullptr;
        stub.reset();
        support::resetAll();
        home.reset();
    }

    // ---- products, categories and shift -----------------------------------------

    void loadKeepsRowsWithIdThenTheShift() {
        PosDesk d;
        // A fresh controller counts as loading even before load is called, so a desk can show its
        // waiting state from the start.
        QVERIFY(d.ctl->loading());
        support::await(d.ctl->load());
        QVERIFY(!d.ctl->loading());
        QVERIFY(!d.ctl->loadError());
        QCOMPARE(d.ctl->products().size(), 4);  // the row without an id is left out
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(1));
        // The whole list: no search, barcode or category.
        QCOMPARE(stub->requestsTo("GET", "/products")[0].target, std::string("/products"));
        // The shift is polled for separately, since an ended load does not promise that its shift
        // answer has arrived.
        QVERIFY(support::spinUntil([&] { return d.ctl->shift().has_value(); }));
        QCOMPARE(stub->requestsTo("GET", "/shifts/current")[0].target, std::string("/shifts/current"));
        QCOMPARE(d.ctl->shift()->id(), int64_t(118));

        // A failed reload keeps the products and tells no one; a failed shift keeps the shift.
        productsStatus = shiftStatus = 500;
        support::await(d.ctl->load());
        QVERIFY(d.ctl->loadError());
        QCOMPARE(d.ctl->products().size(), 4);
        // The request has to be seen first and then given a moment for its failed answer. Checking
        // the shift any earlier would prove nothing.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/shifts/current").size() == 2; }));
        support::spinFor(30);
        QCOMPARE(d.ctl->shift()->id(), int64_t(118));
        QVERIFY(d.toasts->shown.isEmpty());

        // Back again: the error goes.
        productsStatus = 200;
        support::await(d.ctl->load());
        QVERIFY(!d.ctl->loadError());
    }

    void categoriesCountTrimmedNames() {
        // Ichimlik twice (once with a leading blank), one without a category;
        // the tie between Non and Sabzavot keeps the order of first appearance.
        productRows = Json::array({posParsed(kPosShakar), posParsed(kPosNon), posParsed(kPosCola), posParsed(kPosPomidor),
                                   posParsed(kPosChoy)});
        PosDesk d;
        support::await(d.ctl->load());
        // Ordered by count, largest first. Shakar has no category, so the five products give a sum
        // of four.
        const QList<QPair<QString, int>> want{{"Ichimlik", 2}, {"Non mahsulotlari", 1}, {"Sabzavot", 1}};
        QCOMPARE(d.ctl->categories(), want);

        // The count is taken first, so the check proves that picking a category announces exactly
        // one change.
        const int before = d.changes;
        d.ctl->pickCategory("Ichimlik");
        QCOMPARE(d.changes, before + 1);
        QStringList names;
        for (const Product& p : d.ctl->visible()) names << p.name();
        // Coca-Cola's category is stored with a leading blank and still matches. The filter keeps
        // the order of the catalog.
        QCOMPARE(names, QStringList({"Coca-Cola 1.5 l", "Choy Ahmad 250 g"}));
        // The empty name stands for no filter and brings back Shakar too, which belongs to no
        // category.
        d.ctl->pickCategory("");
        QCOMPARE(d.ctl->visible().size(), 5);
    }

    // ---- carts ---------------------------------------------------------------------

    void addCart_data() {
        QTest::addColumn<QList<int>>("numbers");  // of the carts open
        QTest::addColumn<int>("added");           // number of the new cart; 0 = refused
        QTest::newRow("after 1, 2, 3") << QList<int>{1, 2, 3} << 4;
        // The lowest free number is used, not the highest plus one: 1 and 3 give 2.
        QTest::newRow("fills a gap") << QList<int>{1, 3} << 2;
        QTest::newRow("seven open") << QList<int>{1, 2, 3, 4, 5, 6, 7} << 8;
        // Eight is the limit. The row before it shows that the eighth cart itself can still be
        // opened.
        QTest::newRow("eight open") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 0;
    }
    void addCart() {
        QFETCH(QList<int>, numbers);
        QFETCH(int, added);
        CartState st;
        for (int n : numbers) st.carts.push_back(carts::newCart(n));
        st.activeId = st.carts.first().id;
        Carts::save(st);
        PosDesk d;
        const int saves = Carts::changedCount();

        d.ctl->addCart();
        if (added == 0) {
            // The refusal is a toast without a subtitle. Nothing is saved and no click is felt, so
            // it cannot be mistaken for a new cart.
            QCOMPARE(d.shown(), QStringList({"bad|" + posKey("cartsLimit") + "|"}));
            QCOMPARE(d.ctl->state().carts.size(), 8);
            QCOMPARE(Carts::changedCount(), saves);
            QCOMPARE(clicks, 0);
            return;
        }
        QCOMPARE(d.ctl->state().carts.size(), numbers.size() + 1);
        QCOMPARE(d.ctl->active()->no, added);
        // The new cart goes to the end of the list even when its number fills a gap: 1 and 3
        // become 1, 3, 2.
        QCOMPARE(d.ctl->active()->id, d.ctl->state().carts.last().id);
        QCOMPARE(clicks, 1);
        // Saved, and read back the same.
        QCOMPARE(Carts::load().carts.size(), numbers.size() + 1);
        QCOMPARE(Carts::load().activeId, d.ctl->active()->id);
    }

    void selectCartAndDiscountAreSaved() {
        CartState st;
        st.carts = {carts::newCart(1), carts::newCart(2)};
        st.carts[1].lines.push_back(CartLine(posProduct(kPosChoy), 4));
        st.activeId = st.carts[0].id;
        Carts::save(st);
        PosDesk d;
        d.ctl->selectCart(st.carts[1].id);
        QCOMPARE(clicks, 1);
        // Quantities are those of the active cart, so after the change Choy has 4 and a product
        // that is not in this cart gives 0, not an error.
        QCOMPARE(d.ctl->qtyOf(121), 4.0);
        QCOMPARE(d.ctl->qtyOf(101), 0.0);
        d.ctl->setDiscount(5000);
        // Read from the store and not from the controller: both the choice of cart and the
        // discount have to survive a restart.
        const CartState stored = Carts::load();
        QCOMPARE(stored.activeId, st.carts[1].id);
        QCOMPARE(stored.active()->discount, int64_t(5000));
    }

    // ---- lines ---------------------------------------------------------------------

    void step_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("dir");
        QTest::addColumn<double>("after");  // 0 = line removed
        QTest::addColumn<QString>("toast");

        const QString pomidor = kPosPomidor, choy = kPosChoy, cola = kPosCola;
        QTest::newRow("kg up a quarter") << pomidor << 1.0 << 1 << 1.25 << "";
        QTest::newRow("kg down to 0 removes") << pomidor << 0.25 << -1 << 0.0 << "accent|Pomidor|" + posKey("toastRemoved");
        // 0.1 less 0.25 is below zero. That counts as reaching nothing, so the line goes and no
        // negative quantity is kept.
        QTest::newRow("kg below a quarter removes") << pomidor << 0.1 << -1 << 0.0 << "accent|Pomidor|" + posKey("toastRemoved");
        // 2.25 plus 0.25 would be 2.5, more than the 2.4 in stock. The step is refused whole, not
        // cut down to 2.4.
        QTest::newRow("kg up beyond the stock") << pomidor << 2.25 << 1 << 2.25
                                                << "bad|Pomidor|" + posKey("stockShort") + ": 2.4 kg";
        // 0.333 plus 0.25 is 0.583 exactly, with no trace of binary fractions left in the stored
        // weight.
        QTest::newRow("kg rounded to grams") << pomidor << 0.333 << 1 << 0.583 << "";
        QTest::newRow("pieces up one") << choy << 9.0 << 1 << 10.0 << "";
        QTest::newRow("pieces up beyond the stock") << choy << 10.0 << 1 << 10.0
                                                    << "bad|Choy Ahmad 250 g|" + posKey("stockShort") + ": 10 dona";
        QTest::newRow("pieces down to 0 removes") << choy << 1.0 << -1 << 0.0
                                                  << "accent|Choy Ahmad 250 g|" + posKey("toastRemoved");
        // 12 is already above the stock of 10, and 11 still is. Stock limits steps up, so a
        // cashier can always work such a line back down.
        QTest::newRow("down above the stock is allowed") << choy << 12.0 << -1 << 11.0 << "";
        QTest::newRow("no unit steps as pieces") << cola << 2.0 << 1 << 3.0 << "";
    }
    void step() {
        QFETCH(QString, product);
        QFETCH(double, qty);
        QFETCH(int, dir);
        QFETCH(double, after);
        QFETCH(QString, toast);
        // Kept in a named variable because the cart list takes a raw pointer into it; a temporary
        // would be gone before it was read.
        const QByteArray p = product.toUtf8();
        // Non lies beside the product under test, so a removal leaves a cart with one known line
        // and shows that the other line was not touched.
        storePosCart({{kPosNon, 2}, {p.constData(), qty}});
        PosDesk d;
        const int64_t id = *posProduct(p.constData()).id();
        const int saves = Carts::changedCount();

        d.ctl->step(id, dir);
        // The info toast of a removal clicks as well.
        const int clicked = toast.startsWith("accent") ? 2 : 1;
        QCOMPARE(clicks, clicked);
        QCOMPARE(d.shown(), toast.isEmpty() ? QStringList() : QStringList{toast});
        const bool refused = toast.startsWith("bad");
        // A refused step is not saved, while a removal is saved like any other change.
        QCOMPARE(Carts::changedCount(), saves + (refused ? 0 : 1));
        if (after == 0) {
            QCOMPARE(d.lines().keys(), QList<int64_t>{101});
        } else {
            QCOMPARE(d.ctl->qtyOf(id), after);
        }
        QCOMPARE(Carts::load().active()->lines.size(), d.ctl->active()->lines.size());
        // A product that is not in the cart: only the click.
        d.ctl->step(999, 1);
        QCOMPARE(clicks, clicked + 1);
    }

    void addAndLastAdded() {
        PosDesk d;
        QVERIFY(!d.ctl->lastAdded());
        support::await(d.ctl->add(posProduct(kPosNon)));
        support::await(d.ctl->add(posProduct(kPosChoy), 2));
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(121));
        // 1 and 3 go into the same line and make 4. Adding to a line that exists does not move it
        // to the end.
        support::await(d.ctl->add(posProduct(kPosNon), 3));
        QCOMPARE(d.lines(), (QMap<int64_t, double>{{101, 4.0}, {121, 2.0}}));
        // The first line, added to last, not the cart's last line.
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(101));
        QCOMPARE(d.ctl->lastAdded()->qty, 4.0);
        QCOMPARE(Carts::load().active()->lines.size(), 2);

        // Refused beyond the stock: told, nothing changes.
        const int changes = d.changes, saves = Carts::changedCount();
        // 2 in the cart and 9 more would be 11, above the stock of 10. The whole addition is
        // refused and the 2 stay.
        support::await(d.ctl->add(posProduct(kPosChoy), 9));
        // The refusal still announces one change, though nothing is saved.
        QCOMPARE(d.changes, changes + 1);
        QCOMPARE(Carts::changedCount(), saves);
        QCOMPARE(d.shown().last(), "bad|Choy Ahmad 250 g|" + posKey("stockShort") + ": 10 dona");
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(101));

        // Its line gone: the cart's last line.
        d.ctl->step(101, -1);
        d.ctl->step(101, -1);
        d.ctl->step(101, -1);
        d.ctl->step(101, -1);
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(121));
        // Another, empty cart: none.
        d.ctl->addCart();
        QVERIFY(!d.ctl->lastAdded());
    }

    void ownCommitIsNotReloadedForeignSaveIs() {
        PosDesk d;
        support::await(d.ctl->add(posProduct(kPosNon)));
        support::await(d.ctl->add(posProduct(kPosChoy)));
        // Non is added again so that the product added last differs from the cart's last line,
        // Choy. If the controller read its own save back, the memory would be lost and the answer
        // would be 121.
        support::await(d.ctl->add(posProduct(kPosNon)));
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(101));

        // The controller's own save is not read back: the line it added stays the one.
        d.ctl->commit();
        QVERIFY(!d.ctl->saving());
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(101));

        // Anyone else's save is: its carts, and the cart's last line.
        CartState other = Carts::load();
        // This copy of the store is changed from outside: a second cart, and a Cola line at the
        // end of the first.
        other.carts.push_back(carts::newCart(2));
        other.carts.first().lines.append(CartLine(posProduct(kPosCola), 2));
        const int changes = d.changes;
        Carts::save(other);
        QCOMPARE(d.changes, changes + 1);
        QCOMPARE(d.ctl->state().carts.size(), 2);
        // The foreign carts replaced the ones in memory, so what was added last is forgotten and
        // the cart's last line, the new Cola, is given.
        QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(120));

        // A sign-out empties the store: one new empty cart.
        Carts::clear();
        QCOMPARE(d.ctl->state().carts.size(), 1);
        QVERIFY(d.ctl->active()->lines.isEmpty());

        // After dispose nothing is heard any more.
        d.ctl->dispose();
        const int last = d.changes;
        Carts::save(other);
        QCOMPARE(d.changes, last);
        QCOMPARE(d.ctl->state().carts.size(), 1);
    }

    // ---- scanned codes -------------------------------------------------------------

    void handleCode_data() {
        // Offline and 500 are words for this test, not JSON. Any other text is parsed and becomes
        // the look-up's answer.
        QTest::addColumn<QString>("answer");  // the look-up's answer; "offline" or "500" for failures
        QTest::addColumn<QString>("dialog");  // button pressed in the unknown-code dialog ("" none opens)
        QTest::addColumn<double>("qty");      // of the answer's product in the cart; 0 = nothing added
        QTest::addColumn<bool>("failBeep");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("intake");  // code handed to the open-intake action ("-" none)

        const QString non = kPosNon, pomidor = kPosPomidor;
        QTest::newRow("own product") << QString(R"({"code": "4780000100013", "product": %1})").arg(non) << "" << 1.0
                                     << false << "" << "-";
        // The quantity comes from the weight in the answer and not from a count of one piece.
        QTest::newRow("scale code, 0.735 kg")
            << QString(R"({"code": "2200014007355", "scale": {"plu": "00014", "qty": 0.735}, "product": %1})").arg(pomidor)
            << "" << 0.735 << false << "" << "-";
        // The product is known, but a weight of 0 cannot be sold, so it ends like an unknown PLU,
        // with the failure beep and the PLU in the toast.
        QTest::newRow("scale code, weight 0")
            << QString(R"({"code": "2200014000004", "scale": {"plu": "00014", "qty": 0}, "product": %1})").arg(pomidor)
            << "" << 0.0 << true << "bad|" + posKey("scalePluUnknown") + "|PLU 00014" << "-";
        QTest::newRow("scale code, no product")
            << R"({"code": "2200099007355", "scale": {"plu": "00099", "qty": 0.735}})" << "" << 0.0 << true
            << "bad|" + posKey("scalePluUnknown") + "|PLU 00099" << "-";
        // 3.0 kg is more than the 2.4 in stock. The code itself was recognised, so the beep is the
        // normal one and the refusal comes from the stock check.
        QTest::newRow("scale code beyond the stock")
            << QString(R"({"code": "2200014030005", "scale": {"plu": "00014", "qty": 3.0}, "product": %1})").arg(pomidor)
            << "" << 0.0 << false << "bad|Pomidor|" + posKey("stockShort") + ": 2.4 kg" << "-";
        // The code handed on is the one in the answer, which here differs from the one that was
        // scanned.
        QTest::newRow("unknown, intake") << R"({"code": "4600000000017"})" << "posNotFoundIntake" << 0.0 << true << ""
                                         << "4600000000017";
        // With an empty code in the answer, the scanned one is handed on instead, so the intake
        // does not open without a code.
        QTest::newRow("unknown without its code, intake")
            << R"({"code": ""})" << "posNotFoundIntake" << 0.0 << true << "" << "4780000999999";
        QTest::newRow("unknown, rescan") << R"({"code": "4600000000017"})" << "posNotFoundRescan" << 0.0 << true << ""
                                         << "-";
        // Attaching the code to a product does not put that product into the cart.
        QTest::newRow("unknown, attached") << R"({"code": "4600000000017"})" << "attached" << 0.0 << true
                                           << "" << "-";
        QTest::newRow("unknown, dismissed") << R"({"code": "4600000000017"})" << "dismiss" << 0.0 << true << "" << "-";
        // Without a connection the look-up is answered from the stored products.
        QTest::newRow("offline, a stored product") << "offline" << "" << 1.0 << false << "" << "-";
        // No beep at all: a failed look-up says nothing about whether the code is known.
        QTest::newRow("server error") << "500" << "" << 0.0 << false << "bad|" + posKey("error") + "|Server xatosi" << "-";
    }
    void handleCode() {
        QFETCH(QString, answer);
        QFETCH(QString, dialog);
        QFETCH(double, qty);
        QFETCH(bool, failBeep);
        QFETCH(QString, toast);
        QFETCH(QString, intake);
        if (answer == "500") lookupStatus = 500;
        else if (answer != "offline") lookup = *json::parse(answer);
        // Called after the answers are set and before the desk is made, so the controller starts
        // out without a connection.
        if (answer == "offline") goOfflineWithStoredProducts();
        // A code that none of the products has is used for the empty-code row. The other rows scan
        // Non's barcode, which is also what the offline look-up has to find.
        const QString scanned = answer.contains(R"("code": "")") ? "4780000999999" : "4780000100013";
        PosDesk d;

        bool done = false;
        // The lambda is a coroutine that reads its captures from the closure. It has a name so
        // that the closure lives until the end of the test and not just until the first wait.
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<void> t = d.ctl->handleCode(d.page, scanned, d.intake());
            co_await std::move(t);
            done = true;
        };
        async::detach(run(), "test code");
        if (!dialog.isEmpty()) {
            QVERIFY(d.waitDialog("posNotFoundDialog"));
            // A plain pop leaves the dialog without an answer, which must add nothing and hand on
            // no code.
            if (dialog == "dismiss") d.root.pop();
            // Closed as a successful attach closes it (the attach itself is the dialog's own test).
            else if (dialog == "attached") d.root.close(d.root.routeOf(d.dialog("posNotFoundDialog")), int(PosNotFoundAction::Attached));
            else d.tap(dialog.toLatin1().constData());
        }
        QVERIFY(support::spinUntil([&] { return done; }, 15000));
        QVERIFY(!d.dialog("posNotFoundDialog") || dialog.isEmpty());

        // Offline the stub is not asked, so there is no request to examine.
        if (answer != "offline") {
            const auto asked = stub->requestsTo("GET", "/barcodes/lookup");
            QCOMPARE(asked.size(), size_t(1));
            QCOMPARE(QString::fromStdString(asked[0].target), "/barcodes/lookup?code=" + scanned);
        }
        const Json answerJson = answer.startsWith("{") ? *json::parse(answer) : Json::object();
        if (qty > 0) {
            // The offline case has no answer to take the id from; its scanned barcode belongs to
            // Non, product 101.
            const int64_t id = answer == "offline" ? 101 : json::asInt(answerJson["product"]["id"]).value_or(0);
            QCOMPARE(d.ctl->qtyOf(id), qty);
            QCOMPARE(Carts::load().active()->lines.size(), 1);
            QCOMPARE(d.ctl->lastAdded()->product.id(), std::optional<int64_t>(id));
        } else {
            QVERIFY(d.ctl->active()->lines.isEmpty());
        }
        // Known and unknown codes both sound the alert once. They differ in the heavy haptic,
        // which comes once for a success and twice for a failure.
        const bool beeped = answer != "500";
        QCOMPARE(alerts, beeped ? 1 : 0);
        // A failure beep has a second impact after a moment.
        if (failBeep) QVERIFY(support::spinUntil([&] { return heavy == 2; }, 2000));
        else if (beeped) QCOMPARE(heavy, 1);

        QCOMPARE(d.shown(), toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(d.intakes, intake == "-" ? QStringList() : QStringList{intake});
    }

    // ---- the checkout ----------------------------------------------------------------

    void checkoutPayments_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("debtor");  // answer of the debt dialog ("" none opens)
        // The %UID% mark stands where bodyShape puts it in place of the sale's own key, so the
        // rest of the body can be compared as exact text.
        QTest::addColumn<QString>("body");    // the POST's raw body; "" = nothing sent
        QTest::addColumn<QString>("toast");   // shown when nothing is sent
        QTest::addColumn<QString>("resultMethod");
        QTest::addColumn<qlonglong>("change");

        // Choy 4 x 25 000 makes the 100 000 on which the rows below reckon. Without a discount the
        // items carry no price.
        const QString items = R"({"items":[{"product_id":121,"qty":4}],)";
        QTest::newRow("cash with change")
            << "cash" << false << 120000LL << "" << items + R"("payment_type":"cash","client_uid":"%UID%"})" << ""
            << "cash" << 20000LL;
        QTest::newRow("cash exact") << "cash" << false << 100000LL << ""
                                    << items + R"("payment_type":"cash","client_uid":"%UID%"})" << "" << "cash" << 0LL;
        // 80 000 for a sale of 100 000 is let through and the change stays at 0, not minus 20 000.
        QTest::newRow("cash short") << "cash" << false << 80000LL << ""
                                    << items + R"("payment_type":"cash","client_uid":"%UID%"})" << "" << "cash" << 0LL;
        // Change is reckoned for a card as well: 150 000 less 100 000 gives 50 000.
        QTest::newRow("card above the total")
            << "card" << false << 150000LL << "" << items + R"("payment_type":"card","client_uid":"%UID%"})" << ""
            << "card" << 50000LL;
        // The paid 30 000 goes as cash and the remaining 70 000 as debt. The phone gets its
        // country code only in the request.
        QTest::newRow("debt with a part paid")
            << "debt" << false << 30000LL << "77|Dilshod aka|901234567"
            << items + R"("payment_type":"debt","payments":[{"method":"cash","amount":30000},{"method":"debt","amount":70000}],)"
                       R"("customer_id":77,"customer_name":"Dilshod aka","customer_phone":"+998901234567","client_uid":"%UID%"})"
            << "" << "debt" << 0LL;
        // With nothing paid there is no payments list, and a customer without an id is sent by
        // name and phone alone.
        QTest::newRow("debt, nothing paid, new customer")
            << "debt" << false << 0LL << "|Sardor|935551122"
            << items + R"("payment_type":"debt","customer_name":"Sardor","customer_phone":"+998935551122","client_uid":"%UID%"})"
            << "" << "debt" << 0LL;
        // Nothing would be left to owe, so the checkout stops before the customer is asked for.
        QTest::newRow("debt paid in full is no debt")
            << "debt" << false << 100000LL << "" << "" << "bad|" + posKey("splitNothingLeft") + "|" << "" << 0LL;
        QTest::newRow("debt paid beyond the total")
            << "debt" << false << 130000LL << "" << "" << "bad|" + posKey("splitNothingLeft") + "|" << "" << 0LL;
        // 40 000 in the chosen method leaves 60 000 for the other one. The request keeps the
        // chosen method as its type, while the result calls the sale mixed.
        QTest::newRow("mixed")
            << "cash" << true << 40000LL << ""
            << items + R"("payment_type":"cash","payments":[{"method":"cash","amount":40000},{"method":"card","amount":60000}],"client_uid":"%UID%"})"
            << "" << "mixed" << 0LL;
        QTest::newRow("mixed without an amount")
            << "cash" << true << 0LL << "" << "" << "bad|" + posKey("splitNeedsAmount") + "|" << "" << 0LL;
        QTest::newRow("mixed with the whole total")
            << "cash" << true << 100000LL << "" << "" << "bad|" + posKey("splitNothingLeft") + "|" << "" << 0LL;
        QTest::newRow("mixed above the total")
            << "card" << true << 250000LL << "" << "" << "bad|" + posKey("splitNothingLeft") + "|" << "" << 0LL;
        // The debt split takes over: the body has the same shape as an ordinary part-paid debt.
        // The mixed flag shows in the result's method alone.
        QTest::newRow("mixed debt is a debt")
            << "debt" << true << 30000LL << "5|Dilshod aka|901234567"
            << items + R"("payment_type":"debt","payments":[{"method":"cash","amount":30000},{"method":"debt","amount":70000}],)"
                       R"("customer_id":5,"customer_name":"Dilshod aka","customer_phone":"+998901234567","client_uid":"%UID%"})"
            << "" << "mixed" << 0LL;
    }
    void checkoutPayments() {
        QFETCH(QString, method);
        QFETCH(bool, mixed);
        QFETCH(qlonglong, amount);
        QFETCH(QString, debtor);
        QFETCH(QString, body);
        QFETCH(QString, toast);
        QFETCH(QString, resultMethod);
        QFETCH(qlonglong, change);
        // The phone is saved with the cart to see that the debt picker opens with it filled in.
        storePosCart({{kPosChoy, 4}}, 0, "901234567");
        PosDesk d;
        // Read before the sale, since a completed sale replaces the cart.
        const int64_t soldCart = d.ctl->active()->id;
        const int version = Session::dataVersion();
        const int checkouts = sale_core::checkoutCount();

        auto run = start(d, amount, method, mixed);
        if (!debtor.isEmpty()) {
            QVERIFY(d.waitDialog("posDebtDialog"));
            // The dialog was handed the paid part, the total and the cart's phone.
            QVERIFY(d.debtPicker());
            QCOMPARE(d.debtPicker()->ph(), "901234567");
            QCOMPARE(d.debtPicker()->total(), int64_t(100000));
            QCOMPARE(d.debtPicker()->paid(), int64_t(amount));
            d.answerDebtor(debtor);
        }
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));
        QVERIFY(!d.dialog("posDebtDialog"));

        const auto sent = sales();
        // Through the shared checkout, once for each sale sent.
        QCOMPARE(sale_core::checkoutCount(), checkouts + int(sent.size()));
        if (body.isEmpty()) {
            QVERIFY(!run->result);
            QCOMPARE(sent.size(), size_t(0));
            // A refusal gives exactly one toast, and the cart stays active with its line, so the
            // cashier can correct the amount and go on.
            QCOMPARE(d.shown(), QStringList{toast});
            QCOMPARE(d.ctl->active()->id, soldCart);
            QCOMPARE(d.ctl->active()->lines.size(), 1);
            return;
        }
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(support::bodyShape(sent[0]), body);
        // The debt is sent without a due date.
        QVERIFY(!sent[0].json().contains("due_date"));
        QVERIFY(run->result);
        const PosSaleResult& r = *run->result;
        QCOMPARE(r.saleId, int64_t(5012));
        QCOMPARE(r.total, int64_t(100000));
        QCOMPARE(r.discount, int64_t(0));
        QCOMPARE(r.method, resultMethod);
        // The amount is reported as it was typed and is not cut to the total: 120 000 stays 120
        // 000 beside a change of 20 000.
        QCOMPARE(r.given, int64_t(amount));
        QCOMPARE(r.change, int64_t(change));
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines[0].qty, 4.0);
        QVERIFY(r.detail);
        QCOMPARE(r.detail->id(), int64_t(5012));
        QCOMPARE(stub->requestsTo("GET", "/sales/5012").size(), size_t(1));

        // The sold cart is gone; its key forgotten; a new cart 1 waits.
        const CartState stored = Carts::load();
        QCOMPARE(stored.carts.size(), 1);
        // The number 1 is used again but the id is new, so a key kept for the sold cart cannot be
        // taken for the new one's.
        QVERIFY(stored.carts[0].id != soldCart);
        QCOMPARE(stored.carts[0].no, 1);
        QVERIFY(stored.carts[0].lines.isEmpty());
        QCOMPARE(d.ctl->active()->id, stored.carts[0].id);
        // Keys are stored under the cart's id as text. Both the copy in memory and the stored one
        // have to forget the sold cart.
        QVERIFY(!d.ctl->saleUids().contains(std::to_string(soldCart)));
        QVERIFY(!sale_core::readSaleUids().contains(std::to_string(soldCart)));
        QVERIFY(!d.ctl->busy());
        QVERIFY(!d.ctl->lastAdded());
        // One step up tells the other screens that stock and sales have changed.
        QCOMPARE(Session::dataVersion(), version + 1);
        // The desk never called load here, so this one request comes from the sale itself.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/shifts/current").size() == 1; }));
    }

    void checkoutWithDiscountKeepsTheOtherCarts() {
        CartState st;
        st.carts = {carts::newCart(1), carts::newCart(2)};
        st.carts[0].lines = {CartLine(posProduct(kPosNon), 1)};
        st.carts[1].lines = {CartLine(posProduct(kPosChoy), 2), CartLine(posProduct(kPosNon), 5)};
        // 2 x 25 000 and 5 x 4 000 make 70 000, and less 7 000 leaves 63 000. That is a tenth off,
        // so the unit prices become 22 500 and 3 600.
        st.carts[1].discount = 7000;
        st.activeId = st.carts[1].id;
        Carts::save(st);
        // The sale succeeds but reading it back fails. The result must still be given, just
        // without the detail.
        detailStatus = 500;
        PosDesk d;
        auto run = start(d, 63000, "cash");
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));
        QVERIFY(run->result);
        QCOMPARE(run->result->total, int64_t(63000));
        QCOMPARE(run->result->discount, int64_t(7000));
        QCOMPARE(run->result->change, int64_t(0));
        QVERIFY(!run->result->detail);  // unreadable: nothing said
        QVERIFY(d.toasts->shown.isEmpty());
        // The spread prices go with the items.
        QCOMPARE(support::bodyShape(sales()[0]),
                 R"({"items":[{"product_id":121,"qty":2,"price":22500},{"product_id":101,"qty":5,"price":3600}],)"
                 R"("payment_type":"cash","client_uid":"%UID%"})");
        // The first remaining cart becomes active.
        QCOMPARE(d.ctl->state().carts.size(), 1);
        QCOMPARE(d.ctl->active()->id, st.carts[0].id);
    }

    void checkoutEmptyCartOrBusySendsNothing() {
        PosDesk d;
        // With nothing stored the desk starts with an empty cart, so there is nothing to sell and
        // the checkout ends without a result.
        auto empty = start(d, 1000, "cash");
        QVERIFY(support::spinUntil([&] { return empty->done; }));
        QVERIFY(!empty->result);

        support::await(d.ctl->add(posProduct(kPosChoy), 4));
        // The delay holds the first sale open while the second is tried.
        saleDelayMs = 400;
        auto first = start(d, 100000, "cash");
        // No event loop has run since the start, so busy must be set before the checkout first
        // waits. That closes the gap in which a double tap could sell twice.
        QVERIFY(d.ctl->busy());
        auto second = start(d, 100000, "cash");
        // Refused without waiting for the first sale to end, so it is not queued behind it.
        QVERIFY(second->done);  // at once
        QVERIFY(!second->result);
        QVERIFY(support::spinUntil([&] { return first->done; }, 15000));
        QVERIFY(first->result);
        QVERIFY(!d.ctl->busy());
        QCOMPARE(sales().size(), size_t(1));
    }

    void debtPhone_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("eight digits") << "77|Dilshod aka|90123456" << false;
        QTest::newRow("ten digits") << "77|Dilshod aka|9012345678" << false;
        // These are nine digits that merely begin like the country code. They are taken as a plain
        // nine-digit number, so the length decides and no prefix is cut off.
        QTest::newRow("with the country code") << "77|Dilshod aka|998901234" << true;
        QTest::newRow("letters") << "|Sardor|90123456a" << false;
        QTest::newRow("empty") << "|Sardor|" << false;
        QTest::newRow("dismissed") << "dismiss" << false;
    }
    void debtPhone() {
        QFETCH(QString, answer);
        QFETCH(bool, sent);
        storePosCart({{kPosChoy, 4}});
        PosDesk d;
        // The amount is 0, so the whole total is owed and the customer is asked for in each row.
        auto run = start(d, 0, "debt");
        d.answerDebtor(answer);
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));
        QCOMPARE(sales().size(), size_t(sent ? 1 : 0));
        QCOMPARE(bool(run->result), sent);
        if (sent) return;
        // Backing out is the cashier's own choice and stays silent; a bad phone has to be
        // explained.
        const bool told = answer != "dismiss";
        QCOMPARE(d.shown(), told ? QStringList{"bad|" + posKey("phoneRequired") + "|"} : QStringList());
        QCOMPARE(d.ctl->active()->lines.size(), 1);
    }

    void refusedSaleIsExplainedAndKeepsTheCart() {
        storePosCart({{kPosChoy, 4}});
        // The status is 409, as for short stock, but the code is another. The code and not the
        // status decides whether the stock dialog opens.
        saleAnswers = {{409, {{"error", "customer_blocked"}, {"message", "Mijoz bloklangan"}}}};
        PosDesk d;
        auto run = start(d, 0, "debt");
        d.answerDebtor("77|Dilshod aka|901234567");
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));
        QVERIFY(!run->result);
        QVERIFY(!d.ctl->busy());
        // The toast is the app's own text for this code, not the message that the service sent.
        QCOMPARE(d.shown(), QStringList{"bad|" + posKey("blockedCustomer") + "|"});
        QVERIFY(!d.dialog("posStockDialog"));
        QCOMPARE(Carts::load().active()->lines.size(), 1);
        // The phone chosen stays with the cart.
        QCOMPARE(d.ctl->active()->customerPhone, "901234567");
    }

    // ---- the stock choices -------------------------------------------------------------

    void stockChoices_data() {
        QTest::addColumn<QString>("rows");    // the short rows of the answer
        QTest::addColumn<QString>("choice");  // button pressed, or "dismiss"
        QTest::addColumn<QString>("resent");  // the second POST's items; "" = none sent
        QTest::addColumn<bool>("negative");   // the second POST asks to sell into minus stock
        QTest::addColumn<QString>("left");    // the cart's lines afterwards (id:qty, ...); "-" = sold
        QTest::addColumn<QString>("intake");  // code handed to the intake ("-" none)
        QTest::addColumn<QString>("toast");

        // The cart: Non x5, Choy x4.
        const QString nonShort = R"([{"product_id":101,"name":"Non","stock":2,"qty":5}])";
        QTest::newRow("trim to the row's stock")
            << nonShort << "posStockTrim" << R"([{"product_id":101,"qty":2},{"product_id":121,"qty":4}])" << false << "-"
            << "-" << "";
        // The row has no id, so it finds its line by name, trimmed and in any letter case. The
        // stock given as text is read as 1.5.
        QTest::newRow("trim, stock as text, row matched by name")
            << R"([{"name":" NON ","stock":"1.5"}])" << "posStockTrim"
            << R"([{"product_id":101,"qty":1.5},{"product_id":121,"qty":4}])" << false << "-" << "-" << "";
        // The line's own product says 10 in stock, so the 4 stay as they are and the same items
        // are sent again.
        QTest::newRow("trim, no stock in the row: the product's")
            << R"([{"id":121,"name":"Choy Ahmad 250 g"}])" << "posStockTrim"
            << R"([{"product_id":101,"qty":5},{"product_id":121,"qty":4}])" << false << "-" << "-" << "";
        QTest::newRow("trim, stock 0 removes the line")
            << R"([{"product_id":101,"name":"Non","stock":0,"qty":5}])" << "posStockTrim"
            << R"([{"product_id":121,"qty":4}])" << false << "-" << "-" << "";
        // A stock of 0 and one of -1 both mean that none is left. With every line gone there is
        // nothing to send, and the cart is empty.
        QTest::newRow("trim, nothing left")
            << R"([{"product_id":101,"stock":0},{"product_id":121,"stock":-1}])" << "posStockTrim" << "" << false
            << "" << "-" << "";
        // A line becomes the smaller of what was wanted and what is there: 4 against 9 stays 4.
        QTest::newRow("trim never raises a line")
            << R"([{"product_id":121,"name":"Choy Ahmad 250 g","stock":9}])" << "posStockTrim"
            << R"([{"product_id":101,"qty":5},{"product_id":121,"qty":4}])" << false << "-" << "-" << "";
        // The first row fits no line and is passed over, and the trim goes on with the row after
        // it.
        QTest::newRow("trim, unknown row skipped")
            << R"([{"product_id":999,"name":"Sut"},{"product_id":101,"stock":3}])" << "posStockTrim"
            << R"([{"product_id":101,"qty":3},{"product_id":121,"qty":4}])" << false << "-" << "-" << "";
        QTest::newRow("remove") << nonShort << "posStockRemove" << R"([{"product_id":121,"qty":4}])" << false << "-"
                                << "-" << "";
        QTest::newRow("remove, nothing left")
            << R"([{"product_id":101},{"product_id":121}])" << "posStockRemove" << "" << false << "" << "-" << "";
        // The quantities stay as they were; the permission to go below zero is what makes the
        // repeat different.
        QTest::newRow("sell anyway")
            << nonShort << "posStockSell" << R"([{"product_id":101,"qty":5},{"product_id":121,"qty":4}])" << true << "-"
            << "-" << "";
        QTest::newRow("intake with a barcode")
            << nonShort << "posStockIntake" << "" << false << "101:5,121:4" << "4780000100013" << "";
        // The intake still opens, with an empty code, when the line's product has no barcode to
        // hand on.
        QTest::newRow("intake without a barcode")
            << R"([{"product_id":121,"name":"Choy Ahmad 250 g","stock":1}])" << "posStockIntake" << "" << false
            << "101:5,121:4" << "" << "";
        QTest::newRow("intake, no line for the row")
            << R"([{"product_id":999,"name":"Sut"}])" << "posStockIntake" << "" << false << "101:5,121:4" << "" << "";
        // The toast lists one name for each short row, in order. The row without a name leaves an
        // empty place between the commas, and the two rows for 121 are not merged.
        QTest::newRow("dismissed")
            << R"([{"product_id":101,"name":"Non","stock":2},{"product_id":121,"stock":1},{"product_id":121,"name":"Choy"}])"
            << "dismiss" << "" << false << "101:5,121:4" << "-" << "bad|" + posKey("stockNotEnough") + "|Non, , Choy";
    }
    void stockChoices() {
        QFETCH(QString, rows);
        QFETCH(QString, choice);
        QFETCH(QString, resent);
        QFETCH(bool, negative);
        QFETCH(QString, left);
        QFETCH(QString, intake);
        QFETCH(QString, toast);
        storePosCart({{kPosNon, 5}, {kPosChoy, 4}});
        // The first answer is used up by the first sale, so a repeat succeeds whatever its items
        // are. What was sent is checked further down.
        saleAnswers = {{409, shortStock(*json::parse(rows))}, {200, okSale()}};
        PosDesk d;
        const QString cartName = d.ctl->active()->displayName();
        const int checkouts = sale_core::checkoutCount();

        auto run = start(d, 200000, "cash");
        QVERIFY(d.waitDialog("posStockDialog"));
        // If the desk stayed busy behind the dialog, the repeated checkout would be turned away by
        // the controller's own guard.
        QVERIFY(!d.ctl->busy());  // cleared before the dialog
        // It was handed the cart's name and the short rows.
        auto* dialog = qobject_cast<PosStock*>(d.dialog("posStockDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->state()->cartName(), cartName);
        // The rows reach the dialog as they came, including those that fit no line of the cart.
        QCOMPARE(dialog->state()->rows().size(), qsizetype(json::parse(rows)->size()));
        if (choice == "dismiss") d.root.pop();
        else d.chooseStock(choice);
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));

        const auto sent = sales();
        QCOMPARE(sent.size(), size_t(resent.isEmpty() ? 1 : 2));
        // The repeat goes through the shared checkout again, so each request counts as one.
        QCOMPARE(sale_core::checkoutCount(), checkouts + int(sent.size()));
        QVERIFY(!sent[0].json().contains("allow_negative"));
        if (!resent.isEmpty()) {
            const Json again = sent[1].json();
            QCOMPARE(json::qs(again["items"].dump()), resent);
            QCOMPARE(again.contains("allow_negative"), negative);
            if (negative) {
                QCOMPARE(again["allow_negative"], Json(true));
                // Nothing about the sale itself has changed, so it keeps its key.
                QCOMPARE(again["client_uid"], sent[0].json()["client_uid"]);
                // Otherwise as the first.
                Json first = sent[0].json(), second = again;
                // With the permission taken out, the second body must be the first one letter for
                // letter, which rules out other silent changes.
                second.erase("allow_negative");
                QCOMPARE(json::qs(second.dump()), json::qs(first.dump()));
            } else {
                // A new key only for a changed payload.
                QCOMPARE(again["client_uid"] == sent[0].json()["client_uid"], again["items"] == sent[0].json()["items"]);
            }
            QVERIFY(run->result);
        } else {
            QVERIFY(!run->result);
        }
        if (left == "-") {
            QVERIFY(run->result);
        } else {
            // Empty text is a real expectation here: it stands for a cart left without lines,
            // unlike "-", which stands for a sold one.
            QStringList have;
            for (const CartLine& l : d.ctl->active()->lines)
                have << QString("%1:%2").arg(*l.product.id()).arg(l.qty);
            QCOMPARE(have.join(','), left);
        }
        QCOMPARE(d.intakes, intake == "-" ? QStringList() : QStringList{intake});
        QStringList shown = d.shown();
        QCOMPARE(shown, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    // A debt checkout repeated after a stock choice keeps the customer chosen first.
    void stockChoiceKeepsTheDebtCustomer_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("sell") << "posStockSell";
        QTest::newRow("trim") << "posStockTrim";
    }
    void stockChoiceKeepsTheDebtCustomer() {
        QFETCH(QString, choice);
        storePosCart({{kPosNon, 5}, {kPosChoy, 4}});
        saleAnswers = {{409, shortStock(Json::array({{{"product_id", 101}, {"name", "Non"}, {"stock", 2}}}))},
                       {200, okSale()}};
        PosDesk d;
        int debtDialogs = 0;
        // 10 000 is paid at once, so both requests carry a payments list with a debt part that can
        // be compared.
        auto run = start(d, 10000, "debt");
        d.answerDebtor("77|Dilshod aka|901234567");
        ++debtDialogs;
        QVERIFY(d.waitDialog("posStockDialog"));
        d.chooseStock(choice);
        // Either the sale ends, or a second debt dialog would wait for an answer.
        QVERIFY(support::spinUntil([&] { return run->done || d.dialog("posDebtDialog"); }, 15000));
        QVERIFY2(!d.dialog("posDebtDialog"), "the debt dialog opened again");
        QVERIFY(run->result);
        QCOMPARE(debtDialogs, 1);
        const auto sent = sales();
        QCOMPARE(sent.size(), size_t(2));
        // The refused request and the repeat have to name the same customer in all three fields.
        for (const auto& r : sent) {
            const Json b = r.json();
            QCOMPARE(b["customer_id"], Json(77));
            QCOMPARE(b["customer_name"], Json("Dilshod aka"));
            QCOMPARE(b["customer_phone"], Json("+998901234567"));
        }
        // The debt part follows the new total after a trim.
        const Json pays = sent[1].json()["payments"];
        // Trimmed, Non falls from 5 to 2: 8 000 and 100 000 make 108 000. Sold anyway, the total
        // stays 120 000.
        const int64_t total = choice == "posStockTrim" ? 2 * 4000 + 100000 : 5 * 4000 + 100000;
        // The paid 10 000 stays and the debt takes the rest: 98 000 after a trim, 110 000
        // otherwise. A debt kept from the first try would no longer add up to the total.
        QCOMPARE(json::qs(pays.dump()),
                 QString(R"([{"method":"cash","amount":10000},{"method":"debt","amount":%1}])").arg(total - 10000));
        QCOMPARE(run->result->total, total);
    }

    // ---- without a connection ------------------------------------------------------

    void offlineSaleIsHeldWithoutDetail() {
        storePosCart({{kPosChoy, 4}});
        PosDesk d;
        const int64_t soldCart = d.ctl->active()->id;
        // The connection goes after the desk is up, as it would in the middle of a working day.
        goOfflineWithStoredProducts();
        auto run = start(d, 100000, "cash");
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));
        QVERIFY(run->result);
        // A negative id marks a sale that is held on this device and has no number from the
        // service yet. No detail can be read for it.
        QVERIFY(run->result->saleId < 0);
        QVERIFY(!run->result->detail);
        QCOMPARE(run->result->total, int64_t(100000));
        QCOMPARE(sales().size(), size_t(0));
        // The sale waits in the outbox, and its cart is closed just as after a sale that was sent,
        // so it cannot be rung up twice.
        QCOMPARE(Outbox::total(), 1);
        for (const Cart& c : Carts::load().carts) QVERIFY(c.id != soldCart);
        QVERIFY(Carts::load().active()->lines.isEmpty());
    }

    // ---- prices that change while a cart waits ------------------------------------------

    void linesTakeTheLatestPrice_data() {
        QTest::addColumn<QString>("source");  // where the newer copy comes from: "load" or "lookup"
        QTest::addColumn<double>("price");    // Non's price in it (the carts hold it at 4 000)
        QTest::addColumn<bool>("noted");
        QTest::newRow("a reload, dearer") << "load" << 4500.0 << true;
        QTest::newRow("a reload, cheaper") << "load" << 3500.0 << true;
        // The stock in the new copy differs but the price does not. The line must take the new
        // stock without any price notice.
        QTest::newRow("a reload, the same price") << "load" << 4000.0 << false;
        QTest::newRow("a look-up answer, dearer") << "lookup" << 4800.0 << true;
    }
    void linesTakeTheLatestPrice() {
        QFETCH(QString, source);
        QFETCH(double, price);
        QFETCH(bool, noted);
        // Non parked in two carts at 4 000, beside Choy.
        CartState st;
        // Two carts, since the newer copy must reach parked carts as well as the active one.
        st.carts = {carts::newCart(1), carts::newCart(2)};
        st.carts[0].lines = {CartLine(posProduct(kPosNon), 2), CartLine(posProduct(kPosChoy), 1)};
        st.carts[1].lines = {CartLine(posProduct(kPosNon), 1)};
        st.activeId = st.carts[0].id;
        Carts::save(st);
        Json non = posParsed(kPosNon);
        non["sell_price"] = price;
        non["stock"] = 55;
        productRows = Json::array({non, posParsed(kPosChoy)});
        // Only one of the two sources is used in a row, but both are prepared with the same copy
        // of the product.
        lookup = {{"code", "4780000100013"}, {"product", non}};
        PosDesk d;
        if (source == "load") {
            support::await(d.ctl->load());
        } else {
            support::await(d.ctl->handleCode(d.page, "4780000100013", d.intake()));
        }

        // Every cart's line shows and charges the newer price; the store keeps it.
        const int64_t a = st.carts[0].id, b = st.carts[1].id;
        const double qtyA = source == "lookup" ? 3 : 2;  // the scanned loaf went in too
        // The same checks run on the carts in memory and on those read back, so a price that was
        // updated only on screen would fail.
        for (const CartState& s : {d.ctl->state(), Carts::load()}) {
            QCOMPARE(s.carts[0].lines[0].product.sellPrice(), price);
            QCOMPARE(s.carts[0].lines[0].product.stock(), 55.0);
            QCOMPARE(s.carts[0].lines[0].qty, qtyA);
            QCOMPARE(s.carts[1].lines[0].product.sellPrice(), price);
        }
        // For the dearer reload 2 x 4 500 and 25 000 make 34 000. For the look-up it is 3 x 4 800
        // and 25 000, so 39 400.
        QCOMPARE(carts::cartTotal(*d.ctl->active()), int64_t(qtyA * price + 25000));
        // The old price is written with a no-break space between the thousands, so an ordinary
        // space here would not match.
        const QString note = noted ? i18n::t("priceChangedLine", {{"was", QString("4\u00A0000")}}) : QString();
        QCOMPARE(d.ctl->priceNote(a, 101), note);
        QCOMPARE(d.ctl->priceNote(b, 101), note);
        QCOMPARE(d.ctl->priceNote(a, 121), QString());
        if (!noted) return;

        // A later copy keeps the first price the cashier saw; back at it, nothing is told.
        non["sell_price"] = price + 100;
        productRows = Json::array({non, posParsed(kPosChoy)});
        support::await(d.ctl->load());
        QCOMPARE(d.ctl->priceNote(a, 101), note);
        // At the first price again there is no difference left to report, so the notice goes in
        // both carts.
        non["sell_price"] = 4000;
        productRows = Json::array({non, posParsed(kPosChoy)});
        support::await(d.ctl->load());
        QCOMPARE(d.ctl->priceNote(a, 101), QString());
        QCOMPARE(d.ctl->priceNote(b, 101), QString());

        // A notice lives as long as its line.
        non["sell_price"] = price;
        productRows = Json::array({non, posParsed(kPosChoy)});
        support::await(d.ctl->load());
        QCOMPARE(d.ctl->priceNote(a, 101), note);
        // Three steps are enough for both cases. Where the line holds only 2, the third finds no
        // line and changes nothing.
        for (int i = 0; i < 3; ++i) d.ctl->step(101, -1);
        QCOMPARE(d.ctl->qtyOf(101), 0.0);
        QCOMPARE(d.ctl->priceNote(a, 101), QString());
        // Notices belong to one cart and one product, so removing the line here leaves the parked
        // cart's notice alone.
        QCOMPARE(d.ctl->priceNote(b, 101), note);
    }

    // An intake, a saved card or a sale elsewhere: the catalog and the lines are read again, the shift is not.
    void aDataChangeReadsTheProductsAgain() {
        storePosCart({{kPosNon, 2}});
        PosDesk d;
        support::await(d.ctl->load());
        // The first shift answer is awaited so that the count of one further down cannot be mixed
        // up with a request still on its way.
        QVERIFY(support::spinUntil([&] { return d.ctl->shift().has_value(); }));
        const int64_t cart = d.ctl->active()->id;
        Json non = posParsed(kPosNon);
        non["sell_price"] = 4500;
        non["stock"] = 58;
        productRows = Json::array({non, posParsed(kPosChoy)});

        // Announces changed data without calling the controller. It has to hear this by itself and
        // read the products again.
        Session::bumpData();
        QVERIFY(support::spinUntil([&] { return d.ctl->active()->lines[0].product.sellPrice() == 4500; }));
        // One read for the load and one for the change, so a single announcement does not start
        // several reads.
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(2));
        QCOMPARE(d.ctl->priceNote(cart, 101), i18n::t("priceChangedLine", {{"was", QString("4\u00A0000")}}));
        QCOMPARE(Carts::load().active()->lines[0].product.sellPrice(), 4500.0);
        // The catalog holds today's copy: a loaf added from it keeps the new price.
        const Product tile = d.ctl->products().first();
        QCOMPARE(tile.stock(), 58.0);
        // The tile's copy is added to a line that already has the new price, so 3 x 4 500 is
        // charged and the line does not fall back to 4 000.
        support::await(d.ctl->add(tile));
        QCOMPARE(d.ctl->qtyOf(101), 3.0);
        QCOMPARE(carts::cartTotal(*d.ctl->active()), int64_t(3 * 4500));
        // Allows time for a shift request that should not come; without the pause the count would
        // be checked too early.
        support::spinFor(50);
        QCOMPARE(stub->requestsTo("GET", "/shifts/current").size(), size_t(1));

        // A failed read keeps the catalog and the lines, and tells no one.
        productsStatus = 500;
        Session::bumpData();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/products").size() == 3; }));
        support::spinFor(50);
        QCOMPARE(d.ctl->products().size(), 2);
        QCOMPARE(d.ctl->active()->lines[0].product.sellPrice(), 4500.0);
        // A failed load sets this flag, but this read was started in the background and no one
        // asked for it, so it leaves the flag alone.
        QVERIFY(!d.ctl->loadError());
        QVERIFY(d.toasts->shown.isEmpty());
    }

    // The sale of a parked cart goes out at what the cart shows, and an offline sale records that sum.
    void aQueuedSaleRecordsWhatTheCartShows() {
        storePosCart({{kPosNon, 2}, {kPosChoy, 1}});  // Non parked at 4 000
        Json non = posParsed(kPosNon);
        non["sell_price"] = 4500;
        productRows = Json::array({non, posParsed(kPosChoy)});
        PosDesk d;
        support::await(d.ctl->load());
        // The cart was stored at 4 000 and the load brought it to 4 500: 9 000 and 25 000 make 34
        // 000.
        QCOMPARE(carts::cartTotal(*d.ctl->active()), int64_t(2 * 4500 + 25000));
        // The stored list is older than the answer the desk had: it would reckon 2 x 5 000.
        goOfflineWithStoredProducts();
        non["sell_price"] = 5000;
        // Written after going offline, because that step stores the 4 500 list itself. Now the
        // stored list and the cart disagree on purpose.
        OfflineCache::put("/products", Json::array({non, posParsed(kPosChoy)}));
        auto run = start(d, 50000, "cash");
        QVERIFY(support::spinUntil([&] { return run->done; }, 15000));
        QVERIFY(run->result);
        QVERIFY(run->result->saleId < 0);
        // The sum the cashier saw counts. Priced from the stored list it would be 35 000, and the
        // change 15 000.
        QCOMPARE(run->result->total, int64_t(34000));
        QCOMPARE(run->result->change, int64_t(16000));
        QCOMPARE(Outbox::total(), 1);
        const Json op = Outbox::ops().at(0);
        // The waiting entry keeps the same sum, so the books on this device agree with what the
        // customer paid.
        QCOMPARE(json::asInt(op["amount"]), std::optional<int64_t>(34000));
    }

    void posStockLine_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("line");  // index of the matching line, -1 none
        // The cart: Non (101), Coca-Cola (120), a second Non line, Choy (121).
        QTest::newRow("by product_id") << R"({"product_id":120,"name":"Sut"})" << 1;
        QTest::newRow("product_id as text") << R"({"product_id":"121"})" << 3;
        QTest::newRow("product_id as a real") << R"({"product_id":121.0})" << 3;
        // Non is in two lines, and the first in cart order is taken.
        QTest::newRow("first of two lines") << R"({"product_id":101})" << 0;
        QTest::newRow("by id without product_id") << R"({"id":120})" << 1;
        QTest::newRow("product_id wins over id") << R"({"product_id":121,"id":120})" << 3;
        // The id fits nothing, and the search then goes on to the name instead of giving up.
        QTest::newRow("by name, trimmed, any case") << R"({"product_id":999,"name":"  coca-COLA 1.5 L "})" << 1;
        QTest::newRow("by name without ids") << R"({"name":"Choy Ahmad 250 g"})" << 3;
        QTest::newRow("empty name matches nothing") << R"({"name":"  "})" << -1;
        QTest::newRow("nothing matches") << R"({"product_id":999,"name":"Sut"})" << -1;
        // A bare text has no fields to read. It must give no line and raise no error.
        QTest::newRow("not a map") << R"("Non")" << -1;
    }
    void posStockLine() {
        QFETCH(QString, row);
        QFETCH(int, line);
        Cart cart(1, 1);
        cart.lines = {CartLine(posProduct(kPosNon), 1), CartLine(posProduct(kPosCola), 2), CartLine(posProduct(kPosNon), 3),
                      CartLine(posProduct(kPosChoy), 4)};
        // A line without a name matches no empty row name.
        cart.lines.append(CartLine(Product(Json{{"id", 555}}), 1));
        // The result points into the cart's own list, so the cart must not be changed while it is
        // in use.
        const CartLine* got = pos_stock::posStockLine(cart, *json::parse(row));
        if (line < 0) {
            QVERIFY(!got);
        } else {
            // Compares addresses and not contents, which also tells the first Non line from the
            // second one.
            QCOMPARE(got, &cart.lines[line]);
        }
    }

    // ---- the desk frame ----------------------------------------------------------------

    void shellLoadsItsControllerAndDisposesOfIt() {
        storePosCart({{kPosNon, 1}});
        auto shell = std::make_unique<PosShell>();
        // The pointer turns null when the controller is deleted, so the last check can ask about
        // it after the shell is gone.
        QPointer<PosController> ctl = shell->controller();
        QVERIFY(ctl);
        // Nobody calls load here: the shell starts it by itself when it is made.
        QVERIFY(support::spinUntil([&] { return !ctl->loading(); }));
        QCOMPARE(ctl->products().size(), 4);
        QCOMPARE(ctl->active()->lines.size(), 1);
        shell.reset();
        // The shell owned its controller and took it along. A controller left alive would go on
        // listening to the store.
        QVERIFY(!ctl);
        // The store's listeners no longer include it.
        Carts::save(Carts::load());
    }
};

QTEST_MAIN(TstPosController)
#include "tst_pos_controller.moc"
