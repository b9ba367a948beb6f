// The page-layout layer: text wrapping and line limits, row widths, breaks
// of texts, columns and tables over pages, pages of unbounded height, exact
// page sizes, pictures, dashed rules, fills, stacks with clipping, turned
// elements, bars and QR squares, and the failures it reports.
#include "core/pdf/layout.h"
#include "core/pdf/pdf_docs.h"

#include "support/fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/pdf_read.h"

#include <QRawFont>
#include <QtTest>

using namespace pdf;

namespace {

// Regular weight; a maxLines of 0 sets no limit.
std::shared_ptr<Text> plain(const QString& s, double size = 10, Align a = Align::Left, int maxLines = 0) {
    Text::Style st{size, false, a};
    st.maxLines = maxLines;
    return Text::make(s, st);
}

// An exact height without text metrics, so page breaks can be worked out by hand.
ElementPtr block(double h) { return std::make_shared<Spacer>(h); }

Theme theme() { return pdf_docs::pdfTheme_(); }

// Has no child, so its size comes from the style alone and the ink it leaves is known to the
// point.
ElementPtr blackBox(double w, double h) {
    Box::Style s;
    s.width = w;
    s.height = h;
    s.fill = Qt::black;
    return Box::make(nullptr, s);
}

// Gives the child a place of fixed height. A Fill inside needs one, since it grows into the height
// that is left over.
ElementPtr sized(ElementPtr child, double w, double h) {
    Box::Style s;
    s.width = w;
    s.height = h;
    return Box::make(std::move(child), s);
}

// The page drawn at k pixels a point, and its ink in points.
QRectF inkIn(const Document& doc, double k = 4) {
    // Draws the first page only. Pixels are told from paper at the threshold 128, and at 4 pixels
    // a point an edge is known to a quarter point.
    const QRect r = support::inkBounds(support::PdfRead(doc.save()).render(0, k), 128);
    // Uses width and height because QRect::right() is the last pixel inside: ink of 80 pixels from
    // 40 ends at 120 / 4 = 30 pt, while right() would give 29.75. No ink gives a null rectangle.
    return r.isNull() ? QRectF() : QRectF(r.left() / k, r.top() / k, (r.width()) / k, (r.height()) / k);
}

// Compares the four edges, not the sizes, so a shift and a stretch cannot cancel out. The
// tolerance of 0.6 pt is a little over two pixels at the default scale of inkIn().
bool near(const QRectF& a, const QRectF& b, double tol = 0.6) {
    return std::fabs(a.left() - b.left()) <= tol && std::fabs(a.top() - b.top()) <= tol &&
           std::fabs(a.right() - b.right()) <= tol && std::fabs(a.bottom() - b.bottom()) <= tol;
}

QString rectText(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Tests work at up to three depths: an element measured alone (lineCount, heightAt, naturalWidth),
// the rectangles that Document::layout() places on pages, and the saved file read back as text,
// sizes or pixels. Layout rectangles are in points from the page's top-left corner with the
// margins included. Rendered pixels must be divided by the scale given to render() before they can
// be compared with them.
class TstPdfLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;

private slots:
    // Made before the first test and held until the last has run, so all tests share one home.
    void initTestCase() { home = std::make_unique<support::TempHome>(); }
    void cleanupTestCase() { home.reset(); }

    void textLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::newRow("fits") << "Non va sut" << 200.0 << 0 << 1;
        QTest::newRow("wraps at blanks") << "Non va sut, guruch, shakar" << 60.0 << 0 << 3;
        // There is no blank to break at, so the word is cut: 50 letters in 5 lines is ten to a
        // line, each at most 10 pt wide.
        QTest::newRow("a word wider than the line breaks anywhere") << QString(50, QLatin1Char('W')) << 100.0 << 0 << 5;
        QTest::newRow("line breaks kept") << "a\nb" << 200.0 << 0 << 2;
        // Three breaks make four lines; the two empty ones between count in full.
        QTest::newRow("empty lines kept") << "a\n\n\nb" << 200.0 << 0 << 4;
        QTest::newRow("CR LF is one break") << "a\r\nb" << 200.0 << 0 << 2;
        QTest::newRow("line limit") << "Non va sut, guruch, shakar, tuz" << 50.0 << 2 << 2;
        QTest::newRow("empty text") << "" << 100.0 << 0 << 0;
        // A line takes at least one letter even when none fits, so three letters give three lines
        // and wrapping still comes to an end.
        QTest::newRow("no width") << "abc" << 0.0 << 0 << 3;
    }
    void textLines() {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        const Theme th = theme();
        auto t = plain(text, 10, Align::Left, maxLines);
        QCOMPARE(t->lineCount(width, th), lines);
        if (lines > 0) {
            // The height is divided by the line count, so each case checks the same pitch: three
            // lines should be near 34.9 pt.
            const double h = t->heightAt(width, th);
            // DejaVu's line is 1.164 of the size.
            QVERIFY2(qAbs(h / lines - 11.64) < 0.2, qPrintable(QString::number(h / lines)));
        } else {
            // Without lines there is no height, not the height of one blank line.
            QCOMPARE(t->heightAt(width, th), 0.0);
        }
    }

