// The offline cache of a shop with 50 000 products: loading its file, the
// barcode lookup and the capped product search answered from it. Loading is
// reported as a ratio to QJsonDocument::fromJson on the same file, timed side
// by side and on a worker thread as the load itself, with the number of cores
// it ran on (taskset -c 0,1 for two).

#include "core/offline.h"
#include "core/offline_files.h"
#include "core/platform/platform.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <ctime>
#include <memory>

namespace {

constexpr int kProducts = 50'000;
constexpr int64_t kShop = 77;

std::unique_ptr<QTemporaryDir> g_dir;

// Waits in the event loop, asleep: a main thread spinning on processEvents
// would take one of the cores the load itself runs on.
template <class T>
void runToEnd(QCoro::Task<T>&& task) {
    bool done = false;
    QEventLoop loop;
    auto wrap = [](QCoro::Task<T> t, bool* flag, QEventLoop* l) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
        l->quit();
    };
    auto w = wrap(std::move(task), &done, &loop);
    if (!done) loop.exec();
}

double processCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string barcodeOf(int i) {
    std::string s = std::to_string(4780000000000LL + int64_t(i) * 7919);
    return s;
}

QString cachePath() { return QDir(Files_::dir().value()).filePath(QStringLiteral("cache_%1.json").arg(kShop)); }

void writeShopFile() {
    static const char* words[] = {"non", "sut", "choy", "shakar", "guruch", "yog'", "olma", "cola", "kefir", "tuz"};
    Json products = Json::array();
    for (int i = 0; i < kProducts; ++i) {
        Json p = Json::object();
        p["id"] = i + 1;
        p["name"] = std::string("Tovar ") + words[i % 10] + " " + std::to_string(i);
        p["barcode"] = barcodeOf(i);
        p["category"] = "Kat " + std::to_string(i % 25);
        p["price"] = 1000 + (i % 97) * 250;
        p["stock"] = i % 40;
        p["unit"] = "dona";
        if (i % 50 == 0) p["imei"] = "35" + std::to_string(100000000000000LL + i);
        if (i % 30 == 0) p["plu"] = std::to_string(i / 30);
        products.push_back(std::move(p));
    }
    Json file = Json::object();
    file["/me"] = {{"at", QDateTime::currentMSecsSinceEpoch()}, {"d", {{"id", kShop}}}};
    file["/products"] = {{"at", QDateTime::currentMSecsSinceEpoch()}, {"d", std::move(products)}};
    file["/customers"] = {{"at", QDateTime::currentMSecsSinceEpoch()}, {"d", Json::array()}};
    QFile f(cachePath());
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(file.dump()));
}

void ensureSetUp() {
    if (g_dir) return;
    g_dir = std::make_unique<QTemporaryDir>();
    platform::setFolders(platform::foldersUnder(g_dir->path()));
    Files_::reset();
    writeShopFile();
    runToEnd(OfflineCache::load(kShop));
}

QThreadPool& baselinePool() {
    static QThreadPool* p = [] {
        auto* tp = new QThreadPool();
        tp->setMaxThreadCount(1);
        tp->setExpiryTimeout(-1);
        return tp;
    }();
    return *p;
}

// The plain parse, on a worker thread as the load reads: a worker's heap hands
// freed memory back to the system at once, the main thread's keeps it for the
// next parse, and that alone made a like-for-like parse twice as slow.
void parseOnWorker() {
    QtConcurrent::run(&baselinePool(), [] {
        QFile f(cachePath());
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(QJsonDocument::fromJson(f.readAll()));
    }).waitForFinished();
}

