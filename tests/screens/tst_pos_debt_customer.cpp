// The desk's debt-customer picker: the keypad's digits, matching the typed
// phone against the customer book (prefix, no phone, first four, the picked
// row and its reset), the limit card and its bar, the confirm button's text
// and state, each way of confirming, a failed load, and a debt sale made at
// the desk against the demo service with the keypad and the confirm button.
#include "screens/pos/pos_debt_customer.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_views.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The book: a phone in every shape, none, an empty one, a text balance, no id.
Json debtBook() {
    // Row order matters, since the picker lists matches in book order and takes the first one.
    // Reordering rows, or adding one whose phone starts with 9, can change the expected names and
    // match counts in several tests below.
    return Json::array({
        {{"id", 201}, {"name", "Dilshod Rahimov"}, {"phone", "+998901112233"}, {"balance", 1250000}, {"credit_limit", 1500000}},
        {{"id", 202}, {"name", "Sardor Aliyev"}, {"phone", nullptr}, {"balance", 320000}},
        {{"id", 203}, {"name", "Gulnora Yusupova"}, {"phone", "+998 93 555 44 11"}, {"balance", 0}, {"credit_limit", 0}},
        {{"id", 204}, {"name", "Feruza Nazarova"}, {"phone", "903334455"}, {"balance", 760000}, {"credit_limit", 500000},
         {"is_blocked", true}},
        {{"id", 205}, {"name", "Bekzod"}, {"phone", ""}, {"balance", 0}},
        {{"id", 206}, {"name", "Malika Karimova"}, {"phone", "+998909876543"}, {"balance", 900000}, {"credit_limit", "1000000"}},
        {{"id", 207}, {"name", "Jasur Qodirov"}, {"phone", "+998901230987"}, {"balance", "45000"}},
        {{"name", "Nodira Ergasheva"}, {"phone", "+998946660077"}, {"balance", 95000}},
    });
}

// The same rows run through the model mapper, for tests that fill a state directly instead of
// loading it from the stub.
QList<Customer> debtBookRows() { return models::mapList<Customer>(debtBook()); }

// "1 250 000" with the grouping the app writes.
QString debtG(const char* spaced) {
    // Takes the second character of the grouped 1000 as the separator. Expected texts are written
    // with plain spaces and follow whatever character the app really groups with, for instance a
    // non-breaking space.
    const QString sep = i18n::group(1000).mid(1, 1);
    return QString::fromUtf8(spaced).replace(QLatin1Char(' '), sep);
}

// Sends one key per character, so it can only type single digits. The "00" and "del" keys need
// their own call or click.
void debtType(PosDebtCustomerState* st, const QString& digits) {
    for (QChar c : digits) st->key(QString(c));
}

// Keeps the list's order, so comparing the result checks the order of the matches as well as who
// is in them.
QStringList debtNames(const QList<Customer>& rows) {
    QStringList out;
    for (const Customer& c : rows) out << c.s("name");
    return out;
}

// A picker opened over a navigator, its notices recorded.
struct DebtHost {
    // The window must come before root, which is a reference into it, and the toast log last.
    // Members are destroyed in reverse order, so the log goes before the navigator it was given.
    support::NoticeWindow w;
    Navigator& root = w.root;
    QWidget* page = new QWidget;
    std::unique_ptr<support::ToastLog> toasts;

