// The staff page, the permission editor and the employee card: role labels
// against the presets, the add form's refusals and bodies, the notice switch,
// each load failing alone, the widths the layouts switch at, the desk title
// and pane; the editor's selection rules and save; the card's PIN, block and
// delete while busy, a declined question and back; the tour's hooks; and the
// owner's road through the demo service.
#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/offline_cache.h"
#include "core/session.h"
#include "screens/profile/employees_view.h"
#include "screens/profile/profile_widgets.h"
#include "screens/profile/staff_card.h"
#include "screens/profile/staff_perm_editor.h"
#include "screens/profile/staff_state.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/page_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

using support::RecordedRequest;
using support::StubReply;

namespace {

// Stub answer for the permission catalogue. The four presets grow by steps, with two, three, four
// and five keys, so no two hold the same set and a match on the whole set gives one role. Tests
// count on these sizes: oneLoadFails expects four presets, and the pane tests look for a switch
// for pos_return and toggle reports, which must therefore stay in a group.
Json staffCatalogue() {
    return {{"groups", Json::array({{{"group", "sales"}, {"keys", Json::array({"pos", "pos_debt", "pos_return"})}},
                                    {{"group", "other"}, {"keys", Json::array({"reports", "dashboard_sales"})}}})},
            {"presets", {{"cashier", Json::array({"pos", "pos_debt"})},
                         {"seller", Json::array({"pos", "pos_debt", "pos_return"})},
                         {"senior", Json::array({"pos", "pos_debt", "pos_return", "reports"})},
                         {"manager", Json::array({"pos", "pos_debt", "pos_return", "reports", "dashboard_sales"})}}}};
}

// Builds one employee as the service sends it. Null perms leave the permissions key out, which is
// a different case from an empty list, while a null pin is written as a JSON null, so a test that
// needs the key missing has to erase it. The default keys equal the cashier preset, so an employee
// made without perms shows that role.
Json person(int64_t id, const char* name, bool active, Json perms = Json::array({"pos", "pos_debt"}), Json pin = "1234") {
    Json e = {{"id", id}, {"name", name}, {"is_active", active}, {"pin", pin}};
    if (!perms.is_null()) e["permissions"] = perms;
    return e;
}

// Three cases in a fixed order: an active employee with the cashier keys, an active one whose
// single key matches no preset, and a blocked one without a permissions key. Row indexes, ids 7 to
// 9 and texts such as "3 xodim · 2 faol" in the tests depend on this order and content.
Json staffList() {
    return Json::array({person(7, "Dilnoza Yusupova", true), person(8, "Jasur Toshmatov", true, Json::array({"pos"})),
                        person(9, "Malika Ergasheva", false, Json())});
}

Employee emp(const Json& j) { return Employee(JsonView(j)); }

using Window = support::PageWindow<EmployeesView>;

// Runs the task; the flag is set once it has ended, so that a test waits on that and not on time.
std::shared_ptr<bool> started(QCoro::Task<void>&& task) {
    // The flag is shared because the detached coroutine and the test each hold it: a failed check
    // can end the test while the task is still running, and the late write must still have
    // somewhere to go.
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes the task and the flag as parameters. Parameters are
    // copied or moved into the coroutine frame, whereas captures live in the lambda object, which
    // is gone once this function returns.
    auto wrap = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    };
    async::detach(wrap(std::move(task), done), QStringLiteral("test task"));
    return done;
}

