// The sales report: GET /reports/summary, /reports/employees,
// /reports/product and /reports/export (a CSV named by filename*) for a day,
// a week, a month or a range of dates; POST /reports/daily/send. The six
// days before today are the dashboard's week; today adds the demo's own sales;
// older days follow a steady pattern of a food shop with a jewellery corner.
#include "support/demo/demo.h"

#include <QDate>
#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace support::demo {
namespace {

StubReply unauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}
StubReply badQuery() { return StubReply::json({{"error", "bad_request"}, {"message", "Sana noto'g'ri"}}, 400); }

// The shop's day at a fixed offset of UTC+5, independent of the time zone of the machine that runs
// the demo.
QDate tashkentDate() { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).date(); }
std::string iso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

QUrlQuery queryOf(const RecordedRequest& r) {
    // Takes the query from the full request target. Without a "?" the result is an empty query,
    // which windowOf reads as today.
    const auto q = r.target.find('?');
    QString text = q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1));
    // A blank travels as "+", which QUrlQuery keeps.
    text.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(text);
}

// The dashboard's week (the six days before today), oldest first.
constexpr double kWeek[] = {2'140'000, 1'870'000, 2'560'000, 1'320'000, 2'905'000, 2'215'000};
// Today's takings before the demo's own sales. It must equal the cash, card and debt set for today
// in dayOf: 1'120'000 + 512'000 + 134'000 = 1'766'000.
constexpr double kEarlier = 1'766'000;

// One day's figures. However dayOf fills it, cash, card and debt add up to revenue, which the
// summary and the CSV totals carry on.
struct Day {
    QDate date;
    double revenue = 0, cash = 0, card = 0, debt = 0;
    int64_t count = 0;
};

