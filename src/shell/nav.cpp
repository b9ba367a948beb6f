/*
 * Switches the shell between its tabs and opens pages over them, on the desk navigator when there
 * is one and on the caller's navigator otherwise. Opening a page goes through a coroutine that
 * pushes it, waits until it has closed and then bumps the session data, so the code after the
 * await runs only once the page is gone. The open desk page is tracked by a key, an optional
 * sub-screen and a sequence number, and these have to be set before the push, because the title
 * owner and the route tracking at the end read them. Titles are stored with the place that set
 * them and are shown only there.
 */
#include "shell/nav.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/frames.h"
#include "ui/navigator.h"

#include <QPointer>

namespace nav {

QString tabTitle(AppTab tab) {
    switch (tab) {
    case AppTab::Home: return i18n::t(QStringLiteral("tabHome"));
    case AppTab::Customers: return i18n::t(QStringLiteral("tabCustomers"));
    case AppTab::Add: return i18n::t(QStringLiteral("tabAdd"));
    case AppTab::Kassa: return i18n::t(QStringLiteral("tabKassa"));
    case AppTab::Profile: return i18n::t(QStringLiteral("tabProfile"));
    case AppTab::Stock: return i18n::t(QStringLiteral("navInventory"));
    case AppTab::Menu: return i18n::tx(QStringLiteral("Menyu"), QStringLiteral("Меню"));
    }
    return {};
}

// These words go into the strings _ownerNow builds to tell title owners apart, so no two tabs may
// share one.
QString enumName(AppTab tab) {
    switch (tab) {
    case AppTab::Home: return QStringLiteral("home");
    case AppTab::Customers: return QStringLiteral("customers");
    case AppTab::Add: return QStringLiteral("add");
    case AppTab::Kassa: return QStringLiteral("kassa");
    case AppTab::Profile: return QStringLiteral("profile");
    case AppTab::Stock: return QStringLiteral("stock");
    case AppTab::Menu: return QStringLiteral("menu");
    }
    return {};
}

QString enumName(SubScreen sub) {
    switch (sub) {
    case SubScreen::Suppliers: return QStringLiteral("suppliers");
    case SubScreen::Reports: return QStringLiteral("reports");
    case SubScreen::Inventory: return QStringLiteral("inventory");
    case SubScreen::Reminders: return QStringLiteral("reminders");
    case SubScreen::Expenses: return QStringLiteral("expenses");
    case SubScreen::Orders: return QStringLiteral("orders");
    case SubScreen::Returns: return QStringLiteral("returns");
    case SubScreen::Catalog: return QStringLiteral("catalog");
    case SubScreen::Ai: return QStringLiteral("ai");
    case SubScreen::Shift: return QStringLiteral("shift");
    case SubScreen::Warranty: return QStringLiteral("warranty");
    case SubScreen::Notifications: return QStringLiteral("notifications");
    case SubScreen::Kpi: return QStringLiteral("kpi");
    }
    return {};
}

// Returns the translation key and not the translated text. openSub uses the same key as the route
// name and as deskPageKey, so it has to differ between sub-screens.
QString titleKey(SubScreen sub) {
    switch (sub) {
    case SubScreen::Suppliers: return QStringLiteral("navSuppliers");
    case SubScreen::Reports: return QStringLiteral("navReports");
    case SubScreen::Inventory: return QStringLiteral("navInventory");
    case SubScreen::Reminders: return QStringLiteral("navReminders");
    case SubScreen::Expenses: return QStringLiteral("navExpenses");
    case SubScreen::Orders: return QStringLiteral("navOrders");
    case SubScreen::Returns: return QStringLiteral("navReturns");
    case SubScreen::Catalog: return QStringLiteral("navCatalog");
    case SubScreen::Ai: return QStringLiteral("navAi");
    case SubScreen::Shift: return QStringLiteral("navShift");
    case SubScreen::Warranty: return QStringLiteral("navWarranty");
    case SubScreen::Notifications: return QStringLiteral("navNotifications");
    case SubScreen::Kpi: return QStringLiteral("navKpi");
    }
    return {};
}

} // namespace nav

// An equal value emits nothing, so asking for the same view twice is silent here; openKassa counts
// a nonce for that reason. The value is stored before the signal, so a slot that reads it back
// gets the new one.
void TextNotifier::setValue(const QString& v) {
    if (v == value_) return;
    value_ = v;
    emit valueChanged(value_);
}

void CountNotifier::setValue(int v) {
    if (v == value_) return;
    value_ = v;
    emit valueChanged(value_);
}

