// The receipt PDF: the page by paper setting, the order of blocks with their
// rules and header space, the text sizes, rows, item lines, totals, the
// customer, note, thanks and logo blocks, and the written file read back.
#include "core/i18n.h"
#include "core/pdf/pdf_docs.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"

#include "support/fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/pdf_read.h"
#include "support/wait.h"

#include <QtTest>

// Lets these types be test data columns and be read back with QFETCH. The macro has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(pdf::PageFormat)
Q_DECLARE_METATYPE(ReceiptLayout)

using pdf::ElementPtr;
using pdf::mm;

namespace {

// Every text of the tree, depth first.
void collectTexts(const ElementPtr& e, QList<std::shared_ptr<const pdf::Text>>& out) {
    // Null elements are skipped, so callers need not check optional children. A text is listed
    // before its children and siblings follow in order, which gives the expected lists below their
    // reading order.
    if (!e) return;
    if (auto t = std::dynamic_pointer_cast<const pdf::Text>(e)) out << t;
    for (const ElementPtr& c : e->children()) collectTexts(c, out);
}

QList<std::shared_ptr<const pdf::Text>> textsOf(const QList<ElementPtr>& body) {
    QList<std::shared_ptr<const pdf::Text>> out;
    for (const ElementPtr& e : body) collectTexts(e, out);
    return out;
}

QStringList stringsOf(const QList<ElementPtr>& body) {
    QStringList out;
    for (const auto& t : textsOf(body)) out << t->text();
    return out;
}

// Needs the whole text to match and returns the first hit. The result is null when nothing
// matches, so a caller that is unsure must check before using it.
std::shared_ptr<const pdf::Text> textNamed(const QList<ElementPtr>& body, const QString& s) {
    for (const auto& t : textsOf(body))
        if (t->text() == s) return t;
    return nullptr;
}

// The top-level elements in short: "rule", a space in units of u ("6u"),
// or the first text inside (a row gives its label).
QStringList shape(const QList<ElementPtr>& body, double u) {
    QStringList out;
    for (const ElementPtr& e : body) {
        if (QLatin1String(e->kind()) == QLatin1String("rule")) {
            out << QStringLiteral("rule");
        } else if (auto s = std::dynamic_pointer_cast<const pdf::Spacer>(e)) {
            // Four significant digits hide the rounding of the division: a space of 6 * 7.6 / 11
            // pt divided by 7.6 / 11 reads "6u". The caller must pass the same u the body was
            // built with, or the numbers come out scaled.
            out << QString::number(s->height() / u, 'g', 4) + QLatin1Char('u');
        } else {
            QList<std::shared_ptr<const pdf::Text>> t;
            collectTexts(e, t);
            // Only the first text stands for the element, so an item line shows as its name and a
            // row as its label. An element without any text shows its kind instead.
            out << (t.isEmpty() ? QString::fromLatin1(e->kind()) : t.first()->text());
        }
    }
    return out;
}

QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// An empty optional leaves that property of the block as it was. The order here (show, line, size,
// align) differs from that of copyWith (align, line, show, size), so take care when adding a
// property to either.
ReceiptLayout withBlock(ReceiptLayout l, const char* id, std::optional<bool> show, std::optional<bool> line = {},
                        std::optional<QString> size = {}, std::optional<QString> align = {}) {
    return l.setBlock(QString::fromLatin1(id), [&](const ReceiptBlock& b) { return b.copyWith(align, line, show, size); });
}

// The layout with blocks in the given order (the others follow in their default order).
ReceiptLayout ordered(const QStringList& ids) {
    QList<ReceiptBlock> blocks;
    const ReceiptLayout d;
    // The lookup result is dereferenced unchecked, so each id passed in must be a block of the
    // default layout.
    for (const QString& id : ids) blocks << *d.block(id);
    for (const ReceiptBlock& b : d.blocks)
        if (!ids.contains(b.id)) blocks << b;
    return d.copyWith(blocks);
}

// Blocks named in except keep the state they had; they are not switched on. The Latin-1 copy made
// for each id lives until the withBlock call ends, which is long enough because withBlock makes
// its own string from it.
ReceiptLayout hideAll(ReceiptLayout l, const QStringList& except) {
    for (const QString& id : ReceiptLayout::ids())
        if (!except.contains(id)) l = withBlock(l, id.toLatin1().constData(), false);
    return l;
}

// The base text size and column width expected for 58 mm paper, as pageByPaper checks them: 58 mm
// less 5 mm at each side leaves 48 mm. One space unit is B58 / 11, about 0.69 pt.
constexpr double B58 = 7.6;
const double W58 = mm(48);

// Builds just the elements, without page, file or print settings, so a test sees the effect of the
// receipt and layout it passes and nothing else.
QList<ElementPtr> body(const ReceiptData& d, const ReceiptLayout& l = {}, std::optional<QByteArray> logo = {}) {
    return pdf_docs::receiptBody_(d, l, logo, B58, W58);
}

// The paper width is not a parameter of the PDF builder but comes from the print preferences, so
// it is set there first. It stays set after the call, until something sets it again.
QByteArray build(int paper, const ReceiptData& d, const pdf::PageFormat& f, std::optional<QByteArray> logo = {},
                 std::optional<ReceiptLayout> l = {}) {
    PrintPrefs::setFromShop(Json{{"receipt_paper_mm", paper}});
    return support::await(pdf_docs::buildReceiptPdf(d, f, std::move(logo), std::move(l)));
}

// A4 with 170 mm between its margins, far more than the 54 mm a receipt column may take there, so
// it shows both the cap and, for roll paper, that the offered format is ignored.
const pdf::PageFormat kA4m20 = pdf::PageFormat::a4(pdf::Margins::all(mm(20)));

} // namespace

class TstReceiptPdf : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;

