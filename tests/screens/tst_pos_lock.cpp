// The desk's lock screen: which seller tiles there are for each kind of
// session, the PIN keys and the keys while a check runs, every outcome of an
// employee's PIN with the raw answer and the session afterwards, the owner's
// tile (the sign-in code asked, accepted, cancelled, refused; none on an
// employee's session), the clock on the manual clock, the saved-cart line and
// the shift pill, and the whole desk locked from the rail and opened with a
// cashier's PIN against the demo service, then the customer display.
#include "screens/pos/pos_lock.h"

#include "app/root.h"
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_customer_display.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/navigator.h"
#include "ui/perf.h"
#include "ui/scanner/scan_listener.h"
#include "ui/toast.h"

#include "support/shown.h"
#include "support/held_route.h"
#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The null employee is what makes this the owner's session. The other two shops below start from
// this one and change only that field, so a difference between sessions comes from the employee
// alone.
Json ownerShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"phone", "+998 90 123 45 67"}, {"owner_name", "Akmal Karimov"},
            {"shop_type", "oziq"}, {"employee", nullptr}};
}

// Puts an object where the owner's shop has null. The id matters: the check rows compare it with
// the id in the service's answer, 7 against 7 for the same employee and 7 against 8 for another.
Json employeeShop(int64_t id, const char* name) {
    Json s = ownerShop();
    s["employee"] = {{"id", id}, {"name", name}, {"permissions", Json::array({"pos"})}};
    return s;
}

// A shop whose permission list is set but that names no employee: neither kind of tile.
Json neitherShop() {
    Json s = ownerShop();
    // A string is neither null nor an object, so the lock can take this session neither for the
    // owner's nor for a named employee's.
    s["employee"] = "unknown";
    return s;
}

// Ids count from 20 and names from 1, so employees(2, true) gives ids 20, 90, 21 and the names
// "Kassir 1 Aliyev", "Malika Ergasheva", "Kassir 2 Aliyev".
Json employees(int active, bool withInactive = false) {
    Json list = Json::array();
    for (int i = 0; i < active; ++i) {
        list.push_back({{"id", 20 + i}, {"name", QStringLiteral("Kassir %1 Aliyev").arg(i + 1).toStdString()}, {"is_active", true}});
        // The inactive one goes second, not last, so a lock that merely cut the end of the list
        // would still show it and fail the sellers test.
        if (withInactive && i == 0) list.push_back({{"id", 90}, {"name", "Malika Ergasheva"}, {"is_active", false}});
    }
    return list;
}

// The events go straight to the widget at its centre and are handled before this returns, so a
// test can check the outcome on the next line. The widget is dereferenced, so it must exist.
void click(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// Finds only visible children and gives null when there is none, so a negated call also serves to
// check that something has left the screen.
template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
    return support::visibleChild<T>(root, name);
}

// Expected texts are looked up the way the screen would look them up, so the tests keep to the
// current language. Keys must be plain ASCII because of fromLatin1.
QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The answers of POST /auth/employee, outside the class (moc and quotes).
const char* const kAcceptedOther = R"({"token":"tok-jasur","shop":{"id":1,"name":"Baraka do'koni","phone":"+998901234567","employee":{"id":8,"name":"Jasur Toshmatov","permissions":["pos"]}}})";
// Carries a token of its own although the employee is the id 7 already signed in, so a needless
// switch of session would show in the token.
const char* const kAcceptedSame = R"({"token":"tok-dilnoza-2","shop":{"id":1,"name":"Baraka do'koni","phone":"+998901234567","employee":{"id":7,"name":"Dilnoza Yusupova","permissions":["pos"]}}})";
const char* const kNoToken = R"({"shop":{"id":1,"employee":{"id":8,"name":"Jasur Toshmatov"}}})";
const char* const kBlankToken = R"({"token":"","shop":{"id":1}})";
const char* const kShopNotMap = R"({"token":"tok-x","shop":"Baraka"})";
// The employee has a name but no id, so the lock cannot tell from this answer whether it is the
// one already in the session.
const char* const kNoEmployeeId = R"({"token":"tok-y","shop":{"id":1,"name":"Baraka do'koni","employee":{"name":"Kimdir"}}})";
const char* const kWrongPin = R"({"error":"invalid_pin","message":"PIN noto'g'ri"})";
const char* const kTooMany = R"({"error":"too_many_attempts","message":"Juda ko'p"})";
const char* const kServerDown = R"({"error":"server","message":"Server ishlamayapti"})";
// Valid JSON of the wrong kind, against the next one, which breaks off inside a string and does
// not parse at all.
const char* const kList = R"([1,2,3])";
const char* const kHalf = "{\"token\":\"tok-";
// Bodies are compared as exact text, so key order and spacing count. The shop's phone "+998 90 123
// 45 67" must arrive without its spaces, and the PIN must be a string: as a number 0420 would lose
// its zero.
const QString kPinBody = QStringLiteral(R"({"phone":"+998901234567","pin":"0420"})");
const QString kCashierBody = QStringLiteral(R"({"phone":"+998901234567","pin":"2580"})");
const QString kOtpBody = QStringLiteral(R"({"phone":"+998901234567"})");
// The %1 is filled with arg() by each test that sends a code, for instance 482913.
const QString kCodeBody = QStringLiteral(R"({"phone":"+998901234567","code":"%1"})");

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a
// data-driven one, so no row sees the service, controller or counters of the row before.
class TestPosLock : public QObject, public support::ServiceFixture {
    Q_OBJECT

    QList<Haptic> haptics;
    // The lock states and views get this as a plain pointer, so they must be gone before it is
    // reset. Tests hold them in locals, which end before cleanup() runs.
    std::unique_ptr<PosController> ctl;
    // Raised by the callback given to the lock. It is a count and not a flag so that a second
    // unlock from one PIN would fail the comparison with 1.
    int unlocks = 0;

