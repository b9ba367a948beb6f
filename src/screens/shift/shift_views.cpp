/*
 * Makes the shift screen's small widgets from theme colours: labels of a given size and weight,
 * and boxes painted by a lambda that holds its colours. The boxes get no parent here, so the
 * caller must put them in a layout or under an owner.
 */
#include "screens/shift/shift_views.h"

#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/plain_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shift_views {

ToneColors tone(const QString& name) { return tk().tone(name); }

QLabel* text(const QString& s, qreal size, int weight, const QColor& color, bool wrap) {
    return ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

QLabel* figure(const QString& s, qreal size, int weight, const QColor& color) {
    return ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}).withTabularFigures());
}

QWidget* toneTile(const QString& icon, const QString& toneName, int size, qreal iconSize) {
    const ToneColors c = tone(toneName);
    // The soft colour is captured by value, so the tile keeps the colour it was made with. The
    // corner radius is 0.3 of the width, so 12 for a tile of 40.
    auto* tile = new PaintedBox([soft = c.soft](QPainter& p, const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, r.width() * 0.3, r.width() * 0.3);
        p.fillPath(path, soft);
    });
    tile->setFixedSize(size, size);
    auto* lay = new QVBoxLayout(tile);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* ic = new DsIcon(icon, iconSize);
    ic->setColor(c.strong);
    lay->addWidget(ic, 0, Qt::AlignCenter);
    return tile;
}

QWidget* box(QWidget* child, const QColor& fill, qreal radius, int padding, const QColor& border) {
    auto* b = new PaintedBox([fill, radius, border](QPainter& p, const QRectF& r) {
        QPainterPath path;
        // A stroke runs centred on its path, so the half-pixel inset keeps more of the border
        // inside the widget.
        const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(in, radius, radius);
        p.fillPath(path, fill);
        if (border.isValid()) {
            p.setPen(QPen(border, 1.5));
            p.drawPath(path);
        }
    });
    auto* lay = new QVBoxLayout(b);
    lay->setContentsMargins(padding, padding, padding, padding);
    lay->addWidget(child);
    return b;
}

} // namespace shift_views
