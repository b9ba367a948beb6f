/*
 * Turns the orders state into two painted lists: the composer's rows, with tick, steppers and
 * quantity field, and the cards of past orders. For the composer, sync builds the rows from st_,
 * the delegate measures and paints them, and clicks and keys go back to the state through _toggle,
 * _setQty and typeQty. OrderRowDelegate::parts is the one source of geometry for painting,
 * measuring, hit tests and the editor, so these agree only while all are given the same row, index
 * and ticked state. Neither list scrolls by itself: each asks for its full height and leaves the
 * wheel to the page around it.
 */
#include "screens/suppliers/order_rows.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/glyph.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>

#include <cmath>

using namespace std::chrono_literals;
using namespace orders_screen;

namespace {

QString rwTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Row padding and gaps, as the composer's rows have always had them.
constexpr qreal kRwLeft = 14, kRwRight = 12, kRwPadY = 10, kRwGap = 10, kRwTick = 26, kRwStep = 44, kRwField = 52, kRwSwellRoom = 6;

QFont nameFont() { return DsType::font(15, 700); }
QFont subFont() { return DsType::font(13, 400); }
QFont qtyFont() { return DsType::font(17, 700); }

// Word-wrapped into at most two lines, the last one cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& f, qreal w) {
    const QFontMetricsF fm(f);
    // A text that fits, or a width of 0 or less, skips the costlier QTextLayout. An empty text
    // also leaves here with one entry, which keeps a nameless row one line high.
    if (w <= 0 || fm.horizontalAdvance(text) <= w) return {fm.elidedText(text, Qt::ElideRight, w)};
    QStringList out;
    QTextLayout layout(text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        if (out.size() == 1) {
            // The second line takes all the rest of the text, not just what wrapped into it;
            // otherwise elidedText would have nothing to cut, and a third line's words would
            // vanish without an ellipsis.
            out << fm.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, w);
            break;
        }
        out << fm.elidedText(text.mid(line.textStart(), line.textLength()).trimmed(), Qt::ElideRight, w);
    }
    layout.endLayout();
    return out;
}

QString stockText(const OrderRowEntry& e) { return rwTx("Qoldi", "Осталось") + QStringLiteral(" ") + _trimNum(e.stock); }
QString soldText(const OrderRowEntry& e) { return rwTx("sotildi", "продано") + QStringLiteral(" ") + _trimNum(e.sold30); }

// Cuts the text to the rectangle's width with an ellipsis, where drawText alone would clip or
// overrun it; the width is held at 0 or more for columns squeezed to nothing.
void drawLine(QPainter* p, const QRectF& r, const QString& text, const QFont& f, const QColor& c, Qt::Alignment a = Qt::AlignLeft) {
    p->setFont(f);
    p->setPen(c);
    p->drawText(r, a | Qt::AlignVCenter | Qt::TextSingleLine, QFontMetricsF(f).elidedText(text, Qt::ElideRight, qMax<qreal>(0, r.width())));
}

} // namespace

// ---- model ---------------------------------------------------------------------------------------

Qt::ItemFlags OrderRowsModel::flags(const QModelIndex& index) const {
    const OrderRowEntry* e = at(index.row());
    if (!e) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only a ticked line takes a quantity.
    if (st_->_lines.value(e->productId).chosen) f |= Qt::ItemIsEditable;
    return f;
}

QVariant OrderRowsModel::roleData(const OrderRowEntry& e, int role) const {
    const auto it = st_->_lines.constFind(e.productId);
    switch (role) {
    case Qt::DisplayRole: return e.name;
    case Qt::UserRole: return QVariant::fromValue<qlonglong>(e.productId);
    case Qt::CheckStateRole: return it != st_->_lines.cend() && it->chosen ? Qt::Checked : Qt::Unchecked;
    // The typed text wins over the stored quantity, so a half-typed entry shows as it was typed; a
    // product with neither gives an empty text.
    case Qt::EditRole: return st_->_qtyFields.value(e.productId, it != st_->_lines.cend() ? _trimNum(it->qty) : QString());
    case Qt::AccessibleTextRole:
        return e.name + QStringLiteral(", ") + stockText(e) + (e.sold30 > 0 ? QStringLiteral(", ") + soldText(e) : QString());
    default: return {};
    }
}

