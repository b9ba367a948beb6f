/*
 * Lays out and paints the sales history in two forms: cards grouped by day, and a table with fixed
 * columns. groupEntries flattens the groups into one list of headers and sales, and the flags it
 * sets tell the group delegate where a card begins and ends. The table's rows and its head both
 * take their positions from tableColumns, so they line up only when given the same width, desk and
 * allToday values. Photos come from the shared image cache; until one arrives a placeholder is
 * drawn, and the cache's ready signal repaints the list. The list view turns mouse releases into
 * row taps and can leave scrolling to the page around it.
 */
#include "screens/history/history_rows.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "screens/history/history_state.h"
#include "ui/glyph.h"
#include "ui/image_cache.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace history {

QList<GroupEntry> groupEntries(const QList<SaleRow>& sales, const QDateTime& now) {
    QList<GroupEntry> out;
    // Counts sales across all groups and skips headers: groups of two and one sales give header,
    // 0, 1, header, 2. The group delegate uses it to pick the rows whose chevron moves.
    int index = 0;
    for (const Group& g : groups(sales, now)) {
        GroupEntry h;
        h.header = true;
        h.label = g.label;
        h.sum = g.sum;
        out << h;
        for (int i = 0; i < g.rows.size(); ++i) {
            GroupEntry e;
            e.sale = g.rows[i];
            e.label = g.label;
            // A group with a single sale gets both flags, so its row is rounded at all four
            // corners.
            e.firstInGroup = i == 0;
            e.lastInGroup = i == g.rows.size() - 1;
            e.index = index++;
            out << e;
        }
    }
    return out;
}

// Number and time are placed from the left edge, amount and payment from the right, and the
// customer column takes what remains.
TableColumns tableColumns(const QRectF& row, bool desk, bool allToday) {
    TableColumns c{};
    // The extra 3 px on the left match the width of the selection bar the table delegate paints
    // there.
    const qreal left = row.left() + 3 + theme::space::xl, right = row.right() - theme::space::xl;
    c.numW = desk ? 82 : 92;
    // When all sales are from today, whenText gives just the time, so the desk column can be
    // narrower.
    c.timeW = desk ? (allToday ? 66 : 104) : 92;
    c.payW = desk ? 120 : 150;
    c.amtW = desk ? 116 : 130;
    const qreal gap = desk ? 14 : 12;
    c.numX = left;
    c.timeX = c.numX + c.numW;
    c.custX = c.timeX + c.timeW;
    c.amtX = right - c.amtW;
    c.payX = c.amtX - c.payW;
    // With 800 px between `left` and `right`, the desk layout and allToday: 800 - 116 - 120 - 14 -
    // 82 - 66 leaves 402 for the customer. In a very narrow row the result would turn negative,
    // hence the floor at 0.
    c.custW = qMax<qreal>(0, c.payX - gap - c.custX);
    return c;
}

QString whenText(const SaleRow& s, const QDateTime& now) {
    return isToday(s, now) ? format::fmtTime(s.createdAt()) : format::fmtWhen(s.createdAt());
}

QString tableSubline(const SaleRow& s, bool showSeller) {
    QStringList parts;
    // Absent and empty item texts are both left out, so the joined line never starts with a
    // separator.
    if (const auto items = s.items(); items && !items->isEmpty()) parts << *items;
    // A sale without a seller name is shown under the owner's label.
    if (showSeller) parts << s.sellerName().value_or(i18n::t(QStringLiteral("staffOwner")));
    if (s.returned() > 0) parts << i18n::t(QStringLiteral("returned")) + QLatin1Char(' ') + i18n::group(s.returned());
    return parts.join(QStringLiteral(" · "));
}

// Leaves out the returned sum that tableSubline includes, because the group delegate draws that
// part itself in another colour.
QString groupSubline(const SaleRow& s, bool showSeller) {
    QString out = format::fmtTime(s.createdAt()) + QStringLiteral(" · ") + payLabel(s);
    if (showSeller) out += QStringLiteral(" · ") + s.sellerName().value_or(i18n::t(QStringLiteral("staffOwner")));
    if (const auto c = s.customerName(); c && !c->isEmpty()) out += QStringLiteral(" · ") + *c;
    return out;
}

} // namespace history

using namespace history;

