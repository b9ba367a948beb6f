// Purchase orders: the composer loading, failed, empty, with one and with
// several groups (narrow and wide), the Telegram sheet for each reason, the
// history, and the order card in each status.
#include "gallery.h"

#include "core/api_error.h"
#include "core/i18n.h"
#include "screens/suppliers/orders_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Pictures the purchase order screens from fixed JSON instead of server replies. The JSON is
// shaped into suggestion rows, orders or a Telegram answer; the first two become models through
// the same mapping types the screen uses and are put into the OrdersScreen state or an order card,
// while the answer goes straight to the sheet's own text and content functions. Since all the data
// is handed to the widgets as they are built, the scenes at the end need no setup or teardown.
Json goRow(int64_t id, const char* name, const char* unit, double qty, double stock, double sold, double cost, Json sid, Json sname) {
    return {{"id", id},       {"name", name},       {"unit", unit},       {"suggest_qty", qty}, {"stock", stock},
            {"sold30", sold}, {"cost_price", cost}, {"supplier_id", sid}, {"supplier_name", sname}};
}

// Without several, three rows share supplier 2 and so form one group. With it, six rows spread
// over suppliers 2, 3 and 1 plus one row with no supplier, which makes four groups. Row 203
// suggests a quantity of 0, for an article that sold nothing.
Json goSuggest(bool several) {
    Json list = Json::array({
        goRow(201, "Coca-Cola 1,5 l", "dona", 24, 3, 96, 11000, 2, "Coca-Cola Ichimliklari"),
        goRow(202, "Fanta 0,5 l", "dona", 12, 2, 40, 6500, 2, "Coca-Cola Ichimliklari"),
        goRow(203, "Bonaqua 1 l", "dona", 0, 8, 0, 4000, 2, "Coca-Cola Ichimliklari"),
    });
    if (!several) return list;
    list.push_back(goRow(204, "Non (patir)", "dona", 60, 5, 410, 3000, 3, "Oq Non zavodi"));
    // Fractional amounts, so the picture also shows how parts of a kilogram are written.
    list.push_back(goRow(205, "Qatiq 0,5 kg", "kg", 7.5, 1.5, 22.5, 12000, 1, "Toshkent sut kombinati"));
    // Both supplier fields are JSON null: the case of an article not tied to any supplier.
    list.push_back(goRow(207, "Guruch (lazer)", "kg", 25, 6, 80, 14000, nullptr, nullptr));
    return list;
}

Json goShop() { return {{"name", "Baraka do‘koni"}, {"phone", "+998901234567"}, {"address", "Toshkent, Chilonzor 9"}}; }

enum class Comp { Loading, Error, Empty, One, Several };

// Brings the composer into one of its states by filling the state object after construction and
// before the screen is returned.
QWidget* goComposer(Comp what) {
    auto* s = new OrdersScreen(false);
    OrdersState* st = s->state();
    st->_shop = JsonView(goShop());
    switch (what) {
    // Neither a list nor an error is given, so the state stays as constructed.
    case Comp::Loading: break;
    case Comp::Error:
        // The state keeps the failure as an exception pointer, which make_exception_ptr creates
        // without a throw. Writing the field tells nobody, hence the signal right after it.
        st->_suggestError = std::make_exception_ptr(ApiError(QStringLiteral("Server javob bermadi (502)")));
        emit st->changed();
        break;
    // An empty list is an answer, unlike Loading, where no list is given at all.
    case Comp::Empty: st->applySuggest({}); break;
    case Comp::One: st->applySuggest(models::mapList<OrderSuggestion>(goSuggest(false))); break;
    case Comp::Several:
        st->applySuggest(models::mapList<OrderSuggestion>(goSuggest(true)));
        // Comes after applySuggest because 202 is the id of a row in that list. Its neighbour 201
        // in the same supplier group stays untouched, so both row states are seen together.
        st->_toggle(202);
        break;
    }
    return s;
}

// The supplier id and phone are Json so that a caller can pass nullptr for a missing value. The
// name is a plain pointer and is turned into JSON null by hand, because a string must not be built
// from a null pointer. Date and items are the same for each order, with one fractional quantity
// (12.5).
Json goOrder(int64_t id, const char* status, Json sid, const char* name, Json phone) {
    return {{"id", id},
            {"status", status},
            {"supplier_id", sid},
            {"supplier_name", name ? Json(name) : Json()},
            {"supplier_phone", phone},
            {"created_at", "2026-12-16T15:20:00+05:00"},
            {"items", Json::array({{{"name", "Coca-Cola 1,5 l"}, {"qty", 48}, {"unit", "dona"}},
                                   {{"name", "Sprite 0,5 l"}, {"qty", 24}, {"unit", "dona"}},
                                   {{"name", "Bonaqua 1 l"}, {"qty", 12.5}, {"unit", "dona"}}})}};
}

