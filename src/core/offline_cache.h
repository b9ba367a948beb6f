#pragma once
// The offline read cache of the signed-in shop: the last answer of every
// cacheable GET, in memory and in one file per shop, with answers derived
// from the cached product and customer lists, and the local patches that
// queued writes apply until the service's lists are fetched again.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class OfflineCache {
public:
    static constexpr int64_t kValidMs = 604'800'000;  // 7 days, inclusive
    static constexpr int kMaxEntries = 400;
    static constexpr int kSaveDelayMs = 2000;
    static constexpr int kSearchCap = 50;

    // Makes shop the cache's shop and loads its file (the coordinator only).
    static QCoro::Task<void> load(std::optional<int64_t> shop);
    static std::optional<int64_t> shop();

    static std::optional<Json> get(const QString& path);
    static bool has(const QString& path);
    static void put(const QString& path, const Json& data);
    static bool cacheable(const QString& path);
    // The shop id of a shop object: an integer above 0 within range (a whole
    // real up to 2^53, or a text of decimal digits, counts); none for true,
    // 1e300, 0, a fraction or anything else.
    static std::optional<int64_t> shopIdOf(const Json& shop);
    static std::optional<Json> fallback(const QString& path);
    // change gets the stored answer (it may change it in place) and returns the new one.
    static void mutate(const QString& path, const std::function<Json(Json&)>& change);
    static QStringList keysWhere(const std::function<bool(const QString&)>& test);
    static void eachProductList_(const std::function<void(Json& list)>& change);

    // Runs patch (which uses the operations below) on shop's cache: the loaded
    // one, or else that shop's file, read, patched and written back.
    static QCoro::Task<void> patchShop(std::optional<int64_t> shop, std::function<void()> patch);
    // Local patches of queued writes; each changes nothing where its answers are not cached.
    static void addStock(int64_t productId, const Json& delta);
    static void addBalance(std::optional<int64_t> customerId, const Json& amount,
                           std::optional<QString> phone = std::nullopt);
    static std::pair<std::optional<Json>, std::optional<int64_t>> payDebt(int64_t debtId, const Json& amount);
    static void addDebtToDetail(int64_t customerId, const Json& debt);
    static void addCustomer(const Json& customer);
    static void addExpense(const Json& expense);
    static void upsertProduct(const Json& product);

    // Number of entries (valid or not).
    static int size();
    // The pending debounced save, run now (tests; a shop switch does the same).
    static void flushSave();
    static bool savePending();
    // Tests shorten the debounce.
    static void setSaveDelayMs(int ms);
    // The file's text for the current map (what a save writes).
    static QByteArray encodeForFile();
    static void reset();
};

namespace offline {
int64_t now_();
// A deep copy; none stays none.
std::optional<Json> clone_(const std::optional<Json>& v);
// The national phone digits: at most nine, without 998 or a leading 8 of a ten-digit form.
QString phoneDigits_(const QString& text);
bool phonesMatch_(const QString& a, const QString& b);
// Code equality and product search of the barcode rules.
QString kodTozala_(const QString& code);
bool kodlarTeng_(const QString& a, const QString& b);
bool tovarMos_(const QString& query, const std::optional<QString>& barcode, const std::optional<QString>& name);
} // namespace offline
