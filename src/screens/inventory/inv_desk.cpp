/*
 * Draws and drives the wide layout of the stock screen: figure tiles, filter pills, a toolbar that
 * folds into two rows, the product table and the pick list. InvTableModel holds only a pointer to
 * the item list and the indexes to show. The delegates and views turn a row number into an InvItem
 * through it and treat a null item as a row that is not a product. Painting reads the shop rules,
 * the selection and the pick map from InventoryScreen at paint time. Clicks, keys and typed
 * quantities go back to the screen as calls, so the widgets here decide nothing about the data.
 */
#include "screens/inventory/inv_desk.h"
#include "ui/image_cache.h"

#include "core/api.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/inventory_screen.h"
#include "ui/ds_icons.h"
#include "ui/theme.h"
#include "ui/text_fit.h"

#include <QAction>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString deskTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Text scaled down until it fits the width (never up).
void drawFitted(QPainter& p, const QRectF& r, int align, const QString& text, QFont f) {
    // The size shrinks by the ratio of room to text: a 200 px text at size 22 in 150 px of room
    // gets int(16.5) = 16. It stops at 9, and what is still too wide then ends in "…". The font
    // must be set in pixels, since pixelSize() is -1 for one set in points.
    const qreal w = QFontMetricsF(f).horizontalAdvance(text);
    if (w > r.width() && w > 0) f.setPixelSize(std::max(9, int(f.pixelSize() * r.width() / w)));
    p.setFont(f);
    p.drawText(r, align, QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width()));
}

} // namespace

// ---- stat tile --------------------------------------------------------------------------

