// The notifications inbox: the presentation rules of one notification, the
// seen mark, paging, the two layouts with filters, mark-all and the detail
// pane, its states, the tap that opens a transfer, and the whole road from the
// main window's bell against the stand-in service.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/notifications/notif_rows.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/toast.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using notifications_screen::Group;

// Builds a notification from its three fixed fields and then copies the keys of extra over them. A
// key given in both places takes the value from extra, and the default empty object adds nothing.
Json inboxItem(const char* id, const char* created, const char* kind, Json extra = Json::object()) {
    Json j = {{"id", id}, {"created_at", created}, {"kind", kind}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
}

// The defaults describe a last page nobody has seen yet: a null "next" means no further page, and
// an empty "seen_at" makes the first item count as new.
Json inboxPage(Json items, Json next = Json(), const char* seenAt = "", bool multi = false) {
    return {{"items", std::move(items)}, {"next", std::move(next)}, {"seen_at", seenAt}, {"multi", multi}};
}

// Four notifications over two days, one of them a transfer to open.
Json inboxFour() {
    // Newest first, as the screen expects them, so entries 0 to 3 in the tests are a4, a3, a2 and
    // a1. The seen time of 08:00 on the 16th lies before a4 and a3, which carry the unread flag,
    // and after the two of the 15th. Opening this page therefore also sends a seen mark.
    return inboxPage(Json::array({
                         inboxItem("a4", "2026-12-16T10:00:00+05:00", "tr_sent",
                                   {{"title_key", "notifTrSentTitle"}, {"params", {{"to", "Chilonzor"}}},
                                    {"status", "pending"}, {"count", 4}, {"sign", -1}, {"tappable", "transfer"},
                                    {"ref", {{"transfer_id", 41}}}, {"unread", true}}),
                         inboxItem("a3", "2026-12-16T09:00:00+05:00", "staff_login",
                                   {{"title_key", "notifStaffLoginTitle"}, {"params", {{"name", "Jasur"}}}, {"unread", true}}),
                         inboxItem("a2", "2026-12-15T18:00:00+05:00", "shift_short",
                                   {{"title_key", "notifShiftShortTitle"}, {"amount", -35000}, {"sign", -1}}),
                         inboxItem("a1", "2026-12-15T12:00:00+05:00", "news", {{"type", "news"}, {"title", "Yangilik"}}),
                     }),
                     Json(), "2026-12-16T08:00:00+05:00");
}

// The stock screen as the tests see it: a page that tells the transfer it was opened on.
void installStockStandIn() {
    // install() has to run before the maker is read, since the wrapper below builds on the maker
    // found at that point.
    shell_screens::install();
    // Held as a copy and captured by value. Going through makers().sub inside the lambda would
    // call the wrapper itself without end.
    auto real = shell_screens::makers().sub;
    shell_screens::makers().sub = [real](SubScreen s, bool autoScan, std::optional<int> transfer) -> QWidget* {
        // Other screens still come from the maker that was there before, or are null when there
        // was none.
        if (s != SubScreen::Inventory) return real ? real(s, autoScan, transfer) : nullptr;
        auto* page = new StandInBody(QStringLiteral("stock"));
        page->setObjectName(QStringLiteral("stockStandIn"));
        // The transfer is kept as a property so that a test can read it from a plain QWidget. -1
        // stands for a stock screen opened without a transfer.
        page->setProperty("transferId", transfer ? *transfer : -1);
        return page;
    };
}

QWidget* stockStandIn(QWidget* root) {
    for (auto* w : root->findChildren<QWidget*>(QStringLiteral("stockStandIn")))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// The inbox pushed over a first page of a navigator in a window of the given width.
struct InboxHost : support::NoticeWindow {
    // root belongs to the base class and so exists before this member is built on it. The log is
    // in place before the constructor body creates the screen, so a toast of the first load is not
    // missed.
    support::ToastLog toasts{&root};
    // A QPointer turns null when the screen is deleted, which is how tapTargets sees that the
    // inbox has closed.
    QPointer<NotificationsScreen> screen;
    InboxHost(int width, NotificationsScreen::Opts opts = {}) {
        // The inbox needs a page beneath it to close back to. With it the navigator has depth 2
        // while the inbox is open.
        root.setFirst(new QWidget);
        attachKeys();
        screen = new NotificationsScreen(opts);
        root.pushRoute(screen, QStringLiteral("navNotifications"));
        // The size is set before show(), so the first layout shown already has the width the test
        // asked for.
        root.resize(width, 820);
        root.show();
        // Lets the layout settle but does not wait for the first load. Tests that need the answer
        // call loaded(), and states() relies on the load still running at this point.
        support::spinFor(30);
    }
};

// Writes the list's rows as short texts, so one comparison covers day headers, items and the
// "more" row together with their order. The number after "item:" is the index in entries(), not
// the row: the first item below a day header is "item:0" although it sits in row 1.
QStringList rowTexts(NotifListView* list) {
    QStringList out;
    for (const NotifRow& r : list->rows()->rows())
        out << (r.kind == NotifRow::Day ? QStringLiteral("day:") + r.day
                : r.kind == NotifRow::More ? QStringLiteral("more")
                                           : QStringLiteral("item:%1").arg(r.entry));
    return out;
}

} // namespace

// Most tests script the stub's answers, open an InboxHost on them and then compare the screen's
// state with the requests the stub recorded. Functions ending in _data fill the table for the test
// of the same name, which QtTest runs once per row, with init() and cleanup() around each row. The
// counters and the language live in shared objects, so tests compare with a value read beforehand
// or put back what they changed.
class TstNotifications : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;

    // Matches the path without its query, so the first page and later pages both count under
    // "/me/notifications". The unread count has a path of its own and is counted apart.
    int gets(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    int posts(const std::string& path) const { return int(stub->requestsTo("POST", path).size()); }
    // The raw bodies in the order they arrived. Comparing the text rather than parsed JSON shows
    // that a time went back exactly as it was written.
    QStringList seenBodies() const {
        QStringList out;
        for (const auto& r : stub->requestsTo("POST", "/me/notifications/seen")) out << QString::fromStdString(r.body);
        return out;
    }
    // Gives the same page to every GET of the inbox, with or without a cursor, until another
    // answer is set for the path. Tests that need different pages register a handler instead.
    void answerPage(const Json& page) { stub->onJson("GET", "/me/notifications", page); }
    void answerSeen(bool ignored) { stub->onJson("POST", "/me/notifications/seen", {{"ok", true}, {"ignored", ignored}}); }
    // True once the load has ended, whether it succeeded or failed, so callers still check what
    // came of it.
    bool loaded(NotificationsScreen* s) {
        return support::spinUntil([&] { return s && !s->loading(); });
    }

private slots:
    void init() {
        // cleanup() closes with endCase(), after the service and the clock are gone, so the case
        // encloses both.
        beginCase();
        // Today is 16 December 2026 in Tashkent, noon.
        clock = std::make_unique<support::ManualClock>(1'797'404'400'000LL);
        // The rules need no service: their many rows stay quick.
        static const QStringList pure{"view", "titleAndDetails", "groupsAndTargets", "laterThan", "dayTitles"};
        // The early return leaves stub null, which is why cleanup() tests it before spinning. A
        // name in the list has to match the test function exactly, since this is a text
        // comparison.
        if (pure.contains(QString::fromLatin1(QTest::currentTestFunction()))) return;
        QVERIFY(startService(support::StubShop::Demo));
        Session::init();
        QVERIFY(support::signInDemoOwner());
        // Lets the requests that follow the sign-in arrive before the record is cleared below,
        // otherwise they could be counted in the test.
        support::spinFor(100);
        installStockStandIn();
        // The counts from gets() and posts() start from zero in the test body. They cover the
        // inbox's own traffic and not that of the sign-in.
        stub->clearRequests();
    }
    // Spins while the service still runs, so that answers under way can be handled, and then takes
    // things down in the reverse order of init(). Resetting a null stub after a pure test does
    // nothing.
    void cleanup() {
        if (stub) support::spinFor(50);
        stub.reset();
        clock.reset();
        endCase();
    }

    // --- presentation --------------------------------------------------------------

    void view_data();
    void view();
    void titleAndDetails_data();
    void titleAndDetails();
    void groupsAndTargets_data();
    void groupsAndTargets();
    void laterThan_data();
    void laterThan();
    void dayTitles_data();
    void dayTitles();

    // --- loading ----------------------------------------------------------------------

    void seenMark_data();
    void seenMark();
    void reloadSendsNoSecondMark();
    void loadMore();
    void loadMoreFailsAndGuards();
    void olderLoadIgnored();
    void states();

    // --- layouts ----------------------------------------------------------------------

    void layoutByBodyWidth_data();
    void layoutByBodyWidth();
    void tableFiltersAndPane();
    void markAll();
    void onlyFirstEightMove();
    void rowsShowANewPage();
    void tapTargets_data();
    void tapTargets();

    // --- end to end ------------------------------------------------------------------

    void fromTheBell();
};

// Amounts, counts, signs, shortage, branch labels, pending, glyph and tone, an unknown kind.
void TstNotifications::view_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("look");    // glyph/tone
    QTest::addColumn<QString>("amount");  // "<none>" when none
    QTest::addColumn<QString>("amountTone");
    QTest::addColumn<bool>("shortage");
    QTest::addColumn<QString>("branch");  // "<none>" when none
    QTest::addColumn<bool>("pending");
    const QString none = "<none>";
    // Zero gets a dash and no plus, but the tone still follows the sign of 1.
    QTest::newRow("zero amount is a dash") << R"({"kind": "shift_over", "amount": 0, "sign": 1})" << false
                                           << "arrowUp/ok" << "\u2014" << "ok" << false << none << false;
    // An amount takes its symbol from its own value and its tone from "sign": -35000 shows a
    // minus, while sign 0 leaves it muted.
    QTest::newRow("negative amount, coloured by sign not amount")
        << R"({"kind": "shift_short", "amount": -35000, "sign": 0})" << false << "warning/warn" << "\u221235 000"
        << "muted" << false << none << false;
    // The reverse case: a positive amount keeps its plus although sign -1 colours it as bad.
    QTest::newRow("positive amount, negative sign") << R"({"kind": "tr_sent", "amount": 1250000, "sign": -1})" << false
                                                    << "transfer/accent" << "+1 250 000" << "bad" << false << none << false;
    // A count has no direction of its own, so here "sign" decides both the symbol and the tone.
    QTest::newRow("count with sign 1") << R"({"kind": "tr_accepted", "count": 3, "sign": 1})" << false << "transfer/accent"
                                       << "+3 poz." << "ok" << false << none << false;
    // Only the direction of the sign matters, not its size: -2 gives a count of 3 one minus and
    // does not multiply it. The minus is the character U+2212, not a hyphen.
    QTest::newRow("count with negative sign") << R"({"kind": "tr_sent", "count": 3, "sign": -2})" << false
                                              << "transfer/accent" << "\u22123 poz." << "bad" << false << none << false;
    QTest::newRow("count without sign") << R"({"kind": "tr_rejected", "count": 3})" << false << "close/neutral"
                                        << "3 poz." << "muted" << false << none << false;
    // With both values present the amount is shown and the count is dropped, also from the unit
    // text.
    QTest::newRow("amount wins over count") << R"({"kind": "tr_cancelled", "count": 3, "amount": 5000, "sign": 1})"
                                            << false << "close/neutral" << "+5 000" << "ok" << false << none << false;
    // This row and the next two fix the shortage rule: the kind has to be tr_accepted and
    // short_lines above zero. Two lines on a tr_sent do not count.
    QTest::newRow("accepted with two short lines") << R"({"kind": "tr_accepted", "short_lines": 2})" << false
                                                   << "transfer/accent" << none << "muted" << true << none << false;
    QTest::newRow("accepted with no short lines") << R"({"kind": "tr_accepted", "short_lines": 0})" << false
                                                  << "transfer/accent" << none << "muted" << false << none << false;
    QTest::newRow("short lines on another kind") << R"({"kind": "tr_sent", "short_lines": 2})" << false
                                                 << "transfer/accent" << none << "muted" << false << none << false;
    // The main shop is named only when the page covers several shops. The next row has the same
    // item with multi on and expects "Baraka".
    QTest::newRow("main shop, single") << R"({"kind": "staff_login", "shop": {"id": 1, "name": "Baraka", "main": true}})"
                                       << false << "person/neutral" << none << "muted" << false << none << false;
    QTest::newRow("main shop, multi") << R"({"kind": "staff_login", "shop": {"id": 1, "name": "Baraka", "main": true}})"
                                      << true << "person/neutral" << none << "muted" << false << "Baraka" << false;
    // A name that is just "#" and the shop's own id gets the word for branch in front. With id 3
    // the name "#3" becomes "Filial #3", while "#4" in the next row is taken as a real name and
    // left alone.
    QTest::newRow("branch named after its id") << R"({"kind": "news", "shop": {"id": 3, "name": "#3"}})" << false
                                               << "bell/accent" << none << "muted" << false << "Filial #3" << false;
    QTest::newRow("branch named after another id") << R"({"kind": "news", "shop": {"id": 3, "name": "#4"}})" << false
                                                   << "bell/accent" << none << "muted" << false << "#4" << false;
    // The main shop is exempt from that prefix even when its name is its id.
    QTest::newRow("main shop named after its id, multi")
        << R"({"kind": "news", "shop": {"id": 1, "name": "#1", "main": true}})" << true << "bell/accent" << none
        << "muted" << false << "#1" << false;
    // A branch without a name still has a label, an empty one, so the expected value is "" and not
    // the marker for none.
    QTest::newRow("branch without a name") << R"({"kind": "news", "shop": {"id": 5}})" << false << "bell/accent" << none
                                           << "muted" << false << "" << false;
    // Pending needs both the kind tr_sent and the status "pending". The next two rows each change
    // one of them and expect false.
    QTest::newRow("sent and pending") << R"({"kind": "tr_sent", "status": "pending"})" << false << "transfer/accent"
                                      << none << "muted" << false << none << true;
    QTest::newRow("sent and received") << R"({"kind": "tr_sent", "status": "received"})" << false << "transfer/accent"
                                       << none << "muted" << false << none << false;
    QTest::newRow("pending on another kind") << R"({"kind": "tr_accepted", "status": "pending"})" << false
                                             << "transfer/accent" << none << "muted" << false << none << false;
    // An unknown kind falls back to the note glyph in a neutral tone. The amount's tone is worked
    // out apart from the kind, so sign 1 still gives ok.
    QTest::newRow("unknown kind") << R"({"kind": "price_sync", "sign": 1})" << false << "note/neutral" << none << "ok"
                                  << false << none << false;
    // Values of the wrong type count as absent: a text amount shows nothing, a text sign is muted
    // and a shop that is not an object gives no branch, even with multi on.
    QTest::newRow("malformed keys") << R"({"kind": 5, "amount": "much", "count": "x", "shop": "Baraka", "sign": "up"})"
                                    << true << "note/neutral" << none << "muted" << false << none << false;
}

