// Parsing and reading a large product list: our JSON path against
// QJsonDocument on the same bytes. Prints the ratio.
#include "core/json.h"
#include "core/json_view.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray& productsAnswer() {
    // Both cases parse these same bytes, made once, so neither the generation nor a difference in
    // input enters the ratio.
    static const QByteArray bytes = [] {
        Json list = Json::array();
        for (int i = 0; i < 50000; ++i) {
            // Fields that the loops never read, such as the cost given as text and the nested
            // barcodes array, still have to be parsed by both sides.
            list.push_back({{"id", i + 1},
                            {"name", "Mahsulot " + std::to_string(i)},
                            {"barcode", std::to_string(4780000000000LL + i)},
                            {"price", 12500 + i % 1000},
                            {"cost", "9800.50"},
                            {"stock", (i % 7) * 1.5},
                            {"unit", "dona"},
                            {"category", i % 3 ? "Oziq-ovqat" : "Ichimlik"},
                            {"active", true},
                            {"barcodes", Json::array({std::to_string(i)})}});
        }
        return QByteArray::fromStdString(list.dump());
    }();
    return bytes;
}

// Adds no fields of its own: values are looked up by key through JsonView when asked for, so the
// reading is part of what is timed.
struct Product : JsonView {
    explicit Product(const JsonView& v) : JsonView(v) {}
};

void BM_OurParseAndRead(benchmark::State& state) {
    const QByteArray& bytes = productsAnswer();
    for (auto _ : state) {
        auto parsed = json::parse(bytes);
        // The document can be given away because each iteration parses a new one.
        auto list = models::mapList<Product>(std::move(*parsed));
        double sum = 0;
        // Reads the same four fields as the QJsonDocument loop; a change here needs the same
        // change there. Row 0 adds 12500 + 0 + 1 + 10, the last being the length of "Mahsulot 0".
        for (const auto& p : list) sum += p.n("price") + p.n("stock") + double(p.i("id")) + p.s("name").size();
        // Using the sum keeps the compiler from dropping the reads as dead code.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_QJsonBaseline(benchmark::State& state) {
    const QByteArray& bytes = productsAnswer();
    for (auto _ : state) {
        const QJsonArray arr = QJsonDocument::fromJson(bytes).array();
        double sum = 0;
        for (const auto& v : arr) {
            const QJsonObject o = v.toObject();
            sum += o.value("price").toDouble() + o.value("stock").toDouble() + o.value("id").toDouble() +
                   o.value("name").toString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Each case is repeated for at least one second, which steadies the mean of a parse this long.
BENCHMARK(BM_QJsonBaseline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurParseAndRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_QJsonBaseline",
                                   .title = "parse and read 50 000 products",
                                   .clock = bench::RatioReporter::Clock::Real,
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    reporter.after = [](const bench::RatioReporter& r) {
        const auto base = r.ns("BM_QJsonBaseline"), ours = r.ns("BM_OurParseAndRead");
        // A case left out by a benchmark filter has no figure, so both are checked, and a zero
        // baseline is never divided by. With 200 ms for the baseline and 300 ms for ours it prints
        // 1.50.
        if (base && ours && *base > 0) std::printf("ratio (ours / QJsonDocument): %.2f (aim: at most 2)\n", *ours / *base);
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
