// The cash desk's answers: today's figures with the daily goal, the
// signed-in employee's monthly plan, the debt customer look-up, barcode look-ups (own goods, weighing-
// scale codes, hits in the shared catalog) and tying a code to a product.
// The shop's shelf gets the rest of its goods here.
#include "support/demo/demo.h"

#include "core/format.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <string>

namespace support::demo {

namespace {

// What the demo day had taken before the sales in the list.
constexpr double kEarlierToday = 1'766'000;
constexpr const char* kToday = "2026-12-15";

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

Json good(int64_t id, const char* name, const char* barcode, double price, double stock, const char* unit,
          const char* category, double discount = 0, double threshold = 5, const char* plu = nullptr) {
    Json p = {{"id", id},       {"name", name},   {"barcode", barcode},   {"sell_price", price},
              {"cost_price", std::floor(price * 0.82)}, {"stock", stock}, {"unit", unit},
              {"category", category}, {"discount_percent", discount}, {"low_stock_threshold", threshold}};
    if (plu) p["plu"] = plu;
    return p;
}

// The shop's credit customers as the look-up answers them: one owing and late now
// and then ("warn"), one long overdue ("bad"), one who always pays on time and
// owes nothing, and a new one.
const Json& lookupCustomers() {
    static const Json list = Json::array({
        {{"id", 41}, {"name", "Dilshod Karimov"}, {"phone", "+998901112233"}, {"balance", 185000},
         {"language", "uz"}, {"telegram_user_id", nullptr}, {"credit_limit", 1000000}, {"is_blocked", false},
         {"last_activity", "2026-12-10T14:20:00Z"}, {"reminder_mode", "soft"},
         {"trust", {{"level", "warn"}, {"on_time", 5}, {"late", 2}, {"closed", 7}, {"overdue_days", 0}, {"avg_late_days", 4.5}}}},
        {{"id", 42}, {"name", "Gulnora Rahimova"}, {"phone", "+998935554466"}, {"balance", 640000},
         {"language", "ru"}, {"telegram_user_id", nullptr}, {"credit_limit", 500000}, {"is_blocked", false},
         {"last_activity", "2026-11-02T09:05:00Z"}, {"reminder_mode", "firm"},
         {"trust", {{"level", "bad"}, {"on_time", 1}, {"late", 4}, {"closed", 5}, {"overdue_days", 23}, {"avg_late_days", 17}}}},
        {{"id", 43}, {"name", "Shoxrux Yo'ldoshev"}, {"phone", "+998977001020"}, {"balance", 0},
         {"language", "uz"}, {"telegram_user_id", 58213377}, {"credit_limit", 2000000}, {"is_blocked", false},
         {"last_activity", "2026-12-14T18:40:00Z"}, {"reminder_mode", "soft"},
         {"trust", {{"level", "good"}, {"on_time", 12}, {"late", 0}, {"closed", 12}, {"overdue_days", 0}, {"avg_late_days", 0}}}},
        {{"id", 44}, {"name", "Malika Tursunova"}, {"phone", "+998998887766"}, {"balance", 0},
         {"language", "uz"}, {"telegram_user_id", nullptr}, {"credit_limit", 0}, {"is_blocked", false},
         {"last_activity", nullptr}, {"reminder_mode", "soft"},
         {"trust", {{"level", "new"}, {"on_time", 0}, {"late", 0}, {"closed", 0}, {"overdue_days", 0}, {"avg_late_days", 0}}}},
        // Blocked by the owner: a debt sale to him is refused.
        {{"id", 45}, {"name", "Bobur Aliyev"}, {"phone", "+998946667788"}, {"balance", 1250000},
         {"language", "uz"}, {"telegram_user_id", nullptr}, {"credit_limit", 1000000}, {"is_blocked", true},
         {"last_activity", "2026-09-21T11:15:00Z"}, {"reminder_mode", "firm"},
         {"trust", {{"level", "bad"}, {"on_time", 0}, {"late", 6}, {"closed", 3}, {"overdue_days", 84}, {"avg_late_days", 31}}}},
    });
    return list;
}

// The rest of the shelf: weighed goods with their scale PLUs, discounts, a few nearly sold out.
Json moreGoods() {
    return Json::array({
        good(109, "Kartoshka", "", 6000, 84.2, "kg", "Meva-sabzavot", 0, 10, "00011"),
        good(110, "Piyoz", "", 5000, 56.8, "kg", "Meva-sabzavot", 0, 10, "00012"),
        good(111, "Sabzi (sariq)", "", 7000, 31.5, "kg", "Meva-sabzavot", 0, 10, "00013"),
        good(112, "Pomidor", "", 16000, 2.4, "kg", "Meva-sabzavot", 0, 5, "00014"),
        good(113, "Olma (Semerenko)", "", 14000, 22.7, "kg", "Meva-sabzavot", 10, 5, "00015"),
        good(114, "Mol go'shti", "", 98000, 12.35, "kg", "Go'sht", 0, 3, "00021"),
        good(115, "Qo'y go'shti", "", 105000, 1.8, "kg", "Go'sht", 0, 3, "00022"),
        good(116, "Tovuq soni", "", 36000, 18.6, "kg", "Go'sht", 5, 3, "00023"),
        good(117, "Pishloq (Gollandiya)", "", 89000, 4.25, "kg", "Sut mahsulotlari", 0, 2, "00031"),
        good(118, "Qatiq 0.5 l", "4780012340024", 8000, 30, "dona", "Sut mahsulotlari"),
        good(119, "Qaymoq 200 g", "4780012340031", 11000, 2, "dona", "Sut mahsulotlari"),
        good(120, "Sariyog' 200 g", "4780012340048", 23000, 14, "dona", "Sut mahsulotlari", 7),
        good(121, "Un (oliy nav) 2 kg", "4780060000013", 19000, 26, "dona", "Bakaleya"),
        good(122, "Makaron 400 g", "4780060000020", 8500, 40, "dona", "Bakaleya", 15),
        good(123, "Grechka 900 g", "4780060000037", 17000, 0, "dona", "Bakaleya"),
        good(124, "Tuz 1 kg", "4780060000044", 3000, 55, "dona", "Bakaleya"),
        good(125, "Nok sharbati 1 l", "4780070000010", 15000, 18, "dona", "Ichimliklar", 10),
        good(126, "Hydrolife suv 1.5 l", "4780070000027", 4500, 72, "dona", "Ichimliklar"),
        good(127, "Fanta 1 l", "5449000011527", 11000, 3, "dona", "Ichimliklar"),
        good(128, "Qora choy Bodomcha 250 g", "4780070000034", 26000, 9, "dona", "Ichimliklar"),
        good(129, "Shokolad Alpen Gold 90 g", "7622210449283", 13500, 21, "dona", "Shirinliklar", 12),
        good(130, "Pechenye Yubileynoe", "4600000100014", 9000, 1, "dona", "Shirinliklar"),
        good(131, "Lag'mon uchun ziravor", "4780080000017", 5000, 33, "dona", "Bakaleya"),
        good(132, "Kir yuvish kukuni Ariel 3 kg", "8001090000013", 68000, 7, "dona", "Maishiy kimyo", 20),
        good(133, "Idish yuvish vositasi Fairy 500 ml", "8001090000020", 21000, 16, "dona", "Maishiy kimyo"),
        good(134, "Tish pastasi Colgate 100 ml", "8714789000016", 18000, 11, "dona", "Gigiyena"),
    });
}

} // namespace

const Json& demoLookupCustomers() { return lookupCustomers(); }

namespace {

// Codes the shared catalog knows that no product of the shop carries yet.
struct CatalogHit {
    const char* code;
    const char* name;
};
constexpr CatalogHit kCatalog[] = {
    {"4870001234561", "Guruch"},        // own goods of that name: offered
    {"4607001771234", "Pepsi 1.5 l"},  // none of that name: every product offered
};

// A weighing-scale label: "22", a five-digit PLU, the weight in grams (five digits), a check digit.
const QRegularExpression& scaleCode() {
    static const QRegularExpression re(QStringLiteral("^22(\\d{5})(\\d{5})\\d$"));
    return re;
}

bool carries(const Json& p, const std::string& code) {
    if (str(p, "barcode") == code) return true;
    const auto it = p.find("barcodes");
    if (it == p.end() || !it->is_array()) return false;
    for (const auto& b : *it)
        if (b.is_string() && b.get<std::string>() == code) return true;
    return false;
}

// The stock's goods take the cash desk's scale PLUs and discounts where the name
// is the same; the others join the shelf under ids of their own.
void addShelf(Json& products) {
    int64_t next = 200;
    for (const auto& p : products) next = std::max(next, p.value("id", int64_t(0)) + 1);
    for (Json g : moreGoods()) {
        auto same = std::find_if(products.begin(), products.end(), [&](const Json& p) { return str(p, "name") == str(g, "name"); });
        if (same != products.end()) {
            for (const char* key : {"plu", "discount_percent"})
                if (g.contains(key) && !same->contains(key)) (*same)[key] = g[key];
            continue;
        }
        g["id"] = next++;
        products.push_back(std::move(g));
    }
}

} // namespace

Json demoShelf() {
    Json products = demoStockProducts();
    addShelf(products);
    addPosKassaGoods(products);
    return products;
}

void installKassa(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        addShelf(st->products);
    }

