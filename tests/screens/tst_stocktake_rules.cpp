// The stocktake's rules: reading the open stocktake, the confirmed count
// texts, the percentage and figure, differences at the gram's edge, over and
// short, the money card, the finish's answer with its tiles and filters, the
// row initials and the restart code field's filter.
#include "core/i18n.h"
#include "screens/inventory/stocktake_restart.h"
#include "screens/inventory/stocktake_rules.h"

#include "support/fixtures.h"

#include <QtTest>

namespace {

// Rows are given as JSON, so a test writes just the fields its rule needs, such as id and stock.
QList<Product> ruleProducts(const Json& rows) { return models::mapList<Product>(rows); }

// Flattens the marks to id=count pairs in the order of ids(), so one string compare checks the
// counts and their order together. A count of 2.5 for product 1 gives 1=2.5; no marks give an
// empty string. The value is read without a check, so it relies on ids() naming just products that
// have a count.
QString marksText(const stocktake::Marks& m) {
    QStringList out;
    for (const int64_t id : m.ids()) out << QString::number(id) + QLatin1Char('=') + QString::number(*m.value(id));
    return out.join(QLatin1Char(' '));
}

} // namespace

class TstStocktakeRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not once per test, so no row sees what an earlier
    // one left behind.
    void init() { support::resetAll(); }

    // The unreadable column holds the products whose last mark carried no readable count. They are
    // kept apart from the marks, so that such a product is neither counted as 0 nor forgotten.
    void sessionIsReadLeniently_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("unreadable");
        using Ids = QList<qint64>;
        QTest::newRow("plain") << QByteArray(R"({"marks":[{"product_id":1,"actual":2.5},{"product_id":2,"actual":0}],"total":40})")
                               << "1=2.5 2=0" << qint64(40) << Ids{};
        // An id of 4.5 becomes 5. The total is absent here and reads as 0.
        QTest::newRow("numeric text and rounded ids") << QByteArray(R"({"marks":[{"product_id":"7","actual":"3"},{"product_id":4.5,"actual":1}]})")
                                                      << "7=3 5=1" << qint64(0) << Ids{};
        // A mark without a usable id has no product to belong to, so it is dropped whole and does
        // not appear among the unreadable ones either.
        QTest::newRow("bad ids skipped") << QByteArray(R"({"marks":[{"actual":1},{"product_id":"abc","actual":1},{"product_id":null},{"product_id":3,"actual":4}],"total":"x"})")
                                         << "3=4" << qint64(0) << Ids{};
        // Product 1 comes again with 9 and stays in front, giving 1=9 2=2; removing and appending
        // it would give 2=2 1=9.
        QTest::newRow("a later mark replaces, keeping its place")
            << QByteArray(R"({"marks":[{"product_id":1,"actual":1},{"product_id":2,"actual":2},{"product_id":1,"actual":9}]})")
            << "1=9 2=2" << qint64(0) << Ids{};
        // Text, a missing field and null all make the product unreadable, hence 1, 3 and 4. The
        // entries that are no objects leave no trace, and product 6 after them is still read.
        QTest::newRow("missing or unreadable actual is no count")
            << QByteArray(R"({"marks":[{"product_id":1,"actual":"ko-p"}, "junk", 5, {"product_id":3}, {"product_id":4,"actual":null}, {"product_id":6,"actual":2}]})")
            << "6=2" << qint64(0) << Ids{1, 3, 4};
        // The last mark of a product decides, so it ends on one side or the other: product 1 goes
        // from unreadable to 3, product 2 loses its 5 and becomes unreadable.
        QTest::newRow("a later readable count replaces an unreadable one, and the other way")
            << QByteArray(R"({"marks":[{"product_id":1,"actual":"?"},{"product_id":2,"actual":5},{"product_id":1,"actual":3},{"product_id":2,"actual":{}}]})")
            << "1=3" << qint64(0) << Ids{2};
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << "" << qint64(0) << Ids{};
        // The two fields are read independently: marks of the wrong shape do not cost the total.
        QTest::newRow("marks not a list") << QByteArray(R"({"marks":{"product_id":1},"total":3})") << "" << qint64(3) << Ids{};
    }
    void sessionIsReadLeniently() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, marks);
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, unreadable);
        // The parsed value is dereferenced without a check, so a new row must be valid JSON. The
        // leniency tested is about shapes and types, not syntax.
        const stocktake::Session s = stocktake::parseSession(*json::parse(answer));
        QCOMPARE(marksText(s.marks), marks);
        QCOMPARE(qint64(s.total), total);
        // Copied into the column's own type, because QCOMPARE needs both sides alike and int64_t
        // need not be the same type as qint64. The copy keeps the order, so that is compared too.
        QList<qint64> got;
        for (const int64_t id : s.unreadable) got << id;
        QCOMPARE(got, unreadable);
    }

    // The count in the answer comes first, then the count that was sent, then none at all. A data
    // column of plain doubles cannot hold "none", so a negative number stands for it.
    void markAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<double>("sent");  // -1: none
        QTest::addColumn<double>("recorded");  // -1: none
        QTest::newRow("the answer's count") << QByteArray(R"({"product_id":1,"actual":"4"})") << 2.0 << 4.0;
        QTest::newRow("no count: what was sent") << QByteArray(R"({"product_id":1})") << 2.0 << 2.0;
        // The fallback of 0 must stay a real count. Code that tested the sent number for truth
        // instead of presence would lose it.
        QTest::newRow("unreadable count: what was sent") << QByteArray(R"({"actual":"x"})") << 0.0 << 0.0;
        QTest::newRow("a scan answered without a count") << QByteArray(R"({"product_id":1})") << -1.0 << -1.0;
        QTest::newRow("an answer that is no object") << QByteArray(R"([3])") << -1.0 << -1.0;
    }
    void markAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(double, sent);
        QFETCH(double, recorded);
        const std::optional<double> got =
            stocktake::markedActual(*json::parse(answer), sent < 0 ? std::nullopt : std::optional<double>(sent));
        QCOMPARE(got, recorded < 0 ? std::nullopt : std::optional<double>(recorded));
    }

    // with() and without() return a new set and leave the old one alone: a still reads 1=2 2=3
    // after b was built from it. Code that holds an earlier set can therefore go on reading it.
    void marksAreSwappedCopies() {
        const stocktake::Marks a = stocktake::Marks().with(1, 2).with(2, 3);
        const stocktake::Marks b = a.with(1, 5).without(2);
        QCOMPARE(marksText(a), QStringLiteral("1=2 2=3"));
        QCOMPARE(marksText(b), QStringLiteral("1=5"));
        QCOMPARE(marksText(b.with(2, 1)), QStringLiteral("1=5 2=1"));
    }

    // An empty text and an unreadable one are different answers: the first gives no value, the
    // second gives a count of 0.
    void confirmedTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<double>("actual");
        QTest::newRow("empty sends no actual") << "" << false << 0.0;
        QTest::newRow("blanks only") << "  " << false << 0.0;
        QTest::newRow("comma") << "1,5" << true << 1.5;
        QTest::newRow("point") << "2.25" << true << 2.25;
        QTest::newRow("lone point") << "." << true << 0.0;
        QTest::newRow("two points") << "1.2.3" << true << 0.0;
        // The comma counts as a decimal point, so this text has two of them and ends as 0 like the
        // row before.
        QTest::newRow("comma and point") << "1,2.3" << true << 0.0;
        QTest::newRow("whole") << "12" << true << 12.0;
    }
    void confirmedTexts() {
        QFETCH(QString, typed);
        QFETCH(bool, sends);
        QFETCH(double, actual);
        const std::optional<double> got = stocktake::confirmedActual(typed);
        QCOMPARE(got.has_value(), sends);
        // QCOMPARE leaves the test when it fails, so at this point sends being true means that got
        // holds a value.
        if (sends) QCOMPARE(*got, actual);
    }

    // jami() chooses the number to divide by: the server's total, or the number of products when
    // that total is 0. Percentage and figure both use it, so they speak of the same whole.
    void percentageAndFigure_data() {
        QTest::addColumn<int>("counted");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("products");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("figure");
        QTest::newRow("nothing at all") << 0 << qint64(0) << 0 << "0%" << "0 / 0";
        QTest::newRow("total 0 uses the products") << 1 << qint64(0) << 3 << "33%" << "1 / 3";
        QTest::newRow("the server's total wins") << 1 << qint64(8) << 3 << "13%" << "1 / 8";  // 12.5 rounds up
        // 1 of 200 is exactly 0.5% and shows as 1%; the next row, 1 of 201, is about 0.498% and
        // shows as 0%.
        QTest::newRow("half a percent rounds away from 0") << 1 << qint64(200) << 5 << "1%" << "1 / 200";
        QTest::newRow("below half") << 1 << qint64(201) << 5 << "0%" << "1 / 201";
        // The share is capped at 1, which gives 100%, while the figure keeps the true 5 / 3.
        QTest::newRow("more marks than the count") << 5 << qint64(0) << 3 << "100%" << "5 / 3";
        // With neither a total nor products the divisor is 0; the share is then 0 and no division
        // result reaches the text.
        QTest::newRow("marks with no products") << 2 << qint64(0) << 0 << "0%" << "2 / 0";
    }
    void percentageAndFigure() {
        QFETCH(int, counted);
        QFETCH(qint64, total);
        QFETCH(int, products);
        QFETCH(QString, percent);
        QFETCH(QString, figure);
        const int64_t j = stocktake::jami(total, products);
        QCOMPARE(stocktake::percentText(stocktake::fraction(counted, j)), percent);
        QCOMPARE(stocktake::figureText(counted, j), figure);
        QVERIFY(stocktake::fraction(counted, j) <= 1.0);
    }

    // Differences are rounded to a thousandth before the tone is chosen, so 1.0004 against 1 is a
    // match and 2.0006 against 2 is +0.001 with a warning.
    void differencesAtTheGram_data() {
        QTest::addColumn<double>("mark");
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("diff");
        QTest::newRow("below half a gram over") << 1.0004 << 1.0 << "ok" << "0";
        QTest::newRow("just over half a gram") << 2.0006 << 2.0 << "warn" << "+0.001";
        // Half a gram short goes up to 0. Rounding away from zero would make it -0.001 and turn
        // the tone bad.
        QTest::newRow("half a gram short rounds up to none") << 0.9995 << 1.0 << "ok" << "0";
        QTest::newRow("more than half short") << 0.9994 << 1.0 << "bad" << "-0.001";
        QTest::newRow("pieces short") << 58.0 << 60.0 << "bad" << "-2";
        QTest::newRow("exact") << 24.0 << 24.0 << "ok" << "0";
    }
    void differencesAtTheGram() {
        QFETCH(double, mark);
        QFETCH(double, stock);
        QFETCH(QString, tone);
        QFETCH(QString, diff);
        QCOMPARE(stocktake::status(mark, stock).tone, tone);
        QCOMPARE(stocktake::signedQty(stocktake::difference(mark, stock)), diff);
        // The same pair goes through overShort() as a list of one product, so the summary and the
        // row's tone are held to the same edge: warn counts as over, bad as short, ok as neither.
        const QList<Product> one = ruleProducts(Json::array({{{"id", 1}, {"stock", stock}}}));
        const stocktake::OverShort os = stocktake::overShort(one, stocktake::Marks().with(1, mark));
        QCOMPARE(os.over, tone == QLatin1String("warn") ? 1 : 0);
        QCOMPARE(os.shortCount, tone == QLatin1String("bad") ? 1 : 0);
    }

    void overAndShortCountOnlyListedProducts() {
        const QList<Product> list = ruleProducts(Json::array({{{"id", 1}, {"stock", 10}}, {{"id", 2}, {"stock", 5}},
                                                              {{"id", 3}, {"stock", 2}}, {{"id", 4}, {"stock", 1}}}));
        // 1 short, 2 over, 3 matching, 4 not counted; 99 is not among the products.
        const stocktake::Marks m = stocktake::Marks().with(1, 8).with(2, 6).with(3, 2).with(99, 50);
        // If the mark for 99 were taken in, over would be 2; if product 4 without a mark were read
        // as a count of 0, short would be 2.
        const stocktake::OverShort os = stocktake::overShort(list, m);
        QCOMPARE(os.over, 1);
        QCOMPARE(os.shortCount, 1);
        // No count at all has its own tone, so it cannot be mistaken for a count that matches or
        // falls short.
        QCOMPARE(stocktake::status(std::nullopt, 1).tone, QStringLiteral("accent"));
    }

    void theMoneyCard_data() {
        QTest::addColumn<QByteArray>("marks");
        QTest::addColumn<QString>("diff");
        QTest::addColumn<int>("notPriced");
        // Non: 60 × 3000; Sut: 10 × 10000; a gift bag without a cost price: 5 × 0.
        QTest::newRow("nothing counted") << QByteArray("{}") << "0 so'm" << 0;
        // Two pieces short at cost: (58 - 60) × 3000 = -6000.
        QTest::newRow("short") << QByteArray(R"({"1": 58})") << "-6 000 so'm" << 0;
        // 0.5 × 3000 + 0.25 × 10000 = 1500 + 2500 = 4000, with the fractions of a piece kept until
        // the sum.
        QTest::newRow("over, no rounding per product") << QByteArray(R"({"1": 60.5, "2": 10.25})") << "+4 000 so'm" << 0;
        // The bag is one short but adds 0 × -1 to the sum, so the +10 000 comes from Sut alone and
        // notPriced tells that the sum is incomplete.
        QTest::newRow("unpriced counted off the books") << QByteArray(R"({"3": 4, "2": 11})") << "+10 000 so'm" << 1;
        // A missing cost price matters just when the count differs from the stock: 5 against 5
        // changes no sum and is not reported.
        QTest::newRow("unpriced matching is priced enough") << QByteArray(R"({"3": 5})") << "0 so'm" << 0;
    }
    void theMoneyCard() {
        QFETCH(QByteArray, marks);
        QFETCH(QString, diff);
        QFETCH(int, notPriced);
        const QList<Product> list = ruleProducts(Json::array(
            {{{"id", 1}, {"stock", 60}, {"cost_price", 3000}, {"sell_price", 4000}},
             {{"id", 2}, {"stock", 10}, {"cost_price", 10000}, {"sell_price", 12000.4}},
             {{"id", 3}, {"stock", 5}, {"cost_price", 0}, {"sell_price", 1000}}}));
        stocktake::Marks m;
        const Json given = *json::parse(marks);
        // JSON keys are text, so the id is read back from it. with() returns a new set, so without
        // the assignment the mark would be lost.
        for (auto it = given.begin(); it != given.end(); ++it) m = m.with(std::stoll(it.key()), it.value().get<double>());
        const stocktake::Money money = stocktake::money(list, m);
        // Both totals come from the stock and not from the marks, so they are the same in every
        // row: 60 × 3000 + 10 × 10000 = 280000 at cost, and 240000 + 120004 + 5000 = 365004 at the
        // selling price.
        QCOMPARE(stocktake::moneyText(money.atCost), QStringLiteral("280 000"));
        QCOMPARE(stocktake::moneyText(money.atSell), QStringLiteral("365 004"));
        QCOMPARE(stocktake::moneyDiffText(money.diff), diff);
        // the currency word is the language's own
        I18n::setLang(QStringLiteral("ru"));
        QVERIFY2(stocktake::moneyDiffText(money.diff).endsWith(QStringLiteral(" сум")), qPrintable(stocktake::moneyDiffText(money.diff)));
        // The language is put back here because the text checked below is in Uzbek.
        I18n::setLang(QStringLiteral("uz"));
        QCOMPARE(money.notPriced, notPriced);
        if (notPriced == 0) QVERIFY(stocktake::notPricedText(money.notPriced).isEmpty());
        else QVERIFY(stocktake::notPricedText(money.notPriced).startsWith(QStringLiteral("1 ta tovarning narxi")));
    }

    void theFinishAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("skipped");
        // A row stays when its diff is there and is not 0: Sut has 0, Un has none and 7 is no
        // object, which leaves Non and Guruch.
        QTest::newRow("zero and missing diffs dropped")
            << QByteArray(R"({"items":[{"name":"Non","before":60,"actual":58,"diff":-2},{"name":"Sut","diff":0},{"name":"Un"},)"
                          R"({"name":"Guruch","before":42.5,"actual":43,"diff":0.5}, 7]})")
            << QStringList{"Non", "Guruch"} << QStringList{};
        // An object without a name still takes its place as an empty text, while the bare "x" is
        // left out.
        QTest::newRow("skipped names as they come")
            << QByteArray(R"({"items":[],"skipped":[{"name":"Choy"},{"id":3},"x",{"name":"Shakar"}]})") << QStringList{}
            << QStringList{"Choy", "", "Shakar"};
        QTest::newRow("not an object") << QByteArray(R"("ok")") << QStringList{} << QStringList{};
    }
    void theFinishAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, skipped);
        const stocktake::CountResult r = stocktake::parseCountResult(*json::parse(answer));
        QStringList names;
        for (const JsonView& row : r.rows) names << row.s("name");
        QCOMPARE(names, rows);
        QCOMPARE(r.skipped, skipped);
    }

    void tilesAndFilters() {
        const stocktake::CountResult r = stocktake::parseCountResult(*json::parse(
            QByteArray(R"({"items":[{"name":"A","diff":-2},{"name":"B","diff":0.5},{"name":"C","diff":-0.25},{"name":"D","diff":3}]})")));
        auto names = [](const QList<JsonView>& rows) {
            QStringList out;
            for (const JsonView& row : rows) out << row.s("name");
            return out;
        };
        QCOMPARE(names(stocktake::filterRows(r.rows, QStringLiteral("all"))), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(names(stocktake::filterRows(r.rows, QStringLiteral("short"))), (QStringList{"A", "C"}));
        QCOMPARE(names(stocktake::filterRows(r.rows, QStringLiteral("over"))), (QStringList{"B", "D"}));
        // -2 and -0.25 add up to 2.25 short. The tile writes the typographic minus U+2212, where
        // signedQty() uses the plain hyphen.
        QCOMPARE(stocktake::tileValue(stocktake::sumDiff(r.rows, QStringLiteral("short"))), QStringLiteral("\u22122.25"));
        QCOMPARE(stocktake::tileValue(stocktake::sumDiff(r.rows, QStringLiteral("over"))), QStringLiteral("+3.5"));
        // Zero carries no sign in either direction.
        QCOMPARE(stocktake::tileValue(0), QStringLiteral("0"));
    }

    // The items go in the order the marks were made, 5, 2, 9, and not by id. A count of 0 is sent
    // like the others. Since the dump is compared as text, the field order and the 0.0 form of
    // whole counts are fixed too.
    void countItemsFollowTheMarks() {
        const stocktake::Marks m = stocktake::Marks().with(5, 1.5).with(2, 0).with(9, 3);
        QCOMPARE(QString::fromStdString(stocktake::countItems(m).dump()),
                 QStringLiteral(R"([{"product_id":5,"actual":1.5},{"product_id":2,"actual":0.0},{"product_id":9,"actual":3.0}])"));
    }

    // Two or more words give the first letters of the first two, with doubled blanks skipped and
    // 1.5 ignored. A single word gives up to its first two letters, and a blank name gives a
    // question mark.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "coca  cola 1.5" << "CC";
        QTest::newRow("one word") << "non" << "NO";
        QTest::newRow("short word") << "x" << "X";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("cyrillic") << "сыр российский" << "СР";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(stocktake::initials(name), initials);
    }

    void theCodeFieldKeepsDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "1234" << "1234";
        QTest::newRow("letters and blanks dropped") << "12a 3-4" << "1234";
        // The ninth digit is cut from the end, so the digits typed first stay.
        QTest::newRow("at most eight") << "123456789" << "12345678";
        // U+0663 is the Arabic-Indic digit three. Unicode calls it a digit, so a filter built on
        // QChar::isDigit would let it through; the range here is 0 to 9.
        QTest::newRow("other digits scripts dropped") << QStringLiteral("12\u0663") << "12";
    }
    void theCodeFieldKeepsDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(StocktakeRestartSheet::codeText(typed), kept);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after it;
// without that the test does not link.
QTEST_MAIN(TstStocktakeRules)
#include "tst_stocktake_rules.moc"
