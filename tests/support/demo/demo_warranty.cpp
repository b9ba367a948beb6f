// The group's phone shop "Baraka mobil" (shop type "telefon", so its menu
// offers the warranty check) and the devices GET /imei/{digits} knows: in
// stock, sold without warranty, under warranty, expired, returned, and one
// sold before sales had numbers.
#include "support/demo/demo.h"

#include <string>

namespace support::demo {

namespace {

constexpr const char* kPhoneShopPhone = "+998951002030";
// The key in the shops, the shop's own id and its branch id in the group must be the same number.
constexpr int64_t kPhoneShopId = 5;

// A known device. sold and warranty are either an object or null, and the lookup passes them on as
// they are, so null is what tells a client "not sold" or "no warranty".
struct Device {
    const char* imei;
    const char* name;
    Json sold;
    Json warranty;
};

// Builds the table anew on each call, so it needs no lock. The order matters: the position gives
// the product id in the answer, and the first match wins.
std::vector<Device> devices() {
    // A null customer or phone leaves its key out, whereas a sale without a number keeps sale_id
    // with a null value. Readers must test the two cases differently.
    const auto sold = [](Json saleId, const char* at, double total, const char* customer, const char* phone, bool returned) {
        Json s = {{"sale_id", std::move(saleId)}, {"sold_at", at}, {"total", int64_t(total)}, {"returned", returned},
                  {"seller_name", "Sardor Aliyev"}};
        if (customer) s["customer_name"] = customer;
        if (phone) s["customer_phone"] = phone;
        return s;
    };
    // The values are fixed and not worked out from the clock. An expired warranty has negative
    // days_left: -12 with an end on 5 December fits 17 December, as do the 185 days left until
    // 2027-06-20.
    const auto warranty = [](bool active, int daysLeft, int days, const char* until) {
        return Json{{"active", active}, {"days_left", daysLeft}, {"days", days}, {"until", until}};
    };
    return {
        {"356789104512345", "iPhone 13 128 GB (ko'k)", nullptr, nullptr},
        {"352099001761481", "Samsung Galaxy A54 8/256", sold(5220, "2026-11-02T14:10:00+05:00", 4350000, "Jasur Toshmatov", "+998901112233", false),
         nullptr},
        {"358240051111110", "Redmi Note 12 Pro 8/256",
         sold(5221, "2026-06-20T11:35:00+05:00", 3250000, "Dilshod Qodirov", "+998935554433", false),
         warranty(true, 185, 365, "2027-06-20")},
        {"353918107654321", "iPhone 11 64 GB (oq)", sold(5222, "2025-12-05T17:20:00+05:00", 5600000, "Madina Yo'ldosheva", nullptr, false),
         warranty(false, -12, 365, "2026-12-05")},
        {"354812093456789", "Samsung Galaxy A14 4/128",
         sold(5223, "2026-10-28T10:05:00+05:00", 1890000, "Bekzod Rahimov", "+998977001122", true), warranty(true, 315, 365, "2027-10-28")},
        {"351756223344556", "Nokia 105 (2023)", sold(nullptr, "2026-09-14T09:45:00+05:00", 260000, nullptr, nullptr, false),
         warranty(true, 57, 150, "2027-02-11")},
    };
}

} // namespace

// Builds the sale behind a device's sale_id, so that a number returned by the IMEI lookup can be
// opened. Returns null when no device was sold under that id.
Json warrantySeededDetail(const DemoState&, int64_t id) {
    for (const Device& d : devices()) {
        // The order of the tests matters: an unsold device has no sale_id to read, and the null
        // one of the oldest sale can't be read as an integer.
        if (!d.sold.is_object() || !d.sold["sale_id"].is_number_integer() || d.sold["sale_id"].get<int64_t>() != id) continue;
        const Json total = d.sold["total"];
        Json customer = nullptr;
        // Without a name the customer stays null. A name without a phone, as in sale 5222, gets an
        // empty phone.
        if (d.sold.contains("customer_name"))
            customer = {{"id", nullptr}, {"name", d.sold["customer_name"]}, {"phone", d.sold.value("customer_phone", std::string())}};
        // A sale of one device paid in full by card. The line id is derived from the sale, 5221
        // giving 52211, and returned_qty is 1 only for the returned device of sale 5223.
        return {{"id", id},
                {"created_at", d.sold["sold_at"]},
                {"total", total},
                {"discount", 0},
                {"payment_type", "card"},
                {"payments", Json::array({{{"method", "card"}, {"amount", total}}})},
                {"items", Json::array({{{"id", id * 10 + 1}, {"name", d.name}, {"qty", 1}, {"price", total}, {"unit", "dona"},
                                        {"returned_qty", d.sold["returned"].get<bool>() ? 1 : 0}}})},
                {"returns", Json::array()},
                {"customer", customer},
                {"seller", {{"id", nullptr}, {"name", "Sardor Aliyev"}}}};
    }
    return nullptr;
}

// Shop 1 and its group must be in the state before this runs, otherwise the phone shop is added
// without a group.
void installWarranty(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        st->shops[kPhoneShopId] = {
            {"id", kPhoneShopId},
            {"name", "Baraka mobil"},
            {"phone", kPhoneShopPhone},
            {"address", "Toshkent, Chilonzor 9-kvartal, 16-uy"},
            {"shop_type", "telefon"},
            {"language", "uz"},
            {"owner_name", "Akmal Karimov"},
            {"terms", {{"required", "2026-01"}, {"accepted", true}}},
            {"onboarding_done", 1},
        };
        if (st->shops[1].contains("group")) {
            // Copied before the new branch is added to shop 1, otherwise the phone shop's own list
            // would hold it twice.
            st->shops[kPhoneShopId]["group"] = st->shops[1]["group"];
            Json branch = {{"id", kPhoneShopId}, {"name", "Baraka mobil"}, {"address", "Toshkent, Chilonzor 9-kvartal, 16-uy"},
                           {"is_main", false}, {"current", false}};
            st->shops[1]["group"]["branches"].push_back(branch);
            Json& own = st->shops[kPhoneShopId]["group"]["branches"];
            // The copied list still marks the branch that is current for shop 1. The marks are
            // cleared so that only the phone shop is current in its own list.
            for (auto& b : own) b["current"] = false;
            branch["current"] = true;
            own.push_back(branch);
        }
    }

