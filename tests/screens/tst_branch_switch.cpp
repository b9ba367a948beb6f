// Switching to another branch: the open-carts question and the answer's token
// as a table, what is dropped and the order of the local reset, the switch
// sheet's tiles and each outcome of a tap, and no closing while it runs.
#include "core/api.h"
#include "core/api_error.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/branches/branch_switch.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/perf.h"
#include "ui/theme.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/anim_fixture.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QtTest>

#include <thread>

using support::RecordedRequest;
using support::StubReply;

namespace {

// A shop in a group of four branches: the main one, an ordinary one, one closed and one blocked.
// Further branches can be added through extra. The address of branch 2 is padded with spaces on
// purpose, as the tile must show it trimmed.
Json groupShop(int64_t currentId, Json extra = Json::array()) {
    Json list = Json::array({
        {{"id", 1}, {"name", "Baraka Chilonzor"}, {"is_main", true}, {"address", "Chilonzor 9"}},
        {{"id", 2}, {"name", "Baraka Yunusobod"}, {"address", "  Yunusobod 4  "}},
        {{"id", 3}, {"name", "Baraka Sergeli"}, {"closed", true}},
        {{"id", 4}, {"name", "Baraka Olmazor"}, {"blocked", true}},
    });
    for (const Json& e : extra) list.push_back(e);
    // Set after the extra branches are added, so they get the mark too and just the branch with
    // currentId counts as current.
    for (Json& b : list) b["current"] = b["id"] == currentId;
    return {{"id", currentId}, {"name", currentId == 1 ? "Baraka Chilonzor" : "Baraka Yunusobod"},
            {"group", {{"branches", list}}}};
}

// Makes n carts with one line each. For n = 0 it still makes a single cart, without lines, so
// there is a first cart to be the active one.
CartState openCarts(int n) {
    CartState st;
    for (int i = 1; i <= std::max(n, 1); ++i) {
        Cart c(176580000000000LL + i, i);
        if (i <= n)
            c.lines = {CartLine(Product(Json{{"id", 101}, {"name", "Non"}, {"sell_price", 4000}, {"unit", "dona"}}), 1)};
        st.carts << c;
    }
    st.activeId = st.carts.first().id;
    return st;
}

// Turns the outcome of a switch into plain values a test can poll: result on a return, error on an
// ApiError. A status or a code adds a suffix to the text, so an error equal to the bare message
// proves that neither was set. The caller's variables must live until one of them is filled.
QCoro::Task<void> runSwitch(QWidget* ctx, int64_t id, std::optional<bool>* result, QString* error) {
    try {
        QCoro::Task<bool> t = branch_switch::switchShopChecked(ctx, id);
        *result = co_await std::move(t);
    } catch (const ApiError& e) {
        *error = e.message + (e.status ? QStringLiteral("/status") : QString()) + (e.code ? QStringLiteral("/code") : QString());
    }
}

} // namespace

// Tests that need the service call signIn, which starts it, signs in with tok-1 and forgets the
// requests made so far. The switch answer then brings tok-2, and the stub's GET /me tells the
// branches apart by token, so the session's shop shows which token was really used.
class TstBranchSwitch : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // The signed-in owner of branch 1; GET /me answers for the token it is asked with.
    bool signIn() {
        if (!startHomeAndService()) return false;
        // Branch 2 is returned just for tok-2. A refresh that still carried the old token would
        // come back as branch 1 and be noticed.
        stub->on("GET", "/me", [](const RecordedRequest& r) {
            return StubReply::json(groupShop(r.header("authorization").contains("tok-2") ? 2 : 1));
        });
        Session::init();
        support::await(Session::loginSuccess("tok-1", groupShop(1)));
        // The sign-in may have made requests of its own. Forgetting them lets the tests count from
        // zero.
        stub->clearRequests();
        return Session::shop().has_value();
    }

    // The panel of the top route if that is the confirm question, otherwise null, so it serves
    // both as a wait condition and for reaching the buttons.
    QWidget* dialog(support::NoticeWindow& w) {
        Route* top = w.root.top();
        return top && top->name() == QLatin1String("confirm") ? top->panel() : nullptr;
    }

