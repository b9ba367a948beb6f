// The list of debts and the take-payment sheet, driven through their real
// widgets: rounding, the "all" chip, what remains, the button's states and
// the three outcomes of the pay callback.

#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "ui/debt_rows.h"
#include "ui/anim/glow.h"
#include "ui/common_views.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <qcoro/qcorosignal.h>

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

// Holds a payment call until the test lets it go.
class PayGate : public QObject {
    Q_OBJECT
signals:
    // Not remembered: a call that starts waiting after the emission stays suspended, so tests emit
    // this only once the call is running.
    void release();
};

namespace {
int64_t utcMs(int y, int mo, int d, int h) { return QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC).toMSecsSinceEpoch(); }

// The defaults give an open debt with no note and no due date, so a test names only what it is
// about. Sums are doubles because a debt can hold a fraction, such as the 999.5 used for rounding.
DebtRowData debt(int64_t id, double amount, double paid, const QString& status = QStringLiteral("active"),
                 std::optional<QString> note = std::nullopt, std::optional<QString> due = std::nullopt) {
    DebtRowData r;
    r.id = id;
    r.amount = amount;
    r.paidAmount = paid;
    r.status = status;
    r.note = std::move(note);
    r.dueDate = std::move(due);
    return r;
}

// Accept makes the callback return true and Refuse false; Raise makes it throw instead of
// returning.
enum class Outcome { Accept, Refuse, Raise };

// A pay callback that records its calls and answers as told, now or once released.
struct Payments {
    // Pairs of debt id and amount, in the order the calls came.
    QList<QPair<int64_t, int64_t>> calls;
    Outcome outcome = Outcome::Accept;
    bool hold = false;
    std::shared_ptr<PayGate> gate = std::make_shared<PayGate>();

    // The callback reads this object through a plain pointer, also after a wait, so the Payments
    // must outlive every call. The pointer sits in the lambda's closure, not in the coroutine
    // frame, so the closure has to live until the call ends too.
    DebtPayFn fn() {
        return [this](int64_t id, int64_t amount) -> QCoro::Task<bool> {
            // Recorded before any wait, so a test can count a call that is still being held.
            calls << qMakePair(id, amount);
            // This copy lives in the coroutine frame and keeps the gate alive while the call is
            // suspended on its signal.
            const std::shared_ptr<PayGate> g = gate;
            if (hold) {
                auto released = qCoro(g.get(), &PayGate::release);
                co_await std::move(released);
            }
            // Thrown inside the coroutine, so the exception is stored in the task and comes out
            // where the task is awaited, not where the callback is called. The outcome is read
            // only here, after the wait.
            if (outcome == Outcome::Raise) throw std::runtime_error("network gone");
            co_return outcome == Outcome::Accept;
        };
    }
};

// A phone-shaped window whose navigator starts with one bare page. Depth 1 therefore means no
// sheet is open and depth 2 means one is, which is what the tests check.
struct SheetWindow {
    // Declared before the window, so it is destroyed after the widgets.
    std::shared_ptr<platform::FixedAppearance> look = std::make_shared<platform::FixedAppearance>(false, true);
    QWidget window;
    Navigator* nav = nullptr;
    QWidget* first = nullptr;

    SheetWindow() {
        // Set before the widgets below are made, so that they are built under the fixed look.
        platform::setAppearance(look);
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        l->addWidget(nav);
        first = new QWidget;
        // Gives the page a layout for rowLooks() to add its rows to; without it first->layout()
        // would be null.
        new QVBoxLayout(first);
        nav->setFirst(first);
        toast::navigatorKey().attach(nav);
        window.resize(480, 900);
        window.show();
        // A field gets real keyboard focus only in the active window, which type() depends on.
        QApplication::setActiveWindow(&window);
    }
    // The appearance is process-wide, so it is taken back here rather than left for the next test.
    ~SheetWindow() { platform::setAppearance(nullptr); }
    // Null when only the first page is there, or when the top route holds no PaySheet, so tests
    // also use it to ask whether a sheet opened.
    PaySheet* sheet() const {
        if (nav->depth() < 2) return nullptr;
        return nav->top()->panel()->findChild<PaySheet*>();
    }
    QString sheetText(const char* name) const {
        auto* l = nav->top()->panel()->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
};

// Sends key presses instead of setting the text, so the field's own filtering and grouping run:
// "120000" ends up as "120 000", and "abc" leaves the field empty.
void type(PaySheet* s, const QString& digits) {
    QLineEdit* e = s->input()->edit();
    e->setFocus();
    QTest::keyClicks(e, digits);
}
} // namespace

