/*
 * Exercises the path from a cart to a recorded sale: adding products against their stock, turning
 * lines into request items, keeping one key for a repeated sale, and telling the seller why the
 * service refused. The functions under test are called directly, and a notifier installed before
 * each case collects their notices in notices_. Hooks and carts are shared by the whole process,
 * so init and cleanup reset them around each case inside a temporary home. Table-driven cases take
 * their rows from the function with the same name plus _data. The key cases must store their carts
 * before asking for a key.
 */
#include "core/sale_core.h"

#include "core/api_error.h"
#include "core/i18n.h"
#include "core/storage.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QtTest>

#include <limits>
#include <memory>
#include <stdexcept>

using Lines = QList<QPair<double, double>>;  // sell_price, qty
// Lets a test table carry a whole cart in one column: saleItemsOf_data fills it and QFETCH reads
// it back.
Q_DECLARE_METATYPE(Lines)

namespace {

// The preference under which sale_core keeps its map of keys. The cases go to it directly, to
// plant unreadable content or to look at exactly what was written.
const QString kUids = QStringLiteral("velkor.saleuid.v1");

// Product ids count up from 1 in list order, and lines that later drop out still use up a number.
// So a kept third line is expected as product_id 3 even when the first two are not sent.
Cart cartOf(const Lines& lines, int64_t discount, int64_t id = 1) {
    Cart c(id, 1);
    int64_t pid = 1;
    for (const auto& [price, qty] : lines)
        c.lines.push_back(CartLine(Product(Json{{"id", pid++}, {"sell_price", price}}), qty));
    c.discount = discount;
    return c;
}

// The dump is compact and keeps the keys in the order they were added, so expected strings must
// match in spacing and order. A whole quantity held as a double would print as 2.0, so an expected
// 2 also checks that it is written as an integer.
QString text(const Json& j) { return json::qs(j.dump()); }

// Builds a refusal as the service would send it. The body must be valid JSON, because the parse
// result is dereferenced without a check.
ApiError saleError(const QString& code, const std::string& body, const QString& message = "Xato") {
    ApiError::Opts o;
    o.status = 409;
    // An empty code stays unset instead of being stored as empty text, which is how the "no code"
    // row gets an error without one.
    if (!code.isEmpty()) o.code = code;
    o.details = *json::parse(QString::fromStdString(body));
    return ApiError(message, o);
}

} // namespace

class TstSaleCore : public QObject {
    Q_OBJECT

    std::unique_ptr<support::TempHome> home_;
    QList<sale_core::Notice> notices_;

    // Carts that exist in the store, so that their keys are kept.
    void storeCarts(const QList<int64_t>& ids) {
        CartState st;
        int no = 1;
        for (int64_t id : ids) st.carts.push_back(Cart(id, no++));
        // The first cart becomes the active one; with an empty list value(0) gives 0 instead of
        // reading past the end.
        st.activeId = ids.value(0);
        Carts::save(st);
    }

    // Builds the request whose content decides the key. It has no discount field, so a cart
    // discount shows up here only through the prices that saleItemsOf adds to the items.
    Json payload(const Cart& c, const QString& payment = "cash") {
        Json p = Json::object();
        p["items"] = sale_core::saleItemsOf(c);
        p["payment_type"] = json::ss(payment);
        // Sales on credit carry the customer's name and phone, which lets the key cases check that
        // neither of them reaches the preferences.
        if (payment == "debt") {
            p["customer_name"] = "Alisher";
            p["customer_phone"] = "+998901234567";
        }
        return p;
    }

private slots:
    void init() {
        // The temporary home comes first, so that the resets and the stores that follow work
        // inside it and not in the user's own data.
        home_ = std::make_unique<support::TempHome>();
        Carts::reset();
        sale_core::resetHooks();
        notices_.clear();
        // Captures this, so the hook must not outlive the test object; cleanup takes it out again
        // through resetHooks.
        sale_core::setNotifier([this](const sale_core::Notice& n) { notices_.push_back(n); });
    }
    void cleanup() {
        // Hooks go before the home is removed. Some cases install lambdas that refer to their own
        // locals, and those must not be callable once the case has returned.
        sale_core::resetHooks();
        Carts::reset();
        home_.reset();
    }

    // ---- adding to a cart -----------------------------------------------------

