// The bargain sheet: its chips, round chip and figures for full sums, the
// total that the spread really reaches, and what apply, clear and dismiss
// hand back to the sale screen.
#include "core/format.h"
#include "core/i18n.h"
#include "screens/kassa/bargain_sheet.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// The typographic minus sign, U+2212. An ASCII hyphen in an expected text would not match.
const QString kMinus = QString(QChar(0x2212));

// A single piece whose price is the full sum, so the row's total and the price are the same
// number.
QList<SavdoQator> oneRow(int64_t full) { return {SavdoQator{double(full), 1}}; }

using SheetResult = std::optional<std::optional<int64_t>>;

// A sheet opened over a navigator, its result kept once it closes. A sheet
// still open when the fixture goes hears null from a later event: the opener
// writes into a result it shares, never into the fixture (whose stack frame
// belongs to the next test function by then).
struct OpenSheet {
    // Member order matters: runner is initialised from nav, page and result, so it is declared
    // after them, and it is destroyed before them.
    std::unique_ptr<Navigator> nav = std::make_unique<Navigator>();
    QWidget* page = new QWidget;
    // Two levels of optional. An unset outer one means the sheet is still open, a set outer with
    // an unset inner means it was dismissed, and both set carry the discount.
    std::shared_ptr<SheetResult> result = std::make_shared<SheetResult>();
    QCoro::Task<void> runner;

    // The coroutine starts to run during construction and goes on until it first has to wait.
    OpenSheet(int64_t discount, int64_t full, QList<SavdoQator> rows)
        : runner(start(nav.get(), page, result, discount, full, std::move(rows))) {}
    // Static, so that the coroutine's frame holds no pointer to the fixture. The shared result is
    // taken by value and stays alive with the frame, and nav and page aren't touched after the
    // wait.
    static QCoro::Task<void> start(Navigator* nav, QWidget* page, std::shared_ptr<SheetResult> result, int64_t discount,
                                   int64_t full, QList<SavdoQator> rows) {
        nav->setFirst(page);
        nav->resize(390, 844);
        nav->show();
        QCoro::Task<std::optional<int64_t>> t = bargain_sheet::showBargainSheet(page, discount, full, std::move(rows));
        const std::optional<int64_t> v = co_await std::move(t);
        *result = v;
    }
    // Null until the sheet has been built, so tests wait for it before using it.
    BargainBody* body() const { return nav->findChild<BargainBody*>(); }
    bool closed() const { return result->has_value(); }
};

// The body alone, shown at a phone's width.
struct LooseBody {
    BargainBody body;
    LooseBody(int64_t full, QList<SavdoQator> rows) : body(nullptr, 0, full, std::move(rows)) {
        body.resize(390, 600);
        body.show();
        // Lets the event loop run briefly so that the show is processed before the tests click.
        support::spinFor(10);
    }
};

} // namespace

class TstBargainSheet : public QObject, public support::CleanCase {
    Q_OBJECT


private slots:
    void init() {
        beginCase();
        // The expected texts contain Uzbek words such as so'm, so the language is fixed for each
        // test.
        I18n::setLang(QStringLiteral("uz"));
    }
    void cleanup() { endCase(); }

