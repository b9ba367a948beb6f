/*
 * Builds the menu tab: a table of grouped entries is made from permissions, support contacts and
 * counts, and MenuScreen shows the non-empty groups as cards among the shop, appearance, lite mode
 * and logout rows. A tap on a card or on search opens a sheet of rows; the sheet closes with the
 * tapped row's index, and the waiting coroutine then runs that entry's open function with the menu
 * screen as context. Support contacts and the unread count arrive later and rebuild just the grid.
 * The coroutines hold the screen in a QPointer, since it may be gone when they resume.
 */
#include "shell/menu_screen.h"
#include "shell/support_links.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/json_view.h"
#include "core/models/shop.h"
#include "core/outbox.h"
#include "core/perms.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "shell/nav.h"
#include "shell/pending_page.h"
#include "shell/quick_actions.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/appearance.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/perf.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

// Hidden entries stay in the table and are filtered here, in table order. The cards, the sheets
// and the search all read a group through this method.
QList<MenuEntry> MenuGroup::visible() const {
    QList<MenuEntry> out;
    for (const MenuEntry& e : entries)
        if (e.visible) out << e;
    return out;
}

namespace menu_screen {

namespace {

// A function-local static is built on first use, so setLogoMark doesn't depend on the order of
// static initialisation. Until a maker is set the function is empty, and rebuild() draws a letter
// instead.
std::function<QWidget*()>& logoMaker() {
    static std::function<QWidget*()> f;
    return f;
}

bool menuNav(const char* key) { return perms::navAllowed(QString::fromLatin1(key)); }

// Signed in as an employee: the permission store holds an employee's list.
bool asEmployee() { return session::perms.has_value(); }

using Open = std::function<void(QWidget*)>;

Open goTabOpen(AppTab tab) {
    return [tab](QWidget*) { Shell::goTab(tab); };
}
Open kassaOpen(const char* view, bool scan = false) {
    // Copied into a QString that the returned function owns, since it may run long after the
    // argument's pointer was passed.
    const QString v = QString::fromLatin1(view);
    return [v, scan](QWidget*) { Shell::openKassa(v, std::nullopt, std::nullopt, scan); };
}
Open subOpen(SubScreen sub) {
    // openSub returns a task; detach starts it without the tap handler having to wait for the
    // page.
    return [sub](QWidget* ctx) { async::detach(Shell::openSub(ctx, sub), QStringLiteral("menu page")); };
}
Open profileOpen(const char* key) {
    const QString k = QString::fromLatin1(key);
    return [k](QWidget* ctx) { async::detach(Shell::openProfile(ctx, k), QStringLiteral("menu settings page")); };
}
Open linkOpen(const QUrl& url, bool external) {
    return [url, external](QWidget*) {
        // A link that isn't external is opened with a plain call; the other kind returns a task
        // that has to be awaited.
        if (!external) {
            platform::urls().open(url);
            return;
        }
        // The lambda captures nothing and takes the URL by value: a coroutine's parameters are
        // kept in its frame, while captures would go with the lambda object when this function
        // returns, possibly before the task is done.
        auto run = [](QUrl u) -> QCoro::Task<void> {
            QCoro::Task<bool> t = platform::urls().openExternal(u);
            co_await std::move(t);
        };
        async::detach(run(url), QStringLiteral("support link"));
    };
}

// shortWord has three cases in summaryLine: nullopt uses the full label, a text replaces it, and
// an empty one keeps the entry out of the line. The default unread of 0 adds nothing to the badge.
MenuEntry entry(const QString& key, const QString& label, const char* glyph, bool visible, Open open,
                std::optional<QString> shortWord = std::nullopt, int unread = 0) {
    MenuEntry e;
    e.key = key;
    e.label = label;
    e.glyph = QString::fromLatin1(glyph);
    e.visible = visible;
    e.open = std::move(open);
    e.shortWord = std::move(shortWord);
    e.unread = unread;
    return e;
}

MenuEntry tEntry(const char* key, const char* glyph, bool visible, Open open, std::optional<QString> shortWord = std::nullopt,
                 int unread = 0) {
    const QString k = QString::fromLatin1(key);
    return entry(k, i18n::t(k), glyph, visible, std::move(open), std::move(shortWord), unread);
}

QString supportWord() { return i18n::tx(QStringLiteral("Qo'llab-quvvatlash"), QStringLiteral("Поддержка")); }

} // namespace

// Takes a snapshot: the permissions, the outbox size and the translations are read now, so a later
// change shows when the table is built again. Entries the user may not open are still listed, with
// visible set to false.
QList<MenuGroup> menuGroups(const Json& support, int unread) {
    const bool settings = Perms::can(QStringLiteral("settings"));
    const bool employee = asEmployee();
    // This number becomes the unread count of the pending entry and thus part of the badge on the
    // manage card.
    const int pending = Outbox::total();
    const QString phone = support_links::contact(support, "phone");
    const QString handle = support_links::contact(support, "telegram");
    // An empty optional means that there is no link for the contact; its entry is then hidden and
    // gets no open function.
    const std::optional<QUrl> phoneLink = support_links::supportTelLink(phone);
    const std::optional<QUrl> telegramLink = support_links::supportTelegramLink(handle);

    QList<MenuGroup> g;
    // Intake is tied to its own permission, asked through Perms::can, while the other four entries
    // go by navigation keys. It opens the kassa in its intake view instead of a page of its own.
    g << MenuGroup{QStringLiteral("goods"), i18n::tx(QStringLiteral("Tovarlar"), QStringLiteral("Товары")),
                   QStringLiteral("boxes"),
                   {tEntry("navInventory", "boxes", menuNav("navInventory"), goTabOpen(AppTab::Stock)),
                    tEntry("modeIntake", "arrowDown", Perms::can(QStringLiteral("intake")), kassaOpen("intake"),
                           i18n::tx(QStringLiteral("Kirim"), QStringLiteral("Приход"))),
                    tEntry("navCatalog", "sparkle", menuNav("navCatalog"), subOpen(SubScreen::Catalog)),
                    tEntry("navSuppliers", "truck", menuNav("navSuppliers"), subOpen(SubScreen::Suppliers)),
                    tEntry("navOrders", "boxes", menuNav("navOrders"), subOpen(SubScreen::Orders))}};
    // The history is a view of the kassa and shares the permission of tabKassa, so the two appear
    // and vanish together. The scanner opens the sale view with scan set, and its empty short word
    // leaves it out of the summary: with six visible entries the line has five parts at most.
    g << MenuGroup{QStringLiteral("sales"), i18n::tx(QStringLiteral("Sotuv"), QStringLiteral("Продажи")),
                   QStringLiteral("cart"),
                   {tEntry("tabKassa", "cart", menuNav("tabKassa"), goTabOpen(AppTab::Kassa)),
                    tEntry("modeHistory", "history", menuNav("tabKassa"), kassaOpen("history"),
                           i18n::tx(QStringLiteral("Tranzaksiyalar"), QStringLiteral("Транзакции"))),
                    tEntry("navScanner", "scan", menuNav("navScanner"), kassaOpen("sale", true), QString()),
                    tEntry("navReturns", "undo", menuNav("navReturns"), subOpen(SubScreen::Returns)),
                    tEntry("navShift", "banknote", menuNav("navShift"), subOpen(SubScreen::Shift)),
                    tEntry("navWarranty", "shield", menuNav("navWarranty"), subOpen(SubScreen::Warranty))}};
    g << MenuGroup{QStringLiteral("customers"), i18n::t(QStringLiteral("tabCustomers")), QStringLiteral("people"),
                   {tEntry("tabCustomers", "people", menuNav("tabCustomers"), goTabOpen(AppTab::Customers)),
                    tEntry("tabAdd", "note", menuNav("tabAdd"),
                           [](QWidget* ctx) { async::detach(Shell::openAddDebt(ctx), QStringLiteral("menu add debt")); },
                           i18n::tx(QStringLiteral("Qarzlar"), QStringLiteral("Долги"))),
                    tEntry("navReminders", "calendar", menuNav("navReminders"), subOpen(SubScreen::Reminders))}};
    g << MenuGroup{QStringLiteral("reports"), i18n::tx(QStringLiteral("Hisobot"), QStringLiteral("Отчёты")),
                   QStringLiteral("chart"),
                   {tEntry("navReports", "chart", menuNav("navReports"), subOpen(SubScreen::Reports)),
                    tEntry("navExpenses", "wallet", menuNav("navExpenses"), subOpen(SubScreen::Expenses)),
                    tEntry("navKpi", "crown", menuNav("navKpi"), subOpen(SubScreen::Kpi))}};
    const QString pendingLabel = i18n::tx(QStringLiteral("Kutilayotgan amallar"), QStringLiteral("Ожидающие операции"));
    // Employees, branches and referral are hidden from an employee even when the navigation key is
    // allowed, and the shop page also needs the settings permission. Language, settings and
    // pending operations have visible set to true, so shownGroups never drops this group. With
    // nothing pending the short word is empty and the summary leaves the entry out; with 3 pending
    // the entry is listed and adds 3 to the badge.
    g << MenuGroup{QStringLiteral("manage"), i18n::tx(QStringLiteral("Boshqaruv"), QStringLiteral("Управление")),
                   QStringLiteral("gear"),
                   {tEntry("navEmployees", "employee", menuNav("navEmployees") && !employee, profileOpen("employees")),
                    tEntry("navBranches", "store", menuNav("navBranches") && !employee, profileOpen("branches")),
                    tEntry("navShop", "card", menuNav("navShop") && settings, profileOpen("shop")),
                    entry(QStringLiteral("printers"), i18n::tx(QStringLiteral("Printerlar"), QStringLiteral("Принтеры")),
                          "printer", settings, profileOpen("receiptPrinter"),
                          i18n::tx(QStringLiteral("Printer"), QStringLiteral("Принтер"))),
                    tEntry("navLanguage", "globe", true, profileOpen("language"),
                           i18n::tx(QStringLiteral("Til"), QStringLiteral("Язык"))),
                    tEntry("navReferral", "gift", menuNav("navReferral") && !employee, profileOpen("referral")),
                    tEntry("navSettings", "gear", true,
                           [](QWidget* ctx) { async::detach(Shell::openProfilePage(ctx), QStringLiteral("menu settings")); }),
                    entry(QStringLiteral("pending"), pendingLabel, "clock", true,
                          [](QWidget* ctx) { async::detach(pending_page::openPendingOps(ctx), QStringLiteral("menu pending")); },
                          pending > 0 ? std::nullopt : std::optional<QString>(QString()), pending)}};
    const QString phoneShown = support_links::shownPhone(phone);
    // Both support entries use the same short word, which summaryLine lists once. The checks of
    // phoneLink and telegramLink keep an empty optional from being dereferenced.
    g << MenuGroup{QStringLiteral("help"), i18n::tx(QStringLiteral("Yordam"), QStringLiteral("Помощь")),
                   QStringLiteral("sparkle"),
                   {tEntry("navAi", "sparkle", menuNav("navAi"), subOpen(SubScreen::Ai)),
                    tEntry("navNotifications", "bell", menuNav("navNotifications"), subOpen(SubScreen::Notifications),
                           std::nullopt, unread),
                    entry(QStringLiteral("supportPhone"), i18n::t(QStringLiteral("techSupport")) + QStringLiteral(": ") + phoneShown,
                          "call", phoneLink.has_value(), phoneLink ? linkOpen(*phoneLink, false) : Open{}, supportWord()),
                    entry(QStringLiteral("supportTelegram"), QStringLiteral("Telegram: ") + handle, "send",
                          telegramLink.has_value(), telegramLink ? linkOpen(*telegramLink, true) : Open{}, supportWord())}};
    return g;
}

QList<MenuGroup> shownGroups(const QList<MenuGroup>& groups) {
    QList<MenuGroup> out;
    for (const MenuGroup& g : groups)
        if (!g.visible().isEmpty()) out << g;
    return out;
}

// Joins the entries' words in order and drops empty and repeated ones, so two entries with the
// same short word take one place. The comparison is exact, including case.
QString summaryLine(const MenuGroup& group) {
    QStringList words;
    for (const MenuEntry& e : group.visible()) {
        const QString w = e.shortWord.value_or(e.label);
        if (w.isEmpty() || words.contains(w)) continue;
        words << w;
    }
    return words.join(QStringLiteral(", "));
}

int badgeCount(const MenuGroup& group) {
    int sum = 0;
    // A negative count adds nothing instead of lowering the sum: counts of 3 and -1 give 3.
    for (const MenuEntry& e : group.visible()) sum += qMax(0, e.unread);
    return sum;
}

// An entry matches when its label contains the query, compared in lower case and without outer
// spaces. A blank query returns the whole list, which is how showSectionSearch gets its rows.
// Groups and entries keep their order.
QList<MenuEntry> sectionMatches(const QList<MenuGroup>& groups, const QString& query) {
    const QString q = query.trimmed().toLower();
    QList<MenuEntry> out;
    for (const MenuGroup& g : groups)
        for (const MenuEntry& e : g.visible())
            if (q.isEmpty() || e.label.toLower().contains(q)) out << e;
    return out;
}

int gridColumns(int windowWidth) { return windowWidth >= 600 ? 3 : 2; }

void setLogoMark(std::function<QWidget*()> make) { logoMaker() = std::move(make); }

namespace {

QWidget* sectionSearchBody(QWidget* sheet, const QList<MenuEntry>& all) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("sectionSearch"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    auto* field = new SearchField({.autofocus = true}, body);
    field->setObjectName(QStringLiteral("sectionSearchField"));
    col->addWidget(field);
    auto* list = new QWidget(body);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(theme::space::hair);
    col->addWidget(list);
    QPointer<QWidget> panel(sheet);
    // Runs again after this function has returned, so it keeps its own copy of the entries and
    // holds the sheet in a QPointer.
    auto fill = [panel, rows, list, all](const QString& text) {
        ds::clearLayout(rows);
        const QString q = text.trimmed().toLower();
        for (int i = 0; i < all.size(); ++i) {
            const MenuEntry& e = all[i];
            if (!q.isEmpty() && !e.label.toLower().contains(q)) continue;
            // The row returns its index in the unfiltered list, the one showSectionSearch looks
            // up. If the filter leaves just entry 7, the single row returns 7 and not 0.
            auto* row = new DsListRow({.title = e.label, .glyph = e.glyph, .onTap = [panel, i] {
                                           if (!panel) return;
                                           if (Navigator* n = Navigator::of(panel)) n->pop(i);
                                       },
                                       .chevron = true},
                                      list);
            row->setObjectName(QStringLiteral("sectionEntry-") + e.key);
            rows->addWidget(row);
        }
        // The number of rows may have changed, so the navigator is asked for a new layout. During
        // the first fill the sheet may not stand in a navigator yet, hence the null check.
        if (panel)
            if (Navigator* n = Navigator::of(panel)) n->relayout();
    };
    fill(QString());
    // With list as the context object the connection ends when the list is destroyed, so fill
    // can't reach its rows afterwards.
    QObject::connect(field, &FieldBase::changed, list, fill);
    return body;
}

} // namespace

QCoro::Task<void> showSectionSearch(QWidget* context, std::optional<QList<MenuGroup>> groups) {
    QPointer<QWidget> ctx(context);
    const QList<MenuGroup> source = groups ? *groups : shownGroups(menuGroups());
    // The rows and the lookup after the await share this one list, so an index stays right even if
    // permissions or counts change while the sheet is open.
    const QList<MenuEntry> all = sectionMatches(source, QString());
    sheets::ContentBuilder build = [all](QWidget* sheet) { return sectionSearchBody(sheet, all); };
    sheets::SheetOpts opts{.title = i18n::tx(QStringLiteral("Bo'lim qidirish"), QStringLiteral("Поиск раздела"))};
    QCoro::Task<std::optional<int>> shown = sheets::showSheet<int>(ctx.data(), std::move(build), std::move(opts));
    const std::optional<int> picked = co_await std::move(shown);
    // No value means that the sheet ended without a choice. An entry without an open function is
    // passed over, because calling an empty std::function throws.
    if (!picked || *picked < 0 || *picked >= all.size() || !all[*picked].open) co_return;
    all[*picked].open(ctx.data());
}

} // namespace menu_screen

