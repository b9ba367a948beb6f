// The desk's receipts tab: the search's query forms and its 300 ms wait, the
// stale loads and selects, the table's cells and chips, the receipt's totals
// with returns, the selection after a reload, the "returned" tab, the loading
// and empty states, print and send (the sent mark only after a delivered
// send), the owner's sales, malformed answers, and the whole desk from a
// receipt search to a return recorded by a scan.
#include "screens/pos/pos_receipts.h"
#include "ui/perf.h"
#include "ui/anim/anim.h"

#include "core/clock.h"
#include "core/i18n.h"
#include "core/receipt_data.h"
#include "core/session.h"
#include "screens/pos/pos_return.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/row_list.h"
#include "ui/toast.h"

#include "support/shown.h"
#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QLineEdit>
#include <QtTest>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <mutex>

namespace {

// One row of the GET /sales list answer. The default items text names two goods, so it counts as
// two positions; a null customer reads as "Mijozsiz"; a returned sum above zero turns the chip red
// and puts the row on the "returned" tab.
Json saleRow(int64_t id, double total, double returned = 0, const char* pay = "cash", Json items = "Non, Sut 1 l",
             Json customer = nullptr) {
    return {{"id", id}, {"created_at", "2026-12-15T10:05:00+05:00"}, {"total", total}, {"returned", returned},
            {"payment_type", pay}, {"items", items}, {"customer_name", customer}};
}

// The GET /sales/<id> answer for a receipt of two lines, 2 x 5000 + 1 x 3000 = 13000, with nothing
// returned. Tests bend it through extra.
Json saleDetail(int64_t id, Json extra = Json::object()) {
    Json d = {{"id", id},
              {"created_at", "2026-12-15T10:05:00+05:00"},
              {"total", 13000},
              {"payment_type", "cash"},
              {"items", Json::array({{{"name", "Non"}, {"qty", 2}, {"price", 5000}, {"returned_qty", 0}},
                                     {{"name", "Sut"}, {"qty", 1}, {"price", 3000}, {"returned_qty", 0}}})},
              {"customer", {{"name", "Malika opa"}}},
              {"seller", {{"name", "Dilnoza Yusupova"}}}};
    // Each key of extra replaces the whole top-level value, with no deep merge: passing a customer
    // replaces the entire customer object, and passing items drops both default lines.
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
}

// Finds a child by object name among the visible ones, so a null result is how the tests check
// that a state's widget is not on view.
template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
    return support::visibleChild<T>(root, name);
}

QString text(QWidget* root, const QString& name) {
    auto* l = named<PosLabel>(root, name);
    return l ? l->text() : QStringLiteral("<none>");
}

