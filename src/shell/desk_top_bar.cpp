/*
 * Builds the bar above the page, along with the avatar, bell and branch widgets related to it.
 * desk_top_bar::actions turns a TopBarState into an ordered list of controls, the kind of list
 * DeskTopBar::set takes and hands to DeskTopBarRow. That layout shares out the width on each
 * resize, working from the minimum widths and size hints of the controls, while BranchPill and
 * SearchBox cut their own text to the width they receive. Branch switching and section search go
 * through the shared hooks table, whose actions are looked up at the moment of the tap.
 * SellerAvatar, NkBellButton and BranchBar stand on their own and are not made by actions.
 */
#include "shell/desk_top_bar.h"

#include "core/format.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/models/branches.h"
#include "core/models/shop.h"
#include "core/models/staff.h"
#include "core/session.h"
#include "shell/command_palette.h"
#include "shell/desk_rail.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "shell/offline_bar.h"
#include "shell/quick_actions.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/ds_labels.h"
#include "ui/appearance.h"
#include "ui/ds_icons.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QtMath>

#include <chrono>

using namespace std::chrono_literals;

namespace desk_top_bar {

// One table for the whole process, returned by mutable reference so that an entry can be replaced.
// The defaults start their coroutines detached, so a tap handler returns at once.
Hooks& hooks() {
    static Hooks h{
        [](const std::optional<JsonView>& shop) { return nav::canSwitch(shop); },
        [](QWidget* context) { async::detach(app_shell::showBranchSwitch(context), QStringLiteral("branch switch")); },
        [](QWidget* context) { async::detach(menu_screen::showSectionSearch(context), QStringLiteral("section search")); },
    };
    return h;
}

// The tests run in this order so that the hook is never asked about a missing shop. An emptied
// hook counts as no switch.
bool canSwitch(const std::optional<JsonView>& shop) {
    const auto& f = hooks().canSwitch;
    return shop && f && f(shop);
}

QString shiftTime(const QString& openedAt) {
    // The shop's clock, as the desk, the receipts and the history show it: a computer left on
    // another zone put the same shift's opening hours apart between the two windows.
    return format::fmtTime(openedAt);
}

// An empty time also leaves out the separator. With "09:30" the Russian text is "Смена открыта ·
// 09:30".
QString shiftText(const QString& time) {
    QString s = i18n::tx(QStringLiteral("Smena ochiq"), QStringLiteral("Смена открыта"));
    if (!time.isEmpty()) s += QStringLiteral(" · ") + time;
    return s;
}

// There are three outcomes: nothing without a shop, an empty string for an employee session that
// has no employee or a blank name, and otherwise the trimmed name. Callers see the difference:
// TopAvatar's tooltip falls back to letters only for the first case, while SellerAvatar's letter
// does so for the first two.
std::optional<QString> userName() {
    const auto& shop = Session::shop();
    if (!shop) return std::nullopt;
    if (Session::isEmployee()) {
        const auto e = Session::employee();
        return e ? Employee(*e).name().trimmed() : QString();
    }
    return Shop(*shop).name().trimmed();
}

// For a branch the group's root name leads and the shop's own name follows. Root "Baraka" with
// shop "Baraka 2" gives both; if the two are equal, the second part is left out so the name does
// not appear twice. A shop that is no branch, or whose root name is empty, shows its own name
// alone.
BranchLabel branchLabel(const JsonView& shop) {
    const QString name = Shop(shop).name();
    if (const auto g = Shop(shop).group(); g && g->isBranch() && !g->rootName().isEmpty()) {
        BranchLabel out{g->rootName(), std::nullopt};
        if (g->rootName() != name) out.second = name;
        return out;
    }
    return {name, std::nullopt};
}

// The order of the list is the order in the bar from left to right. The branch pill, the shift
// chip and the bell depend on the state; the other controls are always made.
QList<QWidget*> actions(const TopBarState& s, QWidget* parent) {
    QList<QWidget*> out;
    out << new SyncChip(parent);
    if (s.shop) out << new BranchPill(*s.shop, parent);
    out << new SearchBox(s.hint, parent);
    if (s.shift && s.shift->isOpen()) {
        auto* chip = new ShiftChip(shiftTime(s.shift->openedAt()), parent);
        // The tour's target holds the chip.
        auto* holder = new QWidget(parent);
        // The holder keeps to the chip's own size. It is not a DsTappable, so the row treats it as
        // a control without shadow room.
        holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* lay = new QHBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(chip);
        TourTarget::attach(holder, QStringLiteral("kassa-shift"));
        out << holder;
    }
    if (s.bell) {
        // The tap may come after the parent is gone, so the context is held by a guarded pointer
        // and checked first.
        QPointer<QWidget> ctx(parent);
        out << new TopSquare(QStringLiteral("notifications_none"), i18n::t(QStringLiteral("navNotifications")), s.unread,
                             [ctx] {
                                 if (ctx)
                                     async::detach(Shell::openSub(ctx, SubScreen::Notifications),
                                                   QStringLiteral("notifications"));
                             },
                             parent);
    }
    out << new ThemePill(parent);
    out << new TopAvatar(parent);
    return out;
}

} // namespace desk_top_bar