// ---- the screen's views -----------------------------------------------------------

namespace {

// Up 2 px in the first two seconds and back in the next two; equal first and last keys let the
// movement repeat without a jump.
KfSpec menuFloatSpec() {
    KfSpec k;
    k.name = QStringLiteral("a2Float");
    k.period = 4s;
    k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
    return k;
}
KfSpec menuGrowSpec() {
    KfSpec k;
    k.name = QStringLiteral("a2Grow");
    k.period = 6s;
    k.origin = QPointF(0, 1);
    k.scaleY = anim::Track{{0, 1}, {0.8, 1}, {0.88, 0.72}, {0.95, 1.06}, {1, 1}};
    return k;
}
// At rest for 4.8 seconds, then a hop of 3 px that peaks at 5.1 s and a second one of 1.5 px at
// 5.64 s; back at rest from 5.88 s.
KfSpec menuBounceSpec() {
    KfSpec k;
    k.name = QStringLiteral("a2Bounce");
    k.period = 6s;
    k.ty = anim::Track{{0, 0}, {0.8, 0}, {0.85, -3}, {0.9, 0}, {0.94, -1.5}, {0.98, 0}, {1, 0}};
    return k;
}

// The group icon: a few groups draw their own outline icon, the others the glyph's.
GlyphIcon menuGroupIcon(const QString& glyph) {
    if (glyph == QLatin1String("boxes")) return {0xE9FE, GlyphStyle::Outlined};    // view_in_ar
    if (glyph == QLatin1String("gear")) return {0xE429, GlyphStyle::Outlined};     // tune
    if (glyph == QLatin1String("chart")) return {0xE26B, GlyphStyle::Outlined};    // bar_chart
    if (glyph == QLatin1String("people")) return {0xE7FC, GlyphStyle::Outlined};   // people_outline
    if (glyph == QLatin1String("sparkle")) return {0xE65F, GlyphStyle::Outlined};  // auto_awesome
    return glyph::glyphIcon(glyph);
}

// Wraps the icon in a moving parent chosen by the group's glyph name; the caller places the
// returned widget, not the icon. Names without a movement of their own get the hop.
QWidget* menuIconAnim(const QString& glyph, QWidget* icon) {
    if (glyph == QLatin1String("chart")) return new Kf(menuGrowSpec(), icon);
    if (glyph == QLatin1String("gear")) return new Spin(icon, 8s);
    if (glyph == QLatin1String("sparkle")) return new Twinkle(icon);
    return new Kf(menuBounceSpec(), icon);
}

// A one-line title, cut with an ellipsis.
DsElidedText* menuTitle(const QString& text, qreal size, int weight, QWidget* parent) {
    auto* t = new DsElidedText(text, DsType::text(size, {.color = tk().text, .weight = weight}), parent);
    // The width hint is ignored so that a long title is cut to the room it gets instead of
    // widening its row.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

// The lite switch: a painted track and knob; a tap asks for the other value.
class MenuLiteSwitch : public DsTappable {
public:
    MenuLiteSwitch(bool on, DsTap tap, QWidget* parent) : DsTappable(parent), on_(on) {
        setOnTap(std::move(tap));
        setFixedSize(48, 28);
        setProperty("on", on);
    }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 48 by 28 box leaves a track of 46 by 26 and a knob of 20. The knob's left edge is at
        // 1 + 3 = 4 when off and at 47 - 3 - 20 = 24 when on.
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(on_ ? Qt::NoPen : QPen(t.line, 1));
        p.setBrush(on_ ? t.accent : t.surface2);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = track.height() - 6;
        const qreal x = on_ ? track.right() - 3 - d : track.left() + 3;
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? t.onAccent : t.muted);
        p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    }

private:
    bool on_;
};

