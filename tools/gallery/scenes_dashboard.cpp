// The home dashboard: loading, a failed first load, the owner's day, sales
// hidden from a cashier, an employee's card, a week without sales; and the
// goal and plan views on their own.
#include "gallery.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/session.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_views.h"
#include "ui/goal.h"
#include "ui/theme.h"

#include <QDate>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Noon of 2026-12-15 (a Tuesday) in Tashkent.
constexpr int64_t kNoon = 1'797'318'000'000LL;

Json week(bool empty = false) {
    static const double kDays[] = {2'140'000, 1'870'000, 2'560'000, 1'320'000, 2'905'000, 2'215'000, 1'848'000};
    Json w = Json::array();
    const QDate last(2026, 12, 15);
    for (int i = 0; i < 7; ++i)
        w.push_back({{"day", last.addDays(i - 6).toString(Qt::ISODate).toStdString()}, {"revenue", empty ? 0.0 : kDays[i]}});
    return w;
}

Json answer() {
    return {{"today", {{"revenue", 1'848'000}, {"profit", 332'600}, {"net_profit", 247'600}, {"count", 19}, {"cash", 1'120'000},
                       {"card", 594'000}, {"debt", 134'000}, {"expenses", 85'000}}},
            {"week", week()},
            {"daily_goal", 2'500'000},
            {"owed_to_me", 4'350'000},
            {"i_owe", 1'850'000},
            {"net", 2'500'000},
            {"stock_value", 48'600'000}};
}

Json owner() { return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}}; }
Json cashier(const char* name) {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"employee", {{"id", 5}, {"name", name}, {"permissions", {"pos", "pos_return", "customers"}}}}};
}

void as(const Json& shop) {
    Session::reset();
    Session::updateShop(shop);
    clock_::setManual(kNoon, 1'000'000);
}
void done() {
    clock_::reset();
    Session::reset();
}

QWidget* screen(std::optional<Json> data, std::exception_ptr error = {}) {
    auto* s = new DashboardScreen(QStringLiteral("home-1"), nullptr, false);
    s->preload(data ? std::optional<Dashboard>(Dashboard(*data)) : std::nullopt, error);
    return s;
}

std::exception_ptr offline() {
    ApiError e(QStringLiteral("Internet aloqasi yo'q"));
    e.offline = true;
    return std::make_exception_ptr(e);
}

Register loading(Scene{QStringLiteral("dashboard-loading"), [] { return screen(std::nullopt); }, 700, [] { as(owner()); }, done, 390});
Register failed(Scene{QStringLiteral("dashboard-error"), [] { return screen(std::nullopt, offline()); }, 700, [] { as(owner()); }, done, 390});
Register ownerDay(Scene{QStringLiteral("dashboard-owner"), [] { return screen(answer()); }, 900, [] { as(owner()); }, done});
Register hidden(Scene{QStringLiteral("dashboard-sales-hidden"), [] {
                          Json a = answer();
                          a["sales_visible"] = false;
                          return screen(a);
                      },
                      900, [] { as(cashier("Dilnoza")); }, done, 390});
Register employee(Scene{QStringLiteral("dashboard-employee"), [] {
                            Json a = answer();
                            a["daily_goal"] = 1'500'000;
                            return screen(a);
                        },
                        900, [] { as(cashier("Jasur Karimov")); }, done, 390});
Register quietWeek(Scene{QStringLiteral("dashboard-week-empty"), [] {
                             Json a = answer();
                             a["week"] = week(true);
                             a["today"] = {{"revenue", 0}, {"count", 0}};
                             a["daily_goal"] = 0;
                             return screen(a);
                         },
                         900, [] { as(owner()); }, done, 390});

// The goal and plan views: tracks, the plan strips of an employee, the hero's
// goal line on the hero's blue, and the prompt.
QWidget* goalViews() {
    const Json emp = {{"id", 5}, {"name", "Jasur"}};
    const Json plan = {{"plan_amount", 45'000'000}, {"bonus_percent", 2}};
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
                p.setPen(Qt::NoPen);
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

Register goals(Scene{QStringLiteral("dashboard-goal-views"), goalViews, 0, [] { as(owner()); }, done, 390});

} // namespace
