#pragma once
// A shop's outbox as a test or a gallery scene needs it: operation records in
// any status, written as the shop's outbox file and loaded from there, so that
// the real outbox holds them exactly as after a replay that left them so.

#include "core/json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace support {

struct SeedOp {
    QString kind;
    QString status = QStringLiteral("pending");
    std::optional<QString> label = std::nullopt;
    double amount = 0;
    int64_t at = 0;  // queue time in ms since the epoch
    std::optional<QString> error = std::nullopt;
    std::optional<QString> code = std::nullopt;
    Json body = Json::object();
};

// One outbox record of the given shape (id from the kind and the time).
Json seedRecord(const SeedOp& op);
// Writes the records as the shop's outbox file (oldest first) and loads the shop's outbox from it.
void seedOutbox(int64_t shop, const std::vector<Json>& records);

// A realistic queue of every kind and status, queued over the hours before now.
std::vector<Json> demoPendingOps(int64_t nowMs);

} // namespace support