namespace {

// A control's body: a rounded surface shape in its shadow room.
void paintSurfaceBody(QPainter& p, const QRectF& body, qreal radius, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(body, radius, radius);
}

// Keeps a control `h` pixels high (plus its shadow room), `w` wide when given.
void sizeBody(QWidget* w, const QMargins& room, int h, int width = -1) {
    // The given height is that of the visible body, and the shadow room is added to it. A body of
    // 44 with a room of 6 above and 10 below makes a widget 60 high.
    w->setFixedHeight(h + room.top() + room.bottom());
    // The default of -1 leaves the width to the layout.
    if (width > 0) w->setFixedWidth(width + room.left() + room.right());
}

// A text's width rounded up, so that a label given it shows the text uncut.
int branchTextWidth(const QFont& f, const QString& text) { return qCeil(QFontMetricsF(f).horizontalAdvance(text)); }

void openSettingsHub(QWidget* context) {
    // Callers pass a guarded pointer that may have turned null, and then nothing is opened.
    QPointer<QWidget> ctx(context);
    if (ctx) async::detach(Shell::openProfilePage(ctx), QStringLiteral("settings hub"));
}

} // namespace

namespace {
// A control's shadow room stays out of the bar's gaps: the row places each control
// by its body, so the bodies stand exactly the row's spacing apart and the room
// the shadow paints in reaches into the gap.
class TopBarBodyItem : public QWidgetItem {
public:
    explicit TopBarBodyItem(QWidget* w) : QWidgetItem(w) { setAlignment(Qt::AlignVCenter); }
    QSize sizeHint() const override { return withoutRoom(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return withoutRoom(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return withoutRoom(QWidgetItem::maximumSize()); }
    // The rectangle received is the cell of the body, and the widget is set larger by its shadow
    // room. A cell at x 100 and 44 wide, with a room of 10 on each side, gives a widget at x 90
    // and 64 wide, so the body still stands at 100.
    void setGeometry(const QRect& r) override {
        if (isEmpty()) return;
        QWidget* w = widget();
        const QMargins m = room();
        // Takes the preferred height, limits it to the cell and then to the widget's own bounds. A
        // control of fixed height keeps that height even in a lower cell; the centring below then
        // lets it reach out equally above and below.
        const int h = qBound(w->minimumHeight(), qMin(r.height(), w->sizeHint().expandedTo(w->minimumSize()).height()),
                             w->maximumHeight());
        const int width = qBound(w->minimumWidth(), r.width() + m.left() + m.right(), w->maximumWidth());
        w->setGeometry(r.x() - m.left(), r.y() + (r.height() - h) / 2, width, h);
    }

private:
    // A control that is not a DsTappable has no shadow room, so its cell and its widget are the
    // same size.
    QMargins room() const {
        auto* t = qobject_cast<DsTappable*>(widget());
        return t ? t->shadowRoom() : QMargins();
    }
    QSize withoutRoom(QSize s) const {
        const QMargins m = room();
        // Only the width is reduced, so the row's height still includes the shadows. A width of
        // QWIDGETSIZE_MAX means no limit and must stay as it is, or it would turn into a real one.
        if (s.width() < QWIDGETSIZE_MAX) s.setWidth(qMax(0, s.width() - m.left() - m.right()));
        return s;
    }
};

} // namespace

// The bar's row: the title column, then the controls, each control placed by its
// body. Short of room the widths give way in an order that keeps the most telling
// text: first the end of a long title (past its first 160, which also keep the
// subtitle's first part whole; its later parts are left out first), then the shop's name
// after the branch's root name, then the search box's hint (down to the magnifier;
// the hint stays in its tooltip), then the root name, and the title last.
class DeskTopBarRow : public QLayout {
public:
    explicit DeskTopBarRow(QWidget* parent) : QLayout(parent) {}
    // A QLayout subclass has to delete its own items. The widgets inside them belong to the parent
    // widget and are left alone.
    ~DeskTopBarRow() override {
        while (QLayoutItem* it = takeAt(0)) delete it;
    }
    // The column is put at the front, and takeAt relies on finding it at index 0. The full
    // subtitle is remembered because fitSubtitle overwrites the shown text and needs the original
    // to bring parts back. With a null subtitle the row leaves the fitting to the text widget.
    void setTitle(QLayout* column, QWidget* title, DsElidedText* subtitle = nullptr) {
        addChildLayout(column);
        items_.prepend(column);
        title_ = title;
        sub_ = subtitle;
        subFull_ = subtitle ? subtitle->text() : QString();
        invalidate();
    }
    void addControl(QWidget* w) {
        addChildWidget(w);
        addItem(new TopBarBodyItem(w));
    }
    void addItem(QLayoutItem* item) override {
        items_.append(item);
        invalidate();
    }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override {
        // Answering null past the end is what stops the loop in the destructor.
        if (i < 0 || i >= items_.size()) return nullptr;
        // Once the title column is taken out, its widgets must no longer be measured by
        // setGeometry, so both pointers are dropped with it.
        if (i == 0 && title_ && items_[0]->layout()) {
            title_ = nullptr;
            sub_ = nullptr;
        }
        QLayoutItem* it = items_.takeAt(i);
        invalidate();
        return it;
    }
    QSize sizeHint() const override { return total(&QLayoutItem::sizeHint); }
    QSize minimumSize() const override { return total(&QLayoutItem::minimumSize); }
    // Gives each visible item its minimum width, then hands out the remaining room through grow in
    // order of priority, so an earlier call is served before a later one. If even the minimum
    // widths do not fit, the room is negative, grow does nothing and the items keep their
    // minimums.
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        const QRect in = r.marginsRemoved(contentsMargins());
        const QList<QLayoutItem*> shown = visibleItems();
        QList<int> w;
        for (QLayoutItem* it : shown) w << it->minimumSize().width();
        // The three flexible items are recognised by kind, not by position, so the order of the
        // controls may change freely. An index of -1 marks one that is not shown.
        int head = -1, search = -1, pill = -1;
        for (int i = 0; i < shown.size(); ++i) {
            QWidget* k = shown[i]->widget();
            if (shown[i]->layout()) head = i;
            else if (qobject_cast<SearchBox*>(k)) search = i;
            else if (qobject_cast<BranchPill*>(k)) pill = i;
        }
        const int titleWhole = title_ ? title_->sizeHint().width() : 0;
        // The subtitle's first part (the cashier's name) is kept whole as the title is.
        const int subFirst = sub_ ? subWidth(subParts().value(0)) : 0;
        // The share the title column gets before other texts. A title of 240 with a subtitle part
        // of 90 asks for 160; a title of 70 with the same part asks for 90.
        const int headFirst = qMin(qMax(titleWhole, subFirst), 160);
        int pillRoot = 0;
        if (pill >= 0) {
            const auto* p = static_cast<BranchPill*>(shown[pill]->widget());
            // The widths in w are those of bodies, while rootWidth includes the shadow room, so
            // the room is taken off before the two are compared.
            pillRoot = p->rootWidth() - p->shadowRoom().left() - p->shadowRoom().right();
        }
        // There is one gap fewer than there are items, and hidden items count for neither.
        int room = in.width() - spacing() * qMax(0, int(shown.size()) - 1);
        for (int x : std::as_const(w)) room -= x;
        // Widens one item towards a target, never narrows it, and spends no more than the room
        // left. With 30 left, an item at 44 that wants 132 ends at 74 and the later calls get
        // nothing.
        auto grow = [&](int i, int to) {
            if (i < 0 || room <= 0 || to <= w[i]) return;
            const int give = qMin(room, to - w[i]);
            w[i] += give;
            room -= give;
        };
        // The controls that never give way, then the texts in their order.
        for (int i = 0; i < shown.size(); ++i)
            if (i != head && i != search && i != pill) grow(i, shown[i]->sizeHint().width());
        grow(head, headFirst);
        // The pill is widened twice: here up to its root name, and after the search box up to its
        // whole label.
        if (pill >= 0) grow(pill, pillRoot);
        // The search box widens only as far as shows its hint; short of that the room goes on.
        if (search >= 0 && w[search] + room >= SearchBox::kHintFrom) grow(search, shown[search]->sizeHint().width());
        if (pill >= 0) grow(pill, shown[pill]->sizeHint().width());
        // The title takes the free width.
        if (head >= 0) w[head] += qMax(0, room);
        // Runs after the title column has its final width, since the number of subtitle parts that
        // fit depends on it.
        if (head >= 0) fitSubtitle(w[head]);
        int x = in.x();
        for (int i = 0; i < shown.size(); ++i) {
            shown[i]->setGeometry(QRect(x, in.y(), w[i], in.height()));
            x += w[i] + spacing();
        }
    }

private:
    QStringList subParts() const { return subFull_.split(QStringLiteral(" · ")); }
    // At the smallest step of the type scale the subtitle may take.
    int subWidth(const QString& text) const {
        // The size has to match the smallest size DeskTopBar::set gives the subtitle. A larger one
        // here would drop parts that still fit, and a smaller one would keep parts that get cut.
        // The extra pixel leaves slack for rounding.
        QFont f = sub_->style().font;
        f.setPixelSize(12);
        return int(std::ceil(QFontMetricsF(f).horizontalAdvance(text))) + 1;
    }
    // Short of room the subtitle leaves out its last parts (the shift's number,
    // which the shift chip shows too) before it cuts a name.
    void fitSubtitle(int width) {
        if (!sub_) return;
        // Starts from the full subtitle each time, so parts return when the bar gets wider. "A · B
        // · C" becomes "A · B" and then "A"; the last part is never removed, and the text widget
        // cuts it if needed.
        QStringList parts = subParts();
        while (parts.size() > 1 && subWidth(parts.join(QStringLiteral(" · "))) > width) parts.removeLast();
        const QString shown = parts.join(QStringLiteral(" · "));
        // Set only on a real change, because a new text can ask for another layout pass, which
        // would lead back here.
        if (sub_->text() != shown) sub_->setText(shown);
    }
    // A hidden control takes neither width nor a gap, since both the sizes and the placing go by
    // this list.
    QList<QLayoutItem*> visibleItems() const {
        QList<QLayoutItem*> out;
        for (QLayoutItem* it : items_)
            if (!it->isEmpty()) out << it;
        return out;
    }
    // The argument picks the size that is summed, so the hint and the minimum share one
    // calculation. Widths add up and the height is that of the tallest item: bodies of 100, 44 and
    // 44 with a spacing of 10 need 208.
    QSize total(QSize (QLayoutItem::*of)() const) const {
        const QList<QLayoutItem*> shown = visibleItems();
        int width = spacing() * qMax(0, int(shown.size()) - 1), height = 0;
        for (QLayoutItem* it : shown) {
            const QSize s = (it->*of)();
            width += s.width();
            height = qMax(height, s.height());
        }
        const QMargins m = contentsMargins();
        return {width + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    // Owned by this layout. The title column is at index 0 once setTitle has run.
    QList<QLayoutItem*> items_;
    // The title and the subtitle belong to the bar and can be deleted before the layout lets go of
    // them, hence the guarded pointers.
    QPointer<QWidget> title_;
    QPointer<DsElidedText> sub_;
    QString subFull_;
};

// ---- the bar --------------------------------------------------------------------

DeskTopBar::DeskTopBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("deskTopBar"));
    setMinimumHeight(64);
    row_ = new DeskTopBarRow(this);
    row_->setContentsMargins(theme::space::page, theme::space::md, theme::space::page, theme::space::md);
    row_->setSpacing(theme::space::lg);
}

void DeskTopBar::set(const QString& title, const std::optional<QString>& subtitle, const QList<QWidget*>& actions,
                     bool keepsFirst) {
    // The bar is rebuilt on each call, so the old title and controls are cleared before the new
    // ones go in.
    ds::clearLayout(row_);
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::hair);
    auto* head = new DsElidedText(title, DsType::title(t.text), this);
    head->setObjectName(QStringLiteral("deskTitle"));
    // Short of room the texts take the next steps of the type scale before they are cut.
    head->setSmallestSize(15);
    // This stretch and the one after the texts centre them vertically, with or without a subtitle.
    col->addStretch(1);
    col->addWidget(head);
    DsElidedText* sub = nullptr;
    if (subtitle) {
        sub = new DsElidedText(*subtitle, DsType::text(13, {.color = t.muted}), this);
        sub->setObjectName(QStringLiteral("deskSubtitle"));
        sub->setSmallestSize(12);
        col->addWidget(sub);
    }
    col->addStretch(1);
    // Only with keepsFirst does the row know the subtitle, protect the width of its first part and
    // drop the later ones. Otherwise the subtitle just shrinks and is cut with the column.
    row_->setTitle(col, head, keepsFirst ? sub : nullptr);
    for (QWidget* a : actions) {
        // The bar becomes the owner of the controls it is given.
        a->setParent(this);
        row_->addControl(a);
    }
}

void DeskTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppTokens& t = tk(this);
    p.fillRect(rect(), t.glass);
    p.fillRect(QRect(0, height() - 1, width(), 1), t.hairline);
}

// ---- branch pill ----------------------------------------------------------------

BranchPill::BranchPill(const JsonView& shop, QWidget* parent)
    : DsTappable(parent), label_(desk_top_bar::branchLabel(shop)), swap_(desk_top_bar::canSwitch(shop)) {
    setObjectName(QStringLiteral("branchPill"));
    setShadowRoom(theme::cardShadowRoom());
    const QMargins room = shadowRoom();
    sizeBody(this, room, 44);
    const AppTokens& t = tk(parent);
    auto* row = new QHBoxLayout(this);
    // The shadow room is added to the margins, so the children are placed within the visible body
    // and not within the whole widget.
    row->setContentsMargins(room + QMargins(theme::space::sm, 0, theme::space::base, 0));
    row->setSpacing(theme::space::sm);
    auto* tile = new QWidget(this);
    tile->setFixedSize(28, 28);
    auto* tileLay = new QHBoxLayout(tile);
    tileLay->setContentsMargins(0, 0, 0, 0);
    auto* store = new DsIcon(QStringLiteral("storefront"), 18, tile);
    store->setColor(t.accentStrong);
    tileLay->addWidget(store, 0, Qt::AlignCenter);
    tile->setObjectName(QStringLiteral("branchTile"));
    row->addWidget(tile);
    // The label is painted by paintEvent and has no widget of its own. The stretch keeps its place
    // free and pushes the swap icon to the right edge.
    row->addStretch(1);
    // Whether a switch is possible is settled when the pill is built. Without one there is neither
    // an icon nor a tap handler.
    if (swap_) {
        auto* swap = new DsIcon(QStringLiteral("swap_horiz"), 14, this);
        swap->setObjectName(QStringLiteral("branchSwap"));
        swap->setColor(t.muted);
        row->addWidget(swap);
        QPointer<BranchPill> self(this);
        setOnTap([self] {
            if (self && desk_top_bar::hooks().showBranchSwitch) desk_top_bar::hooks().showBranchSwitch(self);
        });
    }
    // As wide as the whole label up to 260; narrower (the label cut) when the bar is short of room.
    int want = rootWidth() - room.left() - room.right();
    if (label_.second) want += branchTextWidth(secondFont(), QStringLiteral(" · ") + *label_.second);
    // The limit of 260 applies to the body, so the shadow room is added after it. A label that
    // needs a body of 310 gives 260 plus the room.
    want_ = qMin(want, 260) + room.left() + room.right();
    // Short of room the pill gives up its label down to the tile (the name stays in the tooltip).
    setMinimumWidth(8 + 28 + 8 + room.left() + room.right());
    // The tooltip always carries the whole label, which the painted text may cut or leave out.
    setToolTip(label_.second ? label_.main + QStringLiteral(" · ") + *label_.second : label_.main);
    setMaximumWidth(want_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Measuring and painting both take their fonts from these two helpers. With different fonts the
// reserved width would not match the drawn text.
QFont BranchPill::mainFont() { return DsType::text(14, {.weight = 700}).font; }
QFont BranchPill::secondFont() { return DsType::text(13).font; }
QSize BranchPill::sizeHint() const { return {want_, height()}; }

DsShadows BranchPill::shadows() const { return tk(this).cardShadow; }

// The label starts 44 into the body (8, the 28 tile and 8) and ends 12 before its
// right edge, or before the swap icon's 22.
int BranchPill::rootWidth() const {
    const QMargins room = shadowRoom();
    // A root name of 100 pixels beside a swap icon needs a body of 44 + 100 + 12 + 22 = 178.
    return room.left() + 44 + branchTextWidth(mainFont(), label_.main) + 12 + (swap_ ? 22 : 0) + room.right();
}

// Works out the texts and their rectangles for the present width. paintEvent and shownText both
// use it, so the text reported is the text drawn. With less than 24 pixels for the label the
// result is empty and the pill shows no text.
BranchPill::Shown BranchPill::shown() const {
    const QRectF body = bodyRect();
    auto* tile = findChild<QWidget*>(QStringLiteral("branchTile"));
    // QRect::right() is the last pixel inside, one less than x plus the width. For a tile 8 into
    // the body and 28 wide it is 35, and 35 + 9 = 44, the same start as the fallback.
    const qreal left = tile ? tile->geometry().right() + 9 : body.left() + 44;
    const qreal right = body.right() - 12 - (swap_ ? 22 : 0);
    const int room = int(right - left);
    if (room < 24) return {};
    const QString second = label_.second ? QStringLiteral(" · ") + *label_.second : QString();
    // One line cut at its end: the root name keeps its room first, the shop's name takes what is left.
    const int mainW = qMin(branchTextWidth(mainFont(), label_.main), room);
    Shown out;
    out.main = {left, body.top(), qreal(mainW), body.height()};
    out.mainText = QFontMetrics(mainFont()).elidedText(label_.main, Qt::ElideRight, mainW);
    if (!second.isEmpty() && room > mainW) {
        const QString cut = QFontMetrics(secondFont()).elidedText(second, Qt::ElideRight, room - mainW);
        // The shop's name cut to a letter or two and the ellipsis says nothing ("Baraka savdo · …"):
        // then only the root name shows, the whole label stays in the tooltip.
        constexpr int kDot = 3, kFewest = 4;
        // Counts the letters of the name that are left, without the three characters of the
        // separator and the ellipsis. " · Bar…" has 7 characters, so 3 letters remain and the name
        // is dropped; " · Bara…" leaves 4 and is kept. An uncut name passes whatever its length.
        if (cut == second || cut.size() - kDot - 1 >= kFewest) {
            out.second = {left + mainW, body.top(), qreal(room - mainW), body.height()};
            out.secondText = cut;
        }
    }
    return out;
}

QString BranchPill::shownText() const {
    const Shown s = shown();
    return s.mainText + s.secondText;
}

void BranchPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintShadow(p, 14);
    paintSurfaceBody(p, bodyRect(), 14, tk(this).surface);
    const AppTokens& t = tk(this);
    if (auto* tile = findChild<QWidget*>(QStringLiteral("branchTile"))) {
        // The tile is filled without an outline because paintSurfaceBody has left the painter with
        // no pen and with antialiasing on.
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(tile->geometry()), 9, 9);
    }
    const Shown s = shown();
    p.setFont(mainFont());
    p.setPen(t.text);
    p.drawText(s.main, Qt::AlignVCenter | Qt::AlignLeft, s.mainText);
    if (!s.secondText.isEmpty()) {
        p.setFont(secondFont());
        p.setPen(t.muted);
        p.drawText(s.second, Qt::AlignVCenter | Qt::AlignLeft, s.secondText);
    }
}

