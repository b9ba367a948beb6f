// The hand-drawn navigation glyphs against pictures drawn straight from their
// coordinates, the repaint rule and the icon function's choice.
#include "shell/nav_icons.h"
#include "ui/glyph.h"

#include "support/fixtures.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

// The glyphs as the drawing's own list of strokes, written out here once more:
// the arc of the second head as a polyline through points of its circle.
QPainterPath referencePath(const QString& g) {
    // Coordinates lie on a 24 by 24 grid. A name without a branch ends in the circle of radius 8,
    // which the "unknown" rows rely on.
    QPainterPath p;
    // Each call starts a subpath of its own at the first point. That point is read
    // unconditionally, so the list must not be empty.
    auto poly = [&p](std::initializer_list<QPointF> pts) {
        auto it = pts.begin();
        p.moveTo(*it);
        for (++it; it != pts.end(); ++it) p.lineTo(*it);
    };
    if (g == "house") {
        poly({{3.5, 10.5}, {12, 3.5}, {20.5, 10.5}});
        p.moveTo(5.5, 9);
        p.lineTo(5.5, 19.5);
        p.quadTo(5.5, 20.5, 6.5, 20.5);
        // Starts again where the corner curve ended; round caps make the two subpaths look joined.
        // The quadTo after it continues from (17.5, 20.5).
        poly({{6.5, 20.5}, {10, 20.5}, {10, 15}, {14, 15}, {14, 20.5}, {17.5, 20.5}});
        p.quadTo(18.5, 20.5, 18.5, 19.5);
        p.lineTo(18.5, 9);
    } else if (g == "cart") {
        p.addEllipse(QPointF(9.5, 19.5), 1.4, 1.4);
        p.addEllipse(QPointF(17, 19.5), 1.4, 1.4);
        poly({{3, 4}, {5.2, 4}, {7.5, 14.6}});
        p.quadTo(7.8, 15.7, 8.9, 15.7);
        p.lineTo(17.2, 15.7);
        p.quadTo(18.3, 15.7, 18.6, 14.6);
        p.lineTo(20.3, 8);
        p.lineTo(6.1, 8);
    } else if (g == "boxes") {
        poly({{12, 3.2}, {4, 7.2}, {4, 16.8}, {12, 20.8}, {20, 16.8}, {20, 7.2}, {12, 3.2}});
        p.closeSubpath();
        poly({{4, 7.2}, {12, 11.2}, {20, 7.2}});
        poly({{12, 11.2}, {12, 20.8}});
    } else if (g == "people") {
        p.addEllipse(QPointF(9, 8), 3.5, 3.5);
        p.moveTo(2.8, 20);
        p.cubicTo(3.6, 16.5, 6.1, 14.5, 9, 14.5);
        p.cubicTo(11.9, 14.5, 14.4, 16.5, 15.2, 20);
        // The arc has radius 3.5 and passes through (15.5, 4.7) and (15.5, 11.3). Half that chord
        // is 3.3, so the centre lies sqrt(12.25 - 10.89), about 1.17, to the left, at x = 14.33.
        // The end angles are then about -70.5 and +70.5 degrees, bulging right.
        const double cx = 15.5 - std::sqrt(3.5 * 3.5 - 3.3 * 3.3);
        const double a0 = std::atan2(4.7 - 8, 15.5 - cx), a1 = std::atan2(11.3 - 8, 15.5 - cx);
        p.moveTo(15.5, 4.7);
        // Starts at 1 because moveTo already placed the first point. Each of the 64 chords spans
        // about 2.2 degrees and strays from the circle by less than 0.001 unit.
        for (int i = 1; i <= 64; ++i) {
            const double a = a0 + (a1 - a0) * i / 64;
            p.lineTo(cx + 3.5 * std::cos(a), 8 + 3.5 * std::sin(a));
        }
        p.moveTo(17.6, 14.6);
        p.cubicTo(19.5, 15.3, 20.7, 17.1, 21.2, 20);
    } else if (g == "grid") {
        // Tiles of 6.5 at 4 and 13.5 leave a gap of 3 and end at 20, so the margin is 4 on both
        // sides.
        for (const QPointF at : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5), QPointF(13.5, 13.5)})
            p.addRoundedRect(QRectF(at, QSizeF(6.5, 6.5)), 2, 2);
    } else if (g == "chart") {
        poly({{4, 4}, {4, 20}, {20, 20}});
        poly({{8.5, 16}, {8.5, 12}});
        poly({{12.5, 16}, {12.5, 8}});
        poly({{16.5, 16}, {16.5, 10.5}});
    } else {
        p.addEllipse(QPointF(12, 12), 8, 8);
    }
    return p;
}

