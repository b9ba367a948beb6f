#include "core/api.h"
#include "core/platform/platform.h"
#include "core/updater/app_updater.h"
#include "core/updater/verify.h"
#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/update_keys.h"
#include "support/wait.h"
#include "ui/toast.h"
#include "ui/update_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <sodium.h>

namespace {

// Keeps the addresses instead of opening a browser, and reports success, so a test can compare
// exactly what would have been opened.
struct UrlRecorder final : platform::UrlLauncher {
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
};

// The notes carry outer spaces and a tag on purpose: the dialog is expected to trim the first and
// show the second literally. The address is relative, so its host comes from the API's base
// endpoint.
Release release(bool force, int64_t size = 0) {
    Release r;
    r.version = QStringLiteral("1.2.0");
    r.build = 120;
    r.notes = QStringLiteral("  Yangi hisobotlar\n<b>tez</b>  ");
    r.force = force;
    r.size = size;
    r.url = QStringLiteral("/files/z.zip");
    return r;
}

QString labelText(QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

// QObject has to stay the first base, as moc requires with multiple inheritance.
class TstUpdateDialog : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(startHomeAndService());
        updater::allowPlainLoopback = true;
        // sodium_init() returns 1 when the library is already set up, as it is from the second
        // test on; only a negative value is a failure.
        QVERIFY(sodium_init() >= 0);
        updater::setTestKeys({support::publicKey(support::kSeed1)});
        AppUpdater::buildText = QStringLiteral("100");
    }
    void cleanup() {
        toast::navigatorKey().detach();
        stopService();
        platform::setUrls(nullptr);
    }

    void forcedCannotBeLeft() {
        // 5 * 1024 * 1024 bytes must read "5.0 MB", so a megabyte here is 1024 * 1024 bytes.
        UpdateDialog dlg(release(true, 5 * 1024 * 1024), {});
        dlg.show();
        QCOMPARE(labelText(&dlg, "updateTitle"), QStringLiteral("Yangilash shart"));
        QCOMPARE(labelText(&dlg, "updateInfo"), QString::fromUtf8("Zelmora 1.2.0 · 5.0 MB"));
        QVERIFY(!dlg.findChild<QPushButton*>(QStringLiteral("updateLater")));
        QVERIFY(dlg.findChild<QLabel*>(QStringLiteral("updateForcedHint"))->isVisible());
        // Escape, reject() and close() are separate ways out of a dialog, and a forced update has
        // to refuse all three.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.reject();
        QVERIFY(!dlg.close());
        QVERIFY(dlg.isVisible());
    }