// ---- composer rows -------------------------------------------------------------------------------

OrderRowDelegate::Parts OrderRowDelegate::parts(const QRect& row, int index, bool chosen) const {
    // Places the controls from the right edge inwards: plus, field, minus; the texts get what is
    // left, at least 0. A ticked row below kAnimated keeps 6 free on both sides of its field, so
    // ticking it moves the field 6 and the minus 12 to the left and takes up to 12 from the texts.
    // That can wrap a name differently, which is why the row height depends on the ticked state.
    Parts out;
    const QRectF r(row);
    // A row after the first draws its divider along its top.
    const qreal top = r.top() + (index > 0 ? 1 : 0);
    const qreal cy = (top + r.bottom() + 1) / 2;
    out.tick = QRectF(r.left() + kRwLeft, cy - kRwTick / 2, kRwTick, kRwTick);
    out.plus = QRectF(r.right() + 1 - kRwRight - kRwStep, cy - kRwStep / 2, kRwStep, kRwStep);
    // The swell of the first rows' field plays with room around it.
    const qreal room = index < kAnimated && chosen ? kRwSwellRoom : 0;
    out.field = QRectF(out.plus.left() - kRwGap - room - kRwField, cy - kRwStep / 2, kRwField, kRwStep);
    out.minus = QRectF(out.field.left() - room - kRwGap - kRwStep, cy - kRwStep / 2, kRwStep, kRwStep);
    const qreal tx = out.tick.right() + kRwGap;
    out.texts = QRectF(tx, top + kRwPadY, qMax<qreal>(0, out.minus.left() - kRwGap - tx), r.bottom() + 1 - top - 2 * kRwPadY);
    return out;
}

bool OrderRowDelegate::soldBelow(const OrderRowEntry& e, qreal width) const {
    if (e.sold30 <= 0) return false;
    const QFontMetricsF fm(subFont());
    // The joined text measured here is the one paint draws, with the same separator; if they
    // differed, the height and the drawing could disagree on one line or two.
    return fm.horizontalAdvance(stockText(e) + QStringLiteral(" · ") + soldText(e)) > width;
}

int OrderRowDelegate::rowHeight(const OrderRowEntry& e, int width, int index, bool chosen) const {
    const Parts pr = parts(QRect(0, 0, width, 100), index, chosen);
    // Every tick and typed key measures all rows again: a row's text height is kept per name,
    // figures and width, so only a row not measured before is shaped.
    const QFont nf = nameFont(), sf = subFont();
    const QString lang = I18n::lang();  // the stock line's words
    // Fonts and language are not part of the key, so a change in either empties the cache; the
    // kept heights would otherwise belong to other glyphs or words.
    if (nf != heightFonts_.first || sf != heightFonts_.second || lang != heightLang_) {
        heights_.clear();
        heightFonts_ = {nf, sf};
        heightLang_ = lang;
    }
    // The width goes in as quarter pixels: 157.0 and 157.1 both become 628 and share an entry. The
    // name stands in the key instead of the product's id, so a renamed product is measured anew.
    const HeightKey key{e.name, e.stock, e.sold30, qRound(pr.texts.width() * 4)};
    auto it = heights_.constFind(key);
    if (it == heights_.constEnd()) {
        // Past 65536 entries the whole cache is dropped, with no choice of what to evict; later
        // calls fill it again. The insert below replaces the iterator, so it is not used after the
        // clearing.
        if (heights_.size() > 65536) heights_.clear();
        const qreal nameH = QFontMetricsF(nf).height() * twoLines(e.name, nf, pr.texts.width()).size();
        const qreal subH = QFontMetricsF(sf).height() * (soldBelow(e, pr.texts.width()) ? 2 : 1);
        it = heights_.insert(key, std::max<qreal>(kMinInner, nameH + 2 + subH));
    }
    // Rounded up so that the text is not clipped: a kept 80.4 gives 100.4 with both paddings, so
    // 101, and 102 on a later row with its divider. The divider is left out of the cache because
    // it depends on the index.
    return int(std::ceil(*it + 2 * kRwPadY)) + (index > 0 ? 1 : 0);
}

