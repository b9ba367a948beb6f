// The road of a code into the cart of the sale screen: look-up outcomes,
// the code-not-found sheet and its actions, tying a waiting code to the
// product picked next, and codes from a wedge scanner, against the stand-in service.
#include "core/api.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/kassa/sale_mode.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Non is the product sold by the piece. Its price of 4000 matters later: the attach reply raises
// it to 4200, which shows whether a line took its price from the list or from the reply.
const char* kNon = R"({"id": 101, "name": "Non", "barcode": "4780000100013", "sell_price": 4000, "stock": 60, "unit": "dona"})";
// The stock of 2.4 sits between the two weights the tests use: 0.735 kg can be sold, 3.0 kg
// cannot.
const char* kPomidor = R"({"id": 112, "name": "Pomidor", "sell_price": 16000, "stock": 2.4, "unit": "kg", "plu": "00014"})";
// The raw string needs its own delimiter j, because the name ends in a bracket followed by a
// quote, which would close a plain raw string early.
const char* kGuruch = R"j({"id": 104, "name": "Guruch (lazer)", "sell_price": 18000, "stock": 42.5, "unit": "kg"})j";

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json parsed(const char* text) { return *json::parse(QByteArray(text)); }

// The sale screen as the first page of the root navigator, with the toasts over it.
struct Desk : support::NoticeWindow {
    SaleMode* sale = new SaleMode;
    Desk() {
        mount(sale, 390, 800);
        support::spinFor(20);
    }
    // Null means that the sheet is not open. Tests poll this to see it come and go.
    QWidget* sheet() const { return root.findChild<QWidget*>("codeNotFoundSheet"); }
    // Lines of the active cart: product id -> quantity.
    std::map<int64_t, double> lines() const {
        // Quantities are summed per product, so two lines of one product look like one here; a
        // test that cares must also check the number of lines. A product without an id is counted
        // under 0.
        std::map<int64_t, double> out;
        for (const CartLine& l : sale->active()->lines) out[l.product.id().value_or(0)] += l.qty;
        return out;
    }
    // Returns only when the whole handling has ended, so it suits codes that open no sheet. With
    // an unknown code it would wait for a choice nobody makes.
    void handle(const QString& code) { support::await(sale->state()->_handleCode(code)); }
    // Starts the look-up without waiting: it waits on the sheet.
    void handleDetached(const QString& code) { async::detach(sale->state()->_handleCode(code), "test"); }
};

} // namespace

class TstSaleCodes : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    // The stub's handlers read these fields when a request arrives, not when they are registered,
    // so a test may set its answers after init() and before it hands over the code.
    Json lookup = Json::object();
    Json byName = Json::array();
    Json all = Json::array();
    int lookupStatus = 200;
    int attachStatus = 200;
    Json attachError = Json::object();
    int alerts = 0;

    // Counts the requests recorded so far, so a check for zero means something only after the
    // action under test has finished.
    int count(const std::string& method, const std::string& path) const {
        return int(stub->requestsTo(method, path).size());
    }

