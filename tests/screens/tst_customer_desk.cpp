// The customer card's desk panel end to end against the stand-in service's
// demo shop: what it shows (tone, balance block, the debt list newest first
// with its signs), the quick amounts and their selection, paying from the
// panel (capped to the chosen debt, one at a time, the field emptied only
// when accepted), an empty amount, a customer with nothing open, and the
// remind and call buttons with and without a phone.
#include "core/api.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/customers/customer_desk_panel.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customer_telegram_sheet.h"
#include "ui/debt_rows.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"

#include "support/card_host.h"
#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using support::CardHost;
using DeskCardMode = CustomerDetailPage::Mode;

// The due date and the note are Json and not text, so that a row can pass null for a missing date.
// The created time is what the panel's list is ordered by.
Json deskDebt(int64_t id, double amount, double paid, const char* status, Json due, Json note, const char* created) {
    return {{"id", id},         {"amount", amount}, {"paid_amount", paid}, {"status", status},
            {"due_date", due},  {"note", note},     {"created_at", created}};
}

// Customer 7 as GET /customers/7 answers it.
Json deskCustomer(Json fields, Json debts) {
    // The defaults come first and the given fields overwrite them: {{"balance", 1250000}} replaces
    // the 0. The balance is not summed up from the debts, so a test has to pass two values that
    // agree.
    Json d = {{"id", 7}, {"name", "Laziz Karimov"}, {"phone", "+998901234567"}, {"balance", 0}, {"debts", std::move(debts)}};
    for (auto it = fields.begin(); it != fields.end(); ++it) d[it.key()] = it.value();
    return d;
}

// Null while no panel is shown. The page builds its panel again when its state changes, so tests
// call this anew instead of keeping an older pointer.
CustomerDeskPanel* panelOf(CardHost& h) { return h.shown<CustomerDeskPanel>(); }

// Positions of the selected quick buttons: 0 is 200 000, 1 is 500 000 and 2 is the whole balance.
// An empty list means that no button matches the amount.
QList<int> selectedQuick(CustomerDeskPanel* p) {
    QList<int> out;
    for (int i = 0; i < p->quickButtons().size(); ++i)
        if (p->quickButtons()[i]->property("selected").toBool()) out << i;
    return out;
}

// Goes through key events, as a user would, so the field's own grouping and change handling run.
// The Backspace is needed for an empty text, which types nothing and would leave the old amount
// standing.
void typeAmount(CustomerDeskPanel* p, const QString& text) {
    p->amountField()->edit()->setFocus();
    p->amountField()->edit()->selectAll();
    QTest::keyClick(p->amountField()->edit(), Qt::Key_Backspace);
    QTest::keyClicks(p->amountField()->edit(), text);
}

} // namespace

// The tests work on a real page in a CardHost. Its demo customers differ in what they owe: 101 has
// several open debts, 102 has one, 104 has none and 105 has no phone. Where exact rows or half
// amounts matter, customer 7 is put in with a fixed answer.
class TstCustomerDesk : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<support::RecordingLauncher> launcher;

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // Null when nothing was sent, so that a missing request shows up as a failed comparison.
    Json lastBody(const char* method, const std::string& path) const {
        const auto reqs = stub->requestsTo(method, path);
        return reqs.empty() ? Json() : reqs.back().json();
    }
    // The page card at a desk width, loaded, with its panel.
    CustomerDeskPanel* openPanel(CardHost& h, int64_t id) {
        // The page has to finish loading before a panel can be expected. A failed load gives null,
        // which is why callers check the pointer before using it.
        CustomerDetailPage* card = h.open(id);
        if (!support::cardLoaded(card)) return nullptr;
        // The result of the wait can be ignored: if the panel never came, the next line returns
        // null.
        support::spinUntil([&] { return panelOf(h) != nullptr; });
        return panelOf(h);
    }

