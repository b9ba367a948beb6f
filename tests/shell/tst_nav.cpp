/*
 * Exercises the shell's page openers, desk title, header rule, navigation targets and kassa
 * requests on real navigator widgets. Tests that need navigators build a Frame, which registers
 * them under shared keys; an opener is then started and the process-wide Shell state is read back.
 * Openers that show a page are coroutines ending once that page closes, so a test waits for depth
 * 2, checks the state, closes the page and waits for the flag set by the tracking coroutine. Shell
 * outlives each case, so init and cleanup bracket every row and Frame detaches what it attached.
 */
#include "core/api.h"
#include "core/session.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QtTest>

namespace {

// Both parameters are taken by value because the coroutine outlives the call: it suspends until
// the page closes, and a reference could dangle by then. The flag turns true after the task ended
// normally; an exception leaves it false.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

QString keyOr(const std::optional<QString>& k) { return k.value_or(QStringLiteral("-")); }
QString subOr(const std::optional<SubScreen>& s) { return s ? nav::enumName(*s) : QStringLiteral("-"); }

// A root navigator with a caller's page, and (for the desk) a desk navigator
// observed by the desk chrome, as the main window mounts them.
struct Frame {
    Navigator root;
    QWidget* caller = new QLabel(QStringLiteral("caller"));
    Navigator desk;
    QWidget* deskFirst = new QLabel(QStringLiteral("tab body"));

    // Both navigators exist in either layout, but the desk one is attached to its key in desk mode
    // only. In phone mode it stays at depth 1, which shows that nothing was pushed there.
    explicit Frame(bool deskMode) {
        root.resize(1280, 800);
        root.setFirst(caller);
        toast::navigatorKey().attach(&root);
        desk.resize(900, 700);
        // The chrome observes before the first page is set, so that page's arrival is seen too.
        DeskChrome::observe(&desk);
        desk.setFirst(deskFirst);
        auto& s = Shell::instance();
        s.deskMode = deskMode;
        if (deskMode) s.deskNavKey.attach(&desk);
    }
    // A destructor's body runs before the members are destroyed, so both keys let go while their
    // navigators still exist.
    ~Frame() {
        Shell::instance().deskNavKey.detach();
        toast::navigatorKey().detach();
    }
};

} // namespace

class TstNav : public QObject, public support::CleanCase {
    Q_OBJECT


    // Starts an opener by name; returns the flag that tells when it completed.
    std::shared_ptr<bool> start(const QString& op, const QString& arg, QWidget* ctx) {
        auto done = std::make_shared<bool>(false);
        // Plain calls set the flag here, coroutine ones through track. goTab counts as plain even
        // for the add tab, where a page stays open behind it, so its flag says nothing about that
        // page.
        if (op == "goTab") {
            Shell::goTab(AppTab(arg.toInt()));
            *done = true;
        } else if (op == "openKassa") {
            Shell::openKassa(arg);
            *done = true;
        } else if (op == "reset") {
            Shell::reset();
            *done = true;
        } else if (op == "openSub") {
            async(track(Shell::openSub(ctx, SubScreen(arg.toInt())), done));
        } else if (op == "openAddDebt") {
            async(track(Shell::openAddDebt(ctx), done));
        } else if (op == "openProfilePage") {
            async(track(Shell::openProfilePage(ctx), done));
        } else if (op == "openProfile") {
            async(track(Shell::openProfile(ctx, arg), done));
        }
        // An op name that matches no branch starts nothing and leaves the flag false, so a
        // misspelt row fails at the wait.
        return done;
    }
    // Started tasks stay here until cleanup, finished or not, so none is dropped in the middle of
    // a test.
    std::vector<QCoro::Task<void>> running;
    void async(QCoro::Task<void>&& t) { running.push_back(std::move(t)); }

private slots:
    void init() {
        beginCase();
        // The opener is under test, not the form: a page whose one button runs the saved callback.
        shell_screens::makers().addDebt = [](std::function<void()> saved) -> QWidget* {
            auto* save = new DsButton(QStringLiteral("save"), [saved = std::move(saved)] { saved(); });
            save->setObjectName(QStringLiteral("addDebtSave"));
            return save;
        };
    }
    void cleanup() {
        // The Frame was a local of the test function and is gone by now; leftover tasks go before
        // endCase, so none outlives the case.
        running.clear();
        endCase();
    }

