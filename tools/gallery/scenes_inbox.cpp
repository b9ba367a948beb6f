// The notifications inbox (the day list at phone width, the table with its
// detail pane at the desk, a chosen notification), its loading, failed and
// empty states, and announcement strips of several colour specs.

#include "gallery.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/notifications/notifications_screen.h"
#include "shell/announce_bar.h"

#include <QDateTime>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {
using gallery::Register;
using gallery::Scene;

// Draws the notifications inbox in its different states, and the announcement strip in several
// styles, from fixed JSON. inboxScenePage supplies one page of notifications in the shape the
// screen reads. inboxScene wraps a fill function: it creates the screen with loading off, lets the
// function push it into a state, and returns it. The before and after functions set and clear the
// shop and the clock around the inbox scenes, because day titles depend on the current day. The
// strips need neither and are registered directly.
Json inboxSceneShop(int id, const char* name, bool main) { return {{"id", id}, {"name", name}, {"main", main}}; }

// Nine notifications, newest first, three on each of the 16th, 15th and 13th, so with the clock on
// the 16th there is a today, a yesterday and an older day.
Json inboxScenePage() {
    // The items differ on purpose in which keys they carry. News has its title as plain text, the
    // others a title_key with optional params; g-4 has little more than a kind and a title. The
    // shift amounts match their details: 3 385 000 counted less 3 420 000 expected is -35 000 in
    // g-9, and g-6 is over by 12 000. Change such figures together.
    Json items = Json::array({
        {{"id", "g-12"}, {"created_at", "2026-12-16T10:05:00+05:00"}, {"kind", "tr_sent"}, {"type", "event"},
         {"title_key", "notifTrSentTitle"}, {"params", {{"to", "Chilonzor filiali"}}}, {"detail_key", "notifTrLines"},
         {"detail_params", {{"n", 6}, {"qty", 48}}}, {"count", 6}, {"sign", -1}, {"actor", "Dilnoza Karimova"},
         {"actor_key", "notifSentBy"}, {"status", "pending"}, {"tappable", "transfer"}, {"ref", {{"transfer_id", 158}}},
         {"shop", inboxSceneShop(1, "Baraka savdo", true)}, {"unread", true}, {"own", true}},
        {{"id", "g-11"}, {"created_at", "2026-12-16T09:41:00+05:00"}, {"kind", "tr_accepted"},
         {"title_key", "notifTrAcceptedTitle"}, {"params", {{"from", "Yunusobod filiali"}}},
         {"detail_key", "notifTrShortLines"}, {"detail_params", {{"n", 2}}}, {"short_value", 185000},
         {"short_lines", 2}, {"amount", 2450000}, {"sign", 1}, {"actor", "Jasur Qodirov"},
         {"actor_key", "notifAcceptedBy"}, {"tappable", "transfer"}, {"ref", {{"transfer_id", 157}}},
         {"shop", inboxSceneShop(4, "Yunusobod filiali", false)}, {"unread", true}},
        {{"id", "g-10"}, {"created_at", "2026-12-16T08:02:00+05:00"}, {"kind", "staff_login"},
         {"title_key", "notifStaffLoginTitle"}, {"params", {{"name", "Malika Yusupova"}}}, {"detail_key", "notifDevice"},
         {"detail_params", {{"device", "Kassa-1 (Windows)"}}}, {"shop", inboxSceneShop(3, "#3", false)},
         {"unread", true}},
        {{"id", "g-9"}, {"created_at", "2026-12-15T21:10:00+05:00"}, {"kind", "shift_short"},
         {"title_key", "notifShiftShortTitle"}, {"detail_key", "notifShiftDiff"},
         {"detail_params", {{"expected", "3 420 000"}, {"counted", "3 385 000"}}}, {"amount", -35000}, {"sign", -1},
         {"actor", "Bekzod Aliyev"}, {"actor_key", "notifClosedBy"},
         {"note", "Kassada 35 ming so'm kam chiqdi, tekshirilmoqda"}, {"shop", inboxSceneShop(2, "Chilonzor filiali", false)}},
        {{"id", "g-8"}, {"created_at", "2026-12-15T18:30:00+05:00"}, {"kind", "news"}, {"type", "news"},
         {"title", "Yangi: omborni Excel orqali yuklash"}, {"note", "Mahsulotlar ro'yxatini bir faylda yuklang"}},
        {{"id", "g-7"}, {"created_at", "2026-12-15T12:15:00+05:00"}, {"kind", "tr_rejected"},
         {"title_key", "notifTrRejectedTitle"}, {"params", {{"from", "Yunusobod filiali"}}}, {"detail_key", "notifTrLines"},
         {"detail_params", {{"n", 3}, {"qty", 12}}}, {"count", 3}, {"sign", 0}, {"note", "Qadoq shikastlangan"},
         {"tappable", "transfer"}, {"ref", {{"transfer_id", 151}}}, {"shop", inboxSceneShop(4, "Yunusobod filiali", false)}},
        {{"id", "g-6"}, {"created_at", "2026-12-13T19:45:00+05:00"}, {"kind", "shift_over"},
         {"title_key", "notifShiftOverTitle"}, {"detail_key", "notifShiftDiff"},
         {"detail_params", {{"expected", "2 180 000"}, {"counted", "2 192 000"}}}, {"amount", 12000}, {"sign", 1},
         {"actor_key", "notifClosedBy"}, {"shop", inboxSceneShop(1, "Baraka savdo", true)}},
        {{"id", "g-5"}, {"created_at", "2026-12-13T10:20:00+05:00"}, {"kind", "tr_cancelled"},
         {"title_key", "notifTrCancelledTitle"}, {"params", {{"to", "#3"}}}, {"actor_key", "notifSentBy"},
         {"tappable", "transfer"}, {"ref", {{"transfer_id", 0}}}, {"shop", inboxSceneShop(1, "Baraka savdo", true)}},
        {{"id", "g-4"}, {"created_at", "2026-12-13T09:00:00+05:00"}, {"kind", "price_sync"},
         {"title_key", "notifShiftOverTitle"}},
    });
    // next holds the created_at of the last item, g-4, after its prefix; if the list gets a
    // different last item, this should follow. g-12 and g-11 are later than seen_at.
    return {{"items", items}, {"next", "after:2026-12-13T09:00:00+05:00"}, {"seen_at", "2026-12-16T09:00:00+05:00"},
            {"multi", false}};
}

