// The one rule for initials that every avatar and picture-less tile shows.
#include "core/monogram.h"

#include <QtTest>

// QtTest pairs initials() with initials_data() by name and runs it once per row, so renaming only
// one of them cuts the test off from its table.
class TstMonogram : public QObject {
    Q_OBJECT

private slots:
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("want");
        QTest::newRow("two words") << "Oila market" << "OM";
        QTest::newRow("blanks around and between") << "  Oila \t\n  market " << "OM";
        QTest::newRow("three words: the first two") << "Jasur ota savdo" << "JO";
        QTest::newRow("one word: two letters") << "Baraka" << "BA";
        QTest::newRow("one letter") << "x" << "X";
        QTest::newRow("Cyrillic") << "қора чой" << "ҚЧ";
        QTest::newRow("a dash splits") << "sut-qatiq" << "SQ";
        QTest::newRow("an en dash splits") << QString::fromUtf8("Non \xE2\x80\x93 issiq") << "NI";
        QTest::newRow("a bracket is no letter") << "Guruch (lazer)" << "GL";
        QTest::newRow("brackets inside one word") << "(Guruch)" << "GU";
        QTest::newRow("an emoji word is left out") << QString::fromUtf8("\xF0\x9F\x98\x80 Market") << "MA";
        // An emoji inside a word does not end the word. The name has one word, so its first two
        // letters, B and z, are taken.
        QTest::newRow("an emoji inside a word") << QString::fromUtf8("B\xF0\x9F\x98\x80zor") << "BZ";
        QTest::newRow("a family emoji") << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 oila") << "OI";
        QTest::newRow("a flag") << QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xBF market") << "MA";
        QTest::newRow("digits count") << "5 litr" << "5L";
        QTest::newRow("digits alone") << "99" << "99";
        QTest::newRow("an apostrophe is left out") << "o'g'il" << "OG";
        // This mark must not split the word: O and zbek would then be the first two words and give
        // OZ instead of OM.
        QTest::newRow("Uzbek apostrophe within a word") << QString::fromUtf8("O\xCA\xBBzbek market") << "OM";
        // The literal is broken before the c because c is also a hex digit and would be read as
        // part of the escape. The expected text is three QChars long: E, the combining mark and C.
        QTest::newRow("a combining mark stays with its letter") << QString::fromUtf8("e\xCC\x81" "clair") << QString::fromUtf8("E\xCC\x81" "C");
        QTest::newRow("a letter beyond the basic plane stays whole")
            << QString::fromUtf8("\xF0\x90\x90\x80\xF0\x90\x90\x81 x") << QString::fromUtf8("\xF0\x90\x90\x80X");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("no letter at all") << QString::fromUtf8("\xF0\x9F\x98\x80 (!) -") << "?";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, want);
        const QString got = monogram::initials(name);
        QCOMPARE(got, want);
        // Never half a character: no lone surrogate, whatever the name.
        for (qsizetype i = 0; i < got.size(); ++i) {
            // A high surrogate needs its low half right after it. The ++i steps onto that half, so
            // the else branch only meets low halves without a partner.
            if (got.at(i).isHighSurrogate()) QVERIFY(i + 1 < got.size() && got.at(++i).isLowSurrogate());
            else QVERIFY(!got.at(i).isLowSurrogate());
        }
    }

    // The second argument replaces the default "?", both for a null name and for one with no
    // letter or digit in it.
    void noneGivesTheCallersText() {
        QCOMPARE(monogram::initials(QString(), QStringLiteral("ZM")), QStringLiteral("ZM"));
        QCOMPARE(monogram::initials(QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("ZM")), QStringLiteral("ZM"));
    }
};

QTEST_GUILESS_MAIN(TstMonogram)
#include "tst_monogram.moc"