void TstNotifications::view() {
    QFETCH(QString, item);
    QFETCH(bool, multi);
    const NotifItem n(json::parse(item).value());
    const auto v = notifications_screen::view(n, multi);
    // Glyph and tone are joined to fit the single "look" column, so a failure shows both at once.
    QTEST(v.glyph + "/" + v.tone, "look");
    QTEST(v.amount.value_or("<none>"), "amount");
    QTEST(v.amountTone, "amountTone");
    QTEST(v.shortage, "shortage");
    QTEST(v.branch.value_or("<none>"), "branch");
    QTEST(v.pending, "pending");
}

void TstNotifications::titleAndDetails_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("details");
    // For the type "news" the item's own title wins over a title key given beside it. The tags
    // come through unchanged as part of the text.
    QTest::newRow("news uses its own title") << R"({"type": "news", "title": "<b>Yangi</b>", "title_key": "notifTrSentTitle"})"
                                             << "<b>Yangi</b>" << QStringList{};
    QTest::newRow("key with params") << R"({"title_key": "notifTrSentTitle", "params": {"to": "Chilonzor"}})"
                                     << "Tovar jo'natildi: Chilonzor" << QStringList{};
    // Fixes the order of the detail lines: the detail text, then the actor, then the note. The
    // short value does not get a line of its own but follows the detail text after a dot, grouped
    // as 185 000.
    QTest::newRow("detail with short value, actor, note")
        << R"({"title_key": "notifShiftShortTitle", "detail_key": "notifTrShortLines", "detail_params": {"n": 2},
              "short_value": 185000, "actor": "Jasur", "actor_key": "notifAcceptedBy", "note": "Qadoq ochilgan"})"
        << "Smena kamomad bilan yopildi"
        << QStringList{"2 ta pozitsiya kam keldi · 185 000 so'm", "Qabul qildi: Jasur", "Qadoq ochilgan"};
    // A short value of zero adds nothing to the line. An actor key without an actor names the
    // shop's owner, and the quantity 1200 is grouped as 1 200. Without a title key the title is
    // empty.
    QTest::newRow("zero short value, actor missing is the owner")
        << R"({"detail_key": "notifTrLines", "detail_params": {"n": 4, "qty": 1200}, "short_value": 0,
              "actor_key": "notifSentBy"})"
        << "" << QStringList{"4 ta pozitsiya, 1 200 dona", "Jo'natdi: Do'kon egasi"};
    QTest::newRow("empty keys and note add nothing") << R"({"detail_key": "", "actor_key": "", "note": ""})" << ""
                                                     << QStringList{};
    // Parameters that are not an object are ignored, and the placeholders then stay in the text as
    // they are.
    QTest::newRow("malformed params") << R"({"title_key": "notifTrSentTitle", "params": [1, 2], "detail_key": "notifTrLines",
              "detail_params": "n"})"
                                      << "Tovar jo'natildi: {to}" << QStringList{"{n} ta pozitsiya, {qty} dona"};
}

