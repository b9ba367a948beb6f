// The customer card and its Telegram link sheet end to end against the
// stand-in service's demo shop: loading, failing and reloading; the balance
// card's badges and limit bar; recording debts (bodies, refusals, the phone
// asked for, impossible dates); payments against none, one or several open
// debts; the link sheet's states, SMS text and unlinking; and answers that
// arrive after the card or the sheet has gone.
#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/customers/customer_desk_panel.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customer_edit_form.h"
#include "screens/customers/customer_telegram_sheet.h"
#include "ui/debt_rows.h"
#include "ui/due_picker.h"
#include "screens/customers/reminder_modes.h"
#include "ui/anim/decor.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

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
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWheelEvent>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Mode = CustomerDetailPage::Mode;

// The shared card host, with the text of a shown label.
struct CardHost : support::CardHost {
    using support::CardHost::CardHost;
    // The text of a shown label, "<none>" without one.
    QString labelText(const char* name) const {
        // The marker keeps a missing or hidden label apart from one that is shown with an empty
        // text; both would otherwise compare as "".
        auto* l = shown<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
};

bool loaded(CustomerDetailPage* card) { return support::cardLoaded(card); }

// A customer as GET /customers/{id} answers it.
CustomerDetail detailOf(Json fields, Json debts = Json::array()) {
    // Starts from a complete customer and lets the given fields replace or extend it, so
    // {"balance", 5} changes the balance and keeps the rest. The debts are set last, so a "debts"
    // key among the fields has no effect; pass them as the second argument.
    Json d = {{"id", 7}, {"name", "Laziz Karimov"}, {"phone", "+998901234567"}, {"balance", 0}};
    for (auto it = fields.begin(); it != fields.end(); ++it) d[it.key()] = it.value();
    d["debts"] = std::move(debts);
    return CustomerDetail(std::move(d));
}

// A due date or note that is not given is sent as null, not left out. All debts share one creation
// time, so their order in a test comes from the list alone.
Json debtJson(int64_t id, double amount, double paid, const char* status, Json due = Json(), Json note = Json()) {
    return {{"id", id}, {"amount", amount}, {"paid_amount", paid}, {"status", status}, {"due_date", due},
            {"note", note},  {"created_at", "2026-12-01T10:00:00Z"}};
}

// Lists the shown header buttons in the order they are found, so one comparison checks both which
// are offered and how they are arranged.
QStringList actionNames(QWidget* root) {
    QStringList out;
    for (auto* b : root->findChildren<DsIconButton*>())
        if (b->objectName().startsWith(QLatin1String("cd-")) && b->isVisibleTo(root)) out << b->objectName();
    return out;
}

} // namespace

class TstCustomerCard : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // Gives null when nothing was sent, so a comparison with an expected body fails instead of
    // reading the last element of an empty list.
    Json lastBody(const char* method, const std::string& path) const {
        const auto reqs = stub->requestsTo(method, path);
        return reqs.empty() ? Json() : reqs.back().json();
    }
    // Types into the open debt form and presses Save.
    void fillDebt(CardHost& h, const QString& amount, const QString& note = {}, const QString& due = {}) {
        // Fills in the fields and leaves the pressing to save(), so a test can look at the form in
        // between. Amount and note are typed key by key, while the due date is set as a whole;
        // left out, it empties that field.
        auto* input = h.shown<BigAmountInput>("cd-debt-amount");
        QVERIFY(input);
        QTest::keyClicks(input->edit(), amount);
        if (!note.isEmpty()) QTest::keyClicks(h.shown<InputBox>("cd-debt-note")->edit(), note);
        auto* card = h.shown<CustomerDetailPage>();
        card->dueField()->setText(due);
    }
    void save(CardHost& h) {
        // Calls tap() without looking at tapEnabled(), so tests that depend on the button's state
        // check it separately.
        auto* s = h.shown<DsButton>("cd-debt-save");
        QVERIFY(s);
        s->tap();
    }