    svc.on("GET", "^/imei/[^/]*$", [st](const RecordedRequest& r) {
        {
            // The lock covers only the token check, as the rest reads no shared state.
            std::lock_guard lock(st->mu);
            if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0)
                return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
        }
        const std::string code = r.path.substr(std::string("/imei/").size());
        // A shorter code matches the end of an IMEI, as the number is read off a sticker.
        const std::vector<Device> all = devices();
        for (size_t i = 0; i < all.size(); ++i) {
            const Device& d = all[i];
            const std::string imei = d.imei;
            // Fewer than six digits are refused as too vague. The length test must come before the
            // subtraction, which would wrap around for a code longer than the IMEI. For example,
            // "761481" finds the second device.
            if (code.size() < 6 || code.size() > imei.size() || imei.compare(imei.size() - code.size(), code.size(), code) != 0)
                continue;
            // The product id is 600 plus the position, so the second device answers with 601.
            Json answer = {{"product", {{"id", int64_t(600 + i)}, {"name", d.name}, {"imei", d.imei}, {"unit", "dona"}}},
                           {"sold", d.sold},
                           {"warranty", d.warranty}};
            return StubReply::json(answer);
        }
        return StubReply::json({{"error", "not_found"}, {"message", "Bu IMEI bo'yicha qurilma topilmadi"}}, 404);
    });
}

} // namespace support::demo
