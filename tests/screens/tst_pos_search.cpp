// The desk's search tab: the on-screen keys and their 24-character limit,
// hardware typing, the 250 ms wait on the manual clock, local matching, the
// newest run's answer alone, offline silence and other failures, the default
// pick, steps and clamps of both kinds of goods, the chips, the rounded total
// and the add that goes back to the kassa even when refused.
#include "screens/pos/pos_search.h"

#include "core/clock.h"
#include "core/net.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"

#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The first row of the default list, so the search picks it when nothing is picked yet. It is sold
// by the piece and has 40 in stock, so adding it is not refused.
Json non() {
    return {{"id", 101}, {"name", "Non (obi non)"}, {"barcode", "4780012340017"}, {"sell_price", 4000}, {"stock", 40}, {"unit", "dona"}};
}
// The weighed product: unit kg gives it a step of 0.05, and tests that need fractional quantities
// select it. A piece would have 0.05 raised to 1.
Json kartoshka() {
    return {{"id", 109}, {"name", "Kartoshka"}, {"barcode", ""}, {"sell_price", 6000}, {"stock", 84.2}, {"unit", "kg"}, {"plu", "00011"}};
}
// Stock is 0, which makes this the product whose add is refused. It can still be picked and given
// a quantity.
Json cola() {
    return {{"id", 102}, {"name", "Coca-Cola 1 l"}, {"barcode", "5449000000996"}, {"sell_price", 12000}, {"stock", 0}, {"unit", "dona"}};
}

// The view under a navigator with its notices recorded, the controller's products loaded.
struct Desk {
    // Declared before toasts, which takes the address of w.root on construction. Members are built
    // in declaration order, so swapping the two would hand over a window not yet built.
    support::NoticeWindow w;
    support::ToastLog toasts{&w.root};
    PosController ctl;
    // Null until open() runs. st(), tap() and every test line that goes through the view
    // dereference it, so open() must come first.
    PosSearch* view = nullptr;
    // Counts runs of the callback given to the view, which stands for going back to the kassa.
    int added = 0;

    Desk() { w.attachKeys(); }
    // Kept apart from the constructor so that a test can load products or hold the clock before
    // the view exists; the view starts its first run on its own when mounted.
    void open() {
        view = new PosSearch(&ctl, [this] { ++added; });
        w.mount(view, 1280, 736);
    }
    PosSearchState* st() const { return view->state(); }
    // Keeps the order of the results, so a comparison with this list checks the order as well as
    // the matches.
    QStringList names() const {
        QStringList out;
        for (const Product& p : st()->results()) out << p.name();
        return out;
    }
    // Returns null when no key or button has that name, and most callers tap the result directly,
    // so a renamed button ends in a crash and not in a failed check.
    PosTap* tap(const QString& name) const { return view->findChild<PosTap*>(name); }
    // Joins title and subtitle with a bar so that one string comparison covers both parts of a
    // notice.
    QStringList errors() const {
        QStringList out;
        for (const auto& t : toasts.shown) out << t.title + "|" + t.subtitle;
        return out;
    }
};

} // namespace

// Each test builds its own Desk against the service that init() starts. The default product
// answers come from rows, which a test may change before or between loads to alter what the desk
// receives.
class TstPosSearch : public QObject, public support::ServiceFixture {
    Q_OBJECT

    Json rows;