InvStatTile::InvStatTile(Opts o, QWidget* parent) : DsTappable(parent), o_(std::move(o)) {
    setShadowRoom(theme::cardShadowRoom());
    if (o_.onTap) setOnTap(o_.onTap);
    if (!o_.tooltip.isEmpty()) setToolTip(o_.tooltip);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

DsShadows InvStatTile::shadows() const { return tk(this).cardShadow; }

// The layout is counted from the body rectangle, not the widget, because the widget also holds the
// room for the shadow. The three text lines are 18, 28 and 18 px high and start 10 px below the
// top, so they fill a body of 84 px with equal margins.
void InvStatTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    paintShadow(p, 22);
    const QRectF box = bodyRect();
    QPainterPath path;
    path.addRoundedRect(box, theme::radius::x5l, theme::radius::x5l);
    p.fillPath(path, t.surface);
    const ToneColors c = t.tone(o_.tone);
    const QRectF sq(box.left() + 20, box.center().y() - 22, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(c.soft);
    p.drawRoundedRect(sq, theme::radius::xxl, theme::radius::xxl);
    ds::paintIcon(p, sq, o_.glyph, c.strong, 22);
    // The text column runs from 14 px after the icon square to 16 px before the right edge. In a
    // body 300 px wide the square spans 20 to 64, so the column starts at 78 and is 300 - 16 - 64
    // - 14 = 206 px wide.
    const QRectF col(sq.right() + 14, box.top() + 10, box.right() - 16 - sq.right() - 14, box.height() - 20);
    p.setPen(t.muted);
    QFont lf = DsType::font(13, 600);
    p.setFont(lf);
    p.drawText(QRectF(col.left(), col.top(), col.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(lf).elidedText(o_.label, Qt::ElideRight, col.width()));
    p.setPen(t.text);
    // Only the value shrinks to fit; the label and the subtitle keep their size and are elided, so
    // the tiles in a row keep matching captions.
    drawFitted(p, QRectF(col.left(), col.top() + 18, col.width(), 28), Qt::AlignLeft | Qt::AlignVCenter, o_.value,
               DsType::font(22, 700, true));
    p.setPen(t.muted);
    p.setFont(lf = DsType::font(13, 400));
    p.drawText(QRectF(col.left(), col.top() + 46, col.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(lf).elidedText(o_.subtitle, Qt::ElideRight, col.width()));
}

// ---- pill ------------------------------------------------------------------------------

InvPill::InvPill(const QString& label, int count, bool active, DsTap tap, QWidget* parent)
    : DsCountChip(label, count, active, std::move(tap),
                  {.pad = 16, .gap = 6, .extra = 38, .idleWeight = 700, .idleMuted = true,
                   .countType = std::pair<qreal, int>(13, 600), .countTabular = true, .shadow = false, .outlineRadius = true},
                  parent) {
    unsetCursor();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- toolbar ---------------------------------------------------------------------------------

InvToolbar::InvToolbar(QWidget* search, QWidget* parent)
    : QWidget(parent), search_(search), searchWidth_(search->minimumWidth()) {
    // searchWidth_ was just read from the field's minimum width, so the caller must set that
    // before building the toolbar. With 0 the field has no width of its own here: oneRowWidth()
    // falls back to its size hint and place() puts no cap on it.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    top_ = new QHBoxLayout;
    top_->setSpacing(theme::space::md);
    bottom_ = new QHBoxLayout;
    bottom_->setSpacing(theme::space::md);
    col->addLayout(top_);
    col->addLayout(bottom_);
    place(false);
}

// Replaces the parts around the search field, which itself stays. The toolbar deletes the old
// parts, so each call needs newly made widgets: one passed in a second time would be dropped with
// the old ones. Null pills or a null more button are allowed and simply leave no gap.
void InvToolbar::setParts(DsChipRow* pills, QWidget* more, const QList<QWidget*>& after) {
    auto drop = [](QWidget* w) {
        if (!w) return;
        w->hide();
        w->setParent(nullptr);
        // Deletion waits for the event loop because a part's own tap may have led here, and its
        // handler must be able to return. Hiding and unparenting take it off the page at once.
        w->deleteLater();
    };
    drop(pills_);
    drop(more_);
    for (const QPointer<QWidget>& w : std::as_const(after_)) drop(w);
    pills_ = pills;
    more_ = more;
    after_.clear();
    for (QWidget* w : after) after_ << w;
    // Until the row is first laid out its width is no measure: it starts on one row, as a wide page has it.
    place(sized_ && width() < oneRowWidth());
    if (pills_) pills_->show();
    if (more_) more_->show();
    for (const QPointer<QWidget>& w : std::as_const(after_))
        if (w) w->show();
}

// The width all parts need side by side, with one gap for each part beside the search field. With
// a gap of 12, a search of 280, pills of 500, a more button of 36 and one button of 120 it is 280
// + 512 + 48 + 132 = 972.
int InvToolbar::oneRowWidth() const {
    const int gap = top_->spacing();
    int w = searchWidth_ > 0 ? searchWidth_ : search_->sizeHint().width();
    if (pills_) w += pills_->naturalWidth() + gap;
    if (more_) w += more_->sizeHint().width() + gap;
    for (const QPointer<QWidget>& p : after_)
        if (p) w += p->sizeHint().width() + gap;
    return w;
}

// Chooses between one row and two. The needed width is built from natural widths and size hints,
// not from the widths the parts have now, so the choice does not depend on the present
// arrangement. With 972 needed, a toolbar of 972 px stays on one row and one of 971 folds.
void InvToolbar::refit() {
    if (!sized_) return;
    const bool two = width() < oneRowWidth();
    if (two != twoRows_) place(two);
    else if (two && pills_) pills_->setFixedWidth(qMin(pills_->naturalWidth(), width()));
}

void InvToolbar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // From here on width() is a laid-out width; until then refit() does nothing and setParts()
    // keeps to one row.
    sized_ = true;
    refit();
}

// Empties both rows and fills them again for the given arrangement. takeAt() hands over the layout
// item, which has to be deleted here; deleting it does not delete the widget it stands for.
void InvToolbar::place(bool twoRows) {
    // Only the layout items change: the search field stays in this widget, and with it its focus.
    for (QHBoxLayout* row : {top_, bottom_})
        while (QLayoutItem* item = row->takeAt(0)) delete item;
    twoRows_ = twoRows;
    if (!twoRows) {
        if (pills_) {
            // Undoes the fixed width of the two-row arrangement. setFixedWidth() sets both the
            // minimum and the maximum, so both have to be reset before the stretch factor can size
            // the pills again.
            pills_->setMinimumWidth(0);
            pills_->setMaximumWidth(QWIDGETSIZE_MAX);
            top_->addWidget(pills_, 1);
        }
        if (more_) top_->addWidget(more_);
        // Puts back the cap that the two-row arrangement lifts; without it the field would compete
        // with the pills for the spare width.
        if (searchWidth_ > 0) search_->setMaximumWidth(searchWidth_);
        top_->addWidget(search_);
        for (const QPointer<QWidget>& w : std::as_const(after_))
            if (w) top_->addWidget(w);
        return;
    }
    if (pills_) {
        pills_->setFixedWidth(qMin(pills_->naturalWidth(), width()));
        top_->addWidget(pills_);
    }
    if (more_) top_->addWidget(more_);
    // Takes the spare width, so the pills and the more button stay together at the left.
    top_->addStretch(1);
    // On a row of its own with the buttons the field takes the room they leave.
    search_->setMaximumWidth(QWIDGETSIZE_MAX);
    bottom_->addWidget(search_, 1);
    for (const QPointer<QWidget>& w : std::as_const(after_))
        if (w) bottom_->addWidget(w);
}

// ---- toolbar button --------------------------------------------------------------------------

InvToolButton::InvToolButton(const QString& icon, const QString& label, bool primary, DsTap tap, QWidget* parent)
    : DsTappable(parent), icon_(icon), label_(label), primary_(primary) {
    if (!primary_) setShadowRoom(theme::cardShadowRoom());
    setOnTap(std::move(tap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read after setShadowRoom(), because sizeHint() adds the shadow margins to the 44 px of the
    // button itself.
    setFixedHeight(sizeHint().height());
}

// The width comes from the label, so the layout has to ask for the size hint again; a repaint
// alone would draw the new text in the old width. The height does not depend on the label and
// stays fixed.
void InvToolButton::setLabel(const QString& l) {
    label_ = l;
    updateGeometry();
    update();
}

DsShadows InvToolButton::shadows() const { return primary_ ? DsShadows{} : tk(this).cardShadow; }

QSize InvToolButton::sizeHint() const {
    const QMargins m = shadowRoom();
    // Must use the same font weight as paintEvent(). The fixed parts add up to 60 px while
    // painting uses 52 of them (14 + 18 + 8 before the text, 12 after), so the label has about 8
    // px to spare and is drawn without eliding.
    const qreal w = 16 + 18 + 8 + QFontMetricsF(DsType::font(14, primary_ ? 700 : 600)).horizontalAdvance(label_) + 18;
    return QSize(qCeil(w) + m.left() + m.right(), 44 + m.top() + m.bottom());
}

void InvToolButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.5);
    applyPress(p);
    // A disabled button is drawn at half opacity and without its shadow, so it looks flat.
    if (isEnabled()) paintShadow(p, 14);
    const QRectF box = bodyRect();
    p.setPen(Qt::NoPen);
    p.setBrush(primary_ ? t.accent : t.surface);
    p.drawRoundedRect(box, theme::radius::xxl, theme::radius::xxl);
    const QColor fg = primary_ ? QColor(Qt::white) : t.text;
    ds::paintIcon(p, QRectF(box.left() + 14, box.top(), 20, box.height()), icon_, fg, 18);
    const QFont f = DsType::font(14, primary_ ? 700 : 600);
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(box.left() + 14 + 18 + 8, box.top(), box.width() - 14 - 18 - 8 - 12, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, label_);
}

// ---- more button -----------------------------------------------------------------------------

void InvMoreButton::setEntries(QList<InvMoreEntry> entries) {
    // The menu is built from this list at each tap, so new entries show the next time it opens;
    // the repaint is for the button itself, whose colours depend on highlighted().
    entries_ = std::move(entries);
    update();
}

InvMoreButton::InvMoreButton(QList<InvMoreEntry> entries, QWidget* parent)
    : DsTappable(parent), entries_(std::move(entries)) {
    setToolTip(deskTx("Yana", "Ещё"));
    setFixedSize(36, 36);
    setOnTap([this] {
        QMenu* m = buildMenu(this);
        // A new menu is made for each tap and belongs to the button, so without this attribute
        // closed menus would pile up until the button goes. popup() returns at once and does not
        // wait for a choice.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(mapToGlobal(QPoint(0, height() + 4)));
    });
}

bool InvMoreButton::highlighted() const {
    for (const InvMoreEntry& e : entries_)
        if (e.highlighted) return true;
    return false;
}

// Builds the menu from the present entries, with icons painted in the present theme's colours. The
// menu belongs to the given parent; a caller that passes null has to delete it. The object names
// carry the entry key, so an entry can be found whatever the language of its label.
QMenu* InvMoreButton::buildMenu(QWidget* parent) const {
    const AppTokens& t = tk(this);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("inv-more-menu"));
    for (const InvMoreEntry& e : entries_) {
        // The pixmap is sized in device pixels and then told its ratio, so an 18 px icon has 36
        // real pixels at a ratio of 2, while the painting below still counts in 18.
        QPixmap pm(QSize(18, 18) * devicePixelRatioF());
        pm.setDevicePixelRatio(devicePixelRatioF());
        pm.fill(Qt::transparent);
        {
            // The painter lives in a block of its own because it must have finished with the
            // pixmap before that is copied into the icon.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            ds::paintIcon(p, QRectF(0, 0, 18, 18), e.icon, e.highlighted ? t.accent : t.muted, 18);
        }
        QAction* a = menu->addAction(QIcon(pm), e.label);
        a->setObjectName(QStringLiteral("inv-more-") + e.key);
        QFont f = DsType::font(14, e.highlighted ? 700 : 400);
        a->setFont(f);
        // The action is copied into the handler, because setEntries() may replace the list while
        // the menu is open. The menu is the connection's context, so the handler goes away with
        // it.
        const auto action = e.action;
        QObject::connect(a, &QAction::triggered, menu, [action] {
            if (action) action();
        });
    }
    menu->setStyleSheet(QStringLiteral("QMenu::item{min-height:40px;padding:4px 18px 4px 12px;}"));
    return menu;
}

void InvMoreButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const bool on = highlighted();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.accentSoft : t.surface);
    p.drawEllipse(QRectF(rect()));
    ds::paintIcon(p, QRectF(rect()), QStringLiteral("more_horiz"), on ? t.accentStrong : t.muted, 20);
}

