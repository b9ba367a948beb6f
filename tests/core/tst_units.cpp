/*
 * Checks the units functions that normalize unit spellings, parse and print quantities, total
 * mixed units and work out prices per basis. Spellings are first mapped to a fixed set of keys,
 * with "dona" as the fallback, and the other functions are expected to accept the same loose
 * spellings. Rounding is the main concern: halves must go up as they would in decimal arithmetic,
 * even where the nearest double lies just below the half. Numeric results are therefore mostly
 * compared exactly through EXACT. Only totalsText changes the language; the other slots build
 * translated expectations with i18n::t.
 */
#include "core/i18n.h"
#include "core/units.h"

#include "support/fixtures.h"

#include <QtTest>

#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Doubles compared bit for bit: QCOMPARE's fuzzy compare would hide a value
// that is one binary step away from the decimal it should be.
using UnitQtys = QList<QPair<QString, double>>;

// Seventeen significant digits tell any two different doubles apart, so a failure message never
// shows two equal-looking numbers.
QString full(double d) { return QString::number(d, 'g', 17); }
// A macro rather than a function, because QVERIFY2 returns from the enclosing test on failure. The
// actual expression is written twice in the expansion, so pass one without side effects. NaN
// cannot be an expected value here, as it is not equal to itself.
#define EXACT(actual, expected)                                                                   \
    QVERIFY2((actual) == (expected), qPrintable(full(actual) + QStringLiteral(" != ") + full(expected)))
} // namespace

class TstUnits : public QObject {
    Q_OBJECT
private slots:
    // Totals of mixed units: one figure per unit in the units' order, never kg added to pieces.
    void totalsText_data() {
        QTest::addColumn<QString>("lang");
        // This type needs no Q_DECLARE_METATYPE, because Qt handles QList and QPair of known types
        // by itself.
        QTest::addColumn<UnitQtys>("qtys");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("text");
        using Q = UnitQtys;
        // Pieces come first although kg was entered first, since the output follows the order of
        // units::keys(). The two piece entries add up to 6.
        QTest::newRow("cart of kg and pieces") << "uz" << Q{{"kg", 1.5}, {"dona", 5}, {"dona", 1}} << "" << "6 dona · 1.5 kg";
        // The sign goes in front of each unit's figure, not just the first: 3+1+1 pieces and 0.75
        // kg give "+5" and "+0.75".
        QTest::newRow("stocktake over") << "ru" << Q{{"dona", 3}, {"dona", 1}, {"kg", 0.75}, {"dona", 1}} << "+"
                                        << "+5 шт · +0.75 кг";
        // Spellings are normalized before summing, so 1.25 and 0.25 meet in a single 1.5.
        QTest::newRow("spellings of one unit meet") << "ru" << Q{{"кг", 1.25}, {"KG", 0.25}} << "" << "1.5 кг";
        QTest::newRow("pieces only") << "ru" << Q{{"dona", 2}, {"", 3}} << "" << "5 шт";
        // An empty list still gives a figure, zero pieces, rather than an empty text.
        QTest::newRow("nothing") << "uz" << Q{} << "" << "0 dona";
        QTest::newRow("litres and kg") << "uz" << Q{{"litr", 2}, {"kg", 0.5}} << "" << "0.5 kg · 2 l";
    }
    void totalsText() {
        QFETCH(QString, lang);
        QFETCH(UnitQtys, qtys);
        QFETCH(QString, sign);
        QFETCH(QString, text);
        const support::TempHome home;  // the language is a stored preference
        // Must come after home is created, because setting the language touches the stored
        // preference.
        I18n::setLang(lang);
        QCOMPARE(units::totalsText(qtys, sign), text);
        // Puts the language back for the slots that follow. This happens while home still exists,
        // as it is destroyed at the end of the function.
        I18n::setLang("uz");
    }