void TstNotifications::titleAndDetails() {
    QFETCH(QString, item);
    const NotifItem n(json::parse(item).value());
    QTEST(notifications_screen::title(n), "title");
    QTEST(notifications_screen::view(n, false).details, "details");
}

void TstNotifications::groupsAndTargets_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("kindLabel");
    // An int column with -1 for "none" lets one comparison cover both a target and its absence.
    QTest::addColumn<int>("transfer");  // -1: opens nothing
    QTest::newRow("transfer to open") << R"({"kind": "tr_sent", "tappable": "transfer", "ref": {"transfer_id": 41}})"
                                      << int(Group::tr) << "Tovar o'tkazmasi" << 41;
    // An id of 0 is treated like a missing one, so the item opens nothing although it is marked as
    // tappable.
    QTest::newRow("transfer id 0") << R"({"kind": "tr_accepted", "tappable": "transfer", "ref": {"transfer_id": 0}})"
                                   << int(Group::tr) << "Tovar o'tkazmasi" << -1;
    QTest::newRow("transfer id absent") << R"({"kind": "tr_rejected", "tappable": "transfer", "ref": {}})" << int(Group::tr)
                                        << "Tovar o'tkazmasi" << -1;
    // The reference alone is not enough: without "tappable" the id 7 is ignored. The next row
    // shows the same for a target other than "transfer".
    QTest::newRow("not tappable") << R"({"kind": "tr_cancelled", "ref": {"transfer_id": 7}})" << int(Group::tr)
                                  << "Tovar o'tkazmasi" << -1;
    QTest::newRow("another target") << R"({"kind": "shift_short", "tappable": "shift", "ref": {"transfer_id": 7}})"
                                    << int(Group::shift) << "Smena" << -1;
    QTest::newRow("staff") << R"({"kind": "staff_login"})" << int(Group::staff) << "Xodim" << -1;
    QTest::newRow("shift over") << R"({"kind": "shift_over"})" << int(Group::shift) << "Smena" << -1;
    QTest::newRow("news") << R"({"kind": "news"})" << int(Group::news) << "Yangilik" << -1;
    // Group and target are independent. The kind "staff_logout" is not known and gets no group
    // despite how it begins, yet its transfer 9 can be opened, because only "tappable" and the
    // reference decide that.
    QTest::newRow("unknown") << R"({"kind": "staff_logout", "tappable": "transfer", "ref": {"transfer_id": 9}})"
                             << int(Group::none) << "\u2014" << 9;
}

void TstNotifications::groupsAndTargets() {
    QFETCH(QString, item);
    const NotifItem n(json::parse(item).value());
    // Compared as int to match the column, which saves registering the enum with Qt's type system.
    QTEST(int(notifications_screen::groupOf(n.kind())), "group");
    QTEST(notifications_screen::kindLabel(n.kind()), "kindLabel");
    QTEST(notifications_screen::transferOf(n).value_or(-1), "transfer");
}

// The seen comparison: instants when both read as times, else texts.
void TstNotifications::laterThan_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("after");
    QTest::newRow("same offset, newer") << "2026-12-16T10:00:00+05:00" << "2026-12-16T09:59:59+05:00" << true;
    QTest::newRow("equal") << "2026-12-16T10:00:00+05:00" << "2026-12-16T10:00:00+05:00" << false;
    // 05:00 UTC is 10:00 at +05:00, the same moment, so neither is after the other although the
    // texts differ.
    QTest::newRow("equal instants, other offsets") << "2026-12-16T05:00:00Z" << "2026-12-16T10:00:00+05:00" << false;
    // 05:30 UTC is 10:30 at +05:00 and therefore later, while as text "05:30" sorts before
    // "10:00". This row and its mirror below would both fail with a plain text comparison.
    QTest::newRow("later instant, smaller text") << "2026-12-16T05:30:00Z" << "2026-12-16T10:00:00+05:00" << true;
    QTest::newRow("earlier instant, larger text") << "2026-12-16T10:00:00+05:00" << "2026-12-16T05:30:00Z" << false;
    // Half a second is enough, so the comparison must not cut the times to whole seconds.
    QTest::newRow("fraction of a second") << "2026-12-16T10:00:00.5+05:00" << "2026-12-16T10:00:00+05:00" << true;
    QTest::newRow("anything after empty") << "x" << "" << true;
    QTest::newRow("unreadable: as texts") << "b-2" << "a-9" << true;
    // One unreadable side is enough to fall back to texts. "2026…" sorts before "zzz", so the
    // result is false.
    QTest::newRow("one unreadable: as texts") << "2026-12-16T10:00:00+05:00" << "zzz" << false;
}