    // Makes the state without starting it, for the tests that need the time before the tiles are
    // read or that check what start() itself sets going.
    std::unique_ptr<PosLockState> lockState(const QString& seller = QStringLiteral("Akmal Karimov")) {
        return std::make_unique<PosLockState>(ctl.get(), seller, [this] { ++unlocks; });
    }
    // The tiles read, the state ready for keys.
    std::unique_ptr<PosLockState> readyState() {
        // Returns null when the tiles do not come within three seconds, and callers check that
        // with QVERIFY. Routes and session must be set before this call, since start() leads to
        // the read of the employees.
        auto st = lockState();
        st->start();
        if (!support::spinUntil([&] { return st->ready(); }, 3000)) return nullptr;
        return st;
    }
    // Sends the digits one by one as the keypad does. On a ready state the fourth one starts the
    // check before this returns, so busy() can be tested or waited on right after.
    void type(PosLockState& st, const QString& digits) {
        for (QChar c : digits) st.key(QString(c));
    }
    // Gives an empty string when nothing was posted, so a comparison fails with a readable
    // difference instead of calling back() on an empty list.
    QString lastBody(const char* path) const {
        const auto all = stub->requestsTo("POST", path);
        return all.empty() ? QString() : QString::fromStdString(all.back().body);
    }

private slots:
    void init() {
        // The service comes first because the routes below are set on its stub.
        QVERIFY(startHomeAndService());
        stub->onJson("GET", "/products", Json::array());
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        stub->onJson("GET", "/me/branches", {{"current_id", 1}, {"shops", Json::array()}});
        // With the owner's shop below this makes three tiles: 0 and 1 are the active cashiers and
        // 2 is the owner. Tests that name tile 2 rely on it.
        stub->onJson("GET", "/employees", employees(2, true));
        haptics.clear();
        unlocks = 0;
        // Haptics are recorded in order instead of being played, so tests can count key clicks and
        // tell a success from a failure.
        Toast::haptic = [this](Haptic h) { haptics << h; };
        Session::updateShop(ownerShop());
        // Made last, with the session and the routes already in place. A test that needs saved
        // carts has to make it again after saving them.
        ctl = std::make_unique<PosController>();
    }
    // Also runs after a failed check, which leaves the test function early, so the manual
    // animation clock and lite mode are undone here whatever line a test stopped at.
    void cleanup() {
        anim::AnimClock::setManual(false);
        Perf::setLite(false);
        // The controller goes before the clock, the preferences and the service, so it is no
        // longer there when they are reset or stopped.
        ctl.reset();
        clock_::reset();
        PosPrefs::reset();
        stopService(50);
    }

    // ---- the tiles

    void sellers_data() {
        // The session picks the shop, active and status shape the answer of GET /employees, and
        // the last column says whether that request is expected at all.
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("asksEmployees");
        QTest::newRow("owner: active ones in order, the inactive left out, then the owner")
            << "owner" << 2 << 200 << QStringList{"Kassir 1 Aliyev", "Kassir 2 Aliyev", "Ega"} << true;
        QTest::newRow("owner: GET /employees fails, only the owner")
            << "owner" << 2 << 500 << QStringList{"Ega"} << true;
        // Eight tiles is the limit and the owner is added last: nine cashiers and the owner would
        // make ten, so the ninth cashier and the owner both drop out.
        QTest::newRow("owner: nine active, the first eight and no owner")
            << "owner" << 9 << 200
            << QStringList{"Kassir 1 Aliyev", "Kassir 2 Aliyev", "Kassir 3 Aliyev", "Kassir 4 Aliyev",
                           "Kassir 5 Aliyev", "Kassir 6 Aliyev", "Kassir 7 Aliyev", "Kassir 8 Aliyev"}
            << true;
        // The edge of that limit: seven and one are exactly eight, so the owner is still there.
        QTest::newRow("owner: seven active and the owner make eight")
            << "owner" << 7 << 200
            << QStringList{"Kassir 1 Aliyev", "Kassir 2 Aliyev", "Kassir 3 Aliyev", "Kassir 4 Aliyev",
                           "Kassir 5 Aliyev", "Kassir 6 Aliyev", "Kassir 7 Aliyev", "Ega"}
            << true;
        // The service has two active employees to offer here, so a single tile shows that the name
        // came from the session and not from the list.
        QTest::newRow("employee: that employee alone") << "employee" << 2 << 200 << QStringList{"Dilnoza Yusupova"} << false;
        QTest::newRow("neither: the desk's seller name") << "neither" << 2 << 200 << QStringList{"Akmal Karimov"} << false;
    }
    void sellers() {
        QFETCH(QString, session);
        QFETCH(int, active);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        QFETCH(bool, asksEmployees);
        // An inactive employee is in the list for each count, so the limit of eight is seen to
        // apply after the inactive one is left out.
        if (status == 200) stub->onJson("GET", "/employees", employees(active, true));
        else stub->on("GET", "/employees", [](const support::RecordedRequest&) {
                return support::StubReply::json({{"error", "server"}, {"message", "down"}}, 500);
            });
        // The owner's shop is set by init(), so only the other two kinds need a change, and it
        // must come before the state starts.
        if (session == "employee") Session::updateShop(employeeShop(7, "Dilnoza Yusupova"));
        if (session == "neither") Session::updateShop(neitherShop());
        auto st = readyState();
        QVERIFY(st);
        QStringList got;
        for (const PosSeller& s : st->sellers()) got << s.name;
        QCOMPARE(got, names);
        QCOMPARE(st->selected(), 0);
        // Checked after the tiles are ready, when a request for the list would already have been
        // recorded.
        QCOMPARE(!stub->requestsTo("GET", "/employees").empty(), asksEmployees);
        // The id comes from the session's own employee, as no list was asked for.
        if (session == "employee") QCOMPARE(st->sellers().first().id, std::optional<int64_t>(7));
        // The owner's and the fallback tile carry no id.
        if (names.last() == "Ega" || session == "neither") QVERIFY(!st->sellers().last().id);
        // Nothing is reported for a failed list.
        QVERIFY(st->message().isEmpty());
    }

