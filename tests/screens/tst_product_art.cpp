// The generated product tiles: the colour pair from the brand or first word
// (an unsigned 32-bit hash), the shape from the two ordered tables and the
// units, and the pictogram each shape draws.
#include "screens/catalog/product_art.h"

#include "support/fixtures.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <optional>

using OptText = std::optional<QString>;
// Lets QTest keep an optional string in a data column and QFETCH read it back, so a row can tell a
// missing brand or category from an empty one.
Q_DECLARE_METATYPE(OptText)

class TstProductArt : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row as well as before each plain test, so no row starts with state
    // left by the one before.
    void init() { support::resetAll(); }

    // The pair column is the hash's remainder by the 12 listed pairs. For "abc" the hash is 97*961
    // + 98*31 + 99 = 96354, and 96354 % 12 = 6.
    void colorPair_data() {
        QTest::addColumn<OptText>("brand");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint32>("hash");
        QTest::addColumn<int>("pair");
        QTest::newRow("brand abc") << OptText("abc") << "Olma" << "abc" << 96354u << 6;
        QTest::newRow("no brand: first word") << OptText() << "abc def" << "abc" << 96354u << 6;
        QTest::newRow("empty brand: first word up to a dash") << OptText("") << "abc-def" << "abc" << 96354u << 6;
        // The key keeps its capitals but its hash equals that of "abc", so the hash ignores case
        // and two spellings of one brand share a colour.
        QTest::newRow("brand in capitals") << OptText("ABC") << "x" << "ABC" << 96354u << 6;
        // Passes 2^32: a hash that does not wrap, or a signed one, gives pair 4.
        QTest::newRow("wraps at 32 bits") << OptText("abcdefg") << "" << "abcdefg" << 3088675940u << 8;
        // With neither brand nor first word the key falls back to "?", whose code is 63, and 63 %
        // 12 = 3. A name that opens with a separator has an empty first word and ends up here too.
        QTest::newRow("empty name") << OptText() << "" << "?" << 63u << 3;
        QTest::newRow("name starts with a blank") << OptText() << " abc" << "?" << 63u << 3;
        QTest::newRow("name starts with a dash") << OptText() << "-abc" << "?" << 63u << 3;
        QTest::newRow("Cyrillic key") << OptText("Ўзбек") << "" << "Ўзбек" << 1065706589u << 5;
    }
    // Checks the key, the hash and the final colours in that order, so the first failure names the
    // stage that broke. The hash is taken from the expected key, not from the computed one.
    void colorPair() {
        QFETCH(OptText, brand);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(quint32, hash);
        QFETCH(int, pair);
        QCOMPARE(product_art::colorKey(brand, name), key);
        QCOMPARE(product_art::keyHash(key), hash);
        QCOMPARE(product_art::artColors(brand, name), product_art::pairs().at(pair));
    }

    // Samples the ends and the middle of the list. The order matters as much as the values,
    // because a hash picks a pair by its index and a moved entry recolours existing products.
    void pairsAsListed() {
        const auto& p = product_art::pairs();
        QCOMPARE(p.size(), 12);
        QCOMPARE(p.first().first.rgba(), 0xFF5AA9FFu);
        QCOMPARE(p.first().second.rgba(), 0xFF0A6BE8u);
        QCOMPARE(p.at(6).second.rgba(), 0xFFF5AE06u);
        QCOMPARE(p.last().first.rgba(), 0xFF7FD3E8u);
        QCOMPARE(p.last().second.rgba(), 0xFF2F87A8u);
    }

    // The rows pin the order of the lookup: words in the name, then the section, then the volume
    // unit or the unit, then generic. "Sharbat olma 1 l" is a carton although its litre alone
    // would make it a bottle.
    void shape_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptText>("category");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<OptText>("volumeUnit");
        QTest::addColumn<QString>("shape");
        const OptText none;
        QTest::newRow("starts with sharbat") << "Sharbat olma 1 l" << none << "dona" << OptText("l") << "carton";
        QTest::newRow("sharbat further on, gazli section")
            << "Anor sharbati 1 l" << OptText("Gazli ichimliklar") << "dona" << OptText("l") << "bottle";
        QTest::newRow("sok with its blank") << "Sok gilos" << none << "dona" << none << "carton";
        // The pattern is "^sok " with a trailing blank, so "Soki" passes it by and, with no
        // section and a piece unit, ends as generic.
        QTest::newRow("soki is not sok") << "Soki" << none << "dona" << none << "generic";
        QTest::newRow("sut with its blank") << "Sut 3.2% 1 l" << none << "dona" << OptText("l") << "carton";
        QTest::newRow("sutli takes a later row") << "Sutli shokolad" << none << "dona" << none << "bar";
        QTest::newRow("gel then spray: spray") << "Gel spray" << none << "dona" << none << "spray";
        QTest::newRow("krem and gel: tube first") << "Krem gel" << none << "dona" << none << "tube";
        QTest::newRow("inside a longer word") << "Banani" << none << "dona" << none << "fruit";
        QTest::newRow("either apostrophe") << "Ko‘ylagi oq" << none << "dona" << none << "shirt";
        QTest::newRow("straight apostrophe") << "Ko'ylagi oq" << none << "dona" << none << "shirt";
        QTest::newRow("Cyrillic capitals") << "СОК вишнёвый" << none << "dona" << none << "carton";
        QTest::newRow("Cyrillic inside a word") << "Свежее МОЛОКО" << none << "dona" << none << "carton";
        QTest::newRow("section table") << "Ariel 3 kg" << OptText("Kir yuvish") << "dona" << OptText("kg") << "spray";
        QTest::newRow("section table in order: kiyim first") << "Qizil" << OptText("Oyoq kiyim") << "dona" << none << "shirt";
        // A section can match a row whose shape is generic, and that ends the search. Without that
        // row the unit kg or the volume l would have given a sack or a bottle.
        QTest::newRow("section generic row wins over units") << "Qizil" << OptText("Asbob") << "kg" << OptText("l") << "generic";
        QTest::newRow("volume l") << "Qizil" << none << "dona" << OptText("l") << "bottle";
        QTest::newRow("volume ml") << "Qizil" << none << "dona" << OptText("ml") << "bottle";
        // The units are compared with their case, unlike the words in names, so "L" is not a litre
        // here.
        QTest::newRow("volume L in capitals") << "Qizil" << none << "dona" << OptText("L") << "generic";
        QTest::newRow("unit kg") << "Qizil" << none << "kg" << none << "sack";
        QTest::newRow("unit KG in capitals") << "Qizil" << none << "KG" << none << "generic";
        QTest::newRow("no match anywhere") << "Qizil" << OptText("Boshqa") << "dona" << OptText("g") << "generic";
    }
    void shape() {
        QFETCH(QString, name);
        QFETCH(OptText, category);
        QFETCH(QString, unit);
        QFETCH(OptText, volumeUnit);
        QFETCH(QString, shape);
        QCOMPARE(product_art::shapeFor(category, name, unit, volumeUnit), shape);
    }

    // Equal addresses on a second call show that the tables are kept and not rebuilt for each
    // tile. The two patterns are compared at fixed positions because the first matching row wins.
    void tablesBuiltOnce() {
        const auto* word = &product_art::_byWord();
        const auto* category = &product_art::_byCategory();
        QCOMPARE(word->size(), 23);
        QCOMPARE(category->size(), 20);
        QCOMPARE(&product_art::_byWord(), word);
        QCOMPARE(&product_art::_byCategory(), category);
        // An invalid expression never matches, so a typing slip in a pattern would quietly skip
        // its row; the message prints the pattern at fault.
        for (const auto& r : *word + *category) QVERIFY2(r.re.isValid(), qPrintable(r.re.pattern()));
        QCOMPARE(word->first().re.pattern(), QString("^sharbat|^sok |^сок|nektar"));
        QCOMPARE(word->at(21).re.pattern(), QString("sut |qaymoq|kefir|qatiq|ayron|молок"));
    }

    // Every shape draws a glyph of the bundled font; an unknown one draws as generic.
    void pictograms() {
        // The shape list holds generic as its last entry, and that count of 24 includes it.
        const QStringList shapes = product_art::shapes();
        QCOMPARE(shapes.size(), 24);
        QCOMPARE(shapes.last(), QString("generic"));
        QSet<QPair<int, int>> seen;
        for (const QString& s : shapes) {
            const GlyphIcon icon = product_art::pictogram(s);
            QVERIFY2(QFontMetricsF(glyph::iconFont(icon.style, 24)).inFontUcs4(icon.code), qPrintable(s));
            // The key is code and style together, so one code in two styles counts as two
            // pictures. A set of 24 then proves that no two shapes look the same.
            seen.insert({icon.code, int(icon.style)});
        }
        QCOMPARE(seen.size(), 24);
        QCOMPARE(product_art::pictogram("teapot"), product_art::pictogram("generic"));
        QVERIFY(product_art::pictogram("generic") != product_art::pictogram("box"));
        QCOMPARE(product_art::pictogram("generic").style, GlyphStyle::Outlined);
    }

    // The light colour at 16 % fills the rounded square; the pictogram is in the dark one.
    void drawing() {
        // The name starts with "Sut " and so gives the carton.
        ProductArt art("Sut 1 l", QString("Lazzat"), "dona", QString("l"), std::nullopt, 100);
        QCOMPARE(art.shape(), QString("carton"));
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        art.render(&img);
        const auto [light, dark] = art.colors();
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);  // cut by the 22 px corner
        // A point in the middle of the top edge lies outside the corners and above the pictogram,
        // so it shows the tint alone: 16 % of 255 is about 41. The small tolerances absorb
        // rounding.
        const QRgb edge = img.pixel(50, 3);
        QVERIFY(qAbs(qAlpha(edge) - 41) <= 2);
        QVERIFY(qAbs(qRed(edge) - light.red()) <= 3 && qAbs(qBlue(edge) - light.blue()) <= 3);
        // Counts nearly opaque pixels of the dark colour in the central 60 by 60 square. The tint
        // has an alpha near 41 and cannot pass the 240 limit, so more than 300 hits must come from
        // the pictogram.
        int darkPixels = 0;
        for (int y = 20; y < 80; ++y)
            for (int x = 20; x < 80; ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                if (c.alpha() > 240 && qAbs(c.red() - dark.red()) < 12 && qAbs(c.blue() - dark.blue()) < 12) ++darkPixels;
            }
        QVERIFY2(darkPixels > 300, qPrintable(QString::number(darkPixels)));
    }
};

QTEST_MAIN(TstProductArt)
#include "tst_product_art.moc"
