// Transfers between the demo group's branches: the branches goods can be sent
// to and the send itself, which knows a repeated client uid (answering with the
// transfer it made the first time) and refuses more than the demo stock holds;
// the boxes of the transfers list, newest first in pages, with their counts.
#include "support/demo/demo.h"

#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace support::demo {

namespace {

// A branch goods can be sent to. The send compares id with the request's to_shop_id and copies
// name into the transfer's to_name, so an entry added here is offered by the targets list and
// accepted by the send alike.
struct TrTarget {
    int64_t id;
    const char* name;
    bool isMain;
};
// The ids must differ from 0, because the send turns a missing or non-integer to_shop_id into 0
// and relies on that matching no branch.
constexpr TrTarget kTrTargets[] = {{11, "Baraka Yunusobod", false}, {14, "Baraka Samarqand", false}};
constexpr const char* kTrHome = "Baraka do'koni";

// State of one installed demo, shared by the handlers through a shared_ptr. It has no mutex of its
// own: the handlers touch it only while holding DemoState's mu. Each value in details is an object
// with "transfer", "viewer" and "items", and the handlers index "transfer" without checking for
// it, so new entries must keep that shape.
struct TrStore {
    // The send answers by client uid: a repeat gets the same transfer.
    std::map<std::string, Json> byUid;
    // Starts above the highest seeded id, 1288, so a new send sorts first in the lists, which
    // order by id and not by date.
    int64_t nextId = 1290;
    // GET /inventory/transfers/{id} of the transfers the demo holds.
    std::map<int64_t, Json> details;
};

// Builds one goods line. The keys of extra are written last, so they add to the five basic fields
// or replace them when the names are equal.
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
    // The outgoing case with gaps: created_by_name and total_cost are present but null, so a
    // reader meets null values as well as missing keys.
    Json rejected = {
        {"transfer",
         {{"id", 1276}, {"status", "rejected"}, {"direction", "out"}, {"from_name", kTrHome}, {"to_name", "Baraka Yunusobod"},
          {"created_by_name", nullptr}, {"created_at", "2026-12-12T11:20:00+05:00"}, {"decided_at", "2026-12-12T15:02:00+05:00"},
          {"decided_by_name", "Sardor Rahimov"}, {"decision_note", "Bizda bu tovar yetarli, keyingi haftaga"},
          {"lines_count", 1}, {"total_sell", 210000}, {"total_cost", nullptr}}},
        {"viewer", {{"side", "sender"}}},
        {"items", Json::array({trLine(21, "Choy Ahmad Earl Grey 100 g", "dona", 10, 21000, {{"outcome", {{"mode", "returned"}}}})})}};
    s.details[1276] = rejected;

