// The demo shop's cash shift: the shift open since the morning with its cash
// figures, yesterday's closed shift with the cash counted at its close, the
// history of shifts, and opening and closing, so that the desk's shift tab
// goes round the whole day. Cash taken by sales made while a shift is open
// adds to its figures and to the cash the drawer should hold.
#include "support/demo/demo.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace support::demo {

namespace {

struct ShiftBook {
    std::optional<Json> current;
    // The closed shifts, newest first.
    Json closed = Json::array();
    int64_t nextId = 119;
    // Sales from this id on were made while the current shift is open.
    int64_t firstSale = 0;
};

std::string shiftNow() {
    const QString now = QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return now.toStdString() + "+05:00";
}

Json whole(double v) { return Json(int64_t(std::llround(v))); }

// The signed-in seller's name: the employee's, else the owner's.
std::string sellerName(const DemoState& st, const std::string& token) {
    const auto who = st.tokens.find(token);
    if (who == st.tokens.end()) return "Dilnoza Karimova";
    if (who->second.employeeId)
        if (const auto e = st.employees.find(*who->second.employeeId); e != st.employees.end()) return str(e->second, "name");
    if (const auto s = st.shops.find(who->second.shopId); s != st.shops.end() && !str(s->second, "owner_name").empty())
        return str(s->second, "owner_name");
    return "Dilnoza Karimova";
}

// The cash of the desk's sales made since the shift opened (each one once,
// by its client uid): cash sales whole, the cash part of split ones.
double cashSince(const DemoState& st, int64_t firstSale, int64_t& count, double& total) {
    double cash = 0;
    for (const auto& [uid, answer] : st.salesByUid) {
        const int64_t id = answer.value("id", int64_t(0));
        if (id < firstSale) continue;
        ++count;
        total += num(answer, "total");
        if (str(answer, "payment_type") == "cash") {
            cash += num(answer, "total");
            continue;
        }
        const auto detail = st.saleDetails.find(id);
        if (detail == st.saleDetails.end() || !detail->second.contains("payments") || !detail->second["payments"].is_array())
            continue;
        for (const auto& p : detail->second["payments"])
            if (p.is_object() && str(p, "method") == "cash") cash += num(p, "amount");
    }
    return cash;
}

// The current shift as the service shows it: its own figures plus the sales made since it opened.
Json shown(const DemoState& st, const ShiftBook& book) {
    Json s = *book.current;
    int64_t count = 0;
    double total = 0;
    const double cash = num(s, "cash_sales") + cashSince(st, book.firstSale, count, total);
    s["cash_sales"] = whole(cash);
    s["sales_count"] = whole(num(s, "sales_count") + double(count));
    s["sales_total"] = whole(num(s, "sales_total") + total);
    s["expected_cash"] = whole(num(s, "opening_cash") + cash + num(s, "debt_paid") - num(s, "refunded") - num(s, "expenses"));
    return s;
}

StubReply refused(const char* code, const char* message, int status = 409) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// A whole sum of so'm from the body, none when it is missing, negative or not a number.
std::optional<double> sumOf(const Json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_number()) return std::nullopt;
    const double v = body[key].get<double>();
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    return std::round(v);
}

} // namespace