// ---- table model -------------------------------------------------------------------------------

int InvTableModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: Qt asks for the children of a row with a valid parent, and there are none.
    // The trailing row comes after the products, so 5 products with a trailing row make 6 rows and
    // row 5 has no item.
    if (parent.isValid()) return 0;
    return int(rows().size()) + (trailing_ ? 1 : 0);
}

// The first argument is the value stored for the row, that is an index into the items, not the row
// number.
QVariant InvTableModel::roleData(const int& shown, int role) const {
    if (role != Qt::DisplayRole || !items_ || shown < 0 || shown >= items_->size()) return {};
    return (*items_)[shown].name;
}

// Goes from row to stored index to item: with the shown list {4, 0, 7}, row 2 gives item 7. It is
// null for the trailing row, before setRows() and for an index outside the list, so callers have
// to test it. The pointer leads into the list given to setRows() and lasts only as long as that
// list is unchanged.
const InvItem* InvTableModel::item(int row) const {
    const int* i = at(row);
    return items_ && i && *i >= 0 && *i < items_->size() ? &(*items_)[*i] : nullptr;
}

// The item list is borrowed, not copied: it must outlive its use here, and after a new load
// setRows() has to be called again. The pointer and the trailing flag are set inside the reset, so
// that they change together with the rows that refer to them.
void InvTableModel::setRows(const QList<InvItem>* items, QList<int> shown, bool trailing) {
    resetRows(std::move(shown), [&] {
        items_ = items;
        trailing_ = trailing;
    });
}

