/*
 * Drives looping and one-shot decorations through a fixture clock and checks the values they
 * report and the pixels they paint. A test that needs the clock makes its Fx first, sets lite mode
 * or the platform's reduce-motion request where wanted, builds a widget and advances the
 * milliseconds to the moment it asks about. Where pixels matter, a Page or a plain canvas gives a
 * known background. The painters are also called directly, without a widget. The store of kept
 * ring pictures is shared by the whole process, so the tests that count its pictures clear it
 * before and after.
 */
#include "core/clock.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf_decor.h"
#include "ui/perf.h"

#include "support/fixtures.h"
#include "support/images.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QPicture>
#include <QtTest>

#include "support/anim_fixture.h"

using namespace std::chrono_literals;
using anim::Curve;

namespace {

using Fx = support::AnimFx;
using support::box;
using support::near;

// A white page holding one decoration at (x, y), so that halos have room.
struct Page {
    QWidget page;
    // The page takes ownership: the widget becomes its child and is deleted with it, so tests pass
    // in a bare new and never delete it. Declare the Page after Fx, so that the widget goes before
    // the clock it runs on.
    explicit Page(QWidget* w, QPoint at = {40, 40}, QSize size = {400, 200}) {
        page.resize(size);
        page.setAutoFillBackground(true);
        QPalette p;
        p.setColor(QPalette::Window, Qt::white);
        page.setPalette(p);
        w->setParent(&page);
        w->move(at);
        // No layout sizes the widget here, so it gets its own hint, raised to its minimum where
        // the hint is smaller. Tests that need exact numbers resize it again afterwards.
        w->resize(w->sizeHint().expandedTo(w->minimumSize()));
    }
    QImage grab() { return page.grab().toImage(); }
};

// Counts paint events anywhere in the application.
struct PaintCounter : QObject {
    int paints = 0;
    // A filter on the application object sees the events of every widget in the GUI thread, so
    // windows and nested children are counted without being registered.
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on; returning true would swallow the very paints being
        // counted.
        return false;
    }
};

// A new QImage holds uninitialised pixels, so the fill is what makes later pixel probes and
// whole-image comparisons repeatable.
QImage canvas(int w, int h, QColor bg = Qt::black) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(bg);
    return img;
}

} // namespace

// Two ways of holding motion are told apart throughout. Lite mode stops the loops but lets the
// entrance fade, the count-up and the pop run; the platform's request holds those as well.
// ColorTween is the exception among the one-shots: it jumps under either. A slot whose name ends
// in _data fills the rows for the slot of the same name, which reads them with QFETCH.
class TstDecor : public QObject {
    Q_OBJECT
private slots:
    // ---- the sheen and the run highlight ----

    void sheenBand_data() {
        // Both resting places lie clear of the 300-wide child: at -89.6 a 56-wide band ends at
        // -33.6, and 392 is past the right edge. The band waits until 0.58 of the loop, has
        // crossed by 0.88 and then stays out of sight until the loop ends.
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("x");
        QTest::newRow("start") << 0.0 << -89.6;
        QTest::newRow("waiting") << 0.4 << -89.6;
        QTest::newRow("sets off") << 0.58 << -89.6;
        QTest::newRow("across") << 0.88 << 392.0;
        QTest::newRow("rests beyond") << 0.95 << 392.0;
    }
    void sheenBand() {
        QFETCH(double, t);
        QFETCH(double, x);
        Fx fx;
        auto* s = new Sheen(box(300, 48), Sheen::Opts{.period = 4200ms, .bandWidth = 56, .start = 0.58});
        Page page(s);
        s->resize(300, 48);
        QVERIFY(!s->bare());
        // The row's t is a fraction of the 4200 ms loop: 0.58 becomes 2436 ms and 0.88 becomes
        // 3696 ms. Rounding to whole milliseconds shifts the phase by a tiny amount at most, well
        // covered by the tolerance below.
        fx.advance(std::lround(t * 4200));
        QVERIFY2(near(s->band().x, x, 1e-3), qPrintable(QString::number(s->band().x)));
        QCOMPARE(s->band().skew, Sheen::kSkew);
        QCOMPARE(s->band().color.alpha(), qRound(0.32 * 255));
    }

    // Away from the rounded corners the band is drawn without the clip path
    // (which cost several times the band): every frame looks as the clipped one.
    void sheenFramesMatchTheClippedBand() {
        // Each frame is painted twice, by the widget's own overlay and by a reference that always
        // sets the rounded clip, and the two images must be equal to the last bit.
        Fx fx;
        auto* s = new Sheen(box(300, 48), Sheen::Opts{.radius = 16, .period = 4200ms, .bandWidth = 56, .start = 0.58});
        Page page(s);
        s->resize(300, 48);
        int inside = 0;
        fx.advance(2436);  // the band sets off at 0.58 of the loop
        // 21 ms is 0.005 of the loop, so about sixty frames cover the whole crossing: entering
        // over the left corners, the free middle, and leaving over the right corners.
        for (int ms = 2436; ms < 3700; ms += 21) {
            fx.advance(21);
            // Taken after the clock has moved, so that the reference paints the same moment as the
            // overlay.
            const decor::BandPainter band = s->band();
            QImage shown(300, 48, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::black);
            QImage clipped = shown;
            {
                QPainter p(&shown);
                // DrawChildren without DrawWindowBackground keeps the widget from filling its
                // background over the black canvas. The empty region stands for the whole widget.
                s->over()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            {
                QPainter p(&clipped);
                p.setRenderHint(QPainter::Antialiasing);
                p.setClipPath(decor::roundedShape(QRectF(0, 0, 300, 48), 16.0));
                band.paint(p, {300, 48});
            }
            QCOMPARE(shown, clipped);
            // Counts frames with the band at least 30 px from both sides, well past the 16 px
            // corners. Without this count the test would also pass if the unclipped way were never
            // taken.
            if (band.x > 30 && band.x + band.width < 270) ++inside;
        }
        QVERIFY(inside > 3);  // frames drawn without the clip were seen
    }

    // Over a tall child (an order text of thousands of lines) a strip of rows
    // repainted fills those rows only, though the band reaches the rounded
    // corners far above and below, and looks there as the band clipped to the
    // whole shape does. Filling the whole height made each frame of the desk
    // order composer cost a frame and more.
    void sheenOverTallChildPaintsItsRows() {
        Fx fx;
        constexpr int kTall = 40000;
        auto* s = new Sheen(box(300, kTall), Sheen::Opts{.radius = 16, .period = 4200ms, .bandWidth = 56, .start = 0.58});
        // The page is made as tall as the child, so that the page's own edge cuts nothing off.
        Page page(s, {0, 0}, {300, kTall});
        s->resize(300, kTall);
        fx.advance(3000);  // the band is crossing
        const decor::BandPainter band = s->band();
        // Guards the choice of 3000 ms, about 0.71 of the loop: if the timing changes and the band
        // is no longer fully over the child, the comparisons below would prove little.
        QVERIFY(band.x > 0 && band.x + band.width < 300);
        // Forty rows around the middle, from 19980 on, thousands of rows away from any corner.
        const QRect strip(0, kTall / 2 - 20, 300, 40);
        // A QPicture records the drawing commands instead of pixels, and its bounding box tells
        // how far they reached. An image would hide the excess, since anything painted beyond its
        // edge is simply lost.
        QPicture picture;
        {
            QPainter p(&picture);
            s->over()->render(&p, QPoint(), QRegion(strip), QWidget::DrawChildren);
        }
        QVERIFY(!picture.boundingRect().isEmpty());
        // A picture keeps the widget's own coordinates.
        QVERIFY2(strip.adjusted(-1, -1, 1, 1).contains(picture.boundingRect()),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                .arg(picture.boundingRect().x())
                                .arg(picture.boundingRect().y())
                                .arg(picture.boundingRect().width())
                                .arg(picture.boundingRect().height())));
        QImage shown = canvas(300, 40), clipped = shown;
        {
            QPainter p(&shown);
            s->over()->render(&p, QPoint(), QRegion(strip), QWidget::DrawChildren);
        }
        {
            QPainter p(&clipped);
            p.setRenderHint(QPainter::Antialiasing);
            // render() puts the top left of the source region at the target's origin, so row 19980
            // lands on row 0 of the image. The reference must be shifted up by the same amount to
            // line up.
            p.translate(0, -strip.top());
            p.setClipPath(decor::roundedShape(QRectF(0, 0, 300, kTall), 16.0));
            band.paint(p, {300, kTall});
        }
        QCOMPARE(shown, clipped);
        // Two empty strips would be equal too, so the band must have left a mark.
        QVERIFY(shown != canvas(300, 40));
    }

