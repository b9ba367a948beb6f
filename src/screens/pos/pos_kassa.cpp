/*
 * Draws the cashier's working screen, with the product catalog on the left and the cart panel on
 * the right, and turns taps into calls on a PosController. The controller owns the data: its
 * changed signal runs PosKassa::refresh(), which makes both halves read the state again, and the
 * widgets keep copies just for painting. The product grid and the cart lines are list views whose
 * delegates draw by hand, so painting and hit testing share one geometry function in each list.
 * Refreshes compare before they rebuild, which lets running animations survive, and widgets they
 * replace go through retire().
 */
#include "screens/pos/pos_kassa.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_bargain.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_views.h"
#include "screens/pos/pos_voice.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/common_views.h"
#include "ui/frames.h"
#include "ui/image_cache.h"
#include "ui/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
using namespace pos_ui;

namespace {

// The literals reach this as UTF-8 bytes, so both are decoded before i18n::tx() gets them;
// Cyrillic text would be garbled otherwise.
QString ktx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Blends channel by channel, alpha included, with t clamped so that a value outside 0 to 1 cannot
// give an invalid colour. A red of 0.2 against 0.6 at t = 0.25 gives 0.3.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// Fills a path, so the painter's pen and brush play no part and stay as they were. Antialiasing is
// left to the caller, who must have set it for smooth corners.
void fillRound(QPainter& p, const QRectF& r, qreal radius, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// Out of the tree at once, deleted later: the tap that got here may be inside it.
void retire(QWidget* w) {
    // Null is a no-op, so a caller may retire a member that holds no widget yet.
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// An icon centred on a square of a fill (the catalog's voice and scan buttons).
PosTap* squareButton(const Icon& icon, const QString& name, DsTap tap) {
    // The fill is looked up once and captured by value, so the button keeps the colour it was
    // built with.
    const QColor fill = tk().accentSoft;
    auto* face = new PaintedBox([fill](QPainter& p, const QRectF& r) { fillRound(p, r, 14, fill); });
    face->setFixedSize(48, 48);
    pos_ui::posRow(face)->addWidget(new PosIcon(icon, 24, tk().accentStrong), 0, Qt::AlignCenter);
    auto* b = new PosTap(face, std::move(tap), 0.94);
    b->setObjectName(name);
    return b;
}

// Icon strokes written as shape strings: a rounded rectangle with a circle in its middle, used on
// the pay button.
const Icon kBanknote{QStringLiteral("rect:2,6,20,12,2"), QStringLiteral("circle:12,12,2.5")};

// The texts the keyword rows look for, in their order, with the shape each gives.
struct KeywordRow {
    // An index into the array in posShape(): 0 bottle, 1 bread, 2 box, 3 sack, 4 can, 5 fruit.
    int shape;
    QStringList words;
};
const QList<KeywordRow>& keywordRows() {
    // Order matters: posShapeIndex() takes the first word found, going down the rows, so a text
    // that matches two rows gets the shape of the upper one. The words must be lower case, since
    // the text is lowered before the search. The space in "un " keeps it from matching the start
    // of a longer word, while a category named just "un" still matches because a space follows the
    // category in the searched text.
    static const QList<KeywordRow> rows = {
        {0, {QStringLiteral("ichimlik"), QStringLiteral("suv"), QStringLiteral("cola"), QStringLiteral("fanta"),
             QStringLiteral("sharbat"), QStringLiteral("напит")}},
        {1, {QStringLiteral("non"), QStringLiteral("lepyoshka"), QStringLiteral("хлеб"), QStringLiteral("patir")}},
        {2, {QStringLiteral("sut"), QStringLiteral("qatiq"), QStringLiteral("kefir"), QStringLiteral("молок"),
             QStringLiteral("tvorog")}},
        {5, {QStringLiteral("meva"), QStringLiteral("sabzavot"), QStringLiteral("olma"), QStringLiteral("pomidor"),
             QStringLiteral("фрукт"), QStringLiteral("овощ")}},
        {4, {QStringLiteral("konserva"), QStringLiteral("tushonka"), QStringLiteral("консерв")}},
        {3, {QStringLiteral("guruch"), QStringLiteral("shakar"), QStringLiteral("un "), QStringLiteral("bakaleya"),
             QStringLiteral("крупа")}},
    };
    return rows;
}

// The name in up to `lines` lines, word by word; the last line takes the rest, cut.
QStringList tileNameLines(const QString& text, const QFont& font, qreal width, int lines) {
    // Words are added to a line while they fit. With two lines and room for "A B", the name "A B C
    // D" gives "A B" and then "C D"; if "C D" were too wide it would end in an ellipsis.
    const QFontMetricsF fm(font);
    // A single line, or a text that fits whole, needs no splitting; elidedText() returns a text
    // that fits unchanged.
    if (lines <= 1 || fm.horizontalAdvance(text) <= width) return {fm.elidedText(text, Qt::ElideRight, width)};
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList out;
    QString line;
    qsizetype i = 0;
    // Stops one line short of the limit, because the last line is put together below from whatever
    // is left.
    for (; i < words.size() && out.size() < lines - 1; ++i) {
        const QString next = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        // The first word of a line is taken even when it is too wide by itself. Without that test
        // an empty line would be put out before it.
        if (fm.horizontalAdvance(next) <= width || line.isEmpty()) {
            line = next;
        } else {
            out << fm.elidedText(line, Qt::ElideRight, width);
            line = words[i];
        }
    }
    // At this point line holds words that are not in the output yet, often the one that did not
    // fit the line before, so it has to open the last line.
    QStringList rest{line};
    for (; i < words.size(); ++i) rest << words[i];
    out << fm.elidedText(rest.join(QLatin1Char(' ')).trimmed(), Qt::ElideRight, width);
    return out;
}

} // namespace

// ---- rules -----------------------------------------------------------------------------------

namespace pos_kassa {

// A product without a unit counts as "dona". The stock text, the cart line and the fallback shape
// go through here, so they agree on the unit.
QString unitOf(const Product& p) { return p.sN("unit").value_or(QStringLiteral("dona")); }

// Zero, a negative stock and NaN all fail the comparison and read as sold out.
QString posStockText(const Product& p) {
    const double stock = p.stock();
    if (stock > 0) return units::qtyText(stock) + QLatin1Char(' ') + units::unitName(unitOf(p));
    return ktx("qolmadi", "нет");
}

// Uses the same test as posStockText(), so the sold-out text and the sold-out colour come
// together. A stock of 5 is still a warning, 5.5 is not.
QColor posStockColor(const Product& p, const AppTokens& t) {
    const double stock = p.stock();
    if (!(stock > 0)) return t.badStrong;
    if (stock <= 5) return t.warnStrong;
    return t.muted;
}

// A polynomial hash by 31 over UTF-16 units, cut to 31 bits at each step. The sum is done in 64
// bits, where a 31-bit value times 31 cannot overflow. "ab" gives 97 * 31 + 98 = 3105. The same
// text gives the same number each time, so a product keeps its shape between runs.
uint32_t posShapeHash(const QString& text) {
    uint64_t h = 0;
    for (const QChar c : text) h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return uint32_t(h);
}

// Keywords in the category or the name decide first. With no match the hash of category and unit
// decides, so such products of one category and unit share a shape whatever their names are.
int posShapeIndex(const Product& p) {
    const QString category = p.category().value_or(QString());
    const QString hay = (category + QLatin1Char(' ') + p.name()).toLower();
    for (const KeywordRow& row : keywordRows())
        for (const QString& w : row.words)
            if (hay.contains(w)) return row.shape;
    const QString unit = unitOf(p);
    const uint32_t h = posShapeHash(category + unit);
    // Goods sold in fractions get a sack or a fruit, the rest any of the six. A hash of 3105 is
    // odd and gives 5 (fruit) for a fractional unit; for a whole one 3105 % 6 = 3 gives the sack.
    if (units::isFractional(unit)) return h % 2 == 0 ? 3 : 5;
    return int(h % 6);
}

const ArtShape& posShape(const Product& p) {
    // The order is tied to the numbers in keywordRows() and posShapeIndex(): moving an entry
    // changes the pictures of products. Both sources stay within 0 to 5, so the lookup needs no
    // range check.
    static const ArtShape* shapes[] = {&art::bottle, &art::bread, &art::box, &art::sack, &art::can, &art::fruit};
    return *shapes[posShapeIndex(p)];
}

// Rounds the line sum to a whole number, halves away from zero: 999 * 1.5 = 1498.5 becomes 1499.
int64_t jsRoundLine(const CartLine& line) {
    const double v = carts::productLinePrice(line.product) * line.qty;
    // Converting NaN or infinity to an integer is undefined in C++, so such a sum is shown as 0.
    if (!std::isfinite(v)) return 0;
    return int64_t(std::round(v));
}

QList<CategoryTab> categoryTabs(const PosController& c) {
    // The first tab has an empty key, which stands for no filter, and counts the whole product
    // list. For the other tabs the category's name is both key and label.
    QList<CategoryTab> out{{QString(), ktx("Hammasi", "Все"), int(c.products().size())}};
    for (const auto& [name, count] : c.categories()) out.push_back({name, name, count});
    return out;
}

} // namespace pos_kassa

using namespace pos_kassa;

// ---- motion ----------------------------------------------------------------------------------

PosLookTween::PosLookTween(QWidget* host, int durationMs, double initial)
    : QObject(host), host_(host), to_(initial), value_(initial) {
    // A tick reads from_ and to_ as they stand at that moment, so to() has just to set them and
    // start the run. The easing is applied to the progress, not to the value.
    run_ = new decor::OneShot(std::chrono::milliseconds(durationMs), [this](double v) {
        value_ = from_ + (to_ - from_) * anim::Curve::easeInOut()(v);
        if (host_) host_->update();
    }, this);
}

bool PosLookTween::running() const { return run_->running(); }

// Moves the value towards a target and repaints the host on the way. The painting code reads
// value() and needs to know nothing of the animation.
void PosLookTween::to(double target) {
    // Refreshes pass the same target again and again; leaving here keeps them from restarting a
    // run that is already on its way there.
    if (target == to_) return;
    // A hidden host, or one with reduced motion, takes the target at once. The run is stopped
    // first, so that a late tick cannot write an older value over it.
    if (!host_ || !host_->isVisible() || anim::reduceMotion(host_)) {
        run_->stop();
        from_ = to_ = value_ = target;
        if (host_) host_->update();
        return;
    }
    // Starts from where the value is now, not from the old target. A turn back at 0.4 on the way
    // to 1 runs from 0.4 to 0 without a jump.
    from_ = value_;
    to_ = target;
    run_->start();
}

// ---- the tile model --------------------------------------------------------------------------

int PosTileModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PosTileModel::data(const QModelIndex& index, int role) const {
    const Product* p = at(index.row());
    // An invalid index has row -1, for which at() gives null, so one check covers it along with
    // rows past the end.
    if (!p || index.model() != this) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return p->name();
    case ProductIdRole: return QVariant::fromValue<qlonglong>(p->id().value_or(0));
    case ObjectNameRole: return QStringLiteral("posTile-") + QString::number(p->id().value_or(0));
    default: return {};
    }
}

// When the same ids come in the same order, the products are swapped in place and just dataChanged
// goes out, which leaves the view's scroll position alone. Any other list is a full model reset.
void PosTileModel::setProducts(const QList<Product>& products) {
    bool same = products.size() == rows_.size();
    // The loop condition tests same first, so lists of different length are not compared and
    // rows_[i] stays in range.
    for (qsizetype i = 0; same && i < products.size(); ++i) same = products[i].id() == rows_[i].id();
    if (!same) {
        beginResetModel();
        rows_ = products;
        endResetModel();
        return;
    }
    rows_ = products;
    // An empty list has no first and last index to announce.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

// The pointer goes into rows_ and is good until the next setProducts(). Copy the product before
// calling anything that may refresh the grid.
const Product* PosTileModel::at(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }

int PosTileModel::rowOf(int64_t productId) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].id() == productId) return int(i);
    return -1;
}

