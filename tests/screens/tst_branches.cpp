// The branches page and its actions: the layout by window and content width,
// the desk sub-title, the cap notes, the loads, the busy labels; the raw bodies
// of the writes, the sheet's buttons per row, each road of a reopen, declined
// questions, dismissal while busy, failures with and without an answer; and
// the owner's whole road at 1280 against the demo service.
#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/branches/branches_page.h"
#include "screens/branches/branches_state.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/pull_refresh.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/page_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <thread>

using support::RecordedRequest;
using support::StubReply;

namespace {

// Flags are written after the defaults, so a flag with the same key replaces the default and a new
// key is added. For example {{"employees", 3}} turns 2 into 3, while {{"closed", true}} adds a key
// that other rows lack. A plain row therefore carries no is_main, current, closed or blocked at
// all, and the code under test has to read those as false.
Json brRow(int64_t id, const char* name, Json flags = Json::object()) {
    Json r = {{"id", id}, {"name", name}, {"address", "Toshkent"}, {"employees", 2}, {"pending_transfers", 0}};
    for (auto it = flags.begin(); it != flags.end(); ++it) r[it.key()] = it.value();
    return r;
}

// Main (current), an open branch, a closed one and a blocked one.
Json brInfo(bool canCreate = true, int max = 5) {
    // The order of the rows matters: tests change this answer by index, so shops[1] has to stay
    // branch 2 and shops[2] branch 3. Branch 2 carries 2 pending transfers, which turns its close
    // button off; a test that closes it sets the count to 0 first.
    return {{"shops", Json::array({brRow(1, "Baraka Chilonzor", {{"is_main", true}, {"current", true}}),
                                   brRow(2, "Baraka Yunusobod", {{"employees", 3}, {"pending_transfers", 2}}),
                                   brRow(3, "Baraka Sergeli", {{"closed", true}}),
                                   brRow(4, "Baraka Olmazor", {{"blocked", true}})})},
            {"current_id", 1}, {"can_create", canCreate}, {"max_branches", max}};
}

// Drops index 3, the blocked row, and leaves ids 1 to 3. An odd number of cards leaves half of the
// last grid row open, and that half is what the grid test looks at.
Json threeShops(bool canCreate) {
    Json j = brInfo(canCreate);
    j["shops"].erase(j["shops"].begin() + 3);
    return j;
}

using Window = support::PageWindow<BranchesPage>;

// Looks at the top route alone, so it gives null while the sheet is still on top. The question
// opens some time after the tap, so callers spin until this is non-null before they click one of
// its buttons.
QWidget* dialogOf(Navigator& root) {
    Route* top = root.top();
    return top && top->name() == QLatin1String("confirm") ? top->panel() : nullptr;
}

// Searches by object name through all descendants and returns the first match that is visible on
// screen. Widgets that exist but are hidden, themselves or through a parent, are passed over, so a
// null result means "not shown" and not "never built".
template <class T = QWidget>
T* shown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

// Each slot starts its own stub service, signs in, mounts the page in a window and then compares
// two sides: what the widgets show and which requests the stub recorded. Qt Test calls init() and
// cleanup() around every data row, so rows don't share a service. The _data slots run before the
// init() of their function, so texts they take from i18n::t use the language in force at that
// moment.
class TstBranches : public QObject, public support::ServiceFixture {
    Q_OBJECT

    bool signIn(const Json& info) {
        // The service has to run before routes can be set on it, and the routes have to be there
        // before the session starts. The /me/branches answer stays registered, so each later
        // reload gets the same info until a test replaces the route or makes it fail.
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", {{"id", 1}, {"name", "Baraka Chilonzor"}});
        stub->onJson("GET", "/me/branches", info);
        Session::init();
        support::await(Session::loginSuccess("tok-1", Json{{"id", 1}, {"name", "Baraka Chilonzor"}}));
        // Forgets what signing in asked for, so the request counts in the tests begin with the
        // page's own first load.
        stub->clearRequests();
        return true;
    }
    static bool loaded(Window& w) {
        // Holds once the info is in and the scroll area exists. It can't be used to wait for a
        // reload: the old info stays in place meanwhile, so this would be true at once. Tests that
        // wait for a reload count GET requests instead.
        return support::spinUntil([&] { return w.page->state()->info.has_value() && w.find("branchesScroll"); });
    }
    static BranchesState* st(Window& w) { return w.page->state(); }
    // The sheet of a row, opened from its card.
    QWidget* openSheet(Window& w, int64_t id) {
        // Goes through a real tap on the card. The result of the wait is dropped on purpose of the
        // second lookup: if the sheet did not appear in time that lookup gives null, and callers
        // catch it with QVERIFY.
        w.tap(QString("branchCard-%1").arg(id));
        support::spinUntil([&] { return shown(&w.root, "branchSheet") != nullptr; });
        return shown(&w.root, "branchSheet");
    }

private slots:
    void init() { support::resetAll(); }
    // Qt Test runs this also after a row whose check failed and returned early, so the service of
    // one row is stopped before the next row starts another.
    void cleanup() { stopService(50); }

    // ---- rules ---------------------------------------------------------------

