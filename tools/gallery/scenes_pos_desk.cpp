// Scenes of the POS desk: the kit's views in their states on one sheet, and
// the desk frame at 900 x 600 and 1280 x 800 on the kassa tab (with and
// without the branch chip), paying, after a sale, in the intake and return
// modes, locked and with the customer display; the search tab with a piece
// and a weighed product picked, with no results and with no selection.

#include "gallery.h"
#include "signed_in.h"

#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_search.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;
using namespace pos_ui;

// Pictures the desk's building blocks on one sheet and the working desk in its modes. For the
// desk, registerDesk stores a hook that installs a stub service and signs in, and a builder that
// makes a DeskHost; the host waits for the shell's loads and then applies the scene's steps to its
// state. Some scenes add a second step that works on the finished widgets, such as the search tab.
// The hook must run before the builder, because the shell starts from the session and service it
// finds. EmptySearchHost shows the search tab with a bare controller instead.
QString txp(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Lines the views up from the left; the stretch at the end takes the spare width, so they aren't
// pulled apart.
QWidget* rowOfViews(const QList<QWidget*>& views, int spacing = 16) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* v : views) row->addWidget(v, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return w;
}

// Returns the widget it was given, so that a width can be set inside the nested lists below.
QWidget* fixedWidth(QWidget* w, int width) {
    w->setFixedWidth(width);
    return w;
}

QWidget* kitSheet() {
    const AppTokens& t = tk();
    // Gives a button an action that does nothing. The "no action" samples leave onTap out instead,
    // and that difference is what they show.
    const auto noop = [] {};
    auto* item = new PosIcon(icons::kassa, 22, t.accentStrong);
    // The icon sits inside the glow and the glow inside the tap area, as for an item of the rail.
    auto* glowItem = new PosTap(new PosGlow(item), noop);
    auto* checks = rowOfViews({new PosDrawCheck(168, QColor(Qt::white), t.ok, true), new PosRingPulse(t.ok),
                               new PosDrawCheck(140, QColor(Qt::white), t.ok, false)});
    auto* logos = rowOfViews({new PosLogo(96, 56), new PosLogo(64, 38), new PosLogo(44, 26)});
    auto* values = rowOfViews({new PosBigValue(QStringLiteral("125 000")), new PosCaret(30), new PosLiveDot()});
    // The samples cover a two-word name, a Cyrillic one with its own pair of colours, a single
    // word and a text that starts with a digit.
    auto* avatars = rowOfViews({new PosAvatar(QStringLiteral("Dilnoza Karimova"), 52, 18),
                                new PosAvatar(QStringLiteral("Шахло Юсупова"), 52, 18,
                                              std::pair{QColor::fromRgba(0xFF12B24A), QColor::fromRgba(0xFF0A7A33)}),
                                new PosAvatar(QStringLiteral("Sardor"), 34, 14), new PosAvatar(QStringLiteral("2 _x"), 34, 14)});
    // An entry with an empty caption continues the group named above it.
    return gallery::sheet({
        {QStringLiteral("PosButton: primary, no action, busy, tinted, plain"),
         rowOfViews({fixedWidth(new PosButton({.label = txp("To'lash", "Оплатить"), .icon = icons::cash, .onTap = noop,
                                               .primary = true}), 220),
                     fixedWidth(new PosButton({.label = txp("To'lash", "Оплатить"), .icon = icons::cash,
                                               .primary = true}), 220),
                     fixedWidth(new PosButton({.label = QStringLiteral("-"), .onTap = noop, .primary = true, .busy = true}), 160),
                     fixedWidth(new PosButton({.label = txp("Chek", "Чек"), .icon = icons::printer, .onTap = noop,
                                               .height = 56, .radius = 18, .fontSize = 16, .tinted = true}), 180),
                     fixedWidth(new PosButton({.label = txp("Bekor qilish", "Отмена"), .onTap = noop, .height = 56,
                                               .radius = 18, .fontSize = 16}), 180)})},
        {QStringLiteral("PosPrimary: action, no action, busy"),
         rowOfViews({fixedWidth(new PosPrimary({.label = txp("To'lovga o'tish", "К оплате"), .icon = icons::arrowRight,
                                                .onTap = noop, .fontSize = 22, .radius = 22}), 340),
                     fixedWidth(new PosPrimary({.label = txp("To'lovga o'tish", "К оплате"), .icon = icons::arrowRight}), 300),
                     fixedWidth(new PosPrimary({.label = QString(), .icon = {}, .onTap = noop, .busy = true}), 200)})},
        {QStringLiteral("PosDialogHead: 56 / 22 and 52 / 24"),
         fixedWidth(new PosDialogHead(icons::warning, t.warnSoft, t.warnStrong,
                                      txp("Omborda yetarli emas", "Недостаточно на складе"),
                                      txp("Savatdagi 2 ta tovar qoldig'i kam. Qanday davom etamiz?",
                                               "У 2 товаров в корзине мало остатка. Как продолжим?")), 640)},
        {QString(), fixedWidth(new PosDialogHead(icons::tag, t.accentSoft, t.accentStrong, txp("Savdolashish", "Торг"),
                                                 txp("Kelishilgan jami narxni kiriting", "Введите согласованную сумму"),
                                                 52, 24), 640)},
        {QStringLiteral("PosRadioRow: selected with glow, not selected"),
         fixedWidth(new PosRadioRow(true, txp("Bor qoldiq bilan sotish", "Продать по остатку"),
                                    txp("Non: 2 dona qoldi", "Хлеб: осталось 2 шт."), std::nullopt, noop, 68, true), 520)},
        {QString(), fixedWidth(new PosRadioRow(false, txp("Baribir sotish", "Всё равно продать"),
                                               txp("Qoldiq manfiy bo'ladi", "Остаток станет отрицательным"),
                                               t.badStrong, noop, 68), 520)},
        {QStringLiteral("PosBigValue, PosCaret 30, PosLiveDot"), values},
        {QStringLiteral("PosAvatar: Latin, Cyrillic, one word, no letter"), avatars},
        {QStringLiteral("PosGlow (rail item), PosDashLine 2"), rowOfViews({glowItem, fixedWidth(new PosDashLine(t.line, 2), 420)})},
        {QStringLiteral("PosDrawCheck 168 with ring, PosRingPulse 168, PosDrawCheck 140"), checks},
        {QStringLiteral("PosLogo 96 x 56, 64 x 38, 44 x 26"), logos},
        {QStringLiteral("PosArt 64"), rowOfViews({new PosArt(art::bread, t.warn, t.warnSoft), new PosArt(art::bottle, t.accent, t.accentSoft)})},
        {QStringLiteral("PosKeypad 84, extra key"), fixedWidth(new PosKeypad([](const QString&) {}, 84, QStringLiteral("×")), 420)},
        {QStringLiteral("PosIntakeEmpty"), new PosIntakeEmpty(noop, noop)},
    });
}

