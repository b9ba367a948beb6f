// The expenses screen: a month of records with categories and suggestions,
// filtered by one category, an empty period, at both widths; and the expense
// form as the sheet shows it, for a new record and for an existing one; the
// first load on its way, failed, and without a connection.
#include "gallery.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/expenses/expense_form.h"
#include "screens/expenses/expenses_screen.h"
#include "ui/frames.h"

#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Stands in for the server on the expenses screen: builds month answers as JSON, feeds them or an
// error into a real screen's state, and registers the result as gallery scenes. record makes one
// row, monthAnswer gathers rows into an answer, and screen turns a Shown value into a widget.
// Scenes hold functions, so widgets are built when a scene is run, not at registration. shop must
// have run before a build and done after it, since session and clock are shared by the whole
// process.
Json record(int64_t id, const char* day, const char* cat, int64_t amount, const char* note, bool recurring, const char* by) {
    Json e = {{"id", id}, {"amount", amount}, {"category", cat}, {"spent_at", day}, {"is_recurring", recurring}};
    // A missing note or author is sent as an explicit JSON null, so the key stays present. Row
    // 9109 covers the missing note and row 9105 the missing author.
    e["note"] = note ? Json(note) : Json(nullptr);
    e["created_by_name"] = by ? Json(by) : Json(nullptr);
    return e;
}

// With a category given, items, count and total are narrowed, while by_category and suggestions
// stay those of the full month. For "salary" that leaves row 9106 alone: count 1, total 2 500 000.
Json monthAnswer(const char* only = nullptr) {
    Json items = Json::array({record(9112, "2026-12-17", "transport", 45000, "Chorsu bozoridan tovar olib kelish", false, "Jasur Qodirov"),
                              record(9111, "2026-12-17", "other", 12000, "Choy, shakar", false, "Dilnoza Karimova"),
                              record(9110, "2026-12-16", "utilities", 186000, "Elektr energiyasi, noyabr", true, "Aziz Rahimov"),
                              record(9109, "2026-12-16", "Qo'riqlash xizmati", 150000, nullptr, true, "Aziz Rahimov"),
                              record(9108, "2026-12-15", "ads", 90000, "Instagram reklama", false, "Malika Yusupova"),
                              record(9107, "2026-12-13", "repair", 230000, "Muzlatkich kompressori", false, "Jasur Qodirov"),
                              record(9106, "2026-12-11", "salary", 2500000, "Dilnoza — dekabr avansi", false, "Aziz Rahimov"),
                              record(9105, "2026-12-05", "tax", 420000, "Aylanmadan soliq", false, nullptr)});
    // Written out by hand, largest first, not summed from the rows. A changed amount in items has
    // to be changed here and in the total below as well.
    Json cats = Json::array({{{"category", "salary"}, {"total", 2500000}}, {{"category", "tax"}, {"total", 420000}},
                             {{"category", "repair"}, {"total", 230000}}, {{"category", "utilities"}, {"total", 186000}},
                             {{"category", "Qo'riqlash xizmati"}, {"total", 150000}}, {{"category", "ads"}, {"total", 90000}},
                             {{"category", "transport"}, {"total", 45000}}, {{"category", "other"}, {"total", 12000}}});
    // 3 633 000 is the sum of the eight amounts above and also of the eight category totals.
    Json out = {{"items", items}, {"by_category", cats}, {"suggestions", Json::array({{{"category", "rent"}, {"amount", 3500000}}})},
                {"total", 3633000}, {"count", 8}};
    if (only) {
        Json kept = Json::array();
        double total = 0;
        // The comparison is by text, not by pointer, because the JSON library turns the C string
        // into a value first. e is const, so reading a key that is absent would be undefined;
        // record puts category and amount in its rows.
        for (const Json& e : items)
            if (e["category"] == only) {
                kept.push_back(e);
                total += e["amount"].get<double>();
            }
        out["items"] = kept;
        out["count"] = kept.size();
        out["total"] = total;
    }
    return out;
}

// The session is emptied before the shop is written, so nothing from an earlier scene mixes with
// it.
void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // 17 December 2026, 15:47 in Tashkent.
    clock_::setManual(1'797'504'420'000LL, 1'000'000);
}
// Puts back the running clock and an empty session, so the next scene doesn't inherit this day or
// shop.
void done() {
    clock_::reset();
    Session::reset();
}

// Loading sets nothing on the screen, Failed and Offline set an error, and the other three hand
// over an answer.
enum class Shown { Month, Filtered, Empty, Loading, Failed, Offline };

