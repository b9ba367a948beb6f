/*
 * Builds the single-column dashboard for narrow widths. One free function turns the dashboard data
 * and the user's permissions into an ordered list of section ids, and narrowColumn() walks that
 * list, building one block of widgets per id and stacking them with controlled gaps. Small helpers
 * decide which tiles, figures and texts appear, so the widget code mostly draws what they return.
 * Figures that may not be seen are replaced by a shared mask string instead of being left out. Tap
 * handlers hold the screen through a QPointer and do nothing once it is gone.
 */
#include "screens/dashboard/dashboard_narrow.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "ui/anim/anim.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {
QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }
bool can(const char* perm) { return Perms::can(QString::fromLatin1(perm)); }
// Shown in place of a figure or name the user may not see; its fixed length gives no hint of the
// size of the real value.
const QString kMasked = QStringLiteral("****");
} // namespace

namespace dashboard_narrow {

// Returns the section ids from top to bottom, so the order of the appends is the order on screen.
// narrowColumn() has one branch for each id and skips an unknown one without a word, so a new id
// needs a branch there too.
QStringList sections(const Dashboard& d) {
    const bool sales = d.salesVisible(), debts = d.debtsVisible();
    QStringList out;
    if (Session::isEmployee()) out << QStringLiteral("employee");
    out << QStringLiteral("hero");
    // The prompt appears only while no goal is set. Requiring "settings" here also guarantees that
    // narrowColumn() has a filled openGoal to hand to the goal bar.
    if (sales && d.dailyGoal() <= 0 && can("settings")) out << QStringLiteral("goalPrompt");
    if (!quickTiles().isEmpty()) out << QStringLiteral("quick");
    // The two overdue rows exclude each other through the sales flag. The masked one is added
    // without looking at overdue(), so its presence does not reveal whether anything is overdue.
    if (debts && !sales) out << QStringLiteral("overdueMasked");
    if (debts && sales && !d.overdue().isEmpty()) out << QStringLiteral("overdue");
    if (debts && !d.dueToday().isEmpty()) out << QStringLiteral("dueToday");
    if (!d.supplierDue().isEmpty()) out << QStringLiteral("supplier");
    if (!d.lowStock().isEmpty()) out << QStringLiteral("lowStock");
    if (!d.expiringSoon().isEmpty()) {
        out << QStringLiteral("expiring");
        // Nested under the expiring check, so the discount button can only follow a list that has
        // products in it.
        if (can("price_edit")) out << QStringLiteral("discount");
    }
    out << QStringLiteral("stats") << QStringLiteral("week");
    if (!shortcuts().isEmpty()) out << QStringLiteral("tiles");
    if (!sales) out << QStringLiteral("salesMasked");
    if (!d.recentSales().isEmpty()) out << QStringLiteral("sales");
    // Low stock and expiring products are not part of this test, so the all-clear card can share
    // the column with those sections.
    if (sales && d.overdue().isEmpty() && d.dueToday().isEmpty() && d.recentSales().isEmpty() && d.supplierDue().isEmpty())
        out << QStringLiteral("allClear");
    return out;
}

// Picks at most four tiles: up to three permitted actions and one closing tile. An empty result
// makes sections() drop the whole row.
QStringList quickTiles() {
    QStringList out;
    if (can("pos")) out << QStringLiteral("sell");
    if (can("debt_add")) out << QStringLiteral("debt");
    if (can("intake")) out << QStringLiteral("intake");
    // With none of the three main actions the row survives only for a user who may take returns;
    // that user gets the single "quick" tile, because the size test below fails at 0.
    if (out.isEmpty() && !can("pos_return")) return {};
    // The last slot is "returns" only when all three actions are present and returns are allowed;
    // otherwise it is "quick". For example, pos and intake with pos_return give sell, intake,
    // quick, while all four permissions give sell, debt, intake, returns.
    out << (out.size() == 3 && can("pos_return") ? QStringLiteral("returns") : QStringLiteral("quick"));
    return out;
}

QList<Shortcut> shortcuts() {
    // Built once and shared by later calls. It holds only constant ids and label keys, so
    // permissions and translated texts are still looked up afresh after a change of user or
    // language.
    static const QList<Shortcut> all = {
        {SubScreen::Reminders, QStringLiteral("calendar"), QStringLiteral("tileReminder"), QStringLiteral("reminders")},
        {SubScreen::Suppliers, QStringLiteral("truck"), QStringLiteral("tileSupplier"), QStringLiteral("suppliers")},
        {SubScreen::Reports, QStringLiteral("chart"), QStringLiteral("tileReport"), QStringLiteral("reports")},
        {SubScreen::Expenses, QStringLiteral("wallet"), QStringLiteral("tileExpenses"), QStringLiteral("expenses")},
        {SubScreen::Inventory, QStringLiteral("boxes"), QStringLiteral("tileInventory"), QStringLiteral("inventory")},
        {SubScreen::Ai, QStringLiteral("sparkle"), QStringLiteral("tileAi"), QStringLiteral("ai")},
    };
    QList<Shortcut> out;
    for (const Shortcut& s : all)
        if (Perms::can(s.perm)) out << s;
    return out;
}

// Six columns from 700 pixels up, three below. Height, tile width and the stats of the grid must
// all use this one breakpoint, or rows and reserved height drift apart.
int tileColumns(int width) { return width >= 700 ? 6 : 3; }

// Takes the 8-pixel gaps between columns off the width and shares out the rest: at 360 wide there
// are 3 columns and 2 gaps, so (360 - 16) / 3 is about 114.67. The clamp covers widths smaller
// than the gaps, such as 10, which would otherwise give a negative size.
double tileWidth(int width) {
    const int cols = tileColumns(width);
    return std::max(0.0, (width - (cols - 1) * 8.0) / cols);
}

// Makes the figures for the stats row. The ids are matched again in narrowColumn() to choose the
// tap target, and statCard() uses them in object names, so they must stay in step.
QList<Stat> stats(const Dashboard& d, bool debtsVisible, const AppTokens& c) {
    // Masking follows sales visibility even for the two debt figures, while debtsVisible decides
    // only whether the "owed" card exists at all.
    const bool hidden = !d.salesVisible();
    QList<Stat> out;
    if (debtsVisible)
        out << Stat{QStringLiteral("owed"), QStringLiteral("south_west"), QStringLiteral("ok"), t("statOwed"),
                    hidden ? kMasked : i18n::fmtShort(d.owedToMe()), c.okStrong, can("reminders")};
    out << Stat{QStringLiteral("owe"), QStringLiteral("north_east"), QStringLiteral("bad"), t("statOwe"),
                hidden ? kMasked : i18n::fmtShort(d.iOwe()), c.badStrong, can("suppliers")};
    // The colour would give away the sign of a masked balance, so it turns neutral when hidden. A
    // balance of exactly 0 counts as good.
    const QColor netColor = hidden ? c.muted : d.net() >= 0 ? c.okStrong : c.badStrong;
    out << Stat{QStringLiteral("net"), QStringLiteral("payments"), QStringLiteral("accent"), t("netBalance"),
                hidden ? kMasked : i18n::fmtShort(d.net()), netColor, false};
    return out;
}

// A product without a day count is treated as 0 days left, and 0 or a negative count reads as
// expiring today; 3 gives "3" followed by the short word for days.
QString expiryDays(const Product& p) {
    const int64_t days = p.daysLeft().value_or(0);
    return days > 0 ? QString::number(days) + QLatin1Char(' ') + t("daysShort") : t("expiryToday");
}

// Uses the same fallback of 0 as expiryDays(), so a missing count is urgent too. 1 day left is
// urgent, 2 is not.
bool expiryUrgent(const Product& p) { return p.daysLeft().value_or(0) <= 1; }

// Joins the trimmed note and due date, leaving out whichever is blank; with both blank the result
// is an empty string.
QString supplierSubtitle(const SupplierDebt& d) {
    QString s;
    const QString note = d.note().value_or(QString()).trimmed();
    if (!note.isEmpty()) s = note + QStringLiteral(" · ");
    const QString due = d.dueDate().value_or(QString()).trimmed();
    if (!due.isEmpty()) s += t("dueDate") + QStringLiteral(": ") + due;
    // The separator was added together with the note, before the due date was known. Without a
    // date its three characters (space, dot, space) are cut off again, so changing the separator
    // means changing this count.
    if (due.isEmpty() && !note.isEmpty()) s.chop(3);
    return s;
}

} // namespace dashboard_narrow