QSize OrderRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const OrderRowsModel*>(index.model());
    const OrderRowEntry* e = model->at(index.row());
    if (!e) return {};
    // The view's width comes first, the same measure heightForWidth works with, so the rows'
    // heights add up to the height the view asked for.
    const int w = opt.widget ? opt.widget->width() : opt.rect.width();
    return QSize(w, rowHeight(*e, w, index.row(), st_->_lines.value(e->productId).chosen));
}

void OrderRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const OrderRowsModel*>(index.model());
    const OrderRowEntry* e = model->at(index.row());
    if (!e) return;
    const auto lit = st_->_lines.constFind(e->productId);
    if (lit == st_->_lines.cend()) return;
    const OrderLine& line = *lit;
    const int i = index.row();
    const bool animate = i < kAnimated;
    const AppTokens& t = tk(opt.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r(opt.rect);
    if (i > 0) p->fillRect(QRectF(r.left(), r.top(), r.width(), 1), t.line);
    const Parts pr = parts(opt.rect, i, line.chosen);
    // The keyboard's row: a quiet ring while the list has the focus.
    if ((opt.state & QStyle::State_HasFocus) && opt.widget && opt.widget->hasFocus()) {
        p->setPen(QPen(theme::withOpacity(t.accent, 0.6), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r.adjusted(3, i > 0 ? 3 : 2, -3, -2), theme::radius::xl, theme::radius::xl);
    }
    // An unticked row fades; its quantity stays for when it is ticked again.
    if (!line.chosen) p->setOpacity(0.55);

    // The tick.
    const QRectF tick = pr.tick.adjusted(1, 1, -1, -1);
    p->setPen(line.chosen ? Qt::NoPen : QPen(t.line, 1.5));
    p->setBrush(line.chosen ? t.accent : t.surface);
    p->drawRoundedRect(tick, 7, 7);
    if (line.chosen) glyph::paintIcon(*p, tick, glyph::icons::check, 18, Qt::white);

    // The name over the stock line.
    const QFont nf = nameFont(), sf = subFont();
    const QStringList names = twoLines(e->name, nf, pr.texts.width());
    const qreal nh = QFontMetricsF(nf).height(), sh = QFontMetricsF(sf).height();
    const bool below = soldBelow(*e, pr.texts.width());
    // The name at the top, the stock line at the bottom of the row's inner height.
    qreal y = pr.texts.top();
    for (const QString& n : names) {
        drawLine(p, QRectF(pr.texts.left(), y, pr.texts.width(), nh), n, nf, t.text);
        y += nh;
    }
    // rowHeight reserves the name, 2 and the stock line, so a tall name has the stock line right
    // under it. A short name leaves the row at kMinInner, and the stock line then goes down to the
    // bottom edge.
    y = std::max(y + 2, pr.texts.bottom() - sh * (below ? 2 : 1));
    const qreal rowOpacity = p->opacity();
    // The pulse multiplies the row's own opacity instead of replacing it, so an unticked row stays
    // faded: a pulse of 0.8 gives 0.55 * 0.8 = 0.44.
    if (animate) p->setOpacity(rowOpacity * pulse);
    const QString stock = stockText(*e);
    // The extra pixel keeps rounding from eliding the stock text. On a shared line, the sold text
    // starts exactly where this width ends.
    const qreal stockW = qMin(pr.texts.width(), QFontMetricsF(sf).horizontalAdvance(stock) + 1);
    drawLine(p, QRectF(pr.texts.left(), y, stockW, sh), stock, sf, t.badStrong);
    if (e->sold30 > 0) {
        if (below)
            drawLine(p, QRectF(pr.texts.left(), y + sh, pr.texts.width(), sh), soldText(*e), sf, t.muted);
        else
            drawLine(p, QRectF(pr.texts.left() + stockW, y, pr.texts.width() - stockW, sh), QStringLiteral(" · ") + soldText(*e), sf,
                     t.muted);
    }
    p->setOpacity(rowOpacity);

    // The steppers act only while ticked.
    for (const auto& [box, icon] : {std::pair{pr.minus, QStringLiteral("remove")}, std::pair{pr.plus, QStringLiteral("add")}}) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.surface2);
        p->drawRoundedRect(box, theme::radius::xl, theme::radius::xl);
        ds::paintIcon(*p, box.toRect(), icon, line.chosen ? t.text : t.muted, 20);
    }
    // The quantity as typed; the open editor shows its own.
    if (!(editing && *editing == line.productId)) {
        const QString text = st_->_qtyFields.value(line.productId, _trimNum(line.qty));
        p->save();
        if (animate && line.chosen && swell != 1) {
            // Scaling works around the origin, so the field's centre is moved there first and back
            // afterwards; without that the number would slide across the row while growing.
            p->translate(pr.field.center());
            p->scale(swell, swell);
            p->translate(-pr.field.center());
        }
        drawLine(p, pr.field.adjusted(2, 0, -2, 0), text, qtyFont(), t.text, Qt::AlignHCenter);
        p->restore();
    }
    p->restore();
}

