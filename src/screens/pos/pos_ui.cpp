/*
 * Parses short texts into painter paths and draws with them, next to helpers for cards, dashed
 * outlines, keypad entry, dates and layouts. posPath() turns an item into a path: rect and circle
 * forms directly, other text through pathData(), which hands arcs to endpointArc(). The icon and
 * art painters get their paths through cachedPath(), whose process-wide table is the one piece of
 * shared mutable state here and has no lock, so calls to it must come from one thread. The
 * painters scale the QPainter to their design grid first, so paths and pen widths are given in
 * grid units. Both dashed frames cut their outline with dashStretches() and stroke the pieces with
 * a solid pen.
 */
#include "screens/pos/pos_ui.h"

#include "core/i18n.h"
#include "ui/anim/decor_paint.h"
#include "ui/theme.h"

#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace pos_ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Numbers of "rect:" and "circle:"; none when any of them is not a number.
std::optional<QList<qreal>> plainNumbers(QStringView text) {
    QList<qreal> out;
    for (QStringView part : text.split(u',')) {
        bool ok = false;
        const qreal v = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return std::nullopt;
        out << v;
    }
    return out;
}

// The SVG endpoint arc from p0 to p1, in cubic pieces of at most a quarter turn.
void endpointArc(QPainterPath& path, QPointF p0, qreal rx, qreal ry, qreal rotationDeg, bool large, bool sweep,
                 QPointF p1) {
    // An arc back to its own start draws nothing, so a full circle has to be written as two arcs.
    if (p0 == p1) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // With a zero radius there is no ellipse, and the divisions below would fail; the arc becomes
    // a straight line, as SVG defines it.
    if (rx == 0 || ry == 0) {
        path.lineTo(p1);
        return;
    }
    const double phi = rotationDeg * kPi / 180.0;
    const double c = std::cos(phi), s = std::sin(phi);
    // Half the chord from p1 to p0, then turned into the ellipse's own axes, so that the centre
    // can be solved for as if there were no rotation.
    const double dx2 = (p0.x() - p1.x()) / 2, dy2 = (p0.y() - p1.y()) / 2;
    const double x1 = c * dx2 + s * dy2, y1 = -s * dx2 + c * dy2;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the radii are too small to span the two points, so both grow by the same factor
    // until they just do. From (0,0) to (10,0) with radius 2, lambda is 25 / 4 = 6.25, and the
    // radius becomes 2 * 2.5 = 5, a half circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    // After the radii were enlarged the numerator is zero up to rounding and may come out slightly
    // negative; the clamp keeps sqrt() from giving NaN. A coef of 0 puts the centre on the middle
    // of the chord.
    double coef = den > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - den) / den)) : 0;
    // Two ellipses of these radii pass through both points, with centres on opposite sides of the
    // chord. The two flags together pick the side.
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const double cx = c * cxp - s * cyp + (p0.x() + p1.x()) / 2;
    const double cy = s * cxp + c * cyp + (p0.y() + p1.y()) / 2;
    // The directions from the centre to both ends with the radii divided out, so the angles taken
    // from them are parameters of at() and not angles seen on the stretched ellipse.
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double dtheta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // atan2() gives the shorter turn, in either direction; the sweep flag decides the direction.
    // In "a7 7 0 0 0 14 0" the ends lie half a turn apart and the angle may come out as +pi or
    // -pi. With sweep 0 a +pi becomes -pi, so both lead to the same arc.
    if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
    if (sweep && dtheta < 0) dtheta += 2 * kPi;

    auto at = [&](double t) {
        return QPointF(cx + rx * std::cos(t) * c - ry * std::sin(t) * s, cy + rx * std::cos(t) * s + ry * std::sin(t) * c);
    };
    // The derivative of at(), which gives the tangent direction for the control points below.
    auto slope = [&](double t) {
        return QPointF(-rx * std::sin(t) * c - ry * std::cos(t) * s, -rx * std::sin(t) * s + ry * std::cos(t) * c);
    };
    // The small subtraction keeps an exact quarter turn, whose quotient may round to just above 1,
    // from being split in two.
    const int pieces = std::max(1, int(std::ceil(std::abs(dtheta) / (kPi / 2) - 1e-9)));
    const double step = dtheta / pieces;
    // The handle length with which a cubic follows an arc of this step, about 0.5523 for a quarter
    // turn. It takes the sign of step, so the handles point the right way for negative turns as
    // well.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double a = theta1 + i * step, b = a + step;
        // The last piece ends on p1 itself and not on the computed point, so rounding leaves no
        // gap to the next command, which starts from there.
        const QPointF end = i == pieces - 1 ? p1 : at(b);
        path.cubicTo(at(a) + k * slope(a), at(b) - k * slope(b), end);
    }
}

