// The customer card's state without its widgets: loading with its failures,
// the debt form, the edit form's save, the deletion and the desk panel's
// payment, and the answers that come too late (after a newer load, after the
// card went).
#include "core/api.h"
#include "core/api_error.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/customers/customer_card_state.h"

#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Mode = CustomerCardState::Mode;

// Customer 7 with one active debt, 51, whose unpaid 300000 equals the balance. loadFillsTheForms
// expects these very values in the edit form, so a change here must be made there too. An empty
// phone gives the customer that phoneForTheDebt starts from.
Json customerJson(const char* name, const char* phone = "+998901234567") {
    return Json{{"id", 7},          {"name", name},         {"phone", phone},
                {"balance", 300000}, {"credit_limit", 1500000}, {"language", "ru"},
                {"reminder_mode", "medium"}, {"is_blocked", 1},
                {"debts", Json::array({Json{{"id", 51}, {"amount", 300000}, {"paid_amount", 0}, {"status", "active"}}})}};
}

// The service answers slowly, so that a test can act while a request is on its way.
support::StubService::Handler slow(Json body, int ms = 200, int status = 200) {
    // Body, delay and status are captured by value, because the handler runs long after slow() has
    // returned.
    return [body, ms, status](const support::RecordedRequest&) {
        // The pause holds the answer back, which leaves a test time to read a busy flag, send a
        // second request or destroy the state.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return support::StubReply::json(body, status);
    };
}

} // namespace

// The state's calls return a task that support::await runs to its end. Awaiting at once gives the
// finished result; keeping the task in a variable first lets a test act between the sending and
// the answer, which is how the late answers below are staged.
class TstCustomerCardState : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // With nothing sent this gives a null Json, so a comparison with an expected body fails
    // instead of reading the back of an empty list.
    Json lastBody(const char* method, const std::string& path) const {
        const auto reqs = stub->requestsTo(method, path);
        return reqs.empty() ? Json() : reqs.back().json();
    }
    // A state with the customer loaded.
    std::unique_ptr<CustomerCardState> loaded(const char* phone = "+998901234567") {
        // The answer stays registered after this load, so a reload later in the test gets the same
        // customer unless the test sets another one.
        stub->onJson("GET", "/customers/7", customerJson("Laziz Karimov", phone));
        auto st = std::make_unique<CustomerCardState>(7);
        support::await(st->load());
        // Forgets the first GET, so that the counts in the tests cover only what they cause: a
        // count of 1 for the customer means one reload.
        stub->clearRequests();
        return st;
    }