void TstNotifications::laterThan() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(notifications_screen::after(a, b), "after");
}

// Day keys and titles in Uzbekistan time around its midnight, on the manual clock.
void TstNotifications::dayTitles_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    // 19:05 UTC is 00:05 on the 16th in Uzbekistan, and 19:01 UTC is 00:01 of the same day. By UTC
    // dates both would belong to the 15th.
    QTest::newRow("just after midnight: today") << "2026-12-15T19:05:00Z" << "2026-12-15T19:01:00Z" << "2026-12-16" << "BUGUN";
    // Six minutes before "now", but 18:59 UTC is 23:59 on the 15th local time: the calendar day
    // decides, not the hours passed.
    QTest::newRow("just after midnight: yesterday") << "2026-12-15T19:05:00Z" << "2026-12-15T18:59:00Z" << "2026-12-15"
                                                    << "KECHA";
    // "Now" is 23:55 local time on the 15th, so a notification from that morning is still of
    // today.
    QTest::newRow("just before midnight: today") << "2026-12-15T18:55:00Z" << "2026-12-15T08:00:00+05:00" << "2026-12-15"
                                                 << "BUGUN";
    // From two days back the title is the date itself instead of a word.
    QTest::newRow("two days back") << "2026-12-15T19:05:00Z" << "2026-12-14T10:00:00+05:00" << "2026-12-14" << "14.12.2026";
    QTest::newRow("new year") << "2027-01-01T10:00:00+05:00" << "2026-12-31T23:30:00+05:00" << "2026-12-31" << "KECHA";
    // A time that can't be read gives an empty key, and the test then does not ask for a title.
    QTest::newRow("unreadable time") << "2026-12-15T19:05:00Z" << "ertaga" << "" << "";
}

void TstNotifications::dayTitles() {
    QFETCH(QString, now);
    QFETCH(QString, created);
    // Replaces the time that init() set. It has to come before dayTitle(), whose words for today
    // and yesterday depend on the clock.
    clock_::setManual(QDateTime::fromString(now, Qt::ISODate).toMSecsSinceEpoch());
    const QString key = notifications_screen::dayKey(created);
    QTEST(key, "key");
    QFETCH(QString, title);
    if (!key.isEmpty()) QCOMPARE(notifications_screen::dayTitle(key), title);
    // The date form must read the same in Russian. The two words differ by language, so only the
    // row with the key 2026-12-14 is checked again.
    I18n::setLang(QStringLiteral("ru"));
    if (key == QLatin1String("2026-12-14")) QCOMPARE(notifications_screen::dayTitle(key), title);
    // The expected titles are in Uzbek, so the language goes back before the next row runs.
    I18n::setLang(QStringLiteral("uz"));
}

// The automatic seen mark after the first page.
void TstNotifications::seenMark_data() {
    QTest::addColumn<QString>("newest");  // empty: no items
    QTest::addColumn<QString>("seenAt");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("sent");
    // How often Shell's subClosed counter should rise. It is a column apart from "sent" because a
    // mark can go out and still raise nothing.
    QTest::addColumn<int>("closedRaises");
    QTest::newRow("newer") << "2026-12-16T10:00:00+05:00" << "2026-12-16T09:00:00+05:00" << false << true << 1;
    // The newest item has to be strictly later than the seen time, so an equal one sends no mark.
    QTest::newRow("equal") << "2026-12-16T10:00:00+05:00" << "2026-12-16T10:00:00+05:00" << false << false << 0;
    QTest::newRow("older") << "2026-12-16T08:00:00+05:00" << "2026-12-16T09:00:00+05:00" << false << false << 0;
    QTest::newRow("empty seen_at") << "2026-12-16T10:00:00+05:00" << "" << false << true << 1;
    // The request goes out, but an answer with "ignored" set must not raise the counter.
    QTest::newRow("ignored by the server") << "2026-12-16T10:00:00+05:00" << "" << true << true << 0;
    QTest::newRow("no items") << "" << "" << false << false << 0;
    // 05:30 UTC is 10:30 at +05:00, half an hour after the seen time, so a mark is due. In the
    // next row 10:00 at +05:00 is 05:00 UTC, half an hour before it, and none is.
    QTest::newRow("mixed offsets: later instant") << "2026-12-16T05:30:00Z" << "2026-12-16T10:00:00+05:00" << false
                                                  << true << 1;
    QTest::newRow("mixed offsets: earlier instant") << "2026-12-16T10:00:00+05:00" << "2026-12-16T05:30:00Z" << false
                                                    << false << 0;
}

void TstNotifications::seenMark() {
    QFETCH(QString, newest);
    QFETCH(QString, seenAt);
    QFETCH(bool, ignored);
    Json items = Json::array();
    // An empty "newest" leaves the page without items. Otherwise a much older second item follows,
    // which shows that the mark carries the time of the first.
    if (!newest.isEmpty()) {
        items.push_back(inboxItem("n2", newest.toUtf8().constData(), "staff_login", {{"unread", true}}));
        items.push_back(inboxItem("n1", "2026-12-01T10:00:00+05:00", "news"));
    }
    answerPage(inboxPage(items, Json(), seenAt.toUtf8().constData()));
    answerSeen(ignored);
    // The counter belongs to the shared Shell and may already have risen in earlier rows, so the
    // test works with the difference.
    const int closedBefore = Shell::instance().subClosed.value();
    InboxHost h(390);
    QVERIFY(loaded(h.screen));
    QFETCH(int, closedRaises);
    // Ends as soon as the expected raise has come. The result is not checked here because the
    // comparison further down reports it.
    if (closedRaises) support::spinUntil([&] { return Shell::instance().subClosed.value() - closedBefore == closedRaises; });
    // That nothing more is sent can only be seen by waiting, so this gives an unwanted second
    // request or raise time to show up.
    support::spinFor(150);
    QCOMPARE(gets("/me/notifications"), 1);
    QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/me/notifications")[0].target),
             QStringLiteral("/me/notifications?limit=30"));
    QFETCH(bool, sent);
    // The item's own text goes back, whatever the comparison read it as.
    QCOMPARE(seenBodies(), sent ? QStringList{QString(R"({"at":"%1"})").arg(newest)} : QStringList{});
    QCOMPARE(h.screen->seenSent(), sent);
    QCOMPARE(Shell::instance().subClosed.value() - closedBefore, closedRaises);
    // What was new stays marked on screen.
    if (!newest.isEmpty()) QVERIFY(h.screen->entries()[0].unread);
}

void TstNotifications::reloadSendsNoSecondMark() {
    // With an empty seen time the first load is certain to send its mark, which the wait below
    // confirms before the page is changed.
    answerPage(inboxPage(Json::array({inboxItem("n1", "2026-12-16T10:00:00+05:00", "news")}), Json(), ""));
    answerSeen(false);
    InboxHost h(390);
    QVERIFY(support::spinUntil([&] { return posts("/me/notifications/seen") == 1; }));
    // The new first item of 11:00 is later than the seen time of 10:00, so the comparison alone
    // would call for another mark. The count has to stay at 1 because this screen has already sent
    // one.
    answerPage(inboxPage(Json::array({inboxItem("n2", "2026-12-16T11:00:00+05:00", "news"),
                                      inboxItem("n1", "2026-12-16T10:00:00+05:00", "news")}),
                         Json(), "2026-12-16T10:00:00+05:00"));
    support::await(h.screen->_load());
    support::spinFor(150);
    QCOMPARE(h.screen->entries().size(), 2);
    QCOMPARE(posts("/me/notifications/seen"), 1);
}

