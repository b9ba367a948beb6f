// The employee KPI screen: the narrow list and a seller's detail page, the
// plan editor with its fixed-bonus warning, a month without sellers at both
// widths, the wide layout with a seller selected, loading and a failed first load.
#include "gallery.h"

#include "core/api_error.h"
#include "core/session.h"
#include "screens/kpi/kpi_detail.h"
#include "screens/kpi/kpi_screen.h"

namespace {

using gallery::Register;
using gallery::Scene;

// Builds canned month answers as JSON, feeds them to a real KpiScreen and registers the result at
// a phone width (390) and a desk width (1280). answer() gives the list and info() the detail
// page's plan history, while screen() pushes both into the widget's state far enough for the
// requested picture. Each scene signs in a sample shop first and resets the session afterwards, so
// the scenes share no state beyond that session. The Register objects at the end run when the
// program starts.
Json plan(double amount, double pct, double bonus) { return {{"plan_amount", amount}, {"bonus_percent", pct}, {"plan_bonus", bonus}}; }

Json answer(bool withSellers) {
    Json rows = Json::array();
    if (withSellers) {
        // The figures agree with each other, so change them together: 19,870,000 gross less
        // 240,000 returned is 19,630,000 net, which is also cash, card and debt added up. The
        // bonus is 1.5 % of net, 294,450, with no plan part at 61.3 % of the plan.
        rows.push_back({{"key", "e7"}, {"kind", "employee"}, {"employee_id", 7}, {"name", "Dilnoza Yusupova"}, {"checks", 238},
                        {"gross_revenue", 19'870'000}, {"returned", 240'000}, {"returns_count", 2}, {"returns_processed", 3},
                        {"net_revenue", 19'630'000}, {"avg_check", 82'479}, {"lines", 714}, {"pieces", 1011.5},
                        {"discount_given", 157'000}, {"discounted_checks", 26}, {"cash_sales", 10'796'500}, {"card_sales", 6'870'500},
                        {"debt_sales", 1'963'000}, {"profit", 3'729'700}, {"cost_coverage", 1}, {"shifts_opened", 8}, {"shifts_closed", 8},
                        {"shortage", 0}, {"overage", 0}, {"active_days", 17}, {"last_activity", "2026-12-17T12:42:00Z"},
                        {"plan", plan(32'000'000, 1.5, 300'000)}, {"plan_pct", 61.3}, {"pace_pct", 111.3}, {"expected_to_date", 17'548'000},
                        {"forecast", 35'796'000}, {"bonus", {{"percent_part", 294'450}, {"plan_part", 0}, {"total", 294'450}}}});
        // The row that the detail and editor scenes select by its key. It carries the less happy
        // fields: a shortage, a shortfall carried over and a cost coverage below 1.
        rows.push_back({{"key", "e8"}, {"kind", "employee"}, {"employee_id", 8}, {"name", "Jasur Toshmatov"}, {"checks", 129},
                        {"gross_revenue", 10'880'000}, {"returned", 130'000}, {"returns_count", 1}, {"net_revenue", 10'750'000},
                        {"avg_check", 83'333}, {"lines", 387}, {"pieces", 548.25}, {"discount_given", 86'000}, {"cash_sales", 5'912'500},
                        {"card_sales", 3'762'500}, {"debt_sales", 1'075'000}, {"profit", 2'042'500}, {"cost_coverage", 0.91},
                        {"shifts_opened", 8}, {"shifts_closed", 8}, {"shortage", 35'000}, {"short_shifts", 1}, {"active_days", 16},
                        {"carried_shortfall", 410'000}, {"plan", plan(24'000'000, 1, 200'000)}, {"plan_pct", 44.8}, {"pace_pct", 81.4},
                        {"expected_to_date", 13'161'000}, {"forecast", 19'603'000},
                        {"bonus", {{"percent_part", 107'500}, {"plan_part", 0}, {"total", 107'500}}}});
        // A plan amount of 0 with a percent: the bonus is 2.5 % of 7,140,000, or 178,500, and the
        // row has no plan or pace percentages.
        rows.push_back({{"key", "e10"}, {"kind", "employee"}, {"employee_id", 10}, {"name", "Sardor Aliyev"}, {"checks", 96},
                        {"net_revenue", 7'140'000}, {"gross_revenue", 7'140'000}, {"shifts_opened", 4}, {"shifts_closed", 4},
                        {"shared_shifts", 2}, {"overage", 12'000}, {"active_days", 12}, {"plan", plan(0, 2.5, 0)},
                        {"bonus", {{"percent_part", 178'500}, {"total", 178'500}}}});
    }
    // Added in both cases, so the month without sellers still has one row and a non-zero turnover.
    rows.push_back({{"key", "owner"}, {"kind", "owner"}, {"checks", 68}, {"net_revenue", 5'270'000}, {"gross_revenue", 5'270'000},
                    {"active_days", 17}});
    // The totals are typed in, not summed. With sellers the net is 19,630,000 + 10,750,000 +
    // 7,140,000 + 5,270,000 = 42,790,000 and the bonus 294,450 + 107,500 + 178,500 = 580,450; a
    // changed row needs a changed total.
    return {{"mode", "month"}, {"month", "2026-12"}, {"first_month", "2026-07"}, {"current_month", "2026-12"}, {"is_current", true},
            {"rows", rows},
            {"totals", {{"net_revenue", withSellers ? 42'790'000 : 5'270'000}, {"bonus_total", withSellers ? 580'450 : 0}}}};
}

// The effective plan repeats the plan in row e8, the seller whose page is opened. The history runs
// from newest to oldest, skips months and ends with an all-zero entry.
Json info() {
    return {{"current_month", "2026-12"},
            {"effective", plan(24'000'000, 1, 200'000)},
            {"history", Json::array({{{"month", "2026-12"}, {"plan_amount", 24'000'000}, {"bonus_percent", 1}, {"plan_bonus", 200'000}},
                                     {{"month", "2026-10"}, {"plan_amount", 25'000'000}, {"bonus_percent", 1}, {"plan_bonus", 0}},
                                     {{"month", "2026-08"}, {"plan_amount", 0}, {"bonus_percent", 0}, {"plan_bonus", 0}}})}};
}

enum class Shown { List, Detail, Editor, Empty, Loading, Failed };

QWidget* screen(Shown what) {
    auto* s = new KpiScreen(false);
    // Returned before any answer is set, which is what leaves the screen loading.
    if (what == Shown::Loading) return s;
    if (what == Shown::Failed) {
        // The error is written straight into the state's field, so the screen is rebuilt by hand
        // to show it.
        s->state()->_error = std::make_exception_ptr(ApiError(QStringLiteral("Server javob bermadi")));
        s->rebuild();
        return s;
    }
    s->state()->setAnswer(kpi_screen::Resp(JsonView(answer(what != Shown::Empty))));
    if (what == Shown::Detail || what == Shown::Editor) {
        // The answer has to be in place before the selection, since the key names one of its rows.
        s->state()->select(QStringLiteral("e8"));
        if (auto* d = s->detailState()) {
            d->setInfo(JsonView(info()));
            if (what == Shown::Editor) {
                d->_startEdit();
                // Filled in after _startEdit() so that starting the edit cannot overwrite them. An
                // empty amount beside a fixed bonus of 200 000 is the combination that brings up
                // the warning.
                d->_amount.clear();
                d->_bonus = QStringLiteral("200 000");
                d->_percent = QStringLiteral("1,5");
                s->detail()->rebuild();
            }
        }
    }
    return s;
}

void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
}
void done() { Session::reset(); }

Scene sc(const char* name, Shown what, int width, int height) {
    // Scene takes the height before the two hooks and the width last, the reverse of this
    // function's own order.
    return Scene{QString::fromLatin1(name), [what] { return screen(what); }, height, shop, done, width};
}

Register list(sc("kpi-narrow-list", Shown::List, 390, 1500));
Register detail(sc("kpi-narrow-detail", Shown::Detail, 390, 1900));
Register editor(sc("kpi-narrow-editor", Shown::Editor, 390, 1500));
Register narrowEmpty(sc("kpi-narrow-empty", Shown::Empty, 390, 900));
Register loading(sc("kpi-narrow-loading", Shown::Loading, 390, 700));
Register failed(sc("kpi-narrow-failed", Shown::Failed, 390, 700));
Register wide(sc("kpi-wide-selected", Shown::Detail, 1280, 900));
Register wideEditor(sc("kpi-wide-editor", Shown::Editor, 1280, 1300));
Register wideEmpty(sc("kpi-wide-empty", Shown::Empty, 1280, 800));
Register wideLoading(sc("kpi-wide-loading", Shown::Loading, 1280, 800));

} // namespace