namespace {

// The product photo when it has arrived; the caller draws the fallback.
std::optional<QPixmap> photoOf(const SaleRow& s, int px) {
    const auto url = Api::imageUrl(s.imageUrl());
    if (!url || url->isEmpty()) return std::nullopt;
    return ImageCache::instance().get(*url, px);
}

// True as soon as the sale names a photo, even if it has not arrived. The delegates use it to tell
// a photo still awaited from a sale that has none.
bool hasPhoto(const SaleRow& s) { return !s.imageUrl().value_or(QString()).isEmpty(); }

void drawPhoto(QPainter* p, const QRectF& box, const QPixmap& pic, qreal radius) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // The clip would otherwise stay on the painter and cut off everything drawn after the photo.
    p->save();
    p->setClipPath(clip);
    p->drawPixmap(box, pic, QRectF(pic.rect()));
    p->restore();
}

void elided(QPainter* p, const QRectF& r, const QString& text, const QFont& f, const QColor& c, Qt::Alignment a,
            Qt::TextElideMode mode = Qt::ElideRight) {
    p->setFont(f);
    p->setPen(c);
    // Callers subtract paddings and neighbours from the width, so it can fall below zero. The font
    // and pen set above stay on the painter; shapes drawn later must set their own pen.
    p->drawText(r, a | Qt::AlignVCenter, QFontMetricsF(f).elidedText(text, mode, qMax<qreal>(0, r.width())));
}

} // namespace

QVariant HistoryRowsModel::roleData(const GroupEntry& e, int role) const {
    if (role == Qt::DisplayRole) return e.header ? e.label : e.sale.items().value_or(QStringLiteral("—"));
    // Headers answer with an invalid variant, which tells them apart from sales when reading ids.
    if (role == Qt::UserRole) return e.header ? QVariant() : QVariant::fromValue<qlonglong>(e.sale.id());
    return {};
}

QVariant HistorySalesModel::roleData(const SaleRow& s, int role) const {
    if (role == Qt::DisplayRole) return QStringLiteral("#") + QString::number(s.id());
    if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(s.id());
    return {};
}

// ---- day groups -----------------------------------------------------------------------------

QSize HistoryGroupDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // The cast is unchecked: the view must use this model directly, without a proxy model in
    // between.
    const auto* model = static_cast<const HistoryRowsModel*>(index.model());
    const GroupEntry* e = model->at(index.row());
    return QSize(opt.rect.width(), e && e->header ? kGroupHeaderH : kGroupRowH);
}

void HistoryGroupDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryRowsModel*>(index.model());
    const GroupEntry* e = model->at(index.row());
    if (!e) return;
    const AppTokens& t = tk(opt.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r(opt.rect);
    if (e->header) {
        // Anchored to the bottom of the row, 24 px high with 6 px below it, so the rest of the
        // header's height becomes the gap above the label.
        const QRectF line(r.left() + 4, r.bottom() - 30, r.width() - 8, 24);
        const QFont sumF = DsType::font(13, 700, true);
        const QString sum = i18n::fmt(e->sum);
        // The sum is measured first and the label gets the remainder: on a 300 px line a sum of 80
        // takes 82, and the label has 300 - 82 - 12 = 206 before it is elided.
        const qreal sw = QFontMetricsF(sumF).horizontalAdvance(sum) + 2;
        elided(p, QRectF(line.right() - sw, line.top(), sw, line.height()), sum, sumF, t.muted, Qt::AlignRight);
        elided(p, QRectF(line.left(), line.top(), line.width() - sw - 12, line.height()), e->label, DsType::font(13, 600),
               t.muted, Qt::AlignLeft);
        p->restore();
        return;
    }
    // One card per group: its first row rounds the top corners, its last the bottom ones.
    const qreal rad = theme::radius::x4l;
    QPainterPath cell;
    // The halves added below overlap the base shape. Under the default odd-even rule the overlaps
    // would become holes; winding fill keeps them solid.
    cell.setFillRule(Qt::WindingFill);
    const bool round = e->firstInGroup || e->lastInGroup;
    // Rounds all four corners or none; the next two lines square off the half that joins a
    // neighbour. The first of several rows gets a plain lower half, the last a plain upper half,
    // and a middle row starts with radius 0.
    cell.addRoundedRect(r, round ? rad : 0, round ? rad : 0);
    if (!e->firstInGroup) cell.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
    if (!e->lastInGroup) cell.addRect(r.adjusted(0, r.height() / 2, 0, 0));
    p->fillPath(cell.simplified(), t.surface);
    const qreal x0 = r.left() + theme::space::lg;
    // The divider belongs to the lower of two rows, so the top of a card has none. It starts
    // beyond the 40 px picture, and the half pixel centres the 1 px pen on a pixel row.
    if (!e->firstInGroup) {
        p->setPen(QPen(t.line, 1));
        p->drawLine(QPointF(x0 + 52, r.top() + 0.5), QPointF(r.right() - theme::space::lg, r.top() + 0.5));
    }
    const SaleRow& s = e->sale;
    const ToneColors tone = t.tone(payTone(s));
    const QRectF lead(x0, r.center().y() - 20, 40, 40);
    const auto pic = hasPhoto(s) ? photoOf(s, 120) : std::nullopt;
    if (pic) {
        drawPhoto(p, lead, *pic, theme::radius::xl);
    } else {
        p->setPen(Qt::NoPen);
        // A photo still awaited gets a neutral ground, a sale without one the tone of its payment.
        // The payment icon is drawn over both.
        p->setBrush(hasPhoto(s) ? t.surface2 : tone.soft);
        p->drawRoundedRect(lead, theme::radius::xl, theme::radius::xl);
        const auto icon = payments::payIcon(s.paymentType(), Json(), s.payMethods().value_or(QString()));
        glyph::paintIcon(*p, lead, glyph::glyphIcon(icon.second), 20, tone.strong);
    }
    // The chevron, then the amount, from the right.
    const qreal nudge = e->index < kNudgeRows ? nudge_ : 0;
    const QRectF chev(r.right() - theme::space::lg - 18 + nudge, r.center().y() - 9, 18, 18);
    glyph::paintIcon(*p, chev, glyph::glyphIcon(QStringLiteral("chevron")), 18, t.muted);
    const QFont amtF = DsType::font(15, 700, true);
    const QString amount = i18n::group(s.total());
    const qreal aw = QFontMetricsF(amtF).horizontalAdvance(amount) + 2;
    // Sized to the measured amount, so the item title and the subline share whatever is left
    // between the picture and this rectangle.
    const QRectF amt(r.right() - theme::space::lg - 18 - theme::space::sm - aw, r.top(), aw, r.height());
    elided(p, amt, amount, amtF, t.text, Qt::AlignRight);

    const qreal tx = lead.right() + theme::space::base, tw = qMax<qreal>(0, amt.left() - theme::space::md - tx);
    elided(p, QRectF(tx, r.center().y() - 21, tw, 21), s.items().value_or(QStringLiteral("—")), DsType::font(15, 600), t.text,
           Qt::AlignLeft);
    const QFont subF = DsType::font(12.5, 400);
    const QFontMetricsF sfm(subF);
    // Without a state the seller is not shown.
    const QString base = groupSubline(s, state_ && state_->showSeller());
    QString ret;
    if (s.returned() > 0)
        ret = QStringLiteral(" · ") + i18n::t(QStringLiteral("returned")) + QLatin1Char(' ') + i18n::fmt(s.returned());
    // The returned part may take at most 60% of the line. With tw = 200, a returned text of 150 is
    // cut to 120, and a longer base text then gets the other 80.
    const qreal rw = ret.isEmpty() ? 0 : qMin(tw * 0.6, sfm.horizontalAdvance(ret) + 1);
    const qreal bw = qMin(sfm.horizontalAdvance(base) + 1, tw - rw);
    // Only as wide as its text, so the returned part follows directly instead of sitting at the
    // right edge.
    const QRectF subR(tx, r.center().y() + 2, bw, 18);
    elided(p, subR, base, subF, t.muted, Qt::AlignLeft);
    if (!ret.isEmpty()) elided(p, QRectF(subR.right(), subR.top(), rw, 18), ret, subF, t.badStrong, Qt::AlignLeft);
    p->restore();
}

// ---- sales table ----------------------------------------------------------------------------

QSize HistoryTableDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    return QSize(opt.rect.width(), desk_ ? kDeskRowH : kCardRowH);
}

void HistoryTableDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const HistorySalesModel*>(index.model());
    const SaleRow* sp = model->at(index.row());
    if (!sp) return;
    const SaleRow& s = *sp;
    const AppTokens& t = tk(opt.widget);
    const QDateTime now = clock_::now();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r(opt.rect);
    // Selection exists in the desk layout alone. A selected row takes the accent ground in place
    // of the stripe that odd rows get.
    const bool selected = desk_ && state_ && state_->effectiveSelection() == s.id();
    if (selected) {
        p->fillRect(r, t.accentSoft);
        p->fillRect(QRectF(r.left(), r.top(), 3, r.height()), t.accent);
    } else if (index.row() % 2 == 1) {
        p->fillRect(r, t.surface2);
    }
    const TableColumns c = tableColumns(r, desk_, allToday_);
    elided(p, QRectF(c.numX, r.top(), c.numW - 8, r.height()), QStringLiteral("#") + QString::number(s.id()),
           DsType::font(14, 700, true), t.text, Qt::AlignLeft);
    elided(p, QRectF(c.timeX, r.top(), c.timeW - 8, r.height()), whenText(s, now), DsType::font(13, 600, true), t.muted,
           Qt::AlignLeft);

    // Customer: photo or initials, the name over the subline.
    const qreal av = desk_ ? 34 : 28;
    const QRectF sq(c.custX, r.center().y() - av / 2, av, av);
    const QString name = s.customerName().value_or(QString()).trimmed();
    const auto pic = hasPhoto(s) ? photoOf(s, 90) : std::nullopt;
    if (hasPhoto(s)) {
        // The photo is 28 px in both layouts, while the initials square grows to 34 on the desk.
        const QRectF thumb(c.custX, r.center().y() - 14, 28, 28);
        if (pic) {
            drawPhoto(p, thumb, *pic, theme::radius::lg);
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(t.surface2);
            p->drawRoundedRect(thumb, theme::radius::lg, theme::radius::lg);
        }
    } else {
        const ToneColors tone = t.tone(avatarTone(s));
        p->setPen(Qt::NoPen);
        p->setBrush(name.isEmpty() ? t.surface2 : tone.soft);
        p->drawRoundedRect(sq, theme::radius::lg, theme::radius::lg);
        p->setFont(DsType::font(av * 0.38, 800));
        p->setPen(name.isEmpty() ? t.muted : tone.strong);
        p->drawText(sq, Qt::AlignCenter, initials(name));
    }
    // Follows the box actually drawn, so on the desk a name beside a photo starts 6 px further
    // left than one beside initials.
    const qreal nl = (hasPhoto(s) ? c.custX + 28 : sq.right()) + theme::space::md;
    const qreal nw = qMax<qreal>(0, c.custX + c.custW - nl);
    const QString shownName = name.isEmpty() ? i18n::tx(QStringLiteral("Mijoz tanlanmagan"), QStringLiteral("Клиент не выбран")) : name;
    const QString sub = tableSubline(s, state_ && state_->showSeller());
    // With nothing below it the name is centred in the whole row; otherwise it ends at the row's
    // middle and the subline starts 1 px under that.
    if (sub.isEmpty()) {
        elided(p, QRectF(nl, r.top(), nw, r.height()), shownName, DsType::font(14, 700), t.text, Qt::AlignLeft);
    } else {
        elided(p, QRectF(nl, r.center().y() - 19, nw, 19), shownName, DsType::font(14, 700), t.text, Qt::AlignLeft);
        // Any return, even a partial one, colours the whole subline.
        elided(p, QRectF(nl, r.center().y() + 1, nw, 17), sub, DsType::font(12, 400), s.returned() > 0 ? t.badStrong : t.muted,
               Qt::AlignLeft);
    }

    // Payment pill.
    const bool whole = fullyReturned(s);
    // A full return overrides the payment's own tone and label, and further down turns the amount
    // into the returned sum with a minus.
    const ToneColors pt = t.tone(whole ? QStringLiteral("bad") : payTone(s));
    const QString pl = whole ? i18n::t(QStringLiteral("returned")) : payLabel(s);
    const QFont pf = DsType::font(12, 600);
    // The 32 px are 22 before the text, which hold the dot, and 10 after it. A label of 60 gives a
    // pill of 92; the desk column stops at 120 - 8 = 112, leaving 80 for the text before it is
    // elided.
    const qreal pw = qMin<qreal>(c.payW - 8, QFontMetricsF(pf).horizontalAdvance(pl) + 32);
    const QRectF pill(c.payX, r.center().y() - 12, pw, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(pt.soft);
    p->drawRoundedRect(pill, theme::radius::xl, theme::radius::xl);
    p->setBrush(pt.fg);
    p->drawEllipse(QRectF(pill.left() + 10, pill.center().y() - 3, 6, 6));
    elided(p, pill.adjusted(22, 0, -10, 0), pl, pf, pt.strong, Qt::AlignLeft);

    // Amount.
    const QString amount = whole ? QStringLiteral("−") + i18n::group(s.returned()) : i18n::group(s.total());
    // Elided from the left, unlike the other cells, so an amount too wide for the column keeps its
    // last digits at the right edge.
    elided(p, QRectF(c.amtX, r.top(), c.amtW, r.height()), amount, DsType::font(15, 800, true), whole ? t.badStrong : t.text,
           Qt::AlignRight, Qt::ElideLeft);
    p->restore();
}