    void laterPostponesAndCloses() {
        int later = 0;
        UpdateDialog dlg(release(false), [&] { ++later; });
        dlg.show();
        QCOMPARE(labelText(&dlg, "updateTitle"), QStringLiteral("Yangi versiya bor"));
        QCOMPARE(labelText(&dlg, "updateInfo"), QStringLiteral("Zelmora 1.2.0"));  // size 0: no size
        auto* notes = dlg.findChild<QWidget*>(QStringLiteral("updateNotes"));
        QVERIFY(notes);
        QVERIFY(notes->maximumHeight() <= 220);
        // Only the outer spaces go; the inner line break stays, and the plain text format keeps
        // the tag from being rendered.
        QCOMPARE(notes->findChild<QLabel*>()->text(), QStringLiteral("Yangi hisobotlar\n<b>tez</b>"));
        QCOMPARE(notes->findChild<QLabel*>()->textFormat(), Qt::PlainText);
        QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("updateForcedHint"))->isVisible());
        QVERIFY(!dlg.findChild<QProgressBar*>(QStringLiteral("updateProgress"))->isVisible());
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("updateLater")), Qt::LeftButton);
        QCOMPARE(later, 1);
        QVERIFY(!dlg.isVisible());
    }

    // The browser skips every check: it is offered only an https address on
    // the release host, and never an archive that failed its check.
    void failedAttemptShowsReasonAndMaybeBrowser_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");  // "*": the network's own text after the prefix
        QTest::addColumn<bool>("browser");
        QTest::newRow("404 over http") << 0 << QString::fromUtf8("Yangilab bo‘lmadi: HTTP 404") << false;
        QTest::newRow("bad signature") << 1 << QString::fromUtf8("Yangilab bo‘lmadi: fayl imzosi tasdiqlanmadi") << false;
        QTest::newRow("https on the release host") << 2 << QStringLiteral("*") << true;
        QTest::newRow("https on another host") << 3 << QStringLiteral("*") << false;
    }
    void failedAttemptShowsReasonAndMaybeBrowser() {
        QFETCH(int, kind);
        QFETCH(QString, error);
        QFETCH(bool, browser);
        auto urls = std::make_shared<UrlRecorder>();
        platform::setUrls(urls);
        // 9 is the length of "zip bytes", the body served for the bad signature case.
        Release r = release(false, 9);
        if (kind == 0) {
            stub->onJson("GET", "/files/z.zip", Json{{"detail", "Not found"}}, 404);
        } else if (kind == 1) {
            stub->on("GET", "/files/z.zip", [](const support::RecordedRequest&) {
                return support::StubReply::text("zip bytes", 200, "application/zip");
            });
            // Size and digest match the served body, so the signature is the one thing left to
            // fail. It is valid Base64 but was not made with the test key.
            r.sha256 = QString::fromLatin1(support::sha256("zip bytes").toHex());
            r.signature = QString::fromLatin1(QByteArray(64, 'x').toBase64());
        } else {
            // Nothing listens there: the download fails on the network.
            const int port = support::FaultServer::closedPort();
            // The relative address of kind 2 now resolves to https on 127.0.0.1. Kind 3 names
            // localhost instead: the same machine, yet a different host name, so no browser is
            // offered.
            Api::setBaseEndpoint(QStringLiteral("https://127.0.0.1:%1").arg(port));
            if (kind == 3) r.url = QStringLiteral("https://localhost:%1/z.zip").arg(port);
        }
        UpdateDialog dlg(r, {});
        dlg.show();
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("updateGo")), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !dlg.errorText().isEmpty(); }, 10000));
        if (error == QLatin1String("*")) {
            QVERIFY(labelText(&dlg, "updateError").startsWith(AppUpdater::failurePrefix()));
            QVERIFY(labelText(&dlg, "updateError").size() > AppUpdater::failurePrefix().size());
        } else {
            QCOMPARE(labelText(&dlg, "updateError"), error);
        }
        // After a failure the dialog must be ready for another try: progress hidden, both buttons
        // enabled and no archive left in the temporary folder.
        QVERIFY(!dlg.running());
        QVERIFY(!dlg.findChild<QProgressBar*>(QStringLiteral("updateProgress"))->isVisible());
        QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("updateGo"))->isEnabled());
        QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("updateLater"))->isEnabled());
        QVERIFY(!QFile::exists(QDir(platform::folders().temp()).filePath(QStringLiteral("Zelmora-120.zip"))));
        auto* button = dlg.findChild<QPushButton*>(QStringLiteral("updateBrowser"));
        QCOMPARE(button->isVisible(), browser);
        if (browser) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(urls->opened, (QList<QUrl>{r.uri()}));
        }
    }

    void runningAttemptKeepsDialog() {
        support::FaultServer stall(support::FaultServer::Mode::StallInBody);
        QVERIFY(stall.start());
        Release r = release(false, 1000);
        r.url = stall.base() + QStringLiteral("/z.zip");
        // Declared after the server, so it is destroyed first, while its download is still
        // stalled.
        UpdateDialog dlg(r, {});
        dlg.show();
        dlg.go();
        // No event loop runs between go() and these checks, so go() itself must switch the dialog
        // to its running state.
        QVERIFY(dlg.running());
        QCOMPARE(labelText(&dlg, "updateStatus"), QString::fromUtf8("Yuklanmoqda…"));
        auto* bar = dlg.findChild<QProgressBar*>(QStringLiteral("updateProgress"));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 0);  // amount unknown: indeterminate
        QVERIFY(!dlg.findChild<QPushButton*>(QStringLiteral("updateLater"))->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton*>(QStringLiteral("updateGo"))->isEnabled());
        // The release is not forced; the running attempt alone makes the dialog refuse to close.
        dlg.reject();
        QVERIFY(dlg.isVisible());
    }

    void offeredOverTheNavigator() {
        QWidget window;
        auto* nav = new Navigator(&window);
        toast::navigatorKey().attach(nav);
        Messenger messenger(&window);
        toast::messengerKey().attach(&messenger);
        window.show();
        // A failed install of the last run is told once.
        QDir().mkpath(QFileInfo(AppUpdater::failureMarkerPath()).absolutePath());
        // The marker has to be on disk before startAppUpdater() runs; its text comes back in
        // brackets in the notice.
        QFile m(AppUpdater::failureMarkerPath());
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.write("verify");
        m.close();
        startAppUpdater();
        QVERIFY(messenger.current());
        QCOMPARE(messenger.current()->tone(), QStringLiteral("bad"));
        QCOMPARE(messenger.current()->title(), QString::fromUtf8("Yangilab bo‘lmadi: oldingi yangilash o‘rnatilmadi (verify)"));
        QCOMPARE(AppUpdater::instance().version(), QStringLiteral(ZELMORA_VERSION " (100)"));

        stub->onJson("GET", "/public/app/latest",
                    Json{{"update", true}, {"version", "1.2.0"}, {"build", 120}, {"url", "/files/z.zip"}});
        // The check finishes while the dialog is still open, so it does not wait for the user's
        // choice.
        support::await(AppUpdater::instance().check());
        auto* dlg = window.findChild<UpdateDialog*>();
        QVERIFY(dlg);
        QVERIFY(AppUpdater::instance().dialogOpen());
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("updateLater")), Qt::LeftButton);
        // The dialog leaves the window's children only once events have run, hence the wait.
        QVERIFY(support::spinUntil([&] { return !window.findChild<UpdateDialog*>(); }));
        QVERIFY(!AppUpdater::instance().dialogOpen());
        QCOMPARE(AppUpdater::instance().postponedBuild(), 120);

        // The postponed build is not offered by the periodic check, but by a manual one.
        support::await(AppUpdater::instance().check());
        QVERIFY(!window.findChild<UpdateDialog*>());
        support::await(AppUpdater::instance().check(true));
        QVERIFY(window.findChild<UpdateDialog*>());

        // Up to date on a manual check: the success notice.
        window.findChild<UpdateDialog*>()->reject();
        QVERIFY(support::spinUntil([&] { return !AppUpdater::instance().dialogOpen(); }));
        stub->onJson("GET", "/public/app/latest", Json{{"update", false}});
        support::await(AppUpdater::instance().check(true));
        // The earlier failure notice may still be current, so the wait is for the "ok" tone, not
        // for just any notice.
        QVERIFY(support::spinUntil([&] { return messenger.current() && messenger.current()->tone() == QStringLiteral("ok"); }, 3000));
        QCOMPARE(messenger.current()->title(), QStringLiteral("Ilova eng oxirgi versiyada"));
    }
};

QTEST_MAIN(TstUpdateDialog)
#include "tst_update_dialog.moc"
