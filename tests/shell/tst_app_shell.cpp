/*
 * Builds a real shell window against a stub service and checks its layout, its loads, its keys and
 * how the rail and side panel follow navigation. A test sets the stub's answers, signs in where it
 * needs a shop, and then creates the window, because the window's first loads go out with the
 * session and routes present at that moment. Results are read from two sides: the state and
 * widgets of the shell, and the number of GET requests the stub has recorded. Answers arrive
 * through the event loop, so tests spin until a condition holds and often spin a little longer to
 * catch a late or surplus effect. Session and Shell are process-wide, which is why state is reset
 * before each test.
 */
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/announce_bar.h"
#include "shell/command_palette.h"
#include "shell/desk_rail.h"
#include "shell/desk_top_bar.h"
#include "shell/glass_tab_bar.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>


namespace {

// Records the key presses that reach it.
class RecField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Goes up once per press event, autorepeats included.
    int presses = 0;

protected:
    // Counts before QLineEdit sees the event, so the number does not depend on whether the line
    // edit has a use for the key. paletteKey() reads it to tell whether the window took the key
    // first.
    void keyPressEvent(QKeyEvent* e) override {
        ++presses;
        QLineEdit::keyPressEvent(e);
    }
};

using Window = support::ShellWindow;

// Lists the dock's items in child order, so docksByPermissions() checks their order as well as
// their presence. A missing or hidden dock gives an empty list, which layoutByWidth() expects on
// the desk. isHidden() asks about the widget's own flag, so an item still counts while one of its
// parents is not on screen.
QStringList dockNames(AppShell* s) {
    QStringList out;
    auto* dock = s->findChild<QWidget*>(TourKeys::dock);
    if (!dock || dock->isHidden()) return out;
    for (auto* b : dock->findChildren<DsTappable*>())
        if (!b->isHidden()) out << b->objectName();
    return out;
}

} // namespace

// QObject has to stay the first base, as moc requires. The stub service and the calls that start
// and stop it come from the other base.
class TstAppShell : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // The service's answer to a GET from now on (a later route wins over an earlier one).
    void answer(const std::string& path, const std::string& body, int status = 200) {
        // The handler runs long after answer() has returned, and callers pass temporaries such as
        // shop.dump(), so body and status are captured by value.
        stub->on("GET", path, [body, status](const support::RecordedRequest&) {
            return support::StubReply::text(body, status, "application/json");
        });
    }
    // Counts requests received, not replies handled: a count of 1 does not yet mean that the
    // window has seen the answer. loadsPerEvent() clears the record midway, and counts start from
    // 0 again there.
    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    // The route for /me gets the same shop as the session. A later refresh, as in resumeRefresh(),
    // then brings back this shop and not the default one from init().
    void signIn(const Json& shop) {
        answer("/me", shop.dump());
        support::await(Session::loginSuccess("tok", shop));
        QVERIFY(Session::shop());
    }
    // Waits until the window's first loads have answered.
    bool settled(int unread = 1) {
        // The comma expression spins 150 ms more once the requests are in, giving the window time
        // to handle the replies, and then yields true. On a timeout the && stops first and the
        // result is false. Passing 0 for unread leaves that request out of the wait.
        return support::spinUntil([&] {
            return count("/me/notifications/unread") >= unread && count("/public/announce") >= 1 &&
                   count("/public/support") >= 1 && count("/shifts/current") >= 1;
        }) && (support::spinFor(150), true);
    }