class TstDebtRows : public QObject {
    Q_OBJECT

private slots:
    // Runs once for all tests. The wait matters because expected texts are looked up through
    // i18n::t and need the translations loaded.
    void initTestCase() {
        fonts::loadBundled();
        support::await(I18n::load());
    }
    // Fixes the time at 1 June 2025, 08:00 UTC, before each test. The due dates in subLines_data()
    // depend on it: one in 2025 is shown without its year, one in 2024 with it.
    void init() {
        support::resetAll();
        clock_::setManual(utcMs(2025, 6, 1, 8));
    }
    void cleanup() { clock_::reset(); }

    void emptyListShowsOnlyTheNoDebtsCard() {
        Payments pay;
        DebtRows rows({}, i18n::t("acceptPayment"), pay.fn(), true);
        QVERIFY(rows.rowViews().isEmpty());
        auto* empty = rows.findChild<QLabel*>("noDebts");
        QVERIFY(empty);
        QCOMPARE(empty->text(), i18n::t("noDebts"));
        QCOMPARE(rows.findChildren<DsBadge*>().size(), 0);
    }

    // Of seven open debts only the first five pulse, and with animation off none does.
    void pulseLimit_data() {
        QTest::addColumn<bool>("animate");
        QTest::addColumn<QList<bool>>("pulsing");
        QTest::newRow("animate") << true << QList<bool>{true, true, true, true, true, false, false};
        QTest::newRow("still") << false << QList<bool>{false, false, false, false, false, false, false};
    }
    void pulseLimit() {
        QFETCH(bool, animate);
        QFETCH(QList<bool>, pulsing);
        QList<DebtRowData> list;
        for (int i = 0; i < 7; ++i) list << debt(i + 1, 100'000 * (i + 1), 0);
        Payments pay;
        DebtRows rows(list, i18n::t("markPaid"), pay.fn(), animate);
        QList<bool> got;
        for (DebtRow* r : rows.rowViews()) got << r->pulsing();
        QCOMPARE(got, pulsing);
    }

    // Only "paid" and "overdue" have looks of their own; an empty or unknown status is treated as
    // active, so such a debt can still be paid.
    void rowLooks_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("open");
        QTest::newRow("paid") << "paid" << "ok" << "statusPaid" << false;
        QTest::newRow("overdue") << "overdue" << "bad" << "statusOverdue" << true;
        QTest::newRow("active") << "active" << "warn" << "statusActive" << true;
        QTest::newRow("empty status") << "" << "warn" << "statusActive" << true;
        QTest::newRow("other word") << "closed" << "warn" << "statusActive" << true;
    }
    void rowLooks() {
        QFETCH(QString, status);
        QFETCH(QString, tone);
        QFETCH(QString, key);
        QFETCH(bool, open);
        SheetWindow w;
        Payments pay;
        // On the heap because the layout it is added to hands it to the page as a child, and the
        // parent deletes it. The 100 000 already paid is there so that the paid row can prove the
        // amount is left out.
        auto* rows = new DebtRows({debt(9, 300'000, 100'000, status, QStringLiteral("Un"))}, i18n::t("acceptPayment"),
                                  pay.fn(), false);
        w.first->layout()->addWidget(rows);
        DebtRow* row = rows->rowViews().first();
        QCOMPARE(row->badge()->tone(), tone);
        QCOMPARE(row->badge()->text(), i18n::t(key));
        QCOMPARE(row->chevronShown(), open);
        // The paid part shows only on open debts.
        QCOMPARE(row->subText(), open ? QStringLiteral("Un · To'landi: 100 000 so'm") : QStringLiteral("Un"));
        row->tap();
        // Leaves time for a sheet to appear, so that depth 1 for a paid debt means the tap opened
        // nothing, not that the check came too early.
        support::spinFor(20);
        QCOMPARE(w.nav->depth(), open ? 2 : 1);
        QCOMPARE(w.sheet() != nullptr, open);
    }