    // Input may have blanks around it, any letter case, and Latin or Cyrillic letters. Whatever is
    // not recognized, including empty and null text, becomes "dona".
    void normalizeUnit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("capital KG with blanks") << " KG  " << "kg";
        QTest::newRow("cyrillic kg") << "кг" << "kg";
        QTest::newRow("cyrillic KG upper") << "КГ" << "kg";
        QTest::newRow("kilogramm") << "Kilogramm" << "kg";
        QTest::newRow("g") << "g" << "gramm";
        QTest::newRow("gr cyrillic") << "гр" << "gramm";
        QTest::newRow("litre") << "Litre" << "litr";
        QTest::newRow("l cyrillic") << "л" << "litr";
        QTest::newRow("ml cyrillic") << "мл" << "ml";
        QTest::newRow("m") << "m" << "metr";
        QTest::newRow("metr cyrillic") << "Метр" << "metr";
        QTest::newRow("box cyrillic") << "ящик" << "quti";
        QTest::newRow("upakovka") << "upakovka" << "quti";
        QTest::newRow("meshok") << "Мешок" << "qop";
        QTest::newRow("roll") << "рулон" << "rulon";
        QTest::newRow("square superscript") << "m²" << "m2";
        QTest::newRow("square cyrillic upper") << "М²" << "m2";
        QTest::newRow("cubic") << "м3" << "m3";
        QTest::newRow("t") << "T" << "tonna";
        QTest::newRow("para") << "Para" << "juft";
        QTest::newRow("nabor upper") << "НАБОР" << "komplekt";
        QTest::newRow("key itself") << "komplekt" << "komplekt";
        QTest::newRow("sht unlisted") << "шт" << "dona";
        QTest::newRow("word") << "bottle" << "dona";
        QTest::newRow("empty") << "" << "dona";
        QTest::newRow("null") << QString() << "dona";
    }
    void normalizeUnit() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(units::normalizeUnit(text), key);
    }

    void keysAndFractional() {
        // The order is part of the contract, because totalsText lists its figures in it.
        const QStringList expected = {"dona", "kg", "gramm", "litr", "ml", "metr", "quti",
                                      "qop", "rulon", "m2", "m3", "tonna", "juft", "komplekt"};
        QCOMPARE(units::keys(), expected);
        const QStringList fractional = {"kg", "gramm", "litr", "ml", "metr", "m2", "m3", "tonna"};
        // Goes through all fourteen keys, so the six whole-number units are checked to be
        // non-fractional as well.
        for (const QString& k : expected) QCOMPARE(units::isFractional(k), fractional.contains(k));
        // isFractional normalizes its argument itself, so callers may pass raw text; null falls
        // back to "dona" and is not fractional.
        QVERIFY(units::isFractional(" КГ "));
        QVERIFY(!units::isFractional(QString()));
    }

    // A comma works as the decimal point. Units that are not fractional are floored, fractional
    // ones are rounded half up to three decimals, and text that is not a usable number gives 0.
    void parseQty_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("qty");
        QTest::newRow("comma kg") << "2,5" << "kg" << 2.5;
        QTest::newRow("point kg") << "2.5" << "kg" << 2.5;
        QTest::newRow("comma piece floors") << "2,5" << "dona" << 2.0;
        QTest::newRow("2.7 pieces") << "2.7" << "dona" << 2.0;
        // Flooring, not rounding: even 2.9999 boxes count as 2.
        QTest::newRow("2.9999 boxes") << "2.9999" << "quti" << 2.0;
        QTest::newRow("whole pieces padded") << " 3 " << "dona" << 3.0;
        QTest::newRow("three decimals kept") << "0,333" << "gramm" << 0.333;
        QTest::newRow("four decimals half up") << "1.23456" << "litr" << 1.235;
        // The nearest doubles of these lie just below the half: naive code rounds down.
        QTest::newRow("4.0005 kg") << "4.0005" << "kg" << 4.001;
        QTest::newRow("1.0005 kg") << "1.0005" << "kg" << 1.001;
        QTest::newRow("0.3335 m") << "0,3335" << "metr" << 0.334;
        QTest::newRow("below half") << "0.0004" << "kg" << 0.0;
        // Exactly half of the last kept decimal goes up to 0.001, while 0.0004 in the row above
        // vanishes to 0.
        QTest::newRow("half of a gram") << "0.0005" << "kg" << 0.001;
        QTest::newRow("exponent") << "1e3" << "kg" << 1000.0;
        QTest::newRow("comma exponent pieces") << "1,5e2" << "dona" << 150.0;
        QTest::newRow("plus sign") << "+2.5" << "kg" << 2.5;
        QTest::newRow("leading point") << ".5" << "kg" << 0.5;
        QTest::newRow("trailing point") << "5." << "dona" << 5.0;
        QTest::newRow("square metres") << "12,75" << "m2" << 12.75;
        QTest::newRow("negative") << "-3" << "kg" << 0.0;
        QTest::newRow("negative zero") << "-0" << "kg" << 0.0;
        QTest::newRow("letters") << "abc" << "kg" << 0.0;
        QTest::newRow("empty") << "" << "kg" << 0.0;
        QTest::newRow("two commas") << "2,5,1" << "kg" << 0.0;
        // Blanks are trimmed at the ends only. One inside makes the text invalid, so "1 000" is 0
        // and not 1000.
        QTest::newRow("inner blank") << "1 000" << "dona" << 0.0;
        QTest::newRow("trailing unit") << "2kg" << "kg" << 0.0;
        QTest::newRow("NaN") << "NaN" << "kg" << 0.0;
        QTest::newRow("Infinity") << "Infinity" << "kg" << 0.0;
        // 1e400 lies beyond the range of a double and gives 0, like a typed "Infinity".
        QTest::newRow("overflow") << "1e400" << "kg" << 0.0;
        QTest::newRow("tiny") << "1e-400" << "kg" << 0.0;
        // 1e40 does not fit a 64-bit integer, so the flooring for pieces must not go through one.
        QTest::newRow("huge but finite") << "1e40" << "dona" << 1e40;
    }
    void parseQty() {
        QFETCH(QString, text);
        QFETCH(QString, unit);
        QFETCH(double, qty);
        EXACT(units::parseQty(text, unit), qty);
    }

    void qtyText_data() {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole real") << 3.0 << "3";
        QTest::newRow("zero") << 0.0 << "0";
        // The sum is 0.30000000000000004 in binary; rounding to three decimals and dropping
        // trailing zeros leaves "0.3".
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
        QTest::newRow("3 x 0.333") << 0.333 * 3 << "0.999";
        QTest::newRow("0.333") << 0.333 << "0.333";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("rounded") << 1.23456 << "1.235";
        QTest::newRow("1.0005 up") << 1.0005 << "1.001";
        // The rounding carries into the whole part, 1.9995 to 2.000, and the point disappears with
        // the zeros.
        QTest::newRow("1.9995 up to whole") << 1.9995 << "2";
        QTest::newRow("2.675") << 2.675 << "2.675";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("negative below half") << -0.0004 << "0";
        // Half goes up towards positive infinity, so -0.0005 becomes 0 and is shown without a
        // minus sign, while -0.0006 is past the half and becomes -0.001.
        QTest::newRow("negative half goes up") << -0.0005 << "0";
        QTest::newRow("negative past half") << -0.0006 << "-0.001";
        QTest::newRow("big with decimals") << 1000000.25 << "1000000.25";
        // Large values are written out in full digits, never with an exponent.
        QTest::newRow("huge") << 1e20 << "100000000000000000000";
        // NaN and both infinities are shown as "0".
        QTest::newRow("NaN") << kNaN << "0";
        QTest::newRow("infinity") << kInf << "0";
        QTest::newRow("minus infinity") << -kInf << "0";
    }
    void qtyText() {
        QFETCH(double, qty);
        QFETCH(QString, text);
        QCOMPARE(units::qtyText(qty), text);
    }

    void names() {
        QCOMPARE(units::unitName(" КГ "), i18n::t("unit_kg"));
        QCOMPARE(units::unitName("шт"), i18n::t("unit_dona"));
        QCOMPARE(units::qtyWithUnit(0.1 + 0.2, "kg"), "0.3 " + i18n::t("unit_kg"));
        QCOMPARE(units::qtyWithUnit(2, QString()), "2 " + i18n::t("unit_dona"));
    }

    void priceBases() {
        // A basis holds the factor applied to the unit's price, then the amount and unit to show:
        // 0.25 of a kilogram reads as 250 gramm. The whole unit comes first.
        const QList<PriceBasis> kg = {{1, 1, "kg"}, {0.5, 500, "gramm"}, {0.25, 250, "gramm"}, {0.1, 100, "gramm"}};
        QCOMPARE(units::priceBases("кг"), kg);
        const QList<PriceBasis> ml = {{1, 1, "ml"}, {100, 100, "ml"}, {500, 500, "ml"}};
        QCOMPARE(units::priceBases("мл"), ml);
        QCOMPARE(units::priceBases("litr").size(), 4);
        QCOMPARE(units::priceBases("metr").last(), (PriceBasis{100, 100, "metr"}));
        QCOMPARE(units::priceBases("gramm").at(2), (PriceBasis{500, 500, "gramm"}));
        // Units without smaller or larger bases offer a single one, the unit itself, and it
        // carries the normalized key rather than the spelling passed in.
        QCOMPARE(units::priceBases("шт"), (QList<PriceBasis>{{1, 1, "dona"}}));
        QCOMPARE(units::priceBases("m2"), (QList<PriceBasis>{{1, 1, "m2"}}));
    }

    void basisOf_data() {
        QTest::addColumn<QString>("unit");
        // The double column cannot be empty, so this flag tells basisOf() to pass nullopt; the
        // factor is then ignored.
        QTest::addColumn<bool>("hasFactor");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("bFactor");
        QTest::addColumn<double>("bAmount");
        QTest::addColumn<QString>("bUnit");
        QTest::newRow("half kg") << "kg" << true << 0.5 << 0.5 << 500.0 << "gramm";
        // A factor within a tiny tolerance of a listed one snaps to it. The exact comparison
        // demands 0.5 itself back, not 0.5000000001.
        QTest::newRow("half kg, tenth decimal off") << "kg" << true << 0.5000000001 << 0.5 << 500.0 << "gramm";
        QTest::newRow("0.1 from arithmetic") << "kg" << true << (0.1 + 0.2 - 0.2) << 0.1 << 100.0 << "gramm";
        // A factor that matches no listed basis is kept as a basis of its own, shown in the unit
        // itself: 0.3 kg, not 300 gramm.
        QTest::newRow("own 0.3 kg") << "kg" << true << 0.3 << 0.3 << 0.3 << "kg";
        QTest::newRow("own 2 kg") << "kg" << true << 2.0 << 2.0 << 2.0 << "kg";
        QTest::newRow("no factor") << "kg" << false << 0.0 << 1.0 << 1.0 << "kg";
        // NaN, zero and negative factors are treated like a missing one and give the plain basis
        // of 1.
        QTest::newRow("NaN factor") << "kg" << true << kNaN << 1.0 << 1.0 << "kg";
        QTest::newRow("zero factor") << "kg" << true << 0.0 << 1.0 << 1.0 << "kg";
        QTest::newRow("negative factor") << "kg" << true << -1.0 << 1.0 << 1.0 << "kg";
        QTest::newRow("100 ml of a litre") << "Литр" << true << 0.1 << 0.1 << 100.0 << "ml";
        QTest::newRow("100 g of a gram") << "gramm" << true << 100.0 << 100.0 << 100.0 << "gramm";
        QTest::newRow("10 m") << "metr" << true << 10.0 << 10.0 << 10.0 << "metr";
        QTest::newRow("own on a piece") << "шт" << true << 5.0 << 5.0 << 5.0 << "dona";
    }
    void basisOf() {
        QFETCH(QString, unit);
        QFETCH(bool, hasFactor);
        QFETCH(double, factor);
        QFETCH(double, bFactor);
        QFETCH(double, bAmount);
        QFETCH(QString, bUnit);
        const PriceBasis b = units::basisOf(unit, hasFactor ? std::optional<double>(factor) : std::nullopt);
        EXACT(b.factor, bFactor);
        EXACT(b.amount, bAmount);
        QCOMPARE(b.unit, bUnit);
    }

    void priceForBasis_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("result");
        QTest::newRow("100 g of 45 000") << 45000.0 << 0.1 << 4500.0;
        // 45005 x 0.1 is 4500.5 and goes up to 4501; the next row's 3086.25 goes down to 3086.
        QTest::newRow("half so'm goes up") << 45005.0 << 0.1 << 4501.0;
        QTest::newRow("quarter rounds down") << 12345.0 << 0.25 << 3086.0;
        QTest::newRow("half of odd") << 1235.0 << 0.5 << 618.0;
        // 45 x 0.7 is 31.4999... in binary; the decimal product is 31.5.
        QTest::newRow("45 x 0.7") << 45.0 << 0.7 << 32.0;
        QTest::newRow("90 x 0.35") << 90.0 << 0.35 << 32.0;
        QTest::newRow("fractional price, factor 1") << 1999.5 << 1.0 << 2000.0;
        QTest::newRow("500 g basis of a gram") << 1200.0 << 500.0 << 600000.0;
        // With an unusable factor the price comes back untouched, not even rounded: 5000.5 stays,
        // whereas factor 1 above turns 1999.5 into 2000.
        QTest::newRow("NaN factor") << 5000.5 << kNaN << 5000.5;
        QTest::newRow("zero factor") << 5000.5 << 0.0 << 5000.5;
        QTest::newRow("negative factor") << 5000.5 << -1.0 << 5000.5;
    }
    void priceForBasis() {
        QFETCH(double, price);
        QFETCH(double, factor);
        QFETCH(double, result);
        EXACT(units::priceForBasis(price, factor), result);
    }

    void priceParts() {
        const auto piece = units::priceParts("dona", std::nullopt, 5000);
        // The basis text is optional and absent for a plain piece, so the label is just the
        // formatted price.
        QVERIFY(!piece.text);
        EXACT(piece.price, 5000.0);
        QCOMPARE(units::priceLabel("dona", std::nullopt, 5000), i18n::fmt(5000));

        const auto g100 = units::priceParts("kg", 0.1, 45000);
        // The fallback "none" keeps a missing text an ordinary failed comparison instead of
        // reading an empty optional.
        QCOMPARE(g100.text.value_or("none"), "100 " + i18n::t("unit_gramm"));
        EXACT(g100.price, 4500.0);
        QCOMPARE(units::priceLabel("kg", 0.1, 45000), i18n::fmt(4500) + " / 100 " + i18n::t("unit_gramm"));

        // A kilogram priced per kilogram still names its basis.
        const auto kg = units::priceParts("kg", std::nullopt, 45000);
        QCOMPARE(kg.text.value_or("none"), "1 " + i18n::t("unit_kg"));
        EXACT(kg.price, 45000.0);

        // A piece sold in twos is no plain piece price.
        const auto pair = units::priceParts("dona", 2.0, 5000);
        QCOMPARE(pair.text.value_or("none"), "2 " + i18n::t("unit_dona"));
        // The price covers the whole basis: two pieces at 5000 make 10000.
        EXACT(pair.price, 10000.0);

        QCOMPARE(units::basisText({0.3, 0.3, "kg"}), "0.3 " + i18n::t("unit_kg"));
    }
};

// A console application is enough here, since no slot opens a window.
QTEST_GUILESS_MAIN(TstUnits)
#include "tst_units.moc"
