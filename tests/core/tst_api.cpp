/*
 * Checks how Api turns answers, broken connections and resets into results, ApiError fields,
 * session hooks and the offline mark, and when a stored answer steps in. Each test starts with the
 * fixture's service, sets what it answers on a path or points Api at a faulty server instead,
 * makes the call and compares the outcome. The hooks write into one event list together with the
 * test's own catch, which makes their order visible. Other tests cover helpers that need no
 * connection, such as query text, limit slots and the choice of endpoint.
 */
#include "core/api.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/models/dashboard.h"

#include <QNetworkReply>

#include "support/fault_server.h"
#include "support/api_failure.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <thread>

using support::StubReply;

namespace {

using support::failureOf;

// Answers after the given delays: the head, then the body.
class SlowServer : public QObject {
public:
    // The head goes out together with the first 5 of the 8 promised body bytes and the other 3
    // follow after bodyDelay, so the client waits once for the head and once inside the body. The
    // timers have the socket as their context and die with it. Each read starts an answer, so the
    // request has to arrive in one piece.
    SlowServer(int headDelay, int bodyDelay) : headDelay_(headDelay), bodyDelay_(bodyDelay) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                s->readAll();
                QTimer::singleShot(headDelay_, s, [this, s] {
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"a\":");
                    s->flush();
                    QTimer::singleShot(bodyDelay_, s, [s] {
                        s->write("12}");
                        s->disconnectFromHost();
                    });
                });
            });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    int headDelay_, bodyDelay_;
};

} // namespace

class TstApi : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::optional<QString> token;
    QStringList events;  // hooks and the caller's catch, in the order they happened

