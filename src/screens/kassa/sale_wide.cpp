/*
 * Lays out the sale screen for wide windows in three columns: search, category chips and product
 * grid on the left, the active cart in the middle, the payment panel on the right. SaleMode passes
 * the width to SaleWide::sync, which reads SaleState and brings the parts up to date one after
 * another; taps and keys go back to SaleState or to the hooks, and this view keeps no cart data of
 * its own. Parts such as the tabs and chips remember a signature of what they last showed and are
 * rebuilt only when it differs, by swapping the content of a fixed slot. Cart rows are instead
 * kept by key and updated in place, so that a box being edited survives a sync.
 */
#include "screens/kassa/sale_wide.h"
#include "ui/toast.h"
#include "core/monogram.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/cart_line_tile.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/pay_panel_wide.h"
#include "screens/kassa/qty_box.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_state.h"
#include "screens/kassa/sale_views.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/my_plan_strip.h"
#include "ui/image_cache.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QApplication>
#include <QGridLayout>
#include <QHash>
#include <QSet>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Sets a vertical layout on the widget, which then owns it. The margins are zeroed because Qt's
// style would otherwise add its own; a caller that wants padding sets the margins again on the
// returned layout.
QVBoxLayout* wideColumn(QWidget* w, int spacing = 0) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// An empty holder with a fixed place in its column. Its layout is made at once because fillSlot
// uses slot->layout() without a check.
QWidget* wideSlot(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    wideColumn(w);
    return w;
}

} // namespace

// The slot's views replaced; the old ones may be running the tap that changed the state.
void sale_wide::fillSlot(QWidget* slot, QWidget* view) {
    // The slot must already have a layout. A null view empties the slot and hides it.
    QLayout* lay = slot->layout();
    // takeAt hands over the layout item but not the widget inside it, so the two are disposed of
    // separately: the widget later, the item at once.
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (QWidget* old = it->widget()) {
            old->hide();
            // Detaching takes the old view out of the slot right away, while its destruction waits
            // for the event loop, when the handler that led here has returned.
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete it;
    }
    if (view) {
        lay->addWidget(view);
        // A widget put under a parent already on screen does not appear in the same step by
        // itself, so it is shown explicitly.
        view->show();
    }
    // Hiding an empty slot keeps it from taking any height in its column.
    slot->setVisible(view != nullptr);
}

namespace {

void wideFill(QWidget* slot, QWidget* view) { sale_wide::fillSlot(slot, view); }

QScrollArea* wideScroll(const char* name) {
    auto* s = new QScrollArea;
    s->setObjectName(QString::fromLatin1(name));
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the width of the viewport, which is why the sideways bar can stay off:
    // chips wrap and rows shrink instead of running out to the right.
    s->setWidgetResizable(true);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    s->viewport()->setAutoFillBackground(false);
    return s;
}

QString productUnit(const Product& p) { return p.s("unit", QStringLiteral("dona")); }

QColor stockColor(const AppTokens& t, const Product& p) {
    const double stock = p.stock();
    // The order of the tests matters: zero or negative stock is caught first, then anything up to
    // and including the threshold. Without a threshold of its own a product uses 3, so a stock of
    // 3 gets the warning colour and 3.5 the muted one.
    if (stock <= 0) return t.badStrong;
    if (stock <= p.lowStockThreshold().value_or(3)) return t.warnStrong;
    return t.muted;
}

// A small pill in one tone: its text on the tone's soft colour.
class WidePill : public DsTappable {
public:
    WidePill(const QString& text, const QColor& fg, const QColor& bg, DsTap tap, QWidget* parent = nullptr)
        : DsTappable(parent), text_(text), fg_(fg), bg_(bg) {
        setOnTap(std::move(tap));
        setCursor(Qt::PointingHandCursor);
        setPressScale(0.96);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        // Measured with the same font that paintEvent draws with, so the two must change together.
        // The width is rounded up and gets 10 px on either side: a text of 61.3 px makes a pill of
        // 82 px.
        const QFontMetricsF fm(DsType::text(12, {.weight = 700}).font);
        return {int(std::ceil(fm.horizontalAdvance(text_))) + 20, 26};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Comes before any drawing, so that what it sets on the painter holds for the fill and the
        // text alike.
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(bg_);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(DsType::text(12, {.weight = 700}).font);
        p.setPen(fg_);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor fg_, bg_;
};

// One tab of the cart strip: the name or number and the count of lines.
class CartTab : public DsTappable {
public:
    CartTab(const Cart& cart, bool active, DsTap tap, QWidget* parent = nullptr)
        : DsTappable(parent), active_(active), count_(int(cart.lines.size())) {
        // Keeps the full name; the label below may show a shortened one, so text() and what is on
        // screen can differ.
        text_ = SaleState::_cartName(cart);
        setObjectName(QStringLiteral("kassaTab-%1").arg(cart.no));
        setOnTap(std::move(tap));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::base, 0, theme::space::md, 0);
        row->setSpacing(theme::space::xs);
        const AppTokens& t = tk(this);
        const DsTextStyle st = DsType::text(14, {.color = active ? t.text : t.muted, .weight = 600});
        // A long name is cut at 110 px with an ellipsis, which bounds the width of the tab and
        // leaves room for its neighbours.
        const QString shown = QFontMetricsF(st.font).elidedText(text_, Qt::ElideRight, 110);
        auto* label = ds::plainLabel(shown, st);
        // The label and the count let the mouse through, so a press anywhere on the tab reaches
        // the tab itself.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
        auto* count = new DsCount(count_, QStringLiteral("accent"));
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(count);
        setFixedHeight(40);
    }
    QString text() const { return text_; }
    bool active() const { return active_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // An inactive tab draws no ground of its own, and the strip behind it shows through.
        if (!active_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
    }

private:
    QString text_;
    bool active_;
    int count_;
};

// The strip behind the tabs: the raised surface with a line border.
class TabStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), t.surface2, t.line, 16);
    }
};

// The category chips: as high as their lines need, at most 80 px, scrolling beyond.
class CategoryScroll : public QScrollArea {
public:
    CategoryScroll() {
        setObjectName(QStringLiteral("kassaCatScroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        // A resize can arrive before setWidget has given the scroll area its content.
        if (!widget() || !widget()->layout()) return;
        // The height follows from how the chips wrap at the present width. One row of 36-px chips
        // needs 36, two rows with 8 px between them exactly 80; a third row exceeds the limit and
        // is reached by scrolling.
        const int need = widget()->layout()->heightForWidth(width());
        const int h = qBound(36, need, 80);
        // Setting the height causes another resize event. The comparison ends that chain: the
        // second pass finds the same width, works out the same height and stops.
        if (h != height()) setFixedHeight(h);
    }
};

// Divider line of the cart card.
class WideDivider : public QWidget {
public:
    WideDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tk(this).line);
    }
};

} // namespace

