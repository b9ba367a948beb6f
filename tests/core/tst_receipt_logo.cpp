// The one-entry receipt logo cache against the stand-in service: shared
// downloads, the print's time limit, failures, the preference and the
// change counter.
#include "core/api.h"
#include "core/receipt_logo.h"
#include "core/storage.h"

#include "support/fixtures.h"
#include "support/images.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

const QString A = QStringLiteral("/uploads/a.png");
const QString B = QStringLiteral("/uploads/b.png");

// An absent entry becomes a marker text, so a test can compare "nothing stored" with QCOMPARE and
// tell it apart from an entry that holds an empty text.
QString stored() { return Store::get(ReceiptLogo::kKey).value_or(QStringLiteral("<none>")); }
QString entry(const QString& url, const QByteArray& bytes) {
    // Built by hand instead of with a JSON library, so comparing it with stored() pins the exact
    // written form: "url" before "data", no blanks, standard Base64. The url goes in unescaped,
    // which suits the plain paths used here.
    return QString(R"({"url":"%1","data":"%2"})").arg(url, QString::fromLatin1(bytes.toBase64()));
}

} // namespace

class TstReceiptLogo : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // What the service answers per path, and after how long.
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };
    // Guards answers, which a test may change through answer() while the service handler looks up
    // a path.
    std::mutex mu;
    std::map<std::string, Answer> answers;

    void answer(const QString& path, Answer a) {
        std::lock_guard l(mu);
        answers[path.toStdString()] = std::move(a);
    }
    // Counts what the service recorded, not what callers asked for, so a call served from the
    // cache or joined to a running download adds nothing.
    int fetches(const QString& path) const { return int(stub->requestsTo("GET", path.toStdString()).size()); }
    // Every download started has ended (tests end with nothing in flight).
    void settle() {
        // Gives a request that was just sent time to reach the handler and raise inFlight. Without
        // it the wait below could see 0 before the download has even arrived.
        support::spinFor(50);
        QVERIFY(support::spinUntil([this] {
            QCoreApplication::processEvents();
            return inFlight.load() == 0;
        }, 8000));
        // The handler lowers inFlight before it returns its reply, so a count of 0 still leaves
        // the reply on its way. This pause lets the client receive and handle it.
        support::spinFor(50);
    }
    // Raised on entry to the service handler and lowered just before it returns; settle() waits
    // for it to fall to 0.
    std::atomic<int> inFlight{0};

