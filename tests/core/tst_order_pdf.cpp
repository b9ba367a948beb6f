// The supplier order sheet: quantities, the header halves, the supplier
// line, the table over pages, the totals and signatures, every style.
#include "core/i18n.h"
#include "core/pdf/pdf_docs.h"

#include "support/fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/pdf_read.h"
#include "support/wait.h"

#include <QtTest>

using pdf::ElementPtr;

namespace {

// Expected words come from the same translation table as the sheet, so the tests don't depend on
// the wording. I18n::load() has to run first, which initTestCase() sees to.
QString word(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Gives a null pointer when the element is of another type, so it serves both as a type check and
// as a filter while walking a tree. The result shares ownership of the element.
template <class T>
std::shared_ptr<const T> as(const ElementPtr& e) {
    return std::dynamic_pointer_cast<const T>(e);
}

// Walks depth first, an element's own text before that of its children, so the list follows the
// order of the layout. A null element gives an empty list.
QStringList textsIn(const ElementPtr& e) {
    QStringList out;
    if (auto t = as<pdf::Text>(e)) out << t->text();
    if (e)
        for (const ElementPtr& c : e->children()) out << textsIn(c);
    return out;
}

// Runs the whole asynchronous build and waits for the finished bytes. The defaults give a complete
// sheet, so a test passes only what it wants to differ.
QByteArray orderBytes(const QList<pdf_docs::OrderSheetLine>& lines, std::optional<Json> shop = support::sampleShop(),
                      std::optional<QString> supplier = QStringLiteral("Oziq-ovqat savdo MChJ")) {
    return support::await(pdf_docs::buildOrderPdf(QStringLiteral("15.12.2026"), lines, std::move(shop), std::move(supplier)));
}

} // namespace

// The sheet is tested on two levels. Some tests build the finished PDF and read text, positions
// and pixels back from it; others lay out the document in memory and inspect its elements, where
// exact sizes, colours and spacers can be compared. The home and the translations are set up once
// for all tests, while the rest of the state is reset before each one.
class TstOrderPdf : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;

private slots:
    void initTestCase() {
        // The home is created before the translations are loaded and is kept until
        // cleanupTestCase(), so all the tests run inside it.
        home = std::make_unique<support::TempHome>();
        support::await(I18n::load());
    }
    void init() { support::resetAll(); }
    void cleanupTestCase() { home.reset(); }

    // Quantities are rounded to two decimals and trailing zeros are dropped, together with a bare
    // decimal point: 2.999 rounds to 3.00 and prints as "3".
    void quantities_data() {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("2.346") << 2.346 << "2.35";
        QTest::newRow("2.999") << 2.999 << "3";
        QTest::newRow("0.5") << 0.5 << "0.5";
        QTest::newRow("3") << 3.0 << "3";
        QTest::newRow("0") << 0.0 << "0";
        // 1.125 is exact in binary, so this is a true half and goes up.
        QTest::newRow("half up") << 1.125 << "1.13";
        // The double nearest to 1.005 lies slightly below it, so scaling by 100 gives just under
        // 100.5, which rounds to 100 and prints as "1".
        QTest::newRow("by the formula in binary") << 1.005 << "1";
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.3";
        QTest::newRow("below a hundredth") << 0.004 << "0";
        QTest::newRow("large") << 1234567.891 << "1234567.89";
        QTest::newRow("negative") << -2.5 << "-2.5";
        // NaN must not reach the paper as text, so it prints like zero.
        QTest::newRow("not a number") << std::nan("") << "0";
    }
    void quantities() {
        QFETCH(double, qty);
        QFETCH(QString, expected);
        QCOMPARE(pdf_docs::orderQty_(qty), expected);
    }

