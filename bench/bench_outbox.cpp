// The outbox with a long queue: queueing and replaying 10 and 1 000 writes
// against the stand-in service. The cost of one operation (time and bytes
// written to disk) is reported for both lengths and as their ratio, from the
// medians of the rounds; a ratio close to 1 means a step does not grow with
// the queue.

#include "core/api.h"
#include "core/offline.h"
#include "core/offline_files.h"
#include "core/platform/platform.h"
#include "core/storage.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<support::StubService> g_service;
int64_t g_nextShop = 1000;

void ensureSetUp() {
    if (g_dir) return;
    g_dir = std::make_unique<QTemporaryDir>();
    platform::setFolders(platform::foldersUnder(g_dir->path()));
    Store::initSync();
    Files_::reset();
    g_service = std::make_unique<support::StubService>();
    g_service->start();
    int next = 0;
    g_service->on("POST", "/sales", [next](const support::RecordedRequest&) mutable {
        return support::StubReply::json(Json{{"id", ++next}});
    });
    for (const char* p : {"/products", "/customers", "/dashboard"}) g_service->onJson("GET", p, Json::array());
    Api::setBaseEndpoint(g_service->base());
    Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("bench")); };
}

struct Cost {
    double nsPerOp = 0;
    double bytesPerOp = 0;
};

// A fresh shop: n writes queued one by one, then one replay that sends them all.
Cost round(int n) {
    const int64_t shop = g_nextShop++;
    support::await(Outbox::load(shop));
    const qint64 bytesBefore = Files_::bytesWritten();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        Json body = Json::object();
        body["items"] = Json::array({{{"product_id", i % 50 + 1}, {"qty", 1}}});
        body["payment_type"] = "cash";
        body["client_uid"] = api::newClientUid().toStdString();
        support::await(Outbox::add(QStringLiteral("sale"), QStringLiteral("/sales"), std::move(body), true, -(i + 1),
                             QStringLiteral("Savdo"), Json(15000)));
    }
    support::await(Outbox::sync());
    const qint64 ns = t.nsecsElapsed();
    Files_::waitIdle();
    const qint64 bytes = Files_::bytesWritten() - bytesBefore;
    if (Outbox::total() != 0) qFatal("the replay left %d operations", Outbox::total());
    return {double(ns) / n, double(bytes) / n};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void BM_OutboxQueueAndReplay(benchmark::State& state) {
    ensureSetUp();
    std::vector<double> nsSmall, nsLarge, bytesSmall, bytesLarge;
    for (auto _ : state) {
        // The short queue is timed right beside the long one, so that a busy machine slows both alike.
        for (int i = 0; i < 5; ++i) {
            const Cost c = round(10);
            nsSmall.push_back(c.nsPerOp);
            bytesSmall.push_back(c.bytesPerOp);
        }
        const Cost c = round(1000);
        nsLarge.push_back(c.nsPerOp);
        bytesLarge.push_back(c.bytesPerOp);
    }
    state.counters["us_per_op_10"] = median(nsSmall) / 1e3;
    state.counters["us_per_op_1000"] = median(nsLarge) / 1e3;
    state.counters["bytes_per_op_10"] = median(bytesSmall);
    state.counters["bytes_per_op_1000"] = median(bytesLarge);
    state.counters["time_ratio_1000_to_10"] = median(nsLarge) / median(nsSmall);
    state.counters["bytes_ratio_1000_to_10"] = median(bytesLarge) / median(bytesSmall);
}
BENCHMARK(BM_OutboxQueueAndReplay)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter({.baseline = "BM_OutboxQueueAndReplay", .title = "three rounds", .unitNs = 1e6,
                                   .unitName = "ms"});
    reporter.after = [](const bench::RatioReporter& r) {
        const std::string name = "BM_OutboxQueueAndReplay";
        auto c = [&](const char* k) { return r.counter(name, k).value_or(0); };
        std::printf("per operation: %.1f us with 10 queued, %.1f us with 1000; ratio %.2f (time), %.2f (bytes)\n",
                    c("us_per_op_10"), c("us_per_op_1000"), c("time_ratio_1000_to_10"), c("bytes_ratio_1000_to_10"));
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_service.reset();
    g_dir.reset();
    return 0;
}
