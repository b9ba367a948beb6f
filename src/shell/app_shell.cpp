/*
 * Builds the frame around the screens and keeps it in step with the session, the open page, the
 * carts and the window's width. buildLayout makes either the desk arrangement (rail, side panel,
 * top bar, page navigator) or the phone one (header, dock), and rebuild then fills its parts and
 * places the current tab's body. Signals mostly end in rebuild, which puts itself off when it is
 * entered again during a build; the server loads store their answer and refresh the parts that
 * show it. Pointers to the parts of the arrangement not in use are null, and the rebuild methods
 * return on null, so they may be called in either layout. The navigation table's label keys also
 * serve as permission keys and as the key of the active entry.
 */
#include "shell/app_shell.h"
#include "shell/announce_bar.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/models/shop.h"
#include "core/perms.h"
#include "core/session.h"
#include "shell/command_palette.h"
#include "shell/desk_rail.h"
#include "shell/desk_top_bar.h"
#include "shell/glass_tab_bar.h"
#include "shell/offline_bar.h"
#include "shell/shell_headers.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace app_shell {

namespace {
// The key and the glyph are read as Latin-1, so both must stay plain ASCII; texts for the user
// come from the label functions.
NavItem item(const char* key, const char* glyph, NavTarget t) {
    return {QString::fromLatin1(key), QString::fromLatin1(glyph), std::move(t)};
}
// These three helpers each set one field of the target and leave the others at their defaults; the
// support entry passes {} and so has no target here.
NavTarget tab(AppTab t) { return {.tab = t}; }
NavTarget sub(SubScreen s) { return {.sub = s}; }
NavTarget page(const char* key) { return {.profileKey = QString::fromLatin1(key)}; }
} // namespace

// Built once and holding keys instead of texts, so a change of language needs no new table. The
// order matters: groups are addressed by their position, and _groupOf takes the first match.
const QList<NavGroup>& navTable() {
    static const QList<NavGroup> t = {
        {QStringLiteral("sideMain"),
         {item("tabHome", "house", tab(AppTab::Home)), item("tabKassa", "cart", tab(AppTab::Kassa)),
          item("navNotifications", "bell", sub(SubScreen::Notifications)),
          item("tabCustomers", "people", tab(AppTab::Customers)), item("tabAdd", "note", tab(AppTab::Add)),
          item("navAi", "sparkle", sub(SubScreen::Ai))}},
        {QStringLiteral("sideTrade"),
         {item("navCatalog", "tag", sub(SubScreen::Catalog)), item("navInventory", "boxes", tab(AppTab::Stock)),
          item("navSuppliers", "truck", sub(SubScreen::Suppliers)), item("navOrders", "note", sub(SubScreen::Orders)),
          item("navReturns", "undo", sub(SubScreen::Returns)), item("navReminders", "calendar", sub(SubScreen::Reminders)),
          item("navShift", "clock", sub(SubScreen::Shift)), item("navWarranty", "shield", sub(SubScreen::Warranty))}},
        {QStringLiteral("sideAccount"),
         {item("navReports", "chart", sub(SubScreen::Reports)), item("navExpenses", "wallet", sub(SubScreen::Expenses))}},
        {QStringLiteral("sideTeam"),
         {item("navEmployees", "employee", page("employees")), item("navKpi", "crown", sub(SubScreen::Kpi)),
          item("navBranches", "store", page("branches")), item("navSettings", "gear", tab(AppTab::Profile)),
          item("techSupport", "help", {})}},
    };
    return t;
}

// Keeps a group whole as soon as one of its items is allowed; the items inside are not filtered
// here. Group indexes elsewhere are positions in this list, not in navTable, so they can shift
// when permissions change.
QList<NavGroup> visibleGroups() {
    QList<NavGroup> out;
    for (const NavGroup& g : navTable())
        for (const NavItem& i : g.items)
            if (perms::navAllowed(i.labelKey)) {
                // One allowed item is enough; without the break a group with three allowed items
                // would be added three times.
                out << g;
                break;
            }
    return out;
}

QString groupLabel(const QString& key) {
    if (key == QLatin1String("sideMain")) return i18n::tx(QStringLiteral("Asosiy"), QStringLiteral("Главная"));
    if (key == QLatin1String("sideTrade")) return i18n::tx(QStringLiteral("Ombor"), QStringLiteral("Склад"));
    if (key == QLatin1String("sideAccount")) return i18n::tx(QStringLiteral("Hisob"), QStringLiteral("Счёт"));
    if (key == QLatin1String("sideTeam")) return i18n::tx(QStringLiteral("Jamoa"), QStringLiteral("Команда"));
    return i18n::t(key);
}

