// The demo's notifications inbox (two pages of every kind, the seen mark and
// the unread count that follows it) and its announcement strips.
#include "support/demo/demo.h"
#include "support/stub_service.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <mutex>

namespace support::demo {

namespace {

// Seeds about a week of notices once at install, then serves them page by page, moves a seen mark
// forward and counts what is newer than that mark. The three inbox handlers share one InboxState
// through a shared_ptr held in their lambdas, so it lives on after installInbox returns, and each
// handler locks its mutex. Items are built relative to the start time and sorted newest first, an
// order that both the paging cursor and the starting seen mark rely on. Posting to the seen
// address changes the next unread count, while the items themselves stay as built. The
// announcement strips are a fixed answer with no state.
struct InboxState {
    // Held by each inbox handler for as long as it reads or changes the fields below.
    std::mutex mu;
    Json items = Json::array();  // newest first
    // ISO text of the newest moment the user has looked at; empty means nothing was seen yet, so
    // every notice that is not the user's own counts as unread.
    std::string seenAt;
};

// Times in Uzbekistan time, counted back from when the service started.
std::string inboxTime(const QDateTime& now, int minutesAgo) {
    // The offset is fixed at five hours and the text has whole seconds, so all the times made here
    // share one width and one "+05:00" ending. That is what lets the sort in inboxItems compare
    // them as plain text.
    const QDateTime t = now.addSecs(-60LL * minutesAgo).toOffsetFromUtc(5 * 3600);
    return t.toString(Qt::ISODate).toStdString();
}

// Any number other than 2, 3 or 4 falls to the main shop, so a mistyped id gives a valid shop
// rather than an error.
Json inboxShop(int which) {
    switch (which) {
    case 2: return {{"id", 2}, {"name", "Chilonzor filiali"}, {"main", false}};
    case 3: return {{"id", 3}, {"name", "#3"}, {"main", false}};
    case 4: return {{"id", 4}, {"name", "Yunusobod filiali"}, {"main", false}};
    default: return {{"id", 1}, {"name", "Baraka savdo"}, {"main", true}};
    }
}

// Builds 33 items over seven days: four on each day, plus two rejected transfers, one cancelled
// transfer and two news items. Days count backwards, so day 0 holds the newest.
Json inboxItems(const QDateTime& now) {
    Json out = Json::array();
    // Ids count down in the order of the add calls, from n-400 to n-368. The calls go from newer
    // to older, so a higher id is also a later notice; an add placed out of time order would break
    // that match.
    int n = 400;
    auto add = [&](int minutesAgo, Json item) {
        item["id"] = "n-" + std::to_string(n--);
        item["created_at"] = inboxTime(now, minutesAgo);
        // Only the news items bring a type of their own; the rest become "event" here.
        if (!item.contains("type")) item["type"] = "event";
        out.push_back(std::move(item));
    };
    const char* staff[] = {"Dilnoza Karimova", "Jasur Qodirov", "Malika Yusupova", "Bekzod Aliyev"};
    const char* devices[] = {"Kassa-1 (Windows)", "Telefon (Android)", "Kassa-2 (Windows)"};
    // Transfers the demo's transfers list holds, newest first, so a tapped notice opens a real card.
    const int transferIds[] = {1288, 1286, 1284, 1281, 1276, 1273, 1270, 1268, 1265, 1262, 1259,
                               1256, 1253, 1250, 1247, 1244, 1241, 1238, 1235, 1232, 1229};
    // Minutes before the start at which the newest notice of day 0 happened; the other notices of
    // a day are set at fixed distances behind it.
    int minutes = 12;
    for (int day = 0; day < 7; ++day) {
        // A day is 1440 minutes. The largest distance within a day is 607 minutes (day 5: 187 +
        // 420), so the notices of one day stay clear of the next.
        const int base = day * 1440;
        // Each day owns three ids in a row, so the 21 ids last exactly seven days; a longer loop
        // needs more ids. Day 2 starts at index 6 and gets 1270, 1268 and 1265.
        const int* tids = transferIds + 3 * day;
        add(base + minutes, {{"kind", "tr_sent"},
                             {"title_key", "notifTrSentTitle"},
                             {"params", {{"to", day % 2 ? "Yunusobod filiali" : "Chilonzor filiali"}}},
                             {"detail_key", "notifTrLines"},
                             {"detail_params", {{"n", 4 + day}, {"qty", 36 + 5 * day}}},
                             {"count", 4 + day},
                             {"sign", -1},
                             {"actor", staff[day % 4]},
                             {"actor_key", "notifSentBy"},
                             {"status", day < 2 ? "pending" : "received"},
                             {"tappable", "transfer"},
                             {"ref", {{"transfer_id", tids[0]}}},
                             {"shop", inboxShop(1)},
                             {"own", true},
                             {"unread", false}});
        // Days 0, 3 and 6 are accepted with a shortage: two short lines worth 185000. On the other
        // days short_value is null and short_lines is 0. The sender's name in params and the shop
        // below turn on the same test, day % 3 == 1, so they have to change together.
        add(base + minutes + 47, {{"kind", "tr_accepted"},
                                  {"title_key", "notifTrAcceptedTitle"},
                                  {"params", {{"from", day % 3 == 1 ? "#3" : "Chilonzor filiali"}}},
                                  {"detail_key", day % 3 == 0 ? "notifTrShortLines" : "notifTrLines"},
                                  {"detail_params", day % 3 == 0 ? Json{{"n", 2}} : Json{{"n", 6}, {"qty", 48}}},
                                  {"short_value", day % 3 == 0 ? Json(185000) : Json()},
                                  {"short_lines", day % 3 == 0 ? 2 : 0},
                                  {"amount", 2450000 + 150000 * day},
                                  {"sign", 1},
                                  {"actor", staff[(day + 1) % 4]},
                                  {"actor_key", "notifAcceptedBy"},
                                  {"tappable", "transfer"},
                                  {"ref", {{"transfer_id", tids[1]}}},
                                  {"shop", inboxShop(day % 3 == 1 ? 3 : 2)},
                                  {"own", false},
                                  {"unread", day == 0}});
        add(base + minutes + 95, {{"kind", "staff_login"},
                                  {"title_key", "notifStaffLoginTitle"},
                                  {"params", {{"name", staff[(day + 2) % 4]}}},
                                  {"detail_key", "notifDevice"},
                                  {"detail_params", {{"device", devices[day % 3]}}},
                                  {"shop", inboxShop(day % 2 ? 4 : 1)},
                                  {"own", false},
                                  {"unread", day == 0}});
        // Even days close short and odd days close over. The expected and counted sums are
        // ready-made text while amount is a number, so they must be kept in step by hand: 3 385
        // 000 - 3 420 000 = -35000, and 2 192 000 - 2 180 000 = 12000.
        if (day % 2 == 0)
            add(base + minutes + 180, {{"kind", "shift_short"},
                                       {"title_key", "notifShiftShortTitle"},
                                       {"detail_key", "notifShiftDiff"},
                                       {"detail_params", {{"expected", "3 420 000"}, {"counted", "3 385 000"}}},
                                       {"amount", -35000},
                                       {"sign", -1},
                                       {"actor", staff[day % 4]},
                                       {"actor_key", "notifClosedBy"},
                                       {"note", "Kassada 35 ming so'm kam chiqdi, tekshirilmoqda"},
                                       {"shop", inboxShop(2)},
                                       {"own", false},
                                       {"unread", day == 0}});
        else
            add(base + minutes + 180, {{"kind", "shift_over"},
                                       {"title_key", "notifShiftOverTitle"},
                                       {"detail_key", "notifShiftDiff"},
                                       {"detail_params", {{"expected", "2 180 000"}, {"counted", "2 192 000"}}},
                                       {"amount", 12000},
                                       {"sign", 1},
                                       {"actor_key", "notifClosedBy"},
                                       {"shop", inboxShop(1)},
                                       {"own", false},
                                       {"unread", false}});
        // The third id of the day is used here alone: 1273 on day 1 and 1247 on day 4.
        if (day == 1 || day == 4)
            add(base + minutes + 260, {{"kind", "tr_rejected"},
                                       {"title_key", "notifTrRejectedTitle"},
                                       {"params", {{"from", "Yunusobod filiali"}}},
                                       {"detail_key", "notifTrLines"},
                                       {"detail_params", {{"n", 3}, {"qty", 12}}},
                                       {"count", 3},
                                       {"sign", 0},
                                       {"note", "Qadoq shikastlangan"},
                                       {"tappable", "transfer"},
                                       {"ref", {{"transfer_id", tids[2]}}},
                                       {"shop", inboxShop(4)},
                                       {"own", false},
                                       {"unread", false}});
        // The transfer id is 0 here, not one from the list above, although the notice is still
        // marked tappable.
        if (day == 3)
            add(base + minutes + 300, {{"kind", "tr_cancelled"},
                                       {"title_key", "notifTrCancelledTitle"},
                                       {"params", {{"to", "#3"}}},
                                       {"actor_key", "notifSentBy"},
                                       {"tappable", "transfer"},
                                       {"ref", {{"transfer_id", 0}}},
                                       {"shop", inboxShop(1)},
                                       {"own", true},
                                       {"unread", false}});
        // News carries its title and note as finished text instead of keys with params, and has no
        // shop. On day 0 it is the fifth newest item, 432 minutes old, which makes it the one
        // installInbox takes its seen mark from.
        if (day == 0 || day == 5)
            add(base + minutes + 420, {{"kind", "news"},
                                       {"type", "news"},
                                       {"title", day == 0 ? "Yangi: omborni Excel orqali yuklash"
                                                          : "Zelmora 2.4: filiallar orasida tez o'tkazma"},
                                       {"note", day == 0 ? "Mahsulotlar ro'yxatini bir faylda yuklang"
                                                         : "O'tkazmani skaner bilan to'ldirish qo'shildi"},
                                       {"own", false},
                                       {"unread", day == 0}});
        // Moves each earlier day's notices 35 minutes further back, so the days do not repeat the
        // same clock times: day 0 starts 12 minutes ago, day 1 starts 1440 + 47 = 1487 minutes
        // ago.
        minutes += 35;
    }
    // Newest first, as the service sends them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Json& a, const Json& b) { return a["created_at"].get<std::string>() > b["created_at"].get<std::string>(); });
    return out;
}

// Reads the offset along with the time, so two results compare as moments: 06:30:00Z equals
// 11:30:00+05:00, though the texts differ. Text that is not an ISO time gives an invalid
// QDateTime.
QDateTime inboxInstant(const std::string& text) { return QDateTime::fromString(QString::fromStdString(text), Qt::ISODate); }

} // namespace

void installInbox(StubService& svc, const StatePtr&) {
    auto st = std::make_shared<InboxState>();
    // The clock is read once, so the notices keep their times and grow older while the service
    // runs.
    st->items = inboxItems(QDateTime::currentDateTimeUtc());
    // The user last looked just before the newest few.
    st->seenAt = st->items.size() > 4 ? st->items[4]["created_at"].get<std::string>() : std::string();

    svc.on("GET", "/me/notifications", [st](const RecordedRequest& r) {
        const auto q = r.target.find('?');
        const QUrlQuery query(q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1)));
        // A missing or unreadable limit turns into 0 and is raised to 1, so a caller that leaves
        // it out gets a single item; anything above 100 is cut to 100.
        const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 100);
        // Full decoding turns "%2B" back into the plus sign of the "+05:00" offset, and QUrlQuery
        // leaves a bare plus as it is, so the cursor's time can be parsed either way.
        const QString before = query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
        std::lock_guard lock(st->mu);
        // The cursor names the last item of the page before; that item comes
        // once more at the top of the next page, as the service's pages overlap by one.
        size_t start = 0;
        // The six characters skipped are "after:". A cursor without that prefix, or none at all,
        // starts from the newest item. The loop passes items strictly newer than the cursor and
        // stops at the one with an equal time, which gives the overlap.
        if (before.startsWith(QLatin1String("after:"))) {
            const QDateTime at = inboxInstant(before.mid(6).toStdString());
            while (start < st->items.size() && inboxInstant(st->items[start]["created_at"].get<std::string>()) > at) ++start;
        }
        Json items = Json::array();
        for (size_t i = start; i < st->items.size() && int(items.size()) < limit; ++i) items.push_back(st->items[i]);
        const size_t end = start + items.size();
        Json next;
        // With a limit of 20 the first page holds indexes 0 to 19 and points at item 19; the
        // second starts at 19 again, holds the remaining 14 and reaches the end, so next stays
        // null and paging stops.
        if (end < st->items.size() && !items.empty()) next = "after:" + items.back()["created_at"].get<std::string>();
        return StubReply::json({{"items", items}, {"next", next}, {"seen_at", st->seenAt}, {"multi", false}});
    });
    svc.on("POST", "/me/notifications/seen", [st](const RecordedRequest& r) {
        const Json body = r.json();
        // The object test comes first because value() throws on any other kind of JSON. A missing
        // "at", or one that is not text, becomes empty and is answered as ignored.
        const std::string at = body.is_object() && body.value("at", Json()).is_string() ? body["at"].get<std::string>() : "";
        std::lock_guard lock(st->mu);
        // The mark moves forward only: an equal or older time, such as a late request from a
        // second device, leaves it alone and reports ignored. The comparison is by moment, so the
        // caller may use another offset; the text is stored as it was sent.
        const bool moves = !at.empty() && (st->seenAt.empty() || inboxInstant(at) > inboxInstant(st->seenAt));
        if (moves) st->seenAt = at;
        return StubReply::json({{"ok", true}, {"ignored", !moves}});
    });
    // The count the bell shows follows the seen mark.
    svc.on("GET", "/me/notifications/unread", [st](const RecordedRequest&) {
        std::lock_guard lock(st->mu);
        // Counts from the seen mark and not from the items' unread fields. At the start four
        // notices are newer than the mark, 12, 59, 107 and 192 minutes old; the first is the
        // user's own, so the answer is 3.
        int count = 0;
        const QDateTime seen = inboxInstant(st->seenAt);
        for (const Json& it : st->items)
            if (!it.value("own", false) && (st->seenAt.empty() || inboxInstant(it["created_at"].get<std::string>()) > seen)) ++count;
        return StubReply::json({{"count", count}, {"enabled", true}});
    });
    // Strips of several colour specs, in place of the chrome's single one.
    svc.onJson("GET", "/public/announce",
               {{"items", Json::array({{{"enabled", true},
                                        {"text", "Yangi yil aksiyasi: 31-dekabrgacha barcha tariflarga 20% chegirma!"},
                                        {"audience", "all"},
                                        {"bg1", "indigo"},
                                        {"bg2", "purple"},
                                        {"weight", "bold"},
                                        {"speed", 18}},
                                       {{"enabled", true},
                                        {"text", "Ertaga 02:00–03:00 da texnik ishlar: kassa oflayn rejimda ishlaydi"},
                                        {"audience", "all"},
                                        {"bg1", "#FFF4D6"},
                                        {"color", "#7A4B00"},
                                        {"size", 13},
                                        {"weight", "medium"},
                                        {"speed", 25}}})}});
}

} // namespace support::demo
