// The quick-actions sheet by permissions and its order of closing and acting,
// the branches a shop can switch to, and the branch switch opener.

#include "core/session.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "ui/ds_controls.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include "support/json_metatype.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <QtTest>

namespace {

// The shop JSON has no "employee" object, and that absence is what makes the session the owner's
// in these tests. The permission rules then hide nothing.
Json owner() { return {{"id", 1}, {"name", "Baraka do'koni"}}; }
// The same shop seen by an employee. The list starts as Json::array(), so no permissions gives an
// explicit empty array and not null.
Json employeeWith(const QStringList& perms) {
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 5}, {"name", "Dilnoza"}, {"permissions", list}}}};
}

// A page on the root navigator, from which the sheet is opened.
struct QuickHost {
    Navigator root;
    QWidget* page = new QWidget;
    QuickHost() {
        root.setFirst(page);
        // The navigator key is global, while the sheet is opened with just a page. Attaching it
        // here ties the key to this host's root, whose depth the tests then read.
        toast::navigatorKey().attach(&root);
        root.resize(390, 800);
        root.show();
    }
    // The destructor body runs before the members are destroyed, so the global key lets go of root
    // while root still exists.
    ~QuickHost() { toast::navigatorKey().detach(); }
    QList<DsCard*> cards() const {
        QList<DsCard*> out;
        // The search is recursive, so cards are found however deep the sheet nests them. The name
        // prefix keeps out other DsCard widgets, and the pointers stay owned by the widget tree.
        for (auto* c : root.findChildren<DsCard*>())
            if (c->objectName().startsWith(QLatin1String("quick-"))) out << c;
        return out;
    }
};

// The shop has id 1, so a branch with id 1 is the shop itself. With employee set, the employee
// gets an empty permission list.
Json groupShop(const std::vector<Json>& branches, bool employee = false) {
    Json list = Json::array();
    for (const Json& b : branches) list.push_back(b);
    Json shop = {{"id", 1}, {"name", "Baraka do'koni"}, {"group", {{"branches", list}}}};
    if (employee) shop["employee"] = {{"id", 5}, {"name", "Dilnoza"}, {"permissions", Json::array()}};
    return shop;
}

} // namespace

// QObject has to be the first base, as moc requires. CleanCase supplies beginCase and endCase,
// which Qt Test runs through init and cleanup around each data row, not just each function.
class TstQuickActions : public QObject, public support::CleanCase {
    Q_OBJECT

private slots:
    void init() {
        beginCase();
    }
    void cleanup() { endCase(); }

    void cardsFollowPermissions_data() {
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QStringList>("perms");
        QTest::addColumn<QStringList>("cards");
        const QStringList all = {"quick-modeSale", "quick-tabAdd", "quick-modeIntake", "quick-navReturns"};
        // The owner's permission list is empty too, yet four cards are expected: the flag in the
        // first column decides which shop is built, and for the owner the list goes unused.
        QTest::newRow("owner: all four") << false << QStringList() << all;
        QTest::newRow("pos only: the sale card") << true << QStringList{"pos"} << QStringList{"quick-modeSale"};
        QTest::newRow("debts and returns") << true << QStringList{"debt_add", "pos_return"}
                                           << QStringList{"quick-tabAdd", "quick-navReturns"};
        QTest::newRow("nothing: an empty grid") << true << QStringList() << QStringList();
    }
    void cardsFollowPermissions() {
        QFETCH(bool, employee);
        QFETCH(QStringList, perms);
        QFETCH(QStringList, cards);
        // The shop must be set before the sheet opens, because showQuickActions gets no
        // permissions and takes them from the session.
        Session::updateShop(employee ? employeeWith(perms) : owner());
        QuickHost h;
        nav::showQuickActions(h.page);
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        QStringList shown;
        for (auto* c : h.cards()) shown << c->objectName();
        // Lists are compared in order, so this checks the sequence of the cards as well as which
        // ones are there.
        QCOMPARE(shown, cards);
        // The grid is the tour's target and takes only the height of its rows.
        // An empty grid has no height: it is registered but not shown.
        QVERIFY(support::spinUntil([] { return TourTargets::exists(QStringLiteral("quick-sheet")); }));
        QWidget* grid = TourTargets::all(QStringLiteral("quick-sheet")).last()->widget();
        // With cards, the lookup must resolve to this grid; with none, it must not, although all()
        // still lists the grid. The inequality of the two booleans covers both cases.
        QVERIFY(support::spinUntil([&] { return (TourTargets::widgetOf(QStringLiteral("quick-sheet")) == grid) != cards.isEmpty(); }));
        // At width 368 a card is (368 - 8) / 2 = 180 wide and int(180 / 2.2) = 81 high. Four cards
        // make two rows, 2 * 81 + 8 = 170; one or two cards make one row, 81. Zero cards needs its
        // own branch, since the formula would give -8.
        QCOMPARE(grid->heightForWidth(368), cards.isEmpty() ? 0 : int((cards.size() + 1) / 2) * int(180 / 2.2) +
                                                                   int((cards.size() + 1) / 2 - 1) * 8);
        for (auto* c : h.cards()) {
            // Two columns of cards 2.2 times as wide as high.
            QCOMPARE(c->width(), (grid->width() - 8) / 2);
            QCOMPARE(c->height(), int(c->width() / 2.2));
        }
    }

