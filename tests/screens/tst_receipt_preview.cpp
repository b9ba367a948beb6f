// The receipt picture of the designer: the rows of each block, the gaps and
// dashed rules of the strip, the torn edge, the paper, slot and logo sizes,
// and the logo placeholder.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "screens/print/receipt_views.h"

#include "support/fixtures.h"

#include <QBuffer>
#include <QtTest>

#include <cstdlib>
#include <ctime>

using namespace receipt_views;

namespace {

// Builds one fixed sale that the row tests share, with only the shop varying. The total, the item
// lines and the payments deliberately do not add up to each other (the lines give 5501, the total
// is 37500), so each expected row can be traced to its own field. The fractions and negative
// amounts exercise rounding and the minus sign.
ReceiptData rpData(const Json& shop) {
    ReceiptData d;
    d.id = 755;
    d.createdAt = QStringLiteral("2026-03-05T04:07:00Z");
    d.total = 37500;
    d.payments = Json::array({{{"method", "cash"}, {"amount", 20000}},
                              {{"method", "card"}, {"amount", 10000.4}},
                              {{"method", "click"}, {"amount", -7500}}});
    d.items = {ReceiptLine{QStringLiteral("Non"), 2, 3500.5, {}, {}, {}},
               ReceiptLine{QStringLiteral("Qaytim"), 1, -1500, {}, {}, {}}};
    d.shop = shop;
    d.customer = Json{{"name", "Dilshod"}};
    d.seller = Json{{"name", "Dilnoza"}};
    return d;
}

// "weight kind text=value", kind L (logo), P (pair) or S (single).
QStringList rpEncode(const std::optional<QList<PreviewRow>>& rows) {
    // A block that yields no rows at all becomes the single entry "none", so it cannot be confused
    // with an empty list, which would encode to an empty QStringList.
    if (!rows) return {QStringLiteral("none")};
    QStringList out;
    // The logo flag is tested before the pair flag, so a logo row reads L whatever its pair flag
    // says. Kind, text and value go into one arg() call, so a percent sign inside a text is not
    // taken for a placeholder.
    for (const PreviewRow& r : *rows)
        out << QStringLiteral("%1 %2 %3=%4").arg(r.weight).arg(r.logo ? "L" : r.pair ? "P" : "S", r.text, r.value);
    return out;
}

ReceiptBlock rpBlock(const QString& id) {
    ReceiptBlock b;
    b.id = id;
    return b;
}

} // namespace