// ---- rules ------------------------------------------------------------------------

namespace sale_wide {

// Width of each of the two side columns for a given width of the whole screen. The limits are
// inclusive: 1240 gives 340, 1239 gives 310, 1039 gives 280.
int sideWidth(int width) {
    if (width >= 1240) return 340;
    if (width >= 1040) return 310;
    return 280;
}

// The third column of tiles comes at the same 1240 px at which sideWidth takes its widest step.
int gridColumns(int width) { return width >= 1240 ? 3 : 2; }

QList<Product> pcBase(const QList<Product>& results, bool codeWaiting, const QString& search,
                      const std::optional<QList<Product>>& all) {
    // Picks the products the grid starts from. Search results win, and while a code waits to be
    // attached even an empty result list stays as it is.
    if (!results.isEmpty() || codeWaiting) return results;
    // With fewer than two characters typed, spaces at the ends not counted, the whole catalogue is
    // shown, or nothing until it has loaded. So "a" without results still shows all goods, while
    // "ab" without results gives an empty list, which syncArea can then report as no match.
    if (search.trimmed().size() < 2) return all.value_or(QList<Product>());
    return results;
}

QList<Product> shownResults(const QList<Product>& base, const std::optional<QString>& category) {
    if (!category) return base;
    QList<Product> out;
    for (const Product& p : base)
        if (p.category().value_or(QString()) == *category) out << p;
    // A chosen category that none of these products has is ignored rather than leaving the grid
    // empty. syncCategories follows the same rule and marks the "all" chip in that case.
    return out.isEmpty() ? base : out;
}

QStringList categoriesOf(const QList<Product>& base) {
    QStringList out;
    for (const Product& p : base) {
        const std::optional<QString> c = p.category();
        // Categories keep the order in which they first appear, and missing or blank ones are
        // skipped. The name is trimmed only for the test and stored as it came, because
        // shownResults compares it exactly.
        if (!c || c->trimmed().isEmpty() || out.contains(*c)) continue;
        out << *c;
    }
    return out;
}

QString initials(const QString& name) { return monogram::initials(name); }

QString toneOf(const QString& name) {
    // FNV-1a over the UTF-16 units: the same in every run, unlike a seeded hash.
    uint32_t h = 2166136261u;
    for (const QChar c : name) {
        h ^= c.unicode();
        // The product is meant to wrap at 32 bits, which unsigned arithmetic defines; the type
        // must stay uint32_t.
        h *= 16777619u;
    }
    static const char* const tones[] = {"warn", "bad", "ok", "accent"};
    // The remainder is taken from the signed value, so it lies between -3 and 3 and abs brings it
    // to 0 to 3. An empty name leaves the starting value, which is -2128831035 when signed:
    // remainder -3, index 3, "accent". An unsigned remainder would give 1 there, so dropping the
    // cast, like reordering the table, would recolour the badges.
    return QString::fromLatin1(tones[std::abs(int32_t(h) % 4)]);
}

QString pcQtyLabel(const QList<CartLine>& lines) {
    double sum = 0;
    for (const CartLine& l : lines) sum += l.qty;
    // Quantities are doubles, so a sum that ought to be whole may miss it by a tiny fraction;
    // within 1e-9 it is printed as an integer. Thus 1.5 + 0.5 gives "2", 1.5 + 0.7 gives "2.2",
    // and an empty list gives "0", which syncCart uses for an empty cart.
    if (std::abs(sum - std::round(sum)) < 1e-9) return QString::number(int64_t(std::llround(sum)));
    return QString::number(sum, 'f', 1);
}

} // namespace sale_wide

// ---- PcGrid -----------------------------------------------------------------------

PcGrid::PcGrid(std::function<void(const Product&)> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("kassaGrid"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the layout would not ask heightForWidth and would go by the size hint
    // alone.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void PcGrid::setItems(const QList<Product>& items, const QSet<int64_t>& inCart, int columns) {
    items_ = items;
    inCart_ = inCart;
    // At least one column, because heightForWidth and tileRect divide by this number.
    columns_ = qMax(1, columns);
    // The number of rows may have changed, so the layout has to ask for the height again; update()
    // alone would only repaint within the old size.
    updateGeometry();
    update();
}

bool PcGrid::inCart(int i) const {
    // value() returns a default product for an index outside the list, and a product without an id
    // never counts as being in the cart.
    const auto id = items_.value(i).id();
    return id && inCart_.contains(*id);
}

int PcGrid::heightForWidth(int) const {
    // Rounds up to whole rows: 7 products in 3 columns give (7 + 2) / 3 = 3 rows, hence three tile
    // heights and two gaps. The width plays no part because tiles have a fixed height, and an
    // empty list takes no height at all.
    const int rows = (int(items_.size()) + columns_ - 1) / columns_;
    return rows <= 0 ? 0 : rows * kTileHeight + (rows - 1) * kGap;
}

QSize PcGrid::sizeHint() const { return {400, heightForWidth(400)}; }

QRect PcGrid::tileRect(int i) const {
    // The gaps are taken off first and the rest is shared out in whole pixels, so a few pixels may
    // stay unused at the right edge. Painting and hit testing both go through this method and
    // therefore agree on where a tile lies.
    const int w = (width() - (columns_ - 1) * kGap) / columns_;
    const int row = i / columns_, col = i % columns_;
    return {col * (w + kGap), row * (kTileHeight + kGap), w, kTileHeight};
}

int PcGrid::tileAt(const QPoint& pos) const {
    // Tries the tiles one by one; a point in a gap, or beyond the last tile, belongs to none and
    // gives -1.
    for (int i = 0; i < items_.size(); ++i)
        if (tileRect(i).contains(pos)) return i;
    return -1;
}

void PcGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int i = tileAt(e->position().toPoint());
    // A copy: the tap can change the list being shown.
    if (i >= 0 && onTap_) {
        const Product p = items_[i];
        onTap_(p);
    }
}

const QPixmap* PcGrid::picture(const QString& url) {
    auto it = pictures_.constFind(url);
    // A null pixmap in the store means that the fetch came back without a picture. The pointer
    // returned leads into pictures_ and holds only until that hash changes, so a caller uses it at
    // once and does not keep it.
    if (it != pictures_.constEnd()) return it->isNull() ? nullptr : &*it;
    if (!asked_.contains(url)) {
        // Noted before the fetch starts, so that repaints while the picture is on its way do not
        // ask for it again.
        asked_.insert(url);
        // The answer may come after the grid has been destroyed; the guarded pointer is then null
        // and the callback does nothing.
        QPointer<PcGrid> self(this);
        ImageCache::instance().fetch(url, 90, this, [self, url](const QPixmap& pic) {
            if (!self) return;
            self->pictures_.insert(url, pic);
            self->update();
        });
    }
    return nullptr;
}