// The sheet needs neither a service nor a session, so both hooks are empty.
Register kit(Scene{QStringLiteral("pos-kit-views"), kitSheet, 0, {}, {}, 1280});

// ---- the desk ---------------------------------------------------------------------------

support::StubService& deskService(bool oneShop) {
    // Both services are created on the first call, whichever one is asked for, and are then kept
    // for later scenes.
    static std::unique_ptr<support::StubService> many = gallery::startedDemoService();
    static std::unique_ptr<support::StubService> one = [] {
        auto s = gallery::startedDemoService();
        // Replaces the demo's answer with a single shop, the case in which the desk has no branch
        // chip to show.
        s->onJson("GET", "/me/branches",
                  {{"current_id", 1}, {"shops", Json::array({{{"id", 1}, {"name", "Baraka do'koni"}, {"current", true}}})}});
        return s;
    }();
    return oneShop ? *one : *many;
}

Json deskShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}};
}

// The desk as the root view mounts it, on the root navigator, once its loads answered.
class DeskHost : public Navigator {
public:
    // Takes up to two actions: steps works on the shell's state, and then works on the shell's
    // widgets after the state change has had time to show.
    explicit DeskHost(const std::function<void(PosShellState&)>& steps,
                      const std::function<void(PosShell&)>& then = {}) {
        setFirst(shell_);
        // Waits until the controller has finished loading, a shift is there and the branches have
        // arrived. Steps applied sooner would act on a half-loaded desk. The wait is bounded, so
        // the scene is built even if an answer stays out.
        support::spinUntil([this] {
            return !shell_->controller()->loading() && shell_->controller()->shift().has_value() &&
                   shell_->state()->branches().has_value();
        }, 3000);
        if (steps) steps(*shell_->state());
        // Lets the event loop run so that the widgets follow the new state; the search steps look
        // for a PosSearch that must exist by then.
        support::spinFor(30);
        if (then) {
            then(*shell_);
            // A second short run brings the effects of the widget step into the picture.
            support::spinFor(30);
        }
    }

private:
    // Created before the constructor's body runs, so the service and the session have to be in
    // place before a DeskHost is made.
    PosShell* shell_ = new PosShell;
};

// A finished cash sale whose figures agree: 50 000 given for 46 500 leaves 3 500 change.
PosSaleResult sale() {
    PosSaleResult r;
    r.saleId = 1042;
    r.total = 46500;
    r.method = QStringLiteral("cash");
    r.given = 50000;
    r.change = 3500;
    return r;
}

