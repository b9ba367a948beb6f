// The settings hub: the owner at the phone and desk widths (narrow and wide
// faces), a branch of a group, an employee without and with "settings", the
// loading placeholder, a switch saving, and the kit's rows and switches (one busy) with its
// error line.
#include "gallery.h"

#include "core/api.h"
#include "core/async.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/profile/profile_screen.h"
#include "screens/profile/profile_widgets.h"
#include "screens/shell_screens.h"
#include "shell/nav.h"

#include <QTcpServer>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Registers gallery scenes of the settings hub for an owner, a branch, an employee, a shop still
// loading and a save in progress, plus a sheet of the kit's widgets. The hub scenes share one
// builder and differ by their setup, which varies the shop record made here and passes it to
// signedIn. Each call returns a fresh record, so a variant can change its copy freely. The
// teardown must follow, because the session, the page makers and the endpoint are shared by the
// whole program.
Json ownerShop() {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"phone", "+998901234567"},
            {"shop_type", "oziq"},
            {"owner_name", "Akmal Karimov"},
            {"language", "uz"},
            {"card_number", "8600 1234 5678 9012"},
            {"receipt_paper_mm", 58},
            {"label_w_mm", 58},
            {"label_h_mm", 40},
            {"report_enabled", 1},
            {"report_hour", 21},
            {"allow_negative_stock", 1},
            {"require_barcode", 0}};
}

// The reset must come first, or it would wipe the shop that updateShop puts in.
void signedIn(Json shop) {
    Session::reset();
    shell_screens::installPages();
    Session::updateShop(shop);
}

// Empties the makers as well as the session, undoing the installPages call of the setup.
void done() {
    Session::reset();
    shell_screens::makers() = {};
}

// The background is filled because a plain child widget paints none, and what lies behind it would
// show through. hubSaving relies on the object made here being a ProfileScreen.
QWidget* hub() {
    auto* p = new ProfileScreen;
    p->setAutoFillBackground(true);
    return p;
}

void owner() { signedIn(ownerShop()); }

void branch() {
    Json s = ownerShop();
    s["name"] = "Baraka Yunusobod";
    // The shop keeps id 1 from ownerShop, so the entry marked current must have id 1 too.
    // root_name repeats the name of the main entry, id 4.
    s["group"] = {{"is_branch", true},
                  {"root_name", "Baraka savdo"},
                  {"branches", Json::array({{{"id", 4}, {"name", "Baraka savdo"}, {"is_main", true}},
                                            {{"id", 1}, {"name", "Baraka Yunusobod"}, {"current", true}},
                                            {{"id", 5}, {"name", "Baraka Sergeli"}, {"closed", true}}})}};
    signedIn(s);
}

// The two employee scenes differ by the "settings" permission alone, so a difference between their
// pictures comes from that right.
void employee(bool settings) {
    Json s = ownerShop();
    Json perms = Json::array({"pos", "customers"});
    if (settings) perms.push_back("settings");
    s["employee"] = {{"id", 7}, {"name", "Dilnoza Yusupova"}, {"permissions", perms}, {"is_active", true}};
    signedIn(s);
}

// The same steps as signedIn without updateShop, so the hub is built while the session has no
// shop.
void loading() {
    Session::reset();
    shell_screens::installPages();
}

// The kit: rows with and without a value, a danger row, switches on, off and
// busy in both sizes, a hint and an error line, tiles and side entries.
QWidget* kit() {
    auto* rows = new ProfileGroup({
        new ProfileRow({.icon = "globe", .title = "Til", .value = profile_widgets::langName("uz_cyrl"), .onTap = [] {}}),
        new ProfileRow({.icon = "printer", .title = "Chek printeri", .onTap = [] {}}),
        new ProfileRow({.icon = "logout", .title = "Chiqish", .danger = true, .onTap = [] {}}),
    });
    // Designated initialisers must follow the order in which the fields are declared, so .busy has
    // to stay between .onChanged and .compact.
    auto* switches = new ProfileGroup({
        new ProfileSwitch({.title = "Skan ovozi", .hint = "Kod o‘qilganda «bip» chiqadi", .value = true, .onChanged = [](bool) {}, .compact = true}),
        new ProfileSwitch({.title = "Minusga sotish", .hint = "Saqlanmoqda: tugma bosilmaydi", .value = false, .onChanged = [](bool) {},
                           .busy = true, .compact = true}),
        new ProfileSwitch({.title = "Xodimlar kirganda xabar", .hint = "Har bir kirish Telegramga yuboriladi, uzun izoh ikki qatordan oshsa ham to'liq ko'rinadi",
                           .value = false, .onChanged = [](bool) {}}),
    }, QMargins(0, 10, 0, 0));
    auto* tiles = new QWidget;
    auto* tl = new QHBoxLayout(tiles);
    tl->setContentsMargins(0, 10, 0, 0);
    tl->setSpacing(6);
    // Equal stretch factors make the two tiles share the row's width evenly.
    tl->addWidget(new SectionTile("house", "Do'kon ma'lumotlari", [] {}, 0), 1);
    tl->addWidget(new SectionTile("chart", "Kunlik hisobot", [] {}, 1), 1);
    auto* aside = new QWidget;
    auto* al = new QVBoxLayout(aside);
    al->setContentsMargins(0, 10, 0, 0);
    al->addWidget(new AsideItem("store", "Do'kon", "Baraka do'koni", true, [] {}));
    al->addWidget(new AsideItem("printer", "Printerlar", "58 mm · 58×40", false, [] {}));
    return new ProfileList({rows, switches, tiles, aside, new ProfileHint("Saqlanmadi? Internetni tekshirib, qayta urinib ko'ring.", true, QMargins(14, 12, 14, 0)),
                            new ProfileError("Saqlab bo'lmadi: server javob bermadi")});
}

// A save in flight: the negative-stock switch is saving against a service that
// takes the request and never answers, so the picture holds the busy switch.
QTcpServer* heldService = nullptr;

void saving() {
    owner();
    heldService = new QTcpServer;
    // Port 0 lets the system pick a free port, so serverPort below gives the real number only
    // after listen. No code here reads from a connection or answers it, which keeps the request
    // open.
    heldService->listen(QHostAddress::LocalHost, 0);
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(heldService->serverPort()));
}

// The cast is unchecked and holds only as long as hub makes a ProfileScreen. The save is detached
// because the builder must return the widget while the request is still waiting.
QWidget* hubSaving() {
    auto* p = static_cast<ProfileScreen*>(hub());
    async::detach(p->state()->_toggleNegative(), QStringLiteral("gallery save"));
    return p;
}

// The endpoint is moved off the server's port before the server is deleted, and the pointer is
// cleared so that it does not dangle.
void savingDone() {
    done();
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    delete heldService;
    heldService = nullptr;
}

Register ownerScene(Scene{QStringLiteral("profile-owner"), hub, 1000, owner, done});
Register branchScene(Scene{QStringLiteral("profile-branch"), hub, 900, branch, done, 1280});
Register employeeScene(Scene{QStringLiteral("profile-employee"), hub, 700, [] { employee(false); }, done});
Register employeeSettings(Scene{QStringLiteral("profile-employee-settings"), hub, 1000, [] { employee(true); }, done, 390});
Register loadingScene(Scene{QStringLiteral("profile-loading"), hub, 600, loading, done, 390});
// The one scene wrapped in holding, as its request is never answered.
Register savingScene(gallery::holding(Scene{QStringLiteral("profile-saving"), hubSaving, 1000, saving, savingDone}));
Register kitScene(Scene{QStringLiteral("profile-kit"), kit, 900, {}, {}, 390});

} // namespace
