// The stocktake page against the stand-in service: the session load and its
// failure, typed counts and what the row then shows, the scan's order of
// resolution, mark and unmark failures, the finish (items, result view,
// skipped notice, failure, a mark still on its way), the restart sheet's
// field, answers and failures, and end to end from the stock screen at
// phone and desk widths.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/stocktake.h"
#include "screens/inventory/stocktake_restart.h"
#include "screens/inventory/stocktake_rows.h"
#include "screens/inventory/stocktake_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/toast.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// Builds a product as the service would send it. The selling price is derived, cost plus 1000, so
// the default cost of 3000 gives 4000. Without a barcode the key is left out altogether instead of
// being sent as null.
Json stRow(int64_t id, const char* name, double stock, const char* barcode = nullptr, double cost = 3000) {
    Json p = {{"id", id}, {"name", name}, {"stock", stock}, {"unit", "dona"}, {"cost_price", cost}, {"sell_price", cost + 1000}};
    if (barcode) p["barcode"] = barcode;
    return p;
}

// The shelf the tests measure against. A product stands at index id - 1, so stShelf()[1] is
// product 2, and the tests rely on that. Guruch has no barcode, so a scan can reach it just
// through the look-up. The book quantities add up to 129.5, which the money card's expected figure
// depends on, so changing a stock here changes figures further down.
QList<Product> stShelf() {
    return models::mapList<Product>(Json::array({stRow(1, "Non", 60, "4780000100013"), stRow(2, "Sut 1 l", 24, "4780012340017"),
                                                 stRow(3, "Shakar", 3, "4780030000012"), stRow(4, "Guruch", 42.5)}));
}

