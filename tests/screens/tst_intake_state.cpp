// The intake form's state without its widgets: the code look-up that only the
// newest code may answer, the name matches after their pause, the shop's
// categories, a fresh code, the save of a line and the label reading, and
// answers that arrive after the form went.
#include "core/api.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/intake/intake_state.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Makes the session's shop one of the given type, which decides both what the state searches for
// and which values it sends. The code is left optional here, so refusals() turns the requirement
// on directly in the session afterwards.
void stateShop(const char* type) {
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}, {"require_barcode", false}});
}

// A look-up answer for a code that is known. Only the name varies, so a test can tell by it whose
// answer filled the line; the price 9000 shows up in the form as "9 000".
Json lookupOf(const char* name) {
    return Json{{"valid", true}, {"product", {{"id", 7}, {"name", name}, {"unit", "dona"}, {"sell_price", 9000}}}};
}

// The notices the state tells, caught on a window of their own (the state has no widget).
struct StateNotices : support::NoticeWindow {
    // The window's root belongs to the base, so it exists before log takes its address, and both
    // members are gone before it is destroyed.
    QWidget page;
    support::ToastLog log{&root};
    StateNotices() { mount(&page, 390, 700); }
    // An empty string when nothing was shown, so a comparison fails plainly instead of calling
    // last() on an empty list.
    QString lastTitle() const { return log.shown.isEmpty() ? QString() : log.shown.last().title; }
};

// Values of the form by key, as its fields would write them.
void putValues(IntakeState& st, const QStringList& values) {
    // Writes straight into the state's values, so a test can set up a line without any field
    // widgets.
    IntakeValues& v = st.edit().values;
    for (const QString& kv : values) {
        // Splits at the first '=' only and trims nothing: "code= 4780000000017 " keeps both
        // blanks, which lets the rows check the state's own trimming.
        const QString key = kv.section('=', 0, 0), value = kv.section('=', 1);
        // The stone has no test of its own and takes every key not named before it, so a new field
        // needs its branch ahead of that last one.
        QString* slot = key == "code" ? &v.code : key == "name" ? &v.name : key == "cost" ? &v.cost : key == "sell" ? &v.sell
                      : key == "qty" ? &v.qty : key == "expiry" ? &v.expiry : key == "cat" ? &v.category : key == "imei" ? &v.imei
                      : key == "warranty" ? &v.warranty : key == "weight" ? &v.weight : key == "size" ? &v.size : &v.stone;
        *slot = value;
    }
}

// The service's answer to a saved line. Its stock of 36 differs from the 24 the tests type, so a
// check for 24 proves that the quantity comes from the typed line and not from this answer.
Json savedProduct() {
    return {{"id", 77}, {"name", "Coca-Cola 1 l"}, {"category", "Ichimliklar"}, {"stock", 36}, {"unit", "dona"}, {"sell_price", 16800}};
}

// Reads the code out of a recorded request's target, such as "/barcodes/lookup?code=...". A target
// without '?' gives an empty query and so an empty code.
QString codeIn(const support::RecordedRequest& r) {
    const auto q = r.target.find('?');
    return QUrlQuery(QString::fromStdString(q == std::string::npos ? std::string() : r.target.substr(q + 1)))
        .queryItemValue(QStringLiteral("code"));
}

} // namespace

// QObject has to be the first base for moc; the fixture supplies the stub service. Each test
// shares one pattern: set the route, drive an IntakeState, wait until nothing is in flight, then
// compare the data, the signals and the recorded requests.
class TstIntakeState : public QObject, support::ServiceFixture {
    Q_OBJECT