// Later pages: the cursor query-encoded, repeated ids dropped, "unread" recomputed by "own".
void TstNotifications::loadMore() {
    // Holds the characters that would break a query if sent as they are: a blank, a plus, an
    // ampersand and an equals sign.
    const char* cursor = "after:2026-12-16T09:00:00+05:00 &x=1";
    answerPage(inboxPage(Json::array({inboxItem("p3", "2026-12-16T10:00:00+05:00", "news", {{"unread", true}}),
                                      inboxItem("p2", "2026-12-16T09:00:00+05:00", "news")}),
                         cursor, "2026-12-16T08:00:00+05:00"));
    // Chooses the page by whether the request carries a cursor, so a wrong parameter name would
    // bring the first page again and fail the test.
    stub->on("GET", "/me/notifications", [](const support::RecordedRequest& r) {
        if (r.target.find("before=") == std::string::npos)
            return support::StubReply::json(inboxPage(
                Json::array({inboxItem("p3", "2026-12-16T10:00:00+05:00", "news", {{"unread", true}}),
                             inboxItem("p2", "2026-12-16T09:00:00+05:00", "news")}),
                "after:2026-12-16T09:00:00+05:00 &x=1", "2026-12-16T08:00:00+05:00"));
        // The seen time of the first page, 08:00, decides here and not the 2099 of this one. With
        // "own" true, o1 is read. With "own" false the time decides against the server's flag: o2
        // of 08:20 becomes unread, and o3 of 07:00 and o4 of 07:50 local time are read. Where
        // "own" is missing, as in o5, or not a boolean, as in o6, the server's flag stays.
        return support::StubReply::json(inboxPage(
            Json::array({
                inboxItem("p2", "2026-12-16T09:00:00+05:00", "news"),  // repeated
                inboxItem("o1", "2026-12-16T08:30:00+05:00", "tr_sent", {{"own", true}, {"unread", true}}),
                inboxItem("o2", "2026-12-16T08:20:00+05:00", "tr_accepted", {{"own", false}, {"unread", false}}),
                inboxItem("o3", "2026-12-16T07:00:00+05:00", "tr_accepted", {{"own", false}, {"unread", true}}),
                inboxItem("o4", "2026-12-16T02:50:00Z", "staff_login", {{"own", false}}),  // 07:50 local: before
                inboxItem("o5", "2026-12-16T06:00:00+05:00", "news", {{"unread", true}}),  // no "own": kept
                inboxItem("o6", "2026-12-16T05:00:00+05:00", "news", {{"own", "yes"}, {"unread", true}}),
            }),
            Json(), "2099-01-01T00:00:00+05:00", true));
    });
    InboxHost h(390);
    QVERIFY(loaded(h.screen));
    QCOMPARE(h.screen->next().value_or(""), QString(cursor));
    QVERIFY(h.screen->list()->moreButton());
    h.screen->list()->moreButton()->tap();
    // loadingMore() may still be false right after the tap, so the wait also asks for more than
    // the two entries of the first page.
    QVERIFY(support::spinUntil([&] { return !h.screen->loadingMore() && h.screen->entries().size() > 2; }));
    const auto reqs = stub->requestsTo("GET", "/me/notifications");
    QCOMPARE(int(reqs.size()), 2);
    const QString target = QString::fromStdString(reqs[1].target);
    QVERIFY2(target.startsWith("/me/notifications?limit=30&before="), qPrintable(target));
    // Looks at the raw target: an unencoded "&x=1" would end the cursor early and start another
    // parameter.
    QVERIFY2(!target.contains(' ') && !target.contains("+05") && !target.contains("&x=1"), qPrintable(target));
    // Form encoding: a blank is a plus sign, a plus sign is %2B.
    QString query = target.mid(target.indexOf('?') + 1);
    // QUrlQuery leaves a plus sign as it is, so the blanks are turned into %20 by hand. A real
    // plus is already %2B at this point and is not touched.
    query.replace('+', QStringLiteral("%20"));
    QCOMPARE(QUrlQuery(query).queryItemValue("before", QUrl::FullyDecoded), QString(cursor));
    QStringList ids, unread;
    for (const auto& e : h.screen->entries()) {
        ids << e.id();
        if (e.unread) unread << e.id();
    }
    // Two entries and seven more, less the repeated p2, make eight, with the new ones after the
    // old in the server's order.
    QCOMPARE(ids, QStringList({"p3", "p2", "o1", "o2", "o3", "o4", "o5", "o6"}));
    // p3 keeps the flag from the first page, so loading more does not clear what was marked
    // before.
    QCOMPARE(unread, QStringList({"p3", "o2", "o5", "o6"}));
    // The last page: no cursor, no button; the multi flag of a later page is not taken.
    QVERIFY(!h.screen->next());
    QVERIFY(!h.screen->list()->moreButton());
    QVERIFY(!h.screen->multi());
}

void TstNotifications::loadMoreFailsAndGuards() {
    // Counted in the stub's handler and read by the test, hence atomic.
    std::atomic<int> later{0};
    stub->on("GET", "/me/notifications", [&later](const support::RecordedRequest& r) {
        if (r.target.find("before=") == std::string::npos)
            return support::StubReply::json(inboxPage(Json::array({inboxItem("x1", "2026-12-16T10:00:00+05:00", "news")}),
                                                      "c-2", "2026-12-16T10:00:00+05:00"));
        ++later;
        // Holds the answer back long enough for the test to look at the screen while the request
        // is under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return support::StubReply::json({{"error", "boom"}}, 500);
    });
    InboxHost h(390);
    auto& toasts = h.toasts;
    QVERIFY(loaded(h.screen));
    // A QCoro task runs at once up to its first suspension, so loadingMore() can be checked on the
    // next line without spinning.
    QCoro::Task<void> first = h.screen->_loadMore();
    QVERIFY(h.screen->loadingMore());
    // While it runs: the button says so and a second request does not start.
    QVERIFY(h.screen->list()->moreButton());
    QCOMPARE(h.screen->list()->moreButton()->label(), i18n::t("loading"));
    QVERIFY(!h.screen->list()->moreButton()->hasTap());
    // This second call has to return without a request of its own. Waiting for it before the first
    // one makes it run while the first is still open.
    support::await(h.screen->_loadMore());
    support::await(std::move(first));
    QCOMPARE(later.load(), 1);
    QVERIFY(!h.screen->loadingMore());
    // A failure keeps both the entries and the cursor, so the button can ask for the same page
    // again.
    QCOMPARE(h.screen->entries().size(), 1);
    QCOMPARE(h.screen->next().value_or(""), QString("c-2"));
    QVERIFY(support::spinUntil([&] { return !toasts.shown.isEmpty(); }));
    QCOMPARE(toasts.shown.last().title, i18n::t("loadFailed"));
    QVERIFY(h.screen->list()->moreButton()->hasTap());
}