DsCard* plainCard(QWidget* child, QWidget* parent, qreal radius = 24) {
    auto* card = new DsCard(child, parent);
    card->setPadding(0);
    card->setRadius(radius);
    return card;
}

} // namespace

// A group card: its icon, title, red badge of the counts, and the summary line.
class MenuGroupCard : public DsCard {
public:
    MenuGroupCard(const MenuGroup& g, DsTap tap, QWidget* parent) : DsCard(nullptr, parent) {
        setObjectName(QStringLiteral("menuGroup-") + g.key);
        setRadius(22);
        setShadow(true);
        setPadding(14);
        setOnTap(std::move(tap));
        // With the width hint ignored, a long title can't make one column of the grid wider than
        // another; the column stretch shares out the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const AppTokens& t = tk();
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::sm);
        auto* first = new QHBoxLayout;
        first->setSpacing(theme::space::md);
        auto* tile = new DsCard;
        tile->setPadding(8);
        tile->setRadius(12);
        tile->setColor(t.accentSoft);
        tile->setFixedSize(36, 36);
        tile->setChild(menuIconAnim(g.glyph, new Glyph(menuGroupIcon(g.glyph), 20, t.accentStrong)));
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        first->addWidget(tile);
        auto* title = menuTitle(g.title, 16, 800, body);
        title->setObjectName(QStringLiteral("menuGroupTitle"));
        // Two to a row on a phone: a group's name takes a smaller size or a second line rather than an ellipsis.
        title->setMaxLines(2);
        title->setSmallestSize(12);
        first->addWidget(title, 1);
        const int badge = menu_screen::badgeCount(g);
        if (badge > 0) {
            // The count sits on the icon's corner, as on an app's icon: beside
            // the title it left "Помощь" no room on a phone.
            auto* pill = new DsBadge(QString::number(badge), QStringLiteral("bad"), std::nullopt, 20);
            pill->setObjectName(QStringLiteral("menuGroupBadge"));
            GlowWidget::Opts po;
            po.radius = theme::radius::lg;
            po.period = 2400ms;
            po.spec = Glows::a2PingBad();
            // The badge is a child of the card, not of the tile, because it reaches past the
            // tile's corner and a child widget is clipped to its parent. Its place therefore has
            // to be computed, which placeBadge does.
            badge_ = new Ping(pill, po, this);
            tile_ = tile;
        }
        col->addLayout(first);
        auto* summary =
            ds::plainLabel(menu_screen::summaryLine(g), DsType::text(14, {.color = t.muted, .height = 1.35}), true, body);
        summary->setObjectName(QStringLiteral("menuGroupSummary"));
        col->addWidget(summary);
        col->addStretch(1);
        setChild(body);
        // The body was given to the card after the badge was made and would lie over it, so the
        // badge is raised last. The filter tells when the layout puts the tile in place, which
        // hasn't happened yet.
        if (badge_) {
            tile_->installEventFilter(this);
            badge_->raise();
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == tile_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) placeBadge();
        return DsCard::eventFilter(o, e);
    }

