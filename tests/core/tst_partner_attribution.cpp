/*
 * Exercises the partner attribution module end to end against a local stub service: creating the
 * install id, claiming the install over HTTP, waiting for that claim, and building the sign-in
 * fields. The tests talk to the module mostly through stored "pa." keys, which they set beforehand
 * or read back afterwards, and through the requests the stub recorded. A claim turns a server
 * answer into stored keys, and verifyFields later turns such keys into the fields for sign-in.
 * Code patterns are also checked directly, without storage or network.
 */
#include "core/api.h"
#include "core/async.h"
#include "core/partner_attribution.h"
#include "core/storage.h"

#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

// Qt runs each private slot as a test, and a slot ending in _data supplies the rows for the slot
// of the same name. The helpers sit above the slots section so that they are not run as tests.
class TstPartnerAttribution : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> claims() const {
        return stub->requestsTo("POST", "/public/partner/claim-install");
    }
    // An absent key gives nullopt, which the tests keep distinct from a key that holds an empty
    // string.
    static std::optional<QString> pref(const char* key) { return Store::get(QString::fromLatin1(key)); }

private slots:
    // Runs before every test and every data row. If the check fails, Qt skips the test body, so no
    // test works with a half-started fixture.
    void init() {
        QVERIFY(startHomeAndService());
    }
    void cleanup() {
        home.reset();
        stub.reset();
    }

    // --- install id -----------------------------------------------------------

    void installIdForms_data() {
        QTest::addColumn<QString>("stored");  // "-" = absent
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << "-" << false;
        QTest::newRow("three letters") << "abc" << false;
        QTest::newRow("40 with hyphens") << "abcd-EFGH-1234-ijkl-MNOP-5678-qrst-UV_9xy" << true;
        // Eight and 64 characters are the shortest and longest ids kept here; three and 65 are
        // replaced.
        QTest::newRow("eight") << "A1b2C3_-" << true;
        QTest::newRow("64") << QString(64, 'z') << true;
        QTest::newRow("65") << QString(65, 'z') << false;
        QTest::newRow("space") << "abcdefgh ij" << false;
        // Ten characters, so the length is fine and only the alphabet can reject it. A check that
        // accepts any Unicode letter would fail this row.
        QTest::newRow("non-latin letter") << "abcdefghiй" << false;
        // In a regular expression a plain $ also matches before a final line break, so this row
        // catches a check anchored that way.
        QTest::newRow("trailing line break") << "abcdefghij\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void installIdForms() {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        // The "none" row leaves the key unset, while the "empty" row really stores an empty
        // string. Both must lead to a new id.
        if (stored != "-") Store::set("pa.install_id", stored);
        const QString id = PartnerAttribution::installId();
        if (kept) {
            QCOMPARE(id, stored);
        } else {
            QVERIFY2(QRegularExpression("^[A-Za-z0-9]{24}$").match(id).hasMatch(), qPrintable(id));
        }
        // The id must be written back, whether kept or generated, and a second call must return
        // the same one.
        QCOMPARE(pref("pa.install_id"), std::optional<QString>(id));
        QCOMPARE(PartnerAttribution::installId(), id);
    }

    void freshIdsDiffer() {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            // Without the removal every call would return the first stored id and the set would
            // end with one entry instead of 50.
            Store::remove("pa.install_id");
            seen.insert(PartnerAttribution::installId());
        }
        QCOMPARE(seen.size(), 50);
    }

    // --- the claim ------------------------------------------------------------

    void claimAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("claimed");  // "-" = absent
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("conf");
        // The mixed-case ref is stored in lower case, although validRef itself refuses upper case.
        QTest::newRow("matched click") << 200
            << QByteArray(R"({"ok": true, "matched": true, "ref": "Bozor-Ali77.2024", "confidence": "ip_click"})")
            << "1" << "bozor-ali77.2024" << "ip_click";
        QTest::newRow("code when no ref") << 200
            << QByteArray(R"({"ok": true, "matched": true, "code": "dokon-1", "confidence": "ip_download"})")
            << "1" << "dokon-1" << "ip_download";
        // The claim counts as acknowledged because ok is true, but a ref with an unaccepted
        // confidence is dropped along with that confidence.
        QTest::newRow("other confidence") << 200
            << QByteArray(R"({"ok": true, "matched": true, "ref": "dokon-1", "confidence": "fingerprint"})")
            << "1" << "-" << "-";
        QTest::newRow("no confidence") << 200 << QByteArray(R"({"ok": true, "matched": true, "ref": "dokon-1"})")
                                       << "1" << "-" << "-";
        QTest::newRow("not matched") << 200
            << QByteArray(R"({"ok": true, "matched": false, "ref": "dokon-1", "confidence": "ip_click"})")
            << "1" << "-" << "-";
        QTest::newRow("code outside the pattern") << 200
            << QByteArray(R"({"ok": true, "matched": true, "ref": "-dokon", "confidence": "ip_click"})")
            << "1" << "-" << "-";
        // Thirteen digits follow the point; twelve is the longest run the pattern test accepts.
        QTest::newRow("code too long after the point") << 200
            << QByteArray(R"({"ok": true, "matched": true, "ref": "ab.1234567890123", "confidence": "ip_click"})")
            << "1" << "-" << "-";
        QTest::newRow("ok false") << 200 << QByteArray(R"({"ok": false, "matched": true, "ref": "dokon-1"})")
                                  << "-" << "-" << "-";
        // Only a boolean true acknowledges the claim; the text "true" leaves all three keys
        // absent.
        QTest::newRow("ok as text") << 200 << QByteArray(R"({"ok": "true"})") << "-" << "-" << "-";
        QTest::newRow("not a map") << 200 << QByteArray(R"([1, 2])") << "-" << "-" << "-";
        QTest::newRow("web page") << 200 << QByteArray("<html></html>") << "-" << "-" << "-";
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail": "x"})") << "-" << "-" << "-";
    }
    void claimAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, claimed);
        QFETCH(QString, ref);
        QFETCH(QString, conf);
        const std::string body = answer.toStdString();
        stub->on("POST", "/public/partner/claim-install", [body, status](const support::RecordedRequest&) {
            return support::StubReply::text(body, status, "application/json");
        });
        support::await(PartnerAttribution::start());
        auto opt = [](const QString& v) { return v == "-" ? std::nullopt : std::optional<QString>(v); };
        QCOMPARE(pref("pa.claimed"), opt(claimed));
        QCOMPARE(pref("pa.claim_ref"), opt(ref));
        QCOMPARE(pref("pa.claim_conf"), opt(conf));
        QVERIFY(!PartnerAttribution::running());

        QCOMPARE(claims().size(), size_t(1));
        const Json sent = claims()[0].json();
        // Compares the whole object, so an extra or missing field fails too. The install id sent
        // must be the one stored, which start() had to create because the row began without one.
        QCOMPARE(sent, (Json{{"platform", "windows"},
                             {"app_version", PartnerAttribution::version_().toStdString()},
                             {"install_id", pref("pa.install_id")->toStdString()}}));
        // Acknowledged once: never again; otherwise the next start claims again.
        support::await(PartnerAttribution::start());
        // What counts is the acknowledgement, not the match: "not matched" stays at one request,
        // while "server error" reaches two.
        QCOMPARE(claims().size(), claimed == "1" ? size_t(1) : size_t(2));
    }

    void claimedBeforeStillGetsAnInstallId() {
        Store::set("pa.claimed", "1");
        support::await(PartnerAttribution::start());
        QVERIFY(claims().empty());
        QVERIFY(pref("pa.install_id"));
    }

    void startsWhileRunningShareOneClaim() {
        stub->on("POST", "/public/partner/claim-install", [](const support::RecordedRequest&) {
            // Holds the answer back so that the second start() and the running() check happen
            // while the first claim is still open.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::json(Json{{"ok", true}});
        });
        auto a = PartnerAttribution::start();
        auto b = PartnerAttribution::start();
        QVERIFY(PartnerAttribution::running());
        support::await(std::move(a));
        support::await(std::move(b));
        QCOMPARE(claims().size(), size_t(1));
        QCOMPARE(pref("pa.claimed"), std::optional<QString>("1"));
    }

    void readyWithoutAClaimIsImmediate() {
        QElapsedTimer t;
        t.start();
        support::await(PartnerAttribution::ready());
        QVERIFY(t.elapsed() < 1000);
    }

    void readyWaitsForTheClaim() {
        stub->on("POST", "/public/partner/claim-install", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::json(Json{{"ok", true}, {"matched", true}, {"ref", "dokon"}, {"confidence", "ip_click"}});
        });
        // Nothing awaits the claim itself, so only ready() can hold the test back until the ref is
        // stored. If it returned early, partner_ref would be missing and the comparison would see
        // an empty string.
        async::detach(PartnerAttribution::start(), "claim");
        support::await(PartnerAttribution::ready());
        // The sign-in reads the attribution right after waiting.
        QCOMPARE(PartnerAttribution::verifyFields().value("partner_ref", std::string()), std::string("dokon"));
    }

    void readyGivesUpOnAHangingClaim() {
        support::FaultServer stall(support::FaultServer::Mode::StallBeforeHead);
        QVERIFY(stall.start());
        // Must come before start(), so that the claim goes to the stalling server instead of the
        // stub.
        Api::setBaseEndpoint(stall.base());
        PartnerAttribution::setReadyTimeoutMs(200);
        async::detach(PartnerAttribution::start(), "claim");
        QElapsedTimer t;
        t.start();
        support::await(PartnerAttribution::ready(), 5000);
        // The lower bound leaves 50 ms of slack under the 200 ms timeout. The upper bound lies
        // well below the 5000 ms given to await, so passing shows that ready() ended the wait
        // itself.
        QVERIFY(t.elapsed() >= 150);
        QVERIFY(t.elapsed() < 3000);
        // Giving up ends only the wait: the claim is still in flight and nothing is marked as
        // claimed.
        QVERIFY(PartnerAttribution::running());
        QVERIFY(!pref("pa.claimed"));
    }

    // --- sign-in fields -------------------------------------------------------

    void verifyFields_data() {
        QTest::addColumn<QStringList>("prefs");  // key=value
        QTest::addColumn<QByteArray>("fields");
        // Building the fields only reads: with no stored install id, none is created and the
        // result is an empty object.
        QTest::newRow("nothing stored") << QStringList{} << QByteArray("{}");
        QTest::newRow("install id only") << QStringList{"pa.install_id=ID-1"} << QByteArray(R"({"install_id":"ID-1"})");
        QTest::newRow("referrer wins over the claim")
            << QStringList{"pa.install_id=ID-1", "pa.ref=bozor.12", "pa.claim_ref=dokon", "pa.claim_conf=ip_click"}
            << QByteArray(R"({"install_id":"ID-1","partner_ref":"bozor.12","partner_source":"install_referrer"})");
        // A stored referrer is not lowered to fit, so "Bozor" is refused and the claim takes its
        // place, with its confidence as the source.
        QTest::newRow("bad referrer, claim used")
            << QStringList{"pa.ref=Bozor", "pa.claim_ref=dokon", "pa.claim_conf=ip_download"}
            << QByteArray(R"({"partner_ref":"dokon","partner_source":"ip_download"})");
        QTest::newRow("claim with unknown confidence")
            << QStringList{"pa.claim_ref=dokon", "pa.claim_conf=guess"} << QByteArray("{}");
        QTest::newRow("claim outside the pattern")
            << QStringList{"pa.claim_ref=Dokon", "pa.claim_conf=ip_click"} << QByteArray("{}");
        QTest::newRow("referrer alone") << QStringList{"pa.ref=a1"}
                                        << QByteArray(R"({"partner_ref":"a1","partner_source":"install_referrer"})");
    }
    void verifyFields() {
        QFETCH(QStringList, prefs);
        QFETCH(QByteArray, fields);
        // Splits at the first equals sign: "pa.ref=bozor.12" gives key "pa.ref" and value
        // "bozor.12", and any later equals sign would stay in the value.
        for (const QString& kv : prefs) Store::set(kv.section('=', 0, 0), kv.section('=', 1));
        QCOMPARE(PartnerAttribution::verifyFields(), Json::parse(fields.toStdString()));
    }

    void referralPattern_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("word") << "ab" << true;
        QTest::newRow("one char") << "a" << false;
        QTest::newRow("digits and hyphen") << "1-2" << true;
        // One letter plus 31 makes 32, the longest accepted here without a point; the next row
        // adds one more and fails.
        QTest::newRow("32 chars") << "a" + QString(31, 'b') << true;
        QTest::newRow("33 chars") << "a" + QString(32, 'b') << false;
        QTest::newRow("point and 12 digits") << "ab.123456789012" << true;
        QTest::newRow("point without digits") << "ab." << false;
        QTest::newRow("upper case") << "Ab" << false;
        QTest::newRow("leading hyphen") << "-ab" << false;
        QTest::newRow("line break") << "ab\n" << false;
    }
    void referralPattern() {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(PartnerAttribution::validRef(code), valid);
    }
};

// Supplies main() and runs the slots. The moc output is included below because a Q_OBJECT class
// defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(TstPartnerAttribution)
#include "tst_partner_attribution.moc"
