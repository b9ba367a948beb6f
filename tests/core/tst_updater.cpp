/*
 * Exercises the application's self-update from the manifest check through download, verification
 * and unpacking to the install mode, against a stub HTTP service and a temporary home folder.
 * Before each test row, init starts a fresh service, sets the running build to 100, accepts two
 * signing keys and replaces the dialog hook with one that records the offer and keeps its two
 * callbacks. Tests then alter one thing at a time in a release, archive, order or setting, and
 * compare the resulting message, files and requests. Failure messages are compared literally, so
 * rewording one in the updater also means changing it here.
 */
#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/updater/app_updater.h"
#include "core/updater/apply.h"
#include "core/updater/install_script.h"
#include "core/updater/unpack.h"
#include "core/updater/verify.h"
#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/update_keys.h"
#include "support/wait.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sodium.h>

using support::kSeed1;
using support::kSeed2;
using support::kStranger;
using support::publicKey;
using support::sha256;
using support::sign;
using support::signRelease;
using support::StubReply;

namespace {

// The text of the UpdateError the step throws; empty when it throws none.
template <class Step>
QString updateFailure(Step&& step) {
    // Only UpdateError is turned into text. Another exception type leaves this helper and fails
    // the test, so a row that expects a refusal cannot pass on an unrelated error.
    try {
        step();
    } catch (const updater::UpdateError& e) {
        return e.text();
    }
    return {};
}

// The mode is octal and includes the file type bits: 0100644 is a regular file, 040755 a folder
// and 0120777 a symbolic link. Tests set it to build entries that are not plain files.
struct ZipEntry {
    QString name;
    QByteArray data;
    quint32 unixMode = 0100644;
};

// Writes the archive and returns its bytes as read back from disk, so callers can hash and sign
// exactly what the file holds. The result is empty when the archive or an entry cannot be opened
// for writing.
QByteArray makeZip(const QString& path, const QList<ZipEntry>& entries) {
    {
        // The zip directory is written at the end of the file on close, so the reading below must
        // wait until this scope is finished; earlier it would return a truncated archive.
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdCreate)) return {};
        for (const ZipEntry& e : entries) {
            QuaZipFile f(&zip);
            QuaZipNewInfo info(e.name);
            // Zip keeps the Unix mode in the upper 16 bits of the external attributes. For the
            // default 0100644, which is 0x81A4, the stored value is 0x81A40000; a link's 0120777
            // gives 0xA1FF0000.
            info.externalAttr = e.unixMode << 16;
            if (!f.open(QIODevice::WriteOnly, info)) return {};
            f.write(e.data);
            f.close();
        }
        zip.close();
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Creates missing parent folders first, so tests can write a file deep in a tree in one call.
// Existing content is replaced, not appended to.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Everything below dir with its bytes, to tell whether a folder changed.
QMap<QString, QByteArray> snapshot(const QString& dir) {
    // Keys are paths relative to dir, and the map sorts them, so two snapshots compare equal
    // whatever order the file system lists entries in. A tree with data/app.dat gives "data" as
    // "<dir>" and "data/app.dat" with the file's bytes.
    QMap<QString, QByteArray> out;
    // Hidden and system entries are included on purpose: without them a leftover whose name begins
    // with a dot would not show up, and a comparison would call the folder unchanged.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(dir).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : readBytes(path));
    }
    return out;
}

// Takes the place of the process runner so that nothing is really started. Both ways of starting a
// program append to the same list, so its size counts blocking and detached starts together, in
// the order they were made.
struct Recorder final : platform::ProcessRunner {
    struct Call {
        QString program;
        QStringList args;
    };
    QList<Call> calls;
    platform::ProcessResult run(const QString& program, const QStringList& args, int) override {
        calls.append({program, args});
        return {};
    }
    // Reports success, which lets the caller carry on to the steps that follow a started launcher.
    bool startDetached(const QString& program, const QStringList& args) override {
        calls.append({program, args});
        return true;
    }
};

// tree is the unpacked program folder and install the folder to be updated. The order carries its
// own copy of the tree path, so a test can point the order elsewhere while still reaching the real
// tree through this field.
struct ApplyCase {
    QString tree;
    QString install;
    updater::ApplyOrder order;
};

// Builds the service's answer announcing a build. It has no digest or signature and a size of 0,
// so it suits the check and the preparation step; tests that download or verify take their release
// from serveArchive instead.
Json manifest(int64_t build, bool force = false) {
    return Json{{"update", true}, {"version", "1.2.0"}, {"build", build}, {"notes", "Tuzatishlar"},
                {"force", force}, {"size", 0}, {"url", "/files/z.zip"}};
}

} // namespace

// QtTest calls init before and cleanup after each row of a data-driven slot, and a slot ending in
// _data supplies the rows for the slot named without that ending. The updater's hooks and settings
// are static, so a value set by one test lives on in the process until something sets it again.
class TstUpdater : public QObject, public support::ServiceFixture {
    Q_OBJECT
    QStringList notices;  // up-to-date notices as they would be shown

    QList<Release> offered;
    // The callbacks of the latest offer. They may be called only after an offer has arrived, since
    // calling an empty std::function throws.
    std::function<void()> later, closed;

    void serveManifest(const Json& body, int status = 200) { stub->onJson("GET", "/public/app/latest", body, status); }
    QString temp() const { return platform::folders().temp(); }

    // A signed release whose archive the stand-in service serves at /files/z.zip.
    Release serveArchive(const QByteArray& bytes, const char* seed = kSeed1, bool withLength = true) {
        // The release returned matches the served bytes in size, digest and signature. Tests alter
        // a field of it afterwards to create a mismatch, while the service goes on sending the
        // original bytes.
        Release r;
        r.version = QStringLiteral("1.2.0");
        r.build = 120;
        r.size = bytes.size();
        r.url = QStringLiteral("/files/z.zip");
        r.sha256 = QString::fromLatin1(sha256(bytes).toHex());
        // The signature covers the raw digest together with the build number, not the hex text of
        // the digest. Changing either the archive or the build therefore invalidates it.
        r.signature = signRelease(sha256(bytes), r.build, seed);
        stub->on("GET", "/files/z.zip", [bytes, withLength](const support::RecordedRequest&) {
            return StubReply::text(bytes.toStdString(), 200, "application/zip");
        });
        return r;
    }