// Clearing a title that is already empty counts as no change, which lets goTab clear twice in a
// row with at most one signal.
void DeskTitleNotifier::setValue(const std::optional<DeskTitle>& v) {
    if (v == value_) return;
    value_ = v;
    emit valueChanged();
}

namespace shell_screens {
// One shared set of page makers, created on the first call. A maker may be unset: the open methods
// test for it and then finish without showing a page.
Makers& makers() {
    static Makers m;
    return m;
}
} // namespace shell_screens

// ---- Shell --------------------------------------------------------------------

Shell::Shell() {
    // Taken before the first change signal, so that onSession has a token to compare with.
    seenToken_ = Session::token();
    connect(&Session::instance(), &Session::changed, this, [this] { onSession(); });
}

Shell& Shell::instance() {
    static Shell s;
    return s;
}

TextNotifier& Shell::kassaView() {
    static TextNotifier n(QStringLiteral("sale"));
    return n;
}

DeskTitleNotifier& Shell::deskTitle() {
    static DeskTitleNotifier n;
    return n;
}

std::optional<QString>& Shell::deskTitleOwner() {
    static std::optional<QString> owner;
    return owner;
}

void Shell::onSession() {
    // A barcode handed to the intake belongs to the session that handed it:
    // once the token goes or another shop's token takes its place, the next
    // intake must not pick it up.
    const std::optional<QString> now = Session::token();
    // Only leaving a non-empty token drops the code. Going from no token to "A" keeps it, while
    // "A" to "B" or "A" to none clears it.
    if (seenToken_ && !seenToken_->isEmpty() && now != seenToken_) code.reset();
    seenToken_ = now;
}

// Null when desk mode is off or no navigator is attached to the key, so callers must test it;
// _present takes null as the sign to use the caller's own context.
Navigator* Shell::_deskNav() {
    auto& s = instance();
    return s.deskMode ? s.deskNavKey.currentState() : nullptr;
}

void Shell::_clearDeskTitle() { deskTitle().setValue(std::nullopt); }

void Shell::_closeDesk() {
    auto& s = instance();
    Navigator* desk = _deskNav();
    // The number moves on before the pages are popped. A _present still waiting on one of them
    // then finds a different number and leaves the desk state and the changed signal to the caller
    // of this method.
    ++s.presentSeq;
    if (s.deskPageKey) _clearDeskTitle();
    s.deskPageKey.reset();
    s.deskSub.reset();
    if (desk && desk->canPop()) desk->popToFirst();
}

void Shell::goTab(AppTab tab) {
    auto& s = instance();
    if (tab == AppTab::Add) {
        // The root navigator is only the fallback context: when a desk navigator is up, _present
        // puts the page there. The current tab stays as it is, and the task runs detached because
        // goTab doesn't wait.
        if (Navigator* root = toast::navigatorKey().currentState())
            async::detach(openAddDebt(root), QStringLiteral("open add debt"));
        return;
    }
    if (tab == AppTab::Profile) tab = AppTab::Menu;
    // Compared after Profile has been turned into Menu, so asking for Profile while on Menu is no
    // change: open desk pages still close and changed is still emitted, but the data isn't bumped.
    const bool changes = tab != s.tab;
    _closeDesk();
    // _closeDesk clears the title only if a desk page was open; this also drops a title the old
    // tab set for itself.
    if (changes) _clearDeskTitle();
    s.tab = tab;
    if (tab == AppTab::Kassa) {
        s.requestedView = QStringLiteral("sale");
        kassaView().setValue(QStringLiteral("sale"));
    }
    emit s.changed();
    if (changes) Session::bumpData();
}

void Shell::openKassa(const QString& view, const std::optional<QString>& code, const std::optional<JsonView>& fromCatalog,
                      bool scan) {
    auto& s = instance();
    // A missing or empty code leaves an earlier one in place, and the same goes for fromCatalog
    // below.
    if (code && !code->isEmpty()) s.code = *code;
    s.requestedView = view;
    kassaView().setValue(view);
    // Goes up on each call, even when the view is the same. Two calls with "sale" give one view
    // signal at most, but the nonce moves from 1 to 2, so a repeated request can still be noticed.
    ++s.kassaNonce;
    if (scan) ++s.scanNonce;
    if (fromCatalog) s.fromCatalog = *fromCatalog;
    // Kept because the tab is overwritten before the test that decides whether to bump the data.
    const AppTab previous = s.tab;
    _closeDesk();
    s.tab = AppTab::Kassa;
    emit s.changed();
    if (previous != AppTab::Kassa) Session::bumpData();
}

