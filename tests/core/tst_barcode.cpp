/*
 * Pins down how product codes are cleaned, compared and searched, how they are encoded as EAN-13
 * or Code 128, and how wide a printed module may be. Most checks come in pairs: the _data()
 * function fills a table and Qt Test runs its partner once per row, so the column names and the
 * QFETCH names must agree. The encoders are first compared with known values and bit patterns.
 * Then symbolsDecode() takes the whole path, from labelSymbol() through a drawn image to the
 * external program zbarimg, and compares the text read back.
 */
#include "core/barcode.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using IntList = QList<int>;
using OptInts = std::optional<QList<int>>;
// Lets an optional list be stored in a test column and fetched again. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(OptInts)

namespace {

// Draws a symbol as a decoder would see it printed: quiet zones white, bars black.
QImage render(const LabelSymbol& s, int modulePx = 3, int heightPx = 120) {
    const int margin = 8;
    QImage img(s.totalModules() * modulePx + 2 * margin, heightPx + 2 * margin, QImage::Format_Grayscale8);
    // White everywhere first, so spaces, quiet zones and margin need no drawing of their own.
    img.fill(255);
    for (int y = margin; y < margin + heightPx; ++y) {
        // Grayscale8 stores one byte per pixel, so the x coordinate indexes the row directly.
        uchar* line = img.scanLine(y);
        // Module i starts at margin + (quiet + i) * modulePx: with a quiet zone of 11, the first
        // bar of an EAN-13 begins at pixel 8 + 11 * 3 = 41.
        for (int i = 0; i < s.modules.size(); ++i)
            if (s.modules[i] == QLatin1Char('1'))
                for (int x = 0; x < modulePx; ++x) line[margin + (s.quiet + i) * modulePx + x] = 0;
    }
    return img;
}

// What zbarimg reads from the image: "TYPE:data" lines, or the failure text.
QStringList decode(const QImage& img, const QString& dir, const QString& name) {
    const QString path = dir + "/" + name + ".png";
    if (!img.save(path)) return {"cannot save " + path};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path});
    // Also false when the program could not be started, not just after the 20 seconds.
    if (!zbar.waitForFinished(20000)) return {"zbarimg did not finish"};
    // The output ends in a newline, and skipping empty parts drops the blank entry after it. One
    // symbol therefore gives exactly one element.
    return QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TstBarcode : public QObject {
    Q_OBJECT

private slots:
    // ---- cleaning, equality and search -------------------------------------------

    void kodTozala_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("clean");
        // QString compares null and empty as equal, so either result passes.
        QTest::newRow("null") << QString() << "";
        QTest::newRow("dashes, underscores, blanks") << "  47-80_12 " << "478012";
        QTest::newRow("inner tab and blank") << "ab\t1 2" << "AB12";
        QTest::newRow("upper-cased") << "abc-1" << "ABC1";
    }
    void kodTozala() {
        QFETCH(QString, code);
        QFETCH(QString, clean);
        QCOMPARE(barcode::kodTozala(code), clean);
    }

    // Codes are compared after cleaning, and leading zeros are ignored only when the code is all
    // digits: "000123" equals "123", but "A0123" differs from "A123". A code that cleans to
    // nothing equals no other, not even another empty one.
    void kodlarTeng_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "4780000123454" << "4780000123454" << true;
        QTest::newRow("leading zero") << "0478000012345" << "478000012345" << true;
        QTest::newRow("many zeros") << "000123" << "123" << true;
        QTest::newRow("zeros only") << "00" << "0" << true;
        QTest::newRow("with dashes and blanks") << "478-000 012345" << "478000012345" << true;
        QTest::newRow("letters after cleaning") << "abc-1" << "ABC1" << true;
        QTest::newRow("letters keep their zeros") << "A0123" << "A123" << false;
        QTest::newRow("different") << "123" << "124" << false;
        QTest::newRow("trailing zero matters") << "1230" << "123" << false;
        QTest::newRow("empty and empty") << "" << "" << false;
        QTest::newRow("empty and code") << "" << "123" << false;
        // " - " cleans to an empty string, which must not be taken for the number zero.
        QTest::newRow("blank and code") << " - " << "0" << false;
    }
    void kodlarTeng() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(barcode::kodlarTeng(a, b), same);
        // Both orders are tried because equality has to be symmetric.
        QCOMPARE(barcode::kodlarTeng(b, a), same);
    }

    // A product matches when the trimmed query is part of its name, or when the cleaned query fits
    // its code. A blank query matches even a product with neither.
    void tovarMos_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("blank query, bare product") << "  " << QString() << QString() << true;
        QTest::newRow("name part, any case") << "COLA" << QString() << "Coca-Cola 1.5 l" << true;
        QTest::newRow("Cyrillic name, any case") << "СОК" << "" << "Сок яблочный" << true;
        QTest::newRow("digits in the name, no code") << "12" << QString() << "Batareya 12V" << true;
        QTest::newRow("trimmed query") << " non " << "" << "Non" << true;
        QTest::newRow("no name match, no code") << "sut" << QString() << "Non" << false;
        QTest::newRow("code part") << "0001" << "4780000123454" << "Non" << true;
        QTest::newRow("code part any case") << "ab" << "XAB-1" << "Non" << true;
        QTest::newRow("code without leading zeros") << "478000012345" << "0478000012345" << "Non" << true;
        // Found only after cleaning: "478000012345" is part of "0478000012345", while the query
        // with its dashes is not.
        QTest::newRow("code with dashes") << "478-000-012345" << "0478000012345" << "Non" << true;
        QTest::newRow("other code") << "999" << "4780000123454" << "Non" << false;
    }
    void tovarMos() {
        QFETCH(QString, query);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(barcode::tovarMos(query, code, name), matches);
    }

    // ---- EAN-13 ---------------------------------------------------------------------

    void ean13_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("labelForm");  // empty = none
        QTest::newRow("valid") << "4006381333931" << true << "4006381333931";
        QTest::newRow("valid, padded") << " 5901234123457 " << true << "5901234123457";
        QTest::newRow("wrong check digit") << "4780000123456" << false << "";
        QTest::newRow("right check digit") << "4780000123454" << true << "4780000123454";
        // A leading zero adds nothing to the weighted sum and moves the other digits onto their
        // EAN-13 weights, so the UPC-A check digit 2 stays right.
        QTest::newRow("UPC-A gets a 0") << "036000291452" << false << "0036000291452";
        QTest::newRow("UPC-A with a wrong check") << "036000291453" << false << "";
        QTest::newRow("GTIN-14 with 0") << "04006381333931" << false << "4006381333931";
        // Only a leading 0 can be dropped from 14 digits; dropping a 1 would lose part of the
        // number.
        QTest::newRow("GTIN-14 without 0") << "14006381333931" << false << "";
        QTest::newRow("groups with blanks and dashes") << "4 006381-333931" << false << "4006381333931";
        QTest::newRow("letters") << "400638133393A" << false << "";
        QTest::newRow("too short") << "12345" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void ean13() {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QFETCH(QString, labelForm);
        QCOMPARE(barcode::isEan13(code), valid);
        // No label form becomes an empty string here, to match the empty cells of the table.
        QCOMPARE(barcode::labelEan13(code).value_or(QString()), labelForm);
    }

    // Digits are weighted 1, 3, 1, 3 from the left, and the check digit brings the sum up to a
    // multiple of ten. For 400638133393 that is 20 + 3 * 23 = 89, so the digit is 1.
    void ean13CheckDigit_data() {
        QTest::addColumn<QString>("twelve");
        QTest::addColumn<int>("check");
        QTest::newRow("400638133393") << "400638133393" << 1;
        QTest::newRow("590123412345") << "590123412345" << 7;
        QTest::newRow("478000012345") << "478000012345" << 4;
        // A sum that is already a multiple of ten must give 0, not 10.
        QTest::newRow("zeros") << "000000000000" << 0;
    }
    void ean13CheckDigit() {
        QFETCH(QString, twelve);
        QFETCH(int, check);
        QCOMPARE(barcode::ean13CheckDigit(twelve), check);
    }

    void ean13Modules() {
        const auto m = barcode::ean13Modules("4006381333931");
        QVERIFY(m);
        // Three modules of start guard, six digits of 7, five of centre guard, six digits of 7 and
        // three of end guard make 95. The centre guard thus starts at 3 + 42 = 45 and the right
        // half at 50.
        QCOMPARE(m->size(), 95);
        QVERIFY(m->startsWith("101"));
        QCOMPARE(m->mid(45, 5), QStringLiteral("01010"));
        QVERIFY(m->endsWith("101"));
        // digit 2 ("0") in set L for a leading 4 (parity LGLLGG), digit 8 ("3") in set R
        QCOMPARE(m->mid(3, 7), QStringLiteral("0001101"));
        QCOMPARE(m->mid(50, 7), QStringLiteral("1000010"));
        // Twelve digits are refused: the check digit has to be there already and is not added
        // here.
        QVERIFY(!barcode::ean13Modules("400638133393"));
        QVERIFY(!barcode::ean13Modules("400638133393x"));
    }

    // The expected code is 22, the digits of plu padded with zeros to five, 02000 and the check
    // digit. For "123" this is 22 00123 02000 and a sum of 8 + 3 * 4 = 20, which gives check digit
    // 0.
    void scaleBarcode_data() {
        QTest::addColumn<QString>("plu");
        QTest::addColumn<QString>("code");
        QTest::newRow("123") << "123" << "2200123020000";
        QTest::newRow("non-digits dropped") << "P-7" << "2200007020003";
        // The first five digits are kept and the rest dropped.
        QTest::newRow("cut to five") << "1234567" << "2212345020003";
        QTest::newRow("empty") << "" << "2200000020000";
    }
    void scaleBarcode() {
        QFETCH(QString, plu);
        QFETCH(QString, code);
        QCOMPARE(barcode::scaleBarcode(plu), code);
        QVERIFY(barcode::isEan13(code));
    }

    // ---- Code 128 -------------------------------------------------------------------

    void code128Values_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptInts>("values");
        QTest::newRow("even digits") << "123456" << OptInts(IntList{105, 12, 34, 56, 44});
        // Set C needs pairs, so the odd digit goes first in set B and the remaining four follow as
        // 23 and 45.
        QTest::newRow("odd digits") << "12345" << OptInts(IntList{104, 17, 99, 23, 45, 53});
        QTest::newRow("run at the end") << "AB1234" << OptInts(IntList{104, 33, 34, 99, 12, 34, 102});
        QTest::newRow("short run at the start") << "12AB" << OptInts(IntList{104, 17, 18, 33, 34, 83});
        QTest::newRow("run at the start") << "1234AB" << OptInts(IntList{105, 12, 34, 100, 33, 34, 66});
        // Six digits inside pay for switching: 99, three pairs and 100 take five values instead of
        // six.
        QTest::newRow("run in the middle") << "AB123456CD" << OptInts(IntList{104, 33, 34, 99, 12, 34, 56, 100, 35, 36, 94});
        QTest::newRow("two digits") << "77" << OptInts(IntList{105, 77, 79});
        QTest::newRow("one digit") << "7" << OptInts(IntList{104, 23, 24});
        // Four digits inside do not: two switches and two pairs are as long as four characters in
        // set B.
        QTest::newRow("four digits inside stay in B") << "A1234B" << OptInts(IntList{104, 33, 17, 18, 19, 20, 34, 90});
        QTest::newRow("empty") << "" << OptInts();
        // One character past the limit of 80.
        QTest::newRow("81 characters") << QString(81, 'A') << OptInts();
        QTest::newRow("Cyrillic letter") << "AБ1" << OptInts();
        QTest::newRow("control character") << "A\tB" << OptInts();
    }
    void code128Values() {
        QFETCH(QString, text);
        QFETCH(OptInts, values);
        QCOMPARE(barcode::code128Values(text), values);
    }

    void code128Modules() {
        // 80 characters are still encoded; every value is 11 modules and the stop 13.
        const QString longest(80, 'x');
        const auto values = barcode::code128Values(longest);
        QVERIFY(values);
        const auto m = barcode::code128Modules(longest);
        QVERIFY(m);
        // The values include start and checksum but not the stop, which is 13 modules wide. For 80
        // letters that is 82 values and 11 * 82 + 13 = 915 modules.
        QCOMPARE(m->size(), 11 * values->size() + 13);
        QVERIFY(m->endsWith("1100011101011"));  // the stop 2331112
        QVERIFY(m->startsWith("11010010000"));  // Start B 211214
        QVERIFY(!barcode::code128Modules(QString()));
    }

    // ---- label symbols ----------------------------------------------------------------

    void labelSymbol_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind");  // empty = no symbol
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("total");
        QTest::newRow("EAN-13") << "4006381333931" << "ean13" << "4006381333931" << 117;
        QTest::newRow("EAN-13 in groups") << " 4 006381 333931 " << "ean13" << "4006381333931" << 117;
        QTest::newRow("UPC-A") << "036000291452" << "ean13" << "0036000291452" << 117;
        // Thirteen digits are an odd count, so there are ten values: start B, one digit, the
        // switch to C, six pairs and the checksum.
        QTest::newRow("bad check digit is Code 128") << "4780000123456" << "code128" << "4780000123456" << 11 * 10 + 13 + 20;
        // Only the outer blanks are cut; the inner blank and dash are part of the printed text.
        // Eight characters with start and checksum make ten values.
        QTest::newRow("text with blank and dash") << " AB 12-34 " << "code128" << "AB 12-34" << 11 * 10 + 13 + 20;
        QTest::newRow("81 characters") << QString(81, '1') << "" << "" << 0;
        QTest::newRow("Cyrillic") << "Тест1" << "" << "" << 0;
        QTest::newRow("blank") << "   " << "" << "" << 0;
    }
    void labelSymbol() {
        QFETCH(QString, code);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, total);
        const auto s = barcode::labelSymbol(code);
        QCOMPARE(s.has_value(), !kind.isEmpty());
        // Rows without a symbol end here, since there is nothing to dereference.
        if (!s) return;
        QCOMPARE(s->kind, kind);
        QCOMPARE(s->isEan(), kind == "ean13");
        QCOMPARE(s->text, text);
        QCOMPARE(s->quiet, s->isEan() ? 11 : 10);
        QCOMPARE(s->totalModules(), total);
    }

    // The patterns are checked by an independent decoder reading rendered symbols.
    void symbolsDecode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");  // zbarimg's "TYPE:data"
        QTest::newRow("EAN-13") << "4006381333931" << "EAN-13:4006381333931";
        QTest::newRow("EAN-13 from groups") << "590 1234 123457" << "EAN-13:5901234123457";
        QTest::newRow("UPC-A") << "036000291452" << "EAN-13:0036000291452";
        QTest::newRow("scale code") << barcode::scaleBarcode("123") << "EAN-13:2200123020000";
        // every first digit, so that all ten parity patterns are read back
        for (int first = 0; first <= 9; ++first) {
            // The first digit has no bars of its own; it is carried by the choice of L and G sets
            // for the next six. Eleven fixed digits follow it, and the check digit is computed for
            // each row.
            const QString twelve = QString::number(first) + QStringLiteral("23456789012");
            const QString code = twelve + QString::number(barcode::ean13CheckDigit(twelve));
            QTest::addRow("EAN-13 parity %d", first) << code << "EAN-13:" + code;
        }
        QTest::newRow("Code 128 set C") << "123456" << "CODE-128:123456";
        // every value of set C, forty pairs to a symbol
        for (int from = 0; from < 100; from += 40) {
            QString pairs;
            // Padding keeps every pair two digits long: 5 must become "05", or all later pairs
            // would shift. Forty pairs are 80 characters, the most a symbol takes, so the last row
            // holds just 80 to 99.
            for (int v = from; v < std::min(from + 40, 100); ++v) pairs += QString::number(v).rightJustified(2, '0');
            QTest::addRow("Code 128 pairs from %02d", from) << pairs << "CODE-128:" + pairs;
        }
        QTest::newRow("Code 128 odd digits") << "12345" << "CODE-128:12345";
        QTest::newRow("Code 128 invalid EAN") << "4780000123456" << "CODE-128:4780000123456";
        QTest::newRow("Code 128 mixed") << "AB123456CD" << "CODE-128:AB123456CD";
        QTest::newRow("Code 128 blank and dash") << "AB 12-34" << "CODE-128:AB 12-34";
        QTest::newRow("Code 128 lower case and symbols") << "sku_x~{ok}!" << "CODE-128:sku_x~{ok}!";
        QTest::newRow("Code 128 every printable") << [] {
            QString s;
            // Codes 33 to 112 are exactly 80 characters. The blank, 32, is left out because it
            // would be trimmed at the start.
            for (char c = 33; c < 113; ++c) s += QLatin1Char(c);
            return s;
        }() << QString();
        QTest::newRow("Code 128 rest of printable") << [] {
            QString s;
            // The remaining 14 characters end at 126, and the ten digits after them add a switch
            // to set C at the end.
            for (char c = 113; c < 127; ++c) s += QLatin1Char(c);
            return s + "0123456789";
        }() << QString();
    }
    void symbolsDecode() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const auto s = barcode::labelSymbol(code);
        QVERIFY(s);
        // Rows with an empty expectation are compared with the symbol's own text, which saves
        // writing out the long strings twice.
        if (expected.isEmpty()) expected = "CODE-128:" + s->text;
        // A missing decoder fails the test instead of skipping it.
        QVERIFY2(!QStandardPaths::findExecutable("zbarimg").isEmpty(), "zbarimg is missing (package zbar-tools)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList read = decode(render(*s), dir.path(), QStringLiteral("symbol"));
        // Comparing whole lists also rejects a second symbol read from the same image.
        QCOMPARE(read, QStringList{expected});
    }

    // The rows follow from a dot of 0.125 mm: 117 modules take 29.25 mm at 2 dots and 43.875 mm at
    // 3. The widest choice within the preferred width is expected, then one within the maximum,
    // else 0.
    void pickModuleDots_data() {
        QTest::addColumn<int>("modules");
        QTest::addColumn<double>("preferred");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("dots");
        QTest::newRow("EAN-13 in 40 mm takes 2") << 117 << 40.0 << 50.0 << 2;
        QTest::newRow("EAN-13 in 45 mm takes 3") << 117 << 45.0 << 50.0 << 3;
        // A symbol that fills the width exactly still fits. 43.875 has an exact binary form, so no
        // rounding blurs this limit.
        QTest::newRow("EAN-13 exactly 43.875 mm") << 117 << 43.875 << 50.0 << 3;
        QTest::newRow("EAN-13 exactly 29.25 mm") << 117 << 29.25 << 29.25 << 2;
        QTest::newRow("too big for preferred, fits maximum") << 117 << 25.0 << 30.0 << 2;
        // One dot would need only 14.625 mm, yet the answer is 0: modules of a single dot are not
        // offered.
        QTest::newRow("does not fit") << 117 << 25.0 << 29.0 << 0;
        // Modules times dots would pass the largest int.
        QTest::newRow("a billion modules in 40 mm") << 1'000'000'000 << 40.0 << 50.0 << 0;
        QTest::newRow("largest count in 40 mm") << std::numeric_limits<int>::max() << 40.0 << 50.0 << 0;
        QTest::newRow("a billion modules, exactly 375 km") << 1'000'000'000 << 375e6 << 375e6 << 3;
        // The preferred width decides even when it is above the maximum: 2 dots need 250 km and 3
        // would need 375.
        QTest::newRow("a billion modules take 2 in 300 km") << 1'000'000'000 << 300e6 << 250e6 << 2;
        // A negative width would be below any limit, so the count itself has to be refused.
        QTest::newRow("negative count") << -117 << 40.0 << 50.0 << 0;
    }
    void pickModuleDots() {
        QFETCH(int, modules);
        QFETCH(double, preferred);
        QFETCH(double, maximum);
        QFETCH(int, dots);
        QCOMPARE(barcode::pickModuleDots(modules, preferred, maximum), dots);
    }
};

// QImage and QProcess work without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TstBarcode)
#include "tst_barcode.moc"
