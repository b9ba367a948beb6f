// The cash shift screen in both layouts: no shift, a shift open, a count
// typed short, over and exact, the failed first load; and the shift history
// with each filter and empty.
#include "gallery.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/shift/shift_history.h"
#include "screens/shift/shift_screen.h"

namespace {

using gallery::Register;
using gallery::Scene;

// The amounts agree with each other: 500 000 opening + 1 640 000 cash sales + 320 000 debt paid -
// 42 000 refunded - 68 000 expenses = 2 350 000 expected. Nothing here computes that sum, so a
// change to one figure has to be carried into expected_cash, and then into the counts typed in
// screen().
Json openShift() {
    return {{"id", 118},
            {"status", "open"},
            {"opened_at", "2026-12-17T08:05:00+05:00"},
            {"opened_by_name", "Dilnoza Karimova"},
            {"opening_cash", 500000},
            {"cash_sales", 1640000},
            {"debt_paid", 320000},
            {"refunded", 42000},
            {"expenses", 68000},
            {"expected_cash", 2350000},
            {"sales_count", 14},
            {"sales_total", 1850000}};
}

// The difference is counted less expected, so a shortage is negative: 1 880 000 - 1 885 000 = -5
// 000 for shift 117.
Json closed(int64_t id, const char* day, const char* by, double expected, double counted, const char* note = nullptr) {
    Json s = {{"id", id},
              {"opened_at", std::string(day) + "T08:00:00+05:00"},
              {"closed_at", std::string(day) + "T21:15:00+05:00"},
              {"closed_by_name", by},
              {"expected_cash", expected},
              {"counted_cash", counted},
              {"difference", counted - expected},
              {"sales_count", 11},
              {"sales_total", 1520000}};
    // Without a note the key is left out altogether rather than stored as null.
    if (note) s["note"] = note;
    return s;
}

// Two shifts of each kind, newest first: 117 and 113 are short (-5 000, -3 000), 115 and 114 are
// over (+10 000, +3 000), 116 and 112 are exact. Each filter scene below therefore has rows to
// show; 114 is the one with a difference but no note.
QList<Shift> history() {
    const Json list = Json::array({closed(117, "2026-12-16", "Dilnoza Karimova", 1885000, 1880000, "5 000 non oldim, chekini yo'qotdim"),
                                   closed(116, "2026-12-15", "Jasur Qodirov", 1368000, 1368000),
                                   closed(115, "2026-12-14", "Dilnoza Karimova", 2030000, 2040000, "Mijozga qaytim ortiqcha berildi"),
                                   closed(114, "2026-12-13", "Malika Yusupova", 1502000, 1505000),
                                   closed(113, "2026-12-12", "Jasur Qodirov", 1365000, 1362000, "Kassada 3 000 yetmadi, tekshirildi"),
                                   closed(112, "2026-12-11", "Dilnoza Karimova", 1740000, 1740000)});
    QList<Shift> out;
    for (const Json& j : list) out << Shift(JsonView(j));
    return out;
}

// Session and the clock are shared by the whole program, so this starts from a reset Session and
// done() puts both back for the next scene.
void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // 17 December, 15:47 in Tashkent: the shift has run 7 h 42 min.
    clock_::setManual(1'797'504'420'000LL, 1'000'000);
}
void done() {
    clock_::reset();
    Session::reset();
}

enum class Shown { None, Open, Short, Over, Exact, Failed };

// Builds the page from state written by hand instead of a load. The fields are filled first and
// rebuild() comes last, so the one final build sees all of them together.
ShiftScreen* screen(Shown what) {
    auto* s = new ShiftScreen(false);
    ShiftScreenState* st = s->state();
    st->_loading = false;
    st->_history = history();
    // A failed first load has nothing to fall back on, so the history set just above is emptied
    // again and no shift is set.
    if (what == Shown::Failed) {
        st->_history.clear();
        st->_error = std::make_exception_ptr(ApiError(i18n::t(QStringLiteral("netError")), ApiError::Opts{.offline = true}));
    }
    if (what != Shown::None && what != Shown::Failed) st->_shift = Shift(JsonView(openShift()));
    // The typed counts are measured against the expected 2 350 000 of openShift(): 2 340 000 is 10
    // 000 short, 2 362 000 is 12 000 over and 2 350 000 is exact. Only the short count gets a
    // note.
    if (what == Shown::Short) {
        st->setCountedText(QStringLiteral("2 340 000"));
        st->setNoteText(QStringLiteral("Qaytim ikki marta berildi"));
    }
    if (what == Shown::Over) st->setCountedText(QStringLiteral("2 362 000"));
    if (what == Shown::Exact) st->setCountedText(QStringLiteral("2 350 000"));
    s->rebuild();
    return s;
}

// The width picks both the name's ending and the height. Below 1000 the scene is "-phone" and
// phoneHeight high; otherwise it is "-desk" and 820 high, and phoneHeight is ignored. So
// "shift-screen-open" with 940 gives a 940 high phone scene at 390 and an 820 high desk scene at
// 1280.
Scene screenScene(const char* name, Shown what, int phoneHeight, int width) {
    const QString full = QString::fromLatin1(name) + (width < 1000 ? QStringLiteral("-phone") : QStringLiteral("-desk"));
    // The lambda keeps its own copy of what, since it is called after this function has returned.
    return Scene{full, [what] { return screen(what); }, width < 1000 ? phoneHeight : 820, shop, done, width};
}

// These objects are constructed during static initialisation, when a QApplication can't be counted
// on. Each scene therefore carries a function that makes the widget later, never the widget
// itself.
Register none1(screenScene("shift-screen-none", Shown::None, 760, 1280));
Register none2(screenScene("shift-screen-none", Shown::None, 760, 390));
Register open1(screenScene("shift-screen-open", Shown::Open, 940, 1280));
Register open2(screenScene("shift-screen-open", Shown::Open, 940, 390));
Register short1(screenScene("shift-screen-short", Shown::Short, 1000, 1280));
Register short2(screenScene("shift-screen-short", Shown::Short, 1000, 390));
Register over1(screenScene("shift-screen-over", Shown::Over, 1000, 1280));
Register over2(screenScene("shift-screen-over", Shown::Over, 1000, 390));
Register exact1(screenScene("shift-screen-exact", Shown::Exact, 940, 1280));
Register exact2(screenScene("shift-screen-exact", Shown::Exact, 940, 390));
Register failed(screenScene("shift-screen-failed", Shown::Failed, 760, 390));

// The filter is set on the page's state after the rows are in, so the page does its own filtering
// of the full history; empty swaps the rows for none.
ShiftHistoryPage* historyPage(const QString& filter, bool empty = false) {
    auto* p = new ShiftHistoryPage(empty ? QList<Shift>{} : history());
    p->state()->setFilter(filter);
    return p;
}

Register all(Scene{QStringLiteral("shift-history-all"), [] { return historyPage({}); }, 900, shop, done, 390});
Register shortOnes(Scene{QStringLiteral("shift-history-short"), [] { return historyPage(QStringLiteral("short")); }, 640, shop, done, 390});
Register overOnes(Scene{QStringLiteral("shift-history-over"), [] { return historyPage(QStringLiteral("over")); }, 560, shop, done, 390});
Register emptyList(Scene{QStringLiteral("shift-history-empty"), [] { return historyPage({}, true); }, 560, shop, done, 390});

} // namespace
