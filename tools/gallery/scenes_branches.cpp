// The owner's branches page: the list and the grid with its side form, the
// cap notes, the inline form, loading and a failed first load; the branch
// sheet for each state of a branch, its rename form, and the switch sheet.
#include "gallery.h"

#include "core/session.h"
#include "screens/branches/branch_switch.h"
#include "screens/branches/branches_page.h"
#include "ui/pull_refresh.h"

#include <QPointer>

namespace {

using gallery::Register;
using gallery::Scene;

// Starts from a set of defaults and then writes the flags over them, so a flag may replace a
// default as well as add a key: the first branch passes employees 4 and loses the default 2. A
// null address is stored as a JSON null, because a null char pointer cannot be turned into a
// string.
Json row(int64_t id, const char* name, const char* address, Json flags = Json::object()) {
    Json r = {{"id", id}, {"name", name}, {"address", address ? Json(address) : Json()}, {"employees", 2}, {"pending_transfers", 0}};
    for (auto it = flags.begin(); it != flags.end(); ++it) r[it.key()] = it.value();
    return r;
}

// The order matters, since sheetOf() picks a branch by position: 0 is the current one, 1 has
// pending transfers, 2 is closed, 3 is blocked. Add new rows at the end.
Json rows() {
    return Json::array({row(1, "Baraka Chilonzor", "Toshkent, Chilonzor 9-kvartal, 14-uy", {{"is_main", true}, {"current", true}, {"employees", 4}}),
                        row(11, "Baraka Yunusobod", "Toshkent, Yunusobod 11-mavze, 7-uy", {{"employees", 3}, {"pending_transfers", 2}}),
                        row(12, "Baraka Sergeli", "Toshkent, Sergeli 5-mavze, 30-uy", {{"closed", true}, {"employees", 0}}),
                        row(13, "Baraka Olmazor", "Toshkent, Olmazor, Qorasaroy ko'chasi 12", {{"blocked", true}, {"employees", 1}})});
}

// The limit and the right to create are passed separately and are not derived from the rows. The
// current id has to stay that of the row flagged as current.
BranchesInfo info(bool canCreate, int max = 5) {
    return BranchesInfo(JsonView(Json{{"shops", rows()}, {"current_id", 1}, {"can_create", canCreate}, {"max_branches", max}}));
}

// Runs before a scene is built. It clears the session first, so nothing from the previous scene
// remains, then fills it from the same rows() the page gets, which keeps ids and states equal in
// both.
void shop() {
    Session::reset();
    Json group = Json::array();
    // row() sets id, name and address in each entry, so these are read directly. The flags exist
    // only where they were given and need a default of false.
    for (const Json& r : rows())
        group.push_back({{"id", r["id"]}, {"name", r["name"]}, {"address", r["address"]}, {"is_main", r.value("is_main", false)},
                         {"current", r.value("current", false)}, {"closed", r.value("closed", false)},
                         {"blocked", r.value("blocked", false)}});
    // This fifth branch is in the session alone, not in rows(), and carries no flags.
    group.push_back({{"id", 14}, {"name", "Baraka Chorsu"}, {"address", "Toshkent, Chorsu bozori yonida"}});
    Session::updateShop({{"id", 1}, {"name", "Baraka Chilonzor"}, {"shop_type", "oziq"}, {"group", {{"branches", group}}}});
}
void done() { Session::reset(); }

enum class Page { List, Cap, CapZero, Adding, Loading, Error, Refreshing };

// Makes a new page on each call and puts it straight into the wanted state through preload().
QWidget* page(Page what) {
    auto* p = new BranchesPage;
    switch (what) {
    case Page::List: p->preload(info(true)); break;
    case Page::Cap: p->preload(info(false, 5)); break;
    case Page::CapZero: p->preload(info(false, 0)); break;
    case Page::Adding:
        // The form's flag and name go into the state ahead of preload(), so whatever preload()
        // builds finds them already set.
        p->state()->adding = true;
        p->state()->nameText = QStringLiteral("Baraka Chorsu");
        p->preload(info(true));
        break;
    // No data and no error text stands for loading; no data with an error text, as in the next
    // case, is the failed first load.
    case Page::Loading: p->preload(std::nullopt); break;
    case Page::Error: p->preload(std::nullopt, QStringLiteral("Server javob bermadi (502)")); break;
    case Page::Refreshing:
        // The spinner is attached to a widget found by its object name. If that name changes, the
        // lookup gives null and the picture silently lacks the spinner.
        p->preload(info(true));
        // A pull on its way: the spinner over the list's top.
        if (auto* scroll = p->findChild<QWidget*>(QStringLiteral("branchesScroll"))) (new RefreshSpinner(scroll))->place();
        break;
    }
    return p;
}

// These objects register themselves while statics are initialised, before a QApplication exists.
// Widgets cannot be made that early, so each scene holds a function that builds its page later.
Register list(Scene{QStringLiteral("branches-page"), [] { return page(Page::List); }, 900, shop, done});
Register wide(Scene{QStringLiteral("branches-page-wide"), [] { return page(Page::List); }, 900, shop, done, 1920});
Register cap(Scene{QStringLiteral("branches-cap"), [] { return page(Page::Cap); }, 900, shop, done});
Register capZero(Scene{QStringLiteral("branches-cap-zero"), [] { return page(Page::CapZero); }, 900, shop, done, 390});
Register adding(Scene{QStringLiteral("branches-adding"), [] { return page(Page::Adding); }, 1200, shop, done, 390});
Register loading(Scene{QStringLiteral("branches-loading"), [] { return page(Page::Loading); }, 700, shop, done});
Register error(Scene{QStringLiteral("branches-error"), [] { return page(Page::Error); }, 700, shop, done});
Register refreshing(Scene{QStringLiteral("branches-refreshing"), [] { return page(Page::Refreshing); }, 700, shop, done, 390});

// The sheet reads the page's state: a page stays behind it until the picture is taken.
QPointer<BranchesPage> host;
// The row comes from a second info() with equal data, so it matches what the page holds. The index
// must be 0 to 3. Assigning host does not delete an earlier page, so sheetDone() has to run
// between two builds.
QWidget* sheetOf(int index, bool canCreate, bool rename = false) {
    host = new BranchesPage;
    host->preload(info(canCreate, 5));
    const BranchRow r = info(canCreate).shops().at(index);
    QWidget* content = host->sheetContent(r);
    // Opens the rename form by tapping the sheet's own button, so the picture shows what a tap
    // leads to.
    if (rename)
        if (auto* b = content->findChild<DsTappable*>(QStringLiteral("branchSheetRename"))) b->tap();
    return gallery::onSheetSurface(content, QMargins(0, 12, 0, 16));
}
// The page is deleted while the session is still filled. If it has already gone, the QPointer is
// null and the delete does nothing.
void sheetDone() {
    delete host.data();
    done();
}

Register sheetCurrent(Scene{QStringLiteral("branch-sheet-current"), [] { return sheetOf(0, true); }, 0, shop, sheetDone, 390});
Register sheetPending(Scene{QStringLiteral("branch-sheet-pending"), [] { return sheetOf(1, true); }, 0, shop, sheetDone, 390});
Register sheetClosed(Scene{QStringLiteral("branch-sheet-closed"), [] { return sheetOf(2, true); }, 0, shop, sheetDone, 390});
// The same closed branch as the scene above, but with can_create false.
Register sheetClosedCap(Scene{QStringLiteral("branch-sheet-closed-cap"), [] { return sheetOf(2, false); }, 0, shop, sheetDone, 390});
Register sheetBlocked(Scene{QStringLiteral("branch-sheet-blocked"), [] { return sheetOf(3, true); }, 0, shop, sheetDone, 390});
Register sheetRename(Scene{QStringLiteral("branch-sheet-rename"), [] { return sheetOf(1, true, true); }, 0, shop, sheetDone, 390});

// Reads the branches from the session, so shop() must have run before the build. No page is kept
// behind it, and done() is enough afterwards.
Register switchSheet(Scene{QStringLiteral("branch-switch-sheet"), [] {
                               return gallery::onSheetSurface(new branch_switch::SwitchList(Session::shop()), QMargins(0, 12, 0, 16));
                           },
                           0, shop, done, 390});

} // namespace
