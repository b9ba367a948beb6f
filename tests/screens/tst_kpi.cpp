// The KPI screen against the stand-in service's demo shop, at both widths:
// it opens on the current month, steps back and forward within the months
// with data, selects a seller, edits and switches off a plan (the PUT body
// and its number types), and refuses a back in the narrow detail. Late and
// out-of-order answers, the save's server codes, offline; the plan's typed
// percent, editable and the read-only notes, the figures card, the checks tile.
#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/session.h"
#include "screens/kpi/kpi_cards.h"
#include "screens/kpi/kpi_detail.h"
#include "screens/kpi/kpi_screen.h"
#include "screens/kpi/kpi_state.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/inputs/fields.h"
#include "ui/pull_refresh.h"
#include "ui/text_runs.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using kpi_screen::Resp;
using kpi_screen::Row;

namespace {

// The keys are plain ASCII literals, so the Latin-1 conversion is exact. Expected texts go through
// the same lookup as the screen's labels, so most checks do not depend on the wording of a
// translation.
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The month is taken at UTC+5, not in the machine's own time zone, so the tests agree with the
// shop's calendar wherever they run. At 2026-01-31 20:00 UTC it is already 01:00 on 1 February
// there, and the result is "2026-02".
QString thisMonth() { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).date().toString(QStringLiteral("yyyy-MM")); }

// Mounts a blank page first and pushes the KPI screen over it as a route, so a back has a page to
// return to; refusedBack needs that for its last step. The toast log hangs on the root window and
// collects the notices that titles() lists.
struct KpiHost : support::NoticeWindow {
    support::ToastLog log{&root};
    QWidget* first = new QWidget;
    KpiScreen* screen = new KpiScreen;
    explicit KpiHost(int width, int height = 900) {
        mount(first, width, height);
        root.pushRoute(screen, QStringLiteral("kpi"));
        // Qt gives keyboard focus and shortcuts to the active window, and a test window is not
        // sure to be activated by the platform, so it is set by hand for the tests that press
        // keys.
        QApplication::setActiveWindow(&root);
    }
    KpiScreenState* st() const { return screen->state(); }
    // A reset load empties _answer at once and a quiet one leaves it in place. Waiting for
    // loaded() therefore works after a month change, but after a quiet refresh it is true from the
    // start and the test has to wait for something else, such as a request count or a new row key.
    bool loaded() const { return st()->_answer.has_value(); }
    // False both when the button is missing and when it is there without a tap handler, so a test
    // that must tell the two apart has to look the button up with find() as well.
    bool allowed(const char* name) const {
        auto* b = find<DsTappable>(QString::fromLatin1(name));
        return b && b->hasTap();
    }
    // Gives an empty string when the label is not on the page, so a comparison with a real month
    // fails instead of dereferencing null.
    QString month() const {
        auto* l = find<DsElidedText>(QStringLiteral("kpiMonthLabel"));
        return l ? l->text() : QString();
    }
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
};

// Calls the control's own tap() instead of clicking at a point, so the widget's place on the page
// does not matter. A failed QVERIFY in here marks the test as failed but returns from this helper
// alone; the calling test runs on to its next statement.
void tap(QWidget* w) {
    QVERIFY(w);
    auto* t = qobject_cast<DsTappable*>(w);
    QVERIFY(t);
    t->tap();
}

// Builds a month-mode report. Both month and current_month get the same value even when current is
// false, so is_current is the field that marks a past month here. The totals carry net revenue and
// no check count, which leaves a test free to replace them.
Json answerFor(const char* month, std::vector<Json> rows, bool current = true) {
    // Starting from an explicit array keeps an empty row list as [] in the answer; a default Json
    // value would be null.
    Json r = Json::array();
    for (auto& x : rows) r.push_back(x);
    return {{"mode", "month"}, {"month", month}, {"current_month", month}, {"is_current", current}, {"rows", r},
            {"totals", {{"net_revenue", 1000}}}};
}

// The three checks per seller are relied on by checksTile, whose "from rows" case expects the tile
// to show 3.
Json seller(const char* key, int64_t id, const char* name) {
    return {{"key", key}, {"kind", "employee"}, {"employee_id", id}, {"name", name}, {"checks", 3}};
}

} // namespace

// Each test drives the real screen or its state objects against a local stub service and judges
// them by three things: the requests the stub recorded, the state's own fields and the widgets
// found by object name. The data functions feed the test of the same name, one run per row.
class TstKpi : public QObject, public support::ServiceFixture {
    Q_OBJECT