    void deskSubtitle_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Json>("shops");
        QTest::addColumn<QString>("sub");
        // Six rows in all: id 1 is the main shop and ids 2 to 6 are branches. The main shop is not
        // counted among the branches, so the expected number is 5.
        Json five = Json::array({brRow(1, "A", {{"is_main", true}})});
        for (int i = 2; i <= 6; ++i) five.push_back(brRow(i, "B"));
        // No row here has is_main, so the main count is 0 and all 21 rows count as branches.
        Json twentyOne = Json::array();
        for (int i = 1; i <= 21; ++i) twentyOne.push_back(brRow(i, "B"));
        // brInfo has four rows, one of them main, so 4 - 1 = 3 branches: the closed and the
        // blocked one are counted too.
        QTest::newRow("main and three") << "uz" << brInfo()["shops"] << QString("1 asosiy do‘kon · 3 filial");
        QTest::newRow("main alone") << "uz" << Json::array({brRow(1, "A", {{"is_main", true}})}) << QString("1 asosiy do‘kon · 0 filial");
        QTest::newRow("empty list") << "uz" << Json::array() << QString("0 asosiy do‘kon · 0 filial");
        // Russian words take their form by the number.
        QTest::newRow("ru, main and three") << "ru" << brInfo()["shops"] << QString("1 основной · 3 филиала");
        QTest::newRow("ru, main and five") << "ru" << five << QString("1 основной · 5 филиалов");
        // 21 takes the singular "филиал" as 1 does, although it is a large number, and 0 takes the
        // plural "основных". A rule that only compared with 1 would fail on this row.
        QTest::newRow("ru, twenty-one") << "ru" << twentyOne << QString("0 основных · 21 филиал");
        QTest::newRow("uz_cyrl") << "uz_cyrl" << five << QString("1 асосий дўкон · 5 филиал");
    }
    void deskSubtitle() {
        QFETCH(QString, lang);
        QFETCH(Json, shops);
        QFETCH(QString, sub);
        // deskSub has no language argument and words its text in the current one, so the language
        // is set before the call and put back to "uz" afterwards for the slots that follow.
        I18n::setLang(lang);
        QCOMPARE(branches_rules::deskSub(BranchesInfo(JsonView(Json{{"shops", shops}}))), sub);
        I18n::setLang("uz");
    }

