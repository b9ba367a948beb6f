// The goods intake: the shop's category list, new codes, and what the shared
// catalog and the code check add to a code look-up.
#include "support/demo/demo.h"

#include <set>

namespace support::demo {

namespace {

// Answers the category list and hands out unused in-store barcodes, both from the demo's shared
// products and under its lock, after checking the bearer token. Two functions outside the unnamed
// namespace serve the cash desk's code look-up: it asks intakeCatalogHit for a known product
// first, and intakeCodeValid judges the code only when no catalog has it. The same check digit
// routine both makes the new codes and tests the scanned ones.
struct IntakeCatalogRow {
    const char* code;
    int64_t id;
    const char* name;
    const char* unit;
    const char* category;  // nullptr: none
    const char* source;
};

// Codes the shared catalog knows and the shop does not stock yet.
constexpr IntakeCatalogRow kIntakeCatalog[] = {
    {"4780080000010", 5012, "Lipton choyi 25 paket", "dona", "ichimliklar", "catalog"},
    {"4600494000010", 5013, "Makfa makaron 400 g", "dona", "BAKALEYA", "catalog"},
    {"4780070000013", 5014, "Un (oliy nav)", "kg", "Bakaleya", "catalog"},
    {"4780090000017", 5015, "Olma sharbati 1 l", "dona", "Sharbatlar", "catalog"},
    {"4680010000014", 0, "Snickers 50 g", "dona", nullptr, "partner"},
};

// Empty text is refused too, so a true result means at least one digit and nothing but digits.
bool intakeDigits(const std::string& c) {
    if (c.empty()) return false;
    for (char ch : c)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The EAN/UPC check digit of the digits before it.
int intakeCheckDigit(const std::string& body) {
    int sum = 0;
    const int n = int(body.size());
    for (int i = 0; i < n; ++i) sum += (body[size_t(n - 1 - i)] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

StubReply intakeUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

} // namespace

// Returns null when no row has the code. A row with id 0 gives a hit without an "id" key, while
// "category_uz" is present in every hit and is null where the row has no category.
Json intakeCatalogHit(const std::string& code) {
    for (const auto& row : kIntakeCatalog) {
        if (code != row.code) continue;
        Json hit = {{"barcode", row.code}, {"name", row.name}, {"unit", row.unit}, {"source", row.source}};
        if (row.id) hit["id"] = row.id;
        hit["category_uz"] = row.category ? Json(row.category) : Json();
        return hit;
    }
    return Json();
}

// Three answers: true or false for thirteen digits, and null for any other length or character,
// meaning the code was not judged.
Json intakeCodeValid(const std::string& code) {
    const size_t n = code.size();
    if (!intakeDigits(code) || n != 13) return Json();
    return intakeCheckDigit(code.substr(0, n - 1)) == code[n - 1] - '0' ? Json(true) : Json(false);
}

void installIntake(StubService& svc, const StatePtr& st) {
    svc.on("GET", "/categories", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return intakeUnauthorized();
        std::vector<std::string> names;
        std::set<std::string> seen;
        // Categories come in the order the products first show them, then the extras not yet
        // present. Ids are just positions in that list, so a new product category shifts the ids
        // of the extras.
        for (const auto& p : st->products) {
            const std::string c = str(p, "category");
            if (!c.empty() && seen.insert(c).second) names.push_back(c);
        }
        for (const char* extra : {"Shirinliklar", "Maishiy kimyo", "Sut-qatiq"})
            if (seen.insert(extra).second) names.push_back(extra);
        Json out = Json::array();
        int64_t id = 1;
        for (const auto& n : names) out.push_back({{"id", id++}, {"name", n}});
        return StubReply::json(out);
    });

    // An in-store EAN-13 ("200" prefix) that no product carries yet.
    svc.on("GET", "/barcodes/new", [st, next = std::make_shared<int64_t>(4100)](const RecordedRequest& r) {
        // The lock covers the counter as well as the products, and the token check comes before
        // the counter is touched, so a refused request uses up no number.
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return intakeUnauthorized();
        for (;;) {
            // The counter moves on for every try, so a code handed out is not offered again even
            // if nobody saves it. It is padded to nine digits after "200": 4100 becomes
            // 200000004100, and with its check digit 2000000041001.
            std::string body = std::to_string((*next)++);
            body = "200" + std::string(9 - body.size(), '0') + body;
            const std::string code = body + char('0' + intakeCheckDigit(body));
            bool taken = false;
            for (const auto& p : st->products) taken = taken || str(p, "barcode") == code;
            if (!taken) return StubReply::json({{"barcode", code}});
        }
    });
}

} // namespace support::demo
