// The terms gate, its acceptance view and the employee's wait screen, reached
// through the root view against the stand-in service.
#include "app/root.h"
#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/terms/terms_gate.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/login_settings.h"

#include "support/anim_fixture.h"
#include "support/service_fixture.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <mutex>

namespace {

// Each address is logged before the launcher decides to fail, so a refused open still appears in
// opened. With ok set to false, open throws the way a machine without a browser might, and the
// click handler under test has to cope with it.
struct UrlLog : platform::UrlLauncher {
    QList<QUrl> opened;
    bool ok = true;
    bool open(const QUrl& url) override {
        opened << url;
        if (!ok) throw std::runtime_error("no browser");
        return true;
    }
};

using support::visibleChild;

// Finishes without suspending, for tests where nothing has to follow an accepted version.
QCoro::Task<void> noAction() { co_return; }

} // namespace

// The two stub routes read their answer from the fields below at the moment of each request, so a
// test changes what the service says halfway through by calling serveMe or answerAccept, with no
// route registered again. Some tests build TermsGate, TermsView or TermsOwnerNeeded directly and
// drive their buttons; the others sign in through ZelmoraApp and judge the result by the object
// name of the view that the root switch shows.
class TstTerms : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::AnimFx> fx;
    // Shared with the platform layer, so the test can read the log and flip ok while the launcher
    // is installed.
    std::shared_ptr<UrlLog> urls;
    // Guards the four fields below. The setters and both route handlers take it, so a body is
    // never paired with the status of another answer.
    std::mutex mu;
    std::string meBody;
    int meStatus = 200;
    std::string acceptBody;
    int acceptStatus = 200;

    // Takes effect from the next GET /me; a profile the session has already loaded does not change
    // by itself.
    void serveMe(const std::string& body, int status = 200) {
        std::lock_guard l(mu);
        meBody = body;
        meStatus = status;
    }
    // The status comes first here, the other way round from serveMe.
    void answerAccept(int status, const std::string& body) {
        std::lock_guard l(mu);
        acceptStatus = status;
        acceptBody = body;
    }
    // An empty switch gives an empty name, so a comparison fails with a readable message instead
    // of crashing on a null widget.
    static QString current(ZelmoraApp& app) {
        QWidget* w = app.rootSwitch()->current();
        return w ? w->objectName() : QString();
    }
    // The window is shown and the /me answer set before the login, because the view the caller
    // checks follows from that profile. Pending events are then run so the root can switch.
    // Widgets taken from the returned app, such as the gate, belong to it, so the caller must keep
    // the app alive while using them.
    std::unique_ptr<ZelmoraApp> signedIn(const std::string& shop) {
        auto app = std::make_unique<ZelmoraApp>();
        app->resize(1200, 800);
        app->show();
        serveMe(shop);
        support::await(Session::loginSuccess(QStringLiteral("tok")));
        QCoreApplication::processEvents();
        return app;
    }

