#pragma once
// Offline read cache of the current shop (stand-in: answers held in memory
// only; the per-shop files, eviction and derived answers come with the
// offline store).

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class OfflineCache {
public:
    static bool cacheable(const QString& path);
    static void put(const QString& path, const Json& answer);
    static std::optional<Json> get(const QString& path);
    static std::optional<Json> fallback(const QString& path);
    static void reset();
};

// The per-shop outbox of writes made offline (stand-in: hooks and
// notifications only; the queue and its replay come with the offline store).
class Outbox : public QObject {
    Q_OBJECT
public:
    static Outbox& instance();
    static inline std::function<void(const QString& label)> onQueued;
    static inline std::function<void(int sent, int failed)> onSynced;
    static int changedCount();
    static bool syncing();
    static int waiting();
    static int problems();
    static void reset();

signals:
    // Raised on every load and save; carries the new counter.
    void changed(int count);
    void syncingChanged(bool syncing);
};

// Coordinates the cache and the outbox of the current shop.
class Offline {
public:
    static QCoro::Task<void> init();
    // The shop whose cache and outbox are loaded; none when signed out.
    static QCoro::Task<void> setShop(std::optional<int64_t> shopId);
    static std::optional<int64_t> shop();
    static QCoro::Task<void> kick();
    static void reset();
};

namespace offline {
// The one text for an action that needs a connection.
QString needInternetText();
} // namespace offline
