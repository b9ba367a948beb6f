// The shop's own settings pages: a jewellery shop of its own (with a stored
// price of a purity the page does not show), the daily report's preview and
// GET /referral.
#include "support/demo/demo.h"

namespace support::demo {

namespace {

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

std::string money(int64_t v) {
    std::string d = std::to_string(v), out;
    for (size_t i = 0; i < d.size(); ++i) {
        if (i && (d.size() - i) % 3 == 0) out += ' ';
        out += d[i];
    }
    return out;
}

} // namespace

void installShopPages(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        st->shops[kGoldShopId] = {
            {"id", kGoldShopId},
            {"name", "Zargar Nilufar"},
            {"phone", kGoldPhone},
            {"address", "Buxoro, Toqi Zargaron, 5-do'kon"},
            {"shop_type", "oltin"},
            {"language", "uz"},
            {"owner_name", "Nilufar Saidova"},
            {"card_number", "8600 4321 8765 1098"},
            // 583 is the old Soviet purity: the page keeps it without showing it.
            {"gold_prices", R"({"585":780000,"750":1010000,"583":760000,"999":1320000})"},
            {"report_enabled", 1},
            {"report_hour", 21},
            {"terms", {{"required", "2026-01"}, {"accepted", true}}},
            {"onboarding_done", 1},
        };
    }

    // Linked only for the owner's main shop, as the send of the reports page says.
    svc.on("GET", "/reports/daily/preview", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (it == st->tokens.end()) return unauthorized();
        const Json& shop = st->shops[it->second.shopId];
        const bool linked = it->second.shopId == st->shopByPhone(kOwnerPhone);
        const std::string name = shop.value("name", std::string("Do'kon"));
        const std::string text = "📊 " + name + " — bugungi hisobot\n" +
                                 "Savdo: " + money(2'450'000) + " so'm (38 ta chek)\n" +
                                 "Foyda: " + money(412'000) + " so'm\n" +
                                 "Naqd: " + money(1'600'000) + " · Karta: " + money(850'000) + "\n" +
                                 "Qarzga berildi: " + money(45'000) + " so'm\n" +
                                 "Kam qolgan: Shakar (3 kg), Sut 1 l (4 dona)";
        return StubReply::json({{"text", text}, {"telegram_linked", linked}, {"bot", "zelmora_bot"}});
    });

    svc.on("GET", "/referral", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (it == st->tokens.end()) return unauthorized();
        const std::string code = "ZM" + std::to_string(4800 + it->second.shopId);
        return StubReply::json({{"code", code},
                                {"link", "https://zelmora.uz/r/" + code},
                                {"reward_text", "Har bir ulangan do'kon uchun sizga 1 oy bepul"},
                                {"invited_count", it->second.shopId == st->shopByPhone(kOwnerPhone) ? 3 : 0}});
    });
}

} // namespace support::demo