    // A release of the program below "Zelmora/" signed with the first key,
    // unpacked as the updater unpacks it, and an installation of the old program.
    ApplyCase applyCase(const QList<ZipEntry>& extra = {}) {
        // Extra entries are added after the three standard ones and signed with them, so they
        // count as a legitimate part of the release. The archive is kept under run and the
        // unpacked tree under work, both directly below the temporary home.
        ApplyCase c;
        const QString archive = home->file(QStringLiteral("run/checked.zip"));
        QDir().mkpath(QFileInfo(archive).absolutePath());
        // The program sits in a subfolder with a file beside it, so the source folder has to be
        // found by looking for the executable. Here the tree becomes work/Zelmora, and readme.txt
        // stays outside what is installed.
        QList<ZipEntry> entries{{QStringLiteral("Zelmora/zelmora.exe"), "MZ-new"},
                                {QStringLiteral("Zelmora/data/app.dat"), "data"},
                                {QStringLiteral("readme.txt"), "beside the program folder"}};
        entries += extra;
        const QByteArray bytes = makeZip(archive, entries);
        const QString work = home->file(QStringLiteral("work"));
        QDir().mkpath(work);
        updater::unpackSafely(archive, work);
        c.tree = updater::findSource(work);
        c.install = home->file(QStringLiteral("Program"));
        // Two files with different fates: zelmora.exe is replaced by the update, while plugin.dll
        // is not in the archive and must survive it.
        writeBytes(QDir(c.install).filePath(QStringLiteral("zelmora.exe")), "MZ-old");
        writeBytes(QDir(c.install).filePath(QStringLiteral("plugin.dll")), "kept");
        // The fields are filled by position: archive, hex digest, signature, tree, build.
        // Signature and field both use 120, which is newer than the running build 100, so the
        // order is valid as returned.
        c.order = {archive, QString::fromLatin1(sha256(bytes).toHex()), signRelease(sha256(bytes), 120, kSeed1), c.tree, 120};
        return c;
    }

private slots:
    // sodium_init returns 0 on the first call, 1 when the library is already initialised and -1 on
    // failure, hence the test for not negative. It must come before the hashing and signing
    // helpers are used.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void init() {
        QVERIFY(startHomeAndService());
        // The stub service speaks plain HTTP on the loopback address, which the updater otherwise
        // refuses. Tests of that refusal switch this off again for themselves.
        updater::allowPlainLoopback = true;
        // The third seed, kStranger, is deliberately not among the accepted keys, so a signature
        // made with it is well formed but untrusted.
        updater::setTestKeys({publicKey(kSeed1), publicKey(kSeed2)});
        // The reference point for the build numbers in the tests: 120, 121 and 130 count as newer,
        // while 90, 99 and 100 do not.
        AppUpdater::buildText = QStringLiteral("100");
        offered.clear();
        // Returning true reports that the dialog was shown, and the updater then regards it as
        // open until the closed callback runs. Tests call the two stored callbacks themselves in
        // place of a user.
        AppUpdater::offer = [this](const Release& r, std::function<void()> onLater, std::function<void()> onClosed) {
            offered.append(r);
            later = std::move(onLater);
            closed = std::move(onClosed);
            return true;
        };
        notices.clear();
        AppUpdater::onUpToDate = [this](const QString& text) { notices << text; };
    }
    void cleanup() {
        stopService();
        // Takes out the Recorder a test may have installed, so later tests do not append to its
        // list.
        platform::setProcesses(nullptr);
    }

    // --- the check ---

    void check_data() {
        // postponed is the build the user put off before the tested check, with 0 for none. offer
        // and notice are the expected outcomes; a row with both false expects the check to end
        // without showing anything.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("postponed");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("notice");
        const auto j = [](const Json& v) { return QByteArray::fromStdString(v.dump()); };
        QTest::newRow("up to date, manual") << j({{"update", false}}) << 200 << true << 0 << false << true;
        QTest::newRow("up to date, periodic") << j({{"update", false}}) << 200 << false << 0 << false << false;
        // A JSON array is valid JSON but no manifest. It is treated like an answer without an
        // update, so a manual check still reports that the program is up to date.
        QTest::newRow("not an object, manual") << j(Json::array()) << 200 << true << 0 << false << true;
        QTest::newRow("newer") << j(manifest(120)) << 200 << false << 0 << true << false;
        // An announced build that is not newer leads to neither an offer nor a notice, even for a
        // manual check. The notice belongs to an answer that announces no update at all.
        QTest::newRow("same build, manual") << j(manifest(100)) << 200 << true << 0 << false << false;
        QTest::newRow("older build") << j(manifest(99)) << 200 << false << 0 << false << false;
        // Postponing silences one build in periodic checks only. The following rows show the three
        // ways past it: a manual check, a different build number (121 after 120 was put off) and a
        // forced release.
        QTest::newRow("postponed, periodic") << j(manifest(120)) << 200 << false << 120 << false << false;
        QTest::newRow("postponed, manual") << j(manifest(120)) << 200 << true << 120 << true << false;
        QTest::newRow("postponed other build") << j(manifest(121)) << 200 << false << 120 << true << false;
        QTest::newRow("forced, postponed") << j(manifest(120, true)) << 200 << false << 120 << true << false;
        QTest::newRow("status 500, manual") << j(manifest(120)) << 500 << true << 0 << false << false;
        QTest::newRow("broken JSON, manual") << QByteArray("{\"update\": tr") << 200 << true << 0 << false << false;
        // Past the depth limit of every answer: no JSON, so no notice either.
        QTest::newRow("nested too deep, manual") << QByteArray(100'000, '[') + QByteArray(100'000, ']') << 200 << true << 0 << false << false;
        // Here the outer object is well formed and would be offered as build 120, but the nesting
        // inside notes makes the whole answer unusable, not just that one field.
        QTest::newRow("a manifest with a value nested too deep")
            << QByteArray(R"({"update": true, "build": 120, "notes": )") + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}"
            << 200 << true << 0 << false << false;
        // A build given as text is not converted, even though "120" would read as a number. The
        // fractional 120.9 below is a JSON number and is cut to 120, which is still above 100 and
        // is offered.
        Json wrong = manifest(120);
        wrong["build"] = "120";
        QTest::newRow("build of the wrong type") << j(wrong) << 200 << true << 0 << false << false;
        Json fractional = manifest(0);
        fractional["build"] = 120.9;
        QTest::newRow("fractional build truncated") << j(fractional) << 200 << false << 0 << true << false;
    }
    void check() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, manual);
        QFETCH(int, postponed);
        QFETCH(bool, offer);
        QFETCH(bool, notice);
        // Provides a login token so that the header assertion further down means something: the
        // update check must leave it out even when one is available.
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("secret-token")); };
        const std::string raw = body.toStdString();
        stub->on("GET", "/public/app/latest", [raw, status](const support::RecordedRequest&) {
            return StubReply::text(raw, status, "application/json");
        });
        // The real answer of the row is replaced for one preparatory check, because a postponement
        // can only be made from an actual offer. The row's answer is put back afterwards.
        if (postponed) {
            // Postpone through the offer's later callback, as the dialog does.
            serveManifest(manifest(postponed));
            support::await(AppUpdater::instance().check());
            QCOMPARE(offered.size(), 1);
            later();
            // Closing is needed as well as postponing: while the dialog counts as open, the check
            // under test would be dropped before it reached the service.
            closed();
            offered.clear();
            stub->on("GET", "/public/app/latest", [raw, status](const support::RecordedRequest&) {
                return StubReply::text(raw, status, "application/json");
            });
        }
        // Forgets the preparatory request, so the count of one below refers to the tested check
        // alone.
        stub->clearRequests();
        support::await(AppUpdater::instance().check(manual));
        QCOMPARE(offered.size(), offer ? 1 : 0);
        QCOMPARE(notices.size(), notice ? 1 : 0);
        if (notice) QCOMPARE(notices.first(), QStringLiteral("Ilova eng oxirgi versiyada"));
        QVERIFY(!AppUpdater::instance().checkRunning());
        // The offer of the tested check is never closed here, so an open dialog and an offer made
        // must agree.
        QCOMPARE(AppUpdater::instance().dialogOpen(), offer);

        const auto reqs = stub->requests();
        QCOMPARE(int(reqs.size()), 1);
        // The platform is given as windows whatever system the test runs on, and the build is the
        // text 100 set in init.
        QCOMPARE(QString::fromStdString(reqs[0].target), QStringLiteral("/public/app/latest?platform=windows&build=100"));
        QCOMPARE(reqs[0].header("accept"), QStringLiteral("application/json"));
        QVERIFY(!reqs[0].hasHeader("authorization"));
        if (offer && QTest::currentDataTag() == QByteArray("fractional build truncated")) QCOMPARE(offered[0].build, 120);
    }

    void quietFailures_data() {
        // The kinds are switched on in quietFailures: 0 and 1 fail on the network, 2 and 3 stop
        // before any request is sent. Each runs as a manual check, where a wrong notice would be
        // most likely to show.
        QTest::addColumn<int>("kind");
        QTest::newRow("unreachable") << 0;
        QTest::newRow("no answer within the limit") << 1;
        QTest::newRow("plain http refused") << 2;
        QTest::newRow("build not numeric") << 3;
    }
    void quietFailures() {
        QFETCH(int, kind);
        serveManifest(manifest(120));
        support::FaultServer stall(support::FaultServer::Mode::StallBeforeHead);
        // A port with no listener makes the connection fail at once, whereas the stalling server
        // below accepts the request and withholds its answer, so only the time limit can end that
        // check.
        if (kind == 0) Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        if (kind == 1) {
            QVERIFY(stall.start());
            Api::setBaseEndpoint(stall.base());
            // Shortened to 300 ms so the limit is reached well within the 10 seconds the test is
            // willing to wait.
            AppUpdater::checkTimeoutMs = 300;
        }
        if (kind == 2) updater::allowPlainLoopback = false;
        if (kind == 3) AppUpdater::buildText = QStringLiteral("1a");
        support::await(AppUpdater::instance().check(true), 10000);
        QVERIFY(offered.isEmpty());
        QVERIFY(notices.isEmpty());
        QVERIFY(!AppUpdater::instance().checkRunning());
        // The first two kinds point the client at another address, so only for kinds 2 and 3 does
        // an empty stub prove that no request was made.
        if (kind >= 2) QVERIFY(stub->requests().empty());
        if (kind == 1) QCOMPARE(stall.requestCount(), 1);
    }

    // An open dialog blocks further checks, manual ones included, before they reach the service.
    // Closing it lifts the block without postponing the build, which is why the same release comes
    // up a second time.
    void checkDroppedWhileDialogOpen() {
        serveManifest(manifest(120));
        support::await(AppUpdater::instance().check());
        QCOMPARE(offered.size(), 1);
        stub->clearRequests();
        support::await(AppUpdater::instance().check(true));
        QVERIFY(stub->requests().empty());
        closed();
        QVERIFY(!AppUpdater::instance().dialogOpen());
        support::await(AppUpdater::instance().check(true));
        QCOMPARE(int(stub->requests().size()), 1);
        QCOMPARE(offered.size(), 2);  // dismissed without "later": offered again
    }

    // The hook returns false when there is no window to show a dialog in. The updater must then
    // not regard one as open, or later checks would be dropped while waiting for a close that
    // cannot come.
    void noWindowNoDialog() {
        AppUpdater::offer = [](const Release&, std::function<void()>, std::function<void()>) { return false; };
        serveManifest(manifest(120));
        support::await(AppUpdater::instance().check());
        QVERIFY(!AppUpdater::instance().dialogOpen());
    }

    void resumeChecksAfterFiveMinutes() {
        // Time is moved by hand, so the minutes pass without waiting. The completed check below is
        // the starting point from which the pause is measured.
        support::ManualClock clock;
        serveManifest({{"update", false}});
        support::await(AppUpdater::instance().check());
        stub->clearRequests();
        // Four minutes after the check a return to the window asks nothing; two more bring the
        // pause to six, past the limit. The inactive state in between must not ask either, only
        // the activation that follows it.
        clock.advance(4 * 60'000);
        AppUpdater::instance().didChangeAppLifecycleState(Qt::ApplicationActive);
        // An absence can only be shown by letting events run for a while: the pause gives a
        // wrongly started check time to reach the service.
        support::spinFor(200);
        QVERIFY(stub->requests().empty());
        clock.advance(2 * 60'000);
        AppUpdater::instance().didChangeAppLifecycleState(Qt::ApplicationInactive);
        support::spinFor(100);
        QVERIFY(stub->requests().empty());
        AppUpdater::instance().didChangeAppLifecycleState(Qt::ApplicationActive);
        QVERIFY(support::spinUntil([&] { return stub->requests().size() == 1; }));
    }

    // A check still on its way when the updater is reset answers into state that was forgotten: its offer is
    // not shown and it does not end the next check.
    void resetForgetsACheckOnItsWay() {
        // The service receives the request but keeps its answer back until the returned flag is
        // set, which makes the moment of the reset exact instead of a matter of timing.
        const support::Release release = support::holdRoute(*stub, "GET", "/public/app/latest", manifest(120));
        bool done = false;
        // A coroutine lambda reads its captures through the lambda object itself, so run is a
        // named local that lives past the suspension. Passing a temporary lambda would leave the
        // resumed body with dangling references.
        auto run = [&]() -> QCoro::Task<void> {
            co_await AppUpdater::instance().check();
            done = true;
        };
        async::detach(run(), QStringLiteral("held check"));
        // The reset must come after the request has arrived; sooner, it would test a check that
        // had not yet gone out.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/public/app/latest").size() == 1; }));
        AppUpdater::reset();
        // The hook is set again so that an offer from the forgotten check would be recorded if it
        // were wrongly made. Without it, the empty list below would prove nothing.
        AppUpdater::offer = [this](const Release& r, std::function<void()>, std::function<void()>) {
            offered.append(r);
            return true;
        };
        AppUpdater::buildText = QStringLiteral("100");
        updater::allowPlainLoopback = true;
        *release = true;
        QVERIFY(support::spinUntil([&] { return done; }));
        QVERIFY(offered.isEmpty());
        QVERIFY(!AppUpdater::instance().checkRunning());
        // The next check is the new state's own and offers the release.
        serveManifest(manifest(120));
        support::await(AppUpdater::instance().check());
        QCOMPARE(offered.size(), 1);
    }

    // Only a return to the window asks; its first activation at start-up leaves it to the check 4 s on.
    void firstActivationIsNoResume_data() {
        // A resume needs three steps: active, away, active again. Rows that lack the first
        // activation or the leaving must not ask; suspended counts as away just like inactive.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("asks");
        const int active = Qt::ApplicationActive, inactive = Qt::ApplicationInactive;
        QTest::newRow("first activation") << QList<int>{active} << false;
        QTest::newRow("inactive, then first activation") << QList<int>{inactive, active} << false;
        QTest::newRow("active twice") << QList<int>{active, active} << false;
        QTest::newRow("left and back") << QList<int>{active, inactive, active} << true;
        QTest::newRow("suspended and back") << QList<int>{active, int(Qt::ApplicationSuspended), active} << true;
    }
    void firstActivationIsNoResume() {
        QFETCH(QList<int>, states);
        QFETCH(bool, asks);
        serveManifest({{"update", false}});
        AppUpdater::instance().start();
        // No event loop turn lies between these calls and the comparison below, so a check that
        // was started still holds its flag and cannot have finished unnoticed.
        for (int s : states) AppUpdater::instance().didChangeAppLifecycleState(Qt::ApplicationState(s));
        // A check holds its flag from its first step on: none started is none to come.
        QCOMPARE(AppUpdater::instance().checkRunning(), asks);
        if (asks) QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/public/app/latest").size() == 1; }));
        // Waits for a started check to end, so that it does not run on into the service being
        // stopped in cleanup.
        QVERIFY(support::spinUntil([] { return !AppUpdater::instance().checkRunning(); }));
    }

    void versionAndBuild_data() {
        // The build is shown as given, even when it is no number, as in "42b"; only the numeric
        // value then is missing. An empty build drops the brackets. The version macro is a string
        // literal, so the compiler joins it with the text after it.
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("number");  // -1: none
        QTest::newRow("numeric") << "42" << QStringLiteral(ZELMORA_VERSION " (42)") << qint64(42);
        QTest::newRow("empty") << "" << QStringLiteral(ZELMORA_VERSION) << qint64(-1);
        QTest::newRow("not a number") << "42b" << QStringLiteral(ZELMORA_VERSION " (42b)") << qint64(-1);
    }
    void versionAndBuild() {
        QFETCH(QString, build);
        QFETCH(QString, version);
        QFETCH(qint64, number);
        AppUpdater::buildText = build;
        // Connected before start, because the version stays empty until then and its change is
        // signalled exactly once during that call.
        QSignalSpy spy(&AppUpdater::instance(), &AppUpdater::versionChanged);
        QCOMPARE(AppUpdater::instance().version(), QString());
        AppUpdater::instance().start();
        QCOMPARE(AppUpdater::instance().version(), version);
        QCOMPARE(spy.count(), 1);
        const auto b = AppUpdater::currentBuild();
        QCOMPARE(b ? qint64(*b) : qint64(-1), number);
    }

    // A path in the manifest is resolved against the service's own address, while a full address
    // is kept unchanged. The address check is then repeated with the loopback exception off, where
    // plain http and ftp are both refused.
    void releaseAddress() {
        Release r = Release::fromJson(manifest(120));
        QCOMPARE(r.uri().toString(), stub->base() + QStringLiteral("/files/z.zip"));
        r.url = QStringLiteral("https://cdn.example/z.zip");
        QCOMPARE(r.uri().toString(), r.url);
        QVERIFY(updater::secureAddress(r.uri()));
        updater::allowPlainLoopback = false;
        QVERIFY(!updater::secureAddress(QUrl(QStringLiteral("http://127.0.0.1/z.zip"))));
        QVERIFY(!updater::secureAddress(QUrl(QStringLiteral("ftp://example/z.zip"))));
        QCOMPARE(AppUpdater::mb(0), QStringLiteral("0.0 MB"));
        // One MB is counted as 1024 * 1024 bytes: 300 * 1024 bytes are about 0.293 of it, so the
        // sum is 5.293 and is shown rounded to one decimal as 5.3.
        QCOMPARE(AppUpdater::mb(5 * 1024 * 1024 + 300 * 1024), QStringLiteral("5.3 MB"));
    }

    // --- the download ---

    void downloadWithProgress() {
        // The odd length of 3145745 bytes is no multiple of an even buffer size, so the last piece
        // read is a partial one and a mistake at the end of the file would show.
        const QByteArray bytes(3 * 1024 * 1024 + 17, 'z');
        Release r = serveArchive(bytes);
        QList<double> seen;
        const QString archive = support::await(AppUpdater::download(r, [&](double f) { seen.append(f); }));
        QCOMPARE(archive, QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip")));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        // The finished archive has to stand under its final name alone, with no partial file
        // beside it.
        QVERIFY(!QFile::exists(archive + QStringLiteral(".part")));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 1.0);
        // Progress may repeat a value but not fall back, and it must end at exactly 1.0 rather
        // than near it.
        for (int i = 1; i < seen.size(); ++i) QVERIFY(seen[i] >= seen[i - 1]);

        // The same archive of the advertised size is not fetched again.
        stub->clearRequests();
        QCOMPARE(support::await(AppUpdater::download(r, {})), archive);
        QVERIFY(stub->requests().empty());
    }

    void downloadFailures_data() {
        // The star stands for some non-empty message, since the text of a cut connection comes
        // from the network layer and differs between systems. The other rows must match word for
        // word.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("404") << 0 << "HTTP 404";
        QTest::newRow("short archive") << 1 << QString::fromUtf8("fayl to‘liq yuklanmadi");
        QTest::newRow("plain address") << 2 << QString::fromUtf8("xavfsiz bo‘lmagan manzil");
        QTest::newRow("connection cut") << 3 << QStringLiteral("*");  // the network's own text
        QTest::newRow("size unknown") << 4 << QString::fromUtf8("fayl hajmi noma’lum");
        QTest::newRow("longer than advertised") << 5 << QString::fromUtf8("fayl e’lon qilinganidan katta");
        QTest::newRow("longer, without a length") << 6 << QString::fromUtf8("fayl e’lon qilinganidan katta");
    }
    void downloadFailures() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Release r = serveArchive(QByteArray(1000, 'a'));
        if (kind == 0) stub->onJson("GET", "/files/z.zip", Json{{"detail", "no"}}, 404);
        // The service still sends 1000 bytes, so the transfer itself succeeds and only the
        // comparison with the advertised 2000 can reveal the shortfall.
        if (kind == 1) r.size = 2000;
        if (kind == 2) updater::allowPlainLoopback = false;
        support::FaultServer cut(support::FaultServer::Mode::CutBody);
        if (kind == 3) {
            QVERIFY(cut.start());
            r.size = 1 << 20;
            r.url = cut.base() + QStringLiteral("/z.zip");
        }
        if (kind == 4) r.size = 0;
        // 40 MB where 1 000 bytes were advertised: stopped before the disk fills.
        if (kind == 5) serveArchive(QByteArray(40 << 20, 'a'));
        // The same without a length: the body just goes on until the connection closes.
        QTcpServer endless;
        QByteArray sentRequest;
        // A raw socket is used because the answer has to leave out Content-Length. The updater
        // then cannot refuse on the header and has to count the bytes as they arrive.
        if (kind == 6) {
            QVERIFY(endless.listen(QHostAddress::LocalHost));
            connect(&endless, &QTcpServer::newConnection, &endless, [&] {
                QTcpSocket* sock = endless.nextPendingConnection();
                connect(sock, &QTcpSocket::readyRead, sock, [sock, &sentRequest] {
                    sentRequest += sock->readAll();
                    // A request may come in several pieces, so they are collected until the blank
                    // line that ends the headers. Answering earlier could send the response more
                    // than once.
                    if (!sentRequest.contains("\r\n\r\n")) return;
                    sock->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n");
                    sock->write(QByteArray(40 << 20, 'a'));
                    // Qt closes the socket only after the queued 40 MB are written or the other
                    // side breaks off, so this does not cut the body short.
                    sock->disconnectFromHost();
                });
            });
            r.url = QStringLiteral("http://127.0.0.1:%1/z.zip").arg(endless.serverPort());
        }
        QString failure = updateFailure([&] { support::await(AppUpdater::download(r, {})); });
        if (text == QLatin1String("*"))
            QVERIFY(!failure.isEmpty());
        else
            QCOMPARE(failure, text);
        // A file under the final name would be taken as complete by a later download, so none may
        // remain after a failure. For the oversized kinds the partial file must be gone as well.
        QVERIFY(!QFile::exists(QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"))));
        if (kind >= 5) QVERIFY(!QFile::exists(QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip.part"))));
    }

    // --- verification ---

    // The keys whose private halves are in this file are never built in: a
    // build without publisher keys refuses every archive and says why.
    void builtInKeysTrustNoTestKey() {
        // An empty list removes the test keys, and publisherKeys then returns the ones compiled
        // into the build. The rest of the test depends on whether there are any.
        updater::setTestKeys({});
        const QList<QByteArray> builtIn = updater::publisherKeys();
        for (const char* seed : {kSeed1, kSeed2, kStranger}) QVERIFY(!builtIn.contains(publicKey(seed)));

        const QByteArray bytes("the archive bytes");
        Release r = serveArchive(bytes, kSeed1);
        const QString archive = QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"));
        // The archive is written by hand because without keys a download is refused before it
        // starts, and verify needs a file to work on.
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QString failure = updateFailure([&] { AppUpdater::verify(archive, r); });
        QVERIFY(!failure.isEmpty());
        QVERIFY(!QFile::exists(archive));
        // The exact message is known only when no keys are built in. With keys present, the
        // archive still fails because it is signed with a test key, but for a different reason.
        if (builtIn.isEmpty()) {
            QCOMPARE(failure, updater::noKeysText());
            // Nothing is downloaded that could not be installed.
            stub->clearRequests();
            failure = updateFailure([&] { support::await(AppUpdater::download(r, {})); });
            QCOMPARE(failure, updater::noKeysText());
            QVERIFY(stub->requests().empty());
        }
    }

    void verification_data() {
        // The rows set apart three checks: the digest against the file, the signature against
        // digest and build, and the build against the running one. Each expected message names the
        // check that must catch the change.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");  // empty: accepted
        QTest::newRow("first key") << 0 << QString();
        QTest::newRow("second key (rotation)") << 1 << QString();
        QTest::newRow("wrong digest") << 2 << QString::fromUtf8("fayl butunligi tasdiqlanmadi");
        QTest::newRow("untrusted key") << 3 << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("signature of other bytes") << 4 << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("no signature") << 5 << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("no digest") << 6 << QString::fromUtf8("fayl butunligi tasdiqlanmadi");
        QTest::newRow("signed without the build") << 7 << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("build changed in the manifest") << 8 << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("signed older build")
            << 9 << QString::fromUtf8("bu yangilanish o‘rnatilgan versiyadan yangi emas (yangilanish 90, o‘rnatilgan 100)");
        QTest::newRow("signed same build")
            << 10 << QString::fromUtf8("bu yangilanish o‘rnatilgan versiyadan yangi emas (yangilanish 100, o‘rnatilgan 100)");
    }
    void verification() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(updater::publisherKeys().size(), 2);
        const QByteArray bytes("the archive bytes");
        // The release starts out consistent for the chosen seed, and the lines below then break
        // one property each. Kinds 0 and 1 stay untouched and show that either accepted key is
        // enough.
        Release r = serveArchive(bytes, kind == 1 ? kSeed2 : kind == 3 ? kStranger : kSeed1);
        if (kind == 2) r.sha256 = QString::fromLatin1(sha256("other bytes").toHex());
        if (kind == 4) r.signature = signRelease(sha256("other bytes"), r.build, kSeed1);
        // Signed before builds were: over the digest alone.
        if (kind == 7) r.signature = sign(sha256(bytes), kSeed1);
        // The manifest names another build than the one signed with the archive.
        if (kind == 8) r.build = 130;
        // Correctly signed, but older than the running build 100, or the same.
        if (kind == 9 || kind == 10) {
            // Signing again after the change matters: the signature is then valid for this build,
            // so the refusal can only come from comparing 90 or 100 with the running build.
            r.build = kind == 9 ? 90 : 100;
            r.signature = signRelease(sha256(bytes), r.build, kSeed1);
        }
        if (kind == 5) r.signature.clear();
        if (kind == 6) r.sha256.clear();
        // The download must succeed in each row, including those with a bad digest or signature,
        // because judging the content is left to verify.
        const QString archive = support::await(AppUpdater::download(r, {}));
        QString failure = updateFailure([&] { AppUpdater::verify(archive, r); });
        QCOMPARE(failure, text);
        QCOMPARE(QFile::exists(archive), text.isEmpty());  // a failing archive is deleted
    }

    // --- unpacking and the install ---

    void installFromSubfolder() {
        const QString zipPath = QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"));
        // Contains an explicit folder entry next to files whose folder is only implied by their
        // names, so both ways of storing a folder are unpacked.
        makeZip(zipPath, {{QStringLiteral("Zelmora/"), {}, 040755},
                          {QStringLiteral("Zelmora/zelmora.exe"), "MZ-new"},
                          {QStringLiteral("Zelmora/data/app.dat"), "data"},
                          {QStringLiteral("readme.txt"), "outside the program folder"}});
        const QString installDir = home->file(QStringLiteral("Program"));
        QDir().mkpath(installDir);
        QFile exe(QDir(installDir).filePath(QStringLiteral("zelmora.exe")));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.write("MZ-old");
        exe.close();
        // The install folder is derived from this path. Without the replacement, the updater would
        // aim at the folder of the test program itself.
        AppUpdater::executablePath = [&] { return exe.fileName(); };
        Release r = Release::fromJson(manifest(120));

        // The archive is taken as given here, since this manifest has no digest or signature.
        // Checking it is the task of verify, which belongs before this call.
        const auto p = AppUpdater::prepareInstall(zipPath, r);
        const QString work = QDir(temp()).filePath(QStringLiteral("zelmora-update-120"));
        // The source is the folder that holds zelmora.exe, not the root of the work folder;
        // otherwise readme.txt would be installed too.
        QCOMPARE(p.plan.sourceDir, QDir::toNativeSeparators(QDir(work).filePath(QStringLiteral("Zelmora"))));
        // Compared in canonical form, because temporary folders can lie behind a symbolic link and
        // the two spellings would then differ.
        QCOMPARE(p.plan.installDir, QDir::toNativeSeparators(QFileInfo(installDir).canonicalFilePath()));
        QCOMPARE(p.order.tree, p.plan.sourceDir);
        QCOMPARE(p.order.archive, p.plan.checkedArchive);
        QCOMPARE(readBytes(p.order.archive), readBytes(zipPath));
        QVERIFY(p.writable);
        QVERIFY(!p.plan.elevate);
        // Whether the folder is writable is found by creating this file in it, so it has to be
        // removed again once that is known.
        QVERIFY(!QFile::exists(QDir(installDir).filePath(QStringLiteral(".zm-write-test"))));

        // Script and launcher: random names, in a folder of their own, with the texts built from the plan.
        QCOMPARE(QFileInfo(p.script).absolutePath(), QFileInfo(p.launcher).absolutePath());
        QVERIFY(QFileInfo(p.script).absolutePath() != QFileInfo(temp()).absoluteFilePath());
        // The random part is 16 hexadecimal digits, that is 64 bits, so the name cannot be
        // foreseen and two runs practically never meet.
        QVERIFY(QFileInfo(p.script).fileName().contains(QRegularExpression(QStringLiteral("^zelmora-update-[0-9a-f]{16}\\.ps1$"))));
        QFile script(p.script);
        QVERIFY(script.open(QIODevice::ReadOnly));
        // The three leading bytes are the UTF-8 byte order mark. Windows PowerShell reads a script
        // without it in the local code page, which would garble paths with non-ASCII characters.
        QCOMPARE(script.readAll(), QByteArray("\xEF\xBB\xBF") + updater::installScript(p.plan).toUtf8());
        QFile launcher(p.launcher);
        QVERIFY(launcher.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(launcher.readAll()),
                 updater::launcherText(updater::powershellArgs(QDir::toNativeSeparators(p.script))));
        // The order beside them is what the install mode reads; it installs the unpacked program.
        QCOMPARE(QFileInfo(p.plan.orderPath).absolutePath(), QFileInfo(p.script).absolutePath());
        QCOMPARE(updater::readApplyOrder(p.plan.orderPath).tree, p.order.tree);

        // A second preparation starts from an empty work folder.
        QFile stray(QDir(work).filePath(QStringLiteral("stray.txt")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        AppUpdater::prepareInstall(zipPath, r);
        QVERIFY(!stray.exists());
    }

    void installRunsLauncherAndExits() {
        const QString zipPath = QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"));
        makeZip(zipPath, {{QStringLiteral("zelmora.exe"), "MZ"}});
        QFile exe(home->file(QStringLiteral("zelmora.exe")));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        AppUpdater::executablePath = [&] { return exe.fileName(); };
        auto rec = std::make_shared<Recorder>();
        platform::setProcesses(rec);
        // Collects the flush and the exit in one list, so the final comparison checks their order
        // and not merely that both happened.
        QStringList order;
        AppUpdater::beforeExit = [&] { order << QStringLiteral("flush"); };
        // Replaced so that the test process survives. The delay before the exit is cut to 10 ms
        // for the same test.
        AppUpdater::exitProcess = [&](int code) { order << QStringLiteral("exit %1").arg(code); };
        AppUpdater::exitDelayMs = 10;
        Release r = Release::fromJson(manifest(120));

        // Where installing is not possible nothing is started.
        QString failure = updateFailure([&] { support::await(AppUpdater::installWindows(zipPath, r)); });
        if (!AppUpdater::runWindowsSteps) {
            QCOMPARE(failure, QString::fromUtf8("o‘rnatish faqat Windows’da ishlaydi"));
            QVERIFY(rec->calls.isEmpty());
            QVERIFY(order.isEmpty());
        }

        // Lets the Windows steps run on any system; the Recorder catches the launcher, so
        // wscript.exe does not have to exist.
        AppUpdater::runWindowsSteps = true;
        support::await(AppUpdater::installWindows(zipPath, r));
        QCOMPARE(rec->calls.size(), 1);
        QCOMPARE(rec->calls[0].program, QStringLiteral("wscript.exe"));
        // //B suppresses script error boxes and prompts, and //Nologo the banner, so nothing
        // appears on screen while the program is being replaced.
        QCOMPARE(rec->calls[0].args.mid(0, 2), (QStringList{QStringLiteral("//B"), QStringLiteral("//Nologo")}));
        QVERIFY(rec->calls[0].args[2].endsWith(QStringLiteral(".vbs")));
        QVERIFY(QFile::exists(rec->calls[0].args[2]));
        // Pending data has to be written before the process ends, since nothing in it runs after
        // the exit.
        QCOMPARE(order, (QStringList{QStringLiteral("flush"), QStringLiteral("exit 0")}));
    }

    // The downloaded file is swapped after the check: what is unpacked is
    // still what was checked, in folders only this user can enter.
    void swapAfterTheCheckIsNotUnpacked() {
        const QString built = home->file(QStringLiteral("good.zip"));
        const QByteArray good = makeZip(built, {{QStringLiteral("zelmora.exe"), "MZ-new"}});
        Release r = serveArchive(good);
        const QString archive = support::await(AppUpdater::download(r, {}));
        // verify returns the path of its own copy of the archive, made in a private folder. The
        // steps after it must use this path and not the downloaded file.
        const QString checked = AppUpdater::verify(archive, r);
        QVERIFY(checked != archive);
        // Replaces the download with a different program and an additional library after it has
        // passed the check. Neither may turn up in the work folder or in the installation.
        makeZip(archive, {{QStringLiteral("zelmora.exe"), "MZ-evil"}, {QStringLiteral("evil.dll"), "x"}});

        QFile exe(home->file(QStringLiteral("zelmora.exe")));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        AppUpdater::executablePath = [&] { return exe.fileName(); };
        const auto p = AppUpdater::prepareInstall(checked, r);
        QFile unpacked(QDir(p.plan.workDir).filePath(QStringLiteral("zelmora.exe")));
        QVERIFY(unpacked.open(QIODevice::ReadOnly));
        QCOMPARE(unpacked.readAll(), QByteArray("MZ-new"));
        // The checked copy moves beside the order, for the install mode to check the tree against.
        QVERIFY(!QFile::exists(checked));
        // The copy was moved, not duplicated, and its emptied folder is removed with it, so
        // nothing is left behind from the verification.
        QVERIFY(!QFileInfo::exists(QFileInfo(checked).absolutePath()));
        QCOMPARE(readBytes(p.order.archive), good);
        QCOMPARE(p.order.sha256, r.sha256);
        QCOMPARE(p.order.signature, r.signature);
        // The plan still names the original download here, because the script deletes that file at
        // the end; the copy has a field of its own.
        QCOMPARE(p.plan.archivePath, QDir::toNativeSeparators(archive));
        // Installed for real from what was prepared: the program checked, not the swapped file.
        updater::applyUpdate(updater::readApplyOrder(p.plan.orderPath), QFileInfo(exe.fileName()).absolutePath());
        QCOMPARE(readBytes(exe.fileName()), QByteArray("MZ-new"));
        QVERIFY(!QFile::exists(home->file(QStringLiteral("evil.dll"))));
#ifndef Q_OS_WIN
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        // No permission bit may remain for the group or for others. The check is left out on
        // Windows, where access is governed by other means than these bits.
        QCOMPARE(QFileInfo(p.plan.workDir).permissions() & others, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(p.script).absolutePath()).permissions() & others, QFileDevice::Permissions());
#endif
    }

    void oversizedArchivesAreRefused_data() {
        // The first row relies on the built-in limits; the others lower them. One entry of 3 MB
        // exceeds an entry limit of 1 MB, and three entries of 512 KB each stay below that limit
        // but add up to 1.5 MB against a total of 1 MB.
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("entryKb");
        QTest::addColumn<qint64>("maxEntry");  // 0: the built-in limits
        QTest::addColumn<qint64>("maxTotal");
        QTest::newRow("300 MB from a small archive") << 1 << 300 * 1024 << qint64(0) << qint64(0);
        QTest::newRow("one entry past its limit") << 1 << 3 * 1024 << qint64(1 << 20) << qint64(16 << 20);
        QTest::newRow("all entries past the total") << 3 << 512 << qint64(1 << 20) << qint64(1 << 20);
    }
    void oversizedArchivesAreRefused() {
        QFETCH(int, entries);
        QFETCH(int, entryKb);
        QFETCH(qint64, maxEntry);
        QFETCH(qint64, maxTotal);
        if (maxEntry) updater::maxEntryBytes = maxEntry;
        if (maxTotal) updater::maxUnpackedBytes = maxTotal;
        const QString zipPath = QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"));
        {
            QuaZip zip(zipPath);
            QVERIFY(zip.open(QuaZip::mdCreate));
            // Zeros compress extremely well, so 300 MB become an archive of less than 1 MB.
            // Writing them in blocks of 1 MB avoids holding the whole content in memory.
            const QByteArray zeros(1024 * 1024, '\0');
            for (int i = 0; i < entries; ++i) {
                QuaZipFile f(&zip);
                // The first entry is named zelmora.exe and the next zelmora1.exe and zelmora2.exe,
                // so the archive does contain the program and cannot be refused for lacking it.
                QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("zelmora%1.exe").arg(i ? QString::number(i) : QString()))));
                // The last block is cut to what remains. For 512 KB a single write of that size is
                // made, after which left is negative and the loop ends.
                for (qint64 left = qint64(entryKb) * 1024; left > 0; left -= zeros.size())
                    f.write(zeros.constData(), std::min<qint64>(left, zeros.size()));
                f.close();
            }
            zip.close();
        }
        // Makes sure that the archive file itself is small, so the refusal must come from the
        // unpacked size.
        QVERIFY(QFileInfo(zipPath).size() < 1024 * 1024);
        AppUpdater::executablePath = [&] { return home->file(QStringLiteral("zelmora.exe")); };
        QString failure = updateFailure([&] { AppUpdater::prepareInstall(zipPath, Release::fromJson(manifest(120))); });
        QCOMPARE(failure, QString::fromUtf8("arxiv ochilganda juda katta"));
        QVERIFY(!QFile::exists(QDir(temp()).filePath(QStringLiteral("zelmora-update-120"))));
    }

    void unsafeArchives_data() {
        // The names are judged by Windows rules on every system: a backslash separates folders,
        // and a drive letter escapes the target even without a slash, as in C:evil.txt, which is
        // relative to the current folder of that drive.
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("mode");
        QTest::newRow("parent folder") << "../evil.txt" << quint32(0100644);
        QTest::newRow("parent inside") << "Zelmora/../../evil.txt" << quint32(0100644);
        QTest::newRow("backslash parent") << "Zelmora\\..\\..\\evil.txt" << quint32(0100644);
        QTest::newRow("absolute") << "/tmp/evil.txt" << quint32(0100644);
        QTest::newRow("absolute backslash") << "\\evil.txt" << quint32(0100644);
        QTest::newRow("drive letter") << "C:/evil.txt" << quint32(0100644);
        QTest::newRow("drive relative") << "C:evil.txt" << quint32(0100644);
        // The name is harmless here; the mode marks the entry as a symbolic link, and its data is
        // the link's target.
        QTest::newRow("link") << "Zelmora/link" << quint32(0120777);
        // Windows ignores case in file names, so this entry would overwrite the
        // Zelmora/zelmora.exe that each test archive already holds.
        QTest::newRow("same name twice (case folded)") << "Zelmora/ZELMORA.EXE" << quint32(0100644);
        // Windows drops trailing dots and blanks, and opens devices by name.
        QTest::newRow("trailing dot") << "Zelmora/zelmora.exe." << quint32(0100644);
        QTest::newRow("trailing blank") << "Zelmora/zelmora.exe " << quint32(0100644);
        QTest::newRow("folder with a trailing dot") << "Zelmora./data.dll" << quint32(0100644);
        QTest::newRow("device") << "CON" << quint32(0100644);
        QTest::newRow("device with an extension") << "Zelmora/NUL.txt" << quint32(0100644);
        QTest::newRow("printer port, lower case") << "lpt1" << quint32(0100644);
        QTest::newRow("serial port folder") << "Com9/x.dll" << quint32(0100644);
        QTest::newRow("device, blank before the extension") << "aux .log" << quint32(0100644);
    }
    void unsafeArchives() {
        QFETCH(QString, name);
        QFETCH(quint32, mode);
        const QString zipPath = QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"));
        // A valid program comes first, so the only reason for refusing the archive is the second
        // entry. The message must quote that name exactly as it is spelled in the archive.
        makeZip(zipPath, {{QStringLiteral("Zelmora/zelmora.exe"), "MZ"}, {name, "/etc/passwd", mode}});
        AppUpdater::executablePath = [&] { return home->file(QStringLiteral("zelmora.exe")); };
        QString failure = updateFailure([&] { AppUpdater::prepareInstall(zipPath, Release::fromJson(manifest(120))); });
        QCOMPARE(failure, QStringLiteral("arxivda xavfli fayl nomi: ") + name);
        // Nothing was written, neither inside nor outside the work folder.
        QVERIFY(!QFile::exists(QDir(temp()).filePath(QStringLiteral("zelmora-update-120"))));
        QVERIFY(!QFile::exists(QDir(temp()).filePath(QStringLiteral("evil.txt"))));
        QVERIFY(!QFile::exists(home->file(QStringLiteral("evil.txt"))));
    }

    void archiveWithoutProgram() {
        const QString zipPath = QDir(temp()).filePath(QStringLiteral("Zelmora-120.zip"));
        // Both names contain the program's name but are not equal to it, so a search by prefix or
        // suffix would wrongly accept one of them.
        makeZip(zipPath, {{QStringLiteral("Zelmora/zelmora.exe.bak"), "MZ"}, {QStringLiteral("notzelmora.exe"), "MZ"}});
        QString failure = updateFailure([&] { AppUpdater::prepareInstall(zipPath, Release::fromJson(manifest(120))); });
        QCOMPARE(failure, QString::fromUtf8("arxivda zelmora.exe yo‘q"));

        // Overwrites the same file with plain text. An unreadable archive has its own message,
        // distinct from that of a readable one without the program.
        QFile junk(zipPath);
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write("not a zip");
        junk.close();
        failure = updateFailure([&] { AppUpdater::prepareInstall(zipPath, Release::fromJson(manifest(120))); });
        QCOMPARE(failure, QStringLiteral("arxiv ochilmadi"));
    }

    // The probe must not leave its test file behind, and a folder that does not exist counts as
    // not writable.
    void probe() {
        QVERIFY(updater::probeWritable(home->path()));
        QVERIFY(!QFile::exists(home->file(QStringLiteral(".zm-write-test"))));
        QVERIFY(!updater::probeWritable(home->file(QStringLiteral("no/such/folder"))));
    }

    // --- the texts handed to Windows ---

    void quoting_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "C:\\Zelmora" << "'C:\\Zelmora'";
        QTest::newRow("apostrophe") << "C:\\O'Brien" << "'C:\\O''Brien'";
        // PowerShell accepts typographic single quotes as string delimiters too, so each of the
        // four has to be doubled just like the apostrophe. Leaving one alone would end the string
        // in the middle of a path.
        QTest::newRow("typographic singles") << QString::fromUtf8("a‘b’c‚d‛e") << QString::fromUtf8("'a‘‘b’’c‚‚d‛‛e'");
        // Inside a single-quoted string, double quotes, the dollar sign and the backtick are
        // ordinary characters. Doubling or escaping them would change the path.
        QTest::newRow("doubles stay") << QString::fromUtf8("a\"b“c”d„e") << QString::fromUtf8("'a\"b“c”d„e'");
        QTest::newRow("dollar and backtick") << "$env:x`y" << "'$env:x`y'";
    }
    void quoting() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(updater::psQuote(in), out);
    }

    // A control character makes psQuote throw instead of being dropped or escaped, so a script is
    // not built from a path that would differ from the real one.
    void quotingRefusesControlCharacters() {
        QVERIFY_THROWS_EXCEPTION(updater::UpdateError, updater::psQuote(QStringLiteral("a\nb")));
    }

    void scriptAndLauncherTexts_data() {
        QTest::addColumn<bool>("elevate");
        QTest::newRow("writable") << false;
        QTest::newRow("not writable") << true;
    }
    void scriptAndLauncherTexts() {
        QFETCH(bool, elevate);
        // q goes into the paths and qq is how it must come out: the five single quote forms
        // doubled, the four double quote forms unchanged.
        const QString q = QString::fromUtf8("'‘’‚‛\"“”„");  // every quote PowerShell knows
        const QString qq = QString::fromUtf8("''‘‘’’‚‚‛‛\"“”„");
        updater::InstallPlan p;
        p.logPath = QStringLiteral("C:\\T\\run\\zelmora-update.log");
        p.pid = 4242;
        p.sourceDir = QStringLiteral("C:\\T\\zelmora-update-120\\Zelmora");
        p.installDir = QStringLiteral("C:\\Apps\\Zel") + q;
        p.exePath = QStringLiteral("C:\\Apps\\Zel") + q + QStringLiteral("\\zelmora.exe");
        p.workDir = QStringLiteral("C:\\T\\zelmora-update-120");
        p.archivePath = QStringLiteral("C:\\T\\Zelmora-120.zip");
        p.checkedArchive = QStringLiteral("C:\\T\\run\\zelmora-update-ab.zip");
        // The apostrophe in this path has to appear doubled in two places of the script: inside
        // the argument list of the install step and in the final removal.
        p.orderPath = QStringLiteral("C:\\T\\O'run\\zelmora-update-ab.json");
        p.markerPath = QStringLiteral("C:\\Data\\zelmora-update-failed.txt");
        p.elevate = elevate;
        const QString inst = QStringLiteral("'C:\\Apps\\Zel") + qq + QStringLiteral("'");
        const QString exe = QStringLiteral("'C:\\Apps\\Zel") + qq + QStringLiteral("\\zelmora.exe'");
        // The sequence matters. The script waits for the old process to end, since Windows keeps a
        // running program's file locked, then runs the install step and notes a failure in the
        // marker file. It starts the program again whatever the result and removes the working
        // files last. The result is the text 'start' when the install step could not be launched
        // at all. Elevation adds -Verb RunAs to that one step and nowhere else.
        const QStringList lines{
            QStringLiteral("$ErrorActionPreference = 'Continue'"),
            QStringLiteral("Start-Transcript -Path 'C:\\T\\run\\zelmora-update.log' -Force | Out-Null"),
            QStringLiteral("Wait-Process -Id 4242 -Timeout 60 -ErrorAction SilentlyContinue"),
            QStringLiteral("Start-Sleep -Milliseconds 500"),
            QStringLiteral("$p = Start-Process -FilePath ") + exe +
                QStringLiteral(" -ArgumentList '--apply-update \"C:\\T\\O''run\\zelmora-update-ab.json\"'") +
                (elevate ? QStringLiteral(" -Verb RunAs") : QString()) + QStringLiteral(" -WindowStyle Hidden -Wait -PassThru"),
            QStringLiteral("$rc = if ($p) { $p.ExitCode } else { 'start' }"),
            QStringLiteral("\"apply: $rc\""),
            QStringLiteral("if (\"$rc\" -ne '0') { Set-Content -LiteralPath 'C:\\Data\\zelmora-update-failed.txt' "
                           "-Value \"$rc\" -ErrorAction SilentlyContinue }"),
            QStringLiteral("Start-Process -FilePath ") + exe + QStringLiteral(" -WorkingDirectory ") + inst,
            QStringLiteral("Remove-Item -LiteralPath 'C:\\T\\zelmora-update-120' -Recurse -Force -ErrorAction SilentlyContinue"),
            QStringLiteral("Remove-Item -LiteralPath 'C:\\T\\Zelmora-120.zip' -Force -ErrorAction SilentlyContinue"),
            QStringLiteral("Remove-Item -LiteralPath 'C:\\T\\run\\zelmora-update-ab.zip' -Force -ErrorAction SilentlyContinue"),
            QStringLiteral("Remove-Item -LiteralPath 'C:\\T\\O''run\\zelmora-update-ab.json' -Force -ErrorAction SilentlyContinue"),
            QStringLiteral("Stop-Transcript | Out-Null"),
        };
        QCOMPARE(updater::installScript(p), lines.join(QStringLiteral("\r\n")));

        // The script path travels as UTF-16LE base64 of "& '<quoted path>'".
        const QString scriptPath = QStringLiteral("C:\\Users\\O") + q + QStringLiteral("\\Temp\\run\\zelmora-update-ab.ps1");
        const QString args = updater::powershellArgs(scriptPath);
        const QString prefix = QStringLiteral("-NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand ");
        QVERIFY(args.startsWith(prefix));
        // PowerShell expects an encoded command as base64 of UTF-16LE text. Two bytes form one
        // code unit, so the decoded size is halved before the text is rebuilt.
        const QByteArray decoded = QByteArray::fromBase64(args.mid(prefix.size()).toLatin1());
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(decoded.constData()), decoded.size() / 2),
                 QStringLiteral("& 'C:\\Users\\O") + qq + QStringLiteral("\\Temp\\run\\zelmora-update-ab.ps1'"));

        // The script itself never runs elevated: it sits where the user can write.
        QCOMPARE(updater::launcherText(QStringLiteral("-File \"C:\\a b\\s.ps1\"")),
                 QStringLiteral("CreateObject(\"WScript.Shell\").Run \"powershell.exe -File \"\"C:\\a b\\s.ps1\"\"\", 0, False\r\n"));
        QVERIFY(updater::launcherText(args).contains(args));  // base64 needs no doubling
    }

    // --- the install mode ---

    void installModeChecksTheTree_data() {
        // The install mode repeats the checks on its own and trusts neither the order nor the
        // tree. Archive, digest, signature and build are examined, and the tree is compared with
        // the archive file by file. Messages about the tree name the path with a Windows separator
        // on any system.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");  // empty: installed
        QTest::newRow("as unpacked") << "none" << QString();
        QTest::newRow("second key (rotation)") << "second key" << QString();
        QTest::newRow("tampered file") << "tamper" << QString::fromUtf8("fayl arxivdagidan farq qiladi: data\\app.dat");
        QTest::newRow("added file") << "add" << QString::fromUtf8("arxivda yo‘q fayl: data\\evil.dll");
        QTest::newRow("missing file") << "remove" << QString::fromUtf8("fayl yetishmaydi: data\\app.dat");
        QTest::newRow("untrusted key") << "stranger" << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("signed older build")
            << "older" << QString::fromUtf8("bu yangilanish o‘rnatilgan versiyadan yangi emas (yangilanish 90, o‘rnatilgan 100)");
        QTest::newRow("build changed, signature kept") << "build" << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("digest changed, signature kept") << "digest" << QString::fromUtf8("fayl imzosi tasdiqlanmadi");
        QTest::newRow("manifest of another signed archive") << "manifest" << QString::fromUtf8("fayl butunligi tasdiqlanmadi");
        QTest::newRow("archive swapped") << "archive" << QString::fromUtf8("fayl butunligi tasdiqlanmadi");
        QTest::newRow("file linked out of the tree") << "link file"
                                                     << QString::fromUtf8("o‘rnatiladigan papkada xavfli yo‘l: data\\app.dat");
        QTest::newRow("folder linked out of the tree") << "link folder"
                                                       << QString::fromUtf8("o‘rnatiladigan papkada xavfli yo‘l: data");
        QTest::newRow("tree given as a link") << "link tree" << QString::fromUtf8("o‘rnatiladigan papkada xavfli yo‘l: ");
        QTest::newRow("order unreadable") << "order" << QString::fromUtf8("o‘rnatish buyrug‘i noto‘g‘ri");
    }
    void installModeChecksTheTree() {
        QFETCH(QString, change);
        QFETCH(QString, text);
        ApplyCase c = applyCase();
        const QString outside = home->file(QStringLiteral("outside"));
        // The content equals that of the archive, so a comparison of bytes would accept the links
        // made below. Only noticing the link itself can lead to the refusal.
        writeBytes(QDir(outside).filePath(QStringLiteral("app.dat")), "data");  // the right bytes, in the wrong place
        const QString appDat = QDir(c.tree).filePath(QStringLiteral("data/app.dat"));
        const QString other = home->file(QStringLiteral("other.zip"));
        const QByteArray otherBytes = makeZip(other, {{QStringLiteral("zelmora.exe"), "MZ-evil"}});
        // The order stores the digest as hex text, while the signature covers the raw bytes, so it
        // is converted back before signing.
        if (change == "second key") c.order.signature = signRelease(QByteArray::fromHex(c.order.sha256.toLatin1()), 120, kSeed2);
        // The replacement is as long as the original "data", four bytes, so comparing sizes alone
        // would miss it.
        if (change == "tamper") writeBytes(appDat, "dat4");
        if (change == "add") writeBytes(QDir(c.tree).filePath(QStringLiteral("data/evil.dll")), "x");
        if (change == "remove") QFile::remove(appDat);
        if (change == "stranger") c.order.signature = signRelease(QByteArray::fromHex(c.order.sha256.toLatin1()), 120, kStranger);
        if (change == "older") {
            c.order.build = 90;
            c.order.signature = signRelease(QByteArray::fromHex(c.order.sha256.toLatin1()), 90, kSeed1);
        }
        if (change == "build") c.order.build = 130;
        // Three similar cases differ in what still fits together. Here the digest no longer
        // matches its signature; with "manifest" digest and signature agree but belong to another
        // archive; with "archive" both are untouched and the file they describe has been
        // exchanged. The first fails at the signature, the other two at the digest of the file.
        if (change == "digest") c.order.sha256 = QString::fromLatin1(sha256(otherBytes).toHex());
        if (change == "manifest") {
            c.order.sha256 = QString::fromLatin1(sha256(otherBytes).toHex());
            c.order.signature = signRelease(sha256(otherBytes), 120, kSeed1);
        }
        if (change == "archive") c.order.archive = other;
        if (change == "link file") {
            QFile::remove(appDat);
            QVERIFY(QFile::link(QDir(outside).filePath(QStringLiteral("app.dat")), appDat));
        }
        if (change == "link folder") {
            QVERIFY(QDir(QDir(c.tree).filePath(QStringLiteral("data"))).removeRecursively());
            QVERIFY(QFile::link(outside, QDir(c.tree).filePath(QStringLiteral("data"))));
        }
        if (change == "link tree") {
            const QString link = home->file(QStringLiteral("tree-link"));
            QVERIFY(QFile::link(c.tree, link));
            c.order.tree = link;
        }
        const QString orderPath = home->file(QStringLiteral("run/order.json"));
        updater::writeApplyOrder(orderPath, c.order);
        // Must follow the writing of the order, which would otherwise replace it. The content is
        // valid JSON with a number where a path is expected.
        if (change == "order") writeBytes(orderPath, "{\"archive\": 5}");
        const auto before = snapshot(c.install);

        const auto rc = updater::runApplyMode({QStringLiteral("zelmora"), QStringLiteral("--apply-update"), orderPath}, c.install);
        // The mode above gives only an exit code, so the same order is applied again to obtain the
        // message. For accepted rows this installs twice, and the folder must look the same
        // afterwards; the running build stays at 100, so the second pass is not refused as old.
        const QString failure = updateFailure([&] { updater::applyUpdate(updater::readApplyOrder(orderPath), c.install); });
        // The message for a linked tree may continue with a path after the expected beginning, so
        // only that beginning is compared.
        if (change == "link tree") QVERIFY(failure.startsWith(text));
        else QCOMPARE(failure, text);
        if (text.isEmpty()) {
            QCOMPARE(rc, std::optional<int>(updater::kApplied));
            const QMap<QString, QByteArray> installed{{QStringLiteral("zelmora.exe"), "MZ-new"},
                                                      {QStringLiteral("data"), "<dir>"},
                                                      {QStringLiteral("data/app.dat"), "data"},
                                                      {QStringLiteral("plugin.dll"), "kept"}};
            QCOMPARE(snapshot(c.install), installed);  // no staging folder, no old program left aside
        } else {
            QCOMPARE(rc, std::optional<int>(updater::kApplyRefused));
            // A refusal must leave the installation untouched down to the last entry, which
            // includes having no staging folder left in it.
            QCOMPARE(snapshot(c.install), before);
        }
        // Checked after both outcomes: neither installing nor cleaning up may follow a link and
        // alter or delete what lies outside the tree.
        QCOMPARE(readBytes(QDir(outside).filePath(QStringLiteral("app.dat"))), QByteArray("data"));
    }

    // Signed or not, an archive whose names leave the tree is refused whole.
    void installModeRefusesEscapingArchive() {
        ApplyCase c = applyCase();
        const QString bad = home->file(QStringLiteral("run/bad.zip"));
        const QByteArray bytes = makeZip(bad, {{QStringLiteral("Zelmora/zelmora.exe"), "MZ-new"},
                                               {QStringLiteral("Zelmora/data/app.dat"), "data"},
                                               {QStringLiteral("Zelmora/../../evil.txt"), "x"}});
        // Digest, signature and build are all in order, so the entry name is the only cause for
        // refusal. Resolved from the work folder, Zelmora/../../evil.txt would land directly in
        // the temporary home, which is where the last assertion looks.
        c.order = {bad, QString::fromLatin1(sha256(bytes).toHex()), signRelease(sha256(bytes), 120, kSeed1), c.tree, 120};
        QCOMPARE(updateFailure([&] { updater::applyUpdate(c.order, c.install); }),
                 QStringLiteral("arxivda xavfli fayl nomi: Zelmora/../../evil.txt"));
        QCOMPARE(readBytes(QDir(c.install).filePath(QStringLiteral("zelmora.exe"))), QByteArray("MZ-old"));
        QVERIFY(!QFile::exists(home->file(QStringLiteral("evil.txt"))));
    }

    // A file that cannot be put in place gives the old installation back whole.
    void installModeRollsBackAFailedCopy() {
        ApplyCase c = applyCase({{QStringLiteral("Zelmora/zz/tool.dll"), "tool"}});
        // The update needs a folder named zz for its tool.dll, but a file holds that name in the
        // installation. The conflict shows up while files are being put in place, after the checks
        // have passed.
        writeBytes(QDir(c.install).filePath(QStringLiteral("zz")), "a file where a folder must go");
        const auto before = snapshot(c.install);
        const QString failure = updateFailure([&] { updater::applyUpdate(c.order, c.install); });
        QVERIFY2(failure.startsWith(QString::fromUtf8("fayllar o‘rnatilmadi: ")), qPrintable(failure));
        // Equality covers the old zelmora.exe, the untouched plugin.dll and the obstructing file,
        // and rules out new files left from the attempt.
        QCOMPARE(snapshot(c.install), before);
    }

    void installModeArguments() {
        // Without the --apply-update flag the result has no value, which tells the caller to start
        // the program normally. The flag without a path is a usage error, and a path to a missing
        // order counts as a refusal.
        QVERIFY(!updater::runApplyMode({QStringLiteral("zelmora")}, home->path()));
        QVERIFY(!updater::runApplyMode({QStringLiteral("zelmora"), QStringLiteral("--api"), QStringLiteral("x")}, home->path()));
        QCOMPARE(updater::runApplyMode({QStringLiteral("zelmora"), QStringLiteral("--apply-update")}, home->path()),
                 std::optional<int>(updater::kApplyUsage));
        QCOMPARE(updater::runApplyMode({QStringLiteral("zelmora"), QStringLiteral("--apply-update"), home->file(QStringLiteral("none.json"))},
                                       home->path()),
                 std::optional<int>(updater::kApplyRefused));
    }

    void failedInstallMarker() {
        QVERIFY(!AppUpdater::takeFailureMarker());
        QDir().mkpath(QFileInfo(AppUpdater::failureMarkerPath()).absolutePath());
        QFile m(AppUpdater::failureMarkerPath());
        QVERIFY(m.open(QIODevice::WriteOnly));
        // The byte order mark and the line ending must both be stripped to leave 16. The literal
        // is split after \xBF because a hexadecimal escape takes in as many hex digits as follow,
        // and would otherwise swallow the 16.
        m.write("\xEF\xBB\xBF" "16\r\n");
        m.close();
        QCOMPARE(AppUpdater::takeFailureMarker(), std::optional<QString>(QString::fromUtf8("oldingi yangilash o‘rnatilmadi (16)")));
        // Reading the marker deletes it, so a failed update is reported once and not at every
        // start.
        QVERIFY(!m.exists());
        QVERIFY(!AppUpdater::takeFailureMarker());
    }
};

// Runs without a GUI application object, so no display is needed. The generated file included
// after it supplies the meta-object code for Q_OBJECT, which a class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TstUpdater)
#include "tst_updater.moc"
