#pragma once
// Phones, typed money amounts, card numbers, weights, plain numbers and dates:
// how they are cleaned, checked and shown. Pure functions; nothing throws.
//
// Phones are held as the nine national digits (operator code and subscriber
// number, without 998) and sent as "+998" and those digits. People type dates
// as day.month.year; the service takes year-month-day. Server times are shown
// in Uzbekistan time, UTC+5 without daylight saving, whatever the machine's zone.

#include <QDateTime>
#include <QString>

#include <optional>

namespace format {

// Digits and numbers
QString digits(const QString& text);
QString two_(int n);                                        // "7" -> "07"
QString sl_(const QString& text, qsizetype start, qsizetype end);  // safe slice
QString numText(double x);                                  // 3, 2.5, 1.235; "0" for NaN/inf
QString gramFmt(double grams);                              // "1 234,57"

// Phones
QString phoneDigits(const QString& text);
QString formatPhone(const QString& text);                   // "+998 90 123 45 67"
QString formatPhoneSoft(const QString& text);               // empty for no digits
QString phoneE164(const QString& text);                     // "+998901234567"
bool isPhoneFilled(const QString& text);
bool isKnownOperator(const QString& text);
bool isPhoneComplete(const QString& text);

// Money and cards
QString amountDigits(const QString& text);
qint64 amountValue(const QString& text);
QString formatAmount(const QString& text);                  // "12 500"
QString cardDigits(const QString& text);
QString formatCard(const QString& text);                    // "8600 1234 5678 9012"
QString maskCard(const QString& text);                      // "•••• 9012"

// Dates
// The instant of a server time, carrying the Uzbekistan offset so that its
// date() and time() are the Uzbekistan fields; none when it does not parse.
std::optional<QDateTime> uzDate(const QString& serverText);
QString fmtDay(const QString& serverText);                  // dd.mm.yyyy
QString fmtTime(const QString& serverText);                 // HH:MM
QString fmtWhen(const QString& serverText);                 // dd.mm HH:MM
QString fmtDateTime(const QString& serverText);             // dd.mm.yyyy HH:MM
// The shop's today as yyyy-mm-dd (default: the clock's now).
QString uzToday(const std::optional<QDateTime>& at = std::nullopt);
QString isoAddDays(const QString& iso, int days);
QString isoToMasked(const QString& text);
QString maskDateText(const QString& typed);
// The ISO date of a typed dd.mm.yyyy; none while incomplete; "bad" when impossible.
std::optional<QString> maskedDateToIso(const QString& masked);
int monthDays_(int year, int month);

} // namespace format