void BM_QJsonDocumentFromJson(benchmark::State& state) {
    ensureSetUp();
    for (auto _ : state) parseOnWorker();
}
BENCHMARK(BM_QJsonDocumentFromJson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadCache(benchmark::State& state) {
    ensureSetUp();
    QFile f(cachePath());
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    QElapsedTimer t;
    int64_t loadNs = 0, baseNs = 0;
    double loadCpu = 0, baseCpu = 0;  // seconds of all threads
    for (auto _ : state) {
        // Dropping the loaded shop is not part of the load.
        state.PauseTiming();
        runToEnd(OfflineCache::load(std::nullopt));
        state.ResumeTiming();
        double cpu = processCpu();
        t.start();
        runToEnd(OfflineCache::load(kShop));
        loadNs += t.nsecsElapsed();
        loadCpu += processCpu() - cpu;
        // The baseline is timed right beside each load, so that a busy machine slows both alike.
        state.PauseTiming();
        cpu = processCpu();
        t.start();
        // On a worker thread, as the load reads: a worker's heap hands freed
        // memory back to the system at once, the main thread's keeps it for
        // the next parse, and that alone made a like-for-like parse twice as slow.
        parseOnWorker();
        baseNs += t.nsecsElapsed();
        baseCpu += processCpu() - cpu;
        state.ResumeTiming();
    }
    state.counters["ratio_to_fromJson"] = double(loadNs) / double(baseNs);
    // On a busy machine the CPU spent tells more than the time waited.
    state.counters["cpu_ratio"] = baseCpu > 0 ? loadCpu / baseCpu : 0.0;
    state.counters["load_ms"] = double(loadNs) / 1e6 / double(state.iterations());
    state.counters["fromJson_ms"] = double(baseNs) / 1e6 / double(state.iterations());
    state.counters["cores"] = bench::cores();
    if (!OfflineCache::has(QStringLiteral("/products"))) state.SkipWithError("products not loaded");
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_BarcodeLookup(benchmark::State& state) {
    ensureSetUp();
    int i = 0;
    for (auto _ : state) {
        // Written without the leading digit's zeros and with a dash, as a scanner or a person may.
        const std::string code = barcodeOf((i * 7717) % kProducts);
        const QString path = QStringLiteral("/barcodes/lookup?code=%1-%2")
                                 .arg(QString::fromStdString(code.substr(0, 4)), QString::fromStdString(code.substr(4)));
        auto answer = OfflineCache::fallback(path);
        benchmark::DoNotOptimize(answer);
        ++i;
    }
}
BENCHMARK(BM_BarcodeLookup)->Unit(benchmark::kMicrosecond);

void BM_ProductsByBarcode(benchmark::State& state) {
    ensureSetUp();
    int i = 0;
    for (auto _ : state) {
        const QString path = QStringLiteral("/products?barcode=%1").arg(QString::fromStdString(barcodeOf((i * 31) % kProducts)));
        benchmark::DoNotOptimize(OfflineCache::fallback(path));
        ++i;
    }
}
BENCHMARK(BM_ProductsByBarcode)->Unit(benchmark::kMicrosecond);

// A rare word: the whole list is walked. A common one: the first 50 hits end it.
void BM_ProductSearch(benchmark::State& state) {
    ensureSetUp();
    const QString q = state.range(0) == 0 ? QStringLiteral("/products?q=shakar+4999") : QStringLiteral("/products?q=non");
    for (auto _ : state) benchmark::DoNotOptimize(OfflineCache::fallback(q));
    state.SetLabel(state.range(0) == 0 ? "rare: full scan" : "common: capped");
}
BENCHMARK(BM_ProductSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ProductSearchNoHit(benchmark::State& state) {
    ensureSetUp();
    for (auto _ : state) benchmark::DoNotOptimize(OfflineCache::fallback(QStringLiteral("/products?q=zzzz&category=Kat+3")));
}
BENCHMARK(BM_ProductSearchNoHit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter({.baseline = "BM_QJsonDocumentFromJson",
                                   .title = "cache of 50 000 products",
                                   .clock = bench::RatioReporter::Clock::Real});
    reporter.after = [](const bench::RatioReporter& r) {
        if (const auto ratio = r.counter("BM_LoadCache", "ratio_to_fromJson"))
            std::printf("load / QJsonDocument::fromJson, timed side by side: %.2f wall, %.2f CPU, on %d %s (aim: at most 2)\n",
                        *ratio, r.counter("BM_LoadCache", "cpu_ratio").value_or(0), bench::cores(),
                        bench::cores() == 1 ? "core" : "cores");
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dir.reset();
    return 0;
}
