// Sign-in, the signed-in shop and its terms.
#include "support/demo/demo.h"

#include <regex>

namespace support::demo {

namespace {

// Every refusal in this file has the same body: a fixed code for the program to test and an Uzbek
// sentence for the screen. The HTTP status goes only into the reply's status, not into the JSON.
StubReply error(int status, const char* code, const char* message) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// A body that is not an object, a missing key and a value of another type all give an empty
// string, so handlers can test the text straight away without checking the JSON's shape first.
std::string textOf(const Json& body, const char* key) {
    if (!body.is_object()) return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts only +998 followed by nine digits: "+998901112233" passes, while the same number without
// the plus or with spaces is refused. The pattern is static, so it is compiled once and not on
// each request.
bool isE164(const std::string& phone) {
    static const std::regex re(R"(^\+998\d{9}$)");
    return std::regex_match(phone, re);
}

StubReply unauthorized() { return error(401, "unauthorized", "Avtorizatsiya talab qilinadi"); }

} // namespace

// Each handler holds its own copy of the state pointer and locks st->mu before it reads or changes
// the state. Checks that need only the request run before the lock is taken.
void installCore(StubService& svc, const StatePtr& st) {
    svc.on("POST", "/auth/request-otp", [st](const RecordedRequest& r) {
        const std::string phone = textOf(r.json(), "phone");
        if (!isE164(phone)) return error(400, "invalid_phone", "Telefon raqam noto'g'ri");
        std::lock_guard lock(st->mu);
        // A phone the bot knows gets the code at once; any other has to open the bot first.
        if (st->shopByPhone(phone) && phone == kOwnerPhone)
            return StubReply::json({{"via", "telegram"}, {"deep_link", kBotLink}});
        // This answer has no "via" field, which is what tells it apart from the one above; its
        // link also carries a start parameter.
        return StubReply::json({{"deep_link", std::string(kBotLink) + "?start=login"}});
    });

    svc.on("POST", "/auth/verify", [st](const RecordedRequest& r) {
        const Json body = r.json();
        const std::string phone = textOf(body, "phone");
        const std::string code = textOf(body, "code");
        // Nothing is remembered from /auth/request-otp, so a code is judged by its form alone: six
        // digits pass unless they equal kWrongCode, which exists to show the refusal.
        static const std::regex six(R"(^\d{6}$)");
        if (!isE164(phone)) return error(400, "invalid_phone", "Telefon raqam noto'g'ri");
        if (!std::regex_match(code, six) || code == kWrongCode) return error(401, "invalid_code", "Kod noto'g'ri");
        std::lock_guard lock(st->mu);
        auto id = st->shopByPhone(phone);
        if (!id) {
            // A phone seen for the first time gets an empty shop to set up.
            const int64_t next = st->shops.rbegin()->first + 1;
            // The new id is one above the highest key in use, so at least one shop must already
            // exist. The terms start as accepted; otherwise PATCH /me would answer 428 and the
            // setup could not save the shop's name.
            st->shops[next] = {{"id", next},          {"name", ""},          {"phone", phone},
                               {"shop_type", "oziq"}, {"language", "uz"},    {"owner_name", nullptr},
                               {"terms", {{"required", "2026-01"}, {"accepted", true}}},
                               {"onboarding_done", 0}};
            id = next;
        }
        // The empty second value marks the session as the owner's. Other handlers tell owner from
        // employee by whether employeeId is set.
        const std::string token = st->issueToken({*id, std::nullopt});
        return StubReply::json({{"token", token}, {"shop", *st->me(token)}});
    });

    svc.on("POST", "/auth/employee", [st](const RecordedRequest& r) {
        const Json body = r.json();
        const std::string phone = textOf(body, "phone");
        const std::string pin = textOf(body, "pin");
        std::lock_guard lock(st->mu);
        // The phone is the shop's, not the employee's; the PIN then picks the employee within that
        // shop, so two shops may use the same PIN.
        const auto shopId = st->shopByPhone(phone);
        if (!shopId) return error(404, "shop_not_found", "Do'kon topilmadi");
        for (const auto& [id, emp] : st->employees) {
            if (emp.value("shop_id", int64_t(0)) != *shopId || emp.value("pin", std::string()) != pin) continue;
            // A matching employee who is not active ends the search, and the caller gets the same
            // 401 as for a wrong PIN.
            if (!emp.value("is_active", false)) break;
            const std::string token = st->issueToken({*shopId, id});
            return StubReply::json({{"token", token}, {"shop", *st->me(token)}});
        }
        return error(401, "invalid_pin", "PIN noto'g'ri");
    });

    svc.on("GET", "/me", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto me = st->me(bearerOf(r.header("authorization").toStdString()));
        return me ? StubReply::json(*me) : unauthorized();
    });

