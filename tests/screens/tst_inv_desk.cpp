// The desk stock table's and the transfer picking's rules over small
// fixtures: the row status per shop profile, the quick-edit panel's level,
// markup, stepping and save bodies, the sendable quantities and every pick
// step per unit, the lines, the limit, and the rounding to grams.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/perms.h"
#include "core/transfer_util.h"
#include "core/units.h"
#include "screens/inventory/inv_derive.h"
#include "screens/inventory/inv_panel.h"
#include "screens/inventory/inv_pick.h"

#include "support/fixtures.h"

#include <QtTest>

namespace {

// 2025-03-02 12:00 UTC.
constexpr int64_t kDeskNoon = 1'740'916'800'000LL;

// Rows state just the keys under test. An id of 7 and the name "Guruch" are added when the fixture
// lacks them, and a given id or name is kept, which the picking tests need to tell products apart.
Product deskProduct(Json p) {
    if (!p.contains("id")) p["id"] = 7;
    if (!p.contains("name")) p["name"] = "Guruch";
    return Product(std::move(p));
}

// Text that does not parse gives an empty object, so a mistyped fixture shows up as a product
// without stock rather than as a parse error.
Json deskParse(const QByteArray& text) {
    auto v = json::parse(QString::fromUtf8(text));
    return v ? *v : Json::object();
}

// Bodies are compared as dumped text, which makes key order and number form part of the check: 4
// and 4.0 are different results here.
QString deskDump(const Json& j) { return QString::fromStdString(j.dump()); }

// Picks are set in the order listed, and theLimitAndTheLines depends on that order. An empty
// string still makes an entry: the product is picked with no quantity typed yet.
inv_pick::PickMap mapOf(std::initializer_list<std::pair<int64_t, const char*>> entries) {
    inv_pick::PickMap m;
    for (const auto& e : entries) m.set(e.first, QString::fromUtf8(e.second));
    return m;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init and cleanup around each run.
class TstInvDesk : public QObject {
    Q_OBJECT

private slots:
    // The expiry rows count days from the current time, so the clock is pinned to noon of 2 March
    // 2025. Moving that moment changes the day counts expected in rowStatus_data.
    void init() {
        support::resetAll();
        clock_::setManual(kDeskNoon, 1'000'000);
    }
    // Qt Test calls this after a failed check too, so the manual clock does not outlive the test
    // that set it.
    void cleanup() { clock_::reset(); }

    // --- the table's row status -----------------------------------------------------------------

    void rowStatus_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("tone");  // "" = no status
        QTest::addColumn<QString>("text");
        // Expiry is one day off and would warn by itself, but the stock check comes first and its
        // "bad" status wins.
        QTest::newRow("out beats expiry and low") << "oziq" << QByteArray(R"({"stock": 0, "expiry_date": "2025-03-03"})")
                                                  << "bad" << "Tugagan";
        QTest::newRow("negative") << "oziq" << QByteArray(R"({"stock": -3})") << "bad" << "Tugagan";
        // A missing stock key reads as zero, so the product counts as sold out rather than as
        // unknown.
        QTest::newRow("no stock key") << "oziq" << QByteArray(R"({})") << "bad" << "Tugagan";
        // The date lies 30 hours before the pinned noon and is reported as one day passed. A
        // passed date is "bad", while a near one is "warn".
        QTest::newRow("expired a day ago") << "oziq" << QByteArray(R"({"stock": 50, "expiry_date": "2025-03-01T06:00:00Z"})")
                                           << "bad" << "Muddati: 1 kun o'tdi";
        // This moment is already an hour in the past, yet the same day still counts as 0 days left
        // and warns instead of showing as expired.
        QTest::newRow("expires today") << "oziq" << QByteArray(R"({"stock": 50, "expiry_date": "2025-03-02T11:00:00Z"})")
                                       << "warn" << "Muddati: 0 kun qoldi";
        // Seven days is the last distance that warns. The next two rows stand at eight days, where
        // expiry is silent and the low-stock rule decides.
        QTest::newRow("seven days") << "oziq" << QByteArray(R"({"stock": 50, "expiry_date": "2025-03-09"})") << "warn"
                                    << "Muddati: 7 kun qoldi";
        // The product has no threshold of its own, so the profile's default of 5 applies: a stock
        // of 5 is low, and 6 in the next row is not.
        QTest::newRow("eight days, low") << "oziq" << QByteArray(R"({"stock": 5, "expiry_date": "2025-03-10"})") << "warn"
                                         << "Kam qolgan";
        QTest::newRow("eight days, enough") << "oziq" << QByteArray(R"({"stock": 6, "expiry_date": "2025-03-10"})") << ""
                                            << "";
        // A product's own threshold replaces the default, and the limit is inclusive: 12 against
        // 12 warns, 13 does not.
        QTest::newRow("at its own threshold") << "oziq" << QByteArray(R"({"stock": 12, "low_stock_threshold": 12})")
                                              << "warn" << "Kam qolgan";
        QTest::newRow("one above it") << "oziq" << QByteArray(R"({"stock": 13, "low_stock_threshold": 12})") << "" << "";
        // The date passed a month ago, but this profile ignores expiry, and 50 is well above the
        // low limit, so no status remains.
        QTest::newRow("no expiry in this profile") << "xoztovar"
                                                   << QByteArray(R"({"stock": 50, "expiry_date": "2025-02-01"})") << ""
                                                   << "";
        // One piece in stock is the normal state for this profile and gives no warning. Zero still
        // gives the sold-out status, as the next row checks.
        QTest::newRow("single pieces are never low") << "telefon" << QByteArray(R"({"stock": 1})") << "" << "";
        QTest::newRow("single piece sold") << "telefon" << QByteArray(R"({"stock": 0})") << "bad" << "Tugagan";
    }
    void rowStatus() {
        QFETCH(QString, type);
        QFETCH(QByteArray, product);
        QFETCH(QString, tone);
        QFETCH(QString, text);
        const InvShop shop = InvShop::forType(type, false, false);
        const QList<InvItem> items = invItems({deskProduct(deskParse(product))}, shop);
        const auto st = inv_rules::status(items[0], shop, clock_::nowMs());
        if (tone.isEmpty()) {
            // The failure message reads the status text only if there is a status, because in the
            // passing case there is nothing to dereference.
            QVERIFY2(!st, st ? qPrintable(st->text) : "");
            return;
        }
        // QVERIFY returns from the test on failure, so the dereferences below are reached only
        // with a status present.
        QVERIFY(st);
        QCOMPARE(st->tone, tone);
        QCOMPARE(st->text, text);
    }

    // --- the quick-edit panel's rules -------------------------------------------------------------

    void panelLevelMarkupAndStep() {
        using inv_panel::level;
        // Full at twice the limit; the tone follows the limit.
        QCOMPARE(level(10, 5).fill, 1.0);
        QCOMPARE(level(10, 5).tone, QStringLiteral("ok"));
        // The fill is stock over twice the limit, here 5 / 10 = 0.5. Stock equal to the limit
        // already warns, in line with the inclusive limit of the row status.
        QCOMPARE(level(5, 5).fill, 0.5);
        QCOMPARE(level(5, 5).tone, QStringLiteral("warn"));
        QCOMPARE(level(0, 5).fill, 0.0);
        QCOMPARE(level(0, 5).tone, QStringLiteral("bad"));
        // 30 / 10 would be 3, so the fill is capped at 1.
        QCOMPARE(level(30, 5).fill, 1.0);
        // Without a limit: full or empty.
        QCOMPARE(level(0.2, 0).fill, 1.0);
        QCOMPARE(level(0.2, 0).tone, QStringLiteral("ok"));
        QCOMPARE(level(0, 0).fill, 0.0);

        // With a cost of zero there is no base for a percentage, so the result is empty instead of
        // a number. Callers must test it before dereferencing.
        QVERIFY(!inv_panel::markupPercent(0, 5000));
        QCOMPARE(*inv_panel::markupPercent(1, 0), int64_t(-100));
        // The markup is taken on the cost, not on the price: (10000 - 8000) / 8000 = 25%.
        QCOMPARE(*inv_panel::markupPercent(8000, 10000), int64_t(25));
        QCOMPARE(*inv_panel::markupPercent(10000, 9000), int64_t(-10));
        QCOMPARE(*inv_panel::markupPercent(200, 201), int64_t(1));  // 0.5 rounds away from zero
        // The exact value is -0.5%, which goes to -1. Halves here move away from zero on both
        // sides, unlike the gram rounding tested further down.
        QCOMPARE(*inv_panel::markupPercent(200, 199), int64_t(-1));
        // Zero carries a plus sign in the percentage but none in the sum.
        QCOMPARE(inv_panel::markupText(0, 0), QStringLiteral("+0% · 0 so'm"));
        QCOMPARE(inv_panel::markupText(-10, -1000), QStringLiteral("-10% · -1 000 so'm"));
        I18n::setLang(QStringLiteral("ru"));
        QCOMPARE(inv_panel::markupText(25, 2000), QStringLiteral("+25% · 2 000 сум"));
        I18n::setLang(QStringLiteral("uz_cyrl"));
        QCOMPARE(inv_panel::markupText(25, 2000), QStringLiteral("+25% · 2 000 сўм"));
        // The language is global state that outlasts the calls above, so it is set back to the one
        // whose words the other tests expect.
        I18n::setLang(QStringLiteral("uz"));

        QCOMPARE(inv_panel::stepped(0, -1), 0.0);
        // Stepping down stops at zero: 0.4 - 1 gives 0, not -0.6.
        QCOMPARE(inv_panel::stepped(0.4, -1), 0.0);
        QCOMPARE(inv_panel::stepped(0, +1), 1.0);
        // A step adds a whole unit and keeps the fraction instead of snapping to a whole number.
        QCOMPARE(inv_panel::stepped(2.5, +1), 3.5);
        // A basis of 500 g shows the price of 500 g, rounded half up.
        const PriceBasis half = units::basisOf("kg", 0.5);
        // The price is held per kilogram, so half of 12001 is 6000.5, shown as 6 001.
        QCOMPARE(inv_panel::priceText(12001, half), QStringLiteral("6 001"));
    }

    void panelBodies_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("product");
        // The columns from name to stock are the texts as typed in the panel, and stock0 is the
        // stock field's text before editing. priceEdit and costView are the user's rights.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("stock0");
        QTest::addColumn<bool>("priceEdit");
        QTest::addColumn<bool>("costView");
        QTest::addColumn<QByteArray>("body");  // "" = nothing is sent
        const QByteArray rice = R"({"unit": "kg", "stock": 4.125, "discount_percent": 5, "supplier_id": 3})";
        // The stock text equals its starting text, so neither stock nor stock_before is in the
        // body. The name is sent trimmed.
        QTest::newRow("unchanged stock sends no stock") << "oziq" << rice << " Guruch " << "15 000" << "18 000" << "4.125"
            << "4.125" << true << true
            << QByteArray(R"({"name":"Guruch","sell_price":18000,"discount_percent":5.0,"cost_price":15000,"unit":"kg","price_qty":1.0,"low_stock_threshold":5.0,"supplier_id":3})");
        // The comparison is between texts, not numbers: "4.1250" differs from "4.125", so the
        // stock counts as edited and both keys are sent although the value is the same.
        QTest::newRow("retyped in another form") << "oziq" << rice << "Guruch" << "15 000" << "18 000" << "4.1250"
            << "4.125" << true << true
            << QByteArray(R"({"name":"Guruch","sell_price":18000,"discount_percent":5.0,"cost_price":15000,"unit":"kg","price_qty":1.0,"stock":4.125,"stock_before":4.125,"low_stock_threshold":5.0,"supplier_id":3})");
        // Without the right to edit prices, the sell price, the discount and the cost are all left
        // out, even though the user may see the cost. The edited stock still goes out with the old
        // one beside it.
        QTest::newRow("no price rights") << "oziq" << QByteArray(R"({"stock": 3, "low_stock_threshold": 2})") << "Non"
            << "3 000" << "4 000" << "4" << "3" << false << true
            << QByteArray(R"({"name":"Non","unit":"dona","price_qty":1.0,"stock":4,"stock_before":3.0,"low_stock_threshold":2.0,"supplier_id":null})");
        // A user who cannot see the cost sends no cost_price, while the sell price and discount
        // stay in the body.
        QTest::newRow("no cost view") << "oziq" << QByteArray(R"({"stock": 3})") << "Non" << "3 000" << "4 000" << "3"
            << "3" << true << false
            << QByteArray(R"({"name":"Non","sell_price":4000,"discount_percent":0.0,"unit":"dona","price_qty":1.0,"low_stock_threshold":5.0,"supplier_id":null})");
        // Typed prices are for 500 g but are sent per kilogram, so they are divided by 0.5: 49 000
        // becomes 98000 and 40 001 becomes 80002.
        QTest::newRow("basis of 500 g") << "oziq" << QByteArray(R"({"unit": "kg", "price_qty": 0.5, "stock": 2})")
            << "Pishloq" << "40 001" << "49 000" << "2" << "2" << true << true
            << QByteArray(R"({"name":"Pishloq","sell_price":98000,"discount_percent":0.0,"cost_price":80002,"unit":"kg","price_qty":0.5,"low_stock_threshold":5.0,"supplier_id":null})");
        // The gold profile adds four keys. With nothing stored, the fineness falls back to "585",
        // the weight to null, and stone and size to empty texts. Its default low-stock limit is 0.
        QTest::newRow("gold without a fineness") << "oltin" << QByteArray(R"({"stock": 1})") << "Uzuk" << "0"
            << "5 000 000" << "1" << "1" << true << true
            << QByteArray(R"({"name":"Uzuk","sell_price":5000000,"discount_percent":0.0,"cost_price":0,"unit":"dona","price_qty":1.0,"low_stock_threshold":0.0,"supplier_id":null,"proba":"585","weight_g":null,"stone":"","size":""})");
        // Stored values pass through unchanged instead of being replaced by the defaults of the
        // row above.
        QTest::newRow("gold keeps its stored keys") << "oltin"
            << QByteArray(R"({"stock": 1, "proba": "750", "weight_g": 3.2, "stone": "yoqut", "size": "17"})") << "Uzuk"
            << "0" << "5 000 000" << "1" << "1" << false << true
            << QByteArray(R"({"name":"Uzuk","unit":"dona","price_qty":1.0,"low_stock_threshold":0.0,"supplier_id":null,"proba":"750","weight_g":3.2,"stone":"yoqut","size":"17"})");
        // This profile adds the size but none of the other gold keys, and its default low-stock
        // limit is 2.
        QTest::newRow("clothes carry the size") << "kiyim" << QByteArray(R"({"stock": 4})") << "Ko‘ylak" << "0" << "0"
            << "4" << "4" << false << false
            << QByteArray(R"({"name":"Ko‘ylak","unit":"dona","price_qty":1.0,"low_stock_threshold":2.0,"supplier_id":null,"size":""})");
        // The name is blank once trimmed, and that blocks the whole save, even with full rights
        // and a changed stock.
        QTest::newRow("an empty name sends nothing") << "oziq" << QByteArray(R"({"stock": 1})") << "   " << "1" << "1"
            << "2" << "1" << true << true << QByteArray();
    }
    void panelBodies() {
        QFETCH(QString, type);
        QFETCH(QByteArray, product);
        QFETCH(QString, name);
        QFETCH(QString, cost);
        QFETCH(QString, sell);
        QFETCH(QString, stock);
        QFETCH(QString, stock0);
        QFETCH(bool, priceEdit);
        QFETCH(bool, costView);
        QFETCH(QByteArray, body);
        const Product p = deskProduct(deskParse(product));
        const PriceBasis basis = units::basisOf(p.s("unit", "dona"), p.priceQty());
        // The last argument is the reverse of costView, which keeps the shop profile and the
        // rights passed to saveBody in agreement.
        const InvShop shop = InvShop::forType(type, false, !costView);
        const auto got = inv_panel::saveBody(p, basis, {name, cost, sell, stock}, stock0, p.stock(),
                                             {priceEdit, costView}, shop);
        // An empty body column means that saveBody must return nothing at all, not an empty
        // object.
        if (body.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(deskDump(*got), QString::fromUtf8(body));
    }

    // --- picking --------------------------------------------------------------------------------

    void rounding_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("want");
        QTest::newRow("2.0006") << 2.0006 << 2.001;
        QTest::newRow("0.0015") << 0.0015 << 0.002;
        QTest::newRow("12.3456") << 12.3456 << 12.346;
        QTest::newRow("-2.0006") << -2.0006 << -2.001;
        // Halves go upwards, not away from zero: -1234.5 thousandths becomes -1234, while 1.5
        // thousandths in an earlier row becomes 2.
        QTest::newRow("-1.2345") << -1.2345 << -1.234;
        QTest::newRow("-0.0004") << -0.0004 << 0.0;
        QTest::newRow("-0.0005") << -0.0005 << 0.0;
        // The sum is slightly more than 0.3 as a double, and the rounding has to remove that
        // residue.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 0.3;
        QTest::newRow("1e-9") << 1e-9 << 0.0;
        QTest::newRow("1.0005") << 1.0005 << 1.001;
        QTest::newRow("0.9995") << 0.9995 << 1.0;
        // 0.5005 has no exact double, and the expected 0.5 means it lands below the half. Changing
        // how r3 scales its input can flip this row.
        QTest::newRow("0.5005 by its double") << 0.5005 << 0.5;
        QTest::newRow("2.5 stays") << 2.5 << 2.5;
    }
    void rounding() {
        QFETCH(double, x);
        QFETCH(double, want);
        const double got = transfer_util::r3(x);
        // This comparison treats -0 and 0 as equal, so the sign bit needs its own check below. The
        // rows with small negative inputs are the ones that could produce a negative zero.
        QCOMPARE(got, want);
        QVERIFY(!std::signbit(got) || got != 0);  // no "-0"
    }

