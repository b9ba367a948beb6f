/*
 * Builds navigation icons from vector strokes and wraps them in widgets. navIcon asks
 * NavIconPainter::draws whether a name is in the hand-drawn table; if so it returns a NavIcon,
 * otherwise a Glyph. A NavIcon's paintEvent passes its current size to its painter, which looks
 * the path up by name and scales it. The paths are shared by all painters, while glyph name,
 * colour and stroke width belong to each painter.
 */
#include "shell/nav_icons.h"

#include "ui/glyph.h"

#include <QHash>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// A new stroke through the points.
void poly(QPainterPath& p, std::initializer_list<QPointF> pts) {
    // The first point is read before any check, so the list must not be empty.
    auto it = pts.begin();
    p.moveTo(*it);
    for (++it; it != pts.end(); ++it) p.lineTo(*it);
}
// The stroke goes on from where it stands through the points.
void lines(QPainterPath& p, std::initializer_list<QPointF> pts) {
    for (const QPointF& at : pts) p.lineTo(at);
}

QPainterPath housePath() {
    QPainterPath p;
    poly(p, {{3.5, 10.5}, {12, 3.5}, {20.5, 10.5}});
    poly(p, {{5.5, 9}, {5.5, 19.5}});
    // Rounds the wall's foot: the curve starts at (5.5, 19.5), where poly stopped, and bends
    // around the corner (5.5, 20.5). It has no start point of its own, so it must directly follow
    // that stroke.
    p.quadTo(5.5, 20.5, 6.5, 20.5);
    lines(p, {{10, 20.5}, {10, 15}, {14, 15}, {14, 20.5}, {17.5, 20.5}});
    p.quadTo(18.5, 20.5, 18.5, 19.5);
    p.lineTo(18.5, 9);
    return p;
}

QPainterPath cartPath() {
    QPainterPath p;
    p.addEllipse(QPointF(9.5, 19.5), 1.4, 1.4);
    p.addEllipse(QPointF(17, 19.5), 1.4, 1.4);
    poly(p, {{3, 4}, {5.2, 4}, {7.5, 14.6}});
    p.quadTo(7.8, 15.7, 8.9, 15.7);
    p.lineTo(17.2, 15.7);
    p.quadTo(18.3, 15.7, 18.6, 14.6);
    lines(p, {{20.3, 8}, {6.1, 8}});
    return p;
}

QPainterPath boxesPath() {
    QPainterPath p;
    poly(p, {{12, 3.2}, {4, 7.2}, {4, 16.8}, {12, 20.8}, {20, 16.8}, {20, 7.2}});
    p.closeSubpath();
    poly(p, {{4, 7.2}, {12, 11.2}, {20, 7.2}});
    poly(p, {{12, 11.2}, {12, 20.8}});
    return p;
}

QPainterPath peoplePath() {
    QPainterPath p;
    p.addEllipse(QPointF(9, 8), 3.5, 3.5);
    p.moveTo(2.8, 20);
    p.cubicTo(3.6, 16.5, 6.1, 14.5, 9, 14.5);
    p.cubicTo(11.9, 14.5, 14.4, 16.5, 15.2, 20);
    // The second head: the shorter arc of radius 3.5 through both ends, clockwise
    // on screen, so its centre lies left of the chord.
    const double r = 3.5, half = (11.3 - 4.7) / 2;
    // With half = 3.3 the centre lies sqrt(12.25 - 10.89) = 1.17 left of the chord, at x = 14.33.
    // The angle a is then about 70.5 degrees, and the arc sweeps -141 degrees from the top end to
    // the bottom one.
    const double cx = 15.5 - std::sqrt(r * r - half * half), cy = 8;
    const double a = std::atan2(half, 15.5 - cx) * 180.0 / M_PI;  // y up, as Qt's arcs count
    // Moves to the arc's own start first; arcTo would otherwise draw a line to it from the
    // shoulder's end at (15.2, 20).
    p.moveTo(15.5, 4.7);
    p.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), a, -2 * a);
    p.moveTo(17.6, 14.6);
    p.cubicTo(19.5, 15.3, 20.7, 17.1, 21.2, 20);
    return p;
}

QPainterPath gridPath() {
    QPainterPath p;
    // Each square is 6.5 wide, covering 4 to 10.5 and 13.5 to 20, which leaves a gap of 3 and
    // equal margins of 4.
    for (const QPointF& at : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5), QPointF(13.5, 13.5)})
        p.addRoundedRect(QRectF(at, QSizeF(6.5, 6.5)), 2, 2);
    return p;
}

QPainterPath chartPath() {
    QPainterPath p;
    poly(p, {{4, 4}, {4, 20}, {20, 20}});
    poly(p, {{8.5, 16}, {8.5, 12}});
    poly(p, {{12.5, 16}, {12.5, 8}});
    poly(p, {{16.5, 16}, {16.5, 10.5}});
    return p;
}

// One table of the hand-drawn names, built once: paint reads it on every frame.
const QHash<QString, QPainterPath>& drawnPaths() {
    static const QHash<QString, QPainterPath> paths = {
        {QStringLiteral("house"), housePath()}, {QStringLiteral("cart"), cartPath()},
        {QStringLiteral("boxes"), boxesPath()}, {QStringLiteral("people"), peoplePath()},
        {QStringLiteral("grid"), gridPath()},   {QStringLiteral("chart"), chartPath()},
    };
    return paths;
}

} // namespace

bool NavIconPainter::draws(const QString& g) { return drawnPaths().contains(g); }

QPainterPath NavIconPainter::pathOf(const QString& g) {
    if (const auto it = drawnPaths().constFind(g); it != drawnPaths().cend()) return *it;
    QPainterPath p;
    p.addEllipse(QPointF(12, 12), 8, 8);
    return p;
}

void NavIconPainter::paint(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width is in grid units too, so it grows with the box: a stroke of 1.9 becomes 3.8
    // pixels in a 48-pixel box.
    p.scale(size.width() / 24.0, size.height() / 24.0);
    QPen pen(color_, stroke_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(pathOf(glyph_));
    p.restore();
}

NavIcon::NavIcon(const NavIconPainter& painter, QSize size, QWidget* parent) : QWidget(parent), painter_(painter) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
}

void NavIcon::setPainter(const NavIconPainter& painter) {
    // Compared before the assignment, which overwrites the painter it is compared with.
    const bool again = painter.shouldRepaint(painter_);
    painter_ = painter;
    if (!again) return;
    ++asked_;
    update();
}

void NavIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, QSizeF(size()));
}

namespace app_shell {
QWidget* navIcon(const QString& glyph, const QColor& color, qreal size, QWidget* parent) {
    if (NavIconPainter::draws(glyph)) {
        // Rounded up so a fractional size never shrinks the box: 22.5 gives 23 pixels, and the
        // drawing is scaled to fill them.
        const int px = int(std::ceil(size));
        auto* w = new NavIcon(NavIconPainter(glyph, color, 1.9), QSize(px, px), parent);
        w->setObjectName(QStringLiteral("navIcon-") + glyph);
        return w;
    }
    auto* g = new Glyph(glyph, size, color, parent);
    g->setObjectName(QStringLiteral("navIcon-") + glyph);
    return g;
}
} // namespace app_shell
