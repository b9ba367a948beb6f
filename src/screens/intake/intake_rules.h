#pragma once
// The rules of the goods-intake form that need no widget: money texts, the
// category key, the category suggestions, the markup prices and the pieces of
// the line summary.

#include "core/shop_types.h"
#include "core/units.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One line received since the intake view opened.
struct IntakeLine {
    QString name;
    QString category;
    double qty = 0;
    QString unit;
    double cost = 0;  // price of one unit, not rounded
    double sell = 0;
    bool existing = false;  // added to a product picked among the name matches
    bool noPrice = false;   // saved without a sell price
};

namespace intake_view {

// Money text of a number: rounded half up, grouped by blanks; the sign is dropped.
QString amt(double x);
// A real number from a typed text: "," reads as "."; empty or unreadable text gives 0.
double num(const QString& text);
// The key two category spellings share: lower case, apostrophes and grave accents
// removed, blanks folded, trimmed.
QString catKey(const QString& text);
// The first shop category with the same key as the text, else the text trimmed.
QString shopSpelling(const QStringList& categories, const QString& text);
// The categories offered under the field: all for an empty text, else those
// containing it in any letter case, leaving out the one typed in full.
QStringList catSuggestions(const QStringList& categories, const QString& text);
// Runs of line breaks become one blank.
QString oneLineName(const QString& text);
// The sell price of a markup chip: (100 + percent) x cost / 100, half up.
int64_t markupPrice(int64_t basisCost, int percent);
// The placeholder of the total paid: example cost x example quantity (0 counting as 1).
QString totalHint(const Examples& ex);

// The line summary: its tone and the text pieces (bold ones flagged).
struct SummaryPiece {
    QString text;
    bool bold = false;
};
struct LineSummary {
    QString tone;  // "bad", "ok" or "muted"
    QList<SummaryPiece> pieces;
};
struct LineFigures {
    double qty = 0;
    QString unit;
    PriceBasis basis;
    int64_t basisCost = 0, basisSell = 0;
};
double unitPrice(int64_t basisValue, const PriceBasis& basis);
LineSummary lineSummary(const LineFigures& f);
// The computed total paid: empty unless quantity and unit cost are above 0.
QString computedTotal(double qty, double unitCost);

// The received lines added up; quantities of all units simply added.
struct SessionTotals {
    int count = 0;
    double qty = 0, sell = 0, cost = 0;  // qty: every unit added up, a count of input only
    QList<QPair<QString, double>> byUnit;  // (unit, qty) of every line, for units::totalsText
};
SessionTotals sessionTotals(const QList<IntakeLine>& lines);
// Two letters for a line's product: the first two of one word, the first of
// each of the first two words; "?" without a word.
QString initials(const QString& name);
// (sell - cost) / cost in per cent, halves away from zero; none unless both are above 0.
std::optional<int> markupPercent(double cost, double sell);
// The scan bar takes four or more digits and nothing else for a code.
bool scanTextIsCode(const QString& text);
// The date of the shop's day (Uzbekistan, UTC+5) as dd.mm.yyyy.
QString shopDayDate(const QDateTime& now);
// The bars of the scan card's stylised barcode in a box of w x h.
QList<QRectF> scanArtBars(double w, double h);

} // namespace intake_view