    // The log is attached before any picker opens, so a notice raised during loading is recorded
    // too. The window has to be really shown because click() refuses a tap that isn't visible.
    DebtHost() {
        root.setFirst(page);
        w.attachKeys();
        toasts = std::make_unique<support::ToastLog>(&root);
        root.resize(1280, 800);
        root.show();
    }
    ~DebtHost() {
        root.hide();
    }
    // Looked up afresh on each call, so it turns null once the picker has left the navigator's
    // tree. Tests use that both to wait for the picker and to check that it has closed.
    PosDebtCustomerView* view() const { return root.findChild<PosDebtCustomerView*>(); }
    // Null while no picker is open, which is why the wait conditions test st() before they ask it
    // anything.
    PosDebtCustomerState* st() const { return view() ? view()->state() : nullptr; }
    PosTap* tap(const QString& name) const { return root.findChild<PosTap*>(name); }
    // A real click on a tap, as the pointer gives it.
    void click(const QString& name) {
        // The name may belong to a bare tap, such as a key or a row, or to a PosButton, whose
        // clickable part is its inner tapper.
        PosTap* t = root.findChild<PosTap*>(name);
        if (!t)
            if (auto* b = root.findChild<PosButton*>(name)) t = b->tapper();
        // A failed check here marks the test as failed but returns only from this helper. The
        // calling test carries on with its next line.
        QVERIFY2(t && t->isVisible(), qPrintable(name));
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    }
    // Digits go in through the on-screen keypad, one click each, so the key widgets are tested
    // along with the state behind them.
    void keys(const QString& digits) {
        for (QChar c : digits) click(QStringLiteral("posKey-") + c);
    }
    // Gives an empty text when there is no button, so a missing button shows up as a failed
    // comparison and not as a crash.
    QString confirmText() const {
        auto* b = root.findChild<PosButton*>(QStringLiteral("posDebtConfirm"));
        return b ? b->label()->text() : QString();
    }
    bool confirmEnabled() const {
        auto* b = root.findChild<PosButton*>(QStringLiteral("posDebtConfirm"));
        return b && b->tapEnabled();
    }
    // A hidden label reads as empty, just like a missing one. A row that expects "" for the
    // figures therefore passes whether the label is blank, hidden or absent.
    QString label(const char* name) const {
        auto* l = root.findChild<PosLabel*>(QString::fromLatin1(name));
        return l && l->isVisibleTo(&root) ? l->text() : QString();
    }
    // Flattens each notice to "tone|title", for example "bad|Nasiya uchun mijoz ismini kiriting",
    // so one string comparison covers both parts.
    QStringList shown() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title;
        return out;
    }
    // Finds the name prompt by its visible field and returns the field's parent. Hidden fields are
    // passed over, so one left in the tree by an earlier prompt isn't taken for an open one.
    QWidget* prompt() const {
        for (QLineEdit* e : root.findChildren<QLineEdit*>(QStringLiteral("promptField")))
            if (e->isVisible()) return e->parentWidget();
        return nullptr;
    }
};

// Shared by the test and the detached coroutine. The done flag is separate because an empty result
// is a valid ending, as when the picker is popped without a choice.
struct DebtRun {
    bool done = false;
    std::optional<PosDebtCustomer> result;
};
// The phone and the shared run are taken by value, so the coroutine frame holds its own copies
// across the await. The run stays alive even if the test function has already returned.
QCoro::Task<void> runDebtPicker(QWidget* context, int64_t paid, QString phone, int64_t total, std::shared_ptr<DebtRun> run) {
    QCoro::Task<std::optional<PosDebtCustomer>> t = pos_debt_customer::showPosDebtCustomer(context, paid, phone, total);
    run->result = co_await std::move(t);
    // Set after the result, so a test that waits for done can read the result straight away.
    run->done = true;
}

