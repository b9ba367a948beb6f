// The stocktake's state without its widgets: the session merged with the
// marks made while it loads, a restart that makes the session stale, the
// finish that waits for a mark on its way, the lists the tabs show, and the
// answers that come after the page went.
#include "core/api.h"
#include "screens/inventory/stocktake_state.h"

#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

Json stRow(int64_t id, const char* name, double stock, const char* barcode = nullptr) {
    Json p = {{"id", id}, {"name", name}, {"stock", stock}, {"unit", "dona"}, {"cost_price", 3000}, {"sell_price", 4000}};
    if (barcode) p["barcode"] = barcode;
    return p;
}

QList<Product> shelf() {
    return models::mapList<Product>(Json::array({stRow(1, "Non", 60, "4780000100013"), stRow(2, "Sut 1 l", 24),
                                                 stRow(3, "Shakar", 3), stRow(4, "Guruch", 42.5)}));
}

Json markJson(int64_t id, double actual) { return Json{{"product_id", id}, {"actual", actual}}; }

QStringList namesAt(const StocktakeState& st, const QList<int>& indices) {
    QStringList out;
    for (const int i : indices) out << st.products()[i].name();
    return out;
}

} // namespace

class TstStocktakeState : public QObject, support::ServiceFixture {
    Q_OBJECT

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // The service answers after that long, so that a test can act meanwhile.
    void slowly(const char* method, const char* path, Json body, int ms) {
        stub->on(method, path, [body, ms](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return support::StubReply::json(body);
        });
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        stub->on("POST", "/inventory/mark", [](const support::RecordedRequest& r) {
            const Json b = r.json();
            return support::StubReply::json(markJson(b["product_id"].get<int64_t>(), b.value("actual", 7.0)));
        });
        stub->onJson("DELETE", "^/inventory/mark/\\d+$", {{"ok", true}});
    }
    void cleanup() { stopService(50); }

    // Counts made while the session is on its way are newer than its answer.
    void markWhileTheSessionLoads() {
        slowly("GET", "/inventory/session", {{"marks", Json::array({markJson(1, 58), markJson(2, 20)})}, {"total", 9}}, 300);
        StocktakeState st(shelf(), 0);
        auto load = st.loadSession();
        QVERIFY(support::spinUntil([&] { return count("GET", "/inventory/session") == 1; }));
        support::await(st.mark(st.products()[2], 4));
        support::await(st.unmark(2));
        support::await(std::move(load));
        QCOMPARE(st.marks().value(1), std::optional<double>(58));
        QCOMPARE(st.marks().value(3), std::optional<double>(4));
        QVERIFY(!st.marks().contains(2));
        QCOMPARE(st.total(), 9);
        QCOMPARE(st.inFlight(), 0);
    }

    // A restart while the session loads: its marks are gone with the restart.
    void restartMakesTheSessionStale() {
        slowly("GET", "/inventory/session", {{"marks", Json::array({markJson(1, 58)})}, {"total", 3}}, 300);
        StocktakeState st(shelf(), 0);
        auto load = st.loadSession();
        QVERIFY(support::spinUntil([&] { return count("GET", "/inventory/session") == 1; }));
        st.restarted();
        support::await(std::move(load));
        QVERIFY(st.marks().isEmpty());
        QCOMPARE(st.total(), 3);
    }

    // The finish waits for a mark still on its way and sends it with the others.
    void finishWaitsForAMarkOnItsWay() {
        slowly("POST", "/inventory/mark", markJson(2, 11), 300);
        stub->onJson("POST", "/inventory/count", {{"items", Json::array({Json{{"product_id", 2}, {"diff", -13}}})}});
        StocktakeState st(shelf(), 0);
        st.applySession({stocktake::Marks().with(1, 60), 0, {}});
        auto marking = st.mark(st.products()[1], 11);
        auto finish = st.apply();
        QVERIFY(st.busy());
        support::await(std::move(finish));
        QVERIFY(support::await(std::move(marking)));
        const auto counts = stub->requestsTo("POST", "/inventory/count");
        QCOMPARE(int(counts.size()), 1);
        QCOMPARE(counts[0].json(), Json::parse(R"({"items":[{"product_id":1,"actual":60.0},{"product_id":2,"actual":11.0}]})"));
        QVERIFY(st.result());
        QVERIFY(st.marks().isEmpty());
        QVERIFY(!st.busy());
    }

    // Nothing counted and nothing on its way: the finish sends nothing.
    void finishWithNothingCounted() {
        StocktakeState st(shelf(), 0);
        QSignalSpy changed(&st, &StocktakeState::changed);
        support::await(st.apply());
        QCOMPARE(count("POST", "/inventory/count"), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!st.busy());
    }

    void markFailure() {
        stub->onJson("POST", "/inventory/mark", {{"error", "boom"}}, 500);
        StocktakeState st(shelf(), 0);
        QSignalSpy settled(&st, &StocktakeState::settled);
        QVERIFY(!support::await(st.mark(st.products()[0], 5)));
        QVERIFY(st.marks().isEmpty());
        QCOMPARE(st.inFlight(), 0);
        QCOMPARE(settled.count(), 1);  // a finish waiting for it goes on
    }

