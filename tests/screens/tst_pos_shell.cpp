// The POS desk frame: when the desk is active, which screen the state routes
// to, the tabs, every kind of scanned code, racing intake look-ups, the rail's
// highlight and the title over the state, which header items show when, the shift and seller
// chips, the exit question, the branches answer, codes while locked or in the
// customer display, the release of the controller, the lock that outlives the
// desk, and the whole desk in the root window against the stand-in service.
#include "screens/pos/pos_shell.h"

#include "app/root.h"
#include "core/carts/carts.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_done.h"
#include "screens/pos/pos_intake.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_receipts.h"
#include "screens/pos/pos_return.h"
#include "screens/pos/pos_search.h"
#include "screens/pos/pos_shift.h"
#include "screens/pos/pos_views.h"
#include "screens/profile/profile_screen.h"
#include "screens/profile/profile_widgets.h"
#include "screens/shell_screens.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/standin_page.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include "core/clock.h"
#include "core/net.h"
#include "support/shown.h"
#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/wedge.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Each key in extra replaces the whole value of that key or adds a new one; nested objects are not
// merged. A test can thus also set a field to null or to blanks.
Json shopJson(const Json& extra = Json::object()) {
    Json s = {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    return s;
}

// count may be at most 3, the number of names listed. No row is flagged as current and current_id
// is always 2, so with one shop the id points at no row, and with two or more it names the second.
Json branches(int count) {
    Json shops = Json::array();
    const char* names[] = {"Baraka do'koni", "Baraka savdo", "Baraka Samarqand"};
    for (int i = 0; i < count; ++i) shops.push_back({{"id", i + 1}, {"name", names[i]}, {"current", false}});
    return {{"current_id", 2}, {"shops", shops}};
}

// Sends press and release straight to the widget at its centre, because the taps act on the pair.
// w must not be null, so a missing view should be checked first where that is in doubt.
void click(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// The view of that name in the desk as built now (an earlier build waits for its deletion, hidden).
template <class T = PosTap>
T* named(QWidget* root, const QString& name) {
    // Gives null when no visible view has the name. A plain findChild could return the hidden view
    // of an earlier build, so a pointer should be looked up again after each change of state.
    return support::visibleChild<T>(root, name);
}

bool shown(QWidget* root, const QString& name) { return named<QWidget>(root, name) != nullptr; }

// Runs the steps named in a row on a fresh state.
void apply(PosShellState& st, const QString& steps) {
    // The steps run from left to right on the same state, so their order is part of the test: "pay
    // done" finishes a sale from the payment, and "return kassa" leaves the mode again.
    for (const QString& s : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (s == "search") st.go(PosTab::search);
        else if (s == "shift") st.go(PosTab::shift);
        else if (s == "receipts") st.go(PosTab::receipts);
        else if (s == "kassa") st.go(PosTab::kassa);
        else if (s == "display") st.go(PosTab::display);
        else if (s == "pay") st.setPaying(true);
        else if (s == "done") st.finishSale(PosSaleResult{.saleId = 41, .total = 12000});
        else if (s == "intake") st.openIntake(QString());
        else if (s == "return") st.openReturn();
        else QFAIL(qPrintable("unknown step " + s));
    }
}

} // namespace

// The tests come in three kinds: a bare PosShellState for rules that need no window, a PosShell
// for what is shown, and the whole ZelmoraApp where the root window has to react.
class TestPosShell : public QObject, public support::ServiceFixture {
    Q_OBJECT
private slots:
    // Runs before every data row. The answers must be in place before a test builds a PosShell,
    // which asks for products, shift and branches on its own.
    void init() {
        QVERIFY(startHomeAndService());
        stub->onJson("GET", "/products", {{"items", Json::array({{{"id", 7}, {"name", "Non"}, {"price", 4000}}})}});
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        // One branch is the default, so the branch chip stays away unless a test asks for more.
        stub->onJson("GET", "/me/branches", branches(1));
        // Seller and branch names are read from the session's shop, so it has to be set before a
        // shell is built.
        Session::updateShop(shopJson());
    }
    void cleanup() {
        // The preferences are shared by the whole process, so what one test switched on must not
        // reach the next.
        PosPrefs::reset();
        stopService(50);
    }

    // The rows together fix the order of precedence: a sale result beats a mode, a mode beats
    // paying, and paying beats the tab. For example "return pay done" shows the result, while
    // "return pay" still shows the return.
    void routing_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("view");
        using S = PosShellState::Screen;
        QTest::newRow("start: kassa") << "" << int(S::kassa) << "posScreen-kassa";
        QTest::newRow("search tab") << "search" << int(S::search) << "posScreen-search";
        QTest::newRow("shift tab") << "shift" << int(S::shift) << "posScreen-shift";
        QTest::newRow("receipts tab") << "receipts" << int(S::receipts) << "posScreen-receipts";
        // screen() does not report the customer display. It stays kassa, and the display is
        // checked as a view of its own.
        QTest::newRow("display keeps the kassa under it") << "display" << int(S::kassa) << "";
        QTest::newRow("paying beats the tab") << "search pay" << int(S::pay) << "posScreen-pay";
        QTest::newRow("sale result") << "pay done" << int(S::done) << "posScreen-done";
        QTest::newRow("intake without a code") << "intake" << int(S::intakeEmpty) << "posIntakeEmpty";
        QTest::newRow("intake mode beats paying") << "intake pay" << int(S::intakeEmpty) << "posIntakeEmpty";
        QTest::newRow("return mode") << "receipts return" << int(S::ret) << "posScreen-return";
        QTest::newRow("return mode beats paying") << "return pay" << int(S::ret) << "posScreen-return";
        QTest::newRow("a sale result beats the mode") << "return pay done" << int(S::done) << "posScreen-done";
        // Choosing a tab drops the mode, otherwise the cashier could not leave the intake by way
        // of the rail.
        QTest::newRow("a tab leaves the mode") << "intake search" << int(S::search) << "posScreen-search";
    }
    void routing() {
        QFETCH(QString, steps);
        QFETCH(int, screen);
        QFETCH(QString, view);
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        // Applied after show(), so the test also covers that a visible desk swaps its view when
        // the state changes.
        apply(*shell.state(), steps);
        // Checks the state's decision first and the built view next, so a failure tells whether
        // the rule or the frame is at fault.
        QCOMPARE(int(shell.state()->screen()), screen);
        if (view.isEmpty()) QVERIFY(shown(&shell, "posCustomerDisplay"));
        else QVERIFY2(shown(&shell, view), qPrintable(view));
    }

    void screensGetTheirInputs() {
        // The blanks around the name are there on purpose: each screen must get the trimmed name.
        Session::updateShop(shopJson({{"employee", {{"id", 5}, {"name", " Sardor Aliyev "}}}}));
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        PosShellState* st = shell.state();
        st->go(PosTab::shift);
        QCOMPARE(named<PosShift>(&shell, "posScreen-shift")->seller(), QStringLiteral("Sardor Aliyev"));
        QCOMPARE(named<PosLabel>(&shell, "posShiftValue-seller")->text(), QStringLiteral("Sardor Aliyev"));
        st->go(PosTab::receipts);
        QVERIFY(named<PosReceipts>(&shell, "posScreen-receipts"));
        // The receipts tab's return action opens return mode on the receipts tab.
        click(named<QWidget>(&shell, "posReceiptsReturn"));
        // The mode is laid over the receipts tab, which stays selected, so leaving the mode has a
        // tab to return to.
        QCOMPARE(st->mode(), std::optional<QString>("return"));
        QCOMPARE(st->tab(), PosTab::receipts);
        st->go(PosTab::kassa);
        // The kassa's pay button acts once the cart holds a line.
        support::await(st->controller()->add(Product(Json{{"id", 7}, {"name", "Non"}, {"sell_price", 4000}, {"stock", 9}})));
        named<PosPrimary>(&shell, "posPay")->tapper()->tap();
        QVERIFY(st->paying());
        // Called directly in place of a real payment, which would need the payment screen to be
        // operated as well.
        st->finishSale(PosSaleResult{.saleId = 41, .total = 12000});
        auto* done = named<PosDone>(&shell, "posScreen-done");
        QVERIFY(done);
        QCOMPARE(done->state()->result().saleId, int64_t(41));
        QCOMPARE(done->state()->seller(), QStringLiteral("Sardor Aliyev"));
        QCOMPARE(named<PosLabel>(&shell, "posDoneSellerValue")->text(), QStringLiteral("Sardor Aliyev"));
        // The next-customer action must clear the result as well as choose the kassa, because a
        // result left behind would go on covering every tab.
        click(named<QWidget>(&shell, "posDoneNext"));
        QVERIFY(!st->result());
        QCOMPARE(st->tab(), PosTab::kassa);
        // The empty intake's "new product without a code" opens the form without a product or code.
        st->openIntake(QString());
        QVERIFY(shown(&shell, "posIntakeEmpty"));
        // Tells a deliberate new product from the empty state: both have neither product nor code,
        // so the state must remember the choice separately.
        named<PosIntakeEmpty>(&shell, "posIntakeEmpty")->newButton()->tapper()->tap();
        auto* intake = named<PosIntake>(&shell, "posScreen-intake");
        QVERIFY(intake);
        QVERIFY(!intake->state()->found());
        QVERIFY(!intake->state()->code());
        // Goes back to the waiting view inside the intake mode and does not leave the mode.
        st->clearIntake();
        QVERIFY(shown(&shell, "posIntakeEmpty"));
    }

    void goPerTab_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("kassa") << int(PosTab::kassa);
        QTest::newRow("search") << int(PosTab::search);
        QTest::newRow("shift") << int(PosTab::shift);
        QTest::newRow("display") << int(PosTab::display);
        QTest::newRow("receipts") << int(PosTab::receipts);
    }
    // Every tab is tried from four states, each with something to clear: a payment, a sale result,
    // the intake mode and the return mode.
    void goPerTab() {
        QFETCH(int, tab);
        const auto t = PosTab(tab);
        int clicks = 0;
        Toast::haptic = [&](Haptic h) { if (h == Haptic::Selection) ++clicks; };
        for (const QString& from : {QStringLiteral("shift pay"), QStringLiteral("pay done"), QStringLiteral("intake"),
                                    QStringLiteral("return")}) {
            // A fresh state for each start, so nothing cleared in one round helps the next.
            PosShellState st;
            apply(st, from);
            const PosTab tabBefore = st.tab();
            const bool payingBefore = st.paying();
            const bool resultBefore = st.result().has_value();
            const auto modeBefore = st.mode();
            // Building the start state may already have clicked, since a step such as "shift" goes
            // through go() too. Counting starts only now.
            clicks = 0;
            st.go(t);
            // One click even when the chosen tab is already the current one, as with shift from
            // "shift pay".
            QCOMPARE(clicks, 1);
            // The display is the exception among the tabs: go() only lays it on top, so everything
            // noted before the call must be unchanged, and closing it uncovers the same tab.
            if (t == PosTab::display) {
                // The display only lays over what was there.
                QVERIFY(st.display());
                QCOMPARE(st.tab(), tabBefore);
                QCOMPARE(st.paying(), payingBefore);
                QCOMPARE(st.result().has_value(), resultBefore);
                QCOMPARE(st.mode(), modeBefore);
                st.setDisplay(false);
                QCOMPARE(st.tab(), tabBefore);
            } else {
                QVERIFY2(!st.display(), qPrintable(from));
                QCOMPARE(st.tab(), t);
                QVERIFY(!st.paying());
                QVERIFY(!st.result());
                QVERIFY(!st.mode());
            }
        }
        // The hook holds a reference to the local counter, so it is taken off before the function
        // ends.
        Toast::haptic = {};
    }

    // The seller's name is the first of these that is not blank after trimming: the employee, the
    // owner, the shop. Without a shop it is empty.
    void seller_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("seller");
        QTest::newRow("employee, trimmed") << R"({"employee":{"id":5,"name":"  Sardor Aliyev "}})" << true << "Sardor Aliyev";
        // A name made of blanks counts as missing. A check made before trimming would accept it
        // and show an empty seller.
        QTest::newRow("employee without a name: owner") << R"({"employee":{"id":5,"name":"   "}})" << true << "Dilnoza Karimova";
        QTest::newRow("owner, trimmed") << R"({"owner_name":" Dilnoza Karimova  "})" << true << "Dilnoza Karimova";
        QTest::newRow("no owner name: the shop") << R"({"owner_name":""})" << true << "Baraka do'koni";
        QTest::newRow("no shop at all") << R"({})" << false << "";
    }
    void seller() {
        QFETCH(QString, extra);
        QFETCH(bool, signedIn);
        QFETCH(QString, seller);
        if (signedIn) Session::updateShop(shopJson(Json::parse(extra.toStdString())));
        else Session::logout();
        // seller() is static and reads the session, so no shell or state is needed to ask for it.
        QCOMPARE(PosShellState::seller(), seller);
    }

    // On the kassa, in payment and after a sale a code goes into the cart; in the intake the same
    // code only fills the intake form.
    void codesThroughTheWedge_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("answer");  // "known", "unknown", "offline"
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("lineAdded");
        QTest::newRow("kassa: added") << "" << "known" << "posScreen-kassa" << true;
        QTest::newRow("payment: back to the kassa, added") << "pay" << "known" << "posScreen-kassa" << true;
        QTest::newRow("sale done: back to the kassa, added") << "pay done" << "known" << "posScreen-kassa" << true;
        QTest::newRow("intake, known code") << "intake" << "known" << "posScreen-intake" << false;
        QTest::newRow("intake, unknown code") << "intake" << "unknown" << "posScreen-intake" << false;
        QTest::newRow("intake, offline") << "intake" << "offline" << "posScreen-intake" << false;
    }
    void codesThroughTheWedge() {
        QFETCH(QString, steps);
        QFETCH(QString, answer);
        QFETCH(QString, screen);
        QFETCH(bool, lineAdded);
        const QString code = QStringLiteral("4780000000017");
        // The stock of 20 matters for the rows that add a line, since a product without stock
        // would be refused.
        if (answer == "known")
            stub->onJson("GET", "/barcodes/lookup",
                         {{"code", code.toStdString()}, {"product", {{"id", 7}, {"name", "Non"}, {"sell_price", 4000}, {"stock", 20}}}});
        else if (answer == "unknown")
            stub->onJson("GET", "/barcodes/lookup", {{"code", code.toStdString()}, {"product", nullptr}});
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        support::spinFor(50);
        // Set up only after the window is exposed and settled, so that the desk's first answers do
        // not arrive in the middle of the scan.
        apply(*shell.state(), steps);
        // Stopped after the desk has started, so the look-up is the part that has to cope without
        // the service.
        if (answer == "offline") stopService(0);
        // The clock is held for the burst of keys, so a slow machine cannot stretch the time
        // between them as the code under test reads it.
        clock_::setManual(1'000'000, 1'000'000);
        // The scan arrives as key presses, so the desk has to be the active window and hold the
        // focus to hear it.
        shell.activateWindow();
        shell.setFocus();
        support::wedgeScan(code);
        clock_::reset();
        // With the service stopped no request can arrive, so waiting for one would only run into
        // the time limit.
        if (answer != "offline")
            QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/barcodes/lookup").empty(); }, 3000));
        QVERIFY(support::spinUntil([&] { return shown(&shell, screen); }, 3000));
        PosShellState* st = shell.state();
        if (lineAdded) {
            // The line appears only after the look-up has been answered, later than the change
            // back to the kassa, so it is waited for separately.
            QVERIFY(support::spinUntil([&] {
                const Cart* c = shell.controller()->active();
                return c && c->lines.size() == 1;
            }, 3000));
            // A scan must end the payment or the sale result, not merely add behind it; otherwise
            // the cashier would not see the new line.
            QVERIFY(!st->paying());
            QVERIFY(!st->result());
            QCOMPARE(st->tab(), PosTab::kassa);
        } else {
            // The code is kept in all three cases, so that an unknown product or a lost connection
            // still leaves a form with the code filled in.
            QVERIFY(support::spinUntil([&] { return st->intakeBarcode() == std::optional<QString>(code); }, 3000));
            // Gives a late answer time to be applied before the product is expected to be absent.
            support::spinFor(100);
            QCOMPARE(st->intakeProduct().has_value(), answer == "known");
            auto* intake = named<PosIntake>(&shell, "posScreen-intake");
            QVERIFY(intake);
            QCOMPARE(intake->state()->code(), std::optional<QString>(code));
            QCOMPARE(intake->state()->found(), answer == "known");
            QCOMPARE(intake->state()->name(), answer == "known" ? QStringLiteral("Non") : QString());
            const Cart* c = shell.controller()->active();
            // There may be no active cart at all, which is as good as an empty one: an intake scan
            // must not sell anything.
            QVERIFY(!c || c->lines.isEmpty());
        }
    }

    void returnModeHearsTheWedgeTwice() {
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        stub->onJson("GET", "/returns/lookup", {{"product", {{"id", 7}, {"name", "Non"}}}, {"candidates", Json::array()}});
        apply(*shell.state(), "receipts return");
        stub->clearRequests();
        clock_::setManual(1'000'000, 1'000'000);
        shell.activateWindow();
        shell.setFocus();
        // Looked up once and used for both scans, so the return screen has to survive a scan
        // without being built again.
        auto* ret = named<PosReturn>(&shell, "posScreen-return");
        QVERIFY(ret);
        for (int i = 1; i <= 2; ++i) {
            support::wedgeScan("4780000000017");
            // The second scan may start only when the first look-up is done, hence the check of
            // looking(). If the repeated code were taken for no change, the count would stay at 1
            // and the second round would time out.
            QVERIFY(support::spinUntil([&] {
                return stub->requestsTo("GET", "/returns/lookup").size() == size_t(i) && !ret->state()->looking();
            }, 3000));
        }
        clock_::reset();
        for (const auto& r : stub->requestsTo("GET", "/returns/lookup"))
            QCOMPARE(QString::fromStdString(r.target), QStringLiteral("/returns/lookup?code=4780000000017"));
        // The code went to the return screen only.
        support::spinFor(50);
        // A code heard in return mode must not reach the kassa's look-up as well, or the returned
        // product would also be sold.
        QVERIFY(stub->requestsTo("GET", "/barcodes/lookup").empty());
    }

    void racingIntakeLookups() {
        // The first code answers last: the intake must still show the second one's product.
        auto slow = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/barcodes/lookup", [slow](const support::RecordedRequest& r) {
            const bool first = r.target.find("111") != std::string::npos;
            if (first) {
                // Limits the holding time to five seconds for each request, so a failed test does
                // not block the handler for good.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*slow && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return support::StubReply::json({{"code", "111"}, {"product", {{"id", 1}, {"name", "Eski"}}}});
            }
            return support::StubReply::json({{"code", "222"}, {"product", {{"id", 2}, {"name", "Yangi"}}}});
        });
        // No window is needed: codes are handed to the state directly, without a widget.
        PosShellState st;
        st.openIntake(QString());
        st.onCode(nullptr, "111");
        // Makes sure that the first look-up is under way before the second starts, so the two
        // really overlap.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 1; }, 3000));
        st.onCode(nullptr, "222");
        // The first answer is still held, so a product seen here can only be the second code's.
        QVERIFY(support::spinUntil([&] { return st.intakeProduct().has_value(); }, 3000));
        QCOMPARE(st.intakeProduct()->name(), QStringLiteral("Yangi"));
        *slow = true;
        // Lets the older answer come in. It must be dropped whole, leaving both the product and
        // the code of the newer scan.
        support::spinFor(300);
        QCOMPARE(st.intakeProduct()->name(), QStringLiteral("Yangi"));
        QCOMPARE(*st.intakeBarcode(), QStringLiteral("222"));

        // A new intake drops the look-up still on its way.
        *slow = false;
        st.onCode(nullptr, "111");
        // The third request of the test, after 111 and 222. It has to be on its way before the new
        // intake is opened, or there would be nothing to drop.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 3; }, 3000));
        st.openIntake(QString());
        *slow = true;
        support::spinFor(300);
        // An answer applied by mistake would fill in a product and turn the empty view into the
        // form.
        QCOMPARE(st.screen(), PosShellState::Screen::intakeEmpty);
        QVERIFY(!st.intakeProduct());
    }

    void prefsSetOffLeavesTheDesk() {
        // init() has already started a service with hand-made answers. This test needs a signed-in
        // shop for the whole application, so that service is replaced.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        // Switched on before the application is built, so that it opens on the desk and the later
        // switch has something to leave.
        PosPrefs::set(true);
        QCOMPARE(*Store::get("zm.pos.v1"), QStringLiteral("1"));
        ZelmoraApp app;
        app.resize(1280, 800);
        app.show();
        // The switch may have no page for a moment, so null gives an empty name and the wait
        // simply goes on.
        auto current = [&] { QWidget* w = app.rootSwitch()->current(); return w ? w->objectName() : QString(); };
        QVERIFY(support::spinUntil([&] { return current() == "posShell"; }, 3000));
        // Changed from outside the desk, with no tap on it: the root window has to follow the
        // preference itself, without a restart.
        PosPrefs::set(false);
        QCOMPARE(*Store::get("zm.pos.v1"), QStringLiteral("0"));
        QVERIFY(!PosPrefs::enabled());
        QVERIFY(support::spinUntil([&] { return current() == "appShell"; }, 3000));
    }

    // The desk needs the stored text to be exactly "1", a width of at least 900 and more width
    // than height. 899 x 600 fails on the width and 900 x 900 on the shape; "true" does not count
    // as on.
    void activeBySizeAndStoredText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("active");
        QTest::newRow("on, 900 x 600") << "1" << QSizeF(900, 600) << true;
        QTest::newRow("on, 899 wide") << "1" << QSizeF(899, 600) << false;
        QTest::newRow("on, square") << "1" << QSizeF(900, 900) << false;
        QTest::newRow("on, 1280 x 800") << "1" << QSizeF(1280, 800) << true;
        QTest::newRow("off") << "0" << QSizeF(1280, 800) << false;
        QTest::newRow("other text") << "true" << QSizeF(1280, 800) << false;
        QTest::newRow("never stored") << "-" << QSizeF(1280, 800) << false;
    }
    void activeBySizeAndStoredText() {
        QFETCH(QString, stored);
        QFETCH(QSizeF, size);
        QFETCH(bool, active);
        // The dash means that the key is not written at all, which must count as off.
        if (stored != "-") Store::set("zm.pos.v1", stored);
        // The text was written to the store directly, so the preferences are reset to make
        // active() go by what is stored now.
        PosPrefs::reset();
        QCOMPARE(PosPrefs::active(size), active);
    }

    // The lit rail entry does not simply repeat the tab: a mode chooses its own entry, and a sale
    // result lights none.
    void highlightAndTitle_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("lit");  // "-" for none
        QTest::addColumn<QString>("title");
        QTest::newRow("start") << "" << "kassa" << "Kassa";
        QTest::newRow("search") << "search" << "search" << "Qidiruv";
        QTest::newRow("shift") << "shift" << "shift" << "Smena";
        QTest::newRow("receipts") << "receipts" << "receipts" << "Cheklar";
        QTest::newRow("Xaridor keeps the tab") << "search display" << "search" << "Qidiruv";
        QTest::newRow("paying") << "pay" << "kassa" << "To'lov";
        QTest::newRow("sale done") << "pay done" << "-" << "Sotuv yakunlandi";
        // The intake lights the kassa although the search tab was chosen before it, and the title
        // follows the kassa as well.
        QTest::newRow("intake") << "search intake" << "kassa" << "Kassa";
        QTest::newRow("return") << "return" << "receipts" << "Qaytarish";
        QTest::newRow("tab clears the sale") << "pay done shift" << "shift" << "Smena";
        QTest::newRow("tab clears the mode") << "return kassa" << "kassa" << "Kassa";
    }
    void highlightAndTitle() {
        QFETCH(QString, steps);
        QFETCH(QString, lit);
        QFETCH(QString, title);
        PosShellState st;
        apply(st, steps);
        const std::optional<PosTab> h = st.highlighted();
        // The first seven characters of the tab's text are cut off, which leaves the bare name
        // used in the data rows.
        QCOMPARE(h ? posTabText(*h).mid(7) : QStringLiteral("-"), lit);
        QCOMPARE(st.title(), title);
        // The display is never lit, since choosing it does not change the tab.
        QVERIFY(st.highlighted() != PosTab::display);
    }

    void xaridorKeepsTabPaymentAndResult() {
        PosShellState st;
        apply(st, "receipts pay done");
        // The display is opened over a finished sale. Closing it must bring the sale result back,
        // not the tab underneath.
        st.go(PosTab::display);
        QVERIFY(st.display());
        QCOMPARE(st.tab(), PosTab::receipts);
        QVERIFY(st.result());
        st.setDisplay(false);
        QCOMPARE(st.screen(), PosShellState::Screen::done);
        PosShellState paying;
        // The same with a payment under way: showing the customer the display must not cancel it.
        apply(paying, "pay display");
        QVERIFY(paying.paying());
        QCOMPARE(paying.tab(), PosTab::kassa);
    }

    // The branch chip needs two things at once, the plain kassa and more than one shop. The way
    // back to the cart is there only while paying, and the two modes bring chips of their own.
    void headerItemsShowWhen_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("shops");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // These are expected in every row, whatever the screen and the number of shops.
        const QStringList always{"posScannerReady", "posThemeToggle", "posShiftChip", "posSellerChip"};
        QTest::newRow("kassa, one shop") << "" << 1 << always << QStringList{"posBranchChip", "posBackToCart", "posTabs"};
        QTest::newRow("kassa, two shops") << "" << 2 << (always + QStringList{"posBranchChip"})
                                          << QStringList{"posBackToCart"};
        QTest::newRow("search, two shops") << "search" << 2 << always << QStringList{"posBranchChip"};
        // Three shops are used from here on, so a missing branch chip is due to the screen and not
        // to the number of shops.
        QTest::newRow("paying") << "pay" << 3 << (always + QStringList{"posBackToCart"}) << QStringList{"posBranchChip"};
        QTest::newRow("sale done") << "pay done" << 3 << always << QStringList{"posBranchChip", "posBackToCart"};
        QTest::newRow("intake") << "intake" << 3
                                << (always + QStringList{"posChip-sale", "posChip-intake", "posChip-history"})
                                << QStringList{"posBranchChip", "posChip-scan"};
        QTest::newRow("return") << "return" << 3 << (always + QStringList{"posChip-scan", "posChip-returned"})
                                << QStringList{"posBranchChip", "posChip-sale"};
    }
    void headerItemsShowWhen() {
        QFETCH(QString, steps);
        QFETCH(int, shops);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        stub->onJson("GET", "/me/branches", branches(shops));
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        // Without waiting for the answer, the checks for an absent chip would pass simply because
        // the branches had not arrived yet.
        QVERIFY(support::spinUntil([&] { return shell.state()->branches().has_value(); }, 3000));
        apply(*shell.state(), steps);
        for (const QString& n : present) QVERIFY2(shown(&shell, n), qPrintable(n));
        for (const QString& n : absent) QVERIFY2(!shown(&shell, n), qPrintable(n));
    }

    // The chip takes the row flagged as current, then the row whose id is current_id, and then the
    // name of the session's shop.
    void branchChipNamesTheCurrentBranch_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("name");
        QTest::newRow("by current id") << R"({"current_id":2,"shops":[{"id":1,"name":"A"},{"id":2,"name":"B"}]})" << "Filial: B";
        // The two hints disagree here: the flag is on A while the id points to B, and the flag
        // wins.
        QTest::newRow("by flag first") << R"({"current_id":2,"shops":[{"id":1,"name":"A","current":true},{"id":2,"name":"B"}]})"
                                       << "Filial: A";
        // The id 9 belongs to none of the rows, so neither hint gives a name.
        QTest::newRow("none: the session's shop") << R"({"current_id":9,"shops":[{"id":1,"name":"A"},{"id":2,"name":"B"}]})"
                                                  << "Filial: Baraka do'koni";
    }
    void branchChipNamesTheCurrentBranch() {
        QFETCH(QString, answer);
        QFETCH(QString, name);
        stub->onJson("GET", "/me/branches", Json::parse(answer.toStdString()));
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(support::spinUntil([&] { return shown(&shell, "posBranchChip"); }, 3000));
        QCOMPARE(named<PosLabel>(&shell, "posBranchName")->text(), name);
    }

    // All of these are valid JSON with the wrong shape, so parsing succeeds and the code that
    // reads the fields has to cope.
    void malformedBranchesShowNoChip_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("shops not a list") << R"({"shops":"x"})";
        QTest::newRow("a list") << R"([1,2])";
        QTest::newRow("rows not objects") << R"({"shops":[1,"b"]})";
    }
    void malformedBranchesShowNoChip() {
        QFETCH(QString, body);
        stub->onJson("GET", "/me/branches", Json::parse(body.toStdString()));
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me/branches").empty(); }, 3000));
        // The request has been seen, but the answer still has to be read. The pause lets that
        // happen, so the missing chip is a result and not just an early look.
        support::spinFor(100);
        QVERIFY(!shown(&shell, "posBranchChip"));
        // Only the branch chip is given up; the rest of the header must be built as usual.
        QVERIFY(shown(&shell, "posSellerChip"));
    }

    void shiftChip_data() {
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warn");
        // No shift and a closed shift share one text and differ in the ink: the warning colour is
        // for no shift only.
        QTest::newRow("no shift") << "null" << "Smena yopiq" << true;
        QTest::newRow("present, closed") << R"({"id":3,"status":"closed","opened_at":"2026-12-15T08:05:00+05:00"})"
                                         << "Smena yopiq" << false;
        QTest::newRow("open") << R"({"id":3,"status":"open","opened_at":"2026-12-15T08:05:00+05:00"})"
                              << "Smena ochiq · 08:05" << false;
    }
    void shiftChip() {
        QFETCH(QString, shift);
        QFETCH(QString, text);
        QFETCH(bool, warn);
        stub->onJson("GET", "/shifts/current", {{"shift", Json::parse(shift.toStdString())}});
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/shifts/current").empty(); }, 3000));
        // Until the answer is applied (a closed shift reads as no shift by its text alone).
        const QColor ink = warn ? tk().warnStrong : tk().text;
        // The result of this wait is left unused on purpose. If it times out, the comparisons
        // below fail and print the actual text and colour, which says more than a bare timeout.
        support::spinUntil([&] {
            return named<PosLabel>(&shell, "posShiftText")->text() == text &&
                   named(&shell, "posShiftChip")->property("ink").value<QColor>() == ink &&
                   (shell.controller()->shift() || shift == "null");
        }, 3000);
        QCOMPARE(named<PosLabel>(&shell, "posShiftText")->text(), text);
        QCOMPARE(named(&shell, "posShiftChip")->property("ink").value<QColor>(), ink);
        click(named(&shell, "posShiftChip"));
        QCOMPARE(shell.state()->tab(), PosTab::shift);
    }

    // The chip shows only the first word of the seller's name, with the same fallback from
    // employee to owner to shop.
    void sellerChip_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("owner, first word") << R"({})" << "Sotuvchi: Dilnoza";
        // The name has to be trimmed before it is split. Taking the part before the first blank of
        // "  Sardor Aliyev " would give nothing.
        QTest::newRow("employee first") << R"({"employee":{"id":5,"name":"  Sardor Aliyev "}})" << "Sotuvchi: Sardor";
        QTest::newRow("no owner name: the shop") << R"({"owner_name":"  "})" << "Sotuvchi: Baraka";
        QTest::newRow("nothing at all") << R"({"owner_name":null,"name":""})" << "Sotuvchi: ";
    }
    void sellerChip() {
        QFETCH(QString, extra);
        QFETCH(QString, text);
        // Set before the shell is built, because the chip is read straight after show() without
        // waiting for a change.
        Session::updateShop(shopJson(Json::parse(extra.toStdString())));
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QCOMPARE(named<PosLabel>(&shell, "posSellerText")->text(), text);
        // A tap locks the desk for a change of cashier.
        click(named(&shell, "posSellerChip"));
        QVERIFY(shell.state()->locked());
        QVERIFY(shown(&shell, "posLock"));
    }

    void exitAsks_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void exitAsks() {
        QFETCH(bool, confirm);
        // Starts from on, so that the stored text can show both outcomes: 0 after confirming,
        // still 1 after cancelling.
        PosPrefs::set(true);
        // The question is pushed as a page of its own, so the desk needs a navigator around it,
        // and depth 2 means that the question is open.
        Navigator nav;
        auto* shell = new PosShell;
        nav.setFirst(shell);
        nav.resize(1280, 800);
        nav.show();
        click(named(shell, "posExit"));
        QVERIFY(support::spinUntil([&] { return nav.depth() == 2; }, 2000));
        QWidget* dialog = nav.top()->widget();
        // The confirming button is found by its text, so a change of wording has to be made here
        // too. Cancelling closes the page without any answer, which must count as no.
        if (confirm) {
            for (auto* w : dialog->findChildren<QAbstractButton*>())
                if (w->text() == QStringLiteral("Chiqish")) w->click();
        } else {
            nav.pop();
        }
        QVERIFY(support::spinUntil([&] { return nav.depth() == 1; }, 2000));
        support::spinFor(20);
        // Compared after the question has closed, because the tap on the exit button alone must
        // not change the preference.
        QCOMPARE(PosPrefs::enabled(), !confirm);
        QCOMPARE(*Store::get("zm.pos.v1"), confirm ? QStringLiteral("0") : QStringLiteral("1"));
    }

    void branchesAnswerAfterClose() {
        stub->on("GET", "/me/branches", [](const support::RecordedRequest&) {
            // Slow enough for close() to come between the request and its answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return support::StubReply::json(branches(3));
        });
        PosShellState st;
        QSignalSpy changed(&st, &PosShellState::changed);
        // Called by hand, as there is no shell here to start the state.
        st.start();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me/branches").empty(); }, 3000));
        st.close();
        // Counted after close(), so a signal sent by closing itself is not held against the late
        // answer.
        const int before = changed.count();
        // Twice the stub's delay, so the answer has had time to arrive before the test says that
        // it was ignored.
        support::spinFor(600);
        QVERIFY(!st.branches());
        QCOMPARE(changed.count(), before);
    }

    void codesWhileLockedAndInTheDisplay() {
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(shell.scanListener()->scanEnabled());
        // The lock stops codes in two places: the listener is switched off, and a code handed over
        // directly is dropped as well.
        shell.state()->setLocked(true);
        QVERIFY(!shell.scanListener()->scanEnabled());
        QVERIFY(shown(&shell, "posLock"));
        stub->clearRequests();
        // Goes past the switched-off listener, so this checks the second barrier by itself. If it
        // gave way, a locked desk could still sell.
        shell.deliverCode(QStringLiteral("4780000000017"));
        support::spinFor(150);
        QVERIFY(stub->requestsTo("GET", "/barcodes/lookup").empty());

        // As the lock screen's accepted PIN does.
        shell.state()->setLocked(false);
        QVERIFY(!shell.state()->locked());
        QVERIFY(shell.scanListener()->scanEnabled());
        // Unlike the lock, the customer display does not stop scanning: the same code now has to
        // reach the look-up.
        shell.state()->go(PosTab::display);
        QVERIFY(shown(&shell, "posCustomerDisplay"));
        shell.deliverCode(QStringLiteral("4780000000017"));
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/barcodes/lookup").empty(); }, 2000));
    }

    // A repeated code is a new event, since the same article may be scanned twice. A notifier that
    // stays silent when its value is equal would lose the second one.
    void returnModeGetsTheSameCodeTwice() {
        PosShellState st;
        st.openReturn();
        QStringList got;
        connect(st.returnCode(), &PosCodeNotifier::changed, &st, [&] {
            // The notifier may also signal without a value; such changes are skipped, and the two
            // codes must still both be there.
            if (st.returnCode()->value()) got << *st.returnCode()->value();
        });
        st.onCode(nullptr, "111");
        st.onCode(nullptr, "111");
        QCOMPARE(got, (QStringList{"111", "111"}));
    }

    void afterCloseTheControllerNoLongerFollowsTheStore() {
        auto* st = new PosShellState;
        // The controller is reached through the state, so it is used only up to the delete at the
        // end.
        PosController* c = st->controller();
        QSignalSpy spy(c, &PosController::changed);
        // Closed but not yet deleted, which is the stretch in which the controller must already
        // have let go of the cart store.
        st->close();
        Carts::save(CartState{});
        // save() is followed by an explicit change notice, the one a controller still connected
        // would pass on as its own signal.
        Carts::raiseChanged();
        support::spinFor(50);
        QCOMPARE(spy.count(), 0);
        delete st;
    }

    void lockOutlivesTheFrame() {
        PosPrefs::set(true);
        {
            // The inner block destroys this desk before the next is built, so the lock can only
            // travel through the store.
            PosShell shell;
            shell.state()->setLocked(true);
        }
        QCOMPARE(*Store::get(PosPrefs::kLockKey), QStringLiteral("1"));
        PosShell next;
        // The new desk must be locked from its construction on, with scanning off and the lock
        // screen built; restarting must not be a way round the PIN.
        QVERIFY(next.state()->locked());
        QVERIFY(!next.scanListener()->scanEnabled());
        QVERIFY(named<QWidget>(&next, "posLock"));
        // Sign-out clears it.
        Session::logout();
        QVERIFY(!PosPrefs::locked());
    }

    // The desk counts as inactive in every row, as in a narrow window, so only the lock can keep
    // it on screen. Being signed out comes before the lock and leads to the login.
    void rootKeepsTheLockAtAnySize_data() {
        QTest::addColumn<bool>("authed");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("view");
        QTest::newRow("locked, narrow") << true << false << true << int(root::View::Pos);
        QTest::newRow("unlocked, narrow") << true << false << false << int(root::View::Main);
        QTest::newRow("locked, signed out") << false << false << true << int(root::View::Login);
    }
    void rootKeepsTheLockAtAnySize() {
        QFETCH(bool, authed);
        QFETCH(bool, active);
        QFETCH(bool, locked);
        QFETCH(int, view);
        // decide() works from these inputs alone, so the rule is checked without a window or an
        // application.
        root::Inputs in;
        in.authed = authed;
        in.shop = JsonView(shopJson());
        in.posActive = active;
        in.posLocked = locked;
        // One below the 900 that the desk needs.
        in.windowSize = QSizeF(899, 800);
        QCOMPARE(int(root::decide(in).view), view);
    }

    void settingsSwitchesTheDesk() {
        shell_screens::install();
        ProfileScreen profile;
        profile.show();
        auto* row = profile.findChild<ProfileSwitch*>("switch-posMode");
        QVERIFY(row);
        QVERIFY(!row->toggle()->isOn());
        // The tap is expected to write the preference at once, both in memory and in the store.
        row->toggle()->tap();
        QVERIFY(PosPrefs::enabled());
        QCOMPARE(*Store::get("zm.pos.v1"), QStringLiteral("1"));
        // Built again from the preference: the switch shows the desk on.
        QVERIFY(support::spinUntil([&] {
            auto* now = profile.findChild<ProfileSwitch*>("switch-posMode");
            return now && now->isVisibleTo(&profile) && now->value();
        }));
        // The makers installed above are shared by the whole process, so they are emptied again
        // for the tests that follow.
        shell_screens::makers() = {};
    }

    void intakeCodeLooksTheProductUp() {
        stub->onJson("GET", "/barcodes/lookup",
                     {{"code", "4780000000017"}, {"product", {{"id", 7}, {"name", "Non"}, {"price", 4000}}}});
        PosShellState st;
        // Opened with a code, the intake shows the form at once and does not wait for the answer;
        // the product is filled in when it comes.
        st.openIntake(QStringLiteral("4780000000017"));
        QCOMPARE(st.screen(), PosShellState::Screen::intake);
        QVERIFY(support::spinUntil([&] { return st.intakeProduct().has_value(); }, 3000));
        QCOMPARE(st.intakeProduct()->name(), QStringLiteral("Non"));
        QCOMPARE(*st.intakeBarcode(), QStringLiteral("4780000000017"));
        const auto reqs = stub->requestsTo("GET", "/barcodes/lookup");
        // One look-up for one code; a second request would mean that opening and reacting to the
        // change both ask.
        QCOMPARE(reqs.size(), size_t(1));
        // Opened without a code: the empty state, which no lookup follows.
        PosShellState empty;
        empty.openIntake(QString());
        QCOMPARE(empty.screen(), PosShellState::Screen::intakeEmpty);
        // Moves on to the form although there is neither a code nor a product.
        empty.setNewProduct();
        QCOMPARE(empty.screen(), PosShellState::Screen::intake);
    }

    void scanThenSearchOnTheKeyboardAndAdd() {
        // The whole application needs a signed-in shop, so the service from init() is replaced
        // with the demo shop's before anything is built.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::turnPosModeOn();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        QVERIFY(support::spinUntil([&] { return !shell->controller()->products().isEmpty(); }, 3000));
        const Cart* cart = shell->controller()->active();
        QVERIFY(cart);
        // The cart is measured relative to its first state, so the test does not depend on it
        // starting empty.
        const qsizetype before = cart->lines.size();

        // A wedge scan on the kassa tab: the bread goes into the cart.
        clock_::setManual(1'000'000, 1'000'000);
        shell->activateWindow();
        shell->setFocus();
        support::wedgeScan("4780000100013");
        clock_::reset();
        // The active cart is fetched again in each round and not read through the earlier pointer,
        // which may not follow later changes.
        QVERIFY(support::spinUntil([&] { return shell->controller()->active()->lines.size() == before + 1; }, 3000));
        QVERIFY(!stub->requestsTo("GET", "/barcodes/lookup").empty());

        // Search: typed on the desk's own keys, the service asked after the wait.
        click(named(shell, "posRail-search"));
        QVERIFY(shown(shell, "posScreen-search"));
        // Forgets earlier requests, so only what the keys cause is looked at.
        stub->clearRequests();
        // These are clicks on the keys themselves and not calls of type(), so the way from key to
        // state to field is covered too.
        for (const char* k : {"posKey-s", "posKey-u", "posKey-t"}) click(named(shell, k));
        auto* field = named<QLineEdit>(shell, "posSearchField");
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("sut"));
        // Nobody calls checkDebounce() here, so the wait has to end by itself in real time. The
        // full target is compared, since a search for "su" would not do.
        QVERIFY(support::spinUntil([&] {
            for (const auto& r : stub->requestsTo("GET", "/products"))
                if (r.target == "/products?q=sut") return true;
            return false;
        }, 3000));
        auto* search = named<PosSearch>(shell, "posScreen-search");
        QVERIFY(search);
        // The service's answer replaces the local matches and picks its first row.
        QVERIFY(support::spinUntil([&] {
            const auto& sel = search->state()->sel();
            return sel && sel->name().toLower().contains("sut");
        }, 3000));
        // Remembered before the add, to compare the panel and later the cart line with the same
        // name.
        const QString picked = search->state()->sel()->name();
        // What the user sees: the count and the picked product in the panel.
        QVERIFY(named<PosLabel>(shell, "posSearchName"));
        QCOMPARE(named<PosLabel>(shell, "posSearchName")->text(), picked);
        // From 1 to 2 in one step, so the quantity differs from the default and a line that
        // ignored it would show.
        click(named(shell, "posSearchPlus"));
        QCOMPARE(named<PosLabel>(shell, "posSearchQty")->text(), QStringLiteral("2"));
        named<PosPrimary>(shell, "posSearchAdd")->tapper()->tap();

        // Back on the kassa tab with the new line.
        QVERIFY(support::spinUntil([&] { return shown(shell, "posScreen-kassa"); }, 3000));
        QCOMPARE(shell->state()->tab(), PosTab::kassa);
        const Cart* after = shell->controller()->active();
        // One line from the scan and one from the search, so the second product must not have been
        // merged into the first or have replaced it.
        QCOMPARE(after->lines.size(), before + 2);
        QCOMPARE(after->lines.last().product.name(), picked);
        QCOMPARE(after->lines.last().qty, 2.0);
        // Compares the rows that the panel shows with the cart itself; a correct cart behind a
        // list that was not refreshed would fail here.
        QCOMPARE(named<PosKassa>(shell, "posScreen-kassa")->cartPanel()->linesView()->lines()->rowCount(), int(before + 2));
    }

    void desktopEndToEnd() {
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::turnPosModeOn();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        auto current = [&] { QWidget* w = app.rootSwitch()->current(); return w ? w->objectName() : QString(); };
        // All three start requests have to be sent by the desk itself, as nothing in the test asks
        // for them.
        QVERIFY(support::spinUntil([&] {
            return !stub->requestsTo("GET", "/products").empty() && !stub->requestsTo("GET", "/shifts/current").empty() &&
                   !stub->requestsTo("GET", "/me/branches").empty();
        }, 3000));
        QVERIFY(support::spinUntil([&] { return shown(shell, "posBranchChip"); }, 3000));
        QVERIFY(support::spinUntil([&] {
            return named<PosLabel>(shell, "posShiftText")->text() == QStringLiteral("Smena ochiq · 08:05");
        }, 3000));

        // Rail taps.
        click(named(shell, "posRail-search"));
        QVERIFY(shown(shell, "posScreen-search"));
        QVERIFY(named(shell, "posRail-search")->property("highlighted").toBool());
        // The chip was there a moment ago, so its absence now comes from leaving the kassa tab.
        QVERIFY(!shown(shell, "posBranchChip"));
        click(named(shell, "posRail-display"));
        QVERIFY(shown(shell, "posCustomerDisplay"));
        // Escape closes the display and uncovers the search tab that was open before it.
        QTest::keyClick(named<QWidget>(shell, "posCustomerDisplay"), Qt::Key_Escape);
        QVERIFY(shown(shell, "posScreen-search"));
        // Also needed for the next step, because the branch chip is only there on the kassa tab.
        click(named(shell, "posRail-kassa"));
        QVERIFY(shown(shell, "posScreen-kassa"));

        // The branch chip opens the branch dialog on the root navigator.
        click(named(shell, "posBranchChip"));
        Navigator* nav = app.navigator();
        QVERIFY(support::spinUntil([&] { return nav->depth() == 2; }, 2000));
        QVERIFY(nav->top()->widget()->findChild<QWidget*>("posBranchDialog"));
        // Cancelled, so the test goes on in the same branch with the same desk.
        click(nav->top()->widget()->findChild<PosButton*>("posBranchCancel")->tapper());
        QVERIFY(support::spinUntil([&] { return nav->depth() == 1; }, 2000));

        // Locked, then narrowed below the desk's width: still the lock screen.
        click(named(shell, "posLockButton"));
        QVERIFY(shown(shell, "posLock"));
        // One below the desk's smallest width. Without the lock the root window would change to
        // the main window here, and narrowing the window would get past the PIN.
        app.resize(899, 800);
        support::spinFor(50);
        QCOMPARE(current(), QStringLiteral("posShell"));
        // Asked of whatever page the root shows now, so it holds even if the desk was built again
        // on the resize.
        QVERIFY(named<QWidget>(app.rootSwitch()->current(), "posLock"));
        // Unlocked at that width (as an accepted PIN does), the main window comes.
        qobject_cast<PosShell*>(app.rootSwitch()->current())->state()->setLocked(false);
        QVERIFY(support::spinUntil([&] { return current() == "appShell"; }, 3000));

        // Back at full width, exit to the main window through the question.
        app.resize(1280, 800);
        QVERIFY(support::spinUntil([&] { return current() == "posShell"; }, 3000));
        // The main window has taken the desk's place in between, so the earlier pointer must not
        // be used any more.
        shell = qobject_cast<PosShell*>(app.rootSwitch()->current());
        click(named(shell, "posExit"));
        QVERIFY(support::spinUntil([&] { return nav->depth() == 2; }, 2000));
        // The button is found by its text, as in exitAsks().
        for (auto* b : nav->top()->widget()->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("Chiqish")) b->click();
        // The window is still wide enough for the desk, so this change comes from the preference
        // alone.
        QVERIFY(support::spinUntil([&] { return current() == "appShell"; }, 3000));
        QCOMPARE(*Store::get("zm.pos.v1"), QStringLiteral("0"));
    }
};

// The class is declared in this source file, so its generated meta-object code has to be included
// at the end for the test slots to be found.
QTEST_MAIN(TestPosShell)
#include "tst_pos_shell.moc"
