// The sales history: the seeded sales of the last weeks (today's and
// yesterday's by the real clock in Tashkent), their lines for the sale card,
// GET /sales with its search and seller filter, the sellers (one of them no
// longer in the shop) and this month's returns.
#include "support/demo/demo.h"
#include "support/demo/demo_print.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace support::demo {

namespace {

// Seconds east of UTC. Sale times are shown, and days and months are decided, with this offset and
// not with the machine's own time zone.
constexpr int kUzOffset = 5 * 3600;

struct Good {
    const char* name;
    // For one unit: a piece for "dona", a kilogram for "kg".
    double price;
    const char* unit;
    const char* barcode;
};

// Seeds refer to these goods by exact name. A name in a seed that differs by a single character
// finds nothing here, and its line gets price 0.
const Good kGoods[] = {
    {"Non", 4000, "dona", "4780000100013"},
    {"Sut 1 l", 12000, "dona", "4780012340017"},
    {"Coca-Cola 1.5 l", 14000, "dona", "5449000000996"},
    {"Guruch (lazer)", 18000, "kg", "4780020000015"},
    {"Shakar", 13000, "kg", "4780030000012"},
    {"Tuxum (10 dona)", 16000, "dona", "4780040000019"},
    {"Choy Ahmad 100 g", 21000, "dona", "054881005470"},
    {"Kungaboqar yog'i 1 l", 24000, "dona", "4780050000016"},
    {"Qatiq 0.5 l", 7000, "dona", "4780012340024"},
    {"Makaron Makfa 400 g", 9000, "dona", "4607052730019"},
    {"Un 1-nav", 8000, "kg", "4780060000013"},
    {"Pomidor", 15000, "kg", "2000000000015"},
    {"Olma (qizil)", 12000, "kg", "2000000000022"},
    {"Mineral suv 1.5 l", 5000, "dona", "4780070000010"},
    {"Shokolad Alpen Gold", 16000, "dona", "4607065580014"},
    {"Sovun Duru", 6000, "dona", "8690506090017"},
    {"Tish pastasi Blend-a-med", 19000, "dona", "8001090272010"},
    {"Pepsi 1 l", 10000, "dona", "4600494000017"},
};

// Returns a pointer into the static table, or nullptr for an unknown name, which the callers
// check.
const Good* good(const std::string& name) {
    for (const Good& g : kGoods)
        if (name == g.name) return &g;
    return nullptr;
}

struct Seller {
    int64_t id;
    const char* name;
    // Set for someone who has left. The seller list still includes them with this flag, because
    // their old sales can still be filtered by id.
    bool deleted;
};
const Seller kSellers[] = {{7, "Dilnoza Yusupova", false}, {8, "Jasur Toshmatov", false}, {9, "Sardor Aliyev", true}};

struct Line {
    const char* name;
    // May be a fraction for goods sold by weight, such as 1.5 kg.
    double qty;
};
struct Back {
    // A share below 1 is a partial return, whose sum is rounded to a thousand in seedSale().
    double share;  // of the total, 1 = all of it
    const char* reason;
    const char* refund;
    int minutesAfter;  // after the sale
    // When set, minutesAfter is ignored and the return is dated 50 minutes ago.
    bool today = false;  // made today whatever the sale's day
};
// A compact description of one sale. Totals, payment parts, times and item texts are derived from
// it in seedSale(), so they cannot disagree with the lines.
struct Seed {
    int64_t id;
    int day;        // 0 today, 1 yesterday, ...
    // The meaning depends on day: with day 0, 48 is 48 minutes ago; with day 1, 20 * 60 + 45 is
    // 20:45 yesterday.
    int minutes;    // today: minutes ago; other days: minutes after midnight
    // A comma marks a sale paid in two ways; the first method gets the larger part.
    const char* pay;  // "cash", "card", "debt", "cash,card", "cash,debt"
    std::vector<Line> lines;
    const char* customer;
    int64_t seller;  // 0: the owner
    std::optional<Back> back = std::nullopt;
};

// Built once, on the first call. Ids fall as the sales get older, so the receipt numbers follow
// the order of time.
const std::vector<Seed>& seeds() {
    static const std::vector<Seed> s = {
        {5099, 0, 4, "cash", {{"Non", 3}, {"Qatiq 0.5 l", 1}}, nullptr, 7},
        {5098, 0, 11, "card", {{"Guruch (lazer)", 2}, {"Kungaboqar yog'i 1 l", 1}}, "Malika Karimova", 0},
        {5097, 0, 18, "debt", {{"Un 1-nav", 2}, {"Shakar", 1}}, "Rustam aka", 8},
        {5096, 0, 27, "cash,card", {{"Coca-Cola 1.5 l", 2}, {"Shokolad Alpen Gold", 1}}, nullptr, 0},
        {5095, 0, 36, "cash", {{"Tuxum (10 dona)", 1}, {"Non", 2}}, nullptr, 7, Back{0.2, "Non qotib qolgan", "cash", 20}},
        {5094, 0, 48, "card", {{"Choy Ahmad 100 g", 1}, {"Shakar", 1}}, "Bekzod", 8,
         Back{1, "Mijoz fikrini o'zgartirdi", "card", 15}},
        {5093, 0, 61, "cash", {{"Mineral suv 1.5 l", 4}}, nullptr, 0},
        {5092, 0, 75, "cash,debt", {{"Makaron Makfa 400 g", 3}, {"Pomidor", 1.5}}, "Nodira opa", 7},
        {5091, 0, 92, "cash", {{"Sovun Duru", 2}, {"Tish pastasi Blend-a-med", 1}}, nullptr, 9},
        {5090, 0, 110, "card", {{"Pepsi 1 l", 2}, {"Non", 1}}, nullptr, 0},
        {5089, 1, 20 * 60 + 45, "cash", {{"Sut 1 l", 2}, {"Non", 2}}, nullptr, 7},
        {5088, 1, 19 * 60 + 30, "debt", {{"Kungaboqar yog'i 1 l", 2}, {"Guruch (lazer)", 5}}, "Bekzod", 8},
        {5087, 1, 18 * 60 + 10, "card", {{"Olma (qizil)", 2}, {"Shokolad Alpen Gold", 2}}, "Malika Karimova", 0},
        {5086, 1, 16 * 60 + 55, "cash", {{"Coca-Cola 1.5 l", 1}, {"Tuxum (10 dona)", 2}}, nullptr, 7,
         Back{0.3, "Tuxum singan", "cash", 40}},
        {5085, 1, 14 * 60 + 20, "cash,card", {{"Choy Ahmad 100 g", 2}, {"Shakar", 2}}, nullptr, 0},
        {5084, 1, 12 * 60 + 5, "cash", {{"Mineral suv 1.5 l", 6}}, nullptr, 9},
        {5083, 1, 10 * 60 + 40, "card", {{"Makaron Makfa 400 g", 4}, {"Pomidor", 2}}, nullptr, 8},
        {5082, 1, 9 * 60 + 15, "cash", {{"Non", 4}, {"Qatiq 0.5 l", 2}}, nullptr, 0},
        {5081, 2, 19 * 60, "cash", {{"Pepsi 1 l", 3}}, nullptr, 7},
        {5080, 2, 15 * 60 + 30, "card", {{"Guruch (lazer)", 3}, {"Kungaboqar yog'i 1 l", 1}}, "Malika Karimova", 8},
        {5079, 2, 11 * 60 + 10, "debt", {{"Un 1-nav", 5}, {"Sut 1 l", 2}}, "Sherzod", 0,
         Back{0.25, "Un namlangan", "debt", 0, true}},
        {5078, 3, 18 * 60 + 20, "cash", {{"Sovun Duru", 3}}, nullptr, 9},
        {5077, 3, 13 * 60 + 45, "cash,card", {{"Tish pastasi Blend-a-med", 2}, {"Shokolad Alpen Gold", 1}}, nullptr, 7},
        {5076, 3, 10 * 60 + 5, "card", {{"Olma (qizil)", 3}}, "Nodira opa", 0},
        {5075, 5, 17 * 60 + 40, "cash", {{"Non", 5}, {"Sut 1 l", 1}}, nullptr, 8},
        {5074, 5, 12 * 60 + 30, "debt", {{"Guruch (lazer)", 10}}, "Rustam aka", 9},
        {5073, 8, 16 * 60 + 15, "cash", {{"Coca-Cola 1.5 l", 3}}, nullptr, 7, Back{1, "Muddati o'tgan", "cash", 90}},
        {5072, 8, 11 * 60, "card", {{"Kungaboqar yog'i 1 l", 2}}, "Bekzod", 0},
        {5071, 12, 15 * 60, "cash", {{"Shakar", 3}, {"Choy Ahmad 100 g", 1}}, nullptr, 8},
        {5070, 12, 10 * 60 + 20, "cash,debt", {{"Un 1-nav", 10}, {"Kungaboqar yog'i 1 l", 2}}, "Sherzod", 7},
        {5069, 20, 14 * 60, "card", {{"Tuxum (10 dona)", 3}}, nullptr, 0},
    };
    return s;
}

// The text starts with the Tashkent date and ends with +05:00, so its first ten characters can be
// compared with a local day.
std::string isoUz(const QDateTime& utc) { return utc.toOffsetFromUtc(kUzOffset).toString(Qt::ISODate).toStdString(); }

QDateTime whenOf(const Seed& s, const QDateTime& nowUtc) {
    // Today's sales are counted back from now, so none of them lies in the future. Soon after
    // midnight the older ones land on the day before: at 01:00, 92 minutes ago is 23:28 yesterday.
    if (s.day == 0) return nowUtc.addSecs(-60LL * s.minutes);
    const QDate today = nowUtc.toOffsetFromUtc(kUzOffset).date();
    // Other days start from midnight in Tashkent, so 20:45 there becomes 15:45 UTC.
    const QDateTime midnight(today.addDays(-s.day), QTime(0, 0), Qt::OffsetFromUTC, kUzOffset);
    return midnight.addSecs(60LL * s.minutes).toUTC();
}

// Whole values become JSON integers, so 12000 is not written as 12000.0, while 1.5 stays a
// fraction. The finite check stands first because converting infinity to an integer is undefined.
Json amount(double v) {
    if (std::isfinite(v) && v == std::floor(v)) return Json(int64_t(v));
    return Json(v);
}

std::string qtyText(double q) {
    return q == std::floor(q) ? std::to_string(int64_t(q)) : QString::number(q, 'g', 6).toStdString();
}

// Gives text such as "Non × 3, Qatiq 0.5 l", leaving out a quantity of 1. This text is the row's
// "items" field, so the search by goods and by barcode looks for product names in it.
std::string summaryOf(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) {
        if (!out.empty()) out += ", ";
        out += l.name;
        if (l.qty != 1) out += " × " + qtyText(l.qty);
    }
    return out;
}

