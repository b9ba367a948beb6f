// Changing and deleting a credit customer: PATCH /customers/{id} (a phone
// another customer already has is refused and names that customer; a phone is
// required) and DELETE /customers/{id} (refused while the customer still owes).
#include "support/demo/demo.h"

#include <algorithm>
#include <cstdlib>

namespace support::demo {

namespace {

// Any known token will do, the owner's or an employee's. It reads the token table without locking,
// so the caller must already hold st.mu.
bool ceDemoSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

// The entries of extra land at the top level, next to "error" and "message", which is where the
// phone_taken reply puts its "customer". A key with one of those two names would replace it.
StubReply ceDemoRefusal(const char* code, const char* message, int status, Json extra = Json::object()) {
    Json body = {{"error", code}, {"message", message}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return StubReply::json(body, status);
}

// Makes differently written phones comparable: "+998 90 111-22-33" and "+998901112233" both become
// 998901112233.
std::string ceDemoDigits(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') out += ch;
    return out;
}

// Reads the first run of digits in the path, so "/customers/101" gives 101. The routes' patterns
// guarantee that there is one.
int64_t ceDemoIdOf(const RecordedRequest& r) {
    const auto first = r.path.find_first_of("0123456789");
    return first == std::string::npos ? 0 : std::atoll(r.path.c_str() + first);
}

// Gives an iterator into the stored list, so PATCH can edit the row in place and DELETE can erase
// it. Compare it with end() before use.
Json::iterator ceDemoFind(DemoState& st, int64_t id) {
    return std::find_if(st.customers.begin(), st.customers.end(),
                        [id](const Json& row) { return row.is_object() && row.value("id", int64_t(0)) == id; });
}

} // namespace

void installCustomerEdit(StubService& svc, const StatePtr& st) {
    svc.on("PATCH", "^/customers/(\\d+)$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!ceDemoSignedIn(*st, r)) return ceDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const int64_t id = ceDemoIdOf(r);
        const auto c = ceDemoFind(*st, id);
        if (c == st->customers.end()) return ceDemoRefusal("not_found", "Mijoz topilmadi", 404);
        const Json body = r.json();
        if (!body.is_object()) return ceDemoRefusal("validation", "So'rov noto'g'ri", 422);
        // This check stands before the name and phone are written, as do all the other refusals,
        // so a refused request leaves the customer as it was.
        if (body.contains("reminder_mode") && !knownReminderMode(str(body, "reminder_mode")))
            return ceDemoRefusal("validation", "Eslatma rejimi noto'g'ri", 422);
        // The reminder settings change the mode alone; the edit form sends every field.
        if (body.contains("name") || body.contains("phone")) {
            // Only leading spaces are removed. A name made of spaces finds no other character, is
            // erased completely and is refused as empty.
            std::string name = str(body, "name");
            name.erase(0, name.find_first_not_of(' '));
            if (name.empty()) return ceDemoRefusal("validation", "Mijoz ismi kerak", 422);
            const std::string phone = str(body, "phone");
            const std::string digits = ceDemoDigits(phone);
            // Twelve digits are 998 plus nine more. Sending either name or phone makes both
            // required, since this branch checks the two together.
            if (digits.size() != 12) return ceDemoRefusal("phone_required", "Telefon raqami kerak", 422);
            for (const Json& other : st->customers) {
                // The customer's own row is skipped, so saving the form with an unchanged phone is
                // not a conflict.
                if (other.value("id", int64_t(0)) == id || ceDemoDigits(str(other, "phone")) != digits) continue;
                return ceDemoRefusal("phone_taken", "Bu telefon raqami boshqa mijozda bor", 409,
                                     {{"customer", {{"id", other["id"]}, {"name", other["name"]}}}});
            }
            (*c)["name"] = name;
            (*c)["phone"] = phone;
        }
        // From here on a field of the wrong type is ignored, not refused, and the stored value
        // stays.
        if (body.contains("language") && body["language"].is_string()) (*c)["language"] = body["language"];
        if (body.contains("reminder_mode") && body["reminder_mode"].is_string()) (*c)["reminder_mode"] = body["reminder_mode"];
        if (body.contains("credit_limit") && body["credit_limit"].is_number()) (*c)["credit_limit"] = body["credit_limit"];
        // Numbers and booleans are both taken but stored as a boolean, because POST /debts reads
        // the field as one: 1 becomes true and 0 becomes false.
        if (body.contains("is_blocked") && (body["is_blocked"].is_number() || body["is_blocked"].is_boolean()))
            (*c)["is_blocked"] = body["is_blocked"].is_boolean() ? body["is_blocked"].get<bool>() : body["is_blocked"].get<double>() != 0;
        return StubReply::json(*c);
    });

    svc.on("DELETE", "^/customers/(\\d+)$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!ceDemoSignedIn(*st, r)) return ceDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const int64_t id = ceDemoIdOf(r);
        const auto c = ceDemoFind(*st, id);
        if (c == st->customers.end()) return ceDemoRefusal("not_found", "Mijoz topilmadi", 404);
        // Only a balance above zero stops the deletion; a customer who is paid up, or whom the
        // shop owes, can be removed.
        if (num(*c, "balance") > 0)
            return ceDemoRefusal("has_open_debts", "Mijozning to'lanmagan qarzi bor", 409);
        st->customers.erase(c);
        // The customer's debts go too, so no debt is left pointing at a customer who no longer
        // exists. The others keep their order, which the customer card relies on. The id was
        // copied earlier, as the iterator is invalid after the erase.
        Json kept = Json::array();
        for (const Json& d : st->debts)
            if (d.value("customer_id", int64_t(0)) != id) kept.push_back(d);
        st->debts = std::move(kept);
        return StubReply::json({{"ok", true}});
    });
}

} // namespace support::demo