QWidget* screen(Shown what) {
    auto* s = new ExpensesScreen(false);
    // The loading picture is the fresh screen itself: it has been given neither data nor an error.
    if (what == Shown::Loading) return s;
    if (what == Shown::Failed || what == Shown::Offline) {
        ApiError::Opts o;
        // A failure carries a status and a connection loss carries the offline flag; the two are
        // not set together.
        if (what == Shown::Failed) o.status = 502;
        o.offline = what == Shown::Offline;
        // The state keeps the error as an exception pointer, so it is wrapped without being
        // thrown. It is written straight into the field, hence the explicit rebuild after it; the
        // data path goes through setInfo instead.
        s->state()->_error = std::make_exception_ptr(
            ApiError(what == Shown::Failed ? QStringLiteral("Server javob bermadi (502)") : i18n::t(QStringLiteral("netError")), o));
        s->rebuild();
        return s;
    }
    // The chosen category goes in before the data, so it is already in place when setInfo runs.
    if (what == Shown::Filtered) s->state()->_category = QStringLiteral("salary");
    const Json answer = what == Shown::Empty ? Json{{"items", Json::array()}, {"by_category", Json::array()}, {"total", 0}, {"count", 0}}
                        : what == Shown::Filtered ? monthAnswer("salary")
                                                  : monthAnswer();
    if (what == Shown::Filtered) {
        Json a = answer;
        a["by_category"] = monthAnswer()["by_category"];
        s->state()->setInfo(ExpensesInfo(JsonView(a)));
    } else {
        s->state()->setInfo(ExpensesInfo(JsonView(answer)));
    }
    return s;
}

// The width picks both the suffix and the height. Below 1000 the name ends in "-phone" and
// phoneHeight applies; otherwise it ends in "-desk" and the height is 860 whatever was passed. So
// "expenses-month" at 1280 becomes "expenses-month-desk", 860 high, and at 390
// "expenses-month-phone" with its own 1660.
Scene screenScene(const char* name, Shown what, int width, int phoneHeight) {
    const QString full = QString::fromLatin1(name) + (width < 1000 ? QStringLiteral("-phone") : QStringLiteral("-desk"));
    return Scene{full, [what] { return screen(what); }, width < 1000 ? phoneHeight : 860, shop, done, width};
}

Register month1(screenScene("expenses-month", Shown::Month, 1280, 1500));
Register month2(screenScene("expenses-month", Shown::Month, 390, 1660));
// The width the screen gets in the desk shell beside the rail and the section list.
Register monthShell(Scene{QStringLiteral("expenses-month-in-shell"), [] { return screen(Shown::Month); }, 800, shop, done, 1060});
Register filtered1(screenScene("expenses-filtered", Shown::Filtered, 1280, 900));
Register filtered2(screenScene("expenses-filtered", Shown::Filtered, 390, 900));
Register empty1(screenScene("expenses-empty", Shown::Empty, 1280, 760));
Register empty2(screenScene("expenses-empty", Shown::Empty, 390, 760));
Register loading1(screenScene("expenses-loading", Shown::Loading, 1280, 760));
Register loading2(screenScene("expenses-loading", Shown::Loading, 390, 760));
Register failed1(screenScene("expenses-error", Shown::Failed, 1280, 760));
Register failed2(screenScene("expenses-error", Shown::Failed, 390, 760));
Register offline1(screenScene("expenses-offline", Shown::Offline, 1280, 760));
Register offline2(screenScene("expenses-offline", Shown::Offline, 390, 760));

// Wraps the form in a plain box with margins. The layout makes the form a child of the box, so
// deleting the box deletes the form too.
QWidget* sheet(bool existing) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(20, 16, 20, 20);
    // Left empty for a new record; the form tells the two cases apart by this optional.
    std::optional<Expense> e;
    if (existing) e = Expense(JsonView(record(9109, "2026-12-16", "Qo'riqlash xizmati", 150000, "Kechki qo'riqchi, dekabr", true, "Aziz Rahimov")));
    lay->addWidget(new ExpenseForm(e, {}, false));
    return box;
}

// These two are built without screenScene, so their names get no width suffix.
Register sheetNew(Scene{QStringLiteral("expenses-sheet-new"), [] { return sheet(false); }, 0, shop, done, 390});
Register sheetExisting(Scene{QStringLiteral("expenses-sheet-existing"), [] { return sheet(true); }, 0, shop, done, 390});

} // namespace
