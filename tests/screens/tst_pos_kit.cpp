// The POS desk's kit: the icon path language (with endpoint arcs sampled
// against the SVG arc formulas), the path cache, the painters on images, the
// dashed outlines, key entry, the long date and the desk's dialog frame.
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"

#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

// Lets a test data column hold a QPainterPath, which parsesShapes_data uses for its expected
// shapes. The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(QPainterPath)

namespace {

constexpr double kPi = 3.14159265358979323846;

QString num(double v) {
    double r = std::round(v * 10000) / 10000;
    // Negative zero compares equal to zero, so this turns -0 into 0. Without it a coordinate could
    // print as "-0" and fail against an expected "0".
    if (r == 0) r = 0;
    return QString::number(r, 'g', 8);
}

// "M x y", "L x y" and "C x1 y1 x2 y2 x y", blank separated.
QString describe(const QPainterPath& p) {
    // A path without elements leaves this list empty, so it is described by an empty string. The
    // malformed rows rely on that.
    QStringList out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isMoveTo()) out << "M" << num(e.x) << num(e.y);
        else if (e.isLineTo()) out << "L" << num(e.x) << num(e.y);
        else if (e.isCurveTo()) {
            out << "C";
            // Qt stores a cubic as three elements in a row: first control point, second control
            // point, end point. All three are printed here, and the index then skips the two that
            // were read ahead.
            for (int k = 0; k < 3; ++k) out << num(p.elementAt(i + k).x) << num(p.elementAt(i + k).y);
            i += 2;
        }
    }
    return out.join(' ');
}

// The cubic Bezier in its Bernstein form. At t = 0 it gives a, at t = 1 it gives d; b and c pull
// the curve without lying on it in general.
QPointF cubicAt(QPointF a, QPointF b, QPointF c, QPointF d, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Points along every segment of the path, curves sampled finely.
QList<QPointF> sampled(const QPainterPath& p) {
    QList<QPointF> out;
    QPointF cur;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isMoveTo()) {
            cur = e;
            out << cur;
        } else if (e.isLineTo()) {
            // Starts at k = 1 because the segment's start was already added by the move or by the
            // segment before it. The last step, k = 32, lands on the end point.
            for (int k = 1; k <= 32; ++k) out << cur + (QPointF(e) - cur) * (k / 32.0);
            cur = e;
        } else if (e.isCurveTo()) {
            const QPointF c1 = e, c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
            // The same scheme with 64 steps, since a curve needs closer samples than a line for
            // the chords between them to stay near it.
            for (int k = 1; k <= 64; ++k) out << cubicAt(cur, c1, c2, end, k / 64.0);
            cur = end;
            i += 2;
        }
    }
    return out;
}

// The arc as SVG defines it (implementation notes, F.6.5 and F.6.6), sampled.
QList<QPointF> svgArc(QPointF p0, double rx, double ry, double deg, bool fa, bool fs, QPointF p1, int n = 256) {
    // The sign of a radius has no meaning in SVG, so the absolute value is used. Neither radius
    // may be zero here, because both are divided by below; the zero radius arc is tested as a
    // plain line in parsesPathData.
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = deg * kPi / 180;
    const double cp = std::cos(phi), sp = std::sin(phi);
    // Half the vector from end to start, then turned by -phi so that the ellipse's axes lie along
    // x and y. For 0,0 to 10,0 without rotation this gives x1 = -5, y1 = 0.
    const double hx = (p0.x() - p1.x()) / 2, hy = (p0.y() - p1.y()) / 2;
    const double x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
    // Above 1, the ellipse cannot reach both ends, and both radii grow by the same factor. With
    // radii 2 and ends 10 apart, lam is 25 / 4 = 6.25, its root is 2.5 and the radii become 5.
    const double lam = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lam > 1) {
        rx *= std::sqrt(lam);
        ry *= std::sqrt(lam);
    }
    // After the radii have been scaled up the numerator should be exactly zero, but rounding can
    // leave it slightly negative; the max keeps the root from giving NaN. The two ends must
    // differ, or the divisor is zero.
    const double sq = std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1) /
                                                  (rx * rx * y1 * y1 + ry * ry * x1 * x1)));
    // Two ellipses pass through both ends, and the flags choose the centre. For 0,0 to 10,0 with
    // radius 10, unequal flags put it at about (5, 8.66) and equal flags at about (5, -8.66).
    const double sign = fa == fs ? -1 : 1;
    const double cxp = sign * sq * rx * y1 / ry, cyp = -sign * sq * ry * x1 / rx;
    const double cx = cp * cxp - sp * cyp + (p0.x() + p1.x()) / 2;
    const double cy = sp * cxp + cp * cyp + (p0.y() + p1.y()) / 2;
    // The signed angle from u to v: the cross product gives the sign that acos loses. The clamp
    // matters because rounding can push the cosine just past 1, where acos returns NaN.
    auto angle = [](double ux, double uy, double vx, double vy) {
        const double d = std::acos(std::clamp((ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy)), -1.0, 1.0));
        return ux * vy - uy * vx < 0 ? -d : d;
    };
    const double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double dt = std::fmod(angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry), 2 * kPi);
    // The angle found above is the short way round, whichever direction that is. Adding or taking
    // a full turn makes the direction follow the sweep flag: positive when it is set, which is
    // clockwise on screen as y points down.
    if (!fs && dt > 0) dt -= 2 * kPi;
    if (fs && dt < 0) dt += 2 * kPi;
    QList<QPointF> out;
    // Runs to n inclusive, so both ends of the arc are among the n + 1 points. hausdorff needs
    // them to compare the tips.
    for (int k = 0; k <= n; ++k) {
        const double t = t1 + dt * k / n;
        // A point of the axis-aligned ellipse, turned back by phi and moved to the centre.
        out << QPointF(cx + rx * std::cos(t) * cp - ry * std::sin(t) * sp, cy + rx * std::cos(t) * sp + ry * std::sin(t) * cp);
    }
    return out;
}

// Distance to the closest sample, not to the line between samples, so the result can be too large
// by up to half the sample spacing. An empty set gives 1e18, which fails the "less than" checks
// made with it.
double nearest(const QPointF& p, const QList<QPointF>& set) {
    double best = 1e18;
    for (const QPointF& q : set) best = std::min(best, QLineF(p, q).length());
    return best;
}

