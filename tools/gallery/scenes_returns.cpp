// The returns screen in both layouts: idle, a line found (one and several
// sales), nothing left, too many, a saved return, the month list, and the
// other-sale sheet.
#include "gallery.h"

#include "core/clock.h"
#include "core/session.h"
#include "screens/returns/returns_screen.h"
#include "screens/returns/returns_sheet.h"

namespace {

using gallery::Register;
using gallery::Scene;

// The one product behind the lookups and the sheet. Its price of 12 000 is repeated in line(), so
// change both together.
Json milk() {
    return {{"id", 102}, {"name", "Sut 1 l"}, {"unit", "dona"}, {"sell_price", 12000}, {"stock", 24}, {"category", "Sut mahsulotlari"}};
}

// The two optional texts differ when null: customer_name is stored as a JSON null, pay_methods is
// left out. Each line has 3 sold, so left says how many of those 3 can still come back.
Json line(int64_t sale, int64_t item, const char* at, const char* customer, double left, const char* pay, const char* methods = nullptr) {
    Json c = {{"sale_id", sale}, {"sale_item_id", item}, {"created_at", at}, {"customer_name", customer ? Json(customer) : Json()},
              {"price", 12000}, {"left_qty", left}, {"qty", 3}, {"payment_type", pay}};
    if (methods) c["pay_methods"] = methods;
    return c;
}

// The first sale is always present, so the list is never empty and screen() can take its front.
// The second is paid in two ways and names them; the third has 0 left.
Json lines(bool several) {
    Json a = Json::array({line(5202, 9202, "2026-12-15T08:55:00+05:00", nullptr, 3, "card")});
    if (several) {
        a.push_back(line(5203, 9203, "2026-12-13T17:40:00+05:00", "Rustam aka", 3, "mixed", "cash,debt"));
        a.push_back(line(5204, 9204, "2026-12-10T12:05:00+05:00", "Malika opa", 0, "debt"));
    }
    return a;
}

// The session is reset before the shop is set, so nothing from an earlier scene mixes in; done()
// clears both session and clock again.
void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    clock_::setManual(1'765'792'800'000LL, 1'000'000);
}
void done() {
    clock_::reset();
    Session::reset();
}

enum class Shown { Idle, One, Several, NothingLeft, TooMany, Done, List };

ReturnsScreen* screen(Shown what) {
    auto* s = new ReturnsScreen;
    ReturnsState* st = s->state();
    // The three states with a found sale share this setup and differ in the number of sales, the
    // quantity and the reason.
    if (what == Shown::One || what == Shown::Several || what == Shown::TooMany) {
        // The list has one sale for One and three for Several and TooMany.
        st->_result = ReturnLookup(JsonView(Json{{"product", milk()}, {"candidates", lines(what != Shown::One)}, {"code", "4780012340017"}}));
        // The pick is read from the result, so the result has to be set first.
        st->_picked = st->_result->candidates().front();
        st->_refundType = QStringLiteral("cash");
        // The picked sale has 3 left, so 4 is over the limit and 2 is within it.
        st->_qtyText = what == Shown::TooMany ? QStringLiteral("4") : QStringLiteral("2");
        if (what == Shown::Several) st->_reasonText = returns_rules::presets()[0];
    }
    // The product is found but has no sale to return from, and nothing is picked.
    if (what == Shown::NothingLeft)
        st->_result = ReturnLookup(JsonView(Json{{"product", milk()}, {"candidates", Json::array()}, {"code", "4780012340017"}}));
    if (what == Shown::Done) {
        st->_doneCount = 2;
        st->_doneSum = 38000;
        // 0.35 kg for 6 300 works out at 18 000 a kilogram.
        st->_lastDone = ReturnDone{QStringLiteral("Guruch (lazer)"), 0.35, 6300, QStringLiteral("kg")};
    }
    if (what == Shown::List) {
        st->_view = QStringLiteral("list");
        // The count and total match the two items: 24 000 + 14 000 = 38 000. The second item has
        // neither a customer nor a reason.
        st->_monthList = ReturnsInfo(JsonView(Json{
            {"items", Json::array({{{"created_at", "2026-12-15T10:12:00+05:00"}, {"customer_name", "Rustam aka"}, {"reason", "Yaroqsiz"},
                                    {"sale_id", 5203}, {"items", "Sut 1 l × 2"}, {"total", 24000}, {"refund_type", "debt"}},
                                   {{"created_at", "2026-12-14T18:40:00+05:00"}, {"sale_id", 5201}, {"items", "Coca-Cola 1.5 l"},
                                    {"total", 14000}, {"refund_type", "cash"}}})},
            {"count", 2},
            {"total", 38000}}));
    }
    // Needed last, since the state fields above are written directly.
    s->rebuild();
    return s;
}

Register idle(Scene{QStringLiteral("returns-idle"), [] { return screen(Shown::Idle); }, 760, shop, done});
Register one(Scene{QStringLiteral("returns-found-one"), [] { return screen(Shown::One); }, 980, shop, done});
Register several(Scene{QStringLiteral("returns-found-several"), [] { return screen(Shown::Several); }, 1080, shop, done});
Register nothing(Scene{QStringLiteral("returns-nothing-left"), [] { return screen(Shown::NothingLeft); }, 760, shop, done});
Register tooMany(Scene{QStringLiteral("returns-too-many"), [] { return screen(Shown::TooMany); }, 980, shop, done});
Register saved(Scene{QStringLiteral("returns-done"), [] { return screen(Shown::Done); }, 760, shop, done});
Register list(Scene{QStringLiteral("returns-month-list"), [] { return screen(Shown::List); }, 760, shop, done});
Register sheet(Scene{QStringLiteral("returns-other-sale-sheet"), [] {
                        // mapList reads an array under a key, so the bare list is first wrapped in
                        // an object under "c".
                        const QList<ReturnCandidate> c = models::mapList<ReturnCandidate>(JsonView(Json{{"c", lines(true)}}), "c");
                        // otherSaleBuilder returns a function that makes the content; it is called
                        // at once, with no parent.
                        return gallery::onSheetSurface(returns_sheet::otherSaleBuilder(c, Product(JsonView(milk())), 1)(nullptr),
                                                       QMargins(0, 12, 0, 16));
                    },
                    0, shop, done, 390});

} // namespace
