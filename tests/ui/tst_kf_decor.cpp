/*
 * Checks looping decorations by moving an animation clock by hand and comparing the frames they
 * report, or the pixels they paint, with figures worked out from their tracks. Tests that need
 * time create an Fx first, then the widget, then call advance(), whose milliseconds add up;
 * divided by the loop's period they give the position t from 0 to 1. Painters are also tested
 * alone, drawn straight onto a black image. Lite mode and reduced motion are switched on in a few
 * tests to see the decorations stand still. The last test paints many of them on one page and
 * saves the picture.
 */
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "ui/anim/kf_decor.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include "support/fixtures.h"
#include "support/images.h"

#include <QDir>
#include <QPainter>
#include <QtTest>

#include "support/anim_fixture.h"

#include <numbers>

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace {

using Fx = support::AnimFx;
using support::box;
using support::near;

// A new QImage has undefined contents, so the fill is needed. On opaque black, anything read in a
// colour channel comes from the painter under test.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    return img;
}

// A sweep moved by fx from -1.6 to 7 band widths, linearly, in 1 s.
KfSpec sweepSpec() {
    KfSpec s;
    s.name = "sweep";
    s.period = 1s;
    s.curve = Curve::linear();
    // In numbers fx = -1.6 + 8.6 * t, which gives 2.7 at half time and 0.12 at t = 0.2.
    s.fx = Track{{0, -1.6}, {1, 7}};
    return s;
}

} // namespace

class TstKfDecor : public QObject {
    Q_OBJECT
private slots:
    // ---- sweep ----

