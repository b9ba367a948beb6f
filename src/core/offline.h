#pragma once
// The offline layer: the read cache, the outbox and the coordinator that
// keeps both on the current shop, replays and refreshes the main lists.

#include "core/json.h"
#include "core/offline_cache.h"
#include "core/outbox.h"

#include <qcoro/qcorotask.h>

#include <QString>

class QTimer;

#include <cstdint>
#include <optional>

class Offline {
public:
    static constexpr int kTickMs = 30'000;
    static constexpr int64_t kPrefetchSpacingMs = 600'000;

    // Loads the cache and outbox of the remembered shop; starts the tick and the connection listener once.
    static QCoro::Task<void> init();
    // The shop whose cache and outbox are loaded; none when signed out.
    static QCoro::Task<void> setShop(std::optional<int64_t> shopId);
    static std::optional<int64_t> shop();
    static QCoro::Task<void> kick();
    static QCoro::Task<void> prefetch(bool force = false);

    static QCoro::Task<void> onTick_();
    static void onNet_(bool offline);
    static bool authed_();
    static bool prefetching_();
    // The coordinator's timer, null before init (tests let its interval pass at once).
    static QTimer* tickTimer_();
    static std::optional<int64_t> lastPrefetch_();

    static void reset();
};

namespace offline {
// The one text for an action that needs a connection.
QString needInternetText();
} // namespace offline