QWidget* goHistory() {
    auto* s = new OrdersScreen(false);
    // The screen is switched to the history tab, and the orders are then handed to the state
    // directly.
    s->state()->setTab(QStringLiteral("history"));
    s->state()->applyOrders(models::mapList<Order>(Json::array({
        // The two drafts differ in what they lack: 8004 has a supplier but no phone, 8001 has no
        // supplier id, name or phone.
        goOrder(8004, "draft", 5, "Baraka ulgurji bazasi", nullptr),
        goOrder(8003, "sent", 2, "Coca-Cola Ichimliklari", "+998712005050"),
        goOrder(8002, "received", 4, "Nestle O‘zbekiston", "+998712301010"),
        goOrder(8001, "draft", nullptr, nullptr, nullptr),
    })));
    return s;
}

// Cards differ only in status and phone; without a phone the field is still present, as JSON null.
QWidget* goCard(const char* status, bool phone) {
    return new OrderDetailPage(Order(JsonView(goOrder(8003, status, 2, "Coca-Cola Ichimliklari", phone ? Json("+998712005050") : Json()))),
                               JsonView(goShop()));
}

// The sheet's title, sub-line and content on the sheet's surface.
QWidget* goSheet(const Json& answer) {
    // Title, sub-line and content all derive from the same answer, so they cannot disagree about
    // the reason.
    const auto texts = orders_screen::telegramSheetTexts(answer);
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 12, 16, 0);
    auto* title = new QLabel(texts.title);
    title->setWordWrap(true);
    DsType::title(tk(w).text, 18).applyTo(title);
    col->addWidget(title);
    // Not every answer need have a sub-line; an empty label would still take up a row and its
    // spacing.
    if (!texts.sub.isEmpty()) {
        auto* sub = new QLabel(texts.sub);
        sub->setWordWrap(true);
        DsType::text(13, {.color = tk(w).muted}).applyTo(sub);
        col->addWidget(sub);
    }
    col->addWidget(orders_screen::telegramSheetContent(answer, nullptr));
    return gallery::onSheetSurface(w, QMargins(0, 12, 0, 16));
}

// An undelivered answer. A missing invite or phone leaves the key out altogether, unlike goOrder,
// which writes null.
Json goAnswer(const char* reason, bool invite, bool phone) {
    Json a = {{"sent", false}, {"reason", reason}, {"name", "Oq Non zavodi"}};
    if (invite) a["invite"] = "https://t.me/zelmora_bot?start=sup_3";
    if (phone) a["phone"] = "+998935551020";
    return a;
}

// After the builder come the height, the two empty setup and teardown hooks, and the width.
Register loading(Scene{QStringLiteral("orders-loading"), [] { return goComposer(Comp::Loading); }, 700, {}, {}, 390});
Register error(Scene{QStringLiteral("orders-error"), [] { return goComposer(Comp::Error); }, 700, {}, {}, 1280});
Register empty(Scene{QStringLiteral("orders-empty"), [] { return goComposer(Comp::Empty); }, 700, {}, {}, 390});
Register one(Scene{QStringLiteral("orders-one-group"), [] { return goComposer(Comp::One); }, 1400, {}, {}, 390});
Register several(Scene{QStringLiteral("orders-groups"), [] { return goComposer(Comp::Several); }, 1900, {}, {}, 390});
// Same data as the scene above; the wide layout is given about half the height (980 against 1900).
Register severalWide(Scene{QStringLiteral("orders-groups-wide"), [] { return goComposer(Comp::Several); }, 980, {}, {}, 1280});
Register history(Scene{QStringLiteral("orders-history"), [] { return goHistory(); }, 700, {}, {}, 390});
Register historyWide(Scene{QStringLiteral("orders-history-wide"), [] { return goHistory(); }, 700, {}, {}, 1280});
Register cardSent(Scene{QStringLiteral("order-card-sent"), [] { return goCard("sent", true); }, 1000, {}, {}, 390});
Register cardDraft(Scene{QStringLiteral("order-card-draft"), [] { return goCard("draft", false); }, 1000, {}, {}, 390});
Register cardReceived(Scene{QStringLiteral("order-card-received"), [] { return goCard("received", true); }, 1000, {}, {}, 1280});
// The one answer here with both an invite link and a phone; the other three carry only the reason
// and the name.
Register sheetNotLinked(Scene{QStringLiteral("order-tg-not-linked"), [] { return goSheet(goAnswer("not_linked", true, true)); }, 0, {}, {}, 390});
Register sheetNoPhone(Scene{QStringLiteral("order-tg-no-phone"), [] { return goSheet(goAnswer("no_phone", false, false)); }, 0, {}, {}, 390});
Register sheetOff(Scene{QStringLiteral("order-tg-bot-off"), [] { return goSheet(goAnswer("bot_off", false, false)); }, 0, {}, {}, 390});
Register sheetNoSupplier(Scene{QStringLiteral("order-tg-no-supplier"), [] { return goSheet(goAnswer("no_supplier", false, false)); }, 0, {}, {}, 390});

} // namespace
