// A receipt's content as read from a sale detail answer.
#include "core/receipt_data.h"

#include <QtTest>

namespace {

// An absent value turns into JSON null, so a row can expect absence by writing null. An optional
// that itself holds JSON null would look the same.
Json optJson(const std::optional<Json>& v) { return v ? *v : Json(); }
Json optText(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(); }

// Every field, so that a row can name the ones it is about.
Json describe(const ReceiptData& r) {
    // Starts as an array because a default Json is null; a receipt without lines has to print as
    // [] to match the rows.
    Json items = Json::array();
    for (const auto& l : r.items)
        items.push_back({{"name", l.name.toStdString()}, {"qty", l.qty}, {"price", l.price}, {"unit", optText(l.unit)},
                         {"imei", optText(l.imei)}, {"warrantyUntil", optText(l.warrantyUntil)}});
    // Json keeps keys in insertion order and rows are compared as dumped text, so the fields
    // inside an item must follow the same order here and in the expected rows.
    return {{"id", r.id},
            {"createdAt", r.createdAt.toStdString()},
            {"total", r.total},
            {"paymentType", r.paymentType.toStdString()},
            {"payments", optJson(r.payments)},
            {"items", items},
            {"shop", optJson(r.shop)},
            {"customer", optJson(r.customer)},
            {"seller", optJson(r.seller)},
            {"returned", r.returned},
            {"discount", r.discount}};
}

// Takes literal text through the whole reading path. Json::parse throws on broken syntax, so a row
// may hold odd values but must itself be valid JSON.
ReceiptData fromText(const QByteArray& sale) { return ReceiptData::fromSale(SaleDetail(JsonView(Json::parse(sale.toStdString())))); }

} // namespace

