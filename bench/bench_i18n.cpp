// Cost of the texts of one screen: 300 lookups, a third of them with slots,
// in each language, against a baseline of handing out 300 ready texts. A
// screen's texts must stay far below 1 ms; the summary prints each case per
// screen and as a ratio to the baseline of the same run, in CPU time (on a
// shared machine the wall time says more about the neighbours than the texts).

#include "core/i18n.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

#include <string>
#include <vector>

namespace {

constexpr int kLookups = 300;

struct Lookup {
    QString key;
    i18n::Params params;
};

// Keys of the tables mixed with slot texts as a list screen asks for them.
std::vector<Lookup> screenTexts() {
    const QStringList plain = {"today", "retry", "ok", "yes", "no", "done", "menu", "emptyList", "more",
                               "fileSaved", "openFile", "currency", "error", "netError", "sessionExpired",
                               "shopBlocked", "branch_closed", "gatewayError", "routeMissing", "mln"};
    std::vector<Lookup> out;
    out.reserve(kLookups);
    for (int i = 0; out.size() < size_t(kLookups); ++i) {
        if (i % 3 == 2) {
            out.push_back({QStringLiteral("min_amount"), {{"min", QString::number(1000 * i) + " so'm"}}});
        } else {
            out.push_back({plain[i % plain.size()], {}});
        }
    }
    return out;
}

const std::vector<Lookup>& texts() {
    static const std::vector<Lookup> t = screenTexts();
    return t;
}

void BM_Baseline_ReadyTexts(benchmark::State& state) {
    std::vector<QString> ready;
    for (const auto& l : texts()) ready.push_back(l.key);
    for (auto _ : state) {
        for (const QString& s : ready) {
            QString copy = s;
            benchmark::DoNotOptimize(copy);
        }
    }
}

void screen(benchmark::State& state, const char* lang) {
    I18n::setLang(QString::fromLatin1(lang));
    for (auto _ : state) {
        for (const auto& l : texts()) {
            QString s = i18n::t(l.key, l.params);
            benchmark::DoNotOptimize(s);
        }
    }
    I18n::setLang(QStringLiteral("uz"));
}

void BM_Screen_uz(benchmark::State& state) { screen(state, "uz"); }
void BM_Screen_ru(benchmark::State& state) { screen(state, "ru"); }
// Converted once per distinct text, then read from the memo.
void BM_Screen_uzCyrl(benchmark::State& state) { screen(state, "uz_cyrl"); }

// A screen of inline pairs in Cyrillic: converted once, then read from the memo.
void BM_ScreenInline_uzCyrl(benchmark::State& state) {
    I18n::setLang(QStringLiteral("uz_cyrl"));
    const QString uz = QStringLiteral("{n} ta mahsulot omborda qoldi — yangi kirim qiling");
    const QString ru = QStringLiteral("На складе осталось {n} товаров — оформите приход");
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            QString s = i18n::tx(uz, ru, {{"n", QString::number(i)}});
            benchmark::DoNotOptimize(s);
        }
    }
    I18n::setLang(QStringLiteral("uz"));
}

BENCHMARK(BM_Baseline_ReadyTexts);
BENCHMARK(BM_Screen_uz);
BENCHMARK(BM_Screen_ru);
BENCHMARK(BM_Screen_uzCyrl);
BENCHMARK(BM_ScreenInline_uzCyrl);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_ReadyTexts",
                                   .title = "screen of 300 texts",
                                   .clock = bench::RatioReporter::Clock::Cpu,
                                   .note = [](const std::string&, double ns) -> std::string {
                                       return ns >= 1e6 ? "   OVER 1 ms" : "";
                                   }});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