    void tilesAreViewsOfTheState() {
        auto* view = new PosLock(ctl.get(), QStringLiteral("Akmal"), [] {});
        // The view has no parent, so this owner frees it even when a failed check leaves the
        // function early.
        std::unique_ptr<PosLock> hold(view);
        view->resize(1280, 800);
        view->show();
        // The design system's loading state until the tiles come.
        QVERIFY(named(view, "posLockLoading"));
        QVERIFY(support::spinUntil([&] { return view->state()->ready(); }, 3000));
        QVERIFY(!named(view, "posLockLoading"));
        // Tile 2 is the owner, after the two active cashiers of init().
        QVERIFY(view->tile(2));
        QCOMPARE(view->tile(0)->property("selected").toBool(), true);
        QCOMPARE(named<PosLabel>(view, "posLockPrompt")->text(), QStringLiteral("Kassir, PIN-kodni kiriting"));
        // The key goes to the state and not to the keypad: the dot that fills shows that the view
        // follows the state's changes.
        view->state()->key("5");
        QCOMPARE(view->dots()->filled(), 1);
        // A tap on a tile selects it and clears the PIN.
        click(view->tile(2));
        QCOMPARE(view->state()->selected(), 2);
        QCOMPARE(view->state()->pin(), QString());
        QCOMPARE(view->dots()->filled(), 0);
        QCOMPARE(named<PosLabel>(view, "posLockPrompt")->text(), QStringLiteral("Ega, PIN-kodni kiriting"));
        QVERIFY(view->tile(2)->property("selected").toBool());
        // The keypad's own keys go to the state.
        click(named<PosTap>(view->keypad(), "posKey-0"));
        // A leading zero stays in the PIN because it is kept as text.
        QCOMPARE(view->state()->pin(), QStringLiteral("0"));
        // Every key still fits a short window.
        view->resize(900, 600);
        // Waits because the layout may only settle once the resize has been through the event
        // loop.
        QTRY_VERIFY(view->keypad()->geometry().bottom() <= view->height());
    }

    // The selected tile's accent border and a PIN dot's fill come in over
    // their short times; lite mode or the platform's request makes them jump.
    void tileBorderAndDotsMove_data() {
        // The empty string is the moving case. The two others reach the same end values without
        // any advance of the clock.
        QTest::addColumn<QString>("still");
        QTest::newRow("moving") << "";
        QTest::newRow("lite mode") << "lite";
        QTest::newRow("platform asks for stillness") << "platform";
    }
    void tileBorderAndDotsMove() {
        QFETCH(QString, still);
        // Kept in a local as well as installed, so that the request for less motion can be
        // switched on later, when the tiles are already up.
        auto appearance = std::make_shared<platform::FixedAppearance>();
        platform::setAppearance(appearance);
        auto* view = new PosLock(ctl.get(), QStringLiteral("Akmal"), [] {});
        std::unique_ptr<PosLock> hold(view);
        view->resize(1280, 800);
        view->show();
        // Loading runs on real time, so the tiles must be there before the clocks turn manual
        // below.
        QVERIFY(support::spinUntil([&] { return view->state()->ready() && view->tile(2); }, 3000));
        QCOMPARE(view->tileBorder(0), 1.0);
        QCOMPARE(view->tileBorder(1), 0.0);
        // From here time moves only by advance(), so the values in between can be checked without
        // depending on the speed of the machine.
        clock_::setManual(1'000'000, 1'000'000);
        anim::AnimClock::setManual(true);
        // Stillness is set before the selection changes, so it is the change itself that has to
        // jump.
        if (still == "lite") Perf::setLite(true);
        if (still == "platform") appearance->setReduceMotion(true);
        // Remembered to show that a selection keeps the tile widgets. If they were built anew, the
        // border would have no earlier value to move from.
        PosTap* before = view->tile(1);
        view->state()->select(1);
        // The same tiles, only their borders change.
        QCOMPARE(view->tile(1), before);
        QVERIFY(view->tile(1)->property("selected").toBool());
        QVERIFY(!view->tile(0)->property("selected").toBool());
        view->state()->key("4");
        if (still.isEmpty()) {
            QCOMPARE(view->tileBorder(1), 0.0);
            QCOMPARE(view->dots()->fillOf(0), 0.0);
            // At 90 ms both borders are about halfway, one coming in and one going out, while the
            // dot is already past half.
            anim::AnimClock::advance(90);
            QVERIFY(view->tileBorder(1) > 0.3 && view->tileBorder(1) < 0.7);
            QVERIFY(view->tileBorder(0) > 0.3 && view->tileBorder(0) < 0.7);
            QVERIFY(view->dots()->fillOf(0) > 0.5 && view->dots()->fillOf(0) < 1);
            // 90 and 70 make 160 ms: the dot is full and the border is not. Another 30 make 190,
            // when the border is done too. So the dot takes at most 160 ms and the border between
            // 160 and 190.
            anim::AnimClock::advance(70);
            QCOMPARE(view->dots()->fillOf(0), 1.0);
            QVERIFY(view->tileBorder(1) < 1);
            anim::AnimClock::advance(30);
        }
        // The end values are the same for all three rows. In the two still rows no time has passed
        // since the key and the selection.
        QCOMPARE(view->tileBorder(1), 1.0);
        QCOMPARE(view->tileBorder(0), 0.0);
        QCOMPARE(view->dots()->fillOf(0), 1.0);
        QCOMPARE(view->dots()->fillOf(1), 0.0);
        // "×" empties the PIN: the dot goes back to its ring.
        view->state()->key("×");
        // The same 160 ms that filled the dot is enough to empty it.
        if (still.isEmpty()) anim::AnimClock::advance(160);
        QCOMPARE(view->dots()->fillOf(0), 0.0);
        anim::AnimClock::setManual(false);
        Perf::setLite(false);
        // The appearance is shared by the whole process and cleanup() does not touch it, so a
        // fresh one is put in for the tests that follow.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
    }

