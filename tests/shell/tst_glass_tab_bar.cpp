// The phone tab bar: its entries by permissions, the raised menu button for the
// settings hub and the add-debt page, the open-cart badge on both forms
// following the store, taps (also on the current tab) and the change of form on
// the animation clock; the geometry of the bar on a phone and a wide window.
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/models/goods.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/glass_tab_bar.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/ds_controls.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QtTest>

namespace {

// A shop without an employee key stands for the owner. Otherwise the comma-separated text becomes
// the employee's permissions: "reports,expenses" gives a list of two, and empty parts are dropped.
Json shopFor(const QString& perms) {
    Json shop{{"id", 7}, {"name", "Baraka savdo"}};
    if (perms == "owner") return shop;
    Json list = Json::array();
    for (const QString& p : perms.split(',', Qt::SkipEmptyParts)) list.push_back(p.toStdString());
    shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", list}};
    return shop;
}

// Saves one cart more than asked for, and the last has no lines. With 2 the store holds carts 2000
// and 2001 with a line each and 2002 empty, so a badge of 2 shows that empty carts are not
// counted. With 0 there is still one empty cart, so first() below always has something to return.
void storeCartsWithLines(int withLines) {
    CartState st;
    for (int i = 0; i < withLines + 1; ++i) {
        Cart c(2000 + i, i + 1);
        if (i < withLines) c.lines.push_back(CartLine(Product(Json{{"id", 5}, {"name", "Non"}, {"price", 4000}}), 1));
        st.carts.push_back(c);
    }
    st.activeId = st.carts.first().id;
    Carts::save(st);
}

QStringList tabNames(const GlassTabBar* bar) {
    QStringList out;
    for (auto* t : bar->tabs()) out << t->objectName();
    return out;
}

} // namespace

// The tests work at two levels: most open the whole shell and find its bar by the tour's key,
// while the last two build a bare bar and feed it the entries, the current tab and the count by
// hand.
class TstGlassTabBar : public QObject, public support::ServiceFixture {
    Q_OBJECT

