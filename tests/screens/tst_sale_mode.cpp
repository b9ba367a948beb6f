// The sale screen's frame: its state across the layout width, the search
// section rule, the empty-cart card, the total button, the whole store saved
// after every change, today's figures and the plan, and the scanner listener
// that stays quiet while a page or a sheet lies over the screen.
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/cart_line_tile.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/sheets.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/wedge.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/window_input.h"

#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Wraps the product right away, unlike a plain Json helper: the tests here need no extra keys on
// it.
Product item(int64_t id, const char* name, double price, double stock, const char* unit = "dona") {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", unit}});
}

// Two carts: the first with a loaf and two litres of milk, the second empty and active.
CartState twoCarts(bool activeFilled = false) {
    CartState st;
    Cart a(176580000000001LL, 1);
    // The total is 4000 + 2 x 12000 = 28000, the figure several tests expect. The milk is at index
    // 1, where the tap test looks for it.
    a.lines = {CartLine(item(101, "Non", 4000, 60), 1), CartLine(item(102, "Sut 1 l", 12000, 24), 2)};
    Cart b(176580000000002LL, 2);
    b.name = "Rustam aka";
    st.carts = {a, b};
    // The flag changes only which cart is active; both carts and their lines stay the same.
    st.activeId = activeFilled ? a.id : b.id;
    return st;
}

// The sale screen alone in a window of that width.
struct SaleHost {
    // Owns the screen too: the layout makes the sale screen a child of this window, so dropping
    // the host deletes both and the raw pointer below needs no delete.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SaleMode* sale = nullptr;
    explicit SaleHost(int width) {
        auto* lay = new QVBoxLayout(window.get());
        // Without margins the screen is exactly as wide as the window, so the tests can aim at a
        // single pixel of the layout limit.
        lay->setContentsMargins(0, 0, 0, 0);
        sale = new SaleMode;
        lay->addWidget(sale);
        window->resize(width, 800);
        window->show();
        support::spinFor(20);
    }
};

// True when neither the widget nor a parent below its window is hidden, whether or not the window
// itself is on show. A null pointer gives false, so a widget that was not found counts as hidden.
bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

// Reads the carts from the file itself and not through Carts, so a test sees what was really
// written. Gives a null Json when the file, the key or the parse fails.
Json storedCarts() {
    // Pending writes must be on disk before the file is opened, or the test would compare an older
    // state.
    Store::flush();
    QFile f(Store::filePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto prefs = json::parse(f.readAll());
    if (!prefs || !prefs->is_object() || !prefs->contains(Carts::kKey)) return {};
    // The carts lie in the preferences as a string that is itself JSON, so a second parse is
    // needed.
    const auto carts = json::parse(QByteArray::fromStdString((*prefs)[Carts::kKey].get<std::string>()));
    return carts ? *carts : Json();
}


} // namespace

class TstSaleMode : public QObject, public support::ServiceFixture {
    Q_OBJECT