    size_t count(const std::string& method, const std::string& path) const { return stub->requestsTo(method, path).size(); }

private slots:
    // QtTest runs this before each test and before each data row, so the exact request counts
    // below start from a fresh service. When a QVERIFY fails here, QtTest skips the test function
    // itself.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop(20));
    }
    void cleanup() { stopService(30); }

    // ---- rules -------------------------------------------------------------------

    void parsePlan_data() {
        // The sent column is compared only for rows without a refusal, so the 0.0 in a refused row
        // is a filler and says nothing about what the parser returns there.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("bonus");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("sent");
        QTest::newRow("comma") << "20 000 000" << "7,5" << "" << "" << 7.5;
        QTest::newRow("hundred") << "1 000" << "100" << "" << "" << 100.0;
        // Together with the row before it this pins the upper limit: 100 is accepted, and the
        // smallest step above it at two decimals is refused, not clamped.
        QTest::newRow("above a hundred") << "1 000" << "100,01" << "" << "bad_plan" << 0.0;
        QTest::newRow("empty is 0") << "1 000" << "  " << "" << "" << 0.0;
        // The percent is kept to two decimals with halves going up as written. In binary 1.005 is
        // slightly less than that, and times 100 it gives 100.49999999999999, so a plain round
        // would yield 1.00. The expected 1.01 holds the parser to the typed decimal digits.
        QTest::newRow("1,005 rounds up") << "1 000" << "1,005" << "" << "" << 1.01;
        // The same trap with a dot as the separator: 0.285 times 100 is 28.499999999999996 as a
        // double, which a plain round would turn into 0.28.
        QTest::newRow("0.285 rounds up") << "1 000" << "0.285" << "" << "" << 0.29;
        QTest::newRow("not a number") << "1 000" << "5..1" << "" << "bad_plan" << 0.0;
        QTest::newRow("negative") << "1 000" << "-1" << "" << "bad_plan" << 0.0;
        // Common number parsers, Qt's among them, accept this spelling as a valid double, so a
        // check that merely asks whether the text parsed would let it through.
        QTest::newRow("infinity") << "1 000" << "inf" << "" << "bad_plan" << 0.0;
        // A fixed bonus is paid for reaching an amount, so without one it has its own refusal key.
        // A percent needs no amount, as the next row shows.
        QTest::newRow("bonus without amount") << "" << "" << "50 000" << "kpiPlanBonusNeedsPlan" << 0.0;
        QTest::newRow("percent alone") << "" << "3" << "" << "" << 3.0;
    }
    void parsePlan() {
        QFETCH(QString, amount);
        QFETCH(QString, percent);
        QFETCH(QString, bonus);
        QFETCH(QString, refusal);
        QFETCH(double, sent);
        const auto in = kpi_screen::parsePlan(amount, percent, bonus);
        QCOMPARE(in.refusal, refusal);
        if (refusal.isEmpty()) QCOMPARE(in.percent, sent);
    }

    // Editable only for an employee of the current month in month mode, not deleted, outside an admin session.
    void editableAndNotes_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("note");
        const QString emp = R"({"kind": "employee", "employee_id": 7})";
        QTest::newRow("current month") << emp << "month" << true << false << true << "";
        QTest::newRow("past month") << emp << "month" << false << false << false << "kpiPlanPastReadonly";
        QTest::newRow("range") << emp << "range" << true << false << false << "";
        QTest::newRow("admin session") << emp << "month" << true << true << false << "kpiPlanAdminReadonly";
        // Three reasons for read-only meet in this row: the employee is deleted, the month is past
        // and the session is an admin one. The expected note shows that deletion is tested before
        // both others, so reordering those checks would change the text.
        QTest::newRow("deleted beats admin") << R"({"kind": "employee", "employee_id": 7, "status": "deleted"})" << "month" << false
                                             << true << false << "kpiPlanDeletedReadonly";
        QTest::newRow("blocked stays editable") << R"({"kind": "employee", "employee_id": 7, "status": "blocked"})" << "month"
                                                << true << false << true << "";
        // An owner in a past month would match the past-month rule, but the notes explain a locked
        // plan and an owner has none, so the note must stay empty. The next row treats an employee
        // without an id the same way: the plan's path is built from that id.
        QTest::newRow("owner: no note") << R"({"kind": "owner"})" << "month" << false << false << false << "";
        QTest::newRow("employee without id") << R"({"kind": "employee"})" << "month" << true << false << false << "";
    }
    void editableAndNotes() {
        QFETCH(QString, row);
        QFETCH(QString, mode);
        QFETCH(bool, current);
        QFETCH(bool, admin);
        QFETCH(bool, editable);
        QFETCH(QString, note);
        const Resp resp(JsonView(Json{{"mode", mode.toStdString()}, {"is_current", current}}));
        // With false as the last argument the state is given its plan info by setInfo below. Tests
        // that want the state to fetch the info leave the argument out or pass true, as
        // olderPlanInfoDropped and saveErrors do.
        KpiDetailState st(resp, Row(JsonView(Json::parse(row.toStdString()))), admin, {}, false);
        st.setInfo(JsonView(Json{{"current_month", "2026-12"}}));
        QCOMPARE(st.editable(), editable);
        QCOMPARE(st.readOnlyNote(), note);
    }

    // The switch-off button needs a plan with an amount or a percent; a history entry reads as off without any part.
    void switchOffAndHistory_data() {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("canTurnOff");
        QTest::addColumn<QString>("history");
        QTest::newRow("no plan") << "null" << false << "Reja o'chirilgan";
        // The two rules part here. A fixed bonus alone does not make the plan one that can be
        // switched off, yet its history line still shows the parts, because one of them is not
        // zero.
        QTest::newRow("fixed bonus alone") << R"({"plan_bonus": 50000})" << false << "0 · 0% · +50 ming";
        QTest::newRow("amount") << R"({"plan_amount": 20000000, "plan_bonus": 200000})" << true << "20 mln · 0% · +200 ming";
        QTest::newRow("percent") << R"({"bonus_percent": 2.5})" << true << "0 · 2,5% · +0";
        // Explicit zeros read the same as a missing plan. That matters because switching a plan
        // off sends zeros, as editAndSwitchOff checks, so such a history entry must come out as
        // switched off.
        QTest::newRow("all zero") << R"({"plan_amount": 0, "bonus_percent": 0, "plan_bonus": 0})" << false << "Reja o'chirilgan";
    }
    void switchOffAndHistory() {
        QFETCH(QString, plan);
        QFETCH(bool, canTurnOff);
        QFETCH(QString, history);
        const Json p = Json::parse(plan.toStdString());
        KpiDetailState st(Resp(JsonView(Json{{"is_current", true}})), Row(JsonView(Json{{"kind", "employee"}, {"employee_id", 3}})),
                          false, {}, false);
        st.setInfo(JsonView(Json{{"current_month", "2026-12"}, {"effective", p}}));
        QCOMPARE(st.canTurnOff(), canTurnOff);
        bool off = false;
        // A null plan becomes an empty object first, so the "no plan" row feeds the formatter an
        // entry without any part. The flag has to agree with the text, which the next line
        // compares for every row.
        QCOMPARE(kpi_screen::historyText(JsonView(p.is_object() ? p : Json::object()), &off), history);
        QCOMPARE(off, history == QStringLiteral("Reja o'chirilgan"));
    }

    // The figures card's lines and their conditions.
    void figures_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("has");
        QTest::addColumn<QStringList>("hasNot");
        // An empty object still gives the five basic lines, with their values falling back to
        // defaults. The other lines depend on data being present, so none of them may appear as a
        // zero.
        QTest::newRow("bare row") << "{}" << QStringList{"kpiChecks", "kpiGross", "kpiAvgCheck", "kpiShifts", "kpiActiveDays"}
                                  << QStringList{"grossProfit", "kpiShortage", "kpiOverage", "kpiLastActivity", "kpiReturnsProcessed"};
        // The values sit on the edges that figures() checks: a loss of 100 for the bad ink, a
        // coverage of 0.9499 just under the 0.95 limit for the warning, and a time in UTC that has
        // to be shown five hours later.
        QTest::newRow("everything") << R"({"returns_count": 2, "returned": 5000, "profit": -100, "cost_coverage": 0.9499,
                                          "returns_processed": 1, "shortage": 3000, "short_shifts": 1, "overage": 10,
                                          "last_activity": "2026-12-17T12:00:00Z", "discounted_checks": 4})"
                                    << QStringList{"grossProfit", "kpiShortage", "kpiOverage", "kpiLastActivity", "kpiReturnsProcessed"}
                                    << QStringList{};
    }
    void figures() {
        QFETCH(QString, row);
        QFETCH(QStringList, has);
        QFETCH(QStringList, hasNot);
        const auto lines = kpi_screen::figureLines(Row(JsonView(Json::parse(row.toStdString()))));
        // Lines carry no key, so they are matched by their translated label. The returned pointer
        // goes into the lines vector and stays valid because nothing changes that vector
        // afterwards.
        auto find = [&](const QString& key) -> const kpi_screen::FigureLine* {
            for (const auto& l : lines)
                if (l.label == i18n::t(key)) return &l;
            return nullptr;
        };
        for (const QString& k : has) QVERIFY2(find(k), qPrintable(k));
        for (const QString& k : hasNot) QVERIFY2(!find(k), qPrintable(k));
        // Of the two rows only "everything" has a gross profit line, so this block runs for it
        // alone. The lookups inside need no null check, since the loop over the expected keys has
        // already found those lines.
        if (const auto* p = find(QStringLiteral("grossProfit"))) {
            QCOMPARE(p->ink, kpi_screen::FigureLine::Ink::Bad);
            QVERIFY(p->warn);
            // The shortage carries the typographic minus sign U+2212, not the ASCII hyphen, so a
            // formatter that writes "-" would fail here.
            QCOMPARE(find(QStringLiteral("kpiShortage"))->value, QStringLiteral("\u2212") + i18n::fmt(3000));
            QCOMPARE(find(QStringLiteral("kpiOverage"))->value, QStringLiteral("+") + i18n::fmt(10));
            // 12:00 UTC on 17 December is 17:00 at UTC+5, the same offset thisMonth() uses.
            QCOMPARE(find(QStringLiteral("kpiLastActivity"))->value, QStringLiteral("17.12.2026 17:00"));
        }
        // 0.95 covers enough: no warning.
        const auto ok = kpi_screen::figureLines(Row(JsonView(Json{{"profit", 5}, {"cost_coverage", 0.95}})));
        for (const auto& l : ok)
            if (l.label == tr_("grossProfit")) QVERIFY(!l.warn);
    }

    // The plan card's lines per plan and month: pace, expectation and forecast only for the current month.
    void planCard_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QStringList>("has");     // keys, or "=text" for a whole text
        QTest::addColumn<QStringList>("hasNot");  // keys
        // A plan of 1000 with 400 sold, so 40 percent is done and something is left to sell. The
        // forecast is 0 on purpose: the cards built from this row must leave that line out. The
        // pace is filled in by each row through %1.
        const QString target = R"({"kind": "employee", "employee_id": 7, "net_revenue": 400, "plan_pct": 40,
                                   "plan": {"plan_amount": 1000}, "expected_to_date": 500, "forecast": 0, "pace_pct": %1})";
        // Exactly 100 counts as ahead, and 99.5 in the next row as behind, so the limit belongs to
        // the upper side. The expected text is compared whole, including the middle dot between
        // figure and verdict.
        QTest::newRow("pace 100 is ahead") << target.arg(100) << true
                                           << QStringList{"kpiPlan", "kpiPlanPct", "kpiPlanLeft", "kpiExpected", "=100% · @kpiPaceAhead"}
                                           << QStringList{"kpiForecast", "kpiPlanReached", "kpiNoPlan", "kpiBonusTotal"};
        QTest::newRow("pace below 100 is behind") << target.arg(99.5) << true << QStringList{"=99.5% · @kpiPaceBehind"}
                                                  << QStringList{"kpiForecast"};
        // The JSON still carries the pace, the expectation and the forecast; is_current being
        // false is what hides them, not missing data.
        QTest::newRow("past month: no pace lines") << target.arg(80) << false << QStringList{"kpiPlan", "kpiPlanLeft"}
                                                   << QStringList{"kpiPace", "kpiExpected", "kpiForecast"};
        // Sold 1200 of 1000, so the "left" line gives way to the "reached" one. This row has no
        // pace_pct and no percent part, and their lines must then be missing even though the month
        // is current.
        QTest::newRow("reached, with a forecast")
            << R"({"kind": "employee", "employee_id": 7, "net_revenue": 1200, "plan_pct": 120, "forecast": 1500,
                   "plan": {"plan_amount": 1000, "plan_bonus": 50}, "bonus": {"plan_part": 50, "total": 50}})"
            << true << QStringList{"kpiPlanReached", "kpiForecast", "kpiBonusPlanPart", "kpiBonusTotal", "=120%"}
            << QStringList{"kpiPlanLeft", "kpiBonusPercentPart", "kpiPace"};
        QTest::newRow("percent only") << R"({"kind": "employee", "employee_id": 7, "plan": {"bonus_percent": 2.5},
                                            "bonus": {"percent_part": 10, "total": 10}})"
                                      << true << QStringList{"=@kpiPercentOnly", "kpiBonusPercentPart", "kpiBonusTotal"}
                                      << QStringList{"kpiPlan", "kpiNoPlan", "kpiPlanPct"};
        // A bonus object is present but its total is 0, and a total of zero gets no line.
        QTest::newRow("no plan") << R"({"kind": "employee", "employee_id": 7, "bonus": {"total": 0}})" << true
                                 << QStringList{"kpiNoPlan"} << QStringList{"kpiPlan", "kpiBonusTotal", "kpiPlanPct"};
    }
    void planCard() {
        QFETCH(QString, row);
        QFETCH(bool, current);
        QFETCH(QStringList, has);
        QFETCH(QStringList, hasNot);
        const Resp resp(JsonView(Json{{"mode", "month"}, {"month", "2026-12"}, {"is_current", current}}));
        auto* st = new KpiDetailState(resp, Row(JsonView(Json::parse(row.toStdString()))), false, {}, false);
        KpiDetail pane(st);
        auto* card = pane.findChild<QWidget*>(QStringLiteral("kpiPlanCard"));
        QVERIFY(card);
        QStringList texts;
        // The card draws its words with two kinds of widget, so the texts of both are gathered.
        // Looking at one kind alone would miss expected lines, and could let an unwanted one pass
        // as absent.
        for (auto* l : card->findChildren<DsElidedText*>()) texts << l->text();
        for (auto* r : card->findChildren<TextRuns*>()) texts << r->text();
        // "@key" inside an expected text stands for its translation (with the row's percent for kpiPercentOnly).
        auto expand = [](QString s) {
            s.replace(QStringLiteral("@kpiPercentOnly"), i18n::t(QStringLiteral("kpiPercentOnly"), {{QStringLiteral("p"), QStringLiteral("2,5")}}));
            for (const char* k : {"kpiPaceAhead", "kpiPaceBehind"}) s.replace(QLatin1Char('@') + QLatin1String(k), tr_(k));
            return s;
        };
        // A key matches when its translation equals a whole text of the card, not a part of one,
        // so a longer label that merely contains the words does not count. With a leading "=" the
        // rest is the literal text, after its "@key" parts are expanded.
        auto holds = [&](const QString& key) {
            if (key.startsWith(QLatin1Char('='))) return texts.contains(expand(key.mid(1)));
            const QString label = i18n::t(key, {{QStringLiteral("p"), QStringLiteral("2,5")}});
            return texts.contains(label);
        };
        for (const QString& k : has) QVERIFY2(holds(k), qPrintable(k + " in " + texts.join(" | ")));
        for (const QString& k : hasNot) QVERIFY2(!holds(k), qPrintable(k + " in " + texts.join(" | ")));
    }

    // ---- the screen ----------------------------------------------------------------------

    // Opens on the current month without a query; back and forward by the months with data.
    void monthsBackAndForth_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 390;
        QTest::newRow("wide") << 1280;
    }
    void monthsBackAndForth() {
        QFETCH(int, width);
        KpiHost h(width);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        QCOMPARE(h.screen->wideShown(), width >= 1000);
        const auto first = stub->requestsTo("GET", "/reports/kpi");
        QCOMPARE(first.size(), size_t(1));
        // The first request carries no month, which leaves the choice of the current month to the
        // service. The steps below name their month in the query.
        QCOMPARE(QString::fromStdString(first[0].target), QStringLiteral("/reports/kpi"));
        QVERIFY(!h.allowed("kpiMonthNext"));
        QVERIFY(h.allowed("kpiMonthPrev"));
        // In the narrow layout this widget is there while the current month is shown; the wide
        // layout does without it. After the step back it must be gone at both widths.
        QCOMPARE(h.find(QStringLiteral("kpiCurrentMonth")) != nullptr, width < 1000);
        QCOMPARE(h.month(), kpi_screen::_monthLabel(thisMonth()));

        const QString prev = kpi_screen::_addMonths(thisMonth(), -1);
        tap(h.find(QStringLiteral("kpiMonthPrev")));
        QVERIFY(!h.loaded());  // a reset: the loading view at once
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/reports/kpi").back().target), "/reports/kpi?month=" + prev);
        QCOMPARE(h.month(), kpi_screen::_monthLabel(prev));
        QVERIFY(h.allowed("kpiMonthNext"));
        QVERIFY(!h.find(QStringLiteral("kpiCurrentMonth")));

        tap(h.find(QStringLiteral("kpiMonthNext")));
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // Stepping forward into the current month asks for it by name instead of going back to the
        // request without a query.
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/reports/kpi").back().target), "/reports/kpi?month=" + thisMonth());
        QVERIFY(!h.allowed("kpiMonthNext"));

        // The first month with data: no step further back.
        const QString earliest = h.st()->_answer->firstMonth().value_or(QString());
        // Jumps straight to the first month the answer reports, because tapping back to it would
        // take a load per month and depend on how much history the demo shop has.
        h.st()->_setMonth(earliest);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        QCOMPARE(h.month(), kpi_screen::_monthLabel(earliest));
        QVERIFY(!h.allowed("kpiMonthPrev"));
        QVERIFY(h.allowed("kpiMonthNext"));
    }

    // Select a seller, set a new plan and save it; then switch it off after the confirmation.
    void editAndSwitchOff_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 390;
        QTest::newRow("wide") << 1280;
    }
    void editAndSwitchOff() {
        QFETCH(int, width);
        KpiHost h(width);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // The two layouts use different card classes, but index 1 is the same seller in both, and
        // the key check below confirms that it is e8.
        if (width < 1000) {
            QCOMPARE(h.root.findChildren<KpiCard*>().size(), 3);
            tap(h.root.findChildren<KpiCard*>().at(1));
        } else {
            tap(h.root.findChildren<PcKpiCard*>().at(1));
        }
        // The pane exists before its plan has arrived. The editor is filled from that plan, so the
        // test waits for the info and not merely for the pane.
        QVERIFY(support::spinUntil([&] { return h.screen->detail() && h.screen->detail()->state()->_info; }));
        QCOMPARE(h.screen->detail()->state()->key(), QStringLiteral("e8"));
        if (width >= 1000) {
            // Looks for a visible highlighted card and then compares its key. It polls because the
            // highlight may settle after the selection, and it skips hidden cards so that a card
            // no longer on show cannot answer for the list.
            QVERIFY(support::spinUntil([&] {
                for (PcKpiCard* c : h.root.findChildren<PcKpiCard*>())
                    if (c->isVisible() && c->highlighted()) return c->row().key() == QStringLiteral("e8");
                return false;
            }));
        }
        QCOMPARE(count("GET", "/employees/8/plan"), size_t(1));
        tap(h.screen->detail()->editButton());
        QVERIFY(support::spinUntil([&] { return h.screen->detail()->amountField() != nullptr; }));
        KpiDetail* d = h.screen->detail();
        // The editor opens in sight, though it lies below the fold of the wide pane.
        QVERIFY(support::spinUntil(
            [&] { return d->amountField() && d->amountField()->visibleRegion().boundingRect().height() == d->amountField()->height(); }));
        QCOMPARE(d->amountField()->text(), QStringLiteral("24 000 000"));
        // Selecting the old figure first makes the typed digits replace it; otherwise they would
        // be added to the 24 000 000 already in the field.
        d->amountField()->edit()->selectAll();
        QTest::keyClicks(d->amountField()->edit(), "26500000");
        d->percentEdit()->clear();
        QTest::keyClicks(d->percentEdit(), "7,5");
        d->bonusField()->edit()->selectAll();
        QTest::keyClicks(d->bonusField()->edit(), "250000");
        QVERIFY(!d->bonusWarning()->isVisible());
        // Taken before the save, so the wait below proves that one save causes exactly one PUT and
        // one reload of the report.
        const size_t reports = count("GET", "/reports/kpi");
        tap(d->saveButton());
        QVERIFY(support::spinUntil([&] { return count("PUT", "/employees/8/plan") == 1 && count("GET", "/reports/kpi") == reports + 1; }));
        const Json body = stub->requestsTo("PUT", "/employees/8/plan")[0].json();
        QCOMPARE(QString::fromStdString(body["month"].get<std::string>()), thisMonth());
        // The JSON type is checked apart from the value, because get<int64_t>() would also convert
        // 26500000.0 without complaint. Amounts have to travel as integers and the percent as a
        // floating number.
        QVERIFY(body["plan_amount"].is_number_integer());
        QCOMPARE(body["plan_amount"].get<int64_t>(), int64_t(26'500'000));
        QVERIFY(body["plan_bonus"].is_number_integer());
        QCOMPARE(body["plan_bonus"].get<int64_t>(), int64_t(250'000));
        QVERIFY(body["bonus_percent"].is_number_float());
        QCOMPARE(body["bonus_percent"].get<double>(), 7.5);
        QVERIFY(support::spinUntil([&] { return h.titles().contains(tr_("kpiPlanSaved")); }));
        // The quiet refresh keeps the page and the pane's state.
        QVERIFY(support::spinUntil([&] { return h.loaded() && h.screen->detail() && !h.screen->detail()->state()->_editing; }));
        QCOMPARE(h.st()->_selected, std::optional<QString>(QStringLiteral("e8")));

        tap(h.screen->detail()->editButton());
        QVERIFY(support::spinUntil([&] { return h.screen->detail()->offButton() != nullptr; }));
        tap(h.screen->detail()->offButton());
        // Switching off asks first: the second PUT is sent after the dialog's OK is clicked.
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        h.find<QPushButton>("dialogOk")->click();
        QVERIFY(support::spinUntil([&] { return count("PUT", "/employees/8/plan") == 2; }));
        const Json off = stub->requestsTo("PUT", "/employees/8/plan")[1].json();
        // A plan is switched off by writing zeros for the same month through the same PUT. The
        // parts are sent as numbers, not as null or left out.
        QCOMPARE(off["plan_amount"].get<int64_t>(), int64_t(0));
        QCOMPARE(off["plan_bonus"].get<int64_t>(), int64_t(0));
        QCOMPARE(off["bonus_percent"].get<double>(), 0.0);
        QCOMPARE(QString::fromStdString(off["month"].get<std::string>()), thisMonth());
    }

    // A fixed bonus without an amount warns while typing and is refused on save; while a save travels
    // the cancel and switch-off buttons are inert and a second write is not sent.
    void editorWarningAndBusy() {
        KpiHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        tap(h.root.findChildren<KpiCard*>().at(1));
        QVERIFY(support::spinUntil([&] { return h.screen->detail() && h.screen->detail()->editButton(); }));
        tap(h.screen->detail()->editButton());
        QVERIFY(support::spinUntil([&] { return h.screen->detail()->amountField() && h.screen->detail()->amountField()->isVisible(); }));
        KpiDetail* d = h.screen->detail();
        // The demo plan already has a fixed bonus, so emptying the amount is enough to produce a
        // bonus without an amount.
        QCOMPARE(d->bonusField()->text(), QStringLiteral("200 000"));
        QVERIFY(!d->bonusWarning()->isVisible());
        d->amountField()->edit()->selectAll();
        QTest::keyClick(d->amountField()->edit(), Qt::Key_Backspace);
        QVERIFY(support::spinUntil([&] { return d->bonusWarning()->isVisible(); }));
        tap(d->saveButton());
        QVERIFY(support::spinUntil([&] { return h.titles().contains(tr_("kpiPlanBonusNeedsPlan")); }));
        QCOMPARE(count("PUT", "/employees/8/plan"), size_t(0));
        // The refusal happens before any request, and the editor stays open so the typed values
        // are not lost.
        QVERIFY(h.screen->detailState()->_editing);

        QTest::keyClicks(d->amountField()->edit(), "1000000");
        QVERIFY(!d->bonusWarning()->isVisible());
        Json saved = {{"current_month", thisMonth().toStdString()},
                      {"effective", {{"plan_amount", 1'000'000}, {"bonus_percent", 1}, {"plan_bonus", 200'000}}},
                      {"history", Json::array()}};
        // The PUT is recorded by the stub but its answer waits until *held is set to true. That
        // keeps the state busy for as long as the checks below need.
        auto held = support::holdRoute(*stub, "PUT", "/employees/8/plan", saved);
        tap(d->saveButton());
        KpiDetailState* st = h.screen->detailState();
        QVERIFY(support::spinUntil([&] { return st->_busy && count("PUT", "/employees/8/plan") == 1; }));
        QVERIFY(support::spinUntil([&] { return h.screen->detail() && h.screen->detail()->cancelButton(); }));
        // The pane is read again from the screen here and not taken from d, since the busy state
        // may have redrawn it.
        KpiDetail* busy = h.screen->detail();
        QVERIFY(busy->saveButton()->loading());
        QVERIFY(!busy->cancelButton()->hasTap());
        QVERIFY(busy->offButton() && !busy->offButton()->hasTap());
        // Calls the state's own send, past the inert buttons, to show that the state itself
        // refuses a second write while one is under way. An amount of 5 would be easy to spot if
        // it got out.
        async::detach(st->_send(5, 0, 0), "second");
        *held = true;
        QVERIFY(support::spinUntil([&] { return h.titles().contains(tr_("kpiPlanSaved")); }));
        QVERIFY(support::spinUntil([&] { return h.screen->detailState() && !h.screen->detailState()->_busy; }));
        // Lets the request count settle first, so a stray second PUT would have time to arrive
        // before the count is compared with 1.
        support::spinUntilSteady([&] { return count("PUT", "/employees/8/plan"); });
        QCOMPARE(count("PUT", "/employees/8/plan"), size_t(1));
        QCOMPARE(stub->requestsTo("PUT", "/employees/8/plan")[0].json()["plan_amount"].get<int64_t>(), int64_t(1'000'000));
    }

    // The narrow detail refuses to be popped while a row is selected and goes back to the list instead.
    void refusedBack() {
        KpiHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        tap(h.root.findChildren<KpiCard*>().at(0));
        QVERIFY(support::spinUntil([&] { return h.screen->detail() != nullptr; }));
        // Read while the row is still selected; the title is then looked for among the page's
        // visible labels.
        const QString title = h.st()->selectedRow()->displayName();
        QVERIFY(support::spinUntil([&] {
            const auto labels = h.screen->page()->findChildren<QLabel*>();
            return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->isVisible() && l->text() == title; });
        }));
        // maybePop() returning false means the route stayed, yet the call was not without effect:
        // it cleared the selection, and the month bar of the list is back.
        QVERIFY(!h.root.maybePop());
        QVERIFY(!h.st()->_selected);
        QVERIFY(h.find(QStringLiteral("kpiMonthBar")));
        tap(h.root.findChildren<KpiCard*>().at(0));
        QVERIFY(support::spinUntil([&] { return h.find(QStringLiteral("kpiDetailBack")) != nullptr; }));
        tap(h.find(QStringLiteral("kpiDetailBack")));
        QVERIFY(!h.st()->_selected);
        // Escape and the mouse's back button go back to the list too.
        tap(h.root.findChildren<KpiCard*>().at(0));
        QVERIFY(support::spinUntil([&] { return h.screen->detail() && h.screen->detail()->isVisible(); }));
        QTest::keyClick(h.screen->detail(), Qt::Key_Escape);
        QVERIFY(support::spinUntil([&] { return !h.st()->_selected; }));
        // One Escape must do one step. If the key also reached the window's own back handling, the
        // screen would be closed along with the detail.
        QVERIFY(h.root.top() && h.root.top()->widget() == h.screen);
        tap(h.root.findChildren<KpiCard*>().at(0));
        QVERIFY(support::spinUntil([&] { return h.screen->detail() && h.screen->detail()->isVisible(); }));
        QTest::mouseClick(h.screen->detail(), Qt::BackButton);
        QVERIFY(support::spinUntil([&] { return !h.st()->_selected; }));
        // Without a selection the screen closes as any page does.
        QVERIFY(h.root.maybePop());
    }

    // F5 and the refresh action load again quietly: the figures stay while the answer travels.
    void quietRefresh() {
        KpiHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // The seller e1 serves as a marker. loaded() stays true through a quiet refresh, so the
        // new first key is what shows that the held answer has landed.
        auto held = support::holdRoute(*stub, "GET", "/reports/kpi", answerFor("2026-12", {seller("e1", 1, "Yangi")}));
        QTest::keyClick(h.screen, Qt::Key_F5);
        QVERIFY(support::spinUntil([&] { return count("GET", "/reports/kpi") == 2; }));
        QVERIFY(h.loaded());
        QVERIFY(h.find(QStringLiteral("kpiTotals")));
        *held = true;
        QVERIFY(support::spinUntil([&] { return h.loaded() && h.st()->_answer->rows().first().key() == QStringLiteral("e1"); }));
        tap(h.find(QStringLiteral("kpiRefresh")));
        QVERIFY(support::spinUntil([&] { return count("GET", "/reports/kpi") == 3; }));
        QVERIFY(h.loaded());
    }

    // The owner's card opens a pane without plan card, history or plan request.
    void ownerPane() {
        KpiHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // The owner has the key "owner" and no employee id. The last check goes through every
        // recorded request, so a plan request for any employee would fail it too.
        tap(h.find(QStringLiteral("kpiOwnerCard")));
        QVERIFY(support::spinUntil([&] { return h.screen->detail() && h.screen->detail()->isVisible(); }));
        QCOMPARE(h.st()->_selected, std::optional<QString>(QStringLiteral("owner")));
        QVERIFY(!h.find(QStringLiteral("kpiPlanCard")));
        QVERIFY(!h.find(QStringLiteral("kpiHistory")));
        QVERIFY(h.find(QStringLiteral("kpiFigures")));
        for (const auto& r : stub->requests()) QVERIFY(r.path.find("/plan") == std::string::npos);
    }

    // Quick month taps: only the last answer counts, whatever order they come back in.
    void outOfOrderAnswers() {
        KpiHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        auto slow = support::holdRoute(*stub, "GET", "/reports/kpi",
                                       answerFor("2026-01", {seller("late", 1, "Kechikkan")}, false));
        h.st()->_setMonth(QStringLiteral("2026-01"));
        // The first request must have reached the held route before the route is replaced below.
        // Otherwise it could pick up the "fresh" answer, and there would be no late one to test.
        QVERIFY(support::spinUntil([&] { return count("GET", "/reports/kpi") == 2; }));
        stub->onJson("GET", "/reports/kpi", answerFor("2026-02", {seller("fresh", 2, "Yangi")}, false));
        h.st()->_setMonth(QStringLiteral("2026-02"));
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        *slow = true;
        support::spinUntilSteady([&] { return count("GET", "/reports/kpi"); });
        QCOMPARE(h.st()->_answer->rows().first().key(), QStringLiteral("fresh"));

        // A quiet refresh racing a reset: the reset's answer stands.
        auto slowQuiet = support::holdRoute(*stub, "GET", "/reports/kpi", answerFor("2026-02", {seller("quiet", 3, "Eski")}, false));
        async::detach(h.st()->_load(false), "quiet");
        // The fourth request: the opening load, two month changes and this quiet one. Each held
        // route is confirmed by such a count before the next answer is set up.
        QVERIFY(support::spinUntil([&] { return count("GET", "/reports/kpi") == 4; }));
        stub->onJson("GET", "/reports/kpi", answerFor("2026-03", {seller("reset", 4, "Yangi")}, false));
        h.st()->_setMonth(QStringLiteral("2026-03"));
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        *slowQuiet = true;
        support::spinUntilSteady([&] { return count("GET", "/reports/kpi"); });
        QCOMPARE(h.st()->_answer->rows().first().key(), QStringLiteral("reset"));

        // After close nothing lands.
        auto late = support::holdRoute(*stub, "GET", "/reports/kpi", answerFor("2026-04", {seller("after", 5, "Keyin")}, false));
        h.st()->_setMonth(QStringLiteral("2026-04"));
        QVERIFY(support::spinUntil([&] { return count("GET", "/reports/kpi") == 6; }));
        // Closed while the sixth request is still held. The month change had already emptied the
        // answer, so loaded() staying false afterwards shows that the late reply was dropped, and
        // the missing toast shows it was not reported as a failure either.
        h.st()->close();
        *late = true;
        support::spinUntilSteady([&] { return count("GET", "/reports/kpi"); });
        QVERIFY(!h.loaded());
        QVERIFY(!h.titles().contains(tr_("loadFailed")));
    }

    // The plan info of an older row never replaces the newer one's.
    void olderPlanInfoDropped() {
        // "old" and "new" stand in the current_month field purely as markers, so _infoMonth() at
        // the end tells which of the two answers was kept.
        auto slow = support::holdRoute(*stub, "GET", "/employees/7/plan", Json{{"current_month", "old"}});
        const Resp resp(JsonView(Json{{"mode", "month"}, {"is_current", true}, {"current_month", "2026-12"}}));
        KpiDetailState st(resp, Row(JsonView(Json{{"kind", "employee"}, {"employee_id", 7}, {"key", "e7"}})), false, {});
        QVERIFY(support::spinUntil([&] { return count("GET", "/employees/7/plan") == 1; }));
        stub->onJson("GET", "/employees/7/plan", Json{{"current_month", "new"}});
        // The employee is the same and just the report's current month has moved on, which is
        // enough for the state to ask for the plan again while the first request is still held.
        st.update(Resp(JsonView(Json{{"mode", "month"}, {"is_current", true}, {"current_month", "2027-01"}})),
                  Row(JsonView(Json{{"kind", "employee"}, {"employee_id", 7}, {"key", "e7"}})), false);
        QVERIFY(support::spinUntil([&] { return st._info.has_value(); }));
        *slow = true;
        support::spinUntilSteady([&] { return count("GET", "/employees/7/plan"); });
        QCOMPARE(st._infoMonth(), QStringLiteral("new"));
    }

    // A failed reset load shows the failure with its retry; a failed quiet refresh keeps the figures.
    void loadFailures() {
        // Set before the screen is created, because the screen sends its first request on its own.
        // The failure is used up by that one request, so the retry below succeeds.
        stub->failNext("GET", "/reports/kpi", support::StubReply::json({{"error", "boom"}, {"message", "Xato"}}, 500));
        KpiHost h(390);
        QVERIFY(support::spinUntil([&] { return h.find(QStringLiteral("kpiLoadFailed")) != nullptr; }));
        QVERIFY(h.titles().contains(tr_("loadFailed")));
        // The arrows take their limits from the answer; without one there is no known range to
        // step in, and both stay inert.
        QVERIFY(!h.allowed("kpiMonthPrev") && !h.allowed("kpiMonthNext"));
        tap(h.find(QStringLiteral("kpiRetry")));
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // The first failure has already left a toast, so the second one is recognised by the count
        // growing and not by its title.
        const int toasts = int(h.log.shown.size());
        stub->failNext("GET", "/reports/kpi", support::StubReply::json({{"error", "boom"}, {"message", "Xato"}}, 500));
        h.screen->pull()->pull();
        QVERIFY(support::spinUntil([&] { return int(h.log.shown.size()) > toasts; }));
        QVERIFY(h.loaded());
        QVERIFY(!h.find(QStringLiteral("kpiLoadFailed")));
    }

    // Save errors: each code and the hook it calls; other failures keep the editor open.
    void saveErrors_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("hook");  // -1 none, 0 month open, 1 month closed
        QTest::addColumn<bool>("editing");
        QTest::newRow("month closed") << "plan_month_closed" << 1 << false;
        // The hook is called with false here, which the screen treats as a plain refresh, while a
        // closed month passes true and sends it back to the current month. In both cases the
        // editor closes, since trying the same save again could not help.
        QTest::newRow("employee gone") << "employee_not_found" << 0 << false;
        QTest::newRow("other") << "bad_plan" << -1 << true;
        // Not a server code but a marker for the test, which then stops the stub so that the PUT
        // finds no service at all.
        QTest::newRow("offline") << "@offline" << -1 << true;
    }
    void saveErrors() {
        QFETCH(QString, code);
        QFETCH(int, hook);
        QFETCH(bool, editing);
        support::NoticeWindow w;
        support::ToastLog log(&w.root);
        auto* host = new QWidget;
        w.mount(host, 390, 800);
        int called = -1;
        auto* st = new KpiDetailState(Resp(JsonView(Json{{"mode", "month"}, {"is_current", true}})),
                                      Row(JsonView(Json{{"kind", "employee"}, {"employee_id", 8}, {"key", "e8"}, {"name", "Jasur"}})), false,
                                      [&called](bool closed) { called = closed ? 1 : 0; }, true, host);
        // The info has to be in before editing starts, and in the offline case before the stub is
        // stopped, or the state would never receive it.
        QVERIFY(support::spinUntil([&] { return st->_info.has_value(); }));
        st->_startEdit();
        st->_amount = QStringLiteral("1 000 000");
        if (code == QStringLiteral("@offline")) stub->stop();
        else stub->failNext("PUT", "/employees/8/plan", support::StubReply::json({{"error", code.toStdString()}, {"message", "Yo'q"}}, 409));
        QCoro::Task<void> saving = st->_save();
        async::detach(std::move(saving), "save");
        // Waits for the toast and for the end of the busy state together, since the fields
        // compared below are settled once both hold. The limit is given explicitly to leave time
        // for the offline case.
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty() && !st->_busy; }, 15000));
        QCOMPARE(log.shown.last().title, tr_("kpiPlanNotSaved"));
        QCOMPARE(called, hook);
        QCOMPARE(st->_editing, editing);
        QCOMPARE(st->_amount, editing ? QStringLiteral("1 000 000") : st->_amount);
    }

    // The selection across a reload: kept when the new month has the row, else cleared.
    void selectionAfterReload() {
        // Created with false, the screen state sends no request by itself; the answers come from
        // setAnswer and from the loads the test starts.
        KpiScreenState st(false);
        st.setAnswer(Resp(JsonView(answerFor("2026-11", {seller("e7", 7, "A"), seller("e8", 8, "B")}))));
        st.select(QStringLiteral("e8"));
        stub->onJson("GET", "/reports/kpi", answerFor("2026-10", {seller("e8", 8, "B")}, false));
        QCoro::Task<void> a = st._load(true);
        async::detach(std::move(a), "a");
        QVERIFY(support::spinUntil([&] { return st._answer.has_value(); }));
        // The selection is held by key and not by position: e8 was the second row before and is
        // the first one now.
        QCOMPARE(st._selected, std::optional<QString>(QStringLiteral("e8")));
        stub->onJson("GET", "/reports/kpi", answerFor("2026-09", {seller("e7", 7, "A")}, false));
        QCoro::Task<void> b = st._load(true);
        async::detach(std::move(b), "b");
        QVERIFY(support::spinUntil([&] { return st._answer.has_value(); }));
        QVERIFY(!st._selected);
        // With nothing selected the wide layout still has a row to show, the first of the list,
        // while _selected itself stays empty.
        QCOMPARE(st.wideRow()->key(), QStringLiteral("e7"));
    }

    // Malformed answers draw what they can at both widths and never crash.
    void malformedAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("prev");
        QTest::newRow("rows not a list") << R"({"rows": {"key": "x"}, "totals": "lots", "month": 5, "is_current": "maybe"})" << false;
        // Covers wrong types and extreme numbers at once: items that are not objects, a month 13,
        // an id given as text, a plan that is a list. 1e300 checks do not fit into a 64-bit
        // integer, and 1e400 is written as a string because it exceeds the range of a double.
        QTest::newRow("items of every type")
            << R"({"month": "2026-13", "rows": [null, 3, "x", {"kind": "employee", "key": "a", "employee_id": "7", "plan": [1],
                  "plan_pct": "NaN", "bonus": {"total": "1e400"}, "checks": 1e300, "carried_shortfall": 1e308,
                  "last_activity": "yesterday"}, {"kind": "owner", "checks": -1}], "totals": {"checks": "x", "net_revenue": null}})"
            << true;
        QTest::newRow("a list for an answer") << R"([1, 2, 3])" << false;
    }
    void malformedAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, prev);
        // Registered before either host is made, and it serves both widths, as each host loads the
        // report on its own.
        stub->onJson("GET", "/reports/kpi", Json::parse(answer.toStdString()));
        for (int width : {390, 1280}) {
            KpiHost h(width);
            QVERIFY(support::spinUntil([&] { return h.loaded(); }));
            QCOMPARE(h.allowed("kpiMonthPrev"), prev);
            // Only an answer with a usable employee row gets this far; selecting it also makes the
            // detail pane draw the broken values.
            if (!h.st()->employeeRows().isEmpty()) {
                h.st()->select(h.st()->employeeRows().first().key());
                QVERIFY(h.screen->detail());
            }
        }
    }

    // The pane's hook: a closed month goes back to the current one (a reset), else a quiet refresh of the month shown.
    void onSaved_data() {
        QTest::addColumn<QString>("month");  // requested; empty: the current
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("reset");
        // The report was asked for by name, yet the reload has no month in its query: a closed
        // month means the current one has changed, so the service has to say which it is.
        QTest::newRow("closed, a past month asked") << "2026-11" << true << "/reports/kpi" << true;
        QTest::newRow("closed, the current month") << "" << true << "/reports/kpi" << true;
        QTest::newRow("saved, a past month") << "2026-11" << false << "/reports/kpi?month=2026-11" << false;
        QTest::newRow("saved, the current month") << "" << false << "/reports/kpi" << false;
    }
    void onSaved() {
        QFETCH(QString, month);
        QFETCH(bool, closed);
        QFETCH(QString, target);
        QFETCH(bool, reset);
        KpiScreenState st(false);
        if (!month.isEmpty()) st._month = month;
        st.setAnswer(Resp(JsonView(answerFor("2026-11", {seller("e7", 7, "A")}, false))));
        st._onSaved(closed);
        // Compared right after the call, before the event loop runs again, so no reply can have
        // arrived yet. An empty answer here is the reset itself.
        QCOMPARE(!st._answer.has_value(), reset);
        QCOMPARE(st._month.has_value(), !closed && !month.isEmpty());
        // Both conditions are needed. After a quiet refresh the old answer is still there, so its
        // presence alone would not show that a request had been sent.
        QVERIFY(support::spinUntil([&] { return count("GET", "/reports/kpi") == 1 && st._answer.has_value(); }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/reports/kpi")[0].target), target);
    }

    // 999 is narrow, 1000 wide.
    void widthSwitch() {
        KpiHost h(999);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        QVERIFY(!h.screen->wideShown());
        // Resizes the open window instead of mounting a new one, so the layout has to change over
        // while its answer is already loaded.
        h.root.resize(1000, 900);
        QVERIFY(support::spinUntil([&] { return h.screen->wideShown(); }));
        QVERIFY(h.find(QStringLiteral("kpiTotalChecks")));
    }

    // In a short window the top bar keeps its height: the tiles' figures never ride up over their labels.
    void topBarInShortWindow() {
        fonts::loadBundled();  // as the app does at start: measured before, the figures' sizes would be the fallback font's
        support::NoticeWindow w;
        auto* screen = new KpiScreen(false);
        w.mount(screen, 1060, 520);
        Json a = answerFor("2026-12", {seller("e1", 1, "A"), seller("e2", 2, "B"), seller("e3", 3, "C")});
        // Long figures of the kind that need large type, so a row squeezed by the low window would
        // show up as texts with too little height.
        a["totals"] = {{"net_revenue", 46'207'000}, {"bonus_total", 613'465}, {"checks", 591}};
        screen->state()->setAnswer(Resp(JsonView(a)));
        // Widgets given to deleteLater() live on until the event loop handles them. Sending those
        // events now keeps findChild() from returning a tile of the page just replaced, which may
        // bear the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the loading page's tiles
        // Every text of each tile gets the height it needs once the layout settles.
        auto whole = [&](const char* name) {
            auto* tile = screen->findChild<QWidget*>(QString::fromLatin1(name));
            if (!tile || !tile->isVisible()) return false;
            // A text lower than its own minimum size hint is being squeezed, and that is how a
            // figure ends up over its label. Both text widgets are checked, and other children of
            // the tile are ignored.
            for (QWidget* c : tile->findChildren<QWidget*>())
                if ((qobject_cast<DsElidedText*>(c) || qobject_cast<TextRuns*>(c)) && c->height() < c->minimumSizeHint().height())
                    return false;
            return true;
        };
        for (const char* name : {"kpiTotalNet", "kpiTotalBonus", "kpiTotalChecks"}) QVERIFY2(support::spinUntil([&] { return whole(name); }), name);
    }

    // The checks tile: the total and an average only from one check.
    void checksTile_data() {
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sub");
        // With no checks there is nothing to divide by, so the average is left out instead of
        // being shown as 0.
        QTest::newRow("none") << R"({"net_revenue": 0, "checks": 0})" << "0" << "";
        // 1000001 over 2 checks is 500000.5, and the expected 500 001 shows that the half is
        // rounded up, not cut off.
        QTest::newRow("average") << R"({"net_revenue": 1000001, "checks": 2})" << "2" << "o'rtacha chek 500 001";
        // The totals have no check count here, so it is added up from the rows: the single seller
        // has 3 checks, and 9000 over 3 gives 3 000.
        QTest::newRow("from rows") << R"({"net_revenue": 9000})" << "3" << "o'rtacha chek 3 000";
    }
    void checksTile() {
        QFETCH(QString, totals);
        QFETCH(QString, value);
        QFETCH(QString, sub);
        support::NoticeWindow w;
        auto* screen = new KpiScreen(false);
        w.mount(screen, 1280, 860);
        Json a = answerFor("2026-12", {seller("e1", 1, "A")});
        a["totals"] = Json::parse(totals.toStdString());
        screen->state()->setAnswer(Resp(JsonView(a)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* v = screen->findChild<TextRuns*>(QStringLiteral("kpiTotalChecksValue"));
        QVERIFY(v);
        QCOMPARE(v->text(), value);
        auto* s = screen->findChild<DsElidedText*>(QStringLiteral("kpiTotalChecksSub"));
        // A missing label counts as an empty text, so the row without checks passes whether the
        // line is left out or left blank.
        QCOMPARE(s ? s->text() : QString(), sub);
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc
// include after it is required because a class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TstKpi)
#include "tst_kpi.moc"
