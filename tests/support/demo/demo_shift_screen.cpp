// The demo shop's older closed shifts, for the shift screen's history: two
// weeks of evenings with shortages, surpluses, exact counts and the notes the
// sellers left. They follow the two most recent closed shifts of the desk's
// shift book.
#include "support/demo/demo.h"

namespace support::demo {

namespace {

// Holds only the raw figures of one shift; the expected cash and the difference are worked out
// later. One name serves as both opener and closer, and a null note means none was left. The eight
// amounts are filled by position and share a type, so a swapped pair still compiles.
struct Past {
    int64_t id;
    const char* day;  // yyyy-mm-dd
    const char* opened;
    const char* closed;
    const char* by;
    int64_t opening, cashSales, debtPaid, refunded, expenses, salesCount, salesTotal, counted;
    const char* note;
};

// Kept newest first, and the reply keeps this order.
const Past kPast[] = {
    {115, "2026-12-12", "08:05", "21:20", "Dilnoza Karimova", 400000, 1460000, 210000, 0, 40000, 13, 1720000, 2040000, "Mijozga qaytim ortiqcha berildi"},
    {114, "2026-12-11", "08:00", "21:05", "Jasur Qodirov", 400000, 1120000, 0, 18000, 0, 10, 1290000, 1505000, "Ulgurji xaridor yaxlitlab to'ladi"},
    {113, "2026-12-10", "08:10", "21:30", "Dilnoza Karimova", 450000, 1380000, 95000, 0, 60000, 12, 1610000, 1865000, nullptr},
    {112, "2026-12-09", "08:00", "20:55", "Jasur Qodirov", 400000, 990000, 0, 0, 25000, 9, 1180000, 1362000, "Kassada 3 000 yetmadi, tekshirildi"},
    {111, "2026-12-08", "08:15", "21:10", "Malika Yusupova", 400000, 1250000, 120000, 30000, 0, 11, 1430000, 1740000, nullptr},
    {110, "2026-12-07", "08:00", "21:40", "Dilnoza Karimova", 500000, 1710000, 0, 0, 85000, 15, 2010000, 2126000, "Non uchun chek olinmadi"},
    {109, "2026-12-06", "08:05", "21:15", "Malika Yusupova", 400000, 1040000, 60000, 0, 0, 10, 1230000, 1500000, nullptr},
    {108, "2026-12-05", "08:00", "21:00", "Jasur Qodirov", 400000, 1190000, 0, 12000, 20000, 11, 1400000, 1560000, "Tanga yetishmadi"},
};

// For example "2026-12-12" and "08:05" give "2026-12-12T08:05:00+05:00". One day serves for
// opening and closing, so a shift here cannot run past midnight.
std::string at(const char* day, const char* time) { return std::string(day) + "T" + time + ":00+05:00"; }

} // namespace

Json shiftScreenPastShifts() {
    Json out = Json::array();
    for (const Past& p : kPast) {
        // Only money that passed through the drawer counts, so "sales_total" stays out. Shift 112:
        // 400000 + 990000 - 25000 = 1365000 expected, 1362000 counted, a difference of -3000,
        // which its note repeats. Shift 113 comes out at exactly 0. When a figure is changed,
        // check the sign against the note.
        const int64_t expected = p.opening + p.cashSales + p.debtPaid - p.refunded - p.expenses;
        Json s = {{"id", p.id},
                  {"status", "closed"},
                  {"opened_at", at(p.day, p.opened)},
                  {"opened_by_name", p.by},
                  {"closed_at", at(p.day, p.closed)},
                  {"closed_by_name", p.by},
                  {"opening_cash", p.opening},
                  {"cash_sales", p.cashSales},
                  {"debt_paid", p.debtPaid},
                  {"refunded", p.refunded},
                  {"expenses", p.expenses},
                  {"expected_cash", expected},
                  {"counted_cash", p.counted},
                  {"difference", p.counted - expected},
                  {"sales_count", p.salesCount},
                  {"sales_total", p.salesTotal}};
        // Without a note the key is left out and not sent as null.
        if (p.note) s["note"] = p.note;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace support::demo
