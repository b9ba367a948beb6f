#pragma once
// Offline read cache of the current shop (stand-in: answers held in memory
// only; the per-shop files, eviction and derived answers come with the
// offline store).

#include "core/json.h"

#include <QString>

#include <optional>

class OfflineCache {
public:
    static bool cacheable(const QString& path);
    static void put(const QString& path, const Json& answer);
    static std::optional<Json> get(const QString& path);
    static std::optional<Json> fallback(const QString& path);
    static void reset();
};

namespace offline {
// The one text for an action that needs a connection.
QString needInternetText();
} // namespace offline
