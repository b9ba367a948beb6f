// The POS desk's search tab with 50 000 products loaded, as the debounce runs
// it after a pause in typing: the loaded products matched here (one letter,
// which the service is not asked for) and the frame that shows them, 1280
// wide. The baseline is the frame of the same tab repainted with nothing
// changed.
#include "core/api.h"
#include "core/json.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_search.h"
#include "screens/pos/pos_search_state.h"

#include "ratio.h"
#include "screen_host.h"
#include "stock_data.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

namespace {

std::unique_ptr<support::StubService> g_service;

struct Search {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PosController controller;
    PosSearch* view = nullptr;
    Search() {
        support::await(controller.load());
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        view = new PosSearch(&controller, {});
        lay->addWidget(view);
        window->resize(1280, 736);
        window->show();
        bench::frame();
    }
    void run(const QString& text) {
        view->state()->edited(text);
        auto task = view->state()->run();
        bench::frame();
    }
};

void BM_Baseline_Repaint(benchmark::State& state) {
    Search s;
    for (auto _ : state) {
        s.window->update();
        s.window->repaint();
        bench::frame();
    }
}

// Between two letters: every run matches the whole list again.
void BM_Run_OneLetter(benchmark::State& state) {
    Search s;
    bool y = false;
    for (auto _ : state) {
        y = !y;
        s.run(y ? QStringLiteral("y") : QStringLiteral("s"));
        if (s.view->state()->results().isEmpty()) state.SkipWithError("the search found nothing");
    }
}

BENCHMARK(BM_Baseline_Repaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Run_OneLetter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    bench::offscreenPlatform();
    QApplication app(argc, argv);
    bench::ScreenHost host(bench::kNowMs);
    g_service = std::make_unique<support::StubService>();
    g_service->start();
    const Json rows = bench::productRows();
    g_service->onJson("GET", "/products", rows);
    g_service->onJson("GET", "/shifts/current", {{"shift", nullptr}});
    Api::setBaseEndpoint(g_service->base());
    Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("bench")); };
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_Repaint/process_time",
                                   .title = "50 000 products, one search run and its frame",
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_service.reset();
    return 0;
}
