// The transfers list: the card texts, the boxes and their counts, the pending
// hero, held answers (a tab switch during a load, a reload during a further
// page, two quick more taps), failures and hostile pages, the desk width, the
// transfer id handed in, back with a card open, and the list opened from the
// stock screen against the demo service through to a rejected transfer.
#include "core/i18n.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/shell_screens.h"
#include "screens/transfers/transfer_detail.h"
#include "screens/transfers/transfers_screen.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/navigator.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/page_window.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWheelEvent>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

using support::RecordedRequest;
using support::StubReply;
using transfers_screen::RowTexts;

namespace {

// Builds one transfer as the service would send it, with the same two shops, date and three lines,
// so a test states only what it checks. The total is a double, which lets a test send half units
// such as 20000.5.
Json tlRow(int64_t id, const char* status, const char* dir, double total, Json extra = Json::object()) {
    Json r = {{"id", id}, {"status", status}, {"direction", dir}, {"from_name", "Baraka Yunusobod"}, {"to_name", "Baraka do'koni"},
              {"created_at", "2026-12-17T09:12:00+05:00"}, {"lines_count", 3}, {"total_sell", total}};
    // Extras go in last, so a key that is also among the defaults takes its value from `extra`.
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
}

// A recorded target is only path and query, so a dummy scheme and host are put in front to let
// QUrl parse it. A key missing from the query gives an empty string.
QString tlQuery(const RecordedRequest& r, const char* key) {
    return QUrlQuery(QUrl(QString::fromStdString("http://x" + r.target))).queryItemValue(QString::fromLatin1(key));
}

// Pages per "box" or "box@before"; a key in `held` waits until its flag is set (at most 5 s).
struct TlPages {
    // "incoming" is the first page of that box, "incoming@30" the answer to before=30.
    std::map<std::string, Json> pages;
    // The flags are shared pointers: a copy of this map still points at the flags the test sets.
    std::map<std::string, support::Release> held;
    // Registers a handler that works on a copy of this struct. Fill `pages` and `held` before the
    // call, since later entries are not seen; setting a held flag later does reach the handler,
    // because the copy shares it.
    void install(support::StubService& stub) {
        auto self = std::make_shared<TlPages>(*this);
        stub.on("GET", "/inventory/transfers", [self](const RecordedRequest& r) {
            // The key follows from the query: box=history with before=29 looks up "history@29",
            // and without a cursor just "history".
            std::string key = tlQuery(r, "box").toStdString();
            const QString before = tlQuery(r, "before");
            if (!before.isEmpty()) key += "@" + before.toStdString();
            if (auto h = self->held.find(key); h != self->held.end()) {
                // The deadline lets a held request end even when a test fails before releasing it.
                // The wait blocks the handler's thread while the test's own thread goes on to set
                // the flag.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*h->second && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const auto it = self->pages.find(key);
            // A key without a page answers an empty list with no cursor, not an error, so tests
            // need not describe boxes they don't look at.
            return it == self->pages.end() ? StubReply::json({{"items", Json::array()}}) : StubReply::json(it->second);
        });
    }
};

// A flag that starts closed; the test sets it to true to let the held answer go.
support::Release tlRelease() { return std::make_shared<std::atomic<bool>>(false); }

// The screen pushed over a first page, as the stock screen opens it.
struct TlHost : support::PageWindow<TransfersScreen> {
    // No id opens the list, an id opens that transfer's card over it. The default width is a
    // phone's; the desk layout needs at least 1000.
    explicit TlHost(std::optional<int64_t> id = std::nullopt, int width = 390)
        : support::PageWindow<TransfersScreen>(new TransfersScreen(id), QStringLiteral("transfers"), width) {}
    TransfersScreenState* st() const { return page->state(); }
    // Reads the ids from the list's own model, in display order, not from the state, so a state
    // change that never reached the list would be noticed.
    QList<int64_t> ids() const {
        QList<int64_t> out;
        for (const TransferRow& r : page->list()->rows()->rows()) out << r.id();
        return out;
    }
    // No value means a load is still running. A first page that failed also ends with a value, an
    // empty list, so this wait finishes in both cases.
    bool rowsShown() const { return st()->rows().has_value(); }
    // Asks about visibility relative to the page, which does not depend on the window itself being
    // on screen.
    bool listShown() const { return page->listPage() && page->listPage()->isVisibleTo(page); }
};

// Every transfer's card, so that none closes itself for a failed load.
void tlCards(support::StubService& stub) {
    // Only digits match after the last slash, so the summary's path is left to its own handler.
    // The id is echoed from the path: ".../transfers/8" answers a pending transfer 8 seen by its
    // receiver.
    stub.on("GET", "^/inventory/transfers/(\\d+)$", [](const RecordedRequest& r) {
        const int64_t id = std::stoll(r.path.substr(r.path.rfind('/') + 1));
        return StubReply::json({{"transfer", tlRow(id, "pending", "in", 1)}, {"viewer", {{"side", "receiver"}}}, {"items", Json::array()}});
    });
}

// Counts requests for exactly this path: those for the summary are not counted with those for the
// list. The cast to int is for QCOMPARE, which wants both sides of one type.
int tlCount(support::StubService& stub, const std::string& path) { return int(stub.requestsTo("GET", path).size()); }

} // namespace

// Tests of the transfers screen against a stub service on a local connection. Creating the host
// already starts the first load, so answers, failures and held flags are set up before it. After
// that a test acts on the screen, spins the event loop until the state settles, and compares rows,
// texts and the recorded requests.
class TstTransfersList : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so no request count or signed-in state carries
    // over. If the service does not start, Qt Test skips the test body.
    void init() {
        support::resetAll();
        shell_screens::install();
        QVERIFY(startHomeAndService());
    }
    // Qt Test calls this after a failed test too, so a service started again inside a test is
    // stopped here as well.
    void cleanup() { stopService(50); }

