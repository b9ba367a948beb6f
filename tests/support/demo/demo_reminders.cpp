// The debt reminders of the demo shop: a log of every status, kind and channel
// with the Uzbek texts the service prepares, its counts, the shop's default
// mode; the run that prepares reminders for debtors not yet reminded, the
// default-mode write (with apply-to-all) and a customer's mode write.
#include "support/demo/demo.h"

#include <QDateTime>

#include <cstdlib>
#include <memory>
#include <set>

namespace support::demo {

namespace {

// The state behind the reminder routes. It has no mutex of its own: the handlers touch it only
// while holding st->mu. New rows are numbered from 7100, above the sample rows 7001 to 7012, so
// ids don't collide.
struct RemDemoBook {
    Json logs = Json::array();  // newest first
    std::string defaultMode = "soft";
    int64_t nextId = 7100;
};

// UTC time in ISO form. The 60LL makes the product 64-bit before it reaches addSecs.
std::string remDemoAt(int minutesAgo) {
    return QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo).toString(Qt::ISODate).toStdString();
}

// Shifts the clock by five hours before taking the date, so the day changes at midnight of UTC+5:
// at 20:30 UTC it is already the next day. Negative values give past days, as for overdue debts.
std::string remDemoDay(int days) {
    return QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date().addDays(days).toString(Qt::ISODate).toStdString();
}

// The values that may be missing come in as Json, so that a default Json() is written as null
// instead of the key being dropped. A null kind pointer ends up as null too.
Json remDemoLog(int64_t id, const char* status, bool actionable, const char* kind, const char* channel, Json name, Json phone,
                Json amount, Json due, Json payload, int minutesAgo, bool paid = false) {
    Json l = {{"id", id},
              {"status", status},
              {"actionable", actionable},
              {"debt_paid", paid},
              {"kind", kind ? Json(kind) : Json()},
              {"channel", channel},
              {"customer_name", std::move(name)},
              {"customer_phone", std::move(phone)},
              {"amount", std::move(amount)},
              {"due_date", std::move(due)},
              {"payload", std::move(payload)},
              {"created_at", remDemoAt(minutesAgo)}};
    return l;
}

// The amount is cut to a whole number and printed without grouping, so 480000.0 reads "480000".
// The due text goes in as it is, either a word such as "bugun" or an ISO date.
std::string remDemoText(const std::string& name, double amount, const std::string& due) {
    const std::string sum = std::to_string(int64_t(amount));
    return "Assalomu alaykum, " + name + "! Baraka do'konidagi " + sum + " so'm qarzingiz muddati " + due +
           ". Iltimos, vaqtida to'lab qo'ying. Rahmat!";
}

Json remDemoLogs() {
    const Json none;
    // Rows must stay newest first: ids fall from 7012 to 7001 while the minutes grow from 14 to
    // 8700. Between them they cover the cases a screen has to cope with: no phone, no payload, a
    // debt already paid (7002), and an old record without phone, amount or due date (7001).
    return Json::array({
        remDemoLog(7012, "prepared", true, "overdue", "call", "Dilshod Rahimov", "+998901112233", 1250000, remDemoDay(-12),
                   none, 14),
        remDemoLog(7011, "prepared", true, "due", "sms", "Gulnora Yusupova", "935554411", 480000, remDemoDay(0),
                   remDemoText("Gulnora opa", 480000, "bugun"), 14),
        remDemoLog(7010, "prepared", true, "before", "sms", "Shahnoza Umarova", "+998977778899", 690000, remDemoDay(1),
                   remDemoText("Shahnoza opa", 690000, "ertaga"), 15),
        remDemoLog(7009, "prepared", true, "overdue", "sms", "Sardor Aliyev", none, 320000, remDemoDay(-3),
                   remDemoText("Sardor aka", 320000, "o'tib ketdi"), 15),
        remDemoLog(7008, "prepared", true, "after_call", "call", "Bekzod Toshmatov", "+998977002030", 2350000,
                   remDemoDay(-5), "Bekzod aka bilan gaplashildi: juma kuni to'lashga va'da berdi.", 40),
        remDemoLog(7007, "sent", true, "before", "telegram", "Zarina Mirzayeva", "+998935550099", 150000, remDemoDay(5),
                   remDemoText("Zarina", 150000, remDemoDay(5)), 180),
        remDemoLog(7006, "sent", false, "receipt", "telegram", "Nodira Ergasheva", "+998946660077", 95000, remDemoDay(3),
                   "Xaridingiz uchun rahmat! Nasiyaga 95 000 so'm yozildi.", 600),
        remDemoLog(7005, "failed", false, "overdue", "sms", "Sardor Aliyev", none, 320000, remDemoDay(-3), none, 1440),
        remDemoLog(7004, "failed", false, "receipt", "telegram", "Feruza Nazarova", "+998903334455", 760000, remDemoDay(-31),
                   "Xaridingiz uchun rahmat! Nasiyaga 760 000 so'm yozildi.", 1500),
        remDemoLog(7003, "not_sent", false, "due", "sms", "Feruza Nazarova", "+998903334455", 760000, remDemoDay(-31),
                   remDemoText("Feruza opa", 760000, "bugun"), 2900),
        remDemoLog(7002, "prepared", false, "call", "call", "Anvar Xolmatov", "+998901230987", 260000, remDemoDay(-8), none,
                   4400, true),
        remDemoLog(7001, "prepared", false, "before", "sms", "Mijoz (eski yozuv)", none, none, none,
                   "Assalomu alaykum! Qarzingiz bo'yicha eslatma.", 8700),
    });
}

// Counted from the rows on each request, so the numbers can't drift from the log. The sample rows
// give 5 prepared (7008 to 7012), 2 of them to call (7012 and 7008), and 1 without a phone (7005).
// Row 7004 failed too, but is a receipt and is left out.
Json remDemoStats(const Json& logs) {
    int prepared = 0, toCall = 0, noPhone = 0;
    for (const Json& l : logs) {
        // Both conditions are needed: 7007 is actionable but already sent, and 7002 is prepared
        // but no longer actionable.
        const bool open = str(l, "status") == "prepared" && l.value("actionable", false);
        if (open) ++prepared;
        if (open && str(l, "channel") == "call") ++toCall;
        if (str(l, "status") == "failed" && str(l, "kind") != "receipt") ++noPhone;
    }
    return {{"total", prepared}, {"prepared", prepared}, {"to_call", toCall}, {"no_phone", noPhone}};
}


// Expects the caller to hold st.mu, since it reads the token table.
bool remDemoSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply remDemoRefusal(const char* code, const char* message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

} // namespace

void installReminders(StubService& svc, const StatePtr& st) {
    // Shared ownership keeps the book alive after this function returns, and the three handlers
    // all see the same log and default mode.
    auto book = std::make_shared<RemDemoBook>();
    book->logs = remDemoLogs();

    svc.on("GET", "/reminders", [st, book](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!remDemoSignedIn(*st, r)) return remDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        return StubReply::json({{"stats", remDemoStats(book->logs)}, {"logs", book->logs}, {"default_mode", book->defaultMode}});
    });