private slots:
    void init() {
        home = std::make_unique<support::TempHome>();
        stub = std::make_unique<support::StubService>();
        // One test object serves all test functions, so answers set by an earlier one would
        // otherwise carry over into the next.
        answers.clear();
        answer(A, {200, support::png(Qt::black)});
        answer(B, {200, support::png(Qt::white)});
        stub->on("GET", "^/uploads/.*", [this](const support::RecordedRequest& r) {
            ++inFlight;
            Answer a;
            {
                // The answer is copied under the lock and the delay is slept outside it. Otherwise
                // a slow path would hold up other requests and any call to answer(). A path with
                // no entry gets a default Answer: status 200 with an empty body.
                std::lock_guard l(mu);
                a = answers[r.path];
            }
            if (a.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
            // Any status but 200 is labelled as JSON whatever its body, while a 200 is labelled as
            // a PNG even when a test serves HTML or cut bytes. The logo code therefore can't tell
            // a bad picture from the content type.
            auto reply = support::StubReply::text(a.body.toStdString(), a.status, a.status == 200 ? "image/png" : "application/json");
            --inFlight;
            return reply;
        });
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        // The sign-in token whose "Bearer T" header concurrentCallersShareOneDownload looks for on
        // the logo request.
        Api::tokenGetter = [] { return std::optional<QString>("T"); };
    }
    void cleanup() {
        // Must come before stopService(): a handler may still be sleeping through its delay, and
        // it uses this object's members.
        settle();
        stopService();
    }

    void concurrentCallersShareOneDownload() {
        // The 300 ms delay keeps the download open while all three calls are made; with an
        // immediate answer the later ones might just find a filled cache.
        answer(A, {200, support::png(Qt::black), 300});
        QSignalSpy spy(ReceiptLogo::instance(), &ReceiptLogo::changed);
        auto first = ReceiptLogo::warm(A);
        auto second = ReceiptLogo::warm(A);
        auto third = ReceiptLogo::ensure(A);
        QVERIFY(!first.isReady() && !second.isReady() && !third.isReady());
        QVERIFY(!ReceiptLogo::bytesFor(A));
        support::await(std::move(first));
        support::await(std::move(second));
        QCOMPARE(support::await(std::move(third)), std::optional(support::png(Qt::black)));
        QCOMPARE(fetches(A), 1);
        QCOMPARE(stub->requestsTo("GET", A.toStdString())[0].header("authorization"), QStringLiteral("Bearer T"));
        // Three callers but one stored logo, so the counter moves once. The counts in these tests
        // are absolute, so they rely on the counter starting at 0 for every test.
        QCOMPARE(ReceiptLogo::changedCount(), 1);
        QCOMPARE(spy.count(), 1);
        // The signal carries the new counter value, so a listener need not ask for it.
        QCOMPARE(spy[0][0].toInt(), 1);
        QCOMPARE(stored(), entry(A, support::png(Qt::black)));

        // Cached: at once, without a request.
        auto again = ReceiptLogo::warm(A);
        // Ready before any event loop turn, which shows that a cached path is answered within the
        // call itself.
        QVERIFY(again.isReady());
        auto print = ReceiptLogo::ensure(A);
        QVERIFY(print.isReady());
        QCOMPARE(support::await(std::move(print)), std::optional(support::png(Qt::black)));
        QCOMPARE(fetches(A), 1);
        QVERIFY(!ReceiptLogo::bytesFor(B));  // another path is not the cached one
        QVERIFY(!ReceiptLogo::bytesFor(std::nullopt));
    }

    void noPathForgets() {
        // Nothing cached: nothing happens.
        support::await(ReceiptLogo::warm(std::nullopt));
        // Forgetting an empty cache is not a change; a count here would make listeners redraw for
        // nothing.
        QCOMPARE(ReceiptLogo::changedCount(), 0);

        ReceiptLogo::put(A, support::png(Qt::black));
        QCOMPARE(stored(), entry(A, support::png(Qt::black)));
        QCOMPARE(ReceiptLogo::changedCount(), 1);
        // An empty string means "no path" just like nullopt. Here it drops the cached logo, the
        // stored entry goes too and the counter moves from 1 to 2; the repeat below finds nothing
        // left and stays at 2.
        auto forget = ReceiptLogo::warm(QString());
        QVERIFY(forget.isReady());
        QVERIFY(!ReceiptLogo::bytesFor(A));
        QCOMPARE(stored(), QStringLiteral("<none>"));
        QCOMPARE(ReceiptLogo::changedCount(), 2);
        support::await(ReceiptLogo::warm(std::nullopt));
        QCOMPARE(ReceiptLogo::changedCount(), 2);
        QVERIFY(!support::await(ReceiptLogo::ensure(std::nullopt)));
        QVERIFY(!support::await(ReceiptLogo::ensure(QString())));
        QVERIFY(stub->requests().empty());
    }

    void failedDownloadsKeepWhatWasThere_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no bytes") << 200 << QByteArray();
        QTest::newRow("not found") << 404 << QByteArray(R"({"error":"not_found"})");
        QTest::newRow("server error") << 500 << QByteArray("oops");
        // Kept, these would fail every receipt until the path changed.
        QTest::newRow("not a picture") << 200 << QByteArray("<html>login</html>");
        // A PNG starts with an 8-byte signature and a 25-byte header chunk, so 30 bytes look like
        // a PNG at first but end inside that header.
        QTest::newRow("cut picture") << 200 << support::png(Qt::black).left(30);
    }
    void failedDownloadsKeepWhatWasThere() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The cache holds A, so each failing download of B has something it could wrongly wipe
        // out.
        ReceiptLogo::put(A, support::png(Qt::black));
        answer(B, {status, body});
        support::await(ReceiptLogo::warm(B));
        QCOMPARE(fetches(B), 1);
        QVERIFY(!ReceiptLogo::bytesFor(B));
        QVERIFY(!support::await(ReceiptLogo::ensure(B)));  // no retry inside; the next request tries again
        // The second request shows that a failure is not remembered: ensure() goes to the service
        // again rather than answering from the earlier result.
        QCOMPARE(fetches(B), 2);
        QCOMPARE(ReceiptLogo::bytesFor(A), std::optional(support::png(Qt::black)));
        QCOMPARE(stored(), entry(A, support::png(Qt::black)));
        // Still 1, from the put() above: neither failed download counted as a change.
        QCOMPARE(ReceiptLogo::changedCount(), 1);

        // Once the service has it, the next request stores it.
        answer(B, {200, support::png(Qt::white)});
        QCOMPARE(support::await(ReceiptLogo::ensure(B)), std::optional(support::png(Qt::white)));
        QCOMPARE(stored(), entry(B, support::png(Qt::white)));
        QCOMPARE(ReceiptLogo::changedCount(), 2);
    }

    void unreachableServiceIsSwallowed() {
        // Port 1 on the local machine, where no service is expected to listen, so the connection
        // fails instead of returning a status. Both calls must still finish normally, ensure()
        // with no value.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:1"));
        support::await(ReceiptLogo::warm(A));
        QVERIFY(!support::await(ReceiptLogo::ensure(A)));
        QCOMPARE(ReceiptLogo::changedCount(), 0);
    }

    void printWaitsAtMostTheLimit() {
        // The delay has to stay longer than kEnsureWaitMs, or the print would get its logo and the
        // limit would go untested.
        answer(A, {200, support::png(Qt::black), 3000});
        QElapsedTimer t;
        t.start();
        const auto got = support::await(ReceiptLogo::ensure(A));
        const qint64 waited = t.elapsed();
        QVERIFY(!got);
        // The 50 ms allow for a timer that fires slightly early. The upper side is covered by the
        // empty result: waiting the full 3000 ms would have brought the logo.
        QVERIFY2(waited >= ReceiptLogo::kEnsureWaitMs - 50, qPrintable(QString::number(waited)));
        QVERIFY(!ReceiptLogo::bytesFor(A));  // the answer had not come yet
        // The download goes on and fills the cache; then a print has it at once.
        QVERIFY(support::spinUntil([] { return ReceiptLogo::bytesFor(A).has_value(); }, 5000));
        auto next = ReceiptLogo::ensure(A);
        QVERIFY(next.isReady());
        QCOMPARE(support::await(std::move(next)), std::optional(support::png(Qt::black)));
        // Still one request: giving up the wait neither cancels the download nor leads the later
        // print to start another.
        QCOMPARE(fetches(A), 1);
        QCOMPARE(ReceiptLogo::changedCount(), 1);
    }

    void printGetsALogoThatComesInTime() {
        answer(A, {200, support::png(Qt::black), 200});
        QCOMPARE(support::await(ReceiptLogo::ensure(A)), std::optional(support::png(Qt::black)));
    }

    void anOlderDownloadNeverReplacesANewerLogo() {
        // The settings move from a to b while a is still coming.
        answer(A, {200, support::png(Qt::black), 600});
        auto a = ReceiptLogo::warm(A);
        // Lets the request for A go out before B is asked for, so that the two downloads really
        // overlap and A, with its 600 ms, ends last.
        support::spinFor(50);
        support::await(ReceiptLogo::warm(B));
        QCOMPARE(ReceiptLogo::bytesFor(B), std::optional(support::png(Qt::white)));
        support::await(std::move(a));
        QCOMPARE(ReceiptLogo::bytesFor(B), std::optional(support::png(Qt::white)));
        QVERIFY(!ReceiptLogo::bytesFor(A));
        QCOMPARE(stored(), entry(B, support::png(Qt::white)));
        // B's arrival is the one change. A's bytes came later, were dropped, and must not notify
        // anyone.
        QCOMPARE(ReceiptLogo::changedCount(), 1);

        // Nor brings back a logo that was forgotten meanwhile.
        answer(A, {200, support::png(Qt::black), 400});
        // A was dropped above and is not cached, so this starts a real download. The path is then
        // cleared while it runs, and its late result must find that nobody wants it any more.
        auto late = ReceiptLogo::warm(A);
        support::spinFor(50);
        support::await(ReceiptLogo::warm(std::nullopt));
        support::await(std::move(late));
        QVERIFY(!ReceiptLogo::bytesFor(A) && !ReceiptLogo::bytesFor(B));
        QCOMPARE(stored(), QStringLiteral("<none>"));
        // The first part left the count at 1 and forgetting B makes it 2; the late arrival of A
        // adds nothing.
        QCOMPARE(ReceiptLogo::changedCount(), 2);
    }

    void anEndingDownloadLeavesTheNewerOneInFlight() {
        answer(A, {200, support::png(Qt::black), 300});
        // The times are chosen so that A ends at about 300 ms while B, started 50 ms later, runs
        // until about 1250 ms. That leaves a wide gap in which A's ending could wrongly clear the
        // record of B's download.
        answer(B, {200, support::png(Qt::white), 1200});
        auto a = ReceiptLogo::warm(A);
        support::spinFor(50);
        auto b = ReceiptLogo::warm(B);
        support::await(std::move(a));
        // b is still coming: a second caller joins it instead of downloading again.
        QVERIFY(!ReceiptLogo::bytesFor(B));
        auto b2 = ReceiptLogo::warm(B);
        QVERIFY(!b2.isReady());
        support::await(std::move(b));
        support::await(std::move(b2));
        QCOMPARE(fetches(B), 1);
        QCOMPARE(ReceiptLogo::bytesFor(B), std::optional(support::png(Qt::white)));
    }

    void putAndClear() {
        QSignalSpy spy(ReceiptLogo::instance(), &ReceiptLogo::changed);
        ReceiptLogo::put(B, support::png(Qt::white));
        ReceiptLogo::put(A, support::png(Qt::black));
        QCOMPARE(ReceiptLogo::bytesFor(A), std::optional(support::png(Qt::black)));
        QVERIFY(!ReceiptLogo::bytesFor(B));
        QCOMPARE(stored(), entry(A, support::png(Qt::black)));
        ReceiptLogo::clear();
        QVERIFY(!ReceiptLogo::bytesFor(A));
        QCOMPARE(stored(), QStringLiteral("<none>"));
        QCOMPARE(spy.count(), 3);
        // The third signal comes from clear() and carries 3: two puts and one clear, each counted
        // once.
        QCOMPARE(spy[2][0].toInt(), 3);
        QCOMPARE(ReceiptLogo::changedCount(), 3);
        // A logo put right after an upload is not downloaded back.
        ReceiptLogo::put(A, support::png(Qt::red));
        support::await(ReceiptLogo::warm(A));
        QCOMPARE(fetches(A), 0);
    }

    void loadCached_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("loaded");
        const QString data = QString::fromLatin1(support::png(Qt::black).toBase64());
        // Uses the same text that the tests compare with what put() stores, so writing and loading
        // are held to one format.
        QTest::newRow("written by put") << entry(A, support::png(Qt::black)) << true;
        QTest::newRow("not JSON") << QString("{\"url\":") << false;
        QTest::newRow("a list") << QString("[\"%1\"]").arg(data) << false;
        QTest::newRow("bad Base64") << QString(R"({"url":"/uploads/a.png","data":"***"})") << false;
        QTest::newRow("no data") << QString(R"({"url":"/uploads/a.png"})") << false;
        QTest::newRow("empty data") << QString(R"({"url":"/uploads/a.png","data":""})") << false;
        QTest::newRow("no url") << QString(R"({"data":"%1"})").arg(data) << false;
        QTest::newRow("null url") << QString(R"({"url":null,"data":"%1"})").arg(data) << false;
        // Only a text is an address.
        QTest::newRow("a number as url") << QString(R"({"url":5,"data":"%1"})").arg(data) << false;
    }
    void loadCached() {
        QFETCH(QString, value);
        QFETCH(bool, loaded);
        // Written straight to the store, past put(), so that the memory cache stays empty until
        // loadCached() reads the entry.
        Store::set(ReceiptLogo::kKey, value);
        ReceiptLogo::loadCached();
        QCOMPARE(ReceiptLogo::bytesFor(A), loaded ? std::optional(support::png(Qt::black)) : std::nullopt);
        // Catches a loader that turns the number 5 from the last row into the text "5" and accepts
        // it as a path.
        QVERIFY(!ReceiptLogo::bytesFor(QStringLiteral("5")));
        // Loading what was already stored is not a change, so listeners are not notified at
        // startup.
        QCOMPARE(ReceiptLogo::changedCount(), 0);
        if (loaded) {
            // After a restart the stored logo serves prints without the network.
            QVERIFY(support::await(ReceiptLogo::ensure(A)));
            support::await(ReceiptLogo::warm(A));
            QVERIFY(stub->requests().empty());
        }
    }

    void brokenEntryKeepsTheCache() {
        ReceiptLogo::put(A, support::png(Qt::black));
        // Valid JSON with a usable url but undecodable data. A loader that took over the url
        // before checking the data would leave the cache naming B while holding A's bytes.
        Store::set(ReceiptLogo::kKey, QStringLiteral(R"({"url":"/uploads/b.png","data":"***"})"));
        ReceiptLogo::loadCached();
        QCOMPARE(ReceiptLogo::bytesFor(A), std::optional(support::png(Qt::black)));
        QVERIFY(!ReceiptLogo::bytesFor(B));
    }
};

QTEST_MAIN(TstReceiptLogo)
#include "tst_receipt_logo.moc"
