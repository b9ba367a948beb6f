// A running loop asks for frames only while its view can be seen: a hidden
// view, a hidden page around it, a minimised or closed window and lite mode
// all leave the clock without subscribers, and the loop goes on from where it
// stopped once it can be seen again. A still view, once painted, is not
// painted again. Loops alone take half the frame rate of a one-shot effect.
#include "support/anim_fixture.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/ds_controls.h"
#include "ui/perf.h"

#include <QtTest>

using namespace std::chrono_literals;

class TstAnimSight : public QObject {
    Q_OBJECT

    // Collects the regions a widget is asked to paint.
    struct PaintSpy : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
                ++paints;
            }
            return false;
        }
    };

private slots:
    void outOfSightAsksNoFrames_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("view hidden") << "view";
        QTest::newRow("page around it hidden") << "page";
        QTest::newRow("window minimised") << "minimised";
        QTest::newRow("window closed") << "closed";
        QTest::newRow("lite mode") << "lite";
    }
    void outOfSightAsksNoFrames() {
        QFETCH(QString, how);
        support::AnimFx fx;
        QWidget window;
        window.resize(240, 120);
        auto* page = new QWidget(&window);
        page->resize(240, 120);
        auto* view = new QWidget(page);
        view->resize(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int frames = 0;
        anim::Loop loop(view, 1000ms, [&](double) { ++frames; });
        QVERIFY(loop.inSight());
        QCOMPARE(anim::AnimClock::activeCount(), 1);
        fx.advance(200);
        QVERIFY(frames > 0);

        auto apply = [&](bool away) {
            if (how == "view") view->setVisible(!away);
            else if (how == "page") page->setVisible(!away);
            else if (how == "minimised") away ? window.showMinimized() : window.showNormal();
            else if (how == "closed") window.setVisible(!away);
            else Perf::setLite(away);
        };
        apply(true);
        QCoreApplication::processEvents();
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        QVERIFY(!loop.timerActive());
        const int seen = frames;
        fx.advance(300);
        fx.advance(300);
        QCOMPARE(frames, seen);  // not one frame while away
        // Out of sight it still runs and holds its place; lite mode shows the rest frame.
        QCOMPARE(loop.running(), how != "lite");
        QVERIFY(support::near(loop.t(), how == "lite" ? 0.0 : 0.2));

        apply(false);
        QCoreApplication::processEvents();
        QCOMPARE(anim::AnimClock::activeCount(), 1);
        fx.advance(100);
        QVERIFY(frames > seen);
        QVERIFY(support::near(loop.t(), 0.3));
    }

    // A view built for a page that is not shown yet waits; shown, it runs.
    void startsWhenFirstShown() {
        support::AnimFx fx;
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = new QWidget(&window);
        page->hide();
        int frames = 0;
        anim::Loop loop(page, 1000ms, [&](double) { ++frames; });
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        const int built = frames;
        fx.advance(500);
        QCOMPARE(frames, built);
        page->show();
        QCOMPARE(anim::AnimClock::activeCount(), 1);
        fx.advance(100);
        QVERIFY(frames > built);
    }

    // The clock's ticker: loops alone draw at the slower loop rate (at the
    // full rate an idle window of breathing glows kept a core busy); a
    // one-shot effect asks for the full rate only while it runs.
    void loopsAloneTickAtTheLoopRate() {
        support::AnimFx fx;
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto interval = [] {
            auto* timer = anim::AnimClock::instance().findChild<QTimer*>();
            return timer ? timer->interval() : -1;
        };
        anim::Loop a(&window, 2000ms, [](double) {});
        anim::Loop b(&window, 3000ms, [](double) {});
        QCOMPARE(anim::AnimClock::activeCount(), 2);
        QCOMPARE(interval(), 33);
        decor::OneShot press(180ms, [](double) {}, &window);
        press.start();
        QCOMPARE(interval(), 16);
        fx.advance(100);
        fx.advance(100);
        QVERIFY(!press.running());
        QCOMPARE(interval(), 33);
        Perf::setLite(true);  // no loop left: a one-shot alone runs at the full rate
        QCOMPARE(anim::AnimClock::activeCount(), 0);
        press.start();
        QCOMPARE(interval(), 16);
        press.stop();
        Perf::setLite(false);
        QCOMPARE(interval(), 33);
    }

    // A button with an icon sets the icon's colour as it paints; the same
    // colour again must not ask for another paint (which repainted the button,
    // and so on, for as long as it was shown).
    void stillButtonIsPaintedOnce() {
        support::AnimFx fx;
        QWidget window;
        window.resize(240, 100);
        auto* button = new DsButton(QStringLiteral("Kodni olish"), [] {}, DsButtonKind::primary, &window);
        button->setIcon(QStringLiteral("arrow_forward"));
        button->setGeometry(10, 10, 200, 52);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        PaintSpy spy;
        button->installEventFilter(&spy);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        QCOMPARE(spy.paints, 0);
        button->removeEventFilter(&spy);
    }
};

QTEST_MAIN(TstAnimSight)
#include "tst_anim_sight.moc"
