// The desk's receipts and returns in the demo shop: five sales of the last
// days that the receipts tab lists (one made by the owner, so it names no
// seller; water partly returned), and the codes the return by scan knows:
// sunflower oil bought three times (cash, card, and cash with a debt part),
// water, and cream whose sale went back whole. A return recorded on one of
// them shows on its row and its receipt.
#include "support/demo/demo.h"
#include "support/demo/demo_print.h"

#include <QDateTime>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace support::demo {

namespace {

// Seconds east of UTC for the shop's clock, 5 h = 18000 s. Day boundaries and the timestamps sent
// out both use it, so the offset in a reply agrees with the day the sale was placed on.
constexpr int kUz = 5 * 3600;

// One row is a whole sale with a single item line. The code below leans on that: seed writes one
// entry in "items" and the returns route updates items[0]. Sale ids also have to stay within the
// four digits 526x that the route matches.
struct DeskLine {
    int64_t saleId, itemId, productId;
    int day;      // 0 today, 1 yesterday, ...
    int minutes;  // today: minutes ago; other days: minutes after midnight
    const char* pay;
    const char* methods;   // null: one method
    const char* customer;  // null: none
    const char* seller;    // null: the owner's own sale
    double qty, price, returned;
};

const std::vector<DeskLine>& deskLines() {
    // Built once and not changed afterwards, so references and pointers to its rows stay valid for
    // the whole run.
    static const std::vector<DeskLine> l = {
        {5261, 52611, 108, 0, 150, "cash", nullptr, nullptr, "Dilnoza Yusupova", 2, 24000, 0},
        {5262, 52621, 108, 1, 13 * 60 + 20, "card", nullptr, "Malika Karimova", nullptr, 1, 24000, 0},
        {5263, 52631, 108, 4, 17 * 60 + 5, "mixed", "cash,debt", "Nodira opa", "Jasur Toshmatov", 3, 23500, 0},
        {5264, 52641, 127, 0, 95, "cash", nullptr, "Bekzod", "Dilnoza Yusupova", 6, 4000, 2},
        {5265, 52651, 115, 2, 10 * 60, "cash", nullptr, nullptr, "Dilnoza Yusupova", 2, 11000, 2},
    };
    return l;
}

// Holds just the returns made through the route; what was already returned at the start stays in
// DeskLine::returned. leftOf subtracts both, so a quantity must not be entered in both places.
struct DeskBook {
    std::map<int64_t, double> returned;  // sale item id -> returned while the service runs
};

// Shared by the lookup and the returns route, and null until installPosReceipts fills it, which
// leftOf allows for.
std::shared_ptr<DeskBook>& book() {
    static std::shared_ptr<DeskBook> b;
    return b;
}

Json amount(double v) {
    // Whole numbers go out as JSON integers, 24000 and not 24000.0. The 9e15 limit lies just under
    // 2^53, where a double still holds each integer exactly, and well inside int64_t. Fractions,
    // huge values and non-finite ones stay doubles.
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9e15) return Json(int64_t(std::llround(v)));
    return Json(v);
}

std::string isoAt(const DeskLine& l, const QDateTime& nowUtc) {
    QDateTime at;
    if (l.day == 0) {
        at = nowUtc.addSecs(-60LL * l.minutes);
    } else {
        // The date is taken after the shift to shop time: at 20:00 UTC the shop is already at
        // 01:00 of the next day. Day 1 with 13 * 60 + 20 minutes therefore gives 13:20 on the
        // shop's yesterday.
        const QDate today = nowUtc.toOffsetFromUtc(kUz).date();
        at = QDateTime(today.addDays(-l.day), QTime(0, 0), Qt::OffsetFromUTC, kUz).addSecs(60LL * l.minutes);
    }
    return at.toOffsetFromUtc(kUz).toString(Qt::ISODate).toStdString();
}

