// The owner's staff page: the shop's employees with their PINs and keys (one
// blocked, one without any keys), the recent sign-ins, the permission catalogue
// with its groups and four presets, and every write (add, keys, block, delete).
#include "support/demo/demo.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

namespace support::demo {

namespace {

StubReply fail(int status, const char* code, const char* message) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// Starts from an array, so an empty list still gives [] and not null.
Json keys(std::initializer_list<const char*> list) {
    Json a = Json::array();
    for (const char* k : list) a.push_back(k);
    return a;
}

// The cashier's keys are those the lock screen's cashiers have, the seller's Dilnoza's.
Json cashierKeys() { return keys({"pos", "pos_return", "customers", "stock"}); }
// Also the default for a new employee who is added without a list of keys.
Json sellerKeys() { return keys({"pos", "pos_debt", "pos_return", "customers", "debt_add", "stock"}); }
Json seniorKeys() {
    return keys({"pos", "pos_debt", "pos_return", "customers", "debt_add", "stock", "pos_discount", "inventory",
                 "intake", "customer_add", "debts", "reminders", "dashboard_sales"});
}
// The presets grow step by step: the seller has the cashier's four keys and two more, the senior
// adds seven, the manager ten. That makes 23, the same keys the catalogue's groups hold.
Json managerKeys() {
    return keys({"pos", "pos_debt", "pos_return", "customers", "debt_add", "stock", "pos_discount", "inventory",
                 "intake", "customer_add", "debts", "reminders", "dashboard_sales", "price_edit", "cost_view",
                 "reports", "expenses", "suppliers", "orders", "transfer", "ai", "ai_actions", "settings"});
}

// A key added to a group does not reach a preset by itself; the two are separate lists and must be
// kept in step by hand.
Json catalogue() {
    return {{"groups",
             Json::array({{{"group", "sales"}, {"keys", keys({"pos", "pos_debt", "pos_discount", "pos_return"})}},
                          {{"group", "stock"},
                           {"keys", keys({"stock", "inventory", "intake", "price_edit", "cost_view", "transfer"})}},
                          {{"group", "customers"},
                           {"keys", keys({"customers", "customer_add", "debts", "debt_add", "reminders"})}},
                          {{"group", "other"},
                           {"keys", keys({"reports", "dashboard_sales", "expenses", "suppliers", "orders", "ai",
                                          "ai_actions", "settings"})}}})},
            {"presets", {{"cashier", cashierKeys()}, {"seller", sellerKeys()}, {"senior", seniorKeys()},
                         {"manager", managerKeys()}}}};
}

// PINs are text, so "0042" keeps its zeros and passes. The lambda takes an unsigned char because
// std::isdigit is undefined for negative values.
bool fourDigits(const std::string& pin) {
    return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The routes let only digits through, so the catch is for a number too long for int64_t. The -1
// finds no employee, and the caller answers 404.
int64_t idIn(const std::string& path) {
    try {
        return std::stoll(path.substr(std::string("/employees/").size()));
    } catch (...) {
        return -1;
    }
}

} // namespace

// Employee 10 must already be in the state when this runs: operator[] would otherwise create a
// null row, and erasing a key from null throws. The handlers share two lambdas, owner and refuse,
// which read the tokens without locking, so each handler takes the lock first.
void installStaff(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        // One employee whose keys the service never set: the page shows no role and 0 keys.
        st->employees[10].erase("permissions");
        st->staffLogins = Json::array({{{"employee_name", "Dilnoza Yusupova"}, {"created_at", "2026-12-17T08:55:00+05:00"}},
                                       {{"employee_name", "Jasur Toshmatov"}, {"created_at", "2026-12-16T09:02:00+05:00"}},
                                       {{"employee_name", nullptr}, {"created_at", "2026-12-15T18:40:00+05:00"}},
                                       {{"employee_name", "Sardor Aliyev"}, {"created_at", "2026-12-15T08:47:00+05:00"}}});
    }
    // The owner only: an employee's token is refused.
    auto owner = [st](const RecordedRequest& r) -> std::optional<int64_t> {
        // Gives the shop whose staff the caller may see and change. An unknown token and an
        // employee's token both give nullopt here; refuse then tells them apart as 401 and 403.
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end() || who->second.employeeId) return std::nullopt;
        return who->second.shopId;
    };
    auto refuse = [st](const RecordedRequest& r) {
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return fail(401, "unauthorized", "Avtorizatsiya talab qilinadi");
        return fail(403, "forbidden", "Faqat egasi uchun");
    };

