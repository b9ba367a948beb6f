// The debt reminders in each of their states: loading, failed offline, the
// log (narrow; the desk table with its panel at desk width), a chosen log
// under a filter, a filter that leaves nothing, no logs at all, and the
// settings tab with an open customer row.

#include "gallery.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/clock.h"
#include "core/session.h"
#include "screens/customers/reminders_screen.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace {
using gallery::Register;
using gallery::Scene;

// A null name, phone, due date or payload, or a null Json amount, leaves its key out of the row
// instead of storing a JSON null. The other text arguments go straight into the object and must
// not be null.
Json remSceneLog(int64_t id, const char* status, bool actionable, const char* kind, const char* channel, const char* name,
                 const char* phone, Json amount, const char* due, const char* payload, const char* at) {
    Json l = {{"id", id}, {"status", status}, {"actionable", actionable}, {"kind", kind}, {"channel", channel},
              {"created_at", at}};
    if (name) l["customer_name"] = name;
    if (phone) l["customer_phone"] = phone;
    // The amount arrives as a Json, not a number, so Json() can mean "no amount" and stay distinct
    // from a debt of 0.
    if (!amount.is_null()) l["amount"] = std::move(amount);
    if (due) l["due_date"] = due;
    if (payload) l["payload"] = payload;
    return l;
}

// Rows run from newest to oldest, ids 12 down to 4. Counted from the scene's clock on 16 December,
// the due dates lie 12 days back (row 12), today (11), tomorrow (10), 3 days back (9) and 5 days
// ahead (8). Row 9 has no phone and is the one the scenes select. Row 4 has no name, phone,
// amount, due date or text.
Json remSceneLogs() {
    return Json::array({
        remSceneLog(12, "prepared", true, "overdue", "call", "Dilshod Rahimov", "+998901112233", 1250000, "2026-12-04", nullptr,
                    "2026-12-16T04:10:00Z"),
        remSceneLog(11, "prepared", true, "due", "sms", "Gulnora Yusupova", "935554411", 480000, "2026-12-16",
                    "Assalomu alaykum, Gulnora opa! Baraka do'konidagi 480 000 so'm qarzingiz muddati bugun. Iltimos, vaqtida "
                    "to'lab qo'ying. Rahmat!",
                    "2026-12-16T04:10:00Z"),
        remSceneLog(10, "prepared", true, "before", "sms", "Shahnoza Umarova-Abdurahmonova", "+998977778899", 690000, "2026-12-17",
                    "Assalomu alaykum, Shahnoza opa! 690 000 so'm qarzingiz muddati ertaga.", "2026-12-16T04:09:00Z"),
        remSceneLog(9, "prepared", true, "overdue", "sms", "Sardor Aliyev", nullptr, 320000, "2026-12-13",
                    "Assalomu alaykum, Sardor aka! 320 000 so'm qarzingiz muddati o'tib ketdi.", "2026-12-16T04:09:00Z"),
        remSceneLog(8, "sent", true, "before", "telegram", "Zarina Mirzayeva", "+998935550099", 150000, "2026-12-21",
                    "Assalomu alaykum, Zarina! 150 000 so'm qarzingiz muddati 21-dekabr.", "2026-12-16T01:00:00Z"),
        remSceneLog(7, "failed", false, "overdue", "sms", "Sardor Aliyev", nullptr, 320000, "2026-12-13", nullptr,
                    "2026-12-15T04:00:00Z"),
        remSceneLog(6, "failed", false, "receipt", "telegram", "Feruza Nazarova", "+998903334455", 760000, nullptr,
                    "Xaridingiz uchun rahmat! Nasiyaga 760 000 so'm yozildi.", "2026-12-15T03:00:00Z"),
        remSceneLog(5, "not_sent", false, "due", "sms", "Feruza Nazarova", "+998903334455", 760000, "2026-11-15", nullptr,
                    "2026-12-14T04:00:00Z"),
        remSceneLog(4, "prepared", false, "call", "call", nullptr, nullptr, Json(), nullptr, nullptr, "2026-12-10T04:00:00Z"),
    });
}

// Customer 105 has a null phone and is the row the settings scene opens, so that id must stay.
// Customers 102 and 112 carry no reminder_mode, unlike the other four.
QList<Customer> remSceneCustomers() {
    const Json rows = Json::array({
        {{"id", 101}, {"name", "Dilshod Rahimov"}, {"phone", "+998901112233"}, {"balance", 1250000}, {"reminder_mode", "medium"}},
        {{"id", 102}, {"name", "Gulnora Yusupova"}, {"phone", "+998935554411"}, {"balance", 480000}},
        {{"id", 103}, {"name", "Bekzod Toshmatov"}, {"phone", "+998977002030"}, {"balance", 2350000}, {"reminder_mode", "call"}},
        {{"id", 105}, {"name", "Sardor Aliyev"}, {"phone", nullptr}, {"balance", 320000}, {"reminder_mode", "soft"}},
        {{"id", 110}, {"name", "Zarina Mirzayeva"}, {"phone", "+998935550099"}, {"balance", 150000}, {"reminder_mode", "off"}},
        {{"id", 112}, {"name", "Shahnoza Umarova-Abdurahmonova"}, {"phone", "+998977778899"}, {"balance", 1890000}},
    });
    QList<Customer> out;
    for (const Json& r : rows) out << Customer(r);
    return out;
}

