// The print settings: normalisation of the shop's print fields, the stored
// preference, the set and sync rules with the logo they fetch, start-up from
// the preferences, the printer memory and the label-price switch.
#include "core/api.h"
#include "core/print_settings.h"
#include "core/printer_memory.h"
#include "core/receipt_logo.h"
#include "core/storage.h"

#include "support/demo/demo_print.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QImage>
#include <QtTest>

namespace {

// The marker lets a missing key be compared as plain text and keeps it apart from a key that holds
// an empty string.
QString stored(const char* key) { return Store::get(QString::fromLatin1(key)).value_or(QStringLiteral("<none>")); }
// Comparing the JSON text rather than the objects makes a failed QCOMPARE print every field of
// both sides.
QString dumpOf(const PrintSettings& s) { return QString::fromStdString(s.toJson().dump()); }

} // namespace

// QObject has to be the first base class, as moc requires. The service fixture supplies the stub,
// which init starts before each data row and cleanup stops after it, so request counts begin anew
// with each row. The test bodies are defined outside the class so that moc can be kept away from
// them.
class TstPrintSettings : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int fetches(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

private slots:
    void init();
    void cleanup();
    void normalize_data();
    void normalize();
    void storedText();
    void setFromShopReplacesEverything();
    void syncTakesOnlyTheReceiptFields();
    void startUpFromPreferences_data();
    void startUpFromPreferences();
    void printerMemory_data();
    void printerMemory();
    void printerMemoryWrites();
    void labelPrice_data();
    void labelPrice();
    void demoShopPrints();
};

// Kept from moc, which misreads some raw string literals.
#ifndef Q_MOC_RUN

void TstPrintSettings::init() {
    // A failed check in init makes Qt Test skip the test body, so no test runs against a service
    // that did not start.
    QVERIFY(startHomeAndService());
    Api::tokenGetter = [] { return std::optional<QString>("T"); };
    const QByteArray a = support::png(Qt::black), b = support::png(Qt::white);
    stub->on("GET", "^/uploads/.*", [a, b](const support::RecordedRequest& r) {
        // The two pictures differ, so a test can tell which path its logo came from. Any path
        // under /uploads/ other than b.png gets the black one.
        const QByteArray& bytes = r.path == "/uploads/b.png" ? b : a;
        return support::StubReply::text(bytes.toStdString(), 200, "image/png");
    });
}

void TstPrintSettings::cleanup() {
    // Downloads still running end before the network goes.
    stopService(50);
}

