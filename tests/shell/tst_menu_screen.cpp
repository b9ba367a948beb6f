// The menu's table of destinations (who sees what, the summary words, the
// counts, the support links), its section search, the group grid by width,
// the lite switch and the sign-out question.

#include "core/api.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "shell/menu_screen.h"
#include "shell/support_links.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/perf.h"
#include "ui/toast.h"

#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/outbox_seed.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// A shop record without an "employee" object, which is what makes the session an owner's in these
// tests. The type defaults to "oziq"; visibility() writes other types over it.
Json ownerShop(const char* type = "oziq") { return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}}; }
// The same shop seen by an employee: the "employee" object carries the permissions that the menu's
// table is filtered by. The shop's name stays beside the employee's, because the shop card shows
// both.
Json employeeShop(const QStringList& perms) {
    // Starts as an array so that an employee with no permissions gets an empty list; a default
    // Json would be null until the first push_back.
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"},
            {"employee", {{"id", 5}, {"name", "Dilnoza Karimova"}, {"permissions", list}}}};
}

// Flattens the visible entries in group order, then in entry order. The tests compare the result
// as a list, so a moved entry fails just as a missing one does.
QStringList visibleKeys(const QList<MenuGroup>& groups) {
    QStringList out;
    for (const MenuGroup& g : groups)
        for (const MenuEntry& e : g.visible()) out << e.key;
    return out;
}
QStringList groupKeys(const QList<MenuGroup>& groups) {
    QStringList out;
    for (const MenuGroup& g : groups) out << g.key;
    return out;
}
// Returns a reference into the list passed in, so the caller keeps that list alive in a variable
// while it uses the group.
const MenuGroup& groupOf(const QList<MenuGroup>& groups, const char* key) {
    for (const MenuGroup& g : groups)
        if (g.key == QLatin1String(key)) return g;
    // An unknown key yields one shared empty group: the reference stays valid after the return,
    // and the caller sees a group with no entries.
    static MenuGroup none;
    return none;
}
// Searches hidden entries too, unlike visibleKeys(), so a test can read visible == false from the
// result. The pointer leads into the caller's list and lasts only as long as that list; an unknown
// key gives nullptr.
const MenuEntry* entryOf(const QList<MenuGroup>& groups, const char* key) {
    for (const MenuGroup& g : groups)
        for (const MenuEntry& e : g.entries)
            if (e.key == QLatin1String(key)) return &e;
    return nullptr;
}

