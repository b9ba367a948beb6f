/*
 * Measures and paints a filter chip: a rounded body, its label and, for a count of 0 or more, the
 * number behind it. Size and painting are worked out apart from the same style: sizeHint adds one
 * fixed extra to the text widths, while paintEvent places the texts by pad and gap, so the three
 * measures have to agree. The setters skip an unchanged value, else ask for a new layout and a
 * repaint.
 */
#include "ui/count_chip.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

DsCountChip::DsCountChip(QString label, int count, bool chosen, DsTap tap, const Style& style, QWidget* parent)
    : DsTappable(parent), label_(std::move(label)), count_(count), chosen_(chosen), style_(style) {
    setOnTap(std::move(tap));
    setPressScale(style_.pressScale);
    // The room comes before the height, which adds its top and bottom to the body's.
    if (style_.shadow) setShadowRoom(theme::cardShadowRoom());
    setFixedHeight(style_.height + shadowRoom().top() + shadowRoom().bottom());
    setCursor(Qt::PointingHandCursor);
}

// Choosing drops the shadow but not its room, so the body stays in place.
DsShadows DsCountChip::shadows() const { return chosen_ || !style_.shadow ? DsShadows{} : tk(this).cardShadow; }

QFont DsCountChip::countFont() const {
    if (!style_.countType) return DsType::font(14, 700);
    return DsType::font(style_.countType->first, style_.countType->second, style_.countTabular);
}

QSize DsCountChip::sizeHint() const {
    // The label is measured at the chosen weight whatever the state, so choosing a chip does not
    // widen it. By default extra 36 holds two pads of 14, the gap of 7 and 1 spare pixel; without
    // a count the gap is taken off again.
    qreal w = QFontMetricsF(DsType::font(14, 700)).horizontalAdvance(label_) + style_.extra;
    if (count_ >= 0) w += QFontMetricsF(countFont()).horizontalAdvance(QString::number(count_));
    else w -= style_.gap;
    return {int(std::ceil(w)) + shadowRoom().left() + shadowRoom().right(), height()};
}

void DsCountChip::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    updateGeometry();
    update();
}

void DsCountChip::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    updateGeometry();
    update();
}

void DsCountChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QRectF body = bodyRect();
    const qreal r = body.height() / 2;
    if (!chosen_) paintShadow(p, r);
    p.setBrush(chosen_ ? t.accentSoft : t.surface);
    p.setPen(chosen_ ? QPen(t.accent, 1) : Qt::NoPen);
    const QRectF outline = body.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal corner = style_.outlineRadius ? outline.height() / 2 : r;
    p.drawRoundedRect(outline, corner, corner);
    const QFont lf = DsType::font(14, chosen_ ? 700 : style_.idleWeight);
    const qreal lw = QFontMetricsF(lf).horizontalAdvance(label_);
    p.setFont(lf);
    p.setPen(chosen_ ? t.accentStrong : (style_.idleMuted ? t.muted : t.text));
    p.drawText(QRectF(body.left() + style_.pad, body.top(), lw + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (count_ < 0) return;
    // Without a type of its own the count keeps the label's font and pen, already set on the
    // painter.
    if (style_.countType) p.setFont(countFont());
    p.setOpacity(0.75);
    p.drawText(QRectF(body.left() + style_.pad + lw + style_.gap, body.top(), body.width(), body.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::number(count_));
}