// A press and a release at the centre, for widgets that are not driven through a PosButton's
// tapper.
void click(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// Each test runs the real tab against a stubbed service. init() gives the default answers, a test
// changes rows, details or a route, and the request log kept by stub shows what the tab asked for.
// The clock is manual, so waits pass when a test advances it.
class TstPosReceipts : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    // The answer to GET /sales, read when a request arrives: after setRows() the next load sees
    // the new list without a new route.
    Json rows = Json::array();
    // Receipts by sale id for GET /sales/<id>; an id that is not here is answered with 404.
    std::map<int64_t, Json> details;
    // The ids the replaced sender was called with, in order, whether or not the send was
    // delivered.
    QList<int64_t> sentFor;
    // What the replaced sender answers; a test sets it before it taps send.
    bool deliver = true;
    int prints = 0;

    // Takes the same lock as the route handlers, so a list is never swapped while it is being
    // turned into an answer.
    void setRows(const Json& r) {
        std::lock_guard lock(mu);
        rows = r;
    }
    // Counts by path alone: the query string does not matter, and GET /sales does not count the
    // receipts fetched from /sales/<id>.
    size_t count(const char* method, const char* path) const { return stub->requestsTo(method, path).size(); }
    // The list requests with their query strings, oldest first, for tests that check what was
    // asked and not just how often.
    QStringList salesTargets() const {
        QStringList out;
        for (const auto& r : stub->requestsTo("GET", "/sales")) out << QString::fromStdString(r.target);
        return out;
    }

    // The tab mounted; its first load done (and the select it starts).
    struct Tab {
        // Declared before toasts, so it is destroyed after it: the toast log is built on w.root
        // and must not outlive it.
        support::NoticeWindow w;
        std::unique_ptr<support::ToastLog> toasts;
        PosReceipts* view = nullptr;
        // How often the view called its second constructor argument, the callback behind the
        // return button.
        int returns = 0;
        Tab() {
            view = new PosReceipts({}, [this] { ++returns; });
            w.mount(view, 1280, 736);
            toasts = std::make_unique<support::ToastLog>(&w.root);
        }
        PosReceiptsState* st() const { return view->state(); }
        // No load is running, and either nothing is selected or the receipt on view belongs to the
        // selected sale. With no selection it holds without a receipt, so tests that need one also
        // check detail(). After a failed select it stays false, because the old receipt remains;
        // such tests wait for something else.
        bool settled() const { return !st()->loading() && (!st()->selectedId() || (st()->detail() && st()->detail()->id() == *st()->selectedId())); }
        QStringList titles() const {
            QStringList out;
            for (const auto& t : toasts->shown) out << t.title;
            return out;
        }
    };
    // The search typed, then the wait over.
    void search(Tab& t, const QString& s) {
        t.st()->setSearch(s);
        // The manual clock is moved by exactly the wait and the check is called by hand, so a
        // search costs no real time and does not depend on a timer firing.
        clock_::advance(PosReceiptsState::kDebounceMs);
        t.st()->checkDebounce();
    }

private slots:
    // Runs before each test function and each of its data rows, so changes to routes, rows or
    // details do not carry over.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        I18n::setLang("uz");
        // From here time stands still until a test advances it, which lets typingWaitsForAPause
        // check the wait to the millisecond.
        clock_::setManual(1'800'000'000'000, 1'000'000);
        // Sale 5 comes first, so a fresh tab selects it. Sale 4 is the only one with a refund, so
        // the "returned" tab starts with one row. By index, tapRow(1) means sale 4 and tapRow(2)
        // sale 3.
        setRows(Json::array({saleRow(5, 20000), saleRow(4, 100000, 30000, "card"), saleRow(3, 7000, 0, "debt")}));
        details.clear();
        // 7 and 8 are not in the default list; staleLoadChangesNothing lists them, and the select
        // that follows needs their receipts.
        for (int64_t id : {3, 4, 5, 7, 8}) details[id] = saleDetail(id);
        sentFor.clear();
        deliver = true;
        prints = 0;
        stub->on("GET", "/sales", [this](const support::RecordedRequest&) {
            std::lock_guard lock(mu);
            return support::StubReply::json(rows);
        });
        stub->on("GET", "^/sales/(\\d+)$", [this](const support::RecordedRequest& r) {
            std::lock_guard lock(mu);
            // "/sales/" is seven characters long, so "/sales/42" leaves "42". The route's pattern
            // lets nothing but digits through to stoll.
            const int64_t id = std::stoll(r.path.substr(7));
            const auto it = details.find(id);
            if (it == details.end()) return support::StubReply::json({{"error", "not_found"}, {"message", "Savdo topilmadi"}}, 404);
            return support::StubReply::json(it->second);
        });
        // A static hook shared by all tabs, so it is set again for each test and emptied in
        // cleanup(). While it is empty, a send goes to the service, as the whole-desk test shows.
        PosReceiptsState::sender_ = [this](QWidget*, int64_t id) -> QCoro::Task<bool> {
            sentFor << id;
            co_return deliver;
        };
        // Counts the print calls and reports success, so no test needs a printer.
        PosReceiptsState::printer_ = [this](ReceiptData) -> QCoro::Task<bool> {
            ++prints;
            co_return true;
        };
    }
    // Runs after a failed test too. A failing QVERIFY leaves its test at once, so lite mode and
    // the manual animation clock must be undone here, even though pressedRowShrinks also resets
    // them at its end. The two hooks hold this object and are static, so they are emptied as well.
    void cleanup() {
        Perf::setLite(false);
        anim::AnimClock::setManual(false);
        PosReceiptsState::sender_ = {};
        PosReceiptsState::printer_ = {};
        clock_::reset();
        stopService(50);
    }

    // ---- the search ------------------------------------------------------------------------

    void queryForms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");
        // The first # is taken out and the blanks around the text are trimmed: "  #1042 " becomes
        // 1042. In "##7" the second # survives and is encoded as %23. When nothing is left, q is
        // omitted and not sent empty.
        QTest::newRow("a receipt number between spaces") << "  #1042 " << "/sales?limit=60&q=1042";
        QTest::newRow("the first # wherever it stands") << "a#b" << "/sales?limit=60&q=ab";
        QTest::newRow("only the first #") << "##7" << "/sales?limit=60&q=%237";
        QTest::newRow("emptied: no q") << "" << "/sales?limit=60";
        QTest::newRow("blanks only: no q") << "   " << "/sales?limit=60";
        QTest::newRow("words encoded") << "Non sut" << "/sales?limit=60&q=Non+sut";
    }
    void queryForms() {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        // The first load carries no q. Clearing the log afterwards lets the count below start from
        // zero for the search alone.
        QCOMPARE(salesTargets(), QStringList{"/sales?limit=60"});
        stub->clearRequests();
        search(t, typed);
        // The row with empty text sets "" on a search that is already empty and still expects one
        // request: setting the same text starts the wait as well.
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales") == 1 && !t.st()->loading(); }, 3000));
        QCOMPARE(salesTargets(), QStringList{target});
    }

    // Shows that a new text restarts the wait. "12" is typed at 0 ms and "123" at 100 ms; at 399
    // ms the first text is older than 300 ms but the second is only 299 ms old, so nothing may be
    // asked yet.
    void typingWaitsForAPause() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        stub->clearRequests();
        t.st()->setSearch("12");
        clock_::advance(100);
        t.st()->checkDebounce();
        t.st()->setSearch("123");
        clock_::advance(299);
        t.st()->checkDebounce();
        QVERIFY(t.st()->debouncePending());
        // Real time for a request sent too early to reach the stub; without it the zero below
        // would prove little.
        support::spinFor(30);
        QCOMPARE(count("GET", "/sales"), size_t(0));
        // The last millisecond makes it exactly 300 since "123" was typed: the wait is over at the
        // limit, not one past it.
        clock_::advance(1);
        t.st()->checkDebounce();
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales") == 1; }, 3000));
        // Gives a second request, for the abandoned "12", the chance to show up before the list is
        // compared.
        support::spinFor(30);
        QCOMPARE(salesTargets(), QStringList{"/sales?limit=60&q=123"});
        // Typed and emptied again: it waits as well, then asks without a query.
        t.st()->setSearch("");
        QCOMPARE(count("GET", "/sales"), size_t(1));
        clock_::advance(300);
        t.st()->checkDebounce();
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales") == 2; }, 3000));
        QCOMPARE(salesTargets().last(), QStringLiteral("/sales?limit=60"));
        // The field drives the same state.
        named<QLineEdit>(t.view, "posReceiptsField")->setText("#5");
        QCOMPARE(t.st()->search(), QStringLiteral("#5"));
        QVERIFY(t.st()->debouncePending());
    }

    // Two searches overlap and the older answer comes last. The late row 99 must not replace the
    // rows, move the selection or touch the loading flag.
    void staleLoadChangesNothing() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        // The answer is kept back until the returned flag is set to true, which lets the test
        // choose the order in which answers arrive.
        auto release = support::holdRoute(*stub, "GET", "/sales", Json::array({saleRow(99, 1)}));
        search(t, "eski");
        // The held request must have reached the stub before the route is replaced below;
        // otherwise it could be answered by the new route and nothing would be stale.
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales") == 2; }, 3000));
        stub->on("GET", "/sales", [](const support::RecordedRequest&) {
            return support::StubReply::json(Json::array({saleRow(8, 8000), saleRow(7, 7000)}));
        });
        search(t, "yangi");
        QVERIFY(support::spinUntil([&] { return t.st()->rows().size() == 2 && t.settled(); }, 3000));
        *release = true;
        // Time for the late answer to arrive and be dropped; the checks after it would pass too
        // early without it.
        support::spinFor(200);
        QCOMPARE(t.st()->rows().size(), qsizetype(2));
        QCOMPARE(t.st()->rows()[0].id(), int64_t(8));
        QCOMPARE(*t.st()->selectedId(), int64_t(8));
        QVERIFY(!t.st()->loading());
    }

    // The same race for receipts: sale 4 is asked first and answered last, after sale 3 is on
    // view. The receipt, the selection and the title must all stay with sale 3.
    void staleSelectChangesNothing() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        QCOMPARE(t.st()->detail()->id(), int64_t(5));
        auto release = support::holdRoute(*stub, "GET", "/sales/4", saleDetail(4));
        t.view->tapRow(1);
        // The highlight moves at once; the receipt before stays until the new one comes.
        QCOMPARE(*t.st()->selectedId(), int64_t(4));
        QCOMPARE(t.st()->detail()->id(), int64_t(5));
        // Sale 4's request must be on its way before the next tap, so that its answer is the one
        // that comes late.
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales/4") == 1; }, 3000));
        t.view->tapRow(2);
        QVERIFY(support::spinUntil([&] { return t.st()->detail()->id() == 3; }, 3000));
        *release = true;
        support::spinFor(200);
        QCOMPARE(t.st()->detail()->id(), int64_t(3));
        QCOMPARE(*t.st()->selectedId(), int64_t(3));
        QCOMPARE(text(t.view, "posReceiptTitle"), QStringLiteral("Chek #3"));
    }

    // A failed load keeps the rows and a failed select keeps the receipt, and both show the same
    // "loadFailed" title, hence the running count of 1 and then 2.
    void failedLoadsAndSelects() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        stub->onJson("GET", "/sales", {{"error", "server"}, {"message", "Xatolik"}}, 500);
        search(t, "x");
        QVERIFY(support::spinUntil([&] { return !t.st()->loading() && count("GET", "/sales") == 2; }, 3000));
        // The loading flag may clear before the toast is shown, and a doubled toast needs time to
        // appear too.
        support::spinFor(50);
        // The rows stay, the load's failure is told.
        QCOMPARE(t.st()->rows().size(), qsizetype(3));
        QCOMPARE(t.titles().count(i18n::t("loadFailed")), 1);
        stub->onJson("GET", "/sales/4", {{"error", "server"}, {"message", "Xatolik"}}, 500);
        t.view->tapRow(1);
        // The toast is the sign to wait for: the selection is on sale 4 and the receipt is still
        // sale 5, so settled() would not become true here.
        QVERIFY(support::spinUntil([&] { return t.titles().count(i18n::t("loadFailed")) == 2; }, 3000));
        QCOMPARE(*t.st()->selectedId(), int64_t(4));
        QCOMPARE(t.st()->detail()->id(), int64_t(5));
    }

    // ---- the table ---------------------------------------------------------------------------

    void rowCells_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<int>("positions");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<double>("net");
        // Items are split at commas and blank parts are not counted: "Non, Sut,, " has four parts
        // and two positions. The customer's name is trimmed.
        QTest::newRow("cash, two names, an empty and a blank part")
            << saleRow(1, 20000, 0, "cash", "Non, Sut,, ", "  Malika opa ") << "Malika opa" << 2 << "Naqd" << "ok" << 20000.0;
        QTest::newRow("card without customer") << saleRow(2, 14000, 0, "card", "Coca-Cola") << "Mijozsiz" << 1 << "Karta"
                                               << "accent" << 14000.0;
        // A name of blanks alone is treated like no customer.
        QTest::newRow("debt, blank customer") << saleRow(3, 7000, 0, "debt", "Un", "   ") << "Mijozsiz" << 1 << "Qarz"
                                              << "warn" << 7000.0;
        // "mixed" is none of cash, card or debt and falls through to the split label with the
        // neutral tone; the array in the malformed row ends there too.
        QTest::newRow("split payment") << saleRow(4, 9000, 0, "mixed") << "Mijozsiz" << 2 << "Bo'lib" << "neutral" << 9000.0;
        QTest::newRow("items absent") << Json{{"id", 5}, {"total", 1000}, {"payment_type", "cash"}} << "Mijozsiz" << 0
                                      << "Naqd" << "ok" << 1000.0;
        // A refund wins over the payment type: the card sale shows the red chip instead of
        // "Karta", and the total is net, 100000 - 30000 = 70000.
        QTest::newRow("part returned: red chip, net total") << saleRow(6, 100000, 30000, "card") << "Mijozsiz" << 2
                                                            << "qisman qaytarilgan" << "bad" << 70000.0;
        // Numbers in text fields are read as text, so the customer is "7" and items 42 is one
        // position. A total that is not a number counts as 0, and so does a null refund.
        QTest::newRow("malformed values") << Json{{"id", "x"}, {"total", "ko'p"}, {"returned", nullptr}, {"items", 42},
                                                  {"customer_name", 7}, {"payment_type", Json::array()}}
                                          << "7" << 1 << "Bo'lib" << "neutral" << 0.0;
    }
    void rowCells() {
        QFETCH(Json, row);
        QFETCH(QString, customer);
        QFETCH(int, positions);
        QFETCH(QString, chip);
        QFETCH(QString, tone);
        QFETCH(double, net);
        const SaleRow r(row);
        QCOMPARE(PosReceiptsState::customerOf(r), customer);
        QCOMPARE(PosReceiptsState::positions(r), positions);
        QCOMPARE(PosReceiptsState::chipText(r), chip);
        QCOMPARE(PosReceiptsState::chipTone(r), tone);
        QCOMPARE(PosReceiptsState::netTotal(r), net);
        // Painted without a crash, whatever the row holds.
        setRows(Json::array({row}));
        Tab t;
        // Waits for the list alone. Rows with ids 1, 2 and 6 have no receipt in details, so their
        // select is answered with 404 and settled() would never hold.
        QVERIFY(support::spinUntil([&] { return !t.st()->loading(); }, 3000));
        QCOMPARE(t.view->model()->rowCount(), 1);
        // grab() paints the viewport at once, so the row is really drawn inside the test and not
        // at some later repaint.
        t.view->table()->viewport()->grab();
    }

    void cellWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("cells");
        // 16 px at both ends and 10 px between cells: 90 + 328 + 150 + 130 + 130 = 828, plus 4 x
        // 10 and 2 x 16, makes 900.
        QTest::newRow("desk") << 900 << QList<int>{90, 328, 150, 130, 130};
        // The dropped time cell gives up its gap as well: 64 + 88 + 100 + 86 = 338, plus three
        // gaps and 32 px at the ends, makes 400.
        QTest::newRow("narrow: no time, the rest shrink") << 400 << QList<int>{64, 88, 100, 0, 86};
        // 300 - 32 - 30 leaves 238. The second cell takes 80 and the other 158 are shared in the
        // ratio 64 : 100 : 86, so each shrinks by 158/250: 40.4, 63.2 and 54.4, compared here
        // after rounding.
        QTest::newRow("narrower: the fixed cells give way") << 300 << QList<int>{40, 80, 63, 0, 54};
    }
    void cellWidths() {
        QFETCH(int, width);
        QFETCH(QList<int>, cells);
        const QList<QRectF> c = posReceiptCells(QRectF(0, 0, width, 56));
        QList<int> widths;
        for (const QRectF& r : c) widths << qRound(r.width());
        QCOMPARE(widths, cells);
        QCOMPARE(c[0].left(), 16.0);
        QCOMPARE(c[1].left() - c[0].right(), 10.0);
    }

    // ---- the receipt ---------------------------------------------------------------------------

    void receiptTotals_data() {
        QTest::addColumn<Json>("items");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("returnedText");  // empty: no returned row
        QTest::addColumn<QString>("jami");
        QTest::addColumn<QStringList>("lineSums");
        // One "Non" came back: 1 x 5000 is the returned row, and 13000 - 5000 = 8000 is left. The
        // line sums keep the quantities sold, so "Non" still shows 10 000.
        QTest::newRow("one of two returned")
            << Json::array({{{"name", "Non"}, {"qty", 2}, {"price", 5000}, {"returned_qty", 1}},
                            {{"name", "Sut"}, {"qty", 1}, {"price", 3000}, {"returned_qty", 0}}})
            << 13000.0 << "\u22125 000" << "8 000 so'm" << QStringList{"10 000", "3 000"};
        QTest::newRow("nothing returned") << Json::array({{{"name", "Non"}, {"qty", 3}, {"price", 4000}}}) << 12000.0 << ""
                                          << "12 000 so'm" << QStringList{"12 000"};
        // The lines are 0.5 x 4001 = 2000.5, shown as 2 001, and 1.5 x 333 = 499.5, shown as 500.
        // Returned is 1000.25 + 166.5 = 1166.75, shown as 1 167, and 2501 - 1166.75 = 1334.25
        // becomes 1 334. The 2501 comes from the receipt's own total, not from adding up the
        // lines.
        QTest::newRow("halves away from zero, returned summed unrounded")
            << Json::array({{{"name", "Guruch"}, {"qty", 0.5}, {"price", 4001}, {"returned_qty", 0.25}},
                            {{"name", "Shakar"}, {"qty", 1.5}, {"price", 333}, {"returned_qty", 0.5}}})
            << 2501.0 << "\u22121 167" << "1 334 so'm" << QStringList{"2 001", "500"};
        // Entries that are not objects are left out. The object with an unreadable quantity stays
        // as a line with the sum 0, so one sum is expected from three entries.
        QTest::newRow("malformed lines") << Json::array({"Non", {{"qty", "x"}}, nullptr}) << 500.0 << "" << "500 so'm"
                                         << QStringList{"0"};
    }
    void receiptTotals() {
        QFETCH(Json, items);
        QFETCH(double, total);
        QFETCH(QString, returnedText);
        QFETCH(QString, jami);
        QFETCH(QStringList, lineSums);
        // Set before the tab is mounted: sale 5 is the first row, so its receipt is fetched right
        // after the first load.
        details[5] = saleDetail(5, {{"items", items}, {"total", total}});
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail(); }, 3000));
        QCOMPARE(text(t.view, "posReceiptReturnedValue"), returnedText.isEmpty() ? QStringLiteral("<none>") : returnedText);
        QCOMPARE(text(t.view, "posReceiptTotalValue"), jami);
        QStringList sums;
        for (const SaleItem& it : t.st()->detail()->items()) sums << i18n::group(PosReceiptsState::lineSum(it));
        QCOMPARE(sums, lineSums);
        QCOMPARE(text(t.view, "posReceiptPay"), QStringLiteral("To'lov: Naqd"));
    }

    void sellerAndCustomer_data() {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QString>("line");
        QTest::newRow("seller and customer") << Json::object() << "Sotuvchi: Dilnoza Yusupova · Malika opa";
        // The owner's own sales carry no seller: never the cashier at the desk now.
        QTest::newRow("no seller: the owner") << Json{{"seller", nullptr}} << "Sotuvchi: " + i18n::t("staffOwner") + " · Malika opa";
        // A seller name of blanks counts as no seller and an empty customer name as no customer;
        // both fall back to their default words.
        QTest::newRow("blank seller name, blank customer") << Json{{"seller", {{"name", " "}}}, {"customer", {{"name", ""}}}}
                                                           << "Sotuvchi: " + i18n::t("staffOwner") + " · Mijozsiz";
        // The name is read from an object alone; a bare string is not taken for the name.
        QTest::newRow("customer not an object") << Json{{"customer", "Malika"}} << "Sotuvchi: Dilnoza Yusupova · Mijozsiz";
    }
    void sellerAndCustomer() {
        QFETCH(Json, extra);
        QFETCH(QString, line);
        // Someone is signed in at the desk on purpose: a seller line that fell back to the session
        // would show Sardor Aliyev, whom no row expects.
        Session::updateShop({{"id", 1}, {"name", "Baraka"}, {"employee", {{"id", 5}, {"name", "Sardor Aliyev"}}}});
        details[5] = saleDetail(5, extra);
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail(); }, 3000));
        QCOMPARE(text(t.view, "posReceiptWho"), line);
    }

    void selectionAfterReload() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        // Starts from the second row, so that keeping the selection cannot be confused with
        // selecting the first row again.
        t.view->tapRow(1);
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail()->id() == 4; }, 3000));
        stub->clearRequests();
        // Still listed: nothing is fetched again.
        setRows(Json::array({saleRow(9, 1000), saleRow(4, 100000, 30000)}));
        search(t, "a");
        QVERIFY(support::spinUntil([&] { return t.st()->rows().size() == 2 && !t.st()->loading(); }, 3000));
        support::spinFor(100);
        // Neither the kept sale nor the new first row is asked for: a reload that still lists the
        // selection starts no select at all.
        QCOMPARE(count("GET", "/sales/4") + count("GET", "/sales/9"), size_t(0));
        QCOMPARE(*t.st()->selectedId(), int64_t(4));
        // Gone from the list: the first row is selected.
        details[9] = saleDetail(9);
        setRows(Json::array({saleRow(9, 1000), saleRow(3, 7000)}));
        search(t, "b");
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail()->id() == 9; }, 3000));
        // An empty answer keeps the selection and the receipt.
        setRows(Json::array());
        search(t, "c");
        QVERIFY(support::spinUntil([&] { return t.st()->rows().isEmpty() && !t.st()->loading(); }, 3000));
        QCOMPARE(*t.st()->selectedId(), int64_t(9));
        QCOMPARE(t.st()->detail()->id(), int64_t(9));
        QVERIFY(named(t.view, "posReceiptsEmpty"));
    }

    // A pressed row shrinks to 0.99 over its press time and grows back on
    // release, the tap still selecting it; lite mode makes it a jump.
    void pressedRowShrinks_data() {
        QTest::addColumn<bool>("lite");
        QTest::newRow("moving") << false;
        QTest::newRow("lite mode") << true;
    }
    void pressedRowShrinks() {
        QFETCH(bool, lite);
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.view->table()->model()->rowCount() == 3; }, 3000));
        QListView* table = t.view->table();
        const QModelIndex second = table->model()->index(1, 0);
        // Waits for the layout: until the row has its real height, the centre computed below could
        // miss it.
        QVERIFY(support::spinUntil([&] { return table->visualRect(second).height() == PosReceipts::kRowHeight; }, 3000));
        const QPoint at = table->visualRect(second).center();
        // Taken over after the tab has settled; from here the press animation moves only by the
        // steps below.
        anim::AnimClock::setManual(true);
        Perf::setLite(lite);
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(t.view->pressedRow(), 1);
        QCOMPARE(t.view->rowScale(0), 1.0);
        if (!lite) {
            QCOMPARE(t.view->rowScale(1), 1.0);
            // 90 ms lands midway, strictly between full size and the pressed scale; 100 ms more
            // takes the animation past its end.
            anim::AnimClock::advance(90);
            QVERIFY(t.view->rowScale(1) < 1.0 && t.view->rowScale(1) > PosReceipts::kPressedScale);
            anim::AnimClock::advance(100);
        }
        QCOMPARE(t.view->rowScale(1), PosReceipts::kPressedScale);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(t.view->pressedRow(), -1);
        if (!lite) {
            anim::AnimClock::advance(200);
        }
        QCOMPARE(t.view->rowScale(1), 1.0);
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail()->id() == 4; }, 3000));
        Perf::setLite(false);
        anim::AnimClock::setManual(false);
    }

    void returnedTab() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        stub->clearRequests();
        // The tab filters the rows already loaded to those with a refund and selects the first of
        // them, here sale 4.
        t.st()->tapTab(true);
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail()->id() == 4; }, 3000));
        QCOMPARE(t.st()->list().size(), qsizetype(1));
        QCOMPARE(t.view->model()->rowCount(), 1);
        // A tap on the active tab selects its first row again.
        t.view->tapRow(0);
        t.st()->tapTab(true);
        // Three fetches of the same receipt: the switch to the tab, the tap on the row and the tap
        // on the active tab. Selecting a sale that is already selected asks for it again.
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales/4") == 3; }, 3000));
        // Back on all sales: the first one.
        t.st()->tapTab(false);
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail()->id() == 5; }, 3000));
        // No sale with a refund: the table says so, the receipt stays.
        setRows(Json::array({saleRow(5, 20000), saleRow(3, 7000)}));
        // Loaded while all sales are shown: sale 5 is still listed and stays selected, so the
        // empty "returned" tab has a receipt to keep.
        search(t, "n");
        QVERIFY(support::spinUntil([&] { return t.st()->rows().size() == 2 && !t.st()->loading(); }, 3000));
        t.st()->tapTab(true);
        QVERIFY(t.st()->list().isEmpty());
        QVERIFY(named(t.view, "posReceiptsEmpty"));
        QVERIFY(!named(t.view, "posReceiptsRows"));
        QCOMPARE(t.st()->detail()->id(), int64_t(5));
        QCOMPARE(text(t.view, "posReceiptTitle"), QStringLiteral("Chek #5"));
        // The switch slides over in 180 ms and reads the state.
        clock_::advance(PosReceiptsTabs::kSlideMs + 20);
        QVERIFY(support::spinUntil([&] { return t.view->tabs()->position() == 1.0; }, 1000));
    }

    void loadingStates() {
        // Held before the tab is built, because its very first load has to be caught unanswered.
        auto release = support::holdRoute(*stub, "GET", "/sales", Json::array({saleRow(5, 20000)}));
        Tab t;
        // The first load with no rows: spinners in the table and the receipt panel.
        QVERIFY(named(t.view, "posReceiptsLoading"));
        QVERIFY(named(t.view, "posReceiptsPanelLoading"));
        QVERIFY(!named(t.view, "posReceiptsEmpty"));
        // Print and send do nothing without a receipt; the return button works.
        named<PosButton>(t.view, "posReceiptsPrint")->tapper()->tap();
        named<PosButton>(t.view, "posReceiptsSend")->tapper()->tap();
        click(named(t.view, "posReceiptsReturn"));
        QCOMPARE(t.returns, 1);
        *release = true;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail(); }, 3000));
        QVERIFY(!named(t.view, "posReceiptsLoading"));
        // A later load keeps the rows on view.
        auto again = support::holdRoute(*stub, "GET", "/sales", Json::array({saleRow(5, 20000)}));
        search(t, "z");
        // True straight after the search, since checkDebounce() starts the load itself; the held
        // answer keeps it that way for the checks on the rows.
        QVERIFY(t.st()->loading());
        QVERIFY(named(t.view, "posReceiptsRows"));
        QVERIFY(!named(t.view, "posReceiptsLoading"));
        *again = true;
        QVERIFY(support::spinUntil([&] { return !t.st()->loading(); }, 3000));
        // Checked last, so that a print or send wrongly started by the early taps has had time to
        // run.
        QCOMPARE(prints, 0);
        QVERIFY(sentFor.isEmpty());
    }

    // ---- print and send ---------------------------------------------------------------------------

    void sentOnlyWhenDelivered_data() {
        QTest::addColumn<bool>("delivered");
        QTest::newRow("delivered") << true;
        QTest::newRow("not delivered") << false;
    }
    void sentOnlyWhenDelivered() {
        QFETCH(bool, delivered);
        deliver = delivered;
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail(); }, 3000));
        // Looks the button up anew at each call, so the label is read from the one on view at that
        // moment.
        auto sendLabel = [&] { return named<PosButton>(t.view, "posReceiptsSend")->label()->text(); };
        QCOMPARE(sendLabel(), QStringLiteral("Chek yuborish"));
        named<PosButton>(t.view, "posReceiptsSend")->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return sentFor.size() == 1; }, 3000));
        // The sender notes the id before it answers, so the result still needs a moment to reach
        // the mark and the label.
        support::spinFor(30);
        QCOMPARE(sentFor, QList<int64_t>{5});
        QCOMPARE(t.st()->sent(), delivered);
        QCOMPARE(sendLabel(), delivered ? QStringLiteral("Yuborildi") : QStringLiteral("Chek yuborish"));
        // Another sale clears the mark.
        t.view->tapRow(2);
        // The mark goes with the tap itself, before the new receipt has come.
        QVERIFY(!t.st()->sent());
        QVERIFY(support::spinUntil([&] { return t.settled(); }, 3000));
        QCOMPARE(sendLabel(), QStringLiteral("Chek yuborish"));
    }

    // The answer to a send belongs to the sale it was started for: sale 5's send ends while sale 4
    // is on view and must not mark sale 4.
    void sendForASaleLeftMeanwhile() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail(); }, 3000));
        auto gate = std::make_shared<bool>(false);
        // A coroutine made from a lambda reads its captures from the lambda object, not from its
        // own frame, so that object has to live until the loop ends. Opening the gate and spinning
        // lets it finish before cleanup() empties the hook.
        PosReceiptsState::sender_ = [gate](QWidget*, int64_t) -> QCoro::Task<bool> {
            while (!*gate) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return true;
        };
        named<PosButton>(t.view, "posReceiptsSend")->tapper()->tap();
        t.view->tapRow(1);
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail()->id() == 4; }, 3000));
        *gate = true;
        support::spinFor(50);
        // Sale 5 was sent; sale 4 on view was not.
        QVERIFY(!t.st()->sent());
    }

    void printHandsTheReceiptOver() {
        Tab t;
        QVERIFY(support::spinUntil([&] { return t.settled() && t.st()->detail(); }, 3000));
        auto* print = named<PosButton>(t.view, "posReceiptsPrint");
        QVERIFY(print->hasSheen());
        print->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return prints == 1; }, 3000));
        // A failure that reaches the tab is told with the default title.
        PosReceiptsState::printer_ = [](ReceiptData) -> QCoro::Task<bool> {
            // The co_return after it is never reached, but it makes the lambda a coroutine: the
            // exception then travels inside the task and surfaces when that is awaited, not at the
            // call.
            throw std::runtime_error("Printer band");
            co_return false;
        };
        named<PosButton>(t.view, "posReceiptsPrint")->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return !t.toasts->shown.isEmpty(); }, 3000));
        QCOMPARE(t.toasts->shown.last().subtitle, QStringLiteral("Printer band"));
    }

    // Broken lists and broken receipts go through loading, selecting, filtering and painting.
    // Beyond the end of the load nothing is compared: getting through without a crash is the test.
    void malformedAnswersNeverCrash_data() {
        QTest::addColumn<Json>("list");
        QTest::addColumn<Json>("detail");
        QTest::newRow("list is an object") << Json{{"items", 1}} << saleDetail(5);
        QTest::newRow("rows of wrong types") << Json::array({1, "x", nullptr, saleRow(5, 1)}) << saleDetail(5);
        QTest::newRow("detail of wrong types")
            << Json::array({saleRow(5, 1)})
            << Json{{"id", "5"}, {"items", "Non"}, {"total", nullptr}, {"seller", 3}, {"created_at", 12}};
        QTest::newRow("detail is a list") << Json::array({saleRow(5, 1)}) << Json::array({1, 2});
    }
    void malformedAnswersNeverCrash() {
        QFETCH(Json, list);
        QFETCH(Json, detail);
        setRows(list);
        details[5] = detail;
        Tab t;
        QVERIFY(support::spinUntil([&] { return !t.st()->loading(); }, 3000));
        // A fixed wait instead of settled(), since a receipt without a usable id may never match
        // the selected sale.
        support::spinFor(100);
        t.view->grab();
        // Going to "returned" and back runs the filter and the first-row select over the broken
        // rows before the second paint.
        t.st()->tapTab(true);
        t.st()->tapTab(false);
        support::spinFor(50);
        t.view->grab();
    }

    // ---- the whole desk ---------------------------------------------------------------------------

    // The demo shop at the desk: a receipt found by its number, sent and printed; then the
    // return by scan from the receipts tab, a code through the wedge, the return recorded.
    void deskFindsSendsPrintsAndReturns() {
        // With the hook empty the send goes to the service, which is why a POST to
        // /sales/5261/receipt is expected below. The counting printer from init() stays in place.
        PosReceiptsState::sender_ = {};
        // The stub from init() with its default routes goes away before the demo shop's service
        // starts.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        // Real time again: here nobody calls checkDebounce(), so the search's wait has to run out
        // by itself after the typing.
        clock_::reset();
        PosStart::tab = PosTab::receipts;
        support::NoticeWindow w;
        auto* shell = new PosShell;
        w.mount(shell, 1280, 800);
        support::ToastLog toasts(&w.root);
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        // The start tab is static, so it is set back once the shell is mounted; otherwise shells
        // built later would open on the receipts.
        PosStart::tab = PosTab::kassa;
        auto* tab = named<PosReceipts>(shell, "posScreen-receipts");
        QVERIFY(tab);
        QVERIFY(support::spinUntil([&] { return !tab->state()->loading() && tab->state()->detail(); }, 5000));

        QTest::keyClicks(named<QLineEdit>(shell, "posReceiptsField"), "#5261");
        // Looks for the target among the requests instead of comparing the whole list: a slow run
        // of keys may send a partial number first.
        QVERIFY(support::spinUntil([&] {
            return salesTargets().contains("/sales?limit=60&q=5261") && !tab->state()->loading() && tab->state()->detail() &&
                   tab->state()->detail()->id() == 5261;
        }, 5000));
        QCOMPARE(tab->model()->rowCount(), 1);
        QCOMPARE(text(shell, "posReceiptTitle"), QStringLiteral("Chek #5261"));
        QCOMPARE(text(shell, "posReceiptTotalValue"), QStringLiteral("48 000 so'm"));
        QVERIFY(count("GET", "/sales/5261") >= 1);

        named<PosButton>(shell, "posReceiptsSend")->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return count("POST", "/sales/5261/receipt") == 1; }, 5000));
        named<PosButton>(shell, "posReceiptsPrint")->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return prints == 1; }, 3000));

        click(named(shell, "posReceiptsReturn"));
        QCOMPARE(shell->state()->mode(), std::optional<QString>("return"));
        auto* ret = named<PosReturn>(shell, "posScreen-return");
        QVERIFY(ret);
        QVERIFY(named(shell, "posReturnPrompt"));
        // The clock stands still during the scan, so real time between the key events does not
        // count, however slow the machine; it keeps the current date and is released right after.
        clock_::setManual(clock_::nowMs(), 1'000'000);
        shell->activateWindow();
        shell->setFocus();
        support::wedgeScan("4780050000016");
        clock_::reset();
        QVERIFY(support::spinUntil([&] { return ret->state()->data() && !ret->state()->looking(); }, 5000));
        const auto lookups = stub->requestsTo("GET", "/returns/lookup");
        QCOMPARE(int(lookups.size()), 1);
        QCOMPARE(QString::fromStdString(lookups[0].target), QStringLiteral("/returns/lookup?code=4780050000016"));
        QCOMPARE(ret->state()->candidates().size(), qsizetype(3));
        QCOMPARE(text(shell, "posReturnSale"), QStringLiteral("Sotuv #5261"));
        click(named(shell, "posReturnPlus"));
        QCOMPARE(ret->state()->qty(), 2.0);
        click(named(shell, "posReturnReason-2"));
        named<PosButton>(shell, "posReturnSubmit")->tapper()->tap();
        QVERIFY(support::spinUntil([&] { return ret->state()->doneCount() == 1 && !ret->state()->saving(); }, 5000));
        const auto posts = stub->requestsTo("POST", "/sales/5261/returns");
        QCOMPARE(int(posts.size()), 1);
        // Compared as text, so the order of the keys and the form 2.0 are part of what is checked.
        // Both pieces go back in one line, with the reason picked by its button.
        QCOMPARE(QString::fromStdString(posts[0].body),
                 QStringLiteral(R"({"items":[{"sale_item_id":52611,"qty":2.0}],"reason":"Yoqmadi","refund_type":"cash"})"));
        // The whole receipt of 48 000 is returned, which leaves nothing of sale 5261 to offer and
        // takes the candidates from three to two in the look-up at the end.
        QCOMPARE(ret->state()->doneSum(), 48000.0);
        QCOMPARE(text(shell, "posReturnCount"), QStringLiteral("1"));
        QCOMPARE(text(shell, "posReturnSum"), QStringLiteral(" · 48 000 so'm"));
        // After a recorded return the screen is back at its prompt, ready for the next code.
        QVERIFY(named(shell, "posReturnPrompt"));
        QCOMPARE(toasts.shown.last().title, i18n::t("returnDone"));
        // Nothing left of that sale: the next look-up offers the other two.
        support::await(ret->state()->lookup("4780050000016"));
        QCOMPARE(ret->state()->candidates().size(), qsizetype(2));
    }
};

// Supplies main() and runs the private slots as tests. The class is declared in a source file, so
// its generated moc code has to be included below it.
QTEST_MAIN(TstPosReceipts)
#include "tst_pos_receipts.moc"