// A pull during a load: the answer of the older load is dropped.
void TstNotifications::olderLoadIgnored() {
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    stub->on("GET", "/me/notifications", [&](const support::RecordedRequest&) {
        const int n = ++calls;
        // Only the first request is held, for at most 400 steps of 5 ms, or two seconds, so a
        // failing test can't block the service for good.
        if (n == 1)
            for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const char* id = n == 1 ? "old" : "new";
        return support::StubReply::json(inboxPage(Json::array({inboxItem(id, "2026-12-16T10:00:00+05:00", "news")})));
    });
    InboxHost h(390);
    // Makes sure the request being held is the one from opening the screen. Without this wait the
    // reload could arrive first and swap the roles.
    QVERIFY(support::spinUntil([&] { return calls == 1; }));
    support::await(h.screen->_load());
    QCOMPARE(h.screen->entries().value(0).id(), QString("new"));
    release = true;
    // Time for the released answer to come in. The screen must still show "new" afterwards, since
    // a newer load has begun and ended meanwhile.
    support::spinFor(300);
    QCOMPARE(h.screen->entries().size(), 1);
    QCOMPARE(h.screen->entries().value(0).id(), QString("new"));
}

// Loading (only without items), failed with retry and toast, empty for owner and staff.
void TstNotifications::states() {
    // The delay of 250 ms is well beyond the 30 ms that InboxHost spins, so the loading view is
    // still up when the test looks at it.
    stub->on("GET", "/me/notifications", [](const support::RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return support::StubReply::json({{"error", "boom"}}, 500);
    });
    InboxHost h(390);
    auto& toasts = h.toasts;
    QCOMPARE(h.screen->bodyKind(), NotificationsScreen::Body::Loading);
    auto* skeleton = h.screen->findChild<LoadingView*>();
    QVERIFY(skeleton);
    QCOMPARE(skeleton->rows(), 4);
    QVERIFY(support::spinUntil([&] { return h.screen->failed(); }));
    QCOMPARE(h.screen->bodyKind(), NotificationsScreen::Body::Failed);
    QVERIFY(support::spinUntil([&] { return !toasts.shown.isEmpty(); }));
    QCOMPARE(toasts.shown.last().title, i18n::t("loadFailed"));
    auto* retry = h.screen->findChild<DsButton*>("notifRetry");
    QVERIFY(retry && retry->isVisibleTo(h.screen));

    // Retry with items: the list; a reload over them keeps them on screen.
    answerPage(inboxFour());
    retry->tap();
    QVERIFY(support::spinUntil([&] { return h.screen->bodyKind() == NotificationsScreen::Body::List; }));
    QCOMPARE(rowTexts(h.screen->list()), QStringList({"day:BUGUN", "item:0", "item:1", "day:KECHA", "item:2", "item:3"}));
    // Started but not awaited yet, so that the state during a reload can be checked: with items
    // present it is the list, not the skeleton.
    QCoro::Task<void> again = h.screen->_load();
    QVERIFY(h.screen->loading());
    QCOMPARE(h.screen->bodyKind(), NotificationsScreen::Body::List);
    support::await(std::move(again));

    // A failed reload over items still shows the failed view; items come back with the next success.
    stub->onJson("GET", "/me/notifications", {{"error", "boom"}}, 500);
    support::await(h.screen->_load());
    QCOMPARE(h.screen->bodyKind(), NotificationsScreen::Body::Failed);
    // The failed view covers the entries but does not drop them.
    QCOMPARE(h.screen->entries().size(), 4);

    // Empty: the owner's text, then an employee's.
    answerPage(inboxPage(Json::array()));
    support::await(h.screen->_load());
    QCOMPARE(h.screen->bodyKind(), NotificationsScreen::Body::Empty);
    // Takes only labels that are visible on the screen, so a text left in a hidden view can't
    // satisfy the check.
    auto emptyTexts = [&] {
        QStringList out;
        for (auto* l : h.screen->findChildren<QLabel*>())
            if (l->isVisibleTo(h.screen)) out << l->text();
        return out;
    };
    QVERIFY(emptyTexts().contains(i18n::t("notifEmptyOwner")));
    // A set list of permissions makes the user an employee. It is set before the second screen is
    // opened, which then shows the staff text.
    session::perms = QStringList{"sell"};
    InboxHost staff(390);
    QVERIFY(support::spinUntil([&] { return staff.screen->bodyKind() == NotificationsScreen::Body::Empty; }));
    QStringList staffTexts;
    for (auto* l : staff.screen->findChildren<QLabel*>())
        if (l->isVisibleTo(staff.screen)) staffTexts << l->text();
    QVERIFY(staffTexts.contains(i18n::t("notifEmptyStaff")));
    QVERIFY(!staffTexts.contains(i18n::t("notifEmptyOwner")));
    // The permissions are shared session state, and without a value the user is the owner again.
    session::perms.reset();
}

void TstNotifications::layoutByBodyWidth_data() {
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("table");
    // The two rows sit on both sides of the limit: the table begins at exactly 1000.
    QTest::newRow("999: list") << 999 << false;
    QTest::newRow("1000: table") << 1000 << true;
}

// The body's width decides, not the window's: a 1400 window with a side column.
void TstNotifications::layoutByBodyWidth() {
    QFETCH(int, body);
    answerPage(inboxFour());
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // No margins or spacing, so the inbox gets exactly 1400 less the side column: 401 leaves 999
    // and 400 leaves 1000.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* side = new QWidget;
    side->setFixedWidth(1400 - body);
    row->addWidget(side);
    auto* nav = new Navigator;
    row->addWidget(nav, 1);
    nav->setFirst(new QWidget);
    // Not an InboxHost, because there the inbox has the whole window and the two widths could not
    // differ.
    auto* screen = new NotificationsScreen;
    nav->pushRoute(screen);
    window.resize(1400, 820);
    window.show();
    QVERIFY(loaded(screen));
    support::spinFor(50);
    // Checks the setup first: if the body had another width, the comparisons below would test
    // nothing about the limit.
    QCOMPARE(screen->body()->width(), body);
    QFETCH(bool, table);
    QCOMPARE(screen->bodyKind(), table ? NotificationsScreen::Body::Table : NotificationsScreen::Body::List);
    QCOMPARE(screen->list()->table(), table);
    QCOMPARE(bool(screen->detailPane()), table);
    // Crossing the line switches over.
    side->setFixedWidth(table ? 1400 - 999 : 1400 - 1000);
    // The side column has just changed by one pixel. Each row ends in the other layout, so the
    // switch is tested in both directions without a new load.
    QVERIFY(support::spinUntil([&] { return screen->bodyKind() == (table ? NotificationsScreen::Body::List : NotificationsScreen::Body::Table); }));
}

