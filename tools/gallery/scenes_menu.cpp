// The menu of the phone layout for the owner and for an employee, a group's
// sheet, the section search, the quick actions, and the desk's command
// palette (all entries, a search, no match); the menu's loads answer from the demo.
#include "gallery.h"
#include "signed_in.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "screens/shell_screens.h"
#include "shell/command_palette.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QLineEdit>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;

// Shows the phone menu, its overlays and the command palette against one demo service that starts
// on first use and serves all the scenes here. Each scene signs in a shop, builds a MenuHost
// around the menu or an empty page, and opens its overlay once the host is shown. The sign-in
// changes global state (appearance, endpoint, session, navigator key), and menuSignOut() clears up
// after it.
support::StubService& menuService() {
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

// Two branches under the group, with the current one carrying the same id as the shop itself.
Json menuOwnerShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Akmal Karimov"}, {"shop_type", "oziq"},
            {"group", {{"branches", Json::array({{{"id", 1}, {"name", "Baraka do'koni"}, {"current", true}},
                                                  {{"id", 2}, {"name", "Baraka Yunusobod"}}})}}}};
}
// The employee object is what sets this apart from the owner's shop, and its permissions are only
// a part of the app's sections.
Json menuEmployeeShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"},
            {"employee", {{"id", 5}, {"name", "Dilnoza Karimova"},
                          {"permissions", Json::array({"pos", "pos_return", "customers", "debt_add", "inventory", "stock"})}}}};
}

void menuSignIn(const Json& shop) {
    shell_screens::install();
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    // The endpoint is set before signing in, so that loads started by the sign-in already go to
    // the demo.
    Api::setBaseEndpoint(menuService().base());
    gallery::signInKeepingLanguage(shop);
}

// The navigator key is detached because MenuHost attached itself to it, and the next scene
// attaches its own host.
void menuSignOut() {
    toast::navigatorKey().detach();
    command_palette::reset();
    Shell::resetState();
    Session::reset();
    platform::setAppearance(nullptr);
}

// The menu (or a plain page) as the first page of a navigator that opens its
// overlay once shown; motion is stilled, so the overlay is pictured in place.
class MenuHost : public Navigator {
public:
    using Open = std::function<void(Navigator* root, QWidget* page)>;
    MenuHost(bool menu, Open open) : open_(std::move(open)) {
        // The cast gives both branches of the conditional one type, QWidget*.
        QWidget* page = menu ? static_cast<QWidget*>(new MenuScreen) : new QWidget;
        setFirst(page);
        page_ = page;
        toast::navigatorKey().attach(this);
        // The cast yields null for the plain page, which has nothing to wait for. The menu waits
        // for its unread count and support details, for 3 seconds at the longest, and is then
        // pictured with what it has.
        if (auto* m = qobject_cast<MenuScreen*>(page))
            support::spinUntil([m] { return m->unread() > 0 && !m->support().empty(); }, 3000);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_ || !open_) return;
        // Set before open_ runs, because the opener may spin the event loop and a second show
        // event could arrive meanwhile.
        opened_ = true;
        open_(this, page_);
        support::spinFor(60);
        QApplication::processEvents();
    }

private:
    Open open_;
    QWidget* page_ = nullptr;
    bool opened_ = false;
};

Scene menuScene(const QString& name, bool menu, Json shop, MenuHost::Open open, int height = 1500) {
    // The shop is captured by value and signed in by the set-up hook, so the session exists before
    // MenuHost builds the menu.
    return Scene{name, [menu, open] { return new MenuHost(menu, open); }, height, [shop] { menuSignIn(shop); },
                 menuSignOut};
}

MenuHost::Open paletteWith(const QString& text) {
    return [text](Navigator* root, QWidget* page) {
        command_palette::showCommandPalette(page);
        // The palette is looked for under the navigator, not the page it was opened from. The wait
        // can run out, so the lookup is repeated and checked before typing.
        support::spinUntil([root] { return root->findChild<CommandPalette*>() != nullptr; }, 2000);
        if (auto* p = root->findChild<CommandPalette*>()) p->field()->setText(text);
    };
}

Register menuOwner(menuScene("menu-owner", true, menuOwnerShop(), {}));
Register menuEmployee(menuScene("menu-employee", true, menuEmployeeShop(), {}, 1100));
// The overlays are reached by tapping the real controls, found by object name. If a name changes,
// the tap is skipped and the scene shows the bare menu.
Register menuGroup(menuScene("menu-group-sheet", true, menuOwnerShop(), [](Navigator* root, QWidget*) {
    if (auto* card = root->findChild<DsTappable*>(QStringLiteral("menuGroup-manage"))) card->tap();
}, 900));
Register menuSearch(menuScene("menu-section-search", true, menuOwnerShop(), [](Navigator* root, QWidget*) {
    if (auto* b = root->findChild<DsTappable*>(QStringLiteral("menuSearch"))) b->tap();
}, 900));
Register quickSheet(menuScene("quick-actions", false, menuOwnerShop(),
                              [](Navigator*, QWidget* page) { nav::showQuickActions(page); }, 700));
// Empty text leaves the palette unfiltered, so this scene lists all entries.
Register paletteAll(menuScene("palette-all", false, menuOwnerShop(), paletteWith(QString()), 800));
Register paletteHisob(menuScene("palette-hisob", false, menuOwnerShop(), paletteWith(QStringLiteral("hisob")), 800));
Register paletteNone(menuScene("palette-no-match", false, menuOwnerShop(), paletteWith(QStringLiteral("qwxzj")), 800));

} // namespace
