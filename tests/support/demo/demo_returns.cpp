// The demo shop's returns over the counter: the look-up of a scanned code with
// the sale lines it can go back to, the return itself, and this month's list.
// The sales named here (52xx) are read back through GET /sales/{id}.
#include "support/demo/demo.h"

#include <QDateTime>
#include <QUrlQuery>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace support::demo {

namespace {

// One sold line with the facts of its sale folded in. Each sale in the table has a single line,
// which is why returnsSeededDetail can build a whole receipt from the first row that matches.
struct DemoLine {
    int64_t itemId;
    int64_t saleId;
    int64_t productId;
    const char* at;
    const char* customer;  // null: no customer
    double price;
    double qty;
    // Quantity that had already come back before the service starts. Later returns are never
    // written here; they go to ReturnsBook, and readers add the two.
    double returned;
    const char* pay;
    const char* methods;  // null: one method
};

// The sold lines, by the product they sold.
std::vector<DemoLine> demoLines() {
    // Item ids must stay unique, because ReturnsBook keys its quantities by them. The rows cover
    // different states: 9204 is fully returned (2 of 2), 9205 partly (0.5 of 3, so 2.5 left), and
    // product 102 has three sales to choose from.
    return {
        {9201, 5201, 103, "2026-12-14T18:20:00+05:00", nullptr, 14000, 2, 0, "cash", nullptr},
        {9202, 5202, 102, "2026-12-15T08:55:00+05:00", nullptr, 12000, 1, 0, "card", nullptr},
        {9203, 5203, 102, "2026-12-13T17:40:00+05:00", "Rustam aka", 12000, 3, 0, "mixed", "cash,debt"},
        {9204, 5204, 102, "2026-12-10T12:05:00+05:00", "Malika opa", 12000, 2, 2, "debt", nullptr},
        {9205, 5205, 104, "2026-12-12T10:30:00+05:00", nullptr, 18000, 3, 0.5, "cash", nullptr},
        {9206, 5206, 107, "2026-12-11T16:15:00+05:00", "Rustam aka", 21000, 1, 0, "debt", nullptr},
        {9207, 5207, 106, "2026-12-14T11:00:00+05:00", nullptr, 16000, 1, 0, "card", nullptr},
    };
}

// A weighing-scale code: "22", the product's PLU of five digits, the grams of five digits, a check digit.
constexpr const char* kScaleCode = "2200104003506";
// These two constants are read off kScaleCode by hand, not parsed: 22, 00104, 00350, 6 gives 104
// and 350 g, or 0.35 kg. Change them together with the code.
constexpr int64_t kScaleProduct = 104;
constexpr double kScaleQty = 0.35;

// What changes while the demo runs, as the table of lines is rebuilt on each call. The handlers
// touch it only while holding the state's mutex.
struct ReturnsBook {
    std::map<int64_t, double> returned;  // sale item id -> quantity returned while the service runs
    Json month = Json::array();
    int64_t nextId = 7001;
};

// Writes whole values as JSON integers, so 14000.0 goes out as 14000 while 0.5 stays a fraction.
// The 9e15 limit stays below 2^53, where a double still holds each integer exactly.
Json amount(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9e15) return Json(int64_t(std::llround(v)));
    return Json(v);
}

