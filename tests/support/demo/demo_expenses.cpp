// The demo shop's expenses: a month of rent, bills, wages, deliveries, tax,
// adverts and repairs written by three people (one typed category, some
// monthly), GET /expenses by period and category with its totals and the
// monthly ones not yet recorded, the writes kept while the service runs, and
// the period's CSV export.
#include "support/demo/demo.h"

#include <QDate>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace support::demo {

namespace {

// One row of the starting book. Days are relative, so the data keeps its age whenever the service
// starts.
struct Seed {
    int daysAgo;
    // Either a fixed key such as "transport" or text typed by the user; the code treats both as
    // plain strings and groups by exact match.
    const char* category;
    int64_t amount;
    // May be nullptr, which is sent as JSON null; the same goes for by.
    const char* note;
    // Marks a monthly expense, which makes its category a candidate for the suggestions in
    // answer().
    bool recurring;
    const char* by;
};

// Newest first, the order in which the book is kept. The rent is 40 days old, so it cannot fall in
// the current month, and it is suggested until a rent expense is recorded this month.
const Seed kSeed[] = {
    {0, "transport", 45000, "Chorsu bozoridan tovar olib kelish", false, "Jasur Qodirov"},
    {0, "other", 12000, "Choy, shakar", false, "Dilnoza Karimova"},
    {1, "utilities", 186000, "Elektr energiyasi, noyabr", true, "Aziz Rahimov"},
    {1, "Qo'riqlash xizmati", 150000, nullptr, true, "Aziz Rahimov"},
    {2, "ads", 90000, "Instagram reklama", false, "Malika Yusupova"},
    {4, "repair", 230000, "Muzlatkich kompressori", false, "Jasur Qodirov"},
    {6, "salary", 2500000, "Dilnoza — dekabr avansi", false, "Aziz Rahimov"},
    {9, "utilities", 120000, "Internet, oylik to'lov", true, "Malika Yusupova"},
    {12, "tax", 420000, "Aylanmadan soliq", false, "Aziz Rahimov"},
    {15, "transport", 60000, nullptr, false, "Jasur Qodirov"},
    {22, "utilities", 54000, "Gaz", true, nullptr},
    {40, "rent", 3500000, "Do'kon ijarasi, noyabr", true, "Aziz Rahimov"},
};

// The expenses live here and not in DemoState. The handlers share one Book through a shared_ptr
// and guard it with the state's mutex.
struct Book {
    Json items = Json::array();
    // Goes up with each expense created and is not lowered on deletion, so an id is not given out
    // twice.
    int64_t nextId = 9100;
};

// Parses the text of tashkentToday() and not a clock of its own, so date arithmetic and the stored
// date strings agree on what today is.
QDate tashkentDate() { return QDate::fromString(QString::fromStdString(tashkentToday()), QStringLiteral("yyyy-MM-dd")); }

// The periods are "day", "week" and "month"; other words let every readable date through.
bool inPeriod(const std::string& spentAt, const std::string& period) {
    const QDate today = tashkentDate();
    const QDate d = QDate::fromString(QString::fromStdString(spentAt), QStringLiteral("yyyy-MM-dd"));
    // An expense whose date cannot be read is shown under "all" and in no other period.
    if (!d.isValid()) return period == "all";
    if (period == "day") return d == today;
    // Seven days ending today: an expense from 6 days ago is in, one from 7 days ago is out.
    if (period == "week") return d > today.addDays(-7) && d <= today;
    // The calendar month, not the last 30 days: on the 5th, an expense from 9 days ago is already
    // outside it.
    if (period == "month") return d.year() == today.year() && d.month() == today.month();
    return true;
}

// Builds the reply for GET /expenses, and the export takes its rows from it too. The first loop
// filters and sums; the second looks for monthly expenses still to be recorded. It reads the book
// without locking, so the caller must hold st->mu.
Json answer(const Book& b, const std::string& period, const std::string& category) {
    Json items = Json::array();
    std::vector<std::pair<std::string, double>> byCat;
    double total = 0;
    for (const Json& e : b.items) {
        if (!inPeriod(str(e, "spent_at"), period)) continue;
        if (!category.empty() && str(e, "category") != category) continue;
        items.push_back(e);
        total += num(e, "amount");
        // A vector with a linear search, not a map, keeps categories in the order they were met,
        // which settles ties in the sort below.
        auto it = std::find_if(byCat.begin(), byCat.end(), [&](const auto& p) { return p.first == str(e, "category"); });
        if (it == byCat.end()) byCat.emplace_back(str(e, "category"), num(e, "amount"));
        else it->second += num(e, "amount");
    }
    // ISO dates sort as text, newest first. The sort is stable and POST inserts at the front, so
    // within one day the latest entry stays on top.
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& z) { return str(a, "spent_at") > str(z, "spent_at"); });
    std::stable_sort(byCat.begin(), byCat.end(), [](const auto& a, const auto& z) { return a.second > z.second; });
    Json cats = Json::array();
    for (const auto& [k, v] : byCat) cats.push_back({{"category", k}, {"total", int64_t(std::llround(v))}});
    // Monthly ones recorded last month but not yet this month.
    const QDate today = tashkentDate();
    const std::string thisMonth = today.toString(QStringLiteral("yyyy-MM")).toStdString();
    Json suggestions = Json::array();
    std::vector<std::string> seen;
    // Goes through the whole book, ignoring the period and category asked for, so the suggestions
    // are the same under every filter.
    for (const Json& e : b.items) {
        if (!e.value("is_recurring", false)) continue;
        const std::string cat = str(e, "category");
        // The first recurring entry of a category speaks for all of them. In the seeded book
        // "utilities" is represented by the 186000 entry, not by the 120000 or 54000 ones.
        if (std::find(seen.begin(), seen.end(), cat) != seen.end()) continue;
        seen.push_back(cat);
        // An expense of this category dated this month is enough to drop the suggestion, even if
        // it is not marked as recurring.
        const bool thisOne = std::any_of(b.items.begin(), b.items.end(), [&](const Json& o) {
            return str(o, "category") == cat && str(o, "spent_at").rfind(thisMonth, 0) == 0;
        });
        if (!thisOne) suggestions.push_back({{"category", cat}, {"amount", num(e, "amount")}});
    }
    return {{"items", items}, {"by_category", cats}, {"suggestions", suggestions}, {"total", int64_t(std::llround(total))},
            {"count", items.size()}};
}

