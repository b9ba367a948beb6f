// The standalone stand-in service with its demo shop, as scripts/run.sh starts
// it: the owner and the employee sign in through the session and reach the
// signed-in view, and GET /me keeps answering for whoever signed in.
#include "app/root.h"
#include "core/api.h"
#include "core/api_error.h"
#include "core/models/dashboard.h"
#include "core/models/goods.h"
#include "core/models/notifications.h"
#include "core/models/sales.h"
#include "core/models/transfers.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/shop_types.h"

#include "support/api_failure.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>

// Drives the real client code against one child service process, started once and shared by the
// whole class. Before each case the client is pointed at that process and the session is
// initialised again, while whatever earlier cases stored in the service stays there. Cases sign in
// through Api and Session, or put a token straight into Api::tokenGetter, then check the answers
// and, where a ZelmoraApp is shown, the screen it switches to. QtTest runs the slots in the order
// they are declared, so a case that changes stored data must come after those that need the data
// untouched.
class TstDemoService : public QObject, public support::CleanCase {
    Q_OBJECT

    QProcess service;

    // Gives an empty name while the switch has no current widget, so a polling check simply
    // compares unequal and tries again instead of following a null pointer.
    static QString currentName(ZelmoraApp& app) {
        QWidget* w = app.rootSwitch()->current();
        return w ? w->objectName() : QString();
    }

private slots:
    // Passes port 0 and learns the real address from the service's own output, so no fixed port is
    // written into the test. A failed check here keeps QtTest from running the cases.
    void initTestCase() {
        const QString path = qEnvironmentVariable("ZELMORA_STUB_SERVICE");
        QVERIFY2(!path.isEmpty(), "ZELMORA_STUB_SERVICE is not set");
        service.start(path, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo")});
        QVERIFY(service.waitForStarted(5000));
        QVERIFY(service.waitForReadyRead(5000));
        // The address has to be in the first line on standard output. Trimming drops the line
        // ending, which would otherwise become part of the base endpoint.
        const QString line = QString::fromUtf8(service.readLine()).trimmed();
        const int at = line.indexOf(QLatin1String("http://"));
        QVERIFY2(at >= 0, qPrintable(line));
        // Keeps everything from the scheme to the end of the line: with six characters of text in
        // front, at is 6 and mid(6) is the address. The environment variable carries it to init().
        qputenv("ZELMORA_DEMO_BASE", line.mid(at).toUtf8());
    }
    void cleanupTestCase() {
        // Asks the process to quit and gives it up to five seconds, so that the QProcess member is
        // not normally destroyed with its child still running.
        service.terminate();
        service.waitForFinished(5000);
    }
    void init() {
        beginCase();
        // Set before Session::init(), so that any request made from there on goes to the child
        // service.
        Api::setBaseEndpoint(qEnvironmentVariable("ZELMORA_DEMO_BASE"));
        Session::init();
    }
    // Runs after a failed case too, because a failing QVERIFY only returns from its slot. It ends
    // the client's session but does not restart the service.
    void cleanup() {
        Session::logout();
        endCase();
    }

    // The window is built before the sign-in, so the case sees it start on the login screen and
    // then follow the session to the shell.
    void ownerSignsInByCode() {
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        QCOMPARE(currentName(app), QStringLiteral("loginScreen"));

        const QString phone = QStringLiteral("+998901234567");
        const Json otp = support::await(Api::requestOtp(phone));
        QCOMPARE(otp.value("via", std::string()), std::string("telegram"));
        QVERIFY(QString::fromStdString(otp.value("deep_link", std::string())).startsWith("https://t.me/"));
        // The wrong code is tried first on purpose: the right one must still be accepted for the
        // same phone after a refusal.
        QCOMPARE(support::failureOf(Api::verify(phone, QStringLiteral("000000"))).code, QStringLiteral("invalid_code"));

        const Json answer = support::await(Api::verify(phone, QStringLiteral("482913")));
        const QString token = QString::fromStdString(answer.value("token", std::string()));
        QVERIFY(!token.isEmpty());
        QVERIFY(answer["shop"].is_object());
        QVERIFY(!answer["shop"].value("owner_name", std::string()).empty());
        support::await(Session::loginSuccess(token, answer["shop"]));

        QVERIFY(Session::shop());
        QVERIFY(!Session::isEmployee());
        QVERIFY(!session::perms);  // the owner may do everything
        QCOMPARE(Session::shop()->s("language"), QStringLiteral("uz"));
        QVERIFY(shop_types::shopTypes().contains(Session::shop()->s("shop_type")));
        // Polled rather than compared once, since the switch may need further turns of the event
        // loop after the sign-in completes.
        QVERIFY(support::spinUntil([&] { return currentName(app) == QStringLiteral("appShell"); }));

        const auto products = support::await(Api::products());
        QVERIFY(products.size() >= 3);
        QStringList names;
        for (const auto& p : products) {
            // A missing id becomes 0 and fails this check.
            QVERIFY(p.id().value_or(0) > 0);
            // The stock also shows goods without a price or a code; the long-standing ones have both.
            if (p.id().value_or(0) <= 108) {
                QVERIFY(p.sellPrice() > 0);
                QVERIFY(p.barcode());
            }
            names << p.name();
        }
        QVERIFY(names.contains(QStringLiteral("Non")));
        QVERIFY(names.contains(QStringLiteral("Coca-Cola 1.5 l")));
        const auto found = support::await(Api::products(QStringLiteral("sut")));
        // The lower-case query has to match the capitalised name, and that product alone. The size
        // check also guards found[0], as a failed QCOMPARE leaves the slot.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].name(), QStringLiteral("Sut 1 l"));

        const auto sales = support::await(Api::sales(2));
        QCOMPARE(sales.size(), 2);
        QVERIFY(sales[0].id() > 0 && sales[0].total() > 0 && !sales[0].paymentType().isEmpty());

        // A sale the owner makes lists under the owner's filter, with no seller named.
        const Sale sold = support::await(
            Api::createSale(Json::array({{{"product_id", products[0].id().value_or(0)}, {"qty", 1}}}), "cash", "demo-owner-1"));
        // The new sale must be among the fifty rows asked for; it is then picked out by id, since
        // other sales may share its product and total.
        const auto mine = support::await(Api::sales(50, {}, QStringLiteral("owner")));
        const auto row = std::find_if(mine.begin(), mine.end(), [&](const SaleRow& r) { return r.id() == sold.id(); });
        QVERIFY(row != mine.end());
        QVERIFY(!row->sellerName() && !row->createdBy());
    }

    // A tapped transfer notice opens that transfer's card: each one the demo's inbox names is a transfer it holds.
    void inboxTransfersAreTransfersOfTheDemo() {
        const Json answer = support::await(Api::verify(QStringLiteral("+998901234567"), QStringLiteral("482913")));
        support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
        int named = 0;
        // Starts as an optional that holds a value, so the loop body runs for the first page; it
        // ends when next() returns none.
        std::optional<QString> cursor = QString();
        while (cursor) {
            const NotifPage page = support::await(Api::notifications(*cursor));
            for (const NotifItem& item : page.items()) {
                const Json& raw = item.map();
                if (raw.value("tappable", std::string()) != "transfer") continue;
                // A missing ref, a ref that is not an object and a ref without transfer_id all
                // come out as 0, which the next line skips. A ref of {"transfer_id": 7} gives 7.
                const int64_t tid = raw.contains("ref") && raw["ref"].is_object() ? raw["ref"].value("transfer_id", int64_t(0)) : 0;
                if (tid <= 0) continue;
                ++named;
                const TransferDetail detail = support::await(Api::transfer(tid));
                QCOMPARE(detail.transfer().i("id"), tid);
            }
            cursor = page.next();
        }
        // Without a minimum the case would pass on an inbox that names no transfer at all, as the
        // loop would then check nothing.
        QVERIFY(named >= 14);
    }

    // Works through the kinds of lookup answer in turn: own product, scale label, catalogue entry,
    // nothing. The code that finds nothing is later tied to a product, and the service keeps that
    // tie, so the unknown lookup has to come first.
    void kassaLooksUpAndTiesCodes() {
        const QString phone = QStringLiteral("+998901234567");
        const Json answer = support::await(Api::verify(phone, QStringLiteral("482913")));
        support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));

