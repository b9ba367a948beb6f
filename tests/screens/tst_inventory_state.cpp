// The stock screen's state without its widgets: the picks and the search as
// they derive the shown rows, a load that a newer one overtakes, a failure
// before and after the first load, a scan that reloads the list, and answers
// that come after the state went.
#include "core/api.h"
#include "screens/inventory/inventory_state.h"

#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

Json row(int64_t id, const char* name, double stock, const char* barcode = nullptr, const char* category = nullptr) {
    Json p = {{"id", id}, {"name", name}, {"stock", stock}, {"unit", "dona"}, {"cost_price", 3000}, {"sell_price", 4000}};
    if (barcode) p["barcode"] = barcode;
    if (category) p["category"] = category;
    return p;
}

Json shelfJson() {
    return Json::array({row(1, "Non", 60, "4780000100013", "Non"), row(2, "Sut 1 l", 2, nullptr, "Sut"),
                        row(3, "Shakar", 0, "4780000100037", "Bakaleya"), row(4, "Sut 0,5 l", 40, nullptr, "Sut")});
}

QStringList shownNames(const InventoryState& st) {
    QStringList out;
    for (const int i : st.derived().shown) out << st.items()[i].name;
    return out;
}

} // namespace

class TstInventoryState : public QObject, support::ServiceFixture {
    Q_OBJECT

    int gets(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
    }
    void cleanup() { stopService(50); }

    // Every pick derives the shown rows at once, each from the list as loaded.
    void picksDeriveTheRows_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("allCount");
        QTest::newRow("everything") << "all" << "" << "" << QStringList{"Non", "Sut 1 l", "Shakar", "Sut 0,5 l"} << 4;
        QTest::newRow("running low") << "low" << "" << "" << QStringList{"Sut 1 l"} << 4;
        QTest::newRow("sold out") << "out" << "" << "" << QStringList{"Shakar"} << 4;
        QTest::newRow("search") << "all" << "sut" << "" << QStringList{"Sut 1 l", "Sut 0,5 l"} << 2;
        QTest::newRow("search and filter") << "low" << "SUT" << "" << QStringList{"Sut 1 l"} << 2;
        QTest::newRow("a whole code") << "all" << "4780000100037" << "" << QStringList{"Shakar"} << 1;
        QTest::newRow("category") << "all" << "" << "Sut" << QStringList{"Sut 1 l", "Sut 0,5 l"} << 4;
        QTest::newRow("nothing") << "all" << "yo'q" << "" << QStringList{} << 0;
    }
    void picksDeriveTheRows() {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QStringList, shown);
        QFETCH(int, allCount);
        InventoryState st;
        QSignalSpy changed(&st, &InventoryState::changed);
        st.applyProducts(models::mapList<Product>(shelfJson()));
        // Typed letter by letter, as the field gives it: each step starts from the last.
        for (int n = 1; n <= query.size(); ++n) st.setQuery(query.left(n));
        st.setFilter(filter);
        st.setCategory(category);
        QCOMPARE(shownNames(st), shown);
        QCOMPARE(st.derived().filterCount("all"), allCount);
        QCOMPARE(st.picks().query, query);
        QVERIFY(changed.count() >= 3);
        // Widened again: every row is back.
        st.setQuery(QString());
        st.setFilter("all");
        st.setCategory(QString());
        QCOMPARE(shownNames(st).size(), 4);
    }

    // The same search again is no change.
    void sameSearchIsNoChange() {
        InventoryState st;
        st.applyProducts(models::mapList<Product>(shelfJson()));
        st.setQuery("non");
        QSignalSpy changed(&st, &InventoryState::changed);
        st.setQuery("non");
        QCOMPARE(changed.count(), 0);
    }

    // Of two loads on their way the one started last wins, whichever answers first.
    void newerLoadWins() {
        std::atomic<int> n{0};
        stub->on("GET", "/products", [&](const support::RecordedRequest&) {
            const int k = ++n;
            Json list = shelfJson();
            if (k == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                list = Json::array({row(9, "Eski ro'yxat", 1)});
            }
            return support::StubReply::json(list);
        });
        InventoryState st;
        auto first = st.load();
        QVERIFY(support::spinUntil([&] { return gets("/products") == 1; }));
        auto second = st.load();
        QVERIFY(st.loading());
        support::await(std::move(second));
        support::await(std::move(first));
        QCOMPARE(st.products().size(), 4);
        QVERIFY(!st.byId(9));
        QVERIFY(!st.loading());
    }

    // A failure before anything was loaded is the state's error; after, the list stays.
    void failureBeforeAndAfterTheFirstLoad() {
        std::atomic<bool> fail{true};
        stub->on("GET", "/products", [&](const support::RecordedRequest&) {
            if (fail) return support::StubReply::json({{"error", "server_error"}}, 500);
            return support::StubReply::json(shelfJson());
        });
        InventoryState st;
        QSignalSpy failed(&st, &InventoryState::failed);
        support::await(st.load());
        QVERIFY(st.error());
        QVERIFY(!st.loaded());
        QCOMPARE(failed.count(), 1);
        fail = false;
        st.clearError();
        support::await(st.load());
        QVERIFY(st.loaded());
        QVERIFY(!st.error());
        fail = true;
        support::await(st.load());
        QCOMPARE(failed.count(), 2);
        QVERIFY(!st.error());
        QCOMPARE(st.products().size(), 4);
    }

    // A summary answer overtaken by a newer one is dropped.
    void newerSummaryWins() {
        std::atomic<int> n{0};
        stub->on("GET", "/inventory/transfers/summary", [&](const support::RecordedRequest&) {
            if (++n == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                return support::StubReply::json({{"targets", 1}});
            }
            return support::StubReply::json({{"targets", 3}});
        });
        InventoryState st;
        auto first = st.loadSummary();
        QVERIFY(support::spinUntil([&] { return gets("/inventory/transfers/summary") == 1; }));
        support::await(st.loadSummary());
        support::await(std::move(first));
        QVERIFY(st.summary());
        QCOMPARE(st.summary()->targets(), 3);
    }

    // A scanned product the list lacks: the list is read again and the product found in it.
    void scanReloadsForANewProduct() {
        std::atomic<int> loads{0};
        stub->on("GET", "/products", [&](const support::RecordedRequest&) {
            Json list = shelfJson();
            if (++loads > 1) list.push_back(row(7, "Yangi sharbat", 6, "4780000999990"));
            return support::StubReply::json(list);
        });
        stub->onJson("GET", "/barcodes/lookup", {{"code", "4780000999990"}, {"product", {{"id", 7}, {"name", "Yangi sharbat"}}}});
        InventoryState st;
        support::await(st.load());
        QVERIFY(!st.byId(7));
        const InventoryState::ScanHit hit = support::await(st.lookupScanned("4780000999990"));
        QVERIFY(hit.found);
        QCOMPARE(hit.found->name(), QStringLiteral("Yangi sharbat"));
        QCOMPARE(loads.load(), 2);
        QCOMPARE(st.products().size(), 5);
    }

    // An answer after the state went touches nothing.
    void answerAfterTheStateWent() {
        stub->on("GET", "/products", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return support::StubReply::json(shelfJson());
        });
        auto st = std::make_unique<InventoryState>();
        auto loading = st->load();
        QVERIFY(support::spinUntil([&] { return gets("/products") == 1; }));
        st.reset();
        support::await(std::move(loading));
        QCOMPARE(gets("/products"), 1);
    }
};

QTEST_MAIN(TstInventoryState)
#include "tst_inventory_state.moc"