QWidget* OrderRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int64_t id = index.data(Qt::UserRole).toLongLong();
    const auto it = st_->_lines.constFind(id);
    if (it == st_->_lines.cend() || !it->chosen) return nullptr;
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("ordersQty"));
    e->setProperty("productId", qlonglong(id));
    e->setFrame(false);
    e->setAlignment(Qt::AlignCenter);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    DsType::text(17, {.color = tk(parent).text, .weight = 700}).applyTo(e);
    e->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    // setText does not emit textEdited, so filling the field does not go back to the state as
    // typing. The connection below sends each user edit at once, so closing the editor needs no
    // commit.
    e->setText(st_->_qtyFields.value(id, _trimNum(it->qty)));
    QPointer<OrdersState> st(st_);
    connect(e, &QLineEdit::textEdited, e, [st, id](const QString& text) {
        if (st) st->typeQty(id, text);
    });
    e->installEventFilter(const_cast<OrderRowDelegate*>(this));
    // The parent is the view's viewport, so the view is one step further up. It must know the
    // editor before edit() returns, since openEditor checks editor_ right after.
    if (auto* view = qobject_cast<OrderRowsView*>(parent->parentWidget())) view->editorMade(e, id);
    return e;
}

void OrderRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const int64_t id = index.data(Qt::UserRole).toLongLong();
    editor->setGeometry(parts(opt.rect, index.row(), st_->_lines.value(id).chosen).field.toRect());
}

