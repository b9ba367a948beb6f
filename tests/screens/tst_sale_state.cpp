// The sale screen's state without its widgets: the search and its late
// answers, adding and stepping lines with the store saved, the waiting code
// tied on the next add, carts opened and switched, today's figures, and the
// pay state's method, split and customer look-up, with answers that come
// after a newer request or after the screen has gone.
#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/kassa/pay_state.h"
#include "screens/kassa/sale_state.h"

#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

Json goods(int64_t id, const char* name, double price, double stock, const char* unit = "dona") {
    return {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", unit}};
}

QStringList namesOf(const QList<Product>& rows) {
    QStringList out;
    for (const Product& p : rows) out << p.name();
    return out;
}

QList<double> qtysOf(const Cart* cart) {
    QList<double> out;
    if (cart)
        for (const CartLine& l : cart->lines) out << l.qty;
    return out;
}

} // namespace

class TstSaleState : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    std::map<std::string, int> delays;  // search text or phone digits -> ms
    std::atomic<int> lookupDelayMs{0};

    void delay(const std::string& key, int ms) {
        std::lock_guard l(mu);
        delays[key] = ms;
    }
    int delayOf(const std::string& key) {
        std::lock_guard l(mu);
        const auto it = delays.find(key);
        return it == delays.end() ? 0 : it->second;
    }
    int attaches() const { return int(stub->requestsTo("POST", "/products/104/barcodes").size()); }

