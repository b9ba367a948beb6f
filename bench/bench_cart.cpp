// Adding a line to a long cart on the sale screen: a cart of 200 lines, then
// a product new to it or one already in it, as a search result's tap adds it,
// followed by the frame that shows the cart; in the phone arrangement (390
// wide) and the wide one (1280). The baseline is the frame of the same screen
// repainted with nothing changed; the goal of an add is one 60 Hz frame.

#include "core/api.h"
#include "core/carts/carts.h"
#include "core/models/goods.h"
#include "screens/kassa/sale_mode.h"

#include "ratio.h"
#include "screen_host.h"
#include "stock_data.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kLines = 200;

const QList<Product>& products() {
    static const QList<Product> list = [] {
        Json rows = bench::productRows(2000);
        // Enough in stock for every add of a run.
        for (Json& r : rows) r["stock"] = 1'000'000;
        return models::mapList<Product>(rows);
    }();
    return list;
}

struct Sale {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SaleMode* sale = nullptr;
    explicit Sale(int width) {
        CartState st = carts::emptyCartState();
        for (int i = 0; i < kLines; ++i) st.carts.first().lines.push_back(CartLine(products()[i], 1));
        Carts::save(st);
        Store::flush();
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        sale = new SaleMode;
        lay->addWidget(sale);
        window->resize(width, 800);
        window->show();
        bench::frame();
        sale->state()->setPcAll_(products());
        bench::frame();
    }
    ~Sale() {
        window.reset();
        bench::frame();
        Store::flush();
    }
    void add(const Product& p) {
        auto t = sale->state()->_addToCart(p);
        bench::frame();
    }
};

int width(const benchmark::State& state) { return state.range(0) ? 1280 : 390; }

void BM_Baseline_Repaint(benchmark::State& state) {
    Sale s(width(state));
    for (auto _ : state) {
        s.window->update();
        s.window->repaint();
        bench::frame();
    }
}

// A product the cart does not hold yet: a new line on top. Taken out again
// outside the timing, so that every add meets 200 lines.
void BM_Add_NewProduct(benchmark::State& state) {
    Sale s(width(state));
    const Product& fresh = products()[kLines + 1];
    for (auto _ : state) {
        s.add(fresh);
        state.PauseTiming();
        s.sale->state()->editCarts_().active()->lines.removeLast();
        s.sale->state()->_commit();
        bench::frame();
        state.ResumeTiming();
    }
}

// One more of a product the cart holds: its line's quantity.
void BM_Add_InCart(benchmark::State& state) {
    Sale s(width(state));
    const Product& held = products()[kLines / 2];
    for (auto _ : state) s.add(held);
}

// What an add spends on the store: the 200 lines written as the one document
// (the file itself is written on the store's own thread).
void BM_SaveStore(benchmark::State& state) {
    CartState st = carts::emptyCartState();
    for (int i = 0; i < kLines; ++i) st.carts.first().lines.push_back(CartLine(products()[i], 1));
    for (auto _ : state) Carts::save(st);
    Store::flush();
}

void layouts(benchmark::internal::Benchmark* b) {
    b->ArgName("desk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Baseline_Repaint)->Apply(layouts);
BENCHMARK(BM_Add_NewProduct)->Apply(layouts);
BENCHMARK(BM_Add_InCart)->Apply(layouts);
BENCHMARK(BM_SaveStore)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::offscreenPlatform();
    QApplication app(argc, argv);
    bench::ScreenHost host(bench::kNowMs);
    // Nothing answers here: the screen's own loads fail at once and change nothing of the cart.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_Repaint/desk:0/process_time",
                                   .title = "a cart of 200 lines, one add and its frame",
                                   .unitNs = 1e6,
                                   .unitName = "ms",
                                   .note = [](const std::string&, double ns) -> std::string {
                                       return ns >= 16.0e6 ? "   OVER ONE 60 Hz FRAME" : "";
                                   }});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