// Looks through the shown rows one by one. A product that the filter leaves out gives -1, as does
// an id that is not in the load; an item without an id never matches.
int InvTableModel::rowOf(int64_t id) const {
    for (int r = 0; r < rows().size(); ++r)
        if (const InvItem* it = item(r); it && it->id == id) return r;
    return -1;
}

// ---- table head and rows --------------------------------------------------------------------------

InvColumns InvColumns::of(const QRectF& row, bool costHidden) {
    // Lays out one row from its right edge inwards. The head and the delegate both call this, so
    // headings and figures line up as long as both get the same width and the same costHidden.
    InvColumns c;
    qreal x = row.right() - 14;
    auto take = [&](qreal w) {
        const QRectF r(x - w, row.top(), w, row.height());
        // x moves past the column and the gap of 12, so the next column can start from it
        // directly.
        x -= w + 12;
        return r;
    };
    // The figures give up room before the names do: below a product column of
    // kMinProduct they narrow towards their compact widths (a quick-edit panel
    // beside the table on a 1366 px desk left the names a letter).
    constexpr qreal kMinProduct = 220;
    struct Col { qreal full, compact; };
    const Col status{140, 104}, sell{110, 92}, cost{100, 84}, stock{100, 80};
    // One gap of 12 for each figure column, which is 3 without the cost and 4 with it, and 28 for
    // the margins of 14 at both ends.
    const qreal gaps = 12.0 * (costHidden ? 3 : 4) + 28;
    const qreal full = status.full + sell.full + stock.full + (costHidden ? 0 : cost.full);
    const qreal compact = status.compact + sell.compact + stock.compact + (costHidden ? 0 : cost.compact);
    const qreal spare = row.width() - gaps - kMinProduct;
    // How far the columns are between compact (0) and full (1). With the cost shown, a row of 701
    // px has 701 - 76 - 220 = 405 to spare, so k = (405 - 360) / 90 = 0.5 and the status column is
    // 122 px. From 746 px the columns are full; below 656 they stay compact and the product column
    // drops under 220.
    const qreal k = full <= compact ? 1 : std::clamp((spare - compact) / (full - compact), 0.0, 1.0);
    auto width = [k](const Col& col) { return col.compact + (col.full - col.compact) * k; };
    c.status = take(width(status));
    c.sell = take(width(sell));
    // A hidden cost takes no room and leaves its rectangle empty, so nothing may be drawn into it.
    if (!costHidden) c.cost = take(width(cost));
    c.stock = take(width(stock));
    c.product = QRectF(row.left() + 14, row.top(), x - row.left() - 14 + 12 - 12, row.height());
    return c;
}

InvTableHead::InvTableHead(bool costHidden, QWidget* parent) : QWidget(parent), costHidden_(costHidden) {
    setObjectName(QStringLiteral("inv-table-head"));
    setFixedHeight(44);
}

// Has to follow the shop's costHidden, which the row delegate reads for itself; if they differ,
// the headings stand over the wrong columns.
void InvTableHead::setCostHidden(bool on) {
    costHidden_ = on;
    update();
}

void InvTableHead::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(rect());
    path.addRoundedRect(r, theme::radius::x5l, theme::radius::x5l);
    path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
    // Joins a rounded box with a plain one over its lower half, which rounds the top corners only.
    // simplified() is needed because a path fills by the odd-even rule, and the overlap of the two
    // shapes would otherwise stay empty.
    p.fillPath(path.simplified(), t.surface2);
    p.setPen(QPen(t.line, 1));
    p.drawLine(QPointF(0, r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    const InvColumns c = InvColumns::of(r, costHidden_);
    p.setPen(t.muted);
    // Narrowed columns keep their headings whole: a smaller size, then two lines.
    auto head = [&](const QRectF& cell, Qt::Alignment a, const QString& text) {
        text_fit::draw(p, cell, text_fit::fit(text, cell.width(), 13, 600, 11), a | Qt::AlignVCenter);
    };
    head(c.product, Qt::AlignLeft, deskTx("Tovar", "Товар"));
    head(c.stock, Qt::AlignRight, deskTx("Qoldiq", "Остаток"));
    if (!costHidden_) head(c.cost, Qt::AlignRight, deskTx("Tan narx", "Себестоимость"));
    head(c.sell, Qt::AlignRight, deskTx("Sotuv narx", "Цена продажи"));
    head(c.status, Qt::AlignLeft, deskTx("Holat", "Статус"));
}

// Rows differ in height: a row without an item is 76 px, a product row kRowHeight. That is why
// InvTableView turns uniform rows off.
QSize InvTableDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    auto* model = qobject_cast<const InvTableModel*>(index.model());
    if (model && !model->item(index.row())) return QSize(opt.rect.width(), 76);  // the trailing item
    return QSize(opt.rect.width(), kRowHeight);
}