// ---- the clock --------------------------------------------------------------------

SpinClock::SpinClock(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(22, 22);
    // Lets presses fall through to the widget underneath, so the clock does not block taps on the
    // row it sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each tick only requests a repaint; the hand's position is worked out in angle() while
    // painting.
    spin_ = new anim::Loop(this, 4000ms, [this](double) { update(); });
}

// Turns loop progress into degrees, so 0.25 is a quarter turn. When the loop is not running the
// hand rests pointing straight up.
double SpinClock::angle() const { return spin_->running() ? spin_->t() * 360.0 : 0.0; }

void SpinClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color_.isValid() ? color_ : QColor(Qt::black);
    const QPointF mid(11, 11);
    p.setPen(QPen(c, 1.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mid, 8.5, 8.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The short hand is drawn before the painter is moved and rotated, so it stays fixed, pointing
    // right from the centre.
    p.drawRoundedRect(QRectF(mid.x(), mid.y() - 0.95, 3.6, 1.9), 0.95, 0.95);
    // Moving the origin to the centre first makes the rotation turn around it. The long hand is
    // then drawn upwards from 0,0 and swings clockwise with the angle.
    p.translate(mid);
    p.rotate(angle());
    p.drawRoundedRect(QRectF(-0.95, -5.6, 1.9, 5.6), 0.95, 0.95);
}

// ---- the shortcut tiles ------------------------------------------------------------

ShortcutTiles::ShortcutTiles(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Reparenting gives the tiles to this widget, which then deletes them. No layout is installed,
    // so place() has to set their geometry by hand.
    for (QWidget* w : tiles_) w->setParent(this);
}

// Must mirror the arithmetic of place(), or the last row is cut off or leaves a hole.
int ShortcutTiles::heightForWidth(int w) const {
    const int cols = dashboard_narrow::tileColumns(w);
    // Integer division rounded up: 6 tiles in 3 columns give (6 + 2) / 3 = 2 rows, and 4 tiles
    // also give 2. With no tiles rows is 0 and the height comes out as 0.
    int rows = int((tiles_.size() + cols - 1) / cols), h = 0;
    for (QWidget* t : tiles_) h = std::max(h, t->sizeHint().height());
    return rows * h + std::max(0, rows - 1) * 8;
}

// 360 is just a nominal width for the hint, which falls in the three-column case.
QSize ShortcutTiles::sizeHint() const { return QSize(360, heightForWidth(360)); }

void ShortcutTiles::resizeEvent(QResizeEvent*) { place(); }

// Lays the tiles out row by row, all as tall as the tallest hint. columns() has to agree with
// tileColumns(width()), because tileWidth() derives the tile width from that count.
void ShortcutTiles::place() {
    const int cols = columns();
    const double w = dashboard_narrow::tileWidth(width());
    int h = 0;
    for (QWidget* t : tiles_) h = std::max(h, t->sizeHint().height());
    for (int i = 0; i < tiles_.size(); ++i) {
        const int r = i / cols, c = i % cols;
        // The left edge is rounded from the exact fractional position, so errors do not add up
        // across columns, and the width is rounded down so tiles stay inside their slot. At 360
        // wide the edges are 0, 123 and 245, each tile 114 wide.
        tiles_[i]->setGeometry(int(std::round(c * (w + 8))), r * (h + 8), int(std::floor(w)), h);
    }
}

// ---- the column --------------------------------------------------------------------

#include "core/async.h"
#include "core/payments.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/dashboard/dashboard_views.h"
#include "shell/quick_actions.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/motions.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/goal.h"
#include "ui/text_runs.h"
#include "shell/tour_keys.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace dashboard_screen;
using namespace dashboard_narrow;

namespace {

// Decodes as UTF-8, unlike t(), because the arguments are the texts themselves, with Cyrillic
// letters, and not plain keys.
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The margins put 16 pixels above the label and 8 below it, which is why narrowColumn() adds no
// spacing of its own around labels.
QWidget* sectionLabel(const QString& text, QWidget* trailing = nullptr) {
    return new DsSectionLabel(text, trailing, QMargins(0, 16, 0, 8));
}

// A one-line subtitle made of runs.
QWidget* runsLine(QList<TextRun> runs) { return new TextRuns(std::move(runs)); }

// The stat cards of a row keep their labels equally tall, so a label on two lines does not set
// its card's figure lower than its neighbours'.
class SharedLabelHeight : public QObject {
public:
    struct Label {
        DsElidedText* label;
        QSpacerItem* gap;  // the 4 pixels under it, grown by what it lacks of the tallest
    };
    // Being a child of the row ties this object's life to it. The labels and spacers are held as
    // raw pointers, so they must live inside that same row.
    SharedLabelHeight(QWidget* row, QList<Label> labels) : QObject(row), labels_(std::move(labels)) {
        for (const Label& l : labels_) l.label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Reacts to any label's resize but does not consume the event. While a row is being laid
        // out the labels change one after another, and the run after the last one sees all the
        // final widths.
        if (e->type() == QEvent::Resize) even();
        return QObject::eventFilter(o, e);
    }

private:
    // Finds the tallest label at its current width and lets each spacer make up the difference.
    // With label heights of 17, 34 and 17 the gaps become 21, 4 and 21, so the figures below start
    // level.
    void even() {
        int h = 0;
        for (const Label& l : labels_) h = std::max(h, l.label->heightForWidth(l.label->width()));
        for (const Label& l : labels_) {
            const int gap = kGap + h - l.label->heightForWidth(l.label->width());
            // Leaves an already correct gap alone. Besides saving work, this lets the cycle settle
            // when the new layout resizes labels and brings control back here.
            if (l.gap->sizeHint().height() == gap) continue;
            l.gap->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
            // A layout does not notice changeSize() on its spacer by itself; it has to be
            // invalidated to measure again.
            if (QWidget* inner = l.label->parentWidget(); inner && inner->layout()) inner->layout()->invalidate();
        }
    }
    static constexpr int kGap = 4;
    QList<Label> labels_;
};

// Builds one stat card and appends its label and spacer to labels, so the caller can level the
// whole row once every card exists.
QWidget* statCard(const Stat& s, std::function<void()> onTap, QList<SharedLabelHeight::Label>* labels) {
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    // Tone colours are looked up on each paint, whereas the label and figure below get their
    // colours once, at construction.
    auto* icon = new PaintedBox([inner, s](QPainter& p, const QRectF& r) {
        const ToneColors tc = tk(inner).tone(s.tone);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tc.soft);
        p.drawRoundedRect(r, theme::radius::md, theme::radius::md);
        ds::paintIcon(p, r, s.icon, tc.strong, 15);
    });
    icon->setFixedSize(26, 26);
    col->addWidget(icon);
    col->addSpacing(theme::space::sm);
    auto* label = new DsElidedText(s.label, DsType::text(13, {.color = tk(inner).muted, .weight = 600}));
    label->setSmallestSize(11);
    label->setMaxLines(2);
    label->setObjectName(QStringLiteral("statLabel"));
    col->addWidget(label);
    auto* gap = new QSpacerItem(0, theme::space::xxs, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->addSpacerItem(gap);
    labels->append({label, gap});
    auto* fig = new TextRuns({TextRun{s.value, DsType::font(22, 800, true), s.color}});
    fig->setObjectName(QStringLiteral("statValue"));
    fig->setScaleToFit(true);
    col->addWidget(fig);
    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("stat-") + s.id);
    card->setRadius(20);
    card->setPadding(12);
    card->setShadow(true);
    // Needs both the permission flag from stats() and a handler, so a card the user may not open
    // does not react to taps.
    if (s.tappable && onTap) card->setOnTap(std::move(onTap));
    return card;
}

} // namespace