// The short labels of the navigation entries. A key with no pair here, such as navNotifications,
// falls back to the general translation at the end; the pair's language is chosen on each call, so
// the static table survives a language switch.
QString pcLabel(const QString& k) {
    static const QHash<QString, QPair<QString, QString>> labels = {
        {"tabHome", {"Asosiy", "Главная"}},
        {"tabKassa", {"Kassa", "Касса"}},
        {"tabCustomers", {"Mijozlar", "Клиенты"}},
        {"tabAdd", {"Qarz yozish", "Записать долг"}},
        {"navAi", {"AI yordamchi", "AI помощник"}},
        {"navCatalog", {"Katalog", "Каталог"}},
        {"navInventory", {"Ombor", "Склад"}},
        {"navSuppliers", {"Postavshiklar", "Поставщики"}},
        {"navOrders", {"Buyurtmalar", "Заказы"}},
        {"navReturns", {"Qaytarish", "Возврат"}},
        {"navReminders", {"Eslatmalar", "Напоминания"}},
        {"navShift", {"Smena", "Смена"}},
        {"navWarranty", {"Kafolat", "Гарантия"}},
        {"navReports", {"Hisobotlar", "Отчёты"}},
        {"navExpenses", {"Xarajatlar", "Расходы"}},
        {"navEmployees", {"Xodimlar", "Сотрудники"}},
        {"navKpi", {"Xodimlar KPI", "KPI сотрудников"}},
        {"navBranches", {"Filiallar", "Филиалы"}},
        {"navSettings", {"Sozlamalar", "Настройки"}},
        {"techSupport", {"Texnik yordam", "Техподдержка"}},
    };
    const auto it = labels.constFind(k);
    if (it == labels.constEnd()) return i18n::t(k);
    return i18n::tx(it->first, it->second);
}

// The phone dock's tabs, in order. Profile and Add have no entry, since _tab() turns both into
// Menu.
const QList<DockEntry>& dockTable() {
    static const QList<DockEntry> t = {
        {AppTab::Home, QStringLiteral("house"), QStringLiteral("tabHome")},
        {AppTab::Kassa, QStringLiteral("cart"), QStringLiteral("tabKassa")},
        {AppTab::Stock, QStringLiteral("boxes"), QStringLiteral("navInventory")},
        {AppTab::Customers, QStringLiteral("people"), QStringLiteral("tabCustomers")},
        {AppTab::Menu, QStringLiteral("grid"), QStringLiteral("tabProfile")},
    };
    return t;
}

// True while unaccepted terms must hold the user up. Without a shop, without terms or without
// "required" nothing blocks.
bool termsBlock(const std::optional<JsonView>& shop) {
    if (!shop) return false;
    const auto terms = shop->m("terms");
    if (!terms || !terms->has("required")) return false;
    if (terms->b("accepted")) return false;
    // Blocking is the default: a missing or non-boolean value still blocks, and only a literal
    // false lifts it.
    const Json& blocking = (*terms)["blocking"];
    return !(blocking.is_boolean() && !blocking.get<bool>());
}

} // namespace app_shell

namespace {

// A column painted in one colour (the plain rail, side panel and bars).
class Panel : public QWidget {
public:
    Panel(QColor (*color)(const AppTokens&), QWidget* parent = nullptr) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_(tk(this)));
    }

private:
    QColor (*color_)(const AppTokens&);
};

} // namespace

namespace {

// The identity of a tab's body: placeTabBody keeps the widget while this key stays the same. When
// the data version goes from 3 to 4, "home-3" becomes "home-4" and the body is made anew, while
// "kassa" has no version and keeps its widget through data changes.
QString bodyKeyOf(AppTab tab, int v) {
    switch (tab) {
    case AppTab::Home: return QStringLiteral("home-%1").arg(v);
    case AppTab::Customers: return QStringLiteral("customers-%1").arg(v);
    case AppTab::Kassa: return QStringLiteral("kassa");
    case AppTab::Stock: return QStringLiteral("stock-%1").arg(v);
    default: return QStringLiteral("menu-%1").arg(v);
    }
}

// The chrome's loads fail quietly: what the chrome shows stays as it was.
template <typename T>
QCoro::Task<std::optional<T>> orNone(std::function<QCoro::Task<T>()> call) {
    // The try covers both the call and the wait, so an exception from either gives an empty
    // result. The callable is taken by value and so lives in the coroutine's frame for as long as
    // the wait lasts.
    try {
        QCoro::Task<T> t = call();
        T got = co_await std::move(t);
        std::optional<T> out(std::move(got));
        co_return out;
    } catch (...) {
    }
    std::optional<T> none;
    co_return none;
}

} // namespace