// The day's takings: the dashboard's week and today, a weekday pattern before.
Day dayOf(const QDate& d, const QDate& today, const DemoState& st) {
    Day out{d};
    // Counts backwards: 0 is today, 1 yesterday. The value picks one of the three sources below.
    const qint64 back = d.daysTo(today);
    if (back == 0) {
        out.revenue = kEarlier;
        out.count = 12;
        out.cash = 1'120'000;
        out.card = 512'000;
        out.debt = 134'000;
        const std::string day = iso(d);
        for (const auto& s : st.sales) {
            // A prefix test: the sale belongs to today if its created_at starts with today's ISO
            // date. A sale without that field is skipped.
            if (s.value("created_at", std::string()).rfind(day, 0) != 0) continue;
            const double total = num(s, "total");
            out.revenue += total;
            ++out.count;
            // Whatever is neither "card" nor "debt" counts as cash, so each sale lands in exactly
            // one part and the parts still add up to the revenue.
            const std::string pay = str(s, "payment_type");
            (pay == "card" ? out.card : pay == "debt" ? out.debt : out.cash) += total;
        }
        return out;
    }
    if (back >= 1 && back <= 6) {
        // The array is oldest first, so the index runs against back: yesterday (1) reads the last
        // entry, 2'215'000, and six days ago (6) reads the first, 2'140'000.
        out.revenue = kWeek[6 - back];
    } else {
        // Sundays are quiet, Fridays and Saturdays busy; a small wave over the month.
        static const double byWeekday[] = {0, 1'950'000, 1'780'000, 2'020'000, 2'110'000, 2'640'000, 2'870'000, 1'240'000};
        // Stays between 0.92 and 1.08. It depends on the date alone, so the same day shows the
        // same takings in each report. The table above is indexed by Qt's weekday, 1 for Monday to
        // 7 for Sunday, which leaves its entry 0 as a filler.
        const double wave = 1.0 + 0.08 * std::sin(d.day() * 0.7);
        out.revenue = std::round(byWeekday[d.dayOfWeek()] * wave / 1000) * 1000;
    }
    // Assumes an average sale of 95'000 and drops the fraction: 2'215'000 gives 23 sales.
    out.count = int64_t(out.revenue / 95'000);
    out.cash = std::round(out.revenue * 0.52 / 1000) * 1000;
    out.card = std::round(out.revenue * 0.34 / 1000) * 1000;
    // Debt takes what is left instead of its own percentage, so rounding can't break the sum. For
    // 2'215'000, cash is 1'152'000, card 753'000 and debt 310'000.
    out.debt = out.revenue - out.cash - out.card;
    return out;
}

struct Spend {
    const char* category;
    double amount;
};
// The shop's expenses of a day (custom categories as the owner typed them).
std::vector<Spend> spendsOf(const QDate& d) {
    // The conditions are independent, so one day can have several expenses: a first of the month
    // that falls on a Monday has both rent and transport.
    std::vector<Spend> out;
    if (d.day() == 1) out.push_back({"rent", 3'500'000});
    if (d.day() == 5) out.push_back({"salary", 6'000'000});
    if (d.day() == 10) out.push_back({"utilities", 420'000});
    if (d.day() == 15) out.push_back({"internet", 150'000});
    if (d.day() == 20) out.push_back({"ads", 300'000});
    if (d.dayOfWeek() == 1) out.push_back({"transport", 85'000});
    if (d.dayOfWeek() == 4) out.push_back({"Qo'riqlash xizmati", 120'000});
    return out;
}

// A product as the report sees it. Quantities aren't stored but follow from share and price in
// soldOn; grams of 0 marks goods that aren't sold by weight.
struct Good {
    const char* name;
    int64_t id;  // 0: sold without a card (no product_id)
    double price;
    double share;  // of the day's revenue
    double grams;  // of one item
    const char* probas;
};
// The shares add up to 0.72, so the listed products bring in less than the day's whole revenue;
// the rest is not itemised.
const Good kGoods[] = {
    {"Oltin uzuk \"Lola\"", 9101, 1'850'000, 0.16, 3.46, "585"},
    {"Coca-Cola 1,5 l", 2001, 14'000, 0.09, 0, ""},
    {"Paxta yog'i 1 l", 2014, 21'000, 0.08, 0, ""},
    {"Oltin zirak \"Bahor\"", 9102, 2'400'000, 0.12, 4.1, "750, 585"},
    {"Obi non", 2003, 4'000, 0.05, 0, ""},
    {"Guruch lazer 1 kg", 2021, 18'000, 0.05, 0, ""},
    {"Shakar 1 kg", 2008, 13'500, 0.04, 0, ""},
    {"Choy \"Ahmad\" 100 g", 0, 16'000, 0.03, 0, ""},
    {"Sut \"Musaffo\" 1 l", 2030, 12'000, 0.03, 0, ""},
    {"Tuxum 10 dona", 2031, 16'500, 0.03, 0, ""},
    {"Makaron \"Makfa\" 400 g", 2032, 9'500, 0.02, 0, ""},
    {"Sovun \"Duru\"", 2033, 7'000, 0.02, 0, ""},
};

struct Seller {
    const char* name;  // null: the owner
    int64_t id;
    double share;
    bool active, deleted, early;  // early: sold only before the last three days
};
// The shares add up to 1.00. On the last three days the two early sellers, 0.04 and 0.02, are left
// out, so the rows then cover only about 94% of the takings.
const Seller kSellers[] = {
    {nullptr, 0, 0.18, true, false, false},
    {"Dilnoza Karimova", 11, 0.31, true, false, false},
    {"Jasur Qodirov", 12, 0.27, true, false, false},
    {"Bekzod Tursunov", 13, 0.15, true, false, false},
    {"Malika Yusupova", 14, 0.04, false, false, true},
    {"Sardor Rahimov", 15, 0.02, true, true, true},
    {"Nodira Azimova", 16, 0.03, true, false, false},
};

// The window of a query: [from, to] within the shop's life, or none for a bad query.
std::optional<std::pair<QDate, QDate>> windowOf(const QUrlQuery& q, const QDate& today) {
    const QString from = q.queryItemValue(QStringLiteral("from")), to = q.queryItemValue(QStringLiteral("to"));
    // A from or a to takes precedence over period, which is then not looked at. A missing from
    // means 29 days before today and a missing to means today.
    if (!from.isEmpty() || !to.isEmpty()) {
        const QDate f = from.isEmpty() ? today.addDays(-29) : QDate::fromString(from, Qt::ISODate);
        QDate t = to.isEmpty() ? today : QDate::fromString(to, Qt::ISODate);
        // The order is checked before the end is cut to today. A range wholly in the future
        // therefore passes with its start after its end, and daysOf turns it into an empty list
        // instead of an error.
        if (!f.isValid() || !t.isValid() || f > t) return std::nullopt;
        if (t > today) t = today;
        // A long range is answered for its last year only.
        return std::make_pair(std::max(f, t.addDays(-365)), t);
    }
    const QString period = q.queryItemValue(QStringLiteral("period"));
    // Both ends count, so -6 makes seven days and -29 makes thirty.
    if (period == QLatin1String("week")) return std::make_pair(today.addDays(-6), today);
    if (period == QLatin1String("month")) return std::make_pair(today.addDays(-29), today);
    // No period at all means today; any other word falls through to the bad query.
    if (period == QLatin1String("day") || period.isEmpty()) return std::make_pair(today, today);
    return std::nullopt;
}

std::vector<Day> daysOf(const std::pair<QDate, QDate>& w, const QDate& today, const DemoState& st) {
    std::vector<Day> out;
    // Oldest first with both ends included; a start after the end gives no days. Callers hold
    // st.mu, since dayOf reads the sales for today.
    for (QDate d = w.first; d <= w.second; d = d.addDays(1)) out.push_back(dayOf(d, today, st));
    return out;
}

// Whole items sold on one day. A 14'000 drink with a share of 0.09 on a day of 2'215'000 comes to
// 199'350 / 14'000, so 14. The fraction is lost per day and not carried over, so a day whose share
// is below one price sells none. The summary and the product page both go through here.
double soldOn(const Good& g, const Day& d) { return std::floor(d.revenue * g.share / g.price); }

// Adds up the days for the totals and lists them one by one in "daily". With no days the sums are
// zero and the lists empty.
Json summary(const std::vector<Day>& days) {
    double revenue = 0, cash = 0, card = 0, debt = 0, expenses = 0, profit = 0;
    int64_t count = 0;
    Json daily = Json::array();
    std::vector<std::pair<std::string, double>> spends;
    for (const Day& d : days) {
        revenue += d.revenue;
        cash += d.cash;
        card += d.card;
        debt += d.debt;
        count += d.count;
        // The margin of a day moves with what sold: jewellery days earn more.
        const double margin = 0.16 + 0.04 * std::sin(d.date.day() * 1.3);
        // Rounded before it is added, so the total profit equals the sum of the daily values
        // shown.
        const double dayProfit = std::round(d.revenue * margin / 1000) * 1000;
        profit += dayProfit;
        daily.push_back({{"day", iso(d.date)}, {"revenue", d.revenue}, {"profit", dayProfit}, {"count", d.count}});
        for (const Spend& s : spendsOf(d.date)) {
            // Merges the same category across days, comparing the text. A linear search will do,
            // as spendsOf knows only a handful of categories.
            auto it = std::find_if(spends.begin(), spends.end(), [&](const auto& p) { return p.first == s.category; });
            if (it == spends.end()) spends.emplace_back(s.category, s.amount);
            else it->second += s.amount;
            expenses += s.amount;
        }
    }
    // Largest expense first, which is also the order of the JSON list.
    std::sort(spends.begin(), spends.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json byCat = Json::array();
    for (const auto& [cat, total] : spends) byCat.push_back({{"category", cat}, {"total", total}});
    Json top = Json::array();
    std::vector<Json> rows;
    for (const Good& g : kGoods) {
        double sold = 0;
        for (const Day& d : days) sold += soldOn(g, d);
        // Products that sold nothing in the window don't appear at all.
        if (sold <= 0) continue;
        Json row = {{"name", g.name}, {"sold", sold}, {"revenue", sold * g.price}, {"weight_g", std::round(sold * g.grams * 100) / 100},
                    {"probas", g.probas}};
        // The key is left out for a product without a card, so a reader must look such a product
        // up by its name.
        if (g.id) row["product_id"] = g.id;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return a["revenue"].get<double>() > b["revenue"].get<double>(); });
    for (auto& r : rows) top.push_back(r);
    // Net profit can be negative: a window of just one past fifth of the month carries the salary
    // of 6'000'000 against a far smaller profit.
    return {{"count", count},       {"revenue", revenue},         {"profit", profit},
            {"net_profit", profit - expenses}, {"expenses", expenses}, {"cash", cash},
            {"card", card},         {"debt", debt},               {"expenses_by_category", byCat},
            {"top_products", top},  {"daily", daily}};
}

Json staff(const std::vector<Day>& days, const QDate& today) {
    Json out = Json::array();
    for (const Seller& s : kSellers) {
        double revenue = 0;
        int64_t count = 0;
        for (const Day& d : days) {
            // Skips today and the two days before it.
            if (s.early && d.date.daysTo(today) < 3) continue;
            revenue += std::round(d.revenue * s.share / 1000) * 1000;
            // Rounded per day, so a small share may vanish: 0.03 of 12 sales is 0.36 and counts as
            // none, while 0.03 of 23 is 0.69 and counts as one.
            count += int64_t(std::round(d.count * s.share));
        }
        // Drops sellers without sales, and also keeps the average below from dividing by zero.
        if (count == 0) continue;
        // The owner's row has a null name and, further down, no employee_id; a reader can tell it
        // by that.
        Json row = {{"name", s.name ? Json(s.name) : Json()},
                    {"revenue", revenue},
                    {"sales_count", count},
                    {"avg_check", std::round(revenue / double(count))},
                    {"profit", std::round(revenue * 0.18)},
                    {"returned", s.id == 12 ? std::round(revenue * 0.02) : 0.0},
                    {"debt_revenue", std::round(revenue * 0.07)},
                    {"deleted", s.deleted},
                    {"is_active", s.active}};
        if (s.id) row["employee_id"] = s.id;
        out.push_back(row);
    }
    // The service lists the best seller first.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return a["revenue"].get<double>() > b["revenue"].get<double>(); });
    return out;
}

// Breaks the sold quantity of each day into single sales, newest day first. n counts the lines
// over all days and drives the quantities, minutes, customers and sellers, so the same window
// gives the same page each time.
Json productPage(const Good& g, const std::vector<Day>& days) {
    static const char* kCustomers[] = {"", "Aziza Sobirova", "", "Rustam Aliyev", "", "", "Gulnora Ergasheva"};
    static const char* kBy[] = {"Dilnoza Karimova", "Jasur Qodirov", "Bekzod Tursunov", "Do'kon egasi"};
    Json items = Json::array();
    double sold = 0, revenue = 0, grams = 0;
    int n = 0;
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        double left = soldOn(g, *it);
        int hour = 20;
        // At most 60 lines in all. The totals are summed from the lines listed, so on a long
        // window they agree with the list but can be lower than the summary's figure for the
        // product.
        while (left > 0 && items.size() < 60) {
            // Items above 100'000 are sold one at a time, others in turns of 1, 2, 3 and 4,
            // limited by what is left. Starting from n = 0, 14 items become 1, 2, 3, 4, 1, 2, 1.
            const double qty = std::min(left, g.price > 100'000 ? 1.0 : double(1 + n % 4));
            left -= qty;
            // The third line of the page shows one returned item; the sold and revenue totals are
            // not reduced by it.
            const double back = n == 2 ? 1.0 : 0.0;
            // The time is built as text with a fixed +05:00 to match the shop's day. The minute
            // moves by 17 per line and wraps at 60: n = 3 gives 51, n = 4 gives 8. For goods with
            // a weight, the proba is "750" on lines where n % 3 is 1 if the product lists it, and
            // "585" otherwise.
            Json item = {{"at", iso(it->date) + "T" + QStringLiteral("%1:%2:00+05:00").arg(hour, 2, 10, QLatin1Char('0')).arg((n * 17) % 60, 2, 10, QLatin1Char('0')).toStdString()},
                         {"qty", qty}, {"price", g.price}, {"weight_total", std::round(qty * g.grams * 100) / 100},
                         {"proba", g.grams > 0 ? std::string(n % 3 == 1 && std::string(g.probas).find("750") != std::string::npos ? "750" : "585") : std::string()},
                         {"customer", kCustomers[n % 7]}, {"seller", kBy[n % 4]}, {"returned", std::min(back, qty)}};
            items.push_back(item);
            sold += qty;
            revenue += qty * g.price;
            grams += qty * g.grams;
            ++n;
            // Lines of one day run backwards from 20:00 and stay at hour 9 once they reach it.
            hour = std::max(9, hour - 1);
        }
    }
    return {{"sold", sold}, {"revenue", revenue}, {"weight_g", std::round(grams * 100) / 100}, {"probas", g.probas}, {"items", items}};
}

// The report as the accountant's CSV: a row per day, then the totals.
std::string exportCsv(const std::vector<Day>& days) {
    // Whole numbers only; std::to_string on a double would add six decimals.
    auto money = [](double v) { return std::to_string(std::llround(v)); };
    // Starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
    // The column order must match the rows built below. The last escape ends only because "S"
    // isn't a hex digit; a heading starting with a letter from A to F would be drawn into it.
    std::string csv = "\xEF\xBB\xBFSana;Sotuvlar soni;Tushum;Naqd;Karta;Nasiya\r\n";
    Day total;
    for (const Day& d : days) {
        csv += iso(d.date) + ";" + std::to_string(d.count) + ";" + money(d.revenue) + ";" + money(d.cash) + ";" + money(d.card) + ";" +
               money(d.debt) + "\r\n";
        total.count += d.count, total.revenue += d.revenue, total.cash += d.cash, total.card += d.card, total.debt += d.debt;
    }
    // Written even when there are no days, with zeros.
    csv += "Jami;" + std::to_string(total.count) + ";" + money(total.revenue) + ";" + money(total.cash) + ";" + money(total.card) + ";" +
           money(total.debt) + "\r\n";
    return csv;
}

} // namespace

void installReports(StubService& svc, const StatePtr& st) {
    // Doesn't lock by itself: each handler takes st->mu before calling it and keeps it until the
    // reply is built.
    const auto signedIn = [st](const RecordedRequest& r) {
        return st->tokens.count(bearerOf(r.header("authorization").toStdString())) != 0;
    };
    svc.on("GET", "/reports/summary", [st, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return unauthorized();
        // Read once and passed on, so the window and the day figures agree even if midnight passes
        // during the request. The report handlers share one order: lock, 401 without a known
        // token, 400 for a bad window, then the figures.
        const QDate today = tashkentDate();
        const auto w = windowOf(queryOf(r), today);
        if (!w) return badQuery();
        return StubReply::json(summary(daysOf(*w, today, *st)));
    });
    svc.on("GET", "/reports/employees", [st, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return unauthorized();
        const QDate today = tashkentDate();
        const auto w = windowOf(queryOf(r), today);
        if (!w) return badQuery();
        return StubReply::json(staff(daysOf(*w, today, *st), today));
    });
    svc.on("GET", "/reports/product", [st, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return unauthorized();
        const QDate today = tashkentDate();
        const QUrlQuery q = queryOf(r);
        const auto w = windowOf(q, today);
        if (!w) return badQuery();
        // Fully decoded because the default mode leaves some percent escapes in place, and the
        // name must equal the product's text exactly.
        const QString name = q.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        const QString id = q.queryItemValue(QStringLiteral("product_id"));
        // The id decides when it is given, and the name counts only without one. That is how the
        // tea sold without a card is found, since the summary gives no product_id for it.
        for (const Good& g : kGoods)
            if ((!id.isEmpty() && g.id == id.toLongLong()) || (id.isEmpty() && name == QString::fromUtf8(g.name)))
                return StubReply::json(productPage(g, daysOf(*w, today, *st)));
        // An unknown product gets an empty page with the usual keys, not an error.
        return StubReply::json({{"sold", 0}, {"revenue", 0}, {"weight_g", 0}, {"probas", ""}, {"items", Json::array()}});
    });
    svc.on("GET", "/reports/export", [st, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return unauthorized();
        const QDate today = tashkentDate();
        const QUrlQuery q = queryOf(r);
        const auto w = windowOf(q, today);
        if (!w) return badQuery();
        const QString period = q.queryItemValue(QStringLiteral("period"));
        // With a range, the file name carries the window actually used, after it was cut to today
        // and to the last year. Otherwise it is the period word, and windowOf has already refused
        // anything but "day", "week", "month" or none.
        const std::string name = q.hasQueryItem(QStringLiteral("from")) || q.hasQueryItem(QStringLiteral("to"))
                                     ? iso(w->first) + "_" + iso(w->second)
                                     : (period.isEmpty() ? std::string("day") : period.toStdString());
        StubReply reply = StubReply::text(exportCsv(daysOf(*w, today, *st)), 200, "text/csv; charset=utf-8");
        reply.headers.emplace_back("Content-Disposition", "attachment; filename*=UTF-8''hisobot-" + name + ".csv");
        return reply;
    });
    // The owner's shop has the bot linked; the other demo shops have no Telegram yet.
    svc.on("POST", "/reports/daily/send", [st, signedIn](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!signedIn(r)) return unauthorized();
        // The lookup can't miss: signedIn has just found the same token and the lock hasn't been
        // released since.
        const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (it->second.shopId != st->shopByPhone(kOwnerPhone))
            return StubReply::json({{"error", "no_telegram"}, {"message", "Telegram ulanmagan"}}, 400);
        // Only confirms; no report is built and the demo state stays unchanged.
        return StubReply::json({{"ok", true}});
    });
}

} // namespace support::demo
