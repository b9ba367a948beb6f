// Cost of one display frame on a screen holding 50 running decorations (ten
// kinds, five of each: sheens, pings, breathing glows, field breaths, spinners,
// typing dots, bar shines, lasers, drawn rings and check marks), against a
// baseline of the same screen with 50 plain boxes all repainted on every frame.
// A frame is one tick of the shared clock followed by the repaint of what
// changed; the CPU time of the whole process is compared, so that work handed
// to pooled threads (the offscreen window's flush) counts too. The same screen
// under the platform's request to disable animations (which lite mode follows
// when the user has not chosen) shows that a still screen costs next to nothing.

#include "core/clock.h"
#include "core/platform/appearance_source.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf_decor.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QPainter>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr int kCount = 50;

QWidget* plainBox(int w, int h) {
    auto* b = new QWidget;
    b->setFixedSize(w, h);
    b->setAutoFillBackground(true);
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xFF1546E8));
    b->setPalette(p);
    return b;
}

KfSpec laserSpec() {
    KfSpec s;
    s.period = 2600ms;
    s.ty = anim::Track{{0, 0}, {0.5, 30}, {1, 0}};
    return s;
}

KfSpec ringSpec() {
    KfSpec s;
    s.period = 7s;
    s.curve = anim::Curve::bezier(0.65, 0, 0.35, 1);
    s.draw = anim::Track{{0, 1}, {0.62, 1}, {0.66, 0}, {1, 1}};
    return s;
}

QWidget* decoration(int i) {
    switch (i % 10) {
    case 0: return new Sheen(plainBox(140, 44), Sheen::Opts{.period = 1200ms, .start = 0.0});
    case 1: return new PingRing(plainBox(36, 36), PingRing::Opts{.spread = 12, .period = 1200ms});
    case 2: return new BreathKf(plainBox(140, 44), GlowWidget::Opts{.radius = 14});
    case 3: return new Breath(plainBox(140, 44), Breath::Opts{.active = true});
    case 4: return new Spin(plainBox(24, 24));
    case 5: return new TypeDots(Qt::white);
    case 6: return new anim_g1::RunShine(plainBox(140, 8));
    case 7: {
        auto* l = new Laser(laserSpec(), Laser::Opts{.inset = 8});
        l->setFixedSize(140, 44);
        return l;
    }
    case 8: return new RingDraw(0.7, 44, ringSpec(), RingDraw::Opts{});
    default: return DrawLoop::check(Qt::white, 44, 4.5);
    }
}

// A shown screen of 50 cells in a grid; frames come from the manual clock.
struct Screen {
    std::unique_ptr<QWidget> page;
    Screen(bool decorated, bool still, int kind = -1) {
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(true, still));
        page = std::make_unique<QWidget>();
        page->resize(1000, 640);
        auto* grid = new QGridLayout(page.get());
        grid->setSpacing(24);
        for (int i = 0; i < kCount; ++i)
            grid->addWidget(decorated ? decoration(kind >= 0 ? kind : i) : plainBox(140, 44), i / 5, i % 5, Qt::AlignCenter);
        page->show();
        QCoreApplication::processEvents();
    }
    ~Screen() {
        page.reset();
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
    }
    void frame() {
        anim::AnimClock::advance(16);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// The baseline: the same 50 cells as plain boxes, each repainted on every
// frame, so that the window's own cost of a changing frame is counted alike.
void BM_Baseline_RepaintedBoxes(benchmark::State& state) {
    Screen s(false, false);
    const auto boxes = s.page->findChildren<QWidget*>();
    for (auto _ : state) {
        for (QWidget* b : boxes) b->update();
        s.frame();
    }
}

// Nothing changes: the window does no work at all.
void BM_PlainBoxesUnchanged(benchmark::State& state) {
    Screen s(false, false);
    for (auto _ : state) s.frame();
}

void BM_Frame_50Decorations(benchmark::State& state) {
    Screen s(true, false);
    state.counters["loops"] = anim::AnimClock::activeCount();
    for (auto _ : state) s.frame();
}

// Only the tick: every decoration samples its tracks and compares its painter.
void BM_Tick_50Decorations(benchmark::State& state) {
    Screen s(true, false);
    for (auto _ : state) anim::AnimClock::advance(16);
    QCoreApplication::processEvents();
}

void BM_Frame_50Still(benchmark::State& state) {
    Screen s(true, true);
    state.counters["loops"] = anim::AnimClock::activeCount();
    for (auto _ : state) s.frame();
}

// 50 decorations of one kind (0 sheen ... 9 check mark), to see which kind costs what.
void BM_Frame_50OfKind(benchmark::State& state) {
    Screen s(true, false, int(state.range(0)));
    for (auto _ : state) s.frame();
}

// The glow painter alone: one breathing glow (inner ring and outer halo) at
// mid-loop, with its masks kept or worked out afresh as every frame did before
// masks were kept.
void paintOneBreathGlow(benchmark::State& state, bool cached) {
    QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
    const auto sampled = Glows::bsBreath().at(0.5);
    const ShadowPainter outer{sampled, 14.0, false, cached}, inner{sampled, 14.0, true, cached};
    for (auto _ : state) {
        QPainter p(&img);
        p.translate(80, 78);
        outer.paint(p, {140, 44});
        inner.paint(p, {140, 44});
    }
}

// The glow through its loop at 60 frames a second: after the first loop every frame finds its mask.
void BM_Paint_BreathGlowLoop(benchmark::State& state) {
    QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
    const GlowSpec& spec = Glows::bsBreath();
    const int frames = int(spec.period.count() / 16);
    int i = 0;
    for (auto _ : state) {
        const auto sampled = spec.at(double(i++ % frames) / frames);
        QPainter p(&img);
        p.translate(80, 78);
        ShadowPainter{sampled, 14.0, false}.paint(p, {140, 44});
        ShadowPainter{sampled, 14.0, true}.paint(p, {140, 44});
    }
}

BENCHMARK(BM_Baseline_RepaintedBoxes)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(paintOneBreathGlow, cached, true)->Name("BM_Paint_OneBreathGlow")->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(paintOneBreathGlow, uncached, false)->Name("BM_Paint_OneBreathGlowUncached")->MeasureProcessCPUTime();
BENCHMARK(BM_Paint_BreathGlowLoop)->MeasureProcessCPUTime();
BENCHMARK(BM_PlainBoxesUnchanged)->MeasureProcessCPUTime();
BENCHMARK(BM_Frame_50OfKind)->DenseRange(0, 9)->MeasureProcessCPUTime();
BENCHMARK(BM_Frame_50Decorations)->MeasureProcessCPUTime();
BENCHMARK(BM_Tick_50Decorations)->MeasureProcessCPUTime();
BENCHMARK(BM_Frame_50Still)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Repaint as soon as asked, not on the platform's next frame, so that one
    // iteration holds one whole frame.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    // Frames come from the manual clock, so that every iteration is one frame.
    clock_::setManual(1'765'800'000'000LL, 0);
    anim::AnimClock::setManual(true);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_RepaintedBoxes",
                                   .title = "one frame",
                                   .clock = bench::RatioReporter::Clock::Cpu,
                                   .note = [](const std::string& name, double ns) -> std::string {
                                       if (ns >= 16.0e6) return "   OVER ONE 60 Hz FRAME";
                                       // Measured as process time, the case is named "<function>/process_time".
                                       if (name.rfind("BM_Frame_50Decorations/", 0) == 0 && ns > 2.0e6)
                                           return "   over 2 ms";
                                       return {};
                                   }});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
