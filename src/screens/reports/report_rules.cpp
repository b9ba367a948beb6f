/*
 * Turns report figures and period choices into the texts, query bounds and proportions that report
 * views draw. Nothing here keeps state: each result comes from the arguments plus the helpers for
 * formatting, calendar and translated texts, and today's date is passed in where it matters. Typed
 * dates pass through one check that yields yyyy-mm-dd or an empty string, and that form can be
 * compared as plain text. Bar and share calculations replace non-finite input or hold the divisor
 * at 1 or more, so an empty period still gives usable sizes.
 */
#include "screens/reports/report_rules.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/uz_calendar.h"
#include "ui/anim/anim.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace report_rules {

namespace {

const QString kDot = QStringLiteral(" · ");

// A typed date's yyyy-mm-dd when it is a real date; empty for none and "bad".
QString realIso(const QString& masked) {
    const std::optional<QString> iso = format::maskedDateToIso(masked);
    // Both failure results of the parser become one empty string, so callers need a single isEmpty
    // test.
    if (!iso || *iso == QLatin1String("bad")) return {};
    return *iso;
}

// A day that cannot be read becomes an invalid QDate, which pillLabel tests with isValid.
QDate parse(const QString& iso) { return uz_calendar::parseDay(iso).value_or(QDate()); }

} // namespace

// A typed range and a year both map to "day"; other periods pass through unchanged.
QString davr(const QString& period) {
    if (period == QLatin1String("range") || period == QLatin1String("year")) return QStringLiteral("day");
    return period;
}

// Both bounds are inclusive, and an empty bound sets no limit. Text comparison gives date order
// because year, month and day come in that order at fixed width.
QString validIso(const QString& masked, const QString& max, const QString& min) {
    const QString iso = realIso(masked);
    if (iso.isEmpty()) return {};
    if (!min.isEmpty() && iso < min) return {};
    if (!max.isEmpty() && iso > max) return {};
    return iso;
}

// The start may not pass the typed end, or today when the end is missing, unreadable or in the
// future. With today 2024-05-10 and an end of 2024-06-01, the limit is 2024-05-10.
QString rangeFrom(const QString& startText, const QString& endText, const QString& today) {
    QString max = realIso(endText);
    if (max.isEmpty() || max > today) max = today;
    return validIso(startText, max);
}

// An unreadable start gives an empty minimum, so the end is then limited only by today. When the
// start lies after the end, this and rangeFrom both return empty.
QString rangeTo(const QString& startText, const QString& endText, const QString& today) {
    return validIso(endText, today, realIso(startText));
}

// No value for day, week and month: only a year or a range carries explicit dates. The year relies
// on today beginning with four year digits.
std::optional<QString> qFrom(const QString& period, const QString& from, const QString& today) {
    if (period == QLatin1String("year")) return today.left(4) + QStringLiteral("-01-01");
    if (period == QLatin1String("range")) return from;
    return std::nullopt;
}

std::optional<QString> qTo(const QString& period, const QString& to, const QString& today) {
    if (period == QLatin1String("year")) return today;
    if (period == QLatin1String("range")) return to;
    return std::nullopt;
}

// The dates enter the key only for a range, so stale typed dates do not change the key of another
// period.
QString key(const QString& period, const QString& from, const QString& to) {
    if (period == QLatin1String("range")) return QStringLiteral("range:") + from + QLatin1Char(':') + to;
    return period;
}

QString rangeLabel(const QString& period, const QString& from, const QString& to) {
    if (period == QLatin1String("range"))
        return format::isoToMasked(from) + QStringLiteral(" \u2013 ") + format::isoToMasked(to);
    if (period == QLatin1String("day")) return i18n::t(QStringLiteral("periodDay"));
    if (period == QLatin1String("week")) return i18n::t(QStringLiteral("periodWeek"));
    if (period == QLatin1String("month")) return i18n::t(QStringLiteral("periodMonth"));
    return {};
}