// Shared frame for the one-line cards such as overdue and low stock. An empty onTap is passed on
// as it is, which is how callers without the permission ask for a plain row.
QWidget* DashboardScreen::summaryRow(const QString& icon, QWidget* subtitle, const QString& title, QWidget* iconOverride,
                                     std::function<void()> onTap, std::function<QWidget*(QWidget*)> wrapIcon) {
    auto* row = new DashRow({.leading = tile(icon, QStringLiteral("warn"), iconOverride, std::move(wrapIcon)),
                             .title = title,
                             .subtitleWidget = subtitle,
                             .onTap = std::move(onTap)});
    auto* card = new DsCard(row);
    card->setRadius(20);
    card->setPadding(0);
    card->setShadow(true);
    return card;
}

QWidget* DashboardScreen::quickRow() {
    const QStringList ids = quickTiles();
    if (ids.isEmpty()) return nullptr;
    // The handlers may run after the screen has been destroyed; the QPointer then reads as null
    // and the tap is dropped.
    QPointer<DashboardScreen> self(this);
    auto* inner = new QWidget;
    auto* row = ds::rowOf(inner, 4);
    for (int i = 0; i < ids.size(); ++i) {
        const QString& id = ids[i];
        QString icon, label;
        std::function<void()> act;
        if (id == QLatin1String("sell")) {
            icon = QStringLiteral("shopping_cart"), label = tx("Sotish", "Продажа");
            act = [] { Shell::openKassa(QStringLiteral("sale"), std::nullopt, std::nullopt, true); };
        } else if (id == QLatin1String("debt")) {
            icon = QStringLiteral("edit_note"), label = t("tabAdd");
            act = [self] {
                if (self) async::detach(Shell::openAddDebt(self), QStringLiteral("dashboard add debt"));
            };
        } else if (id == QLatin1String("intake")) {
            icon = QStringLiteral("inventory_2"), label = tx("Kirim", "Приход");
            act = [] { Shell::openKassa(QStringLiteral("intake")); };
        } else if (id == QLatin1String("returns")) {
            icon = QStringLiteral("undo"), label = t("navReturns");
            act = [self] {
                if (self) async::detach(Shell::openSub(self, SubScreen::Returns, true), QStringLiteral("dashboard returns"));
            };
        } else {
            // Catches "quick", the one id not named above. A new id from quickTiles() would land
            // here as well until it gets its own branch.
            icon = QStringLiteral("apps"), label = t("quickActions");
            act = [self] {
                if (self) nav::showQuickActions(self);
            };
        }
        // The accent look goes by position, not by action: a user without "pos" sees the debt or
        // intake tile highlighted instead.
        const bool primary = i == 0;
        auto* tileW = new DsTappable;
        tileW->setObjectName(QStringLiteral("quick-") + id);
        auto* col = ds::column(tileW, 8);
        auto* box = new PaintedBox([tileW, primary, icon](QPainter& p, const QRectF& r) {
            const AppTokens& c = tk(tileW);
            p.setRenderHint(QPainter::Antialiasing);
            if (primary) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::accentGradient(r, c));
            } else {
                p.setPen(QPen(c.line, 1));
                p.setBrush(c.surface2);
            }
            // The half-pixel inset keeps the 1-pixel outline inside the box, where it would
            // otherwise be clipped at the edges.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
            ds::paintIcon(p, r, icon, primary ? QColor(Qt::white) : c.text, 24);
        });
        box->setFixedSize(50, 50);
        QWidget* shown = box;
        if (primary) shown = new GlowPulse(Glows::nkPing(), box, {.radius = theme::radius::card});
        col->addWidget(shown, 0, Qt::AlignHCenter);
        // One line, scaled down as a whole to fit the tile.
        auto* text = new TextRuns({TextRun{label, DsType::font(13, 600), tk(tileW).text}});
        text->setObjectName(QStringLiteral("quickLabel"));
        text->setAlignment(Qt::AlignHCenter);
        text->setScaleToFit(true);
        // Lets the tile become narrower than its label, so the text scales down instead of
        // widening the row.
        text->setMinimumWidth(0);
        col->addWidget(text);
        tileW->setOnTap(std::move(act));
        // The guided tour triggers the tile through its own tap(), so both ways in run the same
        // handler.
        if (id == QLatin1String("quick")) TourTarget::attach(tileW, QStringLiteral("quick-fab"), {.onTap = [tileW] { tileW->tap(); }});
        row->addWidget(tileW, 1);
    }
    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("homeQuick"));
    card->setRadius(24);
    card->setPadding(QMargins(8, 12, 8, 12));
    card->setShadow(true);
    return card;
}