void PcGrid::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the rows in view are painted: the grid may hold every product of the shop.
    const int rowH = kTileHeight + kGap;
    // The dirty rectangle is turned into whole rows of tiles, with last one past the end. In a
    // grid of 3 columns, a rectangle reaching from row 2 to row 4 gives first = 6 and last = 15,
    // so tiles 6 to 14 are painted; qMin stops at the end of the list when the last row is not
    // full.
    const int first = qMax(0, e->rect().top() / rowH) * columns_;
    const int last = qMin(int(items_.size()), (e->rect().bottom() / rowH + 1) * columns_);
    for (int i = first; i < last; ++i) paintTile(p, i, tileRect(i));
}

void PcGrid::paintTile(QPainter& p, int i, const QRect& r) {
    const AppTokens& t = tk(this);
    const Product& pr = items_[i];
    const bool in = inCart(i);
    // The outline is drawn centred on its path, so the box is drawn in by half the pen's width, 1
    // px for the 2-px accent line and 0.5 px for the thin one. Otherwise the outer half would fall
    // outside the tile.
    const QRectF box = QRectF(r).adjusted(in ? 1 : 0.5, in ? 1 : 0.5, in ? -1 : -0.5, in ? -1 : -0.5);
    p.setPen(QPen(in ? t.accent : t.line, in ? 2 : 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(box, theme::radius::card, theme::radius::card);
    const QRectF inner = QRectF(r).adjusted(12, 12, -12, -12);

    // Picture or initials badge.
    const QRectF pic(inner.topLeft(), QSizeF(30, 30));
    const std::optional<QString> url = Api::imageUrl(pr.imageUrl());
    // An empty address counts as none. For a real one, picture() returns null until it has
    // arrived.
    const QPixmap* px = url && !url->isEmpty() ? picture(*url) : nullptr;
    if (px) {
        QPainterPath clip;
        clip.addRoundedRect(pic, 9, 9);
        p.save();
        // The clip gives the picture its round corners; the save and restore around it keep it
        // from cutting off the text drawn afterwards.
        p.setClipPath(clip);
        const QSizeF src = px->size();
        // The larger of the two ratios fills the square completely and lets the longer side run
        // over. A picture of 60 × 120 gets k = max(0.5, 0.25) = 0.5 and becomes 30 × 60; centred,
        // it loses 15 px above and below to the clip.
        const qreal k = qMax(30 / src.width(), 30 / src.height());
        const QSizeF shown = src * k;
        p.drawPixmap(QRectF(pic.center().x() - shown.width() / 2, pic.center().y() - shown.height() / 2, shown.width(),
                            shown.height()),
                     *px, QRectF(QPointF(0, 0), src));
        p.restore();
    } else if (!url || url->isEmpty()) {
        // Initials stand in only for a product that has no picture address. While a picture is
        // still awaited neither branch draws, and the square stays blank until the repaint that
        // follows its arrival.
        const ToneColors tone = t.tone(sale_wide::toneOf(pr.name()));
        p.setPen(Qt::NoPen);
        p.setBrush(tone.soft);
        p.drawRoundedRect(pic, 9, 9);
        p.setFont(DsType::text(12, {.weight = 800}).font);
        p.setPen(tone.strong);
        p.drawText(pic, Qt::AlignCenter, sale_wide::initials(pr.name()));
    }

    // Stock, right-aligned and shrunk to fit.
    const QString stock = units::qtyWithUnit(pr.stock(), productUnit(pr));
    // What the 30-px badge and a gap of 8 leave of the row; the text rectangle below starts at the
    // matching offset of 38.
    const qreal room = inner.width() - 30 - 8;
    p.setFont(sale_views::fitFont(DsType::text(13, {.weight = 700}).font, stock, room));
    p.setPen(stockColor(t, pr));
    p.drawText(QRectF(inner.left() + 38, inner.top(), room, 30), Qt::AlignRight | Qt::AlignVCenter, stock);

    // Name on one line.
    const QFont nf = DsType::text(14, {.weight = 600}).font;
    const QFontMetricsF nm(nf);
    p.setFont(nf);
    p.setPen(t.text);
    // Below the 30-px top row and its gap of 8 px. The name is cut with an ellipsis, whereas stock
    // and price shrink instead, so their figures are not shortened.
    const qreal nameTop = inner.top() + 30 + 8;
    p.drawText(QRectF(inner.left(), nameTop, inner.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(pr.name(), Qt::ElideRight, inner.width()));

    // Price and the "+" badge at the bottom.
    const QRectF plus(inner.right() - 28, inner.bottom() - 28, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(plus, 9, 9);
    ds::paintIcon(p, plus, QStringLiteral("add"), t.accentStrong, 18);
    // The same price function as in CompactLine::setLine, so the tile and the cart row of a
    // product show one price.
    const QString price = i18n::group(carts::productLinePrice(pr));
    const qreal pr_room = inner.width() - 28 - 8;
    p.setFont(sale_views::fitFont(DsType::text(15, {.weight = 800}).font, price, pr_room));
    p.setPen(t.text);
    p.drawText(QRectF(inner.left(), plus.top(), pr_room, 28), Qt::AlignLeft | Qt::AlignVCenter, price);
}

// ---- CompactLine -----------------------------------------------------------------

CompactLine::CompactLine(const QString& key, const CartLine& line, std::function<void(int)> step,
                         std::function<void(double)> typed, QWidget* parent)
    : QWidget(parent), key_(key) {
    // The constructor builds the parts and wires the callbacks, place() puts them in the grid and
    // so gives them their parent, and setLine fills in the figures. Later changes go through
    // setLine alone.
    setObjectName(QStringLiteral("kassaCompact-") + key);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(theme::space::md, theme::space::sm, theme::space::sm, theme::space::sm);
    grid_->setHorizontalSpacing(theme::space::xxs);
    grid_->setVerticalSpacing(theme::space::xs);
    texts_ = new QWidget;
    auto* tc = wideColumn(texts_, 2);
    const AppTokens& t = tk(this);
    name_ = new DsElidedText(QString(), DsType::text(14, {.color = t.text, .weight = 600}));
    // The width hint is ignored, so a long name is wrapped or cut within the row instead of
    // pushing the row wider than its fixed column. The price and the note follow the same rule.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Between 900 and 1040 px the cart column is narrow: names and prices take a second line.
    name_->setMaxLines(2);
    price_ = new DsElidedText(QString(), DsType::text(12, {.color = t.muted}));
    price_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    price_->setMaxLines(2);
    note_ = new DsElidedText(QString(), DsType::text(12, {.color = t.warnStrong, .weight = 600}));
    note_->setObjectName(QStringLiteral("kassaCompactNote"));
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    note_->hide();
    tc->addWidget(name_);
    tc->addWidget(price_);
    tc->addWidget(note_);
    minus_ = new StepButton(QStringLiteral("remove"), [step] { step(-1); }, false);
    minus_->setFixedSize(30, 30);
    const QString unit = productUnit(line.product);
    box_ = new QtyBox(key, line.qty, unit, [typed](double q) { typed(q); });
    // Units sold in fractions need room for decimals. The unit and this width are fixed here;
    // setLine changes the quantity but not the unit.
    box_->setFixedWidth(units::isFractional(unit) ? 58 : 34);
    plus_ = new StepButton(QStringLiteral("add"), [step] { step(+1); }, false);
    plus_->setFixedSize(30, 30);
    sum_ = new FittedText(DsType::text(14, {.color = t.text, .weight = 700}));
    sum_->setHorizontalAlignment(Qt::AlignRight);
    sum_->setFixedWidth(72);
    place(false);
    setLine(line);
}

void CompactLine::place(bool stacked) {
    stacked_ = stacked;
    for (QWidget* w : {texts_, static_cast<QWidget*>(minus_), static_cast<QWidget*>(box_), static_cast<QWidget*>(plus_),
                       static_cast<QWidget*>(sum_)})
        grid_->removeWidget(w);
    const int r = stacked ? 1 : 0;
    // Stacked, the texts take the whole first row across all five columns and the controls move to
    // row 1, keeping their columns 1 to 4. The stretch of column 0 pushes them to the right in
    // either arrangement.
    if (stacked) grid_->addWidget(texts_, 0, 0, 1, 5);
    else grid_->addWidget(texts_, 0, 0);
    grid_->addWidget(minus_, r, 1, Qt::AlignVCenter);
    grid_->addWidget(box_, r, 2, Qt::AlignVCenter);
    grid_->addWidget(plus_, r, 3, Qt::AlignVCenter);
    grid_->addWidget(sum_, r, 4, Qt::AlignVCenter);
    grid_->setColumnStretch(0, 1);
}

void CompactLine::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Beside the steppers and the sum a name needs some 120 px; below that it goes above them.
    const int controls = minus_->width() + box_->width() + plus_->width() + sum_->width() + 4 * 4 + 18;
    const bool stack = width() - controls < 120;
    // Cells are laid out again only when the arrangement flips; doing so on each resize would
    // invalidate the layout from within its own resize.
    if (stack != stacked_) place(stack);
}

QString CompactLine::sumShown() const { return sum_->text(); }
QString CompactLine::priceShown() const { return price_->text(); }
QString CompactLine::noticeShown() const { return note_->text(); }

void CompactLine::setLine(const CartLine& line, const QString& notice) {
    // Updates the existing widgets rather than making new ones, since syncCart calls this for
    // every visible row on each sync. An empty notice hides its line, so it takes no height.
    note_->setText(notice);
    note_->setToolTip(notice);
    note_->setVisible(!notice.isEmpty());
    const AppTokens& t = tk(this);
    const double price = carts::productLinePrice(line.product);
    name_->setText(line.product.name());
    name_->setToolTip(line.product.name());
    // More in the cart than in stock only turns the price to the warning red here; the row does
    // not limit the quantity.
    over_ = line.qty > line.product.stock();
    price_->setText(i18n::fmt(price));
    // A new style lays the whole list out again: given only when its colour changes.
    const QColor color = over_ ? t.badStrong : t.muted;
    if (color != priceColor_) {
        priceColor_ = color;
        price_->setStyle(DsType::text(12, {.color = color}));
    }
    box_->setQty(line.qty);
    sum_->setText(i18n::group(price * line.qty));
}

void CompactLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).surface2);
    p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
}