// Returns empty when the end day cannot be read. For a range, an empty end falls back to today and
// an unreadable start collapses to the end, giving a single day.
QString pillLabel(const QString& period, const QString& from, const QString& to, const QString& today) {
    const bool range = period == QLatin1String("range");
    const QDate end = parse(range && !to.isEmpty() ? to : today);
    if (!end.isValid()) return {};
    QDate start = end;
    // Both ends count, so 6 days back makes a 7-day week and 29 back a 30-day month: an end of 3
    // March 2024 starts the week on 26 February.
    if (period == QLatin1String("week")) start = end.addDays(-6);
    else if (period == QLatin1String("month")) start = end.addDays(-29);
    else if (period == QLatin1String("year")) start = QDate(end.year(), 1, 1);
    else if (range) {
        const QDate f = parse(from);
        start = f.isValid() ? f : end;
    }
    const auto n = [](int v) { return QString::number(v); };
    const auto month = [](const QDate& d) { return uz_calendar::monthName(d.month()); };
    // From here the label repeats only what differs: one day, then a shared month, then a shared
    // year, and full dotted dates when the years differ. The order matters, as each test assumes
    // the earlier ones failed.
    if (start == end) return n(end.day()) + QLatin1Char('-') + month(end) + QLatin1Char(' ') + n(end.year());
    if (start.year() == end.year() && start.month() == end.month())
        return n(start.day()) + QStringLiteral("\u2013") + n(end.day()) + QLatin1Char(' ') + month(end) + QLatin1Char(' ') + n(end.year());
    if (start.year() == end.year())
        return n(start.day()) + QLatin1Char(' ') + month(start) + QStringLiteral(" \u2013 ") + n(end.day()) + QLatin1Char(' ') +
               month(end) + QLatin1Char(' ') + n(end.year());
    const auto dotted = [&n](const QDate& d) { return n(d.day()) + QLatin1Char('.') + n(d.month()) + QLatin1Char('.') + n(d.year()); };
    return dotted(start) + QStringLiteral(" \u2013 ") + dotted(end);
}

QList<JsonView> dailySeries(const Report& r) {
    QList<JsonView> daily = r.l("daily");
    return daily.isEmpty() ? r.l("days") : daily;
}

// Cash 2, card 1 and debt 0 give weights 667, 333 and 0 and percents 67%, 33% and 0%. Each percent
// is rounded alone, so three equal shares show 33% each and do not add up to 100. With no positive
// total, weights stay 0 and percents stay empty.
QList<PayShare> payShares(double cash, double card, double debt) {
    const auto clean = [](double v) { return std::isfinite(v) ? v : 0.0; };
    QList<PayShare> out{{QStringLiteral("cash"), clean(cash), 0, {}},
                        {QStringLiteral("card"), clean(card), 0, {}},
                        {QStringLiteral("debt"), clean(debt), 0, {}}};
    double total = 0;
    for (const PayShare& s : out) total += s.value;
    if (total <= 0) return out;
    for (PayShare& s : out) {
        // The lower limit of 1 keeps a tiny positive share from rounding away: 1 out of 10000
        // would otherwise get weight 0.
        if (s.value > 0) s.weight = int(std::clamp<int64_t>(json::jsRound(s.value / total * 1000), 1, 1000));
        s.percent = QString::number(int64_t(std::floor(s.value / total * 100 + 0.5))) + QLatin1Char('%');
    }
    return out;
}

// Starting at 1 keeps the divisor of staffBarPercent above zero when there are no rows or no
// revenue. Absolute values let a negative revenue set the scale too.
double staffTop(const QList<EmployeeStat>& rows) {
    double top = 1;
    for (const EmployeeStat& r : rows) top = std::max(top, std::fabs(r.revenue()));
    return top;
}

int staffBarPercent(double revenue, double top) {
    // Written as a negated test so that NaN is replaced as well as values below 1.
    if (!(top >= 1)) top = 1;
    // Revenue 50 against a top of 200 gives 25; zero revenue still gives 3, so the bar never
    // vanishes.
    return int(std::clamp<int64_t>(json::jsRound(std::fabs(revenue) / top * 100), 3, 100));
}

QString staffRevenueText(double revenue) {
    if (!std::isfinite(revenue)) revenue = 0;
    // Halves round upwards, so -2.5 becomes -2. The sign is taken after rounding, so -0.4 shows as
    // 0 without a minus.
    const double t = std::floor(revenue + 0.5);
    const QString digits = QString::number(std::fabs(t), 'f', 0);
    return (t < 0 ? QStringLiteral("-") : QString()) + i18n::thousands(digits);
}