QWidget* DashboardScreen::tilesView() {
    const QList<Shortcut> list = shortcuts();
    if (list.isEmpty()) return nullptr;
    QPointer<DashboardScreen> self(this);
    QList<QWidget*> tiles;
    for (const Shortcut& s : list) {
        auto* inner = new QWidget;
        auto* col = ds::column(inner, 8);
        col->addWidget(new AppIcon(s.glyph, std::nullopt, 40), 0, Qt::AlignHCenter);
        auto* label = new DsElidedText(i18n::t(s.labelKey), DsType::text(13, {.color = tk(inner).text, .weight = 600}));
        label->setAlignment(Qt::AlignHCenter);
        label->setSmallestSize(10);
        col->addWidget(label);
        auto* card = new DsCard(inner);
        card->setObjectName(QStringLiteral("tile-") + s.labelKey);
        card->setRadius(20);
        card->setPadding(QMargins(6, 12, 6, 12));
        card->setShadow(true);
        // Copied out because the handler outlives the local list that s refers to.
        const SubScreen sub = s.sub;
        card->setOnTap([self, sub] {
            if (self) async::detach(self->_go(sub), QStringLiteral("dashboard tile"));
        });
        tiles << card;
    }
    auto* grid = new ShortcutTiles(tiles);
    TourTarget::attach(grid, QStringLiteral("home-tiles"));
    return grid;
}

