// The sale screen's cart lines: the steppers and the quantity box against the
// stock, the tiles kept per cart while a box is edited, what a line shows, the
// result tiles' stock colours and prices, and a sale driven end to end: a wedge
// scan, a typed search, a tapped result and the steppers, against the stand-in service.
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/narx.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/kassa/cart_line_tile.h"
#include "screens/kassa/qty_box.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_results.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/wedge.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include <memory>
#include <mutex>

namespace {

// The ids are spelled into the names of the quantity boxes, as in "qty-<cart>-104", so the tests
// build the expected names from these two constants.
constexpr int64_t kCartA = 176580000000001LL;
constexpr int64_t kCartB = 176580000000002LL;

// Gives plain Json and not a Product, so a test can still add optional keys (discount, barcode,
// PLU, threshold) before wrapping it.
Json item(int64_t id, const char* name, double price, double stock, const char* unit) {
    return {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", unit}};
}

// One active cart holding the lines given, oldest first; a second cart with the same first product.
void storeCarts(const QList<CartLine>& lines) {
    // The tests save this state before they build a LinesDesk, so the screen finds these carts
    // when it is created.
    CartState st;
    Cart a(kCartA, 1);
    a.lines = lines;
    Cart b(kCartB, 2);
    // Guards first(), which must not be called on an empty list; with no lines both carts are
    // empty. Otherwise the second cart holds the same product at quantity 1, so a mix-up between
    // the carts shows as a wrong figure.
    if (!lines.isEmpty()) b.lines = {CartLine(lines.first().product, 1)};
    st.carts = {a, b};
    st.activeId = a.id;
    Carts::save(st);
}

// The sale screen as the first page of the root navigator, with the toasts over it.
struct LinesDesk : support::NoticeWindow {
    // Set in the constructor, before any helper below reads it.
    SaleMode* sale = nullptr;
    LinesDesk() {
        sale = new SaleMode;
        mount(sale, 390, 800);
        root.activateWindow();
        // Not every test needs the window active; those that do check for it.
        (void)QTest::qWaitForWindowActive(&root);
        // Gives queued layout work a few turns of the event loop, so the tiles have their places
        // before a test reads them.
        support::spinFor(20);
    }
    // Joins title and subtitle with " / ", the shape stockToast() builds. With no notice up the
    // result is an empty string, so comparing with QString() proves that none was shown.
    QString toast() const {
        auto* n = messenger.current();
        return n ? n->title() + " / " + n->subtitle() : QString();
    }
    // Product id -> quantity of the active cart.
    std::map<int64_t, double> lines() const {
        // A removed line has no key here: tests ask count() for absence and at() for a quantity. A
        // line without a product id would land on key 0, and two lines with one id would fold into
        // the later one.
        std::map<int64_t, double> out;
        for (const CartLine& l : sale->active()->lines) out[l.product.id().value_or(0)] = l.qty;
        return out;
    }
    // The product ids of the tiles shown, top first.
    QList<int64_t> shownOrder() const {
        // Pairs compare by their first member, so holding y before the id makes the plain sort
        // below order the tiles from the top down. Lines at 102, 112, 107 in the cart, oldest
        // first, come out as 107, 112, 102.
        QList<QPair<int, int64_t>> at;
        for (const CartLine& l : sale->active()->lines) {
            const int64_t id = l.product.id().value_or(0);
            // A line whose tile is missing or hidden is left out, so the list can be shorter than
            // the cart. Comparing it whole therefore checks visibility as well as order.
            if (CartLineTile* t = sale->lineTile(id); t && t->isVisibleTo(sale))
                at << qMakePair(t->mapTo(sale, QPoint()).y(), id);
        }
        std::sort(at.begin(), at.end());
        QList<int64_t> out;
        for (const auto& p : at) out << p.second;
        return out;
    }
};


// Typed by hand: each key long after the one before, so the wedge listener leaves them to the field.
void typeByHand(QWidget* w, const QString& text) {
    // The clock is moved by hand, 150 before each key, which is why the callers hold a
    // ManualClock. The text must be Latin-1, since toLatin1() gives 0 for a character outside it.
    for (QChar c : text) {
        clock_::advance(150);
        QTest::keyClick(w, c.toLatin1());
    }
}

// The expected refusal notice in the form LinesDesk::toast() returns: for Pomidor with 2.0 kg in
// stock it is the name, " / ", the translated label and ": 2 kg". The unit is put in as stored,
// not translated.
QString stockToast(const char* name, double stock, const char* unit) {
    return QString(name) + " / " + i18n::t("stockShort") + ": " + units::qtyText(stock) + " " + unit;
}

} // namespace

// A slot ending in _data fills the table for the test of the same name, and Qt Test runs init()
// and cleanup() around each row, so rows do not share a service or a screen.
class TstSaleLines : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        // The reset comes first, so that the service and the session started next are not wiped by
        // it.
        support::resetAll();
        // A failed check in init() makes Qt Test skip the body of the test, so the tests can use
        // the stub without checking it again.
        QVERIFY(startHomeAndService());
        // The sale screen asks for today's figures when it is created; a zero revenue and no goal
        // answer that request without adding anything these tests look at.
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}});
    }
    void cleanup() {
        // Qt Test calls cleanup() after a failed test too, so the service does not run on into the
        // next row.
        stopService(100);
    }

    // --- the steppers -------------------------------------------------------------

    void stepping_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("stock");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("after");  // -1: the line is gone
        QTest::addColumn<QString>("toast"); // "stock", "removed" or ""
        // The step for kg is 0.5, and 1.5 + 0.5 = 2.0 just meets the stock: reaching it is
        // allowed, only passing it is refused.
        QTest::newRow("kg up by half") << "kg" << 1.5 << 2.0 << +1 << 2.0 << "";
        QTest::newRow("kg up beyond the stock") << "kg" << 2.0 << 2.0 << +1 << 2.0 << "stock";
        // 0.3 - 0.5 is below zero, so the line goes; it is not held at 0 or at a smallest weight.
        QTest::newRow("kg 0.3 down: removed") << "kg" << 0.3 << 5.0 << -1 << -1.0 << "removed";
        // 1.235 - 0.5 = 0.735: the grams are kept, and the step does not snap to a multiple of a
        // half.
        QTest::newRow("kg down by half, three decimals") << "kg" << 1.235 << 5.0 << -1 << 0.735 << "";
        QTest::newRow("pieces up by one") << "dona" << 1.0 << 5.0 << +1 << 2.0 << "";
        // 1 - 1 = 0 also removes the line. This differs from the quantity box, where an emptied
        // text gives 0 and the line stays.
        QTest::newRow("pieces 1 down: removed") << "dona" << 1.0 << 5.0 << -1 << -1.0 << "removed";
        // The stock limits only the way up. 4 steps down to 3, still above the stock of 2, without
        // a notice, so an oversold line can be brought back one step at a time.
        QTest::newRow("oversold line may go down") << "dona" << 4.0 << 2.0 << -1 << 3.0 << "";
        // The refused line keeps its 1 although the stock is 0: a refusal leaves the quantity as
        // it was and does not cut it to the stock.
        QTest::newRow("no stock at all: up refused") << "dona" << 1.0 << 0.0 << +1 << 1.0 << "stock";
    }
    void stepping() {
        QFETCH(QString, unit);
        QFETCH(double, qty);
        QFETCH(double, stock);
        QFETCH(int, direction);
        QFETCH(double, after);
        QFETCH(QString, toast);
        // Held in a variable because constData() points into it, and the pointer is used both for
        // the stored product and for the expected toast further down.
        const QByteArray u = unit.toUtf8();
        // The second line is a bystander: it must still be 1 at the end, whatever happens to the
        // first.
        storeCarts({CartLine(Product(item(112, "Pomidor", 16000, stock, u.constData())), qty),
                    CartLine(Product(item(101, "Non", 4000, 60, "dona")), 1)});
        int haptics = 0;
        // Counts only selection clicks; the comparison adds 1 for those and 0 for other kinds. A
        // refused step gives one as well, so the count tells a removal from the rest, not a
        // success from a refusal.
        Toast::haptic = [&](Haptic h) { haptics += h == Haptic::Selection; };
        LinesDesk d;
        // Taken after the screen is built, so that the difference below counts the saves of the
        // tap alone.
        const int saves = Carts::changedCount();
        CartLineTile* tile = d.sale->lineTile(112);
        QVERIFY(tile);
        (direction > 0 ? tile->plus() : tile->minus())->tap();
        support::spinFor(20);
        // The removal's info toast gives a selection click of its own.
        QCOMPARE(haptics, toast == "removed" ? 2 : 1);
        if (after < 0) {
            QVERIFY(!d.lines().count(112));
            QVERIFY(!d.sale->lineTile(112));
        } else {
            QCOMPARE(d.lines().at(112), after);
            // The same pointer as before the tap: a changed quantity updates the tile in place.
            // Rebuilding it would take the focus and the half-typed text from its quantity box.
            QCOMPARE(d.sale->lineTile(112), tile);
            QCOMPARE(tile->qtyBox()->text(), units::qtyText(after));
        }
        // A refused step leaves the store alone; the others save it.
        QCOMPARE(Carts::changedCount() - saves, toast == "stock" ? 0 : 1);
        if (toast == "stock") QCOMPARE(d.toast(), stockToast("Pomidor", stock, u.constData()));
        else if (toast == "removed") QCOMPARE(d.toast(), "Pomidor / " + i18n::t("toastRemoved"));
        else QCOMPARE(d.toast(), QString());
        QCOMPARE(d.lines().at(101), 1.0);
        Toast::haptic = nullptr;
    }

    // --- the quantity box ---------------------------------------------------------

    void typing_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("keys");    // typed over the selected quantity; "\b" empties
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("stockToast");
        // 7 is stored as 5, and the text is corrected to "5" while the box still has the focus,
        // because "7" no longer reads as the stored quantity.
        QTest::newRow("beyond the stock: capped") << "dona" << 5.0 << "7" << 5.0 << "5" << true;
        // The comma counts as a decimal sign, giving 1.5, and it stays in the text during editing
        // since "1,5" reads as the stored quantity.
        QTest::newRow("a comma in kg") << "kg" << 10.0 << "1,5" << 1.5 << "1,5" << false;
        QTest::newRow("a point in kg") << "kg" << 10.0 << "0.735" << 0.735 << "0.735" << false;
        // For pieces the point is dropped and the digits close up, so the keys 1 . 5 give 15. The
        // stock is 100 here to keep the cap out of the way.
        QTest::newRow("no point for pieces") << "dona" << 100.0 << "1.5" << 15.0 << "15" << false;
        // An empty text is stored as 0 but stays empty on the screen, so the next number can be
        // typed without first deleting a "0".
        QTest::newRow("emptied: 0, the line stays") << "dona" << 5.0 << "\b" << 0.0 << "" << false;
        // With a stock of -2 the cap is 0 and not -2: the typed 3 becomes 0, and the notice
        // appears because the figure was cut.
        QTest::newRow("oversold stock: never below 0") << "dona" << -2.0 << "3" << 0.0 << "0" << true;
    }
    void typing() {
        QFETCH(QString, unit);
        QFETCH(double, stock);
        QFETCH(QString, keys);
        QFETCH(double, qty);
        QFETCH(QString, shown);
        QFETCH(bool, stockToast);
        // Declared before the desk, so it is destroyed after it: the screen lives wholly on the
        // manual clock that typeByHand() moves.
        support::ManualClock clock;
        const QByteArray u = unit.toUtf8();
        storeCarts({CartLine(Product(item(104, "Guruch", 18000, stock, u.constData())), 1)});
        LinesDesk d;
        CartLineTile* tile = d.sale->lineTile(104);
        QVERIFY(tile);
        QtyBox* box = tile->qtyBox();
        QCOMPARE(box->objectName(), QString("qty-%1-104").arg(kCartA));
        box->setFocus();
        // Taking the focus selects the old quantity. The test waits for that selection, as a key
        // sent earlier would be added to the "1" instead of replacing it.
        QVERIFY(support::spinUntil([&] { return box->hasFocus() && box->selectedText() == "1"; }));
        // Emptying needs the Backspace key itself, which removes the selected text in one press;
        // the other rows go through the field as characters.
        if (keys == "\b") QTest::keyClick(box, Qt::Key_Backspace);
        else typeByHand(box, keys);
        support::spinFor(20);
        QCOMPARE(d.lines().at(104), qty);
        // The box being edited is the same box: typing that reads as the quantity stays.
        QCOMPARE(d.sale->lineTile(104), tile);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->text(), shown);
        // Compares two booleans, so it also fails when a stock notice appears in a row that
        // expects none. Only the start of the notice is checked here; stepping() covers its full
        // text.
        QCOMPARE(d.toast().startsWith("Guruch / " + i18n::t("stockShort")), stockToast);
        // Leaving the box shows the stored quantity.
        d.sale->searchField()->setFocus();
        support::spinFor(20);
        // This is where the two texts may part: the emptied box showed "" while edited and now
        // shows the text for 0.
        QCOMPARE(box->text(), units::qtyText(qty));
    }

    // Types into a box of the first cart, switches to the second and back. Both carts hold product
    // 101, so a box found by product alone would carry the typed 12 over to the other cart.
    void boxesAreKeyedByCartAndProduct() {
        support::ManualClock clock;
        storeCarts({CartLine(Product(item(101, "Non", 4000, 60, "dona")), 3)});
        LinesDesk d;
        QtyBox* inA = d.sale->lineTile(101)->qtyBox();
        inA->setFocus();
        QVERIFY(support::spinUntil([&] { return inA->hasFocus() && inA->selectedText() == "3"; }));
        // 12 replaces the selected 3 and is well under the stock of 60, so no cap interferes.
        typeByHand(inA, "12");
        QCOMPARE(d.lines().at(101), 12.0);
        // The switch happens while the first cart's box still has the focus, the case in which a
        // kept tile could most easily be shown for the wrong cart.
        d.sale->state()->_switchCart(kCartB);
        support::spinFor(20);
        // The second cart's box is its own: it shows that cart's quantity, not the typing.
        QtyBox* inB = d.sale->lineTile(101)->qtyBox();
        // Only the pointers are compared. The first box is not read after the switch, and on the
        // way back it is looked up again, so the test does not depend on its tile staying alive.
        QVERIFY(inB != inA);
        QCOMPARE(inB->objectName(), QString("qty-%1-101").arg(kCartB));
        QCOMPARE(inB->text(), QString("1"));
        QCOMPARE(d.lines().at(101), 1.0);
        d.sale->state()->_switchCart(kCartA);
        support::spinFor(20);
        QCOMPARE(d.sale->lineTile(101)->qtyBox()->text(), QString("12"));
    }

    void boxFollowsTheOwnersQuantity_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("next");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no focus: the new quantity") << false << "" << 2.5 << "2.5";
        // "2," reads as 2, the same as the new quantity, so the text is left alone. Rewriting it
        // as "2" would swallow the comma of someone about to type "2,5".
        QTest::newRow("focus, text reads as it: kept") << true << "2," << 2.0 << "2,";
        QTest::newRow("focus, text differs: replaced") << true << "9" << 4.0 << "4";
    }
    // Tests the box without a cart: setQty() plays the owner handing down a new quantity, with and
    // without someone typing.
    void boxFollowsTheOwnersQuantity() {
        support::ManualClock clock;
        QFETCH(bool, focused);
        QFETCH(QString, typed);
        QFETCH(double, next);
        QFETCH(QString, shown);
        // Declared before the box, so the box is destroyed first and leaves its parent. In the
        // other order the parent would delete a child that lives on the stack.
        QWidget host;
        QtyBox box("qty-1-1", 1, "kg", {}, &host);
        host.show();
        if (focused) {
            box.setFocus();
            QVERIFY(support::spinUntil([&] { return box.hasFocus(); }));
            // Selects the text explicitly, so that the typed keys replace the starting "1".
            box.selectAll();
            typeByHand(&box, typed);
        }
        box.setQty(next);
        QCOMPARE(box.text(), shown);
        // The cursor stands at the end in both cases: after "2," at 2, after the replaced "4" at
        // 1, so typing goes on behind the text. The cast is there because QCOMPARE wants the same
        // type on both sides.
        if (focused) QCOMPARE(box.cursorPosition(), int(shown.size()));
        QCOMPARE(box.suffix(), units::unitName("kg"));
        QCOMPARE(box.width(), 64);
    }

    // --- what a line shows ----------------------------------------------------------

    void lineTexts() {
        // Three products chosen for their differences: one with a discount and a barcode, one sold
        // by weight with a PLU, and one with no code and more in the cart than in stock.
        Json sut = item(102, "Sut 1 l", 12000, 24, "dona");
        sut["discount_percent"] = 10;
        sut["barcode"] = "4780012340017";
        Json pomidor = item(112, "Pomidor", 16000, 2.4, "kg");
        pomidor["plu"] = "00014";
        Json choy = item(107, "Choy", 21000, 1, "dona");
        storeCarts({CartLine(Product(sut), 1), CartLine(Product(pomidor), 1.5), CartLine(Product(choy), 3)});
        LinesDesk d;
        // The newest line first.
        QCOMPARE(d.shownOrder(), (QList<int64_t>{107, 112, 102}));
        CartLineInfo* s = d.sale->lineTile(102)->info();
        // The badge uses the minus sign U+2212 and not the hyphen on the keyboard, so a plain
        // "-10%" would not match.
        QCOMPARE(s->badge(), QString(QChar(0x2212)) + "10%");
        // 12000 less 10 % is 10800; the line shows the discounted price.
        QCOMPARE(s->price(), units::priceLabel("dona", std::nullopt, 10800));
        QCOMPARE(s->detail(), QString("4780012340017"));
        QCOMPARE(s->warning(), QString());
        CartLineInfo* p = d.sale->lineTile(112)->info();
        QCOMPARE(p->badge(), QString());
        // The PLU is kept as text, so its leading zeros survive: "00014", not 14.
        QCOMPARE(p->detail(), QString("PLU 00014"));
        // More than the stock stored with the line: the warning.
        CartLineInfo* c = d.sale->lineTile(107)->info();
        QCOMPARE(c->detail(), QString());
        // The cart holds 3 against a stock of 1; the warning names the stock, not the amount
        // missing.
        QCOMPARE(c->warning(), i18n::t("stockShort") + ": 1 dona");
        // Wrapped, not cut: the figures stay in sight on a narrow tile.
        QCOMPARE(c->warningLines(120).join(' ').remove(' '), c->warning().remove(' '));
        // The newest line is the top tile and has no divider; the tile of the oldest line, at the
        // bottom, has one.
        QVERIFY(!d.sale->lineTile(107)->divider());
        QVERIFY(d.sale->lineTile(102)->divider());
        // Stepping down to the stock clears the warning on the same tile.
        d.sale->lineTile(107)->minus()->tap();
        d.sale->lineTile(107)->minus()->tap();
        QCOMPARE(c->warning(), QString());
    }

    void detailFallsBack_data() {
        QTest::addColumn<QString>("itemLine");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("plu");
        QTest::addColumn<QString>("detail");
        QTest::newRow("item line first") << "585 · 3 g" << "478" << "00014" << "585 · 3 g";
        QTest::newRow("then the barcode") << "" << "478" << "00014" << "478";
        // The barcode here is a single space, which counts as no barcode; otherwise the line would
        // show a blank detail instead of the PLU.
        QTest::newRow("then the PLU") << "" << " " << "00014" << "PLU 00014";
        QTest::newRow("nothing") << "" << "" << "" << "";
    }
    void detailFallsBack() {
        QFETCH(QString, itemLine);
        QFETCH(QString, barcode);
        QFETCH(QString, plu);
        QFETCH(QString, detail);
        Json p = item(1, "x", 1, 1, "dona");
        // A key is written only for a non-empty text, so the last row tests absent keys, while the
        // lone space of the PLU row does reach the product.
        if (!barcode.isEmpty()) p["barcode"] = barcode.toStdString();
        if (!plu.isEmpty()) p["plu"] = plu.toStdString();
        QCOMPARE(cart_lines::detailText(itemLine, Product(p)), detail);
    }

    void detailFollowsTheShopType_data() {
        QTest::addColumn<QString>("shopType");
        QTest::addColumn<QString>("detail");
        QTest::newRow("gold: fineness, weight, size, stone") << "oltin" << QString("585 · 3.2 g · №17 · fianit");
        QTest::newRow("clothes: the size") << "kiyim" << i18n::t("sizeShort") + " 17";
        QTest::newRow("groceries: the barcode") << "oziq" << QString("4211704576488789");
    }
    // The product carries all the fields at once and only the shop type changes between rows, so
    // the detail has to be picked by the shop type and not by which fields happen to be filled.
    void detailFollowsTheShopType() {
        QFETCH(QString, shopType);
        QFETCH(QString, detail);
        // Set before the screen is built, so the tile's detail is made for this shop type from the
        // start.
        session::shopType = shopType;
        Json ring = item(301, "Uzuk", 3000000, 1, "dona");
        ring["proba"] = "585";
        ring["weight_g"] = 3.2;
        ring["size"] = "17";
        ring["stone"] = "fianit";
        ring["barcode"] = "4211704576488789";
        storeCarts({CartLine(Product(ring), 1)});
        LinesDesk d;
        QCOMPARE(d.sale->lineTile(301)->info()->detail(), detail);
        session::shopType.reset();
    }

    void longNamesTakeTwoLines() {
        Product p(item(1, "Shokoladli pechenye Alpen Gold yong'oqli katta qadoqda 300 gramm", 1, 1, "dona"));
        CartLineInfo info(p, QString());
        // At a width of 150 the name does not fit in two lines, so the second ends in the ellipsis
        // U+2026. At 2000 it fits in one, and no empty second line is added.
        const QStringList lines = info.nameLines(150);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(info.nameLines(2000).size(), 1);
    }

    // --- the result tiles -----------------------------------------------------------

    void stockColours_data() {
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("threshold");  // -1: none
        QTest::addColumn<QString>("tone");
        QTest::newRow("2, no threshold: warn") << 2.0 << -1.0 << "warn";
        // Without a threshold of its own a product counts as low up to and including 3; the next
        // row, 3.5, is already muted.
        QTest::newRow("3, no threshold: warn") << 3.0 << -1.0 << "warn";
        QTest::newRow("3.5, no threshold: muted") << 3.5 << -1.0 << "";
        // The product's threshold replaces the default of 3 instead of adding to it: 2 would be
        // low by default but is above 1.
        QTest::newRow("2, threshold 1: muted") << 2.0 << 1.0 << "";
        QTest::newRow("0: bad") << 0.0 << -1.0 << "bad";
        // -1 is under the threshold of 5 as well, but running out comes before running low, so the
        // colour is the bad one.
        QTest::newRow("below 0: bad") << -1.0 << 5.0 << "bad";
    }
    void stockColours() {
        QFETCH(double, stock);
        QFETCH(double, threshold);
        QFETCH(QString, tone);
        Json p = item(5, "Yog'", 30000, stock, "dona");
        // The -1 of the table means the key is left out, which is what brings the default limit
        // into play.
        if (threshold >= 0) p["low_stock_threshold"] = threshold;
        ResultTile tile{Product(p), QString(), [] {}};
        const AppTokens& t = tk(&tile);
        QCOMPARE(tile.stockColor(), tone.isEmpty() ? t.muted : t.tone(tone).strong);
        QCOMPARE(tile.stockText(), i18n::tx("Qoldiq", "Остаток") + ": " + units::qtyWithUnit(stock, "dona"));
    }

    void priceColumn_data() {
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("struck");
        // The expected price comes from narx::priceAfter(), so the row follows whatever rounding
        // the shop's prices use; the old price appears as the struck one.
        QTest::newRow("15 % off") << 15.0 << units::priceLabel("dona", std::nullopt, narx::priceAfter(8500, 15)) << units::priceLabel("dona", std::nullopt, 8500);
        QTest::newRow("no discount") << 0.0 << units::priceLabel("dona", std::nullopt, 8500) << "";
    }
    void priceColumn() {
        QFETCH(double, discount);
        QFETCH(QString, price);
        QFETCH(QString, struck);
        Json p = item(122, "Makaron", 8500, 40, "dona");
        p["discount_percent"] = discount;
        PriceCol col(Product(p), 17);
        QCOMPARE(col.texts().price, price);
        QCOMPARE(col.texts().struck, struck);
        // The discount flag and the struck price must agree: a column with nothing to strike out
        // is not discounted, even though the product carries a discount key of 0.
        QCOMPARE(col.discounted(), !struck.isEmpty());
    }

    // --- end to end -----------------------------------------------------------------

    void scanSearchTapAndStep() {
        support::ManualClock clock;
        // Both products are copied into the handlers below, so the replies do not lean on this
        // function's variables when a request comes in.
        const Json non = item(101, "Non", 4000, 60, "dona");
        Json guruch = item(104, "Guruch (lazer)", 18000, 2, "kg");
        // A stock of 2 lies under this threshold of 5, which gives the result tile its warning
        // colour further down.
        guruch["low_stock_threshold"] = 5;
        stub->on("GET", "/barcodes/lookup", [non](const support::RecordedRequest&) {
            return support::StubReply::json({{"code", "4780000100013"}, {"product", non}});
        });
        stub->on("GET", "/products", [guruch](const support::RecordedRequest&) {
            return support::StubReply::json(Json::array({guruch}));
        });
        Carts::clear();
        LinesDesk d;
        // Without an active window the keys would not reach the search field, so the test is
        // skipped rather than failed.
        if (!d.root.isActiveWindow()) QSKIP("the platform gives no active window");
        QLineEdit* field = d.sale->searchField();
        field->setFocus();
        QVERIFY(support::spinUntil([&] { return field->hasFocus(); }));

        support::wedgeScan("4780000100013");
        QVERIFY(support::spinUntil([&] { return d.lines().count(101); }));
        const auto looked = stub->requestsTo("GET", "/barcodes/lookup");
        // One lookup for the whole code, not one for each of its digits.
        QCOMPARE(int(looked.size()), 1);
        QVERIFY(looked[0].target.find("code=4780000100013") != std::string::npos);

        field->setFocus();
        typeByHand(field, "guruch");
        QVERIFY(support::spinUntil([&] { return d.root.findChild<ResultTile*>("kassaResult-104"); }, 3000));
        const auto searched = stub->requestsTo("GET", "/products");
        // Six typed letters led to a single search that carries the full word.
        QCOMPARE(int(searched.size()), 1);
        QVERIFY(searched[0].target.find("q=guruch") != std::string::npos);
        auto* result = d.root.findChild<ResultTile*>("kassaResult-104");
        QCOMPARE(result->stockColor(), tk(result).warnStrong);
        result->tap();
        QVERIFY(support::spinUntil([&] { return d.lines().count(104); }));
        QVERIFY(field->text().isEmpty());
        QVERIFY(d.sale->results().isEmpty());
        support::spinFor(20);
        // The tapped product is now the newest line, so it stands above the scanned one.
        QCOMPARE(d.shownOrder(), (QList<int64_t>{104, 101}));

        CartLineTile* rice = d.sale->lineTile(104);
        rice->plus()->tap();
        // The tap on the result added the rice with 1, and one step of half a kilogram makes it
        // 1.5.
        QCOMPARE(d.lines().at(104), 1.5);
        rice->plus()->tap();
        // The tap before this one reached the stock of 2; this third one would make 2.5 and is
        // refused, so 2.0 is what stays in the cart and in the box.
        rice->plus()->tap();
        QCOMPARE(d.lines().at(104), 2.0);
        QCOMPARE(rice->qtyBox()->text(), QString("2"));
        // The scanned bread has a quantity of 1, so one step down removes it and leaves the rice
        // alone.
        d.sale->lineTile(101)->minus()->tap();
        support::spinFor(20);
        QCOMPARE(d.shownOrder(), QList<int64_t>{104});
        // The steppers are the cart's own business: nothing more went to the service.
        QCOMPARE(int(stub->requestsTo("GET", "/barcodes/lookup").size()), 1);
        QCOMPARE(int(stub->requestsTo("GET", "/products").size()), 1);
        // Filling a cart only reads from the service: no request of another kind may appear, since
        // nothing has been sold yet.
        for (const auto& r : stub->requests()) QCOMPARE(QString::fromStdString(r.method), QString("GET"));
        // Copied at once, because active() points into the state load() returned, and that
        // temporary is gone at the end of the line.
        const Cart stored = *Carts::load().active();
        QCOMPARE(stored.lines.size(), 1);
        QCOMPARE(stored.lines[0].qty, 2.0);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it, as the next
// line does.
QTEST_MAIN(TstSaleLines)
#include "tst_sale_lines.moc"
