// The demo's answers behind the main window's chrome (the announcements and
// the unread count come with the notifications inbox).
#include "support/demo/demo.h"
#include "support/stub_service.h"

namespace support::demo {

void installShell(StubService& s, const StatePtr&) {
    s.onJson("GET", "/public/support", {{"phone", "+998712005050"}, {"telegram", "zelmora_yordam"}});
    s.onJson("GET", "/shifts/current",
             {{"shift", {{"id", 118}, {"status", "open"}, {"opened_at", "2026-12-15T08:05:00+05:00"},
                         {"opened_by_name", "Dilnoza Karimova"}, {"opening_cash", 500000}, {"expected_cash", 2350000},
                         {"sales_count", 14}, {"sales_total", 1850000}}}});
    // The owner's group: the main shop and two branches, the signed-in one among them, for the branch chip of the POS desk.
    s.onJson("GET", "/me/branches",
             {{"current_id", 1},
              {"can_create", true},
              {"max_branches", 5},
              {"shops", Json::array({
                            {{"id", 1}, {"name", "Baraka do'koni"}, {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
                             {"is_main", false}, {"current", true}, {"employees", 3}, {"pending_transfers", 0}},
                            {{"id", 4}, {"name", "Baraka savdo"}, {"address", "Toshkent, Yunusobod 4-mavze, 21-uy"},
                             {"is_main", true}, {"current", false}, {"employees", 2}, {"pending_transfers", 1}},
                            {{"id", 7}, {"name", "Baraka Samarqand"}, {"address", "Samarqand, Registon ko'chasi, 5-uy"},
                             {"is_main", false}, {"current", false}, {"employees", 1}, {"pending_transfers", 0}},
                        })}});
}

} // namespace support::demo
