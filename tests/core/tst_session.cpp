/*
 * Follows a shop's session through its life: reading the stored token at start-up, signing in,
 * refreshing the shop, switching branch, and ending by sign-out or expiry. A stub service answers
 * GET /me from meBody and meStatus, and the cases then compare Session, the permissions, the
 * offline store and the preferences with what that answer should cause. Session, Store, Offline
 * and Api are process-wide, so each case gets a fresh home and service and normally calls
 * Session::init first, which reads the preferences and installs the Api hooks.
 */
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/perms.h"
#include "core/platform/secret_store.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "core/storage.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Reversible stand-in for the platform's data protection; can refuse to protect.
class FakeSecrets final : public platform::SecretStore {
public:
    // Makes protect fail from then on, for the case where the platform cannot seal a token.
    bool refuse = false;
    std::optional<QString> protect(const QString& s) override {
        if (refuse) return std::nullopt;
        // Hex keeps the clear text out of the result, so searching the preferences file for the
        // token is a meaningful check even with this simple double.
        return QStringLiteral("fake:") + QString::fromLatin1(s.toUtf8().toHex());
    }
    std::optional<QString> unprotect(const QString& s) override {
        if (!s.startsWith(QStringLiteral("fake:"))) return std::nullopt;
        const QByteArray hex = s.mid(5).toLatin1();
        // An empty or odd-length rest cannot be whole hex bytes and is refused, as the SecretStore
        // contract allows with an empty optional.
        if (hex.isEmpty() || hex.size() % 2) return std::nullopt;
        return QString::fromUtf8(QByteArray::fromHex(hex));
    }
    bool isProtected(const QString& s) const override { return s.startsWith(QStringLiteral("fake:")); }
};

Json shopJson(const char* text) { return Json::parse(text); }

