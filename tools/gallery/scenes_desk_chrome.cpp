// The desk chrome of a signed-in owner against the demo's answers: home, the
// kassa with an open shift, the menu tab, the side panel collapsed, a branch
// shop that can switch; and the hand-drawn navigation icons at three sizes.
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
#include "shell/nav_icons.h"
#include "shell/offline_bar.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QGridLayout>
#include <QLabel>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;

// Starts the service on the first call and shares it between the desk scenes until the program
// ends. That first call comes from a scene's setup and not from static initialization.
support::StubService& deskService() {
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

// The group object is added only for a branch; for other shops the key is absent, not false.
Json deskShop(bool branch) {
    Json shop{{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Akmal Karimov"}, {"shop_type", "oziq"}};
    if (branch) shop["group"] = {{"is_branch", true}, {"root_name", "Baraka savdo"}};
    return shop;
}

// Returns the setup as a closure, since this function is itself called while the globals are being
// constructed. Inside, the order counts: the chrome is installed first, then the owner is signed
// in, and the optional navigation step runs last, on top of the signed-in state.
std::function<void()> deskBefore(bool branch, std::function<void()> then = {}) {
    return [branch, then] {
        gallery::installWindowChrome(deskService());
        // Lets every present shop switch, so the branch scene gets its switcher without depending
        // on the usual condition. deskAfter() takes the hook away again.
        if (branch) desk_top_bar::hooks().canSwitch = [](const std::optional<JsonView>& s) { return s.has_value(); };
        gallery::signInKeepingLanguage(deskShop(branch));
        if (then) then();
    };
}

// Assigning an empty value clears all the top bar's hooks at once, whether or not the scene had
// set one.
void deskAfter() {
    desk_top_bar::hooks() = {};
    gallery::removeWindowChrome();
}

// The main window as the root view mounts it, once its chrome's loads have answered.
class DeskHost : public Navigator {
public:
    // shell_ is already built when this body runs, because its initializer comes first; the setup
    // must therefore have signed the owner in beforehand. The wait of up to three seconds ends
    // when both the shift and the support data have arrived. Collapsing follows, and a short spin
    // lets the layout settle.
    explicit DeskHost(bool collapsed) {
        setFirst(shell_);
        support::spinUntil([this] { return shell_->shift().has_value() && !shell_->support().empty(); }, 3000);
        if (collapsed) shell_->collapse();
        support::spinFor(50);
    }

private:
    AppShell* shell_ = new AppShell;
};

Register home(Scene{QStringLiteral("desk-chrome-home"), [] { return new DeskHost(false); }, 800, deskBefore(false), deskAfter});
// The tab is chosen in the setup, before the shell exists, so the shell comes up on the kassa
// instead of moving there in view.
Register kassa(Scene{QStringLiteral("desk-chrome-kassa-shift"), [] { return new DeskHost(false); }, 800,
                     deskBefore(false, [] { Shell::openKassa(QStringLiteral("sale")); }), deskAfter});
// The narrow desk, where the cashier's line beside the title was cut ("Кассир: Dilno…").
Register kassaNarrow(Scene{QStringLiteral("desk-chrome-kassa-1100"), [] { return new DeskHost(false); }, 720,
                           deskBefore(false, [] { Shell::openKassa(QStringLiteral("sale")); }), deskAfter, 1100});
Register menu(Scene{QStringLiteral("desk-chrome-menu"), [] { return new DeskHost(false); }, 800,
                    deskBefore(false, [] { Shell::goTab(AppTab::Menu); }), deskAfter});
Register collapsed(Scene{QStringLiteral("desk-chrome-collapsed"), [] { return new DeskHost(true); }, 800, deskBefore(false),
                         deskAfter});
Register branch(Scene{QStringLiteral("desk-chrome-branch"), [] { return new DeskHost(false); }, 800, deskBefore(true),
                      deskAfter});

// The six glyphs at 20, 24 and 32 pixels, as the rail and the side panel colour them.
class IconSheet : public QWidget {
public:
    // Three sizes times two colours give six rows, each with a caption in column 0 and the glyphs
    // from column 1. After the loops row is 6, and the rail goes there across all the columns.
    IconSheet() {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(18);
        grid->setVerticalSpacing(10);
        const QStringList names = {"house", "cart", "boxes", "people", "grid", "chart", "bell", "gear"};
        const AppTokens& t = tk();
        int row = 0;
        for (const int size : {20, 24, 32}) {
            for (const auto& [label, color] : {std::pair<QString, QColor>{"accentStrong", t.accentStrong},
                                               std::pair<QString, QColor>{"muted", t.muted}}) {
                auto* cap = new QLabel(QStringLiteral("%1 px · %2").arg(size).arg(label), this);
                cap->setTextFormat(Qt::PlainText);
                DsType::mono(t.muted, 12).applyTo(cap);
                grid->addWidget(cap, row, 0);
                for (int i = 0; i < names.size(); ++i)
                    grid->addWidget(app_shell::navIcon(names[i], color, size, this), row, i + 1, Qt::AlignCenter);
                ++row;
            }
        }
        // White and 72 % white on the rail's blue.
        auto* rail = new DeskRail(this);
        // One cell of 44 by 44 for each of the eight names, in two rows: 352 by 88. The 8 is
        // written out and doesn't follow names.size(), so a new glyph needs it raised.
        rail->setFixedSize(QSize(8 * 44, 2 * 44));
        auto* railGrid = new QGridLayout;
        // A widget that already has a layout ignores setLayout(), so the rail's own one has to be
        // deleted before the grid can take its place.
        delete rail->layout();
        rail->setLayout(railGrid);
        for (int i = 0; i < names.size(); ++i) {
            railGrid->addWidget(app_shell::navIcon(names[i], Qt::white, 24, rail), 0, i, Qt::AlignCenter);
            // An alpha of 184 out of 255 is the 72 % white.
            railGrid->addWidget(app_shell::navIcon(names[i], QColor(255, 255, 255, 184), 24, rail), 1, i, Qt::AlignCenter);
        }
        grid->addWidget(rail, row, 0, 1, names.size() + 1);
        // The row and column just past the content take up all spare room, which keeps the glyphs
        // packed in the top left corner.
        grid->setRowStretch(row + 1, 1);
        grid->setColumnStretch(names.size() + 1, 1);
    }
};

// The short form without setup or tidy: the icons need the theme's colours but no session, clock
// or service.
Register icons(QStringLiteral("nav-icons"), [] { return new IconSheet; });

} // namespace