private slots:
    // Qt Test runs this before each test and each data row, all on one object, so whatever a row
    // changes in the fields has to be put back here.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        lookup = Json::object();
        byName = Json::array();
        // Three entries, but only two can be offered: the one without an id must be left out. That
        // is where the expected count of 2 in the tests comes from.
        all = Json::array({parsed(kNon), parsed(kGuruch), {{"name", "no id"}}});
        lookupStatus = attachStatus = 200;
        alerts = 0;
        // Counting replaces the sound, so a row can require exactly one alert, two, or none.
        Beep::playAlert = [this] { ++alerts; };
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}});
        // A status other than 200 replaces the look-up answer with an error whose message the
        // "server error" row expects to read in the toast.
        stub->on("GET", "/barcodes/lookup", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            if (lookupStatus != 200) return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, lookupStatus);
            return support::StubReply::json(lookup);
        });
        // One path serves two purposes: with q= in the target it is the search by name, without it
        // the full list that is offered when there is no name match.
        stub->on("GET", "/products", [this](const support::RecordedRequest& r) {
            std::lock_guard l(mu);
            return support::StubReply::json(r.target.find("q=") != std::string::npos ? byName : all);
        });
        // The pattern accepts any product number, but a successful reply is always Non, so a test
        // of a successful attach has to pick product 101.
        stub->on("POST", "^/products/\\d+/barcodes$", [this](const support::RecordedRequest& r) {
            std::lock_guard l(mu);
            if (attachStatus != 200) return support::StubReply::json(attachError, attachStatus);
            // The product as it is now: its price was raised since the list was read.
            Json now = parsed(kNon);
            now["sell_price"] = 4200;
            return support::StubReply::json(now);
        });
    }
    void cleanup() {
        // Loads still on their way finish before the next test resets the request core.
        stopService(200);
    }

    void lookupOutcomes_data() {
        QTest::addColumn<QString>("answer");     // the look-up's answer; "offline" or "500" for failures
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("byName");     // the answer to GET /products?q=
        QTest::addColumn<double>("qty");         // of the answer's product in the cart; 0 = nothing added
        QTest::addColumn<int>("alerts");
        // The prefix "t:" marks a translation key that the test resolves; a title without it, such
        // as a product name, is compared as it stands.
        QTest::addColumn<QString>("toast");      // the last toast's title
        // "=line" stands for the text the test builds from quantity, price and cart name; an empty
        // value means the subtitle is not compared.
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("attach");     // the code waiting afterwards ("" none)
        QTest::addColumn<int>("offered");        // products offered under the field
        QTest::addColumn<QString>("query");      // the name search sent ("" none)

        const QString non = QString::fromUtf8(kNon), pomidor = QString::fromUtf8(kPomidor);
        QTest::newRow("own product") << QString(R"({"code": "4780000100013", "product": %1})").arg(non) << "4780000100013"
                                     << "[]" << 1.0 << 0 << "Non" << "=line" << "" << 0 << "";
        // The weight comes from the scale part of the answer: 0.735 kg at 16000 makes 11760 in the
        // subtitle, and the search field is cleared.
        QTest::newRow("scale code, 0.735 kg") << QString(R"({"code": "2200014007355", "scale": {"plu": "00014", "qty": 0.735}, "product": %1})").arg(pomidor)
                                              << "2200014007355" << "[]" << 0.735 << 0 << "Pomidor" << "=line" << ""
                                              << 0 << "";
        // A known product with no weight is refused just like an unknown PLU. The code is not kept
        // waiting, so it cannot be tied to another product.
        QTest::newRow("scale code, quantity 0") << QString(R"({"code": "2200014000000", "scale": {"plu": "00014", "qty": 0}, "product": %1})").arg(pomidor)
                                                << "2200014000000" << "[]" << 0.0 << 1 << "t:scalePluUnknown" << "PLU 00014"
                                                << "" << 0 << "";
        QTest::newRow("scale code without product") << R"({"code": "2209999007355", "scale": {"plu": "09999", "qty": 0.735}})"
                                                    << "2209999007355" << "[]" << 0.0 << 1 << "t:scalePluUnknown"
                                                    << "PLU 09999" << "" << 0 << "";
        // The catalog's name is searched among the shop's own goods, and the one match is offered
        // instead of the full list.
        QTest::newRow("unknown, catalog hit") << R"({"code": "4870001234561", "catalog": {"name": "Guruch"}})" << "4870001234561"
                                              << QString("[%1]").arg(QString::fromUtf8(kGuruch)) << 0.0 << 1
                                              << "t:toastNotFound" << "4870001234561" << "4870001234561" << 1 << "Guruch";
        // The name search comes back empty, so the full list is offered instead: two of its three
        // entries, as one has no id.
        QTest::newRow("unknown, catalog hit matches nothing") << R"({"code": "4607001771234", "catalog": {"name": "Pepsi 1.5 l"}})"
                                                              << "4607001771234" << "[]" << 0.0 << 1 << "t:toastNotFound"
                                                              << "4607001771234" << "4607001771234" << 2 << "Pepsi 1.5 l";
        // With no code in the answer, the scanned text itself waits, leading spaces included.
        // There is no catalog name either, so no name search is sent.
        QTest::newRow("unknown, empty code: as scanned") << R"({"code": ""})" << "  4600000000017" << "[]" << 0.0 << 1
                                                         << "t:toastNotFound" << "" << "  4600000000017" << 2 << "";
        // Offline the look-up is answered from the kept goods (none kept: unknown); the goods to offer
        // cannot come, so the code waits and no sheet opens.
        QTest::newRow("offline") << "offline" << "4780000100013" << "[]" << 0.0 << 2 << "t:offlineSearch" << ""
                                 << "4780000100013" << 0 << "";
        // A failed look-up says nothing about the code, so there is no alert, nothing waits and
        // nothing is offered; the service's own message is shown.
        QTest::newRow("server error") << "500" << "4780000100013" << "[]" << 0.0 << 0 << "t:error" << "Server xatosi"
                                      << "" << 0 << "";
    }
    void lookupOutcomes() {
        QFETCH(QString, answer);
        QFETCH(QString, scanned);
        QFETCH(QString, byName);
        QFETCH(double, qty);
        QFETCH(int, alerts);
        QFETCH(QString, toast);
        QFETCH(QString, subtitle);
        QFETCH(QString, attach);
        QFETCH(int, offered);
        QFETCH(QString, query);
        {
            std::lock_guard l(mu);
            // The fetched columns byName and alerts hide the fields of the same name, hence this->
            // here and in the alert check below.
            this->byName = *json::parse(byName);
            if (answer == "500") lookupStatus = 500;
            else if (answer != "offline") lookup = *json::parse(answer);
        }
        Desk d;
        // Text is put in the field first, so that an empty field afterwards proves the handling
        // cleared it.
        d.sale->searchField()->setText("qidiruv");
        // The address changes only once the screen is up; requests from here on find nobody
        // listening.
        if (answer == "offline") Api::setBaseEndpoint("http://127.0.0.1:1");
        d.handleDetached(scanned);
        // A waiting code normally means an open sheet. Offline is the exception: the code waits,
        // but no sheet comes.
        const bool unknown = !attach.isEmpty() && answer != "offline";
        if (unknown) {
            QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        } else {
            const QString want = toast.startsWith("t:") ? i18n::t(toast.mid(2)) : toast;
            QVERIFY(support::spinUntil([&] { return d.toastTitle() == want; }));
        }
        // Leaves time for anything surplus, such as a second alert or an extra line, to turn up
        // before the checks.
        support::spinFor(50);
        // Stays null for the "offline" and "500" rows, whose answer is not JSON, and for answers
        // without a product; its fields are read only in rows that have one.
        const Json product = answer.startsWith('{') ? json::parse(answer)->value("product", Json()) : Json();
        const auto lines = d.lines();
        if (qty > 0) {
            QCOMPARE(int(lines.size()), 1);
            QCOMPARE(lines.begin()->first, product.value("id", int64_t(0)));
            // QCOMPARE allows for rounding between doubles, so 0.735 need not match to the last
            // bit.
            QCOMPARE(lines.begin()->second, qty);
            // Added: the search is over.
            QVERIFY(d.sale->searchText().isEmpty());
        } else {
            QVERIFY(lines.empty());
        }
        QCOMPARE(this->alerts, alerts);
        if (!unknown) {
            QCOMPARE(d.toastTitle(), toast.startsWith("t:") ? i18n::t(toast.mid(2)) : toast);
            if (subtitle == "=line") {
                // Quantity with unit, the price of that quantity, the cart.
                const QString unit = QString::fromStdString(product.value("unit", std::string("dona")));
                subtitle = units::qtyWithUnit(qty, unit) + " · " + i18n::fmt(product.value("sell_price", 0.0) * qty) + " · " +
                           d.sale->active()->displayName();
            }
            if (!subtitle.isEmpty()) QCOMPARE(d.toastText(), subtitle);
        }
        QCOMPARE(d.sale->attachCode().value_or(QString()), attach);
        QCOMPARE(int(d.sale->results().size()), offered);
        if (answer.contains("scale") || unknown) QVERIFY(d.sale->searchText().isEmpty());
        const auto searches = stub->requestsTo("GET", "/products");
        bool named = false;
        for (const auto& r : searches) named = named || r.target.find("q=") != std::string::npos;
        QCOMPARE(named, !query.isEmpty());
        if (!query.isEmpty()) {
            // Spaces may be sent as %20 or as a plus, and both end up as spaces here. Taking the
            // first request also requires the name search to go out before the full list is read.
            const QString sent = QUrl::fromPercentEncoding(QByteArray::fromStdString(searches.front().target)).replace('+', ' ');
            QVERIFY2(sent.contains("q=" + query), qPrintable(sent));
        }
        if (unknown) {
            // The banner shows the waiting code; the sheet goes without a choice.
            QVERIFY(d.root.findChild<QWidget*>("kassaAttachBanner"));
            // Closing the sheet without a choice is not a refusal: the code must still wait for
            // the next pick.
            d.root.pop();
            support::spinFor(50);
            QCOMPARE(d.sale->attachCode().value_or(QString()), attach);
        }
        if (answer == "offline") {
            QVERIFY(d.messenger.current() && d.messenger.current()->sticky());
            QVERIFY(!d.sheet());
        }
    }

    void sameProductTwiceIsOneLine() {
        lookup = {{"code", "4780000100013"}, {"product", parsed(kNon)}};
        Desk d;
        d.handle("4780000100013");
        d.handle("4780000100013");
        QCOMPARE(d.lines(), (std::map<int64_t, double>{{101, 2.0}}));
        // lines() would add up two separate lines to 2.0 as well, so the single line is checked on
        // the cart itself.
        QCOMPARE(d.sale->active()->lines.size(), 1);
        // Loading the carts again shows that the second scan also reached the stored copy, not
        // just the screen.
        QCOMPARE(Carts::load().active()->lines.first().qty, 2.0);
    }

    // Each answer of the attach shows its own notice before the add's own: tied, taken by
    // another product, or failed with the service's words; the product is added in every case.
    void pickAttachesThenAdds_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<double>("price");  // of the line: the answer's product when it came with one
        QTest::newRow("attached") << 200 << "" << "ok" << i18n::t("barcodeAttached", {{"name", "Non"}}) << "4600000000017"
                                  << 4200.0;
        // The stub sends the same message as in the next row, yet here the title has to stand
        // alone; only the general failure shows the service's words.
        QTest::newRow("taken by another product: still added")
            << 409 << "barcode_taken" << "bad" << i18n::t("barcodeTaken") << "" << 4000.0;
        QTest::newRow("other failure: added, code forgotten")
            << 500 << "server_error" << "bad" << i18n::t("barcodeNotAttached") << "Kod saqlanmadi" << 4000.0;
    }
    void pickAttachesThenAdds() {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, tone);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(double, price);
        attachStatus = status;
        attachError = {{"error", error.toStdString()}, {"message", "Kod saqlanmadi"}};
        lookup = {{"code", "4600000000017"}};
        Desk d;
        support::ToastLog log(&d.root);
        d.handleDetached("4600000000017");
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        // "Search": the offered products stay; the pick ties the code to it.
        static_cast<DsTappable*>(d.root.findChild<QWidget*>("codeNotFoundSearch"))->tap();
        QVERIFY(support::spinUntil([&] { return d.sheet() == nullptr; }));
        QCOMPARE(d.sale->results().size(), 2);
        auto* pick = d.root.findChild<DsTappable*>("kassaResult-101");
        QVERIFY(pick);
        // Drops the toasts of the scan, so index 0 is the first notice caused by the pick.
        log.shown.clear();
        pick->tap();
        // The add comes after the attach has been answered, so once a line exists the POST is
        // already recorded and can be read without waiting.
        QVERIFY(support::spinUntil([&] { return !d.lines().empty(); }));
        const auto posts = stub->requestsTo("POST", "/products/101/barcodes");
        QCOMPARE(int(posts.size()), 1);
        QCOMPARE(posts.front().json(), Json({{"barcode", "4600000000017"}}));
        QCOMPARE(d.lines(), (std::map<int64_t, double>{{101, 1.0}}));
        QVERIFY(!d.sale->attachCode());
        QVERIFY(d.sale->results().isEmpty());
        QVERIFY(support::spinUntil([&] { return log.shown.size() >= 2; }));
        // The wait above ends at two or more; this makes it exactly two, the attach notice and
        // then the add's.
        QCOMPARE(log.shown.size(), 2);
        QCOMPARE(log.shown[0].tone, tone);
        QCOMPARE(log.shown[0].title, title);
        QCOMPARE(log.shown[0].subtitle, subtitle);
        QCOMPARE(log.shown[1].tone, QString("ok"));
        QCOMPARE(log.shown[1].title, QString("Non"));
        QCOMPARE(log.shown[1].subtitle, units::qtyWithUnit(1, "dona") + " · " + i18n::fmt(price) + " · " + d.sale->active()->displayName());
        QVERIFY(!d.root.findChild<QWidget*>("kassaAttachBanner"));
        // The attach answer is the product as it is now: the line charges its price.
        QCOMPARE(carts::cartTotal(*d.sale->active()), int64_t(price));
    }

    void waitingCodeIsDroppedWithoutRequest_data() {
        QTest::addColumn<bool>("closeBanner");
        QTest::newRow("a known product scanned meanwhile") << false;
        QTest::newRow("the banner closed") << true;
    }
    void waitingCodeIsDroppedWithoutRequest() {
        QFETCH(bool, closeBanner);
        Desk d;
        // The state is set directly, without a scan, so no sheet opens and the test starts with a
        // code already waiting.
        d.sale->state()->setAttachCode_(QString("4600000000017"));
        d.sale->state()->setResults_({Product(parsed(kGuruch))});
        if (closeBanner) {
            auto* close = d.root.findChild<DsTappable*>("kassaAttachClose");
            QVERIFY(close);
            close->tap();
            // Checked right after the tap, with no spinning: closing the banner must forget the
            // code at once, before the product below is picked.
            QVERIFY(!d.sale->attachCode());
            d.root.findChild<DsTappable*>("kassaResult-104")->tap();
        } else {
            lookup = {{"code", "4780000100013"}, {"product", parsed(kNon)}};
            d.handle("4780000100013");
        }
        QVERIFY(support::spinUntil([&] { return !d.lines().empty(); }));
        QVERIFY(!d.sale->attachCode());
        // Covers both products that could have received the code. The line is already in the cart,
        // and an attach would have been sent before it.
        QCOMPARE(count("POST", "/products/101/barcodes") + count("POST", "/products/104/barcodes"), 0);
    }

    void sheetActions_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("intake") << "codeNotFoundIntake";
        QTest::newRow("rescan") << "codeNotFoundRescan";
    }
    void sheetActions() {
        QFETCH(QString, button);
        lookup = {{"code", "4600000000017"}};
        Desk d;
        d.handleDetached("4600000000017");
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        auto* b = d.root.findChild<DsTappable*>(button);
        QVERIFY(b);
        b->tap();
        QVERIFY(support::spinUntil([&] { return d.sheet() == nullptr; }));
        // Both actions give up the waiting code, unlike "Search" or closing the sheet, which keep
        // it for the next pick.
        QVERIFY(!d.sale->attachCode());
        if (button == "codeNotFoundIntake") {
            // The code is not lost on the way to intake: the shell carries it along with the
            // requested view.
            QCOMPARE(Shell::instance().requestedView, QString("intake"));
            QCOMPARE(Shell::instance().code, std::optional<QString>("4600000000017"));
        } else {
            QVERIFY(d.sale->results().isEmpty());
            QVERIFY(support::spinUntil([&] { return d.root.findChild<scanner::ScanBarcodeDialog*>(); }));
            // Closes the scanner dialog that the rescan opened, so it does not stay open past the
            // test.
            d.root.findChild<scanner::ScanBarcodeDialog*>()->reject();
        }
    }

    void noIntakeButtonWithoutThePermission() {
        Json shop{{"id", 7}, {"employee", {{"id", 3}, {"permissions", Json::array({"pos"})}}}};
        stub->onJson("GET", "/me", shop);
        // Logging in comes before the screen is built, so the sheet is made under an employee who
        // has only the "pos" permission.
        support::await(Session::loginSuccess("tok", shop));
        lookup = {{"code", "4600000000017"}};
        Desk d;
        d.handleDetached("4600000000017");
        QVERIFY(support::spinUntil([&] { return d.sheet() != nullptr; }));
        QVERIFY(!d.root.findChild<QWidget*>("codeNotFoundIntake"));
        QVERIFY(d.root.findChild<QWidget*>("codeNotFoundSearch"));
        QVERIFY(d.root.findChild<QWidget*>("codeNotFoundRescan"));
        // Closes the sheet, on which the detached look-up is still waiting.
        d.root.pop();
    }

    // 3.0 kg is asked for and 2.4 kg is in stock. The line is refused whole, not cut down to what
    // is left.
    void notEnoughStockRefusesTheLine() {
        lookup = {{"code", "2200014030005"}, {"scale", {{"plu", "00014"}, {"qty", 3.0}}}, {"product", parsed(kPomidor)}};
        Desk d;
        d.handle("2200014030005");
        QVERIFY(d.lines().empty());
        support::spinFor(50);
        QCOMPARE(d.toastTitle(), QString("Pomidor"));
        // Only the start is compared, so the text may go on after the translated words.
        QVERIFY(d.toastText().startsWith(i18n::t("stockShort")));
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstSaleCodes)
#include "tst_sale_codes.moc"
