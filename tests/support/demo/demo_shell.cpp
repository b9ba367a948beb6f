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
}

} // namespace support::demo