    void sendable_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("want");
        QTest::newRow("kg to grams") << "kg" << 2.3456 << 2.346;
        // A plain floor would give 4 here. A count this close to a whole number is taken as that
        // number, while 4.99 in the next row is cut to 4.
        QTest::newRow("pieces nearly whole") << "dona" << 4.9999999999 << 5.0;
        QTest::newRow("pieces floored") << "dona" << 4.99 << 4.0;
        // Negative stock offers nothing to send; the result never drops below zero in either unit.
        QTest::newRow("negative") << "kg" << -1.5 << 0.0;
        QTest::newRow("negative pieces") << "dona" << -3.0 << 0.0;
        QTest::newRow("below a piece") << "dona" << 0.5 << 0.0;
    }
    void sendable() {
        QFETCH(QString, unit);
        QFETCH(double, stock);
        QFETCH(double, want);
        QCOMPARE(inv_pick::maxSendable(deskProduct({{"unit", unit.toStdString()}, {"stock", stock}})), want);
    }

    // One step of a product from a picked text (null: not picked) to the text after it (null: unpicked).
    void pickSteps_data() {
        QTest::addColumn<QString>("op");  // toggle, plus, minus, type:<text>, blur, add:<amount>
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("outcome");
        const int changed = int(inv_pick::Outcome::Changed), same = int(inv_pick::Outcome::Unchanged),
                  max = int(inv_pick::Outcome::MaxReached);
        // A null string stands for "not picked", whereas an empty one stands for "picked, with no
        // quantity typed". Rows must not swap the two.
        const QString none;
        QTest::newRow("tick pieces") << "toggle" << "dona" << 7.0 << none << "1" << changed;
        // Ticking proposes 1 unit, or the whole stock if there is less, so 0.4 kg gives 0.4.
        QTest::newRow("tick below a kilogram") << "toggle" << "kg" << 0.4 << none << "0.4" << changed;
        QTest::newRow("tick nothing to send") << "toggle" << "dona" << 0.0 << none << none << same;
        QTest::newRow("untick") << "toggle" << "kg" << 5.0 << "2.5" << none << changed;
        QTest::newRow("untick an empty text") << "toggle" << "kg" << 5.0 << "" << none << changed;
        // 1.5 + 1 = 2.5 is cut to the stock of 2 and still counts as a change. MaxReached is kept
        // for a plus that cannot add anything, as in the next row.
        QTest::newRow("plus up to the stock") << "plus" << "kg" << 2.0 << "1.5" << "2" << changed;
        QTest::newRow("plus at the stock") << "plus" << "kg" << 2.0 << "2" << "2" << max;
        QTest::newRow("plus picks") << "plus" << "dona" << 3.0 << none << "1" << changed;
        QTest::newRow("plus on an empty text") << "plus" << "dona" << 3.0 << "" << "1" << changed;
        // Plus does not correct a typed quantity above the stock: the 9 stays and the limit is
        // reported. Cutting it down is left to blur.
        QTest::newRow("plus on a typed excess") << "plus" << "dona" << 3.0 << "9" << "9" << max;
        QTest::newRow("scale 0.75 kg") << "add:0.75" << "kg" << 5.0 << none << "0.75" << changed;
        // Pieces go in whole numbers, so 0.75 comes to none, and the product is not picked with a
        // zero quantity.
        QTest::newRow("scale 0.75 on pieces adds nothing") << "add:0.75" << "dona" << 5.0 << none << none << same;
        QTest::newRow("minus 1.5") << "minus" << "kg" << 5.0 << "1.5" << "0.5" << changed;
        // 0.5 - 1 falls below zero, and a result of zero or less removes the pick. The next row
        // reaches exactly zero with the same effect.
        QTest::newRow("minus 0.5 unticks") << "minus" << "kg" << 5.0 << "0.5" << none << changed;
        QTest::newRow("minus 1 unticks") << "minus" << "dona" << 5.0 << "1" << none << changed;
        QTest::newRow("minus empty unticks") << "minus" << "dona" << 5.0 << "" << none << changed;
        // Typing stores the text nearly as entered, so the field does not change under the cursor.
        // The comma turns into a point only on blur.
        QTest::newRow("typing keeps a comma") << "type:1,5" << "kg" << 5.0 << "1" << "1,5" << changed;
        QTest::newRow("typing drops letters") << "type:1a2-" << "dona" << 5.0 << "1" << "12" << changed;
        QTest::newRow("typing is unbounded") << "type:99" << "dona" << 5.0 << "1" << "99" << changed;
        // Clearing the field while typing keeps the pick, so that a new number can be entered.
        // Leaving it empty removes the pick on blur.
        QTest::newRow("typing an empty text keeps the tick") << "type:" << "dona" << 5.0 << "1" << "" << changed;
        QTest::newRow("blur normalises a comma") << "blur" << "kg" << 5.0 << "1,5" << "1.5" << changed;
        // Blur reads "1,5" as 1.5 and then cuts it to the 1.2 in stock.
        QTest::newRow("blur cuts to the stock") << "blur" << "kg" << 1.2 << "1,5" << "1.2" << changed;
        QTest::newRow("blur floors pieces") << "blur" << "dona" << 9.0 << "2.7" << "2" << changed;
        QTest::newRow("blur of zero unticks") << "blur" << "dona" << 9.0 << "0" << none << changed;
        QTest::newRow("blur of empty unticks") << "blur" << "dona" << 9.0 << "" << none << changed;
        QTest::newRow("blur of nothing picked") << "blur" << "dona" << 9.0 << none << none << same;
    }
    void pickSteps() {
        QFETCH(QString, op);
        QFETCH(QString, unit);
        QFETCH(double, stock);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, outcome);
        const Product p = deskProduct({{"id", 5}, {"unit", unit.toStdString()}, {"stock", stock}});
        // Product 5 is the one being changed. Product 1 is a bystander whose "3" must survive each
        // step, which the last check confirms.
        inv_pick::PickMap m = mapOf({{1, "3"}});
        if (!before.isNull()) m.set(5, before);
        const inv_pick::PickMap old = m;
        inv_pick::Step s;
        if (op == "toggle") s = inv_pick::toggle(m, p);
        else if (op == "plus") s = inv_pick::add(m, p, 1);
        else if (op.startsWith("add:")) s = inv_pick::add(m, p, op.mid(4).toDouble());
        else if (op == "minus") s = inv_pick::minus(m, p);
        else if (op.startsWith("type:")) s = inv_pick::type(m, p, op.mid(5));
        else s = inv_pick::blur(m, p);
        // Any op without a branch above runs as blur, so a mistyped op in the table does not fail
        // by itself.
        QCOMPARE(int(s.outcome), outcome);
        QVERIFY(m == old);  // the map handed in never changes
        // Comparing texts would not prove the unpick, since Qt treats null and empty strings as
        // equal. The map is asked directly whether the pick is gone.
        if (after.isNull()) QVERIFY(!s.map.contains(5));
        else QCOMPARE(s.map.text(5), after);
        QCOMPARE(s.map.text(1), QStringLiteral("3"));
    }

    void theLimitAndTheLines() {
        inv_pick::PickMap full;
        // The ids run from 1 to kMaxPicks, so product 999 below counts as a new pick only while
        // the limit is under 999.
        for (int i = 1; i <= inv_pick::kMaxPicks; ++i) full.set(i, "1");
        const Product other = deskProduct({{"id", 999}, {"stock", 5}});
        QCOMPARE(int(inv_pick::toggle(full, other).outcome), int(inv_pick::Outcome::TooMany));
        QCOMPARE(int(inv_pick::add(full, other, 1).outcome), int(inv_pick::Outcome::TooMany));
        // A picked one still changes.
        const Product first = deskProduct({{"id", 1}, {"stock", 5}});
        QCOMPARE(inv_pick::add(full, first, 1).map.text(1), QStringLiteral("2"));
        // Unticking also has to work on a full map, otherwise the user could not make room for
        // another product.
        QCOMPARE(inv_pick::toggle(full, first).map.size(), inv_pick::kMaxPicks - 1);

        // Lines in pick order, empty quantities and vanished products skipped.
        QHash<int64_t, Product> products;
        // A QHash keeps no order, so the order of the lines can come only from the pick map.
        products.insert(3, deskProduct({{"id", 3}, {"name", "Shakar"}, {"unit", "kg"}, {"stock", 3}}));
        products.insert(1, deskProduct({{"id", 1}, {"name", "Non"}, {"stock", 60}}));
        products.insert(2, deskProduct({{"id", 2}, {"name", "Sut"}, {"stock", 24}}));
        // Product 2 has an empty quantity and 42 is not among the products, so only 3 and 1 give
        // lines, in that order. "1,25" is read as 1.25.
        const inv_pick::PickMap m = mapOf({{3, "1,25"}, {2, ""}, {1, "4"}, {42, "1"}});
        const QList<PickLine> lines = inv_pick::lines(m, products);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].product.name(), QStringLiteral("Shakar"));
        QCOMPARE(lines[0].qty, 1.25);
        QCOMPARE(lines[1].product.name(), QStringLiteral("Non"));
        QCOMPARE(lines[1].qty, 4.0);
        QVERIFY(inv_pick::overSendable(lines).isEmpty());
        // 3.5 exceeds 3 and 61 exceeds 60, but 24 equals its stock and is allowed. The names come
        // back in pick order.
        const QList<PickLine> over = inv_pick::lines(mapOf({{3, "3.5"}, {1, "61"}, {2, "24"}}), products);
        QCOMPARE(inv_pick::overSendable(over), (QStringList{"Shakar", "Non"}));
    }

    void scanAmounts() {
        // A scan without a lookup result, or with one that has no scale part, counts as one unit.
        QCOMPARE(inv_pick::scanAmount(std::nullopt), 1.0);
        QCOMPARE(inv_pick::scanAmount(BarcodeLookup(Json{{"product", {{"id", 1}}}})), 1.0);
        QCOMPARE(inv_pick::scanAmount(BarcodeLookup(Json{{"scale", {{"plu", "12"}, {"qty", 0.75}}}})), 0.75);
        // A scale quantity of zero falls back to 1, so the scan does not end up adding nothing.
        QCOMPARE(inv_pick::scanAmount(BarcodeLookup(Json{{"scale", {{"plu", "12"}, {"qty", 0}}}})), 1.0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after it
// for the test slots to be found.
QTEST_MAIN(TstInvDesk)
#include "tst_inv_desk.moc"