private:
    void placeBadge() {
        if (!badge_ || !tile_) return;
        badge_->adjustSize();
        // The badge's centre lands 2 px left of and 2 px below the tile's top-right corner: a 20
        // by 20 badge has its own top-left corner 12 px left of and 8 px above that point.
        const QPoint corner = tile_->mapTo(this, QPoint(tile_->width(), 0));
        badge_->move(corner.x() - badge_->width() / 2 - 2, corner.y() - badge_->height() / 2 + 2);
    }
    QWidget* badge_ = nullptr;
    QWidget* tile_ = nullptr;
};

// ---- MenuScreen -------------------------------------------------------------------

MenuScreen::MenuScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* host = new QWidget;
    host->setAutoFillBackground(false);
    auto* hl = new QVBoxLayout(host);
    hl->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    col_ = new QVBoxLayout(column);
    col_->setContentsMargins(theme::space::xl, 0, theme::space::xl, theme::space::page);
    col_->setSpacing(0);
    hl->addWidget(new Constrained(column, 860));
    hl->addStretch(1);
    scroll->setWidget(host);
    outer->addWidget(scroll);

    // The lite row isn't updated by its own tap but by this signal. With this as the context
    // object the connection ends with the screen.
    connect(&Perf::changed(), &PerfNotifier::valueChanged, this, [this] { rebuildLite(); });
    rebuild();
    async::detach(loadSupport(), QStringLiteral("menu support contacts"));
    if (perms::navAllowed(QStringLiteral("navNotifications")))
        async::detach(loadUnread(), QStringLiteral("menu unread count"));
}

