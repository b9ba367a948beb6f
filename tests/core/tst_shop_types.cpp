/*
 * Pins down what the shop_types functions return for each shop type: units, flags, low-stock
 * limits, example texts, item lines and gold prices. The table-driven slots take their rows from a
 * partner slot with the _data suffix, and Qt Test calls them once per row. Gold pricing is covered
 * as a chain, where goldPrices turns JSON text into a map by purity and goldPrice and
 * goldFieldPrice then read that map. Several rows fix the fallback, in which an unknown, null or
 * differently cased type behaves like "oziq". Localized texts are compared through i18n::t where
 * the wording itself is not under test.
 */
#include "core/i18n.h"
#include "core/shop_types.h"

#include <QtTest>

using OptWeight = std::optional<double>;
using OptPrice = std::optional<int64_t>;
// Test data columns pass through Qt's meta-type system, so a type Qt does not know must be
// declared here at global scope before addColumn or QFETCH names it.
Q_DECLARE_METATYPE(OptWeight)
Q_DECLARE_METATYPE(OptPrice)

namespace {
// The label check's EAN-13 rule, written out here on purpose.
bool validEan13(const QString& s) {
    // The length test comes first because the code below indexes positions 0 to 12 without further
    // bounds checks.
    if (s.size() != 13) return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        if (!s[i].isDigit()) return false;
        // Weights alternate 1, 3 from the left, so the twelfth digit gets 3. For 4780000123454 the
        // sum is 4+21+8+0+0+0+0+3+2+9+4+15 = 66.
        sum += s[i].digitValue() * ((11 - i) % 2 == 0 ? 3 : 1);
    }
    // The check digit lifts the sum to the next multiple of ten: 66 gives 10 - 6 = 4. The outer %
    // 10 turns 10 into 0 when the sum is already a multiple of ten.
    return s[12].isDigit() && (10 - sum % 10) % 10 == s[12].digitValue();
}
} // namespace