    // The rest of the three boxes: another transfer waiting here, one this shop sent that
    // waits there, and older decided ones enough for the history to come in pages.
    auto brief = [](int64_t id, const char* status, const char* dir, const char* from, const char* to, const char* by,
                    const char* at, Json items, Json extra = Json::object()) {
        double total = 0;
        // The total is derived from the lines so that it can't drift from them: 1288 gives 10 *
        // 26000 + 20 * 17000 + 15 * 16000 = 840000.
        for (const Json& l : items) total += l.value("qty_sent", 0.0) * l.value("sell_price", 0.0);
        // A null by becomes a JSON null, since a string can't be built from a null pointer; 1268
        // uses this. The size of items gives lines_count.
        Json tr = {{"id", id}, {"status", status}, {"direction", dir}, {"from_name", from}, {"to_name", to},
                   {"created_by_name", by ? Json(by) : Json()}, {"created_at", at}, {"lines_count", items.size()},
                   {"total_sell", total}};
        // Runs after the basic fields are set, so extra can add the decision fields or override a
        // computed one.
        for (auto it = extra.begin(); it != extra.end(); ++it) tr[it.key()] = it.value();
        const bool in = std::string(dir) == "in";
        const bool pending = std::string(status) == "pending";
        // Rights follow from direction and status: the receiver may accept and the sender may
        // cancel, both only while the transfer is pending. For 1288, going out and pending, that
        // gives can_accept false and can_cancel true.
        Json viewer = {{"side", in ? "receiver" : "sender"}, {"can_accept", in && pending}, {"can_cancel", !in && pending},
                       {"can_create", in}};
        return Json{{"transfer", tr}, {"viewer", viewer}, {"items", items}};
    };
    s.details[1286] = brief(1286, "pending", "in", "Baraka Samarqand", kTrHome, "Jasur Tursunov", "2026-12-17T08:05:00+05:00",
                            Json::array({trLine(51, "Coca-Cola 1,5 l", "dona", 24, 12000), trLine(52, "Pechenye Yubileynoe", "dona", 30, 6500)}));
    s.details[1288] = brief(1288, "pending", "out", kTrHome, "Baraka Samarqand", "Akmal Yusupov", "2026-12-16T18:30:00+05:00",
                            Json::array({trLine(61, "Un Makfa 2 kg", "dona", 10, 26000), trLine(62, "Makaron Barilla 500 g", "dona", 20, 17000),
                                         trLine(63, "Tuxum (10 dona)", "dona", 15, 16000)}));
    s.details[1273] = brief(1273, "cancelled", "out", kTrHome, "Baraka Yunusobod", "Akmal Yusupov", "2026-12-11T12:10:00+05:00",
                            Json::array({trLine(71, "Qatiq Musaffo 0,5 l", "dona", 12, 9000)}),
                            {{"decided_at", "2026-12-11T12:40:00+05:00"}, {"decided_by_name", "Akmal Yusupov"}});
    s.details[1270] = brief(1270, "accepted", "in", "Baraka Yunusobod", kTrHome, "Sardor Rahimov", "2026-12-10T09:30:00+05:00",
                            Json::array({trLine(81, "Sut Musaffo 1 l", "dona", 20, 11000, {{"qty_received", 20}}),
                                         trLine(82, "Sariyog' 200 g", "dona", 10, 24000, {{"qty_received", 10}}),
                                         trLine(83, "Pishloq Gollandskiy", "kg", 2.5, 98000, {{"qty_received", 2.5}})}),
                            {{"shortage_lines", 0}, {"decided_at", "2026-12-10T14:00:00+05:00"}, {"decided_by_name", "Dilnoza Karimova"}});
    s.details[1268] = brief(1268, "accepted", "out", kTrHome, "Baraka Samarqand", nullptr, "2026-12-09T16:45:00+05:00",
                            Json::array({trLine(91, "Guruch Lazer", "kg", 25, 18000, {{"qty_received", 23}}),
                                         trLine(92, "Shakar", "kg", 10, 13500, {{"qty_received", 10}})}),
                            {{"shortage_lines", 1}, {"decided_at", "2026-12-10T10:20:00+05:00"}, {"decided_by_name", "Jasur Tursunov"}});
    s.details[1265] = brief(1265, "rejected", "in", "Baraka Samarqand", kTrHome, "Jasur Tursunov", "2026-12-08T11:00:00+05:00",
                            Json::array({trLine(101, "Choy Ahmad Earl Grey 100 g", "dona", 12, 21000)}),
                            {{"decided_at", "2026-12-08T15:30:00+05:00"}, {"decided_by_name", "Dilnoza Karimova"},
                             {"decision_note", "Muddati yaqin, olmaymiz"}});
    // Name, unit and price. The price is kept as text because the table holds only C strings, and
    // std::stod turns it into a number below.
    const char* goods[][3] = {{"Yog' Oila 1 l", "dona", "24000"}, {"Kir yuvish kukuni Ariel 3 kg", "dona", "89000"},
                              {"Sovun Duru", "dona", "7000"}, {"Konfet Alpen Gold", "dona", "14000"},
                              {"Mineral suv Hydrolife 1 l", "dona", "4500"}, {"Kartoshka", "kg", "6000"}};
    const char* people[] = {"Sardor Rahimov", "Jasur Tursunov", "Akmal Yusupov", "Dilnoza Karimova"};
    // Twelve decided transfers with ids 1262, 1259 and so on down to 1229. They stay below 1265,
    // so trInBox puts them in the history alone. Together with the six decided ones above they
    // make 18 history rows, which is three pages of 8, 8 and 2.
    for (int k = 0; k < 12; ++k) {
        const int64_t id = 1262 - 3 * k;
        // Outgoing for k = 1, 4, 7 and 10, incoming for the other eight.
        const bool in = k % 3 != 1;
        const char* other = k % 2 ? "Baraka Samarqand" : "Baraka Yunusobod";
        // Two transfers share a day, running from 7 for k = 0 down to 2 for k = 11. The day must
        // stay below 10, as the text below puts a fixed zero before it.
        const int day = 7 - k / 2;
        // The hour is "1" followed by k % 8, so it runs from 10 to 17. For k = 3 the result is
        // 2026-12-06T13:15:00+05:00.
        const std::string at = "2026-" + std::string(day > 0 ? "12-0" + std::to_string(day) : "11-" + std::to_string(30 + day)) +
                               "T1" + std::to_string(k % 8) + ":15:00+05:00";
        Json items = Json::array();
        // One to three lines by k % 3. The index wraps around the six goods: k = 5 takes entries
        // 5, 0 and 1.
        for (int j = 0; j < 1 + k % 3; ++j) {
            const auto& g = goods[(k + j) % 6];
            // Ten ids are set aside for each transfer, so with at most three lines they don't
            // collide. Received equals sent here; only k = 3 is changed afterwards.
            items.push_back(trLine(200 + 10 * k + j, g[0], g[1], 5 + 2 * j + k % 4, std::stod(g[2]), {{"qty_received", 5 + 2 * j + k % 4}}));
        }
        // Two exceptions among the accepted ones: k = 5 is 1247, cancelled, and k = 8 is 1238,
        // rejected.
        const char* status = k == 5 ? "cancelled" : k == 8 ? "rejected" : "accepted";
        Json extra = {{"decided_at", at}, {"decided_by_name", people[(k + 1) % 4]}};
        // Transfer 1253 has a single line with 5 + 0 + 3 = 8 sent. Lowering the received quantity
        // to 3 makes it short, so shortage_lines has to be set along with it.
        if (k == 3) {
            items[0]["qty_received"] = 3;
            extra["shortage_lines"] = 1;
        }
        // The map key and the id inside the transfer must be equal: paging compares the key but
        // hands out the inner id as the cursor.
        s.details[id] = brief(id, status, in ? "in" : "out", in ? other : kTrHome, in ? kTrHome : other, people[k % 4], at.c_str(),
                              items, extra);
    }
}