    void addLineToCart_data() {
        QTest::addColumn<double>("before");  // < 0: no line yet
        QTest::addColumn<QString>("productJson");
        QTest::addColumn<double>("add");
        QTest::addColumn<double>("after");  // < 0: refused
        QTest::addColumn<QString>("notice");

        const QString p5 = R"({"id":7,"name":"Non","stock":5})";
        QTest::newRow("new line") << -1.0 << p5 << 3.0 << 3.0 << "";
        // 2 + 3 = 5 equals the stock of 5 and passes: reaching the stock is allowed, and refusal
        // starts above it.
        QTest::newRow("onto the line") << 2.0 << p5 << 3.0 << 5.0 << "";
        // The sum is what counts, not the amount added: 3 on the line plus 3 more is 6, above the
        // stock of 5, although 3 alone would fit.
        QTest::newRow("above the stock") << 3.0 << p5 << 3.0 << -1.0 << "Non|Omborda yetarli emas: 5 dona";
        QTest::newRow("new line above the stock") << -1.0 << p5 << 6.0 << -1.0 << "Non|Omborda yetarli emas: 5 dona";
        QTest::newRow("stock missing counts as 0")
            << -1.0 << R"({"id":7,"name":"Non"})" << 1.0 << -1.0 << "Non|Omborda yetarli emas: 0 dona";
        // 1 + 0.75 = 1.75 is above 1.5. The notice ends with the product's own unit, while
        // products without one are counted in "dona".
        QTest::newRow("weighed, unit of the product")
            << 1.0 << R"({"id":7,"name":"Olma","stock":1.5,"unit":"kg"})" << 0.75 << -1.0
            << "Olma|Omborda yetarli emas: 1.5 kg";
        // Stock may arrive as text: "1.5" has to be read as a number, and 0.25 + 1.25 = 1.5 just
        // reaches it.
        QTest::newRow("weighed within stock")
            << 0.25 << R"({"id":7,"name":"Olma","stock":"1.5","unit":"kg"})" << 1.25 << 1.5 << "";
        // Quantities are kept to three decimals: 0.1 + 0.2004 = 0.3004 becomes 0.3.
        QTest::newRow("rounded to grams") << 0.1 << p5 << 0.2004 << 0.3 << "";
        // 1 + 0.0005 = 1.0005 lies halfway between 1 and 1.001, and the upper value is expected.
        QTest::newRow("half a gram rounds up") << 1.0 << p5 << 0.0005 << 1.001 << "";
        QTest::newRow("id as text matches") << 1.0 << R"({"id":"7","name":"Non","stock":5})" << 1.0 << 2.0 << "";
    }
    void addLineToCart() {
        QFETCH(double, before);
        QFETCH(QString, productJson);
        QFETCH(double, add);
        QFETCH(double, after);
        QFETCH(QString, notice);

        Cart c(1, 1);
        // An unrelated line with another id stands in front, so that a match by position instead
        // of by id would change it and show up in the last checks.
        c.lines.push_back(CartLine(Product(Json{{"id", 3}, {"stock", 100}}), 4));
        // This older copy claims a stock of 100 while the product being added says 5. The refusals
        // in the table therefore prove that the incoming copy's stock is the limit.
        if (before >= 0) c.lines.push_back(CartLine(Product(Json{{"id", 7}, {"stock", 100}}), before));
        const Product p(*json::parse(productJson));

        const auto got = sale_core::addLineToCart(c, p, add);
        if (after < 0) {
            QVERIFY(!got);
            // A refusal must leave the cart as it was: no line is added for a new product, and an
            // existing line keeps its quantity.
            QCOMPARE(c.lines.size(), before >= 0 ? 2 : 1);
            if (before >= 0) QCOMPARE(c.lines[1].qty, before);
        } else {
            QVERIFY(got);
            QCOMPARE(*got, after);
            QCOMPARE(c.lines.size(), 2);
            QCOMPARE(c.lines[1].qty, after);
            if (before < 0) QCOMPARE(c.lines[1].product.map(), p.map());  // kept whole as it came
        }
        QCOMPARE(c.lines[0].qty, 4.0);  // the other line is untouched

        QStringList shown;
        for (const auto& n : notices_) {
            QCOMPARE(n.kind, sale_core::Notice::Error);
            shown << n.title + "|" + n.subtitle;
        }
        // Joined into one string, so an unexpected second notice fails the comparison as well; a
        // successful add expects the empty string, meaning no notice.
        QCOMPARE(shown.join(" / "), notice);
    }

