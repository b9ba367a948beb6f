// The shop's goods.
#include "support/demo/demo.h"

#include <QUrlQuery>

#include <algorithm>

namespace support::demo {

namespace {

// The query of a request target, decoded.
QUrlQuery queryOf(const RecordedRequest& r) {
    // A target without '?' gives an empty query, whose values read as empty strings and so filter
    // nothing.
    const auto q = r.target.find('?');
    return QUrlQuery(q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1)));
}

// QUrlQuery leaves '+' as it is, so a space sent in form style is restored here. Trimming makes a
// blank value count as no filter.
QString queryValue(const QUrlQuery& q, const QString& key) {
    return q.queryItemValue(key, QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' ')).trimmed();
}

bool contains(const Json& row, const char* key, const QString& needle) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() &&
           QString::fromStdString(it->get<std::string>()).contains(needle, Qt::CaseInsensitive);
}

// Reads the shared token map, so the caller must already hold the state's mutex.
bool signedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

} // namespace

void installGoods(StubService& svc, const StatePtr& st) {
    svc.on("GET", "/products", [st](const RecordedRequest& r) {
        const QUrlQuery query = queryOf(r);
        const QString q = queryValue(query, QStringLiteral("q"));
        const QString barcode = queryValue(query, QStringLiteral("barcode"));
        const QString category = queryValue(query, QStringLiteral("category"));
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        Json out = Json::array();
        for (const auto& p : st->products) {
            // The filters narrow each other. The search text may be part of the name or the
            // barcode in either letter case, while the two below need an exact match. An empty
            // filter lets the product through.
            if (!q.isEmpty() && !contains(p, "name", q) && !contains(p, "barcode", q)) continue;
            if (!barcode.isEmpty() && str(p, "barcode") != barcode.toStdString()) continue;
            if (!category.isEmpty() && str(p, "category") != category.toStdString()) continue;
            out.push_back(p);
        }
        return StubReply::json(out);
    });
}

} // namespace support::demo
