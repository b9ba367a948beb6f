// The sale card's demo: sales with pieces, weighed and sized lines, partly and
// fully returned, paid at once or in two parts, with customers known by id or
// only by name, with and without a phone; the receipt's Telegram send with
// each outcome the service gives; and returns kept in the sale's detail, so
// that the card shows them when read again.
#include "support/demo/demo.h"

#include <QDateTime>

#include <cmath>
#include <map>
#include <string>

namespace support::demo {

namespace {

// Sent by both handlers when the bearer token is not among the state's tokens, before anything
// about the sale is told.
StubReply cardUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// Whole amounts become JSON integers (4000.0 is sent as 4000) and fractions such as 2.5 stay as
// they are. The plain cast loses nothing, since v is known to be whole and below 2^53 by then.
Json cardAmount(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9e15) return Json(int64_t(v));
    return Json(v);
}

// One receipt line. Quantities and prices pass through cardAmount, so weighed lines keep their
// fraction and pieces show as whole numbers.
Json cardLine(int64_t id, int64_t productId, const char* name, double qty, double price, const char* unit,
              double returned = 0, Json extra = Json::object()) {
    Json l = {{"id", id},          {"product_id", productId}, {"name", name},
              {"qty", cardAmount(qty)}, {"price", cardAmount(price)}, {"unit", unit},
              {"returned_qty", cardAmount(returned)}};
    // Copied last, so a key in extra replaces a field of the same name; the shoe line uses this to
    // add its size.
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

Json cardShop() {
    return {{"name", "Baraka do'koni"}, {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"}, {"phone", "+998712001122"}};
}

// The two views of one sale: detail is what the card reads by id, row is its entry in the sales
// list. installSaleCard stores them in different places, so a later return has to update both.
struct CardSale {
    Json detail;
    Json row;
};

// Builds both views from one set of arguments, so total, customer and seller agree between them.
// Null payments mean one payment of the whole total by pay; a null customer or seller stays null
// in the detail and gives a null name in the row.
CardSale cardSale(int64_t id, const char* at, const char* pay, Json payments, Json items, Json customer, Json seller,
                  Json returns = Json::array(), double discount = 0, Json customerId = nullptr) {
    double total = 0, back = 0;
    std::string summary;
    for (const auto& l : items) {
        total += num(l, "qty") * num(l, "price");
        if (!summary.empty()) summary += ", ";
        summary += str(l, "name");
        if (num(l, "qty") != 1) summary += " × " + QString::number(num(l, "qty")).toStdString();
    }
    // The discount comes off the sum of the lines, then the result is rounded to a whole amount.
    // For sale 5108 the lines make 147500, less 5500 gives 142000.
    total = std::round(total - discount);
    // The row's returned sum comes from the returns themselves, not from the lines' returned_qty,
    // so seeded returns and quantities have to be kept in step by hand. In sale 5103 they are
    // 28000 + 4000 = 32000, the full total.
    for (const auto& r : returns) back += num(r, "total");
    Json detail = {{"id", id},        {"created_at", at},       {"total", cardAmount(total)},
                   {"discount", cardAmount(discount)}, {"payment_type", pay},
                   {"payments", payments.is_null() ? Json::array({{{"method", pay}, {"amount", cardAmount(total)}}}) : payments},
                   {"items", items},  {"returns", returns},     {"customer", customer},
                   {"seller", seller}, {"shop", cardShop()}};
    // Kept beside the customer object, not in it. Sale 5104 has a customer whose own id is null
    // and is known by this 102 alone; other sales do not carry the key.
    if (!customerId.is_null()) detail["customer_id"] = customerId;
    Json row = {{"id", id},          {"created_at", at}, {"total", cardAmount(total)}, {"returned", cardAmount(back)},
                {"payment_type", pay}, {"items", summary},
                {"customer_name", customer.is_object() ? customer.value("name", Json(nullptr)) : Json(nullptr)},
                {"seller_name", seller.is_object() ? seller.value("name", Json(nullptr)) : Json(nullptr)}};
    // Only a split payment lists its methods, joined in order as "cash,card" for sale 5104. A
    // single payment is already told by payment_type.
    if (payments.is_array() && payments.size() > 1) {
        std::string methods;
        for (const auto& p : payments) methods += (methods.empty() ? "" : ",") + str(p, "method");
        row["pay_methods"] = methods;
    }
    return {std::move(detail), std::move(row)};
}

// The id and phone are taken as JSON values so that either one can be null, which a plain number
// or string could not express.
Json person(Json id, const char* name, Json phone) { return {{"id", std::move(id)}, {"name", name}, {"phone", std::move(phone)}}; }

// Listed newest first, the order in which they are appended to the sales list. A line id is the
// sale id times 100 plus its place, so 510203 is the third line of 5102; a return names its lines
// by these ids. The sale ids, and the customers' ids and names, are repeated in scriptedReceipt
// and must be changed there too.
std::vector<CardSale> cardSales() {
    // One seller has an id and the other has none, so the card meets both forms; sales 5106 and
    // 5108 have no seller at all.
    const Json dilnoza = {{"id", 7}, {"name", "Dilnoza Yusupova"}};
    const Json akmal = {{"id", nullptr}, {"name", "Akmal Karimov"}};
    std::vector<CardSale> out;
    // Pieces in cash to a customer with a linked bot: sent.
    out.push_back(cardSale(5101, "2026-12-14T18:20:00+05:00", "cash", nullptr,
                           Json::array({cardLine(510101, 101, "Non", 4, 4000, "dona"),
                                        cardLine(510102, 102, "Sut 1 l", 2, 12000, "dona"),
                                        cardLine(510103, 106, "Tuxum (10 dona)", 1, 16000, "dona")}),
                           person(43, "Shoxrux Yo'ldoshev", "+998977001020"), dilnoza));
    // Weighed rice by card, one line partly returned; the customer has no phone.
    out.push_back(cardSale(5102, "2026-12-14T16:05:00+05:00", "card", nullptr,
                           Json::array({cardLine(510201, 104, "Guruch (lazer)", 2.5, 18000, "kg", 1),
                                        cardLine(510202, 105, "Shakar", 1.2, 13000, "kg"),
                                        cardLine(510203, 107, "Choy Ahmad 100 g", 2, 21000, "dona")}),
                           person(105, "Sardor Aliyev", nullptr), akmal,
                           Json::array({{{"created_at", "2026-12-14T17:30:00+05:00"}, {"reason", "Sifati yomon"},
                                         {"total", 18000}, {"refund_type", "card"}}})));
    // Everything came back; no customer.
    out.push_back(cardSale(5103, "2026-12-14T12:40:00+05:00", "cash", nullptr,
                           Json::array({cardLine(510301, 103, "Coca-Cola 1.5 l", 2, 14000, "dona", 2),
                                        cardLine(510302, 101, "Non", 1, 4000, "dona", 1)}),
                           nullptr, dilnoza,
                           Json::array({{{"created_at", "2026-12-14T13:05:00+05:00"}, {"reason", "Muddati o'tgan"},
                                         {"total", 28000}, {"refund_type", "cash"}},
                                        {{"created_at", "2026-12-14T15:10:00+05:00"}, {"reason", nullptr},
                                         {"total", 4000}, {"refund_type", "cash"}}})));
    // Half in cash, half by card, a sized line; the customer is named by the sale's customer_id.
    out.push_back(cardSale(5104, "2026-12-13T19:45:00+05:00", "mixed",
                           Json::array({{{"method", "cash"}, {"amount", 200000}}, {{"method", "card"}, {"amount", 160000}}}),
                           Json::array({cardLine(510401, 0, "Krossovka Nike Air", 1, 320000, "juft", 0, {{"size", "42"}}),
                                        cardLine(510402, 0, "Paypoq (3 juft)", 2, 20000, "dona")}),
                           person(nullptr, "Gulnora Yusupova", "+998935554411"), dilnoza, Json::array(), 0, 102));
    // Part paid, the rest on debt: offers the debt refund.
    out.push_back(cardSale(5105, "2026-12-13T15:15:00+05:00", "mixed",
                           Json::array({{{"method", "cash"}, {"amount", 50000}}, {{"method", "debt"}, {"amount", 91000}}}),
                           Json::array({cardLine(510501, 108, "Kungaboqar yog'i 1 l", 3, 24000, "dona"),
                                        cardLine(510502, 104, "Guruch (lazer)", 3.5, 18000, "kg")}),
                           person(108, "Feruza Nazarova", "+998903334455"), akmal));
    // On debt to a customer not yet linked; no invite link comes.
    out.push_back(cardSale(5106, "2026-12-13T11:00:00+05:00", "debt", nullptr,
                           Json::array({cardLine(510601, 102, "Sut 1 l", 6, 12000, "dona")}),
                           person(101, "Dilshod Rahimov", "+998901112233"), nullptr));
    // A customer without a name.
    out.push_back(cardSale(5107, "2026-12-12T17:35:00+05:00", "card", nullptr,
                           Json::array({cardLine(510701, 107, "Choy Ahmad 100 g", 1, 21000, "dona")}),
                           person(110, "", "+998935550099"), dilnoza));
    // A long receipt, sold by the owner, with a discount.
    out.push_back(cardSale(5108, "2026-12-12T10:20:00+05:00", "cash", nullptr,
                           Json::array({cardLine(510801, 101, "Non", 3, 4000, "dona"),
                                        cardLine(510802, 102, "Sut 1 l", 2, 12000, "dona"),
                                        cardLine(510803, 103, "Coca-Cola 1.5 l", 1, 14000, "dona"),
                                        cardLine(510804, 104, "Guruch (lazer)", 1.75, 18000, "kg"),
                                        cardLine(510805, 105, "Shakar", 2, 13000, "kg"),
                                        cardLine(510806, 106, "Tuxum (10 dona)", 1, 16000, "dona"),
                                        cardLine(510807, 108, "Kungaboqar yog'i 1 l", 1, 24000, "dona")}),
                           person(104, "Malika Karimova", "+998909876543"), nullptr, Json::array(), 5500));
    return out;
}

// The service's answer to a receipt send of the card's sales.
std::optional<StubReply> scriptedReceipt(int64_t id) {
    // The customer's id is appended to this, so the link for customer 105 ends in "?start=c105".
    const std::string invite = std::string(kBotLink) + "?start=c";
    // Gives each refusal below the same 422 status; the bodies differ on purpose in which keys
    // they carry.
    const auto refused = [](Json body) { return StubReply::json(body, 422); };
    switch (id) {
    case 5101: return StubReply::json({{"sent", true}});
    case 5102:
        return refused({{"error", "receipt_not_sent"}, {"message", "Telegram chekni yetkazmadi"}, {"sent", false},
                        {"reason", "tg_failed"}, {"customer", {{"id", 105}, {"name", "Sardor Aliyev"}}},
                        {"link", invite + "105"}});
    // The short form: no sent, reason or link, as there is no customer to name.
    case 5103: return refused({{"error", "no_customer"}, {"message", "Savdoda mijoz yo'q"}});
    case 5104:
        // The bot is off: the link that comes with it cannot help.
        return refused({{"error", "receipt_not_sent"}, {"message", "Bot o'chirilgan"}, {"sent", false}, {"reason", "bot_off"},
                        {"customer", {{"id", 102}, {"name", "Gulnora Yusupova"}}}, {"link", invite + "102"}});
    case 5105:
        return refused({{"error", "receipt_not_sent"}, {"message", "Mijoz botga ulanmagan"}, {"sent", false},
                        {"reason", "not_linked"}, {"customer", {{"id", 108}, {"name", "Feruza Nazarova"}}},
                        {"link", invite + "108"}});
    // Same reason as 5105, but the link is present and empty.
    case 5106:
        return refused({{"error", "receipt_not_sent"}, {"message", "Mijoz botga ulanmagan"}, {"sent", false},
                        {"reason", "not_linked"}, {"customer", {{"id", 101}, {"name", "Dilshod Rahimov"}}}, {"link", ""}});
    // Here the link key is missing altogether and the name is empty, so a reader has to cope with
    // an absent link as well as an empty one.
    case 5107:
        return refused({{"error", "receipt_not_sent"}, {"message", "Telegram chekni yetkazmadi"}, {"sent", false},
                        {"reason", "tg_failed"}, {"customer", {{"id", 110}, {"name", ""}}}});
    // Not sent, yet without an error or the 422 status: the caller has to read sent and cannot go
    // by the status alone.
    case 5108: return StubReply::json({{"sent", false}});
    // No script for this id; the receipt handler then works the answer out from the sale itself.
    default: return std::nullopt;
    }
}

// The offset is fixed text in the format, so it is true only because the time has been moved by
// five hours first: 13:00 UTC becomes 18:00:00+05:00. Change the two together.
std::string nowTashkent() {
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+05:00")).toStdString();
}

// Takes the digits between "/sales/" and the next slash: "/sales/5104/returns" gives 5104. It
// relies on the route pattern having checked that digits stand there.
int64_t saleIdOf(const std::string& path) {
    const std::string rest = path.substr(std::string("/sales/").size());
    return std::stoll(rest.substr(0, rest.find('/')));
}

// The held detail of a sale (the demo's first three are copied in on first use); null when unknown.
Json* heldDetail(DemoState& st, int64_t id) {
    // The pointer leads into the state itself, so what a handler writes through it is kept. The
    // caller must hold the mutex for as long as it uses the pointer.
    if (const auto it = st.saleDetails.find(id); it != st.saleDetails.end()) return &it->second;
    Json seeded = demoSeededSale(st, id);
    if (seeded.is_null()) return nullptr;
    // Stored before it is handed out; changing a loose copy would lose the return by the next
    // read.
    return &(st.saleDetails[id] = std::move(seeded));
}

// The common shape of a refusal: a code for the program, a message for the user and the HTTP
// status.
StubReply cardRefusal(const char* code, const std::string& message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

} // namespace

void installSaleCard(StubService& svc, const StatePtr& st) {
    {
        // The lock covers just the filling of the state; it is released at the end of this block,
        // and each handler takes it again per request.
        std::lock_guard lock(st->mu);
        for (CardSale& s : cardSales()) {
            // Read before the next line moves the detail away, as both the map key and the value
            // come from the same object.
            const int64_t id = s.detail["id"].get<int64_t>();
            st->saleDetails[id] = std::move(s.detail);
            st->sales.push_back(std::move(s.row));
        }
    }

    // Sent only to a customer who has linked the shop's bot; the card's sales answer as scripted.
    svc.on("POST", "^/sales/(\\d+)/receipt$", [st](const RecordedRequest& r) {
        const int64_t id = saleIdOf(r.path);
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return cardUnauthorized();
        // Asked before the sale is looked up, so the card's eight sales never reach the customer
        // check below. The token has already been checked, so a script does not answer a
        // signed-out caller.
        if (auto scripted = scriptedReceipt(id)) return *scripted;
        const Json* detail = heldDetail(*st, id);
        if (!detail) return cardRefusal("not_found", "Savdo topilmadi", 404);
        const Json& customer = (*detail)["customer"];
        // A sale without a customer has a null here, and there is nobody to send the receipt to.
        if (!customer.is_object()) return cardRefusal("no_customer", "Savdoda mijoz yo'q", 422);
        // The sale's customer is matched to the customer list by phone, not by id, and counts as
        // linked when that entry has a telegram_user_id that is not null.
        for (const auto& c : demoLookupCustomers())
            if (str(c, "phone") == str(customer, "phone") && c.contains("telegram_user_id") && !c["telegram_user_id"].is_null())
                return StubReply::json({{"sent", true}});
        // The link carries the sale's id after an "s", so sale 5001 would give "?start=s5001",
        // while the scripted links carry a customer's id after a "c".
        return StubReply::json({{"error", "receipt_not_sent"}, {"message", "Mijoz botga ulanmagan"}, {"sent", false},
                                {"reason", "not_linked"},
                                {"customer", {{"id", customer.value("id", Json(nullptr))}, {"name", str(customer, "name")}}},
                                {"link", std::string(kBotLink) + "?start=s" + std::to_string(id)}},
                               422);
    });

    // Works in two passes under one lock: the first checks each item and sums the quantities by
    // line, the second changes the lines, the stock, the detail's returns and the list row. All
    // refusals belong to the first pass, so new checks should go there as well.
    svc.on("POST", "^/sales/(\\d+)/returns$", [st](const RecordedRequest& r) {
        const int64_t id = saleIdOf(r.path);
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return cardUnauthorized();
        Json* detail = heldDetail(*st, id);
        if (!detail) return cardRefusal("not_found", "Savdo topilmadi", 404);
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return cardRefusal("validation", "Qaytariladigan tovar yo'q", 422);
        // The refund has to be named as one of the three kinds; there is no default to cash here.
        const std::string refund = str(body, "refund_type");
        if (refund != "cash" && refund != "card" && refund != "debt")
            return cardRefusal("validation", "Pul qaytarish turi noto'g'ri", 422);
        // A reference into the held detail, not a copy: writing to a line below is what makes the
        // return last.
        Json& lines = (*detail)["items"];
        // Checked in full before anything changes: a refused return takes back nothing.
        std::map<size_t, double> taken;
        for (const auto& item : body["items"]) {
            // The types are checked first, so that the two get calls below read values of the
            // right kind.
            if (!item.is_object() || !item.contains("sale_item_id") || !item["sale_item_id"].is_number_integer() ||
                !item.contains("qty") || !item["qty"].is_number())
                return cardRefusal("validation", "Qaytarish qatori noto'g'ri", 422);
            const int64_t lineId = item["sale_item_id"].get<int64_t>();
            const double qty = item["qty"].get<double>();
            if (!std::isfinite(qty) || qty <= 0) return cardRefusal("validation", "Miqdor noto'g'ri", 422);
            // The size of the list stands for "not found", as no real index can equal it.
            size_t at = lines.size();
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].value("id", int64_t(0)) == lineId) at = i;
            if (at == lines.size()) return cardRefusal("validation", "Bu savdoda bunday qator yo'q", 422);
            // Added up before the check, so two entries for one line count together: with 4 left,
            // entries of 3 and 2 pass at 3 and are refused at 5.
            taken[at] += qty;
            // The margin absorbs floating-point error. Three entries of 0.4 add up to slightly
            // more than 1.2, and must still clear a line of 1.2 kg.
            if (taken[at] > num(lines[at], "qty") - num(lines[at], "returned_qty") + 1e-9)
                return cardRefusal("too_many", "Qolganidan ko'p qaytarib bo'lmaydi", 409);
        }
        double total = 0;
        std::string summary;
        // The map is ordered by line index, so the summary follows the receipt and not the
        // request, and a line named twice appears once with its full quantity.
        for (const auto& [at, qty] : taken) {
            Json& line = lines[at];
            // Rounded to three decimals, a gram for goods sold by the kilogram, so that repeated
            // returns do not pile up error: 0.1 + 0.2 is kept as 0.3.
            line["returned_qty"] = cardAmount(std::round((num(line, "returned_qty") + qty) * 1000) / 1000);
            total += qty * num(line, "price");
            if (!summary.empty()) summary += ", ";
            summary += str(line, "name");
            // Lines with product id 0, such as the shoes in 5104, have no product in the list, so
            // no stock is raised for them.
            const int64_t pid = line.value("product_id", int64_t(0));
            for (auto& p : st->products)
                if (pid > 0 && p.value("id", int64_t(0)) == pid) p["stock"] = cardAmount(num(p, "stock") + qty);
        }
        // Rounded once over the whole return and not per line, so fractions of several weighed
        // lines are summed before they are dropped.
        total = std::round(total);
        const std::string at = nowTashkent();
        // Any reason that is not a string is kept as null, in the stored return and in the answer
        // alike.
        Json reason = body.contains("reason") && body["reason"].is_string() ? body["reason"] : Json(nullptr);
        (*detail)["returns"].push_back({{"created_at", at}, {"reason", reason}, {"total", cardAmount(total)}, {"refund_type", refund}});
        // The sales list holds its own copy of the returned sum, so it is raised here too.
        // Returning the 1.2 kg of sugar from 5102 adds 15600 to its 18000 and makes 33600.
        for (auto& row : st->sales)
            if (row.value("id", int64_t(0)) == id) row["returned"] = cardAmount(num(row, "returned") + total);
        const Json& customer = (*detail)["customer"];
        // The id is the sale's id times 100 plus the number of its returns, counted after this one
        // was added: the second return of 5102 gets 510202. Moving this above the push would
        // repeat the previous number.
        return StubReply::json({{"id", id * 100 + int64_t((*detail)["returns"].size())},
                                {"sale_id", id},
                                {"created_at", at},
                                {"customer_name", customer.is_object() ? customer.value("name", Json(nullptr)) : Json(nullptr)},
                                {"reason", reason},
                                {"items", summary},
                                {"total", cardAmount(total)},
                                {"refund_type", refund}},
                               201);
    });
}

} // namespace support::demo
