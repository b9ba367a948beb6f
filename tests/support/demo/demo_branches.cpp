// The demo owner's shop group: the branches page's list and its writes
// (create, rename, close, reopen) and the switch that hands out a token of the
// other branch. The group seen in GET /me of every shop of it follows each write.
#include "support/demo/demo.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace support::demo {

namespace {

// Counts open branches besides the main shop, so a full group is the main shop, five open branches
// and whatever number of closed ones. Creating and reopening both check it.
constexpr int64_t kMaxBranches = 5;

// One instance is shared by the handlers below and read or changed under the state's mutex.
struct Group {
    // The page's rows without "current": "id", "name", "address", "is_main",
    // "closed", "blocked", "employees", "pending_transfers".
    Json rows = Json::array();
    // Starts above the seeded rows 11 to 13. Rows are closed but not erased, so an id handed out
    // here is not used again.
    int64_t nextId = 21;
};
using GroupPtr = std::shared_ptr<Group>;

// A null address becomes JSON null, which keeps "no address" apart from a text.
Json row(int64_t id, const char* name, const char* address, bool main, int employees, int pending = 0,
         bool closed = false, bool blocked = false) {
    return {{"id", id},         {"name", name},           {"address", address ? Json(address) : Json(nullptr)},
            {"is_main", main},  {"closed", closed},       {"blocked", blocked},
            {"employees", employees}, {"pending_transfers", pending}};
}

// The pointer goes into the rows array, so appending a row can invalidate it; use it before any
// push_back.
Json* find(Group& g, int64_t id) {
    for (Json& r : g.rows)
        if (r.value("id", int64_t(0)) == id) return &r;
    return nullptr;
}

// Branches that count against the cap: open ones besides the main shop.
int64_t openBranches(const Group& g) {
    // A blocked branch still counts. Of the three rows seeded for the page, 11 and 13 count and
    // the closed 12 does not.
    int64_t n = 0;
    for (const Json& r : g.rows) n += (!r.value("is_main", false) && !r.value("closed", false)) ? 1 : 0;
    return n;
}

// A missing key, a non-string value and a blank text all give an empty string; a caller that must
// tell "absent" from "blank" checks contains() first, as PATCH does.
std::string trimmed(const Json& body, const char* key) {
    if (!body.contains(key) || !body[key].is_string()) return {};
    return QString::fromStdString(body[key].get<std::string>()).trimmed().toStdString();
}

// Writes the group into GET /me of every shop of it (caller holds the lock).
void sync(DemoState& st, const Group& g) {
    // Looked up before the main loop because each shop's block repeats the main shop's name.
    std::string rootName;
    for (const Json& r : g.rows)
        if (r.value("is_main", false)) rootName = r.value("name", std::string());
    for (const Json& self : g.rows) {
        const int64_t id = self.value("id", int64_t(0));
        auto shop = st.shops.find(id);
        // A branch has no shop state until the first switch into it, which creates the state and
        // then calls sync again.
        if (shop == st.shops.end()) continue;
        // Built anew for each shop, since "current" is true on a different row in each.
        Json list = Json::array();
        for (const Json& r : g.rows)
            list.push_back({{"id", r["id"]}, {"name", r["name"]}, {"address", r["address"]}, {"is_main", r["is_main"]},
                            {"current", r["id"] == self["id"]}, {"blocked", r["blocked"]}, {"closed", r["closed"]}});
        shop->second["group"] = {{"is_branch", !self.value("is_main", false)}, {"root_name", rootName},
                                 {"branches", std::move(list)}};
        shop->second["name"] = self["name"];
        if (self["address"].is_string()) shop->second["address"] = self["address"];
    }
}

// The owner's shop of the request; none for an employee or an unknown token.
std::optional<int64_t> ownerShop(DemoState& st, const RecordedRequest& r) {
    // An unknown token and an employee's token both end as no value, so the handlers answer both
    // with the same 403.
    const auto it = st.tokens.find(bearerOf(r.header("authorization").toStdString()));
    if (it == st.tokens.end() || it->second.employeeId) return std::nullopt;
    return it->second.shopId;
}

StubReply refused(const char* code, const char* message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// Relies on the route pattern for the prefix and the digits: "/me/branches/12/close" leaves
// "12/close" and gives 12, and without a second slash the whole rest is the number.
int64_t idIn(const std::string& path) {
    const std::string rest = path.substr(std::string("/me/branches/").size());
    return std::stoll(rest.substr(0, rest.find('/')));
}

} // namespace

// Shop 1's group is read once, here, so whatever sets it has to run earlier. From then on the rows
// in g are the source, and sync overwrites the group in the shops.
void installBranches(StubService& svc, const StatePtr& st) {
    auto g = std::make_shared<Group>();
    {
        std::lock_guard lock(st->mu);
        // The group the desk chrome gave the owner's shop, then the branches of the page.
        if (st->shops[1].contains("group") && st->shops[1]["group"].contains("branches")) {
            for (const Json& b : st->shops[1]["group"]["branches"]) {
                const int64_t id = b.value("id", int64_t(0));
                // The first row with an id wins, as find could not reach a second one.
                if (find(*g, id)) continue;
                // The name is set afterwards because it comes as a std::string. Closed, blocked
                // and pending transfers start from row's defaults.
                Json r = row(id, "", nullptr, b.value("is_main", false), id == 1 ? 2 : 4);
                r["name"] = b.value("name", std::string());
                r["address"] = b.contains("address") ? b["address"] : Json(nullptr);
                g->rows.push_back(std::move(r));
            }
        } else {
            g->rows.push_back(row(1, "Baraka do'koni", "Toshkent, Chilonzor 9-kvartal, 14-uy", true, 2));
        }
        // The three rows reach different refusals: 11 has two pending transfers and cannot be
        // closed, 12 is closed and can be reopened, 13 is blocked and cannot be switched to.
        g->rows.push_back(row(11, "Baraka Yunusobod", "Toshkent, Yunusobod 11-mavze, 7-uy", false, 3, 2));
        g->rows.push_back(row(12, "Baraka Sergeli", "Toshkent, Sergeli 5-mavze, 30-uy", false, 0, 0, true));
        g->rows.push_back(row(13, "Baraka Olmazor", "Toshkent, Olmazor, Qorasaroy ko'chasi 12", false, 1, 0, false, true));
        sync(*st, *g);
    }

    svc.on("GET", "/me/branches", [st, g](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto me = ownerShop(*st, r);
        if (!me) return refused("forbidden", "Faqat egasi uchun", 403);
        Json shops = Json::array();
        for (Json row : g->rows) {
            // Set on a copy, since the answer depends on whose token asks.
            row["current"] = row["id"] == *me;
            shops.push_back(std::move(row));
        }
        return StubReply::json({{"shops", std::move(shops)}, {"current_id", *me},
                                {"can_create", openBranches(*g) < kMaxBranches}, {"max_branches", kMaxBranches}});
    });

    svc.on("POST", "/me/branches", [st, g](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!ownerShop(*st, r)) return refused("forbidden", "Faqat egasi uchun", 403);
        // With exceptions off, a broken body parses to a discarded value, which is not an object
        // and so ends as a 400.
        const Json body = Json::parse(r.body, nullptr, false);
        if (!body.is_object()) return refused("bad_request", "Noto'g'ri so'rov", 400);
        const std::string name = trimmed(body, "name");
        // The length is in UTF-8 bytes: 240 is 240 Latin letters but 120 Cyrillic ones.
        if (name.empty() || name.size() > 240) return refused("validation", "Filial nomini kiriting", 422);
        // Checked before the id is taken, so a refused request uses up no number.
        if (openBranches(*g) >= kMaxBranches) return refused("branch_limit", "Filiallar soni chegarasiga yetildi", 409);
        const std::string address = trimmed(body, "address");
        Json created = row(g->nextId++, name.c_str(), address.empty() ? nullptr : address.c_str(), false, 0);
        g->rows.push_back(created);
        sync(*st, *g);
        // Added after the row was copied into the group, whose stored rows carry no "current".
        created["current"] = false;
        return StubReply::json({{"branch", std::move(created)}}, 201);
    });

