// The stock screen with 50 000 products: reading a load into its items once,
// then what each keystroke, chip or pick costs (the derived lists and counts).
// Reported as a ratio to parsing the product list's JSON text, the part of a
// load the screen cannot avoid.

#include "core/json.h"
#include "core/json_view.h"
#include "core/models/goods.h"
#include "screens/inventory/inv_derive.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr int kProducts = 50'000;
// Kept fixed at 12:00 UTC on 15 December, so date checks give the same result on every run and
// stay in step with the expiry dates written below.
constexpr int64_t kNowMs = 1'765'800'000'000LL;  // mid-December 2025

// Names repeat every ten rows, and only the fifth contains "yog", so 5 000 of the 50 000 names
// hold the text that BM_Derive_Typed looks for.
const char* const kNames[] = {"Non", "Sut 1 l", "Shakar 1 kg", "Guruch lazer", "Kungaboqar yog'i 1 l", "Choy ko'k 100 g",
                              "Makaron", "Tuxum 10 dona", "Qatiq 0,5 l", "Un oliy nav 2 kg"};
const char* const kCategories[] = {"Bakaleya", "Sut mahsulotlari", "Ichimliklar", "Non", "Shirinliklar", ""};

std::string productListText() {
    Json rows = Json::array();
    for (int i = 0; i < kProducts; ++i) {
        // The numbers come from the row index, so each run gets the same list. Stock runs from -2
        // to 46: rows 0, 1 and 2 get -2, 1 and 4, under the low_stock of 5, and row 3 gets 7.
        Json p = {{"id", i + 1},
                  {"name", std::string(kNames[i % 10]) + " " + std::to_string(i)},
                  {"stock", (i % 17) * 3 - 2},
                  {"sell_price", 4000 + (i % 50) * 500},
                  {"cost_price", 3500 + (i % 50) * 450},
                  {"unit", i % 7 == 0 ? "kg" : "dona"},
                  {"category", kCategories[i % 6]},
                  {"low_stock", 5}};
        // Every ninth row has no barcode key at all. The added 1 000 000 000 keeps the codes at 13
        // digits: row 1 gets 4781000000001.
        if (i % 9 != 0) p["barcode"] = "478" + std::to_string(1'000'000'000LL + i);
        // Every eleventh row expires between 20 and 29 December, 5 to 14 days after kNowMs; row 22
        // gets 2025-12-22.
        if (i % 11 == 0) p["expiry_date"] = "2025-12-2" + std::to_string(i % 10);
        rows.push_back(std::move(p));
    }
    return rows.dump();
}

const std::string& listText() {
    // Built on the first call and then shared. Callers fetch it before their timed loop, so that
    // building the text is not measured.
    static const std::string s = productListText();
    return s;
}

const InvShop& shop() {
    static const InvShop s = InvShop::forType(QStringLiteral("oziq"), false, false);
    return s;
}

const QList<InvItem>& items() {
    static const QList<InvItem> it = [] {
        const auto parsed = json::parse(listText().data(), listText().data() + listText().size());
        return invItems(models::mapList<Product>(*parsed), shop());
    }();
    return it;
}

void BM_Baseline_ParseList(benchmark::State& state) {
    const std::string& text = listText();
    for (auto _ : state) {
        auto parsed = json::parse(text.data(), text.data() + text.size());
        benchmark::DoNotOptimize(parsed);
    }
}

void BM_ReadLoad(benchmark::State& state) {
    const std::string& text = listText();
    // Parsed once outside the timing, so the loop measures only the mapping and invItems. The
    // document is passed without std::move because every iteration reads it again.
    const auto parsed = json::parse(text.data(), text.data() + text.size());
    for (auto _ : state) {
        QList<InvItem> it = invItems(models::mapList<Product>(*parsed), shop());
        benchmark::DoNotOptimize(it);
    }
}

void derivedWith(benchmark::State& state, const InvPicks& picks) {
    const QList<InvItem>& it = items();
    for (auto _ : state) {
        // Each iteration derives from the same unchanged items, as a keystroke does after the load
        // is done.
        InvDerived d = inv_rules::derive(it, picks, shop(), kNowMs);
        benchmark::DoNotOptimize(d);
    }
}

void BM_Derive_All(benchmark::State& state) { derivedWith(state, {}); }
void BM_Derive_Typed(benchmark::State& state) { derivedWith(state, {.query = QStringLiteral("yog")}); }
// The first ten digits of a barcode: they fit rows 4000 to 4999, less the 111 of them that have no
// barcode.
void BM_Derive_Code(benchmark::State& state) { derivedWith(state, {.query = QStringLiteral("4781000004")}); }
void BM_Derive_LowInCategory(benchmark::State& state) {
    derivedWith(state, {.filter = QStringLiteral("low"), .category = QStringLiteral("Bakaleya")});
}

BENCHMARK(BM_Baseline_ParseList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Derive_All)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Derive_Typed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Derive_Code)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Derive_LowInCategory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The baseline is given by name, so renaming its function means changing this string too.
    bench::RatioReporter reporter({.baseline = "BM_Baseline_ParseList",
                                   .title = "50 000 products",
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