    // Reads the finished file back and checks its text, title and fonts first, then the positions
    // of single words, and last the colour of two pixels.
    void sheet() {
        const QByteArray bytes = orderBytes(support::sampleOrderLines(6));
        const support::PdfRead pdf(bytes);
        QVERIFY(pdf.ok());
        QCOMPARE(pdf.pages(), 1);
        // A4 in points, at 72 to the inch.
        QCOMPARE(pdf.pageSize(0), QSizeF(595, 842));
        const QString text = pdf.text(0);
        for (const QString& s :
             {word("orderDocTitle"), QStringLiteral("15.12.2026"), QStringLiteral("Baraka do'koni"), QStringLiteral("+998 90 123 45 67"),
              word("orderDocTo") + QStringLiteral(": Oziq-ovqat savdo MChJ"), QStringLiteral("№"), word("orderDocProduct"),
              word("orderDocQty"), QStringLiteral("2.35 kg"), QStringLiteral("360 dona"), QStringLiteral("25.5 kg"),
              word("orderDocTotal") + QStringLiteral(": 6 ") + word("itemsShort"), word("orderDocFrom"), word("orderDocGot")})
            QVERIFY2(text.contains(s), qPrintable(s));
        QCOMPARE(support::pdfInfo(pdf.path(), QStringLiteral("Title")), word("orderDocTitle"));
        QStringList fonts;
        for (const auto& f : support::pdfFonts(pdf.path())) fonts << f.name;
        // Sorted so that the comparison doesn't depend on the order in which the fonts are listed.
        // The exact list also fails if a third font gets into the file.
        fonts.sort();
        QCOMPARE(fonts, (QStringList{QStringLiteral("DejaVuSansZelmora"), QStringLiteral("DejaVuSansZelmora-Bold")}));

        // The content starts at the 15 mm margins; the halves sit left and right.
        const double m = pdf::mm(15);
        const QRectF title = pdf.find(0, word("orderDocTitle"));
        // The margin m is about 42.5 pt. The title may start up to 6 pt below it, since the box of
        // the found text need not begin at the top of its line.
        QVERIFY(qAbs(title.left() - m) < 2);
        QVERIFY(title.top() >= m - 1 && title.top() < m + 6);
        const QRectF shop = pdf.find(0, QStringLiteral("Baraka do'koni"));
        QVERIFY(qAbs(shop.right() - (595 - m)) < 2);
        const QRectF number = pdf.find(0, QStringLiteral("№"));
        const QRectF qty = pdf.find(0, QStringLiteral("360 dona"));
        // № centred in its 30 pt column; quantities end 6 pt inside the table's right edge.
        QVERIFY(qAbs(number.center().x() - (m + 15)) < 1.5);
        QVERIFY(qAbs(qty.right() - (pdf::PageFormat::a4().width - m - 6)) < 1.5);
        // Rows in order, numbered from 1.
        QVERIFY(pdf.find(0, QStringLiteral("Coca-Cola")).top() < pdf.find(0, QStringLiteral("Tuxum")).top());

        // The header row's fill, between the table's first lines.
        const QImage img = pdf.render(0, 2);
        // The page is rendered at two pixels per point, so coordinates in points are doubled. x =
        // 300 falls in the product column, which runs from about 72 to 452 pt.
        const QPointF inHeader(300 * 2, number.center().y() * 2);
        QCOMPARE(QColor(img.pixel(inHeader.toPoint())), QColor(238, 238, 238));
        // Taken 7 pt below the middle of the text, to hit the background of the row and not its
        // letters.
        const QPointF inBody(300 * 2, (pdf.find(0, QStringLiteral("Coca-Cola")).center().y() + 7) * 2);
        QCOMPARE(QColor(img.pixel(inBody.toPoint())), QColor(Qt::white));
    }