private slots:
    // Signing in needs the running service, so the order matters. If a check fails here, Qt Test
    // skips the test function and goes on to the next one.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
    }
    void cleanup() { stopService(150); }

    void loadFillsTheForms() {
        auto st = loaded();
        QVERIFY(st->detail());
        QCOMPARE(st->mode(), Mode::view);
        QCOMPARE(st->editName(), QStringLiteral("Laziz Karimov"));
        // The stored phone and limit are grouped for reading, while saveBody() below must give
        // them back without the spaces.
        QCOMPARE(st->editPhone(), QStringLiteral("+998 90 123 45 67"));
        QCOMPARE(st->editCreditLimit(), QStringLiteral("1 500 000"));
        QCOMPARE(st->language(), QStringLiteral("ru"));
        QCOMPARE(st->reminderMode(), QStringLiteral("medium"));
        QVERIFY(st->blocked());
        // An untouched form has to send what was loaded, or opening and saving the card would
        // change the customer: "1 500 000" goes back as 1500000 and the blocked switch as 1.
        QCOMPARE(st->saveBody(), Json::parse(R"({"name":"Laziz Karimov","phone":"+998901234567","language":"ru",
                                                 "reminder_mode":"medium","credit_limit":1500000,"is_blocked":1})"));
    }

    // Nothing loaded: the failure is the card's error and a retry starts
    // from loading. With the customer shown a failure keeps the card.
    void loadFailures() {
        stub->onJson("GET", "/customers/7", {{"error", "boom"}, {"message", "Ichki xato"}}, 500);
        CustomerCardState st(7);
        support::await(st.load());
        QVERIFY(!st.detail());
        QCOMPARE(api::errorText(st.loadError()), QStringLiteral("Ichki xato"));

        stub->onJson("GET", "/customers/7", customerJson("Laziz Karimov"));
        // The retry is kept and not awaited yet, so the next line sees the error already cleared
        // while the request is still running.
        auto retry = st.retry();
        QVERIFY(!st.loadError());
        support::await(std::move(retry));
        QVERIFY(st.detail());

        // The same failure as at the start of the test, but now a customer is loaded, so neither
        // the detail nor the empty error may change.
        stub->onJson("GET", "/customers/7", {{"error", "boom"}, {"message", "Ichki xato"}}, 500);
        support::await(st.load());
        QVERIFY(st.detail());
        QVERIFY(!st.loadError());
    }

    // A reload after a change answers before an older load: the older answer is dropped.
    void staleAnswerIsDropped() {
        // Atomic because the handler counts while the test's thread polls the value.
        std::atomic<int> calls{0};
        stub->on("GET", "/customers/7", [&calls](const support::RecordedRequest&) {
            // The old value of the counter is 0 for the first request alone. That one answers
            // after 400 ms with the old name, every later one at once with the new name.
            if (calls++ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                return support::StubReply::json(customerJson("Eski ism"));
            }
            return support::StubReply::json(customerJson("Yangi ism"));
        });
        CustomerCardState st(7);
        auto first = st.load();
        // The second load may start only when the first has reached the handler. Otherwise the two
        // could swap places and the older load would get the new name.
        QVERIFY(support::spinUntil([&] { return calls.load() == 1; }));
        support::await(st.load());
        QCOMPARE(st.detail()->s("name"), QStringLiteral("Yangi ism"));
        // Attached after the newer load has finished, so it counts only what the late answer
        // causes. A dropped answer must not even announce a change.
        QSignalSpy changed(&st, &CustomerCardState::changed);
        support::await(std::move(first));
        QCOMPARE(st.detail()->s("name"), QStringLiteral("Yangi ism"));
        QCOMPARE(changed.count(), 0);
    }

    // The state is destroyed with its load still running. There is nothing left to compare
    // afterwards: the test passes when the task ends without using the destroyed state.
    void loadAfterTheCardWent() {
        stub->on("GET", "/customers/7", slow(customerJson("Laziz Karimov")));
        auto st = std::make_unique<CustomerCardState>(7);
        auto load = st->load();
        // Makes sure the request is really out before the state goes; otherwise the test could end
        // the load before it began.
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/7") == 1; }));
        st.reset();
        support::await(std::move(load));
    }

    // The debt form refuses what it cannot send before anything goes out.
    void debtFormRefuses_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("error");
        QTest::newRow("no amount") << "" << "" << i18n::t("nameAmountRequired");
        QTest::newRow("zero") << "0" << "" << i18n::t("nameAmountRequired");
        // The first of the two date rows is complete but names a day February does not have, the
        // second lacks its year. The amount is valid in both, so the date alone causes the
        // refusal.
        QTest::newRow("no such day") << "40 000" << "31.02.2027" << i18n::t("dateInvalid");
        QTest::newRow("half a date") << "40 000" << "12.03" << i18n::t("dateInvalid");
    }
    void debtFormRefuses() {
        QFETCH(QString, amount);
        QFETCH(QString, due);
        QFETCH(QString, error);
        auto st = loaded();
        st->startDebt();
        st->setDebtAmount(amount);
        st->setDebtDue(due);
        support::await(st->addDebt());
        QCOMPARE(st->formError(), error);
        QCOMPARE(st->mode(), Mode::debt);
        // The refusal must leave no busy flag behind, or the form could not be sent again after
        // the correction.
        QVERIFY(!st->savingDebt());
        QCOMPARE(count("POST", "/debts"), 0);
        // A new start clears the notice.
        st->cancelDebt();
        st->startDebt();
        QVERIFY(st->formError().isEmpty());
        QCOMPARE(st->debtAmount(), amount);  // what was typed stays
    }

    void debtSavedEmptiesTheForm() {
        auto st = loaded();
        stub->on("POST", "/debts", slow(Json{{"id", 90}, {"amount", 40000}}));
        st->startDebt();
        st->setDebtAmount(QStringLiteral("40 000"));
        st->setDebtNote(QStringLiteral("Guruch"));
        st->setDebtDue(QStringLiteral("12.03.2027"));
        // Only the difference counts, since signing in and earlier tests may have moved the
        // version already.
        const int version = Session::dataVersion();
        auto save = st->addDebt();
        QVERIFY(st->savingDebt());
        // This call comes while the first is still waiting for its answer, so it has to end
        // without a request. The single POST counted below proves it.
        support::await(st->addDebt());  // one at a time
        support::await(std::move(save));
        QCOMPARE(count("POST", "/debts"), 1);
        // The typed texts are turned into what the service takes: "40 000" into the number 40000
        // and 12.03.2027 into 2027-03-12.
        QCOMPARE(lastBody("POST", "/debts"),
                 (Json{{"customer_id", 7}, {"amount", 40000}, {"note", "Guruch"}, {"due_date", "2027-03-12"}}));
        QVERIFY(!st->savingDebt());
        QCOMPARE(st->mode(), Mode::view);
        QVERIFY(st->debtAmount().isEmpty() && st->debtNote().isEmpty() && st->debtDue().isEmpty());
        QCOMPARE(Session::dataVersion(), version + 1);
        QCOMPARE(count("GET", "/customers/7"), 1);  // reloaded
    }

    // A customer without a phone: the form asks for one before Save, and a
    // refusal for a missing phone asks for it too.
    void phoneForTheDebt() {
        auto st = loaded("");
        // Save turns from forbidden to allowed once, when the phone is filled in, so exactly one
        // signal is expected.
        QSignalSpy allowed(st.get(), &CustomerCardState::saveAllowedChanged);
        st->startDebt();
        QVERIFY(st->phoneFieldShown());
        QVERIFY(!st->saveAllowed());
        st->setDebtPhone(QStringLiteral("90 123 45 67"));
        QCOMPARE(allowed.count(), 1);
        QVERIFY(st->saveAllowed());

        auto withPhone = loaded();
        // This customer has a phone, so the field starts hidden and only the service's refusal
        // code brings it up.
        stub->onJson("POST", "/debts", {{"error", "customer_phone_required"}, {"message", "Telefon kerak"}}, 422);
        withPhone->startDebt();
        QVERIFY(!withPhone->phoneFieldShown());
        withPhone->setDebtAmount(QStringLiteral("5 000"));
        support::await(withPhone->addDebt());
        QVERIFY(withPhone->phoneNeeded());
        QVERIFY(withPhone->phoneFieldShown());
        QVERIFY(!withPhone->savingDebt());
        QCOMPARE(withPhone->mode(), Mode::debt);
        QCOMPARE(withPhone->debtAmount(), QStringLiteral("5 000"));
    }

    void debtAnswerAfterTheCardWent() {
        auto st = loaded();
        stub->on("POST", "/debts", slow(Json{{"id", 90}, {"amount", 5000}}));
        st->startDebt();
        st->setDebtAmount(QStringLiteral("5 000"));
        auto save = st->addDebt();
        // Without this wait the state could go before the debt was sent, and the test would not
        // cover a late answer.
        QVERIFY(support::spinUntil([&] { return count("POST", "/debts") == 1; }));
        st.reset();
        support::await(std::move(save));
        // A stray reload would need a moment to reach the service, so the count is taken only
        // after a pause.
        support::spinFor(100);
        QCOMPARE(count("GET", "/customers/7"), 0);
    }

    void saveEdit_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("saved") << 200 << true;
        QTest::newRow("refused") << 409 << false;
    }
    void saveEdit() {
        QFETCH(int, status);
        QFETCH(bool, reloads);
        auto st = loaded();
        stub->on("PATCH", "/customers/7", slow(status == 200 ? customerJson("Laziz aka") : Json{{"error", "phone_taken"}}, 150, status));
        st->toggleEdit();
        QCOMPARE(st->mode(), Mode::edit);
        // Typed input is cleaned on the way out: the name loses its outer spaces, 93 555 44 00
        // gains the country code and becomes +998935554400, and an emptied credit limit is sent as
        // 0.
        st->setEditName(QStringLiteral("  Laziz aka "));
        st->setEditPhone(QStringLiteral("93 555 44 00"));
        st->setEditCreditLimit(QString());
        st->setLanguage(QStringLiteral("uz"));
        st->setReminderMode(QStringLiteral("call"));
        st->setBlocked(false);
        auto save = st->saveEdit();
        QVERIFY(st->savingEdit());
        support::await(std::move(save));
        QVERIFY(!st->savingEdit());
        QCOMPARE(lastBody("PATCH", "/customers/7"), Json::parse(R"({"name":"Laziz aka","phone":"+998935554400","language":"uz",
                                                                     "reminder_mode":"call","credit_limit":0,"is_blocked":0})"));
        // Only an accepted save fetches the customer again; after the 409 there is nothing new to
        // fetch.
        QCOMPARE(count("GET", "/customers/7"), reloads ? 1 : 0);
    }

    // A blank name or a short phone is refused before anything is sent.
    void saveEditRefusesBeforeSending() {
        auto st = loaded();
        st->toggleEdit();
        // The loaded phone is still valid here, so the blank name is the only reason to refuse.
        // The second try has a good name and a short phone, which separates the two checks.
        st->setEditName(QStringLiteral("   "));
        support::await(st->saveEdit());
        st->setEditName(QStringLiteral("Laziz"));
        st->setEditPhone(QStringLiteral("90 12"));
        support::await(st->saveEdit());
        QCOMPARE(count("PATCH", "/customers/7"), 0);
        QVERIFY(!st->savingEdit());
    }

    // A popped card (still alive for its closing animation) is told nothing.
    void saveEditAnswerWhenNoLongerShown() {
        auto st = loaded();
        bool shown = true;
        st->setShownCheck([&shown] { return shown; });
        stub->on("PATCH", "/customers/7", slow(customerJson("Laziz Karimov")));
        st->toggleEdit();
        auto save = st->saveEdit();
        // Changed only after the save has started, so the PATCH still goes out and just the reload
        // after its answer is left out.
        shown = false;
        support::await(std::move(save));
        QCOMPARE(count("PATCH", "/customers/7"), 1);
        QCOMPARE(count("GET", "/customers/7"), 0);
    }

    void remove_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("counted");
        QTest::newRow("deleted") << 200 << true << true << true;
        // remove() returns whether the caller should close the card. A card popped meanwhile must
        // not be closed again, yet the deletion still moves the data version.
        QTest::newRow("deleted, card popped meanwhile") << 200 << false << false << true;
        QTest::newRow("refused") << 409 << true << false << false;
    }
    void remove() {
        QFETCH(int, status);
        QFETCH(bool, shown);
        QFETCH(bool, closes);
        QFETCH(bool, counted);
        auto st = loaded();
        bool isShown = true;
        st->setShownCheck([&isShown] { return isShown; });
        stub->on("DELETE", "/customers/7",
                 slow(status == 200 ? Json{{"ok", true}} : Json{{"error", "has_open_debts"}}, 150, status));
        const int version = Session::dataVersion();
        auto removal = st->remove();
        QVERIFY(st->deleting());
        // The card counts as shown when the removal starts and may stop doing so before the
        // answer, 150 ms later.
        isShown = shown;
        QCOMPARE(support::await(std::move(removal)), closes);
        QCOMPARE(Session::dataVersion(), version + (counted ? 1 : 0));
        // A refusal lets the user try again; a deletion keeps the flag.
        QCOMPARE(st->deleting(), status == 200);
    }

    void removeAnswerAfterTheCardWent() {
        auto st = loaded();
        stub->on("DELETE", "/customers/7", slow(Json{{"ok", true}}));
        const int version = Session::dataVersion();
        auto removal = st->remove();
        // The state goes right after the call, without waiting for the request to arrive, and the
        // removal has to finish all the same.
        st.reset();
        QVERIFY(!support::await(std::move(removal)));
        // The deletion happened: it is counted though nobody is left to close.
        QCOMPARE(Session::dataVersion(), version + 1);
    }

    void panelPay_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("paid") << 200;
        QTest::newRow("refused") << 500;
    }
    void panelPay() {
        QFETCH(int, status);
        auto st = loaded();
        stub->on("POST", "/debts/51/payments",
                 slow(status == 200 ? Json{{"id", 51}, {"paid_amount", 100000}} : Json{{"error", "boom"}}, 150, status));
        st->setPayAmount(QStringLiteral("100 000"));
        // The debt and the amount are passed in, so the typed field set above plays no part in the
        // request. It is there to show when it gets emptied.
        auto pay = st->panelPay(51, 100000);
        QVERIFY(st->paying());
        support::await(st->panelPay(51, 100000));  // one at a time
        support::await(std::move(pay));
        QVERIFY(!st->paying());
        QCOMPARE(count("POST", "/debts/51/payments"), 1);
        QCOMPARE(lastBody("POST", "/debts/51/payments"), (Json{{"amount", 100000}}));
        // A refused payment keeps the typed amount for another try.
        QCOMPARE(st->payAmount(), status == 200 ? QString() : QStringLiteral("100 000"));
        QCOMPARE(count("GET", "/customers/7"), status == 200 ? 1 : 0);
    }

    // A payment sent from the card is told and counted after the card went.
    void paymentAfterTheCardWent() {
        auto st = loaded();
        stub->on("POST", "/debts/51/payments", slow(Json{{"id", 51}, {"paid_amount", 1000}}));
        // The function is kept apart from the state, because the payment it starts has to finish
        // after the state is gone.
        const DebtPayFn pay = st->payFn();
        const int version = Session::dataVersion();
        auto paid = pay(51, 1000);
        st.reset();
        QVERIFY(support::await(std::move(paid)));
        QCOMPARE(Session::dataVersion(), version + 1);
        // No card is left to show the result, so the payment moves the data version but fetches
        // nothing.
        QCOMPARE(count("GET", "/customers/7"), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TstCustomerCardState)
#include "tst_customer_card_state.moc"