void MenuScreen::rebuild() {
    // The clear takes away the old grid and lite box, so the pointers are reset at once:
    // rebuildGrid and rebuildLite return early on null until the new ones exist.
    ds::clearLayout(col_);
    gridBox_ = nullptr;
    grid_ = nullptr;
    liteBox_ = nullptr;
    const AppTokens& t = tk();
    QPointer<MenuScreen> self(this);

    // 1. The header with its floating search button.
    auto* search = new DsIconButton(QStringLiteral("search"), [self] {
        if (self) self->_search();
    });
    search->setObjectName(QStringLiteral("menuSearch"));
    search->setTip(i18n::tx(QStringLiteral("Bo'lim qidirish"), QStringLiteral("Поиск раздела")));
    auto* header = new DsHeader({.title = nav::tabTitle(AppTab::Menu), .actions = {new Kf(menuFloatSpec(), search)}, .back = false});
    col_->addWidget(header);

    // 2. The shop card.
    const auto& shop = Session::shop();
    const bool employee = Session::isEmployee();
    auto* shopBody = new QWidget;
    auto* shopRow = new QHBoxLayout(shopBody);
    shopRow->setContentsMargins(0, 0, 0, 0);
    shopRow->setSpacing(theme::space::base);
    auto* tile = new DsCard;
    tile->setPadding(0);
    tile->setRadius(15);
    tile->setColor(t.surface2);
    tile->setBorder(t.line, 1);
    tile->setFixedSize(46, 46);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget* mark = nullptr;
    if (employee) {
        mark = new Glyph(QStringLiteral("employee"), 22, t.accentStrong);
    } else {
        // The maker is asked for a new widget on each rebuild, since the previous mark went with
        // the old card.
        const auto& make = menu_screen::logoMaker();
        mark = make ? make()
                    : ds::plainLabel(QStringLiteral("Z"), DsType::text(16, {.color = t.accentStrong, .weight = 800}));
        mark->setFixedSize(30, 18);
    }
    mark->setObjectName(employee ? QStringLiteral("menuEmployeeGlyph") : QStringLiteral("menuLogoMark"));
    auto* markHolder = new QWidget;
    auto* mh = new QHBoxLayout(markHolder);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->addWidget(new Kf(menuFloatSpec(), mark), 0, Qt::AlignCenter);
    tile->setChild(markHolder);
    shopRow->addWidget(tile);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(theme::space::hair);
    // Without a shop the name is empty and the title falls back to a fixed word. For an employee
    // the title is the employee's name, and the shop moves to the subtitle, after the mode.
    const QString shopName = shop ? Shop(*shop).name() : QString();
    QString title = shop ? shopName : QStringLiteral("Zelmora");
    QString subtitle = i18n::tx(QStringLiteral("Profil va sozlamalar"), QStringLiteral("Профиль и настройки"));
    if (employee) {
        title = Session::employee() ? Session::employee()->s("name") : QString();
        subtitle = i18n::t(QStringLiteral("employeeMode")) + QStringLiteral(" · ") + shopName;
    }
    auto* titleView = menuTitle(title, 17, 800, shopBody);
    titleView->setObjectName(QStringLiteral("menuShopTitle"));
    lines->addWidget(titleView);
    auto* subView = new DsElidedText(subtitle, DsType::text(14, {.color = t.muted}), shopBody);
    subView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subView->setObjectName(QStringLiteral("menuShopSubtitle"));
    lines->addWidget(subView);
    shopRow->addLayout(lines, 1);
    auto* shopCard = new DsCard(shopBody);
    shopCard->setObjectName(QStringLiteral("menuShopCard"));
    shopCard->setPadding(14);
    shopCard->setRadius(24);
    shopCard->setMinimumHeight(48);
    shopCard->setOnTap([self] {
        if (self) async::detach(Shell::openProfilePage(self), QStringLiteral("menu profile"));
    });
    col_->addWidget(shopCard);
    col_->addSpacing(theme::space::base);

    // 3. The group grid.
    auto* gridBox = new QWidget;
    // rebuildGrid returns at once unless both grid_ and gridBox_ are set, so they are assigned
    // before the call.
    grid_ = new QGridLayout(gridBox);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(theme::space::sm);
    gridBox_ = gridBox;
    TourTarget::attach(gridBox, QStringLiteral("launcher-grid"));
    col_->addWidget(gridBox);
    rebuildGrid();

    // 5. The branch switch.
    if (nav::canSwitch(shop)) {
        auto* row = new DsListRow({.title = shopName, .subtitle = i18n::t(QStringLiteral("branchSwitchTitle")),
                                   .glyph = QStringLiteral("transfer"), .onTap = [self] {
                                       if (self) async::detach(app_shell::showBranchSwitch(self), QStringLiteral("branch switch"));
                                   },
                                   .chevron = true});
        row->setObjectName(QStringLiteral("menuBranchSwitch"));
        col_->addWidget(plainCard(row, nullptr));
        col_->addSpacing(theme::space::sm);
    }

    // 6. Appearance.
    col_->addSpacing(theme::space::sm);
    col_->addWidget(new DsSectionLabel(i18n::tx(QStringLiteral("Ko'rinish"), QStringLiteral("Оформление"))));
    col_->addWidget(new AppearanceSetting);
    col_->addSpacing(theme::space::sm);

    // 7. Lite mode.
    auto* lite = new QWidget;
    lite->setObjectName(QStringLiteral("menuLiteBox"));
    auto* liteLay = new QVBoxLayout(lite);
    liteLay->setContentsMargins(0, 0, 0, 0);
    liteBox_ = lite;
    col_->addWidget(lite);
    rebuildLite();

    // 8. Logout.
    col_->addSpacing(theme::space::xl);
    auto* logout = new DsListRow({.title = i18n::t(QStringLiteral("logoutBtn")), .glyph = QStringLiteral("logout"),
                                  .onTap = [self] {
                                      if (self) async::detach(self->_logout(), QStringLiteral("logout"));
                                  },
                                  .chevron = false, .danger = true});
    logout->setObjectName(QStringLiteral("menuLogout"));
    col_->addWidget(plainCard(logout, nullptr));
    col_->addStretch(1);
}

