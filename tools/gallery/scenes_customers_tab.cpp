// The customers tab in each of its states (loading, failed offline, empty,
// filled, filtered, nothing found, a chosen customer at the desk, and the desk
// layout at its narrowest width with a debtor's card) and the add-customer page.

#include "gallery.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/customers/add_customer_page.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customers_screen.h"
#include "ui/inputs/fields.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {
using gallery::Register;
using gallery::Scene;

// The gaps are made in two ways: a missing phone is an explicit null, while a missing last
// activity or trust leaves out the key itself. overdue is used only when a level is given; with a
// null level it is dropped.
Json custSceneRow(int64_t id, const char* name, const char* phone, double balance, const char* last, const char* level,
                  int overdue) {
    Json c = {{"id", id}, {"name", name}, {"phone", phone ? Json(phone) : Json()}, {"balance", balance}};
    if (last) c["last_activity"] = last;
    if (level) c["trust"] = {{"level", level}, {"overdue_days", overdue}};
    return c;
}

// Each row is there for a case: a debt, a zero and a negative balance, no phone, no trust, no
// activity, a long double name, and a negative id for a customer not yet sent. Three rows have
// overdue days: 101, 103 and 108. The search and selection scenes depend on these ids, names and
// phones, so check them before editing a row.
QList<Customer> custSceneBook() {
    const Json rows = Json::array({
        custSceneRow(101, "Dilshod Rahimov", "+998901112233", 1250000, "2026-12-13T11:15:00Z", "bad", 12),
        custSceneRow(102, "Gulnora Yusupova", "+998935554411", 480000, "2026-12-14T11:15:00Z", "good", 0),
        custSceneRow(103, "Bekzod Toshmatov", "+998977002030", 2350000, "2026-11-29T11:15:00Z", "warn", 5),
        custSceneRow(104, "Malika Karimova", "+998909876543", 0, "2026-12-12T11:15:00Z", "good", 0),
        custSceneRow(105, "Sardor Aliyev", nullptr, 320000, "2026-12-09T11:15:00Z", nullptr, 0),
        custSceneRow(106, "Nodira Ergasheva", "+998946660077", 95000, "2026-12-15T09:15:00Z", "new", 0),
        custSceneRow(107, "Jasur Qodirov", "+998998887766", -45000, "2026-12-06T11:15:00Z", "good", 0),
        custSceneRow(108, "Feruza Nazarova-Abdurahmonova", "+998903334455", 760000, "2026-11-24T11:15:00Z", "bad", 31),
        custSceneRow(109, "Otabek Sobirov", "+998971234500", 0, nullptr, "new", 0),
        custSceneRow(-3, "Umid Saidov", "+998901110099", 0, nullptr, nullptr, 0),
    });
    QList<Customer> out;
    for (const Json& r : rows) out << Customer(r);
    return out;
}