// Returns the first visible widget of that name, or null. A plain search by name could also return
// a widget that has been replaced or belongs to a hidden page; isVisible is true only when the
// ancestors are shown too.
template <class T = QWidget>
T* shownIn(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

// Each test starts its own stub service through signIn or the demo start, unless it needs none.
// Tests that check texts or selection rules build the state or the widget directly; the others
// open a real page in a window and wait on conditions, since answers and rebuilds arrive through
// the event loop.
class TstStaff : public QObject, public support::ServiceFixture {
    Q_OBJECT

    bool signIn(Json shop = Json{{"id", 1}, {"name", "Baraka do'koni"}, {"phone", "+998901234567"}}) {
        // Routes are registered before the login, so that whatever the session or a page asks for
        // already has an answer. A test that wants another answer registers the same route again
        // after signIn, and the later one counts.
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", shop);
        stub->onJson("PATCH", "/me", shop);
        stub->onJson("GET", "/employees", staffList());
        // The second sign-in has a null employee name. It still counts as an entry: oneLoadFails
        // expects two sign-ins.
        stub->onJson("GET", "/employees/logins", Json::array({{{"employee_name", "Dilnoza Yusupova"}, {"created_at", "2026-12-17T08:55:00+05:00"}},
                                                                {{"employee_name", nullptr}, {"created_at", "2026-12-16T09:00:00+05:00"}}}));
        stub->onJson("GET", "/employees/permissions", staffCatalogue());
        Session::init();
        support::await(Session::loginSuccess("tok-1", shop));
        // Drops what the login has sent so far. A read started by the login can still arrive
        // afterwards, so later checks filter by method and path instead of counting all requests.
        stub->clearRequests();
        return true;
    }
    static bool loaded(Window& w) {
        // Waits for the end of loading, not for its success: _loaded also becomes true when one of
        // the three requests has failed, which oneLoadFails relies on.
        return support::spinUntil([&] { return w.page->state()->_loaded; });
    }
    static QString bodyOf(const std::vector<RecordedRequest>& rs) {
        // Takes the last matching request. With none recorded the result is an empty string, so a
        // comparison with an expected body fails cleanly instead of reading past the end of an
        // empty vector.
        return rs.empty() ? QString() : QString::fromStdString(rs.back().body);
    }

private slots:
    // QtTest runs init and cleanup around each data row, not just around each test function, so
    // the rows of one table start from the same state.
    void init() { support::resetAll(); }
    void cleanup() { stopService(50); }

    // ---- rules ---------------------------------------------------------------

    void roles_data() {
        QTest::addColumn<Json>("presets");
        QTest::addColumn<Json>("keys");  // null: no permissions key
        QTest::addColumn<QString>("role");
        // Rows compare sets of keys in both directions: order and repeats do not matter, but one
        // key too many or too few gives no role. For example pos, pos, pos_debt is the set of two
        // that cashier lists, while pos, pos_return lacks pos_debt and matches nothing.
        const Json p = staffCatalogue()["presets"];
        QTest::newRow("the preset's keys") << p << Json::array({"pos", "pos_debt", "pos_return"}) << "Sotuvchi";
        QTest::newRow("another order") << p << Json::array({"pos_return", "pos", "pos_debt"}) << "Sotuvchi";
        QTest::newRow("a key more") << p << Json::array({"pos", "pos_debt", "pos_return", "ai"}) << "";
        QTest::newRow("a key less") << p << Json::array({"pos", "pos_return"}) << "";
        QTest::newRow("repeated keys count once") << p << Json::array({"pos", "pos", "pos_debt"}) << "Kassir";
        Json same = p;
        // Senior now lists the same five keys as manager, so both match an employee who holds all
        // five. The expected label is that of senior, which stands before manager among the
        // presets.
        same["senior"] = p["manager"];
        QTest::newRow("equal presets: the earlier names it") << same << p["manager"] << "Katta sotuvchi";
        QTest::newRow("no catalogue") << Json::object() << Json::array({"pos", "pos_debt"}) << "";
        QTest::newRow("no keys") << p << Json() << "";
        QTest::newRow("an empty list matches an empty preset")
            << Json{{"cashier", Json::array()}} << Json::array() << "Kassir";
        // The key set matches the preset exactly, yet there is no role label for the name "owner",
        // so the result is no role and not the raw preset name.
        QTest::newRow("an unknown preset names nothing")
            << Json{{"owner", Json::array({"pos"})}} << Json::array({"pos"}) << "";
    }
    void roles() {
        QFETCH(Json, presets);
        QFETCH(Json, keys);
        QFETCH(QString, role);
        // The presets go through PermCatalog as a service answer would, so a row with no presets
        // at all also covers the reading of an empty catalogue.
        const PermCatalog cat(JsonView(Json{{"presets", presets}}));
        const auto got = employees_view::roleOf(emp(person(1, "A", true, keys)), cat.presets());
        QCOMPARE(got.value_or(QString()), role);
    }

    void texts() {
        // The letter comes from the trimmed name and is put in upper case; a name of blanks only
        // gives a question mark, so the avatar is not left empty.
        QCOMPARE(employees_view::avatarLetter("  dilnoza "), QString("D"));
        QCOMPARE(employees_view::avatarLetter("   "), QString("?"));
        // A letter with a combining mark is one character to the reader.
        QCOMPARE(employees_view::avatarLetter(QString::fromUtf8("e\u0301mil")), QString::fromUtf8("E\u0301"));
        QCOMPARE(employees_view::_groupLabel(""), QString());
        QCOMPARE(employees_view::_groupLabel("sales"), QString("SAVDO"));
        // A group without a translation shows its text key in capitals, built from the group name,
        // so "7" gives PERMGROUP7. An empty group name gives no label at all.
        QCOMPARE(employees_view::_groupLabel("7"), QString("PERMGROUP7"));
        // Badly typed groups are read as far as possible. The number 7.0 becomes "7" without a
        // decimal part, and the keys "a", null, 5 become "a" and "5": null is dropped and a number
        // turned into text. The second group has no name, and its keys are not a list, so both
        // results are empty.
        const PermCatalog cat(JsonView(Json{{"groups", Json::array({{{"group", 7.0}, {"keys", Json::array({"a", nullptr, 5})}},
                                                                    {{"keys", "not a list"}}})}}));
        QCOMPARE(employees_view::groupName(cat.groups()[0]), QString("7"));
        QCOMPARE(employees_view::groupKeys(cat.groups()[0]), QStringList({"a", "5"}));
        QCOMPARE(employees_view::groupName(cat.groups()[1]), QString());
        QCOMPARE(employees_view::groupKeys(cat.groups()[1]), QStringList());
        QList<Employee> list;
        for (const Json& e : staffList()) list << emp(e);
        QCOMPARE(employees_view::deskSubtitle(list), QString("3 xodim · 2 faol"));
        I18n::setLang("ru");
        QCOMPARE(employees_view::deskSubtitle(list), QString("3 сотрудн. · 2 активн."));
        // Russian takes three forms by number: 1 право, 3 права, 12 прав. Twelve is the telling
        // case, because it ends in 2 and would take the form of 3 if only the last digit were
        // looked at.
        QCOMPARE(employees_view::countUnit(1), QString("право"));
        QCOMPARE(employees_view::countUnit(3), QString("права"));
        QCOMPARE(employees_view::countUnit(12), QString("прав"));
        I18n::setLang("uz_cyrl");
        QCOMPARE(employees_view::countUnit(12), QString("та"));
    }

    // ---- the add form --------------------------------------------------------

    void addRefused_data() {
        // The rule is a name that is not blank and a PIN of exactly four digits from 0 to 9. The
        // line break row fails if a pattern's end anchor accepts a final newline, and the last row
        // fails if any Unicode digit is let through.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pin");
        QTest::newRow("blank name") << "   " << "1234";
        QTest::newRow("three digits") << "Ali" << "123";
        QTest::newRow("five digits") << "Ali" << "12345";
        QTest::newRow("a blank before the PIN") << "Ali" << " 1234";
        QTest::newRow("a letter") << "Ali" << "12a4";
        QTest::newRow("a line break after") << "Ali" << "1234\n";
        QTest::newRow("other digits") << "Ali" << QString::fromUtf8("١٢٣٤");
    }
    void addRefused() {
        QFETCH(QString, name);
        QFETCH(QString, pin);
        QVERIFY(signIn());
        // The state is used without a page and its texts are set directly. The page's PIN field
        // filters what is typed, so values such as "12a4" could not reach the rule through it.
        EmployeesState st(nullptr);
        st._presets = PermCatalog(JsonView(staffCatalogue())).presets();
        st.nameText = name;
        st.pinText = pin;
        support::await(st._add());
        QCOMPARE(st._error, i18n::t("pinRequired"));
        QVERIFY(!st._busy);
        // The refusal happens before anything is sent: the error is set, the busy flag is down and
        // the service has seen no POST.
        QVERIFY(stub->requestsTo("POST", "/employees").empty());
    }

    void addBody_data() {
        QTest::addColumn<bool>("catalogue");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("body");
        QTest::newRow("the chosen preset's keys") << true << "cashier"
                                                  << R"({"name":"Sardor Aliyev","pin":"0427","permissions":["pos","pos_debt"]})";
        // With the catalogue missing, the keys of the chosen preset are unknown. The body then has
        // no permissions key at all; an empty list would instead say that the new employee may do
        // nothing.
        QTest::newRow("no catalogue: the service decides") << false << "seller" << R"({"name":"Sardor Aliyev","pin":"0427"})";
    }
    void addBody() {
        QFETCH(bool, catalogue);
        QFETCH(QString, preset);
        QFETCH(QString, body);
        QVERIFY(signIn());
        // Replaces the catalogue answer from signIn with a failure, so the page finishes loading
        // with no presets.
        if (!catalogue) stub->onJson("GET", "/employees/permissions", {{"error", "x"}, {"message", "Xato"}}, 500);
        stub->onJson("POST", "/employees", person(20, "Sardor Aliyev", true), 201);
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(loaded(w));
        EmployeesState* st = w.page->state();
        // The form has to be open before the fields are used, because nameField and pinField give
        // the fields of the form that is currently built.
        st->setFormOpen(true);
        st->setPreset(preset);
        QVERIFY(w.page->nameField());
        // The blanks around the name must be gone from the request. The PIN travels as a string,
        // which is what keeps the leading zero of 0427.
        w.page->nameField()->setText("  Sardor Aliyev ");
        w.page->pinField()->setText("0427");
        // The page's first load has already asked for the list. Clearing here lets the check for
        // exactly one GET further down count the reload after the addition alone.
        stub->clearRequests();
        // The log has to exist before the addition runs, or the toast would be shown with nobody
        // recording it.
        support::ToastLog log(&w.root);
        support::await(st->_add());
        QCOMPARE(bodyOf(stub->requestsTo("POST", "/employees")), body);
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.back().title, i18n::t("toastEmployeeAdded"));
        QCOMPARE(log.shown.back().subtitle, QString("Sardor Aliyev"));
        QVERIFY(!st->_formOpen);
        QVERIFY(st->nameText.isEmpty() && st->pinText.isEmpty());
        // Only the texts are emptied after a successful addition; the chosen preset stays for the
        // next employee.
        QCOMPARE(st->_preset, preset);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/employees").size() == 1; }));
        // Opened again, the form is empty.
        st->setFormOpen(true);
        QVERIFY(w.page->nameField()->text().isEmpty());
    }

    void addRefusedByService() {
        QVERIFY(signIn());
        stub->onJson("POST", "/employees", {{"error", "pin_taken"}, {"message", "Bu PIN band"}}, 409);
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(loaded(w));
        EmployeesState* st = w.page->state();
        st->setFormOpen(true);
        w.page->nameField()->setText("Sardor");
        w.page->pinField()->setText("1234");
        support::await(st->_add());
        QCOMPARE(st->_error, QString("Bu PIN band"));
        // After a refusal by the service the form stays open with its texts, so the owner can
        // change the PIN alone and try again. The error shown is the service's own message.
        QVERIFY(st->_formOpen && !st->_busy);
        QCOMPARE(w.page->nameField()->text(), QString("Sardor"));
        QCOMPARE(w.page->pinField()->text(), QString("1234"));
        QVERIFY(w.find<ProfileError>("employeesError"));
        // Cancel keeps what was typed and the error.
        TourTargets::tap("employees-cancel");
        QVERIFY(!st->_formOpen);
        st->setFormOpen(true);
        QCOMPARE(w.page->pinField()->text(), QString("1234"));
        QVERIFY(w.find<ProfileError>("employeesError"));
    }

    // ---- the notice switch ---------------------------------------------------

    void notify_data() {
        QTest::addColumn<Json>("stored");  // null: absent
        QTest::addColumn<QString>("body");
        // The body carries the opposite of the current state as 0 or 1. A shop without
        // staff_notify counts as on, so the first tap sends 0, the same as for a stored 1.
        QTest::newRow("absent counts as on") << Json() << R"({"staff_notify":0})";
        QTest::newRow("on") << Json(1) << R"({"staff_notify":0})";
        QTest::newRow("off") << Json(0) << R"({"staff_notify":1})";
    }
    void notify() {
        QFETCH(Json, stored);
        QFETCH(QString, body);
        Json shop = {{"id", 1}, {"name", "Baraka"}};
        if (!stored.is_null()) shop["staff_notify"] = stored;
        QVERIFY(signIn(shop));
        Json saved = shop;
        // The value the service would hold after the tap: 1 if 0 was stored, otherwise 0. For the
        // absent case stored is null, which is not equal to 0, so the result is 0 there too.
        saved["staff_notify"] = stored == Json(0) ? 1 : 0;
        // Both the answer to the PATCH and a later read of the shop give the saved value, so the
        // final position of the switch does not depend on which of the two the page uses.
        stub->onJson("PATCH", "/me", saved);
        stub->onJson("GET", "/me", saved);
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(loaded(w));
        QVERIFY(w.find<ProfileSwitch>("employeesNotify"));
        support::await(w.page->state()->_toggleNotify());
        QCOMPARE(bodyOf(stub->requestsTo("PATCH", "/me")), body);
        QVERIFY(!w.page->state()->_notifyBusy);
        // The page follows the saved shop.
        QVERIFY(support::spinUntil([&] {
            // The switch is looked up anew at each try, because the page is built again when the
            // shop changes and a pointer kept from before could be stale.
            auto* s = w.find<ProfileSwitch>("employeesNotify");
            return s && s->value() == (stored == Json(0));
        }));
    }

    void notifyFails() {
        QVERIFY(signIn());
        stub->onJson("PATCH", "/me", {{"error", "x"}, {"message", "Saqlanmadi"}}, 500);
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(loaded(w));
        support::ToastLog log(&w.root);
        support::await(w.page->state()->_toggleNotify());
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.back().title, i18n::t("error"));
        QCOMPARE(log.shown.back().subtitle, QString("Saqlanmadi"));
        QVERIFY(!w.page->state()->_notifyBusy);
        // The shop from signIn has no staff_notify, which counts as on. After the failed save the
        // switch must still show that, since nothing has changed at the service.
        QVERIFY(w.find<ProfileSwitch>("employeesNotify")->value());
    }

    // ---- loading ------------------------------------------------------------

    void oneLoadFails_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("employees") << "/employees";
        QTest::newRow("sign-ins") << "/employees/logins";
        QTest::newRow("catalogue") << "/employees/permissions";
    }
    void oneLoadFails() {
        QFETCH(QString, path);
        QVERIFY(signIn());
        stub->onJson("GET", path.toStdString(), {{"error", "x"}, {"message", "Server xatosi"}}, 500);
        Window w(new EmployeesView, "profile/employees", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        // Exactly one toast: the other two requests succeed and must neither be reported nor be
        // lost with the failing one. The sizes below check that, with 3 employees, 2 sign-ins and
        // 4 presets where the request went through.
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].title, i18n::t("loadFailed"));
        EmployeesState* st = w.page->state();
        QCOMPARE(st->_employees.size(), path == "/employees" ? 0 : 3);
        QCOMPARE(st->_logins.size(), path == "/employees/logins" ? 0 : 2);
        QCOMPARE(st->_presets.size(), path == "/employees/permissions" ? 0 : 4);
        if (path == "/employees") {
            // No list: the empty state, and neither the switch nor the sign-ins.
            QVERIFY(w.find("employees-empty"));
            QVERIFY(!w.find("employeesNotify"));
            QVERIFY(!w.find("employeesLogins"));
        } else {
            QVERIFY(w.find("employees-list"));
        }
    }

    void loadingAndEmpty() {
        QVERIFY(signIn());
        stub->onJson("GET", "/employees", Json::array());
        // Holding one of the three answers keeps the page in its loading state for as long as the
        // test needs, without depending on time.
        const support::Release release = support::holdRoute(*stub, "GET", "/employees/logins", Json::array());
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(support::spinUntil([&] { return w.find("employeesLoading") != nullptr; }));
        // The employee list is empty, but until loading has ended the page must not claim that
        // there are no employees.
        QVERIFY(!w.find("employees-empty"));
        *release = true;
        QVERIFY(loaded(w));
        QVERIFY(support::spinUntil([&] { return w.find("employees-empty") != nullptr; }));
        QVERIFY(!w.find("employeesLoading"));
        QVERIFY(!w.find("employeesNotify"));
        QVERIFY(w.page->headerAdd()->isVisible());
        // The round button is 44 across; its shadow lies around it, not inside.
        auto* add = w.page->headerAdd()->findChild<DsIconButton*>("employeesHeaderAdd");
        QVERIFY(add);
        QCOMPARE(add->circle().size(), QSizeF(44, 44));
    }

    // The list carries every PIN: it never reaches the cache file, so after a restart offline the page fails to load.
    void offlineAfterRestart() {
        QVERIFY(signIn());
        {
            // The window lives in its own scope, so the page is gone before the cache is reset and
            // loaded again, as it would be after a restart.
            Window w(new EmployeesView, "profile/employees", 390);
            QVERIFY(loaded(w));
            QCOMPARE(w.page->state()->_employees.size(), 3);
        }
        // Writes out whatever save is still pending. The checks then look for both the path and a
        // PIN value, so a list stored under some other key would be noticed too.
        OfflineCache::flushSave();
        QVERIFY(!OfflineCache::encodeForFile().contains("/employees"));
        QVERIFY(!OfflineCache::encodeForFile().contains("\"1234\""));
        // The shop has to be read before the reset, because the cache is loaded again for that
        // same shop.
        const auto shop = OfflineCache::shop();
        OfflineCache::reset();
        support::await(OfflineCache::load(shop));
        // The service goes away here, so the second page can get its list neither from the network
        // nor from the cache.
        stub.reset();
        Window w(new EmployeesView, "profile/employees", 390);
        support::ToastLog log(&w.root);
        QVERIFY(loaded(w));
        // Loading still ends, with an empty list and a toast, instead of staying in the loading
        // state.
        QVERIFY(w.page->state()->_employees.isEmpty());
        QVERIFY(support::spinUntil([&] { return w.find("employees-empty") != nullptr; }));
        QVERIFY(!log.shown.isEmpty());
    }

    // Answers of the wrong shape show what can be read and never crash.
    void wrongTypes() {
        QVERIFY(signIn());
        // Four entries: one with a wrong type in each field, a number, a null, and one with a
        // usable id and name but odd permissions.
        stub->onJson("GET", "/employees",
                     Json::array({{{"id", "x"}, {"name", 5}, {"permissions", "pos"}, {"is_active", "ha"}, {"pin", 1234}},
                                  7, nullptr, {{"id", 3}, {"name", "<b>Ali</b>"}, {"permissions", Json::array({nullptr, 1})}}}));
        stub->onJson("GET", "/employees/logins", Json::array({{{"employee_name", 9}, {"created_at", false}}, "x"}));
        stub->onJson("GET", "/employees/permissions", Json{{"groups", "x"}, {"presets", Json::array()}});
        Window w(new EmployeesView, "profile/employees", 1400);
        QVERIFY(loaded(w));
        QVERIFY(support::spinUntil([&] { return w.page->deskBody(); }));
        auto* table = w.find<EmployeeTable>("employees-list");
        QVERIFY(table);
        // The last row is addressed from the end, because the test does not fix how many of the
        // unreadable entries become rows.
        const QStringList last = table->rowTexts(int(w.page->state()->_employees.size()) - 1);
        // The name must appear letter for letter, tags included, and not be rendered as rich text.
        // Its permissions are null and 1, and only the second counts, hence "1 ta".
        QCOMPARE(last.value(0), QString("<b>Ali</b>"));
        QCOMPARE(last.value(3), QString("1 ta"));
        // The card is opened for the entry with the most wrong types, whose id is text and whose
        // PIN is a number, to show that it can be built and closed.
        auto* card = new EmployeeCardPage(w.page->state()->_employees.first(), {}, false);
        w.root.pushRoute(card, "employee");
        QVERIFY(support::spinUntil([&] { return card->isVisible(); }));
        QVERIFY(w.root.pop());
    }

    // A sign-in list that lands while the owner types the new name: the page is
    // built again, and the typing goes on in the name field.
    void typingSurvivesALoad() {
        QVERIFY(signIn());
        const support::Release release = support::holdRoute(*stub, "GET", "/employees/logins", Json::array());
        Window w(new EmployeesView, "profile/employees", 390);
        // Key events and focus need an active window: without it QApplication::focusWidget would
        // stay null and the test could not tell whether the field has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // Waits on the employee list and not on loaded(), which cannot become true while the
        // sign-ins are held.
        QVERIFY(support::spinUntil([&] { return w.page->state()->_employees.size() == 3; }));
        QVERIFY(TourTargets::tap("employees-add"));
        // Built again in the same turn (as when an answer lands then): the field shown gets the focus.
        w.page->state()->setPreset("cashier");
        // The name field is fetched at each try, as the rebuild replaces it. Comparing it with the
        // focus widget shows that the focus went to the field now on the page and not to the one
        // it replaced.
        QVERIFY(support::spinUntil([&] { return w.page->nameField() && QApplication::focusWidget() == w.page->nameField(); }));
        QTest::keyClicks(QApplication::focusWidget(), "Ali");
        *release = true;
        QVERIFY(loaded(w));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus, static_cast<QWidget*>(w.page->nameField()));
        // The second half is typed into the rebuilt field. "Ali Vali" comes out only if the text
        // was carried over and the cursor stands at its end; a cursor at the start would give "
        // ValiAli".
        QTest::keyClicks(focus, " Vali");
        QCOMPARE(w.page->state()->nameText, QString("Ali Vali"));
    }

    // A change low on a long page builds it again where the owner was, not at its top.
    void rebuildKeepsTheScroll_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("the notice switch of the staff page") << "page";
        QTest::newRow("blocking in the card") << "card";
    }
    void rebuildKeepsTheScroll() {
        QFETCH(QString, where);
        QVERIFY(signIn());
        const bool page = where == "page";
        // The PATCH is held, so the rebuild seen below comes from the tap itself, while the
        // request is still running, and not from its answer.
        const support::Release release = page ? support::holdRoute(*stub, "PATCH", "/me", Json{{"id", 1}, {"staff_notify", 0}})
                                              : support::holdRoute(*stub, "PATCH", "/employees/7", person(7, "Dilnoza", false));
        QWidget* shown = nullptr;
        std::unique_ptr<Window> staff;
        std::unique_ptr<support::PageWindow<EmployeeCardPage>> card;
        if (page) {
            staff = std::make_unique<Window>(new EmployeesView, "profile/employees", 390, 420);
            QVERIFY(loaded(*staff));
            shown = staff->page;
        } else {
            auto* c = new EmployeeCardPage(emp(person(7, "Dilnoza", true)), "+998901234567", false);
            // The catalogue is handed to the editor in advance, so its switches are there from the
            // start and the card's height does not change when an answer arrives.
            c->editor()->preload(PermCatalog(JsonView(staffCatalogue())));
            card = std::make_unique<support::PageWindow<EmployeeCardPage>>(c, "employee", 390, 420);
            shown = c;
        }
        auto list = [&] { return shownIn<ProfileList>(shown, page ? "employeesPhone" : "employeeCardList"); };
        // The position can only be tested on a page that scrolls. The low window of 420 gives
        // that, and the check for more than 100 ensures that the bottom is clearly different from
        // the top.
        QVERIFY(support::spinUntil([&] { return list() && list()->verticalScrollBar()->maximum() > 100; }));
        ProfileList* before = list();
        before->verticalScrollBar()->setValue(before->verticalScrollBar()->maximum());
        const int y = before->verticalScrollBar()->value();
        // Both controls are needed only as something to tap. The cast gives the two branches of
        // the conditional a common type.
        DsTappable* control = page ? static_cast<DsTappable*>(shownIn<ProfileSwitch>(shown, "employeesNotify"))
                                   : shownIn<DsButton>(shown, "employeeBlock");
        QVERIFY(control);
        control->tap();
        // A different visible list shows that the rebuild has taken place; reading the scroll bar
        // earlier would just compare the old list with itself.
        QVERIFY(support::spinUntil([&] { return list() && list() != before; }));
        QCOMPARE(list()->verticalScrollBar()->value(), y);
        *release = true;
    }

    // ---- widths -------------------------------------------------------------

    void listBlockWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("table");
        // The limit belongs to the table: 699 is the last width with tiles and 700 the first with
        // a table.
        QTest::newRow("699: tiles") << 699 << false;
        QTest::newRow("700: table") << 700 << true;
    }
    void listBlockWidth() {
        QFETCH(int, width);
        QFETCH(bool, table);
        QList<Employee> rows;
        for (const Json& e : staffList()) rows << emp(e);
        EmployeesState st(nullptr);
        st._presets = PermCatalog(JsonView(staffCatalogue())).presets();
        QList<int64_t> opened;
        // Both layouts report a tap through this callback, so the check at the end is the same for
        // them: the second employee, id 8, opened once.
        EmployeeListBlock block(rows, &st, [&](const Employee& e) { opened << e.id(); });
        block.resize(width, 600);
        block.show();
        QVERIFY(support::spinUntil([&] { return block.wide() == table; }));
        if (table) {
            auto* t = block.findChild<EmployeeTable*>();
            QVERIFY(t);
            // The PIN is never shown; no role under a name without a preset.
            QCOMPARE(t->rowTexts(0), QStringList({"Dilnoza Yusupova", "Kassir", "•• ••", "2 ta", "faol"}));
            QCOMPARE(t->rowTexts(2), QStringList({"Malika Ergasheva", "", "•• ••", "0 ta", "bloklangan"}));
            t->tapRow(1);
        } else {
            QVERIFY(!block.findChild<EmployeeTable*>());
            const auto glows = block.findChildren<QWidget*>("employeeTilePing");
            QCOMPARE(glows.size(), 3);
            QList<bool> pulsing;
            for (QWidget* g : glows) pulsing << g->property("pulsing").toBool();
            // The glow pulses for the two active employees and stands still for the blocked one.
            QCOMPARE(pulsing, QList<bool>({true, true, false}));
            auto* sub = block.findChild<QWidget*>("employeeTile-9")->findChild<DsElidedText*>("employeeTileSub");
            QCOMPARE(sub->text(), QString("PIN •••• · 0 ") + i18n::t("permSelected"));
            block.findChild<DsTappable*>("employeeTile-8")->tap();
        }
        QCOMPARE(opened, QList<int64_t>({8}));
    }

    void deskWidth_data() {
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("desk");
        QTest::newRow("899: phone") << 899 << false;
        // The limit is on the width of the page's body, not of the window: 899 is still the phone
        // layout and 900 the desk.
        QTest::newRow("900: desk") << 900 << true;
    }
    void deskWidth() {
        QFETCH(int, body);
        QFETCH(bool, desk);
        QVERIFY(signIn());
        Window w(new EmployeesView, "profile/employees", 1000);
        QVERIFY(loaded(w));
        // What the window takes up beside the body. Adding it to the wanted width brings the body
        // to exactly 899 or 900; if the surroundings took 20, for instance, the window would
        // become 919 or 920 wide.
        const int extra = w.root.width() - w.page->body()->width();
        w.root.resize(body + extra, 900);
        QVERIFY(support::spinUntil([&] { return w.page->body()->width() == body && w.page->deskBody() == desk; }));
        QCOMPARE(bool(w.find("employeesDesk")), desk);
        QCOMPARE(bool(w.find("employeesPane")), desk);
        // One add button at a time: the header's off exactly when the desk body has its own.
        QCOMPARE(w.page->headerAdd()->isVisible(), !desk);
    }

    void deskTitle_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("set");
        QTest::newRow("999") << 999 << false;
        // Here the window's width decides, not the body's as in deskWidth: from 1000 on the title
        // goes to the shell.
        QTest::newRow("1000") << 1000 << true;
    }
    void deskTitle() {
        QFETCH(int, width);
        QFETCH(bool, set);
        QVERIFY(signIn());
        Window w(new EmployeesView, "profile/employees", width);
        QVERIFY(loaded(w));
        if (set) {
            // The title is set with the next frame and not during loading, so it has to be waited
            // for. The other branch needs one turn of the loop for the same reason, or a title
            // still on its way would go unnoticed.
            QVERIFY(support::spinUntil([&] { return Shell::currentDeskTitle().has_value(); }));
            QCOMPARE(Shell::currentDeskTitle()->title, QString("Xodimlar (sotuvchilar)"));
            QCOMPARE(Shell::currentDeskTitle()->subtitle.value_or(QString()), QString("3 xodim · 2 faol"));
        } else {
            // Nothing was scheduled for the next frame: one turn of the loop shows it.
            QCoreApplication::processEvents();
            QVERIFY(!Shell::currentDeskTitle());
        }
    }

    // After the selected employee is deleted the pane falls back to the first one.
    void paneAfterDeletion() {
        QVERIFY(signIn());
        Window w(new EmployeesView, "profile/employees", 1400);
        QVERIFY(loaded(w));
        QVERIFY(support::spinUntil([&] { return w.page->deskBody(); }));
        auto* table = w.find<EmployeeTable>("employees-list");
        QVERIFY(table);
        table->tapRow(2);
        QVERIFY(support::spinUntil([&] {
            auto* n = w.find<DsElidedText>("employeesPaneName");
            return n && n->text() == "Malika Ergasheva";
        }));
        // This employee has no permissions and so no role; the line then holds the hidden PIN
        // alone. For the first employee further down it is the role name.
        QCOMPARE(w.find<DsElidedText>("employeesPaneRole")->text(), QString("PIN ••••"));
        QVERIFY(w.find<QLabel>("employeesPaneCount")->text().startsWith("0 "));
        Json rest = staffList();
        // Takes the selected third employee out of the service's answer, so the reload finds a
        // selection whose id is no longer in the list.
        rest.erase(rest.begin() + 2);
        stub->onJson("GET", "/employees", rest);
        support::await(w.page->state()->_load());
        QVERIFY(support::spinUntil([&] {
            auto* n = w.find<DsElidedText>("employeesPaneName");
            return n && n->text() == "Dilnoza Yusupova";
        }));
        QCOMPARE(w.find<DsElidedText>("employeesPaneRole")->text(), QString("Kassir"));
    }

    // Keys saved elsewhere (the card) reach the pane when the list comes back,
    // unless the owner has unsaved changes there, which stay.
    void paneTakesKeysSavedElsewhere_data() {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing unsaved: the new keys") << false;
        QTest::newRow("unsaved changes stay") << true;
    }
    void paneTakesKeysSavedElsewhere() {
        QFETCH(bool, unsaved);
        QVERIFY(signIn());
        Window w(new EmployeesView, "profile/employees", 1400);
        QVERIFY(loaded(w));
        QVERIFY(support::spinUntil([&] { return w.page->deskBody(); }));
        w.find<EmployeeTable>("employees-list")->tapRow(1);
        QVERIFY(support::spinUntil([&] {
            PermissionEditor* ed = w.page->paneEditor();
            // The editor must have its catalogue before anything is toggled, or the later check
            // that the catalogue is kept would mean nothing.
            return ed && ed->state()->employee.id() == 8 && ed->state()->_catalog;
        }));
        // Makes the selection pos and reports, which differs both from the old keys and from the
        // three that the service is about to send.
        if (unsaved) w.page->paneEditor()->state()->_toggle("reports");
        const QStringList mine = w.page->paneEditor()->state()->_sel;
        Json list = staffList();
        list[1]["permissions"] = Json::array({"pos", "pos_debt", "pos_return"});
        stub->onJson("GET", "/employees", list);
        stub->clearRequests();
        support::await(w.page->state()->_load());
        // The count follows the reloaded employee and reaches 3 in both rows, even where the
        // editor keeps its own selection. That makes it a usable sign that the new list has
        // arrived in the pane.
        QVERIFY(support::spinUntil([&] { return w.find<QLabel>("employeesPaneCount")->text().startsWith("3 "); }));
        // Fetched again after the reload, since the pane may have been built anew with another
        // editor.
        PermissionEditor* ed = w.page->paneEditor();
        QCOMPARE(ed->state()->_sel, unsaved ? mine : QStringList({"pos", "pos_debt", "pos_return"}));
        QVERIFY(ed->state()->_catalog);
        QVERIFY(support::spinUntil([&] { return w.find<ProfileSwitch>("perm-pos_return") != nullptr; }));
        // pos_return is in the new keys but not in the unsaved selection, so its switch tells
        // which of the two the editor shows.
        QCOMPARE(w.find<ProfileSwitch>("perm-pos_return")->value(), !unsaved);
        // The catalogue came with the load, not again for the editor.
        QCOMPARE(int(stub->requestsTo("GET", "/employees/permissions").size()), 1);
    }

    // ---- the editor ---------------------------------------------------------

    void editorRules() {
        // The selection is taken as it came, with the repeated key and one that no group lists, so
        // the caption counts 3. Unlike the role match, this count does not merge repeats.
        PermEditorState st(emp(person(5, "Ali", true, Json::array({"pos", "secret", "pos"}))), {});
        QCOMPARE(st.caption(), QString("Ruxsatlar · 3 ") + i18n::t("permSelected"));
        // Before the catalogue a preset does nothing.
        st._applyPreset("cashier");
        QVERIFY(!st._dirty);
        QCOMPARE(st._sel.size(), 3);
        // Switching a key off removes each copy of it. If one pos were left, the switch would
        // still show on after the tap.
        st._toggle("pos");
        QCOMPARE(st._sel, QStringList({"secret"}));
        QVERIFY(st._dirty);
        st._toggle("reports");
        QCOMPARE(st._sel, QStringList({"secret", "reports"}));
        st._catalog = PermCatalog(JsonView(staffCatalogue()));
        st._applyPreset("cashier");
        QCOMPARE(st._sel, QStringList({"pos", "pos_debt"}));
        // A preset that the catalogue does not have selects nothing and counts as a change. Before
        // the catalogue is there, by contrast, applying a preset leaves the selection alone.
        st._applyPreset("nobody");
        QVERIFY(st._sel.isEmpty());
        QVERIFY(st._dirty);
    }

    // A key no group lists stays, counts and goes back; the save shows only after a change.
    void editorSaves() {
        QVERIFY(signIn());
        stub->onJson("PATCH", "/employees/5", person(5, "Ali", true));
        int saved = 0;
        // The callback tells the owner of the editor that a save went through. The counter shows
        // that it runs once for the success and not for the failure that follows.
        auto* ed = new PermissionEditor(emp(person(5, "Ali", true, Json::array({"pos", "secret"}))), [&] { ++saved; });
        support::PageWindow<PermissionEditor> pw(ed, "editor", 390);
        support::ToastLog log(&pw.root);
        QVERIFY(support::spinUntil([&] { return ed->state()->_catalog.has_value(); }));
        QCOMPARE(ed->state()->caption(), QString("Ruxsatlar · 2 ") + i18n::t("permSelected"));
        QCOMPARE(ed->findChild<DsSectionLabel*>("permCaption")->textView()->text(), ed->state()->caption().toUpper());
        QVERIFY(!pw.find("permSave"));
        QCOMPARE(pw.find<ProfileSwitch>("perm-pos")->value(), true);
        QCOMPARE(pw.find<ProfileSwitch>("perm-reports")->value(), false);
        QVERIFY(pw.find<ProfileSwitch>("perm-dashboard_sales")->findChild<QLabel*>());
        // Goes through the switch as a tap would, so the link from the switch to the selection and
        // on to the save button is covered as well.
        pw.find<ProfileSwitch>("perm-reports")->_flip();
        QVERIFY(support::spinUntil([&] { return pw.find("permSave") != nullptr; }));
        support::await(ed->state()->_save());
        // The body is the whole selection and not just the difference. secret has no switch but
        // must be sent back, or saving would take it away; the new key is added at the end.
        QCOMPARE(bodyOf(stub->requestsTo("PATCH", "/employees/5")), QString(R"({"permissions":["pos","secret","reports"]})"));
        QCOMPARE(saved, 1);
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.back().title, i18n::t("permSaved"));
        QCOMPARE(log.shown.back().subtitle, QString("Ali"));
        QVERIFY(support::spinUntil([&] { return pw.find("permSave") == nullptr; }));
        // A failed save keeps the selection and the button.
        stub->onJson("PATCH", "/employees/5", {{"error", "x"}, {"message", "Saqlanmadi"}}, 500);
        // A new change is needed first, since the successful save has cleared the dirty mark and
        // taken the button away.
        ed->state()->_applyPreset("cashier");
        support::await(ed->state()->_save());
        QCOMPARE(saved, 1);
        QCOMPARE(ed->state()->_sel, QStringList({"pos", "pos_debt"}));
        QVERIFY(ed->state()->_dirty && !ed->state()->_busy);
        QVERIFY(pw.find("permSave"));
        QCOMPARE(log.shown.back().subtitle, QString("Saqlanmadi"));
    }

    void editorCatalogueFails() {
        QVERIFY(signIn());
        stub->onJson("GET", "/employees/permissions", {{"error", "x"}, {"message", "Katalog yo'q"}}, 500);
        auto* ed = new PermissionEditor(emp(person(5, "Ali", true)), {});
        support::PageWindow<PermissionEditor> pw(ed, "editor", 390);
        support::ToastLog log(&pw.root);
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown[0].title, i18n::t("loadFailed"));
        QVERIFY(!ed->state()->_catalog);
        QVERIFY(!pw.find("permCaption"));
        QVERIFY(ed->findChildren<ProfileSwitch*>().isEmpty());
        // The failed request is not repeated by itself: one toast, one request, and no switches
        // that could be flipped without a catalogue.
        QCOMPARE(int(stub->requestsTo("GET", "/employees/permissions").size()), 1);
    }

    // ---- the card -----------------------------------------------------------

    void cardPin_data() {
        QTest::addColumn<Json>("pin");
        QTest::addColumn<bool>("section");
        QTest::newRow("absent") << Json() << false;
        QTest::newRow("blank") << Json("   ") << false;
        QTest::newRow("set, with blanks") << Json(" 2580 ") << true;
    }
    void cardPin() {
        QFETCH(Json, pin);
        QFETCH(bool, section);
        Json e = person(8, "Jasur", true, Json());
        // The row stands for an answer without the key. Passing the null on to person would write
        // a pin that is present but null.
        if (pin.is_null()) e.erase("pin");
        else e["pin"] = pin;
        auto* card = new EmployeeCardPage(emp(e), "+998901234567", false);
        // This test starts no service, so the editor gets its catalogue here and has no need to
        // ask for it.
        card->editor()->preload(PermCatalog(JsonView(staffCatalogue())));
        support::PageWindow<EmployeeCardPage> w(card, "employee", 390);
        support::ToastLog log(&w.root);
        QCOMPARE(w.find<QLabel>("employeeCardCount")->text(), QString("0 ") + i18n::t("permSelected"));
        QCOMPARE(bool(w.find("employeePinCard")), section);
        if (!section) return;
        // Hidden, the PIN shows as four dots. The eye and the copy both use the trimmed value, so
        // " 2580 " becomes 2580 in the text, on the clipboard and in the toast.
        QCOMPARE(w.find<QLabel>("employeePinText")->text(), QString("••••"));
        w.tap("employeePinEye");
        QCOMPARE(w.find<QLabel>("employeePinText")->text(), QString("2580"));
        // Emptied first, so that a value already on the clipboard cannot pass for the copy being
        // tested.
        QGuiApplication::clipboard()->clear();
        w.tap("employeePinCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("2580"));
        QCOMPARE(w.find<DsChip>("employeePinCopy")->label(), i18n::t("copied"));
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QCOMPARE(log.shown.back().title, i18n::t("toastCopied"));
        QCOMPARE(log.shown.back().subtitle, QString("2580"));
    }

    // The card closes with true after a change and with nothing on back; taps while busy do nothing.
    void cardActions_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("block") << "block";
        QTest::newRow("delete") << "delete";
        QTest::newRow("delete declined") << "declined";
        QTest::newRow("back") << "back";
        QTest::newRow("block fails") << "fails";
    }
    void cardActions() {
        QFETCH(QString, action);
        QVERIFY(signIn());
        // Stays empty for the rows without a held route. Further down this also picks the branch:
        // block and delete have a request to release, while the failing block is answered at once.
        support::Release release;
        if (action == "block") release = support::holdRoute(*stub, "PATCH", "/employees/7", person(7, "Dilnoza", false));
        if (action == "delete") release = support::holdRoute(*stub, "DELETE", "/employees/7", Json{{"ok", true}});
        if (action == "fails") stub->onJson("PATCH", "/employees/7", {{"error", "x"}, {"message", "Bloklanmadi"}}, 500);
        auto* card = new EmployeeCardPage(emp(person(7, "Dilnoza", true)), "+998901234567", false);
        support::PageWindow<EmployeeCardPage> w(card, "employee", 390);
        support::ToastLog log(&w.root);
        Route* route = w.root.routeOf(card);
        // The route's state is held separately, because it is read after the card has closed, when
        // the route itself may be gone.
        std::shared_ptr<RouteState> rs = route->state();
        EmployeeCardState* st = card->state();
        if (action == "back") {
            w.root.pop();
            QVERIFY(support::spinUntil([&] { return rs->done; }));
            QVERIFY(!rs->value.isValid());
            // Nothing written: reads only (the editor's catalogue, the sign-in's own late ones).
            for (const auto& r : stub->requests()) QCOMPARE(QString::fromStdString(r.method), QString("GET"));
            return;
        }
        if (action == "block" || action == "fails") {
            // Two calls in a row, with neither awaited. The first sets the busy flag and the
            // second must end without sending; the check for exactly one PATCH below covers both
            // the held and the failing row.
            async::detach(st->_toggleActive(), "block");
            async::detach(st->_toggleActive(), "block again");
        } else {
            // Deleting first asks a question, so the task is pending while the dialog is open.
            // Awaiting it here would block the test before it could press a button.
            const std::shared_ptr<bool> asked = started(st->_delete());
            QVERIFY(support::spinUntil([&] { return w.root.top() && w.root.top()->name() == "confirm"; }));
            auto* answer = w.root.top()->panel()->findChild<QAbstractButton*>(action == "declined" ? "dialogCancel" : "dialogOk");
            QVERIFY(answer);
            answer->click();
            if (action == "declined") {
                // Waits for the end of the declined task; only then does the absence of a DELETE
                // mean that none will follow.
                QVERIFY(support::spinUntil([&] { return *asked; }));
                QVERIFY(stub->requestsTo("DELETE", "/employees/7").empty());
                QCOMPARE(w.root.top(), route);
                QVERIFY(route->isOpen() && !st->_busy);
                return;
            }
            // The busy flag goes up after the answer to the question. The two calls below must
            // come after that, or they would not meet a card that is busy.
            QVERIFY(support::spinUntil([&] { return st->_busy; }));
            async::detach(st->_delete(), "delete again");
            async::detach(st->_toggleActive(), "block while deleting");
        }
        if (release) {
            QVERIFY(support::spinUntil([&] { return st->_busy; }));
            // While the request runs the button has no tap handler, so the block shows in the
            // control as well as in the state.
            QVERIFY(!w.find<DsButton>("employeeDelete")->hasTap());
            *release = true;
            QVERIFY(support::spinUntil([&] { return rs->done; }));
            // The value true tells the page behind that something changed and the list needs a
            // reload; cardReturn follows the same path from the page's side.
            QCOMPARE(rs->value, QVariant(true));
            const auto sent = action == "block" ? stub->requestsTo("PATCH", "/employees/7") : stub->requestsTo("DELETE", "/employees/7");
            QCOMPARE(int(sent.size()), 1);
            // The blocking tried during a deletion must not reach the service; in the block row no
            // deletion was ever asked for.
            QVERIFY(stub->requestsTo(action == "block" ? "DELETE" : "PATCH", "/employees/7").empty());
            if (action == "block") QCOMPARE(bodyOf(sent), QString(R"({"is_active":0})"));
            return;
        }
        // A failure: the toast, and the card stays usable.
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty() && !st->_busy; }));
        QCOMPARE(log.shown.back().title, i18n::t("error"));
        QCOMPARE(log.shown.back().subtitle, QString("Bloklanmadi"));
        QVERIFY(route->isOpen());
        QCOMPARE(int(stub->requestsTo("PATCH", "/employees/7").size()), 1);
        QVERIFY(w.find<DsButton>("employeeDelete")->hasTap());
    }

    // Back from the card reloads nothing; a change reloads the list.
    void cardReturn_data() {
        QTest::addColumn<bool>("change");
        QTest::newRow("back") << false;
        QTest::newRow("blocked") << true;
    }
    void cardReturn() {
        QFETCH(bool, change);
        QVERIFY(signIn());
        stub->onJson("PATCH", "/employees/8", person(8, "Jasur Toshmatov", false));
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(loaded(w));
        stub->clearRequests();
        // _open ends only when the card has closed and any reload is done, so it runs detached and
        // its flag marks the moment from which the requests can be counted.
        const std::shared_ptr<bool> closed = started(w.page->_open(w.page->state()->_employees.at(1)));
        EmployeeCardPage* card = nullptr;
        QVERIFY(support::spinUntil([&] { return (card = shownIn<EmployeeCardPage>(&w.root, "employeeCard")) != nullptr; }));
        QCOMPARE(card->state()->_e.id(), int64_t(8));
        if (change) shownIn<DsButton>(card, "employeeBlock")->tap();
        else w.root.pop();
        QVERIFY(support::spinUntil([&] { return *closed; }));
        // The counts cover the list and the sign-ins: one request each after a change, none after
        // plain back. They were cleared before opening, so the first load does not count.
        QCOMPARE(int(stub->requestsTo("GET", "/employees").size()), change ? 1 : 0);
        QCOMPARE(int(stub->requestsTo("GET", "/employees/logins").size()), change ? 1 : 0);
    }

    // ---- the tour -----------------------------------------------------------

    void tourHooks() {
        QVERIFY(signIn());
        Window w(new EmployeesView, "profile/employees", 390);
        QVERIFY(loaded(w));
        QVERIFY(TourTargets::tap("employees-add"));
        QVERIFY(w.page->state()->_formOpen);
        // The hook for the name exists only once the open form has been built, so it is waited for
        // before anything is written.
        QVERIFY(support::spinUntil([&] { return TourTargets::find("employees-name") && TourTargets::find("employees-name")->shown(); }));
        QVERIFY(TourTargets::write("employees-name", "Namuna Sotuvchi"));
        QVERIFY(TourTargets::write("employees-pin", "1234"));
        QCOMPARE(w.page->state()->nameText, QString("Namuna Sotuvchi"));
        QCOMPARE(w.page->state()->pinText, QString("1234"));
        for (const char* id : {"employees-form", "employees-presets", "employees-save", "employees-list"})
            QVERIFY2(TourTargets::find(id) && TourTargets::find(id)->shown(), id);
        // Not while an addition runs.
        w.page->state()->_busy = true;
        QVERIFY(TourTargets::tap("employees-cancel"));
        QVERIFY(w.page->state()->_formOpen);
        w.page->state()->_busy = false;
        // Cancel keeps what was typed, so the tour has to empty both fields itself, or its sample
        // name and PIN would be there the next time the form opens.
        QVERIFY(TourTargets::write("employees-name", ""));
        QVERIFY(TourTargets::write("employees-pin", ""));
        QVERIFY(TourTargets::tap("employees-cancel"));
        QVERIFY(!w.page->state()->_formOpen);
        QVERIFY(stub->requestsTo("POST", "/employees").empty());
    }

    // ---- end to end ---------------------------------------------------------

    // The owner adds an employee, gives the new one the cashier preset in the desk pane and blocks Jasur in his card.
    void ownerRoad() {
        // The demo shop keeps its data, so additions and changes show in later reads, where the
        // fixed answers of the other tests would not. Its presets also differ from those in
        // staffCatalogue.
        if (!startHomeAndService(support::StubShop::Demo)) QFAIL("no service");
        QVERIFY(signInDemoShop());
        // The screens are installed before the shell window is made, so that the shell can open
        // them.
        shell_screens::install();
        support::ShellWindow win(1600, 900);
        Messenger messenger(&win.root);
        // The messenger is a local object while the key outlives this function, which is why it is
        // detached again at the end.
        toast::messengerKey().attach(&messenger);
        QVERIFY(support::spinUntil([&] { return win.shell->isVisible(); }));
        async::detach(Shell::openProfile(win.shell, "employees"), "open staff");
        EmployeesView* page = nullptr;
        QVERIFY(support::spinUntil([&] {
            page = shownIn<EmployeesView>(&win.root, "employeesView");
            return page && page->state()->_loaded;
        }));
        QVERIFY(support::spinUntil([&] { return page->deskBody(); }));
        // Counted beforehand, so the test does not depend on how many employees the demo shop
        // starts with.
        const int before = int(page->state()->_employees.size());
        stub->clearRequests();
        QVERIFY(TourTargets::tap("employees-add"));
        QVERIFY(support::spinUntil([&] { return page->nameField() != nullptr; }));
        QTest::keyClicks(page->nameField(), "Ozoda Qodirova");
        // The letter is dropped as it is typed and the four digits stay, so 73a91 leaves 7391.
        QTest::keyClicks(page->pinField(), "73a91");  // the field takes four digits only
        QCOMPARE(page->pinField()->text(), QString("7391"));
        shownIn<DsChip>(page, "employeesPreset-senior")->tap();
        shownIn<DsButton>(page, "employees-save")->tap();
        // One more in the page's list means that the POST has gone out and the reload after it has
        // come back, so the request can be read below.
        QVERIFY(support::spinUntil([&] { return int(page->state()->_employees.size()) == before + 1; }));
        const Json sent = Json::parse(stub->requestsTo("POST", "/employees").front().body);
        QCOMPARE(sent["name"], Json("Ozoda Qodirova"));
        QCOMPARE(sent["pin"], Json("7391"));
        QCOMPARE(sent["permissions"].size(), size_t(13));
        const Employee added = page->state()->_employees.back();
        QCOMPARE(added.name(), QString("Ozoda Qodirova"));
        QCOMPARE(page->state()->_roleOf(added).value_or(QString()), QString("Katta sotuvchi"));

        // The pane: select the new one, switch it to the cashier preset and save.
        auto* table = shownIn<EmployeeTable>(page, "employees-list");
        QVERIFY(table);
        table->tapRow(int(page->state()->_employees.size()) - 1);
        QVERIFY(support::spinUntil([&] {
            auto* n = shownIn<DsElidedText>(page, "employeesPaneName");
            PermissionEditor* ed = page->paneEditor();
            return n && n->text() == "Ozoda Qodirova" && ed && ed->state()->_catalog;
        }));
        // Cleared so that the next GET of the list can only come from the reload after the save.
        // By then the PATCH has been sent and its body can be checked.
        stub->clearRequests();
        shownIn<DsChip>(page, "permPreset-cashier")->tap();
        QVERIFY(support::spinUntil([&] { return shownIn<DsButton>(page, "permSave") != nullptr; }));
        shownIn<DsButton>(page, "permSave")->tap();
        const std::string path = "/employees/" + std::to_string(added.id());
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/employees").empty(); }));
        // The demo shop's own cashier keys, four of them. They replace the senior keys completely
        // instead of being added to them.
        QCOMPARE(bodyOf(stub->requestsTo("PATCH", path)), QString(R"({"permissions":["pos","pos_return","customers","stock"]})"));
        QVERIFY(support::spinUntil([&] {
            auto* r = shownIn<DsElidedText>(page, "employeesPaneRole");
            return r && r->text() == "Kassir";
        }));

        // The card of Jasur: block him.
        table = shownIn<EmployeeTable>(page, "employees-list");
        // The row is found by id and not by a fixed index, as the order in the demo shop is not
        // this test's concern. The index is used again at the end to read the same row.
        const int jasur = int(std::find_if(page->state()->_employees.begin(), page->state()->_employees.end(),
                                           [](const Employee& e) { return e.id() == 8; }) -
                              page->state()->_employees.begin());
        table->tapRow(jasur);
        QVERIFY(support::spinUntil([&] {
            auto* n = shownIn<DsElidedText>(page, "employeesPaneName");
            return n && n->text() == "Jasur Toshmatov";
        }));
        shownIn<DsButton>(page, "employeesPaneOpen")->tap();
        EmployeeCardPage* card = nullptr;
        QVERIFY(support::spinUntil([&] { return (card = shownIn<EmployeeCardPage>(&win.root, "employeeCard")) != nullptr; }));
        stub->clearRequests();
        shownIn<DsButton>(card, "employeeBlock")->tap();
        // The card closes by itself once the change is saved; nothing here presses back.
        QVERIFY(support::spinUntil([&] { return !shownIn<EmployeeCardPage>(&win.root, "employeeCard"); }));
        QCOMPARE(bodyOf(stub->requestsTo("PATCH", "/employees/8")), QString(R"({"is_active":0})"));
        // The page reloads after the card has closed, so the blocked state is waited for and not
        // read at once. If the id is not in the list the condition stays false and the wait fails.
        QVERIFY(support::spinUntil([&] {
            for (const Employee& e : page->state()->_employees)
                if (e.id() == 8) return !e.isActive();
            return false;
        }));
        table = shownIn<EmployeeTable>(page, "employees-list");
        QCOMPARE(table->rowTexts(jasur).last(), i18n::t("employeeBlocked").toLower());
        // Must come before the messenger and the window go out of scope, or the key would keep a
        // pointer to a destroyed object. The last checks above are done by then.
        toast::messengerKey().detach();
    }
};

QTEST_MAIN(TstStaff)
#include "tst_staff.moc"
