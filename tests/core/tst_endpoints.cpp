// Every endpoint operation against the stand-in service: the method, the path
// with its query and the raw body (key order included) that go over the wire.
#include "core/api.h"
#include "core/print_settings.h"
#include "core/storage.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QtTest>

#include <functional>

#include "endpoint_cases.h"


// Qt runs init() and cleanup() around each data row, so wire() can demand exactly one recorded
// request. The rows of wire() come from cases(), where a case names its call and the method,
// target and optional body it must produce.
class TstEndpoints : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    // The getter hands out the fixed token that wire() looks for in the authorization header. The
    // catch-all answers are registered first; the answers below, and those a test adds later,
    // count on winning over them for their own path.
    void init() {
        QVERIFY(startHomeAndService());
        Api::tokenGetter = [] { return std::optional<QString>("T"); };
        // Every path answers an empty body.
        for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            stub->on(m, "^.*", [](const support::RecordedRequest&) { return support::StubReply::text("", 200, "application/json"); });
        // Except where only an answer of one kind is an answer.
        stub->onJson("GET", "/products", Json::array());
        stub->onJson("GET", "/me", Json{{"name", "Do'kon"}});  // no id: the offline store stays where it is
    }
    void cleanup() {
        stopService();
    }

    // A row carries an index into cases() and not the case itself, so the case type needs no
    // registration with Qt to travel through a test column.
    void wire_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << int(i);
    }
    // The count of exactly one also catches a repeated request or an extra lookup. Targets are
    // compared as sent, so percent-encoding and the order of query parameters matter too.
    void wire() {
        QFETCH(int, index);
        const Case& c = cases()[size_t(index)];
        support::await(c.call());
        const auto reqs = stub->requests();
        QCOMPARE(reqs.size(), size_t(1));
        const auto& r = reqs[0];
        QCOMPARE(QString::fromStdString(r.method), QString(c.method));
        QCOMPARE(QString::fromStdString(r.target), QString(c.target));
        QCOMPARE(r.header("authorization"), QString("Bearer T"));
        // A case without a body demands both an empty body and no content-type header, so a call
        // that starts to send an empty JSON object fails here.
        if (c.body) {
            QCOMPARE(QString::fromStdString(r.body), QString(c.body));
            QCOMPARE(r.header("content-type"), QString("application/json"));
        } else {
            QVERIFY(r.body.empty());
            QVERIFY(!r.hasHeader("content-type"));
        }
    }

    // A text in a path stays one segment on the wire, whatever its dots; a text
    // that cannot be one ("." and "..") reaches no other path and fails as unknown.
    void textPathSegments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");  // as sent; empty: nothing sent
        QTest::newRow(".") << "." << "";
        QTest::newRow("..") << ".." << "";
        QTest::newRow("...") << "..." << "...";
        // The slash is escaped and the dots stay, so "../9" travels as the one segment "..%2F9"
        // and does not climb from /imei/ to another path.
        QTest::newRow("../9") << "../9" << "..%2F9";
        QTest::newRow("./") << "./" << ".%2F";
        QTest::newRow("a.b") << "a.b" << "a.b";
        // The percent sign is itself escaped to %25. Sent unescaped, "%2E%2E" would decode to ".."
        // at the other end.
        QTest::newRow("%2E%2E") << "%2E%2E" << "%252E%252E";
    }
    void textPathSegments() {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        // Each entry pairs a deferred call with "METHOD /path/" in one string, the same form that
        // is built from the recorded request below. The lambdas hold text by reference, which
        // works because they are awaited before this slot returns.
        const std::vector<std::pair<std::function<QCoro::Task<void>()>, QString>> calls{
            {run([&] { return Api::removeBarcode(9, text); }), "DELETE /products/9/barcodes/"},
            {run([&] { return Api::imeiLookup(text); }), "GET /imei/"},
        };
        for (const auto& [call, prefix] : calls) {
            // Without this the second call would find the request of the first one still in the
            // log, and both the empty check and the count of one would fail.
            stub->clearRequests();
            // Kept outside the try block so that an unexpected error and a missing one are both
            // judged below, against the same row.
            std::optional<ApiError> failed;
            try {
                support::await(call());
            } catch (const ApiError& e) {
                failed = e;
            }
            const auto reqs = stub->requests();
            if (segment.isEmpty()) {
                QVERIFY2(reqs.empty(), qPrintable(prefix + text));
                QVERIFY(failed);
                // The service cannot have sent this 404, since no request was recorded: the call
                // raises it on its own.
                QCOMPARE(failed->status, std::optional<int>(404));
            } else {
                QVERIFY(!failed);
                QCOMPARE(reqs.size(), size_t(1));
                QCOMPARE(QString::fromStdString(reqs[0].method + " " + reqs[0].target), prefix + segment);
            }
        }
    }

    // Answers of the wrong shape turn into "nothing" or an empty collection and not into an error.
    // Each answer is registered just before the call that reads it.
    void answerShapes() {
        stub->onJson("GET", "/shifts/current", Json{{"shift", nullptr}});
        QVERIFY(!support::await(Api::currentShift()).has_value());
        // The wrapper is taken off: the caller gets the inner object with id 4, not the one that
        // holds "shift".
        stub->onJson("GET", "/shifts/current", Json{{"shift", {{"id", 4}}}});
        QCOMPARE(support::await(Api::currentShift())->i("id"), 4);
        stub->onJson("POST", "/shifts/open", Json::object());
        QVERIFY(support::await(Api::openShift(1)).map().empty());
        // A customer that is a string and not an object counts as not found.
        stub->onJson("GET", "/customers/lookup", Json{{"customer", "x"}});
        QVERIFY(!support::await(Api::lookupCustomer("1")).has_value());
        // The 5 in the middle is no object and is dropped, so three elements give two customers.
        stub->onJson("GET", "/customers", Json::array({{{"id", 1}}, 5, {{"id", 2}}}));
        QCOMPARE(support::await(Api::customers()).size(), 2);
        stub->onJson("GET", "/categories", Json{{"not", "a list"}});
        QVERIFY(support::await(Api::categories()).empty());
        QVERIFY(support::await(Api::transfers("in")).is_object());  // empty body gives an empty map

        // A sale card hands its shop's receipt design to the print settings first.
        stub->onJson("GET", "/sales/77", Json{{"id", 77}, {"shop", {{"receipt_layout", "compact"}, {"receipt_logo", "/uploads/l.png"}}}});
        QCOMPARE(support::await(Api::sale(77)).i("id"), 77);
        QCOMPARE(PrintPrefs::current().receiptLayout, std::optional<QString>("compact"));
        QCOMPARE(PrintPrefs::current().receiptLogo, std::optional<QString>("/uploads/l.png"));
        // The design must reach the store as well as the object in memory.
        QVERIFY(Store::get("print_settings")->contains("compact"));
        // This shop has receipt_layout but no receipt_logo, so "other" must not replace the
        // "compact" left by sale 77.
        stub->onJson("GET", "/sales/78", Json{{"id", 78}, {"shop", {{"receipt_layout", "other"}}}});
        support::await(Api::sale(78));  // without both keys nothing changes
        QCOMPARE(PrintPrefs::current().receiptLayout, std::optional<QString>("compact"));
    }

    void paths() {
        QCOMPARE(Api::expensesExportPath("last month"), QString("/expenses/export?period=last+month"));
        QCOMPARE(Api::reportsExportPath("week"), QString("/reports/export?period=week"));
        // Given dates take the place of the period: "week" no longer appears in the query.
        QCOMPARE(Api::reportsExportPath("week", QString("2024-01-01"), QString("2024-01-07")), QString("/reports/export?from=2024-01-01&to=2024-01-07"));
        // A bound of blanks counts as absent, so the query falls back to the period. In the next
        // line one real bound is enough to drop it.
        QCOMPARE(api::reportQuery_("month", std::nullopt, QString("  ")), QString("period=month"));
        QCOMPARE(api::reportQuery_("month", std::nullopt, QString("2024-02-01")), QString("to=2024-02-01"));

        Api::setBaseEndpoint("https://api.example/v1");
        QVERIFY(!Api::imageUrl(std::nullopt));
        // A null string inside the optional is treated like no value at all.
        QVERIFY(!Api::imageUrl(QString()));
        QCOMPARE(*Api::imageUrl(QString("img/a.png")), QString("https://api.example/v1/img/a.png"));
        // A leading slash makes no difference: both spellings join to the base with a single
        // slash. The https: and data: forms below already stand alone and come back unchanged.
        QCOMPARE(*Api::imageUrl(QString("/img/a.png")), QString("https://api.example/v1/img/a.png"));
        QCOMPARE(*Api::imageUrl(QString("https://cdn/x.png")), QString("https://cdn/x.png"));
        QCOMPARE(*Api::imageUrl(QString("data:image/png;base64,AA")), QString("data:image/png;base64,AA"));
    }
};

// Runs the tests under a QCoreApplication, which gives the awaited calls an event loop without a
// display.
QTEST_GUILESS_MAIN(TstEndpoints)
#include "tst_endpoints.moc"