    GlassTabBar* barOf(AppShell* s) { return s->findChild<GlassTabBar*>(TourKeys::dock); }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        // The shell's own background requests get an empty JSON object with status 200, so opening
        // a window does not depend on what each test has set up.
        for (const char* path : {"/public/announce", "/public/support", "/me/notifications/unread", "/shifts/current"})
            stub->on("GET", path, [](const support::RecordedRequest&) {
                return support::StubReply::text("{}", 200, "application/json");
            });
    }
    void cleanup() {
        // The animation clock and the time are put back here rather than at the end of the test
        // that changes them, because a failed check returns early and would leave them stopped for
        // the tests that follow.
        anim::AnimClock::setManual(false);
        clock_::reset();
        stopService();
    }

    void entriesByPermissions_data() {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("owner") << "owner" << QStringList{"dock-home", "dock-kassa", "dock-stock", "dock-customers", "dock-menu"};
        QTest::newRow("a seller") << "pos" << QStringList{"dock-home", "dock-kassa", "dock-menu"};
        // Neither permission opens a tab of the bar, so just the two entries that need no
        // permission remain.
        QTest::newRow("nothing of kassa, stock, customers: home and menu") << "reports,expenses"
                                                                           << QStringList{"dock-home", "dock-menu"};
    }
    void entriesByPermissions() {
        QFETCH(QString, perms);
        QFETCH(QStringList, tabs);
        // The permissions must be in the session before the window is built, as the bar's entries
        // are worked out from them.
        Session::updateShop(shopFor(perms));
        support::ShellWindow w(390);
        GlassTabBar* bar = barOf(w.shell);
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(tabNames(bar), tabs);
        QCOMPARE(bar->tabs().last()->label(), QString("Menyu"));
        // The tour finds the bar and each button under its own id.
        QCOMPARE(TourTargets::widgetOf(QStringLiteral("dock")), bar);
        // The names were compared above, so each button is known to exist and a match here cannot
        // be two null pointers.
        for (const QString& t : tabs) QCOMPARE(TourTargets::widgetOf(t), static_cast<QWidget*>(bar->findChild<KassaTab*>(t)));
    }

    void geometry_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("panelWidth");
        // 24 less than the window, which leaves 12 on each side.
        QTest::newRow("390 phone") << 390 << 366;
        // The limit applies: the panel stays at 520 and is centred, with 150 left on each side.
        QTest::newRow("820: at most 520") << 820 << 520;
    }
    void geometry() {
        QFETCH(int, width);
        QFETCH(int, panelWidth);
        Session::updateShop(shopFor("owner"));
        support::ShellWindow w(width);
        GlassTabBar* bar = barOf(w.shell);
        const QRect panel = bar->panelRect();
        QCOMPARE(panel.width(), panelWidth);
        QCOMPARE(panel.height(), GlassTabBar::kGlass);
        // QRect::bottom() is the last row inside the rectangle, hence the 1 taken from the height.
        // The same goes for right() in the checks below.
        QCOMPARE(bar->height() - 1 - panel.bottom(), GlassTabBar::kBottom);
        QCOMPARE(panel.left(), bar->width() - 1 - panel.right());
        // Equal widths to a pixel, 2 apart, 6 in from the panel's sides and bottom.
        const auto tabs = bar->tabs();
        QCOMPARE(tabs.first()->x(), panel.left() + 6);
        QCOMPARE(tabs.last()->geometry().right(), panel.right() - 6);
        for (int i = 0; i < tabs.size(); ++i) {
            // The widths need not divide evenly. On the phone 366 less 12 for the sides and 8 for
            // four gaps leaves 346 for five tabs, so some are 69 wide and others 70.
            QVERIFY(qAbs(tabs[i]->width() - tabs[0]->width()) <= 1);
            QCOMPARE(tabs[i]->geometry().bottom(), panel.bottom() - 6);
            if (i) QCOMPARE(tabs[i]->x() - tabs[i - 1]->geometry().right() - 1, 2);
        }
        // The raised home button stands above the glass; its label is whole.
        KassaTab* homeTab = bar->tabFor(AppTab::Home);
        QVERIFY(homeTab->selected());
        // circleRect is in the tab's own coordinates, so its corner is mapped to the bar before it
        // is compared with the panel.
        QVERIFY(homeTab->mapTo(bar, homeTab->circleRect().topLeft().toPoint()).y() < panel.top());
        for (auto* t : tabs) QCOMPARE(t->shownLabel(), t->label());
    }

    void menuRaisedForProfileAndAdd_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("raised");
        QTest::newRow("kassa") << "kassa" << "dock-kassa";
        QTest::newRow("settings hub") << "profile" << "dock-menu";
        QTest::newRow("add debt") << "add" << "dock-menu";
        QTest::newRow("menu") << "menu" << "dock-menu";
    }
    void menuRaisedForProfileAndAdd() {
        QFETCH(QString, tab);
        QFETCH(QString, raised);
        Session::updateShop(shopFor("owner"));
        support::ShellWindow w(390);
        // The settings hub and the add-debt page stand as the shell's tab while they are open.
        for (AppTab t : {AppTab::Kassa, AppTab::Profile, AppTab::Add, AppTab::Menu})
            if (nav::enumName(t) == tab) {
                // The tab is written directly and a plain assignment tells nobody, so the signal
                // is sent by hand to make the bar take up the new tab.
                Shell::instance().tab = t;
                emit Shell::instance().changed();
            }
        // The button is looked up again on each try and may be null, so the wait does not depend
        // on the bar keeping the same buttons.
        QVERIFY(support::spinUntil([&] {
            auto* b = barOf(w.shell)->findChild<KassaTab*>(raised);
            return b && b->selected();
        }));
        int selected = 0;
        for (auto* t : barOf(w.shell)->tabs()) selected += t->selected();
        // Exactly one button is raised, so the previous one must have come down as well.
        QCOMPARE(selected, 1);
    }

    // The kassa badge follows the store at once, on the flat and the raised form, without a tab change.
    void badgeFollowsTheStore() {
        Session::updateShop(shopFor("owner"));
        support::ShellWindow w(390);
        GlassTabBar* bar = barOf(w.shell);
        // This pointer is used to the end of the test, so the badge has to come and go on one and
        // the same button.
        KassaTab* kassa = bar->tabFor(AppTab::Kassa);
        QVERIFY(!kassa->bubble());
        storeCartsWithLines(2);
        QVERIFY(support::spinUntil([&] { return kassa->bubble(); }));
        QCOMPARE(kassa->bubble()->text(), QString("2"));
        QCOMPARE(bar->tabFor(AppTab::Home)->bubble(), nullptr);
        // Flat: 6 above and 12 right of the glyph's top-right corner.
        const QRectF glyph = kassa->flatGlyphRect();
        // The glyph's rectangle is a QRectF, whose right() is the true edge, while the bubble's
        // QRect needs the 1 added to reach its own edge.
        QCOMPARE(kassa->bubble()->geometry().right() + 1, int(glyph.right() + 12));
        QCOMPARE(kassa->bubble()->y(), int(glyph.top() - 6));
        Shell::goTab(AppTab::Kassa);
        // Waits for the change of form to finish as well as for the selection, since the badge is
        // measured against the circle in its final place.
        QVERIFY(support::spinUntil([&] { return kassa->selected() && !kassa->changing(); }));
        QVERIFY(kassa->bubble());
        QCOMPARE(kassa->bubble()->text(), QString("2"));
        // Raised: 4 above and 6 right of the circle's.
        const QRectF circle = kassa->circleRect();
        QCOMPARE(kassa->bubble()->geometry().right() + 1, int(circle.right() + 6));
        QCOMPARE(kassa->bubble()->y(), int(circle.top() - 4));
        storeCartsWithLines(0);
        // One empty cart is still stored, so the badge goes because no cart has lines, not because
        // there are no carts.
        QVERIFY(support::spinUntil([&] { return !kassa->bubble(); }));
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);
    }

    void tapsSelectAlsoTheCurrentTab() {
        QList<AppTab> picked;
        GlassTabBar bar([&](AppTab t) { picked << t; });
        bar.resize(390, bar.sizeHint().height());
        bar.set(glass_tab_bar::entries(), AppTab::Home, 0);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        KassaTab* homeTab = bar.tabFor(AppTab::Home);
        // Home is the current tab and stands raised, so the click goes to the middle of its
        // circle. Customers is flat and is clicked at its centre.
        QTest::mouseClick(homeTab, Qt::LeftButton, {}, homeTab->circleRect().center().toPoint());
        QTest::mouseClick(bar.tabFor(AppTab::Customers), Qt::LeftButton);
        // Picking the current tab is reported like any other, and it is up to the callback what to
        // do with it.
        QCOMPARE(picked, (QList<AppTab>{AppTab::Home, AppTab::Customers}));
        // The same entries keep their buttons across a new state.
        KassaTab* before = bar.tabFor(AppTab::Customers);
        bar.set(glass_tab_bar::entries(), AppTab::Customers, 0);
        // Compares the pointers: a new state must change the buttons in place, as replacing them
        // would cut off a running change of form.
        QCOMPARE(bar.tabFor(AppTab::Customers), before);
    }

    void changeOfFormOnTheAnimationClock() {
        // Both clocks are stopped before the bar is built, so its animations move only when the
        // test advances them.
        clock_::setManual(1'000'000, 1'000'000);
        anim::AnimClock::setManual(true);
        GlassTabBar bar([](AppTab) {});
        bar.resize(390, bar.sizeHint().height());
        bar.set(glass_tab_bar::entries(), AppTab::Home, 0);
        bar.show();
        KassaTab* homeTab = bar.tabFor(AppTab::Home);
        KassaTab* kassa = bar.tabFor(AppTab::Kassa);
        QVERIFY(homeTab->ping());
        QVERIFY(!kassa->ping());
        QCOMPARE(homeTab->raise(), 1.0);
        bar.set(glass_tab_bar::entries(), AppTab::Kassa, 0);
        // Both change in the same 260 ms: home goes down while kassa comes up.
        QVERIFY(homeTab->changing() && kassa->changing());
        // Nothing has moved yet: the new state starts the change, and the values stay at their old
        // ends until the clock advances.
        QCOMPARE(kassa->raise(), 0.0);
        QCOMPARE(homeTab->raise(), 1.0);
        anim::AnimClock::advance(130);
        // 130 ms is half of the 260. The wide range allows for an easing curve, which need not be
        // at exactly 0.5 there.
        QVERIFY(kassa->raise() > 0.3 && kassa->raise() < 0.7);
        // The two values add up to 1 at any moment, so both buttons must run on the same curve and
        // the same start time.
        QVERIFY(qAbs(homeTab->raise() + kassa->raise() - 1) < 1e-9);
        // 130 and 140 make 270 ms, just past the end, so both changes must be finished.
        anim::AnimClock::advance(140);
        QVERIFY(!homeTab->changing() && !kassa->changing());
        QCOMPARE(kassa->raise(), 1.0);
        QCOMPARE(homeTab->raise(), 0.0);
        // The ring pings behind the raised button only.
        QVERIFY(kassa->ping());
        // The old ring may go a little later than the change itself, so this is waited for, while
        // the new ring is checked at once.
        QVERIFY(support::spinUntil([&] { return !homeTab->ping(); }));
    }
};

QTEST_MAIN(TstGlassTabBar)
#include "tst_glass_tab_bar.moc"