private slots:
    // QTest calls a _data function before init(), and several of them fetch expected texts with
    // t(). The translations must therefore be loaded once here, ahead of all of them.
    void initTestCase() {
        home = std::make_unique<support::TempHome>();
        support::await(I18n::load());
    }
    void init() {
        // The old home is destroyed before the new one is made. A plain assignment would construct
        // the new one first and run the old one's destructor afterwards, on top of the new setup.
        home.reset();
        home = std::make_unique<support::TempHome>();
        support::resetAll();
    }
    void cleanupTestCase() { home.reset(); }

    void pageByPaper_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<pdf::PageFormat>("offered");
        QTest::addColumn<pdf::PageFormat>("page");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("flow");
        // Unbounded both ways, to show that 80 mm paper needs nothing from the offered format.
        const pdf::PageFormat none{pdf::kUnbounded, pdf::kUnbounded, {}};
        // Margins are listed left, top, right, bottom. Roll paper has a fixed width and an open
        // height, so the whole receipt is one page and flow is false.
        QTest::newRow("58 ignores the format") << 58 << kA4m20
                                               << pdf::PageFormat{mm(58), pdf::kUnbounded, {mm(5), mm(2), mm(5), mm(6)}}
                                               << 7.6 << mm(48) << false;
        QTest::newRow("80") << 80 << none << pdf::PageFormat{mm(80), pdf::kUnbounded, {mm(4), mm(2), mm(4), mm(6)}}
                            << 9.0 << mm(72) << false;
        // The room is 210 - 2 * 20 = 170 mm, cut to the 54 mm cap. The page keeps its own size and
        // margins, and flow is true because a long receipt must continue on further pages.
        QTest::newRow("0 on A4, 20 mm margins: 54 mm cap") << 0 << kA4m20 << kA4m20 << 8.0 << mm(54) << true;
        const pdf::PageFormat narrow{mm(50), mm(120), pdf::Margins::all(mm(3))};
        // The room is 50 - 2 * 3 = 44 mm, below the 54 mm cap, so the column takes all of it.
        QTest::newRow("narrow format: its room") << 0 << narrow << narrow << 8.0 << mm(44) << true;
        const pdf::PageFormat squeezed{mm(20), mm(100), pdf::Margins::all(mm(10))};
        // The margins use up the width: 20 - 2 * 10 = 0 mm. A column of no width could hold no
        // text, so the width falls back to 54 mm although that is wider than the page.
        QTest::newRow("no room: 54 mm") << 0 << squeezed << squeezed << 8.0 << mm(54) << true;
        // With an open height the offered 7 mm margins give way to 2 mm, and the column is 80 - 2
        // * 2 = 76 mm. The 54 mm cap does not apply here.
        QTest::newRow("unbounded height") << 0 << pdf::PageFormat{mm(80), pdf::kUnbounded, pdf::Margins::all(mm(7))}
                                          << pdf::PageFormat{mm(80), pdf::kUnbounded, pdf::Margins::all(mm(2))} << 8.0
                                          << mm(76) << false;
        // Without a width the page becomes 58 mm wide with 2 mm margins, which leaves 54 mm. The
        // offered height of 200 mm is dropped as well, so the page grows with its content.
        QTest::newRow("unbounded width: 58 mm") << 0 << pdf::PageFormat{pdf::kUnbounded, mm(200), {}}
                                                << pdf::PageFormat{mm(58), pdf::kUnbounded, pdf::Margins::all(mm(2))}
                                                << 8.0 << mm(54) << false;
        QTest::newRow("zero width counts as unbounded") << 0 << pdf::PageFormat{0, mm(200), {}}
                                                        << pdf::PageFormat{mm(58), pdf::kUnbounded,
                                                                           pdf::Margins::all(mm(2))}
                                                        << 8.0 << mm(54) << false;
    }
    void pageByPaper() {
        QFETCH(int, paper);
        QFETCH(pdf::PageFormat, offered);
        QFETCH(pdf::PageFormat, page);
        QFETCH(double, base);
        QFETCH(double, width);
        QFETCH(bool, flow);
        const pdf_docs::ReceiptPage p = pdf_docs::receiptPage_(paper, offered);
        QCOMPARE(p.page.width, page.width);
        QCOMPARE(p.page.boundedHeight(), page.boundedHeight());
        // Heights are compared as numbers only for a bounded page; for an open one the check of
        // boundedHeight() above says all there is to say.
        if (page.boundedHeight()) QCOMPARE(p.page.height, page.height);
        QCOMPARE(p.page.margins, page.margins);
        QCOMPARE(p.base, base);
        QCOMPARE(p.width, width);
        QCOMPARE(p.flow, flow);
    }

    // The written page: its size, and ink only inside the column.
    void writtenPage_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<pdf::PageFormat>("offered");
        QTest::addColumn<int>("lines");
        // Widths are in points, rounded to whole ones: 58 mm is 164.4 pt and gives 164, 80 mm is
        // 226.8 pt and gives 227, 70 mm is 198.4 pt and gives 198.
        QTest::addColumn<QSizeF>("pageSize");  // height 0: grows with the content
        QTest::addColumn<int>("pages");  // negative: at least that many
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");  // from the page's bottom edge
        QTest::newRow("58, one line") << 58 << kA4m20 << 1 << QSizeF(164, 0) << 1 << mm(5) << mm(53) << mm(2) << mm(6);
        QTest::newRow("58, long") << 58 << kA4m20 << 120 << QSizeF(164, 0) << 1 << mm(5) << mm(53) << mm(2) << mm(6);
        QTest::newRow("80") << 80 << kA4m20 << 3 << QSizeF(227, 0) << 1 << mm(4) << mm(76) << mm(2) << mm(6);
        // The column starts at the left margin and is not centred: from 20 mm to 20 + 54 = 74 mm.
        // The 70 items need more than one page, and -2 stands for "two or more".
        QTest::newRow("0 on A4 with 20 mm margins") << 0 << kA4m20 << 70 << QSizeF(595, 842) << -2 << mm(20) << mm(74)
                                                    << mm(20) << mm(20);
        // The offered page has no margins, but an open height brings the 2 mm ones, so ink may run
        // from 2 mm to 68 mm.
        QTest::newRow("0, unbounded") << 0 << pdf::PageFormat{mm(70), pdf::kUnbounded, {}} << 5 << QSizeF(198, 0)
                                      << 1 << mm(2) << mm(68) << mm(2) << mm(2);
    }
    void writtenPage() {
        QFETCH(int, paper);
        QFETCH(pdf::PageFormat, offered);
        QFETCH(int, lines);
        QFETCH(QSizeF, pageSize);
        QFETCH(int, pages);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, top);
        QFETCH(double, bottom);
        ReceiptData d = support::longReceipt(lines);
        // A name of over 150 characters without a blank can't wrap between words. It has to be
        // broken inside the word, or its ink would cross the right edge checked below.
        d.items[0].name = QString(QStringLiteral("Juda_uzun_nom_bo'shliqsiz_")).repeated(6);
        const support::PdfRead pdf(build(paper, d, offered, support::sampleLogo()));
        QVERIFY(pdf.ok());
        if (pages > 0) QCOMPARE(pdf.pages(), pages);
        else QVERIFY(pdf.pages() >= -pages);
        for (int p = 0; p < pdf.pages(); ++p) {
            const QSizeF s = pdf.pageSize(p);
            QCOMPARE(s.width(), pageSize.width());
            if (pageSize.height() > 0) QCOMPARE(s.height(), pageSize.height());
            else QVERIFY(s.height() > 100);
            // Four pixels to the point, so pixel positions are divided by 4 to compare them with
            // the edges in points.
            const double scale = 4;
            const QImage img = pdf.render(p, scale);
            const QRect ink = support::inkBounds(img);
            QVERIFY(!ink.isNull());
            // Qt writes page sizes in whole points: allow that and a pixel.
            const double slack = 1.5;
            QVERIFY2(ink.left() / scale >= left - slack, qPrintable(QString::number(ink.left() / scale)));
            // QRect::right() is the last pixel inside the rectangle, so the outer edge of the ink
            // is one pixel further. The same holds for bottom() below.
            QVERIFY2((ink.right() + 1) / scale <= right + slack, qPrintable(QString::number(ink.right() / scale)));
            QVERIFY2(ink.top() / scale >= top - slack, qPrintable(QString::number(ink.top() / scale)));
            QVERIFY2((ink.bottom() + 1) / scale <= s.height() - bottom + slack,
                     qPrintable(QString::number(ink.bottom() / scale)));
        }
        // The sale's number and the thank-you text are where the column starts and ends.
        const QRectF meta = pdf.find(0, t("receipt") + QStringLiteral(" №2001"));
        QVERIFY(!meta.isEmpty());
        QVERIFY(qAbs(meta.left() - left) < 1.5);
        const QString all = pdf.allText();
        QVERIFY(all.contains(t("receiptThanks")));
        // Counts one item name through all pages to show that a page break neither loses nor
        // repeats lines. The name comes once in eight items, rounded down: 120 items give 15, 70
        // give 8, and 1, 3 or 5 give none.
        QCOMPARE(all.count(QStringLiteral("Kungaboqar yog'i 1 l")), lines / 8);
    }

    void longReceiptGrowsItsPage() {
        const support::PdfRead shortOne(build(58, support::longReceipt(1), kA4m20));
        const support::PdfRead longOne(build(58, support::longReceipt(40), kA4m20));
        QCOMPARE(longOne.pages(), 1);
        // Both receipts share the same header and footer, so the difference is the height of the
        // 39 extra entries. Dividing by 39 also spreads the rounding of the page sizes to whole
        // points so thin that it doesn't matter.
        const double perLine = (longOne.pageSize(0).height() - shortOne.pageSize(0).height()) / 39;
        // An entry is two text lines and its 3 pt of space.
        QVERIFY2(perLine > 15 && perLine < 25, qPrintable(QString::number(perLine)));
    }

    void textSizes_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("factor");  // of B
        const QString sizes[] = {QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("l"), QStringLiteral("xl")};
        // Parallel to sizes: the factor at an index belongs to the size name at the same index, so
        // both arrays and the loop limit have to change together.
        const double k[] = {0.85, 1.0, 1.25, 1.6};
        for (int i = 0; i < 4; ++i) {
            const QByteArray s = sizes[i].toLatin1();
            // Each part has its own share of the base size, written in elevenths, and the block's
            // size multiplies it. For the shop name in "s" that is 7.6 * 0.85 * 15 / 11, about
            // 8.81 pt; in "m" it is 7.6 * 15 / 11, about 10.36 pt.
            QTest::newRow("shop " + s) << "shop" << sizes[i] << "Baraka do'koni" << k[i] * 15 / 11;
            QTest::newRow("address " + s) << "address" << sizes[i] << "Toshkent sh., Chilonzor tumani, 9-kvartal, 12-uy"
                                          << k[i] * 10 / 11;
            QTest::newRow("phone " + s) << "phone" << sizes[i] << "+998 90 123 45 67" << k[i] * 10 / 11;
            QTest::newRow("meta " + s) << "meta" << sizes[i] << "15.12.2026 14:30" << k[i] * 10.5 / 11;
            QTest::newRow("seller " + s) << "seller" << sizes[i] << "Dilnoza Karimova" << k[i] * 10.5 / 11;
            // Name and sum print at the full base size, while the detail line below is set at
            // 10/11 of it. All three follow the one size of the items block.
            QTest::newRow("item name " + s) << "items" << sizes[i] << "Guruch lazer" << k[i];
            QTest::newRow("item sum " + s) << "items" << sizes[i] << "9 000" << k[i];
            QTest::newRow("item detail " + s) << "items" << sizes[i] << "0.75 kg × 12 000" << k[i] * 10 / 11;
            QTest::newRow("total " + s) << "totals" << sizes[i] << "37 500 so'm" << k[i] * 14 / 11;
            QTest::newRow("payment " + s) << "totals" << sizes[i] << "Naqd 20 000 · Nasiya 17 500" << k[i] * 10.5 / 11;
            QTest::newRow("customer " + s) << "customer" << sizes[i] << "Jasur Aliyev" << k[i] * 10.5 / 11;
            QTest::newRow("card " + s) << "customer" << sizes[i] << "Karta raqami: 8600 1234 5678 9012"
                                       << k[i] * 10.5 / 11;
            QTest::newRow("note " + s) << "note" << sizes[i] << "Qarzni 10 kun ichida to'lang" << k[i] * 10.5 / 11;
            QTest::newRow("thanks " + s) << "thanks" << sizes[i] << "Xaridingiz uchun rahmat!" << k[i] * 10.5 / 11;
        }
    }
    void textSizes() {
        QFETCH(QString, block);
        QFETCH(QString, size);
        QFETCH(QString, text);
        QFETCH(double, factor);
        // The note is the third argument of copyWith, after two values left alone. The layout
        // needs one because a note without text isn't printed, and the "note" rows would then find
        // nothing to measure.
        ReceiptLayout l = ReceiptLayout().copyWith(std::nullopt, std::nullopt, QStringLiteral("Qarzni 10 kun ichida to'lang"));
        l = withBlock(l, block.toLatin1().constData(), std::nullopt, std::nullopt, size);
        const auto found = textNamed(body(support::sampleReceipt(), l), text);
        QVERIFY2(found, qPrintable(text));
        // Compared with a fixed tolerance, since the code may multiply the same factors in another
        // order and differ in the last digits.
        QVERIFY(qAbs(found->style().size - B58 * factor) < 1e-9);
        // The row text's own weight does not matter: a receipt prints in bold only.
    }

    // Spaces come from the paper's base size alone. If they grew with the 1.6 of "xl", the 6u
    // after the header would read 9.6u here, the 4u above the total 6.4u and the 8u above the
    // thanks 12.8u.
    void spacingDoesNotFollowBlockSize() {
        ReceiptLayout l;
        for (const QString& id : ReceiptLayout::ids())
            l = withBlock(l, id.toLatin1().constData(), std::nullopt, std::nullopt, QStringLiteral("xl"));
        const double u = B58 / 11;
        const QStringList s = shape(body(support::sampleReceipt(), l), u);
        QVERIFY(s.contains(QStringLiteral("6u")));
        QVERIFY(s.contains(QStringLiteral("4u")));
        QVERIFY(s.contains(QStringLiteral("8u")));
        QCOMPARE(qAbs(u - 0.690909) < 1e-5, true);
    }

    void blockOrder_data() {
        QTest::addColumn<ReceiptLayout>("layout");
        QTest::addColumn<QStringList>("expected");
        const QString shop = QStringLiteral("Baraka do'koni"), address = QStringLiteral("Toshkent sh., Chilonzor tumani, 9-kvartal, 12-uy"),
                      phone = QStringLiteral("+998 90 123 45 67");
        const QString meta = t("receipt") + QStringLiteral(" №1042"), seller = t("seller");
        const QString a = QStringLiteral("Non (obi non)"), b = QStringLiteral("Guruch lazer"), c = QStringLiteral("Qo'y go'shti");
        const QString total = t("total"), pay = t("paymentLabel"), cust = t("customerName");
        const QString card = t("cardNumber") + QStringLiteral(": 8600 1234 5678 9012"), thanks = t("receiptThanks");
        // What follows the items in the sample sale. The rules belong to the totals and the
        // customer block, and the 8u above the thanks stands in for a rule. Rows appear by their
        // label, so "total" here is the word and not the sum.
        const QStringList tail{QStringLiteral("rule"), QStringLiteral("4u"), total, QStringLiteral("3u"), pay,
                               QStringLiteral("rule"), cust, QStringLiteral("3u"), card, QStringLiteral("8u"), thanks};

        // No logo bytes are passed and the default note is empty, so neither block leaves a trace:
        // no element, no space, no rule.
        QTest::newRow("default") << ReceiptLayout()
                                 << (QStringList{shop, address, phone, QStringLiteral("6u"), meta, seller,
                                                 QStringLiteral("rule"), a, b, c} + tail);
        // The 6u belongs to the header blocks, not to the sale number below them, so it disappears
        // when all of them are hidden.
        QTest::newRow("header hidden: no header space")
            << hideAll(ReceiptLayout(), {QStringLiteral("meta"), QStringLiteral("seller"), QStringLiteral("items"),
                                         QStringLiteral("totals"), QStringLiteral("customer"), QStringLiteral("thanks")})
            << (QStringList{meta, seller, QStringLiteral("rule"), a, b, c} + tail);
        // The items block normally draws a rule above itself, but not at the very top of the
        // receipt. The unlisted blocks follow in default order, which brings address and phone
        // right after the shop and keeps the three in one run with a single space.
        QTest::newRow("items first: no rule above it")
            << ordered({QStringLiteral("items"), QStringLiteral("shop")})
            << (QStringList{a, b, c, shop, address, phone, QStringLiteral("6u"), meta, seller} + tail);
        // Logo is listed first but has no picture, so the receipt starts with the address. The
        // shop forms a second header run of its own, and its 6u comes before the rule of the
        // totals.
        QTest::newRow("shop after items: its space before the next rule")
            << ordered({QStringLiteral("logo"), QStringLiteral("address"), QStringLiteral("phone"), QStringLiteral("meta"),
                        QStringLiteral("seller"), QStringLiteral("items"), QStringLiteral("shop")})
            << (QStringList{address, phone, QStringLiteral("6u"), meta, seller, QStringLiteral("rule"), a, b, c, shop,
                            QStringLiteral("6u")} +
                tail);
        // Each unbroken run of header blocks closes with one 6u: after the shop, then after
        // address and phone. The unlisted logo falls between seller and items, but being empty it
        // opens no run and adds no third space.
        QTest::newRow("header blocks split: a space after each run")
            << ordered({QStringLiteral("shop"), QStringLiteral("meta"), QStringLiteral("address"), QStringLiteral("phone"),
                        QStringLiteral("seller")})
            << (QStringList{shop, QStringLiteral("6u"), meta, address, phone, QStringLiteral("6u"), seller,
                            QStringLiteral("rule"), a, b, c} +
                tail);
        // The empty logo sits between shop and address without splitting them: a block that prints
        // nothing does not end a run, so the one space comes after the phone.
        QTest::newRow("header blocks together after a moved one: no space between them")
            << ordered({QStringLiteral("meta"), QStringLiteral("shop"), QStringLiteral("logo"), QStringLiteral("address"),
                        QStringLiteral("phone")})
            << (QStringList{meta, shop, address, phone, QStringLiteral("6u"), seller, QStringLiteral("rule"), a, b, c} +
                tail);
        // Both blocks are switched on with a line. The seller gets a rule above it; the note has
        // no text, so its rule must not appear on its own.
        QTest::newRow("a line on a left-out block draws nothing")
            << withBlock(withBlock(ReceiptLayout(), "seller", true, true), "note", true, true)
            << (QStringList{shop, address, phone, QStringLiteral("6u"), meta, QStringLiteral("rule"), seller,
                            QStringLiteral("rule"), a, b, c} +
                tail);
        // The rule, the 4u and the 3u of the totals go with the block, while the customer block
        // still brings its own rule. One rule remains between the items and the customer.
        QTest::newRow("hidden totals take their rule along")
            << withBlock(ReceiptLayout(), "totals", false)
            << QStringList{shop, address, phone, QStringLiteral("6u"), meta, seller, QStringLiteral("rule"), a, b, c,
                           QStringLiteral("rule"), cust, QStringLiteral("3u"), card, QStringLiteral("8u"), thanks};
    }
    void blockOrder() {
        QFETCH(ReceiptLayout, layout);
        QFETCH(QStringList, expected);
        QCOMPARE(shape(body(support::sampleReceipt(), layout), B58 / 11), expected);
    }

    void emptyBlocks() {
        ReceiptData d = support::sampleReceipt();
        d.items.clear();
        // An empty address and a missing phone are treated alike: neither leaves a blank line.
        d.shop = Json{{"name", "Baraka"}, {"address", ""}};
        d.seller = std::nullopt;
        const QStringList s = shape(body(d), B58 / 11);
        // No address, phone or seller; the empty items block keeps its rule.
        QCOMPARE(s.mid(0, 5), (QStringList{QStringLiteral("Baraka"), QStringLiteral("6u"), t("receipt") + " №1042",
                                           QStringLiteral("rule"), QStringLiteral("rule")}));
        // No shop at all: the header is left out and with it its space.
        d.shop = std::nullopt;
        QCOMPARE(shape(body(d), B58 / 11).first(), t("receipt") + " №1042");
    }

    void paymentText_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("payments");  // JSON, or empty for none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("debt");
        QTest::newRow("cash, no list") << "cash" << "" << t("payCash") << false;
        // The list decides, not the type: the sale is "mixed", yet its debt entry makes it a debt
        // sale, so the customer block is printed.
        QTest::newRow("two payments") << "mixed" << R"([{"method":"cash","amount":20000},{"method":"debt","amount":17500}])"
                                      << t("payCash") + " 20 000 · " + t("payDebt") + " 17 500" << true;
        // Amounts are shown as whole numbers, with 1234.5 rounded up to 1 235. An entry without an
        // amount counts as 0, and an amount given as the text "700" is read as a number. Repeated
        // methods are listed separately and not added up.
        QTest::newRow("three payments, rounding, missing amount")
            << "mixed" << R"([{"method":"card","amount":1234.5},{"method":"cash"},{"method":"cash","amount":"700"}])"
            << t("payCard") + " 1 235 · " + t("payCash") + " 0 · " + t("payCash") + " 700" << false;
        // A single entry prints its method without an amount, since the total just above already
        // says it. The entry's method is used, not the "mixed" of the sale.
        QTest::newRow("one entry: names") << "mixed" << R"([{"method":"card","amount":5000}])" << t("payCard") << false;
        QTest::newRow("mixed without list") << "mixed" << "" << t("payMixed") << false;
        QTest::newRow("debt type") << "debt" << "" << t("payDebt") << true;
    }
    void paymentText() {
        QFETCH(QString, type);
        QFETCH(QString, payments);
        QFETCH(QString, expected);
        QFETCH(bool, debt);
        ReceiptData d = support::sampleReceipt();
        d.paymentType = type;
        // An empty column stands for a sale without a payments list, which is a different case
        // from a list with no entries.
        d.payments = payments.isEmpty() ? std::nullopt : json::parse(payments);
        QCOMPARE(pdf_docs::paymentText_(d), expected);
        const QList<ElementPtr> b = body(d);
        QVERIFY(stringsOf(b).contains(expected));
        // The customer block follows the debt flag.
        QCOMPARE(stringsOf(b).contains(QStringLiteral("Jasur Aliyev")), debt);
    }

    void itemLines_data() {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("unit");  // "<none>" for none
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QString>("warranty");
        QTest::addColumn<QStringList>("expected");  // name, details..., sum
        const QString x = QStringLiteral(" × ");
        // Quantity and unit, a multiplication sign, the price, and then the sum on the right: 0.75
        // * 12 000 = 9 000.
        QTest::newRow("weighed") << 0.75 << 12000.0 << "kg" << "" << "" << QStringList{"P", "0.75 kg" + x + "12 000", "9 000"};
        QTest::newRow("no unit") << 2.0 << 4000.0 << "<none>" << "" << "" << QStringList{"P", "2 " + t("pcs") + x + "4 000", "8 000"};
        QTest::newRow("empty unit") << 1.0 << 500.0 << "" << "" << "" << QStringList{"P", "1 " + t("pcs") + x + "500", "500"};
        // The unit is trimmed and lowered before printing, so " KG " typed by hand reads like
        // "kg". The rows above show that a missing and an empty unit both fall back to the word
        // for pieces.
        QTest::newRow("typed unit") << 1.5 << 10000.0 << " KG " << "" << "" << QStringList{"P", "1.5 kg" + x + "10 000", "15 000"};
        QTest::newRow("imei and warranty") << 1.0 << 2150000.0 << "dona" << "356938035643809" << "2027-06-15"
                                           << QStringList{"P", "1 dona" + x + "2 150 000", "IMEI 356938035643809",
                                                          t("warrantyUntil") + ": 2027-06-15", "2 150 000"};
        // Price and sum are rounded separately for display, and 1234.5 becomes 1 235 in both.
        QTest::newRow("rounding") << 1.0 << 1234.5 << "dona" << "" << "" << QStringList{"P", "1 dona" + x + "1 235", "1 235"};
        QTest::newRow("negative") << 2.0 << -5000.0 << "dona" << "" << "" << QStringList{"P", "2 dona" + x + "-5 000", "-10 000"};
        // The quantity is cut to three decimals for display only. The sum uses the full value:
        // 0.3333 * 9 000 = 2 999.7, printed as 3 000, whereas the printed 0.333 would give 2 997.
        QTest::newRow("three decimals") << 0.3333 << 9000.0 << "kg" << "" << "" << QStringList{"P", "0.333 kg" + x + "9 000", "3 000"};
    }
    void itemLines() {
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(QString, unit);
        QFETCH(QString, imei);
        QFETCH(QString, warranty);
        QFETCH(QStringList, expected);
        ReceiptData d;
        ReceiptLine line{QStringLiteral("P"), qty, price,
                         unit == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(unit),
                         imei.isEmpty() ? std::nullopt : std::optional<QString>(imei),
                         warranty.isEmpty() ? std::nullopt : std::optional<QString>(warranty)};
        d.items = {line};
        const QList<ElementPtr> b = body(d, hideAll(ReceiptLayout(), {QStringLiteral("items")}));
        // With the items block alone and first, no rule is drawn above it, so the body is exactly
        // one entry.
        QCOMPARE(b.size(), 1);
        // The sum comes last because the texts are collected depth first and the sum is in the
        // last column, after the name and all detail lines.
        QCOMPARE(stringsOf(b), expected);
        // The entry: 1.5 pt above and below, the sum at the right after 4 pt.
        auto entry = std::dynamic_pointer_cast<const pdf::Box>(b.first());
        QVERIFY(entry);
        // Left, top, right, bottom: 1.5 pt above and below make the 3 pt that
        // longReceiptGrowsItsPage counts per entry.
        QCOMPARE(entry->style().padding, (pdf::Margins{0, 1.5, 0, 1.5}));
        auto row = std::dynamic_pointer_cast<const pdf::Row>(entry->child());
        QVERIFY(row);
        // Three parts: the name with its details, a fixed gap, and the sum.
        QCOMPARE(row->items().size(), 3);
        QCOMPARE(row->items()[1].width, 4.0);
        QCOMPARE(std::dynamic_pointer_cast<const pdf::Text>(row->items()[2].element)->style().align, pdf::Align::Right);
    }

    void totals() {
        ReceiptData d = support::sampleReceipt();
        // The price before the discount is worked out from the other two: 37 500 + 2 500 = 40 000.
        // The sample sale's total already has the discount taken off.
        d.discount = 2500;
        d.returned = 4000;
        const QList<ElementPtr> b = body(d, hideAll(ReceiptLayout(), {QStringLiteral("totals")}));
        // The returned sum is written with the true minus sign U+2212, whereas the discount uses
        // the plain hyphen. They look alike on paper but differ as strings, so the expected texts
        // must keep them apart.
        const QChar minus(0x2212);
        QCOMPARE(stringsOf(b), (QStringList{t("bargainWas"), "40 000", t("bargainOff"), "-2 500", t("total"),
                                            "37 500 " + t("currency"), t("paymentLabel"),
                                            t("payCash") + " 20 000 · " + t("payDebt") + " 17 500", t("returned"),
                                            minus + QStringLiteral("4 000")}));
        // The discount rows stand above the 4u and the total, and the returned row closes the
        // block after the payment, with no space of its own.
        QCOMPARE(shape(b, B58 / 11), (QStringList{t("bargainWas"), t("bargainOff"), "4u", t("total"), "3u",
                                                  t("paymentLabel"), t("returned")}));
        // No discount and nothing returned: neither row.
        d.discount = 0;
        d.returned = 0;
        // The four texts left are the labels and values of the total and the payment.
        QCOMPARE(stringsOf(body(d, hideAll(ReceiptLayout(), {QStringLiteral("totals")}))).size(), 4);
    }

    void metaRow() {
        // The third argument is the size used when the style names none. Here the style's 9.0 wins
        // over 7.0 for both label and value; the call without a style further down falls back to
        // 7.0.
        const ElementPtr e = pdf_docs::meta_(QStringLiteral("Mijoz"), QStringLiteral("Jasur"), 7.0, {.bold = true, .size = 9.0});
        auto box = std::dynamic_pointer_cast<const pdf::Box>(e);
        QCOMPARE(box->style().padding, (pdf::Margins{0, 0.8, 0, 0.8}));
        auto row = std::dynamic_pointer_cast<const pdf::Row>(box->child());
        QCOMPARE(row->items()[1].width, 4.0);
        auto label = std::dynamic_pointer_cast<const pdf::Text>(row->items()[0].element);
        auto value = std::dynamic_pointer_cast<const pdf::Text>(row->items()[2].element);
        QCOMPARE(label->style().size, 9.0);
        QCOMPARE(value->style().size, 9.0);
        QVERIFY(value->style().bold);
        QCOMPARE(value->style().align, pdf::Align::Right);
        // The value takes the width left over by the label and the gap. That is what makes a long
        // value wrap inside its own part instead of running under the label.
        QCOMPARE(row->items()[2].mode, pdf::Row::Child::Mode::Flex);
        QCOMPARE(std::dynamic_pointer_cast<const pdf::Text>(
                     std::dynamic_pointer_cast<const pdf::Row>(
                         std::dynamic_pointer_cast<const pdf::Box>(pdf_docs::meta_("a", "b", 7.0))->child())
                         ->items()[0].element)
                     ->style().size,
                 7.0);
        // A long value wraps at the right, beside the label.
        const pdf::Theme theme = pdf_docs::pdfTheme_();
        const ElementPtr longRow = pdf_docs::meta_(QStringLiteral("Mijoz"), QString(QStringLiteral("Aliyev Jasur ")).repeated(10), 7.25);
        const ElementPtr shortRow = pdf_docs::meta_(QStringLiteral("Mijoz"), QStringLiteral("Jasur"), 7.25);
        // Each row has 1.6 pt of padding, so with a line height h the limit is 3 * (h + 1.6) - 4 =
        // 3h + 0.8. A value of three lines has a height of 3h + 1.6 and just passes; two lines do
        // not.
        QVERIFY(longRow->heightAt(W58, theme) > 3 * shortRow->heightAt(W58, theme) - 4);
    }

    void aligns_data() {
        QTest::addColumn<QString>("align");
        QTest::addColumn<int>("expected");
        QTest::newRow("left") << "left" << int(pdf::Align::Left);
        QTest::newRow("right") << "right" << int(pdf::Align::Right);
        QTest::newRow("center") << "center" << int(pdf::Align::Center);
        // An unknown word, and also a known one in another case, ends up centred rather than
        // failing, so a damaged layout still prints.
        QTest::newRow("other") << "middle" << int(pdf::Align::Center);
        QTest::newRow("capital") << "Left" << int(pdf::Align::Center);
    }
    void aligns() {
        QFETCH(QString, align);
        QFETCH(int, expected);
        QCOMPARE(int(pdf_docs::boxAlign_(align)), expected);
        QCOMPARE(int(pdf_docs::textAlign_(align)), expected);
        // Alignable blocks follow it.
        const ReceiptLayout l = withBlock(ReceiptLayout(), "shop", std::nullopt, std::nullopt, std::nullopt, align);
        // Checks the whole path, from the block's setting in the layout to the style of the
        // printed text, and not just the two conversion functions.
        QCOMPARE(int(textNamed(body(support::sampleReceipt(), l), QStringLiteral("Baraka do'koni"))->style().align), expected);
    }

    void customerBlock_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("expected");
        const QString c = t("customerName");
        // A customer alone is not enough: the block is for debt sales, so a cash sale prints
        // neither the name nor the shop's card.
        QTest::newRow("cash sale with customer") << "cash" << true << "8600" << QStringList{};
        QTest::newRow("debt sale") << "debt" << true << "" << QStringList{c, "Jasur Aliyev"};
        QTest::newRow("debt sale, shop card") << "debt" << true << "8600 1234"
                                              << QStringList{c, "Jasur Aliyev", t("cardNumber") + ": 8600 1234"};
        // Without a customer the card number is left out too, although the sale is a debt and the
        // shop has a card.
        QTest::newRow("debt sale without customer") << "debt" << false << "8600" << QStringList{};
    }
    void customerBlock() {
        QFETCH(QString, type);
        QFETCH(bool, withCustomer);
        QFETCH(QString, card);
        QFETCH(QStringList, expected);
        ReceiptData d = support::sampleReceipt();
        d.paymentType = type;
        // With no payments list the debt can only come from the sale's type, which is what the
        // rows vary.
        d.payments = std::nullopt;
        if (!withCustomer) d.customer = std::nullopt;
        (*d.shop)["card_number"] = card.toStdString();
        const QList<ElementPtr> b = body(d, hideAll(ReceiptLayout(), {QStringLiteral("customer")}));
        QCOMPARE(stringsOf(b), expected);
        // Three texts mean that the card line is there: label, name and card. It stands 3u below
        // the name and is aligned to the left.
        if (expected.size() == 3) {
            QCOMPARE(shape(b, B58 / 11).at(1), QStringLiteral("3u"));
            QCOMPARE(textNamed(b, expected[2])->style().align, pdf::Align::Left);
        }
    }

    void noteAndThanks_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("thanks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("defaults") << "" << "" << QStringList{"8u", t("receiptThanks")};
        QTest::newRow("trimmed") << "  Qarzni 10 kun ichida to'lang \n" << "\tYana keling!  "
                                 << QStringList{"6u", "Qarzni 10 kun ichida to'lang", "8u", "Yana keling!"};
        // A note of blanks, tabs and line breaks is empty once trimmed, so the 6u above it goes as
        // well. Blank thanks fall back to the default text instead, so that block is not left
        // empty.
        QTest::newRow("blank note: nothing and no space") << " \n \t" << "   " << QStringList{"8u", t("receiptThanks")};
        QTest::newRow("lines kept inside") << "Birinchi\n\n\nOxirgi" << "" << QStringList{"6u", "Birinchi\n\n\nOxirgi", "8u", t("receiptThanks")};
    }
    void noteAndThanks() {
        QFETCH(QString, note);
        QFETCH(QString, thanks);
        QFETCH(QStringList, expected);
        // Note and thanks are the third and fourth arguments of copyWith. They are set after the
        // other blocks are hidden, and the two named blocks keep their default of being shown.
        const ReceiptLayout l = hideAll(ReceiptLayout(), {QStringLiteral("note"), QStringLiteral("thanks")})
                                    .copyWith(std::nullopt, std::nullopt, note, thanks);
        QCOMPARE(shape(body(support::sampleReceipt(), l), B58 / 11), expected);
    }

    void logo_data() {
        QTest::addColumn<QString>("source");  // "given", "cached", "none", "garbage", "empty"
        QTest::addColumn<bool>("printed");
        QTest::newRow("given") << "given" << true;
        QTest::newRow("cached for the current path") << "cached" << true;
        QTest::newRow("cached for another path") << "other" << false;
        QTest::newRow("none") << "none" << false;
        QTest::newRow("not a picture") << "garbage" << false;
        QTest::newRow("empty bytes") << "empty" << false;
    }
    void logo() {
        QFETCH(QString, source);
        QFETCH(bool, printed);
        const QString path = QStringLiteral("/uploads/logo-7.png");
        std::optional<QByteArray> given;
        if (source == QLatin1String("given")) given = support::sampleLogo(200, 100);
        if (source == QLatin1String("garbage")) given = QByteArray("<html>not a picture</html>");
        if (source == QLatin1String("empty")) given = QByteArray();
        // Only a cached path is named, so that nothing is fetched.
        const bool cached = source == QLatin1String("cached");
        // Cached before setFromShop names the path, so that whatever looks the path up finds the
        // bytes already there.
        if (cached) ReceiptLogo::put(path, support::sampleLogo(200, 100));
        PrintPrefs::setFromShop(Json{{"receipt_paper_mm", 58},
                                     {"receipt_logo", cached ? Json(path.toStdString()) : Json()},
                                     {"receipt_layout", Json{{"blocks", Json::array({Json{{"id", "logo"}, {"align", "right"}}})},
                                                             {"logoWidth", 50}}}});
        // The cache now holds a logo while the shop names none. The cached bytes must not be
        // printed just because they are there.
        if (source == QLatin1String("other")) ReceiptLogo::put(QStringLiteral("/uploads/old.png"), support::sampleLogo(200, 100));
        const pdf::Theme theme = pdf_docs::pdfTheme_();
        const pdf::Document doc = pdf_docs::receiptDocument_(theme, support::sampleReceipt(),
                                                             pdf::PageFormat::a4(), given);
        // The A4 format passed above is ignored for 58 mm paper, so the receipt is one page
        // however long it gets.
        const QList<pdf::LaidPage> pages = doc.layout();
        QCOMPARE(pages.size(), 1);
        const pdf::Placed& first = pages[0].items.first();
        auto box = std::dynamic_pointer_cast<const pdf::Box>(first.element);
        // Without a logo the first element is the shop name, so the check has to look inside the
        // box for a picture and may meet a box without a child.
        const bool isLogo = box && box->child() && QLatin1String(box->child()->kind()) == QLatin1String("picture");
        QCOMPARE(isLogo, printed);
        if (printed) {
            // The logo width is a percentage of the column: 50 gives 24 of the 48 mm.
            QCOMPARE(*box->style().width, W58 * 0.5);
            QCOMPARE(box->style().align, pdf::Align::Right);
            // Kept in proportion: 200 x 100.
            QVERIFY(qAbs(first.rect.height() - W58 * 0.25) < 1e-6);
            // The logo is followed by 3u, about 2.07 pt, separate from the 6u that closes the
            // header.
            QCOMPARE(std::dynamic_pointer_cast<const pdf::Spacer>(pages[0].items[1].element)->height(), 3 * B58 / 11);
            // On the page: the picture's ink in the right half of the column.
            const support::PdfRead pdf(doc.save());
            const QImage img = pdf.render(0, 4);
            // The crop keeps the 2 mm top margin and the 12 mm of the picture, so the ink found in
            // it is the logo's and not that of the text below.
            const QRect ink = support::inkBounds(img.copy(0, 0, img.width(), int((mm(2) + W58 * 0.25) * 4)));
            QVERIFY(ink.left() / 4.0 >= mm(5) + W58 * 0.5 - 1);
            QVERIFY(ink.right() / 4.0 <= mm(53) + 1);
        }
        // Whatever the logo, the receipt is written.
        QVERIFY(support::PdfRead(doc.save()).ok());
    }

    // What the written file holds: texts, fonts and title.
    void writtenFile() {
        // Set before the expected texts are fetched, so t() and the receipt use the same language.
        // The unit follows it too: "kg" in the sale is printed in Russian.
        I18n::setLang(QStringLiteral("ru"));
        ReceiptData d = support::sampleReceipt();
        d.items[1].imei = QStringLiteral("356938035643809");
        const QByteArray bytes = build(58, d, kA4m20, support::sampleLogo());
        const support::PdfRead pdf(bytes);
        QVERIFY(pdf.ok());
        // Lines the reader joins with breaks are compared as one line.
        QString text = pdf.text(0);
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (const QString& s : {QStringLiteral("Baraka do'koni"), QStringLiteral("Чек №1042"), QStringLiteral("15.12.2026 14:30"),
                                 QStringLiteral("0.75 кг × 12 000"), QStringLiteral("IMEI 356938035643809"),
                                 QStringLiteral("37 500 сум"), t("payCash") + " 20 000 · " + t("payDebt") + " 17 500",
                                 QStringLiteral("Jasur Aliyev"), t("receiptThanks")})
            QVERIFY2(text.contains(s), qPrintable(s));
        const QList<support::PdfFont> fonts = support::pdfFonts(pdf.path());
        // A single embedded font, the bold one, because the receipt theme sets all text in bold. A
        // second font would mean that some text escaped it.
        QCOMPARE(fonts.size(), 1);
        QCOMPARE(fonts[0].name, QStringLiteral("DejaVuSansZelmora-Bold"));
        QVERIFY(fonts[0].embedded);
        // The title writes the number with "#", while the printed line uses "№".
        QCOMPARE(support::pdfInfo(pdf.path(), QStringLiteral("Title")), QStringLiteral("Чек #1042"));
        // Rows: the label at the left edge, the value ending at the right edge, on one baseline.
        const QRectF label = pdf.find(0, QStringLiteral("Продавец"));
        const QRectF value = pdf.find(0, QStringLiteral("Dilnoza Karimova"));
        QVERIFY(qAbs(label.left() - mm(5)) < 1.5);
        // Values are aligned right, so their right edge is checked: 5 + 48 = 53 mm. The tolerance
        // of 1.5 pt covers the page size being rounded to whole points.
        QVERIFY(qAbs(value.right() - mm(53)) < 1.5);
        QVERIFY(qAbs(label.top() - value.top()) < 1.5);
    }

    // Settings are read when the document is built.
    void settingsAtBuild() {
        const ReceiptData d = support::sampleReceipt();
        // The same sale and format are built twice with only the preference changed in between, so
        // a paper width remembered from the first build would show up in the second.
        QCOMPARE(support::PdfRead(build(80, d, kA4m20)).pageSize(0).width(), 227.0);
        QCOMPARE(support::PdfRead(build(58, d, kA4m20)).pageSize(0).width(), 164.0);
        // The shop's design applies when none is passed; a passed one wins.
        PrintPrefs::setFromShop(Json{{"receipt_paper_mm", 58},
                                     {"receipt_layout", Json{{"blocks", Json::array()}, {"thanks", "Yana keling!"}}}});
        const pdf::Theme theme = pdf_docs::pdfTheme_();
        // Reads the texts from the laid-out page without writing a file. Looking at the first page
        // is enough, as 58 mm paper gives just one.
        auto texts = [&](const pdf::Document& doc) {
            QStringList out;
            const QList<pdf::LaidPage> pages = doc.layout();
            for (const pdf::Placed& p : pages[0].items) out << stringsOf({p.element});
            return out;
        };
        QVERIFY(texts(pdf_docs::receiptDocument_(theme, d, kA4m20, std::nullopt)).contains(QStringLiteral("Yana keling!")));
        // A default layout that is passed in still counts as given, so the shop's own thanks text
        // must not show through.
        QVERIFY(texts(pdf_docs::receiptDocument_(theme, d, kA4m20, std::nullopt, ReceiptLayout()))
                    .contains(t("receiptThanks")));
        QCOMPARE(pdf_docs::receiptDocument_(theme, d, kA4m20, std::nullopt).title(), t("receipt") + " #1042");
        QVERIFY(pdf_docs::receiptDocument_(theme, d, kA4m20, std::nullopt).theme().allBold);
    }

    // Hostile content still gives a receipt whose ink stays in the column.
    void hostileContent_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("what");
        QTest::newRow("58: name without blanks") << 58 << "name";
        QTest::newRow("58: huge note with empty lines") << 58 << "note";
        QTest::newRow("58: control characters") << 58 << "controls";
        QTest::newRow("A4: one entry taller than a page") << 0 << "giant";
        QTest::newRow("A4: huge note") << 0 << "note";
    }
    void hostileContent() {
        QFETCH(int, paper);
        QFETCH(QString, what);
        ReceiptData d = support::sampleReceipt();
        ReceiptLayout l;
        // 400 letters without a place to break, and in Cyrillic, so breaking inside a word is
        // tested beyond Latin letters.
        if (what == QLatin1String("name")) d.items[0].name = QString(QStringLiteral("Ж")).repeated(400);
        // About 27 000 characters in one name. A single entry then no longer fits on an A4 page
        // and has to be split; the last check asks for two or more pages.
        if (what == QLatin1String("giant")) d.items[0].name = QString(QStringLiteral("uzun nom ")).repeated(3000);
        if (what == QLatin1String("note"))
            l = l.copyWith(std::nullopt, std::nullopt, (QStringLiteral("Eslatma\n\n\n") + QString(QStringLiteral("x ")).repeated(4000)));
        if (what == QLatin1String("controls")) {
            // Line breaks, a tab and other control characters inside a name. They may not break
            // the file or push text out of the column.
            d.items[0].name = QStringLiteral("Non\r\n\tobi\x01non\x7f");
            d.seller = Json{{"name", "Dilnoza\nKarimova"}};
        }
        const support::PdfRead pdf(build(paper, d, kA4m20, std::nullopt, l));
        QVERIFY(pdf.ok());
        // The column edges for the two papers: 5 to 53 mm on 58 mm paper, 20 to 74 mm on A4 with
        // 20 mm margins.
        const double left = paper == 58 ? mm(5) : mm(20), right = paper == 58 ? mm(53) : mm(74);
        for (int p = 0; p < pdf.pages(); ++p) {
            const QRect ink = support::inkBounds(pdf.render(p, 2));
            // A blank page fails here as well: the null rectangle of a page without ink has its
            // left edge at 0, outside the column.
            QVERIFY(ink.left() / 2.0 >= left - 1.5);
            QVERIFY((ink.right() + 1) / 2.0 <= right + 1.5);
        }
        // What follows the hostile part is still printed.
        QVERIFY(pdf.allText().contains(t("receiptThanks")));
        if (what == QLatin1String("giant")) QVERIFY(pdf.pages() >= 2);
    }
};

QTEST_MAIN(TstReceiptPdf)
#include "tst_receipt_pdf.moc"
