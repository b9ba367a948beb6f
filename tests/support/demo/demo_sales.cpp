// The demo shop's sales: recording one (with the stock test and the blocked
// customer), reading one back for its receipt, and the receipt's Telegram send.
#include "support/demo/demo.h"
#include "support/demo/demo_print.h"

#include <QDateTime>

#include <cmath>
#include <string>

namespace support::demo {

namespace {

StubReply salesUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// The shelf count found fewer of these than the list says: selling more needs "allow_negative".
constexpr const char* kShortOnShelf = "Fanta 1 l";
// This is a cap, not a count: shelfStock takes the smaller of it and the listed stock, so a listed
// stock that has fallen to 0 still reads as 0.
constexpr double kShortOnShelfLeft = 1;

// Only the stock test of a sale reads through here; the write-off after it lowers the listed
// "stock". The match is on the exact name, so renaming that product lifts its cap.
double shelfStock(const Json& p) {
    const double listed = num(p, "stock");
    return str(p, "name") == kShortOnShelf ? std::min(listed, kShortOnShelfLeft) : listed;
}

// Whole numbers travel as integers, as the service sends them.
Json amountJson(double v) {
    // The finite and range tests must come before the cast, as casting NaN or a huge double to
    // int64_t is undefined. 9e15 lies just under 2^53, up to which a double holds each whole
    // number exactly. So 3.0 travels as 3 and 42.5 stays 42.5.
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9e15) return Json(int64_t(v));
    return Json(v);
}

// The discounted price is rounded to a whole amount: 9999 with 10 percent off is 8999.1 and
// becomes 8999. With no discount, or a negative one, the price is returned as it stands.
double unitPrice(const Json& p) {
    const double price = num(p, "sell_price");
    const double off = num(p, "discount_percent");
    return off > 0 ? std::round(price * (100 - off) / 100) : price;
}

// The pointer goes into st.products, so it holds only while the lock is kept and the array does
// not grow or shrink. A row without an id reads as 0, the same value itemProductId gives for "no
// id", so each product needs its own id.
Json* productById(DemoState& st, int64_t id) {
    for (auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

// "product_id" wins over "id". A value that is not an integer, such as the text "101", is passed
// over and the next key is tried. The 0 at the end leads to the 404 of the sale.
int64_t itemProductId(const Json& item) {
    for (const char* key : {"product_id", "id"}) {
        const auto it = item.find(key);
        if (it != item.end() && it->is_number_integer()) return it->get<int64_t>();
    }
    return 0;
}

// Blocked in the look-up's list or in the shop's customer book.
const Json* blockedCustomer(const DemoState& st, const Json& body) {
    // One match is enough, by id or by phone, and it may come from either list. The result points
    // into that list, so it must be used before the lock on the state is released.
    const auto idIt = body.find("customer_id");
    const int64_t id = idIt != body.end() && idIt->is_number_integer() ? idIt->get<int64_t>() : 0;
    const std::string phone = str(body, "customer_phone");
    for (const Json* list : {&demoLookupCustomers(), &st.customers}) {
        for (const auto& c : *list) {
            if (!c.is_object() || !c.value("is_blocked", false)) continue;
            // The id > 0 and non-empty tests keep a walk-in sale from matching a customer row that
            // itself lacks an id or a phone.
            if ((id > 0 && c.value("id", int64_t(0)) == id) || (!phone.empty() && str(c, "phone") == phone)) return &c;
        }
    }
    return nullptr;
}

// There are three outcomes: a copy of the look-up's row, a customer made from the typed name and
// phone, or nullopt for an anonymous sale. Only the look-up's list is searched here, while
// blockedCustomer also goes through st.customers.
std::optional<Json> knownCustomer(const Json& body) {
    const auto idIt = body.find("customer_id");
    const int64_t id = idIt != body.end() && idIt->is_number_integer() ? idIt->get<int64_t>() : 0;
    const std::string phone = str(body, "customer_phone");
    for (const auto& c : demoLookupCustomers())
        if ((id > 0 && c.value("id", int64_t(0)) == id) || (!phone.empty() && str(c, "phone") == phone)) return c;
    if (phone.empty() && str(body, "customer_name").empty()) return std::nullopt;
    return Json{{"id", nullptr}, {"name", str(body, "customer_name")}, {"phone", phone}, {"telegram_user_id", nullptr}};
}

// The shop's receipt fields as a sale carries them.
Json receiptShop(const DemoState& st, int64_t shopId) {
    // An unknown shop gives null and not an empty object. The print fields are merged last, so
    // where they share a key with the three above, theirs win.
    const auto it = st.shops.find(shopId);
    if (it == st.shops.end()) return nullptr;
    Json shop = {{"name", str(it->second, "name")}, {"phone", str(it->second, "phone")},
                 {"address", str(it->second, "address")}};
    shop.update(demoPrintShopFields());
    return shop;
}

// A null id marks a sale by the owner, and the sales list relies on that. An employee's token
// whose row is no longer in st.employees falls through to the owner's name as well.
Json sellerOf(const DemoState& st, const Identity& who) {
    if (who.employeeId) {
        const auto emp = st.employees.find(*who.employeeId);
        if (emp != st.employees.end()) return {{"id", *who.employeeId}, {"name", str(emp->second, "name")}};
    }
    const auto shop = st.shops.find(who.shopId);
    return {{"id", nullptr}, {"name", shop == st.shops.end() ? std::string() : str(shop->second, "owner_name")}};
}

// Now in Tashkent: a sale made in the demo lists under today, beside the history's sales of today.
std::string nowInTashkent() {
    // The time starts from UTC with a fixed offset, so the machine's own time zone plays no part:
    // 20:30 UTC on the 14th gives 01:30 on the 15th. The format writes no offset, so the "+05:00"
    // added below must agree with the 5 * 3600 here.
    const QString now = QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return now.toStdString() + "+05:00";
}

// The three sales the demo starts with, read back as the service would.
Json seededDetail(const DemoState& st, int64_t id) {
    // The returns and warranty demos are asked first; null from them means the id is not theirs,
    // and the first answer that is not null wins.
    if (Json r = returnsSeededDetail(st, id); !r.is_null()) return r;
    if (Json w = warrantySeededDetail(st, id); !w.is_null()) return w;
    const auto line = [](const char* name, double qty, double price, const char* unit) {
        return Json{{"name", name}, {"qty", amountJson(qty)}, {"price", amountJson(price)}, {"unit", unit}, {"returned_qty", 0}};
    };
    // By default the sale is the owner's, with a null seller id and no customer. The branches
    // below replace only what differs, as 5003 does with employee 7.
    Json items, customer = nullptr, seller = {{"id", nullptr}, {"name", "Akmal Karimov"}};
    std::string at, pay;
    double total = 0;
    if (id == 5003) {
        items = Json::array({line("Non", 2, 4000, "dona"), line("Sut 1 l", 1, 12000, "dona"),
                             line("Coca-Cola 1.5 l", 1, 14000, "dona")});
        at = "2026-12-15T09:41:00+05:00", pay = "cash", total = 34000;
        seller = {{"id", 7}, {"name", "Dilnoza Yusupova"}};
    } else if (id == 5002) {
        // The total is typed in and not summed from the lines, so the two must be changed
        // together: 3 × 18000 = 54000.
        items = Json::array({line("Guruch (lazer)", 3, 18000, "kg")});
        at = "2026-12-15T09:12:00+05:00", pay = "card", total = 54000;
    } else if (id == 5001) {
        items = Json::array({line("Kungaboqar yog'i 1 l", 1, 24000, "dona"), line("Choy Ahmad 100 g", 1, 21000, "dona")});
        at = "2026-12-14T19:05:00+05:00", pay = "debt", total = 45000;
        customer = {{"id", nullptr}, {"name", "Rustam aka"}, {"phone", "+998903334455"}};
    } else {
        // Null is how the callers learn that there is no such sale; they turn it into a 404.
        return nullptr;
    }
    // Each line has its id, as a return names the line it takes back.
    for (size_t i = 0; i < items.size(); ++i) items[i]["id"] = id * 100 + int64_t(i) + 1;
    return {{"id", id},      {"created_at", at}, {"total", amountJson(total)},    {"discount", 0},
            {"payment_type", pay}, {"payments", Json::array({{{"method", pay}, {"amount", amountJson(total)}}})},
            {"items", items}, {"returns", Json::array()}, {"customer", customer}, {"seller", seller},
            {"shop", receiptShop(st, 1)}};
}

} // namespace

// Gives the other demo parts the same detail that the receipt is read from. It takes no lock, so
// the caller must hold the one of the state.
Json demoSeededSale(const DemoState& st, int64_t id) { return seededDetail(st, id); }

// Uses the same fixed offset as nowInTashkent, so the result equals the first ten characters of a
// sale's "created_at" on that day.
std::string tashkentToday() {
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Each handler holds the state's lock from its token check to its reply. In the recording of a
// sale every refusal comes before the first write, so a refused basket leaves stock, sale numbers
// and lists as they were. Keep new checks above the point where the sale id is taken.
void installSales(StubService& svc, const StatePtr& st) {
    svc.on("POST", "/sales", [st](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return salesUnauthorized();
        // The order of these tests matters: the body is const, and operator[] on a const Json may
        // only be used for a key that exists.
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return StubReply::json({{"error", "validation"}, {"message", "Savatda tovar yo'q"}}, 422);
        // A basket sent twice with the same "client_uid" gets the first answer back and is not
        // sold again. This comes before the customer and stock tests, so the repeat is not refused
        // over stock that the first send took.
        const std::string uid = str(body, "client_uid");
        if (!uid.empty())
            if (const auto same = st->salesByUid.find(uid); same != st->salesByUid.end()) return StubReply::json(same->second);
        if (const Json* blocked = blockedCustomer(*st, body))
            return StubReply::json(
                {{"error", "customer_blocked"}, {"message", "Mijoz bloklangan: " + str(*blocked, "name")}}, 403);

        const bool allowNegative = body.value("allow_negative", false);
        // Short lines are gathered and not refused at the first one, so the 409 can name each of
        // them with what is left.
        Json short_ = Json::array();
        Json lines = Json::array();
        // "full" adds up list prices and "total" the prices asked; their difference is the
        // discount. Two bottles listed at 14000 and sold at 13000 give 28000, 26000 and a discount
        // of 2000.
        double full = 0, total = 0;
        for (const auto& item : body["items"]) {
            const int64_t pid = itemProductId(item);
            const Json* p = productById(*st, pid);
            if (!p) return StubReply::json({{"error", "not_found"}, {"message", "Tovar topilmadi"}}, 404);
            const double qty = item.contains("qty") && item["qty"].is_number() ? item["qty"].get<double>() : 0;
            const double listPrice = unitPrice(*p);
            const double price = item.contains("price") && item["price"].is_number() ? item["price"].get<double>() : listPrice;
            // The small slack absorbs the rounding error of fractional weights: a quantity
            // computed as 0.1 + 0.2 is slightly over 0.3 and must still pass against a stock of
            // 0.3.
            if (qty > shelfStock(*p) + 1e-9)
                short_.push_back({{"product_id", pid}, {"name", str(*p, "name")}, {"stock", amountJson(shelfStock(*p))},
                                  {"qty", amountJson(qty)}});
            full += listPrice * qty;
            total += price * qty;
            lines.push_back({{"product_id", pid}, {"name", str(*p, "name")}, {"qty", amountJson(qty)}, {"price", amountJson(price)},
                             {"unit", str(*p, "unit").empty() ? "dona" : str(*p, "unit")}, {"returned_qty", 0}});
        }
        // Nothing has been stored yet, not even the "client_uid", so the same basket can be sent
        // again with "allow_negative" and is then recorded.
        if (!short_.empty() && !allowNegative)
            return StubReply::json({{"error", "insufficient_stock"}, {"message", "Qoldiq yetarli emas"}, {"items", short_}}, 409);

        // Rounded once, before the detail, the list row, the answer and the debt book use it, so
        // they agree. For 0.3333 kg at 18000 the sum is 5999.4 and the total 5999; the 0.4 left
        // over rounds to a discount of 0.
        total = std::round(total);
        const int64_t id = st->nextSaleId++;
        // Numbered as in the seeded sales: the lines of sale 5003 are 500301, 500302 and so on.
        // The ids stay unique for up to 100 lines in a sale.
        for (size_t i = 0; i < lines.size(); ++i) lines[i]["id"] = id * 100 + int64_t(i) + 1;
        // Taken once, so that the detail, the list row and the answer carry the same time.
        const std::string at = nowInTashkent();
        const std::string pay = str(body, "payment_type");
        // A second pass, since stock may change only after the last refusal. It lowers the listed
        // stock and not the shelf count, and with "allow_negative" it can go below zero: 3 - 5 =
        // -2.
        for (const auto& item : body["items"])
            if (Json* p = productById(*st, itemProductId(item))) (*p)["stock"] = amountJson(num(*p, "stock") - num(item, "qty"));
        // A split payment is kept just as it was sent; otherwise one payment covers the whole
        // total.
        Json payments = body.contains("payments") && body["payments"].is_array()
                            ? body["payments"]
                            : Json::array({{{"method", pay}, {"amount", amountJson(total)}}});
        const std::optional<Json> customer = knownCustomer(body);
        // The receipt and the read-back look here before the seeded sales. The discount stops at 0
        // when the price asked is above the list: 14000 sold at 15000 is no negative discount.
        st->saleDetails[id] = {{"id", id},
                               {"created_at", at},
                               {"total", amountJson(total)},
                               {"discount", amountJson(std::max(0.0, std::round(full - total)))},
                               {"payment_type", pay},
                               {"payments", payments},
                               {"items", lines},
                               {"returns", Json::array()},
                               {"customer", customer ? *customer : Json(nullptr)},
                               {"seller", sellerOf(*st, who->second)},
                               {"shop", receiptShop(*st, who->second.shopId)}};
        std::string summary;
        for (const auto& l : lines) {
            if (!summary.empty()) summary += ", ";
            summary += str(l, "name");
            // A quantity of 1 is left out, as in the seeded rows: "Non × 2, Sut 1 l".
            // QString::number writes 1.5 where std::to_string would write 1.500000.
            if (num(l, "qty") != 1) summary += " × " + QString::number(num(l, "qty")).toStdString();
        }
        Json row = {{"id", id},
                    {"created_at", at},
                    {"total", amountJson(total)},
                    {"returned", 0},
                    {"payment_type", pay},
                    {"items", summary},
                    {"customer_name", customer ? (*customer)["name"] : Json(nullptr)}};
        // As the history's rows: an owner's sale names no seller, so it lists under "the owner" and not a person.
        const Json seller = sellerOf(*st, who->second);
        row["seller_name"] = seller["id"].is_null() ? Json(nullptr) : seller["name"];
        if (!seller["id"].is_null()) row["created_by"] = seller["id"];
        // The list is kept newest first, so a new sale goes to the front.
        st->sales.insert(st->sales.begin(), std::move(row));
        Json answer = {{"id", id},          {"total", amountJson(total)}, {"payment_type", pay},
                       {"discount", amountJson(std::max(0.0, std::round(full - total)))},
                       {"client_uid", uid}, {"created_at", at}};
        // Without the test, sales sent with no uid would share one entry under the empty key.
        if (!uid.empty()) st->salesByUid[uid] = answer;
        posDebtDemoBook(*st, body, id, total);
        return StubReply::json(answer, 201);
    });

    svc.on("GET", "^/sales/(\\d+)$", [st](const RecordedRequest& r) {
        const int64_t id = std::stoll(r.path.substr(std::string("/sales/").size()));
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return salesUnauthorized();
        if (const auto it = st->saleDetails.find(id); it != st->saleDetails.end()) return StubReply::json(it->second);
        const Json seeded = seededDetail(*st, id);
        if (seeded.is_null()) return StubReply::json({{"error", "not_found"}, {"message", "Savdo topilmadi"}}, 404);
        return StubReply::json(seeded);
    });

    // Sent only to a customer who has linked the shop's Telegram bot.
    svc.on("POST", "^/sales/(\\d+)/receipt$", [st](const RecordedRequest& r) {
        const std::string rest = r.path.substr(std::string("/sales/").size());
        // "5003/receipt" is cut at the slash, which leaves "5003".
        const int64_t id = std::stoll(rest.substr(0, rest.find('/')));
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return salesUnauthorized();
        const auto it = st->saleDetails.find(id);
        const Json detail = it != st->saleDetails.end() ? it->second : seededDetail(*st, id);
        if (detail.is_null()) return StubReply::json({{"error", "not_found"}, {"message", "Savdo topilmadi"}}, 404);
        // A reference into the local copy above, so that copy has to outlive it. Saved sales write
        // the "customer" key even when it is null, which this read depends on.
        const Json& customer = detail["customer"];
        // The link is looked up by phone and not by id, as a customer may be saved with a null id.
        // A customer who is not linked gets a normal reply with "sent" false, not an error.
        bool linked = false;
        if (customer.is_object())
            for (const auto& c : demoLookupCustomers())
                if (str(c, "phone") == str(customer, "phone") && c.contains("telegram_user_id") &&
                    !c["telegram_user_id"].is_null())
                    linked = true;
        return StubReply::json({{"sent", linked}});
    });
}

} // namespace support::demo