// Without a desk navigator it only runs open on the caller's context, and deskKey and sub go
// unused. With one, it replaces whatever lies over the first route, publishes the new key and sub,
// and takes them back once the page has closed.
QCoro::Task<void> Shell::_present(QWidget* context, QString deskKey, OpenFn open, std::optional<SubScreen> sub) {
    auto& s = instance();
    QPointer<Navigator> desk = _deskNav();
    if (!desk) {
        QPointer<QWidget> ctx(context);
        QCoro::Task<void> t = open(ctx.data());
        co_await std::move(t);
        co_return;
    }
    // Old pages go before the new key is set. If their waiting calls resume at once, they clear
    // their own key; if they resume later, the sequence number stops them from clearing the new
    // one.
    if (desk->canPop()) desk->popToFirst();
    const int seq = ++s.presentSeq;
    // Set before open runs, since DeskChrome::didPush looks at deskPageKey to tell a page of the
    // shell from one pushed by a screen.
    s.deskPageKey = deskKey;
    s.deskSub = sub;
    emit s.changed();
    QWidget* deskCtx = desk.data();
    QCoro::Task<void> t = open(deskCtx);
    co_await std::move(t);
    // Only the latest presentation may clean up. If page A took number 4 and page B then took 5,
    // A's end compares 5 with 4 and leaves B's key alone.
    if (s.presentSeq == seq) {
        s.deskPageKey.reset();
        s.deskSub.reset();
        emit s.changed();
    }
}

namespace {

// Pushes the page on the context's navigator and waits until it is gone.
Shell::OpenFn pushing(std::function<QWidget*()> make, QString name) {
    return [make = std::move(make), name = std::move(name)](QWidget* context) -> QCoro::Task<void> {
        // The closure may go before the page closes: keep what is needed here.
        const QString routeName = name;
        QWidget* page = make ? make() : nullptr;
        Navigator* n = Navigator::of(context);
        if (!page) co_return;
        if (!n) {
            // No navigator took the page over, so it has to be deleted here.
            delete page;
            co_return;
        }
        // The awaiter gets a raw pointer to the route state, so this shared pointer must stay in
        // the coroutine until the wait is over.
        std::shared_ptr<RouteState> st = n->pushRoute(page, routeName)->state();
        RouteAwaiter closed{st.get()};
        co_await closed;
    };
}

} // namespace

QCoro::Task<void> Shell::openSub(QWidget* context, SubScreen sub, bool autoScan, std::optional<int> transferId) {
    auto make = [sub, autoScan, transferId]() -> QWidget* {
        const auto& f = shell_screens::makers().sub;
        return f ? f(sub, autoScan, transferId) : nullptr;
    };
    const QString key = nav::titleKey(sub);
    OpenFn open = pushing(make, key);
    QCoro::Task<void> t = _present(context, key, open, sub);
    co_await std::move(t);
    Session::bumpData();
    // Raised by one so that the value differs each time and the notifier signals each closing.
    auto& closed = instance().subClosed;
    closed.setValue(closed.value() + 1);
}

QCoro::Task<void> Shell::openAddDebt(QWidget* context) {
    auto make = []() -> QWidget* {
        const auto& f = shell_screens::makers().addDebt;
        if (!f) return nullptr;
        // The form needs its close callback before the page around it exists. The holder is filled
        // once the page is made, and its QPointer turns null if the page is destroyed, which makes
        // a late callback do nothing.
        auto holder = std::make_shared<QPointer<QWidget>>();
        QWidget* form = f([holder] {
            QWidget* page = holder->data();
            if (!page) return;
            Navigator* n = Navigator::of(page);
            Route* r = n ? n->routeOf(page) : nullptr;
            // The page may refuse the pop, and only the page itself is closed.
            if (r && n->top() == r) n->maybePop();
        });
        auto* page = new SubPage({.title = i18n::t(QStringLiteral("tabAdd")), .body = form});
        page->setObjectName(QStringLiteral("addDebtPage"));
        *holder = page;
        return page;
    };
    OpenFn open = pushing(make, QStringLiteral("tabAdd"));
    QCoro::Task<void> t = _present(context, QStringLiteral("tabAdd"), open);
    co_await std::move(t);
    Session::bumpData();
}