// Tries one line first, shrinking from 14 to 12. Only when that still cuts the name does it allow
// two lines, starting at 13, so short names keep the larger size.
text_fit::Fit InvTableDelegate::nameFit(const QString& name, qreal width) {
    const text_fit::Fit one = text_fit::fit(name, width, 14, 700, 12, 1);
    return one.cut ? text_fit::fit(name, width, 13, 700, 12, 2) : one;
}

void InvTableDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    auto* model = qobject_cast<const InvTableModel*>(index.model());
    const InvItem* it = model ? model->item(index.row()) : nullptr;
    // The trailing row has no item and is left unpainted here.
    if (!it) return;
    const AppTokens& t = tk(opt.widget);
    const InvShop& shop = screen_->shop();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row(opt.rect);
    const std::optional<Product> sel = screen_->selectedProduct();
    // Compared by id, since the selected product is handed over as a value of its own and not as a
    // pointer into the list.
    const bool selected = sel && sel->id() == it->id;
    p->fillRect(row, selected ? t.accentSoft : (index.row() % 2 ? t.surface2 : t.surface));
    if (selected) p->fillRect(QRectF(row.left(), row.top(), 3, row.height()), t.accent);
    const InvColumns c = InvColumns::of(row, shop.costHidden);

    // product
    const QRectF avatar(c.product.left(), row.center().y() - 17, 34, 34);
    std::optional<QPixmap> img;
    if (auto url = Api::imageUrl(it->p.imageUrl())) img = ImageCache::instance().get(*url, 144);
    InvThumb::paint(*p, avatar, img, opt.widget);
    const QRectF text(avatar.right() + 10, row.top() + 8, c.product.right() - avatar.right() - 10, row.height() - 16);
    QStringList sub;
    if (const QString b = inv_rules::belgi(*it, shop); !b.isEmpty()) sub << b;
    if (!it->category.isEmpty()) sub << it->category;
    QFont smallF = DsType::font(13, 400);
    p->setPen(t.text);
    const text_fit::Fit nameFit = InvTableDelegate::nameFit(it->name, text.width());
    if (nameFit.lines.size() <= 1) {
        // Without a line below it the name, 20 px high, is centred in the row; otherwise it starts
        // at the top and the second line follows 21 px lower.
        const qreal nameTop = sub.isEmpty() ? text.center().y() - 10 : text.top();
        text_fit::draw(*p, QRectF(text.left(), nameTop, text.width(), 20), nameFit, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        // A name too long for the column (beside the edit panel at 1366) takes a second line, and
        // the line under it a smaller size, rather than ending in "…" after a few letters.
        smallF = DsType::font(11, 400);
        const qreal nameH = text_fit::linesHeight(nameFit);
        const qreal subH = sub.isEmpty() ? 0 : QFontMetricsF(smallF).height();
        // The name lines and the small line are centred as one block: 32 px of name and 14 of
        // small text start 23 px above the middle of the row.
        const qreal top = row.center().y() - (nameH + subH) / 2;
        text_fit::draw(*p, QRectF(text.left(), top, text.width(), nameH), nameFit, Qt::AlignLeft | Qt::AlignTop);
        if (!sub.isEmpty()) {
            p->setPen(t.muted);
            p->setFont(smallF);
            p->drawText(QRectF(text.left(), top + nameH, text.width(), subH), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(smallF).elidedText(sub.join(QStringLiteral(" · ")), Qt::ElideRight, text.width()));
        }
        // The small line is already drawn for this case; emptying the list keeps the block below
        // from drawing it again.
        sub.clear();
    }
    if (!sub.isEmpty()) {
        p->setPen(t.muted);
        p->setFont(smallF);
        p->drawText(QRectF(text.left(), text.top() + 21, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(smallF).elidedText(sub.join(QStringLiteral(" · ")), Qt::ElideRight, text.width()));
    }

    // stock
    const std::optional<inv_rules::Tag> status = inv_rules::status(*it, shop, screen_->nowMs());
    // The stock figure takes the tone of the same status that the pill shows, so the two cannot
    // disagree within a row.
    p->setPen(status ? t.tone(status->tone).strong : t.text);
    drawFitted(*p, c.stock, Qt::AlignRight | Qt::AlignVCenter,
               units::qtyWithUnit(it->stock, it->p.s("unit", QStringLiteral("dona"))), DsType::font(14, 700, true));

    // cost
    if (!shop.costHidden) {
        p->setPen(t.muted);
        p->setFont(DsType::font(14, 400, true));
        p->drawText(c.cost, Qt::AlignRight | Qt::AlignVCenter, it->cost > 0 ? i18n::group(it->cost) : QStringLiteral("—"));
    }

    // sell
    const bool discounted = it->discount > 0;
    // A product without a selling price shows a dash. With a discount the price shown is the one
    // after it: a discount of 10 shows sellAfter in green with "−10%" below, and the price before
    // the discount does not appear in the table.
    const QString sell = it->sell > 0 ? i18n::group(discounted ? it->sellAfter : it->sell) : QStringLiteral("—");
    p->setPen(discounted ? t.okStrong : t.text);
    p->setFont(DsType::font(14, 700, true));
    if (discounted) {
        p->drawText(QRectF(c.sell.left(), row.top() + 8, c.sell.width(), 20), Qt::AlignRight | Qt::AlignVCenter, sell);
        p->setFont(DsType::font(12, 700, true));
        p->setPen(t.badStrong);
        p->drawText(QRectF(c.sell.left(), row.top() + 28, c.sell.width(), 18), Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("−") + format::numText(it->discount) + QLatin1Char('%'));
    } else {
        p->drawText(c.sell, Qt::AlignRight | Qt::AlignVCenter, sell);
    }

    // status pill
    const QString tone = status ? status->tone : QStringLiteral("ok");
    const QString label = status ? status->text : deskTx("Yetarli", "В наличии");
    const ToneColors tc = t.tone(tone);
    // A long status ("Muddati: 2 kun qoldi") takes a smaller step, then a second line, in a taller pill.
    const qreal textRoom = c.status.width() - 22 - 10;
    const text_fit::Fit pf = text_fit::fit(label, textRoom, 13, 700, 11);
    qreal textW = 0;
    for (const QString& l : pf.lines) textW = std::max(textW, QFontMetricsF(pf.font).horizontalAdvance(l));
    // The pill is as wide as its longest line but never wider than its column: a text of 50 px
    // gives 22 + 50 + 10 + 2 = 84. One line has a height of 26; more lines grow it, up to 8 px
    // less than the row.
    const qreal pw = std::min(c.status.width(), 22 + textW + 10 + 2);
    const qreal ph = pf.lines.size() > 1 ? std::min(row.height() - 8, text_fit::linesHeight(pf) + 8) : 26;
    const QRectF pill(c.status.left(), row.center().y() - ph / 2, pw, ph);
    p->setPen(Qt::NoPen);
    p->setBrush(tc.soft);
    p->drawRoundedRect(pill, 13, 13);
    p->setBrush(tc.fg);
    p->drawEllipse(QRectF(pill.left() + 10, pill.center().y() - 3, 6, 6));
    p->setPen(tc.strong);
    text_fit::draw(*p, QRectF(pill.left() + 22, pill.top(), pill.width() - 22 - 10, pill.height()), pf,
                   Qt::AlignLeft | Qt::AlignVCenter);
    p->restore();
}

InvTableView::InvTableView(InventoryScreen* screen, QWidget* parent)
    : PaintedListView({.uniformRows = false}, parent), screen_(screen) {
    setObjectName(QStringLiteral("inv-list-item"));
}

QRect InvTableView::firstRowRect() const {
    auto* m = qobject_cast<InvTableModel*>(model());
    // Without products row 0 could be the trailing row, so the answer is an empty rectangle.
    if (!m || m->productCount() == 0) return {};
    return visualRect(m->index(0));
}

// The trailing row and a product without an id cannot be selected; a tap on them does nothing.
void InvTableView::tapRow(int row) {
    auto* m = qobject_cast<InvTableModel*>(model());
    if (const InvItem* it = m ? m->item(row) : nullptr; it && it->id) screen_->selectRow(*it->id);
}

void InvTableView::doubleTapRow(int row) {
    auto* m = qobject_cast<InvTableModel*>(model());
    const InvItem* it = m ? m->item(row) : nullptr;
    if (!it) return;
    QCoro::Task<void> t = screen_->openEdit(it->p);
    // Nothing waits for the card, so this wrapper does, and logs a failure that would otherwise be
    // lost. The task is passed as an argument because arguments are kept in the coroutine's frame;
    // a capture would live in the lambda object, which is gone after this statement.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            qWarning() << "inventory: the card failed";
        }
    }(std::move(t));
}