void MenuScreen::rebuildGrid() {
    if (!grid_ || !gridBox_) return;
    // An answer that comes while a card is held waits for the release: building the cards anew
    // under the finger lost the tap (the first moments after the menu opens, as its counts arrive).
    if (ds::pressHeldIn(gridBox_)) {
        // One timer at a time: it tries again every 50 ms until the press ends. If both answers
        // arrive during a hold, they are already stored in support_ and unread_, so a single
        // rebuild shows both.
        if (!gridWaits_) {
            gridWaits_ = true;
            QTimer::singleShot(50, this, [this] {
                gridWaits_ = false;
                rebuildGrid();
            });
        }
        return;
    }
    ds::clearLayout(grid_);
    shown_ = menu_screen::shownGroups(menu_screen::menuGroups(support_, unread_));
    columns_ = menu_screen::gridColumns(window()->width());
    // Sets all three columns: after a change from three to two the third would otherwise keep its
    // stretch and leave a gap at the side.
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, c < columns_ ? 1 : 0);
    QPointer<MenuScreen> self(this);
    for (int i = 0; i < shown_.size(); ++i) {
        // The tap handler keeps its own copy of the group, as shown_ is replaced by the next
        // rebuild.
        const MenuGroup g = shown_[i];
        auto* card = new MenuGroupCard(g, [self, g] {
            if (self) self->_openGroup(g);
        }, gridBox_);
        // Row and column come from the index: the fifth card, i = 4, goes to row 2, column 0 with
        // two columns and to row 1, column 1 with three.
        grid_->addWidget(card, i / columns_, i % columns_);
    }
    // The gap under the grid only when it shows a group.
    gridBox_->setContentsMargins(0, 0, 0, shown_.isEmpty() ? 0 : theme::space::sm);
}