void installPosShift(StubService& svc, const StatePtr& st) {
    auto book = std::make_shared<ShiftBook>();
    {
        std::lock_guard lock(st->mu);
        book->firstSale = st->nextSaleId;
    }
    // Opened this morning: 500 000 in the drawer, then the day's cash sales,
    // two debts paid in cash, a refund and the bread bought for the shop.
    book->current = Json{{"id", 118},
                         {"status", "open"},
                         {"opened_at", "2026-12-15T08:05:00+05:00"},
                         {"opened_by_name", "Dilnoza Karimova"},
                         {"opening_cash", 500000},
                         {"cash_sales", 1640000},
                         {"debt_paid", 320000},
                         {"refunded", 42000},
                         {"expenses", 68000},
                         {"expected_cash", 2350000},
                         {"sales_count", 14},
                         {"sales_total", 1850000}};
    // Yesterday's shift, 5 000 short at its close.
    book->closed.push_back({{"id", 117},
                            {"status", "closed"},
                            {"opened_at", "2026-12-14T08:10:00+05:00"},
                            {"opened_by_name", "Dilnoza Karimova"},
                            {"closed_at", "2026-12-14T21:40:00+05:00"},
                            {"closed_by_name", "Dilnoza Karimova"},
                            {"opening_cash", 450000},
                            {"cash_sales", 1310000},
                            {"debt_paid", 150000},
                            {"refunded", 0},
                            {"expenses", 25000},
                            {"expected_cash", 1885000},
                            {"counted_cash", 1880000},
                            {"difference", -5000},
                            {"note", "5 000 non oldim, chekini yo'qotdim"},
                            {"sales_count", 11},
                            {"sales_total", 1520000}});
    book->closed.push_back({{"id", 116},
                            {"status", "closed"},
                            {"opened_at", "2026-12-13T08:00:00+05:00"},
                            {"opened_by_name", "Jasur Qodirov"},
                            {"closed_at", "2026-12-13T21:15:00+05:00"},
                            {"closed_by_name", "Jasur Qodirov"},
                            {"opening_cash", 400000},
                            {"cash_sales", 980000},
                            {"debt_paid", 0},
                            {"refunded", 12000},
                            {"expenses", 0},
                            {"expected_cash", 1368000},
                            {"counted_cash", 1368000},
                            {"difference", 0},
                            {"sales_count", 9},
                            {"sales_total", 1105000}});
    for (Json& s : shiftScreenPastShifts()) book->closed.push_back(std::move(s));

    svc.on("GET", "/shifts/current", [st, book](const RecordedRequest&) {
        std::lock_guard lock(st->mu);
        return StubReply::json({{"shift", book->current ? shown(*st, *book) : Json(nullptr)}});
    });

    svc.on("GET", "/shifts", [st, book](const RecordedRequest& r) {
        const QUrlQuery q(QString::fromStdString(r.target.substr(std::min(r.target.size(), r.target.find('?') + 1))));
        bool ok = false;
        int limit = q.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0) limit = 20;
        std::lock_guard lock(st->mu);
        // The closed shifts only: the open one is the current shift's.
        Json rows = Json::array();
        for (const auto& s : book->closed) rows.push_back(s);
        if (int(rows.size()) > limit) rows.erase(rows.begin() + limit, rows.end());
        return StubReply::json(rows);
    });

    svc.on("POST", "/shifts/open", [st, book](const RecordedRequest& r) {
        const Json body = r.json();
        const std::optional<double> cash = sumOf(body, "opening_cash");
        if (!cash) return refused("validation", "Boshlang'ich pul noto'g'ri", 422);
        std::lock_guard lock(st->mu);
        if (book->current) return refused("shift_already_open", "Smena allaqachon ochiq");
        const std::string name = sellerName(*st, bearerOf(r.header("authorization").toStdString()));
        book->current = Json{{"id", book->nextId++},  {"status", "open"},          {"opened_at", shiftNow()},
                             {"opened_by_name", name}, {"opening_cash", whole(*cash)}, {"cash_sales", 0},
                             {"debt_paid", 0},         {"refunded", 0},             {"expenses", 0},
                             {"expected_cash", whole(*cash)}, {"sales_count", 0},   {"sales_total", 0}};
        book->firstSale = st->nextSaleId;
        return StubReply::json({{"shift", shown(*st, *book)}}, 201);
    });

    svc.on("POST", "/shifts/close", [st, book](const RecordedRequest& r) {
        const Json body = r.json();
        const std::optional<double> counted = sumOf(body, "counted_cash");
        if (!counted) return refused("validation", "Sanalgan pul noto'g'ri", 422);
        std::lock_guard lock(st->mu);
        if (!book->current) return refused("no_open_shift", "Ochiq smena yo'q");
        Json s = shown(*st, *book);
        s["status"] = "closed";
        s["closed_at"] = shiftNow();
        s["closed_by_name"] = sellerName(*st, bearerOf(r.header("authorization").toStdString()));
        s["counted_cash"] = whole(*counted);
        s["difference"] = whole(*counted - num(s, "expected_cash"));
        if (body.contains("note") && body["note"].is_string()) s["note"] = body["note"];
        book->closed.insert(book->closed.begin(), s);
        book->current.reset();
        return StubReply::json({{"shift", s}});
    });
}

} // namespace support::demo
