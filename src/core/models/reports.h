#pragma once
// Sales and staff reports, and the employee's monthly KPI.

#include "core/models/model.h"

class Report : public JsonView {
    ZELMORA_MODEL(Report, JsonView)
    double revenue() const { return n("revenue"); }
    double profit() const { return n("profit"); }
    double netProfit() const { return n("net_profit"); }
    double expenses() const { return n("expenses"); }
    // Sales in the period.
    int64_t count() const { return i("count"); }
    double cash() const { return n("cash"); }
    double card() const { return n("card"); }
    // Sold on credit.
    double debt() const { return n("debt"); }
    QList<JsonView> topProducts() const { return l("top_products"); }
    QList<JsonView> expensesByCategory() const { return l("expenses_by_category"); }
};

// A row of the staff report.
class EmployeeStat : public JsonView {
    ZELMORA_MODEL(EmployeeStat, JsonView)
    std::optional<QString> name() const { return sN("name"); }
    double revenue() const { return n("revenue"); }
    double returned() const { return n("returned"); }
    int64_t salesCount() const { return i("sales_count"); }
};

// A monthly plan (the current one, and each row of the plan history).
class KpiPlan : public JsonView {
    ZELMORA_MODEL(KpiPlan, JsonView)
    double planAmount() const { return n("plan_amount"); }
    double bonusPercent() const { return n("bonus_percent"); }
    // The fixed bonus for reaching the target.
    double planBonus() const { return n("plan_bonus"); }
};

class KpiBonus : public JsonView {
    ZELMORA_MODEL(KpiBonus, JsonView)
    double planPart() const { return n("plan_part"); }
    double percentPart() const { return n("percent_part"); }
    double total() const { return n("total"); }
};

// The signed-in employee's month.
class MyKpi : public JsonView {
    ZELMORA_MODEL(MyKpi, JsonView)
    std::optional<JsonView> employee() const { return m("employee"); }
    std::optional<KpiPlan> plan() const { return models::objectOrNull<KpiPlan>(*this, "plan"); }
    std::optional<KpiBonus> bonus() const { return models::objectOrNull<KpiBonus>(*this, "bonus"); }
    double netRevenue() const { return n("net_revenue"); }
    // Per cent of the plan reached.
    std::optional<double> planPct() const { return nN("plan_pct"); }
    // Shortfall carried from earlier months.
    double carriedShortfall() const { return n("carried_shortfall"); }
    std::optional<double> bonusBase() const { return nN("bonus_base"); }
};
