// The main window end to end: a signed-in owner at a desk width opens a page
// from the rail and closes it, then the window narrows to a phone; driven
// through the real widgets against the stand-in service.
#include "core/api.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/desk_rail.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QtTest>

namespace {

using Window = support::ShellWindow;

using support::visibleChild;

// The shown label's text; a missing label fails the comparison instead of crashing.
QString textOf(QWidget* root, const QString& name) {
    if (auto* e = visibleChild<DsElidedText>(root, name)) return e->text();
    auto* l = visibleChild<QLabel>(root, name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}
// A side-panel entry's label and badge.
QString labelOf(QWidget* root, const QString& name) {
    auto* b = visibleChild<SideItem>(root, name);
    return b ? QStringLiteral("%1 (%2)").arg(b->label()).arg(b->badge()) : QStringLiteral("<no %1>").arg(name);
}
bool selected(QWidget* root, const QString& name) {
    auto* b = visibleChild<DsTappable>(root, name);
    return b && b->property("selected").toBool();
}

// "METHOD path" of every request since the last clear, sorted.
QStringList wire(const support::StubService& s) {
    QStringList out;
    for (const auto& r : s.requests()) out << QString::fromStdString(r.method + ' ' + r.path);
    out.sort();
    return out;
}

} // namespace

class TstMainWindow : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    void tap(AppShell* shell, const QString& name) {
        // A rebuilt panel's controls show on a later turn of the event loop.
        DsTappable* b = nullptr;
        QVERIFY2(support::spinUntil([&] { return (b = visibleChild<DsTappable>(shell, name)) != nullptr; }), qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The requests since the last clear are these: a missing one may still be on its way, and
    // once all are in, a pause shows that no other follows.
    void expectWire(const QStringList& expected) {
        support::spinUntil([&] { return wire(*stub) == expected; });
        support::spinFor(150);
        QCOMPARE(wire(*stub), expected);
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        stub->onJson("GET", "/me", {{"id", 7}, {"name", "Baraka savdo"}});
        stub->onJson("GET", "/public/announce", {{"enabled", false}});
        stub->onJson("GET", "/public/support", {{"phone", "+998901234567"}, {"telegram", "zelmora_yordam"}});
        stub->onJson("GET", "/me/notifications/unread", {{"count", 3}});
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        // The session's hooks hand the requests its token.
        Session::init();
    }
    void cleanup() {
        // Loads still on their way finish before the next test resets the request core.
        stopService(150);
    }

    void deskPageFromTheRailThenPhoneWidth() {
        const Json shop{{"id", 7}, {"name", "Baraka savdo"}};
        support::await(Session::loginSuccess("tok-owner", shop));
        QVERIFY(Session::shop());
        Window w(1280);
        AppShell* shell = w.shell;
        QVERIFY(shell->desk());
        QVERIFY(Shell::instance().deskMode);

        // The first loads, each once, with the owner's token. The summary comes three times: the
        // home dashboard's, the till's figure of the day, and last of the offline lists (after
        // products and customers, one at a time); all are in before the clear below.
        QVERIFY(support::spinUntil([&] {
            return count("/me/notifications/unread") == 1 && count("/shifts/current") == 1 && count("/public/announce") == 1 &&
                   count("/public/support") == 1 && count("/products") == 1 && count("/customers") == 1 &&
                   count("/dashboard") == 3;
        }));
        QVERIFY(support::spinUntil([&] { return shell->unread() == 3; }));
        QCOMPARE(stub->requestsTo("GET", "/me/notifications/unread")[0].header("authorization"), QString("Bearer tok-owner"));
        QVERIFY(support::spinUntil([&] { return visibleChild<QWidget>(shell, "dashboardScreen"); }));
        QVERIFY(support::spinUntil([&] { return textOf(shell, "deskTitle") == "Asosiy"; }));
        // The owner sees the bell entry with the unread count.
        QVERIFY(support::spinUntil([&] { return labelOf(shell, "side-navNotifications") == "Bildirishnomalar (3)"; }));
        stub->clearRequests();

        // The account group on the rail, then its reports entry.
        tap(shell, "rail-sideAccount");
        QVERIFY(support::spinUntil([&] { return textOf(shell, "sideTitle") == "Hisob"; }));
        tap(shell, "side-navReports");
        QVERIFY(support::spinUntil([&] { return shell->deskNavigator()->depth() == 2; }));
        QVERIFY(support::spinUntil([&] { return visibleChild<QWidget>(shell, "reportsScreen"); }));
        auto* page = visibleChild<QWidget>(shell, "reportsScreen");
        QVERIFY(page->findChild<QWidget*>("reports-period"));
        QCOMPARE(shell->deskNavigator()->top()->name(), QString("navReports"));
        QCOMPARE(Shell::instance().deskPageKey, std::optional<QString>("navReports"));
        QVERIFY(support::spinUntil([&] { return textOf(shell, "deskTitle") == "Hisobotlar"; }));
        QVERIFY(support::spinUntil([&] { return selected(shell, "side-navReports"); }));
        // Opening the page loads its own report and nothing of the window's.
        expectWire({"GET /reports/employees", "GET /reports/summary"});
        stub->clearRequests();

        // Home from the main group closes the page: the opener raises the data
        // version and the closed count, and each reloads the unread count; the
        // home dashboard built anew for the version loads its summary.
        tap(shell, "rail-sideMain");
        tap(shell, "side-tabHome");
        QVERIFY(support::spinUntil([&] { return shell->deskNavigator()->depth() == 1; }));
        expectWire({"GET /dashboard", "GET /me/notifications/unread", "GET /me/notifications/unread", "GET /shifts/current"});
        // The closed page fades out over home, then goes.
        QVERIFY(support::spinUntil([&] { return !shell->findChild<QWidget*>("reportsScreen"); }));
        QVERIFY(support::spinUntil([&] { return visibleChild<QWidget>(shell, "dashboardScreen"); }));
        QCOMPARE(Shell::instance().deskPageKey, std::nullopt);
        QCOMPARE(Shell::instance().subClosed.value(), 1);
        QVERIFY(support::spinUntil([&] { return textOf(shell, "deskTitle") == "Asosiy"; }));

        // Narrower than a desk: the phone layout with its tab bar.
        stub->clearRequests();
        w.root.resize(999, 800);
        QVERIFY(support::spinUntil([&] { return !shell->desk(); }));
        QVERIFY(!Shell::instance().deskMode);
        // The new layout shows on the next turn of the event loop.
        QVERIFY(support::spinUntil([&] { return visibleChild<QWidget>(shell, TourKeys::dock); }));
        auto* dock = visibleChild<QWidget>(shell, TourKeys::dock);
        QVERIFY(selected(dock, "dock-home"));
        QVERIFY(!shell->findChild<QWidget*>(TourKeys::rail));
        QVERIFY(!shell->deskNavigator());
        QVERIFY(support::spinUntil([&] { return textOf(shell, "phoneTitle") == "Baraka savdo"; }));
        QVERIFY(support::spinUntil([&] { return visibleChild<QWidget>(shell, "dashboardScreen"); }));
        // A new layout is not a new load of the window's; the home body built
        // for it loads its summary.
        expectWire({"GET /dashboard"});
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
