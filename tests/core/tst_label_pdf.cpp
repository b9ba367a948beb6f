// Price labels and jewellery tags: name fitting, the barcode's module width,
// centring and bars, the digit strip, the label's lines, the tag's rows and
// QR placement, both page modes, the turn and shift of label-size pages, and
// the written pages read back by zbarimg.
#include "core/barcode.h"
#include "core/i18n.h"
#include "core/pdf/pdf_docs.h"
#include "core/print_settings.h"

#include "support/fixtures.h"
#include "support/pdf_read.h"
#include "support/wait.h"

#include <QtTest>

#include <cmath>

// QFETCH passes row values through QVariant, so these types must be registered before a data table
// can have a column of them. pages, decoration and readBack use PrintSettings, goldTag uses
// LabelItem.
Q_DECLARE_METATYPE(PrintSettings)
Q_DECLARE_METATYPE(LabelItem)

using pdf::ElementPtr;
using pdf::mm;

namespace {

// One printer dot at 8 dots per millimetre, about 0.354 pt. The barcode tests count places and
// module widths in dots, so a 40 mm label is 320 dots wide.
constexpr double kDot = pdf::kPtPerMm / 8;

// Pre-order walk: an element goes into out ahead of its children, which follow in their own order.
// The tests lean on that order when they compare a whole list of texts or take a box by its index.
template <class T>
void collect(const ElementPtr& e, QList<std::shared_ptr<const T>>& out) {
    // A null element, root or child, ends its branch here instead of being dereferenced.
    if (!e) return;
    if (auto t = std::dynamic_pointer_cast<const T>(e)) out << t;
    for (const ElementPtr& c : e->children()) collect(c, out);
}

// The list shares ownership of what it finds, so the elements outlive the caller's root pointer.
// Matching is by dynamic cast, so classes derived from T count as well.
template <class T>
QList<std::shared_ptr<const T>> all(const ElementPtr& e) {
    QList<std::shared_ptr<const T>> out;
    collect(e, out);
    return out;
}

// Empty texts are kept, which lets goldTag expect an empty last text for a tag with no code.
QStringList textsOf(const ElementPtr& e) {
    QStringList out;
    for (const auto& t : all<pdf::Text>(e)) out << t->text();
    return out;
}

// Compares the whole text; the first hit in tree order wins and null means there is none.
// digitsRule uses the null as its answer, while labelLines dereferences the result and so checks
// the full list of texts first.
std::shared_ptr<const pdf::Text> textNamed(const ElementPtr& e, const QString& s) {
    for (const auto& t : all<pdf::Text>(e))
        if (t->text() == s) return t;
    return nullptr;
}

// Sizes and shifts are in millimetres, rot in degrees, font in percent. Giving a label size
// switches to one page per label; a default PrintSettings gives A4 sheets.
PrintSettings labelSize(int w, int h, int gap = 0, int dx = 0, int dy = 0, int rot = 0, int font = 100) {
    PrintSettings s;
    s.labelW = w;
    s.labelH = h;
    s.labelGap = gap;
    s.labelDx = dx;
    s.labelDy = dy;
    s.labelRot = rot;
    s.labelFont = font;
    return s;
}

// The default code has a correct EAN-13 check digit: 4 + 3 x 7 + 8 + 3 x 1 = 36, and 4 more makes
// 40. A code passed in by a test needs one too if it is meant to become an EAN-13.
LabelItem priceItem(const QString& code = QStringLiteral("4780000000014"), const QString& name = QStringLiteral("Olma sharbati 1 l")) {
    LabelItem it;
    it.name = name;
    it.price = 17500;
    it.code = code;
    return it;
}

// Fills the four values that a tag shows in its rows. The other cases of goldTag start from this
// item and blank some or all of them.
LabelItem ring(const QString& code = QStringLiteral("RING-585-0042")) {
    LabelItem it;
    it.name = QStringLiteral("Uzuk");
    it.price = 1850000;
    it.code = code;
    it.proba = QStringLiteral("585");
    it.weight = 2.35;
    it.size = QStringLiteral("18");
    it.stone = QStringLiteral("Fianit");
    return it;
}

pdf::Theme theme() { return pdf_docs::pdfTheme_(); }

// Bytes of the finished PDF, for tests that look at rendered pages instead of the element tree.
// Mind the argument order: the settings come third here, so that price and frame can have
// defaults, but last in labelsDocument_.
QByteArray written(const QList<LabelItem>& items, bool gold, const PrintSettings& s, bool withPrice = true,
                   bool frame = false) {
    return pdf_docs::labelsDocument_(theme(), items, gold, withPrice, frame, s).save();
}

// The darkest grey in a small window of the picture.
int darkest(const QImage& img, const QRect& r) {
    // Starting from white makes a window wholly outside the picture read as blank paper, not as
    // ink.
    int g = 255;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) g = std::min(g, qGray(img.pixel(x, y)));
    return g;
}

