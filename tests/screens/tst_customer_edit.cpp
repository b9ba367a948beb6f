// The customer card's edit form and deletion end to end against the stand-in
// service's demo shop: the form filled from the answer, the save body for each
// change, the phone check, each refusal's notice, a customer still waiting in
// the outbox, and deleting (asked, refused, accepted) from a page and from
// the desk's side panel, with answers arriving after the card has gone.
#include "core/api.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/offline.h"
#include "core/session.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customer_edit_form.h"
#include "screens/customers/reminder_modes.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"

#include "support/card_host.h"
#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using support::CardHost;
using EditCardMode = CustomerDetailPage::Mode;

// Customer 7 as GET /customers/7 answers it.
Json editCustomer(Json fields) {
    // A full answer with harmless defaults: no limit, not blocked, no debts. A test passes just
    // the keys it cares about.
    Json d = {{"id", 7},          {"name", "Laziz Karimov"}, {"phone", "+998901234567"}, {"balance", 0},
              {"language", "uz"}, {"reminder_mode", "soft"}, {"credit_limit", 0},         {"is_blocked", false},
              {"debts", Json::array()}};
    // Keys in fields replace the defaults and new ones are added, so {"credit_limit", 250000}
    // turns the 0 above into 250000 and leaves the rest alone. With no fields the loop does
    // nothing.
    for (auto it = fields.begin(); it != fields.end(); ++it) d[it.key()] = it.value();
    return d;
}

// Looks the form up again at each call and gives null while none is shown. Tests use it after an
// action instead of an older pointer, because the form may have been replaced by then.
CustomerEditForm* formOf(CardHost& h) { return h.shown<CustomerEditForm>(); }

// Goes through key events rather than setText(), so the field's own handling of typed input runs
// as it would for a user. The old text is selected first so that one Backspace clears it; an empty
// text stops there and leaves the field empty.
void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
}

// Finds a dialog button by object name. It is null until the dialog is up, which lets the tests
// use it both as a wait condition and as proof that no question was asked.
QPushButton* dialogButton(CardHost& h, const char* name) { return h.shown<QPushButton>(name); }

} // namespace

// Qt Test calls init() and cleanup() around each data row, so a row gets its own service and
// sign-in. The tests compare absolute request counts (one PATCH, two GETs) and depend on that
// fresh start. Answers a test sets on the stub must be in place before the action that asks for
// them.
class TstCustomerEdit : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // Gives the newest matching request's body, or a null Json when nothing was sent, so a missing
    // request shows up as a failed comparison instead of a read past an empty list.
    Json lastBody(const char* method, const std::string& path) const {
        const auto reqs = stub->requestsTo(method, path);
        return reqs.empty() ? Json() : reqs.back().json();
    }
    // The card loaded and switched to the edit form.
    CustomerEditForm* openForm(CardHost& h, CustomerDetailPage* card) {
        // Returns null if the card never loaded or the form never came. The checks are left to the
        // caller's QVERIFY, since that macro returns from the function it stands in and would not
        // stop the test from here.
        if (!support::cardLoaded(card)) return nullptr;
        card->_toggleEdit();
        support::spinUntil([&] { return formOf(h) != nullptr; });
        return formOf(h);
    }

