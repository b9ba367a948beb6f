/*
 * Checks how the top of the program picks what fills the window, first as a table over
 * root::decide(), then in a real ZelmoraApp talking to a stub service. The window tests change the
 * session, terms, preference or window size and read back the object name or type of the view now
 * in the root switch. Session, Shell, PosPrefs and Onb are reached without an instance being
 * passed, so a test and its window share that state, and the stub has to be set up before a step
 * that asks it. The last tests cover the hooks around the window: errors written to the log, and
 * outbox events shown as notices.
 */
#include "app/error_card.h"
#include "ui/appearance.h"
#include "ui/perf.h"
#include "app/root.h"
#include "app/startup.h"
#include "core/api.h"
#include "core/async.h"
#include "core/error_log.h"
#include "core/format.h"
#include "ui/inputs/fields.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/login/login_screen.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"
#include "screens/pos/pos_prefs.h"
#include "screens/terms/terms_gate.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <qcoro/qcorotimer.h>


namespace {

// Empty text gives nullopt, a shop not loaded yet, which decide() must tell apart from a loaded
// shop without terms.
std::optional<JsonView> shopOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return JsonView(Json::parse(text.toStdString()));
}

// There is no default case, so a compiler's switch warning can point at a new view. A value
// outside the list gives an empty name, which no row expects.
QString viewName(root::View v) {
    switch (v) {
    case root::View::Login: return "login";
    case root::View::TermsOwnerNeeded: return "ownerNeeded";
    case root::View::TermsGate: return "gate";
    case root::View::Pos: return "pos";
    case root::View::Main: return "main";
    }
    return {};
}

} // namespace

// QObject has to stay the first base, as moc requires. The fixture base brings the home folder and
// the stub service that init() starts and cleanup() drops.
class TstRoot : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // The service's answer to GET /me from now on (a later route wins over an earlier one).
    void serveMe(const std::string& body, int status = 200) {
        // Body and status are captured by value, because the route answers long after this call
        // has returned.
        stub->on("GET", "/me", [body, status](const support::RecordedRequest&) {
            return support::StubReply::text(body, status, "application/json");
        });
    }
    // Signs in through the session and waits for the shop.
    void signIn(const std::string& shop) {
        // The route goes in before the sign-in, so the shop loaded is the one passed here. A
        // failing QVERIFY leaves only this helper: the caller runs on, with the test already
        // marked as failed.
        serveMe(shop);
        support::await(Session::loginSuccess("tok"));
        QVERIFY(Session::shop());
    }
    // An empty switch gives an empty name, so a comparison fails with a readable message and not
    // on a null pointer.
    static QString currentName(ZelmoraApp& app) {
        QWidget* w = app.rootSwitch()->current();
        return w ? w->objectName() : QString();
    }

