// The shop's credit customers: debtors on time and overdue, some paid up, one
// the shop owes money, one without a phone and one without a payment record;
// adding a customer (a phone already in the book is refused) and the reminder run;
// one customer's card with every debt, recording a debt (a blocked customer, a
// credit limit and a missing phone are refused), a payment against a debt, and
// the Telegram invitation link with unlinking.
#include "support/demo/demo.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace support::demo {

namespace {

// Times are counted back from now, so the demo data keeps its age whenever it runs. The clock time
// is fixed in UTC: custDemoAt(2, 11) is 11:15 two days ago.
QString custDemoAt(int daysAgo, int hour) {
    QDateTime at = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    at.setTime(QTime(hour, 15));
    return at.toString(Qt::ISODate);
}

// The level is given by hand and not worked out from the counts, so a changed row needs both set
// to agree.
Json custDemoTrust(const char* level, int onTime, int late, int closed, int overdueDays, double avgLate) {
    return {{"level", level},    {"on_time", onTime}, {"late", late}, {"closed", closed}, {"overdue_days", overdueDays},
            {"avg_late_days", avgLate}};
}

// daysAgo sets two dates: the last activity, and a creation date 120 days before it. With 2, the
// customer was created 122 days ago and last active 2 days ago. A null phone becomes a JSON null,
// and a credit limit of 0 means no limit.
Json custDemoRow(int64_t id, const char* name, const char* phone, double balance, int daysAgo, Json trust) {
    Json c = {{"id", id}, {"name", name}, {"phone", phone ? Json(phone) : Json()}, {"balance", balance},
              {"language", "uz"}, {"created_at", custDemoAt(daysAgo + 120, 9).toStdString()},
              {"credit_limit", 0}, {"is_blocked", false}, {"reminder_mode", "soft"}, {"telegram_user_id", nullptr}};
    // A negative value means no activity yet, so the key is left out: the row with -1 was created
    // 119 days ago and has no last_activity.
    if (daysAgo >= 0) c["last_activity"] = custDemoAt(daysAgo, 11).toStdString();
    // Left out, not set to null, for the customer without a payment record.
    if (!trust.is_null()) c["trust"] = std::move(trust);
    return c;
}

// Used both to compare phones regardless of spacing and to count their digits.
std::string custDemoDigits(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') out += ch;
    return out;
}

// Does not lock, so the handlers take st->mu before calling it.
bool custDemoSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply custDemoUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

} // namespace

// The balances are written by hand and have to match the open parts of the debts in custDemoDebts.
// A negative one means the shop owes the customer: 107 paid 245000 on a debt of 200000, which
// gives -45000.
Json demoCustomers() {
    return Json::array({
        custDemoRow(101, "Dilshod Rahimov", "+998901112233", 1250000, 2, custDemoTrust("bad", 3, 4, 5, 12, 9.5)),
        custDemoRow(102, "Gulnora Yusupova", "+998935554411", 480000, 1, custDemoTrust("good", 9, 0, 8, 0, 0)),
        custDemoRow(103, "Bekzod Toshmatov", "+998977002030", 2350000, 16, custDemoTrust("warn", 4, 2, 3, 5, 3.2)),
        custDemoRow(104, "Malika Karimova", "+998909876543", 0, 3, custDemoTrust("good", 12, 1, 11, 0, 1)),
        custDemoRow(105, "Sardor Aliyev", nullptr, 320000, 6, Json()),
        custDemoRow(106, "Nodira Ergasheva", "+998946660077", 95000, 0, custDemoTrust("new", 0, 0, 0, 0, 0)),
        custDemoRow(107, "Jasur Qodirov", "+998998887766", -45000, 9, custDemoTrust("good", 6, 0, 6, 0, 0)),
        custDemoRow(108, "Feruza Nazarova", "+998903334455", 760000, 21, custDemoTrust("bad", 1, 5, 2, 31, 14)),
        custDemoRow(109, "Otabek Sobirov", "+998971234500", 0, -1, custDemoTrust("new", 0, 0, 0, 0, 0)),
        custDemoRow(110, "Zarina Mirzayeva", "+998935550099", 150000, 4, custDemoTrust("good", 7, 1, 6, 0, 0.5)),
        custDemoRow(111, "Anvar Xolmatov", "+998901230987", 0, 30, custDemoTrust("warn", 2, 2, 4, 3, 4)),
        custDemoRow(112, "Shahnoza Umarova", "+998977778899", 1890000, 11, custDemoTrust("warn", 5, 3, 4, 8, 6.1)),
    });
}