    void sweepBand_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("fixed");  // 0 = none
        QTest::addColumn<double>("width");
        // 0.3 of a child 200 wide is 60; in the next row the fixed 50 is used although a fraction
        // is given too.
        QTest::newRow("fraction of the child") << 0.3 << 0.0 << 60.0;
        QTest::newRow("fixed width wins") << 0.3 << 50.0 << 50.0;
    }
    void sweepBand() {
        QFETCH(double, fraction);
        QFETCH(double, fixed);
        QFETCH(double, width);
        Fx fx;
        // A fixed width of 0 in the row is passed on as nullopt, which leaves the fraction to
        // decide.
        Sweep s(box(200, 40), sweepSpec(),
                Sweep::Opts{.fraction = fraction, .bandWidth = fixed > 0 ? std::optional<double>(fixed) : std::nullopt,
                            .skewDeg = 0});
        s.resize(200, 40);
        QCOMPARE(s.bandWidth(), width);
        QVERIFY(!s.skewed());
        QVERIFY(near(s.bandRect().left(), -1.6 * width));
        fx.advance(500);
        // Half of the one-second period: the left edge is at 2.7 band widths, 162 for the band of
        // 60.
        QVERIFY(near(s.bandRect().left(), 2.7 * width, 1e-3));
    }

    void sweepPaintsItsBand() {
        Fx fx;
        auto* s = new Sweep(box(200, 40, Qt::black), sweepSpec(),
                            Sweep::Opts{.bandWidth = 40, .alpha = 1, .skewDeg = 0, .radius = 0});
        QWidget page;
        page.resize(200, 40);
        // The page takes ownership here. It is declared after fx, so it and the sweep are
        // destroyed while the fixture still exists.
        s->setParent(&page);
        s->setGeometry(0, 0, 200, 40);
        // t = 0.2: fx = 0.12, the band's middle at 0.12 * 40 + 20 = 24.8
        fx.advance(200);
        const QImage img = page.grab().toImage();
        // The band covers 4.8 to 44.8, so pixel 25 lies near its middle and pixel 120 well outside
        // it.
        QVERIFY(qRed(img.pixel(25, 20)) > 200);
        QCOMPARE(qRed(img.pixel(120, 20)), 0);
    }

    void sweepIsBareWhenStill_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("lite") << 0;
        QTest::newRow("request") << 1;
        QTest::newRow("off") << 2;
    }
    void sweepIsBareWhenStill() {
        QFETCH(int, how);
        Fx fx;
        // Lite mode and reduced motion are set before the sweep is built, because the test asks
        // right after construction whether it came out bare.
        if (how == 0) Perf::setLite(true);
        if (how == 1) fx.platform->setReduceMotion(true);
        Sweep s(box(100, 40), sweepSpec(), Sweep::Opts{.enabled = how != 2});
        QVERIFY(s.bare());
        QVERIFY(!s.over());
        // A still sweep must not be registered with the clock either, so it costs no ticks.
        QCOMPARE(anim::AnimClock::activeCount(), 0);
    }

    // ---- laser ----

    void laser_data() {
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("expected");
        // Box 200 high; ty 6 at every t; scan 0.74 at every t.
        QTest::newRow("relative scan") << true << true << 0.0 << 6 + 0.74 * 200;
        QTest::newRow("scan in pixels") << true << false << 10.0 << 10 + 6 + 0.74;
        QTest::newRow("no scan track") << false << false << 10.0 << 16.0;
    }
    void laser() {
        QFETCH(bool, scan);
        QFETCH(bool, relative);
        QFETCH(double, top);
        QFETCH(double, expected);
        Fx fx;
        KfSpec s;
        s.period = 1s;
        // A track with a single key keeps that value over the whole period, so no time has to pass
        // here.
        s.ty = Track{{0, 6}};
        if (scan) s.scan = Track{{0, 0.74}};
        s.scanRelative = relative;
        Laser l(s, Laser::Opts{.inset = 12, .top = top});
        l.resize(120, 200);
        QVERIFY(near(l.lineRect().top(), expected));
        QCOMPARE(l.lineRect().left(), 12.0);
        // The inset is taken off both sides: 120 - 2 * 12 = 96.
        QCOMPARE(l.lineRect().width(), 96.0);
        QCOMPARE(l.lineRect().height(), 2.0);
    }

    void laserIsDrawnWhereItStands() {
        Fx fx;
        KfSpec s;
        s.period = 3200ms;
        s.ty = Track{{0, 0}, {0.5, 52}, {1, 0}};
        Laser l(s, Laser::Opts{.color = Qt::red, .inset = 10, .top = 20});
        l.resize(100, 120);
        fx.advance(1600);
        // 1600 of 3200 ms is t = 0.5, where ty is 52; with top 20 the line stands at 72.
        QVERIFY(near(l.lineRect().top(), 72));
        QImage img(100, 120, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        // With DrawChildren alone the widget's background isn't painted, so the black fill stays
        // under the line and its glow.
        l.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The line is 2 high and covers rows 72 and 73. Row 77 is below it and can only get light
        // from the glow, hence the bounds on both sides.
        QVERIFY(qRed(img.pixel(50, 73)) > 240);        // the line
        QVERIFY(qRed(img.pixel(50, 77)) > 10);         // its glow
        QVERIFY(qRed(img.pixel(50, 77)) < 200);
        QCOMPARE(qRed(img.pixel(50, 20)), 0);          // nothing at the rest position
        // Column 5 is left of the inset of 10, where the glow may still reach, so the limit is low
        // but not 0.
        QVERIFY(qRed(img.pixel(5, 73)) < 60);          // inset from the side
    }

    // The glow of the moving line comes from kept pictures, one per eighth of
    // a pixel of its place: the same picture as blurred anew, wherever it stands.
    void laserKeptGlowPaintsTheSamePicture_data() {
        QTest::addColumn<double>("ty");
        QTest::addColumn<QColor>("color");
        // With top 20 the rows put the line at 20, 50.37, 37.96, 72.5 and 31.2. The second, third
        // and fifth aren't multiples of an eighth, so a kept picture can stand slightly off the
        // exact place there.
        QTest::newRow("on a whole pixel") << 0.0 << QColor(Qt::red);
        QTest::newRow("between pixels") << 30.37 << QColor(Qt::red);
        QTest::newRow("just below a pixel") << 17.96 << QColor(0xFF3D6BFF);
        QTest::newRow("halfway") << 52.5 << QColor(0xFF3D6BFF);
        QTest::newRow("translucent colour") << 11.2 << QColor(61, 107, 255, 120);
    }
    void laserKeptGlowPaintsTheSamePicture() {
        QFETCH(double, ty);
        QFETCH(QColor, color);
        Fx fx;
        KfSpec s;
        s.period = 1s;
        s.ty = Track{{0, ty}};
        // Each call builds a new laser. The clock runs on between the calls, but the track is
        // constant, so the line stands in the same place in all three pictures.
        auto paint = [&](bool cached) {
            Laser l(s, Laser::Opts{.color = color, .inset = 10, .top = 20, .cached = cached});
            l.resize(100, 120);
            fx.advance(16);
            QImage img(100, 120, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            l.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            return img;
        };
        // The kept pictures outlive a single laser, so they are dropped before counting and again
        // at the end of the row.
        decor::kept::clear();
        const QImage fresh = paint(false);
        const QImage made = paint(true);
        // After one uncached and one cached paint exactly one picture is kept. The third paint
        // finds it and has to match the second pixel for pixel.
        QCOMPARE(decor::kept::count(), 1);
        const QImage found = paint(true);
        QCOMPARE(found, made);
        const int diff = support::maxChannelDiff(fresh, made);
        // The freshly blurred glow may differ by up to 3 levels per channel, since the kept one is
        // made for a rounded place.
        QVERIFY2(diff <= 3, qPrintable(QStringLiteral("differs by %1").arg(diff)));
        QImage black(100, 120, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        // Guards against an empty success: if nothing were painted at all, the pictures above
        // would agree as well.
        QVERIFY(support::maxChannelDiff(fresh, black) > 8);
        decor::kept::clear();
    }

    // ---- rings ----

    void ringDraw() {
        Fx fx;
        KfSpec s;
        s.period = 7s;
        s.curve = Curve::bezier(0.65, 0, 0.35, 1);
        // The ring shows its value times nothing less than full at the start, goes to zero between
        // 0.62 and 0.66 and is drawn again by the end.
        s.draw = Track{{0, 1}, {0.62, 1}, {0.66, 0}, {1, 1}};
        RingDraw r(0.75, 80, s, RingDraw::Opts{.stroke = 8, .arc = Qt::red, .track = QColor(0, 0, 255)});
        QCOMPARE(r.painter().progress, 0.75);
        // 4620 of 7000 ms is t = 0.66, exactly on the key with 0. The curve eases between keys, so
        // it has no influence on the value at a key.
        fx.advance(4620);
        QCOMPARE(r.painter().progress, 0.0);
    }

    void arcPainter_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QString>("color");
        // Square 80, stroke 8: the ring's middle line has radius 36 about (40, 40).
        QTest::newRow("three o'clock in the arc") << 0.75 << QPoint(76, 40) << "arc";
        QTest::newRow("six o'clock in the arc") << 0.75 << QPoint(40, 76) << "arc";
        // The arc runs clockwise from the top, and 0.75 ends at nine o'clock. This probe lies in
        // the open quarter, about 35 from the centre and so within the ring, which spans 32 to 40.
        QTest::newRow("half past ten: only the track") << 0.75 << QPoint(15, 15) << "track";
        QTest::newRow("no progress: only the track") << 0.0 << QPoint(76, 40) << "track";
        QTest::newRow("hollow middle") << 0.75 << QPoint(40, 40) << "none";
    }
    void arcPainter() {
        QFETCH(double, progress);
        QFETCH(QPoint, probe);
        QFETCH(QString, color);
        QImage img = canvas(80, 80);
        QPainter p(&img);
        decor::ArcPainter{progress, 8, Qt::red, QColor(0, 0, 255)}.paint(p, {80, 80});
        // The painter is ended before the image is read, so that all drawing has reached it.
        p.end();
        const QRgb px = img.pixel(probe);
        if (color == "arc") QVERIFY(qRed(px) > 200 && qBlue(px) < 50);
        if (color == "track") QVERIFY(qBlue(px) > 200 && qRed(px) < 50);
        if (color == "none") QCOMPARE(px, QColor(Qt::black).rgb());
    }

    void dashedRing() {
        // Half of 40 less half of the 1-pixel line: 20 - 0.5 = 19.5, which keeps the line inside
        // the square.
        QCOMPARE(decor::DashedRingPainter::radiusFor({40, 40}), 19.5);
        // Twenty dashes make steps of 360 / 20 = 18 degrees, half dash and half gap. A square too
        // small for a single dash gives 0.
        QCOMPARE(decor::DashedRingPainter::dashCount({40, 40}), 20);
        QCOMPARE(decor::DashedRingPainter::dashCount({2, 2}), 0);
        QCOMPARE(decor::DashedRingPainter::dashCount({3, 3}), 1);
        // Painted four times larger, so that the 1-pixel dashes can be read.
        QImage img = canvas(160, 160);
        QPainter p(&img);
        p.scale(4, 4);
        decor::DashedRingPainter{Qt::white, 1}.paint(p, {40, 40});
        p.end();
        auto at = [&](double deg) {
            const double a = deg * std::numbers::pi / 180;
            // The radius 19.5 is 78 at four times the size, about the centre (80, 80). As y grows
            // downwards, larger angles run clockwise.
            return qRed(img.pixel(int(80 + 78 * std::cos(a)), int(80 + 78 * std::sin(a))));
        };
        // Dash 0 covers 0..9 degrees clockwise, then a gap to 18.
        QVERIFY2(at(4.5) > at(13.5) + 60, qPrintable(QString("%1 %2").arg(at(4.5)).arg(at(13.5))));
        // 22.5 degrees is the middle of dash 1, which covers 18 to 27.
        QVERIFY(at(22.5) > at(13.5) + 60);
        QImage tiny = canvas(2, 2);
        QPainter tp(&tiny);
        // With a dash count of 0 the painter must leave the image untouched.
        decor::DashedRingPainter{Qt::white, 1}.paint(tp, {2, 2});
        tp.end();
        QCOMPARE(tiny.pixel(1, 1), QColor(Qt::black).rgb());
    }

    void checkPainterCutsEachContour() {
        QPainterPath two;
        two.moveTo(0, 0);
        two.lineTo(30, 0);
        two.moveTo(0, 10);
        two.lineTo(10, 10);
        // Each contour is cut at half of its own length, 30 to 15 and 10 to 5, so both keep their
        // two elements.
        const QPainterPath own = decor::CheckPainter::part(two, 0.5);
        QCOMPARE(own.elementCount(), 4);
        QVERIFY(near(own.elementAt(1).x, 15));
        QVERIFY(near(own.elementAt(3).x, 5));
        // Unlike the spread-over-all cut of the kit.
        const QPainterPath spread = anim::partialPath(two, 0.5);
        QCOMPARE(spread.elementCount(), 2);
        QVERIFY(near(spread.elementAt(1).x, 20));

        QImage img = canvas(100, 100);
        QPainter p(&img);
        // At half progress the ring and the mark are both half drawn, so each is probed once where
        // it is already drawn and once where it isn't yet.
        decor::CheckPainter{0.5, Qt::white, QColor(0, 0, 0, 0), true}.paint(p, {100, 100});
        p.end();
        QVERIFY(qRed(img.pixel(93, 50)) > 150);   // the ring's right half (from the top, clockwise)
        QCOMPARE(qRed(img.pixel(7, 50)), 0);        // not its left half
        QVERIFY(qRed(img.pixel(36, 57)) > 150);   // the mark's first arm
        QCOMPARE(qRed(img.pixel(66, 40)), 0);       // not the end of the second
    }

    // ---- drawing loops ----

    void drawLoopCheck_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("progress");
        QTest::newRow("rest") << 0.0 << 1.0;
        QTest::newRow("gone") << 0.62 << 0.0;
        QTest::newRow("drawn again") << 0.8 << 1.0;
    }
    void drawLoopCheck() {
        QFETCH(double, t);
        QFETCH(double, progress);
        Fx fx;
        // The factory returns a bare pointer, and the loop gets no parent here, so the unique_ptr
        // has to free it.
        std::unique_ptr<DrawLoop> d(DrawLoop::check(Qt::white, 44, 4.5));
        QCOMPARE(d->loop()->period(), 6000ms);
        // Rounded rather than truncated: a product such as 0.62 * 6000 may fall just below 3720 in
        // floating point and would lose a millisecond.
        fx.advance(std::lround(t * 6000));
        QVERIFY(near(d->painter().progress, progress));
        QImage img = canvas(44, 44);
        d->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // One comparison for both cases: the probed pixel of the mark is lit exactly when the row
        // expects the full drawing.
        QCOMPARE(qRed(img.pixel(30, 19)) > 100, progress == 1.0);
    }

    void drawLoopFadesWithOpacity() {
        Fx fx;
        KfSpec s = DrawLoop::obCheck();
        s.opacity = Track{{0, 0.5}};
        DrawLoop d(decor::checkPath, 44, QColor(255, 255, 255), 4, s);
        // The opacity goes into the alpha of the painter's colour. The tolerance leaves room for
        // alpha in steps of 1/255, where a half becomes 128/255 = 0.502.
        QVERIFY(near(d.painter().color.alphaF(), 0.5, 0.003));
    }

    void drawReveal() {
        Fx fx;
        DrawReveal r(box(20, 20));
        QCOMPARE(r.fraction(), 1.0);
        fx.advance(3200);  // 0.64
        QCOMPARE(r.fraction(), 0.0);
        // The advances add up to 4100 of 5000 ms. 0.82 is the middle between 0.64 and 1, so the
        // fraction is the eased half, not the plain one.
        fx.advance(900);   // 0.82: half-way back in, eased
        QVERIFY(near(r.fraction(), Curve::easeInOut()(0.5), 1e-3));
        // Switching to lite in the middle of the loop shows the whole child at once, without
        // another advance.
        Perf::setLite(true);
        QCOMPARE(r.fraction(), 1.0);
    }

    // ---- shines ----

    void runShineBase() {
        QCOMPARE(RunShine::bandLeft(0, 0, 36), -36.0);
        // The left edge is run * (width + band / 2) - band: with width 0 and band 36 a full run
        // gives 18 - 36 = -18. Below, width 200 gives the 218.
        QCOMPARE(RunShine::bandLeft(1, 0, 36), -18.0);
        Fx fx;
        RunShine r;
        r.resize(200, 8);
        QCOMPARE(r.frame().opacity, 0.0);
        fx.advance(980);  // t 0.35: run 0.5
        QVERIFY(near(r.frame().run, 0.5));
        QVERIFY(near(r.left(), 0.5 * 218 - 36));
    }

    void runShineBar() {
        Fx fx;
        {
            Perf::setLite(true);
            anim_g1::RunShine bare(box(100, 8));
            QVERIFY(bare.bare());
            QVERIFY(!bare.over());
            // Lite is switched off again before the second shine is made, which is expected to
            // animate.
            Perf::setLite(false);
        }
        anim_g1::RunShine r(box(100, 8));
        r.resize(100, 8);
        QVERIFY(!r.bare());
        fx.advance(910);  // 2600 * 0.35
        // This shine has a band of 40, so a half run over a width of 100 gives 0.5 * 120 - 40 =
        // 20.
        QVERIFY(near(r.left(), 0.5 * 120 - 40));
        QVERIFY(near(r.frame().opacity, 1));
    }

    // ---- bursts, pulses and rows ----

    void confetti_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::newRow("rest") << 0.0 << 0.4 << 0.0;
        QTest::newRow("burst") << 0.62 << 1.0 << 1.0;
        // Once spent, the dots keep the scale 1.25 at opacity 0, which the next row checks again
        // later in the loop.
        QTest::newRow("spent") << 0.8 << 1.25 << 0.0;
        QTest::newRow("after") << 0.9 << 1.25 << 0.0;
    }
    void confetti() {
        QFETCH(double, t);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        Fx fx;
        SuccessConfetti c(76, Qt::green, Qt::blue, Qt::yellow, Qt::cyan);
        fx.advance(std::lround(t * 6000));
        QVERIFY(near(c.frame().scaleX, scale));
        QVERIFY(near(c.frame().opacity, opacity));
        const auto dots = c.dots();
        QCOMPARE(dots.size(), 7);
        // The centre is 76 / 2 = 38 and the scale works on the offset from it: dot 0 goes from
        // 19.6 at 0.4 to -8 at full scale, outside the box.
        QVERIFY(near(dots[0].first.x(), 38 - 46 * scale));
        QVERIFY(near(dots[6].first.y(), 38 - 54 * scale));
        QCOMPARE(dots[6].second, QColor(Qt::cyan));
    }

    void confettiPaintsBeyondItsBox() {
        Fx fx;
        QWidget page;
        page.resize(200, 200);
        // All four colours are red, so the probe doesn't depend on which of them a dot gets.
        auto* c = new SuccessConfetti(76, Qt::red, Qt::red, Qt::red, Qt::red);
        c->setParent(&page);
        c->move(62, 62);
        fx.advance(3720);  // 0.62: full spread, full opacity
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        // The page is rendered because the probed dot falls at (54, 70), left of the confetti's
        // own edge at 62.
        page.render(&img);
        // Dot 0 at (38 - 46, 38 - 30) in the box: outside it.
        QVERIFY(qRed(img.pixel(62 - 8, 62 + 8)) > 200);
    }

    void ringPulse() {
        Fx fx;
        KfSpec s;
        s.period = 2s;
        s.curve = Curve::easeOut();
        s.scale = Track{{0, 1}, {1, 1.7}};
        s.opacity = Track{{0, 0.55}, {1, 0}};
        // 500 of 2000 ms behind means that at time 0 the ring already stands at 0.75 of the loop
        // before, so no advance is needed.
        RingPulse r(40, Qt::red, s, 500ms);  // a quarter behind
        QVERIFY(near(r.frame().scaleX, 1 + 0.7 * Curve::easeOut()(0.75)));
    }

    void breathOn() {
        Fx fx;
        BreathOn off(Glows::bsBreath(), false, 12, std::nullopt, box(40, 40));
        QCOMPARE(off.spec().name, QString("none"));
        QVERIFY(off.spec().layers.isEmpty());
        // When off, the loop must not run at all; a spec without layers alone would still leave it
        // ticking.
        QVERIFY(!off.loop()->running());
        QVERIFY(!off.halo() && !off.over());
        BreathOn on(Glows::bsBreath(), true, 12, std::nullopt, box(40, 40));
        QCOMPARE(on.spec().name, QString("bsBreath"));
        QCOMPARE(on.loop()->period(), 3200ms);
        QVERIFY(on.loop()->running());
    }

    void typeDots() {
        Fx fx;
        TypeDots d(Qt::white);
        QCOMPARE(d.count(), 3);
        QCOMPARE(d.spec().name, QString("pcType"));
        // A hidden loop stands still: the dots take their levels only while shown.
        d.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        fx.advance(600);  // item 0 at 0.5
        QVERIFY(near(d.itemFrame(0).opacity, 0.3));
        // Each dot follows the one before it by a sixth of the 1200 ms period, so dots 1 and 2 are
        // at 0.333 and 0.167 when dot 0 is at 0.5.
        QVERIFY(near(d.itemFrame(1).opacity, TypeDots::pcType().at(0.5 - 1.0 / 6).opacity));
        QVERIFY(near(d.itemFrame(2).opacity, TypeDots::pcType().at(0.5 - 2.0 / 6).opacity));
        // The dots fade themselves: no effect (an offscreen pass per dot and frame).
        d.resize(d.sizeHint());
        QImage shot(d.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::black);
        d.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);  // the dots alone, not the window's background
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!d.item(i)->graphicsEffect() && !d.item(i)->parentWidget()->graphicsEffect());
            const QPoint c = d.item(i)->mapTo(&d, d.item(i)->rect().center());
            const int level = qRed(shot.pixel(c));
            // A white dot on black shows its opacity directly as a level: 0.3 gives 76.5. The 3
            // levels of tolerance cover rounding.
            QVERIFY2(std::abs(level - 255 * d.itemFrame(i).opacity) <= 3,
                     qPrintable(QStringLiteral("dot %1: level %2, opacity %3").arg(i).arg(level).arg(d.itemFrame(i).opacity)));
        }
        Perf::setLite(true);
        // Lite takes effect without an advance: all dots are at full opacity and the painted level
        // is 255.
        for (int i = 0; i < 3; ++i) QCOMPARE(d.itemFrame(i).opacity, 1.0);
        shot.fill(Qt::black);
        d.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);  // the dots alone, not the window's background
        QCOMPARE(qRed(shot.pixel(d.item(0)->mapTo(&d, d.item(0)->rect().center()))), 255);
    }

    void waveBars() {
        Fx fx;
        KfSpec s;
        s.period = 1100ms;
        s.scaleY = Track{{0, 1}, {0.5, 0.4}, {1, 1}};
        WaveBars w({10, 22, 14, 18}, 4, 3, Qt::white, s, 150ms);
        QCOMPARE(w.count(), 4);
        QCOMPARE(w.item(1)->size(), QSize(4, 22));
        fx.advance(550);
        QVERIFY(near(w.itemFrame(0).scaleY, 0.4));
        // Bar 3 is 3 * 150 = 450 ms apart from bar 0, which is at the lowest point of the track,
        // so it has to be higher.
        QVERIFY(w.itemFrame(3).scaleY > 0.4);
    }

    void caretKf_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("opacity");
        // The two first rows are only 5 ms apart: the caret switches from 1 to 0.15 instead of
        // fading.
        QTest::newRow("first half") << 495 << 1.0;
        QTest::newRow("dimmed") << 500 << 0.15;
        QTest::newRow("late") << 900 << 0.15;
    }
    void caretKf() {
        QFETCH(int, ms);
        QFETCH(double, opacity);
        Fx fx;
        CaretKf c;
        QCOMPARE(c.child()->size(), QSize(2, 18));
        fx.advance(ms);
        QVERIFY(near(c.frame().opacity, opacity));
    }

    // Makes a picture to look at. The only thing checked is that it could be saved; how the
    // decorations look is covered by the tests above.
    void sheet() {
        Fx fx;
        QWidget page;
        page.resize(640, 220);
        page.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(0xFF05080F));
        page.setPalette(pal);
        auto place = [&](QWidget* w, QRect r) {
            // The page owns everything placed on it. All placing comes before page.show(), because
            // a child added to a visible parent stays hidden until it is shown itself.
            w->setParent(&page);
            w->setGeometry(r);
        };
        place(new Sweep(box(200, 48, QColor(0xFF3D6BFF)), sweepSpec(), Sweep::Opts{.alpha = 0.45, .radius = 14}),
              {20, 20, 200, 48});
        KfSpec scan;
        scan.period = 2s;
        scan.scan = Track{{0, 0.22}, {0.5, 0.74}, {1, 0.22}};
        scan.scanRelative = true;
        auto* frameBox = box(120, 90, QColor(0xFF101826));
        // The frame is placed before the laser, so the laser is stacked above it on the same
        // rectangle.
        place(frameBox, {250, 10, 120, 90});
        place(new Laser(scan, Laser::Opts{.inset = 10}), {250, 10, 120, 90});
        KfSpec ring;
        ring.period = 7s;
        // A constant 1 keeps the ring at its full 0.7 at whatever moment the picture is taken.
        ring.draw = Track{{0, 1}};
        place(new RingDraw(0.7, 64, ring, RingDraw::Opts{}), {400, 20, 64, 64});
        place(DrawLoop::check(Qt::white, 44, 4.5), {500, 30, 44, 44});
        place(new SuccessConfetti(76, QColor(0xFF3DDC74), QColor(0xFF3D6BFF), QColor(0xFFFFB547), QColor(0xFF1546E8)),
              {60, 110, 76, 76});
        place(new DashedRing(QColor(0xFF6E95FF)), {180, 130, 40, 40});
        place(new TypeDots(Qt::white), {260, 140, 40, 10});
        KfSpec wave;
        wave.period = 1100ms;
        wave.scaleY = Track{{0, 1}, {0.5, 0.4}, {1, 1}};
        place(new WaveBars({10, 22, 14, 18}, 4, 3, QColor(0xFF3D6BFF), wave, 150ms), {330, 130, 30, 24});
        place(new CaretKf(), {390, 132, 2, 18});
        auto* bar = box(160, 8, QColor(0xFF3DDC74));
        place(new anim_g1::RunShine(bar), {430, 140, 160, 8});
        page.show();
        fx.advance(3720);  // the confetti at full burst
        const QImage img = page.grab().toImage();
        // Saved next to the test program, so the place doesn't depend on the working directory.
        // Each run overwrites the last picture.
        const QString out = QDir(QCoreApplication::applicationDirPath()).filePath("kf_decor_sheet.png");
        QVERIFY(img.save(out));
    }
};

// Supplies main() with the application object the widgets need; the moc output follows because the
// class is declared in this .cpp.
QTEST_MAIN(TstKfDecor)
#include "tst_kf_decor.moc"