// ---- AppShell -------------------------------------------------------------------

AppShell::AppShell(QWidget* parent) : QWidget(parent), refreshedAt_(clock_::nowMs()) {
    setObjectName(QStringLiteral("appShell"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // 1, 2: the lifecycle and every key press of the process.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { didChangeAppLifecycleState(s); });
    // Installed on the application, not on this widget, so that key presses sent to any widget
    // pass through eventFilter.
    qApp->installEventFilter(this);
    // 3.
    connect(&Shell::instance(), &Shell::changed, this, [this] { _onShell(); });
    connect(&Shell::kassaView(), &TextNotifier::valueChanged, this, [this] { _onKassaView(); });
    // 4, 5: the data version reloads the unread count and the shift, and the tab bodies.
    connect(&Session::instance(), &Session::dataVersionChanged, this, [this] {
        startUnread();
        startShift();
        rebuild();
    });
    connect(&Shell::instance().subClosed, &CountNotifier::valueChanged, this, [this] { startUnread(); });
    // The shop, the permissions and the cart badges show in the chrome.
    connect(&Session::instance(), &Session::changed, this, [this] { rebuild(); });
    connect(Carts::instance(), &Carts::changed, this, [this] {
        rebuildDock();
        if (desk_) rebuildDesk();
    });
    // A page that changes its title touches the top bar alone; the rest of the chrome is not made
    // again.
    connect(&Shell::deskTitle(), &DeskTitleNotifier::valueChanged, this, [this] { rebuildTopBar(); });

    // The starting point for _onShell, which drops the user's chosen group only when the page or
    // the tab differs from these two.
    seenKey_ = Shell::instance().deskPageKey;
    seenTab_ = Shell::instance().tab;
    // The width is only the widget's initial one here; resizeEvent builds the other layout if the
    // real width falls on the other side of kDeskWidth.
    buildLayout();
    startUnread();
    startShift();
    async::detach(loadAnnounce(), QStringLiteral("announcements"));
    async::detach(loadSupport(), QStringLiteral("support contacts"));
}

// The navigator key is detached only while it still points at this shell's navigator, so one
// attached since by another shell is left alone.
AppShell::~AppShell() {
    qApp->removeEventFilter(this);
    // The desk pages go with the window; the openers waiting on them hear null.
    if (Shell::instance().deskNavKey.currentState() == deskNav_) Shell::instance().deskNavKey.detach();
}

// The tab as the chrome sees it: Profile and Add count as Menu. Moving between those two therefore
// keeps the same body key, and the dock marks Menu for both.
AppTab AppShell::_tab() {
    const AppTab t = Shell::instance().tab;
    return (t == AppTab::Profile || t == AppTab::Add) ? AppTab::Menu : t;
}

// The navigation entry to mark, when it isn't simply the tab's own: an open desk page comes first,
// then the kassa's intake view, which counts as the inventory entry.
std::optional<QString> AppShell::activeKey() const {
    const auto& s = Shell::instance();
    if (s.deskPageKey) return s.deskPageKey;
    // Without permission for the inventory the intake view gives no key, and the group is then
    // found from the Kassa tab itself.
    if (s.tab == AppTab::Kassa && Shell::kassaView().value() == QLatin1String("intake") &&
        perms::navAllowed(QStringLiteral("navInventory")))
        return QStringLiteral("navInventory");
    return std::nullopt;
}

// Looks for the group by key first and by tab second. With all groups visible, Stock without a key
// gives 1 and navKpi gives 3.
int AppShell::_groupOf(AppTab tab, const QList<NavGroup>& groups, const std::optional<QString>& activeKey) {
    std::optional<QString> key = activeKey;
    // No entry targets the Menu tab: the settings entry targets Profile, which _tab() has already
    // turned into Menu. Without this key the search by tab would find nothing and fall to group 0.
    if (!key && tab == AppTab::Menu) key = QStringLiteral("navSettings");
    if (key)
        for (int g = 0; g < groups.size(); ++g)
            for (const NavItem& i : groups[g].items)
                if (i.labelKey == *key) return g;
    // Also reached when the key belongs to no visible group.
    for (int g = 0; g < groups.size(); ++g)
        for (const NavItem& i : groups[g].items)
            if (i.target.isTab(tab)) return g;
    // Returned for an empty list too, so the caller has to check the index against the size, as
    // rebuildDesk does.
    return 0;
}

// The group the user picked wins until _onShell or _onKassaView clears it; otherwise it follows
// the page and the tab. The index is not checked against the visible groups here.
int AppShell::selectedGroup() const {
    if (group_) return *group_;
    return _groupOf(_tab(), app_shell::visibleGroups(), activeKey());
}

// Decides whether a strip is meant for this shop. An audience of an unknown form is not shown.
bool AppShell::_announceFor(const Announce& a, const std::optional<JsonView>& shop) {
    const QString audience = a.audience();
    if (audience == QLatin1String("all")) return true;
    if (audience.startsWith(QLatin1String("type:"))) {
        const QString type = shop ? Shop(*shop).shopType() : QString();
        // The prefix "type:" is 5 characters long, so "type:abc" leaves "abc" to compare with the
        // shop's type. Without a shop the type is empty and no named type matches.
        return audience.mid(5) == type;
    }
    return false;
}

// The server's own switch decides once it has answered; until then, or if the answer leaves it
// out, the bell shows for a shop's user who is not an employee.
bool AppShell::_showBell() const {
    if (bellOn_) return *bellOn_;
    return Session::shop().has_value() && !Session::isEmployee();
}

QWidget* AppShell::tabBody() const { return body_; }
QString AppShell::tabBodyKey() const { return bodyKey_; }

// ---- loads ----------------------------------------------------------------------

void AppShell::startUnread() { async::detach(_loadUnread(), QStringLiteral("unread count")); }
void AppShell::startShift() { async::detach(_loadShift(), QStringLiteral("current shift")); }

QCoro::Task<void> AppShell::_loadUnread() {
    // While the terms block the shop the count is not asked for, and the last one stays.
    if (app_shell::termsBlock(Session::shop())) co_return;
    // The window can be destroyed during the wait. After the co_await, self must be tested before
    // any member is touched.
    QPointer<AppShell> self(this);
    QCoro::Task<std::optional<Json>> t = orNone<Json>(&Api::notifUnread);
    std::optional<Json> answer = co_await std::move(t);
    if (!self || !answer || !answer->is_object()) co_return;
    Json& a = *answer;
    // A missing or unreadable count is 0, whereas a failed call has already returned above and
    // keeps the old count.
    const int unread = int(json::asInt(a.contains("count") ? a["count"] : Json()).value_or(0));
    // Three states: on, off, or not told, which leaves the choice to the fallback in _showBell.
    const std::optional<bool> bellOn = a.contains("enabled") ? std::optional<bool>(json::asBool(a["enabled"])) : std::nullopt;
    // Every data version and closed page asks again: the phone header is made anew only for a new answer.
    const bool changed = unread != unread_ || bellOn != bellOn_;
    unread_ = unread;
    bellOn_ = bellOn;
    rebuildDesk();
    rebuildTopBar();
    if (changed) rebuildPhone();
}

QCoro::Task<void> AppShell::_loadShift() {
    if (!perms::navAllowed(QStringLiteral("navShift"))) co_return;
    QPointer<AppShell> self(this);
    // Two layers of optional: the outer one is empty when the call failed, the inner one when the
    // server answered that there is no shift. Merging them would make a network error look like a
    // closed shift.
    QCoro::Task<std::optional<std::optional<Shift>>> t = orNone<std::optional<Shift>>(&Api::currentShift);
    std::optional<std::optional<Shift>> answer = co_await std::move(t);
    if (!self || !answer) co_return;
    const std::optional<Shift>& shift = *answer;
    // Presence is compared first. If it is equal and the new shift exists, the stored one exists
    // too, so reading shift_ in the last part is sound.
    const bool changed = shift.has_value() != shift_.has_value() || (shift && shift->map() != shift_->map());
    shift_ = shift;
    rebuildTopBar();
    if (changed) rebuildPhone();
}

QCoro::Task<void> AppShell::loadAnnounce() {
    QPointer<AppShell> self(this);
    QCoro::Task<std::optional<Announce>> t = orNone<Announce>(&Api::announce);
    std::optional<Announce> answer = co_await std::move(t);
    if (!self || !answer) co_return;
    // A list in the answer wins, even an empty one, which clears the strips; the answer's own
    // enabled flag is read only when there is no list. A failed call has returned before this and
    // keeps the strips.
    if (auto items = answer->items()) announces_ = *items;
    else if (answer->enabled()) announces_ = {*answer};
    else announces_.clear();
    rebuildBars();
}

QCoro::Task<void> AppShell::loadSupport() {
    QPointer<AppShell> self(this);
    QCoro::Task<std::optional<Json>> t = orNone<Json>(&Api::support);
    std::optional<Json> answer = co_await std::move(t);
    if (!self || !answer || !answer->is_object()) co_return;
    support_ = std::move(*answer);
    // The contacts decide only the side panel's support entry.
    rebuildDesk();
}

void AppShell::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    const int64_t now = clock_::nowMs();
    // Whole seconds: 29.9 count as 29.
    if ((now - refreshedAt_) / 1000 < 30) return;
    // Set before the requests go out, so a refresh that fails is not tried again until another 30
    // seconds have passed. The time starts at construction, which keeps the first activation after
    // launch from refreshing at once.
    refreshedAt_ = now;
    async::detach(Session::refreshMe(), QStringLiteral("resume refresh"));
    // Not held back until refreshMe ends: that call runs detached.
    Session::bumpData();
}

// ---- keyboard -------------------------------------------------------------------

bool AppShell::_onKey(QKeyEvent* e) {
    // Auto-repeat is ignored, so holding the keys down asks for one palette, not a row of them.
    if (e->type() != QEvent::KeyPress || e->isAutoRepeat()) return false;
    if (e->key() != Qt::Key_K) return false;
    // Tests for either modifier, so further ones such as Shift don't prevent the shortcut. Qt
    // reports the Command key on macOS as Control.
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    if (!isVisible() || !Shell::instance().deskMode) return false;
    command_palette::showCommandPalette(this);
    return true;
}

// Closes the top desk page on a plain Escape. It answers true only when it has used the key; each
// false lets the press travel on to its usual receiver.
bool AppShell::_onEscape(QObject* watched, QKeyEvent* e) {
    if (e->type() != QEvent::KeyPress || e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier) return false;
    if (!desk_ || !deskNav_ || !isVisible()) return false;
    // The key reaches the shell only when nothing under the focus used it (a
    // sheet's barrier, a field clearing itself); with no focus it goes to the
    // window, which counts only while no page or dialog lies over the shell.
    if (watched != this) {
        if (watched != window()) return false;
        // When the shell is itself a page of an outer navigator, it has to be the top one there;
        // otherwise Escape belongs to what lies over it.
        if (auto* outer = qobject_cast<Navigator*>(parentWidget()); outer && outer->top() && outer->top()->widget() != this)
            return false;
        // With a focused widget the press climbs from that widget through its parents, so the
        // window's turn is left to the case where nothing but the window has focus.
        if (QWidget* f = QApplication::focusWidget(); f && f != window()) return false;
    }
    Route* top = deskNav_->top();
    // A dialog or sheet on top is not a page and is left alone, and the first page, which holds
    // the tab body, can't be popped.
    if (!top || top->kind() != Route::Kind::Page || !deskNav_->canPop()) return false;
    // The press counts as used even if the page declines to close, so it goes no further.
    deskNav_->maybePop();
    return true;
}

// Qt gives a key press first to the native window object, then to the focus widget and, while it
// is not accepted, to the parents in turn, and each delivery passes here. The widget test skips
// the window object. _onKey acts on the first widget; _onEscape waits until the press reaches the
// shell or its window.
bool AppShell::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && _onKey(static_cast<QKeyEvent*>(e))) return true;
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && _onEscape(watched, static_cast<QKeyEvent*>(e)))
        return true;
    return QWidget::eventFilter(watched, e);
}