void custSceneShop() {
    // The desk panel's card loads on its own: nothing answers here.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Session::reset();
    Session::updateShop(Json{{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // The selected customer is static state shared by all screens, so a choice made in one scene
    // would otherwise appear in the next. It is cleared before a scene and again after it.
    CustomersScreen::resetSelection();
}

void custSceneDone() {
    CustomersScreen::resetSelection();
    Session::reset();
}

// Wraps a screen that loads nothing by itself; fill then drives it into the wanted state. fill is
// captured by value because the builder runs later. A scene that needs another preparation can
// pass its own before, but custSceneDone still does the clearing up.
Scene custScene(const char* name, std::function<void(CustomersScreen*)> fill, int height = 900,
                std::function<void()> before = custSceneShop) {
    return Scene{QString::fromLatin1(name),
                 [fill] {
                     auto* s = new CustomersScreen(QStringLiteral("customers-0"), {.autoLoad = false});
                     fill(s);
                     return s;
                 },
                 height, std::move(before), custSceneDone};
}

Register custLoading(custScene("customers-loading", [](CustomersScreen*) {}, 700));
Register custFailed(custScene("customers-error", [](CustomersScreen* s) {
    ApiError::Opts o;
    o.offline = true;
    s->state()->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Internet aloqasi yo'q"), o)));
}, 700));
// An empty list is an answer, unlike the loading scene, where no answer is applied at all.
Register custEmpty(custScene("customers-empty", [](CustomersScreen* s) { s->state()->applyCustomers({}); }, 800));
Register custFilled(custScene("customers-filled", [](CustomersScreen* s) { s->state()->applyCustomers(custSceneBook()); }, 1000));
// The filter is set once the book is in place, so that it has rows to pick from.
Register custOverdue(custScene("customers-filter-overdue", [](CustomersScreen* s) {
    s->state()->applyCustomers(custSceneBook());
    s->state()->setFilter(CustomersScreen::Filter::overdue);
}));
Register custSearch(custScene("customers-search", [](CustomersScreen* s) {
    s->state()->applyCustomers(custSceneBook());
    // Four phones in the book begin with +99890: those of 101, 104, 108 and -3. They are stored
    // without the space that is typed here.
    s->searchField()->setText(QStringLiteral("+998 90"));
    s->state()->setFilter(CustomersScreen::Filter::all);
}));
Register custNobody(custScene("customers-search-empty", [](CustomersScreen* s) {
    s->state()->applyCustomers(custSceneBook());
    // No name in the book contains "Zafar". With the filter on all, the empty result is down to
    // the search alone.
    s->searchField()->setText(QStringLiteral("Zafar"));
    s->state()->setFilter(CustomersScreen::Filter::all);
}));
Register custChosen(custScene("customers-chosen", [](CustomersScreen* s) {
    // Written through the returned reference before the customers are applied, so the list is
    // built with the choice already made. The id has to be one from custSceneBook.
    CustomersScreen::selectedCustomerId() = 103;
    s->state()->applyCustomers(custSceneBook());
}));
// The debtor of the chosen row as its card shows him.
CustomerDetail custSceneCard() {
    // Unlike custSceneRow, this has no handling of null: due and note must both be real strings.
    auto debt = [](int64_t id, double amount, double paid, const char* status, const char* due, const char* note,
                   const char* created) {
        return Json{{"id", id},         {"amount", amount},   {"paid_amount", paid}, {"status", status},
                    {"due_date", due},  {"note", note},       {"created_at", created}};
    };
    // Has to match row 103 of the book, as both are seen side by side. 1 500 000 and 850 000 are
    // open and the third debt is settled, which gives the same 2 350 000; the level "warn" and the
    // 5 overdue days are repeated as well.
    return CustomerDetail(Json{
        {"id", 103},
        {"name", "Bekzod Toshmatov"},
        {"phone", "+998977002030"},
        {"balance", 2350000},
        {"credit_limit", 3000000},
        {"trust", {{"level", "warn"}, {"on_time", 6}, {"late", 2}, {"closed", 7}, {"overdue_days", 5}, {"avg_late_days", 4}}},
        {"debts", Json::array({debt(6001, 1500000, 0, "overdue", "2026-12-10", "Un 3 qop", "2026-11-20T06:40:00Z"),
                               debt(6002, 850000, 0, "active", "2026-12-28", "Guruch, yog'", "2026-11-29T11:15:00Z"),
                               debt(6003, 400000, 400000, "paid", "2026-11-15", "Shakar 10 kg", "2026-11-01T09:05:00Z")})}});
}

// The desk layout where it starts (900 wide), in a 900 × 720 window's content height:
// every name, the toolbar, the figures and the chosen debtor's card.
Register custNarrowDesk(Scene{QStringLiteral("customers-desk-narrow"),
                              [] {
                                  auto* s = new CustomersScreen(QStringLiteral("customers-0"), {.autoLoad = false});
                                  CustomersScreen::selectedCustomerId() = 103;
                                  s->state()->applyCustomers(custSceneBook());
                                  // The fill runs from timers that may fire after the screen has
                                  // been deleted. The QPointer turns null in that case, and the
                                  // lambda then returns without touching it.
                                  QPointer<CustomersScreen> screen(s);
                                  auto fill = [screen] {
                                      if (!screen) return;
                                      // The screen creates the side panel's card itself and the
                                      // scene holds no pointer to it, so it is looked up among the
                                      // children at any depth.
                                      for (auto* card : screen->findChildren<CustomerDetailPage*>())
                                          if (!card->property("sceneFilled").toBool()) {
                                              card->applyDetail(custSceneCard());
                                              // The mark stops a card from being filled again at
                                              // each rebuild. A new card made by a rebuild has no
                                              // such property, which reads as false, so it does
                                              // get its data.
                                              card->setProperty("sceneFilled", true);
                                          }
                                  };
                                  // The zero timer puts the fill off until control is back in the
                                  // event loop, when the rebuild that sent the signal has
                                  // finished.
                                  QObject::connect(s, &CustomersScreen::rebuilt, s, [fill] { QTimer::singleShot(0, fill); });
                                  // applyCustomers ran before the connection was made, so a
                                  // rebuild from that call went unheard; this first pass covers a
                                  // card that already exists.
                                  QTimer::singleShot(0, fill);
                                  return static_cast<QWidget*>(s);
                              },
                              560, custSceneShop, custSceneDone, 900});

// The tab under the phone chrome's bars of a 900 x 720 window (about 420 high): five rows
// of the list and the card's blocks at their size; the page scrolls.
Register custShortDesk(Scene{QStringLiteral("customers-desk-short"),
                             [] {
                                 // Unlike the narrow scene, this one sets no selection and fills
                                 // no card: it starts from the cleared choice that custSceneShop
                                 // leaves.
                                 auto* s = new CustomersScreen(QStringLiteral("customers-0"), {.autoLoad = false});
                                 s->state()->applyCustomers(custSceneBook());
                                 return static_cast<QWidget*>(s);
                             },
                             420, custSceneShop, custSceneDone, 900});

Register custAdd(Scene{QStringLiteral("customers-add-page"), [] { return new AddCustomerPage; }, 700, custSceneShop,
                       custSceneDone});
Register custAddFilled(Scene{QStringLiteral("customers-add-page-filled"),
                             [] {
                                 // The text goes in through the page's own edits, with the phone
                                 // in its spaced form, so any handling tied to those fields takes
                                 // part in the picture.
                                 auto* p = new AddCustomerPage;
                                 p->nameEdit()->setText(QStringLiteral("Laziz Karimov"));
                                 p->phoneEdit()->setText(QStringLiteral("+998 90 123 45 99"));
                                 return p;
                             },
                             700, custSceneShop, custSceneDone});

} // namespace