// The page as the first page of a navigator of the given width.
struct StWindow : support::NoticeWindow {
    // Declared before the page, so it is built first and already records when the page is created
    // and starts its session load.
    support::ToastLog toasts{&root};
    StocktakePage* page;
    // The page asks for the session without being told to, so a test must set the session's answer
    // before it builds this window. A later answer could miss that one request.
    StWindow(const QList<Product>& products, int width, int pending = 0) : page(new StocktakePage(products, pending)) {
        mount(page, width, 900);
    }
    QStringList titles() const {
        QStringList out;
        for (const support::ShownToast& t : toasts.shown) out << t.title + QStringLiteral(" | ") + t.subtitle;
        return out;
    }
    // Looks through the whole log, so it proves that a toast was shown at some time and not that
    // it is the latest. A null subtitle, the default, matches whatever the toast had; an empty but
    // non-null one matches just a toast with an empty subtitle.
    bool hasToast(const QString& title, const QString& subtitle = {}) const {
        for (const support::ShownToast& t : toasts.shown)
            if (t.title == title && (subtitle.isNull() || t.subtitle == subtitle)) return true;
        return false;
    }
    // The rectangle is in the viewport's coordinates, which is why the click goes to the viewport
    // and not to the list itself. An empty rectangle means there is nothing to hit, so the helper
    // records a failure and returns instead of clicking at a meaningless centre.
    void clickIn(const QRect& r) {
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(page->rows()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Types into a row's count field as the user does, then taps its confirm button.
    void typeAndConfirm(int64_t id, const QString& text) {
        clickIn(page->rows()->fieldRect(id));
        QLineEdit* e = page->rows()->editor();
        QVERIFY(e);
        // The list hands out one editor and one id for it, so this check makes sure the keys below
        // go to the wanted row. With an empty text no key is sent, but the confirm button is still
        // clicked, which is how a count without a number is tested.
        QCOMPARE(page->rows()->editingId(), std::optional<int64_t>(id));
        QTest::keyClicks(e, text);
        clickIn(page->rows()->confirmRect(id));
    }
};

// The parse result is dereferenced at once, so the recorded body has to be valid JSON. Tests that
// care about exact text compare the dump, which keeps the order of the fields and the form of the
// numbers, such as 2.0.
Json stBody(const support::RecordedRequest& r) { return *json::parse(QByteArray::fromStdString(r.body)); }

} // namespace

// Each test sets the stub service's answers, builds the page and works it by clicks and keys or
// directly through its state. Answers come back through the event loop, so a test waits for a
// condition before it checks. It then compares up to three things: the state, what the widgets
// show, and the requests the stub recorded. The recorded requests catch what the screen alone
// would hide, such as a mark sent twice or a count left out.
class TstStocktake : public QObject, support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> sent(const char* method, const char* path) const {
        return stub->requestsTo(method, path);
    }
    // Marks answered with what was sent, or the books' quantity without one.
    void answerMarks() {
        // The later answer for a route replaces the earlier one. A test can therefore set a
        // failure over this and call answerMarks again to bring the working answers back.
        stub->on("POST", "/inventory/mark", [](const support::RecordedRequest& r) {
            const Json b = r.json();
            Json out = {{"product_id", b["product_id"]}};
            // 7 is no product's book quantity on the shelf (60, 24, 3 and 42.5), so a mark of 7
            // can only have come from this answer and not from the page's own figures.
            out["actual"] = b.contains("actual") ? b["actual"] : Json(7);
            return support::StubReply::json(out);
        });
        stub->onJson("DELETE", "^/inventory/mark/\\d+$", {{"ok", true}});
    }
    // A total of 0 makes the progress figure fall back to the number of products on the shelf: one
    // mark then reads "1 / 4", while a total of 8 with two marks reads "2 / 8".
    void session(const Json& marks, int64_t total = 0) {
        stub->onJson("GET", "/inventory/session", {{"marks", marks}, {"total", total}});
    }

private slots:
    // Runs before each data row, not just once for each test function, so no row sees the marks or
    // answers of the one before. The service must be started before the answers are set on it. An
    // empty session and working marks are the defaults, which a test replaces before building its
    // window.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        answerMarks();
        session(Json::array());
    }
    // QtTest calls this even when a test left early on a failed check, so the service and the
    // clock do not carry over into the next test.
    void cleanup() {
        stopService(50);
        clock_::reset();
    }

    // --- loading and counting -----------------------------------------------------------------------

    void loadFailureStillCounts() {
        stub->onJson("GET", "/inventory/session", {{"error", "server"}, {"message", "Xato"}}, 500);
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.hasToast(i18n::t("loadFailed")); }));
        QVERIFY(w.page->state()->marks().isEmpty());
        // With no marks there is nothing to finish, so the button stays disabled until the first
        // count below succeeds.
        QVERIFY(!w.page->finishButton()->isEnabled());
        QCOMPARE(w.page->state()->total(), 0);
        // Goes straight to the state with product 2 and a count of 20, past the row's field. A
        // failed session load must not block counting: the mark is stored and the finish opens.
        QVERIFY(support::await(w.page->state()->mark(stShelf()[1], 20.0)));
        QCOMPARE(w.page->state()->marks().value(2), std::optional<double>(20));
        QVERIFY(w.page->finishButton()->isEnabled());
    }

    void sessionFillsTheView() {
        // A mark of a product the stock screen did not load counts, but no row shows it.
        session(Json::array({{{"product_id", 1}, {"actual", 58}}, {{"product_id", 99}, {"actual", 1}}}), 8);
        StWindow w(stShelf(), 390, 2);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 2; }));
        auto* progress = w.page->findChild<StocktakeProgress*>();
        // Both marks count here, the one of the unknown product 99 included: 2 of the session's
        // total of 8 is 25%.
        QCOMPARE(progress->figure(), QStringLiteral("2 / 8"));
        QCOMPARE(progress->percent(), QStringLiteral("25%"));
        // Product 1 is short, 58 counted against 60 on the books. Product 99 has no book quantity
        // on this shelf to compare with, so it adds nothing to this figure.
        QCOMPARE(progress->shortCount(), 1);
        QCOMPARE(w.page->state()->leftList().size(), 3);
        auto* pills = w.page->findChild<StocktakePillTabs*>();
        // Unlike the progress figure, the tabs count shelf products: four less the marked product
        // 1 leaves 3, and the done tab has 1 although two marks are held.
        QCOMPARE(pills->items()[0].count, 3);
        QCOMPARE(pills->items()[1].count, 1);
        QVERIFY(w.page->findChild<DsBanner*>());
        w.page->state()->setTab(QStringLiteral("done"));
        QCOMPARE(w.page->rows()->rowsModel()->rowCount(), 1);
        // The bottom bar: the scanner takes the free width, and the two buttons' bodies stand level.
        support::spinFor(50);
        DsButton* scan = w.page->scannerButton();
        DsButton* finish = w.page->finishButton();
        // A button's rectangle includes the room for its shadow, so that is taken off before
        // comparing. The rest is mapped into the window's coordinates, because positions inside
        // two different widgets cannot be compared directly.
        auto bodyOf = [&](DsButton* b) {
            const QRect body = b->rect().marginsRemoved(b->shadowRoom());
            return QRect(b->mapTo(&w.root, body.topLeft()), body.size());
        };
        QVERIFY(bodyOf(scan).width() > bodyOf(finish).width());
        QCOMPARE(bodyOf(scan).top(), bodyOf(finish).top());
        QCOMPARE(bodyOf(scan).height(), bodyOf(finish).height());
    }

    // A mark the server holds without a readable count is no count of 0: it
    // waits among those left, marked unreadable, and the finish leaves it out.
    void unreadableMarksWaitForACount_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void unreadableMarksWaitForACount() {
        QFETCH(int, width);
        // Two kinds of unreadable mark: product 3 has a text where the number belongs, and product
        // 2 has no count at all. Product 1 is the readable one to compare with.
        session(Json::array({{{"product_id", 1}, {"actual", 58}}, {{"product_id", 3}, {"actual", "ko-p"}}, {{"product_id", 2}}}));
        stub->onJson("POST", "/inventory/count", {{"items", Json::array()}});
        StWindow w(stShelf(), width);
        // Waiting for a rebuild after the first one, with nothing in flight, makes the checks
        // below read rows drawn from the session's answer and not the page's initial state.
        QVERIFY(support::spinUntil([&] { return w.page->rebuilds() > 1 && w.page->state()->inFlight() == 0; }));
        QCOMPARE(w.page->state()->marks().size(), 1);
        // Just the readable mark counts. The session's total is 0 here, so the 4 is the size of
        // the shelf.
        QCOMPARE(w.page->findChild<StocktakeProgress*>()->figure(), QStringLiteral("1 / 4"));
        QCOMPARE(w.page->state()->leftList().size(), 3);
        for (const int64_t id : {2, 3}) {
            const int row = w.page->rows()->rowOf(id);
            QVERIFY(row >= 0);
            // The rows are items of a model and not widgets with labels, so the test reads their
            // state from the accessible text.
            const QString said = w.page->rows()->rowsModel()->index(row).data(Qt::AccessibleTextRole).toString();
            QVERIFY2(said.contains(i18n::t("invUnreadable")), qPrintable(said));
        }
        // The counterexample: product 4 was not in the session at all, so it has the ordinary
        // status of an uncounted product and not the unreadable one.
        QVERIFY(w.page->rows()->rowsModel()->index(w.page->rows()->rowOf(4)).data(Qt::AccessibleTextRole).toString()
                    .contains(stocktake::status(std::nullopt, 42.5).label));
        // Counted again by typing, it goes with the finish; the other stays out.
        w.typeAndConfirm(3, QStringLiteral("2"));
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().contains(3); }));
        QTest::mouseClick(w.page->finishButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.page->state()->result().has_value(); }));
        // Product 2 is missing because its mark is still unreadable, and sending it as 0 would
        // write a count nobody made. Product 3 comes after product 1 because its readable count
        // was made later.
        QCOMPARE(QString::fromStdString(stBody(sent("POST", "/inventory/count").at(0)).dump()),
                 QStringLiteral(R"({"items":[{"product_id":1,"actual":58.0},{"product_id":3,"actual":2.0}]})"));
    }

    void confirmedCounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("shown");
        QTest::newRow("comma") << "1,5" << QByteArray(R"({"product_id":3,"actual":1.5})") << 1.5;
        // An empty field and a lone point differ. The empty field sends no count, so the mark
        // takes the figure from the answer, 7 here. The point is taken as a typed number and sent
        // as 0.0.
        QTest::newRow("empty takes the server's answer") << "" << QByteArray(R"({"product_id":3})") << 7.0;
        QTest::newRow("lone point") << "." << QByteArray(R"({"product_id":3,"actual":0.0})") << 0.0;
    }
    void confirmedCounts() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        QFETCH(double, shown);
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->rows()->rowOf(3) >= 0; }));
        w.typeAndConfirm(3, typed);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().contains(3); }));
        // Compared as raw bytes, so the order of the fields, the decimal point in place of the
        // typed comma, and the absence of "actual" for an empty field are all part of the check.
        QCOMPARE(QByteArray::fromStdString(sent("POST", "/inventory/mark").at(0).body), body);
        QCOMPARE(w.page->state()->marks().value(3), std::optional<double>(shown));
        QCOMPARE(w.page->rows()->rowOf(3), -1);  // left the left list
        // The text stays with the product for the page's life.
        QCOMPARE(w.page->state()->countText(3), typed);
    }

    void theEditorSurvivesOtherMarks() {
        // The scanner's listener takes keys typed within a few milliseconds of each other for one run:
        // the user's pauses between the bursts are made on a manual clock.
        support::ManualClock clock(clock_::nowMs());
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->rows()->rowOf(4) >= 0; }));
        w.clickIn(w.page->rows()->fieldRect(4));
        QTest::keyClicks(w.page->rows()->editor(), QStringLiteral("4"));
        // A second on the manual clock separates this "4" from the keys typed later, so the
        // listener does not join them into one fast run.
        clock.advance(1000);
        // Another row is counted meanwhile: its row leaves, the typing goes on.
        QVERIFY(support::await(w.page->state()->mark(stShelf()[0])));
        // The editor is fetched again here instead of being kept from before the mark, because the
        // list changes when product 1 leaves and the earlier pointer may no longer be the one in
        // use.
        QVERIFY(support::spinUntil([&] { return w.page->rows()->editor() != nullptr; }));
        QLineEdit* e = w.page->rows()->editor();
        QCOMPARE(w.page->rows()->editingId(), std::optional<int64_t>(4));
        QCOMPARE(e->text(), QStringLiteral("4"));
        // Typed after the surviving "4", this makes "42,5", which Return confirms as 42.5. Had the
        // field been emptied by the other row's mark, the count would have come out as 2.5.
        QTest::keyClicks(e, QStringLiteral("2,5"));
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().contains(4); }));
        QCOMPARE(w.page->state()->marks().value(4), std::optional<double>(42.5));
        // The validator lets no sign or letter through.
        clock.advance(1000);
        w.clickIn(w.page->rows()->fieldRect(2));
        QTest::keyClicks(w.page->rows()->editor(), QStringLiteral("-a3"));
        // Keys typed this fast are held by the scanner's listener until the run ends, then given back.
        QVERIFY(support::spinUntil([&] { return !w.page->state()->countText(2).isEmpty(); }));
        QCOMPARE(w.page->state()->countText(2), QStringLiteral("3"));
    }

    void markAndUnmarkFailures() {
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->rows()->rowOf(2) >= 0; }));
        // Replaces the working answer set in init, so the next confirmed count fails on the
        // server.
        stub->onJson("POST", "/inventory/mark", {{"error", "server"}, {"message", "Baza band"}}, 500);
        w.typeAndConfirm(2, QStringLiteral("20"));
        const QString title = i18n::t("countNotSaved") + QStringLiteral(" · Sut 1 l");
        QVERIFY(support::spinUntil([&] { return w.hasToast(title); }));
        QVERIFY(!w.page->state()->marks().contains(2));
        // After a failure the row stays in the left list with its text, so the user can confirm
        // again without typing the number a second time.
        QCOMPARE(w.page->state()->countText(2), QStringLiteral("20"));
        QVERIFY(w.page->rows()->rowOf(2) >= 0);
        // A failed unmark keeps the mark.
        answerMarks();
        QVERIFY(support::await(w.page->state()->mark(stShelf()[1], 20.0)));
        // Has to come after answerMarks, which also sets the DELETE answer and would put the
        // successful one back.
        stub->onJson("DELETE", "^/inventory/mark/\\d+$", {{"error", "server"}, {"message", "Baza band"}}, 500);
        w.page->state()->setTab(QStringLiteral("done"));
        w.clickIn(w.page->rows()->undoRect(2));
        // Waits for the request first, which shows that the click really hit the undo button. The
        // toast has the plain title with the server's message below it, while a failed count names
        // the product in the title.
        QVERIFY(support::spinUntil([&] { return sent("DELETE", "/inventory/mark/2").size() == 1; }));
        QVERIFY(support::spinUntil([&] { return w.hasToast(i18n::t("countNotSaved"), QStringLiteral("Baza band")); }));
        QVERIFY(w.page->state()->marks().contains(2));
    }

    void scanResolution_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("lookup");  // empty: a failed look-up
        QTest::addColumn<qint64>("marked");      // 0: nothing marked
        QTest::addColumn<int>("lookups");
        QTest::addColumn<QString>("toast");
        // The look-up is set to answer product 3 on purpose. Marking product 2 with no look-up
        // sent shows that the shelf's own barcode decides before the service is asked.
        QTest::newRow("the list's own code first") << "4780012340017" << QByteArray(R"({"product":{"id":3}})") << qint64(2) << 0
                                                   << "invMarked";
        QTest::newRow("the list's code read with its spaces") << "478 0012 340017" << QByteArray(R"({"product":{"id":3}})")
                                                             << qint64(2) << 0 << "invMarked";
        // Product 4 has no barcode on the shelf, so this code can match it just by the id in the
        // look-up's answer.
        QTest::newRow("an extra code the look-up knows") << "2000000000001" << QByteArray(R"({"product":{"id":4,"name":"Guruch"}})")
                                                         << qint64(4) << 1 << "invMarked";
        // The look-up succeeds, but id 77 is not on the shelf, so there is no row to mark and the
        // scan ends like an unknown code.
        QTest::newRow("a product the stock screen lacks") << "2000000000002" << QByteArray(R"({"product":{"id":77}})") << qint64(0)
                                                          << 1 << "toastNotFound";
        QTest::newRow("a product without id") << "2000000000003" << QByteArray(R"({"product":{"name":"X"}})") << qint64(0) << 1
                                              << "toastNotFound";
        QTest::newRow("a failed look-up") << "2000000000004" << QByteArray() << qint64(0) << 1 << "toastNotFound";
    }
    void scanResolution() {
        QFETCH(QString, code);
        QFETCH(QByteArray, lookup);
        QFETCH(qint64, marked);
        QFETCH(int, lookups);
        QFETCH(QString, toast);
        if (lookup.isEmpty()) stub->onJson("GET", "/barcodes/lookup", {{"error", "server"}}, 500);
        else stub->onJson("GET", "/barcodes/lookup", *json::parse(lookup));
        QList<Haptic> haptics;
        // Records the haptic signals. It must be in place before the scan, since the signal is
        // given while the scan is being handled.
        Toast::haptic = [&](Haptic h) { haptics << h; };
        StWindow w(stShelf(), 390);
        support::await(w.page->state()->onScan(code));
        QCOMPARE(int(sent("GET", "/barcodes/lookup").size()), lookups);
        if (marked) {
            // Compares the complete list of marked ids, so a scan that marked a second product as
            // well would fail here.
            QCOMPARE(w.page->state()->marks().ids(), QList<int64_t>{marked});
            QVERIFY(w.hasToast(w.page->state()->productById(marked)->name(), i18n::t("invMarked")));
            // A scan says which product was seen but not how many, so the mark goes out without a
            // count and the server supplies the quantity.
            QCOMPARE(stBody(sent("POST", "/inventory/mark").at(0)).contains("actual"), false);
        } else {
            QVERIFY(w.page->state()->marks().isEmpty());
            QVERIFY(sent("POST", "/inventory/mark").empty());
            QVERIFY(w.hasToast(i18n::t(toast), code));
            // Exactly one strong signal: the user is often looking at the shelf and not at the
            // screen, so a code that was not found has to be felt.
            QCOMPARE(haptics, QList<Haptic>{Haptic::HeavyImpact});
        }
    }

    void scanningACountedProductSendsNothing() {
        session(Json::array({{{"product_id", 1}, {"actual", 60}}}));
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().contains(1); }));
        support::await(w.page->state()->onScan(QStringLiteral("4780000100013")));
        // A mark without a count is answered with the server's figure, 7 here, which could replace
        // the 60 already counted. The scan therefore sends nothing but still shows the toast, so
        // the user knows the code was read.
        QVERIFY(sent("POST", "/inventory/mark").empty());
        QCOMPARE(w.toasts.shown.last().title, QStringLiteral("Non"));
        QCOMPARE(w.toasts.shown.last().subtitle, i18n::t("invMarked"));
    }

    void emptyStatesAndTabs() {
        session(Json::array({{{"product_id", 1}, {"actual", 60}}, {{"product_id", 2}, {"actual", 24}},
                             {{"product_id", 3}, {"actual", 3}}, {{"product_id", 4}, {"actual", 42.5}}}));
        StWindow w(stShelf(), 1280);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 4; }));
        QVERIFY(w.page->desk());
        // Gives an empty string when the empty state is missing or hidden, so one call checks both
        // that it is shown and what it says. The labels are joined, as the test does not care
        // which of them holds the text.
        auto emptyText = [&] {
            auto* e = w.page->findChild<EmptyState*>(QStringLiteral("stocktake-empty"));
            if (!e || !e->isVisibleTo(w.page)) return QString();
            QStringList texts;
            for (QLabel* l : e->findChildren<QLabel*>()) texts << l->text();
            return texts.join(QLatin1Char('|'));
        };
        // With all four products marked, the left list is empty because the work is done. The
        // search below empties the list for another reason and has to give another text.
        QVERIFY(emptyText().contains(i18n::t("invNoneLeft")));
        w.page->state()->setTab(QStringLiteral("all"));
        QCOMPARE(w.page->rows()->rowsModel()->rowCount(), 4);
        QVERIFY(emptyText().isEmpty());
        w.page->state()->setSearch(QStringLiteral("pista"));
        QVERIFY(emptyText().contains(i18n::t("noProductsFilter")));
        // The lower-case search finds "Sut 1 l", so letter case does not matter.
        w.page->state()->setSearch(QStringLiteral("sut"));
        QCOMPARE(w.page->rows()->rowsModel()->rowCount(), 1);
        // Narrowed to a phone with "all" chosen: the done list, no pill selected.
        w.page->state()->setSearch(QString());
        // The page switches layout at a width of 1000, so 390 turns the desk view into the phone
        // view while the page is alive and its state is kept.
        w.root.resize(390, 900);
        QVERIFY(support::spinUntil([&] { return !w.page->desk(); }));
        QCOMPARE(w.page->rows()->rowsModel()->rowCount(), 4);
        auto* pills = w.page->findChild<StocktakePillTabs*>();
        QCOMPARE(pills->current(), QStringLiteral("all"));
    }

    void theMoneyCardFollowsTheMarks() {
        StWindow w(stShelf(), 1280);
        auto* money = w.page->findChild<StocktakeMoneyCard*>();
        QVERIFY(money);
        QVERIFY(support::await(w.page->state()->mark(stShelf()[0], 58.0)));
        // 58 counted against 60 at a cost of 3000 gives -2 times 3000, which is -6000. The total
        // in the next check still uses the books' 60, so a mark moves the difference and not the
        // book value.
        QCOMPARE(money->lines().at(5), QStringLiteral("-6 000 so'm"));
        QCOMPARE(money->lines().at(1), QStringLiteral("388 500"));  // (60 + 24 + 3 + 42.5) · 3000
    }

    // --- the finish --------------------------------------------------------------------------------

    void finishSendsTheMarksAndShowsTheResult() {
        // The marks come in the order 3, 1, 2, which the finish request has to keep. Product 2
        // matches its books at 24, yet it is sent too, since a counted product without a
        // difference is still counted.
        session(Json::array({{{"product_id", 3}, {"actual", 2}}, {{"product_id", 1}, {"actual", 58}}, {{"product_id", 2}, {"actual", 24}}}));
        // The answer deliberately differs from what was sent: it has Guruch, which was never
        // marked, and two skipped entries. The result view must show the answer and not the page's
        // own marks.
        stub->onJson("POST", "/inventory/count",
                     {{"items", Json::array({{{"name", "Shakar"}, {"before", 3}, {"actual", 2}, {"diff", -1}},
                                             {{"name", "Non"}, {"before", 60}, {"actual", 58}, {"diff", -2}},
                                             {{"name", "Sut 1 l"}, {"before", 24}, {"actual", 24}, {"diff", 0}},
                                             {{"name", "Guruch"}, {"before", 42}, {"actual", 42.5}, {"diff", 0.5}}})},
                      {"skipped", Json::array({{{"name", "Choy"}}, {{"id", 9}}})}});
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 3; }));
        QTest::mouseClick(w.page->finishButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.page->state()->result().has_value(); }));
        QCOMPARE(QString::fromStdString(stBody(sent("POST", "/inventory/count").at(0)).dump()),
                 QStringLiteral(R"({"items":[{"product_id":3,"actual":2.0},{"product_id":1,"actual":58.0},{"product_id":2,"actual":24.0}]})"));
        QVERIFY(w.page->state()->marks().isEmpty());
        // The result can be there before the finish has ended, so the test waits for busy to clear
        // before it reads the last toast.
        QVERIFY(support::spinUntil([&] { return !w.page->state()->busy(); }));
        // The sticky notice names the skipped items.
        const support::ShownToast& skipped = w.toasts.shown.last();
        QCOMPARE(skipped.title, i18n::t("invCountSkipped", {{"n", "2"}}));
        // The second skipped entry has no name. It still counts towards the 2 in the title and
        // leaves an empty name after the comma.
        QCOMPARE(skipped.subtitle, QStringLiteral("Choy, "));
        QVERIFY(w.messenger.current() && w.messenger.current()->sticky());
        // Banner, tiles with their signs, chips and rows without the zero change.
        QCOMPARE(w.page->findChild<StocktakeDoneBanner*>()->text(), QStringLiteral("3 ") + i18n::t("stocktakeDone"));
        // The differences -1 and -2 add up to -3, written with the true minus sign U+2212 and not
        // a hyphen. The items in this answer have no product id, and the tiles show their sums
        // without a unit.
        QCOMPARE(w.page->findChild<StocktakeTile*>("stocktake-tile-short")->value(), QStringLiteral("\u22123"));
        QCOMPARE(w.page->findChild<StocktakeTile*>("stocktake-tile-over")->value(), QStringLiteral("+0.5"));
        auto names = [&] {
            QStringList out;
            for (const JsonView& r : w.page->findChild<StocktakeResultList*>()->rows()) out << r.s("name");
            return out;
        };
        QCOMPARE(names(), (QStringList{"Shakar", "Non", "Guruch"}));
        w.page->findChild<DsChip*>("stocktake-filter-over")->tap();
        QCOMPARE(names(), QStringList{"Guruch"});
        QVERIFY(w.page->findChild<DsChip*>("stocktake-filter-over")->selected());
        w.page->findChild<DsChip*>("stocktake-filter-short")->tap();
        // Choosing another chip replaces the filter and does not add to it: Guruch, shown by the
        // one before, is gone again.
        QCOMPARE(names(), (QStringList{"Shakar", "Non"}));
        // No scanner listens on the result view.
        support::spinFor(20);
        // The short wait gives the event loop time to take the listener away. One left behind
        // would go on handling scans for a stocktake that has ended.
        QVERIFY(!w.page->findChild<RouteScanListener*>());
    }

    // Kilograms and pieces counted off in one stocktake: each unit has its own figure.
    void theResultNeverAddsKilogramsToPieces_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("shortage");
        // Pieces over are 1 of Non and 3 of Sut, so 4; kilograms over are 3 of Kartoshka and 0.75
        // of Olma, so 3.75. Pieces come first although the answer begins with a kilogram item.
        // Shakar alone is short, by 2.
        QTest::newRow("uz") << "uz" << "+4 dona · +3.75 kg" << "\u22122 dona";
        QTest::newRow("ru") << "ru" << "+4 шт · +3.75 кг" << "\u22122 шт";
    }
    void theResultNeverAddsKilogramsToPieces() {
        QFETCH(QString, lang);
        QFETCH(QString, over);
        QFETCH(QString, shortage);
        I18n::setLang(lang);
        Json kg = stRow(5, "Kartoshka", 10);
        kg["unit"] = "kg";
        Json olma = stRow(6, "Olma", 2);
        olma["unit"] = "kg";
        const QList<Product> shelf = stShelf() + models::mapList<Product>(Json::array({kg, olma}));
        // One mark is enough to enable the finish button. The figures under test come from the
        // count's answer.
        session(Json::array({{{"product_id", 1}, {"actual", 61}}}));
        // The items name no unit, so the product id has to lead to the shelf's product, which
        // knows it. That is why Kartoshka and Olma are added to the shelf above.
        stub->onJson("POST", "/inventory/count",
                     {{"items", Json::array({{{"product_id", 5}, {"name", "Kartoshka"}, {"diff", 3}},
                                             {{"product_id", 1}, {"name", "Non"}, {"diff", 1}},
                                             {{"product_id", 6}, {"name", "Olma"}, {"diff", 0.75}},
                                             {{"product_id", 2}, {"name", "Sut 1 l"}, {"diff", 3}},
                                             {{"product_id", 3}, {"name", "Shakar"}, {"diff", -2}}})}});
        StWindow w(shelf, 390);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 1; }));
        QTest::mouseClick(w.page->finishButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.page->state()->result().has_value(); }));
        QCOMPARE(w.page->findChild<StocktakeTile*>("stocktake-tile-over")->value(), over);
        QCOMPARE(w.page->findChild<StocktakeTile*>("stocktake-tile-short")->value(), shortage);
        // the banner counts the products in the language's own form
        if (lang == "ru") QCOMPARE(w.page->findChild<StocktakeDoneBanner*>()->text(), QStringLiteral("5 товаров изменилось"));
        I18n::setLang("uz");
    }

    void aFinishWithNothingChanged() {
        session(Json::array({{{"product_id", 2}, {"actual", 24}}}));
        stub->onJson("POST", "/inventory/count", {{"items", Json::array({{{"name", "Sut 1 l"}, {"diff", 0}}})}});
        StWindow w(stShelf(), 1280);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 1; }));
        // Calls the finish directly instead of clicking, so the test goes on when the whole
        // operation has ended and the result view can be read without another wait.
        support::await(w.page->state()->apply());
        QCOMPARE(w.page->findChild<StocktakeDoneBanner*>()->text(), QStringLiteral("0 ") + i18n::t("stocktakeDone"));
        QVERIFY(w.page->findChild<EmptyState*>(QStringLiteral("stocktake-empty")));
        // With no differences there is nothing to add up or filter, so the tiles and the chips are
        // left out and the empty state takes the place of the rows.
        QVERIFY(!w.page->findChild<StocktakeTile*>());
        QVERIFY(!w.page->findChild<DsChip*>("stocktake-filter-all"));
        // This answer has no skipped list, and its absence must not raise the notice about skipped
        // items.
        QVERIFY(w.toasts.shown.isEmpty());
    }

    void aFailedFinishKeepsTheMarks() {
        session(Json::array({{{"product_id", 2}, {"actual", 20}}}));
        stub->onJson("POST", "/inventory/count", {{"error", "server"}, {"message", "Baza band"}}, 500);
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 1; }));
        support::await(w.page->state()->apply());
        QVERIFY(w.hasToast(i18n::t("countNotSaved"), QStringLiteral("Baza band")));
        // The page has to be ready for a second try: no result is shown, the count of 20 is kept,
        // and the button is enabled again and no longer shows loading.
        QVERIFY(!w.page->state()->result());
        QCOMPARE(w.page->state()->marks().value(2), std::optional<double>(20));
        QVERIFY(w.page->finishButton()->isEnabled());
        QVERIFY(!w.page->finishButton()->loading());
    }

    void aMarkOnItsWayIsFinishedWith() {
        session(Json::array({{{"product_id", 1}, {"actual", 58}}}));
        stub->onJson("POST", "/inventory/count", {{"items", Json::array()}});
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 1; }));
        // Confirmed just before the tap: its answer has not come back yet.
        w.page->state()->setCountText(3, QStringLiteral("2"));
        // Sends the mark without waiting for it, so one request is in flight when the finish is
        // tapped. The finish turns busy at once and sends its list after that answer, which is how
        // product 3 gets into the items.
        w.page->state()->confirmRow(3);
        QCOMPARE(w.page->state()->inFlight(), 1);
        QTest::mouseClick(w.page->finishButton(), Qt::LeftButton);
        QVERIFY(w.page->state()->busy());
        QVERIFY(support::spinUntil([&] { return w.page->state()->result().has_value(); }));
        QCOMPARE(QString::fromStdString(stBody(sent("POST", "/inventory/count").at(0)).dump()),
                 QStringLiteral(R"({"items":[{"product_id":1,"actual":58.0},{"product_id":3,"actual":2.0}]})"));
        QVERIFY(w.page->state()->marks().isEmpty());
        // Lets any late answer arrive. A mark that came back after the finish must not put itself
        // into the emptied list.
        support::spinFor(50);
        QVERIFY(w.page->state()->marks().isEmpty());
    }

    // The session's answer may come after counts made on this page: those are newer than it.
    void theSessionAnswerKeepsWhatWasDoneHere_data() {
        QTest::addColumn<QString>("done");
        QTest::addColumn<QList<int>>("kept");
        // The held session answer has products 1 and 2. A count made here adds 3 to them, an undo
        // of 2 must not be reversed by the older answer, and a finish leaves nothing.
        QTest::newRow("a count confirmed") << "mark 3" << QList<int>{1, 2, 3};
        QTest::newRow("an undo") << "unmark 2" << QList<int>{1};
        QTest::newRow("a finish tapped") << "finish" << QList<int>{};
    }
    void theSessionAnswerKeepsWhatWasDoneHere() {
        QFETCH(QString, done);
        QFETCH(QList<int>, kept);
        stub->onJson("POST", "/inventory/count", {{"items", Json::array()}});
        // The stub keeps the session's answer back until the flag is set to true, so the test
        // decides that it arrives after the user's actions instead of depending on timing.
        const support::Release release = support::holdRoute(
            *stub, "GET", "/inventory/session",
            {{"marks", Json::array({{{"product_id", 1}, {"actual", 58}}, {{"product_id", 2}, {"actual", 20}}})}, {"total", 0}});
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return sent("GET", "/inventory/session").size() == 1; }));
        // The finish case also goes through here, because it needs a mark made on the page before
        // the button can be tapped.
        if (done != QLatin1String("unmark 2")) {
            w.page->state()->setCountText(3, QStringLiteral("2"));
            w.page->state()->confirmRow(3);
            QVERIFY(support::spinUntil([&] { return w.page->state()->marks().contains(3); }));
        } else {
            w.page->startDetached(w.page->state()->unmark(2));
            QVERIFY(support::spinUntil([&] { return sent("DELETE", "/inventory/mark/2").size() == 1; }));
            // The request has been seen, but its answer may still be on the way. The wait lets the
            // undo end before the session is released.
            support::spinFor(100);
        }
        if (done == QLatin1String("finish")) {
            QTest::mouseClick(w.page->finishButton(), Qt::LeftButton);
            support::spinFor(100);
            // The finish holds back while the session is unknown. Sending now would leave out
            // products 1 and 2, which the server already has as counted.
            QVERIFY(sent("POST", "/inventory/count").empty());
        }
        *release = true;
        if (done == QLatin1String("finish")) {
            // The finish waited for the session and sent its marks.
            QVERIFY(support::spinUntil([&] { return w.page->state()->result().has_value(); }));
            // Product 3 was marked first on this page, yet it stands last: the session's marks
            // come first and those made here follow them.
            QCOMPARE(QString::fromStdString(stBody(sent("POST", "/inventory/count").at(0)).dump()),
                     QStringLiteral(R"({"items":[{"product_id":1,"actual":58.0},{"product_id":2,"actual":20.0},{"product_id":3,"actual":2.0}]})"));
        } else {
            QVERIFY(support::spinUntil([&] { return w.page->state()->inFlight() == 0; }));
        }
        QList<int> ids;
        for (int id : {1, 2, 3, 4})
            if (w.page->state()->marks().contains(id)) ids << id;
        QCOMPARE(ids, kept);
    }

    // --- the restart -------------------------------------------------------------------------------

    void theCodeField() {
        stub->onJson("POST", "/inventory/reset/code", {{"via", "telegram"}});
        StWindow w(stShelf(), 390);
        w.page->startDetached(w.page->restart());
        StocktakeRestartSheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<StocktakeRestartSheet*>()) != nullptr; }));
        // The sheet starts with the request button alone. The field appears once a code has been
        // sent, and the button goes away then.
        QVERIFY(!sheet->codeField()->isVisibleTo(sheet));
        sheet->requestButton()->tap();
        QVERIFY(support::spinUntil([&] { return sheet->codeSent() && !sheet->busy(); }));
        QVERIFY(w.hasToast(i18n::t("invRestartCode")));
        QVERIFY(!sheet->requestButton()->isVisibleTo(sheet));
        QLineEdit* code = sheet->codeField();
        // The letter and the space are dropped as they are typed, leaving three digits, one fewer
        // than the restart button needs. The fourth digit enables it.
        QTest::keyClicks(code, QStringLiteral("1a2 3"));
        QCOMPARE(code->text(), QStringLiteral("123"));
        QVERIFY(!sheet->restartButton()->isEnabled());
        QTest::keyClicks(code, QStringLiteral("4"));
        QVERIFY(sheet->restartButton()->isEnabled());
        QTest::keyClicks(code, QStringLiteral("567890"));
        // Six more digits were typed after 1234, but the field stops at eight, so the last two are
        // lost.
        QCOMPARE(code->text(), QStringLiteral("12345678"));
        code->selectAll();
        code->insert(QStringLiteral("98 76-5x"));  // a paste
        // QLineEdit::insert does not emit textEdited as a user's paste does, so the test emits it
        // itself. The field then cleans the whole text, "98 76-5x", down to 98765.
        emit code->textEdited(code->text());
        QCOMPARE(code->text(), QStringLiteral("98765"));
    }

    void codeAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("codeSent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // A status of 200 means the code was made, so the sheet moves on to the field whatever the
        // channel. The toast tells the user that it did not go by Telegram, and a missing "via" is
        // treated the same way.
        QTest::newRow("not telegram") << QByteArray(R"({"via":"sms"})") << 200 << true << "invRestartNoTg" << "";
        QTest::newRow("no channel") << QByteArray(R"({})") << 200 << true << "invRestartNoTg" << "";
        QTest::newRow("forbidden") << QByteArray(R"({"error":"forbidden","message":"Faqat egasi"})") << 403 << false
                                   << "invOwnerOnly" << "Faqat egasi";
        QTest::newRow("other failure") << QByteArray(R"({"error":"server","message":"Baza band"})") << 500 << false << "error"
                                       << "Baza band";
    }
    void codeAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, codeSent);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        stub->onJson("POST", "/inventory/reset/code", *json::parse(answer), status);
        StWindow w(stShelf(), 390);
        // The sheet is used on its own, outside the navigator, and the test deletes it itself. The
        // window is still needed, as its log catches the toasts. Since the sheet is never shown,
        // isVisibleTo asks whether a part would be visible if it were.
        auto* sheet = new StocktakeRestartSheet(3);
        support::await(sheet->getCode());
        QCOMPARE(sheet->codeSent(), codeSent);
        // The button and the field take turns: after a failure the button stays so the user can
        // ask again, and after a sent code the field takes its place.
        QCOMPARE(sheet->requestButton()->isVisibleTo(sheet), !codeSent);
        QCOMPARE(sheet->codeField()->isVisibleTo(sheet), codeSent);
        QVERIFY(!sheet->busy());
        QVERIFY2(w.hasToast(i18n::t(title), subtitle), qPrintable(w.titles().join('\n')));
        delete sheet;
    }

    void resetFailures_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::newRow("expired") << QByteArray(R"({"error":"code_expired"})") << 400 << "invCodeExpired";
        QTest::newRow("wrong code") << QByteArray(R"({"error":"invalid_code"})") << 400 << "invBadCode";
        // Just the expired code has its own message. A plain server failure ends in the same text
        // as a wrong code.
        QTest::newRow("server failure") << QByteArray(R"({"error":"server"})") << 500 << "invBadCode";
    }
    void resetFailures() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, title);
        stub->onJson("POST", "/inventory/reset/code", {{"via", "telegram"}});
        stub->onJson("POST", "/inventory/reset", *json::parse(answer), status);
        session(Json::array({{{"product_id", 1}, {"actual", 58}}}));
        StWindow w(stShelf(), 390);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 1; }));
        w.page->startDetached(w.page->restart());
        StocktakeRestartSheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<StocktakeRestartSheet*>()) != nullptr; }));
        QCOMPARE(sheet->count(), 1);
        support::await(sheet->getCode());
        QTest::keyClicks(sheet->codeField(), QStringLiteral(" 4821 "));
        sheet->restartButton()->tap();
        // Waits for both the request and the end of the work, because the sheet is also not busy
        // before the request has gone out.
        QVERIFY(support::spinUntil([&] { return sent("POST", "/inventory/reset").size() == 1 && !sheet->busy(); }));
        QCOMPARE(QByteArray::fromStdString(sent("POST", "/inventory/reset").at(0).body), QByteArray(R"({"code":"4821"})"));
        QVERIFY(w.hasToast(i18n::t(title)));
        // The rejected code stays in the field, so a mistyped digit can be corrected without
        // entering the rest again.
        QCOMPARE(sheet->codeField()->text(), QStringLiteral("4821"));
        // Cancelling leaves the marks as they were.
        sheet->cancelButton()->tap();
        // Either sign is accepted: the sheet is gone from the widget tree, or the navigator is
        // back at its first page while the widget still waits to be removed.
        QVERIFY(support::spinUntil([&] { return !w.root.findChild<StocktakeRestartSheet*>() || w.root.depth() == 1; }));
        QCOMPARE(w.page->state()->marks().size(), 1);
    }

    void aRestartEmptiesTheMarksOnly() {
        stub->onJson("POST", "/inventory/reset/code", {{"via", "telegram"}});
        stub->onJson("POST", "/inventory/reset", {{"ok", true}});
        session(Json::array({{{"product_id", 1}, {"actual", 58}}, {{"product_id", 2}, {"actual", 24}}}), 10);
        StWindow w(stShelf(), 1280);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().size() == 2; }));
        w.page->state()->setCountText(3, QStringLiteral("2,5"));
        w.page->state()->setTab(QStringLiteral("done"));
        w.page->restartButton()->tap();
        StocktakeRestartSheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<StocktakeRestartSheet*>()) != nullptr; }));
        QCOMPARE(sheet->count(), 2);
        support::await(sheet->getCode());
        QTest::keyClicks(sheet->codeField(), QStringLiteral("123456"));
        sheet->restartButton()->tap();
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().isEmpty(); }));
        QVERIFY(support::spinUntil([&] { return w.hasToast(i18n::t("invRestartDone")); }));
        // The page empties its marks itself and does not load the session again, so one request,
        // the first load, is expected. This is also why the total of 10 stays.
        QCOMPARE(int(sent("GET", "/inventory/session").size()), 1);
        QCOMPARE(w.page->state()->total(), 10);
        QCOMPARE(w.page->state()->tab(), QStringLiteral("done"));
        // The figure starts over at 0 of the same total. The tab, and the text typed for product 3
        // before the restart, are kept as well.
        QCOMPARE(w.page->findChild<StocktakeProgress*>()->figure(), QStringLiteral("0 / 10"));
        QCOMPARE(w.page->findChild<StocktakeProgress*>()->percent(), QStringLiteral("0%"));
        // A product confirmed again sends the text typed before.
        w.page->state()->confirmRow(3);
        QVERIFY(support::spinUntil([&] { return w.page->state()->marks().contains(3); }));
        QCOMPARE(QByteArray::fromStdString(sent("POST", "/inventory/mark").back().body),
                 QByteArray(R"({"product_id":3,"actual":2.5})"));
    }

    // --- end to end ---------------------------------------------------------------------------------

    void endToEnd_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void endToEnd() {
        QFETCH(int, width);
        // The answers from init have to go first, as the demo brings its own products, session and
        // marks, and this test follows those alone. The sign-in comes after the demo is installed
        // because it needs a service that answers it.
        stub->clearRoutes();
        stub->installDemo();
        Session::init();
        QVERIFY(support::signInDemoOwner());
        QVERIFY(support::waitSignInPrefetch());
        support::ManualClock clock(clock_::nowMs());
        support::NoticeWindow w;
        support::ToastLog toasts(&w.root);
        w.attachKeys();
        auto* stock = new InventoryScreen(QStringLiteral("stock-1"), std::nullopt);
        w.root.setFirst(stock);
        w.root.resize(width, 900);
        w.root.show();
        // Not every platform activates a window for a test. The result is kept, because a scan by
        // keys needs an active window to receive them.
        const bool active = QTest::qWaitForWindowActive(&w.root);
        QVERIFY(support::spinUntil([&] { return stock->loaded(); }));
        // Started without waiting, since the test has to go on and work the page that this opens.
        StocktakePage::startDetached(stock->openStocktake());
        StocktakePage* page = nullptr;
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2 && (page = qobject_cast<StocktakePage*>(w.root.top()->widget())); }));
        QCOMPARE(page->desk(), width >= 1000);
        // The demo's open stocktake: five marks.
        QVERIFY(support::spinUntil([&] { return page->state()->marks().size() == 5; }));
        if (page->desk()) page->findChild<DsChip*>("stocktake-chip-left")->tap();
        // Count "Shakar" (105, 3 kg on the books) by typing 2,5.
        QVERIFY(page->rows()->rowOf(105) >= 0);
        QTest::mouseClick(page->rows()->viewport(), Qt::LeftButton, {}, page->rows()->fieldRect(105).center());
        QVERIFY(page->rows()->editor());
        QTest::keyClicks(page->rows()->editor(), QStringLiteral("2,5"));
        QTest::mouseClick(page->rows()->viewport(), Qt::LeftButton, {}, page->rows()->confirmRect(105).center());
        QVERIFY(support::spinUntil([&] { return page->state()->marks().contains(105); }));
        QCOMPARE(stBody(sent("POST", "/inventory/mark").back()), Json({{"product_id", 105}, {"actual", 2.5}}));
        // Count "Coca-Cola 1.5 l" (103) by a wedge scan: the shelf matched.
        if (active) {
            // The offscreen platform hands the activation back to no window once a popup of the desk closes.
            w.root.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w.root));
            // The focus is put in the search field on purpose: the scanner's keys arrive there
            // like typing, and the listener has to take them. The check that the field stays empty
            // shows that no digit was left behind.
            page->searchField()->edit()->setFocus();
            QVERIFY(support::spinUntil([&] { return page->searchField()->edit()->hasFocus(); }));
            support::wedgeScan("5449000000996");
            QVERIFY(support::spinUntil([&] { return page->state()->marks().contains(103); }));
            QCOMPARE(stBody(sent("POST", "/inventory/mark").back()), Json({{"product_id", 103}}));
            QCOMPARE(page->state()->marks().value(103), std::optional<double>(36));
            QCOMPARE(page->searchField()->edit()->text(), QString());
        } else {
            // Without an active window the scan is handed to the state directly. The same product
            // gets marked, so the list of ids expected from the finish holds either way.
            support::await(page->state()->onScan(QStringLiteral("5449000000996")));
        }
        // Undo "Sut 1 l" (102).
        page->state()->setTab(page->desk() ? QStringLiteral("all") : QStringLiteral("done"));
        QTest::mouseClick(page->rows()->viewport(), Qt::LeftButton, {}, page->rows()->undoRect(102).center());
        QVERIFY(support::spinUntil([&] { return !page->state()->marks().contains(102); }));
        QCOMPARE(int(sent("DELETE", "/inventory/mark/102").size()), 1);
        // Finish: six marks in their order, and the result shows what changed.
        QTest::mouseClick(page->finishButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return page->state()->result().has_value(); }));
        const Json items = stBody(sent("POST", "/inventory/count").at(0))["items"];
        QStringList ids;
        for (const Json& it : items) ids << QString::number(it["product_id"].get<int64_t>());
        // The demo's five marks less the undone 102, followed by the two made here in the order
        // they were counted, 105 and then 103.
        QCOMPARE(ids, (QStringList{"101", "104", "109", "107", "105", "103"}));
        QStringList rows;
        for (const JsonView& r : page->findChild<StocktakeResultList*>()->rows()) rows << r.s("name");
        // Six products were sent but four are listed, as those without a difference are left out.
        // Coca-Cola is one of them: its scan took the books' quantity.
        QCOMPARE(rows, (QStringList{"Non", "Guruch (lazer)", "Choy Ahmad 100 g", "Shakar"}));
        // Shakar accounts for 0.5 kg of the shortage, 2.5 counted against 3 on the books. The
        // other 0.75 kg comes from the demo's own marks.
        QCOMPARE(page->findChild<StocktakeTile*>("stocktake-tile-short")->value(), QStringLiteral("\u22122 dona · \u22121.25 kg"));
        QCOMPARE(page->findChild<StocktakeTile*>("stocktake-tile-over")->value(), QStringLiteral("+1 dona"));
        // "Omborga" returns to the stock screen, which loads again.
        const int loads = int(sent("GET", "/products").size());
        page->findChild<DsButton*>("stocktake-back")->tap();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        QVERIFY(support::spinUntil([&] { return int(sent("GET", "/products").size()) > loads; }));
    }
};

// Provides main with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstStocktake)
#include "tst_stocktake.moc"