    // Adding 0.1 three times as plain doubles gives 0.30000000000000004. Rounding after each step
    // is what brings the line back to the double nearest 0.3.
    void addingATenthThreeTimesGivesExactlyThreeTenths() {
        Cart c(1, 1);
        const Product p(Json{{"id", 1}, {"stock", 10}, {"unit", "kg"}});
        for (int i = 0; i < 3; ++i) QVERIFY(sale_core::addLineToCart(c, p, 0.1));
        QCOMPARE(c.lines.size(), 1);
        // Uses == on purpose: QCOMPARE treats nearly equal doubles as equal and would let the
        // unrounded sum pass.
        QVERIFY(c.lines[0].qty == 0.3);
    }

    // With the same product on the first and third line, the addition goes to the third: 2 + 1 =
    // 3, and the first stays at 1.
    void addingGoesToTheLastMatchingLine() {
        Cart c(1, 1);
        const Product p(Json{{"id", 1}, {"stock", 10}});
        c.lines.push_back(CartLine(p, 1));
        c.lines.push_back(CartLine(Product(Json{{"id", 2}}), 1));
        c.lines.push_back(CartLine(p, 2));
        // A refusal would come back as an empty optional; value_or(-1) turns that into a failed
        // comparison instead of a read from an empty value.
        QCOMPARE(sale_core::addLineToCart(c, p, 1).value_or(-1), 3.0);
        QCOMPARE(c.lines[0].qty, 1.0);
        QCOMPARE(c.lines[2].qty, 3.0);
    }

    // The copy added is the service's latest: the line takes its price, and its stock is what the test reads.
    void addingTakesTheNewerCopyIntoTheLine() {
        Cart c(1, 1);
        c.lines.push_back(CartLine(Product(Json{{"id", 1}, {"sell_price", 4000}, {"stock", 60}}), 1));
        const Product now(Json{{"id", 1}, {"sell_price", 4500}, {"stock", 3}});
        QCOMPARE(sale_core::addLineToCart(c, now, 1).value_or(-1), 2.0);
        QCOMPARE(c.lines.size(), 1);
        QCOMPARE(c.lines[0].product.sellPrice(), 4500.0);
        // The line's earlier unit is repriced too: 2 x 4500 = 9000, not 4000 + 4500.
        QCOMPARE(carts::cartTotal(c), int64_t(9000));
        // 2 + 2 = 4 exceeds the newer stock of 3. Against the 60 of the first copy it would have
        // passed.
        QVERIFY(!sale_core::addLineToCart(c, now, 2));
        QCOMPARE(c.lines[0].qty, 2.0);
    }

    void totalsThatDiffer() {
        QVERIFY(!sale_core::totalDiffers(28000, 28000));
        // Half a so'm is within rounding and does not count as a difference, while the 500 in the
        // next check does.
        QVERIFY(!sale_core::totalDiffers(27999.5, 28000));
        QVERIFY(sale_core::totalDiffers(28500, 28000));
        // A total that is not a number cannot be compared, so it is expected to raise no
        // difference.
        QVERIFY(!sale_core::totalDiffers(std::numeric_limits<double>::quiet_NaN(), 28000));
        I18n::setLang("uz");
        QCOMPARE(sale_core::collectedAndBooked(4000, 4500), QString("Kassada olindi: 4 000 so'm · Yozildi: 4 500 so'm"));
        I18n::setLang("ru");
        QCOMPARE(sale_core::collectedAndBooked(4000, 4500), QString("Получено в кассе: 4 000 сум · Записано: 4 500 сум"));
        I18n::setLang("uz_cyrl");
        QCOMPARE(sale_core::collectedAndBooked(4000, 4500), QString("Кассада олинди: 4 000 сўм · Ёзилди: 4 500 сўм"));
        // Other cases compare Uzbek texts, so the language is put back.
        I18n::setLang("uz");
    }

    void aProductWithoutIdIsNotAdded() {
        Cart c(1, 1);
        // Must be registered before the call that logs. QtTest also fails the case when the
        // announced message never comes, so this line checks the warning as well.
        QTest::ignoreMessage(QtWarningMsg, "sale: product without an id not added");
        QVERIFY(!sale_core::addLineToCart(c, Product(Json{{"name", "X"}, {"stock", 10}}), 1));
        QVERIFY(c.lines.isEmpty());
    }