// Here the readable text goes under "error" and the machine code under "code".
StubReply refusedWith(const char* code, const char* text, int status = 400) {
    return StubReply::json({{"error", text}, {"code", code}}, status);
}

std::string queryValue(const RecordedRequest& r, const char* key) {
    const size_t q = r.target.find('?');
    if (q == std::string::npos) return {};
    return QUrlQuery(QString::fromStdString(r.target.substr(q + 1))).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).toStdString();
}

// Returns the refusal to send, or nullopt if the body is acceptable. The first failing check
// decides the answer. POST and PATCH both use it, so an edit must send the amount and category
// again even if they stay the same.
std::optional<StubReply> checked(const Json& body) {
    if (!body.is_object()) return refusedWith("validation", "Noto'g'ri so'rov", 422);
    if (!body.contains("amount") || !body["amount"].is_number() || body["amount"].get<double>() <= 0)
        return refusedWith("amount_required", "Summa kiritilmagan", 422);
    if (!body.contains("category") || !body["category"].is_string() || body["category"].get<std::string>().empty())
        return refusedWith("category_required", "Kategoriya tanlanmagan", 422);
    // Compared as ISO text; today itself is accepted. Without a date the check is passed, and POST
    // then uses today.
    if (body.contains("spent_at") && body["spent_at"].is_string() && body["spent_at"].get<std::string>() > tashkentToday())
        return refusedWith("future_date", "Kelajakdagi sana", 422);
    return std::nullopt;
}

} // namespace