void InvTableView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A left release on a row is handled here and does not reach QListView, so the view's own
    // clicked() signal is not sent for it. The row under the pointer at the release counts.
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        tapRow(idx.row());
        e->accept();
        return;
    }
    QListView::mouseReleaseEvent(e);
}

// Qt sends a release before the double click and normally another after it, so tapRow() selects
// the row first and may run again once the card has been asked for.
void InvTableView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        doubleTapRow(idx.row());
        e->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void InvTableView::keyPressEvent(QKeyEvent* e) {
    // Up and down move the selection; Enter opens the card.
    auto* m = qobject_cast<InvTableModel*>(model());
    const std::optional<Product> sel = screen_->selectedProduct();
    // -1 when nothing is selected or the selected product is not among the shown rows. Down then
    // goes to row 0, since -1 + 1 = 0, and Enter is left to QListView.
    const int row = m && sel && sel->id() ? m->rowOf(*sel->id()) : -1;
    if (m && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up)) {
        const int next = std::clamp(row + (e->key() == Qt::Key_Down ? 1 : -1), 0, m->productCount() - 1);
        tapRow(next);
        scrollTo(m->index(next));
        return;
    }
    if (m && row >= 0 && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        doubleTapRow(row);
        return;
    }
    QListView::keyPressEvent(e);
}