// The shop block of a sale's detail, or null when shop 1 does not exist. update() overwrites equal
// keys, so the print fields win over the three taken from the shop. The state must be locked by
// the caller.
Json receiptShopOf(const DemoState& st) {
    const auto it = st.shops.find(1);
    if (it == st.shops.end()) return nullptr;
    Json shop = {{"name", str(it->second, "name")}, {"phone", str(it->second, "phone")}, {"address", str(it->second, "address")}};
    shop.update(demoPrintShopFields());
    return shop;
}

// Gives nullptr for 0, which stands for the owner, and for ids not in the table.
const Seller* sellerById(int64_t id) {
    for (const Seller& s : kSellers)
        if (s.id == id) return &s;
    return nullptr;
}

// The row of GET /sales and the detail of GET /sales/{id} of one seed.
void seedSale(DemoState& st, const Seed& s, const QDateTime& nowUtc, Json& rows) {
    const QDateTime at = whenOf(s, nowUtc);
    double total = 0;
    Json items = Json::array();
    int64_t itemId = s.id * 10;
    for (const Line& l : s.lines) {
        const Good* g = good(l.name);
        const double price = g ? g->price : 0;
        // Rounded line by line, so the total is a sum of whole numbers: 1.5 kg at 15000 adds
        // 22500.
        total += std::round(price * l.qty);
        items.push_back({{"id", ++itemId}, {"name", l.name}, {"qty", amount(l.qty)}, {"price", amount(price)},
                         {"unit", g ? g->unit : "dona"}, {"returned_qty", 0}});
    }
    const std::string pay = s.pay;
    const bool mixed = pay.find(',') != std::string::npos;
    Json payments = Json::array();
    if (mixed) {
        const std::string first = pay.substr(0, pay.find(','));
        const std::string second = pay.substr(pay.find(',') + 1);
        // The first method pays about 60%, rounded to a thousand. Sale 5096 totals 44000, so 26400
        // becomes 26000 by cash and the card takes 18000.
        const double part = std::round(total * 0.6 / 1000) * 1000;
        payments.push_back({{"method", first}, {"amount", amount(part)}});
        // The second part is the remainder and not a rounded 40%, so the two add up to the total
        // exactly.
        payments.push_back({{"method", second}, {"amount", amount(total - part)}});
    } else {
        payments.push_back({{"method", pay}, {"amount", amount(total)}});
    }
    double returned = 0;
    Json returns = Json::array();
    if (s.back) {
        // A full return gives back the exact total. A partial one is rounded to a thousand: 20% of
        // 24000 is 4800, which becomes 5000.
        returned = s.back->share >= 1 ? total : std::round(total * s.back->share / 1000) * 1000;
        const QDateTime when = s.back->today ? nowUtc.addSecs(-60LL * 50) : at.addSecs(60LL * s.back->minutesAfter);
        std::string what;
        if (s.back->share >= 1) {
            what = summaryOf(s.lines);
            // A full return marks each line as returned in its whole quantity.
            for (auto& it : items) it["returned_qty"] = it["qty"];
        } else {
            // A partial return is booked entirely on the sale's first line, so the order of lines
            // in a seed matters.
            what = s.lines.front().name;
            const Good* g = good(s.lines.front().name);
            // The fallback of 1 keeps the division below from dividing by zero when the good is
            // unknown or has no price.
            const double unitPrice = g && g->price > 0 ? g->price : 1;
            // Turns the refunded sum back into a quantity with three decimals. For sale 5079,
            // 16000 at 8000 a kilogram is 2 of the 5 kg sold. The minimum keeps it from exceeding
            // what was bought.
            items[0]["returned_qty"] = amount(std::min(s.lines.front().qty, std::round(returned / unitPrice * 1000) / 1000));
        }
        returns.push_back({{"created_at", isoUz(when)}, {"reason", s.back->reason}, {"total", amount(returned)},
                           {"refund_type", s.back->refund}, {"items", what}});
    }
    const Seller* seller = sellerById(s.seller);
    Json row = {{"id", s.id},
                {"created_at", isoUz(at)},
                {"total", amount(total)},
                {"returned", amount(returned)},
                {"payment_type", mixed ? "mixed" : pay},
                {"items", summaryOf(s.lines)},
                {"customer_name", s.customer ? Json(s.customer) : Json(nullptr)},
                {"seller_name", seller ? Json(seller->name) : Json(nullptr)}};
    // Present on two-way payments alone, where payment_type says just "mixed".
    if (mixed) row["pay_methods"] = pay;
    // The owner's sales have no created_by field, and sellerMatches() recognises them by its
    // absence.
    if (seller) row["created_by"] = seller->id;
    rows.push_back(row);
    const auto owner = st.shops.find(1);
    // For the owner the id is null and the name comes from shop 1, or is empty when that shop does
    // not exist.
    Json sellerJson = seller ? Json{{"id", seller->id}, {"name", seller->name}}
                             : Json{{"id", nullptr}, {"name", owner == st.shops.end() ? "" : str(owner->second, "owner_name")}};
    // The seeds know customers by name alone, so the id and phone are null; a sale without a name
    // has a null customer.
    Json customer = nullptr;
    if (s.customer) customer = {{"id", nullptr}, {"name", s.customer}, {"phone", nullptr}};
    // Stored under the sale's id, next to the row with the same id in the list. GET /returns later
    // reads its "returns" and "customer", so those keys must keep their names.
    st.saleDetails[s.id] = {{"id", s.id},
                            {"created_at", isoUz(at)},
                            {"total", amount(total)},
                            {"discount", 0},
                            {"payment_type", mixed ? "mixed" : pay},
                            {"payments", payments},
                            {"items", items},
                            {"returns", returns},
                            {"customer", customer},
                            {"seller", sellerJson},
                            {"shop", receiptShopOf(st)}};
}