    // A scan (nothing sent) answered without a readable count is left unreadable, not counted as 0.
    void unreadableAnswer() {
        stub->onJson("POST", "/inventory/mark", {{"product_id", 1}, {"actual", "?"}});
        StocktakeState st(shelf(), 0);
        support::await(st.onScan(QStringLiteral("4780000100013")));
        QVERIFY(!st.marks().contains(1));
        QVERIFY(st.isUnreadable(1));
        QCOMPARE(namesAt(st, st.leftList()).first(), QStringLiteral("Non"));
    }

    // The answers come after the page went: nothing is touched.
    void answersAfterThePageWent_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("session") << "session";
        QTest::newRow("mark") << "mark";
        QTest::newRow("unmark") << "unmark";
        QTest::newRow("finish") << "finish";
    }
    void answersAfterThePageWent() {
        QFETCH(QString, what);
        slowly("GET", "/inventory/session", {{"marks", Json::array()}, {"total", 0}}, 200);
        slowly("POST", "/inventory/mark", markJson(1, 5), 200);
        slowly("DELETE", "^/inventory/mark/\\d+$", {{"ok", true}}, 200);
        slowly("POST", "/inventory/count", {{"items", Json::array()}}, 200);
        auto st = std::make_unique<StocktakeState>(shelf(), 0);
        st->applySession({stocktake::Marks().with(1, 60), 0, {}});
        QCoro::Task<void> task = [&]() -> QCoro::Task<void> { co_return; }();
        const char* method = "GET";
        std::string path = "/inventory/session";
        if (what == "session") {
            task = st->loadSession();
        } else if (what == "mark") {
            auto marking = st->mark(st->products()[0], 5);
            task = [](QCoro::Task<bool> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(marking));
            method = "POST";
            path = "/inventory/mark";
        } else if (what == "unmark") {
            task = st->unmark(1);
            method = "DELETE";
            path = "/inventory/mark/1";
        } else {
            task = st->apply();
            method = "POST";
            path = "/inventory/count";
        }
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo(method, path).empty(); }));
        st.reset();
        support::await(std::move(task));
    }

    // The over, short and money figures are kept between changes, and follow each change of the marks.
    void figuresFollowTheMarks() {
        StocktakeState st(shelf(), 0);
        QCOMPARE(st.overShort().over + st.overShort().shortCount, 0);
        QCOMPARE(st.money().atCost, 3000.0 * (60 + 24 + 3 + 42.5));
        st.applySession({stocktake::Marks().with(1, 61).with(3, 2), 0, {}});  // Non one over, Shakar one short
        QCOMPARE(st.overShort().over, 1);
        QCOMPARE(st.overShort().shortCount, 1);
        QCOMPARE(st.money().diff, 0.0);
        st.applySession({stocktake::Marks().with(1, 61).with(3, 1), 0, {}});  // Shakar two short now
        QCOMPARE(st.overShort().shortCount, 1);
        QCOMPARE(st.money().diff, -3000.0);
        st.applySession({});
        QCOMPARE(st.overShort().over, 0);
        QCOMPARE(st.money().diff, 0.0);
    }

    // The phone shows what is left or done; the desk's "all" lists every product; the search narrows both.
    void shownList_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("phone");
        QTest::addColumn<QStringList>("desk");
        QTest::newRow("left") << "left" << "" << QStringList{"Sut 1 l", "Guruch"} << QStringList{"Sut 1 l", "Guruch"};
        QTest::newRow("done") << "done" << "" << QStringList{"Non", "Shakar"} << QStringList{"Non", "Shakar"};
        QTest::newRow("all") << "all" << "" << QStringList{"Non", "Shakar"}
                             << QStringList{"Non", "Sut 1 l", "Shakar", "Guruch"};
        QTest::newRow("all, searched") << "all" << "gur" << QStringList{} << QStringList{"Guruch"};
        QTest::newRow("done, by barcode") << "done" << "4780000100013" << QStringList{"Non"} << QStringList{"Non"};
        // A code read off the label with its spaces, or without its leading zeros, is the same code.
        QTest::newRow("done, code as printed") << "done" << "478 0000-100013" << QStringList{"Non"} << QStringList{"Non"};
        QTest::newRow("all, name in capitals") << "all" << " GURUCH " << QStringList{} << QStringList{"Guruch"};
        QTest::newRow("done, only blanks") << "done" << "   " << QStringList{"Non", "Shakar"} << QStringList{"Non", "Shakar"};
    }
    void shownList() {
        QFETCH(QString, tab);
        QFETCH(QString, search);
        QFETCH(QStringList, phone);
        QFETCH(QStringList, desk);
        StocktakeState st(shelf(), 0);
        st.applySession({stocktake::Marks().with(1, 60).with(3, 2), 0, {}});
        QSignalSpy changed(&st, &StocktakeState::changed);
        st.setTab(tab);
        st.setSearch(search);
        st.setTab(tab);  // the same tab again changes nothing
        QCOMPARE(changed.count(), int(tab != "left") + int(!search.isEmpty()));
        QCOMPARE(namesAt(st, st.shownList(false)), phone);
        QCOMPARE(namesAt(st, st.shownList(true)), desk);
    }
};

QTEST_MAIN(TstStocktakeState)
#include "tst_stocktake_state.moc"