    // Checks the laid-out elements by their index on the page: header, supplier, table, totals and
    // signatures are at 0, 2, 4, 6 and 8, with a spacer between each pair. A block added or
    // removed shifts the indexes after it.
    void styles() {
        const pdf::Theme theme = pdf_docs::pdfTheme_();
        const pdf::Document doc = pdf_docs::orderDocument_(theme, QStringLiteral("15.12.2026"), support::sampleOrderLines(2),
                                                           support::sampleShop(), QStringLiteral("Ta'minotchi"));
        QVERIFY(!doc.theme().allBold);
        const QList<pdf::LaidPage> pages = doc.layout();
        QCOMPARE(pages.size(), 1);
        const QList<pdf::Placed>& items = pages[0].items;
        QCOMPARE(items.size(), 9);
        const QColor grey(97, 97, 97);

        auto header = as<pdf::Row>(items[0].element);
        QVERIFY(header);
        QCOMPARE(header->items()[1].width, 12.0);
        // The usable width is about 510 pt. Less the 12 pt gap, that leaves about 249 pt for each
        // half.
        const QList<double> halves = header->widths(items[0].rect.width(), theme);
        QCOMPARE(halves[0], halves[2]);
        auto left = as<pdf::Column>(header->items()[0].element)->children();
        QCOMPARE(as<pdf::Text>(left[0])->style().size, 20.0);
        QVERIFY(as<pdf::Text>(left[0])->style().bold);
        QCOMPARE(as<pdf::Spacer>(left[1])->height(), 2.0);
        QCOMPARE(as<pdf::Text>(left[2])->style().size, 10.0);
        QCOMPARE(as<pdf::Text>(left[2])->style().color, grey);
        auto right = as<pdf::Column>(header->items()[2].element)->children();
        // Shop name, phone and address, in that order. The name is the bold one and the other two
        // share the small grey style.
        QCOMPARE(right.size(), 3);
        QCOMPARE(as<pdf::Text>(right[0])->style().size, 13.0);
        QVERIFY(as<pdf::Text>(right[0])->style().bold);
        for (int i : {1, 2}) {
            QCOMPARE(as<pdf::Text>(right[i])->style().size, 10.0);
            QCOMPARE(as<pdf::Text>(right[i])->style().color, grey);
            QCOMPARE(as<pdf::Text>(right[i])->style().align, pdf::Align::Right);
        }
        QCOMPARE(as<pdf::Spacer>(items[1].element)->height(), 14.0);

        auto supplier = as<pdf::Text>(items[2].element);
        QCOMPARE(supplier->style().size, 12.0);
        // The label and the name are separate spans of one text, so that only the name is bold.
        QCOMPARE(supplier->spans().size(), 2);
        QVERIFY(!supplier->spans()[0].bold);
        QVERIFY(supplier->spans()[1].bold);
        QCOMPARE(supplier->spans()[1].text, QStringLiteral("Ta'minotchi"));
        QCOMPARE(as<pdf::Spacer>(items[3].element)->height(), 10.0);

        auto table = as<pdf::Table>(items[4].element);
        QVERIFY(table);
        QCOMPARE(items[4].rect.width(), pdf::PageFormat::a4().width - 2 * pdf::mm(15));
        const pdf::Table::Style& ts = table->style();
        QCOMPARE(ts.lineColor, QColor(117, 117, 117));
        QCOMPARE(ts.line, 0.6);
        // The 6 pt at the sides and the 5 pt above come back as offsets in sheet() and
        // tableOverPages(), so a change here has to be carried over to those checks.
        QCOMPARE(ts.padding, (pdf::Margins{6, 5, 6, 5}));
        QCOMPARE(*ts.headerFill, QColor(238, 238, 238));
        const QList<double> cols = table->columnWidths(items[4].rect.width());
        QCOMPARE(cols[0], 30.0);
        QCOMPARE(cols[2], 100.0);
        // The number and quantity columns are fixed at 30 and 100 pt; the product column takes
        // what is left, about 380 pt.
        QCOMPARE(cols[1], items[4].rect.width() - 130);
        // The header counts as a row, so two order lines give three rows and line n is at index n.
        QCOMPARE(table->rows().size(), 3);
        const pdf::Align aligns[] = {pdf::Align::Center, pdf::Align::Left, pdf::Align::Right};
        for (int c = 0; c < 3; ++c) {
            QVERIFY(as<pdf::Text>(table->rows()[0][c])->style().bold);
            QCOMPARE(as<pdf::Text>(table->rows()[0][c])->style().size, 11.0);
            QVERIFY(!as<pdf::Text>(table->rows()[1][c])->style().bold);
            QCOMPARE(as<pdf::Text>(table->rows()[1][c])->style().size, 11.0);
            QCOMPARE(as<pdf::Text>(table->rows()[1][c])->style().align, aligns[c]);
        }
        QCOMPARE(as<pdf::Text>(table->rows()[2][0])->text(), QStringLiteral("2"));
        QCOMPARE(as<pdf::Text>(table->rows()[2][2])->text(), QStringLiteral("3 qop"));
        QCOMPARE(as<pdf::Spacer>(items[5].element)->height(), 10.0);

        auto totals = as<pdf::Text>(items[6].element);
        QCOMPARE(totals->style().size, 12.0);
        QCOMPARE(totals->style().align, pdf::Align::Right);
        // The totals text has three spans: the label, the count and the word for items. Only the
        // count is bold.
        QCOMPARE(totals->spans()[1].text, QStringLiteral("2"));
        QVERIFY(totals->spans()[1].bold);
        QVERIFY(!totals->spans()[0].bold && !totals->spans()[2].bold);
        QCOMPARE(as<pdf::Spacer>(items[7].element)->height(), 40.0);

        auto sign = as<pdf::Row>(items[8].element);
        QCOMPARE(sign->items()[1].width, 40.0);
        // Index 1 is the 40 pt gap between the two signature columns, so the loop visits only 0
        // and 2.
        for (int i : {0, 2}) {
            auto col = as<pdf::Column>(sign->items()[i].element)->children();
            auto blank = as<pdf::Box>(col[0]);
            QCOMPARE(*blank->style().height, 28.0);
            QCOMPARE(blank->style().border, 0.8);
            QCOMPARE(blank->style().borderColor, QColor(Qt::black));
            // The box is empty and has only its bottom edge drawn: that edge is the line to sign
            // on, with 28 pt of room above it and the caption 4 pt below.
            QVERIFY(blank->style().borderBottom && !blank->style().borderTop && !blank->style().borderLeft &&
                    !blank->style().borderRight);
            QCOMPARE(as<pdf::Spacer>(col[1])->height(), 4.0);
            QCOMPARE(as<pdf::Text>(col[2])->style().color, grey);
            QCOMPARE(as<pdf::Text>(col[2])->text(), word(i == 0 ? "orderDocFrom" : "orderDocGot"));
        }
    }

