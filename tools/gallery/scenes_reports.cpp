// The sales report in its one column: a range waiting for its dates, the
// loading rows, a failed load, the report of a day, a week with its bars, a
// month and a typed range, a period without sales (no export icon), a window
// of 1440 whose header has no export icon either, the saved-export dialog; and
// one product's sales. On the desk: the report of a day, a week, a month and a
// year with their charts, a range waiting for its dates, a period without
// sales, a failed load.
#include "gallery.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/navigator.h"
#include "ui/sheets.h"

#include <QDir>
#include "screens/reports/product_sales.h"
#include "screens/reports/reports_screen.h"

namespace {

using gallery::Register;
using gallery::Scene;

// Gives one entry per revenue on consecutive days, beginning with the ISO date in from. Seven
// values from 2026-12-11 end on 2026-12-17, the day shop() sets the clock to. A date that does not
// parse would leave an empty string in each "day".
Json days(const char* from, std::initializer_list<double> revenues) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    QDate d = QDate::fromString(QString::fromLatin1(from), Qt::ISODate);
    for (double r : revenues) {
        out.push_back({{"day", d.toString(Qt::ISODate).toStdString()}, {"revenue", r}});
        d = d.addDays(1);
    }
    return out;
}

// The factor k scales the quantities to the length of the period. With k = 5 the first row has 10
// sold and a weight of 34.6 g. The two gold rows carry weight and probas, the other three do not,
// and the last row has no product_id either.
Json top(double k) {
    return Json::array({{{"name", "Oltin uzuk \"Lola\""}, {"product_id", 9101}, {"sold", std::round(2 * k)}, {"revenue", std::round(2 * k) * 1850000},
                         {"weight_g", std::round(2 * k) * 3.46}, {"probas", "585"}},
                        {{"name", "Oltin zirak \"Bahor\""}, {"product_id", 9102}, {"sold", std::round(1 * k)}, {"revenue", std::round(k) * 2400000},
                         {"weight_g", std::round(k) * 4.1}, {"probas", "750, 585, 585"}},
                        {{"name", "Coca-Cola 1,5 l"}, {"product_id", 2001}, {"sold", 14 * k}, {"revenue", 14 * k * 14000}},
                        {{"name", "Paxta yog'i 1 l"}, {"product_id", 2014}, {"sold", 8 * k}, {"revenue", 8 * k * 21000}},
                        {{"name", "Choy \"Ahmad\" 100 g"}, {"sold", 4 * k}, {"revenue", 4 * k * 16000}}});
}

// Most figures are derived from revenue and expenses so that they agree with each other. For 3 214
// 000 and 68 000: profit 578 520, net profit 510 520, cash 1 671 280, card 1 092 760, debt 449
// 960. The daily rows are taken as given, so the caller has to make them fit the revenue.
Json report(double revenue, int64_t count, double expenses, Json daily, double k) {
    Json byCat = Json::array();
    // Without expenses the category list stays an empty array.
    if (expenses > 0) {
        byCat.push_back({{"category", "salary"}, {"total", std::round(expenses * 0.6)}});
        byCat.push_back({{"category", "rent"}, {"total", std::round(expenses * 0.3)}});
        // The last category takes the remainder instead of a rounded 10 %, so the three add up
        // exactly: 68 000 splits into 40 800, 20 400 and 6 800. Its name is a ready label, while
        // the two above are code words.
        byCat.push_back({{"category", "Qo'riqlash xizmati"}, {"total", expenses - std::round(expenses * 0.6) - std::round(expenses * 0.3)}});
    }
    // Expenses can exceed this 18 %: the typed range has a profit of 2 066 400 against expenses of
    // 3 500 000, which gives a net profit of -1 433 600.
    const double profit = std::round(revenue * 0.18);
    return {{"count", count},
            {"revenue", revenue},
            {"profit", profit},
            {"net_profit", profit - expenses},
            {"expenses", expenses},
            {"cash", std::round(revenue * 0.52)},
            {"card", std::round(revenue * 0.34)},
            {"debt", revenue - std::round(revenue * 0.52) - std::round(revenue * 0.34)},
            {"expenses_by_category", byCat},
            {"top_products", count > 0 ? top(k) : Json::array()},
            {"daily", daily}};
}