// Builds a fresh column and returns it without a parent, for the caller to place. The data is
// dereferenced at once, so it must be loaded before this is called.
QWidget* DashboardScreen::narrowColumn() {
    const Dashboard& d = *state_->_data;
    const AppTokens& c = tk(this);
    QPointer<DashboardScreen> self(this);
    // Makes a tap handler for a sub-screen. The returned closure carries its own copies of self
    // and sub, so it stays valid after this function has returned.
    auto go = [self](SubScreen sub) {
        return [self, sub] {
            if (self) async::detach(self->_go(sub), QStringLiteral("dashboard open"));
        };
    };
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("dashboardContent"));
    auto* col = ds::column(w, 0);
    bool first = true;
    // Puts the gap before a widget, never ahead of the first one, and ignores null, which
    // quickRow() and tilesView() return when they have nothing to show.
    auto add = [&](QWidget* v, int gap = 12) {
        if (!v) return;
        if (!first) col->addSpacing(gap);
        first = false;
        col->addWidget(v);
    };
    // Adds no spacing, since labels bring their own margins, but still clears first so that the
    // next block gets its gap. The group under a label goes straight into the column for the same
    // reason.
    auto addLabel = [&](QWidget* label) {
        first = false;
        col->addWidget(label);
    };
    // Stays empty without the "settings" permission; the hero card can receive it empty.
    std::function<void()> openGoal;
    if (Perms::can(QStringLiteral("settings")))
        openGoal = [self] {
            if (self) async::detach(self->_openGoal(), QStringLiteral("dashboard goal"));
        };

    for (const QString& s : sections(d)) {
        if (s == QLatin1String("employee")) {
            const auto emp = Session::employee();
            add(employeeCard(emp ? emp->sN("name") : std::nullopt));
        } else if (s == QLatin1String("hero")) {
            // The explicit std::function gives both arms of the conditional a common type; a bare
            // lambda and nullptr would not compile. The same form is used for the other
            // permission-dependent taps below.
            add(new HeroCard(d, Perms::can(QStringLiteral("reports")) ? std::function<void()>(go(SubScreen::Reports)) : nullptr,
                             openGoal));
        } else if (s == QLatin1String("goalPrompt")) {
            auto* bar = new GoalBar(openGoal);
            TourTarget::attach(bar, QStringLiteral("home-goal"), {.onTap = [bar] { bar->tap(); }});
            add(bar);
        } else if (s == QLatin1String("quick")) {
            add(quickRow());
        } else if (s == QLatin1String("overdueMasked")) {
            auto* sub = new DsElidedText(kMasked, DsType::text(14, {.color = c.muted}));
            // Passes neither a clock nor a handler, so the masked row is static and leads nowhere.
            add(summaryRow(QStringLiteral("schedule"), sub, t("overdueDebts")));
        } else if (s == QLatin1String("overdue")) {
            const QList<Debt> list = d.overdue();
            double sum = 0;
            // Adds up what is still unpaid, not the original amounts: debts of 100 with 40 paid
            // and 50 with nothing paid give 110.
            for (const Debt& x : list) sum += x.amount() - x.paidAmount();
            auto* sub = runsLine({{QString::number(list.size()) + QLatin1Char(' ') + tx("mijoz", "клиент.") + QStringLiteral(" · "),
                                   DsType::font(14, 500), c.muted},
                                  {i18n::fmt(sum), DsType::font(14, 700, true), c.warnStrong}});
            QWidget* row = summaryRow(QStringLiteral("schedule"), sub, t("overdueDebts"), new SpinClock(c.warnStrong),
                                      Perms::can(QStringLiteral("reminders")) ? std::function<void()>(go(SubScreen::Reminders)) : nullptr);
            row->setObjectName(QStringLiteral("homeOverdue"));
            add(row);
        } else if (s == QLatin1String("dueToday")) {
            addLabel(sectionLabel(t("dueToday")));
            QList<QWidget*> rows;
            for (const Debt& x : d.dueToday())
                rows << new DashRow({.leading = tile(QStringLiteral("event"), QStringLiteral("accent")),
                                     .title = x.customerName(),
                                     .trailing = money(i18n::fmt(x.left()), c.text),
                                     .onTap = Perms::can(QStringLiteral("reminders")) ? std::function<void()>(go(SubScreen::Reminders)) : nullptr});
            col->addWidget(group(rows));
        } else if (s == QLatin1String("supplier")) {
            addLabel(sectionLabel(t("myDebtsSection")));
            QList<QWidget*> rows;
            for (const SupplierDebt& x : d.supplierDue()) {
                // This status alone switches both the icon tone and the colour of the amount.
                const bool overdue = x.status() == QLatin1String("overdue");
                rows << new DashRow({.leading = tile(QStringLiteral("local_shipping"), overdue ? QStringLiteral("bad") : QStringLiteral("warn")),
                                     .title = x.supplierName(),
                                     .subtitle = supplierSubtitle(x),
                                     .trailing = money(i18n::fmt(x.amount() - x.paidAmount()), overdue ? c.badStrong : c.text),
                                     .onTap = Perms::can(QStringLiteral("suppliers")) ? std::function<void()>(go(SubScreen::Suppliers)) : nullptr});
            }
            col->addWidget(group(rows));
        } else if (s == QLatin1String("lowStock")) {
            const int n = int(d.lowStock().size());
            auto* sub = runsLine({{QString::number(n) + QLatin1Char(' ') + i18n::txn(QStringLiteral("ta tovar"), QStringLiteral("товар|товара|товаров"), n), DsType::font(14, 700), c.warnStrong},
                                  {QStringLiteral(" · ") + tx("buyurtma bering", "закажите"), DsType::font(14, 500), c.muted}});
            QWidget* row = summaryRow(QStringLiteral("warning"), sub, t("lowStock"), nullptr,
                                      Perms::can(QStringLiteral("inventory")) ? std::function<void()>(go(SubScreen::Inventory)) : nullptr,
                                      [](QWidget* icon) -> QWidget* { return new Kf(motions::nkBlink(), icon); });
            row->setObjectName(QStringLiteral("homeLowStock"));
            // Sits closer to the block above, 8 pixels instead of the usual 12.
            add(row, 8);
        } else if (s == QLatin1String("expiring")) {
            const QList<Product> list = d.expiringSoon();
            auto* count = new DsCount(int(list.size()), QStringLiteral("warn"));
            addLabel(sectionLabel(t("expiringSoon"), new GlowPulse(Glows::n9PingBad(), count)));
            QList<QWidget*> rows;
            for (const Product& p : list) {
                const double disc = p.discountPercent();
                QWidget* title = nullptr;
                {
                    auto* tw = new QWidget;
                    auto* tr = ds::rowOf(tw, 6);
                    tr->addWidget(new DsElidedText(p.name(), DsType::text(16, {.color = c.text, .weight = 700})), 1);
                    if (disc > 0)
                        tr->addWidget(new DsBadge(QStringLiteral("−") + format::numText(disc) + QLatin1Char('%'), QStringLiteral("bad"),
                                                  std::nullopt, 22));
                    title = tw;
                }
                auto* sub = runsLine({{expiryDays(p), DsType::font(14, 600), expiryUrgent(p) ? c.badStrong : c.warnStrong},
                                      {QStringLiteral(" · ") + p.expiryDate().value_or(QString()), DsType::font(14, 500), c.muted}});
                // Set in both branches: two stacked prices for a discounted product, one plain
                // price otherwise.
                QWidget* trailing;
                if (disc > 0) {
                    auto* tw = new QWidget;
                    auto* tc = ds::column(tw, 0);
                    // If no discounted price is available the normal selling price is shown here,
                    // the same figure as in the struck-through line.
                    auto* now = new DsElidedText(i18n::fmt(p.priceAfterDiscount().value_or(p.sellPrice())),
                                                 DsType::text(16, {.color = c.okStrong, .weight = 700}).withTabularFigures());
                    now->setAlignment(Qt::AlignRight);
                    tc->addWidget(now);
                    QFont struck = DsType::font(12, 500, true);
                    struck.setStrikeOut(true);
                    auto* was = new TextRuns({TextRun{i18n::fmt(p.sellPrice()), struck, c.muted}});
                    was->setAlignment(Qt::AlignRight);
                    tc->addWidget(was);
                    // Fixes the column to the wider of the two prices plus 2 pixels of slack, so a
                    // long title cannot squeeze them: hints of 70 and 52 give 72.
                    tw->setFixedWidth(std::max(now->sizeHint().width(), was->sizeHint().width()) + 2);
                    trailing = tw;
                } else {
                    trailing = money(i18n::fmt(p.sellPrice()), c.text);
                }
                rows << new DashRow({.leading = new ProductThumb(p.imageUrl(), p.name(), 44),
                                     .titleWidget = title,
                                     .subtitleWidget = sub,
                                     .trailing = trailing});
            }
            col->addWidget(group(rows));
        } else if (s == QLatin1String("discount")) {
            auto* b = new DsButton(t("discountAction"), [self] {
                if (self) async::detach(self->_openDiscount(), QStringLiteral("dashboard discount"));
            }, DsButtonKind::secondary);
            b->setObjectName(QStringLiteral("homeDiscount"));
            b->setIcon(QStringLiteral("bolt"));
            b->setExpand(true);
            b->setButtonHeight(52);
            add(b, 8);
        } else if (s == QLatin1String("stats")) {
            auto* grid = new QWidget;
            auto* gr = ds::rowOf(grid, 8);
            QList<SharedLabelHeight::Label> labels;
            for (const Stat& st : stats(d, d.debtsVisible(), c)) {
                // Remains empty for "net", which has no screen to open.
                std::function<void()> tap;
                if (st.id == QLatin1String("owed")) tap = go(SubScreen::Reminders);
                if (st.id == QLatin1String("owe")) tap = go(SubScreen::Suppliers);
                gr->addWidget(statCard(st, tap, &labels), 1);
            }
            // Must come after the loop, because it takes a copy of the labels that statCard()
            // collected. The pointer is not kept, as grid owns the object.
            new SharedLabelHeight(grid, labels);
            TourTarget::attach(grid, QStringLiteral("home-stats"));
            add(grid);
        } else if (s == QLatin1String("week")) {
            add(new WeekCard(d));
        } else if (s == QLatin1String("tiles")) {
            add(tilesView());
        } else if (s == QLatin1String("salesMasked")) {
            addLabel(sectionLabel(t("recentSales")));
            QList<QWidget*> rows;
            // The number of placeholder rows is fixed at three, whatever the real number of sales.
            for (int i = 0; i < 3; ++i)
                rows << new DashRow({.leading = new AppIcon(QStringLiteral("cart"), std::nullopt, 36),
                                     .title = kMasked,
                                     .subtitle = kMasked,
                                     .trailing = money(kMasked, c.muted)});
            QWidget* g = group(rows);
            g->setObjectName(QStringLiteral("homeSalesMasked"));
            col->addWidget(g);
        } else if (s == QLatin1String("sales")) {
            addLabel(sectionLabel(t("recentSales")));
            QList<QWidget*> rows;
            for (const RecentSale& r : d.recentSales()) {
                const QString pm = r.payMethods().value_or(QString());
                // Yields a pair whose second part is the glyph name, so the two are passed to
                // AppIcon in swapped order below.
                const payments::Icon icon = payments::payIcon(r.paymentType(), Json(), pm);
                QString sub = format::fmtWhen(r.createdAt()) + QStringLiteral(" · ") + payments::payLabel(r.paymentType(), Json(), pm);
                const QString customer = r.customerName().value_or(QString()).trimmed();
                // A blank customer name adds no separator, so the subtitle then ends with the
                // payment label.
                if (!customer.isEmpty()) sub += QStringLiteral(" · ") + customer;
                const QString items = r.items().value_or(QString()).trimmed();
                rows << new DashRow({.leading = new AppIcon(icon.second, icon.first, 36),
                                     .title = items.isEmpty() ? QStringLiteral("—") : items,
                                     .subtitle = sub,
                                     .trailing = money(i18n::group(r.total()), c.text),
                                     .onTap = Perms::can(QStringLiteral("reports")) ? std::function<void()>(go(SubScreen::Reports)) : nullptr});
            }
            QWidget* g = group(rows);
            g->setObjectName(QStringLiteral("homeSales"));
            col->addWidget(g);
        } else if (s == QLatin1String("allClear")) {
            auto* empty = new EmptyState(QStringLiteral("book"), t("allClearTitle"), t("allClearSub"));
            auto* card = new DsCard(empty);
            card->setRadius(24);
            card->setShadow(true);
            TourTarget::attach(card, QStringLiteral("home-empty"));
            add(card);
        }
    }
    return w;
}
