/*
 * Derives display values and plan rules from the parsed KPI answer, with a fallback where a field
 * is missing or unreadable. Month helpers work on year-month text and turn it into labels,
 * neighbouring months and a lower bound. Plan helpers build on one another: _hasTarget() decides
 * what targetPlan() returns, and trackPercent() and planReached() start from that. Nothing here
 * changes shared data, so the functions need no order of calls.
 */
#include "screens/kpi/kpi_report.h"

#include "core/format.h"
#include "core/i18n.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kpi_screen {

QString Row::displayName() const {
    // The owner's label wins even if the row has a name. An empty name counts as missing, and id 7
    // then gives "#7".
    if (isOwner()) return i18n::t(QStringLiteral("staffOwner"));
    const auto nm = name();
    if (nm && !nm->isEmpty()) return *nm;
    const auto id = employeeId();
    return id ? QStringLiteral("#") + QString::number(*id) : QStringLiteral("#");
}

bool Row::active() const {
    return checks() > 0 || returnsCount() > 0 || returnsProcessed() > 0 || shiftsOpened() > 0 || shiftsClosed() > 0;
}

bool Row::isGone() const { return status() == QStringLiteral("deleted") || kind() == QLatin1String("unknown"); }

double Row::bonusBase() const { return nN("bonus_base").value_or(netRevenue()); }

int64_t Row::carried() const {
    // Rounds halves up: 1249.5 becomes 1250 and 0.4 becomes 0. The negated test below also turns
    // NaN into 0, which a plain r < 1 would let through to the cast.
    const double r = std::floor(n("carried_shortfall") + 0.5);
    if (!(r >= 1)) return 0;
    // A figure beyond any real shop's sums stays a large figure, not an overflow.
    if (r >= 9.0e18) return std::numeric_limits<int64_t>::max();
    return int64_t(r);
}

int64_t Resp::checksTotal() const {
    const JsonView t = totals();
    if (t.has("checks")) return t.i("checks");
    int64_t sum = 0;
    for (const Row& r : rows()) sum += r.checks();
    return sum;
}

const QRegularExpression& _monthRe() {
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}$"));
    return re;
}

QString _monthLabel(const std::optional<QString>& month) {
    if (!month || !_monthRe().match(*month).hasMatch()) return {};
    const int m = month->mid(5, 2).toInt();
    // "2024-13" matches the pattern but names no month: no label rather than a raw key.
    if (m < 1 || m > 12) return {};
    return i18n::t(QStringLiteral("month_") + QString::number(m)) + QLatin1Char(' ') + month->left(4);
}

QString monthShown(const std::optional<QString>& month) {
    const QString l = _monthLabel(month);
    return l.isEmpty() ? QStringLiteral("…") : l;
}

QString _addMonths(const QString& month, int n) {
    bool ok = false;
    int64_t year = month.left(4).toInt(&ok);
    if (!ok) year = 2020;
    int64_t mon = format::sl_(month, 5, 7).toInt(&ok);
    if (!ok) mon = 1;
    // Months outside 1..12 carry into the neighbouring years, as the calendar does.
    const int64_t total = year * 12 + (mon - 1) + n;
    // Integer division rounds towards zero, so negative totals are rounded down by hand. A total
    // of -1 gives year -1 and month 12; plain division would give month 0.
    const int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int64_t m = total - y * 12 + 1;
    const QString ys = y < 0 ? QStringLiteral("-") + QString::number(-y).rightJustified(4, QLatin1Char('0'))
                             : QString::number(y).rightJustified(4, QLatin1Char('0'));
    return ys + QLatin1Char('-') + QString::number(m).rightJustified(2, QLatin1Char('0'));
}

// Comparing as text works because both sides have fixed width and leading zeros.
QString earliestMonth(const std::optional<QString>& firstMonth) {
    static const QString floor = QStringLiteral("2020-01");
    // Only a year-month bounds the bar: any other text would compare above every month and lock it.
    if (firstMonth && _monthRe().match(*firstMonth).hasMatch() && *firstMonth > floor) return *firstMonth;
    return floor;
}

bool _hasTarget(const std::optional<KpiPlan>& plan) { return plan && plan->planAmount() > 0; }

bool _planOn(const std::optional<KpiPlan>& plan) {
    return plan && (plan->planAmount() > 0 || plan->bonusPercent() > 0 || plan->planBonus() > 0);
}

bool _percentOnly(const std::optional<KpiPlan>& plan) {
    return plan && !(plan->planAmount() > 0) && plan->bonusPercent() > 0;
}

std::optional<KpiPlan> targetPlan(const Row& row) {
    auto p = row.plan();
    return _hasTarget(p) ? p : std::nullopt;
}

double trackPercent(const Row& row) {
    if (!targetPlan(row)) return 0;
    return std::clamp(row.planPct().value_or(0), 0.0, 100.0);
}

// Compares the bonus base with the amount and does not look at plan_pct; an exact match counts as
// reached.
bool planReached(const Row& row) {
    const auto p = targetPlan(row);
    return p && row.bonusBase() >= p->planAmount();
}

// Goes below 0 once the base passes the amount; planCard() asks for it only while the plan is not
// reached.
double leftToPlan(const Row& row) {
    const auto p = row.plan();
    return (p ? p->planAmount() : 0) - row.bonusBase();
}

std::optional<double> _pacePos(const Row& row, const std::optional<KpiPlan>& plan, bool isCurrent) {
    // The target check also keeps the division below from dividing by 0. An expectation of 4500 on
    // a plan of 10000 gives 45, and anything above the plan stops at 100.
    if (!_hasTarget(plan) || !isCurrent) return std::nullopt;
    const auto expected = row.expectedToDate();
    if (!expected || *expected == 0) return std::nullopt;
    return std::min(std::floor(*expected / plan->planAmount() * 100 + 0.5), 100.0);
}

QString _pctStr(double x) { return format::numText(x).replace(QLatin1Char('.'), QLatin1Char(',')); }

QString _qtyStr(double x) {
    // NaN and infinity fail the first test and go to _pctStr() instead of being grouped.
    if (std::isfinite(x) && x == std::floor(x)) return i18n::group(x);
    return _pctStr(x);
}

} // namespace kpi_screen
