/*
 * Stores the chosen printer of each kind as a small JSON object with url and name, and checks
 * every step when reading it back, so missing, empty or unparsable text means no printer.
 */
#include "core/printer_memory.h"

#include "core/json.h"
#include "core/storage.h"

namespace printer_memory {

QString key_(const QString& kind) { return QStringLiteral("print.printer.") + kind; }

std::optional<SavedPrinter> savedPrinter(const QString& kind) {
    const auto raw = Store::get(key_(kind));
    if (!raw || raw->isEmpty()) return std::nullopt;
    const auto parsed = json::parse(*raw);
    if (!parsed) return std::nullopt;
    const Json map = json::asMap(*parsed);
    const auto field = [&](const char* k) { return map.contains(k) ? json::asStr(map[k]) : std::nullopt; };
    const QString url = field("url").value_or(QString());
    if (url.isEmpty()) return std::nullopt;
    // The url is required, but a missing name is not an error: the url is shown in its place.
    return SavedPrinter{url, field("name").value_or(url)};
}

void setSavedPrinter(const QString& kind, const std::optional<SavedPrinter>& printer) {
    if (!printer) {
        Store::remove(key_(kind));
        return;
    }
    Json j = Json::object();
    j["url"] = json::ss(printer->url);
    j["name"] = json::ss(printer->name);
    Store::set(key_(kind), QString::fromStdString(j.dump()));
}

} // namespace printer_memory