    void sheenIsBareWhenStill_data() {
        QTest::addColumn<int>("how");  // 0 lite, 1 platform request, 2 flag off
        QTest::newRow("lite") << 0;
        QTest::newRow("request") << 1;
        QTest::newRow("off") << 2;
    }
    // A bare Sheen has neither an overlay nor a halo and leaves nothing running on the clock, yet
    // it still holds its child. That must be so for each of the three reasons to stay still.
    void sheenIsBareWhenStill() {
        QFETCH(int, how);
        Fx fx;
        if (how == 0) Perf::setLite(true);
        if (how == 1) fx.platform->setReduceMotion(true);
        auto* child = box(300, 48);
        Sheen s(child, Sheen::Opts{.enabled = how != 2});
        QVERIFY(s.bare());
        QVERIFY(!s.over());
        QVERIFY(!s.halo());
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        QCOMPARE(s.child(), child);
    }

    // Lite mode can be switched while the widget lives: it drops its overlay and its place on the
    // clock, then takes both back. The count must return to exactly 1, as a second registration
    // left behind would show here as 2.
    void sheenFollowsLiteMode() {
        Fx fx;
        Sheen s(box(300, 48));
        QVERIFY(!s.bare());
        QCOMPARE(anim::AnimClock::activeCount(), 1);
        Perf::setLite(true);
        QVERIFY(s.bare());
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        Perf::setLite(false);
        QVERIFY(!s.bare());
        QCOMPARE(anim::AnimClock::activeCount(), 1);
    }