    // The owner's settings (the new-shop setup saves its name, type and owner here).
    svc.on("PATCH", "/me", [st](const RecordedRequest& r) {
        const Json body = r.json();
        if (!body.is_object()) return error(400, "bad_request", "So'rov noto'g'ri");
        std::lock_guard lock(st->mu);
        // The iterator is kept because the entry's value gives the shop and the employee, and its
        // key is the token that the final reply needs.
        const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (it == st->tokens.end()) return unauthorized();
        if (it->second.employeeId) {
            // An employee with "settings" changes the shop's settings, but never the owner's own switch.
            const auto emp = st->employees.find(*it->second.employeeId);
            // Stays false when the employee's record is gone or its permissions are missing or not
            // an array, so access is refused unless the permission is actually found.
            bool settings = false;
            if (emp != st->employees.end() && emp->second.contains("permissions") && emp->second["permissions"].is_array())
                for (const Json& p : emp->second["permissions"])
                    if (p.is_string() && p.get<std::string>() == "settings") settings = true;
            // One "require_barcode" key refuses an employee's whole request, including the other
            // fields sent with it, and nothing is saved.
            if (!settings || body.contains("require_barcode")) return error(403, "forbidden", "Faqat do'kon egasi uchun");
        }
        Json& shop = st->shops[it->second.shopId];
        const Json& terms = shop["terms"];
        // Missing flags count against the shop: terms without "blocking" block, and terms without
        // "accepted" are not accepted. Shops with no terms object skip the check. It has to come
        // before the merge, so that a blocked request changes nothing.
        if (terms.is_object() && terms.value("blocking", true) && !terms.value("accepted", false))
            return StubReply::json({{"error", "terms_required"},
                                    {"message", "Yangi foydalanish shartlarini qabul qiling"},
                                    {"version", terms.value("required", std::string())}},
                                   428);
        // A merge, not a replacement: keys left out of the body keep their values. The id stays
        // fixed, "employee" is not a shop setting, and terms change only through /me/terms/accept.
        for (auto kv = body.begin(); kv != body.end(); ++kv)
            if (kv.key() != "id" && kv.key() != "employee" && kv.key() != "terms") shop[kv.key()] = kv.value();
        return StubReply::json(*st->me(it->first));
    });

    // The onboarding's result: the shop (or the signed-in employee) counts as onboarded from now on.
    svc.on("POST", "/me/onboarding", [st](const RecordedRequest& r) {
        const Json body = r.json();
        // Both fields are required and checked for type, but their values are not stored; only the
        // onboarding_done flag is.
        if (!body.is_object() || !body.contains("step_reached") || !body["step_reached"].is_number_integer() ||
            !body.contains("skipped") || !body["skipped"].is_boolean())
            return error(400, "bad_request", "So'rov noto'g'ri");
        std::lock_guard lock(st->mu);
        const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (it == st->tokens.end()) return unauthorized();
        // The flag is kept separately, so an employee finishing the tour does not mark the shop as
        // onboarded, nor the other way round.
        if (it->second.employeeId) st->employees[*it->second.employeeId]["onboarding_done"] = 1;
        else st->shops[it->second.shopId]["onboarding_done"] = 1;
        return StubReply::json({{"ok", true}});
    });

    svc.on("POST", "/me/terms/accept", [st](const RecordedRequest& r) {
        const std::string version = textOf(r.json(), "version");
        std::lock_guard lock(st->mu);
        const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (it == st->tokens.end()) return unauthorized();
        Json& terms = st->shops[it->second.shopId]["terms"];
        // The empty test is needed because a missing "required" also reads as an empty string, and
        // the two would otherwise match.
        if (version.empty() || terms.value("required", std::string()) != version)
            return error(400, "bad_version", "Shartlar versiyasi noto'g'ri");
        terms["accepted"] = true;
        return StubReply::json(terms);
    });
}

} // namespace support::demo
