// A sale on credit goes into the customer book: the debt part becomes an open
// debt of the customer (found by id or by phone, or added by name and phone),
// and the balance grows, so the desk's debt picker and the customers tab show
// it while the service runs.
#include "support/demo/demo.h"

#include <QDateTime>

#include <string>

namespace support::demo {

namespace {

std::string posDebtDemoDigits(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') out += ch;
    return out;
}

// What the sale leaves owing: its "debt" payment, else the whole total.
double posDebtDemoOwed(const Json& body, double total) {
    const auto it = body.find("payments");
    if (it == body.end() || !it->is_array()) return total;
    for (const Json& p : *it)
        if (p.is_object() && str(p, "method") == "debt") return num(p, "amount");
    return 0;
}

} // namespace

void posDebtDemoBook(DemoState& st, const Json& body, int64_t saleId, double total) {
    if (!body.is_object() || str(body, "payment_type") != "debt") return;
    const double owed = posDebtDemoOwed(body, total);
    if (owed <= 0) return;
    const auto idIt = body.find("customer_id");
    const int64_t id = idIt != body.end() && idIt->is_number_integer() ? idIt->get<int64_t>() : 0;
    const std::string phone = posDebtDemoDigits(str(body, "customer_phone"));
    Json* customer = nullptr;
    for (Json& c : st.customers) {
        if (!c.is_object()) continue;
        if ((id > 0 && c.value("id", int64_t(0)) == id) || (!phone.empty() && posDebtDemoDigits(str(c, "phone")) == phone)) {
            customer = &c;
            break;
        }
    }
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    if (!customer) {
        // Someone the book does not know, named at the desk.
        const std::string name = str(body, "customer_name");
        if (id > 0 || name.empty() || phone.size() != 12) return;
        for (const Json& c : demoLookupCustomers())
            if (posDebtDemoDigits(str(c, "phone")) == phone) return;
        st.customers.insert(st.customers.begin(),
                            Json{{"id", st.nextCustomerId++}, {"name", name}, {"phone", "+" + phone}, {"balance", 0},
                                 {"language", "uz"}, {"created_at", now}, {"credit_limit", 0}, {"is_blocked", false},
                                 {"reminder_mode", "soft"}, {"telegram_user_id", nullptr}});
        customer = &st.customers.front();
    }
    const int64_t cid = (*customer)["id"].get<int64_t>();
    st.debts.push_back({{"id", st.nextDebtId++},
                        {"customer_id", cid},
                        {"amount", owed},
                        {"paid_amount", 0},
                        {"note", "Savdo #" + std::to_string(saleId)},
                        {"due_date", nullptr},
                        {"status", "active"},
                        {"created_at", now}});
    (*customer)["balance"] = num(*customer, "balance") + owed;
    (*customer)["last_activity"] = now;
}

} // namespace support::demo