// ---- KeyCap ----------------------------------------------------------------------

KeyCap::KeyCap(const QString& key, const QString& label, QWidget* parent) : QWidget(parent), key_(key), label_(label) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const {
    const QFontMetricsF km(DsType::mono(Qt::black, 12, 0, 700).font);
    const QFontMetricsF lm(DsType::text(13).font);
    // The cap is its text plus 12 px, and a label follows after 6 px more. paintEvent uses the
    // same numbers and fonts, so a change in one place must be made in both; without a label the
    // cap stands alone.
    const qreal w = km.horizontalAdvance(key_) + 12 + (label_.isEmpty() ? 0 : 6 + lm.horizontalAdvance(label_));
    return {int(std::ceil(w)) + 1, 24};
}

void KeyCap::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont kf = DsType::mono(t.text, 12, 0, 700).font;
    const qreal kw = QFontMetricsF(kf).horizontalAdvance(key_) + 12;
    ds::paintOutlinedBox(p, QRect(0, 1, int(std::ceil(kw)), 22), t.surface2, t.line, 6);
    p.setFont(kf);
    p.setPen(t.text);
    p.drawText(QRectF(0, 1, kw, 22), Qt::AlignCenter, key_);
    if (label_.isEmpty()) return;
    p.setFont(DsType::text(13).font);
    p.setPen(t.muted);
    p.drawText(QRectF(kw + 6, 0, width() - kw - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

// ---- SaleWide --------------------------------------------------------------------

SaleWide::SaleWide(SaleState* sale, Hooks hooks, QWidget* parent) : QWidget(parent), sale_(sale), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("kassaWide"));
    // The layout's own focus: the keys work when nothing inside holds the focus.
    setFocusPolicy(Qt::ClickFocus);
    const QWidget* host = sale->screen();
    const AppTokens& t = tk(host);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::xl);
    row_->setSpacing(theme::space::xl);

    // Left column.
    left_ = new QWidget;
    left_->setObjectName(QStringLiteral("kassaWideLeft"));
    auto* lc = wideColumn(left_);
    // The slots are created empty and in their final order, so that a later sync can fill or clear
    // any one of them without moving the others.
    planSlot_ = wideSlot("kassaWidePlan");
    lc->addWidget(planSlot_);
    topBar_ = new QWidget;
    topBar_->setObjectName(QStringLiteral("kassaWideTop"));
    lc->addWidget(topBar_);
    catGap_ = new QWidget;
    catGap_->setFixedHeight(10);
    lc->addWidget(catGap_);
    catSlot_ = wideSlot("kassaWideCats");
    lc->addWidget(catSlot_);
    area_ = wideScroll("kassaWideArea");
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* cc = wideColumn(content);
    cc->setContentsMargins(0, theme::space::md, 0, theme::space::md);
    bannerSlot_ = wideSlot("kassaWideBanner");
    cc->addWidget(bannerSlot_);
    offlineSlot_ = wideSlot("kassaWideOffline");
    cc->addWidget(offlineSlot_);
    // Callbacks hold the state through a guarded pointer and test it first, because a tap or key
    // may come after the state is gone.
    QPointer<SaleState> guard(sale);
    grid_ = new PcGrid([guard](const Product& p) {
        if (guard) async::detach(guard->_addToCart(p), QStringLiteral("kassa: add from grid"));
    });
    cc->addWidget(grid_);
    emptySlot_ = wideSlot("kassaWideEmpty");
    cc->addWidget(emptySlot_);
    // Takes up the spare height, so a few tiles stay at the top instead of being spread over the
    // area.
    cc->addStretch(1);
    area_->setWidget(content);
    // The scroll area fills what it holds with the window colour; the card shows through instead.
    content->setAutoFillBackground(false);
    // The only stretching part of the column: the product area gets the height that the bars and
    // the hint card leave.
    lc->addWidget(area_, 1);
    // The hint card of the keys.
    auto* hints = new DsCard;
    hints->setObjectName(QStringLiteral("kassaKeyHints"));
    hints->setShadow(false);
    hints->setRadius(16);
    hints->setPadding(QMargins(14, 10, 14, 10));
    auto* hintBox = new QWidget;
    auto* flow = new FlowLayout(hintBox, 16, 6);
    flow->addWidget(new KeyCap(QStringLiteral("F2"), i18n::tx(QStringLiteral("qidiruv"), QStringLiteral("поиск"))));
    flow->addWidget(new KeyCap(QStringLiteral("F4"), i18n::tx(QStringLiteral("savat"), QStringLiteral("корзина"))));
    flow->addWidget(new KeyCap(QStringLiteral("F9"), i18n::tx(QStringLiteral("to'lov"), QStringLiteral("оплата"))));
    flow->addWidget(new KeyCap(QStringLiteral("Esc"), i18n::tx(QStringLiteral("bekor"), QStringLiteral("отмена"))));
    hints->setChild(hintBox);
    lc->addWidget(hints);
    row_->addWidget(left_, 1);

    // Middle column: the cart.
    cartCol_ = new QWidget;
    cartCol_->setObjectName(QStringLiteral("kassaWideCart"));
    auto* cartInner = new QWidget;
    auto* mc = wideColumn(cartInner);
    tabsSlot_ = wideSlot("kassaWideTabs");
    mc->addWidget(tabsSlot_);
    mc->addSpacing(theme::space::md);
    auto* custRow = new QHBoxLayout;
    custRow->setSpacing(theme::space::sm);
    auto* person = new DsIcon(QStringLiteral("person"), 18);
    person->setColor(t.muted);
    custRow->addWidget(person);
    customer_ = ds::plainLabel(QString(), DsType::text(14, {.color = t.text, .weight = 600}));
    customer_->setObjectName(QStringLiteral("kassaWideCustomer"));
    // A long customer name must not claim more width than the fixed column has.
    customer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    custRow->addWidget(customer_, 1);
    auto* pill = new WidePill(i18n::tx(QStringLiteral("Tozalash"), QStringLiteral("Очистить")), t.badStrong, t.badSoft,
                              [guard] {
                                  if (guard) guard->clearActiveLines();
                              });
    pill->setObjectName(QStringLiteral("kassaWideClear"));
    clearPill_ = pill;
    custRow->addWidget(pill);
    mc->addLayout(custRow);
    mc->addSpacing(theme::space::md);
    linesHolder_ = new QWidget;
    auto* lh = wideColumn(linesHolder_);
    linesScroll_ = wideScroll("kassaWideLines");
    linesList_ = new QWidget;
    linesList_->setAutoFillBackground(false);
    auto* ll = wideColumn(linesList_, 8);
    // This stretch has to remain the last item: syncCart inserts rows by index in front of it, and
    // it keeps a short list at the top.
    ll->addStretch(1);
    linesScroll_->setWidget(linesList_);
    linesList_->setAutoFillBackground(false);
    lh->addWidget(linesScroll_, 1);
    emptyText_ = ds::plainLabel(i18n::t(QStringLiteral("cartEmptyTitle")), DsType::text(15, {.color = t.muted, .weight = 600}),
                                true);
    emptyText_->setAlignment(Qt::AlignCenter);
    TourTarget::attach(emptyText_, QStringLiteral("kassa-empty"));
    // The list and this text share one holder with equal stretch. syncCart shows exactly one of
    // them, so the totals below keep their place whether or not the cart is empty.
    lh->addWidget(emptyText_, 1);
    mc->addWidget(linesHolder_, 1);
    mc->addWidget(new WideDivider);
    mc->addSpacing(theme::space::md);
    auto* sumRow = new QHBoxLayout;
    qty_ = ds::plainLabel(QString(), DsType::text(14, {.color = t.muted}));
    qty_->setObjectName(QStringLiteral("kassaWideQty"));
    sumRow->addWidget(qty_, 1);
    total_ = ds::plainLabel(QString(), DsType::text(15, {.color = t.text, .weight = 600}));
    total_->setObjectName(QStringLiteral("kassaWideTotal"));
    sumRow->addWidget(total_);
    mc->addLayout(sumRow);
    mc->addSpacing(theme::space::md);
    auto* discRow = new QHBoxLayout;
    discRow->setSpacing(theme::space::sm);
    auto* tag = new DsIcon(QStringLiteral("sell"), 18);
    tag->setColor(t.muted);
    discRow->addWidget(tag);
    discRow->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Chegirma"), QStringLiteral("Скидка")),
                                      DsType::text(14, {.color = t.text, .weight = 600})),
                       1);
    auto* add = new WidePill(i18n::tx(QStringLiteral("+ Qo'shish"), QStringLiteral("+ Добавить")), t.accentStrong,
                             t.accentSoft, [guard] {
                                 if (guard) pay_wide::offerDiscount(guard->pay());
                             });
    add->setObjectName(QStringLiteral("kassaWideDiscount"));
    discRow->addWidget(add);
    mc->addLayout(discRow);
    auto* cartCard = new DsCard(cartInner);
    cartCard->setRadius(20);
    cartCard->setPadding(14);
    wideColumn(cartCol_)->addWidget(cartCard);
    row_->addWidget(cartCol_);

    // Right column: the payment panel.
    payCol_ = new QWidget;
    payCol_->setObjectName(QStringLiteral("kassaWidePay"));
    // The pay button stays clear of notices.
    Messenger::keepClear(payCol_);
    pay_ = new WidePayPanel(sale->pay());
    auto* payCard = new DsCard(pay_);
    payCard->setRadius(20);
    payCard->setPadding(16);
    wideColumn(payCol_)->addWidget(payCard);
    row_->addWidget(payCol_);

    // The keys, active anywhere inside the layout (its text fields too), nowhere else.
    const auto bind = [this](Qt::Key key, std::function<void()> f) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        // A held key triggers its action again and again, so the handlers have to stand repeated
        // calls.
        s->setAutoRepeat(true);
        connect(s, &QShortcut::activated, this, std::move(f));
    };
    bind(Qt::Key_F2, [this] {
        if (hooks_.goSearch) hooks_.goSearch();
    });
    bind(Qt::Key_F4, [guard] {
        if (guard) guard->_addCart();
    });
    bind(Qt::Key_F9, [this] {
        if (hooks_.goCheckout) hooks_.goCheckout();
    });
    bind(Qt::Key_Escape, [guard] {
        if (guard) guard->setState([&] { guard->_clearSearch(); });
    });

    // Showing the view lays out the window before the first sync: the side columns already
    // hold their width, and the cart's labels their text, so that nothing in them can ask the
    // window for more room. A label never given a text asks for the font's average character
    // width, which some fallback fonts put at thousands of pixels.
    side_ = sale_wide::sideWidth(host ? host->width() : 0);
    cartCol_->setFixedWidth(side_);
    payCol_->setFixedWidth(side_);
    // Runs before the first sync(), so syncCart must not rely on the width that sync() stores.
    syncCart();
}

