// The warranty check in both layouts: idle, not found, each state of a
// device (in stock, sold without warranty, under warranty, expired, returned,
// a sale without number), a check on its way and the desk's recent panel full.
#include "gallery.h"

#include "core/clock.h"
#include "core/session.h"
#include "screens/warranty/warranty_screen.h"

namespace {

using gallery::Register;
using gallery::Scene;

// Draws the warranty screen for six sample devices and for the states without a device. The
// devices are built from JSON into ImeiInfo, and a scene picks one by its position. The screen
// reads shared state, namely the session, the clock and the recent list, so shop or shopWithRecent
// has to prepare it before the screen is built, and done clears it again. The screen's own state
// is then written field by field, and a rebuild makes it visible.
Json soldJson(Json saleId, const char* at, double total, const char* customer, const char* phone, bool returned) {
    Json s = {{"sale_id", std::move(saleId)}, {"sold_at", at}, {"total", int64_t(total)}, {"returned", returned}, {"seller_name", "Sardor Aliyev"}};
    // A null name or phone leaves the key out altogether, while a sale without a number keeps
    // sale_id as a JSON null.
    if (customer) s["customer_name"] = customer;
    if (phone) s["customer_phone"] = phone;
    return s;
}
// days_left is a fixed figure that has to fit the clock set in shop: from 17 December 2026, a
// warranty until 20 June 2027 has 185 days left, and one until 5 December 2026 has -12.
Json warrantyJson(bool active, int left, int days, const char* until) {
    return {{"active", active}, {"days_left", left}, {"days", days}, {"until", until}};
}
ImeiInfo info(const char* imei, const char* name, Json sold, Json warranty) {
    return ImeiInfo(JsonView(Json{{"product", {{"name", name}, {"imei", imei}}}, {"sold", std::move(sold)}, {"warranty", std::move(warranty)}}));
}

// The order matters: screen() takes a position in this list, so new devices belong at the end. A
// nullptr stands for no sale or no warranty.
QList<ImeiInfo> devices() {
    return {
        info("356789104512345", "iPhone 13 128 GB (ko'k)", nullptr, nullptr),
        info("352099001761481", "Samsung Galaxy A54 8/256",
             soldJson(5220, "2026-11-02T14:10:00+05:00", 4350000, "Jasur Toshmatov", "+998901112233", false), nullptr),
        info("358240051111110", "Redmi Note 12 Pro 8/256",
             soldJson(5221, "2026-06-20T11:35:00+05:00", 3250000, "Dilshod Qodirov", "+998935554433", false),
             warrantyJson(true, 185, 365, "2027-06-20")),
        info("353918107654321", "iPhone 11 64 GB (oq)", soldJson(5222, "2025-12-05T17:20:00+05:00", 5600000, "Madina Yo'ldosheva", nullptr, false),
             warrantyJson(false, -12, 365, "2026-12-05")),
        info("354812093456789", "Samsung Galaxy A14 4/128",
             soldJson(5223, "2026-10-28T10:05:00+05:00", 1890000, "Bekzod Rahimov", "+998977001122", true),
             warrantyJson(true, 315, 365, "2027-10-28")),
        info("351756223344556", "Nokia 105 (2023)", soldJson(nullptr, "2026-09-14T09:45:00+05:00", 260000, nullptr, nullptr, false),
             warrantyJson(true, 57, 150, "2027-02-11")),
    };
}

void shop() {
    // Starts from an empty session, so nothing of an earlier scene's shop remains.
    Session::reset();
    Session::updateShop({{"id", 5}, {"name", "Baraka mobil"}, {"shop_type", "telefon"}});
    clock_::setManual(1'797'483'600'000LL, 1'000'000);  // 17.12.2026 10:00 in Tashkent
    WarrantyState::resetRecent();
}
void shopWithRecent() {
    shop();
    const QList<ImeiInfo> all = devices();
    // Goes from last to first, so that the first device, the iPhone 13 in stock, is the one
    // remembered most recently.
    for (auto it = all.rbegin(); it != all.rend(); ++it) WarrantyState::_remember(*it);
}
void done() {
    WarrantyState::resetRecent();
    clock_::reset();
    Session::reset();
}

// A negative position shows no device. The two flags are handled afterwards and replace the text,
// so the scenes use them only with -1.
WarrantyScreen* screen(int shown, bool notFound = false, bool looking = false) {
    auto* s = new WarrantyScreen;
    WarrantyState* st = s->state();
    if (shown >= 0) {
        st->_shown = devices().at(shown);
        // The text is derived from the shown device, so that the field and the result below it
        // agree.
        st->_text = warranty_rules::keyOf(*st->_shown);
    }
    if (notFound) {
        st->_text = QStringLiteral("35 000000 111111");
        st->_notFound = true;
    }
    if (looking) {
        st->_text = QStringLiteral("358240051111110");
        st->_looking = true;
    }
    s->field()->setText(st->_text);
    // Has to come last: the state fields were assigned directly, and the view is built from them
    // here.
    s->rebuild();
    return s;
}

Register idle(Scene{QStringLiteral("warranty-idle"), [] { return screen(-1); }, 760, shop, done});
Register looking(Scene{QStringLiteral("warranty-looking"), [] { return screen(-1, false, true); }, 760, shopWithRecent, done});
Register notFound(Scene{QStringLiteral("warranty-not-found"), [] { return screen(-1, true); }, 760, shop, done});
Register stock(Scene{QStringLiteral("warranty-in-stock"), [] { return screen(0); }, 900, shopWithRecent, done});
Register none(Scene{QStringLiteral("warranty-no-warranty"), [] { return screen(1); }, 900, shopWithRecent, done});
Register active(Scene{QStringLiteral("warranty-active"), [] { return screen(2); }, 900, shopWithRecent, done});
Register expired(Scene{QStringLiteral("warranty-expired"), [] { return screen(3); }, 900, shopWithRecent, done});
Register returned(Scene{QStringLiteral("warranty-returned"), [] { return screen(4); }, 960, shopWithRecent, done});
Register noSaleId(Scene{QStringLiteral("warranty-no-sale-id"), [] { return screen(5); }, 900, shopWithRecent, done});
// The same call as the idle scene; only the filled recent list and the last argument set them
// apart.
Register recentFull(Scene{QStringLiteral("warranty-recent-full"), [] { return screen(-1); }, 900, shopWithRecent, done, 1280});

} // namespace