    // Prepares a reminder for every debtor who has none waiting: a text for a
    // phone, a failed one without.
    svc.on("POST", "/reminders/run", [st, book](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!remDemoSignedIn(*st, r)) return remDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        // Customers are matched by name because a log row carries no customer id. Only rows that
        // are prepared and still actionable hold a customer back; a sent or failed reminder
        // doesn't.
        std::set<std::string> waiting;
        for (const Json& l : book->logs)
            if (str(l, "status") == "prepared" && l.value("actionable", false)) waiting.insert(str(l, "customer_name"));
        int created = 0, noPhone = 0;
        Json fresh = Json::array();
        for (const Json& c : st->customers) {
            const std::string name = str(c, "name"), phone = str(c, "phone");
            // Skips those who owe nothing, those with reminders switched off and those with a
            // reminder waiting. The modes "soft" and "medium" aren't told apart here: both lead to
            // an SMS.
            if (num(c, "balance") <= 0 || str(c, "reminder_mode") == "off" || waiting.count(name)) continue;
            const bool call = str(c, "reminder_mode") == "call";
            // The row is logged as failed and not actionable, so it doesn't count as waiting and a
            // later run tries this customer again. The channel is "sms" even for a customer in
            // call mode.
            if (phone.empty()) {
                ++noPhone;
                fresh.push_back(remDemoLog(book->nextId++, "failed", false, "due", "sms", name, Json(), num(c, "balance"),
                                           Json(), Json(), 0));
                continue;
            }
            ++created;
            // A call gets a row without a text, as there is nothing to send; an SMS gets the
            // prepared text, with today as the due day in both.
            fresh.push_back(remDemoLog(book->nextId++, "prepared", true, call ? "call" : "due", call ? "call" : "sms", name, phone,
                                       num(c, "balance"), remDemoDay(0),
                                       call ? Json() : Json(remDemoText(name, num(c, "balance"), "bugun")), 0));
        }
        // The old rows go behind the new ones, which keeps the log newest first. The book is
        // replaced only after this loop has read it.
        for (const Json& l : book->logs) fresh.push_back(l);
        book->logs = std::move(fresh);
        return StubReply::json({{"created", created}, {"no_phone", noPhone}});
    });

    svc.on("PATCH", "/reminders/settings", [st, book](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!remDemoSignedIn(*st, r)) return remDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        const Json body = r.json();
        // A body that isn't an object yields an empty mode, which the next check refuses, so the
        // lines after it can rely on an object.
        const std::string mode = body.is_object() ? str(body, "default_reminder_mode") : std::string();
        if (!knownReminderMode(mode)) return remDemoRefusal("validation", "Eslatma rejimi noto'g'ri", 422);
        // Checked up front because value() below throws when the key holds something other than a
        // boolean; an explicit null is refused here as well. Both checks come before the first
        // write, so a refused request changes neither the default nor any customer.
        if (body.contains("apply_to_all") && !body["apply_to_all"].is_boolean())
            return remDemoRefusal("validation", "apply_to_all true yoki false bo'lishi kerak", 422);
        book->defaultMode = mode;
        // Without the flag customers keep their own mode and only the default changes. With it,
        // each customer's mode is overwritten, including "off".
        if (body.value("apply_to_all", false))
            for (Json& c : st->customers) c["reminder_mode"] = mode;
        return StubReply::json({{"ok", true}, {"default_mode", mode}});
    });
}

// An exact, case-sensitive match. The empty string is unknown, which the settings write relies on
// to refuse a missing mode.
bool knownReminderMode(const std::string& m) { return m == "off" || m == "soft" || m == "medium" || m == "call"; }

} // namespace support::demo