private slots:
    void init() {
        fx = std::make_unique<support::AnimFx>();
        urls = std::make_shared<UrlLog>();
        platform::setUrls(urls);
        // documentAddresses changes these settings, so every test starts from the defaults.
        login_screen::resetSettings();
        QVERIFY(startService());
        // Defaults for a test that sets nothing: an owner's shop with no terms block, and an
        // accept that succeeds.
        serveMe(R"({"id":7,"name":"Bozor","owner_name":"Akmal"})");
        answerAccept(200, R"({"required":"v2","accepted":true})");
        stub->on("GET", "/me", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return support::StubReply::text(meBody, meStatus, "application/json");
        });
        stub->on("POST", "/me/terms/accept", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return support::StubReply::text(acceptBody, acceptStatus, "application/json");
        });
        // Runs last, so that the service and its routes are there before the session is set up.
        Session::init();
    }
    void cleanup() {
        // Gives replies and timers still on their way time to end while the launcher and the
        // service exist. The stub's handlers capture this, so the stub is dropped here rather than
        // left to outlive the test.
        support::spinFor(150);
        platform::setUrls(nullptr);
        stub.reset();
        fx.reset();
    }

    // Both Uzbek scripts share the same addresses, and Russian adds a ru segment before the
    // document's name.
    void documentAddresses_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("oferta");
        QTest::addColumn<QString>("privacy");
        QTest::newRow("uz") << "uz" << "https://zelmora.uz/oferta/" << "https://zelmora.uz/maxfiylik/";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "https://zelmora.uz/oferta/" << "https://zelmora.uz/maxfiylik/";
        QTest::newRow("ru") << "ru" << "https://zelmora.uz/ru/oferta/" << "https://zelmora.uz/ru/maxfiylik/";
    }
    // The base address in the settings ends in a slash and the expected ones have a single slash
    // after the host, so this also checks that joining does not double it. The language is set
    // before the gate is built.
    void documentAddresses() {
        QFETCH(QString, lang);
        QFETCH(QString, oferta);
        QFETCH(QString, privacy);
        login_screen::setSettings({QString(), QStringLiteral("https://zelmora.uz/"), QString()});
        I18n::setLang(lang);
        TermsGate gate(QStringLiteral("v2"), std::nullopt, {}, [] { return noAction(); });
        gate.resize(1200, 900);
        gate.show();
        QTest::mouseClick(visibleChild<DsTappable>(&gate, QStringLiteral("termsOferta")), Qt::LeftButton);
        QTest::mouseClick(visibleChild<DsTappable>(&gate, QStringLiteral("termsPrivacy")), Qt::LeftButton);
        // The list is compared in order: the offer was clicked first, the privacy text second.
        QCOMPARE(urls->opened, (QList<QUrl>{QUrl(oferta), QUrl(privacy)}));
        // A link that cannot be opened is ignored without a word.
        urls->ok = false;
        QTest::mouseClick(visibleChild<DsTappable>(&gate, QStringLiteral("termsOferta")), Qt::LeftButton);
        // termsError is the banner a failed accept uses, so its absence shows that a failed link
        // does not borrow it.
        QVERIFY(!visibleChild<DsBanner>(&gate, QStringLiteral("termsError")));
        // The language is global, and a later test expects "lang":"uz" in the accept body.
        I18n::setLang(QStringLiteral("uz"));
    }

    // A missing blocking field counts as true. For an owner, blocking decides whether Later is
    // offered; for an employee it decides between the wait screen and the main window, so the same
    // not-blocking terms give termsGate to one and appShell to the other.
    void rootChoosesTheView_data() {
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("dateBox");  // the effective-date text, empty = none
        // Midnight at +05:00 is 19:00 on 14.01.2027 in UTC, so a conversion to UTC would show the
        // day before the expected 15.01.2027. The blocking rows carry this date too and expect no
        // date box.
        const QString dated = R"("effective_at":"2027-01-15T00:00:00+05:00")";
        QTest::newRow("owner, blocking absent") << false << R"({"required":"v2",)" + dated + "}" << "termsGate" << false << "";
        QTest::newRow("owner, blocking") << false << R"({"required":"v2","blocking":true,)" + dated + "}" << "termsGate"
                                         << false << "";
        QTest::newRow("owner, not blocking, dated") << false << R"({"required":"v2","blocking":false,)" + dated + "}"
                                                    << "termsGate" << true << "15.01.2027";
        // An empty date is treated like a missing one: Later is offered, but no date box appears.
        QTest::newRow("owner, not blocking, empty date")
            << false << R"({"required":"v2","blocking":false,"effective_at":""})" << "termsGate" << true << "";
        QTest::newRow("owner, accepted") << false << R"({"required":"v2","accepted":true})" << "appShell" << false << "";
        QTest::newRow("employee, blocking absent") << true << R"({"required":"v2"})" << "termsOwnerNeeded" << false << "";
        QTest::newRow("employee, blocking") << true << R"({"required":"v2","blocking":true})" << "termsOwnerNeeded"
                                            << false << "";
        QTest::newRow("employee, not blocking") << true << R"({"required":"v2","blocking":false})" << "appShell" << false
                                                << "";
    }
    void rootChoosesTheView() {
        QFETCH(bool, employee);
        QFETCH(QString, terms);
        QFETCH(QString, view);
        QFETCH(bool, later);
        QFETCH(QString, dateBox);
        Json shop = Json::parse(R"({"id":7,"name":"Bozor","owner_name":"Akmal"})");
        shop["terms"] = Json::parse(terms.toStdString());
        if (employee) shop["employee"] = Json::parse(R"({"id":2,"name":"Dilnoza","permissions":["pos"]})");
        auto app = signedIn(shop.dump());
        QCOMPARE(current(*app), view);
        // The other views are checked by name alone; the checks below need the cast to TermsGate
        // to succeed.
        if (view != QLatin1String("termsGate")) return;
        auto* gate = qobject_cast<TermsGate*>(app->rootSwitch()->current());
        QCOMPARE(gate->version(), QStringLiteral("v2"));
        QCOMPARE(gate->hasLater(), later);
        // The flag and the button on screen are checked apart, so a gate that knows about Later
        // but does not show it fails.
        QCOMPARE(visibleChild<DsTappable>(gate, QStringLiteral("termsLater")) != nullptr, later);
        auto* box = visibleChild<QWidget>(gate, QStringLiteral("termsEffective"));
        QCOMPARE(box != nullptr, !dateBox.isEmpty());
        if (box)
            QVERIFY(visibleChild<QLabel>(gate, QStringLiteral("termsEffectiveText"))->text().contains(dateBox));
        // The words before the colon are translated, so just the ending is compared.
        QVERIFY(visibleChild<QLabel>(gate, QStringLiteral("termsVersion"))->text().endsWith(QStringLiteral(": v2")));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(visibleChild<QLabel>(gate, QStringLiteral("termsP%1").arg(i))->text(), i18n::t(QStringLiteral("termsP%1").arg(i)));
    }

    // The accept answers 500 throughout, so the gate stays up and the button can be watched
    // through a full failed round.
    void acceptNeedsTheAgreement() {
        answerAccept(500, R"({"error":"boom","message":"Server xato"})");
        TermsGate gate(QStringLiteral("v2"), std::nullopt, {}, [] { return noAction(); });
        gate.resize(390, 900);
        gate.show();
        TermsView* v = gate.view();
        QVERIFY(!v->acceptButton()->tapEnabled());
        QTest::mouseClick(v->acceptButton(), Qt::LeftButton);
        // Calling accept_ directly goes round the disabled button, so the empty request list
        // proves that accept_ itself refuses without the agreement.
        support::await(v->accept_());
        QVERIFY(stub->requestsTo("POST", "/me/terms/accept").empty());
        QTest::mouseClick(visibleChild<DsTappable>(&gate, QStringLiteral("termsAgree")), Qt::LeftButton);
        QVERIFY(v->agreed());
        QVERIFY(v->acceptButton()->tapEnabled());
        QTest::mouseClick(v->acceptButton(), Qt::LeftButton);
        // Checked straight after the click with no event loop in between: busy must be set before
        // the request's first wait, or a quick second click could send again.
        QVERIFY(v->busy());
        QCOMPARE(v->acceptButton()->label(), i18n::t(QStringLiteral("loading")));
        QVERIFY(support::spinUntil([&] { return !v->busy(); }));
        QCOMPARE(visibleChild<DsBanner>(&gate, QStringLiteral("termsError"))->titleLabel()->text(), QStringLiteral("Server xato"));
        // The agreement stays; unticking disables the button again.
        QVERIFY(v->agreed());
        QVERIFY(v->acceptButton()->tapEnabled());
        QTest::mouseClick(visibleChild<DsTappable>(&gate, QStringLiteral("termsAgree")), Qt::LeftButton);
        QVERIFY(!v->acceptButton()->tapEnabled());
        // One request in the whole test, which also covers the two attempts made before the box
        // was ticked.
        QCOMPARE(int(stub->requestsTo("POST", "/me/terms/accept").size()), 1);
    }

    // The service's message is shown as it came, and an empty one falls back to the general error
    // text. That text is looked up while the table is built, so the language must be the same when
    // the row runs.
    void failureTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the service's text") << 400 << R"({"error":"bad_version","message":"Versiya eskirgan"})"
                                            << "Versiya eskirgan";
        QTest::newRow("an empty text") << 500 << R"({"message":""})" << i18n::t(QStringLiteral("error"));
    }
    void failureTexts() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        answerAccept(status, body.toStdString());
        TermsView::Params p;
        p.version = QStringLiteral("v2");
        p.onAccepted = [] { return noAction(); };
        TermsView v(p);
        v.resize(1200, 900);
        v.show();
        // Sets the agreement without a click, since accept_ sends nothing without it.
        v.setAgreed(true);
        support::await(v.accept_());
        QCOMPARE(v.error(), shown);
        QVERIFY(!v.busy());
    }

    // The accepted callback loops until release is set, which keeps the view busy after the
    // service has answered: busy covers the callback as well as the request. The flags are
    // declared before the view, so they outlive the lambdas that refer to them.
    void laterIsDisabledWhileBusyAndSignOutNeverIs() {
        int laters = 0, logouts = 0;
        bool release = false;
        TermsView::Params p;
        p.version = QStringLiteral("v2");
        p.onLater = [&] { ++laters; };
        p.onLogout = [&] { ++logouts; };
        p.onAccepted = [&]() -> QCoro::Task<void> {
            while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        };
        TermsView v(p);
        v.resize(1200, 900);
        v.show();
        v.setAgreed(true);
        QTest::mouseClick(v.acceptButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/me/terms/accept").empty(); }));
        QVERIFY(v.busy());
        auto* later = visibleChild<DsTappable>(&v, QStringLiteral("termsLater"));
        QVERIFY(!later->tapEnabled());
        QTest::mouseClick(later, Qt::LeftButton);
        QCOMPARE(laters, 0);
        QTest::mouseClick(visibleChild<DsTappable>(&v, QStringLiteral("termsLogout")), Qt::LeftButton);
        QCOMPARE(logouts, 1);
        release = true;
        QVERIFY(support::spinUntil([&] { return !v.busy(); }));
        // The same button pointer is used after the busy time, so the view must enable its button
        // again rather than build a new one.
        QTest::mouseClick(later, Qt::LeftButton);
        QCOMPARE(laters, 1);
    }

    // The callback returns at once, so whatever busy time remains comes from the timer alone.
    void retryStaysBusyFor1200ms() {
        int retries = 0;
        TermsOwnerNeeded w([&]() -> QCoro::Task<void> {
            ++retries;
            co_return;
        });
        w.resize(390, 800);
        w.show();
        QTest::mouseClick(w.retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
        QVERIFY(w.busy());
        QVERIFY(w.retryButton()->loading());
        QCOMPARE(w.busyTimer()->interval(), 1200);
        // The retry answered at once; the button still waits.
        support::spinFor(300);
        QVERIFY(w.busy());
        // A click during the wait must not start a second retry.
        QTest::mouseClick(w.retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
        // Busy ends by the 1 200 ms timer and not before it: the wait stops at the first idle moment, which
        // must come after the timer fired (no wall-clock figure, which a loaded machine bends).
        QSignalSpy fired(w.busyTimer(), &QTimer::timeout);
        // About 900 ms of the 1200 are left after the 300 ms spin, so the 3000 ms limit leaves
        // room for a slow machine.
        QVERIFY(support::spinUntil([&] { return !w.busy(); }, 3000));
        QCOMPARE(fired.count(), 1);
        QVERIFY(w.retryButton()->tapEnabled());
    }

    void signOutFromTheGateEmptiesThePostponedVersion() {
        auto app = signedIn(R"({"id":7,"owner_name":"Akmal","terms":{"required":"v2","blocking":false}})");
        QCOMPARE(current(*app), QStringLiteral("termsGate"));
        // Set by hand to a version other than the required v2, so there is something for the
        // sign-out to empty.
        Shell::instance().termsLater = QStringLiteral("v1");
        QTest::mouseClick(visibleChild<DsTappable>(app->rootSwitch()->current(), QStringLiteral("termsLogout")), Qt::LeftButton);
        QCOMPARE(Shell::instance().termsLater, QString());
        QVERIFY(!Session::authed());
        // The postponed version and the session are cleared within the click, while the root needs
        // the event loop to reach the login screen.
        QVERIFY(support::spinUntil([&] { return current(*app) == QStringLiteral("loginScreen"); }));
        // The employee's wait screen signs out the same way.
        auto again = signedIn(R"({"id":7,"employee":{"id":2},"terms":{"required":"v2"}})");
        QCOMPARE(current(*again), QStringLiteral("termsOwnerNeeded"));
        QTest::mouseClick(visibleChild<DsTappable>(again->rootSwitch()->current(), QStringLiteral("termsLogout")), Qt::LeftButton);
        QVERIFY(!Session::authed());
    }

    // In both rows the accept itself succeeds; what goes wrong is the profile read after it.
    void acceptedButStillShownCanTryAgain_data() {
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QString>("me");
        QTest::newRow("the refresh fails") << 500 << R"({"error":"boom"})";
        QTest::newRow("the service still asks") << 200 << R"({"id":7,"owner_name":"Akmal","terms":{"required":"v2"}})";
    }
    void acceptedButStillShownCanTryAgain() {
        QFETCH(int, meStatus);
        QFETCH(QString, me);
        auto app = signedIn(R"({"id":7,"owner_name":"Akmal","terms":{"required":"v2"}})");
        auto* gate = qobject_cast<TermsGate*>(app->rootSwitch()->current());
        QVERIFY(gate);
        // Changed after the sign-in, so the gate comes up normally and the refresh after the
        // accept gets this answer. The fetched meStatus hides the member of the same name, which
        // is why it goes through serveMe.
        serveMe(me.toStdString(), meStatus);
        TermsView* v = gate->view();
        QTest::mouseClick(visibleChild<DsTappable>(gate, QStringLiteral("termsAgree")), Qt::LeftButton);
        QTest::mouseClick(v->acceptButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !v->busy(); }));
        // The very same gate must still be there: a rebuilt one would lose the tick and leave v
        // dangling.
        QCOMPARE(app->rootSwitch()->current(), gate);
        QCOMPARE(v->error(), i18n::t(QStringLiteral("error")));
        QVERIFY(v->acceptButton()->tapEnabled());
        QCOMPARE(stub->requestsTo("POST", "/me/terms/accept")[0].json(), Json::parse(R"({"version":"v2","lang":"uz"})"));
        // Accepted for real this time: the main window follows.
        serveMe(R"({"id":7,"owner_name":"Akmal","terms":{"required":"v2","accepted":true}})");
        // The box is not ticked again, so the agreement must have survived the first round.
        QTest::mouseClick(v->acceptButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return current(*app) == QStringLiteral("appShell"); }));
        QVERIFY(Session::dataVersion() >= 1);
    }
};

// Supplies main with an application object and runs the private slots. The moc file is included
// below because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TstTerms)
#include "tst_terms.moc"