void SaleWide::adopt(QWidget* searchRow, QWidget* top) {
    searchRow_ = searchRow;
    top_ = top;
    // With the signature cleared, the next syncTop places the new widgets even if the arrangement
    // itself has not changed. Until then they stay where they were.
    topSig_.clear();
}

QString SaleWide::customerShown() const { return customer_->text(); }
QString SaleWide::qtyShown() const { return qty_->text(); }
QString SaleWide::totalShown() const { return total_->text(); }

void SaleWide::sync(int width) {
    if (!sale_) return;
    // Stored before the parts are synced, because syncArea chooses the number of grid columns from
    // it.
    width_ = width;
    side_ = sale_wide::sideWidth(width);
    cartCol_->setFixedWidth(side_);
    payCol_->setFixedWidth(side_);
    // What is left after the side margins, the two gaps between columns and both side columns. At
    // 1240 px this is 1240 - 32 - 32 - 680 = 496; the 600 px that syncTop wants for a single row
    // are reached from a width of 1344.
    const int leftWidth = width - 32 - 2 * 16 - 2 * side_;

    const std::optional<MyKpi>& kpi = sale_->myKpi();
    // The whole data dump serves as the signature, so any changed figure rebuilds the strip; "-"
    // stands for no data.
    const QString planSig = kpi ? QString::fromStdString(kpi->map().dump()) : QStringLiteral("-");
    if (planSig != planSig_) {
        planSig_ = planSig;
        auto* strip = new MyPlanStrip(kpi);
        if (strip->shown()) {
            wideFill(planSlot_, strip);
        } else {
            // A strip with nothing to show was never placed in a slot or seen, so it can be
            // deleted directly, and the slot is emptied.
            delete strip;
            wideFill(planSlot_, nullptr);
        }
    }
    syncTop(leftWidth);
    // Fetched once and used for both the chips and the grid, so the categories offered match the
    // products they filter.
    const QList<Product> base = sale_->_pcBase();
    syncCategories(base);
    syncArea(sale_wide::shownResults(base, sale_->pcCategory()));
    syncTabs();
    syncCart();
}