    // --- every opener in both layouts ---------------------------------------------

    void openers_data() {
        QTest::addColumn<bool>("desk");
        QTest::addColumn<int>("startTab");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("tab");         // the tab once the opener has run
        QTest::addColumn<QString>("keyOpen");  // desk page key while the page is open
        QTest::addColumn<QString>("subOpen");
        QTest::addColumn<QString>("route");    // the page pushed on: "desk", "root" or "-"
        QTest::addColumn<int>("bumps");        // data-version raises in all
        QTest::addColumn<int>("subClosed");

        const int home = int(AppTab::Home), cust = int(AppTab::Customers), kassa = int(AppTab::Kassa),
                  menu = int(AppTab::Menu), stock = int(AppTab::Stock);
        const QString reports = QString::number(int(SubScreen::Reports));
        for (const bool desk : {true, false}) {
            const QString L = desk ? "desk: " : "phone: ";
            const QString on = desk ? "desk" : "root";
            // The layout is streamed here as the first column, so the rows below go on from
            // startTab. Qt Test matches values to columns by position.
            auto row = [&](const QString& name) -> QTestData& { return QTest::newRow(qPrintable(L + name)) << desk; };
            row("goTab to another tab") << home << "goTab" << QString::number(cust) << cust << "-" << "-" << "-" << 1 << 0;
            row("goTab to the current tab") << home << "goTab" << QString::number(home) << home << "-" << "-" << "-" << 0 << 0;
            row("goTab profile selects menu") << home << "goTab" << QString::number(int(AppTab::Profile)) << menu << "-" << "-" << "-" << 1 << 0;
            row("goTab stock") << kassa << "goTab" << QString::number(stock) << stock << "-" << "-" << "-" << 1 << 0;
            row("openKassa from home") << home << "openKassa" << "intake" << kassa << "-" << "-" << "-" << 1 << 0;
            row("openKassa on the kassa") << kassa << "openKassa" << "history" << kassa << "-" << "-" << "-" << 0 << 0;
            // On the desk, Reports opens as navReports with the sub-screen set; on the phone the
            // root takes the page and both stay "-". Either way the whole round gives one raise
            // and one subClosed.
            row("openSub") << cust << "openSub" << reports << cust << (desk ? "navReports" : "-") << (desk ? "reports" : "-") << on << 1 << 1;
            row("openAddDebt") << home << "openAddDebt" << "" << home << (desk ? "tabAdd" : "-") << "-" << on << 1 << 0;
            // goTab takes no context widget, so "root+" marks an opener started from the root
            // navigator whose flag is set at once. In desk mode the page still lands on the desk
            // navigator.
            row("goTab add opens add debt") << home << "goTab" << QString::number(int(AppTab::Add)) << home
                                            << (desk ? "tabAdd" : "-") << "-" << "root+" << 1 << 0;
            row("openProfilePage") << home << "openProfilePage" << "" << home << (desk ? "navSettings" : "-") << "-" << on << 1 << 0;
            row("openProfile employees") << home << "openProfile" << "employees" << home << (desk ? "navEmployees" : "-") << "-" << on << 1 << 0;
            row("openProfile branches") << home << "openProfile" << "branches" << home << (desk ? "navBranches" : "-") << "-" << on << 1 << 0;
            row("openProfile other key") << home << "openProfile" << "printers" << home << (desk ? "navSettings" : "-") << "-" << on << 1 << 0;
            // An unknown key pushes nothing and the opener ends, yet the data version still rises
            // by one.
            row("openProfile unknown key") << home << "openProfile" << "nonsense" << home << "-" << "-" << "-" << 1 << 0;
            row("reset") << stock << "reset" << "" << home << "-" << "-" << "-" << 0 << 0;
        }
    }
    void openers() {
        QFETCH(bool, desk);
        QFETCH(int, startTab);
        QFETCH(QString, op);
        QFETCH(QString, arg);
        QFETCH(int, tab);
        QFETCH(QString, keyOpen);
        QFETCH(QString, subOpen);
        QFETCH(QString, route);
        QFETCH(int, bumps);
        QFETCH(int, subClosed);

        Frame f(desk);
        auto& s = Shell::instance();
        // The tab is written directly, since goTab would raise the data version itself and blur
        // the count.
        s.tab = AppTab(startTab);
        const int v0 = Session::dataVersion();
        // goTab(add) starts its opener on the root navigator's context.
        const bool viaRoot = route == "root+";
        if (viaRoot) route = desk ? "desk" : "root";
        const auto done = start(op, arg, f.caller);
        Navigator* target = route == "desk" ? &f.desk : route == "root" ? &f.root : nullptr;
        if (target) {
            QVERIFY(support::spinUntil([&] { return target->depth() == 2; }, 2000));
            // For goTab the flag is true already, so it could not show that the page is still
            // open.
            if (!viaRoot) QVERIFY(!*done);
            QCOMPARE(keyOr(s.deskPageKey), keyOpen);
            QCOMPARE(subOr(s.deskSub), subOpen);
            QCOMPARE(int(s.tab), tab);
            // Only the navigator named holds the page.
            QCOMPARE((target == &f.desk ? &f.root : &f.desk)->depth(), 1);
            if (op == "openAddDebt" || (op == "goTab" && viaRoot)) {
                // The saved callback closes the page it stands on.
                auto* save = target->top()->widget()->findChild<DsButton*>("addDebtSave");
                QVERIFY(save);
                save->tap();
            } else {
                target->pop();
            }
        } else {
            QCOMPARE(f.desk.depth(), 1);
            QCOMPARE(f.root.depth(), 1);
        }
        QVERIFY(support::spinUntil([&] { return *done; }, 2000));
        // The result is left unchecked, as the comparisons below report a miss. The wait matters
        // for goTab to the add tab: its flag is true from the start, so the closing steps may
        // still be running.
        support::spinUntil([&] { return Session::dataVersion() - v0 >= bumps && !s.deskPageKey; }, 1000);
        // The wait above accepts the expected count or more and, with 0 expected, may end at once.
        // These milliseconds let a surplus raise arrive before the exact comparison.
        support::spinFor(10);
        QCOMPARE(int(s.tab), tab);
        QCOMPARE(keyOr(s.deskPageKey), QString("-"));
        QCOMPARE(subOr(s.deskSub), QString("-"));
        QCOMPARE(Session::dataVersion() - v0, bumps);
        // An absolute count, unlike the data version, so it relies on the row starting from zero.
        QCOMPARE(s.subClosed.value(), subClosed);
    }