// Run before the screen is built. The base endpoint points at this machine, so a stray request
// doesn't reach a real server.
void inboxSceneBefore() {
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Session::reset();
    Session::updateShop(Json{{"id", 1}, {"name", "Baraka savdo"}, {"shop_type", "oziq"}});
    // Day titles read today from the clock.
    clock_::setManual(QDateTime::fromString(QStringLiteral("2026-12-16T10:30:00+05:00"), Qt::ISODate).toMSecsSinceEpoch());
}

// Restores the clock and empties the session; the base endpoint stays as it was set.
void inboxSceneAfter() {
    clock_::reset();
    Session::reset();
}

// fill is copied into the builder and runs when the scene is built, not when it is registered, so
// it sees the pinned clock and the shop. No width is given, so the one Scene has by default
// applies.
Scene inboxScene(const char* name, std::function<void(NotificationsScreen*)> fill, int height = 900) {
    return Scene{QString::fromLatin1(name),
                 [fill] {
                     auto* s = new NotificationsScreen({.autoLoad = false});
                     fill(s);
                     return s;
                 },
                 height, inboxSceneBefore, inboxSceneAfter};
}

// An empty fill is enough: with autoLoad off, a screen that has been given nothing stays in its
// loading state.
Register inboxLoading(inboxScene("notifications-loading", [](NotificationsScreen*) {}, 640));
Register inboxFailed(inboxScene("notifications-failed", [](NotificationsScreen* s) { s->applyFailed(); }, 640));
// A page that arrived with no items, as against no page at all in the loading scene.
Register inboxEmpty(inboxScene("notifications-empty", [](NotificationsScreen* s) {
    s->applyPage(NotifPage(Json{{"items", Json::array()}, {"seen_at", ""}}));
}, 640));
// The page goes in first, as the selection names one of its items. g-11 has an amount as well as a
// shortage: two short lines worth 185 000 out of 2 450 000.
Register inboxFilled(inboxScene("notifications-filled", [](NotificationsScreen* s) {
    s->applyPage(NotifPage(inboxScenePage()));
    s->select(QStringLiteral("g-11"));
}));
// The filter is set on the full page. The page holds two shift notifications, g-9 short and g-6
// over, on different days; g-9 has a note and an actor, g-6 has neither.
Register inboxFiltered(inboxScene("notifications-filter-shift", [](NotificationsScreen* s) {
    s->applyPage(NotifPage(inboxScenePage()));
    s->setFilter(notifications_screen::Group::shift);
}, 700));

// One picture with six strips under one another. It reads no shop and no clock, so it has no
// functions to run before or after.
Register announceBars(Scene{QStringLiteral("announce-bars"),
                            [] {
                                // From text alone, through a single colour and a pair of named
                                // ones, to the edge cases: sizes 8 and 40, an eight-digit colour,
                                // colours that can't be parsed (five digits, and a G that is no
                                // hex digit), and an empty text.
                                const Json specs = Json::array({
                                    {{"text", "Yangi yil aksiyasi: barcha tariflarga 20% chegirma!"}},
                                    {{"text", "Texnik ishlar: 02:00–03:00, kassa oflayn ishlaydi"}, {"bg1", "#FFF4D6"},
                                     {"color", "#7A4B00"}, {"size", 13}, {"weight", "medium"}},
                                    {{"text", "Filiallar orasida tez o'tkazma — Zelmora 2.4"}, {"bg1", "indigo"},
                                     {"bg2", "purple"}, {"weight", "bold"}, {"size", 40}},
                                    {{"text", "Yarim shaffof fon, kichik harf"}, {"bg1", "#80E5372A"}, {"size", 8}},
                                    {{"text", "Noto'g'ri ranglar: zaxira rang"}, {"bg1", "#12345"}, {"color", "#GG0000"}},
                                    {{"text", ""}, {"bg1", "green"}, {"bg2", "teal"}},
                                });
                                std::vector<std::pair<QString, QWidget*>> items;
                                for (const Json& j : specs) {
                                    auto* bar = new AnnounceBar(Announce(j));
                                    // The strips are put at the same point, 0.45, so they can be
                                    // compared with one another.
                                    bar->seek(0.45);
                                    // The caption is the spec itself as JSON, so a strip with
                                    // fallback colours or no text can still be matched to its
                                    // input.
                                    items.push_back({QString::fromStdString(j.dump()), bar});
                                }
                                return gallery::sheet(items);
                            },
                            0});

} // namespace
