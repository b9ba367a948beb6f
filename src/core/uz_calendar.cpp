/*
 * Reads the date at the start of a text and supplies fixed Uzbek weekday and month labels,
 * answering unusable input with an empty result instead of an error.
 */
#include "core/uz_calendar.h"

#include <QRegularExpression>

namespace uz_calendar {

std::optional<QDate> parseDay(const QString& text) {
    // Anchored only at the start, so "2024-02-29T10:00" gives 29 February 2024.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only; "2024-02-30" matches it and is refused here.
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString weekdayLetters(const QDate& date) {
    if (!date.isValid()) return {};
    // Qt counts Monday as 1 and Sunday as 7.
    static const char* const kLetters[] = {"Du", "Se", "Ch", "Pa", "Ju", "Sh", "Ya"};
    return QString::fromLatin1(kLetters[date.dayOfWeek() - 1]);
}

QString weekdayLetters(const QString& dayText) {
    const auto d = parseDay(dayText);
    return d ? weekdayLetters(*d) : QString();
}

QString monthName(int month) {
    static const char* const kMonths[] = {"yanvar", "fevral", "mart",    "aprel",  "may",    "iyun",
                                          "iyul",   "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};
    // Must precede the lookup, which reads slot month - 1.
    if (month < 1 || month > 12) return {};
    return QString::fromLatin1(kMonths[month - 1]);
}

} // namespace uz_calendar