// Fills a new book first and registers the routes after, so the seeding needs no lock: no handler
// can reach the book yet. The lambdas' copies of the shared_ptr keep it alive after this function
// returns.
void installExpenses(StubService& svc, const StatePtr& state) {
    auto book = std::make_shared<Book>();
    const QDate today = tashkentDate();
    for (const Seed& s : kSeed) {
        Json e = {{"id", book->nextId++},
                  {"amount", s.amount},
                  {"category", s.category},
                  {"spent_at", today.addDays(-s.daysAgo).toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
                  {"is_recurring", s.recurring},
                  {"created_at", today.addDays(-s.daysAgo).toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "T09:30:00Z"}};
        // The test comes first because a Json string cannot be built from a null pointer.
        e["note"] = s.note ? Json(s.note) : Json(nullptr);
        e["created_by_name"] = s.by ? Json(s.by) : Json(nullptr);
        book->items.push_back(std::move(e));
    }
    auto st = state;

    svc.on("GET", "/expenses", [st, book](const RecordedRequest& r) {
        std::string period = queryValue(r, "period");
        // Without a period the current month is shown.
        if (period.empty()) period = "month";
        std::lock_guard lock(st->mu);
        return StubReply::json(answer(*book, period, queryValue(r, "category")));
    });

    svc.on("POST", "/expenses", [st, book](const RecordedRequest& r) {
        const Json body = r.json();
        // Refusing before the id is taken means that a rejected request uses up no number.
        if (auto no = checked(body)) return *no;
        std::lock_guard lock(st->mu);
        Json e = {{"id", book->nextId++},
                  {"amount", body["amount"]},
                  {"category", body["category"]},
                  {"note", body.contains("note") ? body["note"] : Json(nullptr)},
                  {"spent_at", body.contains("spent_at") ? body["spent_at"] : Json(tashkentToday())},
                  {"is_recurring", body.value("is_recurring", false)},
                  {"created_by_name", "Aziz Rahimov"},
                  {"created_at", tashkentToday() + "T12:00:00Z"}};
        // Goes to the front to keep the book newest first, which both the order within a day and
        // the choice of suggestion depend on.
        book->items.insert(book->items.begin(), e);
        return StubReply::json(e, 201);
    });

    svc.on("PATCH", "^/expenses/(-?[0-9]+)$", [st, book](const RecordedRequest& r) {
        // The route pattern guarantees digits after the last slash, with an optional minus, so
        // there is a number to parse.
        const int64_t id = std::stoll(r.path.substr(r.path.rfind('/') + 1));
        const Json body = r.json();
        if (auto no = checked(body)) return *no;
        std::lock_guard lock(st->mu);
        for (Json& e : book->items)
            if (e.value("id", int64_t(0)) == id) {
                // Copies just these fields, and those the body leaves out keep their value. The
                // id, author and creation time cannot be changed this way.
                for (const char* k : {"amount", "category", "note", "spent_at", "is_recurring"})
                    if (body.contains(k)) e[k] = body[k];
                return StubReply::json(e);
            }
        return refusedWith("not_found", "Xarajat topilmadi", 404);
    });

    svc.on("DELETE", "^/expenses/(-?[0-9]+)$", [st, book](const RecordedRequest& r) {
        const int64_t id = std::stoll(r.path.substr(r.path.rfind('/') + 1));
        std::lock_guard lock(st->mu);
        auto it = std::find_if(book->items.begin(), book->items.end(), [id](const Json& e) { return e.value("id", int64_t(0)) == id; });
        // Deleting the same expense twice gives 404 the second time.
        if (it == book->items.end()) return refusedWith("not_found", "Xarajat topilmadi", 404);
        book->items.erase(it);
        return StubReply::json({{"ok", true}});
    });

    svc.on("GET", "/expenses/export", [st, book](const RecordedRequest& r) {
        std::string period = queryValue(r, "period");
        if (period.empty()) period = "month";
        // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding.
        std::string csv = "\xEF\xBB\xBFSana;Kategoriya;Summa;Izoh;Kim yozdi\r\n";
        {
            // The inner block releases the lock once the rows are written, before the reply is put
            // together.
            std::lock_guard lock(st->mu);
            const Json a = answer(*book, period, {});
            for (const Json& e : a["items"]) {
                // Separators and line breaks inside a value become spaces in place of quoting, so
                // a note like "a;b" is written "a b" and a row keeps its five columns.
                auto cell = [](std::string v) {
                    for (char& c : v)
                        if (c == ';' || c == '\n' || c == '\r') c = ' ';
                    return v;
                };
                csv += cell(str(e, "spent_at")) + ";" + cell(str(e, "category")) + ";" +
                       std::to_string(std::llround(num(e, "amount"))) + ";" + cell(str(e, "note")) + ";" + cell(str(e, "created_by_name")) + "\r\n";
            }
        }
        StubReply reply = StubReply::text(csv, 200, "text/csv; charset=utf-8");
        reply.headers.emplace_back("Content-Disposition", "attachment; filename*=UTF-8''xarajatlar-" + period + ".csv");
        return reply;
    });
}

} // namespace support::demo