namespace {

// Limits, blocks, reminder modes and Telegram links of some customers.
void custDemoDetails(Json& customers) {
    // The ids tie these settings to the rows of demoCustomers, and the mix lets different refusals
    // be shown. Customer 103 owes 2350000 against a limit of 2000000, so any new debt is over the
    // limit, while 102 owes 480000 and can still take 520000.
    for (Json& c : customers) {
        const int64_t id = c["id"].get<int64_t>();
        if (id == 101) c["credit_limit"] = 1500000, c["reminder_mode"] = "medium";
        if (id == 102) c["credit_limit"] = 1000000, c["telegram_user_id"] = 58213377;
        if (id == 103) c["credit_limit"] = 2000000, c["reminder_mode"] = "call";
        if (id == 105) c["language"] = "uz";
        if (id == 106) c["language"] = "ru";
        // Blocked and over the limit at once; POST /debts tests the block first, so
        // customer_blocked is the answer here.
        if (id == 108) c["credit_limit"] = 500000, c["is_blocked"] = true, c["reminder_mode"] = "call";
        if (id == 110) c["telegram_user_id"] = 77410592, c["reminder_mode"] = "off";
        if (id == 112) c["credit_limit"] = 3000000;
    }
}

// The shop's day (UTC+5) moved by some days, as yyyy-mm-dd.
std::string custDemoDay(int days) {
    // The five hours are added before the date is taken. At 20:00 UTC it is already 01:00 of the
    // next day in the shop, and custDemoDay(0) gives that next day.
    return QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date().addDays(days).toString(Qt::ISODate).toStdString();
}

// due is a number of days from the shop's today: -12 is twelve days ago, 10 is ten days ahead, and
// null means no due date. The status is not derived from it, so an "overdue" row needs a negative
// due.
Json custDemoDebt(int64_t id, int64_t customer, double amount, double paid, const char* status, Json due, const char* note,
                  int daysAgo) {
    return {{"id", id},
            {"customer_id", customer},
            {"amount", amount},
            {"paid_amount", paid},
            {"note", note ? Json(note) : Json()},
            {"due_date", due.is_number() ? Json(custDemoDay(due.get<int>())) : Json()},
            {"status", status},
            {"created_at", custDemoAt(daysAgo, 10).toStdString()}};
}

// What each customer owes adds up to the balance of the list.
Json custDemoDebts() {
    // For customer 101 the open parts are 0, 700000 and 550000, together the balance of 1250000.
    // Each customer's rows run from oldest to newest, and the customer card reads them backwards,
    // so a new row belongs after that customer's older ones.
    return Json::array({
        custDemoDebt(5001, 101, 300000, 300000, "paid", -40, "Guruch 10 kg", 55),
        custDemoDebt(5002, 101, 700000, 0, "overdue", -12, "Un 2 qop", 30),
        custDemoDebt(5003, 101, 800000, 250000, "active", 10, "Shakar, yog'", 6),
        custDemoDebt(5004, 102, 150000, 150000, "paid", -20, nullptr, 35),
        custDemoDebt(5005, 102, 480000, 0, "active", 7, "Oziq-ovqat", 3),
        custDemoDebt(5006, 103, 1500000, 0, "overdue", -5, "Qurilish mollari", 25),
        custDemoDebt(5007, 103, 850000, 0, "active", 14, nullptr, 16),
        custDemoDebt(5008, 104, 420000, 420000, "paid", -15, "Bolalar kiyimi", 40),
        custDemoDebt(5009, 104, 95000, 95000, "paid", -3, "Sut mahsulotlari", 9),
        custDemoDebt(5010, 105, 320000, 0, "active", nullptr, "Non va sut", 6),
        custDemoDebt(5011, 106, 95000, 0, "active", 3, "Choy, qand", 1),
        custDemoDebt(5012, 107, 200000, 245000, "paid", -10, "Yuvish vositalari", 20),
        custDemoDebt(5013, 108, 760000, 0, "overdue", -31, "Kiyim-kechak", 45),
        custDemoDebt(5014, 110, 150000, 0, "active", 5, "Meva-sabzavot", 4),
        custDemoDebt(5015, 111, 260000, 260000, "paid", -8, "Kir yuvish kukuni", 30),
        custDemoDebt(5016, 112, 1200000, 0, "overdue", -8, "Maishiy texnika", 28),
        custDemoDebt(5017, 112, 690000, 0, "active", 20, "Idish-tovoq", 11),
    });
}

// Null when nobody has the id. The pointer leads into the array itself, so changes through it are
// stored, but it must not be used after a row is added or removed.
Json* custDemoFind(Json& customers, int64_t id) {
    for (Json& c : customers)
        if (c.is_object() && c.value("id", int64_t(0)) == id) return &c;
    return nullptr;
}

int64_t custDemoIdOf(const RecordedRequest& r) {
    // "/customers/101..." or "/debts/5002/payments"
    const auto first = r.path.find_first_of("0123456789");
    // Parsing stops at the first character that is not a digit, so the rest of the path does no
    // harm: the second example gives 5002.
    return first == std::string::npos ? 0 : std::atoll(r.path.c_str() + first);
}

// Unlike the phone_taken reply, which puts its customer at the top level, extra data goes under
// "details" here, and the key is absent when there is none.
StubReply custDemoRefusal(const char* code, const char* message, int status, Json details = Json()) {
    Json body = {{"error", code}, {"message", message}};
    if (!details.is_null()) body["details"] = std::move(details);
    return StubReply::json(body, status);
}

// A whole number above 0, or none.
std::optional<int64_t> custDemoAmount(const Json& body) {
    if (!body.is_object() || !body.contains("amount") || !body["amount"].is_number()) return std::nullopt;
    const double a = body["amount"].get<double>();
    // 1500.0 is accepted and 1500.5 is not. The upper bound keeps the value well inside what a
    // double holds exactly and an int64_t can take, so the cast below loses nothing.
    if (a <= 0 || a != std::floor(a) || a > 1e12) return std::nullopt;
    return int64_t(a);
}

} // namespace

