// The home dashboard's desk arrangement: the week chart's scale, axis, range
// and changes at halves, the yesterday entry and the figure cards' badges,
// margins of both signs, the low-stock rows, overdue days around midnight in
// Tashkent, which parts show per permission and visibility, the chart probed
// by pixel, and the screen at 1280 against the stand-in service.
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/session.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/dashboard/dashboard_views.h"
#include "screens/dashboard/dashboard_wide.h"
#include "screens/dashboard/discount_sheet.h"
#include "ui/anim/anim.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shown.h"
#include "support/wait.h"

#include <QDateTime>
#include <QtTest>

using namespace dashboard_wide;

namespace {

// Noon of 2026-12-15 (a Tuesday) in Tashkent.
constexpr int64_t kNoonUz = 1'797'318'000'000LL;
// The calendar day that kNoonUz falls on. The rules take today as a text argument, so this and the
// manual clock have to be changed together.
const QString kToday = QStringLiteral("2026-12-15");

// Takes the parts as UTC, which is five hours behind Tashkent: midnight there is 19:00 here on the
// day before.
int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// A profit or count that is not given is left out of the entry instead of being sent as 0, so
// tests can tell a missing figure from a zero one.
Json day(const QDate& d, double revenue, std::optional<double> profit = std::nullopt, std::optional<double> count = std::nullopt) {
    Json e = {{"day", d.toString(Qt::ISODate).toStdString()}, {"revenue", revenue}};
    if (profit) e["profit"] = *profit;
    if (count) e["count"] = *count;
    return e;
}

// Seven days ending today, with profits and counts.
Json fullWeek() {
    // Runs from 2026-12-09 to 2026-12-15. The last day has to match the "today" block of
    // fullAnswer(): 1 848 000 sold, a fifth of it, 369 600, as profit, and 20 + 6 = 26 receipts.
    static const double rev[] = {2'140'000, 1'870'000, 2'560'000, 1'320'000, 2'905'000, 2'000'000, 1'848'000};
    Json w = Json::array();
    for (int i = 0; i < 7; ++i) w.push_back(day(QDate(2026, 12, 9).addDays(i), rev[i], rev[i] * 0.2, 20 + i));
    return w;
}

// The amount grows with the number, so a row can be recognised by its sum: number 3 owes 103 000.
// Nothing is paid yet, so the full amount is what shows.
Json debtRow(int i, const char* due) {
    return {{"customer_name", "Mijoz " + std::to_string(i)}, {"customer_phone", "+998901234567"}, {"amount", 100'000 + i * 1000},
            {"paid_amount", 0}, {"due_date", due}};
}

// The lists are longer than the desk tables: ten overdue debts against eight rows, seven low
// products and six sales against five each. That lets one answer check both the cut and the counts
// on the badges, which take in the whole list.
Json fullAnswer() {
    Json overdue = Json::array(), low = Json::array(), recent = Json::array();
    // Only the first debt was due yesterday; the others are two weeks late, so the first row's
    // text differs from the rest.
    for (int i = 0; i < 10; ++i) overdue.push_back(debtRow(i, i == 0 ? "2026-12-14" : "2026-12-01"));
    for (int i = 0; i < 7; ++i) low.push_back({{"id", i}, {"name", "Tovar " + std::to_string(i)}, {"stock", i}});
    for (int i = 0; i < 6; ++i)
        recent.push_back({{"id", 500 + i}, {"created_at", "2026-12-15T11:0" + std::to_string(i) + ":00+05:00"}, {"total", 10'000 * (i + 1)},
                          {"payment_type", i == 1 ? "debt" : "cash"}});
    return {{"today", {{"revenue", 1'848'000}, {"profit", 369'600}, {"count", 26}, {"cash", 1'000'000}, {"card", 700'000}, {"debt", 148'000}}},
            {"week", fullWeek()},
            {"prev_week_revenue", 13'000'000},
            {"owed_to_me", 4'350'000},
            {"net", 2'500'000},
            {"stock_value", 48'600'000},
            {"overdue", overdue},
            {"low_stock", low},
            {"recent_sales", recent},
            {"due_today", Json::array({debtRow(20, "2026-12-15")})},
            {"supplier_due", Json::array({{{"supplier_name", "Navro'z Non"}, {"amount", 650'000}, {"status", "overdue"}},
                                          {{"supplier_name", "Oq Oltin"}, {"amount", 300'000}, {"due_date", ""}}})},
            {"expiring_soon", Json::array({{{"id", 201}, {"name", "Qatiq"}, {"sell_price", 9'000}, {"days_left", 1}}})}};
}

Json ownerShop() { return {{"id", 1}, {"name", "Baraka do'koni"}}; }
Json employeeShop(const QStringList& perms) {
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 5}, {"name", "Dilnoza"}, {"permissions", list}}}};
}

// Signs in without a service: the permissions are all the rules read.
void as(const Json& shop) {
    // The reset comes first so that nothing of the shop set before, an employee's permissions for
    // instance, is left when the new one goes in.
    Session::reset();
    Session::updateShop(shop);
}

} // namespace

// The upper half feeds small JSON answers straight to the dashboard_wide functions, with as()
// setting the permissions. The lower half signs in, registers the answers and then mounts the
// screen, since mounting starts the load.
class TstDashboardWide : public QObject, public support::ServiceFixture {
    Q_OBJECT

    bool signIn(const Json& shop = ownerShop()) {
        // Ends with an empty request log: the GET /dashboard that follows the login is waited for
        // and then cleared, so that a later count of one means the mounted screen's own load.
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", shop);
        Session::init();
        support::await(Session::loginSuccess("tok-1", shop));
        support::spinUntil([&] { return !stub->requestsTo("GET", "/dashboard").empty(); }, 3000);
        support::spinFor(20);
        stub->clearRequests();
        return true;
    }
    struct Host : support::NoticeWindow {
        DashboardScreen* screen = new DashboardScreen(QStringLiteral("home-1"));
        // The width decides the arrangement, which is why the border tests pass their own; 1280
        // gives the desk.
        explicit Host(int width = 1280) { mount(screen, width, 900); }
    };
    // True once the content is up and no load is running any more; a failed wait makes it false,
    // so callers wrap it in QVERIFY.
    static bool showing(Host& h) {
        return support::spinUntil([&] {
            return h.screen->content() && h.screen->content()->isVisible() && h.screen->state()->_running == 0;
        });
    }
    static QStringList rowTexts(Host& h, const char* name) {
        auto* v = support::visibleChild<PcRows>(h.screen, name);
        return v ? v->property("rowTexts").toStringList() : QStringList{QStringLiteral("<none>")};
    }

private slots:
    void init() {
        // Clears what earlier tests left behind before the clock is set, so that the manual time
        // is not undone again.
        support::resetAll();
        clock_::setManual(kNoonUz, 1'000'000);
    }
    void cleanup() {
        clock_::reset();
        stopService(50);
    }

    // ---- the week chart's rules -------------------------------------------------

    void niceTopAndAxis_data() {
        // The top is three equal steps, and the step is a third of the peak taken up to the next
        // round number. 4 200 000 / 3 = 1 400 000 goes to 2 000 000, so the top is 6 000 000; 95
        // 000 / 3 is about 31 667 and goes to 50 000, so the top is 150 000.
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("top");
        QTest::newRow("no sales") << 0.0 << 3.0;
        // A peak of zero or below has no scale of its own and falls back to 3, which keeps the
        // axis from dividing by nothing.
        QTest::newRow("a refund week") << -5'000.0 << 3.0;
        QTest::newRow("4.2 million") << 4'200'000.0 << 6'000'000.0;
        QTest::newRow("95 000") << 95'000.0 << 150'000.0;
        // A third of 3 000 is already a round step, so the top stays at the peak instead of
        // jumping a step higher.
        QTest::newRow("3 000 exactly") << 3'000.0 << 3'000.0;
        QTest::newRow("a fraction step") << 1.0 << 1.5;
        // 7 000 / 3 is about 2 333 and stops at 2 500, so steps of two and a half are used and the
        // top is 7 500, not 15 000.
        QTest::newRow("2.5 step") << 7'000.0 << 7'500.0;
    }
    void niceTopAndAxis() {
        QFETCH(double, peak);
        QFETCH(double, top);
        QCOMPARE(niceTop(peak), top);
        const QStringList axis = axisLabels(top, false);
        QCOMPARE(axis, (QStringList{i18n::fmtShort(top), i18n::fmtShort(top * 2 / 3), i18n::fmtShort(top / 3), "0"}));
        // With hidden sales the top label is masked and the two between are blank, because the
        // scale alone would give away how much was sold; the 0 may stay.
        QCOMPARE(axisLabels(top, true), (QStringList{"****", "", "", "0"}));
    }

    void axisForFourMillion() {
        QCOMPARE(axisLabels(niceTop(4'200'000), false),
                 (QStringList{i18n::fmtShort(6'000'000), i18n::fmtShort(4'000'000), i18n::fmtShort(2'000'000), "0"}));
    }

    // Within one month the month is named once and the dash stands without spaces; across months
    // each day carries its own and the dash gets spaces. The year is not written, even when the
    // week crosses into the next one.
    void weekRange_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("range");
        QTest::newRow("across months") << "2026-02-28" << "2026-03-06" << QString("28-fevral – 6-mart");
        QTest::newRow("one month") << "2026-03-03" << "2026-03-09" << QString("3–9-mart");
        QTest::newRow("across the year") << "2026-12-29" << "2027-01-04" << QString("29-dekabr – 4-yanvar");
        QTest::newRow("first unreadable") << "kecha" << "2026-03-09" << QString();
        // 30 February looks like a date but does not exist. One bad end is enough to leave the
        // whole range empty.
        QTest::newRow("last not a date") << "2026-03-03" << "2026-02-30" << QString();
    }
    void weekRange() {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, range);
        const Json w = Json::array({{{"day", first.toStdString()}}, {{"day", last.toStdString()}}});
        // The name is written out in full because the slot has the same name and would hide the
        // function inside this class. Two entries are enough for the test, as the range is built
        // from the first and the last.
        QCOMPARE(dashboard_wide::weekRange(Dashboard(Json{{"week", w}}).week()), range);
        QCOMPARE(dashboard_wide::weekRange({}), QString());
    }

    // Changes round halves away from zero; a change is none without its base.
    void changesAtHalves_data() {
        // 201 against 200 is half a percent up and reads +1; 199 is half a percent down and reads
        // −1, not 0. The minus is the typographic sign, so a plain hyphen in the expected text
        // would fail.
        QTest::addColumn<double>("now");
        QTest::addColumn<Json>("before");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("profit");
        QTest::newRow("half up") << 201.0 << Json(200) << QString("+1") << QString("+1%");
        QTest::newRow("half down") << 199.0 << Json(200) << QString("−1") << QString("−1%");
        QTest::newRow("a fifth down") << 80'000.0 << Json(100'000) << QString("−20") << QString("−20%");
        QTest::newRow("unchanged") << 500.0 << Json(500) << QString("+0") << QString("+0%");
        QTest::newRow("no base") << 500.0 << Json(0) << QString() << QString();
        // The base has to be above zero: a percentage of a loss or of nothing means nothing, so no
        // text is given. Missing or unreadable bases end the same way.
        QTest::newRow("negative base") << 500.0 << Json(-100) << QString() << QString();
        QTest::newRow("base missing") << 500.0 << Json() << QString() << QString();
        QTest::newRow("base a word") << 500.0 << Json("ko'p") << QString() << QString();
    }
    void changesAtHalves() {
        QFETCH(double, now);
        QFETCH(Json, before);
        QFETCH(QString, week);
        QFETCH(QString, profit);
        // The week: one entry holding the whole total; the profit: yesterday's against today's.
        Json y = {{"day", "2026-12-14"}, {"revenue", 1}};
        // A null stands for a base that was not sent, so the key is left out here and again for
        // the previous week's revenue below.
        if (!before.is_null()) y["profit"] = before;
        Json a = {{"week", Json::array({{{"day", "2026-12-15"}, {"revenue", now}}})}, {"today", {{"profit", now}}}};
        if (!before.is_null()) a["prev_week_revenue"] = before;
        // The week change is read while the week still holds one entry, whose revenue is then the
        // whole week's total. Yesterday's entry is put in only afterwards, since its own revenue
        // would be added to that total.
        const auto wc = weekChange(Dashboard(a));
        QCOMPARE(wc ? signedText(*wc) : QString(), week);
        a["week"] = Json::array({y, {{"day", "2026-12-15"}, {"revenue", now}}});
        QCOMPARE(profitChange(Dashboard(a), kToday).value_or(QString()), profit);
        a["sales_visible"] = false;
        // Both bases are still in the answer at this point, so it is the hidden sales alone that
        // take the changes away.
        QVERIFY(!weekChange(Dashboard(a)));
        QVERIFY(!profitChange(Dashboard(a), kToday));
    }

    void revenueChangeHalves() {
        // Today's own entry in the week says 0, while the "today" block says 201. The expected +1
        // shows that the block is what gets compared with yesterday's 200.
        Json a = {{"week", Json::array({day(QDate(2026, 12, 14), 200), day(QDate(2026, 12, 15), 0)})}, {"today", {{"revenue", 201}}}};
        QCOMPARE(revenueChange(Dashboard(a), kToday), std::optional<int64_t>(1));
        a["today"]["revenue"] = 199;
        QCOMPARE(revenueChange(Dashboard(a), kToday), std::optional<int64_t>(-1));
        a["week"][0]["revenue"] = 0;
        // A yesterday without sales gives no value at all instead of an endless percentage.
        QCOMPARE(revenueChange(Dashboard(a), kToday), std::nullopt);
    }

    // Yesterday is the entry just before today's, by position and not by date. When today is not
    // in the list, the last entry is taken for today and the one before it is used, which is index
    // 5 of seven.
    void yesterday_data() {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<int>("index");  // -1: none
        QTest::newRow("today last") << QStringList{"2026-12-13", "2026-12-14", "2026-12-15"} << 1;
        // Today is found but nothing stands before it. The answer is none; the rule for a missing
        // today is not tried as a second chance.
        QTest::newRow("today first") << QStringList{"2026-12-15", "2026-12-16"} << -1;
        QTest::newRow("today missing, seven days") << QStringList{"a", "b", "c", "d", "e", "f", "g"} << 5;
        QTest::newRow("today missing, one day") << QStringList{"2026-12-10"} << -1;
        QTest::newRow("today repeated: the last one counts") << QStringList{"x", kToday, "y", kToday} << 2;
        QTest::newRow("empty") << QStringList{} << -1;
    }
    void yesterday() {
        QFETCH(QStringList, days);
        QFETCH(int, index);
        Json w = Json::array();
        // Each entry carries its own position as "n", so the test can tell which one came back
        // even where two days are equal.
        for (int i = 0; i < days.size(); ++i) w.push_back({{"day", days[i].toStdString()}, {"n", i}});
        const auto y = yesterdayEntry(Dashboard(Json{{"week", w}}).week(), kToday);
        QCOMPARE(y ? int(y->i("n")) : -1, index);
    }

    // The badge is the difference in receipts since yesterday, not a percentage. Equal counts
    // still give +0 and the "ok" tone; only a fall is "bad".
    void receiptBadge_data() {
        QTest::addColumn<Json>("yesterdayCount");
        QTest::addColumn<int>("today");
        QTest::addColumn<bool>("recent");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("tone");
        QTest::newRow("same count") << Json(14) << 14 << true << QString("+0") << QString("ok");
        QTest::newRow("more") << Json(11) << 14 << true << QString("+3") << QString("ok");
        QTest::newRow("fewer") << Json(16) << 14 << true << QString("−2") << QString("bad");
        // 13.5 is rounded to 14 before it is taken away, which gives +0. Rounding the difference
        // of 0.5 instead would have given +1.
        QTest::newRow("a real count rounds") << Json(13.5) << 14 << true << QString("+0") << QString("ok");
        // Without yesterday's count the badge falls back to the time of the latest sale, and
        // without any sale it is left empty.
        QTest::newRow("no count: the last sale's time") << Json() << 14 << true << QString("11:42") << QString("ok");
        QTest::newRow("no count, no sales") << Json() << 14 << false << QString() << QString("ok");
    }
    void receiptBadge() {
        QFETCH(Json, yesterdayCount);
        QFETCH(int, today);
        QFETCH(bool, recent);
        QFETCH(QString, badge);
        QFETCH(QString, tone);
        as(ownerShop());
        Json y = {{"day", "2026-12-14"}, {"revenue", 1}};
        if (!yesterdayCount.is_null()) y["count"] = yesterdayCount;
        Json a = {{"week", Json::array({y, {{"day", "2026-12-15"}}})}, {"today", {{"count", today}, {"revenue", 28'000}}}};
        if (recent) a["recent_sales"] = Json::array({{{"created_at", "2026-12-15T11:42:00+05:00"}}});
        const QList<Stat> list = stats(Dashboard(a), {}, kToday);
        // The card is looked up by its id because its place in the list depends on which cards the
        // permissions allow.
        const auto it = std::find_if(list.begin(), list.end(), [](const Stat& s) { return s.id == "receipts"; });
        QVERIFY(it != list.end());
        QCOMPARE(it->badge, badge);
        QCOMPARE(it->badgeTone, tone);
        // The average receipt is 28 000 / 14 = 2 000 in each row, whatever the badge shows.
        QCOMPARE(it->sub, QString("o'rtacha 2 000"));
    }

    void margins_data() {
        // One decimal, and a comma in front of it: 1 of 3 is 33,3%. A negative margin keeps the
        // plain hyphen, unlike the change texts, which use the longer minus.
        QTest::addColumn<double>("profit");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<QString>("text");
        QTest::newRow("positive") << 235.0 << 1000.0 << QString("marja 23,5%");
        QTest::newRow("negative keeps the hyphen-minus") << -50.0 << 1000.0 << QString("marja -5,0%");
        QTest::newRow("rounds to one decimal") << 1.0 << 3.0 << QString("marja 33,3%");
        QTest::newRow("zero") << 0.0 << 1000.0 << QString("marja 0,0%");
    }
    void margins() {
        QFETCH(double, profit);
        QFETCH(double, revenue);
        QFETCH(QString, text);
        QCOMPARE(marginText(profit, revenue), text);
    }

    // Hidden sales mask every figure and badge but the low-stock count.
    void statsHidden() {
        as(ownerShop());
        Json a = fullAnswer();
        a["sales_visible"] = false;
        const QList<Stat> list = stats(Dashboard(a), {}, kToday);
        // The cards stay in place when the sales are hidden; only their contents are masked, so
        // the arrangement does not shift.
        QCOMPARE(list.size(), 4);
        for (const Stat& s : list) {
            QCOMPARE(s.value, QString("****"));
            QCOMPARE(s.sub, QString());
            // Seven products are running low in fullAnswer(). That is a count of goods and says
            // nothing about money, so it may stay.
            QCOMPARE(s.badge, s.id == "stock" ? QString("7 kam") : QString());
        }
        // Shown: the debts card counts the overdue ones and names the net balance without a debtors count.
        const QList<Stat> shown = stats(Dashboard(fullAnswer()), {}, kToday);
        // The badge counts all ten overdue debts although the table further down shows only eight
        // of them.
        QCOMPARE(shown[3].badge, QString("10 kech"));
        QCOMPARE(shown[3].sub, QString("Sof balans ") + i18n::fmtShort(2'500'000));
        // 369 600 of 1 848 000 is exactly a fifth.
        QCOMPARE(shown[0].sub, QString("marja 20,0%"));
    }

    void stockCardFallback() {
        as(ownerShop());
        Json a = fullAnswer();
        a.erase("stock_value");
        auto stock = [&](const StockFallback& f) {
            for (const Stat& s : stats(Dashboard(a), f, kToday))
                if (s.id == "stock") return s.value + "|" + s.sub;
            return QString("<none>");
        };
        // Neither the answer nor the fallback has a value, so a dash stands for it and the note is
        // empty. A 0 would claim that the stock is worth nothing.
        QCOMPARE(stock({}), QString("—|"));
        QCOMPARE(stock({1'500'000.0, 42}), i18n::fmtShort(1'500'000) + "|42 xil tovar");
        // A value sent wins; without "products_count" the fallback's count is not read.
        a["stock_value"] = 900;
        // Value and count are settled one by one: the 900 sent replaces the fallback's 1 500 000,
        // while the count of 42 still comes from the fallback until the answer brings its own 7.
        QCOMPARE(stock({1'500'000.0, 42}), i18n::fmtShort(900) + "|42 xil tovar");
        a["products_count"] = 7;
        QCOMPARE(stock({1'500'000.0, 42}), i18n::fmtShort(900) + "|7 xil tovar");
    }

    // ---- the lists' rules --------------------------------------------------------

    void lowStockRows_data() {
        // The bar is full at four times the threshold, and the threshold is 5 unless one is sent,
        // hence the 20 in most rows: 3 / 20 = 0.15. The tone is "bad" below half the threshold, so
        // 2 is bad against 2.5 and 3 is only "warn".
        QTest::addColumn<Json>("product");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("text");
        QTest::newRow("no threshold, 2: below half") << Json{{"stock", 2}} << 0.10 << "bad" << "2 / 20 dona";
        QTest::newRow("no threshold, 3") << Json{{"stock", 3}} << 0.15 << "warn" << "3 / 20 dona";
        // The fill does not go under 0.04, so even an empty shelf keeps a visible stub of a bar.
        QTest::newRow("nothing left") << Json{{"stock", 0}} << 0.04 << "bad" << "0 / 20 dona";
        QTest::newRow("below zero") << Json{{"stock", -3}} << 0.04 << "bad" << "-3 / 20 dona";
        // A threshold of 10 makes 40 the full mark. 50 / 40 would be 1.25 and is held at 1, while
        // the text goes on showing the real stock.
        QTest::newRow("threshold 10, stock 50: full") << Json{{"stock", 50}, {"low_stock_threshold", 10}, {"unit", "kg"}} << 1.0 << "warn"
                                                      << "50 / 40 kg";
        QTest::newRow("threshold 0 means the default") << Json{{"stock", 3}, {"low_stock_threshold", 0}} << 0.15 << "warn" << "3 / 20 dona";
        // A stock that is not a number counts as 0 and so takes the same look as an empty shelf.
        QTest::newRow("stock a text") << Json{{"stock", "ko'p"}} << 0.04 << "bad" << "0 / 20 dona";
    }
    void lowStockRows() {
        QFETCH(Json, product);
        QFETCH(double, fill);
        QFETCH(QString, tone);
        QFETCH(QString, text);
        const LowRow r = lowStockRow(Product(product));
        QCOMPARE(r.fill, fill);
        QCOMPARE(r.tone, tone);
        QCOMPARE(r.text, text);
    }

    // Whole days between Tashkent dates: the due day itself is "Bugun" until midnight in Tashkent.
    void overdueDaysAroundMidnight_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("text");
        // One second apart on either side of midnight in Tashkent, which is 19:00 UTC. A count by
        // UTC dates would see the same day in both and miss the change.
        const qint64 before = utcMs(2026, 12, 14, 18, 59, 59), after = utcMs(2026, 12, 14, 19, 0, 0);
        QTest::newRow("23:59:59 of the due day") << before << "2026-12-14" << QString("Bugun");
        QTest::newRow("00:00 after it") << after << "2026-12-14" << QString("1 kun kechikdi");
        // The clock stands at the start of the 15th, so a debt due on the 16th is a day ahead. It
        // reads as due today and not as a negative delay.
        QTest::newRow("due tomorrow") << after << "2026-12-16" << QString("Bugun");
        QTest::newRow("a week late") << after << "2026-12-08" << QString("7 kun kechikdi");
        QTest::newRow("no readable date") << after << "soon" << QString("Bugun");
    }
    void overdueDaysAroundMidnight() {
        QFETCH(qint64, now);
        QFETCH(QString, due);
        QFETCH(QString, text);
        // The clock has to be set before uzToday() is asked, since the day it gives is what the
        // delay is counted from.
        clock_::setManual(now, 1);
        QCOMPARE(overdueText(overdueDays(due, format::uzToday())), text);
        // A debt without a due date is never late.
        QCOMPARE(overdueDays(std::nullopt, format::uzToday()), int64_t(0));
    }

    // ---- which parts show ----------------------------------------------------------

    void composition_data() {
        QTest::addColumn<QStringList>("perms");  // "owner": the owner
        QTest::addColumn<bool>("sales");
        QTest::addColumn<bool>("debts");
        QTest::addColumn<QString>("parts");
        QTest::addColumn<bool>("stock");
        // These five parts close the list in the rows that show the debts; the cashier's row
        // writes its own ending, because there a spacer takes the place of the overdue table.
        const QString tail = "week,lowStock,overdue,recent,extras";
        QTest::newRow("owner") << QStringList{"owner"} << true << true << "hero,stat-profit,stat-receipts,stat-stock,stat-debts," + tail << true;
        // Hiding the sales takes no part away from the owner, but it does turn off the wish for
        // the stock figures, since the stock card would be masked anyway.
        QTest::newRow("owner, sales hidden") << QStringList{"owner"} << false << true
                                             << "hero,stat-profit,stat-receipts,stat-stock,stat-debts," + tail << false;
        // "pos" alone gives neither the profit nor the stock card, and the hidden debts remove the
        // debts card. The overdue table leaves "overdueSpace" behind, so that its neighbour keeps
        // its place.
        QTest::newRow("cashier, debts hidden") << QStringList{"pos"} << true << false
                                               << "employee,hero,stat-receipts,week,lowStock,overdueSpace,recent,extras" << false;
        QTest::newRow("stock keeper") << QStringList{"inventory"} << true << true
                                      << "employee,hero,stat-receipts,stat-stock,stat-debts," + tail << true;
        QTest::newRow("stock keeper, sales hidden") << QStringList{"inventory"} << false << true
                                                    << "employee,hero,stat-receipts,stat-stock,stat-debts," + tail << false;
    }
    void composition() {
        QFETCH(QStringList, perms);
        QFETCH(bool, sales);
        QFETCH(bool, debts);
        QFETCH(QString, parts);
        QFETCH(bool, stock);
        as(perms == QStringList{"owner"} ? ownerShop() : employeeShop(perms));
        Json a = fullAnswer();
        a["sales_visible"] = sales;
        a["debts_visible"] = debts;
        QCOMPARE(dashboard_wide::parts(Dashboard(a), {}, kToday).join(','), parts);
        // fullAnswer() does send a stock value, and the owner's row still expects true: this asks
        // only whether the user may see the stock, not whether a product list has to be fetched.
        QCOMPARE(wantsStock(Dashboard(a)), stock);
        // "home-empty": sales visible and nothing owed, due or sold.
        QVERIFY(!homeEmpty(Dashboard(a)));
        for (const char* k : {"overdue", "due_today", "recent_sales", "supplier_due"}) a[k] = Json::array();
        // Today's revenue is still 1 848 000 here, so emptiness is judged by the four lists and
        // not by the figures. With the sales hidden it is not claimed at all, even though the
        // lists are empty.
        QCOMPARE(homeEmpty(Dashboard(a)), sales);
        a["expiring_soon"] = Json::array();
        // The expiring goods were the last thing left for the extras to show; once the due-today,
        // supplier and expiring lists are all empty, the part goes away.
        QVERIFY(!dashboard_wide::parts(Dashboard(a), {}, kToday).contains("extras"));
    }

    void sparkPointsInBox() {
        // The line is fitted into x from 2 to 128 and y from 40 down to 5, the largest value being
        // highest on screen. 20 lies halfway between 10 and 30 and so lands at 40 - 35 / 2 = 22.5.
        const QList<QPointF> pts = sparkPoints({10, 30, 20});
        QCOMPARE(pts.size(), 3);
        QCOMPARE(pts[0], QPointF(2, 40));
        QCOMPARE(pts[1], QPointF(65, 5));
        QCOMPARE(pts[2], QPointF(128, 22.5));
        // A flat week stays inside the box; one value draws nothing.
        QCOMPARE(sparkPoints({5, 5})[0].y(), 40.0);
        QVERIFY(sparkPoints({5}).isEmpty());
        QCOMPARE(sparkDrawn(0.3), 1.0);
        QCOMPARE(sparkDrawn(0.64), 0.0);
    }

    // ---- the chart, painted ----------------------------------------------------------

    void chartPixels() {
        // Puts the animations under the test's control, so that none of them moves while the
        // pixels are read. The switch is shared by the whole process and is turned back at the
        // end.
        anim::AnimClock::setManual(true);
        // The colours are compared with the light set further down, so the theme must not depend
        // on what was active before.
        theme::setActiveDark(false);
        // A tiny day beside a big one, today last with a profit above the top and one below zero.
        Json w = Json::array({day(QDate(2026, 12, 13), 1, -50), day(QDate(2026, 12, 14), 4'200'000, 9'000'000),
                              day(QDate(2026, 12, 15), 3'000'000, 100)});
        // The profit of 9 000 000 is the largest number here, yet the top comes from the largest
        // revenue: 4 200 000 gives 6 000 000. Profits above it are cut at the plot's edge.
        PcWeekChart chart(Dashboard(Json{{"week", w}}));
        chart.resize(600, 226);
        QCOMPARE(chart.top(), 6'000'000.0);
        QVERIFY(chart.profitSeries());
        QCOMPARE(chart.axis().last(), QString("0"));
        const QRectF plot = chart.plotRect();
        QCOMPARE(plot.height(), 200.0);
        // A revenue of 1 would be far less than a pixel high, so bars have a least height and a
        // day with sales stays visible.
        QCOMPARE(chart.barRect(0, false).height(), 4.0);  // 2 % of 200
        QCOMPARE(chart.barRect(0, true).height(), 4.0);   // a negative profit at the minimum
        QCOMPARE(chart.barRect(1, true).height(), 200.0); // above the top: full height
        QCOMPARE(chart.columns()[2].today, true);
        // 2026-12-15 is a Tuesday, and the label is its short Uzbek name.
        QCOMPARE(chart.columns()[2].label, QString("Se"));
        QImage img(chart.size(), QImage::Format_ARGB32);
        // The picture starts transparent and the render flags below leave out the window
        // background. Whatever still has alpha 0 afterwards was therefore not painted by the
        // chart, which the stub and axis checks rely on.
        img.fill(Qt::transparent);
        chart.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        const AppTokens& c = AppTokens::lightSet();
        auto near = [](const QColor& a, const QColor& b, int tol) {
            return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol && std::abs(a.blue() - b.blue()) <= tol;
        };
        // Today's bar: the light end at the top, the accent at the bottom.
        const QRectF today = chart.barRect(2, false);
        // Both probes lie well inside the bar: at 3 000 000 of 6 000 000 it is 100 high, so 10
        // from the top and 6 from the bottom are clear of its edges.
        const QColor topPx = img.pixelColor(QPoint(int(today.center().x()), int(today.top() + 10)));
        const QColor bottomPx = img.pixelColor(QPoint(int(today.center().x()), int(today.bottom() - 6)));
        QVERIFY2(topPx.lightness() > bottomPx.lightness(), qPrintable(topPx.name() + " " + bottomPx.name()));
        QVERIFY(near(bottomPx, c.accent, 12));
        // The tiny day's stub is painted, the pixel above it is not.
        const QRectF stub = chart.barRect(0, false);
        QVERIFY(img.pixelColor(QPoint(int(stub.center().x()), int(stub.bottom() - 2))).alpha() > 0);
        // Three pixels above the stub nothing may be painted, which shows that the least height is
        // kept on the canvas as well and not only in barRect().
        QCOMPARE(img.pixelColor(QPoint(int(stub.center().x()), int(stub.top() - 3))).alpha(), 0);
        // Three grid lines, none at 0: probe the plot's right edge, clear of the bars.
        const int x = int(plot.right() - 2);
        for (double y : chart.gridLines()) QVERIFY2(near(img.pixelColor(QPoint(x, int(y))), c.line, 8), qPrintable(QString::number(y)));
        // The bottom of the plot has to stay clear at the same x where the grid lines were found,
        // so the axis has no line at 0.
        QCOMPARE(img.pixelColor(QPoint(x, int(plot.bottom()) - 1)).alpha(), 0);
        anim::AnimClock::setManual(false);
    }

    void chartHidden() {
        Json a = {{"week", fullWeek()}, {"sales_visible", false}};
        // Braces are needed here. With round ones the line would read as the declaration of a
        // function that takes a Dashboard named a.
        PcWeekChart chart{Dashboard(a)};
        chart.resize(600, 226);
        QVERIFY(!chart.profitSeries());
        QCOMPARE(chart.axis(), (QStringList{"****", "", "", "0"}));
        // Shares of the plot height in percent. At 200 high, 40 becomes 80. The pattern is the
        // same whatever was sold, so the bars give nothing away, and today is not singled out
        // either.
        static const double masks[] = {40, 55, 35, 60, 45, 50, 38};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(chart.barRect(i, false).height(), 2.0 * masks[i]);
            QVERIFY(!chart.columns()[i].today);
        }
    }

    // ---- the screen at 1280 ----------------------------------------------------------

    void ownerAtDesk() {
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", fullAnswer());
        Host h;
        QVERIFY(showing(h));
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(1));
        // The wide arrangement marks its content with this property; the phone column leaves it
        // empty, which is how the tests tell the two apart.
        QCOMPARE(h.screen->content()->property("dashLayout").toString(), QString("wide"));
        for (const char* id : {"pcStat-profit", "pcStat-receipts", "pcStat-stock"}) QVERIFY2(support::visibleChild<QWidget>(h.screen, id), id);
        // The debts card carries the tour's "home-stats"; the hero its "hero".
        QVERIFY(support::visibleChild<QWidget>(h.screen, "home-stats"));
        QVERIFY(support::visibleChild<PcHero>(h.screen, "hero"));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "home-empty"));
        QCOMPARE(support::visibleChild<QWidget>(h.screen, "home-stats")->property("statBadge").toString(), QString("10 kech"));
        QCOMPARE(rowTexts(h, "pcLowStockRows").size(), 5);
        QCOMPARE(rowTexts(h, "pcRecentRows").size(), 5);
        // The second sale in the answer, number 501, is the one on credit, so this row checks the
        // time, the payment's label and the total of 2 x 10 000 together.
        QCOMPARE(rowTexts(h, "pcRecentRows")[1], QString("Chek #501|11:01 · ") + payments::payLabel("debt") + "|note|20 000");
        const QStringList overdue = rowTexts(h, "pcOverdueRows");
        QCOMPARE(overdue.size(), 8);
        // Only the first debt was due on the 14th, so one day late here also shows that the table
        // keeps the order of the answer.
        QVERIFY2(overdue[0].endsWith("|1 kun kechikdi"), qPrintable(overdue[0]));
        QVERIFY(overdue[0].contains("|+998 90 123 45 67|"));
        // The middle field is empty for both: neither the "overdue" status nor an empty due date
        // puts a text there.
        QCOMPARE(rowTexts(h, "pcSupplierDue"), (QStringList{"Navro'z Non||" + i18n::fmt(650'000), "Oq Oltin||" + i18n::fmt(300'000)}));
        QVERIFY(support::visibleChild<QWidget>(h.screen, "pcDiscount"));
        // No product list is asked for: the answer sent its stock value.
        support::spinFor(30);
        // The 30 ms before this give a stray request time to arrive; without them the check would
        // pass too early to mean much.
        QVERIFY(stub->requestsTo("GET", "/products").empty());
        QVERIFY(h.messenger.current() == nullptr);

        // The week side of the switch does nothing; the month side and a recent sale open the reports.
        auto* sw = support::visibleChild<QWidget>(h.screen, "pcWeekSwitch");
        QVERIFY(sw);
        // The switch is two halves side by side: x = 50 falls on the week and x = 150 on the
        // month.
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(50, 20));
        support::spinFor(20);
        // A depth of 1 is the home screen alone, so nothing was opened.
        QCOMPARE(h.root.depth(), 1);
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(150, 20));
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        // The name is kept so that the recent sale can be shown to open the same screen, and the
        // reminder below a different one.
        const QString reports = h.root.top()->name();
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1; }));
        auto* recent = support::visibleChild<PcRows>(h.screen, "pcRecentRows");
        QVERIFY(recent);
        QTest::mouseClick(recent, Qt::LeftButton, {}, recent->rowRect(2).center().toPoint());
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        QCOMPARE(h.root.top()->name(), reports);
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1; }));
        // An overdue row answers on its reminder button only.
        auto* table = support::visibleChild<PcRows>(h.screen, "pcOverdueRows");
        // This click lands near the row's left end, away from the button, and has to be ignored;
        // the tapRow() call with true further down stands for the button itself.
        QTest::mouseClick(table, Qt::LeftButton, {}, table->rowRect(0).topLeft().toPoint() + QPoint(30, 20));
        support::spinFor(20);
        QCOMPARE(h.root.depth(), 1);
        table->tapRow(0, true);
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        QVERIFY(h.root.top()->name() != reports);
    }

    // A narrow body (900 to 999, the phone chrome's desk) stacks the hero over the figure cards
    // and the chart over the low-stock card: every label, note and badge of a card is whole
    // (side by side at 900 they read "Ombor qi…", "10 k…", "Haft…"); from 1000 they stand beside.
    void narrowBodyStacks_data() {
        // 999 and 1000 hold the exact border between the two arrangements.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("900") << 900 << true;
        QTest::newRow("999") << 999 << true;
        QTest::newRow("1000") << 1000 << false;
    }
    void narrowBodyStacks() {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", fullAnswer());
        Host h(width);
        QVERIFY(showing(h));
        auto* hero = support::visibleChild<PcHero>(h.screen, "hero");
        auto* debts = support::visibleChild<QWidget>(h.screen, "home-stats");
        QVERIFY(hero && debts);
        // The widgets can be found before the layout has given them a size, and empty rectangles
        // would make the comparisons below worthless.
        QVERIFY(support::spinUntil([&] { return hero->height() > 0 && debts->width() > 0; }));
        // The hero and the card may sit in different parents, so both are mapped to the screen
        // before their edges are compared.
        const QRect heroR(hero->mapTo(h.screen, QPoint(0, 0)), hero->size());
        const QRect debtsR(debts->mapTo(h.screen, QPoint(0, 0)), debts->size());
        // Stacked means that the hero ends above the top of the cards; side by side means that
        // both start at the same height. Each check covers both arrangements, because the expected
        // truth value changes with the row.
        QCOMPARE(heroR.bottom() < debtsR.top(), stacked);
        QCOMPARE(heroR.top() == debtsR.top(), !stacked);
        if (!stacked) return;
        for (const char* id : {"pcStat-profit", "pcStat-receipts", "pcStat-stock", "home-stats"}) {
            auto* card = support::visibleChild<QWidget>(h.screen, id);
            QVERIFY2(card, id);
            for (auto* text : card->findChildren<DsElidedText*>())
                QVERIFY2(!text->isCut(), qPrintable(QString("%1: %2").arg(id, text->shownText())));
            // A card may have no badge, so one is checked only where it exists. The size hint is
            // the width the badge needs to show its text whole.
            if (auto* badge = card->findChild<DsBadge*>("pcStatBadge"))
                QVERIFY2(badge->width() >= badge->sizeHint().width(), qPrintable(badge->text()));
        }
        auto* week = support::visibleChild<QWidget>(h.screen, "pcWeekSwitch");
        QVERIFY(week);
        // The right edge of the switch has to end within the screen, or its month side could be
        // out of reach at these widths.
        QVERIFY(week->mapTo(h.screen, QPoint(week->width(), 0)).x() <= h.screen->width());
    }

    // An employee without "reports", "inventory" or "reminders": the controls show and do nothing.
    void employeeWithoutRights() {
        QVERIFY(signIn(employeeShop({"pos"})));
        Json a = fullAnswer();
        // With the value sent there would be no reason to fetch the products anyway. Taking it out
        // leaves the missing permission as the only thing that prevents the request.
        a.erase("stock_value");
        stub->onJson("GET", "/dashboard", a);
        Host h;
        QVERIFY(showing(h));
        QVERIFY(support::visibleChild<QWidget>(h.screen, "home-role"));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcStat-profit"));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcStat-stock"));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcHeadLink"));
        auto* sw = support::visibleChild<QWidget>(h.screen, "pcWeekSwitch");
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(150, 20));
        // These taps go straight to the rows, so it is the handlers that have to refuse, not the
        // mouse position that misses.
        support::visibleChild<PcRows>(h.screen, "pcRecentRows")->tapRow(0);
        support::visibleChild<PcRows>(h.screen, "pcOverdueRows")->tapRow(0, true);
        support::visibleChild<DsTappable>(h.screen, "hero")->tap();
        // Leaves time for a screen that was opened by mistake to show up before the depth is read.
        support::spinFor(40);
        QCOMPARE(h.root.depth(), 1);
        // No inventory right: no stock fallback either.
        QVERIFY(stub->requestsTo("GET", "/products").empty());
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcDiscount"));
    }

    // The stock fallback: one GET /products, and the card shows its value once it ends.
    void stockFallbackOnce() {
        QVERIFY(signIn());
        Json a = fullAnswer();
        a.erase("stock_value");
        stub->onJson("GET", "/dashboard", a);
        // A single product with 10 pieces at a cost of 150 000 makes the 1 500 000 and the "1 xil
        // tovar" that the card has to show.
        stub->onJson("GET", "/products", Json::array({{{"id", 1}, {"stock", 10}, {"cost_price", 150'000}}}));
        Host h;
        QVERIFY(showing(h));
        // The card appears with the summary and is filled in later, when the product list has
        // come, so showing() alone would be too early.
        QVERIFY(support::spinUntil([&] {
            auto* card = support::visibleChild<QWidget>(h.screen, "pcStat-stock");
            return card && card->property("statValue").toString() == i18n::fmtShort(1'500'000);
        }));
        QCOMPARE(support::visibleChild<QWidget>(h.screen, "pcStat-stock")->property("statSub").toString(), QString("1 xil tovar"));
        // 1100 is still a desk width, and the new layout must make do with the stock figures
        // already fetched instead of asking again.
        h.root.resize(1100, 900);
        support::spinFor(30);
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(1));
    }

    // 899 shows the phone column, 900 the desk; nothing is asked again.
    // With the side panel open the figure cards share a narrow row: a badge that has no room
    // beside the icon goes under it, whole, and never over the icon or cut.
    void badgesWholeInNarrowCards_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("974 body (1280 with the side panel)") << 974;
        QTest::newRow("1280 body") << 1280;
    }
    void badgesWholeInNarrowCards() {
        QFETCH(int, width);
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", fullAnswer());
        Host h(width);
        QVERIFY(showing(h));
        QWidget* debts = nullptr;
        QVERIFY(support::spinUntil([&] { return (debts = support::visibleChild<QWidget>(h.screen, "home-stats")) != nullptr; }));
        // Where a badge goes depends on the room its card gets, so the layout is given time to
        // settle before the positions are read.
        support::spinFor(50);
        const auto badges = h.screen->findChildren<DsBadge*>("pcStatBadge");
        QVERIFY(badges.size() >= 3);
        for (DsBadge* b : badges) {
            QVERIFY2(b->isVisible(), qPrintable(b->text()));
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));  // whole, never cut
            QWidget* top = b->parentWidget();
            // Checked against the parent's own rectangle: a badge that sticks out would be clipped
            // there even if its width were right.
            QVERIFY2(top->rect().contains(b->geometry()), qPrintable(b->text()));
            // The icon takes the first 40 by 40 of the same parent; a badge may stand beside or
            // under that square but not touch it.
            QVERIFY2(!b->geometry().intersects(QRect(0, 0, 40, 40)), qPrintable(b->text()));
        }
    }

    void switchAt900() {
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", fullAnswer());
        Host h(899);
        QVERIFY(showing(h));
        QCOMPARE(h.screen->content()->property("dashLayout").toString(), QString());
        // The second sign of the phone column: the desk's week card is not there at 899.
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcWeek"));
        h.root.resize(900, 900);
        // The content is fetched anew on each try, because a change of arrangement may replace the
        // widget behind it.
        QVERIFY(support::spinUntil([&] { return h.screen->content() && h.screen->content()->property("dashLayout") == "wide"; }));
        QVERIFY(support::spinUntil([&] { return support::visibleChild<QWidget>(h.screen, "pcWeek"); }));
        h.root.resize(899, 900);
        QVERIFY(support::spinUntil([&] { return h.screen->content()->property("dashLayout").toString().isEmpty(); }));
        // Covers the whole test, so neither crossing of the border caused another load.
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(1));
    }

    // Sales hidden, debts shown: striped masks in the table, no "home-empty", the due-today rows named.
    void salesHiddenAtDesk() {
        QVERIFY(signIn(employeeShop({"pos", "customers", "reminders"})));
        Json a = fullAnswer();
        a["sales_visible"] = false;
        // All four lists that homeEmpty() looks at are cleared and one debt due today is put back,
        // so the due-today table has a single known row.
        for (const char* k : {"overdue", "due_today", "recent_sales", "supplier_due"}) a[k] = Json::array();
        a["due_today"] = Json::array({debtRow(3, "2026-12-15")});
        stub->onJson("GET", "/dashboard", a);
        Host h;
        QVERIFY(showing(h));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "home-empty"));
        // The small line in the hero would draw the shape of the week's sales, so it goes when the
        // sales are hidden, and the recent sales are replaced by the masked table.
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcHeroSpark"));
        QCOMPARE(support::visibleChild<PcRows>(h.screen, "pcMasked") != nullptr, true);
        // debtRow(3) owes 100 000 + 3 x 1 000.
        QCOMPARE(rowTexts(h, "pcDueToday"), (QStringList{"Mijoz 3||" + i18n::fmt(103'000)}));
        QVERIFY(support::visibleChild<QWidget>(h.screen, "home-stats"));
    }

    // The discount button opens the sheet for the expiring goods; a save reloads the summary quietly.
    void discountFromDesk() {
        QVERIFY(signIn());
        Json a = fullAnswer();
        a["expiring_soon"] = Json::array({{{"id", 201}, {"name", "Qatiq"}, {"sell_price", 9'000}, {"days_left", 1}},
                                          {{"id", 202}, {"name", "Sut 1 l"}, {"sell_price", 12'000}, {"days_left", 0}}});
        stub->onJson("GET", "/dashboard", a);
        stub->onJson("POST", "/products/discount", {{"ok", true}, {"changed", 2}});
        Host h;
        QVERIFY(showing(h));
        // The field between the bars is the remaining time: one day is written as a number with
        // the short word for days, and 0 days as the text for today.
        QCOMPARE(rowTexts(h, "pcExpiring"), (QStringList{"Qatiq|1 " + i18n::t("daysShort") + " · |" + i18n::fmt(9'000),
                                                          "Sut 1 l|" + i18n::t("expiryToday") + "|" + i18n::fmt(12'000)}));
        auto* button = support::visibleChild<DsButton>(h.screen, "pcDiscount");
        QVERIFY(button);
        button->tap();
        DiscountBody* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = support::visibleChild<DiscountBody>(h.root.window(), "discountSheet")); }));
        QCOMPARE(sheet->picked(), (QList<int64_t>{201, 202}));
        // The new answer is in place and the log is empty before the tap, because the reload
        // follows the save on its own and would otherwise bring the old revenue or be counted with
        // the first load.
        Json after = a;
        after["today"]["revenue"] = 2'000'000;
        stub->onJson("GET", "/dashboard", after);
        stub->clearRequests();
        sheet->applyButton()->tap();
        QVERIFY(support::spinUntil([&] { return !support::visibleChild<DiscountBody>(h.root.window(), "discountSheet"); }));
        QCOMPARE(stub->requestsTo("POST", "/products/discount").size(), size_t(1));
        // finalText() is the figure the counting will end on, so the wait does not depend on how
        // far the animation has got.
        QVERIFY(support::spinUntil([&] {
            auto* f = support::visibleChild<HeroFigure>(h.screen, "heroFigure");
            return f && f->finalText() == "2 000 000";
        }));
        // One save leads to one reload, and the content stays in the desk arrangement throughout.
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(1));
        QCOMPARE(h.screen->content()->property("dashLayout").toString(), QString("wide"));
    }

    // The desk hero counts once: a rebuild with the same revenue shows it at once, a new revenue
    // counts on from the figure shown before.
    void heroCountsOnFromShown() {
        QVERIFY(signIn());
        Json a = fullAnswer();
        stub->onJson("GET", "/dashboard", a);
        Host h;
        QVERIFY(showing(h));
        // A guarded pointer, because the rebuild may delete this figure. It then turns null, so a
        // new figure that happens to get the same address is still seen as a different one.
        QPointer<HeroFigure> first = support::visibleChild<HeroFigure>(h.screen, "heroFigure");
        QVERIFY(first);
        QCOMPARE(first->countsFrom(), 0.0);
        // Changing the goal rebuilds the hero without touching the revenue, which is the case
        // where nothing may be counted again.
        h.screen->state()->setDailyGoal(5'000'000);
        HeroFigure* again = nullptr;
        QVERIFY(support::spinUntil([&] {
            again = support::visibleChild<HeroFigure>(h.screen, "heroFigure");
            return again && again != first.data();
        }));
        // figureText() is what is on display right now. The full amount at this moment means that
        // the rebuilt figure did not start over from 0.
        QCOMPARE(again->figureText(), QString("1 848 000"));
        a["today"]["revenue"] = 2'000'000;
        stub->onJson("GET", "/dashboard", a);
        support::await(h.screen->state()->quietReload());
        HeroFigure* next = nullptr;
        QVERIFY(support::spinUntil([&] {
            next = support::visibleChild<HeroFigure>(h.screen, "heroFigure");
            return next && next->finalText() == "2 000 000";
        }));
        // The start is the 1 848 000 shown before the reload, so the user sees 2 000 000 reached
        // from there and not from 0.
        QCOMPARE(next->countsFrom(), 1'848'000.0);
    }

    void malformedListsAtDesk() {
        QVERIFY(signIn());
        // Nearly every field has the wrong type, and the lists mix objects with bare values. The
        // screen still has to come up, with unreadable figures taken as missing or zero.
        Json a = {{"today", {{"revenue", "x"}}},
                  {"week", {1, "a", {{"day", 5}, {"revenue", "many"}, {"profit", "lots"}}}},
                  {"overdue", {{{"due_date", 7}, {"amount", "x"}}, 3, Json::array()}},
                  {"low_stock", {{{"stock", {1}}, {"low_stock_threshold", "x"}}}},
                  {"recent_sales", {{{"id", "x"}, {"created_at", 4}}}},
                  {"supplier_due", {{{"due_date", 3}}}},
                  {"expiring_soon", {{{"days_left", "x"}, {"image_url", 5}}}},
                  {"prev_week_revenue", "x"}};
        stub->onJson("GET", "/dashboard", a);
        Host h;
        QVERIFY(showing(h));
        // Of the three overdue entries only the object makes a row; the number and the empty array
        // are passed over.
        QCOMPARE(rowTexts(h, "pcOverdueRows").size(), 1);
        // An unreadable stock counts as 0 and an unreadable threshold as the default, which gives
        // 0 of 20; the name is simply empty.
        QCOMPARE(rowTexts(h, "pcLowStockRows"), (QStringList{"|0 / 20 dona|bad"}));
        QVERIFY(!support::visibleChild<QWidget>(h.screen, "pcWeekChange"));
        // The previous week's revenue is a word, so there is no base for a change and the plain
        // note takes the badge's place.
        QVERIFY(support::visibleChild<QWidget>(h.screen, "pcWeekNone"));
    }
};

// Supplies the main() for this test program; the .moc included after it carries the meta-object
// code for the class above, which is declared in a .cpp and not in a header.
QTEST_MAIN(TstDashboardWide)
#include "tst_dashboard_wide.moc"
