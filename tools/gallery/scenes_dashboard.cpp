// The home dashboard: loading, a failed first load, the owner's day, sales
// hidden from a cashier, an employee's card, a week without sales; and the
// goal and plan views on their own.
#include "gallery.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/session.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_views.h"
#include "screens/dashboard/discount_sheet.h"
#include "screens/dashboard/goal_sheet.h"
#include "ui/inputs/fields.h"
#include "ui/goal.h"
#include "ui/theme.h"

#include <QDate>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

using gallery::Register;
using gallery::Scene;

// Noon of 2026-12-15 (a Tuesday) in Tashkent.
constexpr int64_t kNoon = 1'797'318'000'000LL;

// Builds seven daily rows that end on the fixture's today: i runs 0 to 6 and the offset is i - 6,
// so the first row is six days back and the last is today. With empty set, the seven days stay but
// each revenue is 0, which is a different case from a missing week.
Json week(bool empty = false) {
    // The last figure, 1'848'000, equals today's revenue in answer(), so the chart's final bar and
    // the day's total agree. Change both together.
    static const double kDays[] = {2'140'000, 1'870'000, 2'560'000, 1'320'000, 2'905'000, 2'215'000, 1'848'000};
    Json w = Json::array();
    const QDate last(2026, 12, 15);
    for (int i = 0; i < 7; ++i)
        w.push_back({{"day", last.addDays(i - 6).toString(Qt::ISODate).toStdString()}, {"revenue", empty ? 0.0 : kDays[i]}});
    return w;
}