    // Loading the products and searching use the same path, and only a search carries "q=" in its
    // target. Filtering on that lets a test count searches without counting loads.
    std::vector<support::RecordedRequest> searches() const {
        std::vector<support::RecordedRequest> out;
        for (const auto& r : stub->requestsTo("GET", "/products"))
            if (r.target.find("q=") != std::string::npos) out.push_back(r);
        return out;
    }
    // For tests that need local matches, which are made against the controller's products. It
    // expects the three default rows, so a test that changes rows to another number has to load by
    // itself. A failed check here returns from this helper only, and the calling test goes on.
    void loaded(Desk& d) {
        support::await(d.ctl.load());
        QCOMPARE(d.ctl.products().size(), qsizetype(3));
    }

private slots:
    // Runs before every test and every data row, so each one starts with the three default
    // products and a fresh set of handlers.
    void init() {
        QVERIFY(startHomeAndService());
        rows = Json::array({non(), kartoshka(), cola()});
        // The handler reads rows when a request comes in, not when it is registered. Assigning
        // rows later in a test is therefore enough to change the next load.
        stub->on("GET", "/products", [this](const support::RecordedRequest& r) {
            if (r.target.find("q=") == std::string::npos) return support::StubReply::json(rows);
            // The service finds a second bread that the desk has not loaded.
            return support::StubReply::json(Json::array({non(), {{"name", "no id"}},
                                                         {{"id", 140}, {"name", "Non (patir)"}, {"sell_price", 6000}}}));
        });
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
    }
    // Qt runs this after a failed test too, where the test's own last lines were skipped, so a
    // held clock cannot leak into the next test.
    void cleanup() {
        clock_::reset();
        anim::AnimClock::setManual(false);
        // One test installs a hook that counts in a local variable by reference. The hook has to
        // go before anything else can call it, because that variable no longer exists.
        Toast::haptic = {};
        stopService(50);
    }

