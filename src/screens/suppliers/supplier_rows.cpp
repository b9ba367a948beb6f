#include "screens/suppliers/supplier_rows.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/monogram.h"
#include "screens/suppliers/suppliers_state.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace supplier_rules;

namespace {

void srLine(QPainter* p, const QRectF& r, const QString& text, const QFont& f, const QColor& c, Qt::Alignment a = Qt::AlignLeft) {
    p->setFont(f);
    p->setPen(c);
    p->drawText(r, a | Qt::AlignVCenter | Qt::TextSingleLine, QFontMetricsF(f).elidedText(text, Qt::ElideRight, qMax<qreal>(0, r.width())));
}

// The rounded-square initials avatar in the balance's tone.
void srAvatar(QPainter* p, const QRectF& box, const QString& name, const QString& tone, const AppTokens& t) {
    const ToneColors c = t.tone(tone);
    const qreal r = 0.32 * box.width();
    p->setPen(Qt::NoPen);
    p->setBrush(c.soft);
    p->drawRoundedRect(box, r, r);
    p->setFont(DsType::text(0.34 * box.width(), {.weight = 700}).font);
    p->setPen(c.strong);
    p->drawText(box, Qt::AlignCenter, monogram::initials(name));
}

} // namespace

void SupplierRowsModel::setSelected(std::optional<int64_t> id) {
    selected_ = id;
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

QVariant SupplierRowsModel::roleData(const Supplier& s, int role) const {
    switch (role) {
    case Qt::DisplayRole: return s.name();
    case Qt::UserRole: return QVariant::fromValue<qlonglong>(s.id());
    case SubRole:
        if (!desk_) return cardSub(s);
        return hasPhone(s.phone()) ? format::formatPhoneSoft(*s.phone())
                                   : i18n::tx(QStringLiteral("Raqami yozilmagan"), QStringLiteral("Номер не указан"));
    case ToneRole: return avatarTone(s.balance());
    case PhoneRole: return hasPhone(s.phone());
    case SelectedRole: return selected_ && *selected_ == s.id();
    case Qt::AccessibleTextRole: return s.name() + QStringLiteral(", ") + i18n::group(s.balance());
    default: return {};
    }
}

QSize SupplierRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const bool last = index.row() == index.model()->rowCount() - 1;
    if (desk_) return QSize(opt.rect.width(), kPcRow + (last ? 0 : kPcGap));
    return QSize(opt.rect.width(), kCard + (last ? 0 : kCardGap));
}

void SupplierRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (desk_) paintPcRow(p, opt, index);
    else paintCard(p, opt, index);
    p->restore();
}

void SupplierRowDelegate::paintCard(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const SupplierRowsModel*>(index.model());
    const Supplier* s = model->at(index.row());
    if (!s) return;
    const AppTokens& t = tk(opt.widget);
    const QRectF card(opt.rect.left(), opt.rect.top(), opt.rect.width(), kCard);
    QPainterPath path;
    path.addRoundedRect(card, 24, 24);
    p->fillPath(path, t.surface);
    if ((opt.state & QStyle::State_HasFocus) && opt.widget && opt.widget->hasFocus()) {
        p->setPen(QPen(theme::withOpacity(t.accent, 0.6), 1.5));
        p->drawPath(path);
    }
    const QRectF in = card.adjusted(14, 12, -14, -12);
    const QRectF av(in.left(), in.center().y() - 22, 44, 44);
    srAvatar(p, av, s->name(), avatarTone(s->balance()), t);
    const QFont bf = DsType::text(16, {.weight = 800}).font;
    const QString bal = i18n::group(s->balance());
    const qreal bw = QFontMetricsF(bf).horizontalAdvance(bal) + 2;
    srLine(p, QRectF(in.right() - bw, in.top(), bw, in.height()), bal, bf, s->balance() > 0 ? t.badStrong : t.okStrong, Qt::AlignRight);
    const qreal tx = av.right() + 12, tw = qMax<qreal>(0, in.right() - bw - 12 - tx);
    const QFont nf = DsType::font(15, 700), sf = DsType::font(13, 400);
    const QString sub = cardSub(*s);
    const qreal nh = QFontMetricsF(nf).height(), sh = sub.isEmpty() ? 0 : QFontMetricsF(sf).height() + 2;
    const qreal y = in.center().y() - (nh + sh) / 2 - 1;
    srLine(p, QRectF(tx, y, tw, nh), s->name(), nf, t.text);
    if (!sub.isEmpty()) srLine(p, QRectF(tx, y + nh + 2, tw, sh - 2), sub, sf, t.muted);
}