    void tabSwitchClosesDeskPage() {
        Frame f(true);
        auto& s = Shell::instance();
        s.tab = AppTab::Kassa;
        Shell::kassaView().setValue("history");
        const auto done = start("openSub", QString::number(int(SubScreen::Orders)), f.caller);
        QVERIFY(support::spinUntil([&] { return f.desk.depth() == 2; }, 2000));
        const int v0 = Session::dataVersion();
        const int seq = s.presentSeq;
        // The current tab again: the page closes, the view goes back to "sale", no raise of its own.
        Shell::goTab(AppTab::Kassa);
        // No event loop is run by the test between goTab and this check: the page must be gone
        // when goTab returns. The opener behind it may resume later, hence the wait for its flag
        // below.
        QCOMPARE(f.desk.depth(), 1);
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
        QCOMPARE(s.presentSeq, seq + 1);
        QVERIFY(support::spinUntil([&] { return *done; }, 2000));
        // Only the closed opener's own raise.
        QCOMPARE(Session::dataVersion() - v0, 1);
        QCOMPARE(s.subClosed.value(), 1);
        QCOMPARE(s.deskPageKey, std::nullopt);
    }

    void laterPresentationReplacesEarlier() {
        Frame f(true);
        auto& s = Shell::instance();
        const int v0 = Session::dataVersion();
        const auto reports = start("openSub", QString::number(int(SubScreen::Reports)), f.caller);
        QVERIFY(support::spinUntil([&] { return f.desk.depth() == 2; }, 2000));
        const auto add = start("openAddDebt", {}, f.caller);
        // The test does not close the reports page; opening add-debt takes it away, and that lets
        // the first opener finish. Depth therefore stays 2 instead of growing to 3.
        QVERIFY(support::spinUntil([&] { return *reports; }, 2000));
        // The earlier opener ran its closing steps without touching the later page's key.
        QCOMPARE(f.desk.depth(), 2);
        QCOMPARE(f.desk.top()->name(), QString("tabAdd"));
        QCOMPARE(keyOr(s.deskPageKey), QString("tabAdd"));
        QCOMPARE(s.deskSub, std::nullopt);
        QCOMPARE(s.subClosed.value(), 1);
        QCOMPARE(Session::dataVersion() - v0, 1);
        QVERIFY(!*add);
        f.desk.pop();
        QVERIFY(support::spinUntil([&] { return *add; }, 2000));
        QCOMPARE(s.deskPageKey, std::nullopt);
        QCOMPARE(Session::dataVersion() - v0, 2);
    }