// Chips with counts, filtering, selection and the pane's rows.
void TstNotifications::tableFiltersAndPane() {
    Json page = inboxFour();
    // A fifth item of an unknown kind, on a third day, to show where such an item is counted and
    // listed.
    page["items"].push_back(inboxItem("a0", "2026-12-14T10:00:00+05:00", "price_sync", {{"title_key", "notifShiftOverTitle"}}));
    page["items"][0]["shop"] = {{"id", 3}, {"name", "#3"}};
    page["items"][0]["actor_key"] = "notifSentBy";
    page["items"][0]["actor"] = "Dilnoza";
    page["items"][0]["note"] = "Tezroq";
    answerPage(page);
    InboxHost h(1280);
    QVERIFY(loaded(h.screen));
    QCOMPARE(h.screen->bodyKind(), NotificationsScreen::Body::Table);
    auto chip = [&](const char* name) { return h.screen->findChild<NotifChip*>(name); };
    // Five in all but one in each group: the news and the unknown kind count only under the first
    // chip.
    QCOMPARE(chip("notifChipAll")->count(), 5);
    QCOMPARE(chip("notifChipTr")->count(), 1);
    QCOMPARE(chip("notifChipStaff")->count(), 1);
    QCOMPARE(chip("notifChipShift")->count(), 1);
    QVERIFY(chip("notifChipAll")->current());
    QCOMPARE(chip("notifChipTr")->label(), QString("O'tkazmalar"));

    // Looks the row up anew on each call, so it follows the pane as its content changes. It gives
    // null when the pane lacks that row, which a check below relies on.
    auto paneRow = [&](const char* name) { return h.screen->detailPane()->findChild<NotifPaneRow*>(name); };
    // Nothing chosen: the first of the list.
    QCOMPARE(h.screen->shown().value_or(-1), 0);
    QCOMPARE(paneRow("notifRowType")->value(), QString("Tovar o'tkazmasi"));
    // The first detail goes into the row and the rest, here the note, into a line of its own.
    QCOMPARE(paneRow("notifRowDetail")->value(), QString("Jo'natdi: Dilnoza"));
    QCOMPARE(h.screen->detailPane()->findChild<QLabel*>("notifDetailLine")->text(), QString("Tezroq"));
    QCOMPARE(paneRow("notifRowBranch")->value(), QString("Filial #3"));
    QCOMPARE(paneRow("notifRowStatus")->value(), i18n::t("notifTrPending"));
    QCOMPARE(paneRow("notifRowStatus")->valueColor(), tk(h.screen).warnStrong);
    // The count of 4 with sign -1, formed as in the view test.
    QCOMPARE(paneRow("notifRowAmount")->value(), QString("\u22124 poz."));
    QVERIFY(h.screen->detailPane()->findChild<DsButton*>("notifOpenTransfer"));

    // A tap on the staff row selects it.
    h.screen->list()->clickRow(h.screen->list()->rowOfEntry(1));
    // The selection is held by the item's id and not by its position.
    QCOMPARE(h.screen->selected().value_or(""), QString("a3"));
    QCOMPARE(paneRow("notifRowType")->value(), QString("Xodim"));
    // a3 carries the unread flag, so it reads as new. Without an amount or count the row shows a
    // dash, while the branch row is left out altogether.
    QCOMPARE(paneRow("notifRowStatus")->value(), QString("Yangi"));
    QCOMPARE(paneRow("notifRowAmount")->value(), QString("\u2014"));
    QVERIFY(!paneRow("notifRowBranch"));
    QVERIFY(!h.screen->detailPane()->findChild<DsButton*>("notifOpenTransfer"));

    // A filter clears the selection; the unknown kind and the news show only under all.
    chip("notifChipShift")->tap();
    QVERIFY(h.screen->filter() == Group::shift);
    QVERIFY(!h.screen->selected());
    // A filter leaves the entry numbers alone: a2 is still item 2 although it is now the first one
    // listed.
    QCOMPARE(rowTexts(h.screen->list()), QStringList({"day:KECHA", "item:2"}));
    // With the selection cleared, the pane falls back to the first item under the filter, which is
    // a2 and already read.
    QCOMPARE(paneRow("notifRowStatus")->value(), QString("O'qilgan"));
    QCOMPARE(paneRow("notifRowAmount")->valueColor(), tk(h.screen).badStrong);
    QVERIFY(chip("notifChipShift")->current());
    chip("notifChipAll")->tap();
    QCOMPARE(rowTexts(h.screen->list()),
             QStringList({"day:BUGUN", "item:0", "item:1", "day:KECHA", "item:2", "item:3", "day:14.12.2026", "item:4"}));
    h.screen->list()->clickRow(h.screen->list()->rowOfEntry(4));
    QCOMPARE(paneRow("notifRowType")->value(), QString("\u2014"));

    // A filter without matches: an empty table and an empty pane.
    Json noShift = inboxFour();
    // Index 2 is a2, the one shift notification, so the filter below finds nothing.
    noShift["items"].erase(2);
    answerPage(noShift);
    support::await(h.screen->_load());
    chip("notifChipShift")->tap();
    QCOMPARE(rowTexts(h.screen->list()), QStringList{});
    QVERIFY(!h.screen->shown());
    QVERIFY(h.screen->detailPane()->property("empty").toBool());
}

void TstNotifications::markAll() {
    answerPage(inboxFour());
    answerSeen(false);
    const int before = Shell::instance().subClosed.value();
    InboxHost h(1280);
    QVERIFY(loaded(h.screen));
    // The request being recorded does not mean its answer has been handled, so a second wait
    // follows on the counter. Otherwise the raise from opening could be taken for the one from the
    // button.
    QVERIFY(support::spinUntil([&] { return posts("/me/notifications/seen") == 1; }));
    // The mark sent at opening counts once its answer is read.
    QVERIFY(support::spinUntil([&] { return Shell::instance().subClosed.value() == before + 1; }));
    const int closed = before + 1;
    auto* mark = h.screen->findChild<DsButton*>("notifMarkAll");
    QVERIFY(mark && mark->hasTap());
    // Under a filter with nothing unread it still marks everything.
    h.screen->setFilter(Group::shift);
    // The button is looked up again after the filter changed instead of trusting the earlier
    // pointer.
    mark = h.screen->findChild<DsButton*>("notifMarkAll");
    mark->tap();
    // Checked right after the tap without spinning: the flags are cleared at once and do not wait
    // for the server.
    for (const auto& e : h.screen->entries()) QVERIFY(!e.unread);
    QVERIFY(support::spinUntil([&] { return posts("/me/notifications/seen") == 2; }));
    // The time is that of a4, the newest of all entries. The newest under the shift filter would
    // be a2 of the 15th.
    QCOMPARE(seenBodies().last(), QString(R"({"at":"2026-12-16T10:00:00+05:00"})"));
    QVERIFY(support::spinUntil([&] { return Shell::instance().subClosed.value() == closed + 1; }));
    QVERIFY(!h.screen->findChild<DsButton*>("notifMarkAll")->hasTap());
    // A failed mark leaves the flags cleared and raises nothing.
    stub->onJson("POST", "/me/notifications/seen", {{"error", "x"}}, 500);
    // Called directly, because with nothing unread the button no longer takes a tap.
    h.screen->_markAll();
    support::spinFor(200);
    QCOMPARE(Shell::instance().subClosed.value(), closed + 1);
    for (const auto& e : h.screen->entries()) QVERIFY(!e.unread);
}

