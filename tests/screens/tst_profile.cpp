// The settings hub against the stand-in service: the writer of the shop's
// settings (merge order, a reply without a sent key, a failure), the readers,
// the sections and their values for each viewer, the page opener's gates, the
// faces by width, the side list's choice, the switches (busy, failed, owner
// only, the sound and vibration preferences), the learn row and sign-out, and
// the main window end to end.
#include "app/root.h"
#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/login/login_screen.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"
#include "screens/profile/profile_screen.h"
#include "screens/profile/profile_widgets.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/pull_refresh.h"
#include "ui/toast.h"

#include "support/json_metatype.h"
#include "support/page_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <qcoro/qcorosignal.h>

#include <atomic>
#include <thread>

using namespace profile_screen;

namespace {

// An owner's shop: it has no "employee" key, which is what makes the session an employee's. It
// also has no report_hour and no "group", so the rows built on it see the default hour 22 and no
// branches. The flags are the numbers 0 and 1, as in the bodies the switches send.
Json ownerShop() {
    return {{"id", 1},           {"name", "Baraka do'koni"}, {"phone", "+998901234567"},
            {"shop_type", "oziq"}, {"owner_name", "Akmal Karimov"}, {"card_number", "8600 1234 5678 9012"},
            {"receipt_paper_mm", 58}, {"label_w_mm", 58},      {"label_h_mm", 40},
            {"allow_negative_stock", 0}, {"require_barcode", 1}};
}

// Takes the shop by value, so one base shop can serve several rows unchanged. The permissions
// decide what the employee sees: with "settings" the hub has most of the owner's face, without it
// the short employee face.
Json withEmployee(Json shop, Json perms) {
    shop["employee"] = {{"id", 7}, {"name", "Dilnoza Yusupova"}, {"permissions", std::move(perms)}};
    return shop;
}

// Keeps the list's order, so comparing the result checks both which sections there are and how
// they are sorted.
QStringList keysOf(const QList<Section>& s) {
    QStringList out;
    for (const Section& x : s) out << x.key;
    return out;
}

QString valueOf(const QList<Section>& s, const QString& key) {
    for (const Section& x : s)
        if (x.key == key) return x.value;
    return QStringLiteral("<none>");
}

} // namespace

// Each test gets its own home and service from init and gives them up in cleanup. Most tests sign
// in a shop, act on a widget or a function, then compare what the service recorded with what the
// session and the widgets hold. QObject has to stay the first base, because moc requires it.
class TstProfile : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> patches() const { return stub->requestsTo("PATCH", "/me"); }
    // Counts the reads since the last clearRequests, so a test clears first and then expects
    // exactly the refreshes its own step causes.
    size_t meReads() const { return stub->requestsTo("GET", "/me").size(); }

    // Signs in with the shop on the blank service, which answers GET /me with it.
    void signIn(const Json& shop) {
        // The answer is set before the login, so a GET /me that follows brings back the same shop
        // and does not change it under the test.
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess(QStringLiteral("tok-1"), shop));
        // A failed QVERIFY here leaves only this helper: the test is marked as failed, but its
        // body goes on.
        QVERIFY(Session::shop());
        // Drops what the login itself asked for, so the counts in the tests start from zero.
        stub->clearRequests();
    }

    // Pages the opener pushes, as plain named views.
    void fakePages() {
        // The registry of page makers is shared by the whole process, so cleanup empties it again.
        // The printer page puts its kind into the object name, which lets a test tell
        // "printer-receipt" from "printer-label" without the real pages.
        auto& m = shell_screens::makers();
        m.printerSettings = [](QString kind) -> QWidget* {
            auto* w = new QWidget;
            w->setObjectName("printer-" + kind);
            return w;
        };
        m.branchesPage = []() -> QWidget* {
            auto* w = new QWidget;
            w->setObjectName("branchesPage");
            return w;
        };
    }

    // Replaced views linger hidden until their deferred deletion: only a shown one counts.
    template <class T>
    static T* shownIn(QWidget& root, const QString& name) {
        // isVisibleTo asks whether the widget would show if the root did, so this also works while
        // the root is not on screen. Null means no shown match, which callers check before use.
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisibleTo(&root)) return w;
        return nullptr;
    }

    // A shown window takes its new size through the platform: wait for it.
    static void resizeTo(QWidget& w, int width, int height = 700) {
        // Only the width is waited for: it is what picks the face and the number of tile columns.
        w.resize(width, height);
        support::spinUntil([&] { return w.width() == width; });
    }