// ---- search box -----------------------------------------------------------------

SearchBox::SearchBox(const QString& hint, QWidget* parent) : DsTappable(parent), hint_(hint) {
    setObjectName(QStringLiteral("deskSearch"));
    setShadowRoom(theme::cardShadowRoom());
    const QMargins room = shadowRoom();
    sizeBody(this, room, 44);
    // 132 wide when the bar has room; short of room only the magnifier stays.
    setMinimumWidth(44 + room.left() + room.right());
    setMaximumWidth(132 + room.left() + room.right());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(maximumWidth(), height());
    setToolTip(hint);
    QPointer<SearchBox> self(this);
    setOnTap([self] {
        // The mode is read at the time of the tap: the desk mode opens the command palette, and
        // otherwise the section search hook is called if one is set.
        if (!self) return;
        if (Shell::instance().deskMode) command_palette::showCommandPalette(self);
        else if (const auto& f = desk_top_bar::hooks().showSectionSearch) f(self);
    });
}

DsShadows SearchBox::shadows() const { return tk(this).cardShadow; }

void SearchBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    applyPress(p);
    paintShadow(p, 14);
    const AppTokens& t = tk(this);
    const QRectF body = bodyRect();
    paintSurfaceBody(p, body, 14, t.surface);
    // The text starts 38 into the body, after 12, the 18 icon and a gap of 8, and ends 10 before
    // its right edge. A body of 132 leaves it 84.
    const QRectF text(body.left() + 38, body.top(), body.width() - 38 - 10, body.height());
    // DeskTopBarRow::setGeometry tests the same limit before it widens the box, so the box does
    // not take width that would show no hint.
    if (body.width() < kHintFrom) {
        // The icon is centred in the 44-pixel body: half of 18 is 9 across, and (44 - 18) / 2 = 13
        // down.
        ds::paintIcon(p, QRectF(body.center().x() - 9, body.top() + 13, 18, 18), QStringLiteral("search"), t.muted, 18);
        return;
    }
    ds::paintIcon(p, QRectF(body.left() + 12, body.top() + 13, 18, 18), QStringLiteral("search"), t.muted, 18);
    const QFont f = DsType::text(14).font;
    p.setFont(f);
    p.setPen(t.muted);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(hint_, Qt::ElideRight, int(text.width())));
}