QCoro::Task<void> Shell::openProfilePage(QWidget* context) {
    auto make = []() -> QWidget* {
        const auto& f = shell_screens::makers().profile;
        if (!f) return nullptr;
        auto* page = new SubPage({.title = i18n::t(QStringLiteral("tabProfile")), .body = f()});
        page->setObjectName(QStringLiteral("profilePage"));
        return page;
    };
    OpenFn open = pushing(make, QStringLiteral("navSettings"));
    QCoro::Task<void> t = _present(context, QStringLiteral("navSettings"), open);
    co_await std::move(t);
    Session::bumpData();
}

// Keys other than "employees" and "branches" are presented under the settings key, while the view
// maker still receives the key as given.
QCoro::Task<void> Shell::openProfile(QWidget* context, QString key) {
    QString deskKey = QStringLiteral("navSettings");
    if (key == QLatin1String("employees")) deskKey = QStringLiteral("navEmployees");
    else if (key == QLatin1String("branches")) deskKey = QStringLiteral("navBranches");
    OpenFn open = [key](QWidget* ctx) -> QCoro::Task<void> {
        const QString k = key;
        // Copied, not referenced, so the function object outlives the wait even if the maker is
        // replaced while the view is open.
        const auto f = shell_screens::makers().openProfileView;
        if (!f) co_return;
        QCoro::Task<void> t = f(ctx, k);
        co_await std::move(t);
    };
    QCoro::Task<void> t = _present(context, deskKey, open);
    co_await std::move(t);
    Session::bumpData();
}

// The first match wins: a sub-screen, then the scanner label, then a profile key, then the tab.
// Add and Profile are caught before goTab so that they open as pages from this context and are
// awaited. The Kassa and plain tab cases finish at once and leave the task empty.
QCoro::Task<void> Shell::navigate(QWidget* context, NavTarget target, QString labelKey) {
    QPointer<QWidget> ctx(context);
    std::optional<QCoro::Task<void>> t;
    if (target.sub) t.emplace(openSub(ctx.data(), *target.sub));
    else if (labelKey == QLatin1String("navScanner")) openKassa(QStringLiteral("sale"), std::nullopt, std::nullopt, true);
    else if (target.profileKey) t.emplace(openProfile(ctx.data(), *target.profileKey));
    else if (target.tab == AppTab::Add) t.emplace(openAddDebt(ctx.data()));
    else if (target.tab == AppTab::Profile) t.emplace(openProfilePage(ctx.data()));
    else if (target.tab) goTab(*target.tab);
    if (t) co_await std::move(*t);
}

// Goes back to the home tab and closes the desk pages, but keeps the handed code and the counters,
// which resetState clears.
void Shell::reset() {
    auto& s = instance();
    s.tab = AppTab::Home;
    s.requestedView = QStringLiteral("sale");
    s.fromCatalog.reset();
    _closeDesk();
    emit s.changed();
}

// Joins tab, page key and sub-screen, with "-" for what is absent: "home|-|-" for a bare tab,
// "menu|navReports|reports" for the reports opened over the menu.
QString Shell::_ownerNow() {
    const auto& s = instance();
    const QString none = QStringLiteral("-");
    return nav::enumName(s.tab) + QLatin1Char('|') + s.deskPageKey.value_or(none) + QLatin1Char('|') +
           (s.deskSub ? nav::enumName(*s.deskSub) : none);
}

void Shell::setDeskTitle(const QString& title, const std::optional<QString>& subtitle) {
    // The owner is written first, because setting the title signals at once and a listener calling
    // currentDeskTitle would otherwise be checked against the old owner.
    deskTitleOwner() = _ownerNow();
    deskTitle().setValue(DeskTitle{title, subtitle});
}

// Climbs the parents and checks each navigator on the way, so a screen in a nested navigator must
// be on top in the outer ones too. With pages A and B and a sheet over them, a screen in A gives
// false, while one in B or in the sheet gives true. A screen outside any navigator counts as on
// top, a null one doesn't.
bool Shell::pageOnTop(const QWidget* screen) {
    if (!screen) return false;
    const QWidget* child = screen;
    for (const QWidget* p = screen->parentWidget(); p; child = p, p = p->parentWidget()) {
        const auto* nav = qobject_cast<const Navigator*>(p);
        if (!nav) continue;
        Route* mine = nav->routeOf(child);
        if (!mine) continue;
        // The topmost page route; modal routes (sheets, dialogs) lie over pages without replacing them.
        Route* topPage = nullptr;
        for (int i = nav->depth() - 1; i >= 0 && !topPage; --i)
            if (nav->routeAt(i)->kind() == Route::Kind::Page) topPage = nav->routeAt(i);
        if (mine->kind() == Route::Kind::Page && topPage && mine != topPage) return false;
    }
    return true;
}

