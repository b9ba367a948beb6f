// Reliability of the offline store with real processes and real files: a
// writer killed at random moments, damaged files, and a cut answer after the
// service has stored a sale.

#include "core/api.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/offline_files.h"
#include "core/storage.h"

#include "support/dedup_store.h"
#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <random>

using support::await;

namespace {

// When Files_::dir() has no value this gives an empty string, which QDir takes as the current
// working directory, so the tests that use it create a TempHome first.
QString offlineDir() { return Files_::dir().value_or(QString()); }

// The bytes are flushed and the file closed when f leaves scope, so they are in place before the
// caller starts the code that reads them.
void writeFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(offlineDir());
    QFile f(QDir(offlineDir()).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The labels of the loaded queue must be 1..n without a gap; returns n, or -1.
int contiguousCount() {
    // Labels 1, 2, 4 give -1 at the third entry. An empty queue gives 0, which is the right answer
    // before anything has been saved.
    const auto ops = Outbox::ops();
    for (size_t i = 0; i < ops.size(); ++i)
        if (json::asInt(ops[i]["label"]) != int64_t(i + 1)) return -1;
    return int(ops.size());
}

} // namespace

// The stub service is started once and outlives the single tests, so tests that use it clear its
// routes first. Each test has its own TempHome, so no queue is carried from one test to the next.
class TstOfflineCrash : public QObject {
    Q_OBJECT

    support::StubService stub;

private slots:
    // A failed check here makes Qt Test skip the remaining tests.
    void initTestCase() { QVERIFY(stub.start()); }

    // Each round runs the child on the same home, kills it, loads the queue in this process and
    // compares it with what the child printed. The rounds build on each other: committed carries
    // the count found on disk into the next one.
    void sigkillNeverTearsTheOutbox() {
        support::TempHome home;
        const QString child = qEnvironmentVariable("ZELMORA_OFFLINE_CRASH_CHILD");
        QVERIFY2(!child.isEmpty() && QFile::exists(child), qPrintable("crash child: " + child));
        // The fixed seed repeats the same delays and early kills in each run, though where a kill
        // lands in the child's work still depends on scheduling.
        std::mt19937 rng(20251215);
        int committed = 0;  // what the last check found on disk
        int kills = 0, midWrite = 0;
        for (int round = 0; round < 200; ++round) {
            QProcess p;
            // Standard error stays out of the output parsed below, where a log line would be read
            // as a number.
            p.setProcessChannelMode(QProcess::SeparateChannels);
            p.start(child, {home.path()});
            QVERIFY(p.waitForStarted(5000));
            QByteArray out;
            const bool early = rng() % 10 == 0;  // sometimes during start-up and load
            if (!early) {
                QElapsedTimer t;
                t.start();
                // Output is gathered across reads because the word may arrive in pieces, and
                // because saved numbers may follow it in the same chunk.
                while (!out.contains("ready") && t.elapsed() < 10000) {
                    p.waitForReadyRead(100);
                    out += p.readAllStandardOutput();
                }
                QVERIFY2(out.contains("ready"), out.constData());
            }
            QThread::usleep(rng() % 25000);
            p.kill();  // SIGKILL
            // The child must be gone before the queue is loaded here, otherwise it could still be
            // changing the files. The output left in the pipe is read after that.
            QVERIFY(p.waitForFinished(5000));
            ++kills;
            out += p.readAllStandardOutput();

            // A child killed before its first report leaves the previous count as the expected
            // one.
            int last = committed;  // the last number the child reported as saved
            bool sawReady = false;
            for (const QByteArray& line : out.split('\n')) {
                if (line.startsWith("ready")) {
                    sawReady = true;
                    // Skips the six characters of "ready ", so "ready 37" gives 37.
                    QCOMPARE(line.mid(6).toInt(), committed);  // it loaded what was on disk
                } else if (!line.trimmed().isEmpty()) {
                    last = line.toInt();
                }
            }
            Q_UNUSED(sawReady);

            await(Outbox::load(1));
            const int n = contiguousCount();
            QVERIFY2(n >= 0, "queue torn or out of order");
            // Exactly the last committed state, or the one being written when the kill came.
            QVERIFY2(n == last || n == last + 1, qPrintable(QStringLiteral("round %1: found %2, last reported %3").arg(round).arg(n).arg(last)));
            if (n == last + 1) ++midWrite;
            QVERIFY(n >= committed);
            committed = n;
            if (committed > 1500) {
                QFile::remove(QDir(offlineDir()).filePath("outbox_1.json"));
                QFile::remove(QDir(offlineDir()).filePath("outbox_1.json.tmp"));
                committed = 0;
            }
        }
        QCOMPARE(kills, 200);
        qInfo() << "kills:" << kills << "states found one ahead of the last report:" << midWrite;
    }