// The pointer leads into st.products, so it holds only while that array is unchanged; callers use
// it at once and don't keep it.
const Json* productOf(const DemoState& st, int64_t id) {
    for (const auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

double leftOf(const DeskLine& l) {
    double extra = 0;
    if (const auto& b = book())
        if (const auto it = b->returned.find(l.itemId); it != b->returned.end()) extra = it->second;
    // Sale 5264 starts with 6 - 2 = 4 left, and 3 after one more is returned. The clamp hides a
    // tiny negative rest, which the tolerance in the returns route can leave behind.
    return std::max(0.0, l.qty - l.returned - extra);
}

bool signedIn(const DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

// The row of GET /sales and the detail of GET /sales/{id}.
void seed(DemoState& st, const DeskLine& l, const std::string& at) {
    // The goods have to be in st.products before the sales are seeded; otherwise the row and the
    // receipt carry the fallback name and unit for good.
    const Json* p = productOf(st, l.productId);
    const std::string name = p ? str(*p, "name") : std::string("Tovar");
    const double total = std::round(l.qty * l.price);
    const double back = std::round(l.returned * l.price);
    Json row = {{"id", l.saleId},
                {"created_at", at},
                {"total", amount(total)},
                {"returned", amount(back)},
                {"payment_type", l.pay},
                {"items", name + (l.qty != 1 ? " × " + QString::number(l.qty).toStdString() : std::string())},
                {"customer_name", l.customer ? Json(l.customer) : Json(nullptr)},
                {"seller_name", l.seller ? Json(l.seller) : Json(nullptr)}};
    if (l.methods) row["pay_methods"] = l.methods;
    // Newest first, as the service lists them.
    const QDateTime mine = QDateTime::fromString(QString::fromStdString(at), Qt::ISODate);
    // Times are parsed before comparing because text with different UTC offsets does not sort by
    // moment. The walk stops at the first sale that is not newer, which gives the right place only
    // if the list is already newest first.
    auto pos = st.sales.begin();
    while (pos != st.sales.end() &&
           QDateTime::fromString(QString::fromStdString(str(*pos, "created_at")), Qt::ISODate) > mine)
        ++pos;
    st.sales.insert(pos, row);

    Json payments = Json::array();
    if (l.methods) {
        // Any row with several methods is split as cash plus a debt of 30000, so its total must be
        // larger than that. Sale 5263 gives 3 × 23500 = 70500, hence 40500 in cash.
        payments.push_back({{"method", "cash"}, {"amount", amount(total - 30000)}});
        payments.push_back({{"method", "debt"}, {"amount", 30000}});
    } else {
        payments.push_back({{"method", l.pay}, {"amount", amount(total)}});
    }
    Json shop = nullptr;
    if (const auto it = st.shops.find(1); it != st.shops.end()) {
        shop = {{"name", str(it->second, "name")}, {"phone", str(it->second, "phone")}, {"address", str(it->second, "address")}};
        shop.update(demoPrintShopFields());
    }
    st.saleDetails[l.saleId] = {
        {"id", l.saleId},
        {"created_at", at},
        {"total", amount(total)},
        {"discount", 0},
        {"payment_type", l.pay},
        {"payments", payments},
        {"items", Json::array({{{"id", l.itemId}, {"product_id", l.productId}, {"name", name}, {"qty", amount(l.qty)},
                                {"price", amount(l.price)}, {"total", amount(total)},
                                {"unit", p && !str(*p, "unit").empty() ? str(*p, "unit") : std::string("dona")},
                                {"returned_qty", amount(l.returned)}}})},
        {"returns", Json::array()},
        {"customer", l.customer ? Json{{"id", nullptr}, {"name", l.customer}, {"phone", nullptr}} : Json(nullptr)},
        {"seller", l.seller ? Json{{"id", nullptr}, {"name", l.seller}} : Json(nullptr)},
        {"shop", shop}};
}

} // namespace

// Takes no lock of its own although it reads the products, the sale details and the book, so the
// caller has to keep them from changing meanwhile. A code that belongs to none of the desk's lines
// gives nullopt; a known product with everything returned gives an answer with empty candidates.
std::optional<Json> posReturnsLookup(const DemoState& st, const std::string& code) {
    int64_t productId = 0;
    for (const DeskLine& l : deskLines()) {
        const Json* p = productOf(st, l.productId);
        // The check for an empty code keeps it from matching a product whose barcode is empty.
        // Several lines may share a product, and then each match sets the same id.
        if (p && !code.empty() && str(*p, "barcode") == code) productId = l.productId;
    }
    const Json* p = productOf(st, productId);
    if (!p) return std::nullopt;
    Json answer = {{"product", *p}, {"candidates", Json::array()}, {"code", code}};
    for (const DeskLine& l : deskLines()) {
        // Sale 5265 has 2 bought and 2 returned, so it is skipped here from the start.
        if (l.productId != productId || leftOf(l) <= 0) continue;
        const auto at = st.saleDetails.find(l.saleId);
        Json c = {{"sale_id", l.saleId},
                  {"sale_item_id", l.itemId},
                  {"created_at", at == st.saleDetails.end() ? Json(nullptr) : at->second["created_at"]},
                  {"customer_name", l.customer ? Json(l.customer) : Json(nullptr)},
                  {"price", amount(l.price)},
                  {"left_qty", amount(leftOf(l))},
                  {"qty", amount(l.qty)},
                  {"payment_type", l.pay}};
        if (l.methods) c["pay_methods"] = l.methods;
        answer["candidates"].push_back(c);
    }
    return answer;
}

void installPosReceipts(StubService& svc, const StatePtr& st) {
    // A fresh book makes each install start from the table's own figures, without returns left
    // from an earlier one.
    book() = std::make_shared<DeskBook>();
    {
        std::lock_guard lock(st->mu);
        // One moment serves all the lines, so their ages relative to each other are exact.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const DeskLine& l : deskLines()) seed(*st, l, isoAt(l, now));
    }

    svc.on("POST", "^/sales/526\\d/returns$", [st](const RecordedRequest& r) {
        // The route's pattern guarantees four digits here, so stoll has a number to read. A change
        // to the id length must be made in both places.
        const int64_t saleId = std::stoll(r.path.substr(std::string("/sales/").size(), 4));
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r))
            return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
        // Exactly one item per return is accepted; a body with two is refused whole, before
        // anything is recorded.
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].size() != 1)
            return StubReply::json({{"error", "validation"}, {"message", "Qaytariladigan tovar yo'q"}}, 422);
        const Json& item = body["items"][0];
        const auto idIt = item.find("sale_item_id");
        const auto qtyIt = item.find("qty");
        if (idIt == item.end() || !idIt->is_number_integer() || qtyIt == item.end() || !qtyIt->is_number() ||
            !(qtyIt->get<double>() > 0))
            return StubReply::json({{"error", "validation"}, {"message", "Miqdor noto'g'ri"}}, 422);
        // Sale and item must both match, so an item id from another sale ends in 404, as does an
        // id such as 5269 that the pattern lets in.
        const DeskLine* line = nullptr;
        for (const DeskLine& l : deskLines())
            if (l.saleId == saleId && l.itemId == idIt->get<int64_t>()) line = &l;
        if (!line) return StubReply::json({{"error", "not_found"}, {"message", "Chek qatori topilmadi"}}, 404);
        const double qty = qtyIt->get<double>();
        // The small tolerance absorbs rounding in doubles: after 0.9 of 1 is returned, the rest
        // computes to slightly under 0.1, and returning 0.1 must still pass.
        if (qty > leftOf(*line) + 1e-9)
            return StubReply::json({{"error", "too_many"}, {"message", "Qaytariladigan miqdordan ko'p"}}, 422);
        // Book, list row and receipt each keep their own figure, so all three are updated under
        // the same lock. Returning 2 of item 52641 at 4000 moves the row from 8000 to 16000 and
        // returned_qty from 2 to 4.
        book()->returned[line->itemId] += qty;
        const double total = std::floor(line->price * qty + 0.5);
        for (auto& row : st->sales)
            if (row.value("id", int64_t(0)) == saleId) row["returned"] = amount(num(row, "returned") + total);
        if (auto it = st->saleDetails.find(saleId); it != st->saleDetails.end()) {
            Json& it0 = it->second["items"][0];
            it0["returned_qty"] = amount(num(it0, "returned_qty") + qty);
        }
        const std::string at = QDateTime::currentDateTimeUtc().toOffsetFromUtc(kUz).toString(Qt::ISODate).toStdString();
        return StubReply::json({{"id", 7100 + int64_t(book()->returned.size())},
                                {"created_at", at},
                                {"sale_id", saleId},
                                {"total", amount(total)},
                                {"reason", body.contains("reason") ? body["reason"] : Json(nullptr)},
                                {"refund_type", body.value("refund_type", std::string("cash"))}},
                               201);
    });
}

} // namespace support::demo
