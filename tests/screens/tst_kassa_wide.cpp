// The sale screen at a desk: the columns by the screen's own width, the grid
// of all products loaded once with its categories and in-cart marks, the
// grid following the search, the cart column, the payment panel with its cash
// box and after-sale switches, the keys (from inside a text field, none in the
// narrow layout), and a sale from a grid tile end to end against the demo.
#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/cart_line_tile.h"
#include "screens/kassa/qty_box.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/pay_panel_wide.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "screens/kassa/sale_wide.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/recording_prints.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Builds one product from a JSON row. A null category leaves the key out altogether, so the
// product has no category, while an empty string is written as it is. The categories test needs
// both cases to be different inputs.
Product wideGood(int64_t id, const char* name, double price, double stock = 40, Json category = nullptr) {
    Json j{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", "dona"}};
    if (!category.is_null()) j["category"] = category;
    return Product(j);
}

// Makes products from pairs of name and category. The counter is raised before use, so the first
// gets id 101, the second 102, and so on. The order of the rows is kept, which the tests of first
// appearance depend on.
QList<Product> goods(const QList<std::pair<const char*, Json>>& rows) {
    QList<Product> out;
    int64_t id = 100;
    for (const auto& [name, cat] : rows) out << wideGood(++id, name, 1000, 10, cat);
    return out;
}

QStringList names(const QList<Product>& ps) {
    QStringList out;
    for (const Product& p : ps) out << p.name();
    return out;
}

// The shop's goods as the service lists them: two categories, one without.
Json shelf() {
    // Five rows, of which the tests expect four tiles: the last has no id and never counts. Milk
    // has a stock of 2 and Qatiq of 0, yet both keep a tile. Row 1 is also the answer to a search,
    // and several tests rely on these prices and stocks, so a change here moves their expected
    // sums.
    return Json::array({{{"id", 101}, {"name", "Non"}, {"sell_price", 4000}, {"stock", 60}, {"unit", "dona"}, {"category", "Non mahsulotlari"}},
                        {{"id", 102}, {"name", "Sut 1 l"}, {"sell_price", 12000}, {"stock", 2}, {"unit", "dona"}, {"category", "Sut mahsulotlari"}},
                        {{"id", 103}, {"name", "Qatiq"}, {"sell_price", 9000}, {"stock", 0}, {"unit", "dona"}, {"category", "Sut mahsulotlari"}},
                        {{"id", 104}, {"name", "Guruch"}, {"sell_price", 18000}, {"stock", 25.5}, {"unit", "kg"}},
                        {{"name", "Id yo'q"}, {"sell_price", 1}}});
}

// The sale screen as the first page of a navigator of the given width, with the toasts over it.
struct WideDesk {
    std::unique_ptr<Navigator> root = std::make_unique<Navigator>();
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<support::ToastLog> log;
    // A QPointer turns null when the widget is destroyed, so the page handed to the navigator
    // can't be left dangling here.
    QPointer<SaleMode> sale;
    // The toast log and both global keys are in place before the window is shown, so a toast
    // raised during the first load can be recorded. The size is set before show as well, so the
    // screen comes up in the layout under test. The short spin lets the first events run. Carts a
    // test wants on screen must be saved before this is built.
    explicit WideDesk(int width, int height = 860) {
        log = std::make_unique<support::ToastLog>(root.get());
        sale = new SaleMode;
        root->setFirst(sale);
        toast::navigatorKey().attach(root.get());
        messenger = std::make_unique<Messenger>(root.get());
        toast::messengerKey().attach(messenger.get());
        root->resize(width, height);
        root->show();
        support::spinFor(20);
    }
    // The global keys let go first, so nothing reaches a navigator or messenger that is being
    // destroyed. The messenger was built on the root and goes before it. The log is not reset
    // here, so it outlives both and is destroyed with the remaining members.
    ~WideDesk() {
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
        messenger.reset();
        root.reset();
    }
    SaleWide* wide() const { return sale->wideView(); }
    WidePayPanel* panel() const { return wide()->payPanel(); }
    PayState* pay() const { return sale->pay(); }
    // Spins the event loop until the grid holds exactly n tiles. The null test on wide() matters
    // because the wide view need not exist yet, or at all on a narrow screen.
    bool waitGrid(int n) const {
        return support::spinUntil([&] { return wide() && wide()->grid()->count() == n; });
    }
    // Sends a real mouse click to the middle of a tile. The index is the place in the list shown
    // now, so the same product has another index once a search or a category narrows the grid.
    void tapTile(int i) const {
        PcGrid* g = wide()->grid();
        QTest::mouseClick(g, Qt::LeftButton, {}, g->tileRect(i).center());
    }
    AfterSaleBody* sheet() const { return root->findChild<AfterSaleBody*>(); }
    // Looks through everything logged since the desk was built, for up to two seconds. An earlier
    // toast with the same tone and title therefore counts too.
    bool toasted(const QString& tone, const QString& title) const {
        return support::spinUntil([&] {
            for (const auto& t : log->shown)
                if (t.tone == tone && t.title == title) return true;
            return false;
        }, 2000);
    }
};

// One active cart with a fixed id and the number 1. Tests that open another cart come back to this
// one by writing the same id, so the two must stay equal.
CartState oneCart(QList<CartLine> lines = {}, QString payment = "cash") {
    CartState st;
    Cart c(176580000000001LL, 1);
    c.lines = std::move(lines);
    c.payment = payment;
    st.carts = {c};
    st.activeId = c.id;
    return st;
}

// The unit is "dona" for every line made here. Where another unit is expected, as for rice, it has
// to come from the loaded list.
CartLine lineOf(int64_t id, const char* name, double price, double qty, double stock = 40) {
    return CartLine(wideGood(id, name, price, stock), qty);
}

} // namespace

// Qt Test runs init before and cleanup after every test function and every data row, so each one
// starts with a new stub service, a new home and a new sign-in. QObject has to stay the first
// base, as moc requires it.
class TstKassaWide : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    // The answer to the full list. Both this and the hold flag are guarded by mu, because the
    // stub's handler reads them while a test may be replacing them.
    support::StubReply allProducts = support::StubReply::json(shelf());
    // While set, the list's answer waits: a test sees the screen during its load
    // however fast the answer would come.
    bool holdingProducts = false;
    std::condition_variable productsReleased;
    std::atomic<int> saleNo{0};

    // The flag changes under the lock and the waiting handler is woken after the lock is released,
    // so it can take the mutex at once and test the flag again.
    void holdProducts(bool on) {
        {
            std::lock_guard l(mu);
            holdingProducts = on;
        }
        productsReleased.notify_all();
    }

    // Counts loads of the whole list only. A search goes to the same path with more in its target,
    // so comparing the full target with the bare path leaves searches out.
    int allLoads() const {
        int n = 0;
        for (const auto& r : stub->requestsTo("GET", "/products"))
            if (r.target == "/products") ++n;
        return n;
    }
    // Without permissions the shop has no employee part; with them the session is that of an
    // employee limited to the given list. The same object answers /me and the login, so both tell
    // the session the same. A test may call this again after init to replace the session.
    void signIn(Json permissions = nullptr) {
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        if (!permissions.is_null()) shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", permissions}};
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess("tok", shop));
    }