// The tests work from the inside out: rows of a single block, then the plan that places rows of
// all blocks, then the widgets that take their size from that plan, and last the free helpers for
// the torn edge, the dashes and the logo. Expected values are literals, so a change in spacing,
// size or wording has to be repeated here.
class TstReceiptPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Dates are shown in local time: pin it to Tashkent (UTC+5, no summer time).
        qputenv("TZ", "Asia/Tashkent");
        // The C library reads TZ into its own state, so the new value has to be picked up before
        // the first local time conversion.
        tzset();
    }
    void init() {
        // Runs before every test function and every data row. The language is set after the reset
        // so that the reset cannot undo it; the expected row texts below are Uzbek.
        support::resetAll();
        I18n::setLang(QStringLiteral("uz"));
    }

    // Each row names one block and the inputs that matter to it; the last column holds the rows in
    // the form rpEncode writes. The full shop has padded values to show trimming, and the bare one
    // has blanks, which must count as missing.
    void rowsPerBlock_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("shop");  // JSON
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("thanks");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("noSeller");
        QTest::addColumn<QStringList>("rows");
        const QString full = R"({"name":"  Baraka savdo ","address":" Chilonzor 9 ","phone":"998901234567","card_number":"8600123412341234"})";
        const QString bare = R"({"name":"   ","address":"  ","phone":""})";
        QTest::newRow("logo with a URL") << "logo" << full << "" << "" << true << false << QStringList{"500 L ="};
        QTest::newRow("logo without") << "logo" << full << "" << "" << false << false << QStringList{"none"};
        QTest::newRow("shop name trimmed, bold") << "shop" << full << "" << "" << false << false
                                                 << QStringList{"700 S Baraka savdo="};
        QTest::newRow("blank shop name") << "shop" << bare << "" << "" << false << false << QStringList{"none"};
        QTest::newRow("address") << "address" << full << "" << "" << false << false << QStringList{"500 S Chilonzor 9="};
        QTest::newRow("blank address") << "address" << bare << "" << "" << false << false << QStringList{"none"};
        QTest::newRow("phone formatted") << "phone" << full << "" << "" << false << false
                                         << QStringList{"500 S +998 90 123 45 67="};
        QTest::newRow("no phone") << "phone" << bare << "" << "" << false << false << QStringList{"none"};
        // The sale was made at 04:07 UTC, which is 09:07 at UTC+5. The number row comes first,
        // then the date and time as a pair.
        QTest::newRow("meta: number, local date and time")
            << "meta" << full << "" << "" << false << false << QStringList{"500 P Chek № 755=", "500 P 05.03.2026=09:07"};
        QTest::newRow("seller") << "seller" << full << "" << "" << false << false << QStringList{"500 P Sotuvchi=Dilnoza"};
        QTest::newRow("seller without a name") << "seller" << full << "" << "" << false << true << QStringList{"none"};
        // The unit price 3500.5 is shown as 3 501, but the sum is taken from the unrounded price:
        // 2 × 3500.5 = 7 001, where the rounded price would give 7 002.
        QTest::newRow("items: name, qty x price, sum; half up, minus")
            << "items" << full << "" << "" << false << false
            << QStringList{"600 S Non=", "500 P 2 × 3 501=7 001", "600 S Qaytim=", "500 P 1 × -1 500=-1 500"};
        // The 10000.4 card payment is shown as 10 000, and the negative click payment is expected
        // under the label Nasiya with its minus kept.
        QTest::newRow("totals: upper-cased total, a row per payment")
            << "totals" << full << "" << "" << false << false
            << QStringList{"700 P JAMI=37 500", "500 P Naqd=20 000", "500 P Karta=10 000", "500 P Nasiya=-7 500"};
        // The name comes from the sale's customer, while the card number comes from the shop and
        // is grouped in fours.
        QTest::newRow("customer with the shop's card")
            << "customer" << full << "" << "" << false << false
            << QStringList{"500 P Mijoz=Dilshod", "500 S Karta raqami: 8600 1234 1234 1234="};
        QTest::newRow("customer row always, no card") << "customer" << bare << "" << "" << false << false
                                                      << QStringList{"500 P Mijoz=Dilshod"};
        QTest::newRow("note trimmed") << "note" << full << "  3 kun ichida almashtirish " << "" << false << false
                                      << QStringList{"500 S 3 kun ichida almashtirish="};
        QTest::newRow("blank note") << "note" << full << "   " << "" << false << false << QStringList{"none"};
        QTest::newRow("own thanks") << "thanks" << full << "" << " Rahmat! " << false << false << QStringList{"600 S Rahmat!="};
        QTest::newRow("empty thanks: the default text")
            << "thanks" << full << "" << "" << false << false << QStringList{"600 S Xaridingiz uchun rahmat!="};
        // A URL is passed here too, so the empty result depends on the block id and not on a
        // missing logo.
        QTest::newRow("unknown block") << "qr" << full << "" << "" << true << false << QStringList{"none"};
    }
    void rowsPerBlock() {
        QFETCH(QString, id);
        QFETCH(QString, shop);
        QFETCH(QString, note);
        QFETCH(QString, thanks);
        QFETCH(bool, logo);
        QFETCH(bool, noSeller);
        QFETCH(QStringList, rows);
        ReceiptData data = rpData(Json::parse(shop.toStdString()));
        // The seller object stays present with an empty name, which must hide the row just as a
        // blank shop field does.
        if (noSeller) data.seller = Json{{"name", ""}};
        ReceiptLayout layout;
        layout.note = note;
        layout.thanks = thanks;
        const std::optional<QString> url = logo ? std::optional<QString>(QStringLiteral("/uploads/l.png")) : std::nullopt;
        QCOMPARE(rpEncode(rowsOf(rpBlock(id), layout, url, data)), rows);
    }

    void unreadableTimeShowsNow() {
        // The clock has to be in place before rowsOf runs, because the fallback for an unparsable
        // createdAt reads the current time.
        support::ManualClock clock(1'765'800'000'000LL);  // 2025-12-15 12:00 UTC = 17:00 in Tashkent
        ReceiptData data = rpData(Json::object());
        data.createdAt = QStringLiteral("yesterday");
        const auto rows = rowsOf(rpBlock(QStringLiteral("meta")), ReceiptLayout(), std::nullopt, data);
        QCOMPARE(rows->at(1).text, QStringLiteral("15.12.2025"));
        QCOMPARE(rows->at(1).value, QStringLiteral("17:00"));
    }

    void gapsAndRules() {
        // Logo without a URL and a hidden shop add nothing: the address then leads the strip.
        ReceiptLayout layout;
        // setBlock returns a changed layout, so the result is assigned back on each call. Note the
        // order: this helper takes show before line, while copyWith takes line before show.
        auto set = [&](const QString& id, bool show, bool line, const QString& size = QStringLiteral("m")) {
            layout = layout.setBlock(id, [&](const ReceiptBlock& b) { return b.copyWith(std::nullopt, line, show, size); });
        };
        set("logo", true, true);
        set("shop", false, false);
        set("address", true, true, "xl");
        set("phone", true, false);
        set("meta", true, true, "s");
        set("seller", false, true);
        set("items", false, false);
        set("totals", false, false);
        set("customer", false, false);
        set("note", true, true);  // empty: skipped, its rule too
        set("thanks", true, true, "l");
        // The base size is 11, scaled by 0.85 for s, 1.25 for l and 1.6 for xl, so xl gives 17.6.
        // The first placed row gets gap 0 and no rule even though its block asks for one. A later
        // block opens with gap 6 and a rule, or gap 4 without one; further rows of the same block
        // get gap 1, as the second meta row shows. The empty thanks text still yields a row, since
        // it falls back to the default wording.
        const QList<PlacedRow> plan = stripPlan(layout, std::nullopt, rpData(Json{{"address", "Chilonzor 9"}, {"phone", "901234567"}}));
        QStringList got;
        for (const PlacedRow& r : plan)
            got << QStringLiteral("%1 gap%2%3 %4").arg(r.blockId).arg(r.gap).arg(r.rule ? " rule" : "").arg(r.size);
        QCOMPARE(got, (QStringList{"address gap0 17.6", "phone gap4 11", "meta gap6 rule 9.35", "meta gap1 9.35",
                                   "thanks gap6 rule 13.75"}));
    }

    // Only 58 and 80 have sizes of their own; any other number, 0 included, gets the default pair
    // 232 and 250.
    void paperGeometry_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("strip");
        QTest::addColumn<int>("slot");
        QTest::newRow("58 mm") << 58 << 196 << 210;
        QTest::newRow("80 mm") << 80 << 262 << 280;
        QTest::newRow("default page") << 0 << 232 << 250;
        QTest::newRow("any other width") << 70 << 232 << 250;
    }
    void paperGeometry() {
        QFETCH(int, paper);
        QFETCH(int, strip);
        QFETCH(int, slot);
        QCOMPARE(stripWidth(paper), strip);
        QCOMPARE(slotWidth(paper), slot);
        ReceiptPreview preview;
        // The widget is wider than the largest slot (280), so the strip width checked below must
        // follow from the paper and not from the space available.
        preview.resize(360, 400);
        preview.setInputs(ReceiptLayout(), paper, std::nullopt, rpData(Json{{"name", "Baraka"}}));
        QCOMPARE(preview.strip()->width(), strip);
        QCOMPARE(preview.slotTarget(), double(slot));
        // The frame is the strip plus the 16 pixels above it.
        QCOMPARE(preview.heightForWidth(360), preview.strip()->contentHeight() + 16);
    }

    void logoBoxAndPlacement() {
        // The box is a percentage of the strip less 24 pixels: (196 - 24) × 0.6 = 103.2, and (262
        // - 24) × 1.0 = 238.
        QCOMPARE(logoBoxWidth(196, 60), 103.2);
        QCOMPARE(logoBoxWidth(262, 100), 238.0);
        // A placeholder logo is a third as high as its box; more width makes a taller strip.
        ReceiptLayout layout = ReceiptLayout().copyWith(std::nullopt, 20);
        ReceiptStrip strip;
        const std::optional<QString> url = QStringLiteral("/uploads/none.png");
        strip.setContent(stripPlan(layout, url, rpData(Json::object())), url, 20, 196);
        const int narrow = strip.contentHeight();
        // The plan is built from the same layout as before; only the width percentage given to
        // setContent goes from 20 to 80, so the logo box alone accounts for the growth.
        strip.setContent(stripPlan(layout, url, rpData(Json::object())), url, 80, 196);
        const double grown = logoBoxWidth(196, 80) / 3 - logoBoxWidth(196, 20) / 3;  // 34.4
        // The first height is kept as an int while the expected growth is 34.4, so a difference of
        // less than one pixel is accepted.
        QVERIFY2(std::abs(strip.contentHeight() - narrow - grown) < 1, qPrintable(QString::number(strip.contentHeight() - narrow)));
    }

    // Notches sit at multiples of 10 and each tip lies 5 to the right of its notch. Width 196
    // starts at notch 190 with a tip at 195. Width 232 starts at notch 230, whose tip at 235 would
    // pass the edge, so the tips begin at 225.
    void zigzag_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<QList<double>>("tips");
        QTest::addColumn<double>("firstNotch");
        QList<double> tips196;
        for (int x = 195; x >= 5; x -= 10) tips196 << x;
        QList<double> tips232;
        for (int x = 225; x >= 5; x -= 10) tips232 << x;
        QTest::newRow("196: a tip at 195") << 196.0 << tips196 << 190.0;
        QTest::newRow("232: no tip beyond the edge") << 232.0 << tips232 << 230.0;
    }
    void zigzag() {
        QFETCH(double, w);
        QFETCH(QList<double>, tips);
        QFETCH(double, firstNotch);
        const double h = 100;
        const QPainterPath path = zigzagPath(w, h);
        QList<QPointF> pts;
        for (int i = 0; i < path.elementCount(); ++i) pts << QPointF(path.elementAt(i));
        // The outline starts at the top left, runs along the top and down the right side to 5
        // above the bottom; everything after these three points belongs to the torn edge.
        QCOMPARE(pts.mid(0, 3), (QList<QPointF>{{0, 0}, {w, 0}, {w, h - 5}}));
        QList<double> gotTips;
        QList<double> notches;
        // Points are sorted by height: h is a tip, h - 5 a notch. A point at any other height,
        // such as a return to the top left corner, is ignored. Exact comparison works because
        // these are small whole numbers, which a double holds exactly.
        for (const QPointF& p : pts.mid(3)) {
            QVERIFY2(p.x() <= w, qPrintable(QString::number(p.x())));
            if (p.y() == h) gotTips << p.x();
            else if (p.y() == h - 5) notches << p.x();
        }
        QCOMPARE(gotTips, tips);
        QCOMPARE(notches.first(), firstNotch);
        // Every notch from the first down to 0, then the closing corner at (0, h - 5).
        QCOMPARE(notches.last(), 0.0);
        // From the right corner the edge goes to the first tip, or straight to the notch when its tip is left out.
        QCOMPARE(pts.at(3), firstNotch + 5 < w ? QPointF(firstNotch + 5, h) : QPointF(firstNotch, h - 5));
    }

    // Dashes are 3 long with a gap of 3, so one starts every 6 pixels. The last starts at 18 and
    // is cut at the width, 20, instead of running on to 21. The y of 0.5 is the middle of the
    // first pixel row.
    void dashes() {
        QStringList got;
        for (const QLineF& l : dashSegments(20)) got << QStringLiteral("%1-%2@%3").arg(l.x1()).arg(l.x2()).arg(l.y1());
        QCOMPARE(got, (QStringList{"0-3@0.5", "6-9@0.5", "12-15@0.5", "18-20@0.5"}));
    }

    void logoPlaceholderUntilBytes() {
        Session::updateShop({{"id", 1}, {"name", "  nur   savdo markazi"}});
        // Leading spaces are dropped and only the first word is used, in capitals.
        QCOMPARE(placeholderWord(), QStringLiteral("NUR"));
        const QString url = QStringLiteral("/uploads/logos/a.png");
        LogoImage image(url, true);
        QVERIFY(image.placeholderShown());
        // At 30 by 10 the picture has the placeholder's 3:1 aspect, so a box 90 wide is 30 high
        // with either one. A new QImage has undefined pixels, hence the fill.
        QImage px(30, 10, QImage::Format_RGB32);
        px.fill(Qt::black);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        px.save(&buf, "PNG");
        // The image object already exists at this point, so the check after it shows that it
        // follows bytes that arrive later.
        ReceiptLogo::put(url, png);
        QVERIFY(!image.placeholderShown());
        QCOMPARE(logoHeightFor(url, 90, true), 30.0);
        // Bytes that are not a picture show the placeholder again.
        ReceiptLogo::put(url, QByteArray("not a picture"));
        QVERIFY(image.placeholderShown());
        QCOMPARE(logoHeightFor(url, 90, true), 30.0);  // 90 / 3, the placeholder's aspect
        // Drops the shop set at the start of this test.
        Session::reset();
    }
};

QTEST_MAIN(TstReceiptPreview)
#include "tst_receipt_preview.moc"