// Turns a row's time into UTC so that rows written with different offsets compare as moments. A
// missing or unreadable time gives nullopt, which callers treat as a case of its own.
std::optional<QDateTime> instantOf(const Json& row) {
    const QString at = QString::fromStdString(str(row, "created_at"));
    QDateTime d = QDateTime::fromString(at, Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return d.toUTC();
}

QUrlQuery queryOf(const RecordedRequest& r) {
    const auto q = r.target.find('?');
    return QUrlQuery(q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1)));
}

QString queryValue(const QUrlQuery& q, const QString& key) {
    return q.queryItemValue(key, QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' ')).trimmed();
}

// A missing field or one that is not text, such as a null customer name, does not match.
bool textHas(const Json& row, const char* key, const QString& needle) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() && QString::fromStdString(it->get<std::string>()).contains(needle, Qt::CaseInsensitive);
}

// A search matches the goods, the customer, the receipt number, or a product's barcode among the goods.
bool saleMatches(const DemoState& st, const Json& row, const QString& q) {
    if (q.isEmpty()) return true;
    if (textHas(row, "items", q) || textHas(row, "customer_name", q)) return true;
    QString digits = q;
    // Accepts the number as printed with a hash: "#5099" finds sale 5099. The test for empty
    // digits stops a lone "#" from being read as 0.
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    if (row.value("id", int64_t(0)) == digits.toLongLong() && !digits.isEmpty()) return true;
    // A barcode has to match in full. It is translated to the product's name, which must then
    // occur in the sale's item text, since the row itself holds no barcodes.
    for (const auto& p : st.products)
        if (str(p, "barcode") == q.toStdString() && textHas(row, "items", QString::fromStdString(str(p, "name")))) return true;
    // The seeded sales use names from this table, which need not be those of the demo's product
    // list, so its barcodes are tried as well.
    for (const Good& g : kGoods)
        if (q == QLatin1String(g.barcode) && textHas(row, "items", QString::fromUtf8(g.name))) return true;
    return false;
}

