#pragma once
// The Uzbek day and month names that dates are shown with beside server
// figures. They stay Uzbek in every interface language.

#include <QDate>
#include <QString>

#include <optional>

namespace uz_calendar {

// The date of a "yyyy-mm-dd" text (what follows the day is ignored); none when it is not a real date.
std::optional<QDate> parseDay(const QString& text);
// "Du" for Monday ... "Ya" for Sunday; empty for an invalid date.
QString weekdayLetters(const QDate& date);
// The letters of a "yyyy-mm-dd" text; empty when it does not parse.
QString weekdayLetters(const QString& dayText);
// "yanvar" ... "dekabr" for 1 ... 12; empty otherwise.
QString monthName(int month);

} // namespace uz_calendar
