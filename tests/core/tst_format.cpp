/*
 * Checks how numbers, weights, phones, money, cards, server times and typed dates are turned into
 * text and back. Slots run on tables of rows, and several feed one input to a group of functions,
 * so that their answers have to agree with each other. The date tests need a process whose local
 * zone is not Uzbekistan's: main() sets one before Qt starts, and machineIsNotInUzbekistan()
 * confirms that it took hold. Uzbekistan is at UTC+5 all year, so its day turns at 19:00 UTC, the
 * point around which many date rows are placed.
 */
#include "core/format.h"

#include "support/fixtures.h"

#include <QtTest>

#include <cmath>
#include <ctime>
#include <limits>

using OptStr = std::optional<QString>;
// Lets the optional serve as a test column in maskedDateToIso_data(), where having no value and
// having the text "bad" are two different answers.
Q_DECLARE_METATYPE(OptStr)

namespace {
// The zone this test machine pretends to be in: far west of Uzbekistan, so
// that local dates and the shop's dates differ for half of every day.
constexpr const char* kMachineZone = "PST8PDT";

// Builds a moment fixed in UTC, so that what a row means does not depend on the zone set in
// main().
QDateTime utc(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); }
} // namespace

class TstFormat : public QObject {
    Q_OBJECT

private slots:
    void machineIsNotInUzbekistan() {
        // Guards the meaning of the date tests below.
        const QDateTime local(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime);
        // In January this zone is on standard time, eight hours behind UTC; a summer date would
        // give seven. If the setting were not in force, the local rows of uzToday_data() would
        // describe other moments.
        QCOMPARE(local.offsetFromUtc(), -8 * 3600);
    }

    // ---- digits and numbers ---------------------------------------------------

