// The shop's own settings pages against the stand-in service: the shop
// information form (the card rule, the saved bodies, the disabled save, a
// failure, both layouts), the language tiles (the selection, the switch before
// the answer, a tap while busy, a failure, pushed against the hub's pane), the
// daily report (defaults, the hour rows by width, the switch, the saves with
// the one-at-a-time rule, the Telegram banner, the send errors), the referral
// page (the message, the clipboard, the share link) and the main window end to end.
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/profile/profile_screen.h"
#include "screens/profile/profile_widgets.h"
#include "screens/profile/shop_pages.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/perf.h"
#include "ui/toast.h"

#include "support/fake_links.h"
#include "support/held_route.h"
#include "support/page_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>
#include <QtTest>

namespace {

// A complete shop of type oziq with no "group", no "report_hour" and no "gold_prices". It is
// returned by value, so a test can change or erase keys without touching other tests. Those absent
// keys matter: without an hour the report page falls back to 22, and without a group the shop
// counts as a main one.
Json mainShop() {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"phone", "+998901234567"},
            {"shop_type", "oziq"},
            {"owner_name", "Akmal Karimov"},
            {"address", "Chilonzor 9"},
            {"card_number", "8600123456789012"},
            {"language", "uz"}};
}

// Works on its own copy, so the caller's shop stays a main shop. The "group" entry is what makes
// the pages show the branch hints and, on the report page, leave out the switch and the hours.
Json branchOf(Json shop) {
    shop["group"] = {{"is_branch", true}, {"root_name", "Baraka savdo"}};
    return shop;
}

// Gives the raw text and not parsed JSON, so a comparison against it also fixes the order of the
// keys and the type of the numbers: "report_hour":20 and "report_hour":"20" differ.
QString bodyOf(const support::RecordedRequest& r) { return QString::fromStdString(r.body); }

// Table cells carry JSON as its text: a test file that declares the JSON type to
// the meta-type system cannot share a unity batch with one that used it first.
QString js(const Json& j) { return QString::fromStdString(j.dump()); }
// The reverse of js(). A null Json travels as the text "null" and comes back as null, which
// languageSelection uses for its row without a shop. Malformed text throws, so a cell must hold
// complete JSON.
Json pj(const QString& text) { return Json::parse(text.toStdString()); }

} // namespace

// Qt Test calls the private slots in order and runs init() and cleanup() around each data row, so
// a row starts with a fresh service and session. The helpers above the slots are plain methods,
// not tests. Their QVERIFY marks the test failed but returns only from the helper, and the calling
// test goes on.
class TstShopPages : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> patches() const { return stub->requestsTo("PATCH", "/me"); }

    // Signs in as the given shop. GET /me is set up before the login so that a reload of the shop
    // during or after it gets the same data. The shop must be an object, which is why the test
    // without a shop skips this call.
    void signIn(const Json& shop) {
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess(QStringLiteral("tok-1"), shop));
        QVERIFY(Session::shop());
        // Forgets the requests made by signing in, so that counts such as patches().size() == 1
        // cover only what the page under test sends.
        stub->clearRequests();
    }

    // PATCH /me answered with the sent keys merged into the shop, as the service does.
    void echoPatches(Json shop) {
        // Held through a shared pointer because the handler outlives this call. It also makes the
        // merges add up: a second PATCH is applied on top of the first and not on the shop passed
        // in.
        auto held = std::make_shared<Json>(std::move(shop));
        // The reply is the whole merged shop and not only the changed keys. A key that was not
        // sent keeps its old value, so a save that leaves out gold_prices gets the stored prices
        // back.
        stub->on("PATCH", "/me", [held](const support::RecordedRequest& r) {
            const Json body = r.json();
            for (auto it = body.begin(); it != body.end(); ++it) (*held)[it.key()] = it.value();
            return support::StubReply::json(*held);
        });
    }

    // Finds the first widget with this name and type that is not hidden below root. isVisibleTo()
    // looks only at the chain up to root, so it works when root itself is not on the screen. Null
    // covers both "not built" and "built but hidden", which lets tests write !shown(...) for
    // either case.
    template <class T = QWidget>
    static T* shown(QWidget* root, const QString& name) {
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }

    // Replaces the whole text at once. QLineEdit::setText() emits textChanged but not textEdited,
    // so the pages must listen to the former for these tests to drive them. The box has to be
    // visible at this moment: a hidden one counts as missing.
    static void typeInto(QWidget* root, const QString& box, const QString& text) {
        auto* b = shown<InputBox>(root, box);
        QVERIFY2(b, qPrintable(box));
        b->edit()->setText(text);
    }

    // The purity is part of the field's name, "750" giving "shopGold-750". The fields exist only
    // while the form shows a gold shop, so this must come before a switch to another type.
    static void typeGold(QWidget* root, const QString& purity, const QString& text) {
        auto* f = shown<AmountField>(root, "shopGold-" + purity);
        QVERIFY2(f, qPrintable(purity));
        f->edit()->setText(text);
    }