QByteArray prefsFile() {
    // Store may still hold changes in memory, so they are written out first; the cases that use
    // this ask about the bytes on disk.
    Store::flush();
    QFile f(Store::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstSession : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<FakeSecrets> secrets;
    // Set by the test while the stub's handler may be reading it, hence atomic. It delays the
    // answer to GET /me so that something can happen while the request is under way.
    std::atomic<int> meDelayMs{0};
    std::string meBody;
    std::mutex meMu;
    int meStatus = 200;

    // Body and status change under one lock, so that a request arriving in between cannot get the
    // new body with the old status.
    void serveMe(const std::string& body, int status = 200) {
        std::lock_guard l(meMu);
        meBody = body;
        meStatus = status;
    }

private slots:
    void init() {
        home = std::make_unique<support::TempHome>();
        // Kept in a field as well as handed to the platform, so that cases can seal and open
        // tokens themselves or switch refuse on.
        secrets = std::make_shared<FakeSecrets>();
        platform::setSecrets(secrets);
        QVERIFY(startService());
        meDelayMs = 0;
        // The default answer has no employee part, so the session belongs to an owner unless a
        // case serves something else.
        serveMe(R"({"id": 7, "name": "Bozor", "language": "uz"})");
        stub->on("GET", "/me", [this](const support::RecordedRequest& r) {
            // Sleeps before taking the lock, so a slow answer does not block serveMe. The body is
            // read after the wait: what is served at that moment is what gets sent.
            if (int d = meDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
            std::lock_guard l(meMu);
            auto reply = support::StubReply::text(meBody, meStatus, "application/json");
            // The shop id follows the token, so a test can tell branches apart.
            if (r.header("authorization") == QStringLiteral("Bearer branch-9"))
                reply.body = R"({"id": 9, "name": "Filial", "employee": {"id": 3, "permissions": ["pos"]}})";
            return reply;
        });
    }
    void cleanup() {
        // The network client goes first, so the service does not wait for idle connections.
        home.reset();
        stub.reset();
    }

    // --- start-up -------------------------------------------------------------

    void initReadsTokenAndPerms_data() {
        QTest::addColumn<QString>("stored");   // "token" preference; "-" = missing
        QTest::addColumn<QString>("perms");    // "velkor.perms.v1"; "-" = missing
        QTest::addColumn<bool>("authed");
        QTest::addColumn<QString>("permsOut"); // "none" or comma list ("" = empty list)
        // Without a token the stored list is ignored, and no list is in force.
        QTest::newRow("no token") << "-" << "[\"pos\"]" << false << "none";
        QTest::newRow("owner") << "fake:" + QString::fromLatin1(QByteArray("t1").toHex()) << "null" << true << "none";
        QTest::newRow("employee list") << "fake:" + QString::fromLatin1(QByteArray("t1").toHex())
                                       << "[\"pos\",\"stock\"]" << true << "pos,stock";
        // A stored list, even an empty one, marks an employee; a stored "null" marks an owner. The
        // empty list therefore grants nothing, while null restricts nothing.
        QTest::newRow("employee empty list") << "fake:7431" << "[]" << true << "";
        // Unknown or unreadable lists grant nothing until a shop is applied.
        QTest::newRow("perms missing") << "fake:7431" << "-" << true << "";
        QTest::newRow("perms corrupt") << "fake:7431" << "[\"pos\"" << true << "";
        QTest::newRow("perms not a list") << "fake:7431" << "{\"a\":1}" << true << "";
        // "zz" has an even length and gets past the check in FakeSecrets, but QByteArray::fromHex
        // skips characters that are no hex digits. The token comes out empty, which must count as
        // signed out.
        QTest::newRow("unreadable token") << "fake:zz" << "null" << false << "none";
        QTest::newRow("empty token") << "" << "null" << false << "none";
    }
    void initReadsTokenAndPerms() {
        QFETCH(QString, stored);
        QFETCH(QString, perms);
        QFETCH(bool, authed);
        QFETCH(QString, permsOut);
        // The dash leaves the preference unset, which is a different case from an empty text.
        if (stored != "-") Store::set("token", stored);
        if (perms != "-") Store::set("velkor.perms.v1", perms);
        Session::init();
        QCOMPARE(Session::authed(), authed);
        // An empty optional means that no list applies, so it is checked apart from a list that is
        // present but empty.
        if (permsOut == "none") QVERIFY(!session::perms);
        else QCOMPARE(*session::perms, permsOut.isEmpty() ? QStringList() : permsOut.split(','));
    }

    void clearTokenIsSealedOnce() {
        Store::set("token", "plain-tok");
        Session::init();
        QCOMPARE(Session::token(), std::optional<QString>("plain-tok"));
        // A token found in clear is replaced by its sealed form during init, while the session
        // goes on with the readable one in memory.
        QVERIFY(secrets->isProtected(*Store::get("token")));
        QVERIFY(!prefsFile().contains("plain-tok"));
        // When protection is impossible the clear text is not kept either.
        Session::reset();
        Store::set("token", "plain-2");
        // Sealing now fails. The session may use the token until the program ends, but nothing is
        // left in the preferences for the next run.
        secrets->refuse = true;
        Session::init();
        QCOMPARE(Session::token(), std::optional<QString>("plain-2"));
        QVERIFY(!Store::get("token"));
    }

    void hooksInstalled() {
        Session::init();
        QVERIFY(Api::tokenGetter && Api::onAuthExpired && Api::onDropToken && Api::onTermsRequired);
        QCOMPARE(Api::tokenGetter(), std::nullopt);
        // Terms hook without a token asks nothing.
        Api::onTermsRequired();
        // Gives a request sent by mistake time to reach the stub; counting at once would find none
        // either way.
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/me").size()), 0);
    }

    // A sign-up in its setup: its requests carry the pending token, the stored
    // token is left alone, and the pending one is gone once the setup ends.
    void pendingTokenDuringSetup_data() {
        QTest::addColumn<QString>("stored");  // the token from an earlier run; "" for none
        QTest::addColumn<QString>("end");     // "signIn", "signOut" or "drop"
        QTest::addColumn<QString>("after");   // the bearer after the end; "" for none
        QTest::newRow("first sign-up, signed in") << "" << "signIn" << "Bearer tok-new";
        QTest::newRow("first sign-up, signed out") << "" << "signOut" << "";
        QTest::newRow("first sign-up, dropped") << "" << "drop" << "";
        QTest::newRow("over an old token, signed in") << "tok-old" << "signIn" << "Bearer tok-new";
        QTest::newRow("over an old token, dropped") << "tok-old" << "drop" << "Bearer tok-old";
    }
    void pendingTokenDuringSetup() {
        QFETCH(QString, stored);
        QFETCH(QString, end);
        QFETCH(QString, after);
        // Sealed the way an earlier run would have left it, so init reads it as an ordinary stored
        // token.
        if (!stored.isEmpty()) Store::set("token", *secrets->protect(stored));
        Session::init();
        // The stub has no PATCH answer by default, and the setup below sends one to name the shop.
        stub->onJson("PATCH", "/me", {{"id", 7}, {"name", "Bozor"}});
        Session::setPendingToken(QStringLiteral("tok-new"));
        // A pending token alone does not sign anybody in: without a stored token authed stays
        // false.
        QVERIFY(!Session::authed() || !stored.isEmpty());
        support::await(Api::updateMe(Json{{"name", "Bozor"}}));
        support::await(Api::me());
        // Every request of the setup, the offline lists' prefetch too.
        for (const auto& r : stub->requests())
            QCOMPARE(r.header("authorization"), QStringLiteral("Bearer tok-new"));
        QCOMPARE(int(stub->requestsTo("PATCH", "/me").size()), 1);
        // Never stored: a restart during the setup starts the sign-in again.
        QCOMPARE(Session::token(), stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));

        // Three ways out of the setup: signing in makes the new token the session's own, signing
        // out leaves none, and dropping the pending token falls back to whatever was stored
        // before.
        if (end == "signIn") support::await(Session::loginSuccess("tok-new", shopJson(R"({"id": 7})")));
        else if (end == "signOut") Session::logout();
        else Session::setPendingToken(std::nullopt);
        QVERIFY(!Session::pendingToken());
        // Forgets the requests made with the pending token, so that the check below looks at what
        // was sent after the setup ended.
        stub->clearRequests();
        support::await(Api::me());
        // The setup's prefetch may still be arriving: only the last GET /me tells.
        const auto mine = stub->requestsTo("GET", "/me");
        QVERIFY(!mine.empty());
        const auto last = mine.back();
        // Signed out means the header is absent, not present and empty.
        if (after.isEmpty()) QVERIFY(!last.hasHeader("authorization"));
        else QCOMPARE(last.header("authorization"), after);
    }

    // --- sign-in and applying a shop -----------------------------------------

    void loginStoresSealedTokenAndApplies() {
        Session::init();
        QSignalSpy changed(&Session::instance(), &Session::changed);
        // The gold prices are a JSON text inside the JSON and are expected back as that same text.
        // The barcode flag comes as the number 1 and has to count as true.
        serveMe("{\"id\": 7, \"shop_type\": \"oltin\", \"gold_prices\": \"{\\\"585\\\":1}\", "
                "\"require_barcode\": 1, \"language\": \"ru\", \"receipt_paper_mm\": 80}");
        // No shop is handed over, so everything checked below must come from the GET /me that the
        // sign-in makes itself.
        support::await(Session::loginSuccess("tok-1", std::nullopt));
        QVERIFY(!prefsFile().contains("tok-1"));
        QCOMPARE(secrets->unprotect(*Store::get("token")), std::optional<QString>("tok-1"));
        QCOMPARE(changed.count(), 2);  // leaving the sign-in screen, then the shop
        const auto me = stub->requestsTo("GET", "/me");
        QCOMPARE(int(me.size()), 1);
        QCOMPARE(me[0].header("authorization"), QStringLiteral("Bearer tok-1"));
        QCOMPARE(Session::shop()->i("id"), 7);
        QCOMPARE(Offline::shop(), std::optional<int64_t>(7));
        QVERIFY(!session::perms);
        // An owner is recorded as "null" and not by leaving the preference out, because a missing
        // list grants nothing at the next start.
        QCOMPARE(*Store::get("velkor.perms.v1"), QStringLiteral("null"));
        QCOMPARE(session::shopType, std::optional<QString>("oltin"));
        QCOMPARE(session::goldPrices, std::optional<QString>("{\"585\":1}"));
        QVERIFY(session::requireBarcode);
        QCOMPARE(I18n::lang(), QStringLiteral("ru"));
        QCOMPARE(PrintPrefs::current().receiptPaper, 80);
        QVERIFY(Store::get("print_settings")->contains("receiptPaper"));
    }

    void loginWithoutShopPutsEarlierShopAway() {
        // Start-up loaded the last shop's cache and outbox, but the token was lost.
        support::await(Offline::setShop(5));
        Session::init();
        // The outer optional tells whether a notification has come yet, the inner one is the
        // offline shop at that moment. With a single level, "not notified" and "no shop" would
        // look the same.
        std::optional<std::optional<int64_t>> offlineAtNotify;
        QObject listening;  // the connection ends with this test: it captures locals
        auto c = connect(&Session::instance(), &Session::changed, &listening, [&] {
            if (!offlineAtNotify) offlineAtNotify = Offline::shop();
        });
        // The shop is not known yet when the first notification goes out. Shop 5 must be put away
        // by then, or its cached data could be shown to whoever has just signed in.
        support::await(Session::loginSuccess("t"));
        disconnect(c);
        QVERIFY(offlineAtNotify);
        QCOMPARE(*offlineAtNotify, std::nullopt);
        // The default answer names shop 7, so the offline store opens again under that id after
        // the refresh.
        QCOMPARE(Offline::shop(), std::optional<int64_t>(7));
    }

    void loginClearsExpiry() {
        Session::init();
        // Calls the hook that init installed, which is how Api reports an ended session, so no
        // failing request has to be staged.
        Api::onAuthExpired(QStringLiteral("Do'kon bloklangan"));
        QVERIFY(Session::expired());
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7})")));
        QVERIFY(!Session::expired());
        QVERIFY(Session::expiredMessage().isEmpty());
    }

    void applyShop_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("storedPerms");
        QTest::addColumn<QString>("lang");  // language before: uz_cyrl
        QTest::addColumn<bool>("employee");
        // An owner's shop without a language sets "uz", although the language before was uz_cyrl;
        // an unknown one, as in the "en" row, leaves uz_cyrl in place.
        QTest::newRow("owner, no language") << R"({"id":1})" << "null" << "uz" << false;
        QTest::newRow("employee without list") << R"({"id":1,"employee":{"id":2}})" << "[]" << "uz" << true;
        QTest::newRow("employee null list") << R"({"id":1,"employee":{"permissions":null}})" << "[]" << "uz" << true;
        // The null is dropped and the number 5 becomes the text "5", so the list holds
        // ["pos","5"].
        QTest::newRow("employee list") << R"({"id":1,"employee":{"permissions":["pos",null,5]}})"
                                       << "[\"pos\",\"5\"]" << "uz" << true;
        // Any employee value counts, even one of the wrong type: the session is then restricted
        // with an empty list and does not pass for an owner's.
        QTest::newRow("employee not an object") << R"({"id":1,"employee":"yes"})" << "[]" << "uz" << true;
        QTest::newRow("unknown language kept") << R"({"id":1,"language":"en"})" << "null" << "uz_cyrl" << false;
        QTest::newRow("russian") << R"({"id":1,"language":"ru"})" << "null" << "ru" << false;
    }
    void applyShop() {
        QFETCH(QString, shop);
        QFETCH(QString, storedPerms);
        QFETCH(QString, lang);
        QFETCH(bool, employee);
        Session::init();
        // Starts from a language other than the default, so that "set to uz" and "left alone" give
        // different results.
        I18n::setLang("uz_cyrl");
        Session::updateShop(Json::parse(shop.toStdString()));
        QCOMPARE(*Store::get("velkor.perms.v1"), storedPerms);
        QCOMPARE(I18n::lang(), lang);
        QCOMPARE(Session::isEmployee(), employee);
        QCOMPARE(Perms::can("pos"), !employee || storedPerms.contains("pos"));
        // No row grants "stock", so the answer is yes for an owner and no for an employee.
        QCOMPARE(Perms::can("stock"), !employee);
    }

    // --- refresh --------------------------------------------------------------

    void refreshFailureKeepsShop() {
        Session::init();
        // The sign-in hands over the name "A" while the service says "Bozor". The name found later
        // tells which of the two was applied last.
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7, "name": "A"})")));
        serveMe(R"({"error": "boom"})", 500);
        // Created after the sign-in, so it counts the failed refresh alone, which must not notify
        // anybody.
        QSignalSpy changed(&Session::instance(), &Session::changed);
        support::await(Session::refreshMe());
        QCOMPARE(Session::shop()->s("name"), QStringLiteral("Bozor"));  // from the first refresh
        QCOMPARE(changed.count(), 0);
    }

    // A 200 answer that is no shop object (a captive portal's page, an empty
    // or cut body, a list, a text, a document nested too deep, an empty
    // object) fails the refresh: the employee stays an employee with the same
    // permissions, and the shop keeps its name and type.
    void refreshWithWhatIsNoShopKeepsShopAndPerms_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("cut short") << QByteArray("{\"id\": 7, \"name\": \"Boz");
        QTest::newRow("a list") << QByteArray(R"([{"id": 7}])");
        QTest::newRow("a text") << QByteArray(R"("ok")");
        QTest::newRow("a page") << QByteArray("<html><body>Kirish</body></html>");
        // 300 brackets opened and closed are well-formed JSON; it is the depth that has to get
        // this body refused.
        QTest::newRow("nested too deep") << QByteArray(300, '[') + QByteArray(300, ']');
        // A proper object, but without anything that names a shop. Applying it would turn the
        // employee into an owner, since the employee part is missing.
        QTest::newRow("an empty object") << QByteArray("{}");
        QTest::newRow("null") << QByteArray("null");
    }
    void refreshWithWhatIsNoShopKeepsShopAndPerms() {
        QFETCH(QByteArray, body);
        Session::init();
        const char* shop = R"({"id": 7, "name": "Bozor", "shop_type": "telefon", "employee": {"id": 3, "permissions": ["pos"]}})";
        serveMe(shop);
        support::await(Session::loginSuccess("t"));
        QVERIFY(Session::isEmployee());
        // The pass with the stored copy has to run first, because setShop(nullopt) puts the
        // offline store away for the second.
        for (bool offlineCopy : {true, false}) {
            // With and without the shop's stored answer to fall back on.
            if (!offlineCopy) support::await(Offline::setShop(std::nullopt));
            serveMe(body.toStdString());
            support::await(Session::refreshMe());
            QVERIFY(Session::isEmployee());
            QVERIFY(Perms::can("pos"));
            // Without this check a lost list would go unnoticed: having no list grants everything,
            // and "pos" would still be allowed.
            QVERIFY(!Perms::can("settings"));
            QCOMPARE(Session::shop()->s("name"), QStringLiteral("Bozor"));
            QCOMPARE(session::shopType, std::optional<QString>("telefon"));
            QCOMPARE(*Store::get("velkor.perms.v1"), QStringLiteral("[\"pos\"]"));
        }
        // The same for a write's answer handed over by a screen.
        QSignalSpy changed(&Session::instance(), &Session::changed);
        // A body that does not parse becomes a null value here, while the list, the text and the
        // empty object are passed on as parsed; all of them have to be ignored.
        Session::updateShop(json::parse(body).value_or(Json()));
        QCOMPARE(changed.count(), 0);
        QVERIFY(Session::isEmployee());
        QCOMPARE(Session::shop()->s("name"), QStringLiteral("Bozor"));
    }

    // Only an integer id above 0 within range names a shop: the offline store
    // follows it, and stays where it is for anything else.
    void shopIdIsAnIntegerAboveZero_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<qint64>("store");  // the offline store's shop afterwards
        QTest::newRow("true") << QByteArray("true") << qint64(7);
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(7);
        // This is 2^63, one more than the largest signed 64-bit integer. A wrapped value would be
        // negative and a clamped one would name a shop that does not exist.
        QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << qint64(7);
        QTest::newRow("a fraction") << QByteArray("9.5") << qint64(7);
        QTest::newRow("zero") << QByteArray("0") << qint64(7);
        QTest::newRow("a list") << QByteArray("[9]") << qint64(7);
        // Text must be plain digits: "9e0" is worth 9 as a real number but is refused, while "9"
        // in the last row is accepted.
        QTest::newRow("a real text") << QByteArray("\"9e0\"") << qint64(7);
        QTest::newRow("an integer") << QByteArray("9") << qint64(9);
        // A real number with no fraction is still an integer id, unlike 9.5 above.
        QTest::newRow("a whole real") << QByteArray("9.0") << qint64(9);
        QTest::newRow("digits as text") << QByteArray("\"9\"") << qint64(9);
    }
    void shopIdIsAnIntegerAboveZero() {
        QFETCH(QByteArray, id);
        QFETCH(qint64, store);
        Session::init();
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7, "name": "A"})")));
        // Waits until the offline store has settled on shop 7, so that "stays at 7" and "moves to
        // 9" start from the same place.
        QVERIFY(support::spinUntil([] { return Offline::shop() == std::optional<int64_t>(7); }));
        Session::updateShop(Json::parse("{\"name\": \"B\", \"id\": " + id.toStdString() + "}"));
        // The store's shop is recorded at once when it moves.
        QCOMPARE(Store::get("offline.shop"), std::optional<QString>(QString::number(store)));
        QVERIFY(support::spinUntil([&] { return Offline::shop() == std::optional<int64_t>(store); }));
        // The rest of the answer is applied even when its id is unusable: the name changes to "B"
        // while the offline store stays where it was.
        QCOMPARE(Session::shop()->s("name"), QStringLiteral("B"));
    }

    void lateAnswerForAnEndedSessionIsDropped() {
        Session::init();
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7})")));
        // The answer takes 300 ms and the sign-out comes after about 50, so the reply arrives when
        // its session is already over.
        meDelayMs = 300;
        bool done = false;
        // A named lambda, because the coroutine reaches its captures through the closure, which
        // must stay alive until the coroutine has finished.
        auto run = [&]() -> QCoro::Task<void> {
            co_await Session::refreshMe();
            done = true;
        };
        auto task = run();
        support::spinFor(50);
        Session::logout();
        // Waiting for the end of refreshMe matters: checked any earlier, the state would be empty
        // simply because the answer had not come.
        QVERIFY(support::spinUntil([&] { return done; }, 5000));
        QVERIFY(!Session::shop());
        QVERIFY(support::spinUntil([] { return !Offline::shop().has_value(); }, 3000));
        QVERIFY(!Store::get("velkor.perms.v1"));
    }

    void termsHookRefreshes() {
        Session::init();
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7})")));
        // The sign-in has already asked for /me, so its requests are cleared and the count of 1
        // belongs to the hook.
        stub->clearRequests();
        Api::onTermsRequired();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/me").size() == 1; }));
    }

    // --- sign-out, expiry, dropped token -------------------------------------

    void signOutAndExpiry_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("message");
        QTest::newRow("logout") << "logout" << false << "";
        QTest::newRow("expired with message") << "expire" << true << "Filial yopilgan";
        QTest::newRow("expired without message") << "expireNone" << true << "";
    }
    void signOutAndExpiry() {
        QFETCH(QString, how);
        QFETCH(bool, expired);
        QFETCH(QString, message);
        Session::init();
        // The served shop equals the one handed over below, so the refresh that follows the
        // sign-in does not change the type, the barcode flag or the empty permission list.
        serveMe(R"({"id": 7, "shop_type": "oziq", "require_barcode": true, "employee": {"permissions": []}})");
        support::await(Session::loginSuccess(
            "t", shopJson(R"({"id": 7, "shop_type": "oziq", "require_barcode": true, "employee": {"permissions": []}})")));
        // Plants the three preferences with a dummy value, to see which of them the end of a
        // session removes.
        for (const char* k : {"velkor.carts.v1", "velkor.saleuid.v1", "velkor.transferuid.v1"}) Store::set(k, "x");
        const int cartsBefore = Carts::changedCount();
        // Proves that the empty list is in force beforehand; otherwise the opposite check after
        // the sign-out would say nothing.
        QVERIFY(!Perms::can("pos"));
        QSignalSpy changed(&Session::instance(), &Session::changed);
        if (how == "logout") Session::logout();
        else Api::onAuthExpired(how == "expire" ? std::optional<QString>(message) : std::nullopt);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!Session::authed());
        QVERIFY(!Store::get("token"));
        QCOMPARE(Session::expired(), expired);
        QCOMPARE(Session::expiredMessage(), message);
        QVERIFY(!Session::shop());
        QCOMPARE(Offline::shop(), std::nullopt);
        QVERIFY(Perms::can("pos"));  // no list again until the next shop
        QVERIFY(!session::shopType && !session::goldPrices && !session::requireBarcode);
        QVERIFY(!Store::get("velkor.perms.v1"));
        QVERIFY(!Store::get("velkor.carts.v1"));
        QCOMPARE(Carts::changedCount(), cartsBefore + 1);
        // Only the branch switch removes these.
        QVERIFY(Store::get("velkor.saleuid.v1"));
        QVERIFY(Store::get("velkor.transferuid.v1"));
        QVERIFY(Store::get("print_settings"));
    }

    void droppedTokenIsSilent() {
        Session::init();
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7})")));
        QSignalSpy changed(&Session::instance(), &Session::changed);
        // Removes the token from memory and from the preferences without notifying anyone or
        // marking the session expired, unlike onAuthExpired.
        Api::onDropToken();
        QVERIFY(!Session::authed());
        QVERIFY(!Store::get("token"));
        QVERIFY(!Session::expired());
        QCOMPARE(changed.count(), 0);
    }

    // --- branch switch --------------------------------------------------------

    void branchSwitch() {
        Session::init();
        support::await(Session::loginSuccess("t", shopJson(R"({"id": 7})")));
        QCOMPARE(Offline::shop(), std::optional<int64_t>(7));
        QStringList removed;
        // The offline store keeps its own preferences; only the session's keys count here.
        Store::onRemoved = [&](const QString& k) {
            // Listens for removals in the order they happen; the comparison below therefore fixes
            // the sequence as well as the set of keys.
            if (!k.startsWith(QLatin1String("offline."))) removed << k;
        };
        const int carts = Carts::changedCount();
        std::optional<std::optional<int64_t>> offlineAtNotify;
        bool shopAtNotify = true;
        QObject listening;  // the connection ends with this test: it captures locals
        auto c = connect(&Session::instance(), &Session::changed, &listening, [&] {
            // Records the first notification alone. Later ones come with the new shop loaded and
            // would hide what listeners saw in between.
            if (!offlineAtNotify) {
                offlineAtNotify = Offline::shop();
                shopAtNotify = Session::shop().has_value();
            }
        });
        stub->clearRequests();
        const int version = Session::dataVersion();
        support::await(Session::switchShopToken("branch-9"));
        disconnect(c);
        // The token is missing from this list because it is overwritten with the new one and not
        // removed first.
        QCOMPARE(removed, (QStringList{"velkor.carts.v1", "velkor.saleuid.v1", "velkor.perms.v1", "print_settings",
                                        "receipt_logo_data", "velkor.transferuid.v1"}));
        QCOMPARE(Carts::changedCount(), carts + 1);
        // The old shop's cache and outbox were put away before the new token was used.
        QVERIFY(offlineAtNotify);
        QCOMPARE(*offlineAtNotify, std::nullopt);
        QVERIFY(!shopAtNotify);
        // Requests were cleared before the switch, so the first GET /me is the one made for the
        // new shop, and it must already carry the new token.
        QCOMPARE(stub->requestsTo("GET", "/me").at(0).header("authorization"), QStringLiteral("Bearer branch-9"));
        // The stub answers the branch-9 token with shop 9 and an employee limited to "pos", which
        // is where this id and the list in the next check come from.
        QCOMPARE(Offline::shop(), std::optional<int64_t>(9));
        QCOMPARE(*session::perms, QStringList{"pos"});
        QCOMPARE(secrets->unprotect(*Store::get("token")), std::optional<QString>("branch-9"));
        QCOMPARE(Session::dataVersion(), version + 1);
    }

    // The other shop's receipt logo is gone from memory at the switch, not
    // only from the preferences: a receipt printed before the new shop's
    // settings arrive (here they never do) carries no logo.
    void branchSwitchDropsTheLogo() {
        Session::init();
        serveMe(R"({"id": 7, "receipt_logo": "/uploads/logo-7.png"})");
        support::await(Session::loginSuccess("t"));
        QCOMPARE(PrintPrefs::current().receiptLogo, std::optional<QString>("/uploads/logo-7.png"));
        // Puts the picture into memory under its path, as if it had been fetched, so there is
        // something for the switch to drop.
        ReceiptLogo::put("/uploads/logo-7.png", QByteArray("png bytes"));
        const int changes = ReceiptLogo::changedCount();
        // From here GET /me fails, so nothing from the new shop can replace the old settings; what
        // is gone afterwards was dropped by the switch itself.
        serveMe("{}", 500);
        support::await(Session::switchShopToken("other"));
        QVERIFY(!ReceiptLogo::bytesFor(QStringLiteral("/uploads/logo-7.png")));
        QVERIFY(!PrintPrefs::current().receiptLogo);
        // With no logo set there is nothing to fetch, and ensure has to answer false.
        QVERIFY(!support::await(ReceiptLogo::ensure(PrintPrefs::current().receiptLogo)));
        QVERIFY(!Store::get(ReceiptLogo::kKey));
        // One change is announced for the drop, so a view showing the logo can learn that it has
        // gone.
        QCOMPARE(ReceiptLogo::changedCount(), changes + 1);
    }

    void branchSwitchWithFailedRefreshKeepsOldPerms() {
        Session::init();
        serveMe(R"({"id": 7, "employee": {"permissions": ["stock"]}, "shop_type": "telefon"})");
        support::await(Session::loginSuccess("t"));
        Api::onAuthExpired(std::nullopt);  // leave expiry state to be kept
        support::await(Session::loginSuccess("t"));
        serveMe("{}", 500);
        support::await(Session::switchShopToken("other"));
        QVERIFY(!Session::shop());
        // The old list stays in memory although its preference was removed. Clearing it would lift
        // the limits, because no list means that everything is allowed, until the new shop
        // answered.
        QVERIFY(Perms::can("stock"));
        QVERIFY(!Perms::can("pos"));
        QCOMPARE(session::shopType, std::optional<QString>("telefon"));
        QCOMPARE(Offline::shop(), std::nullopt);
        // The switch counts as new data even when its refresh fails, and the two sign-ins before
        // it did not raise the number.
        QCOMPARE(Session::dataVersion(), 1);
    }

    // --- language and data version ------------------------------------------

    void setLangNotifies() {
        QSignalSpy changed(&Session::instance(), &Session::changed);
        Session::setLang("ru");
        QCOMPARE(I18n::lang(), QStringLiteral("ru"));
        QCOMPARE(*Store::get("lang"), QStringLiteral("ru"));
        // An unknown language changes neither the current one nor the stored one, yet the final
        // count of 2 shows that it still sends a notification.
        Session::setLang("de");
        QCOMPARE(I18n::lang(), QStringLiteral("ru"));
        QCOMPARE(*Store::get("lang"), QStringLiteral("ru"));
        QCOMPARE(changed.count(), 2);
    }

    void bumpDataReturnsValueBefore() {
        QSignalSpy spy(&Session::instance(), &Session::dataVersionChanged);
        // Starting at 0 relies on the number being fresh for this case; the return value is the
        // number before the step, dataVersion the one after.
        QCOMPARE(Session::bumpData(), 0);
        QCOMPARE(Session::bumpData(), 1);
        QCOMPARE(Session::dataVersion(), 2);
        QCOMPARE(spy.count(), 2);
        // The signal carries the new number: the second call returns 1 and announces 2.
        QCOMPARE(spy.last().at(0).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TstSession)
#include "tst_session.moc"
