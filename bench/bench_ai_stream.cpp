// The answer stream reader takes the body chunk by chunk on the UI thread.
// One long event arriving in 16 KB chunks is measured at 1 MB and at 16 MB:
// time per byte must stay the same (the ratio of the two per-byte costs near
// 1), whatever the length of the event so far.

#include "core/ai_stream.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype kChunk = 16 * 1024;

void feedOneEvent(benchmark::State& state) {
    const qsizetype total = state.range(0);
    const QByteArray piece(kChunk, 'x');
    for (auto _ : state) {
        SseReader reader(total + 1024);
        std::vector<Json> out;
        reader.feed("data: {\"type\":\"text\",\"text\":\"", out);
        for (qsizetype sent = 0; sent < total; sent += kChunk) reader.feed(piece, out);
        reader.feed("\"}\n\n", out);
        if (out.size() != 1) state.SkipWithError("the event was not delivered");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * total);
}

BENCHMARK(feedOneEvent)->Name("BM_Event_1MB")->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(feedOneEvent)->Name("BM_Event_16MB")->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Event_1MB",
                                   .title = "one event",
                                   .clock = bench::RatioReporter::Clock::Cpu,
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    // The figure that matters: time per byte must not grow with the event.
    reporter.after = [](const bench::RatioReporter& r) {
        const auto small = r.ns("BM_Event_1MB"), large = r.ns("BM_Event_16MB");
        if (small && large && *small > 0)
            std::printf("BM_Event_16MB: %.2fx the 1 MB cost per byte\n", *large / 16 / *small);
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