private slots:
    void init() {
        // The order matters: old state is cleared first, then the service starts, and signing in
        // needs that service running. If a QVERIFY fails here, Qt Test does not run the test
        // function.
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
    }
    void cleanup() {
        stopService(150);
    }

    // --- the form ------------------------------------------------------------------------------

    void formFilling_data() {
        // Limits are doubles so that a row can carry a fraction. selectedTab is an index into
        // languageChoices(), not a language code.
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("limitText");
        QTest::addColumn<int>("selectedTab");  // -1: none
        QTest::newRow("limit grouped") << 250000.0 << "uz" << false << 0.0 << "250 000" << 0;
        // A limit of 0 means none, so the field is expected empty rather than showing "0".
        QTest::newRow("no limit") << 0.0 << "ru" << false << 0.0 << "" << 1;
        // 1500000.4 must come out as "1 500 000", without its fraction. uz_cyrl is a language the
        // customer may have but neither of the two tabs offers, so the expected index stays -1.
        QTest::newRow("Cyrillic Uzbek, blocked, owes") << 1500000.4 << "uz_cyrl" << true << 120000.0 << "1 500 000" << -1;
    }
    void formFilling() {
        QFETCH(double, limit);
        QFETCH(QString, language);
        QFETCH(bool, blocked);
        QFETCH(double, balance);
        QFETCH(QString, limitText);
        QFETCH(int, selectedTab);
        // Set before the card opens, because opening fetches the customer. The mode is "medium"
        // and not the helper's "soft", so the later check shows that the form took it from this
        // answer.
        stub->onJson("GET", "/customers/7",
                     editCustomer({{"credit_limit", limit}, {"language", language.toStdString()}, {"is_blocked", blocked},
                                   {"balance", balance}, {"reminder_mode", "medium"}}));
        CardHost h(390);
        CustomerEditForm* f = openForm(h, h.open(7));
        QVERIFY(f);
        QCOMPARE(f->nameField()->edit()->text(), QStringLiteral("Laziz Karimov"));
        QCOMPARE(f->phoneField()->text(), QStringLiteral("+998 90 123 45 67"));
        QCOMPARE(f->limitField()->text(), limitText);
        QVERIFY(f->limitGlow());
        const QList<QPair<QString, QString>> tabs = CustomerEditForm::languageChoices();
        QCOMPARE(tabs.size(), 2);
        // Stays -1 when the tabs' value matches no choice, which is what the uz_cyrl row expects.
        int selected = -1;
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs[i].first == f->languageTabs()->value()) selected = i;
        QCOMPARE(selected, selectedTab);
        // Gathers each selected mode instead of stopping at the first, so two buttons lit at once
        // would fail as well.
        QStringList modes;
        for (ModeButton* b : f->modeGrid()->buttons())
            if (b->selected()) modes << b->key();
        QCOMPARE(modes, QStringList{"medium"});
        QCOMPARE(f->blockSwitch()->isOn(), blocked);
        QCOMPARE(f->blockCard()->property("blocked").toBool(), blocked);
        // The debts line is created just for a positive balance; otherwise its pointer is null, so
        // it must not be read without this test.
        if (balance > 0) QCOMPARE(f->openDebtsLine()->text(), i18n::t("hasOpenDebts") + " (" + i18n::fmt(balance) + ")");
        else QVERIFY(!f->openDebtsLine());
        QCOMPARE(f->deleteButton()->kind(), DsButtonKind::danger);
    }

    // Steps are "verb:argument" strings played in order by saveBody(). Bodies are compared as
    // text, so key order counts as well as values, and is_blocked goes out as 0 or 1 although the
    // answer carries true or false.
    void saveBody_data() {
        QTest::addColumn<QString>("language");  // what the customer has
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("body");
        // With nothing changed the save still sends the whole form, not a list of differences.
        QTest::newRow("unchanged") << "uz" << QStringList{}
                                   << R"({"name":"Laziz Karimov","phone":"+998901234567","language":"uz","reminder_mode":"soft","credit_limit":250000,"is_blocked":0})";
        // No tab is selected for uz_cyrl, yet saving must not switch the customer to one of the
        // offered languages: the loaded value goes back as it came.
        QTest::newRow("Cyrillic Uzbek sent back") << "uz_cyrl" << QStringList{}
                                                  << R"({"name":"Laziz Karimov","phone":"+998901234567","language":"uz_cyrl","reminder_mode":"soft","credit_limit":250000,"is_blocked":0})";
        // Blanks around the name are dropped, the nine typed digits 935554400 gain the +998
        // prefix, and an emptied limit is sent as the number 0, not as null or a missing key.
        QTest::newRow("trimmed name, new phone, empty limit")
            << "uz" << QStringList{"name:  Laziz aka  ", "phone:935554400", "limit:"}
            << R"({"name":"Laziz aka","phone":"+998935554400","language":"uz","reminder_mode":"soft","credit_limit":0,"is_blocked":0})";
        // Tab 1 is Russian, so picking it replaces the uz_cyrl the customer came with.
        QTest::newRow("Russian, call mode, new limit")
            << "uz_cyrl" << QStringList{"lang:1", "mode:call", "limit:1200000"}
            << R"({"name":"Laziz Karimov","phone":"+998901234567","language":"ru","reminder_mode":"call","credit_limit":1200000,"is_blocked":0})";
        QTest::newRow("blocked by a tap on the card") << "uz" << QStringList{"card"}
                                                      << R"({"name":"Laziz Karimov","phone":"+998901234567","language":"uz","reminder_mode":"soft","credit_limit":250000,"is_blocked":1})";
        // The switch and the card around it flip one shared state: off, on by the switch, off by
        // the card, hence 0. Two separate states would leave a 1 here.
        QTest::newRow("switch on, card off again") << "uz" << QStringList{"switch", "card"}
                                                   << R"({"name":"Laziz Karimov","phone":"+998901234567","language":"uz","reminder_mode":"soft","credit_limit":250000,"is_blocked":0})";
        QTest::newRow("switch on") << "uz" << QStringList{"switch"}
                                   << R"({"name":"Laziz Karimov","phone":"+998901234567","language":"uz","reminder_mode":"soft","credit_limit":250000,"is_blocked":1})";
    }
    void saveBody() {
        QFETCH(QString, language);
        QFETCH(QStringList, steps);
        QFETCH(QString, body);
        const Json customer = editCustomer({{"credit_limit", 250000}, {"language", language.toStdString()}});
        stub->onJson("GET", "/customers/7", customer);
        // The save and the reload both answer with the customer as first loaded, so a name typed
        // in a step can reach the notice just from the form.
        stub->onJson("PATCH", "/customers/7", customer);
        CardHost h(390);
        CustomerDetailPage* card = h.open(7);
        CustomerEditForm* f = openForm(h, card);
        QVERIFY(f);
        QString typedName = QStringLiteral("Laziz Karimov");
        for (const QString& step : steps) {
            // Asked for again at each step, since the step before may have led to a new form.
            f = formOf(h);
            // Takes what follows the first colon with its blanks kept, so "name:  Laziz aka  "
            // really types them. "limit:" gives an empty text, which retype() turns into clearing
            // the field.
            const QString arg = step.section(':', 1);
            if (step.startsWith("name:")) {
                retype(f->nameField()->edit(), arg);
                typedName = arg;
            } else if (step.startsWith("phone:")) {
                retype(f->phoneField()->edit(), arg);
            } else if (step.startsWith("limit:")) {
                retype(f->limitField()->edit(), arg);
            } else if (step.startsWith("lang:")) {
                QTest::mouseClick(f->languageTabs(), Qt::LeftButton, {},
                                  f->languageTabs()->tabRects()[arg.toInt()].center().toPoint());
            } else if (step.startsWith("mode:")) {
                for (ModeButton* b : f->modeGrid()->buttons())
                    if (b->key() == arg) QTest::mouseClick(b, Qt::LeftButton);
                // The selection is waited for, on whichever form is shown by then, so that the
                // next step or the save does not run ahead of it.
                QVERIFY(support::spinUntil([&] {
                    for (ModeButton* b : formOf(h)->modeGrid()->buttons())
                        if (b->key() == arg && b->selected()) return true;
                    return false;
                }));
            } else if (step == "switch") {
                QTest::mouseClick(f->blockSwitch(), Qt::LeftButton);
            } else if (step == "card") {
                QTest::mouseClick(f->blockCard(), Qt::LeftButton, {}, QPoint(24, f->blockCard()->height() / 2));
            }
        }
        // Read before the tap, so that the rise checked at the end belongs to this save.
        const int version = Session::dataVersion();
        formOf(h)->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return count("PATCH", "/customers/7") == 1; }));
        QCOMPARE(QString::fromStdString(lastBody("PATCH", "/customers/7").dump()), body);
        // Accepted: the notice names the customer, the data version rises and the reload returns to view.
        QVERIFY(support::spinUntil([&] { return count("GET", "/customers/7") == 2 && card->mode() == EditCardMode::view; }));
        QCOMPARE(h.toastTitle(), i18n::t("saved"));
        // The trimmed typed name is expected: "Laziz aka" in the renaming row, though the
        // service's answer still says "Laziz Karimov".
        QCOMPARE(h.toastText(), typedName.trimmed());
        // Exactly one step up: a save that raised the version twice would fail too.
        QCOMPARE(Session::dataVersion(), version + 1);
        QVERIFY(!card->state()->savingEdit());
    }

    // A name of blanks is no name: the form says so, Save is off, and nothing goes out.
    void blankNameIsNotSent() {
        stub->onJson("GET", "/customers/7", editCustomer({}));
        stub->onJson("PATCH", "/customers/7", editCustomer({}));
        CardHost h(390);
        CustomerDetailPage* card = h.open(7);
        CustomerEditForm* f = openForm(h, card);
        QVERIFY(f);
        // Looked up by object name each time. The label may not exist before it is first needed,
        // so the check below accepts both a missing and a hidden one.
        auto required = [&] { return formOf(h)->findChild<QLabel*>(QStringLiteral("ce-name-required")); };
        QVERIFY(!required() || !required()->isVisibleTo(formOf(h)));
        QVERIFY(f->saveButton()->tapEnabled());
        // Three blanks are not an empty string, so this fails if the name is tested without
        // trimming.
        retype(f->nameField()->edit(), QStringLiteral("   "));
        QVERIFY(required() && required()->isVisibleTo(f));
        QCOMPARE(required()->text(), i18n::t("customerNameRequired"));
        QVERIFY(!f->saveButton()->tapEnabled());
        // Three ways to save are tried: a real click, the button's tap(), and the card's
        // _saveEdit() directly. The last goes past the disabled button, so the card has to refuse
        // a blank name by itself.
        QTest::mouseClick(f->saveButton(), Qt::LeftButton);
        f->saveButton()->tap();
        support::await(card->_saveEdit());
        // Something that must not happen cannot be waited for, so a fixed pause gives a wrongly
        // sent request time to arrive before the count is read.
        support::spinFor(100);
        QCOMPARE(count("PATCH", "/customers/7"), 0);
        QCOMPARE(h.toastTitle(), i18n::t("customerNameRequired"));
        QCOMPARE(card->mode(), EditCardMode::edit);
        // A name again: the line goes and Save sends it.
        retype(formOf(h)->nameField()->edit(), QStringLiteral("Laziz"));
        QVERIFY(!required()->isVisibleTo(formOf(h)));
        QVERIFY(formOf(h)->saveButton()->tapEnabled());
        formOf(h)->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return count("PATCH", "/customers/7") == 1; }));
        QCOMPARE(lastBody("PATCH", "/customers/7")["name"], Json("Laziz"));
    }

    // The customers come from the demo shop's own data. "-" is a marker apart from the empty text,
    // because an empty text is itself a case: the field cleared by the user.
    void phoneChecked_data() {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("phone");  // typed over the filled one; "-": left as loaded
        QTest::newRow("emptied") << 101 << "";
        // Five digits of the nine that follow +998: there is text in the field, but no complete
        // number.
        QTest::newRow("half typed") << 101 << "90123";
        QTest::newRow("customer without a phone") << 105 << "-";
    }
    void phoneChecked() {
        QFETCH(int, customer);
        QFETCH(QString, phone);
        CardHost h(390);
        CustomerDetailPage* card = h.open(customer);
        CustomerEditForm* f = openForm(h, card);
        QVERIFY(f);
        if (phone != "-") retype(f->phoneField()->edit(), phone);
        // A second, valid edit, made so that the end of the test can show it survived the refusal.
        retype(f->nameField()->edit(), QStringLiteral("Yangi ism"));
        f->saveButton()->tap();
        support::spinFor(200);
        QCOMPARE(h.toastTitle(), i18n::t("phoneRequired"));
        // No request at all: the phone is checked before anything is sent, so the notice comes
        // from the app and not from the service.
        QCOMPARE(count("PATCH", "/customers/" + std::to_string(customer)), 0);
        QCOMPARE(card->mode(), EditCardMode::edit);
        QCOMPARE(formOf(h)->nameField()->edit()->text(), QStringLiteral("Yangi ism"));
    }

    // "answer" picks how the save fails and "second" is the notice's text under its title. "*"
    // accepts any text that is not empty.
    void saveRefusals_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("second");
        // No canned reply is set for this row: the demo shop itself finds the number in use, and
        // the notice names the customer who has it.
        QTest::newRow("phone taken") << "taken" << i18n::t("phoneTaken") << "Gulnora Yusupova";
        QTest::newRow("phone required") << "required" << i18n::t("phoneRequired") << "";
        // The service's own message, "Baza ishlamayapti", is not expected in the notice after a
        // failed save. A failed delete differs: remove() expects the service's message there.
        QTest::newRow("other refusal") << "server" << i18n::t("error") << "";
        QTest::newRow("no connection") << "offline" << i18n::t("error") << "*";
    }
    void saveRefusals() {
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, second);
        if (answer == "required")
            stub->onJson("PATCH", "/customers/101", {{"error", "phone_required"}, {"message", "Telefon raqami kerak"}}, 422);
        if (answer == "server")
            stub->onJson("PATCH", "/customers/101", {{"error", "server"}, {"message", "Baza ishlamayapti"}}, 500);
        CardHost h(390);
        CustomerDetailPage* card = h.open(101);
        CustomerEditForm* f = openForm(h, card);
        QVERIFY(f);
        // Gulnora Yusupova's number.
        if (answer == "taken") retype(f->phoneField()->edit(), QStringLiteral("935554411"));
        retype(f->nameField()->edit(), QStringLiteral("Dilshod aka"));
        // Moved away after the card has loaded, so the load succeeds and the save is what meets
        // the dead address.
        if (answer == "offline") Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        f->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return !h.toastTitle().isEmpty(); }));
        QCOMPARE(h.toastTitle(), title);
        if (second == "*") QVERIFY(!h.toastText().isEmpty());
        else QCOMPARE(h.toastText(), second);
        // The offline save goes to the other address, so the stub has nothing to count in that
        // row.
        if (answer != "offline") QCOMPARE(count("PATCH", "/customers/101"), 1);
        // The form keeps its values and Save is free again.
        QCOMPARE(card->mode(), EditCardMode::edit);
        QVERIFY(!card->state()->savingEdit());
        QCOMPARE(formOf(h)->nameField()->edit()->text(), QStringLiteral("Dilshod aka"));
        QVERIFY(formOf(h)->saveButton()->tapEnabled());
        // Still the one GET from opening: a refused save must not reload the card, as that would
        // put the stored values over the typed ones.
        QCOMPARE(count("GET", "/customers/101"), 1);
    }

    void customerNotSentYet() {
        // Made offline and still in the outbox: its id is the outbox's temporary one.
        CardHost h(390);
        // Automatic loading is off because the service knows no customer -3; the detail is handed
        // to the card directly below.
        auto* card = new CustomerDetailPage(-3, false, {.autoLoad = false});
        h.root.pushRoute(card);
        card->applyDetail(CustomerDetail(editCustomer({{"id", -3}, {"name", "Umid Saidov"}})));
        card->_toggleEdit();
        QVERIFY(support::spinUntil([&] { return formOf(h); }));
        const QString title = i18n::tx(QStringLiteral("Mijoz hali yuborilmagan"), QStringLiteral("Клиент ещё не отправлен"));
        formOf(h)->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == title; }));
        QCOMPARE(h.toastText(), offline::needInternetText());
        QVERIFY(!card->state()->savingEdit());
        // Save and delete give the same title here. Without clearing, the notice left by the save
        // would satisfy the next wait at once and the delete would go unchecked.
        h.clearToasts();
        formOf(h)->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == title; }));
        // No question asked, nothing sent.
        QVERIFY(!dialogButton(h, "dialogOk"));
        QVERIFY(!card->state()->deleting());
        support::spinFor(100);
        // Looks through the requests to any path, not just /customers/-3, so a change sent under
        // some other id is caught too. The path is printed on failure.
        for (const auto& r : stub->requests()) QVERIFY2(r.method != "PATCH" && r.method != "DELETE", r.path.c_str());
    }

    // --- deleting ------------------------------------------------------------------------------

    void remove_data() {
        // The same deletion is tried on a card pushed as a page and on one embedded in a host,
        // since they end differently. Customer 104 can be deleted, 101 is refused for open debts
        // by the demo shop, and 109 gets a canned failure in remove().
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");  // empty: no notice
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("gone");      // the customer was deleted
        QTest::newRow("page, confirmed") << false << 104 << true << i18n::t("toastCustomerDeleted") << "Malika Karimova" << true;
        QTest::newRow("page, cancelled") << false << 104 << false << "" << "" << false;
        QTest::newRow("page, still owes") << false << 101 << true << i18n::t("hasOpenDebts") << "" << false;
        QTest::newRow("page, other failure") << false << 109 << true << i18n::t("error") << "Server javob bermadi" << false;
        QTest::newRow("embedded, confirmed") << true << 104 << true << i18n::t("toastCustomerDeleted") << "Malika Karimova" << true;
        QTest::newRow("embedded, still owes") << true << 101 << true << i18n::t("hasOpenDebts") << "" << false;
        QTest::newRow("embedded, cancelled") << true << 109 << false << "" << "" << false;
    }
    void remove() {
        QFETCH(bool, embedded);
        QFETCH(int, customer);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, second);
        QFETCH(bool, gone);
        if (customer == 109)
            stub->onJson("DELETE", "/customers/109", {{"error", "server"}, {"message", "Server javob bermadi"}}, 500);
        CardHost h(390);
        CustomerDetailPage* card = embedded ? h.embed(customer) : h.open(customer);
        // Turns null when the card is destroyed. A deleted page card goes away during this test,
        // so the later checks go through this pointer and not through card.
        QPointer<CustomerDetailPage> alive(card);
        CustomerEditForm* f = openForm(h, card);
        QVERIFY(f);
        // Taken with the card already open: a page card counts in the depth, so closing it must
        // give depth - 1.
        const int depth = h.root.depth();
        const int version = Session::dataVersion();
        f->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return dialogButton(h, "dialogOk"); }));
        QCOMPARE(h.shown<QLabel>("dialogTitle")->text(), i18n::t("customerDeleteConfirm"));
        QCOMPARE(dialogButton(h, "dialogOk")->text(), i18n::t("delete"));
        dialogButton(h, confirm ? "dialogOk" : "dialogCancel")->click();
        const std::string path = "/customers/" + std::to_string(customer);
        // Waits for the request and the notice together, since the notice follows the answer. A
        // cancelled question produces neither, so that case gets a fixed pause.
        if (confirm) QVERIFY(support::spinUntil([&] { return count("DELETE", path) == 1 && !h.toastTitle().isEmpty(); }));
        else support::spinFor(300);
        QCOMPARE(count("DELETE", path), confirm ? 1 : 0);
        QCOMPARE(h.toastTitle(), title);
        QCOMPARE(h.toastText(), second);
        QCOMPARE(Session::dataVersion(), version + (gone ? 1 : 0));
        // A page card goes back to where it came from; an embedded one stays for its tab to be rebuilt.
        QVERIFY(support::spinUntil([&] { return h.root.depth() == ((gone && !embedded) ? depth - 1 : depth); }));
        if (gone && embedded) {
            QVERIFY(alive);
            // After success the embedded card keeps its deleting state, while a refusal or a
            // cancel, checked below, must clear it so that the user can try again.
            QVERIFY(alive->state()->deleting());
        } else if (gone) {
            // The card may outlive the change of depth for a moment, so its destruction is waited
            // for separately.
            QVERIFY(support::spinUntil([&] { return !alive; }));
        } else {
            // Must come first: it leaves the test if the card is gone, before the lines below
            // reach through the pointer.
            QVERIFY(alive);
            QVERIFY(!alive->state()->deleting());
            QCOMPARE(alive->mode(), EditCardMode::edit);
            QVERIFY(formOf(h)->deleteButton()->tapEnabled());
        }
    }

    // The question names a customer, not a product (the product card asks its own), in every language.
    void deleteQuestion_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("question");
        // The questions are written out here, while remove() compares with i18n::t() and so would
        // not notice a wrong wording.
        QTest::newRow("uz") << "uz" << QString::fromUtf8("Mijoz o'chirilsinmi?");
        QTest::newRow("uz_cyrl") << "uz_cyrl" << QString::fromUtf8("Мижоз ўчирилсинми?");
        QTest::newRow("ru") << "ru" << QString::fromUtf8("Удалить клиента?");
    }
    void deleteQuestion() {
        QFETCH(QString, lang);
        QFETCH(QString, question);
        // Set before the card is built, so that its texts and the dialog's are made in this
        // language.
        I18n::setLang(lang);
        CardHost h(390);
        CustomerEditForm* f = openForm(h, h.open(104));
        QVERIFY(f);
        f->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return dialogButton(h, "dialogCancel"); }));
        QCOMPARE(h.shown<QLabel>("dialogTitle")->text(), question);
        dialogButton(h, "dialogCancel")->click();
        support::spinFor(100);
        QCOMPARE(count("DELETE", "/customers/104"), 0);
        I18n::setLang(QStringLiteral("uz"));
    }

    void answersAfterTheCardClosed() {
        // Shared, because the reply handlers keep their own copies and may outlast this function;
        // atomic, because they read it while the test writes it.
        auto release = std::make_shared<std::atomic<bool>>(false);
        // Builds a handler that holds its reply until the test lets go, which leaves time to close
        // the card in between.
        auto held = [release](Json answer, int status) {
            return [release, answer, status](const support::RecordedRequest&) {
                // Gives up after 400 waits of 10 ms, about 4 seconds, so a test that fails before
                // releasing does not hold the service for good.
                for (int i = 0; i < 400 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return support::StubReply::json(answer, status);
            };
        };
        stub->on("PATCH", "/customers/104", held({{"error", "phone_taken"}, {"message", "Band"}}, 409));
        stub->on("DELETE", "/customers/104", held({{"ok", true}}, 200));
        CardHost h(390);
        // A refused save whose card has gone shows nothing.
        CustomerDetailPage* card = h.open(104);
        CustomerEditForm* f = openForm(h, card);
        QVERIFY(f);
        f->saveButton()->tap();
        // The card is closed once the request has reached the service, so what is tested is a late
        // answer and not a save that never left.
        QVERIFY(support::spinUntil([&] { return count("PATCH", "/customers/104") == 1; }));
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1; }));
        *release = true;
        // Time for the released refusal to arrive and, if handled wrongly, to show its notice.
        support::spinFor(400);
        QVERIFY2(h.toastTitle().isEmpty(), qPrintable(h.toastTitle() + " | " + h.toastText()));
        // A delete that went through is told and counted even so.
        *release = false;
        card = h.open(104);
        f = openForm(h, card);
        QVERIFY(f);
        f->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return dialogButton(h, "dialogOk"); }));
        dialogButton(h, "dialogOk")->click();
        QVERIFY(support::spinUntil([&] { return count("DELETE", "/customers/104") == 1; }));
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1; }));
        // Read while the reply is still held, so the rise of one below can come just from the late
        // answer.
        const int version = Session::dataVersion();
        *release = true;
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == i18n::t("toastCustomerDeleted"); }));
        // The name still has to be known although the card that held it has been closed.
        QCOMPARE(h.toastText(), QStringLiteral("Malika Karimova"));
        QCOMPARE(Session::dataVersion(), version + 1);
        // The late success must not go back once more: the card's page is already off the stack,
        // and another pop would take away the page beneath it.
        QCOMPARE(h.root.depth(), 1);
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstCustomerEdit)
#include "tst_customer_edit.moc"