private slots:
    void init() {
        beginCase();
        // The card's rules and views filled by hand need no service.
        const QByteArray test = QTest::currentTestFunction();
        if (test == "balanceCard" || test == "earliestDueAmongOpenDebts" || test == "explainsOnlyItsCodes") return;
        QVERIFY(startService(support::StubShop::Demo));
        // Signing in comes after the start because the demo shop is what the session belongs to.
        // From here on the cards load real demo customers unless a test replaces a route.
        QVERIFY(signInDemoShop());
    }
    void cleanup() {
        // Also runs after the tests for which init returned early, without a service.
        stopService(150);
    }

    // --- what shows --------------------------------------------------------------------------

    void loadShowsTheCustomer() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(101);
        QVERIFY(card);
        // Checked right after opening, before the event loop has had a turn to deliver the answer.
        QVERIFY(h.shown<LoadingView>("cd-loading"));
        QVERIFY(loaded(card));
        QCOMPARE(count("GET", "/customers/101"), 1);
        QCOMPARE(card->mode(), Mode::view);
        // Identity: the phone, the reminder mode's label, no linked mark.
        QCOMPARE(h.labelText("cd-phone"), QStringLiteral("+998 90 111 22 33\u00a0· "));
        QCOMPARE(h.labelText("cd-reminder"), i18n::t(reminder_modes::reminderModeOf("medium").labelKey));
        QVERIFY(!h.shown<QLabel>("cd-tg-linked"));
        QCOMPARE(actionNames(&h.root), (QStringList{"cd-call", "cd-sms", "cd-telegram", "cd-edit"}));
        // The history lists every debt in the server's order, paid ones too.
        auto* rows = h.shown<DebtRows>("cd-debts");
        QVERIFY(rows);
        QList<qint64> ids;
        for (DebtRow* r : rows->rowViews()) ids << r->row().id;
        // The ids run downwards, so sorting them upwards in the card would show here. The last row
        // offers no chevron, unlike a row that still leads to a payment.
        QCOMPARE(ids, (QList<qint64>{5003, 5002, 5001}));
        QVERIFY(!rows->rowViews().last()->chevronShown());
        // The edit form is refilled from the answer.
        QCOMPARE(card->state()->editCreditLimit(), QStringLiteral("1 500 000"));
        QCOMPARE(card->state()->reminderMode(), QStringLiteral("medium"));
        // Edit mode: only the close button, the page titled for editing.
        card->_toggleEdit();
        QCOMPARE(actionNames(&h.root), QStringList{"cd-close"});
        QVERIFY(h.shown<CustomerEditForm>());
        QVERIFY(!h.shown<QWidget>("cd-identity"));
        h.shown<DsIconButton>("cd-close")->tap();
        QCOMPARE(card->mode(), Mode::view);
    }

    void customerWithoutPhone() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(105);
        QVERIFY(loaded(card));
        // Calling and texting need a number, so both buttons are missing and not merely disabled.
        // The Telegram and edit buttons do not depend on it.
        QCOMPARE(actionNames(&h.root), (QStringList{"cd-telegram", "cd-edit"}));
        QCOMPARE(h.labelText("cd-no-phone"), i18n::t("noPhone") + "\u00a0· ");
        // The debt form asks for the phone from the start; Save waits for 9 digits.
        h.shown<DsButton>("cd-add-debt")->tap();
        QCOMPARE(card->mode(), Mode::debt);
        // The add button stays visible while the form is open but takes no taps, so the form
        // cannot be opened a second time over what has been typed.
        QVERIFY(!h.shown<DsButton>("cd-add-debt")->tapEnabled());
        auto* phone = h.shown<PhoneField>("cd-debt-phone");
        QVERIFY(phone);
        fillDebt(h, QStringLiteral("40000"));
        QVERIFY(!h.shown<DsButton>("cd-debt-save")->tapEnabled());
        // Eight digits are one short of a number, so Save stays off although the amount is filled
        // in. The ninth digit alone turns it on.
        QTest::keyClicks(phone->edit(), QStringLiteral("90123456"));
        QVERIFY(!h.shown<DsButton>("cd-debt-save")->tapEnabled());
        QTest::keyClicks(phone->edit(), QStringLiteral("7"));
        QVERIFY(h.shown<DsButton>("cd-debt-save")->tapEnabled());
        save(h);
        // The first GET was the opening of the card; the second shows that it reloaded after
        // saving. It is awaited because the checks below read the outcome of the whole save.
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/105") == 2; }));
        // The nine digits go out with the country code in front. The empty note and due date are
        // left out of the body, and since the whole object is compared, an additional key would
        // fail too.
        QCOMPARE(lastBody("POST", "/debts"),
                 (Json{{"customer_id", 105}, {"customer_phone", "+998901234567"}, {"amount", 40000}}));
        QCOMPARE(h.toastTitle(), i18n::t("toastDebtSaved"));
        QCOMPARE(h.toastText(), QStringLiteral("Sardor Aliyev · ") + i18n::fmt(40000));
        QVERIFY(support::spinUntil([&] { return h.shown<QLabel>("cd-phone"); }));
        QCOMPARE(card->mode(), Mode::view);
        // A saved debt empties the form, unlike Cancel, which keeps the typed values. Otherwise
        // the next debt would start out with this one's amount.
        QVERIFY(card->state()->debtAmount().isEmpty());
        QVERIFY(card->dueField()->text().isEmpty());
    }

    void failedFirstLoadThenRetry() {
        // The counter is shared with the handler, which stays registered after this function has
        // returned, until cleanup. It is atomic because requests are not handled on the test's own
        // thread. With 1 as the start, the first request finds 1 and fails, the second finds 0 and
        // succeeds.
        auto fails = std::make_shared<std::atomic<int>>(1);
        stub->on("GET", "/customers/102", [fails](const support::RecordedRequest&) {
            if ((*fails)-- > 0) return support::StubReply::json({{"error", "server"}, {"message", "Server xatosi"}}, 500);
            return support::StubReply::json({{"id", 102}, {"name", "Gulnora Yusupova"}, {"balance", 0}, {"debts", Json::array()}});
        });
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(support::spinUntil([&] { return h.shown<ErrorView>("cd-error"); }));
        QVERIFY(qobject_cast<SubPage*>(card->findChild<SubPage*>()));
        // The header cuts its title until it has its width.
        QVERIFY(support::spinUntil(
            [&] { return card->findChild<SubPage*>()->header()->titleLabel()->text() == i18n::t("tabCustomers"); }));
        h.shown<ErrorView>("cd-error")->retryButton()->tap();
        // Retry has to bring the loading view back at once and not leave the error standing until
        // the answer arrives.
        QVERIFY(h.shown<LoadingView>("cd-loading"));
        QVERIFY(loaded(card));
        QCOMPARE(count("GET", "/customers/102"), 2);
        QVERIFY(!h.shown<ErrorView>("cd-error"));
    }

    void failedReloadKeepsTheCard() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        // Replaces the demo shop's route only after the first load has succeeded, so the failure
        // hits a card that already has data.
        stub->onJson("GET", "/customers/102", {{"error", "server"}, {"message", "Baza ishlamayapti"}}, 500);
        support::await(card->_load());
        QCOMPARE(h.toastTitle(), i18n::t("loadFailed"));
        // A failed reload is told in a toast and leaves the shown customer alone. The error view
        // is for a card with nothing to show, so loadError has to stay unset here.
        QCOMPARE(card->state()->detail()->s("name"), QStringLiteral("Gulnora Yusupova"));
        QVERIFY(!card->state()->loadError());
        QVERIFY(h.shown<DebtRows>("cd-debts"));
    }

    void pullToRefreshReloads() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        auto* list = h.shown<QScrollArea>("cd-list");
        QVERIFY(list);
        auto wheel = [&](int dy) {
            // An angle delta of 120 is one notch of a usual wheel, in eighths of a degree. The
            // event goes to the viewport, where a scroll area receives its wheel events.
            QWheelEvent e(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &e);
        };
        // Three notches upwards at the top reload once.
        wheel(120);
        wheel(120);
        support::spinFor(50);
        // Two notches add up to 240 and must not reload yet; the third, at 360, does. The short
        // wait gives an unwanted request time to reach the service before it is counted.
        QCOMPARE(count("GET", "/customers/102"), 1);
        wheel(120);
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/102") == 2; }));
    }

    void malformedAnswerDoesNotCrash() {
        // Nearly every field has the wrong type: the name is a number, the balance and the trust
        // are strings, and the debts hold entries that are not objects. The card may show what it
        // can or report an error; either is accepted, as long as it ends in one of the two states.
        stub->onJson("GET", "/customers/102",
                     {{"id", 102}, {"name", 5}, {"balance", "lots"}, {"debts", {{"id", "x"}, 3}}, {"trust", "good"}});
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(support::spinUntil([&] { return card->state()->detail() || card->state()->loadError(); }));
        QVERIFY(h.shown<QWidget>("cd-detail") || h.shown<ErrorView>("cd-error"));
    }

    // A page changes to the panel at a width of exactly 1000, so 999 and 1000 are the two sides of
    // the limit. An embedded card uses the panel whatever its width, even at 390.
    void layouts_data() {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::newRow("embedded, narrow") << true << 390 << true;
        QTest::newRow("page, narrow") << false << 390 << false;
        QTest::newRow("page, 999") << false << 999 << false;
        QTest::newRow("page, 1000") << false << 1000 << true;
    }
    void layouts() {
        QFETCH(bool, embedded);
        QFETCH(int, width);
        QFETCH(bool, panel);
        CardHost h(width);
        CustomerDetailPage* card = embedded ? h.embed(102) : h.open(102);
        QVERIFY(loaded(card));
        QCOMPARE(bool(h.shown<CustomerDeskPanel>()), panel);
        QCOMPARE(bool(h.shown<QWidget>("cd-identity")), !panel);
        // The debt form always shows in the list layout.
        card->startDebt();
        // Starting a debt leaves the panel for the list even in the rows that began with it, so
        // the form needs to fit one layout only.
        QVERIFY(!h.shown<CustomerDeskPanel>());
        QVERIFY(h.shown<QWidget>("cd-debt-form"));
        QVERIFY(h.shown<QWidget>("cd-identity"));
        h.shown<DsButton>("cd-debt-cancel")->tap();
        QCOMPARE(card->mode(), Mode::view);
    }

    // The bar needs a limit above zero and shows balance / limit. 590000 of 1000000 gives 0.59 and
    // the accent tone, 0.6 is already a warning, and 1.0 is bad. A balance of 1500000 would give
    // 1.5, which is cut to a full bar.
    void balanceCard_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("limit");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("due");  // of the one open debt; empty: none
        QTest::addColumn<QString>("barTone");  // empty: no bar
        QTest::addColumn<double>("barFill");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("nothing owed") << 0.0 << 0.0 << 0 << false << "" << "" << 0.0 << QStringList{};
        QTest::newRow("below 0.6") << 590000.0 << 1000000.0 << 0 << false << "" << "accent" << 0.59 << QStringList{};
        QTest::newRow("0.6 warns") << 600000.0 << 1000000.0 << 0 << false << "" << "warn" << 0.6 << QStringList{};
        QTest::newRow("1 is bad") << 1000000.0 << 1000000.0 << 0 << false << "" << "bad" << 1.0 << QStringList{};
        QTest::newRow("over the limit fills") << 1500000.0 << 1000000.0 << 0 << false << "" << "bad" << 1.0 << QStringList{};
        QTest::newRow("overdue") << 500000.0 << 0.0 << 4 << false << "" << "" << 0.0 << QStringList{"cd-overdue-blink"};
        QTest::newRow("blocked") << 500000.0 << 0.0 << 0 << true << "" << "" << 0.0 << QStringList{"cd-blocked"};
        QTest::newRow("due only") << 500000.0 << 0.0 << 0 << false << "2026-03-05" << "" << 0.0 << QStringList{"cd-due"};
        QTest::newRow("all three") << 500000.0 << 0.0 << 9 << true << "2026-03-05" << "" << 0.0
                                   << QStringList{"cd-overdue-blink", "cd-blocked", "cd-due"};
    }
    void balanceCard() {
        QFETCH(double, balance);
        QFETCH(double, limit);
        QFETCH(int, overdue);
        QFETCH(bool, blocked);
        QFETCH(QString, due);
        QFETCH(QString, barTone);
        QFETCH(double, barFill);
        QFETCH(QStringList, badges);
        // The paid debt has by far the earliest due date and a large amount. If it counted as
        // open, its 2020 date would appear as the due badge in every row.
        Json debts = Json::array({debtJson(1, 900000, 0, "paid", "2020-01-01"),
                                  debtJson(2, balance, 0, "active", due.isEmpty() ? Json() : Json(due.toStdString()))});
        CardHost h(390);
        // With loading switched off the card is filled from the record below and asks nothing,
        // which lets this test run without a service.
        auto* card = new CustomerDetailPage(7, false, {.autoLoad = false});
        h.root.pushRoute(card);
        card->applyDetail(detailOf({{"balance", balance}, {"credit_limit", limit}, {"is_blocked", blocked},
                                    {"trust", {{"level", "warn"}, {"overdue_days", overdue}}}},
                                   debts));
        auto* figure = card->findChild<DsBigNumber*>("cd-balance");
        QVERIFY(figure);
        const AppTokens& t = tk();
        QCOMPARE(figure->color(), balance > 0 ? t.badStrong : t.okStrong);
        auto* bar = h.shown<ThinBar>("cd-limit-bar");
        QCOMPARE(bool(bar), !barTone.isEmpty());
        if (bar) {
            QCOMPARE(bar->property("tone").toString(), barTone);
            QCOMPARE(bar->fraction(), barFill);
            QCOMPARE(h.labelText("cd-limit"), i18n::group(limit));
        }
        QCOMPARE(bool(h.shown<QWidget>("cd-badges")), !badges.isEmpty());
        QStringList found;
        if (auto* wrap = h.shown<QWidget>("cd-badges"))
            for (QWidget* w : wrap->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) found << w->objectName();
        QCOMPARE(found, badges);
        if (overdue > 0) {
            QCOMPARE(h.shown<DsBadge>("cd-overdue")->text(), QString::number(overdue) + " kun kechikdi");
            QCOMPARE(CustomerDetailPage::overdueText(overdue), QString::number(overdue) + " kun kechikdi");
            // overdueText builds its text for the language set at the time of the call. The
            // language is put back because the due label below, and the rows that follow, expect
            // Uzbek.
            I18n::setLang(QStringLiteral("ru"));
            QCOMPARE(CustomerDetailPage::overdueText(overdue), "Просрочено на " + QString::number(overdue) + " дн.");
            I18n::setLang(QStringLiteral("uz"));
        }
        if (!due.isEmpty()) QCOMPARE(h.labelText("cd-due"), "Muddat: " + ds_bits::dayMonth(due));
    }

    void earliestDueAmongOpenDebts() {
        // The paid debt of 1 January is passed over and the overdue one of 30 April comes before
        // the active one of 2 May. The debt with an empty date still counts as open, which makes
        // three, but offers no date. Without debts there is no due date at all.
        const CustomerDetail d = detailOf({}, Json::array({debtJson(1, 10, 0, "paid", "2026-01-01"),
                                                           debtJson(2, 10, 0, "active", "2026-05-02"),
                                                           debtJson(3, 10, 0, "overdue", "2026-04-30"),
                                                           debtJson(4, 10, 0, "active", "")}));
        QCOMPARE(CustomerDetailPage::earliestDue(d), std::optional<QString>("2026-04-30"));
        QCOMPARE(CustomerDetailPage::openDebts(d).size(), 3);
        QCOMPARE(CustomerDetailPage::earliestDue(detailOf({})), std::nullopt);
    }

    // --- debts ---------------------------------------------------------------------------------

    void debtBodies_data() {
        // The note goes out exactly as typed, with its leading and trailing spaces, while an empty
        // one is left out. The due date is entered as day.month.year and sent as year-month-day,
        // so 20.01.2027 becomes 2027-01-20.
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("amount only") << "" << "" << QByteArray(R"({"customer_id":102,"amount":75000})");
        QTest::newRow("note as typed") << "  Un, 2 qop " << ""
                                       << QByteArray(R"({"customer_id":102,"amount":75000,"note":"  Un, 2 qop "})");
        QTest::newRow("due date") << "" << "20.01.2027"
                                  << QByteArray(R"({"customer_id":102,"amount":75000,"due_date":"2027-01-20"})");
        QTest::newRow("both") << "Choy" << "01.03.2027"
                              << QByteArray(R"({"customer_id":102,"amount":75000,"note":"Choy","due_date":"2027-03-01"})");
    }
    void debtBodies() {
        QFETCH(QString, note);
        QFETCH(QString, due);
        QFETCH(QByteArray, body);
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        // Taken before saving, because other tests and the sign-in may have moved the number
        // already; only the difference counts. It must grow by exactly one, so a save that
        // announced itself twice would fail.
        const int version = Session::dataVersion();
        card->startDebt();
        // The demo customer has a phone, so the form does not ask for one and the body carries no
        // customer_phone.
        QVERIFY(!h.shown<PhoneField>("cd-debt-phone"));
        fillDebt(h, QStringLiteral("75000"), note, due);
        save(h);
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/102") == 2; }));
        QCOMPARE(lastBody("POST", "/debts"), *json::parse(body));
        QCOMPARE(Session::dataVersion(), version + 1);
        QCOMPARE(card->mode(), Mode::view);
        // The reloaded card holds the new debt first.
        QVERIFY(support::spinUntil([&] {
            auto* rows = h.shown<DebtRows>("cd-debts");
            return rows && rows->rowViews().first()->row().amount == 75000.0;
        }));
    }

    void refusedBeforeSending_data() {
        // An empty amount and a zero are refused with the same text. A date must be complete and
        // exist in the calendar: 31.02.2025 has the right form but no such day, and "12.0" is
        // unfinished.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty amount") << "" << "" << i18n::t("nameAmountRequired");
        QTest::newRow("zero") << "0" << "" << i18n::t("nameAmountRequired");
        QTest::newRow("31 February") << "5000" << "31.02.2025" << i18n::t("dateInvalid");
        QTest::newRow("half a date") << "5000" << "12.0" << i18n::t("dateInvalid");
    }
    void refusedBeforeSending() {
        QFETCH(QString, amount);
        QFETCH(QString, due);
        QFETCH(QString, error);
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        card->startDebt();
        fillDebt(h, amount, QStringLiteral("Guruch"), due);
        save(h);
        // Leaves time for a request that should not be there; counting at once could miss one
        // still on its way.
        support::spinFor(100);
        QCOMPARE(count("POST", "/debts"), 0);
        QCOMPARE(h.labelText("cd-form-error"), error);
        // A refusal keeps the form open with everything typed in it, so that the user corrects one
        // field and not the whole entry.
        QCOMPARE(card->mode(), Mode::debt);
        QCOMPARE(card->state()->debtNote(), QStringLiteral("Guruch"));
        // Cancel keeps what was typed; the add button clears the error.
        h.shown<DsButton>("cd-debt-cancel")->tap();
        h.shown<DsButton>("cd-add-debt")->tap();
        QVERIFY(!h.shown<QLabel>("cd-form-error"));
        QCOMPARE(h.shown<InputBox>("cd-debt-note")->edit()->text(), QStringLiteral("Guruch"));
    }

    void phoneAskedForThenSent() {
        // The first answer refuses the debt for want of a phone and later ones accept it. This
        // covers a customer whose phone the card believes to be known, since the field is not
        // there until the service asks for it.
        auto answers = std::make_shared<std::atomic<int>>(0);
        stub->on("POST", "/debts", [answers](const support::RecordedRequest&) {
            if ((*answers)++ == 0)
                return support::StubReply::json({{"error", "customer_phone_required"}, {"message", "Telefon kerak"}}, 422);
            return support::StubReply::json({{"id", 9100}, {"amount", 30000}, {"status", "active"}}, 201);
        });
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        card->startDebt();
        fillDebt(h, QStringLiteral("30000"), QStringLiteral("Non"));
        save(h);
        QVERIFY(support::spinUntil([&] { return h.shown<PhoneField>("cd-debt-phone"); }));
        QCOMPARE(h.toastTitle(), i18n::t("phoneRequired"));
        // Saving has ended, yet the button stays off until the new phone field is filled. The
        // typed amount survives the refusal and does not have to be entered again.
        QVERIFY(!card->state()->savingDebt());
        QVERIFY(!h.shown<DsButton>("cd-debt-save")->tapEnabled());
        QCOMPARE(format::amountValue(h.shown<BigAmountInput>("cd-debt-amount")->edit()->text()), 30000);
        QTest::keyClicks(h.shown<PhoneField>("cd-debt-phone")->edit(), QStringLiteral("935554411"));
        save(h);
        QVERIFY(support::spinUntil([&] { return count("POST", "/debts") == 2 && card->mode() == Mode::view; }));
        // The second body repeats the amount and note of the refused one and adds the phone.
        // phoneNeeded is cleared by the success, so the next debt does not ask again.
        QCOMPARE(lastBody("POST", "/debts"),
                 (Json{{"customer_id", 102}, {"customer_phone", "+998935554411"}, {"amount", 30000}, {"note", "Non"}}));
        QVERIFY(!card->state()->phoneNeeded());
    }

    void serverRefusals_data() {
        // The first two refusals come from the demo shop's own rules for customers 108 and 103.
        // The third is a conflict set up by the test under a code the card has no words for, so
        // the service's message is shown under a general title.
        QTest::addColumn<qlonglong>("customer");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("broken");  // a failure the card does not explain
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("blocked") << 108LL << "1000" << false << i18n::t("blockedCustomer") << "";
        QTest::newRow("credit limit") << 103LL << "1000" << false << i18n::t("limitExceeded")
                                      << "Limit: " + i18n::fmt(2000000) + ", hozirgi qarz: " + i18n::fmt(2350000);
        QTest::newRow("other failure") << 102LL << "1000" << true << i18n::t("debtNotSaved") << "Ombor yopiq";
    }
    void serverRefusals() {
        QFETCH(qlonglong, customer);
        QFETCH(QString, amount);
        QFETCH(bool, broken);
        QFETCH(QString, title);
        QFETCH(QString, text);
        if (broken) stub->onJson("POST", "/debts", {{"error", "closed"}, {"message", "Ombor yopiq"}}, 409);
        CardHost h(390);
        CustomerDetailPage* card = h.open(customer);
        QVERIFY(loaded(card));
        const int version = Session::dataVersion();
        card->startDebt();
        fillDebt(h, amount);
        save(h);
        QVERIFY(support::spinUntil([&] { return count("POST", "/debts") == 1 && !card->state()->savingDebt(); }));
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == title; }));
        // A row without a text checks the title alone.
        if (!text.isEmpty()) QCOMPARE(h.toastText(), text);
        // After a refusal nothing may look saved: the form is still open with its amount, the data
        // version has not moved, and the only GET is the one from opening the card.
        QCOMPARE(card->mode(), Mode::debt);
        QCOMPARE(format::amountValue(card->state()->debtAmount()), 1000);
        QVERIFY(h.shown<DsButton>("cd-debt-save")->tapEnabled());
        QCOMPARE(Session::dataVersion(), version);
        QCOMPARE(count("GET", "/customers/" + std::to_string(customer)), 1);
    }

    // The two figures are shown without decimals, so 480000.4 becomes 480000. A missing figure,
    // one that is not a number and a details value that is not an object all count as 0. The
    // credit limit code is explained even then.
    void explainsOnlyItsCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("explained");
        QTest::addColumn<QString>("text");
        QTest::newRow("limit read from details") << "credit_limit_exceeded"
                                                 << QByteArray(R"({"details":{"limit":500000,"current":480000.4}})") << true
                                                 << "Limit: " + i18n::fmt(500000) + ", hozirgi qarz: " + i18n::fmt(480000);
        QTest::newRow("limit without numbers") << "credit_limit_exceeded"
                                               << QByteArray(R"({"details":{"limit":"many"}})") << true
                                               << "Limit: " + i18n::fmt(0) + ", hozirgi qarz: " + i18n::fmt(0);
        QTest::newRow("limit, details not an object") << "credit_limit_exceeded" << QByteArray(R"({"details":[1]})") << true
                                                      << "Limit: " + i18n::fmt(0) + ", hozirgi qarz: " + i18n::fmt(0);
        QTest::newRow("other code") << "insufficient_stock" << QByteArray("{}") << false << "";
        QTest::newRow("no code") << "" << QByteArray("{}") << false << "";
    }
    void explainsOnlyItsCodes() {
        QFETCH(QString, code);
        QFETCH(QByteArray, body);
        QFETCH(bool, explained);
        QFETCH(QString, text);
        CardHost h(390);
        ApiError::Opts o;
        if (!code.isEmpty()) o.code = code;
        // The whole body is stored, so the figures lie one level down, under its own "details"
        // key.
        o.details = *json::parse(body);
        QCOMPARE(customer_detail::explainDebtError(std::make_exception_ptr(ApiError(QStringLiteral("x"), o))), explained);
        // An exception that is not an ApiError must be reported as not explained and not escape
        // from the function. It may not raise a toast either, since the text is compared
        // afterwards.
        QCOMPARE(customer_detail::explainDebtError(std::make_exception_ptr(std::runtime_error("boom"))), false);
        support::spinFor(50);
        // Rows with an unknown code or none expect an empty text, meaning that nothing was shown
        // and the caller still has to report the failure.
        QCOMPARE(h.toastText(), text);
    }

    // --- payments --------------------------------------------------------------------------------

    void payWithoutOpenDebts() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(104);
        QVERIFY(loaded(card));
        QVERIFY(!h.shown<DsButton>("cd-pay")->tapEnabled());
        // The button is off, so the method behind it is called directly. Without an open debt it
        // has to finish without opening anything, and the depth stays at 2, the host's page and
        // the card.
        support::await(card->_payPick(*card->state()->detail()));
        QCOMPARE(h.root.depth(), 2);
    }

    void payTheOneOpenDebt() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        const int version = Session::dataVersion();
        h.shown<DsButton>("cd-pay")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<PaySheet>(); }));
        // With a single open debt there is nothing to choose, so the payment sheet opens directly
        // with what is left of that debt.
        QVERIFY(!h.shown<DebtChooser>());
        PaySheet* sheet = h.shown<PaySheet>();
        QCOMPARE(sheet->left(), 480000);
        QTest::keyClicks(sheet->input()->edit(), QStringLiteral("80000"));
        sheet->confirm()->tap();
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/102") == 2 && !h.shown<PaySheet>(); }));
        QCOMPARE(lastBody("POST", "/debts/5005/payments"), (Json{{"amount", 80000}}));
        QCOMPARE(Session::dataVersion(), version + 1);
        QCOMPARE(h.toastTitle(), i18n::t("toastPaymentSaved"));
        QCOMPARE(h.toastText(), i18n::fmt(80000));
        // The remaining 480000 less the 80000 paid gives 400000. The figure comes from the
        // reloaded card, so it also shows that the demo shop booked the payment.
        QVERIFY(support::spinUntil([&] { return card->state()->detail()->n("balance") == 400000; }));
    }

    void severalOpenDebtsAskWhichFirst() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(101);
        QVERIFY(loaded(card));
        h.shown<DsButton>("cd-pay")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<DebtChooser>(); }));
        DebtChooser* chooser = h.shown<DebtChooser>();
        // Only the open debts are offered, although the history of this customer lists three.
        QCOMPARE(chooser->rows().size(), 2);
        QCOMPARE(chooser->rows()[0]->params().title, i18n::group(550000) + " so'm");
        // Compares the start only: the note and the label of the due date are fixed, the date
        // after them is left open.
        QCOMPARE(chooser->rows()[0]->params().subtitle.startsWith("Shakar, yog' · Muddat: "), true);
        QCOMPARE(qobject_cast<DsBadge*>(chooser->rows()[1]->params().trailing)->text(), i18n::t("statusOverdue"));
        // The divider belongs to the row below it, so the first row has none and no line is drawn
        // at the top of the list.
        QVERIFY(!chooser->rows()[0]->params().topDivider);
        QVERIFY(chooser->rows()[1]->params().topDivider);
        // Dismissed: nothing more happens.
        h.root.pop();
        support::spinFor(300);
        QVERIFY(!h.shown<PaySheet>());
        QCOMPARE(h.root.depth(), 2);
        // Picked: the take-payment sheet for that debt.
        h.shown<DsButton>("cd-pay")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<DebtChooser>(); }));
        h.shown<DebtChooser>()->rows()[1]->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<PaySheet>(); }));
        // The amount belongs to the second row, which shows that the picked debt is passed on and
        // not simply the first.
        QCOMPARE(h.shown<PaySheet>()->left(), 700000);
    }

    void failedPaymentKeepsTheSheet() {
        stub->onJson("POST", "/debts/5005/payments", {{"error", "server"}, {"message", "Kassa yopiq"}}, 500);
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        const int version = Session::dataVersion();
        h.shown<DsButton>("cd-pay")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<PaySheet>(); }));
        QTest::keyClicks(h.shown<PaySheet>()->input()->edit(), QStringLiteral("1000"));
        h.shown<PaySheet>()->confirm()->tap();
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == i18n::t("paymentNotSaved"); }));
        // The sheet stays open for another attempt and is no longer busy, so its button works
        // again. As nothing was saved, the data version and the number of loads are unchanged.
        QVERIFY(h.shown<PaySheet>());
        QVERIFY(!h.shown<PaySheet>()->busy());
        QCOMPARE(Session::dataVersion(), version);
        QCOMPARE(count("GET", "/customers/102"), 1);
    }

    // --- the Telegram sheet ---------------------------------------------------------------------

    void telegramSheetStates_data() {
        // Each part depends on its own condition. Unlinking needs a linked customer, sharing needs
        // a link, and the SMS needs both a link and a phone. A missing link shows a note in place
        // of the box, even for a customer who is already linked.
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("withPhone");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("linked with a link") << true << true << true
                                            << QStringList{"tg-linked", "tg-link-box", "tg-sms", "tg-share", "tg-unlink"};
        QTest::newRow("not linked") << false << true << true << QStringList{"tg-link-box", "tg-sms", "tg-share"};
        QTest::newRow("no link") << false << false << true << QStringList{"tg-no-link"};
        QTest::newRow("no link, linked") << true << false << true << QStringList{"tg-linked", "tg-no-link", "tg-unlink"};
        QTest::newRow("no phone") << false << true << false << QStringList{"tg-link-box", "tg-share"};
    }
    void telegramSheetStates() {
        QFETCH(bool, linked);
        QFETCH(bool, withLink);
        QFETCH(bool, withPhone);
        QFETCH(QStringList, shown);
        const std::string link = "https://t.me/zelmora_bot?start=c7";
        stub->onJson("GET", "/customers/7/telegram", {{"link", withLink ? Json(link) : Json()}, {"linked", linked}});
        auto launcher = std::make_shared<support::RecordingLauncher>();
        // The launcher records the addresses it is given, so the SMS button can be checked without
        // opening a messaging program.
        platform::setUrls(launcher);
        CardHost h(390);
        auto* sheet = new CustomerTelegramSheet(
            detailOf({{"phone", withPhone ? Json("+998901234567") : Json()}, {"balance", 120000}}), {});
        // The sheet asks for customer 7, the id detailOf uses by default, so the route above has
        // to carry the same number.
        h.root.pushRoute(sheet);
        QVERIFY(h.shown<LoadingView>("tg-loading"));
        QVERIFY(support::spinUntil([&] { return sheet->linkState().has_value(); }));
        QStringList found;
        for (const char* name : {"tg-linked", "tg-no-link", "tg-link-box", "tg-sms", "tg-share", "tg-unlink"})
            if (h.shown<QWidget>(name)) found << QString::fromLatin1(name);
        QCOMPARE(found, shown);
        QCOMPARE(h.shown<DsElidedText>("tg-contact")->text(),
                 (withPhone ? QStringLiteral("+998 90 123 45 67") : i18n::t("noPhone")) + " · " + i18n::fmt(120000));
        if (withLink) {
            QCOMPARE(h.shown<LinkBox>("tg-link-box")->linkText()->toPlainText(), QString::fromStdString(link));
            if (withPhone) {
                h.shown<DsButton>("tg-sms")->tap();
                // Opening happens after the tap and is awaited. The body is taken back out of the
                // recorded address, which checks that the line break and the link survive its
                // encoding.
                QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
                QCOMPARE(support::smsBodyOf(launcher->opened.first()),
                         i18n::t("tgInviteText") + "\n" + QString::fromStdString(link));
            }
        }
    }

    void fetchFailsThenRetry() {
        // Fails once and then succeeds, counted in the same way as for the card's first load. Two
        // requests in all show that the sheet asks again only when told to.
        auto fails = std::make_shared<std::atomic<int>>(1);
        stub->on("GET", "/customers/7/telegram", [fails](const support::RecordedRequest&) {
            if ((*fails)-- > 0) return support::StubReply::json({{"error", "server"}, {"message", "Bot ishlamayapti"}}, 502);
            return support::StubReply::json({{"link", "https://t.me/zelmora_bot?start=c7"}, {"linked", false}});
        });
        CardHost h(390);
        auto* sheet = new CustomerTelegramSheet(detailOf({}), {});
        h.root.pushRoute(sheet);
        QVERIFY(support::spinUntil([&] { return h.shown<ErrorView>("tg-error"); }));
        h.shown<ErrorView>("tg-error")->retryButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<LinkBox>("tg-link-box"); }));
        QCOMPARE(count("GET", "/customers/7/telegram"), 2);
    }

    void unlinkFromTheCard() {
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        QVERIFY(h.shown<QLabel>("cd-tg-linked"));
        // The version is read before the sheet opens, so the check below covers fetching the link
        // as well as unlinking; together they may raise it by one only.
        const int version = Session::dataVersion();
        h.shown<DsIconButton>("cd-telegram")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("tg-unlink"); }));
        QCOMPARE(count("GET", "/customers/102/telegram"), 1);
        h.shown<DsButton>("tg-unlink")->tap();
        QVERIFY(support::spinUntil([&] { return !h.shown<CustomerTelegramSheet>(); }));
        QCOMPARE(count("DELETE", "/customers/102/telegram"), 1);
        QCOMPARE(h.toastTitle(), i18n::t("tgUnlinked"));
        QCOMPARE(h.toastText(), QStringLiteral("Gulnora Yusupova"));
        QCOMPARE(Session::dataVersion(), version + 1);
        // The card reloads and drops the linked mark.
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/102") == 2 && !h.shown<QLabel>("cd-tg-linked"); }));
    }

    void unlinkFailureKeepsTheSheet() {
        stub->onJson("DELETE", "/customers/102/telegram", {{"error", "server"}, {"message", "Telegram javob bermadi"}}, 500);
        CardHost h(390);
        CustomerDetailPage* card = h.open(102);
        QVERIFY(loaded(card));
        const int version = Session::dataVersion();
        h.shown<DsIconButton>("cd-telegram")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("tg-unlink"); }));
        h.shown<DsButton>("tg-unlink")->tap();
        // The general title goes with the message the service sent, so the user learns the reason
        // although the code is not a known one.
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == i18n::t("error"); }));
        QCOMPARE(h.toastText(), QStringLiteral("Telegram javob bermadi"));
        auto* sheet = h.shown<CustomerTelegramSheet>();
        QVERIFY(sheet);
        // The flag must be cleared after a failure as well; left set, it would keep the button off
        // and the sheet could not try again.
        QVERIFY(!sheet->unlinking());
        QVERIFY(h.shown<DsButton>("tg-unlink")->tapEnabled());
        QVERIFY(h.shown<QWidget>("tg-linked"));
        QCOMPARE(Session::dataVersion(), version);
        QCOMPARE(count("GET", "/customers/102"), 1);
    }

    void notSentCustomerAsksNothing() {
        CardHost h(390);
        // A negative id belongs to a customer the service does not know yet, so there is no
        // address to ask. The sheet explains this instead of loading, and calling _unlink directly
        // must not send anything either.
        auto* sheet = new CustomerTelegramSheet(detailOf({{"id", -3}}), {});
        h.root.pushRoute(sheet);
        support::spinFor(150);
        QVERIFY(h.shown<QWidget>("tg-not-sent"));
        QVERIFY(!h.shown<LoadingView>("tg-loading"));
        QCOMPARE(int(stub->requests().size()), 0);
        support::await(sheet->_unlink());
        QCOMPARE(int(stub->requests().size()), 0);
    }

    // --- answers after closing ---------------------------------------------------------------------

    void answersAfterClosing() {
        // Each gated route answers only once the test lets it.
        auto open = std::make_shared<std::atomic<bool>>(false);
        auto gate = [open](support::StubReply reply) {
            return [open, reply](const support::RecordedRequest&) {
                // Waits at most 400 times 5 ms, about two seconds, and then answers regardless. A
                // test that fails before opening the gate therefore does not leave the service
                // waiting for ever.
                for (int i = 0; i < 400 && !*open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return reply;
            };
        };
        stub->on("GET", "/customers/106",
                 gate(support::StubReply::json({{"id", 106}, {"name", "Nodira"}, {"debts", Json::array()}})));
        stub->on("GET", "/customers/7/telegram", gate(support::StubReply::json({{"link", "x"}, {"linked", true}})));
        stub->on("POST", "/debts/5011/payments", gate(support::StubReply::json({{"id", 5011}, {"status", "paid"}}, 201)));
        CardHost h(390);
        {
            // A card closed before its load is answered.
            CustomerDetailPage* card = h.open(106);
            // The request has to have arrived before the page is popped, or the page could close
            // before asking and the late answer would not be tested.
            QVERIFY(support::spinUntil([&] { return count("GET", "/customers/106") == 1; }));
            h.root.pop();
            // A sheet closed before its fetch is answered.
            auto* sheet = new CustomerTelegramSheet(detailOf({}), {});
            h.root.pushRoute(sheet);
            QVERIFY(support::spinUntil([&] { return count("GET", "/customers/7/telegram") == 1; }));
            h.root.pop();
            Q_UNUSED(card);
        }
        // A payment whose card closes meanwhile: still toasted and counted.
        const int version = Session::dataVersion();
        // Loading is off, so this second card adds no GET for 106. The count at the end can then
        // expect just the one from the first card.
        auto* card = new CustomerDetailPage(106, false, {.autoLoad = false});
        h.root.pushRoute(card);
        card->applyDetail(detailOf({{"id", 106}}, Json::array({debtJson(5011, 95000, 0, "active")})));
        // Taken while the card exists and called with the card still open, but it finishes after
        // the card has been deleted. Whatever it does after its answer must therefore not reach
        // for the card.
        const DebtPayFn pay = card->state()->payFn();
        auto result = std::make_shared<std::optional<bool>>();
        // The coroutine gets the function and the result as parameters, since these are copied
        // into its frame and live as long as it does. Captures would live in the lambda object
        // instead and could be gone when it resumes.
        auto run = [](DebtPayFn fn, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            auto call = fn(5011, 95000);
            *out = co_await std::move(call);
        };
        async::detach(run(pay, result), QStringLiteral("test pay"));
        QVERIFY(support::spinUntil([&] { return count("POST", "/debts/5011/payments") == 1; }));
        h.root.pop();
        // Popping alone is not enough: the gate is opened only after the card has really been
        // deleted, which is the case to be tested.
        QVERIFY(support::spinUntil([&] { return !h.root.findChild<CustomerDetailPage*>(); }));
        *open = true;
        QVERIFY(support::spinUntil([&] { return result->has_value(); }));
        // The payment itself succeeded, so the caller is told true and the version grows even
        // though no card is left to show it.
        QCOMPARE(**result, true);
        QCOMPARE(Session::dataVersion(), version + 1);
        QCOMPARE(h.toastTitle(), i18n::t("toastPaymentSaved"));
        // Nothing reloaded for the gone card, nothing left on screen.
        QCOMPARE(count("GET", "/customers/106"), 1);
        QCOMPARE(h.root.depth(), 1);
        QVERIFY(!h.root.findChild<CustomerDetailPage*>());
    }
};

QTEST_MAIN(TstCustomerCard)
#include "tst_customer_card.moc"
