// Transfers between the demo group's branches: the branches goods can be sent
// to and the send itself, which knows a repeated client uid (answering with the
// transfer it made the first time) and refuses more than the demo stock holds.
#include "support/demo/demo.h"

#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace support::demo {

namespace {

struct TrTarget {
    int64_t id;
    const char* name;
    bool isMain;
};
constexpr TrTarget kTrTargets[] = {{11, "Baraka Yunusobod", false}, {14, "Baraka Samarqand", false}};
constexpr const char* kTrHome = "Baraka do'koni";

struct TrStore {
    // The send answers by client uid: a repeat gets the same transfer.
    std::map<std::string, Json> byUid;
    int64_t nextId = 1290;
    // GET /inventory/transfers/{id} of the transfers the demo holds.
    std::map<int64_t, Json> details;
};

Json trLine(int64_t id, const char* name, const char* unit, double sent, double price, Json extra = Json::object()) {
    Json l = {{"id", id}, {"name", name}, {"unit", unit}, {"qty_sent", sent}, {"sell_price", price}};
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

// An incoming transfer waiting here, one accepted and one this shop's branch refused.
void trSeed(TrStore& s) {
    Json pending = {
        {"transfer",
         {{"id", 1284}, {"status", "pending"}, {"direction", "in"}, {"from_name", "Baraka Yunusobod"},
          {"to_name", kTrHome}, {"created_by_name", "Sardor Rahimov"}, {"created_at", "2026-12-17T09:12:00+05:00"},
          {"note", "Ertalabgi mashina bilan, guruch ikki qopda"}, {"lines_count", 4}, {"total_sell", 4945000}}},
        {"viewer", {{"side", "receiver"}, {"can_accept", true}, {"can_cancel", false}, {"can_create", true}}},
        {"items",
         Json::array({
             trLine(41, "Non Toshkent (patir)", "dona", 20, 4000,
                    {{"barcode", "4780012340017"},
                     {"suggestion", {{"mode", "existing"},
                                     {"product", {{"id", 101}, {"name", "Non Toshkent"}, {"unit", "dona"}, {"stock", 34}}},
                                     {"warnings", Json::array({{{"code", "name_differs"}, {"name", "Non Toshkent"}}})}}}}),
             trLine(42, "Guruch Lazer", "kg", 12.5, 18000,
                    {{"barcodes", Json::array({"2000000000420"})},
                     {"meta", {{"has_plu", true}}},
                     {"slices", Json::array({{{"expiry_date", "2027-03-01"}, {"qty", 7.5}}, {{"expiry_date", "2027-05-10"}, {"qty", 5}}})},
                     {"suggestion",
                      {{"mode", "existing"},
                       {"product", {{"id", 104}, {"name", "Guruch Lazer"}, {"unit", "kg"}, {"stock", 41.75}, {"in_stocktake", true}}},
                       {"warnings", Json::array({{{"code", "in_stocktake"}, {"name", "Guruch Lazer"}}})}}}}),
             trLine(43, "Uzuk, oltin", "dona", 1, 2450000,
                    {{"barcode", "2100000000431"},
                     {"meta", {{"proba", "585"}, {"weight_g", 3.2}, {"size", "17"}, {"stone", "fianit"}}},
                     {"suggestion", {{"mode", "new"}, {"new_plan", {{"code_generated", true}}}}}}),
             trLine(44, "Samsung Galaxy A15 128 GB", "dona", 1, 2190000,
                    {{"barcode", "8806095312345"},
                     {"meta", {{"imei", "356789104512345"}}},
                     {"suggestion", {{"mode", "new"},
                                     {"warnings", Json::array({{{"code", "imei_taken"}}})},
                                     {"new_plan", {{"imei_dropped", true}, {"codes_taken", Json::array({{{"code", "8806095312345"}}})}}}}}}),
         })}};
    s.details[1284] = pending;
    Json accepted = {
        {"transfer",
         {{"id", 1281}, {"status", "accepted"}, {"direction", "in"}, {"from_name", "Baraka Samarqand"}, {"to_name", kTrHome},
          {"created_by_name", "Jasur Tursunov"}, {"created_at", "2026-12-14T16:40:00+05:00"}, {"decided_at", "2026-12-15T10:05:00+05:00"},
          {"decided_by_name", "Dilnoza Karimova"}, {"lines_count", 2}, {"shortage_lines", 1}, {"total_sell", 390000},
          {"received_sell", 354000}, {"total_cost", 300000}, {"received_cost", 272000}}},
        {"viewer", {{"side", "receiver"}, {"can_accept", true}}},
        {"items",
         Json::array({
             trLine(31, "Paxta yog'i Oila 1 l", "dona", 12, 24000,
                    {{"qty_received", 12}, {"outcome", {{"mode", "existing"}}}, {"to_product", {{"name", "Yog' Oila 1 l"}}}}),
             trLine(32, "Shakar", "kg", 8, 13500,
                    {{"qty_received", 5.333}, {"outcome", {{"mode", "new"}, {"code_generated", "2000000000321"}}}}),
         })}};
    s.details[1281] = accepted;
    Json rejected = {
        {"transfer",
         {{"id", 1276}, {"status", "rejected"}, {"direction", "out"}, {"from_name", kTrHome}, {"to_name", "Baraka Yunusobod"},
          {"created_by_name", nullptr}, {"created_at", "2026-12-12T11:20:00+05:00"}, {"decided_at", "2026-12-12T15:02:00+05:00"},
          {"decided_by_name", "Sardor Rahimov"}, {"decision_note", "Bizda bu tovar yetarli, keyingi haftaga"},
          {"lines_count", 1}, {"total_sell", 210000}, {"total_cost", nullptr}}},
        {"viewer", {{"side", "sender"}}},
        {"items", Json::array({trLine(21, "Choy Ahmad Earl Grey 100 g", "dona", 10, 21000, {{"outcome", {{"mode", "returned"}}}})})}};
    s.details[1276] = rejected;
}

StubReply trUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

bool trSignedIn(const DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply trRefused(const char* code, const std::string& message, int status, Json extra = Json::object()) {
    Json body = {{"error", code}, {"message", message}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return StubReply::json(body, status);
}

Json* trProduct(DemoState& st, int64_t id) {
    for (auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

} // namespace

void installTransfers(StubService& svc, const StatePtr& st) {
    auto store = std::make_shared<TrStore>();
    trSeed(*store);

    svc.on("GET", "/inventory/transfers/targets", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        Json list = Json::array();
        for (const TrTarget& t : kTrTargets) list.push_back({{"id", t.id}, {"name", t.name}, {"is_main", t.isMain}});
        return StubReply::json(list);
    });

    svc.on("POST", "/inventory/transfers", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        const Json body = r.json();
        if (!body.is_object()) return trRefused("bad_request", "So'rov noto'g'ri", 400);
        const std::string uid = body.value("client_uid", std::string());
        if (auto seen = store->byUid.find(uid); !uid.empty() && seen != store->byUid.end()) {
            Json again = seen->second;
            again["duplicate"] = true;
            return StubReply::json(again);
        }
        const int64_t to = body.contains("to_shop_id") && body["to_shop_id"].is_number_integer()
                               ? body["to_shop_id"].get<int64_t>() : 0;
        const TrTarget* target = nullptr;
        for (const TrTarget& t : kTrTargets)
            if (t.id == to) target = &t;
        if (!target) return trRefused("target_unavailable", "Bu filialga yuborib bo'lmaydi", 409);
        if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return trRefused("bad_qty", "Tovar tanlanmagan", 400);
        Json shortItems = Json::array();
        Json lines = Json::array();
        double totalSell = 0;
        for (const Json& it : body["items"]) {
            const int64_t pid = it.contains("product_id") && it["product_id"].is_number_integer()
                                    ? it["product_id"].get<int64_t>() : 0;
            const double qty = it.contains("qty") && it["qty"].is_number() ? it["qty"].get<double>() : 0;
            Json* p = trProduct(*st, pid);
            if (!p) return trRefused("product_not_found", "Tovar topilmadi", 404);
            const double stock = num(*p, "stock");
            if (qty > stock + 1e-9) shortItems.push_back({{"product_id", pid}, {"name", str(*p, "name")}, {"stock", (*p)["stock"]}});
            totalSell += qty * num(*p, "sell_price");
            lines.push_back({{"id", 0}, {"name", str(*p, "name")}, {"unit", str(*p, "unit").empty() ? "dona" : str(*p, "unit")},
                             {"qty_sent", qty}, {"sell_price", num(*p, "sell_price")}});
        }
        if (!shortItems.empty())
            return trRefused("insufficient_stock", "Omborda yetarli emas", 409, {{"items", shortItems}});
        // The goods leave this shop's stock as soon as they are on their way.
        for (const Json& it : body["items"])
            if (Json* p = trProduct(*st, it["product_id"].get<int64_t>())) (*p)["stock"] = num(*p, "stock") - it["qty"].get<double>();
        const int64_t id = store->nextId++;
        Json row = {{"id", id},
                    {"status", "pending"},
                    {"direction", "out"},
                    {"from_name", kTrHome},
                    {"to_name", target->name},
                    {"created_by_name", "Akmal Yusupov"},
                    {"created_at", "2026-12-17T10:42:00+05:00"},
                    {"lines_count", lines.size()},
                    {"total_sell", totalSell}};
        if (body.contains("note") && body["note"].is_string()) row["note"] = body["note"];
        Json answer = {{"transfer", row}, {"items", lines}, {"viewer", {{"side", "sender"}, {"can_cancel", true}}},
                       {"duplicate", false}};
        if (!uid.empty()) store->byUid[uid] = answer;
        store->details[id] = answer;
        return StubReply::json(answer);
    });

    svc.on("GET", "^/inventory/transfers/(\\d+)$", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        const auto it = store->details.find(std::stoll(r.path.substr(r.path.rfind('/') + 1)));
        if (it == store->details.end()) return trRefused("not_found", "O'tkazma topilmadi", 404);
        return StubReply::json(it->second);
    });

    // The products of this shop whose name holds the text, as mapping candidates.
    svc.on("GET", "^/inventory/transfers/(\\d+)/candidates$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        // Form encoding: a blank comes as "+".
        const QUrlQuery query(QUrl(QString::fromStdString("http://x" + r.target)));
        QString raw = query.queryItemValue(QStringLiteral("q"), QUrl::PrettyDecoded);
        const QString q = QUrl::fromPercentEncoding(raw.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()).trimmed();
        Json out = Json::array();
        for (const Json& p : st->products) {
            const QString name = QString::fromStdString(str(p, "name"));
            if (q.isEmpty() || (!name.contains(q, Qt::CaseInsensitive) && QString::fromStdString(str(p, "barcode")) != q)) continue;
            Json c = {{"id", p["id"]}, {"name", str(p, "name")}, {"unit", str(p, "unit").empty() ? "dona" : str(p, "unit")},
                      {"stock", num(p, "stock")}, {"in_stocktake", p.value("id", 0) == 104}};
            if (p.contains("image_url")) c["image_url"] = p["image_url"];
            out.push_back(c);
            if (out.size() >= 8) break;
        }
        return StubReply::json(out);
    });

    // Rejecting and cancelling a transfer still waiting; one decided meanwhile is refused.
    for (const char* what : {"reject", "cancel"}) {
        const std::string verb = what;
        svc.on("POST", "^/inventory/transfers/(\\d+)/" + verb + "$", [st, store, verb](const RecordedRequest& r) {
            std::lock_guard lock(st->mu);
            if (!trSignedIn(*st, r)) return trUnauthorized();
            const std::string idText = r.path.substr(std::string("/inventory/transfers/").size());
            const auto it = store->details.find(std::stoll(idText.substr(0, idText.find('/'))));
            if (it == store->details.end()) return trRefused("not_found", "O'tkazma topilmadi", 404);
            Json& t = it->second["transfer"];
            if (t.value("status", std::string()) != "pending")
                return trRefused("transfer_not_pending", "O'tkazma allaqachon ko'rib chiqilgan", 409);
            const Json body = r.json();
            const std::string reason = body.is_object() ? body.value("reason", std::string()) : std::string();
            if (verb == "reject" && reason.empty()) return trRefused("reason_required", "Sababini yozing", 400);
            t["status"] = verb == "reject" ? "rejected" : "cancelled";
            t["decided_at"] = "2026-12-17T11:45:00+05:00";
            t["decided_by_name"] = "Akmal Yusupov";
            if (!reason.empty()) t["decision_note"] = reason;
            it->second["viewer"]["can_accept"] = false;
            it->second["viewer"]["can_cancel"] = false;
            return StubReply::json({{"ok", true}});
        });
    }

    svc.on("POST", "^/inventory/transfers/(\\d+)/accept$", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        const std::string idText = r.path.substr(std::string("/inventory/transfers/").size());
        const auto it = store->details.find(std::stoll(idText.substr(0, idText.find('/'))));
        if (it == store->details.end()) return trRefused("not_found", "O'tkazma topilmadi", 404);
        Json& d = it->second;
        if (d["transfer"].value("status", std::string()) != "pending")
            return trRefused("transfer_not_pending", "O'tkazma allaqachon ko'rib chiqilgan", 409);
        const Json body = r.json();
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
            return trRefused("bad_qty", "Miqdor noto'g'ri", 400);
        double receivedSell = 0;
        int shortLines = 0;
        for (Json& line : d["items"]) {
            double got = 0;
            Json target;
            for (const Json& req : body["items"])
                if (req.value("item_id", int64_t(-1)) == line.value("id", int64_t(0))) {
                    got = req.value("qty_received", 0.0);
                    if (req.contains("target")) target = req["target"];
                }
            const double sent = line.value("qty_sent", 0.0);
            if (got < 0 || got > sent + 1e-9) return trRefused("bad_qty", "Miqdor noto'g'ri", 400, {{"name", line["name"]}});
            line["qty_received"] = got;
            if (got < sent - 1e-9) ++shortLines;
            receivedSell += got * line.value("sell_price", 0.0);
            if (got <= 0) line["outcome"] = {{"mode", "returned"}};
            else if (target.is_object() && target.value("mode", std::string()) == "existing") {
                line["outcome"] = {{"mode", "existing"}};
                if (line.contains("suggestion") && line["suggestion"].contains("product") &&
                    line["suggestion"]["product"].value("id", 0) == target.value("product_id", -1))
                    line["to_product"] = {{"name", line["suggestion"]["product"]["name"]}};
                else
                    for (const Json& p : st->products)
                        if (p.value("id", int64_t(0)) == target.value("product_id", int64_t(-1))) line["to_product"] = {{"name", p["name"]}};
            } else {
                Json out = {{"mode", "new"}};
                const Json& plan = line.contains("suggestion") ? line["suggestion"].value("new_plan", Json::object()) : Json::object();
                if (plan.value("code_generated", false)) out["code_generated"] = "2000000" + std::to_string(100000 + line.value("id", 0));
                if (plan.value("imei_dropped", false)) out["imei_dropped"] = true;
                if (plan.contains("codes_taken")) out["codes_skipped"] = plan["codes_taken"];
                line["outcome"] = out;
            }
            line.erase("suggestion");
        }
        d["transfer"]["status"] = "accepted";
        d["transfer"]["received_sell"] = receivedSell;
        d["transfer"]["shortage_lines"] = shortLines;
        d["transfer"]["decided_at"] = "2026-12-17T11:30:00+05:00";
        d["transfer"]["decided_by_name"] = "Akmal Yusupov";
        return StubReply::json(d);
    });
}

} // namespace support::demo
