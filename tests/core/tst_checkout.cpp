// The one checkout both sellers go through, against the stand-in service: the
// raw body of each payment kind, the key derived from it and kept in the key
// map, a sale kept in the outbox at the total its cart showed, an answer cut
// on its way back and replayed with the same key, a refusal for short stock
// followed by a sale into minus stock, and a failure tried again.
#include "core/checkout.h"

#include "core/api.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/offline_cache.h"
#include "core/outbox.h"
#include "core/sale_core.h"

#include "support/dedup_store.h"
#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QtTest>

#include <memory>

using support::StubReply;

namespace {

// One id ties together the stored cart, its entry in the key map and the cartId of the request.
constexpr int64_t kCartId = 176580000000001LL;

// A loaf and two litres of milk: 28 000 as the cart shows them.
Cart checkoutCart(int64_t discount) {
    Cart c(kCartId, 1);
    c.lines = {CartLine(Product(Json{{"id", 101}, {"name", "Non"}, {"sell_price", 4000}, {"stock", 50}}), 1),
               CartLine(Product(Json{{"id", 102}, {"name", "Sut 1 l"}, {"sell_price", 12000}, {"stock", 50}}), 2)};
    c.discount = discount;
    return c;
}

// The stored list has dearer goods than the cart shows (29 000 for the same lines).
Json cachedProducts() {
    return Json::array({{{"id", 101}, {"name", "Non"}, {"sell_price", 5000}, {"stock", 50}},
                        {{"id", 102}, {"name", "Sut 1 l"}, {"sell_price", 12000}, {"stock", 50}}});
}

// "cash", "card:40" (customer id 40), "debt:41:Dilshod:+998901112233:2026-12-25", split "cash>10000>card".
sale_core::SalePayment paymentOf(const QString& method, const QString& split, const QString& customer) {
    sale_core::SalePayment p;
    p.method = method;
    if (!split.isEmpty()) {
        // The parts are the method paid now, the amount paid now and the method for the rest,
        // parted by ">".
        const QStringList f = split.split('>');
        p.split = sale_core::SalePayment::Split{f.value(0), f.value(1).toLongLong(), f.value(2)};
    }
    if (!customer.isEmpty()) {
        // The parts are id, name, phone and due date, parted by "|". An empty id leaves customerId
        // unset instead of making it 0, and value() gives an empty string for parts that are
        // absent.
        const QStringList f = customer.split('|');
        if (!f.value(0).isEmpty()) p.customerId = f.value(0).toLongLong();
        p.customerName = f.value(1);
        p.customerPhone = f.value(2);
        p.dueDate = f.value(3);
    }
    return p;
}

// Reads the map from storage on each call, so it shows what was really kept and not the copy a
// test holds in memory. The result is empty when the cart has no entry.
QString storedKey(int64_t cartId) {
    const Json map = sale_core::readSaleUids();
    const std::string id = std::to_string(cartId);
    if (!map.contains(id)) return {};
    return json::asStr(map[id].value("uid", Json())).value_or(QString());
}

// The raw body with its key written as %UID%.
QString shapeOf(std::string raw, const QString& key) {
    QString body = QString::fromStdString(raw);
    // Replacing an empty string would put the marker between all the characters, so the body is
    // left alone when there is no key.
    if (!key.isEmpty()) body.replace(key, "%UID%");
    return body;
}

} // namespace

class TstCheckout : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;
    std::unique_ptr<support::StubService> svc;

