// The home dashboard's summary: today and the latest sales from the demo's own
// sales (a sale made at the kassa shows once the dashboard loads again), a week
// ending today in Tashkent, the daily goal the owner set, the customers' debts
// due and overdue, debts to suppliers, and low and expiring stock.
#include "support/demo/demo.h"

#include "core/narx.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace support::demo {
namespace {

// Both handlers return this when the bearer token is not a key of st->tokens. The lookup reads
// shared state, so it runs with st->mu held.
StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// The shop's day is UTC plus a fixed five hours, so the time zone of the machine running the tests
// does not matter. At 20:30 UTC it is already 01:30 of the next day here.
QDate tashkentDate() { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).date(); }

// Gives yyyy-MM-dd. Text in this form sorts in date order, which the prefix test on created_at and
// the "due < today" comparison below depend on.
std::string iso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

// What the shop sold before the demo's own sales of today.
constexpr double kEarlier = 1'766'000;
// The six days before today, oldest first.
constexpr double kWeek[] = {2'140'000, 1'870'000, 2'560'000, 1'320'000, 2'905'000, 2'215'000};

// Tells whether the employee's permissions list has this exact string. A missing or non-array list
// gives false, and entries that are not strings are skipped. The contains() test has to come
// first, because [] on a const Json must not be used with an absent key.
bool holds(const Json& employee, const char* perm) {
    const Json& list = employee.contains("permissions") ? employee["permissions"] : Json();
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(), [perm](const Json& p) { return p.is_string() && p.get<std::string>() == perm; });
}

// Linear search that returns a copy. An unknown id gives an empty object, so the debt's row is
// still built and its amount still counts.
Json customerById(const DemoState& st, int64_t id) {
    for (const auto& c : st.customers)
        if (c.value("id", int64_t(0)) == id) return c;
    return Json::object();
}

} // namespace

