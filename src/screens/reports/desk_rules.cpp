/*
 * Works out the figures, shapes and texts of the desk report from plain report data, with no
 * widgets involved. The chart helpers share one scale: axisTexts(), barShare() and areaPoints()
 * take a top such as chartTop() returns, and slotCentre() places the area's points. For the ring,
 * ringParts() turns amounts into shares and ringArcs() turns shares into angles. Broken numbers
 * are mostly turned into 0 on the way in, and scales are kept above zero so that the divisions
 * hold.
 */
#include "screens/reports/desk_rules.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/uz_calendar.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace report_desk {

namespace {
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
// NaN would pass straight through std::clamp and std::max comparisons into coordinates and texts,
// so it and infinity become 0 first.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }
} // namespace

double pointValue(const JsonView& point, const char* key) { return finite(point.n(key)); }

// Starts from 1, so an empty period or one with nothing but zeros and losses still gives a usable
// divisor. Revenue 300 with profit 120 gives 300.
double chartTop(const QList<JsonView>& points) {
    double e = 1;
    for (const JsonView& p : points) e = std::max({e, pointValue(p, "revenue"), pointValue(p, "profit")});
    return e;
}

QStringList axisTexts(double top) {
    return {i18n::fmtShort(top), i18n::fmtShort(top * 2 / 3), i18n::fmtShort(top / 3), QStringLiteral("0")};
}

// With 7 slots over a width of 700, slot 0 is centred at 50 and slot 6 at 650. No slots gives 0
// instead of a division by zero.
double slotCentre(int i, int n, double w) { return n > 0 ? w / n * (i + 0.5) : 0; }

double barShare(double profit, double top) {
    // Written as a negation so that NaN is caught along with zero and negative tops.
    if (!(top > 0)) top = 1;
    // A profit of 50 against a top of 200 fills 0.25. Zero and losses keep a sliver of 0.02, so
    // the day still has a bar.
    return std::clamp(finite(profit) / top, 0.02, 1.0);
}

// Leaves a gap of 4 between neighbours: a slot of 20 gives 16. Slots of 6 or less give 2, and wide
// ones stop at 28.
double barWidth(double slot) { return std::clamp(slot - 4, 2.0, 28.0); }

QList<QPointF> areaPoints(const QList<double>& values, double top, const QSizeF& size) {
    const int n = int(values.size());
    // A single value spans no area, so nothing is returned for fewer than two.
    if (n < 2) return {};
    if (!(top > 0)) top = 1;
    QList<QPointF> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double k = std::clamp(finite(values[i]) / top, 0.0, 1.0);
        // Screen y grows downwards, hence 1 - k. In a 200 by 100 area with top 100, the values 50
        // and 100 land at (50, 50) and (150, 0).
        out << QPointF(slotCentre(i, n, size.width()), size.height() * (1 - k));
    }
    return out;
}

QString dayLabel(const JsonView& point, int count) {
    const std::optional<QDate> d = uz_calendar::parseDay(point.s("day"));
    if (!d) return {};
    // Up to seven points are told apart by weekday; beyond that weekdays would repeat, so the day
    // of the month is used.
    if (count > 7) return QString::number(d->day());
    return uz_calendar::weekdayLetters(*d);
}

int labelStep(int count, double slot, double labelWidth) {
    if (count <= 0 || slot <= 0) return 1;
    // A label needs its own width and a little air before the next one.
    const double need = labelWidth + 4;
    // Rounded up so that labels do not overlap: a label 20 wide needs 24, and with slots of 10
    // that is 2.4, so every third slot gets one. The step is at least 1.
    return std::max(1, int(std::ceil(need / slot)));
}

QList<RingPart> ringParts(double cash, double card, double debt) {
    QList<RingPart> out{{QStringLiteral("cash"), finite(cash), 0, {}},
                        {QStringLiteral("card"), finite(card), 0, {}},
                        {QStringLiteral("debt"), finite(debt), 0, {}}};
    double total = 0;
    for (const RingPart& p : out) total += p.amount;
    for (RingPart& p : out) {
        if (total > 0) {
            p.share = p.amount / total;
            // Rounds halves up, separately for each part, so the percentages need not add up to
            // 100: three equal amounts read 33%, 33% and 33%. The exact shares are kept for
            // drawing.
            p.percent = QString::number(int64_t(std::floor(p.amount / total * 100 + 0.5))) + QLatin1Char('%');
        } else {
            p.percent = QStringLiteral("0%");
        }
    }
    return out;
}

QList<Arc> ringArcs(const QList<double>& shares) {
    constexpr double kTurn = 2 * std::numbers::pi;
    QList<Arc> out;
    // Starts a quarter turn before angle zero, which is the top of the ring where y points down.
    double at = -std::numbers::pi / 2;
    for (int i = 0; i < shares.size(); ++i) {
        const double s = finite(shares[i]);
        // An empty part gets no arc, but the others keep their original index. Shares 0.5, 0, 0.5
        // give arc 0 from -π/2 and arc 2 from π/2, half a turn each.
        if (s <= 0) continue;
        out << Arc{i, at, kTurn * s};
        at += kTurn * s;
    }
    return out;
}