private slots:
    // Leftover state is dropped and a new home made before anything is read or saved. The handlers
    // are registered before the sign-in at the end, so a request started by it already has an
    // answer.
    void init() {
        support::resetAll();
        home = std::make_unique<support::TempHome>();
        I18n::setLang(QStringLiteral("uz"));
        saleNo = 0;
        {
            std::lock_guard l(mu);
            allProducts = support::StubReply::json(shelf());
            holdingProducts = false;
        }
        QVERIFY(startService());
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}, {"daily_goal", 0}});
        stub->onJson("GET", "/customers/lookup", {{"customer", nullptr}});
        // Tells the full load from a search by the target. Any search text without "qqq" gets the
        // milk alone, whatever was typed, and searches don't take the lock, so holding the list
        // doesn't delay them.
        stub->on("GET", "/products", [this](const support::RecordedRequest& r) {
            if (r.target != "/products") {
                // A search: the products whose name holds "ut"; "qqq" matches nothing.
                if (r.target.find("qqq") != std::string::npos) return support::StubReply::json(Json::array());
                return support::StubReply::json(Json::array({shelf()[1]}));
            }
            std::unique_lock l(mu);
            // The wait gives the mutex back while it sleeps, which is what lets a test flip the
            // flag. After ten seconds the answer goes out even if the hold is still on, so a
            // forgotten release slows a test but can't hang it.
            productsReleased.wait_for(l, std::chrono::seconds(10), [this] { return !holdingProducts; });
            return allProducts;
        });
        // Each sale gets the next id: the first is 9001, the second 9002. The total is 4000
        // whatever was sent, so tests against this stub can't read the real sum from the answer.
        // The counter is atomic because the handler and init both write it.
        stub->on("POST", "/sales", [this](const support::RecordedRequest&) {
            const int n = ++saleNo;
            return support::StubReply::json({{"id", 9000 + n}, {"total", 4000}, {"payment_type", "cash"}}, 201);
        });
        // Sale details are ready for three sales of one test, receipts for the first two. A test
        // that sells more often needs more answers here.
        for (int n = 1; n <= 3; ++n)
            stub->onJson("GET", "/sales/" + std::to_string(9000 + n),
                         {{"id", 9000 + n}, {"created_at", "2026-12-15T14:05:00+05:00"}, {"total", 4000}, {"payment_type", "cash"},
                          {"items", Json::array({{{"name", "Non"}, {"qty", 1}, {"price", 4000}, {"unit", "dona"}}})},
                          {"seller", {{"name", "Akmal"}}}, {"shop", {{"name", "Baraka do'koni"}}}});
        stub->on("POST", "/sales/9001/receipt", [](const support::RecordedRequest&) { return support::StubReply::json({{"sent", true}}); });
        stub->on("POST", "/sales/9002/receipt", [](const support::RecordedRequest&) { return support::StubReply::json({{"sent", true}}); });
        signIn();
    }
    // Any held answer is released first, or its handler would sit out the rest of its ten seconds.
    // The spin lets late replies land while the service still runs, and the service stops last.
    void cleanup() {
        holdProducts(false);
        support::spinFor(60);
        pdf_print::setService(nullptr);
        stopService();
    }

    // --- layout -------------------------------------------------------------------

    void columnsByTheScreensOwnWidth_data() {
        // The rows stand on both sides of each step at 900, 1040 and 1240. The column count
        // follows the screen's width and not the room left over: at 1239 the two sides take 620
        // and leave 619 for two columns, while at 1240 they take 680 and leave 560 for three.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("columns");
        QTest::newRow("899") << 899 << false << 0 << 0;
        QTest::newRow("900") << 900 << true << 280 << 2;
        QTest::newRow("1039") << 1039 << true << 280 << 2;
        QTest::newRow("1040") << 1040 << true << 310 << 2;
        QTest::newRow("1239") << 1239 << true << 310 << 2;
        QTest::newRow("1240") << 1240 << true << 340 << 3;
    }
    void columnsByTheScreensOwnWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, side);
        QFETCH(int, columns);
        Carts::save(oneCart({lineOf(101, "Non", 4000, 1)}));
        WideDesk d(width);
        QCOMPARE(d.sale->wideLayout(), wide);
        if (!wide) {
            // In the narrow layout the wide view may be missing or merely hidden; both are right.
            // The total button stands in for the payment column, and its absence is checked at the
            // end for the wide rows.
            QVERIFY(!d.wide() || !d.wide()->isVisible());
            QVERIFY(d.sale->totalButton()->isVisible());
            return;
        }
        QVERIFY(d.waitGrid(4));
        QCOMPARE(d.wide()->cartColumn()->width(), side);
        QCOMPARE(d.wide()->payColumn()->width(), side);
        QCOMPARE(d.wide()->grid()->columns(), columns);
        // Columns side by side: the second tile sits right of the first, the next row below.
        const QRect a = d.wide()->grid()->tileRect(0), b = d.wide()->grid()->tileRect(columns);
        const QRect next = d.wide()->grid()->tileRect(1);
        QCOMPARE(next.top(), a.top());
        // QRect::right() is the last pixel inside, not the edge after it. A tile at left 0 with
        // width 100 has right 99, so the next one starts at 99 + 1 + the gap. The bottom edge
        // works the same way.
        QCOMPARE(next.left(), a.right() + 1 + PcGrid::kGap);
        QCOMPARE(b.top(), a.bottom() + 1 + PcGrid::kGap);
        QVERIFY(!d.sale->totalButton()->isVisible());
        QVERIFY(d.sale->searchField()->isVisible());
    }

    void resizeKeepsTheStateAndLoadsOnce() {
        Carts::save(oneCart({lineOf(101, "Non", 4000, 1)}));
        WideDesk d(1280);
        QVERIFY(d.waitGrid(4));
        d.sale->state()->_setPcCategory(QString("Sut mahsulotlari"));
        d.pay()->editCashGiven("5 000");
        // The widths cross the 900 border in both directions several times and end wide. A load
        // tied to entering the wide layout would show up as more than one request below.
        for (int w : {899, 1100, 950, 390, 1300}) {
            d.root->resize(w, 860);
            support::spinFor(10);
        }
        QVERIFY(d.sale->wideLayout());
        QCOMPARE(d.sale->pcCategory(), std::optional<QString>("Sut mahsulotlari"));
        QCOMPARE(d.pay()->cashGiven(), QString("5 000"));
        QCOMPARE(names(d.sale->state()->_shownResults()), (QStringList{"Sut 1 l", "Qatiq"}));
        // Opening another cart and going back is one more chance for a needless load, so the count
        // is taken only after it.
        d.sale->state()->_addCart();
        d.sale->state()->_selectCart(176580000000001LL);
        support::spinFor(30);
        QCOMPARE(allLoads(), 1);
    }

    // The list has two kinds of empty: no value while the load runs, and an empty list once it has
    // failed. The hold is set before the desk is built, so the first checks surely fall inside the
    // load.
    void failedOrRunningLoadLeavesTheGridEmpty() {
        {
            std::lock_guard l(mu);
            allProducts = support::StubReply::json({{"error", "server"}, {"message", "Xatolik"}}, 500);
            holdingProducts = true;
        }
        WideDesk d(1280);
        QVERIFY(!d.sale->pcAll());
        // While loading: nothing in the grid, the empty cart shows.
        QCOMPARE(d.wide()->grid()->count(), 0);
        holdProducts(false);
        QVERIFY(support::spinUntil([&] { return d.sale->pcAll().has_value(); }));
        QVERIFY(d.sale->pcAll()->isEmpty());
        QCOMPARE(d.wide()->grid()->count(), 0);
        QVERIFY(d.wide()->emptyView() && d.wide()->emptyView()->isVisible());
        QVERIFY(d.log->shown.isEmpty());
        // A rebuild after the failure must not ask again. The failed load counts as done, raises
        // no toast, and stays the only request.
        d.sale->state()->setState();
        support::spinFor(30);
        QCOMPARE(allLoads(), 1);
    }

    void base_data() {
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<bool>("codeWaiting");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Non", "Sut", "Qatiq"};
        QTest::newRow("no search: all") << QStringList{} << false << "" << true << all;
        QTest::newRow("one character: all") << QStringList{} << false << "s" << true << all;
        QTest::newRow("blanks do not count") << QStringList{} << false << "  s " << true << all;
        QTest::newRow("two characters, nothing found") << QStringList{} << false << "su" << true << QStringList{};
        QTest::newRow("results") << QStringList{"Sut"} << false << "su" << true << QStringList{"Sut"};
        QTest::newRow("a waiting code: its offer") << QStringList{} << true << "" << true << QStringList{};
        QTest::newRow("not loaded yet") << QStringList{} << false << "" << false << QStringList{};
    }
    // A waiting code, or a search of two or more characters after trimming, shows the search
    // results even when there are none. Otherwise the whole list is shown, or nothing while it
    // isn't loaded. So "  s " trims to one character and still gives all three products.
    void base() {
        QFETCH(QStringList, results);
        QFETCH(bool, codeWaiting);
        QFETCH(QString, search);
        QFETCH(bool, loaded);
        QFETCH(QStringList, expected);
        QList<Product> res;
        // The results all share id 1, which does no harm because only names are compared.
        for (const QString& n : results) res << wideGood(1, n.toUtf8().constData(), 1);
        const QList<Product> all = goods({{"Non", nullptr}, {"Sut", nullptr}, {"Qatiq", nullptr}});
        QCOMPARE(names(sale_wide::pcBase(res, codeWaiting, search, loaded ? std::optional(all) : std::nullopt)), expected);
    }

    // A QString column can't hold "no category", so "-" stands for it and is turned into an empty
    // optional in the test.
    void categories_data() {
        QTest::addColumn<QList<Product>>("base");
        QTest::addColumn<QString>("chosen");  // "-" = none
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one category: no row")
            << goods({{"Non", "Non"}, {"Patir", "Non"}, {"Tuz", nullptr}}) << "-" << QStringList{} << QStringList{"Non", "Patir", "Tuz"};
        QTest::newRow("two, in order of first appearance")
            << goods({{"Sut", "Sut"}, {"Non", "Non"}, {"Qatiq", "Sut"}}) << "Sut" << QStringList{"Sut", "Non"} << QStringList{"Sut", "Qatiq"};
        QTest::newRow("blank and empty left out")
            << goods({{"Sut", "Sut"}, {"Tuz", "   "}, {"Shakar", ""}, {"Non", "Non"}}) << "-" << QStringList{"Sut", "Non"}
            << QStringList{"Sut", "Tuz", "Shakar", "Non"};
        // " Sut " and "Sut" are two categories here, each with its own chip. Choosing the padded
        // one shows only the first product, since the comparison is exact and nothing is trimmed.
        QTest::newRow("padded kept untrimmed, matched exactly")
            << goods({{"Sut", " Sut "}, {"Qatiq", "Sut"}, {"Non", "Non"}}) << " Sut " << QStringList{" Sut ", "Sut", "Non"}
            << QStringList{"Sut"};
        QTest::newRow("a chosen one missing: the whole base")
            << goods({{"Sut", "Sut"}, {"Non", "Non"}}) << "Go'sht" << QStringList{"Sut", "Non"} << QStringList{"Sut", "Non"};
    }
    void categories() {
        QFETCH(QList<Product>, base);
        QFETCH(QString, chosen);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, shown);
        const std::optional<QString> cat = chosen == "-" ? std::nullopt : std::optional(chosen);
        QStringList cats = sale_wide::categoriesOf(base);
        // categoriesOf also returns a single category, and the rule that a row needs at least two
        // is applied here by hand. In the first data row {"Non"} has size 1 and is cleared, which
        // matches the empty chip list. The screen part below checks that the real row keeps the
        // same rule.
        if (cats.size() < 2) cats.clear();
        QCOMPARE(cats, chips);
        QCOMPARE(names(sale_wide::shownResults(base, cat)), shown);

        // The same list on screen: the chip row and what "Hammasi" says.
        Json rows = Json::array();
        for (const Product& p : base) rows.push_back(p.map());
        {
            std::lock_guard l(mu);
            allProducts = support::StubReply::json(rows);
        }
        WideDesk d(1280);
        QVERIFY(d.waitGrid(int(base.size())));
        d.sale->state()->_setPcCategory(cat);
        // Read with no wait in between: choosing a category has to change the grid within the
        // call.
        QCOMPARE(d.wide()->grid()->count(), int(shown.size()));
        QWidget* row = d.wide()->categoryRow();
        QCOMPARE(row != nullptr, !chips.isEmpty());
        if (!row) return;
        QList<DsChip*> shownChips;
        for (DsChip* c : row->findChildren<DsChip*>())
            if (c->isVisibleTo(row)) shownChips << c;
        QCOMPARE(shownChips.size(), chips.size() + 1);
        auto* all = row->findChild<DsChip*>("kassaCatAll");
        QCOMPARE(all->label(), QString("Hammasi"));
        // The "all" chip is marked both when nothing is chosen and when the chosen category isn't
        // in this list. With "Go'sht" chosen over Sut and Non the whole base shows, and the chip
        // has to agree with it.
        QCOMPARE(all->selected(), !cat || !chips.contains(*cat));
        // A tap on a chip chooses it; on "Hammasi" all again.
        row->findChild<DsChip*>("kassaCat-1")->tap();
        QCOMPARE(d.sale->pcCategory(), std::optional<QString>(chips[1]));
        // The row is asked for again rather than reused, since the first tap may have rebuilt it.
        d.wide()->categoryRow()->findChild<DsChip*>("kassaCatAll")->tap();
        QCOMPARE(d.sale->pcCategory(), std::optional<QString>());
    }

    void gridFollowsSearchAndCart() {
        WideDesk d(1280);
        QVERIFY(d.waitGrid(4));
        QCOMPARE(names(d.sale->state()->_shownResults()), (QStringList{"Non", "Sut 1 l", "Qatiq", "Guruch"}));
        QTest::keyClicks(d.sale->searchField(), "s");
        // One character must not start a search. The wait leaves time for a delayed one to arrive
        // before the count is read, so four tiles here means that none did.
        support::spinFor(300);
        QCOMPARE(d.wide()->grid()->count(), 4);
        QTest::keyClicks(d.sale->searchField(), "u");
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->count() == 1; }));
        QCOMPARE(d.wide()->grid()->item(0).name(), QString("Sut 1 l"));
        // A tapped tile goes into the cart, the search is cleared and the grid shows everything again.
        d.tapTile(0);
        QVERIFY(support::spinUntil([&] { return !d.sale->active()->lines.isEmpty(); }));
        QVERIFY(d.waitGrid(4));
        QVERIFY(d.sale->searchText().isEmpty());
        // Milk was tile 0 in the filtered grid and is tile 1 in the full list, so the mark is
        // checked at the new index. The bread at 0 shows that the mark follows the product and not
        // the tapped position.
        QVERIFY(d.wide()->grid()->inCart(1));
        QVERIFY(!d.wide()->grid()->inCart(0));
        QCOMPARE(d.wide()->lineKeys(), QStringList{QStringLiteral("qtyc-%1-102").arg(d.sale->active()->id)});
        // Its line stepped away: the border goes.
        d.wide()->line(d.wide()->lineKeys()[0])->minus()->tap();
        QVERIFY(d.sale->active()->lines.isEmpty());
        QVERIFY(!d.wide()->grid()->inCart(1));
    }

    // A search that matched nothing says so in the grid's place, naming the typed text, with an
    // empty cart (not the empty cart's scan invitation) and with goods in the cart (not a blank area).
    void aSearchWithNoMatchSaysSo() {
        I18n::setLang(QStringLiteral("ru"));
        WideDesk d(1280);
        QVERIFY(d.waitGrid(4));
        // The empty view is looked up on every call because it comes and goes with the search. A
        // pointer kept from an earlier call could be stale.
        auto noMatchTitle = [&]() -> QLabel* {
            QWidget* v = d.wide()->emptyView();
            return v ? v->findChild<QLabel*>("kassaNoMatchTitle") : nullptr;
        };
        const QString said = QStringLiteral("По запросу «qqq» ничего не найдено");
        QTest::keyClicks(d.sale->searchField(), "qqq");
        QVERIFY(support::spinUntil([&] { return noMatchTitle() != nullptr; }, 3000));
        QCOMPARE(noMatchTitle()->text(), said);
        QVERIFY(!d.wide()->emptyView()->findChild<QWidget*>("kassaEmptyScan"));
        QVERIFY(d.wide()->emptyView()->isVisible());
        // Typed away: the whole grid again, no card over it.
        d.sale->searchField()->clear();
        QVERIFY(d.waitGrid(4));
        QVERIFY(support::spinUntil([&] { return !d.wide()->emptyView(); }));
        // With a line in the cart the search that finds nothing still says so.
        d.tapTile(0);
        QVERIFY(support::spinUntil([&] { return !d.sale->active()->lines.isEmpty(); }));
        QTest::keyClicks(d.sale->searchField(), "qqq");
        QVERIFY(support::spinUntil([&] { return noMatchTitle() != nullptr; }, 3000));
        QCOMPARE(noMatchTitle()->text(), said);
        QVERIFY(d.wide()->emptyView()->isVisible());
    }

    void cartColumn() {
        // Milk has 2.5 against a stock of 2 and so goes over, while bread stays within its stock.
        // The rice is made as "dona" and becomes "kg" only when the loaded list supplies its unit,
        // which is why the test waits for the grid before it reads the footer.
        CartState st = oneCart({lineOf(101, "Non", 4000, 1), lineOf(102, "Sut 1 l", 12000, 2.5, 2), lineOf(104, "Guruch", 18000, 0.5)}, "card");
        st.carts[0].customerName = "  Dilshod ";
        st.carts[0].customerPhone = "901112233";
        st.carts[0].discount = 3000;
        Carts::save(st);
        WideDesk d(1100);
        // The shop's goods loaded: the lines take their products' units (the rice is sold by the kilogram).
        QVERIFY(d.waitGrid(4));
        const int64_t cart = d.sale->active()->id;
        // Newest first, one box per product keyed by cart and product.
        QCOMPARE(d.wide()->lineKeys(), (QStringList{QStringLiteral("qtyc-%1-104").arg(cart), QStringLiteral("qtyc-%1-102").arg(cart),
                                                   QStringLiteral("qtyc-%1-101").arg(cart)}));
        CompactLine* milk = d.wide()->line(QStringLiteral("qtyc-%1-102").arg(cart));
        QVERIFY(milk->overStock());
        QVERIFY(!d.wide()->line(QStringLiteral("qtyc-%1-101").arg(cart))->overStock());
        QCOMPARE(milk->sumShown(), QString("30 000"));
        QCOMPARE(milk->qtyBox()->objectName(), QStringLiteral("qtyc-%1-102").arg(cart));
        // Quantities are added per unit: 1 bread and 2.5 milk make 3.5 dona, and the rice stays
        // apart as 0.5 kg.
        QCOMPARE(d.wide()->qtyShown(), QString("3.5 dona · 0.5 kg"));
        QCOMPARE(d.wide()->customerShown(), QString("Dilshod"));
        // Bread 4000, milk 2.5 × 12000 = 30000 and rice 0.5 × 18000 = 9000, less the discount of
        // 3000, give 40000.
        QCOMPARE(d.wide()->totalShown(), i18n::fmt(4000 + 30000 + 9000 - 3000));
        // "Tozalash": lines and discount go at once; payment and customer stay.
        QVERIFY(d.wide()->clearPill()->isVisible());
        static_cast<DsTappable*>(d.wide()->clearPill())->tap();
        const Cart* c = d.sale->active();
        QVERIFY(c->lines.isEmpty());
        QCOMPARE(c->discount, 0);
        QCOMPARE(c->payment, QString("card"));
        // The name is trimmed only for display. The stored cart keeps the blanks as they were
        // entered, and clearing the lines doesn't touch them.
        QCOMPARE(c->customerName, QString("  Dilshod "));
        // Read back from storage, so the clearing was saved by the tap itself and not left for
        // later.
        QCOMPARE(Carts::load().carts[0].lines.size(), 0);
        QVERIFY(!d.wide()->clearPill()->isVisible());
        QCOMPARE(d.wide()->qtyShown(), QString("0 ta tovar"));
        QVERIFY(d.wide()->lineKeys().isEmpty());
    }

    void tabs() {
        CartState st;
        // Seven carts leave room for exactly one more. At eight the + button is gone from the
        // strip, so the limit shows before a tap can run into it.
        for (int no = 1; no <= 7; ++no) st.carts << Cart(176580000000000LL + no, no);
        st.carts[1].name = "Rustam aka";
        st.carts[1].lines = {lineOf(101, "Non", 4000, 1)};
        st.activeId = st.carts[0].id;
        Carts::save(st);
        WideDesk d(1280);
        QWidget* strip = TourTargets::widgetOf("kassa-carts");
        QVERIFY(strip && strip->isVisible());
        auto* add = strip->findChild<DsTappable*>("kassaTabAdd");
        QVERIFY(add);
        auto* second = strip->findChild<DsTappable*>("kassaTab-2");
        auto* count = second->findChild<DsCount*>();
        QCOMPARE(count->count(), 1);
        QCOMPARE(strip->findChild<DsTappable*>("kassaTab-1")->findChild<DsCount*>()->count(), 0);
        second->tap();
        QCOMPARE(d.sale->active()->no, 2);
        add->tap();
        QCOMPARE(d.sale->carts().carts.size(), 8);
        // The strip is fetched again, as adding a cart may have replaced it. The new cart is the
        // active one and has no lines, which is why the empty view's target must now exist.
        strip = TourTargets::widgetOf("kassa-carts");
        QVERIFY(!strip->findChild<DsTappable*>("kassaTabAdd"));
        QVERIFY(TourTargets::widgetOf("kassa-empty"));
    }

    // The active cart's tab shows whole in the strip (not cut under the + button),
    // whether it was active already or the + button just opened it.
    void activeTabShowsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("viaAdd");
        for (int w : {1040, 1100, 1280})
            for (bool add : {false, true})
                QTest::addRow("%d %s", w, add ? "new cart through +" : "last parked active") << w << add;
    }
    void activeTabShowsWhole() {
        QFETCH(int, width);
        QFETCH(bool, viaAdd);
        CartState st;
        const char* names[] = {"Rustam aka", "Dilnoza opa", "Savdo markazi", "Sardor"};
        for (int no = 1; no <= 4; ++no) {
            st.carts << Cart(176580000000000LL + no, no);
            st.carts.back().name = names[no - 1];
        }
        // The last of four named carts is active, so its tab lies at the right end, where it would
        // be cut first if the strip didn't scroll.
        st.activeId = st.carts.back().id;
        Carts::save(st);
        WideDesk d(width);
        int activeNo = 4;
        if (viaAdd) {
            auto* add = TourTargets::widgetOf("kassa-carts")->findChild<DsTappable*>("kassaTabAdd");
            QVERIFY(add);
            QTest::mouseClick(add, Qt::LeftButton);
            activeNo = 5;
            QCOMPARE(d.sale->active()->no, 5);
        }
        DsTappable* tab = nullptr;
        QVERIFY(support::spinUntil([&] {
            QWidget* strip = TourTargets::widgetOf("kassa-carts");
            tab = strip ? strip->findChild<DsTappable*>(QString("kassaTab-%1").arg(activeNo)) : nullptr;
            // visibleRegion leaves out what the parents clip. Only when its bounding box equals
            // the tab's own rectangle is the whole tab in view. The check repeats for up to a
            // second because scrolling may follow the layout.
            return tab && tab->isVisible() && tab->visibleRegion().boundingRect() == tab->rect();
        }, 1000));
        // The first tab, far to the left, is what gave way.
        auto* first = TourTargets::widgetOf("kassa-carts")->findChild<DsTappable*>("kassaTab-1");
        QVERIFY(first->visibleRegion().boundingRect() != first->rect());
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "coca cola 1.5 l" << "CC";
        QTest::newRow("one word") << "non" << "NO";
        QTest::newRow("runs of blanks") << "  sut \t  mahsuloti " << "SM";
        QTest::newRow("Cyrillic") << "шоколад алёнка" << "ША";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("a combining mark stays with its letter") << QString("e\u0301clair noir") << QString("E\u0301N");
    }
    // The first letters of the first two words are taken, upper-cased; a single word gives its
    // first two letters, and a blank name gives "?". Letters are counted as the reader sees them:
    // "e" with a combining accent is one letter, so the mark comes along and the result is three
    // code units long.
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(sale_wide::initials(name), expected);
    }

    void toneIsTheSameInEveryRun_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tone");
        // Fixed answers: a hash seeded per process would give others in the next run.
        QTest::newRow("Non") << "Non" << "warn";
        QTest::newRow("Qatiq") << "Qatiq" << "bad";
        QTest::newRow("Choy") << "Choy" << "ok";
        QTest::newRow("Guruch") << "Guruch" << "accent";
        QTest::newRow("empty") << "" << "accent";
    }
    // The rows reach four different tones, so a function that gave the same tone to every name
    // would fail. An empty name has to have a tone too.
    void toneIsTheSameInEveryRun() {
        QFETCH(QString, name);
        QFETCH(QString, tone);
        QCOMPARE(sale_wide::toneOf(name), tone);
    }

    void qtyLabel_data() {
        QTest::addColumn<QList<double>>("qtys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QList<double>{} << "0";
        QTest::newRow("whole") << QList<double>{1, 2} << "3";
        QTest::newRow("half") << QList<double>{1.5, 1} << "2.5";
        QTest::newRow("whole from fractions") << QList<double>{0.25, 0.75} << "1";
        // 0.125 + 1 = 1.125, shown with one decimal as 1.1. A sum that comes out whole drops the
        // decimal, as 0.25 + 0.75 gives "1" and not "1.0".
        QTest::newRow("one decimal") << QList<double>{0.125, 1} << "1.1";
    }
    void qtyLabel() {
        QFETCH(QList<double>, qtys);
        QFETCH(QString, expected);
        QList<CartLine> lines;
        for (double q : qtys) lines << lineOf(1, "x", 1, q);
        QCOMPARE(sale_wide::pcQtyLabel(lines), expected);
    }

    // The footer under the cart gives one figure per unit: 1.5 kg + 5 pcs + 1 pc is not 7.5 pieces.
    void theCartFooterKeepsUnitsApart_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("uz") << "uz" << "6 dona · 1.5 kg";
        QTest::newRow("ru") << "ru" << "6 шт · 1.5 кг";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "6 дона · 1.5 кг";
    }
    void theCartFooterKeepsUnitsApart() {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        I18n::setLang(lang);
        Json kg{{"id", 120}, {"name", "Kartoshka"}, {"sell_price", 6000}, {"stock", 40}, {"unit", "kg"}};
        // Potatoes have id 120, which the loaded list doesn't contain, so that line keeps its own
        // unit. The pieces are 5 + 1 = 6 and come first in the footer although the kilogram line
        // was added first.
        Carts::save(oneCart({CartLine(Product(kg), 1.5), lineOf(101, "Non", 4000, 5), lineOf(102, "Sut", 9000, 1)}));
        WideDesk d(1280);
        QVERIFY(d.waitGrid(4));
        auto* qty = d.root->findChild<QLabel*>("kassaWideQty");
        QVERIFY(qty);
        QVERIFY(support::spinUntil([&] { return qty->text() == text; }));
    }

    // --- payment panel ----------------------------------------------------------------

    void cashBox_data() {
        QTest::addColumn<int>("price");
        QTest::addColumn<QString>("typed");
        // An index into the quick amount buttons: 0 is the exact total and 2 is 200 000 for this
        // price. -1 taps none, so only typed text or the rounded default counts.
        QTest::addColumn<int>("quick");  // -1 none
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("change");
        QTest::newRow("empty: rounded up") << 137000 << "" << -1 << "" << "13 000 so'm";
        QTest::newRow("exact amount") << 137000 << "" << 0 << "137 000" << "0 so'm";
        QTest::newRow("200 000") << 137000 << "" << 2 << "200 000" << "63 000 so'm";
        // Less cash than the total gives a change of 0, never a negative one.
        QTest::newRow("short: change 0, no warning") << 137000 << "100000" << -1 << "100000" << "0 so'm";
        QTest::newRow("letters refused, blanks kept") << 137000 << "15a0 000" << -1 << "150 000" << "13 000 so'm";
        QTest::newRow("zero falls back") << 137000 << "0" << -1 << "0" << "13 000 so'm";
        QTest::newRow("total on the step") << 150000 << "" << -1 << "" << "0 so'm";
    }
    void cashBox() {
        QFETCH(int, price);
        QFETCH(QString, typed);
        QFETCH(int, quick);
        QFETCH(QString, field);
        QFETCH(QString, change);
        // Not on the service's shelf: the grid's load leaves its price alone.
        Carts::save(oneCart({lineOf(201, "Sovg'a to'plami", price, 1)}));
        WideDesk d(1280);
        PcCashBox* box = d.panel()->cashBox();
        QVERIFY(box && box->isVisible());
        // Integer division rounds the total up to the next 50 000: (137000 + 49999) / 50000 is 3,
        // which makes 150 000. A total already on a step stays there, as (150000 + 49999) / 50000
        // is also 3. With an empty field or a zero the change is counted from this amount, hence
        // 13 000.
        QCOMPARE(box->hintShown(), i18n::group(double((price + 49999) / 50000 * 50000)));
        // Typed at a person's pace: a fast run of digits is a scanner's.
        if (!typed.isEmpty()) QTest::keyClicks(box->field(), typed, {}, 60);
        if (quick >= 0) box->quick(quick)->tap();
        QCOMPARE(d.panel()->cashBox()->field()->text(), field);
        // The state keeps the text as typed, blanks included, and not a parsed number. "150 000"
        // and "100000" each come back in their own form.
        QCOMPARE(d.pay()->cashGiven(), field);
        QCOMPARE(d.panel()->cashBox()->changeShown(), change);
        // Switching carts keeps what was given.
        d.sale->state()->_addCart();
        d.sale->state()->_selectCart(176580000000001LL);
        QCOMPARE(d.pay()->cashGiven(), field);
    }

    void panelStates_data() {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<QString>("shown");  // cash, card, split, debt, link, empty joined by ','
        QTest::newRow("cash") << "cash" << false << true << "cash,link";
        QTest::newRow("card") << "card" << false << true << "card,link";
        QTest::newRow("debt") << "debt" << false << true << "link,debt";
        QTest::newRow("cash split") << "cash" << true << true << "split";
        QTest::newRow("card split to debt") << "card" << true << true << "split,debt";
        QTest::newRow("empty cart") << "cash" << false << false << "empty";
    }
    void panelStates() {
        QFETCH(QString, payment);
        QFETCH(bool, split);
        QFETCH(bool, lines);
        QFETCH(QString, shown);
        // The debt method needs its permission, so the session is replaced before the desk is
        // built. The default session from init is not used here.
        signIn(Json::array({"pos", "pos_debt", "pos_discount"}));
        Carts::save(oneCart(lines ? QList<CartLine>{lineOf(101, "Non", 4000, 2)} : QList<CartLine>{}, payment));
        WideDesk d(1280);
        if (split) {
            // An open split takes the place of the cash box, the card note and the split link.
            // Choosing debt as its method also brings the debt fields, which is why that row
            // expects both.
            d.pay()->_openSplit();
            if (payment == "card") d.pay()->_pickSplitMethod("debt");
        }
        WidePayPanel* p = d.panel();
        QStringList seen;
        const auto vis = [p](QWidget* w) { return w && w->isVisibleTo(p); };
        if (vis(p->cashBox())) seen << "cash";
        if (vis(p->cardNote())) seen << "card";
        if (vis(p->splitBox())) seen << "split";
        if (vis(p->debtFields())) seen << "debt";
        if (vis(p->splitLink())) seen << "link";
        if (vis(p->emptyText())) seen << "empty";
        // Only which parts are visible matters, not their order, so both lists are sorted before
        // they are compared.
        std::sort(seen.begin(), seen.end());
        QStringList want = shown.split(',');
        std::sort(want.begin(), want.end());
        QCOMPARE(seen, want);
        // The method's own tab stays selected while the split is open, so closing the split can
        // return to the matching box.
        QVERIFY(p->methodTab(payment)->selected());
        QCOMPARE(p->finishButton()->tapEnabled(), lines);
        if (split) {
            // Closing the split brings the cash box or the card note back.
            d.pay()->_closeSplit();
            QCOMPARE(vis(p->cashBox()), payment == "cash");
            QCOMPARE(vis(p->cardNote()), payment == "card");
        }
    }

    void sumsAndTheBusyButton() {
        signIn(Json::array({"pos", "pos_discount"}));
        CartState st = oneCart({lineOf(101, "Non", 4000, 2), lineOf(102, "Sut 1 l", 12000, 1)});
        st.carts[0].discount = 2000;
        Carts::save(st);
        WideDesk d(1280);
        WidePayPanel* p = d.panel();
        // 2 × 4000 + 12000 = 20 000 before the discount, and 18 000 after taking off 2000. The
        // discount is shown with a true minus sign, not a hyphen, and as a plain "0" without a
        // sign once it is removed.
        QCOMPARE(p->fullShown(), QString("20 000"));
        QCOMPARE(p->discountShown(), QString("−2 000"));
        QCOMPARE(p->toPayShown(), QString("18 000"));
        // Without debt permission: cash and card only.
        QVERIFY(!p->methodTab("debt"));
        p->methodTab("card")->tap();
        QCOMPARE(d.sale->active()->payment, QString("card"));
        d.pay()->setBusy_(true);
        QVERIFY(p->finishButton()->loading());
        QVERIFY(!p->finishButton()->tapEnabled());
        d.pay()->setBusy_(false);
        QVERIFY(p->finishButton()->tapEnabled());
        // The finish button promises no key: F9 only brings the panel into view.
        QVERIFY(!p->finishButton()->findChild<KeyCap*>());
        // Exactly one key cap exists in the whole panel, and it names F9. Together with the check
        // above, this places it outside the finish button.
        QCOMPARE(p->findChildren<KeyCap*>().size(), 1);
        QCOMPARE(p->findChild<KeyCap*>()->key(), QString("F9"));
        // The cart is changed directly, so the commit is needed before the panel can be expected
        // to show the new discount.
        d.sale->state()->editCarts_().active()->discount = 0;
        d.sale->state()->_commit();
        QCOMPARE(p->discountShown(), QString("0"));
    }

    void switchesStayAcrossSalesAndPrint() {
        auto prints = std::make_shared<support::RecordingPrints>();
        // The recorder must be in place before the first sale, since the print follows the sale
        // without a further tap. cleanup takes it out again.
        pdf_print::setService(prints);
        Carts::save(oneCart({lineOf(101, "Non", 4000, 1)}));
        {
            WideDesk d(1280);
            WidePayPanel* p = d.panel();
            p->printSwitch()->tap();
            p->telegramSwitch()->tap();
            QVERIFY(d.pay()->printAfterSale() && d.pay()->telegramAfterSale());
            QVERIFY(p->printSwitch()->on());
            // Two sales in a row show that the switches aren't used up by the first. The recorded
            // titles add up over both, so their number equals the sale's number, while each
            // receipt is looked for under its own sale id.
            for (int sale = 1; sale <= 2; ++sale) {
                if (sale == 2) {
                    // Back from the sheet; the next cart sold the same way.
                    if (auto* s = d.sheet()) QTest::mouseClick(s->newCartButton(), Qt::LeftButton);
                    QVERIFY(support::spinUntil([&] { return !d.sheet() || !d.sheet()->isVisible(); }));
                    // Focus moves to the grid before the next tile is tapped, so it doesn't stay
                    // with a control of the sheet that was just closed.
                    d.wide()->grid()->setFocus();
                    QVERIFY(d.waitGrid(4));
                    d.tapTile(0);
                    QVERIFY(support::spinUntil([&] { return !d.sale->active()->lines.isEmpty(); }));
                }
                QTest::keyClicks(p->cashBox()->field(), "5000", {}, 60);
                QTest::mouseClick(p->finishButton(), Qt::LeftButton);
                QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr && d.sheet()->isVisible(); }, 10000));
                QVERIFY(support::spinUntil([&] { return prints->titles.size() == sale; }));
                QVERIFY(support::spinUntil(
                    [&] { return stub->requestsTo("POST", "/sales/" + std::to_string(9000 + sale) + "/receipt").size() == 1; }));
                // Flags stay; the given cash is emptied.
                QVERIFY(d.pay()->printAfterSale() && d.pay()->telegramAfterSale());
                QVERIFY(p->printSwitch()->on() && p->telegramSwitch()->on());
                QCOMPARE(d.pay()->cashGiven(), QString());
            }
            // In the narrow layout the flags are still in force.
            d.root->resize(600, 860);
            support::spinFor(20);
            QVERIFY(d.pay()->printAfterSale());
        }
        // The first desk is gone at this point. A new one starts with both switches off, so they
        // last as long as the payment state and are not stored.
        WideDesk again(1280);
        QVERIFY(!again.pay()->printAfterSale() && !again.pay()->telegramAfterSale());
        QVERIFY(!again.panel()->printSwitch()->on());
    }

    // --- keys -----------------------------------------------------------------------

    void keysFromInsideATextField() {
        Carts::save(oneCart({lineOf(101, "Non", 4000, 1)}));
        WideDesk d(1280);
        d.root->activateWindow();
        // Focus checks hold only in an active window. On a platform that never activates one the
        // test is skipped, as a failure there would say nothing about the keys.
        if (!QTest::qWaitForWindowActive(d.root.get())) QSKIP("the platform gives no active window");
        QLineEdit* cash = d.panel()->cashBox()->field();
        cash->setFocus();
        QVERIFY(support::spinUntil([&] { return cash->hasFocus(); }));
        // F2: the search field.
        QTest::keyClick(cash, Qt::Key_F2);
        QVERIFY(support::spinUntil([&] { return d.sale->searchField()->hasFocus(); }));
        // Esc from the search field drops the waiting code and its banner, and the text.
        d.sale->state()->setAttachCode_(QString("4780000000001"));
        QTest::keyClicks(d.sale->searchField(), "no");
        QVERIFY(d.root->findChild<AttachBanner*>());
        QTest::keyClick(d.sale->searchField(), Qt::Key_Escape);
        QVERIFY(!d.sale->attachCode());
        QVERIFY(d.sale->searchText().isEmpty());
        QVERIFY(support::spinUntil([&] { return !d.root->findChild<AttachBanner*>(); }));
        // F9 from the cash field: the panel in view, no sale.
        cash = d.panel()->cashBox()->field();
        cash->setFocus();
        QTest::keyClick(cash, Qt::Key_F9);
        // Leaves time for a sale request to reach the stub, so that finding none means F9 really
        // sends nothing.
        support::spinFor(350);
        QCOMPARE(int(stub->requestsTo("POST", "/sales").size()), 0);
        QCOMPARE(d.sale->active()->lines.size(), 1);
        // F4 from whatever holds the focus inside the layout: new carts up to eight, then the limit.
        const auto pressF4 = [&] {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && d.wide()->isAncestorOf(focus) ? focus : d.wide(), Qt::Key_F4);
        };
        // One cart is open at the start, so seven presses reach eight. The next press must leave
        // the number alone and raise the "bad" toast instead.
        for (int open = 2; open <= 8; ++open) {
            pressF4();
            QCOMPARE(d.sale->carts().carts.size(), open);
        }
        QVERIFY(d.toasted("ok", i18n::t("cartAdded")));
        pressF4();
        QCOMPARE(d.sale->carts().carts.size(), 8);
        QVERIFY(d.toasted("bad", i18n::t("cartsLimit")));
    }

    void noKeysInTheNarrowLayout() {
        Carts::save(oneCart({lineOf(101, "Non", 4000, 1)}));
        WideDesk d(899);
        d.root->activateWindow();
        if (!QTest::qWaitForWindowActive(d.root.get())) QSKIP("the platform gives no active window");
        d.sale->state()->setAttachCode_(QString("4780000000001"));
        d.sale->searchField()->setFocus();
        QVERIFY(support::spinUntil([&] { return d.sale->searchField()->hasFocus(); }));
        // The search field has the focus, as in the wide test, so the width is what makes the
        // difference. F4 adds no cart, Escape leaves the waiting code, and F9 doesn't open the
        // payment page.
        for (Qt::Key k : {Qt::Key_F4, Qt::Key_F9, Qt::Key_Escape}) QTest::keyClick(d.sale->searchField(), k);
        support::spinFor(30);
        QCOMPARE(d.sale->carts().carts.size(), 1);
        QVERIFY(d.sale->attachCode().has_value());
        QVERIFY(!d.sale->pay()->payPageOpen());
    }

    // --- figures after a change of the shop's data ---------------------------------------

    // An intake or a stocktake elsewhere, a saved card: the shell tells the screens the data
    // changed, and the tiles, the lines and the add's stock test read the service's figures.
    void gridAndLinesFollowAReload() {
        Carts::save(oneCart({lineOf(101, "Non", 4000, 1, 60)}));
        WideDesk d(1280);
        QVERIFY(d.waitGrid(4));
        // Finds a tile by name, or -1 if it isn't shown. It is looked up anew each time because a
        // reload may change the positions.
        const auto tileOf = [&](const QString& name) {
            for (int i = 0; i < d.wide()->grid()->count(); ++i)
                if (d.wide()->grid()->item(i).name() == name) return i;
            return -1;
        };
        QCOMPARE(d.wide()->grid()->item(tileOf("Sut 1 l")).stock(), 2.0);
        Json now = shelf();
        now[0]["sell_price"] = 4500;
        now[0]["stock"] = 55;
        now[1]["stock"] = 0;
        {
            std::lock_guard l(mu);
            allProducts = support::StubReply::json(now);
        }
        Session::bumpData();
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->item(tileOf("Sut 1 l")).stock() == 0; }));
        QCOMPARE(allLoads(), 2);
        QCOMPARE(d.wide()->grid()->item(tileOf("Non")).stock(), 55.0);
        QCOMPARE(carts::productLinePrice(d.wide()->grid()->item(tileOf("Non"))), 4500.0);
        CompactLine* row = d.wide()->line(d.wide()->lineKeys().value(0));
        QVERIFY(row);
        QCOMPARE(row->sumShown(), QString("4 500"));
        // The line takes the new price of 4500 and names the old one beside it. The old price is
        // written with a no-break space between the digits, so a plain space in the expected text
        // would not match.
        QCOMPARE(row->noticeShown(), QString("Narx o'zgardi (avval 4\u00a0000)"));
        QCOMPARE(d.wide()->totalShown(), i18n::fmt(4500));
        // The saved cart also carries the new stock, so the reload updated storage as well as the
        // screen.
        QCOMPARE(Carts::load().active()->lines[0].product.stock(), 55.0);
        // The milk counted to none is refused by the add's stock test.
        d.tapTile(tileOf("Sut 1 l"));
        QVERIFY(d.toasted("bad", "Sut 1 l"));
        QCOMPARE(d.sale->active()->lines.size(), 1);
        // Two changes told at once are read with one load.
        now[0]["stock"] = 50;
        {
            std::lock_guard l(mu);
            allProducts = support::StubReply::json(now);
        }
        Session::bumpData();
        Session::bumpData();
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->item(tileOf("Non")).stock() == 50; }));
        // The grid already shows 50, but a second load could still be on its way. The extra spin
        // gives it time to be counted before exactly three loads are demanded.
        support::spinFor(50);
        QCOMPARE(allLoads(), 3);
        // The price didn't change in this reload, so the notice still names 4000 and isn't cleared
        // or replaced by 4500.
        QCOMPARE(row->noticeShown(), QString("Narx o'zgardi (avval 4\u00a0000)"));
    }

    // --- end to end ---------------------------------------------------------------------

    // The demo shop: five loaves sold from the grid leave 55 on the tile, as the stock page says;
    // an intake of ten makes it 65.
    void tilesFollowTheStockEndToEnd() {
        // The stub from init is dropped and the demo shop started in its place. The session is
        // then logged out and set up again before the demo owner signs in, so nothing of the first
        // sign-in is carried along, and the carts are emptied last.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        Session::logout();
        Session::init();
        QVERIFY(support::signInDemoOwner());
        Carts::clear();
        WideDesk d(1280, 900);
        d.root->activateWindow();
        if (!QTest::qWaitForWindowActive(d.root.get())) QSKIP("the platform gives no active window");
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->count() > 3; }, 10000));
        const auto tileOf = [&](const QString& name) {
            for (int i = 0; i < d.wide()->grid()->count(); ++i)
                if (d.wide()->grid()->item(i).name() == name) return i;
            return -1;
        };
        QCOMPARE(d.wide()->grid()->item(tileOf("Non")).stock(), 60.0);
        for (int n = 1; n <= 5; ++n) {
            d.tapTile(tileOf("Non"));
            // Every tap is waited for before the next one, so five taps make one line with
            // quantity 5 and not several lines or a lost tap.
            QVERIFY(support::spinUntil([&] { return d.sale->active()->lines.size() == 1 && d.sale->active()->lines[0].qty == n; }));
        }
        QTest::keyClick(d.sale->searchField(), Qt::Key_F9);
        QTest::mouseClick(d.panel()->finishButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }, 10000));
        QCOMPARE(d.sheet()->totalShown(), QString("20 000"));
        // 60 loaves less the 5 sold leave 55. The tile has to get there by itself, as no data
        // change is announced by the test at this point. The list is then asked for directly to
        // show that the service has the same figure.
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->item(tileOf("Non")).stock() == 55; }, 5000));
        double listed = -1;
        for (const Product& p : support::await(Api::products()))
            if (p.name() == "Non") listed = p.stock();
        QCOMPARE(listed, 55.0);
        QTest::mouseClick(d.sheet()->newCartButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !d.sheet() || !d.sheet()->isVisible(); }));
        // The intake screen's save tells the shell the data changed.
        support::await(Api::intake(Json{{"name", "Non"}, {"barcode", "4780000100013"}, {"qty", 10}, {"unit", "dona"}}));
        // The intake is sent through the API and not through a screen, so the test announces the
        // change itself. After that the tile must reach 55 + 10 = 65.
        Session::bumpData();
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->item(tileOf("Non")).stock() == 65; }, 5000));
    }

    void gridTileToSaleEndToEnd() {
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        Session::logout();
        Session::init();
        QVERIFY(support::signInDemoOwner());
        Carts::clear();
        WideDesk d(1280, 900);
        d.root->activateWindow();
        if (!QTest::qWaitForWindowActive(d.root.get())) QSKIP("the platform gives no active window");
        QVERIFY(support::spinUntil([&] { return d.wide()->grid()->count() > 3; }, 10000));
        int non = -1;
        for (int i = 0; i < d.wide()->grid()->count(); ++i)
            if (d.wide()->grid()->item(i).name() == "Non") non = i;
        QVERIFY(non >= 0);
        const int64_t id = *d.wide()->grid()->item(non).id();
        d.tapTile(non);
        QVERIFY(support::spinUntil([&] { return !d.sale->active()->lines.isEmpty(); }));
        QVERIFY(d.wide()->grid()->inCart(non));
        QTest::keyClick(d.sale->searchField(), Qt::Key_F9);
        QLineEdit* cash = d.panel()->cashBox()->field();
        QTest::mouseClick(cash, Qt::LeftButton);
        QTest::keyClicks(cash, "10 000", {}, 60);
        // 10 000 given for one loaf at 4 000 leaves 6 000.
        QCOMPARE(d.panel()->cashBox()->changeShown(), QString("6 000 so'm"));
        // Forgets what was sent while signing in and filling the cart, so the one sale counted
        // below is the one made by the finish button.
        stub->clearRequests();
        QTest::mouseClick(d.panel()->finishButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }, 10000));
        const auto sent = stub->requestsTo("POST", "/sales");
        QCOMPARE(int(sent.size()), 1);
        const Json body = sent[0].json();
        // An item carries only the product's id and the quantity. The comparison is exact, so
        // adding a price or a name to the request would fail here.
        QCOMPARE(body["items"], Json::array({{{"product_id", id}, {"qty", 1}}}));
        QCOMPARE(body["payment_type"], Json("cash"));
        // The cash given stays on the desk: it is never sent.
        QVERIFY(sent[0].body.find("10000") == std::string::npos && sent[0].body.find("10 000") == std::string::npos);
        QCOMPARE(d.sheet()->totalShown(), QString("4 000"));
        // After the sale the desk is ready for the next buyer: the cart has no lines and the cash
        // field's text is empty.
        QVERIFY(d.sale->active()->lines.isEmpty());
        QCOMPARE(d.pay()->cashGiven(), QString());
    }
};

QTEST_MAIN(TstKassaWide)
#include "tst_kassa_wide.moc"