// The mean place of the dark pixels of a picture.
QPointF inkCentre(const QImage& img) {
    // Pixels darker than half grey count once each with equal weight, so the lighter soft edges do
    // not pull the mean.
    double x = 0, y = 0;
    qint64 n = 0;
    for (int r = 0; r < img.height(); ++r)
        for (int c = 0; c < img.width(); ++c)
            if (qGray(img.pixel(c, r)) < 128) {
                x += c;
                y += r;
                ++n;
            }
    // With no dark pixel there is nothing to divide by, so a blank picture gives (0, 0).
    return n ? QPointF(x / n, y / n) : QPointF();
}

} // namespace

// Checks labels at three depths. The first tests call the helpers for names, borders, barcodes,
// labels and tags directly and walk the returned element tree. pages and the start of turnAndShift
// look at the laid-out document. decoration, the rest of turnAndShift and readBack save the PDF,
// render it and measure or scan the picture. A data function fills the table for the test of the
// same name, and init gives each run a new home and a reset state.
class TstLabelPdf : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;

private slots:
    void initTestCase() {
        home = std::make_unique<support::TempHome>();
        support::await(I18n::load());
    }
    // Runs ahead of each data row, not just each test. goldTag leaves Russian set and
    // buildsInCurrentSettings changes the print settings, so a test such as pages, which expects
    // an Uzbek title, counts on this reset.
    void init() {
        // Dropping the old home first keeps two from existing at once: the assignment alone would
        // construct the new one before it destroyed the old.
        home.reset();
        home = std::make_unique<support::TempHome>();
        support::resetAll();
    }
    void cleanupTestCase() { home.reset(); }

    // A 40 mm label at 100 %: 37.6 mm of line at 8.504 pt holds 20 characters a line.
    void fitName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("fitted");
        // The label's 40 mm less 2.4 mm of side padding. Two lines of 20 characters make 40, and
        // the limit is two under that: 38, ellipsis included.
        const double w = mm(37.6);
        const QString x38(38, QLatin1Char('x'));
        QTest::newRow("38 characters whole") << x38 << w << x38;
        // One character over the limit. Dropping "paket" and its blank leaves 33, and the ellipsis
        // makes 34.
        QTest::newRow("39 characters lose the last word")
            << "Olma sharbati Bliss tabiiy 1 litr paket" << w << QStringLiteral("Olma sharbati Bliss tabiiy 1 litr…");
        // 51 characters. Without "gramm" 45 are left and without "90" 42, both still too long;
        // once "yong'oqli" goes as well, 32 plus the ellipsis fit.
        QTest::newRow("words dropped until it fits")
            << "Konfet Alpen Gold sutli shokolad yong'oqli 90 gramm" << w << QStringLiteral("Konfet Alpen Gold sutli shokolad…");
        QTest::newRow("blank runs become single blanks")
            << "Olma   sharbati\tBliss tabiiy 1 litr paketda" << w << QStringLiteral("Olma sharbati Bliss tabiiy 1 litr…");
        // With no blank to cut at, the word itself is cut, to 37 characters so that the ellipsis
        // brings it to 38.
        QTest::newRow("one word of 39 keeps 37 characters")
            << QString(39, QLatin1Char('y')) << w << QString(37, QLatin1Char('y')) + QChar(0x2026);
        QTest::newRow("trimmed first") << "   Non   " << w << "Non";
        QTest::newRow("empty") << "" << w << "";
        // Four characters a line at the least: six characters in all.
        QTest::newRow("narrow: a word kept") << "Sut 1 litr" << 1.0 << QStringLiteral("Sut 1…");
        // The first word alone has ten characters, over the limit of six, so it is cut to five
        // plus the ellipsis.
        QTest::newRow("narrow: no word fits") << "Abcdefghij klmnop" << 1.0 << QStringLiteral("Abcde…");
    }
    void fitName() {
        QFETCH(QString, name);
        QFETCH(double, width);
        QFETCH(QString, fitted);
        QCOMPARE(pdf_docs::fitName_(name, width, mm(3)), fitted);
    }

    // The first flag is the frame and wins over the second, the cut line. With neither set the
    // result is empty, not a border of zero width.
    void border() {
        QCOMPARE(pdf_docs::border_(true, true), (pdf_docs::LabelBorder{0.6, Qt::black}));
        QCOMPARE(pdf_docs::border_(true, false), (pdf_docs::LabelBorder{0.6, Qt::black}));
        QCOMPARE(pdf_docs::border_(false, true), (pdf_docs::LabelBorder{0.3, QColor(158, 158, 158)}));
        QVERIFY(!pdf_docs::border_(false, false));
    }

    // Module width, centring in whole dots, and bars that give back the symbol's modules.
    void barcodeGeometry_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("dots");    // 0: plain text
        QTest::addColumn<int>("x0Dots");  // first module, from the left edge
        // The label is 320 dots wide. The 95 modules of an EAN-13 take 190 dots at 2 each, and
        // half of the remaining 130 is 65.
        QTest::newRow("EAN-13 on 40 mm: 2 dots") << "4780000000014" << 40 << 2 << 65;
        // 384 dots less 3 x 95 = 285 leaves 99. Half of that is 49.5, and the first module goes to
        // whole dot 49, so that bars stay on the printer's dot grid.
        QTest::newRow("EAN-13 in a 48 mm cell: 3 dots") << "4780000000014" << 48 << 3 << 49;
        // Inside the padding there are 27.6 mm, or 220.8 dots. With its light margins the symbol
        // needs 113 modules, 226 dots, so it is fitted to the full 240 dots instead. The bars
        // start at (240 - 190) / 2 = 25.
        QTest::newRow("EAN-13 on 30 mm: 2 dots over the side padding") << "4780000000014" << 30 << 2 << 25;
        QTest::newRow("UPC-A as EAN-13") << "036000291452" << 40 << 2 << 65;
        // 160 dots cannot hold the 190 dots of bars. One dot a module would go in but is not used,
        // so the code is set as text.
        QTest::newRow("EAN-13 on 20 mm: text") << "4780000000014" << 20 << 0 << 0;
        // Start B, "AB-", a switch to set C, "17", "42", check and stop: 101 modules.
        QTest::newRow("Code 128 on 40 mm") << "AB-1742" << 40 << 2 << 59;
        QTest::newRow("Code 128 too long: text") << "ZELMORA-2026-LABEL-000123" << 48 << 0 << 0;
        // A blank code still yields one text element, an empty one, as the comparison with the
        // trimmed code shows.
        QTest::newRow("blank code: text") << "   " << 40 << 0 << 0;
        QTest::newRow("Cyrillic code: text") << QStringLiteral("Кольцо-17") << 40 << 0 << 0;
    }
    void barcodeGeometry() {
        QFETCH(QString, code);
        QFETCH(int, widthMm);
        QFETCH(int, dots);
        QFETCH(int, x0Dots);
        const double W = mm(widthMm);
        // After the code come the switch for digits under the bars, the width inside the padding,
        // the type size of the fallback text and the full width.
        const ElementPtr e = pdf_docs::labelBarcodeWidget(code, false, W - mm(2.4), 7, W);
        QCOMPARE(QString::fromLatin1(e->kind()), QStringLiteral("fill"));
        const auto bars = all<pdf::Bars>(e);
        if (dots == 0) {
            QVERIFY(bars.isEmpty());
            QCOMPARE(textsOf(e), QStringList{code.trimmed()});
            QCOMPARE(all<pdf::Text>(e)[0]->style().size, 7.0);
            return;
        }
        QCOMPARE(bars.size(), 1);
        const auto symbol = barcode::labelSymbol(code);
        QVERIFY(symbol);
        const double m = dots * kDot;
        const double x0 = x0Dots * kDot;
        // Rebuilds the symbol from what is drawn: modules under a bar become 1, and the result
        // must equal the encoder's own string. Dark modules side by side may be drawn as one wide
        // bar without upsetting the check.
        QString modules(symbol->modules.size(), QLatin1Char('0'));
        for (const pdf::Bars::Bar& b : bars[0]->bars()) {
            QCOMPARE(b.below, 0.0);
            // A bar is drawn 0.075 dot short of its modules on either side, so a 2-module bar at 2
            // dots a module is 3.85 dots wide. Undoing that must give whole modules.
            const double from = (b.x - 0.075 * kDot - x0) / m;
            const double count = (b.width + 0.15 * kDot) / m;
            // Checked before the rounding below, which would otherwise hide a bar that is slightly
            // out of place.
            QVERIFY2(std::fabs(from - std::round(from)) < 1e-9 && std::fabs(count - std::round(count)) < 1e-9,
                     qPrintable(QStringLiteral("bar at %1 of %2 modules").arg(from).arg(count)));
            for (int i = 0; i < std::lround(count); ++i) modules[std::lround(from) + i] = QLatin1Char('1');
        }
        QCOMPARE(modules, symbol->modules);
    }

    // Digits under the bars everywhere but on labels under 25 mm high.
    void digitsRule_data() {
        QTest::addColumn<bool>("exactSize");
        QTest::addColumn<int>("heightMm");
        QTest::addColumn<bool>("digits");
        QTest::newRow("24 mm label") << true << 24 << false;
        QTest::newRow("25 mm label") << true << 25 << true;
        QTest::newRow("15 mm label") << true << 15 << false;
        QTest::newRow("sheet cell") << false << 30 << true;
        // Without the exact size this is a sheet cell, where the height plays no part in the
        // choice.
        QTest::newRow("sheet cell, low height given") << false << 20 << true;
    }
    void digitsRule() {
        QFETCH(bool, exactSize);
        QFETCH(int, heightMm);
        QFETCH(bool, digits);
        const ElementPtr e = pdf_docs::label_(priceItem(), false, heightMm, exactSize, true, mm(40), mm(heightMm), 1);
        QCOMPARE(!all<pdf::Stack>(e).isEmpty(), digits);
        int guards = 0;
        // The start, middle and end guards have two bars each, which makes six. With no strip to
        // reach into they end level with the other bars.
        for (const auto& b : all<pdf::Bars>(e)[0]->bars()) guards += b.below > 0;
        QCOMPARE(guards, digits ? 6 : 0);
        // Each digit is a text of its own, and the code's first digit is the "4" looked for here.
        QCOMPARE(textNamed(e, QStringLiteral("4")) != nullptr, digits);
    }

    // EAN-13: the guard bars reach 5 modules into the strip; thirteen digit boxes.
    void eanDigitStrip() {
        const double W = mm(48);
        const ElementPtr e = pdf_docs::labelBarcodeWidget("4780000000014", true, W - mm(2.4), 7, W);
        const double m = 3 * kDot;
        const double x0 = 49 * kDot;
        QList<int> extended;
        for (const auto& b : all<pdf::Bars>(e)[0]->bars())
            if (b.below > 0) {
                QCOMPARE(b.below, 5 * m);
                extended << int(std::lround((b.x - 0.075 * kDot - x0) / m));
            }
        // Module numbers of the dark guard bars among the 95: 0 and 2 at the start, 46 and 48 in
        // the middle, 92 and 94 at the end.
        QCOMPARE(extended, (QList<int>{0, 2, 46, 48, 92, 94}));
        const auto strips = all<pdf::Stack>(e);
        QCOMPARE(strips.size(), 1);
        QCOMPARE(strips[0]->height(), 11 * m);
        QCOMPARE(strips[0]->width(), W);
        QList<std::pair<double, QString>> boxes;
        for (const pdf::Stack::Child& c : strips[0]->items()) {
            auto t = std::dynamic_pointer_cast<const pdf::Text>(c.element);
            QVERIFY(t);
            QCOMPARE(t->style().size, 10 * m);
            QCOMPARE(t->style().align, pdf::Align::Center);
            QCOMPARE(*c.width, 7 * m);
            // Text is placed 1.08 times its size above the strip's bottom edge. At a size of 10
            // modules that is 10.8, which leaves 0.2 module of the 11 above it.
            QVERIFY(std::fabs(c.at.y() - (11 * m - 10.8 * m)) < 1e-9);
            boxes << std::pair{c.at.x(), t->text()};
        }
        // Sorting by x makes the check independent of the order in which the strip holds its
        // digits.
        std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // The first digit stands alone, 9 modules left of the bars. The next six begin after the
        // 3-module start guard, at 3, 10 and so on to 38, the last six after the middle guard, at
        // 50, 57 and so on to 85.
        QList<double> at{x0 - 9 * m};
        for (int j = 0; j < 6; ++j) at << x0 + (7 * j + 3) * m;
        for (int j = 0; j < 6; ++j) at << x0 + (7 * j + 50) * m;
        QString digits;
        for (int i = 0; i < 13; ++i) {
            QVERIFY(std::fabs(boxes[i].first - at[i]) < 1e-9);
            digits += boxes[i].second;
        }
        QCOMPARE(digits, QStringLiteral("4780000000014"));
    }

    // Code 128: the text under the middle of the modules, smaller when long.
    void code128Text_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<bool>("sizeByLength");
        // "AB-17" takes 90 modules. A size of 90 / (5 x 0.66) = 27.3 modules would fit, so the cap
        // of ten modules decides.
        QTest::newRow("short code: ten modules high") << "AB-17" << 48 << false;
        // In set C two digits share one 11-module character, so 40 digits need 255 modules with
        // start, check and stop. 255 / (40 x 0.66) = 9.66 modules, just under the cap.
        QTest::newRow("digits in set C: smaller for their count") << QString(40, QLatin1Char('7')) << 100 << true;
    }
    void code128Text() {
        QFETCH(QString, code);
        QFETCH(int, widthMm);
        QFETCH(bool, sizeByLength);
        const double W = mm(widthMm);
        const ElementPtr e = pdf_docs::labelBarcodeWidget(code, true, W - mm(2.4), 7, W);
        const auto symbol = barcode::labelSymbol(code);
        QVERIFY(symbol && !symbol->isEan());
        const int dots = barcode::pickModuleDots(symbol->totalModules(), widthMm - 2.4, widthMm);
        QVERIFY(dots > 0);
        const double m = dots * kDot;
        // The spare dots are halved as integers, so an odd number of them puts the symbol half a
        // dot left of centre. The sum stays in whole dots until kDot turns it into points.
        const double x0 = (dots * symbol->quiet + (widthMm * 8 - dots * symbol->totalModules()) / 2) * kDot;
        const double box = symbol->modules.size() * m;
        const double size = std::min(10 * m, box / (code.size() * 0.66));
        QCOMPARE(size < 10 * m, sizeByLength);
        const auto strip = all<pdf::Stack>(e);
        QCOMPARE(strip.size(), 1);
        QCOMPARE(strip[0]->items().size(), 1);
        const pdf::Stack::Child& c = strip[0]->items()[0];
        auto t = std::dynamic_pointer_cast<const pdf::Text>(c.element);
        QCOMPARE(t->text(), code);
        QCOMPARE(t->style().size, size);
        // Compares centres, not left edges, so the text's box may be wider than the bars.
        QVERIFY(std::fabs(c.at.x() + *c.width / 2 - (x0 + box / 2)) < 1e-9);
        QVERIFY(std::fabs(c.at.y() - (11 * m - 1.08 * size)) < 1e-9);
        for (const auto& b : all<pdf::Bars>(e)[0]->bars()) QCOMPARE(b.below, 0.0);
    }

    // The name, the bold size line, the price only with the switch.
    void labelLines_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("withPrice");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("size and price") << " XL " << true << QStringList{"Olma sharbati 1 l", "XL", "17 500 so'm"};
        QTest::newRow("no price") << "42" << false << QStringList{"Olma sharbati 1 l", "42"};
        // A size of blanks counts as absent and leaves no empty line behind.
        QTest::newRow("blank size") << "  " << true << QStringList{"Olma sharbati 1 l", "17 500 so'm"};
    }
    void labelLines() {
        QFETCH(QString, size);
        QFETCH(bool, withPrice);
        QFETCH(QStringList, lines);
        LabelItem it = priceItem(QStringLiteral("ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ ZZ"));
        it.size = size;
        // 30 mm is 85.04 pt. With the font factor of 1.1 the name comes to 9.35 pt and the price
        // to 12.16 pt. The fallback text has 0.075 x 85.04 x 1.1 = 7.02, above the floor of 5, and
        // 1.2 times that is 8.42 pt.
        const double H = mm(30);
        const ElementPtr e = pdf_docs::label_(it, false, 30, true, withPrice, mm(40), H, 1.1);
        lines << it.code;  // too long for the label: plain text
        // Comparing the whole list also fixes the order of name, size, price and code, and rules
        // out extra texts.
        QCOMPARE(textsOf(e), lines);
        const auto name = textNamed(e, lines[0]);
        QCOMPARE(name->style().size, 0.1 * H * 1.1);
        QCOMPARE(name->style().maxLines, 2);
        QVERIFY(!name->style().bold);
        if (!size.trimmed().isEmpty()) {
            const auto sz = textNamed(e, size.trimmed());
            QVERIFY(sz->style().bold);
            QCOMPARE(sz->style().size, 0.1 * H * 1.1);
        }
        if (withPrice) {
            const auto price = textNamed(e, QStringLiteral("17 500 so'm"));
            QVERIFY(price->style().bold);
            QCOMPARE(price->style().size, 0.13 * H * 1.1);
        }
        // The fallback text: 1.2 x max(0.075 x H x s, 5).
        QCOMPARE(textNamed(e, it.code)->style().size, 1.2 * std::max(0.075 * H * 1.1, 5.0));
    }

    // Rows with Russian labels in every language, "-" for absent values, the QR placement.
    void goldTag_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<LabelItem>("item");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<double>("qrSide");  // 0: none
        QTest::addColumn<bool>("beside");    // the QR square right of the rows
        // Four kinds of absence at once: a zero weight, no size, a lone dash for the stone and a
        // blank proba.
        LabelItem bare = ring();
        bare.weight = 0;
        bare.size = std::nullopt;
        bare.stone = QStringLiteral(" — ");
        bare.proba = QStringLiteral(" ");
        // 25 x 42 mm: portrait, f = 8.433, g = 6.746, side 53.27 pt.
        const double f = 0.085 * mm(35), g = 0.8 * f;
        // What the height leaves for the QR square after the padding, the rows (5.4 f), the code's
        // line (1.4 g) and 4 pt: 112.252 - 45.539 - 9.445 - 4 = 53.268.
        const double portraitSide = mm(42) - mm(2.4) - 5.4 * f - 1.4 * g - 4;
        QTest::newRow("sheet tag") << mm(25) << mm(42) << ring() << QStringList{"585", "18", "2.35", "Fianit"}
                                   << portraitSide << false;
        QTest::newRow("absent values") << mm(25) << mm(42) << bare << QStringList{"-", "-", "-", "-"} << portraitSide
                                       << false;
        // 58 x 30 mm: landscape, e = H.
        const double lf = 0.085 * mm(30), lg = 0.8 * lf;
        // Beside the rows, the square loses height to the code's line but not to the rows: 78.24 -
        // 8.10 = 70.14 pt. The other limit, 0.45 of the inner width, is 70.92 pt, so the height
        // decides.
        QTest::newRow("landscape") << mm(58) << mm(30) << ring() << QStringList{"585", "18", "2.35", "Fianit"}
                                   << std::min(mm(30) - mm(2.4) - 1.4 * lg, 0.45 * mm(55.6)) << true;
        LabelItem noCode = ring(QStringLiteral("  "));
        noCode.weight = std::nullopt;
        QTest::newRow("no code, no QR") << mm(25) << mm(42) << noCode << QStringList{"585", "18", "-", "Fianit"} << 0.0
                                        << false;
        // The tag loses its square, but the code is still expected as text.
        QTest::newRow("too long for the QR") << mm(25) << mm(42) << ring(QString(300, QLatin1Char('7')))
                                             << QStringList{"585", "18", "2.35", "Fianit"} << 0.0 << false;
        // 18 x 17 mm: portrait; the side would be 6.8 pt.
        QTest::newRow("QR of 8 pt or less left out") << mm(18) << mm(17) << ring()
                                                     << QStringList{"585", "18", "2.35", "Fianit"} << 0.0 << false;
    }
    void goldTag() {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(LabelItem, item);
        QFETCH(QStringList, values);
        QFETCH(double, qrSide);
        QFETCH(bool, beside);
        for (const QString& lang : {QStringLiteral("uz"), QStringLiteral("ru")}) {
            I18n::setLang(lang);
            const ElementPtr e = pdf_docs::goldTag_(item, false, w, h, 1);
            const QString code = item.code.trimmed();
            QStringList expected{"Проба", values[0], "Размер", values[1], "Масса", values[2], "Вставка", values[3], code};
            QCOMPARE(textsOf(e), expected);
            const auto squares = all<pdf::QrSquare>(e);
            QCOMPARE(squares.size(), qrSide > 0 ? 1 : 0);
            if (squares.isEmpty()) continue;
            QVERIFY(std::fabs(squares[0]->side() - qrSide) < 1e-9);
            QCOMPARE(squares[0]->margin(), 0.06 * squares[0]->side());
            const auto rows = all<pdf::Row>(e);
            // Looks for the very same element object among the direct items of the rows; a square
            // nested deeper would not count as beside.
            bool inRow = false;
            for (const auto& r : rows)
                for (const auto& c : r->items()) inRow = inRow || c.element == squares[0];
            QCOMPARE(inRow, beside);
            if (!beside) QCOMPARE(all<pdf::Fill>(e).size(), 1);
        }
    }

    // Pages and places: a page per label, or rows of cells flowing over A4 sheets.
    void pages_data() {
        QTest::addColumn<bool>("gold");
        QTest::addColumn<PrintSettings>("settings");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("page");  // as written, whole points
        QTest::addColumn<int>("perRow");   // 0: label-size
        // 40 mm is 113.4 pt, and 30 mm with the 2 mm gap is 90.7 pt; the written page has them
        // rounded.
        QTest::newRow("label size 40 x 30, gap 2") << false << labelSize(40, 30, 2) << 3 << 3 << QSizeF(113, 91) << 0;
        QTest::newRow("tags on 58 x 30 labels") << true << labelSize(58, 30) << 2 << 2 << QSizeF(164, 85) << 0;
        // Eight rows of four fill a sheet with 32 labels, so the 33rd opens a second page.
        QTest::newRow("no label size: A4, 4 a row") << false << PrintSettings{} << 33 << 2 << QSizeF(595, 842) << 4;
        QTest::newRow("32 labels fill one sheet") << false << PrintSettings{} << 32 << 1 << QSizeF(595, 842) << 4;
        // Seven tags of 25 mm and six gaps of 2 mm take 187 mm; an eighth would make it 214, over
        // the 210 mm of A4. Six rows hold 42 tags, so the 43rd goes to a new sheet.
        QTest::newRow("tags 7 a row, 6 rows a sheet") << true << PrintSettings{} << 43 << 2 << QSizeF(595, 842) << 7;
        QTest::newRow("42 tags on one sheet") << true << PrintSettings{} << 42 << 1 << QSizeF(595, 842) << 7;
        QTest::newRow("one label") << false << PrintSettings{} << 1 << 1 << QSizeF(595, 842) << 4;
    }
    void pages() {
        QFETCH(bool, gold);
        QFETCH(PrintSettings, settings);
        QFETCH(int, items);
        QFETCH(int, pages);
        QFETCH(QSizeF, page);
        QFETCH(int, perRow);
        QList<LabelItem> list;
        for (int i = 0; i < items; ++i) list << (gold ? ring() : priceItem());
        const pdf::Document doc = pdf_docs::labelsDocument_(theme(), list, gold, true, false, settings);
        QCOMPARE(doc.title(), QStringLiteral("Yorliq chop etish"));
        // The layout still has exact places in points; the rounding to whole points shows up in
        // the saved file, checked at the end.
        const QList<pdf::LaidPage> laid = doc.layout();
        QCOMPARE(laid.size(), pages);
        if (perRow == 0) {
            for (const pdf::LaidPage& p : laid) {
                QCOMPARE(p.width, mm(settings.labelW));
                QCOMPARE(p.height, mm(settings.labelH + settings.labelGap));
                QCOMPARE(p.items.size(), 1);
                QCOMPARE(p.items[0].rect.topLeft(), QPointF(0, 0));
                auto stack = std::dynamic_pointer_cast<const pdf::Stack>(p.items[0].element);
                // Clipping matters because a shift can push the label past the edge of its page.
                QVERIFY(stack && stack->clips());
                QCOMPARE(stack->height(), p.height);
                // The gap belongs to the page but not to the label: in the first row the label
                // takes 30 of the page's 32 mm and the rest stays below it.
                QCOMPARE(*stack->items()[0].height, mm(settings.labelH));
                // No cut lines on label-size pages.
                QCOMPARE(all<pdf::Box>(stack)[0]->style().border, 0.0);
            }
        } else {
            int cells = 0;
            const double cw = mm(gold ? 25 : 48), ch = mm(gold ? 42 : 30);
            for (const pdf::LaidPage& p : laid) {
                QCOMPARE(p.items[0].rect.topLeft(), QPointF(mm(5), mm(6)));
                for (qsizetype r = 0; r < p.items.size(); ++r) {
                    QCOMPARE(p.items[r].rect.top(), mm(6) + r * (ch + mm(2)));
                    auto row = std::dynamic_pointer_cast<const pdf::Row>(p.items[r].element->children()[0]);
                    QVERIFY(row);
                    const QList<double> widths = row->widths(p.items[r].rect.width(), theme());
                    // Cells and 2 mm gaps alternate, so four labels make seven items. A short last
                    // row is checked too: a lone label keeps its 48 mm and is not stretched.
                    for (qsizetype c = 0; c < widths.size(); ++c) QCOMPARE(widths[c], c % 2 ? mm(2) : cw);
                    const qsizetype inRow = (row->items().size() + 1) / 2;
                    QVERIFY(inRow <= perRow);
                    // A row may be short when it holds the final items; the rows before it must be
                    // full.
                    if (cells + inRow < items) QCOMPARE(inRow, qsizetype(perRow));
                    cells += int(inRow);
                }
                QVERIFY(p.items.size() <= (gold ? 6 : 8));
            }
            QCOMPARE(cells, items);
            // The second Box in tree order carries the cut line.
            QCOMPARE(all<pdf::Box>(laid[0].items[0].element)[1]->style().border, 0.3);
        }
        const support::PdfRead pdf(doc.save());
        QCOMPARE(pdf.pages(), pages);
        QCOMPARE(pdf.pageSize(0), page);
    }

    // Frame and cut line on the sheet: black 0.6 pt, grey 0.3 pt; none on a label page.
    void decoration_data() {
        QTest::addColumn<PrintSettings>("settings");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<int>("minGrey");
        QTest::addColumn<int>("maxGrey");
        QTest::newRow("sheet: grey cut line") << PrintSettings{} << false << 150 << 170;
        QTest::newRow("sheet: black frame") << PrintSettings{} << true << 0 << 40;
        QTest::newRow("label page: nothing") << labelSize(40, 30, 2) << false << 250 << 255;
        QTest::newRow("label page: black frame") << labelSize(40, 30, 2) << true << 0 << 40;
    }
    void decoration() {
        QFETCH(PrintSettings, settings);
        QFETCH(bool, frame);
        QFETCH(int, minGrey);
        QFETCH(int, maxGrey);
        const support::PdfRead pdf(written({priceItem()}, false, settings, true, frame));
        const double k = 8;
        const QImage img = pdf.render(0, k);
        const QPointF corner = settings.labelW ? QPointF(0, 0) : QPointF(mm(5), mm(6));
        // Across the top edge of the cell, in the middle of it.
        const int x = int((corner.x() + mm(24)) * k);
        const int y = int(corner.y() * k);
        // int(0.6 x 8) + 1 = 5 pixels downwards cover the thicker of the two lines.
        const int grey = darkest(img, QRect(x - 4, y, 9, int(0.6 * k) + 1));
        QVERIFY2(grey >= minGrey && grey <= maxGrey, qPrintable(QString::number(grey)));
    }

    // Turned about its own centre, then moved 3 mm right and 2 mm down.
    void turnAndShift() {
        const PrintSettings upright = labelSize(40, 30, 2, 3, 2, 0);
        const PrintSettings turned = labelSize(40, 30, 2, 3, 2, 180);
        const pdf::Document doc = pdf_docs::labelsDocument_(theme(), {priceItem()}, false, true, true, turned);
        auto stack = std::dynamic_pointer_cast<const pdf::Stack>(doc.layout()[0].items[0].element);
        // The shift is on the stack's child and the turn is inside it. The other way round, a half
        // turn would send the label 3 mm left and 2 mm up.
        QCOMPARE(stack->items()[0].at, QPointF(mm(3), mm(2)));
        auto turn = std::dynamic_pointer_cast<const pdf::Turned>(stack->items()[0].element);
        QVERIFY(turn);
        QCOMPARE(turn->degrees(), 180);

        const double k = 8;
        const QImage a = support::PdfRead(written({priceItem()}, false, upright, true, true)).render(0, k);
        const QImage b = support::PdfRead(doc.save()).render(0, k);
        // The frame stands in the same place either way: from (3 mm, 2 mm), cut off at the page's right edge.
        for (const QImage& img : {a, b}) {
            const QRect ink = support::inkBounds(img, 128);
            QVERIFY2(std::abs(ink.left() - mm(3) * k) <= 2, qPrintable(QString::number(ink.left())));
            QVERIFY2(std::abs(ink.top() - mm(2) * k) <= 2, qPrintable(QString::number(ink.top())));
            // The label spans 3 to 43 mm on a page 40 mm wide, so the frame runs out through the
            // right edge.
            QCOMPARE(ink.right(), img.width() - 1);
            // The bars end at dot 255 of the label. The shift of 24 dots takes them to 279 of the
            // page's 320, so the symbol stays whole in both pictures.
            QCOMPARE(support::scanSymbols(img), QStringList{"EAN-13:4780000000014"});
        }
        // Upside down about the label's own middle (17 mm down the page): the
        // ink's centre moves from below that middle to as far above it.
        const double ya = inkCentre(a).y(), yb = inkCentre(b).y();
        // The check that follows would also pass for an unturned label whose ink happened to be
        // centred. This one rules that out: the ink has to lie more than 1 mm off the middle.
        QVERIFY2(ya - yb > mm(2) * k, qPrintable(QStringLiteral("%1 %2").arg(ya).arg(yb)));
        // Mirrored places about 17 mm add up to 34 mm. The slack is 1 % of the page height, about
        // 7 pixels.
        QVERIFY2(std::fabs(ya + yb - 2 * mm(17) * k) < 0.01 * a.height(), qPrintable(QStringLiteral("%1 %2").arg(ya).arg(yb)));
    }

    // The written pages read back by an independent decoder.
    void readBack_data() {
        QTest::addColumn<bool>("gold");
        QTest::addColumn<PrintSettings>("settings");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("symbols");
        QTest::newRow("sheet of EAN-13, 3 dots")
            << false << PrintSettings{} << QStringList{"4780000000014", "4780000000021", "036000291452"}
            << QStringList{"EAN-13:4780000000014", "EAN-13:4780000000021", "EAN-13:0036000291452"};
        QTest::newRow("40 x 30 label, 2 dots") << false << labelSize(40, 30, 2) << QStringList{"4780000000038"}
                                               << QStringList{"EAN-13:4780000000038"};
        // Under 25 mm the digit strip is dropped, so the decoder has to manage with the bars
        // alone.
        QTest::newRow("40 x 24 label without digits") << false << labelSize(40, 24, 3) << QStringList{"4780000000038"}
                                                      << QStringList{"EAN-13:4780000000038"};
        QTest::newRow("Code 128 on 58 x 40") << false << labelSize(58, 40, 2, 0, 0, 0, 130) << QStringList{"AB-1742"}
                                             << QStringList{"CODE-128:AB-1742"};
        QTest::newRow("Code 128 in a sheet cell") << false << PrintSettings{} << QStringList{"SHK-00917"}
                                                  << QStringList{"CODE-128:SHK-00917"};
        QTest::newRow("sheet tags") << true << PrintSettings{} << QStringList{"RING-585-0042", "4780000000014"}
                                    << QStringList{"QR-Code:RING-585-0042", "QR-Code:4780000000014"};
        QTest::newRow("landscape tag 58 x 30") << true << labelSize(58, 30, 2) << QStringList{"ZM-1042"}
                                               << QStringList{"QR-Code:ZM-1042"};
        QTest::newRow("turned tag 30 x 40") << true << labelSize(30, 40, 2, -2, 1, 180) << QStringList{"ZM-1043"}
                                            << QStringList{"QR-Code:ZM-1043"};
    }
    void readBack() {
        QFETCH(bool, gold);
        QFETCH(PrintSettings, settings);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, symbols);
        QList<LabelItem> items;
        for (const QString& c : codes) items << (gold ? ring(c) : priceItem(c));
        const support::PdfRead pdf(written(items, gold, settings));
        QStringList found;
        // At 6 pixels a point a dot is 2.1 pixels wide, so a 2-dot module gets more than 4 pixels.
        for (int p = 0; p < pdf.pages(); ++p) found << support::scanSymbols(pdf.render(p, 6));
        // One sheet holds several symbols, and the order in which they are found is not part of
        // the check.
        found.sort();
        symbols.sort();
        QCOMPARE(found, symbols);
    }

    void buildsInCurrentSettings() {
        // buildLabelsPdf is given no settings and takes the ones in force, set here from the
        // shop's keys.
        PrintPrefs::setFromShop(Json{{"label_w_mm", 40}, {"label_h_mm", 30}, {"label_gap_mm", 3}});
        const QByteArray bytes = support::await(pdf_docs::buildLabelsPdf({priceItem(), priceItem()}, false, true));
        const support::PdfRead pdf(bytes);
        QCOMPARE(pdf.pages(), 2);
        // 30 mm with the 3 mm gap is 93.5 pt, written as 94.
        QCOMPARE(pdf.pageSize(0), QSizeF(113, 94));
        QVERIFY(pdf.text(0).contains(QStringLiteral("17 500 so'm")));
        QCOMPARE(support::pdfInfo(pdf.path(), QStringLiteral("Title")), QStringLiteral("Yorliq chop etish"));
        I18n::setLang(QStringLiteral("ru"));
        const support::PdfRead ru(support::await(pdf_docs::buildLabelsPdf({ring()}, true, false)));
        QCOMPARE(support::pdfInfo(ru.path(), QStringLiteral("Title")), QStringLiteral("Печать этикеток"));
        QVERIFY(ru.text(0).contains(QStringLiteral("Вставка")));
        // An empty list is an error, not a PDF without pages.
        QVERIFY_THROWS_EXCEPTION(pdf::Error, support::await(pdf_docs::buildLabelsPdf({}, false, true)));
    }
};

QTEST_MAIN(TstLabelPdf)
#include "tst_label_pdf.moc"
