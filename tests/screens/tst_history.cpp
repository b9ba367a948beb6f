// The sales history: the month's returns list, the loads with their debounce
// on the manual clock, scanned codes, the day groups, the seller display, the
// empty texts, the desk's figures, filter and selection, and the history mode
// of the kassa driven end to end in the main window.
#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/history/history_rows.h"
#include "screens/history/history_view.h"
#include "screens/history/sale_receipt_preview.h"
#include "screens/kassa/kassa_screen.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/returns_list.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/scanner/scan_listener.h"
#include "ui/standin_page.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Thursday 17 December 2026, 10:00 in Tashkent (05:00 UTC).
constexpr int64_t kNowMs = 1'797'483'600'000LL;

// The fixed present that the pure rules take as an argument. It equals the manual clock's start,
// so times made by ago() and the views' own clock agree.
QDateTime nowUtc() { return QDateTime::fromMSecsSinceEpoch(kNowMs, Qt::UTC); }

// The smallest sale the tests need. Optional fields such as created_by or pay_methods are added by
// the tests that depend on them, so their absence is itself a case.
Json saleJson(int64_t id, const QString& at, double total, const char* pay, double returned = 0) {
    return {{"id", id}, {"created_at", at.toStdString()}, {"total", total}, {"returned", returned}, {"payment_type", pay},
            {"items", "Non × 2, Sut 1 l"}};
}

SaleRow row(const Json& j) { return SaleRow(j); }

// Minutes before now, as the service writes its times (UTC, no zone).
QString ago(int minutes) { return nowUtc().addSecs(-60LL * minutes).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Expected texts are looked up by key, so rewording a translation does not break these
// comparisons.
QString key(const char* k) { return i18n::t(QString::fromLatin1(k)); }

// The full targets, query included, of the GETs to one path. The tests read the last entry as the
// newest request.
QStringList targets(const support::StubService& stub, const std::string& path) {
    QStringList out;
    for (const auto& r : stub.requestsTo("GET", path)) out << QString::fromStdString(r.target);
    return out;
}

// The view as the kassa mounts it, in a root navigator with its notices.
struct Host : support::NoticeWindow {
    HistoryView* view;
    // The short spin runs the event loop once the view is mounted, so work it has queued can start
    // before the test looks at it.
    Host(int width, int height, bool autoScan = false) {
        view = new HistoryView(autoScan, nullptr);
        mount(view, width, height);
        support::spinFor(10);
    }
};

// The account that the kassa test logs in with and that /me answers, so both sources agree.
Json owner() { return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}}; }

} // namespace

// Runs the history against a local stub service and a manual clock. init gives each test fresh
// default answers; a test changes them, drives the view or its state, and then checks the recorded
// requests and the widgets. The rule tests further up call the history functions or a bare
// HistoryState and need no view. The fields that the stub's handlers read are shared with them, so
// they are changed under the mutex once requests can be in flight.
class TstHistory : public QObject, public support::CleanCase {
    Q_OBJECT

    std::unique_ptr<support::StubService> stub;
    // Time moves only when a test advances it, so a debounce cannot run out because the machine is
    // slow.
    std::unique_ptr<support::ManualClock> clock;
    std::mutex mu;
    // Keyed by the query exactly as it arrives, encoded and without the question mark, for example
    // "limit=50&q=slow". A query not listed is answered at once.
    std::map<std::string, int> delays;    // query -> ms
    // Same keys as the delays; a query not listed gets 200.
    std::map<std::string, int> statuses;  // query -> status
    Json salesAnswer;
    Json sellersAnswer;
    int sellersStatus = 200;
    Json returnsAnswer;

