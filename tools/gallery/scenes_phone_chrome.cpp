// The phone chrome of the demo owner in a 390 window: each tab with its header
// and the glass tab bar, the kassa "more" sheet; and the desk top bar's title,
// subtitle and hint for every page.
#include "gallery.h"
#include "signed_in.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/desk_rail.h"
#include "shell/desk_top_bar.h"
#include "shell/nav.h"
#include "shell/offline_bar.h"
#include "shell/shell_headers.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/navigator.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;

// Pictures the app shell in a phone-sized window and lays out desk top bars on captioned sheets.
// For the phone, phoneBefore installs the stub service, signs the demo shop in and picks the tab;
// PhoneHost then creates an AppShell, which takes no arguments and depends on that shared state
// being ready. The desk bars skip the shell: a HeaderState is filled by hand, and deskBarFor turns
// it into a title, a subtitle and actions. Both sheets read the shop from Session, so their hooks
// store it there first.
support::StubService& phoneService() {
    // Started on the first call and then shared by the phone scenes, so nothing is started while
    // the scenes are being registered.
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

Json phoneShop() {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"owner_name", "Akmal Karimov"},
            {"shop_type", "oziq"},
            {"group", {{"is_branch", true}, {"root_name", "Baraka savdo"}}}};
}

// Wraps the common preparation around an optional last step, which the tab scenes use to choose
// their tab.
std::function<void()> phoneBefore(std::function<void()> then) {
    return [then] {
        gallery::installWindowChrome(phoneService());
        // Any shop in the session counts as switchable, so the picture doesn't depend on a list of
        // branches.
        desk_top_bar::hooks().canSwitch = [](const std::optional<JsonView>& s) { return s.has_value(); };
        gallery::signInKeepingLanguage(phoneShop());
        // Runs after the sign-in and before the shell is built. The home scene passes an empty
        // function, which would throw if it were called.
        if (then) then();
    };
}

void phoneAfter() {
    // Replacing the whole hooks object also drops the canSwitch set in phoneBefore, whose rule
    // would otherwise stay for later scenes.
    desk_top_bar::hooks() = {};
    gallery::removeWindowChrome();
}

// A 390 phone window in the middle of whatever width the picture has.
class PhoneHost : public QWidget {
public:
    // Puts the shell in a fixed window between two stretches and returns once its data has
    // arrived, so that the picture doesn't catch it loading.
    explicit PhoneHost(bool more) : more_(more) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        phone_->setFixedSize(390, 800);
        row->addWidget(phone_);
        row->addStretch(1);
        phone_->setFirst(shell_);
        // The open shift serves as the sign that the shell has loaded. The wait handles events and
        // is bounded, so a missing answer can't hang the gallery.
        support::spinUntil([this] { return shell_->shift().has_value(); }, 3000);
        support::spinFor(50);
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // Qt may send a show event more than once, and a second one must not open another sheet.
        if (!more_ || opened_) return;
        // Set before the waits below, because they run the event loop and a show event could
        // re-enter this method.
        opened_ = true;
        shell_headers::showKassaMore(shell_);
        // Depth 2 means the shell with the sheet on top, and a sheet without a graphics effect has
        // finished its entrance.
        support::spinUntil([this] { return phone_->depth() == 2 && !phone_->top()->widget()->graphicsEffect(); }, 3000);
        support::spinFor(350);
    }

private:
    // Both widgets are created before the constructor's body runs, so phoneBefore must be done by
    // the time a PhoneHost is constructed.
    Navigator* phone_ = new Navigator(this);
    AppShell* shell_ = new AppShell;
    bool more_;
    bool opened_ = false;
};

Register phoneHome(Scene{QStringLiteral("phone-chrome-home"), [] { return new PhoneHost(false); }, 800, phoneBefore({}), phoneAfter});
Register phoneKassa(Scene{QStringLiteral("phone-chrome-kassa"), [] { return new PhoneHost(false); }, 800,
                          phoneBefore([] { Shell::goTab(AppTab::Kassa); }), phoneAfter});
Register phoneStock(Scene{QStringLiteral("phone-chrome-stock"), [] { return new PhoneHost(false); }, 800,
                          phoneBefore([] { Shell::goTab(AppTab::Stock); }), phoneAfter});
Register phoneCustomers(Scene{QStringLiteral("phone-chrome-customers"), [] { return new PhoneHost(false); }, 800,
                              phoneBefore([] { Shell::goTab(AppTab::Customers); }), phoneAfter});
Register phoneMenu(Scene{QStringLiteral("phone-chrome-menu"), [] { return new PhoneHost(false); }, 800,
                         phoneBefore([] { Shell::goTab(AppTab::Menu); }), phoneAfter});
Register phoneMore(Scene{QStringLiteral("phone-chrome-kassa-more"), [] { return new PhoneHost(true); }, 800,
                         phoneBefore([] { Shell::goTab(AppTab::Kassa); }), phoneAfter});

// The desk top bar for a header state, with the bell and three unread.
DeskTopBar* deskBarFor(const shell_headers::HeaderState& s) {
    // The shop and the shift come from s, while the bell and the count of 3 are fixed here
    // whatever s says.
    const auto head = shell_headers::deskHeader(s);
    auto* bar = new DeskTopBar;
    desk_top_bar::TopBarState st;
    st.shop = s.shop;
    st.hint = shell_headers::deskHint(s);
    st.shift = s.shift;
    st.bell = true;
    st.unread = 3;
    // The bar exists before its content is set, because the actions are built with it as an
    // argument.
    bar->set(head.title, head.subtitle, desk_top_bar::actions(st, bar));
    return bar;
}