void MenuScreen::rebuildLite() {
    if (!liteBox_) return;
    ds::clearLayout(liteBox_->layout());
    const bool on = Perf::lite();
    // The switch and the row ask for the opposite of the value they were built with. Neither flips
    // by itself; the new state comes with the rebuild that the notifier triggers.
    auto* sw = new MenuLiteSwitch(on, [on] { Perf::setLite(!on); }, nullptr);
    sw->setObjectName(QStringLiteral("menuLiteSwitch"));
    auto* row = new DsListRow({.title = i18n::tx(QStringLiteral("Yengil rejim"), QStringLiteral("Облегчённый режим")),
                               .subtitle = i18n::tx(QStringLiteral("Effektlarsiz — kuchsiz qurilmada tezroq"),
                                                    QStringLiteral("Без эффектов — быстрее на слабых устройствах")),
                               .icon = QStringLiteral("speed"), .trailing = sw,
                               .onTap = [on] { Perf::setLite(!on); }, .chevron = false});
    row->setObjectName(QStringLiteral("menuLiteRow"));
    liteBox_->layout()->addWidget(plainCard(row, liteBox_));
}

void MenuScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The cards stretch with the grid by themselves, so a rebuild is needed when the width crosses
    // the column limit and not on each resize step.
    if (grid_ && menu_screen::gridColumns(window()->width()) != columns_) rebuildGrid();
}

