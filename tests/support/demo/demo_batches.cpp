// The batches of the demo shelf: several goods came in more than once (some
// batches dated, some not, one long list), every other product with stock has
// one batch of what it holds with the product's own expiry date. A PATCH sets
// or clears one batch's expiry date and answers the product's whole list.
#include "support/demo/demo.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace support::demo {

namespace {

struct BatchDemoRow {
    double qty;
    int cameDaysAgo;
    int expiryDays;  // kBatchDemoUndated: none
};
constexpr int kBatchDemoUndated = 9999;

std::string batchDemoDay(int days) { return QDate::currentDate().addDays(days).toString(Qt::ISODate).toStdString(); }

std::string batchDemoCame(int daysAgo, int hour) {
    QDateTime at = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    at.setTime(QTime(hour, 40));
    return at.toString(Qt::ISODate).toStdString();
}

// Goods that came in more than once, by product id; quantities add up to the demo stock.
const std::map<int64_t, std::vector<BatchDemoRow>>& batchDemoCurated() {
    static const std::map<int64_t, std::vector<BatchDemoRow>> rows = {
        // Non: this morning's bread and yesterday's.
        {101, {{40, 0, 2}, {20, 1, 1}}},
        // Sut 1 l: seven deliveries, one gone off, one without a date.
        {102, {{3, 9, -1}, {4, 6, 2}, {5, 4, 5}, {4, 3, 7}, {3, 2, 8}, {2, 1, kBatchDemoUndated}, {3, 0, 12}}},
        // Guruch: two sacks, rice keeps.
        {104, {{25, 30, kBatchDemoUndated}, {17.5, 8, kBatchDemoUndated}}},
        // Qatiq: the old pots expired, the new ones are fine for a few days.
        {114, {{4, 7, -2}, {6, 2, 4}}},
        // Pishloq: one wheel dated, one not.
        {116, {{1.2, 12, 20}, {2, 5, kBatchDemoUndated}}},
        // Sariyog': the last packs expire today.
        {142, {{5, 20, 0}, {4, 3, 45}}},
    };
    return rows;
}

struct BatchDemoStore {
    std::mutex mu;
    std::map<int64_t, Json> lists;  // product id -> list of batches
    int64_t nextId = 7001;
};

// The product's batches, made on first ask from the shelf as it stands (the caller holds both locks).
Json& batchDemoListOf(BatchDemoStore& store, const Json& product) {
    const int64_t pid = product.value("id", int64_t(0));
    auto it = store.lists.find(pid);
    if (it != store.lists.end()) return it->second;
    Json list = Json::array();
    const auto curated = batchDemoCurated().find(pid);
    if (curated != batchDemoCurated().end()) {
        int hour = 8;
        for (const BatchDemoRow& r : curated->second) {
            list.push_back({{"id", store.nextId++},
                            {"qty_left", r.qty},
                            {"expiry_date", r.expiryDays == kBatchDemoUndated ? Json() : Json(batchDemoDay(r.expiryDays))},
                            {"created_at", batchDemoCame(r.cameDaysAgo, hour)}});
            hour = hour == 8 ? 11 : 8;
        }
    } else if (num(product, "stock") > 0) {
        list.push_back({{"id", store.nextId++},
                        {"qty_left", product["stock"]},
                        {"expiry_date", product.contains("expiry_date") ? product["expiry_date"] : Json()},
                        {"created_at", batchDemoCame(14, 10)}});
    }
    return store.lists.emplace(pid, std::move(list)).first->second;
}

const Json* batchDemoProduct(const DemoState& st, int64_t id) {
    for (const auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

bool batchDemoSignedIn(const DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply batchDemoRefusal(const char* code, const char* message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// A date the service takes: yyyy-mm-dd of a real day.
bool batchDemoValidDay(const std::string& text) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString t = QString::fromStdString(text);
    return shape.match(t).hasMatch() && QDate::fromString(t, Qt::ISODate).isValid();
}

} // namespace

void installBatches(StubService& svc, const StatePtr& st) {
    auto store = std::make_shared<BatchDemoStore>();
    static const QRegularExpression listPath(QStringLiteral("^/products/(\\d+)/batches$"));
    static const QRegularExpression onePath(QStringLiteral("^/products/(\\d+)/batches/(\\d+)$"));

    svc.on("GET", "^/products/\\d+/batches$", [st, store](const RecordedRequest& r) {
        const auto m = listPath.match(QString::fromStdString(r.path));
        std::lock_guard lock(st->mu);
        if (!batchDemoSignedIn(*st, r))
            return batchDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const Json* product = batchDemoProduct(*st, m.captured(1).toLongLong());
        if (!product) return batchDemoRefusal("not_found", "Tovar topilmadi", 404);
        std::lock_guard own(store->mu);
        return StubReply::json(batchDemoListOf(*store, *product));
    });

    svc.on("PATCH", "^/products/\\d+/batches/\\d+$", [st, store](const RecordedRequest& r) {
        const auto m = onePath.match(QString::fromStdString(r.path));
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!batchDemoSignedIn(*st, r))
            return batchDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const Json* product = batchDemoProduct(*st, m.captured(1).toLongLong());
        if (!product) return batchDemoRefusal("not_found", "Tovar topilmadi", 404);
        if (!body.is_object() || !body.contains("expiry_date"))
            return batchDemoRefusal("bad_request", "Noto'g'ri so'rov", 400);
        const Json& expiry = body["expiry_date"];
        if (!expiry.is_null() && !(expiry.is_string() && batchDemoValidDay(expiry.get<std::string>())))
            return batchDemoRefusal("invalid_date", "Sana noto'g'ri", 422);
        std::lock_guard own(store->mu);
        Json& list = batchDemoListOf(*store, *product);
        const int64_t bid = m.captured(2).toLongLong();
        for (auto& b : list) {
            if (b.value("id", int64_t(0)) != bid) continue;
            b["expiry_date"] = expiry;
            return StubReply::json(list);
        }
        return batchDemoRefusal("not_found", "Partiya topilmadi", 404);
    });
}

} // namespace support::demo