// The revenue shares 0.18, 0.4, 0.3, 0.08 and 0.04 add up to the whole revenue; sales counts and
// average checks stay fixed whatever the period. The rows cover the odd cases: a null name, a
// negative profit, returned goods, an inactive seller and a deleted one. They are not sorted by
// revenue.
QList<EmployeeStat> staff(double revenue) {
    const Json rows = Json::array({{{"name", nullptr}, {"revenue", revenue * 0.18}, {"sales_count", 4}, {"avg_check", 96000}, {"profit", revenue * 0.03},
                                    {"is_active", true}},
                                   {{"name", "Dilnoza Karimova"}, {"revenue", revenue * 0.4}, {"sales_count", 9}, {"avg_check", 112000},
                                    {"profit", revenue * 0.07}, {"debt_revenue", 134000}, {"is_active", true}},
                                   {{"name", "Jasur Qodirov"}, {"revenue", revenue * 0.3}, {"sales_count", 7}, {"avg_check", 88000},
                                    {"profit", -12000}, {"returned", 42000}, {"is_active", true}},
                                   {{"name", "Malika Yusupova"}, {"revenue", revenue * 0.08}, {"sales_count", 2}, {"avg_check", 70000},
                                    {"profit", 9000}, {"is_active", false}},
                                   {{"name", "Sardor Rahimov"}, {"revenue", revenue * 0.04}, {"sales_count", 1}, {"avg_check", 64000},
                                    {"profit", 4000}, {"deleted", true}, {"is_active", true}}});
    QList<EmployeeStat> out;
    for (const Json& r : rows) out << EmployeeStat(JsonView(r));
    return out;
}

// Runs before each scene of this file. The day, week, month and year data end on the date set
// here, so moving the clock means moving their start dates too.
void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // 17 December 2026, 15:47 in Tashkent.
    clock_::setManual(1'797'504'420'000LL, 1'000'000);
}
// Undoes shop(), so the fixed clock and the shop do not carry over into the next scene.
void done() {
    clock_::reset();
    Session::reset();
}

// The states of the one-column report; each has its case in screen().
enum class Shown { Waiting, Loading, Failed, Day, Week, Month, Range, NoSales };