    Json dashboard = {{"today", {{"revenue", 1850000}}}, {"daily_goal", 2500000}};
    // Guards the dashboard answer above: the stub's handler reads it while answering and a test
    // may replace it, so both take this lock.
    std::mutex mu;

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        // The answer is read at request time and not copied here, so a test can still change it
        // after init(), as long as it does so before it builds the screen.
        stub->on("GET", "/dashboard", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return support::StubReply::json(dashboard);
        });
        stub->onJson("GET", "/me/kpi",
                     {{"employee", {{"id", 3}, {"name", "Dilnoza"}}}, {"plan", {{"plan_amount", 45000000}}}, {"net_revenue", 31000000}});
        // The default shop has no employee entry, which makes the session an owner's; the plan
        // test puts in its own answer.
        stub->onJson("GET", "/me", {{"id", 7}, {"name", "Baraka do'koni"}});
    }
    void cleanup() {
        // Loads still on their way finish before the next test resets the request core.
        support::spinFor(200);
        // Puts the clock back after the wait above, so those last loads still ran on the clock of
        // their test.
        clock_::reset();
        stopService();
    }

    // Fills the search text, the results and the waiting code, then crosses the width limit both
    // ways. A state kept inside one of the two layouts would be lost on the way.
    void layoutWidthKeepsTheState() {
        Carts::save(twoCarts());
        // One pixel below the limit: 899 gives the narrow layout, 900 the wide one.
        SaleHost h(899);
        QVERIFY(!h.sale->wideLayout());
        h.sale->searchField()->setText("no");
        h.sale->state()->setResults_({item(101, "Non", 4000, 60)});
        h.sale->state()->setAttachCode_(QString("2000000000015"));
        const int64_t active = h.sale->active()->id;
        h.window->resize(900, 800);
        support::spinFor(20);
        QVERIFY(h.sale->wideLayout());
        QCOMPARE(h.sale->searchText(), QString("no"));
        QCOMPARE(h.sale->results().size(), 1);
        QCOMPARE(h.sale->attachCode(), std::optional<QString>("2000000000015"));
        QCOMPARE(h.sale->active()->id, active);
        h.window->resize(899, 800);
        support::spinFor(20);
        QVERIFY(!h.sale->wideLayout());
        QCOMPARE(h.sale->searchText(), QString("no"));
        QCOMPARE(h.sale->attachCode(), std::optional<QString>("2000000000015"));
    }

    void searchSectionRule_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("cartEmpty");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("codeWaiting");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("shown");
        // The only hidden case. Each row after it turns on one single reason, so each reason must
        // be enough by itself.
        QTest::newRow("lines, nothing else: hidden") << false << false << "" << false << false << false;
        QTest::newRow("asked for") << true << false << "" << false << false << true;
        QTest::newRow("empty cart") << false << true << "" << false << false << true;
        QTest::newRow("text") << false << false << "sut" << false << false << true;
        // The text is not trimmed: a blank already keeps the section open, so it cannot close
        // under someone who has started typing.
        QTest::newRow("a blank is text") << false << false << " " << false << false << true;
        QTest::newRow("code waiting") << false << false << "" << true << false << true;
        QTest::newRow("focus") << false << false << "" << false << true << true;
    }
    void searchSectionRule() {
        QFETCH(bool, open);
        QFETCH(bool, cartEmpty);
        QFETCH(QString, text);
        QFETCH(bool, codeWaiting);
        QFETCH(bool, focus);
        QFETCH(bool, shown);
        // The rule is first checked as a plain function, then on a real screen brought to the same
        // conditions, so a wrong rule and a wrong wiring fail in different places.
        QCOMPARE(SaleMode::showSearchRow(open, cartEmpty, text, codeWaiting, focus), shown);

        // The same on the screen itself.
        Carts::save(twoCarts(!cartEmpty));
        SaleHost h(390);
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        QWidget* section = h.window->findChild<QWidget*>("kassaSearchSection");
        if (open) h.sale->state()->setSearchOpen_(true);
        if (!text.isEmpty()) h.sale->searchField()->setText(text);
        if (codeWaiting) h.sale->state()->setAttachCode_(QString("2000000000015"));
        if (focus) {
            h.window->activateWindow();
            h.sale->searchField()->setFocus();
            support::spinUntil([&] { return h.sale->searchField()->hasFocus(); }, 2000);
            // The focus row cannot be tested where the window system hands out no focus, so it is
            // skipped there; the other rows do not get here.
            if (!h.sale->searchField()->hasFocus()) QSKIP("the platform gives no focus");
        }
        QCOMPARE(h.sale->_showSearchRow(), shown);
        // The leading :: picks the helper function, since the fetched bool of the same name hides
        // it inside this test.
        QCOMPARE(::shown(section), shown);
    }

    void searchSquareOpensAndFocusLossCloses() {
        // The filled cart has to be active, because an empty one would keep the section open by
        // itself.
        Carts::save(twoCarts(true));
        SaleHost h(390);
        h.window->activateWindow();
        QWidget* section = h.window->findChild<QWidget*>("kassaSearchSection");
        QVERIFY(!shown(section));
        static_cast<DsTappable*>(h.window->findChild<QWidget*>("kassaSearchSquare"))->tap();
        QVERIFY(h.sale->searchOpen());
        QVERIFY(shown(section));
        // The rest of the test is about losing the focus, which has no meaning if the field never
        // had it.
        if (!support::spinUntil([&] { return h.sale->searchField()->hasFocus(); }, 2000)) QSKIP("the platform gives no focus");
        // Leaving the empty field hides the section again.
        h.sale->searchField()->clearFocus();
        // Checked without a turn of the event loop: with no mouse press under way the section
        // closes at once. The next test covers the press, where the closing has to wait.
        QVERIFY(!h.sale->searchOpen());
        QVERIFY(!shown(section));
    }

    // A tap that takes the focus from the open, empty search field lands where
    // it was aimed: the section closes after the release, not under the press.
    void tapThatClosesTheSearchLands() {
        // Uses real clicks through the window instead of tap(), because the point is where the
        // press and the release land.
        Carts::save(twoCarts(true));
        SaleHost h(390);
        h.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        support::clickInWindow(h.window->findChild<QWidget*>("kassaSearchSquare"));
        QVERIFY(support::spinUntil([&] { return h.sale->searchField()->hasFocus(); }, 2000));
        QWidget* section = h.window->findChild<QWidget*>("kassaSearchSection");
        QVERIFY(shown(section));
        // Lets the layout settle with the section open, so that the click below is aimed at the
        // button's final place.
        support::spinFor(50);
        CartLineTile* milk = h.sale->lineTile(102);
        QVERIFY(milk);
        support::clickInWindow(milk->plus());
        // The milk goes from 2 to 3. If the section closed on the press, the lines would move and
        // the release would miss the button, leaving 2.
        QCOMPARE(h.sale->active()->lines[1].qty, 3.0);
        // Waited for and not checked at once, since the closing follows the release on a later
        // turn of the event loop.
        QVERIFY(support::spinUntil([&] { return !shown(section); }));
        QVERIFY(!h.sale->searchOpen());
    }

    void emptyCartCard_data() {
        QTest::addColumn<bool>("results");
        QTest::newRow("no results: the card") << false;
        QTest::newRow("results: no card") << true;
    }
    void emptyCartCard() {
        QFETCH(bool, results);
        Carts::save(twoCarts());
        SaleHost h(390);
        // Results are set straight on the state, without a search, so the row depends on nothing
        // but their presence.
        if (results) h.sale->state()->setResults_({item(101, "Non", 4000, 60), item(104, "Guruch", 18000, 42.5, "kg")});
        QCOMPARE(shown(h.window->findChild<QWidget*>("kassaSearchSection")), true);
        // The card is found by its tour key and not by an object name, so this also checks that
        // the tour can find it.
        QCOMPARE(shown(TourTargets::widgetOf("kassa-empty")), !results);
        QCOMPARE(shown(h.window->findChild<QWidget*>("kassaResults")), results);
        // With an empty cart the list of lines is hidden in both rows, whichever of the card and
        // the results takes its place.
        QVERIFY(!shown(h.window->findChild<QWidget*>("kassaLines")));
        if (!results) {
            // Its button opens the code dialog.
            auto* scan = h.window->findChild<DsButton*>("kassaEmptyScan");
            QVERIFY(scan);
            scan->tap();
            QVERIFY(support::spinUntil([&] { return h.window->findChild<QDialog*>("scanBarcodeDialog"); }));
            // Closes the dialog before the host and its window go away.
            h.window->findChild<QDialog*>("scanBarcodeDialog")->reject();
        }
    }

    void totalButton_data() {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<qlonglong>("total");
        QTest::newRow("empty cart: dimmed and inert") << false << 0LL;
        // 4000 + 2 x 12000 = 28000 for the filled cart.
        QTest::newRow("lines: live") << true << 28000LL;
    }
    void totalButton() {
        QFETCH(bool, filled);
        QFETCH(qlonglong, total);
        Carts::save(twoCarts(filled));
        SaleHost h(390);
        TotalButton* b = h.sale->totalButton();
        // The column is a qlonglong and the button gives an int64_t; these can be different types
        // of the same size, and QCOMPARE takes only equal types, hence the cast.
        QCOMPARE(b->total(), int64_t(total));
        QCOMPARE(b->amountText(), i18n::fmt(double(total)));
        QCOMPARE(b->live(), filled);
        QCOMPARE(b->opacity(), filled ? 1.0 : 0.55);
        QCOMPARE(b->tapEnabled(), filled);
        QCOMPARE(b->hasSheen(), filled);
        QCOMPARE(b->shadows().isEmpty(), !filled);
        // The effect belongs to the dimmed state only; a live button at full opacity carries none.
        QCOMPARE(bool(b->graphicsEffect()), !filled);
        // A tap on the empty cart's button changes nothing.
        const int rev = h.sale->revision();
        // A real click and not tap(), so it goes through the button's own mouse handling. The
        // button must also not stay pressed afterwards.
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(h.sale->revision(), rev);
        QVERIFY(!b->isPressed());
    }

    void everyChangeSavesTheWholeStore() {
        const CartState st = twoCarts();
        Carts::save(st);
        // Counted before the screen exists, so a save made while it is being built would show up
        // too.
        const int saves = Carts::changedCount();
        SaleHost h(390);
        // Creating the screen writes nothing.
        QCOMPARE(Carts::changedCount(), saves);
        auto* chip = h.window->findChild<CartChip*>("kassaCart-1");
        QVERIFY(chip);
        const int rev = h.sale->revision();
        chip->tap();
        // One tap on a chip is one revision and one save: a switch of carts that saved twice would
        // fail here.
        QCOMPARE(h.sale->revision(), rev + 1);
        QCOMPARE(Carts::changedCount(), saves + 1);
        Json stored = storedCarts();
        QCOMPARE(stored.value("activeId", int64_t(0)), st.carts[0].id);
        QCOMPARE(stored["carts"].size(), size_t(2));
        QCOMPARE(stored["carts"][0]["lines"].size(), size_t(2));
        // The cart that was not touched is in the file with its name, which shows that the save
        // writes the whole store and not just the active cart.
        QCOMPARE(stored["carts"][1]["name"], Json("Rustam aka"));
        // The screen's own edits are saved whole by the commit.
        h.sale->state()->setState();
        // setState() by itself does not save; only the commit below raises the count. It does so
        // even with nothing changed, and the file then holds the same content.
        QCOMPARE(Carts::changedCount(), saves + 1);
        h.sale->state()->_commit();
        QCOMPARE(Carts::changedCount(), saves + 2);
        QCOMPARE(storedCarts(), stored);
        // The filled cart is active now: the total follows it.
        QCOMPARE(h.sale->totalButton()->total(), int64_t(28000));
    }

    // A save made elsewhere is read back, and not written over by the screen's next save.
    void storeChangedElsewhereIsFollowed() {
        Carts::save(twoCarts());
        SaleHost h(390);
        const int saves = Carts::changedCount();
        // The other writer has dropped the second cart and made the first one active, so the
        // number of carts, the active cart and the total all change together.
        CartState other = twoCarts(true);
        other.carts.removeLast();
        Carts::save(other);
        support::spinFor(20);
        // Only the save above is counted: the screen reads the new state without saving it again,
        // which would otherwise have the two answering each other.
        QCOMPARE(Carts::changedCount(), saves + 1);
        QCOMPARE(h.sale->carts().carts.size(), 1);
        QCOMPARE(h.sale->active()->id, other.carts[0].id);
        QCOMPARE(h.sale->totalButton()->total(), int64_t(28000));
        h.sale->state()->_commit();
        // The commit writes the state the screen has read back. A screen still holding its old
        // copy would bring the removed cart back and give 2.
        QCOMPARE(int(storedCarts()["carts"].size()), 1);
        // A cleared store leaves one empty cart on the screen and nothing written back.
        Carts::clear();
        QCOMPARE(h.sale->carts().carts.size(), 1);
        QVERIFY(h.sale->active()->lines.isEmpty());
        // Null means the key is gone from the file: the empty cart on the screen lives in memory
        // until something is changed.
        QVERIFY(storedCarts().is_null());
    }

    void todaysFigures_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("goal");
        QTest::newRow("figures") << R"({"today": {"revenue": 1850000}, "daily_goal": 2500000})" << 1850000.0 << 2500000.0;
        // Hidden sales clear the goal as well as the revenue, though the answer carries both,
        // because the goal line would otherwise give the sales away as a percentage.
        QTest::newRow("sales hidden") << R"({"today": {"revenue": 1850000}, "daily_goal": 2500000, "sales_visible": false})"
                                      << 0.0 << 0.0;
        QTest::newRow("no goal") << R"({"today": {"revenue": 90000}})" << 90000.0 << 0.0;
    }
    void todaysFigures() {
        QFETCH(QString, answer);
        QFETCH(double, sales);
        QFETCH(double, goal);
        {
            // Replaced before the host is built, as the screen asks for its figures on creation.
            std::lock_guard l(mu);
            dashboard = *json::parse(answer.toUtf8());
        }
        SaleHost h(390);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/dashboard").size() == 1; }));
        // The request is counted when it reaches the stub, before the screen has its answer, so
        // the figures need a moment more.
        support::spinFor(80);
        QCOMPARE(h.sale->todaySales(), sales);
        QCOMPARE(h.sale->dailyGoal(), goal);
        auto* line = h.window->findChild<GoalLine*>();
        QCOMPARE(shown(line), goal > 0);
        // 1850000 of 2500000 is 0.74, shown as 74. Only the first row has a goal, so the number
        // can stand here.
        if (goal > 0) QCOMPARE(line->percent(), 74);
    }

    void planOnlyForAnEmployee_data() {
        QTest::addColumn<bool>("employee");
        QTest::newRow("owner: no request") << false;
        QTest::newRow("employee: the plan strip") << true;
    }
    // The owner and the employee differ only in the employee entry of the shop; that entry decides
    // whether the plan is asked for at all.
    void planOnlyForAnEmployee() {
        QFETCH(bool, employee);
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        if (employee) shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", Json::array({"pos"})}};
        stub->onJson("GET", "/me", shop);
        // The login has to be finished before the screen is built, because the screen decides on
        // the plan request from the session it finds.
        support::await(Session::loginSuccess("tok", shop));
        SaleHost h(390);
        // A fixed wait, since the owner's row expects no request and there is nothing to wait for.
        support::spinFor(150);
        QCOMPARE(int(stub->requestsTo("GET", "/me/kpi").size()), employee ? 1 : 0);
        QCOMPARE(h.sale->myKpi().has_value(), employee);
        QCOMPARE(shown(h.window->findChild<QWidget*>("myPlanStrip")), employee);
    }

    // --- the scanner listener ------------------------------------------------------

    void wedgeCodesOnlyWhileTheScreenIsOnTop_data() {
        QTest::addColumn<QString>("over");
        QTest::newRow("a page") << "page";
        QTest::newRow("a sheet") << "sheet";
    }
    void wedgeCodesOnlyWhileTheScreenIsOnTop() {
        QFETCH(QString, over);
        support::ManualClock clock;
        Navigator root;
        // The key must point at this navigator while the test runs; it is detached at the end,
        // before the local navigator is destroyed.
        toast::navigatorKey().attach(&root);
        auto* sale = new SaleMode;
        root.setFirst(sale);
        root.resize(390, 800);
        root.show();
        root.activateWindow();
        if (!QTest::qWaitForWindowActive(&root)) QSKIP("the platform gives no active window");
        sale->searchField()->setFocus();
        QVERIFY(support::spinUntil([&] { return sale->searchField()->hasFocus(); }));
        support::wedgeScan("4780000100013");
        // The listener took the whole code: it is handled once and, as the next check shows, none
        // of its digits stay in the focused search field.
        QCOMPARE(sale->handledCodes(), QStringList{"4780000100013"});
        QVERIFY(sale->searchField()->text().isEmpty());

        auto* field = new QLineEdit;
        Route* route = nullptr;
        if (over == "page") {
            route = root.pushRoute(field, "other");
        } else {
            route = sheets::openSheet(sale, [field](QWidget*) { return field; });
        }
        QVERIFY(route);
        // Gives the page or sheet time to finish opening before the focus is moved into it.
        support::spinFor(400);
        field->setFocus();
        QVERIFY(support::spinUntil([&] { return field->hasFocus(); }));
        support::wedgeScan("4780012340017");
        // The list still holds only the first code, so the scan made over the screen was not
        // handled late either.
        QCOMPARE(sale->handledCodes(), QStringList{"4780000100013"});
        // Nobody takes scans now: the keys reached the field as typing.
        QCOMPARE(field->text(), QString("4780012340017"));

        root.close(route);
        support::spinFor(400);
        sale->searchField()->setFocus();
        QVERIFY(support::spinUntil([&] { return sale->searchField()->hasFocus(); }));
        support::wedgeScan("5449000000996");
        // After the page or sheet is closed the same screen takes scans again, and the code
        // scanned in between is not made up for.
        QCOMPARE(sale->handledCodes(), (QStringList{"4780000100013", "5449000000996"}));
        toast::navigatorKey().detach();
    }
};

QTEST_MAIN(TstSaleMode)
#include "tst_sale_mode.moc"