// ---- listeners ------------------------------------------------------------------

void AppShell::_onShell() {
    const auto& s = Shell::instance();
    // Other changes of the shell, with the same page and tab, keep the group the user picked.
    if (s.deskPageKey != seenKey_ || s.tab != seenTab_) group_.reset();
    seenKey_ = s.deskPageKey;
    seenTab_ = s.tab;
    rebuild();
}

void AppShell::_onKassaView() {
    // When the view changes in the middle of a build, both the reset and the rebuild wait for the
    // event loop, so the build under way works with one group from start to end.
    if (!building_) {
        group_.reset();
        rebuild();
        return;
    }
    QPointer<AppShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->group_.reset();
        self->rebuild();
    });
}

// The index is a position in visibleGroups(). Picking a group also opens a collapsed side panel;
// the pick changes neither the tab nor the page.
void AppShell::selectGroup(int index) {
    group_ = index;
    collapsed_ = false;
    rebuild();
}
void AppShell::toggleCollapsed() {
    collapsed_ = !collapsed_;
    rebuild();
}
void AppShell::collapse() {
    collapsed_ = true;
    rebuild();
}

// ---- layout ---------------------------------------------------------------------

void AppShell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only crossing kDeskWidth replaces the whole layout, tab body included; other resizes keep
    // the widgets and just publish the new width.
    if ((width() >= kDeskWidth) != desk_) buildLayout();
    publishBodyWidth();
}