QImage blank(QSize s) {
    // A new QImage holds uninitialised memory, so it is cleared before drawing; the checks read
    // alpha and would count leftovers as ink.
    QImage img(s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage reference(const QString& g, QSize s, const QColor& c) {
    QImage img = blank(s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The axes scale separately, and the pen width scales with them: in a 48 by 24 box a vertical
    // stroke is 3.8 pixels wide and a horizontal one 1.9.
    p.scale(s.width() / 24.0, s.height() / 24.0);
    p.setPen(QPen(c, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(referencePath(g));
    return img;
}

QImage painted(const QString& g, QSize s, const QColor& c) {
    QImage img = blank(s);
    QPainter p(&img);
    // Unlike in reference, the painter arrives without a hint or a scale, so the match depends on
    // paint setting up both.
    NavIconPainter(g, c).paint(p, QSizeF(s));
    return img;
}

// Pixels whose coverage differs by more than a quarter; and the largest difference.
struct Diff {
    int pixels = 0;
    int worst = 0;
};
Diff diff(const QImage& a, const QImage& b) {
    Diff d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Alpha alone is compared, so a difference in colour does not count here. Both images
            // must have the same size, as b is read at a's coordinates.
            const int da = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            d.worst = std::max(d.worst, da);
            if (da > 64) ++d.pixels;
        }
    return d;
}

int inked(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 32;
    return n;
}

} // namespace

class TstNavIcons : public QObject {
    Q_OBJECT

private slots:
    void init() { support::resetAll(); }

    void glyphsMatchTheirCoordinates_data() {
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QSize>("box");
        for (const char* g : {"house", "cart", "boxes", "people", "grid", "chart", "unknown"})
            for (const QSize s : {QSize(24, 24), QSize(20, 20), QSize(48, 24), QSize(240, 240)})
                QTest::addRow("%s %dx%d", g, s.width(), s.height()) << QString(g) << s;
    }
    void glyphsMatchTheirCoordinates() {
        QFETCH(QString, glyph);
        QFETCH(QSize, box);
        const QColor c(0x1F, 0x4F, 0xE0);
        const QImage got = painted(glyph, box, c);
        const QImage want = reference(glyph, box, c);
        // Two blank images would agree perfectly, so some ink is required first.
        QVERIFY(inked(got) > 0);
        // The allowance is 3 pixels plus one per hundred inked ones: a glyph with 2000 inked
        // pixels may differ in 23.
        const Diff d = diff(got, want);
        // Anti-aliasing of a polyline against a true arc differs only at the edge.
        QVERIFY2(d.pixels <= 3 + inked(want) / 100,
                 qPrintable(QStringLiteral("%1 pixels differ (worst %2)").arg(d.pixels).arg(d.worst)));
        // Drawn in the given colour, nothing filled.
        QCOMPARE(qAlpha(got.pixel(0, 0)), 0);
    }

    void axesScaleApart() {
        // The wide box stretches the drawing: twice as wide, the same height.
        const QImage wide = painted("boxes", {96, 48}, Qt::black);
        const QImage square = painted("boxes", {48, 48}, Qt::black);
        // Bounding box of the pixels with more than half coverage, so soft edges do not widen it.
        // The null rectangle at the start adds nothing to the union.
        auto extent = [](const QImage& img) {
            QRect r;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 128) r |= QRect(x, y, 1, 1);
            return r;
        };
        const QRect w = extent(wide), s = extent(square);
        // Horizontal scale is 4 against 2, so the width doubles up to edge rounding. The vertical
        // scale is 2 in both, hence the exact comparison of heights.
        QVERIFY(std::abs(w.width() - 2 * s.width()) <= 3);
        QCOMPARE(w.height(), s.height());
        QCOMPARE(w.center().y(), s.center().y());
    }

    void cartWheelsAreDotsWithAPinHole() {
        // At 240 pixels one unit is 10: the ring runs from 4.5 to 23.5 pixels around the wheel's centre.
        const QImage img = painted("cart", {240, 240}, Qt::black);
        // Wheel centres (9.5, 19.5) and (17, 19.5) times 10. Radius 14 with half a stroke of 9.5
        // on each side gives the ring: 0 falls in the hole, 10 and 20 on the ring, 26 outside.
        for (const QPoint c : {QPoint(95, 195), QPoint(170, 195)}) {
            QCOMPARE(qAlpha(img.pixel(c)), 0);
            QCOMPARE(qAlpha(img.pixel(c + QPoint(10, 0))), 255);
            QCOMPARE(qAlpha(img.pixel(c + QPoint(0, -20))), 255);
            QCOMPARE(qAlpha(img.pixel(c + QPoint(26, 0))), 0);
        }
    }

    void repaintsOnlyOnChange_data() {
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("repaints");
        QTest::newRow("same glyph and colour") << "house" << QColor(Qt::white) << false;
        QTest::newRow("the same colour built anew") << "house" << QColor(255, 255, 255) << false;
        QTest::newRow("another colour") << "house" << QColor(0x1F, 0x4F, 0xE0) << true;
        // 184 of 255 is 72 %; alpha alone is enough to make the colour differ.
        QTest::newRow("the colour at 72 %") << "house" << QColor(255, 255, 255, 184) << true;
        QTest::newRow("another glyph") << "cart" << QColor(Qt::white) << true;
    }
    void repaintsOnlyOnChange() {
        QFETCH(QString, glyph);
        QFETCH(QColor, color);
        QFETCH(bool, repaints);
        const NavIconPainter old("house", Qt::white);
        const NavIconPainter now(glyph, color);
        QCOMPARE(now.shouldRepaint(old), repaints);
        NavIcon icon(old, {24, 24});
        icon.setPainter(now);
        QCOMPARE(icon.repaintsAsked(), repaints ? 1 : 0);
        // The second call is compared with the painter now held, not with the first one, so it
        // asks for no further repaint.
        icon.setPainter(now);
        QCOMPARE(icon.repaintsAsked(), repaints ? 1 : 0);
    }

    void navIconChoosesThePainter_data() {
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<bool>("drawn");
        for (const char* g : {"house", "cart", "boxes", "people", "grid", "chart"})
            QTest::addRow("%s", g) << QString(g) << qreal(24) << true;
        QTest::newRow("grid at 20") << "grid" << qreal(20) << true;
        for (const char* g : {"bell", "gear", "note", "help", "nosuchglyph"})
            QTest::addRow("%s", g) << QString(g) << qreal(18) << false;
    }
    void navIconChoosesThePainter() {
        QFETCH(QString, glyph);
        QFETCH(qreal, size);
        QFETCH(bool, drawn);
        const QColor c(0x12, 0x34, 0x56);
        // The widget has no parent here, so the test owns it.
        std::unique_ptr<QWidget> w(app_shell::navIcon(glyph, c, size));
        if (drawn) {
            auto* icon = qobject_cast<NavIcon*>(w.get());
            QVERIFY(icon);
            QCOMPARE(icon->size(), QSize(int(size), int(size)));
            QCOMPARE(icon->painter().glyph(), glyph);
            QCOMPARE(icon->painter().color(), c);
            QCOMPARE(icon->painter().strokeWidth(), 1.9);
        } else {
            auto* g = qobject_cast<Glyph*>(w.get());
            QVERIFY2(g, "the design system's icon, not the fallback circle");
            // Before :: only namespaces and types are looked up, so the local string named glyph
            // does not hide the namespace.
            QCOMPARE(g->icon(), glyph::glyphIcon(glyph));
            QCOMPARE(g->iconSize(), size);
            QCOMPARE(g->color(), c);
        }
    }
};

QTEST_MAIN(TstNavIcons)
#include "tst_nav_icons.moc"