void installCustomers(StubService& svc, const StatePtr& st) {
    {
        // Replaces the whole customer and debt lists, so anything put there earlier is lost. The
        // details come after the customers because they edit those rows. The block releases the
        // lock before the routes are registered.
        std::lock_guard lock(st->mu);
        st->customers = demoCustomers();
        custDemoDetails(st->customers);
        st->debts = custDemoDebts();
    }

    svc.on("GET", "^/customers/(\\d+)$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        const int64_t id = custDemoIdOf(r);
        const Json* c = custDemoFind(st->customers, id);
        if (!c) return custDemoRefusal("not_found", "Mijoz topilmadi", 404);
        // A copy, so the debts are added to the reply only and do not end up in the stored
        // customer, where GET /customers would list them too.
        Json detail = *c;
        Json debts = Json::array();
        // Newest first, as the service lists them.
        for (auto it = st->debts.rbegin(); it != st->debts.rend(); ++it)
            if ((*it)["customer_id"].get<int64_t>() == id) debts.push_back(*it);
        detail["debts"] = std::move(debts);
        return StubReply::json(detail);
    });

    svc.on("POST", "/debts", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        const Json body = r.json();
        const auto amount = custDemoAmount(body);
        if (!amount) return custDemoRefusal("validation", "Summa noto'g'ri", 422);
        // 0 stands for no usable id: the key is missing or its value is not an integer.
        int64_t cid = body.is_object() && body.contains("customer_id") && body["customer_id"].is_number_integer()
                          ? body["customer_id"].get<int64_t>()
                          : 0;
        // Without an id, a customer_name sends the request through addDebtDemoCustomer, and a
        // refusal from there is the answer. The lookup must follow this step, since it works with
        // the resulting cid.
        if (!cid && body.is_object() && body.contains("customer_name"))
            if (auto refused = addDebtDemoCustomer(*st, body, cid)) return *refused;
        Json* c = custDemoFind(st->customers, cid);
        if (!c) return custDemoRefusal("not_found", "Mijoz topilmadi", 404);
        if ((*c).value("is_blocked", false))
            return custDemoRefusal("customer_blocked", "Mijoz bloklangan", 403);
        const double balance = num(*c, "balance"), limit = num(*c, "credit_limit");
        // Reaching the limit exactly is allowed. Customer 101 owes 1250000 with a limit of
        // 1500000: a debt of 250000 passes, 250001 is refused, and the reply carries the limit and
        // the current balance.
        if (limit > 0 && balance + double(*amount) > limit)
            return custDemoRefusal("credit_limit_exceeded", "Qarz limiti oshib ketadi", 422,
                                   {{"limit", limit}, {"current", balance}});
        const std::string phone = str(body, "customer_phone");
        // Only a customer without a phone needs one in the request. It is then saved with the
        // customer, so the next debt does not ask again; for the others the sent phone is ignored.
        if (str(*c, "phone").empty()) {
            if (custDemoDigits(phone).size() != 12)
                return custDemoRefusal("customer_phone_required", "Mijoz telefoni kerak", 422);
            (*c)["phone"] = phone;
        }
        const std::string due = str(body, "due_date");
        // The id is taken after the last refusal, so a refused request uses none up. An empty due
        // date and a note that is not text are stored as null.
        Json debt = {{"id", st->nextDebtId++},
                     {"customer_id", cid},
                     {"amount", *amount},
                     {"paid_amount", 0},
                     {"note", body.contains("note") && body["note"].is_string() ? body["note"] : Json()},
                     {"due_date", due.empty() ? Json() : Json(due)},
                     {"status", "active"},
                     {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
        // The debt and the balance have to change together under the same lock, because the list
        // shows the balance and the card shows the debts. Adding at the end also keeps the newest
        // debt last.
        st->debts.push_back(debt);
        (*c)["balance"] = balance + double(*amount);
        (*c)["last_activity"] = debt["created_at"];
        // Another copy: the customer's name is for the reply and is not stored in the debt.
        Json answer = debt;
        answer["customer"] = {{"id", cid}, {"name", (*c)["name"]}};
        return StubReply::json(answer, 201);
    });

    svc.on("POST", "^/debts/(\\d+)/payments$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        const auto amount = custDemoAmount(r.json());
        if (!amount) return custDemoRefusal("validation", "Summa noto'g'ri", 422);
        const int64_t id = custDemoIdOf(r);
        for (Json& d : st->debts) {
            if (d["id"].get<int64_t>() != id) continue;
            // Tested before the amount, so paying a settled debt again answers 409 and not that
            // the amount is too large.
            if (str(d, "status") == "paid") return custDemoRefusal("debt_paid", "Qarz allaqachon to'langan", 409);
            // Debt 5003 has 800000 - 250000 = 550000 left. Paying 550000 closes it, 550001 is
            // refused, and 100000 leaves 450000 open.
            const double left = num(d, "amount") - num(d, "paid_amount");
            if (double(*amount) > left) return custDemoRefusal("amount_too_large", "To'lov qarzdan ko'p", 422);
            d["paid_amount"] = num(d, "paid_amount") + double(*amount);
            // A part payment keeps the status, so an overdue debt stays overdue until it is paid
            // in full.
            if (double(*amount) >= left) d["status"] = "paid";
            // The customer's balance falls by the same amount, which keeps it equal to the sum of
            // the open debts. If the customer is not found, the payment on the debt still stands.
            if (Json* c = custDemoFind(st->customers, d["customer_id"].get<int64_t>())) {
                (*c)["balance"] = num(*c, "balance") - double(*amount);
                (*c)["last_activity"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            }
            return StubReply::json(d, 201);
        }
        return custDemoRefusal("not_found", "Qarz topilmadi", 404);
    });

    svc.on("GET", "^/customers/(\\d+)/telegram$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        const int64_t id = custDemoIdOf(r);
        const Json* c = custDemoFind(st->customers, id);
        if (!c) return custDemoRefusal("not_found", "Mijoz topilmadi", 404);
        // Customers added through POST /customers have no such key at all, so a missing key counts
        // as not linked, just like null.
        const bool linked = c->contains("telegram_user_id") && !(*c)["telegram_user_id"].is_null();
        // One customer's invitation is not issued: the warning shows for them.
        const Json link = id == 111 ? Json() : Json(std::string(kBotLink) + "?start=c" + std::to_string(id));
        return StubReply::json({{"link", link}, {"linked", linked}});
    });

    svc.on("DELETE", "^/customers/(\\d+)/telegram$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        // Unlinking a customer who is not linked also answers ok, so repeating the request does no
        // harm.
        Json* c = custDemoFind(st->customers, custDemoIdOf(r));
        if (!c) return custDemoRefusal("not_found", "Mijoz topilmadi", 404);
        (*c)["telegram_user_id"] = nullptr;
        return StubReply::json({{"ok", true}});
    });

    svc.on("GET", "/customers", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        return StubReply::json(st->customers);
    });

    svc.on("POST", "/customers", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        const Json body = r.json();
        // A body that is not an object gives an empty name and ends in the same 422. The phone may
        // be left out here, unlike in PATCH /customers/{id}.
        const std::string name = body.is_object() ? str(body, "name") : std::string();
        const std::string phone = body.is_object() ? str(body, "phone") : std::string();
        if (name.empty())
            return StubReply::json({{"error", "validation"}, {"message", "Mijoz ismi kerak"}}, 422);
        if (!phone.empty()) {
            // Both sides are reduced to digits, so the same number typed with spaces is still
            // recognised.
            const auto same = std::find_if(st->customers.begin(), st->customers.end(), [&](const Json& c) {
                return custDemoDigits(str(c, "phone")) == custDemoDigits(phone);
            });
            if (same != st->customers.end())
                return StubReply::json({{"error", "phone_taken"},
                                        {"message", "Bu telefon raqami boshqa mijozda bor"},
                                        {"customer", {{"id", (*same)["id"]}, {"name", (*same)["name"]}}}},
                                       409);
        }
        // A new row has no limit, block, reminder mode, trust or last activity, so code that reads
        // customers must cope with those keys missing.
        Json c = {{"id", st->nextCustomerId++}, {"name", name}, {"phone", phone.empty() ? Json() : Json(phone)},
                  {"balance", 0}, {"language", "uz"},
                  {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
        // Goes to the front, so the new customer is first in GET /customers. This moves the other
        // rows, and earlier pointers or iterators into the list are no longer valid.
        st->customers.insert(st->customers.begin(), c);
        return StubReply::json(c, 201);
    });

    svc.on("POST", "/reminders/run", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        int created = 0, noPhone = 0;
        // Only counts and changes nothing; balance and phone alone decide. In the starting data
        // eight customers owe money and one of them, 105, has no phone, so the reply is created 7
        // and no_phone 1.
        for (const Json& c : st->customers) {
            if (num(c, "balance") <= 0) continue;
            if (str(c, "phone").empty()) ++noPhone;
            else ++created;
        }
        return StubReply::json({{"created", created}, {"no_phone", noPhone}});
    });
}

} // namespace support::demo
