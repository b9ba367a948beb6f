/*
 * Checks how a sale's payment type, payments list and pay_methods text become methods, a debt
 * flag, a label and an icon, and how expense category keys become labels and icons. Each row of
 * sale_data() runs through sale(), which builds its expected label from payMethodName(), so it is
 * methodNames() that ties those names to their i18n keys. The rows also settle which source wins:
 * a list with items, then the pay_methods text, then the type.
 */
#include "core/expense_cats.h"
#include "core/i18n.h"
#include "core/payments.h"

#include <QtTest>

namespace {
// Empty text never reaches Json::parse; a default Json stands for a list that was not given.
Json parseJ(const char* s) { return s[0] ? Json::parse(s) : Json(); }
} // namespace

class TstPayments : public QObject {
    Q_OBJECT
private slots:
    // Columns: payment type, payments list as JSON text ("" = not given),
    // pay_methods text; then the methods, the label as method names joined
    // (empty = the mixed label), the debt flag and the icon.
    void sale_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("payMethods");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<bool>("debt");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("cash alone") << "cash" << "" << "" << QStringList{"cash"} << false << "green" << "banknote";
        QTest::newRow("card alone") << "card" << "" << "" << QStringList{"card"} << false << "indigo" << "card";
        QTest::newRow("debt alone") << "debt" << "" << "" << QStringList{"debt"} << true << "yellow" << "note";
        // "mixed" is not a method itself, so the methods are empty and the icon is the one cash
        // gets.
        QTest::newRow("mixed, nothing else") << "mixed" << "" << "" << QStringList{} << false << "green"
                                             << "banknote";
        QTest::newRow("nothing at all") << "" << "" << "" << QStringList{} << false << "green" << "banknote";
        QTest::newRow("pay_methods with an empty part")
            << "mixed" << "" << "cash,,card" << QStringList{"cash", "card"} << false << "pink" << "wallet";
        // " debt" keeps its blank and so differs from "debt": the debt flag stays false.
        QTest::newRow("pay_methods parts are not trimmed")
            << "mixed" << "" << "cash, debt" << QStringList{"cash", " debt"} << false << "pink" << "wallet";
        QTest::newRow("pay_methods with debt")
            << "mixed" << "" << "debt,cash" << QStringList{"debt", "cash"} << true << "pink" << "wallet";
        QTest::newRow("list wins over the type")
            << "debt" << R"([{"method":"card"}])" << "" << QStringList{"card"} << false << "indigo" << "card";
        QTest::newRow("list wins over pay_methods")
            << "mixed" << R"([{"method":"cash"},{"method":"debt"}])" << "card"
            << QStringList{"cash", "debt"} << true << "pink" << "wallet";
        // The item without a method keeps its place as an empty string, and two methods are enough
        // for the wallet.
        QTest::newRow("list item without a method")
            << "mixed" << R"([{"amount":5},{"method":"cash"}])" << "" << QStringList{"", "cash"} << false
            << "pink" << "wallet";
        // The number still counts as a list item, so the type "cash" is not used and the one
        // method is empty.
        QTest::newRow("list item not an object")
            << "cash" << R"([7])" << "" << QStringList{""} << false << "green" << "banknote";
        QTest::newRow("empty list falls through")
            << "mixed" << "[]" << "card,debt" << QStringList{"card", "debt"} << true << "pink" << "wallet";
        QTest::newRow("list not a list") << "card" << R"({"method":"debt"})" << "" << QStringList{"card"} << false
                                         << "indigo" << "card";
        QTest::newRow("unknown method") << "crypto" << "" << "" << QStringList{"crypto"} << false << "green"
                                        << "banknote";
        // The text is not empty, so it replaces the type as the source of methods, yet every part
        // is dropped. The flag and the icon still follow the type "debt".
        QTest::newRow("only commas") << "debt" << "" << ",," << QStringList{} << true << "yellow" << "note";
    }
    void sale() {
        QFETCH(QString, type);
        QFETCH(QString, list);
        QFETCH(QString, payMethods);
        QFETCH(QStringList, methods);
        QFETCH(bool, debt);
        QFETCH(QString, color);
        QFETCH(QString, glyph);
        const Json payments = parseJ(list.toUtf8().constData());
        QCOMPARE(payments::methodsOf(type, payments, payMethods), methods);
        QCOMPARE(payments::hasDebtPart(type, payments, payMethods), debt);
        QStringList names;
        for (const QString& m : methods) names << payments::payMethodName(m);
        const QString label = methods.isEmpty() ? i18n::t("payMixed") : names.join(" + ");
        QCOMPARE(payments::payLabel(type, payments, payMethods), label);
        const auto icon = payments::payIcon(type, payments, payMethods);
        QCOMPARE(icon.first, color);
        QCOMPARE(icon.second, glyph);
    }

    void methodNames() {
        QCOMPARE(payments::payMethodName("cash"), i18n::t("payCash"));
        QCOMPARE(payments::payMethodName("card"), i18n::t("payCard"));
        QCOMPARE(payments::payMethodName("debt"), i18n::t("payDebt"));
        // An unknown or empty method takes the debt name, though the rows above give "crypto" no
        // debt flag.
        QCOMPARE(payments::payMethodName("crypto"), i18n::t("payDebt"));
        QCOMPARE(payments::payMethodName(""), i18n::t("payDebt"));
        QCOMPARE(payments::payLabel("mixed", Json(), "cash,,card"), i18n::t("payCash") + " + " + i18n::t("payCard"));
    }

    void expenseCategories() {
        const QStringList keys = {"rent", "utilities", "salary", "transport", "tax", "ads", "repair", "other"};
        QStringList got;
        // Collected in the order returned, so a reordered category fails as well as a missing one.
        for (const auto& c : expense_cats::expenseCats()) got << c.key;
        QCOMPARE(got, keys);

        QCOMPARE(expense_cats::expenseCatLabel("salary"), i18n::t("expCatSalary"));
        // An unknown key is its own label, which makes the empty key's label empty.
        QCOMPARE(expense_cats::expenseCatLabel("fuel"), QString("fuel"));
        QCOMPARE(expense_cats::expenseCatLabel(""), QString());
        // The outer parentheses keep the macro from splitting the braced pair at its comma.
        QCOMPARE(expense_cats::expenseCatIcon("transport"), (std::pair<QString, QString>{"amber", "truck"}));
        QCOMPARE(expense_cats::expenseCatIcon("other"), (std::pair<QString, QString>{"pink", "wallet"}));
        QCOMPARE(expense_cats::expenseCatIcon("fuel"), (std::pair<QString, QString>{"gray", "wallet"}));
        QVERIFY(!expense_cats::find_("Rent"));
        // The pointer is used unchecked: "tax" is among the keys compared above, and a failed
        // QCOMPARE leaves the function.
        QCOMPARE(expense_cats::find_("tax")->labelKey, QString("expCatTax"));
    }
};

QTEST_GUILESS_MAIN(TstPayments)
#include "tst_payments.moc"