    bool settled(const IntakeState& st) {
        // Keeps waiting until the state has no call under way. The result says whether that was
        // reached, so callers wrap it in QVERIFY before looking at any outcome.
        return support::spinUntil([&] { return st.inFlight() == 0; });
    }

private slots:
    // Qt Test runs this before each data row, so every row starts from reset state, a newly
    // started service and a grocery shop. Tests for another kind of shop call stateShop() again.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        stateShop("oziq");
    }
    // Runs after each row, even a failed one. The requirement is a global that refusals() and
    // saveOutcome() leave switched on, so it is put back here.
    void cleanup() {
        stopService(50);
        session::requireBarcode = false;
    }

    // Only the look-up begun last is answered, whichever of the answers comes first.
    void lookupAnswersOnlyTheNewest_data() {
        QTest::addColumn<bool>("newerFetched");
        QTest::newRow("a newer code asked for") << true;
        // Here the second beginLookup() has no fetch after it, so beginning alone must be enough
        // to make the older answer void.
        QTest::newRow("a newer code too short to ask for") << false;
    }
    void lookupAnswersOnlyTheNewest() {
        QFETCH(bool, newerFetched);
        // Shared and captured by value, so the handler still owns the flag if the test function
        // returns early; atomic because the handler reads it while the test sets it.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/barcodes/lookup", [release](const support::RecordedRequest& r) {
            // Holds back the older code alone. The comparison is exact, so the request is held
            // only if the blanks around the code passed to fetchLookup() were trimmed.
            if (codeIn(r) == QLatin1String("4780000000017")) {
                // The five-second limit lets the handler end by itself when a check fails before
                // the flag is set.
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
        // The older request must have reached the service before the newer look-up begins, or the
        // test would not cover an answer already on its way.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 1; }));
        st.beginLookup();
        // The flag is set right after this, so the order of the two answers is not fixed and the
        // result has to be the same either way.
        if (newerFetched) st.fetchLookup(QStringLiteral("4780012340017"));
        *release = true;
        QVERIFY(settled(st));
        QCOMPARE(int(stub->requestsTo("GET", "/barcodes/lookup").size()), newerFetched ? 2 : 1);
        if (!newerFetched) {
            QCOMPARE(looked.count(), 0);
            // The older code's product never fills the line.
            QCOMPARE(st.data().values.name, QString());
            return;
        }
        QCOMPARE(looked.count(), 1);
        // The signal carries the code first and the look-up second; the code tells the receiver
        // which of its questions was answered.
        QCOMPARE(looked[0][0].toString(), QStringLiteral("4780012340017"));
        QCOMPARE(looked[0][1].value<BarcodeLookup>().product()->name(), QStringLiteral("Sut 1 l"));
        // The line is the newest code's product, with its price.
        QCOMPARE(st.data().values.name, QStringLiteral("Sut 1 l"));
        QCOMPARE(st.data().values.sell, QStringLiteral("9 000"));
        QVERIFY(st.data().codeProduct.has_value());
    }

    // A failed look-up says nothing to the form; a trimmed code is what goes out.
    void failedLookupIsSilent() {
        // Both signals must stay silent: the form is not told of the failure and has nothing to
        // redraw.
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
        // The spy outlives the state it watches, and its recorded count can still be read after
        // the sender is deleted.
        QSignalSpy looked(st, &IntakeState::lookedUp);
        st->beginLookup();
        st->fetchLookup(QStringLiteral("4780012340017"));
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 1; }));
        // Deleted while the request is held, so the answer comes back when its receiver no longer
        // exists.
        delete st;
        *lookupHeld = true;
        // A form opened after it still gets its own answer, later than the gone one's.
        IntakeState next;
        QSignalSpy nextLooked(&next, &IntakeState::lookedUp);
        next.beginLookup();
        next.fetchLookup(QStringLiteral("4780012340017"));
        // The gone form can no longer be asked about its calls, so the wait is on the second form,
        // which uses the same route now that it is released.
        QVERIFY(settled(next));
        QCOMPARE(nextLooked.count(), 1);
        QCOMPARE(looked.count(), 0);
    }

    // Which names look for matches after the pause, and which clear them at once.
    void matchesFollowTheName_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("searches");
        // The blanks around "Sut" must not reach the query. The other rows fail for different
        // reasons: too short, nothing left after trimming, or a shop type that does not search by
        // name.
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
        // Eight products are offered so that the cut to six shows in the check below.
        for (int i = 1; i <= 8; ++i) list.push_back({{"id", i}, {"name", "Sut " + std::to_string(i)}, {"unit", "dona"}});
        stub->onJson("GET", "/products", list);
        IntakeState st;
        // An old match is planted before the spy is attached, so clearing it is visible and
        // planting it cannot count as a change.
        st.edit().matches = {Product(JsonView(Json{{"id", 99}, {"name", "Eski"}}))};
        QSignalSpy changed(&st, &IntakeState::changed);
        st.scheduleMatches(name);
        QCOMPARE(st.matchTimer()->isActive(), searches);
        // Without a search the old matches go within the call itself: one change, no request, and
        // no timer left running.
        if (!searches) {
            QVERIFY(st.data().matches.isEmpty());
            QCOMPARE(changed.count(), 1);
            QCOMPARE(int(stub->requestsTo("GET", "/products").size()), 0);
            return;
        }
        QCOMPARE(st.matchTimer()->interval(), 250);
        // While the pause lasts the form has not been told of any change; the single one comes
        // with the answer.
        QCOMPARE(changed.count(), 0);
        // Fires the timeout by hand instead of waiting 250 ms. The timer is stopped first so that
        // it cannot fire again by itself and send a second request.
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
        // One letter is too short to search, so this clears the matches and also makes the held
        // answer for "Sut" out of date.
        st.scheduleMatches(QStringLiteral("S"));
        *held = true;
        QVERIFY(settled(st));
        QVERIFY(st.data().matches.isEmpty());

        // Replaces the held route with a failing one for the second half of the test.
        stub->onJson("GET", "/products", {{"error", "boom"}}, 500);
        st.edit().matches = {Product(JsonView(Json{{"id", 99}, {"name", "Eski"}}))};
        st.scheduleMatches(QStringLiteral("Non"));
        QMetaObject::invokeMethod(st.matchTimer(), "timeout");
        // Recorded requests add up over the whole test: the first is the search for "Sut", the
        // second this one for "Non".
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
        // Of the five entries only two survive: the empty name, the bare number 7 and the object
        // without a name are each passed over without spoiling the rest.
        QTest::newRow("names") << QByteArray(R"([{"name":"Ichimliklar"},{"name":""},7,{"id":3},{"name":"Non"}])") << 200
                               << QStringList{QStringLiteral("Ichimliklar"), QStringLiteral("Non")};
        // A successful answer that is no array still replaces the list, so the planted "Eski"
        // goes; only the failing row below keeps it.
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
        // Exactly one of the last two columns is filled in each row; an empty one means that its
        // signal must not be sent.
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
        // Both counts are checked in both rows, so a refusal that also reported a code would fail,
        // and so would the reverse.
        QCOMPARE(madeSpy.count(), made.isEmpty() ? 0 : 1);
        QCOMPARE(failedSpy.count(), failed.isEmpty() ? 0 : 1);
        if (!made.isEmpty()) QCOMPARE(madeSpy[0][0].toString(), made);
        // A made code is the line's code; a refusal leaves the line without one.
        QCOMPARE(st.data().values.code, made);
        if (!failed.isEmpty()) QCOMPARE(failedSpy[0][0].toString(), failed);
    }

    // What the line's values send, as the service receives it; a value of a field the shop's form lacks stays out.
    void saveSendsTheValues_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("body");
        // Typed text becomes typed values: "14 000" goes out as the number 14000, "01.09.2027" as
        // "2027-09-01", and the blanks around the code and the name are dropped.
        QTest::newRow("a grocery line")
            << "oziq" << QStringList{"code= 4780000000017 ", "name= Coca-Cola 1 l", "qty=24", "cost=14 000", "sell=16 800", "expiry=01.09.2027", "cat=Ichimliklar"}
            << R"({"barcode":"4780000000017","name":"Coca-Cola 1 l","cost_price":14000,"sell_price":16800,"unit":"dona","price_qty":1.0,"qty":24.0,"expiry_date":"2027-09-01","category":"Ichimliklar"})";
        // "01.09" is no full date, so expiry_date is left out rather than sent broken. The missing
        // code leaves out its key as well, while missing prices are sent as 0.
        QTest::newRow("a half-typed date and fields the grocery lacks")
            << "oziq" << QStringList{"name=Non", "qty=10", "expiry=01.09", "imei=356938035643809", "size=XL", "stone=fianit"}
            << R"({"name":"Non","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":10.0})";
        // Only the digits of the IMEI are sent, so "35-6938 0356 43809" becomes "356938035643809",
        // and the warranty goes out as a number.
        QTest::newRow("a phone with its IMEI digits and warranty")
            << "telefon" << QStringList{"name=Galaxy A15", "qty=1", "imei=35-6938 0356 43809", "warranty=12"}
            << R"({"name":"Galaxy A15","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":1.0,"imei":"356938035643809","warranty_months":12})";
        // The decimal comma is accepted: "4,6" is sent as 4.6. The size stays text, and proba is
        // in the body although the row sets no value for it.
        QTest::newRow("gold with weight, size and stone")
            << "oltin" << QStringList{"name=Uzuk", "qty=1", "weight=4,6", "size=18", "stone=fianit"}
            << R"({"name":"Uzuk","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":1.0,"proba":"585","weight_g":4.6,"size":"18","stone":"fianit"})";
    }
    void saveSendsTheValues() {
        QFETCH(QString, shop);
        QFETCH(QStringList, values);
        QFETCH(QString, body);
        stateShop(shop.toLatin1().constData());
        stub->onJson("POST", "/products/intake", savedProduct());
        StateNotices notices;
        IntakeState st;
        putValues(st, values);
        // Compares the text of the body, so the order of the keys and the form of the numbers
        // count too: 24.0 is not the same as 24. The check after the save compares what the
        // service received.
        QCOMPARE(QString::fromStdString(st.saveBody().dump()), body);
        st.save();
        QVERIFY(settled(st));
        const auto sent = stub->requestsTo("POST", "/products/intake");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent.at(0).json(), Json::parse(body.toStdString()));
    }

    // A line that cannot go is refused with the reason and sends nothing.
    void refusals_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("codeRequired");
        QTest::addColumn<QString>("title");
        // The name comes first in every row because the last check of refusals() reads it back
        // from values.at(0).
        QTest::newRow("no name") << QStringList{"name=  ", "qty=3"} << false << i18n::t("productNameRequired");
        QTest::newRow("no quantity") << QStringList{"name=Non", "qty=0"} << false << i18n::t("qtyRequired");
        // Text that is no number is refused with the same notice as a zero quantity.
        QTest::newRow("an unreadable quantity") << QStringList{"name=Non", "qty=ko'p"} << false << i18n::t("qtyRequired");
        // A code of one blank counts as no code once the shop requires one.
        QTest::newRow("the shop needs a code") << QStringList{"name=Non", "qty=3", "code= "} << true << "Shtrix-kod majburiy";
    }
    void refusals() {
        QFETCH(QStringList, values);
        QFETCH(bool, codeRequired);
        QFETCH(QString, title);
        // Set after init() has stated the shop, which leaves the code optional.
        session::requireBarcode = codeRequired;
        StateNotices notices;
        IntakeState st;
        putValues(st, values);
        st.save();
        QTRY_COMPARE(notices.log.shown.size(), 1);
        QCOMPARE(notices.lastTitle(), title);
        QVERIFY(!st.data().saving);
        // The refusal happens before any call begins, so nothing is in flight and the form is not
        // stuck in its saving state.
        QCOMPARE(st.inFlight(), 0);
        QVERIFY(stub->requestsTo("POST", "/products/intake").empty());
        // The name is compared untrimmed: the two blanks of the first row must still be there,
        // since a refusal does not touch what was typed.
        QCOMPARE(st.data().values.name, values.at(0).section('=', 1));
    }

    // What the answer does: a saved line clears the form for the next one; a refusal keeps what was typed.
    void saveOutcome_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("withLabel");
        QTest::addColumn<bool>("savedLine");
        QTest::addColumn<bool>("codeRequired");
        const QByteArray saved = QByteArray::fromStdString(savedProduct().dump());
        QTest::newRow("saved") << 200 << saved << false << true << false;
        QTest::newRow("saved, the label wanted") << 200 << saved << true << true << false;
        // This answer does more than refuse the line: it switches on the session's requirement,
        // which init() left off, so the last column expects true.
        QTest::newRow("the code is required")
            << 422 << QByteArray(R"({"error":"barcode_required","message":"Shtrix-kod kerak"})") << true << false << true;
        // The label is asked for in both refused rows, to show that the wish alone does not bring
        // one; the line must have been saved.
        QTest::newRow("a failure") << 500 << QByteArray(R"({"error":"internal"})") << true << false << false;
    }
    void saveOutcome() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, withLabel);
        QFETCH(bool, savedLine);
        QFETCH(bool, codeRequired);
        stub->onJson("POST", "/products/intake", Json::parse(answer.toStdString()), status);
        StateNotices notices;
        IntakeState st;
        QSignalSpy lineSaved(&st, &IntakeState::lineSaved);
        QSignalSpy label(&st, &IntakeState::labelWanted);
        putValues(st, {"code=4780000000017", "name=Coca-Cola 1 l", "qty=24", "cost=14 000", "sell=16 800"});
        st.save(withLabel);
        // The flag is up as soon as save() returns, before any answer, and must be down again
        // after success and failure alike.
        QVERIFY(st.data().saving);
        QVERIFY(settled(st));
        QVERIFY(!st.data().saving);
        QCOMPARE(lineSaved.count(), savedLine ? 1 : 0);
        QCOMPARE(label.count(), savedLine && withLabel ? 1 : 0);
        // Only a saved line joins the list, under the typed quantity of 24 and not the stock of 36
        // in the answer.
        QCOMPARE(st.data().lines.size(), savedLine ? 1 : 0);
        if (savedLine) {
            QCOMPARE(st.data().lines.at(0).name, QString("Coca-Cola 1 l"));
            QCOMPARE(st.data().lines.at(0).qty, 24.0);
            QCOMPARE(st.data().values.code, QString());
            QCOMPARE(st.data().values.cost, QString());
            QCOMPARE(st.data().values.total, QString());
        } else {
            QCOMPARE(st.data().values.name, QString("Coca-Cola 1 l"));
            QCOMPARE(st.data().values.qty, QString("24"));
        }
        // A plain failure must leave the requirement as it was; only the barcode_required answer
        // changes it.
        QCOMPARE(session::requireBarcode, codeRequired);
        QTRY_VERIFY(!notices.log.shown.isEmpty());
        QCOMPARE(notices.log.shown.last().tone == "bad", !savedLine);
    }

    // Presses while a save waits send nothing more; the one answer is taken once.
    void oneSaveAtATime() {
        auto held = support::holdRoute(*stub, "POST", "/products/intake", savedProduct());
        StateNotices notices;
        IntakeState st;
        QSignalSpy lineSaved(&st, &IntakeState::lineSaved);
        putValues(st, {"name=Coca-Cola 1 l", "qty=24"});
        st.save();
        // Waits until the first save is at the service, so the next two presses fall in the time
        // when its answer is still due.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/products/intake").size() == 1; }));
        // Asks for a label as well, to show that a press with another wish is ignored like a plain
        // one and not queued.
        st.save(true);
        st.save();
        *held = true;
        QVERIFY(settled(st));
        QCOMPARE(stub->requestsTo("POST", "/products/intake").size(), size_t(1));
        QCOMPARE(lineSaved.count(), 1);
        QCOMPARE(st.data().lines.size(), 1);
    }

    // The form closed while its line was on the way: the service has it, so the outcome is still told,
    // and nothing of the gone form is touched.
    void saveAnsweredAfterTheFormWent_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tone");
        QTest::newRow("saved") << 200 << "ok";
        QTest::newRow("failed") << 500 << "bad";
    }
    void saveAnsweredAfterTheFormWent() {
        QFETCH(int, status);
        QFETCH(QString, tone);
        auto release = std::make_shared<std::atomic<bool>>(false);
        // The handler captures the status by value and waits for the flag, so both outcomes are
        // answered only after the form is gone.
        stub->on("POST", "/products/intake", [release, status](const support::RecordedRequest&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return status == 200 ? support::StubReply::json(savedProduct()) : support::StubReply::json(Json{{"error", "internal"}}, status);
        });
        StateNotices notices;
        auto* st = new IntakeState;
        QSignalSpy lineSaved(st, &IntakeState::lineSaved);
        putValues(*st, {"name=Coca-Cola 1 l", "qty=24"});
        st->save(true);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/products/intake").size() == 1; }));
        delete st;
        *release = true;
        // The notice window is separate from the state and outlives it, so the outcome can still
        // be shown. One notice is expected, with the tone of the outcome.
        QTRY_COMPARE(notices.log.shown.size(), 1);
        QCOMPARE(notices.log.shown.at(0).tone, tone);
        // The save was asked to bring a label, yet the gone form sends no signal for its line.
        QCOMPARE(lineSaved.count(), 0);
    }

    // One reading at a time, and a failed reading told even when the form went before it.
    void labelReading() {
        const QString photo = QStringLiteral("data:image/jpeg;base64,/9j/AA==");
        auto held = support::holdRoute(*stub, "POST", "/products/read-name", Json{{"name", "Nesquik"}, {"price", 38000}});
        StateNotices notices;
        IntakeState st;
        st.readLabel(photo);
        QVERIFY(st.data().reading);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/products/read-name").size() == 1; }));
        // A second reading while the first is held must send nothing; the request count below
        // stays at one.
        st.readLabel(photo);
        *held = true;
        QVERIFY(settled(st));
        QCOMPARE(stub->requestsTo("POST", "/products/read-name").size(), size_t(1));
        QVERIFY(!st.data().reading);
        QCOMPARE(st.data().values.name, QString("Nesquik"));
        // The price read from the label is grouped like a typed one: 38000 becomes "38 000". The
        // photo itself is kept as the line's image.
        QCOMPARE(st.data().values.sell, QString("38 000"));
        QCOMPARE(st.data().image, std::optional<QString>(photo));

        auto failing = std::make_shared<std::atomic<bool>>(false);
        stub->on("POST", "/products/read-name", [failing](const support::RecordedRequest&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*failing && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json(Json{{"error", "label_unreadable"}}, 422);
        });
        // Clears notices from the first half, so the count of one below belongs to the failed
        // reading alone.
        notices.log.shown.clear();
        auto* gone = new IntakeState;
        gone->readLabel(photo);
        // The second request overall: the first half sent one, since its repeated reading was
        // ignored.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/products/read-name").size() == 2; }));
        delete gone;
        *failing = true;
        QTRY_COMPARE(notices.log.shown.size(), 1);
        QCOMPARE(notices.lastTitle(), i18n::t("aiNameFail"));
    }
};

// Supplies main() with an application object, which the notice window's widgets need. The moc
// output is included below it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TstIntakeState)
#include "tst_intake_state.moc"