    // ---- sale items -------------------------------------------------------------

    void saleItemsOf_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<QString>("items");

        // Without a discount the items carry no price at all; the field appears only when the cart
        // has one.
        QTest::newRow("no discount, no price") << Lines{{1000, 2}, {500, 1.5}} << qint64(0)
                                               << R"([{"product_id":1,"qty":2},{"product_id":2,"qty":1.5}])";
        // The full sum is 10000 + 2 x 5000 = 20000, so a discount of 1000 leaves 95 percent: 10000
        // becomes 9500 and 5000 becomes 4750, and 9500 + 2 x 4750 = 19000.
        QTest::newRow("discount puts the spread price on every line")
            << Lines{{10000, 1}, {5000, 2}} << qint64(1000)
            << R"([{"product_id":1,"qty":1,"price":9500},{"product_id":2,"qty":2,"price":4750}])";
        QTest::newRow("discount of one so'm") << Lines{{1000, 1}} << qint64(1)
                                               << R"([{"product_id":1,"qty":1,"price":999}])";
        // 5000 off a sum of 1000 would make the price negative; it stops at 0 and the line is
        // still sent.
        QTest::newRow("discount above the full sum prices 0") << Lines{{1000, 1}} << qint64(5000)
                                                              << R"([{"product_id":1,"qty":1,"price":0}])";
        QTest::newRow("quantity 0 is not sent") << Lines{{1000, 0}, {500, 1}} << qint64(0)
                                                << R"([{"product_id":2,"qty":1}])";
        // 0.0004 is less than half of the smallest step of 0.001, so the third line counts as
        // quantity 0 and is left out like the second.
        QTest::newRow("quantity 0 is not sent with a discount")
            << Lines{{1000, 1}, {500, 0}, {700, 0.0004}} << qint64(100)
            << R"([{"product_id":1,"qty":1,"price":900}])";
        QTest::newRow("negative quantity is not sent") << Lines{{1000, -2}, {500, 1}} << qint64(0)
                                                       << R"([{"product_id":2,"qty":1}])";
        // JSON has no notation for infinity or NaN, so such lines have to go before the request is
        // built. The remaining line keeps its product_id of 3.
        QTest::newRow("non-finite quantity is not sent")
            << Lines{{1000, std::numeric_limits<double>::infinity()}, {500, std::numeric_limits<double>::quiet_NaN()}, {700, 1}}
            << qint64(0) << R"([{"product_id":3,"qty":1}])";
        // A discount with nothing to spread it over must still give an empty list and not divide
        // by a sum of 0.
        QTest::newRow("only empty lines") << Lines{{1000, 0}} << qint64(500) << "[]";
        QTest::newRow("empty cart") << Lines{} << qint64(0) << "[]";
    }
    void saleItemsOf() {
        QFETCH(Lines, lines);
        QFETCH(qint64, discount);
        QFETCH(QString, items);
        QCOMPARE(text(sale_core::saleItemsOf(cartOf(lines, discount))), items);
    }

    // An id that is no number is sent as null, and the line is not dropped: the sale still lists
    // it.
    void saleItemOfAProductWithoutId() {
        Cart c(1, 1);
        c.lines.push_back(CartLine(Product(Json{{"id", "x"}, {"sell_price", 100}}), 1));
        QCOMPARE(text(sale_core::saleItemsOf(c)), QStringLiteral(R"([{"product_id":null,"qty":1}])"));
    }

    // ---- idempotency keys -------------------------------------------------------

    void sameCartAndPayloadKeepTheKeyUntilTheSaleSucceeds() {
        storeCarts({101, 202});
        Cart c = cartOf({{1000, 2}}, 0, 101);
        Json map = sale_core::readSaleUids();

        const QString first = sale_core::saleUidFor(map, 101, payload(c, "debt"));
        // 32 lower-case hex digits are the form of a key. The same form decides later whether a
        // stored key can be used again.
        QCOMPARE(first.size(), 32);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch());
        QCOMPARE(sale_core::saleUidFor(map, 101, payload(c, "debt")), first);

        // A retry that only allows minus stock keeps the key.
        Json retry = payload(c, "debt");
        retry["allow_negative"] = true;
        // The key travels inside the request it identifies. If client_uid counted towards the
        // content, a retry would look like a different sale and get a new key.
        retry["client_uid"] = json::ss(first);
        QCOMPARE(sale_core::saleUidFor(map, 101, retry), first);

        // Another seller reading the stored map gives the same key.
        Json reread = sale_core::readSaleUids();
        QCOMPARE(sale_core::saleUidFor(reread, 101, payload(c, "debt")), first);

        // The customer's name and phone are not kept in the preferences.
        const QString stored = Store::get(kUids).value_or(QString());
        QVERIFY(stored.contains(first));
        QVERIFY(!stored.contains("Alisher"));
        QVERIFY(!stored.contains("901234567"));
        // Finding "items" here would mean that the request itself had been stored as the
        // signature.
        QVERIFY(!stored.contains("items"));

        // Sold: the entry goes, and the next sale of the same content is a new one.
        sale_core::dropSaleUid(map, 101);
        QVERIFY(!sale_core::readSaleUids().contains("101"));
        // The map passed in must have lost the entry too, not just the preferences; otherwise this
        // call would return the old key and the service could take a second sale for a repeat.
        const QString next = sale_core::saleUidFor(map, 101, payload(c, "debt"));
        QVERIFY(next != first);
    }

    void aChangedPayloadGetsANewKey_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("quantity") << "qty";
        QTest::newRow("payment") << "payment";
        // The discount row changes no field of its own: the request differs because each item now
        // carries a price.
        QTest::newRow("discount") << "discount";
        QTest::newRow("new line") << "line";
    }
    void aChangedPayloadGetsANewKey() {
        QFETCH(QString, change);
        storeCarts({101});
        Cart c = cartOf({{1000, 2}, {500, 1}}, 0, 101);
        // Starts from an empty map, so that the size check further down counts this cart's entry
        // alone.
        Json map = Json::object();
        const QString first = sale_core::saleUidFor(map, 101, payload(c));

        QString payment = "cash";
        if (change == "qty") c.lines[0].qty = 3;
        if (change == "payment") payment = "card";
        if (change == "discount") c.discount = 100;
        if (change == "line") c.lines.push_back(CartLine(Product(Json{{"id", 9}, {"sell_price", 1}}), 1));
        const QString second = sale_core::saleUidFor(map, 101, payload(c, payment));
        QVERIFY(second != first);
        QCOMPARE(map.size(), size_t(1));  // the cart's entry was replaced
        QCOMPARE(json::qs(map["101"]["uid"].get<std::string>()), second);
        // Asking again for the changed request gives its new key, so the replacement is as stable
        // as the first key was.
        QCOMPARE(sale_core::saleUidFor(map, 101, payload(c, payment)), second);
    }

    // Both carts hold the same product, quantity and price, so their requests are identical and
    // the cart id alone has to keep the keys apart.
    void keysAreKeptPerCart() {
        storeCarts({101, 202});
        const Cart a = cartOf({{1000, 1}}, 0, 101);
        const Cart b = cartOf({{1000, 1}}, 0, 202);
        Json map = Json::object();
        const QString ka = sale_core::saleUidFor(map, 101, payload(a));
        const QString kb = sale_core::saleUidFor(map, 202, payload(b));
        QVERIFY(ka != kb);
        QCOMPARE(sale_core::saleUidFor(map, 101, payload(a)), ka);
        QCOMPARE(sale_core::saleUidFor(map, 202, payload(b)), kb);
    }

    void entriesOfGoneCartsAreDropped() {
        storeCarts({101, 202});
        // Carts 101 and 202 exist in the store, 303 does not, and "junk" is no cart id. Asking for
        // the key of 101 is expected to clear out the last two.
        Json map = *json::parse(QStringLiteral(
            R"({"101":{"sig":"a","uid":"0123456789abcdef0123456789abcdef"},)"
            R"("202":{"sig":"b","uid":"0123456789abcdef0123456789abcdee"},)"
            R"("303":{"sig":"Alisher +998901234567","uid":"0123456789abcdef0123456789abcded"},"junk":5})"));
        sale_core::saleUidFor(map, 101, payload(cartOf({{1000, 1}}, 0, 101)));
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it) keys << json::qs(it.key());
        QCOMPARE(keys.join(","), QStringLiteral("101,202"));
        // Cart 202 was not asked about, so its stored key must survive the clearing unchanged.
        QCOMPARE(json::qs(map["202"]["uid"].get<std::string>()), QStringLiteral("0123456789abcdef0123456789abcdee"));
        // The stored copy is cleared as well as the map in memory, so the customer text in the
        // entry of 303 is gone from the preferences.
        QVERIFY(!Store::get(kUids).value_or("").contains("Alisher"));
    }

    // Each row spoils one part of an entry; %1 is filled with the true signature, so that the
    // named defect is the reason for refusing it.
    void unusableStoredEntriesGiveANewKey_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("no uid") << R"({"sig":"%1"})";
        QTest::newRow("uid not a key") << R"({"sig":"%1","uid":"abc"})";
        QTest::newRow("uid upper case") << R"({"sig":"%1","uid":"0123456789ABCDEF0123456789ABCDEF"})";
        QTest::newRow("entry not a map") << R"("0123456789abcdef0123456789abcdef")";
        QTest::newRow("other signature") << R"({"sig":"x%1","uid":"0123456789abcdef0123456789abcdef"})";
    }
    void unusableStoredEntriesGiveANewKey() {
        QFETCH(QString, entry);
        storeCarts({101});
        const Cart c = cartOf({{1000, 1}}, 0, 101);
        // Learn the signature the map keeps for this payload.
        Json probe = Json::object();
        sale_core::saleUidFor(probe, 101, payload(c));
        const QString sig = json::qs(probe["101"]["sig"].get<std::string>());

        Json map = Json::object();
        // The replacement works on a copy, because QString::replace changes the string it is
        // called on. The row without %1 passes through as it is.
        map["101"] = *json::parse(QString(entry).replace("%1", sig));
        const QString uid = sale_core::saleUidFor(map, 101, payload(c));
        QVERIFY(uid != QStringLiteral("0123456789abcdef0123456789abcdef"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(uid).hasMatch());

        // A good entry with the same signature is used.
        Json good = Json::object();
        // The counterpart to the refusals: with signature and key both in order the stored key is
        // returned, so the signature learnt from the probe was the right one.
        good["101"] = Json{{"sig", json::ss(sig)}, {"uid", "0123456789abcdef0123456789abcdef"}};
        QCOMPARE(sale_core::saleUidFor(good, 101, payload(c)), QStringLiteral("0123456789abcdef0123456789abcdef"));
    }

    // Whatever is stored, the caller gets an object it can index by cart id. Entries are not
    // judged here: the last row returns "u" as a key, and saleUidFor decides later whether it is
    // usable.
    void readSaleUids_data() {
        QTest::addColumn<QString>("stored");  // "<none>": no preference
        QTest::addColumn<QString>("read");
        QTest::newRow("missing") << "<none>" << "{}";
        QTest::newRow("empty") << "" << "{}";
        QTest::newRow("a list") << "[]" << "{}";
        QTest::newRow("a number") << "5" << "{}";
        QTest::newRow("null") << "null" << "{}";
        QTest::newRow("not JSON") << "{\"1\":" << "{}";
        QTest::newRow("a map") << R"({"1":{"sig":"s","uid":"u"}})" << R"({"1":{"sig":"s","uid":"u"}})";
    }
    void readSaleUids() {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        // Leaving the preference out and storing an empty text are separate rows, so the marker
        // skips the write altogether.
        if (stored != "<none>") Store::set(kUids, stored);
        QCOMPARE(text(sale_core::readSaleUids()), read);
    }

    // ---- sale errors ------------------------------------------------------------

    void explainSaleError_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("notice");  // kind|title|subtitle

        const QString zero = i18n::fmt(0);
        QTest::newRow("customer_blocked") << "customer_blocked" << "{}" << true
                                          << "error|Mijoz bloklangan — unga nasiyaga sotib bo'lmaydi|";
        // The amounts sit in a nested "details" object, and one of them comes as text; both have
        // to be read as numbers.
        QTest::newRow("credit_limit_exceeded")
            << "credit_limit_exceeded" << R"({"error":"credit_limit_exceeded","details":{"limit":1000000,"current":"1250000"}})"
            << true
            << "error|Qarz limiti oshib ketadi|Limit: " + i18n::fmt(1000000) + ", hozirgi qarz: " + i18n::fmt(1250000);
        QTest::newRow("credit_limit_exceeded without details")
            << "credit_limit_exceeded" << "{}" << true
            << "error|Qarz limiti oshib ketadi|Limit: " + zero + ", hozirgi qarz: " + zero;
        QTest::newRow("customer_phone_required") << "customer_phone_required" << "{}" << true
                                                 << "error|Nasiyaga sotish uchun mijoz telefoni kerak|";
        // The bare 7 is skipped because it is no object. The last item has no name and an
        // unreadable stock, so it shows as an empty name with 0.
        QTest::newRow("stock_blocked")
            << "stock_blocked"
            << R"({"items":[{"name":"Non","stock":2,"qty":5},7,{"name":"Olma","stock":0.25},{"stock":"x"}]})" << true
            << "error|Qoldiq yetmaydi — savdo to'xtatildi|Non: qoldiq 2, Olma: qoldiq 0.25, : qoldiq 0";
        QTest::newRow("stock_blocked without items") << "stock_blocked" << R"({"items":"none"})" << true
                                                     << "error|Qoldiq yetmaydi — savdo to'xtatildi|";
        // Returns false and shows nothing, because this refusal is a question to the seller: the
        // caller takes the rows from saleStockRows and passes them to askSellAnyway.
        QTest::newRow("insufficient_stock left to the caller")
            << "insufficient_stock" << R"({"items":[{"name":"Non","stock":2,"qty":5}]})" << false << "";
        // A code without a text of its own falls back to the general title, with the service's
        // message "Xato" beneath it.
        QTest::newRow("other code") << "boom" << "{}" << true << "failed|Savdo saqlanmadi|Xato";
        QTest::newRow("no code") << "" << "{}" << true << "failed|Savdo saqlanmadi|Xato";
    }
    void explainSaleError() {
        QFETCH(QString, code);
        QFETCH(QString, body);
        QFETCH(bool, shown);
        QFETCH(QString, notice);

        const ApiError err = saleError(code, body.toStdString());
        // Both overloads are called on the same error, hence two equal notices below, or none when
        // the refusal is left to the caller.
        QCOMPARE(sale_core::explainSaleError(std::make_exception_ptr(err)), shown);
        // The same through a reference to the error.
        QCOMPARE(sale_core::explainSaleError(static_cast<const std::exception&>(err)), shown);

        QStringList seen;
        for (const auto& n : notices_) {
            seen << QString(n.kind == sale_core::Notice::Error ? "error" : "failed") + "|" + n.title + "|" + n.subtitle;
            if (n.kind == sale_core::Notice::ActionFailed) QVERIFY(n.error);
        }
        QCOMPARE(seen.size(), notice.isEmpty() ? 0 : 2);
        if (!notice.isEmpty()) {
            QCOMPARE(seen[0], notice);
            QCOMPARE(seen[1], notice);
        }
    }

    void eachErrorTextIsTranslated_data() {
        QTest::addColumn<QString>("key");
        for (const char* k : {"blockedCustomer", "limitExceeded", "limitDetail", "phoneRequired", "stockBlocked",
                              "stock", "saleNotSaved", "stockShort", "cartNo"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void eachErrorTextIsTranslated() {
        QFETCH(QString, key);
        QVERIFY(I18n::hasKey(key));
        for (const char* lang : {"uz", "uz_cyrl", "ru"}) {
            I18n::setLang(QString::fromLatin1(lang));
            // A missing translation would show as the key itself or as an empty text, so both are
            // ruled out in each language.
            QVERIFY2(i18n::t(key) != key && !i18n::t(key).isEmpty(), lang);
        }
        I18n::setLang("ru");
        QCOMPARE(i18n::t("limitDetail", {{"limit", "1"}, {"current", "2"}}),
                 QStringLiteral("Лимит: 1, текущий долг: 2"));
        I18n::setLang("uz");
    }

    void aPlainExceptionIsAFailedSale() {
        // The leading "Exception: " is expected to be cut from the text shown, leaving "disk
        // full".
        const std::runtime_error err("Exception: disk full");
        QVERIFY(sale_core::explainSaleError(std::make_exception_ptr(err)));
        QVERIFY(sale_core::explainSaleError(static_cast<const std::exception&>(err)));
        // An empty pointer holds nothing to rethrow, yet it must still end in a notice. Its
        // subtitle is left open below; only kind and title are compared.
        QVERIFY(sale_core::explainSaleError(std::exception_ptr()));
        QCOMPARE(notices_.size(), 3);
        for (const auto& n : notices_.mid(0, 2)) {
            QCOMPARE(n.kind, sale_core::Notice::ActionFailed);
            QCOMPARE(n.title, QStringLiteral("Savdo saqlanmadi"));
            QCOMPARE(n.subtitle, QStringLiteral("disk full"));
        }
        QCOMPARE(notices_[2].kind, sale_core::Notice::ActionFailed);
        QCOMPARE(notices_[2].title, QStringLiteral("Savdo saqlanmadi"));
    }

    void aFailingNotifierDoesNotBreakTheSale() {
        sale_core::setNotifier([](const sale_core::Notice&) { throw std::runtime_error("no window"); });
        // One expected warning for each call that tries to show something: the sale error, and the
        // refused product whose missing stock counts as 0.
        QTest::ignoreMessage(QtWarningMsg, "sale: notice failed: no window");
        QTest::ignoreMessage(QtWarningMsg, "sale: notice failed: no window");
        QVERIFY(sale_core::explainSaleError(std::make_exception_ptr(saleError("customer_blocked", "{}"))));
        Cart c(1, 1);
        QVERIFY(!sale_core::addLineToCart(c, Product(Json{{"id", 1}}), 1));
        QVERIFY(c.lines.isEmpty());
    }

    void saleStockRows() {
        // Rows are handed on whole, with their own keys and order, and "x" is skipped since it is
        // no object. The second row stays although it has neither name nor stock.
        const ApiError err = saleError(
            "insufficient_stock", R"({"items":[{"name":"Non","stock":2,"qty":5,"product_id":7},"x",{"id":8}]})");
        const auto rows = sale_core::saleStockRows(std::make_exception_ptr(err));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(text(rows[0]), QStringLiteral(R"({"name":"Non","stock":2,"qty":5,"product_id":7})"));
        QCOMPARE(text(rows[1]), QStringLiteral(R"({"id":8})"));
        QCOMPARE(sale_core::saleStockRows(static_cast<const std::exception&>(err)).size(), 2);

        // Errors that did not come from the service have no rows, and neither has a service error
        // without "items"; an empty list is the answer in these cases.
        QVERIFY(sale_core::saleStockRows(std::make_exception_ptr(std::runtime_error("x"))).isEmpty());
        QVERIFY(sale_core::saleStockRows(std::runtime_error("x")).isEmpty());
        QVERIFY(sale_core::saleStockRows(std::make_exception_ptr(saleError("insufficient_stock", "{}"))).isEmpty());
    }

    // ---- sell anyway ------------------------------------------------------------

    void sellAnywayIsNoUntilTheInterfaceAsks() {
        const QList<Json> rows{Json{{"name", "Non"}, {"stock", 2}, {"qty", 5}}};
        QObject context;
        // With no asker installed the answer is no, so goods short in stock are not sold without
        // someone agreeing to it.
        QCOMPARE(support::await(sale_core::askSellAnyway(&context, rows), 5000), false);

        QObject* seenContext = nullptr;
        QList<Json> seenRows;
        // The rows are taken by value, because a coroutine can still be running after the caller's
        // arguments are gone. The captured locals stay valid as the asker is removed before the
        // case ends.
        sale_core::setSellAnywayAsker([&](QObject* ctx, QList<Json> r) -> QCoro::Task<bool> {
            seenContext = ctx;
            seenRows = r;
            co_return true;
        });
        QCOMPARE(support::await(sale_core::askSellAnyway(&context, rows), 5000), true);
        QCOMPARE(seenContext, &context);
        QCOMPARE(seenRows, rows);

        // Passing nullptr brings back the default answer of no rather than leaving an empty
        // function to be called.
        sale_core::setSellAnywayAsker(nullptr);
        QCOMPARE(support::await(sale_core::askSellAnyway(&context, rows), 5000), false);
    }
};

// Runs with a QCoreApplication: there is an event loop for the awaited tasks, and no display is
// needed.
QTEST_GUILESS_MAIN(TstSaleCore)
#include "tst_sale_core.moc"