private slots:
    // Runs before each data row. The service must be up before Session::init() and the pages,
    // which send requests to it. The language is set to Uzbek because several expected texts, such
    // as "3 ta do'kon", are written out in it.
    void init() {
        QVERIFY(startHomeAndService());
        I18n::setLang(QStringLiteral("uz"));
        Session::init();
    }
    // Runs after a failed test too, so it undoes what is global: the launcher a test put in place,
    // the session and the language, which the language tests leave in Russian. The session goes
    // before the service it talks to.
    void cleanup() {
        platform::setUrls(nullptr);
        Session::reset();
        stopService(20);
        I18n::setLang(QStringLiteral("uz"));
    }

    // --- shop information ----------------------------------------------------------

    void cardRule_data() {
        // The card is optional: bad means that some digits were typed but fewer than sixteen.
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("bad");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("one digit") << "8" << true;
        QTest::newRow("eight digits") << "8600 1234" << true;
        // One digit short of the limit, with blanks that do not count: 4 + 4 + 4 + 3 = 15 digits.
        QTest::newRow("fifteen") << "8600 1234 5678 901" << true;
        QTest::newRow("sixteen") << "8600 1234 5678 9012" << false;
        // Digits beyond the sixteenth are cut off rather than refused, so a longer input passes
        // the rule.
        QTest::newRow("seventeen typed, sixteen kept") << "86001234567890123" << false;
        // Only digits are counted. Four letters leave zero digits, the same case as the empty
        // field, and so do not block a save.
        QTest::newRow("no digits") << "abcd" << false;
    }
    void cardRule() {
        QFETCH(QString, card);
        QFETCH(bool, bad);
        QCOMPARE(shop_info::cardBad(card), bad);
    }

    // What a save sends for a plain, a gold and a clothes shop, typed through the real fields.
    void saveBodies_data() {
        // The shop as stored, before the page opens. What is typed is laid over it, and the body
        // column is the exact text the PATCH must carry.
        QTest::addColumn<QString>("shopText");
        QTest::addColumn<QString>("type");     // tile tapped before saving; empty: none
        // Each entry is split at the first "=". An entry with nothing after it, such as "750=",
        // clears that field.
        QTest::addColumn<QStringList>("gold");  // purity=text typed
        QTest::addColumn<QString>("name");      // typed into the name field; empty: left
        QTest::addColumn<QString>("body");
        // The shop has no owner, address, card or type. The form still sends all five keys: the
        // absent texts as empty strings and the absent type as "oziq". The blanks around the name
        // go out as typed, since the name is trimmed only to decide whether it is blank.
        QTest::newRow("plain shop, leading blanks kept, empty card")
            << js(Json{{"id", 1}, {"name", "Baraka"}, {"phone", "+998901234567"}}) << "" << QStringList{}
            << "  Baraka savdo " << R"({"name":"  Baraka savdo ","owner_name":"","card_number":"","address":"","shop_type":"oziq"})";
        Json gold = mainShop();
        // This one shop serves two rows: saved as gold in the first, and turned into a clothes
        // shop by a tile in the second.
        gold["shop_type"] = "oltin";
        // A null card must show as an empty field and be sent as "", not as null or as the word
        // "null".
        gold["card_number"] = nullptr;
        // The prices are stored as a string that itself holds JSON, both here and in the body that
        // is sent. That is why the expected bodies contain escaped quotes.
        gold["gold_prices"] = R"({"585":780000,"750":1010000,"583":760000})";
        // Starting from 585, 750 and 583, clearing 750 drops it, typing 1 320 000 adds 999, and
        // 375 with 0 is not added. 583 has no field in the form and must survive unchanged, or a
        // save would silently delete a price the user can't see. The result lists the form's
        // purities first and the hidden one last.
        QTest::newRow("gold: a hidden purity kept, a cleared one and a zero left out")
            << js(gold) << "" << QStringList{"750=", "999=1 320 000", "375=0"} << ""
            << R"({"name":"Baraka do'koni","owner_name":"Akmal Karimov","card_number":"","address":"Chilonzor 9","shop_type":"oltin","gold_prices":"{\"585\":780000,\"999\":1320000,\"583\":760000}"})";
        // A price is typed while the shop is still gold and the type is changed afterwards. The
        // whole gold_prices key must then be missing, not empty, so that the stored prices are
        // left alone.
        QTest::newRow("clothes shop sends no gold prices")
            << js(gold) << "kiyim" << QStringList{"585=900 000"} << ""
            << R"({"name":"Baraka do'koni","owner_name":"Akmal Karimov","card_number":"","address":"Chilonzor 9","shop_type":"kiyim"})";
    }
    // Opens the form on the row's shop, types, saves and compares the one request. The PATCH route
    // is in place before the page opens, so the save has something to answer it.
    void saveBodies() {
        QFETCH(QString, shopText);
        const Json shop = pj(shopText);
        QFETCH(QString, type);
        QFETCH(QStringList, gold);
        QFETCH(QString, name);
        QFETCH(QString, body);
        signIn(shop);
        echoPatches(shop);
        auto* page = new ShopView;
        support::PageWindow<ShopView> w(page, "profile/shop", 390);
        // The gold fields are filled before the type tile is tapped, because they disappear with a
        // type other than gold.
        for (const QString& g : gold) typeGold(page, g.section('=', 0, 0), g.section('=', 1));
        if (!name.isEmpty()) typeInto(page, "shopName", name);
        if (!type.isEmpty()) {
            w.tap("shopType-" + type);
            // Waits until the form has rebuilt for the new type. Here a gone gold field is the
            // sign that the tap took effect, and only then is the save tapped.
            QVERIFY(support::spinUntil([&] { return !shown(page, "shopGold-585"); }));
        }
        QVERIFY(page->saveButton()->tapEnabled());
        page->saveButton()->tap();
        // Both conditions are needed. The service records the request before the page has handled
        // the answer, so the count alone would let the checks on the toast and the session run too
        // early.
        QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !page->state()->busy; }));
        QCOMPARE(bodyOf(patches()[0]), body);
        // Saved: the toast, the page stays with its fields, the session carries the values.
        QCOMPARE(w.toastTitle(), i18n::t("saved"));
        // Depth 2 is the page on top of the window's first page. A save that closed the form would
        // leave 1.
        QCOMPARE(w.root.depth(), 2);
        QVERIFY(!shown(page, "shopError"));
        // The session must hold the tapped type, or the stored one if no tile was tapped. A shop
        // stored without a type has "oziq" after the save, because the form sent that default.
        QCOMPARE(Session::shop()->s("shop_type"), type.isEmpty() ? QString::fromStdString(shop.value("shop_type", "oziq")) : type);
    }

    // A blank name or a short card disables the save, each keystroke is followed.
    void saveRuleFollowsTyping() {
        // Walks one form through valid and invalid states in turn. Every step returns the previous
        // field to a valid value first, so that a disabled save can be blamed on the field just
        // changed.
        signIn(mainShop());
        auto* page = new ShopView;
        support::PageWindow<ShopView> w(page, "profile/shop", 390);
        auto* save = page->saveButton();
        QVERIFY(save->tapEnabled());
        QVERIFY(!shown(page, "shopCardError") && !shown(page, "shopCardErrorLine"));
        // Eight digits, so the card rule calls it bad. The narrow form reports it in three ways,
        // which are checked together: the mark, the line of text and the box's error state.
        typeInto(page, "shopCard", "8600 1234");
        QVERIFY(!save->tapEnabled());
        QVERIFY(shown(page, "shopCardError") && shown(page, "shopCardErrorLine"));
        QVERIFY(shown<InputBox>(page, "shopCard")->error());
        // Emptying the card makes the form valid again, since no card is allowed.
        typeInto(page, "shopCard", "");
        QVERIFY(save->tapEnabled());
        // Three blanks are not empty text, so this shows that the rule trims the name before
        // judging it.
        typeInto(page, "shopName", "   ");
        QVERIFY(!save->tapEnabled());
        // A tap on the disabled button must do nothing. The short spin gives a wrongly sent
        // request time to reach the service before the list is checked.
        save->tap();
        support::spinFor(30);
        QVERIFY(patches().empty());
        typeInto(page, "shopName", "Baraka");
        QVERIFY(save->tapEnabled());
        // The same field keeps the focus and its widget: no rebuild under the typing.
        QCOMPARE(shown<InputBox>(page, "shopName")->edit()->text(), QString("Baraka"));
    }

    // A refused save: the error line, the fields kept, the session unchanged; one save at a time.
    void saveFailure() {
        signIn(mainShop());
        // Set by the test and read by the handler, which may run on another thread, hence atomic.
        // It is shared so that the handler can still read it if the test ends early.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("PATCH", "/me", [release](const support::RecordedRequest&) {
            // Holds the answer until the test sets release. The 500 steps of 10 ms limit the wait
            // to about 5 s, so a test that fails before releasing does not hang the service.
            for (int i = 0; i < 500 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return support::StubReply::json({{"error", "bad_name"}, {"message", "Nom juda uzun"}}, 400);
        });
        auto* page = new ShopView;
        support::PageWindow<ShopView> w(page, "profile/shop", 390);
        typeInto(page, "shopName", "Yangi nom");
        page->saveButton()->tap();
        // Once the request has arrived and the handler is holding the answer, the page is reliably
        // in the middle of its save and the busy checks can't race with the end.
        QVERIFY(support::spinUntil([&] { return patches().size() == 1; }));
        QVERIFY(page->state()->busy);
        QVERIFY(page->saveButton()->loading());
        // Tries a second save in two ways: through the loading button, and directly on the state,
        // which goes past the button. The second shows that the state itself refuses a parallel
        // save.
        page->saveButton()->tap();
        async::detach(page->state()->_save(), "second");
        *release = true;
        QVERIFY(support::spinUntil([&] { return !page->state()->busy; }));
        // Counted after the first save has ended, so a second one that was merely queued behind it
        // would have a chance to show up.
        QCOMPARE(patches().size(), size_t(1));
        auto* err = shown<ProfileError>(page, "shopError");
        QVERIFY(err);
        // The line joins the general error word with the service's "message". The "error" code,
        // here bad_name, is not shown.
        QCOMPARE(err->label()->text(), i18n::t("error") + ": Nom juda uzun");
        QCOMPARE(shown<InputBox>(page, "shopName")->edit()->text(), QString("Yangi nom"));
        QCOMPARE(Session::shop()->s("name"), QString("Baraka do'koni"));
    }

    // The narrow form below a window of 1000, the desk form from it; a branch's hint in both.
    void layouts_data() {
        // The widths sit on both sides of the limit: 999 is still narrow and 1000 is already desk.
        // They are the width of the window, not of the form.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("branch");
        QTest::addColumn<bool>("desk");
        QTest::newRow("999 main") << 999 << false << false;
        QTest::newRow("1000 main") << 1000 << false << true;
        QTest::newRow("999 branch") << 999 << true << false;
        QTest::newRow("1000 branch") << 1000 << true << true;
    }
    // Checks the layout the page starts in, then resizes across the limit and checks that the
    // typed text is carried over.
    void layouts() {
        QFETCH(int, width);
        QFETCH(bool, branch);
        QFETCH(bool, desk);
        // Made a gold shop so that the price fields have to appear in both layouts.
        Json shop = mainShop();
        shop["shop_type"] = "oltin";
        signIn(branch ? branchOf(shop) : shop);
        auto* page = new ShopView;
        support::PageWindow<ShopView> w(page, "profile/shop", width, 800);
        // Waited for and not read at once, because the page may learn its width only after the
        // window has been laid out.
        QVERIFY(support::spinUntil([&] { return page->desk() == desk; }));
        QCOMPARE(bool(shown(page, "shopDesk")), desk);
        QCOMPARE(bool(shown(page, "shopBranchHint")), branch);
        // The gold prices of a gold shop in both; the narrow form's error line only there.
        QVERIFY(shown(page, "shopGold-999"));
        // Two digits make the card bad. They also serve as the unsaved text that must still be
        // there after the resize.
        typeInto(page, "shopCard", "86");
        QVERIFY(shown(page, "shopCardError"));
        QCOMPARE(bool(shown(page, "shopCardErrorLine")), !desk);
        // The phone is shown, not editable.
        if (desk) QVERIFY(!shown<InputBox>(page, "shopPhone")->isEnabled());
        else QCOMPARE(shown<DsListRow>(page, "shopPhone")->params().trailingText, QString("+998 90 123 45 67"));
        // Crossing the width rebuilds with what was typed.
        w.root.resize(desk ? 999 : 1000, 800);
        // The start was at 999 or 1000 and the window is now at the other of the two, so each row
        // covers a rebuild in one direction.
        QVERIFY(support::spinUntil([&] { return page->desk() != desk; }));
        QCOMPARE(shown<InputBox>(page, "shopCard")->edit()->text(), QString("86"));
        // The desk form has no page header: pushed, it carries its own way back.
        if (!desk) {
            // Only the rows that started narrow get here, and they are in the desk form by now.
            // The page was pushed at depth 2, so its own back button must bring the depth to 1.
            auto* back = shown<DsTappable>(page, "shopBack");
            QVERIFY(back);
            back->tap();
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        }
    }

    // --- language ------------------------------------------------------------------------

    void languageSelection_data() {
        // Which tile is marked depends on two sources, the shop's language and the interface's.
        // The shop's is used if there is one, the interface's if there is no shop.
        QTest::addColumn<QString>("shopText");  // null: no shop loaded
        QTest::addColumn<QString>("ui");
        QTest::addColumn<QString>("selected");
        Json ru = mainShop();
        ru["language"] = "ru";
        Json none = mainShop();
        none.erase("language");
        QTest::newRow("shop in Russian") << js(ru) << "ru" << "ru";
        QTest::newRow("shop without language") << js(none) << "uz" << "uz";
        // Json() is null and its text is "null", so the test does not sign in and Session::shop()
        // stays empty.
        QTest::newRow("no shop: the interface's") << js(Json()) << "uz_cyrl" << "uz_cyrl";
    }
    void languageSelection() {
        QFETCH(QString, shopText);
        const Json shop = pj(shopText);
        QFETCH(QString, ui);
        QFETCH(QString, selected);
        if (!shop.is_null()) signIn(shop);
        // Comes after signing in so that the row's interface language is the last one set, and
        // before the page is built, because the tiles read it then.
        I18n::setLang(ui);
        LanguageView page;
        // Goes over all codes and not only the expected one, so a second tile marked by mistake
        // also fails.
        for (const QString& code : LanguageViewState::codes()) {
            QVERIFY(page.tile(code));
            QCOMPARE(page.tile(code)->selected(), code == selected);
            QCOMPARE(page.tile(code)->label(), profile_widgets::langName(code));
        }
    }

    // Russian at once, before the answer; a second tap while saving does nothing;
    // the pushed page closes when the save ends.
    void pickSwitchesFirst() {
        signIn(mainShop());
        // The lambda is called on the spot to build the answer, the main shop with its language
        // changed to Russian. The answer is held back until *release is set, which gives the test
        // a stable moment with the save under way.
        auto release = support::holdRoute(*stub, "PATCH", "/me", [] { Json s = mainShop(); s["language"] = "ru"; return s; }());
        auto* page = new LanguageView;
        support::PageWindow<LanguageView> w(page, "profile/language", 390);
        page->tile("ru")->tap();
        // From here to the release the service has the request but has not answered, so whatever
        // has switched already did so without waiting.
        QVERIFY(support::spinUntil([&] { return patches().size() == 1; }));
        QCOMPARE(I18n::lang(), QString("ru"));
        QVERIFY(page->state()->busy());
        QVERIFY(shown(page, "langBusy"));
        // The page's own title is in Russian already.
        SubPage* sub = nullptr;
        // The page may hold more than one SubPage after it was rebuilt for the new language, so
        // only one that is visible is taken.
        for (auto* s : page->findChildren<SubPage*>())
            if (s->isVisibleTo(page)) sub = s;
        QVERIFY(sub && sub->header() && sub->header()->titleLabel());
        QCOMPARE(sub->header()->titleLabel()->text(), QString::fromUtf8("Язык"));
        // Two attempts to pick while busy: a tap on another tile, and a direct _pick() that goes
        // past the tiles. Neither may change the language or send a request.
        page->tile("uz")->tap();
        async::detach(page->state()->_pick("uz_cyrl"), "busy pick");
        QCOMPARE(I18n::lang(), QString("ru"));
        *release = true;
        // A pick closes the pushed page by itself, which brings the depth from 2 to 1. From then
        // on the page is not used, only the session and the recorded requests.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        QCOMPARE(patches().size(), size_t(1));
        QCOMPARE(bodyOf(patches()[0]), QString(R"({"language":"ru"})"));
        QCOMPARE(Session::shop()->s("language"), QString("ru"));
    }

    // A failed save: the error toast, the interface stays; the page still closes.
    // As the first page of the hub's pane it stays; the current language is sent again.
    void pickFailureAndPane() {
        // Two parts in one test: a pushed page whose save fails, then a page that is the first in
        // its pane and saves well. The inner block ends the first window before the second one is
        // made.
        signIn(mainShop());
        stub->onJson("PATCH", "/me", {{"error", "server"}, {"message", "Server band"}}, 500);
        {
            auto* page = new LanguageView;
            support::PageWindow<LanguageView> w(page, "profile/language", 390);
            // Installed before the tap, so it has recorded the toast even if the page that caused
            // it has already closed.
            support::ToastLog log(&w.root);
            page->tile("ru")->tap();
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
            // After the failure the two sources differ on purpose: the interface stays Russian, as
            // the user chose, while the session keeps "uz", as the service does.
            QCOMPARE(I18n::lang(), QString("ru"));
            QVERIFY(!log.shown.isEmpty());
            QCOMPARE(log.shown.last().tone, QString("bad"));
            QCOMPARE(log.shown.last().title, i18n::t("error"));
            QCOMPARE(log.shown.last().subtitle, QString("Server band"));
            QCOMPARE(Session::shop()->s("language"), QString("uz"));
        }
        // Drops the failed PATCH from the record, so that the second part can count its own
        // request as the first one.
        stub->clearRequests();
        // Replaces the route that answered 500, so this save succeeds.
        echoPatches(mainShop());
        support::NoticeWindow pane;
        auto* first = new LanguageView;
        pane.mount(first, 600, 700);
        // Chosen from the keys: the rebuilt page keeps them on the chosen tile,
        // not on the way back, where a space would close the pane's page.
        pane.root.activateWindow();
        // Keyboard focus exists only in an active window. Without this wait
        // QApplication::focusWidget() could be null and the focus checks would say nothing.
        QVERIFY(QTest::qWaitForWindowActive(&pane.root));
        first->tile("uz")->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first->tile("uz")));
        // The shop's language is already "uz", so this is a tap on the current choice. It must
        // still be sent: the interface is Russian after the failed save, and picking Uzbek again
        // is how the two get back together.
        first->tile("uz")->tap();
        QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !first->state()->busy(); }));
        QCOMPARE(bodyOf(patches()[0]), QString(R"({"language":"uz"})"));
        // There is no page underneath to return to, so the depth stays 1 and the page stays
        // visible after the save.
        QCOMPARE(pane.root.depth(), 1);
        QVERIFY(first->isVisible());
        // The tile is looked up again rather than kept in a variable, because the rebuild may have
        // replaced the widget that had the focus before.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first->tile("uz")));
    }

    // --- daily report -------------------------------------------------------------------

    void reportDefaults_data() {
        // Keys laid over the main shop, which has neither report key of its own.
        QTest::addColumn<QString>("extraText");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("selected");  // 0: no hour button selected
        QTest::newRow("nothing stored") << js(Json::object()) << true << 22;
        QTest::newRow("stored 19") << js(Json{{"report_hour", 19}}) << true << 19;
        // 9 is a valid hour but has no button. The report stays on and no button is marked,
        // instead of the nearest one being chosen.
        QTest::newRow("hour outside the buttons") << js(Json{{"report_hour", 9}}) << true << 0;
        // The flag is stored as a number, 0 for off. With the report off there are no hour buttons
        // at all, so none can be selected either.
        QTest::newRow("off") << js(Json{{"report_enabled", 0}, {"report_hour", 20}}) << false << 0;
        // A text in place of the flag or the hour counts as nothing stored: the report is on, at
        // 22.
        QTest::newRow("wrong types") << js(Json{{"report_enabled", "x"}, {"report_hour", "late"}}) << true << 22;
    }
    void reportDefaults() {
        QFETCH(QString, extraText);
        const Json extra = pj(extraText);
        QFETCH(bool, on);
        QFETCH(int, selected);
        Json shop = mainShop();
        shop.update(extra);
        signIn(shop);
        stub->onJson("GET", "/reports/daily/preview", {{"text", "Savdo: 1 200 000"}, {"telegram_linked", true}});
        ReportSettingsView page;
        page.resize(390, 800);
        page.show();
        // Read right after show(), without waiting for the preview, because the switch and the
        // hours come from the session's shop.
        QCOMPARE(shown<ProfileSwitch>(&page, "reportSwitch")->value(), on);
        QCOMPARE(bool(shown(&page, "reportHours")), on);
        // With the report off every one of these buttons has to be missing. With it on each must
        // exist and be named by its hour label for screen readers.
        for (int h : report_rules::hours()) {
            auto* b = shown<DsTappable>(&page, QString("reportHour-%1").arg(h));
            QCOMPARE(bool(b), on);
            if (b) QCOMPARE(b->accessibleName(), report_rules::hourLabel(h));
        }
        // For a real hour this asks that the state holds exactly that hour. For 0 the right side
        // is false, so it only asks that the hour is not 0.
        QCOMPARE(page.state()->hour() == selected, selected != 0);
    }

    // Six columns from 520 px of the block's width, two rows of three below it.
    void hourRows_data() {
        // Width of the grid itself, not of the window. One pixel decides between the two shapes.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("519") << 519 << 3;
        QTest::newRow("520") << 520 << 6;
    }
    void hourRows() {
        QFETCH(int, width);
        QFETCH(int, columns);
        // First the bare rule, then a grid of that width, so a failure shows whether the rule or
        // the layout is wrong.
        QCOMPARE(report_rules::hourColumns(width), columns);
        HourGrid grid(20, [](int) {});
        // The height depends on the width, since two rows need more than one, so it is asked for
        // the same width the grid gets.
        grid.resize(width, grid.heightForWidth(width));
        grid.show();
        QCOMPARE(grid.columns(), columns);
        auto* first = grid.findChild<QWidget*>("reportHour-18");
        auto* fourth = grid.findChild<QWidget*>("reportHour-21");
        auto* last = grid.findChild<QWidget*>("reportHour-23");
        // With three columns the rows are 18, 19, 20 and 21, 22, 23, so the fourth button is lower
        // than the first. With six columns they share one row and the same y.
        QCOMPARE(fourth->y() > first->y(), columns == 3);
        // The buttons' bodies fill the width: the last one ends at the right edge.
        const int room = theme::cardShadowRoom().right();
        // QRect::right() is the last pixel inside, hence width - 1. The button's geometry includes
        // room for its shadow on the right, which is taken off to get the edge of its body. The
        // allowance of one pixel per column covers the rounding of the column widths.
        QVERIFY(qAbs(last->geometry().right() - room - (width - 1)) <= columns);
    }

    // Only the chosen hour breathes, and the preview bubble tilts about its corner by the
    // avatar, a degree either way; lite mode holds both still.
    void reportMotions_data() {
        QTest::addColumn<bool>("lite");
        QTest::newRow("animations on") << false;
        QTest::newRow("lite mode") << true;
    }
    void reportMotions() {
        QFETCH(bool, lite);
        // Set before the page is built, so its loops start, or stay still, according to the mode
        // from the beginning.
        Perf::setLite(lite);
        signIn(mainShop());
        stub->onJson("GET", "/reports/daily/preview", {{"text", "Savdo: 1 200 000"}, {"telegram_linked", true}});
        auto* page = new ReportSettingsView;
        support::PageWindow<ReportSettingsView> w(page, "profile/report", 390);
        QVERIFY(support::spinUntil([&] { return shown(page, "reportBubble"); }));
        for (int h : report_rules::hours()) {
            auto* b = shown(page, QString("reportHour-%1").arg(h));
            QVERIFY(b);
            // Only loops that are direct children of the button count, so an animation inside one
            // of its parts does not pass for the breathing.
            const QList<anim::Loop*> loops = b->findChildren<anim::Loop*>(Qt::FindDirectChildrenOnly);
            // The shop has no stored hour, so 22 is the chosen one and the only button with a
            // loop.
            QCOMPARE(loops.size(), h == 22 ? 1 : 0);
            // In lite mode the loop object is still there, but its timer does not run. Still means
            // stopped here, not missing.
            if (h == 22) QCOMPARE(loops[0]->timerActive(), !lite);
        }
        // The bubble does not turn itself: the widget around it does, so the animation is found
        // through the bubble's parent.
        auto* tilt = qobject_cast<Kf*>(shown(page, "reportBubble")->parentWidget());
        QVERIFY(tilt);
        QCOMPARE(tilt->spec().name, QString("reportBubbleTilt"));
        QCOMPARE(tilt->loop()->timerActive(), !lite);
        // Still at rest, gone either way at the quarters, about the bottom-left corner.
        QCOMPARE(tilt->spec().at(0).rotate, 0.0);
        // The argument of at() is the share of one round: -1 degree at a quarter, +1 at three
        // quarters. A check at the half would not tell the two directions apart.
        QCOMPARE(tilt->spec().at(0.25).rotate, -1.0);
        QCOMPARE(tilt->spec().at(0.75).rotate, 1.0);
        QCOMPARE(tilt->spec().origin, QPointF(-1, 1));
        // Switching the hour moves the breath to the new one.
        w.tap("reportHour-20");
        // Looks the button up on each try, since choosing an hour may rebuild the row, and a
        // pointer taken before the tap could belong to the old one.
        QVERIFY(support::spinUntil([&] {
            auto* b = shown(page, "reportHour-20");
            return b && b->findChildren<anim::Loop*>(Qt::FindDirectChildrenOnly).size() == 1;
        }));
        QVERIFY(shown(page, "reportHour-22")->findChildren<anim::Loop*>(Qt::FindDirectChildrenOnly).isEmpty());
    }

    // Off hides the hours and the bubble's hour; on shows them again with the old hour.
    // Each change sends both keys; quick taps end with the newest values.
    void reportSaves() {
        Json shop = mainShop();
        // An hour other than the default 22, so the "21:00" in the bubble can only come from the
        // stored shop.
        shop["report_hour"] = 21;
        signIn(shop);
        stub->onJson("GET", "/reports/daily/preview", {{"text", "Bugun: 38 ta chek"}, {"telegram_linked", true}});
        // Every answer repeats the old shop, hour 21, whatever was sent. The bubble must therefore
        // end on the user's own 23:00 and not be set back by an answer that lags behind.
        auto release = support::holdRoute(*stub, "PATCH", "/me", shop);
        auto* page = new ReportSettingsView;
        support::PageWindow<ReportSettingsView> w(page, "profile/report", 390);
        QVERIFY(support::spinUntil([&] { return shown(page, "reportBubbleHour"); }));
        QCOMPARE(shown<QLabel>(page, "reportBubbleHour")->text(), QString("21:00"));
        w.tap("reportHour-20");
        // The first save is now on its way and held, which is the state the next taps need.
        QVERIFY(support::spinUntil([&] { return patches().size() == 1; }));
        // The hour alone was changed, yet the flag goes along, as the number 1 and not as true.
        QCOMPARE(bodyOf(patches()[0]), QString(R"({"report_enabled":1,"report_hour":20})"));
        // While it runs: the values shown at once, the requests held back.
        w.tap("reportHour-19");
        w.find<ProfileSwitch>("reportSwitch")->toggle()->tap();
        QVERIFY(!page->state()->enabled());
        QVERIFY(!shown(page, "reportHours") && !shown(page, "reportBubbleHour"));
        w.find<ProfileSwitch>("reportSwitch")->toggle()->tap();
        QVERIFY(shown(page, "reportHours"));
        // The hour chosen before switching off, 19, is still there after switching on again,
        // although none of these changes has been sent yet.
        QCOMPARE(shown<QLabel>(page, "reportBubbleHour")->text(), QString("19:00"));
        w.tap("reportHour-23");
        support::spinFor(30);
        // Four changes came after the first save: 19, off, on and 23. None of them may start a
        // request while that save is open.
        QCOMPARE(patches().size(), size_t(1));
        *release = true;
        // The four waiting changes end in a single second request with the last values. Waiting
        // for saving() to drop makes sure that this one has been answered too.
        QVERIFY(support::spinUntil([&] { return patches().size() == 2 && !page->state()->saving(); }));
        QCOMPARE(bodyOf(patches()[1]), QString(R"({"report_enabled":1,"report_hour":23})"));
        // Gives a surplus third request time to arrive, in case every change had been queued on
        // its own.
        support::spinFor(30);
        QCOMPARE(patches().size(), size_t(2));
        QCOMPARE(shown<QLabel>(page, "reportBubbleHour")->text(), QString("23:00"));
    }

    // A change made while a save runs still reaches the service when the page closes meanwhile.
    void reportSaveOutlivesPage() {
        signIn(mainShop());
        stub->onJson("GET", "/reports/daily/preview", {{"text", "x"}, {"telegram_linked", true}});
        // Holds the first save open, so the second change is still unsent when the page goes away.
        auto release = support::holdRoute(*stub, "PATCH", "/me", mainShop());
        {
            auto* page = new ReportSettingsView;
            support::PageWindow<ReportSettingsView> w(page, "profile/report", 390);
            w.tap("reportHour-18");
            QVERIFY(support::spinUntil([&] { return patches().size() == 1; }));
            w.tap("reportHour-19");
            // Closes the page with 18 on its way and 19 waiting. The block's end then takes the
            // window down too, and page must not be used after this.
            w.root.pop();
        }
        *release = true;
        // The waiting change has to be sent after the first answer with no page left, so the save
        // can't depend on the view being alive.
        QVERIFY(support::spinUntil([&] { return patches().size() == 2; }));
        QCOMPARE(bodyOf(patches()[1]), QString(R"({"report_enabled":1,"report_hour":19})"));
    }

    // The banner only while not linked; its button only for a valid bot name.
    void telegramBanner_data() {
        QTest::addColumn<QString>("previewText");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<QString>("link");  // empty: no button
        // A linked chat needs no banner, and then the bot's name is not offered either, although
        // it is valid.
        QTest::newRow("linked") << js(Json{{"text", "x"}, {"telegram_linked", true}, {"bot", "zelmora_bot"}}) << false << "";
        QTest::newRow("absent flag, no bot") << js(Json{{"text", "x"}}) << true << "";
        // The blanks around the name are removed before it is checked and put into the link.
        QTest::newRow("bot") << js(Json{{"telegram_linked", false}, {"bot", " zelmora_bot "}}) << true << "https://t.me/zelmora_bot";
        QTest::newRow("at sign dropped") << js(Json{{"telegram_linked", false}, {"bot", "@zelmora_bot"}}) << true << "https://t.me/zelmora_bot";
        // Only a true boolean counts as linked. The text "yes", or the number 1 in the last row,
        // leaves the banner up.
        QTest::newRow("a flag that is no flag") << js(Json{{"telegram_linked", "yes"}, {"bot", "zelmora_bot"}}) << true << "https://t.me/zelmora_bot";
        // A slash could lead the link to another path, so the name is refused as a whole and the
        // banner appears without its button.
        QTest::newRow("a name with a slash") << js(Json{{"telegram_linked", false}, {"bot", "evil/../x"}}) << true << "";
        QTest::newRow("too short") << js(Json{{"telegram_linked", false}, {"bot", "abcd"}}) << true << "";
        // A number as text, a number as flag and an array as name must not break the page: it
        // shows the bubble and the banner, without a button.
        QTest::newRow("wrong types") << js(Json{{"text", 5}, {"telegram_linked", 1}, {"bot", Json::array()}}) << true << "";
    }
    void telegramBanner() {
        QFETCH(QString, previewText);
        const Json preview = pj(previewText);
        QFETCH(bool, banner);
        QFETCH(QString, link);
        signIn(mainShop());
        stub->onJson("GET", "/reports/daily/preview", preview);
        // The test keeps its own share of the launcher to read what was opened and to change its
        // answer, while the platform layer uses the same object. It records the links, so no
        // browser opens.
        auto launcher = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(launcher);
        auto* page = new ReportSettingsView;
        support::PageWindow<ReportSettingsView> w(page, "profile/report", 390);
        // The banner depends on the preview, so checking before it has arrived would prove
        // nothing, above all in the row that expects no banner.
        QVERIFY(support::spinUntil([&] { return page->state()->preview().has_value(); }));
        QVERIFY(shown(page, "reportBubble"));
        QCOMPARE(bool(shown(page, "reportBanner")), banner);
        auto* open = shown<DsButton>(page, "reportOpenBot");
        QCOMPARE(bool(open), !link.isEmpty());
        // Rows without a valid name end here, since there is nothing to tap.
        if (!open) return;
        open->tap();
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        QCOMPARE(launcher->opened[0].toString(), link);
        // A launcher that refuses: the error toast.
        launcher->answer = false;
        open->tap();
        QVERIFY(support::spinUntil([&] { return w.toastTitle() == i18n::t("error"); }));
    }

    // A name passes with 5 to 32 characters. The rows sit on the limits: 5 and 32 give a link and
    // 33 does not, while the 4 letters of "abcd" are refused in the banner rows.
    void botLinkRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");
        QTest::newRow("plain") << "zelmora_bot" << "https://t.me/zelmora_bot";
        QTest::newRow("five") << "abcde" << "https://t.me/abcde";
        QTest::newRow("thirty-two") << QString(32, 'a') << "https://t.me/" + QString(32, 'a');
        QTest::newRow("thirty-three") << QString(33, 'a') << "";
        // One leading at sign is dropped. The second one stays in the name and makes it invalid.
        QTest::newRow("two at signs") << "@@zelmora_bot" << "";
        // Without the check the question mark would turn the rest of the name into parameters of
        // the link.
        QTest::newRow("query") << "bot?start=x" << "";
        QTest::newRow("cyrillic") << QString::fromUtf8("бот_зелмора") << "";
        QTest::newRow("empty") << "" << "";
    }
    void botLinkRule() {
        QFETCH(QString, name);
        QFETCH(QString, link);
        // A refused name gives an empty optional, which value_or() turns into the empty text used
        // in the table.
        QCOMPARE(report_rules::botLink(name).value_or(QString()), link);
    }

    // The send's answers, on a branch too (no switch, no hours there).
    void sendNow_data() {
        // The status decides between success and failure. Among the failures the "error" code
        // picks the message, and a code the page does not know, like "boom", falls back to the
        // general one.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("key");
        QTest::newRow("sent") << 200 << "" << "ok" << "reportSentNow";
        QTest::newRow("no telegram") << 400 << "no_telegram" << "bad" << "reportNoTelegram";
        QTest::newRow("bot off") << 503 << "telegram_disabled" << "bad" << "reportBotOff";
        QTest::newRow("other") << 500 << "boom" << "bad" << "error";
    }
    void sendNow() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, tone);
        QFETCH(QString, key);
        // A branch can send the report by hand but not set it up, so this covers the page in its
        // reduced form as well.
        signIn(branchOf(mainShop()));
        stub->onJson("GET", "/reports/daily/preview", {{"text", "Filial: 12 ta chek"}, {"telegram_linked", true}});
        if (status == 200) stub->onJson("POST", "/reports/daily/send", {{"ok", true}});
        else stub->onJson("POST", "/reports/daily/send", {{"error", code.toStdString()}, {"message", "x"}}, status);
        auto* page = new ReportSettingsView;
        support::PageWindow<ReportSettingsView> w(page, "profile/report", 390);
        support::ToastLog log(&w.root);
        QVERIFY(!shown(page, "reportSwitch") && !shown(page, "reportHours"));
        QCOMPARE(shown<ProfileHint>(page, "reportHint")->label()->text(), i18n::t("branchReportHint"));
        QVERIFY(support::spinUntil([&] { return shown(page, "reportBubble"); }));
        // The preview is there, but without an hour, because a branch has no hour of its own to
        // show.
        QVERIFY(!shown(page, "reportBubbleHour"));
        page->sendButton()->tap();
        // The state must be sending as soon as tap() returns, without a turn of the event loop, or
        // a quick second tap could get through.
        QVERIFY(page->state()->sending());
        // Calls the state directly, past the button, to show that the state itself lets only one
        // send run.
        async::detach(page->state()->_sendNow(), "twice");
        QVERIFY(support::spinUntil([&] { return !page->state()->sending(); }));
        QCOMPARE(stub->requestsTo("POST", "/reports/daily/send").size(), size_t(1));
        QVERIFY(stub->requestsTo("POST", "/reports/daily/send")[0].body.empty());
        QVERIFY(!log.shown.isEmpty());
        QCOMPARE(log.shown.last().tone, tone);
        QCOMPARE(log.shown.last().title, i18n::t(key));
        // The failed answers carry the message "x". An empty subtitle shows that this text is not
        // passed on to the user, for known and unknown codes alike.
        QCOMPARE(log.shown.last().subtitle, QString());
    }

    // A refresh that fails keeps the preview shown and says so.
    void previewRefreshFailure() {
        signIn(mainShop());
        stub->onJson("GET", "/reports/daily/preview", {{"text", "Birinchi"}, {"telegram_linked", true}});
        auto* page = new ReportSettingsView;
        support::PageWindow<ReportSettingsView> w(page, "profile/report", 390);
        support::ToastLog log(&w.root);
        QVERIFY(support::spinUntil([&] { return shown(page, "reportPreviewText"); }));
        // Replaces the route after the first preview has been shown, so only the refresh fails.
        stub->onJson("GET", "/reports/daily/preview", {{"error", "x"}, {"message", "Server band"}}, 500);
        // Awaited, so the refresh has ended with its toast before the checks. The old text must
        // still stand in place of an error view.
        support::await(page->state()->_loadPreview());
        QVERIFY(!log.shown.isEmpty());
        QCOMPARE(log.shown.last().title, i18n::t("loadFailed"));
        QCOMPARE(shown<QLabel>(page, "reportPreviewText")->text(), QString("Birinchi"));
    }

    // --- referral ----------------------------------------------------------------------

    void inviteMessage_data() {
        QTest::addColumn<QString>("reward");
        QTest::addColumn<QString>("message");
        const QString head = QString::fromUtf8("Zelmora — Savdo, ombor, foyda ilovasiga qo'shiling! Promo-kodim: ZM4801.");
        // The reward is trimmed, set after one blank and closed with a full stop. With nothing
        // left after trimming, the text ends with the promo code and has no stray blank or second
        // full stop.
        QTest::newRow("reward") << " 1 oy bepul " << head + " 1 oy bepul.";
        QTest::newRow("no reward") << "" << head;
        QTest::newRow("blanks only") << "   " << head;
    }
    void inviteMessage() {
        QFETCH(QString, reward);
        QFETCH(QString, message);
        QCOMPARE(referral::inviteMessage("ZM4801", reward), message);
    }

    // The share: the clipboard read back, Telegram's link parsed back, the button's text.
    void share_data() {
        // The referral answer, then what must follow from it: the clipboard, the number of shops
        // and whether the reward is shown.
        QTest::addColumn<QString>("answerText");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("reward");
        const QString msg = QString::fromUtf8("Zelmora — Savdo, ombor, foyda ilovasiga qo'shiling! Promo-kodim: ZM4801.");
        // The link holds an "&" on purpose. Put into the share link without encoding, it would end
        // the url parameter after "a=1" and make "b=2" a parameter of its own.
        QTest::newRow("link and reward")
            << js(Json{{"code", "ZM4801"}, {"link", "https://zelmora.uz/r/ZM4801?a=1&b=2"}, {"reward_text", "1 oy bepul"}, {"invited_count", 3}})
            << msg + " 1 oy bepul.\nhttps://zelmora.uz/r/ZM4801?a=1&b=2" << "3" << true;
        // A reward of blanks only counts as none, both on the page and in the message. A missing
        // count shows as 0.
        QTest::newRow("no link, no count") << js(Json{{"code", "ZM4801"}, {"reward_text", "  "}}) << msg << "0" << false;
        // The number 7 is not taken for a link and "many" not for a count, so the result is the
        // same as with both missing.
        QTest::newRow("wrong types") << js(Json{{"code", "ZM4801"}, {"link", 7}, {"invited_count", "many"}}) << msg << "0" << false;
    }
    void share() {
        QFETCH(QString, answerText);
        const Json answer = pj(answerText);
        QFETCH(QString, clip);
        QFETCH(QString, count);
        QFETCH(bool, reward);
        signIn(mainShop());
        stub->onJson("GET", "/referral", answer);
        auto launcher = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(launcher);
        // Empties the clipboard so that the text of an earlier row can't pass for this one's.
        QGuiApplication::clipboard()->clear();
        auto* page = new ReferralView;
        support::PageWindow<ReferralView> w(page, "profile/referral", 390);
        QVERIFY(support::spinUntil([&] { return shown(page, "referralShare"); }));
        QCOMPARE(shown<QLabel>(page, "referralCode")->text(), QString("ZM4801"));
        QCOMPARE(bool(shown(page, "referralReward")), reward);
        QCOMPARE(shown<QLabel>(page, "referralCount")->text(), count + " ta do'kon");
        QCOMPARE(page->shareButton()->label(), i18n::t("share"));
        page->shareButton()->tap();
        // The button's label changes with this flag, so both the label and the clipboard are read
        // after it is set.
        QVERIFY(support::spinUntil([&] { return page->state()->copied(); }));
        QCOMPARE(page->shareButton()->label(), i18n::t("copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), clip);
        const QString link = referral::read(answer).link;
        if (link.isEmpty()) {
            // Without a link there is only the copying. The spin leaves time for a share that
            // should not happen.
            support::spinFor(30);
            QVERIFY(launcher->opened.isEmpty());
            return;
        }
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        const QUrl opened = launcher->opened[0];
        QCOMPARE(opened.host(), QString("t.me"));
        QCOMPARE(opened.path(), QString("/share/url"));
        const QUrlQuery q(opened);
        // The order counts here: url comes first and text after it.
        QCOMPARE(q.queryItems().first().first, QString("url"));
        // Fully decoded, so that encoded characters such as the "&" are compared in their original
        // form with the link of the answer.
        QCOMPARE(q.queryItemValue("url", QUrl::FullyDecoded), link);
        // Only the first line of the copied text. The link stands on the second line and is
        // already in the url parameter, so the shared text must not repeat it.
        QCOMPARE(q.queryItemValue("text", QUrl::FullyDecoded), clip.section('\n', 0, 0));
    }

    // A first load that fails shows the error view; its retry loads the page.
    void referralLoadError() {
        signIn(mainShop());
        stub->onJson("GET", "/referral", {{"error", "x"}, {"message", "Server band"}}, 500);
        auto* page = new ReferralView;
        support::PageWindow<ReferralView> w(page, "profile/referral", 390);
        QVERIFY(support::spinUntil([&] { return page->loader()->showing() == LoaderBase::Showing::Error; }));
        // The good answer is in place before the retry is tapped, so the second load succeeds.
        stub->onJson("GET", "/referral", {{"code", "ZM1"}});
        // A null name matches widgets of any name, so this takes the first error view that is
        // visible.
        auto* err = shown<ErrorView>(page, QString());
        QVERIFY(err || page->findChild<ErrorView*>());
        (err ? err : page->findChild<ErrorView*>())->retryButton()->tap();
        // The code appearing shows that the retry led from the error view to the loaded page.
        QVERIFY(support::spinUntil([&] { return shown(page, "referralCode"); }));
    }

    // --- end to end --------------------------------------------------------------------

    // The demo's jewellery shop in a narrow main window: renames the shop (its
    // unshown purity goes back), picks Russian, chooses 20:00 for the daily
    // report (the banner offers the bot) and shares the promo code.
    void mainWindowEndToEnd() {
        // init() has already started a service with no demo data. It is taken down first, and the
        // one with the demo shops takes its place.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        shell_screens::install();
        {
            const QString phone = QString::fromLatin1(support::demo::kGoldPhone);
            // Signs in through the service's own code and check requests and not through signIn(),
            // so the token and the shop come from the demo data and later answers agree with them.
            support::await(Api::requestOtp(phone));
            const Json answer = support::await(Api::verify(phone, QStringLiteral("482913")));
            support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
            QVERIFY(Session::shop());
        }
        // Comes before clearRequests(): a request still on its way from signing in would otherwise
        // be recorded later and be taken for one of the pages'.
        QVERIFY(support::waitSignInPrefetch());
        auto launcher = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(launcher);
        stub->clearRequests();
        // 420 wide, so the hub takes its narrow face and a tapped tile opens its page on top of
        // it, not in a pane beside it.
        support::ShellWindow w(420, 860);
        async::detach(Shell::openProfilePage(w.shell), "open settings");
        ProfileScreen* hub = nullptr;
        QVERIFY(support::spinUntil([&] { return (hub = w.root.findChild<ProfileScreen*>()) && hub->isVisible(); }));
        QCOMPARE(hub->face(), ProfileScreen::Face::Narrow);
        // Waits for the tile to be visible, since the hub may still be covered or rebuilding after
        // the last page closed, and looks it up anew each time. The QVERIFY in here leaves only
        // the lambda, so the caller goes on after a failure.
        const auto openTile = [&](const QString& name) {
            DsTappable* tile = nullptr;
            QVERIFY(support::spinUntil([&] { return (tile = shown<DsTappable>(hub, name)); }));
            tile->tap();
        };
        // Null while nothing is open. The waits below test for that before they read the name.
        const auto topPage = [&]() -> QWidget* { return w.root.top() ? w.root.top()->widget() : nullptr; };

        openTile("profileTile-shop");
        // The pages are told apart by object name, and the cast follows only after the name has
        // matched.
        QVERIFY(support::spinUntil([&] { return topPage() && topPage()->objectName() == "profileView-shop"; }));
        auto* shopPage = qobject_cast<ShopView*>(topPage());
        QCOMPARE(shown<AmountField>(shopPage, "shopGold-585")->text(), QString("780 000"));
        typeInto(shopPage, "shopName", "Zargar Nilufar 2");
        shopPage->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return !patches().empty() && !shopPage->state()->busy; }));
        QCOMPARE(patches()[0].json()["name"], Json("Zargar Nilufar 2"));
        QCOMPARE(patches()[0].json()["card_number"], Json("8600 4321 8765 1098"));
        // 583 has no field in the form and yet is part of the body, behind the three visible
        // purities, as in the gold row of saveBodies.
        QCOMPARE(patches()[0].json()["gold_prices"], Json(R"({"585":780000,"750":1010000,"999":1320000,"583":760000})"));
        QCOMPARE(Session::shop()->s("name"), QString("Zargar Nilufar 2"));
        // Saving leaves the shop form open, so it is closed by hand here. The language page below
        // closes by itself.
        w.root.pop();
        // The hub was underneath during the save and has to take the new name from the session
        // without being reopened.
        QVERIFY(support::spinUntil([&] {
            auto* title = shown<ProfileLine>(hub, "profileCardTitle");
            return title && title->fullText() == "Zargar Nilufar 2";
        }));

        stub->clearRequests();
        openTile("profile-language");
        QVERIFY(support::spinUntil([&] { return topPage() && topPage()->objectName() == "profileView-language"; }));
        qobject_cast<LanguageView*>(topPage())->tile("ru")->tap();
        // Back on the hub means that the save has ended, since the page stays open until then. The
        // recorded PATCH rules out a page that closed without saving.
        QVERIFY(support::spinUntil([&] { return topPage() && topPage()->objectName() == "profilePage" && !patches().empty(); }));
        QCOMPARE(bodyOf(patches()[0]), QString(R"({"language":"ru"})"));
        QCOMPARE(I18n::lang(), QString("ru"));
        // The demo keeps it: the next GET /me says Russian too.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me").empty(); }));
        // Leaves time for the answer to GET /me to be applied. An old language in it would switch
        // the interface back, which the next check would catch.
        support::spinFor(50);
        QCOMPARE(I18n::lang(), QString("ru"));

        stub->clearRequests();
        openTile("profileTile-report");
        QVERIFY(support::spinUntil([&] { return topPage() && topPage()->objectName() == "profileView-report"; }));
        auto* report = qobject_cast<ReportSettingsView*>(topPage());
        QVERIFY(support::spinUntil([&] { return shown(report, "reportPreviewText"); }));
        // The service writes this text itself, so the new name in it shows that the rename reached
        // the service and not only the session.
        QVERIFY(shown<QLabel>(report, "reportPreviewText")->text().contains("Zargar Nilufar 2"));
        QVERIFY(shown(report, "reportBanner") && shown(report, "reportOpenBot"));
        QCOMPARE(shown<DsBanner>(report, "reportBanner")->titleLabel()->text(), i18n::t("reportNoTelegram"));
        shown<DsTappable>(report, "reportHour-20")->tap();
        QVERIFY(support::spinUntil([&] { return !patches().empty() && !report->state()->saving(); }));
        QCOMPARE(bodyOf(patches()[0]), QString(R"({"report_enabled":1,"report_hour":20})"));
        QCOMPARE(shown<QLabel>(report, "reportBubbleHour")->text(), QString("20:00"));
        w.root.pop();
        // Read from the session after the page has closed, so the hour outlives the page.
        QVERIFY(support::spinUntil([&] { return profile_widgets::reportHour(Session::shop()) == 20; }));

        openTile("profileTile-referral");
        QVERIFY(support::spinUntil([&] { return topPage() && topPage()->objectName() == "profileView-referral"; }));
        auto* ref = qobject_cast<ReferralView*>(topPage());
        QVERIFY(support::spinUntil([&] { return shown(ref, "referralShare"); }));
        QCOMPARE(shown<QLabel>(ref, "referralCode")->text(), QString("ZM4840"));
        // In Russian, because the language picked earlier still holds. The plural form for zero
        // comes with it.
        QCOMPARE(shown<QLabel>(ref, "referralCount")->text(), QString::fromUtf8("0 магазинов"));
        ref->shareButton()->tap();
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        QCOMPARE(ref->shareButton()->label(), i18n::t("copied"));
        // The interface is Russian, but the invitation and the service's reward text stay Uzbek.
        // Only the end is compared: the code, the reward closed with one full stop, and the link
        // on its own line.
        QVERIFY(QGuiApplication::clipboard()->text().endsWith("ZM4840. Har bir ulangan do'kon uchun sizga 1 oy bepul.\nhttps://zelmora.uz/r/ZM4840"));
        QCOMPARE(QUrlQuery(launcher->opened[0]).queryItemValue("url", QUrl::FullyDecoded), QString("https://zelmora.uz/r/ZM4840"));
        // Logs out while the window and the service are still alive, so the end of the session is
        // also run with the pages open. cleanup() resets the session again afterwards.
        Session::logout();
    }
};

// Makes the application object the widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstShopPages)
#include "tst_shop_pages.moc"
