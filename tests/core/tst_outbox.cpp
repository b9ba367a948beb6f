// The outbox: queueing, temporary ids, the replay and every outcome of one
// attempt, and the coordinator's tick, net listener and prefetch.

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/offline_files.h"
#include "core/storage.h"

#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using support::await;
using support::StubReply;

namespace {

// The text expected in the error field of an operation that waits on a record which did not go
// through. It is compared by equality, so a changed wording in the outbox must be changed here
// too. It stays on the operation when the hold itself is dropped.
const std::string kDependent = "Bog'liq amal yuborilmadi (oflayn mijoz yoki savdo)";

// How the attempt in replayOutcomes meets the network: answered by the stub, sent to a port with
// no listener, cut by the fault server, answered with a web page, or stopped by a token getter
// that throws. The values travel through the data table as int and are compared with the enum
// again in the test.
enum Transport { ViaStub = 0, Refused = 1, CutAtOnce = 2, HtmlAnswer = 3, Throwing = 4 };

// Gives a copy of the queued operation, or null when no operation has that id. The tests rely on
// the null: it is how they see that an operation was answered or removed and left the queue.
Json opById(const QString& id) {
    for (const Json& op : Outbox::ops())
        if (json::asStr(op.value("id", Json())) == id) return op;
    return Json();
}

// The newest operation, since new ones are put at the end of the queue; null when the queue is
// empty.
Json lastOp() {
    auto ops = Outbox::ops();
    return ops.empty() ? Json() : ops.back();
}

// The queue on disk: the shop's file with its journal applied.
Json readOutboxFile(int64_t shop) {
    // Waits for file work still under way before reading, so that the comparison with the queue in
    // memory does not depend on timing.
    Files_::waitIdle();
    const QDir dir(Files_::dir().value_or(QString()));
    QFile f(dir.filePath(QStringLiteral("outbox_%1.json").arg(shop)));
    if (!f.open(QIODevice::ReadOnly)) return Json();
    // Two kinds of failure stay apart: a file that cannot be opened has already given null, while
    // one that opens but does not parse gives the text "damaged".
    const auto main = json::parse(f.readAll());
    if (!main) return Json("damaged");
    QFile j(dir.filePath(QStringLiteral("outbox_%1.journal").arg(shop)));
    // A journal that cannot be opened counts as an empty one, so the main file alone then decides
    // the state.
    const QByteArray journal = j.open(QIODevice::ReadOnly) ? j.readAll() : QByteArray();
    return Outbox::fileState(main, journal);
}

} // namespace

// The outbox, the API, the network state and the store are reached through static calls, so the
// tests share them. What keeps the tests apart is init, which makes a new home and clock, empties
// the stub, puts the endpoint and the token back and loads shop 1 again. The stub service itself
// is started once and serves the whole run.
class TstOutbox : public QObject {
    Q_OBJECT

    support::StubService stub;
    // Held by pointer so that cleanup can end one test's home and clock and init can make new
    // ones, while the test object itself lives on.
    std::unique_ptr<support::TempHome> home;
    std::unique_ptr<support::ManualClock> clock;
    // synced counts the calls of onSynced; the other two add up the numbers those calls bring.
    // They are sums over the runs of one test, so a test with several runs must check them at the
    // right moment.
    int synced = 0, syncedSent = 0, syncedFailed = 0;

    // Queues one operation and returns its id by reading the last entry of the queue. This holds
    // because add puts the operation at the end and nothing else is queued in between. An id that
    // cannot be read comes back as an empty string, which opById then does not find.
    QString add(const QString& kind, const QString& path, const Json& body, bool idem,
                std::optional<int64_t> temp = std::nullopt, const Json& amount = Json(0)) {
        await(Outbox::add(kind, path, body, idem, temp, kind + " label", amount));
        return json::asStr(lastOp()["id"]).value_or(QString());
    }
    // A run needs a non-empty token to start, as noRunWithoutToken shows, so without this the
    // replays would do nothing.
    void signIn() { Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); }; }
    // Cache and queue are loaded for the same shop directly, without Offline::setShop, so these
    // tests do not depend on the coordinator.
    void useShop(int64_t shop) {
        await(OfflineCache::load(shop));
        await(Outbox::load(shop));
    }
    // The bodies stay in the order in which the stub lists its requests; the sales tests compare
    // that order with the order of queueing.
    std::vector<Json> bodiesTo(const std::string& path) {
        std::vector<Json> out;
        for (const auto& r : stub.requestsTo("POST", path)) out.push_back(r.json());
        return out;
    }