// ---- shift chip -----------------------------------------------------------------

namespace {
class ShiftDot : public QWidget {
public:
    explicit ShiftDot(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).ok);
        p.drawEllipse(QRectF(rect()));
    }
};
} // namespace

ShiftChip::ShiftChip(const QString& time, QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("deskShift"));
    setFixedHeight(36);
    // Its text is never cut: the other controls give way first.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const AppTokens& t = tk(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    row->setSpacing(theme::space::sm);
    // The dot is wrapped in LiveDot, and the wrapper is what stands in the row.
    row->addWidget(new LiveDot(new ShiftDot, {.radius = theme::radius::xs}, this), 0, Qt::AlignVCenter);
    label_ = ds::plainLabel(desk_top_bar::shiftText(time), DsType::text(13, {.color = t.okStrong, .weight = 700}),
                            false, this);
    row->addWidget(label_);
    QPointer<ShiftChip> self(this);
    setOnTap([self] {
        if (self) async::detach(Shell::openSub(self, SubScreen::Shift), QStringLiteral("shift page"));
    });
}

QString ShiftChip::text() const { return label_->text(); }

void ShiftChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    applyPress(p);
    // The chip has no shadow room, so its body is the whole widget. Half of its height as radius
    // makes the ends fully round.
    paintSurfaceBody(p, QRectF(rect()), height() / 2.0, tk(this).okSoft);
}