    void deskNavigatorNotMountedFallsBack() {
        // The desk layout is on but its navigator is gone (a resize across the width).
        Frame f(false);
        // Frame(false) left the desk key unattached, so turning the mode on here creates the
        // mismatch: openSub finds no desk navigator and pushes on the root.
        Shell::instance().deskMode = true;
        const auto done = start("openSub", QString::number(int(SubScreen::Ai)), f.caller);
        QVERIFY(support::spinUntil([&] { return f.root.depth() == 2; }, 2000));
        QCOMPARE(Shell::instance().deskPageKey, std::nullopt);
        f.root.pop();
        QVERIFY(support::spinUntil([&] { return *done; }, 2000));
        QCOMPARE(Shell::instance().subClosed.value(), 1);
    }

    // --- desk title -------------------------------------------------------------

    void deskTitleOwnership() {
        // A title belongs to the tab and page in front when it was set. currentDeskTitle hides it
        // while another owner is in front, whereas deskTitle gives the stored value, shown or not.
        Frame f(true);
        auto& s = Shell::instance();
        Shell::goTab(AppTab::Customers);
        int notices = 0;
        QObject listening;  // the connection ends with this test: it captures locals
        connect(&Shell::deskTitle(), &DeskTitleNotifier::valueChanged, &listening, [&] { ++notices; });
        Shell::setDeskTitle("Mijozlar", QString("12 ta"));
        QCOMPARE(notices, 1);
        Shell::setDeskTitle("Mijozlar", QString("12 ta"));
        QCOMPARE(notices, 1);  // the same pair does not notify
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(Shell::currentDeskTitle(), (DeskTitle{"Mijozlar", QString("12 ta")}));

        // A page without a title of its own hides it; after it closes the title is back.
        auto done = start("openSub", QString::number(int(SubScreen::Reports)), f.caller);
        QVERIFY(support::spinUntil([&] { return f.desk.depth() == 2; }, 2000));
        QCOMPARE(Shell::currentDeskTitle(), std::nullopt);
        f.desk.pop();
        QVERIFY(support::spinUntil([&] { return *done; }, 2000));
        QCOMPARE(Shell::currentDeskTitle(), (DeskTitle{"Mijozlar", QString("12 ta")}));

        // A page that sets its own: the customers title stays hidden until customers sets it again.
        done = start("openSub", QString::number(int(SubScreen::Reports)), f.caller);
        QVERIFY(support::spinUntil([&] { return f.desk.depth() == 2; }, 2000));
        Shell::setDeskTitle("Hisobotlar");
        QCOMPARE(Shell::currentDeskTitle()->title, QString("Hisobotlar"));
        f.desk.pop();
        QVERIFY(support::spinUntil([&] { return *done; }, 2000));
        // The stored title is now the closed page's, so the customers tab has none to show: one
        // pair is kept, not a stack of earlier ones.
        QCOMPARE(Shell::currentDeskTitle(), std::nullopt);
        Shell::setDeskTitle("Mijozlar");
        QCOMPARE(Shell::currentDeskTitle()->title, QString("Mijozlar"));

        // The current tab again without a desk page keeps the title; another tab drops it.
        Shell::goTab(AppTab::Customers);
        QVERIFY(Shell::deskTitle().value());
        Shell::goTab(AppTab::Home);
        QCOMPARE(Shell::deskTitle().value(), std::nullopt);
        QCOMPARE(Shell::_ownerNow(), QString("home|-|-"));
        Q_UNUSED(s);
    }

