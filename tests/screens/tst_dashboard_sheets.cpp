// The home dashboard's narrow column and its two sheets: which sections show
// for whom, the quick row's tiles, the shortcut columns, the goal presets, the
// expiry texts and price previews; and, at phone width against the stand-in
// service, setting and switching off the goal, the bulk discount from the
// expiring goods with its quiet reload, failures that keep each sheet open,
// and double taps that send one request.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/narx.h"
#include "core/session.h"
#include "screens/dashboard/dashboard_narrow.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/dashboard/dashboard_views.h"
#include "screens/dashboard/discount_sheet.h"
#include "screens/dashboard/goal_sheet.h"
#include "screens/shell_screens.h"
#include "ui/ds_controls.h"
#include "ui/goal.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/ds_labels.h"
#include "ui/text_runs.h"

#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

using support::RecordedRequest;
using support::StubReply;

namespace {

// Gives the seven days from 2026-12-09 to 2026-12-15, oldest first, each selling 100 000 more than
// the day before: i = 0 is six days back with 100 000, i = 6 is the manual clock's today with 700
// 000.
Json shWeek() {
    Json w = Json::array();
    for (int i = 0; i < 7; ++i) w.push_back({{"day", QDate(2026, 12, 15).addDays(i - 6).toString(Qt::ISODate).toStdString()}, {"revenue", 100'000 * (i + 1)}});
    return w;
}

// A null days argument leaves the "days_left" key out altogether, while the expiry date is put in
// each time; a test that needs a product without the date erases it afterwards.
Json shProduct(int64_t id, const char* name, double price, Json days, double discount = 0) {
    Json p = {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", 6}, {"unit", "dona"}, {"discount_percent", discount},
              {"expiry_date", "2026-12-17"}};
    if (!days.is_null()) p["days_left"] = days;
    return p;
}

// The figures are picked to work together. Sales of 299 000 sit just under the lowest goal preset;
// goal 0 brings up the goal prompt and a positive one the hero's goal line; product 12 alone
// carries a discount, which is what gives the discount sheet its remove button. "due_today" and
// "supplier_due" are left out, so a test that wants them adds them itself.
Json shAnswer(double goal = 0) {
    return {{"today", {{"revenue", 299'000}, {"profit", 50'000}, {"count", 4}}},
            {"week", shWeek()},
            {"daily_goal", goal},
            {"owed_to_me", 900'000},
            {"i_owe", 400'000},
            {"net", 500'000},
            {"overdue", Json::array({{{"customer_name", "Rustam aka"}, {"amount", 300'000}, {"paid_amount", 100'000}}})},
            {"expiring_soon", Json::array({shProduct(11, "Qatiq 0.5 l", 9'000, 1), shProduct(12, "Sut 1 l", 12'345, 2, 10),
                                           shProduct(13, "Tvorog", 8'900, 0)})},
            {"stock_value", 0}};
}

// The "employee" object is what sets this shop apart from shOwner(): with it the rules go by the
// listed permissions, without it the session counts as the owner's and each of the gated sections
// opens.
Json shEmployee(const QStringList& perms) {
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"employee", {{"id", 5}, {"name", "Dilnoza"}, {"permissions", list}}}};
}
Json shOwner() { return {{"id", 1}, {"name", "Baraka do'koni"}}; }

} // namespace

// The rule tests call the dashboard functions directly and set the session with
// Session::updateShop. The later ones go through signIn(), then register their own answers, then
// build a Host, in that order, because the screen loads its summary once it is mounted.
class TstDashboardSheets : public QObject, public support::ServiceFixture {
    Q_OBJECT

    struct Host : support::NoticeWindow {
        // Members are initialised in the order written and after the NoticeWindow base, so root
        // exists when the toast log attaches to it, and the log is listening before mount() puts
        // the screen up at phone width.
        DashboardScreen* screen = new DashboardScreen(QStringLiteral("home-1"));
        support::ToastLog log{&root};
        Host() { mount(screen, 390, 900); }
    };
    // Brings up the service, logs in and lets the first GET /dashboard that follows the login
    // pass, then wipes the request log. Tests can therefore count from zero: the one /dashboard
    // request they see after mounting a Host is the screen's own.
    bool signIn(const Json& shop = shOwner()) {
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", shop);
        Session::init();
        support::await(Session::loginSuccess("tok-1", shop));
        // Waits up to three seconds for that request and then 20 ms more, so that a late one does
        // not land in the log after it has been cleared.
        support::spinUntil([&] { return !stub->requestsTo("GET", "/dashboard").empty(); }, 3000);
        support::spinFor(20);
        stub->clearRequests();
        return true;
    }
    // The content alone is not enough: _running has to be back at 0 as well, so a test does not
    // tap or count requests while a load is still under way.
    static bool showing(Host& h) {
        return support::spinUntil([&] {
            return h.screen->content() && h.screen->content()->isVisible() && h.screen->state()->_running == 0;
        });
    }
    template <class T = QWidget>
    static T* shownIn(QWidget* root, const QString& name) {
        // The search starts at the top-level window and not at the widget passed in, so a sheet
        // laid over the screen is found even though it is not among the screen's children.
        QWidget* r = root->window();
        return support::visibleChild<T>(r, name);
    }
    static GoalSheetBody* goalSheet(Host& h) {
        // The result of the wait is dropped on purpose of the return value: if the sheet does not
        // appear in time, the lookup below gives nullptr, which the caller can check.
        support::spinUntil([&] { return shownIn<GoalSheetBody>(&h.root, "goalSheet") != nullptr; });
        return shownIn<GoalSheetBody>(&h.root, "goalSheet");
    }
    static DiscountBody* discountSheet(Host& h) {
        support::spinUntil([&] { return shownIn<DiscountBody>(&h.root, "discountSheet") != nullptr; });
        return shownIn<DiscountBody>(&h.root, "discountSheet");
    }

private slots:
    void init() {
        support::resetAll();
        // The first value is noon of 2026-12-15 in Tashkent, in milliseconds since the epoch. The
        // fixtures' dates are written around that day, so a change here means changing them too.
        clock_::setManual(1'797'318'000'000LL, 1'000'000);
    }
    // QtTest runs this after each data row, a failed one included, so neither the manual clock nor
    // a running service reaches the next row.
    void cleanup() {
        clock_::reset();
        stopService(50);
    }

    // ---- rules ---------------------------------------------------------------

    void presets_data() {
        // The rows pin one rule: the first preset is the smallest multiple of the step that is not
        // below the sales, with 300 000 as the floor, and two more steps follow. The step is 100
        // 000 under a million, 500 000 from there and 1 000 000 from five million.
        QTest::addColumn<double>("sales");
        QTest::addColumn<QList<qint64>>("presets");
        QTest::newRow("0") << 0.0 << QList<qint64>{300'000, 400'000, 500'000};
        QTest::newRow("120 000") << 120'000.0 << QList<qint64>{300'000, 400'000, 500'000};
        QTest::newRow("300 000") << 300'000.0 << QList<qint64>{300'000, 400'000, 500'000};
        // One so'm over a multiple moves the whole list up a step, while 300 000 exactly still
        // offers itself as the first preset.
        QTest::newRow("300 001") << 300'001.0 << QList<qint64>{400'000, 500'000, 600'000};
        // The step is chosen by the sales and not by the first preset: 999 999 rounds up to 1 000
        // 000 but goes on by 100 000. The row for 4 999 999 checks the same at the next border,
        // with 5 500 000 after 5 000 000.
        QTest::newRow("999 999") << 999'999.0 << QList<qint64>{1'000'000, 1'100'000, 1'200'000};
        QTest::newRow("1 000 000 steps by half millions") << 1'000'000.0 << QList<qint64>{1'000'000, 1'500'000, 2'000'000};
        QTest::newRow("1 200 000") << 1'200'000.0 << QList<qint64>{1'500'000, 2'000'000, 2'500'000};
        QTest::newRow("4 800 000") << 4'800'000.0 << QList<qint64>{5'000'000, 5'500'000, 6'000'000};
        QTest::newRow("4 999 999") << 4'999'999.0 << QList<qint64>{5'000'000, 5'500'000, 6'000'000};
        QTest::newRow("5 000 000 steps by millions") << 5'000'000.0 << QList<qint64>{5'000'000, 6'000'000, 7'000'000};
        QTest::newRow("7 300 000") << 7'300'000.0 << QList<qint64>{8'000'000, 9'000'000, 10'000'000};
        QTest::newRow("negative sales") << -50'000.0 << QList<qint64>{300'000, 400'000, 500'000};
    }
    void presets() {
        QFETCH(double, sales);
        QFETCH(QList<qint64>, presets);
        QCOMPARE(goal::presets(sales), presets);
    }

    // Previews go to the nearest ten. 12 345 at 50 % is 6 172.5 and becomes 6 170; at 20 % it is 9
    // 876 and becomes 9 880. The two rows move in opposite directions, so neither plain cutting
    // nor plain rounding up would pass both.
    void pricePreviews_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("after");
        QTest::newRow("12 345 at 50") << 12'345.0 << 50 << 6'170.0;
        QTest::newRow("12 345 at 20") << 12'345.0 << 20 << 9'880.0;
        QTest::newRow("8 900 at 10") << 8'900.0 << 10 << 8'010.0;
        QTest::newRow("950 at 20") << 950.0 << 20 << 760.0;
    }
    void pricePreviews() {
        QFETCH(double, price);
        QFETCH(int, percent);
        QFETCH(double, after);
        QCOMPARE(narx::priceAfter(price, percent), after);
    }

    // Each row checks two functions side by side, the sheet's text and the column's text, because
    // they agree while "days_left" is there and part ways once it is missing.
    void expiryTexts_data() {
        QTest::addColumn<Json>("days");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("sheetText");
        QTest::addColumn<bool>("sheetUrgent");
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<bool>("rowUrgent");
        QTest::newRow("1 day") << Json(1) << true << QString("1 kun") << true << QString("1 kun") << true;
        // Two days is the first value that is no longer urgent; one day and anything less is.
        QTest::newRow("2 days") << Json(2) << true << QString("2 kun") << false << QString("2 kun") << false;
        QTest::newRow("today") << Json(0) << true << QString("bugun tugaydi") << true << QString("bugun tugaydi") << true;
        QTest::newRow("past") << Json(-3) << true << QString("bugun tugaydi") << true << QString("bugun tugaydi") << true;
        // Without a day count the sheet falls back to the bare date and stays calm, whereas the
        // column's row treats the goods as ending today and marks them urgent.
        QTest::newRow("no days, a date") << Json() << true << QString("2026-12-17") << false << QString("bugun tugaydi") << true;
        QTest::newRow("neither") << Json() << false << QString() << false << QString("bugun tugaydi") << true;
    }
    void expiryTexts() {
        QFETCH(Json, days);
        QFETCH(bool, withDate);
        QFETCH(QString, sheetText);
        QFETCH(bool, sheetUrgent);
        QFETCH(QString, rowText);
        QFETCH(bool, rowUrgent);
        Json j = shProduct(1, "Qatiq", 9000, days);
        // shProduct() puts the date in unasked, so the row with neither value has to take it out
        // before the Product is built.
        if (!withDate) j.erase("expiry_date");
        const Product p(j);
        QCOMPARE(discount_sheet::expiryText(p), sheetText);
        QCOMPARE(discount_sheet::expiryUrgent(p), sheetUrgent);
        QCOMPARE(dashboard_narrow::expiryDays(p), rowText);
        QCOMPARE(dashboard_narrow::expiryUrgent(p), rowUrgent);
    }

    // The note comes first and the due date second, and the dot between them appears only when
    // both are there. A supplier's name adds nothing to the subtitle, as the first row shows.
    void supplierSubtitles_data() {
        QTest::addColumn<Json>("debt");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("neither") << Json{{"supplier_name", "A"}} << QString();
        QTest::newRow("date only") << Json{{"due_date", "2026-12-20"}} << QString("Muddat: 2026-12-20");
        QTest::newRow("note only") << Json{{"note", "Un"}} << QString("Un");
        QTest::newRow("both") << Json{{"note", "Un"}, {"due_date", "2026-12-20"}} << QString("Un · Muddat: 2026-12-20");
    }
    void supplierSubtitles() {
        QFETCH(Json, debt);
        QFETCH(QString, subtitle);
        QCOMPARE(dashboard_narrow::supplierSubtitle(SupplierDebt(debt)), subtitle);
    }

    void columnSections_data() {
        QTest::addColumn<Json>("shop");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QStringList>("sections");
        // A goal of 0 stays in this answer so that whoever may set a goal gets the prompt; the
        // lists are absent, which counts the same as empty.
        Json empty = {{"today", Json::object()}, {"daily_goal", 0}};
        Json hiddenEmpty = empty;
        hiddenEmpty["sales_visible"] = false;
        Json debtsHidden = shAnswer(500'000);
        // The flag arrives as the text "0" here, not as a boolean, and still has to hide the
        // debts. The overdue list from shAnswer() and the due-today list below are both filled, so
        // their absence from the expected sections comes from the flag and not from a lack of
        // data.
        debtsHidden["debts_visible"] = "0";
        debtsHidden["due_today"] = Json::array({{{"customer_name", "Aziza"}, {"amount", 50'000}}});
        debtsHidden["supplier_due"] = Json::array({{{"supplier_name", "Navro'z Non"}, {"amount", 650'000}}});
        QTest::newRow("owner, all clear")
            << shOwner() << empty
            << QStringList{"hero", "goalPrompt", "quick", "stats", "week", "tiles", "allClear"};
        QTest::newRow("owner, overdue and expiring")
            << shOwner() << shAnswer()
            << QStringList{"hero", "goalPrompt", "quick", "overdue", "expiring", "discount", "stats", "week", "tiles"};
        // The goal is 0 here too, yet no prompt is expected: it takes the owner or the "settings"
        // permission. In the same way the expiring goods show without the discount button, which
        // takes "price_edit".
        QTest::newRow("cashier with pos only")
            << shEmployee({"pos"}) << shAnswer()
            << QStringList{"employee", "hero", "quick", "overdue", "expiring", "stats", "week"};
        QTest::newRow("settings only: prompt, no quick row")
            << shEmployee({"settings"}) << empty
            << QStringList{"employee", "hero", "goalPrompt", "stats", "week", "allClear"};
        QTest::newRow("price_edit only: the discount button")
            << shEmployee({"price_edit"}) << shAnswer(500'000)
            << QStringList{"employee", "hero", "overdue", "expiring", "discount", "stats", "week"};
        // With the sales hidden an empty overdue list is not reported as all clear: the masked
        // sections stand in for it, so the screen does not give away that there was nothing to
        // show.
        QTest::newRow("sales hidden, empty lists")
            << shEmployee({"reports"}) << hiddenEmpty
            << QStringList{"employee", "hero", "overdueMasked", "stats", "week", "tiles", "salesMasked"};
        QTest::newRow("debts hidden keeps the suppliers")
            << shOwner() << debtsHidden
            << QStringList{"hero", "quick", "supplier", "expiring", "discount", "stats", "week", "tiles"};
    }
    void columnSections() {
        QFETCH(Json, shop);
        QFETCH(Json, answer);
        QFETCH(QStringList, sections);
        // sections() is handed only the dashboard answer and reads the permissions from the
        // session, so the shop has to be set before the call.
        Session::updateShop(shop);
        QCOMPARE(dashboard_narrow::sections(Dashboard(answer)), sections);
        const bool debts = Dashboard(answer).debtsVisible();
        // The stat cards follow the same debts flag: when the debts are hidden the "owed" card
        // goes, while "owe" and "net" stay.
        QStringList stats;
        for (const auto& s : dashboard_narrow::stats(Dashboard(answer), debts, tk())) stats << s.id;
        QCOMPARE(stats, debts ? QStringList({"owed", "owe", "net"}) : QStringList({"owe", "net"}));
    }

    // The row has four places at most. "returns" shows only when the other three tiles are there
    // as well; with anything less, "quick" closes the row, and someone with none of the four
    // permissions gets no row at all.
    void quickRow_data() {
        QTest::addColumn<Json>("shop");
        QTest::addColumn<QStringList>("tiles");
        QTest::newRow("owner: returns last") << shOwner() << QStringList{"sell", "debt", "intake", "returns"};
        QTest::newRow("three without pos_return") << shEmployee({"pos", "debt_add", "intake"})
                                                  << QStringList{"sell", "debt", "intake", "quick"};
        // "pos_return" is granted here and still gives no tile of its own: with only two of the
        // other three present, the last place goes to "quick".
        QTest::newRow("two and pos_return") << shEmployee({"pos", "intake", "pos_return"}) << QStringList{"sell", "intake", "quick"};
        QTest::newRow("pos_return alone") << shEmployee({"pos_return"}) << QStringList{"quick"};
        QTest::newRow("debt_add alone") << shEmployee({"debt_add"}) << QStringList{"debt", "quick"};
        QTest::newRow("none of the four") << shEmployee({"reports", "settings"}) << QStringList{};
    }
    void quickRow() {
        QFETCH(Json, shop);
        QFETCH(QStringList, tiles);
        Session::updateShop(shop);
        QCOMPARE(dashboard_narrow::quickTiles(), tiles);
    }

    // Tiles are 8 apart, so three columns lose 16 and six lose 40: 358 gives (358 - 16) / 3 = 114
    // and 700 gives (700 - 40) / 6 = 110. The first two rows hold the border where three columns
    // become six.
    void tileColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        QTest::newRow("699") << 699 << 3 << (699 - 16) / 3.0;
        QTest::newRow("700") << 700 << 6 << 110.0;
        QTest::newRow("358 phone") << 358 << 3 << 114.0;
    }
    void tileColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(double, tile);
        QCOMPARE(dashboard_narrow::tileColumns(width), columns);
        // QCOMPARE compares doubles with a small tolerance, so the endless fraction of the 699 row
        // need not match to the last bit.
        QCOMPARE(dashboard_narrow::tileWidth(width), tile);
        Session::updateShop(shOwner());
        // All six shortcuts fill either two rows of three or one row of six; fewer permissions
        // shorten the list, as the two for "ai" and "reports" show.
        QCOMPARE(dashboard_narrow::shortcuts().size(), qsizetype(6));
        Session::updateShop(shEmployee({"ai", "reports"}));
        QCOMPARE(dashboard_narrow::shortcuts().size(), qsizetype(2));
    }

    // ---- the goal sheet against the stand-in service ----------------------------

    void setGoalThenSwitchOff() {
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", shAnswer());
        stub->on("PATCH", "/me", [](const RecordedRequest& r) {
            Json shop = shOwner();
            shop["daily_goal"] = r.json().value("daily_goal", Json(0));
            return StubReply::json(shop);
        });
        Host h;
        QVERIFY(showing(h));
        // The prompt and the hero's line go by the same name, "home-goal", so the widget type is
        // what tells them apart in this and the later lookups.
        auto* prompt = support::visibleChild<GoalBar>(h.screen, "home-goal");
        QVERIFY(prompt);
        prompt->tap();
        GoalSheetBody* sheet = goalSheet(h);
        QVERIFY(sheet);
        QCOMPARE(sheet->presets(), (QList<qint64>{300'000, 400'000, 500'000}));
        QVERIFY(!sheet->offButton());  // opened without a goal
        QVERIFY(!sheet->progress());
        sheet->field()->edit()->setFocus();
        QTest::keyClicks(sheet->field()->edit(), "300000");
        // Typing an amount equal to a preset has to light that preset's chip just as a tap on it
        // would.
        QVERIFY(sheet->chips()[0]->selected());
        QVERIFY(sheet->progress());
        // 300 000 against 299 000 sold: 100 % on the way, 1 000 left.
        QCOMPARE(sheet->progress()->findChild<DsElidedText*>("goalProgressPercent")->text(), QString("100%"));
        QCOMPARE(sheet->progress()->findChild<TextRuns*>("goalProgressLine")->text(),
                 QString("Bugungi savdo: 299 ming · Qoldi: 1 000"));
        // One more digit makes it 3 000 000, which is no preset, so the chip goes out; the
        // backspace then puts 300 000 back for the save.
        QTest::keyClicks(sheet->field()->edit(), "0");
        QVERIFY(!sheet->chips()[0]->selected());
        QTest::keyClick(sheet->field()->edit(), Qt::Key_Backspace);
        // Enter and a tap at once: one request.
        QTest::keyClick(sheet->field()->edit(), Qt::Key_Return);
        sheet->saveButton()->tap();
        // The sheet is gone after this, so its pointer may not be used again until the lookup
        // further down sets it anew.
        QVERIFY(support::spinUntil([&] { return !shownIn<GoalSheetBody>(&h.root, "goalSheet"); }));
        const auto patches = stub->requestsTo("PATCH", "/me");
        QCOMPARE(patches.size(), size_t(1));
        QCOMPARE(patches[0].json(), (Json{{"daily_goal", 300'000}}));
        // The comparison above would also accept 300000.0, because JSON numbers compare by value;
        // this line holds that a whole number goes over the wire.
        QVERIFY(patches[0].json()["daily_goal"].is_number_integer());
        // The toast may come a moment after the sheet closes, hence a wait of its own before the
        // log is read.
        QVERIFY(support::spinUntil([&] { return !h.log.shown.isEmpty(); }));
        QCOMPARE(h.log.shown.last().title, QString("Maqsad saqlandi"));
        QCOMPARE(h.log.shown.last().subtitle, QString("300 000"));
        // The hero's line takes the prompt's place, without a request.
        QVERIFY(support::spinUntil([&] { return support::visibleChild<GoalHeroLine>(h.screen, "home-goal") != nullptr; }));
        QVERIFY(!support::visibleChild<GoalBar>(h.screen, "home-goal"));
        QCOMPARE(support::visibleChild<GoalHeroLine>(h.screen, "home-goal")->leftText(), QString("Bugungi maqsad 100%"));
        // The single request is the one the screen made when it was mounted, so the new goal
        // reached the hero without a second load.
        QCOMPARE(stub->requestsTo("GET", "/dashboard").size(), size_t(1));

        // Switched off from the hero's line.
        support::visibleChild<GoalHeroLine>(h.screen, "home-goal")->tap();
        sheet = goalSheet(h);
        QCOMPARE(sheet->field()->text(), QString("300 000"));
        QVERIFY(sheet->offButton());
        sheet->offButton()->tap();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("PATCH", "/me").size() == 2; }));
        // Switching off sends an explicit 0 and not a null or an empty body.
        QCOMPARE(stub->requestsTo("PATCH", "/me")[1].json(), (Json{{"daily_goal", 0}}));
        QVERIFY(support::spinUntil([&] { return support::visibleChild<GoalBar>(h.screen, "home-goal") != nullptr; }));
        QCOMPARE(h.log.shown.last().title, QString("Maqsadni o'chirish"));
        // There is no amount to name after switching off, so the toast's second line stays empty,
        // unlike the "300 000" after a save.
        QCOMPARE(h.log.shown.last().subtitle, QString());
    }

    void goalSaveFailureKeepsSheet_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("server refuses") << false;
        QTest::newRow("service down") << true;
    }
    void goalSaveFailureKeepsSheet() {
        QFETCH(bool, offline);
        QVERIFY(signIn());
        // The fraction is there for the field: 1 234 567.6 has to open as the whole number 1 234
        // 568.
        stub->onJson("GET", "/dashboard", shAnswer(1'234'567.6));
        stub->onJson("PATCH", "/me", {{"error", "server"}, {"message", "Saqlab bo'lmadi"}}, 500);
        Host h;
        QVERIFY(showing(h));
        support::visibleChild<GoalHeroLine>(h.screen, "home-goal")->tap();
        GoalSheetBody* sheet = goalSheet(h);
        QCOMPARE(sheet->field()->text(), QString("1 234 568"));
        sheet->field()->setText(QStringLiteral("800 000"));
        // The service stops only now, since the screen and the sheet need it to load first; the
        // save is then the first call to meet a dead service.
        if (offline) stub->stop();
        sheet->saveButton()->tap();
        // The sheet must count as saving as soon as the tap returns. That flag is what makes the
        // second tap on the next line do nothing.
        QVERIFY(sheet->saving());
        sheet->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return !sheet->saving(); }, 8000));
        QVERIFY(shownIn<GoalSheetBody>(&h.root, "goalSheet"));
        QCOMPARE(sheet->field()->text(), QString("800 000"));
        QVERIFY(support::spinUntil([&] { return !h.log.shown.isEmpty(); }));
        QCOMPARE(h.log.shown.last().tone, QString("bad"));
        QCOMPARE(h.log.shown.last().title, QString("Xatolik yuz berdi"));
        // With the service stopped there is neither a message from it nor a request to count, so
        // these two checks belong to the refusing case alone.
        if (!offline) {
            QCOMPARE(h.log.shown.last().subtitle, QString("Saqlab bo'lmadi"));
            QCOMPARE(stub->requestsTo("PATCH", "/me").size(), size_t(1));
        }
    }

    // ---- the discount sheet --------------------------------------------------------

    void discountFromExpiring() {
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", shAnswer());
        // The service reports two changed products although three are sent. The toast's "2 ta" can
        // therefore come only from the answer and not from the number of ticks.
        stub->onJson("POST", "/products/discount", {{"changed", 2}});
        Host h;
        QVERIFY(showing(h));
        auto* button = support::visibleChild<DsButton>(h.screen, "homeDiscount");
        QVERIFY(button);
        button->tap();
        DiscountBody* sheet = discountSheet(h);
        QVERIFY(sheet);
        // Everything on the list starts ticked, in list order and at 20 %.
        QCOMPARE(sheet->picked(), (QList<int64_t>{11, 12, 13}));
        QCOMPARE(sheet->percent(), 20);
        QCOMPARE(sheet->applyButton()->label(), QString("Chegirma qo'yish −20% (3)"));
        QVERIFY(sheet->removeButton());  // one product carries a discount
        // Untick the first and retick it: it goes to the end.
        auto tapRow = [&](int i) {
            // A real click at the middle of the row, so that the mapping from position to product
            // is tested along with the toggle.
            QTest::mouseClick(sheet->rows(), Qt::LeftButton, {}, sheet->rows()->rowRect(i).center());
        };
        tapRow(0);
        QCOMPARE(sheet->picked(), (QList<int64_t>{12, 13}));
        tapRow(0);
        QCOMPARE(sheet->picked(), (QList<int64_t>{12, 13, 11}));
        sheet->setPercent(30);
        QCOMPARE(sheet->applyButton()->label(), QString("Chegirma qo'yish −30% (3)"));
        // Drops the screen's first load from the log, so that the one GET /dashboard expected at
        // the end is the reload after the save.
        stub->clearRequests();
        sheet->applyButton()->tap();
        sheet->applyButton()->tap();
        QVERIFY(support::spinUntil([&] { return !shownIn<DiscountBody>(&h.root, "discountSheet"); }));
        const auto posts = stub->requestsTo("POST", "/products/discount");
        QCOMPARE(posts.size(), size_t(1));
        // The ids go out in the order they were ticked, with 11 last after its untick and retick,
        // not in the order of the list.
        QCOMPARE(posts[0].json(), (Json{{"ids", {12, 13, 11}}, {"percent", 30}}));
        QVERIFY(support::spinUntil([&] { return !h.log.shown.isEmpty(); }));
        QCOMPARE(h.log.shown.last().title, QString("Chegirma qo'yildi"));
        QCOMPARE(h.log.shown.last().subtitle, QString("2 ta · −30%"));
        // The quiet reload.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/dashboard").size() == 1; }));
    }

    void discountUntickAllAndNoId() {
        Json noId = shProduct(1, "Nomsiz", 5000, 3);
        // A product without an id cannot be sent to the service, so it must neither start ticked
        // nor be ticked later; only 7 is picked below.
        noId.erase("id");
        QList<Product> products{Product(noId), Product(shProduct(7, "Qatiq", 9000, 1))};
        DiscountBody body(products, nullptr);
        QCOMPARE(body.picked(), (QList<int64_t>{7}));
        // Neither product has a discount, so there is nothing to take off and the button is not
        // built.
        QVERIFY(!body.removeButton());
        body._toggle(std::nullopt);
        body._toggle(99);  // not listed
        QCOMPARE(body.picked(), (QList<int64_t>{7}));
        body._toggle(7);
        // With nothing ticked the button keeps its label, now counting 0, but takes no taps;
        // ticking 7 again brings it back.
        QVERIFY(body.picked().isEmpty());
        QVERIFY(!body.applyButton()->tapEnabled());
        QCOMPARE(body.applyButton()->label(), QString("Chegirma qo'yish −20% (0)"));
        body._toggle(7);
        QVERIFY(body.applyButton()->tapEnabled());
        QCOMPARE(body.applyButton()->label(), QString("Chegirma qo'yish −20% (1)"));
        // An empty list builds no rows widget at all, so rows() gives nullptr and callers have to
        // allow for that.
        DiscountBody none({}, nullptr);
        QVERIFY(!none.rows());
        QVERIFY(!none.applyButton()->tapEnabled());
    }

    void discountFailureKeepsChoices_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("server refuses") << false;
        QTest::newRow("service down") << true;
    }
    void discountFailureKeepsChoices() {
        QFETCH(bool, offline);
        QVERIFY(signIn());
        stub->onJson("GET", "/dashboard", shAnswer());
        stub->onJson("POST", "/products/discount", {{"error", "bad_percent"}, {"message", "Chegirma katta"}}, 400);
        Host h;
        QVERIFY(showing(h));
        support::visibleChild<DsButton>(h.screen, "homeDiscount")->tap();
        DiscountBody* sheet = discountSheet(h);
        // Product 12 is the one with a discount. Unticking it leaves the remove button in place,
        // because the button depends on the products listed and not on the ticks.
        sheet->_toggle(12);
        sheet->setPercent(50);
        if (offline) stub->stop();
        sheet->removeButton()->tap();
        // As with the goal sheet, the busy state has to be on by the time the tap returns.
        QVERIFY(sheet->busy());
        QVERIFY(support::spinUntil([&] { return !sheet->busy(); }, 8000));
        QVERIFY(shownIn<DiscountBody>(&h.root, "discountSheet"));
        // A failure must not cost the user the choices made: the ticks and the 50 % are as they
        // were before the tap.
        QCOMPARE(sheet->picked(), (QList<int64_t>{11, 13}));
        QCOMPARE(sheet->percent(), 50);
        QVERIFY(support::spinUntil([&] { return !h.log.shown.isEmpty(); }));
        if (!offline) {
            QCOMPARE(h.log.shown.last().title, QString("Chegirma saqlanmadi"));
            // Removing sends percent 0 whatever percent is chosen, together with the ticked ids;
            // the 50 set above stays in the sheet only.
            QCOMPARE(stub->requestsTo("POST", "/products/discount")[0].json(), (Json{{"ids", {11, 13}}, {"percent", 0}}));
        }
    }

    void discountAnswerWithoutChanged() {
        QVERIFY(signIn());
        stub->onJson("POST", "/products/discount", Json::object());
        support::NoticeWindow w;
        // A bare widget takes the screen's place here, which shows that the sheet needs only
        // something to open over and not the dashboard.
        auto* first = new QWidget;
        support::ToastLog log(&w.root);
        w.mount(first, 390, 800);
        bool saved = false, done = false;
        const QList<Product> products{Product(shProduct(5, "Non", 4000, 2))};
        // The lambda is kept in a variable because its coroutine goes on using the captured
        // references after the first suspension, and those live in the lambda object. Calling a
        // temporary one would leave them dangling.
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> sheet = discount_sheet::showDiscountSheet(first, products);
            saved = co_await std::move(sheet);
            done = true;
        };
        auto task = run();
        QVERIFY(support::spinUntil([&] { return support::visibleChild<DiscountBody>(&w.root, "discountSheet"); }));
        support::visibleChild<DiscountBody>(&w.root, "discountSheet")->applyButton()->tap();
        QVERIFY(support::spinUntil([&] { return done; }));
        // An answer without "changed" still counts as a save; only the number in the toast falls
        // back to 0.
        QVERIFY(saved);
        QCOMPARE(log.shown.last().subtitle, QString("0 ta · −20%"));
    }

    // The stock screen's button goes through the shell's maker: the real sheet.
    void stockScreenOpensTheSheet() {
        // Fills the table of makers that the line below reads; without it the discount sheet's
        // entry would be empty and the check on it would fail.
        shell_screens::install();
        support::NoticeWindow w;
        auto* first = new QWidget;
        w.mount(first, 390, 800);
        const auto& maker = shell_screens::makers().discountSheet;
        QVERIFY(maker);
        auto task = maker(first, {Product(shProduct(5, "Non", 4000, 2))});
        QVERIFY(support::spinUntil([&] { return support::visibleChild<DiscountBody>(&w.root, "discountSheet"); }));
        // Closes the sheet through the navigator, with no button tapped. The task has to finish on
        // this way out as well, or whoever awaits the sheet would hang.
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return task.isReady(); }));
    }
};

QTEST_MAIN(TstDashboardSheets)
#include "tst_dashboard_sheets.moc"