private slots:
    // Runs before every test and every data row. The stub must be up before serveMe() adds a route
    // to it, and the session starts last, with both in place.
    void init() {
        QVERIFY(startHomeAndService());
        serveMe(R"({"id": 7, "name": "Bozor"})");
        Session::init();
    }
    void cleanup() {
        // The factory is static and would outlive the test that set it. Cleared here, it is gone
        // even when that test stops early at a failed check.
        Root_::viewFactory() = nullptr;
        home.reset();
        stub.reset();
    }

    // --- the switch as a table ----------------------------------------------

    void decide_data() {
        QTest::addColumn<bool>("authed");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shop");       // JSON; "" = not loaded
        QTest::addColumn<QString>("postponed");
        QTest::addColumn<bool>("pos");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("shownMessage");
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("effective");  // "-" = none
        QTest::addColumn<bool>("onb");
        QTest::addColumn<bool>("desk");

        // The shops differ in one point each. Without a "blocking" key the terms count as
        // blocking, without "accepted" they count as not accepted, and a null "required" asks for
        // nothing, even with accepted false.
        const QString owner = R"({"id":1})";
        const QString nb = R"({"id":1,"terms":{"required":"B","accepted":false,"blocking":false,"effective_at":"2026-01-01"}})";
        const QString nbEmp = R"({"id":1,"employee":{"id":2},"terms":{"required":"B","accepted":false,"blocking":false}})";
        const QString noKey = R"({"id":1,"terms":{"required":"B","accepted":false,"effective_at":"2026-01-01"}})";
        const QString noKeyEmp = R"({"id":1,"employee":{"id":2},"terms":{"required":"B","accepted":false}})";
        const QString blk = R"({"id":1,"terms":{"required":"B","blocking":true,"effective_at":"x"}})";
        const QString accepted = R"({"id":1,"terms":{"required":"B","accepted":true}})";
        const QString noRequired = R"({"id":1,"terms":{"required":null,"accepted":false}})";

        QTest::newRow("no token") << false << false << "" << "" << "" << false << 1200. << 800. << "login" << "" << false << "-" << false << false;
        QTest::newRow("expired with message") << false << true << "Filial yopilgan" << "" << "" << false << 1200. << 800. << "login" << "Filial yopilgan" << false << "-" << false << false;
        // An expiry that brings no text of its own gets the standard sentence; a plain start
        // without a token, two rows up, shows none.
        QTest::newRow("expired without message") << false << true << "" << "" << "" << false << 1200. << 800. << "login" << "Sessiya tugadi, qaytadan kiring" << false << "-" << false << false;
        QTest::newRow("token, shop loading") << true << false << "" << "" << "" << false << 1200. << 800. << "main" << "" << false << "-" << false << false;
        QTest::newRow("owner") << true << false << "" << owner << "" << false << 1200. << 800. << "main" << "" << false << "-" << true << true;
        QTest::newRow("no blocking key, employee") << true << false << "" << noKeyEmp << "" << false << 1200. << 800. << "ownerNeeded" << "" << false << "-" << false << false;
        // The shop has an effective date, yet none is expected: the date is passed on only where
        // the gate offers "later".
        QTest::newRow("no blocking key, owner") << true << false << "" << noKey << "" << false << 1200. << 800. << "gate" << "" << false << "-" << false << false;
        QTest::newRow("blocking owner") << true << false << "" << blk << "" << false << 1200. << 800. << "gate" << "" << false << "-" << false << false;
        // Postponing counts for nothing once the terms block: version B was put off and B is still
        // asked for.
        QTest::newRow("blocking owner postponed same") << true << false << "" << blk << "B" << false << 1200. << 800. << "gate" << "" << false << "-" << false << false;
        QTest::newRow("not blocking owner") << true << false << "" << nb << "" << false << 1200. << 800. << "gate" << "" << true << "2026-01-01" << false << false;
        // A postponement holds for one version only. A was put off and B is required, so the gate
        // returns; with B put off, in the next row, the main window opens.
        QTest::newRow("owner postponed A, B required") << true << false << "" << nb << "A" << false << 1200. << 800. << "gate" << "" << true << "2026-01-01" << false << false;
        QTest::newRow("owner postponed B") << true << false << "" << nb << "B" << false << 1200. << 800. << "main" << "" << false << "-" << true << true;
        // Terms that do not block yet never stop an employee, while the owner with the same terms
        // gets the gate.
        QTest::newRow("not blocking employee") << true << false << "" << nbEmp << "" << false << 1200. << 800. << "main" << "" << false << "-" << true << true;
        QTest::newRow("not blocking employee, pos") << true << false << "" << nbEmp << "" << true << 1200. << 800. << "pos" << "" << false << "-" << false << false;
        QTest::newRow("accepted") << true << false << "" << accepted << "" << false << 1200. << 800. << "main" << "" << false << "-" << true << true;
        QTest::newRow("required null") << true << false << "" << noRequired << "" << false << 1200. << 800. << "main" << "" << false << "-" << true << true;
        // The terms are decided before the till: the preference is on and 1200 x 800 would suit
        // it, but the employee still waits for the owner.
        QTest::newRow("terms before pos") << true << false << "" << noKeyEmp << "" << true << 1200. << 800. << "ownerNeeded" << "" << false << "-" << false << false;
        // The till needs a window wider than it is high and 900 wide. So 900 x 900 fails, 900 x
        // 899 passes, and 899.5 x 600 fails on width although its shape is right.
        QTest::newRow("pos 900x900") << true << false << "" << owner << "" << true << 900. << 900. << "main" << "" << false << "-" << true << false;
        QTest::newRow("pos 900x899") << true << false << "" << owner << "" << true << 900. << 899. << "pos" << "" << false << "-" << false << false;
        QTest::newRow("pos 899.5 wide") << true << false << "" << owner << "" << true << 899.5 << 600. << "main" << "" << false << "-" << true << false;
        QTest::newRow("pos off, wide") << true << false << "" << owner << "" << false << 1600. << 900. << "main" << "" << false << "-" << true << true;
        // The till does not wait for the shop. Onboarding does: with the shop still loading,
        // neither this row nor the main window's starts it.
        QTest::newRow("pos, shop loading") << true << false << "" << "" << "" << true << 1200. << 800. << "pos" << "" << false << "-" << false << false;
        // The desk layout of the onboarding begins at exactly 1000; at 999 it still starts, but in
        // the phone layout.
        QTest::newRow("onboarding desk at 1000") << true << false << "" << owner << "" << false << 1000. << 700. << "main" << "" << false << "-" << true << true;
        QTest::newRow("onboarding phone at 999") << true << false << "" << owner << "" << false << 999. << 700. << "main" << "" << false << "-" << true << false;
    }
    void decide() {
        QFETCH(bool, authed);
        QFETCH(bool, expired);
        QFETCH(QString, message);
        QFETCH(QString, shop);
        QFETCH(QString, postponed);
        QFETCH(bool, pos);
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(QString, view);
        QFETCH(QString, shownMessage);
        QFETCH(bool, later);
        QFETCH(QString, effective);
        QFETCH(bool, onb);
        QFETCH(bool, desk);
        // Set in every row, since the preference carries over from the row before, and set before
        // PosPrefs::active() combines it with the window size below.
        PosPrefs::setEnabled(pos);
        root::Inputs in;
        in.authed = authed;
        in.expired = expired;
        in.expiredMessage = message;
        in.shop = shopOf(shop);
        in.postponedTermsVersion = postponed;
        in.windowSize = QSizeF(w, h);
        in.posActive = PosPrefs::active(in.windowSize);
        const auto d = root::decide(in);
        QCOMPARE(viewName(d.view), view);
        QCOMPARE(d.message, shownMessage);
        QCOMPARE(d.later, later);
        // The dash keeps "no date" apart from an empty date.
        QCOMPARE(d.effectiveAt.value_or("-"), effective);
        QCOMPARE(d.startOnb, onb);
        // Where onboarding does not start, the desk column is only a filler and is not compared.
        if (onb) QCOMPARE(d.onbDesk, desk);
        if (view == "gate") QCOMPARE(d.termsVersion, QStringLiteral("B"));
    }

    void posPreferenceStartValue_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("missing") << "-" << false;
    }
    void posPreferenceStartValue() {
        QFETCH(QString, stored);
        QFETCH(bool, enabled);
        // The dash row writes nothing, so the key stays absent. The reset comes after the write,
        // to make the preference take its start value from what was just stored; only "1" turns it
        // on, not "true".
        if (stored != "-") Store::set("zm.pos.v1", stored);
        PosPrefs::reset();
        QCOMPARE(PosPrefs::enabled(), enabled);
    }

    // --- the root view --------------------------------------------------------

    void signInExpiryAndSignOut() {
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        QCOMPARE(currentName(app), QStringLiteral("loginScreen"));
        QCOMPARE(qobject_cast<LoginScreen*>(app.rootSwitch()->current())->message(), QString());
        signIn(R"({"id": 7, "name": "Bozor"})");
        QCOMPARE(currentName(app), QStringLiteral("appShell"));
        // The expiry is reported directly, without a refused request. The check follows with no
        // event loop turn between, so the switch has to happen within this call.
        Api::onAuthExpired(QStringLiteral("Do'kon bloklangan"));
        QCOMPARE(currentName(app), QStringLiteral("loginScreen"));
        QCOMPARE(qobject_cast<LoginScreen*>(app.rootSwitch()->current())->message(), QStringLiteral("Do'kon bloklangan"));
    }

    void signOutPopsPagesAndResetsShell() {
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        signIn(R"({"id": 7})");
        // The settings hub (the menu tab's body on the desk) carries the sign-out.
        Shell::goTab(AppTab::Menu);
        // A postponed version left from this session must not reach the next one; the sign-out
        // below has to clear it.
        Shell::instance().termsLater = "A";
        // Two pages above the root make a depth of 3, so the sign-out has more than one page to
        // take away.
        app.navigator()->pushRoute(new QLabel("page"));
        app.navigator()->pushRoute(new QLabel("dialog"));
        QCOMPARE(app.navigator()->depth(), 3);
        // Signing out from a button of the view that the switch replaces.
        DsTappable* out = nullptr;
        // The hub's body is built some turns after the tab change, so the button is waited for.
        QVERIFY(support::spinUntil([&] { return (out = app.findChild<DsTappable*>("profileLogout")); }, 2000));
        QVERIFY(out);
        out->tap();
        QCOMPARE(Shell::instance().termsLater, QString());
        // The postponed version is gone as soon as tap() returns, but the pages leave over later
        // event loop turns, so only the depth needs a wait.
        QVERIFY(support::spinUntil([&] { return app.navigator()->depth() == 1; }, 2000));
        QCOMPARE(Shell::instance().tab, AppTab::Home);
        QCOMPARE(currentName(app), QStringLiteral("loginScreen"));
    }

    void failingViewShowsRedCard() {
        // Set before the window is built. Null leaves a view to the usual construction, so only
        // the main view fails here and the login screen still works before and after it.
        Root_::viewFactory() = [](const root::Decision& d) -> QWidget* {
            if (d.view == root::View::Main) throw std::runtime_error("boom happened\nsecond line");
            return nullptr;
        };
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        signIn(R"({"id": 7})");
        auto* card = qobject_cast<app::ErrorCard*>(app.rootSwitch()->current());
        QVERIFY(card);
        // The card and the log are both checked for the first line of the error; the card puts its
        // own prefix before it.
        QCOMPARE(card->text(), QStringLiteral("Xato: boom happened"));
        QVERIFY(card->isVisible());
        QFile log(api::errorLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("FRAMEWORK boom happened"));
        // The window keeps working around it.
        app.navigator()->pushRoute(new QLabel("page"));
        QCOMPARE(app.navigator()->depth(), 2);
        // Leaving the main view ends the failure: the next decision is the login screen, which the
        // factory lets through, and the card is replaced.
        Session::logout();
        QCOMPARE(currentName(app), QStringLiteral("loginScreen"));
        QVERIFY(support::spinUntil([&] { return app.navigator()->depth() == 1; }, 2000));
    }

    void redCardTextIsCut() {
        // The line height comes from a card's own font, so the expected heights hold for whatever
        // font the platform picks. The card adds 24 px to its lines: at a line height of 16, four
        // lines give 24 + 64 = 88.
        const int line = QFontMetrics(app::ErrorCard("x").font()).lineSpacing();
        // At most four lines, whether the text has blanks or not; only the first line of the error.
        for (const QString& text : {QString("word ").repeated(300), QString(2000, QLatin1Char('x'))}) {
            // The 2000 letters hold no blank to break at, so the card must also break inside a
            // word to keep to 200 px and then cut after the fourth line.
            app::ErrorCard card(text + "\nnext");
            QCOMPARE(card.heightForWidth(200), 24 + 4 * line);
            QVERIFY(!card.text().contains("next"));
        }
        app::ErrorCard small("short");
        QCOMPARE(small.heightForWidth(400), 24 + line);
    }

    void languageChangeRebuildsTree() {
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        // The key is the language followed by two flags. The steps below show which is which:
        // light mode turns the first to false, lite mode turns the second to true.
        QCOMPARE(app.key(), QStringLiteral("root-uz-true-false"));
        auto* field = app.findChild<PhoneField*>("loginPhone");
        QVERIFY(field);
        QLineEdit* phone = field->edit();
        // Typed so that the rebuild has something to lose: the new form must come up empty.
        QTest::keyClicks(phone, "90123");
        QCOMPARE(format::phoneDigits(phone->text()), QStringLiteral("90123"));
        Session::setLang("ru");
        QCOMPARE(app.key(), QStringLiteral("root-ru-true-false"));
        QCOMPARE(app.builds(), 2);
        // The old tree goes after this turn; the new one builds its form at its first layout.
        QVERIFY(support::spinUntil([&] {
            // For a while both trees can hold a field of this name. Waiting for a single one
            // inside the current view keeps the next lookup from finding the old field; the
            // pointers taken above must not be used after the rebuild.
            const auto fields = app.findChildren<PhoneField*>("loginPhone");
            return fields.size() == 1 && app.rootSwitch()->current()->isAncestorOf(fields.first());
        }, 2000));
        QCOMPARE(app.findChild<PhoneField*>("loginPhone")->edit()->text(), QString());
        // A notification that changes none of the three keeps the tree.
        Session::setLang("ru");
        // Two builds so far, the first and the one for Russian. Lite mode and light mode add one
        // each, which makes the 4 at the end.
        QCOMPARE(app.builds(), 2);
        Perf::setLite(true);
        QCOMPARE(app.key(), QStringLiteral("root-ru-true-true"));
        Appearance::instance().setMode(QStringLiteral("light"));
        QCOMPARE(app.key(), QStringLiteral("root-ru-false-true"));
        QCOMPARE(app.builds(), 4);
    }

    void posFollowsWindowAndPreference() {
        ZelmoraApp app;
        // The size already suits the till, 900 being more than 899, so the preference alone
        // decides the first two checks.
        app.resize(900, 899);
        app.show();
        signIn(R"({"id": 7})");
        QCOMPARE(currentName(app), QStringLiteral("appShell"));
        PosPrefs::setEnabled(true);
        QCOMPARE(currentName(app), QStringLiteral("posShell"));
        // One pixel more in height makes the window square and the till has to go. A resize takes
        // effect through events, hence the waits, while the preference change above is seen at
        // once.
        app.resize(900, 900);
        QVERIFY(support::spinUntil([&] { return currentName(app) == "appShell"; }, 2000));
        app.resize(1300, 800);
        QVERIFY(support::spinUntil([&] { return currentName(app) == "posShell"; }, 2000));
    }

    void onboardingAskedAtEndOfFrame_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("phase");
        // The phase travels as an int, which a data column takes without registering the enum as a
        // metatype.
        QTest::newRow("1000 wide: desk welcome") << 1000 << int(OnbPhase::DeskWelcome);
        QTest::newRow("999 wide: the owner's splash") << 999 << int(OnbPhase::Splash);
    }
    // A shop that has not been onboarded starts the onboarding once the main
    // window is built, in the layout of the window's width; signing out resets it.
    void onboardingAskedAtEndOfFrame() {
        QFETCH(int, width);
        QFETCH(int, phase);
        // One chapter with one step is enough to start, and keeps the test independent of the
        // program's own chapters.
        onb_chapters::setTable([] {
            TourChapter c{.id = "home", .glyph = "home", .titleKey = "t", .introKey = "i"};
            c.steps = {TourStep{.id = "home-a", .targets = {"home-a"}, .title = "t", .body = "b"}};
            return QList<TourChapter>{c};
        });
        ZelmoraApp app;
        app.resize(width, 700);
        app.show();
        signIn(R"({"id": 7, "onboarding_done": 0})");
        // The start is asked for after the main window is built, not during the sign-in, so the
        // phase is waited for.
        QVERIFY(support::spinUntil([] { return Onb::instance().phase != OnbPhase::None; }, 2000));
        QCOMPARE(int(Onb::instance().phase), phase);
        // The 7 in the key is the shop's id, so the record of a finished tour belongs to that
        // shop.
        QCOMPARE(Onb::instance().recordKey, std::optional<QString>("velkor.tourDone.v1:7:0"));
        QCOMPARE(Onb::instance().desk, width >= 1000);
        Session::logout();
        QCOMPARE(Onb::instance().phase, OnbPhase::None);
        QVERIFY(!Onb::instance().started);
    }

    // --- terms ----------------------------------------------------------------

    void termsLaterAndAccept() {
        std::vector<Json> bodies;
        // Accepting also changes what GET /me answers. A reload after the acceptance then finds
        // accepted terms; with the old answer the gate would be due again.
        stub->on("POST", "/me/terms/accept", [&](const support::RecordedRequest& r) {
            bodies.push_back(r.json());
            serveMe(R"({"id": 7, "terms": {"required": "v2", "accepted": true}})");
            return support::StubReply::json({{"required", "v2"}, {"accepted", true}});
        });
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        signIn(R"({"id": 7, "terms": {"required": "v2", "accepted": false, "blocking": false}})");
        auto* gate = qobject_cast<TermsGate*>(app.rootSwitch()->current());
        QVERIFY(gate);
        QVERIFY(gate->hasLater());
        // Later: passes to the main window even when the refresh fails.
        serveMe("{}", 500);
        QTest::mouseClick(gate->findChild<DsTappable*>("termsLater"), Qt::LeftButton);
        // Noted within the click, before the failing refresh can answer; that is why the 500
        // cannot hold the user at the gate.
        QCOMPARE(Shell::instance().termsLater, QStringLiteral("v2"));
        QVERIFY(support::spinUntil([&] { return currentName(app) == "appShell"; }, 3000));

        // A new required version brings the gate back; accepting it sends version and language.
        Shell::instance().termsLater = "v1";
        // The required version is v2 again, but v1 is now the postponed one, so they differ and
        // the reload brings the gate back.
        serveMe(R"({"id": 7, "terms": {"required": "v2", "accepted": false, "blocking": false}})");
        support::await(Session::refreshMe());
        // Looked up again, because the earlier gate was replaced by the main window and its
        // pointer is stale.
        gate = qobject_cast<TermsGate*>(app.rootSwitch()->current());
        QVERIFY(gate);
        QTest::mouseClick(gate->findChild<DsTappable*>("termsAgree"), Qt::LeftButton);
        QTest::mouseClick(gate->findChild<DsTappable*>("termsAccept"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return currentName(app) == "appShell"; }, 3000));
        // Exactly one request: the tick before it and the "later" click earlier must not have sent
        // an acceptance.
        QCOMPARE(int(bodies.size()), 1);
        QCOMPARE(bodies[0], Json::parse(R"({"version": "v2", "lang": "uz"})"));
        // The data version moves on its own schedule, perhaps after the view has changed, so it
        // gets a wait of its own.
        QVERIFY(support::spinUntil([] { return Session::dataVersion() == 1; }, 2000));
    }

    void termsAcceptFailureStaysInGate() {
        stub->onJson("POST", "/me/terms/accept", Json{{"error", "nope"}}, 500);
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        // With no "blocking" key the terms block, so the button for "later" must be absent
        // altogether.
        signIn(R"({"id": 7, "terms": {"required": "v3", "accepted": false}})");
        auto* gate = qobject_cast<TermsGate*>(app.rootSwitch()->current());
        QVERIFY(gate);
        QVERIFY(!gate->hasLater());
        QVERIFY(!gate->findChild<DsTappable*>("termsLater"));
        QTest::mouseClick(gate->findChild<DsTappable*>("termsAgree"), Qt::LeftButton);
        QTest::mouseClick(gate->findChild<DsTappable*>("termsAccept"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return gate->findChild<DsBanner*>("termsError") != nullptr; }, 3000));
        QCOMPARE(gate->findChild<DsBanner*>("termsError")->titleLabel()->text(), QStringLiteral("nope"));
        // The same object as before the click: the failure is shown inside the gate, which is not
        // rebuilt.
        QCOMPARE(app.rootSwitch()->current(), gate);
        // Sign-out from the gate.
        QTest::mouseClick(gate->findChild<DsTappable*>("termsLogout"), Qt::LeftButton);
        QCOMPARE(currentName(app), QStringLiteral("loginScreen"));
        // A sign-out by choice is not an expiry, so the login screen has no reason to speak of an
        // ended session.
        QVERIFY(!Session::expired());
    }

    void employeeWaitsForOwner() {
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        signIn(R"({"id": 7, "employee": {"id": 2}, "terms": {"required": "v2", "accepted": false}})");
        QCOMPARE(currentName(app), QStringLiteral("termsOwnerNeeded"));
        // Forgets the sign-in's own GET /me, so the count at the end covers the retry alone.
        stub->clearRequests();
        serveMe(R"({"id": 7, "employee": {"id": 2}, "terms": {"required": "v2", "accepted": true}})");
        auto* retry = app.findChild<DsButton*>("termsRetry");
        QTest::mouseClick(retry, Qt::LeftButton);
        // Right after the click the button is either off while the request runs or the answer has
        // already opened the main window. Both are right, and which one is seen depends on timing.
        QVERIFY(!retry->tapEnabled() || currentName(app) == "appShell");
        QVERIFY(support::spinUntil([&] { return currentName(app) == "appShell"; }, 3000));
        QCOMPARE(int(stub->requestsTo("GET", "/me").size()), 1);
    }

    // --- error hooks ----------------------------------------------------------

    void errorHooksLogAndPassOn() {
        app::installErrorHooks();
        // The toolkit's own handling still sees the message.
        QTest::ignoreMessage(QtCriticalMsg, "widget went wrong");
        qCritical("widget went wrong");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^late work failed:"));
        // The lambda object is gone before the coroutine resumes, so it must capture nothing.
        async::detach([]() -> QCoro::Task<void> {
            // The pause makes the throw happen later, from the event loop, when no caller is left
            // to catch it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("disk full");
        }(), QStringLiteral("late work"));
        QVERIFY(support::spinUntil([] {
            QFile f(api::errorLogPath());
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("ASYNC");
        }, 2000));
        app::removeErrorHooks();
        qWarning("plain warnings are not logged");
        QFile f(api::errorLogPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // An entry is the kind and the text, then a line reading "null". For detached work the
        // text starts with the label given to detach().
        QVERIFY2(log.contains(" FRAMEWORK widget went wrong\nnull\n"), qPrintable(log));
        QVERIFY2(log.contains(" ASYNC late work: disk full\nnull\n"), qPrintable(log));
        QVERIFY(!log.contains("plain warnings"));
    }

    // --- outbox notices -------------------------------------------------------

    void syncNotices_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("kind");  // "" = none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("failed uz") << "uz" << 0 << 2 << "error" << "2 ta amal yuborilmadi" << "Menyu → Kutilayotgan amallar";
        QTest::newRow("failed ru") << "ru" << 0 << 2 << "error" << "Не отправлено: 2" << "Меню → Ожидающие операции";
        // With 5 sent and 1 failed only the failure is told; the check that nothing is queued
        // proves that no success notice waits behind it.
        QTest::newRow("sent and failed: failure only") << "uz" << 5 << 1 << "error" << "1 ta amal yuborilmadi" << "Menyu → Kutilayotgan amallar";
        QTest::newRow("sent uz") << "uz" << 3 << 0 << "success" << "Oflayn amallar yuborildi: 3 ta" << "";
        QTest::newRow("sent ru") << "ru" << 3 << 0 << "success" << "Офлайн-операции отправлены: 3" << "";
        QTest::newRow("nothing") << "uz" << 0 << 0 << "" << "" << "";
    }
    void syncNotices() {
        QFETCH(QString, lang);
        QFETCH(int, sent);
        QFETCH(int, failed);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        I18n::setLang(lang);
        // The host is declared before the messenger and so destroyed after it; the messenger never
        // outlives the widget it was given.
        QWidget host;
        Messenger messenger(&host);
        toast::messengerKey().attach(&messenger);
        app::installOutboxNotices();
        // Called directly with the counts, so no real outbox or request is involved; the messenger
        // has to be attached by now to receive the notice.
        Outbox::onSynced(sent, failed);
        ToastNotice* n = messenger.current();
        if (kind.isEmpty()) {
            QVERIFY(!n);
            return;
        }
        QVERIFY(n);
        QCOMPARE(messenger.queued(), 0);
        QCOMPARE(n->tone(), kind == "error" ? QStringLiteral("bad") : QStringLiteral("ok"));
        QCOMPARE(n->title(), title);
        QCOMPARE(n->subtitle(), subtitle);
    }

    void queuedNoticeAfter400ms() {
        QWidget host;
        Messenger messenger(&host);
        toast::messengerKey().attach(&messenger);
        app::installOutboxNotices();
        Outbox::onQueued(QStringLiteral("Sotuv 12 000"));
        // Nothing may show at 250 ms, and the notice must come within the 2 s after that. The wide
        // upper bound leaves room for a slow machine.
        support::spinFor(250);
        QVERIFY(!messenger.current());
        QVERIFY(support::spinUntil([&] { return messenger.current() != nullptr; }, 2000));
        ToastNotice* n = messenger.current();
        QCOMPARE(n->tone(), QStringLiteral("accent"));
        QCOMPARE(n->title(), QStringLiteral("Oflayn saqlandi"));
        QCOMPARE(n->subtitle(), QStringLiteral("Sotuv 12 000 · internet kelganda yuboriladi"));
    }
};

// Makes the QApplication that widgets need and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstRoot)
#include "tst_root.moc"