    // Everything after the question mark, still encoded, or an empty string when the target has
    // none. The result is the key into delays and statuses.
    static QString query(const support::RecordedRequest& r) {
        const auto at = r.target.find('?');
        return at == std::string::npos ? QString() : QString::fromStdString(r.target.substr(at + 1));
    }
    // Counts the list's own requests; those to /sales/sellers and to single sales are recorded
    // under their own paths and not included.
    int salesGets() const { return int(stub->requestsTo("GET", "/sales").size()); }
    // Waits for an exact count, so one request too many fails just like one too few, and the
    // message lists what was asked. QVERIFY2 returns from this helper only: a failure is recorded,
    // but the calling test runs on.
    void waitGets(int n) { QVERIFY2(support::spinUntil([&] { return salesGets() == n; }), qPrintable(targets(*stub, "/sales").join(' '))); }
    // Fires the pending search on the manual clock.
    void fire(HistoryView* v, int ms = history::kDebounceMs) {
        // Advancing the clock sends nothing by itself; the state compares its deadline with the
        // new time only when checkDebounce is called.
        clock->advance(ms);
        v->state()->checkDebounce();
    }

private slots:
    // The order matters: the clock exists before any view reads the time, and the API gets its
    // address only after the stub has started and can tell its base.
    void init() {
        beginCase();
        clock = std::make_unique<support::ManualClock>(kNowMs);
        stub = std::make_unique<support::StubService>();
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        delays.clear();
        statuses.clear();
        // Both sales fall on today in Tashkent, so a grouped list has three rows: one day header
        // and two sales.
        salesAnswer = Json::array({saleJson(5003, ago(10), 30000, "cash"), saleJson(5002, ago(20), 54000, "card")});
        // One active and one deleted seller, because the deleted one must still be offered and
        // carry its mark.
        sellersAnswer = Json::array({{{"id", 7}, {"name", "Dilnoza"}, {"deleted", false}},
                                     {{"id", 9}, {"name", "Sardor"}, {"deleted", true}}});
        sellersStatus = 200;
        returnsAnswer = {{"items", Json::array({{{"created_at", ago(30).toStdString()}, {"sale_id", 5003}, {"total", 4000},
                                                 {"refund_type", "cash"}, {"items", "Non"}}})},
                         {"count", 1},
                         {"total", 4000}};
        stub->on("GET", "/sales", [this](const support::RecordedRequest& r) {
            const std::string q = query(r).toStdString();
            int delay = 0, status = 200;
            Json answer;
            {
                // The lock covers only the copying. If it were held through the sleep below, a
                // delayed answer would also hold up the others, and a slow request could not be
                // overtaken by a fast one.
                std::lock_guard l(mu);
                if (delays.count(q)) delay = delays[q];
                if (statuses.count(q)) status = statuses[q];
                answer = salesAnswer;
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (status != 200) return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, status);
            // The first row names the query it answers.
            if (answer.is_array() && !answer.empty() && answer[0].is_object()) answer[0]["items"] = "P " + q;
            // Because the first row repeats its query, a test can tell from the shown rows which
            // request they came from.
            return support::StubReply::json(answer);
        });
        stub->on("GET", "/sales/sellers", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            // The error carries no message, unlike the one for the sales list; only the status
            // matters to the tests here.
            if (sellersStatus != 200) return support::StubReply::json({{"error", "x"}}, sellersStatus);
            return support::StubReply::json(sellersAnswer);
        });
        stub->on("GET", "/returns", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return support::StubReply::json(returnsAnswer);
        });
        // The details of the two default sales, needed as soon as one is previewed or opened.
        stub->onJson("GET", "/sales/5003", {{"id", 5003}, {"items", Json::array()}});
        stub->onJson("GET", "/sales/5002", {{"id", 5002}, {"items", Json::array()}});
    }
    void cleanup() {
        // Lets answers and deferred deletions still under way finish while the stub lives. Then
        // the API is reset before the stub is destroyed, and the clock goes only after both, so
        // nothing is left using an object that is gone.
        support::spinFor(30);
        Api::reset();
        support::spinFor(10);
        stub.reset();
        clock.reset();
        endCase();
    }

    // --- the month's returns ------------------------------------------------------

    void refundLabel_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::newRow("card") << "card" << "payCard";
        QTest::newRow("debt") << "debt" << "returnToDebt";
        QTest::newRow("cash") << "cash" << "payCash";
        QTest::newRow("empty reads as cash") << "" << "payCash";
        // The match is exact and case-sensitive: "Card" is not "card" and falls to the cash label
        // like any unknown type.
        QTest::newRow("unexpected reads as cash") << "Card" << "payCash";
    }
    void refundLabel() {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QCOMPARE(returns_list::refundLabel(type), i18n::t(key));
    }

    void returnSubline_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("subline");
        QTest::newRow("day and time only") << R"({"created_at":"2026-12-16 18:30:00"})" << "16.12 23:30";
        // Times are stored in UTC and shown five hours later, so 19:30 on the 16th becomes 00:30
        // on the 17th: the date has to be taken after the shift.
        QTest::newRow("customer and reason") << R"({"created_at":"2026-12-16 19:30:00","customer_name":"Rustam","reason":"Singan"})"
                                             << "17.12 00:30 · Rustam · Singan";
        QTest::newRow("blank customer is left out") << R"({"created_at":"2026-12-16 18:30:00","customer_name":"  ","reason":"Eski"})"
                                                    << "16.12 23:30 · Eski";
        // A number where the time should be, or a null reason, counts as absent; the subline is
        // empty and nothing throws.
        QTest::newRow("a time of the wrong type") << R"({"created_at":5,"reason":null})" << "";
    }
    void returnSubline() {
        QFETCH(QString, row);
        QFETCH(QString, subline);
        // The row goes through the real JSON parser, so wrong types reach ReturnRow just as they
        // would from the service.
        const ReturnRow r(Json::parse(row.toStdString()));
        QCOMPARE(returns_list::subline(r), subline);
    }

    void returnsListStates() {
        // Zero stands for "nothing opened"; the rows that can be opened use other ids.
        int64_t opened = 0;
        auto open = [&opened](QWidget*, int64_t id) { opened = id; };
        // None yet: the placeholder, never the empty state.
        ReturnsList list(std::nullopt, open);
        QVERIFY(list.findChild<LoadingView*>());
        QVERIFY(!list.findChild<EmptyState*>());
        // No items: the empty state whatever the count says.
        list.setReturns(ReturnsInfo(Json{{"count", 4}, {"total", 90000}}));
        // Gives the event loop a turn, so that the content replaced by setReturns is gone before
        // the children are searched.
        support::spinFor(1);
        QVERIFY(list.findChild<EmptyState*>());
        QVERIFY(!list.findChild<QWidget*>("returnsSummary"));
        // The figure and the count come from the answer, not from the rows.
        list.setReturns(ReturnsInfo(Json{{"count", 7},
                                         {"total", 99000},
                                         {"items", Json::array({{{"sale_id", 5001}, {"total", 4000}, {"refund_type", "debt"}},
                                                                {{"total", 5000}, {"items", "Sut"}}})}}));
        support::spinFor(1);
        auto* total = list.findChild<QLabel*>("returnsTotal");
        QVERIFY(total);
        // The sign is the typographic minus, not a hyphen. The figure is 99 000 although the two
        // rows add up to 9 000.
        QCOMPARE(total->text(), QStringLiteral("−") + i18n::fmt(99000));
        QCOMPARE(list.findChild<DsBadge*>("returnsCount")->text(), QString("7"));
        QVERIFY(list.rowsView());
        QCOMPARE(list.rowsView()->model()->rowCount(), 2);
        // A row opens its sale; one without a sale id opens nothing.
        list.tapRow(1);
        QCOMPARE(opened, int64_t(0));
        list.tapRow(0);
        QCOMPARE(opened, int64_t(5001));
    }

    // --- rules ------------------------------------------------------------------------

    void dayLabel_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("label");
        // In Tashkent, five hours ahead of UTC, today starts at 19:00 UTC on the 16th. 23:30 UTC
        // is therefore 04:30 on the 17th.
        QTest::newRow("23:30 UTC is the next Uzbek day") << "2026-12-16T23:30:00Z" << "Bugun";
        QTest::newRow("a zone-less server time is UTC") << "2026-12-16 19:00:00" << "Bugun";
        // One second before that border, 23:59:59 on the 16th local time; together with the row
        // above it fixes the border to the second.
        QTest::newRow("the Uzbek day before") << "2026-12-16 18:59:59" << "Kecha";
        QTest::newRow("yesterday's first second") << "2026-12-15 19:00:00" << "Kecha";
        QTest::newRow("older: the date") << "2026-12-15 18:59:59" << "15.12.2026";
        QTest::newRow("an offset is honoured") << "2026-12-16T01:00:00+05:00" << "Kecha";
        // A time that cannot be read gives an empty label, which the grouping then uses as a group
        // of its own.
        QTest::newRow("unparsable") << "kecha kechqurun" << "";
        QTest::newRow("empty") << "" << "";
    }
    void dayLabel() {
        QFETCH(QString, at);
        QFETCH(QString, label);
        QCOMPARE(history::dayLabel(at, nowUtc()), label);
    }

    void groups() {
        // The days are deliberately mixed: sale 4 belongs to the first group but comes after two
        // others, and sale 5 has to join sale 2. A grouping that only compared neighbours would
        // give more than four groups.
        const QList<SaleRow> sales = {
            row(saleJson(1, "2026-12-17 04:00:00", 10000, "cash")),
            row(saleJson(2, "garbage", 7000, "cash")),
            row(saleJson(3, "2026-12-16 10:00:00", 20000, "card", 20000)),  // wholly returned: counted in full
            row(saleJson(4, "2026-12-17 03:00:00", 5000, "debt")),
            row(saleJson(5, "", 1000, "cash")),
            row(saleJson(6, "2026-12-10 10:00:00", 3000, "cash")),
            row(saleJson(7, "2026-12-16 09:00:00", 2000, "cash")),
        };
        const auto g = history::groups(sales, nowUtc());
        // Groups stand in the order in which their day first appears, which is why the unlabelled
        // one comes second.
        QCOMPARE(g.size(), 4);
        QCOMPARE(g[0].label, QString("Bugun"));
        QCOMPARE(g[0].sum, 15000.0);
        QCOMPARE(g[0].rows.size(), 2);
        QCOMPARE(g[1].label, QString());  // unparsable times share one unlabelled group
        QCOMPARE(g[1].sum, 8000.0);
        QCOMPARE(g[2].label, QString("Kecha"));
        // 20 000 + 2 000: the sum takes the sale's total and does not subtract what was returned.
        QCOMPARE(g[2].sum, 22000.0);
        QCOMPARE(g[3].label, QString("10.12.2026"));
        // The nudge counts rows across groups, never the headers.
        const auto entries = history::groupEntries(sales, nowUtc());
        QStringList nudged;
        // The entries run 1, 4, 2, 5, 3, 7, 6 with headers between them. If headers used up an
        // index, fewer than five sales would fall below the limit.
        for (const auto& e : entries)
            if (!e.header && e.index < history::kNudgeRows) nudged << QString::number(e.sale.id());
        QCOMPARE(nudged, QStringList({"1", "4", "2", "5", "3"}));
    }

    void emptyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QString>("key");
        QTest::newRow("search") << "Non" << "" << "historyNoMatch";
        QTest::newRow("search and seller") << "Non" << "7" << "historyNoMatch";
        // The text is not trimmed for this choice, so a single space is enough to get the search
        // wording, although a request is sent with trimmed text.
        QTest::newRow("blank search counts as text") << " " << "" << "historyNoMatch";
        QTest::newRow("seller only") << "" << "owner" << "historyNoSellerSales";
        QTest::newRow("neither") << "" << "" << "noSalesYet";
    }
    void emptyText() {
        QFETCH(QString, text);
        QFETCH(QString, seller);
        QFETCH(QString, key);
        HistoryState st;
        // Sets both filters directly, without a view or a request; the wording depends on nothing
        // else here.
        st.applyQuery(text, seller);
        QCOMPARE(st.emptyText(), i18n::t(key));
    }

    void sellerDisplay() {
        HistoryState st;
        Json withCreator = saleJson(1, ago(5), 1000, "cash");
        withCreator["created_by"] = 7;
        st.applySales({row(withCreator)});
        // Before the sellers' answer, never.
        QVERIFY(!st.showSeller());
        // An empty answer: only because a sale carries its maker.
        st.applySellers({});
        QVERIFY(st.showSeller());
        // The new rows replace the old ones, and with the only maker gone the display goes too:
        // the decision is made from the current rows, not remembered.
        st.applySales({row(saleJson(2, ago(5), 1000, "cash"))});
        QVERIFY(!st.showSeller());
        st.applySellers({SaleSeller(Json{{"id", 7}, {"name", "Dilnoza"}})});
        // One known seller is enough, even though the loaded sale names no maker.
        QVERIFY(st.showSeller());
        // Rows show the seller, or the owner for a sale without one.
        Json byOwner = saleJson(3, ago(5), 1000, "cash");
        // The flag passed in decides whether a seller is named at all; a sale without created_by
        // then counts as the owner's.
        QVERIFY(history::tableSubline(row(byOwner), true).endsWith(key("staffOwner")));
        QVERIFY(!history::groupSubline(row(byOwner), false).contains(key("staffOwner")));
    }

    void payMatch_data() {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("passes");
        // A split payment carries its methods as one comma-separated string, and each of them
        // should match its own filter.
        const QString split = R"({"payment_type":"mixed","pay_methods":"cash,card","total":10})";
        QTest::newRow("all passes everything") << split << "" << true;
        QTest::newRow("split passes cash") << split << "cash" << true;
        QTest::newRow("split passes card") << split << "card" << true;
        QTest::newRow("split is no debt") << split << "debt" << false;
        QTest::newRow("debt") << R"({"payment_type":"debt","total":10})" << "debt" << true;
        // For a mixed sale the methods list decides; without it there is nothing to match cash
        // against.
        QTest::newRow("mixed without methods passes nothing") << R"({"payment_type":"mixed","total":10})" << "cash" << false;
        QTest::newRow("partly returned") << R"({"payment_type":"cash","total":10,"returned":3})" << "returned" << true;
        QTest::newRow("not returned") << R"({"payment_type":"cash","total":10,"returned":0})" << "returned" << false;
        // The amount may arrive as text; "10" has to count as a return just like the number 10.
        QTest::newRow("returned as text") << R"({"payment_type":"cash","total":10,"returned":"10"})" << "returned" << true;
    }
    void payMatch() {
        QFETCH(QString, sale);
        QFETCH(QString, filter);
        QFETCH(bool, passes);
        QCOMPARE(history::payMatch(SaleRow(Json::parse(sale.toStdString())), filter), passes);
    }

    void figures() {
        Json split = saleJson(1, ago(5), 10000, "mixed");
        split["pay_methods"] = "cash,card";
        const QList<SaleRow> sales = {
            row(split),
            row(saleJson(2, ago(10), 20000, "cash")),
            row(saleJson(3, ago(15), 30000, "card", 5000)),
            row(saleJson(4, ago(20), 40000, "debt")),
            // Yesterday's sale with a return made today does not count.
            row(saleJson(5, "2026-12-16 10:00:00", 50000, "cash", 50000)),
            row(saleJson(6, "x", 60000, "cash")),
        };
        const history::Figures f = history::figures(sales, nowUtc());
        // Sales 1 to 4 are today's. Sale 5 is yesterday's and sale 6 has no readable time, so
        // neither enters any figure.
        QCOMPARE(f.receipts, 4);
        // 10 000 + 20 000 + 30 000 + 40 000. The 5 000 returned is reported separately and not
        // taken off.
        QCOMPARE(f.revenue, 100000.0);
        // The split sale counts as neither cash nor card, so the two amounts, 20 000 and 30 000,
        // need not add up to the revenue even with the debt of 40 000 included.
        QCOMPARE(f.cashCount, 1);
        QCOMPARE(f.cash, 20000.0);
        QCOMPARE(f.cardCount, 1);
        QCOMPARE(f.card, 30000.0);
        QCOMPARE(f.returnsCount, 1);
        QCOMPARE(f.returned, 5000.0);
    }

    void selection_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<qlonglong>("stored");  // 0: none
        QTest::addColumn<qlonglong>("effective");  // 0: none
        // An empty filter lets all three sales through, and with no stored choice the first of
        // them stands in.
        QTest::newRow("nothing tapped: the first") << "" << 0ll << 1ll;
        QTest::newRow("the stored one") << "" << 3ll << 3ll;
        // Sale 1 is cash, so under the card filter sale 2, the only one shown, takes its place.
        QTest::newRow("hidden by the filter: the first shown") << "card" << 1ll << 2ll;
        QTest::newRow("shown again") << "cash" << 3ll << 3ll;
        QTest::newRow("an id not loaded") << "" << 99ll << 1ll;
        // With no row shown there is no selection at all, even though an id is stored; the value 0
        // comes from value_or below.
        QTest::newRow("nothing passes") << "debt" << 1ll << 0ll;
    }
    void selection() {
        QFETCH(QString, filter);
        QFETCH(qlonglong, stored);
        QFETCH(qlonglong, effective);
        HistoryState st;
        st.applySales({row(saleJson(1, ago(1), 1, "cash")), row(saleJson(2, ago(2), 1, "card")), row(saleJson(3, ago(3), 1, "cash"))});
        // The choice is stored before the filter is set, so the test shows what a later filter
        // does to it.
        if (stored) st.select(stored);
        st.setPayFilter(filter);
        // Both sides are converted to qlonglong because QCOMPARE wants one type, and int64_t may
        // be a different one of the same size.
        QCOMPARE(qlonglong(st.effectiveSelection().value_or(0)), effective);
    }

    void sellerLabel_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("label");
        QTest::newRow("all") << "" << key("all");
        QTest::newRow("owner") << "owner" << key("staffOwner");
        QTest::newRow("a deleted seller: the plain name") << "9" << "Sardor";
        // An id that matches no seller falls back to the label for all, so the control never shows
        // a bare number.
        QTest::newRow("an unknown id") << "42" << key("all");
    }
    void sellerLabel() {
        QFETCH(QString, filter);
        QFETCH(QString, label);
        HistoryState st;
        st.applySellers({SaleSeller(Json{{"id", 7}, {"name", "Dilnoza"}}), SaleSeller(Json{{"id", 9}, {"name", "Sardor"}, {"deleted", true}})});
        // The seller filter is a string: empty for all, "owner" for the owner, otherwise the
        // seller's id as text.
        st.applyQuery({}, filter);
        QCOMPARE(st.sellerLabel(), label);
        // The chip and the menu entry carry the mark.
        QCOMPARE(history::sellerChipLabel(st.sellers()[1]), "Sardor " + key("historySellerDeleted"));
    }

    void tableCells() {
        // Time: 66 when every shown sale is today's, else 104; the card form keeps 92.
        QCOMPARE(history::tableColumns(QRectF(0, 0, 900, 52), true, true).timeW, 66.0);
        QCOMPARE(history::tableColumns(QRectF(0, 0, 900, 52), true, false).timeW, 104.0);
        QCOMPARE(history::tableColumns(QRectF(0, 0, 900, 56), false, false).timeW, 92.0);
        // 03:05 UTC is 08:05 in Tashkent. A sale of today shows only the time, and one from
        // another day, as in the next line, gets its date in front.
        QCOMPARE(history::whenText(row(saleJson(1, "2026-12-17 03:05:00", 1, "cash")), nowUtc()), QString("08:05"));
        QCOMPARE(history::whenText(row(saleJson(1, "2026-12-15 03:05:00", 1, "cash")), nowUtc()), QString("15.12 08:05"));
        // The first letters of the first two words, in capitals; outer and repeated spaces do not
        // count as words, and the third word is ignored.
        QCOMPARE(history::initials("  rustam   aka karimov "), QString("RA"));
        QCOMPARE(history::initials(""), QString("—"));
        QVERIFY(history::fullyReturned(row(saleJson(1, "", 100, "cash", 100))));
        // Only a return of the whole total counts as full; one unit less and the sale is partly
        // returned.
        QVERIFY(!history::fullyReturned(row(saleJson(1, "", 100, "cash", 99))));
        // Any return outranks the kind of payment: 1 of 100 returned turns a debt sale from "warn"
        // to "bad".
        QCOMPARE(history::avatarTone(row(saleJson(1, "", 100, "debt", 1))), QString("bad"));
        QCOMPARE(history::avatarTone(row(saleJson(1, "", 100, "debt"))), QString("warn"));
        QCOMPARE(history::payTone(row(saleJson(1, "", 100, "card"))), QString("accent"));
    }

    // --- loads on the manual clock -----------------------------------------------------

    void opening() {
        Host h(390, 800);
        waitGets(1);
        // The first load has neither q nor seller: empty filters are left out of the query, not
        // sent as empty values.
        QCOMPARE(targets(*stub, "/sales"), QStringList{"/sales?limit=50"});
        QVERIFY(support::spinUntil([&] { return h.view->state()->sellersArrived(); }));
        QCOMPARE(int(stub->requestsTo("GET", "/sales/sellers").size()), 1);
        // The returns wait for their view.
        QCOMPARE(int(stub->requestsTo("GET", "/returns").size()), 0);
        // Two sales under one day header, as this width shows the grouped list.
        QVERIFY(support::spinUntil([&] { return h.view->list() && h.view->list()->model()->rowCount() == 3; }));
    }

    void typingDebounce() {
        Host h(390, 800);
        waitGets(1);
        QLineEdit* e = h.view->search();
        e->setFocus();
        // Typed as separate keys at a person's pace, so that the input is not taken for a
        // scanner's burst.
        support::handType(e, "ab");
        // The clock has not moved since the typing, so nothing is due yet.
        h.view->state()->checkDebounce();
        QCOMPARE(salesGets(), 1);
        // One millisecond short of the debounce; the next call adds the last one, which shows that
        // the limit itself already fires.
        fire(h.view, history::kDebounceMs - 1);
        QCOMPARE(salesGets(), 1);
        fire(h.view, 1);
        waitGets(2);
        QCOMPARE(targets(*stub, "/sales").last(), QString("/sales?limit=50&q=ab"));
        // Deleting down to nothing asks at once, without q.
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClick(e, Qt::Key_Backspace);
        QVERIFY(support::spinUntil([&] { return salesGets() == 3; }));
        QCOMPARE(targets(*stub, "/sales").last(), QString("/sales?limit=50"));
        // The wait started by the single letter "a" must not send a request of its own afterwards.
        support::spinFor(50);
        QCOMPARE(salesGets(), 3);
    }

    void enterCancelsTheTimer() {
        Host h(390, 800);
        waitGets(1);
        QLineEdit* e = h.view->search();
        e->setFocus();
        support::handType(e, "su");
        // Return sends the text at once while the debounce is still pending, so the same search
        // could go out twice if the timer were kept.
        QTest::keyClick(e, Qt::Key_Return);
        waitGets(2);
        fire(h.view, 1000);
        support::spinFor(50);
        QCOMPARE(salesGets(), 2);
        QCOMPARE(targets(*stub, "/sales").last(), QString("/sales?limit=50&q=su"));
    }

    void queryIsTrimmedAndEncoded() {
        Host h(390, 800);
        waitGets(1);
        h.view->state()->chooseSeller("owner");
        waitGets(2);
        // The outer spaces go, the inner one becomes a plus, and the ampersand and slash are
        // percent-encoded. Unencoded, the ampersand would end q after "a" and start another
        // parameter.
        h.view->search()->setText("  a&b c/.. ");
        h.view->state()->submit();
        waitGets(3);
        QCOMPARE(targets(*stub, "/sales"),
                 QStringList({"/sales?limit=50", "/sales?limit=50&seller=owner", "/sales?limit=50&q=a%26b+c%2F..&seller=owner"}));
        // Choosing the current seller again asks nothing.
        h.view->state()->chooseSeller("owner");
        support::spinFor(50);
        QCOMPARE(salesGets(), 3);
    }

    void staleAnswerIsDropped() {
        Host h(390, 800);
        waitGets(1);
        {
            std::lock_guard l(mu);
            delays["limit=50&q=slow"] = 400;
        }
        h.view->search()->setText("slow");
        h.view->state()->submit();
        // The slow request must have reached the stub before the fast one is sent; otherwise their
        // order, and with it the test, would be left to chance.
        QVERIFY(support::spinUntil([&] { return salesGets() == 2; }));
        h.view->search()->setText("fast");
        h.view->state()->submit();
        // The text stamped by the stub tells the two answers apart, since their rows are otherwise
        // equal.
        QVERIFY(support::spinUntil([&] { return h.view->state()->sales().value(0).items() == QString("P limit=50&q=fast"); }));
        // The slow answer lands later and changes nothing.
        support::spinFor(600);
        QCOMPARE(h.view->state()->sales().value(0).items().value_or(QString()), QString("P limit=50&q=fast"));
    }

    void failureKeepsTheRows() {
        Host h(390, 800);
        // The first load has to be in place, or there would be no rows to keep.
        QVERIFY(support::spinUntil([&] { return h.view->state()->sales().size() == 2; }));
        {
            std::lock_guard l(mu);
            statuses["limit=50&q=x"] = 500;
        }
        h.view->search()->setText("x");
        h.view->state()->submit();
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == key("loadFailed"); }));
        QCOMPARE(h.view->state()->sales().size(), 2);
        // The failed search leaves the header and both sales standing, and the error appears only
        // as a notice.
        QCOMPARE(h.view->list()->model()->rowCount(), 3);
    }

    void firstFailureShowsTheEmptyCard() {
        {
            // Set before the view is created, because mounting it already sends the first
            // requests.
            std::lock_guard l(mu);
            statuses["limit=50"] = 503;
            sellersStatus = 500;
        }
        Host h(390, 800);
        // A failed load counts as loaded too; otherwise the loading placeholder would stay for
        // good.
        QVERIFY(support::spinUntil([&] { return h.view->state()->loaded(); }));
        support::spinFor(50);
        QVERIFY(!h.view->findChild<LoadingView*>());
        auto* text = h.view->findChild<QLabel*>("historyEmptyText");
        QVERIFY(text);
        QCOMPARE(text->text(), key("noSalesYet"));
        // A failed sellers' answer leaves the chips away.
        QVERIFY(!h.view->state()->sellersArrived());
        // Without the sellers the chips are not built at all, rather than shown empty.
        QVERIFY(!h.view->findChild<QWidget*>("historySellerChips"));
    }

    // --- scanned codes --------------------------------------------------------------

    void scanClearsTheSellerAndLeavesReturns() {
        Host h(390, 800);
        waitGets(1);
        QVERIFY(support::spinUntil([&] { return h.view->state()->sellersArrived(); }));
        // Sets up what the scan has to undo: a chosen seller here and the returns view below.
        h.view->state()->chooseSeller("7");
        waitGets(2);
        h.view->state()->setView("returns");
        QVERIFY(support::spinUntil([&] { return h.view->state()->returns().has_value(); }));
        QCOMPARE(h.view->findChild<QWidget*>("historyViewSwitch") != nullptr, true);
        // The burst is sent as key presses, so the focus has to be inside the view.
        h.view->setFocus();
        support::wedgeScan("4780000100013");
        waitGets(3);
        // The target has no seller parameter: a scanned receipt must be found whoever sold it.
        QCOMPARE(targets(*stub, "/sales").last(), QString("/sales?limit=50&q=4780000100013"));
        QCOMPARE(h.view->state()->view(), QString("sales"));
        QCOMPARE(h.view->state()->sellerFilter(), QString());
        // Looked up after the scan, because the search field belongs to the sales view that the
        // code has brought back.
        QLineEdit* e = h.view->search();
        QVERIFY(e);
        QCOMPARE(e->text(), QString("4780000100013"));
        // The cursor stands behind the 13 digits, ready for typing on.
        QCOMPARE(e->cursorPosition(), 13);
        // No debounce is left behind by the code.
        QVERIFY(!h.view->state()->debouncePending());
    }

    void noScanUnderTheDialogOrAPage() {
        Host h(390, 800);
        waitGets(1);
        // The code dialog is open: the listener is off.
        async::detach(h.view->_scan(), "scan");
        scanner::ScanBarcodeDialog* dialog = nullptr;
        QVERIFY(support::spinUntil([&] { return (dialog = h.view->window()->findChild<scanner::ScanBarcodeDialog*>()) != nullptr; }));
        QVERIFY(h.view->state()->scanning());
        QVERIFY(!h.view->listener()->scanEnabled());
        // Being disabled is not enough: the listener must also give up its subscription, so that
        // the dialog gets the keys.
        QVERIFY(!h.view->listener()->subscribed());
        // Closing without a code must end the scanning state, which in turn switches the listener
        // back on.
        dialog->reject();
        QVERIFY(support::spinUntil([&] { return !h.view->state()->scanning(); }));
        QVERIFY(h.view->listener()->scanEnabled());
        support::spinFor(50);
        const int afterDialog = salesGets();
        // Still only the first load: a cancelled dialog searches for nothing.
        QCOMPARE(afterDialog, 1);
        // A page over the history.
        QWidget* page = standInPage("overPage", "Sahifa", {});
        h.root.pushRoute(page, "over");
        QVERIFY(support::spinUntil([&] { return page->isVisible(); }));
        // The page has to hold the focus itself, so that the burst goes to it and not to the
        // history still alive underneath.
        page->setFocusPolicy(Qt::StrongFocus);
        QApplication::setActiveWindow(&h.root);
        page->setFocus();
        support::wedgeScan("4780000100013");
        support::spinFor(50);
        // The listener is enabled again by now, so it is the page on top that keeps the code from
        // the history.
        QCOMPARE(salesGets(), afterDialog);
    }

    void dialogCodeIsTaken() {
        Host h(390, 800);
        waitGets(1);
        async::detach(h.view->_scan(), "scan");
        scanner::ScanBarcodeDialog* dialog = nullptr;
        QVERIFY(support::spinUntil([&] { return (dialog = h.view->window()->findChild<scanner::ScanBarcodeDialog*>()) != nullptr; }));
        // A second tap while it is open does nothing.
        async::detach(h.view->_scan(), "scan again");
        support::spinFor(20);
        // Two dialogs would compete for the same scan, so the second call must leave the first one
        // alone.
        QCOMPARE(int(h.view->window()->findChildren<scanner::ScanBarcodeDialog*>().size()), 1);
        auto* field = dialog->findChild<QLineEdit*>();
        QVERIFY(field);
        // The code is trimmed before it is used, both in the request and in the search field.
        field->setText("  5003 ");
        QTest::keyClick(field, Qt::Key_Return);
        waitGets(2);
        QCOMPARE(targets(*stub, "/sales").last(), QString("/sales?limit=50&q=5003"));
        QCOMPARE(h.view->search()->text(), QString("5003"));
    }

    // --- the list's view switch and the data version ------------------------------------

    void returnsViewAndDataVersion() {
        Host h(390, 800);
        waitGets(1);
        auto* tabs = h.view->findChild<DsSegTabs*>("historyViewSwitch");
        QVERIFY(tabs);
        // The returns list is built only when its view is first chosen, in step with its request
        // being held back.
        QVERIFY(!h.view->findChild<ReturnsList*>());
        h.view->state()->setView("returns");
        QVERIFY(support::spinUntil([&] { return h.view->state()->returnsCount() == 1; }));
        QVERIFY(h.view->findChild<ReturnsList*>());
        // The search leaves with the sales view.
        QVERIFY(!h.view->search()->isVisible());
        // A new data version reloads the sales although the returns are on screen, and the returns
        // as well because they have been opened.
        Session::bumpData();
        waitGets(2);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/returns").size() == 2; }));
        // The sellers are asked only once.
        QCOMPARE(int(stub->requestsTo("GET", "/sales/sellers").size()), 1);
    }

    // --- end to end in the kassa ------------------------------------------------------

    void kassaHistory_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone 390") << 390;
        QTest::newRow("desk 1280") << 1280;
        // Beside the rail and the side menu, the view is 1000 wide from a window of about 1310.
        QTest::newRow("desk 1600") << 1600;
    }
    void kassaHistory() {
        QFETCH(int, width);
        // The whole shell is started here, and it asks for more than the history does; these
        // answers keep it quiet with no notices and no open shift.
        stub->onJson("GET", "/me", owner());
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}});
        stub->onJson("GET", "/public/announce", {{"enabled", false}});
        stub->onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        {
            std::lock_guard l(mu);
            // Made 90 minutes ago, thus still today, so the grouped list gets a third sale but no
            // second header. It comes after the two defaults and is row 2 of the table.
            Json byDilnoza = saleJson(5001, ago(90), 45000, "debt", 45000);
            byDilnoza["created_by"] = 7;
            byDilnoza["seller_name"] = "Dilnoza";
            byDilnoza["customer_name"] = "Rustam aka";
            salesAnswer.push_back(byDilnoza);
        }
        // The login is awaited and the history mode chosen before the window is built, so the
        // kassa opens straight into the history.
        support::await(Session::loginSuccess("tok", owner()));
        Shell::openKassa("history");
        support::ShellWindow w(width, 860);
        Shell::goTab(AppTab::Kassa);
        HistoryView* v = nullptr;
        // The view may exist before its tab is shown, so being visible is part of the condition.
        QVERIFY(support::spinUntil([&] { return (v = w.root.findChild<HistoryView*>()) != nullptr && v->isVisible(); }));
        QVERIFY(support::spinUntil([&] { return v->state()->sellersArrived() && v->list(); }));
        // The view chooses by the room it is given, not by the window.
        const bool desk = v->deskShown();
        QCOMPARE(desk, HistoryView::deskLayout(v->size()));
        if (width >= 1600) QVERIFY(desk);
        QCOMPARE(targets(*stub, "/sales").value(0), QString("/sales?limit=50"));
        // Three layouts are possible: the desk, a plain table from 1000 wide, and day groups below
        // that. Only the groups add a header row, so the same three sales give 4 rows there and 3
        // elsewhere.
        const bool groups = !desk && v->width() < 1000;
        QCOMPARE(v->list()->model()->rowCount(), groups ? 4 : 3);  // today's header over the groups

        QApplication::setActiveWindow(&w.root);
        v->setFocus();
        // Key events need a focused widget; without this wait the burst could be sent before the
        // window has one.
        QVERIFY(support::spinUntil([&] { return QApplication::focusWidget() != nullptr; }));

        // A scanner burst searches by the code.
        support::wedgeScan("4780000100013");
        // Searches the whole record, so the check does not depend on the code's request being the
        // last one.
        QVERIFY(support::spinUntil([&] { return targets(*stub, "/sales").contains("/sales?limit=50&q=4780000100013"); }));
        QCOMPARE(v->search()->text(), QString("4780000100013"));
        // Clearing the field reloads without a debounce, so the clock need not be advanced. It
        // also removes the code, which would otherwise be part of the seller request checked
        // below.
        v->search()->clear();
        QVERIFY(support::spinUntil([&] { return targets(*stub, "/sales").last() == "/sales?limit=50"; }));

        // A seller: the chip on the phone, the menu on the desk.
        if (desk) {
            auto* menuButton = v->findChild<DsButton*>("historySellerMenu");
            QVERIFY(menuButton);
            QCOMPARE(menuButton->label(), key("seller") + ": " + key("all"));
            menuButton->tap();
            QVERIFY(support::spinUntil([&] { return v->sellerMenu() && v->sellerMenu()->isVisible(); }));
            QList<QAction*> acts = v->sellerMenu()->actions();
            // The two sellers come last: entry 2 is Dilnoza, used below, and entry 3 is the
            // deleted Sardor.
            QCOMPARE(acts.size(), 4);
            QCOMPARE(acts[3]->text(), "Sardor " + key("historySellerDeleted"));
            acts[2]->trigger();
            // Triggering an action from code does not close the menu as a click would, so it is
            // closed here.
            v->sellerMenu()->close();
        } else {
            DsChip* chip = nullptr;
            // The chip's object name ends in the seller's id, so 7 is Dilnoza, as in the menu's
            // case.
            QVERIFY(support::spinUntil([&] { return (chip = v->findChild<DsChip*>("historySeller-7")) != nullptr; }));
            chip->tap();
        }
        QVERIFY(support::spinUntil([&] { return targets(*stub, "/sales").last() == "/sales?limit=50&seller=7"; }));
        // Waits until the state's load number matches the requests the stub has seen and the list
        // stands again, so that the taps below do not hit rows about to be replaced.
        QVERIFY(support::spinUntil([&] { return v->state()->loadNo() == salesGets() && v->list(); }));
        if (desk) {
            // The rebuilt tool row's button; the one it replaced waits hidden for its deletion.
            DsButton* shownMenu = nullptr;
            for (auto* b : v->findChildren<DsButton*>("historySellerMenu"))
                if (b->isVisible()) shownMenu = b;
            QVERIFY(shownMenu);
            QCOMPARE(shownMenu->label(), key("seller") + ": Dilnoza");
            // The first shown sale is selected and previewed.
            QVERIFY(v->preview());
            // Nothing has been tapped yet, so the preview shows the first sale by default.
            QCOMPARE(v->preview()->saleId(), int64_t(5003));
            // A tap selects, a double tap opens.
            v->list()->tapRow(1);
            // The preview follows a single tap at once, without opening the sale's page.
            QCOMPARE(v->preview()->saleId(), int64_t(5002));
            v->list()->doubleTapRow(2);
        } else {
            v->list()->tapRow(groups ? 1 : 0);  // the first row under its day's header
        }
        QWidget* card = nullptr;
        // The page is searched from the root, since it is opened over the history and not inside
        // it.
        QVERIFY(support::spinUntil([&] {
            card = w.root.findChild<QWidget*>("saleDetailPage");
            return card && card->isVisible();
        }));
        QVERIFY(card->findChild<QLabel*>() != nullptr);
        // A burst while the card is open is not the history's (the desk's popup menu leaves no focused view offscreen).
        if (!desk) {
            // Taken after all earlier loads, so any difference can only come from the burst below.
            const int before = salesGets();
            card->setFocusPolicy(Qt::StrongFocus);
            QApplication::setActiveWindow(&w.root);
            card->setFocus();
            support::wedgeScan("4780000100099");
            support::spinFor(50);
            QCOMPARE(salesGets(), before);
        }
    }
};

QTEST_MAIN(TstHistory)
#include "tst_history.moc"