    // keptAside is true where the main file does not parse as JSON at all. Valid JSON of the wrong
    // shape, such as a list, loads as an empty queue without a .damaged copy.
    void damagedOutboxFiles_data() {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QByteArray>("tmp");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("keptAside");
        const QByteArray good = R"({"ops":[{"id":"a","label":"1","status":"pending","idem":true,"at":1765800000000},)"
                                R"({"id":"b","label":"2","status":"failed"}],"ids":{"-1":3}})";
        QTest::newRow("good") << good << QByteArray() << QStringList{"1", "2"} << false;
        QTest::newRow("truncated, good tmp") << good.left(good.size() / 2) << good << QStringList{"1", "2"} << true;
        // Only the closing characters are missing and both records are still whole in the text,
        // yet nothing is expected back: a file that does not parse is not salvaged in part.
        QTest::newRow("truncated, no tmp") << good.left(good.size() - 3) << QByteArray() << QStringList{} << true;
        // The explicit length is needed because the data starts with a zero byte, where a plain C
        // string would end.
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9) << QByteArray() << QStringList{} << true;
        QTest::newRow("empty") << QByteArray("") << QByteArray() << QStringList{} << true;
        QTest::newRow("a list") << QByteArray("[1,2]") << QByteArray() << QStringList{} << false;
        QTest::newRow("ops of the wrong type") << QByteArray(R"({"ops":{"a":1},"ids":[1]})") << QByteArray() << QStringList{} << false;
        // The four entries that are not objects are dropped, and the two objects around them keep
        // their order.
        QTest::newRow("some records unreadable")
            << QByteArray(R"({"ops":[5,"x",null,{"label":"1","status":"pending"},[1],{"label":"2","status":"sending","idem":false}],"ids":"no"})")
            << QByteArray() << QStringList{"1", "2"} << false;
        QTest::newRow("fields of odd types")
            << QByteArray(R"({"ops":[{"id":7,"label":"1","path":5,"body":"x","at":"soon","tries":"many","status":"pending"}]})")
            << QByteArray() << QStringList{"1"} << false;
    }
    void damagedOutboxFiles() {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, tmp);
        QFETCH(QStringList, labels);
        QFETCH(bool, keptAside);
        support::TempHome home;
        support::ManualClock clock;
        stub.clearRoutes();
        stub.onJson("POST", "^/.*", Json{{"id", 1}});
        writeFile("outbox_1.json", main);
        if (!tmp.isEmpty()) writeFile("outbox_1.json.tmp", tmp);
        writeFile("cache_1.json", main);  // the cache file damaged the same way
        // Set before init, so that start-up loads the files of shop 1, which carry the suffix _1.
        Store::set("offline.shop", "1");
        await(Offline::init());  // the program starts
        QStringList got;
        for (const Json& op : Outbox::ops()) got << json::asStr(op.value("label", Json())).value_or("?");
        QCOMPARE(got, labels);
        QCOMPARE(QFile::exists(QDir(offlineDir()).filePath("outbox_1.json.damaged")), keptAside);
        // Some rows hold records without an id or with a numeric one; after loading, each must
        // have a non-empty one.
        for (const Json& op : Outbox::ops()) QVERIFY(!json::asStr(op.value("id", Json())).value_or("").isEmpty());
        // It keeps working: a new operation is saved with the readable ones and a replay copes with odd fields.
        await(Outbox::add("sale", "/sales", Json::object(), true, std::nullopt, "new", Json(1)));
        Files_::waitIdle();
        QFile f(QDir(offlineDir()).filePath("outbox_1.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto saved = json::parse(f.readAll());
        QVERIFY(saved);
        QFile j(QDir(offlineDir()).filePath("outbox_1.journal"));
        QVERIFY(j.open(QIODevice::ReadOnly));
        // The saved state is the JSON file plus the journal, so both are combined before counting.
        // The "good" row gives 2 + 1 = 3.
        QCOMPARE(Outbox::fileState(saved, j.readAll())["ops"].size(), size_t(labels.size() + 1));
        Api::setBaseEndpoint(stub.base());
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        await(Outbox::sync());
        QCOMPARE(Outbox::waiting(), 0);
        for (const Json& op : Outbox::ops())
            if (json::asStr(op.value("path", Json())).value_or("") == QLatin1String("5")) QCOMPARE(op.value("status", Json()), Json("failed"));
        support::spinFor(30);
        OfflineCache::put("/dashboard", Json::object());
        QVERIFY(OfflineCache::has("/dashboard"));
    }

    // Requests pass from the outbox through the fault server to the stub, where the dedup store
    // counts sales by client_uid.
    void cutAnswerIsNotRecordedTwice() {
        support::TempHome home;
        support::StubService& service = stub;
        service.clearRoutes();
        support::DedupStore sales;
        sales.install(service);
        support::FaultServer fault(support::FaultServer::Mode::Forward);
        fault.setForwardTo(service.port());
        bool cut = true;
        // The lambda holds cut by reference, so setting it to false later lets answers through
        // without a restart.
        fault.setCutWhen([&](const QByteArray& req) { return cut && req.startsWith("POST /sales"); });
        QVERIFY(fault.start());
        Api::setBaseEndpoint(fault.base());
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        await(Outbox::load(1));

        const std::string uid = api::newClientUid().toStdString();
        await(Outbox::add("sale", "/sales", Json{{"client_uid", uid}, {"total", 12000}}, true, -40, "Savdo", Json(12000)));
        await(Outbox::sync());
        // The service stored it, the answer never came: the sale waits, marked for sending again.
        QCOMPARE(sales.count(), 1);
        QVERIFY(fault.cutCount() >= 1);
        QVERIFY(Net::isOffline());
        QCOMPARE(Outbox::ops().at(0)["status"], Json("pending"));

        cut = false;
        await(Outbox::sync());
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(sales.count(), 1);  // exactly one sale
        // At least two arrivals show that the sale really was sent again and recognised, not just
        // left unsent.
        QVERIFY(sales.receivedFor(uid) >= 2);
        // The temporary id -40 now maps to the id from the service.
        QCOMPARE(Outbox::ids()["-40"], Json(1001));
    }
};

QTEST_GUILESS_MAIN(TstOfflineCrash)
#include "tst_offline_crash.moc"