void SupplierRowDelegate::paintPcRow(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto* model = static_cast<const SupplierRowsModel*>(index.model());
    const Supplier* s = model->at(index.row());
    if (!s) return;
    const AppTokens& t = tk(opt.widget);
    const QRectF row(opt.rect.left(), opt.rect.top(), opt.rect.width(), kPcRow);
    const bool selected = index.data(SupplierRowsModel::SelectedRole).toBool();
    if (selected) {
        p->setPen(QPen(theme::withOpacity(t.accent, 0.5), 1));
        p->setBrush(t.accentSoft);
        p->drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    } else if ((opt.state & QStyle::State_HasFocus) && opt.widget && opt.widget->hasFocus()) {
        p->setPen(QPen(theme::withOpacity(t.accent, 0.4), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }
    const QRectF in = row.adjusted(10, 8, -12, -8);
    const QRectF av(in.left(), in.center().y() - 20, 40, 40);
    srAvatar(p, av, s->name(), avatarTone(s->balance()), t);
    const QFont bf = DsType::text(15, {.weight = 800}).font;
    const QString bal = i18n::group(s->balance());
    const qreal bw = QFontMetricsF(bf).horizontalAdvance(bal) + 2;
    srLine(p, QRectF(in.right() - bw, in.top(), bw, in.height()), bal, bf, s->balance() > 0 ? t.badStrong : t.text, Qt::AlignRight);
    const qreal tx = av.right() + 10, tw = qMax<qreal>(0, in.right() - bw - 10 - tx);
    const QFont nf = DsType::font(15, 700), sf = DsType::font(12, 400);
    const qreal nh = QFontMetricsF(nf).height(), sh = QFontMetricsF(sf).height();
    const qreal y = in.center().y() - (nh + 2 + sh) / 2 - 1;
    srLine(p, QRectF(tx, y, tw, nh), s->name(), nf, t.text);
    const bool phone = hasPhone(s->phone());
    const QRectF dot(tx, y + nh + 2 + sh / 2 - 3.5, 7, 7);
    p->setPen(Qt::NoPen);
    p->setBrush(phone ? t.ok : t.warn);
    p->drawEllipse(dot);
    srLine(p, QRectF(dot.right() + 6, y + nh + 2, qMax<qreal>(0, tw - 13), sh), index.data(SupplierRowsModel::SubRole).toString(), sf,
           t.muted);
}

SupplierListView::SupplierListView(bool desk, QWidget* parent)
    : PaintedListView(desk ? Options{.uniformRows = false, .editTriggers = false}
                           : Options{.uniformRows = false, .pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .editTriggers = false},
                      parent),
      desk_(desk) {
    setObjectName(desk ? QStringLiteral("supPcList") : QStringLiteral("supCards"));
    model_ = new SupplierRowsModel(desk, this);
    setModel(model_);
    setItemDelegate(new SupplierRowDelegate(desk, this));
    setCursor(Qt::PointingHandCursor);
}

void SupplierListView::setSuppliers(const QList<Supplier>& items, std::optional<int64_t> selected) {
    model_->setRows(items);
    model_->setSelected(selected);
    if (!desk_) {
        const int n = int(items.size());
        setFixedHeight(n > 0 ? n * SupplierRowDelegate::kCard + (n - 1) * SupplierRowDelegate::kCardGap : 0);
    }
}

void SupplierListView::tapRow(int row) {
    if (const Supplier* s = model_->at(row); s && onTap_) onTap_(*s);
}

void SupplierListView::doubleTapRow(int row) {
    if (const Supplier* s = model_->at(row); s && onDouble_) onDouble_(*s);
}

bool SupplierListView::onRowPart(const QPoint& pos, QModelIndex* idx) const {
    *idx = indexAt(pos);
    if (!idx->isValid()) return false;
    // The gap under a row belongs to no row.
    return pos.y() < visualRect(*idx).top() + (desk_ ? SupplierRowDelegate::kPcRow : SupplierRowDelegate::kCard);
}

void SupplierListView::mouseReleaseEvent(QMouseEvent* e) {
    QModelIndex idx;
    if (e->button() == Qt::LeftButton && onRowPart(e->position().toPoint(), &idx)) {
        e->accept();
        setCurrentIndex(idx);
        tapRow(idx.row());
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void SupplierListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QModelIndex idx;
    if (e->button() == Qt::LeftButton && onRowPart(e->position().toPoint(), &idx) && onDouble_) {
        e->accept();
        doubleTapRow(idx.row());
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void SupplierListView::keyPressEvent(QKeyEvent* e) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) {
        // Space picks the row; Enter opens it (on the desk, its full page).
        if (e->key() == Qt::Key_Space) {
            e->accept();
            tapRow(cur.row());
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            if (desk_ && onDouble_) doubleTapRow(cur.row());
            else tapRow(cur.row());
            return;
        }
    }
    QListView::keyPressEvent(e);
}

void SupplierListView::wheelEvent(QWheelEvent* e) {
    // The narrow cards ride on the page's scrolling.
    if (!desk_) {
        e->ignore();
        return;
    }
    QListView::wheelEvent(e);
}