    // An order without lines still gives one full page, with the table header and a total of 0.
    void noLines() {
        const support::PdfRead pdf(orderBytes({}));
        QVERIFY(pdf.ok());
        QCOMPARE(pdf.pages(), 1);
        const QString text = pdf.text(0);
        QVERIFY(text.contains(word("orderDocProduct")));
        QVERIFY(text.contains(word("orderDocTotal") + QStringLiteral(": 0 ") + word("itemsShort")));
        // Also leaves out the date, the shop and the supplier, so the layout has to cope with all
        // of them missing at once.
        const pdf::Document doc = pdf_docs::orderDocument_(pdf_docs::pdfTheme_(), QString(), {}, std::nullopt, std::nullopt);
        const QList<pdf::LaidPage> pages = doc.layout();
        // The table is looked up by type because its index changes when there is no supplier line.
        // Its single row is the header.
        for (const pdf::Placed& p : pages[0].items)
            if (auto table = as<pdf::Table>(p.element)) QCOMPARE(table->rows().size(), 1);
    }

    void withoutSupplierOrShop_data() {
        QTest::addColumn<bool>("shop");
        QTest::addColumn<QString>("supplier");  // "<none>" for none
        QTest::addColumn<QStringList>("rightHalf");
        QTest::addColumn<bool>("supplierLine");
        QTest::newRow("no supplier") << true << "<none>" << QStringList{"Baraka do'koni", "+998 90 123 45 67",
                                                                         "Toshkent sh., Chilonzor tumani, 9-kvartal, 12-uy"} << false;
        QTest::newRow("empty supplier") << true << "" << QStringList{"Baraka do'koni", "+998 90 123 45 67",
                                                                      "Toshkent sh., Chilonzor tumani, 9-kvartal, 12-uy"} << false;
        // Without a shop the right half still holds one empty text, so the expected list has one
        // empty entry rather than none.
        QTest::newRow("no shop") << false << "Ta'minotchi" << QStringList{""} << true;
    }
    void withoutSupplierOrShop() {
        QFETCH(bool, shop);
        QFETCH(QString, supplier);
        QFETCH(QStringList, rightHalf);
        QFETCH(bool, supplierLine);
        const pdf::Theme theme = pdf_docs::pdfTheme_();
        const pdf::Document doc = pdf_docs::orderDocument_(
            theme, QStringLiteral("15.12.2026"), support::sampleOrderLines(3),
            shop ? std::optional<Json>(support::sampleShop()) : std::nullopt,
            supplier == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(supplier));
        const QList<pdf::Placed> items = doc.layout()[0].items;
        auto header = as<pdf::Row>(items[0].element);
        // Compares the texts in layout order, so a swapped phone and address would fail as well.
        QCOMPARE(textsIn(header->items()[2].element), rightHalf);
        // Without the supplier line the table follows the 14 pt space at once.
        QCOMPARE(QLatin1String(items[2].element->kind()), QLatin1String(supplierLine ? "text" : "table"));
        QCOMPARE(items[2].rect.top(), items[0].rect.bottom() + 14);
    }

    void addressUnderName() {
        Json shop = support::sampleShop();
        // The phone is present but empty, and it must not leave a blank line between name and
        // address.
        shop["phone"] = "";
        const support::PdfRead pdf(orderBytes(support::sampleOrderLines(2), shop));
        const QRectF name = pdf.find(0, QStringLiteral("Baraka do'koni"));
        const QRectF address = pdf.find(0, QStringLiteral("Chilonzor tumani"));
        QVERIFY(address.top() > name.top());
        QVERIFY(address.top() - name.bottom() < 8);  // a phone line between would take 11 pt
        QVERIFY(!pdf.text(0).contains(QStringLiteral("+998")));
    }

