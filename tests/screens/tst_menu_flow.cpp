// The menu and the command palette end to end against the demo service: on a
// phone the menu opens a group's sheet and one of its pages; at a desk width
// Ctrl+K, typing and Enter open a page over the tabs.
#include "core/api.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/command_palette.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

using support::visibleChild;

} // namespace

// QtTest runs init() before each test slot and cleanup() after it, so both tests get a freshly
// started demo service and a new sign-in. Screens appear asynchronously, so a step that changes
// one is followed by spinUntil on the state it should reach.
class TstMenuFlow : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

private slots:
    // The reset comes first so that the service and the sign-in start from clean shared state. A
    // failing QVERIFY leaves init() at once, and QtTest then skips the test slot.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
    }
    void cleanup() {
        stopService();
    }

    void phoneMenuOpensAGroupAndAPage() {
        support::ShellWindow w(390);
        Shell::goTab(AppTab::Menu);
        // The cast gives null while another body is shown, so this waits for the tab switch itself
        // before the pointer is taken.
        QVERIFY(support::spinUntil([&] { return qobject_cast<MenuScreen*>(w.shell->tabBody()) != nullptr; }));
        auto* menu = qobject_cast<MenuScreen*>(w.shell->tabBody());
        // The demo's contacts and unread count reach the grid.
        QVERIFY(support::spinUntil([&] { return menu->unread() == 3 && !menu->support().empty(); }));
        support::spinFor(30);
        QCOMPARE(menu->columns(), 2);
        auto* help = visibleChild<DsTappable>(menu, "menuGroup-help");
        QVERIFY(help);
        QCOMPARE(help->findChild<DsBadge*>("menuGroupBadge")->text(), QString("3"));

        QTest::mouseClick(visibleChild<DsTappable>(menu, "menuGroup-reports"), Qt::LeftButton);
        // Depth 2 is the window's first page plus the group's sheet.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        // The list comparison also fixes the order of the entries. The name prefix leaves out
        // other rows of the sheet.
        QStringList rows;
        for (auto* r : w.root.top()->widget()->findChildren<DsListRow*>())
            if (r->objectName().startsWith(QLatin1String("menuEntry-"))) rows << r->objectName();
        QCOMPARE(rows, (QStringList{"menuEntry-navReports", "menuEntry-navExpenses", "menuEntry-navKpi"}));

        // The depth is already 2 with the sheet open, so the wait that follows also checks the
        // name: without it the wait could end before the page replaced the sheet.
        QTest::mouseClick(w.root.top()->widget()->findChild<DsListRow*>("menuEntry-navExpenses"), Qt::LeftButton);
        // The sheet closes and the page goes on the phone's navigator over the window.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2 && w.root.top()->name() == "navExpenses"; }));
        QVERIFY(count("/public/support") >= 2);  // the window's and the menu's
        QVERIFY(count("/me/notifications/unread") >= 2);
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
    }

    void deskPaletteOpensAPage() {
        support::ShellWindow w(1280);
        QVERIFY(Shell::instance().deskMode);
        QTest::keyClick(w.shell, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(support::spinUntil([&] { return w.root.findChild<CommandPalette*>() != nullptr; }));
        auto* palette = w.root.findChild<CommandPalette*>();
        // A window that isn't active may have no focus widget at all, which is accepted here
        // because the keys below are sent straight to the field.
        QVERIFY(palette->field()->hasFocus() || QApplication::focusWidget() == nullptr);
        QTest::keyClicks(palette->field(), "hisob");
        QCOMPARE(palette->found().size(), 3);
        // Down moves the choice before Return takes it, so the entry opened is the one the arrow
        // reached.
        QTest::keyClick(palette->field(), Qt::Key_Down);
        QTest::keyClick(palette->field(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return Shell::instance().deskPageKey == QString("navExpenses"); }));
        QVERIFY(!command_palette::isOpen());
        // At a desk width the window's own navigator stays on its first page. The page goes on the
        // shell's desk navigator, whose depth becomes 2.
        QCOMPARE(w.root.depth(), 1);
        QCOMPARE(Shell::instance().deskSub, std::optional<SubScreen>(SubScreen::Expenses));
        QVERIFY(support::spinUntil([&] { return w.shell->deskNavigator()->depth() == 2; }));
    }
};

QTEST_MAIN(TstMenuFlow)
#include "tst_menu_flow.moc"