// ---- pick rows ------------------------------------------------------------------------------------

InvPickStepper::InvPickStepper(InventoryScreen* screen, const Product& product, const QString& text, QWidget* parent)
    : QWidget(parent), screen_(screen), product_(product), id_(product.id().value_or(0)) {
    setObjectName(QStringLiteral("inv-pick-stepper-") + QString::number(id_));
    setAutoFillBackground(false);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::xxs);
    minus_ = new DsIconButton(QStringLiteral("remove"), [this] {
        if (screen_) screen_->minusPick(product_);
    });
    minus_->setObjectName(QStringLiteral("inv-pick-minus"));
    plus_ = new DsIconButton(QStringLiteral("add"), [this] {
        if (screen_) screen_->addPick(product_, 1);
    });
    plus_->setObjectName(QStringLiteral("inv-pick-plus"));
    field_ = new QLineEdit(text);
    field_->setObjectName(QStringLiteral("inv-pick-qty"));
    field_->setFixedWidth(52);
    field_->setAlignment(Qt::AlignCenter);
    field_->setPlaceholderText(QStringLiteral("0"));
    field_->setFrame(false);
    field_->setFont(DsType::font(15, 700, true));
    // Limits the characters, not the form: an empty field and "1,,2" both pass, so typePick()
    // receives such text as it was typed.
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), field_));
    field_->setInputMethodHints(units::isFractional(inv_pick::unitOf(product)) ? Qt::ImhFormattedNumbersOnly
                                                                                 : Qt::ImhDigitsOnly);
    field_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    field_->installEventFilter(this);
    // textEdited comes only from the user's typing and not from setText(), so a text set by the
    // program does not come back as a pick.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (screen_) screen_->typePick(product_, t);
    });
    for (DsIconButton* b : {minus_, plus_}) b->setFixedSize(44, 44);
    h->addWidget(minus_);
    h->addWidget(field_);
    h->addWidget(plus_);
    // Laid out narrow first: start from the text's beginning, not scrolled to its end.
    field_->home(false);
}

// Plus is switched off once the picked quantity reaches what can be sent: with 3 sendable it works
// at 2 and not at 3. Minus is not touched. It has to be called again whenever the pick changes.
void InvPickStepper::sync(double q, double sendable) { plus_->setEnabled(q < sendable); }

bool InvPickStepper::eventFilter(QObject* o, QEvent* e) {
    // The pick map changes; the list keeps its rows, so this field lives on.
    if (o == field_ && e->type() == QEvent::FocusOut && screen_) screen_->blurPick(product_);
    return QWidget::eventFilter(o, e);
}

void InvPickStepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).surface2);
    p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
}

// The 8 px taken off the bottom are the gap between two cards; the row height includes them.
QRectF InvPickDelegate::cardRect(const QRect& row) {
    return QRectF(row).adjusted(kSide, 0, -kSide, -8);
}

// Used both to place the editor and to keep the painted texts clear of it, so a change here moves
// both together.
QRectF InvPickDelegate::stepperRect(const QRect& row) {
    const QRectF card = cardRect(row);
    return QRectF(card.right() - 14 - InvPickStepper::kWidth, card.center().y() - 22, InvPickStepper::kWidth, 44);
}

QSize InvPickDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    return QSize(opt.rect.width(), kRowHeight);
}

// Makes the quantity field for a row, or none for a row without an item or id, as picks are kept
// by id. The text and the state of the plus button are taken from the pick map as it is now; the
// parent owns the widget.
QWidget* InvPickDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* model = qobject_cast<const InvTableModel*>(index.model());
    const InvItem* it = model ? model->item(index.row()) : nullptr;
    if (!it || !it->id) return nullptr;
    auto* s = new InvPickStepper(screen_, it->p, screen_->pickMap().text(*it->id), parent);
    s->sync(inv_pick::pickedQty(screen_->pickMap(), it->p), inv_pick::maxSendable(it->p));
    return s;
}

void InvPickDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex&) const {
    editor->setGeometry(stepperRect(opt.rect).toRect());
}

void InvPickDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    auto* model = qobject_cast<const InvTableModel*>(index.model());
    const InvItem* it = model ? model->item(index.row()) : nullptr;
    if (!it) return;
    const AppTokens& t = tk(opt.widget);
    const inv_pick::PickMap& map = screen_->pickMap();
    const bool picked = it->id && map.contains(*it->id);
    const double s = inv_pick::maxSendable(it->p);
    const double q = inv_pick::pickedQty(map, it->p);
    const QString unit = inv_pick::unitOf(it->p);
    // A picked row gets the stepper only when there is a quantity to choose: a fractional unit, or
    // more than one that can be sent. A single piece shows its quantity as plain text.
    const bool stepper = picked && (units::isFractional(unit) || s > 1);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Dimmed when nothing can be sent, the same rows whose taps tapRow() ignores. A picked row
    // stays in full strength because it can still be unpicked.
    if (s <= 0 && !picked) p->setOpacity(0.5);
    const QRectF card = cardRect(opt.rect);
    p->setPen(picked ? QPen(t.accent, 2) : Qt::NoPen);
    p->setBrush(t.surface);
    // A pen of 2 px is drawn half outside its outline, so the shape is pulled in by 1 px to keep
    // the border within the card.
    p->drawRoundedRect(picked ? card.adjusted(1, 1, -1, -1) : card, theme::radius::x3l, theme::radius::x3l);

    // check box and thumbnail
    const QRectF box(card.left() + 14, card.center().y() - 12, 24, 24);
    if (picked) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.accent);
        p->drawRoundedRect(box, 7, 7);
        ds::paintIcon(*p, box, QStringLiteral("check"), Qt::white, 18);
    } else {
        p->setPen(QPen(t.line, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }
    const QRectF thumb(box.right() + 12, card.center().y() - 18, 36, 36);
    std::optional<QPixmap> img;
    if (auto url = Api::imageUrl(it->p.imageUrl())) img = ImageCache::instance().get(*url, 144);
    InvThumb::paint(*p, thumb, img, opt.widget);

    // trailing
    qreal right = card.right() - 14;
    if (stepper) {
        // The stepper is a real widget on top of the list; painting only leaves its place free.
        right = stepperRect(opt.rect).left() - 10;
    } else if (picked) {
        const QFont f = DsType::font(15, 700, true);
        const QString qt = units::qtyWithUnit(q, unit);
        const qreal w = QFontMetricsF(f).horizontalAdvance(qt) + 2;
        p->setFont(f);
        p->setPen(t.text);
        p->drawText(QRectF(right - w, card.top(), w, card.height()), Qt::AlignRight | Qt::AlignVCenter, qt);
        right -= w + 10;
    }

    // middle
    const QRectF mid(thumb.right() + 12, card.top() + 10, right - thumb.right() - 12, card.height() - 20);
    const QFont nameF = DsType::font(15, 600), smallF = DsType::font(13, 400);
    QString sub;
    if (const QString b = inv_rules::belgi(*it, screen_->shop()); !b.isEmpty()) sub = b + QStringLiteral(" · ");
    sub += i18n::t(QStringLiteral("stock")) + QLatin1Char(' ') + units::qtyWithUnit(it->stock, unit);
    const QString noStock = s <= 0 ? QStringLiteral(" · ") + i18n::t(QStringLiteral("trNoStockRow")) : QString();
    const QFontMetricsF nfm(nameF), sfm(smallF);
    const QStringList nameLines = inv_common::twoNameLines(nfm, it->name, mid.width());
    const qreal blockH = nameLines.size() * 20 + 18;
    qreal y = card.center().y() - blockH / 2;
    p->setFont(nameF);
    p->setPen(t.text);
    for (const QString& l : nameLines) {
        p->drawText(QRectF(mid.left(), y, mid.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += 20;
    }
    p->setFont(smallF);
    p->setPen(t.muted);
    // The stock text takes only the width it needs, so the notice can follow in its own colour.
    // With 248 px of room and a text of 120, the notice starts after 121 and has 127; when the
    // stock text fills the room it is left out.
    const qreal subW = std::min(mid.width(), sfm.horizontalAdvance(sub) + 1);
    p->drawText(QRectF(mid.left(), y, subW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                sfm.elidedText(sub, Qt::ElideRight, mid.width()));
    if (!noStock.isEmpty() && subW < mid.width()) {
        p->setPen(t.badStrong);
        p->drawText(QRectF(mid.left() + subW, y, mid.width() - subW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    sfm.elidedText(noStock, Qt::ElideRight, mid.width() - subW));
    }
    p->restore();
}

InvPickView::InvPickView(InventoryScreen* screen, QWidget* parent)
    : PaintedListView({.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .editTriggers = false}, parent),
      screen_(screen) {
    setObjectName(QStringLiteral("inv-pick-list"));
}

// Makes the view as high as all its rows, so it has nothing to scroll itself. The height is fixed,
// so this has to be called again when the number of rows changes; without a model it is 0.
void InvPickView::fitRows() {
    const int n = model() ? model()->rowCount() : 0;
    setFixedHeight(n * InvPickDelegate::kRowHeight);
}

// An ignored event goes on to the parent, so the wheel scrolls the page around the list.
void InvPickView::wheelEvent(QWheelEvent* e) { e->ignore(); }

void InvPickView::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    emit resized();
}

// Null for a row that has no stepper open. A model must be set.
InvPickStepper* InvPickView::stepperAt(int row) const {
    return qobject_cast<InvPickStepper*>(indexWidget(model()->index(row, 0)));
}

void InvPickView::tapRow(int row) {
    auto* m = qobject_cast<InvTableModel*>(model());
    const InvItem* it = m ? m->item(row) : nullptr;
    if (!it) return;
    // A picked row can be tapped even when nothing can be sent any more; otherwise such a pick
    // could not be taken back by a tap.
    const bool picked = it->id && screen_->pickMap().contains(*it->id);
    if (!picked && inv_pick::maxSendable(it->p) <= 0) return;  // dimmed: ignores taps
    screen_->togglePick(it->p);
}

void InvPickView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        tapRow(idx.row());
        e->accept();
        return;
    }
    QListView::mouseReleaseEvent(e);
}