// Registers the two routes and computes nothing itself. The handlers share st and take st->mu, so
// a discount posted through the first is in the product rows that the second sends on its next
// call.
void installDashboard(StubService& svc, const StatePtr& st) {
    // One percentage on the given products, or none with 0; the stock list and
    // the expiring goods show the new prices from then on.
    svc.on("POST", "/products/discount", [st](const RecordedRequest& r) {
        const Json body = r.json();
        // Each contains() stands before the [] on the same key, since body is const. These checks
        // touch no shared state and so run before the lock; a malformed body is answered with 400
        // whether or not the token is known.
        if (!body.is_object() || !body.contains("ids") || !body["ids"].is_array() || !body.contains("percent") ||
            !body["percent"].is_number())
            return StubReply::json({{"error", "bad_request"}, {"message", "So'rov noto'g'ri"}}, 400);
        const double pct = body["percent"].get<double>();
        // Both ends are allowed: 0 removes a discount and 90 is the largest one.
        if (pct < 0 || pct > 90) return StubReply::json({{"error", "bad_percent"}, {"message", "Chegirma 0–90% bo'lishi kerak"}}, 400);
        std::lock_guard lock(st->mu);
        if (st->tokens.count(bearerOf(r.header("authorization").toStdString())) == 0) return unauthorized();
        // Counts the products matched, even those that already had this percentage.
        int changed = 0;
        for (auto& p : st->products) {
            const int64_t id = p.value("id", int64_t(0));
            // The outer loop walks the products, so an id sent twice still changes its product
            // once. Ids that match no product and entries that are not integers are passed over
            // without an error.
            const bool picked = std::any_of(body["ids"].begin(), body["ids"].end(),
                                            [id](const Json& x) { return x.is_number_integer() && x.get<int64_t>() == id; });
            if (!picked) continue;
            // With 0 the field stays and holds 0; what goes away is price_after_discount, erased
            // below.
            p["discount_percent"] = pct;
            // The new price is worked out from sell_price, which stays untouched, so a later
            // discount replaces the earlier one: 20% and then 10% leaves 10% off, not 28%.
            if (pct > 0) p["price_after_discount"] = narx::priceAfter(num(p, "sell_price"), pct);
            else p.erase("price_after_discount");
            ++changed;
        }
        return StubReply::json({{"ok", true}, {"changed", changed}});
    });

    svc.on("GET", "/dashboard", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        // This iterator is used again near the end for the shop and the employee. It stays usable
        // because the lock is held until the reply is built.
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return unauthorized();
        // The date is read once, so a request that runs across midnight still describes a single
        // day.
        const QDate todayDate = tashkentDate();
        const std::string today = iso(todayDate);

        // The three parts add up to kEarlier: 1'120'000 + 512'000 + 134'000 = 1'766'000. Change
        // them together, or the split by payment will no longer match the revenue.
        double revenue = kEarlier, cash = 1'120'000, card = 512'000, debt = 134'000;
        int64_t count = 12;
        Json recent = Json::array();
        for (const auto& s : st->sales) {
            // Takes the first six sales in stored order, whatever their day, so it relies on
            // st->sales being newest first. It stands before the date test below so that older
            // sales can fill the list.
            if (recent.size() < 6)
                recent.push_back({{"id", s.value("id", int64_t(0))},
                                  {"created_at", s.value("created_at", std::string())},
                                  {"total", num(s, "total")},
                                  {"payment_type", str(s, "payment_type")},
                                  {"pay_methods", s.contains("pay_methods") ? s["pay_methods"] : Json()},
                                  {"items", s.contains("items") && s["items"].is_string() ? s["items"] : Json()},
                                  {"customer_name", s.contains("customer_name") ? s["customer_name"] : Json()}});
            const std::string at = s.value("created_at", std::string());
            // The day is compared as text: created_at has to begin with today's Tashkent date. The
            // seeded history writes its times with the +05:00 offset, so their leading date is the
            // local one.
            if (at.rfind(today, 0) != 0) continue;
            const double total = num(s, "total");
            revenue += total;
            ++count;
            // The conditional picks which variable to add to. Any type other than "card" and
            // "debt", "mixed" included, goes to cash, so the three parts still sum to the revenue.
            const std::string pay = str(s, "payment_type");
            (pay == "card" ? card : pay == "debt" ? debt : cash) += total;
        }
        Json week = Json::array();
        // i = 0 is six days ago and i = 5 is yesterday. Profit is 18% of revenue and the count
        // assumes 95'000 a sale: 2'140'000 gives a profit of 385'200 and 22 sales, the fraction
        // being cut off.
        for (int i = 0; i < 6; ++i)
            week.push_back({{"day", iso(todayDate.addDays(i - 6))},
                            {"revenue", kWeek[i]},
                            {"profit", std::round(kWeek[i] * 0.18)},
                            {"count", int(kWeek[i] / 95'000)}});
        // Today's entry uses the totals gathered above, so it must come after the sales loop. It
        // is the seventh and last day of the week.
        week.push_back({{"day", today}, {"revenue", revenue}, {"profit", std::round(revenue * 0.18)}, {"count", count}});

        Json dueToday = Json::array(), overdue = Json::array();
        double owed = 0;
        for (const auto& d : st->debts) {
            // What is still to be paid. Settled debts, and those paid beyond their amount, are
            // left out of both the total and the lists.
            const double left = num(d, "amount") - num(d, "paid_amount");
            if (left <= 0) continue;
            // Added before the due date is looked at, so a debt without a date counts in
            // owed_to_me although it appears in neither list.
            owed += left;
            const Json c = customerById(*st, d.value("customer_id", int64_t(0)));
            Json row = {{"customer_name", str(c, "name")},
                        {"customer_phone", str(c, "phone")},
                        {"amount", num(d, "amount")},
                        {"paid_amount", num(d, "paid_amount")},
                        {"due_date", d.contains("due_date") ? d["due_date"] : Json()}};
            const std::string due = str(d, "due_date");
            if (due.empty()) continue;
            // Both sides are ISO dates, so comparing text compares days. A debt due later than
            // today goes into neither list but is already in the total.
            if (due == today) dueToday.push_back(row);
            else if (due < today) overdue.push_back(row);
        }

        // Older debts of customers the demo's list does not hold, so that the
        // desk's table has more rows than it shows, one of them due yesterday.
        static const char* kLate[][3] = {{"Sherzod Qodirov", "+998935551204", "1"},  {"Gulnora Yusupova", "+998977003318", "4"},
                                         {"Bekzod Rahimov", "+998901237744", "6"},   {"Madina Tursunova", "+998946612090", "9"},
                                         {"Otabek Nazarov", "+998993004455", "12"},  {"Nilufar Karimova", "+998909887766", "15"},
                                         {"Anvar Xolmatov", "+998915552233", "21"},  {"Shahnoza Ismoilova", "+998881234567", "27"},
                                         {"Jahongir Aliyev", "+998977771122", "34"}, {"Dilfuza Saidova", "+998901112299", "40"}};
        // Tops the overdue list up to ten rows: with three real ones, entries 0 to 6 are added.
        // The i < 10 bound matches the table's length. Amounts grow by 45'000 a row, and every
        // third row, starting with the first, has 50'000 paid.
        for (int i = 0; overdue.size() < 10 && i < 10; ++i) {
            const double amount = 150'000 + 45'000 * i;
            overdue.push_back({{"customer_name", kLate[i][0]},
                               {"customer_phone", kLate[i][1]},
                               {"amount", amount},
                               {"paid_amount", i % 3 == 0 ? 50'000.0 : 0.0},
                               {"due_date", iso(todayDate.addDays(-std::atoi(kLate[i][2])))}});
            // Adds the same remainder that the row shows: row 0 owes 150'000 - 50'000 = 100'000,
            // row 1 the full 195'000.
            owed += amount - (i % 3 == 0 ? 50'000.0 : 0.0);
        }
        // The sample row appears when no real debt falls due today, so the list has at least one
        // entry.
        if (dueToday.empty())
            dueToday.push_back({{"customer_name", "Farhod Ergashev"}, {"customer_phone", "+998901119900"}, {"amount", 320'000},
                                {"paid_amount", 70'000}, {"due_date", today}});

        Json low = Json::array(), expiring = Json::array();
        for (const auto& p : st->products) {
            const double stock = num(p, "stock");
            // Stock equal to the threshold already counts as low. Products without a numeric
            // threshold are not judged here at all.
            if (p.contains("low_stock_threshold") && p["low_stock_threshold"].is_number() &&
                stock <= p["low_stock_threshold"].get<double>())
                low.push_back(p);
            const std::string exp = str(p, "expiry_date");
            // Goods that have run out are not reported as expiring, since none are left to sell.
            if (exp.empty() || stock <= 0) continue;
            const QDate e = QDate::fromString(QString::fromStdString(exp), Qt::ISODate);
            if (!e.isValid()) continue;
            const qint64 days = todayDate.daysTo(e);
            // Day 0, expiring today, up to and including day 10 are kept. A negative number means
            // the date has passed.
            if (days < 0 || days > 10) continue;
            // Works on a copy, so that days_left and the price added below do not end up in the
            // shared product list.
            Json row = p;
            row["days_left"] = days;
            const double pct = num(p, "discount_percent");
            // A product can carry a percentage without the reduced price, which the discount route
            // is not the only one to set. It is then computed here; a price already present is
            // kept.
            if (pct > 0 && !row.contains("price_after_discount"))
                row["price_after_discount"] = narx::priceAfter(num(p, "sell_price"), pct);
            expiring.push_back(row);
        }

        // Goods of the back room that run low too, with and without their own threshold.
        static const char* kLow[][3] = {{"Shakar 1 kg", "2", "kg"}, {"Tuz 1 kg", "1", "dona"}, {"Makaron \"Makfa\" 400 g", "3", "dona"},
                                        {"Choy \"Ahmad\" 100 g", "6", "dona"}, {"Un 2 kg (oliy nav)", "0", "dona"},
                                        {"Kungaboqar yog'i 1 l", "4", "dona"}, {"Guruch (lazer) 1 kg", "7", "kg"}};
        // Fills the low list up to seven rows. With two real ones, entries 0 to 4 are added, with
        // ids 900 to 904.
        for (int i = 0; low.size() < 7 && i < 7; ++i) {
            Json row = {{"id", 900 + i}, {"name", kLow[i][0]}, {"stock", std::atof(kLow[i][1])}, {"unit", kLow[i][2]}};
            // Entries 1, 3 and 5 get a threshold of 10 and the others have no such field, so a
            // reader of the reply has to handle both.
            if (i % 2 == 1) row["low_stock_threshold"] = 10;
            low.push_back(row);
        }

        const Json& shop = st->shops[who->second.shopId];
        // The goal falls back to 2'500'000 when the shop holds no number under daily_goal.
        const double goal = shop.contains("daily_goal") && shop["daily_goal"].is_number() ? shop["daily_goal"].get<double>()
                                                                                            : 2'500'000.0;
        bool salesVisible = true, debtsVisible = true;
        // A token without an employee id sees everything. With one, "customers" governs debts and
        // "pos" governs sales; an employee no longer in the map becomes an empty object, and both
        // flags turn false.
        if (who->second.employeeId) {
            const auto emp = st->employees.find(*who->second.employeeId);
            const Json e = emp == st->employees.end() ? Json::object() : emp->second;
            debtsVisible = holds(e, "customers");
            salesVisible = holds(e, "pos");
        }
        // Must equal what is left on the three supplier_due rows below: 1'200'000, 650'000 and
        // 380'000 - 80'000 = 300'000, together 2'150'000.
        const double iOwe = 1'200'000 + 650'000 + 300'000;
        // Net profit is the rounded 18% less the 85'000 of expenses: with no sales today, 317'880
        // - 85'000 = 232'880. debtors_count is the number of rows in the two debt lists, so a
        // customer with two such debts counts twice.
        return StubReply::json({
            {"today", {{"revenue", revenue}, {"profit", std::round(revenue * 0.18)}, {"net_profit", std::round(revenue * 0.18) - 85'000},
                       {"count", count}, {"cash", cash}, {"card", card}, {"debt", debt}, {"expenses", 85'000}}},
            {"week", week},
            {"daily_goal", goal},
            {"owed_to_me", owed},
            {"i_owe", iOwe},
            {"net", owed - iOwe},
            {"due_today", dueToday},
            {"overdue", overdue},
            {"supplier_due", Json::array({{{"supplier_name", "Coca-Cola Ichimliklar"}, {"amount", 1'200'000}, {"paid_amount", 0},
                                           {"due_date", iso(todayDate.addDays(2))}, {"status", "active"}, {"note", "Ichimliklar partiyasi"}},
                                          {{"supplier_name", "Navro'z Non"}, {"amount", 650'000}, {"paid_amount", 0},
                                           {"due_date", iso(todayDate.addDays(-1))}, {"status", "overdue"}},
                                          {{"supplier_name", "Oq Oltin Sut"}, {"amount", 380'000}, {"paid_amount", 80'000}, {"status", "active"}}})},
            {"prev_week_revenue", 14'350'000},
            {"debtors_count", int64_t(overdue.size() + dueToday.size())},
            {"low_stock", low},
            {"expiring_soon", expiring},
            {"recent_sales", recent},
            {"sales_visible", salesVisible},
            {"debts_visible", debtsVisible},
        });
    });
}

} // namespace support::demo
