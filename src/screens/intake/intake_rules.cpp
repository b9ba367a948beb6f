/*
 * Holds the form's calculations and text rules as free functions that touch no widget and keep no
 * form state. Prices are entered for a basis, which may differ from one unit; unitPrice converts
 * them, and lineSummary builds its figures and wording on that. Missing or unusable input mostly
 * yields zero, an empty string or nullopt instead of an error, so half-filled fields can be passed
 * in as they are.
 */
#include "screens/intake/intake_rules.h"
#include "core/monogram.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"

#include <QRegularExpression>

#include <cmath>

namespace intake_view {

QString amt(double x) {
    if (!std::isfinite(x)) return QString();
    return format::formatAmount(QString::number(json::jsRound(x)));
}

double num(const QString& text) {
    QString s = text.trimmed();
    if (s.isEmpty()) return 0;
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    // Only the first comma becomes a point: "1,5" gives 1.5, while "1,234,5" becomes "1.234,5",
    // fails to parse and gives 0.
    if (comma >= 0) s[comma] = QLatin1Char('.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Makes a key for comparing, not for display. Case, apostrophe variants and runs of blanks are
// dropped, so "Go‘sht  va" and "gosht va" both give "gosht va".
QString catKey(const QString& text) {
    QString s = text.toLower();
    static const QString marks = QStringLiteral("'\u2018\u2019\u02BB\u02BC`");
    s.removeIf([](QChar c) { return marks.contains(c); });
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    s.replace(blanks, QStringLiteral(" "));
    return s.trimmed();
}

// The first category with the same key wins, in the list's own spelling; a name that matches none
// comes back trimmed.
QString shopSpelling(const QStringList& categories, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return t;
    const QString key = catKey(t);
    for (const QString& c : categories)
        if (catKey(c) == key) return c;
    return t;
}

QStringList catSuggestions(const QStringList& categories, const QString& text) {
    const QString q = text.trimmed().toLower();
    if (q.isEmpty()) return categories;
    QStringList out;
    // Matches on plain lower case, not catKey, so apostrophes count here. A category already typed
    // exactly is left out, as suggesting it would change nothing.
    for (const QString& c : categories)
        if (c.toLower().contains(q) && c != text) out << c;
    return out;
}

QString oneLineName(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    QString s = text;
    return s.replace(breaks, QStringLiteral(" "));
}

// Rounds to the nearest whole amount, halves up: a cost of 999 at 15 percent gives 114885 / 100 =
// 1148.85, so 1149.
int64_t markupPrice(int64_t basisCost, int percent) {
    const int64_t whole = (100 + int64_t(percent)) * basisCost;
    return int64_t(std::floor(double(whole) / 100.0 + 0.5));
}

QString totalHint(const Examples& ex) {
    const qint64 cost = format::amountValue(ex.cost);
    qint64 qty = format::amountValue(ex.qty);
    if (qty == 0) qty = 1;
    return format::formatAmount(QString::number(cost * qty));
}

double unitPrice(int64_t basisValue, const PriceBasis& basis) {
    // Written as a negated comparison so that a NaN factor is refused along with zero and negative
    // ones.
    if (basisValue == 0 || !(basis.factor > 0)) return 0;
    return double(basisValue) / basis.factor;
}

QString computedTotal(double qty, double unitCost) {
    if (!(qty > 0) || !(unitCost > 0)) return QString();
    return QString::number(int64_t(std::floor(unitCost * qty + 0.5)));
}

// For a cost of 1000 and a sell price of 1200 on a factor of 0.5 with quantity 3, the unit prices
// are 2000 and 2400. The basis margin shown is 200, and the total in brackets is 400 * 3 = 1200.
LineSummary lineSummary(const LineFigures& f) {
    const double unitCost = unitPrice(f.basisCost, f.basis);
    const double unitSell = unitPrice(f.basisSell, f.basis);
    // With either price missing the margin is 0, so a half-filled line isn't reported as a loss.
    const double margin = unitSell == 0 || unitCost == 0 ? 0 : unitSell - unitCost;
    const int64_t basisMargin = f.basisSell == 0 || f.basisCost == 0 ? 0 : f.basisSell - f.basisCost;
    LineSummary out;
    out.tone = margin < 0 ? QStringLiteral("bad") : basisMargin != 0 ? QStringLiteral("ok") : QStringLiteral("muted");
    const QString unitName = units::unitName(f.unit);
    const bool hasQty = f.qty > 0, hasCost = f.basisCost >= 1;
    if (hasQty) out.pieces.append({units::qtyText(f.qty) + QLatin1Char(' ') + unitName, true});
    if (hasQty && hasCost) out.pieces.append({QStringLiteral(" · ")});
    if (hasCost) {
        out.pieces.append({units::basisText(f.basis) + QStringLiteral(" = ") + i18n::fmt(double(f.basisCost))});
        if (f.basis.factor != 1)
            out.pieces.append({QStringLiteral(" · 1 ") + unitName + QStringLiteral(" = ") +
                               i18n::fmt(std::floor(unitCost + 0.5))});
    }
    if (basisMargin != 0) {
        out.pieces.append({QStringLiteral(" · ") +
                           i18n::t(basisMargin < 0 ? QStringLiteral("sellBelowCost") : QStringLiteral("profit")) +
                           QLatin1Char(' ')});
        out.pieces.append({i18n::fmt(double(basisMargin)), true});
        if (hasQty)
            out.pieces.append({QStringLiteral(" (") + i18n::t(QStringLiteral("allOf")) + QLatin1Char(' ') +
                               i18n::fmt(std::floor(margin * f.qty + 0.5)) + QLatin1Char(')')});
    }
    return out;
}

SessionTotals sessionTotals(const QList<IntakeLine>& lines) {
    SessionTotals t;
    for (const IntakeLine& l : lines) {
        ++t.count;
        t.qty += l.qty;
        // One entry per line, without merging equal units; qty above adds up across different
        // units.
        t.byUnit.append({l.unit, l.qty});
        t.sell += l.sell * l.qty;
        t.cost += l.cost * l.qty;
    }
    return t;
}

QString initials(const QString& name) { return monogram::initials(name); }

std::optional<int> markupPercent(double cost, double sell) {
    // Keeps the division away from a zero cost. 800 and 1000 give 25.
    if (!(cost > 0) || !(sell > 0)) return std::nullopt;
    return int(std::round((sell - cost) / cost * 100.0));
}

bool scanTextIsCode(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\d{4,}$"));
    return re.match(text).hasMatch();
}

QString shopDayDate(const QDateTime& now) {
    // Going through UTC makes the date independent of the device's time zone: 20:30 UTC becomes
    // 01:30 on the next day.
    return now.toUTC().addSecs(5 * 3600).date().toString(QStringLiteral("dd.MM.yyyy"));
}

QList<QRectF> scanArtBars(double w, double h) {
    static constexpr int kWidths[] = {2, 1, 3, 1, 2, 1, 1, 3, 2, 1, 2, 1, 3, 1, 2, 2, 1, 3};
    QList<QRectF> bars;
    double x = 0.2 * w;
    // Even steps draw a bar and odd ones only widen the gap. At a width of 104 the first bar
    // starts at 20.8, and the next at 20.8 + 4 + 3 = 27.8. The table's even length keeps bars and
    // gaps in turn when it repeats.
    for (int i = 0; x < 0.8 * w; ++i) {
        const double d = kWidths[i % 18];
        if (i % 2 == 0) bars << QRectF(x, 0.22 * h, d, 0.56 * h);
        x += d + 2;
    }
    return bars;
}

} // namespace intake_view
