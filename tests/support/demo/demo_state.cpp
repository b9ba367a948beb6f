/*
 * Fills the shop data that the demo's request handlers read and change, and holds the small
 * readers they share. The constructor seeds shops, an employee, products and sales. A sign-in is a
 * token from issueToken tied to an Identity; a handler cuts the token out of the header with
 * bearerOf and finds it in tokens, and me turns it into a profile. Nothing here locks, so callers
 * that share the state must hold its mutex.
 */
#include "support/demo/demo_state.h"
#include "support/demo/demo_print.h"

namespace support::demo {

namespace {

// The barcode is text, since one may begin with a zero, as 054881005470 does. Each product starts
// with no discount and a low-stock threshold of 5.
Json product(int64_t id, const char* name, const char* barcode, double price, double cost, double stock,
             const char* unit, const char* category) {
    return {{"id", id},           {"name", name},   {"barcode", barcode}, {"sell_price", price},
            {"cost_price", cost}, {"stock", stock}, {"unit", unit},       {"category", category},
            {"discount_percent", 0}, {"low_stock_threshold", 5}};
}

// Customer and seller are Json so that null can be passed; a null seller stands for a sale by the
// owner. The items are a ready line of text, while the separate lines come from the sale's detail.
Json sale(int64_t id, const char* at, double total, const char* pay, const char* items, Json customer,
          Json seller) {
    return {{"id", id}, {"created_at", at}, {"total", total}, {"returned", 0}, {"payment_type", pay},
            {"items", items}, {"customer_name", std::move(customer)}, {"seller_name", std::move(seller)}};
}

} // namespace

DemoState::DemoState() {
    shops[1] = {
        {"id", 1},
        {"name", "Baraka do'koni"},
        {"phone", kOwnerPhone},
        {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
        {"shop_type", "oziq"},
        {"language", "uz"},
        {"owner_name", "Akmal Karimov"},
        {"require_barcode", true},
        {"allow_negative_stock", false},
        {"terms", {{"required", "2026-01"}, {"accepted", true}}},
        {"onboarding_done", 1},
    };
    shops[1].update(demoPrintShopFields());
    // A phone that passed the code but has not set up its shop yet.
    // Its first save meets the new terms (428) until the owner accepts them.
    shops[2] = {
        {"id", 2},
        {"name", ""},
        {"phone", kNewPhone},
        {"shop_type", "oziq"},
        {"language", "uz"},
        {"owner_name", nullptr},
        {"terms", {{"required", kNewTerms}, {"accepted", false}, {"blocking", true}}},
        {"onboarding_done", 0},
    };
    // An owner whose new terms come into force later: the gate offers "later".
    shops[3] = {
        {"id", 3},
        {"name", "Nur savdo"},
        {"phone", kTermsPhone},
        {"address", "Samarqand, Registon ko'chasi 21"},
        {"shop_type", "kiyim"},
        {"language", "uz"},
        {"owner_name", "Nodira Rahimova"},
        {"terms",
         {{"required", kNewTerms}, {"accepted", false}, {"blocking", false}, {"effective_at", "2027-01-15T00:00:00+05:00"}}},
        {"onboarding_done", 1},
    };
    // The map key and the "id" must agree, as tokens refer to an employee by the key. "shop_id"
    // ties the row to its shop, and the staff page filters by it.
    employees[7] = {
        {"id", 7},
        {"name", "Dilnoza Yusupova"},
        {"is_active", true},
        {"permissions", Json::array({"pos", "pos_debt", "pos_return", "customers", "debt_add", "stock"})},
        {"onboarding_done", 1},
        {"shop_id", 1},
        {"pin", kEmployeePin},
    };

    // Shakar starts with 3 kg, under the threshold of 5, so one product is low from the start. The
    // rice has 42.5 kg, which keeps fractional stock in play.
    products = Json::array({
        product(101, "Non", "4780000100013", 4000, 3000, 60, "dona", "Non mahsulotlari"),
        product(102, "Sut 1 l", "4780012340017", 12000, 10000, 24, "dona", "Sut mahsulotlari"),
        product(103, "Coca-Cola 1.5 l", "5449000000996", 14000, 11500, 36, "dona", "Ichimliklar"),
        product(104, "Guruch (lazer)", "4780020000015", 18000, 15000, 42.5, "kg", "Bakaleya"),
        product(105, "Shakar", "4780030000012", 13000, 11000, 3, "kg", "Bakaleya"),
        product(106, "Tuxum (10 dona)", "4780040000019", 16000, 13500, 20, "dona", "Sut mahsulotlari"),
        product(107, "Choy Ahmad 100 g", "054881005470", 21000, 17500, 15, "dona", "Ichimliklar"),
        product(108, "Kungaboqar yog'i 1 l", "4780050000016", 24000, 20500, 12, "dona", "Bakaleya"),
    });
    // Newest first, the order a new sale keeps by going in at the front. Each id here needs a
    // matching branch in the seeded details, or its receipt is not found.
    sales = Json::array({
        sale(5003, "2026-12-15T09:41:00+05:00", 30000, "cash", "Non × 2, Sut 1 l, Coca-Cola 1.5 l", nullptr,
             "Dilnoza Yusupova"),
        sale(5002, "2026-12-15T09:12:00+05:00", 54000, "card", "Guruch (lazer) × 3", nullptr, nullptr),
        sale(5001, "2026-12-14T19:05:00+05:00", 45000, "debt", "Kungaboqar yog'i 1 l, Choy Ahmad 100 g",
             "Rustam aka", nullptr),
    });
}

// The text must match exactly, plus sign and all. A shop without a phone reads as empty, so an
// empty number should not be looked up.
std::optional<int64_t> DemoState::shopByPhone(const std::string& e164) const {
    for (const auto& [id, shop] : shops)
        if (shop.value("phone", std::string()) == e164) return id;
    return std::nullopt;
}

std::string DemoState::issueToken(const Identity& who) {
    // One counter serves both kinds, so no two tokens are alike. The prefix is only for the
    // reader's eye; who is signed in comes from the map. Earlier tokens stay valid.
    std::string t = (who.employeeId ? "demo-employee-" : "demo-owner-") + std::to_string(nextToken++);
    tokens[t] = who;
    return t;
}

// Nullopt covers an unknown token, a missing shop and an employee who has since been deleted.
std::optional<Json> DemoState::me(const std::string& token) const {
    const auto it = tokens.find(token);
    if (it == tokens.end()) return std::nullopt;
    const auto shop = shops.find(it->second.shopId);
    if (shop == shops.end()) return std::nullopt;
    // A copy, so what is added or erased below does not touch the stored shop. For an owner
    // "employee" stays in the reply as null.
    Json out = shop->second;
    out["employee"] = nullptr;
    if (it->second.employeeId) {
        const auto emp = employees.find(*it->second.employeeId);
        if (emp == employees.end()) return std::nullopt;
        Json e = emp->second;
        e.erase("shop_id");
        e.erase("pin");
        out["employee"] = std::move(e);
    }
    return out;
}

std::string bearerOf(const std::string& header) {
    static const std::string prefix = "Bearer ";
    // rfind from position 0 tests the start of the header only. The prefix is case-sensitive, and
    // any other header gives an empty string, which issueToken never hands out.
    return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

// A missing key, null and a value of another type all read as empty: the null "owner_name" of shop
// 2 comes back as "".
std::string str(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Text is not converted, so "5" reads as 0, just like a missing key.
double num(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

} // namespace support::demo