// How many numbers one run of each command takes.
int arity(QChar cmd) {
    switch (cmd.toUpper().unicode()) {
    case 'M': case 'L': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': return 4;
    case 'A': return 7;
    default: return 0;
    }
}

// Splits the text into letters and numbers, then walks the tokens with a current command that
// stays in force until the next letter, so bare numbers repeat it. At the first token that doesn't
// fit, it stops and returns what was built so far.
QPainterPath pathData(const QString& text) {
    // A minus sign starts a new number, so "l-5-5" reads as -5 and -5, and a leading point is
    // allowed, as in "h.01". Commas and spaces match nothing and just separate. Arc flags need a
    // separator between them, because "01" reads as one number.
    static const QRegularExpression token(
        QStringLiteral("[MmLlHhVvCcSsAaZz]|-?(?:\\d+\\.?\\d*|\\.\\d+)(?:e-?\\d+)?"));
    struct Tok {
        bool letter;
        QChar cmd;
        double num;
    };
    std::vector<Tok> toks;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QString m = it.next().captured();
        if (m.size() == 1 && m[0].isLetter()) toks.push_back({true, m[0], 0});
        else toks.push_back({false, QChar(), m.toDouble()});
    }

    QPainterPath path;
    // Numbers before any letter are taken as a move.
    QChar cmd = u'M';
    QPointF cur(0, 0), start(0, 0), lastCtrl;
    bool lastWasCurve = false;
    bool needMove = false;  // after Z the next stroke starts at the subpath start
    size_t i = 0;
    // Copies the next n numbers to out and steps past them. If a letter or the end comes first it
    // returns false and leaves i where it was.
    auto take = [&](int n, double* out) {
        for (int k = 0; k < n; ++k) {
            if (i + size_t(k) >= toks.size() || toks[i + size_t(k)].letter) return false;
            out[k] = toks[i + size_t(k)].num;
        }
        i += size_t(n);
        return true;
    };
    while (i < toks.size()) {
        if (toks[i].letter) {
            cmd = toks[i].cmd;
            ++i;
            if (cmd.toUpper() == u'Z') {
                path.closeSubpath();
                cur = start;
                needMove = true;
                lastWasCurve = false;
            }
            // A letter with no numbers after it (other than Z) breaks the item.
            if (cmd.toUpper() != u'Z' && (i >= toks.size() || toks[i].letter)) break;
            continue;
        }
        const int n = arity(cmd);
        if (n == 0) break;  // numbers after Z
        double v[7];
        if (!take(n, v)) break;
        const bool rel = cmd.isLower();
        const QPointF base = rel ? cur : QPointF(0, 0);
        const QChar up = cmd.toUpper();
        // closeSubpath() puts QPainterPath's current point back at (0, 0), so without this move a
        // stroke following Z would start at the grid's corner. An M does its own move.
        if (up != u'M' && needMove) {
            path.moveTo(cur);
            needMove = false;
        }
        bool curve = false;
        switch (up.unicode()) {
        case 'M':
            cur = base + QPointF(v[0], v[1]);
            path.moveTo(cur);
            start = cur;
            needMove = false;
            // Further pairs after a move are lines, relative or absolute like the move. In "M20 6
            // 9 17l-5-5" the pair 9 17 draws a line from (20,6) to (9,17).
            cmd = rel ? u'l' : u'L';
            break;
        case 'L':
            cur = base + QPointF(v[0], v[1]);
            path.lineTo(cur);
            break;
        case 'H':
            cur.setX((rel ? cur.x() : 0) + v[0]);
            path.lineTo(cur);
            break;
        case 'V':
            cur.setY((rel ? cur.y() : 0) + v[0]);
            path.lineTo(cur);
            break;
        case 'C': {
            const QPointF c1 = base + QPointF(v[0], v[1]), c2 = base + QPointF(v[2], v[3]), e = base + QPointF(v[4], v[5]);
            path.cubicTo(c1, c2, e);
            lastCtrl = c2;
            cur = e;
            curve = true;
            break;
        }
        case 'S': {
            // The first control point mirrors the previous curve's second one about the current
            // point, which keeps the join smooth; after anything but C or S it is the current
            // point. In "M12 7c5-3 9 1 8 6s-4 8-8 8" the current point is (20,13) and the last
            // control (21,8), so the mirrored one is (19,18).
            const QPointF c1 = lastWasCurve ? 2 * cur - lastCtrl : cur;
            const QPointF c2 = base + QPointF(v[0], v[1]), e = base + QPointF(v[2], v[3]);
            path.cubicTo(c1, c2, e);
            lastCtrl = c2;
            cur = e;
            curve = true;
            break;
        }
        case 'A': {
            const QPointF e = base + QPointF(v[5], v[6]);
            endpointArc(path, cur, v[0], v[1], v[2], v[3] != 0, v[4] != 0, e);
            cur = e;
            break;
        }
        default:
            break;
        }
        // Moves, lines and arcs clear the flag, so an S after them doesn't mirror a stale control
        // point.
        lastWasCurve = curve;
    }
    return path;
}

