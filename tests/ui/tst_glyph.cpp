/*
 * Checks the table that turns icon names into a code point and a font style, and the colours that
 * go with them. Names are tested from lookup to font: aliases and the fallback first, then whether
 * the font of the chosen style really has the character. AppIcon and glyph::toneColor() are tested
 * for how they settle on a colour, and they differ: toneColor() accepts hex text, while AppIcon
 * passes over it and uses the glyph's own colour.
 */
#include "ui/fonts.h"
#include "ui/glyph.h"
#include "ui/theme.h"

#include "support/fixtures.h"

#include <QFontMetrics>
#include <QRawFont>
#include <QtTest>

class TstGlyph : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other tests. The fonts have to be registered by then, as
    // everyIconIsInItsFont() looks them up by family.
    void initTestCase() { fonts::loadBundled(); }
    void table();
    void aliasesAndFallback_data();
    void aliasesAndFallback();
    void everyIconIsInItsFont();
    void appIconColour_data();
    void appIconColour();
    void toneColor_data();
    void toneColor();
};

void TstGlyph::table() {
    const QStringList names = glyph::names();
    QCOMPARE(names.size(), 96);
    // The set drops duplicates, so an equal size proves that no name is listed twice. Both totals
    // are fixed numbers and have to be changed together with the table.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 96);
    int coloured = 0;
    for (const QString& n : names)
        if (auto c = glyph::defaultColor(n)) {
            ++coloured;
            QVERIFY2(theme::palette().contains(*c), qPrintable(n));
        }
    QCOMPARE(coloured, 47);
}

void TstGlyph::aliasesAndFallback_data() {
    QTest::addColumn<std::optional<QString>>("a");
    QTest::addColumn<std::optional<QString>>("b");
    QTest::addColumn<bool>("same");
    const auto s = [](const char* v) { return std::optional<QString>(QString::fromLatin1(v)); };
    const std::optional<QString> none;
    QTest::newRow("box is boxes") << s("box") << s("boxes") << true;
    QTest::newRow("filled house differs") << s("house") << s("houseFill") << false;
    // Names are matched with their case: "house" is an icon, but "House" is as unknown as "rocket"
    // and ends in the same fallback as no name at all.
    QTest::newRow("capital House falls back") << s("House") << none << true;
    QTest::newRow("empty falls back") << s("") << none << true;
    QTest::newRow("unknown falls back") << s("rocket") << none << true;
    QTest::newRow("boxes is not the fallback") << s("boxes") << none << false;
}

void TstGlyph::aliasesAndFallback() {
    QFETCH(std::optional<QString>, a);
    QFETCH(std::optional<QString>, b);
    QFETCH(bool, same);
    QCOMPARE(glyph::glyphIcon(a) == glyph::glyphIcon(b), same);
    // The fallback is the storage box in the rounded style.
    QCOMPARE(glyph::glyphIcon(std::optional<QString>()), (GlyphIcon{0xE1A1, GlyphStyle::Round}));
    QCOMPARE(glyph::glyphIcon(QStringLiteral("boxes")).style, GlyphStyle::Outlined);
}

void TstGlyph::everyIconIsInItsFont() {
    // Each code point is present in the font of its style, so no name draws a blank box.
    QHash<GlyphStyle, QRawFont> raw;
    for (GlyphStyle s : {GlyphStyle::Plain, GlyphStyle::Outlined, GlyphStyle::Round}) {
        raw[s] = QRawFont::fromFont(glyph::iconFont(s, 24));
        QVERIFY(raw[s].isValid());
        // Qt silently substitutes another font when a family is missing. Without this check, the
        // character test below could be asking the wrong font.
        QCOMPARE(raw[s].familyName(), (GlyphIcon{0, s}.family()));
    }
    for (const QString& n : glyph::names()) {
        const GlyphIcon i = glyph::glyphIcon(n);
        QVERIFY2(raw[i.style].supportsCharacter(i.ch()), qPrintable(n));
    }
}