    void typing_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        // Exactly at the limit of the on-screen keys, so one more character must be refused and a
        // single removal brings it to 23.
        const QString full(24, QLatin1Char('a'));
        QTest::newRow("letters") << "" << QStringList{"n", "o", "n"} << "non";
        // The key's value is two characters, the letter and the mark U+2018. With the "t" the text
        // is three characters long, and the cursor is expected at 3.
        QTest::newRow("o‘ with its mark") << "" << QStringList{"o\u2018", "t"} << "o\u2018t";
        QTest::newRow("space") << "non" << QStringList{" ", "p"} << "non p";
        QTest::newRow("24 reached: a letter changes nothing") << full << QStringList{"b"} << full;
        // 23 + 2 = 25 is over 24, so the key is refused whole; cutting it would leave a bare "g"
        // without its mark.
        QTest::newRow("23: a two-character key is refused") << full.left(23) << QStringList{"g\u2018"} << full.left(23);
        // The limit guards adding only. If it were checked before the kind of key, a full field
        // could never be shortened from the screen.
        QTest::newRow("⌫ still removes at 24") << full << QStringList{"\u232B"} << full.left(23);
        QTest::newRow("⌫ on empty") << "" << QStringList{"\u232B"} << "";
        QTest::newRow("123 types nothing") << "no" << QStringList{""} << "no";
        QTest::newRow("clear") << "non" << QStringList{"clear"} << "";
    }
    void typing() {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        Desk d;
        d.open();
        // Empties the text first, so that what is compared at the end comes only from start and
        // keys.
        d.st()->type(QStringLiteral("clear"));
        // Goes through the same type() as the keys under test, one character at a time. A start of
        // 24 characters just fits the limit.
        for (QChar c : start) d.st()->type(QString(c));
        for (const QString& k : keys) {
            // submit() ends a running wait. Without it the wait left by the previous key would
            // still be pending, and the check after type() would prove nothing about this key.
            d.st()->submit();  // no wait left from before
            QVERIFY(!d.st()->debouncePending());
            d.st()->type(k);
            // Every key restarts the wait, also one that changed nothing.
            QVERIFY(d.st()->debouncePending());
        }
        QCOMPARE(d.st()->text(), text);
        QCOMPARE(d.view->field()->text(), text);
        // Setting the field's text from the state must leave the cursor at the end, otherwise a
        // hardware key pressed next would land in the middle of the word.
        QCOMPARE(d.view->field()->cursorPosition(), int(text.size()));
    }

    void keyboardKeys() {
        // keyRows() and flex() are static, so the layout is checked without building a view. The
        // local name hides the fixture's product rows in this test.
        const auto rows = PosSearch::keyRows();
        QCOMPARE(rows.size(), qsizetype(4));
        QCOMPARE(rows[0].size(), qsizetype(10));
        QCOMPARE(rows[1].last().value, QStringLiteral("o\u2018"));
        QCOMPARE(rows[2].first().value, QStringLiteral("g\u2018"));
        QCOMPARE(rows[2].last().value, QStringLiteral("\u232B"));
        QCOMPARE(PosSearch::flex(rows[2].last().width), 16);
        QStringList last;
        QList<int> flex;
        for (const auto& k : rows[3]) {
            last << k.value;
            flex << PosSearch::flex(k.width);
        }
        QCOMPARE(last, (QStringList{"", " ", "clear", "search"}));
        // The numbers are shares of the row and not pixels: 14 + 60 + 16 + 20 = 110, so the space
        // bar takes a little over half of the width.
        QCOMPARE(flex, (QList<int>{14, 60, 16, 20}));
        // Taps on the keys reach the state.
        Desk d;
        d.open();
        d.tap("posKey-n")->tap();
        d.tap("posKey-o")->tap();
        d.tap("posKey-123")->tap();
        // Three taps but two letters: the 123 key was tapped last and added nothing.
        QCOMPARE(d.st()->text(), QStringLiteral("no"));
        d.tap("posKey-back")->tap();
        QCOMPARE(d.st()->text(), QStringLiteral("n"));
    }

    void hardwareTypingHasNoLimit() {
        Desk d;
        d.open();
        // A widget takes the keyboard focus only in a shown, active window, so the focus check
        // below waits for the window first.
        QVERIFY(QTest::qWaitForWindowExposed(&d.w.root));
        // The field has the focus after the first frame.
        QVERIFY(support::spinUntil([&] { return d.view->field()->hasFocus(); }, 2000));
        // Six characters over the limit of the on-screen keys, which would have stopped at 24.
        const QString longText(30, QLatin1Char('x'));
        QTest::keyClicks(d.view->field(), longText);
        QCOMPARE(d.st()->text(), longText);
        QVERIFY(d.st()->debouncePending());
        // The view has already made its start run, so the record is emptied to let the count of
        // one speak for the Return key alone.
        stub->clearRequests();
        // Return acts as submit(): it ends the wait and searches at once. If it left the wait
        // running, the same text would be searched again 250 ms later.
        QTest::keyClick(d.view->field(), Qt::Key_Return);
        QVERIFY(!d.st()->debouncePending());
        QVERIFY(support::spinUntil([&] { return searches().size() == 1; }, 2000));
    }

    void waitsOnTheClock() {
        Desk d;
        loaded(d);
        // Held before open(), so every time the view notes comes from the manual clock. Only
        // advance() moves it from here, and checkDebounce() is called by hand to look at it.
        clock_::setManual(1'000'000, 1'000'000);
        d.open();
        stub->clearRequests();
        d.st()->type("n");
        d.st()->type("o");
        clock_::advance(200);
        d.st()->checkDebounce();
        // A key 200 ms later starts the wait again.
        d.st()->type("n");
        // 249 ms after the third key, one short of the wait. Counted from the second key it is
        // already 200 + 249 = 449 ms, so a wait that did not restart would have searched by now.
        clock_::advance(249);
        d.st()->checkDebounce();
        // Real time, which the manual clock does not see. A request sent by mistake needs it to
        // reach the stub before the list is checked for being empty.
        support::spinFor(50);
        QVERIFY(searches().empty());
        // Brings the third key's wait to exactly 250 ms, so the limit itself already counts as
        // elapsed.
        clock_::advance(1);
        d.st()->checkDebounce();
        QVERIFY(support::spinUntil([&] { return searches().size() == 1; }, 2000));
        QCOMPARE(QString::fromStdString(searches()[0].target), QStringLiteral("/products?q=non"));
        // Only rows with an id, in the answer's order; the picked bread stays.
        QVERIFY(support::spinUntil([&] { return d.st()->results().size() == 2; }, 2000));
        // The stub answers three rows and the middle one has no id, which leaves two. The second
        // bread is unknown to the controller, so it can only have come from the service.
        QCOMPARE(d.names(), (QStringList{"Non (obi non)", "Non (patir)"}));
        QCOMPARE(d.st()->sel()->id(), std::optional<int64_t>(101));
    }

    // One character is matched against the loaded products and never sent to the service, even by
    // submit().
    void oneCharacterIsLocalOnly() {
        Desk d;
        loaded(d);
        d.open();
        stub->clearRequests();
        d.st()->type("k");
        d.st()->submit();
        // Gives a wrongly sent request time to arrive; the local result itself is there as soon as
        // submit() returns.
        support::spinFor(100);
        QCOMPARE(d.names(), (QStringList{"Kartoshka"}));
        QVERIFY(searches().empty());
        // The local pick follows at once.
        QCOMPARE(d.st()->sel()->name(), QStringLiteral("Kartoshka"));
    }

    // The products read again (after a sale, an intake) are what the next search matches.
    void searchesTheProductsReadAgain() {
        // Uses a single character so that the search stays local. Whatever appears in the results
        // must then come from the controller's products and not from an answer.
        Desk d;
        loaded(d);
        d.open();
        d.st()->type("e");
        d.st()->submit();
        support::spinFor(50);
        QVERIFY(d.names().isEmpty());
        // Only the name changes and the id stays 101. "e" occurs in the new name and in none of
        // the three old ones.
        Json renamed = non();
        renamed["name"] = "Lepyoshka";
        rows = Json::array({renamed, kartoshka(), cola()});
        support::await(d.ctl.load());
        // The test searches again after the load, with the text unchanged, and must now match
        // against the new list and not one copied when the view was opened.
        d.st()->submit();
        support::spinFor(50);
        QCOMPARE(d.names(), (QStringList{"Lepyoshka"}));
    }

    // The product is given as JSON text so that a row can leave fields out altogether, as the rows
    // without barcode or plu do.
    void localMatch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("match");
        const QString p = R"j({"name":"Non (Obi non)","barcode":"4780012340017","plu":"00011"})j";
        QTest::newRow("name, any case") << "obi" << p << true;
        QTest::newRow("name, upper query") << "NON" << p << true;
        QTest::newRow("barcode part") << "12340" << p << true;
        // "00011" does not occur in the barcode 4780012340017 or in the name, so only the plu can
        // make this row match.
        QTest::newRow("plu equal") << "00011" << p << true;
        // A plu has to be equal as a whole. "0001" is the start of "00011", yet it must not match,
        // while a barcode does match on any part.
        QTest::newRow("plu part is no match") << "0001" << R"j({"name":"Kartoshka","plu":"00011"})j" << false;
        QTest::newRow("no barcode, no plu") << "478" << R"j({"name":"Kartoshka"})j" << false;
        // Case is folded beyond ASCII; a comparison that only knows a to z would miss the capital
        // Х.
        QTest::newRow("cyrillic name folds") << "хлеб" << R"j({"name":"Хлеб белый"})j" << true;
        // Folding applies to the name only. The barcode ABC1 is compared as it stands, so a
        // lower-case "abc" does not find it.
        QTest::newRow("barcode compared as stored") << "abc" << R"j({"name":"x","barcode":"ABC1"})j" << false;
    }
    void localMatch() {
        QFETCH(QString, query);
        QFETCH(QString, product);
        QFETCH(bool, match);
        QCOMPARE(PosSearchState::tovarMosLocal(query, Product(Json::parse(product.toStdString()))), match);
    }

    void anOlderAnswerIsDropped() {
        // Shared between the test and the stub's handler, which must run on another thread, since
        // it sleeps while the test goes on. Setting it to true lets the held answer go, and the
        // shared pointer keeps it alive for a handler that finishes after the test has returned.
        auto slow = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/products", [this, slow](const support::RecordedRequest& r) {
            if (r.target.find("q=kar") != std::string::npos) {
                // An upper limit, so that a test that fails early and never sets the flag does not
                // leave the handler waiting for ever.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*slow && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return support::StubReply::json(Json::array({kartoshka()}));
            }
            // Has to come after the "q=kar" check, since that target contains "q=" as well and
            // would otherwise be answered at once.
            if (r.target.find("q=") != std::string::npos) return support::StubReply::json(Json::array({cola()}));
            return support::StubReply::json(rows);
        });
        Desk d;
        loaded(d);
        d.open();
        for (QChar c : QStringLiteral("kar")) d.st()->type(QString(c));
        d.st()->submit();
        // The first request must have reached the stub before the second search starts; otherwise
        // the two might not overlap and nothing would be raced.
        QVERIFY(support::spinUntil([&] { return searches().size() == 1; }, 2000));
        d.st()->type("clear");
        for (QChar c : QStringLiteral("coca")) d.st()->type(QString(c));
        d.st()->submit();
        // The local matches for "coca" show the same single name before any answer, so the name
        // alone proves nothing. Waiting for two searches as well makes sure that the newer run has
        // really asked the service.
        QVERIFY(support::spinUntil([&] { return d.names() == QStringList{"Coca-Cola 1 l"} && searches().size() == 2; }, 3000));
        *slow = true;
        // Time for the held answer to arrive. If it were applied, the list would change to
        // Kartoshka.
        support::spinFor(300);
        QCOMPARE(d.names(), (QStringList{"Coca-Cola 1 l"}));
    }

    void failures_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("offline: silent") << true;
        QTest::newRow("server error: a notice") << false;
    }
    void failures() {
        QFETCH(bool, offline);
        Desk d;
        loaded(d);
        d.open();
        // Lets the start run settle while the service still answers, so that only the search typed
        // below meets the failure.
        support::spinFor(50);
        if (offline) {
            Api::setBaseEndpoint("http://127.0.0.1:1");
            Net::markOffline();
        } else {
            // Replaces the product handler only after loaded(), so the controller keeps its three
            // products and local matching still has something to find.
            stub->on("GET", "/products", [](const support::RecordedRequest&) {
                return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, 500);
            });
        }
        // Drops notices from opening the view, so the list compared below holds this search's
        // notices only.
        d.toasts.shown.clear();
        d.st()->type("n");
        // The second letter matters: with one character the service is not asked, and there would
        // be no failure to handle.
        d.st()->type("o");
        d.st()->submit();
        // Silence can only be shown by waiting, so the offline case gets a longer fixed time. The
        // error case is polled for its notice on the next line.
        support::spinFor(offline ? 400 : 50);
        if (!offline) QVERIFY(support::spinUntil([&] { return !d.errors().isEmpty(); }, 3000));
        support::spinFor(100);
        // The local matches stay either way.
        QCOMPARE(d.names(), (QStringList{"Non (obi non)"}));
        if (offline) QVERIFY2(d.errors().isEmpty(), qPrintable(d.errors().join(";")));
        else QCOMPARE(d.errors(), (QStringList{"Xatolik yuz berdi|Server xatosi"}));
        Net::reset();
    }

    void defaultPickAndKeptSelection() {
        int clicks = 0;
        // Counts selection clicks only, so other kinds of feedback do not disturb the expected
        // number.
        Toast::haptic = [&](Haptic h) { if (h == Haptic::Selection) ++clicks; };
        Desk d;
        loaded(d);
        d.open();
        // The start run lists everything and picks the first with a click.
        QVERIFY(support::spinUntil([&] { return d.st()->sel().has_value(); }, 2000));
        QCOMPARE(d.names().size(), 3);
        QCOMPARE(d.st()->sel()->id(), std::optional<int64_t>(101));
        QCOMPARE(clicks, 1);
        QCOMPARE(d.view->findChild<PosLabel*>("posSearchCount")->text(), QStringLiteral("3 ta topildi"));
        // A kept product: the pick and its quantity stay.
        d.st()->select(Product(cola()));
        // Three is accepted although the stock is 0, so the quantity is not limited by what is in
        // stock.
        d.st()->setQty(3);
        d.st()->type("clear");
        d.st()->submit();
        QCOMPARE(d.st()->sel()->id(), std::optional<int64_t>(102));
        QCOMPARE(d.st()->qty(), 3.0);
        // Not among the results: the first one, quantity back to 1.
        d.st()->type("k");
        // The cola does not match "k", so the pick moves to the only result. Its quantity of 3
        // must not pass to another product.
        d.st()->submit();
        QCOMPARE(d.st()->sel()->name(), QStringLiteral("Kartoshka"));
        QCOMPARE(d.st()->qty(), 1.0);
        // No results: the pick stays, the count says 0.
        d.st()->type("z");
        // The text is now "kz", long enough for the service to be asked too, and the stub would
        // answer with two breads. The checks follow without spinning the event loop, so they see
        // the empty local result.
        d.st()->submit();
        QVERIFY(d.st()->results().isEmpty());
        QCOMPARE(d.st()->sel()->name(), QStringLiteral("Kartoshka"));
        QCOMPARE(d.view->findChild<PosLabel*>("posSearchCount")->text(), QStringLiteral("0 ta topildi"));
        QVERIFY(d.view->findChild<PosLabel*>("posSearchName"));
    }

    void pickedBorderEasesAndPressShrinks() {
        Desk d;
        loaded(d);
        d.open();
        QVERIFY(QTest::qWaitForWindowExposed(&d.w.root));
        QVERIFY(support::spinUntil([&] { return d.st()->sel().has_value(); }, 2000));
        PosSearchGrid* g = d.view->grid();
        // Waits for the start run's own animation to finish. Freezing the clock earlier would
        // leave the old border somewhere below 1 and break the values expected below.
        QVERIFY(support::spinUntil([&] { return g->borderOf(101) == 1.0; }, 2000));
        // Two columns at the desk's width: the second tile beside the first.
        const QRect first = g->visualRect(g->model()->index(0, 0)), second = g->visualRect(g->model()->index(1, 0));
        QCOMPARE(second.top(), first.top());
        QVERIFY(second.left() >= first.right());

        // A new pick: its border comes in as the old one goes, over 160 ms.
        clock_::setManual(1'000'000, 1'000'000);
        // Both clocks are held: clock_ for the time of day the code asks for, AnimClock for the
        // frames. The borders then move only on advance().
        anim::AnimClock::setManual(true);
        d.st()->select(Product(cola()));
        QCOMPARE(g->borderOf(102), 0.0);
        QCOMPARE(g->borderOf(101), 1.0);
        anim::AnimClock::advance(80);
        // Halfway through the 160 ms. Only the open range is checked, so the shape of the easing
        // may change without breaking the test.
        QVERIFY(g->borderOf(102) > 0 && g->borderOf(102) < 1);
        QVERIFY(g->borderOf(101) > 0 && g->borderOf(101) < 1);
        // 80 + 90 = 170 ms, past the end, so both borders must rest at exactly 1 and 0 without
        // overshoot.
        anim::AnimClock::advance(90);
        QCOMPARE(g->borderOf(102), 1.0);
        QCOMPARE(g->borderOf(101), 0.0);
        anim::AnimClock::setManual(false);
        clock_::reset();

        // Pressed, a tile shrinks; the release picks it and lets it go.
        const QRect tile = g->visualRect(g->model()->index(1, 0));
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, tile.center());
        QCOMPARE(g->pressedRow(), 1);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, tile.center());
        QCOMPARE(g->pressedRow(), -1);
        // The name comes from the results at the same row, which ties the grid's row numbers to
        // the order of the results.
        QCOMPARE(d.st()->sel()->name(), d.names().at(1));
    }

    void noProductsNoSelection() {
        // Emptied before the load. The test calls load() directly because loaded() insists on
        // three products.
        rows = Json::array();
        Desk d;
        support::await(d.ctl.load());
        d.open();
        support::spinFor(50);
        QVERIFY(!d.st()->sel());
        QCOMPARE(d.view->findChild<PosLabel*>("posSearchEmpty")->text(), QStringLiteral("Tovarni tanlang"));
    }

    // Pieces move by 1 between 1 and 99 999; weighed goods move by 0.05 and never go below 0.05.
    // The shown text has three decimals and a comma for weighed goods, and a plain whole number
    // for pieces.
    void stepsAndClamps_data() {
        QTest::addColumn<bool>("weighed");
        QTest::addColumn<double>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("shown");
        QTest::newRow("piece: minus at 1 keeps 1") << false << 1.0 << "posSearchMinus" << 1.0 << "1";
        QTest::newRow("piece: plus") << false << 1.0 << "posSearchPlus" << 2.0 << "2";
        QTest::newRow("piece: plus at 99 999 keeps it") << false << 99999.0 << "posSearchPlus" << 99999.0 << "99999";
        QTest::newRow("weighed: starts at 1,000, minus") << true << 1.0 << "posSearchMinus" << 0.95 << "0,950";
        // 0.05 - 0.05 would be 0, and a quantity of nothing is not allowed, so the lowest value
        // stays.
        QTest::newRow("weighed: minus at 0.05 keeps it") << true << 0.05 << "posSearchMinus" << 0.05 << "0,050";
        QTest::newRow("weighed: plus") << true << 1.25 << "posSearchPlus" << 1.3 << "1,300";
        QTest::newRow("weighed: chip 1.5") << true << 1.0 << "posSearchChip-1.5" << 1.5 << "1,500";
        QTest::newRow("piece: chip 5") << false << 1.0 << "posSearchChip-5" << 5.0 << "5";
    }
    void stepsAndClamps() {
        QFETCH(bool, weighed);
        QFETCH(double, from);
        QFETCH(QString, button);
        QFETCH(double, to);
        QFETCH(QString, shown);
        Desk d;
        d.open();
        // Selected directly, so no products need to be loaded. Selecting sets the quantity to 1
        // for both kinds, which is why the wanted start value is set only afterwards.
        d.st()->select(Product(weighed ? kartoshka() : non()));
        QCOMPARE(d.st()->qty(), 1.0);
        QCOMPARE(d.st()->step(), weighed ? 0.05 : 1.0);
        d.st()->setQty(from);
        d.tap(button)->tap();
        // 1.25 + 0.05 and the like are not exact in binary, so the result is compared with a tiny
        // tolerance.
        QVERIFY(qAbs(d.st()->qty() - to) < 1e-9);
        QCOMPARE(d.view->findChild<PosLabel*>("posSearchQty")->text(), shown);
        QCOMPARE(d.view->findChild<PosLabel*>("posSearchQtyUnit")->text(),
                 weighed ? QStringLiteral("kg · qadam 50 g") : QStringLiteral("dona"));
        // The chip of exactly that value is the filled one.
        for (double v : d.st()->chips()) {
            // QString::number writes 5.0 as "5" and 1.5 as "1.5", which is how the chips are
            // named.
            auto* chip = d.tap(QStringLiteral("posSearchChip-") + QString::number(v));
            QVERIFY(chip);
            // Goes over all chips and not only the expected one, so a chip that stayed filled from
            // an earlier quantity fails too.
            QCOMPARE(chip->property("on").toBool(), v == d.st()->qty());
        }
    }

    void setQtyRoundsAndClamps_data() {
        QTest::addColumn<bool>("weighed");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("qty");
        QTest::newRow("three decimals, half up") << true << 1.2345 << 1.235;
        // Anything lower than one step is raised to it: 0.01 becomes 0.05, and so does the
        // negative value below.
        QTest::newRow("below the step") << true << 0.01 << 0.05;
        QTest::newRow("piece below 1") << false << 0.4 << 1.0;
        QTest::newRow("above the top") << false << 100000.0 << 99999.0;
        QTest::newRow("negative") << true << -3.0 << 0.05;
    }
    void setQtyRoundsAndClamps() {
        QFETCH(bool, weighed);
        QFETCH(double, x);
        QFETCH(double, qty);
        PosController ctl;
        // A state without a view is enough here, since rounding and limits happen in setQty()
        // itself.
        PosSearchState st(&ctl, {});
        st.select(Product(weighed ? kartoshka() : non()));
        st.setQty(x);
        QVERIFY2(qAbs(st.qty() - qty) < 1e-9, qPrintable(QString::number(st.qty())));
    }

    void totalRoundsHalfUp_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("total");
        // 1 999 x 0.05 = 99.95, which rounds to 100; cutting off the decimals would show 99. In
        // the same way 3 333 x 0.15 = 499.95 becomes 500.
        QTest::newRow("1 999 x 0.05 is 100") << 1999.0 << 0.05 << "100 so'm";
        QTest::newRow("6 000 x 1.25") << 6000.0 << 1.25 << "7 500 so'm";
        QTest::newRow("98 000 x 0.35") << 98000.0 << 0.35 << "34 300 so'm";
        QTest::newRow("3 333 x 0.15 is 500") << 3333.0 << 0.15 << "500 so'm";
    }
    void totalRoundsHalfUp() {
        QFETCH(double, price);
        QFETCH(double, qty);
        QFETCH(QString, total);
        // The weighed product with another price. For a piece, setQty() would raise 0.05 to 1 and
        // the totals would not be reached.
        Json p = kartoshka();
        p["sell_price"] = price;
        Desk d;
        d.open();
        d.st()->select(Product(p));
        d.st()->setQty(qty);
        QCOMPARE(d.view->findChild<PosLabel*>("posSearchTotal")->text(), total);
    }

    void addGoesBackEvenWhenRefused_data() {
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("lines");
        QTest::newRow("in stock: added") << 101 << 1;
        QTest::newRow("sold out: refused") << 102 << 0;
    }
    void addGoesBackEvenWhenRefused() {
        QFETCH(int, product);
        QFETCH(int, lines);
        Desk d;
        loaded(d);
        d.open();
        // Takes the product from the controller by id, so the result does not depend on which one
        // the start run picked.
        for (const Product& p : d.ctl.products())
            if (p.id() == product) d.st()->select(p);
        auto* add = d.view->findChild<PosPrimary*>("posSearchAdd");
        // The button is enabled for the sold-out product as well; the refusal comes from the add
        // and not from a disabled button.
        QVERIFY(add && add->tapEnabled());
        add->tapper()->tap();
        // The callback must run in both rows, so a refusal still returns the cashier to the kassa,
        // where the notice explains why the cart did not change.
        QVERIFY(support::spinUntil([&] { return d.added == 1; }, 2000));
        QCOMPARE(d.ctl.active()->lines.size(), qsizetype(lines));
        if (!lines) QVERIFY(!d.errors().isEmpty());
    }

    void nothingAfterClose() {
        auto slow = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/products", [this, slow](const support::RecordedRequest& r) {
            if (r.target.find("q=") == std::string::npos) return support::StubReply::json(rows);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*slow && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return support::StubReply::json(Json::array({cola()}));
        });
        PosController ctl;
        support::await(ctl.load());
        // Created with new so that the test chooses the moment of destruction, which has to fall
        // between the request and its answer.
        auto* st = new PosSearchState(&ctl, {});
        st->type("c");
        st->type("o");
        st->submit();
        // Deleting before the request is on its way would test nothing, so the stub must have seen
        // it first.
        QVERIFY(support::spinUntil([&] { return searches().size() == 1; }, 2000));
        delete st;
        *slow = true;
        // The answer arrives here with its state gone. There is no value left to compare: the test
        // passes when the late answer is dropped without touching the deleted object.
        support::spinFor(200);
    }
};

QTEST_MAIN(TstPosSearch)
#include "tst_pos_search.moc"
