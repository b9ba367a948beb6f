// The staff page: loading, empty, the tiles and the desk table with its pane,
// the add form with a refusal; the employee card with its PIN shown.
#include "gallery.h"

#include "core/session.h"
#include "screens/profile/employees_view.h"
#include "screens/profile/staff_card.h"
#include "screens/profile/staff_perm_editor.h"

namespace {

using gallery::Register;
using gallery::Scene;

// Starting from Json::array() makes an empty list come out as [] and not as null.
Json keys(std::initializer_list<const char*> list) {
    Json a = Json::array();
    for (const char* k : list) a.push_back(k);
    return a;
}

// The presets grow by inclusion: cashier has 2 keys, seller 5, senior 7, and manager all 11 of the
// three groups (4 + 4 + 3). A key added to a group needs adding to manager as well if it is still
// to mean everything.
Json catalogue() {
    return {{"groups", Json::array({{{"group", "sales"}, {"keys", keys({"pos", "pos_debt", "pos_discount", "pos_return"})}},
                                    {{"group", "stock"}, {"keys", keys({"stock", "inventory", "intake", "price_edit"})}},
                                    {{"group", "other"}, {"keys", keys({"reports", "dashboard_sales", "settings"})}}})},
            {"presets", {{"cashier", keys({"pos", "pos_debt"})},
                         {"seller", keys({"pos", "pos_debt", "pos_discount", "pos_return", "stock"})},
                         {"senior", keys({"pos", "pos_debt", "pos_discount", "pos_return", "stock", "inventory", "intake"})},
                         {"manager", keys({"pos", "pos_debt", "pos_discount", "pos_return", "stock", "inventory", "intake",
                                           "price_edit", "reports", "dashboard_sales", "settings"})}}}};
}

// Each row covers a different case. Employee 7 has exactly the seller keys and 8 the cashier keys;
// 9 is inactive, with a single key that matches no preset; 11 has no permissions key at all.
Json employees() {
    return Json::array({{{"id", 7}, {"name", "Dilnoza Yusupova"}, {"pin", "1234"}, {"is_active", true},
                         {"permissions", keys({"pos", "pos_debt", "pos_discount", "pos_return", "stock"})}},
                        {{"id", 8}, {"name", "Jasur Toshmatov"}, {"pin", "2580"}, {"is_active", true},
                         {"permissions", keys({"pos", "pos_debt"})}},
                        {{"id", 9}, {"name", "Malika Ergasheva"}, {"pin", "1470"}, {"is_active", false},
                         {"permissions", keys({"pos"})}},
                        {{"id", 11}, {"name", "Bekzod Karimov"}, {"pin", "4826"}, {"is_active", true}}});
}

void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"phone", "+998901234567"}, {"staff_notify", 1}});
}
void done() { Session::reset(); }

enum class Page { Loading, Empty, List, Form };

// Puts the page together by writing its state directly. Loading changes nothing, Empty only marks
// the load as finished, and List and Form share the filled staff, with Form adding the open form
// on top.
QWidget* page(Page what) {
    auto* p = new EmployeesView;
    EmployeesState* st = p->state();
    // The catalogue is a temporary that lives to the end of this declaration, so cat has to be
    // complete by then.
    const PermCatalog cat{JsonView(catalogue())};
    switch (what) {
    case Page::Loading: break;
    case Page::Empty: st->_loaded = true; break;
    case Page::List:
    case Page::Form:
        st->_loaded = true;
        // The presets are stored before the employees are added, so both are in place when the
        // page is brought up to date.
        st->_presets = cat.presets();
        for (const Json& e : employees()) st->_employees << Employee(JsonView(e));
        // One sign-in with a name and an older one whose name is null, so the list has to show an
        // entry without an employee.
        st->_logins << EmployeeLogin(JsonView(Json{{"employee_name", "Dilnoza Yusupova"}, {"created_at", "2026-12-17T08:55:00+05:00"}}))
                    << EmployeeLogin(JsonView(Json{{"employee_name", nullptr}, {"created_at", "2026-12-15T18:40:00+05:00"}}));
        if (what == Page::Form) {
            st->_formOpen = true;
            st->nameText = QStringLiteral("Sardor Aliyev");
            // This is the PIN employee 8 already has, which is what the refusal below says. Change
            // the two together.
            st->pinText = QStringLiteral("2580");
            st->_error = QStringLiteral("Bu PIN boshqa xodimda bor, boshqasini tanlang");
        }
        break;
    }
    // Comes last and for every case, so the catalogue is handed over once the state is as it
    // should be shown.
    p->preload(cat);
    return p;
}

Register loading(Scene{QStringLiteral("staff-loading"), [] { return page(Page::Loading); }, 700, shop, done, 390});
Register empty(Scene{QStringLiteral("staff-empty"), [] { return page(Page::Empty); }, 800, shop, done});
Register tiles(Scene{QStringLiteral("staff-tiles"), [] { return page(Page::List); }, 1000, shop, done, 390});
Register table(Scene{QStringLiteral("staff-desk"), [] { return page(Page::List); }, 1000, shop, done, 1440});
Register form(Scene{QStringLiteral("staff-form-error"), [] { return page(Page::Form); }, 1200, shop, done});

// Opens the card of the first employee, the one with the seller keys. The PIN is turned over
// through the state's own switch, so calling it a second time would be expected to undo it.
QWidget* card(bool shown) {
    auto* c = new EmployeeCardPage(Employee(JsonView(employees()[0])), QStringLiteral("+998901234567"), false);
    if (shown) c->state()->flipPin();
    // The page may have no editor, hence the check; when there is one it gets the catalogue
    // straight away.
    if (PermissionEditor* ed = c->editor()) ed->preload(PermCatalog(JsonView(catalogue())));
    return c;
}

Register cardShown(Scene{QStringLiteral("staff-card-pin"), [] { return card(true); }, 1500, shop, done});

} // namespace