// ---- bell square ----------------------------------------------------------------

TopSquare::TopSquare(const QString& icon, const QString& tip, int count, DsTap tap, QWidget* parent)
    : DsTappable(parent), count_(count) {
    setObjectName(QStringLiteral("topBell"));
    setOnTap(std::move(tap));
    setToolTip(tip);
    setShadowRoom(theme::cardShadowRoom());
    const QMargins room = shadowRoom();
    sizeBody(this, room, 44, 44);
    auto* glyph = new DsIcon(icon, 22);
    glyph->setColor(tk(parent).text);
    auto* bell = new Bell(glyph, {}, std::nullopt, this);
    bell->setObjectName(QStringLiteral("topBellSwing"));
    // The icon is centred by hand: 11 + 22 + 11 = 44, counted from the body's edge inside the
    // shadow room.
    bell->setGeometry(room.left() + 11, room.top() + 11, 22, 22);
    // With a count of 0 or less there is no pill, pill_ stays null and countText answers an empty
    // string.
    if (count_ > 0) {
        // The red count pill over the bell's corner.
        pill_ = new DsFilledPill(DsCount::textFor(count_),
                                 {.height = 18, .pad = 10, .font = DsType::text(12, {.weight = 800}).font,
                                  .fill = [](const AppTokens& t) { return t.bad; }},
                                 this);
        pill_->setObjectName(QStringLiteral("topBellCount"));
    }
}

QString TopSquare::countText() const { return count_ > 0 ? DsCount::textFor(count_) : QString(); }

DsShadows TopSquare::shadows() const { return tk(this).cardShadow; }

void TopSquare::resizeEvent(QResizeEvent* e) {
    DsTappable::resizeEvent(e);
    if (!pill_) return;
    // The centre of the pill is what is pinned, so a longer count grows evenly to both sides of
    // that point.
    const QRectF body = bodyRect();
    // 6 pixels in from the body's top-right corner.
    pill_->move(int(body.right() - 6 - pill_->width() / 2.0), int(body.top() + 6 - pill_->height() / 2.0));
    pill_->raise();
}

void TopSquare::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintShadow(p, 14);
    paintSurfaceBody(p, bodyRect(), 14, tk(this).surface);
}

// ---- theme pill -----------------------------------------------------------------

ThemePill::ThemePill(QWidget* parent) : DsTappable(parent), dark_(theme::appearance().isDark()), fill_(dark_ ? 1 : 0) {
    setObjectName(QStringLiteral("themePill"));
    setShadowRoom(theme::cardShadowRoom());
    // Two circles of 36 with 4 pixels around and between them make a body of 84 by 44.
    sizeBody(this, shadowRoom(), 44, 4 + 36 + 4 + 36 + 4);
    // The tooltip names the mode a tap leads to, not the one that shows now.
    setToolTip(dark_ ? i18n::tx(QStringLiteral("Kunduzgi rejim"), QStringLiteral("Светлая тема"))
                     : i18n::tx(QStringLiteral("Tungi rejim"), QStringLiteral("Тёмная тема")));
    // Moves the fill from where it was towards the end that dark_ asks for. From 0.25 to 1, the
    // halfway value v = 0.5 gives 0.625.
    run_ = new decor::OneShot(200ms, [this](double v) {
        const double to = dark_ ? 1 : 0;
        fill_ = from_ + (to - from_) * v;
        update();
    }, this);
    // A tap leaves "system" too: always for the explicit mode opposite to what shows now.
    setOnTap([] { theme::appearance().setMode(theme::appearance().isDark() ? QStringLiteral("light") : QStringLiteral("dark")); });
    // The tap only changes the appearance, and the pill moves in answer to this signal. It
    // therefore follows a change made elsewhere in the same way.
    connect(&theme::appearance(), &Appearance::changed, this, [this] { sync(); });
}

void ThemePill::sync() {
    const bool dark = theme::appearance().isDark();
    // A change that leaves light or dark as it was must not restart the slide.
    if (dark == dark_) return;
    dark_ = dark;
    // Starts from the present position instead of an end, so a change in mid-slide turns round
    // without a jump. It has to be stored before the run starts, as each step reads it.
    from_ = fill_;
    setToolTip(dark_ ? i18n::tx(QStringLiteral("Kunduzgi rejim"), QStringLiteral("Светлая тема"))
                     : i18n::tx(QStringLiteral("Tungi rejim"), QStringLiteral("Тёмная тема")));
    run_->set(0);
    run_->start();
}