private slots:
    // Runs before each data row, not just once per test function. The default answers are quiet
    // ones: no announcement, nothing unread, no open shift. A test overrides just the route it is
    // about, and its later route wins.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        answer("/me", R"({"id": 7, "name": "Baraka savdo"})");
        answer("/public/announce", R"({"enabled": false})");
        answer("/public/support", R"({"phone": "+998901234567", "telegram": "zelmora_yordam"})");
        answer("/me/notifications/unread", R"({"count": 0})");
        answer("/shifts/current", R"({"shift": null})");
    }
    // Runs even when a failed check has returned early from the test, so neither a changed clock
    // nor a running service carries over into the next row.
    void cleanup() {
        clock_::reset();
        stopService();
    }

    // --- layout ---------------------------------------------------------------------

    void layoutByWidth_data() {
        // The two widths sit on either side of the limit: 999 is still the phone layout and 1000
        // is already the desk.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QString>("menuBody");
        QTest::newRow("999: phone") << 999 << false << "menuScreen";
        QTest::newRow("1000: desk") << 1000 << true << "profileScreen";
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, desk);
        QFETCH(QString, menuBody);
        signIn({{"id", 7}, {"name", "Baraka savdo"}});
        // A page key left from earlier, set before the window exists, so that the phone row can
        // show that building a phone layout clears it.
        Shell::instance().deskPageKey = QString("navReports");
        Window w(width);
        QCOMPARE(w.shell->desk(), desk);
        QCOMPARE(Shell::instance().deskMode, desk);
        QCOMPARE(bool(w.shell->findChild<QWidget*>(TourKeys::rail)), desk);
        QCOMPARE(bool(w.shell->findChild<QWidget*>(TourKeys::side)), desk);
        QCOMPARE(bool(w.shell->findChild<QWidget*>(TourKeys::menuSide)), desk);
        QCOMPARE(bool(w.shell->deskNavigator()), desk);
        QCOMPARE(!dockNames(w.shell).isEmpty(), !desk);
        // The body width it tells is the one its content gets.
        auto* content = w.shell->findChild<QWidget*>(TourKeys::content);
        QVERIFY(content);
        // On the desk the body gets what the rail and the side panel leave; on the phone it gets
        // the full 999 px.
        QCOMPARE(Shell::instance().bodyWidth, desk ? width - DeskRail::kWidth - DeskSidePanel::kWidth : width);
        // The told width is right at once, while the widget reaches it only when the layout has
        // run, hence the wait.
        QVERIFY(support::spinUntil([&] { return content->width() == Shell::instance().bodyWidth; }));
        // The phone layout has no desk pages.
        if (!desk) QCOMPARE(Shell::instance().deskPageKey, std::nullopt);
        Shell::goTab(AppTab::Menu);
        QVERIFY(support::spinUntil([&] { return w.shell->tabBody() && w.shell->tabBody()->objectName() == menuBody; }));
        // The key joins the tab with the data version, so raising the version gives the body a new
        // key even on the same tab. resumeRefresh() relies on that.
        QCOMPARE(w.shell->tabBodyKey(), QString("menu-%1").arg(Session::dataVersion()));
    }

    // The checks follow resize() without spinning, so the switch must be complete when resize()
    // returns. The global navigator key has to be empty by then, since the desk navigator it led
    // to is gone.
    void crossingTheWidthSwitchesLayout() {
        signIn({{"id", 7}});
        Window w(1280);
        QVERIFY(w.shell->desk());
        QCOMPARE(Shell::instance().deskNavKey.currentState(), w.shell->deskNavigator());
        w.root.resize(999, 800);
        QVERIFY(!w.shell->desk());
        QVERIFY(!Shell::instance().deskNavKey.currentState());
        QVERIFY(!Shell::instance().deskMode);
    }

    void docksByPermissions_data() {
        // An empty string is not the same as "owner": it stands for an employee who has been
        // granted nothing.
        QTest::addColumn<QString>("perms");  // "owner" or a comma list
        QTest::addColumn<QStringList>("dock");
        QTest::newRow("owner") << "owner" << QStringList{"dock-home", "dock-kassa", "dock-stock", "dock-customers", "dock-menu"};
        QTest::newRow("cashier") << "pos" << QStringList{"dock-home", "dock-kassa", "dock-menu"};
        QTest::newRow("stock and customers") << "inventory,customers"
                                             << QStringList{"dock-home", "dock-stock", "dock-customers", "dock-menu"};
        QTest::newRow("nothing granted: home and menu") << "" << QStringList{"dock-home", "dock-menu"};
    }
    void docksByPermissions() {
        QFETCH(QString, perms);
        QFETCH(QStringList, dock);
        Json shop{{"id", 7}, {"name", "Baraka savdo"}};
        // An owner is a shop without an "employee" object. With perms "" the object is still made
        // and holds an empty list: Json::array() keeps it a list instead of null, and
        // SkipEmptyParts keeps "" from turning into one permission with an empty name.
        if (perms != "owner") {
            Json list = Json::array();
            for (const QString& p : perms.split(',', Qt::SkipEmptyParts)) list.push_back(p.toStdString());
            shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", list}};
        }
        signIn(shop);
        Window w(390);
        QCOMPARE(dockNames(w.shell), dock);
        // The tab bar selects through the shell.
        auto* last = w.shell->findChild<DsTappable*>(dock.last());
        // The last expected item is dock-menu in all rows, which is why the tab after the tap is
        // Menu whatever the permissions.
        last->tap();
        QCOMPARE(Shell::instance().tab, AppTab::Menu);
    }

    // The plain side panel, rail and tab bar: in each, every row has one height
    // whichever is selected, and every label is shown whole.
    void navRowsKeepOneHeightAndWholeLabels_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        // Three languages by three widths give nine rows. 390 and 420 show the dock, 1280 shows
        // the rail and the side panel.
        for (const char* lang : {"uz", "uz_cyrl", "ru"})
            for (const int width : {390, 420, 1280})
                QTest::addRow("%s, %d px", lang, width) << QString::fromLatin1(lang) << width;
    }
    void navRowsKeepOneHeightAndWholeLabels() {
        QFETCH(QString, lang);
        QFETCH(int, width);
        // Set before the window is built, so that its labels are made in this language.
        I18n::setLang(lang);
        signIn({{"id", 7}, {"name", "Baraka savdo"}});
        Window w(width);
        QVERIFY(settled(0));
        QMap<QString, QList<DsTappable*>> rows;  // by prefix
        // QMap::keys() comes back sorted, so "rail" has to stand before "side" here.
        const QStringList expected = width >= 1000 ? QStringList({"rail", "side"}) : QStringList({"dock"});
        // On a loaded machine the chrome may be shown a moment after the loads settle.
        support::spinUntil([&] {
            // Each try starts empty. Otherwise a row would be collected once per try, and pointers
            // to widgets replaced in the meantime would stay in the map.
            rows.clear();
            for (auto* b : w.shell->findChildren<DsTappable*>()) {
                // "side-navInventory" gives "side". A name without a dash, such as "sideCollapse",
                // gives the whole name, which is not in the list, so the panel's other controls
                // are left out.
                const QString prefix = b->objectName().section('-', 0, 0);
                if (b->isVisible() && QStringList{"side", "rail", "dock"}.contains(prefix)) rows[prefix] << b;
            }
            return rows.keys() == expected;
        });
        QCOMPARE(rows.keys(), expected);
        for (const auto& group : rows) {
            // With a single row the height check below would compare the row with itself and prove
            // nothing.
            QVERIFY(group.size() >= 2);
            for (auto* b : group) {
                const QString name = b->objectName();
                QVERIFY2(b->height() == group.first()->height(),
                         qPrintable(QStringLiteral("%1: %2 against %3").arg(name).arg(b->height()).arg(group.first()->height())));
                // The kinds of row have their own label accessors, so each is tried by cast. A
                // kind not covered here leaves both strings empty; the check for an empty label
                // then fails, where comparing the two alone would pass.
                QString label, shown;
                if (auto* button = qobject_cast<DsButton*>(b)) label = button->label(), shown = button->shownLabel();
                else if (auto* tile = qobject_cast<KassaTab*>(b)) label = tile->label(), shown = tile->shownLabel();
                else if (auto* group = qobject_cast<RailGroupButton*>(b)) label = group->label(), shown = group->shownLabel();
                else if (auto* item = qobject_cast<SideItem*>(b)) label = item->label(), shown = item->shownLabel();
                QVERIFY2(!label.isEmpty(), qPrintable(name));
                QVERIFY2(shown == label, qPrintable(QStringLiteral("%1: %2").arg(name, shown)));
            }
        }
    }

    // --- loads ----------------------------------------------------------------------

    void announcements_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shopType");  // "-" no shop loaded
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("enabled answer without items: itself") << R"({"enabled": true, "text": "Yangi yil aksiyasi"})" << "oziq"
                                                               << QStringList{"Yangi yil aksiyasi"};
        QTest::newRow("disabled answer") << R"({"enabled": false, "text": "Eski"})" << "oziq" << QStringList{};
        QTest::newRow("empty items, whatever enabled says") << R"({"enabled": true, "text": "X", "items": []})" << "oziq"
                                                             << QStringList{};
        // The rows below apply these items to three sessions. A shop of type "telefon" gets the
        // item for all, the one without an audience and its own. A shop without a type is treated
        // as "oziq" and gets that item. With no shop the type is empty, so "type:" matches. The
        // audience "owners" is not shown in any of the three.
        const QString items = R"({"items": [
            {"text": "Hammaga", "audience": "all"},
            {"text": "Audience yo'q"},
            {"text": "Telefonchilar", "audience": "type:telefon"},
            {"text": "Oziq-ovqat", "audience": "type:oziq"},
            {"text": "Egalar", "audience": "owners"},
            {"text": "Bo'sh tur", "audience": "type:"}]})";
        QTest::newRow("audiences, phone shop") << items << "telefon" << QStringList{"Hammaga", "Audience yo'q", "Telefonchilar"};
        QTest::newRow("audiences, shop without a type") << items << "" << QStringList{"Hammaga", "Audience yo'q", "Oziq-ovqat"};
        QTest::newRow("audiences, no shop") << items << "-" << QStringList{"Hammaga", "Audience yo'q", "Bo'sh tur"};
    }
    void announcements() {
        QFETCH(QString, answer);
        QFETCH(QString, shopType);
        QFETCH(QStringList, shown);
        // The fetched string named answer hides the method, hence this->.
        this->answer("/public/announce", answer.toStdString());
        // "-" leaves the session without a shop, while "" signs in a shop that lacks the shop_type
        // field; the two lead to different lists.
        if (shopType != "-") {
            Json shop{{"id", 7}, {"name", "Baraka savdo"}};
            if (!shopType.isEmpty()) shop["shop_type"] = shopType.toStdString();
            signIn(shop);
        }
        Window w(1280);
        QVERIFY(support::spinUntil([&] { return count("/public/announce") == 1; }));
        auto texts = [&] {
            QStringList out;
            for (auto* l : w.shell->findChildren<AnnounceBar*>("announceBar"))
                if (!l->isHidden()) out << l->text();
            return out;
        };
        // When something is expected, this ends as soon as the number of bars fits. When nothing
        // is expected the condition cannot hold, so the full 2000 ms pass and a wrongly shown bar
        // has time to appear. The result is ignored because the comparison below reports the
        // actual texts.
        support::spinUntil([&] { return texts().size() == shown.size() && !shown.isEmpty(); }, 2000);
        support::spinFor(100);
        QCOMPARE(texts(), shown);
    }

    // An "enabled" flag in the answer decides for owner and employee alike. Without it, or when
    // the answer cannot be parsed, the bell is shown to an owner and not to an employee or without
    // a shop. The count is read separately: {"count": 3, "enabled": false} still gives 3 unread
    // with no bell, and a count that is not a number gives 0.
    void bellFlag_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("who");  // owner, employee, none
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("bell");
        QTest::newRow("server off, owner") << R"({"count": 3, "enabled": false})" << "owner" << 3 << false;
        QTest::newRow("no flag, owner") << R"({"count": 2})" << "owner" << 2 << true;
        QTest::newRow("no flag, employee") << R"({"count": 2})" << "employee" << 2 << false;
        QTest::newRow("server on, employee") << R"({"count": "x", "enabled": true})" << "employee" << 0 << true;
        QTest::newRow("failed answer, owner") << R"(<html>)" << "owner" << 0 << true;
        QTest::newRow("no shop") << R"({"count": 4})" << "none" << 4 << false;
    }
    void bellFlag() {
        QFETCH(QString, answer);
        QFETCH(QString, who);
        QFETCH(int, unread);
        QFETCH(bool, bell);
        this->answer("/me/notifications/unread", answer.toStdString());
        Json shop{{"id", 7}, {"name", "Baraka savdo"}};
        // The "employee" object is what sets this session apart from the owner's; the permission
        // in it does not bring the bell back.
        if (who == "employee") shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", Json::array({"stock"})}};
        if (who != "none") signIn(shop);
        Window w(1280);
        QVERIFY(settled());
        // Waits for both values together, since one of them may already match before the answer
        // has been handled.
        support::spinUntil([&] { return w.shell->unread() == unread && w.shell->_showBell() == bell; }, 2000);
        support::spinFor(50);
        QCOMPARE(w.shell->unread(), unread);
        QCOMPARE(w.shell->_showBell(), bell);
        // The bell flag decides the notifications entry of the side panel.
        QCOMPARE(bool(w.shell->findChild<SideItem*>("side-navNotifications")), bell && who != "none");
    }

    // Terms block when a version is required, is not accepted and "blocking" is not false; a
    // missing "blocking" counts as true. So {"required": "v2", "accepted": false} holds the unread
    // request back, and adding "blocking": false lets it go.
    void noUnreadWhileTermsBlock_data() {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<int>("requests");
        QTest::newRow("required, blocking absent") << R"({"required": "v2", "accepted": false})" << 0;
        QTest::newRow("required, blocking") << R"({"required": "v2", "blocking": true})" << 0;
        QTest::newRow("required, not blocking") << R"({"required": "v2", "blocking": false})" << 1;
        QTest::newRow("accepted") << R"({"required": "v2", "accepted": true})" << 1;
        QTest::newRow("nothing required") << R"({"accepted": false})" << 1;
    }
    void noUnreadWhileTermsBlock() {
        QFETCH(QString, terms);
        QFETCH(int, requests);
        signIn({{"id", 7}, {"terms", Json::parse(terms.toStdString())}});
        Window w(1280);
        // A request that must not come cannot be waited for. The test waits for two loads that go
        // out whatever the terms say, then gives a wrong unread request 80 ms more to show up.
        QVERIFY(support::spinUntil([&] { return count("/shifts/current") >= 1 && count("/public/support") >= 1; }));
        support::spinFor(80);
        QCOMPARE(count("/me/notifications/unread"), requests);
    }

    // The numbers are requests made after the event alone, as the first loads are cleared from the
    // record. Announcements are expected at 0 in all rows, since these events do not load them
    // again. Closing a sub-screen is the one case with two unread requests.
    void loadsPerEvent_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("announce");
        QTest::newRow("data version raised") << "bump" << 1 << 1 << 0;
        QTest::newRow("sub-screen closed") << "sub" << 2 << 1 << 0;
        QTest::newRow("resume after 30 s") << "resume" << 1 << 1 << 0;
        QTest::newRow("tab switch") << "tab" << 1 << 1 << 0;
        QTest::newRow("kassa on the kassa tab") << "kassa" << 0 << 0 << 0;
    }
    void loadsPerEvent() {
        QFETCH(QString, event);
        QFETCH(int, unread);
        QFETCH(int, shift);
        QFETCH(int, announce);
        // Made before the window, so that the time of the window's start and the later 30 seconds
        // are read from the same manual clock.
        support::ManualClock clock;
        signIn({{"id", 7}, {"name", "Baraka savdo"}});
        // Starting on the kassa tab makes "tab" a real change to Home, and makes "kassa" a change
        // of view without a change of tab, which must load nothing.
        Shell::instance().tab = AppTab::Kassa;
        Window w(1280);
        QVERIFY(settled());
        // Checks that the start itself made one request of each kind before the record is cleared.
        QCOMPARE(count("/me/notifications/unread"), 1);
        QCOMPARE(count("/shifts/current"), 1);
        stub->clearRequests();
        if (event == "bump") {
            Session::bumpData();
        } else if (event == "sub") {
            auto done = std::make_shared<bool>(false);
            // The flag and the widget are parameters, not captures: a coroutine copies its
            // parameters into its frame, while captures live in the lambda object, a temporary
            // that is gone after this statement. The task t is kept until the block ends.
            auto t = [](std::shared_ptr<bool> d, QWidget* ctx) -> QCoro::Task<void> {
                QCoro::Task<void> open = Shell::openSub(ctx, SubScreen::Reports);
                co_await std::move(open);
                *d = true;
            }(done, w.shell);
            // Depth 2 is the base page plus the opened one. Popping before that would not close
            // the sub-screen, and the awaited openSub() would not finish.
            QVERIFY(support::spinUntil([&] { return w.shell->deskNavigator()->depth() == 2; }));
            w.shell->deskNavigator()->pop();
            QVERIFY(support::spinUntil([&] { return *done; }));
        } else if (event == "resume") {
            // Exactly 30 s is already enough; resumeRefresh() shows that one millisecond less is
            // not.
            clock.advance(30'000);
            w.shell->didChangeAppLifecycleState(Qt::ApplicationActive);
        } else if (event == "tab") {
            Shell::goTab(AppTab::Home);
        } else if (event == "kassa") {
            Shell::openKassa("intake");
        }
        // With an expected 0 this is true at once, and elsewhere it stops at the expected number.
        // The 80 ms that follow let surplus requests arrive, so the exact comparisons below can
        // catch them.
        support::spinUntil([&] { return count("/me/notifications/unread") >= unread && count("/shifts/current") >= shift; });
        support::spinFor(80);
        QCOMPARE(count("/me/notifications/unread"), unread);
        QCOMPARE(count("/shifts/current"), shift);
        QCOMPARE(count("/public/announce"), announce);
        QCOMPARE(count("/public/support"), 0);
    }

    // The shift comes from a good first answer, and the second load is then made to fail with
    // status 500.
    void shiftLoaded() {
        answer("/shifts/current", R"({"shift": {"id": 41, "status": "open", "opened_at": "2026-12-15T08:00:00Z"}})");
        signIn({{"id", 7}});
        Window w(1280);
        QVERIFY(support::spinUntil([&] { return w.shell->shift().has_value(); }));
        QCOMPARE(w.shell->shift()->id(), 41);
        QVERIFY(w.shell->findChild<ShiftChip*>("deskShift"));
        // A failure keeps the shift it had.
        answer("/shifts/current", "{}", 500);
        Session::bumpData();
        // The second request is the one caused by bumpData(). Its failed reply needs the short
        // spin below to be handled, or the old shift would be there simply because nothing had
        // happened yet.
        QVERIFY(support::spinUntil([&] { return count("/shifts/current") == 2; }));
        support::spinFor(50);
        QCOMPARE(w.shell->shift()->id(), 41);
    }

    // Times on the manual clock: at 29 999 ms a resume does nothing, at 30 000 ms it raises the
    // version by one. At 59 000 ms it does nothing again, because just 29 000 ms have passed since
    // the refresh.
    void resumeRefresh() {
        support::ManualClock clock;
        signIn({{"id", 7}});
        Window w(1280);
        QVERIFY(settled());
        const int v0 = Session::dataVersion();
        const QString body0 = w.shell->tabBodyKey();
        // Taken as a base, so the test does not depend on how many /me requests the start has
        // made.
        const int me0 = count("/me");
        clock.advance(29'999);
        w.shell->didChangeAppLifecycleState(Qt::ApplicationActive);
        support::spinFor(50);
        QCOMPARE(Session::dataVersion(), v0);
        QCOMPARE(count("/me"), me0);
        // Other states never count.
        clock.advance(1);
        // The 30 seconds are now full, so the state is the one reason left for nothing to happen.
        // It must not use up the refresh either: the next active state still gets it.
        w.shell->didChangeAppLifecycleState(Qt::ApplicationInactive);
        QCOMPARE(Session::dataVersion(), v0);
        w.shell->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(Session::dataVersion(), v0 + 1);
        // The version rises during the call itself, while the request for /me goes out through the
        // event loop and has to be waited for.
        QVERIFY(support::spinUntil([&] { return count("/me") == me0 + 1; }));
        QVERIFY(w.shell->tabBodyKey() != body0);
        // The next 30 seconds start at that refresh.
        clock.advance(29'000);
        w.shell->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(Session::dataVersion(), v0 + 1);
    }

    // --- keyboard -----------------------------------------------------------------------

    void paletteKey_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("opens");
        const int ctrl = int(Qt::ControlModifier), meta = int(Qt::MetaModifier);
        const int down = int(QEvent::KeyPress), up = int(QEvent::KeyRelease);
        QTest::newRow("desk, Ctrl+K") << 1280 << down << int(Qt::Key_K) << ctrl << false << true;
        QTest::newRow("desk, Meta+K") << 1280 << down << int(Qt::Key_K) << meta << false << true;
        QTest::newRow("desk, repeated") << 1280 << down << int(Qt::Key_K) << ctrl << true << false;
        QTest::newRow("desk, released") << 1280 << up << int(Qt::Key_K) << ctrl << false << false;
        QTest::newRow("desk, K alone") << 1280 << down << int(Qt::Key_K) << 0 << false << false;
        QTest::newRow("desk, Ctrl+J") << 1280 << down << int(Qt::Key_J) << ctrl << false << false;
        QTest::newRow("phone, Ctrl+K") << 999 << down << int(Qt::Key_K) << ctrl << false << false;
    }
    void paletteKey() {
        QFETCH(int, width);
        QFETCH(int, type);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, repeat);
        QFETCH(bool, opens);
        signIn({{"id", 7}});
        Window w(width);
        // Placed inside the tab body, so the key is aimed at a widget deep in the window and the
        // shell has to take it before it gets there.
        auto* field = new RecField(w.shell->tabBody());
        field->show();
        QKeyEvent ev(QEvent::Type(type), key, Qt::KeyboardModifiers(mods), QString(), repeat);
        // Sent straight to the field, so the test needs neither keyboard focus nor an active
        // window. Event filters still run first, as for a real key.
        QApplication::sendEvent(field, &ev);
        support::spinFor(20);
        QCOMPARE(command_palette::isOpen(), opens);
        QCOMPARE(command_palette::openedCount(), opens ? 1 : 0);
        // A key the window does not take reaches the focused field as usual.
        if (type == int(QEvent::KeyPress)) QCOMPARE(field->presses, opens ? 0 : 1);
        if (opens) {
            // Open already: a second press opens nothing more.
            QKeyEvent again(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
            // Goes to the same field under the open palette. The count of openings stays at 1 and
            // the palette is still the top route.
            QApplication::sendEvent(field, &again);
            support::spinFor(20);
            QCOMPARE(command_palette::openedCount(), 1);
            QCOMPARE(w.root.top()->name(), QString("commandPalette"));
        }
    }

    // --- the rail's picked group ---------------------------------------------------------------

    void groupOf_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("key");  // "" none
        QTest::addColumn<int>("group");
        QTest::newRow("home") << int(AppTab::Home) << "" << 0;
        QTest::newRow("stock tab") << int(AppTab::Stock) << "" << 1;
        QTest::newRow("menu tab: settings") << int(AppTab::Menu) << "" << 3;
        QTest::newRow("page key") << int(AppTab::Home) << "navReports" << 2;
        QTest::newRow("page key of no group: the tab's group") << int(AppTab::Customers) << "tabProfile" << 0;
    }
    void groupOf() {
        QFETCH(int, tab);
        QFETCH(QString, key);
        QFETCH(int, group);
        // The column cannot hold a missing value, so "" is turned into one here; an empty key is a
        // different thing from no key.
        const auto k = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
        QCOMPARE(AppShell::_groupOf(AppTab(tab), app_shell::navTable(), k), group);
    }

    // The intake view runs on the kassa tab, yet the navigation has to point at the stock entry:
    // key navInventory in group 1, the group that the stock tab has in groupOf_data().
    void kassaIntakeSelectsStock() {
        signIn({{"id", 7}});
        Window w(1280);
        Shell::openKassa("intake");
        QVERIFY(support::spinUntil([&] { return w.shell->activeKey() == std::optional<QString>("navInventory"); }));
        QCOMPARE(w.shell->selectedGroup(), 1);
        QCOMPARE(w.shell->findChild<SideItem*>("side-navInventory")->property("selected").toBool(), true);
    }

    // Starts on Home, group 0, with group 1 picked. Once the pick is dropped, the selection
    // follows the current place again: 2 for the reports page, 0 for the customers tab or another
    // kassa view. Where nothing really moved, the pick stays and the selection is still 1.
    void pickedGroupDropped_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<int>("after");
        QTest::newRow("a page opens") << "page" << true << 2;
        QTest::newRow("another tab") << "tab" << true << 0;
        QTest::newRow("kassa view") << "view" << true << 0;
        QTest::newRow("the same tab again") << "same" << false << 1;
        QTest::newRow("data version") << "bump" << false << 1;
    }
    void pickedGroupDropped() {
        QFETCH(QString, change);
        QFETCH(bool, dropped);
        QFETCH(int, after);
        signIn({{"id", 7}});
        Window w(1280);
        QVERIFY(settled());
        // Trade picked on the rail while home is current.
        w.shell->findChild<DsTappable*>("rail-sideTrade")->tap();
        QCOMPARE(w.shell->pickedGroup(), std::optional<int>(1));
        QCOMPARE(w.shell->findChild<QLabel*>("sideTitle")->text(), QString("Savdo va ombor"));
        // Holds the task of an opened page while the checks run, since that task does not end
        // before the page closes. It is declared after the window and so destroyed before it.
        std::vector<QCoro::Task<void>> keep;
        if (change == "page") keep.push_back(Shell::openSub(w.shell, SubScreen::Reports));
        else if (change == "tab") Shell::goTab(AppTab::Customers);
        else if (change == "view") Shell::kassaView().setValue("history");
        else if (change == "same") Shell::goTab(AppTab::Home);
        else Session::bumpData();
        support::spinFor(30);
        QCOMPARE(!w.shell->pickedGroup().has_value(), dropped);
        QCOMPARE(w.shell->selectedGroup(), after);
        // Closes the page while the window still exists, and the spin below lets the waiting task
        // finish.
        if (change == "page") w.shell->deskNavigator()->pop();
        support::spinFor(20);
    }

    // The rail and the side panel are made anew as the first answers come (the
    // unread count here): a part held down at that moment keeps its tap.
    void pressHeldWhileAnswersArriveKeepsItsTap_data() {
        QTest::addColumn<QString>("part");
        QTest::newRow("rail group") << "rail-sideAccount";
        QTest::newRow("side panel's collapse") << "sideCollapse";
    }
    void pressHeldWhileAnswersArriveKeepsItsTap() {
        QFETCH(QString, part);
        // Shared and atomic because the reply handler waits on it while the test goes on, and may
        // still hold it after the test function has returned.
        auto open = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/me/notifications/unread", [open](const support::RecordedRequest&) {
            // Holds the reply back until the test opens it. The limit of 400 times 5 ms, about 2
            // s, lets the handler end by itself when a failed check leaves the flag unset.
            for (int i = 0; i < 400 && !*open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"count", 5}});
        });
        signIn({{"id", 7}});
        Window w(1280);
        // The unread request has arrived but is not answered yet, so the press below falls before
        // the rebuild that the answer may cause.
        QVERIFY(support::spinUntil([&] { return count("/me/notifications/unread") == 1 && count("/shifts/current") >= 1; }));
        support::spinFor(150);
        // A QPointer turns null when its widget is destroyed, which is how the test notices a part
        // that was made anew.
        QPointer<DsTappable> held = w.shell->findChild<DsTappable*>(part);
        QVERIFY(held && held->isVisible());
        QTest::mousePress(held, Qt::LeftButton, {}, held->rect().center());
        *open = true;
        // Makes sure the answer was handled while the button was down; a release before that would
        // test nothing.
        QVERIFY(support::spinUntil([&] { return w.shell->unread() == 5; }));
        support::spinFor(30);
        // Has to come before the release, which needs a living widget to go to.
        QVERIFY2(held, "the held part was made anew under the press");
        QTest::mouseRelease(held, Qt::LeftButton, {}, held->rect().center());
        if (part == "sideCollapse") {
            QVERIFY(support::spinUntil([&] { return w.shell->collapsed(); }));
        } else {
            QVERIFY(support::spinUntil([&] {
                // Looked up again on each try, as the panel and its title may have been replaced
                // since the last one.
                auto* title = w.shell->findChild<QLabel*>("sideTitle");
                return title && title->isVisible() && title->text() == QString("Hisob");
            }));
        }
    }

    void collapseAndExpand() {
        signIn({{"id", 7}});
        Window w(1280);
        // The same pointer is used after folding and after opening, so the panel must be hidden
        // and shown, not destroyed and made again.
        auto* side = w.shell->findChild<QWidget*>(TourKeys::side);
        QVERIFY(side->isVisible());
        auto* content = w.shell->findChild<QWidget*>(TourKeys::content);
        const int open = Shell::instance().bodyWidth;
        // Pins the starting width, so that the return to it at the end means the full layout of
        // rail and panel.
        QCOMPARE(open, 1280 - DeskRail::kWidth - DeskSidePanel::kWidth);
        w.shell->findChild<DsIconButton*>("sideCollapse")->tap();
        QVERIFY(side->isHidden());
        // The folded panel's room goes to the body, and the width told says so.
        QCOMPARE(Shell::instance().bodyWidth, 1280 - DeskRail::kWidth);
        QVERIFY(support::spinUntil([&] { return content->width() == Shell::instance().bodyWidth; }));
        // Picking a group opens the panel again.
        w.shell->findChild<DsTappable*>("rail-sideAccount")->tap();
        // Collapsed state, visibility and told width change within tap(); the content widget
        // follows when the layout runs.
        QVERIFY(!w.shell->collapsed());
        QVERIFY(side->isVisible());
        QCOMPARE(Shell::instance().bodyWidth, open);
        QVERIFY(support::spinUntil([&] { return content->width() == open; }));
        QCOMPARE(w.shell->findChild<QLabel*>("sideTitle")->text(), QString("Hisob"));
    }
};

// Makes the main() that runs the slots. The moc output is included after it because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TstAppShell)
#include "tst_app_shell.moc"