private slots:
    // The order matters: the service must be up and the endpoint and token set before the shop is
    // chosen, because that step already sends requests.
    void init() {
        home = std::make_unique<support::TempHome>();
        svc = std::make_unique<support::StubService>();
        QVERIFY(svc->start());
        Api::setBaseEndpoint(svc->base());
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        support::await(Offline::setShop(1));
        // The shop switch fetches the main lists; they land before the fixture goes in.
        QVERIFY(support::spinUntil([this] { return !svc->requestsTo("GET", "/dashboard").empty() && !Offline::prefetching_(); }, 5000));
        // Leaves the event loop a little longer to finish late work from the shop switch before
        // the product list is replaced.
        support::spinFor(20);
        OfflineCache::put("/products", cachedProducts());
        // The cart is in the store, so that its key entry is kept.
        CartState st;
        // Stored without a discount for every row. The bargain row sells a cart with 2800 off, yet
        // its key entry is kept because the id is the same.
        st.carts = {checkoutCart(0)};
        st.activeId = kCartId;
        Carts::save(st);
    }
    // The endpoint and token getter in Api are global and are not put back here; init() sets them
    // again before the next row, also after one that pointed them elsewhere.
    void cleanup() {
        svc.reset();
        home.reset();
    }

    // The "way" column picks both the server behaviour set up at the start of checkout() and the
    // branch of checks run after the sale. A new way needs both.
    void checkout_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("split");     // now method>paid now>rest method
        QTest::addColumn<QString>("customer");  // id|name|phone|due date
        QTest::addColumn<int>("discount");
        QTest::addColumn<QString>("way");       // sold, offline, cut, short, failed
        QTest::addColumn<QString>("body");      // the first raw body, its key as %UID%

        // Shared start of most bodies, ending in a comma so that the payment part can follow. It
        // has no prices: without a cart discount only ids and quantities are sent.
        const QString items = R"({"items":[{"product_id":101,"qty":1},{"product_id":102,"qty":2}],)";
        QTest::newRow("cash") << "cash" << "" << "" << 0 << "sold" << items + R"("payment_type":"cash","client_uid":"%UID%"})";
        QTest::newRow("card") << "card" << "" << "" << 0 << "sold" << items + R"("payment_type":"card","client_uid":"%UID%"})";
        // Only the part paid now is given. The rest is worked out from the cart total, 28000 less
        // 10000, and sent as the second payment.
        QTest::newRow("split cash with card")
            << "cash" << "cash>10000>card" << "" << 0 << "sold"
            << items + R"("payment_type":"cash","payments":[{"method":"cash","amount":10000},{"method":"card","amount":18000}],"client_uid":"%UID%"})";
        QTest::newRow("debt with a due date")
            << "debt" << "" << "|Rustam aka|+998901234567|2026-12-25" << 0 << "sold"
            << items + R"("payment_type":"debt","customer_name":"Rustam aka","customer_phone":"+998901234567","due_date":"2026-12-25","client_uid":"%UID%"})";
        // The debt share is 28000 less 8000. The due date is empty here, and empty fields are left
        // out of the body, as the missing name is in the next row.
        QTest::newRow("a known customer, part paid now")
            << "debt" << "cash>8000>debt" << "41|Dilshod Karimov|+998901112233|" << 0 << "sold"
            << items + R"("payment_type":"debt","payments":[{"method":"cash","amount":8000},{"method":"debt","amount":20000}],)"
                       R"("customer_id":41,"customer_name":"Dilshod Karimov","customer_phone":"+998901112233","client_uid":"%UID%"})";
        QTest::newRow("a known customer without a name")
            << "debt" << "" << "41||+998901112233|" << 0 << "sold"
            << items + R"("payment_type":"debt","customer_id":41,"customer_phone":"+998901112233","client_uid":"%UID%"})";
        // 2800 is a tenth of 28000, so the unit prices fall to 3600 and 10800, and 3600 plus 2
        // times 10800 is 25200. The lines now carry a price, since the service could not know it
        // otherwise.
        QTest::newRow("a bargain sends the spread prices")
            << "cash" << "" << "" << 2800 << "sold"
            << R"({"items":[{"product_id":101,"qty":1,"price":3600},{"product_id":102,"qty":2,"price":10800}],"payment_type":"cash","client_uid":"%UID%"})";
        QTest::newRow("offline, queued") << "cash" << "" << "" << 0 << "offline"
                                         << items + R"("payment_type":"cash","client_uid":"%UID%"})";
        QTest::newRow("offline debt, queued")
            << "debt" << "cash>8000>debt" << "|Rustam aka|+998901234567|" << 0 << "offline"
            << items + R"("payment_type":"debt","payments":[{"method":"cash","amount":8000},{"method":"debt","amount":20000}],)"
                       R"("customer_name":"Rustam aka","customer_phone":"+998901234567","client_uid":"%UID%"})";
        QTest::newRow("a cut answer, then the replay") << "card" << "" << "" << 0 << "cut"
                                                       << items + R"("payment_type":"card","client_uid":"%UID%"})";
        QTest::newRow("short of stock, then sell anyway")
            << "debt" << "" << "|Rustam aka|+998901234567|" << 0 << "short"
            << items + R"("payment_type":"debt","customer_name":"Rustam aka","customer_phone":"+998901234567","client_uid":"%UID%"})";
        QTest::newRow("a failure, then tried again") << "cash" << "" << "" << 0 << "failed"
                                                     << items + R"("payment_type":"cash","client_uid":"%UID%"})";
    }
    void checkout() {
        QFETCH(QString, method);
        QFETCH(QString, split);
        QFETCH(QString, customer);
        QFETCH(int, discount);
        QFETCH(QString, way);
        QFETCH(QString, body);
        const Cart cart = checkoutCart(discount);
        const sale_core::SalePayment payment = paymentOf(method, split, customer);
        // What the seller saw, taken before the checkout. The request, and in the offline rows the
        // queued entry and the provisional sale, must carry this sum.
        const int64_t shown = carts::cartTotal(cart);

        support::DedupStore sales;
        std::unique_ptr<support::FaultServer> fault;
        // The other ways do without it: "short" and "failed" install handlers of their own, and
        // "offline" sends nothing.
        if (way == "sold" || way == "cut") sales.install(*svc);
        if (way == "cut") {
            fault = std::make_unique<support::FaultServer>(support::FaultServer::Mode::Forward);
            fault->setForwardTo(svc->port());
            fault->setCutWhen([](const QByteArray& req) { return req.startsWith("POST /sales"); });
            QVERIFY(fault->start());
            // Done after start(), when the fault server is listening; from here on requests go
            // through it.
            Api::setBaseEndpoint(fault->base());
        }
        if (way == "short") {
            svc->on("POST", "/sales", [](const support::RecordedRequest& r) {
                // The presence of the flag alone decides. Without it the answer is a 409 that
                // lists the short product, with it the sale is accepted.
                if (r.json().contains("allow_negative")) return StubReply::json(Json{{"id", 9001}, {"total", 28000}}, 201);
                return StubReply::json({{"error", "insufficient_stock"}, {"message", "Qoldiq yetarli emas"},
                                        {"items", Json::array({{{"product_id", 102}, {"name", "Sut 1 l"}, {"stock", 1}, {"qty", 2}}})}},
                                       409);
            });
        }
        if (way == "failed") {
            // The counter is shared, so it outlives this block and copies of the handler count
            // together. The first try gets a 500 and later ones a 201.
            auto tries = std::make_shared<int>(0);
            svc->on("POST", "/sales", [tries](const support::RecordedRequest&) {
                if ((*tries)++ == 0) return StubReply::json({{"error", "server"}, {"message", "Ichki xato"}}, 500);
                return StubReply::json(Json{{"id", 9002}, {"total", 28000}}, 201);
            });
        }
        if (way == "offline") {
            Api::setBaseEndpoint("http://127.0.0.1:1");
            Net::markOffline();
        }

        Json uids = sale_core::readSaleUids();
        // The counter is not assumed to start at 0 for a row, so only the difference is checked.
        // It rises by one per checkout whatever the outcome, queued and refused ones included.
        const int before = sale_core::checkoutCount();
        const sale_core::CheckoutOutcome first = support::await(sale_core::checkout(uids, cart, payment));
        QCOMPARE(sale_core::checkoutCount(), before + 1);

        // The key is the body's last value, and the one the map keeps for the cart.
        const QString key = first.request.key;
        QCOMPARE(key.size(), 32);
        QCOMPARE(storedKey(kCartId), key);
        // checkout() updates the map it was given as well as the stored one, so a second call with
        // the same map finds the key.
        QCOMPARE(json::asStr(uids[std::to_string(kCartId)]["uid"]).value_or(QString()), key);
        QCOMPARE(first.request.total, shown);
        QCOMPARE(first.request.cartId, kCartId);
        // Compared as text, so the order of the fields is part of what is checked. The key differs
        // from run to run and is masked first.
        QCOMPARE(shapeOf(first.request.body.dump(), key), body);

        const auto posted = svc->requestsTo("POST", "/sales");
        if (way == "offline") {
            // Nothing went out: the outbox holds the same body, at the sum the cart showed (not the stored prices').
            QCOMPARE(first.kind, sale_core::CheckoutOutcome::Queued);
            // A sale that exists only on this device has a negative id, while one the service
            // confirmed has a positive one, as the "sold" branch checks.
            QVERIFY(first.sale && first.sale->id() < 0);
            QCOMPARE(posted.size(), size_t(0));
            QCOMPARE(Outbox::total(), 1);
            const Json op = Outbox::ops().at(0);
            QCOMPARE(shapeOf(op["body"].dump(), key), body);
            // 28000 as in the cart. Pricing the lines from the cached product list would give
            // 29000.
            QCOMPARE(json::asInt(op["amount"]), std::optional<int64_t>(shown));
            QCOMPARE(first.sale->nN("total"), std::optional<double>(double(shown)));
            return;
        }
        // Exactly one request so far for each remaining way: neither a lost answer nor a 500 is
        // tried again within the same checkout.
        QCOMPARE(posted.size(), size_t(1));
        QCOMPARE(shapeOf(posted[0].body, key), body);

        if (way == "sold") {
            QCOMPARE(first.kind, sale_core::CheckoutOutcome::Sold);
            QVERIFY(first.sale && first.sale->id() > 0);
            QVERIFY(!first.error);
            QCOMPARE(sales.count(), 1);
            return;
        }
        if (way == "cut") {
            // The service stored it and its answer was lost: kept to be sent again, with the same key.
            QCOMPARE(first.kind, sale_core::CheckoutOutcome::Queued);
            QVERIFY(fault->cutCount() >= 1);
            QCOMPARE(Outbox::total(), 1);
            // The cutting is switched off and the network marked online before the sync, so that
            // this time the answer gets through and the entry can leave the outbox.
            fault->setCutWhen(nullptr);
            Net::markOnline();
            support::await(Outbox::sync());
            QCOMPARE(Outbox::total(), 0);
            const auto again = svc->requestsTo("POST", "/sales");
            QCOMPARE(again.size(), size_t(2));
            // The replay must be byte for byte the first body. The service got the key twice and
            // kept one sale, which is what makes sending again harmless.
            QCOMPARE(again[1].body, again[0].body);
            QCOMPARE(sales.count(), 1);  // one sale
            QCOMPARE(sales.receivedFor(key.toStdString()), 2);
            return;
        }
        if (way == "short") {
            QCOMPARE(first.kind, sale_core::CheckoutOutcome::Refused);
            QVERIFY(!first.sale);
            QVERIFY(first.error);
            QCOMPARE(first.stockRows.size(), 1);
            // The row comes from the "items" of the 409 answer, so the caller can name the product
            // that is short.
            QCOMPARE(first.stockRows[0]["name"], Json("Sut 1 l"));
            sale_core::CheckoutFlags sell;
            sell.allowNegative = true;
            // Same map, cart and payment, only the flag is new, so the key must be the one already
            // used.
            const sale_core::CheckoutOutcome second = support::await(sale_core::checkout(uids, cart, payment, sell));
            QCOMPARE(second.kind, sale_core::CheckoutOutcome::Sold);
            QCOMPARE(second.request.key, key);
            QCOMPARE(sale_core::checkoutCount(), before + 2);
            const auto both = svc->requestsTo("POST", "/sales");
            QCOMPARE(both.size(), size_t(2));
            // The same body, "allow_negative" just before the key.
            QString expected = body;
            expected.replace(R"(,"client_uid":"%UID%"})", R"(,"allow_negative":true,"client_uid":"%UID%"})");
            QCOMPARE(shapeOf(both[1].body, key), expected);
            return;
        }
        // A failure is told by the caller; the cart tried again sends the same key.
        QCOMPARE(first.kind, sale_core::CheckoutOutcome::Failed);
        QVERIFY(first.error);
        // This sets a failure apart from a refusal, which brings the rows that are short of stock.
        QVERIFY(first.stockRows.isEmpty());
        QCOMPARE(storedKey(kCartId), key);
        // Read again from storage in place of the map in hand, which shows that the stored copy
        // alone is enough to find the key, as after a restart.
        Json reread = sale_core::readSaleUids();
        const sale_core::CheckoutOutcome second = support::await(sale_core::checkout(reread, cart, payment));
        QCOMPARE(second.kind, sale_core::CheckoutOutcome::Sold);
        QCOMPARE(second.request.key, key);
        QCOMPARE(svc->requestsTo("POST", "/sales").at(1).body, posted[0].body);
    }

    // Anything that changes what is sold or how it is paid gives a new key; the flags do not.
    void theKeyFollowsTheBody_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("sameKey");
        QTest::newRow("nothing") << "" << true;
        // The flag enters the body but not the key, so selling into minus stock remains the same
        // sale to the service.
        QTest::newRow("sell anyway") << "allow" << true;
        QTest::newRow("another method") << "card" << false;
        QTest::newRow("another quantity") << "qty" << false;
        QTest::newRow("a bargain") << "discount" << false;
        QTest::newRow("a split") << "split" << false;
        QTest::newRow("a due date") << "due" << false;
    }
    void theKeyFollowsTheBody() {
        QFETCH(QString, change);
        QFETCH(bool, sameKey);
        // Starts empty, so the first request has to make a key and leave it in the map. The second
        // call gets the same map and either finds that key again or replaces it.
        Json uids = Json::object();
        Cart cart = checkoutCart(0);
        sale_core::SalePayment pay = paymentOf("debt", "", "|Rustam aka|+998901234567|");
        const sale_core::SaleRequest first = sale_core::saleRequest(uids, cart, pay);
        sale_core::CheckoutFlags flags;
        if (change == "allow") flags.allowNegative = true;
        if (change == "card") pay.method = "card";
        // Each change touches one thing between the two requests, here two litres of milk to
        // three, so a new key can be blamed on that alone.
        if (change == "qty") cart.lines[1].qty = 3;
        if (change == "discount") cart.discount = 1000;
        // The method stays debt and the total stays 28000; only 1000 of it is now paid in cash.
        // That is still a different payment and needs its own key.
        if (change == "split") pay.split = sale_core::SalePayment::Split{"cash", 1000, "debt"};
        if (change == "due") pay.dueDate = "2026-12-31";
        const sale_core::SaleRequest second = sale_core::saleRequest(uids, cart, pay, flags);
        QCOMPARE(second.key == first.key, sameKey);
        QCOMPARE(second.body.contains("allow_negative"), change == "allow");
        // The key is always the body's last value.
        QCOMPARE(second.body.back(), Json(second.key.toStdString()));
        QCOMPARE(first.body.back(), Json(first.key.toStdString()));
    }
};

// A core application is enough, as it provides the event loop that the awaits and the local
// servers run on.
QTEST_GUILESS_MAIN(TstCheckout)
#include "tst_checkout.moc"