void Shell::setDeskTitleFrom(const QWidget* screen, const QString& title, const std::optional<QString>& subtitle) {
    if (!pageOnTop(screen)) return;
    setDeskTitle(title, subtitle);
}

std::optional<DeskTitle> Shell::currentDeskTitle() {
    // A title left by another tab or page is held back here even if nobody cleared it.
    if (deskTitleOwner() != _ownerNow()) return std::nullopt;
    return deskTitle().value();
}

// Puts the state back without telling listeners: the notifiers are blocked while they are set, and
// changed isn't emitted. The token is read again so that the next session change is compared with
// the current one.
void Shell::resetState() {
    auto& s = instance();
    s.tab = AppTab::Home;
    s.requestedView = QStringLiteral("sale");
    s.kassaNonce = s.scanNonce = 0;
    s.code.reset();
    s.fromCatalog.reset();
    s.termsLater.clear();
    s.deskNavKey.detach();
    s.deskMode = false;
    s.bodyWidth = 0;
    s.deskPageKey.reset();
    s.deskSub.reset();
    s.presentSeq = 0;
    s.subClosed.blockSignals(true);
    s.subClosed.setValue(0);
    s.subClosed.blockSignals(false);
    s.seenToken_ = Session::token();
    kassaView().blockSignals(true);
    kassaView().setValue(QStringLiteral("sale"));
    kassaView().blockSignals(false);
    deskTitle().blockSignals(true);
    deskTitle().setValue(std::nullopt);
    deskTitle().blockSignals(false);
    deskTitleOwner().reset();
}

// ---- DeskChrome -----------------------------------------------------------------

namespace {
QList<const QWidget*>& deskRoutes() {
    static QList<const QWidget*> r;
    return r;
}
// The pages the shell itself put over the tab (a side-panel entry): the top
// bar names them. A page a screen pushes over its tab keeps its own header,
// with the back button, as nothing else names it or leads back.
QList<const QWidget*>& presentedRoutes() {
    static QList<const QWidget*> r;
    return r;
}
} // namespace

bool DeskChrome::hides(const QWidget* route) {
    if (!route) return false;
    // Position 0 is the tab's own page. Position 1 hides its header only if the shell presented
    // it; deeper or unknown routes (position -1) keep theirs.
    const int at = deskRoutes().indexOf(route);
    return at == 0 || (at == 1 && presentedRoutes().contains(route));
}

void DeskChrome::didPush(const QWidget* route, const QWidget* previous) {
    // A route with nothing beneath it starts a new stack, so leftovers of an earlier navigator are
    // dropped.
    if (!previous) {
        deskRoutes().clear();
        presentedRoutes().clear();
    }
    deskRoutes().append(route);
    // The shell names its page before it pushes it.
    if (deskRoutes().size() == 2 && Shell::instance().deskPageKey) presentedRoutes().append(route);
}
void DeskChrome::didPop(const QWidget* route) {
    deskRoutes().removeAll(route);
    presentedRoutes().removeAll(route);
}
void DeskChrome::didRemove(const QWidget* route) { didPop(route); }

void DeskChrome::observe(Navigator* nav) {
    if (!nav) return;
    // The navigator tells only that its stack changed: compare with what was
    // seen to learn which routes came and went.
    auto seen = std::make_shared<QList<const QWidget*>>();
    auto sync = [nav, seen] {
        QList<const QWidget*> now;
        for (int i = 0; i < nav->depth(); ++i) now << nav->routeAt(i)->widget();
        // Departures are handled before arrivals. When one change swaps the second page for
        // another, didPush must count two routes, not three, to recognise the new one as
        // presented.
        for (const QWidget* w : std::as_const(*seen))
            if (!now.contains(w)) didPop(w);
        for (int i = 0; i < now.size(); ++i)
            if (!seen->contains(now[i])) didPush(now[i], i == 0 ? nullptr : now[i - 1]);
        *seen = now;
    };
    QObject::connect(nav, &Navigator::changed, nav, sync);
    QObject::connect(nav, &QObject::destroyed, [seen] {
        for (const QWidget* w : std::as_const(*seen)) didRemove(w);
        seen->clear();
    });
    // Picks up the routes already on the stack, for which no change signal will come.
    sync();
}

QList<const QWidget*> DeskChrome::routes() { return deskRoutes(); }
void DeskChrome::clear() {
    deskRoutes().clear();
    presentedRoutes().clear();
}
