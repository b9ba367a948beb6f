/*
 * Checks the event reader on its own, then the whole stream over local connections. The reader
 * tests feed bytes to an SseReader in chosen pieces and compare the maps it appends. The stream
 * tests point Api at a local server, open an AiStream, let the server answer, refuse, break off or
 * fall silent, and collect maps and error through drain. Scripted sends its bytes step by step and
 * must have seen the request before it can write. The stall tests move a manual clock, so that
 * minutes pass at once.
 */
#include "core/ai_stream.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "support/json_metatype.h"
#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// A recorded answer: every kind of event the reader meets, with CR LF and LF
// line ends, multi-byte text, and an unfinished event at the end.
const QByteArray kRecorded =
    "data: {\"type\":\"status\",\"text\":\"Qidirilmoqda\xE2\x80\xA6\"}\r\n\r\n"
    ": keep-alive\r\n\r\n"
    "event: ping\r\ndata: {\"type\":\"text\",\"text\":\"named\"}\r\n\r\n"
    "id: 7\ndata: {\"type\":\"text\",\"text\":\"with id\"}\n\n"
    "data: {\"type\":\"text\",\"text\":\"\xD0\xA1\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xBC \xF0\x9F\x91\x8B\"}\n\n"
    "data: [1,2]\r\n\r\n"
    "data: 42\n\n"
    "data: {\"a\":1}\ndata: {\"b\":2}\n\n"
    "data: not json\n\n"
    "\r\n\r\n"
    "data:{\"type\":\"draft\",\"n\":3}\r\r\n\r\n"
    "data: {\"type\":\"text\",\"text\":\"tail\"}";

// Five maps are expected from kRecorded. The comment, the named event, the one with an id and the
// unfinished tail give nothing. Of the four blocks between the greeting and the draft, two give an
// empty object and two give nothing. The draft gets through without a space after its colon and
// with an extra CR at its line end.
std::vector<Json> recordedEvents() {
    return {
        Json::parse("{\"type\":\"status\",\"text\":\"Qidirilmoqda\xE2\x80\xA6\"}"),
        Json::parse("{\"type\":\"text\",\"text\":\"\xD0\xA1\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xBC \xF0\x9F\x91\x8B\"}"),
        Json::object(),
        Json::object(),
        Json::parse("{\"type\":\"draft\",\"n\":3}"),
    };
}

QString dump(const std::vector<Json>& v) {
    Json a = Json::array();
    for (const Json& j : v) a.push_back(j);
    return QString::fromStdString(a.dump());
}

struct Drained {
    std::vector<Json> maps;
    std::optional<ApiError> error;
};

// Calls next until it gives an empty optional or throws; the maps gathered before an ApiError are
// kept. After the empty optional the stream pointer is not touched again, so the stream may be
// destroyed while this waits in next.
QCoro::Task<Drained> drainTask(AiStream* s) {
    Drained d;
    try {
        while (auto m = co_await s->next()) d.maps.push_back(std::move(*m));
    } catch (const ApiError& e) {
        d.error = e;
    }
    co_return d;
}

Drained drain(AiStream& s, int ms = 10000) { return support::await(drainTask(&s), ms); }

// A server whose every byte the test sends by hand, when it wants.
class Scripted : public QObject {
public:
    // Port 0 lets the system pick a free port, which base() then reports. The request is gathered
    // across reads, as its head and body may arrive apart.
    Scripted() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            sock_ = server_.nextPendingConnection();
            connect(sock_, &QTcpSocket::readyRead, this, [this] { request_ += sock_->readAll(); });
            connect(sock_, &QTcpSocket::disconnected, this, [this] { gone_ = true; });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Waits for the end of the head and for a key of the body. Until a client has connected sock_
    // is null, so send and close must come after this.
    bool waitRequest() {
        return support::spinUntil([this] { return request_.contains("\r\n\r\n") && request_.contains("new_chat"); }, 5000);
    }
    void send(const QByteArray& bytes) {
        sock_->write(bytes);
        sock_->flush();
        support::spinFor(30);  // let it arrive as a chunk of its own
    }
    // extra holds whole header lines, each with its own CR LF, because the empty line that ends
    // the head follows it directly.
    void head(const QByteArray& extra = {}) {
        send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" + extra + "\r\n");
    }
    void close() { sock_->disconnectFromHost(); }
    // Shows that the client hung up only in tests that do not call close() themselves, because
    // gone_ is set whichever side ends the connection.
    bool clientGone() { return support::spinUntil([this] { return gone_; }, 5000); }

private:
    QTcpServer server_;
    QPointer<QTcpSocket> sock_;
    QByteArray request_;
    bool gone_ = false;
};

} // namespace