// Which box a transfer falls into: the two open boxes by direction, the history once decided.
bool trInBox(const Json& t, const std::string& box) {
    // A missing status reads as an empty string, which counts as decided.
    const bool pending = t.value("status", std::string()) == "pending";
    const bool in = t.value("direction", std::string()) == "in";
    // Decided transfers from 1265 up stay in their direction's box besides appearing in the
    // history. So 1281, accepted and incoming, shows in both, while 1262 shows in the history
    // only. Sends made at run time start at 1290 and therefore remain in "outgoing" after they are
    // decided.
    if (box == "incoming") return in && (pending || t.value("id", int64_t(0)) >= 1265);
    if (box == "outgoing") return !in && (pending || t.value("id", int64_t(0)) >= 1265);
    return box == "history" && !pending;
}
// The most rows one answer of the transfers list carries.
constexpr size_t kTrPage = 8;

// The answer the handlers give when trSignedIn fails, before they look at the request any further.
StubReply trUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// Looks the request's bearer token up among the issued ones. It reads st.tokens without locking,
// so the caller must already hold st.mu.
bool trSignedIn(const DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

// Builds an error answer with a machine-readable code and a message. The fields of extra go in at
// the top level beside them, such as the "items" that are short in a send or the "name" of a line
// with a wrong quantity.
StubReply trRefused(const char* code, const std::string& message, int status, Json extra = Json::object()) {
    Json body = {{"error", code}, {"message", message}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return StubReply::json(body, status);
}

// Linear search by id that returns a pointer into st.products, or null when the id is unknown. The
// caller must hold st.mu for as long as it uses the pointer, and must not add or remove products
// meanwhile.
Json* trProduct(DemoState& st, int64_t id) {
    for (auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

} // namespace

// Fills a fresh store and registers the routes on it, so each call starts again from the seeded
// transfers. The seeding needs no lock because no handler knows the store yet. The handlers take
// st->mu first and check the token second, which also makes each of their changes to transfers and
// stock one step for other requests.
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

    // A box newest first, a page at a time: "next_before" is the id the next page starts below.
    svc.on("GET", "/inventory/transfers", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        // The target is only a path with a query, so a dummy scheme and host are put before it to
        // give QUrl a complete address to parse.
        const QUrlQuery query(QUrl(QString::fromStdString("http://x" + r.target)));
        const std::string box = query.queryItemValue(QStringLiteral("box")).toStdString();
        // The box is required: a missing one reads as empty and is refused like an unknown name.
        if (box != "incoming" && box != "outgoing" && box != "history") return trRefused("bad_request", "Noto'g'ri bo'lim", 400);
        bool cursor = false;
        // A missing or non-numeric "before" leaves cursor false, and the list then starts at the
        // newest transfer.
        const int64_t before = query.queryItemValue(QStringLiteral("before")).toLongLong(&cursor);
        Json items = Json::array();
        bool more = false;
        // The map is ordered by id, so walking it backwards gives the newest first without
        // sorting.
        for (auto it = store->details.rbegin(); it != store->details.rend(); ++it) {
            // Ids equal to the cursor are skipped too, since that row was the last one of the page
            // before.
            if (cursor && it->first >= before) continue;
            if (!trInBox(it->second["transfer"], box)) continue;
            // Checked only after the row has passed both filters, so "more" means that a further
            // matching row exists. A box with exactly eight rows left thus ends with a null
            // next_before and not with an empty extra page.
            if (items.size() == kTrPage) {
                more = true;
                break;
            }
            items.push_back(it->second["transfer"]);
        }
        // The cursor is the last row's id. The first history page runs from 1281 to 1259 and gives
        // 1259; the third holds 1232 and 1229 and gives null.
        Json page = {{"items", items}, {"next_before", more ? Json(items.back()["id"]) : Json()}};
        return StubReply::json(page);
    });

    // The counts the tabs and the stock screen show, from the same transfers.
    svc.on("GET", "/inventory/transfers/summary", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        int in = 0, out = 0;
        for (const auto& [id, d] : store->details) {
            // Only transfers still waiting are counted, so the numbers drop as soon as one is
            // accepted, rejected or cancelled. A fresh seed gives two incoming, 1284 and 1286, and
            // one outgoing, 1288.
            if (d["transfer"].value("status", std::string()) != "pending") continue;
            (d["transfer"].value("direction", std::string()) == "in" ? in : out) += 1;
        }
        return StubReply::json({{"targets", 1}, {"has_any", true}, {"incoming_pending", in}, {"outgoing_pending", out}});
    });

    // The send works in two passes: first it checks the branch, the products and the stock for the
    // whole request, then it lowers the stock and stores the transfer. A refusal from these checks
    // therefore leaves stock, ids and transfers as they were.
    svc.on("POST", "/inventory/transfers", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        const Json body = r.json();
        if (!body.is_object()) return trRefused("bad_request", "So'rov noto'g'ri", 400);
        const std::string uid = body.value("client_uid", std::string());
        // Comes before the other checks, because the first send has already lowered the stock and
        // a repeat could otherwise be refused as insufficient. An empty uid identifies nothing, so
        // such requests always make a new transfer.
        if (auto seen = store->byUid.find(uid); !uid.empty() && seen != store->byUid.end()) {
            // A copy, so that the stored answer keeps duplicate false. It is the answer as first
            // given: a later cancel changes details, not byUid, and a repeat still shows the
            // transfer pending.
            Json again = seen->second;
            again["duplicate"] = true;
            return StubReply::json(again);
        }
        // The type is tested before the value is read, since get on a string would throw. A wrong
        // type becomes 0 and ends in the target_unavailable refusal.
        const int64_t to = body.contains("to_shop_id") && body["to_shop_id"].is_number_integer()
                               ? body["to_shop_id"].get<int64_t>() : 0;
        const TrTarget* target = nullptr;
        for (const TrTarget& t : kTrTargets)
            if (t.id == to) target = &t;
        if (!target) return trRefused("target_unavailable", "Bu filialga yuborib bo'lmaydi", 409);
        if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return trRefused("bad_qty", "Tovar tanlanmagan", 400);
        // Collects the lines that ask for too much instead of stopping at the first, so one
        // refusal can name them all.
        Json shortItems = Json::array();
        Json lines = Json::array();
        double totalSell = 0;
        for (const Json& it : body["items"]) {
            const int64_t pid = it.contains("product_id") && it["product_id"].is_number_integer()
                                    ? it["product_id"].get<int64_t>() : 0;
            // A quantity that is missing or not a number counts as 0 in this pass.
            const double qty = it.contains("qty") && it["qty"].is_number() ? it["qty"].get<double>() : 0;
            Json* p = trProduct(*st, pid);
            if (!p) return trRefused("product_not_found", "Tovar topilmadi", 404);
            const double stock = num(*p, "stock");
            // The small tolerance keeps rounding in fractional kilograms from refusing a send of
            // exactly the whole stock.
            if (qty > stock + 1e-9) shortItems.push_back({{"product_id", pid}, {"name", str(*p, "name")}, {"stock", (*p)["stock"]}});
            totalSell += qty * num(*p, "sell_price");
            // The name, unit and price are copied from the product, so later changes to it don't
            // alter the transfer. An empty unit falls back to "dona".
            lines.push_back({{"id", 0}, {"name", str(*p, "name")}, {"unit", str(*p, "unit").empty() ? "dona" : str(*p, "unit")},
                             {"qty_sent", qty}, {"sell_price", num(*p, "sell_price")}});
        }
        if (!shortItems.empty())
            return trRefused("insufficient_stock", "Omborda yetarli emas", 409, {{"items", shortItems}});
        // The goods leave this shop's stock as soon as they are on their way.
        for (const Json& it : body["items"])
            if (Json* p = trProduct(*st, it["product_id"].get<int64_t>())) (*p)["stock"] = num(*p, "stock") - it["qty"].get<double>();
        // Taken only after the checks have passed, so refused sends leave no gaps in the
        // numbering.
        const int64_t id = store->nextId++;
        // The sender and the time are fixed values, not read from the token or the clock, so equal
        // requests give equal rows apart from the id.
        Json row = {{"id", id},
                    {"status", "pending"},
                    {"direction", "out"},
                    {"from_name", kTrHome},
                    {"to_name", target->name},
                    {"created_by_name", "Akmal Yusupov"},
                    {"created_at", "2026-12-17T10:42:00+05:00"},
                    {"lines_count", lines.size()},
                    {"total_sell", totalSell}};
        // A note that isn't a string is dropped silently and doesn't refuse the send.
        if (body.contains("note") && body["note"].is_string()) row["note"] = body["note"];
        // Has the same shape as the seeded transfers, so the list, the summary, the detail and the
        // cancel routes can work on it unchanged.
        Json answer = {{"transfer", row}, {"items", lines}, {"viewer", {{"side", "sender"}, {"can_cancel", true}}},
                       {"duplicate", false}};
        // The answer is stored twice on purpose of two lookups: here by uid for repeats, and below
        // by id as the live transfer that later decisions modify.
        if (!uid.empty()) store->byUid[uid] = answer;
        store->details[id] = answer;
        return StubReply::json(answer);
    });

    svc.on("GET", "^/inventory/transfers/(\\d+)$", [st, store](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!trSignedIn(*st, r)) return trUnauthorized();
        // The id is the text after the last slash; the route's pattern lets only digits through to
        // std::stoll.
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
        // PrettyDecoded leaves "+" and "%2B" as they were sent, so the two can still be told apart
        // in the next step.
        QString raw = query.queryItemValue(QStringLiteral("q"), QUrl::PrettyDecoded);
        // Pluses become blanks before the percent decoding, otherwise an encoded plus would turn
        // into a blank too. "un+makfa" gives "un makfa", while "a%2Bb" gives "a+b".
        const QString q = QUrl::fromPercentEncoding(raw.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()).trimmed();
        Json out = Json::array();
        for (const Json& p : st->products) {
            const QString name = QString::fromStdString(str(p, "name"));
            // A name matches on a part of it in either case, a barcode only as a whole. An empty
            // or all-blank text matches nothing, so the answer is an empty list and not the first
            // products.
            if (q.isEmpty() || (!name.contains(q, Qt::CaseInsensitive) && QString::fromStdString(str(p, "barcode")) != q)) continue;
            Json c = {{"id", p["id"]}, {"name", str(p, "name")}, {"unit", str(p, "unit").empty() ? "dona" : str(p, "unit")},
                      {"stock", num(p, "stock")}, {"in_stocktake", p.value("id", 0) == 104}};
            if (p.contains("image_url")) c["image_url"] = p["image_url"];
            out.push_back(c);
            // At most eight candidates are returned, taken in the order of the products and not by
            // how well they match.
            if (out.size() >= 8) break;
        }
        return StubReply::json(out);
    });

    // Rejecting and cancelling a transfer still waiting; one decided meanwhile is refused.
    for (const char* what : {"reject", "cancel"}) {
        // Each route captures its own copy of the verb, which lets one handler body serve both.
        const std::string verb = what;
        svc.on("POST", "^/inventory/transfers/(\\d+)/" + verb + "$", [st, store, verb](const RecordedRequest& r) {
            std::lock_guard lock(st->mu);
            if (!trSignedIn(*st, r)) return trUnauthorized();
            // Cuts the prefix off, leaving for example "1284/reject"; the part before the next
            // slash is the id.
            const std::string idText = r.path.substr(std::string("/inventory/transfers/").size());
            const auto it = store->details.find(std::stoll(idText.substr(0, idText.find('/'))));
            if (it == store->details.end()) return trRefused("not_found", "O'tkazma topilmadi", 404);
            // A reference into the store, so the changes below show at once in the list, the
            // counts and the detail.
            Json& t = it->second["transfer"];
            if (t.value("status", std::string()) != "pending")
                return trRefused("transfer_not_pending", "O'tkazma allaqachon ko'rib chiqilgan", 409);
            const Json body = r.json();
            // A body that isn't an object counts as no reason, which is enough to cancel.
            const std::string reason = body.is_object() ? body.value("reason", std::string()) : std::string();
            // Only a rejection needs a reason. This comes after the status check, so a transfer
            // already decided answers 409 even when the reason is missing too.
            if (verb == "reject" && reason.empty()) return trRefused("reason_required", "Sababini yozing", 400);
            t["status"] = verb == "reject" ? "rejected" : "cancelled";
            t["decided_at"] = "2026-12-17T11:45:00+05:00";
            t["decided_by_name"] = "Akmal Yusupov";
            if (!reason.empty()) t["decision_note"] = reason;
            // The rights are stored, not computed when read, so they must be cleared together with
            // the status.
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
        // A reference, so the received quantities, outcomes and status are written straight into
        // the stored transfer.
        Json& d = it->second;
        if (d["transfer"].value("status", std::string()) != "pending")
            return trRefused("transfer_not_pending", "O'tkazma allaqachon ko'rib chiqilgan", 409);
        const Json body = r.json();
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
            return trRefused("bad_qty", "Miqdor noto'g'ri", 400);
        double receivedSell = 0;
        int shortLines = 0;
        // Goes by the transfer's lines, not the request's. A line the request leaves out is taken
        // as 0 received and goes back as returned, and item ids that match no line are ignored.
        for (Json& line : d["items"]) {
            double got = 0;
            Json target;
            for (const Json& req : body["items"])
                if (req.value("item_id", int64_t(-1)) == line.value("id", int64_t(0))) {
                    // When an item_id occurs more than once, the last quantity counts. The target
                    // is replaced only by an entry that carries one.
                    got = req.value("qty_received", 0.0);
                    if (req.contains("target")) target = req["target"];
                }
            const double sent = line.value("qty_sent", 0.0);
            // Between nothing and the sent quantity is allowed; the tolerance absorbs rounding at
            // the upper end.
            if (got < 0 || got > sent + 1e-9) return trRefused("bad_qty", "Miqdor noto'g'ri", 400, {{"name", line["name"]}});
            line["qty_received"] = got;
            // Uses the same tolerance: 12 of 12.5 kg is short, while a difference from rounding
            // alone is not.
            if (got < sent - 1e-9) ++shortLines;
            receivedSell += got * line.value("sell_price", 0.0);
            // Nothing received comes first, so the line is returned whatever target was chosen for
            // it.
            if (got <= 0) line["outcome"] = {{"mode", "returned"}};
            else if (target.is_object() && target.value("mode", std::string()) == "existing") {
                line["outcome"] = {{"mode", "existing"}};
                // The suggested product's name is used when the receiver chose that very product;
                // otherwise the name is looked up in the shop's products. The defaults 0 and -1
                // differ so that two missing ids don't count as equal.
                if (line.contains("suggestion") && line["suggestion"].contains("product") &&
                    line["suggestion"]["product"].value("id", 0) == target.value("product_id", -1))
                    line["to_product"] = {{"name", line["suggestion"]["product"]["name"]}};
                else
                    for (const Json& p : st->products)
                        if (p.value("id", int64_t(0)) == target.value("product_id", int64_t(-1))) line["to_product"] = {{"name", p["name"]}};
            } else {
                // Reached when something was received and the target isn't "existing", which
                // includes a request without a target.
                Json out = {{"mode", "new"}};
                const Json& plan = line.contains("suggestion") ? line["suggestion"].value("new_plan", Json::object()) : Json::object();
                if (plan.value("code_generated", false)) out["code_generated"] = "2000000" + std::to_string(100000 + line.value("id", 0));
                if (plan.value("imei_dropped", false)) out["imei_dropped"] = true;
                // The plan's codes_taken is reported as codes_skipped in the outcome.
                if (plan.contains("codes_taken")) out["codes_skipped"] = plan["codes_taken"];
                line["outcome"] = out;
            }
            // Must follow the outcome, which reads the product and the plan from the suggestion. A
            // decided line keeps only its outcome.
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