// The pointer goes into st.products, so it is good only while that list is unchanged; callers must
// handle null for an unknown id.
const Json* productOf(const DemoState& st, int64_t id) {
    for (const auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

// Sold, less what was returned before the start, less what the book has since: for 9205 that is 3
// - 0.5 = 2.5, and 1.5 after one more comes back. It never falls below zero.
double leftOf(const DemoLine& l, const ReturnsBook& book) {
    const auto it = book.returned.find(l.itemId);
    return std::max(0.0, l.qty - l.returned - (it == book.returned.end() ? 0 : it->second));
}

// One sale line the scanned product can go back to. Lines with nothing left are listed too, with
// left_qty 0.
Json candidate(const DemoLine& l, const ReturnsBook& book) {
    Json c = {{"sale_id", l.saleId},   {"sale_item_id", l.itemId}, {"created_at", l.at},
              {"customer_name", l.customer ? Json(l.customer) : Json(nullptr)},
              {"price", amount(l.price)}, {"left_qty", amount(leftOf(l, book))}, {"qty", amount(l.qty)},
              {"payment_type", l.pay}};
    // Added just for a sale paid in several ways; for the others the key is absent, not null.
    if (l.methods) c["pay_methods"] = l.methods;
    return c;
}

// Reads the token list, so the caller must already hold st.mu.
bool signedIn(const DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// Holds the book of the latest installReturns, and is empty before the first one. It lets
// returnsSeededDetail, which no handler passes a book to, see the returns made so far.
std::shared_ptr<ReturnsBook>& book() {
    static std::shared_ptr<ReturnsBook> b;
    return b;
}

} // namespace

// Builds the full receipt of a 52xx sale from its table row, and gives JSON null for an id not in
// the table.
Json returnsSeededDetail(const DemoState& st, int64_t id) {
    const auto b = book();
    for (const DemoLine& l : demoLines()) {
        if (l.saleId != id) continue;
        // The test of b comes first because this can run before installReturns has made a book.
        const double back = l.returned + (b && b->returned.count(l.itemId) ? b->returned.at(l.itemId) : 0);
        const Json* p = productOf(st, l.productId);
        Json customer = l.customer ? Json{{"id", nullptr}, {"name", l.customer}, {"phone", "+998903334455"}} : Json(nullptr);
        Json payments = Json::array();
        if (l.methods) {
            // Half is rounded to cash and the debt is what remains, so the two parts always add up
            // to the total: 36000 for sale 5203 gives 18000 and 18000.
            payments.push_back({{"method", "cash"}, {"amount", amount(std::round(l.price * l.qty / 2))}});
            payments.push_back({{"method", "debt"}, {"amount", amount(l.price * l.qty - std::round(l.price * l.qty / 2))}});
        } else {
            payments.push_back({{"method", l.pay}, {"amount", amount(l.price * l.qty)}});
        }
        return {{"id", id},
                {"created_at", l.at},
                {"total", amount(l.price * l.qty)},
                {"discount", 0},
                {"payment_type", l.pay},
                {"payments", payments},
                {"items", Json::array({{{"id", l.itemId}, {"product_id", l.productId}, {"name", p ? str(*p, "name") : std::string()}, {"qty", amount(l.qty)},
                                        {"price", amount(l.price)}, {"total", amount(l.price * l.qty)}, {"unit", p && !str(*p, "unit").empty() ? str(*p, "unit") : std::string("dona")},
                                        {"returned_qty", amount(back)}}})},
                {"returns", Json::array()},
                {"customer", customer},
                {"seller", {{"id", nullptr}, {"name", "Akmal Karimov"}}}};
    }
    return nullptr;
}

void installReturns(StubService& svc, const StatePtr& st) {
    // Each install starts a fresh book with an empty list and ids from 7001. The handlers capture
    // their own pointer to it, so a later install does not change the book under them.
    book() = std::make_shared<ReturnsBook>();
    const auto b = book();

    svc.on("GET", "/returns/lookup", [st, b](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        const auto q = r.target.find('?');
        // The query is cut from the raw target by hand; without a '?' it is empty and so is the
        // code.
        const QUrlQuery query(q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1)));
        const std::string code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed().toStdString();
        // The desk look-up in posReturnsLookup goes first; the steps below run just for codes it
        // gives no answer to.
        if (auto desk = posReturnsLookup(*st, code)) return StubReply::json(*desk);
        Json answer = {{"product", nullptr}, {"candidates", Json::array()}, {"code", code}};
        int64_t productId = 0;
        // The scale code is matched as a whole string. It also adds the weighed quantity to the
        // answer, which a plain barcode does not have.
        if (code == kScaleCode) {
            productId = kScaleProduct;
            answer["scale"] = {{"qty", kScaleQty}};
        } else {
            // An empty code matches no product, even one with an empty barcode. The loop runs to
            // the end, so the last product wins if two share a barcode.
            for (const auto& p : st->products)
                if (str(p, "barcode") == code && !code.empty()) productId = p.value("id", int64_t(0));
        }
        const Json* p = productOf(*st, productId);
        // An unknown code is not an error: the answer goes out with a null product and no
        // candidates.
        if (!p) return StubReply::json(answer);
        answer["product"] = *p;
        for (const DemoLine& l : demoLines())
            if (l.productId == productId) answer["candidates"].push_back(candidate(l, *b));
        return StubReply::json(answer);
    });

    // The card's own return form posts here too; the smallest form of it: the left check and the refund.
    svc.on("POST", "^/sales/52\\d\\d/returns$", [st, b](const RecordedRequest& r) {
        // The route admits just 52 and two more digits, so the four characters after "/sales/" are
        // the whole id.
        const int64_t saleId = std::stoll(r.path.substr(std::string("/sales/").size(), 4));
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return StubReply::json({{"error", "validation"}, {"message", "Qaytariladigan tovar yo'q"}}, 422);
        double total = 0;
        std::string summary, customer;
        // Quantities are collected here and reach the book after the loop, so a refusal at a later
        // item leaves it untouched.
        std::map<int64_t, double> taking;
        for (const auto& item : body["items"]) {
            const auto idIt = item.find("sale_item_id");
            const auto qtyIt = item.find("qty");
            // An entry that is no object finds neither key and is refused here as well. The types
            // are checked before any get call below reads them.
            if (idIt == item.end() || !idIt->is_number_integer() || qtyIt == item.end() || !qtyIt->is_number() ||
                !(qtyIt->get<double>() > 0))
                return StubReply::json({{"error", "validation"}, {"message", "Miqdor noto'g'ri"}}, 422);
            const DemoLine* line = nullptr;
            // Kept in a named variable because line points into it and is used until the end of
            // this pass.
            const auto lines = demoLines();
            for (const DemoLine& l : lines)
                if (l.itemId == idIt->get<int64_t>() && l.saleId == saleId) line = &l;
            // The line must belong to the sale in the path; a real item id of another sale is
            // answered with 404 too.
            if (!line) return StubReply::json({{"error", "not_found"}, {"message", "Chek qatori topilmadi"}}, 404);
            const double qty = qtyIt->get<double>();
            // The small margin lets the exact remainder pass despite floating-point error: with
            // 2.5 left, 2.5 is accepted and 2.6 refused.
            if (qty > leftOf(*line, *b) + 1e-9)
                return StubReply::json({{"error", "too_many"}, {"message", "Qaytariladigan miqdordan ko'p"}}, 422);
            taking[line->itemId] += qty;
            total += line->price * qty;
            const Json* p = productOf(*st, line->productId);
            if (!summary.empty()) summary += ", ";
            summary += p ? str(*p, "name") : std::string("Tovar");
            // A quantity of one is left out, so two pieces read as the name and " × 2", one piece
            // as the name alone.
            if (qty != 1) summary += " × " + QString::number(qty).toStdString();
            customer = line->customer ? line->customer : "";
        }
        for (const auto& [id, qty] : taking) b->returned[id] += qty;
        // Shifted to UTC+5 first, so that the ISO text ends in +05:00 like the times in the table.
        const std::string at = QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).toString(Qt::ISODate).toStdString();
        Json row = {{"id", b->nextId++},
                    {"created_at", at},
                    {"customer_name", customer.empty() ? Json(nullptr) : Json(customer)},
                    {"reason", body.contains("reason") ? body["reason"] : Json(nullptr)},
                    {"sale_id", saleId},
                    {"items", summary},
                    {"total", amount(std::floor(total + 0.5))},
                    {"refund_type", body.value("refund_type", std::string("cash"))}};
        // Put at the front to keep the newest return first.
        b->month.insert(b->month.begin(), row);
        return StubReply::json(row, 201);
    });

    // Lists what this book has taken since the install; quantities returned beforehand, such as
    // those of 9204, have no row here.
    svc.on("GET", "/returns", [st, b](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        double total = 0;
        for (const auto& row : b->month) total += num(row, "total");
        return StubReply::json({{"items", b->month}, {"count", int64_t(b->month.size())}, {"total", amount(total)}});
    });
}

} // namespace support::demo
