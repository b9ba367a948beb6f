/*
 * Coordinates the cache and the outbox: init loads both for the remembered shop, then starts a
 * periodic tick and a listener on the connectivity flag. A shop change reloads both and kicks off
 * a replay followed by a forced prefetch; the tick does the same with a spaced prefetch, and a
 * return of the connection replays the outbox. Where both happen, the replay is awaited before the
 * lists are requested. One State holds the timer, the connection and the prefetch bookkeeping.
 */
#include "core/offline.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline_files.h"
#include "core/storage.h"

#include <QTimer>

#include <memory>

namespace {

struct State {
    // Monotonic time of the last start; none before the first, which is never held back.
    std::optional<int64_t> lastPrefetch;
    bool prefetching = false;
    bool started = false;
    std::unique_ptr<QTimer> tick;
    QMetaObject::Connection netConn;
};

State& st() {
    static State s;
    return s;
}

std::optional<int64_t> rememberedShop() {
    const auto text = Store::get(QStringLiteral("offline.shop"));
    if (!text) return std::nullopt;
    return json::asInt(Json(text->toStdString()));
}

QCoro::Task<void> loadBoth(std::optional<int64_t> shop) {
    // Both start at once (their first steps switch the memory), then both are awaited.
    auto cache = OfflineCache::load(shop);
    auto outbox = Outbox::load(shop);
    co_await std::move(cache);
    co_await std::move(outbox);
}

} // namespace

bool Offline::authed_() {
    // No getter installed counts as signed out, just like a missing or empty token.
    if (!Api::tokenGetter) return false;
    const auto tok = Api::tokenGetter();
    return tok && !tok->isEmpty();
}

QCoro::Task<void> Offline::init() {
    co_await loadBoth(rememberedShop());
    auto& s = st();
    // Tested after the await, with no suspension before started is set, so two overlapping calls
    // still create one timer and one connection.
    if (s.started) co_return;
    s.netConn = QObject::connect(&Net::instance(), &Net::offlineChanged, [](bool off) { Offline::onNet_(off); });
    s.tick = std::make_unique<QTimer>();
    QObject::connect(s.tick.get(), &QTimer::timeout, [] { async::detach(Offline::onTick_(), QStringLiteral("offline tick")); });
    s.tick->start(kTickMs);
    s.started = true;
}

QCoro::Task<void> Offline::setShop(std::optional<int64_t> shopId) {
    // Both halves are compared, so a shop loaded in only one of them is loaded again into both.
    if (shopId == OfflineCache::shop() && shopId == Outbox::shop()) co_return;
    // Remembered before the load, so the next init opens this shop even if the program ends while
    // the files are being read.
    if (shopId) Store::set(QStringLiteral("offline.shop"), QString::number(*shopId));
    else Store::remove(QStringLiteral("offline.shop"));
    co_await loadBoth(shopId);
    if (shopId) async::detach(kick(), QStringLiteral("offline kick"));
}

std::optional<int64_t> Offline::shop() { return OfflineCache::shop(); }

QTimer* Offline::tickTimer_() { return st().tick.get(); }

QCoro::Task<void> Offline::kick() {
    if (!authed_()) co_return;
    co_await Outbox::sync();
    co_await prefetch(true);
}

void Offline::onNet_(bool offline) {
    if (!offline) async::detach(Outbox::sync(), QStringLiteral("outbox replay"));
}

QCoro::Task<void> Offline::onTick_() {
    if (!authed_()) co_return;
    if (!Net::isOffline()) {
        if (Outbox::hasReplayable()) co_await Outbox::sync();
        co_await prefetch(false);
    } else if (Outbox::waiting() == 0) {
        // A probe: an answer marks the connection back, which starts a replay.
        try {
            co_await Api::request(QStringLiteral("/me"));
        } catch (...) {
        }
    } else {
        // Waiting entries are tried while offline too, in place of the probe above.
        co_await Outbox::sync();
    }
}

QCoro::Task<void> Offline::prefetch(bool force) {
    auto& s = st();
    if (!authed_() || s.prefetching || Net::isOffline()) co_return;
    // On the monotonic clock: a wall clock set back must not hold the lists back for as long.
    if (!force && s.lastPrefetch && clock_::monotonicMs() - *s.lastPrefetch < kPrefetchSpacingMs) co_return;
    s.prefetching = true;
    // Noted at the start and not on success, so a failed round also holds back the next unforced
    // one for 600 000 ms, ten minutes.
    s.lastPrefetch = clock_::monotonicMs();
    std::exception_ptr escaped;
    for (const char* path : {"/products", "/customers", "/dashboard"}) {
        bool stop = false;
        try {
            co_await Api::request(QString::fromLatin1(path));
        } catch (const ApiError& e) {
            // Being offline ends the round; any other ApiError only skips this path.
            stop = e.offline;
        } catch (...) {
            // Kept until the flag below is cleared; thrown from here, it would leave prefetching
            // set and block later rounds.
            escaped = std::current_exception();
            stop = true;
        }
        if (stop) break;
    }
    st().prefetching = false;
    if (escaped) std::rethrow_exception(escaped);
}

bool Offline::prefetching_() { return st().prefetching; }
std::optional<int64_t> Offline::lastPrefetch_() { return st().lastPrefetch; }

// Clearing started along with the timer and the connection lets a later init set them up again.
void Offline::reset() {
    auto& s = st();
    s.tick.reset();
    if (s.netConn) QObject::disconnect(s.netConn);
    s.netConn = {};
    s.started = false;
    s.prefetching = false;
    s.lastPrefetch.reset();
    Files_::reset();
}

namespace offline {
QString needInternetText() {
    return i18n::tx(QStringLiteral("Bu amal uchun internet kerak — aloqa tiklangach qayta urinib ko'ring"),
                    QStringLiteral("Для этого действия нужен интернет — повторите, когда связь появится"));
}
} // namespace offline