// wholeSale() pins a complete answer field by field. The data-driven test feeds answers whose
// values are missing or of the wrong kind and expects defaults instead of a failure.
class TstReceiptData : public QObject {
    Q_OBJECT
private slots:
    void wholeSale() {
        const ReceiptData r = fromText(R"({
            "id": 1042, "created_at": "2025-12-15T09:30:00Z", "total": 182000, "payment_type": "mixed",
            "discount": 3000,
            "payments": [{"method": "cash", "amount": 100000}, "card", {"method": "card", "amount": 82000}],
            "items": [
                {"name": "Redmi Note 13", "qty": 1, "price": 150000, "unit": "dona", "imei": "356938035643809",
                 "warranty_until": "2026-12-15", "returned_qty": 1},
                {"name": "Olma", "qty": 1.25, "price": 28000, "unit": "kg"}
            ],
            "shop": {"name": "Bozor", "address": "Chilonzor 5", "phone": "+998901234567", "card_number": "8600"},
            "customer": {"name": "Aziza"}, "seller": {"name": "Kassir"},
            "returns": [{"total": 150000}, {"total": "2000.5"}, {"reason": "no total"}, 7]
        })");
        QCOMPARE(r.id, 1042);
        QCOMPARE(r.createdAt, QStringLiteral("2025-12-15T09:30:00Z"));
        QCOMPARE(r.total, 182000.0);
        QCOMPARE(r.paymentType, QStringLiteral("mixed"));
        QCOMPARE(r.discount, 3000.0);
        // The bare "card" string is dropped, while both objects pass through unchanged with their
        // own key order.
        QCOMPARE(QString::fromStdString(r.payments->dump()),
                 QString(R"([{"method":"cash","amount":100000},{"method":"card","amount":82000}])"));
        // A returned line is still listed; only the returned sum tells the refund.
        QCOMPARE(r.items.size(), 2);
        QCOMPARE(r.items[0].name, QStringLiteral("Redmi Note 13"));
        QCOMPARE(r.items[0].imei, std::optional<QString>("356938035643809"));
        QCOMPARE(r.items[0].warrantyUntil, std::optional<QString>("2026-12-15"));
        QCOMPARE(r.items[1].qty, 1.25);
        QCOMPARE(r.items[1].unit, std::optional<QString>("kg"));
        // Fields the answer leaves out stay unset rather than becoming empty texts.
        QVERIFY(!r.items[1].imei && !r.items[1].warrantyUntil);
        // 150000 plus the text "2000.5" read as a number gives 152000.5; the entry without a total
        // and the bare 7 add nothing.
        QCOMPARE(r.returned, 152000.5);
        QCOMPARE(QString::fromStdString((*r.shop)["address"].get<std::string>()), QStringLiteral("Chilonzor 5"));
        QCOMPARE(QString::fromStdString((*r.customer)["name"].get<std::string>()), QStringLiteral("Aziza"));
        QCOMPARE(QString::fromStdString((*r.seller)["name"].get<std::string>()), QStringLiteral("Kassir"));
    }

    void missingAndOddFields_data() {
        QTest::addColumn<QByteArray>("sale");
        QTest::addColumn<QByteArray>("expect");  // the fields this row is about

        // Doubles dump as 0.0 and the integer id as 0. Since the comparison is textual, writing
        // "total":0 here would fail.
        QTest::newRow("empty answer")
            << QByteArray("{}")
            << QByteArray(R"({"id":0,"createdAt":"","total":0.0,"paymentType":"","payments":null,"items":[],)"
                          R"("shop":null,"customer":null,"seller":null,"returned":0.0,"discount":0.0})");
        QTest::newRow("nulls everywhere")
            << QByteArray(R"({"id":null,"created_at":null,"total":null,"payment_type":null,"payments":null,"items":null,)"
                          R"("shop":null,"returns":null,"discount":null})")
            << QByteArray(R"({"id":0,"createdAt":"","total":0.0,"paymentType":"","payments":null,"items":[],"shop":null,"returned":0.0,"discount":0.0})");
        // Numbers sent as text are accepted, also with spaces around them: " 500 " reads as 500.
        QTest::newRow("numbers as text")
            << QByteArray(R"({"id":"77","total":"15000.5","discount":" 500 ","returns":[{"total":"1000"}]})")
            << QByteArray(R"({"id":77,"total":15000.5,"discount":500.0,"returned":1000.0})");
        // A payments value that yields no object reads as absent, hence null in this row and the
        // next two. Items behave differently and end as an empty list.
        QTest::newRow("empty payments") << QByteArray(R"({"payments":[]})") << QByteArray(R"({"payments":null})");
        QTest::newRow("payments not a list") << QByteArray(R"({"payments":{"method":"cash"}})") << QByteArray(R"({"payments":null})");
        QTest::newRow("payments without objects") << QByteArray(R"({"payments":["cash",5,null]})") << QByteArray(R"({"payments":null})");
        QTest::newRow("items not a list") << QByteArray(R"({"items":"Olma"})") << QByteArray(R"({"items":[]})");
        // The empty object still counts as a line and gets an empty name, zeros and the unit
        // "dona"; the 5 and the "x" are skipped.
        QTest::newRow("an empty line and non-objects")
            << QByteArray(R"({"items":[5,{},"x"]})")
            << QByteArray(R"({"items":[{"name":"","qty":0.0,"price":0.0,"unit":"dona","imei":null,"warrantyUntil":null}]})");
        // A numeric name or IMEI becomes its digits as text, and the unreadable price becomes 0.
        // 356938035643809 does not fit in 32 bits, so it must be read as a wider integer.
        QTest::newRow("odd line values")
            << QByteArray(R"({"items":[{"name":5,"qty":"2","price":"abc","unit":null,"imei":356938035643809,"warranty_until":null}]})")
            << QByteArray(R"({"items":[{"name":"5","qty":2.0,"price":0.0,"unit":"dona","imei":"356938035643809","warrantyUntil":null}]})");
        // A text, a list and a number in place of an object are each treated as absent; the list
        // is not searched for an object.
        QTest::newRow("sub-objects of another kind")
            << QByteArray(R"({"shop":"Bozor","customer":[{"name":"A"}],"seller":7})")
            << QByteArray(R"({"shop":null,"customer":null,"seller":null})");
        // The text and the null count as 0, true counts as 1 and the negative total is kept: 0 + 0
        // + 1 - 200 = -199.
        QTest::newRow("returns that are not numbers")
            << QByteArray(R"({"returns":[{"total":"ko‘p"},{"total":null},{"total":true},{"total":-200}]})")
            << QByteArray(R"({"returned":-199.0})");
        QTest::newRow("returns not a list") << QByteArray(R"({"returns":{"total":5}})") << QByteArray(R"({"returned":0.0})");
    }
    void missingAndOddFields() {
        QFETCH(QByteArray, sale);
        QFETCH(QByteArray, expect);
        const Json got = describe(fromText(sale));
        const Json want = Json::parse(expect.toStdString());
        // Walks the expected keys, so fields a row leaves out are not checked. Each key must be
        // one that describe() writes, and it is put in front of both texts so that a failure names
        // the field.
        for (const auto& [k, v] : want.items())
            QCOMPARE(QString::fromStdString(k + "=" + got[k].dump()), QString::fromStdString(k + "=" + v.dump()));
    }
};

QTEST_MAIN(TstReceiptData)
#include "tst_receipt_data.moc"