// A row without a name gets no tag, and deleted wins over inactive when both hold.
QString staffTagKey(const EmployeeStat& row) {
    if (!row.name()) return {};
    if (row.b("deleted")) return QStringLiteral("staffDeleted");
    if (!row.b("is_active")) return QStringLiteral("staffInactive");
    return {};
}

// Pads to two digits: 7 becomes "07", while 12 stays as it is.
QString rankText(int position) { return QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0')); }

// Blank pieces are dropped and duplicates kept. Sorting is by text: "750, 585,,375" gives 375,
// 585, 750.
QStringList probaMarks(const QString& probas, bool sorted) {
    QStringList out;
    for (const QString& part : probas.split(QLatin1Char(','))) {
        const QString m = part.trimmed();
        if (!m.isEmpty()) out << m;
    }
    if (sorted) std::sort(out.begin(), out.end());
    return out;
}

// Parts are collected first and joined last, so a missing weight or missing marks leaves no stray
// dot.
QString topSubLine(const JsonView& row) {
    QStringList parts;
    const double grams = row.n("weight_g");
    if (grams > 0) parts << format::gramFmt(grams) + QLatin1Char(' ') + i18n::t(QStringLiteral("unit_gramm"));
    const QStringList marks = probaMarks(row.s("probas"), true);
    if (!marks.isEmpty()) parts << marks.join(kDot);
    return parts.join(kDot);
}

QString soldText(double sold) { return format::numText(sold); }

// Revenues 50, 200 and 0 give 0.25, 1 and 0.06: the floor keeps empty or negative days visible,
// and the top of at least 1 avoids dividing by zero.
QList<double> heroBarFractions(const QList<JsonView>& days) {
    QList<double> v;
    double top = 1;
    for (const JsonView& d : days) {
        const double x = d.n("revenue");
        v << (std::isfinite(x) ? x : 0.0);
        top = std::max(top, v.back());
    }
    for (double& x : v) x = std::clamp(x / top, 0.06, 1.0);
    return v;
}

QString heroDayLetters(const JsonView& day) {
    const std::optional<QString> d = day.sN("day");
    return uz_calendar::weekdayLetters(d ? *d : day.s("date"));
}

// Over t from 0 to 1 the number drops linearly to 0 by 0.02, climbs back along the eased curve by
// 0.3, then holds. For value 100, t = 0.01 gives 50. The pieces meet at 0 and at the full value,
// so there is no jump.
double loopCountValue(double value, double t) {
    if (t < 0.02) return value * (1 - t / 0.02);
    if (t < 0.3) return value * anim::Curve::bezier(0.15, 0.75, 0.2, 1.0)((t - 0.02) / 0.28);
    return value;
}

SaleRowText saleDetail(const JsonView& item) {
    QStringList parts;
    parts << format::numText(item.n("qty")) + QLatin1Char(' ') + i18n::t(QStringLiteral("pcs"));
    const double grams = item.n("weight_total");
    if (grams > 0) parts << format::gramFmt(grams) + QLatin1Char(' ') + i18n::t(QStringLiteral("unit_gramm"));
    for (const char* k : {"proba", "customer", "seller"}) {
        const QString v = item.s(k);
        if (!v.isEmpty()) parts << v;
    }
    SaleRowText out{parts.join(kDot), {}};
    const double back = item.n("returned");
    // The returned text carries its own leading dot, so it can follow the main text directly; it
    // stays empty when nothing came back.
    if (back > 0) out.returned = kDot + i18n::t(QStringLiteral("returned")) + QStringLiteral(": ") + format::numText(back);
    return out;
}

QString productSoldText(const JsonView& answer) {
    QString s = format::numText(answer.n("sold")) + QLatin1Char(' ') + i18n::t(QStringLiteral("pcs"));
    const double grams = answer.n("weight_g");
    if (grams > 0) s += kDot + format::gramFmt(grams) + QLatin1Char(' ') + i18n::t(QStringLiteral("unit_gramm"));
    return s;
}

} // namespace report_rules