private slots:
    void init() {
        beginCase();
        // Links the page opens are recorded here instead of being handed to the system, so
        // remindAndCall can read the sms: and tel: addresses.
        launcher = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(launcher);
        // panelTone calls a plain function on a customer built in memory, so its rows run without
        // a service or a sign-in.
        const QByteArray test = QTest::currentTestFunction();
        if (test == "panelTone") return;
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
    }
    void cleanup() {
        // Gives pending events a moment to run while the recorder and the service are still in
        // place; both are taken away only afterwards.
        support::spinFor(150);
        platform::setUrls(nullptr);
        stopService();
    }

    void panelTone_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<QString>("level");  // empty: no trust record
        QTest::addColumn<QString>("tone");
        // The rows fix the order of the rules. Owing and being overdue beats a good level, owing
        // nothing gives "ok" even with 3 overdue days, and only then does the trust level decide.
        // Without a trust record the tone is "accent".
        QTest::newRow("owes and overdue") << 500000.0 << 3 << "good" << "bad";
        QTest::newRow("overdue but nothing owed") << 0.0 << 3 << "good" << "ok";
        QTest::newRow("on time, warn") << 500000.0 << 0 << "warn" << "warn";
        QTest::newRow("new") << 500000.0 << 0 << "new" << "muted";
        QTest::newRow("no trust record") << 500000.0 << 0 << "" << "accent";
    }
    void panelTone() {
        QFETCH(double, balance);
        QFETCH(int, overdue);
        QFETCH(QString, level);
        QFETCH(QString, tone);
        Json c = deskCustomer({{"balance", balance}}, Json::array());
        // The overdue days live inside the trust record, so the row with an empty level has
        // neither.
        if (!level.isEmpty()) c["trust"] = {{"level", level.toStdString()}, {"overdue_days", overdue}};
        QCOMPARE(desk_panel::panelTone(CustomerDetail(c)), tone);
    }

    // --- what shows --------------------------------------------------------------------------

    void panelShowsTheCustomer() {
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 101);
        QVERIFY(p);
        QCOMPARE(p->tone(), QStringLiteral("bad"));
        QCOMPARE(h.shown<DsElidedText>("cdp-name")->text(), QStringLiteral("Dilshod Rahimov"));
        QCOMPARE(h.shown<DsElidedText>("cdp-phone")->text(), QStringLiteral("+998 90 111 22 33"));
        // The demo debt fell due 12 days before today, so the expected date is worked out from the
        // same calendar day and not written down.
        QCOMPARE(h.shown<QLabel>("cdp-due")->text(),
                 "Muddat: " + format::isoToMasked(format::isoAddDays(format::uzToday(), -12)) + " · limit 1 500 000");
        QCOMPARE(p->findChild<QWidget*>("cdp-balance")->property("figure").toString(), QStringLiteral("1 250 000 so'm"));
        // The card is centred on the wide page, 560 at most.
        QWidget* card = h.shown<QWidget>("cd-desk-card");
        QVERIFY(card);
        QCOMPARE(card->width(), 560);
        // On a window 1100 wide the centre is at 550, so a card of 560 reaches from about 270 to
        // 830. The check allows 20 pixels either way.
        QVERIFY(qAbs(card->geometry().center().x() - h.root.width() / 2) <= 20);
        // The pencil square opens the edit form; the add link the debt form.
        p->editSquare()->tap();
        auto* page = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        QCOMPARE(page->mode(), DeskCardMode::edit);
        // Leaves the edit form again. The panel is looked up anew from here on, since the one in p
        // belongs to the time before the form.
        page->_toggleEdit();
        QVERIFY(support::spinUntil([&] { return panelOf(h); }));
        h.shown<DsTappable>("cdp-add-debt")->tap();
        QCOMPARE(page->mode(), DeskCardMode::debt);
        QVERIFY(h.shown<QWidget>("cd-debt-form"));
    }

    // A customer with debt rows in a short window: the balance block keeps its full height, its
    // label and figure drawn whole; what does not fit scrolls instead of being squashed.
    void balanceKeepsItsSize_data() {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("height");
        QTest::newRow("side panel, tall window") << true << 860;
        // The heights go below what the block and the debt rows need together, which is where a
        // layout would begin to squeeze the block.
        QTest::newRow("side panel, 720 window") << true << 600;
        QTest::newRow("side panel, short window") << true << 420;
        QTest::newRow("wide page, 720 window") << false << 620;
        QTest::newRow("wide page, short window") << false << 440;
    }
    void balanceKeepsItsSize() {
        QFETCH(bool, embedded);
        QFETCH(int, height);
        CardHost h(1100, height);
        // The embedded card stands for the side panel and the opened one for the page of its own;
        // the same size rules hold for both.
        CustomerDetailPage* card = embedded ? h.embed(101) : h.open(101);
        QVERIFY(support::cardLoaded(card));
        QVERIFY(support::spinUntil([&] { return panelOf(h) != nullptr; }));
        // Sizes are read only after the layout has had time to settle.
        support::spinFor(50);
        CustomerDeskPanel* p = panelOf(h);
        // The list has to be there, because it is what competes with the balance block for the
        // height.
        QVERIFY(p->findChild<QListView*>("cdp-debts"));
        auto* block = p->findChild<QWidget*>("cdp-balance-block");
        auto* figure = p->findChild<QWidget*>("cdp-balance");
        QVERIFY(block && figure);
        // On failure the message gives both heights, so the log shows how much was cut off.
        QVERIFY2(block->height() >= block->minimumSizeHint().height(),
                 qPrintable(QString("%1 < %2").arg(block->height()).arg(block->minimumSizeHint().height())));
        QCOMPARE(figure->height(), figure->minimumHeight());
        // The block can be tall enough while a label inside it is still clipped, so each label is
        // measured on its own.
        for (QLabel* l : block->findChildren<QLabel*>())
            QVERIFY2(l->height() >= l->sizeHint().height(), qPrintable(l->text()));
    }

    void debtListNewestFirstWithSigns() {
        // The debts arrive in the order 1, 2, 3, which is not the order by creation time, so the
        // panel has to sort them itself.
        stub->onJson("GET", "/customers/7",
                     deskCustomer({{"balance", 1250000}},
                                  Json::array({deskDebt(1, 300000, 300000, "paid", "2026-11-10", "Guruch 10 kg", "2026-11-01T09:00:00Z"),
                                               deskDebt(2, 800000, 250000, "active", "2026-12-20", "Shakar", "2026-12-05T09:30:00Z"),
                                               deskDebt(3, 700000, 0, "overdue", Json(), "", "2026-11-20T14:00:00Z")})));
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 7);
        QVERIFY(p);
        DeskDebtModel* m = p->debtModel();
        QVERIFY(m);
        QStringList titles, amounts;
        QList<qint64> ids;
        for (int r = 0; r < m->rowCount(); ++r) {
            ids << m->debtAt(r).id();
            titles << desk_panel::rowTitle(m->debtAt(r));
            amounts << desk_panel::rowAmount(m->debtAt(r));
        }
        // Newest first by created_at: 5 December, 20 November, 1 November. The due dates play no
        // part, and the paid debt comes last only because it is the oldest.
        QCOMPARE(ids, (QList<qint64>{2, 3, 1}));
        // A row joins the note and the due date. Debt 3 has neither and falls back to the plain
        // word for a debt, and a paid one shows its status in place of the date.
        QCOMPARE(titles, (QStringList{"Shakar · muddat 20.12.2026", "Qarz", "Guruch 10 kg · " + i18n::t("statusPaid")}));
        // An open debt shows what is left with a plus: 800000 less 250000 gives +550 000. A paid
        // one shows its full amount behind a true minus sign, U+2212, and not a hyphen.
        QCOMPARE(amounts, (QStringList{"+550 000", "+700 000", QStringLiteral("\u2212300 000")}));
        QCOMPARE(p->debtList()->visualRect(m->index(0)).height(), CustomerDeskPanel::kRowHeight);
        // A tap on a paid row does nothing; on an unpaid one it opens the take-payment sheet.
        auto click = [&](int row) {
            // Item views take mouse events on their viewport, and visualRect() is given in
            // viewport coordinates, so the click has to go there.
            QTest::mouseClick(p->debtList()->viewport(), Qt::LeftButton, {}, p->debtList()->visualRect(m->index(row)).center());
        };
        // Row 2 is the paid debt. An absence cannot be waited for, so the test gives a sheet 200
        // ms to appear and then checks that none did.
        click(2);
        support::spinFor(200);
        QVERIFY(!h.shown<PaySheet>());
        click(1);
        QVERIFY(support::spinUntil([&] { return h.shown<PaySheet>(); }));
        // Row 1 is debt 3, with nothing paid yet, so the sheet opens with the whole 700000.
        QCOMPARE(h.shown<PaySheet>()->left(), 700000);
    }

    void noDebtsAtAll() {
        stub->onJson("GET", "/customers/7", deskCustomer({}, Json::array()));
        CardHost h(390);
        CustomerDetailPage* card = h.embed(7);
        QVERIFY(support::cardLoaded(card));
        QVERIFY(support::spinUntil([&] { return panelOf(h); }));
        QCOMPARE(h.shown<QLabel>("cdp-no-debts")->text(), i18n::t("noDebts"));
        // Without debts no list is made at all, so debtList() is null and code using it has to
        // allow for that.
        QVERIFY(!panelOf(h)->debtList());
        QCOMPARE(h.shown<QLabel>("cdp-due")->text(), QStringLiteral("Muddat: —"));
    }

    // --- quick amounts -------------------------------------------------------------------------

    void quickAmounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("empty") << "" << QList<int>{};
        QTest::newRow("200 000") << "200000" << QList<int>{0};
        QTest::newRow("500 000") << "500000" << QList<int>{1};
        // 1250000 is the balance of customer 101, which is the amount behind the third button.
        QTest::newRow("the balance") << "1250000" << QList<int>{2};
        // A button is selected on an exact match only; 199999 is not taken for 200 000.
        QTest::newRow("one short") << "199999" << QList<int>{};
        QTest::newRow("zero") << "0" << QList<int>{};
    }
    void quickAmounts() {
        QFETCH(QString, typed);
        QFETCH(QList<int>, selected);
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 101);
        QVERIFY(p);
        typeAmount(p, typed);
        QCOMPARE(selectedQuick(p), selected);
        auto* card = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        // The state keeps the text as the field groups it, "200 000" for the typed 200000, so the
        // two are compared as numbers.
        QCOMPARE(format::amountValue(card->state()->payAmount()), format::amountValue(typed));
    }

    void quickTapsFillTheField() {
        // A balance with a half: "Hammasi" rounds it.
        stub->onJson("GET", "/customers/7",
                     deskCustomer({{"balance", 120000.5}},
                                  Json::array({deskDebt(1, 120000.5, 0, "active", Json(), "Non", "2026-12-01T10:00:00Z")})));
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 7);
        QVERIFY(p);
        QCOMPARE(p->quickButtons().size(), 3);
        // The last amount is 120000.5 rounded up, so that paying everything in whole sums leaves
        // nothing open.
        const QStringList want{"200 000", "500 000", "120 001"};
        for (int i = 0; i < 3; ++i) {
            p->quickButtons()[i]->tap();
            QCOMPARE(p->amountField()->text(), want[i]);
            // Each tap also has to release the button chosen before it, so the list holds just the
            // last one.
            QCOMPARE(selectedQuick(p), QList<int>{i});
        }
        auto* card = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        QCOMPARE(card->state()->payAmount(), QStringLiteral("120 001"));
    }

    // --- paying --------------------------------------------------------------------------------

    void panelPayCaps_data() {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("typed");  // "all": the "Hammasi" button
        QTest::addColumn<int>("pick");       // the chooser row to tap; -1: no chooser
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("debt");
        QTest::addColumn<int>("amount");
        // 500000 is typed but 480000 is left on debt 5005, so 480000 is sent. With a single open
        // debt no chooser comes up.
        QTest::newRow("one debt, above what is left") << 102 << "500000" << -1 << "" << 5005 << 480000;
        QTest::newRow("one debt, below") << 102 << "80000" << -1 << "" << 5005 << 80000;
        // The chooser's subtitle still shows the typed 900 000; the cut to the 550000 left on debt
        // 5003 comes after the choice.
        QTest::newRow("several, cut to the chosen") << 101 << "900000" << 0 << "Dilshod Rahimov · 900 000 so'm" << 5003 << 550000;
        // The balance of 1250000 is spread over two debts, 550000 and 700000. One payment goes to
        // one debt, so the second row takes 700000 and the rest stays open.
        QTest::newRow("several, whole balance") << 101 << "all" << 1 << "Dilshod Rahimov · 1 250 000 so'm" << 5002 << 700000;
        // 100000.5 left is rounded up to 100001 before the cap is applied; rounding down would
        // leave a part of the debt open.
        QTest::newRow("left with a half rounds up") << 7 << "500000" << -1 << "" << 1 << 100001;
    }
    void panelPayCaps() {
        QFETCH(int, customer);
        QFETCH(QString, typed);
        QFETCH(int, pick);
        QFETCH(QString, subtitle);
        QFETCH(int, debt);
        QFETCH(int, amount);
        // The other rows use the demo shop's own customers and debts. Only the half amount needs
        // answers made for it, both for the customer and for the payment.
        if (customer == 7) {
            stub->onJson("GET", "/customers/7",
                         deskCustomer({{"balance", 100000.5}},
                                      Json::array({deskDebt(1, 100000.5, 0, "active", Json(), "Non", "2026-12-01T10:00:00Z")})));
            stub->onJson("POST", "/debts/1/payments", {{"id", 1}, {"amount", 100000.5}, {"paid_amount", 100001}, {"status", "paid"}}, 201);
        }
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, customer);
        QVERIFY(p);
        const int version = Session::dataVersion();
        if (typed == "all") p->quickButtons()[2]->tap();
        else typeAmount(p, typed);
        p->payButton()->tap();
        if (pick >= 0) {
            QVERIFY(support::spinUntil([&] { return h.shown<DebtChooser>(); }));
            QCOMPARE(h.shown<QLabel>("sheetSubtitle")->text(), subtitle);
            h.shown<DebtChooser>()->rows()[pick]->tap();
        }
        const std::string path = "/debts/" + std::to_string(debt) + "/payments";
        // The path carries the debt's number, so waiting for it also proves that the right debt
        // was chosen.
        QVERIFY(support::spinUntil([&] { return count("POST", path) == 1; }));
        QCOMPARE(lastBody("POST", path), (Json{{"amount", amount}}));
        // Accepted: the card reloads and the field is emptied.
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/" + std::to_string(customer)) == 2; }));
        auto* card = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        QVERIFY(support::spinUntil([&] { return !card->state()->paying(); }));
        QVERIFY(card->state()->payAmount().isEmpty());
        // The reload builds a new panel, so both the panel and its field are fetched again on
        // every try.
        QVERIFY(support::spinUntil([&] { return panelOf(h) && panelOf(h)->amountField()->text().isEmpty(); }));
        QCOMPARE(Session::dataVersion(), version + 1);
        QCOMPARE(h.toastTitle(), i18n::t("toastPaymentSaved"));
    }

    void dismissedChooserPaysNothing() {
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 101);
        QVERIFY(p);
        typeAmount(p, "100000");
        p->payButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<DebtChooser>(); }));
        // Takes the chooser off the stack without a row being tapped, as a user who changes their
        // mind would.
        h.root.pop();
        support::spinFor(300);
        // Both open debts of customer 101 are checked, since a wrong default could have picked
        // either.
        QCOMPARE(count("POST", "/debts/5003/payments") + count("POST", "/debts/5002/payments"), 0);
        auto* card = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        QVERIFY(!card->state()->paying());
        // Dismissing is not paying, so the typed amount stays for the next try.
        QCOMPARE(card->state()->payAmount(), QStringLiteral("100 000"));
    }

    void emptyAmountPicksTheDebtFirst_data() {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("chooser");
        QTest::addColumn<int>("left");
        QTest::newRow("one open debt") << 102 << false << 480000;
        QTest::newRow("several") << 101 << true << 700000;
    }
    void emptyAmountPicksTheDebtFirst() {
        QFETCH(int, customer);
        QFETCH(bool, chooser);
        QFETCH(int, left);
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, customer);
        QVERIFY(p);
        // Nothing was typed, so the button cannot pay directly: it settles which debt is meant and
        // then opens the sheet where the amount is entered.
        p->payButton()->tap();
        if (chooser) {
            QVERIFY(support::spinUntil([&] { return h.shown<DebtChooser>(); }));
            // Without a typed amount the chooser names the customer alone.
            QCOMPARE(h.shown<QLabel>("sheetSubtitle")->text(), QStringLiteral("Dilshod Rahimov"));
            // The second row is debt 5002, the same as in panelPayCaps, with 700000 left.
            h.shown<DebtChooser>()->rows()[1]->tap();
        }
        QVERIFY(support::spinUntil([&] { return h.shown<PaySheet>(); }));
        QCOMPARE(h.shown<PaySheet>()->left(), left);
        // The take-payment sheet has its own busy flag: the panel's stays clear.
        auto* card = h.root.routeAt(1)->widget();
        QVERIFY(!qobject_cast<CustomerDetailPage*>(card)->state()->paying());
        QCOMPARE(count("POST", "/debts/5005/payments") + count("POST", "/debts/5002/payments"), 0);
    }

    void payingFlagHoldsOnePayment_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void payingFlagHoldsOnePayment() {
        QFETCH(bool, accepted);
        // Shared with the handler, which may still be waiting when a failed check has already
        // ended the test function.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("POST", "/debts/5005/payments", [release, accepted](const support::RecordedRequest&) {
            // Holds the answer until the test releases it, but for 4 seconds at most (400 times 10
            // ms), so a test that stops early cannot block the service for good.
            for (int i = 0; i < 400 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!accepted) return support::StubReply::json({{"error", "server"}, {"message", "Kassa yopiq"}}, 500);
            return support::StubReply::json({{"id", 5005}, {"amount", 480000}, {"paid_amount", 80000}, {"status", "active"}}, 201);
        });
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 102);
        QVERIFY(p);
        // The page outlives the rebuilding of its panel, so unlike p this pointer can be used to
        // the end of the test.
        auto* card = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        typeAmount(p, "80000");
        DsTappable* pay = p->payButton();
        QTest::mouseClick(pay, Qt::LeftButton);
        // The flag is up as soon as the click returns, before any answer, which leaves no gap for
        // a second tap.
        QVERIFY(card->state()->paying());
        // The panel was built again: the new pay button spins and takes no tap.
        QVERIFY(support::spinUntil([&] { return panelOf(h) && panelOf(h)->payButton()->property("busy").toBool(); }));
        DsTappable* busy = panelOf(h)->payButton();
        QVERIFY(!busy->tapEnabled());
        // Tries the busy button first and then, on the next line, the page's own method. The
        // second way goes round the button, so the state has to refuse on its own too.
        busy->tap();
        support::await(card->_panelPay());
        *release = true;
        QVERIFY(support::spinUntil([&] { return !card->state()->paying(); }));
        // One request in all: neither the tap on the busy button nor the direct call got through.
        QCOMPARE(count("POST", "/debts/5005/payments"), 1);
        if (accepted) {
            QVERIFY(card->state()->payAmount().isEmpty());
            QCOMPARE(h.toastTitle(), i18n::t("toastPaymentSaved"));
        } else {
            // The typed amount stays for another try, and the button is free again.
            QCOMPARE(card->state()->payAmount(), QStringLiteral("80 000"));
            // The notice of the failure may come a little after the flag is cleared, so it is
            // waited for.
            QVERIFY(support::spinUntil([&] { return h.toastTitle() == i18n::t("paymentNotSaved"); }));
            QCOMPARE(panelOf(h)->amountField()->text(), QStringLiteral("80 000"));
            QVERIFY(panelOf(h)->payButton()->tapEnabled());
        }
    }

    void nothingOpen() {
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, 104);
        QVERIFY(p);
        for (DsTappable* q : p->quickButtons()) {
            QVERIFY(!q->tapEnabled());
            // A real click on a disabled quick button; the field checked after the loop has to
            // stay empty.
            QTest::mouseClick(q, Qt::LeftButton);
        }
        QVERIFY(p->amountField()->text().isEmpty());
        DsTappable* pay = p->payButton();
        QVERIFY(!pay->tapEnabled());
        QCOMPARE(pay->property("opacity").toDouble(), 0.45);
        QTest::mouseClick(pay, Qt::LeftButton);
        auto* card = qobject_cast<CustomerDetailPage*>(h.root.top()->widget());
        // Calls the page directly, because the inert button would hide a missing check behind it.
        support::await(card->_panelPay());
        // The host's first route and the card: no chooser and no payment sheet was put on top.
        QCOMPARE(h.root.depth(), 2);
        // The remind button still works.
        p->remindButton()->tap();
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        QCOMPARE(launcher->opened.first().scheme(), QStringLiteral("sms"));
    }

    // --- contact ------------------------------------------------------------------------------

    void remindAndCall_data() {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("sms");  // empty: the Telegram sheet instead
        QTest::newRow("phone, Uzbek") << 101 << "uz" << "Assalomu alaykum! Qarzingiz: 1 250 000 so'm";
        QTest::newRow("phone, Russian") << 101 << "ru" << QStringLiteral("Здравствуйте! Ваш долг: 1 250 000 сум");
        // Customer 105 has no phone, and the empty text sends the test down the branch with the
        // Telegram sheet.
        QTest::newRow("no phone") << 105 << "uz" << "";
    }
    void remindAndCall() {
        QFETCH(int, customer);
        QFETCH(QString, lang);
        QFETCH(QString, sms);
        // Set before the card is opened, so that the panel and the reminder text are made in this
        // language.
        I18n::setLang(lang);
        CardHost h(1100);
        CustomerDeskPanel* p = openPanel(h, customer);
        QVERIFY(p);
        p->remindButton()->tap();
        if (sms.isEmpty()) {
            QVERIFY(support::spinUntil([&] { return h.shown<CustomerTelegramSheet>(); }));
            QVERIFY(launcher->opened.isEmpty());
            QCOMPARE(h.shown<DsElidedText>("cdp-no-phone")->text(), i18n::t("noPhone"));
            // The call square is inert: no press, nothing opened.
            h.root.pop();
            support::spinFor(300);
            // Checked apart from the click below: the square must take no tap and also show no
            // press, or it would look as if it worked.
            QVERIFY(!p->callSquare()->tapEnabled());
            QVERIFY(!p->callSquare()->pressFeedback());
            QTest::mouseClick(p->callSquare(), Qt::LeftButton);
            support::spinFor(100);
            // An empty list after the pause shows that neither the reminder nor the call square
            // opened a link.
            QVERIFY(launcher->opened.isEmpty());
            return;
        }
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        QCOMPARE(support::smsBodyOf(launcher->opened.first()), sms);
        // Only the start is compared, as the message follows the number in the same link; its text
        // was checked just above.
        QVERIFY(launcher->opened.first().toString().startsWith("sms:+998901112233"));
        QVERIFY(p->callSquare()->pressFeedback());
        p->callSquare()->tap();
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 2; }));
        // The link carries the bare number, though the panel shows it in groups as +998 90 111 22
        // 33.
        QCOMPARE(launcher->opened.last().toString(), QStringLiteral("tel:+998901112233"));
    }
};

// The tests create widgets, and QTEST_MAIN provides the QApplication they need when the program is
// built with Qt Widgets.
QTEST_MAIN(TstCustomerDesk)
#include "tst_customer_desk.moc"