    void deskChromeHidesByPosition() {
        Frame f(true);
        Navigator other;
        auto* otherPage = new QLabel("root page");
        other.setFirst(otherPage);
        QVERIFY(DeskChrome::hides(f.deskFirst));
        // The shell names the page it presents before pushing it.
        Shell::instance().deskPageKey = QStringLiteral("navReports");
        // With no opener running, the key is set and cleared by hand. The first page is at
        // position 0, this one at 1 and the nested one at 2; position 1 hides its header while the
        // key is set.
        Route* presented = f.desk.pushRoute(new QLabel("presented"));
        Route* nested = f.desk.pushRoute(new QLabel("from the presented page"));
        QVERIFY(DeskChrome::hides(presented->widget()));
        QVERIFY(!DeskChrome::hides(nested->widget()));
        QVERIFY(!DeskChrome::hides(otherPage));
        QVERIFY(!DeskChrome::hides(nullptr));
        // The presented page goes from the middle: the nested one moves up to
        // position 1, which the top bar does not name, so it keeps its header.
        QWidget* nestedW = nested->widget();
        f.desk.close(presented);
        // The key goes with the page it named; left set, it would hide the header of the page now
        // at position 1.
        Shell::instance().deskPageKey.reset();
        QVERIFY(!DeskChrome::hides(nestedW));
        f.desk.popToFirst();
        // A page the tab itself pushes (a product card, the add-customer form) keeps its header.
        Route* pushedByTab = f.desk.pushRoute(new QLabel("pushed by the tab"));
        QVERIFY(!DeskChrome::hides(pushedByTab->widget()));
        auto b = std::make_unique<QLabel>("b");
        // A new first route starts the list afresh.
        DeskChrome::didPush(b.get(), nullptr);
        QCOMPARE(DeskChrome::routes(), (QList<const QWidget*>{b.get()}));
        // The list holds plain pointers, so it is emptied while b is still alive.
        DeskChrome::clear();
    }

    // --- navigate -----------------------------------------------------------------

    void navigateOrder_data() {
        QTest::addColumn<int>("tab");       // -1 none
        QTest::addColumn<int>("sub");       // -1 none
        QTest::addColumn<QString>("profile");  // "" none
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("pushed");   // route name on the caller's navigator, "" none
        QTest::addColumn<int>("tabAfter");
        QTest::addColumn<int>("scans");
        const int add = int(AppTab::Add), prof = int(AppTab::Profile), stock = int(AppTab::Stock), home = int(AppTab::Home);
        const int kassa = int(AppTab::Kassa);
        const int ai = int(SubScreen::Ai);
        // A tab, a sub-screen, a profile key and the scanner label are all given, and the
        // sub-screen wins: navAi is pushed, the tab stays Home and no scan is requested.
        QTest::newRow("sub-screen before everything") << add << ai << "employees" << "navScanner" << "navAi" << home << 0;
        // The scanner is recognised by its label: Kassa is selected with one scan request, and the
        // profile key opens no page.
        QTest::newRow("scanner before a profile key") << -1 << -1 << "employees" << "navScanner" << "" << kassa << 1;
        QTest::newRow("profile key before the add tab") << add << -1 << "employees" << "navEmployees" << "profile/employees" << home << 0;
        QTest::newRow("add tab: add-debt page") << add << -1 << "" << "tabAdd" << "tabAdd" << home << 0;
        QTest::newRow("profile tab: settings hub") << prof << -1 << "" << "navSettings" << "navSettings" << home << 0;
        QTest::newRow("any other tab") << stock << -1 << "" << "navInventory" << "" << stock << 0;
        QTest::newRow("empty target") << -1 << -1 << "" << "techSupport" << "" << home << 0;
    }
    void navigateOrder() {
        QFETCH(int, tab);
        QFETCH(int, sub);
        QFETCH(QString, profile);
        QFETCH(QString, label);
        QFETCH(QString, pushed);
        QFETCH(int, tabAfter);
        QFETCH(int, scans);
        Frame f(false);
        NavTarget t;
        if (tab >= 0) t.tab = AppTab(tab);
        if (sub >= 0) t.sub = SubScreen(sub);
        if (!profile.isEmpty()) t.profileKey = profile;
        auto done = std::make_shared<bool>(false);
        async(track(Shell::navigate(f.caller, t, label), done));
        // Rows that push nothing offer no event to wait for, so a fixed spin gives a wrong push
        // time to appear.
        support::spinFor(30);
        QCOMPARE(f.root.depth(), pushed.isEmpty() ? 1 : 2);
        if (!pushed.isEmpty()) {
            QCOMPARE(f.root.top()->name(), pushed);
            QVERIFY(!*done);
            f.root.pop();
        }
        QVERIFY(support::spinUntil([&] { return *done; }, 2000));
        QCOMPARE(int(Shell::instance().tab), tabAfter);
        QCOMPARE(Shell::instance().scanNonce, scans);
    }

