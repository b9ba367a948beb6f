// The owner's employee KPI: GET /reports/kpi for the current month and each
// earlier one back to the first month with data (three sellers on pace and
// behind, the owner's own sales, a seller who was deleted), and GET and PUT
// /employees/{id}/plan, whose plans are kept while the service runs; a plan
// for a month that is no longer the current one is refused as closed.
#include "support/demo/demo.h"

#include <QDate>
#include <QUrlQuery>

#include <cmath>
#include <map>

namespace support::demo {
namespace {

// Answers the KPI and plan requests with figures computed on the spot from a fixed table of
// sellers, so nothing but the plans is stored. A report request turns its month into a first day
// and a distance from the current month, builds a row per seller with sellerRow, adds the owner's
// row and sums the totals. Each row looks up its plan through planFor, the same lookup that
// planInfo uses, so a plan saved by PUT shows in the next report. The handlers share one Book and
// hold st->mu for their whole run, which guards both the tokens and the plans.
struct Seller {
    int64_t id;
    const char* name;
    const char* status;  // nullptr: active
    double dayRevenue;   // a typical day's net revenue
    int64_t dayChecks;
};

const Seller kSellers[] = {
    {7, "Dilnoza Yusupova", nullptr, 1'150'000, 14},
    {8, "Jasur Toshmatov", nullptr, 640'000, 8},
    {10, "Sardor Aliyev", nullptr, 420'000, 6},
    {9, "Malika Ergasheva", "deleted", 380'000, 5},
};
constexpr int kHistoryMonths = 5;  // the first month with data lies this many months back

// A zero means that part of the plan is not set. An all-zero entry still counts as an entry:
// planFor returns it, so it ends the plan carried over from earlier months, and on() then keeps
// plan and bonus out of the row.
struct Plan {
    double amount = 0, percent = 0, bonus = 0;
    bool on() const { return amount > 0 || percent > 0 || bonus > 0; }
};

struct Book {
    // Plans by employee, then by month (YYYY-MM); a month without its own entry takes the latest before it.
    std::map<int64_t, std::map<std::string, Plan>> plans;
};

QDate today() { return QDate::fromString(QString::fromStdString(tashkentToday()), QStringLiteral("yyyy-MM-dd")); }
std::string monthOf(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")).toStdString(); }

// Empty when the employee has no plans at all or only plans that start after the month asked for.
std::optional<Plan> planFor(const Book& b, int64_t id, const std::string& month) {
    const auto it = b.plans.find(id);
    if (it == b.plans.end()) return std::nullopt;
    std::optional<Plan> out;
    // The map is sorted by key, and zero-padded YYYY-MM text sorts in calendar order, so the last
    // match is the latest entry not after the month. With entries for two months ago and for this
    // month, last month gets the one from two months ago.
    for (const auto& [m, p] : it->second)
        if (m <= month) out = p;
    return out;
}

Json planJson(const Plan& p) { return {{"plan_amount", p.amount}, {"bonus_percent", p.percent}, {"plan_bonus", p.bonus}}; }

// An id without plans is not an error here: effective stays null and history stays empty. The
// reverse walk lists history newest first.
Json planInfo(const Book& b, int64_t id) {
    const std::string cur = monthOf(today());
    Json info = {{"current_month", cur}, {"effective", nullptr}, {"history", Json::array()}};
    if (const auto p = planFor(b, id, cur)) info["effective"] = planJson(*p);
    if (const auto it = b.plans.find(id); it != b.plans.end())
        for (auto m = it->second.rbegin(); m != it->second.rend(); ++m) {
            Json e = planJson(m->second);
            e["month"] = m->first;
            info["history"].push_back(e);
        }
    return info;
}

// One seller's figures for a month: days of the month so far (all of a past month), a steady pattern per seller.
Json sellerRow(const Book& b, const Seller& s, const QDate& first, bool current, int monthsBack) {
    const QDate t = today();
    const int days = current ? t.day() : first.daysInMonth();
    const int monthDays = first.daysInMonth();
    // The factor moves in steps of 0.07 from 0.9 to 1.18, so months differ but repeated requests
    // agree. Seller 7 in the current month has 7 % 5 = 2, which gives 1.04; seller 10 has 0, which
    // gives 0.9. The remainder stays non-negative because report only asks for months with back >=
    // 0.
    const double k = 1.0 + 0.07 * ((monthsBack * 3 + int(s.id)) % 5) - 0.1;
    const double gross = std::floor(s.dayRevenue * days * k / 1000) * 1000;
    const int64_t checks = int64_t(std::llround(double(s.dayChecks) * days * k));
    // Returns are 1.2% of gross, cut to whole thousands like gross itself, so net is in whole
    // thousands too.
    const double returned = std::floor(gross * 0.012 / 1000) * 1000;
    const double net = gross - returned;
    // Debt sales are what cash and card leave over, not a share of their own, so the three add up
    // to the net revenue despite the rounding. The fixed extras tied to ids 7, 8 and 10 give those
    // sellers a shortage, an overage, shared shifts or returns processed for the screens to show.
    Json r = {{"key", "e" + std::to_string(s.id)}, {"kind", "employee"}, {"employee_id", s.id}, {"name", s.name},
              {"checks", checks}, {"gross_revenue", gross}, {"returned", returned}, {"returns_count", returned > 0 ? 2 : 0},
              {"returns_processed", s.id == 7 ? 3 : 0}, {"net_revenue", net},
              {"avg_check", checks > 0 ? std::floor(net / double(checks)) : 0.0}, {"lines", checks * 3},
              {"pieces", std::floor(double(checks) * 4.25 * 100) / 100}, {"discount_given", std::floor(net * 0.008)},
              {"discounted_checks", checks / 9}, {"cash_sales", std::floor(net * 0.55)}, {"card_sales", std::floor(net * 0.35)},
              {"debt_sales", net - std::floor(net * 0.55) - std::floor(net * 0.35)}, {"profit", std::floor(net * 0.19)},
              {"cost_coverage", s.id == 8 ? 0.91 : 1.0}, {"shifts_opened", days / 2}, {"shifts_closed", days / 2},
              {"shared_shifts", s.id == 10 ? 2 : 0}, {"shortage", s.id == 8 ? 35'000.0 : 0.0}, {"short_shifts", s.id == 8 ? 1 : 0},
              {"overage", s.id == 10 ? 12'000.0 : 0.0}, {"active_days", days}, {"carried_shortfall", 0},
              {"last_activity", (current ? t : first.addDays(monthDays - 1)).toString(Qt::ISODate).toStdString() + "T17:42:00+05:00"}};
    if (s.status) r["status"] = s.status;
    const auto plan = planFor(b, s.id, monthOf(first));
    if (plan && plan->on()) {
        r["plan"] = planJson(*plan);
        const double base = net;
        double pct = 0;
        // Progress figures need a target to divide by, so a plan with only a percentage gets a
        // bonus but no plan_pct, pace_pct or forecast.
        if (plan->amount > 0) {
            // Cut down, not rounded, to one decimal: a ratio of 0.8567 becomes 85.6, so a plan
            // just short of its target never reads as 100.
            pct = std::floor(base / plan->amount * 1000) / 10;
            r["plan_pct"] = pct;
            // The target is spread evenly over the month. With a target of 24,000,000 on day 10 of
            // 30, 8,000,000 is expected; a net of 6,000,000 gives a pace of 75, a plan_pct of 25
            // and a forecast of 18,000,000.
            const double expected = plan->amount * days / monthDays;
            r["expected_to_date"] = std::floor(expected);
            r["pace_pct"] = std::floor(base / expected * 1000) / 10;
            r["forecast"] = std::floor(base / days * monthDays);
        }
        const double percentPart = std::floor(base * plan->percent / 100);
        // The fixed bonus is all or nothing, while the percentage is paid on any net. For a plan
        // of 24,000,000 with 1% and 200,000, a net of 24,000,000 earns 240,000 + 200,000, and a
        // net of 23,999,000 earns only 239,990.
        const double planPart = plan->amount > 0 && base >= plan->amount ? plan->bonus : 0;
        r["bonus"] = {{"percent_part", percentPart}, {"plan_part", planPart}, {"total", percentPart + planPart}};
    }
    if (s.id == 8 && current) r["carried_shortfall"] = 410'000;
    return r;
}

Json report(const Book& b, const std::string& month) {
    const QDate t = today();
    const QDate firstOfThis(t.year(), t.month(), 1);
    QDate first = QDate::fromString(QString::fromStdString(month) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    // A missing or malformed month falls back to the current one instead of being refused.
    if (!first.isValid()) first = firstOfThis;
    const bool current = first == firstOfThis;
    // Whole months between the two first days, across year ends: from November to the next January
    // is 12 + 1 - 11 = 2. It is negative for a future month.
    const int back = (firstOfThis.year() - first.year()) * 12 + firstOfThis.month() - first.month();
    Json rows = Json::array();
    double net = 0, bonus = 0;
    const QDate earliest = firstOfThis.addMonths(-kHistoryMonths);
    // Outside the current month and the five before it, the report still succeeds, with no rows
    // and zero totals.
    if (back >= 0 && first >= earliest) {
        for (const Seller& s : kSellers) {
            // The deleted seller left before this month; her earlier months stay.
            if (s.status && back == 0) continue;
            Json r = sellerRow(b, s, first, current, back);
            net += r["net_revenue"].get<double>();
            if (r.contains("bonus")) bonus += r["bonus"]["total"].get<double>();
            rows.push_back(r);
        }
        const int days = current ? t.day() : first.daysInMonth();
        // Matches the row's other figures: 4 checks a day at an average of 77,500 make 310,000.
        const double ownerNet = 310'000.0 * days;
        rows.push_back({{"key", "owner"}, {"kind", "owner"}, {"checks", 4 * days}, {"net_revenue", ownerNet}, {"gross_revenue", ownerNet},
                        {"avg_check", 77'500}, {"cash_sales", ownerNet}, {"active_days", days}, {"shifts_opened", 1}, {"shifts_closed", 1}});
        net += ownerNet;
    }
    return {{"mode", "month"}, {"month", monthOf(first)}, {"first_month", monthOf(earliest)}, {"current_month", monthOf(t)},
            {"is_current", current}, {"from", first.toString(Qt::ISODate).toStdString()},
            {"to", (current ? t : first.addDays(first.daysInMonth() - 1)).toString(Qt::ISODate).toStdString()},
            {"rows", rows}, {"totals", {{"net_revenue", net}, {"bonus_total", bonus}}}};
}

StubReply refused(const char* code, const char* message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

} // namespace

void installKpi(StubService& svc, const StatePtr& st) {
    // The handlers capture this pointer by value, so the plans outlive this function and last as
    // long as the handlers do.
    auto book = std::make_shared<Book>();
    {
        const QDate t = today();
        const QDate f(t.year(), t.month(), 1);
        auto& d = book->plans[7];
        d[monthOf(f.addMonths(-4))] = {30'000'000, 1, 0};
        d[monthOf(f.addMonths(-1))] = {32'000'000, 1.5, 300'000};
        auto& j = book->plans[8];
        j[monthOf(f.addMonths(-2))] = {25'000'000, 1, 0};
        j[monthOf(f)] = {24'000'000, 1, 200'000};
        // No target amount, only 2.5%, so this seller's rows carry a bonus without progress
        // figures.
        book->plans[10][monthOf(f.addMonths(-3))] = {0, 2.5, 0};
        book->plans[9][monthOf(f.addMonths(-4))] = {12'000'000, 1, 0};
    }
    // Reads the tokens without locking; each handler takes st->mu before calling it.
    const auto signedIn = [st](const RecordedRequest& r) {
        return st->tokens.count(bearerOf(r.header("authorization").toStdString())) != 0;
    };
    svc.on("GET", "/reports/kpi", [st, book, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return refused("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const auto q = r.target.find('?');
        const QUrlQuery query(q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1)));
        return StubReply::json(report(*book, query.queryItemValue(QStringLiteral("month")).toStdString()));
    });
    svc.on("GET", "^/employees/([0-9]+)/plan$", [st, book, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return refused("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        // 11 is the length of "/employees/"; stoll stops at the slash before "plan".
        const int64_t id = std::stoll(r.path.substr(11));
        return StubReply::json(planInfo(*book, id));
    });
    svc.on("PUT", "^/employees/([0-9]+)/plan$", [st, book, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return refused("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const int64_t id = std::stoll(r.path.substr(11));
        bool known = false;
        // A deleted seller cannot get a new plan and is answered 404, though GET still lists her
        // old ones.
        for (const Seller& s : kSellers)
            if (s.id == id && !s.status) known = true;
        if (!known) return refused("employee_not_found", "Xodim topilmadi", 404);
        const Json body = r.json();
        if (!body.is_object() || !body.contains("month") || !body["month"].is_string())
            return refused("bad_request", "Oy ko'rsatilmagan", 400);
        const std::string month = body["month"].get<std::string>();
        // Future months are refused as well as past ones, since only the exact current month in
        // Tashkent passes.
        if (month != monthOf(today())) return refused("plan_month_closed", "Bu oy yopilgan", 409);
        Plan p;
        p.amount = body.value("plan_amount", Json(0)).is_number() ? body["plan_amount"].get<double>() : 0;
        p.percent = body.value("bonus_percent", Json(0)).is_number() ? body["bonus_percent"].get<double>() : 0;
        p.bonus = body.value("plan_bonus", Json(0)).is_number() ? body["plan_bonus"].get<double>() : 0;
        if (p.percent < 0 || p.percent > 100 || p.amount < 0 || p.bonus < 0) return refused("bad_plan", "Reja noto'g'ri", 400);
        // Replaces only this month's entry, so reports for earlier months keep the plans they were
        // computed with.
        book->plans[id][month] = p;
        return StubReply::json(planInfo(*book, id));
    });
}

} // namespace support::demo