private slots:
    // Runs before each row. One object serves all tests, so token and events are set back here.
    // tokenGetter reads the member when it is called, so a test signs out or changes the session
    // just by changing token.
    void init() {
        QVERIFY(startHomeAndService());
        token = QStringLiteral("tok-1");
        events.clear();
        Api::tokenGetter = [this] { return token; };
        // A call without a message is logged as plain expired; a message is appended after a
        // colon. That lets the rows tell an ordinary expiry from a block that brings its own text.
        Api::onAuthExpired = [this](std::optional<QString> m) { events << (m ? "expired:" + *m : QStringLiteral("expired")); };
        Api::onDropToken = [this] { events << "drop"; };
        Api::onTermsRequired = [this] { events << "terms"; };
    }
    void cleanup() {
        stopService();
    }

    // How each kind of answer becomes a result or an error message.
    void answers_data() {
        // The rows fix an order of choice for the text: the body's message, then the translated
        // error code, then the code itself, then the gateway text for 502 and 504, and last HTTP
        // with the number. A blank 503 does not get the gateway text, and a numeric error is not
        // taken as a code. A web page sent with 200 is an error too, but one without a status.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("ctype");
        QTest::addColumn<QString>("message");   // "t:key" = that key's text
        QTest::addColumn<int>("errStatus");     // -1: none
        QTest::addColumn<QString>("code");      // empty: none
        QTest::newRow("2xx web page") << 200 << "<html></html>" << "text/html; charset=utf-8" << "t:routeMissing" << -1 << "";
        QTest::newRow("message wins") << 400 << R"({"error":"retry","message":"Server says"})" << "application/json" << "Server says" << 400 << "retry";
        QTest::newRow("translated code") << 400 << R"({"error":"retry"})" << "application/json" << "t:retry" << 400 << "retry";
        QTest::newRow("unknown code") << 500 << R"({"error":"weird_thing"})" << "application/json" << "weird_thing" << 500 << "weird_thing";
        QTest::newRow("numeric error") << 500 << R"({"error":42})" << "application/json" << "HTTP 500" << 500 << "";
        QTest::newRow("502 blank") << 502 << "" << "text/plain" << "t:gatewayError" << 502 << "";
        QTest::newRow("504 blank") << 504 << "" << "text/plain" << "t:gatewayError" << 504 << "";
        QTest::newRow("503 blank") << 503 << "" << "text/plain" << "HTTP 503" << 503 << "";
        QTest::newRow("502 with error") << 502 << R"({"error":"weird_thing"})" << "application/json" << "weird_thing" << 502 << "weird_thing";
        QTest::newRow("not json") << 500 << "oops" << "text/plain" << "HTTP 500" << 500 << "";
        QTest::newRow("json list") << 400 << "[1,2]" << "application/json" << "HTTP 400" << 400 << "";
        QTest::newRow("message number") << 422 << R"({"message":5})" << "application/json" << "5" << 422 << "";
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, ctype);
        QFETCH(QString, message);
        QFETCH(int, errStatus);
        QFETCH(QString, code);
        stub->on("POST", "/x", [=](const support::RecordedRequest&) {
            return StubReply::text(body.toStdString(), status, ctype.toStdString());
        });
        const ApiError e = failureOf(Api::post_("/x", Json{{"a", 1}}));
        const QString want = message.startsWith("t:") ? i18n::t(message.mid(2)) : message;
        QCOMPARE(e.message, want);
        QCOMPARE(e.status.value_or(-1), errStatus);
        QCOMPARE(e.code.value_or(QString()), code);
        QVERIFY(!e.offline);
        // None of these answers concerns the session, and each comes from a service that was
        // reached: no hook runs and the offline mark stays off.
        QVERIFY(events.isEmpty());
        QVERIFY(!Net::isOffline());
    }

    // Key order is kept, an empty or blank body decodes to null instead of failing, and text that
    // is not JSON comes back as a JSON string.
    void successBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("dump");  // the decoded answer as JSON text
        QTest::newRow("object") << R"({"b":2,"a":1})" << R"({"b":2,"a":1})";
        QTest::newRow("blank") << "  \n " << "null";
        QTest::newRow("empty") << "" << "null";
        QTest::newRow("plain text") << "OK" << "\"OK\"";
        QTest::newRow("list") << "[1,2.5]" << "[1,2.5]";
        QTest::newRow("bad utf8 replaced") << "\"a\xff\"" << "\"a\xef\xbf\xbd\"";
    }
    void successBodies() {
        QFETCH(QString, body);
        QFETCH(QString, dump);
        const std::string raw = body.toLatin1().toStdString();
        stub->on("GET", "/y", [raw](const support::RecordedRequest&) { return StubReply::text(raw, 200, "application/json"); });
        const Json j = support::await(Api::request("/y"));
        QCOMPARE(QString::fromStdString(j.dump()), QString::fromUtf8(dump.toLatin1()));
    }

    // The effect of a 401 or 403 depends on token and path. With a token a 401 expires the
    // session; without one, or on /auth/verify, it is an ordinary error. A blocked shop expires
    // the session with its text, but without a token or on /auth/employee it only drops the token.
    // A reason is appended after a colon. The code forbidden calls no hook, and 428 calls the
    // terms hook and keeps the service's message.
    void sessionHooks_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("hooks");
        QTest::newRow("401 with token") << "GET" << "/me" << true << 401 << R"({"error":"unauthorized"})"
                                        << "t:sessionExpired" << "expired" << QStringList{"expired"};
        QTest::newRow("401 without token") << "GET" << "/me" << false << 401 << R"({"error":"unauthorized"})"
                                           << "unauthorized" << "" << QStringList{};
        QTest::newRow("401 on sign-in") << "POST" << "/auth/verify" << true << 401 << R"({"message":"Kod notogri"})"
                                        << "Kod notogri" << "" << QStringList{};
        QTest::newRow("blocked with reason") << "GET" << "/me" << true << 403 << R"({"error":"blocked","reason":"tolov"})"
                                             << "t:shopBlocked|: tolov" << "blocked" << QStringList{"expired:t:shopBlocked|: tolov"};
        QTest::newRow("blocked without reason") << "GET" << "/me" << true << 403 << R"({"error":"blocked"})"
                                                << "t:shopBlocked" << "blocked" << QStringList{"expired:t:shopBlocked"};
        QTest::newRow("blocked without token") << "GET" << "/me" << false << 403 << R"({"error":"blocked"})"
                                               << "t:shopBlocked" << "blocked" << QStringList{"drop"};
        QTest::newRow("blocked on sign-in") << "POST" << "/auth/employee" << true << 403 << R"({"error":"blocked","reason":"x"})"
                                            << "t:shopBlocked|: x" << "blocked" << QStringList{"drop"};
        QTest::newRow("branch closed") << "GET" << "/me" << true << 403 << R"({"error":"branch_closed"})"
                                       << "t:branch_closed" << "closed" << QStringList{"expired:t:branch_closed"};
        QTest::newRow("other 403") << "GET" << "/me" << true << 403 << R"({"error":"forbidden"})"
                                   << "forbidden" << "" << QStringList{};
        QTest::newRow("terms required") << "POST" << "/sales" << true << 428 << R"({"error":"terms_required","message":"Shartlar"})"
                                        << "Shartlar" << "terms" << QStringList{"terms"};
    }
    void sessionHooks() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, flags);
        QFETCH(QStringList, hooks);
        // In expired:t:shopBlocked|: tolov the mark t: is found at 8, so the head is "expired:"
        // and the key runs up to the bar. The result is the head, the text of shopBlocked and ":
        // tolov". Without a bar the whole rest is the key.
        auto expand = [](QString s) {
            // "t:key|rest" = the key's text followed by rest
            if (!s.contains("t:")) return s;
            const int at = int(s.indexOf("t:"));
            QString head = s.left(at), rest = s.mid(at + 2);
            const int bar = int(rest.indexOf('|'));
            const QString key = bar < 0 ? rest : rest.left(bar);
            return head + i18n::t(key) + (bar < 0 ? QString() : rest.mid(bar + 1));
        };
        if (!withToken) token.reset();
        stub->on(method.toStdString(), path.toStdString(), [=](const support::RecordedRequest&) {
            return StubReply::text(body.toStdString(), status, "application/json");
        });
        QCoro::Task<Json> t = method == "GET" ? Api::request(path) : Api::post_(path, Json::object());
        ApiError e;
        // Caught by hand and not through failureOf, so that the moment of the catch lands in the
        // same list as the hooks.
        try {
            support::await(std::move(t));
            QFAIL("no error");
        } catch (const ApiError& err) {
            e = err;
            events << "caught";
        }
        QCOMPARE(e.message, expand(message));
        // All four flags are compared in each row, so a flag set in addition to the expected one
        // fails the test.
        QCOMPARE(e.sessionExpired, flags == "expired");
        QCOMPARE(e.shopBlocked, flags == "blocked");
        QCOMPARE(e.branchClosed, flags == "closed");
        QCOMPARE(e.termsRequired, flags == "terms");
        QStringList want;
        for (const QString& h : hooks) want << expand(h);
        want << "caught";  // every hook ran before the caller saw the error
        QCOMPARE(events, want);
    }

    // Three requests in order: a POST with a body, then a GET and a POST without one, both after
    // sign-out. The content type goes with the body and not with the method, and without a token
    // the authorization header is left out instead of being sent empty.
    void headers() {
        stub->onJson("POST", "/h", Json::object());
        stub->onJson("GET", "/h", Json::object());
        support::await(Api::post_("/h", Json{{"z", 1}, {"a", "b"}}));
        token.reset();
        support::await(Api::request("/h"));
        support::await(Api::post_("/h"));
        const auto reqs = stub->requests();
        QCOMPARE(reqs.size(), size_t(3));
        QCOMPARE(reqs[0].header("accept"), QString("application/json"));
        QVERIFY(reqs[0].header("user-agent").startsWith("ZelmoraApp/1.0 ("));
        QCOMPARE(reqs[0].header("content-type"), QString("application/json"));
        QCOMPARE(reqs[0].header("authorization"), QString("Bearer tok-1"));
        QCOMPARE(reqs[0].body, std::string(R"({"z":1,"a":"b"})"));  // key order kept
        QVERIFY(!reqs[1].hasHeader("authorization"));
        QVERIFY(!reqs[1].hasHeader("content-type"));
        QVERIFY(!reqs[2].hasHeader("content-type"));  // a POST without body
        QVERIFY(reqs[2].body.empty());
    }

    // A Json that holds a string is sent as its bare text. Serialising it would add quotes and
    // escapes, and the service would receive a JSON string in place of an object.
    void textBodySentAsIs() {
        stub->onJson("POST", "/raw", Json::object());
        support::await(Api::post_("/raw", Json("{\"pre\":\"encoded\"}")));
        QCOMPARE(stub->requests().at(0).body, std::string("{\"pre\":\"encoded\"}"));
    }

    // GET answers come from the cache offline and behind a failing gateway, never under /auth/.
    void cacheFallback() {
        support::await(Offline::setShop(1));
        stub->onJson("GET", "/products", Json::array({{{"id", 1}}}));
        stub->onJson("GET", "/auth/ping", Json{{"ok", true}});
        // These two successful calls give the store its chance to fill. The later steps let the
        // service fail or stop it, and show which path can still be answered.
        support::await(Api::request("/products"));
        support::await(Api::request("/auth/ping"));

        for (int st : {502, 503, 504}) {
            stub->on("GET", "/products", [st](const support::RecordedRequest&) { return StubReply::text("", st); });
            const Json j = support::await(Api::request("/products"));
            QCOMPARE(j.dump(), std::string(R"([{"id":1}])"));
        }
        // A 500 is not treated as a gateway failure, so the stored list must not hide it from the
        // caller.
        stub->on("GET", "/products", [](const support::RecordedRequest&) { return StubReply::json({{"error", "x"}}, 500); });
        QCOMPARE(failureOf(Api::request("/products")).status.value_or(0), 500);

        stub->stop();
        const Json j = support::await(Api::request("/products"));
        QCOMPARE(j.dump(), std::string(R"([{"id":1}])"));
        QVERIFY(Net::isOffline());
        // The ping was answered earlier, yet it fails now, since a path under /auth/ gets no
        // stored answer. The customers below were never fetched, so there is nothing to fall back
        // on.
        const ApiError e = failureOf(Api::request("/auth/ping"));
        QVERIFY(e.offline);
        QCOMPARE(e.message, i18n::t("netError"));
        const ApiError nothing = failureOf(Api::request("/customers"));
        QVERIFY(nothing.offline);
    }

    // An answer that arrives after the session changed belongs to the old one: it is
    // handed to its caller but never stored in the new session's cache.
    void lateAnswerNotCached() {
        support::await(Offline::setShop(1));
        stub->on("GET", "/customers", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return StubReply::json(Json::array({{{"id", 5}}}));
        });
        // The answer is held for 300 ms and the token changes after 100, so the request starts
        // under tok-1 and ends under tok-2.
        QTimer::singleShot(100, [this] { token = QStringLiteral("tok-2"); });
        QCOMPARE(support::await(Api::request("/customers")).size(), size_t(1));
        QVERIFY(!OfflineCache::get("/customers"));
        // The same delay again, but now the token is the same at start and end, so the answer is
        // stored.
        support::await(Api::request("/customers"));
        QVERIFY(OfflineCache::get("/customers"));
    }

    // maybeSent is false in the rows where no connection came about. With a FaultServer it is
    // true, even for a GET and even when the server closes at once, because the request may have
    // arrived.
    void transport_data() {
        QTest::addColumn<int>("mode");  // FaultServer::Mode, or -1 for a refused connection
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("maybeSent");
        QTest::newRow("POST refused") << -1 << "POST" << false;
        QTest::newRow("GET refused") << -1 << "GET" << false;
        QTest::newRow("POST head stalls") << int(support::FaultServer::Mode::StallBeforeHead) << "POST" << true;
        QTest::newRow("POST body stalls") << int(support::FaultServer::Mode::StallInBody) << "POST" << true;
        QTest::newRow("POST body cut") << int(support::FaultServer::Mode::CutBody) << "POST" << true;
        QTest::newRow("POST closed at once") << int(support::FaultServer::Mode::CloseAtOnce) << "POST" << true;
        QTest::newRow("GET head stalls") << int(support::FaultServer::Mode::StallBeforeHead) << "GET" << true;
        // TCP refuses multicast and broadcast addresses with "network unreachable".
        QTest::newRow("POST network unreachable") << -2 << "POST" << false;
        QTest::newRow("POST network unreachable, IPv6") << -3 << "POST" << false;
    }
    void transport() {
        QFETCH(int, mode);
        QFETCH(QString, method);
        QFETCH(bool, maybeSent);
        std::unique_ptr<support::FaultServer> fs;
        if (mode == -1) {
            Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        } else if (mode == -2) {
            Api::setBaseEndpoint(QStringLiteral("http://224.0.0.1:9"));
        } else if (mode == -3) {
            Api::setBaseEndpoint(QStringLiteral("http://[ff02::1]:9"));
        } else {
            fs = std::make_unique<support::FaultServer>(support::FaultServer::Mode(mode));
            QVERIFY(fs->start());
            Api::setBaseEndpoint(fs->base());
        }
        // request_ does not fall back to stored answers, so a GET shows its own failure here too.
        // The limit of 400 ms keeps the stalling rows short.
        const ApiError e = failureOf(Api::request_("/sales", method, method == "POST" ? std::optional<Json>(Json::object()) : std::nullopt, 400));
        QVERIFY(e.offline);
        QCOMPARE(e.maybeSent, maybeSent);
        QVERIFY(!e.status);
        QCOMPARE(e.message, method == "GET" ? i18n::t("netError") : offline::needInternetText());
        QVERIFY(Net::isOffline());
        // A write that may have arrived is never sent a second time behind our back.
        if (fs && method == "POST") QCOMPARE(fs->requestCount(), 1);
        // The next answer of any status brings the flag back.
        Api::setBaseEndpoint(stub->base());
        failureOf(Api::request("/nothing-here"));
        QVERIFY(!Net::isOffline());
    }

    // Requests still on their way when the core resets (sign-out, a branch
    // switch) end as failures at once; their waits never wake on a reply the
    // manager has taken with it, and leave no offline mark on the fresh state.
    // The waiting tasks may already be gone when the reset comes.
    void resetWhileInFlight_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("dropTasks");
        QTest::newRow("head stalls") << int(support::FaultServer::Mode::StallBeforeHead) << false;
        QTest::newRow("body stalls") << int(support::FaultServer::Mode::StallInBody) << false;
        QTest::newRow("head stalls, tasks dropped") << int(support::FaultServer::Mode::StallBeforeHead) << true;
        QTest::newRow("body stalls, tasks dropped") << int(support::FaultServer::Mode::StallInBody) << true;
    }
    void resetWhileInFlight() {
        QFETCH(int, mode);
        QFETCH(bool, dropTasks);
        support::FaultServer fs{support::FaultServer::Mode(mode)};
        QVERIFY(fs.start());
        Api::setBaseEndpoint(fs.base());
        // Shared, because the coroutines hold their own copy of the pointer and can still write to
        // it after the tasks have been dropped.
        auto outcomes = std::make_shared<QStringList>();
        // Turns each way a request can end into one word. The task and the pointer are taken by
        // value and so live in the coroutine's frame, which must not depend on the caller's locals
        // once it is suspended.
        auto watch = [](QCoro::Task<void> t, std::shared_ptr<QStringList> out) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                out->append("answered");
            } catch (const ApiError& e) {
                out->append(e.offline ? "offline" : "error");
            }
        };
        // Drops the result, so that JSON calls and downloads fit into one list of tasks. An
        // ApiError passes through to watch.
        auto asJson = [](QCoro::Task<Json> t) -> QCoro::Task<void> { co_await std::move(t); };
        auto asFile = [](QCoro::Task<std::pair<QByteArray, QString>> t) -> QCoro::Task<void> { co_await std::move(t); };
        // A short limit: a wait left behind by the reset wakes while the test still runs.
        std::vector<QCoro::Task<void>> tasks;
        tasks.push_back(watch(asJson(Api::request_("/a", "GET", std::nullopt, 400)), outcomes));
        tasks.push_back(watch(asJson(Api::request_("/b", "POST", Json::object(), 400)), outcomes));
        tasks.push_back(watch(asFile(Api::download("/c", "c.bin")), outcomes));
        // All three must have reached the server first, or the reset would meet requests that are
        // not yet in flight.
        QVERIFY(support::spinUntil([&] { return fs.requestCount() == 3; }, 3000));
        // Destroying the task objects does not stop the coroutines: three outcomes are still
        // expected after the reset.
        if (dropTasks) tasks.clear();
        Api::reset();
        Net::reset();
        QVERIFY(support::spinUntil([&] { return outcomes->size() == 3; }, 2000));
        QCOMPARE(*outcomes, QStringList({"offline", "offline", "offline"}));
        // Longer than the 400 ms limit, so a time-out left over from before the reset would fire
        // in here and could set the offline mark again.
        support::spinFor(600);
        QVERIFY(!Net::isOffline());
        // The core works again afterwards.
        Api::setBaseEndpoint(stub->base());
        stub->onJson("GET", "/after", Json{{"ok", true}});
        QCOMPARE(support::await(Api::request("/after")), (Json{{"ok", true}}));
    }

    // What a failure tells about the request: unreachable hosts and networks,
    // which the network stack reports as unknown errors, and a connect that
    // never completed prove it did not leave; failures after it was written may have reached the service.
    void failureKinds_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("requestLeft");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("notSent");
        const int unknown = int(QNetworkReply::UnknownNetworkError);
        // As long as the request had not left, each row counts as not sent, whatever the error.
        // Once it had left, the missing route still proves by its text that nothing arrived, while
        // a time-out, a closed connection or an unnamed error leaves the matter open. The time-out
        // rows carry NoError, so the flag alone tells of the time-out.
        QTest::newRow("host lookup") << int(QNetworkReply::HostNotFoundError) << "Host x not found" << false << false << true;
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "Connection refused" << false << false << true;
        QTest::newRow("network unreachable") << unknown << "Network unreachable" << false << false << true;
        QTest::newRow("host unreachable") << unknown << "Host unreachable" << false << false << true;
        QTest::newRow("no route, written already") << unknown << "No route to host" << true << false << true;
        QTest::newRow("other error before any connection") << unknown << "Something" << false << false << true;
        QTest::newRow("connect never completed in time") << int(QNetworkReply::NoError) << "" << false << true << true;
        QTest::newRow("timed out after writing") << int(QNetworkReply::NoError) << "" << true << true << false;
        QTest::newRow("closed after writing") << int(QNetworkReply::RemoteHostClosedError) << "closed" << true << false << false;
        QTest::newRow("unknown after writing") << unknown << "Something" << true << false << false;
    }
    void failureKinds() {
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(bool, requestLeft);
        QFETCH(bool, timedOut);
        QFETCH(bool, notSent);
        // failureOf_ takes the raw facts and notSent_ judges what it made of them, so the table
        // needs no network.
        QCOMPARE(Api::notSent_(Api::failureOf_(error, text, requestLeft, timedOut)), notSent);
    }

    // The stand-in answers as a real service would: no coding to a client on
    // the same machine, gzip for a body worth it elsewhere, never one refused.
    void standInEncoding_data() {
        QTest::addColumn<QString>("accept");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("loopback");
        QTest::addColumn<QString>("coding");
        // A client on the same machine gets no coding even for a large body. Elsewhere the body
        // must be large enough and gzip must be allowed: by name in any letter case, with a weight
        // above 0, or through the star. q=0 is a refusal, and an empty header allows nothing.
        QTest::newRow("loopback, large") << "gzip, deflate, br" << 8'000'000 << true << "";
        QTest::newRow("remote, large") << "gzip, deflate, br" << 8'000'000 << false << "gzip";
        QTest::newRow("remote, small") << "gzip, deflate, br" << 200 << false << "";
        QTest::newRow("remote, brotli only") << "br" << 8'000'000 << false << "";
        QTest::newRow("remote, gzip refused") << "br, gzip;q=0" << 8'000'000 << false << "";
        QTest::newRow("remote, gzip weighted") << "br;q=1.0, GZIP; q=0.5" << 8'000'000 << false << "gzip";
        QTest::newRow("remote, anything") << "*" << 8'000'000 << false << "gzip";
        QTest::newRow("remote, none asked") << "" << 8'000'000 << false << "";
    }
    void standInEncoding() {
        QFETCH(QString, accept);
        QFETCH(int, size);
        QFETCH(bool, loopback);
        QFETCH(QString, coding);
        QCOMPARE(QString::fromStdString(support::answerEncoding(accept.toStdString(), size_t(size), loopback)), coding);
    }

    // A large answer asked for with every coding reaches a client on this
    // machine as it is, and the log still shows what the client asked for.
    void standInSendsLargeAnswersPlainOnLoopback() {
        Json list = Json::array();
        // Some 35 bytes a row make about 70 KB, far above the 200 bytes that the table before
        // counts as too small to compress. A plain answer is thus not due to its size.
        for (int i = 0; i < 2000; ++i) list.push_back({{"id", i}, {"name", "Mahsulot " + std::to_string(i)}});
        stub->onJson("GET", "/products", list);
        // A bare socket lets the test choose the accept-encoding header and see the head as it was
        // sent; Qt's network manager can undo a coding by itself. The blocking waits run no event
        // loop here, so the stub has to answer from another thread.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(stub->port()));
        QVERIFY(s.waitForConnected(5000));
        s.write("GET /products HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip, deflate, br\r\n\r\n");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && s.waitForReadyRead(5000)) answer += s.readAll();
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
        QVERIFY2(head.startsWith("http/1.1 200"), head.constData());
        QVERIFY2(!head.contains("content-encoding"), head.constData());
        // A length equal to that of the plain dump shows that the body was not compressed, beyond
        // the missing header.
        QVERIFY(head.contains("content-length: " + QByteArray::number(qsizetype(list.dump().size()))));
        QCOMPARE(stub->requests().back().header("accept-encoding"), QStringLiteral("gzip, deflate, br"));
        QCOMPARE(support::await(Api::request("/products")), list);
    }

    // A success whose compressed body does not decompress is a transport
    // failure: never an empty answer, and the cached list stays.
    void brokenCompressedBody() {
        support::FaultServer fs(support::FaultServer::Mode::Raw);
        // The length is given because the fourth byte is zero: taken as C text, the array would
        // end after 3 bytes. 4 leading bytes and 34 characters make 38.
        const QByteArray garbage("\x1f\x8b\x08\x00not really gzip at all, just bytes", 38);
        fs.setRawAnswer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                        QByteArray::number(garbage.size()) + "\r\n\r\n" + garbage);
        QVERIFY(fs.start());
        // Before the shop is chosen: its background refresh must meet the same
        // broken service, or its answer from elsewhere marks the network back.
        Api::setBaseEndpoint(fs.base());
        support::await(Offline::setShop(1));
        const Json list = Json::array({{{"id", 1}}});
        OfflineCache::put("/products", list);
        // request_ shows the failure itself, while request below covers the same failure with the
        // stored list. There is no status although a 200 arrived, because the body could not be
        // read.
        const ApiError e = failureOf(Api::request_("/products"));
        QVERIFY(e.offline);
        QVERIFY(!e.status);
        QVERIFY(Net::isOffline());
        QCOMPARE(support::await(Api::request("/products")), list);
        QCOMPARE(OfflineCache::get("/products").value_or(Json()), list);
    }

    // Answers nested deeper than the parser allows are malformed: a success
    // gives its text (no stored list of lists), a refusal its status alone.
    void deepAnswers() {
        support::await(Offline::setShop(1));
        // The products table below already counts 200 levels as too deep, so 100 000 are well past
        // the limit. A parser that called itself for each level could run out of stack on such a
        // text.
        const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
        stub->on("GET", "/dashboard", [deep](const support::RecordedRequest&) { return StubReply::text(deep, 200, "application/json"); });
        stub->on("POST", "/sales", [deep](const support::RecordedRequest&) { return StubReply::text(deep, 400, "application/json"); });
        const Json answer = support::await(Api::request("/dashboard"));
        QVERIFY(answer.is_string());
        QVERIFY(!OfflineCache::get("/dashboard").value_or(Json()).is_array());
        // The answer is a text and not a map, so asMap must turn it into something the model reads
        // as empty instead of failing on it.
        QVERIFY(Dashboard(JsonView(json::asMap(answer))).dueToday().isEmpty());
        const ApiError e = failureOf(Api::request("/sales", "POST", Json::object()));
        QCOMPARE(e.status, std::optional<int>(400));
        QCOMPARE(e.message, QStringLiteral("HTTP 400"));
        QVERIFY(e.details.empty());
    }

    // A success whose body is not the list GET /products answers (a page sent
    // as text, a blank or cut body, an object, a text, a list too deep) is the
    // service-unavailable error: the stored list answers and stays stored;
    // without one the error reaches the caller.
    void productsAnswerOfAnotherKind_data() {
        // No row uses an HTML content type, which in the answers table leads to the missing-route
        // error. Here the body alone has to show that the answer is not the list.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("a page sent as text") << QByteArray("<!DOCTYPE html><html><body>Wi-Fi login</body></html>") << QByteArray("text/plain");
        QTest::newRow("a page sent as JSON") << QByteArray("<html><body>502</body></html>") << QByteArray("application/json");
        QTest::newRow("blank") << QByteArray("  ") << QByteArray("application/json");
        QTest::newRow("cut short") << QByteArray(R"([{"id": 1, "name": "Non")") << QByteArray("application/json");
        QTest::newRow("an object") << QByteArray(R"({"items": []})") << QByteArray("application/json");
        QTest::newRow("a text") << QByteArray(R"("ok")") << QByteArray("application/json");
        QTest::newRow("too deep") << QByteArray(200, '[') + QByteArray(200, ']') << QByteArray("application/json");
    }
    void productsAnswerOfAnotherKind() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        stub->on("GET", "/products", [body, type](const support::RecordedRequest&) {
            return StubReply::text(body.toStdString(), 200, type.toStdString());
        });
        support::await(Offline::setShop(1));
        // No list stored yet: the caller gets the error, nothing is stored.
        const ApiError none = failureOf(Api::products());
        // The service sent 200; the 503 is made on the client's side. It is one of the statuses
        // for which cacheFallback expects the stored list.
        QCOMPARE(none.status, std::optional<int>(503));
        QCOMPARE(none.message, i18n::t("gatewayError"));
        QVERIFY(!OfflineCache::has("/products"));

        const Json list = Json::array({{{"id", 1}, {"name", "Non"}}, {{"id", 2}, {"name", "Sut"}}});
        // Stored by hand, as this service does not give a good list. The same bad answer is now
        // covered by the two stored products, and it must not overwrite them.
        OfflineCache::put("/products", list);
        const QList<Product> got = support::await(Api::products());
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(1).name(), QStringLiteral("Sut"));
        QCOMPARE(OfflineCache::get("/products").value_or(Json()), list);
        // A search is answered from the same stored list.
        QCOMPARE(support::await(Api::products("sut")).size(), 1);
    }

    // Something did answer, so this is not offline, but a web page is no answer of the service, so
    // there is no status either.
    void htmlPageFromFaultServer() {
        support::FaultServer fs(support::FaultServer::Mode::HtmlPage);
        QVERIFY(fs.start());
        Api::setBaseEndpoint(fs.base());
        const ApiError e = failureOf(Api::request("/me"));
        QCOMPARE(e.message, i18n::t("routeMissing"));
        QVERIFY(!e.offline);
        QVERIFY(!e.status);
    }

    // The time-out bounds each of the two waits, not their sum.
    void twoWaits() {
        // Head and body each fit the timeout, together they do not; margins
        // wide enough for a loaded two-core machine.
        SlowServer slow(500, 500);
        // 500 ms for the head and 500 for the rest make 1000, more than the limit of 900. One
        // limit over the whole request would fail here.
        Api::setBaseEndpoint(slow.base());
        const Json j = support::await(Api::request_("/slow", "GET", std::nullopt, 900));
        QCOMPARE(j.dump(), std::string(R"({"a":12})"));
        // The head still comes in time, but the wait of 1800 ms inside the body is by itself
        // longer than 900.
        SlowServer slower(500, 1800);
        Api::setBaseEndpoint(slower.base());
        QVERIFY(failureOf(Api::request_("/slow", "GET", std::nullopt, 900)).offline);
    }

    void downloads() {
        stub->on("GET", "/reports/export", [](const support::RecordedRequest&) {
            StubReply r = StubReply::text("xlsx-bytes", 200, "application/octet-stream");
            // The parameter name is matched in any letter case, the value is percent-decoded as
            // UTF-8, and what follows the semicolon is not part of the file name. %202 is the
            // space %20 followed by the digit 2.
            r.headers.push_back({"Content-Disposition", "attachment; FILENAME*=UTF-8''%D0%9E%D1%82%D1%87%D1%91%D1%82%202.xlsx; x=1"});
            return r;
        });
        stub->onJson("GET", "/plain", Json::object());
        stub->onJson("GET", "/missing", Json{{"error", "Topilmadi"}}, 404);
        stub->on("GET", "/broken", [](const support::RecordedRequest&) {
            StubReply r = StubReply::text("x", 200);
            // 0xFF and 0xFE cannot occur in UTF-8, so the name is unusable and the caller's
            // fallback name is taken, as for /plain, which sends no such header.
            r.headers.push_back({"Content-Disposition", "attachment; filename*=UTF-8''%FF%FE"});
            return r;
        });
        auto [bytes, name] = support::await(Api::download("/reports/export", "report.xlsx"));
        QCOMPARE(bytes, QByteArray("xlsx-bytes"));
        QCOMPARE(name, QString::fromUtf8("Отчёт 2.xlsx"));
        QCOMPARE(support::await(Api::download("/plain", "d.bin")).second, QString("d.bin"));
        QCOMPARE(support::await(Api::download("/broken", "d.bin")).second, QString("d.bin"));
        // failureOf is given a Task<Json>, so a small coroutine wraps the download. Its co_return
        // is not reached when the download throws as expected.
        const ApiError e = failureOf([]() -> QCoro::Task<Json> { co_await Api::download("/missing", "x"); co_return Json(); }());
        QCOMPARE(e.message, QString("Topilmadi"));
        QCOMPARE(e.status.value_or(0), 404);
        QVERIFY(events.isEmpty());  // a download never calls the session hooks
        QCOMPARE(stub->requests().at(0).header("authorization"), QString("Bearer tok-1"));

        // Another host never sees the token.
        support::StubService other;
        QVERIFY(other.start());
        other.onJson("GET", "/file", Json::object());
        // A full address is fetched as given and not joined to the base endpoint. The user agent
        // still goes along, but the token is held back.
        support::await(Api::download(other.base() + "/file", "f"));
        QVERIFY(!other.requests().at(0).hasHeader("authorization"));
        QVERIFY(other.requests().at(0).header("user-agent").startsWith("ZelmoraApp/1.0"));

        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        // Nothing listens on this port, so the request never left and maybeSent stays false.
        const ApiError off = failureOf([]() -> QCoro::Task<Json> { co_await Api::download("/x", "x"); co_return Json(); }());
        QVERIFY(off.offline);
        QVERIFY(!off.maybeSent);
        QCOMPARE(off.message, i18n::t("netError"));
    }

    // Null and empty values drop out, and with nothing left there is no question mark either. A
    // space becomes a plus; other reserved characters and letters outside ASCII are
    // percent-encoded byte by byte in UTF-8, so é gives %C3%A9. The characters ~ - . _ stay. A
    // whole real loses its fraction: 5.0 is sent as 5.
    void queryStrings_data() {
        QTest::addColumn<QString>("entries");  // JSON list of [key, value]
        QTest::addColumn<QString>("qs");
        QTest::newRow("empty and null dropped") << R"([["q",""],["seller",null],["limit",30]])" << "?limit=30";
        QTest::newRow("nothing") << "[]" << "";
        QTest::newRow("order kept") << R"([["q","non 1"],["category","a&b"],["limit",60]])" << "?q=non+1&category=a%26b&limit=60";
        QTest::newRow("utf8 and reserved") << R"([["q","сыр/é~-._"]])" << "?q=%D1%81%D1%8B%D1%80%2F%C3%A9~-._";
        QTest::newRow("whole real") << R"([["d",5.0],["f",true]])" << "?d=5&f=true";
    }
    void queryStrings() {
        QFETCH(QString, entries);
        QFETCH(QString, qs);
        // A list of pairs and not an object, since the order of the parameters is part of the
        // expected text.
        QList<QPair<QString, Json>> list;
        for (const auto& e : Json::parse(entries.toStdString())) list.append({QString::fromStdString(e[0].get<std::string>()), e[1]});
        QCOMPARE(api::qs_(list), qs);
    }

    // A slot is filled from a number or from text that reads as one. If a slot cannot be filled,
    // the text is cut at the dash together with the white space before it, which leaves Summa
    // kichik. In the row with abc the slot stands before the dash and so stays as it is. Without a
    // dash, or without slots, nothing is cut.
    void limitSlots_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("want");  // {F:n} = i18n::fmt(n)
        QTest::newRow("filled") << "Kamida {min} — ko'pi {max}" << R"({"min":15000,"max":"20000"})" << "Kamida {F:15000} — ko'pi {F:20000}";
        QTest::newRow("min missing") << "Summa kichik — kamida {min}" << "{}" << "Summa kichik";
        QTest::newRow("min empty text") << "Summa kichik\n— kamida {min}" << R"({"min":""})" << "Summa kichik";
        QTest::newRow("not a number") << "A {max} — b" << R"({"max":"abc"})" << "A {max}";
        QTest::newRow("no dash, incomplete") << "A {min}" << "{}" << "A {min}";
        QTest::newRow("no slots") << "A — b" << "{}" << "A — b";
    }
    void limitSlots() {
        QFETCH(QString, text);
        QFETCH(QString, details);
        QFETCH(QString, want);
        static const QRegularExpression f("\\{F:(\\d+)\\}");
        QString expected = want;
        // Replaces one mark at a time and matches again from the start, because each replacement
        // shifts the later positions. {F:15000} becomes what i18n::fmt gives for 15000, so the
        // test does not depend on how digits are grouped.
        for (auto m = f.match(expected); m.hasMatch(); m = f.match(expected))
            expected.replace(m.capturedStart(), m.capturedLength(), i18n::fmt(m.captured(1).toDouble()));
        QCOMPARE(api::chegaraQoy_(text, Json::parse(details.toStdString())), expected);
    }

    // An id is 32 lowercase hex digits without dashes. The set drops duplicates, so a size of 200
    // means that no two ids were equal.
    void clientUid() {
        QSet<QString> seen;
        static const QRegularExpression form("^[0-9a-f]{32}$");
        for (int i = 0; i < 200; ++i) {
            const QString u = api::newClientUid();
            QVERIFY2(form.match(u).hasMatch(), qPrintable(u));
            seen.insert(u);
        }
        QCOMPARE(seen.size(), 200);
    }

    // An ApiError gives its message as it is, even when that is empty. A plain exception gives its
    // text without a leading "Exception: ", and a null pointer gives the general error text.
    void errorTexts() {
        ApiError a(QStringLiteral("Xabar"));
        std::runtime_error plain("Exception: disk full");
        std::runtime_error other("boom");
        QCOMPARE(api::errorText(&a), QString("Xabar"));
        QCOMPARE(api::errorText(&plain), QString("disk full"));
        QCOMPARE(api::errorText(&other), QString("boom"));
        QCOMPARE(api::errorText(static_cast<const std::exception*>(nullptr)), i18n::t("error"));
        QCOMPARE(api::errorText(std::make_exception_ptr(ApiError(QString()))), QString());
    }

    // The command line wins over the environment, and the environment over the default; both forms
    // of --api are tried while the variable is still set to show this. A trailing slash is
    // removed, so a path that starts with one can be appended directly. The variable belongs to
    // the whole process and must be unset before the default can show.
    void baseEndpointSetting() {
        qputenv("ZELMORA_API_BASE", "http://env.example/");
        QCOMPARE(Api::resolveBaseEndpoint({"zelmora"}), QString("http://env.example"));
        QCOMPARE(Api::resolveBaseEndpoint({"zelmora", "--api", "http://cli.example/v1/"}), QString("http://cli.example/v1"));
        QCOMPARE(Api::resolveBaseEndpoint({"zelmora", "--api=http://c2"}), QString("http://c2"));
        qunsetenv("ZELMORA_API_BASE");
        QCOMPARE(Api::resolveBaseEndpoint({"zelmora"}), Api::defaultBaseEndpoint());
        QVERIFY(Api::defaultBaseEndpoint().startsWith("https://"));
    }
};

// Gives the tests the event loop that the network calls need, without a graphical platform.
QTEST_GUILESS_MAIN(TstApi)
#include "tst_api.moc"