// Projects p on each segment and clamps to its ends, so the spacing of the samples matters far
// less than in nearest. With fewer than two points there is no segment and the result is 1e18.
double toPolyline(const QPointF& p, const QList<QPointF>& line) {
    double best = 1e18;
    for (int i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], d = line[i] - a;
        const double len2 = QPointF::dotProduct(d, d);
        // Two equal neighbouring points make a segment of length zero; t = 0 then measures to that
        // point instead of dividing by zero.
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, QLineF(p, a + t * d).length());
    }
    return best;
}

// The larger of the two one-way distances between two dense polylines.
double hausdorff(const QList<QPointF>& a, const QList<QPointF>& b) {
    double worst = 0;
    // Both directions are needed. An arc that stops halfway lies wholly on the full arc, so its
    // own points are all close; the full arc's points past the stop are the ones that reveal the
    // difference.
    for (const QPointF& p : a) worst = std::max(worst, toPolyline(p, b));
    for (const QPointF& p : b) worst = std::max(worst, toPolyline(p, a));
    return worst;
}

// A new QImage has undefined pixels, so it is cleared first. The tests read alpha as ink, and zero
// means nothing was painted there.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Works for any type with paint(QPainter&, QSizeF), so the icon, art, logo and dashed painters can
// be tested without a widget. The QPainter is ended before the image is handed back.
template <class P>
QImage painted(const P& painter, int w, int h) {
    QImage img = canvas(w, h);
    QPainter p(&img);
    painter.paint(p, QSizeF(w, h));
    p.end();
    return img;
}

// Counts the pixels of one column that are more than half opaque, which gives a line's thickness
// despite soft edges. They need not be adjacent, so the column should cross a single line.
int opaqueRun(const QImage& img, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(x, y)) > 127) ++n;
    return n;
}

// The tolerance per channel absorbs antialiasing. The alpha test refuses unpainted pixels, which
// would otherwise pass as black; the alpha of b is not looked at.
bool near(QColor a, QColor b, int tol = 40) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol && a.alpha() > 200;
}

// Counts the paints of a shown widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets the event go on to the widget, so counting does not stop it from
        // painting.
        return false;
    }
};

// What the dialog's awaiting opener gets, kept beyond the case.
struct Awaited {
    // Kept apart from value because an empty value is a real outcome. Only done tells a dialog
    // closed without a value from one that is still open.
    bool done = false;
    std::optional<int> value;
};

// The shared pointer is a parameter by value, so the coroutine keeps the result alive even if a
// failed check makes the test function return first.
QCoro::Task<void> awaitDialog(QWidget* ctx, pos_dialog::Builder b, int width, std::shared_ptr<Awaited> out) {
    QCoro::Task<std::optional<int>> shown = pos_dialog::showPosDialog<int>(ctx, std::move(b), width);
    const std::optional<int> v = co_await std::move(shown);
    out->value = v;
    // Set last, since the tests wait for done and then read value.
    out->done = true;
}

} // namespace

// QtTest calls init before and cleanup after each test function, and for each data row of one.
// QObject has to be the first base because moc requires it.
class TestPosKit : public QObject, support::CleanCase {
    Q_OBJECT
private slots:
    void init() {
        beginCase();
        // The second argument stands for reduced motion: with it, motionAndReducedMotion expects a
        // dialog to appear without an effect. That case sets its own appearance when it wants the
        // animation.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    }
    void cleanup() {
        // QtTest runs cleanup even after a failed check has left the test function early, so a
        // clock that motionAndReducedMotion made manual does not leak into later cases.
        anim::AnimClock::setManual(false);
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
        endCase();
    }

    // Each row pairs path text with the elements it should become, in the notation of describe.
    // Malformed text keeps what was complete before the fault, and nothing after the fault is
    // drawn.
    void parsesPathData_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("elements");
        QTest::newRow("two strokes") << "M7 20h10M12 16v4" << "M 7 20 L 17 20 M 12 16 L 12 20";
        // The first relative move counts from the origin, and a further pair after a move is a
        // line. The minus signs separate the numbers: 20 - 3.5 = 16.5.
        QTest::newRow("lines after a relative move") << "m20 20-3.5-3.5" << "M 20 20 L 16.5 16.5";
        // After an absolute M the extra pair is an absolute line to 9 17; the relative l then
        // gives 9 - 5 = 4 and 17 - 5 = 12.
        QTest::newRow("lines after a move") << "M20 6 9 17l-5-5" << "M 20 6 L 9 17 L 4 12";
        QTest::newRow("relative move repeats as l") << "m1 1 2 2 3 3" << "M 1 1 L 3 3 L 6 6";
        QTest::newRow("dot") << "M12 17h.01" << "M 12 17 L 12.01 17";
        QTest::newRow("minus starts a number") << "M10 10l-5-5" << "M 10 10 L 5 5";
        // Text that begins with numbers is read as if an M stood before it, so the second pair
        // becomes a line.
        QTest::newRow("numbers first") << "10 10 20 20" << "M 10 10 L 20 20";
        // A minus right after the e belongs to the exponent and does not start a new number: -1e-1
        // is -0.1, and 10 - 0.1 = 9.9.
        QTest::newRow("exponents") << "M1e1 0h-1e-1v2e0" << "M 10 0 L 9.9 0 L 9.9 2";
        QTest::newRow("h and v, absolute and relative") << "M1 1H5V7h-2v-3" << "M 1 1 L 5 1 L 5 7 L 3 7 L 3 4";
        QTest::newRow("h repeats") << "M0 0h1 2 3" << "M 0 0 L 1 0 L 3 0 L 6 0";
        // Every point of a relative curve counts from that curve's own start, not from the point
        // before it. The second curve starts at 3 3, so 1 0, 2 1 and 2 2 become 4 3, 5 4 and 5 5.
        QTest::newRow("relative c repeats from each start")
            << "M1 1c1 0 2 1 2 2 1 0 2 1 2 2" << "M 1 1 C 2 1 3 2 3 3 C 4 3 5 4 5 5";
        // The first control point is the previous second one mirrored in the current point: 2 1
        // mirrored in 3 3 gives 4 5. The given pairs count from 3 3, hence 7 5 and 7 7.
        QTest::newRow("s reflects the c") << "M0 0C1 0 2 1 3 3s4 2 4 4" << "M 0 0 C 1 0 2 1 3 3 C 4 5 7 5 7 7";
        // The second repeat mirrors the control point of the first one: 7 5 in 7 7 gives 7 9.
        QTest::newRow("s repeats and reflects itself")
            << "M0 0c1 0 2 1 3 3s4 2 4 4 1 1 2 2" << "M 0 0 C 1 0 2 1 3 3 C 4 5 7 5 7 7 C 7 9 8 8 9 9";
        // With no curve before it there is nothing to mirror, so the first control point is the
        // current point, 2 2.
        QTest::newRow("S after a line starts at the point") << "M0 0L2 2S3 4 5 5" << "M 0 0 L 2 2 C 2 2 3 4 5 5";
        // Closing puts the current point back at the subpath's start, 2 2. The relative move
        // counts from there and gives 3 3, not 7 7.
        QTest::newRow("z then a relative move") << "M2 2h4v4zm1 1h1" << "M 2 2 L 6 2 L 6 6 L 2 2 M 3 3 L 4 3";
        // Drawing on after z opens a new subpath at the old start, which shows as an extra M 2 2
        // before the line.
        QTest::newRow("z then a line from the start") << "M2 2h4v4zl1 1" << "M 2 2 L 6 2 L 6 6 L 2 2 M 2 2 L 3 3";
        QTest::newRow("zero radius arc is a line") << "M1 1A0 5 0 0 1 9 9" << "M 1 1 L 9 9";
        QTest::newRow("arc to its own start draws nothing") << "M1 1A5 5 0 0 1 1 1" << "M 1 1";
        QTest::newRow("malformed: lone move") << "M5" << "";
        QTest::newRow("malformed: short line") << "M1 1L2" << "M 1 1";
        // The curve has three of its six numbers. The complete L9 9 after it is not drawn either,
        // because a fault ends the path instead of skipping one command.
        QTest::newRow("malformed: short curve ends the path") << "M1 1h1C1 2 3L9 9" << "M 1 1 L 2 1";
        QTest::newRow("malformed: numbers after z") << "M1 1h2z 3 4" << "M 1 1 L 3 1 L 1 1";
        QTest::newRow("malformed: letter without numbers") << "M1 1hL2 2" << "M 1 1";
        QTest::newRow("malformed: empty") << "" << "";
        QTest::newRow("malformed: words") << "garbage" << "";
    }
    void parsesPathData() {
        QFETCH(QString, item);
        QFETCH(QString, elements);
        QCOMPARE(describe(pos_ui::posPath(item)), elements);
    }

