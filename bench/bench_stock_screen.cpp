// The stock screen with 50 000 products as the user drives it: a tap on a
// filter chip and a keystroke in its search, each followed by the frame that
// shows the result, in the phone list (390 wide) and the desk table (1280
// wide). The baseline is the frame of the same screen repainted with nothing
// changed; the goal of every change is one 60 Hz frame.

#include "core/models/goods.h"
#include "screens/inventory/inventory_screen.h"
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

const QList<Product>& products() {
    static const QList<Product> list = [] {
        const std::string& text = bench::productListText();
        const auto parsed = json::parse(text.data(), text.data() + text.size());
        return models::mapList<Product>(*parsed);
    }();
    return list;
}

// The screen loaded with the products, shown at a width.
struct Stock {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    InventoryScreen* screen = nullptr;
    explicit Stock(int width) {
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        screen = new InventoryScreen(QStringLiteral("stock-0"), std::nullopt, {.autoLoad = false});
        lay->addWidget(screen);
        window->resize(width, 800);
        window->show();
        bench::frame();
        screen->applyProducts(products());
        bench::frame();
    }
    QLineEdit* field() const { return screen->searchField()->edit(); }
    // A keystroke as the field takes it (the scanner listener holds back keys
    // sent straight to it, which would leave the change outside the timing).
    void key(const QString& text) {
        if (text.isEmpty()) field()->backspace();
        else field()->insert(text);
    }
    void typed(const QString& text) {
        screen->setQuery(text);
        field()->setFocus();
        field()->end(false);
        bench::frame();
    }
};

int width(const benchmark::State& state) { return state.range(0) ? 1280 : 390; }

void BM_Baseline_Repaint(benchmark::State& state) {
    Stock s(width(state));
    for (auto _ : state) {
        s.window->update();
        s.window->repaint();
        bench::frame();
    }
}

// Between "Hammasi" and "Kam qolgan": every tap changes the list.
void BM_ChipTap(benchmark::State& state) {
    Stock s(width(state));
    bool low = false;
    for (auto _ : state) {
        low = !low;
        s.screen->setFilter(low ? QStringLiteral("low") : QStringLiteral("all"));
        bench::frame();
    }
}

// The first letter in an empty field: the whole list is searched.
void BM_Keystroke_First(benchmark::State& state) {
    Stock s(width(state));
    for (auto _ : state) {
        state.PauseTiming();
        s.typed(QString());
        state.ResumeTiming();
        s.key(QStringLiteral("y"));
        bench::frame();
        if (s.screen->picks().query != QStringLiteral("y")) state.SkipWithError("the keystroke did not reach the search");
    }
}

// A letter that narrows what is shown ("yo" to "yog").
void BM_Keystroke_Narrowing(benchmark::State& state) {
    Stock s(width(state));
    for (auto _ : state) {
        state.PauseTiming();
        s.typed(QStringLiteral("yo"));
        state.ResumeTiming();
        s.key(QStringLiteral("g"));
        bench::frame();
        if (s.screen->picks().query != QStringLiteral("yog")) state.SkipWithError("the keystroke did not reach the search");
    }
}

// A backspace that widens it again ("yog" to "yo").
void BM_Keystroke_Backspace(benchmark::State& state) {
    Stock s(width(state));
    for (auto _ : state) {
        state.PauseTiming();
        s.typed(QStringLiteral("yog"));
        state.ResumeTiming();
        s.key(QString());
        bench::frame();
        if (s.screen->picks().query != QStringLiteral("yo")) state.SkipWithError("the keystroke did not reach the search");
    }
}

void layouts(benchmark::internal::Benchmark* b) {
    b->ArgName("desk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Baseline_Repaint)->Apply(layouts);
BENCHMARK(BM_ChipTap)->Apply(layouts);
BENCHMARK(BM_Keystroke_First)->Apply(layouts);
BENCHMARK(BM_Keystroke_Narrowing)->Apply(layouts);
BENCHMARK(BM_Keystroke_Backspace)->Apply(layouts);

} // namespace

int main(int argc, char** argv) {
    bench::offscreenPlatform();
    QApplication app(argc, argv);
    bench::ScreenHost host(bench::kNowMs);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_Repaint/desk:0/process_time",
                                   .title = "50 000 products, one change and its frame",
                                   .unitNs = 1e6,
                                   .unitName = "ms",
                                   .note = [](const std::string&, double ns) -> std::string {
                                       return ns >= 16.0e6 ? "   OVER ONE 60 Hz FRAME" : "";
                                   }});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