    void runHighlight_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<double>("x");  // on a 200-wide child
        QTest::newRow("start") << 0.0 << 0.0 << -60.0;
        // The expected place comes from the same keyframe helper, running from -60, one band width
        // left of the child, to 200, its right edge, over the first 0.6 of the loop.
        QTest::newRow("peak") << 0.15 << 0.45 << anim::keyframes({{0, -60}, {0.6, 200}}, 0.15);
        QTest::newRow("gone") << 0.6 << 0.0 << 200.0;
        QTest::newRow("after") << 0.8 << 0.0 << 200.0;
    }
    void runHighlight() {
        QFETCH(double, t);
        QFETCH(double, alpha);
        QFETCH(double, x);
        QCOMPARE(RunHighlight::bandAlpha(t), alpha);
        QVERIFY(near(RunHighlight::bandX(t, 200), x));
        // Nothing is painted while the band is transparent.
        QImage img = canvas(200, 40);
        QPainter p(&img);
        decor::BandPainter{RunHighlight::bandX(t, 200), 60, 0, QColor(255, 255, 255, qRound(alpha * 255))}.paint(p, {200, 40});
        p.end();
        // The probe is the middle of the 60-wide band, held inside the image: at the start -60 +
        // 30 gives -30, which becomes 0, and at the end 200 + 30 gives 230, which becomes 199.
        const int probe = std::clamp(int(x + 30), 0, 199);
        // At the peak the white band has an alpha of 115 (0.45 of 255), so over black its middle
        // should come out well above 80. With alpha 0 the pixel must stay exactly black.
        if (alpha == 0) QCOMPARE(img.pixel(probe, 20), QColor(Qt::black).rgb());
        else QVERIFY(qRed(img.pixel(probe, 20)) > 80);
    }

    // ---- the ping ----

    void pingTones_data() {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("alpha");
        QTest::newRow("accent") << "accent" << QColor(0xFF3D6BFF) << 0.5;
        QTest::newRow("ok") << "ok" << QColor(0xFF3DDC74) << 0.45;
        QTest::newRow("bad") << "bad" << QColor(0xFFFF6B5A) << 0.45;
        // An unknown tone takes the accent's colour but not its alpha: only the name "accent"
        // itself gets 0.5.
        QTest::newRow("other") << "warn" << QColor(0xFF3D6BFF) << 0.45;
    }
    void pingTones() {
        QFETCH(QString, tone);
        QFETCH(QColor, color);
        QFETCH(double, alpha);
        QCOMPARE(PingRing::toneColor(tone), color);
        QCOMPARE(PingRing::toneAlpha(tone), alpha);
    }

    void pingRingGrowsFadesAndVanishes() {
        Fx fx;
        auto* ping = new PingRing(box(40, 40), PingRing::Opts{.tone = "accent", .spread = 20, .period = 1000ms, .radius = 8});
        Page page(ping, {100, 60});
        QVERIFY(ping->halo() && ping->halo()->attached());
        QCOMPARE(ping->ring().growth, 0.0);
        QCOMPARE(ping->ring().color.alpha(), qRound(0.5 * 255));
        // 350 ms is half of the growing part, which therefore ends at 700 ms of the 1000. The
        // curve applies to growth and fading alike: growth is 20k while alpha is 0.5(1 - k), so
        // the ring is faintest where it is widest.
        fx.advance(350);  // half of the growing part
        const double k = Curve::easeOut()(0.5);
        QVERIFY(near(ping->ring().growth, 20 * k));
        QVERIFY(near(ping->ring().color.alphaF(), 0.5 * (1 - k), 0.01));
        // The ring shows just outside the child's box.
        QImage img = page.grab();
        // The box sits at (100, 60) and is 40 wide, so its right edge is at x 145 - 5 and row 80
        // is its middle. The accent blue over white lowers red more than blue, which is what the
        // check looks for.
        const QRgb beside = img.pixel(100 + 40 + 5, 80);
        QVERIFY2(qRed(beside) < 250 && qBlue(beside) >= qRed(beside), qPrintable(QColor(beside).name()));
        // 30 px beyond the box is more than the spread of 20, so the page must still be white
        // there.
        QCOMPARE(img.pixel(100 + 40 + 30, 80), QColor(Qt::white).rgb());
        // From 0.7 to 1 the loop is a pause: the ring is fully transparent and the page beside the
        // box is white again.
        fx.advance(400);  // t 0.75
        QCOMPARE(ping->ring().color.alpha(), 0);
        img = page.grab();
        QCOMPARE(img.pixel(100 + 40 + 5, 80), QColor(Qt::white).rgb());
    }

    // The ring rests in two ways. Switched off, or under the platform's request, it is bare; in
    // lite mode the ring stays as a still picture at growth 0 with its full starting alpha, and
    // its loop does not run.
    void pingRingAtRest() {
        Fx fx;
        {
            PingRing off(box(20, 20), PingRing::Opts{.active = false});
            QVERIFY(off.bare());
        }
        {
            fx.platform->setReduceMotion(true);
            PingRing still(box(20, 20), PingRing::Opts{});
            QVERIFY(still.bare());
            // The request is lifted before lite mode is set, so that the last case tests lite mode
            // alone.
            fx.platform->setReduceMotion(false);
        }
        Perf::setLite(true);
        PingRing lite(box(20, 20), PingRing::Opts{.tone = "ok"});
        QVERIFY(!lite.bare());
        QVERIFY(!lite.loop()->running());
        fx.advance(500);
        QCOMPARE(lite.ring().growth, 0.0);
        QCOMPARE(lite.ring().color.alpha(), qRound(0.45 * 255));
    }

    void pingRingResumesAfterLite() {
        Fx fx;
        PingRing ping(box(20, 20), PingRing::Opts{.spread = 10, .period = 1000ms});
        fx.advance(300);
        Perf::setLite(true);
        // In lite mode the ring shows its first frame, although the loop remembers that it had
        // reached 0.3.
        QCOMPARE(ping.ring().growth, 0.0);
        // Five whole periods pass while the loop is held. They must not count: afterwards the
        // phase is still 0.3, and 100 ms more make it 0.4.
        fx.advance(5000);
        Perf::setLite(false);
        // On from where it stopped, not from the start.
        QVERIFY(near(ping.ring().growth, PingRing::growthAt(0.3, 10)));
        fx.advance(100);
        QVERIFY(near(ping.ring().growth, PingRing::growthAt(0.4, 10)));
    }

    // ---- breathing ----

    void breathFieldStyle() {
        Fx fx;
        Breath b(box(200, 40), Breath::Opts{.radius = 16, .active = false, .field = true, .period = 2800ms});
        // An inactive field style is not bare, unlike the inactive plain style further down. It
        // keeps its layers, fully transparent, so that setActive can start the loop in place.
        QVERIFY(!b.bare());
        QVERIFY(!b.loop()->running());
        QCOMPARE(b.k(), 0.0);
        QCOMPARE(b.outer().color.alpha(), 0);
        QCOMPARE(b.glow().color.alpha(), 0);
        b.setActive(true);
        QVERIFY(b.loop()->running());
        // Half of the 2800 ms period is the top of the breath, where k is 1 and growth, colour,
        // glow and blur are all at their greatest.
        fx.advance(1400);
        QVERIFY(near(b.k(), 1));
        QVERIFY(near(b.outer().growth, 6));
        QCOMPARE(b.outer().color, tk(&b).accentSoft);
        QVERIFY(near(b.glow().color.alphaF(), 0.35, 0.01));
        QCOMPARE(b.glow().blur, 18.0);
    }

    // A loop held in lite mode does not always rest at its lowest point. An active breath marks a
    // state the user should see, so it stands at k = 1 rather than 0, where the ring would be
    // invisible.
    void breathActiveInLiteHoldsTheFullGlow() {
        Fx fx;
        Perf::setLite(true);
        Breath b(box(200, 40), Breath::Opts{.active = true});
        QVERIFY(!b.loop()->running());
        QVERIFY(near(b.k(), 1));
        QVERIFY(near(b.outer().growth, 6));
    }

    void breathPlainStyle() {
        Fx fx;
        {
            Breath none(box(40, 40), Breath::Opts{.active = false, .field = false});
            QVERIFY(none.bare());
        }
        Breath b(box(40, 40), Breath::Opts{.radius = 999, .active = true, .field = false, .period = 3200ms});
        QVERIFY(b.over());
        // Again half a period, 1600 of 3200 ms. At the top the plain style reports a glow of alpha
        // 0.42 and blur 20 that has grown by 1, together with an outline of alpha 0.6.
        fx.advance(1600);
        QVERIFY(near(b.glow().color.alphaF(), 0.42, 0.01));
        QVERIFY(near(b.glow().blur, 20));
        QCOMPARE(b.glow().growth, 1.0);
        QVERIFY(near(b.outline().color.alphaF(), 0.6, 0.01));
    }

    void focusBreath() {
        Fx fx;
        QWidget w;
        auto* lay = new QVBoxLayout(&w);
        auto* field = new QLineEdit;
        auto* other = new QLineEdit;
        auto* fb = new FocusBreath(field);
        lay->addWidget(fb);
        lay->addWidget(other);
        w.show();
        w.activateWindow();
        // Keyboard focus is given only within the active window, so without this wait setFocus
        // could leave the field unfocused and the checks would depend on the window system's
        // timing.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Starts from a known state: showing the window may already have given the focus to the
        // first field.
        other->setFocus();
        QVERIFY(!fb->focused());
        QVERIFY(!fb->loop()->running());
        field->setFocus();
        QVERIFY(fb->focused());
        QVERIFY(fb->loop()->running());
        other->setFocus();
        QVERIFY(!fb->focused());
        QVERIFY(!fb->loop()->running());
        QCOMPARE(fb->outer().color.alpha(), 0);
    }

    // ---- the small looping views ----

    void loopValues_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<double>("value");
        // periodMs turns t into milliseconds for every row, but only PulseDot, Blink, Pop and Spin
        // are also built with it. For the others it has to agree with the period the class uses
        // itself, or the frame read is the wrong one: Swing at 0.87 of 5000 is read at 4350 ms.
        QTest::newRow("pulse dot scale") << "PulseDot" << 1600 << 0.5 << "scale" << 0.85;
        QTest::newRow("pulse dot opacity") << "PulseDot" << 1600 << 0.5 << "opacity" << 0.6;
        QTest::newRow("pulse dot rest") << "PulseDot" << 1600 << 0.0 << "scale" << 1.0;
        QTest::newRow("blink middle") << "Blink" << 1600 << 0.5 << "opacity" << 0.4;
        QTest::newRow("blink rest") << "Blink" << 1600 << 0.0 << "opacity" << 1.0;
        QTest::newRow("swing peak") << "Swing" << 5000 << 0.87 << "rotate" << 14.0;
        QTest::newRow("swing back") << "Swing" << 5000 << 0.9 << "rotate" << -11.0;
        QTest::newRow("swing middle") << "Swing" << 5000 << 0.5 << "rotate" << 0.0;
        QTest::newRow("float middle") << "Float" << 4000 << 0.5 << "ty" << -6.0;
        QTest::newRow("pop peak") << "Pop" << 3000 << 0.76 << "scale" << 1.06;
        QTest::newRow("pop settles") << "Pop" << 3000 << 0.82 << "scale" << 0.99;
        QTest::newRow("nudge out") << "Nudge" << 4000 << 0.78 << "tx" << 3.0;
        QTest::newRow("nudge waits") << "Nudge" << 4000 << 0.5 << "tx" << 0.0;
        QTest::newRow("spin quarter") << "Spin" << 1000 << 0.25 << "rotate" << 90.0;
        // The two caret rows lie on either side of the switch: at 490 ms it shows and at 500 ms,
        // exactly half the period, it is already hidden.
        QTest::newRow("caret on") << "Caret" << 1000 << 0.49 << "visible" << 1.0;
        QTest::newRow("caret off") << "Caret" << 1000 << 0.5 << "visible" << 0.0;
        QTest::newRow("fill hidden") << "FillReveal" << 7000 << 0.66 << "fraction" << 0.0;
        QTest::newRow("fill shown again") << "FillReveal" << 7000 << 0.88 << "fraction" << 1.0;
        QTest::newRow("fill after") << "FillReveal" << 7000 << 0.95 << "fraction" << 1.0;
        QTest::newRow("draw gone") << "DrawPath" << 6000 << 0.58 << "progress" << 0.0;
        QTest::newRow("draw whole") << "DrawPath" << 6000 << 0.78 << "progress" << 1.0;
    }
    void loopValues() {
        QFETCH(QString, view);
        QFETCH(int, periodMs);
        QFETCH(double, t);
        QFETCH(QString, channel);
        QFETCH(double, value);
        for (bool lite : {false, true}) {
            // Each pass has its own Fx. The view is declared after it and so is destroyed first,
            // before the clock and settings it was built under.
            Fx fx;
            if (lite) Perf::setLite(true);
            std::unique_ptr<QWidget> w;
            std::function<double()> read;
            // Hides the type of the view behind one reader. The inner lambda copies the pointer
            // because the parameter k is gone once kfRead returns, while read is called later. A
            // channel with no line of its own falls through to scaleX, which serves the "scale"
            // rows.
            auto kfRead = [&](Kf* k) {
                read = [k, channel] {
                    const KfFrame f = k->frame();
                    if (channel == "opacity") return f.opacity;
                    if (channel == "rotate") return f.rotate;
                    if (channel == "ty") return f.ty;
                    if (channel == "tx") return f.tx;
                    return f.scaleX;
                };
            };
            if (view == "PulseDot") {
                auto* d = new PulseDot(std::nullopt, 10, std::chrono::milliseconds(periodMs));
                read = [d, channel] { return channel == "scale" ? d->dotScale() : d->dotOpacity(); };
                w.reset(d);
            } else if (view == "Blink") {
                auto* k = new Blink(box(10, 10), std::chrono::milliseconds(periodMs));
                kfRead(k);
                w.reset(k);
            } else if (view == "Swing") {
                auto* k = new Swing(box(10, 10));
                kfRead(k);
                w.reset(k);
            } else if (view == "Float") {
                auto* k = new Float(box(10, 10), 6);
                kfRead(k);
                w.reset(k);
            } else if (view == "Pop") {
                auto* k = new Pop(box(10, 10), std::chrono::milliseconds(periodMs));
                kfRead(k);
                w.reset(k);
            } else if (view == "Nudge") {
                auto* k = new Nudge(box(10, 10));
                kfRead(k);
                w.reset(k);
            } else if (view == "Spin") {
                auto* k = new Spin(box(10, 10), std::chrono::milliseconds(periodMs));
                kfRead(k);
                w.reset(k);
            } else if (view == "Caret") {
                auto* c = new Caret();
                read = [c] { return c->visibleNow() ? 1.0 : 0.0; };
                w.reset(c);
            } else if (view == "FillReveal") {
                auto* f = new FillReveal(box(10, 10));
                read = [f] { return f->fraction(); };
                w.reset(f);
            } else if (view == "DrawPath") {
                auto* d = DrawPath::check({44, 44}, Qt::white, 4.5);
                read = [d] { return d->painter().progress; };
                w.reset(d);
            }
            // A row naming a view that no branch builds would leave read empty, and calling an
            // empty std::function throws; this ends the test with a plain failure instead.
            QVERIFY(read);
            const double rest = read();
            fx.advance(std::lround(t * periodMs));
            if (lite) {
                // At rest: the frame of t = 0, however far the clock moves.
                QCOMPARE(read(), rest);
                QCOMPARE(anim::AnimClock::activeCount(), 0);
            } else {
                QVERIFY2(near(read(), value, 1e-3), qPrintable(QString::number(read())));
            }
        }
    }

    // The rest frame is chosen to look finished: the swing upright, the caret visible, the fill
    // and the check mark whole. A screen held still must not show a half-drawn mark or a missing
    // caret.
    void restFrames() {
        Fx fx;
        Perf::setLite(true);
        Swing s(box(10, 10));
        QCOMPARE(s.frame().rotate, 0.0);
        Caret c;
        QVERIFY(c.visibleNow());
        FillReveal f(box(10, 10));
        QCOMPARE(f.fraction(), 1.0);
        auto* d = DrawPath::check({44, 44}, Qt::white, 4.5);
        QCOMPARE(d->painter().progress, 1.0);
        // The mark was never given a parent, so the test has to delete it.
        delete d;
    }

    void drawPathUnderTheRequestIsStill() {
        Fx fx;
        fx.platform->setReduceMotion(true);
        std::unique_ptr<DrawPath> d(DrawPath::check({44, 44}, Qt::white, 4.5));
        // Under the platform's request there is no loop object at all, so callers must test loop()
        // before using it.
        QVERIFY(!d->loop());
        QCOMPARE(d->painter().progress, 1.0);
        // The full check mark: its corner and both arms are drawn.
        QImage img = canvas(44, 44);
        d->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The probes follow the mark: (18, 31) is the corner, (30, 19) the long arm and (10, 23)
        // the short one. The last, (30, 35), lies under the long arm and must stay black, which
        // rules out a filled shape.
        QVERIFY(qRed(img.pixel(18, 31)) > 100);
        QVERIFY(qRed(img.pixel(30, 19)) > 100);
        QVERIFY(qRed(img.pixel(10, 23)) > 100);
        QCOMPARE(qRed(img.pixel(30, 35)), 0);
    }

    // ---- painters ----

    void drawPathPainterCutsTheMark() {
        QImage img = canvas(44, 44);
        QPainter p(&img);
        decor::DrawPathPainter{decor::checkPath, 0.3, Qt::white, 4.5}.paint(p, {44, 44});
        p.end();
        // The first arm is partly drawn, the second not at all.
        QVERIFY(qRed(img.pixel(12, 26)) > 120);
        QCOMPARE(qRed(img.pixel(30, 19)), 0);
    }

    void ringPainter_data() {
        QTest::addColumn<bool>("rounded");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("filled");
        // Box 40 x 40 drawn at (20, 20), grown by 8.
        QTest::newRow("beside, rounded") << true << QPoint(65, 40) << true;
        QTest::newRow("beyond the growth") << true << QPoint(70, 40) << false;
        QTest::newRow("corner, rounded") << true << QPoint(16, 16) << true;
        QTest::newRow("corner, oval") << false << QPoint(16, 16) << false;
        QTest::newRow("beside, oval") << false << QPoint(65, 40) << true;
    }
    void ringPainter() {
        QFETCH(bool, rounded);
        QFETCH(QPoint, probe);
        QFETCH(bool, filled);
        QImage img = canvas(80, 80);
        QPainter p(&img);
        p.translate(20, 20);
        decor::RingPainter{8, Qt::red, rounded ? std::optional<double>(4) : std::nullopt, 0}.paint(p, {40, 40});
        p.end();
        QCOMPARE(qRed(img.pixel(probe)) > 200, filled);
    }

    void ringPainterBlurSpreads() {
        QImage img = canvas(80, 80);
        QPainter p(&img);
        p.translate(20, 20);
        decor::RingPainter{0, Qt::red, 4.0, 18}.paint(p, {40, 40});
        p.end();
        // Soft outside the box, fading with distance.
        const int near1 = qRed(img.pixel(62, 40));
        const int far1 = qRed(img.pixel(72, 40));
        QVERIFY2(near1 > far1 && far1 > 0, qPrintable(QString("%1 %2").arg(near1).arg(far1)));
        QVERIFY(qRed(img.pixel(40, 40)) > 200);
    }

    // A blurred ring (breathing fields) comes from a kept picture tinted by its
    // alpha: the same picture as blurred anew.
    void ringBlurKeptPaintsTheSamePicture_data() {
        QTest::addColumn<double>("growth");
        QTest::addColumn<double>("blur");
        QTest::addColumn<QVariant>("radius");  // none: an oval
        QTest::addColumn<QColor>("color");
        QTest::newRow("breathing glow mid-loop") << 1.0 << 12.44 << QVariant(14.0) << QColor(21, 70, 232, 66);
        QTest::newRow("field glow") << 0.0 << 18.0 << QVariant(12.0) << QColor(21, 70, 232, 89);
        QTest::newRow("grown oval") << 3.3 << 10.0 << QVariant() << QColor(Qt::red);
        QTest::newRow("opaque, small radius") << 0.0 << 20.0 << QVariant(4.0) << QColor(Qt::white);
        QTest::newRow("growth between eighths") << 2.06 << 8.3 << QVariant(6.0) << QColor(255, 107, 90, 200);
        QTest::newRow("blur between sigma steps, opaque") << 2.0 << 8.3 << QVariant(6.0) << QColor(255, 107, 90);
    }
    void ringBlurKeptPaintsTheSamePicture() {
        QFETCH(double, growth);
        QFETCH(double, blur);
        QFETCH(QVariant, radius);
        QFETCH(QColor, color);
        const std::optional<double> rad = radius.isValid() ? std::optional<double>(radius.toDouble()) : std::nullopt;
        auto paint = [&](const decor::RingPainter& ring) {
            // The box is 60 x 40 at (40, 40) on a 140 x 120 canvas, which leaves 40 px on every
            // side for the growth and the blur.
            QImage img = canvas(140, 120);
            QPainter p(&img);
            p.translate(40, 40);
            ring.paint(p, {60, 40});
            return img;
        };
        decor::kept::clear();
        // The last argument turns keeping off, so this picture is blurred anew and serves as the
        // reference. The count of 1 below also shows that it left nothing in the store.
        const QImage fresh = paint(decor::RingPainter{growth, color, rad, blur, false});
        const QImage made = paint(decor::RingPainter{growth, color, rad, blur});
        QCOMPARE(decor::kept::count(), 1);
        QCOMPARE(paint(decor::RingPainter{growth, color, rad, blur}), made);
        const int diff = support::maxChannelDiff(fresh, made);
        // Up to 3 of 255 levels are allowed, since tinting a kept picture rounds differently from
        // blurring in colour. The check against a blank canvas makes sure that the ring was
        // visible at all.
        QVERIFY2(diff <= 3, qPrintable(QStringLiteral("differs by %1").arg(diff)));
        QVERIFY(support::maxChannelDiff(fresh, canvas(140, 120)) > 8);
        // Another alpha of the same colour is the same picture.
        QColor dim = color;
        dim.setAlpha(color.alpha() / 3);
        QVERIFY(support::maxChannelDiff(paint(decor::RingPainter{growth, dim, rad, blur, false}),
                                        paint(decor::RingPainter{growth, dim, rad, blur})) <= 3);
        // The alpha is not part of what tells kept pictures apart, so the dimmer ring adds none.
        // Were it part of it, a breathing glow would need a new picture for nearly every frame.
        QCOMPARE(decor::kept::count(), 1);
        decor::kept::clear();
    }

    // Pictures in use that outgrow the budget: those kept stay kept (a loop's
    // pictures come round in order, and dropping the least recently used would
    // drop each one just before it is needed); room is made from pictures no
    // loop drew lately.
    void keptPicturesInUseStayKept() {
        support::ManualClock clock;
        decor::kept::clear();
        QImage img = canvas(10, 10);
        auto draw = [&](double growth) {
            QPainter p(&img);
            decor::RingPainter{growth, QColor(0xFF1546E8), 14.0, 0}.paint(p, {1000, 1000});
        };
        const int kinds = 10;  // about 4 MB each: 40 MB against 24
        for (int i = 0; i < kinds; ++i) draw(i + 1);
        const qint64 madeFirst = decor::kept::made();
        QCOMPARE(madeFirst, qint64(kinds));
        const int keptFirst = decor::kept::count();
        // Some pictures must have been kept and some refused; otherwise the budget was not reached
        // and the rounds below would prove nothing.
        QVERIFY(keptFirst > 1 && keptFirst < kinds);
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kinds; ++i) draw(i + 1);
        // Each round remade only what was never kept.
        QCOMPARE(decor::kept::made() - madeFirst, qint64(2 * (kinds - keptFirst)));
        QVERIFY(decor::kept::bytes() <= decor::kept::kBudgetBytes);
        // Nine seconds later the old pictures are nobody's: a new one is kept in their place.
        clock_::advance(9000);
        draw(40);
        draw(40);
        // The new picture is drawn twice but made once: the first draw keeps it and the second
        // finds it, which is the + 1.
        QCOMPARE(decor::kept::made() - madeFirst, qint64(2 * (kinds - keptFirst) + 1));
        decor::kept::clear();
        QCOMPARE(decor::kept::made(), qint64(0));
    }

    // A breathing glow plays its loop from a few dozen pictures, found again in the next loop.
    void ringBlurLoopReusesPictures() {
        decor::kept::clear();
        QImage img = canvas(200, 120);
        auto playLoop = [&] {
            for (int frame = 0; frame < 200; ++frame) {
                const double k = decor::pulse(frame / 200.0);
                QPainter p(&img);
                p.translate(30, 30);
                // Alpha and blur both follow k, with the blur going from 8 to 20. Fewer than 80
                // pictures for 200 frames means that close blurs share one and that the changing
                // alpha costs none.
                decor::RingPainter{1, theme::withOpacity(QColor(0xFF1546E8), 0.15 + 0.27 * k), 14.0, 8 + 12 * k}.paint(p, {140, 44});
            }
        };
        playLoop();
        const int firstLoop = decor::kept::count();
        QVERIFY2(firstLoop > 1 && firstLoop < 80, qPrintable(QString::number(firstLoop)));
        playLoop();
        QCOMPARE(decor::kept::count(), firstLoop);
        decor::kept::clear();
    }

    void outlineAndBand() {
        QImage img = canvas(60, 30);
        QPainter p(&img);
        decor::OutlinePainter{6, Qt::white}.paint(p, {60, 30});
        decor::BandPainter{20, 20, 0, Qt::green}.paint(p, {60, 30});
        decor::BandPainter{0, 20, 0, QColor(0, 0, 255, 0)}.paint(p, {60, 30});
        p.end();
        QVERIFY(qRed(img.pixel(50, 0)) > 120);       // the top edge
        // The white outline would show in red here, while the pure green band adds no red, so one
        // pixel can answer for both painters: red 0 for the outline, strong green for the band.
        QCOMPARE(qRed(img.pixel(30, 15)), 0);         // nothing inside
        QVERIFY(qGreen(img.pixel(30, 15)) > 200);    // the band's middle
        // The band covers x 20 to 40 and fades towards its sides, so it is strong at 30 and nearly
        // gone at 21.
        QVERIFY(qGreen(img.pixel(21, 15)) < 40);     // its faded edge
        QCOMPARE(qBlue(img.pixel(10, 15)), 0);        // a transparent band paints nothing
        QCOMPARE(decor::fracClip(0.25, {80, 10}), QRectF(0, 0, 20, 10));
    }

    // ---- shimmer ----

    void shimmer() {
        Fx fx;
        auto* inner = new QWidget;
        auto* deep = new QWidget(inner);
        Shimmer s(inner);
        // The lookup starts from a widget deep inside and finds the timer of the Shimmer around
        // it, so placeholders at any depth can share one phase. A widget with no Shimmer above it
        // gets null.
        QVERIFY(Shimmer::of(deep) == s.timer());
        QWidget outside;
        QVERIFY(!Shimmer::of(&outside));
        QVERIFY(s.timer()->active());
        // -1 is outside the timer's range, so a signal that never came cannot pass for a value.
        double seen = -1;
        connect(s.timer(), &ShimmerTimer::changed, this, [&](double v) { seen = v; });
        fx.advance(350);
        QVERIFY(near(seen, 0.25));
        QVERIFY(near(s.timer()->value(), 0.25));
    }

    void shimmerInLite() {
        Fx fx;
        Perf::setLite(true);
        Shimmer s(new QWidget);
        QVERIFY(!s.timer()->active());
        // Held still, the shimmer rests at the middle of its range instead of at 0, and time
        // passing does not move it.
        QCOMPARE(s.timer()->value(), 0.5);
        fx.advance(300);
        QCOMPARE(s.timer()->value(), 0.5);
    }

    // ---- one-shot effects ----

    void entranceFade_data() {
        QTest::addColumn<bool>("lite");
        QTest::newRow("normal") << false;
        QTest::newRow("lite mode does not stop it") << true;
    }
    void entranceFade() {
        QFETCH(bool, lite);
        Fx fx;
        if (lite) Perf::setLite(true);
        auto* f = new EntranceFade(box(40, 20), 0, 16);
        Page page(f);
        QVERIFY(f->effect());
        QCOMPARE(f->effect()->opacity(), 0.0);
        // The fade is ready before the page is first shown: invisible and 16 px low. The first
        // show starts it, so there is no moment in which the child appears at full strength and
        // then vanishes.
        QCOMPARE(f->effect()->transform().dy(), 16.0);
        page.page.show();
        QVERIFY(f->running());
        fx.advance(160);
        // 160 ms is half of the run. This curve is quick at first, so progress is already about
        // 0.95, and of the 16 px less than 1 is left.
        const double e = Curve::bezier(0.2, 0.8, 0.2, 1.0)(0.5);
        QVERIFY(near(f->progress(), e));
        QVERIFY(near(f->effect()->opacity(), e));
        QVERIFY(near(f->effect()->transform().dy(), 16 * (1 - e)));
        fx.advance(200);
        QVERIFY(!f->running());
        // The effect is removed once the fade is over, so later paints of the child no longer pass
        // through it.
        QVERIFY(!f->effect());
        // Shown again later: no replay.
        f->hide();
        f->show();
        QVERIFY(!f->running());
        QVERIFY(!f->effect());
        QCOMPARE(anim::AnimClock::activeCount(), 0);
    }

    void entranceFadeUnderTheRequest() {
        Fx fx;
        fx.platform->setReduceMotion(true);
        auto* f = new EntranceFade(box(40, 20), 0, 16);
        Page page(f);
        // Under the request no effect is ever set up, so the child is fully visible from the start
        // and showing the page starts nothing.
        QVERIFY(!f->effect());
        page.page.show();
        QVERIFY(!f->running());
        QVERIFY(!f->effect());
    }

    void countUp() {
        Fx fx;
        Perf::setLite(true);  // counting is not looping motion
        auto* c = new CountUp(1'000'000, DsType::text(14), [](double v) { return QString::number(std::lround(v)); });
        Page page(c);
        page.page.show();
        QCOMPARE(c->text(), QString("0"));
        fx.advance(450);
        // 450 ms is half of the run, and by then the eased figure is about 946,000.
        const double half = 1'000'000 * Curve::bezier(0.2, 0.8, 0.2, 1.0)(0.5);
        QVERIFY(near(c->shown(), half, 1));
        c->setValue(2'000'000);
        QVERIFY(near(c->shown(), half, 1));  // counts on from the figure shown
        fx.advance(450);
        // The second run starts at about 946,000 and takes its full time again: halfway it has
        // covered 0.946 of the remaining 1,054,000 and shows about 1,943,000.
        const double mid = half + (2'000'000 - half) * Curve::bezier(0.2, 0.8, 0.2, 1.0)(0.5);
        QVERIFY(near(c->shown(), mid, 1));
        fx.advance(500);
        QCOMPARE(c->text(), QString("2000000"));
        QVERIFY(!c->running());
    }

    void countUpUnderTheRequest() {
        Fx fx;
        fx.platform->setReduceMotion(true);
        auto* c = new CountUp(1'000'000, DsType::text(14), [](double v) { return QString::number(std::lround(v)); });
        Page page(c);
        page.page.show();
        QCOMPARE(c->text(), QString("1000000"));
        // Without motion a new value replaces the text at once, also when it is far lower.
        c->setValue(5);
        QCOMPARE(c->text(), QString("5"));
        QVERIFY(!c->running());
    }

    void countUpText() {
        Fx fx;
        auto* t = new CountUpText("<b>x</b>", DsType::text(14));
        Page page(t);
        auto* label = t->findChild<QLabel*>();
        QVERIFY(label);
        // The label must show the tags as typed. With Qt's automatic format the text would be
        // taken for rich text and come out as a bold x.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(t->effect()->transform().dy(), 8.0);
    }

    void popOnChange() {
        Fx fx;
        Perf::setLite(true);  // a one-shot effect: lite mode does not hold it
        PopOnChange pop(QVariant(3), box(20, 20));
        // Setting an equal value is no change and must not start the pop, so callers may set the
        // value on every refresh.
        pop.setValue(QVariant(3));
        QVERIFY(!pop.running());
        QCOMPARE(pop.scale(), 1.0);
        pop.setValue(QVariant(4));
        QVERIFY(pop.running());
        // The pop peaks at 144 ms, 0.4 of its 360, and the 216 ms that follow bring it back to
        // exactly 1 and off the clock.
        fx.advance(144);
        QVERIFY(near(pop.scale(), 1.06));
        fx.advance(216);
        QCOMPARE(pop.scale(), 1.0);
        QVERIFY(!pop.running());
        QCOMPARE(anim::AnimClock::activeCount(), 0);
    }

    void popOnChangeUnderTheRequest() {
        Fx fx;
        fx.platform->setReduceMotion(true);
        PopOnChange pop(QVariant(3), box(20, 20));
        pop.setValue(QVariant(9));
        QVERIFY(!pop.running());
        QCOMPARE(pop.scale(), 1.0);
    }

    // A change of colours runs over its time from what shows, and is a jump when motion is held.
    void colorTween_data() {
        QTest::addColumn<QString>("still");  // "", "lite", "request"
        QTest::newRow("moving") << "";
        QTest::newRow("lite mode") << "lite";
        QTest::newRow("platform request") << "request";
    }
    void colorTween() {
        QFETCH(QString, still);
        Fx fx;
        if (still == "lite") Perf::setLite(true);
        if (still == "request") fx.platform->setReduceMotion(true);
        QWidget host;
        QList<QColor> applied;
        const QColor from(0, 0, 0, 0), to(200, 100, 50, 255);
        // The tween calls back from its constructor, so applied has to exist before it; declared
        // earlier, it also outlives the tween.
        ColorTween tween(200ms, {from}, [&](const ColorTween::Colors& c) { applied = c; }, &host);
        QCOMPARE(applied, ColorTween::Colors{from});  // the first colours at once
        tween.setTarget({to});
        if (!still.isEmpty()) {
            QVERIFY(!tween.running());
            QCOMPARE(applied, ColorTween::Colors{to});
            QCOMPARE(anim::AnimClock::activeCount(), 0);
            // A held tween is finished as soon as the target is set, so the timed steps below do
            // not apply to these rows.
            return;
        }
        QVERIFY(tween.running());
        QCOMPARE(applied, ColorTween::Colors{from});
        fx.advance(100);
        // Half of 200 ms gives half of each channel, alpha included: 200, 100 and 50 become 100,
        // 50 and 25, and 127.5 rounds to 128.
        QCOMPARE(applied, ColorTween::Colors{QColor(100, 50, 25, 128)});
        // Turned back mid-way: it starts from what shows, not from the old end.
        tween.setTarget({from});
        QCOMPARE(applied, ColorTween::Colors{QColor(100, 50, 25, 128)});
        // The way back takes the full 200 ms, although only half of the colour distance is left.
        fx.advance(200);
        QCOMPARE(applied, ColorTween::Colors{from});
        QVERIFY(!tween.running());
        // The same target again starts nothing.
        tween.setTarget({from});
        QVERIFY(!tween.running());
    }

    void pressable_data() {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("animated") << false;
        QTest::newRow("at once under the request") << true;
    }
    void pressable() {
        QFETCH(bool, reduce);
        Fx fx;
        fx.platform->setReduceMotion(reduce);
        auto* child = box(60, 30);
        auto* inner = new QWidget(child);
        inner->setGeometry(5, 5, 20, 20);
        Pressable pr(child, true, 0.94);
        // The press goes to a widget inside the child, not to the child itself, because real
        // content has children of its own that receive the mouse first.
        QTest::mousePress(inner, Qt::LeftButton);
        QVERIFY(pr.down());
        if (!reduce) {
            // The state changes with the press, but the scale only follows over 180 ms, so at this
            // moment it is still exactly 1.
            QCOMPARE(pr.scale(), 1.0);
            fx.advance(90);
            QVERIFY(pr.scale() < 1.0 && pr.scale() > 0.94);
            fx.advance(90);
        }
        QVERIFY(near(pr.scale(), 0.94));
        QTest::mouseRelease(inner, Qt::LeftButton);
        QVERIFY(!pr.down());
        if (!reduce) fx.advance(180);
        QVERIFY(near(pr.scale(), 1.0));
        // A cancelled touch lifts it as well.
        QTest::mousePress(child, Qt::LeftButton);
        QVERIFY(pr.down());
        // A touch taken over by something else, such as a scroll, ends without a release. If the
        // cancel were ignored, the child would stay pressed.
        QEvent cancel(QEvent::TouchCancel);
        QCoreApplication::sendEvent(child, &cancel);
        QVERIFY(!pr.down());
    }

    // A disabled wrapper does not listen at all, so the press changes neither its state nor its
    // scale.
    void pressableDisabledListensToNothing() {
        Fx fx;
        auto* child = box(60, 30);
        Pressable pr(child, false);
        QVERIFY(!pr.listening());
        QTest::mousePress(child, Qt::LeftButton);
        QVERIFY(!pr.down());
        QCOMPARE(pr.scale(), 1.0);
    }

    // ---- a still screen costs nothing ----

    void nothingRepaintsInLiteMode_data() {
        QTest::addColumn<bool>("lite");
        QTest::newRow("lite: no paints") << true;
        QTest::newRow("running: paints") << false;
    }
    void nothingRepaintsInLiteMode() {
        QFETCH(bool, lite);
        Fx fx;
        if (lite) Perf::setLite(true);
        QWidget page;
        page.resize(600, 300);
        auto* grid = new QGridLayout(&page);
        grid->addWidget(new Sheen(box(120, 40), Sheen::Opts{.period = 1000ms, .start = 0}), 0, 0);
        grid->addWidget(new PingRing(box(30, 30), PingRing::Opts{.period = 1000ms}), 0, 1);
        grid->addWidget(new Breath(box(120, 40), Breath::Opts{.active = true}), 0, 2);
        grid->addWidget(new Blink(box(20, 20)), 1, 0);
        grid->addWidget(new Caret(), 1, 1);
        grid->addWidget(new BreathKf(box(120, 40)), 1, 2);
        grid->addWidget(new TypeDots(Qt::white), 2, 0);
        grid->addWidget(new anim_g1::RunShine(box(120, 8)), 2, 1);
        grid->addWidget(DrawLoop::check(Qt::white, 44, 4), 2, 2);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Handles the paints that belong to showing the window before the counter exists;
        // otherwise they would be counted against lite mode.
        QCoreApplication::processEvents();
        PaintCounter count;
        for (int i = 0; i < 20; ++i) {
            // Twenty steps of 60 ms make 1200 ms, longer than the 1000 ms loops set above, and
            // events are handled after each step so that requested repaints can happen.
            fx.advance(60);
            QCoreApplication::processEvents();
        }
        // In lite mode this passes at once. Otherwise it waits up to two real seconds, since the
        // window system may deliver the paints later than the test clock moves.
        QTRY_VERIFY_WITH_TIMEOUT(lite || count.paints > 0, 2000);
        if (lite) {
            QCoreApplication::processEvents();
            QCOMPARE(count.paints, 0);
            QCOMPARE(anim::AnimClock::activeCount(), 0);
        } else {
            // Nine looping views are in the grid, and each must hold at least one place on the
            // clock.
            QVERIFY(anim::AnimClock::activeCount() >= 9);
        }
    }

    // ---- a sheet to look at ----

    void sheet() {
        // Draws a selection of the decorations in one picture for a person to judge. The only
        // thing checked is that the file could be written; it goes beside the test program, and
        // each run replaces the last one.
        Fx fx;
        // The dark theme is set for the whole process, so it has to be switched back at the end or
        // later code would draw in it.
        theme::setActiveDark(true);
        QWidget page;
        page.resize(720, 260);
        page.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(0xFF05080F));
        page.setPalette(pal);
        // An invalid size, the default, means that the widget keeps its own hint.
        auto place = [&](QWidget* w, int x, int y, QSize s = {}) {
            w->setParent(&page);
            w->move(x, y);
            w->resize(s.isValid() ? s : w->sizeHint());
        };
        auto* sheen = new Sheen(box(200, 48, QColor(0xFF3D6BFF)), Sheen::Opts{.radius = 14});
        place(sheen, 30, 30, {200, 48});
        auto* ping = new PingRing(box(40, 40, QColor(0xFF3D6BFF)), PingRing::Opts{.spread = 16, .period = 1200ms});
        place(ping, 290, 34, {40, 40});
        auto* breath = new Breath(box(200, 44, QColor(0xFF101826)), Breath::Opts{.active = true});
        place(breath, 400, 32, {200, 44});
        auto* plain = new Breath(box(60, 60, QColor(0xFF101826)), Breath::Opts{.radius = 999, .field = false, .period = 3200ms});
        place(plain, 640, 24, {60, 60});
        place(new PulseDot(std::nullopt, 14), 40, 150);
        place(DrawPath::check({44, 44}, Qt::white, 4.5), 90, 135);
        place(new Caret(), 160, 148);
        auto* fill = new FillReveal(box(60, 20, QColor(0xFF3DDC74)));
        place(fill, 200, 150, {60, 20});
        auto* run = new RunHighlight(box(200, 40, QColor(0xFF1546E8)));
        place(run, 300, 140, {200, 40});
        page.show();
        // For the ping, 2940 ms is 540 ms into its third loop of 1200, so t is 0.45, inside the
        // growing part that ends at 0.7.
        fx.advance(2940);  // the sheen's band on the button, the ping half out
        const QImage img = page.grab().toImage();
        const QString out = QDir(QCoreApplication::applicationDirPath()).filePath("decor_sheet.png");
        QVERIFY(img.save(out));
        theme::setActiveDark(false);
        qInfo("sheet: %s", qPrintable(out));
    }
};

// QTEST_MAIN creates the QApplication that widgets need and runs the slots of the class. The moc
// file is included below because a class with Q_OBJECT declared in a source file needs its
// generated code in that same source.
QTEST_MAIN(TstDecor)
#include "tst_decor.moc"
