#include "core/offline.h"

#include "core/i18n.h"

#include <QHash>

namespace {
QHash<QString, Json>& store() {
    static QHash<QString, Json> s;
    return s;
}
} // namespace

bool OfflineCache::cacheable(const QString& path) {
    static const char* never[] = {"/auth/", "/public/", "/ai/", "/barcodes/new", "/products?",
                                  "/barcodes/lookup", "/customers/lookup", "/me/notifications/unread"};
    for (const char* p : never)
        if (path.startsWith(QLatin1String(p))) return false;
    return true;
}
void OfflineCache::put(const QString& path, const Json& answer) { store().insert(path, answer); }
std::optional<Json> OfflineCache::get(const QString& path) {
    auto it = store().constFind(path);
    if (it == store().constEnd()) return std::nullopt;
    return *it;
}
std::optional<Json> OfflineCache::fallback(const QString&) { return std::nullopt; }
void OfflineCache::reset() { store().clear(); }

namespace offline {
QString needInternetText() {
    return i18n::tx(QStringLiteral("Bu amal uchun internet kerak — aloqa tiklangach qayta urinib ko'ring"),
                    QStringLiteral("Для этого действия нужен интернет — повторите, когда связь появится"));
}
} // namespace offline