    // Dots not on screen have nothing to show moving: they take the new look at once.
    void hiddenDotsTakeTheirLookAtOnce() {
        // With the clock manual and not advanced, a dot that is full right after setFilled() can
        // only have jumped there.
        clock_::setManual(1'000'000, 1'000'000);
        anim::AnimClock::setManual(true);
        PosPinDots dots;
        dots.setFilled(3);
        // Dots are counted from 0, so with three filled the last full one is 2 and the first empty
        // one is 3.
        QCOMPARE(dots.fillOf(2), 1.0);
        QCOMPARE(dots.fillOf(3), 0.0);
        dots.show();
        dots.setFilled(1);
        // Now the dots are on screen and going from three to one is a movement: no time has
        // passed, so dot 2 is still practically full.
        QVERIFY(dots.fillOf(2) > 0.99);
        anim::AnimClock::advance(200);
        QCOMPARE(dots.fillOf(2), 0.0);
        QCOMPARE(dots.fillOf(0), 1.0);
    }

    void twoRowsOfTilesKeepTheKeypadOnAShortWindow_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("height");
        // Eight active cashiers leave no room for the owner, so the tiles number eight. In the
        // last row three cashiers and the owner make four.
        QTest::newRow("eight tiles at 600") << 8 << 600;
        QTest::newRow("eight tiles at 800") << 8 << 800;
        QTest::newRow("four tiles at 600") << 3 << 600;
    }
    void twoRowsOfTilesKeepTheKeypadOnAShortWindow() {
        QFETCH(int, active);
        QFETCH(int, height);
        stub->onJson("GET", "/employees", employees(active));
        auto* view = new PosLock(ctl.get(), QStringLiteral("Akmal"), [] {});
        std::unique_ptr<PosLock> hold(view);
        view->resize(900, height);
        view->show();
        QVERIFY(support::spinUntil([&] { return view->state()->ready(); }, 3000));
        // The positions below mean something only once the window is up and laid out. The pending
        // events are run for the same reason.
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QApplication::processEvents();
        QWidget* keypad = view->keypad();
        // Keypad and tiles can sit in different parents, so both are mapped to the view before
        // they are compared.
        const QPoint bottom = keypad->mapTo(view, QPoint(0, keypad->height()));
        // The message prints the keypad's bottom edge, so a failure shows by how much it runs past
        // the window.
        QVERIFY2(bottom.y() <= view->height(), qPrintable(QString::number(bottom.y())));
        // The last tile is in the lowest row. If its bottom is above the keypad's top, the tiles
        // do not run into the keys.
        PosTap* last = view->tile(int(view->state()->sellers().size()) - 1);
        QVERIFY(last);
        QVERIFY(last->mapTo(view, QPoint(0, last->height())).y() < keypad->mapTo(view, QPoint(0, 0)).y());
    }

    // ---- keys

    void keys_data() {
        // No row gets to four digits, so the state stays free of a check and the line keeps its
        // hint.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("line");
        QTest::newRow("zeros kept") << QStringList{"0", "0", "7"} << "007" << "PIN-kod (4 raqam)";
        QTest::newRow("del removes the last") << QStringList{"1", "2", "del"} << "1" << "PIN-kod (4 raqam)";
        QTest::newRow("del on empty stays empty") << QStringList{"del"} << "" << "PIN-kod (4 raqam)";
        QTest::newRow("× empties") << QStringList{"1", "2", "3", "×"} << "" << "PIN-kod (4 raqam)";
    }
    void keys() {
        QFETCH(QStringList, keys);
        QFETCH(QString, pin);
        QFETCH(QString, line);
        auto st = readyState();
        QVERIFY(st);
        for (const QString& k : keys) st->key(k);
        QCOMPARE(st->pin(), pin);
        QCOMPARE(st->messageLine().text, line);
        // One click is felt for each key, also for one that changes nothing: "del" on an empty PIN
        // still counts as 1.
        QCOMPARE(haptics.count(Haptic::Selection), keys.size());
        QVERIFY(stub->requestsTo("POST", "/auth/employee").empty());
    }

    // Before start() the state has no tiles, so there is nobody to check the PIN for. The digits
    // are kept, not dropped.
    void beforeTheTilesTheFourthDigitChecksNothing() {
        auto st = lockState();
        type(*st, "1234");
        QCOMPARE(st->pin(), QStringLiteral("1234"));
        // Four digits is the most the PIN holds, so a fifth is ignored instead of pushing out the
        // first.
        st->key("5");
        QCOMPARE(st->pin(), QStringLiteral("1234"));
        // Gives a request that should not exist the time to reach the service before its absence
        // is checked.
        support::spinFor(50);
        QVERIFY(stub->requestsTo("POST", "/auth/employee").empty());
        // The full PIN has not made the state busy, so it can still be corrected.
        st->key("del");
        QCOMPARE(st->pin(), QStringLiteral("123"));
    }

    void keysWhileBusyAreIgnored() {
        // The answer is held back until the flag is set, which keeps the check running for as long
        // as the test needs.
        support::Release release = support::holdRoute(*stub, "POST", "/auth/employee", json::parse(QByteArray(kAcceptedOther)).value());
        auto st = readyState();
        QVERIFY(st);
        type(*st, "2580");
        QVERIFY(st->busy());
        QCOMPARE(st->messageLine(), (PosLockState::Line{"Tekshirilmoqda…", PosLockState::Tone::accent}));
        // Four clicks by now, one for each digit. The count must stand still for the two keys that
        // follow, since ignored keys give no click.
        const int clicks = int(haptics.count(Haptic::Selection));
        st->key("9");
        st->key("del");
        QCOMPARE(st->pin(), QStringLiteral("2580"));
        QCOMPARE(int(haptics.count(Haptic::Selection)), clicks);
        // A tile tap stays possible while the check runs.
        st->select(1);
        QCOMPARE(st->selected(), 1);
        QCOMPARE(st->pin(), QString());
        QCOMPARE(st->messageLine(), (PosLockState::Line{"Tekshirilmoqda…", PosLockState::Tone::muted}));
        *release = true;
        // The check that was running is neither dropped nor sent again by the change of tile: one
        // request, and its answer still opens the desk.
        QVERIFY(support::spinUntil([&] { return !st->busy(); }, 3000));
        QCOMPARE(stub->requestsTo("POST", "/auth/employee").size(), size_t(1));
        QCOMPARE(unlocks, 1);
    }

    // ---- an employee's PIN

    void check_data() {
        // The status and the body are what the service sends, and the rest is what must be true
        // afterwards. An empty message means that no error is shown.
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("token");     // the session's token afterwards ("" = unchanged)
        QTest::addColumn<QString>("employee");  // the session's employee afterwards ("" = the owner)
        const QString err = t("error") + ": ";
        QTest::newRow("owner's session: the employee becomes the session")
            << "owner" << 200 << kAcceptedOther << true << "" << "tok-jasur" << "Jasur Toshmatov";
        QTest::newRow("another employee takes the desk")
            << "employee" << 200 << kAcceptedOther << true << "" << "tok-jasur" << "Jasur Toshmatov";
        // The answer's own token, tok-dilnoza-2, must not be taken over: the empty token column
        // asks for the one held before.
        QTest::newRow("the same employee: nothing switches")
            << "employee" << 200 << kAcceptedSame << true << "" << "" << "Dilnoza Yusupova";
        QTest::newRow("an answer without the employee id still signs in with its token")
            << "employee" << 200 << kNoEmployeeId << true << "" << "tok-y" << "Kimdir";
        // The token is taken, but the text in place of a shop names nobody. The shop read back is
        // then the owner's, so no employee is expected.
        QTest::newRow("a shop that is no map: the token alone")
            << "owner" << 200 << kShopNotMap << true << "" << "tok-x" << "";
        QTest::newRow("wrong PIN") << "owner" << 401 << kWrongPin << false << t("employeeWrongPin") << "" << "";
        QTest::newRow("too many attempts") << "employee" << 429 << kTooMany << false << t("tooManyAttempts") << ""
                                           << "Dilnoza Yusupova";
        QTest::newRow("server failure") << "owner" << 500 << kServerDown << false << err + "Server ishlamayapti" << "" << "";
        // Status 200 is not enough to open the desk. Without a usable token the general error text
        // stands in for the missing message, so it appears both as prefix and as text.
        QTest::newRow("no token") << "owner" << 200 << kNoToken << false << err + t("error") << "" << "";
        QTest::newRow("blank token") << "owner" << 200 << kBlankToken << false << err + t("error") << "" << "";
        // The star stands for any text after the error prefix, so the wording for an answer that
        // cannot be read is not fixed here.
        QTest::newRow("a list for an answer") << "owner" << 200 << kList << false << "*" << "" << "";
        QTest::newRow("a cut body") << "owner" << 200 << kHalf << false << "*" << "" << "";
    }
    void check() {
        QFETCH(QString, session);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, unlocked);
        QFETCH(QString, message);
        QFETCH(QString, token);
        QFETCH(QString, employee);
        // The handlers below stay with the stub after this function's locals are gone, so they
        // hold copies of the body and the status.
        const std::string raw = body.toStdString();
        stub->on("POST", "/auth/employee", [raw, status](const support::RecordedRequest&) {
            support::StubReply r;
            r.status = status;
            r.body = raw;
            r.contentType = "application/json";
            return r;
        });
        // The shop read back after a sign-in: the one the answer named.
        stub->on("GET", "/me", [raw](const support::RecordedRequest&) {
            // Parsing gives nothing for the cut body, and the list is no object. Both fall through
            // to the owner's shop.
            const std::optional<Json> a = json::parse(QByteArray::fromStdString(raw));
            if (a && a->is_object() && a->contains("shop") && (*a)["shop"].is_object()) return support::StubReply::json((*a)["shop"]);
            return support::StubReply::json(ownerShop());
        });
        Session::init();
        if (session == "employee") Session::updateShop(employeeShop(7, "Dilnoza Yusupova"));
        // The token that rows with an empty token column must still find at the end. It is read
        // after the session is set up and before any key.
        const std::optional<QString> before = Session::token();
        auto st = readyState();
        QVERIFY(st);
        // The tile picked does not matter: the service finds the employee by the phone and the PIN.
        if (st->sellers().size() > 1) st->select(1);
        // The zero in front has to reach the request, which the comparison of the whole body below
        // shows.
        type(*st, "0420");
        // The fourth digit has already made the state busy, so this waits for the end of the check
        // and cannot pass before its start.
        QVERIFY(support::spinUntil([&] { return !st->busy(); }, 3000));
        QCOMPARE(lastBody("/auth/employee"), kPinBody);
        QCOMPARE(unlocks, unlocked ? 1 : 0);
        if (message == "*") QVERIFY(st->message().startsWith(t("error") + ": "));
        else QCOMPARE(st->message(), message);
        QCOMPARE(st->pin(), QString());
        // The two haptics exclude each other: a light one when the desk opens, a heavy one when it
        // does not, in each row.
        QCOMPARE(haptics.contains(Haptic::LightImpact), unlocked);
        QCOMPARE(haptics.contains(Haptic::HeavyImpact), !unlocked);
        // A refused PIN must leave the session as it was, and so must the same employee's PIN. The
        // other successes have a new token in their row.
        QCOMPARE(Session::token(), token.isEmpty() ? before : std::optional<QString>(token));
        const auto emp = Session::employee();
        // On the owner's session employee() has no value, which is compared as an empty name.
        QCOMPARE(emp ? emp->s("name") : QString(), employee);
        // The same tile stays selected after a failure.
        if (!unlocked && st->sellers().size() > 1) QCOMPARE(st->selected(), 1);
    }

    void lateAnswerChangesNothing() {
        // A wrong PIN is the telling answer here: if it were still handled it would set a message
        // and so emit changed().
        support::Release release = support::holdRoute(*stub, "POST", "/auth/employee", json::parse(QByteArray(kWrongPin)).value());
        auto st = readyState();
        QVERIFY(st);
        type(*st, "1111");
        QVERIFY(st->busy());
        // Set up after the typing, so the changes made by the keys and by the start of the check
        // are not counted.
        QSignalSpy changed(st.get(), &PosLockState::changed);
        st->close();
        *release = true;
        // Long enough for the released answer to arrive, so the counts of zero are not simply
        // taken too early.
        support::spinFor(300);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(unlocks, 0);
    }

    // ---- the owner's tile

    void ownerTile_data() {
        QTest::addColumn<QString>("code");      // what the dialog returns; "" cancelled
        QTest::addColumn<int>("status");        // of POST /auth/verify
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("message");
        QTest::newRow("the code accepted") << "482913" << 200 << true << "";
        QTest::newRow("cancelled: still locked") << "" << 200 << false << "";
        QTest::newRow("a refused code: still locked") << "000000" << 401 << false << t("loginWrongCode");
        QTest::newRow("an expired code") << "482913" << 410 << false << t("codeExpired");
    }
    void ownerTile() {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(bool, unlocked);
        QFETCH(QString, message);
        // With no employees the owner's is the only tile, so it is selected from the start and no
        // tap is needed.
        stub->onJson("GET", "/employees", Json::array());
        stub->onJson("POST", "/auth/request-otp", {{"via", "telegram"}});
        stub->on("POST", "/auth/verify", [status](const support::RecordedRequest&) {
            if (status == 401) return support::StubReply::json({{"error", "invalid_code"}, {"message", "Kod noto'g'ri"}}, 401);
            if (status == 410) return support::StubReply::json({{"error", "code_expired"}, {"message", "Eskirgan"}}, 410);
            // The answer brings a token different from the desk's, so the comparison at the end
            // would show it if the lock signed in with it.
            return support::StubReply::json({{"token", "tok-owner-2"}, {"shop", ownerShop()}});
        });
        Session::init();
        const std::optional<QString> before = Session::token();
        auto st = readyState();
        QVERIFY(st);
        QCOMPARE(st->sellers().size(), 1);
        int asked = 0;
        // A coroutine takes the place of the dialog. Its body reads code and asked through the
        // lambda object, so that object has to live until the task is done.
        st->setAskCode([&asked, code]() -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        });
        // Any four digits will do: on this tile they only start the request for a code and are not
        // sent as a PIN.
        type(*st, "1234");
        QVERIFY(support::spinUntil([&] { return !st->busy(); }, 3000));
        QCOMPARE(asked, 1);
        QCOMPARE(lastBody("/auth/request-otp"), kOtpBody);
        // A cancelled dialog must not send an empty code, so nothing at all goes to the service
        // for that row.
        QCOMPARE(stub->requestsTo("POST", "/auth/verify").size(), size_t(code.isEmpty() ? 0 : 1));
        if (!code.isEmpty())
            QCOMPARE(lastBody("/auth/verify"), kCodeBody.arg(code));
        QVERIFY(stub->requestsTo("POST", "/auth/employee").empty());
        QCOMPARE(unlocks, unlocked ? 1 : 0);
        // Cancelling is no error: the message stays empty though the desk stays locked.
        QCOMPARE(st->message(), message);
        QCOMPARE(st->pin(), QString());
        // The owner goes on in the session the desk has.
        QCOMPARE(Session::token(), before);
    }

    // The digits end in a message at once: neither a code nor a PIN check is sent, and the unlock
    // callback is not called.
    void ownerTileOnAnEmployeesSession() {
        // A tile without an id on a session that carries an employee: no code is asked.
        Session::updateShop(neitherShop());
        auto st = readyState();
        QVERIFY(st);
        QVERIFY(!st->sellers().first().id);
        bool asked = false;
        st->setAskCode([&asked]() -> QCoro::Task<std::optional<QString>> {
            asked = true;
            co_return QStringLiteral("482913");
        });
        type(*st, "1234");
        // Leaves time for a request to be sent by mistake before the lists are checked for being
        // empty.
        support::spinFor(50);
        QCOMPARE(st->message(), QStringLiteral("Ega PIN bilan kirmaydi"));
        QCOMPARE(st->pin(), QString());
        QVERIFY(!asked);
        QVERIFY(stub->requestsTo("POST", "/auth/request-otp").empty());
        QVERIFY(stub->requestsTo("POST", "/auth/employee").empty());
        QCOMPARE(unlocks, 0);
    }

    void ownerCodeDialog() {
        // The real dialog: six digits on its keypad, then "Ochish".
        Navigator root;
        root.resize(1280, 800);
        auto* page = new QWidget;
        root.setFirst(page);
        root.show();
        std::optional<QString> got;
        // Kept apart from the result, because an empty result is also what a cancelled dialog
        // gives and would not tell whether it had ended.
        bool done = false;
        // The coroutine uses the locals through references held in this lambda, so the lambda
        // needs a name: a temporary would be gone at the first wait.
        auto run = [&]() -> QCoro::Task<void> {
            got = co_await pos_lock::askOwnerCode(page);
            done = true;
        };
        // The task is kept in a local while the event loop turns, as the dialog is still open at
        // this point.
        auto task = run();
        // Depth 2 is the page with the dialog over it. It returns to 1 when the dialog closes.
        QVERIFY(support::spinUntil([&] { return root.depth() == 2; }, 2000));
        auto* dialog = root.top()->widget()->findChild<PosOwnerCode*>();
        QVERIFY(dialog);
        // Without a full code the button takes no tap, so fewer than six digits cannot be handed
        // over.
        QVERIFY(!dialog->openButton()->hasTap());
        // Seven digits on purpose: the seventh, 7, comes after the code is full and is ignored,
        // which leaves 482913.
        for (const char* k : {"4", "8", "2", "9", "1", "3", "7"}) click(named<PosTap>(dialog, QStringLiteral("posKey-") + k));
        QCOMPARE(dialog->code(), QStringLiteral("482913"));
        QVERIFY(dialog->openButton()->hasTap());
        click(dialog->openButton());
        QVERIFY(support::spinUntil([&] { return done; }, 2000));
        QCOMPARE(got, std::optional<QString>(QStringLiteral("482913")));
        QCOMPARE(root.depth(), 1);
    }

    void ownerTileOpensThroughTheCodeDialog() {
        // The lock's own owner tile, its code dialog over the navigator, the desk opened.
        stub->onJson("GET", "/employees", Json::array());
        stub->onJson("POST", "/auth/request-otp", {{"via", "telegram"}});
        stub->onJson("POST", "/auth/verify", {{"token", "tok-owner-2"}, {"shop", ownerShop()}});
        Navigator root;
        root.resize(1280, 800);
        auto* view = new PosLock(ctl.get(), QStringLiteral("Akmal"), [this] { ++unlocks; });
        root.setFirst(view);
        root.show();
        QVERIFY(support::spinUntil([&] { return view->state()->ready(); }, 3000));
        // Typed on the keypad's own keys, so the whole path from a click to the code request is
        // covered.
        for (const char* k : {"1", "1", "1", "1"}) click(named<PosTap>(view->keypad(), QStringLiteral("posKey-") + k));
        QVERIFY(support::spinUntil([&] { return root.depth() == 2; }, 3000));
        auto* dialog = root.top()->widget()->findChild<PosOwnerCode*>();
        QVERIFY(dialog);
        // The lock takes no key while the dialog is up.
        QVERIFY(view->state()->busy());
        // The view follows the busy state by disabling the keypad, besides the state ignoring keys
        // by itself.
        QVERIFY(!view->keypad()->isEnabled());
        for (const char* k : {"4", "8", "2", "9", "1", "3"}) dialog->key(QString::fromLatin1(k));
        click(dialog->openButton());
        // Waits on the callback, since the code still has to go to the service and come back
        // accepted.
        QVERIFY(support::spinUntil([&] { return unlocks == 1; }, 3000));
        QCOMPARE(lastBody("/auth/verify"), kCodeBody.arg("482913"));
        QCOMPARE(root.depth(), 1);
    }

    // ---- the clock and the left column

    void clockOnTheManualClock() {
        // Half a minute past 09:05, so that the 45 seconds added below cross into the next minute:
        // 09:05:30 becomes 09:06:15.
        const QDateTime at(QDate(2026, 12, 17), QTime(9, 5, 30));
        clock_::setManual(at.toMSecsSinceEpoch());
        auto st = lockState();
        // The texts are there before start(), so the screen has a time to show from the beginning.
        QCOMPARE(st->clockText(), QStringLiteral("09:05"));
        QCOMPARE(st->dateText(), QStringLiteral("Payshanba, 17-dekabr"));
        st->start();
        QVERIFY(st->clockTimer()->isActive());
        QCOMPARE(st->clockTimer()->interval(), 15000);
        clock_::advance(45000);
        // The time is already 09:06:15, but the text is only read again when the timer ticks.
        QCOMPARE(st->clockText(), QStringLiteral("09:05"));
        QSignalSpy changed(st.get(), &PosLockState::changed);
        // The timer runs on real time and would need 15 seconds, so its tick is given by hand. It
        // goes by name because timeout is a private signal of QTimer that other code cannot emit.
        QVERIFY(QMetaObject::invokeMethod(st->clockTimer(), "timeout", Qt::DirectConnection));
        QCOMPARE(st->clockText(), QStringLiteral("09:06"));
        QCOMPARE(changed.count(), 1);
        // Closing must stop the timer, or a closed lock would go on updating its clock.
        st->close();
        QVERIFY(!st->clockTimer()->isActive());
    }

    void leftColumn_data() {
        QTest::addColumn<QString>("cartName");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("saved");
        // The spaces around the name are trimmed before it goes into the line.
        QTest::newRow("a named cart with lines") << "  Rustam aka " << 2 << "Rustam aka saqlangan — qulfdan ochilgach davom etadi";
        // Nothing is left of this name after trimming, so the cart is called by its number, the 1
        // given to Cart below, and not by its id 1001.
        QTest::newRow("a name of spaces: by its number") << "   " << 1 << t("cartNo") + " 1 saqlangan — qulfdan ochilgach davom etadi";
        QTest::newRow("an empty cart: no line") << "Rustam aka" << 0 << "";
    }
    void leftColumn() {
        QFETCH(QString, cartName);
        QFETCH(int, lines);
        QFETCH(QString, saved);
        // The controller from init() was made before these carts existed. It is dropped before
        // they are saved and made again afterwards, so that it takes up the saved ones.
        ctl.reset();
        CartState cs;
        Cart c(1001, 1);
        c.name = cartName;
        // Each line gets a product id of its own, 100 and 101 for two lines, so they stay separate
        // products.
        for (int i = 0; i < lines; ++i) c.lines.push_back(CartLine(Product(Json{{"id", 100 + i}, {"name", "Non"}, {"sell_price", 4000}}), 1));
        cs.carts = {c};
        cs.activeId = c.id;
        Carts::save(cs);
        ctl = std::make_unique<PosController>();
        auto st = lockState();
        QCOMPARE(st->savedCartText(), saved);
        QCOMPARE(st->shopName(), QStringLiteral("Baraka do'koni"));
        // No shift read: the shift is closed.
        QCOMPARE(st->shiftText(), QStringLiteral("Smena yopiq"));
        QVERIFY(!st->shiftOpen());
    }

    void shiftPillFollowsTheController() {
        // The pill must show 08:05, the time of day written in opened_at with its offset of five
        // hours.
        stub->onJson("GET", "/shifts/current", {{"shift", {{"id", 5}, {"status", "open"}, {"opened_at", "2026-12-17T08:05:00+05:00"}}}});
        auto* view = new PosLock(ctl.get(), QStringLiteral("Akmal"), [] {});
        std::unique_ptr<PosLock> hold(view);
        view->resize(1280, 800);
        view->show();
        // The service has an open shift, but the controller has not read it yet, so the pill says
        // closed until loadShift() is done.
        QCOMPARE(named<PosLabel>(view, "posLockShift")->text(), QStringLiteral("Smena yopiq"));
        support::await(ctl->loadShift());
        QTRY_COMPARE(named<PosLabel>(view, "posLockShift")->text(), QStringLiteral("Smena ochiq · 08:05"));
    }

    // ---- the whole desk

    void deskLockedAndOpenedByACashier() {
        // init() has started the plain stub. It is dropped here and the demo service takes its
        // place, with its own shop, employees and PINs.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        // Kept to show at the end that the cashier's sign-in replaced the owner's token.
        const std::optional<QString> ownerToken = Session::token();
        // Turned on before the app is made, so that it comes up on the desk.
        support::turnPosModeOn();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        // The desk must have finished loading before it is locked, so that no late answer mixes
        // with the steps below.
        QVERIFY(support::spinUntil([&] { return !shell->controller()->loading(); }, 3000));

        click(named(shell, "posLockButton"));
        auto* lock = named<PosLock>(shell, "posLock");
        QVERIFY(lock);
        // A locked desk must not take scans, or a barcode would still add to the sale. The same
        // check is turned round after the unlock.
        QVERIFY(!shell->scanListener()->scanEnabled());
        QVERIFY(support::spinUntil([&] { return lock->state()->ready(); }, 3000));
        QStringList tiles;
        for (const PosSeller& s : lock->state()->sellers()) tiles << s.name;
        QCOMPARE(tiles, (QStringList{"Dilnoza Yusupova", "Jasur Toshmatov", "Sardor Aliyev", "Ega"}));
        // The tiles need the list once. A second request would mean that the desk or the lock
        // reads it again.
        QCOMPARE(stub->requestsTo("GET", "/employees").size(), size_t(1));

        // A wrong PIN first: the message, the desk stays locked.
        for (const char* k : {"1", "4", "7", "0"}) click(named(lock->keypad(), QStringLiteral("posKey-") + k));
        // The check began with the fourth click, so this waits for its refusal.
        QVERIFY(support::spinUntil([&] { return !lock->state()->busy(); }, 3000));
        QCOMPARE(named<PosLabel>(lock, "posLockMessage")->text(), t("employeeWrongPin"));
        QVERIFY(shell->state()->locked());

        // Tile 1 is Jasur Toshmatov, whose PIN is typed next.
        click(lock->tile(1));
        for (const char* k : {"2", "5", "8", "0"}) click(named(lock->keypad(), QStringLiteral("posKey-") + k));
        QVERIFY(support::spinUntil([&] { return !shell->state()->locked(); }, 3000));
        const auto posts = stub->requestsTo("POST", "/auth/employee");
        // The refused PIN and this one, so each full PIN was sent exactly once.
        QCOMPARE(posts.size(), size_t(2));
        QCOMPARE(QString::fromStdString(posts.back().body), kCashierBody);
        // The cashier who typed the PIN is the session now, and the desk says so.
        QVERIFY(Session::token() != ownerToken);
        QCOMPARE(Session::employee()->s("name"), QStringLiteral("Jasur Toshmatov"));
        // The owner's session is now an employee's, so a set of permissions has to be there.
        QVERIFY(session::perms.has_value());
        // The rail shows only the first name. The label is tested for null because it may not be
        // on screen at each turn of the wait.
        QVERIFY(support::spinUntil([&] {
            auto* seller = named<PosLabel>(shell, "posSellerText");
            return seller && seller->text() == QStringLiteral("Sotuvchi: Jasur");
        }, 3000));
        QVERIFY(shell->scanListener()->scanEnabled());

        // The customer display from the rail, and back with Escape.
        click(named(shell, "posRail-display"));
        auto* display = named<PosCustomerDisplay>(shell, "posCustomerDisplay");
        QVERIFY(display);
        // The display has to take the focus by itself, since Escape is its way back to the desk.
        QTRY_VERIFY(display->hasFocus());
        QCOMPARE(named<PosLabel>(display, "posDisplayRegister")->text(), QStringLiteral("Kassa 1 · Sotuvchi Jasur"));
        QCOMPARE(display->state()->mode(), QStringLiteral("pay"));
        QCOMPARE(display->state()->qrText(), QStringLiteral("8600123456789012"));
        QTest::keyClick(display, Qt::Key_Escape);
        QVERIFY(!shell->state()->display());
        // Both are needed: the sale screen is visible again and the display is no longer so.
        QVERIFY(named<QWidget>(shell, "posScreen-kassa"));
        QVERIFY(!named<QWidget>(shell, "posCustomerDisplay"));
    }
};

// Supplies main() with an application object for the widgets. The include after it brings in the
// meta-object code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(TestPosLock)
#include "tst_pos_lock.moc"