    // The expected shapes are built with Qt's own calls. A rect takes x, y, width, height and an
    // optional corner radius, a circle its centre and radius; any other count of numbers or a bad
    // number gives an empty path.
    void parsesShapes_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QPainterPath>("expected");
        QPainterPath rounded, square, circle, empty;
        rounded.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        square.addRect(QRectF(2, 6, 20, 12));
        circle.addEllipse(QPointF(12, 12), 2.5, 2.5);
        QTest::newRow("rounded rect") << "rect:5,11,14,10,2" << rounded;
        QTest::newRow("square corners") << "rect:2,6,20,12" << square;
        QTest::newRow("circle") << "circle:12,12,2.5" << circle;
        QTest::newRow("rect, three numbers") << "rect:1,2,3" << empty;
        QTest::newRow("rect, six numbers") << "rect:1,2,3,4,5,6" << empty;
        QTest::newRow("rect, words") << "rect:a,b,c,d" << empty;
        QTest::newRow("circle, two numbers") << "circle:1,2" << empty;
        QTest::newRow("circle, not a number") << "circle:1,2,nan" << empty;
    }
    void parsesShapes() {
        QFETCH(QString, item);
        QFETCH(QPainterPath, expected);
        const QPainterPath got = pos_ui::posPath(item);
        QCOMPARE(describe(got), describe(expected));
        if (!expected.isEmpty()) QCOMPARE(got.boundingRect(), expected.boundingRect());
    }

    // The columns after item repeat the arc's values for svgArc and must be kept in step with the
    // text by hand. The from column is where the arc starts, which need not be where the path
    // starts.
    void arcsFollowTheSvgFormulas_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<double>("rx");
        QTest::addColumn<double>("ry");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("sweep");
        QTest::addColumn<QPointF>("to");
        const QPointF o(0, 0), e(10, 0);
        QTest::newRow("small, anticlockwise") << "M0 0A10 10 0 0 0 10 0" << o << 10.0 << 10.0 << 0.0 << false << false << e;
        QTest::newRow("small, clockwise") << "M0 0A10 10 0 0 1 10 0" << o << 10.0 << 10.0 << 0.0 << false << true << e;
        QTest::newRow("large, anticlockwise") << "M0 0A10 10 0 1 0 10 0" << o << 10.0 << 10.0 << 0.0 << true << false << e;
        QTest::newRow("large, clockwise") << "M0 0A10 10 0 1 1 10 0" << o << 10.0 << 10.0 << 0.0 << true << true << e;
        QTest::newRow("radii too small") << "M0 0A2 2 0 0 1 10 0" << o << 2.0 << 2.0 << 0.0 << false << true << e;
        // Here lam is 25 + 4/9, about 25.44, so both radii grow by about 5.04, to roughly 5.04 and
        // 15.13. Their ratio of 1 to 3 is kept.
        QTest::newRow("ellipse too small") << "M0 0A1 3 0 1 0 10 4" << o << 1.0 << 3.0 << 0.0 << true << false
                                           << QPointF(10, 4);
        QTest::newRow("rotated") << "M0 0A10 5 30 0 1 10 5" << o << 10.0 << 5.0 << 30.0 << false << true << QPointF(10, 5);
        QTest::newRow("rotated, large") << "M3 4A8 4 -45 1 0 12 6" << QPointF(3, 4) << 8.0 << 4.0 << -45.0 << true
                                        << false << QPointF(12, 6);
        // The text has -10 while the columns hold 10: the result must be the arc of the absolute
        // radii.
        QTest::newRow("negative radii") << "M0 0A-10 -10 0 0 1 10 0" << o << 10.0 << 10.0 << 0.0 << false << true << e;
        // The path starts at 8 11 and V8 moves up to 8 8, where the arc begins. The relative end 8
        // 0 makes it finish at 16 8; the v3 after it is not part of the arc.
        QTest::newRow("lock shackle") << "M8 11V8a4 4 0 0 1 8 0v3" << QPointF(8, 8) << 4.0 << 4.0 << 0.0 << false
                                      << true << QPointF(16, 8);
        QTest::newRow("relative end point") << "M2 2a5 5 0 0 0 6 0" << QPointF(2, 2) << 5.0 << 5.0 << 0.0 << false
                                            << false << QPointF(8, 2);
    }
    void arcsFollowTheSvgFormulas() {
        QFETCH(QString, item);
        QFETCH(QPointF, from);
        QFETCH(double, rx);
        QFETCH(double, ry);
        QFETCH(double, rotation);
        QFETCH(bool, large);
        QFETCH(bool, sweep);
        QFETCH(QPointF, to);
        // Only the arc's own elements: from its start to its end.
        const QPainterPath all = pos_ui::posPath(item);
        QPainterPath arc;
        bool on = false;
        QPointF cur;
        for (int i = 0; i < all.elementCount(); ++i) {
            const QPainterPath::Element el = all.elementAt(i);
            if (el.isCurveTo()) {
                if (!on) {
                    // At the first curve, cur still holds the end of whatever came before it, so
                    // this checks that the arc begins exactly at the current point.
                    QVERIFY(QLineF(cur, from).length() < 1e-9);
                    arc.moveTo(cur);
                    on = true;
                }
                // One arc may arrive as several cubics, which are joined into a single path here.
                // This relies on each row having just one arc and no other curve.
                arc.cubicTo(el, all.elementAt(i + 1), all.elementAt(i + 2));
                cur = all.elementAt(i + 2);
                i += 2;
            } else {
                // Lines and moves are left out of the arc but still tracked, so that the start
                // check above sees the right point.
                cur = el;
            }
        }
        QVERIFY(on);
        QVERIFY(QLineF(arc.currentPosition(), to).length() < 1e-9);
        // A cubic for a quarter circle strays by about 0.00027 of the radius, or 0.0027 at radius
        // 10. A limit of 0.01 leaves room for that and for the sampling, but not for a wrong
        // centre, flag or rotation.
        QVERIFY2(hausdorff(sampled(arc), svgArc(from, rx, ry, rotation, large, sweep, to)) < 0.01,
                 qPrintable(describe(arc)));
    }

    void arcsPassWhereTheyShould() {
        // Clockwise on screen from west to east goes over the top.
        const QList<QPointF> shackle = sampled(pos_ui::posPath(QStringLiteral("M8 8a4 4 0 0 1 8 0")));
        // The ends are 8 apart and the radius is 4, so the centre is (12, 8) and the highest point
        // (12, 4). With the sweep reversed the arc would pass through (12, 12).
        QVERIFY(nearest(QPointF(12, 4), shackle) < 0.01);
        for (const QPointF& p : shackle) QVERIFY(p.y() <= 8 + 1e-9);
        // Radii too small grow until the ends fit: a half circle of radius 5.
        const QList<QPointF> grown = sampled(pos_ui::posPath(QStringLiteral("M0 0A2 2 0 0 1 10 0")));
        QVERIFY(nearest(QPointF(5, -5), grown) < 0.01);
    }

    // The cache works on single item texts, not on whole icons: a and b are separate lists that
    // share one text. The texts must not be used by any other painted icon, or they may be cached
    // already and the count would rise by less.
    void sharedItemsParseOnce() {
        const pos_ui::Icon a{QStringLiteral("M1 2h3.25")};
        const pos_ui::Icon b{QStringLiteral("M1 2h3.25"), QStringLiteral("M4 4v1.125")};
        // The counter runs on across cases, so the checks compare against its value at this point.
        const int before = pos_ui::pathCacheParses();
        painted(pos_ui::IconPainter(a, Qt::black), 24, 24);
        painted(pos_ui::IconPainter(b, Qt::black), 24, 24);
        QCOMPARE(pos_ui::pathCacheParses(), before + 2);
        // Another colour, stroke and size still reuse the parsed paths, so none of them may be
        // part of the cache key.
        painted(pos_ui::IconPainter(b, Qt::red, 3), 48, 48);
        QCOMPARE(pos_ui::pathCacheParses(), before + 2);
        // posPath itself never goes through the cache.
        pos_ui::posPath(QStringLiteral("M9 9h0.5"));
        QCOMPARE(pos_ui::pathCacheParses(), before + 2);
    }

    // Thickness is the stroke times size / 24, the width of the icon grid: 2 * 48 / 24 = 4. For
    // stroke 2.6 at 48 it is 5.2, listed as 5 within the one pixel tolerance.
    void iconLinesFollowTheBox_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("stroke");
        QTest::addColumn<int>("thickness");
        QTest::newRow("24, stroke 2") << 24 << 2.0 << 2;
        QTest::newRow("48, stroke 2") << 48 << 2.0 << 4;
        QTest::newRow("96, stroke 2") << 96 << 2.0 << 8;
        QTest::newRow("48, stroke 2.6") << 48 << 2.6 << 5;
    }
    void iconLinesFollowTheBox() {
        QFETCH(int, size);
        QFETCH(double, stroke);
        QFETCH(int, thickness);
        // The minus is a line across the middle; a box taller than wide still scales by the width.
        const QImage img = painted(pos_ui::IconPainter(pos_ui::icons::minus, Qt::black, stroke), size, size * 2);
        QVERIFY(std::abs(opaqueRun(img, size / 2) - thickness) <= 1);
        // The line is at half the width from the top, so the icon sits at the top of the tall box
        // and is not centred in its height.
        QVERIFY(qAlpha(img.pixel(size / 2, size / 2)) > 200);
        QCOMPARE(qAlpha(img.pixel(size / 2, size + size / 4)), 0);
        // Round caps reach past the ends by half the stroke.
        const int capEnd = int(std::floor(size * (19 + stroke / 2) / 24.0)) - 1;
        QVERIFY(qAlpha(img.pixel(capEnd, size / 2)) > 0);
    }

    void artFillsBodyThenDetail() {
        const QImage img = painted(pos_ui::ArtPainter(pos_ui::art::can, Qt::blue, Qt::red), 64, 64);
        // The can's body is 6..18 wide, its band 9..15 high on the 24 grid.
        QVERIFY(near(img.pixelColor(32, 10 * 64 / 24 - 6), Qt::blue));
        QVERIFY(near(img.pixelColor(32, 32), Qt::red));
        QCOMPARE(qAlpha(img.pixel(4, 32)), 0);
    }

    void markSitsInItsDesignBox_data() {
        QTest::addColumn<QSize>("box");
        QTest::newRow("rail 44x26") << QSize(44, 26);
        QTest::newRow("lock 96x56") << QSize(96, 56);
        QTest::newRow("tall 118x200") << QSize(118, 200);
        QTest::newRow("exact 236x138") << QSize(236, 138);
    }
    void markSitsInItsDesignBox() {
        QFETCH(QSize, box);
        const QImage img = painted(pos_ui::LogoPainter(), box.width(), box.height());
        // The design box is 1180 by 690 with its corner at 40, 275. It scales by the width and is
        // centred in the height: at 118 by 200 the scale is 0.1, the mark 69 high and top 65.5. At
        // 96 by 56 top is slightly below zero.
        const double s = box.width() / 1180.0;
        const double top = (box.height() - 690 * s) / 2;
        auto screen = [&](double x, double y) { return QPoint(int((x - 40) * s), int(top + (y - 275) * s)); };
        // Every pixel above or below the scaled design box must be empty. One pixel of slack on
        // each side allows for antialiased edges.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (y < top - 1 || y > top + 690 * s + 1) QCOMPARE(qAlpha(img.pixel(x, y)), 0);
        if (box.width() < 90) return;  // too small to sample inside a stroke
        QVERIFY(near(img.pixelColor(screen(150, 800)), pos_ui::LogoPainter::green()));
        QVERIFY(near(img.pixelColor(screen(570, 600)), pos_ui::LogoPainter::green()));
        QVERIFY(near(img.pixelColor(screen(820, 720)), pos_ui::LogoPainter::blue()));
    }

    void markCaps() {
        // Green ends are round (past the end), the blue start is butt (nothing before it).
        const QImage img = painted(pos_ui::LogoPainter(), 1180, 690);
        auto at = [&](double x, double y) { return img.pixelColor(int(x - 40), int(y - 275)); };
        QVERIFY(near(at(150, 900 + 30), pos_ui::LogoPainter::green()));
        const QPointF dir = QPointF(160, 160) / std::hypot(160, 160);
        // Steps back 20 units against the 45 degree direction of the blue stroke, about 14 on each
        // axis, to a point just before its start at 740, 640.
        QCOMPARE(at(740 - dir.x() * 20, 640 - dir.y() * 20).alpha(), 0);
    }

    void repaintRules() {
        using pos_ui::IconPainter;
        const pos_ui::Icon copy = pos_ui::icons::plus;             // the same list, shared
        const pos_ui::Icon equal{QStringLiteral("M12 5v14M5 12h14")};  // equal texts, another list
        // The lines below change one property at a time against this base, so a failure points to
        // the property that is not compared.
        const IconPainter base(pos_ui::icons::plus, Qt::black, 2);
        QVERIFY(!IconPainter(copy, Qt::black, 2).shouldRepaint(base));
        // Icons are compared by the identity of their list, not by its texts. Equal texts in
        // another list cost one needless repaint, but a changed icon is not missed.
        QVERIFY(IconPainter(equal, Qt::black, 2).shouldRepaint(base));
        QVERIFY(IconPainter(copy, Qt::red, 2).shouldRepaint(base));
        QVERIFY(IconPainter(copy, Qt::black, 2.4).shouldRepaint(base));

        using pos_ui::ArtPainter;
        // The same scheme for art: first nothing differs, then the drawing, then the body colour,
        // then the detail colour.
        const ArtPainter art(pos_ui::art::bottle, Qt::blue, Qt::white);
        QVERIFY(!ArtPainter(pos_ui::art::bottle, Qt::blue, Qt::white).shouldRepaint(art));
        QVERIFY(ArtPainter(pos_ui::art::box, Qt::blue, Qt::white).shouldRepaint(art));
        QVERIFY(ArtPainter(pos_ui::art::bottle, Qt::green, Qt::white).shouldRepaint(art));
        QVERIFY(ArtPainter(pos_ui::art::bottle, Qt::blue, Qt::gray).shouldRepaint(art));

        QVERIFY(!pos_ui::LogoPainter().shouldRepaint(pos_ui::LogoPainter()));
        QVERIFY(!pos_ui::Dashed(Qt::gray).shouldRepaint(pos_ui::Dashed(Qt::gray)));
        QVERIFY(pos_ui::Dashed(Qt::red).shouldRepaint(pos_ui::Dashed(Qt::gray)));
    }

    void paintBoxRepaintsOnlyWhenAsked() {
        pos_ui::PaintBox<pos_ui::IconPainter> view(pos_ui::IconPainter(pos_ui::icons::plus, Qt::black), QSize(48, 48));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        PaintCounter counter;
        view.installEventFilter(&counter);
        // Lets the paints caused by showing the window happen before the counter is reset, so that
        // they are not blamed on setPainter.
        QCoreApplication::processEvents();
        counter.paints = 0;
        // A new painter object with the same shared icon list, colour and stroke. shouldRepaint
        // gives false for it, so no update may be scheduled.
        view.setPainter(pos_ui::IconPainter(pos_ui::icons::plus, Qt::black));
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
        view.setPainter(pos_ui::IconPainter(pos_ui::icons::plus, Qt::red));
        QTRY_COMPARE(counter.paints, 1);
    }

    void dashesAlongTheOutline_data() {
        QTest::addColumn<QSize>("box");
        QTest::newRow("new-cart tile") << QSize(160, 120);
        QTest::newRow("narrow") << QSize(40, 200);
    }
    void dashesAlongTheOutline() {
        QFETCH(QSize, box);
        const QList<QPainterPath> dashes = PosDashedBorder::stretchesFor(QSizeF(box), 16, 1.5);
        // The outline runs along the middle of a 1.5 wide line, so it is inset by 0.75 on each
        // side and loses 1.5 in both directions.
        const double w = box.width() - 1.5, h = box.height() - 1.5;
        // The four straight sides lose two radii each, and the corners add one full circle. For
        // 160 by 120 that is 554 - 128 + 100.5, about 526.5; with a dash every 9 this makes 59
        // dashes.
        const double length = 2 * (w + h) - 8 * 16 + 2 * kPi * 16;
        QVERIFY(std::abs(dashes.size() - std::ceil(length / 9)) <= 1);
        // The last dash is left out because the end of the outline may cut it short.
        for (int i = 0; i + 1 < dashes.size(); ++i) QVERIFY(std::abs(dashes[i].length() - 4.5) < 0.05);
        // Each dash lies on the inset outline.
        for (const QPainterPath& d : dashes) {
            const QPointF p = d.pointAtPercent(0.5);
            // The 0.75 is the inset of the outline. Dashes on the rounding match neither side, so
            // for them it is enough that both coordinates lie within 16.75 of a corner, the radius
            // plus the inset.
            const bool onSide = std::abs(p.x() - 0.75) < 0.1 || std::abs(p.x() - (box.width() - 0.75)) < 0.1 ||
                                std::abs(p.y() - 0.75) < 0.1 || std::abs(p.y() - (box.height() - 0.75)) < 0.1;
            const bool inCorner = (p.x() < 16.75 || p.x() > box.width() - 16.75) &&
                                  (p.y() < 16.75 || p.y() > box.height() - 16.75);
            QVERIFY(onSide || inCorner);
        }
        // The voice frame: the whole box, 5 every 9.
        const QImage img = painted(pos_ui::Dashed(Qt::black), box.width(), box.height());
        int inked = 0;
        // Stays 17 pixels away from both ends so that the corner rounding of the top edge is not
        // counted.
        for (int x = 17; x < box.width() - 17; ++x)
            if (qAlpha(img.pixel(x, 0)) > 60) ++inked;
        const int span = box.width() - 34;
        // For the 160 wide box the span is 126, so about 70 pixels should be inked. The narrow box
        // leaves a span of 6, less than one dash and gap, where the share means nothing.
        if (span > 18) QVERIFY(std::abs(inked - span * 5.0 / 9.0) <= 6);
    }

    // The rows cover both kinds of entry. Amounts treat a lone 0 as a placeholder that the next
    // digit replaces; with keepZeros set, zeros count as digits, so a code such as 0123 can be
    // typed.
    void keyEntry_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("keepZeros");
        QTest::addColumn<QString>("next");
        // The clear key is the multiplication sign, U+00D7, not the letter x.
        const QString times(QChar(0x00D7));
        QTest::newRow("del") << "12" << "del" << 9 << false << "1";
        QTest::newRow("del on empty") << "" << "del" << 9 << false << "";
        QTest::newRow("clear") << "12345" << times << 9 << false << "";
        QTest::newRow("digit") << "12" << "3" << 9 << false << "123";
        QTest::newRow("0 then 5") << "0" << "5" << 9 << false << "5";
        QTest::newRow("0 then 0") << "0" << "0" << 9 << false << "0";
        QTest::newRow("00 on empty") << "" << "00" << 9 << false << "0";
        QTest::newRow("000 on empty") << "" << "000" << 9 << false << "0";
        QTest::newRow("000 after 5") << "5" << "000" << 9 << false << "5000";
        QTest::newRow("payment: tenth digit dropped") << "123456789" << "1" << 9 << false << "123456789";
        // A key with several digits is cut to the room left, not refused as a whole: eight digits
        // plus 00 would be ten, so one zero is kept.
        QTest::newRow("payment: 00 cut to nine") << "12345678" << "00" << 9 << false << "123456780";
        QTest::newRow("bargain: 000 cut") << "1234567" << "000" << 9 << false << "123456700";
        QTest::newRow("intake: ninth digit dropped") << "12345678" << "9" << 8 << false << "12345678";
        QTest::newRow("shift: tenth digit") << "123456789" << "0" << 10 << false << "1234567890";
        QTest::newRow("shift: eleventh dropped") << "1234567890" << "1" << 10 << false << "1234567890";
        QTest::newRow("keep zeros: 0 then 0") << "0" << "0" << 9 << true << "00";
        QTest::newRow("lock: fourth digit after a zero") << "012" << "3" << 4 << true << "0123";
        QTest::newRow("lock: fifth dropped") << "0123" << "4" << 4 << true << "0123";
        QTest::newRow("lock: clear") << "01" << times << 4 << true << "";
    }
    void keyEntry() {
        QFETCH(QString, current);
        QFETCH(QString, key);
        QFETCH(int, max);
        QFETCH(bool, keepZeros);
        QFETCH(QString, next);
        QCOMPARE(pos_ui::posKeyApply(current, key, {.max = max, .keepZeros = keepZeros}), next);
        // Rows with a limit of nine and no kept zeros run again without options, which pins those
        // two values as the defaults.
        if (max == 9 && !keepZeros) QCOMPARE(pos_ui::posKeyApply(current, key), next);
    }

    void longDate_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("uz");
        QTest::addColumn<QString>("cyrl");
        QTest::addColumn<QString>("ru");
        // 1 to 7 January 2024 run Monday to Sunday.
        QTest::newRow("Mon 1 Jan") << QDate(2024, 1, 1) << "Dushanba, 1-yanvar" << "Душанба, 1-январ" << "Понедельник, 1 января";
        QTest::newRow("Tue") << QDate(2024, 1, 2) << "Seshanba, 2-yanvar" << "Сешанба, 2-январ" << "Вторник, 2 января";
        QTest::newRow("Wed") << QDate(2024, 1, 3) << "Chorshanba, 3-yanvar" << "Чоршанба, 3-январ" << "Среда, 3 января";
        QTest::newRow("Thu") << QDate(2024, 1, 4) << "Payshanba, 4-yanvar" << "Пайшанба, 4-январ" << "Четверг, 4 января";
        QTest::newRow("Fri") << QDate(2024, 1, 5) << "Juma, 5-yanvar" << "Жума, 5-январ" << "Пятница, 5 января";
        QTest::newRow("Sat") << QDate(2024, 1, 6) << "Shanba, 6-yanvar" << "Шанба, 6-январ" << "Суббота, 6 января";
        QTest::newRow("Sun") << QDate(2024, 1, 7) << "Yakshanba, 7-yanvar" << "Якшанба, 7-январ" << "Воскресенье, 7 января";
        // 29 February exists in this table because 2024 is a leap year; in another year QDate
        // would be invalid and the result empty.
        QTest::newRow("Feb") << QDate(2024, 2, 29) << "Payshanba, 29-fevral" << "Пайшанба, 29-феврал" << "Четверг, 29 февраля";
        QTest::newRow("Mar") << QDate(2024, 3, 8) << "Juma, 8-mart" << "Жума, 8-март" << "Пятница, 8 марта";
        QTest::newRow("Apr") << QDate(2024, 4, 15) << "Dushanba, 15-aprel" << "Душанба, 15-апрел" << "Понедельник, 15 апреля";
        QTest::newRow("May") << QDate(2024, 5, 9) << "Payshanba, 9-may" << "Пайшанба, 9-май" << "Четверг, 9 мая";
        QTest::newRow("Jun") << QDate(2024, 6, 1) << "Shanba, 1-iyun" << "Шанба, 1-июн" << "Суббота, 1 июня";
        QTest::newRow("Jul") << QDate(2024, 7, 21) << "Yakshanba, 21-iyul" << "Якшанба, 21-июл" << "Воскресенье, 21 июля";
        QTest::newRow("Aug") << QDate(2024, 8, 31) << "Shanba, 31-avgust" << "Шанба, 31-август" << "Суббота, 31 августа";
        QTest::newRow("Sep") << QDate(2024, 9, 1) << "Yakshanba, 1-sentabr" << "Якшанба, 1-сентябр" << "Воскресенье, 1 сентября";
        QTest::newRow("Oct") << QDate(2024, 10, 2) << "Chorshanba, 2-oktabr" << "Чоршанба, 2-октябр" << "Среда, 2 октября";
        QTest::newRow("Nov") << QDate(2024, 11, 12) << "Seshanba, 12-noyabr" << "Сешанба, 12-ноябр" << "Вторник, 12 ноября";
        QTest::newRow("Dec") << QDate(2024, 12, 31) << "Seshanba, 31-dekabr" << "Сешанба, 31-декабр" << "Вторник, 31 декабря";
    }
    void longDate() {
        QFETCH(QDate, date);
        QFETCH(QString, uz);
        QFETCH(QString, cyrl);
        QFETCH(QString, ru);
        // posLongDate reads the current language at the time of the call, so setLang has to come
        // before each check.
        I18n::setLang("uz");
        QCOMPARE(pos_ui::posLongDate(date), uz);
        I18n::setLang("uz_cyrl");
        QCOMPARE(pos_ui::posLongDate(date), cyrl);
        // Checked twice on purpose of the two sources: the Cyrillic text must equal both the typed
        // value and the transliteration of the Latin one, so the two spellings cannot drift apart.
        QCOMPARE(pos_ui::posLongDate(date), i18n::toCyrillic(uz));
        I18n::setLang("ru");
        QCOMPARE(pos_ui::posLongDate(date), ru);
        QCOMPARE(pos_ui::posLongDate(QDate()), QString());
    }

    void animationConstants() {
        const KfSpec blink = PosKfs::pBlink(std::chrono::milliseconds(1800));
        QCOMPARE(blink.name, QStringLiteral("pBlink"));
        QCOMPARE(blink.period, std::chrono::milliseconds(1800));
        QCOMPARE(blink.origin, QPointF(0, 0));
        // The blink changes opacity alone, from 1 to 0.4 at half its period, and has no scale or
        // horizontal shift.
        QVERIFY(!blink.scale && !blink.tx);
        QCOMPARE(blink.at(0).opacity, 1.0);
        QCOMPARE(blink.at(0.5).opacity, 0.4);
        QVERIFY(blink.at(0.25).opacity < 1 && blink.at(0.25).opacity > 0.4);
        QCOMPARE(PosKfs::pBlink(std::chrono::milliseconds(1600)).period, std::chrono::milliseconds(1600));
        const GlowSpec& here = PosGlows::fHere();
        QCOMPARE(here.name, QStringLiteral("fHere"));
        QCOMPARE(here.period, std::chrono::milliseconds(2000));
        const GlowSpec ping = GlowSpec::ping("fHere", std::chrono::seconds(2), QColor::fromRgba(0xFF3DDC74), 0.45, 8);
        // Compares the shared glow with one built here from the expected values, at a phase within
        // the cycle, where the animated values take part in the result.
        QCOMPARE(here.at(0.3), ping.at(0.3));
    }

    void cardAndText() {
        const AppTokens& t = AppTokens::lightSet();
        const pos_ui::PosCardStyle flat = pos_ui::posCard(t);
        QCOMPARE(flat.color, t.surface);
        QCOMPARE(flat.radius, 24.0);
        QVERIFY(!flat.border);
        QCOMPARE(flat.shadows.size(), t.cardShadow.size());
        // The floating option swaps the card's shadows for the raised ones, while the border and
        // the radius are set independently of it.
        const pos_ui::PosCardStyle raised = pos_ui::posCard(t, {.border = pos_ui::PosBorder{t.line, 2}, .floating = true, .r = 28});
        QCOMPARE(raised.radius, 28.0);
        QCOMPARE(raised.border->color, t.line);
        QCOMPARE(raised.shadows.size(), t.raisedShadow.size());
        const DsTextStyle text = pos_ui::posText(t.text, 16, {.weight = 600, .height = 1.2});
        QCOMPARE(text.size, 16.0);
        QCOMPARE(text.weight, 600);
        QCOMPARE(*text.color, t.text);
        QCOMPARE(*text.height, 1.2);
    }

    // ---- the dialog frame ----------------------------------------------------

    void barrierTapGivesNoValue() {
        support::NoticeWindow win;
        auto* home = new QWidget;
        win.mount(home, 1280, 800);
        auto out = std::make_shared<Awaited>();
        auto task = awaitDialog(home, [](QWidget*) { return new QLabel("x"); }, 640, out);
        // Two routes: the home page and the dialog above it. Opening goes through a coroutine, so
        // the depth is polled.
        QTRY_COMPARE(win.root.depth(), 2);
        QWidget* barrier = win.root.top()->widget();
        // No language is set here, so the label is expected in the one the case starts with;
        // poppedValueArrives checks the Russian label.
        QCOMPARE(barrier->accessibleName(), QStringLiteral("Yopish"));
        // A card 640 wide centred in 1280 starts at x = 320, so this point is well outside it.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(8, 8));
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value);
        QCOMPARE(win.root.depth(), 1);
    }

    void poppedValueArrives() {
        I18n::setLang("ru");
        support::NoticeWindow win;
        auto* home = new QWidget;
        win.mount(home, 1280, 800);
        auto out = std::make_shared<Awaited>();
        auto task = awaitDialog(home, [](QWidget* box) {
            auto* b = new QPushButton("ok");
            b->setObjectName("pick");
            // The navigator is found from the widget handed to the builder, and the popped 7
            // travels through the route to the waiting coroutine. The button is also the context
            // object, so the connection ends with it.
            QObject::connect(b, &QPushButton::clicked, b, [box] { Navigator::of(box)->pop(7); });
            return b;
        }, 640, out);
        QTRY_COMPARE(win.root.depth(), 2);
        QCOMPARE(win.root.top()->widget()->accessibleName(), QStringLiteral("Закрыть"));
        // A tap inside the card does not dismiss it.
        auto* scroll = win.root.top()->panel()->findChild<QScrollArea*>("posDialogScroll");
        QVERIFY(scroll);
        // The click is sent straight to the barrier widget at a point inside the card, with no hit
        // testing by Qt. The barrier therefore has to check the position itself before it
        // dismisses the dialog.
        QTest::mouseClick(win.root.top()->widget(), Qt::LeftButton, {},
                          scroll->mapTo(win.root.top()->widget(), QPoint(scroll->width() - 2, scroll->height() - 2)));
        QCoreApplication::processEvents();
        QCOMPARE(win.root.depth(), 2);
        auto* pick = win.root.top()->panel()->findChild<QPushButton*>("pick");
        QVERIFY(pick);
        QTest::mouseClick(pick, Qt::LeftButton);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<int>(7));
    }

    // The card is the content plus 48 of padding, and neither side may exceed the window less 32.
    // So 200 gives 248, 2000 is cut to 800 - 32 = 768, and a width of 960 in a 900 window becomes
    // 868.
    void boxSizeAndHeightCap_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("card");
        QTest::newRow("fits") << 640 << 200 << QSize(1280, 800) << QSize(640, 248);
        QTest::newRow("capped at window - 32") << 900 << 2000 << QSize(1280, 800) << QSize(900, 768);
        QTest::newRow("wider than the window") << 960 << 100 << QSize(900, 600) << QSize(868, 148);
    }
    void boxSizeAndHeightCap() {
        QFETCH(int, width);
        QFETCH(int, contentHeight);
        QFETCH(QSize, window);
        QFETCH(QSize, card);
        support::NoticeWindow win;
        auto* home = new QWidget;
        win.mount(home, window.width(), window.height());
        Route* r = pos_dialog::openPosDialog(home, [contentHeight](QWidget*) {
            auto* w = new QWidget;
            w->setMinimumHeight(contentHeight);
            auto* col = new QVBoxLayout(w);
            auto* last = new QPushButton("last");
            last->setObjectName("last");
            col->addStretch(1);
            col->addWidget(last);
            return w;
        }, width);
        QVERIFY(r);
        auto* scroll = r->panel()->findChild<QScrollArea*>("posDialogScroll");
        // The scroll area is the card without its padding of 24 on each side, which is added back
        // below. The geometry is read right after opening, so the card must be laid out by the
        // time openPosDialog returns.
        QRect cardRect(scroll->mapTo(&win.root, QPoint(0, 0)), scroll->size());
        cardRect.adjust(-24, -24, 24, 24);
        QCOMPARE(cardRect.size(), card);
        // QRect::center rounds down from the last pixel: a 640 wide card at x = 320 has its centre
        // at 639, not 640, hence the tolerance of one.
        QVERIFY(std::abs(cardRect.center().x() - window.width() / 2) <= 1);
        QVERIFY(std::abs(cardRect.center().y() - window.height() / 2) <= 1);
        // A content too tall scrolls inside the card: its end can be reached.
        if (contentHeight + 48 > window.height() - 32) QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        win.root.pop();
    }

    void motionAndReducedMotion() {
        support::NoticeWindow win;
        auto* home = new QWidget;
        win.mount(home, 1280, 800);
        // Reduced motion: the end frame at once.
        Route* still = pos_dialog::openPosDialog(home, [](QWidget*) { return new QLabel("x"); }, 640);
        QVERIFY(!still->panel()->graphicsEffect());
        win.root.pop();

        // Motion has to be allowed and the clock made manual before the dialog opens. Otherwise
        // there is no effect to look at, or its values depend on real time.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, false));
        support::ManualClock clock;
        anim::AnimClock::setManual(true);
        Route* moving = pos_dialog::openPosDialog(home, [](QWidget*) { return new QLabel("x"); }, 640);
        auto* fx = qobject_cast<KfEffect*>(moving->panel()->graphicsEffect());
        QVERIFY(fx);
        QCOMPARE(fx->opacity(), 0.0);
        // m11 is the horizontal scale, which starts at 0.97 together with an opacity of zero.
        QVERIFY(std::abs(fx->transform().m11() - 0.97) < 1e-9);
        anim::AnimClock::advance(90);
        QVERIFY(fx->opacity() > 0.5 && fx->opacity() < 1);
        const double mid = fx->transform().m11();
        // At 0.99 two thirds of the growth from 0.97 to 1 is done.
        QVERIFY(mid > 0.99 && mid < 1);  // the curve is fast at first
        // The scale is about the box's centre.
        const QPointF c = QRectF(moving->panel()->rect()).center();
        // A scale about the centre leaves the centre where it is; a scale about the corner would
        // move it.
        QVERIFY(QLineF(fx->transform().map(c), c).length() < 1e-6);
        // That makes 190 ms in all. By then the effect must be removed from the panel, not just be
        // standing at its end values.
        anim::AnimClock::advance(100);
        QVERIFY(!moving->panel()->graphicsEffect());
        win.root.pop();
    }

    void opensOnTheRootNavigator() {
        support::NoticeWindow win;
        auto* home = new QWidget;
        // A navigator nested inside the window's root one. The dialog is opened from its page, yet
        // it has to land on the root: the root's depth becomes 2 and the inner one stays at 1.
        auto* inner = new Navigator(home);
        auto* deskPage = new QWidget;
        inner->setFirst(deskPage);
        win.mount(home, 1280, 800);
        Route* r = pos_dialog::openPosDialog(deskPage, [](QWidget*) { return new QLabel("x"); }, 640);
        QVERIFY(r);
        QCOMPARE(win.root.depth(), 2);
        QCOMPARE(inner->depth(), 1);
        win.root.pop();
    }
};

// Supplies main with an application object, which the widgets need. The moc file is included below
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPosKit)
#include "tst_pos_kit.moc"