private slots:
    // Qt Test runs this once before the first test, but init and cleanup around each data row, so
    // a row of a table starts as fresh as a separate test.
    void initTestCase() { QVERIFY(stub.start()); }

    void init() {
        home = std::make_unique<support::TempHome>();
        clock = std::make_unique<support::ManualClock>();
        stub.clearRoutes();
        stub.clearRequests();
        // Tests move the endpoint to a fault server or a closed port and replace the token getter
        // with one that throws, is empty or is null. Both are therefore set again before each
        // test.
        Api::setBaseEndpoint(stub.base());
        signIn();
        synced = syncedSent = syncedFailed = 0;
        // Set again for each test, since one of them turns the handler off. The lambda captures
        // the test object, not locals, so it may outlive a single test function.
        Outbox::onSynced = [this](int s, int f) {
            ++synced;
            syncedSent += s;
            syncedFailed += f;
        };
        // Comes after the new home is in place, because the queue is read from the files there; a
        // new home gives an empty queue.
        useShop(1);
    }
    void cleanup() {
        support::spinFor(20);  // let detached prefetches end before the reset
        clock.reset();
        home.reset();
    }

    // Each row describes one attempt at operation A and what must be left of it, plus whether the
    // run goes on to operation B. The pattern: a request that surely did not go out, or is
    // idempotent, returns to pending; one that may have gone out and is not idempotent becomes
    // unsure; a definite refusal becomes failed. sent and failed cover both operations, so a
    // refused A with an answered B gives 1 and 1.
    void replayOutcomes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("idem");
        QTest::addColumn<int>("transport");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("after");    // "removed" or the status
        QTest::addColumn<QString>("error");    // "" absent, "*" any text, else the text
        QTest::addColumn<QString>("code");     // "" absent, "null", else the code
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("failed");

        QTest::newRow("answer") << "sale" << true << int(ViaStub) << 200 << QByteArray(R"({"id":5})") << "removed" << "" << "" << true << 2 << 0;
        // A 204 with no body is still a success: the operation is removed although the answer
        // brings no real id for its temporary one.
        QTest::newRow("empty answer") << "expense" << false << int(ViaStub) << 204 << QByteArray() << "removed" << "" << "" << true << 2 << 0;
        // With no listener on the port the request cannot have reached the service, so this row
        // and the next end pending whatever the idem flag says. The run stops there, since B would
        // meet the same dead connection.
        QTest::newRow("offline, idem") << "sale" << true << int(Refused) << 0 << QByteArray() << "pending" << "" << "" << false << 0 << 0;
        QTest::newRow("offline, surely not sent") << "debt" << false << int(Refused) << 0 << QByteArray() << "pending" << "" << "" << false << 0 << 0;
        // The connection opens and is then cut, so the service may have acted on the request. Here
        // the idem flag decides: the sale can be sent again and stays pending, while the payment
        // in the next row turns unsure.
        QTest::newRow("offline, maybe sent, idem") << "sale" << true << int(CutAtOnce) << 0 << QByteArray() << "pending" << "" << "" << false << 0 << 0;
        QTest::newRow("offline, maybe sent") << "payment" << false << int(CutAtOnce) << 0 << QByteArray() << "unsure" << "" << "" << false << 0 << 0;
        // This and the next three rows are refusals of the session or the shop, not of the
        // operation. It stays pending with no error or code written, and the run stops because B
        // would be refused in the same way.
        QTest::newRow("session expired") << "expense" << false << int(ViaStub) << 401 << QByteArray(R"({"error":"unauthorized"})") << "pending" << "" << "" << false << 0 << 0;
        QTest::newRow("shop blocked") << "expense" << false << int(ViaStub) << 403 << QByteArray(R"({"error":"blocked"})") << "pending" << "" << "" << false << 0 << 0;
        QTest::newRow("branch closed") << "sale" << true << int(ViaStub) << 403 << QByteArray(R"({"error":"branch_closed"})") << "pending" << "" << "" << false << 0 << 0;
        QTest::newRow("terms required") << "debt" << false << int(ViaStub) << 428 << QByteArray(R"({"error":"terms_required"})") << "pending" << "" << "" << false << 0 << 0;
        // The service already has this customer and names it in the answer, so the operation
        // counts as sent and 77 becomes the real id of -100. The next row has the same code for a
        // sale, where it is a plain refusal.
        QTest::newRow("phone taken, customer") << "customer" << true << int(ViaStub) << 409 << QByteArray(R"({"error":"phone_taken","customer":{"id":77}})") << "removed" << "" << "" << true << 2 << 0;
        QTest::newRow("phone taken, not a customer") << "sale" << true << int(ViaStub) << 409 << QByteArray(R"({"error":"phone_taken"})") << "failed" << "*" << "phone_taken" << true << 1 << 1;
        QTest::newRow("409 refusal") << "sale" << true << int(ViaStub) << 409 << QByteArray(R"({"error":"stock_low","message":"Qoldiq yetarli emas"})") << "failed" << "Qoldiq yetarli emas" << "stock_low" << true << 1 << 1;
        // A refusal without a code still writes the code field, as null. That differs from the
        // rows with an empty code column, where the field must not exist at all.
        QTest::newRow("400 without code") << "expense" << false << int(ViaStub) << 400 << QByteArray(R"({"message":"Bad amount"})") << "failed" << "Bad amount" << "null" << true << 1 << 1;
        // The endpoint stays on the web page server for the whole run, so A and B both get a page
        // instead of JSON. Both end failed, which gives 0 sent and 2 failed.
        QTest::newRow("no status (web page)") << "expense" << false << int(HtmlAnswer) << 0 << QByteArray() << "failed" << "*" << "null" << true << 0 << 2;
        // From 429 and the 5xx statuses it is not certain whether the service acted, so the idem
        // flag decides between unsure and pending. The message is kept as the error, but no code
        // is written, and the run stops.
        QTest::newRow("429, not idem") << "expense" << false << int(ViaStub) << 429 << QByteArray(R"({"message":"Slow down"})") << "unsure" << "Slow down" << "" << false << 0 << 0;
        QTest::newRow("429, idem") << "sale" << true << int(ViaStub) << 429 << QByteArray(R"({"message":"Slow down"})") << "pending" << "Slow down" << "" << false << 0 << 0;
        QTest::newRow("503 sale") << "sale" << true << int(ViaStub) << 503 << QByteArray(R"({"message":"Busy"})") << "pending" << "Busy" << "" << false << 0 << 0;
        QTest::newRow("503 expense") << "expense" << false << int(ViaStub) << 503 << QByteArray(R"({"message":"Busy"})") << "unsure" << "Busy" << "" << false << 0 << 0;
        // With no message in the answer the error text is made from the status.
        QTest::newRow("500 without body") << "return" << false << int(ViaStub) << 500 << QByteArray() << "unsure" << "HTTP 500" << "" << false << 0 << 0;
        // An exception that is not an API error is charged to the operation and the run goes on.
        // The getter throws for B as well, hence 2 failed. No code field is written here, unlike
        // for a refusal by the service.
        QTest::newRow("any other error") << "sale" << true << int(Throwing) << 0 << QByteArray() << "failed" << "boom" << "" << true << 0 << 2;
    }
    void replayOutcomes() {
        QFETCH(QString, kind);
        QFETCH(bool, idem);
        QFETCH(int, transport);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, after);
        QFETCH(QString, error);
        QFETCH(QString, code);
        QFETCH(bool, goesOn);
        QFETCH(int, sent);
        QFETCH(int, failed);

        const std::string body = answer.toStdString();
        stub.on("POST", "/a", [status, body](const support::RecordedRequest&) {
            return status == 204 ? StubReply::text("", 204) : StubReply::text(body, status, "application/json");
        });
        stub.onJson("POST", "/b", Json{{"id", 6}});
        // A carries the temporary id -100 in all rows; the customer row needs it for the id map. B
        // names no record of A, so it cannot be held on it, and whether B was tried shows only
        // whether the run went on.
        const QString a = add(kind, "/a", Json{{"x", 1}}, idem, -100);
        const QString b = add("expense", "/b", Json{{"y", 2}}, false);

        support::FaultServer fault(transport == HtmlAnswer ? support::FaultServer::Mode::HtmlPage
                                                           : support::FaultServer::Mode::CloseAtOnce);
        // The endpoint changes after both operations are queued, so the fault meets the replay and
        // not the queueing.
        if (transport == Refused) Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        if (transport == CutAtOnce || transport == HtmlAnswer) {
            QVERIFY(fault.start());
            Api::setBaseEndpoint(fault.base());
        }
        if (transport == Throwing) {
            // The first call gives a token so that the run can start; later calls throw. The
            // counter is shared with the lambda because the getter is stored in Api and can be
            // called after this block has ended.
            auto calls = std::make_shared<int>(0);
            Api::tokenGetter = [calls]() -> std::optional<QString> {
                if ((*calls)++ > 0) throw std::runtime_error("boom");
                return QStringLiteral("tok");
            };
        }

        await(Outbox::sync());
        QVERIFY(!Outbox::syncing());

        const Json opA = opById(a);
        if (after == QLatin1String("removed")) {
            QVERIFY2(opA.is_null(), opA.dump().c_str());
        } else {
            QCOMPARE(json::asStr(opA["status"]).value_or(""), after);
            // The attempt is counted even when the connection was refused and nothing went out.
            QCOMPARE(opA["tries"], Json(1));
            if (error.isEmpty()) QVERIFY(!opA.contains("error"));
            else if (error == QLatin1String("*")) QVERIFY(!json::asStr(opA["error"]).value_or("").isEmpty());
            else QCOMPARE(json::asStr(opA["error"]).value_or(""), error);
            if (code.isEmpty()) QVERIFY(!opA.contains("code"));
            else if (code == QLatin1String("null")) QVERIFY(opA.contains("code") && opA["code"].is_null());
            else QCOMPARE(json::asStr(opA["code"]).value_or(""), code);
        }
        const Json opB = opById(b);
        // B was tried if it has left the queue or has an attempt counted. Looking for its absence
        // alone would miss the rows in which B itself fails and stays.
        const bool bTried = opB.is_null() || json::asInt(opB["tries"]).value_or(0) > 0;
        QCOMPARE(bTried, goesOn);
        if (!goesOn) QCOMPARE(json::asStr(opB["status"]).value_or(""), QStringLiteral("pending"));
        QCOMPARE(syncedSent, sent);
        QCOMPARE(syncedFailed, failed);
        // A run reports once if it sent or failed something, and not at all otherwise. A 409 on A
        // and an answer to B give 1 + 1 and one report; a 401 on A gives 0 + 0 and no report.
        QCOMPARE(synced, sent + failed > 0 ? 1 : 0);

        // What the run left is on disk, never an operation "sending".
        const Json file = readOutboxFile(1);
        // The operations are gathered into a JSON array so that one comparison with the file
        // covers their number, order and fields.
        Json memory = Json::array();
        for (const Json& op : Outbox::ops()) memory.push_back(op);
        QCOMPARE(file["ops"], memory);
        if (kind == QLatin1String("customer") && after == QLatin1String("removed"))
            QCOMPARE(Outbox::ids()["-100"], Json(77));
    }

    // The fault server passes requests on to the stub and cuts only the debt. The first sale is
    // answered, the debt, which is not idempotent, becomes unsure, and the second sale is not
    // tried, so its count of tries stays 0.
    void lostConnectionInTheMiddle() {
        stub.onJson("POST", "/sales", Json{{"id", 1}});
        stub.onJson("POST", "/debts", Json{{"id", 2}});
        support::FaultServer fault(support::FaultServer::Mode::Forward);
        fault.setForwardTo(stub.port());
        // The condition sees the raw request, so matching its first bytes picks out the method and
        // path.
        fault.setCutWhen([](const QByteArray& req) { return req.startsWith("POST /debts"); });
        QVERIFY(fault.start());
        Api::setBaseEndpoint(fault.base());
        const QString sale = add("sale", "/sales", Json{{"client_uid", "s1"}}, true);
        const QString debt = add("debt", "/debts", Json{{"amount", 10}}, false);
        const QString sale2 = add("sale", "/sales", Json{{"client_uid", "s2"}}, true);
        await(Outbox::sync());
        QVERIFY(opById(sale).is_null());
        QCOMPARE(opById(debt)["status"], Json("unsure"));
        QCOMPARE(opById(sale2)["status"], Json("pending"));
        QCOMPARE(opById(sale2)["tries"], Json(0));
        QVERIFY(Net::isOffline());
        QVERIFY(!stub.requestsTo("POST", "/debts").empty());  // it did reach the service
        // The number seen so far is kept rather than assumed to be one; what matters is that the
        // next run does not raise it.
        const size_t debtsSeen = stub.requestsTo("POST", "/debts").size();
        // "unsure" is never sent again by itself.
        fault.setCutWhen(nullptr);
        // The connection works again in this run: it passes over the unsure debt and sends the
        // second sale, so an unsure operation does not block the ones behind it.
        await(Outbox::sync());
        QCOMPARE(opById(debt)["status"], Json("unsure"));
        QVERIFY(opById(sale2).is_null());
        QCOMPARE(stub.requestsTo("POST", "/debts").size(), debtsSeen);
    }

    // The manual clock stands still, so three ids are made at the same time. An id is the negated
    // time, or one below the last id if the time would not give a lower one. With a time of 1000:
    // -1000, -1001, -1002; five later -1005; after the clock goes back by 1000, the time gives -5,
    // which is too high, so -1006 follows.
    void tempIdsInOneMillisecond() {
        const int64_t now = clock_::nowMs();
        const int64_t a = Outbox::newTempId(), b = Outbox::newTempId(), c = Outbox::newTempId();
        QCOMPARE(a, -now);
        QCOMPARE(b, -now - 1);
        QCOMPARE(c, -now - 2);
        QCOMPARE(Store::get("offline.tmp"), std::optional<QString>(QString::number(c)));
        // Later, the time gives the id again, still below every earlier one.
        clock->advance(5);
        QCOMPARE(Outbox::newTempId(), -now - 5);
        clock->advance(-1000);  // the clock went back: still decreasing
        QCOMPARE(Outbox::newTempId(), -now - 6);
    }

    // All rows run with the single known pair -5 to 50. unresolved means that a negative id was
    // found in a place where ids belong, but has no real id yet.
    void resolve_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("wantPath");
        QTest::addColumn<QByteArray>("wantBody");
        QTest::addColumn<bool>("unresolved");
        // The same -5 is replaced in the path and under customer_id but not under amount: the key
        // decides, not the value.
        QTest::newRow("known id in path and body")
            << "/customers/-5/payments" << QByteArray(R"({"customer_id":-5,"amount":-5})") << "/customers/50/payments"
            << QByteArray(R"({"customer_id":50,"amount":-5})") << false;
        QTest::newRow("unknown id in path") << "/customers/-6" << QByteArray("{}") << "/customers/-6" << QByteArray("{}") << true;
        // A path id must fill a whole segment, so -5abc is left alone, and so is the -5 in the
        // query. Neither makes the result unresolved.
        QTest::newRow("not a path segment") << "/x/-5abc?q=-5" << QByteArray("{}") << "/x/-5abc?q=-5" << QByteArray("{}") << false;
        // The search goes into nested objects and applies an id key to the elements of its list:
        // in tag_id, -5 becomes 50, while -7 is unknown, stays, and makes the result unresolved.
        // qty is not an id key, and -5.0 is a floating number, so both keep their values.
        QTest::newRow("nested lists under an id key")
            << "/sales" << QByteArray(R"({"items":[{"product_id":-5,"qty":-1}],"tag_id":[-5,-7],"id":-5,"f_id":-5.0})")
            << "/sales" << QByteArray(R"({"items":[{"product_id":50,"qty":-1}],"tag_id":[50,-7],"id":50,"f_id":-5.0})") << true;
        // debt_ids ends in "ids", which does not count as an id key. Its -7 is therefore not
        // reported as unresolved either.
        QTest::newRow("a list under another key stays")
            << "/sales" << QByteArray(R"({"debt_ids":[-5,-7]})") << "/sales" << QByteArray(R"({"debt_ids":[-5,-7]})") << false;
        // Neither a key that ends in "ta" nor one that merely begins with "id" is taken for an id
        // key.
        QTest::newRow("negative under another key") << "/e" << QByteArray(R"({"delta":-5,"idx":-7})") << "/e"
                                                   << QByteArray(R"({"delta":-5,"idx":-7})") << false;
    }
    void resolve() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, wantPath);
        QFETCH(QByteArray, wantBody);
        QFETCH(bool, unresolved);
        stub.onJson("POST", "/customers", Json{{"id", 50}});
        // The pair is made the way the outbox makes it: a customer queued with -5 is sent and
        // answered with id 50. The map keeps the pair after the operation has left the queue.
        add("customer", "/customers", Json{{"name", "A"}}, true, -5);
        await(Outbox::sync());
        QCOMPARE(Outbox::ids()["-5"], Json(50));
        const Json given = Json::parse(body.toStdString());
        const auto r = Outbox::resolve(path, given);
        QCOMPARE(r.path, wantPath);
        QCOMPARE(r.body, Json::parse(wantBody.toStdString()));
        QCOMPARE(r.unresolved, unresolved);
        // The given body must keep its temporary ids; resolve works on its own copy.
        QCOMPARE(given, Json::parse(body.toStdString()));
    }

    // Three operations go in one run, and the later two name the first by -5. The customer's
    // answer has to enter the id map before the next operation is resolved, or the sale and the
    // payment would still carry the temporary id.
    void saleToAnOfflineCustomerGoesWithTheRealId() {
        stub.onJson("POST", "/customers", Json{{"id", 501}});
        stub.onJson("POST", "/sales", Json{{"id", 900}});
        // The pattern takes digits only, so a path still holding -5 would not match this route.
        stub.onJson("POST", "^/customers/\\d+/payments$", Json{{"ok", true}});
        add("customer", "/customers", Json{{"name", "Yangi"}}, true, -5);
        add("sale", "/sales", Json{{"customer_id", -5}, {"total", 1000}}, true, -6);
        add("payment", "/customers/-5/payments", Json{{"amount", 100}}, false);
        await(Outbox::sync());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(bodiesTo("/sales").at(0)["customer_id"], Json(501));
        QCOMPARE(stub.requestsTo("POST", "/customers/501/payments").size(), size_t(1));
        // The sale's own temporary id is mapped too, although nothing here refers to it. The
        // payment was queued without one and adds no entry.
        QCOMPARE(Outbox::ids(), (Json{{"-5", 501}, {"-6", 900}}));
        QCOMPARE(readOutboxFile(1)["ids"], Outbox::ids());
        // Later writes naming the temporary id still resolve through the kept map.
        QCOMPARE(Outbox::resolve("/customers/-5", Json::object()).path, QStringLiteral("/customers/501"));
    }

    // The 409 for a phone already in use is treated as an answer: the customer leaves the queue,
    // 77 replaces -5 in the sale, and both operations count as sent.
    void phoneTakenGivesTheRealIdToLaterOperations() {
        stub.onJson("POST", "/customers", Json{{"error", "phone_taken"}, {"customer", {{"id", 77}}}}, 409);
        stub.onJson("POST", "/sales", Json{{"id", 1}});
        add("customer", "/customers", Json{{"phone", "+998901234567"}}, true, -5);
        add("sale", "/sales", Json{{"customer_id", -5}}, true);
        await(Outbox::sync());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(bodiesTo("/sales").at(0)["customer_id"], Json(77));
        QCOMPARE(syncedSent, 2);
    }

    // The customer is refused: the sale to it is held on it in the same run,
    // while the expense after it (which names nothing) still goes out.
    void dependentOperationIsHeldOnItsRecord() {
        stub.onJson("POST", "/customers", Json{{"message", "Bad name"}}, 400);
        stub.onJson("POST", "/expenses", Json{{"id", 3}});
        const QString cust = add("customer", "/customers", Json{{"name", ""}}, true, -5);
        const QString sale = add("sale", "/sales", Json{{"customer_id", -5}}, true);
        const QString exp = add("expense", "/expenses", Json{{"amount", 1}}, false);
        await(Outbox::sync());
        QCOMPARE(opById(cust)["status"], Json("failed"));
        QCOMPARE(opById(sale)["status"], Json("failed"));
        QCOMPARE(opById(sale)["error"], Json(kDependent));
        // The hold names the queue id of the operation being waited for, not the temporary id of
        // the record. With tries at 0 it shows that the sale was set aside without a request.
        QCOMPARE(opById(sale)["hold"], Json(cust.toStdString()));
        QCOMPARE(opById(sale)["tries"], Json(0));
        QVERIFY(opById(exp).is_null());
        QVERIFY(stub.requestsTo("POST", "/sales").empty());
        // One is the refused customer and the other is the sale held on it: holding an operation
        // counts as a failure of the run.
        QCOMPARE(syncedFailed, 2);
        // The customer removed: the sale can never go out, and says why.
        await(Outbox::remove(cust));
        QCOMPARE(opById(sale)["status"], Json("failed"));
        QCOMPARE(opById(sale)["error"], Json(kDependent));
        // With the customer gone there is nothing left to wait for, so the hold field is dropped,
        // while the status and the text remain.
        QVERIFY(!opById(sale).contains("hold"));
        QCOMPARE(readOutboxFile(1)["ops"], Json(Outbox::ops()));
    }

    // A product made by an offline intake, and 1, 2 or 5 sales of it. The
    // intake ends unsure, then is refused, then is sent again and answered:
    // none of the sales is left pending unseen or blocks the queue's age limit,
    // and in the end each goes out once, in order, with the product's real id.
    void salesOfAnOfflineProduct_data() {
        QTest::addColumn<int>("sales");
        QTest::newRow("one sale") << 1;
        QTest::newRow("two sales") << 2;
        QTest::newRow("five sales") << 5;
    }
    void salesOfAnOfflineProduct() {
        QFETCH(int, sales);
        // The route reads the status to give from this value, so the test can move one route from
        // 500 to 400 to 200 between runs. It is shared because the route keeps a copy of the
        // handler, and atomic so that a write here and a read in the handler cannot clash.
        auto intakeAnswer = std::make_shared<std::atomic<int>>(500);
        stub.on("POST", "/products/intake", [intakeAnswer](const support::RecordedRequest&) {
            if (*intakeAnswer == 200) return StubReply::json(Json{{"id", 57}, {"name", "Olma"}, {"stock", 20}});
            if (*intakeAnswer == 400)
                return StubReply::json(Json{{"error", "bad_request"}, {"message", "Nomi va miqdori kerak"}}, 400);
            return StubReply::json(Json{{"message", "Server xatosi"}}, 500);
        });
        stub.onJson("POST", "/sales", Json{{"id", 900}});
        stub.onJson("POST", "/later", Json{{"id", 901}});
        const QString intake =
            add("intake", "/products/intake", Json{{"name", "Olma"}, {"qty", 20}, {"barcode", "4780000000019"}}, false, -40);
        QStringList saleIds;
        std::vector<Json> queued;
        // Sales differ in quantity, client_uid and temporary id, so a swapped or repeated one
        // would show. For i = 1 the quantity is 2, the temporary id -42 and the amount 36000.
        for (int i = 0; i < sales; ++i) {
            const Json body{{"items", Json::array({Json{{"product_id", -40}, {"qty", i + 1}, {"price", 18000}}})},
                            {"payment_type", "cash"},
                            {"client_uid", "uid-" + std::to_string(i)}};
            queued.push_back(body);
            saleIds << add("sale", "/sales", body, true, -41 - i, Json(18000 * (i + 1)));
        }
        // A week after, a new offline write is still taken: the held sales cannot be sent by reconnecting.
        auto aWeekOnANewWriteIsTaken = [&] {
            // One minute past the age limit: with seven days this is 604,800,000 + 60,000 ms. If
            // the held sales still counted as pending, the add below would be refused with an
            // ApiError.
            clock->advance(int64_t(Outbox::kMaxAgeDays * 86'400'000) + 60'000);
            try {
                await(Outbox::add("sale", "/later", Json::object(), true, std::nullopt, "later", Json(1)));
                return true;
            } catch (const ApiError&) {
                return false;
            }
        };
        // Checks the same picture after each phase: the sales are failed, untried and held on the
        // intake, no sale request has gone out, and the file agrees with memory. The phase text
        // tells which call failed.
        auto allHeld = [&](const char* phase) {
            for (const QString& id : saleIds) {
                const Json op = opById(id);
                QVERIFY2(op.value("status", Json()) == Json("failed"), phase);
                QVERIFY2(op.value("error", Json()) == Json(kDependent), phase);
                QVERIFY2(op.value("hold", Json()) == Json(intake.toStdString()), phase);
                QVERIFY2(op.value("tries", Json()) == Json(0), phase);
            }
            QCOMPARE(Outbox::held(), sales);
            // The user has one thing to decide, the intake; the held sales are counted apart and
            // do not raise the number.
            QCOMPARE(Outbox::decisions(), 1);
            QCOMPARE(Outbox::heldOn(intake), sales);
            QVERIFY(stub.requestsTo("POST", "/sales").empty());
            QCOMPARE(readOutboxFile(1)["ops"], Json(Outbox::ops()));
        };

        // The intake's answer is a server error: it is unsure, and its sales are held on it at once.
        await(Outbox::sync());
        QCOMPARE(opById(intake)["status"], Json("unsure"));
        allHeld("unsure");
        // The unsure intake is not among the failures, but the sales held on it are, so five sales
        // give 5. They are held even though the server error ends the run.
        QCOMPARE(syncedFailed, sales);
        QVERIFY(aWeekOnANewWriteIsTaken());
        await(Outbox::sync());  // the tick: the new write goes, nothing held is tried
        QCOMPARE(stub.requestsTo("POST", "/later").size(), size_t(1));
        QCOMPARE(stub.requestsTo("POST", "/products/intake").size(), size_t(1));
        allHeld("unsure, next run");

        // Sent again by hand and refused: the sales wait for it, then are held on it again.
        *intakeAnswer = 400;
        await(Outbox::retry(intake));
        // retry starts a run but does not wait for its end. The intake can be failed before the
        // run is over, so the test also waits for the run to finish before it looks at the sales.
        QVERIFY(support::spinUntil([&] { return opById(intake)["status"] == Json("failed"); }));
        QVERIFY(support::spinUntil([] { return !Outbox::syncing(); }));
        QCOMPARE(opById(intake)["code"], Json("bad_request"));
        allHeld("failed");
        QVERIFY(aWeekOnANewWriteIsTaken());

        // Sent again and answered: every sale follows in the same run with the real id.
        *intakeAnswer = 200;
        await(Outbox::retry(intake));
        // An empty queue also means that the extra write made a week later has gone out, not just
        // the intake and its sales.
        QVERIFY(support::spinUntil([] { return Outbox::total() == 0; }));
        // One request for each answer given: 500, 400 and 200. The ordinary run in between did not
        // send the unsure intake again.
        QCOMPARE(stub.requestsTo("POST", "/products/intake").size(), size_t(3));
        const auto sent = bodiesTo("/sales");
        QCOMPARE(int(sent.size()), sales);
        for (int i = 0; i < sales; ++i) {
            Json want = queued[size_t(i)];
            // The body sent must equal the queued one with just the product id replaced; the
            // quantity, price and client_uid stay as they were.
            want["items"][0]["product_id"] = 57;
            QCOMPARE(sent[size_t(i)], want);
        }
        QCOMPARE(Outbox::ids()["-40"], Json(57));
        // The clock moves another week, but the queue is empty now, so the age limit has nothing
        // to act on.
        QVERIFY(aWeekOnANewWriteIsTaken());
    }

    // Resolving the record by hand: the service has it (its real id looked up,
    // or not known), or it is removed. Its sales follow at once.
    void resolvingTheRecord_data() {
        // how chooses the way the user settles the unsure intake, and sent tells whether its sales
        // can then go out. They can only if a real id for the product becomes known.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("sent");
        QTest::newRow("the service has it, looked up by code") << "lookUp" << true;
        QTest::newRow("the service has it, id unknown") << "confirm" << false;
        QTest::newRow("removed") << "remove" << false;
    }
    void resolvingTheRecord() {
        QFETCH(QString, how);
        QFETCH(bool, sent);
        stub.onJson("POST", "/products/intake", Json{{"message", "Server xatosi"}}, 500);
        stub.onJson("POST", "/sales", Json{{"id", 900}});
        // Both products have the same name, and the stub returns both whatever the query says. The
        // look-up must therefore compare the barcodes itself to arrive at 57 and not at 12.
        stub.onJson("GET", "/products",
                    Json::array({Json{{"id", 12}, {"name", "Olma"}, {"barcode", "4780000000026"}},
                                 Json{{"id", 57}, {"name", "Olma"}, {"barcode", "4780000000019"}}}));
        const QString intake =
            add("intake", "/products/intake", Json{{"name", "Olma"}, {"qty", 20}, {"barcode", "4780000000019"}}, false, -40);
        const QString a = add("sale", "/sales", Json{{"items", Json::array({Json{{"product_id", -40}, {"qty", 1}}})}}, true, -41);
        const QString b = add("sale", "/sales", Json{{"items", Json::array({Json{{"product_id", -40}, {"qty", 2}}})}}, true, -42);
        await(Outbox::sync());
        QCOMPARE(Outbox::heldOn(intake), 2);

        if (how == QLatin1String("lookUp")) {
            const Outbox::Found found = await(Outbox::lookUp(intake));
            QVERIFY(found.searched);
            QCOMPARE(found.id, std::optional<int64_t>(57));
            // Among the reads: a refresh of the list may land beside the look-up on a busy machine.
            const auto reads = stub.requestsTo("GET", "/products");
            QVERIFY(std::any_of(reads.begin(), reads.end(),
                                [](const auto& r) { return r.target == "/products?barcode=4780000000019"; }));
            // Confirming with an id puts the pair -40 to 57 into the map, frees the two sales and
            // starts a run for them. The intake itself is dropped without being sent.
            await(Outbox::confirm(intake, found.id));
        } else if (how == QLatin1String("confirm")) {
            // The intake leaves the queue, but no real id is known for -40, so the sales can never
            // be resolved and end the same way as after a removal.
            await(Outbox::confirm(intake, std::nullopt));
        } else {
            await(Outbox::remove(intake));
        }
        QVERIFY(opById(intake).is_null());
        if (sent) {
            QVERIFY(support::spinUntil([] { return Outbox::total() == 0; }));
            const auto bodies = bodiesTo("/sales");
            QCOMPARE(int(bodies.size()), 2);
            QCOMPARE(bodies[0]["items"][0]["product_id"], Json(57));
            QCOMPARE(bodies[1]["items"][0]["product_id"], Json(57));
            QCOMPARE(Outbox::ids()["-40"], Json(57));
        } else {
            // Gives a run started by mistake time to send something, so that the check for no sale
            // requests means more than being early.
            support::spinFor(30);
            for (const QString& id : {a, b}) {
                QCOMPARE(opById(id)["status"], Json("failed"));
                QCOMPARE(opById(id)["error"], Json(kDependent));
                QVERIFY(!opById(id).contains("hold"));
            }
            QCOMPARE(Outbox::held(), 0);
            QVERIFY(stub.requestsTo("POST", "/sales").empty());
        }
        // Settling the intake by hand must not send it again, since that could enter the same
        // goods twice; the one request is the first attempt.
        QCOMPARE(stub.requestsTo("POST", "/products/intake").size(), size_t(1));
        QCOMPARE(readOutboxFile(1)["ops"], Json(Outbox::ops()));
    }

    // A file an older version left: the sales stuck pending behind an unsure
    // intake load held on it, so the queue's age limit no longer counts them.
    void olderFileWithStuckSalesLoadsHeld() {
        QDir().mkpath(Files_::dir().value());
        // Eight days is past the limit of seven, so the add near the end of this test would be
        // refused if the two sales were still pending after the load.
        const int64_t old = clock_::nowMs() - 8 * 86'400'000LL;
        Json ops = Json::array();
        ops.push_back(Json{{"id", "i"}, {"kind", "intake"}, {"method", "POST"}, {"path", "/products/intake"},
                           {"body", {{"name", "Olma"}, {"qty", 5}}}, {"idem", false}, {"temp", -40}, {"label", "Kirim: Olma"},
                           {"amount", 0}, {"at", old}, {"status", "unsure"}, {"tries", 1}, {"error", "HTTP 500"}});
        for (const char* id : {"s1", "s2"})
            ops.push_back(Json{{"id", id}, {"kind", "sale"}, {"method", "POST"}, {"path", "/sales"},
                               {"body", {{"items", Json::array({Json{{"product_id", -40}, {"qty", 1}}})}}}, {"idem", true},
                               {"temp", -41}, {"label", "Savdo"}, {"amount", 1000}, {"at", old}, {"status", "pending"}, {"tries", 0}});
        QFile f(QDir(Files_::dir().value()).filePath("outbox_4.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The id map is written empty, so -40 can be tied to nothing but the unsure intake in the
        // same file. This is what makes the load hold the sales on it.
        f.write(QByteArray::fromStdString(Json{{"ops", ops}, {"ids", Json::object()}}.dump()));
        f.close();
        await(Outbox::load(4));
        QCOMPARE(Outbox::total(), 3);
        QCOMPARE(Outbox::held(), 2);
        QCOMPARE(opById("s1")["hold"], Json("i"));
        // Held operations have the status failed and so no longer wait for a connection.
        QCOMPARE(Outbox::waiting(), 0);
        await(Outbox::add("sale", "/sales", Json::object(), true, std::nullopt, "new", Json(5)));
        QCOMPARE(Outbox::total(), 4);
        // The settled queue is what the files hold now, in the form they always had.
        const Json file = readOutboxFile(4);
        QCOMPARE(file["ops"], Json(Outbox::ops()));
        // The file must hold only these three states; a hold is stored as failed with its extra
        // field, not as a state of its own.
        for (const Json& op : file["ops"])
            QVERIFY(QStringList({"pending", "unsure", "failed"}).contains(json::asStr(op["status"]).value_or("")));
    }

    void sevenDays_data() {
        QTest::addColumn<int64_t>("age");
        QTest::addColumn<QString>("oldStatus");
        QTest::addColumn<bool>("accepted");
        const int64_t day = 86'400'000;
        // The limit itself is still accepted, and the refusal begins above it. Only a pending
        // operation triggers it: the unsure and failed rows are over seven days old and a new
        // write is still taken.
        QTest::newRow("exactly 7.0 days") << 7 * day << "pending" << true;
        QTest::newRow("7 days and a minute") << 7 * day + 60'000 << "pending" << false;
        QTest::newRow("7 days and a millisecond, unsure") << 7 * day + 1 << "unsure" << true;
        QTest::newRow("30 days, failed") << 30 * day << "failed" << true;
        QTest::newRow("1 day") << day << "pending" << true;
    }
    void sevenDays() {
        QFETCH(int64_t, age);
        QFETCH(QString, oldStatus);
        QFETCH(bool, accepted);
        stub.onJson("POST", "/x", Json{{"error", "nope"}}, 400);
        // The last argument marks the write as one that may have been sent already, which queues
        // it as unsure from the start. The failed row is made differently, by a run that gets the
        // 400 from the route above.
        await(Outbox::add("expense", "/x", Json::object(), false, std::nullopt, "old", Json(1), oldStatus == QLatin1String("unsure")));
        if (oldStatus == QLatin1String("failed")) await(Outbox::sync());
        QCOMPARE(json::asStr(lastOp()["status"]).value_or(""), oldStatus);
        clock->advance(age);
        // The age is counted for an unsure or failed operation too, so oldestDays alone does not
        // tell whether a new write will be refused.
        QCOMPARE(Outbox::oldestDays(), double(age) / 86'400'000.0);
        bool refused = false;
        QString text;
        try {
            await(Outbox::add("sale", "/sales", Json::object(), true, std::nullopt, "new", Json(5)));
        } catch (const ApiError& e) {
            refused = true;
            text = e.message;
            // The refusal looks like an offline error that surely sent nothing, so the caller can
            // tell the user that the write did not happen.
            QVERIFY(e.offline);
            QVERIFY(!e.maybeSent);
        }
        QCOMPARE(!refused, accepted);
        // A refused write leaves the queue as it was, with just the old operation.
        QCOMPARE(Outbox::total(), accepted ? 2 : 1);
        if (!accepted) QCOMPARE(text, QStringLiteral("Oflayn navbat 7 kundan eski — avval internetga ulanib yuboring"));
    }

    void addWithoutShopIsRefused() {
        // Without a shop there is no queue file for a write to go into, so add refuses it with the
        // ordinary text asking for a connection.
        await(Outbox::load(std::nullopt));
        try {
            await(Outbox::add("sale", "/sales", Json::object(), true, std::nullopt, "x", Json(1)));
            QFAIL("queued without a shop");
        } catch (const ApiError& e) {
            QCOMPARE(e.message, offline::needInternetText());
            QVERIFY(e.offline && !e.maybeSent);
        }
        QCOMPARE(Outbox::total(), 0);
    }

    void addRecordsEverything() {
        QStringList queued;
        Outbox::onQueued = [&](const QString& l) { queued << l; };
        int changes = 0;
        QObject listening;  // the connection ends with this test: it captures locals
        auto conn = connect(&Outbox::instance(), &Outbox::changed, &listening, [&](int) { ++changes; });
        await(Outbox::add("sale", "/sales", Json{{"a", 1}}, true, -9, "Savdo", Json(1500.5), false));
        // The last argument says that the request may have gone out before the connection failed,
        // so the operation starts as unsure rather than pending.
        await(Outbox::add("payment", "/debts/3/pay", Json{{"a", 2}}, false, std::nullopt, "To'lov", Json(10), true));
        disconnect(conn);
        QCOMPARE(queued, (QStringList{"Savdo", "To'lov"}));
        QCOMPARE(changes, 2);
        const auto ops = Outbox::ops();
        QStringList keys;
        for (auto it = ops[0].begin(); it != ops[0].end(); ++it) keys << QString::fromStdString(it.key());
        // The order of the keys is checked along with their names, and it is the order in which
        // they were put in, not the alphabetical one. A fresh operation has no error or code key.
        QCOMPARE(keys, (QStringList{"id", "kind", "method", "path", "body", "idem", "temp", "label", "amount", "at", "status", "tries"}));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(json::asStr(ops[0]["id"]).value()).hasMatch());
        QCOMPARE(ops[0]["method"], Json("POST"));
        QCOMPARE(ops[0]["temp"], Json(-9));
        QCOMPARE(ops[0]["amount"], Json(1500.5));
        QCOMPARE(ops[0]["at"], Json(clock_::nowMs()));
        QCOMPARE(ops[1]["status"], Json("unsure"));
        // Of the two writes, the pending one waits for a run and the unsure one counts as a
        // problem for the user.
        QCOMPARE(Outbox::waiting(), 1);
        QCOMPARE(Outbox::problems(), 1);
        QVERIFY(Outbox::hasReplayable());
        QCOMPARE(readOutboxFile(1)["ops"].size(), size_t(2));
    }

    void retryWithAPatch() {
        stub.onJson("POST", "/debts", Json{{"error", "too_much"}, {"message", "Too much"}}, 422);
        const QString id = add("debt", "/debts", Json{{"amount", 200}, {"customer_id", 4}}, false, std::nullopt, Json(200));
        await(Outbox::sync());
        QCOMPARE(opById(id)["code"], Json("too_much"));
        // Setting the same route again replaces its 422, so the second attempt is answered.
        stub.onJson("POST", "/debts", Json{{"id", 8}});
        Json seenBeforeSend;
        // The patch is laid over the queued body key by key: amount goes from 200 to 150, and
        // customer_id, which the patch does not name, stays 4.
        await(Outbox::retry(id, Json{{"amount", 150}}));
        // The retried operation is pending again, without the old failure, and a run started.
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
        const auto bodies = bodiesTo("/debts");
        QCOMPARE(bodies.size(), size_t(2));
        QCOMPARE(bodies[1], (Json{{"amount", 150}, {"customer_id", 4}}));
    }

    void retryStateBeforeTheRun() {
        stub.onJson("POST", "/sales", Json{{"error", "stock_low"}}, 409);
        const QString id = add("sale", "/sales", Json{{"amount", 5}}, true, std::nullopt, Json(5));
        await(Outbox::sync());
        Api::tokenGetter = nullptr;  // no run can start: the state after retry stays visible
        await(Outbox::retry(id, Json{{"allow_negative", true}, {"amount", 7}}));
        const Json op = opById(id);
        QCOMPARE(op.value("status", Json()), Json("pending"));
        // After a retry the error and code keys remain with a null value, unlike in a fresh
        // operation, which does not have them. Code that reads them must accept both forms.
        QVERIFY(op.value("error", Json()).is_null() && op.contains("error"));
        QVERIFY(op.value("code", Json()).is_null() && op.contains("code"));
        QCOMPARE(op.value("body", Json()), (Json{{"amount", 7}, {"allow_negative", true}}));
        // The operation's own amount follows the patched amount in the body, from 5 to 7, so the
        // two do not drift apart.
        QCOMPARE(op.value("amount", Json()), Json(7));
        // An unknown id changes nothing: the check after it still finds the operation on disk as
        // it was.
        await(Outbox::retry("no-such-id", Json{{"amount", 1}}));
        QCOMPARE(readOutboxFile(1)["ops"][0], op);
    }

    void removeDuringARun() {
        stub.on("POST", "/slow", [](const support::RecordedRequest&) {
            // The delay keeps the first operation on the wire long enough for the removal to
            // happen in the middle of the run.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return StubReply::json(Json{{"id", 1}});
        });
        stub.onJson("POST", "/b", Json{{"id", 2}});
        add("sale", "/slow", Json::object(), true);
        const QString b = add("expense", "/b", Json::object(), false);
        auto run = Outbox::sync();
        // Once the stub has seen the request, the run is surely busy with the first operation. The
        // second is then removed, and the run must look at the queue as it is now, not at a list
        // made when it started.
        QVERIFY(support::spinUntil([&] { return !stub.requestsTo("POST", "/slow").empty(); }));
        await(Outbox::remove(b));
        await(std::move(run));
        QVERIFY(stub.requestsTo("POST", "/b").empty());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(readOutboxFile(1)["ops"], Json::array());
    }

    // A repair tapped while a run is sending something else: the run had passed the repaired write already, and it
    // is sent before the run ends rather than on some later trigger.
    void aRetryDuringARunGoesInThatRun() {
        stub.onJson("POST", "/debts", Json{{"error", "too_much"}, {"message", "Too much"}}, 422);
        const QString debt = add("debt", "/debts", Json{{"amount", 200}}, false, std::nullopt, Json(200));
        await(Outbox::sync());
        QCOMPARE(opById(debt)["status"], Json("failed"));
        stub.onJson("POST", "/debts", Json{{"id", 8}});
        stub.on("POST", "/slow", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return StubReply::json(Json{{"id", 1}});
        });
        add("sale", "/slow", Json::object(), true);
        auto run = Outbox::sync();
        QVERIFY(support::spinUntil([&] { return !stub.requestsTo("POST", "/slow").empty(); }));
        // The retry cannot start a run of its own, because one is already going. The running one
        // must look through the queue again after the slow sale, which gives the second request to
        // the debts route.
        await(Outbox::retry(debt));
        await(std::move(run));
        QCOMPARE(bodiesTo("/debts").size(), size_t(2));
        QCOMPARE(Outbox::total(), 0);
        QVERIFY(!Outbox::syncing());
    }

    void oneRunAtATime() {
        stub.on("POST", "/slow", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return StubReply::json(Json{{"id", 1}});
        });
        add("sale", "/slow", Json::object(), true);
        bool sawSyncing = false;
        QObject listening;  // the connection ends with this test: it captures locals
        auto conn = connect(&Outbox::instance(), &Outbox::syncingChanged, &listening, [&](bool on) { sawSyncing |= on; });
        auto first = Outbox::sync();
        // The flag is up as soon as sync has been called, before anything is awaited; this is what
        // lets the second call see the first.
        QVERIFY(Outbox::syncing());
        await(Outbox::sync());  // returns at once
        // The first run is still busy, so the second call neither waited for it nor cleared its
        // flag.
        QVERIFY(Outbox::syncing());
        await(std::move(first));
        disconnect(conn);
        QVERIFY(sawSyncing && !Outbox::syncing());
        QCOMPARE(stub.requestsTo("POST", "/slow").size(), size_t(1));
    }

    void noRunWithoutToken() {
        stub.onJson("POST", "/sales", Json{{"id", 1}});
        add("sale", "/sales", Json::object(), true);
        // A token that exists but is empty counts as no token: nothing is sent and the operation
        // stays in the queue.
        Api::tokenGetter = [] { return std::optional<QString>(QString()); };
        await(Outbox::sync());
        QVERIFY(stub.requestsTo("POST", "/sales").empty());
        QCOMPARE(Outbox::total(), 1);
    }

    // A record found as "sending" was left in the middle of an attempt, so its outcome is unknown.
    // An idempotent one may go again and becomes pending; another becomes unsure. The same rule is
    // used when the status is absent or is not text. For the flag, the text "true" and the number
    // 1 count as true, and an absent flag as false.
    void loadRepairs_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("status");
        QTest::newRow("sending sale") << QByteArray(R"({"id":"a","kind":"sale","idem":true,"status":"sending"})") << "pending";
        QTest::newRow("sending payment") << QByteArray(R"({"id":"a","kind":"payment","idem":false,"status":"sending"})") << "unsure";
        QTest::newRow("idem as text") << QByteArray(R"({"id":"a","idem":"true","status":"sending"})") << "pending";
        QTest::newRow("pending stays") << QByteArray(R"({"id":"a","idem":false,"status":"pending"})") << "pending";
        QTest::newRow("failed stays") << QByteArray(R"({"id":"a","status":"failed"})") << "failed";
        QTest::newRow("unreadable state, not idem") << QByteArray(R"({"id":"a","status":7})") << "unsure";
        QTest::newRow("no state, idem") << QByteArray(R"({"id":"a","idem":1})") << "pending";
    }
    void loadRepairs() {
        QFETCH(QByteArray, record);
        QFETCH(QString, status);
        QDir().mkpath(Files_::dir().value());
        QFile f(QDir(Files_::dir().value()).filePath("outbox_2.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The records lack most fields of an operation, so this also shows that the load copes
        // with that. The id map must come through the repair unchanged.
        f.write(R"({"ops":[)" + record + R"(],"ids":{"-1":5}})");
        f.close();
        const int before = Outbox::changedCount();
        await(Outbox::load(2));
        // However much is repaired, one load reports one change.
        QCOMPARE(Outbox::changedCount(), before + 1);
        QCOMPARE(Outbox::total(), 1);
        QCOMPARE(json::asStr(Outbox::ops()[0]["status"]).value_or(""), status);
        QCOMPARE(Outbox::ids(), (Json{{"-1", 5}}));
    }

    void sessionFailureLeavesPendingOnDisk_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"unauthorized"})");
        QTest::newRow("blocked") << 403 << QByteArray(R"({"error":"blocked"})");
    }
    void sessionFailureLeavesPendingOnDisk() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        const std::string body = answer.toStdString();
        stub.on("POST", "/debts", [status, body](const support::RecordedRequest&) { return StubReply::text(body, status, "application/json"); });
        // The session clears itself at once, as the real one does: the shop goes to none.
        Api::onAuthExpired = [](std::optional<QString>) { async::detach(Offline::setShop(std::nullopt), "sign-out"); };
        const QString id = add("debt", "/debts", Json{{"amount", 1}}, false);
        await(Outbox::sync());
        QVERIFY(!Outbox::shop());
        Files_::waitIdle();
        support::spinFor(20);
        const Json file = readOutboxFile(1);
        QCOMPARE(file["ops"][0]["id"], Json(id.toStdString()));
        QCOMPARE(file["ops"][0]["status"], Json("pending"));
        // Signing in again finds it pending, not "unsure".
        await(Outbox::load(1));
        QCOMPARE(opById(id)["status"], Json("pending"));
    }

    void shopSwitchDuringARunStopsIt() {
        stub.on("POST", "/slow", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return StubReply::json(Json{{"id", 1}});
        });
        stub.onJson("POST", "/b", Json{{"id", 2}});
        add("sale", "/slow", Json::object(), true, -3);
        const QString b = add("expense", "/b", Json::object(), false);
        auto run = Outbox::sync();
        QVERIFY(support::spinUntil([&] { return !stub.requestsTo("POST", "/slow").empty(); }));
        // From here on requests would carry another shop's token, so the run must not send shop
        // 1's second operation with it.
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("token-of-shop-2")); };
        await(Offline::setShop(2));
        await(std::move(run));
        QVERIFY(stub.requestsTo("POST", "/b").empty());
        // Shop 1's file took the answer of the first one and keeps the second pending.
        const Json file = readOutboxFile(1);
        QCOMPARE(file["ops"].size(), size_t(1));
        QCOMPARE(file["ops"][0]["id"], Json(b.toStdString()));
        QCOMPARE(file["ops"][0]["status"], Json("pending"));
        // The answer came after the switch, yet its id pair belongs to shop 1 and is kept in that
        // shop's file. The queue of shop 2 stays empty.
        QCOMPARE(file["ids"]["-3"], Json(1));
        QCOMPARE(Outbox::shop(), std::optional<int64_t>(2));
        QCOMPARE(Outbox::total(), 0);
    }

    // Shop 1, then 2, then 1 again while an operation of shop 1 is on the wire:
    // its outcome lands in the live queue and on disk, and nothing queued meanwhile is lost.
    void switchAwayAndBackDuringASend() {
        stub.on("POST", "/slow", [](const support::RecordedRequest&) {
            // Long enough for two shop switches and one more write while the first request is
            // still open.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return StubReply::json(Json{{"id", 41}});
        });
        const QString a = add("sale", "/slow", Json::object(), true, -7);
        const QString b = add("expense", "/b", Json::object(), false);
        Outbox::onSynced = nullptr;
        auto run = Outbox::sync();
        QVERIFY(support::spinUntil([&] { return !stub.requestsTo("POST", "/slow").empty(); }));
        await(Offline::setShop(2));
        await(Offline::setShop(1));
        const QString c = add("sale", "/c", Json::object(), true);  // made while the first is still on the wire
        await(std::move(run));
        support::spinFor(30);

        // Takes just the ids in queue order; comparing whole operations with the file is done
        // separately.
        auto idsIn = [](const Json& ops) {
            QStringList out;
            for (const Json& op : ops) out << json::asStr(op["id"]).value_or("?");
            return out;
        };
        Json memory = Json::array();
        for (const Json& op : Outbox::ops()) memory.push_back(op);
        // The answered operation is gone from a queue that was loaded again while it was being
        // sent. An outcome applied to the old queue alone would leave it here, and saving that old
        // queue would lose the third write.
        QCOMPARE(idsIn(memory), (QStringList{b, c}));
        QCOMPARE(Outbox::ids()["-7"], Json(41));
        const Json file = readOutboxFile(1);
        QCOMPARE(file["ops"], memory);
        QCOMPARE(file["ids"], Outbox::ids());
        // And a later start finds the same.
        await(Outbox::load(1));
        QCOMPARE(idsIn(Json(Outbox::ops())), (QStringList{b, c}));
        QCOMPARE(Outbox::ids()["-7"], Json(41));
        QCOMPARE(stub.requestsTo("POST", "/slow").size(), size_t(1));
    }

    void idMapIsClearedWhenLargeAndEmpty() {
        QDir().mkpath(Files_::dir().value());
        Json ids = Json::object();
        // Pairs from -1 to 1 up to -500 to 500; the two sales below add -501 and -502, which makes
        // 502. Clearing needs both a large map and an empty queue: the two pairs in
        // saleToAnOfflineCustomerGoesWithTheRealId are kept although that queue is empty as well.
        for (int i = 1; i <= 500; ++i) ids[std::to_string(-i)] = i;
        {
            QFile f(QDir(Files_::dir().value()).filePath("outbox_3.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromStdString(Json{{"ops", Json::array()}, {"ids", ids}}.dump()));
        }
        await(Outbox::load(3));
        stub.onJson("POST", "/sales", Json{{"id", 9001}});
        add("sale", "/sales", Json::object(), true, -501);
        add("sale", "/sales", Json::object(), true, -502);
        auto calls = std::make_shared<int>(0);
        await(Outbox::sync());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(Outbox::ids(), Json::object());  // 502 entries, queue empty
    }

    void tickProbesMeWhenOfflineAndIdle() {
        stub.onJson("GET", "/me", Json{{"id", 1}, {"name", "Do'kon"}});
        Net::markOffline();
        // Offline with nothing to send, the tick asks for /me to learn whether the connection is
        // back. The answer sets the state to online and also goes into the cache.
        await(Offline::onTick_());
        QCOMPARE(stub.requestsTo("GET", "/me").size(), size_t(1));
        QVERIFY(!Net::isOffline());
        QCOMPARE(OfflineCache::get("/me").value()["name"], Json("Do'kon"));
        // Online, the tick prefetches instead.
        await(Offline::onTick_());
        QCOMPARE(stub.requestsTo("GET", "/me").size(), size_t(1));
        QCOMPARE(stub.requestsTo("GET", "/products").size(), size_t(1));
    }

    void tickReplaysWhenOfflineWithWork() {
        stub.onJson("POST", "/sales", Json{{"id", 1}});
        add("sale", "/sales", Json::object(), true);
        Net::markOffline();
        // With an operation waiting, the replay itself tests the connection, so /me is not asked.
        await(Offline::onTick_());
        QVERIFY(stub.requestsTo("GET", "/me").empty());
        QCOMPARE(stub.requestsTo("POST", "/sales").size(), size_t(1));
        QCOMPARE(Outbox::total(), 0);
    }

    void connectionBackStartsAReplay() {
        stub.onJson("POST", "/sales", Json{{"id", 1}});
        Store::set("offline.shop", "1");
        // Reads the shop from the store and sets up the reaction to a returning connection, on
        // which the rest of this test depends.
        await(Offline::init());
        Net::markOffline();
        add("sale", "/sales", Json::object(), true);
        QVERIFY(stub.requestsTo("POST", "/sales").empty());
        Net::markOnline();
        // Nobody calls sync here: the change from offline to online must start the run, and its
        // report is what the test waits for.
        QVERIFY(support::spinUntil([&] { return synced == 1; }));
        QCOMPARE(Outbox::total(), 0);
        // A replay that sent something fetches the lists again.
        QVERIFY(support::spinUntil([&] { return stub.requestsTo("GET", "/dashboard").size() == 1; }));
    }

    void initLoadsTheRememberedShop() {
        Store::set("offline.shop", "7");
        await(Offline::init());
        QCOMPARE(Offline::shop(), std::optional<int64_t>(7));
        QCOMPARE(Outbox::shop(), std::optional<int64_t>(7));
        Store::remove("offline.shop");
        // Without a stored shop a second init must clear the one loaded before, not keep it.
        await(Offline::init());
        QVERIFY(!Offline::shop());
        await(Offline::setShop(8));
        QCOMPARE(Store::get("offline.shop"), std::optional<QString>("8"));
        await(Offline::setShop(std::nullopt));
        // Leaving the shop removes the key rather than storing an empty value.
        QVERIFY(!Store::get("offline.shop"));
    }

    void prefetchOrderAndSpacing() {
        for (const char* p : {"/products", "/customers", "/dashboard"}) stub.onJson("GET", p, Json::array());
        await(Offline::prefetch(true));
        std::vector<std::string> paths;
        for (const auto& r : stub.requests()) paths.push_back(r.path);
        QCOMPARE(paths, (std::vector<std::string>{"/products", "/customers", "/dashboard"}));
        QVERIFY(OfflineCache::has("/customers"));

        stub.clearRequests();
        // One millisecond short of the spacing nothing is fetched. The refused call does not start
        // the spacing anew, since one more millisecond is enough for the next call to run.
        clock->advance(Offline::kPrefetchSpacingMs - 1);
        await(Offline::prefetch(false));
        QVERIFY(stub.requests().empty());
        clock->advance(1);
        await(Offline::prefetch(false));
        QCOMPARE(stub.requests().size(), size_t(3));

        stub.clearRequests();
        await(Offline::prefetch(true));  // forced: no spacing
        QCOMPARE(stub.requests().size(), size_t(3));

        stub.clearRequests();
        // Forcing lifts the spacing but not the offline check.
        Net::markOffline();
        await(Offline::prefetch(true));
        QVERIFY(stub.requests().empty());
    }

    // The spacing runs on the monotonic clock: the wall clock set back a day
    // does not hold the prefetch back, nor does one set forward let it run early.
    void prefetchSpacingIgnoresTheWallClock_data() {
        QTest::addColumn<int64_t>("wallJump");
        QTest::addColumn<int64_t>("monoStep");
        QTest::addColumn<bool>("runs");
        QTest::newRow("wall back a day, ten minutes passed") << int64_t(-86'400'000) << Offline::kPrefetchSpacingMs << true;
        QTest::newRow("wall forward a day, a minute passed") << int64_t(86'400'000) << int64_t(60'000) << false;
    }
    void prefetchSpacingIgnoresTheWallClock() {
        QFETCH(int64_t, wallJump);
        QFETCH(int64_t, monoStep);
        QFETCH(bool, runs);
        for (const char* p : {"/products", "/customers", "/dashboard"}) stub.onJson("GET", p, Json::array());
        const int64_t wall = clock_::nowMs(), mono = clock_::monotonicMs();
        await(Offline::prefetch(false));  // the first is never held back
        QCOMPARE(stub.requests().size(), size_t(3));
        stub.clearRequests();
        // Both clocks are set at once: each moves on by monoStep, and the wall clock also jumps.
        // In the second row the wall clock gains 86,460,000 ms but the monotonic one only 60,000,
        // which is less than the spacing, so nothing runs.
        clock_::setManual(wall + wallJump + monoStep, mono + monoStep);
        await(Offline::prefetch(false));
        QCOMPARE(stub.requests().size(), runs ? size_t(3) : size_t(0));
    }

    void prefetchGoesOnAfterARefusalAndStopsOffline() {
        stub.onJson("GET", "/products", Json{{"error", "nope"}}, 403);
        stub.onJson("GET", "/customers", Json::array());
        stub.onJson("GET", "/dashboard", Json::object());
        await(Offline::prefetch(true));
        // The 403 for the products does not end the prefetch; the other two lists are still asked
        // for.
        QCOMPARE(stub.requests().size(), size_t(3));
        QVERIFY(!Offline::prefetching_());

        stub.clearRequests();
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        await(Offline::prefetch(true));  // the first offline failure ends it
        QVERIFY(Net::isOffline());
        // The flag must come down after a prefetch cut short as well as after a full one, or it
        // would look as if one were still running.
        QVERIFY(!Offline::prefetching_());
    }

    void kickReplaysThenPrefetches() {
        stub.onJson("POST", "/sales", Json{{"id", 1}});
        for (const char* p : {"/products", "/customers", "/dashboard"}) stub.onJson("GET", p, Json::array());
        add("sale", "/sales", Json::object(), true);
        await(Offline::kick());
        // kick may return before the lists have been fetched, so the test waits for four requests:
        // the sale and three lists.
        QVERIFY(support::spinUntil([&] { return stub.requests().size() >= 4; }));
        const auto reqs = stub.requests();
        QVERIFY(reqs.size() >= 4);
        // The sale goes before the lists, so the lists fetched afterwards can already reflect it.
        QCOMPARE(reqs[0].path, std::string("/sales"));
        QCOMPARE(reqs[1].path, std::string("/products"));
    }
};

// The tests need an event loop but no windows, so the runner without a GUI is enough. The moc file
// is included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstOutbox)
#include "tst_outbox.moc"