    // ---- the card's texts ---------------------------------------------------------------------

    void rowTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QVariant>("sender");  // invalid: the key absent; null: JSON null
        // An invalid variant leaves the key out, while 0 is sent as a real zero; both must give no
        // shortage text.
        QTest::addColumn<QVariant>("shortage");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("shortText");
        // Expected texts come from the same translations as the screen, so the rows don't depend
        // on the language. The "3" matches the lines_count that tlRow sends.
        const QString lines = i18n::t("trLinesN", {{"n", "3"}});
        const QString by = i18n::tx(QString::fromUtf8("Jo‘natdi"), QString::fromUtf8("Отправил")) + ": Sardor";
        // The same sender gives two metas: an incoming row reads lines, dot, the prefix and
        // "Sardor"; an outgoing one only lines, dot, "Sardor".
        QTest::newRow("incoming, the sender prefixed") << "pending" << "in" << QVariant("Sardor") << QVariant() << lines + " · " + by << "";
        QTest::newRow("outgoing, the name alone") << "pending" << "out" << QVariant("Sardor") << QVariant() << lines + " · Sardor" << "";
        QTest::newRow("no direction reads as outgoing") << "accepted" << "" << QVariant("Sardor") << QVariant(0) << lines + " · Sardor" << "";
        QTest::newRow("empty sender adds nothing") << "pending" << "in" << QVariant("") << QVariant() << lines << "";
        // This variant is valid but null, so the test body writes a JSON null where an invalid one
        // would leave the key out.
        QTest::newRow("null sender adds nothing") << "pending" << "in" << QVariant::fromValue(nullptr) << QVariant() << lines << "";
        QTest::newRow("accepted short") << "accepted" << "in" << QVariant() << QVariant(2) << lines << i18n::t("trShortN", {{"n", "2"}});
        QTest::newRow("accepted, nothing short") << "accepted" << "in" << QVariant() << QVariant(0) << lines << "";
        // The shortage shows on accepted transfers only: the count of 3 sent here must be ignored
        // because of the status, as must the 1 on the rejected row below.
        QTest::newRow("pending never short") << "pending" << "in" << QVariant() << QVariant(3) << lines << "";
        QTest::newRow("rejected never short") << "rejected" << "out" << QVariant() << QVariant(1) << lines << "";
    }
    void rowTexts() {
        QFETCH(QString, status);
        QFETCH(QString, direction);
        QFETCH(QVariant, sender);
        QFETCH(QVariant, shortage);
        QFETCH(QString, meta);
        QFETCH(QString, shortText);
        // The temporary byte arrays live until the end of this statement and Json copies their
        // text, so the raw pointers are not kept.
        Json r = tlRow(1284, status.toUtf8().constData(), direction.toUtf8().constData(), 4945000);
        // Three cases: invalid adds no key, null adds a JSON null, anything else a string, the
        // empty one included.
        if (sender.isValid()) r["created_by_name"] = sender.isNull() ? Json() : Json(sender.toString().toStdString());
        if (shortage.isValid()) r["shortage_lines"] = shortage.toInt();
        const RowTexts x = transfers_screen::rowTexts(TransferRow(r));
        QCOMPARE(x.meta, meta);
        QCOMPARE(x.shortage, shortText);
        QCOMPARE(x.title, i18n::tx(QString::fromUtf8("O‘tkazma"), QString::fromUtf8("Перемещение")) + QString::fromUtf8(" №1284"));
        QCOMPARE(x.money, i18n::fmt(4945000));
        // Both names are joined so that one comparison also catches the two being swapped.
        QCOMPARE(x.from + ">" + x.to, QStringLiteral("Baraka Yunusobod>Baraka do'koni"));
    }

    // ---- boxes, counts and the hero ---------------------------------------------------------

    // The incoming box with its hero over the loaded pending rows only; the counts of the
    // summary on two tabs, never on the history; another box reloads the list, not the summary.
    void boxesCountsAndHero() {
        // The summary's seven differs on purpose from the two pending rows on the page: a hero
        // built from the summary could not pass.
        stub->onJson("GET", "/inventory/transfers/summary", {{"incoming_pending", 7}, {"outgoing_pending", 0}});
        TlPages p;
        // The hero's sum is 480000 + 20000.5 = 500000.5; the accepted row's 100000 stays out of
        // it.
        p.pages["incoming"] = {{"items", Json::array({tlRow(9, "pending", "in", 480000), tlRow(8, "accepted", "in", 100000),
                                                      tlRow(7, "pending", "in", 20000.5)})}};
        p.pages["outgoing"] = {{"items", Json::array({tlRow(6, "pending", "out", 55000)})}, {"next_before", 6}};
        p.install(*stub);
        TlHost w;
        // Rows and summary come by separate requests in either order, and the checks below need
        // both.
        QVERIFY(support::spinUntil([&] { return w.rowsShown() && w.st()->summary(); }));
        QCOMPARE(w.ids(), (QList<int64_t>{9, 8, 7}));
        QVERIFY(w.page->hero()->isVisibleTo(w.page));
        // Two pending rows of the three loaded, not the summary's seven.
        QCOMPARE(w.page->hero()->line(), transfers_screen::heroLine(2));
        QCOMPARE(w.page->hero()->money(), i18n::fmt(500000.5));
        // A literal next to the heroLine(2) comparison, since that one alone would still pass if
        // heroLine itself built a wrong text.
        QVERIFY(w.page->hero()->line().endsWith(QStringLiteral(" · 2 ta")));
        QList<int64_t> counts;
        for (const auto& t : w.page->tabStrip()->tabs()) counts << t.count;
        // Tab order is incoming, outgoing, history. The outgoing zero comes from the summary, the
        // history's zero stands for no count.
        QCOMPARE(counts, (QList<int64_t>{7, 0, 0}));
        // The incoming page carried no next_before, so there is nothing further to ask for.
        QVERIFY(!w.page->moreButton()->isVisibleTo(w.page));

        w.page->tabStrip()->tapTab("incoming");  // the selected box: nothing
        // Spinning gives an unwanted request time to reach the stub; without it the count below
        // would hold even if one had been sent.
        support::spinFor(30);
        QCOMPARE(tlCount(*stub, "/inventory/transfers"), 1);
        w.page->tabStrip()->tapTab("outgoing");
        QVERIFY(support::spinUntil([&] { return w.rowsShown() && w.ids() == QList<int64_t>{6}; }));
        const auto gets = stub->requestsTo("GET", "/inventory/transfers");
        QCOMPARE(int(gets.size()), 2);
        // A first page is asked for without a before parameter.
        QCOMPARE(QString::fromStdString(gets[1].target), QStringLiteral("/inventory/transfers?box=outgoing"));
        QCOMPARE(tlCount(*stub, "/inventory/transfers/summary"), 1);
        // The hero belongs to the incoming box only; the cursor brings the more button.
        QVERIFY(!w.page->hero()->isVisibleTo(w.page));
        QVERIFY(w.page->moreButton()->isVisibleTo(w.page));
        QCOMPARE(w.page->tabStrip()->current(), QStringLiteral("outgoing"));
    }

    // ---- held answers -----------------------------------------------------------------------

    // Switching boxes while the first box loads: its late answer never shows under the new tab.
    void tabSwitchDuringLoad() {
        // The two pages differ in ids and in cursor, so a late incoming answer would show in the
        // rows or in nextBefore.
        TlPages p;
        p.pages["incoming"] = {{"items", Json::array({tlRow(9, "pending", "in", 1)})}, {"next_before", 9}};
        p.pages["outgoing"] = {{"items", Json::array({tlRow(6, "pending", "out", 1)})}};
        p.held["incoming"] = tlRelease();
        p.install(*stub);
        TlHost w;
        // Waits until the stub has the request, so the switch really happens while the first load
        // is under way.
        QVERIFY(support::spinUntil([&] { return tlCount(*stub, "/inventory/transfers") == 1; }));
        QVERIFY(w.page->findChild<QWidget*>("trSkeleton")->isVisibleTo(w.page));
        w.page->tabStrip()->tapTab("outgoing");
        // The incoming answer is still held, so rows can only appear here from the outgoing one.
        QVERIFY(support::spinUntil([&] { return w.rowsShown(); }));
        QCOMPARE(w.ids(), QList<int64_t>{6});
        *p.held["incoming"] = true;
        // The handler looks at its flag every 5 ms, so this leaves time for the late answer to
        // arrive and be handled before the rows are compared again.
        support::spinFor(120);
        QCOMPARE(w.ids(), QList<int64_t>{6});
        // The late page carried cursor 9; taking only its cursor would bring up a more button that
        // pages the wrong box.
        QVERIFY(!w.st()->nextBefore());
    }

    // A pull while a further page is on its way: the page is dropped, the fresh first page stays.
    void refreshDuringMore() {
        // The history pages differ so that a late further page would leave two traces: row 20
        // added, and the cursor cleared because "history@29" has no next_before.
        TlPages p;
        p.pages["history"] = {{"items", Json::array({tlRow(30, "accepted", "in", 1), tlRow(29, "rejected", "out", 1)})}, {"next_before", 29}};
        p.pages["history@29"] = {{"items", Json::array({tlRow(20, "accepted", "in", 1)})}};
        p.held["history@29"] = tlRelease();
        p.install(*stub);
        TlHost w;
        // The incoming load started with the screen and may still be running, so the wait below
        // asks for the box and its two rows, not just for rows.
        w.st()->_setTab("history");
        QVERIFY(support::spinUntil([&] { return w.rowsShown() && w.st()->box() == "history" && w.ids().size() == 2; }));
        w.page->moreButton()->tap();
        // The further page must have reached the stub before the pull. The emptiness test comes
        // first because back() needs at least one request.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/inventory/transfers").empty() &&
                                                tlQuery(stub->requestsTo("GET", "/inventory/transfers").back(), "before") == "29"; }));
        QVERIFY(w.st()->loadingMore());
        // Taken as a base so that the check after the pull counts only the summary request the
        // pull itself causes.
        const int sums = tlCount(*stub, "/inventory/transfers/summary");
        // A pull: three notches of the wheel upwards at the top.
        QScrollArea* scroll = w.page->scroller();
        // An angle delta of 120 is one notch of a common wheel, positive meaning upwards.
        // sendEvent delivers at once, so the event may live on the stack.
        for (int i = 0; i < 3; ++i) {
            QWheelEvent e(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &e);
        }
        // Four list requests in all: incoming at the start, history, history before 29, and the
        // first history page again after the pull.
        QVERIFY(support::spinUntil([&] { return w.rowsShown() && tlCount(*stub, "/inventory/transfers") == 4; }));
        QCOMPARE(tlCount(*stub, "/inventory/transfers/summary"), sums + 1);
        *p.held["history@29"] = true;
        // The dropped page must still end its loading state, or the more button could not be used
        // again.
        QVERIFY(support::spinUntil([&] { return !w.st()->loadingMore(); }));
        QCOMPARE(w.ids(), (QList<int64_t>{30, 29}));
        QCOMPARE(w.st()->nextBefore(), std::optional<int64_t>(29));
    }

    // Two quick taps send one request; the page is appended and its cursor taken; the last page hides the button.
    void moreTwiceSendsOnce() {
        // Three pages chained by their cursors 30 and 21; the last sends next_before as null,
        // which ends the list just as a missing key does.
        TlPages p;
        p.pages["incoming"] = {{"items", Json::array({tlRow(30, "accepted", "in", 1)})}, {"next_before", 30}};
        p.pages["incoming@30"] = {{"items", Json::array({tlRow(25, "accepted", "in", 1), tlRow(21, "pending", "in", 5)})}, {"next_before", 21}};
        p.pages["incoming@21"] = {{"items", Json::array({tlRow(12, "pending", "in", 7)})}, {"next_before", nullptr}};
        // Held so that the second tap surely comes while the first request is still open.
        p.held["incoming@30"] = tlRelease();
        p.install(*stub);
        TlHost w;
        QVERIFY(support::spinUntil([&] { return w.rowsShown(); }));
        w.page->moreButton()->tap();
        w.page->moreButton()->tap();
        // Leaves time for a second request, if one were sent, to be recorded before the count is
        // checked.
        support::spinFor(60);
        *p.held["incoming@30"] = true;
        QVERIFY(support::spinUntil([&] { return w.ids().size() == 3; }));
        // The first page and one further page; a request for each tap would make three.
        QCOMPARE(tlCount(*stub, "/inventory/transfers"), 2);
        QCOMPARE(w.ids(), (QList<int64_t>{30, 25, 21}));
        // The hero follows the appended rows: of 30, 25 and 21 only 21 is pending.
        QCOMPARE(w.page->hero()->line(), transfers_screen::heroLine(1));
        w.page->moreButton()->tap();
        QVERIFY(support::spinUntil([&] { return w.ids().size() == 4; }));
        QCOMPARE(tlQuery(stub->requestsTo("GET", "/inventory/transfers").back(), "before"), QStringLiteral("21"));
        QVERIFY(!w.st()->nextBefore());
        QVERIFY(!w.page->moreButton()->isVisibleTo(w.page));
        // Row 21 brings 5 and row 12 brings 7, so the hero now shows 12.
        QCOMPARE(w.page->hero()->money(), i18n::fmt(12));
        // The list is as tall as its four rows plus the room for the last card's shadow, so it has
        // nothing to scroll itself and the page's scroller moves it.
        QCOMPARE(w.page->list()->height(), 4 * w.page->list()->delegate()->rowHeight() + theme::cardShadowRoom().bottom());
    }

    // ---- failures and hostile answers -------------------------------------------------------

    void failures_data() {
        // Picks which request fails: the screen's first page, the page after a tap on more, or a
        // summary asked for again.
        QTest::addColumn<QString>("failing");  // "first", "more", "summary"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("subtitle");
        // 404 and 403 have their own translated subtitles, while the 500 of the further page shows
        // the message the server sent. The summary's row has an empty subtitle because no toast is
        // expected there.
        QTest::newRow("first page gone") << "first" << 404 << "not_found" << i18n::t("trNotFound");
        QTest::newRow("first page refused") << "first" << 403 << "no_permission" << i18n::t("noPermission");
        QTest::newRow("further page fails") << "more" << 500 << "server_error" << "Serverda xato";
        QTest::newRow("summary fails") << "summary" << 500 << "server_error" << "";
    }
    void failures() {
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, subtitle);
        const Json error = {{"error", code.toStdString()}, {"message", "Serverda xato"}};
        stub->onJson("GET", "/inventory/transfers/summary", {{"incoming_pending", 2}});
        TlPages p;
        p.pages["incoming"] = {{"items", Json::array({tlRow(30, "pending", "in", 1)})}, {"next_before", 30}};
        p.install(*stub);
        // Queued before the host is created, because the first load starts with the screen.
        if (failing == "first") stub->failNext("GET", "/inventory/transfers", StubReply::json(error, status));
        TlHost w;
        // A failed first page ends with an empty list rather than no value, so one wait serves the
        // three cases.
        QVERIFY(support::spinUntil([&] { return w.rowsShown() && w.st()->summary(); }));
        if (failing == "first") {
            QVERIFY(w.st()->rows()->isEmpty());
            QCOMPARE(w.toastTitle(), i18n::t("loadFailed"));
            QCOMPARE(w.toastText(), subtitle);
            auto* empty = w.find<EmptyState>("trEmpty");
            QVERIFY(empty);
            QStringList texts;
            // Collects the text of each label inside the empty state, so the check does not rely
            // on which label holds the message.
            for (QLabel* l : empty->findChildren<QLabel*>()) texts << l->text();
            QVERIFY(texts.contains(i18n::t("trEmptyIncoming")));
            // The prepared page had cursor 30, but a failed answer gives no cursor and so no
            // button.
            QVERIFY(!w.page->moreButton()->isVisibleTo(w.page));
            return;
        }
        if (failing == "more") {
            stub->failNext("GET", "/inventory/transfers", StubReply::json(error, status));
            w.page->moreButton()->tap();
            QCOMPARE(w.toastTitle(), i18n::t("loadFailed"));
            QCOMPARE(w.toastText(), subtitle);
            QVERIFY(support::spinUntil([&] { return !w.st()->loadingMore(); }));
            // Rows and cursor stay as they were before the failure, so another tap on more can ask
            // for the same page again.
            QCOMPARE(w.ids(), QList<int64_t>{30});
            QCOMPARE(w.st()->nextBefore(), std::optional<int64_t>(30));
            QVERIFY(w.page->moreButton()->isVisibleTo(w.page));
            return;
        }
        // A failed summary keeps the counts it had and says nothing.
        stub->failNext("GET", "/inventory/transfers/summary", StubReply::json(error, status));
        support::await(w.st()->_loadSum());
        // The 2 came from the first, successful summary; an answer that reset the counts would
        // give 0.
        QCOMPARE(w.page->tabStrip()->tabs()[0].count, 2);
        QVERIFY(!w.messenger.current());
    }

    // Bodies sent with status 200 and a JSON content type, so the screen must cope with the
    // content itself. Whatever is unreadable counts as missing, and the load still ends with rows,
    // possibly none.
    void hostilePages_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cursor");
        QTest::newRow("html") << QByteArray("<html>Bad gateway</html>") << 0 << false;
        QTest::newRow("a list, not a page") << QByteArray(R"([{"id":1}])") << 0 << false;
        // Items and cursor are read independently: the object in place of the list gives no rows,
        // yet the cursor 5 is taken.
        QTest::newRow("items not a list") << QByteArray(R"({"items":{"id":1},"next_before":5})") << 0 << true;
        // Of the six items only the two objects become rows; the number, the string, the null and
        // the array are skipped. "soon" is no number, so there is no cursor.
        QTest::newRow("wrong types") << QByteArray(R"({"items":[5,"x",null,[1],{"id":"7","status":3,"direction":[],
            "from_name":{},"lines_count":"many","shortage_lines":"2","total_sell":"big","created_by_name":9},
            {"id":8,"total_sell":1e308}],"next_before":"soon"})") << 2 << false;
        // 5000 opening brackets and no closing one: not valid JSON, and deep enough to trouble a
        // parser that recurses per level.
        QTest::newRow("deep nesting") << QByteArray(std::string(5000, '[').c_str()) << 0 << false;
    }
    void hostilePages() {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QFETCH(bool, cursor);
        // The handler captures its own copy of the body, so it does not depend on this function's
        // variables.
        const std::string b = body.toStdString();
        stub->on("GET", "/inventory/transfers", [b](const RecordedRequest&) { return StubReply::text(b, 200, "application/json"); });
        TlHost w;
        QVERIFY(support::spinUntil([&] { return w.rowsShown(); }));
        QCOMPARE(int(w.st()->rows()->size()), rows);
        QCOMPARE(w.st()->nextBefore().has_value(), cursor);
        // Painted, with whatever the rows say.
        w.page->grab();
        // The button needs a cursor and at least one row: "items not a list" has cursor 5 but no
        // rows, so it stays hidden.
        QCOMPARE(w.page->moreButton()->isVisibleTo(w.page), cursor && rows > 0);
    }

    // ---- layout ------------------------------------------------------------------------------

    void windows_data() {
        // Both sides of the limit: 999 still has the phone layout, 1000 is the first desk width.
        // The wider column belongs to the narrower window.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<int>("column");
        QTest::newRow("999") << 999 << false << 860;
        QTest::newRow("1000") << 1000 << true << 520;
    }
    void windows() {
        QFETCH(int, width);
        QFETCH(bool, desk);
        QFETCH(int, column);
        TlPages p;
        p.pages["incoming"] = {{"items", Json::array({tlRow(30, "pending", "in", 1)})}};
        p.install(*stub);
        TlHost w(std::nullopt, width);
        QVERIFY(support::spinUntil([&] { return w.rowsShown(); }));
        QCOMPARE(w.page->desk(), desk);
        QCOMPARE(w.page->list()->delegate()->desk(), desk);
        QVERIFY(support::spinUntil([&] { return w.find<QWidget>("trColumn") != nullptr; }));
        // The widget is wider than the visible column by the shadow room on the left and right, so
        // both are taken off before comparing with 860 or 520.
        QCOMPARE(w.find<QWidget>("trColumn")->width() - theme::cardShadowRoom().left() - theme::cardShadowRoom().right(), column);
        // The desk's cards are tighter.
        QCOMPARE(w.page->list()->delegate()->rowHeight() < TrRowDelegate(nullptr, nullptr).rowHeight(), desk);
    }

    // ---- the card in place of the list ------------------------------------------------------

    void transferIds_data() {
        // Zero and negative ids count as no transfer, so the list stays. Here -1 only marks that
        // no id is passed at all; -5 tests a negative one.
        QTest::addColumn<int>("start");  // -1: none
        QTest::addColumn<QList<int>>("later");
        QTest::addColumn<QList<int>>("cards");  // the card shown after the start and after each later id, 0: the list
        QTest::newRow("none") << -1 << QList<int>{} << QList<int>{0};
        QTest::newRow("zero") << 0 << QList<int>{0} << QList<int>{0, 0};
        QTest::newRow("negative") << -5 << QList<int>{} << QList<int>{0};
        // Handing in the open transfer's id again keeps card 5; a different id replaces it with
        // card 6.
        QTest::newRow("five, five again, six") << 5 << QList<int>{5, 6} << QList<int>{5, 5, 6};
        QTest::newRow("none, then seven") << -1 << QList<int>{7} << QList<int>{0, 7};
    }
    void transferIds() {
        QFETCH(int, start);
        QFETCH(QList<int>, later);
        QFETCH(QList<int>, cards);
        tlCards(*stub);
        // Gives the screen a moment to react to the id, then tells which card is visible, with 0
        // standing for the list.
        auto shown = [](TlHost& w) {
            support::spinFor(20);
            return w.page->card() && w.page->card()->isVisibleTo(w.page) ? int(w.page->card()->transferId()) : 0;
        };
        TlHost w(start == -1 ? std::nullopt : std::optional<int64_t>(start));
        QVERIFY(support::spinUntil([&] { return w.rowsShown(); }));
        QList<int> seen{shown(w)};
        // List and card exclude each other: the list shows exactly when no card does.
        QCOMPARE(w.listShown(), seen.back() == 0);
        for (int id : later) {
            w.page->setTransferId(id);
            seen << shown(w);
        }
        QCOMPARE(seen, cards);
        // The list loads in the background once, whatever card shows.
        QCOMPARE(tlCount(*stub, "/inventory/transfers"), 1);
    }

    // Back with a card open closes the card and keeps the screen; from the list back leaves it.
    // The card's change reloads the list and the summary while it stays open.
    void backWithACardOpen() {
        // The card answers match paths with an id, the pages below the bare list path, so the two
        // handlers don't get in each other's way.
        tlCards(*stub);
        TlPages p;
        p.pages["incoming"] = {{"items", Json::array({tlRow(9, "pending", "in", 1), tlRow(8, "accepted", "in", 1)})}};
        p.install(*stub);
        TlHost w;
        QVERIFY(support::spinUntil([&] { return w.rowsShown(); }));
        w.page->list()->tapRow(0);
        // Waits for the card's detail as well, so the card's own load is over before the change is
        // reported.
        QVERIFY(support::spinUntil([&] { return w.page->card() && w.page->card()->state()->detail(); }));
        QCOMPARE(w.page->card()->transferId(), 9);
        QVERIFY(!w.listShown());
        // Counts taken before the change, so the checks below see only what it causes.
        const int lists = tlCount(*stub, "/inventory/transfers"), sums = tlCount(*stub, "/inventory/transfers/summary");
        // Reports the change straight to the state, without acting in the card, to test the reload
        // on its own.
        w.st()->_changed();
        // The two reloads go on separate connections: either may arrive first.
        QVERIFY(support::spinUntil([&] {
            return tlCount(*stub, "/inventory/transfers") == lists + 1 && tlCount(*stub, "/inventory/transfers/summary") == sums + 1 &&
                   w.rowsShown();
        }));
        QVERIFY(w.page->card());
        // The card header's back.
        auto* back = w.page->card()->findChild<DsIconButton*>("dsHeaderBack");
        QVERIFY(back);
        back->tap();
        QVERIFY(support::spinUntil([&] { return !w.page->card() && w.listShown(); }));
        // Depth 2 is the page underneath and this screen: back took away the card, not the screen.
        QCOMPARE(w.root.depth(), 2);
        // The system back (Escape) the same way, with another card.
        w.page->list()->tapRow(1);
        QVERIFY(support::spinUntil([&] { return w.page->card() != nullptr; }));
        QCOMPARE(w.page->card()->transferId(), 8);
        // False means the screen itself was not popped, because the open card used up the back.
        // With the list showing, the same call below returns true and the depth falls to 1.
        QVERIFY(!w.root.maybePop());
        QVERIFY(support::spinUntil([&] { return !w.page->card() && w.listShown(); }));
        QCOMPARE(tlCount(*stub, "/inventory/transfers"), lists + 1);  // closing reloads nothing
        QVERIFY(w.root.maybePop());
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
    }

    // ---- end to end -------------------------------------------------------------------------

    // From the stock screen's chip: the boxes requested as they are tapped, the pending incoming
    // transfer opened from its card, rejected with a reason; the list and counts asked again, the card closed.
    void fromTheStockScreen() {
        // init started the plain service; this test needs the demo shop's data and a signed-in
        // user, so that one is stopped and another started before any screen exists.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::NoticeWindow w;
        auto* stock = new InventoryScreen(QStringLiteral("stock-1"));
        w.mount(stock, 390, 900);
        DsChip* chip = nullptr;
        // Looks the chip up again on each turn, since it may not exist until the stock screen has
        // loaded.
        QVERIFY(support::spinUntil([&] { return (chip = stock->findChild<DsChip*>("inv-transfers")) != nullptr; }, 5000));
        // Forgets what the stock screen asked for, so the exact request lists below begin with the
        // tap on the chip.
        stub->clearRequests();
        chip->tap();
        TransfersScreen* screen = nullptr;
        QVERIFY(support::spinUntil([&] {
            // The depth is checked first, and the cast gives null for any other screen on top, so
            // the wait goes on until the right one has both rows and summary.
            screen = w.root.depth() == 2 ? dynamic_cast<TransfersScreen*>(w.root.top()->widget()) : nullptr;
            return screen && screen->state()->rows() && screen->state()->summary();
        }, 5000));
        // List requests in order of arrival, queries included, so one comparison covers the boxes,
        // their order and any request too many.
        auto targets = [&] {
            QStringList out;
            for (const auto& r : stub->requestsTo("GET", "/inventory/transfers")) out << QString::fromStdString(r.target);
            return out;
        };
        QCOMPARE(targets(), QStringList{"/inventory/transfers?box=incoming"});
        QCOMPARE(screen->tabStrip()->tabs()[0].count, 2);
        QCOMPARE(screen->tabStrip()->tabs()[1].count, 1);
        QCOMPARE(screen->hero()->line(), transfers_screen::heroLine(2));
        // The outgoing box, by a click on its tab.
        const QRectF outTab = screen->tabStrip()->tabRects()[1];
        QTest::mouseClick(screen->tabStrip(), Qt::LeftButton, {}, outTab.center().toPoint());
        // Rows alone could still be those of the box just left, so the state's box is checked with
        // them.
        QVERIFY(support::spinUntil([&] { return screen->state()->rows() && screen->state()->box() == "outgoing"; }));
        QCOMPARE(targets().last(), QStringLiteral("/inventory/transfers?box=outgoing"));
        QCOMPARE(screen->list()->rows()->rows().first().id(), 1288);
        QVERIFY(!screen->hero()->isVisibleTo(screen));
        screen->tabStrip()->tapTab("incoming");
        QVERIFY(support::spinUntil([&] { return screen->state()->rows() && screen->state()->box() == "incoming"; }));
        // Going back to a box asks for it again; the rows seen earlier are not reused.
        QCOMPARE(targets(), (QStringList{"/inventory/transfers?box=incoming", "/inventory/transfers?box=outgoing",
                                         "/inventory/transfers?box=incoming"}));
        // The waiting transfer from Yunusobod, by a click on its card.
        const int row = screen->list()->rows()->indexWhere([](const TransferRow& r) { return r.id() == 1284; });
        QVERIFY(row >= 0);
        // The rectangle is in the coordinates of the list's viewport, where the click is sent too,
        // so scrolling the page around the list does not shift it.
        const QRect rect = screen->list()->visualRect(screen->list()->rows()->index(row));
        screen->scroller()->ensureWidgetVisible(screen->list(), 0, 0);
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(support::spinUntil([&] { return screen->card() && screen->card()->state()->detail(); }, 5000));
        QCOMPARE(screen->card()->transferId(), 1284);
        QCOMPARE(int(stub->requestsTo("GET", "/inventory/transfers/1284").size()), 1);
        // From here on only the rejection and the reloads it causes are counted.
        stub->clearRequests();
        screen->card()->findChild<DsButton*>("trRejectBtn")->tap();
        transfer_detail::ReasonSheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] {
            // The sheet opens as a route of its own above the screen, so it is looked for in the
            // top route's panel, which is null for a route without one.
            sheet = w.root.top()->panel() ? w.root.top()->panel()->findChild<transfer_detail::ReasonSheet*>() : nullptr;
            return sheet != nullptr;
        }));
        QTest::keyClicks(sheet->field(), QStringLiteral("Qadoq yirtilgan"));
        sheet->button()->tap();
        // No back is pressed here: a successful rejection closes the card by itself.
        QVERIFY(support::spinUntil([&] { return !screen->card() && screen->listPage()->isVisibleTo(screen); }, 5000));
        const auto posts = stub->requestsTo("POST", "/inventory/transfers/1284/reject");
        QCOMPARE(int(posts.size()), 1);
        // The whole body is compared, so a field sent besides the typed reason would fail the
        // test.
        QCOMPARE(QString::fromStdString(posts[0].body), QStringLiteral(R"({"reason":"Qadoq yirtilgan"})"));
        // The summary still holds the old value 2 until its reload arrives, so the wait is for the
        // new value, 2 - 1 = 1, and not just for a summary.
        QVERIFY(support::spinUntil([&] { return screen->state()->rows() && screen->state()->summary()->incomingPending() == 1; }));
        // One list and one summary request after the rejection; closing the card adds none.
        QCOMPARE(targets(), QStringList{"/inventory/transfers?box=incoming"});
        QCOMPARE(int(stub->requestsTo("GET", "/inventory/transfers/summary").size()), 1);
        QCOMPARE(screen->tabStrip()->tabs()[0].count, 1);
        QCOMPARE(screen->hero()->line(), transfers_screen::heroLine(1));
        // The sheet's route is gone and the transfers screen still lies over the stock screen.
        QCOMPARE(w.root.depth(), 2);
    }
};

// Supplies main with a QApplication, which widgets need. The class is declared in a source file,
// so its generated moc code has to be included below it.
QTEST_MAIN(TstTransfersList)
#include "tst_transfers_list.moc"
