// Purchase orders: the reorder suggestions of three suppliers and of goods
// without one, the saved orders in each status, their writes, and the
// Telegram send answering per supplier: sent, not linked (with an invite and a
// phone), no phone and the bot switched off.
#include "support/demo/demo.h"

#include <QDate>
#include <QString>

#include <memory>

namespace support::demo {

namespace {

// Keeps purchase orders in memory and serves their listing, creation, status change and deletion,
// next to fixed reorder suggestions and fixed Telegram outcomes. Seeded and posted orders both go
// through ordOrder, so they have the same shape and take the supplier's name and phone from one
// table. Each handler first checks the token under the state's lock, and those that touch the
// orders then take the book's own lock, so the two are not held together. The suggestions and the
// Telegram answers do not read the book, and sending changes no order.
struct OrdBook {
    std::mutex mu;
    Json orders = Json::array();  // newest first
    int64_t nextId = 8100;
};

// Counts days from today in Tashkent, negative for the past, so the seeded orders stay recent
// whenever the service starts. An offset of -1 with "15:20:00" gives yesterday's date followed by
// T15:20:00+05:00.
std::string ordWhen(int days, const char* time) {
    const QDate today = QDate::fromString(QString::fromStdString(tashkentToday()), Qt::ISODate);
    return today.addDays(days).toString(Qt::ISODate).toStdString() + "T" + time + "+05:00";
}

// The phone is Json, not plain text, so that a supplier without one goes out as null.
struct OrdSupplier {
    int64_t id;
    const char* name;
    Json phone;
};

const OrdSupplier kOrdSuppliers[] = {
    {1, "Toshkent sut kombinati", "+998712345001"}, {2, "Coca-Cola Ichimliklari", "+998712005050"},
    {3, "Oq Non zavodi", "+998935551020"},          {4, "Nestle O‘zbekiston", "+998712301010"},
    {5, "Baraka ulgurji bazasi", nullptr},
};

Json ordItem(const char* name, double qty, const char* unit) { return {{"name", name}, {"qty", qty}, {"unit", unit}}; }

// Name and phone start as null and are filled only when the id is in the supplier table. An order
// without a supplier keeps all three fields null; an unknown id such as 99 keeps its supplier_id
// beside a null name and phone.
Json ordOrder(int64_t id, const char* status, Json supplierId, Json items, const std::string& created) {
    Json o = {{"id", id}, {"status", status}, {"items", std::move(items)}, {"supplier_id", supplierId}, {"created_at", created}};
    o["supplier_name"] = nullptr;
    o["supplier_phone"] = nullptr;
    for (const auto& s : kOrdSuppliers)
        if (supplierId.is_number() && supplierId.get<int64_t>() == s.id) {
            o["supplier_name"] = s.name;
            o["supplier_phone"] = s.phone;
        }
    return o;
}

// Takes st->mu itself and releases it on return, before the caller locks the book.
bool ordSignedIn(const StatePtr& st, const RecordedRequest& r) {
    std::lock_guard lock(st->mu);
    return st->tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply ordUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// "/orders/8003" gives 8003. Text that is no number, or one too large for the type, gives 0, which
// no order has, so the callers end in their 404 answer.
int64_t ordIdOf(const std::string& path) {
    try {
        return std::stoll(path.substr(std::string("/orders/").size()));
    } catch (...) {
        return 0;
    }
}

// The supplier arguments are Json so that goods without a supplier can pass null. Row 203 suggests
// a quantity of 0 for goods with no sales, and the kg rows include fractional amounts, so both
// cases reach the screen.
Json ordSuggest() {
    auto row = [](int64_t id, const char* name, const char* unit, double qty, double stock, double sold, double cost, Json sid,
                  Json sname) {
        return Json{{"id", id},       {"name", name},          {"unit", unit},       {"suggest_qty", qty}, {"stock", stock},
                    {"sold30", sold}, {"cost_price", cost},    {"supplier_id", sid}, {"supplier_name", sname}};
    };
    return Json::array({
        row(201, "Coca-Cola 1,5 l", "dona", 24, 3, 96, 11000, 2, "Coca-Cola Ichimliklari"),
        row(202, "Fanta 0,5 l", "dona", 12, 2, 40, 6500, 2, "Coca-Cola Ichimliklari"),
        row(203, "Bonaqua 1 l", "dona", 0, 8, 0, 4000, 2, "Coca-Cola Ichimliklari"),
        row(204, "Non (patir)", "dona", 60, 5, 410, 3000, 3, "Oq Non zavodi"),
        row(205, "Sut 1 l", "dona", 20, 4, 120, 9500, 1, "Toshkent sut kombinati"),
        row(206, "Qatiq 0,5 kg", "kg", 7.5, 1.5, 22.5, 12000, 1, "Toshkent sut kombinati"),
        row(207, "Guruch (lazer)", "kg", 25, 6, 80, 14000, nullptr, nullptr),
        row(208, "Shakar", "kg", 10, 2.5, 35, 11500, nullptr, nullptr),
    });
}

} // namespace

void installOrders(StubService& svc, const StatePtr& st) {
    auto book = std::make_shared<OrdBook>();
    // Listed from today back to six days ago, because the list is kept newest first and is not
    // sorted later. The ids stay below nextId, so new orders cannot collide with them.
    book->orders = Json::array({
        ordOrder(8004, "draft", 5, Json::array({ordItem("Un (1-nav)", 50, "kg"), ordItem("Yog‘ 5 l", 6, "dona")}), ordWhen(0, "09:40:00")),
        ordOrder(8003, "sent", 2, Json::array({ordItem("Coca-Cola 1,5 l", 48, "dona"), ordItem("Sprite 0,5 l", 24, "dona")}),
                 ordWhen(-1, "15:20:00")),
        ordOrder(8002, "received", 4, Json::array({ordItem("Nesquik 250 g", 12, "dona")}), ordWhen(-4, "11:05:00")),
        ordOrder(8001, "draft", nullptr, Json::array({ordItem("Guruch (lazer)", 25, "kg")}), ordWhen(-6, "18:30:00")),
    });

    svc.on("GET", "/orders/suggest", [st](const RecordedRequest& r) {
        if (!ordSignedIn(st, r)) return ordUnauthorized();
        return StubReply::json(ordSuggest());
    });
    svc.on("GET", "/orders", [st, book](const RecordedRequest& r) {
        if (!ordSignedIn(st, r)) return ordUnauthorized();
        std::lock_guard lock(book->mu);
        return StubReply::json(book->orders);
    });
    svc.on("POST", "/orders", [st, book](const RecordedRequest& r) {
        if (!ordSignedIn(st, r)) return ordUnauthorized();
        const Json body = r.json();
        // An order needs at least one item; the check comes before the lock and before an id is
        // used up, so a refused request leaves the book as it was.
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return StubReply::json({{"error", "bad_request"}, {"message", "Buyurtmada tovar yo‘q"}}, 400);
        std::lock_guard lock(book->mu);
        Json items = Json::array();
        // Entries that are not objects are skipped, and missing fields get defaults: an empty
        // name, quantity 0 and the unit "dona". Other fields sent by the client are dropped.
        for (const auto& it : body["items"])
            if (it.is_object()) items.push_back({{"name", it.value("name", "")}, {"qty", it.value("qty", 0.0)}, {"unit", it.value("unit", "dona")}});
        // The id is taken under the lock, so two requests cannot get the same one: the first new
        // order is 8100, the next 8101. A new order starts as a draft, stamped with noon today
        // whatever the real time.
        Json o = ordOrder(book->nextId++, "draft", body.value("supplier_id", Json()), items, ordWhen(0, "12:00:00"));
        // Inserting at the front keeps the newest-first order that GET returns as is.
        book->orders.insert(book->orders.begin(), o);
        return StubReply::json(o, 201);
    });
    svc.on("PATCH", "^/orders/(\\d+)$", [st, book](const RecordedRequest& r) {
        if (!ordSignedIn(st, r)) return ordUnauthorized();
        const Json body = r.json();
        const int64_t id = ordIdOf(r.path);
        std::lock_guard lock(book->mu);
        // The loop variable is a reference so that the new status is written into the book, not
        // into a copy.
        for (auto& o : book->orders)
            if (o["id"] == id) {
                // Only the status can change, and any text is accepted for it. A body without a
                // status is not an error: the order comes back unchanged.
                if (body.is_object() && body.contains("status") && body["status"].is_string()) o["status"] = body["status"];
                return StubReply::json(o);
            }
        return StubReply::json({{"error", "not_found"}, {"message", "Buyurtma topilmadi"}}, 404);
    });
    svc.on("DELETE", "^/orders/(\\d+)$", [st, book](const RecordedRequest& r) {
        if (!ordSignedIn(st, r)) return ordUnauthorized();
        const int64_t id = ordIdOf(r.path);
        std::lock_guard lock(book->mu);
        for (auto it = book->orders.begin(); it != book->orders.end(); ++it)
            if ((*it)["id"] == id) {
                // Erasing invalidates the iterator, so the handler returns at once instead of
                // going on with the loop. The id is not given out again, since nextId only grows.
                book->orders.erase(it);
                return StubReply::json({{"ok", true}});
            }
        return StubReply::json({{"error", "not_found"}, {"message", "Buyurtma topilmadi"}}, 404);
    });
    svc.on("POST", "/orders/send-telegram", [st](const RecordedRequest& r) {
        if (!ordSignedIn(st, r)) return ordUnauthorized();
        const Json body = r.json();
        const Json sid = body.is_object() ? body.value("supplier_id", Json()) : Json();
        // A failed send is an ordinary answer with sent set to false and a reason, not an error
        // status. A missing, null or fractional supplier id ends here.
        if (!sid.is_number_integer()) return StubReply::json({{"sent", false}, {"reason", "no_supplier"}});
        const int64_t id = sid.get<int64_t>();
        std::string name;
        for (const auto& s : kOrdSuppliers)
            if (s.id == id) name = s.name;
        // The supplier id alone picks the outcome, so each one can be shown at will. Supplier 4
        // falls to the default, as does an id outside the table, which then has an empty name.
        switch (id) {
        case 1:
        case 2: return StubReply::json({{"sent", true}, {"name", name}});
        case 3:
            return StubReply::json({{"sent", false}, {"reason", "not_linked"}, {"name", name},
                                    {"invite", std::string(kBotLink) + "?start=sup_3"}, {"phone", "+998935551020"}});
        case 5: return StubReply::json({{"sent", false}, {"reason", "no_phone"}, {"name", name}});
        default: return StubReply::json({{"sent", false}, {"reason", "bot_off"}, {"name", name}});
        }
    });
}

} // namespace support::demo