struct PathCache {
    QHash<QString, QPainterPath> paths;
    int parses = 0;
};

PathCache& pathCache() {
    static PathCache* cache = new PathCache;  // lives until the process ends
    return *cache;
}

} // namespace

// Chooses the form by prefix. A rect or circle with a bad number or the wrong count gives an empty
// path, unlike path data, which keeps the part before the error.
QPainterPath posPath(const QString& item) {
    QPainterPath path;
    if (item.startsWith(QLatin1String("rect:"))) {
        const auto n = plainNumbers(QStringView(item).mid(5));
        if (!n || (n->size() != 4 && n->size() != 5)) return path;
        const QRectF r((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
        const qreal radius = n->size() == 5 ? (*n)[4] : 0;
        if (radius > 0) path.addRoundedRect(r, radius, radius);
        else path.addRect(r);
        return path;
    }
    if (item.startsWith(QLatin1String("circle:"))) {
        const auto n = plainNumbers(QStringView(item).mid(7));
        if (!n || n->size() != 3) return path;
        path.addEllipse(QPointF((*n)[0], (*n)[1]), (*n)[2], (*n)[2]);
        return path;
    }
    return pathData(item);
}

// The reference points into the hash, and a later miss may insert and move the entries. Use it at
// once, as the painters do, or copy the path.
const QPainterPath& cachedPath(const QString& item) {
    PathCache& cache = pathCache();
    auto it = cache.paths.find(item);
    if (it == cache.paths.end()) {
        ++cache.parses;
        it = cache.paths.insert(item, posPath(item));
    }
    return *it;
}

int pathCacheParses() { return pathCache().parses; }

namespace icons {
// Coordinates are on the 24 x 24 grid of IconPainter. A text repeated in several icons shares one
// cache entry: "M5 12h14" serves both minus and arrowRight. These constants are built during
// static initialisation, whose order across source files isn't defined, so a static initialiser
// elsewhere must not read them.
const Icon plus{QStringLiteral("M12 5v14M5 12h14")};
const Icon minus{QStringLiteral("M5 12h14")};
const Icon check{QStringLiteral("M20 6 9 17l-5-5")};
const Icon scanFrame{QStringLiteral("M3 7V5a2 2 0 0 1 2-2h2M17 3h2a2 2 0 0 1 2 2v2M21 17v2a2 2 0 0 1-2 2h-2M7 21H5a2 2 0 0 "
                                    "1-2-2v-2M7 8v8M10 8v8M14 8v8M17 8v8")};
const Icon box{QStringLiteral("M3 7l9-4 9 4v10l-9 4-9-4z"), QStringLiteral("M3 7l9 4 9-4M12 11v10")};
// The line of length 0.01 at the end shows as a dot, because IconPainter draws with round caps.
const Icon warning{QStringLiteral("M12 3 2 20h20z"), QStringLiteral("M12 10v4M12 17h.01")};
const Icon search{QStringLiteral("circle:11,11,7"), QStringLiteral("m20 20-3.5-3.5")};
const Icon shop{QStringLiteral("M3 9l2-5h14l2 5"), QStringLiteral("M4 9v11h16V9"), QStringLiteral("M9 20v-6h6v6")};
const Icon arrowRight{QStringLiteral("M5 12h14"), QStringLiteral("m13 6 6 6-6 6")};
const Icon back{QStringLiteral("m15 18-6-6 6-6")};
const Icon close{QStringLiteral("M18 6 6 18M6 6l12 12")};
const Icon backspace{QStringLiteral("M21 5H9l-6 7 6 7h12z"), QStringLiteral("m17 9-6 6M11 9l6 6")};
const Icon microphone{QStringLiteral("rect:9,2,6,12,3"), QStringLiteral("M5 11a7 7 0 0 0 14 0M12 18v4")};
const Icon tag{QStringLiteral("M3 12V3h9l9 9-9 9z"), QStringLiteral("circle:7.5,7.5,1.5")};
const Icon percent{QStringLiteral("M19 5 5 19"), QStringLiteral("circle:7,7,2"), QStringLiteral("circle:17,17,2")};
const Icon lock{QStringLiteral("rect:5,11,14,10,2"), QStringLiteral("M8 11V8a4 4 0 0 1 8 0v3")};
const Icon cash{QStringLiteral("rect:2,6,20,12,2"), QStringLiteral("circle:12,12,2.5")};
const Icon card{QStringLiteral("M2 5h20v14H2zM2 10h20")};
const Icon debtNote{QStringLiteral("M4 4h12l4 4v12H4zM8 12h8M8 16h5")};
const Icon printer{QStringLiteral("M6 9V3h12v6"), QStringLiteral("rect:4,9,16,8,2"), QStringLiteral("M7 14h10v7H7z")};
const Icon send{QStringLiteral("m22 2-7 20-4-9-9-4z"), QStringLiteral("M22 2 11 13")};
const Icon returnIcon{QStringLiteral("M9 14 4 9l5-5"), QStringLiteral("M4 9h11a5 5 0 0 1 0 10h-3")};
const Icon clock{QStringLiteral("circle:12,12,9"), QStringLiteral("M12 7v5l3 2")};
const Icon kassa{QStringLiteral("rect:3,4,18,12,2"), QStringLiteral("M7 20h10M12 16v4")};
const Icon customerDisplay{QStringLiteral("rect:2,5,20,13,2"), QStringLiteral("M8 21h8")};
const Icon receipt{QStringLiteral("M6 3h12v18l-3-2-3 2-3-2-3 2z"), QStringLiteral("M9 8h6M9 12h6")};
const Icon phone{QStringLiteral("M5 3h4l2 5-3 2a11 11 0 0 0 6 6l2-3 5 2v4a2 2 0 0 1-2 2A18 18 0 0 1 3 5a2 2 0 0 1 2-2z")};
const Icon person{QStringLiteral("circle:12,8,4"), QStringLiteral("M4 21a8 8 0 0 1 16 0")};
const Icon link{QStringLiteral("M10 14a4 4 0 0 0 6 0l3-3a4 4 0 0 0-6-6l-1 1"),
                QStringLiteral("M14 10a4 4 0 0 0-6 0l-3 3a4 4 0 0 0 6 6l1-1")};
const Icon scales{QStringLiteral("M12 3v18M5 7h14"), QStringLiteral("M5 7l-3 7a3 3 0 0 0 6 0zM19 7l-3 7a3 3 0 0 0 6 0z")};
const Icon camera{QStringLiteral("M3 7h4l2-3h6l2 3h4v13H3z"), QStringLiteral("circle:12,13,4")};
} // namespace icons

namespace art {
// ArtPainter keeps the address of its shape, which is valid for these constants while the program
// runs; a temporary shape would leave it dangling.
const ArtShape bottle{QStringLiteral("M9 2h6v3l2 3v13a1 1 0 0 1-1 1H8a1 1 0 0 1-1-1V8l2-3z"), QStringLiteral("M7 11h10v6H7z")};
const ArtShape bread{QStringLiteral("M3 12a9 6 0 0 1 18 0v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"),
                     QStringLiteral("M8 9l1 4M12 8v5M16 9l-1 4")};
const ArtShape box{QStringLiteral("M3 7l9-4 9 4v10l-9 4-9-4z"), QStringLiteral("M3 7l9 4 9-4M12 11v10")};
const ArtShape sack{QStringLiteral("M7 4h10l-2 4c4 2 5 6 5 9a4 4 0 0 1-4 4H8a4 4 0 0 1-4-4c0-3 1-7 5-9z"),
                    QStringLiteral("M9 13h6v3H9z")};
const ArtShape can{QStringLiteral("M6 4h12v16H6z"), QStringLiteral("M6 9h12v6H6z")};
const ArtShape fruit{QStringLiteral("M12 7c5-3 9 1 8 6s-4 8-8 8-7-3-8-8 3-9 8-6z"), QStringLiteral("M12 7c0-3 1-4 3-5")};
} // namespace art

// A copied list shares its data pointer with the source, so comparing size and pointer is enough
// and reads no text. A list rebuilt from equal texts counts as different, which costs an extra
// repaint and nothing worse.
bool sameList(const Icon& a, const Icon& b) { return a.size() == b.size() && a.constData() == b.constData(); }

void IconPainter::paint(QPainter& p, const QSizeF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The width alone sets the scale; the height isn't read. The pen is scaled as well: in a box
    // 48 wide, s is 2 and a stroke of 2 becomes 4 wide.
    const qreal s = box.width() / 24.0;
    p.scale(s, s);
    QPen pen(color_, stroke_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QString& item : items_) p.drawPath(cachedPath(item));
    p.restore();
}

// PaintBox::setPainter() calls update() only when this returns true, so a new field that paint()
// uses must be compared here too, or changes to it won't show.
bool IconPainter::shouldRepaint(const IconPainter& old) const {
    return old.color_ != color_ || !sameList(old.items_, items_) || old.stroke_ != stroke_;
}

void ArtPainter::paint(QPainter& p, const QSizeF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width() / 24.0;
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    // The body goes first, so that the detail lies on top of it.
    p.setBrush(body_);
    p.drawPath(cachedPath(shape_->body));
    p.setBrush(detail_);
    p.drawPath(cachedPath(shape_->detail));
    p.restore();
}

bool ArtPainter::shouldRepaint(const ArtPainter& old) const {
    return old.body_ != body_ || old.detail_ != detail_ || old.shape_ != shape_;
}

// Three rising bars and a tick across the top right: what was sold, counted.
const QList<QPainterPath>& LogoPainter::greenStrokes() {
    // Held in statics and parsed with posPath() directly, so these strokes don't count in
    // pathCacheParses(). Their coordinates are in the logo's design box, not on the 24 grid.
    static const QList<QPainterPath> strokes{posPath(QStringLiteral("M150 900V700")),
                                             posPath(QStringLiteral("M360 900V560")),
                                             posPath(QStringLiteral("M570 900V420"))};
    return strokes;
}

const QPainterPath& LogoPainter::blueStroke() {
    static const QPainterPath stroke = posPath(QStringLiteral("M740 640l160 160 276-420"));
    return stroke;
}

void LogoPainter::paint(QPainter& p, const QSizeF& box) const {
    // A zero width would make s zero and the division by it below meaningless.
    if (box.width() <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width() / kDesignW;
    p.scale(s, s);
    // Moves the design box's corner to the left edge and centres it vertically, in design units.
    // For a box of 118 x 100, s is 0.1 and the height 1000 units; (1000 - 690) / 2 = 155 units, so
    // the mark, 69 high, starts 15.5 from the top.
    p.translate(-kDesignX, (box.height() / s - kDesignH) / 2 - kDesignY);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(green(), kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPainterPath& g : greenStrokes()) p.drawPath(g);
    p.setPen(QPen(blue(), kStroke, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPath(blueStroke());
    p.restore();
}

// Flattens the outline into straight pieces, each knowing its distance from the start, then cuts
// out one stretch per step by walking the pieces it touches. Distances are in the outline's units
// and don't depend on pen width, unlike a QPen dash pattern.
QList<QPainterPath> dashStretches(const QPainterPath& outline, qreal dash, qreal step) {
    QList<QPainterPath> out;
    // A step of zero or less would keep the loop below from ending.
    if (step <= 0 || dash <= 0) return out;
    // One contour after the other, as straight pieces close enough to the curve.
    struct Piece {
        QPointF a, b;
        qreal from, len;
    };
    std::vector<Piece> pieces;
    qreal total = 0;
    for (const QPolygonF& poly : outline.toSubpathPolygons())
        for (int i = 1; i < poly.size(); ++i) {
            const qreal len = QLineF(poly[i - 1], poly[i]).length();
            // pointAt() divides by the length, so pieces without length must stay out.
            if (len <= 0) continue;
            pieces.push_back({poly[i - 1], poly[i], total, len});
            total += len;
        }
    auto pointAt = [](const Piece& pc, qreal d) { return pc.a + (pc.b - pc.a) * ((d - pc.from) / pc.len); };
    // Starts grow from one stretch to the next, so pieces that end before the current start can be
    // left behind for good, and the search need not begin again each time.
    size_t first = 0;
    // With dash 5, step 9 and a total of 20, the stretches are 0 to 5, 9 to 14 and 18 to 20: the
    // last is cut at the end of the outline.
    for (qreal d = 0; d < total; d += step) {
        const qreal end = std::min(d + dash, total);
        while (first < pieces.size() && pieces[first].from + pieces[first].len < d) ++first;
        QPainterPath stretch;
        bool started = false;
        for (size_t k = first; k < pieces.size() && pieces[k].from < end; ++k) {
            const Piece& pc = pieces[k];
            if (!started) {
                stretch.moveTo(pointAt(pc, std::max(d, pc.from)));
                started = true;
            }
            // One line per piece touched, so a stretch that crosses a corner bends with the
            // outline.
            stretch.lineTo(pointAt(pc, std::min(end, pc.from + pc.len)));
        }
        if (started) out << stretch;
    }
    return out;
}

void Dashed::paint(QPainter& p, const QSizeF& box) const {
    QPainterPath outline;
    // The outline lies on the box edge itself, so half of the pen's width falls outside the box;
    // PosDashedBorder::stretchesFor() insets its outline instead.
    outline.addRoundedRect(QRectF(QPointF(0, 0), box), theme::radius::card, theme::radius::card);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    for (const QPainterPath& s : dashStretches(outline, 5, 9)) p.drawPath(s);
    p.restore();
}

void PosCardStyle::paint(QPainter& p, const QRectF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    theme::paintShadows(p, box, radius, shadows);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, radius, radius);
    // A QPen of width 0 still draws a hairline, so a zero width has to skip the border.
    if (border && border->width > 0) {
        const qreal h = border->width / 2;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border->color, border->width));
        // Inset by half the pen, with the radius reduced by the same amount, the border's outer
        // edge falls on the edge of the fill. With radius 24 and width 2 the pen runs 1 inside on
        // a radius of 23. The clamp covers borders wider than twice the radius.
        p.drawRoundedRect(box.adjusted(h, h, -h, -h), std::max<qreal>(0, radius - h), std::max<qreal>(0, radius - h));
    }
    p.restore();
}

PosCardStyle posCard(const AppTokens& t, const PosCardOpts& o) {
    return PosCardStyle{t.surface, o.border, o.r, o.floating ? t.raisedShadow : t.cardShadow};
}

DsTextStyle posText(const QColor& color, qreal size, const PosTextOpts& o) {
    return DsType::text(size, DsType::TextOpts{.color = color, .height = o.height, .weight = o.weight});
}

// "del" and "×" return at once. Other keys are appended as they come, then leading zeros are
// stripped, then the text is cut to max. So "0" and "5" give "5", an empty entry and "000" give
// "0", and "12345678" and "000" give "123456780" at the default max of 9.
QString posKeyApply(const QString& current, const QString& key, const PosKeyOpts& o) {
    if (key == QLatin1String("del")) return current.left(std::max<qsizetype>(0, current.size() - 1));
    if (key == QString(QChar(0x00D7))) return QString();
    QString next = current + key;
    if (!o.keepZeros) {
        qsizetype zeros = 0;
        while (zeros < next.size() && next[zeros] == u'0') ++zeros;
        // The last zero of a run stays when nothing or no digit follows it.
        if (zeros > 0 && !(zeros < next.size() && next[zeros].isDigit())) --zeros;
        // The zeros go before the cut below, so they don't use up the allowed length.
        next.remove(0, zeros);
    }
    // QString::left() returns the whole text for a negative count; the clamp makes a negative max
    // give an empty one.
    return next.left(std::max(0, o.max));
}

QString posLongDate(const QDate& date) {
    static const char* const uzDays[] = {"Dushanba", "Seshanba", "Chorshanba", "Payshanba", "Juma", "Shanba", "Yakshanba"};
    static const char* const ruDays[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
    static const char* const uzMonths[] = {"yanvar", "fevral", "mart", "aprel", "may", "iyun",
                                           "iyul", "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};
    static const char* const ruMonths[] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                                           "июля", "августа", "сентября", "октября", "ноября", "декабря"};
    // Must come before the indexing: an invalid date has day and month 0, which would index the
    // tables at -1.
    if (!date.isValid()) return QString();
    // Qt counts weekdays from Monday = 1 and months from January = 1, the tables from 0.
    const int wd = date.dayOfWeek() - 1, m = date.month() - 1;
    const QString day = QString::number(date.day());
    return i18n::tx(QString::fromUtf8(uzDays[wd]) + QStringLiteral(", ") + day + u'-' + QString::fromUtf8(uzMonths[m]),
                    QString::fromUtf8(ruDays[wd]) + QStringLiteral(", ") + day + u' ' + QString::fromUtf8(ruMonths[m]));
}

QHBoxLayout* posRow(QWidget* host, const QMargins& m, int spacing) {
    // Passing host installs the layout on it and makes host its owner, so host must not have a
    // layout yet. The same holds for posColumn().
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(m);
    row->setSpacing(spacing);
    return row;
}

QVBoxLayout* posColumn(QWidget* host, const QMargins& m, int spacing) {
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(m);
    col->setSpacing(spacing);
    return col;
}

// The fill and the border share one path, inset by half the border's width, so the border stays
// inside r. The radius isn't reduced as in PosCardStyle::paint(). There is no save() here: the
// caller sets antialiasing and must expect a changed pen and brush after a border was drawn.
void posFill(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth) {
    QPainterPath path;
    const qreal in = borderWidth / 2;
    path.addRoundedRect(r.adjusted(in, in, -in, -in), radius, radius);
    p.fillPath(path, fill);
    if (borderWidth > 0 && border.alpha()) {
        p.setPen(QPen(border, borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

} // namespace pos_ui

PosDashedBorder::PosDashedBorder(QColor color, QWidget* child, qreal radius, qreal stroke, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius), stroke_(stroke) {
    decor::hostChild(this, child);
}

void PosDashedBorder::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update();
}

// Insets the outline by half the stroke, because a widget clips what is painted beyond its edge.
// Dashes and gaps are both 4.5 long.
QList<QPainterPath> PosDashedBorder::stretchesFor(const QSizeF& box, qreal radius, qreal stroke) {
    const qreal h = stroke / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), box).adjusted(h, h, -h, -h), radius, radius);
    return pos_ui::dashStretches(outline, 4.5, 9);
}

void PosDashedBorder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // Computed from the current size on each paint, so a resize needs no upkeep.
    for (const QPainterPath& s : stretchesFor(QSizeF(size()), radius_, stroke_)) p.drawPath(s);
}

namespace PosKfs {
// Built anew on each call, since the period is the caller's; fHere() below has fixed values and is
// built once.
KfSpec pBlink(std::chrono::milliseconds period) {
    KfSpec s = Kfs::opacityPulse(QStringLiteral("pBlink"), period, 0.4);
    s.origin = QPointF(0, 0);
    return s;
}
} // namespace PosKfs

namespace PosGlows {
const GlowSpec& fHere() {
    static const GlowSpec spec =
        GlowSpec::ping(QStringLiteral("fHere"), std::chrono::seconds(2), QColor::fromRgba(0xFF3DDC74), 0.45, 8);
    return spec;
}
} // namespace PosGlows