    void naturalWidthKeepsOneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << "Jami: 37 500 so'm";
        QTest::newRow("cyrillic") << "Итого: 37 500 сум";
        // Not a text to measure but a mark: the test replaces it with a regular and a bold span in
        // one Text.
        QTest::newRow("mixed weights") << "bold";
    }
    void naturalWidthKeepsOneLine() {
        QFETCH(QString, text);
        const Theme th = theme();
        std::shared_ptr<Text> t = text == QLatin1String("bold")
                                      ? Text::make({Span{"Yetkazib beruvchi: ", false}, Span{"Oziq-ovqat MChJ", true}},
                                                   Text::Style{12})
                                      : plain(text);
        const double w = t->naturalWidth(th);
        QVERIFY(w > 10);
        // The width an element asks for must hold it. If measuring and wrapping rounded
        // differently, the last word would drop to a second line here.
        QCOMPARE(t->lineCount(w, th), 1);
        // A tenth less must wrap, which shows that the natural width is not padded with spare
        // room.
        QCOMPARE(t->lineCount(w * 0.9, th), 2);
    }

    void boldIsWider() {
        Theme th = theme();
        const double regular = plain("Baraka do'koni")->naturalWidth(th);
        Text::Style bold{10, true};
        QVERIFY(Text::make("Baraka do'koni", bold)->naturalWidth(th) > regular * 1.05);
        // The second way to bold: the theme's switch must widen a text whose own style is regular,
        // so measuring has to heed the theme as drawing does.
        th.allBold = true;
        QVERIFY(plain("Baraka do'koni")->naturalWidth(th) > regular * 1.05);
    }

    void lineLimitElides() {
        const Theme th = theme();
        Document doc(th);
        // The page has no height limit, so only maxLines can shorten the text. Ten repeats of 24
        // characters are 240, and under 120 may remain in the file.
        doc.addPage({200, kUnbounded, {}}, {plain(QString("Juda uzun mahsulot nomi ").repeated(10), 10, Align::Left, 2)});
        const support::PdfRead pdf(doc.save());
        const QString text = pdf.text(0);
        // U+2026 is the ellipsis; it has to be the last thing read, at the end of the second line.
        QVERIFY2(text.endsWith(QChar(0x2026)), qPrintable(text));
        QVERIFY(text.size() < 120);
    }

    void rowWidths_data() {
        QTest::addColumn<QList<int>>("modes");      // 0 fixed, 1 natural, 2 flex
        QTest::addColumn<QList<double>>("values");  // fixed width, natural width, flex factor
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("expected");
        // The flex child takes what is left: 100 - 30 - 4 = 66.
        QTest::newRow("fixed, gap, flex") << QList<int>{0, 0, 2} << QList<double>{30, 4, 1} << 100.0
                                          << QList<double>{30, 4, 66};
        QTest::newRow("flex shares") << QList<int>{2, 0, 2} << QList<double>{1, 12, 1} << 112.0
                                     << QList<double>{50, 12, 50};
        // Shares follow the factors: 1 and 3 of 4 parts of 100 give 25 and 75.
        QTest::newRow("unequal flex") << QList<int>{2, 2} << QList<double>{1, 3} << 100.0 << QList<double>{25, 75};
        QTest::newRow("natural, then flex") << QList<int>{1, 0, 2} << QList<double>{20, 4, 1} << 100.0
                                            << QList<double>{20, 4, 76};
        // The test passes a cap of 0.5 here, so the natural width of 90 is cut to half of 100 and
        // the flex child gets the other half.
        QTest::newRow("natural capped at its share") << QList<int>{1, 2} << QList<double>{90, 1} << 100.0
                                                     << QList<double>{50, 50};
        // The fixed 20 is kept and the naturals share the other 80: 80 + 80 wanted, so each is
        // halved to 40.
        QTest::newRow("naturals wider than the room shrink") << QList<int>{1, 0, 1} << QList<double>{80, 20, 80}
                                                             << 100.0 << QList<double>{40, 20, 40};
        // A fixed width is never cut, even past the row's end; the flex child gets 0 and not -50.
        QTest::newRow("fixed wider than the row: nothing negative") << QList<int>{0, 2} << QList<double>{150, 1} << 100.0
                                                                   << QList<double>{150, 0};
    }
    void rowWidths() {
        QFETCH(QList<int>, modes);
        QFETCH(QList<double>, values);
        QFETCH(double, width);
        QFETCH(QList<double>, expected);
        QList<Row::Child> children;
        for (qsizetype i = 0; i < modes.size(); ++i) {
            // A box of exact width stands for content of that natural width.
            Box::Style s;
            s.width = values[i];
            s.height = 5;
            const ElementPtr e = Box::make(nullptr, s);
            // The second argument of natural() is the largest share of the row it may take. Only
            // the capped case has a natural child in a row of two, so the row's size is enough to
            // choose 0.5.
            if (modes[i] == 0) children << Row::fixed(e, values[i]);
            else if (modes[i] == 1) children << Row::natural(e, modes.size() == 2 ? 0.5 : 1);
            else children << Row::flex(e, values[i]);
        }
        const QList<double> w = Row(children).widths(width, theme());
        // Sizes come first, since the loop below indexes both lists with one counter.
        QCOMPARE(w.size(), expected.size());
        for (qsizetype i = 0; i < w.size(); ++i) QVERIFY2(qAbs(w[i] - expected[i]) < 1e-9, qPrintable(QString::number(w[i])));
    }

    void rowIsAsHighAsItsTallestChild() {
        const Theme th = theme();
        // The gap is an item of its own, so the long text is items()[2]. Both flex children get
        // (100 - 4) / 2 = 48 pt, the width used for the comparisons.
        Row row({Row::flex(plain("Bir")), Row::gap(4), Row::flex(plain("Bir ikki uch to'rt besh olti yetti sakkiz"))});
        QCOMPARE(row.heightAt(100, th), row.items()[2].element->heightAt(48, th));
        // Makes sure the long text really wraps past two lines; otherwise equal heights would
        // prove little.
        QVERIFY(row.heightAt(100, th) > 2 * plain("Bir")->heightAt(48, th));
    }

    // Pages of a flow: elements that fit stay, the next goes on a new page,
    // a text breaks between its lines.
    void flowBreaks() {
        const Theme th = theme();
        Document doc(th);
        const PageFormat f{300, 300, Margins::all(25)};  // room 250 x 250
        // Two blocks of 100 leave 50, so the third opens page two, where 100 + 150 fills the 250
        // exactly. The block of 250 fills page three alone, and the last 10 need a fourth page.
        doc.addFlow(f, {block(100), block(100), block(100), block(150), block(250), block(10)});
        const QList<LaidPage> pages = doc.layout();
        QCOMPARE(pages.size(), 4);
        QCOMPARE(pages[0].items.size(), 2);
        QCOMPARE(pages[1].items.size(), 2);  // exactly full
        QCOMPARE(pages[2].items.size(), 1);
        QCOMPARE(pages[3].items.size(), 1);
        // Rectangles start at the margin, and a block's top is the sum of the heights above it:
        // 25, then 25 + 100 = 125.
        QCOMPARE(pages[1].items[0].rect, QRectF(25, 25, 250, 100));
        QCOMPARE(pages[1].items[1].rect, QRectF(25, 125, 250, 150));
        QCOMPARE(pages[3].items[0].rect.top(), 25.0);
    }

    void flowWithWidth() {
        Document doc(theme());
        // The last argument narrows the column to 54 mm, where the margins alone would leave 210 -
        // 40 = 170 mm. The column stays at the left margin.
        doc.addFlow(PageFormat::a4(Margins::all(mm(20))), {block(10), plain("Chek")}, mm(54));
        const QList<LaidPage> pages = doc.layout();
        for (const Placed& p : pages[0].items) {
            QCOMPARE(p.rect.left(), mm(20));
            QCOMPARE(p.rect.width(), mm(54));
        }
    }

    void textOverPages() {
        const Theme th = theme();
        QStringList lines;
        for (int i = 1; i <= 150; ++i) lines << QStringLiteral("Qator %1").arg(i);
        Document doc(th);
        // The room is 400 - 40 = 360 pt high, about thirty lines of 11.64 pt, so one Text element
        // has to be split several times.
        doc.addFlow({300, 400, Margins::all(20)}, {plain("Sarlavha", 20), plain(lines.join('\n'))});
        const QList<LaidPage> laid = doc.layout();
        QVERIFY(laid.size() >= 4);
        const support::PdfRead pdf(doc.save());
        QCOMPARE(pdf.pages(), laid.size());
        // Every line once, in order (the reader may join two lines with a blank).
        QList<int> seen;
        // The number is captured rather than whole lines compared, so the order can be checked
        // however the reader joins the text.
        static const QRegularExpression line(QStringLiteral("Qator (\\d+)"));
        for (int p = 0; p < pdf.pages(); ++p)
            for (auto it = line.globalMatch(pdf.text(p)); it.hasNext();) seen << it.next().captured(1).toInt();
        QCOMPARE(seen.size(), 150);
        for (int i = 0; i < 150; ++i) QCOMPARE(seen[i], i + 1);
        // None cut at a page's foot.
        for (int p = 0; p < pdf.pages(); ++p) {
            // Rendered at 2 pixels a point, hence the division. The foot margin begins at 400 - 20
            // = 380 pt, and one point is allowed for soft edges.
            const QRect ink = support::inkBounds(pdf.render(p, 2));
            QVERIFY(ink.bottom() / 2.0 <= 380 + 1);
        }
    }

    void tableOverPages() {
        const Theme th = theme();
        QList<Table::Cells> rows{{plain("№"), plain("Nomi")}};
        for (int i = 1; i <= 40; ++i) rows << Table::Cells{plain(QString::number(i)), plain(QStringLiteral("Mahsulot %1").arg(i))};
        Table::Style s;
        s.columns = {{30, 0}, {0, 1}};
        s.padding = {6, 5, 6, 5};
        auto table = Table::make(rows, s);
        // Measured at 200 pt though the flow is 250 wide: each cell fits on one line at either
        // width, so the height is the same. Row 1 is the first body row; row 0 is the head.
        const double rowH = table->rowHeight(1, 200, th);
        Document doc(th);
        doc.addFlow({300, 300, Margins::all(25)}, {block(100), table});
        const QList<LaidPage> pages = doc.layout();
        QVERIFY(pages.size() >= 3);
        int body = 0;
        for (int p = 0; p < pages.size(); ++p) {
            // Each page holds its own Table with just the rows shown there. It is the last item
            // because a spacer comes before it on the first page.
            auto part = std::dynamic_pointer_cast<const Table>(pages[p].items.last().element);
            QVERIFY(part);
            // The header row on every page, then whole rows only.
            QCOMPARE(std::dynamic_pointer_cast<const Text>(part->rows()[0][1])->text(), QStringLiteral("Nomi"));
            // The first number on a page must follow the last one of the page before, so a row
            // lost or repeated at a break shows up here.
            QCOMPARE(std::dynamic_pointer_cast<const Text>(part->rows()[1][0])->text(), QString::number(body + 1));
            // The repeated head is not counted, so the sum over the pages must come to the 40 body
            // rows.
            body += int(part->rows().size()) - 1;
            QVERIFY(pages[p].items.last().rect.bottom() <= 275 + 1e-6);
            // The spacer leaves 150 pt, and the head takes one row of that. With rows of 20 pt,
            // say, (150 - 20) / 20 = 6.5 gives 6 whole rows, 7 with the head.
            if (p == 0) QCOMPARE(part->rows().size(), 1 + int((250 - 100 - rowH) / rowH));
        }
        QCOMPARE(body, 40);
    }

    // Nothing is printed past a page's foot: what does not fit in the room left
    // goes to the next page whole, and what is taller than a page goes over
    // pages in bands, the rest following; the heights add up to the whole.
    void nothingCrossesThePageFoot_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("firstOnPage2");  // kind of the first element on the second page
        // 50 pt are left under the first block, and nine lines of 11.64 pt need about 105, so the
        // whole row moves on.
        QTest::newRow("a row taller than the room left") << "row" << 2 << "row";
        QTest::newRow("a table row taller than the room left") << "table" << 2 << "table";
        // At size 330 the line is about 384 pt high. It starts on a fresh page and is cut into 250
        // and 134, which with the spacer's page makes three.
        QTest::newRow("a line taller than a page") << "line" << 3 << "slice";
        // 600 pt are cut into 250, 250 and 100 after the spacer's page. The closing text still
        // fits under the last band, so there is no fifth page.
        QTest::newRow("a row taller than a page") << "tall row" << 4 << "slice";
        // The row of 300 pt needs two bands after the spacer's page; the short row that follows
        // finds room on the third.
        QTest::newRow("a table row taller than a page") << "tall table" << 3 << "slice";
    }
    void nothingCrossesThePageFoot() {
        QFETCH(QString, content);
        QFETCH(int, pages);
        QFETCH(QString, firstOnPage2);
        const Theme th = theme();
        const PageFormat f{300, 300, Margins::all(25)};  // room 250 x 250
        QStringList lines;
        for (int i = 1; i <= 9; ++i) lines << QStringLiteral("Qator %1").arg(i);
        auto nineLines = plain(lines.join('\n'));
        Table::Style ts;
        ts.columns = {{30, 0}, {0, 1}};
        // The start for the first two cases: 200 of the 250 pt are used. The other cases replace
        // the list.
        QList<ElementPtr> body{block(200)};
        if (content == "row") body << Row::make({Row::flex(nineLines), Row::natural(plain("12 000"))});
        else if (content == "table") body << Table::make({{plain("№"), plain("Nomi")}, {plain("1"), nineLines}}, ts);
        else if (content == "line") body = {block(10), plain("Ш", 330)};
        else if (content == "tall row") body = {block(10), Row::make({Row::flex(block(600))}), plain("Oxiri")};
        else body = {block(10), Table::make({{plain("№"), plain("Nomi")}, {plain("1"), block(300)}, {plain("2"), plain("Keyingi")}}, ts)};
        double whole = 0;
        // Measured at 250, the width of the flow; another width could wrap the text differently
        // and upset the sum.
        for (const ElementPtr& e : body) whole += e->heightAt(250, th);
        Document doc(th);
        doc.addFlow(f, body);
        const QList<LaidPage> laid = doc.layout();
        // Checked before laid[1] is read, which needs a second page.
        QCOMPARE(laid.size(), pages);
        QCOMPARE(QString::fromLatin1(laid[1].items[0].element->kind()), firstOnPage2);
        double placed = 0;
        for (const LaidPage& page : laid)
            for (const Placed& it : page.items) {
                QVERIFY2(it.rect.bottom() <= 275 + 1e-6, qPrintable(rectText(it.rect)));
                QVERIFY(it.rect.top() >= 25 - 1e-6);
                placed += it.rect.height();
            }
        // Heads of tables repeat on a continued page; all else is placed once.
        if (!content.contains("table")) QVERIFY2(std::fabs(placed - whole) < 1e-6, qPrintable(QString::number(placed - whole)));
        // And the drawn ink stays between the margins of every page.
        const support::PdfRead pdf(doc.save());
        QCOMPARE(pdf.pages(), pages);
        for (int p = 0; p < pdf.pages(); ++p) {
            const QRect ink = support::inkBounds(pdf.render(p, 2));
            // A page that holds only a spacer has no ink, and a null rectangle has no edges to
            // compare.
            if (ink.isNull()) continue;
            QVERIFY2(ink.top() / 2.0 >= 25 - 1 && ink.bottom() / 2.0 <= 275 + 1, qPrintable(QString::number(p)));
        }
        if (content == "row" || content == "table") {
            // Every line once, in order, all of them on the second page.
            QCOMPARE(pdf.text(0).count(QStringLiteral("Qator")), 0);
            QCOMPARE(pdf.text(1).count(QStringLiteral("Qator")), 9);
        }
    }

    void unboundedPage() {
        const Theme th = theme();
        Document doc(th);
        // Margins are left, top, right and bottom, so the width left is 58 - 5 - 5 = 48 mm and the
        // page is higher than its content by 2 + 6 = 8 mm.
        const PageFormat f{mm(58), kUnbounded, {mm(5), mm(2), mm(5), mm(6)}};
        doc.addPage(f, {block(100.25), plain("Chek"), block(50)});
        const QList<LaidPage> laid = doc.layout();
        QCOMPARE(laid.size(), 1);
        const double content = 150.25 + plain("Chek")->heightAt(mm(48), th);
        // The height is rounded up, since rounding down could cut the foot. Content and margins of
        // 190.2 pt, say, give a page of 191.
        QCOMPARE(laid[0].height, std::ceil(content + mm(8)));
        // Only the page is rounded: the text keeps its fractional top, just below the 100.25 pt
        // spacer.
        QCOMPARE(laid[0].items[1].rect, QRectF(mm(5), mm(2) + 100.25, mm(48), content - 150.25));
        const support::PdfRead pdf(doc.save());
        // Whole points in the file.
        QCOMPARE(pdf.pageSize(0), QSizeF(164, laid[0].height));
    }

    void exactPageSizes_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<QSizeF>("written");
        // Sizes go to the nearest whole point: 164.41 x 283.46 becomes 164 x 283, while 226.77 in
        // the next row goes up to 227.
        QTest::newRow("58 x 100 mm") << mm(58) << mm(100) << QSizeF(164, 283);
        // A page wider than high keeps its sides as given; they are not swapped to make it
        // upright.
        QTest::newRow("80 x 40 mm, wider than high") << mm(80) << mm(40) << QSizeF(227, 113);
        QTest::newRow("A4") << PageFormat::a4().width << PageFormat::a4().height << QSizeF(595, 842);
        // One point wider than A4 must stay 596, not be taken for the standard size of 595.
        QTest::newRow("near A4") << 596.0 << 842.0 << QSizeF(596, 842);
    }
    void exactPageSizes() {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(QSizeF, written);
        Document doc(theme());
        doc.addPage({w, h, {}}, {plain("x")});
        // The same size goes in once as a single page and once as a flow, so both ways of adding
        // pages are held to it.
        doc.addFlow({w, h, Margins::all(5)}, {plain("y")});
        const support::PdfRead pdf(doc.save());
        QCOMPARE(pdf.pages(), 2);
        QCOMPARE(pdf.pageSize(0), written);
        QCOMPARE(pdf.pageSize(1), written);
        const QString size = support::pdfInfo(pdf.path(), QStringLiteral("Page size"));
        QVERIFY2(size.startsWith(QStringLiteral("%1 x %2 pts").arg(written.width()).arg(written.height())), qPrintable(size));
    }

    void failures() {
        Document doc(theme());
        doc.addPage({kUnbounded, 100, {}}, {plain("x")});
        // An unbounded width is accepted by addPage() and refused only when the pages are laid
        // out.
        QVERIFY_THROWS_EXCEPTION(pdf::Error, doc.layout());
        Document tight(theme());
        // Two margins of 20 use up the 40 pt of height, so no element could ever be placed. Here
        // the error has to come out of save().
        tight.addFlow({100, 40, Margins::all(20)}, {plain("x")});
        QVERIFY_THROWS_EXCEPTION(pdf::Error, tight.save());
    }

    void pictures() {
        QVERIFY(!Picture::fromBytes(QByteArray()));
        // The first bytes look like a GIF but there is no image behind them, so the result is
        // null: a known beginning is not enough.
        QVERIFY(!Picture::fromBytes("GIF89a but not really"));
        auto pic = Picture::fromBytes(support::sampleLogo(200, 50));
        QVERIFY(pic);
        const Theme th = theme();
        // 200 x 50 is 4 to 1, so a width of 100 gives a height of 25.
        QCOMPARE(pic->heightAt(100, th), 25.0);
        // Contained and centred in a taller place; exact width in a box placed right.
        Box::Style s;
        // A box of 100 pt set to the right of a 300 pt page starts at 200, the left limit checked
        // below.
        s.width = 100;
        s.align = Align::Right;
        Document doc(th);
        doc.addPage({300, 100, {}}, {Box::make(pic, s)});
        const support::PdfRead pdf(doc.save());
        const QRect ink = support::inkBounds(pdf.render(0, 4));
        QVERIFY(ink.left() / 4.0 >= 200 - 0.5);
        QVERIFY(ink.right() / 4.0 <= 300 + 0.5);
        QVERIFY(ink.bottom() / 4.0 <= 25 + 0.5);
    }

    void dashedRule() {
        Document doc(theme());
        doc.addPage({130, 7, {}}, {std::make_shared<DashedRule>()});
        const support::PdfRead pdf(doc.save());
        const QImage img = pdf.render(0, 10);
        // Dashes of 3 pt every 6 pt, 0.6 pt thick, in the middle of the 7 pt strip.
        int dashes = 0;
        bool inDash = false;
        // 3.5 pt at 10 pixels a point is the middle of the strip, so this row of pixels runs
        // through the dashes.
        const int y = 35;
        for (int x = 0; x < img.width(); ++x) {
            const bool dark = qGray(img.pixel(x, y)) < 128;
            // Counts the changes from light to dark, so a dash counts once however many pixels
            // wide it is.
            if (dark && !inDash) ++dashes;
            inDash = dark;
        }
        // Dashes start at 0, 6, 12 and so on up to 126 pt, which makes 22; the last ends at 129,
        // inside the 130.
        QCOMPARE(dashes, 22);
        const QRect ink = support::inkBounds(img, 128);
        // 0.6 pt at 10 pixels a point is 6 pixels; one more or less is allowed for how the edges
        // fall on the grid.
        QVERIFY(qAbs(ink.height() - 6) <= 1);
        QVERIFY(qAbs(ink.center().y() - 35) <= 1);
    }

    void boxBorders() {
        Box::Style s;
        s.height = 28;
        s.border = 0.8;
        s.borderLeft = s.borderTop = s.borderRight = false;
        Document doc(theme());
        doc.addPage({100, 40, {}}, {Box::make(nullptr, s)});
        // The box ends at pixel 280 and the 0.8 pt line takes the 8 pixels above, rows 272 to 279.
        // A line drawn outside the box or centred on its edge would miss both limits.
        const QRect ink = support::inkBounds(support::PdfRead(doc.save()).render(0, 10), 128);
        // Only along the bottom, inside the box.
        QVERIFY(qAbs(ink.top() - 272) <= 1);
        QVERIFY(qAbs(ink.bottom() - 279) <= 1);
        QCOMPARE(ink.left(), 0);
    }

    // Fills take what their column's other children leave, in equal shares;
    // measured, they count as high as their child.
    void fills() {
        const Theme th = theme();
        auto column = Column::make({block(10), Fill::make(Bars::make({{0, 50, 0}})), block(20),
                                    Fill::make(Bars::make({{60, 40, 0}}))});
        // The bars add nothing, so only the spacers count: 10 + 20.
        QCOMPARE(column->heightAt(100, th), 30.0);
        Document doc(th);
        // In a place of 100 pt the spacers leave 70, 35 for each fill: the first runs from 10 to
        // 45, the second from 65 to 100.
        doc.addPage({100, 100, {}}, {sized(column, 100, 100)});
        const QImage img = support::PdfRead(doc.save()).render(0, 4);
        QCOMPARE(support::inkBounds(img.copy(0, 0, 200, 400), 128), QRect(0, 40, 200, 140));
        // The cut starts at pixel 240, which is 60 pt, so the second bar's left edge reads 0 in
        // it. Its top is 65 x 4 = 260 and its height 35 x 4 = 140.
        QCOMPARE(support::inkBounds(img.copy(240, 0, 160, 400), 128), QRect(0, 260, 160, 140));

        auto centred = Fill::make(blackBox(20, 20), true);
        QCOMPARE(centred->heightAt(100, th), 20.0);
        Document middle(th);
        Box::Style place;
        place.width = 100;
        place.height = 100;
        // The left padding alone sets the 40 across. The 40 down comes from the centring: (100 -
        // 20) / 2.
        place.padding = {40, 0, 0, 0};
        middle.addPage({100, 100, {}}, {Box::make(Column::make({centred}), place)});
        const QRectF ink = inkIn(middle);
        QVERIFY2(near(ink, QRectF(40, 40, 20, 20)), qPrintable(rectText(ink)));
    }

    // A stack places children by their offsets; clipping cuts off what leaves its own rectangle.
    void stacks_data() {
        QTest::addColumn<bool>("clip");
        QTest::addColumn<QRectF>("ink");
        // The child starts at (20, 10) in a stack of 60 x 40, so 40 x 30 of it is left.
        QTest::newRow("clipped") << true << QRectF(20, 10, 40, 30);
        // Here the page of 100 x 50 is the limit, which leaves 80 x 40.
        QTest::newRow("not clipped: the page cuts it") << false << QRectF(20, 10, 80, 40);
    }
    void stacks() {
        QFETCH(bool, clip);
        QFETCH(QRectF, ink);
        auto stack = Stack::make(60, 40, {{blackBox(100, 40), QPointF(20, 10), 100.0, {}}}, clip);
        // The child reaches down to 50, yet the stack counts as 40: its height is its own,
        // whatever the children or the offered width.
        QCOMPARE(stack->heightAt(500, theme()), 40.0);
        Document doc(theme());
        doc.addPage({100, 50, {}}, {stack});
        const QRectF got = inkIn(doc);
        QVERIFY2(near(got, ink), qPrintable(rectText(got)));
    }

    // A half turn about the centre of its place: the top-left corner goes to
    // the bottom right, the layout keeps its size.
    void turned_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QRectF>("ink");
        QTest::newRow("upright") << 0 << QRectF(10, 10, 30, 10);
        // Measured from the far edges: 100 - 10 - 30 = 60 across and 50 - 10 - 10 = 30 down.
        QTest::newRow("half turn") << 180 << QRectF(60, 30, 30, 10);
        QTest::newRow("full turn") << 360 << QRectF(10, 10, 30, 10);
    }
    void turned() {
        QFETCH(int, degrees);
        QFETCH(QRectF, ink);
        Box::Style pad;
        pad.width = 100;
        pad.height = 50;
        pad.padding = Margins::all(10);
        auto e = Turned::make(Box::make(Column::make({blackBox(30, 10)}), pad), degrees);
        QCOMPARE(e->heightAt(100, theme()), 50.0);
        Document doc(theme());
        doc.addPage({100, 50, {}}, {e});
        const QRectF got = inkIn(doc);
        QVERIFY2(near(got, ink), qPrintable(rectText(got)));
    }

    // Bars over the whole height of their place, each reaching down by its extension.
    void bars() {
        auto bars = Bars::make({{10, 2, 0}, {20, 4, 5}, {30, 0, 5}});
        // The last bar has no width but stands at 30, so it extends the natural width beyond the
        // 24 where the second one ends.
        QCOMPARE(bars->naturalWidth(theme()), 30.0);
        Document doc(theme());
        doc.addPage({50, 50, {}}, {sized(Column::make({Fill::make(bars)}), 50, 30)});
        const QImage img = support::PdfRead(doc.save()).render(0, 4);
        // The first bar has no extension and ends with its place: 30 pt x 4 = 120 pixels.
        QCOMPARE(support::inkBounds(img.copy(0, 0, 60, 200), 128), QRect(40, 0, 8, 120));
        // The cut starts at 15 pt, so the bar at 20 reads (20 - 15) x 4 = 20. Its extension makes
        // it (30 + 5) x 4 = 140 high, past the sized box. The width of 16 also shows that the bar
        // without width leaves no ink.
        QCOMPARE(support::inkBounds(img.copy(60, 0, 140, 200), 128), QRect(20, 0, 16, 140));
    }

    // Our own QR encoder's symbol as squares, inside the margin, read back by zbarimg.
    void qrSquares() {
        // Empty text, blanks alone and a text of 272 letters give a null pointer instead of a
        // symbol, so a caller has to test the result.
        QVERIFY(!QrSquare::make(QString(), 100));
        QVERIFY(!QrSquare::make(QStringLiteral("   "), 100));
        QVERIFY(!QrSquare::make(QString(272, QLatin1Char('a')), 100));
        auto square = QrSquare::make(QStringLiteral("ZELMORA-QR-1042"), 100, 6);
        QVERIFY(square);
        // 21 modules a side is the smallest QR symbol.
        QCOMPARE(square->modules().size(), std::size_t(21));
        // The margin of 6 on each side leaves 100 - 12 = 88, and the symbol is centred across the
        // 120 pt: (120 - 88) / 2 = 16.
        QCOMPARE(square->symbolRect(QRectF(0, 0, 120, 100)), QRectF(16, 6, 88, 88));
        Document doc(theme());
        doc.addPage({120, 110, {}}, {square});
        const QImage img = support::PdfRead(doc.save()).render(0, 4);
        // The ink reaches all four sides of the symbol because the finder patterns fill three of
        // its corners, so its bounds can stand for symbolRect().
        const QRect ink = support::inkBounds(img, 128);
        QVERIFY2(near(QRectF(ink.left() / 4.0, ink.top() / 4.0, ink.width() / 4.0, ink.height() / 4.0),
                      QRectF(16, 6, 88, 88)),
                 qPrintable(rectText(ink)));
        QCOMPARE(support::scanSymbols(img), QStringList{"QR-Code:ZELMORA-QR-1042"});
    }

    // The document never stands in another font for a glyph its own lacks.
    void noFallbackFonts() {
        Document doc(theme());
        doc.addPage({300, 100, {}}, {plain(QStringLiteral("Salom 你好 😀 №"))});
        const support::PdfRead pdf(doc.save());
        const QList<support::PdfFont> fonts = support::pdfFonts(pdf.path());
        // The Chinese characters and the emoji would each bring in a second font if merging were
        // on; one font in the file shows that it was not.
        QCOMPARE(fonts.size(), 1);
        QCOMPARE(fonts[0].name, QStringLiteral("DejaVuSansZelmora"));
    }

    // The documents draw with the bundled faces even where the machine has its own
    // DejaVu Sans (this one does): a family of their own, and without the hinting
    // programs the machine's copy carries (loading each embedded glyph ran them).
    void bundledFacesOnly_data() {
        QTest::addColumn<bool>("bold");
        QTest::newRow("regular") << false;
        QTest::newRow("bold") << true;
    }
    void bundledFacesOnly() {
        QFETCH(bool, bold);
        const Theme t = theme();
        QCOMPARE(t.family, QStringLiteral("DejaVu Sans Zelmora"));
        QFont f(t.family);
        f.setBold(bold);
        // With merging on, Qt may fill gaps from other fonts, which would hide what this face
        // lacks.
        f.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(f);
        QVERIFY(raw.isValid());
        // Qt answers a request for an unknown family with some other font, so a valid raw font is
        // not proof enough; the name has to match.
        QCOMPARE(raw.familyName(), t.family);
        // Checked both ways: the bold request must find a bold face, and the regular one must not.
        QCOMPARE(raw.weight() >= QFont::Bold, bold);
        // The TrueType tables of hinting programs and their control values. Table tags are four
        // characters long, so the blank in "cvt " belongs to the name.
        for (const char* table : {"fpgm", "prep", "cvt "}) QVERIFY2(raw.fontTable(table).isEmpty(), table);
        // Outlines and widths are DejaVu's.
        QVERIFY(raw.glyphIndexesForString(QStringLiteral("Чек №1042 so'm")).count(0u) == 0);
        QVERIFY(raw.unitsPerEm() == 2048);
    }
};

// Fonts and rendering need a GUI application object, so the main function without one would not do
// here.
QTEST_MAIN(TstPdfLayout)
#include "tst_pdf_layout.moc"