// A window exactly kDeskWidth wide already counts as desk, the same test as in buildLayout; the
// two must agree. The phone body takes the full width.
int AppShell::bodyWidthFor(int windowWidth, bool sidePanel) {
    if (windowWidth < kDeskWidth) return windowWidth;
    return windowWidth - DeskRail::kWidth - (sidePanel ? DeskSidePanel::kWidth : 0);
}

// Read before the layout settles (the tour builds its steps from it), so worked out, not measured.
void AppShell::publishBodyWidth() {
    // isHidden reads the panel's own flag, which rebuildDesk sets through setVisible, and is right
    // even before the window is shown; isVisible would still be false then.
    const bool side = desk_ && sideBox_ && !sideBox_->isHidden();
    Shell::instance().bodyWidth = bodyWidthFor(width(), side);
}

// Replaces the whole frame: takes the old one out, makes the new parts, sets the pointers of the
// other layout to null, then fills everything through rebuild. State kept in members, such as the
// counts, the shift and the picked group, carries over.
void AppShell::buildLayout() {
    desk_ = width() >= kDeskWidth;
    Shell::instance().deskMode = desk_;
    if (frame_) {
        frame_->hide();
        layout()->removeWidget(frame_);
        // Out of the tree at once, so that nothing finds the old layout's parts.
        frame_->setParent(nullptr);
        frame_->deleteLater();
    }
    // The old navigator is still alive here, since deleteLater waits for the event loop, so the
    // comparison can tell whether the key is still ours.
    if (deskNav_ && Shell::instance().deskNavKey.currentState() == deskNav_) Shell::instance().deskNavKey.detach();
    // The old body goes away with the old frame. Clearing the pointer and the key makes
    // placeTabBody create a new one; with the same key kept, a stale pointer would pass for the
    // current body.
    body_ = nullptr;
    bodyKey_.clear();

    auto* inner = new QWidget;
    auto* barsBox = new QWidget(inner);
    barsBox->setObjectName(QStringLiteral("shellBars"));
    auto* bars = new QVBoxLayout(barsBox);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    auto* announceBox = new QWidget(barsBox);
    auto* announces = new QVBoxLayout(announceBox);
    announces->setContentsMargins(0, 0, 0, 0);
    announces->setSpacing(0);
    bars->addWidget(announceBox);
    auto* offline = new OfflineBar(barsBox);
    bars->addWidget(offline);
    auto* branch = new BranchBar(barsBox);
    bars->addWidget(branch);
    barsBox_ = barsBox;
    announceBox_ = announceBox;
    branchBar_ = branch;

    auto* content = new QWidget(inner);
    content->setObjectName(TourKeys::content);
    auto* contentLay = new QVBoxLayout(content);
    contentLay->setContentsMargins(0, 0, 0, 0);
    contentBox_ = content;

    if (desk_) {
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* left = new QWidget(inner);
        TourTarget::attach(left, TourKeys::menuSide);
        // Notices run beside the rail and the side panel, never over their text.
        Messenger::keepClear(left);
        auto* leftRow = new QHBoxLayout(left);
        leftRow->setContentsMargins(0, 0, 0, 0);
        leftRow->setSpacing(0);
        auto* rail = new DeskRail(left);
        auto* side = new DeskSidePanel(left);
        leftRow->addWidget(rail);
        leftRow->addWidget(side);
        railBox_ = rail;
        sideBox_ = side;
        row->addWidget(left);

        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        topBar_ = new DeskTopBar(inner);
        column->addWidget(topBar_);
        column->addWidget(barsBox);
        column->addWidget(content, 1);
        row->addLayout(column, 1);

        auto* nav = new Navigator(content);
        nav->setObjectName(QStringLiteral("deskNavigator"));
        contentLay->addWidget(nav);
        deskNav_ = nav;
        DeskChrome::observe(nav);
        auto* first = new QWidget;
        first->setObjectName(QStringLiteral("deskFirstPage"));
        auto* firstLay = new QVBoxLayout(first);
        firstLay->setContentsMargins(0, 0, 0, 0);
        deskFirst_ = first;
        nav->setFirst(first, QStringLiteral("/"));
        // Attached after the first page is set, so that whoever reaches the navigator through the
        // key finds a page in it.
        Shell::instance().deskNavKey.attach(nav);
        headerBox_ = nullptr;
        dockBox_ = nullptr;
    } else {
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(barsBox);
        auto* header = new QWidget(inner);
        header->setObjectName(QStringLiteral("phoneHeader"));
        auto* headerLay = new QVBoxLayout(header);
        headerLay->setContentsMargins(0, 0, 0, 0);
        headerBox_ = header;
        col->addWidget(header);
        col->addWidget(content, 1);
        auto* dock = new GlassTabBar([](AppTab t) { Shell::goTab(t); }, inner);
        dockBox_ = dock;
        col->addWidget(dock);
        deskNav_ = nullptr;
        deskFirst_ = nullptr;
        railBox_ = sideBox_ = topBar_ = nullptr;
    }
    frame_ = new DsBackdrop(inner, this);
    layout()->addWidget(frame_);
    // Until this is set rebuild does nothing; it has to come before the call below, which does the
    // first filling.
    built_ = true;
    rebuild();
}