bool sellerMatches(const Json& row, const QString& seller) {
    if (seller.isEmpty()) return true;
    const auto it = row.find("created_by");
    const bool byEmployee = it != row.end() && it->is_number_integer();
    // "owner" selects the rows without an integer created_by. Otherwise the id is compared as
    // decimal text, so a value that is not a number matches nothing.
    if (seller == QLatin1String("owner")) return !byEmployee;
    return byEmployee && QString::number(it->get<int64_t>()) == seller;
}

bool signedIn(const DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

} // namespace

void installHistory(StubService& svc, const StatePtr& st) {
    {
        // The lock covers the seeding and ends with this block, before the routes are registered.
        std::lock_guard lock(st->mu);
        // One moment serves all the seeds, so the gaps between them are exactly those in the
        // table.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Starts from the sales already in the state, so they stay in the list beside the seeded
        // ones.
        Json rows = st->sales;
        for (const Seed& s : seeds()) seedSale(*st, s, now, rows);
        // The service lists the newest first.
        std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
            // Newer first, with rows lacking a readable time at the end. Two such rows count as
            // equal, which keeps this a valid ordering for the sort.
            const auto x = instantOf(a), y = instantOf(b);
            return x && y ? *x > *y : bool(x) && !y;
        });
        // This order matters to readers: GET /sales stops at its limit, and the dashboard takes
        // the first six rows. Later insertions have to respect it.
        st->sales = rows;
        // New sales take numbers after every seeded one.
        st->nextSaleId = std::max<int64_t>(st->nextSaleId, 5300);
    }

    svc.on("GET", "/sales", [st](const RecordedRequest& r) {
        const QUrlQuery query = queryOf(r);
        bool ok = false;
        // ok stays false when the limit is absent or not a number, and the list is then not cut.
        const int limit = queryValue(query, QStringLiteral("limit")).toInt(&ok);
        const QString q = queryValue(query, QStringLiteral("q"));
        const QString seller = queryValue(query, QStringLiteral("seller"));
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        Json out = Json::array();
        for (const auto& s : st->sales) {
            // Counts the rows already accepted, not those looked at, so a limit of 5 with a search
            // gives up to five matches. Zero or a negative limit means no limit.
            if (ok && limit > 0 && int(out.size()) >= limit) break;
            if (!saleMatches(*st, s, q) || !sellerMatches(s, seller)) continue;
            out.push_back(s);
        }
        return StubReply::json(out);
    });

    svc.on("GET", "/sales/sellers", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        Json out = Json::array();
        // The owner is not in this table; the sales filter reaches the owner's sales through the
        // word "owner".
        for (const Seller& s : kSellers) out.push_back({{"id", s.id}, {"name", s.name}, {"deleted", s.deleted}});
        return StubReply::json(out);
    });

    // This month in Tashkent: every return recorded on a sale's card.
    svc.on("GET", "/returns", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(*st, r)) return unauthorized();
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(kUzOffset).date();
        Json items = Json::array();
        double total = 0;
        // Goes through the sales of every date, because the day of the return decides: a sale of
        // last month returned today belongs here.
        for (const auto& [id, detail] : st->saleDetails) {
            const auto rs = detail.find("returns");
            if (rs == detail.end() || !rs->is_array()) continue;
            for (const auto& ret : *rs) {
                const auto when = instantOf(ret);
                if (!when) continue;
                // Converted to Tashkent before the month is taken: 20:00 UTC on the last day of a
                // month is 01:00 on the first of the next.
                const QDate day = when->toOffsetFromUtc(kUzOffset).date();
                if (day.year() != today.year() || day.month() != today.month()) continue;
                // A customer can be null for a nameless sale; the test below then leaves the name
                // null.
                const Json& customer = detail.contains("customer") ? detail["customer"] : Json(nullptr);
                Json row = {{"created_at", ret.value("created_at", std::string())},
                            {"customer_name", customer.is_object() ? customer.value("name", Json(nullptr)) : Json(nullptr)},
                            {"reason", ret.value("reason", Json(nullptr))},
                            {"sale_id", id},
                            {"items", ret.value("items", Json(nullptr))},
                            {"total", ret.value("total", Json(0))},
                            {"refund_type", ret.value("refund_type", std::string("cash"))}};
                total += num(ret, "total");
                items.push_back(row);
            }
        }
        // The returns were gathered sale by sale, and an old sale can have a recent return, so
        // they are sorted by their own time, newest first.
        std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
            const auto x = instantOf(a), y = instantOf(b);
            return x && y ? *x > *y : bool(x) && !y;
        });
        // Counts returns and not sales, so a sale with two returns this month would count twice.
        const int64_t count = int64_t(items.size());
        return StubReply::json({{"items", items}, {"count", count}, {"total", amount(total)}});
    });
}

} // namespace support::demo
