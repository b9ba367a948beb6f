// The purchase order composer with 2 000 reorder suggestions, as the user and
// the server drive it: a reload merged into the lines being composed, a tick
// and a typed quantity, each followed by the frame that shows it, at the phone
// (390) and desk (1280) widths. The baseline is the frame of the same screen
// repainted with nothing changed.

#include "screens/suppliers/order_rows.h"
#include "screens/suppliers/orders_screen.h"

#include "ratio.h"
#include "screen_host.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int64_t kBenchNowMs = 1'765'000'000'000;

// Four suppliers and the unassigned, in the server's order; `round` moves the quantities.
QList<OrderSuggestion> suggestions(int round) {
    static const char* names[] = {"Coca-Cola Ichimliklari", "Oq Non zavodi", "Toshkent sut kombinati", "Nestle O‘zbekiston"};
    Json list = Json::array();
    for (int i = 1; i <= 2000; ++i) {
        const int g = i % 5;
        Json sid = g == 4 ? Json(nullptr) : Json(g + 1);
        Json sname = g == 4 ? Json(nullptr) : Json(names[g]);
        list.push_back({{"id", i}, {"name", "Mahsulot " + std::to_string(i) + (i % 3 ? " 1 l" : " (katta qadoq, 12 dona)")},
                        {"unit", i % 4 ? "dona" : "kg"}, {"suggest_qty", (i + round) % 17}, {"stock", i % 7},
                        {"sold30", (i * 13) % 90}, {"cost_price", 1000 + i}, {"supplier_id", sid}, {"supplier_name", sname}});
    }
    return models::mapList<OrderSuggestion>(list);
}

struct Composer {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    OrdersScreen* screen = nullptr;
    explicit Composer(int width) {
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        screen = new OrdersScreen(false);
        lay->addWidget(screen);
        window->resize(width, 900);
        window->show();
        bench::frame();
        screen->state()->applySuggest(suggestions(0));
        bench::frame();
    }
};

int width(const benchmark::State& state) { return state.range(0) ? 1280 : 390; }

void BM_Baseline_Repaint(benchmark::State& state) {
    Composer c(width(state));
    for (auto _ : state) {
        c.window->update();
        c.window->repaint();
        bench::frame();
    }
}

// The server's answer again, every quantity moved: the lines keep theirs, the rows repaint.
void BM_ReloadMerge(benchmark::State& state) {
    Composer c(width(state));
    const QList<OrderSuggestion> a = suggestions(1), b = suggestions(2);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        c.screen->state()->applySuggest(flip ? a : b);
        bench::frame();
    }
}

void BM_Tick(benchmark::State& state) {
    Composer c(width(state));
    for (auto _ : state) {
        c.screen->state()->_toggle(1000);
        bench::frame();
    }
}

// One key in the quantity field of a row down the list.
void BM_Keystroke(benchmark::State& state) {
    Composer c(width(state));
    QLineEdit* e = c.screen->rowsView()->openEditor(1001);
    if (!e) {
        state.SkipWithError("no editor on the row");
        return;
    }
    e->setFocus();
    bool grow = false;
    for (auto _ : state) {
        grow = !grow;
        if (grow) e->insert(QStringLiteral("5"));
        else e->backspace();
        bench::frame();
    }
}

void layouts(benchmark::internal::Benchmark* b) {
    b->ArgName("desk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Baseline_Repaint)->Apply(layouts);
BENCHMARK(BM_ReloadMerge)->Apply(layouts);
BENCHMARK(BM_Tick)->Apply(layouts);
BENCHMARK(BM_Keystroke)->Apply(layouts);

} // namespace

int main(int argc, char** argv) {
    bench::offscreenPlatform();
    QApplication app(argc, argv);
    bench::ScreenHost host(kBenchNowMs);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_Repaint/desk:0/process_time",
                                   .title = "2 000 suggestions, one change and its frame",
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