    // --- kassa requests and reset -------------------------------------------------------

    void kassaRequests() {
        auto& s = Shell::instance();
        const JsonView item(Json{{"id", 5}, {"name", "Sement M400"}});
        Shell::openKassa("intake", QString("4780000000017"), item);
        QCOMPARE(s.kassaNonce, 1);
        QCOMPARE(s.scanNonce, 0);
        Shell::openKassa("intake", QString());
        // An empty code and a missing catalog item keep what nobody has taken yet.
        QCOMPARE(s.code, std::optional<QString>("4780000000017"));
        QCOMPARE(s.fromCatalog->s("name"), QString("Sement M400"));
        QCOMPARE(s.requestedView, QString("intake"));
        QCOMPARE(Shell::kassaView().value(), QString("intake"));
        // The last argument asks for a scan. Three calls have brought kassaNonce to 3, but
        // scanNonce to 1, since the two before did not ask.
        Shell::openKassa("sale", std::nullopt, std::nullopt, true);
        QCOMPARE(s.kassaNonce, 3);
        QCOMPARE(s.scanNonce, 1);
    }

    void resetKeeps() {
        auto& s = Shell::instance();
        s.termsLater = "v3";
        Shell::openKassa("intake", QString("4780000000017"), JsonView(Json{{"id", 5}}), true);
        // The live view now differs from the requested "intake", so the checks can tell that reset
        // puts requestedView back to "sale" and leaves this one alone.
        Shell::kassaView().setValue("history");
        s.deskMode = true;
        int notices = 0;
        QObject listening;  // the connection ends with this test: it captures locals
        connect(&s, &Shell::changed, &listening, [&] { ++notices; });
        Shell::reset();
        QCOMPARE(notices, 1);
        QCOMPARE(s.tab, AppTab::Home);
        QCOMPARE(s.requestedView, QString("sale"));
        QVERIFY(!s.fromCatalog);
        QCOMPARE(s.code, std::optional<QString>("4780000000017"));
        QCOMPARE(Shell::kassaView().value(), QString("history"));
        QCOMPARE(s.termsLater, QString("v3"));
        // The nonces are counters: reset keeps the values from the one call above instead of
        // returning them to zero.
        QCOMPARE(s.kassaNonce, 1);
        QCOMPARE(s.scanNonce, 1);
        QVERIFY(s.deskMode);
    }

    void handedCodeStaysWithItsSession_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("sign-out") << "logout" << false;
        QTest::newRow("branch switch") << "switch" << false;
        QTest::newRow("shop refresh") << "refresh" << true;
    }
    void handedCodeStaysWithItsSession() {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        support::StubService stub;
        QVERIFY(stub.start());
        stub.onJson("GET", "/me", {{"id", 7}, {"name", "Bozor"}});
        Api::setBaseEndpoint(stub.base());
        support::await(Session::loginSuccess("tok-a", Json{{"id", 7}, {"name", "Bozor"}}));
        // Handed over after the sign-in, so the code belongs to that session. logout is a plain
        // call; the other two are awaited to their end before the check.
        Shell::openKassa("intake", QString("4780000000017"));
        if (how == "logout") Session::logout();
        else if (how == "switch") support::await(Session::switchShopToken("tok-b"));
        else support::await(Session::refreshMe());
        QCOMPARE(Shell::instance().code.has_value(), kept);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TstNav)
#include "tst_nav.moc"