// ---- the grid --------------------------------------------------------------------------------

namespace {
// Room around the tiles for their shadows inside the grid's own area.
constexpr int kGridPad = 6;
constexpr int kPopMs = 360;
constexpr int kOutlineMs = 180;
} // namespace

// The grid is an ordinary list view that flows left to right and wraps, with cells sized by the
// delegate through cellSize(). It takes no focus and allows no editing.
PosTileGrid::PosTileGrid(PosController* controller, QWidget* parent)
    : PaintedListView(Options{.focusable = false, .editTriggers = false}, parent), controller_(controller),
      model_(new PosTileModel(this)) {
    setObjectName(QStringLiteral("posKassaGrid"));
    setModel(model_);
    setItemDelegate(new PosProductTile(this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // The gap between tiles is part of the cell, see cellSize(), so the view must add none of its
    // own.
    setSpacing(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A picture that arrives repaints the whole viewport rather than looking up which tiles wanted
    // it. The viewport is the connection's context, so the connection ends with it.
    connect(&ImageCache::instance(), &ImageCache::ready, viewport(), [this] { viewport()->update(); });
}

QSize PosTileGrid::cellSize() const {
    // A pixel to spare: the list wraps an item that touches its edge.
    const int w = viewport()->width() - 2 * kGridPad;
    // With an inner width of 600 and four columns, say, a cell is 599 / 4 = 149 wide and four of
    // them take 596. The lower bound of 1 keeps the size valid while the viewport is still too
    // narrow for the padding.
    return {qMax(1, (w - 1) / kColumns), kTileHeight + kGap};
}

// Gives the rectangle that is both painted and tapped, in viewport coordinates. The height
// position comes from the view's layout, so scrolling is included, but the horizontal one is
// worked out from the column. An unknown row gives an empty rectangle, which contains no point.
QRect PosTileGrid::tileRect(int row) const {
    const QModelIndex idx = model_->index(row, 0);
    if (!idx.isValid()) return {};
    const QRect cell = visualRect(idx);
    if (!cell.isValid()) return {};
    const double inner = viewport()->width() - 2 * kGridPad;
    // With an inner width of 600, four columns and a gap of 12, say, a tile is (600 - 36) / 4 =
    // 141 wide and a new one starts every 153 pixels. The tiles thus fill the width edge to edge,
    // which the narrower cells do not.
    const double tw = std::max(1.0, (inner - (kColumns - 1) * kGap) / kColumns);
    // Relies on the view wrapping after exactly kColumns items, which cellSize() arranges.
    const int col = row % kColumns;
    const double x = kGridPad + col * (tw + kGap);
    return QRect(int(std::lround(x)), cell.top() + kGridPad, int(std::floor(tw)), kTileHeight);
}

void PosTileGrid::resizeEvent(QResizeEvent* e) {
    PaintedListView::resizeEvent(e);
    // The tiles take their width from the viewport: lay them out again.
    scheduleDelayedItemsLayout();
}

// Creates the animation state of a product on first use. Treat the reference as short-lived: it
// points into runs_, and refresh() is done with it before it adds the next product's.
PosTileGrid::Run& PosTileGrid::runOf(int64_t productId) {
    auto it = runs_.find(productId);
    if (it != runs_.end()) return *it;
    Run r;
    r.outline = new PosLookTween(viewport(), kOutlineMs, 0);
    return *runs_.insert(productId, r);
}

// Takes the visible products into the model, then compares the cart's quantities with those last
// shown to decide what should move. It can be called as often as wanted, since unchanged
// quantities start nothing.
void PosTileGrid::refresh() {
    if (!controller_) return;
    const QList<Product> shown = controller_->visible();
    model_->setProducts(shown);
    // Without motion, or while the grid is hidden, the new quantities are taken over with no
    // animation.
    const bool still = anim::reduceMotion(this) || !isVisible();
    // Every product with a line, shown or not: a badge comes back with the right quantity.
    QSet<int64_t> seen;
    for (const Product& p : controller_->products()) {
        const int64_t id = p.id().value_or(0);
        // An id that occurs twice is handled once; products without an id all fall under 0.
        if (seen.contains(id)) continue;
        seen.insert(id);
        const double qty = controller_->qtyOf(id);
        const bool known = runs_.contains(id);
        // A product that was not in the cart before and is not in it now gets no entry, so runs_
        // holds just those that have been in a cart. Entries stay when the quantity drops to zero,
        // because the outline still has to fade out.
        if (!known && qty <= 0) continue;
        Run& r = runOf(id);
        if (!known) {
            // A view that just came shows the cart as it is.
            r.qty = still ? qty : 0;
            if (still) r.outline->to(qty > 0 ? 1 : 0);
        }
        if (qty != r.qty) {
            // The badge pops just between two quantities above zero. Going from 1 to 2 pops; going
            // from 0 to 1 fades the outline in, and from 2 to 0 the badge goes at once while the
            // outline fades.
            if (r.qty > 0 && qty > 0 && !still) {
                if (!r.pop) {
                    // Captures the id and looks the entry up at each tick. A captured reference
                    // could go stale when another product is inserted into runs_.
                    r.pop = new decor::OneShot(std::chrono::milliseconds(kPopMs), [this, id](double v) {
                        auto at = runs_.find(id);
                        if (at != runs_.end()) at->popAt = PopOnChange::scaleAt(v);
                        viewport()->update();
                    }, this);
                }
                r.pop->start();
            }
            r.qty = qty;
        }
        // Runs for unchanged quantities too, which costs nothing because PosLookTween::to()
        // ignores a target it already has.
        r.outline->to(qty > 0 ? 1 : 0);
    }
    viewport()->update();
}

// The delegate reads a product's look from here at each paint. Once the pop has ended the scale is
// exactly 1, whatever its last tick left in popAt.
PosTileGrid::Motion PosTileGrid::motionOf(int64_t productId) const {
    auto it = runs_.constFind(productId);
    if (it == runs_.constEnd()) return {};
    return Motion{it->qty, it->pop && it->pop->running() ? it->popAt : 1.0, it->outline->value()};
}

bool PosTileGrid::moving(int64_t productId) const {
    auto it = runs_.constFind(productId);
    return it != runs_.constEnd() && ((it->pop && it->pop->running()) || it->outline->running());
}

void PosTileGrid::mousePressEvent(QMouseEvent* e) {
    // A press with any button drops the one before, so a right click during a held left button
    // cancels the tap.
    pressed_ = -1;
    if (e->button() == Qt::LeftButton) {
        // A tile starts further right than its cell, by more from column to column, so a point may
        // lie in one cell and on the tile of the cell before. The rows next to the hit are
        // therefore tested too, against the tiles' real rectangles.
        const QModelIndex idx = indexAt(e->position().toPoint());
        // The gap between tiles takes no taps.
        for (const int row : {idx.row(), idx.row() - 1, idx.row() + 1})
            if (row >= 0 && tileRect(row).contains(e->position().toPoint())) pressed_ = row;
        viewport()->update();
    }
    PaintedListView::mousePressEvent(e);
}

void PosTileGrid::mouseReleaseEvent(QMouseEvent* e) {
    // The row is taken out and cleared before anything else runs, so the repaint shows the tile
    // released even if the tap is refused below.
    const int row = pressed_;
    pressed_ = -1;
    viewport()->update();
    PaintedListView::mouseReleaseEvent(e);
    // A tap counts when the left button comes up on the tile it went down on. Sliding to a
    // neighbour or into the gap ends in nothing.
    if (e->button() != Qt::LeftButton || row < 0 || !tileRect(row).contains(e->position().toPoint())) return;
    const Product* p = model_->at(row);
    if (!p) return;
    // A copy: the tap may change the rows.
    const Product product = *p;
    emit tileTapped(product);
}

// Leaving the grid drops the press, so no tile stays drawn as held down.
void PosTileGrid::leaveEvent(QEvent* e) {
    PaintedListView::leaveEvent(e);
    if (pressed_ >= 0) {
        pressed_ = -1;
        viewport()->update();
    }
}

// ---- the tile --------------------------------------------------------------------------------

ToneColors PosProductTile::tone(const Product& p, const AppTokens& t) {
    const int64_t id = p.id().value_or(0);
    // The C++ remainder keeps the sign of the id, hence the second step: -3 % 4 is -3, plus 4 is
    // 1, and 1 % 4 stays 1. The tone depends on the id alone, so a product keeps it wherever it
    // stands in the grid.
    switch (((id % 4) + 4) % 4) {
    case 1: return {t.bad, t.bad, t.badSoft};
    case 2: return {t.warn, t.warn, t.warnSoft};
    case 3: return {t.ok, t.ok, t.okSoft};
    default: return {t.accent, t.accent, t.accentSoft};
    }
}

QSize PosProductTile::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return grid_->cellSize(); }

// Draws a tile from back to front: shadow, ground, cart outline, picture, quantity badge, then the
// texts.
void PosProductTile::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const Product* prod = grid_->tiles()->at(index.row());
    if (!prod) return;
    const AppTokens& t = tk(qobject_cast<const QWidget*>(opt.widget));
    // The rectangle comes from the grid and not from opt.rect, so that what is drawn is what
    // mousePressEvent() tests.
    const QRectF box = grid_->tileRect(index.row());
    if (box.isEmpty()) return;
    const int64_t id = prod->id().value_or(0);
    const PosTileGrid::Motion m = grid_->motionOf(id);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre and back makes the tile shrink around its middle. The
    // transform stays until the final restore(), so shadow and texts shrink along.
    if (grid_->pressedRow() == index.row()) {
        p->translate(box.center());
        p->scale(0.97, 0.97);
        p->translate(-box.center());
    }
    constexpr qreal radius = 20;
    theme::paintShadows(*p, box, radius, t.cardShadow);
    fillRound(*p, box, radius, t.surface);
    // The outline fades by its alpha. The pen is 2 wide and centred on its path, so the path is
    // moved in by 1 to keep the stroke inside the tile.
    if (m.outline > 0) {
        QColor c = t.accent;
        c.setAlphaF(float(c.alphaF() * m.outline));
        p->setPen(QPen(c, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    // The picture area.
    const ToneColors tn = tone(*prod, t);
    const QRectF pic(box.left() + 8, box.top() + 8, box.width() - 16, 96);
    QPainterPath picClip;
    picClip.addRoundedRect(pic, theme::radius::xxl, theme::radius::xxl);
    // A save of its own for the clip: the restore() after the picture lifts it, and the badge is
    // drawn unclipped.
    p->save();
    p->setClipPath(picClip);
    p->fillPath(picClip, tn.soft);
    // There are four outcomes: a loaded picture, the name's initial when loading has failed, just
    // the toned ground while the picture is on its way, and a drawn shape when the product has no
    // picture address. The cache's ready signal repaints the waiting case.
    const std::optional<QString> url = Api::imageUrl(prod->imageUrl());
    if (url && !url->isEmpty()) {
        // The square is at most 80 and keeps 8 pixels of the picture area free. In a tile 90 wide
        // the area is 74 by 96, which gives 66.
        const qreal s = std::min<qreal>(80, std::min(pic.width(), pic.height()) - 8);
        const QRectF sq(pic.center().x() - s / 2, pic.center().y() - s / 2, s, s);
        const std::optional<QPixmap> img = ImageCache::instance().get(*url, 240);
        if (img && !img->isNull()) ProductThumb::paintSquare(*p, sq, &*img, QString(), t);
        else if (ImageCache::instance().failed(*url))
            ProductThumb::paintSquare(*p, sq, nullptr, ProductThumb::initial(prod->name()), t);
    } else {
        const qreal s = std::min<qreal>(64, std::min(pic.width(), pic.height()) - 8);
        // In a very narrow tile the size can drop to zero or below, and then no shape is drawn.
        if (s > 0) {
            p->save();
            p->translate(pic.center().x() - s / 2, pic.center().y() - s / 2);
            ArtPainter(posShape(*prod), tn.strong, t.surface).paint(*p, QSizeF(s, s));
            p->restore();
        }
    }
    p->restore();

    // The quantity badge while the product is in the active cart.
    if (m.qty > 0) {
        const QString q = units::qtyText(m.qty);
        const QFont f = DsType::font(13, 800, true);
        // The width follows the text but is no less than the height of 26, so a short quantity
        // gives a circle. A text 8 wide takes 26, one 30 wide takes 46. The upper bound keeps the
        // badge inside the picture area, and the text is then cut.
        const qreal w = std::min(pic.width() - 12, std::max<qreal>(26, QFontMetricsF(f).horizontalAdvance(q) + 16));
        const QRectF badge(pic.right() - 6 - w, pic.top() + 6, w, 26);
        p->save();
        p->translate(badge.center());
        p->scale(m.pop, m.pop);
        p->translate(-badge.center());
        fillRound(*p, badge, 13, t.accent);
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(badge, Qt::AlignCenter, QFontMetricsF(f).elidedText(q, Qt::ElideRight, badge.width() - 8));
        p->restore();
    }

    // The name, the price and the stock. A narrow tile gives them room before
    // it cuts them: the price steps down the type scale, the stock takes a line
    // of its own and the name a second one.
    const qreal pad = box.width() < 150 ? 8 : 12;
    const qreal left = box.left() + pad, width = box.width() - 2 * pad;
    const QString price = i18n::group(carts::productLinePrice(*prod));
    const QString stock = posStockText(*prod);
    QFont priceFont = DsType::font(16, 800, true);
    // The width is tested before a step down is made, so size 11 is taken without a test; if the
    // price is too wide even then, elidedText() cuts it when it is drawn.
    for (const qreal size : {15.0, 14.0, 13.0, 12.0, 11.0}) {
        if (QFontMetricsF(priceFont).horizontalAdvance(price) <= width) break;
        priceFont = DsType::font(size, 800, true);
    }
    const QFont stockFont = DsType::font(13, 600);
    const qreal priceW = std::min(width, QFontMetricsF(priceFont).horizontalAdvance(price));
    // The stock moves below the price when it does not fit beside it with a gap of 8. With 125
    // pixels of width and a price of 70 there are 47 left, so a stock text of 50 goes on its own
    // line.
    const bool ownLine = width - priceW - 8 < QFontMetricsF(stockFont).horizontalAdvance(stock);
    const QFont nameFont = DsType::font(ownLine ? 14 : 15, 700);
    const QStringList name = tileNameLines(prod->name(), nameFont, width, ownLine ? 2 : 1);
    const qreal nameLine = ownLine ? 18 : 22;
    const qreal nameTop = pic.bottom() + (ownLine ? 6 : 12);
    p->setPen(t.text);
    p->setFont(nameFont);
    for (int i = 0; i < name.size(); ++i)
        p->drawText(QRectF(left, nameTop + i * nameLine, width, nameLine), Qt::AlignLeft | Qt::AlignVCenter, name[i]);
    // Both layouts end the price row at the same height. Counted from the tile's top, the picture
    // ends at 104; with two name lines the row runs from 110 + 36 + 2 = 148 to 168, otherwise from
    // 116 + 30 = 146 to 168. The second name line is reserved even when the name needs one.
    const QRectF priceRow(left, ownLine ? nameTop + 2 * nameLine + 2 : nameTop + 30, width, ownLine ? 20 : 22);
    p->setFont(priceFont);
    p->drawText(priceRow, Qt::AlignLeft | Qt::AlignBottom,
                QFontMetricsF(priceFont).elidedText(price, Qt::ElideRight, width));
    p->setFont(stockFont);
    p->setPen(posStockColor(*prod, t));
    if (ownLine) {
        p->drawText(priceRow.translated(0, 20), Qt::AlignLeft | Qt::AlignBottom,
                    QFontMetricsF(stockFont).elidedText(stock, Qt::ElideRight, width));
    } else {
        // On the price's baseline: both bottoms meet less the fonts' descents.
        const qreal drop = QFontMetricsF(priceFont).descent() - QFontMetricsF(stockFont).descent();
        // Descents of 5 for the price and 4 for the stock give a drop of 1, so the stock's box
        // ends a pixel higher and both baselines lie 5 above the row's bottom.
        const QRectF stockBox(left + priceW + 8, priceRow.top(), width - priceW - 8, priceRow.height() - drop);
        p->drawText(stockBox, Qt::AlignRight | Qt::AlignBottom,
                    QFontMetricsF(stockFont).elidedText(stock, Qt::ElideRight, stockBox.width()));
    }
    p->restore();
}

// ---- the category tabs -----------------------------------------------------------------------

namespace {

// The painted face of a category tab: the label, then the paler count. A single look value from 0
// to 1 drives ground, border and ink together, so the tab cannot end up half switched.
class CategoryFace : public QWidget {
public:
    CategoryFace(const CategoryTab& tab, bool picked) : label_(tab.label), count_(QString::number(tab.count)) {
        // Starts at the picked state, so a tab that is built as picked does not animate into it.
        look_ = new PosLookTween(this, 200, picked ? 1 : 0);
        setFixedHeight(40);
        // 16 pixels on either side make the 32, and 6 separate label and count. paintEvent() uses
        // the same offsets and font, so change them together.
        const qreal w = QFontMetricsF(font_()).horizontalAdvance(label_) + 6 +
                        QFontMetricsF(font_()).horizontalAdvance(count_) + 32;
        setFixedWidth(int(std::ceil(w)));
    }
    void setPicked(bool on) { look_->to(on ? 1 : 0); }
    PosLookTween* look() const { return look_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        const double v = look_->value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        fillRound(p, r, 14, mix(t.surface, t.text, v));
        p.setPen(QPen(mix(t.line, t.text, v), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, theme::radius::xxl, theme::radius::xxl);
        // The ink runs the opposite way to the ground, from text colour to surface colour, which
        // keeps the two apart at either end.
        const QColor ink = mix(t.text, t.surface, v);
        const QFont f = font_();
        p.setFont(f);
        const qreal lw = QFontMetricsF(f).horizontalAdvance(label_);
        p.setPen(ink);
        p.drawText(QRectF(16, 0, lw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
        p.setOpacity(0.75);
        p.drawText(QRectF(16 + lw + 6, 0, width() - lw - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, count_);
    }

private:
    static QFont font_() { return DsType::font(15, 700); }
    QString label_, count_;
    PosLookTween* look_;
};

} // namespace

PosTabStrip::PosTabStrip(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    // The effect must be set before updateFade() runs, because that method fetches it back with an
    // unchecked cast.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    updateFade();
}

// Fades both ends of the strip with an opacity mask. The stops are fractions of the width, so the
// mask has to be built again after a resize to keep the fades the same number of pixels wide.
void PosTabStrip::updateFade() {
    auto* fx = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // The lower bound keeps the left stop before the right one in a strip narrower than both
    // fades. Being a qreal, w also makes the divisions below fractional.
    const qreal w = std::max(width(), kFadeLeft + kFadeRight + 1);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(kFadeLeft / w, Qt::black);
    g.setColorAt(1 - kFadeRight / w, Qt::black);
    g.setColorAt(1, Qt::transparent);
    fx->setOpacityMask(QBrush(g));
}

void PosTabStrip::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    updateFade();
}

// Lets an ordinary vertical wheel move the tabs sideways: the axis with the larger turn wins. A
// usual notch of 120 moves the strip by 60 pixels. The event is accepted so that no parent scrolls
// as well.
void PosTabStrip::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    e->accept();
}

// ---- the catalog -----------------------------------------------------------------------------

PosCatalog::PosCatalog(PosController* controller, std::function<void()> onScan, QWidget* parent)
    : QWidget(parent), controller_(controller), onScan_(std::move(onScan)) {
    setObjectName(QStringLiteral("posCatalog"));
    auto* col = pos_ui::posColumn(this, QMargins(10, 0, 10, 10), 4);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("posCatalogBar"));
    bar->setFixedHeight(56);
    auto* row = pos_ui::posRow(bar, QMargins(6, 0, 6, 0), 8);
    strip_ = new PosTabStrip;
    strip_->setObjectName(QStringLiteral("posCategoryStrip"));
    strip_->setFixedHeight(48);
    tabRow_ = new QWidget;
    tabRow_->setAttribute(Qt::WA_TranslucentBackground);
    // The side margins equal the widths of the fades, so the first and the last tab stand clear of
    // them when the strip is scrolled to its end.
    tabLay_ = pos_ui::posRow(tabRow_, QMargins(PosTabStrip::kFadeLeft, 4, PosTabStrip::kFadeRight, 4), 8);
    // The stretch stays last and pushes the tabs to the left; refreshTabs() inserts them by index
    // from 0, in front of it.
    tabLay_->addStretch(1);
    strip_->setWidget(tabRow_);
    // setWidget turns the row's fill on; the tabs lie on the bar's own colour.
    tabRow_->setAutoFillBackground(false);
    row->addWidget(strip_, 1, Qt::AlignVCenter);
    // The callbacks hold a guarded pointer instead of this, so one that runs after the catalog is
    // gone does nothing.
    QPointer<PosCatalog> self(this);
    row->addWidget(squareButton(icons::microphone, QStringLiteral("posKassaVoice"), [self] {
        if (self) async::detach(self->voice(), QStringLiteral("pos kassa: voice"));
    }), 0, Qt::AlignVCenter);
    row->addWidget(squareButton(icons::scanFrame, QStringLiteral("posKassaScan"), [self] {
        if (self && self->onScan_) self->onScan_();
    }), 0, Qt::AlignVCenter);
    col->addWidget(bar);

    auto* bodyHost = new QWidget;
    // Three pages lie on top of each other: spinner, error and grid. setBody() picks the one
    // shown. The error page starts as an empty column that refresh() fills.
    stack_ = new QStackedLayout(bodyHost);
    spinnerPage_ = new QWidget;
    spinnerPage_->setObjectName(QStringLiteral("posCatalogLoading"));
    pos_ui::posRow(spinnerPage_)->addWidget(new PosSpinner(44, 4, tk().accent), 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage_);
    errorPage_ = new QWidget;
    errorPage_->setObjectName(QStringLiteral("posCatalogError"));
    pos_ui::posColumn(errorPage_, QMargins(24, 24, 24, 24));
    stack_->addWidget(errorPage_);
    grid_ = new PosTileGrid(controller);
    // A tap on a tile puts one more of the product into the cart. The task is detached, so the tap
    // does not wait for it.
    connect(grid_, &PosTileGrid::tileTapped, this, [self](const Product& p) {
        if (!self || !self->controller_) return;
        async::detach(self->controller_->add(p, 1), QStringLiteral("pos kassa: tile"));
    });
    stack_->addWidget(grid_);
    col->addWidget(bodyHost, 1);
    // Comes last because it uses the strip, the pages and the grid built above.
    refresh();
}

// Gives null for a key that has no tab.
PosTap* PosCatalog::tab(const QString& key) const { return tabByKey_.value(key); }

// Works in two steps: the tabs are rebuilt if the list differs, then the picked mark is set on
// whatever tabs there are.
void PosCatalog::refreshTabs() {
    const QList<CategoryTab> next = categoryTabs(*controller_);
    const QString picked = controller_->category();
    // An unchanged list keeps its widgets, so picking another category lets the old and the new
    // tab animate between their looks. Rebuilt tabs would start in the final state.
    if (next != tabs_) {
        for (PosTap* t : std::as_const(tabByKey_)) retire(t);
        tabByKey_.clear();
        tabs_ = next;
        QPointer<PosController> c(controller_);
        int at = 0;
        for (const CategoryTab& tab : tabs_) {
            auto* face = new CategoryFace(tab, tab.key == picked);
            const QString key = tab.key;
            auto* tap = new PosTap(face, [c, key] { if (c) c->pickCategory(key); }, 0.95);
            tap->setObjectName(key.isEmpty() ? QStringLiteral("posCategoryAll") : QStringLiteral("posCategory-") + key);
            tap->setProperty("count", tab.count);
            tap->setFocusPolicy(Qt::NoFocus);
            // Counting from 0 keeps the tabs in list order and before the stretch at the end of
            // the row.
            tabLay_->insertWidget(at++, tap);
            tap->show();
            tabByKey_.insert(key, tap);
        }
    }
    for (auto it = tabByKey_.cbegin(); it != tabByKey_.cend(); ++it) {
        const bool on = it.key() == picked;
        it.value()->setProperty("picked", on);
        if (auto* face = dynamic_cast<CategoryFace*>(it.value()->child())) face->setPicked(on);
    }
}

void PosCatalog::setBody(Body b) {
    body_ = b;
    switch (b) {
    case Body::spinner: stack_->setCurrentWidget(spinnerPage_); break;
    case Body::error: stack_->setCurrentWidget(errorPage_); break;
    case Body::grid: stack_->setCurrentWidget(grid_); break;
    }
}

// Chooses between spinner, error and grid, then passes the refresh on to the grid.
void PosCatalog::refresh() {
    if (!controller_) return;
    refreshTabs();
    // Spinner and error appear just while there are no products. A reload, or one that fails,
    // leaves the products already loaded on screen so that selling can go on.
    const bool none = controller_->products().isEmpty();
    if (controller_->loading() && none) {
        setBody(Body::spinner);
    } else if (controller_->loadError() && none) {
        // The error view is built again just for a different error; repeated refreshes with the
        // same one keep the view and its retry button.
        if (!error_ || shownError_ != controller_->loadError()) {
            retire(error_);
            shownError_ = controller_->loadError();
            QPointer<PosController> c(controller_);
            error_ = new ErrorView(shownError_, [c] {
                if (c) async::detach(c->load(), QStringLiteral("pos kassa: retry"));
            });
            error_->setObjectName(QStringLiteral("posCatalogErrorView"));
            errorPage_->layout()->addWidget(error_);
            error_->show();
        }
        setBody(Body::error);
    } else {
        setBody(Body::grid);
    }
    // Runs for a covered grid too. It is not visible then, so it takes over the quantities without
    // animating and is up to date when its page comes up.
    grid_->refresh();
}

// Opens the voice dialog and puts its products into the cart. No result means nothing is added.
// After the first wait the catalog itself is no longer touched, just the guarded controller.
QCoro::Task<void> PosCatalog::voice() {
    QPointer<PosCatalog> self(this);
    QPointer<PosController> c(controller_);
    QCoro::Task<std::optional<QList<VoiceCartItem>>> shown = pos_voice::showPosVoice(this);
    const std::optional<QList<VoiceCartItem>> items = co_await std::move(shown);
    if (!items) co_return;
    // The cashier asked for these: they go in even if the tab is left meanwhile.
    for (const VoiceCartItem& item : *items) {
        // The controller is checked before each product, since it may have gone while the one
        // before was being added. Waiting for one add before starting the next keeps the order of
        // the list.
        if (!c) co_return;
        QCoro::Task<void> added = c->add(item.product, item.qty);
        co_await std::move(added);
    }
}

// ---- the cart's lines ------------------------------------------------------------------------

int PosCartLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PosCartLineModel::data(const QModelIndex& index, int role) const {
    const CartLine* l = at(index.row());
    if (!l || index.model() != this) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return l->product.name();
    return {};
}

// Takes the cart's lines in reverse, so the newest stands on top, and returns true when the list
// should jump there: for another cart or a product that was not in it. Lines A, B become rows B,
// A; adding C gives C, B, A and true. Removing a line or changing a quantity returns false.
bool PosCartLineModel::setLines(int64_t cartId, const QList<CartLine>& lines) {
    QList<CartLine> next(lines.crbegin(), lines.crend());
    bool same = cartId == cartId_ && next.size() == rows_.size();
    for (qsizetype i = 0; same && i < next.size(); ++i) same = next[i].product.id() == rows_[i].product.id();
    // Same cart and same products in the same order: just quantities or prices can differ, so the
    // rows are replaced without a reset and the scroll position stays.
    if (same) {
        rows_ = std::move(next);
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return false;
    }
    // Another cart counts as grown whatever it holds, so its list starts at the top.
    bool grew = cartId != cartId_;
    if (!grew)
        for (const CartLine& l : next)
            if (std::none_of(rows_.cbegin(), rows_.cend(), [&](const CartLine& o) { return o.product.id() == l.product.id(); }))
                grew = true;
    beginResetModel();
    cartId_ = cartId;
    rows_ = std::move(next);
    endResetModel();
    return grew;
}

// Points into rows_, which the next setLines() replaces.
const CartLine* PosCartLineModel::at(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }

int PosCartLineModel::rowOf(int64_t productId) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].product.id() == productId) return int(i);
    return -1;
}

namespace {
// One function per text keeps measuring and drawing on the same font: qtyWidthFor() has to measure
// with the one the delegate draws the quantity in.
QFont lineNameFont() { return DsType::font(16, 700); }
QFont lineSubFont() { return DsType::font(13, 500); }
QFont lineQtyFont() { return DsType::font(18, 800, true); }
QFont lineSumFont() { return DsType::font(17, 800, true); }
} // namespace

PosCartLines::PosCartLines(PosController* controller, QWidget* parent)
    : PaintedListView(Options{.focusable = false, .hover = true, .editTriggers = false}, parent),
      controller_(controller), model_(new PosCartLineModel(this)) {
    setObjectName(QStringLiteral("posCartLines"));
    setModel(model_);
    setItemDelegate(new PosCartLineRow(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Having no controller or no active cart is treated as an empty list under cart id 0.
void PosCartLines::refresh() {
    const Cart* cart = controller_ ? controller_->active() : nullptr;
    const QList<CartLine> lines = cart ? cart->lines : QList<CartLine>{};
    // Measured over the whole cart and not per row, so the step buttons line up in a column and
    // move together when a longer quantity comes in.
    qtyWidth_ = qtyWidthFor(lines);
    const bool grew = model_->setLines(cart ? cart->id : 0, lines);
    // The line just added is on top: the list shows it.
    if (grew) scrollToTop();
    viewport()->update();
}

// The widest quantity plus 10 pixels, but no less than kQtyMin, rounded up to whole pixels. A
// widest text of 41.3 gives 52 if kQtyMin is below that.
qreal PosCartLines::qtyWidthFor(const QList<CartLine>& lines) {
    qreal w = kQtyMin;
    for (const CartLine& l : lines)
        w = std::max<qreal>(w, QFontMetricsF(lineQtyFont()).horizontalAdvance(units::qtyText(l.qty)) + 10);
    return std::ceil(w);
}

// Divides a row from right to left: the sum has a fixed box, the stepper takes what its buttons
// and the quantity need, and the name gets the rest. The delegate and buttonAt() both use it, so a
// button is tapped where it is drawn.
PosCartLines::Parts PosCartLines::partsIn(const QRectF& rowRect, qreal qtyW) {
    Parts pt;
    pt.card = QRectF(rowRect.left() + 2, rowRect.top(), rowRect.width() - 4, kRowHeight);
    const QRectF in = pt.card.adjusted(14, 0, -10, 0);
    pt.sum = QRectF(in.right() - kSumBox, in.top(), kSumBox, in.height());
    // Buttons and quantity stand side by side with 4 pixels around them. Were kStepButton 40 and
    // the quantity 50 wide, the ground would be 138 by 48.
    const qreal groundW = 4 + kStepButton + qtyW + kStepButton + 4;
    pt.ground = QRectF(pt.sum.left() - 10 - groundW, in.center().y() - (kStepButton + 8) / 2.0, groundW, kStepButton + 8);
    pt.minus = QRectF(pt.ground.left() + 4, pt.ground.top() + 4, kStepButton, kStepButton);
    pt.qty = QRectF(pt.minus.right(), pt.ground.top(), qtyW, pt.ground.height());
    pt.plus = QRectF(pt.qty.right(), pt.minus.top(), kStepButton, kStepButton);
    // In a narrow row the stepper and the sum keep their sizes and the name gives way, down to no
    // width at all.
    const qreal nameW = std::max<qreal>(0, pt.ground.left() - 10 - in.left());
    pt.name = QRectF(in.left(), in.center().y() - 22, nameW, 22);
    pt.sub = QRectF(in.left(), in.center().y() + 2, nameW, 20);
    return pt;
}

// The rectangle comes from the view, so scrolling is included. Its width is set to the viewport's
// just as the delegate does it; if one changes, the other must follow.
PosCartLines::Parts PosCartLines::partsOf(int row) const {
    const CartLine* l = model_->at(row);
    const QModelIndex idx = model_->index(row, 0);
    if (!l || !idx.isValid()) return {};
    QRectF r = visualRect(idx);
    r.setWidth(viewport()->width());
    return partsIn(r, qtyWidth_);
}

// Gives the row and the direction, -1 or +1, in the form that step() and the delegate use. A point
// on the name, the sum or the gap gives nothing.
std::optional<std::pair<int, int>> PosCartLines::buttonAt(const QPoint& pos) const {
    const QModelIndex idx = indexAt(pos);
    if (!idx.isValid()) return std::nullopt;
    const Parts pt = partsOf(idx.row());
    if (pt.minus.contains(pos)) return std::pair{idx.row(), -1};
    if (pt.plus.contains(pos)) return std::pair{idx.row(), +1};
    return std::nullopt;
}

void PosCartLines::mousePressEvent(QMouseEvent* e) {
    // A press beside the buttons, or with another mouse button, clears what was pressed before.
    pressed_ = e->button() == Qt::LeftButton ? buttonAt(e->position().toPoint()) : std::nullopt;
    viewport()->update();
    PaintedListView::mousePressEvent(e);
}

void PosCartLines::mouseMoveEvent(QMouseEvent* e) {
    // Sliding off the button cancels the step for good: coming back does not arm it again, that
    // takes a new press.
    if (pressed_ && buttonAt(e->position().toPoint()) != pressed_) {
        pressed_.reset();
        viewport()->update();
    }
    PaintedListView::mouseMoveEvent(e);
}

void PosCartLines::mouseReleaseEvent(QMouseEvent* e) {
    const auto was = pressed_;
    pressed_.reset();
    viewport()->update();
    PaintedListView::mouseReleaseEvent(e);
    // The release must hit the same button of the same row as the press did.
    if (!was || e->button() != Qt::LeftButton || buttonAt(e->position().toPoint()) != was) return;
    const CartLine* l = model_->at(was->first);
    if (!l || !controller_) return;
    // The id is read before step() starts. That call may refresh the list and replace the rows, so
    // l must not be used after it.
    controller_->step(l->product.id().value_or(0), was->second);
}

void PosCartLines::resizeEvent(QResizeEvent* e) {
    PaintedListView::resizeEvent(e);
    scheduleDelayedItemsLayout();
}

QSize PosCartLineRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The gap below a card is part of the row's height; partsIn() draws the card just kRowHeight
    // high and leaves the rest free.
    return {std::max(1, list_->viewport()->width()), PosCartLines::kRowHeight + PosCartLines::kRowGap};
}

void PosCartLineRow::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const CartLine* line = list_->lines()->at(index.row());
    if (!line) return;
    const AppTokens& t = tk(qobject_cast<const QWidget*>(opt.widget));
    QRectF r = opt.rect;
    r.setWidth(list_->viewport()->width());
    // Uses the shared quantity width of the list, not that of this line, so the steppers of all
    // rows line up.
    const PosCartLines::Parts pt = PosCartLines::partsIn(r, list_->qtyWidth());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    fillRound(*p, pt.card, 18, t.surface);
    p->setPen(QPen(t.line, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(pt.card.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x3l, theme::radius::x3l);

    const QString unit = pos_kassa::unitOf(line->product);
    p->setPen(t.text);
    p->setFont(lineNameFont());
    p->drawText(pt.name, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(lineNameFont()).elidedText(line->product.name(), Qt::ElideRight, pt.name.width()));
    const QString sub = i18n::group(carts::productLinePrice(line->product)) + QStringLiteral(" / ") + units::unitName(unit);
    p->setPen(t.muted);
    p->setFont(lineSubFont());
    p->drawText(pt.sub, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(lineSubFont()).elidedText(sub, Qt::ElideRight, pt.sub.width()));

    fillRound(*p, pt.ground, 18, t.surface2);
    const auto pressed = list_->pressed();
    // Both buttons are drawn by one pass with the direction as the key, the same -1 and +1 that
    // buttonAt() returns, so the pressed one can be recognised directly.
    for (const int dir : {-1, +1}) {
        const QRectF b = dir < 0 ? pt.minus : pt.plus;
        const bool down = pressed && pressed->first == index.row() && pressed->second == dir;
        p->save();
        if (down) {
            p->translate(b.center());
            p->scale(0.94, 0.94);
            p->translate(-b.center());
        }
        fillRound(*p, b, 16, dir < 0 ? t.surface : t.accentSoft);
        // The icon is 26 square, so moving the origin by 13 up and left of the centre puts it in
        // the middle. The shift comes after the press scaling and shrinks with it.
        p->translate(b.center().x() - 13, b.center().y() - 13);
        IconPainter(dir < 0 ? icons::minus : icons::plus, dir < 0 ? t.text : t.accentStrong, 2.4).paint(*p, QSizeF(26, 26));
        p->restore();
    }
    p->setPen(t.text);
    p->setFont(lineQtyFont());
    p->drawText(pt.qty, Qt::AlignCenter, units::qtyText(line->qty));
    p->setFont(lineSumFont());
    p->drawText(pt.sum, Qt::AlignRight | Qt::AlignVCenter,
                QFontMetricsF(lineSumFont()).elidedText(i18n::group(double(jsRoundLine(*line))), Qt::ElideLeft,
                                                        pt.sum.width()));
    p->restore();
}

// ---- the cart tabs ---------------------------------------------------------------------------

PosCartTab::PosCartTab(const Cart& cart, bool active, QWidget* parent)
    : QWidget(parent), name_(cart.displayName()), sub_(subFor(cart)), active_(active) {
    look_ = new PosLookTween(this, 200, active ? 1 : 0);
    setFixedHeight(56);
    // The horizontal size hint is ignored, so the length of a cart's name has no say in the width;
    // the row shares its space evenly among the tabs.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString PosCartTab::subFor(const Cart& cart) {
    if (cart.lines.isEmpty()) return ktx("bo'sh", "пусто");
    // Counts lines, not pieces: five of one product are still one.
    return QString::number(cart.lines.size()) + QLatin1Char(' ') + i18n::txn(QStringLiteral("ta tovar"), QStringLiteral("товар|товара|товаров"), cart.lines.size());
}

// Updates a tab in place. New texts need a repaint of their own, while the change of colour
// repaints through look_, so an unchanged tab is not drawn again.
void PosCartTab::take(const Cart& cart, bool active) {
    const QString name = cart.displayName(), sub = subFor(cart);
    if (name != name_ || sub != sub_) {
        name_ = name;
        sub_ = sub;
        update();
    }
    active_ = active;
    look_->to(active ? 1 : 0);
}

void PosCartTab::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    const double v = look_->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    fillRound(p, r, 16, mix(t.surface, t.accent, v));
    const QColor ink = mix(t.text, QColor(Qt::white), v);
    // Eight carts share the row: a narrow tab cuts the name in its middle, so
    // that the number at its end still tells one cart from the next.
    const bool narrow = r.width() < 72;
    const QRectF in = r.adjusted(narrow ? 4 : 8, 0, narrow ? -4 : -8, 0);
    const QFont nameFont = DsType::font(narrow ? 13 : 14, 700), subFont = DsType::font(12, 600);
    p.setPen(ink);
    p.setFont(nameFont);
    p.drawText(QRectF(in.left(), in.top() + 8, in.width(), 20), Qt::AlignCenter,
               QFontMetricsF(nameFont).elidedText(name_, narrow ? Qt::ElideMiddle : Qt::ElideRight, in.width()));
    p.setOpacity(0.8);
    p.setFont(subFont);
    p.drawText(QRectF(in.left(), in.top() + 28, in.width(), 18), Qt::AlignCenter,
               QFontMetricsF(subFont).elidedText(sub_, Qt::ElideRight, in.width()));
}

// ---- the cart panel --------------------------------------------------------------------------

QString PosCartPanel::countText(const Cart& cart) {
    return QString::number(cart.lines.size()) + QLatin1Char(' ') + i18n::txn(QStringLiteral("xil tovar"), QStringLiteral("вид товара|вида товара|видов товара"), cart.lines.size());
}

// Zero and below read as no discount. refreshTotals() tests the same value the same way for the
// colour, so text and colour stay in step.
QString PosCartPanel::discountText(const Cart& cart) {
    const int64_t d = carts::cartDiscount(cart);
    if (d <= 0) return ktx("chegirmasiz", "без скидки");
    return QStringLiteral("\u2212") + i18n::group(double(d)) + QLatin1Char(' ') + ktx("chegirma", "скидка");
}

// The button repeats the total of the cart, from the same cartTotal() that fills the large figure
// above it.
QString PosCartPanel::payText(const Cart& cart) {
    return ktx("To'lash", "Оплатить") + QStringLiteral(" · ") + i18n::group(double(carts::cartTotal(cart)));
}

PosCartPanel::PosCartPanel(PosController* controller, std::function<void()> onPay, QWidget* parent)
    : QWidget(parent), controller_(controller), onPay_(std::move(onPay)) {
    setObjectName(QStringLiteral("posCartPanel"));
    setFixedWidth(kPanelWidth);
    auto* col = pos_ui::posColumn(this, QMargins(16, 10, 16, 4), 10);

    // The tabs' shadows are painted by the row under them: a tab alone has no room for its own.
    tabRow_ = new PaintedBox([this](QPainter& p, const QRectF&) {
        const AppTokens& t = tk(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (PosTap* tab : std::as_const(tabById_))
            if (tab->isVisible()) theme::paintShadows(p, QRectF(tab->geometry()), 16, t.cardShadow);
    });
    tabRow_->setObjectName(QStringLiteral("posCartTabs"));
    tabLay_ = pos_ui::posRow(tabRow_, QMargins(0, 6, 0, 8), 6);
    const AppTokens& t = tk();
    auto* plusFace = new PaintedBox([this](QPainter& p, const QRectF& r) { fillRound(p, r, 16, tk(this).surface2); });
    plusFace->setFixedSize(56, 56);
    pos_ui::posRow(plusFace)->addWidget(new PosIcon(icons::plus, 24, t.accentStrong), 0, Qt::AlignCenter);
    QPointer<PosController> c(controller_);
    newCart_ = new PosTap(new PosDashedBorder(t.line, plusFace, 16), [c] { if (c) c->addCart(); }, 0.94);
    newCart_->setObjectName(QStringLiteral("posNewCart"));
    newCart_->setToolTip(ktx("Yangi savat", "Новая корзина"));
    // The plus button is the first item put into the row, and refreshTabs() inserts the carts by
    // index before it, so it stays at the right end.
    tabLay_->addWidget(newCart_, 0, Qt::AlignVCenter);
    col->addWidget(tabRow_);

    auto* bodyHost = new QWidget;
    body_ = new QStackedLayout(bodyHost);
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("posCartEmpty"));
    auto* ec = pos_ui::posColumn(empty_, QMargins(24, 0, 24, 0), 8);
    ec->addStretch(1);
    ec->addWidget(new PosIcon(icons::scanFrame, 56, t.muted), 0, Qt::AlignHCenter);
    ec->addSpacing(theme::space::xs);
    auto* emptyTitle = new PosLabel(ktx("Savat bo'sh", "Корзина пуста"), posText(t.text, 19, {.weight = 700}), 2,
                                    Qt::AlignCenter);
    emptyTitle->setObjectName(QStringLiteral("posCartEmptyTitle"));
    ec->addWidget(emptyTitle);
    auto* emptyHint = new PosLabel(ktx("Mahsulotni skanerlang yoki nomi bo'yicha qidiring",
                                       "Отсканируйте товар или найдите по названию"),
                                   posText(t.muted, 15), 3, Qt::AlignCenter);
    emptyHint->setObjectName(QStringLiteral("posCartEmptyHint"));
    ec->addWidget(emptyHint);
    ec->addStretch(1);
    body_->addWidget(empty_);
    lines_ = new PosCartLines(controller_);
    body_->addWidget(lines_);
    col->addWidget(bodyHost, 1);

    auto* totalsHost = new QWidget;
    // This host and the one for the pay button stay empty columns here; refreshTotals() fills them
    // and swaps their contents at each refresh.
    totalsLay_ = pos_ui::posColumn(totalsHost);
    col->addWidget(totalsHost);
    payHost_ = new QWidget;
    payLay_ = pos_ui::posColumn(payHost_);
    // The pay button's shadow room stands in for the panel's margin below it.
    col->addWidget(payHost_);
    // Comes last, since it needs the tab row, both pages and the hosts for totals and payment.
    refresh();
}

// Goes by tabIds_, which holds the order on screen; the map by id does not keep that order.
QList<PosTap*> PosCartPanel::cartTabs() const {
    QList<PosTap*> out;
    for (const int64_t id : tabIds_) out << tabById_.value(id);
    return out;
}

void PosCartPanel::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.fillRect(rect(), t.glass);
    p.fillRect(QRectF(0, 0, 1, height()), t.hairline);
}

// Brings the tabs in line with the carts. Widgets are added, removed or moved when the ids or
// their order change; names, counts and the active mark are refreshed each time.
void PosCartPanel::refreshTabs(const CartState& state) {
    const Cart* active = state.active();
    QList<int64_t> ids;
    for (const Cart& c : state.carts) ids << c.id;
    QPointer<PosController> ctl(controller_);
    if (ids != tabIds_) {
        // Tabs of carts that are gone are retired. The others are just taken out of the layout,
        // which does not delete them, and go back in below at their new place, so their animation
        // carries on.
        for (auto it = tabById_.begin(); it != tabById_.end();) {
            if (!ids.contains(it.key())) {
                retire(it.value());
                // erase() returns the next entry, so this branch must not advance the iterator as
                // the other one does.
                it = tabById_.erase(it);
            } else {
                tabLay_->removeWidget(it.value());
                ++it;
            }
        }
        int at = 0;
        for (const Cart& cart : state.carts) {
            PosTap* tap = tabById_.value(cart.id);
            if (!tap) {
                const int64_t id = cart.id;
                tap = new PosTap(new PosCartTab(cart, active && active->id == cart.id),
                                 [ctl, id] { if (ctl) ctl->selectCart(id); }, 0.96);
                tap->setFocusPolicy(Qt::NoFocus);
                // The tap wrapper has to ignore its width hint as its face does, and with the
                // equal stretch given on insertion the tabs come out equally wide.
                tap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                tabById_.insert(cart.id, tap);
            }
            tabLay_->insertWidget(at++, tap, 1);
            tap->show();
        }
        tabIds_ = ids;
    }
    for (const Cart& cart : state.carts) {
        // Finds a tab for each cart: either the ids were unchanged, or the block above has just
        // created what was lacking.
        PosTap* tap = tabById_.value(cart.id);
        const bool on = active && active->id == cart.id;
        tap->setObjectName(QStringLiteral("posCartTab-") + QString::number(cart.no));
        tap->setProperty("active", on);
        tap->setToolTip(cart.displayName());
        if (auto* face = dynamic_cast<PosCartTab*>(tap->child())) face->take(cart, on);
    }
    // The row paints the tabs' shadows from their positions, so it has to be repainted when they
    // may have changed.
    tabRow_->update();
}

// Builds the totals card and the pay button anew at each refresh instead of updating their labels.
// A tap inside the old ones may be what led here, which is why they are retired and not deleted on
// the spot.
void PosCartPanel::refreshTotals(const Cart* cart) {
    retire(totals_);
    const AppTokens& t = tk();
    // Without an active cart an empty one stands in, so the card is built by the same path. The
    // reference may point to this local, so the widgets take finished texts from it and no
    // callback captures it.
    const Cart empty;
    const Cart& c = cart ? *cart : empty;
    totals_ = new PaintedBox([this](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(2, 2, 2, 6)));
    });
    totals_->setObjectName(QStringLiteral("posCartTotals"));
    auto* col = pos_ui::posColumn(totals_, QMargins(18, 14, 18, 18), 8);

    auto* first = new QHBoxLayout;
    first->setSpacing(theme::space::sm);
    count_ = new PosLabel(countText(c), posText(t.muted, 15, {.weight = 600}));
    count_->setObjectName(QStringLiteral("posCartCount"));
    first->addWidget(count_, 1);
    const bool off = carts::cartDiscount(c) <= 0;
    discount_ = new PosLabel(discountText(c), posText(off ? t.muted : t.okStrong, 15, {.weight = 700}), 1,
                             Qt::AlignRight | Qt::AlignVCenter);
    discount_->setObjectName(QStringLiteral("posCartDiscount"));
    // The discount may not be squeezed below its full text. The count beside it has the stretch
    // and is the one that gives way.
    discount_->setMinimumWidth(discount_->sizeHint().width());
    first->addWidget(discount_);
    col->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(theme::space::sm);
    auto* tagFace = new PaintedBox([this](QPainter& p, const QRectF& r) { fillRound(p, r, 14, tk(this).warnSoft); });
    tagFace->setFixedHeight(44);
    auto* tr = pos_ui::posRow(tagFace, QMargins(12, 0, 14, 0), 8);
    tr->addWidget(new PosIcon(icons::tag, 20, t.warnStrong), 0, Qt::AlignVCenter);
    auto* tagLabel = new PosLabel(ktx("Narxni tushirish", "Снизить цену"), posText(t.warnStrong, 15, {.weight = 700}));
    tagLabel->setMinimumWidth(tagLabel->sizeHint().width());
    tr->addWidget(tagLabel, 0, Qt::AlignVCenter);
    // The button that starts the bargain may be retired while its dialog is open. The task
    // therefore hangs on the panel, held by a guarded pointer.
    QPointer<PosCartPanel> self(this);
    bargain_ = new PosTap(tagFace, [self] {
        if (self) async::detach(self->bargain(), QStringLiteral("pos kassa: bargain"));
    }, 0.95);
    bargain_->setObjectName(QStringLiteral("posBargainButton"));
    second->addWidget(bargain_, 0, Qt::AlignVCenter);
    second->addStretch(1);
    second->addWidget(new PosLabel(ktx("Jami", "Итого"), posText(t.muted, 15, {.weight = 600}), 1,
                                   Qt::AlignRight | Qt::AlignVCenter), 0, Qt::AlignVCenter);
    col->addLayout(second);

    auto* third = new QHBoxLayout;
    third->setSpacing(theme::space::sm);
    third->addStretch(1);
    total_ = new PosLabel(i18n::group(double(carts::cartTotal(c))), DsType::big(30, t.text), 1,
                          Qt::AlignRight | Qt::AlignBottom);
    total_->setObjectName(QStringLiteral("posCartTotal"));
    total_->setMinimumWidth(total_->sizeHint().width());
    third->addWidget(total_, 0, Qt::AlignBottom);
    third->addWidget(new PosLabel(ktx("so'm", "сум"), posText(t.muted, 17, {.weight = 600})), 0, Qt::AlignBottom);
    col->addLayout(third);
    totalsLay_->addWidget(totals_);
    // Built into a panel that may be on screen already: shown at once, not on the next turn.
    totals_->show();

    retire(pay_);
    // With no lines the pay button is built without an action, so an empty cart does not lead to
    // payment.
    const bool lines = !c.lines.isEmpty();
    pay_ = new PosPrimary({.label = payText(c), .icon = kBanknote,
                           .onTap = lines ? DsTap([self] { if (self && self->onPay_) self->onPay_(); }) : DsTap{},
                           .height = 72, .fontSize = 22, .radius = theme::radius::x5l});
    pay_->setObjectName(QStringLiteral("posPay"));
    payLay_->addWidget(pay_);
    pay_->show();
}

// Reads the state once and hands it to the parts. The cart pointer goes into the controller's
// state and is used just within this call.
void PosCartPanel::refresh() {
    if (!controller_) return;
    const CartState& state = controller_->state();
    const Cart* cart = state.active();
    refreshTabs(state);
    // The rows are renewed before the page is chosen, so the list comes into view with the current
    // cart.
    lines_->refresh();
    body_->setCurrentWidget(cart && !cart->lines.isEmpty() ? static_cast<QWidget*>(lines_) : empty_);
    refreshTotals(cart);
}

// Asks for a lower price and goes straight on to payment once one is agreed. A dialog closed
// without a result leaves the cart as it is.
QCoro::Task<void> PosCartPanel::bargain() {
    QPointer<PosCartPanel> self(this);
    QPointer<PosController> c(controller_);
    const Cart* cart = c ? c->active() : nullptr;
    if (!cart || cart->lines.isEmpty()) co_return;
    // A copy, because the cart behind the pointer may change or go while the dialog is open. Its
    // id is needed afterwards to recognise the cart.
    const Cart asked = *cart;
    QCoro::Task<std::optional<int64_t>> shown = pos_bargain::showPosBargain(this, asked);
    const std::optional<int64_t> discount = co_await std::move(shown);
    // Panel and controller may both be gone after the wait, so they are checked before anything is
    // touched.
    if (!discount || !self || !c) co_return;
    // The agreement was for that cart: another one made active meanwhile keeps its price.
    const Cart* now = c->active();
    if (!now || now->id != asked.id) co_return;
    c->setDiscount(*discount);
    // The panel is checked once more, since what setDiscount() sets off may have closed it.
    if (self && self->onPay_) self->onPay_();
}

// ---- the screen ------------------------------------------------------------------------------

PosKassa::PosKassa(PosController* controller, std::function<void()> onPay, std::function<void()> onScan,
                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("posScreen-kassa"));
    auto* row = pos_ui::posRow(this);
    // Both halves get the same controller and know nothing of each other: a tile tapped on the
    // left reaches the cart on the right through the controller's changed signal. The catalog
    // takes the free width, the panel keeps its own.
    catalog_ = new PosCatalog(controller, std::move(onScan));
    row->addWidget(catalog_, 1);
    panel_ = new PosCartPanel(controller, std::move(onPay));
    row->addWidget(panel_);
    // The halves have refreshed themselves while being built, so just later changes matter here.
    // With this as the context, the connection ends with the screen.
    if (controller) connect(controller, &PosController::changed, this, [this] { refresh(); });
}

// Any change refreshes both sides, since a cart change also shows on the tiles as badge and
// outline. The parts themselves work out what really differs.
void PosKassa::refresh() {
    catalog_->refresh();
    panel_->refresh();
}
