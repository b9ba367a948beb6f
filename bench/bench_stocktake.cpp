// The stocktake's counting page with 50 000 products as the user drives it: a
// keystroke in its search, each followed by the frame that shows the result,
// at the phone (390) and desk (1280) widths. The baseline is the frame of the
// same page repainted with nothing changed; the goal of every change is one
// 60 Hz frame.
#include "core/json.h"
#include "core/models/goods.h"
#include "screens/inventory/stocktake.h"
#include "screens/inventory/stocktake_state.h"
#include "ui/inputs/fields.h"

#include "ratio.h"
#include "screen_host.h"
#include "stock_data.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// The JSON is parsed and mapped once, on the first call. That call comes from a Count constructor,
// ahead of the timed loop, and later cases share the same list.
const QList<Product>& products() {
    static const QList<Product> list = [] {
        const std::string& text = bench::productListText();
        const auto parsed = json::parse(text.data(), text.data() + text.size());
        return models::mapList<Product>(*parsed);
    }();
    return list;
}

// The window owns the page through its layout, so the raw page pointer is good for as long as the
// Count lives. The constructor runs one frame itself, which keeps the first layout and paint out
// of the timings.
struct Count {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    StocktakePage* page = nullptr;
    explicit Count(int width) {
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        page = new StocktakePage(products(), 0, false);
        lay->addWidget(page);
        window->resize(width, 800);
        window->show();
        bench::frame();
    }
    QLineEdit* field() const { return page->searchField()->edit(); }
    // Puts the search into a known starting state. The cursor goes to the end with nothing
    // selected, so the insert or backspace that follows changes one character there. The closing
    // frame works off the pending repaint, which would otherwise be charged to the measured
    // keystroke.
    void typed(const QString& text) {
        field()->setText(text);
        field()->setFocus();
        field()->end(false);
        bench::frame();
    }
};

int width(const benchmark::State& state) { return state.range(0) ? 1280 : 390; }

void BM_Baseline_Repaint(benchmark::State& state) {
    Count c(width(state));
    for (auto _ : state) {
        c.window->update();
        // repaint() paints at once instead of waiting for the event loop, so each iteration really
        // paints although nothing changed.
        c.window->repaint();
        bench::frame();
    }
}

// From an empty search to "y", a letter found in three of the ten generated names, or 15 000 of
// the 50 000 products. Resetting the text is left out of the timing.
void BM_Keystroke_First(benchmark::State& state) {
    Count c(width(state));
    for (auto _ : state) {
        state.PauseTiming();
        c.typed(QString());
        state.ResumeTiming();
        c.field()->insert(QStringLiteral("y"));
        bench::frame();
    }
}

// From "yo" to "yog". Both occur in one of the ten generated names, or 5 000 products.
void BM_Keystroke_Narrowing(benchmark::State& state) {
    Count c(width(state));
    for (auto _ : state) {
        state.PauseTiming();
        c.typed(QStringLiteral("yo"));
        state.ResumeTiming();
        c.field()->insert(QStringLiteral("g"));
        bench::frame();
    }
}

// The reverse step, from "yog" back to "yo", with the full word restored off the clock before each
// iteration.
void BM_Keystroke_Backspace(benchmark::State& state) {
    Count c(width(state));
    for (auto _ : state) {
        state.PauseTiming();
        c.typed(QStringLiteral("yog"));
        state.ResumeTiming();
        c.field()->backspace();
        bench::frame();
    }
}

// A count comes back from the service: the marks change by one, and the page with them.
void BM_MarkChanged(benchmark::State& state) {
    Count c(width(state));
    // The generated row at index 25 000 carries id 25 001, which is in the middle of the list.
    const int64_t id = products()[25'000].id().value_or(0);
    bool marked = false;
    for (auto _ : state) {
        // Flipping the flag makes each session differ from the one before: the first iteration
        // sets the mark, the second clears it. The reported time therefore averages both
        // directions.
        marked = !marked;
        c.page->state()->applySession({marked ? stocktake::Marks().with(id, 3) : stocktake::Marks(), 0, {}});
        bench::frame();
    }
}

// Argument 0 is the phone width and 1 the desk width. The argument name and the process clock both
// become part of the case name, as in "BM_Baseline_Repaint/desk:0/process_time", and the baseline
// given in main must match that spelling.
void layouts(benchmark::internal::Benchmark* b) {
    b->ArgName("desk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Baseline_Repaint)->Apply(layouts);
BENCHMARK(BM_Keystroke_First)->Apply(layouts);
BENCHMARK(BM_Keystroke_Narrowing)->Apply(layouts);
BENCHMARK(BM_Keystroke_Backspace)->Apply(layouts);
BENCHMARK(BM_MarkChanged)->Apply(layouts);

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which reads the platform from the environment when it is
    // constructed.
    bench::offscreenPlatform();
    QApplication app(argc, argv);
    bench::ScreenHost host(bench::kNowMs);
    benchmark::Initialize(&argc, argv);
    // The ratios of the desk cases are also taken against the phone repaint, as there is one
    // baseline for the whole table.
    bench::RatioReporter reporter({.baseline = "BM_Baseline_Repaint/desk:0/process_time",
                                   .title = "50 000 products to count, one keystroke and its frame",
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