    svc.on("GET", "/barcodes/lookup", [st](const RecordedRequest& r) {
        const auto q = r.target.find('?');
        // A blank travels as "+", a plus sign as "%2B": the pluses are blanks before decoding.
        QString raw = q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1));
        const QUrlQuery query(raw.replace(QLatin1Char('+'), QStringLiteral("%20")));
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
        const std::string c = code.toStdString();
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return unauthorized();
        Json out = {{"code", c}, {"valid", nullptr}, {"product", nullptr}, {"catalog", nullptr}};
        if (const auto m = scaleCode().match(code); m.hasMatch()) {
            const std::string plu = m.captured(1).toStdString();
            out["scale"] = {{"plu", plu}, {"qty", m.captured(2).toInt() / 1000.0}};
            for (const auto& p : st->products)
                if (str(p, "plu") == plu) out["product"] = p;
            return StubReply::json(out);
        }
        for (const auto& p : st->products)
            if (!c.empty() && carries(p, c)) {
                out["product"] = p;
                return StubReply::json(out);
            }
        for (const auto& hit : kCatalog)
            if (c == hit.code) out["catalog"] = {{"barcode", c}, {"name", hit.name}, {"unit", "dona"}, {"source", "catalog"}};
        if (out["catalog"].is_null()) out["catalog"] = intakeCatalogHit(c);
        if (out["catalog"].is_null()) out["valid"] = intakeCodeValid(c);
        return StubReply::json(out);
    });

    // Tying a code to a product: the product card's codes (demo_codes.cpp) answer it.

    // The debt customer look-up of the pay page: found by the national digits of the phone.
    svc.on("GET", "/customers/lookup", [st](const RecordedRequest& r) {
        const auto q = r.target.find('?');
        QString raw = q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1));
        const QUrlQuery query(raw.replace(QLatin1Char('+'), QStringLiteral("%20")));
        const std::string wanted = format::phoneDigits(query.queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded)).toStdString();
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return unauthorized();
        if (!wanted.empty())
            for (const auto& c : lookupCustomers())
                if (format::phoneDigits(QString::fromStdString(str(c, "phone"))).toStdString() == wanted) return StubReply::json({{"customer", c}});
        return StubReply::json({{"customer", nullptr}});
    });

    svc.on("GET", "/dashboard", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return unauthorized();
        double revenue = kEarlierToday, cash = 1'120'000, card = 512'000, debt = 134'000;
        const std::string today = tashkentToday();
        int64_t count = 12;
        for (const auto& s : st->sales) {
            // The seeded day and the real one: sales made in the demo are dated today.
            const std::string at = s.value("created_at", std::string());
            if (at.rfind(kToday, 0) != 0 && at.rfind(today, 0) != 0) continue;
            const double total = s.value("total", 0.0);
            revenue += total;
            ++count;
            const std::string pay = s.value("payment_type", std::string());
            (pay == "card" ? card : pay == "debt" ? debt : cash) += total;
        }
        return StubReply::json({
            {"today", {{"revenue", revenue}, {"profit", revenue * 0.18}, {"count", count}, {"cash", cash},
                       {"card", card}, {"debt", debt}, {"expenses", 85'000}}},
            {"daily_goal", 2'500'000},
            {"sales_visible", true},
            {"debts_visible", true},
            {"net", revenue * 0.18 - 85'000},
            {"owed_to_me", 4'350'000},
            {"i_owe", 1'200'000},
        });
    });

    svc.on("GET", "/me/kpi", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return unauthorized();
        if (!who->second.employeeId) return StubReply::json({{"employee", nullptr}, {"plan", nullptr}, {"net_revenue", 0}});
        const auto emp = st->employees.find(*who->second.employeeId);
        const std::string name = emp == st->employees.end() ? std::string() : emp->second.value("name", std::string());
        return StubReply::json({
            {"employee", {{"id", *who->second.employeeId}, {"name", name}}},
            {"plan", {{"month", "2026-12"}, {"plan_amount", 45'000'000}, {"bonus_percent", 2}}},
            {"net_revenue", 31'180'000},
            {"plan_pct", 69.3},
            {"carried_shortfall", 0},
        });
    });
}

} // namespace support::demo
