// The answer stream reader takes the body chunk by chunk on the UI thread.
// One long event arriving in 16 KB chunks is measured at 1 MB and at 16 MB:
// time per byte must stay the same (the ratio of the two per-byte costs near
// 1), whatever the length of the event so far.

#include "core/ai_stream.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <iostream>
#include <map>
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

// Prints the cost per megabyte of each run as a ratio to the 1 MB baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double mb = r.benchmark_name().find("16MB") != std::string::npos ? 16.0 : 1.0;
            perMb_[r.benchmark_name()] = r.GetAdjustedCPUTime() / mb;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double base = 0;
        for (const auto& [name, v] : perMb_)
            if (name.find("1MB") != std::string::npos && name.find("16MB") == std::string::npos) base = v;
        if (base <= 0) return;
        for (const auto& [name, v] : perMb_) std::cout << name << ": " << v / base << "x the 1 MB cost per byte\n";
    }

private:
    std::map<std::string, double> perMb_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