    svc.on("PATCH", "^/me/branches/[0-9]+$", [st, g](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!ownerShop(*st, r)) return refused("forbidden", "Faqat egasi uchun", 403);
        Json* row = find(*g, idIn(r.path));
        if (!row) return refused("not_found", "Filial topilmadi", 404);
        const Json body = Json::parse(r.body, nullptr, false);
        if (!body.is_object()) return refused("bad_request", "Noto'g'ri so'rov", 400);
        // An absent key leaves the field as it is; a blank name is refused before anything is
        // changed.
        if (body.contains("name")) {
            const std::string name = trimmed(body, "name");
            if (name.empty()) return refused("validation", "Filial nomini kiriting", 422);
            (*row)["name"] = name;
        }
        // A blank address is accepted and clears the field to null.
        if (body.contains("address")) {
            const std::string address = trimmed(body, "address");
            (*row)["address"] = address.empty() ? Json(nullptr) : Json(address);
        }
        sync(*st, *g);
        return StubReply::json({{"ok", true}});
    });

    svc.on("POST", "^/me/branches/[0-9]+/(close|reopen|switch)$", [st, g](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto me = ownerShop(*st, r);
        if (!me) return refused("forbidden", "Faqat egasi uchun", 403);
        const int64_t id = idIn(r.path);
        Json* row = find(*g, id);
        if (!row) return refused("not_found", "Filial topilmadi", 404);
        const std::string op = r.path.substr(r.path.rfind('/') + 1);
        const bool closed = row->value("closed", false);
        if (op == "close") {
            if (row->value("is_main", false)) return refused("main_shop", "Asosiy do'konni yopib bo'lmaydi", 409);
            // The shop the token belongs to has to stay open; the owner switches elsewhere before
            // closing it.
            if (id == *me) return refused("current_shop", "Hozirgi do'konni yopib bo'lmaydi", 409);
            if (closed) return refused("branch_closed", "Filial allaqachon yopilgan", 409);
            if (row->value("pending_transfers", 0) > 0)
                return refused("pending_transfers", "Kutilayotgan o'tkazmalar bor", 409);
            (*row)["closed"] = true;
            sync(*st, *g);
            return StubReply::json({{"ok", true}});
        }
        if (op == "reopen") {
            if (!closed) return refused("not_closed", "Filial ochiq", 409);
            // The row is still closed here and not in the count, so with five open ones reopening
            // would make six.
            if (openBranches(*g) >= kMaxBranches) return refused("branch_limit", "Filiallar soni chegarasiga yetildi", 409);
            (*row)["closed"] = false;
            sync(*st, *g);
            return StubReply::json({{"ok", true}});
        }
        // The route pattern admits three words, so what is left here is "switch".
        if (row->value("blocked", false)) return refused("branch_blocked", "Filial bloklangan", 409);
        if (closed) return refused("branch_closed", "Filial yopilgan", 409);
        if (!st->shops.count(id)) {
            // A branch signed into for the first time: the owner's shop as its pattern.
            Json shop = st->shops[1];
            shop["id"] = id;
            // The copy still holds shop 1's address, and sync does not touch the address when the
            // row has none, so it is emptied here.
            shop["address"] = (*row)["address"].is_string() ? (*row)["address"] : Json("");
            st->shops[id] = std::move(shop);
        }
        // Gives a newly copied shop its own name and group block in place of those of shop 1.
        sync(*st, *g);
        // Issued without an employee id, so ownerShop accepts the new token as the owner's.
        return StubReply::json({{"token", st->issueToken({id, std::nullopt})}});
    });
}

} // namespace support::demo