    void returnIconIsRed() {
        Session::updateShop(owner());
        QuickHost h;
        nav::showQuickActions(h.page);
        QVERIFY(support::spinUntil([&] { return h.cards().size() == 4; }));
        for (auto* c : h.cards()) {
            auto* icon = c->findChild<AppIcon*>();
            QVERIFY(icon);
            QCOMPARE(icon->iconSize(), 38.0);
            const bool ret = c->objectName() == QLatin1String("quick-navReturns");
            // Comparing two booleans checks both directions: the returns icon is red and the other
            // three are not.
            QCOMPARE(icon->colorName() == QLatin1String("red"), ret);
        }
    }

    void saleCardClosesThenOpensKassa() {
        Session::updateShop(employeeWith({"pos"}));
        QuickHost h;
        nav::showQuickActions(h.page);
        QVERIFY(support::spinUntil([&] { return h.cards().size() == 1; }));
        // The start value -1 is no possible depth, so the check below also fails if the signal
        // never comes.
        int depthWhenActed = -1;
        QObject listening;  // the connection ends with this test: it captures locals
        auto c = connect(&Shell::instance(), &Shell::changed, &listening, [&] { depthWhenActed = h.root.depth(); });
        h.cards().first()->tap();
        QVERIFY(support::spinUntil([&] { return Shell::instance().tab == AppTab::Kassa; }));
        disconnect(c);
        // Depth 1 at the moment the shell changed means the sheet had already left the navigator.
        // Acting first would have recorded 2.
        QCOMPARE(depthWhenActed, 1);
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
        QCOMPARE(Shell::instance().scanNonce, 1);
        QCOMPARE(h.root.depth(), 1);
    }

    void switchTargets_data() {
        QTest::addColumn<Json>("shop");
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<bool>("can");
        const Json self = {{"id", 1}, {"name", "Chilonzor"}, {"current", true}};
        QTest::newRow("no group") << Json{{"id", 1}, {"name", "Baraka"}} << QList<int>{} << false;
        QTest::newRow("group without a list") << Json{{"id", 1}, {"group", Json::object()}} << QList<int>{} << false;
        QTest::newRow("group is not a map") << Json{{"id", 1}, {"group", "x"}} << QList<int>{} << false;
        // The shop itself stays in the list of targets, so a list holding just id 1 offers nowhere
        // to go and canSwitch is false.
        QTest::newRow("itself and a closed one")
            << groupShop({self, {{"id", 2}, {"name", "Yunusobod"}, {"closed", true}}}) << QList<int>{1} << false;
        QTest::newRow("itself and a blocked one")
            << groupShop({self, {{"id", 2}, {"blocked", true}}}) << QList<int>{1} << false;
        QTest::newRow("itself and an open one: owner")
            << groupShop({self, {{"id", 2}, {"name", "Yunusobod"}}}) << QList<int>{1, 2} << true;
        // The branches are those of the row above and so are the targets. The employee object
        // alone turns canSwitch to false.
        QTest::newRow("itself and an open one: employee")
            << groupShop({self, {{"id", 2}, {"name", "Yunusobod"}}}, true) << QList<int>{1, 2} << false;
        // The text "true" counts as closed, while null and false do not, so 4 drops out. The ids
        // 3, 2 stay unsorted, and neither is the shop's own id 1.
        QTest::newRow("server order, flags as text and null")
            << groupShop({{{"id", 3}, {"closed", nullptr}}, {{"id", 2}, {"blocked", false}}, {{"id", 4}, {"closed", "true"}}})
            << QList<int>{3, 2} << true;
        QTest::newRow("only itself") << groupShop({self}) << QList<int>{1} << false;
    }
    void switchTargets() {
        QFETCH(Json, shop);
        QFETCH(QList<int>, targets);
        QFETCH(bool, can);
        const std::optional<JsonView> view = JsonView(shop);
        QList<int> ids;
        for (const GroupShop& b : nav::switchTargets(view)) ids << int(b.id());
        QCOMPARE(ids, targets);
        QCOMPARE(nav::canSwitch(view), can);
    }
    void noShopCannotSwitch() {
        QVERIFY(nav::switchTargets(std::nullopt).isEmpty());
        QVERIFY(!nav::canSwitch(std::nullopt));
    }

    void branchSwitchOpensTheSheetForTheShop() {
        QList<QString> asked;
        app_shell::setBranchSwitchSheet([&asked](QWidget*, std::optional<JsonView> shop) -> QCoro::Task<void> {
            asked << (shop ? shop->s("name") : QString("<none>"));
            co_return;
        });
        QWidget ctx;
        support::await(app_shell::showBranchSwitch(&ctx));
        QVERIFY(asked.isEmpty());
        Session::updateShop(owner());
        support::await(app_shell::showBranchSwitch(&ctx));
        QCOMPARE(asked, QList<QString>{"Baraka do'koni"});
    }
};

// The macro supplies main() with the application object that widgets need. The .moc include must
// follow, because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TstQuickActions)
#include "tst_quick_actions.moc"