private slots:
    // Runs before each test and before each data row. The language is pinned to "uz" because
    // expected texts such as the language section's value depend on it.
    void init() {
        QVERIFY(startHomeAndService());
        I18n::setLang(QStringLiteral("uz"));
        Session::init();
    }
    // Runs after a failed test too, so state shared by the process does not leak into the next
    // one. The session is reset while the service still runs, and the service stops last.
    void cleanup() {
        shell_screens::makers() = {};
        PosPrefs::reset();
        Beep::reset();
        // The hook set in deviceSwitches captures that test's locals by reference, so it must not
        // outlive the test.
        Toast::haptic = nullptr;
        Onb::resetState();
        Session::reset();
        stopService(20);
    }

    // --- the writer ------------------------------------------------------------

    // The session's keys, then the sent ones, then the reply's, key by key; a
    // key the reply leaves out keeps the sent value; one GET /me follows.
    void patchShopMergesInOrder() {
        // The three sources overlap on purpose: report_hour is in the session and in the sent
        // keys, name in the session and in the reply, and language only in the session.
        signIn({{"id", 1}, {"name", "Baraka"}, {"language", "uz"}, {"report_hour", 20}});
        stub->onJson("PATCH", "/me", {{"id", 1}, {"name", "Baraka savdo"}, {"staff_notify", 1}});
        // Replaces the answer that signIn set. It has no "language", so the moment that key
        // disappears from the session shows that the refresh has landed.
        stub->onJson("GET", "/me", {{"id", 1}, {"name", "Baraka savdo"}, {"report_hour", 9}, {"report_enabled", 0}});
        support::await(profile_widgets::patchShop({{"report_hour", 9}, {"report_enabled", 0}}));
        // Before the refresh lands the merged shop is what the session holds.
        const Json merged = Session::shop()->map();
        // Compared as text because the order of the keys counts. report_hour keeps its place from
        // the session but goes from 20 to the sent 9, name takes the reply's "Baraka savdo",
        // report_enabled is appended from the sent keys, and staff_notify comes last from the
        // reply.
        QCOMPARE(QString::fromStdString(merged.dump()),
                 QString::fromStdString(Json{{"id", 1}, {"name", "Baraka savdo"}, {"language", "uz"}, {"report_hour", 9}, {"report_enabled", 0}, {"staff_notify", 1}}.dump()));
        // Only the changed keys travel, not the whole shop, and in the order the caller gave them.
        QCOMPARE(QString::fromStdString(patches().at(0).json().dump()), QStringLiteral("{\"report_hour\":9,\"report_enabled\":0}"));
        QVERIFY(support::spinUntil([&] { return meReads() == 1; }));
        // The refresh replaces the shop and does not merge into it, so the key that the GET answer
        // lacks goes away.
        QVERIFY(support::spinUntil([&] { return !Session::shop()->has("language"); }));
        // A second read could only show up later, so the loop runs a little longer before the
        // count is taken again.
        support::spinFor(30);
        QCOMPARE(meReads(), size_t(1));
    }

    void patchShopFailureChangesNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("body");
        QTest::newRow("refused") << 403 << Json{{"error", "forbidden"}, {"message", "Faqat do'kon egasi uchun"}}.dump();
        // An HTML page sent under a JSON content type: the body cannot be parsed, and the failure
        // must still reach the caller as an ApiError, just like the well-formed refusal above.
        QTest::newRow("server page") << 502 << std::string("<html>Bad gateway</html>");
    }
    void patchShopFailureChangesNothing() {
        QFETCH(int, status);
        QFETCH(std::string, body);
        signIn(ownerShop());
        const std::string before = Session::shop()->map().dump();
        int notified = 0;
        // Declared after the counter, so it is destroyed first and its connection ends before the
        // counter goes.
        QObject ctx;
        connect(&Session::instance(), &Session::changed, &ctx, [&] { ++notified; });
        stub->on("PATCH", "/me", [status, body](const support::RecordedRequest&) { return support::StubReply::text(body, status, "application/json"); });
        bool threw = false;
        try {
            support::await(profile_widgets::patchShop({{"allow_negative_stock", 1}}));
        } catch (const ApiError&) {
            // Only ApiError counts as the expected failure; an exception of another type is not
            // caught here and fails the test.
            threw = true;
        }
        QVERIFY(threw);
        // The sent value must not stay behind in the session: the shop is the same text as before,
        // nobody was notified, and no GET /me follows a failed write.
        QCOMPARE(Session::shop()->map().dump(), before);
        QCOMPARE(notified, 0);
        support::spinFor(30);
        QCOMPARE(meReads(), size_t(0));
    }

    // --- readers ---------------------------------------------------------------

    void readers_data() {
        // Both flags count as on unless the shop says otherwise, so a shop without the keys
        // reports at 22 and notifies its staff.
        QTest::addColumn<Json>("shop");
        QTest::addColumn<int>("hour");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("notify");
        QTest::newRow("all absent") << Json{{"id", 1}} << 22 << true << true;
        QTest::newRow("set") << Json{{"report_hour", 8}, {"report_enabled", 0}, {"staff_notify", 0}} << 8 << false << false;
        QTest::newRow("on as 1") << Json{{"report_hour", 23}, {"report_enabled", 1}, {"staff_notify", 1}} << 23 << true << true;
        // An array, an object and a null are read as if the key were absent, so the defaults apply
        // and nothing throws.
        QTest::newRow("wrong types") << Json{{"report_hour", Json::array()}, {"report_enabled", Json::object()}, {"staff_notify", nullptr}}
                                     << 22 << true << true;
        // A number past the end of the day is capped to 23. It does not fall back to the default
        // 22, which is kept for a missing or unreadable hour.
        QTest::newRow("hour out of range") << Json{{"report_hour", 99}} << 23 << true << true;
    }
    void readers() {
        QFETCH(Json, shop);
        QFETCH(int, hour);
        QFETCH(bool, report);
        QFETCH(bool, notify);
        const std::optional<JsonView> v = JsonView(shop);
        QCOMPARE(profile_widgets::reportHour(v), hour);
        QCOMPARE(profile_widgets::reportOn(v), report);
        QCOMPARE(profile_widgets::staffNotifyOn(v), notify);
        // With no shop at all, as before sign-in, the hour is the default too.
        QCOMPARE(profile_widgets::reportHour(std::nullopt), 22);
    }

    void namesAndDelays_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("uz") << "uz" << "O'zbekcha (lotin)";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "Ўзбекча (кирилл)";
        QTest::newRow("ru") << "ru" << "Русский";
        // A code without a name of its own is shown as it is, so the row is not left empty.
        QTest::newRow("other") << "kk" << "kk";
    }
    void namesAndDelays() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(profile_widgets::langName(code), name);
        // Tiles 0 to 8 bob out of step with their neighbours.
        const QList<int> delays{0, 500, 1000, 1500, 0, 1000, 0, 1500, 1000};
        // The delays are a table and not a plain step of 500 that wraps at 2000: that rule would
        // give tile 5 a delay of 500, where 1000 is expected. The check does not depend on the
        // data row.
        for (int i = 0; i < delays.size(); ++i) QCOMPARE(int(SectionTile::_bobDelay(i).count()), delays[i]);
    }

    // Up to two words give one upper-case letter each and a third word is dropped; runs of blanks
    // count as one gap; a name of blanks alone gives "?".
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("blanks") << "   \t " << "?";
        QTest::newRow("one word") << "akmal" << "A";
        QTest::newRow("three words") << "  akmal   karim ov" << "AK";
        // A letter here is what the reader sees as one character. The thumb and its skin tone are
        // two code points, four UTF-16 units, and cutting after the first unit or code point would
        // break or change the picture.
        QTest::newRow("emoji with a modifier") << QString::fromUtf8("👍🏽 bek") << QString::fromUtf8("👍🏽B");
        QTest::newRow("cyrillic") << "дилноза юсупова" << "ДЮ";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(_initials(name), initials);
    }

    // The line under the shop's name joins the branch, type and owner parts with " · ", each
    // trimmed first. Parts that are missing, blank, unknown or of the wrong type leave no
    // separator behind, and when none is left the phone takes their place.
    void shopSub_data() {
        QTest::addColumn<Json>("shop");
        QTest::addColumn<QString>("sub");
        QTest::newRow("branch, type, owner")
            << Json{{"group", {{"is_branch", true}, {"root_name", "Baraka savdo"}}}, {"shop_type", " oziq "}, {"owner_name", " Akmal "}}
            << i18n::t("branchOf", {{"name", "Baraka savdo"}}) + " · " + i18n::t("stype_oziq") + " · Akmal";
        QTest::newRow("unknown type, blank owner: the phone") << Json{{"shop_type", "zzz"}, {"owner_name", "  "}, {"phone", "+998901234567"}}
                                                              << "+998 90 123 45 67";
        // Being in a group is not enough for the branch part: is_branch must be true, so here only
        // the owner's name is left.
        QTest::newRow("main shop of a group") << Json{{"group", {{"is_branch", false}}}, {"owner_name", "Nodira"}} << "Nodira";
        // The phone comes without the country code and is still shown with +998 and the same
        // grouping.
        QTest::newRow("wrong types") << Json{{"shop_type", 5}, {"owner_name", Json::array()}, {"phone", "901234567"}} << "+998 90 123 45 67";
    }
    void shopSub() {
        QFETCH(Json, shop);
        QFETCH(QString, sub);
        QCOMPARE(_shopSub(JsonView(shop)), sub);
    }

    // --- sections ----------------------------------------------------------------

    void sections_data() {
        // Each row gives the shop, the expected keys in order, and four values in the fixed order
        // shop, printers, report, branches.
        QTest::addColumn<Json>("shop");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");  // shop, printers, report, branches ("<none>" when absent)
        const QStringList all{"shop", "language", "printers", "report", "referral", "employees", "branches"};
        const QStringList staff{"shop", "language", "printers", "report"};
        Json owner = ownerShop();
        // Four branches are listed, but the main one and the closed one do not count: 4 - 1 - 1 =
        // 2.
        owner["group"] = {{"branches", Json::array({{{"id", 1}, {"is_main", true}}, {{"id", 2}}, {{"id", 3}, {"closed", true}}, {{"id", 4}}})}};
        QTest::newRow("owner") << owner << all << QStringList{"•••• 9012", "58 mm · 58×40", "22:00", "2"};
        // Every value is unset in its own way. Paper width 0 means the printer's default, a label
        // with height 0 is no size even though its width is 58, a card of two digits is too short
        // to mask, and with the main and the closed branch left out the count is empty, not "0".
        Json bare = {{"id", 1}, {"receipt_paper_mm", 0}, {"label_w_mm", 58}, {"label_h_mm", 0}, {"report_enabled", 0},
                     {"card_number", "12"}, {"group", {{"branches", Json::array({{{"id", 1}, {"is_main", true}}, {{"id", 3}, {"closed", true}}})}}}};
        QTest::newRow("owner, nothing set")
            << bare << all
            << QStringList{"", i18n::t("printerDefault") + " · " + i18n::t("labelSheet"), i18n::t("off"), ""};
        // A branch keeps the branches section but without a count, and its report row shows the
        // branch text in place of an hour.
        Json branch = ownerShop();
        branch["group"] = {{"is_branch", true}, {"root_name", "Baraka savdo"}};
        QTest::newRow("branch") << branch << all << QStringList{"•••• 9012", "58 mm · 58×40", i18n::t("branchReportValue"), ""};
        // The same shop as the owner's, yet the card's last digits are withheld from the employee,
        // and the referral, employees and branches sections are gone altogether.
        QTest::newRow("employee with settings") << withEmployee(ownerShop(), {"settings"}) << staff
                                                << QStringList{"", "58 mm · 58×40", "22:00", "<none>"};
        // Numbers sent as text are accepted: "58" gives 58 mm and "7" gives 07:00, padded to two
        // digits. An object as the label width, a card number that is not text and a group that is
        // not an object count as not set.
        QTest::newRow("wrong types") << Json{{"receipt_paper_mm", "58"}, {"label_w_mm", Json::object()}, {"card_number", 86001234},
                                             {"group", "x"}, {"report_hour", "7"}}
                                     << all << QStringList{"", "58 mm · " + i18n::t("labelSheet"), "07:00", ""};
    }
    void sections() {
        QFETCH(Json, shop);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        signIn(shop);
        const QList<Section> s = _sections(*Session::shop());
        QCOMPARE(keysOf(s), keys);
        QCOMPARE(valueOf(s, "shop"), values[0]);
        QCOMPARE(valueOf(s, "printers"), values[1]);
        QCOMPARE(valueOf(s, "report"), values[2]);
        QCOMPARE(valueOf(s, "branches"), values[3]);
        QCOMPARE(valueOf(s, "language"), profile_widgets::langName("uz"));
        // The side list's order, its shop entry named by the shop.
        const QList<Section> aside = asideSections(*Session::shop());
        // The expected order is the fixed list cut down to the row's own keys. For the employee
        // with "settings" that leaves shop, printers, report, language, while the tiles have
        // language second.
        QStringList order;
        for (const char* k : {"shop", "printers", "employees", "branches", "report", "language", "referral"})
            if (keys.contains(k)) order << k;
        QCOMPARE(keysOf(aside), order);
        // The same entry has a different value in the two lists: the masked card on the tile, the
        // shop's name in the side list.
        QCOMPARE(aside.first().value, Shop(*Session::shop()).name());
    }

    // --- the opener ----------------------------------------------------------------

    void openProfileViewGates_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("page");  // the pushed page's object name; empty: nothing opens
        // Eleven keys for three viewers make 33 rows. "printer" is a second key for the receipt
        // printer page, and "language" is the one key an employee without "settings" may open.
        const QList<std::tuple<const char*, const char*, const char*, const char*>> rows{
            // key, owner, employee with "settings", employee without
            {"branches", "branchesPage", "", ""},
            {"employees", "employeesView", "", ""},
            {"referral", "profileView-referral", "", ""},
            {"shop", "profileView-shop", "profileView-shop", ""},
            {"language", "profileView-language", "profileView-language", "profileView-language"},
            {"report", "profileView-report", "profileView-report", ""},
            {"receiptPrinter", "printer-receipt", "printer-receipt", ""},
            {"printer", "printer-receipt", "printer-receipt", ""},
            {"labelPrinter", "printer-label", "printer-label", ""},
            {"printers", "profilePrinters", "profilePrinters", ""},
            {"nope", "", "", ""},
        };
        for (const auto& [key, owner, senior, cashier] : rows) {
            QTest::newRow(qPrintable(QString("owner %1").arg(key))) << "owner" << key << owner;
            QTest::newRow(qPrintable(QString("settings %1").arg(key))) << "settings" << key << senior;
            QTest::newRow(qPrintable(QString("cashier %1").arg(key))) << "cashier" << key << cashier;
        }
    }
    void openProfileViewGates() {
        QFETCH(QString, who);
        QFETCH(QString, key);
        QFETCH(QString, page);
        if (who == "owner") signIn(ownerShop());
        else signIn(withEmployee(ownerShop(), who == "settings" ? Json::array({"settings"}) : Json::array({"pos"})));
        fakePages();
        support::NoticeWindow w;
        auto* first = new QWidget;
        // The opener pushes onto the navigator around the widget it is given, so there must be a
        // first page. It counts as depth 1, and an opened page makes it 2.
        w.mount(first, 390, 700);
        // Shared, not a plain local: a failed check leaves this function early while the detached
        // coroutine may still finish and write the flag.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
        // parameters into its own frame, whereas captures live in the lambda object and would be
        // gone once that is.
        auto run = [](QWidget* ctx, QString k, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            QCoro::Task<void> t = openProfileView(ctx, k);
            co_await std::move(t);
            *flag = true;
        };
        async::detach(run(first, key, done), QStringLiteral("test"));
        // The gate on its own must agree with what the opener does, so a row drawn from mayOpen
        // does not lead to a tap without effect.
        QCOMPARE(mayOpen(key), !page.isEmpty());
        if (page.isEmpty()) {
            // Refused or unknown: nothing shows and nothing is read.
            QVERIFY(support::spinUntil([&] { return *done; }));
            QCOMPARE(w.root.depth(), 1);
            QCOMPARE(meReads(), size_t(0));
            return;
        }
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        QCOMPARE(w.root.top()->widget()->objectName(), page);
        // The opener stays suspended for as long as its page is open, and the shop is not read
        // until the page closes.
        QVERIFY(!*done);
        QCOMPARE(meReads(), size_t(0));
        // Closing the page completes the opener and refreshes the shop.
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return *done; }));
        QVERIFY(support::spinUntil([&] { return meReads() == 1; }));
    }

    // --- faces ---------------------------------------------------------------------

    void faces_data() {
        // The widths sit on both sides of the two limits: 560 brings the third tile column and 900
        // the wide face. The columns are compared only for the narrow face, so their number in the
        // other rows has no effect.
        QTest::addColumn<Json>("shop");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("face");
        QTest::addColumn<int>("columns");
        using F = ProfileScreen::Face;
        QTest::newRow("559") << ownerShop() << 559 << int(F::Narrow) << 2;
        QTest::newRow("560") << ownerShop() << 560 << int(F::Narrow) << 3;
        QTest::newRow("899") << ownerShop() << 899 << int(F::Narrow) << 3;
        QTest::newRow("900") << ownerShop() << 900 << int(F::Wide) << 3;
        // Without "settings" the width does not matter: even 1200 gives the employee face.
        QTest::newRow("employee wide") << withEmployee(ownerShop(), {"pos"}) << 1200 << int(F::Employee) << 3;
        QTest::newRow("employee with settings") << withEmployee(ownerShop(), {"settings"}) << 900 << int(F::Wide) << 3;
        // A null shop means that nobody signs in, so the hub has nothing to show yet.
        QTest::newRow("no shop") << Json() << 900 << int(F::Loading) << 3;
    }
    void faces() {
        QFETCH(Json, shop);
        QFETCH(int, width);
        QFETCH(int, face);
        QFETCH(int, columns);
        if (!shop.is_null()) signIn(shop);
        ProfileScreen hub;
        hub.show();
        resizeTo(hub, width);
        QCOMPARE(int(hub.face()), face);
        if (face == int(ProfileScreen::Face::Narrow)) {
            QCOMPARE(hub.tileColumns(), columns);
            // The fourth tile starts the second row with two columns, sits in the first with three.
            auto* fourth = shownIn<QWidget>(hub, "profileTile-report");
            auto* first = shownIn<QWidget>(hub, "profileTile-shop");
            QVERIFY(fourth && first);
            // The report tile has index 3. With three columns 3 % 3 = 0, so it stands under the
            // first tile at the same x; with two columns 3 % 2 = 1 puts it in the second column.
            QCOMPARE(fourth->x() == first->x(), columns == 3);
        }
        const bool switches = face == int(ProfileScreen::Face::Narrow) || face == int(ProfileScreen::Face::Wide);
        auto shown = [&](const char* name) {
            for (auto* w : hub.findChildren<QWidget*>(name))
                if (w->isVisibleTo(&hub)) return true;
            return false;
        };
        QCOMPARE(shown("profileSwitches"), switches);
        // The barcode rule is for the owner alone, so an employee with "settings" sees the group
        // of switches without this one.
        QCOMPARE(shown("switch-requireBarcode"), switches && !shop.contains("employee"));
        QCOMPARE(shown("profileEmployeeHint"), face == int(ProfileScreen::Face::Employee));
        // Sign-out must be reachable on each face that has a signed-in user, the short employee
        // face included.
        QCOMPARE(shown("profileLogout"), face != int(ProfileScreen::Face::Loading));
        // Narrower again: the face follows the width, the choice of the side list stays.
        if (face == int(ProfileScreen::Face::Wide)) {
            // The choice lives in the hub's state and not in the side list, which is gone at 600.
            // Back at 1000 the pane opens on the printers again.
            hub.state()->select("printers");
            resizeTo(hub, 600);
            QCOMPARE(hub.face(), ProfileScreen::Face::Narrow);
            resizeTo(hub, 1000);
            QCOMPARE(hub.paneKey(), QString("printers"));
        }
    }

    // The pane shows the chosen entry's page; an entry the viewer lacks shows the shop;
    // the shown entry does nothing, another one refreshes the shop.
    void wideSideList() {
        signIn(withEmployee(ownerShop(), {"settings"}));
        fakePages();
        ProfileScreen hub;
        hub.show();
        resizeTo(hub, 1200, 800);
        // Showing the hub reads the shop once. That read is waited for and cleared, so it does not
        // mix with those of the taps below.
        support::spinUntil([&] { return meReads() == 1; });
        stub->clearRequests();
        QCOMPARE(hub.paneKey(), QString("shop"));
        QVERIFY(hub.pane()->objectName() == "profile-pane-shop");
        QVERIFY(!hub.findChild<QWidget*>("profileAside-employees"));
        hub.state()->select("employees");  // not this viewer's: the shop stays shown
        QCOMPARE(hub.paneKey(), QString("shop"));
        hub.state()->select("nope");  // no section of that key: the same
        QCOMPARE(hub.paneKey(), QString("shop"));
        // Both choices above count as new ones and read the shop, even though the pane falls back
        // to the shop page for each.
        QVERIFY(support::spinUntil([&] { return meReads() >= 2; }));
        // That choice refreshes the shop too; its read must be in before the shown entry's tap is counted.
        support::await(Session::refreshMe());
        stub->clearRequests();
        // The printers and language entries carry the tour's ids as their names.
        auto aside = [&](const QString& key) {
            const QString name = key == "printers" || key == "language" ? "profile-" + key : "profileAside-" + key;
            for (auto* a : hub.findChildren<AsideItem*>(name))
                if (a->isVisibleTo(&hub)) return a;
            // The cast keeps the return type the same on both paths; a bare nullptr would make the
            // lambda's deduced types differ.
            return static_cast<AsideItem*>(nullptr);
        };
        QVERIFY(aside("shop") && aside("shop")->selected());
        stub->clearRequests();
        aside("shop")->tap();
        // That nothing is sent can only be shown by giving a request the time to arrive.
        support::spinFor(30);
        QCOMPARE(meReads(), size_t(0));
        QVERIFY(aside("printers"));
        aside("printers")->tap();
        QCOMPARE(hub.paneKey(), QString("printers"));
        QCOMPARE(hub.pane()->objectName(), QString("profile-pane-printers"));
        QVERIFY(aside("printers")->selected());
        QVERIFY(support::spinUntil([&] { return meReads() == 1; }));
        // A page pushed from the pane stays inside it, and survives a refresh of the shop.
        auto* receipt = hub.pane()->findChild<DsTappable*>("profilePrinter-receipt");
        QVERIFY(receipt);
        // The pointer is kept to prove that the same navigator survives the update: a new one
        // would have lost the pushed page and be back at depth 1.
        Navigator* pane = hub.pane();
        receipt->tap();
        QVERIFY(support::spinUntil([&] { return pane->depth() == 2; }));
        Session::updateShop(Session::shop()->map());
        QCOMPARE(hub.pane(), pane);
        QCOMPARE(pane->depth(), 2);
    }

    // A switch flipped low on a short window, or a new shop from the service,
    // builds the hub again where the user was: the scroll kept, and the focus
    // in the pane's field, not on the back button or nowhere.
    void rebuildKeepsThePlace_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("scroller");
        QTest::newRow("narrow") << 390 << "profileNarrow";
        QTest::newRow("wide side list") << 1200 << "profileSideScroll";
    }
    void rebuildKeepsThePlace() {
        QFETCH(int, width);
        QFETCH(QString, scroller);
        signIn(ownerShop());
        ProfileScreen hub;
        hub.show();
        // The window is only 420 high, so that both faces have something to scroll.
        resizeTo(hub, width, 420);
        QApplication::setActiveWindow(&hub);
        // Qt reports a focus widget only for an active window, so the focus checks further down
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&hub));
        auto area = [&] { return shownIn<QAbstractScrollArea>(hub, scroller); };
        // A range above 100 puts the half-way point well away from zero, so a scroll reset to the
        // top cannot pass for a kept one.
        QVERIFY(support::spinUntil([&] { return area() && area()->verticalScrollBar()->maximum() > 100; }));
        QAbstractScrollArea* before = area();
        // Half way down: the flipped switch may change the page's height a little.
        before->verticalScrollBar()->setValue(before->verticalScrollBar()->maximum() / 2);
        const int y = before->verticalScrollBar()->value();
        auto* sound = shownIn<ProfileSwitch>(hub, "switch-scanSound");
        QVERIFY(sound);
        sound->tap();
        // A different scroll area proves that the hub was really built again. Without this check
        // the next line would also pass if the flip had rebuilt nothing.
        QVERIFY(area() && area() != before);
        QCOMPARE(area()->verticalScrollBar()->value(), y);
        // The narrow face has no pane, so the focus half applies to the wide row only.
        if (width < ProfileScreen::kWideFrom) return;
        // Typing in the shop page of the pane while the session hears of the shop again.
        QLineEdit* field = nullptr;
        // The pane's page may need some turns of the event loop before its field is visible; the
        // lambda stores the field as it finds it.
        QVERIFY(support::spinUntil([&] {
            for (auto* e : hub.pane()->findChildren<QLineEdit*>())
                if (e->isVisible()) return (field = e) != nullptr;
            return false;
        }));
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);
        Session::updateShop(Session::shop()->map());
        // The very same field, not one that looks like it: the pane is carried over the rebuild,
        // so the typed text and the cursor stay with it.
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // The printers page follows the shop and keeps the keyboard on the row it was on.
    void printersPageFollowsTheShop() {
        // Here the rows are replaced when the shop changes, unlike the pane's field above, so the
        // focus has to be moved to the new row of the same name.
        signIn(ownerShop());
        support::PageWindow<PrintersPage> w(new PrintersPage, "profile/printers", 390);
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        auto* label = w.find<ProfileRow>("profilePrinter-label");
        QVERIFY(label);
        QCOMPARE(qobject_cast<ProfileLine*>(label->valueLabel())->fullText(), QString("58×40 mm"));
        label->setFocus();
        QCOMPARE(QApplication::focusWidget(), label);
        Json shop = Session::shop()->map();
        shop["label_w_mm"] = 30;
        shop["label_h_mm"] = 20;
        Session::updateShop(shop);
        auto* now = w.find<ProfileRow>("profilePrinter-label");
        // The row must be a new widget; otherwise the focus check at the end would prove nothing
        // about carrying the focus over.
        QVERIFY(now && now != label);
        QCOMPARE(qobject_cast<ProfileLine*>(now->valueLabel())->fullText(), QString("30×20 mm"));
        QCOMPARE(QApplication::focusWidget(), now);
    }

    // A list with a refresh shows the spinner, with its 2.5-wide arc, while the refresh runs.
    void pullSpinner() {
        // The gate is not started yet, so the refresh stays suspended at its co_await and the
        // spinner can be looked at in between. Starting it with 0 lets the refresh finish on the
        // next turn of the event loop.
        QTimer gate;
        gate.setSingleShot(true);
        bool ran = false;
        // The coroutine uses the gate and the flag by reference, so both are declared before the
        // list and outlive it.
        ProfileList list({new QLabel("x")}, [&]() -> QCoro::Task<void> {
            ran = true;
            co_await qCoro(&gate, &QTimer::timeout);
        });
        list.resize(400, 300);
        list.show();
        QVERIFY(list.puller());
        list.refresh();
        // Checked without spinning: the refresh runs up to its first wait within the call.
        QVERIFY(ran);
        QVERIFY(list.puller()->spinner());
        QCOMPARE(list.puller()->spinner()->stroke(), 2.5);
        gate.start(0);
        QVERIFY(support::spinUntil([&] { return !list.puller()->refreshing(); }));
        QVERIFY(!list.puller()->spinner());
        // A list given no refresh has nothing to pull, so no puller is made.
        QVERIFY(!ProfileList({new QLabel("y")}).puller());
    }

    // Arrow keys walk the pane's rows and stop at its edges: the side list is not reached.
    void paneArrowFocus() {
        signIn(ownerShop());
        fakePages();
        ProfileScreen hub;
        hub.show();
        resizeTo(hub, 1200, 800);
        QApplication::setActiveWindow(&hub);
        QVERIFY(QTest::qWaitForWindowActive(&hub));
        hub.state()->select("printers");
        QCOMPARE(hub.paneKey(), QString("printers"));
        auto* receipt = hub.pane()->findChild<DsTappable*>("profilePrinter-receipt");
        auto* label = hub.pane()->findChild<DsTappable*>("profilePrinter-label");
        QVERIFY(receipt && label);
        receipt->setFocus();
        QCOMPARE(QApplication::focusWidget(), receipt);
        // The steps build on each other: each key goes to the widget that the step before left in
        // focus. The second Down and the second Up press against the edges, and both Left presses
        // try to cross into the side list; the focus must stay where it is.
        const QList<std::pair<int, QWidget*>> walk{{Qt::Key_Down, label}, {Qt::Key_Down, label}, {Qt::Key_Left, label},
                                                   {Qt::Key_Up, receipt}, {Qt::Key_Up, receipt}, {Qt::Key_Left, receipt}};
        for (const auto& [key, want] : walk) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QCOMPARE(QApplication::focusWidget(), want);
        }
    }

    // --- the kit ---------------------------------------------------------------------

    void kitRows_data() {
        // The chevron promises a page behind the row, so it needs a tap handler and a row that is
        // not a danger one.
        QTest::addColumn<bool>("danger");
        QTest::addColumn<bool>("tap");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("chevron");
        QTest::newRow("tappable") << false << true << "58 mm" << true;
        QTest::newRow("danger, tappable: no chevron") << true << true << "" << false;
        QTest::newRow("no tap") << false << false << "22:00" << false;
        QTest::newRow("empty value: no value") << false << true << "" << true;
    }
    void kitRows() {
        QFETCH(bool, danger);
        QFETCH(bool, tap);
        QFETCH(QString, value);
        QFETCH(bool, chevron);
        int taps = 0;
        ProfileRow row({.icon = "printer", .title = "Printer", .value = value, .danger = danger,
                        .onTap = tap ? DsTap([&] { ++taps; }) : DsTap()});
        row.resize(360, 52);
        row.show();
        QCOMPARE(row.chevronShown(), chevron);
        // An empty value makes no label at all, rather than an empty one.
        QCOMPARE(row.valueLabel() != nullptr, !value.isEmpty());
        QCOMPARE(row.findChild<ProfileIconTile*>()->danger(), danger);
        // Tapping a row without a handler must be harmless, as the rows with an empty DsTap show.
        row.tap();
        QCOMPARE(taps, tap ? 1 : 0);
    }

    // Dividers only between children; the tile's corner by its size; the switch
    // glows only while on; F5 refreshes only a list that has a refresh.
    void kitParts() {
        QCOMPARE(ProfileGroup({new QLabel("a")}).dividers(), 0);
        // The null child is skipped and gets no divider: three labels remain, with two gaps
        // between them.
        QCOMPARE(ProfileGroup({new QLabel("a"), nullptr, new QLabel("b"), new QLabel("c")}).dividers(), 2);
        // The limit lies between 35 and 36: a tile of 36 has the corner 12, one of 35 has 10.
        for (const auto& [size, radius] : QList<std::pair<int, qreal>>{{36, 12}, {44, 12}, {35, 10}, {32, 10}})
            QCOMPARE(ProfileIconTile("house", size).radius(), radius);
        for (const bool on : {true, false}) {
            ProfileSwitch sw({.title = "Ovoz", .value = on, .onChanged = [](bool) {}});
            QCOMPARE(sw.glow()->loop()->enabled(), on);
            QCOMPARE(sw.glow()->loop()->period(), std::chrono::milliseconds(2800));
        }
        int refreshed = 0;
        ProfileList list({new QLabel("x")}, [&]() -> QCoro::Task<void> {
            ++refreshed;
            // The co_return is what makes this lambda a coroutine, so it yields a task that is
            // already finished.
            co_return;
        });
        list.resize(400, 300);
        list.show();
        QTest::keyClick(&list, Qt::Key_F5);
        // Waits for the end of the refresh as well as its start, so the count is not compared
        // while the list is still busy.
        QVERIFY(support::spinUntil([&] { return refreshed == 1 && !list.puller()->refreshing(); }));
        ProfileList plain({new QLabel("y")});
        plain.resize(400, 300);
        plain.show();
        QTest::keyClick(&plain, Qt::Key_F5);
        QVERIFY(!plain.refreshable());
        QCOMPARE(refreshed, 1);
        QCOMPARE(list.column()->maximumWidth(), 860);
    }

    // --- switches ------------------------------------------------------------------

    void shopSwitchBusyThenFailed() {
        signIn(ownerShop());
        support::PageWindow<ProfileScreen> w(new ProfileScreen, "profile", 420);
        // Shared between the test and the service's handler, which is stored in the stub and may
        // still run after a failed check has left this function.
        const auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("PATCH", "/me", [release](const support::RecordedRequest&) {
            // The handler holds the reply back until the test lets it go, and the five-second
            // limit keeps a failed test from hanging the service.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"error", "db"}, {"message", "Baza band"}}, 500);
        });
        w.find<ProfileSwitch>("switch-allowNegative")->toggle()->tap();
        QVERIFY(support::spinUntil([&] { return w.page->state()->negBusy(); }));
        // The switch is looked up again because the hub is rebuilt when its state changes; the
        // pointer from before may belong to a replaced view.
        auto* busy = w.find<ProfileSwitch>("switch-allowNegative");
        QVERIFY(busy && busy->busy() && !busy->toggle()->isEnabled());
        // The switch does not run ahead of the service: while the save is pending it still shows
        // the old value.
        QVERIFY(!busy->toggle()->isOn());
        // A tap on the row or the switch while saving sends nothing more.
        busy->tap();
        // These calls go past the disabled toggle, so it is the busy state itself that must turn
        // them down.
        busy->_set(true);
        busy->_flip();
        QVERIFY(support::spinUntil([&] { return patches().size() == 1; }));
        QCOMPARE(QString::fromStdString(patches().at(0).body), QStringLiteral("{\"allow_negative_stock\":1}"));
        // Empties the messenger first, so the toast read below can only come from the failed save.
        w.clearToasts();
        *release = true;
        QVERIFY(support::spinUntil([&] { return !w.page->state()->negBusy(); }));
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        // The service's own message becomes the second line of the toast, under the general error
        // title.
        QCOMPARE(w.messenger.current()->subtitle(), QStringLiteral("Baza band"));
        auto* after = w.find<ProfileSwitch>("switch-allowNegative");
        QVERIFY(after && !after->value() && !after->busy());
        // Counted after the whole exchange: neither the extra taps nor the failure led to a second
        // attempt.
        QCOMPARE(patches().size(), size_t(1));
        QVERIFY(!Session::shop()->b("allow_negative_stock"));
    }

    // The barcode rule is the owner's: an employee with "settings" neither sees
    // it nor can send it, whatever calls the switch.
    void ownerOnlySwitchCheckedAgainstTheSession() {
        signIn(withEmployee(ownerShop(), {"settings"}));
        ProfileScreen hub;
        hub.resize(420, 900);
        hub.show();
        // Calls the action directly, since this viewer has no switch to tap. It must return
        // without even entering the busy state.
        support::await(hub.state()->_toggleRequireBarcode());
        QVERIFY(!hub.state()->barcodeBusy());
        // The session changes under the same hub, so the right has to be read when the action runs
        // and not when the hub was built.
        signIn(withEmployee(ownerShop(), {"pos"}));
        support::await(hub.state()->_toggleNegative());
        support::spinFor(30);
        QCOMPARE(patches().size(), size_t(0));
    }

    void deviceSwitches() {
        signIn(ownerShop());
        int clicks = 0;
        QList<Haptic> haptics;
        // The hooks stand in for the speaker and the vibration motor and only count. Each
        // preference gives its own feedback when it is turned on and stays silent when it is
        // turned off.
        Beep::playClick = [&] { ++clicks; };
        Toast::haptic = [&](Haptic h) { haptics << h; };
        ProfileScreen hub;
        hub.resize(420, 900);
        hub.show();
        // Searched by name on each use, because a flip builds the hub again and leaves the old
        // switch hidden.
        auto sw = [&](const char* name) {
            for (auto* s : hub.findChildren<ProfileSwitch*>(name))
                if (s->isVisibleTo(&hub)) return s;
            return static_cast<ProfileSwitch*>(nullptr);
        };
        // Nothing is stored in the fresh home, so this also shows that sound is on by default.
        QVERIFY(sw("switch-scanSound")->value());
        sw("switch-scanSound")->tap();
        QCOMPARE(*Store::get(Beep::kSoundKey), QStringLiteral("off"));
        QVERIFY(!Beep::soundOn_());
        QCOMPARE(clicks, 0);
        QVERIFY(!sw("switch-scanSound")->value());
        sw("switch-scanSound")->toggle()->tap();
        QCOMPARE(*Store::get(Beep::kSoundKey), QStringLiteral("on"));
        // Turned on again, the scan sound plays once as a sample of what was chosen.
        QCOMPARE(clicks, 1);
        sw("switch-scanVibe")->tap();
        QCOMPARE(*Store::get(Beep::kVibeKey), QStringLiteral("off"));
        QVERIFY(haptics.isEmpty());
        sw("switch-scanVibe")->tap();
        QCOMPARE(haptics, QList<Haptic>{Haptic::MediumImpact});
        // Both preferences belong to the device, so the shop on the service is not touched.
        QCOMPARE(patches().size(), size_t(0));
    }

    // --- learn, sign-out -------------------------------------------------------------

    void learnRowAndLogout() {
        shell_screens::installPages();
        {
            // Nobody is signed in yet, so there is no shop to take the tour from and the learn row
            // must be off.
            ProfileScreen loading;
            QVERIFY(!loading._learnOn());
        }
        // The shop's tour settings offer no chapter to replay: the row stays away.
        Json noReplay = ownerShop();
        noReplay["tour"] = {{"learn_chapters", Json::array()}};
        signIn(noReplay);
        ProfileScreen hub;
        hub.resize(420, 900);
        hub.show();
        QVERIFY(!hub.findChild<QWidget*>("profile-learn"));
        signIn(ownerShop());
        // The hub was built for the shop without chapters; the explicit rebuild makes it follow
        // the new session before the row is looked for.
        hub.rebuild();
        DsTappable* learn = nullptr;
        for (auto* w : hub.findChildren<DsTappable*>("profile-learn"))
            if (w->isVisibleTo(&hub)) learn = w;
        QVERIFY(learn);
        learn->tap();
        QCOMPARE(Onb::instance().phase, OnbPhase::Chapters);
        QVERIFY(Onb::instance().replay);
        // This shop has no "tour" key, so nothing narrows the replay and all ten chapters are
        // offered.
        QCOMPARE(Onb::instance().chapters.size(), 10);
        // An admin session is never offered the replay.
        Json admin = ownerShop();
        admin["admin_session"] = true;
        signIn(admin);
        // Ends the replay begun by the tap above, so the hub is rebuilt with no tour running.
        Onb::close();
        hub.rebuild();
        QVERIFY(!shownIn<QWidget>(hub, "profile-learn"));
        // Sign-out: the shell is reset while the session still holds the shop, then the session goes.
        QStringList order;
        QObject ctx;
        // Writes down whether the session was still signed in when the shell changed, so a wrong
        // order shows up as a different word and not just as a different position.
        connect(&Shell::instance(), &Shell::changed, &ctx, [&] { order << (Session::authed() ? "shell" : "shell after logout"); });
        connect(&Session::instance(), &Session::changed, &ctx, [&] { if (!Session::authed()) order << "session"; });
        // Moves away from Home first, so the last check can tell a reset tab from one that was
        // there all along.
        Shell::instance().tab = AppTab::Menu;
        hub._logout();
        // Read without spinning, so sign-out must do both steps within the call. value(0) gives an
        // empty string if nothing was recorded, which fails the comparison and not the process.
        QCOMPARE(order.value(0), QString("shell"));
        QVERIFY(order.contains("session"));
        QVERIFY(!Session::authed());
        QCOMPARE(Shell::instance().tab, AppTab::Home);
    }

    // --- end to end --------------------------------------------------------------------

    // The owner opens settings in the app and flips selling into minus: the raw
    // body, the session and the switch follow the service. The wide face opens
    // the language page in its pane, the POS switch turns the root to the desk
    // mode and back, and the sign-out button leads to the sign-in screen. Then
    // an employee without "settings" gets the employee view, opens the
    // language page from its row and signs out from its row.
    void mainWindowEndToEnd() {
        // init started a blank service; this test needs the one with the demo shop, which keeps
        // what is written to it, so the first is dropped before the other starts.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        shell_screens::install();
        QVERIFY(support::signInDemoOwner());
        // The reads that follow a sign-in are let in before the record is cleared; otherwise they
        // would be counted with the first step's.
        QVERIFY(support::waitSignInPrefetch());
        stub->clearRequests();
        ZelmoraApp app;
        app.resize(1280, 900);
        app.show();
        // The app may hold more than one hub while a replaced one waits for deletion, and a new
        // one may still be loading. Only a visible hub that shows a shop is returned.
        auto hubShown = [&]() -> ProfileScreen* {
            for (auto* h : app.findChildren<ProfileScreen*>())
                if (h->isVisible() && h->face() != ProfileScreen::Face::Loading) return h;
            return nullptr;
        };
        // Counts each request that is not a GET, whatever its path, so a zero means that the step
        // changed nothing on the service.
        auto writes = [&] {
            int n = 0;
            for (const auto& r : stub->requests()) n += r.method != "GET";
            return n;
        };
        auto signedOut = [&] { return qobject_cast<LoginScreen*>(app.rootSwitch()->current()) != nullptr; };
        {
            Shell::goTab(AppTab::Menu);
            ProfileScreen* hub = nullptr;
            QVERIFY(support::spinUntil([&] { return (hub = hubShown()) != nullptr; }));
            auto flip = [&]() -> ProfileSwitch* {
                for (auto* s : hub->findChildren<ProfileSwitch*>("switch-allowNegative"))
                    if (s->isVisibleTo(hub)) return s;
                return nullptr;
            };
            QVERIFY(flip() && !flip()->value());
            flip()->toggle()->tap();
            // Waits for the save to end, not just for the request: the service records the PATCH
            // before its reply has reached the session.
            QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !hub->state()->negBusy(); }));
            QCOMPARE(QString::fromStdString(patches().at(0).body), QStringLiteral("{\"allow_negative_stock\":1}"));
            QVERIFY(Shop(*Session::shop()).allowNegativeStock());
            QVERIFY(flip()->value());
            // The demo keeps it: GET /me after the save says the same.
            QVERIFY(support::spinUntil([&] { return meReads() >= 1; }));
            support::spinFor(50);
            QVERIFY(Shop(*Session::shop()).allowNegativeStock());
            QVERIFY(flip()->value());

            // The language entry of the wide face: its page in the pane, and the shop read again.
            QCOMPARE(hub->face(), ProfileScreen::Face::Wide);
            stub->clearRequests();
            auto* entry = shownIn<AsideItem>(*hub, "profile-language");
            QVERIFY(entry && !entry->selected());
            // A click goes to a point inside the widget, so the layout must have given it a size
            // first; in an empty rectangle the centre would miss it.
            QVERIFY(support::spinUntil([&] { return entry->height() > 0; }));
            QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
            QVERIFY(support::spinUntil([&] {
                QWidget* page = hub->pane() ? hub->pane()->findChild<QWidget*>("profileView-language") : nullptr;
                return hub->paneKey() == "language" && page && page->isVisible();
            }));
            QVERIFY(shownIn<AsideItem>(*hub, "profile-language")->selected());
            QVERIFY(support::spinUntil([&] { return meReads() >= 1; }));
            // Opening a page only reads the shop again and writes nothing.
            QCOMPARE(writes(), 0);

            // The POS switch: the root shows the desk mode at once, and the main view again once it is off.
            QVERIFY(!PosPrefs::enabled());
            shownIn<ProfileSwitch>(*hub, "switch-posMode")->toggle()->tap();
            QVERIFY(PosPrefs::enabled());
            QVERIFY(support::spinUntil([&] { return qobject_cast<PosShell*>(app.rootSwitch()->current()) != nullptr; }));
            // Switched off through the preference itself, because the hub with its switch is no
            // longer on the root. From here to the next hubShown the old hub pointer must not be
            // used.
            PosPrefs::setEnabled(false);
            QVERIFY(support::spinUntil([&] { return qobject_cast<AppShell*>(app.rootSwitch()->current()) != nullptr; }));

            // Sign-out from the wide face's button: the sign-in screen, and nothing sent for it.
            Shell::goTab(AppTab::Menu);
            // Built before the layout gave it its width: wide once it has it.
            QVERIFY(support::spinUntil([&] { return (hub = hubShown()) && hub->face() == ProfileScreen::Face::Wide; }));
            auto* logout = shownIn<DsButton>(*hub, "profileLogout");
            QVERIFY(logout);
            // As with the language entry, the button needs its size before its centre can be
            // clicked.
            QVERIFY(support::spinUntil([&] { return logout->height() > 0; }));
            stub->clearRequests();
            QTest::mouseClick(logout, Qt::LeftButton, {}, logout->rect().center());
            QVERIFY(support::spinUntil(signedOut));
            QVERIFY(!Session::authed());
            QCOMPARE(writes(), 0);
        }
        // An employee signs in with the shop owner's phone and a PIN of their own; the answer
        // carries the token and the shop with its "employee" part.
        const Json answer = support::await(Api::employeeLogin(QString::fromLatin1(support::demo::kOwnerPhone),
                                                              QString::fromLatin1(support::demo::kEmployeePin)));
        support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
        QVERIFY(!Perms::can("settings"));
        QVERIFY(support::spinUntil([&] { return qobject_cast<AppShell*>(app.rootSwitch()->current()) != nullptr; }));
        Shell::goTab(AppTab::Menu);
        ProfileScreen* hub = nullptr;
        QVERIFY(support::spinUntil([&] { return (hub = hubShown()) != nullptr; }));
        QCOMPARE(hub->face(), ProfileScreen::Face::Employee);
        // Searched among all children, hidden ones too: the group of switches is not built for
        // this viewer at all.
        QVERIFY(!hub->findChild<QWidget*>("profileSwitches"));
        auto* title = shownIn<ProfileLine>(*hub, "profileCardTitle");
        QVERIFY(title);
        QCOMPARE(title->fullText(), QStringLiteral("Dilnoza Yusupova"));
        // Whole once laid out: the width has room for it.
        QVERIFY(support::spinUntil([&] { return title->text() == QStringLiteral("Dilnoza Yusupova"); }));
        auto* lang = shownIn<DsTappable>(*hub, "profile-language");
        QVERIFY(lang);
        QVERIFY(support::spinUntil([&] { return lang->height() > 0; }));
        stub->clearRequests();
        QTest::mouseClick(lang, Qt::LeftButton, {}, lang->rect().center());
        QWidget* page = nullptr;
        QVERIFY(support::spinUntil([&] {
            page = app.findChild<QWidget*>("profileView-language");
            return page && page->isVisible();
        }));
        // Closed again: the opener reads the shop once more.
        QVERIFY(Navigator::of(page) && Navigator::of(page)->pop());
        QVERIFY(support::spinUntil([&] { return meReads() >= 1; }));
        // The refresh may have built the hub again, so it is looked up anew before its sign-out
        // row is used.
        QVERIFY(support::spinUntil([&] { return (hub = hubShown()) != nullptr; }));
        auto* logout = shownIn<DsTappable>(*hub, "profileLogout");
        QVERIFY(logout);
        QVERIFY(support::spinUntil([&] { return logout->height() > 0; }));
        stub->clearRequests();
        QTest::mouseClick(logout, Qt::LeftButton, {}, logout->rect().center());
        QVERIFY(support::spinUntil(signedOut));
        QVERIFY(!Session::authed());
        QCOMPARE(writes(), 0);
    }
};

// Creates the QApplication and runs the slots declared under "private slots". The moc output is
// included below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TstProfile)
#include "tst_profile.moc"