// The input uses the shop's field names, such as receipt_paper_mm, and the expectation the local
// ones, such as receiptPaper. Values from a fixed set fall back to the default when they do not
// fit, the label size is accepted or dropped as a pair, and the gap, shifts and font are clamped.
// A number written as text counts as that number.
void TstPrintSettings::normalize_data() {
    QTest::addColumn<QByteArray>("shop");
    QTest::addColumn<QByteArray>("expect");  // local keys that this row is about

    QTest::newRow("nothing gives the defaults")
        << QByteArray("{}")
        << QByteArray(R"({"receiptPaper":0,"labelW":0,"labelH":0,"labelGap":0,"labelDx":0,"labelDy":0,"labelRot":0,)"
                      R"("labelFont":100,"receiptLayout":null,"receiptLogo":null})");
    QTest::newRow("not a map") << QByteArray(R"([58, 40])") << QByteArray(R"({"receiptPaper":0,"labelFont":100})");

    // Paper.
    QTest::newRow("paper 58") << QByteArray(R"({"receipt_paper_mm":58})") << QByteArray(R"({"receiptPaper":58})");
    QTest::newRow("paper 80") << QByteArray(R"({"receipt_paper_mm":80})") << QByteArray(R"({"receiptPaper":80})");
    // Only 58 and 80 are accepted. Another width becomes 0 and is not moved to the nearer of the
    // two.
    QTest::newRow("paper 76") << QByteArray(R"({"receipt_paper_mm":76})") << QByteArray(R"({"receiptPaper":0})");
    QTest::newRow("paper as text") << QByteArray(R"({"receipt_paper_mm":" 58"})") << QByteArray(R"({"receiptPaper":58})");
    // Rounding comes before the comparison, so 79.6 becomes 80 and is then accepted.
    QTest::newRow("paper 79.6 rounds to 80") << QByteArray(R"({"receipt_paper_mm":79.6})") << QByteArray(R"({"receiptPaper":80})");
    QTest::newRow("paper not a number") << QByteArray(R"({"receipt_paper_mm":"keng"})") << QByteArray(R"({"receiptPaper":0})");

    // The paired label size.
    QTest::newRow("40 x 30") << QByteArray(R"({"label_w_mm":40,"label_h_mm":30})") << QByteArray(R"({"labelW":40,"labelH":30})");
    // The height of 40 is valid, yet it goes too: a label size is usable only when both sides are
    // in range.
    QTest::newRow("width 125 drops both") << QByteArray(R"({"label_w_mm":125,"label_h_mm":40})") << QByteArray(R"({"labelW":0,"labelH":0})");
    QTest::newRow("smallest 20 x 15") << QByteArray(R"({"label_w_mm":20,"label_h_mm":15})") << QByteArray(R"({"labelW":20,"labelH":15})");
    QTest::newRow("largest 120 x 120") << QByteArray(R"({"label_w_mm":120,"label_h_mm":120})") << QByteArray(R"({"labelW":120,"labelH":120})");
    // The limits apply to the rounded value: 19.4 becomes 19 and is below the minimum of 20, while
    // 19.5 in the next row becomes 20 and passes.
    QTest::newRow("width 19.4 rounds out") << QByteArray(R"({"label_w_mm":19.4,"label_h_mm":30})") << QByteArray(R"({"labelW":0,"labelH":0})");
    QTest::newRow("width 19.5 rounds in") << QByteArray(R"({"label_w_mm":19.5,"label_h_mm":30})") << QByteArray(R"({"labelW":20,"labelH":30})");
    QTest::newRow("height 14 drops both") << QByteArray(R"({"label_w_mm":40,"label_h_mm":14})") << QByteArray(R"({"labelW":0,"labelH":0})");
    // 120.5 rounds to 121, one over the maximum of 120.
    QTest::newRow("height 120.5 drops both") << QByteArray(R"({"label_w_mm":40,"label_h_mm":120.5})") << QByteArray(R"({"labelW":0,"labelH":0})");
    QTest::newRow("width alone") << QByteArray(R"({"label_w_mm":40})") << QByteArray(R"({"labelW":0,"labelH":0})");
    QTest::newRow("sizes as text") << QByteArray(R"({"label_w_mm":"58","label_h_mm":" 40 "})") << QByteArray(R"({"labelW":58,"labelH":40})");
    QTest::newRow("height not a number") << QByteArray(R"({"label_w_mm":40,"label_h_mm":"x"})") << QByteArray(R"({"labelW":0,"labelH":0})");

    // Gap and shifts: clamped.
    QTest::newRow("gap -3") << QByteArray(R"({"label_gap_mm":-3})") << QByteArray(R"({"labelGap":0})");
    // The gap is held between 0 and 10, so 12 becomes 10. Unlike the label size, a value out of
    // range is moved to the nearest limit and not dropped.
    QTest::newRow("gap 12") << QByteArray(R"({"label_gap_mm":12})") << QByteArray(R"({"labelGap":10})");
    QTest::newRow("gap 2.5 rounds up") << QByteArray(R"({"label_gap_mm":2.5})") << QByteArray(R"({"labelGap":3})");
    QTest::newRow("gap as text") << QByteArray(R"({"label_gap_mm":"4"})") << QByteArray(R"({"labelGap":4})");
    QTest::newRow("dx -20") << QByteArray(R"({"label_dx_mm":-20})") << QByteArray(R"({"labelDx":-15})");
    // Halves round towards the larger number, so -2.5 gives -2 just as 2.5 gives 3. std::round
    // would give -3, because it rounds halves away from zero.
    QTest::newRow("dx -2.5 rounds up") << QByteArray(R"({"label_dx_mm":-2.5})") << QByteArray(R"({"labelDx":-2})");
    QTest::newRow("dy 16 as text") << QByteArray(R"({"label_dy_mm":"16"})") << QByteArray(R"({"labelDy":15})");
    QTest::newRow("dy -7") << QByteArray(R"({"label_dy_mm":-7})") << QByteArray(R"({"labelDy":-7})");

    // Rotation.
    QTest::newRow("rotation 180") << QByteArray(R"({"label_rot":180})") << QByteArray(R"({"labelRot":180})");
    QTest::newRow("rotation as text") << QByteArray(R"({"label_rot":"180"})") << QByteArray(R"({"labelRot":180})");
    QTest::newRow("rotation 90") << QByteArray(R"({"label_rot":90})") << QByteArray(R"({"labelRot":0})");
    QTest::newRow("rotation 270") << QByteArray(R"({"label_rot":270})") << QByteArray(R"({"labelRot":0})");
    // -180 is the same turn as 180, but the value is compared as it stands and angles are not
    // reduced first.
    QTest::newRow("rotation -180") << QByteArray(R"({"label_rot":-180})") << QByteArray(R"({"labelRot":0})");

    // Font.
    QTest::newRow("font 60") << QByteArray(R"({"label_font_pct":60})") << QByteArray(R"({"labelFont":70})");
    QTest::newRow("font 200") << QByteArray(R"({"label_font_pct":200})") << QByteArray(R"({"labelFont":150})");
    QTest::newRow("font 99.5") << QByteArray(R"({"label_font_pct":99.5})") << QByteArray(R"({"labelFont":100})");
    QTest::newRow("font as text") << QByteArray(R"({"label_font_pct":"120"})") << QByteArray(R"({"labelFont":120})");
    // A value that cannot be read gives the default of 100, not the lower limit of 70.
    QTest::newRow("font not a number") << QByteArray(R"({"label_font_pct":"katta"})") << QByteArray(R"({"labelFont":100})");
    QTest::newRow("font null") << QByteArray(R"({"label_font_pct":null})") << QByteArray(R"({"labelFont":100})");

    // The receipt design.
    QTest::newRow("design text kept untrimmed") << QByteArray(R"({"receipt_layout":" {\u0022blocks\u0022:[]} "})")
                                                << QByteArray(R"({"receiptLayout":" {\u0022blocks\u0022:[]} "})");
    QTest::newRow("design object as its text") << QByteArray(R"({"receipt_layout":{"blocks":[],"note":"n"}})")
                                               << QByteArray(R"({"receiptLayout":"{\u0022blocks\u0022:[],\u0022note\u0022:\u0022n\u0022}"})");
    // Only non-empty text or an object counts as a design. Empty text, arrays and numbers all
    // become null, which means the default layout.
    QTest::newRow("design empty text") << QByteArray(R"({"receipt_layout":""})") << QByteArray(R"({"receiptLayout":null})");
    QTest::newRow("design array") << QByteArray(R"({"receipt_layout":[{"id":"logo"}]})") << QByteArray(R"({"receiptLayout":null})");
    QTest::newRow("design number") << QByteArray(R"({"receipt_layout":5})") << QByteArray(R"({"receiptLayout":null})");

    // The logo path.
    QTest::newRow("logo under uploads") << QByteArray(R"({"receipt_logo":"/uploads/logos/7.png"})")
                                        << QByteArray(R"({"receiptLogo":"/uploads/logos/7.png"})");
    // The path has to begin with /uploads. An address that merely contains it further on is
    // dropped, as is the form without the leading slash.
    QTest::newRow("logo as a web address") << QByteArray(R"({"receipt_logo":"https://cdn.example/uploads/7.png"})")
                                           << QByteArray(R"({"receiptLogo":null})");
    QTest::newRow("logo without the slash") << QByteArray(R"({"receipt_logo":"uploads/7.png"})") << QByteArray(R"({"receiptLogo":null})");
    QTest::newRow("logo empty") << QByteArray(R"({"receipt_logo":""})") << QByteArray(R"({"receiptLogo":null})");
    QTest::newRow("logo number") << QByteArray(R"({"receipt_logo":7})") << QByteArray(R"({"receiptLogo":null})");
}

void TstPrintSettings::normalize() {
    QFETCH(QByteArray, shop);
    QFETCH(QByteArray, expect);
    const Json got = print_settings::normalize_(Json::parse(shop.toStdString())).toJson();
    const Json want = Json::parse(expect.toStdString());
    // Only the keys named by the row are compared, and a row may name only keys that toJson
    // writes, because indexing a const Json does not add a missing one. The key is put in front of
    // both values so that a failure shows which field differs.
    for (const auto& [k, v] : want.items())
        QCOMPARE(QString::fromStdString(k + "=" + got[k].dump()), QString::fromStdString(k + "=" + v.dump()));
}

void TstPrintSettings::storedText() {
    // The fields come in a different order from the stored one, with a name that is no print
    // setting, to show that the stored text depends on neither.
    PrintPrefs::setFromShop(Json::parse(R"({"name":"Bozor","receipt_logo":"/uploads/a.png","label_font_pct":90.5,
        "label_rot":180,"label_dy_mm":-1,"label_dx_mm":2,"label_gap_mm":3,"label_h_mm":30,"label_w_mm":40,
        "receipt_paper_mm":"80","receipt_layout":{"note":"n","blocks":[]}})"));
    // Pins the exact stored text. 90.5 is saved as 91 and the paper width "80" as a number. The
    // design object is saved as a string holding its JSON, with note still ahead of blocks as in
    // the input.
    QCOMPARE(stored("print_settings"),
             QString(R"({"receiptPaper":80,"labelW":40,"labelH":30,"labelGap":3,"labelDx":2,"labelDy":-1,"labelRot":180,)"
                     R"("labelFont":91,"receiptLayout":)" "\"{\\\"note\\\":\\\"n\\\",\\\"blocks\\\":[]}\""
                     R"(,"receiptLogo":"/uploads/a.png"})"));
    // An empty map does not remove the stored entry; it overwrites it with the full set of
    // defaults.
    PrintPrefs::setFromShop(Json::object());
    QCOMPARE(stored("print_settings"),
             QString(R"({"receiptPaper":0,"labelW":0,"labelH":0,"labelGap":0,"labelDx":0,"labelDy":0,"labelRot":0,)"
                     R"("labelFont":100,"receiptLayout":null,"receiptLogo":null})"));
    // The normaliser's defaults must agree with those of a default-constructed PrintSettings, so a
    // default changed in one place has to be changed in the other.
    QVERIFY(PrintPrefs::current() == PrintSettings{});
    QVERIFY(PrintPrefs::current().layout() == ReceiptLayout{});
}

void TstPrintSettings::setFromShopReplacesEverything() {
    const Json shop = Json::parse(R"({"receipt_paper_mm":58,"label_w_mm":40,"label_h_mm":30,"label_font_pct":120,
        "receipt_layout":{"blocks":[{"id":"thanks"},{"id":"logo"}],"thanks":"Rahmat"},"receipt_logo":"/uploads/a.png"})");
    PrintPrefs::setFromShop(shop);
    QCOMPARE(PrintPrefs::current().receiptPaper, 58);
    // The blocks keep the order the shop gave them, here thanks ahead of logo.
    QCOMPARE(PrintPrefs::current().layout().blocks[0].id, QStringLiteral("thanks"));
    QCOMPARE(PrintPrefs::current().layout().thanks, QStringLiteral("Rahmat"));
    // The logo of the path is fetched once.
    QVERIFY(support::spinUntil([] { return ReceiptLogo::bytesFor(QStringLiteral("/uploads/a.png")).has_value(); }));
    QCOMPARE(*ReceiptLogo::bytesFor(QStringLiteral("/uploads/a.png")), support::png(Qt::black));
    // Setting the same shop again must not download the logo a second time. The wait gives an
    // unwanted request time to arrive before the count is checked.
    PrintPrefs::setFromShop(shop);
    support::spinFor(100);
    QCOMPARE(fetches("/uploads/a.png"), 1);
    // Taken once the download has finished, so that the forgetting below accounts for exactly one
    // further change.
    const int changes = ReceiptLogo::changedCount();

    // A map without the receipt keys drops the design and forgets the logo.
    PrintPrefs::setFromShop(Json::parse(R"({"receipt_paper_mm":80})"));
    // Comparing with a fresh normalisation of the same map shows that nothing of the earlier shop
    // remains: the label size and the font of 120 are back at their defaults too.
    QCOMPARE(dumpOf(PrintPrefs::current()), dumpOf(print_settings::normalize_(Json::parse(R"({"receipt_paper_mm":80})"))));
    QVERIFY(!ReceiptLogo::bytesFor(QStringLiteral("/uploads/a.png")));
    QCOMPARE(ReceiptLogo::changedCount(), changes + 1);
    // Forgetting a logo removes its stored copy as well as the bytes in memory, otherwise the next
    // start would bring it back.
    QCOMPARE(stored("receipt_logo_data"), QStringLiteral("<none>"));
    QCOMPARE(fetches("/uploads/a.png"), 1);
}

