// The customers tab's state without its widgets: loading with its failures,
// the search and the filters, the chosen customer, the reminder run, and the
// answers that come too late (after a newer load, after the tab went).
#include "core/api.h"
#include "core/api_error.h"
#include "screens/customers/customers_state.h"

#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Filter = CustomersState::Filter;

Json custJson(int64_t id, const char* name, double balance, int overdueDays = 0, const char* phone = "") {
    Json c = {{"id", id}, {"name", name}, {"phone", phone}, {"balance", balance}};
    if (overdueDays > 0) c["trust"] = Json{{"level", "warn"}, {"overdue_days", overdueDays}};
    return c;
}

// Aziz is overdue, Bobur owes on time, Dilnoza is paid up.
Json book() {
    return Json::array({custJson(1, "Aziz", 500, 3, "+998901112233"), custJson(2, "Bobur", 200),
                        custJson(3, "Dilnoza", 0, 0, "+998935556677")});
}

QList<Customer> rowsOf(const Json& arr) {
    QList<Customer> out;
    for (const Json& c : arr) out << Customer(c);
    return out;
}

QStringList namesOf(const QList<Customer>& list) {
    QStringList out;
    for (const Customer& c : list) out << c.s("name");
    return out;
}

} // namespace

class TstCustomersState : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
    }
    void cleanup() { stopService(); }

    void loadFillsTheList() {
        stub->onJson("GET", "/customers", book());
        CustomersState::selectedCustomerId() = 99;  // no longer in the book
        CustomersState st;
        QSignalSpy changed(&st, &CustomersState::changed);
        QSignalSpy loaded(&st, &CustomersState::loaded);
        support::await(st.load());
        QVERIFY(st.customers());
        QCOMPARE(namesOf(*st.customers()), QStringList({"Aziz", "Bobur", "Dilnoza"}));
        QVERIFY(!st.error());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QVERIFY(!CustomersState::selectedCustomerId());
        QCOMPARE(st.panelCustomerId(), std::optional<int64_t>(1));
    }

    // A failure before anything was loaded is the screen's error; after a
    // list was shown the list stays and the failure is only told.
    void loadFailures() {
        stub->onJson("GET", "/customers", {{"error", "boom"}, {"message", "Ichki xato"}}, 500);
        CustomersState st;
        QSignalSpy failed(&st, &CustomersState::loadFailed);
        support::await(st.load());
        QVERIFY(!st.customers());
        QVERIFY(st.error());
        QCOMPARE(api::errorText(st.error()), QStringLiteral("Ichki xato"));
        QCOMPARE(failed.count(), 0);

        stub->onJson("GET", "/customers", book());
        QSignalSpy changed(&st, &CustomersState::changed);
        auto retry = st.retry();
        QVERIFY(!st.error());  // back to loading at once
        QCOMPARE(changed.count(), 1);
        support::await(std::move(retry));
        QCOMPARE(int(st.customers()->size()), 3);

        stub->onJson("GET", "/customers", {{"error", "boom"}, {"message", "Ichki xato"}}, 500);
        support::await(st.load());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(int(st.customers()->size()), 3);
        QVERIFY(!st.error());
    }

    // Two loads on their way: the older one answers last and is dropped.
    void staleAnswerIsDropped() {
        std::atomic<int> calls{0};
        stub->on("GET", "/customers", [&calls](const support::RecordedRequest&) {
            if (calls++ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                return support::StubReply::json(Json::array({custJson(1, "Eski", 100)}));
            }
            return support::StubReply::json(Json::array({custJson(2, "Yangi", 200)}));
        });
        CustomersState st;
        auto first = st.load();
        QVERIFY(support::spinUntil([&] { return calls.load() == 1; }));
        auto second = st.load();
        support::await(std::move(second));
        QCOMPARE(namesOf(*st.customers()), QStringList({"Yangi"}));
        QSignalSpy changed(&st, &CustomersState::changed);
        support::await(std::move(first));
        QCOMPARE(namesOf(*st.customers()), QStringList({"Yangi"}));
        QCOMPARE(changed.count(), 0);
    }

    // The tab goes while its load is on the way: the answer touches nothing.
    void answerAfterTheStateWent() {
        stub->on("GET", "/customers", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return support::StubReply::json(book());
        });
        auto st = std::make_unique<CustomersState>();
        auto load = st->load();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/customers").empty(); }));
        st.reset();
        support::await(std::move(load));
        QCOMPARE(int(stub->requestsTo("GET", "/customers").size()), 1);
    }

    // The phone lists by its filter; the desk, which has no "paid", lists
    // everyone the search lets through then.
    void shownRows_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("phone");
        QTest::addColumn<QStringList>("desk");
        QTest::newRow("all") << "" << int(Filter::all) << QStringList{"Aziz", "Bobur", "Dilnoza"}
                             << QStringList{"Aziz", "Bobur", "Dilnoza"};
        QTest::newRow("overdue") << "" << int(Filter::overdue) << QStringList{"Aziz"} << QStringList{"Aziz"};
        QTest::newRow("active") << "" << int(Filter::active) << QStringList{"Aziz", "Bobur"} << QStringList{"Aziz", "Bobur"};
        QTest::newRow("paid") << "" << int(Filter::paid) << QStringList{"Dilnoza"} << QStringList{"Aziz", "Bobur", "Dilnoza"};
        QTest::newRow("search by name") << "bo" << int(Filter::all) << QStringList{"Bobur"} << QStringList{"Bobur"};
        QTest::newRow("search by phone digits") << "555 66" << int(Filter::all) << QStringList{"Dilnoza"}
                                                << QStringList{"Dilnoza"};
        QTest::newRow("search and filter") << "a" << int(Filter::active) << QStringList{"Aziz"} << QStringList{"Aziz"};
    }
    void shownRows() {
        QFETCH(QString, query);
        QFETCH(int, filter);
        QFETCH(QStringList, phone);
        QFETCH(QStringList, desk);
        CustomersState st;
        st.applyCustomers(rowsOf(book()));
        QSignalSpy changed(&st, &CustomersState::changed);
        st.setQuery(query);
        st.setFilter(Filter(filter));
        QCOMPARE(changed.count(), query.isEmpty() ? 1 : 2);  // the same query again changes nothing
        QCOMPARE(st.query(), query);
        QCOMPARE(namesOf(st.shownRows(false)), phone);
        QCOMPARE(namesOf(st.shownRows(true)), desk);
        // Nobody chosen: the panel shows the first listed on the desk.
        const QStringList ids = {"", "Aziz", "Bobur", "Dilnoza"};
        QCOMPARE(st.panelCustomerId(), std::optional<int64_t>(ids.indexOf(desk.first())));
    }

    void selectionIsItsOwnChange() {
        CustomersState st;
        st.applyCustomers(rowsOf(book()));
        QSignalSpy changed(&st, &CustomersState::changed);
        QSignalSpy selection(&st, &CustomersState::selectionChanged);
        st.select(3);
        QCOMPARE(selection.count(), 1);
        QCOMPARE(changed.count(), 0);  // the list is not built again for a new highlight
        QCOMPARE(st.panelCustomerId(), std::optional<int64_t>(3));
        // The choice outlives the tab, and a reload that still has the customer keeps it.
        CustomersState next;
        next.applyCustomers(rowsOf(book()));
        QCOMPARE(next.panelCustomerId(), std::optional<int64_t>(3));
    }

    // One run at a time; the busy flag follows the run, also when it fails.
    void remindAll_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("done") << 200;
        QTest::newRow("failed") << 500;
    }
    void remindAll() {
        QFETCH(int, status);
        stub->on("POST", "/reminders/run", [status](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::json(Json{{"created", 2}}, status);
        });
        CustomersState st;
        QSignalSpy busy(&st, &CustomersState::remindBusyChanged);
        auto run = st.remindAll();
        QVERIFY(st.remindBusy());
        support::await(st.remindAll());  // ignored while the first runs
        support::await(std::move(run));
        QVERIFY(!st.remindBusy());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
        QCOMPARE(int(stub->requestsTo("POST", "/reminders/run").size()), 1);
    }

    void remindAllAfterTheStateWent() {
        stub->on("POST", "/reminders/run", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::json(Json{{"created", 0}});
        });
        auto st = std::make_unique<CustomersState>();
        auto run = st->remindAll();
        st.reset();
        support::await(std::move(run));
        QCOMPARE(int(stub->requestsTo("POST", "/reminders/run").size()), 1);
    }
};

QTEST_MAIN(TstCustomersState)
#include "tst_customers_state.moc"