    // The line joins note, due date and paid sum in that order with " · ". A part that is absent,
    // or a paid sum of 0, is dropped along with its separator, so a debt with none of them gives
    // an empty line.
    void subLines_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("due");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("expected");
        QTest::newRow("everything") << "uz" << "Un va shakar" << "2025-03-05" << 50'000.0
                                    << "Un va shakar · Muddat: 5-mart · To'landi: 50 000 so'm";
        QTest::newRow("russian, other year") << "ru" << "" << "2024-03-05" << 0.0 << "Срок: 5 марта 2024";
        QTest::newRow("only paid") << "uz" << "" << "" << 1'250.0 << "To'landi: 1 250 so'm";
        QTest::newRow("nothing") << "uz" << "" << "" << 0.0 << "";
    }
    void subLines() {
        QFETCH(QString, lang);
        QFETCH(QString, note);
        QFETCH(QString, due);
        QFETCH(double, paid);
        QFETCH(QString, expected);
        I18n::setLang(lang);
        // An empty cell in the table stands for an absent value and is turned into nullopt.
        const DebtRowData r = debt(1, 200'000, paid, QStringLiteral("active"),
                                   note.isEmpty() ? std::nullopt : std::optional<QString>(note),
                                   due.isEmpty() ? std::nullopt : std::optional<QString>(due));
        QCOMPARE(debt_rows::_sub(r), expected);
    }

    // What is left is amount minus paid, rounded half away from zero: 999.5 gives 1000, and 100 -
    // 100.5 = -0.5 gives -1. The share is paid over amount and is not capped, so 100.5 of 100 is
    // 1.005. An amount of 0 gives share 0 instead of a division by zero.
    void leftAndShare_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("paid");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<double>("share");
        QTest::newRow("half rounds up") << 999.5 << 0.0 << qint64(1000) << 0.0;
        QTest::newRow("below half rounds down") << 999.4 << 0.0 << qint64(999) << 0.0;
        QTest::newRow("overpaid half away from zero") << 100.0 << 100.5 << qint64(-1) << 1.005;
        QTest::newRow("paid off") << 200'000.0 << 200'000.0 << qint64(0) << 1.0;
        QTest::newRow("a quarter") << 400'000.0 << 100'000.0 << qint64(300'000) << 0.25;
        QTest::newRow("amount zero") << 0.0 << 0.0 << qint64(0) << 0.0;
        QTest::newRow("amount zero, something paid") << 0.0 << 500.0 << qint64(-500) << 0.0;
    }
    void leftAndShare() {
        QFETCH(double, amount);
        QFETCH(double, paid);
        QFETCH(qint64, left);
        QFETCH(double, share);
        const DebtRowData r = debt(1, amount, paid);
        QCOMPARE(debt_rows::leftOf(r), left);
        QCOMPARE(debt_rows::paidShareOf(r), share);
    }

    // Missing parts take the " · " with them, and with neither name nor note there is no subtitle
    // label at all.
    void sheetTitleAndSubtitle_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("both") << "Aziza" << "Guruch" << "Aziza · Guruch";
        QTest::newRow("who only") << "Aziza" << "" << "Aziza";
        QTest::newRow("note only") << "" << "Guruch" << "Guruch";
        QTest::newRow("none") << "" << "" << "<none>";
    }
    void sheetTitleAndSubtitle() {
        QFETCH(QString, who);
        QFETCH(QString, note);
        QFETCH(QString, subtitle);
        SheetWindow w;
        Payments pay;
        debt_rows::openDebtPaySheet(w.first, pay.fn(), i18n::t("markPaid"),
                                    debt(3, 100'000, 0, "active", note.isEmpty() ? std::nullopt : std::optional(note)),
                                    who.isEmpty() ? std::nullopt : std::optional(who));
        QVERIFY(w.sheet());
        // The title is the same whatever the button says.
        QCOMPARE(w.sheetText("sheetTitle"), i18n::t("acceptPayment"));
        QCOMPARE(w.sheetText("sheetSubtitle"), subtitle);
        QCOMPARE(w.sheet()->confirm()->label(), i18n::t("markPaid"));
    }

    // A debt of 999.5 is rounded to 1000 once, and the placeholder, the figure, the chip and the
    // paid sum all use that number. The callback thus receives 1000, slightly more than the stored
    // debt.
    void roundedLeftAndTheAllChip() {
        SheetWindow w;
        Payments pay;
        debt_rows::openDebtPaySheet(w.first, pay.fn(), i18n::t("acceptPayment"), debt(5, 999.5, 0));
        PaySheet* s = w.sheet();
        QVERIFY(s);
        QCOMPARE(s->left(), 1000);
        QCOMPARE(s->input()->edit()->placeholderText(), QStringLiteral("1 000"));
        QCOMPARE(s->leftFigure()->text(), QStringLiteral("1 000"));
        QVERIFY(s->allChip());
        QVERIFY(!s->allChip()->selected());
        // With nothing typed there is no sum to pay, so the button is off and the remainder is
        // hidden.
        QVERIFY(!s->confirm()->tapEnabled());
        QVERIFY(s->remainder()->isHidden());
        s->allChip()->tap();
        QCOMPARE(s->input()->edit()->text(), QStringLiteral("1 000"));
        QCOMPARE(s->typed(), 1000);
        QVERIFY(s->allChip()->selected());
        QVERIFY(s->confirm()->tapEnabled());
        QCOMPARE(s->remainder()->text(), QStringLiteral("Qoldi: 0 so'm"));
        s->confirm()->tap();
        // The sheet closes only after the callback's answer has been handled by the event loop,
        // hence the wait.
        QVERIFY(support::spinUntil([&] { return w.nav->depth() == 1; }));
        QCOMPARE(pay.calls, (QList<QPair<int64_t, int64_t>>{{5, 1000}}));
    }

    // The debt is 400 000 with 150 000 paid, so 250 000 is left. Typing 100 000 leaves 150 000;
    // typing 300 000 would leave -50 000, which is shown as 0. An empty remainder in a row means
    // the label must be hidden.
    void typingShowsWhatRemains_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("remainder");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("part") << "100000" << "100 000" << "Qoldi: 150 000 so'm" << true;
        QTest::newRow("more than left never below zero") << "300000" << "300 000" << "Qoldi: 0 so'm" << true;
        QTest::newRow("zero") << "0" << "0" << "" << false;
        QTest::newRow("letters are dropped") << "abc" << "" << "" << false;
    }
    void typingShowsWhatRemains() {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, remainder);
        QFETCH(bool, enabled);
        SheetWindow w;
        Payments pay;
        debt_rows::openDebtPaySheet(w.first, pay.fn(), i18n::t("acceptPayment"), debt(8, 400'000, 150'000));
        PaySheet* s = w.sheet();
        QCOMPARE(s->left(), 250'000);
        QCOMPARE(s->paidShare(), 0.375);
        type(s, keys);
        QCOMPARE(s->input()->edit()->text(), shown);
        QCOMPARE(s->remainder()->isHidden(), remainder.isEmpty());
        if (!remainder.isEmpty()) QCOMPARE(s->remainder()->text(), remainder);
        QCOMPARE(s->confirm()->tapEnabled(), enabled);
        // Enter submits only a positive amount; the sum is not limited to what is left.
        QTest::keyClick(s->input()->edit(), Qt::Key_Return);
        support::spinFor(20);
        if (enabled) QCOMPARE(pay.calls.size(), 1);
        else QVERIFY(pay.calls.isEmpty());
        // The expected sum is the shown text without its plain spaces, so "300 000" must arrive as
        // 300000, uncut although only 250 000 is left.
        if (enabled) QCOMPARE(pay.calls.first().second, QString(shown).remove(' ').toLongLong());
    }

    // With nothing left there is no "all" chip, so allChip() is null and must be checked before
    // use. The glow still runs, so it does not depend on what is left, and a further payment is
    // still accepted.
    void paidOffButStillActive() {
        SheetWindow w;
        Payments pay;
        debt_rows::openDebtPaySheet(w.first, pay.fn(), i18n::t("acceptPayment"), debt(4, 200'000, 200'000));
        PaySheet* s = w.sheet();
        QCOMPARE(s->left(), 0);
        QCOMPARE(s->input()->edit()->placeholderText(), QStringLiteral("0"));
        QVERIFY(!s->allChip());
        QCOMPARE(s->leftFigure()->style().color, std::optional<QColor>(tk().okStrong));
        QCOMPARE(s->bar()->fraction(), 1.0);
        QVERIFY(s->dueGlow()->loop()->enabled());
        type(s, "5000");
        QVERIFY(s->confirm()->tapEnabled());
        s->confirm()->tap();
        QVERIFY(support::spinUntil([&] { return w.nav->depth() == 1; }));
        QCOMPARE(pay.calls, (QList<QPair<int64_t, int64_t>>{{4, 5000}}));
    }

    // Zero paid of zero must give a share of 0, not the undefined result of 0 / 0, or the bar
    // would have no valid fraction.
    void zeroAmountGivesAnEmptyBar() {
        SheetWindow w;
        Payments pay;
        debt_rows::openDebtPaySheet(w.first, pay.fn(), i18n::t("acceptPayment"), debt(2, 0, 0, "paid"));
        PaySheet* s = w.sheet();
        QCOMPARE(s->paidShare(), 0.0);
        QCOMPARE(s->bar()->fraction(), 0.0);
        QVERIFY(!s->dueGlow()->loop()->enabled());
    }

    void outcomes_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("closes");
        QTest::newRow("accepted") << int(Outcome::Accept) << true;
        QTest::newRow("refused") << int(Outcome::Refuse) << false;
        QTest::newRow("raised") << int(Outcome::Raise) << false;
    }
    // The call is held at the gate so that the busy state can be observed, then released to let
    // the outcome decide. Only acceptance closes the sheet; otherwise the typed sum stays and the
    // button works again for another try.
    void outcomes() {
        QFETCH(int, outcome);
        QFETCH(bool, closes);
        SheetWindow w;
        Payments pay;
        pay.outcome = Outcome(outcome);
        pay.hold = true;
        QStringList failures;
        async::onFailure = [&](const QString& what, const QString&) { failures << what; };
        debt_rows::openDebtPaySheet(w.first, pay.fn(), i18n::t("acceptPayment"), debt(11, 500'000, 0));
        // Turns null when the sheet is deleted, so it is read after the release only where the
        // sheet must have stayed open.
        QPointer<PaySheet> s = w.sheet();
        type(s, "120000");
        s->confirm()->tap();
        QVERIFY(s->busy());
        QVERIFY(s->confirm()->loading());
        QVERIFY(!s->confirm()->tapEnabled());
        // A second tap and a second Enter while the first call runs do nothing.
        s->confirm()->tap();
        QTest::keyClick(s->input()->edit(), Qt::Key_Return);
        QCOMPARE(pay.calls.size(), 1);
        emit pay.gate->release();
        support::spinFor(20);
        QCOMPARE(pay.calls, (QList<QPair<int64_t, int64_t>>{{11, 120000}}));
        QCOMPARE(w.nav->depth(), closes ? 1 : 2);
        if (!closes) {
            QVERIFY(s);
            QVERIFY(!s->busy());
            QCOMPARE(s->input()->edit()->text(), QStringLiteral("120 000"));
            QVERIFY(s->confirm()->tapEnabled());
            QVERIFY(!s->confirm()->loading());
        }
        // A failure raised by the callback goes on to the application's handling.
        QCOMPARE(failures.size(), Outcome(outcome) == Outcome::Raise ? 1 : 0);
    }

    // The first page, the customer page and the sheet make depth 3, and dismissing the sheet
    // leaves 2. If the late acceptance popped again, the customer page would go and the depth
    // would fall to 1.
    void dismissedWhileRunning() {
        SheetWindow w;
        Payments pay;
        pay.hold = true;
        // A page under the sheet must stay when the late answer comes.
        auto* page = new QWidget;
        w.nav->pushRoute(page, "/customer");
        debt_rows::openDebtPaySheet(page, pay.fn(), i18n::t("acceptPayment"), debt(12, 90'000, 0));
        QPointer<PaySheet> s = w.sheet();
        type(s, "90000");
        s->confirm()->tap();
        QCOMPARE(w.nav->depth(), 3);
        w.nav->pop();
        // Waits until the sheet object itself is gone, not just popped, so the answer below
        // arrives with no sheet to update.
        support::spinUntil([&] { return !s; });
        QCOMPARE(w.nav->depth(), 2);
        emit pay.gate->release();
        support::spinFor(20);
        QCOMPARE(w.nav->depth(), 2);
        QCOMPARE(w.nav->top()->widget(), page);
        QCOMPARE(pay.calls.size(), 1);
    }

    // The task ends when the sheet closes for whatever reason, here without any payment.
    void showCompletesWhenClosed() {
        SheetWindow w;
        Payments pay;
        bool done = false;
        // Kept in a named variable because the coroutine reaches its captures through the lambda
        // object; a temporary would be gone by the time it resumes.
        auto run = [&]() -> QCoro::Task<void> {
            auto t = debt_rows::showDebtPaySheet(w.first, pay.fn(), i18n::t("acceptPayment"), debt(1, 10, 0));
            co_await std::move(t);
            done = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the sheet is already
        // open when this returns.
        auto task = run();
        QVERIFY(w.sheet());
        QVERIFY(!done);
        w.nav->pop();
        QVERIFY(support::spinUntil([&] { return done; }));
    }
};

// Creates the QApplication that widgets need. The moc include after it is required because classes
// with Q_OBJECT are defined in this source file.
QTEST_MAIN(TstDebtRows)
#include "tst_debt_rows.moc"
