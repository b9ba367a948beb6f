// The shop's credit customers: debtors on time and overdue, some paid up, one
// the shop owes money, one without a phone and one without a payment record;
// adding a customer (a phone already in the book is refused) and the reminder run.
#include "support/demo/demo.h"

#include <QDateTime>

#include <algorithm>

namespace support::demo {

namespace {

QString custDemoAt(int daysAgo, int hour) {
    QDateTime at = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    at.setTime(QTime(hour, 15));
    return at.toString(Qt::ISODate);
}

Json custDemoTrust(const char* level, int onTime, int late, int closed, int overdueDays, double avgLate) {
    return {{"level", level},    {"on_time", onTime}, {"late", late}, {"closed", closed}, {"overdue_days", overdueDays},
            {"avg_late_days", avgLate}};
}

Json custDemoRow(int64_t id, const char* name, const char* phone, double balance, int daysAgo, Json trust) {
    Json c = {{"id", id}, {"name", name}, {"phone", phone ? Json(phone) : Json()}, {"balance", balance},
              {"language", "uz"}, {"created_at", custDemoAt(daysAgo + 120, 9).toStdString()}};
    if (daysAgo >= 0) c["last_activity"] = custDemoAt(daysAgo, 11).toStdString();
    if (!trust.is_null()) c["trust"] = std::move(trust);
    return c;
}

std::string custDemoDigits(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') out += ch;
    return out;
}

bool custDemoSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply custDemoUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

} // namespace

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

void installCustomers(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        st->customers = demoCustomers();
    }

    svc.on("GET", "/customers", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        return StubReply::json(st->customers);
    });

    svc.on("POST", "/customers", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        const Json body = r.json();
        const std::string name = body.is_object() ? str(body, "name") : std::string();
        const std::string phone = body.is_object() ? str(body, "phone") : std::string();
        if (name.empty())
            return StubReply::json({{"error", "validation"}, {"message", "Mijoz ismi kerak"}}, 422);
        if (!phone.empty()) {
            const auto same = std::find_if(st->customers.begin(), st->customers.end(), [&](const Json& c) {
                return custDemoDigits(str(c, "phone")) == custDemoDigits(phone);
            });
            if (same != st->customers.end())
                return StubReply::json({{"error", "phone_taken"},
                                        {"message", "Bu telefon raqami boshqa mijozda bor"},
                                        {"customer", {{"id", (*same)["id"]}, {"name", (*same)["name"]}}}},
                                       409);
        }
        Json c = {{"id", st->nextCustomerId++}, {"name", name}, {"phone", phone.empty() ? Json() : Json(phone)},
                  {"balance", 0}, {"language", "uz"},
                  {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
        st->customers.insert(st->customers.begin(), c);
        return StubReply::json(c, 201);
    });

    svc.on("POST", "/reminders/run", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!custDemoSignedIn(*st, r)) return custDemoUnauthorized();
        int created = 0, noPhone = 0;
        for (const Json& c : st->customers) {
            if (num(c, "balance") <= 0) continue;
            if (str(c, "phone").empty()) ++noPhone;
            else ++created;
        }
        return StubReply::json({{"created", created}, {"no_phone", noPhone}});
    });
}

} // namespace support::demo
