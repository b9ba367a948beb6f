// The intake form's state without its widgets: the code look-up that only the
// newest code may answer, the name matches after their pause, the shop's
// categories, a fresh code, and answers that arrive after the form went.
#include "core/api.h"
#include "core/session.h"
#include "screens/intake/intake_state.h"

#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void stateShop(const char* type) {
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}, {"require_barcode", false}});
}

Json lookupOf(const char* name) {
    return Json{{"valid", true}, {"product", {{"id", 7}, {"name", name}, {"unit", "dona"}, {"sell_price", 9000}}}};
}

QString codeIn(const support::RecordedRequest& r) {
    const auto q = r.target.find('?');
    return QUrlQuery(QString::fromStdString(q == std::string::npos ? std::string() : r.target.substr(q + 1)))
        .queryItemValue(QStringLiteral("code"));
}

} // namespace

class TstIntakeState : public QObject, support::ServiceFixture {
    Q_OBJECT

    bool settled(const IntakeState& st) {
        return support::spinUntil([&] { return st.inFlight() == 0; });
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        stateShop("oziq");
    }
    void cleanup() { stopService(50); }

    // Only the look-up begun last is answered, whichever of the answers comes first.
    void lookupAnswersOnlyTheNewest_data() {
        QTest::addColumn<bool>("newerFetched");
        QTest::newRow("a newer code asked for") << true;
        QTest::newRow("a newer code too short to ask for") << false;
    }
    void lookupAnswersOnlyTheNewest() {
        QFETCH(bool, newerFetched);
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/barcodes/lookup", [release](const support::RecordedRequest& r) {
            if (codeIn(r) == QLatin1String("4780000000017")) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!*release && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return support::StubReply::json(lookupOf("Eski tovar"));
            }
            return support::StubReply::json(lookupOf("Sut 1 l"));
        });
        IntakeState st;
        QSignalSpy looked(&st, &IntakeState::lookedUp);
        st.beginLookup();
        st.fetchLookup(QStringLiteral(" 4780000000017 "));
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 1; }));
        st.beginLookup();
        if (newerFetched) st.fetchLookup(QStringLiteral("4780012340017"));
        *release = true;
        QVERIFY(settled(st));
        QCOMPARE(int(stub->requestsTo("GET", "/barcodes/lookup").size()), newerFetched ? 2 : 1);
        if (!newerFetched) {
            QCOMPARE(looked.count(), 0);
            return;
        }
        QCOMPARE(looked.count(), 1);
        QCOMPARE(looked[0][0].toString(), QStringLiteral("4780012340017"));
        QCOMPARE(looked[0][1].value<BarcodeLookup>().product()->name(), QStringLiteral("Sut 1 l"));
    }

    // A failed look-up says nothing to the form; a trimmed code is what goes out.
    void failedLookupIsSilent() {
        stub->onJson("GET", "/barcodes/lookup", {{"error", "boom"}}, 500);
        IntakeState st;
        QSignalSpy looked(&st, &IntakeState::lookedUp);
        QSignalSpy changed(&st, &IntakeState::changed);
        st.beginLookup();
        st.fetchLookup(QStringLiteral(" 4780012340017\n"));
        QVERIFY(settled(st));
        QCOMPARE(codeIn(stub->requestsTo("GET", "/barcodes/lookup").at(0)), QStringLiteral("4780012340017"));
        QCOMPARE(looked.count(), 0);
        QCOMPARE(changed.count(), 0);
    }

    // The form closed while its calls were on the way: their answers touch nothing.
    void answersAfterTheFormWent() {
        auto lookupHeld = support::holdRoute(*stub, "GET", "/barcodes/lookup", lookupOf("Sut 1 l"));
        auto* st = new IntakeState;
        QSignalSpy looked(st, &IntakeState::lookedUp);
        st->beginLookup();
        st->fetchLookup(QStringLiteral("4780012340017"));
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 1; }));
        delete st;
        *lookupHeld = true;
        // A form opened after it still gets its own answer, later than the gone one's.
        IntakeState next;
        QSignalSpy nextLooked(&next, &IntakeState::lookedUp);
        next.beginLookup();
        next.fetchLookup(QStringLiteral("4780012340017"));
        QVERIFY(settled(next));
        QCOMPARE(nextLooked.count(), 1);
        QCOMPARE(looked.count(), 0);
    }

    // Which names look for matches after the pause, and which clear them at once.
    void matchesFollowTheName_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("searches");
        QTest::newRow("a name") << "oziq" << " Sut " << true;
        QTest::newRow("one letter") << "oziq" << "S" << false;
        QTest::newRow("blank") << "oziq" << "   " << false;
        QTest::newRow("one-piece goods") << "telefon" << "iPhone 13" << false;
    }
    void matchesFollowTheName() {
        QFETCH(QString, shop);
        QFETCH(QString, name);
        QFETCH(bool, searches);
        stateShop(shop.toLatin1().constData());
        Json list = Json::array();
        for (int i = 1; i <= 8; ++i) list.push_back({{"id", i}, {"name", "Sut " + std::to_string(i)}, {"unit", "dona"}});
        stub->onJson("GET", "/products", list);
        IntakeState st;
        st.edit().matches = {Product(JsonView(Json{{"id", 99}, {"name", "Eski"}}))};
        QSignalSpy changed(&st, &IntakeState::changed);
        st.scheduleMatches(name);
        QCOMPARE(st.matchTimer()->isActive(), searches);
        if (!searches) {
            QVERIFY(st.data().matches.isEmpty());
            QCOMPARE(changed.count(), 1);
            QCOMPARE(int(stub->requestsTo("GET", "/products").size()), 0);
            return;
        }
        QCOMPARE(st.matchTimer()->interval(), 250);
        QCOMPARE(changed.count(), 0);
        st.matchTimer()->stop();
        QMetaObject::invokeMethod(st.matchTimer(), "timeout");
        QVERIFY(settled(st));
        const auto sent = stub->requestsTo("GET", "/products");
        QCOMPARE(int(sent.size()), 1);
        QVERIFY2(QString::fromStdString(sent[0].target).contains(QStringLiteral("q=Sut")), sent[0].target.c_str());
        QCOMPARE(st.data().matches.size(), 6);
        QCOMPARE(st.data().matches.first().name(), QStringLiteral("Sut 1"));
        QCOMPARE(changed.count(), 1);
    }

    // Matches of a name typed over while they were on the way are dropped;
    // a failed search clears the old matches rather than keep another name's.
    void matchesOfAnOlderName() {
        auto held = support::holdRoute(*stub, "GET", "/products",
                                       Json::array({{{"id", 1}, {"name", "Sut 1 l"}, {"unit", "dona"}}}));
        IntakeState st;
        st.scheduleMatches(QStringLiteral("Sut"));
        QMetaObject::invokeMethod(st.matchTimer(), "timeout");
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/products").size() == 1; }));
        st.scheduleMatches(QStringLiteral("S"));
        *held = true;
        QVERIFY(settled(st));
        QVERIFY(st.data().matches.isEmpty());

        stub->onJson("GET", "/products", {{"error", "boom"}}, 500);
        st.edit().matches = {Product(JsonView(Json{{"id", 99}, {"name", "Eski"}}))};
        st.scheduleMatches(QStringLiteral("Non"));
        QMetaObject::invokeMethod(st.matchTimer(), "timeout");
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/products").size() == 2; }));
        QVERIFY(settled(st));
        QVERIFY(st.data().matches.isEmpty());
    }

    // The shop's categories: named objects only; an answer of another shape reads as none, a failure keeps the list.
    void categories_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("expected");
        const QStringList kept{QStringLiteral("Eski")};
        QTest::newRow("names") << QByteArray(R"([{"name":"Ichimliklar"},{"name":""},7,{"id":3},{"name":"Non"}])") << 200
                               << QStringList{QStringLiteral("Ichimliklar"), QStringLiteral("Non")};
        QTest::newRow("not a list") << QByteArray(R"({"name":"Non"})") << 200 << QStringList();
        QTest::newRow("failure") << QByteArray(R"({"error":"boom"})") << 500 << kept;
    }
    void categories() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        stub->onJson("GET", "/categories", Json::parse(answer.toStdString()), status);
        IntakeState st;
        st.edit().categories = {QStringLiteral("Eski")};
        st.loadCategories();
        QVERIFY(settled(st));
        QCOMPARE(st.data().categories, expected);
    }

    // A fresh code comes to the form, or the service's own words for the failure.
    void freshCode_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("failed");
        QTest::newRow("made") << QByteArray(R"({"barcode":"2000000000015"})") << 200 << "2000000000015" << QString();
        QTest::newRow("refused") << QByteArray(R"({"error":"Kod tugadi"})") << 400 << QString() << "Kod tugadi";
    }
    void freshCode() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, made);
        QFETCH(QString, failed);
        stub->onJson("GET", "/barcodes/new", Json::parse(answer.toStdString()), status);
        IntakeState st;
        QSignalSpy madeSpy(&st, &IntakeState::codeMade);
        QSignalSpy failedSpy(&st, &IntakeState::codeFailed);
        st.makeCode();
        QVERIFY(settled(st));
        QCOMPARE(madeSpy.count(), made.isEmpty() ? 0 : 1);
        QCOMPARE(failedSpy.count(), failed.isEmpty() ? 0 : 1);
        if (!made.isEmpty()) QCOMPARE(madeSpy[0][0].toString(), made);
        if (!failed.isEmpty()) QCOMPARE(failedSpy[0][0].toString(), failed);
    }
};

QTEST_MAIN(TstIntakeState)
#include "tst_intake_state.moc"