    // The owner's list in the order the employees were added, PINs included.
    svc.on("GET", "/employees", [st, owner, refuse](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto shop = owner(r);
        if (!shop) return refuse(r);
        Json list = Json::array();
        for (const auto& [id, e] : st->employees) {
            // A row without a shop reads as 0 and so belongs to no owner.
            if (e.value("shop_id", int64_t(0)) != *shop) continue;
            Json row = e;
            row.erase("shop_id");
            list.push_back(std::move(row));
        }
        return StubReply::json(list);
    });
    svc.on("GET", "/employees/logins", [st, owner, refuse](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!owner(r)) return refuse(r);
        return StubReply::json(st->staffLogins);
    });
    svc.on("GET", "/employees/permissions", [st, owner, refuse](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!owner(r)) return refuse(r);
        return StubReply::json(catalogue());
    });
    svc.on("POST", "/employees", [st, owner, refuse](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        const auto shop = owner(r);
        if (!shop) return refuse(r);
        if (!body.is_object()) return fail(400, "bad_request", "So'rov noto'g'ri");
        // value() with a default covers a missing key before body["name"] is read. A value of
        // another type counts as empty, so a PIN sent as the number 1234 ends in "pin_invalid".
        const std::string name = body.value("name", Json()).is_string() ? body["name"].get<std::string>() : std::string();
        const std::string pin = body.value("pin", Json()).is_string() ? body["pin"].get<std::string>() : std::string();
        if (name.empty()) return fail(400, "name_required", "Ism kiriting");
        if (!fourDigits(pin)) return fail(400, "pin_invalid", "PIN 4 ta raqamdan iborat bo'lsin");
        // A PIN must be unique within one shop only, and a blocked employee still occupies theirs.
        for (const auto& [id, e] : st->employees)
            if (e.value("shop_id", int64_t(0)) == *shop && e.value("pin", std::string()) == pin)
                return fail(409, "pin_taken", "Bu PIN boshqa xodimda bor, boshqasini tanlang");
        // Takes the first free id from 12 up: with 12 and 13 in use it is 14. The id of a deleted
        // employee can be given out again.
        int64_t id = 12;
        while (st->employees.count(id)) ++id;
        Json e = {{"id", id}, {"name", name}, {"is_active", true}, {"shop_id", *shop}, {"pin", pin},
                  {"onboarding_done", nullptr}};
        // A missing or malformed list falls back to the seller's keys, while an empty list is kept
        // as sent. The change of an existing employee is stricter and refuses anything but a list.
        e["permissions"] = body.contains("permissions") && body["permissions"].is_array() ? body["permissions"] : sellerKeys();
        st->employees[id] = e;
        // The state already has its own copy, so this strips the shop only from the reply.
        e.erase("shop_id");
        return StubReply::json(e, 201);
    });
    svc.on("PATCH", "^/employees/[0-9]+$", [st, owner, refuse](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        const auto shop = owner(r);
        if (!shop) return refuse(r);
        const auto it = st->employees.find(idIn(r.path));
        // An employee of another shop gets the same 404 as one who does not exist.
        if (it == st->employees.end() || it->second.value("shop_id", int64_t(0)) != *shop)
            return fail(404, "not_found", "Xodim topilmadi");
        if (!body.is_object()) return fail(400, "bad_request", "So'rov noto'g'ri");
        if (body.contains("permissions")) {
            // Checked before any write, so a bad list leaves "is_active" untouched too. A good
            // list replaces the old keys as a whole; nothing is merged.
            if (!body["permissions"].is_array()) return fail(400, "bad_request", "Ruxsatlar ro'yxat bo'lsin");
            it->second["permissions"] = body["permissions"];
        }
        // Both forms are compared because a Json true and a Json 1 are not equal. Any other value,
        // null and the text "1" included, blocks the employee.
        if (body.contains("is_active")) it->second["is_active"] = body["is_active"] == 1 || body["is_active"] == true;
        Json e = it->second;
        e.erase("shop_id");
        return StubReply::json(e);
    });
    svc.on("DELETE", "^/employees/[0-9]+$", [st, owner, refuse](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto shop = owner(r);
        if (!shop) return refuse(r);
        const auto it = st->employees.find(idIn(r.path));
        if (it == st->employees.end() || it->second.value("shop_id", int64_t(0)) != *shop)
            return fail(404, "not_found", "Xodim topilmadi");
        // Only the staff row goes; the tokens stay. DemoState::me finds no row for such a token
        // from then on and gives nullopt. A second delete gets the 404.
        st->employees.erase(it);
        return StubReply::json({{"ok", true}});
    });
}

} // namespace support::demo
