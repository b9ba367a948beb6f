// The cash desk's answers: today's figures with the daily goal, and the
// signed-in employee's monthly plan.
#include "support/demo/demo.h"

#include <string>

namespace support::demo {

namespace {

// What the demo day had taken before the sales in the list.
constexpr double kEarlierToday = 1'766'000;
constexpr const char* kToday = "2026-12-15";

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

} // namespace

void installKassa(StubService& svc, const StatePtr& st) {
    svc.on("GET", "/dashboard", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return unauthorized();
        double revenue = kEarlierToday, cash = 1'120'000, card = 512'000, debt = 134'000;
        int64_t count = 12;
        for (const auto& s : st->sales) {
            if (s.value("created_at", std::string()).rfind(kToday, 0) != 0) continue;
            const double total = s.value("total", 0.0);
            revenue += total;
            ++count;
            const std::string pay = s.value("payment_type", std::string());
            (pay == "card" ? card : pay == "debt" ? debt : cash) += total;
        }
        return StubReply::json({
            {"today", {{"revenue", revenue}, {"profit", revenue * 0.18}, {"count", count}, {"cash", cash},
                       {"card", card}, {"debt", debt}, {"expenses", 85'000}}},
            {"daily_goal", 2'500'000},
            {"sales_visible", true},
            {"debts_visible", true},
            {"net", revenue * 0.18 - 85'000},
            {"owed_to_me", 4'350'000},
            {"i_owe", 1'200'000},
        });
    });

    svc.on("GET", "/me/kpi", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return unauthorized();
        if (!who->second.employeeId) return StubReply::json({{"employee", nullptr}, {"plan", nullptr}, {"net_revenue", 0}});
        const auto emp = st->employees.find(*who->second.employeeId);
        const std::string name = emp == st->employees.end() ? std::string() : emp->second.value("name", std::string());
        return StubReply::json({
            {"employee", {{"id", *who->second.employeeId}, {"name", name}}},
            {"plan", {{"month", "2026-12"}, {"plan_amount", 45'000'000}, {"bonus_percent", 2}}},
            {"net_revenue", 31'180'000},
            {"plan_pct", 69.3},
            {"carried_shortfall", 0},
        });
    });
}

} // namespace support::demo