    // A percent chip holds the total after the cut, rounded to the nearest whole: 123456 less 15%
    // is 104937.6, shown as 104938. The round chip is the full sum taken down to a multiple of the
    // step: 123456 with step 5000 gives 120000.
    void chipsOfFullSums_data() {
        QTest::addColumn<qlonglong>("full");
        QTest::addColumn<QList<qlonglong>>("percentChips");
        QTest::addColumn<qlonglong>("roundChip");  // -1: none
        QTest::newRow("123 456: step 5 000") << 123456LL << QList<qlonglong>{117283, 111110, 104938, 98765} << 120000LL;
        QTest::newRow("9 999: step 500") << 9999LL << QList<qlonglong>{9499, 8999, 8499, 7999} << 9500LL;
        // Rounding down would give the full sum itself, so there is no round chip.
        QTest::newRow("10 000 is already round") << 10000LL << QList<qlonglong>{9500, 9000, 8500, 8000} << -1LL;
        QTest::newRow("100 000 is already round") << 100000LL << QList<qlonglong>{95000, 90000, 85000, 80000} << -1LL;
        QTest::newRow("2 345 678: step 10 000") << 2345678LL << QList<qlonglong>{2228394, 2111110, 1993826, 1876542}
                                                << 2340000LL;
        QTest::newRow("a cart worth nothing") << 0LL << QList<qlonglong>{0, 0, 0, 0} << -1LL;
    }
    void chipsOfFullSums() {
        QFETCH(qlonglong, full);
        QFETCH(QList<qlonglong>, percentChips);
        QFETCH(qlonglong, roundChip);
        QList<qlonglong> got;
        for (int n : {5, 10, 15, 20}) got << bargain_sheet::percentChipValue(full, n);
        QCOMPARE(got, percentChips);

        // The sheet shows the same chips, labelled as the cashier reads them.
        LooseBody loose(full, oneRow(full));
        BargainBody& body = loose.body;
        const QList<DsChip*> chips = body.chips();
        // Four percent chips, plus the round chip when there is one.
        QCOMPARE(chips.size(), roundChip < 0 ? 4 : 5);
        QCOMPARE(chips[0]->label(), kMinus + "5%");
        QCOMPARE(chips[3]->label(), kMinus + "20%");
        if (roundChip >= 0) {
            QCOMPARE(chips[4]->label(), i18n::group(double(roundChip)));
            QTest::mouseClick(chips[4], Qt::LeftButton);
            QCOMPARE(body.figures().typed, int64_t(roundChip));
            // The chips are fetched again after the click, since a selection change may have
            // rebuilt them.
            QVERIFY(body.chips()[4]->selected());
        }
        // The second chip is the 10% one: for 123456 it puts 111110 into the field.
        QTest::mouseClick(body.chips()[1], Qt::LeftButton);
        QCOMPARE(body.field()->text(), format::formatAmount(QString::number(percentChips[1])));
        QCOMPARE(body.figures().typed, int64_t(percentChips[1]));
        QVERIFY(body.chips()[1]->selected());
        // Selection goes by value, not by which chip was clicked. In a cart worth nothing the 5%
        // and 10% chips both stand for 0, so both are selected.
        QCOMPARE(body.chips()[0]->selected(), percentChips[0] == percentChips[1]);
    }

    // reached is the total the rows can really add up to, and off is the full sum less reached.
    // The percentage is left out of the text when nothing comes off.
    void figuresOfTheField_data() {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<double>>("qtys");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qlonglong>("reached");
        QTest::addColumn<qlonglong>("off");
        QTest::addColumn<QString>("offText");
        const QString som = " so'm";
        QTest::newRow("as agreed: nothing off") << QList<double>{50000} << QList<double>{2} << "100 000" << 100000LL
                                                << 0LL << kMinus + "0" + som;
        // A typed 150 000 is held to the full 100 000, so the discount can't become negative.
        QTest::newRow("above the full sum counts as it") << QList<double>{50000} << QList<double>{2} << "150 000"
                                                         << 100000LL << 0LL << kMinus + "0" + som;
        QTest::newRow("an empty field counts as 0") << QList<double>{50000} << QList<double>{2} << "" << 0LL << 100000LL
                                                    << kMinus + "100 000" + som + " · " + kMinus + "100%";
        // 5000 of 100000 is written as 5.0%, while 15% and 100% in the other rows carry no
        // decimal.
        QTest::newRow("5 percent: one decimal") << QList<double>{50000} << QList<double>{2} << "95 000" << 95000LL
                                                << 5000LL << kMinus + "5 000" + som + " · " + kMinus + "5.0%";
        QTest::newRow("15 percent: no decimal") << QList<double>{50000} << QList<double>{2} << "85 000" << 85000LL
                                                << 15000LL << kMinus + "15 000" + som + " · " + kMinus + "15%";
        // A thousand pieces at 3 so'm cannot come down by one so'm: the sheet keeps the reachable total.
        QTest::newRow("unreachable: the nearest total") << QList<double>{3} << QList<double>{1000} << "2 999" << 3000LL
                                                        << 0LL << kMinus + "0" + som;
        QTest::newRow("a cart worth nothing") << QList<double>{} << QList<double>{} << "" << 0LL << 0LL << kMinus + "0" + som;
    }
    void figuresOfTheField() {
        QFETCH(QList<double>, prices);
        QFETCH(QList<double>, qtys);
        QFETCH(QString, field);
        QFETCH(qlonglong, reached);
        QFETCH(qlonglong, off);
        QFETCH(QString, offText);
        QList<SavdoQator> rows;
        for (int i = 0; i < prices.size(); ++i) rows << SavdoQator{prices[i], qtys[i]};
        // The full sum comes from the rows themselves, 50000 * 2 = 100000, so it can't disagree
        // with them.
        const int64_t full = narx::jamiHisobla(rows);
        const bargain_sheet::Figures f = bargain_sheet::figures(rows, full, field);
        QCOMPARE(f.reached, int64_t(reached));
        QCOMPARE(f.off, int64_t(off));
        // A cart worth nothing has no percentage, and the guard also avoids dividing by zero.
        // Otherwise 5000 * 100 / 100000 gives 5.
        QCOMPARE(f.percent, full < 1 ? 0.0 : double(off) * 100 / double(full));

        LooseBody loose(full, rows);
        BargainBody& body = loose.body;
        body.field()->setText(field);
        // The signal is emitted by hand so that the body recalculates as it does after typing.
        emit body.field()->changed(field);
        QCOMPARE(body.offShown(), offText);
        // The former total is struck out once at least 1 so'm comes off.
        QCOMPARE(body.wasStruck(), off >= 1);
        QVERIFY(body.findChild<DsBigNumber*>("bargainPays"));
    }