// The desk top bar of every tab, kassa view and page key, as the window builds it.
QWidget* deskBarsSheet() {
    struct Page {
        AppTab tab;
        const char* key;  // "" none
        const char* view;
    };
    // The view is passed on for each row, but it appears in the caption only for the Kassa rows.
    const Page pages[] = {
        {AppTab::Home, "", "sale"},          {AppTab::Kassa, "", "sale"},          {AppTab::Kassa, "", "intake"},
        {AppTab::Kassa, "", "history"},      {AppTab::Stock, "", "sale"},          {AppTab::Customers, "", "sale"},
        {AppTab::Menu, "", "sale"},          {AppTab::Add, "tabAdd", "sale"},      {AppTab::Home, "navAi", "sale"},
        {AppTab::Home, "navNotifications", "sale"}, {AppTab::Home, "navCatalog", "sale"}, {AppTab::Home, "navSuppliers", "sale"},
        {AppTab::Home, "navReturns", "sale"}, {AppTab::Home, "navReminders", "sale"}, {AppTab::Home, "navShift", "sale"},
        {AppTab::Home, "navWarranty", "sale"}, {AppTab::Home, "navReports", "sale"}, {AppTab::Home, "navExpenses", "sale"},
        {AppTab::Home, "navEmployees", "sale"}, {AppTab::Home, "navKpi", "sale"}, {AppTab::Home, "navBranches", "sale"},
        {AppTab::Home, "navSettings", "sale"}, {AppTab::Stock, "inventory", "sale"},
    };
    const Json shiftJson{{"id", 12}, {"status", "open"}, {"opened_at", "2026-12-16T03:05:00Z"}, {"opened_by_name", "Dilnoza Karimova"}};
    std::vector<std::pair<QString, QWidget*>> items;
    for (const Page& p : pages) {
        shell_headers::HeaderState s;
        s.tab = p.tab;
        const QString key = QString::fromLatin1(p.key);
        // Inventory is a sub screen and not a page key, so its title key comes from nav and
        // deskSub has to be set as well.
        if (key == QLatin1String("inventory")) {
            s.pageKey = nav::titleKey(SubScreen::Inventory);
            s.deskSub = SubScreen::Inventory;
        } else {
            // An empty key becomes nullopt, which asks for the page of the tab itself.
            s.pageKey = shell_headers::pageKeyOf(p.tab, key.isEmpty() ? std::nullopt : std::optional<QString>(key));
        }
        s.shop = Session::shop();
        s.shift = Shift(JsonView(shiftJson));
        s.unread = 3;
        s.bell = true;
        s.kassaView = QString::fromLatin1(p.view);
        auto* bar = deskBarFor(s);
        // A caption joins the parts that apply, for example the tab name, then " · navAi"; the
        // plain Home row shows the tab name alone.
        QString caption = nav::enumName(p.tab);
        if (!key.isEmpty()) caption += QStringLiteral(" · ") + key;
        if (p.tab == AppTab::Kassa) caption += QStringLiteral(" · ") + QString::fromLatin1(p.view);
        items.emplace_back(caption, bar);
    }
    return gallery::sheet(items);
}

// The desk top bar as wide as it stands in windows from the narrowest desk width
// up, with the demo owner's two-name branch, an open shift and the bell: a short
// title, and a long one with a subtitle.
QWidget* deskBarWidthsSheet() {
    const Json shiftJson{{"id", 12}, {"status", "open"}, {"opened_at", "2026-12-16T03:05:00Z"}, {"opened_by_name", "Dilnoza Karimova"}};
    // The rail and the side panel share the window with the bar, so their widths are taken off
    // each window width below.
    const int side = DeskRail::kWidth + DeskSidePanel::kWidth;
    std::vector<std::pair<QString, QWidget*>> items;
    // Two pages at three window widths give six bars, grouped by page from narrow to wide.
    for (const auto& [tab, key] : {std::pair{AppTab::Home, ""}, std::pair{AppTab::Home, "navSuppliers"}})
        for (const int window : {1000, 1100, 1280}) {
            shell_headers::HeaderState s;
            s.tab = tab;
            const QString k = QString::fromLatin1(key);
            s.pageKey = shell_headers::pageKeyOf(tab, k.isEmpty() ? std::nullopt : std::optional<QString>(k));
            s.shop = Session::shop();
            s.shift = Shift(JsonView(shiftJson));
            s.unread = 3;
            s.bell = true;
            s.kassaView = QStringLiteral("sale");
            auto* bar = deskBarFor(s);
            // Fixing the width makes the bar lay itself out as it would in that window, whatever
            // room the sheet offers.
            bar->setFixedWidth(window - side);
            items.emplace_back(QStringLiteral("window %1 · bar %2%3").arg(window).arg(window - side).arg(k.isEmpty() ? QString() : QStringLiteral(" · ") + k), bar);
        }
    return gallery::sheet(items);
}

Register deskBars(Scene{QStringLiteral("desk-top-bar-pages"), deskBarsSheet, 0,
                        [] {
                            // The language is read before updateShop and set again after it, so
                            // storing the demo shop can't change the language the pictures are
                            // taken in.
                            const QString lang = I18n::lang();
                            Session::updateShop(phoneShop());
                            I18n::setLang(lang);
                        },
                        [] { Session::reset(); }});
Register deskBarWidths(Scene{QStringLiteral("desk-top-bar-widths"), deskBarWidthsSheet, 0,
                             [] {
                                 const QString lang = I18n::lang();
                                 // The sheet reads Session::shop() while it is built, so the shop
                                 // has to be stored by this hook.
                                 Session::updateShop(phoneShop());
                                 I18n::setLang(lang);
                             },
                             [] { Session::reset(); }});

} // namespace