private slots:
    void initTestCase() { I18n::setLang(QStringLiteral("uz")); }
    void init() {
        beginCase();
        I18n::setLang(QStringLiteral("uz"));
        {
            std::lock_guard l(mu);
            delays.clear();
        }
        lookupDelayMs = 0;
        QVERIFY(startService());
        stub->onJson("GET", "/dashboard",
                     {{"today", {{"revenue", 125000}}}, {"daily_goal", 500000}, {"sales_visible", true}});
        stub->onJson("GET", "/me/kpi", {{"employee", nullptr}, {"plan", nullptr}});
        stub->on("GET", "/products", [this](const support::RecordedRequest& r) {
            const auto at = r.target.find('?');
            const QUrlQuery q(at == std::string::npos ? QString()
                                                      : QString::fromStdString(r.target.substr(at + 1)).replace('+', ' '));
            const std::string text = q.queryItemValue("q", QUrl::FullyDecoded).toStdString();
            if (const int ms = delayOf(text)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (text.empty())
                return support::StubReply::json(
                    Json::array({goods(101, "Non", 4000, 60), goods(104, "Guruch", 18000, 42.5, "kg")}));
            return support::StubReply::json(Json::array({goods(101, ("Non: " + text).c_str(), 4000, 60)}));
        });
        stub->on("GET", "/barcodes/lookup", [this](const support::RecordedRequest&) {
            if (const int ms = delayOf("lookup")) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return support::StubReply::json({{"code", "4780000100013"}, {"product", goods(101, "Non", 4000, 60)}});
        });
        stub->on("POST", "^/products/\\d+/barcodes$", [](const support::RecordedRequest&) {
            return support::StubReply::json(goods(104, "Guruch", 18500, 42.5, "kg"));
        });
        stub->on("GET", "/customers/lookup", [this](const support::RecordedRequest& r) {
            if (r.target.find("901112233") != std::string::npos) {
                if (const int ms = lookupDelayMs; ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return support::StubReply::json(
                    {{"customer", {{"id", 41}, {"name", "Dilshod Karimov"}, {"phone", "+998901112233"}}}});
            }
            if (r.target.find("935554466") != std::string::npos)
                return support::StubReply::json(
                    {{"customer", {{"id", 42}, {"name", "Gulnora Rahimova"}, {"phone", "+998935554466"}}}});
            return support::StubReply::json({{"customer", nullptr}});
        });
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess("tok", shop));
    }
    void cleanup() { stopService(700); }

    // --- search -------------------------------------------------------------------

    // A slow answer to an older search never replaces the newer one's goods.
    void staleSearchAnswerDropped() {
        SaleState st(nullptr);
        delay("su", 400);
        async::detach(st._sendSearch("su"), "test: slow search");
        QCoro::Task<void> fast = st._sendSearch("sut");
        support::await(std::move(fast));
        QCOMPARE(namesOf(st.results()), QStringList{"Non: sut"});
        support::spinFor(600);
        QCOMPARE(namesOf(st.results()), QStringList{"Non: sut"});
        QCOMPARE(int(stub->requestsTo("GET", "/products").size()) >= 2, true);
    }

    // Typing under two characters, an add or a reset overtakes a search on its way.
    void searchOvertaken_data() {
        QTest::addColumn<QString>("after");
        QTest::newRow("typed back to one character") << "type";
        QTest::newRow("cleared") << "clear";
        QTest::newRow("another cart") << "switch";
    }
    void searchOvertaken() {
        QFETCH(QString, after);
        SaleState st(nullptr);
        delay("sut", 300);
        st._search("sut");
        QCOMPARE(st.query(), QString("sut"));
        // Sent after its pause, answered later: act as soon as it is on its way.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/products").empty(); }, 3000));
        QSignalSpy cleared(&st, &SaleState::queryCleared);
        if (after == "type") {
            st._search("s");
        } else if (after == "clear") {
            st.setState([&] { st._clearSearch(); });
            QCOMPARE(cleared.count(), 1);
            QVERIFY(st.query().isEmpty());
        } else {
            st._addCart();
            QCOMPARE(cleared.count(), 1);
        }
        support::spinFor(500);
        QVERIFY(st.results().isEmpty());
        QVERIFY(st.noMatch().isEmpty());
    }

    // The screen (and its state) goes while a search or a look-up is on its way: the
    // answer lands on nothing and the stored carts stay as they were.
    void answerAfterScreenGone() {
        const int before = int(Carts::load().carts.value(0).lines.size());
        {
            auto st = std::make_unique<SaleState>(nullptr);
            delay("sut", 300);
            delay("lookup", 300);
            async::detach(st->_sendSearch("sut"), "test: search");
            async::detach(st->_handleCode("4780000100013"), "test: code");
            support::spinFor(50);
        }
        support::spinFor(600);
        QCOMPARE(int(Carts::load().carts.value(0).lines.size()), before);
    }

    // --- lines and the store ------------------------------------------------------

    void addStepAndTypeSaveTheStore() {
        SaleState st(nullptr);
        QSignalSpy changed(&st, &SaleState::changed);
        QSignalSpy cleared(&st, &SaleState::queryCleared);
        st._search("non");
        const int rev = st.revision();
        support::await(st._addToCart(Product(goods(101, "Non", 4000, 3))));
        QCOMPARE(qtysOf(st.active()), QList<double>{1});
        QVERIFY(st.revision() > rev);
        QVERIFY(changed.count() > 0);
        QCOMPARE(cleared.count(), 1);
        QVERIFY(st.query().isEmpty());
        // Saved whole: the store read anew holds the line.
        QCOMPARE(qtysOf(Carts::load().active()), QList<double>{1});

        st._changeQty(101, +1);
        st._changeQty(101, +1);
        QCOMPARE(qtysOf(st.active()), QList<double>{3});
        // Beyond the stock: refused.
        st._changeQty(101, +1);
        QCOMPARE(qtysOf(st.active()), QList<double>{3});
        // A typed quantity is capped at the stock; 0 keeps the line.
        st._setQty(101, 10);
        QCOMPARE(qtysOf(st.active()), QList<double>{3});
        st._setQty(101, 0);
        QCOMPARE(qtysOf(st.active()), QList<double>{0});
        st._setQty(101, 1);
        // Down to 0 by the stepper removes it.
        st._changeQty(101, -1);
        QVERIFY(st.active()->lines.isEmpty());
        QVERIFY(Carts::load().active()->lines.isEmpty());
    }

    // The waiting code is tied to the product added next, once; the cart takes the answered copy.
    void waitingCodeTiedOnAdd() {
        SaleState st(nullptr);
        st.setAttachCode_(QString("4600000000017"));
        support::await(st._addToCart(Product(goods(104, "Guruch", 18000, 42.5, "kg"))));
        QCOMPARE(attaches(), 1);
        QVERIFY(!st.attachCode());
        QCOMPARE(st.active()->lines.size(), 1);
        QCOMPARE(st.active()->lines.first().product.n("sell_price"), 18500.0);
        support::await(st._addToCart(Product(goods(101, "Non", 4000, 60))));
        QCOMPARE(attaches(), 1);
        // Dropped by the banner's close: nothing is tied.
        st.setAttachCode_(QString("4600000000024"));
        st.dropAttachCode();
        QVERIFY(!st.attachCode());
    }

    void cartsOpenSwitchAndRemove() {
        SaleState st(nullptr);
        const int64_t first = st.active()->id;
        support::await(st._addToCart(Product(goods(101, "Non", 4000, 60))));
        st._addCart();
        QCOMPARE(st.carts().carts.size(), 2);
        const int64_t second = st.active()->id;
        QVERIFY(second != first);
        QVERIFY(st.active()->lines.isEmpty());
        st._switchCart(first);
        QCOMPARE(st.active()->id, first);
        QCOMPARE(Carts::load().activeId, first);
        // An empty cart goes without a question; the active one stays.
        support::await(st._removeCart(second));
        QCOMPARE(st.carts().carts.size(), 1);
        QCOMPARE(st.active()->id, first);
        st.clearActiveLines();
        QVERIFY(st.active()->lines.isEmpty());
        QVERIFY(Carts::load().active()->lines.isEmpty());
    }

    // A save made elsewhere (another screen, a sale answered late) is read back.
    void storeSavedElsewhereReadBack() {
        SaleState st(nullptr);
        st.start();
        CartState stored = Carts::load();
        Cart* c = stored.active();
        QVERIFY(c);
        c->name = "Nargiza opa";
        Carts::save(stored);
        QCOMPARE(st.active()->name, QString("Nargiza opa"));
    }

    void todaysFigures() {
        SaleState st(nullptr);
        support::await(st._loadToday());
        QCOMPARE(st.todaySales(), 125000.0);
        QCOMPARE(st.dailyGoal(), 500000.0);
    }

    // --- the pay state --------------------------------------------------------------

    void methodAndSplitKeptOnTheCart() {
        SaleState st(nullptr);
        PayState* pay = st.pay();
        pay->_setPayment("card");
        QCOMPARE(pay->payment(), QString("card"));
        QCOMPARE(st.active()->payment, QString("card"));
        QCOMPARE(Carts::load().active()->payment, QString("card"));
        pay->_openSplit();
        QCOMPARE(pay->splitMethod(), std::optional<QString>("cash"));
        // The second method never equals the first.
        pay->_setPayment("cash");
        QCOMPARE(pay->splitMethod(), std::optional<QString>("card"));
        pay->_closeSplit();
        QVERIFY(!pay->splitMethod());
        // Another cart starts from its own method; the split and the due date go.
        pay->_openSplit();
        pay->editDueDate("01.02.2027");
        st._addCart();
        QCOMPARE(pay->payment(), QString("cash"));
        QVERIFY(!pay->splitMethod());
        QVERIFY(pay->dueDate().isEmpty());
    }

    // A look-up answered after the phone changed again is dropped; so is one after the screen went.
    void staleCustomerLookupDropped() {
        {
            SaleState st(nullptr);
            PayState* pay = st.pay();
            pay->_setPayment("debt");
            lookupDelayMs = 400;
            pay->editDebtPhone("90 111 22 33");
            QVERIFY(pay->lookingUp());
            pay->editDebtPhone("93 555 44 66");
            QVERIFY(support::spinUntil([&] { return !pay->lookingUp(); }));
            QCOMPARE(pay->knownCustomer()->s("name"), QString("Gulnora Rahimova"));
            support::spinFor(600);
            QCOMPARE(pay->knownCustomer()->s("name"), QString("Gulnora Rahimova"));
            pay->editDebtPhone(QString());
            QVERIFY(!pay->knownCustomer());
        }
        {
            auto st = std::make_unique<SaleState>(nullptr);
            st->pay()->_setPayment("debt");
            st->pay()->editDebtPhone("90 111 22 33");
            QVERIFY(st->pay()->lookingUp());
            st.reset();
            support::spinFor(600);
        }
        QCOMPARE(int(stub->requestsTo("GET", "/customers/lookup").size()), 3);
    }
};

QTEST_MAIN(TstSaleState)
#include "tst_sale_state.moc"