void MenuScreen::_search() {
    async::detach(menu_screen::showSectionSearch(this, shown_), QStringLiteral("section search"));
}

namespace {

QCoro::Task<void> runGroupSheet(QPointer<MenuScreen> screen, MenuGroup group) {
    // The parameters and this list live in the coroutine's frame while the sheet is open, so a
    // rebuild of the grid in the meantime doesn't change what an index means.
    const QList<MenuEntry> entries = group.visible();
    sheets::ContentBuilder build = [entries](QWidget* sheet) -> QWidget* {
        auto* list = new QWidget;
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        QPointer<QWidget> panel(sheet);
        for (int i = 0; i < entries.size(); ++i) {
            const MenuEntry& e = entries[i];
            DsCount* bubble = e.unread >= 1 ? new DsCount(e.unread, QStringLiteral("warn")) : nullptr;
            auto* row = new DsListRow({.title = e.label, .glyph = e.glyph, .trailing = bubble, .onTap = [panel, i] {
                                           if (!panel) return;
                                           if (Navigator* n = Navigator::of(panel)) n->pop(i);
                                       },
                                       .chevron = true, .topDivider = i > 0},
                                      list);
            row->setObjectName(QStringLiteral("menuEntry-") + e.key);
            col->addWidget(row);
        }
        auto* card = new DsCard(list);
        card->setObjectName(QStringLiteral("menuGroupSheet"));
        card->setPadding(QMargins(0, 4, 0, 4));
        card->setRadius(24);
        card->setColor(tk().surface2);
        return card;
    };
    sheets::SheetOpts opts{.title = group.title};
    QCoro::Task<std::optional<int>> shown = sheets::showSheet<int>(screen.data(), std::move(build), std::move(opts));
    const std::optional<int> picked = co_await std::move(shown);
    if (!picked || *picked < 0 || *picked >= entries.size() || !entries[*picked].open) co_return;
    // The sheet is gone: the entry opens from the menu screen (or the root when it went).
    entries[*picked].open(screen.data());
}

} // namespace

void MenuScreen::_openGroup(const MenuGroup& group) {
    async::detach(runGroupSheet(QPointer<MenuScreen>(this), group), QStringLiteral("menu group"));
}

QCoro::Task<void> MenuScreen::_logout() {
    QPointer<MenuScreen> self(this);
    const QString title = i18n::t(QStringLiteral("logoutBtn"));
    QCoro::Task<bool> asked = sheets::confirmDialog(this, title, {.okText = title, .danger = true});
    const bool ok = co_await std::move(asked);
    if (!ok) co_return;
    // Reached after a confirmed question only. No member is used after the await, so these calls
    // don't need the screen to have outlived the dialog.
    Shell::reset();
    Session::logout();
}

QCoro::Task<void> MenuScreen::loadSupport() {
    QPointer<MenuScreen> self(this);
    try {
        QCoro::Task<Json> t = Api::support();
        Json answer = co_await std::move(t);
        // self is tested before a member is touched, as the screen may be gone by now. An answer
        // that isn't an object leaves support_ unchanged.
        if (!self || !answer.is_object()) co_return;
        // Stored before the rebuild, because rebuildGrid may put off its work and read the member
        // later.
        self->support_ = std::move(answer);
        self->rebuildGrid();
    } catch (...) {
        // The support entries stay hidden.
    }
}

QCoro::Task<void> MenuScreen::loadUnread() {
    QPointer<MenuScreen> self(this);
    try {
        QCoro::Task<Json> t = Api::notifUnread();
        Json answer = co_await std::move(t);
        if (!self || !answer.is_object()) co_return;
        // A missing or unreadable count becomes 0. An answer with a count of 4 puts a badge of 4
        // on the help card.
        self->unread_ = int(json::asInt(answer.contains("count") ? answer["count"] : Json()).value_or(0));
        self->rebuildGrid();
    } catch (...) {
        // The count stays 0.
    }
}