void TstPrintSettings::syncTakesOnlyTheReceiptFields() {
    PrintPrefs::setFromShop(Json::parse(R"({"receipt_paper_mm":58,"label_w_mm":40,"label_h_mm":30,"label_gap_mm":2,
        "label_dx_mm":-1,"label_dy_mm":1,"label_rot":180,"label_font_pct":80,"receipt_layout":"A","receipt_logo":"/uploads/a.png"})"));
    QVERIFY(support::spinUntil([] { return ReceiptLogo::bytesFor(QStringLiteral("/uploads/a.png")).has_value(); }));
    // Kept as a copy, because the syncs below are measured against the settings at this moment.
    const PrintSettings before = PrintPrefs::current();

    // Without both keys nothing at all happens, not even a fetch.
    stub->clearRequests();
    PrintPrefs::syncReceiptFromShop(Json::parse(R"({"receipt_layout":"B","receipt_paper_mm":80})"));
    PrintPrefs::syncReceiptFromShop(Json::parse(R"({"receipt_logo":"/uploads/b.png"})"));
    // This list holds the two names as elements, not as keys, so it must be ignored like a map
    // that lacks them.
    PrintPrefs::syncReceiptFromShop(Json::parse(R"(["receipt_layout","receipt_logo"])"));
    support::spinFor(100);
    QVERIFY(PrintPrefs::current() == before);
    // The requests were cleared after the first logo had arrived, so an empty list proves that
    // none of the three calls fetched anything.
    QVERIFY(stub->requests().empty());

    // Both keys: design and path change, the eight paper and label fields stay.
    PrintPrefs::syncReceiptFromShop(Json::parse(R"({"receipt_layout":{"blocks":[]},"receipt_logo":"/uploads/b.png","receipt_paper_mm":80})"));
    // The expected result is the old settings with just two fields replaced. The paper width stays
    // 58 although the map says 80.
    PrintSettings want = before;
    want.receiptLayout = QStringLiteral(R"({"blocks":[]})");
    want.receiptLogo = QStringLiteral("/uploads/b.png");
    QCOMPARE(dumpOf(PrintPrefs::current()), dumpOf(want));
    QCOMPARE(stored("print_settings"), dumpOf(want));
    QVERIFY(support::spinUntil([] { return ReceiptLogo::bytesFor(QStringLiteral("/uploads/b.png")).has_value(); }));
    QCOMPARE(*ReceiptLogo::bytesFor(QStringLiteral("/uploads/b.png")), support::png(Qt::white));

    // The same values again: nothing is stored, and the logo is only checked.
    Store::remove("print_settings");
    // The design now comes as text, where the earlier sync passed an object. Both normalise to the
    // same string, so this counts as unchanged. The stored entry was removed just before, so any
    // write would make it reappear.
    PrintPrefs::syncReceiptFromShop(Json::parse(R"({"receipt_layout":"{\u0022blocks\u0022:[]}","receipt_logo":"/uploads/b.png"})"));
    QCOMPARE(stored("print_settings"), QStringLiteral("<none>"));
    support::spinFor(100);
    QCOMPARE(fetches("/uploads/b.png"), 1);

    // Null counts as present: the design goes back to the default and the logo is forgotten.
    PrintPrefs::syncReceiptFromShop(Json::parse(R"({"receipt_layout":null,"receipt_logo":null})"));
    QVERIFY(!PrintPrefs::current().receiptLayout && !PrintPrefs::current().receiptLogo);
    // The label fields survive a sync that clears the design and the logo.
    QCOMPARE(PrintPrefs::current().labelRot, 180);
    QVERIFY(!ReceiptLogo::bytesFor(QStringLiteral("/uploads/b.png")));
    QCOMPARE(stored("receipt_logo_data"), QStringLiteral("<none>"));
}