class TstAiStream : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home_;

private slots:
    // Runs before each test row. The stall check works in real time even when the clock is moved
    // by hand; at 10 ms, a spin of 60 ms leaves room for several checks.
    void init() {
        home_ = std::make_unique<support::TempHome>();
        AiStream::setStallCheckMs(10);
    }
    void cleanup() {
        AiStream::setStallCheckMs(0);
        home_.reset();
    }

    // The cuts fall inside multi-byte letters, between CR and LF and inside field names, so the
    // reader must carry unfinished text and line ends from one call to the next.
    void everySplitOfARecordedStreamGivesTheSameEvents() {
        const QString expected = dump(recordedEvents());
        {
            SseReader r;
            std::vector<Json> out;
            QVERIFY(r.feed(kRecorded, out));
            QCOMPARE(dump(out), expected);
        }
        // Both ends are included: at 0 and at the full size one of the two pieces is empty, and
        // feeding nothing must succeed too.
        for (int i = 0; i <= kRecorded.size(); ++i) {
            SseReader r;
            std::vector<Json> out;
            QVERIFY(r.feed(kRecorded.left(i), out));
            QVERIFY(r.feed(kRecorded.mid(i), out));
            QVERIFY2(dump(out) == expected, qPrintable(QStringLiteral("split at %1: %2").arg(i).arg(dump(out))));
        }
        SseReader r;
        std::vector<Json> out;
        for (char c : kRecorded) QVERIFY(r.feed(QByteArray(1, c), out));
        QCOMPARE(dump(out), expected);
    }

    // The lone CR may be half of a CR LF pair, so nothing comes out until the LF arrives with the
    // next piece. out is only appended to, so the last check sees both events.
    void anEventIsDeliveredWhenItsEmptyLineArrives() {
        SseReader r;
        std::vector<Json> out;
        QVERIFY(r.feed("data: {\"n\":1}\r\n", out));
        QVERIFY(out.empty());
        QVERIFY(r.feed("\r", out));
        QVERIFY(out.empty());
        QVERIFY(r.feed("\ndata: {\"n\":2}\n\n", out));
        QCOMPARE(dump(out), QStringLiteral("[{\"n\":1},{\"n\":2}]"));
    }

    void malformedUtf8IsAReadFailure() {
        SseReader r;
        std::vector<Json> out;
        // 0xC3 opens a two-byte character, but 0x28 is not a continuation byte. feed returns false
        // instead of putting in a replacement character.
        QVERIFY(!r.feed("data: {\"t\":\"\xC3\x28\"}\n\n", out));
    }

    void anEventPastTheLimitEndsTheReader() {
        // The text around the x run takes 14 characters, 12 before it and 2 after, so 50 x make
        // exactly 64.
        const QByteArray atLimit = "data: {\"t\":\"" + QByteArray(64 - 14, 'x') + "\"}";
        QCOMPARE(atLimit.size(), 64);
        SseReader r(64);
        std::vector<Json> out;
        // At the limit, in pieces: still an event.
        QVERIFY(r.feed(atLimit.left(30), out));
        QVERIFY(r.feed(atLimit.mid(30), out));
        QVERIFY(r.feed("\n\n", out));
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(r.failure(), SseReader::Failure::None);
        // One character more, never closed: the reader gives up and stays failed.
        QVERIFY(r.feed(atLimit.left(40), out));
        // 40 held characters and 25 new ones make 65. The finished event of 64 no longer counts,
        // otherwise the 40 alone would have failed.
        QVERIFY(!r.feed(atLimit.mid(40) + "y", out));
        QCOMPARE(r.failure(), SseReader::Failure::TooLarge);
        QVERIFY(!r.feed("\n\n", out));
        QCOMPARE(out.size(), size_t(1));
    }

    void anOverlongEventEndsTheStream() {
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());
        srv.head();
        srv.send("data: {\"t\":\"a\"}\n\n");
        srv.send("data: {\"t\":\"");
        const QByteArray piece(256 * 1024, 'x');
        // Sends until the total is past the limit, or stops earlier once the client has given up.
        // The event is never closed by an empty line, so its size is what ends the stream.
        for (qsizetype sent = 0; sent <= SseReader::kMaxEventChars && !s->isFinished(); sent += piece.size()) srv.send(piece);
        QVERIFY(support::spinUntil([&] { return s->isFinished(); }));
        const Drained d = drain(*s);
        QCOMPARE(dump(d.maps), QStringLiteral("[{\"t\":\"a\"}]"));
        QVERIFY(d.error);
        QCOMPARE(d.error->message, i18n::t("aiTooLong"));
        QVERIFY(!d.error->offline);
        QVERIFY(srv.clientGone());
    }

    // The body is compared as text, so the key order is fixed too. Arguments left empty leave
    // their key out instead of sending null.
    void streamsMapsFromTheService_data() {
        QTest::addColumn<bool>("withChat");
        QTest::addColumn<bool>("withImages");
        QTest::addColumn<QString>("body");
        QTest::newRow("question only") << false << false << R"({"question":"Bugun nima sotildi?","new_chat":true})";
        QTest::newRow("chat and photos")
            << true << true
            << R"({"question":"Bugun nima sotildi?","images":["data:image/jpeg;base64,AAA="],"chat_id":42,"new_chat":true})";
    }
    void streamsMapsFromTheService() {
        QFETCH(bool, withChat);
        QFETCH(bool, withImages);
        QFETCH(QString, body);
        support::StubService svc;
        QVERIFY(svc.start());
        svc.on("POST", "/ai/stream", [](const support::RecordedRequest&) {
            return support::StubReply::text(kRecorded.toStdString(), 200, "text/event-stream");
        });
        Api::setBaseEndpoint(svc.base());
        Api::tokenGetter = [] { return std::optional<QString>("tok-1"); };
        // Set first, so that the check after reading proves that the answer cleared the mark.
        Net::markOffline();

        auto s = AiStream::open("Bugun nima sotildi?", withChat ? std::optional<int64_t>(42) : std::nullopt,
                                withImages ? std::optional<QStringList>(QStringList{"data:image/jpeg;base64,AAA="}) : std::nullopt,
                                true);
        // Nobody reads until the answer is complete: the maps wait.
        QVERIFY(support::spinUntil([&] { return s->isFinished(); }));
        // Finished means that nothing more will arrive, not that everything was read: the five
        // maps still wait for next.
        QCOMPARE(s->pendingCount(), 5);
        const Drained d = drain(*s);
        QVERIFY(!d.error);
        QCOMPARE(dump(d.maps), dump(recordedEvents()));
        QVERIFY(!Net::isOffline());

        const auto reqs = svc.requestsTo("POST", "/ai/stream");
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(reqs[0].body), body);
        QCOMPARE(reqs[0].header("content-type"), QStringLiteral("application/json"));
        QCOMPARE(reqs[0].header("accept"), QStringLiteral("application/json"));
        QCOMPARE(reqs[0].header("authorization"), QStringLiteral("Bearer tok-1"));
        QVERIFY(reqs[0].header("user-agent").startsWith("ZelmoraApp/1.0"));
    }

    // The service's own message is used unless it is missing or blank; then the gateway text
    // stands in, even if a code came along. details keeps a body that is a JSON object and is an
    // empty object for a web page or a list.
    void refusedAnswersBecomeErrors_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");  // "<gateway>" for t("gatewayError")
        QTest::addColumn<QString>("code");     // "" for none
        QTest::addColumn<QString>("details");
        QTest::newRow("daily limit") << 429 << R"({"error":"daily_limit","message":"Kunlik limit tugadi"})"
                                     << "Kunlik limit tugadi" << "daily_limit"
                                     << R"({"error":"daily_limit","message":"Kunlik limit tugadi"})";
        QTest::newRow("switched off, no message") << 403 << R"({"error":"ai_disabled"})" << "<gateway>" << "ai_disabled"
                                                  << R"({"error":"ai_disabled"})";
        QTest::newRow("web page") << 500 << "<html>oops</html>" << "<gateway>" << "" << "{}";
        QTest::newRow("blank message, empty code") << 400 << R"({"error":"","message":"  "})" << "<gateway>" << ""
                                                   << R"({"error":"","message":"  "})";
        QTest::newRow("not an object") << 502 << "[1,2]" << "<gateway>" << "" << "{}";
    }
    // The refusal surfaces from the first call of next, so no map comes out. Even a 500 shows that
    // the service was reached, so the network is not marked offline.
    void refusedAnswersBecomeErrors() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QString, details);
        support::StubService svc;
        QVERIFY(svc.start());
        svc.on("POST", "/ai/stream", [&](const support::RecordedRequest&) {
            return support::StubReply::text(body.toStdString(), status, "application/json");
        });
        Api::setBaseEndpoint(svc.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, false);
        const Drained d = drain(*s);
        QVERIFY(d.maps.empty());
        QVERIFY(d.error);
        QCOMPARE(d.error->message, message == "<gateway>" ? i18n::t("gatewayError") : message);
        QCOMPARE(d.error->status, std::optional<int>(status));
        QCOMPARE(d.error->code.value_or(QString()), code);
        QCOMPARE(QString::fromStdString(d.error->details.dump()), details);
        QVERIFY(!d.error->offline);
        QVERIFY(!Net::isOffline());
    }

    // A refused connection proves that the request never left: maybeSent is false and there is no
    // status. Unlike a refusal by the service, this marks the network offline.
    void unreachableServiceIsOffline() {
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        const Drained d = drain(*s);
        QVERIFY(d.error);
        QCOMPARE(d.error->message, offline::needInternetText());
        QVERIFY(d.error->offline);
        QVERIFY(!d.error->maybeSent);
        QVERIFY(!d.error->status);
        QVERIFY(Net::isOffline());
    }

    // The head has no Content-Length and announces the close, so closing is the normal end of the
    // body. The event still open at that point is dropped without an error.
    void splitBytesOverTheNetwork() {
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());
        srv.head("Connection: close\r\n");
        // "Салом": its second letter split between two packets, and the CR LF
        // pairs of the closing empty line split as well.
        srv.send("data: {\"t\":\"\xD0\xA1\xD0");
        srv.send("\xB0\xD0\xBB\xD0\xBE\xD0\xBC\"}\r");
        srv.send("\n\r");
        srv.send("\n");
        srv.send("data: {\"t\":\"unfinished\"}");
        srv.close();
        const Drained d = drain(*s);
        QVERIFY(!d.error);
        QCOMPARE(dump(d.maps), QString::fromUtf8("[{\"t\":\"Салом\"}]"));
    }

    void brokenReadsEndWithNetLost_data() {
        QTest::addColumn<QByteArray>("bytes");  // after one good event
        QTest::newRow("connection cut mid-body") << QByteArray("data: {\"t\"");
        QTest::newRow("malformed text") << QByteArray("data: {\"t\":\"\xFF\xFE\"}\n\n");
    }
    // The promised 5000 bytes never come, so closing counts as a cut and not as the end of the
    // body. The malformed row fails because 0xFF and 0xFE cannot occur in UTF-8.
    void brokenReadsEndWithNetLost() {
        QFETCH(QByteArray, bytes);
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());
        srv.head("Content-Length: 5000\r\n");
        srv.send("data: {\"t\":\"a\"}\n\n");
        srv.send(bytes);
        srv.close();
        const Drained d = drain(*s);
        QCOMPARE(dump(d.maps), QStringLiteral("[{\"t\":\"a\"}]"));  // what came before stays
        QVERIFY(d.error);
        QCOMPARE(d.error->message, i18n::t("aiNetLost"));
        QVERIFY(!d.error->offline);
    }

    // The limit before the first chunk is 180 s: 100 000 and 79 999 ms leave the stream open, one
    // more millisecond ends it. Had the head started the wait afresh, about 100 s would still be
    // left.
    void silenceBeforeTheFirstChunkStalls() {
        support::ManualClock clock;
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());
        clock.advance(100'000);
        srv.head();  // the head alone does not re-arm the timer
        clock.advance(79'999);
        support::spinFor(60);
        QVERIFY(!s->isFinished());
        clock.advance(1);
        QVERIFY(support::spinUntil([&] { return s->isFinished(); }));
        const Drained d = drain(*s);
        QVERIFY(d.error);
        QCOMPARE(d.error->message, i18n::t("aiStalled"));
        QVERIFY(!d.error->offline);
        QVERIFY(srv.clientGone());  // the connection is dropped
    }

    // After a chunk the limit is 90 s. The two waits of 89 999 ms add up to 179 998 without a
    // stall, because the second chunk restarts the count; the next millisecond makes 90 000 since
    // that chunk.
    void silenceAfterAChunkStalls() {
        support::ManualClock clock;
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());
        srv.head();
        srv.send("data: {\"n\":1}\n\n");
        clock.advance(89'999);
        support::spinFor(60);
        srv.send("data: {\"n\":2}\n\n");  // each chunk allows 90 s more
        clock.advance(89'999);
        support::spinFor(60);
        QVERIFY(!s->isFinished());
        clock.advance(1);
        QVERIFY(support::spinUntil([&] { return s->isFinished(); }));
        const Drained d = drain(*s);
        QCOMPARE(dump(d.maps), QStringLiteral("[{\"n\":1},{\"n\":2}]"));
        QVERIFY(d.error);
        QCOMPARE(d.error->message, i18n::t("aiStalled"));
        QVERIFY(srv.clientGone());
    }

    // The first event has had time to arrive but nobody has read it, and cancel throws it away.
    // Reading again after the end gives the same quiet end.
    void cancelEndsQuietlyAndDropsTheConnection() {
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());  // still being answered
        srv.head();
        srv.send("data: {\"n\":1}\n\n");
        s->cancel();
        const Drained d = drain(*s);
        QVERIFY(!d.error);
        QVERIFY(d.maps.empty());
        QVERIFY(srv.clientGone());
        srv.send("data: {\"n\":2}\n\n");  // late bytes change nothing
        QVERIFY(!drain(*s).error);
    }

    // Without the cancel this is the offline case of unreachableServiceIsOffline. With it, the
    // refusal must neither raise an error nor touch the network mark.
    void cancelBeforeTheRequestIsOutGivesNoError() {
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        s->cancel();
        support::spinFor(100);  // the refused connection comes too late to count
        const Drained d = drain(*s);
        QVERIFY(!d.error);
        QVERIFY(!Net::isOffline());
    }

    // A reader suspended in next must be woken with a normal end when its stream goes away; a wait
    // left behind would hold its coroutine for good.
    void destroyingTheStreamWakesItsReader() {
        Scripted srv;
        Api::setBaseEndpoint(srv.base());
        auto s = AiStream::open("savol", std::nullopt, std::nullopt, true);
        QVERIFY(srv.waitRequest());
        auto st = std::make_shared<std::optional<Drained>>();
        auto reader = [](AiStream* stream, std::shared_ptr<std::optional<Drained>> out) -> QCoro::Task<void> {
            *out = co_await drainTask(stream);
        };
        auto task = reader(s.get(), st);
        support::spinFor(30);
        // The reader has to be still waiting before reset(), or the test would show nothing.
        QVERIFY(!*st);
        s.reset();
        QVERIFY(support::spinUntil([&] { return st->has_value(); }));
        QVERIFY(!(*st)->error);
        QVERIFY(srv.clientGone());
    }
};

QTEST_MAIN(TstAiStream)
#include "tst_ai_stream.moc"
