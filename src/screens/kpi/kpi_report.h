#pragma once
// The month's employee KPI answer as read-only views, and the rules the KPI
// views derive from it: names, activity, plan state, the pace marker, the
// month bar's arithmetic and the number texts. Pure; nothing here fetches.

#include "core/json_view.h"
#include "core/models/reports.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <optional>

namespace kpi_screen {

// One seller's figures for the month. Never written; a new answer replaces it.
class Row : public JsonView {
public:
    Row() = default;
    explicit Row(const JsonView& v) : JsonView(v) {}

    QString key() const { return s("key"); }
    QString kind() const { return s("kind"); }
    std::optional<int64_t> employeeId() const { return iN("employee_id"); }
    std::optional<QString> name() const { return sN("name"); }
    std::optional<QString> status() const { return sN("status"); }
    int64_t checks() const { return i("checks"); }
    double grossRevenue() const { return n("gross_revenue"); }
    double returned() const { return n("returned"); }
    int64_t returnsCount() const { return i("returns_count"); }
    int64_t returnsProcessed() const { return i("returns_processed"); }
    double netRevenue() const { return n("net_revenue"); }
    double avgCheck() const { return n("avg_check"); }
    double lines() const { return n("lines"); }
    double pieces() const { return n("pieces"); }
    double discountGiven() const { return n("discount_given"); }
    int64_t discountedChecks() const { return i("discounted_checks"); }
    double cashSales() const { return n("cash_sales"); }
    double cardSales() const { return n("card_sales"); }
    double debtSales() const { return n("debt_sales"); }
    std::optional<double> profit() const { return nN("profit"); }
    std::optional<double> costCoverage() const { return nN("cost_coverage"); }
    int64_t shiftsOpened() const { return i("shifts_opened"); }
    int64_t shiftsClosed() const { return i("shifts_closed"); }
    int64_t sharedShifts() const { return i("shared_shifts"); }
    double shortage() const { return n("shortage"); }
    int64_t shortShifts() const { return i("short_shifts"); }
    double overage() const { return n("overage"); }
    int64_t activeDays() const { return i("active_days"); }
    std::optional<QString> lastActivity() const { return sN("last_activity"); }
    std::optional<KpiPlan> plan() const { return models::objectOrNull<KpiPlan>(*this, "plan"); }
    std::optional<double> planPct() const { return nN("plan_pct"); }
    std::optional<double> pacePct() const { return nN("pace_pct"); }
    std::optional<double> expectedToDate() const { return nN("expected_to_date"); }
    std::optional<double> forecast() const { return nN("forecast"); }
    std::optional<KpiBonus> bonus() const { return models::objectOrNull<KpiBonus>(*this, "bonus"); }

    bool isOwner() const { return kind() == QLatin1String("owner"); }
    bool isEmployee() const { return kind() == QLatin1String("employee"); }
    // "staffOwner" for the owner, else the name, else "#" and the employee id.
    QString displayName() const;
    // Any sale, return or shift this month.
    bool active() const;
    // Deleted, or a seller the service cannot tie to an employee.
    bool isGone() const;
    bool isBlocked() const { return status() == QStringLiteral("blocked"); }
    // The revenue the bonus is worked out on: bonus_base, else net revenue.
    double bonusBase() const;
    // The shortfall carried from earlier months, whole, never below 0.
    int64_t carried() const;
};

// The answer of GET /reports/kpi.
class Resp : public JsonView {
public:
    Resp() = default;
    explicit Resp(const JsonView& v) : JsonView(v) {}

    QString mode() const { return s("mode", QStringLiteral("month")); }
    std::optional<QString> month() const { return sN("month"); }
    std::optional<QString> firstMonth() const { return sN("first_month"); }
    QString currentMonth() const { return s("current_month"); }
    bool isCurrent() const { return b("is_current"); }
    QString from() const { return s("from"); }
    QString to() const { return s("to"); }
    QList<Row> rows() const { return models::mapList<Row>(*this, "rows"); }
    JsonView totals() const { return m("totals").value_or(JsonView()); }
    // The totals' checks, else the sum over every row (the owner's included).
    int64_t checksTotal() const;
};

// "^\d{4}-\d{2}$".
const QRegularExpression& _monthRe();
// "month_" + the month number, a space and the year; empty for none or a text that is no year-month.
QString _monthLabel(const std::optional<QString>& month);
// The label, or "…" in its place when empty.
QString monthShown(const std::optional<QString>& month);
// The month n months away, carried through the calendar; 2020 and 1 stand for an unreadable year or month.
QString _addMonths(const QString& month, int n);
// The month bar's lower bound: first_month when above "2020-01", else "2020-01".
QString earliestMonth(const std::optional<QString>& firstMonth);

bool _hasTarget(const std::optional<KpiPlan>& plan);
bool _planOn(const std::optional<KpiPlan>& plan);
bool _percentOnly(const std::optional<KpiPlan>& plan);
// The plan when it has a money target, else none.
std::optional<KpiPlan> targetPlan(const Row& row);
// plan_pct within 0..100; 0 without a target plan.
double trackPercent(const Row& row);
bool planReached(const Row& row);
// plan_amount less the bonus base (0 without a plan).
double leftToPlan(const Row& row);
// Where the pace marker stands on the track, in per cent; none outside the current month or without an expectation.
std::optional<double> _pacePos(const Row& row, const std::optional<KpiPlan>& plan, bool isCurrent);

// 12.5 -> "12,5", 10 -> "10" (three decimals at most).
QString _pctStr(double x);
// Whole: grouped by thousands ("1 250"); else the comma form ("3,75").
QString _qtyStr(double x);

} // namespace kpi_screen