class TstShopTypes : public QObject {
    Q_OBJECT
private slots:
    // Each row is one shop type with its complete profile. The order of the units matters, since
    // profiles() compares the lists element by element.
    void profiles_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QString>("flags");  // expiry, scale, single, sizes, imei
        QTest::addColumn<double>("lowStock");
        QTest::newRow("oziq") << "oziq" << QStringList{"dona", "kg", "litr", "metr", "quti", "qop"} << "YY---" << 5.0;
        QTest::newRow("parfumeriya") << "parfumeriya" << QStringList{"dona", "ml", "quti"} << "Y----" << 3.0;
        QTest::newRow("xoztovar") << "xoztovar" << QStringList{"dona", "kg", "litr", "metr", "quti", "komplekt"}
                                  << "-----" << 5.0;
        QTest::newRow("telefon") << "telefon" << QStringList{"dona", "komplekt"} << "--Y-Y" << 1.0;
        // A limit of 0 is compared strictly: QCOMPARE's relative tolerance shrinks to nothing
        // around zero.
        QTest::newRow("oltin") << "oltin" << QStringList{"dona", "gramm"} << "--Y--" << 0.0;
        QTest::newRow("kiyim") << "kiyim" << QStringList{"dona", "juft", "komplekt", "metr"} << "---Y-" << 2.0;
        QTest::newRow("qurilish") << "qurilish"
                                  << QStringList{"dona", "kg", "tonna", "metr", "m2", "m3", "qop", "rulon", "quti", "litr"}
                                  << "-----" << 5.0;
        QTest::newRow("dorixona") << "dorixona" << QStringList{"dona", "quti"} << "Y----" << 5.0;
        QTest::newRow("boshqa") << "boshqa" << QStringList{"dona", "kg", "litr", "metr", "quti"} << "Y----" << 5.0;
        // This row and the next two expect exactly the "oziq" profile, so a change to that row has
        // to be repeated in them.
        QTest::newRow("unknown falls back") << "kafe" << QStringList{"dona", "kg", "litr", "metr", "quti", "qop"}
                                            << "YY---" << 5.0;
        QTest::newRow("none falls back") << QString() << QStringList{"dona", "kg", "litr", "metr", "quti", "qop"}
                                         << "YY---" << 5.0;
        QTest::newRow("case matters") << "Oltin" << QStringList{"dona", "kg", "litr", "metr", "quti", "qop"}
                                      << "YY---" << 5.0;
    }
    void profiles() {
        QFETCH(QString, type);
        QFETCH(QStringList, units);
        QFETCH(QString, flags);
        QFETCH(double, lowStock);
        const ShopProfile p = shop_types::shopProfile(type);
        QCOMPARE(p.units, units);
        // The five booleans are folded into one string in the column's order, so a mismatch shows
        // the whole set at once, for example "YY---" against "Y----".
        const QString got = QString(p.hasExpiry ? "Y" : "-") + (p.hasScale ? "Y" : "-") +
                            (p.singlePiece ? "Y" : "-") + (p.hasSizes ? "Y" : "-") + (p.hasImei ? "Y" : "-");
        QCOMPARE(got, flags);
        QCOMPARE(p.lowStock, lowStock);
    }

    void examples() {
        QCOMPARE(shop_types::examples("telefon").sell, QString("9 200 000"));
        QCOMPARE(shop_types::examples("dorixona").qty, QString("30"));
        QCOMPARE(shop_types::examples("nope").cost, QString("14 000"));
        // A 13-digit hint must pass the same check as a typed code would.
        for (const QString& type : shop_types::shopTypes()) {
            // Hints of another length are skipped, so this loop alone would accept a type whose
            // barcode hint is empty. The exact comparison after it pins the food shop's code.
            const QString code = shop_types::examples(type).barcode;
            if (code.size() == 13) QVERIFY2(validEan13(code), qPrintable(type + ": " + code));
        }
        QCOMPARE(shop_types::examples("oziq").barcode, QString("4780000123454"));
        // Unknown types read the food shop's texts.
        QCOMPARE(shop_types::exampleText("Name", "kafe"), i18n::t("exName_oziq"));
        QCOMPARE(shop_types::exampleText("Cat", QString()), i18n::t("exCat_oziq"));
    }

    void goldPrices_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("expected");  // "purity=price;..." in purity order
        // "585k" is reduced to its digits and 750000.4 rounds to 750000. The text "420000.5" is
        // read as a number and its half goes up to 420001. The zero price and the word are dropped
        // without spoiling the other entries.
        QTest::newRow("lenient entries")
            << R"({"585k": 750000.4, "999": 0, "750": "word", "375": "420000.5"})" << true
            << "375=420001;585=750000";
        QTest::newRow("numbers as text") << R"({"916": " 980000 "})" << true << "916=980000";
        // A negative price and a null are dropped, while the JSON value true counts as the number
        // 1.
        QTest::newRow("negative and null") << R"({"585": -5, "750": null, "999": true})" << true << "999=1";
        QTest::newRow("key without digits") << R"({"gold": 700000})" << true << "";
        // JSON that is not an object, broken JSON and empty text all give an empty map rather than
        // an error.
        QTest::newRow("not an object") << R"([1,2])" << true << "";
        QTest::newRow("broken text") << R"({"585": )" << true << "";
        QTest::newRow("empty text") << "" << true << "";
        QTest::newRow("none") << QString() << false << "";
    }
    void goldPrices() {
        QFETCH(QString, text);
        QFETCH(bool, given);
        QFETCH(QString, expected);
        // The given flag separates an absent setting (nullopt) from text that is present but
        // empty; both must end in an empty map.
        const auto prices = shop_types::goldPrices(given ? std::optional<QString>(text) : std::nullopt);
        QStringList got;
        // Joining in iteration order also checks the map's sorting: 375 must come before 585
        // although the JSON names 585 first.
        for (auto it = prices.begin(); it != prices.end(); ++it) got << it.key() + "=" + QString::number(it.value());
        QCOMPARE(got.join(";"), expected);
    }

    // Both functions get the same purity, weight and prices. They differ when the unit is a gram:
    // goldPrice still needs a weight, while goldFieldPrice returns the price of one gram.
    void goldPrice_data() {
        QTest::addColumn<QString>("purity");
        QTest::addColumn<OptWeight>("weight");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<OptPrice>("piece");  // goldPrice
        QTest::addColumn<OptPrice>("field");  // goldFieldPrice with the unit
        // 2.5 g at 750 000 a gram is 1 875 000.
        QTest::newRow("2.5 g of 585") << "585" << OptWeight(2.5) << "dona" << OptPrice(1875000) << OptPrice(1875000);
        QTest::newRow("per gram product") << "585" << OptWeight(2.5) << "gramm" << OptPrice(1875000)
                                          << OptPrice(750000);
        // "g" is accepted as a spelling of "gramm", and the missing weight does not matter for a
        // per-gram price.
        QTest::newRow("g unit") << "585" << OptWeight() << "g" << OptPrice() << OptPrice(750000);
        QTest::newRow("purity with letters") << "585 proba" << OptWeight(1.0) << "dona" << OptPrice(750000)
                                             << OptPrice(750000);
        QTest::newRow("no price for the purity") << "750" << OptWeight(2.5) << "dona" << OptPrice() << OptPrice();
        QTest::newRow("no price, per gram") << "750" << OptWeight(2.5) << "gramm" << OptPrice() << OptPrice();
        QTest::newRow("no weight") << "585" << OptWeight() << "dona" << OptPrice() << OptPrice();
        // A zero or negative weight gives no price at all, not a price of 0 or below.
        QTest::newRow("zero weight") << "585" << OptWeight(0.0) << "dona" << OptPrice() << OptPrice();
        QTest::newRow("negative weight") << "585" << OptWeight(-1.0) << "dona" << OptPrice() << OptPrice();
        // 0.333 g x 1 500 is 499.5; 0.7 g x 45 is 31.5, below the half in binary.
        QTest::newRow("0.333 g half up") << "375" << OptWeight(0.333) << "dona" << OptPrice(500) << OptPrice(500);
        QTest::newRow("0.7 g half up") << "999" << OptWeight(0.7) << "dona" << OptPrice(32) << OptPrice(32);
    }
    void goldPrice() {
        QFETCH(QString, purity);
        QFETCH(OptWeight, weight);
        QFETCH(QString, unit);
        QFETCH(OptPrice, piece);
        QFETCH(OptPrice, field);
        // The prices go through goldPrices, so a parsing mistake shows up here too. Purity 750 is
        // left out because two rows need a purity without a price, and 999 is given as text.
        const auto prices = shop_types::goldPrices(QString(R"({"585": 750000, "375": 1500, "999": "45"})"));
        QCOMPARE(shop_types::goldPrice(purity, weight, prices), piece);
        QCOMPARE(shop_types::goldFieldPrice(purity, weight, unit, prices), field);
    }

    void lines_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("purity");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("stone");
        QTest::addColumn<OptWeight>("weight");
        QTest::addColumn<QString>("line");  // "<size>" stands for the size-short text
        // A lone hyphen or long dash counts as "not filled in", so neither the size nor the stone
        // reaches the line.
        QTest::newRow("gold, dashes dropped") << "oltin" << "585" << "-" << "—" << OptWeight(3.0) << "585 · 3 g";
        QTest::newRow("gold, all parts") << "oltin" << " 750 " << " 17 " << " fianit " << OptWeight(2.45)
                                         << "750 · 2.45 g · №17 · fianit";
        QTest::newRow("gold, no weight") << "oltin" << "585" << "18" << "" << OptWeight() << "585 · №18";
        // With no usable part the line is empty; a zero weight must not appear as "0 g".
        QTest::newRow("gold, zero weight") << "oltin" << "" << "" << "" << OptWeight(0.0) << "";
        QTest::newRow("clothing size padded") << "kiyim" << "" << "  M  " << "" << OptWeight() << "<size> M";
        QTest::newRow("clothing without size") << "kiyim" << "" << "   " << "" << OptWeight() << "";
        // Types other than gold and clothing give an empty line even when each field is filled.
        QTest::newRow("food ignores size") << "oziq" << "585" << "M" << "x" << OptWeight(3.0) << "";
        QTest::newRow("unknown type ignores size") << "kafe" << "" << "M" << "" << OptWeight() << "";
    }
    void lines() {
        QFETCH(QString, type);
        QFETCH(QString, purity);
        QFETCH(QString, size);
        QFETCH(QString, stone);
        QFETCH(OptWeight, weight);
        QFETCH(QString, line);
        // The translated abbreviation is put in at run time, so the rows do not depend on its
        // wording.
        line.replace("<size>", i18n::t("sizeShort"));
        QCOMPARE(shop_types::itemLine(type, purity, size, stone, weight), line);
    }

    void goldFacts() {
        QVERIFY(shop_types::isGoldType("oltin"));
        QVERIFY(!shop_types::isGoldType("oziq"));
        QVERIFY(!shop_types::isGoldType(QString()));
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into separate macro arguments.
        QCOMPARE(shop_types::goldPurities(), (QStringList{"375", "585", "750", "916", "925", "999"}));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstShopTypes)
#include "tst_shop_types.moc"