QString averageText(double revenue, int64_t count) {
    if (count < 1) return QStringLiteral("0");
    return i18n::group(std::floor(finite(revenue) / double(count) + 0.5));
}

int64_t marginPercent(double profit, double revenue) {
    if (!(revenue > 0)) return 0;
    // Halves go up, also below zero: 250 of 1000 is 25, while -25 of 1000 is -2.5 and becomes -2.
    return int64_t(std::floor(finite(profit) / revenue * 100 + 0.5));
}

QList<Tile> tiles(const Report& r) {
    QList<Tile> out;
    out << Tile{.id = QStringLiteral("revenue"),
                .icon = QStringLiteral("bar_chart"),
                .tone = QStringLiteral("accent"),
                .label = tx("Tushum", "Выручка"),
                .value = i18n::group(r.revenue()),
                .sub = QString::number(r.count()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("staffChecks"), r.count())};
    Tile profit{.id = QStringLiteral("profit"),
                .icon = QStringLiteral("trending_up"),
                .tone = QStringLiteral("ok"),
                .label = tr_("grossProfit"),
                .value = i18n::group(r.profit()),
                .opensExpenses = true};
    // Without revenue there is no margin to speak of, so the line is left out rather than showing
    // the 0 that marginPercent() would return.
    if (r.revenue() > 0) {
        profit.sub = tx("marja", "маржа") + QLatin1Char(' ') + QString::number(marginPercent(r.profit(), r.revenue())) + QLatin1Char('%');
        profit.subTone = QStringLiteral("ok");
    }
    out << profit;
    Tile spent{.id = QStringLiteral("expenses"),
               .icon = QStringLiteral("account_balance_wallet"),
               .tone = QStringLiteral("warn"),
               .label = tr_("expenses"),
               .value = i18n::group(r.expenses()),
               .opensExpenses = true};
    const qsizetype kinds = r.expensesByCategory().size();
    if (kinds > 0) {
        spent.sub = QString::number(kinds) + QLatin1Char(' ') + i18n::txn(QStringLiteral("xil xarajat"), QStringLiteral("вид расходов|вида расходов|видов расходов"), kinds);
        spent.subTone = QStringLiteral("warn");
    }
    out << spent;
    // A net profit of exactly zero is not a loss and keeps the "ok" tone.
    const bool loss = r.netProfit() < 0;
    out << Tile{.id = QStringLiteral("net"),
                .icon = QStringLiteral("check_circle"),
                .tone = loss ? QStringLiteral("bad") : QStringLiteral("ok"),
                .label = tr_("netProfit"),
                .value = i18n::group(r.netProfit()),
                .valueTone = loss ? std::optional<QString>(QStringLiteral("bad")) : std::nullopt,
                .opensExpenses = true};
    return out;
}

QList<double> topFills(const QList<JsonView>& rows) {
    const QList<JsonView> first = rows.mid(0, kTopRows);
    double m = 1;
    // The largest of the rows shown sets the scale, so they need not be sorted. Revenues 400, 100
    // and 0 fill 1, 0.25 and the minimum 0.03.
    for (const JsonView& r : first) m = std::max(m, pointValue(r, "revenue"));
    QList<double> out;
    for (const JsonView& r : first) out << std::clamp(pointValue(r, "revenue") / m, 0.03, 1.0);
    return out;
}

QString gramLine(const JsonView& row) {
    const double g = pointValue(row, "weight_g");
    if (!(g > 0)) return {};
    return format::gramFmt(g) + QLatin1Char(' ') + tr_("unit_gramm");
}

QString sellerName(const EmployeeStat& s) {
    const std::optional<QString> n = s.name();
    // A missing name stands for the owner; a name that is present but empty is returned as it is.
    return n ? *n : tr_("staffOwner");
}

// Does not sort: the first entry is taken as the leader, so the list must come ordered by revenue.
// Without revenue there is no badge. "Ali Valiyev" gives "1-o'rin: Ali".
std::optional<QString> leaderBadge(const QList<EmployeeStat>& staff) {
    if (staff.isEmpty() || !(staff.first().revenue() > 0)) return std::nullopt;
    // Blanks around the name would leave the badge with no word at all.
    const QString name = sellerName(staff.first()).trimmed();
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    return QStringLiteral("1-o'rin: ") + (space < 0 ? name : name.left(space));
}

// Takes the first two words at most: "ali valiyev" gives "AV", a single word gives one character,
// and a blank name gives "?".
QString sellerInitials(const QString& name) {
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    QString out;
    int words = 0;
    for (const QString& w : name.trimmed().split(kBlanks, Qt::SkipEmptyParts)) {
        // The first character as the reader sees it: a letter with its marks, a whole emoji.
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, w);
        const qsizetype end = f.toNextBoundary();
        out += w.left(end > 0 ? end : 1).toUpper();
        if (++words == 2) break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

QString sellerSubLine(const EmployeeStat& s) {
    QString out = QString::number(s.salesCount()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("staffChecks"), s.salesCount());
    // The minus sign is part of the text because the returned amount is positive here.
    if (s.returned() > 0) out += QStringLiteral(" · ") + tr_("returned") + QStringLiteral(" \u2212") + i18n::fmtShort(s.returned());
    return out;
}

} // namespace report_desk