// The sale's counterpart of DebtRun: done with an empty result means that checkout ended without a
// sale.
struct DebtSaleRun {
    bool done = false;
    std::optional<PosSaleResult> result;
};
// Starts a debt checkout, which opens the picker over the page and waits for it. The test must run
// this detached, then work the picker while the task is suspended.
QCoro::Task<void> runDebtSale(PosController* c, QWidget* page, std::shared_ptr<DebtSaleRun> run) {
    QCoro::Task<std::optional<PosSaleResult>> t = c->checkout(page, 0, QStringLiteral("debt"), {}, false);
    run->result = co_await std::move(t);
    run->done = true;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row where a
// matching _data slot supplies rows. Every case therefore starts with a fresh service and an empty
// notice log.
class TstPosDebtCustomer : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int customersStatus = 200;

    // Returns with the picker still open; the run completes only when the picker is confirmed or
    // popped. The wait's outcome is ignored here, so callers check h.st() themselves. The argument
    // order is paid, phone, total, unlike the state's constructor.
    std::shared_ptr<DebtRun> open(DebtHost& h, int64_t paid, const QString& phone, int64_t total) {
        auto run = std::make_shared<DebtRun>();
        async::detach(runDebtPicker(h.page, paid, phone, total, run), "test debt picker");
        support::spinUntil([&] { return h.st() && h.st()->loaded(); }, 5000);
        return run;
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        customersStatus = 200;
        // The status is read when the request arrives, not when the route is set up, so a test can
        // change customersStatus any time before it opens the picker.
        stub->on("GET", "/customers", [this](const support::RecordedRequest&) {
            if (customersStatus != 200)
                return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, customersStatus);
            return support::StubReply::json(debtBook());
        });
    }
    void cleanup() { stopService(30); }

    void keys_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("ph");
        QTest::addColumn<QString>("shown");  // after "+998 "
        QTest::newRow("nothing") << "" << QStringList{} << "" << "…";
        QTest::newRow("one digit") << "" << QStringList{"9"} << "9" << "9";
        QTest::newRow("00 on empty") << "" << QStringList{"00"} << "00" << "00";
        QTest::newRow("del on empty does nothing") << "" << QStringList{"del"} << "" << "…";
        QTest::newRow("del takes the last") << "90123" << QStringList{"del"} << "9012" << "90 12";
        // Both zeros are appended and the result is cut to nine digits: 90123456 becomes
        // 9012345600, then 901234560. One zero is kept, so the key isn't refused as a whole.
        QTest::newRow("00 after eight keeps nine") << "90123456" << QStringList{"00"} << "901234560" << "90 123 45 60";
        QTest::newRow("a tenth digit is cut") << "901234567" << QStringList{"8"} << "901234567" << "90 123 45 67";
        // Punctuation is dropped first, leaving 998901234567, then the 998 prefix, leaving the
        // nine digits that the picker works with.
        QTest::newRow("stored with the country code") << "+998 (90) 123-45-67" << QStringList{} << "901234567"
                                                      << "90 123 45 67";
        // The country code is removed on opening, so the two deletions take 7 and 6 from 901234567
        // and leave 9012345.
        QTest::newRow("stored, then del") << "998901234567" << QStringList{"del", "del"} << "9012345" << "90 123 45";
    }
    void keys() {
        QFETCH(QString, stored);
        QFETCH(QStringList, keys);
        QFETCH(QString, ph);
        QFETCH(QString, shown);
        DebtHost h;
        open(h, 0, stored, 50000);
        QVERIFY(h.st());
        // Each entry is a whole key name, so "00" and "del" are clicked as single keys.
        // DebtHost::keys() would split them into characters.
        for (const QString& k : keys) h.click(QStringLiteral("posKey-") + k);
        QCOMPARE(h.st()->ph(), ph);
        QCOMPARE(h.label("posDebtPhone"), "+998 " + shown);
    }

    void matching_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        // Sardor has a null phone and Bekzod an empty one, so both are passed over. Jasur and
        // Nodira have phones but come after the fourth match.
        QTest::newRow("nothing typed: the first four with a phone")
            << "" << QStringList{"Dilshod Rahimov", "Gulnora Yusupova", "Feruza Nazarova", "Malika Karimova"};
        QTest::newRow("a prefix, at most four")
            << "90" << QStringList{"Dilshod Rahimov", "Feruza Nazarova", "Malika Karimova", "Jasur Qodirov"};
        QTest::newRow("a longer prefix") << "901" << QStringList{"Dilshod Rahimov", "Jasur Qodirov"};
        // The book holds "+998 93 555 44 11". It matches only because the stored phone is reduced
        // to its nine digits before the prefix is compared.
        QTest::newRow("a spaced phone") << "935554411" << QStringList{"Gulnora Yusupova"};
        QTest::newRow("a row without id") << "94" << QStringList{"Nodira Ergasheva"};
        QTest::newRow("nobody") << "99" << QStringList{};
        // These digits are the tail of Dilshod's 901112233, so a search anywhere in the phone
        // would wrongly find him.
        QTest::newRow("in the middle is no match") << "1112233" << QStringList{};
    }
    void matching() {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        // Works on the state alone, with no window or service, so a failure here points at the
        // matching rule and not at the widgets.
        PosDebtCustomerState st(10000, 0, QString());
        QVERIFY(st.list().isEmpty());  // nothing before the book arrives
        st.setCustomers(debtBookRows());
        debtType(&st, typed);
        QCOMPARE(debtNames(st.list()), names);
        // Someone is picked exactly when the list has a match, and without a click it is the first
        // one.
        QCOMPARE(st.picked().has_value(), !names.isEmpty());
        if (!names.isEmpty()) QCOMPARE(st.picked()->s("name"), names.first());
    }

    void pickingThroughTheRows() {
        DebtHost h;
        auto run = open(h, 0, QString(), 50000);
        QVERIFY(h.st());
        // The first is picked at once, and the button names it.
        QCOMPARE(h.st()->pickedIndex(), 0);
        QCOMPARE(h.confirmText(), "Dilshod Rahimov — qarzga yozish");
        QCOMPARE(h.label("posDebtStatus"), "Bu mijoz bazada bor · 4 ta mos keldi");
        QCOMPARE(h.root.findChildren<PosTap*>(QRegularExpression("^posDebtRow-\\d$")).size(), 4);

        h.click("posDebtRow-2");
        QCOMPARE(h.st()->pickedIndex(), 2);
        QVERIFY(h.tap("posDebtRow-2")->property("picked").toBool());
        QVERIFY(!h.tap("posDebtRow-0")->property("picked").toBool());
        QCOMPARE(h.confirmText(), "Baribir qarzga yozish");  // Feruza is blocked

        // A key picks the first match again.
        h.keys("9");
        // With "9" typed the four matches are the same as before and Feruza is still at index 2.
        // Only a reset on the key press can bring the selection back to 0.
        QCOMPARE(h.st()->selected(), 0);
        QCOMPARE(h.st()->picked()->s("name"), "Dilshod Rahimov");

        // An index past the matches stands for the last one.
        h.st()->pick(3);
        // The phone is now 901, which leaves Dilshod and Jasur. The earlier pick of 3 must not
        // survive the keys, or it would land on Jasur, the last row.
        h.keys("01");
        QCOMPARE(h.st()->pickedIndex(), 0);
        h.st()->pick(9);
        // With two matches the last index is 1, so 9 reads back as 1. The row's "picked" mark has
        // to follow this clamped index too.
        QCOMPARE(h.st()->pickedIndex(), 1);
        QCOMPARE(h.st()->picked()->s("name"), "Jasur Qodirov");
        QVERIFY(h.tap("posDebtRow-1")->property("picked").toBool());
        // Popping the picker without confirming ends its task with no customer.
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return run->done; }));
        QVERIFY(!run->result);
    }

    void limitCard_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<qlonglong>("paid");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("figures");
        QTest::addColumn<double>("fill");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("newDebt");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        // The new debt is 300 000 - 100 000 = 200 000, and 900 000 + 200 000 passes the limit of 1
        // 000 000. The bar stops at 1.0 instead of showing 1.1, and the button stays enabled: the
        // limit warns but doesn't block.
        QTest::newRow("over the limit")
            << "909876543" << 300000LL << 100000LL << "Qarz limitidan oshadi" << debtG("Limit 1 000 000, hozirgi qarz 900 000")
            << 1.0 << true << debtG("200 000 so'm") << "Baribir qarzga yozish" << true;
        // 900 000 + 50 000 = 950 000 of 1 000 000 gives 0.95. Malika's limit is stored as text, so
        // this row also needs it read as a number.
        QTest::newRow("inside the limit")
            << "909876543" << 150000LL << 100000LL << "Limit ichida" << debtG("Limit 1 000 000, hozirgi qarz 900 000") << 0.95
            << false << debtG("50 000 so'm") << "Malika Karimova — qarzga yozish" << true;
        // 1 250 000 + 250 000 equals the limit of 1 500 000. The bar is full without a warning, so
        // the comparison must be strictly greater.
        QTest::newRow("exactly at the limit is inside")
            << "901112233" << 250000LL << 0LL << "Limit ichida" << debtG("Limit 1 500 000, hozirgi qarz 1 250 000") << 1.0
            << false << debtG("250 000 so'm") << "Dilshod Rahimov — qarzga yozish" << true;
        // Gulnora's limit is 0, which counts as having none: otherwise any debt would be over it
        // and the fill would divide by zero.
        QTest::newRow("no limit: the debt alone, an empty bar")
            << "935554411" << 80000LL << 0LL << "Limit ichida" << "hozirgi qarz 0" << 0.0 << false << debtG("80 000 so'm")
            << "Gulnora Yusupova — qarzga yozish" << true;
        QTest::newRow("a balance given as text")
            << "901230987" << 10000LL << 0LL << "Limit ichida" << debtG("hozirgi qarz 45 000") << 0.0 << false
            << debtG("10 000 so'm") << "Jasur Qodirov — qarzga yozish" << true;
        // Feruza is over her limit as well, with 760 000 against 500 000, but the blocked message
        // takes precedence over the limit one.
        QTest::newRow("blocked")
            << "903334455" << 20000LL << 0LL << "Bu mijozga qarz berish to'xtatilgan"
            << debtG("Limit 500 000, hozirgi qarz 760 000") << 1.0 << true << debtG("20 000 so'm") << "Baribir qarzga yozish"
            << true;
        // 50 000 - 80 000 is held at zero, so an overpayment doesn't lower the projected debt: the
        // bar stays at 900 000 / 1 000 000 = 0.9.
        QTest::newRow("paid beyond the total owes nothing")
            << "909876543" << 50000LL << 80000LL << "Limit ichida" << debtG("Limit 1 000 000, hozirgi qarz 900 000") << 0.9
            << false << "0 so'm" << "Malika Karimova — qarzga yozish" << true;
        QTest::newRow("nine new digits")
            << "977001122" << 60000LL << 0LL << "Mijoz tanlanmagan" << "" << 0.0 << false << debtG("60 000 so'm")
            << "Ismini yozish va qarzga" << true;
        // With no match, the full nine digits are needed before the button turns on, because the
        // phone is all there is to identify a new customer.
        QTest::newRow("five new digits")
            << "97700" << 60000LL << 0LL << "Mijoz tanlanmagan" << "" << 0.0 << false << debtG("60 000 so'm")
            << "Avval telefon raqamini kiriting" << false;
    }
    void limitCard() {
        QFETCH(QString, typed);
        QFETCH(qlonglong, total);
        QFETCH(qlonglong, paid);
        QFETCH(QString, title);
        QFETCH(QString, figures);
        QFETCH(double, fill);
        QFETCH(bool, warning);
        QFETCH(QString, newDebt);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        DebtHost h;
        // The constructor takes the total before the amount paid. Both are plain integers, so
        // swapping them would compile and merely give wrong debts.
        auto* st = new PosDebtCustomerState(total, paid, typed);
        st->setCustomers(debtBookRows());
        auto* view = new PosDebtCustomerView(st);
        h.root.setFirst(view);
        QApplication::processEvents();
        QCOMPARE(h.label("posDebtLimitTitle"), title);
        QCOMPARE(h.label("posDebtLimitFigures"), figures);
        auto* bar = h.root.findChild<QWidget*>("posDebtLimitBar");
        QVERIFY(bar);
        // The fill is a ratio held as a double, so it is compared with a small tolerance.
        QVERIFY(qAbs(bar->property("fill").toDouble() - fill) < 1e-9);
        QCOMPARE(h.root.findChild<QWidget*>("posDebtLimit")->property("warning").toBool(), warning);
        QCOMPARE(st->warning(), warning);
        QCOMPARE(h.label("posDebtNewValue"), newDebt);
        QCOMPARE(h.confirmText(), button);
        QCOMPARE(h.confirmEnabled(), enabled);
    }

    void confirmOutcomes_data() {
        QTest::addColumn<QString>("typed");   // keys after opening on an empty phone
        QTest::addColumn<QString>("prompt");  // the name typed, "cancel", or "-" for no prompt
        QTest::addColumn<QString>("result");  // "id|name|phone", "stays" or "none"
        QTest::addColumn<QString>("toast");
        // Five digits are enough when they match someone. The result carries the full phone from
        // the book, not the 93555 that was typed.
        QTest::newRow("a picked customer") << "93555" << "-" << "203|Gulnora Yusupova|935554411" << "";
        // Without an id the row can't be sent as a known customer, but its name and phone are
        // still used, so no prompt is needed.
        QTest::newRow("a picked row without id names a new one") << "9466" << "-" << "|Nodira Ergasheva|946660077" << "";
        // The blanks around the name are trimmed before it is returned.
        QTest::newRow("nine new digits, a name with blanks")
            << "977001122" << "  Aziz Karimov  " << "|Aziz Karimov|977001122" << "";
        QTest::newRow("a blank name") << "977001122" << "   " << "stays" << "bad|Nasiya uchun mijoz ismini kiriting";
        QTest::newRow("the prompt cancelled") << "977001122" << "cancel" << "stays" << "bad|Nasiya uchun mijoz ismini kiriting";
    }
    void confirmOutcomes() {
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        QFETCH(QString, result);
        QFETCH(QString, toast);
        DebtHost h;
        auto run = open(h, 10000, QString(), 70000);
        QVERIFY(h.st());
        h.keys(typed);
        h.click("posDebtConfirm");
        if (prompt != "-") {
            QVERIFY(support::spinUntil([&] { return h.prompt() != nullptr; }));
            QWidget* dialog = h.prompt();
            auto* field = dialog->findChild<QLineEdit*>("promptField");
            if (prompt == "cancel") {
                // The prompt lies on top of the picker, so one pop closes the prompt alone and
                // leaves the picker open.
                h.root.pop();
            } else {
                QTest::keyClicks(field, prompt);
                QTest::keyClick(field, Qt::Key_Return);
            }
        }
        if (result == "stays") {
            QVERIFY(support::spinUntil([&] { return !h.shown().isEmpty(); }));
            QCOMPARE(h.shown(), QStringList{toast});
            QVERIFY(!run->done);
            // A refused name costs the cashier nothing: the picker is still open with the typed
            // phone in place, ready for another try.
            QCOMPARE(h.st()->ph(), typed);
            // Another try with a name goes through.
            h.click("posDebtConfirm");
            QVERIFY(support::spinUntil([&] { return h.prompt() != nullptr; }));
            QTest::keyClicks(h.prompt()->findChild<QLineEdit*>("promptField"), "Aziz");
            QTest::keyClick(h.prompt()->findChild<QLineEdit*>("promptField"), Qt::Key_Return);
            QVERIFY(support::spinUntil([&] { return run->done; }));
            QVERIFY(run->result);
            QCOMPARE(run->result->name, "Aziz");
            return;
        }
        QVERIFY(support::spinUntil([&] { return run->done; }));
        QVERIFY(run->result);
        // Empty parts are kept by split, so a result starting with "|" gives an empty first part,
        // which stands for no id.
        const QStringList f = result.split('|');
        QCOMPARE(run->result->id.has_value(), !f[0].isEmpty());
        if (run->result->id) QCOMPARE(QString::number(*run->result->id), f[0]);
        QCOMPARE(run->result->name, f[1]);
        QCOMPARE(run->result->phone, f[2]);
        QVERIFY(h.shown().isEmpty());
        QVERIFY(!h.view());
    }

    void fewDigitsAreRefused() {
        DebtHost h;
        auto run = open(h, 0, QString(), 70000);
        h.keys("99123");
        QVERIFY(!h.confirmEnabled());
        h.click("posDebtConfirm");  // the disabled button does nothing
        QApplication::processEvents();
        QVERIFY(h.shown().isEmpty());
        // Reached anyway, the refusal names the phone.
        async::detach(h.st()->confirm(h.view()), "test confirm");
        // The state checks the phone itself and doesn't rely on the disabled button, so a direct
        // call is refused before any prompt opens and the picker's task stays pending.
        QVERIFY(support::spinUntil([&] { return !h.shown().isEmpty(); }));
        QCOMPARE(h.shown(), QStringList{"bad|" + i18n::t("phoneRequired")});
        QVERIFY(!run->done);
        QVERIFY(!h.prompt());
    }

    void loadFailureLeavesANewCustomer() {
        customersStatus = 500;
        DebtHost h;
        // This is Dilshod's phone. With the book unavailable it can't be matched, so the picker
        // has to treat it as a new customer and ask for a name.
        auto run = open(h, 0, "901112233", 70000);
        QVERIFY(h.st());
        // Exactly one request: a failed load isn't repeated on its own.
        QCOMPARE(stub->requestsTo("GET", "/customers").size(), size_t(1));
        QVERIFY(support::spinUntil([&] { return !h.shown().isEmpty(); }));
        QCOMPARE(h.toasts->shown.first().title, i18n::t("loadFailed"));
        QVERIFY(h.st()->list().isEmpty());
        QCOMPARE(h.label("posDebtStatus"), "Yangi mijoz — ismini yozing");
        QCOMPARE(h.confirmText(), "Ismini yozish va qarzga");
        h.click("posDebtConfirm");
        QVERIFY(support::spinUntil([&] { return h.prompt() != nullptr; }));
        QTest::keyClicks(h.prompt()->findChild<QLineEdit*>("promptField"), "Dilshod aka");
        QTest::keyClick(h.prompt()->findChild<QLineEdit*>("promptField"), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return run->done; }));
        QVERIFY(run->result);
        QVERIFY(!run->result->id);
        QCOMPARE(run->result->phone, "901112233");
    }

    void malformedAnswerNeverCrashes() {
        // Replaces the route set in init() with an answer that has text where the list of
        // customers should be. The picker must still open, with nothing to match.
        stub->onJson("GET", "/customers", {{"customers", "nope"}});
        DebtHost h;
        open(h, 0, "90", 1000);
        QVERIFY(h.st());
        QVERIFY(h.st()->list().isEmpty());
        PosDebtCustomerState st(1000, 0, QString());
        // Of the three rows only the first has a usable phone; an array or a missing phone counts
        // as none, so the list has one entry. Its balance "?" reads as 0, and its missing name
        // leaves the button's text starting with the dash.
        st.setCustomers(models::mapList<Customer>(Json::array({{{"id", "x"}, {"phone", 901112233}, {"balance", "?"}},
                                                               {{"phone", Json::array()}}, {{"name", nullptr}}})));
        // A phone given as a number still reads as its digits; the rest show blank or zero.
        QCOMPARE(st.list().size(), qsizetype(1));
        QCOMPARE(st.balance(), 0.0);
        QCOMPARE(st.confirmText(), " — qarzga yozish");
    }

    // ---- at the desk ------------------------------------------------------------------

    void debtSaleAtTheDesk() {
        // Swaps the service that init() started for the demo shop, which keeps its own customers
        // and balances. The ids expected below, 108 and 102, are therefore the demo's and not
        // those of debtBook().
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop(50));
        DebtHost h;
        PosController ctl;
        support::await(ctl.load());
        QVERIFY(!ctl.products().isEmpty());
        support::await(ctl.add(ctl.products().first(), 2));
        // Kept from before the sale, because the last check adds it to the customer's old balance.
        const int64_t total = carts::cartTotal(*ctl.active());
        QVERIFY(total > 0);

        // A blocked customer: the picker warns, the confirm still sends, the service refuses.
        auto first = std::make_shared<DebtSaleRun>();
        async::detach(runDebtSale(&ctl, h.page, first), "test debt sale");
        // Also waits for customers to arrive, since the keys typed next are expected to find one.
        QVERIFY(support::spinUntil([&] { return h.st() && h.st()->loaded() && !h.st()->customers().isEmpty(); }, 5000));
        h.keys("903334");
        QCOMPARE(h.st()->picked()->s("name"), "Feruza Nazarova");
        QCOMPARE(h.label("posDebtLimitTitle"), "Bu mijozga qarz berish to'xtatilgan");
        QCOMPARE(h.confirmText(), "Baribir qarzga yozish");
        h.click("posDebtConfirm");
        QVERIFY(support::spinUntil([&] { return first->done; }, 10000));
        // The refusal ends checkout without a result, although the picker itself returned a
        // customer.
        QVERIFY(!first->result);
        auto sent = stub->requestsTo("POST", "/sales");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].json()["customer_id"], Json(108));
        // The service gets the phone with its country code, while the cart keeps the bare nine
        // digits.
        QCOMPARE(sent[0].json()["customer_phone"], Json("+998903334455"));
        // The phone stays with the cart, stored.
        QCOMPARE(ctl.active()->customerPhone, "903334455");
        // Loads the carts again from storage, so this proves the phone was saved and not just held
        // in the controller.
        QCOMPARE(Carts::load().active()->customerPhone, "903334455");

        // The next debt sale opens on that phone; another customer is typed instead.
        auto second = std::make_shared<DebtSaleRun>();
        async::detach(runDebtSale(&ctl, h.page, second), "test debt sale");
        QVERIFY(support::spinUntil([&] { return h.st() && h.st()->loaded() && !h.st()->customers().isEmpty(); }, 5000));
        QCOMPARE(h.label("posDebtPhone"), "+998 90 333 44 55");
        QCOMPARE(h.st()->picked()->s("name"), "Feruza Nazarova");
        // The picker opened with nine digits, so nine deletions empty it. Otherwise the new digits
        // would be added to the old phone and cut off.
        for (int i = 0; i < 9; ++i) h.click("posKey-del");
        h.keys("935554");
        QCOMPARE(h.label("posDebtStatus"), "Bu mijoz bazada bor · 1 ta mos keldi");
        QCOMPARE(h.confirmText(), "Gulnora Yusupova — qarzga yozish");
        h.click("posDebtConfirm");
        QVERIFY(support::spinUntil([&] { return second->done; }, 10000));
        QVERIFY(second->result);
        QCOMPARE(second->result->method, "debt");
        sent = stub->requestsTo("POST", "/sales");
        // The log still holds the refused attempt, so the successful sale is the second entry.
        QCOMPARE(sent.size(), size_t(2));
        const Json body = sent[1].json();
        QCOMPARE(body["payment_type"], Json("debt"));
        QCOMPARE(body["customer_id"], Json(102));
        QCOMPARE(body["customer_name"], Json("Gulnora Yusupova"));
        QCOMPARE(body["customer_phone"], Json("+998935554411"));
        QVERIFY(!h.view());
        // The demo's book now owes it: the next picker shows the grown balance.
        const QList<Customer> book = support::await(Api::customers());
        const auto gulnora = std::find_if(book.begin(), book.end(), [](const Customer& c) { return c.id() == 102; });
        QVERIFY(gulnora != book.end());
        // The 480 000 is what she owed in the demo book before. Nothing was paid at the desk, so
        // her balance must grow by the whole cart total.
        QCOMPARE(gulnora->n("balance"), 480000.0 + double(total));
    }
};

// Creates the QApplication that the widgets need. The moc include has to follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstPosDebtCustomer)
#include "tst_pos_debt_customer.moc"