    void opensWithTheAgreedTotal() {
        OpenSheet s(0, 100000, oneRow(100000));
        QVERIFY(support::spinUntil([&] { return s.body() != nullptr; }));
        QCOMPARE(s.body()->field()->text(), QString("100 000"));
        QCOMPARE(s.body()->wasShown(), i18n::fmt(100000));
        QVERIFY(!s.body()->wasStruck());
        QCOMPARE(s.body()->offShown(), kMinus + i18n::fmt(0));
        // With no discount agreed there is nothing to clear, so the button isn't made.
        QVERIFY(!s.body()->clearButton());
        QVERIFY(!s.nav->findChild<QWidget*>("bargainClear"));
    }

    // The sheet hands back the discount, not the new total. The 10% chip on 100000 returns 10000,
    // and a typed 87500 returns 12500, which replaces the earlier 4000 and isn't added to it.
    // Clearing returns 0, while dismissing returns no value, so the caller can tell them apart.
    void applyClearDismiss_data() {
        QTest::addColumn<qlonglong>("discount");
        QTest::addColumn<QString>("action");
        QTest::addColumn<qlonglong>("result");  // -1: none
        QTest::newRow("apply a chip") << 0LL << "apply" << 10000LL;
        QTest::newRow("apply a typed total") << 4000LL << "type" << 12500LL;
        QTest::newRow("clear") << 4000LL << "clear" << 0LL;
        QTest::newRow("dismiss keeps the discount") << 4000LL << "dismiss" << -1LL;
    }
    void applyClearDismiss() {
        QFETCH(qlonglong, discount);
        QFETCH(QString, action);
        QFETCH(qlonglong, result);
        OpenSheet s(discount, 100000, oneRow(100000));
        QVERIFY(support::spinUntil([&] { return s.body() != nullptr; }));
        BargainBody* body = s.body();
        // The field starts at what is agreed now.
        QCOMPARE(body->field()->text(), i18n::group(double(100000 - discount)));
        QCOMPARE(body->clearButton() != nullptr, discount > 0);
        if (action == "apply") {
            QTest::mouseClick(body->chips()[1], Qt::LeftButton);
            QTest::mouseClick(body->applyButton(), Qt::LeftButton);
        } else if (action == "type") {
            // The field opens with 96 000 in it, so the text is selected first for the typed
            // digits to replace it.
            body->field()->edit()->selectAll();
            QTest::keyClicks(body->field()->edit(), "87500");
            QCOMPARE(body->field()->text(), QString("87 500"));
            QTest::mouseClick(body->applyButton(), Qt::LeftButton);
        } else if (action == "clear") {
            QTest::mouseClick(body->clearButton(), Qt::LeftButton);
        } else {
            // Leaves the sheet without a result, as a dismissal does.
            s.nav->pop();
        }
        QVERIFY(support::spinUntil([&] { return s.closed(); }));
        // The outer optional is known to be set here, so it is the inner one that tells a
        // dismissal from a returned discount.
        if (result < 0)
            QVERIFY(!(*s.result)->has_value());
        else
            QCOMPARE(**s.result, std::optional<int64_t>(result));
    }
};

QTEST_MAIN(TstBargainSheet)
#include "tst_bargain_sheet.moc"