bool OrderRowDelegate::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Up and Down go on typing in the row above or below, as Backtab and Tab do.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (auto* w = qobject_cast<QWidget*>(o)) {
                // The hint makes the view's closeEditor move on to the neighbouring row; returning
                // true keeps the key from the line edit as well.
                emit closeEditor(w, key == Qt::Key_Up ? QAbstractItemDelegate::EditPreviousItem : QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

// ---- composer view -------------------------------------------------------------------------------

OrderRowsView::OrderRowsView(OrdersState* st, QWidget* parent)
    : PaintedListView({.uniformRows = false, .pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .editTriggers = false}, parent),
      st_(st) {
    setObjectName(QStringLiteral("ordersRows"));
    model_ = new OrderRowsModel(st, this);
    setModel(model_);
    delegate_ = new OrderRowDelegate(st, this);
    setItemDelegate(delegate_);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Only the first five rows run loops, so a long list costs no more than a short one.
    auto repaintFirst = [this] {
        const int n = std::min(OrderRowDelegate::kAnimated, model_->rowCount());
        if (n <= 0) return;
        const QRect last = visualRect(model_->index(n - 1));
        viewport()->update(QRect(0, 0, viewport()->width(), last.bottom() + 1));
    };
    const KfSpec low = Kfs::opacityPulse(QStringLiteral("aLow"), 3000ms, 0.7);
    pulse_ = new anim::Loop(this, 3000ms, [this, repaintFirst, low](double t) {
        delegate_->pulse = low.at(t).opacity;
        repaintFirst();
    });
    swell_ = new anim::Loop(this, 5000ms, [this, repaintFirst](double t) {
        // The number swells between 3.4 and 4.1 seconds of the 5-second loop, with its peak of
        // 1.22 at 3.75. At the peak the 52-wide field measures 63.44, which is 5.72 more on each
        // side and stays within kRwSwellRoom; raise the peak only together with that room.
        delegate_->swell = anim::keyframes({{0, 1}, {0.68, 1}, {0.75, 1.22}, {0.82, 1}, {1, 1}}, t);
        repaintFirst();
    });
}

int OrderRowsView::rowOf(int64_t productId) const {
    return model_->indexWhere([productId](const OrderRowEntry& e) { return e.productId == productId; });
}

int64_t OrderRowsView::idAt(int row) const {
    const OrderRowEntry* e = model_->at(row);
    return e ? e->productId : 0;
}

void OrderRowsView::editorMade(QLineEdit* e, int64_t id) {
    editor_ = e;
    editingId_ = id;
    delegate_->editing = id;
}

void OrderRowsView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Both marks are cleared before the base call, because a next or previous hint makes the base
    // open another editor at once, and editorMade sets them anew. Clearing afterwards would wipe
    // the new editor. The comparison leaves them alone when some other editor closes.
    if (editor && editor == editor_.data()) {
        editor_ = nullptr;
        delegate_->editing.reset();
    }
    QListView::closeEditor(editor, hint);
    viewport()->update();
}

std::optional<OrderRowsView::Typing> OrderRowsView::typing() const {
    if (!editor_) return std::nullopt;
    return Typing{editingId_, editor_->cursorPosition(), editor_->hasFocus()};
}

void OrderRowsView::resume(const Typing& t) {
    // openEditor gives null when the row is gone or unticked, and then there is nothing to resume.
    // The selection is removed so that the next key adds to the text instead of replacing it.
    QLineEdit* e = openEditor(t.id);
    if (!e) return;
    e->deselect();
    e->setCursorPosition(t.cursor);
    if (t.focused) e->setFocus();
}

// Brings the list in line with the state: rows follow the order of _visible, and a product without
// a line is passed over. It has to run after a change the rows show: paint reads ticks and
// quantities live, but names, stock figures and heights wait for this.
void OrderRowsView::sync() {
    QList<OrderRowEntry> rows;
    for (const OrderSuggestion& s : st_->_visible()) {
        const int64_t id = s.i("id");
        if (!st_->_lines.contains(id)) continue;
        rows << OrderRowEntry{id, s.s("name"), s.stock(), s.sold30()};
    }
    // Taken before the rows are set, since editor_ is given up once they have changed, and cursor
    // and focus could no longer be read.
    const std::optional<Typing> was = typing();
    if (model_->setRowsIfChanged(rows)) {
        editor_ = nullptr;
        delegate_->editing.reset();
        // The row being typed into gets its editor back, text and cursor kept.
        if (was && st_->_lines.value(was->id).chosen) resume(*was);
    } else {
        // A tick changes a row's height (the swell's room) and whether it takes a quantity.
        if (was && !st_->_lines.value(was->id).chosen) {
            if (QLineEdit* e = editor_) closeEditor(e, QAbstractItemDelegate::NoHint);
        }
        scheduleDelayedItemsLayout();
        viewport()->update();
    }
    // The heights are marked stale before the layout is told to ask again; it would otherwise get
    // the old sums from fits_.
    fitsStale_ = true;
    updateGeometry();
}

int OrderRowsView::heightForWidth(int w) const {
    if (fitsStale_) fits_.clear();
    fitsStale_ = false;
    // One layout pass asks for several widths, each more than once.
    if (auto it = fits_.constFind(w); it != fits_.constEnd()) return *it;
    int h = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const OrderRowEntry& e = model_->rows()[r];
        h += delegate_->rowHeight(e, w, r, st_->_lines.value(e.productId).chosen);
    }
    fits_.insert(w, h);
    return h;
}

