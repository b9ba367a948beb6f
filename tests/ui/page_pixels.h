#pragma once

// Reading what a control paints over the page, for tests of the design system.

#include "ui/ds_controls.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace page_pixels {

// The widget drawn over the page colour.
inline QImage onPage(QWidget& w, const QColor& bg) {
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(bg);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

inline int colourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Whether a shadow shows under the body: some pixel between the body's bottom
// edge and the widget's differs from the page colour.
inline bool paintedBelowBody(DsTappable& w, const QColor& bg) {
    const QImage img = onPage(w, bg);
    const QRectF body = w.bodyRect();
    for (int y = int(std::ceil(body.bottom())); y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg.rgb()) return true;
    return false;
}

} // namespace page_pixels
