// The month's KPI answer as the views read it (defaults, names, activity,
// plan state, the pace marker, month arithmetic, number texts) and the small
// KPI views built on it: the narrow card's chips, the wide card's badge and
// initials, the still cards past the eighth, the ring head's lines and the
// ring's painted arc.
#include "core/i18n.h"
#include "screens/kpi/kpi_cards.h"
#include "screens/kpi/kpi_report.h"
#include "ui/anim/kf.h"
#include "ui/goal.h"
#include "ui/theme.h"

#include "support/fixtures.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using kpi_screen::Ink;
using kpi_screen::Resp;
using kpi_screen::Row;

namespace {

// Parses a literal into one row, so each test states exactly the keys it needs and leaves the
// remaining ones to the defaults.
Row rowOf(const char* text) { return Row(JsonView(Json::parse(text))); }
Resp respOf(const char* text) { return Resp(JsonView(Json::parse(text))); }

// The chips as one line: text, then "*" when bold and the ink's letter.
QString chipLine(const QList<kpi_screen::Chip>& chips) {
    QStringList out;
    for (const auto& c : chips) {
        const char ink = c.ink == Ink::Text ? 'T' : c.ink == Ink::Bad ? 'B' : c.ink == Ink::Ok ? 'O' : 'M';
        out << c.text + (c.bold ? QStringLiteral("*") : QString()) + QLatin1Char('/') + QLatin1Char(ink);
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each name with its _data slot, running the
// test once per table row. String literals streamed into a row are stored as QString from UTF-8,
// which is why text columns are declared QString and why Cyrillic can stand in the tables.
class TstKpiReport : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row. monthLabel
    // switches the global language, and the tests comparing Uzbek text set none themselves, so
    // they rely on the state this leaves.
    void init() { support::resetAll(); }

    // Absent and mistyped keys read as their defaults; rows that are not objects are dropped.
    void respAndRowDefaults() {
        const Resp empty = respOf("{}");
        QCOMPARE(empty.mode(), QStringLiteral("month"));
        // The two months are testably absent, while currentMonth below falls back to an empty
        // string, so callers have to check them in different ways.
        QVERIFY(!empty.month() && !empty.firstMonth());
        QCOMPARE(empty.currentMonth(), QString());
        QCOMPARE(empty.isCurrent(), false);
        QVERIFY(empty.rows().isEmpty());
        QCOMPARE(empty.totals().n("net_revenue"), 0.0);
        QCOMPARE(empty.checksTotal(), int64_t(0));

        // Wrong types must not be coerced: the text "yes" is not true, and an array given for the
        // totals yields 0 for a lookup. Of the six entries in rows, two are objects, and they
        // close up, so "e2" sits at index 1 instead of 5.
        const Resp odd = respOf(R"({"is_current": "yes", "totals": [1, 2],
                                   "rows": [1, "x", null, {"key": "e1"}, [], {"key": "e2"}]})");
        QCOMPARE(odd.isCurrent(), false);
        QCOMPARE(odd.rows().size(), 2);
        QCOMPARE(odd.rows().at(1).key(), QStringLiteral("e2"));
        QCOMPARE(odd.totals().n("bonus_total"), 0.0);

        // Numeric text is accepted ("12" gives 12, "2.5" gives 2.5), while other text gives 0
        // where a plain number is returned. Optional values become absent instead: "NaN" as profit
        // must not leak a NaN into sums, and a plan of 7 is no plan because it is not an object.
        const Row r = rowOf(R"({"checks": "12", "net_revenue": "abc", "profit": "NaN", "plan": 7, "bonus": "big",
                                "employee_id": "x", "returned": null, "pieces": "2.5"})");
        QCOMPARE(r.checks(), int64_t(12));
        QCOMPARE(r.netRevenue(), 0.0);
        QVERIFY(!r.profit());
        QVERIFY(!r.plan() && !r.bonus());
        QVERIFY(!r.employeeId());
        QCOMPARE(r.returned(), 0.0);
        QCOMPARE(r.pieces(), 2.5);
        // With no bonus_base the net revenue stands in for it. Here that revenue is the unreadable
        // "abc", so the result is 0; the two rows below show the key winning (750 over 900) and
        // then the fallback (900).
        QCOMPARE(r.bonusBase(), 0.0);
        QCOMPARE(rowOf(R"({"net_revenue": 900, "bonus_base": 750})").bonusBase(), 750.0);
        QCOMPARE(rowOf(R"({"net_revenue": 900})").bonusBase(), 900.0);
    }

