#pragma once
// The desk report's display values without widgets: the revenue chart's scale,
// axis, bars, points and day labels; the payment ring's shares, per cents and
// arcs; the summary tiles; the top rows' fills; the sellers' badge, initials
// and sub-lines.

#include "core/json_view.h"
#include "core/models/reports.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace report_desk {

// ---- the chart ---------------------------------------------------------------

// A point's figure: missing, not numeric or not finite reads 0.
double pointValue(const JsonView& point, const char* key);
// The top of the scale: the largest of 1 and every revenue and profit, unrounded.
double chartTop(const QList<JsonView>& points);
// From the top down: the short amounts of e, 2e/3 and e/3, then "0".
QStringList axisTexts(double top);
// Slot i's centre on a plot w wide divided into n slots.
double slotCentre(int i, int n, double w);
// The profit bar's share of the plot's height: p / e within 2 % .. 100 %.
double barShare(double profit, double top);
// The bar's width in a slot: 28, narrowed so that neighbours never touch.
double barWidth(double slot);
// The revenue line's points on an area of the given size; none below two values.
QList<QPointF> areaPoints(const QList<double>& values, double top, const QSizeF& size);
// A point's label: the weekday's letters up to 7 points, the day of the month
// from 8; empty when its "day" is not a date.
QString dayLabel(const JsonView& point, int count);
// Which labels are drawn when slots are narrower than their texts: every k-th.
int labelStep(int count, double slot, double labelWidth);

// ---- the payment ring --------------------------------------------------------

struct RingPart {
    QString key;     // "cash", "card", "debt"
    double amount = 0;
    double share = 0;  // amount / total, unclamped; 0 while the total is not above 0
    QString percent;   // "60%", each rounded by itself; "0%" at total 0
};
QList<RingPart> ringParts(double cash, double card, double debt);

// One arc in screen angles (radians, y down): clockwise from `start` by `sweep`.
struct Arc {
    int part = 0;
    double start = 0, sweep = 0;
};
// Arcs from twelve o'clock, clockwise, without gaps; shares of 0 or less skipped.
QList<Arc> ringArcs(const QList<double>& shares);
// The average receipt: "0" below one receipt, else the grouped half-up quotient.
QString averageText(double revenue, int64_t count);

// ---- the summary tiles -------------------------------------------------------

struct Tile {
    QString id;     // "revenue", "profit", "expenses", "net"
    QString icon, tone, label, value;
    std::optional<QString> sub, subTone, valueTone;
    bool opensExpenses = false;
};
// floor(profit / revenue × 100 + 0.5); may be negative.
int64_t marginPercent(double profit, double revenue);
QList<Tile> tiles(const Report& r);

// ---- the top products and the sellers -----------------------------------------

inline constexpr int kTopRows = 8;
inline constexpr int kSellerRows = 6;
// The first eight rows' fills: revenue / the largest of theirs (at least 1), within 3 % .. 100 %.
QList<double> topFills(const QList<JsonView>& rows);
// The line under a top row's name; empty without grams.
QString gramLine(const JsonView& row);
// "1-o'rin: " and the leader's first word, when the first row sold anything.
std::optional<QString> leaderBadge(const QList<EmployeeStat>& staff);
// The seller's name as shown: the owner's rows carry none.
QString sellerName(const EmployeeStat& s);
// The first letters of the first two words, upper-cased; "?" without words.
QString sellerInitials(const QString& name);
// "12 chek", and " · Qaytarilgan −42 ming" when anything came back.
QString sellerSubLine(const EmployeeStat& s);

} // namespace report_desk