void OrderRowsView::resizeEvent(QResizeEvent* e) {
    PaintedListView::resizeEvent(e);
    // Names wrap by the width: the rows' heights follow it.
    if (e->size().width() != e->oldSize().width()) {
        scheduleDelayedItemsLayout();
        updateGeometry();
    }
}

QLineEdit* OrderRowsView::openEditor(int64_t productId) {
    const int row = rowOf(productId);
    if (row < 0 || !st_->_lines.value(productId).chosen) return nullptr;
    if (editor_ && editingId_ == productId) return editor_;
    if (QLineEdit* e = editor_) closeEditor(e, QAbstractItemDelegate::NoHint);
    const QModelIndex idx = model_->index(row);
    setCurrentIndex(idx);
    edit(idx);
    // edit() makes the editor within the call, by way of createEditor and editorMade, so editor_
    // tells here whether it worked; if it was refused, the caller gets null.
    return editor_ && editingId_ == productId ? editor_.data() : nullptr;
}

void OrderRowsView::step(int64_t id, double by) {
    // This guard matters for the plus and minus keys, which call step without looking at the tick.
    if (!st_->_lines.contains(id) || !st_->_lines.value(id).chosen) return;
    st_->_setQty(id, st_->_lines.value(id).qty + by);
}

QRect OrderRowsView::tickRect(int64_t id) const {
    const int row = rowOf(id);
    // The ticked state goes in because it shifts the controls. The result is in viewport
    // coordinates, and an empty rectangle means the product has no row.
    return row < 0 ? QRect() : delegate_->parts(visualRect(model_->index(row)), row, st_->_lines.value(id).chosen).tick.toRect();
}
QRect OrderRowsView::minusRect(int64_t id) const {
    const int row = rowOf(id);
    return row < 0 ? QRect() : delegate_->parts(visualRect(model_->index(row)), row, st_->_lines.value(id).chosen).minus.toRect();
}
QRect OrderRowsView::plusRect(int64_t id) const {
    const int row = rowOf(id);
    return row < 0 ? QRect() : delegate_->parts(visualRect(model_->index(row)), row, st_->_lines.value(id).chosen).plus.toRect();
}
QRect OrderRowsView::fieldRect(int64_t id) const {
    const int row = rowOf(id);
    return row < 0 ? QRect() : delegate_->parts(visualRect(model_->index(row)), row, st_->_lines.value(id).chosen).field.toRect();
}

void OrderRowsView::mousePressEvent(QMouseEvent* e) {
    // No selection to start: the release decides.
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid()) setCurrentIndex(idx);
    setFocus(Qt::MouseFocusReason);
    e->accept();
}

void OrderRowsView::mouseDoubleClickEvent(QMouseEvent* e) {
    // A quick second tap is a second tap: the release that follows acts (two steps, a tick and back).
    e->accept();
}

void OrderRowsView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    if (e->button() != Qt::LeftButton || !idx.isValid()) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    const int64_t id = idAt(idx.row());
    const bool chosen = st_->_lines.value(id).chosen;
    // Hit areas come from the same parts as the painting, tested from the small ones to the rest
    // of the row. On an unticked row the steppers and the field swallow the click, so only the
    // tick, the texts and the gaps toggle it.
    const OrderRowDelegate::Parts pr = delegate_->parts(visualRect(idx), idx.row(), chosen);
    if (pr.minus.contains(pos)) {
        if (chosen) step(id, -1);
        return;
    }
    if (pr.plus.contains(pos)) {
        if (chosen) step(id, 1);
        return;
    }
    if (pr.field.adjusted(-4, 0, 4, 0).contains(pos)) {
        if (!chosen) return;
        if (QLineEdit* ed = openEditor(id)) ed->setFocus(Qt::MouseFocusReason);
        return;
    }
    // The tick and the rest of the row.
    st_->_toggle(id);
}