void AppShell::placeTabBody(QVBoxLayout* holder) {
    const AppTab tab = _tab();
    const QString key = bodyKeyOf(tab, Session::dataVersion());
    // An unchanged key leaves the body untouched, so what the user has typed or scrolled there
    // survives the many rebuilds of the chrome.
    if (key == bodyKey_ && body_) return;
    bodyKey_ = key;
    if (body_) {
        body_->hide();
        holder->removeWidget(body_);
        // Deleted later rather than at once, because the rebuild may have been started by a
        // handler of this very body.
        body_->deleteLater();
    }
    const auto& make = shell_screens::makers().tabBody;
    QWidget* body = make ? make(tab, desk_, key) : new StandInBody(nav::tabTitle(tab));
    body->setProperty("bodyKey", key);
    holder->addWidget(body);
    body->show();
    body_ = body;
}

// Refreshes everything in the current layout. It never nests: a call made during a build is run
// again from the event loop, when building_ is false, so parts are not replaced while they are
// being filled.
void AppShell::rebuild() {
    if (!built_) return;
    if (building_) {
        QPointer<AppShell> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->rebuild();
        });
        return;
    }
    building_ = true;
    Shell::instance().deskMode = desk_;
    if (desk_) {
        rebuildDesk();
        rebuildTopBar();
        // The cast relies on buildLayout giving deskFirst_, and contentBox_ below, a QVBoxLayout.
        if (deskFirst_) placeTabBody(static_cast<QVBoxLayout*>(deskFirst_->layout()));
    } else {
        // The phone layout has no desk pages; nobody is told.
        Shell::instance().deskPageKey.reset();
        rebuildPhone();
        rebuildDock();
        if (contentBox_) placeTabBody(static_cast<QVBoxLayout*>(contentBox_->layout()));
    }
    rebuildBars();
    building_ = false;
}

