/*
 * Drives the animation code with a clock the test moves itself and compares positions, transforms
 * and painted pixels with values worked out by hand. The first tests sample tracks, curves and
 * specs as functions of a position in the loop; the next put an effect on a widget and read pixels
 * from a grab; later ones run loops and the widgets built on them. A test that depends on time
 * creates AnimFixture before its loops, since the constructor switches the clock to manual and the
 * destructor switches it back. Loops call back into a Recorder, which therefore has to outlive
 * them.
 */
#include "core/clock.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/perf.h"

#include "support/fixtures.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QtTest>

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace {

// The manual frame clock, a fresh home and a quiet platform for one test.
struct AnimFixture {
    support::TempHome home;
    support::ManualClock clock;
    // Kept here as well as installed, so that a test can change the platform's motion setting
    // after its loops have started.
    std::shared_ptr<platform::FixedAppearance> platform = std::make_shared<platform::FixedAppearance>();
    AnimFixture() {
        platform::setAppearance(platform);
        support::resetAll();
        Store::initSync();
        // From here on loops move when advance() is called and not with real time, which is what
        // lets the tests name exact positions.
        anim::AnimClock::setManual(true);
    }
    ~AnimFixture() {
        anim::AnimClock::setManual(false);
        // A new appearance replaces the one the test may have changed, so a request for reduced
        // motion does not carry over into the next test.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
    }
    void advance(int64_t ms) { anim::AnimClock::advance(ms); }
};

// Records every position handed to the builder.
struct Recorder {
    QVector<double> ts;
    anim::Loop::Builder fn() {
        // The builder holds a pointer to this recorder: declare the recorder before the loop, so
        // that it is destroyed after it, and do not move it in between.
        return [this](double t) { ts << t; };
    }
    // -1 stands for no call yet; it cannot be mistaken for a position, since those lie from 0 up
    // to 1.
    double last() const { return ts.isEmpty() ? -1 : ts.last(); }
};

bool near(double a, double b, double eps = 1e-6) { return std::abs(a - b) < eps; }

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name. The column names and types there must match the QFETCH lines, or
// the test aborts at run time.
class TstAnim : public QObject {
    Q_OBJECT
private slots:
    void keyframes_data() {
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("curve");  // 0 ease-in-out, 1 step, 2 the snap Bézier
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        // Taken from the curve itself, so the rise row checks only that the curve is applied
        // within a segment; the curve's shape is checked against Qt's solver further down.
        const double snapHalf = Curve::bezier(0.2, 0.8, 0.2, 1.0)(0.5);
        QTest::newRow("bob rest") << "bob" << 0 << 0.5 << 0.0;
        QTest::newRow("bob dip") << "bob" << 0 << 0.86 << -4.0;
        // Ease-in-out passes through 0.5 at its middle, so halfway into the segment the value is
        // half of the -4 dip.
        QTest::newRow("bob halfway down") << "bob" << 0 << 0.83 << -2.0;
        QTest::newRow("bob after the end") << "bob" << 0 << 1.2 << 0.0;
        QTest::newRow("bob before the start") << "bob" << 0 << -0.1 << 0.0;
        // Two keys share the time 0.5, with values 0 and 1. Exactly at 0.5 the earlier key still
        // counts; any later time falls in the segment that starts at the second key, which is a
        // jump without a ramp.
        QTest::newRow("jump: at the shared time") << "jump" << 0 << 0.5 << 0.0;
        QTest::newRow("jump: just after") << "jump" << 0 << 0.5000001 << 1.0;
        QTest::newRow("rise: fast segment is eased") << "rise" << 2 << 0.605 << 10 * snapHalf;
        QTest::newRow("step holds") << "step" << 1 << 0.3 << 1.0;
        // 0.4999 lies 99% of the way from the key at 0.49 to the one at 0.5. A linear curve would
        // already give about 0.16 there, while the step curve holds the segment's starting value
        // of 1 until the next key is reached.
        QTest::newRow("step just before") << "step" << 1 << 0.4999 << 1.0;
        QTest::newRow("step at the key") << "step" << 1 << 0.5 << 0.15;
        QTest::newRow("step later") << "step" << 1 << 0.9 << 0.15;
        QTest::newRow("one key is constant") << "one" << 0 << 0.7 << 3.0;
    }
    void keyframes() {
        QFETCH(QString, track);
        QFETCH(int, curve);
        QFETCH(double, t);
        QFETCH(double, value);
        const QMap<QString, Track> tracks = {
            {"bob", *Bob::defaultSpec().ty},
            {"jump", Track{{0, 0}, {0.5, 0}, {0.5, 1}, {1, 1}}},
            {"rise", *Rise::defaultSpec().ty},
            {"step", Track{{0, 1}, {0.49, 1}, {0.5, 0.15}, {1, 0.15}}},
            {"one", Track{{0, 3}}},
        };
        // The curve column is an index into this array, so the order here has to follow the
        // numbering given beside that column.
        const Curve curves[] = {Curve::easeInOut(), Curve::step(), Curve::bezier(0.2, 0.8, 0.2, 1.0)};
        QVERIFY2(near(anim::keyframes(tracks.value(track), t, curves[curve]), value),
                 qPrintable(QString::number(anim::keyframes(tracks.value(track), t, curves[curve]))));
    }

    void curvesMatchAnIndependentSolver_data() {
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y2");
        QTest::newRow("ease-in-out") << 0.42 << 0.0 << 0.58 << 1.0;
        QTest::newRow("ease-out") << 0.0 << 0.0 << 0.58 << 1.0;
        QTest::newRow("snap") << 0.2 << 0.8 << 0.2 << 1.0;
        QTest::newRow("overshoot") << 0.34 << 1.56 << 0.64 << 1.0;
    }
    // Qt's own spline easing serves as the reference, built from the same two control points with
    // the end fixed at (1, 1). The ends must be exact, because a loop would otherwise jump at its
    // keys; between them 0.002 is allowed for the two solvers' different approximations. The
    // overshoot row, with a y of 1.56, covers results above 1.
    void curvesMatchAnIndependentSolver() {
        QFETCH(double, x1);
        QFETCH(double, y1);
        QFETCH(double, x2);
        QFETCH(double, y2);
        const Curve c = Curve::bezier(x1, y1, x2, y2);
        QEasingCurve ref(QEasingCurve::BezierSpline);
        ref.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
        QCOMPARE(c(0), 0.0);
        QCOMPARE(c(1), 1.0);
        for (double f = 0.05; f < 1.0; f += 0.05) QVERIFY2(near(c(f), ref.valueForProgress(f), 2e-3), qPrintable(QString::number(f)));
    }

    // Scale may pass 1, but opacity must stay between 0 and 1. The first loop confirms that this
    // spec's scale does pass 1 between 0.82 and 0.92; the second gives the same spec a fade from 0
    // to 1, where any excess over the ends of the ramp would show as an opacity out of range.
    void overshootStaysInOpacity() {
        const KfSpec& pop = PopIn::defaultSpec();
        double maxScale = 0;
        for (double t = 0.82; t <= 0.92; t += 0.005) maxScale = std::max(maxScale, pop.at(t).scaleX);
        QVERIFY(maxScale > 1.0);
        // Changed on a copy, so that the default spec stays as it is for the other tests.
        KfSpec fade = pop;
        fade.opacity = Track{{0, 0}, {1, 1}};
        for (double t = 0; t <= 1.0; t += 0.01) {
            const double o = fade.at(t).opacity;
            QVERIFY(o >= 0.0 && o <= 1.0);
        }
    }

    // A channel without a track takes its neutral value: 0 for offsets, angles, run and scan, and
    // 1 for scales, opacity and draw, so that an empty spec leaves a widget as it was.
    void frameDefaultsAndScales() {
        const KfFrame f = KfSpec{}.at(0.3);
        QCOMPARE(f.tx, 0.0);
        QCOMPARE(f.ty, 0.0);
        QCOMPARE(f.fx, 0.0);
        QCOMPARE(f.rotate + f.rotateX + f.rotateY, 0.0);
        QCOMPARE(f.run, 0.0);
        QCOMPARE(f.scan, 0.0);
        QCOMPARE(f.scaleX, 1.0);
        QCOMPARE(f.scaleY, 1.0);
        QCOMPARE(f.opacity, 1.0);
        QCOMPARE(f.draw, 1.0);
        KfSpec s;
        s.scale = Track{{0, 2}};
        s.scaleX = Track{{0, 0.5}};
        // The common scale multiplies the scale of one axis: 2 × 0.5 = 1 across, while the height
        // has no track of its own and keeps the 2.
        QCOMPARE(s.at(0.4).scaleX, 1.0);
        QCOMPARE(s.at(0.4).scaleY, 2.0);
    }

    void applyAddsOnlyNeededLayers_data() {
        QTest::addColumn<QString>("tracks");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("transform");
        QTest::addColumn<bool>("fraction");
        QTest::addColumn<bool>("opacity");
        QTest::newRow("none") << "" << 0 << false << false << false;
        QTest::newRow("opacity only") << "opacity" << 1 << false << false << true;
        QTest::newRow("fx only") << "fx" << 1 << false << true << false;
        QTest::newRow("rotate only") << "rotate" << 1 << true << false << false;
        // The draw channel is for code that paints the shape itself, so it asks for no layer on
        // the widget.
        QTest::newRow("draw only adds none") << "draw" << 0 << false << false << false;
        QTest::newRow("ty and opacity") << "ty,opacity" << 2 << true << false << true;
    }
    void applyAddsOnlyNeededLayers() {
        QFETCH(QString, tracks);
        QFETCH(int, count);
        QFETCH(bool, transform);
        QFETCH(bool, fraction);
        QFETCH(bool, opacity);
        KfSpec s;
        // Both keys hold 0.5, so the sampled value is 0.5 whatever the curve, and the checks below
        // depend on the layers alone.
        const Track tr{{0, 0.5}, {1, 0.5}};
        for (const QString& name : tracks.split(',', Qt::SkipEmptyParts)) {
            if (name == "opacity") s.opacity = tr;
            if (name == "fx") s.fx = tr;
            if (name == "rotate") s.rotate = tr;
            if (name == "draw") s.draw = tr;
            if (name == "ty") s.ty = tr;
        }
        QWidget w;
        w.resize(100, 40);
        KfEffect* e = s.apply(s.at(0.5), &w);
        // With no layer needed, apply() returns null and leaves the widget without a graphics
        // effect, so it paints directly; the layer checks below then have nothing to look at.
        QCOMPARE(e != nullptr, count > 0);
        QCOMPARE(w.graphicsEffect() != nullptr, count > 0);
        if (!e) return;
        QCOMPARE(e->layers().count(), count);
        QCOMPARE(e->layers().transform, transform);
        QCOMPARE(e->layers().fraction, fraction);
        QCOMPARE(e->layers().opacity, opacity);
        // fx is a fraction of the widget's own width: 0.5 of 100 pixels.
        if (fraction) QCOMPARE(e->shiftX(), 50.0);  // half the width
        if (opacity) QCOMPARE(e->opacity(), 0.5);
    }

    void transformOrderAndOrigin() {
        // Scaled about the centre first, then translated (the origin does not move the translation).
        KfSpec s;
        s.tx = Track{{0, 10}};
        s.scale = Track{{0, 2}};
        QTransform m = s.transformFor(s.at(0), QSizeF(100, 100));
        // The corner lies 50 left of and above the centre; doubled, that is 100, which puts it at
        // (-50, -50), and the translation then adds 10 to x. Had the translation been scaled too,
        // x would be -30.
        QCOMPARE(m.map(QPointF(0, 0)), QPointF(-40, -50));
        QCOMPARE(m.map(QPointF(50, 50)), QPointF(60, 50));
        // Positive degrees turn clockwise on screen, about the top-left origin here.
        KfSpec r;
        r.rotate = Track{{0, 90}};
        // The origin runs from -1 to 1 on each axis with 0 at the centre, so (-1, -1) is the
        // top-left corner.
        r.origin = {-1, -1};
        m = r.transformFor(r.at(0), QSizeF(100, 100));
        // With y pointing down, a clockwise quarter turn carries a point 10 to the right of the
        // corner to 10 below it.
        const QPointF p = m.map(QPointF(10, 0));
        QVERIFY(near(p.x(), 0, 1e-4) && near(p.y(), 10, 1e-4));
        // The bell swings about a point near its top.
        const KfSpec& bell = Bell::defaultSpec();
        KfFrame f;
        // The angle is set on the frame by hand: transformFor() takes the motion from the frame
        // and the origin from the spec.
        f.rotate = 14;
        // The bell's origin of -0.76 is converted to pixels: (1 - 0.76) / 2 × 100 = 12 from the
        // top. A rotation leaves its own pivot where it was, so this point must map to itself.
        const QPointF pivot(50, (1 - 0.76) / 2 * 100);
        const QPointF mapped = bell.transformFor(f, QSizeF(100, 100)).map(pivot);
        QVERIFY(near(mapped.x(), pivot.x(), 1e-3) && near(mapped.y(), pivot.y(), 1e-3));
        // Perspective: a turn about y makes the far edge shorter than the near one.
        KfSpec persp;
        persp.rotateY = Track{{0, 40}};
        persp.perspective = 700;
        m = persp.transformFor(persp.at(0), QSizeF(200, 100));
        QVERIFY(!m.isAffine());
        // Compares the heights of the left and right edges after the turn. An affine transform
        // would keep them equal, so a difference of more than a pixel shows that the perspective
        // is at work.
        const double left = m.map(QPointF(0, 100)).y() - m.map(QPointF(0, 0)).y();
        const double right = m.map(QPointF(200, 100)).y() - m.map(QPointF(200, 0)).y();
        QVERIFY(std::abs(left - right) > 1.0);
    }

    void effectPaintsTheMovedImage() {
        // The child is painted from its cached image at the frame's translation.
        QWidget host;
        host.resize(100, 40);
        host.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::white);
        host.setPalette(pal);
        auto* box = new QWidget(&host);
        box->setGeometry(0, 0, 20, 20);
        box->setAutoFillBackground(true);
        QPalette red;
        red.setColor(QPalette::Window, Qt::red);
        box->setPalette(red);
        KfSpec s;
        s.tx = Track{{0, 50}};
        s.apply(s.at(0), box);
        // Grabbing the host, and not the box, is what brings the effect into the picture. The box
        // covers x from 0 to 20 and is moved by 50, so x = 60 is inside it and x = 5, where it
        // used to be, shows the host.
        const QImage img = host.grab().toImage();
        QCOMPARE(QColor(img.pixel(60, 10)), QColor(Qt::red));
        QCOMPARE(QColor(img.pixel(5, 10)), QColor(Qt::white));
    }

    void effectFollowsChangesOfTheWidget_data() {
        QTest::addColumn<bool>("markedStatic");
        QTest::newRow("any widget") << false;
        QTest::newRow("marked static") << true;
    }
    void effectFollowsChangesOfTheWidget() {
        // A widget's picture may be kept between frames only when it says it
        // never changes; a change inside any other (a child repainted) must
        // show on the next frame, and a resize shows on both.
        QWidget host;
        host.resize(120, 40);
        host.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::white);
        host.setPalette(pal);
        auto* box = new QWidget(&host);
        box->setGeometry(0, 0, 20, 20);
        auto* inner = new QWidget(box);
        inner->setGeometry(0, 0, 20, 20);
        inner->setAutoFillBackground(true);
        auto paint = [](QWidget* w, QColor c) {
            QPalette p;
            p.setColor(QPalette::Window, c);
            w->setPalette(p);
        };
        QFETCH(bool, markedStatic);
        // Marked before the effect is applied, so that the first picture taken already counts as
        // one that may be kept.
        if (markedStatic) markStaticPicture(box);
        // The static box starts blue because it is never recoloured; the other starts red and
        // turns blue below. Both therefore reach the shared checks in the same colour.
        paint(inner, markedStatic ? Qt::blue : Qt::red);
        KfSpec s;
        s.tx = Track{{0, 50}};
        KfEffect* e = s.apply(s.at(0), box);
        QCOMPARE(QColor(host.grab().toImage().pixel(60, 10)), QColor(markedStatic ? Qt::blue : Qt::red));

        if (!markedStatic) {
            paint(inner, Qt::blue);
            QCOMPARE(QColor(host.grab().toImage().pixel(60, 10)), QColor(Qt::blue));
        }

        // Only the frame moves: the same picture at the new place.
        e->set(e->layers(), QTransform::fromTranslate(80, 0), 0, 1.0);
        QImage img = host.grab().toImage();
        QCOMPARE(QColor(img.pixel(90, 10)), QColor(Qt::blue));
        QCOMPARE(QColor(img.pixel(60, 10)), QColor(Qt::white));

        box->resize(20, 30);
        // The inner widget carries the colour, so it has to grow along with the box. y = 25 lies
        // below the former height of 20 and turns blue only if the picture was taken again at the
        // new size.
        inner->resize(20, 30);
        img = host.grab().toImage();
        QCOMPARE(QColor(img.pixel(90, 25)), QColor(Qt::blue));
    }

    void effectKeepsItsPictureOnlyAcrossItsOwnFrames() {
        // Between frames of its own motion the effect draws the picture it
        // has (an idle window moved a blinking icon by rendering it anew 30
        // times a second); a change inside shows at the latest once the
        // picture is a quarter second old, and at once on any other paint.
        AnimFixture fx;
        QWidget host;
        host.resize(120, 40);
        auto* box = new QWidget(&host);
        box->setGeometry(0, 0, 20, 20);
        // Counts its paint events, so that a needless rendering is noticed even when the pixels
        // come out the same.
        struct Inner : QWidget {
            int paints = 0;
            QColor color = Qt::red;
            using QWidget::QWidget;
            void paintEvent(QPaintEvent*) override {
                ++paints;
                QPainter(this).fillRect(rect(), color);
            }
        };
        auto* inner = new Inner(box);
        inner->setGeometry(0, 0, 20, 20);
        KfSpec s;
        s.tx = Track{{0, 50}};
        KfEffect* e = s.apply(s.at(0), box);
        QCOMPARE(QColor(host.grab().toImage().pixel(60, 10)), QColor(Qt::red));
        const int rendered = inner->paints;

        // Three frames 30 ms apart add up to 90 ms, well below the age at which the picture is
        // renewed. Each set() announces the next paint as the effect's own, and x + 10 is the
        // middle of the moved box.
        for (int x : {60, 70, 80}) {
            e->set(e->layers(), QTransform::fromTranslate(x, 0), 0, 1.0);
            fx.advance(30);
            QCOMPARE(QColor(host.grab().toImage().pixel(x + 10, 10)), QColor(Qt::red));
        }
        QCOMPARE(inner->paints, rendered);

        // Changed between two frames: shown once the kept picture is too old.
        inner->color = Qt::blue;
        inner->update();
        e->set(e->layers(), QTransform::fromTranslate(50, 0), 0, 1.0);
        // Advancing by the whole limit makes the kept picture too old, so the next frame has to
        // render the widget and pick up the blue.
        fx.advance(KfEffect::kKeptFrameMs);
        e->set(e->layers(), QTransform::fromTranslate(60, 0), 0, 1.0);
        QCOMPARE(QColor(host.grab().toImage().pixel(70, 10)), QColor(Qt::blue));

        // A paint the effect did not ask for renders the widget anew.
        inner->color = Qt::green;
        inner->update();
        // No set() comes before this grab, so the paint is not one of the effect's frames and the
        // clock need not move for the green to show. The box is still at 60.
        QCOMPARE(QColor(host.grab().toImage().pixel(70, 10)), QColor(Qt::green));
    }

    // The start position is the phase minus delay / period, wrapped into 0 up to 1. A delay of 250
    // in 1000 gives -0.25, hence 0.75; a delay of 1250 gives -1.25 and wraps to the same 0.75; a
    // phase of 0.5 with a delay of 250 gives 0.25.
    void kfPhase_data() {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("expected");
        // A period of zero or less has no position to compute and would divide by zero, so the
        // result is 0 whatever the phase or delay.
        QTest::newRow("no period") << 0 << 300 << 0.0 << 0.0;
        QTest::newRow("negative period") << -5 << 300 << 0.2 << 0.0;
        QTest::newRow("no delay") << 1000 << 0 << 0.0 << 0.0;
        QTest::newRow("quarter delay") << 1000 << 250 << 0.0 << 0.75;
        QTest::newRow("one and a quarter") << 1000 << 1250 << 0.0 << 0.75;
        QTest::newRow("phase and delay") << 1000 << 250 << 0.5 << 0.25;
        QTest::newRow("phase wraps") << 1000 << 0 << 1.5 << 0.5;
    }
    void kfPhase() {
        QFETCH(int, periodMs);
        QFETCH(int, delayMs);
        QFETCH(double, phase);
        QFETCH(double, expected);
        QVERIFY(near(anim_kf::kfPhase(std::chrono::milliseconds(periodMs), std::chrono::milliseconds(delayMs), phase),
                     expected));
    }

    void opacityPulse() {
        const KfSpec s = Kfs::opacityPulse("pulse", 1200ms, 0.4);
        QCOMPARE(s.name, QString("pulse"));
        QCOMPARE(s.period, 1200ms);
        QCOMPARE(s.at(0).opacity, 1.0);
        QCOMPARE(s.at(0.5).opacity, 0.4);
        QCOMPARE(s.at(1).opacity, 1.0);
        QCOMPARE(s.layers().count(), 1);
    }

    // Fields named in the call replace the originals, and the rest, here the name, the origin and
    // the rotation track, come over unchanged.
    void copyWithKeepsTracks() {
        const KfSpec s = Bell::defaultSpec().copyWith({.period = 2s, .restT = 0.5});
        QCOMPARE(s.name, QString("pcBell"));
        QCOMPARE(s.period, 2000ms);
        QCOMPARE(s.restT, 0.5);
        QCOMPARE(s.origin, QPointF(0, -0.76));
        QVERIFY(s.rotate.has_value());
        QCOMPARE(s.at(0.87).rotate, 14.0);
    }

    void namedSpecs_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<double>("value");
        // The origin decides which edge stays put while the bar grows: (0, 1) is the middle of the
        // bottom edge, and (-1, 0) in the next row the middle of the left edge.
        QTest::newRow("GrowBar") << "GrowBar" << "pcGrow" << 7000 << QPointF(0, 1) << 0.66 << "scaleY" << 0.08;
        QTest::newRow("GrowX") << "GrowX" << "pcGrowX" << 7000 << QPointF(-1, 0) << 0.66 << "scaleX" << 0.05;
        QTest::newRow("Bell") << "Bell" << "pcBell" << 5000 << QPointF(0, -0.76) << 0.9 << "rotate" << -12.0;
        QTest::newRow("Bob") << "Bob" << "pcBob" << 4500 << QPointF(0, 0) << 0.95 << "ty" << -2.0;
        QTest::newRow("Shake") << "Shake" << "n9Shake" << 4500 << QPointF(0, 0) << 0.88 << "tx" << 5.0;
        QTest::newRow("Tilt") << "Tilt" << "obTilt" << 5000 << QPointF(0, 0) << 0.5 << "rotate" << -1.5;
        QTest::newRow("Rise") << "Rise" << "obRise" << 6000 << QPointF(0, 0) << 0.7 << "opacity" << 0.0;
        QTest::newRow("PopIn") << "PopIn" << "obPop" << 6000 << QPointF(0, 0) << 0.7 << "scaleX" << 0.0;
        QTest::newRow("Confetti") << "Confetti" << "obConf" << 7000 << QPointF(0, 0) << 0.59 << "ty" << -90.0;
        QTest::newRow("ArrowBob") << "ArrowBob" << "obArrow" << 1600 << QPointF(0, 0) << 0.5 << "ty" << -5.0;
        QTest::newRow("ArrowX") << "ArrowX" << "obArrowX" << 1600 << QPointF(0, 0) << 0.5 << "tx" << -5.0;
        QTest::newRow("Beacon") << "Beacon" << "obBeacon" << 2200 << QPointF(0, 0) << 1.0 << "scaleX" << 2.8;
        QTest::newRow("BlinkKf") << "BlinkKf" << "pcBlink" << 2400 << QPointF(0, 0) << 0.8 << "opacity" << 0.35;
        QTest::newRow("Twinkle") << "Twinkle" << "a2Twinkle" << 3600 << QPointF(0, 0) << 0.5 << "rotate" << 12.0;
        QTest::newRow("GlowBlob") << "GlowBlob" << "obGlow" << 3000 << QPointF(0, 0) << 0.0 << "opacity" << 0.5;
    }
    void namedSpecs() {
        QFETCH(QString, view);
        QFETCH(QString, name);
        QFETCH(int, periodMs);
        QFETCH(QPointF, origin);
        QFETCH(double, t);
        QFETCH(QString, channel);
        QFETCH(double, value);
        // A new row needs its view listed here too: value() gives a null pointer for an unknown
        // name, and the pointer is dereferenced right after.
        const QMap<QString, const KfSpec*> specs = {
            {"GrowBar", &GrowBar::defaultSpec()}, {"GrowX", &GrowX::defaultSpec()},
            {"Bell", &Bell::defaultSpec()},       {"Bob", &Bob::defaultSpec()},
            {"Shake", &Shake::defaultSpec()},     {"Tilt", &Tilt::defaultSpec()},
            {"Rise", &Rise::defaultSpec()},       {"PopIn", &PopIn::defaultSpec()},
            {"Confetti", &Confetti::defaultSpec()}, {"ArrowBob", &ArrowBob::defaultSpec()},
            {"ArrowX", &ArrowX::defaultSpec()},   {"Beacon", &Beacon::defaultSpec()},
            {"BlinkKf", &BlinkKf::defaultSpec()}, {"Twinkle", &Twinkle::defaultSpec()},
            {"GlowBlob", &GlowBlob::defaultSpec()},
        };
        const KfSpec& s = *specs.value(view);
        QCOMPARE(s.name, name);
        QCOMPARE(int(s.period.count()), periodMs);
        QCOMPARE(s.origin, origin);
        QCOMPARE(s.restT, 0.0);
        QCOMPARE(s.perspective, 0.0);
        QVERIFY(!s.scanRelative);
        const KfFrame f = s.at(t);
        // The channel column must name one of these keys, because a missing key reads as 0 and not
        // as an error.
        const QMap<QString, double> ch = {{"tx", f.tx}, {"ty", f.ty}, {"scaleX", f.scaleX}, {"scaleY", f.scaleY},
                                          {"rotate", f.rotate}, {"opacity", f.opacity}};
        QVERIFY2(near(ch.value(channel), value), qPrintable(QString::number(ch.value(channel))));
    }

    void disabledLoopNeverTicks() {
        AnimFixture fx;
        QWidget host;
        Recorder rec;
        anim::Loop loop(&host, 1000ms, rec.fn(), false, 0.3);
        QVERIFY(!loop.running());
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        fx.advance(400);
        fx.advance(400);
        // The builder is called once, on construction, with the rest position of 0.3; the 800 ms
        // that pass afterwards add no call.
        QCOMPARE(rec.ts, QVector<double>{0.3});
        QCOMPARE(loop.t(), 0.3);
    }

    void loopRunsFromItsPhase() {
        AnimFixture fx;
        QWidget host;
        Recorder rec;
        anim::Loop loop(&host, 1000ms, rec.fn(), true, 0.0, 1.25);
        QVERIFY(loop.running());
        // A phase of 1.25 wraps to 0.25 and is drawn at once, before the clock has moved. Each 500
        // ms then adds half of the 1000 ms period.
        QCOMPARE(rec.last(), 0.25);
        fx.advance(500);
        QVERIFY(near(rec.last(), 0.75));
        fx.advance(500);  // wraps
        QVERIFY(near(rec.last(), 0.25));
    }

    // Frames of the live ticker fall on the loop's own grid (one step per
    // ~33 ms), so every round repeats the same frames; manual frames stay exact.
    void liveFramesFallOnTheLoopsGrid() {
        AnimFixture fx;
        QWidget host;
        Recorder rec;
        anim::Loop loop(&host, 990ms, rec.fn(), true, 0.0, 0.0);
        // 990 ms at about 33 ms a step gives 30 steps a round.
        QCOMPARE(anim::Loop::gridSteps(990ms), 30);
        fx.advance(50);
        // 50 ms is about one and a half steps, so a manual frame that was moved onto the grid
        // would fail here.
        QVERIFY(near(rec.last(), 50.0 / 990));
        anim::AnimClock::setManual(false);  // the ticker's frames, at a clock the test moves
        QSet<double> firstRound, secondRound;
        // 44 ticks of 23 ms make 1012 ms, slightly more than one round. A tick is shorter than a
        // step, so some ticks land on a step already seen.
        for (int ms = 0; ms < 990; ms += 23) {
            clock_::advance(23);
            anim::AnimClock::tick();
            const double steps = rec.last() * 30;
            QVERIFY2(near(steps, std::round(steps), 1e-9), qPrintable(QString::number(rec.last())));
            QVERIFY(rec.last() >= 0 && rec.last() < 1);
            firstRound << rec.last();
        }
        for (int ms = 0; ms < 990; ms += 23) {
            clock_::advance(23);
            anim::AnimClock::tick();
            secondRound << rec.last();
        }
        // Without the grid the 44 ticks would give about as many different positions. The set
        // compares doubles exactly, so staying within 30 also requires a repeated step to give the
        // very same value. The lower bound on the first round makes sure that the loop really
        // moved.
        QVERIFY(secondRound.size() <= 30);
        QVERIFY(firstRound.size() > 20);
        anim::AnimClock::setManual(true);
        loop.setEnabled(false);
        QCOMPARE(rec.last(), 0.0);  // the rest position is never moved
    }

    // Lite mode or the platform's request stops a running loop at its rest
    // frame; lifting it resumes from where the timer stopped, not from the phase.
    void stillnessStopsAndResumes_data() {
        QTest::addColumn<bool>("viaPlatform");
        QTest::newRow("lite mode") << false;
        QTest::newRow("platform request") << true;
    }
    void stillnessStopsAndResumes() {
        QFETCH(bool, viaPlatform);
        AnimFixture fx;
        QWidget host;
        Recorder rec;
        // Rest 0 and phase 0.1 differ on purpose, so that stopping at rest, resuming in place and
        // starting over from the phase give three different positions.
        anim::Loop loop(&host, 1000ms, rec.fn(), true, 0.0, 0.1);
        fx.advance(300);
        QVERIFY(near(rec.last(), 0.4));
        if (viaPlatform) fx.platform->setReduceMotion(true);
        else Perf::setLite(true);
        QVERIFY(!loop.running());
        QCOMPARE(rec.last(), 0.0);  // redrawn at rest
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        // Counted after the redraw at rest, which is itself a call to the builder.
        const int frames = rec.ts.size();
        fx.advance(250);
        QCOMPARE(rec.ts.size(), frames);  // no frames while still
        if (viaPlatform) fx.platform->setReduceMotion(false);
        else Perf::setLite(false);
        QVERIFY(loop.running());
        // The 250 ms spent still do not count: the loop goes on from 0.4, where counting them
        // would give 0.65 and a fresh start 0.1.
        QVERIFY(near(rec.last(), 0.4));
        fx.advance(100);
        QVERIFY(near(rec.last(), 0.5));
    }

    void periodChangeKeepsPosition() {
        AnimFixture fx;
        QWidget host;
        Recorder rec;
        anim::Loop loop(&host, 1000ms, rec.fn());
        fx.advance(250);
        QVERIFY(near(loop.t(), 0.25));
        loop.setPeriod(2000ms);
        // The position is kept and not the elapsed time, since 250 ms of a 2000 ms period would
        // jump back to 0.125. From here 500 ms add a quarter.
        QVERIFY(near(loop.t(), 0.25));
        fx.advance(500);
        QVERIFY(near(loop.t(), 0.5));
        // Stopped, a change of period keeps the stopped value too.
        loop.setEnabled(false);
        loop.setPeriod(4000ms);
        // A disabled loop reports its rest position from t(), so the value it stopped at is read
        // from the timer.
        QVERIFY(near(loop.timerValue(), 0.5));
    }

    void oneClockForEveryLoop() {
        AnimFixture fx;
        QWidget host;
        Recorder a, b;
        {
            // The inner scope ends the loops' lives before the last check: a destroyed loop must
            // leave the clock, whether it was still running or already disabled.
            anim::Loop la(&host, 1000ms, a.fn());
            anim::Loop lb(&host, 500ms, b.fn());
            QCOMPARE(anim::AnimClock::activeCount(), 2);
            fx.advance(100);
            QVERIFY(near(a.last(), 0.1));
            QVERIFY(near(b.last(), 0.2));
            lb.setEnabled(false);
            QCOMPARE(anim::AnimClock::activeCount(), 1);
        }
        QCOMPARE(anim::AnimClock::activeCount(), 0);
    }

    void kfPlaysItsSpecWithDelay() {
        AnimFixture fx;
        auto* child = new QLabel("x");
        // A delay of 1125 ms in 4500 sets the start back by 0.25, to 0.75. The 495 ms advanced
        // below add 0.11, which reaches the dip at 0.86.
        Kf kf(Bob::defaultSpec(), child, KfOptions{.delay = 1125ms});  // a quarter of 4.5 s
        QCOMPARE(kf.child(), child);
        QVERIFY(near(kf.loop()->t(), 0.75));
        fx.advance(4500 * 11 / 100);  // to t = 0.86, the dip
        QVERIFY(near(kf.frame().ty, -4.0, 1e-3));
        QVERIFY(kf.effect());
        QVERIFY(near(kf.effect()->transform().dy(), -4.0, 1e-3));
        Perf::setLite(true);
        QCOMPARE(kf.frame().ty, 0.0);
        // The rest frame is the identity: the child paints directly again.
        QVERIFY(!kf.effect()->isEnabled());
    }

    void kfWidgetUsesOverrideOrDefault() {
        AnimFixture fx;
        // Options change single settings and leave the default spec in place, as its name shows; a
        // spec passed as the third argument, as for the next widget, replaces it altogether.
        Beacon beacon(new QWidget, KfOptions{.period = 1000ms});
        QCOMPARE(beacon.spec().name, QString("obBeacon"));
        QCOMPARE(beacon.loop()->period(), 1000ms);
        BlinkKf other(new QWidget, {}, Kfs::opacityPulse("x", 800ms, 0.2));
        QCOMPARE(other.spec().name, QString("x"));
        Bell still(new QWidget, KfOptions{.enabled = false});
        QVERIFY(!still.loop()->running());
    }

    void kfBuilderHandsFrames() {
        AnimFixture fx;
        KfSpec s;
        s.period = 1000ms;
        s.curve = Curve::linear();
        s.draw = Track{{0, 0}, {1, 1}};
        // The callback holds a reference to this vector, so it is declared before the builder and
        // outlives it.
        QVector<double> draws;
        KfBuilder b(s, [&](const KfFrame& f, QWidget*) { draws << f.draw; });
        fx.advance(300);
        // The curve is linear and the track runs from 0 to 1, so draw equals the position: 300 of
        // 1000 ms.
        QVERIFY(near(draws.last(), 0.3));
        QVERIFY(!b.graphicsEffect());  // the builder draws; no layer is added
    }

    void staggerPhases() {
        AnimFixture fx;
        KfSpec s;
        s.period = 1200ms;
        s.curve = Curve::linear();
        s.ty = Track{{0, 0}, {1, 12}};
        // Three items, each 200 ms behind the one before it, with 8 pixels between them. In a
        // period of 1200 ms that lag is a sixth of a loop.
        KfStagger st(s, 3, [](int) { return new QLabel("•"); }, 200ms, 8);
        QCOMPARE(st.count(), 3);
        // Two gaps of 8, none before the first item.
        int spacers = 0;
        for (int i = 0; i < st.row()->count(); ++i)
            if (auto* sp = st.row()->itemAt(i)->spacerItem()) {
                QVERIFY(i > 0);
                QCOMPARE(sp->sizeHint().width(), 8);
                ++spacers;
            }
        QCOMPARE(spacers, 2);
        QVERIFY(st.row()->itemAt(0)->widget());
        // The track climbs linearly to 12, so at one and the same moment the items stand at 6, 4
        // and 2.
        fx.advance(600);  // t = 0.5
        QVERIFY(near(st.itemFrame(0).ty, 6.0));
        QVERIFY(near(st.itemFrame(1).ty, 12.0 * (0.5 - 1.0 / 6)));
        QVERIFY(near(st.itemFrame(2).ty, 12.0 * (0.5 - 2.0 / 6)));
        // Item 1 now shows what item 0 showed a sixth of a loop earlier.
        const double item1 = st.itemFrame(1).ty;
        QVERIFY(near(st.itemT(0, 0.5 - 1.0 / 6), st.itemT(1, 0.5)));
        QVERIFY(near(s.at(st.itemT(0, 0.5 - 1.0 / 6)).ty, item1));
        // Wrapped: item 2 at loop start of item 0 lies a third behind.
        QVERIFY(near(st.itemT(2, 0.1), 0.1 - 1.0 / 3 + 1.0));
        Perf::setLite(true);
        // At rest the lag no longer applies: the items all show the same rest frame.
        for (int i = 0; i < 3; ++i) QCOMPARE(st.itemFrame(i).ty, 0.0);
    }

    void partialPath() {
        QPainterPath two;
        two.moveTo(0, 0);
        two.lineTo(30, 0);
        two.moveTo(0, 10);
        two.lineTo(10, 10);
        // Fractions outside 0 to 1 are held to the ends, so -1 gives an empty path and 1.5 the
        // whole one.
        QVERIFY(anim::partialPath(two, 0).isEmpty());
        QVERIFY(anim::partialPath(two, -1).isEmpty());
        QVERIFY(anim::partialPath(two, 1) == two);
        QVERIFY(anim::partialPath(two, 1.5) == two);

        // The lines are 30 and 10 long, 40 together; the jump between them is a move and adds no
        // length. Half is 20, which ends inside the first line and leaves the second contour out.
        const QPainterPath half = anim::partialPath(two, 0.5);
        QVERIFY(near(half.length(), 20, 1e-6));
        QCOMPARE(half.elementCount(), 2);  // the first contour only
        QCOMPARE(half.currentPosition(), QPointF(20, 0));

        // 35 takes the whole first line and 5 of the second. The four elements are a move and a
        // line for each contour; without the second move a stroke would be drawn across the gap.
        const QPainterPath most = anim::partialPath(two, 0.875);  // 35 of 40
        QCOMPARE(most.elementCount(), 4);
        QCOMPARE(most.elementAt(2).x, 0.0);  // the second contour starts with a move
        QCOMPARE(most.currentPosition(), QPointF(5, 10));

        // Curves are cut at the right length too.
        QPainterPath arc;
        arc.moveTo(0, 0);
        arc.cubicTo(30, 40, 70, -40, 100, 0);
        arc.moveTo(0, 50);
        arc.lineTo(40, 50);
        // The curve is roughly 110 long and the line after it 40, so 0.2 and 0.5 cut within the
        // curve and 0.8 within the line. The tolerance is wider here because a curve's length is
        // approximated numerically.
        for (double f : {0.2, 0.5, 0.8}) {
            const QPainterPath p = anim::partialPath(arc, f);
            QVERIFY2(near(p.length(), arc.length() * f, 0.05), qPrintable(QString::number(f)));
        }
    }
};

// Creates the application object that widgets need before it runs the slots. The moc file is
// included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstAnim)
#include "tst_anim.moc"
