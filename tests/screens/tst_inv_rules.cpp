// The stock screen's rules over fixtures: filters and counts per shop
// profile, day counts around midnight UTC, the size and fineness orders,
// figures and markup, picker counts, tags, price texts, initials, gold
// weights, the thumbnail's measures and the photo viewer's gestures.
#include "core/clock.h"
#include "core/i18n.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/inv_derive.h"
#include "screens/inventory/inventory_screen.h"
#include "ui/anim/anim.h"

#include "support/fixtures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QToolButton>
#include <QtTest>

namespace {

// 2025-03-02 12:00 UTC.
constexpr int64_t kMar2Noon = 1'740'916'800'000LL;
// One day in milliseconds, 24 × 60 × 60 × 1000, the unit of the clock values here, so a whole or
// half day can be added to a time directly.
constexpr int64_t kDay = 86'400'000LL;

// Builds one goods row as JSON. The name is "P" plus the id, which is what the "p1" search in
// countsAndFigures matches, so changing the pattern changes its expected counts.
Json prod(int64_t id, double stock, double sell, double cost, Json extra = Json::object()) {
    Json p = {{"id", id}, {"name", "P" + std::to_string(id)}, {"stock", stock}, {"sell_price", sell}, {"cost_price", cost}};
    // Extra fields are written last, so they replace a base field of the same key: {"name", "Nok"}
    // on id 3 overwrites "P3". A key the base lacks, such as "barcode", is added.
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

// The shop goes in with the rows because items carry values worked out for that shop; derive must
// later be given the same shop. stepsFromThePreviousResult breaks that pairing on purpose for its
// first result.
QList<InvItem> itemsOf(const Json& rows, const InvShop& shop) { return invItems(models::mapList<Product>(rows), shop); }

// Turns positions in the item list into ids, keeping their order, so a comparison checks the order
// of the goods as well as their choice. An item without an id becomes "-1", which no fixture row
// uses.
QStringList ids(const QList<InvItem>& items, const QList<int>& idx) {
    QStringList out;
    for (int i : idx) out << QString::number(items[i].id.value_or(-1));
    return out;
}

// One fixture for the filter table: every case of every rule.
Json fixture() {
    // Row n sits at position n - 1. The expected lists and counts in filters and countsAndFigures
    // come from these eleven rows together, so a changed or added row shifts several of them.
    return Json::array({
        prod(1, 0, 1000, 800),                                               // out, low (limit 5 in oziq)
        prod(2, 3, 1000, 800),                                               // low
        prod(3, 6, 0, 800),                                                  // no price
        prod(4, 5, 1000, 0),                                                 // no cost: no price only with costs
        prod(5, 10, 1000, 800, {{"no_code", true}}),                         // no code
        prod(6, 10, 1000, 800, {{"no_code", true}, {"barcode", "  478  "}}), // has a code after all
        prod(7, 10, 1000, 800, {{"expiry_date", "2025-03-09"}}),             // 7 days from 2 March 12:00 (6.5 up)
        prod(8, 10, 1000, 800, {{"expiry_date", "2025-03-10"}}),             // 8 days: not expiring
        prod(9, 10, 1000, 800, {{"expiry_date", "2025-02-01"}}),             // expired
        prod(10, 12, 1000, 800, {{"low_stock_threshold", 12}}),              // low by its own threshold
        prod(11, -1, 0, 0),                                                  // out; negative stock is no "narxsiz"
    });
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH; column names and
// types must agree in both.
class TstInvRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row, so each starts at noon on 2 March
    // 2025. The fixture's expiry dates are chosen against that moment.
    void init() {
        support::resetAll();
        clock_::setManual(kMar2Noon, 1'000'000);
    }
    // Runs after a failed check or an early return too. photoGrowsFromItsBoxAndBack switches the
    // animation clock to manual and relies on this to switch it back.
    void cleanup() {
        anim::AnimClock::setManual(false);
        clock_::reset();
    }

    // Each row names a shop profile, one filter key, the ids it should show and the chips it
    // should offer. Both lists are compared in order. The two are separate on purpose: a filter
    // may work where its chip is not offered.
    void filters_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("requireBarcode");
        QTest::addColumn<bool>("costHidden");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("oziq all") << "oziq" << true << false << "all"
                                  << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}
                                  << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // Sold-out goods are "Tugagan", not "Kam qolgan": the chip means what the tile means.
        QTest::newRow("oziq low") << "oziq" << true << false << "low" << QStringList{"2", "4", "10"}
                                  << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // Stock 0 (id 1) and stock -1 (id 11) both count as sold out. The filter has no chip in
        // this profile, yet picking its key must still narrow the list.
        QTest::newRow("oziq out (no chip, still shown)") << "oziq" << true << false << "out" << QStringList{"1", "11"}
                                                         << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // At 2 March noon id 7 is 6.5 days away, rounded up to 7, and is taken; id 8 is 7.5 days
        // away, rounded up to 8, and is not. Id 9 has already expired and stays in.
        QTest::newRow("oziq expiry") << "oziq" << true << false << "expiry" << QStringList{"7", "9"}
                                     << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // Id 3 lacks a sell price and id 4 lacks a cost. Id 11 lacks both but has negative stock,
        // which keeps it out.
        QTest::newRow("oziq no price, costs seen") << "oziq" << true << false << "narxsiz" << QStringList{"3", "4"}
                                                   << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // With costs hidden the missing cost of id 4 must not show through the filter, so only the
        // missing sell price of id 3 counts.
        QTest::newRow("oziq no price, costs hidden") << "oziq" << true << true << "narxsiz" << QStringList{"3"}
                                                     << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // The no_code flag decides, not a missing barcode alone: ids 1 to 4 have no barcode either
        // and are not listed. Id 6 has the flag but also a barcode, and the barcode wins.
        QTest::newRow("oziq no code") << "oziq" << true << false << "kodsiz" << QStringList{"5"}
                                      << QStringList{"all", "low", "expiry", "narxsiz", "kodsiz"};
        // Unlike "out" above, this filter finds nothing when its chip is gone: id 5 still has the
        // flag, but a shop that does not require codes has no goods lacking one.
        QTest::newRow("codes not required: no kodsiz chip") << "oziq" << false << false << "kodsiz"
                                                            << QStringList{} << QStringList{"all", "low", "expiry", "narxsiz"};
        // The profile drops the chip, not the rule: the key still picks ids 7 and 9.
        QTest::newRow("xoztovar: no expiry chip") << "xoztovar" << false << false << "expiry" << QStringList{"7", "9"}
                                                  << QStringList{"all", "low", "narxsiz"};
        QTest::newRow("telefon: single pieces, no low chip") << "telefon" << false << false << "all"
                                                             << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}
                                                             << QStringList{"all", "narxsiz"};
        // The proba key leaves the list whole. Its count is -1 rather than a number of goods, as
        // the end of filters checks.
        QTest::newRow("oltin: the proba chip") << "oltin" << false << false << "proba"
                                               << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}
                                               << QStringList{"all", "narxsiz", "proba"};
    }
    void filters() {
        QFETCH(QString, type);
        QFETCH(bool, requireBarcode);
        QFETCH(bool, costHidden);
        QFETCH(QString, key);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, chips);
        const InvShop shop = InvShop::forType(type, requireBarcode, costHidden);
        const auto items = itemsOf(fixture(), shop);
        InvPicks picks;
        picks.filter = key;
        // The time is passed in, so the expiry rules work from the clock pinned in init.
        const InvDerived d = inv_rules::derive(items, picks, shop, clock_::nowMs());
        QCOMPARE(ids(items, d.shown), shown);
        QStringList keys;
        for (const auto& c : d.chips) keys << c.key;
        QCOMPARE(keys, chips);
        // Holds for every profile, with or without the proba chip: -1 says that this key has no
        // count, which differs from a count of 0.
        QCOMPARE(d.filterCount("proba"), -1);
        // A chip must carry the same number that filterCount gives for its key. For the oltin
        // profile this includes the -1 of the proba chip.
        for (const auto& c : d.chips) QCOMPARE(c.count, d.filterCount(c.key));
    }

    // The six numbers are the counts per filter key after the search has been applied. They are
    // checked against the same fixture and profile, with only the hidden costs and the query
    // changing.
    void countsAndFigures_data() {
        QTest::addColumn<bool>("costHidden");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("all");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("expiry");
        QTest::addColumn<int>("noPrice");
        QTest::addColumn<int>("noCode");
        QTest::newRow("all") << false << "" << 11 << 3 << 2 << 2 << 2 << 1;
        // Hiding costs moves one number only: id 4 is no longer without a price, so that count
        // falls from 2 to 1.
        QTest::newRow("costs hidden") << true << "" << 11 << 3 << 2 << 2 << 1 << 1;
        // The lower-case query finds P1, P10 and P11. P10 is low by its own threshold of 12, P1
        // and P11 are sold out, and P11 is not counted as lacking a price because its stock is
        // negative.
        QTest::newRow("search P1") << false << "p1" << 3 << 1 << 2 << 0 << 0 << 0;
    }
    void countsAndFigures() {
        QFETCH(bool, costHidden);
        QFETCH(QString, query);
        QFETCH(int, all);
        QFETCH(int, low);
        QFETCH(int, out);
        QFETCH(int, expiry);
        QFETCH(int, noPrice);
        QFETCH(int, noCode);
        const InvShop shop = InvShop::forType("oziq", true, costHidden);
        const auto items = itemsOf(fixture(), shop);
        InvPicks picks;
        picks.query = query;
        const InvDerived d = inv_rules::derive(items, picks, shop, clock_::nowMs());
        QCOMPARE(d.filterCount("all"), all);
        QCOMPARE(d.filterCount("low"), low);
        QCOMPARE(d.filterCount("out"), out);
        QCOMPARE(d.filterCount("expiry"), expiry);
        QCOMPARE(d.filterCount("narxsiz"), noPrice);
        QCOMPARE(d.filterCount("kodsiz"), noCode);
        // The figures take the whole list, whatever the search.
        QCOMPARE(d.fig.kinds, 11);
        QCOMPARE(d.fig.low, 3);  // 2, 4 and 10: stock 0 or below is left out
        // With no search the tile and the chip of one label say one figure.
        if (query.isEmpty()) QCOMPARE(d.filterCount("low"), d.fig.low);
        QCOMPARE(d.fig.out, 2);
        // Hidden costs leave the cost figure without a value, not at 0, so a zero cannot be
        // mistaken for a real total.
        QCOMPARE(d.fig.cost.has_value(), !costHidden);
    }

    // Markup is the gain over cost in percent, rounded to a whole number: (1250 - 1000) / 1000
    // gives 25. The value -999 in the table stands for an empty result.
    void markup_data() {
        QTest::addColumn<double>("sell");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("discount");
        QTest::addColumn<int>("markup");  // -999: none
        QTest::newRow("25%") << 1250.0 << 1000.0 << 0.0 << 25;
        QTest::newRow("half up: 12.5 -> 13") << 1125.0 << 1000.0 << 0.0 << 13;
        QTest::newRow("half away from zero: -12.5 -> -13") << 875.0 << 1000.0 << 0.0 << -13;
        // The discount is taken off first: 1250 less 20% is 1000, equal to the cost, so the markup
        // is 0. That is a real value and differs from no markup.
        QTest::newRow("discount lowers the sell value") << 1250.0 << 1000.0 << 20.0 << 0;
        // With a cost of 0 there is nothing to divide by, so the result is empty.
        QTest::newRow("no cost: none") << 1250.0 << 0.0 << 0.0 << -999;
    }
    void markup() {
        QFETCH(double, sell);
        QFETCH(double, cost);
        QFETCH(double, discount);
        QFETCH(int, markup);
        const InvShop shop = InvShop::forType("oziq", false, false);
        // The second product has stock -3 and no prices. It is there to show that it leaves the
        // figures alone: the units stay at 2 and do not become -1.
        const auto items = itemsOf(Json::array({prod(1, 2, sell, cost, {{"discount_percent", discount}}),
                                                prod(2, -3, 0, 0)}),
                                   shop);
        const InvDerived d = inv_rules::derive(items, {}, shop, clock_::nowMs());
        QCOMPARE(d.fig.units, 2.0);  // negative stock adds no units
        if (markup == -999) {
            // The empty case ends here, since the lines below read the value and need one to be
            // present.
            QVERIFY(!d.fig.markup);
            return;
        }
        QVERIFY(d.fig.markup);
        // The cast cuts off decimals, so an unrounded 12.5 would arrive as 12 and fail against the
        // expected 13.
        QCOMPARE(int(*d.fig.markup), markup);
    }

    // Days are the time left until the date, divided by one day and rounded up. A date without a
    // time means its midnight in UTC.
    void daysTo_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("days");  // -999: none
        const qint64 mar10 = 1'741'564'800'000LL;  // 2025-03-10 00:00 UTC
        QTest::newRow("at midnight: 0") << qint64(mar10) << "2025-03-10" << 0;
        // One millisecond short of a day past the date is about -0.99999 days, which rounds up to
        // 0. The date's own day therefore counts as 0 from its first to its last millisecond.
        QTest::newRow("just before the next midnight: 0") << qint64(mar10 + kDay - 1) << "2025-03-10" << 0;
        QTest::newRow("next midnight: 0 (passed)") << qint64(mar10 + kDay) << "2025-03-10" << -1;
        QTest::newRow("2 March noon: 7.5 up to 8") << qint64(kMar2Noon) << "2025-03-10" << 8;
        // Exactly seven days away stays 7: rounding up adds nothing to a whole number.
        QTest::newRow("3 March midnight: 7") << qint64(mar10 - 7 * kDay) << "2025-03-10" << 7;
        // One second is a tiny part of a day and still rounds up to 1.
        QTest::newRow("a second before midnight: 1") << qint64(mar10 - 1000) << "2025-03-10" << 1;
        QTest::newRow("blank between date and time") << qint64(mar10) << "2025-03-11 00:00:00Z" << 1;
        // 05:00 at five hours ahead of UTC is midnight UTC on 11 March, exactly one day away.
        // Ignoring the zone would leave 29 hours, which rounds up to 2.
        QTest::newRow("a zone") << qint64(mar10) << "2025-03-11T05:00:00+05:00" << 1;
        QTest::newRow("padded") << qint64(mar10) << "  2025-03-10  " << 0;
        QTest::newRow("empty") << qint64(mar10) << "" << -999;
        // Text that is no date gives an empty result, the same as an empty text, and not 0, which
        // would read as expiring today.
        QTest::newRow("garbage") << qint64(mar10) << "yesterday" << -999;
    }
    void daysTo() {
        QFETCH(qint64, now);
        QFETCH(QString, date);
        QFETCH(int, days);
        // Replaces the time set in init. daysTo takes only the date and reads the clock itself, so
        // the row's time has to be set before the call.
        clock_::setManual(now, 1'000'000);
        const auto got = inv_common::daysTo(date);
        // An empty result is expected only for -999. In the other rows value_or turns a missing
        // result into -999, so it fails the comparison without reading an empty optional.
        if (days == -999) QVERIFY(!got);
        else QCOMPARE(got.value_or(-999), days);
    }

    // Letter sizes come first, from small to large, then numeric sizes in rising order.
    // Alphabetical sorting would put "M" before "S".
    void orders() {
        QStringList sizes{"42", "XL", "38", "S", "M"};
        inv_common::sortSizes(sizes);
        QCOMPARE(sizes, (QStringList{"S", "M", "XL", "38", "42"}));
        QStringList probas{"999", "abc", "585"};
        inv_common::sortProbas(probas);
        QCOMPARE(probas, (QStringList{"585", "999", "abc"}));
        // Values that are not a known fineness share one position behind the known ones, and the
        // empty text is one of them. The sort must be stable: "x", "", "y" come out in the order
        // they went in.
        QStringList mixed{"x", "", "375", "y"};
        inv_common::sortProbas(mixed);
        QCOMPARE(mixed, (QStringList{"375", "x", "", "y"}));  // equal positions keep their order
    }

    // Each picker counts goods under the other picks but not under its own, so its numbers tell
    // what choosing another value would give. Four products are enough to tell the two apart.
    void pickerCounts() {
        const InvShop shop = InvShop::forType("kiyim", false, false);
        const Json rows = Json::array({
            prod(1, 1, 10, 5, {{"size", "M"}, {"category", "Ko'ylak"}, {"proba", "585"}}),
            prod(2, 1, 10, 5, {{"size", "M"}, {"category", "Shim"}}),
            prod(3, 1, 10, 5, {{"size", " S "}, {"category", "Ko'ylak"}}),
            prod(4, 1, 10, 5, {{"category", "Shim"}}),
        });
        const auto items = itemsOf(rows, shop);
        InvPicks picks;
        picks.size = "M";
        InvDerived d = inv_rules::derive(items, picks, shop, clock_::nowMs());
        // The pick "M" keeps ids 1 and 2. Id 3 is stored as " S " and appears below as "S", so
        // sizes are trimmed before they are listed.
        QCOMPARE(ids(items, d.shown), (QStringList{"1", "2"}));
        QCOMPARE(d.sizes, (QStringList{"S", "M", ""}));  // the empty value (no size) counts as position 99
        // Size chips ignore the size pick; category chips apply it.
        QCOMPARE(d.allSizes, 4);
        // Entry 1 is "M", in the order of the sizes above: ids 1 and 2 have it.
        QCOMPARE(d.sizeCounts[1].count, 2);
        // Only ids 1 and 2 remain under size "M", one in each category. Id 3 is also "Ko'ylak" but
        // has size "S", so that category counts 1 and not 2.
        QCOMPARE(d.allCategories, 2);
        QCOMPARE(d.categoryCounts[0].value, QStringLiteral("Ko'ylak"));
        QCOMPARE(d.categoryCounts[0].count, 1);
        // "—" picks the goods without a size; the proba chips ignore the size pick.
        picks.size = "—";
        // The picks combine: of the goods without a size, id 4 is the one in "Shim". The search
        // and the filter keep their defaults.
        picks.category = "Shim";
        d = inv_rules::derive(items, picks, shop, clock_::nowMs());
        QCOMPARE(ids(items, d.shown), QStringList{"4"});
        // The category applies while the size pick does not, so ids 2 and 4 are counted here and
        // in allSizes below. Applying the size would leave 1.
        QCOMPARE(d.allProbas, 2);
        QCOMPARE(d.allSizes, 2);
        // The list of categories stays whole under a category pick, so the user can still change
        // to the other one.
        QCOMPARE(d.categories, (QStringList{"Ko'ylak", "Shim"}));
    }

    // A derive that starts from the previous result gives what a derive from
    // nothing gives, step by step through typing, chips and picks: a longer
    // text that finds a code only by equality (the blank inside "478 123"),
    // a code without its leading zeros, a text that is no longer an extension,
    // and a result of another shop, whose load values must not be taken.
    void stepsFromThePreviousResult() {
        // Three codes differ only by a blank or leading zeros, and id 4 has the same digits in its
        // name. One query can thus match through several rules, and a shortcut that knows only one
        // of them gives a different list.
        const Json rows = Json::array({
            prod(1, 3, 1000, 800, {{"name", "Olma qizil"}, {"barcode", "478 123"}, {"size", "M"}, {"category", "Meva"}}),
            prod(2, 0, 1000, 800, {{"name", "Olmaxon"}, {"barcode", "0047812"}, {"category", "Meva"}}),
            prod(3, 10, 0, 800, {{"name", "Nok"}, {"barcode", "47812"}, {"size", "S"}, {"category", "Meva"}}),
            prod(4, 10, 1000, 0, {{"name", "Sut 47812"}, {"expiry_date", "2025-03-05"}, {"size", "M"}}),
            prod(5, 2, 1000, 800, {{"name", "Qatiq"}, {"no_code", true}, {"category", "Sut"}}),
        });
        struct Step {
            QString query, filter, category, size;
        };
        // The order matters, as each step starts from the result of the step before. The list
        // grows a text, shortens it, keeps it while a filter or pick changes, and jumps to
        // unrelated text. A step moved elsewhere tests another transition.
        const QList<Step> steps = {
            {"", "all", "", ""},          {"4", "all", "", ""},         {"478", "all", "", ""},
            {"4781", "all", "", ""},      {"47812", "all", "", ""},     {"478123", "all", "", ""},
            {"47812", "all", "", ""},     {"47812", "low", "", ""},     {"47812", "expiry", "", ""},
            {"0047812", "all", "", ""},   {"00478123", "all", "", ""},  {"ol", "all", "", ""},
            {"olm", "narxsiz", "", ""},   {"olm", "all", "Meva", ""},   {"olma", "all", "Meva", "M"},
            {"olma q", "all", "", "M"},   {"lma", "all", "", ""},       {"  lma ", "kodsiz", "", ""},
            {"", "out", "", "—"},         {"", "all", "Sut", ""},       {"q", "all", "", ""},
        };
        // Compares a stepped result with a fresh one, field by field. The step's text is the
        // failure message. A failing check returns from this lambda only, so the caller has to ask
        // whether the test has failed.
        const auto check = [](const InvDerived& got, const InvDerived& want, const QString& step) {
            const QByteArray at = step.toUtf8();
            QVERIFY2(got.matched == want.matched, at.constData());
            QVERIFY2(got.filtered == want.filtered, at.constData());
            QVERIFY2(got.shown == want.shown, at.constData());
            QVERIFY2(got.counts == want.counts, at.constData());
            QVERIFY2(got.sizes == want.sizes && got.probas == want.probas, at.constData());
            QVERIFY2(got.categories == want.categories, at.constData());
            QVERIFY2(got.allSizes == want.allSizes && got.allCategories == want.allCategories, at.constData());
            // Values and counts are joined into texts such as "M=2", categories first and sizes
            // after them, so one comparison covers value, count and order and a failure prints the
            // entry that differs.
            QStringList a, b;
            for (const InvPick& p : got.categoryCounts + got.sizeCounts) a << p.value + "=" + QString::number(p.count);
            for (const InvPick& p : want.categoryCounts + want.sizeCounts) b << p.value + "=" + QString::number(p.count);
            QCOMPARE(a, b);
            // The no-price rule depends on whether costs are hidden. A figure carried over from
            // the other shop's result would therefore show up here.
            QCOMPARE(got.fig.noPrice, want.fig.noPrice);
            QCOMPARE(got.fig.low, want.fig.low);
            QCOMPARE(got.shownFilter, want.shownFilter);
        };
        // Both directions are run: from a result with hidden costs to a shop that sees them, and
        // the reverse.
        for (const bool costHidden : {false, true}) {
            const InvShop shop = InvShop::forType("kiyim", true, costHidden);
            const auto items = itemsOf(rows, shop);
            // Starts from a result of the other shop, over the same items.
            InvDerived last = inv_rules::derive(items, {}, InvShop::forType("kiyim", true, !costHidden), clock_::nowMs());
            for (const Step& st : steps) {
                // The members are filled by position. The fourth stays empty and the size is the
                // fifth, so a change in the order of the fields would quietly move these values.
                const InvPicks picks{st.query, st.filter, st.category, {}, st.size};
                // Derived without a previous result, this is the reference. The next line differs
                // only in being handed the last result.
                const InvDerived fresh = inv_rules::derive(items, picks, shop, clock_::nowMs());
                InvDerived next = inv_rules::derive(items, picks, shop, clock_::nowMs(), &last);
                check(next, fresh, st.query + "/" + st.filter + "/" + st.category + "/" + st.size);
                // Stops at the first bad step. Later steps would start from a wrong result and
                // report failures that only follow from it.
                if (QTest::currentTestFailed()) return;
                // The result moves into last only after derive has finished reading last through
                // the pointer and check has finished reading next.
                last = std::move(next);
            }
        }
        // The equal code found on growing "47812" to "478123": the blank is only in the stored code.
        const InvShop shop = InvShop::forType("kiyim", true, false);
        const auto items = itemsOf(rows, shop);
        const InvDerived before = inv_rules::derive(items, {.query = "47812"}, shop, clock_::nowMs());
        // Position 0 is id 1 with the code "478 123". Its blank keeps "47812" from being found
        // inside it. This has to hold first, or the growth to "478123" below would prove nothing.
        QVERIFY(!before.matched.contains(0));
        // "478123" extends "47812", so looking only through the earlier matches would be tempting,
        // but it would miss id 1. The blank is dropped when whole codes are compared, which makes
        // this code equal and brings id 1 in.
        const InvDerived after = inv_rules::derive(items, {.query = "478123"}, shop, clock_::nowMs(), &before);
        QCOMPARE(ids(items, after.shown), QStringList{"1"});
    }

    // The tag column holds the start of the tag's text; an empty one means that there is no tag at
    // all. The second price line is the old price under a discount, otherwise the cost or a prompt
    // to enter it. Extra fields travel as JSON text.
    void rowPieces_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("sell");
        QTest::addColumn<double>("cost");
        QTest::addColumn<bool>("costHidden");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("stockTone");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("second");
        // Negative stock beats the discount for the tag, but the price is still lowered: 10 000
        // less 10% is 9 000, with the old price on the second line.
        QTest::newRow("negative and discounted") << "oziq" << QByteArray(R"({"discount_percent": 10})") << -2.0 << 10000.0
                                                 << 8000.0 << false << "manfiy" << "bad" << "bad" << "9 000" << "10 000";
        // The tag keeps the half percent, and the price uses it in full: 8000 × 0.875 = 7000.
        QTest::newRow("12.5 percent") << "oziq" << QByteArray(R"({"discount_percent": 12.5})") << 9.0 << 8000.0 << 6000.0
                                      << false << "−12.5%" << "ok" << "" << "7 000" << "8 000";
        // The date is less than a day away and would give an expiry tag by itself. The discount
        // comes first, and 1000 less 20% is 800.
        QTest::newRow("discount beats expiry") << "oziq"
                                               << QByteArray(R"({"discount_percent": 20, "expiry_date": "2025-03-03"})")
                                               << 9.0 << 1000.0 << 600.0 << false << "−20%" << "ok" << "" << "800" << "1 000";
        // Six hours are left from noon to 18:00. That is a quarter of a day, rounded up to 1, so
        // the text says one day and not zero.
        QTest::newRow("expires today") << "oziq" << QByteArray(R"({"expiry_date": "2025-03-02T18:00:00Z"})") << 9.0
                                       << 1000.0 << 600.0 << false << "srogi 1 kun" << "warn" << "" << "1 000" << "kelgan 600";
        // Midnight of 27 February is 3.5 days before 2 March noon. Rounding -3.5 up gives -3,
        // shown as 3 days.
        QTest::newRow("expired 3 days ago") << "oziq" << QByteArray(R"({"expiry_date": "2025-02-27"})") << 9.0 << 1000.0
                                            << 600.0 << false << "3 " << "bad" << "" << "1 000" << "kelgan 600";
        // Stock 4 is within this profile's limit of 5. The cost is 0 and costs are not hidden, so
        // the second line asks for a price instead of showing a cost of 0.
        QTest::newRow("low") << "oziq" << QByteArray("{}") << 4.0 << 1000.0 << 0.0 << false << "kam qoldi" << "warn"
                             << "warn" << "1 000" << "narx kiriting";
        // A missing sell price is shown as a dash. The cost of 600 is known, but with costs hidden
        // the second line has to stay empty.
        QTest::newRow("no price, costs hidden") << "oziq" << QByteArray("{}") << 9.0 << 0.0 << 600.0 << true << ""
                                                << "" << "" << "—" << "";
        // A single piece would be low under the oziq limit of 5. Here it gives neither a tag nor a
        // stock tone.
        QTest::newRow("telefon never low") << "telefon" << QByteArray("{}") << 1.0 << 1000.0 << 600.0 << false << ""
                                           << "" << "" << "1 000" << "kelgan 600";
        QTest::newRow("oltin never low") << "oltin" << QByteArray("{}") << 0.5 << 1000.0 << 600.0 << false << "" << ""
                                         << "" << "1 000" << "kelgan 600";
    }
    void rowPieces() {
        QFETCH(QString, type);
        QFETCH(QByteArray, extra);
        QFETCH(double, stock);
        QFETCH(double, sell);
        QFETCH(double, cost);
        QFETCH(bool, costHidden);
        QFETCH(QString, tag);
        QFETCH(QString, tone);
        QFETCH(QString, stockTone);
        QFETCH(QString, price);
        QFETCH(QString, second);
        const InvShop shop = InvShop::forType(type, false, costHidden);
        const auto items = itemsOf(Json::array({prod(1, stock, sell, cost, Json::parse(extra.toStdString()))}), shop);
        const auto t = inv_rules::tag(items[0], shop, clock_::nowMs());
        if (tag.isEmpty()) QVERIFY(!t);
        else {
            QVERIFY(t);
            // Only the start is compared, so a row may leave out the end of the wording, as the "3
            // " of the expired row does. The full text is printed on failure.
            QVERIFY2(t->text.startsWith(tag), qPrintable(t->text));
            QCOMPARE(t->tone, tone);
        }
        QCOMPARE(inv_rules::stockTone(items[0], shop), stockTone);
        const auto pl = inv_rules::priceLines(items[0], costHidden);
        QCOMPARE(pl.price, price);
        QCOMPARE(pl.second, second);
        // The second line is struck through exactly when it holds the old price. A cost or a
        // prompt there must stay plain.
        QCOMPARE(pl.struck, pl.discounted);
    }

    // Two words give the first character of each, in upper case; a single word gives its first two
    // characters, or one if it has no more.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("hyphen") << "sut-qatiq" << "SQ";
        QTest::newRow("blanks around") << "  sut  " << "SU";
        QTest::newRow("one letter") << "x" << "X";
        QTest::newRow("digits") << "99" << "99";
        QTest::newRow("digits first") << "5 litr" << "5L";
        // The bracket is skipped, so the second word starts at "l". Without that the result would
        // be "G(".
        QTest::newRow("brackets left out") << "Guruch (lazer)" << "GL";
        // Raising to upper case has to work beyond ASCII, including the letter Қ, which standard
        // Russian Cyrillic lacks.
        QTest::newRow("Uzbek Cyrillic") << "Қора чой" << "ҚЧ";
        // A name without letters or digits still yields a visible mark instead of an empty text.
        QTest::newRow("empty") << "" << "?";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(inv_common::initials(name), initials);
    }

    // The room is the width of `room`'s text; "…" marks where the second line was cut.
    void twoNameLines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << "Non" << "Non mahsulot" << QStringList{"Non"};
        // The whole name is wider than the room, so the first line ends at the last blank that
        // fits. The blank itself belongs to neither line.
        QTest::newRow("cut at a space, rest fits") << "Sut 1 l Nestle" << "Sut 1 l Nes" << QStringList{"Sut 1 l", "Nestle"};
        QTest::newRow("rest ended with an ellipsis")
            << "Alpen Gold shokolad sutli yong'oqli 90 g" << "Alpen Gold sh" << QStringList{"Alpen Gold", "…"};
        // Without a blank to break at, the first line takes as many characters as fit, and the
        // rest goes on without a hyphen.
        QTest::newRow("one long word is cut inside") << "Kungaboqyog'i" << "Kungaboq" << QStringList{"Kungaboq", "yog'i"};
        // No name gives no lines, not one empty line.
        QTest::newRow("empty") << "" << "Non" << QStringList{};
    }
    void twoNameLines() {
        QFETCH(QString, name);
        QFETCH(QString, room);
        QFETCH(QStringList, lines);
        QFont f;
        f.setPixelSize(15);
        const QFontMetricsF fm(f);
        // The room is measured with the same font as the lines, so the table needs no pixel widths
        // tied to an installed font. The half pixel keeps a line exactly as wide as the room, like
        // "Kungaboq", from failing through rounding.
        const qreal width = fm.horizontalAdvance(room) + 0.5;
        const QStringList got = inv_common::twoNameLines(fm, name, width);
        // Comes before the loop because the loop reads both lists by one index. A mismatch ends
        // the test here.
        QCOMPARE(got.size(), lines.size());
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY2(fm.horizontalAdvance(got[i]) <= width, qPrintable(got[i]));
            // Where the second line is cut depends on the font's widths, so only its ending is
            // checked. The width check above still covers the whole line.
            if (lines[i] == QStringLiteral("…")) QVERIFY2(got[i].endsWith(QChar(0x2026)), qPrintable(got[i]));
            else QCOMPARE(got[i], lines[i]);
        }
    }

    // The tone comes from the text of the name alone. The second "Non" is joined at run time, so
    // two separate strings with equal text must agree.
    void tonesAreStable() {
        // Fixed values: the same tone on every run and every machine.
        QCOMPARE(inv_common::toneIndex("Non"), inv_common::toneIndex(QString("No") + "n"));
        // The index must stay within 0 to 3 for any hash value, as toneName turns it into one of
        // the tone names.
        QVERIFY(inv_common::toneIndex("Coca-Cola") >= 0 && inv_common::toneIndex("Coca-Cola") < 4);
        // FNV-1a of nothing is its offset basis, 2166136261: index 1.
        QCOMPARE(inv_common::toneName(inv_common::toneIndex("")), QStringLiteral("ok"));
    }

    // Goods sold by the gram hold their weight in the stock itself; others are weighed as weight_g
    // times stock.
    void gramsAndWeights() {
        const auto p = [](Json j) { return Product(std::move(j)); };
        // The unit is an upper-case "G" and still counts as grams, so 12.5 in stock is 12.5 grams.
        QCOMPARE(inv_common::gramsOf(p({{"unit", "G"}, {"stock", 12.5}})), 12.5);
        QCOMPARE(inv_common::gramsOf(p({{"unit", "dona"}, {"weight_g", 3.2}, {"stock", 2}})), 6.4);
        // Without a gram unit or a weight per piece the weight is 0, not the number of pieces.
        QCOMPARE(inv_common::gramsOf(p({{"stock", 2}})), 0.0);
        // Two of these have a proba but no weight, and each still gets a group. " 585 " is trimmed
        // to "585". The group for 500 comes after 999, so the order is not a plain numeric one,
        // and goods without a proba come last.
        const QList<Product> list{p({{"proba", "999"}, {"stock", 1}, {"weight_g", 1}}), p({{"proba", "500"}, {"stock", 1}}),
                                  p({{"proba", " 585 "}, {"stock", 1}}), p({{"stock", 1}})};
        QStringList keys;
        for (const auto& g : ProbaWeights::groups(list)) keys << g.key;
        QCOMPARE(keys, (QStringList{"585", "999", "500", ""}));
    }

    // For a side of 48 the expected values are 0.29, 0.46 and 3 times the side. A product without
    // a photo shows the placeholder and has no address to load from.
    void thumbnailMeasures() {
        InvThumb t(Product(Json{{"name", "Non"}}), 48);
        QCOMPARE(t.radius(), 13.92);
        QCOMPARE(t.glyphSize(), 22.08);
        QCOMPARE(t.decodeWidth(), 144);
        QVERIFY(t.showsPlaceholder());
        QVERIFY(!t.address());
    }

    // A drag down by more than 120 closes the viewer, while at 120 it springs back. During the
    // drag the backdrop fades with the distance, 1 - |dy| / 400, but never below 0.3.
    void viewerGestures_data() {
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<double>("opacityDuring");
        // One past the limit: closes, with the backdrop at 1 - 121 / 400 = 0.6975 before the
        // finger lifts.
        QTest::newRow("121 down closes") << 121.0 << false << false << true << 1 - 121.0 / 400;
        QTest::newRow("120 springs back") << 120.0 << false << false << false << 0.7;
        QTest::newRow("zoomed pans") << 300.0 << true << false << false << 1.0;
        QTest::newRow("second finger cancels") << 200.0 << false << true << false << 1.0;
        // The formula would give 0 here, so this row reaches the lower bound of 0.3. It also shows
        // that an upward drag fades the backdrop but never closes, however long it is.
        QTest::newRow("400 up: 30 percent") << -400.0 << false << false << false << 0.3;
    }
    void viewerGestures() {
        QFETCH(double, dy);
        QFETCH(bool, zoomed);
        QFETCH(bool, second);
        QFETCH(bool, closes);
        QFETCH(double, opacityDuring);
        PhotoViewerPage v(QStringLiteral("http://127.0.0.1:1/x.png"), QStringLiteral("Non"));
        v.resize(400, 800);
        QPixmap pm(100, 100);
        pm.fill(Qt::red);
        // The picture is handed over directly, so the gestures do not have to wait for a load from
        // the address.
        v.setImage(pm);
        if (zoomed) v.setScale(2);
        int closed = 0;
        connect(&v, &PhotoViewerPage::closeRequested, [&] { ++closed; });
        const QRectF rest = v.imageRect();
        v.pointerDown({200, 300});
        // The second finger goes down before the move, so the 200 that follow are no longer a
        // closing drag, though one finger alone would close with them.
        if (second) v.pointerDown({100, 300});
        v.pointerMove({200, 300 + dy});
        // Read while the finger is still down, since letting go may reset it. Zoomed and
        // two-finger rows are left out, so their opacity column is not compared.
        if (!second && !zoomed) QCOMPARE(v.backdropOpacity(), qBound(0.3, opacityDuring, 1.0));
        if (dy < 0) QCOMPARE(v.imageRect().top(), rest.top());  // an upward drag leaves the photo in place
        v.pointerUp();
        // Each pointerDown needs its own pointerUp, or the viewer would still count a finger as
        // pressed.
        if (second) v.pointerUp();
        QCOMPARE(closed, closes ? 1 : 0);
        // A drag that does not close must leave no offset behind, in the zoomed and two-finger
        // rows as well.
        if (!closes) QCOMPARE(v.drag(), 0.0);
        // Zoom stays within 1 and 5.
        v.setScale(9);
        QCOMPARE(v.scale(), 5.0);
        v.setScale(0.2);
        QCOMPARE(v.scale(), 1.0);
    }

    // The photo grows out of its box into its place in the viewer on the animation clock, and every
    // way of closing shrinks it back first; a box no longer shown closes at once.
    void photoGrowsFromItsBoxAndBack_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << QStringLiteral("button");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("swipe down") << QStringLiteral("swipe");
        QTest::newRow("box hidden meanwhile") << QStringLiteral("hidden");
    }
    void photoGrowsFromItsBoxAndBack() {
        QFETCH(QString, how);
        // From here the animation moves only through advance, so the start, the middle and the end
        // can be checked exactly, however slow the machine is.
        anim::AnimClock::setManual(true);
        QWidget host;
        host.resize(400, 800);
        auto* box = new QWidget(&host);
        const QRectF boxRect(20, 40, 72, 72);
        box->setGeometry(boxRect.toRect());
        auto* v = new PhotoViewerPage(QStringLiteral("http://127.0.0.1:1/x.png"), QStringLiteral("Non"), &host);
        v->setGeometry(host.rect());
        // The picture has the 1:2 shape of the 400 by 800 viewer, so its resting place fills the
        // viewer, with no margins to allow for.
        QPixmap pm(100, 200);
        pm.fill(Qt::red);
        v->setImage(pm);
        // The source box is set before the window is shown, so that the opening can start from it.
        v->setHeroSource(box);
        int closed = 0;
        connect(v, &PhotoViewerPage::closeRequested, [&] { ++closed; });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QRectF place = v->imageRect();
        QCOMPARE(place, QRectF(0, 0, 400, 800));
        QVERIFY(v->heroRunning());
        // The manual clock has not moved yet, so the photo must still lie exactly on its box.
        QCOMPARE(v->heroRect(), boxRect);
        anim::AnimClock::advance(PhotoViewerPage::kHeroMs / 2);
        const QRectF mid = v->heroRect();
        // Halfway the width lies strictly between 72 and 400, which rules out a jump to either
        // end. The top must have left 40 on its way to 0.
        QVERIFY(mid.width() > boxRect.width() && mid.width() < place.width());
        QVERIFY(mid.top() < boxRect.top());
        // Together with the first step this is one and a half times the duration. Running past the
        // end must stop at the resting place, not beyond it.
        anim::AnimClock::advance(PhotoViewerPage::kHeroMs);
        QVERIFY(!v->heroRunning());
        QCOMPARE(v->heroRect(), place);

        // Hidden only after the opening has finished, so the growth above is checked for this row
        // too, and just the way back loses its box.
        if (how == QLatin1String("hidden")) box->hide();
        if (how == QLatin1String("button") || how == QLatin1String("hidden"))
            QTest::mouseClick(v->findChild<QToolButton*>("photo-viewer-close"), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(v, Qt::Key_Escape);
        else {
            // A drag of 200 down is past the limit of 120 that viewerGestures checks, so letting
            // go starts the closing.
            v->pointerDown({200, 300});
            v->pointerMove({200, 500});
            v->pointerUp();
        }
        // With no box to return to, closeRequested must come at once: the clock is not advanced
        // between the click and this check.
        if (how == QLatin1String("hidden")) {
            QCOMPARE(closed, 1);
            return;
        }
        // Not closed before the photo is back in its box, and only once.
        QCOMPARE(closed, 0);
        QVERIFY(v->heroRunning());
        // The way back takes the same time. Halfway the photo has shrunk, but the request to close
        // must not have been sent yet.
        anim::AnimClock::advance(PhotoViewerPage::kHeroMs / 2);
        QCOMPARE(closed, 0);
        QVERIFY(v->heroRect().width() < place.width());
        anim::AnimClock::advance(PhotoViewerPage::kHeroMs);
        QCOMPARE(closed, 1);
        QCOMPARE(v->heroRect(), boxRect);
        // Asking to leave again after the closing has ended must not send a second request.
        v->leave();
        QCOMPARE(closed, 1);
    }
};

// Supplies main with the application object that the widgets and fonts need. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstInvRules)
#include "tst_inv_rules.moc"
