// The scanner's key filter sees every key press of the application. Measured
// as the cost of delivering one key event with the filter installed and a
// listener active, against the same delivery without it.

#include "core/clock.h"
#include "ui/scanner/hardware_scanner.h"
#include "ui/scanner/scan_listener.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

struct Window {
    QWidget window;
    QWidget* target = nullptr;
    HardwareScanListener* listener = nullptr;

    explicit Window(bool withScanner) {
        auto* content = new QWidget;
        target = new QWidget(content);
        target->setFocusPolicy(Qt::StrongFocus);
        (new QVBoxLayout(content))->addWidget(target);
        auto* lay = new QVBoxLayout(&window);
        if (withScanner) {
            listener = new HardwareScanListener(content, [](const QString& c) { benchmark::DoNotOptimize(c.size()); });
            lay->addWidget(listener);
        } else {
            lay->addWidget(content);
        }
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        target->setFocus();
        QApplication::processEvents();
    }
};

void deliver(QWidget* target, int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

const QString kDigits = QStringLiteral("4780001234567");

// One key (press and release) per iteration; gapMs apart on the manual clock;
// an Enter after every 13 keys.
void run(benchmark::State& state, bool withScanner, int gapMs) {
    clock_::setManual(1'765'800'000'000LL, 0);
    HardwareScanner::reset();
    Window w(withScanner);
    int i = 0;
    for (auto _ : state) {
        clock_::advance(gapMs);
        if (++i % 14 == 0) deliver(w.target, Qt::Key_Return, QStringLiteral("\r"));
        else deliver(w.target, Qt::Key_0 + kDigits[i % 13].digitValue(), kDigits.mid(i % 13, 1));
        // Keeps the same code from being a double read every time.
        if (i % 1400 == 0) clock_::advance(2000);
    }
    state.SetItemsProcessed(state.iterations());
    clock_::reset();
}

void BM_KeyWithoutScanner(benchmark::State& s) { run(s, false, 100); }
void BM_KeyWithScanner_Typing(benchmark::State& s) { run(s, true, 100); }
void BM_KeyWithScanner_Burst(benchmark::State& s) { run(s, true, 5); }

BENCHMARK(BM_KeyWithoutScanner);
BENCHMARK(BM_KeyWithScanner_Typing);
BENCHMARK(BM_KeyWithScanner_Burst);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_KeyWithoutScanner",
                                   .title = "one key (press and release)",
                                   .clock = bench::RatioReporter::Clock::Cpu});
    reporter.after = [](const bench::RatioReporter& r) {
        const auto base = r.ns("BM_KeyWithoutScanner");
        if (!base) return;
        for (const char* name : {"BM_KeyWithScanner_Typing", "BM_KeyWithScanner_Burst"})
            if (const auto ns = r.ns(name)) std::printf("%s: the filter adds %.2f us per key\n", name, (*ns - *base) / 1000.0);
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
