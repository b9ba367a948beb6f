// The shop's open stocktake: the marks made so far, marking and unmarking,
// the count that applies the marks to the demo stock, and the restart by a
// one-time code "sent" to the owner's Telegram.
#include "support/demo/demo.h"

#include <cmath>
#include <vector>

namespace support::demo {

namespace {

// Kept outside DemoState but guarded by the same st->mu, which each handler below takes before
// touching it. Against the seeded stock the first marks show each outcome: 101 counted 58 of 60,
// 102 matches at 24, and 107 has 16 where the books say 15.
struct OpenStocktake {
    // (product id, counted) in the order marked.
    std::vector<std::pair<int64_t, double>> marks{{101, 58}, {102, 24}, {104, 41.75}, {109, 18.4}, {107, 16}};
    // Set by the code request; cleared by a successful restart and also by a count.
    bool codeSent = false;
};

StubReply stocktakeUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

bool stocktakeSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

// The pointer leads into st.products, so it holds only while the caller keeps st.mu and nobody
// adds to or replaces the list. Returns nullptr for an unknown id.
Json* stocktakeProduct(DemoState& st, int64_t id) {
    for (auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

} // namespace

void installStocktake(StubService& svc, const StatePtr& st) {
    // One stocktake shared by all the handlers: each captures the pointer by value, which keeps it
    // alive as long as they are.
    auto open = std::make_shared<OpenStocktake>();

    svc.on("GET", "/inventory/session", [st, open](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!stocktakeSignedIn(*st, r)) return stocktakeUnauthorized();
        Json marks = Json::array();
        // Marks go out in the order they were made. "total" beside them counts all the products,
        // not the marks.
        for (const auto& [id, actual] : open->marks) marks.push_back({{"product_id", id}, {"actual", actual}});
        return StubReply::json({{"marks", marks}, {"total", int64_t(st->products.size())}});
    });

    svc.on("POST", "/inventory/mark", [st, open](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!stocktakeSignedIn(*st, r)) return stocktakeUnauthorized();
        // value() throws on anything but an object, hence the check first. A body of another kind
        // leaves id empty and ends in the 404, so the code after that can rely on an object.
        const auto id = body.is_object() ? json::asInt(body.value("product_id", Json())) : std::nullopt;
        Json* p = id ? stocktakeProduct(*st, *id) : nullptr;
        if (!p) return StubReply::json({{"error", "not_found"}, {"message", "Tovar topilmadi"}}, 404);
        // A mark without a count takes the books' quantity: the shelf matched.
        const auto given = body.contains("actual") ? json::asDouble(body["actual"]) : std::nullopt;
        // For sugar, 105, a mark without a count is stored as 3, its seeded stock.
        const double actual = given.value_or(num(*p, "stock"));
        // Marking a product again changes its count in place, so it keeps its position and has at
        // most one mark.
        bool replaced = false;
        for (auto& m : open->marks)
            if (m.first == *id) {
                m.second = actual;
                replaced = true;
            }
        if (!replaced) open->marks.emplace_back(*id, actual);
        return StubReply::json({{"product_id", *id}, {"actual", actual}});
    });

    svc.on("DELETE", "^/inventory/mark/(\\d+)$", [st, open](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!stocktakeSignedIn(*st, r)) return stocktakeUnauthorized();
        const int64_t id = std::stoll(r.path.substr(std::string("/inventory/mark/").size()));
        // Removing a mark that is not there changes nothing and still answers ok.
        std::erase_if(open->marks, [id](const auto& m) { return m.first == id; });
        return StubReply::json({{"ok", true}});
    });

    svc.on("POST", "/inventory/count", [st, open](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!stocktakeSignedIn(*st, r)) return stocktakeUnauthorized();
        // The order of the tests matters: body is const, so "items" may be read only after
        // contains() has found it.
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
            return StubReply::json({{"error", "bad_request"}, {"message", "Noto'g'ri so'rov"}}, 400);
        Json items = Json::array(), skipped = Json::array();
        // Works from the items in the request, not from the stored marks. A product listed twice
        // is applied twice, the second time with the first count as its "before".
        for (const Json& it : body["items"]) {
            const auto id = it.is_object() ? json::asInt(it.value("product_id", Json())) : std::nullopt;
            const auto actual = it.is_object() ? json::asDouble(it.value("actual", Json())) : std::nullopt;
            Json* p = id ? stocktakeProduct(*st, *id) : nullptr;
            if (!p || !actual) {
                // A known product without a usable count is reported by name, an unknown one with
                // an empty name. The remaining items are still applied.
                skipped.push_back({{"name", p ? str(*p, "name") : std::string()}});
                continue;
            }
            // Has to be read before the stock is overwritten below.
            const double before = num(*p, "stock");
            // Rounds to thousandths to drop binary residue: 0.1 counted against 0.3 would
            // otherwise give -0.19999999999999998, not -0.2.
            const double diff = std::round((*actual - before) * 1000) / 1000;
            (*p)["stock"] = *actual;
            items.push_back({{"product_id", *id}, {"name", str(*p, "name")}, {"before", before}, {"actual", *actual},
                             {"diff", diff}});
        }
        // The count closes the stocktake: every mark goes, including those for products the
        // request did not list.
        open->marks.clear();
        open->codeSent = false;
        return StubReply::json({{"items", items}, {"skipped", skipped}});
    });

    svc.on("POST", "/inventory/reset/code", [st, open](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        // Looks the token up itself because it needs the identity behind it: an employeeId means a
        // cashier, who gets the 403.
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return stocktakeUnauthorized();
        if (who->second.employeeId)
            return StubReply::json({{"error", "forbidden"}, {"message", "Faqat do'kon egasi uchun"}}, 403);
        open->codeSent = true;
        return StubReply::json({{"via", "telegram"}});
    });

    // Any code of 4 to 8 digits is right once one was sent.
    svc.on("POST", "/inventory/reset", [st, open](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!stocktakeSignedIn(*st, r)) return stocktakeUnauthorized();
        const std::string code = body.is_object() ? str(body, "code") : std::string();
        const bool digits = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Tested before the code's form, so without a sent code even a malformed one is answered
        // with "code_expired". After "invalid_code" the flag stays set, and another try can
        // succeed.
        if (!open->codeSent) return StubReply::json({{"error", "code_expired"}, {"message", "Kod muddati o'tgan"}}, 400);
        if (!digits || code.size() < 4 || code.size() > 8)
            return StubReply::json({{"error", "invalid_code"}, {"message", "Kod noto'g'ri"}}, 400);
        // Drops the marks and uses up the code; the stock stays as it is.
        open->marks.clear();
        open->codeSent = false;
        return StubReply::json({{"ok", true}});
    });
}

} // namespace support::demo
