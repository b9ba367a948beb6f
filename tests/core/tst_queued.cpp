// The writes that survive a lost connection: when they are sent, when they
// wait in the outbox (pending or unsure), and how the cached lists change.
#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/offline_files.h"

#include "support/dedup_store.h"
#include "support/fault_server.h"
#include "support/api_failure.h"
#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <chrono>
#include <thread>

using support::StubReply;

namespace {

using support::failureOf;

// Lets tests treat Sale, Debt, Product and other typed answers alike, as the Json behind them. The
// task is taken by value so that it lives in the coroutine frame until the awaited call ends.
template <class T>
QCoro::Task<Json> asJson(QCoro::Task<T> t) {
    T v = co_await std::move(t);
    co_return v.map();
}

// Product 2 is priced per 0.5 kg, so 1 kg costs 8000 / 0.5 = 16000. Many sums below rest on these
// prices and stocks: 2 of product 1 plus 1 kg of product 2 is 30000 + 16000 = 46000.
Json productsFixture() {
    return Json::array({
        {{"id", 1}, {"name", "Non"}, {"barcode", "4780000000017"}, {"sell_price", 15000}, {"stock", 10}},
        {{"id", 2}, {"name", "Olma"}, {"sell_price", 8000}, {"price_qty", 0.5}, {"unit", "kg"}, {"stock", 5.5}},
    });
}

// Reads the list of the shop now loaded. An absent list or product gives -1, while a listed
// product without a stock field gives 0, so the two cases stay apart in a failed comparison.
double cachedStock(int64_t id) {
    const Json list = OfflineCache::get("/products").value_or(Json::array());
    for (const Json& p : list)
        if (p.value("id", Json()) == Json(id)) return p.value("stock", Json(0)).get<double>();
    return -1;
}

// Keeps the outbox's own order, and gives an empty vector when no operation of the kind waits.
std::vector<Json> opsOfKind(const QString& kind) {
    std::vector<Json> out;
    for (const Json& op : Outbox::ops())
        if (op.value("kind", Json()) == Json(kind.toStdString())) out.push_back(op);
    return out;
}

} // namespace

// Each test runs against a fresh home directory, a clock that moves only by hand and a local stub
// service, all rebuilt by init. A test then picks its kind of trouble: the offline flag, a port
// nobody listens on, a server that drops connections, or an HTTP error status. It checks three
// places afterwards: the answer returned to the caller, the operations left in the outbox, and the
// cached lists.
class TstQueued : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;
    // Stands at 2025-03-10 07:00 UTC until a test advances it. Expected timestamps and the expense
    // periods depend on that date.
    std::unique_ptr<support::ManualClock> clock;
    std::unique_ptr<support::StubService> svc;

    void useBase(const QString& base) { Api::setBaseEndpoint(base); }