    void numText_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole real") << 2.0 << "2";
        // At most three decimals are kept: 1.23456 becomes 1.235, and zeros at the end are cut,
        // which is why 2.9996 below ends as "3" and not "3.000".
        QTest::newRow("three decimals half up") << 1.23456 << "1.235";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("0.1 stays short") << 0.1 << "0.1";
        QTest::newRow("rounds to whole") << 2.9996 << "3";
        QTest::newRow("negative") << -1.5 << "-1.5";
        // Rounding leaves a negative zero here, and its sign must not show up as "-0".
        QTest::newRow("tiny negative is 0") << -0.0004 << "0";
        QTest::newRow("big whole, no exponent") << 1e15 << "1000000000000000";
        // Infinity and NaN have no digits to show and come out as "0" in place of a word or a
        // failure.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void numText() {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(format::numText(x), text);
    }

    void gramFmt_data() {
        QTest::addColumn<double>("grams");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousand") << 1000.0 << "1 000";
        // Unlike numText(), weights keep two decimals, use a comma and group the thousands:
        // 1234.567 gives "1 234,57".
        QTest::newRow("two decimals, comma") << 1234.567 << "1 234,57";
        QTest::newRow("one decimal") << 12.5 << "12,5";
        QTest::newRow("hundredths") << 0.05 << "0,05";
        // Rounding has to come before grouping: 999.996 has three digits in front of the point,
        // but 1000.00 needs the blank.
        QTest::newRow("rounds to whole") << 999.996 << "1 000";
        QTest::newRow("NaN does not fail") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void gramFmt() {
        QFETCH(double, grams);
        QFETCH(QString, text);
        QCOMPARE(format::gramFmt(grams), text);
    }

    void helpers() {
        QCOMPARE(format::digits("a1-2 b3"), QStringLiteral("123"));
        QCOMPARE(format::two_(7), QStringLiteral("07"));
        QCOMPARE(format::two_(12), QStringLiteral("12"));
        // The range is half open: from 2 up to but not including 4 gives "cd". An end beyond the
        // text is cut back to its length, and a start at or beyond the length gives an empty text.
        QCOMPARE(format::sl_("abcdef", 2, 4), QStringLiteral("cd"));
        QCOMPARE(format::sl_("abc", 2, 10), QStringLiteral("c"));
        QCOMPARE(format::sl_("abc", 3, 5), QString());
        QCOMPARE(format::sl_("abc", 5, 9), QString());
    }

    // ---- phones -----------------------------------------------------------------

    void phones_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("operatorKnown");
        QTest::addColumn<bool>("complete");
        QTest::newRow("international typed") << "+998 90 123-45-67" << "901234567" << "+998 90 123 45 67" << true << true << true;
        // Ten digits that begin with 8 are read as a trunk prefix plus the nine digits of the
        // number, so the 8 is dropped.
        QTest::newRow("10 digits with 8") << "8901234567" << "901234567" << "+998 90 123 45 67" << true << true << true;
        QTest::newRow("12 digits with 998") << "998901234567" << "901234567" << "+998 90 123 45 67" << true << true << true;
        // The 998 at the front is not taken for the country code, as just eight digits are there.
        // They stay the start of a local number with operator 99, which is known although the
        // number is not filled.
        QTest::newRow("8 digits from 998 kept") << "99890123" << "99890123" << "+998 99 890 12 3" << false << true << false;
        // Eleven digits without a recognised prefix are cut to the first nine, so the trailing 89
        // is lost.
        QTest::newRow("too long cut") << "90 123 45 67 89" << "901234567" << "+998 90 123 45 67" << true << true << true;
        QTest::newRow("partial") << "9012" << "9012" << "+998 90 12" << false << true << false;
        // An operator code has two digits, so one digit alone cannot be recognised.
        QTest::newRow("one digit") << "9" << "9" << "+998 9" << false << false << false;
        // Filled means nine digits, whatever the operator. Complete asks for both, so this number
        // is filled but not complete.
        QTest::newRow("unknown operator") << "601234567" << "601234567" << "+998 60 123 45 67" << true << false << false;
        QTest::newRow("landline 71") << "71 200 00 00" << "712000000" << "+998 71 200 00 00" << true << true << true;
        QTest::newRow("empty") << "" << "" << "+998" << false << false << false;
        QTest::newRow("letters only") << "abc" << "" << "+998" << false << false << false;
    }
    void phones() {
        QFETCH(QString, input);
        QFETCH(QString, digits);
        QFETCH(QString, shown);
        QFETCH(bool, filled);
        QFETCH(bool, operatorKnown);
        QFETCH(bool, complete);
        QCOMPARE(format::phoneDigits(input), digits);
        QCOMPARE(format::formatPhone(input), shown);
        // The two formatters differ when no digit was typed: formatPhone() still shows the bare
        // "+998", the soft one shows nothing.
        QCOMPARE(format::formatPhoneSoft(input), digits.isEmpty() ? QString() : shown);
        // No length is checked here: the partial "9012" gives "+9989012". Whoever needs a number
        // that can be used has to ask isPhoneComplete() as well.
        QCOMPARE(format::phoneE164(input), "+998" + digits);
        QCOMPARE(format::isPhoneFilled(input), filled);
        QCOMPARE(format::isKnownOperator(input), operatorKnown);
        QCOMPARE(format::isPhoneComplete(input), complete);
    }

    void softPhoneOfNull() { QCOMPARE(format::formatPhoneSoft(QString()), QString()); }

    // ---- money and cards ----------------------------------------------------------

    void amounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("value");
        QTest::newRow("leading zeros") << "0012500" << "12 500" << qint64(12500);
        // Zeros shrink to a single "0", while input without digits gives an empty text. Both have
        // the value 0, so just the shown text tells them apart.
        QTest::newRow("all zeros") << "0000" << "0" << qint64(0);
        // Twelve digits are kept from the front. The value 123456789012 is beyond 32 bits, hence
        // the qint64 column.
        QTest::newRow("cut to twelve") << "1234567890123456" << "123 456 789 012" << qint64(123456789012);
        QTest::newRow("grouped input") << "1 500 000 so'm" << "1 500 000" << qint64(1500000);
        QTest::newRow("letters only") << "abc" << "" << qint64(0);
        QTest::newRow("empty") << "" << "" << qint64(0);
    }
    void amounts() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qint64, value);
        QCOMPARE(format::formatAmount(typed), shown);
        QCOMPARE(format::amountValue(typed), value);
    }

    void cards_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("masked");
        QTest::newRow("sixteen") << "8600123456785678" << "8600 1234 5678 5678" << "•••• 5678";
        // The cut to sixteen digits comes before masking: the mask shows 9012, not the last four
        // typed digits 2345.
        QTest::newRow("cut to sixteen") << "8600 1234 5678 9012 345" << "8600 1234 5678 9012" << "•••• 9012";
        // The mask takes the last four digits and not the last printed group: "8600 12" gives
        // 0012. With fewer than four digits, as in the next row, there is no mask at all.
        QTest::newRow("short last group") << "860012" << "8600 12" << "•••• 0012";
        QTest::newRow("three digits") << "123" << "123" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void cards() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, masked);
        QCOMPARE(format::formatCard(typed), shown);
        QCOMPARE(format::maskCard(typed), masked);
    }

    // ---- dates ----------------------------------------------------------------------

    void serverTimes_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("dateTime");
        // A time without an offset is read as UTC: 20:30 plus five hours is 01:30 on the next day,
        // so the date moves as well.
        QTest::newRow("space, no offset is UTC") << "2025-03-01 20:30:00" << "02.03.2025" << "01:30" << "02.03 01:30" << "02.03.2025 01:30";
        QTest::newRow("Uzbek offset") << "2025-03-01T20:30:00+05:00" << "01.03.2025" << "20:30" << "01.03 20:30" << "01.03.2025 20:30";
        // 20:30 at one hour behind UTC is 21:30 UTC, which is 02:30 in Uzbekistan.
        QTest::newRow("offset without colon") << "2025-03-01T20:30:00-0100" << "02.03.2025" << "02:30" << "02.03 02:30" << "02.03.2025 02:30";
        // 19:00 UTC is midnight there, so day, month and year all turn at once. The six fraction
        // digits, more than milliseconds need, must not upset the parser.
        QTest::newRow("Z with fraction") << "2025-12-31T19:00:00.123456Z" << "01.01.2026" << "00:00" << "01.01 00:00" << "01.01.2026 00:00";
        QTest::newRow("no seconds") << "2025-06-10T07:05" << "10.06.2025" << "12:05" << "10.06 12:05" << "10.06.2025 12:05";
        // A date alone means midnight UTC, and that is 05:00 in the shop's zone.
        QTest::newRow("bare date is 05:00") << "2025-03-01" << "01.03.2025" << "05:00" << "01.03 05:00" << "01.03.2025 05:00";
        QTest::newRow("padded") << "  2025-03-01T00:00:00Z " << "01.03.2025" << "05:00" << "01.03 05:00" << "01.03.2025 05:00";
        QTest::newRow("leap day") << "2024-02-28T19:00:00Z" << "29.02.2024" << "00:00" << "29.02 00:00" << "29.02.2024 00:00";
        QTest::newRow("word") << "kecha" << "" << "" << "" << "";
        QTest::newRow("empty") << "" << "" << "" << "" << "";
        // A day that does not exist is refused and not rolled over into March; an hour of 25 is
        // refused the same way.
        QTest::newRow("impossible day") << "2025-02-30T10:00:00Z" << "" << "" << "" << "";
        QTest::newRow("impossible hour") << "2025-02-03T25:00:00Z" << "" << "" << "" << "";
    }
    void serverTimes() {
        QFETCH(QString, server);
        QFETCH(QString, day);
        QFETCH(QString, time);
        QFETCH(QString, when);
        QFETCH(QString, dateTime);
        QCOMPARE(format::fmtDay(server), day);
        QCOMPARE(format::fmtTime(server), time);
        QCOMPARE(format::fmtWhen(server), when);
        QCOMPARE(format::fmtDateTime(server), dateTime);
        // uzDate() has a value exactly where fmtDay() has text, so unreadable input gives an empty
        // text from the formatters and no exception.
        QCOMPARE(format::uzDate(server).has_value(), !day.isEmpty());
    }

    void uzDateKeepsTheInstant() {
        const auto d = format::uzDate("2025-03-01 20:30:00");
        QVERIFY(d);
        // Both sides are checked: the moment is still 20:30 UTC, while date() and time() read as
        // Uzbek wall time. A result that merely had five hours added would fail here.
        QCOMPARE(d->toUTC(), utc(2025, 3, 1, 20, 30));
        QCOMPARE(d->date(), QDate(2025, 3, 2));
        QCOMPARE(d->time(), QTime(1, 30));
        QVERIFY(!format::uzDate(QString()));
    }

    void uzToday_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("today");
        QTest::newRow("20:00 UTC is the next day") << utc(2025, 3, 1, 20) << "2025-03-02";
        // The two sides of the turn: 18:59 UTC is 23:59 in Uzbekistan, and one minute later it is
        // 00:00 of the next day.
        QTest::newRow("18:59 UTC is still today") << utc(2025, 3, 1, 18, 59) << "2025-03-01";
        QTest::newRow("19:00 UTC turns the day") << utc(2025, 3, 1, 19) << "2025-03-02";
        QTest::newRow("new year") << utc(2025, 12, 31, 19, 30) << "2026-01-01";
        // 12:00 on this machine is 20:00 UTC, already tomorrow in Uzbekistan.
        QTest::newRow("local noon in the machine's zone")
            << QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime) << "2025-01-16";
        // 09:00 on this machine is 17:00 UTC and 22:00 in Uzbekistan, so the day has not turned
        // yet.
        QTest::newRow("local morning in the machine's zone")
            << QDateTime(QDate(2025, 1, 15), QTime(9, 0), Qt::LocalTime) << "2025-01-15";
    }
    void uzToday() {
        QFETCH(QDateTime, at);
        QFETCH(QString, today);
        QCOMPARE(format::uzToday(at), today);
    }

    void uzTodayReadsTheClock() {
        // The call without an argument takes its moment from the clock, which this object holds at
        // 20:00 UTC. Moved back two hours, it is 23:00 in Uzbekistan and still 1 March.
        support::ManualClock clock(utc(2025, 3, 1, 20).toMSecsSinceEpoch());
        QCOMPARE(format::uzToday(), QStringLiteral("2025-03-02"));
        clock.advance(-2 * 3600 * 1000);  // 18:00 UTC
        QCOMPARE(format::uzToday(), QStringLiteral("2025-03-01"));
    }

    void isoAddDays_data() {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("result");
        QTest::newRow("year end") << "2024-12-31" << 1 << "2025-01-01";
        QTest::newRow("leap February") << "2024-02-28" << 1 << "2024-02-29";
        QTest::newRow("back a month") << "2025-03-01" << -1 << "2025-02-28";
        // 2025 is no leap year, so 365 days lead to the same date of the next year.
        QTest::newRow("a year on") << "2025-01-01" << 365 << "2026-01-01";
        QTest::newRow("zero") << "2025-05-05" << 0 << "2025-05-05";
        // Just a plain, existing date is moved. Other text comes back as it was, not empty, so the
        // result cannot tell a caller that the input was refused.
        QTest::newRow("with a time unchanged") << "2025-03-01T10:00:00" << 1 << "2025-03-01T10:00:00";
        QTest::newRow("word unchanged") << "ertaga" << 3 << "ertaga";
        QTest::newRow("impossible date unchanged") << "2025-02-30" << 1 << "2025-02-30";
    }
    void isoAddDays() {
        QFETCH(QString, iso);
        QFETCH(int, days);
        QFETCH(QString, result);
        QCOMPARE(format::isoAddDays(iso, days), result);
    }

    void isoToMasked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("date") << "2025-03-09" << "09.03.2025";
        QTest::newRow("date and time") << "2025-03-09T10:00:00Z" << "09.03.2025";
        // Text that is already in the masked form is not passed through; it gives an empty result
        // like other text that is no ISO date.
        QTest::newRow("not a date") << "09.03.2025" << "";
        QTest::newRow("null") << QString() << "";
    }
    void isoToMasked() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(format::isoToMasked(text), masked);
    }

    void maskDateText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("masked");
        QTest::newRow("empty") << "" << "";
        // No day begins with 4, so the digit can only be a whole day and gets its zero at once. A
        // 3 may still become 30 or 31 and has to wait.
        QTest::newRow("day above 3 gets 0") << "4" << "04";
        QTest::newRow("3 waits") << "3" << "3";
        // 04 is the day; the 2 cannot begin a month and becomes 02; the 3 is left as the first
        // digit of the year.
        QTest::newRow("month above 1 gets 0") << "0423" << "04.02.3";
        QTest::newRow("full") << "31122025" << "31.12.2025";
        // Masking its own result changes nothing, so the text can go through the function again
        // after each edit.
        QTest::newRow("already masked") << "31.12.2025" << "31.12.2025";
        QTest::newRow("too many digits") << "3112202599" << "31.12.2025";
        // The two nines become 09 and 09, and with 20255 that makes nine digits. The cut to eight
        // comes after the zeros are added and removes the last 5.
        QTest::newRow("both zeros added, cut to eight") << "9920255" << "09.09.2025";
        // A dot appears once a digit follows it: "121" gives "12.1", while the two digits of the
        // next row stay "12" with no dot at the end.
        QTest::newRow("day and a month digit") << "121" << "12.1";
        QTest::newRow("letters dropped") << "1a2b" << "12";
    }
    void maskDateText() {
        QFETCH(QString, typed);
        QFETCH(QString, masked);
        QCOMPARE(format::maskDateText(typed), masked);
    }

    // Three outcomes are kept apart: an ISO date, "bad" for eight digits that name no accepted
    // date, and no value while the text is still incomplete.
    void maskedDateToIso_data() {
        QTest::addColumn<QString>("masked");
        QTest::addColumn<OptStr>("iso");
        QTest::newRow("leap day") << "29.02.2024" << OptStr("2024-02-29");
        QTest::newRow("no leap day") << "29.02.2023" << OptStr("bad");
        QTest::newRow("century leap") << "29.02.2000" << OptStr("2000-02-29");
        // 2100 can be divided by 100 but not by 400, so it has no 29 February; 2000 in the row
        // above can be divided by both.
        QTest::newRow("century not leap") << "29.02.2100" << OptStr("bad");
        QTest::newRow("April 31") << "31.04.2025" << OptStr("bad");
        QTest::newRow("before 1900") << "01.01.1899" << OptStr("bad");
        QTest::newRow("after 2100") << "01.01.2101" << OptStr("bad");
        QTest::newRow("month 13") << "01.13.2025" << OptStr("bad");
        QTest::newRow("day 0") << "00.01.2025" << OptStr("bad");
        // The digits are counted, not the parts between the dots: 1.1.2025 has six of the eight
        // needed and is not filled up with zeros.
        QTest::newRow("six digits incomplete") << "1.1.2025" << OptStr();
        QTest::newRow("empty") << "" << OptStr();
        QTest::newRow("extra digits ignored") << "01.02.20251" << OptStr("2025-02-01");
    }
    void maskedDateToIso() {
        QFETCH(QString, masked);
        QFETCH(OptStr, iso);
        QCOMPARE(format::maskedDateToIso(masked), iso);
    }

    void monthDays_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::newRow("Feb leap") << 2024 << 2 << 29;
        QTest::newRow("Feb") << 2025 << 2 << 28;
        // The century rule applies here too: 1900 is not a leap year. Months count from 1, so 12
        // is December.
        QTest::newRow("Feb 1900") << 1900 << 2 << 28;
        QTest::newRow("April") << 2025 << 4 << 30;
        QTest::newRow("December") << 2025 << 12 << 31;
    }
    void monthDays() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, days);
        QCOMPARE(format::monthDays_(year, month), days);
    }
};

// Written out by hand because the zone has to be set before the application object exists, which
// the ready-made QTEST macros leave no room for.
int main(int argc, char** argv) {
    // Before Qt reads the zone for the first time.
    qputenv("TZ", kMachineZone);
    // Makes the C library read TZ again; changing the variable alone does not oblige it to notice.
    tzset();
    QCoreApplication app(argc, argv);
    TstFormat t;
    // qExec() returns the number of failed tests, so the process ends with 0 when all of them
    // pass.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_format.moc"