    // 45 lines are more than one page holds, so the table has to break between rows and go on with
    // a repeated header.
    void tableOverPages() {
        const support::PdfRead pdf(orderBytes(support::sampleOrderLines(45)));
        QVERIFY(pdf.ok());
        QCOMPARE(pdf.pages(), 2);
        // The header row again at the top of the next page; the numbering goes on.
        QVERIFY(pdf.text(1).contains(word("orderDocProduct")));
        QVERIFY(!pdf.text(1).contains(word("orderDocTitle")));
        // Row numbers on each page: one after the other, none lost or repeated.
        auto numbers = [&](int page) {
            QList<int> out;
            // Matches a row number at the start of a line followed by the beginning of a sample
            // product name, as in "12 Coca". Asking for the name keeps other lines that begin with
            // digits out of the result.
            static const QRegularExpression row(QStringLiteral("^(\\d+) (Coca|Un|Shakar|Kung|Guruch|Tuxum)"));
            for (const QString& line : pdf.text(page).split(QStringLiteral("\r\n"))) {
                const auto m = row.match(line);
                if (m.hasMatch()) out << m.captured(1).toInt();
            }
            return out;
        };
        const QList<int> all = numbers(0) + numbers(1);
        // The size is checked first, so the loop below stays in range. Comparing entry i with i +
        // 1 then catches a lost, repeated or misplaced row across the page break.
        QCOMPARE(all.size(), 45);
        for (int i = 0; i < 45; ++i) QCOMPARE(all[i], i + 1);
        // Makes sure that the first page is well filled before the table breaks.
        QVERIFY(numbers(0).size() > 20);
        const QString second = pdf.text(1);
        const QRectF product = pdf.find(1, word("orderDocProduct"));
        // The repeated header text is expected at about 47.5 pt: the top margin of 42.5 plus the 5
        // pt cell padding.
        QVERIFY(qAbs(product.top() - pdf::mm(15) - 5) < 4);
        // Totals and signatures after the last row, on its page.
        const QRectF last = pdf.find(1, QStringLiteral("Shakar"), 0);
        const QRectF totals = pdf.find(1, word("orderDocTotal"));
        const QRectF sign = pdf.find(1, word("orderDocGot"));
        QVERIFY(!last.isEmpty() && !totals.isEmpty() && !sign.isEmpty());
        QVERIFY(totals.top() > last.bottom());
        // The caption lies below the 40 pt space, the 28 pt signature box and the 4 pt gap, so it
        // must be more than 40 pt under the totals.
        QVERIFY(sign.top() > totals.bottom() + 40);
        QVERIFY(second.contains(word("orderDocTotal") + QStringLiteral(": 45 ")));
        // Ink stays inside the margins.
        for (int p = 0; p < 2; ++p) {
            const QRect ink = support::inkBounds(pdf.render(p, 1), 230);
            // At scale 1 a pixel is a point, so the ink may run from about 40.5 to 554.5 across,
            // which leaves 2 pt for soft edges and rounding.
            QVERIFY(ink.left() >= pdf::mm(15) - 2 && ink.right() <= 595 - pdf::mm(15) + 2);
            QVERIFY(ink.top() >= pdf::mm(15) - 2 && ink.bottom() <= 842 - pdf::mm(15) + 2);
        }
    }

    void longNamesWrap() {
        // The first name can wrap at its spaces. The second is 300 letters without a space, so it
        // has to be broken inside the word to stay within the column.
        QList<pdf_docs::OrderSheetLine> lines{{QString(QStringLiteral("Juda uzun mahsulot nomi ")).repeated(12), 2, "dona"},
                                              {QString(QStringLiteral("X")).repeated(300), 1, "kg"}};
        const support::PdfRead pdf(orderBytes(lines));
        QVERIFY(pdf.ok());
        const QRect ink = support::inkBounds(pdf.render(0, 1), 230);
        QVERIFY(ink.right() <= 595 - pdf::mm(15) + 2);
        // The quantity stays at the top of its row.
        const QRectF qty = pdf.find(0, QStringLiteral("2 dona"));
        const QRectF name = pdf.find(0, QStringLiteral("Juda uzun"));
        // The name runs over several lines, and the quantity has to line up with the first of
        // them, not with the middle of the row.
        QVERIFY(qAbs(qty.top() - name.top()) < 1.5);
    }
};

// These tests work with fonts and rendered images, so they need a GUI application object.
QTEST_MAIN(TstOrderPdf)
#include "tst_order_pdf.moc"