        const BarcodeLookup own = support::await(Api::lookupBarcode(QStringLiteral("4780000100013")));
        QVERIFY(own.product() && !own.scale());
        QCOMPARE(own.product()->name(), QStringLiteral("Non"));
        // A scale label: PLU 00014 (tomatoes), 735 g.
        const BarcodeLookup weighed = support::await(Api::lookupBarcode(QStringLiteral("2200014007355")));
        QVERIFY(weighed.scale() && weighed.product());
        QCOMPARE(weighed.scale()->plu(), QStringLiteral("00014"));
        // The label reads 22, 00014, 00735, 5: the second group is the PLU and the third the
        // grams, so 735 / 1000 = 0.735. QCOMPARE allows for rounding when it compares doubles.
        QCOMPARE(weighed.scale()->qty(), 0.735);
        QCOMPARE(weighed.product()->name(), QStringLiteral("Pomidor"));
        // Same layout and weight with PLU 99999, which belongs to no product.
        QVERIFY(!support::await(Api::lookupBarcode(QStringLiteral("2299999007351"))).product());
        const BarcodeLookup hit = support::await(Api::lookupBarcode(QStringLiteral("4870001234561")));
        QVERIFY(!hit.product() && hit.catalog());
        // The catalogue knows this code though no product of the shop carries it; searching the
        // shop's goods by the catalogue's name must still find something.
        QVERIFY(!support::await(Api::products(hit.catalog()->name())).isEmpty());
        const BarcodeLookup unknown = support::await(Api::lookupBarcode(QStringLiteral("4601234567893")));
        QVERIFY(!unknown.product() && !unknown.catalog() && !unknown.scale());
        QCOMPARE(unknown.code(), QStringLiteral("4601234567893"));
        // About thirty goods, weighed and counted.
        const auto all = support::await(Api::products());
        QVERIFY(all.size() >= 30);