void SaleWide::syncTop(int leftWidth) {
    const bool withTop = top_ != nullptr;
    const bool side = withTop && leftWidth >= 600;
    const QString sig = QStringLiteral("%1/%2").arg(withTop).arg(side);
    // An equal signature is not enough: the search row may have been given to another parent in
    // the meantime, and then it has to be placed here again.
    if (sig == topSig_ && searchRow_ && searchRow_->parentWidget() == topBar_) return;
    topSig_ = sig;
    // A widget accepts a new layout only after the old one is gone. Deleting a layout removes its
    // items but leaves the adopted widgets alive.
    delete topBar_->layout();
    if (side) {
        auto* h = new QHBoxLayout(topBar_);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(theme::space::base);
        h->addWidget(top_);
        if (searchRow_) h->addWidget(searchRow_, 1);
    } else {
        auto* v = new QVBoxLayout(topBar_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(theme::space::md);
        if (withTop) v->addWidget(top_, 0, Qt::AlignLeft);
        if (searchRow_) v->addWidget(searchRow_);
    }
    // Changing the parent of a widget hides it, so both are shown again once they are placed.
    if (top_) top_->show();
    if (searchRow_) searchRow_->show();
}

void SaleWide::syncCategories(const QList<Product>& base) {
    const QStringList cats = sale_wide::categoriesOf(base);
    const std::optional<QString>& chosen = sale_->pcCategory();
    // True also when the chosen category does not occur in the present products, which is when
    // shownResults shows them unfiltered.
    const bool all = !chosen || !cats.contains(*chosen);
    // The names are joined by a control character that is not expected in them, so two different
    // lists do not give the same text. The choice is part of the signature because the highlighted
    // chip changes with it.
    QString sig = cats.join(QChar(0x1F)) + QLatin1Char('/') + (all ? QStringLiteral("*") : *chosen);
    if (sig == catSig_) return;
    catSig_ = sig;
    // With a single category there is nothing to choose between, so the chips and the gap above
    // them both go.
    catsShown_ = cats.size() >= 2;
    catGap_->setVisible(catsShown_);
    if (!catsShown_) {
        wideFill(catSlot_, nullptr);
        return;
    }
    QPointer<SaleState> guard(sale_);
    auto* box = new QWidget;
    auto* flow = new FlowLayout(box, 8, 8);
    auto* allChip = new DsChip(i18n::tx(QStringLiteral("Hammasi"), QStringLiteral("Все")), all, [guard] {
        if (guard) guard->_setPcCategory(std::nullopt);
    });
    allChip->setObjectName(QStringLiteral("kassaCatAll"));
    allChip->setChipHeight(36);
    flow->addWidget(allChip);
    for (int i = 0; i < cats.size(); ++i) {
        const QString c = cats[i];
        auto* chip = new DsChip(c, !all && c == *chosen, [guard, c] {
            if (guard) guard->_setPcCategory(c);
        });
        chip->setObjectName(QStringLiteral("kassaCat-%1").arg(i));
        chip->setChipHeight(36);
        flow->addWidget(chip);
    }
    auto* scroll = new CategoryScroll;
    box->setAutoFillBackground(false);
    scroll->setWidget(box);
    box->setAutoFillBackground(false);
    // A first height, before the scroll area has been laid out; its own resizeEvent corrects it to
    // the real width. The minimum of 200 covers a left column that has no useful width yet.
    scroll->setFixedHeight(qBound(36, flow->heightForWidth(qMax(200, left_->width())), 80));
    wideFill(catSlot_, scroll);
}

void SaleWide::syncArea(const QList<Product>& shown) {
    const std::optional<QString>& code = sale_->attachCode();
    // At the start both codes are empty and equal, so the flag forces a first pass, which hides
    // the unused slot.
    if (code != bannerCode_ || !bannerBuilt_) {
        bannerCode_ = code;
        bannerBuilt_ = true;
        QWidget* banner = nullptr;
        if (code) {
            QPointer<SaleState> guard(sale_);
            auto* b = new AttachBanner(*code, [guard] {
                if (guard) guard->dropAttachCode();
            });
            // The holder carries the space below the banner, so the gap disappears together with
            // it.
            auto* holder = new QWidget;
            auto* hl = wideColumn(holder);
            hl->setContentsMargins(0, 0, 0, theme::space::md);
            hl->addWidget(new GlowPulse(Glows::aWarn(), b, GlowPulse::Opts{.radius = 20.0}));
            banner = holder;
        }
        wideFill(bannerSlot_, banner);
    }
    const bool note = sale_->searchOffline() && sale_->results().isEmpty();
    // Whether the slot holds anything is itself the record of what is shown, so the card is built
    // only when the note appears and removed when it goes.
    if (note != (offlineSlot_->layout()->count() > 0)) {
        QWidget* box = nullptr;
        if (note) {
            DsCard* card = sale_views::offlineNote(sale_->screen());
            card->setObjectName(QStringLiteral("kassaWideOfflineNote"));
            card->setShadow(false);
            box = card;
        }
        wideFill(offlineSlot_, box);
    }
    QSet<int64_t> inCart;
    if (const Cart* a = sale_->active())
        for (const CartLine& l : a->lines)
            if (const auto id = l.product.id()) inCart.insert(*id);
    grid_->setItems(shown, inCart, sale_wide::gridColumns(width_));
    grid_->setVisible(!shown.isEmpty());
    const Cart* a = sale_->active();
    // A search that matched nothing says so, whether or not the cart holds goods.
    const bool bare = shown.isEmpty() && !sale_->searchOffline() && !code;
    const QString noMatch = bare ? sale_->noMatch() : QString();
    // A card appears only when the grid is empty and neither the offline note nor the attach
    // banner explains why. With goods in the cart it appears just for a search without matches;
    // otherwise the grid area stays blank.
    const bool empty = bare && (!a || a->lines.isEmpty() || !noMatch.isEmpty());
    // The text is compared as well: going from the empty-cart card to "no match", or from one
    // failed search to the next, leaves empty true and yet needs another card.
    if (empty != (emptyView_ != nullptr) || noMatch != emptyNoMatch_) {
        emptyNoMatch_ = noMatch;
        QPointer<SaleState> guard(sale_);
        emptyView_ = !empty             ? nullptr
                     : !noMatch.isEmpty() ? sale_views::noMatchCard(sale_->screen(), noMatch)
                                          : sale_views::emptyCart(sale_->screen(), [guard] {
                                                if (guard)
                                                    async::detach(guard->_openScanner(), QStringLiteral("kassa: code dialog"));
                                            });
        wideFill(emptySlot_, emptyView_);
    }
}

void SaleWide::syncTabs() {
    const CartState& st = sale_->carts();
    const Cart* a = sale_->active();
    QString sig = QString::number(a ? a->id : 0);
    // Holds what a tab displays and the order of the carts. Active cart 7, with number 1, no name
    // and three lines, gives "7|7:1::3". A changed quantity leaves the signature alone, so the
    // tabs are not rebuilt for it.
    for (const Cart& c : st.carts) sig += QStringLiteral("|%1:%2:%3:%4").arg(c.id).arg(c.no).arg(c.name).arg(c.lines.size());
    if (sig == tabsSig_) return;
    tabsSig_ = sig;
    auto* strip = new TabStrip;
    strip->setFixedHeight(48);
    TourTarget::attach(strip, QStringLiteral("kassa-carts"));
    auto* outer = new QHBoxLayout(strip);
    outer->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
    outer->setSpacing(theme::space::xxs);
    auto* scroll = wideScroll("kassaTabsScroll");
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tabs = new QWidget;
    tabs->setAutoFillBackground(false);
    auto* tr = new QHBoxLayout(tabs);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(theme::space::hair);
    QPointer<SaleState> guard(sale_);
    QWidget* activeTab = nullptr;
    for (const Cart& c : st.carts) {
        // The id is copied for the callback, since the cart itself may be gone or moved by the
        // time of the tap.
        const int64_t id = c.id;
        auto* tab = new CartTab(c, &c == a, [guard, id] {
            if (guard) guard->_selectCart(id);
        });
        // The active tab is recognised by address, which requires active() to point into this very
        // list and not to a copy.
        if (&c == a) activeTab = tab;
        tr->addWidget(tab);
    }
    tr->addStretch(1);
    scroll->setWidget(tabs);
    // The active cart shows whole, not cut under the + button.
    cart_chips::keepInView(scroll, activeTab);
    tabs->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    // At the limit the button is left out; it returns when a cart is closed, because that changes
    // the signature and rebuilds the strip.
    if (st.carts.size() < cart_chips::kMaxCarts) {
        auto* add = new DsTappable;
        add->setObjectName(QStringLiteral("kassaTabAdd"));
        add->setCursor(Qt::PointingHandCursor);
        add->setToolTip(i18n::t(QStringLiteral("newCart")));
        add->setFixedSize(40, 40);
        auto* icon = new DsIcon(QStringLiteral("add"), 22, add);
        icon->setColor(tk(this).accentStrong);
        // Centres the 22-px icon in the 40-px square: (40 - 22) / 2 = 9.
        icon->setGeometry(9, 9, 22, 22);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        add->setOnTap([guard] {
            if (guard) guard->_addCart();
        });
        outer->addWidget(add);
    }
    wideFill(tabsSlot_, strip);
}

void SaleWide::syncCart() {
    const Cart* a = sale_->active();
    const bool has = a && !a->lines.isEmpty();
    const QString name = a ? a->customerName.trimmed() : QString();
    customer_->setText(name.isEmpty() ? i18n::tx(QStringLiteral("Mijoz tanlanmagan"), QStringLiteral("Клиент не выбран"))
                                      : name);
    clearPill_->setVisible(has);
    linesScroll_->setVisible(has);
    emptyText_->setVisible(!has);

    // Newest first; a line keeps its row (and the box being edited) by its key.
    // Of one product twice, the first line is shown where the last is.
    QStringList keys;
    // These pointers lead into the cart's own list, so the cart must not change before the row
    // loop below has finished.
    QList<const CartLine*> shown;
    QSet<QString> keySet;
    if (has) {
        QHash<int64_t, const CartLine*> firstOf;
        firstOf.reserve(a->lines.size());
        for (const CartLine& l : a->lines)
            if (!firstOf.contains(l.product.id().value_or(0))) firstOf.insert(l.product.id().value_or(0), &l);
        // Walks from the newest line back and skips keys already seen. For products 5, 8, 5 the
        // rows are 5, then 8, and row 5 shows the quantity of the first line. Lines without a
        // product id all count as id 0 and share one row.
        for (int i = int(a->lines.size()) - 1; i >= 0; --i) {
            const int64_t pid = a->lines[i].product.id().value_or(0);
            // The cart's id is part of the key, so switching carts replaces the rows even for a
            // product that is in both.
            const QString key = QStringLiteral("qtyc-%1-%2").arg(a->id).arg(pid);
            if (keySet.contains(key)) continue;
            keySet.insert(key);
            keys << key;
            shown << firstOf.value(pid);
        }
    }
    for (auto it = lines_.begin(); it != lines_.end();) {
        // A row stays only if its key is still wanted and its widget still exists; an entry whose
        // widget is gone is erased like an outdated one.
        if (keySet.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        if (CompactLine* gone = it.value()) {
            gone->hide();
            gone->setParent(nullptr);
            // The row's own minus button may have removed the line and still be running, so its
            // deletion is put off.
            gone->deleteLater();
        }
        it = lines_.erase(it);
    }
    auto* lay = static_cast<QVBoxLayout*>(linesList_->layout());
    QPointer<SaleState> guard(sale_);
    for (int i = 0; i < keys.size(); ++i) {
        const CartLine& l = *shown[i];
        CompactLine* row = lines_.value(keys[i]);
        if (!row) {
            // The callbacks keep the product id and not the line, whose address is good only for
            // this call.
            const int64_t pid = l.product.id().value_or(0);
            row = new CompactLine(keys[i], l, [guard, pid](int d) {
                if (guard) guard->_changeQty(pid, d);
            }, [guard, pid](double q) {
                if (guard) guard->_setQty(pid, q);
            });
            lines_.insert(keys[i], row);
        }
        // The active cart cannot be null here: without one there are no keys and the loop does not
        // run.
        row->setLine(l, sale_->_priceNote(a->id, l.product.id().value_or(0)));
        // Only a row out of its place moves: a new line on top moves none of the others.
        QLayoutItem* at = i < lay->count() ? lay->itemAt(i) : nullptr;
        // Places before i are already right, so each row is compared with what stands at its own
        // index. When C joins A and B on top, C is inserted at 0 and the others are then found at
        // 1 and 2, untouched; the stretch stays last.
        if (!at || at->widget() != row) {
            lay->removeWidget(row);
            lay->insertWidget(i, row);
        }
        if (row->isHidden()) row->show();
    }
    lineOrder_ = keys;
    // One figure per unit: kilograms are not pieces. An empty cart holds no goods of any unit.
    QList<QPair<QString, double>> qtys;
    // Counts every line, including a second line of the same product that has no row of its own,
    // so the figure covers the whole cart.
    if (a)
        for (const CartLine& l : a->lines) qtys.append({productUnit(l.product), l.qty});
    qty_->setText(qtys.isEmpty() ? sale_wide::pcQtyLabel({}) + QLatin1Char(' ') +
                                       i18n::tx(QStringLiteral("ta tovar"), QStringLiteral("поз."))
                                 : units::totalsText(qtys));
    total_->setText(i18n::fmt(double(a ? carts::cartTotal(*a) : 0)));
}

// ---- the sale screen's wide layout, as the screen places it -----------------------

void SaleMode::_pcLayout(int width) {
    // The grid's first load, after this frame and only while the screen is shown.
    if (!state_->pcAll() && !state_->pcAllLoading()) state_->_queueProductReload();
    // Works without the catalogue too: until it has loaded, pcBase supplies an empty list and the
    // area is laid out around it.
    wideView_->sync(width);
    // The layout's own focus: the keys answer as long as nothing else of the page holds the focus.
    QWidget* focus = QApplication::focusWidget();
    // The shortcuts answer only while the focus is inside the wide view. It is taken when no
    // widget has it or when it lies in another window; a field in this window keeps it.
    if (isVisible() && (!focus || focus->window() != window())) wideView_->setFocus();
}

void SaleMode::_goCheckout() {
    // Does nothing in the narrow layout or before the wide view has been built.
    if (!wideView_ || !wide_) return;
    QWidget* panel = wideView_->payPanel();
    // Looks for the scroll area that moves the panel. The first loop does not stop at a hit, so it
    // ends with the outermost area inside this screen; only if there is none does the second
    // search above the screen, and that one takes the nearest.
    QScrollArea* area = nullptr;
    for (QWidget* w = panel->parentWidget(); w && w != this; w = w->parentWidget())
        if (auto* a = qobject_cast<QScrollArea*>(w)) area = a;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        if (auto* a = qobject_cast<QScrollArea*>(w)) area = a;
    if (!area || !area->widget()) return;
    // Ease-out cubic over 300 ms to the panel's top, 5 % down the view.
    QScrollBar* bar = area->verticalScrollBar();
    // mapTo needs an ancestor of the panel as its target; the area was found by climbing the
    // panel's parents, so its content is one.
    const int top = panel->mapTo(area->widget(), QPoint(0, 0)).y();
    // With the panel at 900 and a viewport 800 px high the target is 900 - 40 = 860, held within
    // the bar's range so that the animation does not aim past the end.
    const int target = qBound(bar->minimum(), top - int(area->viewport()->height() * 0.05), bar->maximum());
    const int from = bar->value();
    if (target == from) return;
    // An earlier run is dropped first, or two animations would pull the bar at the same time. The
    // new one starts from wherever the bar stands now.
    delete payScroll_;
    // The page may be closed within the 300 ms, and the bar with it.
    QPointer<QScrollBar> b(bar);
    payScroll_ = new decor::OneShot(std::chrono::milliseconds(300), [b, from, target](double v) {
        if (!b) return;
        // Fast at first, then slowing: halfway through the time, e = 1 - 0.125 = 0.875, so a
        // scroll from 0 to 400 already stands at 350. At v = 1 it lands exactly on the target.
        const double e = 1 - std::pow(1 - v, 3);
        b->setValue(from + int(std::lround((target - from) * e)));
    }, this);
    payScroll_->start();
}
