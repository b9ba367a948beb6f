// Cold start to the first painted frame: the application's start-up (the
// same steps as the program, from a fresh home, against an address where
// nothing answers) against a bare Qt window of the same size, each a new
// process, timed from its launch to its first frame; and the resident memory
// each has then. Aim: at most twice the bare window's time and one and a half
// times its memory.

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void launch(benchmark::State& state, const QString& program) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing of the user's own: preferences, caches and fonts settings start empty.
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(var), home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower());
    env.insert(QStringLiteral("ZELMORA_API_BASE"), QStringLiteral("http://127.0.0.1:9"));
    double kb = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("the probe did not paint a frame");
            return;
        }
        state.PauseTiming();
        const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
        if (words.value(0) != "rss_kb") {
            state.SkipWithError("the probe said nothing of its memory");
            return;
        }
        kb += words.value(1).toDouble();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = benchmark::Counter(kb / 1024, benchmark::Counter::kAvgIterations);
}

void BM_Baseline_BareWindow(benchmark::State& state) { launch(state, QStringLiteral(ZELMORA_BARE_WINDOW)); }
void BM_ColdStart(benchmark::State& state) { launch(state, QStringLiteral(ZELMORA_STARTUP_PROBE)); }

// The start's functions are laid out side by side from a list of their names;
// a function renamed since (a changed signature) falls out of the run and
// costs pages. Says how many listed names the probe no longer has.
void checkCodeOrder() {
    QFile list(QStringLiteral(ZELMORA_FIRST_FRAME_ORDER));
    if (!list.open(QIODevice::ReadOnly)) return;
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("--defined-only"), QStringLiteral("--format=just-symbols"),
                                    QStringLiteral(ZELMORA_STARTUP_PROBE)});
    if (!nm.waitForFinished(120000) || nm.exitCode() != 0) return;
    QSet<QByteArray> have;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) have.insert(line.trimmed());
    int listed = 0, gone = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        ++listed;
        gone += !have.contains(line.trimmed());
    }
    if (gone > 0)
        std::printf("the start's code order: %d of the %d functions listed in cmake/first-frame.order are no longer in "
                    "the program; run scripts/first-frame-order.sh\n", gone, listed);
    else
        std::printf("the start's code order: all %d listed functions are in the program\n", listed);
}

BENCHMARK(BM_Baseline_BareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({.baseline = "BM_Baseline_BareWindow/iterations:8/real_time",
                                   .title = "launch to the first painted frame",
                                   .clock = bench::RatioReporter::Clock::Real,
                                   .unitNs = 1e6,
                                   .unitName = "ms",
                                   .note = [](const std::string& name, double) -> std::string {
                                       return name.rfind("BM_ColdStart", 0) == 0 ? "   (aim: 2.00 or less)" : "";
                                   }});
    reporter.after = [](const bench::RatioReporter& r) {
        const auto bare = r.counter("BM_Baseline_BareWindow", "rss_mb"), full = r.counter("BM_ColdStart", "rss_mb");
        if (!bare || !full || *bare <= 0) return;
        std::printf("resident memory at the first frame: bare window %.1f MB, the application %.1f MB, %.2fx "
                    "(aim: 1.50 or less)\n",
                    *bare, *full, *full / *bare);
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    checkCodeOrder();
    benchmark::Shutdown();
    return 0;
}