        // Tied to a product, the code finds it from then on; another product cannot take it.
        const auto flour = std::find_if(all.begin(), all.end(), [](const auto& p) { return p.name() == QStringLiteral("Un (oliy nav) 2 kg"); });
        QVERIFY(flour != all.end());
        const auto other = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.id() != flour->id(); });
        // Uses the code that was unknown above, so the lookup that follows can succeed only
        // through this tie.
        support::await(Api::attachBarcode(flour->id().value_or(0), QStringLiteral("4601234567893")));
        QCOMPARE(support::await(Api::lookupBarcode(QStringLiteral("4601234567893"))).product()->name(),
                 QStringLiteral("Un (oliy nav) 2 kg"));
        QCOMPARE(support::failureOf(Api::attachBarcode(other->id().value_or(0), QStringLiteral("4601234567893"))).code,
                 QStringLiteral("barcode_taken"));

        const Dashboard today = support::await(Api::dashboard());
        QVERIFY(today.today().revenue() > 0 && today.dailyGoal() > today.today().revenue());
        // Every desk card has something to show: more rows than the cards hold, last week to compare with.
        QVERIFY(today.overdue().size() > 8);
        QVERIFY(today.lowStock().size() > 5);
        QVERIFY(!today.dueToday().isEmpty());
        QVERIFY(today.n("prev_week_revenue") > 0);
        // The size is tested first, so last() is not reached on an empty list.
        QVERIFY(today.week().size() == 7 && today.week().last().has("profit"));
        // Held in a local so that begin() and end() belong to the same list. The two checks below
        // want debts both with and without a due date.
        const QList<SupplierDebt> sup = today.supplierDue();
        QVERIFY(std::any_of(sup.begin(), sup.end(), [](const SupplierDebt& d) { return !d.dueDate(); }));
        QVERIFY(std::any_of(sup.begin(), sup.end(), [](const SupplierDebt& d) { return d.dueDate().has_value(); }));
    }

    void employeeSignsInByPin() {
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        const QString phone = QStringLiteral("+998901234567");
        // Two separate refusals: a wrong PIN at a known shop, then a PIN that is valid elsewhere
        // with a phone that has no shop.
        QCOMPARE(support::failureOf(Api::employeeLogin(phone, QStringLiteral("9999"))).code, QStringLiteral("invalid_pin"));
        QCOMPARE(support::failureOf(Api::employeeLogin(QStringLiteral("+998971112233"), QStringLiteral("1234"))).code,
                 QStringLiteral("shop_not_found"));

        const Json answer = support::await(Api::employeeLogin(phone, QStringLiteral("1234")));
        const QString token = QString::fromStdString(answer.value("token", std::string()));
        QVERIFY(!token.isEmpty());
        support::await(Session::loginSuccess(token, answer["shop"]));
        QVERIFY(support::spinUntil([&] { return currentName(app) == QStringLiteral("appShell"); }));

        // GET /me (awaited by the sign-in) answers for the employee, not the owner.
        QVERIFY(Session::isEmployee());
        QCOMPARE(Session::employee()->s("name"), QStringLiteral("Dilnoza Yusupova"));
        QVERIFY(Perms::can(QStringLiteral("pos")));
        QVERIFY(!Perms::can(QStringLiteral("settings")));
        QVERIFY(perms::navAllowed(QStringLiteral("tabKassa")));
        QVERIFY(!perms::navAllowed(QStringLiteral("navEmployees")));
        // Asks again after the sign-in: a refresh must not turn the employee's session into the
        // owner's.
        support::await(Session::refreshMe());
        QVERIFY(Session::isEmployee());

        // The employee's sale lists under that person, by name.
        const auto products = support::await(Api::products());
        QVERIFY(!products.isEmpty());
        const Sale sold = support::await(
            Api::createSale(Json::array({{{"product_id", products[0].id().value_or(0)}, {"qty", 1}}}), "cash", "demo-employee-1"));
        // The seller filter takes the employee's id as text here, where the owner's sales are
        // asked for with the word "owner".
        const QString me = QString::number(Session::employee()->i("id"));
        const auto theirs = support::await(Api::sales(50, {}, me));
        const auto row = std::find_if(theirs.begin(), theirs.end(), [&](const SaleRow& r) { return r.id() == sold.id(); });
        QVERIFY(row != theirs.end());
        QCOMPARE(row->sellerName().value_or(QString()), QStringLiteral("Dilnoza Yusupova"));
    }

    // Needs the new phone's shop still without an owner name, so it has to run before the case
    // that saves one.
    void newPhoneHasNoOwnerAndUnknownTokenIsRefused() {
        const Json otp = support::await(Api::requestOtp(QStringLiteral("+998935550011")));
        QVERIFY(!otp.contains("via"));
        QVERIFY(!otp.value("deep_link", std::string()).empty());
        const Json answer = support::await(Api::verify(QStringLiteral("+998935550011"), QStringLiteral("111111")));
        QVERIFY(answer["shop"].is_object());
        // Checked as a JSON null, because value() with a string default throws when the key is
        // present but null.
        QVERIFY(answer["shop"]["owner_name"].is_null());

        // Replaces the token source directly, without a Session sign-in, so the request carries a
        // token the service never issued.
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("made-up")); };
        const ApiError e = support::failureOf(Api::me());
        QCOMPARE(e.status, std::optional<int>(401));
    }

    // A body nested deeper than the client's parser allows is no JSON to the
    // stand-in either: a 400, and the service goes on answering.
    void deepBodyIsRefused() {
        const Json answer = support::await(Api::verify(QStringLiteral("+998901234567"), QStringLiteral("482913")));
        const QString token = QString::fromStdString(answer.value("token", std::string()));
        Api::tokenGetter = [token] { return std::optional<QString>(token); };
        // The brackets balance, 100,000 each way, so the text is well formed and only its depth
        // can be the reason for refusal.
        const std::string deep = R"({"name": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
        // A text body goes out as it is.
        const ApiError e = support::failureOf(Api::request(QStringLiteral("/me"), QStringLiteral("PATCH"), Json(deep)));
        QCOMPARE(e.status, std::optional<int>(400));
        QCOMPARE(e.code, std::optional<QString>("bad_request"));
        QVERIFY(!support::await(Api::me()).name().isEmpty());
    }

    // Runs last: it sets up the new shop for good.
    void newShopMeetsTheTermsOnceAndAnOwnerMayPostpone() {
        const Json answer = support::await(Api::verify(QStringLiteral("+998935550011"), QStringLiteral("111111")));
        const QString token = QString::fromStdString(answer.value("token", std::string()));
        Api::tokenGetter = [token] { return std::optional<QString>(token); };
        const Json body = Json::parse(R"({"name":"Yangi market","shop_type":"kiyim","owner_name":"Aziz","language":"uz"})");
        const ApiError first = support::failureOf(Api::updateMe(body));
        QCOMPARE(first.status, std::optional<int>(428));
        QVERIFY(first.termsRequired);
        QCOMPARE(first.details.value("version", std::string()), std::string("2026-12"));
        const TermsState accepted = support::await(Api::acceptTerms(QStringLiteral("2026-12"), QStringLiteral("uz")));
        QVERIFY(accepted.accepted());
        const Shop saved = support::await(Api::updateMe(body));
        QCOMPARE(saved.s("owner_name"), QStringLiteral("Aziz"));
        QCOMPARE(saved.s("shop_type"), QStringLiteral("kiyim"));

        // The owner of "Nur savdo" meets terms that do not block yet.
        const Json later = support::await(Api::verify(QStringLiteral("+998977770022"), QStringLiteral("111111")));
        const Json& terms = later["shop"]["terms"];
        // The defaults are the opposite of what is expected, so a missing key fails the comparison
        // instead of passing unnoticed.
        QCOMPARE(terms.value("blocking", true), false);
        QCOMPARE(terms.value("accepted", true), false);
        QVERIFY(!terms.value("effective_at", std::string()).empty());
    }
};

QTEST_MAIN(TstDemoService)
#include "tst_demo_service.moc"