    void checksTotal_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("total");
        QTest::newRow("the totals say") << R"({"totals": {"checks": 40}, "rows": [{"checks": 3}]})" << qint64(40);
        // Zero is an answer in its own right. A fallback that tested for a falsy total instead of
        // a missing one would return 3 from the rows here.
        QTest::newRow("zero from the totals stands") << R"({"totals": {"checks": 0}, "rows": [{"checks": 3}]})" << qint64(0);
        // 3 + 5 + 2 = 10: the row without a kind counts as well, and so does a count sent as text.
        QTest::newRow("absent: every row, the owner's too")
            << R"({"totals": {}, "rows": [{"kind": "employee", "checks": 3}, {"kind": "owner", "checks": 5}, {"checks": "2"}]})"
            << qint64(10);
        // A null total is treated like an absent one, so the sum falls back to the rows.
        QTest::newRow("null: the rows") << R"({"totals": {"checks": null}, "rows": [{"checks": 4}]})" << qint64(4);
        QTest::newRow("no totals, no rows") << R"({})" << qint64(0);
    }
    void checksTotal() {
        QFETCH(QString, answer);
        QFETCH(qint64, total);
        // QCOMPARE needs both sides to have the same type, and int64_t is a different type from
        // qint64 on some platforms, hence the cast.
        QCOMPARE(qint64(respOf(answer.toUtf8().constData()).checksTotal()), total);
    }

    void displayName_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("name");
        QTest::newRow("employee") << R"({"kind": "employee", "name": "Dilnoza", "employee_id": 3})" << "Dilnoza";
        QTest::newRow("no name: the id") << R"({"kind": "employee", "employee_id": 17})" << "#17";
        // An empty name counts as missing, so the card is not left blank.
        QTest::newRow("empty name: the id") << R"({"kind": "unknown", "name": "", "employee_id": 17})" << "#17";
        // Without a name or an id only the sign remains; no 0 is made up for the missing id.
        QTest::newRow("nothing at all") << R"({"kind": "unknown"})" << "#";
        QTest::newRow("owner, whatever the name") << R"({"kind": "owner", "name": "Aziz", "employee_id": 1})" << "@staffOwner";
    }
    void displayName() {
        QFETCH(QString, row);
        QFETCH(QString, name);
        // The marker is resolved here because Qt Test fills the table before init runs. Looking
        // the word up now uses the language in force for this row and keeps the test independent
        // of the wording.
        if (name == QStringLiteral("@staffOwner")) name = i18n::t(QStringLiteral("staffOwner"));
        QCOMPARE(rowOf(row.toUtf8().constData()).displayName(), name);
    }

    void activeAndGone_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("gone");
        // Revenue alone does not make a row active; the five counters in the rows below do, each
        // one sufficient by itself.
        QTest::newRow("nothing done") << R"({"kind": "owner", "net_revenue": 500})" << false << false;
        QTest::newRow("checks") << R"({"checks": 1})" << true << false;
        QTest::newRow("returns") << R"({"returns_count": 1})" << true << false;
        QTest::newRow("returns processed") << R"({"returns_processed": 2})" << true << false;
        QTest::newRow("shift opened") << R"({"shifts_opened": 1})" << true << false;
        QTest::newRow("shift closed") << R"({"shifts_closed": 1})" << true << false;
        // A counter has to be above zero, so a negative one is not taken for activity.
        QTest::newRow("negative counters") << R"({"checks": -3, "shifts_closed": 0})" << false << false;
        QTest::newRow("deleted") << R"({"kind": "employee", "status": "deleted"})" << false << true;
        // Active and gone are independent answers: an unknown seller is gone by its kind and can
        // still have made checks, while the deleted employee above is gone without being active.
        QTest::newRow("unknown seller") << R"({"kind": "unknown", "checks": 2})" << true << true;
        QTest::newRow("blocked is not gone") << R"({"kind": "employee", "status": "blocked"})" << false << false;
    }
    void activeAndGone() {
        QFETCH(QString, row);
        QFETCH(bool, active);
        QFETCH(bool, gone);
        const Row r = rowOf(row.toUtf8().constData());
        QCOMPARE(r.active(), active);
        QCOMPARE(r.isGone(), gone);
    }

    void carried_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("carried");
        QTest::newRow("absent") << "null" << qint64(0);
        QTest::newRow("0.4") << "0.4" << qint64(0);
        // Halves round up: 0.5 becomes 1 while 0.4 stays 0, and the text "2500.5" below goes
        // through the same rounding to 2501.
        QTest::newRow("0.5") << "0.5" << qint64(1);
        // A shortfall below zero means nothing is carried, so it is floored at 0.
        QTest::newRow("-3") << "-3" << qint64(0);
        QTest::newRow("125000.49") << "125000.49" << qint64(125000);
        QTest::newRow("text") << R"("2500.5")" << qint64(2501);
        // 1e30 does not fit in 64 bits, and converting such a double directly is undefined in C++.
        // The result has to stop at the largest int64_t instead.
        QTest::newRow("huge") << "1e30" << qint64(std::numeric_limits<int64_t>::max());
    }
    void carried() {
        QFETCH(QString, value);
        QFETCH(qint64, carried);
        // The value is pasted in as raw JSON, so a text case must bring its own quotes and the
        // first row sends a literal null.
        const QByteArray text = "{\"carried_shortfall\": " + value.toUtf8() + "}";
        QCOMPARE(qint64(rowOf(text.constData()).carried()), carried);
    }

    void addMonths_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("out");
        QTest::newRow("back over a year") << "2024-01" << -1 << "2023-12";
        QTest::newRow("on over a year") << "2024-12" << 1 << "2025-01";
        QTest::newRow("same") << "2024-06" << 0 << "2024-06";
        // November is index 10 counting from January as 0; 10 + 25 = 35 months is two years and 11
        // more, giving December 2025.
        QTest::newRow("25 months on") << "2023-11" << 25 << "2025-12";
        QTest::newRow("36 back") << "2024-03" << -36 << "2021-03";
        // Unreadable parts fall back to year 2020 and month 1 before the step is applied, so one
        // month on gives 2020-02, and the empty text below gives 2019-12 one month back.
        QTest::newRow("bad text") << "abcd-xy" << 1 << "2020-02";
        QTest::newRow("empty") << "" << -1 << "2019-12";
        // Each part falls back separately: the readable year 2022 is kept and just the month
        // becomes 01.
        QTest::newRow("bad month only") << "2022-xx" << 0 << "2022-01";
        // A month out of range is not rejected but carried into the year, even with a step of 0.
        // monthLabel below is stricter and gives no label for month 13.
        QTest::newRow("month 13 carries") << "2022-13" << 0 << "2023-01";
        // The year keeps four digits, so the result has the same shape as the month keys it came
        // from.
        QTest::newRow("small year padded") << "0005-02" << -1 << "0005-01";
    }
    void addMonths() {
        QFETCH(QString, month);
        QFETCH(int, n);
        QFETCH(QString, out);
        QCOMPARE(kpi_screen::_addMonths(month, n), out);
    }

    void monthLabel_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("label");
        QTest::newRow("uz") << "uz" << "2024-03" << "Mart 2024";
        QTest::newRow("ru") << "ru" << "2026-12" << "Декабрь 2026";
        QTest::newRow("cyrillic") << "uz_cyrl" << "2025-01" << "Январ 2025";
        // The month must have two digits, and the entire text must match, as the trailing "x"
        // further down shows.
        QTest::newRow("one digit") << "uz" << "2024-3" << "";
        QTest::newRow("no month") << "uz" << "@none" << "";
        QTest::newRow("month 13") << "uz" << "2024-13" << "";
        QTest::newRow("trailing text") << "uz" << "2024-03x" << "";
    }
    void monthLabel() {
        QFETCH(QString, lang);
        QFETCH(QString, month);
        QFETCH(QString, label);
        // This changes state shared by the whole program, not just this test.
        I18n::setLang(lang);
        // A QString column cannot hold "no value", so the marker is turned into an empty optional
        // here; an empty string would be a different input.
        const auto m = month == QStringLiteral("@none") ? std::nullopt : std::optional<QString>(month);
        QCOMPARE(kpi_screen::_monthLabel(m), label);
        // monthShown is the same label with an ellipsis in place of an empty one, so the heading
        // does not collapse while the month is unknown or unreadable.
        QCOMPARE(kpi_screen::monthShown(m), label.isEmpty() ? QStringLiteral("…") : label);
    }

    void earliestMonth_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("earliest");
        QTest::newRow("later") << "2023-05" << "2023-05";
        // January 2020 is the floor: earlier months are raised to it.
        QTest::newRow("before 2020") << "2019-06" << "2020-01";
        QTest::newRow("absent") << "@none" << "2020-01";
        // In plain text order "zzz" sorts after "2020-01", so taking the later of the two strings
        // would keep it. The row requires the month's form to be checked as well.
        QTest::newRow("not a month") << "zzz" << "2020-01";
    }
    void earliestMonth() {
        QFETCH(QString, first);
        QFETCH(QString, earliest);
        QCOMPARE(kpi_screen::earliestMonth(first == QStringLiteral("@none") ? std::nullopt : std::optional<QString>(first)), earliest);
    }

    void planState_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("target");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("percentOnly");
        QTest::addColumn<double>("track");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<double>("left");
        // The amount left is plan minus bonus base with no plan counted as 0, hence 0 - 100 =
        // -100.
        QTest::newRow("no plan") << R"({"net_revenue": 100})" << false << false << false << 0.0 << false << -100.0;
        // The plan is on, but without an amount there is no target, so plan_pct 40 must not move
        // the track.
        QTest::newRow("percent only")
            << R"({"plan": {"plan_amount": 0, "bonus_percent": 5}, "plan_pct": 40, "net_revenue": 100})" << false << true << true
            << 0.0 << false << -100.0;
        // A fixed bonus also switches the plan on without making it a percent-only one, so "on"
        // and "percent only" have to be asked separately.
        QTest::newRow("fixed bonus only") << R"({"plan": {"plan_bonus": 50000}})" << false << true << false << 0.0 << false << 0.0;
        QTest::newRow("empty plan") << R"({"plan": {}})" << false << false << false << 0.0 << false << 0.0;
        QTest::newRow("target behind")
            << R"({"plan": {"plan_amount": 1000, "bonus_percent": 2}, "plan_pct": 42.5, "net_revenue": 425})" << true << true
            << false << 42.5 << false << 575.0;
        // Net revenue of 900 is short of the 1000, but the bonus base of 1300 is what counts: 1000
        // - 1300 = -300 left and the plan is reached. The track stops at 100 although plan_pct is
        // 130.
        QTest::newRow("reached by the bonus base")
            << R"({"plan": {"plan_amount": 1000}, "plan_pct": 130, "net_revenue": 900, "bonus_base": 1300})" << true << true
            << false << 100.0 << true << -300.0;
        QTest::newRow("exactly reached") << R"({"plan": {"plan_amount": 1000}, "plan_pct": 100, "net_revenue": 1000})" << true
                                         << true << false << 100.0 << true << 0.0;
        // The track is held at 0 for a negative percent, while the amount left keeps its sign:
        // 1000 - (-200) = 1200, more than the plan itself.
        QTest::newRow("negative pct clamps") << R"({"plan": {"plan_amount": 1000}, "plan_pct": -20, "net_revenue": -200})"
                                             << true << true << false << 0.0 << false << 1200.0;
        QTest::newRow("pct absent") << R"({"plan": {"plan_amount": 1000}})" << true << true << false << 0.0 << false << 1000.0;
    }
    void planState() {
        QFETCH(QString, row);
        QFETCH(bool, target);
        QFETCH(bool, on);
        QFETCH(bool, percentOnly);
        QFETCH(double, track);
        QFETCH(bool, reached);
        QFETCH(double, left);
        const Row r = rowOf(row.toUtf8().constData());
        QCOMPARE(kpi_screen::_hasTarget(r.plan()), target);
        QCOMPARE(kpi_screen::_planOn(r.plan()), on);
        QCOMPARE(kpi_screen::_percentOnly(r.plan()), percentOnly);
        QCOMPARE(kpi_screen::trackPercent(r), track);
        QCOMPARE(kpi_screen::planReached(r), reached);
        // This value is not clamped, so it goes negative past the plan or without one; a view must
        // test planReached before showing it as an amount still to earn.
        QCOMPARE(kpi_screen::leftToPlan(r), left);
    }

    void pacePos_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("current");
        QTest::addColumn<double>("pos");  // -1: none
        // 1000 of 3000 is 33.33 percent, rounded to a whole 33.
        QTest::newRow("on the way") << R"({"plan": {"plan_amount": 3000}, "expected_to_date": 1000})" << true << 33.0;
        // 1 of 200 is exactly 0.5 percent and becomes 1.
        QTest::newRow("half rounds up") << R"({"plan": {"plan_amount": 200}, "expected_to_date": 1})" << true << 1.0;
        QTest::newRow("past month") << R"({"plan": {"plan_amount": 3000}, "expected_to_date": 1000})" << false << -1.0;
        // Zero expected gives no marker at all, not a marker at position 0.
        QTest::newRow("zero expected") << R"({"plan": {"plan_amount": 3000}, "expected_to_date": 0})" << true << -1.0;
        QTest::newRow("no expectation") << R"({"plan": {"plan_amount": 3000}})" << true << -1.0;
        QTest::newRow("over the plan caps") << R"({"plan": {"plan_amount": 3000}, "expected_to_date": 4500})" << true << 100.0;
        // The cap is on the upper side alone: -100 of 1000 stays -10, unlike the track's percent,
        // which is held at 0.
        QTest::newRow("negative kept") << R"({"plan": {"plan_amount": 1000}, "expected_to_date": -100})" << true << -10.0;
        QTest::newRow("percent only") << R"({"plan": {"bonus_percent": 3}, "expected_to_date": 100})" << true << -1.0;
    }
    void pacePos() {
        QFETCH(QString, row);
        QFETCH(bool, current);
        QFETCH(double, pos);
        const Row r = rowOf(row.toUtf8().constData());
        const auto p = kpi_screen::_pacePos(r, r.plan(), current);
        // -1 serves as "none" in the table, so no row can expect a real position of -1.
        if (pos == -1.0) QVERIFY(!p);
        else {
            // QVERIFY returns from the test on failure, so the next line does not dereference an
            // empty optional.
            QVERIFY(p);
            QCOMPARE(*p, pos);
        }
    }

    void numberTexts_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("pct");
        QTest::addColumn<QString>("qty");
        QTest::newRow("whole") << 10.0 << "10" << "10";
        QTest::newRow("half") << 12.5 << "12,5" << "12,5";
        QTest::newRow("three decimals") << 3.75 << "3,75" << "3,75";
        // At most three decimals are kept, with a comma as separator and no trailing zeros, so
        // 1.23456 gives 1,235 and 12.5 gives 12,5.
        QTest::newRow("rounded to three") << 1.23456 << "1,235" << "1,235";
        // The two functions part here: a whole quantity is grouped by thousands, a percent is not.
        // The grouping is dropped again once there is a fraction, as 1250,5 below shows.
        QTest::newRow("large whole") << 1250.0 << "1250" << "1 250";
        QTest::newRow("millions") << 12345678.0 << "12345678" << "12 345 678";
        QTest::newRow("large fraction") << 1250.5 << "1250,5" << "1250,5";
        QTest::newRow("zero") << 0.0 << "0" << "0";
        // A NaN must not reach the screen as text, so both functions give 0.
        QTest::newRow("not a number") << std::nan("") << "0" << "0";
    }
    void numberTexts() {
        QFETCH(double, x);
        QFETCH(QString, pct);
        QFETCH(QString, qty);
        QCOMPARE(kpi_screen::_pctStr(x), pct);
        QCOMPARE(kpi_screen::_qtyStr(x), qty);
    }

    // The narrow card's chips, their order, weight and colour per kind of row.
    void cardChips_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("chips");
        // The hint that no plan is set belongs to employees; owner and unknown rows below start
        // straight with the checks.
        QTest::newRow("employee without a plan") << R"({"kind": "employee", "checks": 4})" << "Reja belgilanmagan/M | 4 chek/M";
        QTest::newRow("percent only") << R"({"kind": "employee", "checks": 0, "plan": {"bonus_percent": 2.5}})"
                                      << "Faqat bonus foizi: 2,5%*/T | 0 chek/M";
        QTest::newRow("owner: no plan chip") << R"({"kind": "owner", "checks": 9, "returned": 12000})"
                                             << "9 chek/M | Qaytarildi −12 ming/B";
        QTest::newRow("unknown: no plan chip") << R"({"kind": "unknown", "checks": 1})" << "1 chek/M";
        // Fixes the order: plan, checks, returns, last month's shortfall, bonus, cash shortage.
        // Large sums are shortened (240000 to "240 ming", 1500000 to "1.5 mln"), with a point
        // there but a comma in the percent.
        QTest::newRow("everything, in order")
            << R"({"kind": "employee", "checks": 31, "plan": {"plan_amount": 15000000, "bonus_percent": 1}, "plan_pct": 62.5,
                  "returned": 240000, "carried_shortfall": 1500000, "bonus": {"total": 185000}, "shortage": 20000})"
            << "62,5% · Reja 15 mln*/T | 31 chek/M | Qaytarildi −240 ming/B | O'tgan oydan kamomad: 1.5 mln/B | "
               "Bonus 185 ming*/O | Kassa kamomadi −20 ming/B";
        // Zero bonus and zero shortage add no chip, whereas zero checks still do in the
        // percent-only row. The absent plan_pct reads as 0%, and 1000 is written in full, while
        // 12000 above is shortened.
        QTest::newRow("zero bonus, no shortage") << R"({"kind": "employee", "checks": 2, "plan": {"plan_amount": 1000},
                                                     "bonus": {"total": 0}, "shortage": 0})"
                                                 << "0% · Reja 1 000*/T | 2 chek/M";
    }
    void cardChips() {
        QFETCH(QString, row);
        QFETCH(QString, chips);
        QCOMPARE(chipLine(kpi_screen::cardChips(rowOf(row.toUtf8().constData()))), chips);
    }

    void pcStatus_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("avatar");
        // Shared by two rows that differ in the current-month flag alone, which shows that the
        // flag, not the data, removes the pace badge.
        const char* behind = R"({"kind": "employee", "plan": {"plan_amount": 1000}, "net_revenue": 400, "pace_pct": 80})";
        // The owner is decided first: even a plan of 1000 with 5000 earned is not reported as
        // reached.
        QTest::newRow("owner") << R"({"kind": "owner", "plan": {"plan_amount": 1000}, "net_revenue": 5000})" << true << "Rejasiz"
                               << "accent" << "accent";
        QTest::newRow("no target") << R"({"kind": "employee", "plan": {"bonus_percent": 4}})" << true << "" << "accent" << "accent";
        // A pace of 50 would mean "behind", but 1000 of 1000 is already earned, so the reached
        // check has to come before the pace check.
        QTest::newRow("reached beats pace") << R"({"kind": "employee", "plan": {"plan_amount": 1000}, "net_revenue": 1000,
                                               "pace_pct": 50})" << true << "Reja bajarildi" << "ok" << "accent";
        // A pace of 80 is below 100, and this is the one case in the table where the avatar leaves
        // the accent tone.
        QTest::newRow("behind") << behind << true << "Ortda qolmoqda" << "bad" << "warn";
        // 100 is the boundary and counts as ahead; a strict comparison would mark a seller exactly
        // on pace as behind.
        QTest::newRow("pace 100 is ahead") << R"({"kind": "employee", "plan": {"plan_amount": 1000}, "net_revenue": 400,
                                              "pace_pct": 100})" << true << "Sur'at yaxshi" << "ok" << "accent";
        QTest::newRow("past month: no pace badge") << behind << false << "" << "ok" << "accent";
        QTest::newRow("no pace") << R"({"kind": "employee", "plan": {"plan_amount": 1000}})" << true << "" << "ok" << "accent";
    }
    void pcStatus() {
        QFETCH(QString, row);
        QFETCH(bool, current);
        QFETCH(QString, badge);
        QFETCH(QString, tone);
        QFETCH(QString, avatar);
        const auto s = kpi_screen::pcStatus(rowOf(row.toUtf8().constData()), current);
        QCOMPARE(s.badge, badge);
        QCOMPARE(s.tone, tone);
        QCOMPARE(s.avatarTone, avatar);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "dilnoza karimova" << "DK";
        // Runs of spaces make no empty words, and words after the second are ignored.
        QTest::newRow("three words, two kept") << "Aziz  Rahim  o'g'li" << "AR";
        QTest::newRow("one word") << "jasur" << "J";
        QTest::newRow("id") << "#17" << "#";
        QTest::newRow("spaces only") << "   " << "?";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("cyrillic") << "ольга пак" << "ОП";
        // The emoji takes two UTF-16 units, so cutting one QChar would leave half a character. In
        // the expected text \U reads exactly eight hex digits, which makes the last A the initial
        // of "Ali".
        QTest::newRow("emoji first") << "\U0001F60A Ali" << "\U0001F60AA";
        // The letter and its combining accent form one character to the reader, so they must be
        // kept together and upper-cased as a unit.
        QTest::newRow("combining mark") << "e\u0301lor ona" << "E\u0301O";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(kpi_screen::_initials(name), initials);
    }

    // The owner's wide card, a percent-only seller and a reached plan: plan text, percent and bonus.
    // The two-figure card hops its second figure only when asked; the first never moves.
    void duoPairHop_data() {
        QTest::addColumn<bool>("animate");
        QTest::newRow("asked") << true;
        QTest::newRow("still") << false;
    }
    void duoPairHop() {
        QFETCH(bool, animate);
        const DuoPair duo({QStringLiteral("Sof"), QStringLiteral("1 000")}, {QStringLiteral("Bonus"), QStringLiteral("50"), QColor(Qt::green)},
                          animate);
        // A still card has no blip object at all, so callers must be ready for a null pointer; the
        // checks that dereference it run for the animated case alone.
        QCOMPARE(duo.blip() != nullptr, animate);
        if (animate) {
            QCOMPARE(duo.blip()->spec().name, QStringLiteral("axBlip"));
            // Either nesting is accepted, value inside blip or blip inside value. The next line
            // matters more: a blip that wrapped the first value would move both figures.
            QVERIFY(duo.secondValue()->isAncestorOf(duo.blip()) || duo.blip()->isAncestorOf(duo.secondValue()));
            QVERIFY(!duo.blip()->isAncestorOf(duo.firstValue()));
        }
        QCOMPARE(duo.firstValue()->text(), QStringLiteral("1 000"));
        QCOMPARE(duo.secondValue()->text(), QStringLiteral("50"));
    }

    // The narrow card's avatar: the display name's first character whole, upper-cased.
    void narrowAvatar_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");  // "@none": absent
        QTest::addColumn<QString>("letter");
        QTest::newRow("name") << "employee" << "dilnoza karimova" << "D";
        QTest::newRow("emoji first") << "employee" << "\U0001F60A Ali" << "\U0001F60A";
        QTest::newRow("combining mark") << "employee" << "e\u0301lor" << "E\u0301";
        QTest::newRow("no name: the id's sign") << "employee" << "@none" << "#";
        QTest::newRow("owner") << "owner" << "Aziz" << "@owner";
    }
    void narrowAvatar() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        Json j{{"kind", kind.toStdString()}, {"employee_id", 17}};
        if (name != QStringLiteral("@none")) j["name"] = name.toStdString();
        const KpiCard card(Row(JsonView(j)), true, false, {}, 0);
        // The expected letter comes from the translated owner word, not from "Aziz", as
        // displayName ignores an owner's own name.
        if (letter == QStringLiteral("@owner")) letter = i18n::t(QStringLiteral("staffOwner")).left(1).toUpper();
        QCOMPARE(card.avatarText(), letter);
    }

    void pcCardTexts() {
        const PcKpiCard owner(rowOf(R"({"kind": "owner", "net_revenue": 800, "checks": 2})"), true, false, {});
        QCOMPARE(owner.planText(), QStringLiteral("Reja belgilanmagan"));
        QCOMPARE(owner.percentText(), QStringLiteral("—"));
        QCOMPARE(owner.bonusText(), QStringLiteral("hisoblanmaydi"));
        QVERIFY(!owner.track());
        // A name of spaces is not empty, so it does not fall back to the id and the initials end
        // up as "?". A bonus total of 0 shows a dash instead of "+0".
        const PcKpiCard pct(rowOf(R"({"kind": "employee", "name": "   ", "plan": {"bonus_percent": 3}, "bonus": {"total": 0}})"),
                            true, false, {});
        QCOMPARE(pct.planText(), QStringLiteral("Faqat bonus foizi: 3%"));
        QCOMPARE(pct.percentText(), QStringLiteral("—"));
        QCOMPARE(pct.bonusText(), QStringLiteral("—"));
        QCOMPARE(pct.initials(), QStringLiteral("?"));
        // 2084000 of 2000000 is reached. The text keeps the true 104,2% while the track is held at
        // 100, and the pace marker that would stand at 75 (1500000 of 2000000) is dropped.
        const PcKpiCard done(rowOf(R"({"kind": "employee", "name": "Malika", "plan": {"plan_amount": 2000000}, "plan_pct": 104.2,
                                        "net_revenue": 2084000, "expected_to_date": 1500000, "bonus": {"total": 120000}})"),
                             true, true, {});
        QCOMPARE(done.planText(), QStringLiteral("Reja 2 000 000"));
        QCOMPARE(done.percentText(), QStringLiteral("104,2%"));
        QCOMPARE(done.bonusText(), QStringLiteral("+120 000"));
        QVERIFY(done.track());
        QVERIFY(done.track()->opts().reached);
        QVERIFY(!done.track()->opts().pace);  // no marker once reached
        QCOMPARE(done.track()->opts().percent, 100.0);
    }

    // Only the first eight cards of the list move; the ninth keeps its track and chips, still.
    void ninthCardIsStill() {
        const Row r = rowOf(R"({"kind": "employee", "name": "Jasur", "checks": 5, "plan": {"plan_amount": 1000}, "plan_pct": 40,
                                "net_revenue": 400, "expected_to_date": 600, "bonus": {"total": 5000}})");
        // Both cards share one row and differ in the last argument alone, a zero-based position: 7
        // is the eighth card and still moves, 8 is the ninth and does not.
        const KpiCard eighth(r, true, false, {}, 7);
        const KpiCard ninth(r, true, false, {}, 8);
        QVERIFY(eighth.animated());
        QVERIFY(eighth.track() && eighth.track()->opts().animate);
        QVERIFY(eighth.track()->opts().shimmer && eighth.track()->opts().pulse);
        QCOMPARE(eighth.track()->opts().growth->name, QStringLiteral("axGrowX"));
        QVERIFY(eighth.bonusPop());
        // 600 expected of 1000 puts the marker at 60; with 400 earned the plan is not reached, so
        // the marker stays.
        QCOMPARE(eighth.track()->opts().pace, std::optional<double>(60.0));
        QVERIFY(!ninth.animated());
        QVERIFY(ninth.track() && !ninth.track()->opts().animate);
        QVERIFY(!ninth.bonusPop());
        QCOMPARE(ninth.chips().size(), eighth.chips().size());
        QCOMPARE(ninth.avatarText(), QStringLiteral("J"));
    }

    // The ring head's lines: left to the plan or reached, the forecast only for the current month.
    void ringHeadTexts_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("forecast");
        // 10000000 - 4250000 = 5750000 left. The ring's percent is rounded to a whole number, so
        // 42.5 reads 43%, where the cards would print 42,5%.
        const char* behind = R"({"kind": "employee", "plan": {"plan_amount": 10000000}, "plan_pct": 42.5, "net_revenue": 4250000,
                                 "forecast": 9100000})";
        QTest::newRow("current, behind") << behind << true << "43%" << "Rejagacha qoldi: 5 750 000"
                                         << "Oy oxiriga prognoz: 9 100 000";
        QTest::newRow("past month: no forecast") << behind << false << "43%" << "Rejagacha qoldi: 5 750 000" << "";
        // The ring stops at 100% for a plan_pct of 120, unlike the wide card, which prints the
        // real figure.
        QTest::newRow("reached") << R"({"kind": "employee", "plan": {"plan_amount": 1000}, "plan_pct": 120, "net_revenue": 1200})"
                                 << true << "100%" << "Reja bajarildi" << "";
        // A forecast of 0 hides the line instead of announcing zero.
        QTest::newRow("forecast 0") << R"({"kind": "employee", "plan": {"plan_amount": 1000}, "plan_pct": 0, "forecast": 0})"
                                    << true << "0%" << "Rejagacha qoldi: 1 000" << "";
        // The forecast does not depend on a plan: it still shows when the percent is a dash.
        QTest::newRow("no plan") << R"({"kind": "employee", "forecast": 500})" << true << "—" << "Reja belgilanmagan"
                                 << "Oy oxiriga prognoz: 500";
    }
    void ringHeadTexts() {
        QFETCH(QString, row);
        QFETCH(bool, current);
        QFETCH(QString, percent);
        QFETCH(QString, plan);
        QFETCH(QString, forecast);
        const PcRingHead head(rowOf(row.toUtf8().constData()), current);
        QCOMPARE(head.percentText(), percent);
        QCOMPARE(head.planLine(), plan);
        QCOMPARE(head.forecastLine(), forecast);
    }

    // The arc runs clockwise from twelve o'clock: just past twelve and before
    // the sweep's end it is filled, beyond it and counter-clockwise of twelve the track shows.
    void ringPaintsClockwise_data() {
        QTest::addColumn<double>("progress");
        QTest::newRow("a quarter") << 0.25;
        QTest::newRow("two thirds") << 0.66;
        QTest::newRow("zero: track only") << 0.0;
        QTest::newRow("full") << 1.0;
    }
    void ringPaintsClockwise() {
        QFETCH(double, progress);
        const QColor track(200, 200, 200), fill(0, 160, 0);
        RingPaint ring(progress, track, fill);
        ring.resize(104, 104);
        QImage img(104, 104, QImage::Format_ARGB32);
        // White matches neither colour test below, since 255 is more than 30 away from 200, so a
        // ring that painted nothing fails instead of passing as track.
        img.fill(Qt::white);
        // Renders the widget straight into the image, so no window has to be shown.
        ring.render(&img);
        const double mid = 52 - 5;  // the stroke's middle: inset 5 from the edge
        auto at = [&](double degreesClockwise) {
            // Qt's y axis points down, so subtracting 90 puts 0 at the top and makes angles grow
            // clockwise: 0 gives the pixel (52, 5) and 90 gives (99, 52).
            const double a = (degreesClockwise - 90) * M_PI / 180;  // screen y grows downwards
            return img.pixelColor(int(std::lround(52 + mid * std::cos(a))), int(std::lround(52 + mid * std::sin(a))));
        };
        // The limits are loose on purpose of tolerance: the fill is (0, 160, 0) and the track
        // (200, 200, 200), so blended edge pixels may shift a little without one being taken for
        // the other.
        auto isFill = [&](const QColor& c) { return c.green() > 120 && c.red() < 60; };
        auto isTrack = [&](const QColor& c) { return std::abs(c.red() - 200) < 30 && std::abs(c.green() - 200) < 30; };
        const double sweep = progress * 360;
        if (progress > 0) {
            QVERIFY2(isFill(at(12)), "just clockwise of twelve");
            // The probes keep 12 degrees from both ends, about 10 pixels at radius 47, clear of
            // the edges of the arc. For a quarter the sweep is 90, so they sit at 12 and 78.
            QVERIFY2(isFill(at(sweep - 12)), "before the sweep's end");
        } else {
            QVERIFY(isTrack(at(12)));
        }
        if (progress < 1) {
            // Probes the middle of the unfilled part: for a quarter that is 90 + 270 / 2 = 225
            // degrees. A full ring has no such part, hence the condition.
            QVERIFY2(isTrack(at(sweep + (360 - sweep) / 2)), "beyond the sweep");
            QVERIFY2(isTrack(at(348)), "counter-clockwise of twelve");
        }
    }

    // The ring repaints only when something differs.
    void ringRepaintsOnChange() {
        RingPaint ring(0.3, Qt::gray, Qt::green);
        // Setting the values the ring already holds must not ask for a repaint, which matters when
        // an animation or refresh keeps sending the same ones.
        ring.setProgress(0.3);
        ring.setColors(Qt::gray, Qt::green);
        QCOMPARE(ring.repaintsAsked(), 0);
        ring.setProgress(0.31);
        ring.setColors(Qt::gray, Qt::red);
        // One request for the progress and one for the colours, although just the second colour
        // changed.
        QCOMPARE(ring.repaintsAsked(), 2);
        // A head for a plan at 0 % has nothing to redraw: its loop stays off.
        const PcRingHead zero(rowOf(R"({"kind": "employee", "plan": {"plan_amount": 1000}, "plan_pct": 0})"), true);
        QVERIFY(!zero.ringLoop()->running());
    }
};

// Supplies main and creates the application object first, which Qt requires before widgets such as
// the cards and the ring can be built.
QTEST_MAIN(TstKpiReport)
#include "tst_kpi_report.moc"