HistoryTableHead::HistoryTableHead(bool desk, bool allToday, QWidget* parent)
    : QWidget(parent), desk_(desk), allToday_(allToday) {
    setObjectName(desk ? QStringLiteral("historyDeskHead") : QStringLiteral("historyCardHead"));
    setFixedHeight(kHeadH);
    // The titles are painted rather than held in child widgets; the property makes them readable
    // from outside.
    setProperty("labels", labels());
}

// The order must match the cells built in paintEvent, which pairs the two lists by index.
QStringList HistoryTableHead::labels() const {
    const QString amount = (desk_ ? i18n::tx(QStringLiteral("Summa"), QStringLiteral("Сумма")) : i18n::t(QStringLiteral("total"))) +
                           QStringLiteral(", ") + i18n::t(QStringLiteral("currency"));
    return {i18n::tx(QStringLiteral("Chek №"), QStringLiteral("Чек №")), i18n::tx(QStringLiteral("Vaqt"), QStringLiteral("Время")),
            i18n::tx(QStringLiteral("Mijoz"), QStringLiteral("Клиент")), i18n::tx(QStringLiteral("To'lov"), QStringLiteral("Оплата")),
            amount};
}

void HistoryTableHead::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (desk_) p.fillRect(r, t.surface2);
    const TableColumns c = tableColumns(r, desk_, allToday_);
    QFont f = desk_ ? DsType::font(13, 600) : DsType::mono(t.muted, 12, 0.06).font;
    // Absolute spacing is in pixels: 12 × 0.06 gives 0.72 between letters.
    if (!desk_) f.setLetterSpacing(QFont::AbsoluteSpacing, 12 * 0.06);
    const QStringList l = labels();
    const QRectF cells[] = {QRectF(c.numX, 0, c.numW - 8, r.height()), QRectF(c.timeX, 0, c.timeW - 8, r.height()),
                            QRectF(c.custX, 0, c.custW, r.height()), QRectF(c.payX, 0, c.payW - 8, r.height()),
                            QRectF(c.amtX, 0, c.amtW, r.height())};
    // The last title is aligned right, as the amounts beneath it are.
    for (int i = 0; i < 5; ++i) elided(&p, cells[i], l[i], f, t.muted, i == 4 ? Qt::AlignRight : Qt::AlignLeft);
    p.setPen(QPen(t.line, 1));
    p.drawLine(QPointF(0, r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
}

// ---- list view ------------------------------------------------------------------------------

HistoryListView::HistoryListView(bool scrolls, QWidget* parent)
    : PaintedListView({.uniformRows = false, .verticalBar = scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff}, parent),
      scrolls_(scrolls) {
    // Rows take the width they are given and elide their texts, so there is nothing to reach
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCursor(Qt::PointingHandCursor);
    // Photos that arrive repaint the rows that show them.
    connect(&ImageCache::instance(), &ImageCache::ready, this, [this] { viewport()->update(); });
}

// Makes the list exactly as tall as its rows, summed one by one since headers and sales differ in
// height. The model must be set before the call, and the call repeated when rows change, because
// the height is fixed. An empty model gives height 0.
void HistoryListView::fitRows() {
    int h = 0;
    for (int r = 0; r < model()->rowCount(); ++r) h += sizeHintForRow(r);
    setFixedHeight(h);
}

// The row under the pointer at release is the one tapped, wherever the press began. The base
// handler is skipped then, so the view's own clicked signal is not emitted for it.
void HistoryListView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        e->accept();
        tapRow(idx.row());
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void HistoryListView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    // Without a double-tap handler the event goes to the base class. With one, the first click's
    // release has already run tapRow by the time this is reached.
    if (e->button() == Qt::LeftButton && idx.isValid() && onDouble_) {
        e->accept();
        doubleTapRow(idx.row());
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void HistoryListView::wheelEvent(QWheelEvent* e) {
    if (!scrolls_) {
        // The page around the list scrolls.
        e->ignore();
        return;
    }
    QListView::wheelEvent(e);
}