void OrderRowsView::keyPressEvent(QKeyEvent* e) {
    const QModelIndex cur = currentIndex();
    const int64_t id = cur.isValid() ? idAt(cur.row()) : 0;
    const QString text = e->text();
    if (cur.isValid()) {
        switch (e->key()) {
        case Qt::Key_Space: st_->_toggle(id); e->accept(); return;
        case Qt::Key_Plus: step(id, 1); e->accept(); return;
        case Qt::Key_Minus: step(id, -1); e->accept(); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            if (QLineEdit* ed = openEditor(id)) ed->setFocus();
            e->accept();
            return;
        default: break;
        }
        // A digit starts typing the row's quantity afresh.
        if (text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char(',') || text[0] == QLatin1Char('.'))) {
            // With all the text selected, insert replaces the old quantity: with 12 in the row,
            // pressing 5 gives 5, not 125. The key is consumed even on an unticked row, where
            // openEditor gives null, so it does not start the list's own search by typing.
            if (QLineEdit* ed = openEditor(id)) {
                ed->setFocus();
                ed->selectAll();
                ed->insert(text);
                st_->typeQty(id, ed->text());
            }
            e->accept();
            return;
        }
    }
    QListView::keyPressEvent(e);
}

// An ignored wheel event passes on to the parent, so the page scrolls while the pointer is over
// the rows.
void OrderRowsView::wheelEvent(QWheelEvent* e) { e->ignore(); }

void OrderRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    PaintedListView::currentChanged(current, previous);
    // The page scrolls, not the list: it brings the keyboard's row into sight.
    if (!current.isValid() || !hasFocus()) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const QRect r = visualRect(current);
            // ensureVisible takes a point and margins, so the row's centre is given with half the
            // height plus 8: for a row 64 high that asks for 40 above and below the centre, the
            // whole row and a little more. Only the nearest scroll area is moved.
            const QPoint c = viewport()->mapTo(area->widget(), r.center());
            area->ensureVisible(c.x(), c.y(), 0, r.height() / 2 + 8);
            return;
        }
}

// ---- history -------------------------------------------------------------------------------------

QVariant OrderHistoryModel::roleData(const Order& o, int role) const {
    switch (role) {
    case Qt::DisplayRole: return o.supplierName().value_or(i18n::t(QStringLiteral("noSupplierGroup")));
    case Qt::UserRole: return QVariant::fromValue<qlonglong>(o.id());
    case Qt::ToolTipRole: return OrderHistoryDelegate::subLine(o);
    case Qt::StatusTipRole: return _statusLabel(o.status());
    default: return {};
    }
}

QString OrderHistoryDelegate::subLine(const Order& o) {
    return format::fmtWhen(o.createdAt()) + QStringLiteral(" · ") + QString::number(o.items().size()) + QStringLiteral(" ") +
           i18n::t(QStringLiteral("itemsShort"));
}

QSize OrderHistoryDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const bool last = index.row() == index.model()->rowCount() - 1;
    // The last card has no gap below it, so three rows add up to 3 * kCard + 2 * kGap, the very
    // height setOrders fixes.
    return QSize(opt.rect.width(), kCard + (last ? 0 : kGap));
}

void OrderHistoryDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const OrderHistoryModel*>(index.model());
    const Order* o = model->at(index.row());
    if (!o) return;
    const AppTokens& t = tk(opt.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card(opt.rect.left(), opt.rect.top(), opt.rect.width(), kCard);
    QPainterPath path;
    path.addRoundedRect(card, 24, 24);
    p->fillPath(path, t.surface);
    if ((opt.state & QStyle::State_HasFocus) && opt.widget && opt.widget->hasFocus()) {
        p->setPen(QPen(theme::withOpacity(t.accent, 0.6), 1.5));
        p->drawPath(path);
    }
    const QRectF in = card.adjusted(14, 12, -14, -12);
    // The tile hops on the first five cards.
    const qreal dy = index.row() < 5 ? hop : 0;
    const QRectF tile(in.left(), in.center().y() - 20 + dy, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(t.surface2);
    p->drawRoundedRect(tile, theme::radius::xl, theme::radius::xl);
    glyph::paintIcon(*p, tile, glyph::glyphIcon(QStringLiteral("truck")), 20, t.muted);
    const QRectF chev(in.right() - 20, in.center().y() - 10, 20, 20);
    glyph::paintIcon(*p, chev, glyph::glyphIcon(QStringLiteral("chevron")), 20, t.muted);
    // The status badge.
    const QString label = _statusLabel(o->status());
    const ToneColors tone = t.tone(_statusTone(o->status()));
    const QFont bf = DsType::text(13, {.weight = 700}).font;
    const qreal bw = QFontMetricsF(bf).horizontalAdvance(label) + 20;
    // Placed from the right: chevron, then badge, then the texts in what is left. The 20 added to
    // the label's width is the 10 taken off on each side when it is drawn.
    const QRectF badge(chev.left() - 12 - bw, in.center().y() - 12, bw, 24);
    p->setBrush(tone.soft);
    p->drawRoundedRect(badge, theme::radius::xl, theme::radius::xl);
    drawLine(p, badge.adjusted(10, 0, -10, 0), label, bf, tone.strong);
    const qreal tx = tile.right() + 12 - dy * 0, tw = qMax<qreal>(0, badge.left() - 12 - tx);
    const QFont tf = DsType::font(15, 700), sf = DsType::font(13, 400);
    const qreal th = QFontMetricsF(tf).height(), sh = QFontMetricsF(sf).height();
    const qreal y = in.center().y() - (th + 2 + sh) / 2;
    drawLine(p, QRectF(tx, y, tw, th), o->supplierName().value_or(i18n::t(QStringLiteral("noSupplierGroup"))), tf, t.text);
    drawLine(p, QRectF(tx, y + th + 2, tw, sh), subLine(*o), sf, t.muted);
    p->restore();
}

OrderHistoryView::OrderHistoryView(QWidget* parent)
    : PaintedListView({.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .editTriggers = false}, parent) {
    setObjectName(QStringLiteral("ordersHistoryRows"));
    setUniformItemSizes(false);
    model_ = new OrderHistoryModel(this);
    setModel(model_);
    delegate_ = new OrderHistoryDelegate(this);
    setItemDelegate(delegate_);
    setCursor(Qt::PointingHandCursor);
    hop_ = new anim::Loop(this, 5000ms, [this](double t) {
        // Two hops in each 5 seconds: 5 up at 3.75 seconds, then 2 up at 4.3; until 3.5 the tile
        // rests.
        delegate_->hop = anim::keyframes({{0, 0}, {0.7, 0}, {0.75, -5}, {0.82, 0}, {0.86, -2}, {0.9, 0}, {1, 0}}, t);
        const int n = std::min(5, model_->rowCount());
        if (n > 0) viewport()->update(QRect(0, 0, viewport()->width(), n * (OrderHistoryDelegate::kCard + OrderHistoryDelegate::kGap)));
    });
}

void OrderHistoryView::setOrders(const QList<Order>& orders) {
    model_->setRows(orders);
    const int n = int(orders.size());
    // The view is fixed at the height of all its cards, so it has nothing to scroll. With no
    // orders it shrinks to 0, which the formula alone would miss by one negative gap.
    setFixedHeight(n > 0 ? n * OrderHistoryDelegate::kCard + (n - 1) * OrderHistoryDelegate::kGap : 0);
}

int OrderHistoryView::rowOf(int64_t orderId) const {
    return model_->indexWhere([orderId](const Order& o) { return o.id() == orderId; });
}

void OrderHistoryView::openRow(int row) {
    // Does nothing for a row without an order or while no handler is set, so the mouse and the
    // keys can call it unchecked.
    if (const Order* o = model_->at(row); o && onOpen_) onOpen_(*o);
}

void OrderHistoryView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    // The gap between two cards opens nothing.
    if (e->button() == Qt::LeftButton && idx.isValid() && pos.y() < visualRect(idx).top() + OrderHistoryDelegate::kCard) {
        e->accept();
        openRow(idx.row());
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void OrderHistoryView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && currentIndex().isValid()) {
        e->accept();
        openRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(e);
}

void OrderHistoryView::wheelEvent(QWheelEvent* e) { e->ignore(); }