private slots:
    // The order matters: the home and clock must be in place before setShop touches the shop's
    // state, and the service must have started before its base address is used.
    void init() {
        home = std::make_unique<support::TempHome>();
        clock = std::make_unique<support::ManualClock>(QDateTime(QDate(2025, 3, 10), QTime(7, 0), Qt::UTC).toMSecsSinceEpoch());
        svc = std::make_unique<support::StubService>();
        QVERIFY(svc->start());
        useBase(svc->base());
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        support::await(Offline::setShop(1));
        // The shop switch fetches the main lists; let that finish before the fixture goes in.
        QVERIFY(support::spinUntil([this] { return !svc->requestsTo("GET", "/dashboard").empty() && !Offline::prefetching_(); }, 5000));
        // A last short turn of the event loop, so that a late answer to the shop switch does not
        // replace the fixture lists stored next.
        support::spinFor(20);
        OfflineCache::put("/products", productsFixture());
        // The starting balance of 1000 is part of later expectations: a debt of 28000 makes 29000,
        // one of 30000 makes 31000.
        OfflineCache::put("/customers", Json::array({{{"id", 7}, {"name", "Ali"}, {"phone", "+998901112233"}, {"balance", 1000}}}));
    }
    // QtTest uses one object for all the test methods, so the members are released here and not by
    // a destructor. They go in the reverse order of init, with the home directory last.
    void cleanup() {
        svc.reset();
        clock.reset();
        home.reset();
    }

    void onlineSaleIsSent() {
        svc->onJson("POST", "/sales", Json{{"id", 501}, {"total", 30000}});
        const Sale s = support::await(Api::createSale(Json::array({{{"product_id", 1}, {"qty", 2}}}), "cash", "uid-1"));
        QCOMPARE(s.map().value("id", Json()), Json(501));
        QVERIFY(!s.map().contains("offline"));
        QCOMPARE(Outbox::total(), 0);
        // Compared as text, so the key order counts too, and so does the absence of fields for the
        // optional arguments that were not given.
        QCOMPARE(svc->requestsTo("POST", "/sales").at(0).body,
                 std::string(R"({"items":[{"product_id":1,"qty":2}],"payment_type":"cash","client_uid":"uid-1"})"));
    }

    // Offline: nothing is sent; the answer is built here and the cached stock drops.
    void offlineSale() {
        // The stub service keeps running, so an empty request list later shows that the offline
        // flag alone held the sale back.
        Net::markOffline();
        const Sale s = support::await(
            Api::createSale(Json::array({{{"product_id", 1}, {"qty", 2}}, {{"product_id", 2}, {"qty", 1}}}), "cash", "uid-2"));
        const Json& a = s.map();
        // Records made on the device get ids below zero, which sets them apart from the service's
        // positive ids such as 501.
        QVERIFY(a.value("id", Json(0)).get<int64_t>() < 0);
        QCOMPARE(a.value("total", Json()), Json(46000));
        QCOMPARE(a.value("discount", Json()), Json(0));
        QCOMPARE(a.value("client_uid", Json()), Json("uid-2"));
        QCOMPARE(a.value("offline", Json()), Json(true));
        QCOMPARE(a.value("created_at", Json()), Json("2025-03-10 07:00:00"));
        QVERIFY(svc->requestsTo("POST", "/sales").empty());
        // Stock falls by the quantity sold, fractions included: 10 - 2 = 8 and 5.5 - 1 = 4.5.
        QCOMPARE(cachedStock(1), 8.0);
        QCOMPARE(cachedStock(2), 4.5);
        const auto ops = opsOfKind("sale");
        QCOMPARE(ops.size(), size_t(1));
        QCOMPARE(ops[0].value("status", Json()), Json("pending"));
        QCOMPARE(ops[0].value("amount", Json()), Json(46000));
    }

    // The seller's cart said 28 000 while the cached list prices the same goods at 46 000:
    // the queued sale, its answer and its debt record what was taken; the body stays the protocol's.
    void offlineSaleRecordsTheCollectedSum() {
        Net::markOffline();
        // The last argument is the sum the cart showed. It replaces the 46000 computed from the
        // cached prices in the answer, the operation's amount and the customer's debt.
        const Sale s = support::await(Api::createSale(Json::array({{{"product_id", 1}, {"qty", 2}}, {{"product_id", 2}, {"qty", 1}}}),
                                                      "debt", "uid-3", std::nullopt, 7, "Ali", "+998901112233", {}, std::nullopt,
                                                      28000));
        QCOMPARE(s.map().value("total", Json()), Json(28000));
        const auto ops = opsOfKind("sale");
        QCOMPARE(ops.size(), size_t(1));
        QCOMPARE(ops[0].value("amount", Json()), Json(28000));
        // The collected 28000 must not appear in the body; it is kept beside it, in the
        // operation's amount.
        QCOMPARE(ops[0].value("body", Json()).dump(),
                 std::string(R"({"items":[{"product_id":1,"qty":2},{"product_id":2,"qty":1}],"payment_type":"debt",)"
                             R"("customer_id":7,"customer_name":"Ali","customer_phone":"+998901112233","client_uid":"uid-3"})"));
        const Json customers = OfflineCache::get("/customers").value_or(Json::array());
        // 1000 + 28000. Had the list prices been used, the balance would be 47000.
        QCOMPARE(customers.at(0).value("balance", Json()).get<double>(), 29000.0);
    }

    // Exact money: 3 x 0.7 kg at 45 000 is 94 500, not one so'm less.
    void saleTotalIsExact() {
        Net::markOffline();
        // Replaces the whole list with one product whose sum lands on a half: 45 x 0.7 = 31.5. In
        // plain doubles the product comes out just under 31.5 and would round to 31, so the
        // expected 32 proves decimal arithmetic.
        OfflineCache::put("/products", Json::array({{{"id", 3}, {"sell_price", 45}, {"stock", 9}}}));
        const Sale s = support::await(Api::createSale(Json::array({{{"product_id", 3}, {"qty", 0.7}}}), "cash", "u"));
        QCOMPARE(s.map().value("total", Json()), Json(32));  // 31.5 rounds half up
    }

    // Every row sells 2 of product 1 for 30000 to customer 7, who already owes 1000. Only the part
    // taken as debt is added: all 30000, the 10000 of the split, or nothing for cash.
    void debtPartRaisesBalance_data() {
        QTest::addColumn<QString>("paymentType");
        QTest::addColumn<QString>("payments");  // JSON or empty for none
        QTest::addColumn<double>("balance");
        QTest::newRow("debt sale") << "debt" << "" << 31000.0;
        QTest::newRow("split") << "mixed" << R"([{"method":"cash","amount":20000},{"method":"debt","amount":10000}])" << 11000.0;
        QTest::newRow("cash") << "cash" << "" << 1000.0;
    }
    void debtPartRaisesBalance() {
        QFETCH(QString, paymentType);
        QFETCH(QString, payments);
        QFETCH(double, balance);
        Net::markOffline();
        std::optional<Json> pays;
        // An empty cell becomes no payments argument at all, since an empty string is not valid
        // JSON and could not be parsed.
        if (!payments.isEmpty()) pays = Json::parse(payments.toStdString());
        support::await(Api::createSale(Json::array({{{"product_id", 1}, {"qty", 2}}}), paymentType, "u", pays, 7));
        QCOMPARE((*OfflineCache::get("/customers"))[0].value("balance", Json(0)).get<double>(), balance);
    }

    // What happens when the network or a gateway fails on the way.
    void failures_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("fault");  // refused, closed, 502, 503, 400
        QTest::addColumn<QString>("outcome");  // pending, unsure, error
        QTest::newRow("sale, answer lost") << "sale" << "closed" << "pending";
        QTest::newRow("debt, answer lost") << "debt" << "closed" << "unsure";
        QTest::newRow("debt, refused") << "debt" << "refused" << "pending";
        QTest::newRow("sale 502") << "sale" << "502" << "pending";
        QTest::newRow("customer 503") << "customer" << "503" << "pending";
        QTest::newRow("debt 502") << "debt" << "502" << "error";
        QTest::newRow("expense 503") << "expense" << "503" << "error";
        QTest::newRow("sale refused by service") << "sale" << "400" << "error";
    }
    void failures() {
        QFETCH(QString, write);
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        std::unique_ptr<support::FaultServer> fs;
        int writes = 0;
        if (fault == "refused") {
            // A refused connection means the request never reached anyone, so even a debt can wait
            // as pending and be sent later without the risk of being recorded twice.
            useBase(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        } else if (fault == "closed") {
            // Here the request may have arrived before the connection closed. A sale carries a
            // client_uid and stays pending; the debt has no such key in this call, so whether it
            // was recorded is unknown and it becomes unsure.
            fs = std::make_unique<support::FaultServer>(support::FaultServer::Mode::CloseAtOnce);
            fs->setOnRequest([&writes](const QByteArray& req) {
                if (req.startsWith("POST")) ++writes;
            });
            QVERIFY(fs->start());
            useBase(fs->base());
        } else {
            // All four paths get the same answer, so any write can be paired with any status. The
            // 400 carries a JSON error as the service itself would send it; 502 and 503 come with
            // an empty text body, like a gateway's.
            const int status = fault.toInt();
            for (const char* p : {"/sales", "/debts", "/customers", "/expenses"})
                svc->on("POST", p, [status](const support::RecordedRequest&) {
                    return status == 400 ? StubReply::json({{"error", "insufficient_stock"}}, 400) : StubReply::text("", status);
                });
        }
        // Only the chosen branch is evaluated, so exactly one write starts. asJson gives all four
        // branches the same type, which the conditional operator needs.
        QCoro::Task<Json> t = write == "sale"       ? asJson(Api::createSale(Json::array(), "cash", "u"))
                              : write == "debt"     ? asJson(Api::createDebt(Json(5000), QString("+998901112233"), "", ""))
                              : write == "customer" ? asJson(Api::createCustomer("Vali", ""))
                                                    : asJson(Api::createExpense(Json(100), "rent", false, ""));
        if (outcome == "error") {
            // A status on the error means an HTTP answer did come back. Such a failure goes to the
            // caller, and nothing may stay queued behind it.
            const ApiError e = failureOf(std::move(t));
            QVERIFY(e.status.has_value());
            QCOMPARE(Outbox::total(), 0);
            return;
        }
        const Json a = support::await(std::move(t));
        QCOMPARE(a.value("offline", Json()), Json(true));
        QCOMPARE(Outbox::total(), 1);
        QCOMPARE(Outbox::ops()[0].value("status", Json()), Json(outcome.toStdString()));
        // Sent once; a replay may send a pending sale again, never an unsure debt.
        if (fs && outcome == "unsure") QCOMPARE(writes, 1);
    }

    // A write naming a record made offline waits behind it, even online;
    // once that record is answered, the same write goes out with the real id.
    void namesAnOfflineRecord() {
        Net::markOffline();
        const Debt d = support::await(Api::createDebt(Json(9000), QString("+998901112233"), "", "", 7, QString("Ali")));
        QVERIFY(d.id() < 0);
        Net::markOnline();
        // The connection is back, but the debt's id is still negative and means nothing to the
        // service. The payment therefore joins the queue behind the debt, making two operations.
        const Debt paid = support::await(Api::payDebt(d.id(), Json(1000)));
        QVERIFY(paid.map().value("offline", Json()) == Json(true));
        QVERIFY(svc->requestsTo("POST", "/debts").empty());
        QCOMPARE(Outbox::total(), 2);

        svc->onJson("POST", "/debts", Json{{"id", 880}});
        // The handler exists only under the real id, so the replay must turn the negative id in
        // the queued payment's path into the 880 that the debt's answer brought.
        svc->onJson("POST", "/debts/880/payments", Json{{"id", 880}, {"paid_amount", 1000}});
        support::await(Outbox::sync());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(svc->requestsTo("POST", "/debts/880/payments").size(), size_t(1));
        // A later payment against the same record is sent at once with the real id.
        support::await(Api::payDebt(d.id(), Json(500)));
        // The caller still holds the old negative id. The link from it to 880 must outlast the
        // emptied outbox, or this payment would have nowhere to go.
        QCOMPARE(svc->requestsTo("POST", "/debts/880/payments").size(), size_t(2));
    }

    void returns() {
        // The refund is worked out from the cached sale: 2 pieces cost 30000, so returning 1 gives
        // 15000. The piece also goes back into stock, 10 + 1 = 11.
        OfflineCache::put("/sales/40", Json{{"id", 40}, {"items", Json::array({{{"id", 400}, {"product_id", 1}, {"qty", 2}, {"total", 30000}}})}});
        Net::markOffline();
        const ReturnRow r = support::await(Api::createReturn(40, Json::array({{{"sale_item_id", 400}, {"qty", 1}}}), "", "cash"));
        QCOMPARE(r.map().value("total", Json()), Json(15000));
        QCOMPARE(cachedStock(1), 11.0);
        QCOMPARE(Outbox::ops()[0].value("body", Json()).dump(), std::string(R"({"items":[{"sale_item_id":400,"qty":1}],"refund_type":"cash"})"));

        Net::markOnline();
        // Unlike a payment on an offline debt, a return on a sale with a negative id is refused
        // even when online, and not queued. The single operation counted below is the earlier
        // return.
        const ApiError e = failureOf(asJson(Api::createReturn(-3, Json::array(), "", "cash")));
        QVERIFY(e.offline);
        QCOMPARE(e.message, offline::needInternetText());
        QCOMPARE(Outbox::total(), 1);
        QVERIFY(svc->requestsTo("POST", "/sales/-3/returns").empty());
    }

    // Covers the awkward labels: a debt with neither phone nor name keeps no trailing blank after
    // the colon, and blanks around a customer's name are trimmed.
    void labels() {
        Net::markOffline();
        support::await(Api::createDebt(Json(100), std::nullopt, "", ""));
        support::await(Api::createSale(Json::array(), "cash", "u", std::nullopt, std::nullopt, "Ali"));
        support::await(Api::createCustomer("  Vali ", ""));
        QStringList got;
        for (const Json& op : Outbox::ops()) got << QString::fromStdString(op.value("label", Json("")).get<std::string>());
        QCOMPARE(got, (QStringList{"Qarz:", "Savdo: Ali", "Yangi mijoz: Vali"}));
    }

    // A barcode found in the cached list raises that product's stock, 10 + 5 = 15, and keeps its
    // id. Goods without a match become a new entry at the end of the list with a negative id, and
    // the image is left out of the answer.
    void intake() {
        Net::markOffline();
        const Product known = support::await(Api::intake(Json{{"barcode", "4780000000017"}, {"qty", 5}, {"sell_price", 16000}}));
        QCOMPARE(known.map().value("id", Json()), Json(1));
        QCOMPARE(known.map().value("stock", Json(0)).get<double>(), 15.0);
        QCOMPARE(cachedStock(1), 15.0);
        const Product fresh = support::await(Api::intake(Json{{"name", "Yangi"}, {"qty", 3}, {"image", "data:x"}}));
        QVERIFY(fresh.map().value("id", Json(0)).get<int64_t>() < 0);
        QVERIFY(!fresh.map().contains("image"));
        const Json list = *OfflineCache::get("/products");
        QCOMPARE(list.back().value("name", Json()), Json("Yangi"));
    }

    // A sale whose connection drops while the user switches branch stays the
    // first branch's: its outbox, its cache patch, and its token at replay.
    void droppedWriteDuringABranchSwitch() {
        support::FaultServer fault(support::FaultServer::Mode::Forward);
        fault.setForwardTo(svc->port());
        // The proxy passes the sale on and cuts the connection, so the service sees the request
        // while the app never gets the reply.
        fault.setCutWhen([](const QByteArray& req) { return req.startsWith("POST /sales"); });
        QVERIFY(fault.start());
        useBase(fault.base());
        svc->on("POST", "/sales", [](const support::RecordedRequest&) {
            // Holds the answer back long enough for the branch switch below to happen while the
            // sale is still in flight.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return StubReply::json(Json{{"id", 900}});
        });
        // Shared ownership, because Api::tokenGetter stays set after this method returns, until
        // the next init replaces it; a captured reference to a local would dangle.
        auto tokenOf = std::make_shared<QString>(QStringLiteral("tok-1"));
        Api::tokenGetter = [tokenOf] { return std::optional<QString>(*tokenOf); };

        // QCoro tasks start at once, so the request goes out now although its result is awaited
        // only after the switch.
        auto sale = asJson(Api::createSale(Json::array({{{"product_id", 1}, {"qty", 1}}}), "cash", "uid-drop"));
        QVERIFY(support::spinUntil([&] { return !svc->requestsTo("POST", "/sales").empty(); }));
        *tokenOf = QStringLiteral("tok-2");
        support::await(Offline::setShop(2));
        // The same list as shop 1's, with stock 10: a patch landing in the wrong branch would show
        // up as 9.
        OfflineCache::put("/products", productsFixture());  // the other branch's list
        const Json answer = support::await(std::move(sale));
        QCOMPARE(answer.value("offline", Json(false)), Json(true));

        // Nothing of it in the branch now loaded.
        QCOMPARE(Outbox::shop(), std::optional<int64_t>(2));
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(cachedStock(1), 10.0);
        // Shop 1's files hold the operation and the lowered stock.
        Files_::waitIdle();
        // Turning the event loop between the two waits lets it hand over further file work, which
        // the second wait then finishes. Reading earlier could find an old state on disk.
        support::spinFor(50);
        Files_::waitIdle();
        const QDir dir(Files_::dir().value());
        QFile main(dir.filePath("outbox_1.json")), journal(dir.filePath("outbox_1.journal"));
        QVERIFY(main.open(QIODevice::ReadOnly));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        // The stored state is the main file with the journal applied on top, so both are read; the
        // main file alone may lag behind.
        const Json ops = Outbox::fileState(json::parse(main.readAll()), journal.readAll())["ops"];
        QCOMPARE(ops.size(), size_t(1));
        QCOMPARE(ops[0]["path"], Json("/sales"));
        QFile cache(dir.filePath("cache_1.json"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        const Json cached = json::parse(cache.readAll()).value_or(Json());
        QCOMPARE(cached["/products"]["d"][0]["stock"].get<double>(), 9.0);

        // Back on shop 1 with its token, the replay sends it with that token only.
        useBase(svc->base());
        // Forgets the POST that the proxy had already passed on, so the count below covers the
        // replay alone.
        svc->clearRequests();
        *tokenOf = QStringLiteral("tok-1");
        // The token is changed first because loading the shop sets off the replay, which must
        // already carry tok-1.
        support::await(Offline::setShop(1));
        QVERIFY(support::spinUntil([] { return Outbox::total() == 0; }, 5000));
        const auto sent = svc->requestsTo("POST", "/sales");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].header("authorization"), QString("Bearer tok-1"));
        // Still 9: the stock was lowered when the sale was queued, and sending it must not lower
        // it again.
        QCOMPARE(cachedStock(1), 9.0);
    }

    // A payment on a debt the cache does not hold: the debt's size is unknown,
    // so the answer is neither settled nor owing a negative remainder; it shows what was paid.
    void paymentOnUncachedDebt() {
        Net::markOffline();
        const Debt d = support::await(Api::payDebt(55, Json(2000)));
        QCOMPARE(d.id(), int64_t(55));
        QCOMPARE(d.map().value("status", Json()), Json("active"));
        QVERIFY(!d.map().contains("amount"));
        QCOMPARE(d.paidAmount(), 2000.0);
        // Without a known amount nothing is left to compute; amount minus paid would otherwise
        // give -2000.
        QCOMPARE(d.left(), 0.0);
    }

    // The offline expense shows only in the cached lists that would list it.
    void expenseGoesToMatchingLists() {
        // Each cached list starts empty, so its count shows directly whether the expense was added
        // to it.
        const Json page{{"items", Json::array()}, {"count", 0}, {"total", 0}};
        for (const char* p : {"/expenses?period=day", "/expenses?period=month&category=rent", "/expenses?period=month&category=tax",
                              "/expenses?period=week", "/expenses?period=all"})
            OfflineCache::put(p, page);
        Net::markOffline();
        // Today is 10 March, so 2 March lies outside the day and the week but inside the month.
        // The category in a list's address must match as well, which keeps this rent out of the
        // tax list.
        support::await(Api::createExpense(Json(700), "rent", false, "2025-03-02"));  // eight days ago
        auto count = [](const char* p) { return (*OfflineCache::get(p)).value("count", Json(0)).get<int64_t>(); };
        QCOMPARE(count("/expenses?period=day"), 0);
        QCOMPARE(count("/expenses?period=week"), 0);
        QCOMPARE(count("/expenses?period=month&category=rent"), 1);
        QCOMPARE(count("/expenses?period=month&category=tax"), 0);
        QCOMPARE(count("/expenses?period=all"), 1);
        QCOMPARE((*OfflineCache::get("/expenses?period=all")).value("total", Json(0)).get<double>(), 700.0);
        // An empty date means today, so this one reaches the day list too.
        support::await(Api::createExpense(Json(50), "tax", false, ""));  // today
        QCOMPARE(count("/expenses?period=day"), 1);
        QCOMPARE(count("/expenses?period=month&category=tax"), 1);
    }

    // Nothing is queued while the oldest waiting operation is more than 7 days old.
    void sevenDayRefusal() {
        Net::markOffline();
        support::await(Api::createCustomer("Old", ""));
        // Half a day past the limit: 7.5 days are 648,000,000 milliseconds.
        clock->advance(int64_t(7.5 * 24 * 3600 * 1000));
        OfflineCache::put("/products", productsFixture());  // fresh again, the old entry has expired
        const ApiError e = failureOf(asJson(Api::createSale(Json::array({{{"product_id", 1}, {"qty", 1}}}), "cash", "u")));
        QVERIFY(e.offline);
        // A refused sale must leave no trace: the stock stays at 10, not 9, and the only operation
        // is the old customer.
        QCOMPARE(cachedStock(1), 10.0);
        QCOMPARE(Outbox::total(), 1);
    }

    // The whole road: a sale made while the service is down goes out once
    // when it is back, and the main lists are fetched again.
    void endToEnd() {
        // Declared before the service it is installed into, so it is destroyed after it and
        // outlives the handlers.
        support::DedupStore store;
        const int port = support::FaultServer::closedPort();
        useBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const Sale s = support::await(Api::createSale(Json::array({{{"product_id", 1}, {"qty", 1}}}), "cash", "uid-e2e"));
        QVERIFY(s.id() < 0);
        QCOMPARE(Outbox::waiting(), 1);

        support::StubService back;
        store.install(back);
        back.onJson("GET", "/products", productsFixture());
        back.onJson("GET", "/customers", Json::array());
        back.onJson("GET", "/dashboard", Json::object());
        back.onJson("GET", "/me", Json{{"id", 1}});
        // Starts on the very port that refused the sale, as if the same service had come back up.
        QVERIFY(back.start(port));
        useBase(back.base());
        support::await(Outbox::sync());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(store.count(), 1);
        QVERIFY(support::spinUntil([&] { return !back.requestsTo("GET", "/dashboard").empty(); }, 5000));
        // Exactly one fetch. The one made during init went to the other stub, so it does not count
        // here.
        QCOMPARE(back.requestsTo("GET", "/products").size(), size_t(1));
        back.stop();
    }
};

// Runs on a QCoreApplication: the tests need an event loop for network and timers, but no display.
QTEST_GUILESS_MAIN(TstQueued)
#include "tst_queued.moc"