void TstPrintSettings::startUpFromPreferences_data() {
    QTest::addColumn<QByteArray>("storedSettings");  // "<none>": nothing stored
    QTest::addColumn<QByteArray>("expect");          // "<kept>": the settings before stay
    QTest::addColumn<bool>("logoLoaded");
    const QByteArray defaults(R"({"receiptPaper":0,"labelW":0,"labelH":0,"labelGap":0,"labelDx":0,"labelDy":0,"labelRot":0,)"
                              R"("labelFont":100,"receiptLayout":null,"receiptLogo":null})");
    // Without stored settings the load stops early: the settings in memory stay and the stored
    // logo is not read either.
    QTest::newRow("nothing stored") << QByteArray("<none>") << QByteArray("<kept>") << false;
    // Text that cannot be parsed leaves the settings in memory alone, but the stored logo is still
    // loaded.
    QTest::newRow("not JSON") << QByteArray(R"({"receiptPaper":58,)") << QByteArray("<kept>") << true;
    // A list is valid JSON, so it does go through the normaliser, which answers anything but a map
    // with the defaults.
    QTest::newRow("a list") << QByteArray(R"([58,40,30])") << defaults << true;
    QTest::newRow("as written")
        << QByteArray(R"({"receiptPaper":58,"labelW":40,"labelH":30,"labelGap":2,"labelDx":-1,"labelDy":1,"labelRot":180,)"
                      R"("labelFont":90,"receiptLayout":"{\u0022blocks\u0022:[]}","receiptLogo":"/uploads/a.png"})")
        << QByteArray(R"({"receiptPaper":58,"labelW":40,"labelH":30,"labelGap":2,"labelDx":-1,"labelDy":1,"labelRot":180,)"
                      R"("labelFont":90,"receiptLayout":"{\u0022blocks\u0022:[]}","receiptLogo":"/uploads/a.png"})")
        << true;
    // Stored values pass the same limits as the shop's fields. A width of 300 drops the size pair,
    // the shifts 99 and "-99" become 15 and -15, and font 10 becomes 70. The stored logo is loaded
    // even though the logo path in the settings is dropped.
    QTest::newRow("out of range and mistyped")
        << QByteArray(R"({"receiptPaper":76,"labelW":300,"labelH":30,"labelGap":-4,"labelDx":99,"labelDy":"-99",)"
                      R"("labelRot":90,"labelFont":10,"receiptLayout":"","receiptLogo":"http://127.0.0.1/logo.png"})")
        << QByteArray(R"({"receiptPaper":0,"labelW":0,"labelH":0,"labelGap":0,"labelDx":15,"labelDy":-15,"labelRot":0,)"
                      R"("labelFont":70,"receiptLayout":null,"receiptLogo":null})")
        << true;
    // Numbers as text, fractions and a design kept as an object are still read: 40.4 becomes 40,
    // the object becomes its JSON text, and missing keys get their defaults.
    QTest::newRow("an older form with raw values")
        << QByteArray(R"({"receiptPaper":"80","labelW":40.4,"labelH":"25","receiptLayout":{"blocks":[]},"labelFont":null})")
        << QByteArray(R"({"receiptPaper":80,"labelW":40,"labelH":25,"labelGap":0,"labelDx":0,"labelDy":0,"labelRot":0,)"
                      R"("labelFont":100,"receiptLayout":"{\u0022blocks\u0022:[]}","receiptLogo":null})")
        << true;
}

void TstPrintSettings::startUpFromPreferences() {
    QFETCH(QByteArray, storedSettings);
    QFETCH(QByteArray, expect);
    QFETCH(bool, logoLoaded);
    // Settings from an earlier moment in this run, without a logo.
    PrintPrefs::setFromShop(Json::parse(R"({"receipt_paper_mm":58,"label_font_pct":130})"));
    const QString earlier = dumpOf(PrintPrefs::current());
    // The setFromShop call above has just stored its settings, so the "nothing stored" case has to
    // remove them again.
    if (storedSettings == "<none>") Store::remove("print_settings");
    else Store::set("print_settings", QString::fromUtf8(storedSettings));
    // The stored logo is a JSON object with the path and the picture in base64. That alphabet has
    // no character that JSON must escape, so it can be inserted directly.
    Store::set("receipt_logo_data", QString(R"({"url":"/uploads/a.png","data":"%1"})").arg(QString::fromLatin1(support::png().toBase64())));
    const int changes = ReceiptLogo::changedCount();

    PrintPrefs::loadCached();
    // The expected JSON is parsed and dumped again so that both sides have the same compact form.
    // The key order still counts, so the rows must list the keys in the order toJson writes them.
    QCOMPARE(dumpOf(PrintPrefs::current()), expect == "<kept>" ? earlier : QString::fromStdString(Json::parse(expect.toStdString()).dump()));
    QCOMPARE(ReceiptLogo::bytesFor(QStringLiteral("/uploads/a.png")).has_value(), logoLoaded);
    // Loading the stored logo at start-up is not announced as a change.
    QCOMPARE(ReceiptLogo::changedCount(), changes);
    support::spinFor(50);
    QVERIFY(stub->requests().empty());  // start-up fetches nothing
}

void TstPrintSettings::printerMemory_data() {
    QTest::addColumn<QByteArray>("value");  // "<none>": nothing stored
    QTest::addColumn<QString>("url");       // empty: no printer
    QTest::addColumn<QString>("name");
    QTest::newRow("nothing") << QByteArray("<none>") << QString() << QString();
    QTest::newRow("empty text") << QByteArray("") << QString() << QString();
    QTest::newRow("not JSON") << QByteArray("{url:") << QString() << QString();
    QTest::newRow("a list") << QByteArray(R"(["ipp://a"])") << QString() << QString();
    // A name alone does not make a printer: without a non-empty url the entry reads as no printer
    // at all.
    QTest::newRow("empty url") << QByteArray(R"({"url":"","name":"Xprinter"})") << QString() << QString();
    QTest::newRow("no url") << QByteArray(R"({"name":"Xprinter"})") << QString() << QString();
    QTest::newRow("url and name") << QByteArray(R"({"url":"ipp://192.168.1.5/xp58","name":"Xprinter XP-58"})")
                                  << QString("ipp://192.168.1.5/xp58") << QString("Xprinter XP-58");
    // A missing or null name falls back to the url, so a saved printer has something to show.
    QTest::newRow("no name: the url") << QByteArray(R"({"url":"usb://xp58"})") << QString("usb://xp58") << QString("usb://xp58");
    QTest::newRow("null name: the url") << QByteArray(R"({"url":"usb://xp58","name":null})") << QString("usb://xp58") << QString("usb://xp58");
}

void TstPrintSettings::printerMemory() {
    QFETCH(QByteArray, value);
    QFETCH(QString, url);
    QFETCH(QString, name);
    // The kind is appended to a fixed prefix, which gives each kind its own entry. Changing this
    // format would lose the printers already saved.
    QCOMPARE(printer_memory::key_("receipt"), QStringLiteral("print.printer.receipt"));
    if (value != "<none>") Store::set("print.printer.receipt", QString::fromUtf8(value));
    const auto got = printer_memory::savedPrinter("receipt");
    QCOMPARE(got.has_value(), !url.isEmpty());
    if (got) {
        QCOMPARE(got->url, url);
        QCOMPARE(got->name, name);
    }
    QVERIFY(!printer_memory::savedPrinter("label"));  // each kind on its own
}

void TstPrintSettings::printerMemoryWrites() {
    // The double quotes in the url show that values are escaped when written and come back
    // unchanged when read.
    const printer_memory::SavedPrinter p{QStringLiteral("ipp://kassa/\"1\""), QStringLiteral("Kassa printeri")};
    printer_memory::setSavedPrinter("label", p);
    QCOMPARE(stored("print.printer.label"), QString("{\"url\":\"ipp://kassa/\\\"1\\\"\",\"name\":\"Kassa printeri\"}"));
    QCOMPARE(printer_memory::savedPrinter("label"), std::optional(p));
    QVERIFY(!printer_memory::savedPrinter("receipt"));
    // Passing no printer removes the entry rather than storing an empty one.
    printer_memory::setSavedPrinter("label", std::nullopt);
    QCOMPARE(stored("print.printer.label"), QStringLiteral("<none>"));
    QVERIFY(!printer_memory::savedPrinter("label"));
}

void TstPrintSettings::labelPrice_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("unset") << QByteArray("<none>") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("true") << QByteArray("true") << false;
    // Only the exact text "1" switches prices on. Blanks are not trimmed here, unlike in the
    // numeric shop fields, where " 40 " is read as 40.
    QTest::newRow("1 with a blank") << QByteArray("1 ") << false;
}

void TstPrintSettings::labelPrice() {
    QFETCH(QByteArray, value);
    QFETCH(bool, on);
    if (value != "<none>") Store::set("label_price", QString::fromUtf8(value));
    QCOMPARE(print_settings::labelPrice(), on);
    // Writes the opposite of what was read, so the rows cover switching in both directions. Off is
    // stored as "0" and the entry is not removed.
    print_settings::setLabelPrice(!on);
    QCOMPARE(stored("label_price"), on ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(print_settings::labelPrice(), !on);
}

void TstPrintSettings::demoShopPrints() {
    // Replaces the service that init started with one that has the demo content, and the
    // assignment destroys the old one. The endpoint must then be set again, or requests would
    // still go to the service that is gone.
    stub = std::make_unique<support::StubService>();
    stub->installDemo();
    QVERIFY(stub->start());
    Api::setBaseEndpoint(stub->base());
    PrintPrefs::setFromShop(support::demoPrintShopFields());
    const PrintSettings& s = PrintPrefs::current();
    QCOMPARE(s.receiptPaper, 58);
    QCOMPARE(QSize(s.labelW, s.labelH), QSize(40, 30));
    // The demo shop must bring its own design, as a default layout here would mean that its
    // receipt fields were not taken over.
    QVERIFY(!(s.layout() == ReceiptLayout{}));
    QVERIFY(!s.layout().block("seller")->show);
    QCOMPARE(s.receiptLogo, std::optional<QString>(support::kDemoLogoPath));
    // The logo is downloaded in the background, so its bytes are not there yet when setFromShop
    // returns.
    QVERIFY(support::spinUntil([&] { return ReceiptLogo::bytesFor(s.receiptLogo).has_value(); }));
    // Decoding the bytes proves that a whole picture arrived, and the size identifies it as the
    // demo logo.
    QCOMPARE(QImage::fromData(*ReceiptLogo::bytesFor(s.receiptLogo)).size(), QSize(240, 120));
}

#endif


QTEST_MAIN(TstPrintSettings)
#include "tst_print_settings.moc"