    void capNote_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QString>("text");
        // The expected texts come from the same catalogue as the note, so these rows check which
        // entry is chosen and which number goes in, not the wording. With a cap of 0 the reopen
        // flag makes no difference: both rows expect branchLimitZero.
        QTest::newRow("no cap") << 0 << false << i18n::t("branchLimitZero");
        QTest::newRow("no cap, reopen") << 0 << true << i18n::t("branchLimitZero");
        QTest::newRow("cap 3") << 3 << false << i18n::t("branchLimitNote", {{"n", "3"}});
        QTest::newRow("cap 3, reopen") << 3 << true << i18n::t("branchLimitReopenNote", {{"n", "3"}});
    }
    // In Russian the cap's noun follows the number: "до 1 филиала", "до 5 филиалов".
    void capNoteInRussian_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QString>("starts");
        // After "до" the noun stands in the genitive: singular for 1 and 21, plural for 3 and 5.
        // In the reopen note the adjective has to agree as well, "открытого" for 21 and "открытых"
        // for 3.
        QTest::newRow("1") << 1 << false << "Ваш тариф позволяет до 1 филиала.";
        QTest::newRow("5") << 5 << false << "Ваш тариф позволяет до 5 филиалов.";
        QTest::newRow("21, reopen") << 21 << true << "Ваш тариф позволяет до 21 открытого филиала.";
        QTest::newRow("3, reopen") << 3 << true << "Ваш тариф позволяет до 3 открытых филиалов.";
    }
    void capNoteInRussian() {
        QFETCH(int, max);
        QFETCH(bool, reopen);
        QFETCH(QString, starts);
        I18n::setLang("ru");
        const QString text = branches_rules::blockNote(BranchesInfo(JsonView(Json{{"max_branches", max}})), reopen);
        // The language goes back before the checks, because a failed QVERIFY returns from the slot
        // at once and would leave Russian on for the slots after it.
        I18n::setLang("uz");
        QVERIFY2(text.startsWith(starts), qPrintable(text));
        QVERIFY(!text.contains('|'));
    }
    void capNote() {
        QFETCH(int, max);
        QFETCH(bool, reopen);
        QFETCH(QString, text);
        QCOMPARE(branches_rules::blockNote(BranchesInfo(JsonView(Json{{"max_branches", max}})), reopen), text);
        // The comparison above would still pass if the catalogue entry lost its place for the
        // number, since both sides would lose it. Looking for the digits closes that gap; a cap of
        // 0 is let through because its text need not name a number.
        QVERIFY(text.contains(QString::number(max)) || max == 0);
    }

    // The sheet's buttons by row: what is offered, what may be tapped, the notes.
    void sheetButtons_data() {
        // The expected string lists the entries in order as kind:enabled. The notes are entries of
        // the same list and read 0 because they can't be tapped, so "close:0 pending:0" means a
        // close button that is off, followed by the note.
        QTest::addColumn<Json>("row");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<QString>("expected");  // kind:enabled, in order
        using B = QString;
        QTest::newRow("main, current") << Json{{"is_main", true}, {"current", true}} << true << B("rename:1");
        QTest::newRow("main, elsewhere") << Json{{"is_main", true}} << true << B("switch:1 rename:1");
        QTest::newRow("open branch") << Json::object() << true << B("switch:1 rename:1 close:1");
        QTest::newRow("2 pending transfers") << Json{{"pending_transfers", 2}} << true << B("switch:1 rename:1 close:0 pending:0");
        QTest::newRow("current branch") << Json{{"current", true}} << true << B("rename:1");
        // A blocked branch can't be switched to but may still be renamed and closed, so only the
        // switch entry is missing compared with an open branch.
        QTest::newRow("blocked") << Json{{"blocked", true}} << true << B("rename:1 close:1");
        QTest::newRow("closed") << Json{{"closed", true}} << true << B("reopen:1 rename:1");
        // The same closed row as above; only can_create differs. Reopening stays in the list but
        // is off, and the cap note comes directly after it, before rename.
        QTest::newRow("closed, at the cap") << Json{{"closed", true}} << false << B("reopen:0 cap:0 rename:1");
        QTest::newRow("closed main shop") << Json{{"closed", true}, {"is_main", true}} << true << B("rename:1");
    }
    void sheetButtons() {
        QFETCH(Json, row);
        QFETCH(bool, canCreate);
        QFETCH(QString, expected);
        // The data rows leave the id out, and it is filled in here. QFETCH gives a local copy, so
        // the table itself is not changed.
        row["id"] = 9;
        // The cap is 3 for all rows while the reopen button follows can_create alone: it is on for
        // a closed row with true and off with false. The rule thus trusts the server's flag and
        // doesn't count branches against the cap.
        const std::optional<BranchesInfo> info = BranchesInfo(JsonView(Json{{"can_create", canCreate}, {"max_branches", 3}}));
        // The switch has no default branch, so a compiler with that warning on can point out a new
        // kind that is not named here. At run time such a kind becomes "?" and the comparison
        // fails.
        auto names = [](branches_rules::SheetButton b) {
            switch (b) {
            case branches_rules::SheetButton::switchTo: return "switch";
            case branches_rules::SheetButton::reopen: return "reopen";
            case branches_rules::SheetButton::capNote: return "cap";
            case branches_rules::SheetButton::rename: return "rename";
            case branches_rules::SheetButton::close: return "close";
            case branches_rules::SheetButton::pendingNote: return "pending";
            }
            return "?";
        };
        QStringList got, busyGot;
        // First pass with nothing running, so the enabled flags come from the row and the cap
        // alone. The second pass below repeats the call with an edit running.
        for (const auto& e : branches_rules::sheetButtons(BranchRow(JsonView(row)), info, BranchBusy::none))
            got << QString("%1:%2").arg(names(e.kind)).arg(e.enabled ? 1 : 0);
        QCOMPARE(got.join(' '), expected);
        // While anything runs nothing may be tapped.
        for (const auto& e : branches_rules::sheetButtons(BranchRow(JsonView(row)), info, BranchBusy::edit))
            QVERIFY(!e.enabled);
    }

    // ---- the page --------------------------------------------------------------

    void layout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("headerAdd");
        // "-" means that no form is there on arrival. Where creation is refused the cap note is
        // expected in both layouts; where it is allowed the grid brings its side form and the
        // narrow page only the header button.
        QTest::addColumn<QString>("entry");  // the new-branch entry shown
        QTest::newRow("phone 390") << 390 << true << false << true << "-";
        QTest::newRow("phone 800") << 800 << true << false << true << "-";
        QTest::newRow("phone 800 at the cap") << 800 << false << false << false << "branchCapNote";
        QTest::newRow("desk 1200") << 1200 << true << true << false << "branchSideForm";
        QTest::newRow("desk 1280 at the cap") << 1280 << false << true << false << "branchCapNote";
        QTest::newRow("desk 1920") << 1920 << true << true << false << "branchSideForm";
    }
    void layout() {
        QFETCH(int, width);
        QFETCH(bool, canCreate);
        QFETCH(bool, grid);
        QFETCH(bool, headerAdd);
        QFETCH(QString, entry);
        QVERIFY(signIn(brInfo(canCreate)));
        Window w(new BranchesPage, "profile/branches", width);
        QVERIFY(loaded(w));
        QCOMPARE(w.page->gridShown(), grid);
        QCOMPARE(w.page->headerAdd()->isVisible(), headerAdd);
        // The tile needs both the grid and the right to create: at 1200 with creation allowed it
        // is there, at 1280 at the cap it is not, and at 390 the header button does its work.
        QCOMPARE(bool(w.find("branchAddTile")), grid && canCreate);
        if (entry != "-") QVERIFY2(w.find(entry), qPrintable(entry));
        else QVERIFY(!w.find("branchForm") && !w.find("branchSideForm"));
        // The side column has a fixed width, so 1200, 1280 and 1920 all expect 400 and the cards
        // take whatever else there is.
        if (grid) QCOMPARE(w.find("branchesSide")->width(), 400);
        // The phone header button, a round 44-px circle, opens the inline form under the cards and goes.
        if (headerAdd) {
            auto* add = w.page->findChild<DsIconButton*>("branchHeaderAdd");
            QCOMPARE(add->circle().size(), QSizeF(44, 44));
            add->tap();
            QVERIFY(support::spinUntil([&] { return w.find("branchForm") != nullptr; }));
            QVERIFY(!w.page->headerAdd()->isVisible());
            w.tap("branchCancel");
            QVERIFY(support::spinUntil([&] { return !w.find("branchForm"); }));
            QVERIFY(w.page->headerAdd()->isVisible());
        }
        // Still one load after the form was opened and cancelled: neither step may ask the server
        // again.
        QCOMPARE(int(stub->requestsTo("GET", "/me/branches").size()), 1);
    }

    // A desk window whose page gets less than 900: the list ends with the add tile.
    void deskListOffersCreation() {
        QVERIFY(signIn(brInfo(true)));
        support::NoticeWindow w;
        auto* host = new QWidget;
        auto* lay = new QHBoxLayout(host);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* rail = new QWidget;
        // The fixed rail takes 400 of the window's 1200, which leaves the page at most 800. That
        // separates the two widths the layout depends on: the window still counts as desk, while
        // the content is too narrow for the grid.
        rail->setFixedWidth(400);
        lay->addWidget(rail);
        auto* page = new BranchesPage;
        lay->addWidget(page, 1);
        w.mount(host, 1200, 800);
        QVERIFY(support::spinUntil([&] { return page->state()->info.has_value(); }));
        // Time for the layout to settle at its final width; the checks below read the form of the
        // page directly and don't wait.
        support::spinFor(50);
        QVERIFY(page->deskForm());
        QVERIFY(!page->gridShown());
        QVERIFY(!page->headerAdd()->isVisible());
        auto* tile = shown<DsTappable>(page, "branchAddTile");
        QVERIFY(tile);
        tile->tap();
        QVERIFY(support::spinUntil([&] { return shown(page, "branchForm") != nullptr; }));
        QVERIFY(!shown(page, "branchAddTile"));
    }

    void grid_data() {
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<QString>("partnerOfThird");
        QTest::newRow("add tile beside the third") << true << "branchAddCell";
        QTest::newRow("empty half beside the third") << false << "branchGridFiller";
    }
    void grid() {
        QFETCH(bool, canCreate);
        QFETCH(QString, partnerOfThird);
        // Three cards in two columns put cards 1 and 2 in row 0 and card 3 at (1, 0). The place at
        // (1, 1) is then filled by the add cell or by an empty filler, depending on canCreate.
        QVERIFY(signIn(threeShops(canCreate)));
        Window w(new BranchesPage, "profile/branches", 1400);
        QVERIFY(loaded(w));
        auto* g = qobject_cast<QGridLayout*>(w.find("branchesPcGrid")->layout());
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->itemAtPosition(1, 0)->widget()->objectName(), QString("branchCard-3"));
        QCOMPARE(g->itemAtPosition(1, 1)->widget()->objectName(), partnerOfThird);
        // The cards of one row end level; the halves are equal.
        QCOMPARE(g->itemAtPosition(0, 0)->widget()->height(), g->itemAtPosition(0, 1)->widget()->height());
        // One pixel of difference is allowed, as an odd number of pixels can't be split into two
        // equal halves.
        QVERIFY(qAbs(g->itemAtPosition(1, 0)->widget()->width() - g->itemAtPosition(1, 1)->widget()->width()) <= 1);
    }

    // The grid's bottom action and the list's marker by row state.
    void cardMarkers() {
        QVERIFY(signIn(brInfo(true)));
        Window grid(new BranchesPage, "profile/branches", 1400);
        QVERIFY(loaded(grid));
        QVERIFY(!qobject_cast<DsButton*>(grid.find("branchGridAction-1")));  // "Shu yerdasiz", no button
        // The button tells the state of the row: branch 2 is open and gets the primary kind, the
        // closed branch 3 gets the reopen label, and the blocked branch 4 a secondary button that
        // leads to its sheet.
        QCOMPARE(grid.find<DsButton>("branchGridAction-2")->kind(), DsButtonKind::primary);
        QCOMPARE(grid.find<DsButton>("branchGridAction-3")->label(), i18n::t("branchReopen"));
        QCOMPARE(grid.find<DsButton>("branchGridAction-4")->kind(), DsButtonKind::secondary);
        QVERIFY(grid.find("branchCard-1")->findChild<QWidget*>("branchHereBadge"));
        // The icon publishes how it is drawn in its "look" property, so the test can read the
        // state without comparing pixels.
        QCOMPARE(grid.find("branchCard-1")->findChild<QWidget*>("branchIcon")->property("look").toString(), QString("current"));
        QCOMPARE(grid.find("branchCard-3")->findChild<QWidget*>("branchIcon")->property("look").toString(), QString("dimmed"));
        // A blocked branch's "Batafsil" opens its sheet.
        grid.tap("branchGridAction-4");
        QVERIFY(support::spinUntil([&] { return shown(&grid.root, "branchSheet") != nullptr; }));
        QVERIFY(!shown(&grid.root, "branchSheetSwitch"));
        QVERIFY(shown(&grid.root, "branchSheetClose"));
    }

    // Current and blocked at once: the current look wins.
    void currentBeatsBlocked() {
        // Row 0 is already main and current; the added flag makes the two looks compete for the
        // same badge, icon and bottom action.
        Json info = brInfo();
        info["shops"][0]["blocked"] = true;
        QVERIFY(signIn(info));
        Window w(new BranchesPage, "profile/branches", 1400);
        QVERIFY(loaded(w));
        QVERIFY(w.find("branchCard-1")->findChild<QWidget*>("branchHereBadge"));
        QVERIFY(!w.find("branchCard-1")->findChild<QWidget*>("branchBlockedBadge"));
        QCOMPARE(w.find("branchCard-1")->findChild<QWidget*>("branchIcon")->property("look").toString(), QString("current"));
        QVERIFY(!qobject_cast<DsButton*>(w.find("branchGridAction-1")));
    }

    void emptyAnswer() {
        // The answer has no shops, no current_id and no max_branches. The page must still count as
        // loaded, show its info box without cards, and offer creation because can_create is true.
        QVERIFY(signIn(Json{{"can_create", true}}));
        Window w(new BranchesPage, "profile/branches", 390);
        QVERIFY(loaded(w));
        QVERIFY(w.find("branchInfoBox"));
        QVERIFY(!w.find("branchCard-1"));
        QVERIFY(w.page->headerAdd()->isVisible());
    }

    // Three notches up at the top reload once; the spinner stays until the answer is in.
    void pullShowsTheSpinnerUntilLoaded() {
        QVERIFY(signIn(brInfo()));
        Window w(new BranchesPage, "profile/branches", 390);
        QVERIFY(loaded(w));
        auto* scroll = qobject_cast<QAbstractScrollArea*>(w.find("branchesScroll"));
        QVERIFY(scroll);
        stub->clearRequests();
        // The held route keeps its answer back until the flag is set below, so the loading state
        // lasts as long as the checks need and doesn't depend on timing.
        const support::Release release = support::holdRoute(*stub, "GET", "/me/branches", brInfo());
        auto notch = [&] {
            // One ordinary wheel step: an angle delta of 120 upwards and no scroll phase. It goes
            // to the viewport, where a scroll area receives its wheel events, and sendEvent
            // delivers it before returning.
            QWheelEvent e(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &e);
        };
        for (int i = 0; i < 3; ++i) notch();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/branches").size() == 1; }));
        auto* spinner = scroll->findChild<RefreshSpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        // Over the area's top, in its middle, whatever the content's scroll.
        QVERIFY(qAbs(spinner->geometry().center().x() - scroll->width() / 2) <= 1);
        // A pull while loading starts no second load.
        for (int i = 0; i < 3; ++i) notch();
        // A wrong second request would need a moment to reach the stub, so the loop runs a little
        // before the count is read.
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/me/branches").size()), 1);
        *release = true;
        // The lookup has no visibility test, so hiding the spinner is not enough: it has to be
        // gone from the window.
        QVERIFY(support::spinUntil([&] { return !w.root.findChild<RefreshSpinner*>(); }));
        QVERIFY(loaded(w));
    }

    void loadFailures_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with a message") << "Server band" << "Server band";
        QTest::newRow("empty message") << "" << i18n::t("loadFailedSub");
    }
    void loadFailures() {
        QFETCH(QString, message);
        // This local string hides the shown() helper inside the slot, so widgets are looked up
        // with w.find here.
        QFETCH(QString, shown);
        QVERIFY(signIn(brInfo()));
        // Set before the window is made, because the page starts its load by itself. It fails one
        // request only; the retry below reaches the normal route again and gets the cards.
        stub->failNext("GET", "/me/branches", StubReply::json({{"message", message.toStdString()}}, 500));
        Window w(new BranchesPage, "profile/branches", 390);
        support::ToastLog log(&w.root);
        QVERIFY(support::spinUntil([&] { return w.find("branchesError") != nullptr; }));
        bool found = false;
        for (QLabel* l : w.find("branchesError")->findChildren<QLabel*>()) found = found || l->text() == shown;
        QVERIFY2(found, qPrintable(shown));
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.last().title, i18n::t("loadFailed"));
        // Try again: the placeholder, then the cards.
        w.tap("branchesRetry");
        // Checked right after the tap with no wait of its own: the retry has to put up the
        // placeholder before the answer comes.
        QVERIFY(w.find("branchesLoading"));
        QVERIFY(loaded(w));
        QVERIFY(w.find("branchCard-2"));
        // A later failure keeps the cards and only tells.
        stub->failNext("GET", "/me/branches", StubReply::json({{"message", "Yana xato"}}, 500));
        log.shown.clear();
        // Called on the state directly and awaited, so the failed load is over when the next lines
        // check that the cards are still there.
        support::await(st(w)->_reload());
        QVERIFY(w.find("branchCard-2"));
        QVERIFY(!w.find("branchesError"));
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.last().subtitle, QString("Yana xato"));
    }

    // While a switch runs every switch control reads "branchSwitching" and none reacts.
    void busyLabels() {
        QVERIFY(signIn(brInfo()));
        for (int width : {390, 1400}) {
            Window w(new BranchesPage, "profile/branches", width);
            QVERIFY(loaded(w));
            QWidget* sheet = openSheet(w, 2);
            QVERIFY(sheet);
            // The busy state is set by hand, with no request behind it, so it holds until the test
            // clears it. The sheet is opened first, so the control on the page and the one in the
            // sheet can be checked together.
            st(w)->_setBusy(BranchBusy::switching);
            support::spinFor(20);
            // The list at 390 offers the switch as a pill on the card, the grid at 1400 as the
            // card's bottom button; both have to follow the same busy state.
            auto* control = width < 1000 ? w.find<DsButton>("branchPill-2") : w.find<DsButton>("branchGridAction-2");
            QCOMPARE(control->label(), i18n::t("branchSwitching"));
            QVERIFY(!control->hasTap());
            auto* inSheet = shown<DsButton>(&w.root, "branchSheetSwitch");
            QCOMPARE(inSheet->label(), i18n::t("branchSwitching"));
            QVERIFY(!inSheet->hasTap());
            // The card still opens sheets whatever runs.
            QVERIFY(w.find<DsCard>("branchCard-2")->hasTap());
            st(w)->_setBusy(BranchBusy::none);
            QVERIFY(shown<DsButton>(&w.root, "branchSheetSwitch")->hasTap());
        }
    }

    // ---- the actions -----------------------------------------------------------

    void createBodies_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        // The body is compared as raw text, so the order of the keys counts, name before address,
        // and so does an address sent as null instead of being left out.
        QTest::addColumn<QString>("body");  // empty: the button stays off
        QTest::newRow("trimmed") << "  Baraka Chorsu " << " Chorsu bozori " << R"({"name":"Baraka Chorsu","address":"Chorsu bozori"})";
        QTest::newRow("empty address is null") << "Baraka Chorsu" << "   " << R"({"name":"Baraka Chorsu","address":null})";
        QTest::newRow("blank name") << "    " << "Chorsu" << "";
    }
    void createBodies() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, body);
        QVERIFY(signIn(brInfo()));
        // The new branch has id 7, but the list route keeps answering without it. The sheet that
        // opens below therefore has to get its row from this answer and can't wait for the reload
        // to bring it.
        stub->onJson("POST", "/me/branches", {{"branch", brRow(7, "Baraka Chorsu")}}, 201);
        Window w(new BranchesPage, "profile/branches", 1400);
        QVERIFY(loaded(w));
        w.find<InputBox>("branchSideName")->edit()->setText(name);
        w.find<InputBox>("branchSideAddress")->edit()->setText(address);
        auto* create = w.find<DsButton>("branchSideCreate");
        QCOMPARE(create->hasTap(), !body.isEmpty());
        // Tapped even when the button is off: for the blank name the tap must do nothing, and the
        // short wait below gives a wrong request time to show up.
        create->tap();
        if (body.isEmpty()) {
            support::spinFor(50);
            QVERIFY(stub->requestsTo("POST", "/me/branches").empty());
            return;
        }
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/me/branches").empty(); }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/me/branches").front().body), body);
        // The new branch's sheet opens; the form is emptied; the page reloads.
        QVERIFY(support::spinUntil([&] { return shown(&w.root, "branchSheet") != nullptr; }));
        QCOMPARE(shown<DsElidedText>(&w.root, "branchSheetName")->text(), QString("Baraka Chorsu"));
        // Two requests: the load on opening and the reload after the creation.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/branches").size() == 2; }));
        QCOMPARE(w.find<InputBox>("branchSideName")->edit()->text(), QString());
        QCOMPARE(st(w)->busy, BranchBusy::none);
    }

    // An answer without "branch": the typed name in the toast, the form emptied, a reload, no sheet.
    void createWithoutBranch() {
        QVERIFY(signIn(brInfo()));
        stub->onJson("POST", "/me/branches", {{"ok", true}});
        Window w(new BranchesPage, "profile/branches", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        // Opens the inline form through the state, without the header button, since this test is
        // about the answer and not about the way in.
        st(w)->setAdding(true);
        QVERIFY(support::spinUntil([&] { return w.find("branchForm") != nullptr; }));
        w.find<InputBox>("branchNewName")->edit()->setText(" Baraka Chorsu ");
        w.tap("branchCreate");
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.last().title, i18n::t("branchCreated"));
        QCOMPARE(log.shown.last().subtitle, QString("Baraka Chorsu"));
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/branches").size() == 2; }));
        QVERIFY(!st(w)->adding);
        QVERIFY(st(w)->nameText.isEmpty());
        // The sheet must not appear, and something absent can't be waited for; the pause gives a
        // late sheet the chance to show before the check.
        support::spinFor(50);
        QVERIFY(!shown(&w.root, "branchSheet"));
    }

    void renameBodies_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("body");
        QTest::newRow("both keys, trimmed") << " Baraka Yunusobod 2 " << "Toshkent" << R"({"name":"Baraka Yunusobod 2","address":"Toshkent"})";
        // The name is unchanged here and still has to be in the body: a rename sends both fields,
        // not just the one that was edited.
        QTest::newRow("cleared address is null") << "Baraka Yunusobod" << "" << R"({"name":"Baraka Yunusobod","address":null})";
        QTest::newRow("blank name") << "   " << "Toshkent" << "";
    }
    void renameBodies() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, body);
        QVERIFY(signIn(brInfo()));
        stub->onJson("PATCH", "/me/branches/2", {{"ok", true}});
        Window w(new BranchesPage, "profile/branches", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        QVERIFY(openSheet(w, 2));
        shown<DsTappable>(&w.root, "branchSheetRename")->tap();
        auto* nameBox = shown<InputBox>(&w.root, "branchEditName");
        QVERIFY(nameBox);
        // The form opens with the branch's present name and limits the input to 80 characters for
        // the name and 200 for the address.
        QCOMPARE(nameBox->edit()->text(), QString("Baraka Yunusobod"));
        QCOMPARE(nameBox->edit()->maxLength(), 80);
        QCOMPARE(shown<InputBox>(&w.root, "branchEditAddress")->edit()->maxLength(), 200);
        nameBox->edit()->setText(name);
        shown<InputBox>(&w.root, "branchEditAddress")->edit()->setText(address);
        auto* save = shown<DsButton>(&w.root, "branchEditSave");
        QCOMPARE(save->hasTap(), !body.isEmpty());
        // For a blank name the test ends here: the save button is off and there is no request to
        // look at.
        if (body.isEmpty()) return;
        save->tap();
        QVERIFY(support::spinUntil([&] { return !shown(&w.root, "branchSheet"); }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("PATCH", "/me/branches/2").front().body), body);
        QCOMPARE(log.shown.last().title, i18n::t("saved"));
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/branches").size() == 2; }));
    }

    void closeQuestion_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("declined") << "dialogCancel";
        QTest::newRow("confirmed") << "dialogOk";
    }
    void closeQuestion() {
        QFETCH(QString, answer);
        Json info = brInfo();
        // The 2 pending transfers of branch 2 would keep the close button off, and the question
        // would not come up.
        info["shops"][1]["pending_transfers"] = 0;
        QVERIFY(signIn(info));
        stub->onJson("POST", "/me/branches/2/close", {{"ok", true}});
        Window w(new BranchesPage, "profile/branches", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        QVERIFY(openSheet(w, 2));
        shown<DsTappable>(&w.root, "branchSheetClose")->tap();
        QVERIFY(support::spinUntil([&] { return dialogOf(w.root) != nullptr; }));
        dialogOf(w.root)->findChild<QAbstractButton*>(answer)->click();
        // Lets everything that follows the click run, so a request wrongly sent after "cancel" is
        // recorded before the count is taken.
        support::spinFor(100);
        const bool ok = answer == "dialogOk";
        QVERIFY(support::spinUntil([&] { return st(w)->busy == BranchBusy::none; }));
        QCOMPARE(int(stub->requestsTo("POST", "/me/branches/2/close").size()), ok ? 1 : 0);
        QCOMPARE(bool(shown(&w.root, "branchSheet")), !ok);
        if (ok) {
            QCOMPARE(log.shown.last().title, i18n::t("branchClosedToast"));
            QCOMPARE(log.shown.last().subtitle, QString("Baraka Yunusobod"));
        }
    }

    // 2 pending transfers: close is shown but off, with the note.
    void pendingTransfers() {
        QVERIFY(signIn(brInfo()));
        Window w(new BranchesPage, "profile/branches", 390);
        QVERIFY(loaded(w));
        QVERIFY(openSheet(w, 2));
        QVERIFY(!shown<DsButton>(&w.root, "branchSheetClose")->hasTap());
        QVERIFY(shown(&w.root, "branchSheetPendingNote"));
    }

    void reopenRoads_data() {
        QTest::addColumn<QString>("fresh");  // what the fresh read says of branch 3
        QTest::addColumn<QString>("answer"); // the question's button; "-" when none is asked
        QTest::addColumn<bool>("sheetOpen");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("toast");
        QTest::newRow("already open: silent close") << "open" << "-" << false << 0 << "";
        QTest::newRow("gone: silent close") << "gone" << "-" << false << 0 << "";
        QTest::newRow("at the cap: no question") << "cap" << "-" << true << 0 << "";
        QTest::newRow("declined") << "closed" << "dialogCancel" << true << 0 << "";
        QTest::newRow("reopened") << "closed" << "dialogOk" << false << 1 << i18n::t("branchReopened");
    }
    void reopenRoads() {
        QFETCH(QString, fresh);
        QFETCH(QString, answer);
        QFETCH(bool, sheetOpen);
        QFETCH(int, posts);
        QFETCH(QString, toast);
        QVERIFY(signIn(brInfo()));
        // What the server says by the time the reopen button is tapped: with "cap" creation is no
        // longer allowed, with "open" branch 3 is not closed any more, and with "gone" it has left
        // the list. For "closed" nothing has changed.
        Json next = brInfo(fresh != "cap");
        if (fresh == "open") next["shops"][2]["closed"] = false;
        if (fresh == "gone") next["shops"].erase(next["shops"].begin() + 2);
        stub->onJson("POST", "/me/branches/3/reopen", {{"ok", true}});
        Window w(new BranchesPage, "profile/branches", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        QVERIFY(openSheet(w, 3));
        // Swapped only after the sheet is open. Any earlier and the page would load this answer at
        // the start, and with "gone" there would be no card 3 to tap.
        stub->onJson("GET", "/me/branches", next);
        shown<DsTappable>(&w.root, "branchSheetReopen")->tap();
        // Busy from the tap itself, before the fresh read has answered, so no other action can
        // start in between.
        QCOMPARE(st(w)->busy, BranchBusy::reopen);
        if (answer != "-") {
            QVERIFY(support::spinUntil([&] { return dialogOf(w.root) != nullptr; }));
            dialogOf(w.root)->findChild<QAbstractButton*>(answer)->click();
        }
        QVERIFY(support::spinUntil([&] { return st(w)->busy == BranchBusy::none; }));
        support::spinFor(100);
        QCOMPARE(int(stub->requestsTo("POST", "/me/branches/3/reopen").size()), posts);
        QCOMPARE(bool(shown(&w.root, "branchSheet")), sheetOpen);
        // An empty expected toast stands for a log with no entries: these roads end without
        // telling the owner anything.
        QCOMPARE(log.shown.isEmpty() ? QString() : log.shown.last().title, toast);
        // The sheet stays open and takes over the fresh info: the reopen button goes off and the
        // cap note appears, as in the "closed, at the cap" row of sheetButtons.
        if (fresh == "cap") {
            QVERIFY(!shown<DsButton>(&w.root, "branchSheetReopen")->hasTap());
            QVERIFY(shown(&w.root, "branchSheetCapNote"));
        }
    }

    // The sheet cannot be dismissed while an operation runs; afterwards it can.
    void dismissWhileBusy() {
        Json info = brInfo();
        info["shops"][1]["pending_transfers"] = 0;
        QVERIFY(signIn(info));
        stub->on("PATCH", "/me/branches/2", [](const RecordedRequest&) {
            // Keeps the request running for half a second, well past the attempts to dismiss the
            // sheet, which need about 50 ms. The 409 that follows then ends the operation as a
            // failure.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return StubReply::json({{"error", "conflict"}, {"message", "Band"}}, 409);
        });
        Window w(new BranchesPage, "profile/branches", 390);
        QVERIFY(loaded(w));
        QVERIFY(openSheet(w, 2));
        // The shared pointer keeps the route's state alive, so its done flag can still be read
        // after the route has been popped.
        std::shared_ptr<RouteState> sheet = w.root.top()->state();
        shown<DsTappable>(&w.root, "branchSheetRename")->tap();
        shown<DsTappable>(&w.root, "branchEditSave")->tap();
        QCOMPARE(st(w)->busy, BranchBusy::edit);
        // Two ways out are tried, the Escape key and a pop from code. The done flag is read only
        // after the loop has run, so a dismissal that comes late is noticed too.
        QTest::keyClick(w.root.top()->widget(), Qt::Key_Escape);
        QVERIFY(!w.root.maybePop());
        support::spinFor(50);
        QVERIFY(!sheet->done);
        QVERIFY(support::spinUntil([&] { return st(w)->busy == BranchBusy::none; }));
        // The failure keeps the rename form with its text.
        QVERIFY(shown(&w.root, "branchEditName"));
        QVERIFY(w.root.maybePop());
        QVERIFY(sheet->done);
    }

    // A refusal by the server reloads the page; no answer at all does not.
    void failures_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("409 reloads") << true;
        QTest::newRow("no connection, no reload") << false;
    }
    void failures() {
        QFETCH(bool, answered);
        Json info = brInfo();
        info["shops"][1]["pending_transfers"] = 0;
        QVERIFY(signIn(info));
        stub->onJson("POST", "/me/branches/2/close", {{"error", "pending_transfers"}, {"message", "O'tkazmalar bor"}}, 409);
        Window w(new BranchesPage, "profile/branches", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        QVERIFY(openSheet(w, 2));
        // Changed only now, when the page is loaded and the sheet is open, so the close request is
        // the one that finds no service.
        if (!answered) Api::setBaseEndpoint("http://127.0.0.1:9");
        shown<DsTappable>(&w.root, "branchSheetClose")->tap();
        QVERIFY(support::spinUntil([&] { return dialogOf(w.root) != nullptr; }));
        dialogOf(w.root)->findChild<QAbstractButton*>("dialogOk")->click();
        // A longer limit than elsewhere, since a connection that fails can take more time to
        // report than an answer from the stub.
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }, 10000));
        // The toast is titled with the action that failed, and the server's message, where there
        // is one, goes below it. The sheet stays open, so the owner can try again.
        QCOMPARE(log.shown.last().title, i18n::t("branchClose"));
        if (answered) QCOMPARE(log.shown.last().subtitle, QString("O'tkazmalar bor"));
        support::spinFor(200);
        QCOMPARE(int(stub->requestsTo("GET", "/me/branches").size()), answered ? 2 : 1);
        QCOMPARE(st(w)->busy, BranchBusy::none);
        QVERIFY(shown(&w.root, "branchSheet"));
    }

    // A switch declined at the open-carts question leaves the page idle.
    void switchDeclined() {
        QVERIFY(signIn(brInfo()));
        CartState carts;
        // One saved cart with a line in it is what brings up the question. It is stored before the
        // tap, as the switch looks for open carts before it sends anything.
        Cart c(176580000000001LL, 1);
        c.lines = {CartLine(Product(Json{{"id", 101}, {"name", "Non"}, {"sell_price", 4000}, {"unit", "dona"}}), 1)};
        carts.carts << c;
        carts.activeId = c.id;
        Carts::save(carts);
        Window w(new BranchesPage, "profile/branches", 390);
        QVERIFY(loaded(w));
        w.tap("branchPill-2");
        // Busy already while the question is open, and it has to be released when the owner
        // declines; otherwise the pill would stay off.
        QCOMPARE(st(w)->busy, BranchBusy::switching);
        QVERIFY(support::spinUntil([&] { return dialogOf(w.root) != nullptr; }));
        dialogOf(w.root)->findChild<QAbstractButton*>("dialogCancel")->click();
        QVERIFY(support::spinUntil([&] { return st(w)->busy == BranchBusy::none; }));
        QVERIFY(stub->requestsTo("POST", "/me/branches/2/switch").empty());
        QVERIFY(w.find<DsButton>("branchPill-2")->hasTap());
    }

    // ---- end to end ------------------------------------------------------------

    // The owner at 1280 opens the page, creates a branch, and switches to it from its sheet.
    void ownerCreatesAndSwitches() {
        if (!startHomeAndService(support::StubShop::Demo)) QFAIL("no service");
        QVERIFY(signInDemoShop());
        shell_screens::install();
        support::ShellWindow win(1280, 860);
        Messenger messenger(&win.root);
        // The toast key is shared by the whole program and the messenger is a local of this slot,
        // so the key is detached at the end, before the messenger is destroyed.
        toast::messengerKey().attach(&messenger);
        QVERIFY(support::spinUntil([&] { return win.shell->isVisible(); }));
        // Opening the page is asynchronous and is left to run by itself. The shell builds the
        // page, so the test has to find it by name and wait until its info is in.
        async::detach(Shell::openProfile(win.shell, "branches"), "open branches");
        BranchesPage* page = nullptr;
        QVERIFY(support::spinUntil([&] {
            page = shown<BranchesPage>(&win.root, "branchesPage");
            return page && page->state()->info.has_value();
        }));
        QVERIFY(shown(page, "branchCard-11"));
        QVERIFY(shown(page, "branchCard-12"));
        // The form: the grid's side form, else the add entry's inline one.
        QString nameBox = "branchSideName", create = "branchSideCreate";
        // The window is 1280 wide, but the layout goes by the width the shell leaves for the
        // content. Both outcomes are accepted, and the names of the field and the button are
        // chosen to match.
        if (!shown(page, "branchSideForm")) {
            shown<DsTappable>(page, "branchAddTile")->tap();
            QVERIFY(support::spinUntil([&] { return shown(page, "branchForm") != nullptr; }));
            nameBox = "branchNewName";
            create = "branchCreate";
        }
        stub->clearRequests();
        shown<InputBox>(page, nameBox)->edit()->setText("Baraka Chorsu");
        shown<DsTappable>(page, create)->tap();
        QVERIFY(support::spinUntil([&] { return shown(&win.root, "branchSheet") != nullptr; }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/me/branches").front().body),
                 QString(R"({"name":"Baraka Chorsu","address":null})"));
        // The log was cleared before the form was filled in, so unlike in the tests above the
        // opening load is not counted and one request is enough to show the reload.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me/branches").size() >= 1; }));
        // The demo service gives the new branch the id 21. Its card can appear only after the
        // reload, while the sheet may be open before that.
        QVERIFY(support::spinUntil([&] { return shown(page, "branchCard-21") != nullptr; }));
        QCOMPARE(shown<DsElidedText>(&win.root, "branchSheetName")->text(), QString("Baraka Chorsu"));
        // Switch from the sheet.
        DsButton* sw = nullptr;
        // The button is there but off while the creation is still finishing. It is looked up again
        // on each pass, so a button replaced by a rebuilt sheet is not kept and tapped.
        QVERIFY(support::spinUntil([&] {
            sw = shown<DsButton>(&win.root, "branchSheetSwitch");
            return sw && sw->hasTap();
        }));
        sw->tap();
        // The session's shop is tested for null first, as it may be missing for a moment during
        // the switch. The switch counts as done when the session holds branch 21, after which the
        // app is on the Home tab with no open carts.
        QVERIFY(support::spinUntil([&] { return Session::shop() && Session::shop()->i("id") == 21; }, 10000));
        QCOMPARE(int(stub->requestsTo("POST", "/me/branches/21/switch").size()), 1);
        QCOMPARE(Session::shop()->s("name"), QString("Baraka Chorsu"));
        QCOMPARE(Shell::instance().tab, AppTab::Home);
        QCOMPARE(Carts::openCount(), 0);
        QVERIFY(support::spinUntil([&] { return !shown(&win.root, "branchesPage") && !shown(&win.root, "branchSheet"); }));
        // Only the base route is left: the sheet and the profile page must both be off the stack
        // after a switch.
        QCOMPARE(win.root.depth(), 1);
        toast::messengerKey().detach();
    }
};

// Supplies main() with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is defined in a .cpp file, so its generated code has to be
// compiled here.
QTEST_MAIN(TstBranches)
#include "tst_branches.moc"
