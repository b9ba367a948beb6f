#include "ui/count_chip.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

DsCountChip::DsCountChip(QString label, int count, bool chosen, DsTap tap, const Style& style, QWidget* parent)
    : DsTappable(parent), label_(std::move(label)), count_(count), chosen_(chosen), style_(style) {
    setOnTap(std::move(tap));
    setPressScale(style_.pressScale);
    setShadowRoom(theme::cardShadowRoom());
    setFixedHeight(style_.height + shadowRoom().top() + shadowRoom().bottom());
    setCursor(Qt::PointingHandCursor);
}

DsShadows DsCountChip::shadows() const { return chosen_ ? DsShadows{} : tk(this).cardShadow; }

QSize DsCountChip::sizeHint() const {
    const QFont countFont = style_.countType ? DsType::font(style_.countType->first, style_.countType->second)
                                             : DsType::font(14, 700);
    const qreal w = QFontMetricsF(DsType::font(14, 700)).horizontalAdvance(label_) +
                    QFontMetricsF(countFont).horizontalAdvance(QString::number(count_)) + style_.extra;
    return {int(std::ceil(w)) + shadowRoom().left() + shadowRoom().right(), height()};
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
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const QFont lf = DsType::font(14, chosen_ ? 700 : style_.idleWeight);
    const qreal lw = QFontMetricsF(lf).horizontalAdvance(label_);
    p.setFont(lf);
    p.setPen(chosen_ ? t.accentStrong : (style_.idleMuted ? t.muted : t.text));
    p.drawText(QRectF(body.left() + style_.pad, body.top(), lw + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (style_.countType) p.setFont(DsType::font(style_.countType->first, style_.countType->second));
    p.setOpacity(0.75);
    p.drawText(QRectF(body.left() + style_.pad + lw + style_.gap, body.top(), body.width(), body.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::number(count_));
}