DsShadows ThemePill::shadows() const { return tk(this).cardShadow; }

void ThemePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintShadow(p, 22);
    const AppTokens& t = tk(this);
    const QRectF body = bodyRect();
    paintSurfaceBody(p, body, body.height() / 2, t.surface);
    const QRectF sun(body.left() + 4, body.top() + 4, 36, 36);
    // 40 is one circle plus the gap, 36 + 4. A fill_ of 0 therefore covers the sun and 1 covers
    // the moon.
    const QRectF moon = sun.translated(40, 0);
    const QRectF fill = sun.translated(40 * fill_, 0);
    p.setBrush(t.accent);
    p.drawEllipse(fill);
    // The icon lying on the accent circle is white, and it changes as soon as dark_ does, while
    // the circle is still sliding.
    ds::paintIcon(p, sun, QStringLiteral("light_mode"), dark_ ? t.warn : QColor(Qt::white), 18);
    ds::paintIcon(p, moon, QStringLiteral("dark_mode"), dark_ ? QColor(Qt::white) : t.muted, 18);
}

// ---- avatars --------------------------------------------------------------------

TopAvatar::TopAvatar(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("topAvatar"));
    setFixedSize(44, 44);
    const std::optional<QString> name = desk_top_bar::userName();
    initials_ = desk_rail::initials(name);
    setToolTip(name ? *name : QStringLiteral("ZM"));
    QPointer<TopAvatar> self(this);
    setOnTap([self] { openSettingsHub(self); });
}

void TopAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QColor ok = tk(this).ok;
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, ok);
    // Scaling the three channels alike gives a darker shade of the same hue, and the alpha is
    // kept.
    g.setColorAt(1, QColor::fromRgbF(ok.redF() * 0.78f, ok.greenF() * 0.78f, ok.blueF() * 0.78f, ok.alphaF()));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
    p.setFont(DsType::text(14, {.weight = 800}).font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, initials_);
}

namespace {
// The seller's status dot with its soft glow, in a ring of the page background.
class SellerDot : public QWidget {
public:
    // The 9 is the dot, the 5 a ring of 2.5 on each side and the 16 a glow of 8 on each side, 30
    // in all.
    explicit SellerDot(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(9 + 5 + 16, 9 + 5 + 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        const QPointF c = QRectF(rect()).center();
        QRadialGradient glow(c, 4.5 + 8);
        // The glow keeps its strength up to 12.5 * 0.35 = 4.375 from the centre, about the dot's
        // own radius, and fades from there outwards.
        glow.setColorAt(0.35, theme::withOpacity(t.ok, 0.6));
        glow.setColorAt(1, theme::withOpacity(t.ok, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 4.5 + 8, 4.5 + 8);
        // Painted from the outside in: the ring covers the middle of the glow, and the dot covers
        // the middle of the ring.
        p.setBrush(t.bg);
        p.drawEllipse(c, 4.5 + 2.5, 4.5 + 2.5);
        p.setBrush(t.ok);
        p.drawEllipse(c, 4.5, 4.5);
    }
};
} // namespace

// Built once and shared by the avatars. The opacity starts and ends at 0.55, so the 1.6-second
// cycle repeats without a jump; restT points at its middle, where the opacity is 1.
const KfSpec& SellerAvatar::pulseSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("nkPulse");
        k.period = 1600ms;
        k.curve = anim::Curve::easeInOut();
        k.opacity = anim::Track{{0, 0.55}, {0.5, 1.0}, {1, 0.55}};
        k.restT = 0.5;
        return k;
    }();
    return s;
}

SellerAvatar::SellerAvatar(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("sellerAvatar"));
    // The circle, its two rings (2 + 3.5) and the dot reaching past its edge.
    setFixedSize(44 + 12, 44 + 12);
    const std::optional<QString> name = desk_top_bar::userName();
    // firstGrapheme gives nothing for an empty text, so an empty name takes the fallback as a
    // missing one does, and the letter is then "Z".
    const QString source = name && !name->isEmpty() ? *name : QStringLiteral("ZM");
    letter_ = desk_rail::firstGrapheme(source).toUpper();
    setToolTip(name ? *name : letter_);
    dot_ = new Kf(pulseSpec(), new SellerDot, {}, this);
    // The dot lies over the avatar's edge and would otherwise take the clicks made there.
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<SellerAvatar> self(this);
    setOnTap([self] { openSettingsHub(self); });
}

void SellerAvatar::resizeEvent(QResizeEvent* e) {
    DsTappable::resizeEvent(e);
    // The dot's centre sits at the circle's lower right, 1 pixel outside it.
    const QPointF c = QRectF(rect()).center();
    // The offset from the centre along each axis at 45 degrees: 15.56 to the circle's edge, 1
    // beyond it and 3.18 for the dot's own radius, 19.74 in all.
    const double at = 22 * 0.7071 + 1 + 4.5 * 0.7071;
    // The move below uses the dot's width and height, so its size has to be settled first.
    dot_->adjustSize();
    dot_->move(int(c.x() + at - dot_->width() / 2.0), int(c.y() + at - dot_->height() / 2.0));
    dot_->raise();
}

void SellerAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const AppTokens& t = tk(this);
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(t.ok, 0.6));
    // The circles are painted from the largest inwards, each leaving a ring of the one before.
    // This one has a radius of 27.5, so its 55 pixels just fit the widget's 56.
    p.drawEllipse(c, 22 + 2 + 3.5, 22 + 2 + 3.5);
    p.setBrush(t.bg);
    p.drawEllipse(c, 22 + 2, 22 + 2);
    QLinearGradient g(c - QPointF(22, 22), c + QPointF(22, 22));
    g.setColorAt(0, t.ok);
    g.setColorAt(1, t.accent);
    p.setBrush(g);
    p.drawEllipse(c, 22, 22);
    p.setFont(DsType::text(16, {.weight = 800}).font);
    p.setPen(Qt::white);
    p.drawText(QRectF(c - QPointF(22, 22), QSizeF(44, 44)), Qt::AlignCenter, letter_);
}

// ---- round bell -----------------------------------------------------------------

namespace {
// The round body under the bell. It takes the tap, and NkBellButton reads its body rectangle to
// place the count.
class RoundBellFace : public DsTappable {
public:
    explicit RoundBellFace(QWidget* parent = nullptr) : DsTappable(parent) {
        setShadowRoom(theme::cardShadowRoom());
        const QMargins m = shadowRoom();
        setFixedSize(44 + m.left() + m.right(), 44 + m.top() + m.bottom());
    }

protected:
    DsShadows shadows() const override { return tk(this).cardShadow; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintShadow(p, 22);
        paintSurfaceBody(p, bodyRect(), 22, tk(this).surface);
    }
};
} // namespace

// The bell is still for the first 82 percent of the cycle, 4.1 of 5 seconds. It then swings by 14,
// -12, 8 and -4, each less than the last, and is back at 0 when the cycle repeats.
const KfSpec& NkBellButton::swingSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("nkBell");
        k.period = 5s;
        k.curve = anim::Curve::easeInOut();
        k.origin = QPointF(0, -0.7);
        k.rotate = anim::Track{{0, 0}, {0.82, 0}, {0.85, 14}, {0.88, -12}, {0.91, 8}, {0.94, -4}, {1, 0}};
        return k;
    }();
    return s;
}

NkBellButton::NkBellButton(int count, const QString& tip, DsTap tap, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nkBell"));
    auto* face = new RoundBellFace;
    face->setOnTap(std::move(tap));
    face->setToolTip(tip);
    // Has to stay a RoundBellFace, because resizeEvent casts it back to that type without a check.
    button_ = face;
    auto* glyph = new DsIcon(QStringLiteral("notifications_none"), 22);
    glyph->setColor(tk(parent).text);
    const QMargins m = face->shadowRoom();
    auto* swing = new Kf(swingSpec(), glyph, {}, face);
    swing->setObjectName(QStringLiteral("nkBellSwing"));
    swing->setGeometry(m.left() + 11, m.top() + 11, 22, 22);
    auto* press = new Pressable(face, true, 0.94, this);
    pressable_ = press;
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(press);
    // The button is exactly as large as its face and its layout has no margins. resizeEvent
    // depends on this when it uses the face's body rectangle as a position in the button.
    setFixedSize(face->size());
    if (count >= 1) {
        // A child of the button and not of the face, so it lies on top of the pressable part. It
        // lets the mouse through, so a tap on the count still reaches the face.
        bubble_ = new DsCount(count, QStringLiteral("warn"), this);
        bubble_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void NkBellButton::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!bubble_) return;
    const QRectF body = static_cast<RoundBellFace*>(button_)->bodyRect();
    // Sized first, because the bubble is placed by its right edge; a longer count grows to the
    // left.
    bubble_->adjustSize();
    // 2 pixels outside the circle's top-right corner.
    bubble_->move(int(body.right() + 2 - bubble_->width()), int(body.top() - 2));
    bubble_->raise();
}

// ---- branch bar -----------------------------------------------------------------

BranchBar::BranchBar(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("branchBar"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::sm);
    row_->setSpacing(theme::space::sm);
    rebuild();
}

// Fills the bar from the session as it stands now, so it has to be called again after the shop
// changes. The bar shows only for a branch and is hidden otherwise.
void BranchBar::rebuild() {
    ds::clearLayout(row_);
    // The old label went with the cleared layout. Until a new one is made, text() answers an empty
    // string.
    label_ = nullptr;
    const auto& shop = Session::shop();
    const auto group = shop ? Shop(*shop).group() : std::nullopt;
    const bool shown = group && group->isBranch();
    swap_ = shown && desk_top_bar::canSwitch(shop);
    QPointer<BranchBar> self(this);
    // Without a switch the bar takes no taps.
    setOnTap(swap_ ? DsTap([self] {
        if (self && desk_top_bar::hooks().showBranchSwitch) desk_top_bar::hooks().showBranchSwitch(self);
    }) : DsTap());
    setVisible(shown);
    if (!shown) return;
    const AppTokens& t = tk(this);
    auto* store = new DsIcon(QStringLiteral("storefront"), 18, this);
    store->setColor(t.accentStrong);
    row_->addWidget(store);
    // A long name ends in "…" rather than being cut at the bar's edge.
    label_ = new DsElidedText(i18n::t(QStringLiteral("shopLabel")) + QStringLiteral(": ") + Shop(*shop).name(),
                              DsType::text(14, {.color = t.accentStrong, .weight = 700}), this);
    // With its size hint ignored, a long name cannot widen the bar, and the label gets the width
    // the icons leave.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_->addWidget(label_, 1);
    if (swap_) {
        auto* swap = new DsIcon(QStringLiteral("swap_horiz"), 18, this);
        swap->setObjectName(QStringLiteral("branchBarSwap"));
        swap->setColor(t.accentStrong);
        row_->addWidget(swap);
    }
}

QString BranchBar::text() const { return label_ ? label_->text() : QString(); }

void BranchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tk(this).accentSoft);
}
