// The KPI views on their own: the narrow list's cards and the wide grid's
// cards for a seller on pace and behind, a reached plan, a bonus percent
// alone, no plan, a deleted, a blocked and a nameless seller and the owner;
// the two-figure card; the wide detail's ring head at 0 %, part way and full.
#include "gallery.h"

#include "core/i18n.h"
#include "screens/kpi/kpi_cards.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;
using kpi_screen::Row;

// Builds a fixed set of seller rows and shows them through three card widgets, without the KPI
// screen around them. rows() is the shared source: the narrow sheet and the wide grid walk through
// all of it, while the ring heads pick entries by position. The rows are made afresh for each
// picture, and the scenes register no set-up or clean-up of their own.
Row row(Json j) { return Row(JsonView(std::move(j))); }

// The order matters: ringHeads() takes entries 0, 1, 2 and 4 by index, and the first entry is the
// one the card lists treat differently. Add new cases at the end. The string is the caption on a
// sheet, and the wide grid leaves it out.
std::vector<std::pair<QString, Row>> rows() {
    return {
        {QStringLiteral("on pace"),
         row({{"key", "e1"}, {"kind", "employee"}, {"employee_id", 11}, {"name", "Dilnoza Karimova"}, {"checks", 214},
              {"net_revenue", 18'450'000}, {"returned", 120'000}, {"plan", {{"plan_amount", 25'000'000}, {"bonus_percent", 1.5}, {"plan_bonus", 300'000}}},
              {"plan_pct", 73.8}, {"pace_pct", 112.4}, {"expected_to_date", 16'400'000}, {"forecast", 26'300'000},
              {"bonus", {{"percent_part", 276'750}, {"plan_part", 0}, {"total", 276'750}}}})},
        {QStringLiteral("behind"),
         row({{"key", "e2"}, {"kind", "employee"}, {"employee_id", 12}, {"name", "Jasur Qodirov"}, {"checks", 96},
              {"net_revenue", 7'920'000}, {"carried_shortfall", 1'250'000}, {"shortage", 35'000},
              {"plan", {{"plan_amount", 20'000'000}, {"bonus_percent", 1}}}, {"plan_pct", 39.6}, {"pace_pct", 60.3},
              {"expected_to_date", 13'100'000}, {"forecast", 11'900'000}, {"bonus", {{"percent_part", 79'200}, {"total", 79'200}}}})},
        {QStringLiteral("reached"),
         row({{"key", "e3"}, {"kind", "employee"}, {"employee_id", 13}, {"name", "Malika Yusupova"}, {"checks", 288},
              {"net_revenue", 31'200'000}, {"plan", {{"plan_amount", 30'000'000}, {"bonus_percent", 2}, {"plan_bonus", 500'000}}},
              {"plan_pct", 104}, {"pace_pct", 158}, {"expected_to_date", 19'700'000}, {"forecast", 47'500'000},
              {"bonus", {{"percent_part", 624'000}, {"plan_part", 500'000}, {"total", 1'124'000}}}})},
        {QStringLiteral("percent only"),
         row({{"key", "e4"}, {"kind", "employee"}, {"employee_id", 14}, {"name", "Sardor Aliyev"}, {"checks", 41},
              {"net_revenue", 3'150'000}, {"plan", {{"plan_amount", 0}, {"bonus_percent", 2.5}}},
              {"bonus", {{"percent_part", 78'750}, {"total", 78'750}}}})},
        {QStringLiteral("no plan"),
         row({{"key", "e5"}, {"kind", "employee"}, {"employee_id", 15}, {"name", "Nodira Rahimova"}, {"checks", 17}, {"net_revenue", 1'240'000}})},
        {QStringLiteral("deleted"),
         row({{"key", "e6"}, {"kind", "employee"}, {"employee_id", 16}, {"name", "Bekzod Tursunov"}, {"status", "deleted"},
              {"checks", 8}, {"net_revenue", 640'000}, {"plan", {{"plan_amount", 10'000'000}}}, {"plan_pct", 6.4}})},
        {QStringLiteral("blocked"),
         row({{"key", "e7"}, {"kind", "employee"}, {"employee_id", 17}, {"name", "Aziza Nurmatova"}, {"status", "blocked"},
              {"checks", 22}, {"net_revenue", -45'000}, {"returned", 180'000}})},
        {QStringLiteral("nameless"),
         row({{"key", "u1"}, {"kind", "unknown"}, {"employee_id", 23}, {"checks", 3}, {"net_revenue", 210'000}})},
        {QStringLiteral("owner"),
         row({{"key", "owner"}, {"kind", "owner"}, {"checks", 57}, {"net_revenue", 6'830'000}})},
    };
}

QWidget* narrowCards() {
    std::vector<std::pair<QString, QWidget*>> items;
    // The bonus total is a literal equal to the rows' bonuses added up: 276,750 + 79,200 +
    // 1,124,000 + 78,750 = 1,558,700. Changing a bonus in rows() does not change it.
    items.push_back({QStringLiteral("totals"),
                     new DuoPair({i18n::t(QStringLiteral("kpiTotalNet")), i18n::group(69'630'000)},
                                 {i18n::t(QStringLiteral("kpiTotalBonus")), i18n::group(1'558'700), tk().ok}, true)});
    int i = 0;
    // The vector returned by rows() lives until the loop ends, so binding to its elements by
    // reference is valid here.
    for (auto& [name, r] : rows()) {
        // Only the first card gets true for the third argument, so one picture holds both
        // variants. The tap handler does nothing.
        items.push_back({name, new KpiCard(r, true, i == 0, [] {}, i)});
        ++i;
    }
    return gallery::sheet(items);
}

QWidget* wideCards() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(28, 16, 28, 24);
    grid->setSpacing(16);
    int i = 0;
    for (auto& [name, r] : rows()) {
        // Fills two columns row by row: card 3 goes to row 1, column 1, and the ninth card, index
        // 8, sits alone in row 4. The layout hands each card to box as its parent.
        grid->addWidget(new PcKpiCard(r, true, i == 0, [] {}), i / 2, i % 2);
        ++i;
    }
    return box;
}

QWidget* ringHeads() {
    auto list = rows();
    std::vector<std::pair<QString, QWidget*>> items;
    // Made here because no entry of rows() has a plan with nothing sold against it. It differs
    // from "no plan" below, which has no plan object at all.
    items.push_back({QStringLiteral("0 %"), new PcRingHead(row({{"kind", "employee"}, {"name", "Nodira Rahimova"},
                                                                {"plan", {{"plan_amount", 5'000'000}}}, {"plan_pct", 0}}), true)});
    // The ring's fill comes from entries at 73.8 %, 39.6 % and 104 %, so the full one is also past
    // its plan.
    items.push_back({QStringLiteral("part way"), new PcRingHead(list[0].second, true)});
    items.push_back({QStringLiteral("part way, past month"), new PcRingHead(list[1].second, false)});
    items.push_back({QStringLiteral("full"), new PcRingHead(list[2].second, true)});
    items.push_back({QStringLiteral("no plan"), new PcRingHead(list[4].second, true)});
    auto* sheet = gallery::sheet(items);
    // The same 420 as the scene's width, so the heads stay at that width if the sheet is given
    // more room.
    sheet->setMaximumWidth(420);
    return sheet;
}

// The narrow cards use the phone width of the other KPI scenes, 390, and the grid gets 1000 for
// its two columns.
Register narrow(Scene{QStringLiteral("kpi-cards-narrow"), narrowCards, 0, {}, {}, 390});
Register wide(Scene{QStringLiteral("kpi-cards-wide"), wideCards, 0, {}, {}, 1000});
Register heads(Scene{QStringLiteral("kpi-ring-head"), ringHeads, 0, {}, {}, 420});

} // namespace
