// The customer display: the card number's digits and its QR code read back
// by an independent decoder, the mode chosen at the start and by the mode
// buttons with what each shows, the change line by payment method, the unit
// price after the product's discount, the discount on the total card, the
// last-added row and strip after a scanner's code while the display is open,
// and Escape (other keys left to the desk).
#include "screens/pos/pos_customer_display.h"

#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/session.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/fonts.h"
#include "ui/qr_image.h"

#include "ui/anim/anim.h"
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "ui/perf.h"
#include "support/shown.h"
#include "support/pdf_read.h"
#include "support/service_fixture.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QtTest>

#include <memory>

namespace {

// A null card leaves the card_number key out of the shop altogether instead of storing a null. The
// rows with an empty card build their shop this way.
Json shop(const Json& card) {
    Json s = {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Akmal Karimov"}, {"shop_type", "oziq"}};
    if (!card.is_null()) s["card_number"] = card;
    return s;
}

// The discount is a percentage that travels with the product: a price of 10000 with 10 here is
// sold at 9000. The cart's own discount is a separate amount in so'm, set in storeCart.
Product product(int64_t id, const char* name, double price, double discount = 0, const char* unit = "dona") {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"discount_percent", discount}, {"unit", unit}});
}

// The active cart of the store: bread twice and rice by weight, with a discount.
void storeCart(int64_t discount) {
    // Before the discount the cart comes to 2 × 4000 + 1.5 × 18000 = 35 000, the amount the "pay"
    // rows expect. This writes the store and does not touch a live controller, so it has to run
    // before the PosController that should show the cart is built.
    CartState cs;
    Cart c(2001, 1);
    c.lines = {CartLine(product(101, "Non", 4000), 2), CartLine(product(104, "Guruch (lazer)", 18000, 0, "kg"), 1.5)};
    c.discount = discount;
    cs.carts = {c};
    cs.activeId = c.id;
    Carts::save(cs);
}

// The lines add up to the total, 2 × 21000 + 3000 = 45 000, and the 50 000 given leaves 5 000 of
// change. Only "cash" carries that change; the other methods keep the same given amount with a
// change of 0, so a change line worked out from the given amount would show up in their rows.
PosSaleResult sale(const QString& method) {
    PosSaleResult r;
    r.saleId = 5010;
    r.total = 45000;
    r.discount = 0;
    r.method = method;
    r.given = 50000;
    r.change = method == "cash" ? 5000 : 0;
    r.lines = {CartLine(product(107, "Choy Ahmad 100 g", 21000), 2), CartLine(product(102, "Sut 1 l", 3000), 1)};
    return r;
}

// Tests use the null result as the sign that a part is not on the screen, so looking up a wrong
// name reads the same as a hidden widget.
template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
    return support::visibleChild<T>(root, name);
}

// Sends a real press and release at the centre, so the widget's own mouse handling runs. The
// widget is used without a null check: the name looked up must exist and be visible.
void click(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// Reduces cart lines to their product names in order, enough to tell the stored cart from the sold
// lines.
QStringList names(const QList<CartLine>& lines) {
    QStringList out;
    for (const CartLine& l : lines) out << l.product.name();
    return out;
}

} // namespace

// Every test, and every data row, starts with a stub service, a stored cart and a controller built
// by init. A test then calls open to put a display on that controller, and reads the result partly
// from the display's state and partly from its visible widgets, so that the two are checked
// against each other.
class TestPosDisplay : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<PosController> ctl;
    // Counts the calls of the display's close callback. The same test object serves all the tests,
    // so init sets it back to zero.
    int closes = 0;

    // The display works on a bare pointer to the controller, so it must be gone before cleanup
    // resets ctl; the tests ensure this by keeping it in a local. Without a result it opens in
    // "pay" mode, with one in "thanks". The callback only counts, so the display lives on after
    // being closed.
    std::unique_ptr<PosCustomerDisplay> open(std::optional<PosSaleResult> result = std::nullopt, int width = 1280) {
        auto d = std::make_unique<PosCustomerDisplay>(ctl.get(), QStringLiteral("Dilnoza Yusupova"), result, [this] { ++closes; });
        d->resize(width, 800);
        d->show();
        return d;
    }