// A press held on a part of the chrome waits for its release, then the whole
// chrome follows: the part is made anew, and the one under the finger would
// lose its tap (the first moments, as the shift and the counts answer).
bool AppShell::waitForRelease(std::initializer_list<QWidget*> parts) {
    bool held = false;
    for (QWidget* part : parts) held = held || ds::pressHeldIn(part);
    if (!held) return false;
    // One timer serves all the parts: if the rail and the top bar are both held back in the same
    // rebuild, only the first arms it.
    if (!rebuildWaits_) {
        rebuildWaits_ = true;
        QPointer<AppShell> self(this);
        // Looks again after 50 ms. If the press is still held, the rebuild comes back here and
        // arms the next timer, which works only because the flag is cleared first.
        QTimer::singleShot(50, this, [self] {
            if (!self) return;
            self->rebuildWaits_ = false;
            self->rebuild();
        });
    }
    // True tells the caller to leave its part as it is; the later rebuild covers it with the
    // values of that moment.
    return true;
}

void AppShell::rebuildBars() {
    if (!announceBox_ || !branchBar_) return;
    if (waitForRelease({announceBox_, branchBar_})) return;
    // The strips are made anew from announces_ on each call and keep no state between rebuilds;
    // the check above must come first, as this removes the widgets.
    ds::clearLayout(announceBox_->layout());
    const auto& shop = Session::shop();
    for (const Announce& a : announces_) {
        if (!_announceFor(a, shop)) continue;
        announceBox_->layout()->addWidget(new AnnounceBar(a, announceBox_));
    }
    static_cast<BranchBar*>(branchBar_.data())->rebuild();
}

