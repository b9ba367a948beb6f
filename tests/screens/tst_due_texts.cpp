// The short texts of dates, names and sums, and the due-date chooser on the
// injectable clock (the shop's day is taken in UTC+5).

#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "ui/debt_rows.h"
#include "ui/due_picker.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Checks the short date, name and sum texts and the due-date picker by comparing exact strings
// under a clock the tests set themselves. Tables feed the text helpers directly, while the picker
// cases build a real window and tap its chips, type into its field or open its calendar. The field
// is what the two sides share: a chip writes its date there, and text put there decides which chip
// is selected. Language and clock are global, so a test sets them before it builds the window or
// asks for a text.
qint64 utcMs(int y, int mo, int d, int h, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

// A window with the root navigator and a first page holding a picker.
struct PickerWindow {
    // Declared before the window, so it is destroyed after it: the widgets go first and the
    // appearance they were built under goes last.
    std::shared_ptr<platform::FixedAppearance> look = std::make_shared<platform::FixedAppearance>(false, true);
    QWidget window;
    Navigator* nav = nullptr;
    QLineEdit* field = nullptr;
    DuePicker* picker = nullptr;

    // The appearance is installed before the first widget is made, so everything in the window is
    // built under the same fixed look. The page is created without a parent and handed to the
    // navigator, which makes it the route at depth 1.
    PickerWindow() {
        platform::setAppearance(look);
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        l->addWidget(nav);
        auto* page = new QWidget;
        auto* pl = new QVBoxLayout(page);
        field = new QLineEdit(page);
        // The picker is given the field itself and has no other output here: tests read the field
        // to see what a chip wrote, and write to it to see which chip answers.
        picker = new DuePicker(field, QStringLiteral("Muddat"), page);
        pl->addWidget(field);
        pl->addWidget(picker);
        pl->addStretch(1);
        nav->setFirst(page);
        // The key is global, so every new window has to point it at its own navigator.
        toast::navigatorKey().attach(nav);
        window.resize(480, 700);
        window.show();
    }
    // A destructor's body runs before the members are destroyed, so the global appearance is
    // withdrawn while the window still exists.
    ~PickerWindow() { platform::setAppearance(nullptr); }
    // Positions are fixed: 0 is today, 1 tomorrow, 2 in a week, 3 in a month and 4 the calendar.
    // The tables below rely on this order.
    DueChip* chip(int i) const { return picker->chips().at(i); }
    // Comparing the whole list, not one chip, also catches two chips selected at once or an old
    // selection left behind.
    QList<bool> selection() const {
        QList<bool> s;
        for (DueChip* c : picker->chips()) s << c->selected();
        return s;
    }
};
} // namespace