// Puts n sale records in the outbox, each 60'000 later than the one before, so no two share a
// time: with n = 3 the offsets are 0, 60'000 and 120'000. With n = 0 an empty list is seeded.
void queueOps(int n) {
    std::vector<Json> records;
    for (int i = 0; i < n; ++i)
        records.push_back(support::seedRecord({.kind = "sale", .label = QStringLiteral("Savdo"), .amount = 12000,
                                               .at = 1'765'800'000'000LL + i * 60'000}));
    support::seedOutbox(1, records);
}

// The menu as a window of the given width with a root navigator for its sheets.
struct MenuHost {
    Navigator root;
    MenuScreen* menu = new MenuScreen;
    // The order counts: the menu is the first page, so depth() is 1 while nothing lies over it,
    // and the size is set before show() so that the first layout already has the wanted width.
    // Tests that need a shop put it in the session before they build a host.
    explicit MenuHost(int width, int height = 900) {
        root.setFirst(menu);
        toast::navigatorKey().attach(&root);
        root.resize(width, height);
        root.show();
    }
    // The destructor body runs before the members are destroyed, so the global key lets go of the
    // navigator while it still exists. Two hosts must not overlap, or the older one's detach would
    // clear the key that the newer one attached.
    ~MenuHost() { toast::navigatorKey().detach(); }
    // Searches the whole tree under the navigator, so it reaches sheets and dialogs as well as the
    // menu. It returns nullptr when nothing matches, which lets the tests poll with it until a
    // sheet has opened.
    template <class T = QWidget>
    T* find(const QString& name) const {
        return root.findChild<T*>(name);
    }
};

// The entries an owner of an "oziq" shop sees, in table order across the six groups. The two
// support entries are absent because these calls pass no contacts. Other shop types are written as
// edits of this list, and an empty section search must return it whole.
const QStringList kOwnerOziq = {"navInventory", "modeIntake", "navCatalog", "navSuppliers", "navOrders", "tabKassa",
                                "modeHistory", "navScanner", "navReturns", "navShift", "tabCustomers", "tabAdd",
                                "navReminders", "navReports", "navExpenses", "navKpi", "navEmployees", "navBranches",
                                "navShop", "printers", "navLanguage", "navReferral", "navSettings", "pending", "navAi",
                                "navNotifications"};

} // namespace

// Each test slot with a matching _data slot runs once per row of it, and init() and cleanup()
// surround every such run. The tests work at two levels: some call the menu_screen and
// support_links functions directly on a session they have set, others build a MenuHost and drive
// the real widgets against the stub service. Network answers and most state changes arrive through
// the event loop, so those checks spin until a condition holds instead of reading at once.
class TstMenuScreen : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        support::resetAll();
        // The service must be up before the routes below are set on its stub. They are neutral
        // answers, no contacts and nothing unread; a test that needs others registers the same
        // route again before it builds its MenuHost, since the menu asks as soon as it is up.
        QVERIFY(startHomeAndService());
        stub->onJson("GET", "/public/support", Json::object());
        stub->onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub->onJson("GET", "/me", ownerShop());
    }
    void cleanup() {
        stopService();
    }

    // --- the table -------------------------------------------------------------------

    void visibility_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QStringList>("perms");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("owner, grocery") << "oziq" << false << QStringList() << kOwnerOziq
                                        << QStringList{"goods", "sales", "customers", "reports", "manage", "help"};
        QStringList phone = kOwnerOziq;
        // The position matters because the lists are compared in order: navShift is at index 9, so
        // navWarranty goes in at 10, still inside the sales group and before tabCustomers.
        phone.insert(phone.indexOf("navShift") + 1, "navWarranty");
        QTest::newRow("owner, phone shop: warranty") << "telefon" << false << QStringList() << phone
                                                     << QStringList{"goods", "sales", "customers", "reports", "manage", "help"};
        QStringList gold = kOwnerOziq;
        gold.removeAll("navCatalog");
        QTest::newRow("owner, gold shop: no catalog") << "oltin" << false << QStringList() << gold
                                                      << QStringList{"goods", "sales", "customers", "reports", "manage", "help"};
        // Four entries need no permission at all. They lie in two groups, so the other four groups
        // have nothing visible and must vanish from the grid.
        QTest::newRow("employee without rights") << "oziq" << true << QStringList()
                                                 << QStringList{"navShift", "navLanguage", "navSettings", "pending"}
                                                 << QStringList{"sales", "manage"};
        // Permissions from several areas at once: the goods and help groups come back with only
        // the entries these rights open, while customers and reports stay out.
        QTest::newRow("employee with settings, sales and stock")
            << "oziq" << true << QStringList{"settings", "pos", "stock", "intake"}
            << QStringList{"modeIntake", "navCatalog", "tabKassa", "modeHistory", "navScanner", "navShift", "navShop",
                           "printers", "navLanguage", "navSettings", "pending", "navNotifications"}
            << QStringList{"goods", "sales", "manage", "help"};
    }
    void visibility() {
        QFETCH(QString, type);
        QFETCH(bool, employee);
        QFETCH(QStringList, perms);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, groups);
        Json shop = employee ? employeeShop(perms) : ownerShop();
        // Set after the shop is built, since employeeShop() has no parameter for the type.
        shop["shop_type"] = type.toStdString();
        // menuGroups() takes no shop argument and reads the session, so the shop has to be stored
        // first.
        Session::updateShop(shop);
        const QList<MenuGroup> all = menu_screen::menuGroups();
        // The table has all six groups for everyone, even those with no visible entry;
        // shownGroups() is the step that drops the empty ones. That is why the two results are
        // checked separately.
        QCOMPARE(all.size(), 6);
        QCOMPARE(visibleKeys(all), visible);
        QCOMPARE(groupKeys(menu_screen::shownGroups(all)), groups);
    }

    void summaryAndCounts_data() {
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("telegram");
        QTest::addColumn<int>("unread");
        QTest::newRow("empty outbox, no support") << 0 << "" << "" << 0;
        QTest::newRow("three queued, both contacts, unread") << 3 << "+998712005050" << "zelmora_yordam" << 4;
        QTest::newRow("phone only") << 0 << "+998 71 200 50 50" << "" << 0;
        QTest::newRow("handle only, with its at-sign") << 1 << "" << "@zelmora_yordam" << 1;
    }
    void summaryAndCounts() {
        QFETCH(int, queued);
        QFETCH(QString, phone);
        QFETCH(QString, telegram);
        QFETCH(int, unread);
        Session::updateShop(ownerShop());
        queueOps(queued);
        // Confirms that the seeding took effect, so the comparisons with queued below test the
        // menu and not an outbox that stayed empty.
        QCOMPARE(Outbox::total(), queued);
        Json support = Json::object();
        // A missing contact is left out of the object altogether, the other form beside the empty
        // string that phoneLink() and telegramLink() pass.
        if (!phone.isEmpty()) support["phone"] = phone.toStdString();
        if (!telegram.isEmpty()) support["telegram"] = telegram.toStdString();
        const QList<MenuGroup> all = menu_screen::menuGroups(support, unread);

        const QString pendingLabel = QStringLiteral("Kutilayotgan amallar");
        const MenuGroup& manage = groupOf(all, "manage");
        // The pending entry stays in the sheet; the summary names it only with a queue.
        QVERIFY(manage.visible().last().key == QLatin1String("pending"));
        // The queue length travels in the entry's unread field, the same field that holds the
        // notification count, so badgeCount() can treat both alike.
        QCOMPARE(manage.visible().last().unread, queued);
        QCOMPARE(menu_screen::summaryLine(manage).contains(pendingLabel), queued > 0);
        // Nothing else in this group carries a count, so the card's badge equals the queue: three
        // queued operations give 3.
        QCOMPARE(menu_screen::badgeCount(manage), queued);
        QVERIFY(menu_screen::summaryLine(manage).contains(QStringLiteral("Printer, Til")));

        const MenuGroup& help = groupOf(all, "help");
        const QString word = QStringLiteral("Qo'llab-quvvatlash");
        const int contacts = int(!phone.isEmpty()) + int(!telegram.isEmpty());
        QCOMPARE(entryOf(all, "supportPhone")->visible, !phone.isEmpty());
        QCOMPARE(entryOf(all, "supportTelegram")->visible, !telegram.isEmpty());
        // Both contacts share one summary word, which must not repeat: two visible contacts still
        // give one occurrence, and none gives zero.
        QCOMPARE(menu_screen::summaryLine(help).count(word), contacts > 0 ? 1 : 0);
        QCOMPARE(menu_screen::badgeCount(help), unread);
        QCOMPARE(entryOf(all, "navNotifications")->unread, unread);

        // The sale group: the history's own word, and the scanner left out.
        const QString sales = menu_screen::summaryLine(groupOf(all, "sales"));
        QVERIFY(sales.contains(QStringLiteral("Tranzaksiyalar")));
        QVERIFY(!sales.contains(i18n::t(QStringLiteral("navScanner"))));
        // The commas on both sides prove that the short word stands alone between two others, and
        // is not part of a longer label.
        QVERIFY(menu_screen::summaryLine(groupOf(all, "goods")).contains(QStringLiteral(", Kirim, ")));
        for (const MenuGroup& g : all)
            if (g.key != QLatin1String("help") && g.key != QLatin1String("manage")) QCOMPARE(menu_screen::badgeCount(g), 0);
    }

    // Traced through: "a" gives Ombor, "b" is hidden and skipped, "c" repeats Ombor and is
    // dropped, "d" has an empty short word and so adds nothing despite its label, "e" gives Kirim.
    // The hidden "b" must not count as an earlier use of Kirim, or "e" would be lost.
    void summaryRepeatsNoWord() {
        MenuGroup g;
        g.entries = {{.key = "a", .label = "Ombor"}, {.key = "b", .label = "Kirim", .visible = false},
                     {.key = "c", .label = "Ombor"}, {.key = "d", .label = "X", .shortWord = QString()},
                     {.key = "e", .label = "Kirim"}};
        QCOMPARE(menu_screen::summaryLine(g), QString("Ombor, Kirim"));
    }

    // --- the support links -------------------------------------------------------------

    void phoneLink_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");  // "" none
        QTest::newRow("as stored") << "+998712005050" << "tel:+998712005050";
        QTest::newRow("spaced and dashed") << "+998 (71) 200-50-50" << "tel:+998712005050";
        // Only the digits survive, wherever they stand: 7 and 1 from the front and 2 from "ext=2"
        // make 712, and the plus sign is put before them.
        QTest::newRow("words around digits") << "tel:71;ext=2 evil" << "tel:+712";
        QTest::newRow("no digit") << "qo'ng'iroq qiling" << "";
        QTest::newRow("empty") << "" << "";
    }
    void phoneLink() {
        QFETCH(QString, phone);
        QFETCH(QString, link);
        const auto got = support_links::supportTelLink(phone);
        // An absent link is turned into an empty string so that it can be compared with the "" of
        // the data rows.
        QCOMPARE(got ? got->toString() : QString(), link);
        Session::updateShop(ownerShop());
        const auto groups = menu_screen::menuGroups({{"phone", phone.toStdString()}});
        // The entry follows the link and not the raw text: "qo'ng'iroq qiling" is not empty, yet
        // it holds no digit, so there is no link and the entry stays hidden.
        QCOMPARE(entryOf(groups, "supportPhone")->visible, !link.isEmpty());
    }

    void telegramLink_data() {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("link");  // "" none
        QTest::newRow("plain") << "zelmora_yordam" << "https://t.me/zelmora_yordam";
        QTest::newRow("at-sign") << "@zelmora_yordam" << "https://t.me/zelmora_yordam";
        // The shortest handle accepted. Five and thirty-two characters pass, four and thirty-three
        // do not, so both ends of the range are pinned from either side.
        QTest::newRow("five") << "abc_1" << "https://t.me/abc_1";
        QTest::newRow("thirty-two") << QString(32, 'a') << "https://t.me/" + QString(32, 'a');
        QTest::newRow("four") << "abcd" << "";
        QTest::newRow("thirty-three") << QString(33, 'a') << "";
        // One leading at-sign is dropped, as the row "at-sign" shows; the second then remains in
        // the handle and is not an accepted character.
        QTest::newRow("two at-signs") << "@@zelmora" << "";
        QTest::newRow("an address") << "https://evil.example/x" << "";
        QTest::newRow("a path") << "zelmora/../../login" << "";
        QTest::newRow("a query") << "zelmora?start=1" << "";
        QTest::newRow("blank inside") << "zelmora yordam" << "";
        QTest::newRow("cyrillic") << "зелмора_ёрдам" << "";
        QTest::newRow("empty") << "" << "";
    }
    void telegramLink() {
        QFETCH(QString, handle);
        QFETCH(QString, link);
        const auto got = support_links::supportTelegramLink(handle);
        QCOMPARE(got ? got->toString() : QString(), link);
        Session::updateShop(ownerShop());
        const auto groups = menu_screen::menuGroups({{"telegram", handle.toStdString()}});
        QCOMPARE(entryOf(groups, "supportTelegram")->visible, !link.isEmpty());
    }

    void supportEntriesOpenTheSafeLinks() {
        auto launcher = std::make_shared<support::RecordingLauncher>();
        // Installed before any entry is opened, so the links are recorded here and do not reach
        // the desktop.
        platform::setUrls(launcher);
        Session::updateShop(ownerShop());
        const auto groups = menu_screen::menuGroups({{"phone", "+998 71 200 50 50"}, {"telegram", "@zelmora_yordam"}});
        const MenuEntry* phone = entryOf(groups, "supportPhone");
        // The label keeps the number as it was written, spaces included, while the link opened
        // below has them removed.
        QVERIFY(phone->label.endsWith(QStringLiteral(": +998 71 200 50 50")));
        phone->open(nullptr);
        entryOf(groups, "supportTelegram")->open(nullptr);
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 2; }));
        QCOMPARE(launcher->opened[0].toString(), QString("tel:+998712005050"));
        QCOMPARE(launcher->opened[1].toString(), QString("https://t.me/zelmora_yordam"));
    }

    // --- the section search ---------------------------------------------------------

    void sectionSearch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("keys");
        const QString reports = i18n::t(QStringLiteral("navReports"));
        QTest::newRow("empty: every entry") << "" << kOwnerOziq;
        // A query of blanks is trimmed to nothing and so counts as no filter, not as a search for
        // spaces.
        QTest::newRow("blank: every entry") << "   " << kOwnerOziq;
        QTest::newRow("upper case and padded") << "  " + i18n::t("navSuppliers").toUpper() + " " << QStringList{"navSuppliers"};
        QTest::newRow("a part of a label") << "printer" << QStringList{"printers"};
        // The word is the title of a group. Only entry labels are searched, so it finds nothing
        // and does not bring up the group's entries.
        QTest::newRow("a group title only") << "Boshqaruv" << QStringList();
        QTest::newRow("nothing") << "qwertyuiop" << QStringList();
    }
    void sectionSearch() {
        QFETCH(QString, query);
        QFETCH(QStringList, keys);
        Session::updateShop(ownerShop());
        QStringList got;
        for (const MenuEntry& e : menu_screen::sectionMatches(menu_screen::shownGroups(menu_screen::menuGroups()), query))
            got << e.key;
        QCOMPARE(got, keys);

        // The sheet lists the same rows as the text is typed.
        MenuHost h(390);
        h.find<DsIconButton>("menuSearch")->tap();
        QVERIFY(support::spinUntil([&] { return h.find<SearchField>("sectionSearchField") != nullptr; }));
        auto* field = h.find<SearchField>("sectionSearchField");
        // The rows are read straight after the typing without a wait, so the sheet has to filter
        // within the key handling itself. The empty query types nothing and checks the list as it
        // first opens.
        QTest::keyClicks(field->edit(), query);
        QStringList rows;
        for (auto* r : h.root.findChildren<DsListRow*>())
            if (r->objectName().startsWith(QLatin1String("sectionEntry-")) && r->parentWidget())
                rows << r->objectName().mid(13);
        QCOMPARE(rows, keys);
    }

    void sectionSearchRunsTheEntryAfterClosing() {
        Session::updateShop(ownerShop());
        MenuHost h(390);
        h.find<DsIconButton>("menuSearch")->tap();
        QVERIFY(support::spinUntil([&] { return h.find<SearchField>("sectionSearchField") != nullptr; }));
        QTest::keyClicks(h.find<SearchField>("sectionSearchField")->edit(), QStringLiteral("kassa"));
        auto* row = h.find<DsListRow>("sectionEntry-tabKassa");
        QVERIFY(row);
        // Stays -1 if the shell never signals, so a missing signal fails the comparison below
        // instead of passing by chance.
        int depthWhenActed = -1;
        QObject listening;  // the connection ends with this test: it captures locals
        connect(&Shell::instance(), &Shell::changed, &listening, [&] { depthWhenActed = h.root.depth(); });
        row->tap();
        QVERIFY(support::spinUntil([&] { return Shell::instance().tab == AppTab::Kassa; }));
        // Depth 1 means the menu alone: the sheet was already gone when the tab changed. Were the
        // entry run first, the sheet would still be on the stack and the depth would be 2.
        QCOMPARE(depthWhenActed, 1);
    }

    // --- the screen ------------------------------------------------------------------

    void gridByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("five");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // The column count turns at 600 pixels: six groups make 2 by 3 below it and 3 by 2 from it
        // on. Five groups need the same number of rows, with one cell left over.
        QTest::newRow("599, six groups") << 599 << false << 2 << 3;
        QTest::newRow("600, six groups") << 600 << false << 3 << 2;
        QTest::newRow("600, five groups: one empty cell") << 600 << true << 3 << 2;
        QTest::newRow("599, five groups: one empty cell") << 599 << true << 2 << 3;
    }
    void gridByWidth() {
        QFETCH(int, width);
        QFETCH(bool, five);
        QFETCH(int, columns);
        QFETCH(int, rows);
        Session::updateShop(five ? employeeShop({"pos", "inventory", "customers", "reports", "settings"}) : ownerShop());
        MenuHost h(width);
        // Lets the layout settle, since the sizes of the cards are measured below.
        support::spinFor(30);
        QCOMPARE(h.menu->columns(), columns);
        QCOMPARE(h.menu->shown().size(), five ? 5 : 6);
        QGridLayout* grid = h.menu->grid();
        QCOMPARE(grid->rowCount(), rows);
        QVERIFY(h.root.findChild<QWidget*>("launcher-grid"));
        const QWidget* first = grid->itemAtPosition(0, 0)->widget();
        for (int i = 0; i < h.menu->shown().size(); ++i) {
            // Cards fill the grid row by row. With 3 columns, card 4 is at row 4 / 3 = 1, column 4
            // % 3 = 1, so with five groups the free cell is the last one, row 1, column 2.
            const QWidget* card = grid->itemAtPosition(i / columns, i % columns)->widget();
            // Every card keeps one width, the last row's too; a row shares its tallest height.
            QVERIFY(qAbs(card->width() - first->width()) <= 1);
            QCOMPARE(card->height(), grid->itemAtPosition(i / columns, 0)->widget()->height());
        }
        const int cells = columns * rows;
        QCOMPARE(cells - int(h.menu->shown().size()), five ? 1 : 0);
        if (five) QVERIFY(!grid->itemAtPosition(rows - 1, columns - 1));
        // Crossing the mark changes the columns of the same screen.
        h.root.resize(width == 600 ? 599 : 600, 900);
        support::spinFor(30);
        QCOMPARE(h.menu->columns(), width == 600 ? 2 : 3);
    }

    void loadsFeedTheGrid() {
        stub->onJson("GET", "/public/support", {{"phone", "+998712005050"}, {"telegram", "zelmora_yordam"}});
        stub->onJson("GET", "/me/notifications/unread", {{"count", 3}});
        Session::updateShop(ownerShop());
        MenuHost h(390);
        // The two answers come separately and in either order, so both are awaited before the card
        // is read.
        QVERIFY(support::spinUntil([&] { return h.menu->unread() == 3 && !h.menu->support().empty(); }));
        support::spinFor(20);
        auto* help = h.find<QWidget>("menuGroup-help");
        QVERIFY(help);
        auto* badge = help->findChild<DsBadge*>("menuGroupBadge");
        QVERIFY(badge);
        QCOMPARE(badge->text(), QString("3"));
        QVERIFY(help->findChild<QLabel*>("menuGroupSummary")->text().contains("Qo'llab-quvvatlash"));
    }

    // A card held while the menu's counts arrive keeps its tap: the grid is built anew only after
    // the release (it was built under the finger and the tap was lost).
    void cardHeldWhileCountsArriveKeepsItsTap() {
        // Shared with the reply handler, which may still be waiting when the test function has
        // returned; atomic because the handler is written to wait while the test runs on.
        auto open = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/me/notifications/unread", [open](const support::RecordedRequest&) {
            // Holds the answer back until the card is pressed, but for no more than 400 × 5 ms,
            // about two seconds, so a test that stops early does not hang the service.
            for (int i = 0; i < 400 && !*open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"count", 4}});
        });
        Session::updateShop(ownerShop());
        MenuHost h(390);
        // The count is asked for and held; the support contacts have answered.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/notifications/unread").size() == 1; }));
        // Time for the contacts to reach the grid, so that any rebuild they cause is over before
        // the card is picked up.
        support::spinFor(150);
        // A QPointer turns null when its widget is deleted. That is how the check after the answer
        // tells a card that survived from one that was replaced.
        QPointer<DsTappable> card = h.find<DsTappable>("menuGroup-sales");
        QVERIFY(card);
        QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
        *open = true;
        // The count is already stored while the button is still down; only the rebuilding of the
        // grid has to wait.
        QVERIFY(support::spinUntil([&] { return h.menu->unread() == 4; }));
        support::spinFor(30);
        QVERIFY2(card, "the held card was built anew under the press");
        QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
        // The release still counts as a tap: the group's sheet lies over the menu.
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        // Then the grid follows the answer.
        QVERIFY(support::spinUntil([&] {
            auto* badge = h.find<DsBadge>("menuGroupBadge");
            return badge && badge->text() == QString("4");
        }));
    }

    // Two cards to a row on a phone: the help card's count beside its title
    // left "Помощь" cut to "Помо…"; the count sits on the icon's corner.
    void helpTitleWholeWithItsCount_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("uz") << "uz";
        QTest::newRow("uz_cyrl") << "uz_cyrl";
        QTest::newRow("ru") << "ru";
    }
    void helpTitleWholeWithItsCount() {
        QFETCH(QString, lang);
        stub->onJson("GET", "/me/notifications/unread", {{"count", 3}});
        Session::updateShop(ownerShop());
        I18n::setLang(lang);  // after the shop, whose load sets its own language
        MenuHost h(390);
        QVERIFY(support::spinUntil([&] { return h.menu->unread() == 3; }));
        support::spinFor(20);
        auto* help = h.find<QWidget>("menuGroup-help");
        QVERIFY(help);
        // The badge must be there first, otherwise the title would be measured without the count
        // that competes for its room.
        QVERIFY(help->findChild<DsBadge*>("menuGroupBadge"));
        auto* title = help->findChild<DsElidedText*>("menuGroupTitle");
        QVERIFY(title);
        QCOMPARE(title->text(), i18n::tx(QStringLiteral("Yordam"), QStringLiteral("Помощь")));
        QVERIFY2(!title->isCut(), qPrintable(title->shownText()));
        I18n::setLang(QStringLiteral("uz"));
    }

    void failedLoadsKeepTheDefaults() {
        // Two kinds of failure: an error status with a JSON body, and a successful status whose
        // body is not JSON. Neither may change the menu or show a badge.
        stub->onJson("GET", "/public/support", {{"error", "down"}}, 500);
        stub->on("GET", "/me/notifications/unread",
                 [](const support::RecordedRequest&) { return support::StubReply::text("<html>", 200, "text/html"); });
        Session::updateShop(ownerShop());
        MenuHost h(390);
        QVERIFY(support::spinUntil([&] {
            return stub->requestsTo("GET", "/public/support").size() == 1 &&
                   stub->requestsTo("GET", "/me/notifications/unread").size() == 1;
        }));
        // Zero and empty are also the starting values, so the answers need time to be handled;
        // checking at once would prove nothing.
        support::spinFor(100);
        QCOMPARE(h.menu->unread(), 0);
        QVERIFY(h.menu->support().empty());
        QVERIFY(!h.find<QWidget>("menuGroup-help")->findChild<DsBadge*>("menuGroupBadge"));
    }

    void unreadOnlyWithTheNotificationsRight() {
        Session::updateShop(employeeShop({"pos"}));
        MenuHost h(390);
        // The contacts request shows that the menu has begun its loads. Only then does the absence
        // of the unread request mean that it was withheld, and not that it was still to come.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/public/support").size() == 1; }));
        support::spinFor(60);
        QCOMPARE(int(stub->requestsTo("GET", "/me/notifications/unread").size()), 0);
    }

    void shopCard_data() {
        QTest::addColumn<int>("who");  // 0 owner, 1 employee, 2 no shop
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("mark");
        QTest::newRow("owner") << 0 << "Baraka do'koni" << "Profil va sozlamalar" << "menuLogoMark";
        QTest::newRow("employee") << 1 << "Dilnoza Karimova" << "" << "menuEmployeeGlyph";
        QTest::newRow("no shop") << 2 << "Zelmora" << "Profil va sozlamalar" << "menuLogoMark";
    }
    void shopCard() {
        QFETCH(int, who);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, mark);
        // The third case sets no shop at all and relies on the reset in init().
        if (who == 0) Session::updateShop(ownerShop());
        if (who == 1) Session::updateShop(employeeShop({"pos"}));
        MenuHost h(390);
        QCOMPARE(h.find<DsElidedText>("menuShopTitle")->text(), title);
        // The employee's subtitle contains a translated word, so it is put together here and the
        // data row leaves it empty.
        const QString expectedSub =
            who == 1 ? i18n::t(QStringLiteral("employeeMode")) + QStringLiteral(" · Baraka do'koni") : subtitle;
        QCOMPARE(h.find<DsElidedText>("menuShopSubtitle")->text(), expectedSub);
        QVERIFY(h.find<QWidget>(mark));
    }

    void branchCardFollowsCanSwitch() {
        Json shop = ownerShop();
        // Two branches, one of them current, leave one to switch to, so the row is shown.
        shop["group"] = {{"branches", Json::array({{{"id", 1}, {"current", true}}, {{"id", 2}, {"name", "Yunusobod"}}})}};
        Session::updateShop(shop);
        {
            MenuHost h(390);
            QVERIFY(h.find<DsListRow>("menuBranchSwitch"));
            int asked = 0;
            // Replaces the sheet with a coroutine that only counts, so the test sees that the tap
            // asks for it without opening one.
            app_shell::setBranchSwitchSheet([&asked](QWidget*, std::optional<JsonView>) -> QCoro::Task<void> {
                ++asked;
                co_return;
            });
            h.find<DsListRow>("menuBranchSwitch")->tap();
            QVERIFY(support::spinUntil([&] { return asked == 1; }));
        }
        // With the second branch closed, the current one is the only one left and the row must go.
        // The first host has ended with its block by now, so its detach cannot disturb the new
        // one.
        shop["group"]["branches"][1]["closed"] = true;
        Session::updateShop(shop);
        MenuHost h(390);
        QVERIFY(!h.find<DsListRow>("menuBranchSwitch"));
    }

    void liteSwitchAndRow() {
        Perf::setLite(false);
        MenuHost h(390);
        // Looks the switch up anew at each call, so it reads whatever widget currently bears the
        // name.
        auto liteOn = [&] { return h.find<QWidget>("menuLiteSwitch")->property("on").toBool(); };
        QVERIFY(!liteOn());
        // The switch itself.
        static_cast<DsTappable*>(h.find<QWidget>("menuLiteSwitch"))->tap();
        // One tap must flip the setting once. The switch belongs to a row that toggles as well,
        // and if both acted the setting would be back where it began.
        QVERIFY(Perf::lite());
        QVERIFY(support::spinUntil(liteOn));
        // The row elsewhere.
        h.find<DsListRow>("menuLiteRow")->tap();
        QVERIFY(!Perf::lite());
        QVERIFY(support::spinUntil([&] { return !liteOn(); }));
        // A change made elsewhere.
        Perf::setLite(true);
        QVERIFY(support::spinUntil(liteOn));
    }

    void logout_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }
    void logout() {
        QFETCH(bool, accept);
        support::await(Session::loginSuccess(QStringLiteral("tok"), ownerShop()));
        QVERIFY(Session::authed());
        // Puts the shell somewhere other than Home, so that the return to Home after signing out
        // can be seen.
        Shell::goTab(AppTab::Menu);
        MenuHost h(390);
        h.find<DsListRow>("menuLogout")->tap();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        auto* ok = h.find<QPushButton>("dialogOk");
        QCOMPARE(ok->text(), i18n::t(QStringLiteral("logoutBtn")));
        QCOMPARE(ok->property("danger").toBool(), true);
        // No message under the title.
        QCOMPARE(h.root.top()->widget()->findChildren<QLabel*>().size(), 1);
        int tabAtLogout = -1;
        QObject listening;  // the connection ends with this test: it captures locals
        // Records which tab was current when the session announced its change, which the end state
        // alone cannot show.
        connect(&Session::instance(), &Session::changed, &listening, [&] { tabAtLogout = int(Shell::instance().tab); });
        QTest::mouseClick(accept ? ok : h.find<QPushButton>("dialogCancel"), Qt::LeftButton);
        // Either button must close the question, leaving the menu as the only page.
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1; }));
        support::spinFor(20);
        // Declining leaves both the session and the Menu tab as they were; accepting ends the
        // session and leads Home.
        QCOMPARE(Session::authed(), !accept);
        QCOMPARE(Shell::instance().tab, accept ? AppTab::Home : AppTab::Menu);
        // The shell was back home before the session told anyone.
        if (accept) QCOMPARE(tabAtLogout, int(AppTab::Home));
    }
};

// Supplies main() with an application object and runs the slots above. The .moc include after it
// is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstMenuScreen)
#include "tst_menu_screen.moc"