private slots:
    // The widths of the top bar's texts are those of the shop's own fonts.
    void initTestCase() { QVERIFY(fonts::loadBundled() > 0); }
    // The order matters: the service and its answers come first, then the shop and the cart, and
    // the controller last, since it is built on what is already stored. A test that wants another
    // cart has to build a new controller.
    void init() {
        QVERIFY(startHomeAndService());
        stub->onJson("GET", "/products", Json::array());
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        stub->onJson("GET", "/me/branches", {{"current_id", 1}, {"shops", Json::array()}});
        Session::updateShop(shop("8600 1234 5678 9012"));
        storeCart(0);
        ctl = std::make_unique<PosController>();
        closes = 0;
    }
    // A failed check returns from the test at once, skipping whatever the test would have put back
    // itself. The manual animation clock and lite mode are global, so they are undone here too, or
    // they would carry over into the next test.
    void cleanup() {
        anim::AnimClock::setManual(false);
        Perf::setLite(false);
        ctl.reset();
        clock_::reset();
        stopService(50);
    }

    // Only the digits count, whatever separates or precedes them. The rows pin the shortest
    // accepted length from both sides: 16 digits give a code, 15 give none. The 19-digit row shows
    // that a longer number is kept whole and not cut to 16.
    void cardDigits_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("qr");
        QTest::newRow("four groups with blanks") << "8600 1234 5678 9012" << "8600123456789012";
        QTest::newRow("dashes and a prefix") << "Uzcard: 8600-1234-5678-9012" << "8600123456789012";
        QTest::newRow("nineteen digits") << "9860 1234 5678 9012 345" << "9860123456789012345";
        QTest::newRow("fifteen digits: no code") << "8600 1234 5678 901" << "";
        QTest::newRow("none") << "" << "";
    }
    void cardDigits() {
        QFETCH(QString, card);
        QFETCH(QString, qr);
        // The shop is replaced before the display opens. An empty column becomes a null Json,
        // which makes shop leave the key out.
        Session::updateShop(shop(card.isEmpty() ? Json() : Json(card.toStdString())));
        auto d = open();
        QCOMPARE(d->state()->qrText(), qr);
        auto* image = named<QrImage>(d.get(), "posDisplayQr");
        // The code's widget must be present exactly when there is text for it, so an empty code
        // drawn on the screen would fail here.
        QCOMPARE(image != nullptr, !qr.isEmpty());
        // The payment hint shows with the code or without it.
        QVERIFY(named<PosLabel>(d.get(), "posDisplayScan"));
        if (image) {
            QCOMPARE(image->text(), qr);
            QCOMPARE(image->side(), PosCustomerDisplay::kQrSize);
        }
    }

    // Checks the picture and not the text given to it: the box is grabbed as drawn and read by a
    // decoder. The whole list of symbols is compared, so a second symbol or a failed read fails as
    // well as wrong digits.
    void qrReadsBackAsTheDigits() {
        auto d = open();
        QTest::qWait(20);
        auto* box = named<QWidget>(d.get(), "posDisplayQrBox");
        QVERIFY(box);
        // The box as the customer's camera sees it, the beam over the code included.
        QImage shot = box->grab().toImage();
        // The plain scaling repeats each pixel as a 2 × 2 block, so the decoder gets larger
        // modules with edges as sharp as before.
        shot = shot.scaled(shot.size() * 2);
        QCOMPARE(support::scanSymbols(shot), (QStringList{"QR-Code:8600123456789012"}));
    }

    void modes_data() {
        QTest::addColumn<QString>("method");  // "" no sale result
        QTest::addColumn<QString>("tap");     // the mode button tapped, "" none
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("qr");
        // The cart and the sale share no product and differ in their totals, 35 000 against 45
        // 000, so lines or an amount taken from the wrong one cannot pass.
        const QStringList cart{"Non", "Guruch (lazer)"};
        const QStringList sold{"Choy Ahmad 100 g", "Sut 1 l"};
        QTest::newRow("no sale: pay, the cart") << "" << "" << "pay" << cart << "35 000" << "" << true;
        QTest::newRow("cash sale: thanks with the change") << "cash" << "" << "thanks" << sold << "45 000"
                                                          << "Qaytim: 5 000 so'm" << false;
        QTest::newRow("card sale: no change") << "card" << "" << "thanks" << sold << "45 000" << "" << false;
        QTest::newRow("debt sale: no change") << "debt" << "" << "thanks" << sold << "45 000" << "" << false;
        QTest::newRow("mixed sale: no change") << "mixed" << "" << "thanks" << sold << "45 000" << "" << false;
        // Leaving "thanks" by the button turns from the finished sale back to the live cart,
        // although the display still holds the sale's result.
        QTest::newRow("a sale, then pay: the desk's cart and the code") << "cash" << "pay" << "pay" << cart << "35 000" << ""
                                                                        << true;
        // "thanks" without a sale has no sold lines to show, so it falls back to the cart. With no
        // payment made there is no change line.
        QTest::newRow("no sale, then thanks: the cart, no change") << "" << "thanks" << "thanks" << cart << "35 000" << ""
                                                                   << false;
    }
    // An empty tap checks the mode chosen at opening; otherwise the button is pressed first and
    // the same checks follow. The names come from the state and the row count from the drawn list,
    // so a list that was not refreshed after the switch is caught.
    void modes() {
        QFETCH(QString, method);
        QFETCH(QString, tap);
        QFETCH(QString, mode);
        QFETCH(QStringList, lines);
        QFETCH(QString, amount);
        QFETCH(QString, change);
        QFETCH(bool, qr);
        auto d = open(method.isEmpty() ? std::nullopt : std::optional<PosSaleResult>(sale(method)));
        if (!tap.isEmpty()) click(named(d.get(), "posDisplayMode-" + tap));
        QCOMPARE(d->state()->mode(), mode);
        QVERIFY(named(d.get(), "posDisplayMode-" + mode)->property("selected").toBool());
        QCOMPARE(names(d->state()->lines()), lines);
        QCOMPARE(d->lines()->rowCount(), int(lines.size()));
        QCOMPARE(d->amountText(), amount);
        auto* changeLabel = named<PosLabel>(d.get(), "posDisplayChange");
        // A missing label reads as an empty string, so rows without change pass only if the label
        // is gone, hidden or blank.
        QCOMPARE(changeLabel ? changeLabel->text() : QString(), change);
        QCOMPARE(named<QWidget>(d.get(), "posDisplayQr") != nullptr, qr);
        QCOMPARE(named<QWidget>(d.get(), "posDisplayThanks") != nullptr, mode == "thanks");
        // The last-added strip and the lit row belong to "pay" mode alone.
        QCOMPARE(named<QWidget>(d.get(), "posDisplayLast") != nullptr, mode == "pay");
        // Collects whether some row is lit, without saying which. In "pay" mode one must be lit
        // right after opening, before anything is scanned.
        bool anyLit = false;
        for (int r = 0; r < d->lines()->rowCount(); ++r) anyLit = anyLit || d->lines()->litAt(r);
        QCOMPARE(anyLit, mode == "pay");
    }

    // The mode switch's fill and its text move to the new mode over 180 ms,
    // the buttons staying the same; lite mode or the platform's request makes it a jump.
    void modeSwitchFillMoves_data() {
        QTest::addColumn<QString>("still");
        QTest::newRow("moving") << "";
        QTest::newRow("lite mode") << "lite";
        QTest::newRow("platform asks for stillness") << "platform";
    }
    // Both clocks are stopped before the tap, so the fill can be read at chosen moments. The
    // moving row is read at 0, 90 and 190 ms; the other two never advance the clock and must
    // already be at the end.
    void modeSwitchFillMoves() {
        QFETCH(QString, still);
        // The test keeps its own pointer to the appearance so that it can ask for reduced motion
        // after the display has opened. This also shows that the request is read at the time of
        // the tap.
        auto appearance = std::make_shared<platform::FixedAppearance>();
        platform::setAppearance(appearance);
        auto d = open();
        QCOMPARE(d->modeFill("pay"), 1.0);
        QCOMPARE(d->modeFill("thanks"), 0.0);
        PosTap* thanks = named<PosTap>(d.get(), "posDisplayMode-thanks");
        clock_::setManual(1'000'000, 1'000'000);
        anim::AnimClock::setManual(true);
        if (still == "lite") Perf::setLite(true);
        if (still == "platform") appearance->setReduceMotion(true);
        click(thanks);
        QCOMPARE(d->state()->mode(), QStringLiteral("thanks"));
        // Comparing pointers proves that the button was kept. A rebuilt button could show the
        // right state and still lose the running animation.
        QCOMPARE(named<PosTap>(d.get(), "posDisplayMode-thanks"), thanks);
        QVERIFY(thanks->property("selected").toBool());
        QVERIFY(!named(d.get(), "posDisplayMode-pay")->property("selected").toBool());
        if (still.isEmpty()) {
            QCOMPARE(d->modeFill("thanks"), 0.0);
            // 90 ms is half of the 180 ms move. The range from 0.3 to 0.7 leaves room for an
            // easing curve, while still ruling out a jump or a fill that has not started.
            anim::AnimClock::advance(90);
            QVERIFY(d->modeFill("thanks") > 0.3 && d->modeFill("thanks") < 0.7);
            QVERIFY(d->modeFill("pay") > 0.3 && d->modeFill("pay") < 0.7);
            // This brings the total to 190 ms, just past the end, so the fills must be exactly 1
            // and 0 below.
            anim::AnimClock::advance(100);
        }
        QCOMPARE(d->modeFill("thanks"), 1.0);
        QCOMPARE(d->modeFill("pay"), 0.0);
        anim::AnimClock::setManual(false);
        Perf::setLite(false);
        // The appearance is global and cleanup does not replace it, so a fresh one without the
        // request goes in here.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
    }

    // The seller is opened as "Dilnoza Yusupova", but the customer reads only the first name.
    void registerAndShop() {
        auto d = open();
        QCOMPARE(named<PosLabel>(d.get(), "posDisplayRegister")->text(), QStringLiteral("Kassa 1 · Sotuvchi Dilnoza"));
        QCOMPARE(named<PosLabel>(d.get(), "posDisplayShop")->text(), QStringLiteral("Baraka do'koni"));
        // The second display is opened after the session is emptied. Its shop label must still
        // exist, being read without a null check, and hold no text.
        Session::reset();
        auto none = open();
        // No shop: no name and no code.
        QCOMPARE(named<PosLabel>(none.get(), "posDisplayShop")->text(), QString());
        QVERIFY(!named<QWidget>(none.get(), "posDisplayQr"));
    }

    // Beside the mode switch and the close button the shop's name and the
    // register line show whole in a narrow window too, stepping down in size
    // there before anything is cut; a wide window keeps their own sizes.
    void topBarTextsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<QString>("registerText");
        QTest::addColumn<bool>("whole");
        const QString baraka = QStringLiteral("Baraka do'koni");
        const QString uz = QStringLiteral("Kassa 1 · Sotuvchi Dilnoza");
        const QString ru = QStringLiteral("Касса 1 · Продавец Dilnoza");
        const QString cyrl = QStringLiteral("Касса 1 · Сотувчи Dilnoza");
        // Each language is tried at each width because the register line differs in length and
        // script between them, while the shop's name stays the same.
        for (const int w : {900, 1000, 1280}) {
            const QByteArray at = QByteArray::number(w) + " px, ";
            QTest::newRow(at + "uz") << w << "uz" << baraka << uz << true;
            QTest::newRow(at + "ru") << w << "ru" << baraka << ru << true;
            QTest::newRow(at + "uz_cyrl") << w << "uz_cyrl" << baraka << cyrl << true;
        }
        // A name longer than any step can hold is cut at the smallest size, not below it.
        QTest::newRow("900 px, a long name") << 900 << "ru" << QStringLiteral("Baraka do'koni — Chilonzor 9-mavze filiali")
                                             << ru << false;
    }
    void topBarTextsWhole() {
        QFETCH(int, width);
        QFETCH(QString, lang);
        QFETCH(QString, shopName);
        QFETCH(QString, registerText);
        QFETCH(bool, whole);
        // The shop's own language is the one taken.
        Json s = shop("8600 1234 5678 9012");
        // The name and language are written over the usual shop before the display opens, so its
        // texts are made in that language from the start.
        s["name"] = shopName.toStdString();
        s["language"] = lang.toStdString();
        Session::updateShop(s);
        auto d = open(std::nullopt, width);
        auto* name = named<PosLabel>(d.get(), "posDisplayShop");
        auto* reg = named<PosLabel>(d.get(), "posDisplayRegister");
        // Both labels are checked for the full text first. Cutting is a matter of drawing only, so
        // text keeps the whole string and shownLines tells what the customer really sees.
        QVERIFY(name && reg);
        QCOMPARE(name->text(), shopName);
        QCOMPARE(reg->text(), registerText);
        // The narrow arrangement is taken after the first layout; wait for the payment column's width.
        auto* pay = named<QWidget>(d.get(), "posDisplayPay");
        // The payment column's width tells which arrangement is in force. Reading the labels
        // before it settles would measure the texts in the wrong layout.
        const int payWidth = width < PosCustomerDisplay::kCompactBelow ? PosCustomerDisplay::kCompactPayWidth
                                                                        : PosCustomerDisplay::kPayWidth;
        QVERIFY(support::spinUntil([&] { return pay->width() == payWidth; }));
        QTRY_COMPARE(reg->shownLines(), QStringList{registerText});
        if (whole) {
            QTRY_COMPARE(name->shownLines(), QStringList{shopName});
        } else {
            // value(0) gives an empty string while nothing has been laid out, so the check simply
            // retries. The character is the ellipsis; together with the smallest size below, it
            // shows that shrinking was used up before the cut.
            QTRY_VERIFY(name->shownLines().value(0).endsWith(QChar(0x2026)));
            QCOMPARE(name->shownSize(), PosCustomerDisplay::kShopSmallest);
        }
        // In a wide window there is nothing to shrink for, so the sizes must be exactly the full
        // ones.
        if (width >= PosCustomerDisplay::kCompactBelow) {
            QCOMPARE(name->shownSize(), 22);
            QCOMPARE(reg->shownSize(), 15);
        }
        // Nothing of the bar is pushed out of the window.
        auto* close = named<QWidget>(d.get(), "posDisplayClose");
        // Maps the close button's right edge into the display's coordinates: if the texts claimed
        // too much room, it would land beyond the window's width.
        QVERIFY(close->mapTo(d.get(), QPoint(close->width(), 0)).x() <= width);
    }

    void texts_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discountPercent");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("qtyText");
        QTest::addColumn<QString>("sum");
        QTest::newRow("whole pieces") << 4000.0 << 0.0 << "dona" << 2.0 << "4 000 so'm / dona" << "2 dona" << "8 000";
        // 10000 less 10 percent is 9000, and three of them make 27 000. The customer sees the
        // reduced unit price, so price times quantity agrees with the sum.
        QTest::newRow("after the product's discount") << 10000.0 << 10.0 << "dona" << 3.0 << "9 000 so'm / dona" << "3 dona"
                                                      << "27 000";
        // 14001 × 0.5 is 7000.5, which shows as 7 001.
        QTest::newRow("by weight, a half rounds up") << 14001.0 << 0.0 << "kg" << 0.5 << "14 001 so'm / kg" << "0.5 kg"
                                                     << "7 001";
        // A returned line has a negative quantity: the unit price stays positive, and the minus
        // appears in the quantity and the sum.
        QTest::newRow("a returned line") << 4000.0 << 0.0 << "dona" << -1.0 << "4 000 so'm / dona" << "-1 dona" << "-4 000";
    }
    void texts() {
        QFETCH(double, price);
        QFETCH(double, discountPercent);
        QFETCH(QString, unit);
        QFETCH(double, qty);
        QFETCH(QString, unitPrice);
        QFETCH(QString, qtyText);
        QFETCH(QString, sum);
        // The temporary byte array lives until the end of this declaration, long enough for
        // product to read the unit from it.
        const CartLine line(product(1, "X", price, discountPercent, unit.toUtf8().constData()), qty);
        QCOMPARE(PosCustomerDisplayState::unitPriceText(line.product), unitPrice);
        QCOMPARE(PosCustomerDisplayState::qtyText(line), qtyText);
        QCOMPARE(PosCustomerDisplayState::sumText(line), sum);
        // The cart panel's line sums follow the same rule.
        QCOMPARE(i18n::group(double(pos_kassa::jsRoundLine(line))), sum);
    }

    void discountOnTheTotalCard_data() {
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        // The cart is 35 000 before the discount. The amount shows what is left, 35 000 − 5 000 =
        // 30 000, and the discount is named beside the currency. A zero discount leaves just the
        // currency, and 1 so'm is already enough to name it.
        QTest::newRow("none") << qint64(0) << "35 000" << "so'm";
        QTest::newRow("5 000 off") << qint64(5000) << "30 000" << "so'm · chegirma 5 000";
        QTest::newRow("1 so'm off shows") << qint64(1) << "34 999" << "so'm · chegirma 1";
    }
    void discountOnTheTotalCard() {
        QFETCH(qint64, discount);
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        // The controller from init was built on the undiscounted cart. It is dropped, the cart is
        // stored again and a new controller is built to take it up.
        ctl.reset();
        storeCart(discount);
        ctl = std::make_unique<PosController>();
        auto d = open();
        QCOMPARE(d->amountText(), amount);
        QCOMPARE(named<PosLabel>(d.get(), "posDisplayCurrency")->text(), currency);
        // The line sums stay before the discount.
        QStringList sums;
        // The cart's discount is not spread over the lines: 8 000 and 27 000 still add up to 35
        // 000 in every row.
        for (const CartLine& l : d->state()->lines()) sums << PosCustomerDisplayState::sumText(l);
        QCOMPARE(sums, (QStringList{"8 000", "27 000"}));
    }

    // Runs the whole path: keys typed into the shell, the lookup answered by the stub, the product
    // added to the cart and the open display updated. The scanned price of 14 000 brings 35 000 up
    // to 49 000.
    void lastAddedAfterAWedgeScanWhileOpen() {
        const QString code = QStringLiteral("4780000000017");
        stub->onJson("GET", "/barcodes/lookup",
                     {{"code", code.toStdString()},
                      {"product", {{"id", 103}, {"name", "Coca-Cola 1.5 l"}, {"sell_price", 14000}, {"stock", 20}, {"unit", "dona"}}}});
        PosShell shell;
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.state()->go(PosTab::display);
        auto* d = named<PosCustomerDisplay>(&shell, "posCustomerDisplay");
        QVERIFY(d);
        // The display has to hold the focus first, so the scan tests that its keys still reach the
        // desk from there.
        QTRY_VERIFY(d->hasFocus());
        const QString before = d->amountText();
        // The clock is under manual control while the code is typed, so the time read between keys
        // does not depend on the machine's speed. It goes back to real time before the wait for
        // the lookup.
        clock_::setManual(1'000'000, 1'000'000);
        shell.activateWindow();
        support::wedgeScan(code);
        clock_::reset();
        // The lookup answers later, through the event loop; the third row is the sign that the
        // product has arrived.
        QVERIFY(support::spinUntil([&] { return d->lines()->rowCount() == 3; }, 3000));
        // The same display, redrawn in place: its mode and focus stay.
        QCOMPARE(named<PosCustomerDisplay>(&shell, "posCustomerDisplay"), d);
        QCOMPARE(d->lines()->at(2)->product.name(), QStringLiteral("Coca-Cola 1.5 l"));
        QVERIFY(d->lines()->litAt(2));
        QVERIFY(!d->lines()->litAt(0));
        QCOMPARE(named<PosLabel>(d, "posDisplayLastText")->text(), QStringLiteral("Oxirgi qo'shilgan: Coca-Cola 1.5 l × 1"));
        QCOMPARE(d->amountText(), QStringLiteral("49 000"));
        QVERIFY(d->amountText() != before);
        // The pop animation must have been started by the new row, unless motion is reduced, when
        // it is allowed not to run.
        QVERIFY(d->pop()->running() || anim::reduceMotion(d));
    }

    void escapeCloses() {
        auto d = open();
        QTRY_VERIFY(d->hasFocus());
        // The event is built by hand and sent directly so that its accepted flag can be read
        // afterwards, which keyClick does not offer.
        QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(d.get(), &digit);
        // Other keys are left to the window (the desk's scanner reads them).
        QVERIFY(!digit.isAccepted());
        QCOMPARE(closes, 0);
        QTest::keyClick(d.get(), Qt::Key_Escape);
        QCOMPARE(closes, 1);
        // The button uses the same callback as Escape, so the count goes from 1 to 2.
        click(named(d.get(), "posDisplayClose"));
        QCOMPARE(closes, 2);
    }
};

QTEST_MAIN(TestPosDisplay)
#include "tst_pos_display.moc"
