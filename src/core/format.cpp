/*
 * Reduces typed text to digits, checks it and lays it out for display, and turns server times into
 * local dates and clock times. Phones, amounts and cards pass through digits() and then a length
 * limit before anything else looks at them. The fmt functions share uzDate, which completes the
 * text and then reads it with one strict pattern. isoAddDays and the masked-date functions work on
 * calendar dates alone, with no time zone.
 */
#include "core/format.h"

#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <cmath>

namespace format {

namespace {

constexpr int kUzOffsetSecs = 5 * 3600;

QString isoOf(const QDate& d) {
    return QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(two_(d.month()), two_(d.day()));
}

QString dayText(const QDate& d) {
    return two_(d.day()) + QLatin1Char('.') + two_(d.month()) + QLatin1Char('.') + QString::number(d.year());
}

QString timeText(const QTime& t) { return two_(t.hour()) + QLatin1Char(':') + two_(t.minute()); }

// A bare yyyy-mm-dd that names a real day.
std::optional<QDate> bareIsoDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // The pattern checks only the shape; QDate rejects days such as 2024-02-30.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

} // namespace

// ---- digits and numbers -------------------------------------------------------

QString digits(const QString& text) {
    QString out;
    out.reserve(text.size());
    // ASCII digits only: QChar::isDigit would also accept the digits of other scripts.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString two_(int n) {
    QString s = QString::number(n);
    return s.size() < 2 ? s.rightJustified(2, QLatin1Char('0')) : s;
}

QString sl_(const QString& text, qsizetype start, qsizetype end) {
    // An end beyond the text is cut back, so slicing "90123" from 2 to 7 gives "123"; a start at
    // or past the end gives an empty string.
    const qsizetype stop = std::min(end, text.size());
    if (start < 0) start = 0;
    if (start >= stop) return {};
    return text.mid(start, stop - start);
}

QString numText(double x) {
    if (!std::isfinite(x)) return QStringLiteral("0");
    // Rounds to three decimals, halves upward: 2.7184 becomes floor(2718.9) / 1000 = 2.718.
    const double r = std::floor(x * 1000 + 0.5) / 1000;
    // A huge finite x can overflow when multiplied by 1000, so the result is tested again.
    if (!std::isfinite(r)) return QStringLiteral("0");
    if (r == 0) return QStringLiteral("0");
    if (r == std::floor(r)) return QString::number(r, 'f', 0);
    return QString::number(r, 'f', QLocale::FloatingPointShortest);
}

QString gramFmt(double grams) {
    if (!std::isfinite(grams)) return QStringLiteral("0");
    // Works in whole hundredths: 1234.567 becomes 123457, split into 1234 and 57.
    const int64_t cents = json::jsRound(grams * 100);
    const bool negative = cents < 0;
    // Negating as unsigned also works for the most negative value, which has no positive int64_t
    // counterpart.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    QString out = (negative ? QStringLiteral("-") : QString()) + i18n::thousands(QString::number(a / 100));
    if (const uint64_t frac = a % 100) {
        // Padding comes before the trailing zero is dropped: 5 hundredths gives ",05" and 50 gives
        // ",5".
        QString f = QString::number(frac).rightJustified(2, QLatin1Char('0'));
        if (f.endsWith(QLatin1Char('0'))) f.chop(1);
        out += QLatin1Char(',') + f;
    }
    return out;
}

// ---- phones -------------------------------------------------------------------

QString phoneDigits(const QString& text) {
    QString d = digits(text);
    // The prefix goes only when there are more than nine digits, since a nine-digit number may
    // itself begin with 998. "998901234567" and "8901234567" both give "901234567".
    if (d.size() > 9 && d.startsWith(QLatin1String("998"))) d.remove(0, 3);
    else if (d.size() == 10 && d.startsWith(QLatin1Char('8'))) d.remove(0, 1);
    return d.left(9);
}

QString formatPhone(const QString& text) {
    const QString d = phoneDigits(text);
    QStringList parts{QStringLiteral("+998")};
    // Empty groups are skipped, so "90123" gives "+998 90 123" and no digits give "+998" alone.
    for (const auto& [a, b] : {std::pair{0, 2}, {2, 5}, {5, 7}, {7, 9}}) {
        const QString g = sl_(d, a, b);
        if (!g.isEmpty()) parts << g;
    }
    return parts.join(QLatin1Char(' '));
}

QString formatPhoneSoft(const QString& text) {
    return phoneDigits(text).isEmpty() ? QString() : formatPhone(text);
}

// The length is not checked here; isPhoneFilled tells whether all nine digits are present.
QString phoneE164(const QString& text) { return QStringLiteral("+998") + phoneDigits(text); }

bool isPhoneFilled(const QString& text) { return phoneDigits(text).size() == 9; }

bool isKnownOperator(const QString& text) {
    static const QSet<QString> codes = {
        QStringLiteral("20"), QStringLiteral("33"), QStringLiteral("50"), QStringLiteral("55"),
        QStringLiteral("77"), QStringLiteral("88"), QStringLiteral("90"), QStringLiteral("91"),
        QStringLiteral("93"), QStringLiteral("94"), QStringLiteral("95"), QStringLiteral("97"),
        QStringLiteral("98"), QStringLiteral("99"), QStringLiteral("71"), QStringLiteral("78"),
    };
    const QString d = phoneDigits(text);
    return d.size() >= 2 && codes.contains(d.left(2));
}

bool isPhoneComplete(const QString& text) { return isPhoneFilled(text) && isKnownOperator(text); }

// ---- money and cards ------------------------------------------------------------

QString amountDigits(const QString& text) { return digits(text).left(12); }

qint64 amountValue(const QString& text) {
    const QString d = amountDigits(text);
    // Twelve digits at most always fit in qint64. Signs and points were dropped earlier, so
    // "12.50" reads as 1250.
    return d.isEmpty() ? 0 : d.toLongLong();
}

QString formatAmount(const QString& text) {
    QString d = amountDigits(text);
    if (d.isEmpty()) return {};
    // The last digit is always kept: "007" shows as "7" and "000" as "0".
    qsizetype lead = 0;
    while (lead < d.size() - 1 && d[lead] == QLatin1Char('0')) ++lead;
    return i18n::thousands(d.mid(lead));
}

QString cardDigits(const QString& text) { return digits(text).left(16); }

QString formatCard(const QString& text) {
    const QString d = cardDigits(text);
    QStringList groups;
    for (qsizetype i = 0; i < d.size(); i += 4) groups << d.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

QString maskCard(const QString& text) {
    const QString d = cardDigits(text);
    if (d.size() < 4) return {};
    return QStringLiteral("•••• ") + d.right(4);
}

// ---- dates -------------------------------------------------------------------

std::optional<QDateTime> uzDate(const QString& serverText) {
    QString s = serverText.trimmed();
    if (s.isEmpty()) return std::nullopt;
    if (const qsizetype sp = s.indexOf(QLatin1Char(' ')); sp >= 0) s[sp] = QLatin1Char('T');
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The time is added before the zone because the pattern below requires one. A bare date is
    // thus midnight UTC, 05:00 of the same day in Uzbekistan.
    if (dateOnly.match(s).hasMatch()) s += QLatin1String("T00:00:00");
    static const QRegularExpression hasOffset(QStringLiteral("[+-]\\d{2}:?\\d{2}$"));
    // A text without a zone is taken as UTC.
    if (!s.endsWith(QLatin1Char('Z')) && !hasOffset.match(s).hasMatch()) s += QLatin1Char('Z');

    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        "(?:Z|([+-])(\\d{2}):?(\\d{2}))$"));
    const auto m = iso.match(s);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The fraction is cut or padded to three digits: ".5" is 500 ms and ".123456" is 123 ms.
    const int ms = m.capturedLength(7) ? m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.capturedLength(6) ? m.captured(6).toInt() : 0, ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    int offset = 0;
    if (m.capturedLength(8)) {
        const int oh = m.captured(9).toInt(), om = m.captured(10).toInt();
        if (oh > 23 || om > 59) return std::nullopt;
        offset = (oh * 3600 + om * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    // Subtracting the offset gives UTC: 10:00+03:00 is 07:00 UTC, shown as 12:00. The date may
    // move too, as 23:30 UTC is 04:30 the next day.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offset);
    return utc.toOffsetFromUtc(kUzOffsetSecs);
}

QString fmtDay(const QString& serverText) {
    const auto d = uzDate(serverText);
    return d ? dayText(d->date()) : QString();
}

QString fmtTime(const QString& serverText) {
    const auto d = uzDate(serverText);
    return d ? timeText(d->time()) : QString();
}

QString fmtWhen(const QString& serverText) {
    const auto d = uzDate(serverText);
    if (!d) return {};
    return two_(d->date().day()) + QLatin1Char('.') + two_(d->date().month()) + QLatin1Char(' ') + timeText(d->time());
}

QString fmtDateTime(const QString& serverText) {
    const auto d = uzDate(serverText);
    return d ? dayText(d->date()) + QLatin1Char(' ') + timeText(d->time()) : QString();
}

QString uzToday(const std::optional<QDateTime>& at) {
    const QDateTime instant = at ? *at : clock_::now();
    // The shift comes before the date is taken, so from 19:00 UTC the result is already the next
    // day.
    return isoOf(instant.toOffsetFromUtc(kUzOffsetSecs).date());
}

QString isoAddDays(const QString& iso, int days) {
    const auto d = bareIsoDate(iso);
    // Text that is not a real bare date comes back unchanged.
    if (!d) return iso;
    return isoOf(d->addDays(days));
}

QString isoToMasked(const QString& text) {
    // There is no end anchor, so a full timestamp is accepted; its date is copied without a
    // calendar check or zone shift.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    return m.captured(3) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') + m.captured(1);
}

QString maskDateText(const QString& typed) {
    QString d = digits(typed).left(8);
    // No day starts with 4 to 9 and no month with 2 to 9, so a zero is put in front. The day goes
    // first, which places the month at index 2: "45" becomes "045", then "0405", shown as "04.05".
    if (!d.isEmpty() && d[0] > QLatin1Char('3')) d.prepend(QLatin1Char('0'));
    if (d.size() > 2 && d[2] > QLatin1Char('1')) d.insert(2, QLatin1Char('0'));
    // The added zeros can push eight typed digits past the limit.
    d = d.left(8);
    QString out = d.left(2);
    if (d.size() > 2) out += QLatin1Char('.') + d.mid(2, 2);
    if (d.size() > 4) out += QLatin1Char('.') + d.mid(4, 4);
    return out;
}

std::optional<QString> maskedDateToIso(const QString& masked) {
    const QString d = digits(masked);
    if (d.size() < 8) return std::nullopt;
    const int day = d.mid(0, 2).toInt();
    const int month = d.mid(2, 2).toInt();
    const int year = d.mid(4, 4).toInt();
    // The month is tested before monthDays_ is asked. 31.02.2024 fails because that month has 29
    // days.
    if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > monthDays_(year, month))
        return QStringLiteral("bad");
    return isoOf(QDate(year, month, day));
}

int monthDays_(int year, int month) {
    const QDate first(year, month, 1);
    // An impossible month gives 0 days, so no day number fits it.
    return first.isValid() ? first.daysInMonth() : 0;
}

} // namespace format