// Both parts are taken by value and moved into the object, so temporaries are not copied and a
// caller's named Json is left intact.
RemindersInfo remSceneInfo(Json logs, Json stats) {
    return RemindersInfo(Json{{"stats", std::move(stats)}, {"logs", std::move(logs)}, {"default_mode", "medium"}});
}

// These totals agree with remSceneLogs: rows 12, 11, 10 and 9 are prepared and actionable (4), row
// 12 of them goes by call (1) and row 9 has no phone (1). Row 4 is prepared but not actionable, so
// it is not counted. A change to the rows has to be carried over here.
Json remSceneStats() { return {{"total", 4}, {"prepared", 4}, {"to_call", 1}, {"no_phone", 1}}; }

void remSceneBefore() {
    // The morning of 16 December in the shop: the due texts read today and tomorrow.
    clock_::setManual(QDateTime(QDate(2026, 12, 16), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch());
    // The address is this machine's loopback, so a stray request does not go out to a real server.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    // Reset first, then set the shop: the scene starts from a fresh session that holds this shop.
    Session::reset();
    Session::updateShop(Json{{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
}

void remSceneAfter() {
    Session::reset();
    clock_::reset();
}

// The builder keeps its own copy of fill, because it runs after this function has returned. With
// autoLoad off, what the screen shows beyond its starting state comes from fill.
Scene remScene(const char* name, std::function<void(RemindersScreen*)> fill, int height = 900) {
    return Scene{QString::fromLatin1(name),
                 [fill] {
                     auto* s = new RemindersScreen({.autoLoad = false});
                     fill(s);
                     return s;
                 },
                 height, remSceneBefore, remSceneAfter};
}

// Nothing is applied, so the screen stays in the state it has before a load ends.
Register remLoading(remScene("reminders-loading", [](RemindersScreen*) {}, 700));
Register remFailed(remScene("reminders-error", [](RemindersScreen* s) {
    ApiError::Opts o;
    o.offline = true;
    // applyError takes an exception_ptr, the form in which a caught failure travels, so the error
    // is wrapped without being thrown.
    s->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Internet aloqasi yo'q"), o)));
}, 700));
Register remLogScene(remScene("reminders-log", [](RemindersScreen* s) {
    s->applyLoaded(remSceneInfo(remSceneLogs(), remSceneStats()), remSceneCustomers());
}, 1100));
Register remChosen(remScene("reminders-chosen", [](RemindersScreen* s) {
    s->applyLoaded(remSceneInfo(remSceneLogs(), remSceneStats()), remSceneCustomers());
    // The filter and the selection come after applyLoaded, since they work on the rows it brings
    // in.
    s->setFilter(QStringLiteral("todo"));
    s->selectLog(9);
}, 1000));
// The desk beside the side panel of a 1440 window (a body of about 1100): the status
// pills are read whole ("Qo'ng'iroq qilish kerak" steps down, then takes two lines).
Register remDeskNarrow(Scene{QStringLiteral("reminders-desk-1440"),
                             [] {
                                 auto* s = new RemindersScreen({.autoLoad = false});
                                 s->applyLoaded(remSceneInfo(remSceneLogs(), remSceneStats()), remSceneCustomers());
                                 s->selectLog(9);
                                 return static_cast<QWidget*>(s);
                             },
                             820, remSceneBefore, remSceneAfter, 1100});
Register remFilterEmpty(remScene("reminders-filter-empty", [](RemindersScreen* s) {
    Json logs = remSceneLogs();
    Json kept = Json::array();
    // Dropping the failed rows 7 and 6 leaves seven of the nine. The stats are passed unchanged.
    for (const Json& l : logs)
        if (l["status"] != "failed") kept.push_back(l);
    s->applyLoaded(remSceneInfo(kept, remSceneStats()), remSceneCustomers());
    s->setFilter(QStringLiteral("nophone"));
}, 800));
Register remEmpty(remScene("reminders-empty", [](RemindersScreen* s) {
    // An empty array is still a finished load, which is what sets this scene apart from the
    // loading one.
    s->applyLoaded(remSceneInfo(Json::array(), Json::object()), {});
}, 800));
Register remSettings(remScene("reminders-settings", [](RemindersScreen* s) {
    s->applyLoaded(remSceneInfo(remSceneLogs(), remSceneStats()), remSceneCustomers());
    s->setTab(QStringLiteral("settings"));
    // Customer 105 must already be loaded when its row is toggled; it is the one with the null
    // phone and the "soft" mode.
    s->toggleCustomer(105);
}, 1300));
Register remSettingsEmpty(remScene("reminders-settings-empty", [](RemindersScreen* s) {
    s->applyLoaded(remSceneInfo(Json::array(), Json::object()), {});
    s->setTab(QStringLiteral("settings"));
}, 900));

} // namespace
