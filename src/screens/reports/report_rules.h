#pragma once
// The sales report's rules without widgets: the period and its query, the
// typed range, the two period labels, and the display values of its figures
// (payment shares, staff bars, ranks, purity marks, hero bars, the counting
// number, the product page's sale rows).

#include "core/json_view.h"
#include "core/models/reports.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace report_rules {

// The "period" value sent: "day" for a range or a year.
QString davr(const QString& period);
// The yyyy-mm-dd of a typed date when it is a real date within [min, max]
// (either bound skipped when empty); empty otherwise.
QString validIso(const QString& masked, const QString& max, const QString& min = {});
// The range rule: the start and the end of a typed range, or empty.
QString rangeFrom(const QString& startText, const QString& endText, const QString& today);
QString rangeTo(const QString& startText, const QString& endText, const QString& today);
// The dates of the query for a period (none for day, week and month).
std::optional<QString> qFrom(const QString& period, const QString& from, const QString& today);
std::optional<QString> qTo(const QString& period, const QString& to, const QString& today);
// "range:from:to" for a range, else the period.
QString key(const QString& period, const QString& from, const QString& to);
// The narrow hero's subtitle.
QString rangeLabel(const QString& period, const QString& from, const QString& to);
// The desk pill's text ("5-mart 2025", "27–31 mart 2025", ...).
QString pillLabel(const QString& period, const QString& from, const QString& to, const QString& today);

// The report's daily series: "daily", or "days" when that is empty.
QList<JsonView> dailySeries(const Report& r);

// The payment bar: each type's per-mille weight (0 for a type not drawn) and
// its per-cent text ("70%"; empty while the total is 0).
struct PayShare {
    QString key;   // "cash", "card", "debt"
    double value;
    int weight;    // 1..1000, 0 = no segment
    QString percent;
};
QList<PayShare> payShares(double cash, double card, double debt);

// The staff bars' scale: the largest absolute revenue, at least 1.
double staffTop(const QList<EmployeeStat>& rows);
// The fill in per cent of the track: 3..100.
int staffBarPercent(double revenue, double top);
// Whole units, half up, "-" before a negative, thousands spaced.
QString staffRevenueText(double revenue);
// The muted tag of a named row: deleted, else inactive, else none.
QString staffTagKey(const EmployeeStat& row);

// "01", "02", ... "10", "11", "123".
QString rankText(int position);
// The purity marks of a "probas" text: split at commas, trimmed, empties dropped.
QStringList probaMarks(const QString& probas, bool sorted);
// The top row's sub-line: grams and the sorted marks, joined by " · ".
QString topSubLine(const JsonView& row);
// The quantity sold: half up to 3 decimals, no decimals when whole.
QString soldText(double sold);

// The hero bars' height fractions: v / max(top, 1), clamped to 0.06..1.
QList<double> heroBarFractions(const QList<JsonView>& days);
// The weekday letters under a day's bar ("day", else "date").
QString heroDayLetters(const JsonView& day);

// The counting number at loop phase t (0..1).
double loopCountValue(double value, double t);

// The product page's sale row: the detail parts before the returned part, and that part.
struct SaleRowText {
    QString main;
    QString returned;  // empty when nothing was returned
};
SaleRowText saleDetail(const JsonView& item);
// The "sold" figure of the product page: quantity, and the grams when any.
QString productSoldText(const JsonView& answer);

} // namespace report_rules
