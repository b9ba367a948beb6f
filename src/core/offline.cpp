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

namespace {
std::optional<int64_t> g_shop;
}

Outbox& Outbox::instance() {
    static Outbox o;
    return o;
}
int Outbox::changedCount() { return 0; }
bool Outbox::syncing() { return false; }
int Outbox::waiting() { return 0; }
int Outbox::problems() { return 0; }
void Outbox::reset() {
    onQueued = nullptr;
    onSynced = nullptr;
}

QCoro::Task<void> Offline::init() { co_return; }
QCoro::Task<void> Offline::setShop(std::optional<int64_t> shopId) {
    if (shopId != g_shop) OfflineCache::reset();
    g_shop = shopId;
    co_return;
}
std::optional<int64_t> Offline::shop() { return g_shop; }
QCoro::Task<void> Offline::kick() { co_return; }
void Offline::reset() { g_shop.reset(); }

namespace offline {
QString needInternetText() {
    return i18n::tx(QStringLiteral("Bu amal uchun internet kerak — aloqa tiklangach qayta urinib ko'ring"),
                    QStringLiteral("Для этого действия нужен интернет — повторите, когда связь появится"));
}
} // namespace offline