// Qt Test runs a slot once for every row of the slot with the same name plus "_data", with init()
// before and cleanup() after each row.
class TstDueTexts : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all rows. The texts load asynchronously, so they are awaited here; the
    // comparisons below need them ready.
    void initTestCase() {
        fonts::loadBundled();
        support::await(I18n::load());
    }
    void init() { support::resetAll(); }
    // Runs after a failed row too, so a manual clock cannot leak into the next one.
    void cleanup() { clock_::reset(); }

    // The date has to start as yyyy-MM-dd. With a real month it becomes day and month without a
    // year; with a month that has no name it is only turned round into dd.MM.yyyy; any other shape
    // gives an empty text.
    void shortDate_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("uz") << "uz" << "2025-03-05" << "5-mar";
        QTest::newRow("ru") << "ru" << "2025-03-05" << "5 марта";
        QTest::newRow("cyrillic keeps the latin names") << "uz_cyrl" << "2025-03-05" << "5-mar";
        QTest::newRow("june uz") << "uz" << "2025-06-30" << "30-iyn";
        QTest::newRow("may ru") << "ru" << "2025-05-01" << "1 мая";
        QTest::newRow("december") << "uz" << "2025-12-31" << "31-dek";
        QTest::newRow("december ru as dayMonth writes it") << "ru" << "2025-12-16" << "16 дек.";
        QTest::newRow("time after the date is ignored") << "ru" << "2025-11-07T23:10:00" << "7 нояб.";
        // The shape is right, so the parts are read, but month 13 has no name: 2025-13-05 comes
        // out as 05.13.2025 instead of being dropped.
        QTest::newRow("month 13 falls back to the typed form") << "uz" << "2025-13-05" << "05.13.2025";
        QTest::newRow("month 00") << "ru" << "2025-00-05" << "05.00.2025";
        QTest::newRow("typed form is not read") << "uz" << "5.3.2025" << "";
        // Without the leading zeros the parts do not stand at their places, so this counts as
        // unreadable, not as 5 March.
        QTest::newRow("short") << "uz" << "2025-3-5" << "";
        QTest::newRow("empty") << "uz" << "" << "";
    }
    void shortDate() {
        QFETCH(QString, lang);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        I18n::setLang(lang);
        QCOMPARE(ds_bits::shortDate(date), expected);
    }

    // A null and an empty QString compare equal, so either would pass here.
    void shortDateOfNothing() { QCOMPARE(ds_bits::shortDate(std::nullopt), QString()); }

    // Full month names this time, with the year added only when it differs from the current one.
    // That is why the rows carry a clock of their own.
    void dayMonth_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        // Noon in the middle of the year lies far from either new year, so the five hours between
        // UTC and the shop cannot change which year is current.
        const qint64 mid2025 = utcMs(2025, 6, 10, 12);
        QTest::newRow("this year uz") << "uz" << mid2025 << "2025-03-05" << "5-mart";
        QTest::newRow("this year ru") << "ru" << mid2025 << "2025-03-05" << "5 марта";
        QTest::newRow("this year cyrillic") << "uz_cyrl" << mid2025 << "2025-03-05" << "5-mart";
        QTest::newRow("other year uz") << "uz" << mid2025 << "2024-03-05" << "5-mart 2024";
        QTest::newRow("other year ru") << "ru" << mid2025 << "2024-03-05" << "5 марта 2024";
        QTest::newRow("september ru") << "ru" << mid2025 << "2025-09-01" << "1 сент.";
        QTest::newRow("february uz") << "uz" << mid2025 << "2025-02-09" << "9-fevral";
        QTest::newRow("date part only") << "uz" << mid2025 << "2025-12-31T10:00:00" << "31-dekabr";
        QTest::newRow("month 13") << "uz" << mid2025 << "2025-13-01" << "01.13.2025";
        QTest::newRow("malformed") << "uz" << mid2025 << "31.12.2025" << "";
        // 19:00 UTC is midnight in the shop: the year turns there, not at UTC midnight.
        QTest::newRow("before the shop's new year") << "uz" << utcMs(2025, 12, 31, 18, 59) << "2025-12-31" << "31-dekabr";
        // Five hours on, 18:59 is 23:59 on 31 December 2025 and the year is left out. One minute
        // later it is already 2026, so the same date now belongs to another year and gets its
        // 2025.
        QTest::newRow("after the shop's new year") << "uz" << utcMs(2025, 12, 31, 19, 0) << "2025-12-31"
                                                  << "31-dekabr 2025";
    }
    void dayMonth() {
        QFETCH(QString, lang);
        QFETCH(qint64, now);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        // The clock is set before the call because the current year is taken from it.
        clock_::setManual(now);
        I18n::setLang(lang);
        QCOMPARE(ds_bits::dayMonth(date), expected);
    }

    // Two or more words give the first letters of the first two; a single word gives its own first
    // two letters; a name without letters gives a question mark.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << "  " << "?";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("one letter") << "x" << "X";
        QTest::newRow("two letters") << "ab" << "AB";
        QTest::newRow("long word") << "abc" << "AB";
        QTest::newRow("two words") << "Dilnoza Karimova" << "DK";
        QTest::newRow("three words") << "ab cd ef" << "AC";
        QTest::newRow("runs of spaces and tabs") << "  aziz \t  rahimov " << "AR";
        QTest::newRow("cyrillic") << "шахло юсупова" << "ШЮ";
        // The apostrophes are dropped before the letters are taken: o'g'il is read as "ogil",
        // hence OG and not O'.
        QTest::newRow("apostrophe word: letters only") << "o'g'il" << "OG";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ds_bits::initialsOf(name), expected);
    }

    // Small sums are grouped in full, larger ones are rounded to whole thousands, and millions
    // keep one decimal with a comma unless it is zero.
    void shortSum_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.5 million") << "uz" << 1'500'000.0 << "1,5 mln";
        QTest::newRow("25 million") << "uz" << 25'000'000.0 << "25 mln";
        QTest::newRow("thousands rounded") << "uz" << 45'600.0 << "46 ming";
        QTest::newRow("below ten thousand grouped") << "uz" << 9'999.0 << "9 999";
        // The unit is chosen before rounding: 999 999 is below a million, so it is counted in
        // thousands, and 999.999 then rounds to 1000.
        QTest::newRow("999 999 is 1000 thousand, not grouped") << "uz" << 999'999.0 << "1000 ming";
        // Rounding comes before the zero decimal is dropped: 9.96 becomes 10.0 and is written as
        // 10.
        QTest::newRow("9.96 million rounds to 10") << "uz" << 9'960'000.0 << "10 mln";
        QTest::newRow("one million has no decimals") << "uz" << 1'000'000.0 << "1 mln";
        QTest::newRow("2.34 million") << "uz" << 2'340'000.0 << "2,3 mln";
        // The unit follows the size of the sum without its sign, which is put back in front.
        QTest::newRow("negative") << "uz" << -1'500'000.0 << "-1,5 mln";
        QTest::newRow("russian") << "ru" << 2'340'000.0 << "2,3 млн";
        QTest::newRow("zero") << "uz" << 0.0 << "0";
    }
    void shortSum() {
        QFETCH(QString, lang);
        QFETCH(double, amount);
        QFETCH(QString, expected);
        I18n::setLang(lang);
        QCOMPARE(ds_bits::shortSum(amount), expected);
    }

    // Only the exact words "paid" and "overdue" have a text of their own. Anything else, even
    // "Paid" with a capital, is treated as active.
    void statusTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("key");
        QTest::newRow("paid") << "paid" << "ok" << "statusPaid";
        QTest::newRow("overdue") << "overdue" << "bad" << "statusOverdue";
        QTest::newRow("active") << "active" << "warn" << "statusActive";
        QTest::newRow("empty") << "" << "warn" << "statusActive";
        QTest::newRow("other word") << "Paid" << "warn" << "statusActive";
    }
    void statusTexts() {
        QFETCH(QString, status);
        QFETCH(QString, tone);
        QFETCH(QString, key);
        QCOMPARE(ds_bits::debtStatusTone(status), tone);
        QCOMPARE(debt_rows::debtStatusText(status), i18n::t(key));
        // Both sides of the comparison above go through the same lookup and could agree on a
        // missing key, so the key itself is checked too.
        QVERIFY(I18n::hasKey(key));
    }

    // In Cyrillic Uzbek the label is translated while the month keeps its Latin name. An empty
    // date gives no label either, not a bare "Muddat:".
    void dueText_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("expected");
        QTest::newRow("uz") << "uz" << "2025-03-05" << "Muddat: 5-mart";
        QTest::newRow("ru") << "ru" << "2025-03-05" << "Срок: 5 марта";
        QTest::newRow("cyrillic") << "uz_cyrl" << "2025-03-05" << "Муддат: 5-mart";
        QTest::newRow("empty") << "uz" << "" << "";
    }
    void dueText() {
        QFETCH(QString, lang);
        QFETCH(QString, due);
        QFETCH(QString, expected);
        // A day in 2025 keeps the dates of the table in the current year, so no year is added to
        // them.
        clock_::setManual(utcMs(2025, 6, 1, 8));
        I18n::setLang(lang);
        QCOMPARE(debt_rows::_dueText(due), expected);
        QCOMPARE(debt_rows::_dueText(std::nullopt), QString());
    }

    // The shop's day turns at 19:00 UTC.
    void todayChipAcrossTheDayBoundary_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("today");
        // 18:59 plus five hours is 23:59 on 4 March; the next row, one minute later, is already
        // midnight of the 5th.
        QTest::newRow("18:59 UTC") << utcMs(2025, 3, 4, 18, 59) << "04.03.2025";
        QTest::newRow("19:00 UTC") << utcMs(2025, 3, 4, 19, 0) << "05.03.2025";
        QTest::newRow("20:00 UTC") << utcMs(2025, 3, 4, 20, 0) << "05.03.2025";
        QTest::newRow("00:30 UTC") << utcMs(2025, 3, 5, 0, 30) << "05.03.2025";
    }
    void todayChipAcrossTheDayBoundary() {
        QFETCH(qint64, now);
        QFETCH(QString, today);
        // Set before the window is built, so the chips are made and tapped on the same day.
        clock_::setManual(now);
        PickerWindow w;
        w.chip(0)->tap();
        QCOMPARE(w.field->text(), today);
        QCOMPARE(w.selection(), (QList<bool>{true, false, false, false, false}));
        // A second tap on the selected chip clears the date.
        w.chip(0)->tap();
        QCOMPARE(w.field->text(), QString());
        QCOMPARE(w.selection(), (QList<bool>{false, false, false, false, false}));
    }

    void quickChips_data() {
        QTest::addColumn<int>("chip");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("sub");
        // Wednesday 5 March 2025 in the shop.
        QTest::newRow("today") << 0 << "05.03.2025" << "Bugun" << "5-mar";
        QTest::newRow("tomorrow") << 1 << "06.03.2025" << "Ertaga" << "6-mar";
        QTest::newRow("in a week") << 2 << "12.03.2025" << "Chorshanba" << "12-mar";
        // The month is 30 days, not a calendar month: 5 March plus 30 days is 4 April, where a
        // calendar month would give 5 April.
        QTest::newRow("in a month") << 3 << "04.04.2025" << "1 oy" << "4-apr";
    }
    void quickChips() {
        QFETCH(int, chip);
        QFETCH(QString, expected);
        QFETCH(QString, label);
        QFETCH(QString, sub);
        // 21:00 UTC on the 4th is 02:00 on the 5th in the shop, so a chip counting from the UTC
        // date would be a day behind.
        clock_::setManual(utcMs(2025, 3, 4, 21));
        PickerWindow w;
        QCOMPARE(w.chip(chip)->label(), label);
        QCOMPARE(w.chip(chip)->sub(), sub);
        w.chip(chip)->tap();
        QCOMPARE(w.field->text(), expected);
        for (int i = 0; i < 5; ++i) QCOMPARE(w.chip(i)->selected(), i == chip);
        // Another chip moves the date; tapping the selected one empties it.
        const int other = (chip + 1) % 4;
        // The remainder of 4 keeps to the four quick chips, so chip 3 is followed by chip 0. The
        // calendar chip is left out because a tap on it opens a route instead of writing a date.
        w.chip(other)->tap();
        QVERIFY(w.field->text() != expected);
        QVERIFY(w.chip(other)->selected());
        w.chip(other)->tap();
        QCOMPARE(w.field->text(), QString());
    }

    // A date equal to that of a quick chip selects that chip, any other real date selects the
    // calendar chip, and text that is no date selects none. The calendar chip shows a date only
    // while it is the selected one.
    void fieldSelects_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("selected");
        QTest::addColumn<QString>("calendarSub");
        const QList<bool> none{false, false, false, false, false};
        QTest::newRow("empty") << "" << none << "tanlash";
        QTest::newRow("tomorrow") << "06.03.2025" << QList<bool>{false, true, false, false, false} << "tanlash";
        QTest::newRow("in three days") << "08.03.2025" << QList<bool>{false, false, false, false, true} << "8-mar";
        QTest::newRow("past date") << "01.01.2024" << QList<bool>{false, false, false, false, true} << "1-yan";
        QTest::newRow("impossible date") << "31.02.2025" << none << "tanlash";
        QTest::newRow("incomplete") << "12.3" << none << "tanlash";
    }
    void fieldSelects() {
        QFETCH(QString, text);
        QFETCH(QList<bool>, selected);
        QFETCH(QString, calendarSub);
        clock_::setManual(utcMs(2025, 3, 5, 6));
        PickerWindow w;
        // QLineEdit reports a text set from code through textChanged but not through textEdited,
        // so the picker has to follow more than typing.
        w.field->setText(text);
        QCOMPARE(w.selection(), selected);
        QCOMPARE(w.chip(4)->label(), QStringLiteral("Sana"));
        QCOMPARE(w.chip(4)->sub(), calendarSub);
    }

    void calendarChipInRussian() {
        clock_::setManual(utcMs(2025, 3, 5, 6));
        I18n::setLang(QStringLiteral("ru"));
        PickerWindow w;
        QCOMPARE(w.chip(0)->label(), QStringLiteral("Сегодня"));
        QCOMPARE(w.chip(3)->label(), QStringLiteral("1 месяц"));
        QCOMPARE(w.chip(4)->label(), QStringLiteral("Дата"));
        QCOMPARE(w.chip(4)->sub(), QStringLiteral("выбрать"));
        w.field->setText(QStringLiteral("08.03.2025"));
        QCOMPARE(w.chip(4)->sub(), QStringLiteral("8 марта"));
    }

    // The week chip is named after the weekday it leads to: the full name in Uzbek, the short form
    // in Russian.
    void weekChipOnAMonday_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("uz") << "uz" << "Dushanba";
        QTest::newRow("cyrillic") << "uz_cyrl" << "Dushanba";
        QTest::newRow("ru") << "ru" << "Пн";
    }
    void weekChipOnAMonday() {
        QFETCH(QString, lang);
        QFETCH(QString, label);
        // Sunday 19:30 UTC is already Monday 15 December in the shop.
        clock_::setManual(utcMs(2025, 12, 14, 19, 30));
        I18n::setLang(lang);
        PickerWindow w;
        QCOMPARE(w.chip(2)->label(), label);
        w.chip(2)->tap();
        // 19:30 plus five hours is 00:30 on the 15th; seven days on is the 22nd, a Monday again,
        // which is why the label names the same weekday.
        QCOMPARE(w.field->text(), QStringLiteral("22.12.2025"));
    }

    // The calendar opens on the date in the field, held between today and the last day of the
    // range. Without a readable date it opens seven days ahead.
    void calendarPlan_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("initial");
        QTest::newRow("empty opens a week ahead") << "" << QDate(2025, 3, 12);
        QTest::newRow("invalid opens a week ahead") << "31.02.2025" << QDate(2025, 3, 12);
        QTest::newRow("incomplete opens a week ahead") << "12.3" << QDate(2025, 3, 12);
        QTest::newRow("a valid date opens on it") << "20.04.2025" << QDate(2025, 4, 20);
        // This day lies inside the range, which starts on 5 March 2024, and still the calendar
        // opens on today: the lower limit for opening is today, not the first day allowed.
        QTest::newRow("a past date opens on today") << "01.01.2025" << QDate(2025, 3, 5);
        QTest::newRow("beyond the range opens on its last day") << "01.01.2031" << QDate(2025, 3, 5).addDays(1095);
    }
    void calendarPlan() {
        QFETCH(QString, text);
        QFETCH(QDate, initial);
        clock_::setManual(utcMs(2025, 3, 4, 19, 0));  // 5 March in the shop
        PickerWindow w;
        w.field->setText(text);
        const DuePicker::CalendarPlan plan = w.picker->calendarPlan();
        QCOMPARE(plan.first, QDate(2025, 3, 5).addDays(-365));
        QCOMPARE(plan.last, QDate(2025, 3, 5).addDays(1095));
        QCOMPARE(plan.initial, initial);
    }

    // Follows a pick from end to end: the chip opens the calendar as a second route, a click on a
    // day writes it to the field, closes the route and leaves the calendar chip selected.
    void calendarPicksADay() {
        clock_::setManual(utcMs(2025, 3, 5, 6));
        PickerWindow w;
        w.field->setText(QStringLiteral("20.04.2025"));
        w.chip(4)->tap();
        QCalendarWidget* cal = w.picker->calendar();
        QVERIFY(cal);
        QCOMPARE(w.nav->depth(), 2);
        QCOMPARE(cal->selectedDate(), QDate(2025, 4, 20));
        QCOMPARE(cal->minimumDate(), QDate(2024, 3, 5));
        // 1095 days are three times 365, and 29 February 2028 falls among them, so the range ends
        // on 4 March and not on the 5th.
        QCOMPARE(cal->maximumDate(), QDate(2028, 3, 4));
        // Emitting the signal stands in for a mouse click on the day. The checks follow at once
        // without waiting, so the field and the route have to change within this call.
        emit cal->clicked(QDate(2025, 5, 9));
        QCOMPARE(w.field->text(), QStringLiteral("09.05.2025"));
        QCOMPARE(w.nav->depth(), 1);
        QVERIFY(w.chip(4)->selected());
        QCOMPARE(w.chip(4)->sub(), QStringLiteral("9-may"));
    }

    void calendarDismissedChangesNothing() {
        clock_::setManual(utcMs(2025, 3, 5, 6));
        PickerWindow w;
        w.field->setText(QStringLiteral("06.03.2025"));
        w.chip(4)->tap();
        QCOMPARE(w.nav->depth(), 2);
        // Dismissed as the barrier or Escape does: the route closes without a value.
        w.nav->pop();
        QCOMPARE(w.nav->depth(), 1);
        QCOMPARE(w.field->text(), QStringLiteral("06.03.2025"));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TstDueTexts)
#include "tst_due_texts.moc"
