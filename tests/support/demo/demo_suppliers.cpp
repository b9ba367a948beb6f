// The shop's suppliers and its debts to them: the list with balances worked
// out from the open debts, a supplier's card, each state of the Telegram
// link, new debts (a new name brings a new supplier) and payments.
#include "support/demo/demo.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

namespace support::demo {

namespace {

// The sums are whole numbers, and paid stays between 0 and amount because the payment route caps
// it. due is ISO date text, or empty when the debt has no due date.
struct SupDebt {
    int64_t id = 0;
    int64_t supplierId = 0;
    int64_t amount = 0, paid = 0;
    std::string note, due, created;
};

struct SupRow {
    int64_t id = 0;
    std::string name;
    Json phone;  // text or null
    // The complete answer of the telegram route, stored ready to send: linked with a phone, not
    // linked with an invite, or just not linked.
    Json telegram;
};

// Has a lock of its own, apart from DemoState's. The handlers finish the token check, which takes
// and frees st->mu, before they take this one, so the two are never held together. The helpers
// that take a SupBook expect mu to be held already.
struct SupBook {
    std::mutex mu;
    std::vector<SupRow> suppliers;
    std::vector<SupDebt> debts;
    // Both counters start above the seeded ids (1 to 5 and 7001 to 7007) and only go up, so an id
    // is not given out twice.
    int64_t nextSupplier = 20;
    int64_t nextDebt = 7100;
};

// Counts from the Tashkent date, the same day supStatus compares with, so that a seeded debt has
// the intended status whatever the machine's time zone.
std::string supDay(int offset) {
    const QDate today = QDate::fromString(QString::fromStdString(tashkentToday()), Qt::ISODate);
    return today.addDays(offset).toString(Qt::ISODate).toStdString();
}

std::shared_ptr<SupBook> supSeed() {
    auto b = std::make_shared<SupBook>();
    const std::string invite = std::string(kBotLink) + "?start=sup_";
    // The ids of the product card's suppliers, so that the goods keep theirs.
    b->suppliers = {
        {1, "Toshkent sut kombinati", "+998712345001", {{"linked", true}, {"phone", "+998712345001"}}},
        {2, "Coca-Cola Ichimliklari", "+998712005050", {{"linked", true}, {"phone", "+998712005050"}}},
        {3, "Oq Non zavodi", "+998935551020", {{"linked", false}, {"invite", invite + "3"}, {"phone", "+998935551020"}}},
        {4, "Nestle O‘zbekiston", "+998712301010", {{"linked", false}, {"invite", invite + "4"}, {"phone", ""}}},
        {5, "Baraka ulgurji bazasi", nullptr, {{"linked", false}}},
    };
    // Values follow the field order of SupDebt. The offsets give each status: 7002 was due three
    // days ago and is overdue, 7001 still has 3000000 open and five days to go, and 7003 is paid
    // although its date has passed.
    b->debts = {
        {7001, 2, 4200000, 1200000, "40 yashik Coca-Cola 1,5 l", supDay(5), supDay(-9) + "T10:20:00+05:00"},
        {7002, 2, 1850000, 0, "Fanta va Sprite 0,5 l", supDay(-3), supDay(-20) + "T16:05:00+05:00"},
        {7003, 2, 900000, 900000, "Bonaqua suvi", supDay(-30), supDay(-40) + "T09:00:00+05:00"},
        {7004, 3, 620000, 0, "Non, 200 dona", supDay(1), supDay(-1) + "T07:30:00+05:00"},
        {7005, 4, 2400000, 2400000, "Nesquik va Nescafe", supDay(-12), supDay(-25) + "T11:45:00+05:00"},
        {7006, 5, 3150000, 150000, "", supDay(-6), supDay(-16) + "T14:10:00+05:00"},
        {7007, 1, 1250000, 0, "Sut va qatiq", supDay(10), supDay(-2) + "T08:15:00+05:00"},
    };
    return b;
}

// Takes st->mu itself, unlike the checks of the stock and stocktake routes, so a caller must not
// hold it already.
bool supSignedIn(const StatePtr& st, const RecordedRequest& r) {
    std::lock_guard lock(st->mu);
    return st->tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply supUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// Paid comes first, so a settled debt is not overdue however old its date. ISO dates sort as text
// in calendar order, which is why a string comparison is enough. A debt due today is still active.
std::string supStatus(const SupDebt& d) {
    if (d.paid >= d.amount) return "paid";
    if (!d.due.empty() && d.due < tashkentToday()) return "overdue";
    return "active";
}

// Looks the supplier's name up at each call, so the supplier must be in the book before its debt
// is answered; otherwise the name is empty. An empty note or due date goes out as null.
Json supDebtJson(const SupBook& b, const SupDebt& d) {
    std::string name;
    for (const auto& s : b.suppliers)
        if (s.id == d.supplierId) name = s.name;
    Json j = {{"id", d.id}, {"supplier_id", d.supplierId}, {"supplier_name", name}, {"amount", d.amount}, {"paid_amount", d.paid}};
    j["note"] = d.note.empty() ? Json() : Json(d.note);
    j["due_date"] = d.due.empty() ? Json() : Json(d.due);
    j["status"] = supStatus(d);
    j["created_at"] = d.created;
    return j;
}

// Adds up what is still open, counting no debt below zero. Supplier 2 starts with 3000000 +
// 1850000 + 0 = 4850000; one without debts has 0.
int64_t supBalance(const SupBook& b, int64_t id) {
    int64_t sum = 0;
    for (const auto& d : b.debts)
        if (d.supplierId == id) sum += std::max<int64_t>(0, d.amount - d.paid);
    return sum;
}

Json supRowJson(const SupBook& b, const SupRow& s) {
    return {{"id", s.id}, {"name", s.name}, {"phone", s.phone}, {"balance", supBalance(b, s.id)}};
}

// Gives 0 when the text is no number or does not fit 64 bits. No supplier has the id 0, so the
// caller ends in its 404.
int64_t supIdOf(const std::string& path, const std::string& prefix) {
    try {
        return std::stoll(path.substr(prefix.size()));
    } catch (...) {
        return 0;
    }
}

// The form in which names are compared: " baraka ULGURJI bazasi " finds supplier 5. QString lowers
// letters beyond ASCII too.
QString supKey(const std::string& name) { return QString::fromStdString(name).trimmed().toLower(); }

} // namespace

void installSuppliers(StubService& svc, const StatePtr& st) {
    const auto book = supSeed();

    svc.on("GET", "/suppliers", [st, book](const RecordedRequest& r) {
        if (!supSignedIn(st, r)) return supUnauthorized();
        std::lock_guard lock(book->mu);
        Json list = Json::array();
        for (const auto& s : book->suppliers) list.push_back(supRowJson(*book, s));
        return StubReply::json(list);
    });

    svc.on("GET", "^/suppliers/(\\d+)$", [st, book](const RecordedRequest& r) {
        if (!supSignedIn(st, r)) return supUnauthorized();
        const int64_t id = supIdOf(r.path, "/suppliers/");
        std::lock_guard lock(book->mu);
        for (const auto& s : book->suppliers) {
            if (s.id != id) continue;
            Json j = supRowJson(*book, s);
            Json debts = Json::array();
            // Newest first, as the card lists them.
            for (auto it = book->debts.rbegin(); it != book->debts.rend(); ++it)
                if (it->supplierId == id) debts.push_back(supDebtJson(*book, *it));
            j["debts"] = debts;
            return StubReply::json(j);
        }
        return StubReply::json({{"error", "not_found"}, {"message", "Postavshik topilmadi"}}, 404);
    });

    svc.on("GET", "^/suppliers/(\\d+)/telegram$", [st, book](const RecordedRequest& r) {
        if (!supSignedIn(st, r)) return supUnauthorized();
        const std::string rest = r.path.substr(std::string("/suppliers/").size());
        // Keeps what stands before the next slash: "3/telegram" becomes "3".
        const int64_t id = std::stoll(rest.substr(0, rest.find('/')));
        std::lock_guard lock(book->mu);
        for (const auto& s : book->suppliers)
            if (s.id == id) return StubReply::json(s.telegram);
        return StubReply::json({{"error", "not_found"}, {"message", "Postavshik topilmadi"}}, 404);
    });

    svc.on("POST", "/supplier-debts", [st, book](const RecordedRequest& r) {
        if (!supSignedIn(st, r)) return supUnauthorized();
        const Json body = r.json();
        // The tests run left to right, so the name is read as a string only once it is known to be
        // one. A name of blanks alone has an empty key and is refused.
        const bool nameOk = body.is_object() && body.contains("supplier_name") && body["supplier_name"].is_string() &&
                            !supKey(body["supplier_name"].get<std::string>()).isEmpty();
        // Only a JSON integer above zero passes; "5000" in quotes and 5000.5 are both refused.
        const bool amountOk = body.is_object() && body.contains("amount") && body["amount"].is_number_integer() &&
                              body["amount"].get<int64_t>() > 0;
        if (!nameOk || !amountOk)
            return StubReply::json({{"error", "bad_request"}, {"message", "Nom va summa kerak"}}, 400);
        std::lock_guard lock(book->mu);
        const std::string name = body["supplier_name"].get<std::string>();
        // 0 stands for "no match", which works because real ids start at 1.
        int64_t sid = 0;
        for (const auto& s : book->suppliers)
            if (supKey(s.name) == supKey(name)) sid = s.id;
        if (!sid) {
            sid = book->nextSupplier++;
            // Stored trimmed but with its letter case as typed. The new supplier has no phone and
            // no Telegram link.
            book->suppliers.push_back({sid, QString::fromStdString(name).trimmed().toStdString(), nullptr, {{"linked", false}}});
        }
        SupDebt d;
        d.id = book->nextDebt++;
        d.supplierId = sid;
        d.amount = body["amount"].get<int64_t>();
        // A note or due date of another type does not fail the request; it reads as empty and is
        // answered as null.
        d.note = body.contains("note") && body["note"].is_string() ? body["note"].get<std::string>() : std::string();
        d.due = body.contains("due_date") && body["due_date"].is_string() ? body["due_date"].get<std::string>() : std::string();
        // The day is the real one, the time is fixed at noon.
        d.created = tashkentToday() + "T12:00:00+05:00";
        book->debts.push_back(d);
        return StubReply::json(supDebtJson(*book, d), 201);
    });

    svc.on("POST", "^/supplier-debts/(\\d+)/payments$", [st, book](const RecordedRequest& r) {
        if (!supSignedIn(st, r)) return supUnauthorized();
        const std::string rest = r.path.substr(std::string("/supplier-debts/").size());
        const int64_t id = std::stoll(rest.substr(0, rest.find('/')));
        const Json body = r.json();
        if (!body.is_object() || !body.contains("amount") || !body["amount"].is_number_integer() || body["amount"].get<int64_t>() < 1)
            return StubReply::json({{"error", "bad_request"}, {"message", "Summa kerak"}}, 400);
        std::lock_guard lock(book->mu);
        for (auto& d : book->debts) {
            if (d.id != id) continue;
            // Caps the payment at the debt and drops the rest. Debt 7006 has 3000000 open, so
            // paying 5000000 sets paid to 3150000 and the status to "paid".
            d.paid = std::min(d.amount, d.paid + body["amount"].get<int64_t>());
            return StubReply::json(supDebtJson(*book, d));
        }
        return StubReply::json({{"error", "not_found"}, {"message", "Qarz topilmadi"}}, 404);
    });
}

} // namespace support::demo