void TstGlyph::appIconColour_data() {
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<std::optional<QString>>("color");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("wantName");
    QTest::addColumn<QRgb>("wantIcon");
    QTest::addColumn<double>("wantAlpha");
    const std::optional<QString> none;
    // A colour name from the palette wins, otherwise the glyph's own default counts, and blue is
    // the last resort. So gift turns teal on request but stays pink for a hex text, and "Teal"
    // with a capital does not match. The alpha is 0.12 in light and 0.16 in dark.
    QTest::newRow("cart, light") << "cart" << none << false << "orange" << QRgb(0xFFF58A0C) << 0.12;
    QTest::newRow("cart, dark") << "cart" << none << true << "orange" << QRgb(0xFFFFB33D) << 0.16;
    QTest::newRow("gift in teal") << "gift" << std::optional<QString>("teal") << false << "teal" << QRgb(0xFF0E9BD6)
                                  << 0.12;
    QTest::newRow("gift with hex") << "gift" << std::optional<QString>("#12B24A") << false << "pink"
                                   << QRgb(0xFFEA3B5E) << 0.12;
    QTest::newRow("cube, no colour") << "cube" << none << false << "blue" << QRgb(0xFF1F6BFF) << 0.12;
    QTest::newRow("unknown glyph") << "nope" << std::optional<QString>("Teal") << true << "blue" << QRgb(0xFF3E97F7)
                                   << 0.16;
}

void TstGlyph::appIconColour() {
    QFETCH(QString, glyph);
    QFETCH(std::optional<QString>, color);
    QFETCH(bool, dark);
    QFETCH(QString, wantName);
    QFETCH(QRgb, wantIcon);
    QFETCH(double, wantAlpha);
    QWidget host;
    // The tokens are set on the host before the icon is created as its child, so the icon finds
    // the light or dark set from the start.
    theme::setTokens(&host, dark ? AppTokens::darkSet() : AppTokens::lightSet());
    AppIcon icon(glyph, color, 32, &host);
    QCOMPARE(icon.colorName(), wantName);
    QCOMPARE(icon.iconColor().rgba(), wantIcon);
    QCOMPARE(icon.fillColor().rgb(), QColor::fromRgba(wantIcon).rgb());
    // The fill is the icon colour made faint: 0.12 * 255 = 30.6 gives alpha 31, and 0.16 * 255 =
    // 40.8 gives 41.
    QCOMPARE(icon.fillColor().alpha(), qRound(wantAlpha * 255));
    QCOMPARE(icon.sizeHint(), QSize(32, 32));
    // The square is painted: its middle edge carries the tint.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    icon.resize(32, 32);
    // DrawChildren alone leaves out the window background, so the alpha left in the image comes
    // from what the icon paints. With the background drawn, the corner could not be expected to be
    // empty.
    icon.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QVERIFY(qAlpha(img.pixel(16, 1)) > 0);
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);  // rounded corner
}

void TstGlyph::toneColor_data() {
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QRgb>("want");
    const QRgb fb = 0xFF010203;
    QTest::newRow("hex six") << std::optional<QString>("#12B24A") << QRgb(0xFF12B24A);
    // With eight digits the alpha comes first, so "#8012B24A" is the green of the row above at
    // alpha 0x80.
    QTest::newRow("hex eight") << std::optional<QString>("#8012B24A") << QRgb(0x8012B24A);
    QTest::newRow("palette") << std::optional<QString>("green") << QRgb(0xFF12B24A);
    QTest::newRow("unknown") << std::optional<QString>("sky") << fb;
    QTest::newRow("bad hex") << std::optional<QString>("#12B24G") << fb;
    QTest::newRow("absent") << std::optional<QString>() << fb;
}

void TstGlyph::toneColor() {
    QFETCH(std::optional<QString>, name);
    QFETCH(QRgb, want);
    // The fallback passed here repeats fb from the data rows; the two have to stay equal, or the
    // rows for unknown, malformed and absent names fail.
    QCOMPARE(glyph::toneColor(name, QColor::fromRgba(0xFF010203)).rgba(), want);
}

QTEST_MAIN(TstGlyph)
#include "tst_glyph.moc"