void AppShell::rebuildDesk() {
    if (!railBox_ || !sideBox_) return;
    if (waitForRelease({railBox_, sideBox_})) return;
    const QList<NavGroup> groups = app_shell::visibleGroups();
    const int selected = selectedGroup();
    // The callbacks given to the rail and the panel hold a guarded pointer, so one that runs after
    // the shell is gone does nothing.
    QPointer<AppShell> self(this);
    static_cast<DeskRail*>(railBox_.data())
        ->set({groups, selected, collapsed_,
               [self](int g) {
                   if (self) self->selectGroup(g);
               },
               [self] {
                   if (self) self->toggleCollapsed();
               }});
    // The range check covers an empty list, where _groupOf answers 0 and 0 < 0 is false, and a
    // picked group that lost its place: pick 3 with only three groups left hides the panel.
    const bool showSide = !collapsed_ && selected >= 0 && selected < groups.size();
    sideBox_->setVisible(showSide);
    // Comes after setVisible, whose result it reads, and before the early return, so a closed
    // panel widens the published body too.
    publishBodyWidth();
    if (!showSide) return;
    static_cast<DeskSidePanel*>(sideBox_.data())->set({groups[selected], _tab(), activeKey(), _showBell(), unread_, support_, [self] {
        if (self) self->collapse();
    }});
}

void AppShell::rebuildTopBar() {
    if (!topBar_) return;
    if (waitForRelease({topBar_})) return;
    const shell_headers::HeaderState hs = shell_headers::current(_tab(), shift_, unread_, _showBell());
    // A title set through Shell::deskTitle takes part after the tab's own header is worked out; a
    // change of it brings us back here by signal.
    const shell_headers::DeskHeader head = shell_headers::withOverride(shell_headers::deskHeader(hs), Shell::currentDeskTitle());
    desk_top_bar::TopBarState state;
    state.shop = hs.shop;
    state.hint = shell_headers::deskHint(hs);
    state.shift = shift_;
    state.bell = hs.bell;
    state.unread = unread_;
    auto* bar = static_cast<DeskTopBar*>(topBar_.data());
    bar->set(head.title, head.subtitle, desk_top_bar::actions(state, bar), head.keepsFirst);
}

void AppShell::rebuildPhone() {
    if (!headerBox_) return;
    if (waitForRelease({headerBox_})) return;
    auto* lay = headerBox_->layout();
    ds::clearLayout(lay);
    const AppTab tab = _tab();
    // The stock and menu tabs carry headers of their own.
    const bool shown = tab == AppTab::Home || tab == AppTab::Customers || tab == AppTab::Kassa;
    // The box is emptied above in any case, so a tab without a shared header leaves no old one
    // behind.
    headerBox_->setVisible(shown);
    if (!shown) return;
    const shell_headers::HeaderState hs = shell_headers::current(tab, shift_, unread_, _showBell());
    QWidget* header = tab == AppTab::Home ? shell_headers::phoneHomeHeader(hs, this) : shell_headers::titleHeader(hs, this);
    header->setParent(headerBox_);
    lay->addWidget(header);
}

void AppShell::rebuildDock() {
    if (!dockBox_) return;
    if (waitForRelease({dockBox_})) return;
    const QList<glass_tab_bar::Entry> entries = glass_tab_bar::entries();
    // With fewer than two entries there is nothing to switch between, so the dock is hidden and
    // left unfilled; a later rebuild with two or more shows it again.
    dockBox_->setVisible(entries.size() >= 2);
    if (entries.size() < 2) return;
    static_cast<GlassTabBar*>(dockBox_.data())->set(entries, _tab(), Carts::openCount());
}