private slots:
    // The service isn't started here, because the tile tests build the list from plain JSON and
    // need none.
    void init() { support::resetAll(); }
    void cleanup() { stopService(50); }

    // ---- the checked switch ------------------------------------------------

    void checkedSwitch_data() {
        QTest::addColumn<int>("carts");
        QTest::addColumn<QString>("answer");  // the dialog button, or "-" when none should show
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("outcome");  // "true", "false" or the thrown error
        QTest::addColumn<int>("posts");
        const QString failed = i18n::t("branchSwitchFailed");
        // The token comes with spaces around it and must be stored as tok-2 without them.
        QTest::newRow("no carts, token") << 0 << "-" << R"({"token": " tok-2 "})" << "true" << 1;
        QTest::newRow("two carts, confirmed") << 2 << "dialogOk" << R"({"token": "tok-2"})" << "true" << 1;
        QTest::newRow("two carts, declined") << 2 << "dialogCancel" << R"({"token": "tok-2"})" << "false" << 0;
        QTest::newRow("empty carts ask nothing") << 0 << "-" << R"({"token": "tok-2"})" << "true" << 1;
        QTest::newRow("no token") << 0 << "-" << R"({"ok": true})" << failed << 1;
        QTest::newRow("empty token") << 0 << "-" << R"({"token": ""})" << failed << 1;
        // Nothing is left after trimming, so this counts as no token.
        QTest::newRow("blank token") << 0 << "-" << R"({"token": "   "})" << failed << 1;
        // A wrong type ends in the same message as a missing token, not in a parsing error.
        QTest::newRow("token not text") << 0 << "-" << R"({"token": 42})" << failed << 1;
        QTest::newRow("answer not a map") << 0 << "-" << R"(["tok-2"])" << failed << 1;
    }
    void checkedSwitch() {
        QFETCH(int, carts);
        QFETCH(QString, answer);
        QFETCH(QString, body);
        QFETCH(QString, outcome);
        QFETCH(int, posts);
        QVERIFY(signIn());
        if (carts > 0) Carts::save(openCarts(carts));
        // Stands for data that belongs to the old branch: a successful switch must drop it, and
        // any other outcome must leave it alone.
        Store::set("velkor.saleuid.v1", "uid-1");
        // The body is sent as raw text with a JSON content type, so the rows can hold answers of
        // any shape.
        stub->on("POST", "/me/branches/2/switch",
                 [body](const RecordedRequest&) { return StubReply::text(body.toStdString(), 200, "application/json"); });
        support::NoticeWindow w;
        auto* first = new QWidget;
        w.mount(first, 800, 700);
        auto* deep = new QWidget;
        // A second route makes the depth 2. The reset has to close it, which brings the depth to
        // 1.
        w.root.pushRoute(deep, "deep");

        std::optional<bool> result;
        QString error;
        // Started without waiting for it, since the switch may itself be waiting for the button
        // this test has yet to press.
        async::detach(runSwitch(deep, 2, &result, &error), "switch");
        if (answer != "-") {
            QVERIFY(support::spinUntil([&] { return dialog(w) != nullptr; }));
            auto* title = dialog(w)->findChild<QLabel*>("dialogTitle");
            // The question must name the number of open carts.
            QVERIFY(title && title->text().contains(QString::number(carts)));
            dialog(w)->findChild<QAbstractButton*>(answer)->click();
        }
        // A return fills result and a failure fills error, so this ends for either outcome.
        QVERIFY(support::spinUntil([&] { return result.has_value() || !error.isEmpty(); }));
        QCOMPARE(int(stub->requestsTo("POST", "/me/branches/2/switch").size()), posts);
        if (outcome == "true") {
            QCOMPARE(*result, true);
            QCOMPARE(*Session::token(), QString("tok-2"));
            QCOMPARE(w.root.depth(), 1);
            QCOMPARE(Carts::openCount(), 0);
            QVERIFY(!Store::get("velkor.saleuid.v1"));
            // Branch 2 comes from GET /me asked with tok-2, so this proves that the new token was
            // in use when the shop was read.
            QCOMPARE(Session::shop()->i("id"), int64_t(2));
        } else {
            // Nothing on the device changed.
            if (outcome == "false") QCOMPARE(*result, false);
            else QCOMPARE(error, outcome);  // no status, no code
            QCOMPARE(*Session::token(), QString("tok-1"));
            QCOMPARE(w.root.depth(), 2);
            // The open carts survive a declined or failed switch.
            QCOMPARE(Carts::openCount(), carts);
            QCOMPARE(Store::get("velkor.saleuid.v1").value_or(""), QString("uid-1"));
        }
    }

    // Routes closed, then the shell reset, then the session's new token: recorded as they happen.
    void resetOrder() {
        QVERIFY(signIn());
        // Each key gets the marker x. After the switch a key may be gone or hold something new,
        // but the marker must not be left in any of them.
        for (const char* key : {"velkor.carts.v1", "velkor.saleuid.v1", "velkor.perms.v1", "print_settings",
                                "receipt_logo_data", "velkor.transferuid.v1"})
            Store::set(key, "x");
        stub->onJson("POST", "/me/branches/2/switch", {{"token", "tok-2"}});
        support::NoticeWindow w;
        w.mount(new QWidget, 800, 700);
        Route* deep = w.root.pushRoute(new QWidget, "deep");
        // Leaves the Home tab first, so that the reset back to Home is a real change.
        Shell::goTab(AppTab::Customers);
        QStringList order;
        // Declared after order, so it is destroyed first and its connections end before the list
        // they write to is gone.
        QObject ctx;  // the listeners end with the test
        connect(deep, &Route::closed, &ctx, [&] { order << "routes"; });
        connect(&Shell::instance(), &Shell::changed, &ctx, [&] {
            // Notes the first change alone, together with the tab at that moment, so Home must
            // already be set when the signal is sent. Later changes don't disturb the order.
            if (!order.contains("shell")) order << QString("shell:%1").arg(Shell::instance().tab == AppTab::Home ? "home" : "other");
        });
        connect(&Session::instance(), &Session::changed, &ctx, [&] {
            // Records the token as it is when the signal arrives: tok-2 here means the token was
            // replaced before listeners were told.
            if (!order.contains("session")) order << QString("session:%1").arg(Session::token().value_or(""));
        });
        std::optional<bool> result;
        QString error;
        async::detach(runSwitch(w.root.top()->widget(), 2, &result, &error), "switch");
        QVERIFY(support::spinUntil([&] { return result.has_value(); }));
        // The three steps must come first and in this order: routes closed, shell back at Home,
        // then the session's change.
        QCOMPARE(order.mid(0, 3), (QStringList{"routes", "shell:home", "session:tok-2"}));
        for (const char* key : {"velkor.carts.v1", "velkor.saleuid.v1", "velkor.perms.v1", "print_settings",
                                "receipt_logo_data", "velkor.transferuid.v1"})
            QVERIFY2(!Store::get(key) || *Store::get(key) != "x", key);
        // The new branch's shop was asked for with the new token.
        const auto me = stub->requestsTo("GET", "/me");
        QVERIFY(!me.empty());
        // The last request is the one that matters, as an earlier one may have used the old token.
        QVERIFY(me.back().header("authorization").contains("tok-2"));
    }

    // ---- the sheet ---------------------------------------------------------

    void tiles_data() {
        // ids are the tiles in order, without the closed and the blocked branch. hopping is how
        // many of them have the hop animation.
        QTest::addColumn<Json>("shop");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<int>("hopping");
        QTest::newRow("group") << groupShop(1) << QList<qint64>{1, 2} << 2;
        QTest::newRow("no group") << Json{{"id", 1}, {"name", "Baraka"}} << QList<qint64>{} << 0;
        // The other branch is closed, so the current one is the only tile left.
        Json alone = {{"id", 1}, {"group", {{"branches", Json::array({{{"id", 1}, {"is_main", true}, {"current", true}}, {{"id", 3}, {"closed", true}}})}}}};
        QTest::newRow("only the current one") << alone << QList<qint64>{1} << 1;
        Json many = Json::array();
        // Six more branches make eight tiles, yet five of them hop.
        for (int i = 10; i < 16; ++i) many.push_back({{"id", i}, {"name", "Filial"}});
        QTest::newRow("six and more") << groupShop(1, many) << QList<qint64>{1, 2, 10, 11, 12, 13, 14, 15} << 5;
    }
    // The list is built straight from the shop's JSON, with neither a sheet nor a sign-in.
    void tiles() {
        QFETCH(Json, shop);
        QFETCH(QList<qint64>, ids);
        QFETCH(int, hopping);
        branch_switch::SwitchList list{JsonView(shop)};
        QList<qint64> seen;
        for (const GroupShop& b : list.targets()) seen << b.id();
        QCOMPARE(seen, ids);
        QCOMPARE(int(list.findChildren<QWidget*>("branchTileHop").size()), hopping);
        // Without a group there is no tile to look at.
        if (!ids.isEmpty()) {
            QCOMPARE(list.findChild<QWidget*>("branchTile-1")->property("look").toString(), QString("current"));
            // The main shop's sub-line is "branchMain"; a branch's the trimmed address.
            QCOMPARE(list.findChild<QWidget*>("branchTile-1")->findChild<DsElidedText*>("branchTileSub")->text(),
                     i18n::t("branchMain"));
        }
        if (ids.contains(2))
            QCOMPARE(list.findChild<QWidget*>("branchTile-2")->findChild<DsElidedText*>("branchTileSub")->text(),
                     QString("Yunusobod 4"));
        // No carts are open in this test, so there is nothing to warn about.
        QVERIFY(!list.findChild<QWidget*>("branchSwitchWarn"));
    }

    // A tile's colours by the theme's roles; a tile made again in another look
    // (here the other theme) moves from what its predecessor showed to the new
    // colours over 200 ms, or jumps in lite mode.
    void tileColours_data() {
        QTest::addColumn<bool>("lite");
        QTest::newRow("moving") << false;
        QTest::newRow("lite mode") << true;
    }
    void tileColours() {
        QFETCH(bool, lite);
        support::AnimFx fx;
        theme::setActiveDark(false);
        Json shop = groupShop(1);
        branch_switch::SwitchList list{JsonView(shop)};
        // Gives the colour animation of a tile, or null when the tile is missing or hidden. The
        // list is never shown here, so isVisible would be false for its tiles. isVisibleTo asks
        // whether they would show if the list did.
        auto colours = [&](qint64 id) {
            auto* tile = list.findChild<QWidget*>(QString("branchTile-%1").arg(id));
            return tile && tile->isVisibleTo(&list) ? tile->findChild<ColorTween*>("branchTileColors") : nullptr;
        };
        const AppTokens& light = AppTokens::lightSet();
        const AppTokens& dark = AppTokens::darkSet();
        QVERIFY(colours(1) && colours(2));
        QCOMPARE(colours(1)->shown().at(0), light.accentSoft);
        QCOMPARE(colours(1)->shown().at(1), light.accent);
        QCOMPARE(colours(2)->shown().at(0), light.surface2);
        QCOMPARE(colours(2)->shown().at(1).alpha(), 0);  // no border outside the current tile
        // A tile built for the first time has no predecessor to move from, so it starts at its
        // colours.
        QVERIFY(!colours(1)->running());
        Perf::setLite(lite);
        theme::setActiveDark(true);
        list.rebuild();
        // The target is the new theme in both modes. What differs is how the shown colours get
        // there.
        QCOMPARE(colours(2)->target(), branch_switch::tileColors(dark, false));
        if (lite) {
            QVERIFY(!colours(2)->running());
            QCOMPARE(colours(2)->shown(), branch_switch::tileColors(dark, false));
        } else {
            QVERIFY(colours(2)->running());
            // Right after the rebuild the new tile still shows the old theme's colours, so nothing
            // jumps on screen.
            QCOMPARE(colours(2)->shown(), branch_switch::tileColors(light, false));
            // 100 of the 200 ms have passed, so the colours are an even mix of both themes.
            fx.advance(100);
            QCOMPARE(colours(2)->shown(), ColorTween::mix(branch_switch::tileColors(light, false),
                                                         branch_switch::tileColors(dark, false), 0.5));
            fx.advance(100);
            QVERIFY(!colours(2)->running());
            QCOMPARE(colours(2)->shown(), branch_switch::tileColors(dark, false));
        }
        // The current tile ends in its own dark look in both modes.
        QCOMPARE(colours(1)->shown(), branch_switch::tileColors(dark, true));
        // The theme is global, so the light one is put back for the tests that follow.
        theme::setActiveDark(false);
    }

    void warnBanner() {
        QVERIFY(signIn());
        // The carts are stored before the list is built. The list is handed just the shop, so it
        // has to find the number of carts itself.
        Carts::save(openCarts(2));
        branch_switch::SwitchList list{Session::shop()};
        auto* warn = list.findChild<DsBanner*>("branchSwitchWarn");
        QVERIFY(warn);
        QCOMPARE(warn->titleLabel()->text(), i18n::t("branchSwitchCartsWarn", {{"n", "2"}}));
    }

    // The rows fall into two groups. When the branch is blocked, closed or gone, the list on
    // screen is out of date, so the sheet closes and the shop is fetched again. After a 500 or an
    // answer without a token the sheet stays open for another try and nothing is fetched.
    void goOutcomes_data() {
        QTest::addColumn<qint64>("tap");
        QTest::addColumn<int>("status");  // 0: none asked; 200 with "token"; -1: a 200 without a token
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("sheetOpen");
        QTest::addColumn<QString>("toastTitle");
        QTest::addColumn<QString>("toastText");
        QTest::addColumn<bool>("refreshed");
        const QString failed = i18n::t("branchSwitchFailed");
        QTest::newRow("current: closes, no request") << qint64(1) << 0 << "" << false << "" << "" << false;
        QTest::newRow("switched") << qint64(2) << 200 << "" << false << "" << "" << true;
        QTest::newRow("409 blocked") << qint64(2) << 409 << "branch_blocked" << false << failed << i18n::t("branch_blocked") << true;
        // A closed branch and the 404 below give the same text, while a blocked one has its own.
        QTest::newRow("409 closed") << qint64(2) << 409 << "branch_closed" << false << failed << i18n::t("branchSwitchClosed") << true;
        QTest::newRow("404") << qint64(2) << 404 << "not_found" << false << failed << i18n::t("branchSwitchClosed") << true;
        QTest::newRow("500 stays open") << qint64(2) << 500 << "" << true << failed << "Server xatosi" << false;
        // There is no service message to show, so the general failure text appears both as title
        // and as text.
        QTest::newRow("no token stays open") << qint64(2) << -1 << "" << true << failed << failed << false;
    }
    void goOutcomes() {
        QFETCH(qint64, tap);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, sheetOpen);
        QFETCH(QString, toastTitle);
        QFETCH(QString, toastText);
        QFETCH(bool, refreshed);
        QVERIFY(signIn());
        if (status == 200) stub->onJson("POST", "/me/branches/2/switch", {{"token", "tok-2"}});
        else if (status == -1) stub->onJson("POST", "/me/branches/2/switch", {{"token", nullptr}});
        else if (status > 0) {
            Json err = {{"message", "Server xatosi"}};
            // With a code the body carries no message at all, so the toast's text has to come from
            // the app's own translations.
            if (!code.isEmpty()) err = {{"error", code.toStdString()}};
            stub->onJson("POST", "/me/branches/2/switch", err, status);
        }
        support::NoticeWindow w;
        support::ToastLog log(&w.root);
        w.mount(new QWidget, 800, 800);
        async::detach(branch_switch::showBranchSwitchSheet(w.root.top()->widget(), Session::shop()), "sheet");
        QVERIFY(support::spinUntil([&] { return w.root.findChild<branch_switch::SwitchList*>() != nullptr; }));
        auto* list = w.root.findChild<branch_switch::SwitchList*>();
        // The list is deleted along with the sheet when that closes. The guarded pointer makes
        // this visible, and the raw one is used further down only if the sheet is open.
        QPointer<branch_switch::SwitchList> alive(list);
        list->findChild<DsCard*>(QString("branchTile-%1").arg(tap))->tap();
        // Ends in both cases: the list is gone because the sheet closed, or it is still there and
        // has finished.
        QVERIFY(support::spinUntil([&] { return !alive || !alive->switching(); }));
        // Leaves time for the sheet to close and for late requests, so the checks that something
        // did not happen mean something.
        support::spinFor(100);
        QCOMPARE(int(stub->requestsTo("POST", "/me/branches/2/switch").size()), status == 0 ? 0 : 1);
        // The page and the sheet make a depth of 2.
        QCOMPARE(w.root.depth() == 2, sheetOpen);
        if (!toastTitle.isEmpty()) {
            QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }, 2000));
            QCOMPARE(log.shown.last().title, toastTitle);
            QCOMPARE(log.shown.last().subtitle, toastText);
        } else {
            QVERIFY(log.shown.isEmpty());
        }
        // signIn cleared the earlier requests, so a GET /me found here was caused by the switch.
        if (refreshed) QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me").empty(); }, 2000));
        else QVERIFY(stub->requestsTo("GET", "/me").empty());
        if (sheetOpen) {
            // The mark is cleared and the tiles react again.
            QCOMPARE(list->findChild<QWidget*>("branchTile-2")->property("look").toString(), QString("other"));
            QVERIFY(list->findChild<DsCard*>("branchTile-2")->hasTap());
        }
    }

    // Declining the open-carts question leaves the sheet open, the tile back to its chevron.
    void declinedKeepsSheet() {
        QVERIFY(signIn());
        Carts::save(openCarts(2));
        stub->onJson("POST", "/me/branches/2/switch", {{"token", "tok-2"}});
        support::NoticeWindow w;
        w.mount(new QWidget, 800, 800);
        async::detach(branch_switch::showBranchSwitchSheet(w.root.top()->widget(), Session::shop()), "sheet");
        QVERIFY(support::spinUntil([&] { return w.root.findChild<branch_switch::SwitchList*>() != nullptr; }));
        auto* list = w.root.findChild<branch_switch::SwitchList*>();
        list->findChild<DsCard*>("branchTile-2")->tap();
        QVERIFY(support::spinUntil([&] { return dialog(w) != nullptr; }));
        // The tile is marked as switching as soon as it is tapped, even while the question is
        // still waiting for an answer.
        QCOMPARE(list->findChild<QWidget*>("branchTile-2")->property("look").toString(), QString("switching"));
        dialog(w)->findChild<QAbstractButton*>("dialogCancel")->click();
        // Declining has to end the running state, or the tiles would stay blocked.
        QVERIFY(support::spinUntil([&] { return !list->switching(); }));
        QCOMPARE(w.root.depth(), 2);
        QCOMPARE(w.root.top()->name(), QString("sheet"));
        QCOMPARE(list->findChild<QWidget*>("branchTile-2")->property("look").toString(), QString("other"));
        QVERIFY(stub->requestsTo("POST", "/me/branches/2/switch").empty());
    }

    // While a switch runs the sheet refuses Escape, a tap on the scrim and its own close button.
    void noClosingWhileSwitching() {
        QVERIFY(signIn());
        stub->on("POST", "/me/branches/2/switch", [](const RecordedRequest&) {
            // The slow answer keeps the switch running while the test tries to close the sheet.
            // The failure that follows leaves the sheet open, so the lifting of the block can be
            // tested as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return StubReply::json({{"error", "boom"}, {"message", "Xato"}}, 500);
        });
        support::NoticeWindow w;
        w.mount(new QWidget, 800, 800);
        async::detach(branch_switch::showBranchSwitchSheet(w.root.top()->widget(), Session::shop()), "sheet");
        QVERIFY(support::spinUntil([&] { return w.root.findChild<branch_switch::SwitchList*>() != nullptr; }));
        auto* list = w.root.findChild<branch_switch::SwitchList*>();
        // The route's state is held by shared pointer, so done can still be read after the route
        // has gone.
        std::shared_ptr<RouteState> sheet = w.root.top()->state();
        list->findChild<DsCard*>("branchTile-2")->tap();
        // The running state is set within the tap itself, before the event loop turns, so a second
        // tap can't slip in.
        QVERIFY(list->switching());
        // A second tap does nothing while the first runs.
        list->findChild<DsCard*>("branchTile-1")->tap();
        QTest::keyClick(w.root.top()->widget(), Qt::Key_Escape);
        // A point near the corner, chosen to hit the scrim and not the panel.
        QTest::mouseClick(w.root.top()->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!w.root.maybePop());
        support::spinFor(100);
        // This covers the second tap too: the current branch's tile closes the sheet when no
        // switch is running.
        QVERIFY(!sheet->done);
        QVERIFY(support::spinUntil([&] { return !list->switching(); }));
        // The failed switch itself must not close the sheet either.
        QVERIFY(!sheet->done);
        // The same key that was refused before now closes the sheet, so the block ended with the
        // switch.
        QTest::keyClick(w.root.top()->widget(), Qt::Key_Escape);
        QVERIFY(support::spinUntil([&] { return sheet->done; }, 1000));
        QCOMPARE(int(stub->requestsTo("POST", "/me/branches/2/switch").size()), 1);
    }
};

QTEST_MAIN(TstBranchSwitch)
#include "tst_branch_switch.moc"