// Adds one desk scene in both window sizes; oneShop chooses the service, and the two functions are
// passed on to DeskHost.
void registerDesk(const QString& name, std::function<void(PosShellState&)> steps, bool oneShop = false,
                  std::function<void(PosShell&)> then = {}) {
    auto before = [oneShop] {
        // The service is fetched inside the hook, so it starts when a scene is run and not while
        // the scenes are registered.
        gallery::installWindowChrome(deskService(oneShop));
        gallery::signInKeepingLanguage(deskShop());
    };
    auto after = [] {
        // The lock is held in PosPrefs, outside the shell, so it would outlast the locked scene
        // and cover the desk of the next one.
        PosPrefs::setLocked(false);
        gallery::removeWindowChrome();
    };
    for (const auto& [w, h] : {std::pair{900, 600}, std::pair{1280, 800}})
        gallery::scenes().push_back(Scene{name, [steps, then] { return new DeskHost(steps, then); }, h, before, after, w});
}

// One static object registers the desk scenes from its constructor, since each call adds two
// scenes and a Register takes one.
struct DeskScenes {
    DeskScenes() {
        registerDesk(QStringLiteral("pos-desk-kassa"), {});
        registerDesk(QStringLiteral("pos-desk-kassa-one-shop"), {}, true);
        registerDesk(QStringLiteral("pos-desk-paying"), [](PosShellState& s) { s.setPaying(true); });
        registerDesk(QStringLiteral("pos-desk-done"), [](PosShellState& s) {
            // The sale is finished from the paying state, in the order a cashier would reach it.
            s.setPaying(true);
            s.finishSale(sale());
        });
        registerDesk(QStringLiteral("pos-desk-intake"), [](PosShellState& s) { s.openIntake(QString()); });
        registerDesk(QStringLiteral("pos-desk-return"), [](PosShellState& s) { s.openReturn(); });
        registerDesk(QStringLiteral("pos-desk-locked"), [](PosShellState& s) { s.setLocked(true); });
        registerDesk(QStringLiteral("pos-desk-display"), [](PosShellState& s) { s.go(PosTab::display); });
        // Shared by the three search scenes; it opens the tab, and their second step then works on
        // the PosSearch inside it.
        auto toSearch = [](PosShellState& s) { s.go(PosTab::search); };
        // The start run lists every loaded product and picks the first (a piece product).
        registerDesk(QStringLiteral("pos-search-piece"), toSearch, false, [](PosShell& shell) {
            // The view is looked up in the widget tree, and the step does nothing if the tab holds
            // none.
            if (auto* v = shell.findChild<PosSearch*>()) v->state()->setQty(3);
        });
        registerDesk(QStringLiteral("pos-search-weighed"), toSearch, false, [](PosShell& shell) {
            auto* v = shell.findChild<PosSearch*>();
            if (!v) return;
            // Typed one character at a time, as the desk's keys would send it, and then submitted.
            for (const QChar c : QStringLiteral("go'sht")) v->state()->type(QString(c));
            v->state()->submit();
            // The start run has already picked a piece product, so the wait checks that the
            // selection is a weighed one and not merely that there is one. Setting the quantity
            // sooner could put 1.25 on the wrong product.
            support::spinUntil([v] { return v->state()->sel() && PosSearchState::weighed(*v->state()->sel()); }, 2000);
            v->state()->setQty(1.25);
        });
        registerDesk(QStringLiteral("pos-search-no-results"), toSearch, false, [](PosShell& shell) {
            auto* v = shell.findChild<PosSearch*>();
            if (!v) return;
            for (const QChar c : QStringLiteral("zzqx")) v->state()->type(QString(c));
            v->state()->submit();
            // An empty result selects nothing that could be waited for, so a fixed time is given
            // for the search to end.
            support::spinFor(300);
        });
    }
} deskScenes;

// The search tab before anything is loaded: no results, no selection.
class EmptySearchHost : public QWidget {
public:
    // Builds the tab around a controller that nobody has asked to load, with no stub service or
    // sign-in of its own.
    EmptySearchHost() {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new PosSearch(controller_, [] {}));
        // A plain widget paints no background by itself, and here there is no desk behind it to
        // supply one.
        setAutoFillBackground(true);
        support::spinFor(30);
    }

private:
    // Owned by the host through its parent, and created before the constructor's body passes it to
    // PosSearch.
    PosController* controller_ = new PosController(this);
};

struct SearchScenes {
    SearchScenes() {
        // The heights are 64 less than the 600 and 800 of the desk scenes, because the tab stands
        // here without the desk frame around it.
        for (const auto& [w, h] : {std::pair{900, 536}, std::pair{1280, 736}})
            gallery::scenes().push_back(Scene{QStringLiteral("pos-search-no-selection"), [] { return new EmptySearchHost; }, h,
                                              {}, {}, w});
    }
} searchScenes;

} // namespace