// Four products for both the dashboard's expiring list and the discount sheet. They cover
// different cases: one day left, an existing 10 % discount (12'345 less 10 % is 11'110.5, given as
// 11'110), zero days left, and a weighed item with fractional stock and no days_left key.
// discSheet() refers to id 203, so that id has to stay.
Json expiring() {
    return Json::array({{{"id", 201}, {"name", "Qatiq 0.5 l"}, {"sell_price", 9'000}, {"stock", 8}, {"unit", "dona"}, {"days_left", 1},
                         {"expiry_date", "2026-12-16"}},
                        {{"id", 202}, {"name", "Sut 1 l"}, {"sell_price", 12'345}, {"stock", 14}, {"unit", "dona"}, {"days_left", 3},
                         {"expiry_date", "2026-12-18"}, {"discount_percent", 10}, {"price_after_discount", 11'110}},
                        {{"id", 203}, {"name", "Tvorog 200 g"}, {"sell_price", 8'900}, {"stock", 5}, {"unit", "dona"}, {"days_left", 0},
                         {"expiry_date", "2026-12-15"}},
                        {{"id", 204}, {"name", "Kolbasa \"Doktorskaya\""}, {"sell_price", 42'000}, {"stock", 1.4}, {"unit", "kg"},
                         {"expiry_date", "2026-12-19"}}});
}

// The full answer that most scenes copy and then alter. Its figures are tied together: cash
// 1'120'000 + card 594'000 + debt 134'000 gives revenue 1'848'000, profit 332'600 less expenses
// 85'000 gives net_profit 247'600, and owed_to_me less i_owe gives net 2'500'000. i_owe is also
// the sum of the two supplier_due amounts. Changing one figure means changing its partners.
Json answer() {
    return {{"today", {{"revenue", 1'848'000}, {"profit", 332'600}, {"net_profit", 247'600}, {"count", 19}, {"cash", 1'120'000},
                       {"card", 594'000}, {"debt", 134'000}, {"expenses", 85'000}}},
            {"week", week()},
            {"daily_goal", 2'500'000},
            {"owed_to_me", 4'350'000},
            {"i_owe", 1'850'000},
            {"net", 2'500'000},
            {"stock_value", 48'600'000},
            {"overdue", Json::array({{{"customer_name", "Rustam aka"}, {"amount", 700'000}, {"paid_amount", 0}, {"due_date", "2026-12-03"}},
                                     {{"customer_name", "Malika opa"}, {"amount", 480'000}, {"paid_amount", 180'000}, {"due_date", "2026-12-10"}}})},
            {"due_today", Json::array({{{"customer_name", "Dilshod Ergashev"}, {"customer_phone", "+998901112233"}, {"amount", 250'000},
                                        {"paid_amount", 50'000}, {"due_date", "2026-12-15"}}})},
            {"supplier_due", Json::array({{{"supplier_name", "Coca-Cola Ichimliklar"}, {"amount", 1'200'000}, {"paid_amount", 0},
                                           {"note", "Ichimliklar partiyasi"}, {"due_date", "2026-12-17"}, {"status", "active"}},
                                          {{"supplier_name", "Navro'z Non"}, {"amount", 650'000}, {"paid_amount", 0}, {"due_date", "2026-12-14"},
                                           {"status", "overdue"}}})},
            {"low_stock", Json::array({{{"id", 104}, {"name", "Shakar 1 kg"}, {"stock", 2}}, {{"id", 106}, {"name", "Tuz 1 kg"}, {"stock", 1}}})},
            {"expiring_soon", expiring()},
            {"recent_sales", Json::array({{{"created_at", "2026-12-15T11:42:00+05:00"}, {"total", 64'000}, {"payment_type", "cash"},
                                           {"items", "Non × 4, Sut 1 l × 2, Qatiq 0.5 l"}},
                                          {{"created_at", "2026-12-15T11:05:00+05:00"}, {"total", 138'000}, {"payment_type", "card"},
                                           {"items", "Guruch (lazer) × 5 kg"}},
                                          {{"created_at", "2026-12-15T10:31:00+05:00"}, {"total", 95'000}, {"payment_type", "debt"},
                                           {"items", "Kungaboqar yog'i 1 l × 3"}, {"customer_name", "Rustam aka"}}})}};
}

// Empties the debt, supplier and recent sales lists but keeps them as present, empty arrays.
// low_stock, expiring_soon and the totals stay as answer() gives them, so the stock lists still
// have rows to show.
Json allClear() {
    Json a = answer();
    for (const char* k : {"overdue", "due_today", "supplier_due", "recent_sales"}) a[k] = Json::array();
    return a;
}

// The owner's shop carries no employee object; cashier() and few() add one with its permissions.
// That object is what separates the two kinds of viewer in these fixtures.
Json owner() { return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}}; }
Json cashier(const char* name) {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"employee", {{"id", 5}, {"name", name}, {"permissions", {"pos", "pos_return", "customers"}}}}};
}

// The setup half of a scene, paired with done(). The session is reset before the shop is set, so
// nothing from an earlier scene carries over. The clock is pinned to kNoon because the fixtures
// hold fixed days: under a running clock, "due today" would drift into overdue.
void as(const Json& shop) {
    Session::reset();
    Session::updateShop(shop);
    clock_::setManual(kNoon, 1'000'000);
}
// Undoes as(): the clock runs again and the session is emptied. Both are global state, so a scene
// that uses as() without done() would leak its shop and its frozen time into the next one.
void done() {
    clock_::reset();
    Session::reset();
}

// Puts the screen in one of three states through preload(): data gives the loaded dashboard, no
// data with an error gives the failed first load, and neither gives the loading state. The state
// is set before the widget is handed back, so the picture doesn't depend on a request.
QWidget* screen(std::optional<Json> data, std::exception_ptr error = {}) {
    auto* s = new DashboardScreen(QStringLiteral("home-1"), nullptr, false);
    s->preload(data ? std::optional<Dashboard>(Dashboard(*data)) : std::nullopt, error);
    return s;
}

// The flag is set before make_exception_ptr, which stores its own copy of e; a later change to e
// would not reach the screen. Passing e by its own type also keeps it an ApiError when it is
// rethrown.
std::exception_ptr offline() {
    ApiError e(QStringLiteral("Internet aloqasi yo'q"));
    e.offline = true;
    return std::make_exception_ptr(e);
}

// These globals are constructed during static initialization, before a QApplication exists, so
// widgets can't be created here. The lambdas postpone that work: the first builds the widget, and
// the next two set up and tidy the global state. The numbers are the picture's height and, last,
// its width.
Register loading(Scene{QStringLiteral("dashboard-loading"), [] { return screen(std::nullopt); }, 700, [] { as(owner()); }, done, 390});
Register failed(Scene{QStringLiteral("dashboard-error"), [] { return screen(std::nullopt, offline()); }, 700, [] { as(owner()); }, done, 390});
Register ownerDay(Scene{QStringLiteral("dashboard-owner"), [] { return screen(answer()); }, 2300, [] { as(owner()); }, done});
// The viewer is a cashier and the answer says so too through sales_visible. The today and week
// figures remain in the JSON, so leaving them out is up to the screen and not a result of missing
// data.
Register hidden(Scene{QStringLiteral("dashboard-sales-hidden"), [] {
                          Json a = answer();
                          a["sales_visible"] = false;
                          // A viewer who may not see sales is sent none.
                          a["recent_sales"] = Json::array();
                          return screen(a);
                      },
                      1900, [] { as(cashier("Dilnoza")); }, done, 390});
// Lowers the goal to 1'500'000, so the same 1'848'000 of revenue is about 123 % of it. Against the
// 2'500'000 of answer() it is about 74 %, which is the unreached case in the owner's scene.
Register employee(Scene{QStringLiteral("dashboard-employee"), [] {
                            Json a = answer();
                            a["daily_goal"] = 1'500'000;
                            return screen(a);
                        },
                        900, [] { as(cashier("Jasur Karimov")); }, done, 390});
// An employee with exactly the given permissions. The list starts as Json::array() and is filled
// one by one, so it is an array for one permission, and for none as well.
Json few(const QStringList& perms, const char* name) {
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 6}, {"name", name}, {"permissions", list}}}};
}

// Uses the unaltered answer(), debts and sales included, with a single permission. Differences
// from the owner's picture therefore come from the session alone.
Register fewPerms(Scene{QStringLiteral("dashboard-employee-few"), [] { return screen(answer()); }, 1500,
                        [] { as(few({"pos_return"}, "Sardor")); }, done, 390});
// The counterpart of the hidden sales scene: debts_visible is false while the overdue, due_today
// and owed_to_me entries are still in the answer. This employee's permissions also differ from
// those of cashier().
Register debtsHidden(Scene{QStringLiteral("dashboard-debts-hidden"), [] {
                               Json a = answer();
                               a["debts_visible"] = false;
                               return screen(a);
                           },
                           1500, [] { as(few({"pos", "suppliers", "inventory"}, "Aziza")); }, done, 390});
// A narrow phone: a stat card's label takes two lines beside one-line neighbours.
Register narrowStats(Scene{QStringLiteral("dashboard-owner-320"), [] { return screen(answer()); }, 2300, [] { as(owner()); }, done, 320});
Register clear(Scene{QStringLiteral("dashboard-all-clear"), [] { return screen(allClear()); }, 1500, [] { as(owner()); }, done, 390});

// The desk arrangement at 1280: the owner's full day, a cashier who may see
// neither sales nor profit, a shop with nothing yet, loading and a failure.
Json wideAnswer() {
    // Extends answer() with the fields the wide scenes add: profit and count for each day, last
    // week's revenue, a debtor count, and longer lists. It works on a fresh copy, so the phone
    // scenes don't see these additions.
    Json a = answer();
    Json w = week();
    // The reference matters, since the two new keys are written into the rows of w. The count
    // divides revenue by 96'000 and drops the fraction: today's 1'848'000 gives 19.25, so 19, the
    // same as today's count in answer(). The profit is 19 % of revenue, rounded to a whole sum.
    for (auto& e : w) {
        e["profit"] = std::round(e["revenue"].get<double>() * 0.19);
        e["count"] = int(e["revenue"].get<double>() / 96'000);
    }
    a["week"] = w;
    // The week() rows add up to 14'858'000, so against 13'400'000 this week is up by about 11 %.
    a["prev_week_revenue"] = 13'400'000;
    // Higher than the ten overdue rows below, so the picture tells the given count apart from the
    // length of the list.
    a["debtors_count"] = 14;
    static const char* kNames[] = {"Rustam aka", "Malika opa", "Sherzod Qodirov", "Gulnora Yusupova", "Bekzod Rahimov",
                                   "Madina Tursunova", "Otabek Nazarov", "Nilufar Karimova", "Anvar Xolmatov", "Dilfuza Saidova"};
    // Runs from the most recent due day, one day late, to the oldest, 43 days late. It is read by
    // the same index as kNames, so both arrays must hold at least as many entries as the loop
    // takes.
    static const char* kDue[] = {"2026-12-14", "2026-12-10", "2026-12-09", "2026-12-06", "2026-12-03",
                                 "2026-11-30", "2026-11-27", "2026-11-21", "2026-11-15", "2026-11-02"};
    Json overdue = Json::array();
    // Ten debtors, with amounts rising from 180'000 to 765'000. Every third one, from the first,
    // has paid 50'000, so paid and unpaid rows mix. The phone's varying part runs from 1234500 to
    // 1244499 and so keeps seven digits.
    for (int i = 0; i < 10; ++i)
        overdue.push_back({{"customer_name", kNames[i]}, {"customer_phone", "+99890" + std::to_string(1234500 + i * 1111)},
                           {"amount", 180'000 + 65'000 * i}, {"paid_amount", i % 3 == 0 ? 50'000 : 0}, {"due_date", kDue[i]}});
    a["overdue"] = overdue;
    // Replaces the two rows of answer() with six that vary the optional keys: with and without a
    // unit, with and without a low_stock_threshold of their own, and one with a stock of zero.
    a["low_stock"] = Json::array({{{"name", "Shakar 1 kg"}, {"stock", 2}, {"unit", "kg"}},
                                  {{"name", "Tuz 1 kg"}, {"stock", 3}},
                                  {{"name", "Makaron \"Makfa\" 400 g"}, {"stock", 0}},
                                  {{"name", "Choy \"Ahmad\" 100 g"}, {"stock", 6}, {"low_stock_threshold", 10}},
                                  {{"name", "Kungaboqar yog'i 1 l"}, {"stock", 4}, {"low_stock_threshold", 3}},
                                  {{"name", "Guruch (lazer) 1 kg"}, {"stock", 1}, {"unit", "kg"}}});
    // Takes a copy, extends it and stores it back below. The added sales are older than the three
    // already there, so the list stays newest first. They have no items key, and one is a mixed
    // payment that names its methods.
    Json recent = a["recent_sales"];
    recent.push_back({{"created_at", "2026-12-15T10:02:00+05:00"}, {"total", 212'500}, {"payment_type", "mixed"}, {"pay_methods", "cash,card"}});
    recent.push_back({{"created_at", "2026-12-15T09:40:00+05:00"}, {"total", 18'000}, {"payment_type", "cash"}});
    recent.push_back({{"created_at", "2026-12-15T09:12:00+05:00"}, {"total", 44'000}, {"payment_type", "card"}});
    // Numbers the rows downwards from 10'482 to 10'477, in step with the newest-first order. The
    // cast to int keeps the subtraction in signed arithmetic.
    for (size_t i = 0; i < recent.size(); ++i) recent[i]["id"] = 10'482 - int(i);
    a["recent_sales"] = recent;
    // Appended in place, as the two earlier suppliers are kept. This row has no due_date and is
    // partly paid, with 300'000 of its 380'000 still open.
    a["supplier_due"].push_back({{"supplier_name", "Oq Oltin Sut"}, {"amount", 380'000}, {"paid_amount", 80'000}, {"status", "active"}});
    return a;
}

// The same data as the stacked scene that follows, at 1280 instead of 900, so the two pictures
// differ only in arrangement. Both need changing when wideAnswer() grows past their heights.
Register wideOwner(Scene{QStringLiteral("dashboard-wide-owner"), [] { return screen(wideAnswer()); }, 1560, [] { as(owner()); }, done, 1280});
// The desk arrangement at its narrowest (the phone chrome's body of a 900 window): the hero
// over the four figure cards, the chart over the low-stock card, every label whole.
Register wideStacked(Scene{QStringLiteral("dashboard-wide-stacked"), [] { return screen(wideAnswer()); }, 2000, [] { as(owner()); }, done, 900});
// Applies the phone scene's two changes to the wide answer. The profit that wideAnswer() adds to
// each day stays in the data here too.
Register wideCashier(Scene{QStringLiteral("dashboard-wide-cashier"), [] {
                               Json a = wideAnswer();
                               a["sales_visible"] = false;
                               a["recent_sales"] = Json::array();
                               return screen(a);
                           },
                           1560, [] { as(cashier("Dilnoza")); }, done, 1280});
Register wideEmpty(Scene{QStringLiteral("dashboard-wide-empty"), [] {
                             // Written from scratch instead of emptied from answer(), so the debt,
                             // stock and sales lists and the daily goal are absent altogether.
                             // This also exercises reading an answer with missing keys.
                             Json a = {{"today", {{"revenue", 0}, {"count", 0}}}, {"week", week(true)}, {"owed_to_me", 0}, {"net", 0},
                                       {"stock_value", 0}, {"products_count", 0}};
                             return screen(a);
                         },
                         900, [] { as(owner()); }, done, 1280});
Register wideLoading(Scene{QStringLiteral("dashboard-wide-loading"), [] { return screen(std::nullopt); }, 700, [] { as(owner()); }, done, 1280});
Register wideError(Scene{QStringLiteral("dashboard-wide-error"), [] { return screen(std::nullopt, offline()); }, 700, [] { as(owner()); }, done, 1280});

// The goal sheet: empty, a typed amount under way, a reached one, saving.
enum class GoalShown { Empty, Typed, Reached, Saving };
// Builds one body for four states. Empty starts from a goal of 0 with an untouched field; the
// others start from 2'500'000. The second figure is today's revenue: a typed 2 500 000 lies above
// 1'848'000 and is still under way, while 1 500 000 lies below it and counts as reached.
QWidget* goalSheet(GoalShown what) {
    auto* body = new GoalSheetBody(what == GoalShown::Empty ? 0 : 2'500'000, 1'848'000, nullptr);
    if (what == GoalShown::Typed || what == GoalShown::Saving) body->field()->setText(QStringLiteral("2 500 000"));
    if (what == GoalShown::Reached) body->field()->setText(QStringLiteral("1 500 000"));
    // Saving is the typed state plus the busy look, so the amount is put in the field first and
    // stays visible while the save is shown.
    if (what == GoalShown::Saving) body->showSaving(true);
    return gallery::onSheetSurface(body, QMargins(0, 12, 0, 16));
}
Register goalEmpty(Scene{QStringLiteral("dashboard-goal-sheet-empty"), [] { return goalSheet(GoalShown::Empty); }, 0, [] { as(owner()); }, done, 390});
Register goalTyped(Scene{QStringLiteral("dashboard-goal-sheet-typed"), [] { return goalSheet(GoalShown::Typed); }, 0, [] { as(owner()); }, done, 390});
Register goalReached(Scene{QStringLiteral("dashboard-goal-sheet-reached"), [] { return goalSheet(GoalShown::Reached); }, 0, [] { as(owner()); }, done, 390});
Register goalSaving(Scene{QStringLiteral("dashboard-goal-sheet-saving"), [] { return goalSheet(GoalShown::Saving); }, 0, [] { as(owner()); }, done, 390});

// The discount sheet: empty, everything ticked, some unticked at 30 %, busy.
enum class DiscShown { Empty, Ticked, Some, Busy };
// Feeds the sheet the same JSON as the dashboard's list, mapped to Product. Ticked makes no
// further call, because the body starts with its products selected; Busy is that same state with
// the busy look on.
QWidget* discSheet(DiscShown what) {
    QList<Product> products;
    if (what != DiscShown::Empty) products = models::mapList<Product>(expiring());
    auto* body = new DiscountBody(products, nullptr);
    if (what == DiscShown::Some) {
        // Flips one row, so a single call unticks product 203 and leaves the other three selected.
        // A second call with the same id would tick it again.
        body->_toggle(203);
        body->setPercent(30);
    }
    if (what == DiscShown::Busy) body->showBusy(true);
    return gallery::onSheetSurface(body, QMargins(0, 12, 0, 16));
}
Register discEmpty(Scene{QStringLiteral("dashboard-discount-empty"), [] { return discSheet(DiscShown::Empty); }, 0, [] { as(owner()); }, done, 390});
Register discTicked(Scene{QStringLiteral("dashboard-discount-ticked"), [] { return discSheet(DiscShown::Ticked); }, 0, [] { as(owner()); }, done, 390});
Register discSome(Scene{QStringLiteral("dashboard-discount-some"), [] { return discSheet(DiscShown::Some); }, 0, [] { as(owner()); }, done, 390});
Register discBusy(Scene{QStringLiteral("dashboard-discount-busy"), [] { return discSheet(DiscShown::Busy); }, 0, [] { as(owner()); }, done, 390});

// The phone's counterpart of the empty desk, but only the sales are gone: debts, suppliers, stock
// lists and recent sales still come from answer().
Register quietWeek(Scene{QStringLiteral("dashboard-week-empty"), [] {
                             Json a = answer();
                             a["week"] = week(true);
                             // Assigning replaces the whole today object and doesn't merge into
                             // it, so profit, cash, card, debt and expenses disappear along with
                             // the old revenue.
                             a["today"] = {{"revenue", 0}, {"count", 0}};
                             a["daily_goal"] = 0;
                             return screen(a);
                         },
                         900, [] { as(owner()); }, done, 390});

// The goal and plan views: tracks, the plan strips of an employee, the hero's
// goal line on the hero's blue, and the prompt.
QWidget* goalViews() {
    // Shared by both plan strips. Of the 45'000'000 plan, 31'180'000 is 69.3 % and 46'200'000 is
    // 102.7 %. The bonus of 924'000 is 2 % of the whole 46'200'000, not of the part above the
    // plan. The percentages are passed in ready-made, so they must be updated with the sums.
    const Json emp = {{"id", 5}, {"name", "Jasur"}};
    const Json plan = {{"plan_amount", 45'000'000}, {"bonus_percent", 2}};
    // Wraps a child in two layers: box gives it padding, and Blue around it paints the background.
    // box itself is a plain QWidget that paints nothing, so the gradient shows through behind the
    // child.
    auto onBlue = [](QWidget* child) {
        auto* box = new QWidget;
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(16, 14, 16, 14);
        lay->addWidget(child);
        struct Blue : QWidget {
            using QWidget::QWidget;
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                // Without this the default pen would stroke a thin outline around the rounded
                // shape.
                p.setPen(Qt::NoPen);
                // The gradient is made from the current rect on each paint, so it keeps spanning
                // the card after a resize.
                p.setBrush(theme::heroGradient(rect()));
                p.drawRoundedRect(QRectF(rect()), 20, 20);
            }
        };
        auto* blue = new Blue;
        auto* outer = new QVBoxLayout(blue);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(box);
        return static_cast<QWidget*>(blue);
    };
    return gallery::sheet({
        {QStringLiteral("track 0 / 45 / 100, pace 60"),
         [] {
             // This lambda is called on the spot, so the three tracks become one widget under a
             // single caption. Animation is turned off for the first track so that a still picture
             // shows its final state.
             auto* w = new QWidget;
             auto* l = new QVBoxLayout(w);
             l->addWidget(new GoalTrack({.percent = 0, .height = 10, .animate = false}));
             l->addWidget(new PlanTrack(45, false, 60.0, std::nullopt, true, true, false));
             l->addWidget(new PlanTrack(100, true, std::nullopt, std::nullopt, false, false, false));
             return w;
         }()},
        {QStringLiteral("plan strip: under way, with a shortfall"),
         new MyPlanStrip(MyKpi(Json{{"employee", emp}, {"plan", plan}, {"net_revenue", 31'180'000}, {"plan_pct", 69.3},
                                    {"carried_shortfall", 1'250'000}}))},
        {QStringLiteral("plan strip: done with a bonus"),
         new MyPlanStrip(MyKpi(Json{{"employee", emp}, {"plan", plan}, {"net_revenue", 46'200'000}, {"plan_pct", 102.7},
                                    {"bonus", {{"total", 924'000}}}}))},
        {QStringLiteral("hero goal line: under way"), onBlue(new GoalHeroLine(1'848'000, 2'500'000, [] {}))},
        {QStringLiteral("hero goal line: reached"), onBlue(new GoalHeroLine(2'740'000, 2'500'000, [] {}))},
        {QStringLiteral("goal prompt"), new GoalBar([] {})},
    });
}

// goalViews is passed as a function and not called here, so its widgets are made when the scene is
// built, after as() has run.
Register goals(Scene{QStringLiteral("dashboard-goal-views"), goalViews, 0, [] { as(owner()); }, done, 390});

} // namespace