// Only the first eight cards of the list move: the ninth looks the same at any time.
void TstNotifications::onlyFirstEightMove() {
    // Ten items with the same content, so that what differs between the drawings comes from the
    // place in the list and the time.
    Json items = Json::array();
    for (int i = 0; i < 10; ++i) {
        const std::string id = "m" + std::to_string(i);
        items.push_back(inboxItem(id.c_str(), "2026-12-16T10:00:00+05:00", "tr_sent",
                                  {{"status", "pending"}, {"unread", true}, {"title_key", "notifTrSentTitle"}}));
    }
    // The seen time lies after the items, so no seen mark is sent in this test.
    answerPage(inboxPage(items, Json(), "2026-12-16T11:00:00+05:00"));
    InboxHost h(390);
    QVERIFY(loaded(h.screen));
    NotifListView* list = h.screen->list();
    QVERIFY(list->motion());
    auto* delegate = static_cast<NotifRowDelegate*>(list->itemDelegate());
    // Draws one row at a chosen moment of the animation instead of waiting for it. Moving the
    // rectangle to the origin and starting from a transparent image makes two drawings of a row
    // comparable pixel by pixel.
    auto shot = [&](int entry, double ms) {
        const QModelIndex idx = list->rows()->index(list->rowOfEntry(entry));
        QStyleOptionViewItem opt;
        opt.rect = QRect(QPoint(0, 0), list->visualRect(idx).size());
        QImage img(opt.rect.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        delegate->setMotionMs(ms);
        delegate->paint(&p, opt, idx);
        return img;
    };
    // 3900 ms: the tile turned by -10 degrees; 1300 ms: the badge at its faintest.
    QVERIFY(shot(0, 0) != shot(0, 3900));
    // Entry 7 is the eighth and the last that moves, entry 8 the first that stays still.
    QVERIFY(shot(7, 0) != shot(7, 1300));
    QVERIFY(shot(8, 0) == shot(8, 3900));
    QVERIFY(shot(8, 0) == shot(8, 1300));
    // The values at a moment can be read without drawing. They are floating point numbers, hence
    // the small tolerance.
    const auto m = NotifRowDelegate::motionAt(3900);
    QVERIFY(std::abs(m.turn + 10) < 1e-6);
    QVERIFY(std::abs(NotifRowDelegate::motionAt(1300).badge - 0.55) < 1e-6);
}

// A page handed in anew replaces what the rows show of the old one, at the
// same places.
void TstNotifications::rowsShowANewPage() {
    // Without the automatic load the pages come only from applyPage(), so no answer from the
    // service can interfere.
    InboxHost h(390, {.autoLoad = false});
    h.screen->applyPage(NotifPage(inboxPage(Json::array({inboxItem("n1", "2026-12-16T10:00:00+05:00", "news",
                                                                   {{"type", "news"}, {"title", "Eski"}})}))));
    NotifListView* list = h.screen->list();
    QVERIFY(list);
    // A day header stands above the item, so the row is looked up and not taken to be 0.
    const int row = list->rowOfEntry(0);
    QVERIFY(row >= 0);
    const int before = list->visualRect(list->rows()->index(row)).height();
    // The same place now holds a notification with a detail line and a branch badge.
    h.screen->applyPage(NotifPage(inboxPage(Json::array({inboxItem(
        "n2", "2026-12-16T10:00:00+05:00", "news",
        {{"type", "news"}, {"title", "Yangi"}, {"note", "Izoh"}, {"shop", {{"id", "7"}, {"name", "Chilonzor"}, {"main", false}}}})}))));
    // The new item has to land in the same row, otherwise the heights would not compare the same
    // place.
    QCOMPARE(h.screen->list()->rowOfEntry(0), row);
    // The title alone needs less height than a title with a note and a branch badge. A height
    // remembered from the old item would leave both values equal.
    const int after = h.screen->list()->visualRect(h.screen->list()->rows()->index(row)).height();
    QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

void TstNotifications::tapTargets_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("entry");
    // The id of the transfer that the stock screen should be opened on, 41 for the first entry of
    // inboxFour().
    QTest::addColumn<int>("opened");  // -1: nothing opens
    QTest::newRow("list: transfer") << 390 << 0 << 41;
    QTest::newRow("list: staff sign-in") << 390 << 1 << -1;
    QTest::newRow("table: open button") << 1280 << 0 << 41;
}

void TstNotifications::tapTargets() {
    QFETCH(int, width);
    QFETCH(int, entry);
    QFETCH(int, opened);
    answerPage(inboxFour());
    InboxHost h(width);
    QVERIFY(loaded(h.screen));
    QCOMPARE(h.root.depth(), 2);
    // 1000 is the width at which the table begins. There a row click only selects, and the pane's
    // button opens the transfer; in the list the click itself opens it.
    if (width >= 1000) {
        h.screen->list()->clickRow(h.screen->list()->rowOfEntry(entry));
        h.screen->detailPane()->findChild<DsButton*>("notifOpenTransfer")->tap();
    } else {
        h.screen->list()->clickRow(h.screen->list()->rowOfEntry(entry));
    }
    support::spinFor(100);
    // For an item with no target the inbox has to stay open and alive, with no stock page anywhere
    // on the navigator.
    if (opened < 0) {
        QVERIFY(h.screen);
        QCOMPARE(h.root.depth(), 2);
        QVERIFY(!stockStandIn(&h.root));
        return;
    }
    // The inbox is closed first; the stock screen is opened on the same navigator.
    QVERIFY(support::spinUntil([&] { return !h.screen; }));
    // Still 2, the first page and the stock screen. It would be 3 if the stock screen had been put
    // on top of the inbox.
    QCOMPARE(h.root.depth(), 2);
    QWidget* stock = stockStandIn(&h.root);
    QVERIFY(stock);
    QCOMPARE(stock->property("transferId").toInt(), opened);
}

// From the main window's bell in a 1280 window to the transfer, against the demo.
void TstNotifications::fromTheBell() {
    stub->clearRequests();
    support::ShellWindow w(1280);
    QVERIFY(support::spinUntil([&] { return gets("/me/notifications/unread") >= 1; }));
    // Lets further reads of the count from opening the window come in before the number is noted,
    // so that a later rise can be put down to the seen mark.
    support::spinFor(200);
    const int unreadBefore = gets("/me/notifications/unread");
    auto* bell = w.shell->findChild<DsTappable*>("side-navNotifications");
    QVERIFY(bell);
    bell->tap();
    NotificationsScreen* inbox = nullptr;
    // The search is repeated on each turn because the screen does not exist until the tap has been
    // handled. Waiting for entries rules out a screen that has ended its load with nothing.
    QVERIFY(support::spinUntil([&] {
        inbox = w.root.findChild<NotificationsScreen*>();
        return inbox && !inbox->loading() && !inbox->entries().isEmpty();
    }));
    QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/me/notifications")[0].target),
             QStringLiteral("/me/notifications?limit=30"));
    // A full page: the demo has at least as many notifications as the limit asks for.
    QCOMPARE(inbox->entries().size(), 30);
    // The seen mark, then the count read again.
    QVERIFY(support::spinUntil([&] { return posts("/me/notifications/seen") == 1; }));
    const Json seen = stub->requestsTo("POST", "/me/notifications/seen")[0].json();
    QCOMPARE(QString::fromStdString(seen.value("at", std::string())), inbox->entries()[0].createdAt());
    QVERIFY(support::spinUntil([&] { return gets("/me/notifications/unread") > unreadBefore; }));

    // The first transfer notification, opened as the user would in the layout shown.
    int which = -1;
    // Stops at the first item that can be opened. If there were none, the index would stay at -1
    // and the check below would end the test before it is used.
    for (int i = 0; i < inbox->entries().size() && which < 0; ++i)
        if (notifications_screen::canTap(inbox->entries()[i].item)) which = i;
    QVERIFY(which >= 0);
    // Read before the click, because the inbox and its entries are gone once the transfer has
    // opened.
    const int transfer = *notifications_screen::transferOf(inbox->entries()[which].item);
    // The plain pointer dangles after the inbox is deleted, so the wait at the end asks this guard
    // instead.
    QPointer<NotificationsScreen> guard(inbox);
    inbox->list()->clickRow(inbox->list()->rowOfEntry(which));
    if (inbox->bodyKind() == NotificationsScreen::Body::Table)
        inbox->detailPane()->findChild<DsButton*>("notifOpenTransfer")->tap();
    QVERIFY(support::spinUntil([&] { return !guard && stockStandIn(&w.root); }));
    QCOMPARE(stockStandIn(&w.root)->property("transferId").toInt(), transfer);
}

QTEST_MAIN(TstNotifications)
#include "tst_notifications.moc"