// Puts a screen into one state by writing its state fields directly and then rebuilding once.
// Fields that a case does not touch keep their starting values.
ReportsScreen* screen(Shown what) {
    auto* s = new ReportsScreen(false);
    ReportsScreenState* st = s->state();
    switch (what) {
    // Both dates are typed, but there is neither a report nor an error.
    case Shown::Waiting:
        st->_period = QStringLiteral("range");
        st->_fromText = QStringLiteral("01.12.2026");
        st->_toText = QStringLiteral("20.12.2026");
        break;
    // Nothing is set: with no report and no error the screen is still waiting for its load.
    case Shown::Loading: break;
    case Shown::Failed:
        st->_error = std::make_exception_ptr(ApiError(i18n::t(QStringLiteral("netError")), ApiError::Opts{.offline = true}));
        break;
    case Shown::Day:
        // The period is left at its starting value, and the single daily entry equals the whole
        // revenue.
        st->_report = Report(JsonView(report(3'214'000, 27, 68'000, days("2026-12-17", {3'214'000}), 1)));
        st->_staff = staff(3'214'000);
        break;
    case Shown::Week:
        st->_period = QStringLiteral("week");
        // The seven days add up to the 16 224 000 passed as revenue, and the last one is the
        // amount of the day scene. Keep both true when changing a value.
        st->_report = Report(JsonView(report(16'224'000, 171, 505'000,
                                             days("2026-12-11", {2'140'000, 1'870'000, 2'560'000, 1'320'000, 2'905'000, 2'215'000, 3'214'000}), 5)));
        st->_staff = staff(16'224'000);
        break;
    case Shown::Month:
        st->_period = QStringLiteral("month");
        // The daily list is empty here, so this report comes without figures per day.
        st->_report = Report(JsonView(report(64'870'000, 683, 10'790'000, Json::array(), 18)));
        st->_staff = staff(64'870'000);
        break;
    case Shown::Range:
        st->_period = QStringLiteral("range");
        st->_fromText = QStringLiteral("01.12.2026");
        st->_toText = QStringLiteral("05.12.2026");
        // The five days, 1 to 5 December, add up to 11 480 000.
        st->_report = Report(JsonView(report(11'480'000, 121, 3'500'000,
                                             days("2026-12-01", {2'310'000, 2'050'000, 2'480'000, 2'190'000, 2'450'000}), 3)));
        st->_staff = staff(11'480'000);
        break;
    case Shown::NoSales:
        // A report of zeros is still a report, unlike the loading case. Zero expenses empty the
        // categories, a zero count empties the products, and the staff list is not filled.
        st->_report = Report(JsonView(report(0, 0, 0, Json::array(), 0)));
        break;
    }
    // The fields were written without going through the screen, so the rebuild has to come after
    // the last of them.
    s->rebuild();
    return s;
}

// Fixes the width at 390 for the narrow scenes. The screen is built when the scene's function is
// called, not at registration.
Scene phone(const char* name, Shown what, int height) {
    return Scene{QString::fromLatin1(name), [what] { return screen(what); }, height, shop, done, 390};
}

Register waiting(phone("reports-range-waiting", Shown::Waiting, 520));
Register loading(phone("reports-loading", Shown::Loading, 640));
Register failed(phone("reports-failed", Shown::Failed, 640));
// No width is given, so this scene takes the default of Scene instead of the 390 that phone()
// sets.
Register day(Scene{QStringLiteral("reports-day"), [] { return screen(Shown::Day); }, 2000, shop, done});
Register week(phone("reports-week", Shown::Week, 2000));
Register month(phone("reports-month", Shown::Month, 2000));
Register range(phone("reports-range", Shown::Range, 2060));
Register noSales(phone("reports-no-sales", Shown::NoSales, 1100));

// A window of 1400 or more exports from the desk toolbar: the header has no icon.
Register wideWindow(Scene{QStringLiteral("reports-wide-window"), [] { return screen(Shown::Week); }, 1200, shop, done, 1440});

// The week's report saved a second time: the dialog over the screen.
QWidget* savedExport() {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    ReportsScreen* s = screen(Shown::Week);
    // The screen becomes the navigator's page before the dialog is opened from it, and the size is
    // the 390 by 844 of the registered scene.
    nav->setFirst(s);
    nav->resize(390, 844);
    sheets::ConfirmOpts opts;
    // On Windows the path is shown with backslashes; elsewhere it stays as written.
    opts.message = QDir::toNativeSeparators(QStringLiteral("/home/akmal/Yuklamalar/hisobot-week (2).csv"));
    opts.okText = i18n::t(QStringLiteral("openFile"));
    opts.cancelText = i18n::t(QStringLiteral("ok"));
    opts.selectableMessage = true;
    sheets::openConfirm(s, i18n::t(QStringLiteral("fileSaved")), opts);
    return nav;
}
Register saved(Scene{QStringLiteral("reports-export-saved"), savedExport, 844, shop, done, 390});

// Seven single-piece sales of product 9102, one a day going back from 17 December.
ProductSalesPage* productPage() {
    auto* p = new ProductSalesPage({.name = QStringLiteral("Oltin zirak \"Bahor\""), .productId = 9102, .period = QStringLiteral("week")}, false);
    Json items = Json::array();
    // The loop below reads one name per sale, so this array needs at least as many entries as the
    // loop has turns. An empty string is a sale without a customer name.
    const char* customers[] = {"Aziza Sobirova", "", "Rustam Aliyev", "", "Gulnora Ergasheva", "", ""};
    const char* sellers[] = {"Dilnoza Karimova", "Jasur Qodirov", "Bekzod Tursunov"};
    // Day, hour and minute are worked out from i: for i = 3 the time is 2026-12-14T14:21, with the
    // double weight 8.2, proba 585 and the first seller. The hour 11 + i stays valid up to i = 12.
    for (int i = 0; i < 7; ++i)
        items.push_back({{"at", QStringLiteral("2026-12-%1T%2:%3:00+05:00").arg(17 - i, 2, 10, QLatin1Char('0')).arg(11 + i).arg(i * 7 % 60, 2, 10, QLatin1Char('0')).toStdString()},
                         {"qty", 1},
                         {"price", 2'400'000},
                         {"weight_total", i == 3 ? 8.2 : 4.1},
                         {"proba", i % 3 == 1 ? "750" : "585"},
                         {"customer", customers[i]},
                         {"seller", sellers[i % 3]},
                         {"returned", i == 2 ? 1 : 0}});
    // The totals are typed in and have to match the loop: 7 x 2 400 000 = 16 800 000, and 6 x 4.1
    // + 8.2 = 32.8 g.
    p->state()->_answer = JsonView(Json{{"sold", 7}, {"revenue", 16'800'000}, {"weight_g", 32.8}, {"probas", "750, 585"}, {"items", items}});
    p->rebuild();
    return p;
}

Register product(Scene{QStringLiteral("reports-product"), [] { return productPage(); }, 900, shop, done, 390});

// ---- the desk layout ------------------------------------------------------------------------

// Days with a revenue and a profit, the margin moving a little from day to day.
Json deskDays(const char* from, int n, double base, double pace = 0.9) {
    Json out = Json::array();
    QDate d = QDate::fromString(QString::fromLatin1(from), Qt::ISODate);
    for (int i = 0; i < n; ++i) {
        // A sine swing of up to 25 % plus 20 % from Friday to Sunday. The step pace is in radians
        // per day: 0.9 repeats about weekly, 0.05 about every 126 days. Friday 2026-12-11 as day 0
        // gives 1.2, so a base of 2 300 000 becomes 2 760 000.
        const double wave = 1.0 + 0.25 * std::sin(i * pace) + (d.dayOfWeek() >= 5 ? 0.2 : 0);
        const double revenue = std::round(base * wave / 1000) * 1000;
        // The margin runs between 10 and 20 %. On day 0 it is 20 %, so 2 760 000 earns 552 000,
        // rounded to thousands like the revenue.
        out.push_back({{"day", d.toString(Qt::ISODate).toStdString()}, {"revenue", revenue},
                       {"profit", std::round(revenue * (0.15 + 0.05 * std::cos(i)) / 1000) * 1000}});
        d = d.addDays(1);
    }
    return out;
}

// Ten products: the table lists eight.
Json deskTop(double k) {
    // The five rows of top() come first and keep their ids; the five added below take ids 2100 to
    // 2104, which do not clash with them.
    Json rows = top(k);
    const std::pair<const char*, double> more[] = {{"Guruch lazer 1 kg", 18000}, {"Shakar 1 kg", 13500}, {"Obi non", 4000},
                                                   {"Sut \"Musaffo\" 1 l", 12000}, {"Tuxum 10 dona", 16500}};
    int i = 0;
    for (const auto& [name, price] : more) {
        // Quantities fall from row to row: 9, 8, 7, 6 and 5 for k = 1, or 45 down to 25 for k = 5.
        const double sold = std::round((9 - i) * k);
        rows.push_back({{"name", name}, {"product_id", 2100 + i}, {"sold", sold}, {"revenue", sold * price}});
        ++i;
    }
    return rows;
}

QList<EmployeeStat> deskStaff(double revenue) {
    // The nameless row stands first in staff() and moves to third place after the sort, behind the
    // shares of 40 and 30 %.
    QList<EmployeeStat> out = staff(revenue);
    // These two rows leave out several keys the others have, and the second has no "returned" at
    // all where the first has 0.
    const Json more = Json::array({{{"name", "Bekzod Tursunov"}, {"revenue", revenue * 0.02}, {"sales_count", 1}, {"returned", 0}},
                                   {{"name", "Nodira Azimova"}, {"revenue", revenue * 0.01}, {"sales_count", 1}}});
    for (const Json& r : more) out << EmployeeStat(JsonView(r));
    // The server lists the leader first.
    std::stable_sort(out.begin(), out.end(), [](const EmployeeStat& a, const EmployeeStat& b) { return a.revenue() > b.revenue(); });
    return out;
}

// The desk has a year, which the narrow scenes lack, and no loading state.
enum class Desk { Day, Week, Month, Year, Waiting, Range, NoSales, Failed };

ReportsScreen* desk(Desk what) {
    auto* s = new ReportsScreen(false);
    ReportsScreenState* st = s->state();
    // Shared by the cases with sales. It must not serve the one without: deskTop(0) would still
    // list ten rows, each with zero sold.
    const auto fill = [st](double revenue, int64_t count, double expenses, Json daily, double k) {
        Json r = report(revenue, count, expenses, std::move(daily), k);
        // Replaces the five products that report() put in with the longer desk list.
        r["top_products"] = deskTop(k);
        st->_report = Report(JsonView(r));
        st->_staff = deskStaff(revenue);
    };
    switch (what) {
    // With zero expenses the net profit equals the profit. The 17th is a Thursday, so day 0 has a
    // factor of exactly 1 and the daily entry matches the revenue.
    case Desk::Day: fill(3'214'000, 27, 0, deskDays("2026-12-17", 1, 3'214'000), 1); break;
    case Desk::Week:
        st->_period = QStringLiteral("week");
        fill(16'224'000, 171, 505'000, deskDays("2026-12-11", 7, 2'300'000), 5);
        break;
    case Desk::Month:
        st->_period = QStringLiteral("month");
        // Thirty days from 18 November end on 17 December.
        fill(64'870'000, 683, 10'790'000, deskDays("2026-11-18", 30, 2'160'000), 18);
        break;
    case Desk::Year:
        st->_period = QStringLiteral("year");
        // 351 days from 1 January also end on 17 December. The slow pace spreads the swing over
        // months, where the default would repeat it each week.
        fill(702'300'000, 7'390, 121'400'000, deskDays("2026-01-01", 351, 2'000'000, 0.05), 180);
        break;
    case Desk::Waiting:
        st->_period = QStringLiteral("range");
        // The end date is left untyped here, while the narrow waiting scene has both dates.
        st->_fromText = QStringLiteral("01.12.2026");
        break;
    case Desk::Range:
        st->_period = QStringLiteral("range");
        st->_fromText = QStringLiteral("01.12.2026");
        st->_toText = QStringLiteral("05.12.2026");
        fill(11'480'000, 121, 3'500'000, deskDays("2026-12-01", 5, 2'300'000), 3);
        break;
    // Goes straight to report(), whose zero count leaves the product list empty.
    case Desk::NoSales: st->_report = Report(JsonView(report(0, 0, 0, Json::array(), 0))); break;
    case Desk::Failed:
        st->_error = std::make_exception_ptr(ApiError(i18n::t(QStringLiteral("netError")), ApiError::Opts{.offline = true}));
        break;
    }
    s->rebuild();
    return s;
}

// The desk counterpart of phone(), with the width set to 1280.
Scene deskScene(const char* name, Desk what, int height) {
    return Scene{QString::fromLatin1(name), [what] { return desk(what); }, height, shop, done, 1280};
}

Register deskDay(deskScene("reports-desk-day", Desk::Day, 1120));
Register deskWeek(deskScene("reports-desk-week", Desk::Week, 1260));
Register deskMonth(deskScene("reports-desk-month", Desk::Month, 1260));
Register deskYear(deskScene("reports-desk-year", Desk::Year, 1260));
Register deskWaiting(deskScene("reports-desk-range-waiting", Desk::Waiting, 420));
// The narrowest desk body with the range's fields in the toolbar.
Register deskRange(Scene{QStringLiteral("reports-desk-range"), [] { return desk(Desk::Range); }, 1260, shop, done, 1000});
Register deskNoSales(deskScene("reports-desk-no-sales", Desk::NoSales, 900));
Register deskFailed(deskScene("reports-desk-failed", Desk::Failed, 600));

} // namespace
