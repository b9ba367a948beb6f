// The employee sign-in and the new-shop setup with its terms step, driven
// through the real widgets against the stand-in service.
#include "app/root.h"
#include "core/api.h"
#include "core/async.h"
#include "core/error_log.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/session.h"
#include "screens/login/auth_frame.h"
#include "screens/login/code_step.h"
#include "screens/login/employee_login.h"
#include "screens/login/login_screen.h"
#include "screens/login/otp_boxes.h"
#include "screens/login/setup_view.h"
#include "screens/terms/terms_gate.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"

#include "support/anim_fixture.h"
#include "support/service_fixture.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <mutex>
#include <thread>

namespace {

// The captured messages live outside the class because a Qt message handler is a plain function
// pointer and cannot capture test state. Whoever installs collectLog() clears this list first, or
// messages of an earlier capture would be searched too.
QStringList logged;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& m) { logged << m; }

using support::visibleChild;

// Gives the title of the named banner, or an empty string when visibleChild() finds none. A test
// can therefore wait for a banner with isEmpty() and compare its text without a null check.
QString bannerText(QWidget* root, const QString& name) {
    auto* b = visibleChild<DsBanner>(root, name);
    return b ? b->titleLabel()->text() : QString();
}

// Looks the key up in the language active at the moment of the call. A _data function calls it
// while building its rows, which QtTest does before init() runs for them, so those rows hold text
// of the language active then. Calls in a test body follow a language switched during that test.
QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }

} // namespace

// Each data row gets its own service, session start and default answers from init(). A test then
// overrides the answers it cares about, hosts a real view, sends it keys and clicks, waits for the
// result with spinUntil(), and checks both what the widgets show and what the service recorded.
// The answer lists are shared by the test body and the route handlers. QObject has to stay the
// first base, because moc requires it.
class TstSignin : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::AnimFx> fx;
    // Guards the answer lists between the test body, which replaces them, and the route handlers,
    // which consume them while the service runs.
    std::mutex mu;
    // Answers of the routes the tests change while the service runs, in order of use.
    std::vector<std::pair<int, std::string>> employeeAnswers;
    // One entry is used up per save until a single one is left, and that one then answers every
    // further save. A test of a retry lists its answers in order, such as 428 and then 200.
    std::vector<std::pair<int, std::string>> patchAnswers;
    // Milliseconds the PATCH handler waits before it answers, with 0 for no wait. init() sets it
    // back to 0 so that one slow test does not slow the next.
    int patchDelayMs = 0;

    // Replaces the whole list with one answer, which next() keeps, so every later employee sign-in
    // gets it until this is called again.
    void answerEmployee(int status, const std::string& body) {
        std::lock_guard l(mu);
        employeeAnswers = {{status, body}};
    }
    void answerPatch(std::vector<std::pair<int, std::string>> answers) {
        std::lock_guard l(mu);
        patchAnswers = std::move(answers);
    }
    // Takes the front answer and drops it unless it is the last. With {428, 200} the first call
    // gives 428 and leaves {200}, and every later call gives 200. The caller must hold mu, and the
    // list must not be empty because front() is read unchecked; init() gives both lists one entry.
    static support::StubReply next(std::vector<std::pair<int, std::string>>& list) {
        // A copy, not a reference: the erase below would leave a reference to the front element
        // pointing at a different answer.
        const auto a = list.front();
        if (list.size() > 1) list.erase(list.begin());
        return support::StubReply::text(a.second, a.first, "application/json");
    }

    // Puts the view in a shown window that owns it: adding it to the layout makes it a child of
    // the window, so tests create views with new and do not delete them. Keep the returned pointer
    // for as long as the view is used. The default width of 1200 gives room for the wide layout,
    // and tests of the narrow one pass 390.
    std::unique_ptr<QWidget> host(QWidget* child, int width = 1200) {
        auto w = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(w.get());
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(child);
        w->resize(width, 900);
        w->show();
        // Lets the pending show and layout events run, so that lookups of visible children work as
        // soon as this returns.
        QCoreApplication::processEvents();
        return w;
    }
    // Sends single key presses to the inner line edit instead of setting its text, so the field
    // handles each character as it does when a person types. Spaces may be included: "90 123 45
    // 67" ends up as 901234567.
    static void typePhone(EmployeeLogin_* e, const QString& text) {
        QLineEdit* edit = e->phoneField()->edit();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // The fourth digit sends the sign-in by itself if the phone is already complete. Call
    // typePhone() first to sign in by typing alone; in the other order the button has to be
    // clicked.
    static void typePin(EmployeeLogin_* e, const QString& text) {
        e->pinDots()->field()->setFocus();
        QTest::keyClicks(e->pinDots()->field(), text);
    }
    static QLineEdit* edit(QWidget* root, const char* name) {
        return visibleChild<QLineEdit>(root, QString::fromLatin1(name));
    }

private slots:
    // QtTest calls this before every data row, not just once per test function, so no row sees
    // answers or recorded requests of another. The handlers read the answer lists when a request
    // arrives, not when they are registered, which lets a test change an answer while the app is
    // already running.
    void init() {
        fx = std::make_unique<support::AnimFx>();
        QVERIFY(startService());
        answerEmployee(200, R"({"token":"tok-emp","shop":{"id":1,"name":"Baraka","owner_name":"Akmal","employee":{"id":7,"name":"Dilnoza","permissions":["pos","customers"]}}})");
        answerPatch({{200, R"({"id":2,"name":"Yangi","owner_name":"Aziz"})"}});
        patchDelayMs = 0;
        stub->on("POST", "/auth/employee", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return next(employeeAnswers);
        });
        stub->on("PATCH", "/me", [this](const support::RecordedRequest&) {
            int delay;
            {
                // The delay is copied in a scope of its own so that the lock is released before
                // the sleep. Holding mu while sleeping would block the test whenever it sets an
                // answer. The lock is taken again below to pick the answer, after the wait.
                std::lock_guard l(mu);
                delay = patchDelayMs;
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            std::lock_guard l(mu);
            return next(patchAnswers);
        });
        // Echoes the version sent as both required and accepted, so whichever version a test's
        // terms step shows, accepting it succeeds without a setup of its own.
        stub->on("POST", "/me/terms/accept", [](const support::RecordedRequest& r) {
            return support::StubReply::json({{"required", r.json().value("version", std::string())}, {"accepted", true}});
        });
        // The profile returned when the session reads the shop itself. It names the employee
        // Dilnoza, which shopThatIsNoMapStillSignsIn() relies on to tell that the shop came from
        // this route.
        stub->onJson("GET", "/me", {{"id", 1}, {"name", "Baraka"}, {"owner_name", "Akmal"},
                                    {"employee", {{"id", 7}, {"name", "Dilnoza"}, {"permissions", {"pos"}}}}});
        Session::init();
    }
    // Runs after a failed test as well. A failing check returns from the test at once and skips
    // its last lines, so the message handler is removed here even though the log test also removes
    // it.
    void cleanup() {
        qInstallMessageHandler(nullptr);
        // Loads of a main window still on their way finish before the request core is reset.
        support::spinFor(150);
        stub.reset();
        fx.reset();
    }

    // --- employee ------------------------------------------------------------------------------

    void employeeSignsInByOrderOfTyping_data() {
        // The two rows differ in what sends the request: the last PIN digit when the phone is
        // already there, or the button when the phone is completed last.
        QTest::addColumn<bool>("pinFirst");
        QTest::newRow("phone first: the fourth digit signs in") << false;
        QTest::newRow("PIN first: the button signs in") << true;
    }
    void employeeSignsInByOrderOfTyping() {
        QFETCH(bool, pinFirst);
        auto* e = new EmployeeLogin_([] {});
        auto win = host(e);
        // With nothing typed the button takes no tap and its glow does not run. Both are checked
        // again once the fields are filled, so these lines prove that the typing made the
        // difference.
        QCOMPARE(e->countText(), QStringLiteral("0/4"));
        QVERIFY(!e->enterButton()->tapEnabled());
        QVERIFY(!e->enterGlow()->loop()->enabled());
        if (pinFirst) {
            typePin(e, QStringLiteral("1234"));
            QCOMPARE(e->countText(), QStringLiteral("4/4"));
            QVERIFY(!e->enterButton()->tapEnabled());
            typePhone(e, QStringLiteral("901234567"));
            QCoreApplication::processEvents();
            // Completing the phone last must not send anything. Events are processed first, so a
            // request started by the last digit has had a chance to go out before the list is
            // checked.
            QVERIFY(stub->requestsTo("POST", "/auth/employee").empty());
            QVERIFY(e->enterButton()->tapEnabled());
            QVERIFY(e->enterGlow()->loop()->enabled());  // pulsing once both are complete
            QTest::mouseClick(e->enterButton(), Qt::LeftButton);
        } else {
            typePhone(e, QStringLiteral("901234567"));
            // Enter in the phone field moves on to the PIN.
            QTest::keyClick(e->phoneField()->edit(), Qt::Key_Return);
            QVERIFY(e->pinDots()->field()->hasFocus());
            // The PIN is typed in two halves to read the counter midway, at 2/4. The second half
            // brings the fourth digit, and no click follows, so the request checked below can only
            // come from the typing.
            QTest::keyClicks(e->pinDots()->field(), QStringLiteral("12"));
            QCOMPARE(e->countText(), QStringLiteral("2/4"));
            QTest::keyClicks(e->pinDots()->field(), QStringLiteral("34"));
        }
        QVERIFY(support::spinUntil([] { return Session::authed(); }));
        const auto sent = stub->requestsTo("POST", "/auth/employee");
        QCOMPARE(int(sent.size()), 1);
        // Compares the raw text, so the order of the keys counts as well as their values. The nine
        // typed digits 901234567 go out with the country prefix, as +998901234567.
        QCOMPARE(QString::fromStdString(sent[0].body), QStringLiteral(R"({"phone":"+998901234567","pin":"1234"})"));
        QCOMPARE(*Session::token(), QStringLiteral("tok-emp"));
        QVERIFY(Session::isEmployee());
    }

    void employeeFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        // The prefix of failures without a text of their own. Known codes show their own
        // translated text and leave the service's message aside: the wrong PIN row carries a
        // message, yet expects only t("employeeWrongPin"). An unknown code shows the prefix and
        // the message, as in the "boom" row.
        const QString err = t("error") + QStringLiteral(": ");
        QTest::newRow("wrong PIN") << 401 << R"({"error":"invalid_pin","message":"PIN noto'g'ri"})" << t("employeeWrongPin");
        QTest::newRow("no shop") << 404 << R"({"error":"shop_not_found"})" << t("employeeShopNotFound");
        QTest::newRow("too many") << 429 << R"({"error":"too_many_attempts"})" << t("tooManyAttempts");
        QTest::newRow("PIN conflict") << 409 << R"({"error":"pin_conflict"})" << t("pin_conflict");
        QTest::newRow("branch closed") << 403 << R"({"error":"branch_closed"})" << t("branch_closed");
        // The one known code that adds detail from the answer: the reason follows the translated
        // text after a colon. Without the reason field there would be nothing to tell this row
        // from a plain block.
        QTest::newRow("blocked with a reason") << 403 << R"({"error":"blocked","reason":"To'lov muddati o'tgan"})"
                                               << t("shopBlocked") + QStringLiteral(": To'lov muddati o'tgan");
        QTest::newRow("other code") << 500 << R"({"error":"boom","message":"Server xato"})" << err + "Server xato";
        QTest::newRow("message without code") << 400 << R"({"message":"Telefon noto'g'ri"})"
                                              << err + "Telefon noto'g'ri";
        QTest::newRow("empty token") << 200 << R"({"token":"","shop":{"id":1}})" << err + t("error");
        // Status 0 is not an HTTP status. It tells the test body to stop the service instead of
        // setting an answer, so the body column stays unused.
        QTest::newRow("offline") << 0 << QString() << err + offline::needInternetText();
    }
    void employeeFailures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        if (status == 0) {
            // Nothing listens there any more.
            const QString base = stub->base();
            // The address is read before the service stops and set again afterwards, so the
            // sign-in still asks the place where the service was and finds no one there.
            stub->stop();
            Api::setBaseEndpoint(base);
        } else {
            answerEmployee(status, body.toStdString());
        }
        auto* e = new EmployeeLogin_([] {});
        auto win = host(e);
        typePhone(e, QStringLiteral("90 123 45 67"));
        typePin(e, QStringLiteral("1234"));
        // Both conditions are needed. The form is also not busy before the request starts, and an
        // error text alone would not show that the request has ended.
        QVERIFY(support::spinUntil([&] { return !e->busy() && !e->error().isEmpty(); }, 8000));
        QCOMPARE(e->error(), shown);
        QCOMPARE(bannerText(e, QStringLiteral("employeeError")), shown);
        // The phone stays, the PIN is emptied and can be typed again at once.
        QCOMPARE(e->phoneText_(), QStringLiteral("901234567"));
        QCOMPARE(e->pin(), QString());
        QCOMPARE(e->pinDots()->text(), QString());
        // Whether the field holds the focus can depend on the window system, so both outcomes are
        // accepted. The first cell is the current one when the field has focus and an empty one
        // otherwise; it must not still show a typed digit.
        QCOMPARE(e->pinDots()->cellAt(0), e->pinDots()->field()->hasFocus() ? OtpBoxes::Cell::Current : OtpBoxes::Cell::Empty);
        QCOMPARE(e->countText(), QStringLiteral("0/4"));
        QVERIFY(!e->enterButton()->loading());
        QVERIFY(!Session::authed());
    }

    void shopThatIsNoMapStillSignsIn() {
        answerEmployee(200, R"({"token":"tok-emp","shop":"Baraka"})");
        auto* e = new EmployeeLogin_([] {});
        auto win = host(e);
        typePhone(e, QStringLiteral("901234567"));
        typePin(e, QStringLiteral("1234"));
        // Being signed in is not enough to wait for. The shop in the answer is a string, so the
        // session has a token before it has a usable shop, and the check of the employee below
        // needs the latter.
        QVERIFY(support::spinUntil([] { return Session::authed() && Session::shop(); }));
        // The session read the shop itself.
        QVERIFY(!stub->requestsTo("GET", "/me").empty());
        QCOMPARE(Session::employee()->s("name"), QStringLiteral("Dilnoza"));
    }

    // The owner link and the header's back button share one callback. The counter is compared
    // after each click, so a click that calls it twice or not at all is caught. It is declared
    // before the window and so outlives the view that refers to it.
    void ownerLinkAndBackGoToThePhoneStep() {
        int backs = 0;
        auto* e = new EmployeeLogin_([&] { ++backs; });
        auto win = host(e, 390);
        QVERIFY(!e->frame()->wide());
        QTest::mouseClick(visibleChild<DsTappable>(e, QStringLiteral("employeeOwnerLink")), Qt::LeftButton);
        QCOMPARE(backs, 1);
        auto* header = visibleChild<DsHeader>(e, QStringLiteral("employeeHeader"));
        QVERIFY(header && header->backButton());
        QTest::mouseClick(header->backButton(), Qt::LeftButton);
        QCOMPARE(backs, 2);
    }

    // Follows one employee from the start screen through a refused PIN into the app, capturing
    // every message on the way, then searches the captured text and the error log file for the
    // phone, the wrong PIN and the token.
    void employeeEndToEndThroughTheRootLogsNoSecret() {
        logged.clear();
        qInstallMessageHandler(collectLog);
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        QCoreApplication::processEvents();
        auto* login = qobject_cast<LoginScreen*>(app.rootSwitch()->current());
        QVERIFY(login);
        QTest::mouseClick(visibleChild<DsTappable>(login, QStringLiteral("loginEmployee")), Qt::LeftButton);
        QCOMPARE(login->step(), LoginScreen::Step_::employee);
        auto* e = visibleChild<EmployeeLogin_>(login, QStringLiteral("employeeLogin"));
        QVERIFY(e);
        QVERIFY(visibleChild<DsHeader>(e, QStringLiteral("employeeHeader")));
        // A wrong PIN first.
        answerEmployee(401, R"({"error":"invalid_pin"})");
        typePhone(e, QStringLiteral("901234567"));
        typePin(e, QStringLiteral("9999"));
        QVERIFY(support::spinUntil([&] { return e->error() == t("employeeWrongPin"); }));
        answerEmployee(200, R"({"token":"secret-emp-token","shop":{"id":1,"name":"Baraka","owner_name":"Akmal","employee":{"id":7,"name":"Dilnoza","permissions":["pos"]}}})");
        // Only the PIN is typed again, because a refusal empties it and keeps the phone. The
        // fourth digit sends the second request, whose body below must carry the same phone.
        QTest::keyClicks(e->pinDots()->field(), QStringLiteral("1234"));
        // The sign-in is over when the root has switched to the shell. The login widgets belong to
        // the replaced screen, so nothing after this wait uses login or e.
        QVERIFY(support::spinUntil([&] {
            QWidget* w = app.rootSwitch()->current();
            return w && w->objectName() == QStringLiteral("appShell");
        }));
        QCOMPARE(*Session::token(), QStringLiteral("secret-emp-token"));
        QVERIFY(Session::isEmployee());
        const auto sent = stub->requestsTo("POST", "/auth/employee");
        QCOMPARE(int(sent.size()), 2);
        QCOMPARE(sent[0].json(), Json::parse(R"({"phone":"+998901234567","pin":"9999"})"));
        QCOMPARE(sent[1].json(), Json::parse(R"({"phone":"+998901234567","pin":"1234"})"));
        // The sign-in request goes out before there is a session, so it must carry no
        // authorization header.
        QVERIFY(!sent[0].hasHeader("authorization"));
        qInstallMessageHandler(nullptr);
        QString log = logged.join(QLatin1Char('\n'));
        QFile f(api::errorLogPath());
        // The log file need not exist. If it cannot be opened, only the captured messages are
        // searched.
        if (f.open(QIODevice::ReadOnly)) log += QString::fromUtf8(f.readAll());
        // The phone is searched in both spellings, with and without spaces. The bare digits also
        // match the sent form, since +998901234567 contains 901234567.
        for (const QString& secret : {QStringLiteral("901234567"), QStringLiteral("90 123 45 67"), QStringLiteral("9999"),
                                      QStringLiteral("secret-emp-token")})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    // --- setup ---------------------------------------------------------------------------------

    void setupInitialValues_data() {
        // The first column is the shop as JSON text, where "null" stands for no shop at all. The
        // others are what the form must show after reading it.
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("lang");
        QTest::newRow("no shop") << "null" << "" << "" << "" << "oziq" << "uz";
        // The placeholder is recognised after trimming and counts as no name, so the field starts
        // empty. The shop's language is then not taken over either: it says ru, but the form stays
        // in uz. Its type is still used.
        QTest::newRow("placeholder name keeps the language")
            << R"({"name":" Mening do‘konim ","language":"ru","shop_type":"kiyim"})" << "" << "" << "" << "kiyim" << "uz";
        QTest::newRow("named shop in Russian switches")
            << R"({"name":" Baraka ","language":"ru","owner_name":"Akmal"})" << "Baraka" << "Akmal" << "" << "oziq" << "ru";
        // A real name alone does not switch the language. "en" is not one the form takes over, so
        // the current uz stays.
        QTest::newRow("named shop with an unknown language")
            << R"({"name":"Baraka","language":"en"})" << "Baraka" << "" << "" << "oziq" << "uz";
        QTest::newRow("unknown type") << R"({"shop_type":"kosmos"})" << "" << "" << "" << "oziq" << "uz";
        // Sixteen saved digits are shown in groups of four. The next row has only eight digits, so
        // the field starts empty and nothing counts as a saved card.
        QTest::newRow("saved card of 16 digits")
            << R"({"card_number":"8600123456789012","shop_type":"dorixona"})" << "" << "" << "8600 1234 5678 9012"
            << "dorixona" << "uz";
        QTest::newRow("saved card too short") << R"({"card_number":"8600 1234"})" << "" << "" << "" << "oziq" << "uz";
    }
    void setupInitialValues() {
        QFETCH(QString, shop);
        QFETCH(QString, name);
        QFETCH(QString, owner);
        QFETCH(QString, card);
        QFETCH(QString, type);
        QFETCH(QString, lang);
        // The language is global and outlives the row. Every row starts from uz so that a switch
        // made by the view can be told from one left over, and the last line puts uz back.
        I18n::setLang(QStringLiteral("uz"));
        auto* s = new SetupView(Json::parse(shop.toStdString()), {}, [] {});
        auto win = host(s);
        QCOMPARE(s->name(), name);
        QCOMPARE(s->owner(), owner);
        QCOMPARE(s->card(), card);
        QCOMPARE(s->savedCard().isEmpty(), card.isEmpty());
        QCOMPARE(s->shopType(), type);
        QCOMPARE(s->language(), lang);
        // The view switches the language of the whole app, not just its own field. The title check
        // below calls t() after that switch, so it also proves that the form was drawn in the new
        // language.
        QCOMPARE(I18n::lang(), lang);
        QCOMPARE(edit(s, "setupShopNameEdit")->text(), name);
        QCOMPARE(edit(s, "setupCardEdit")->text(), card);
        QCOMPARE(visibleChild<QLabel>(s, QStringLiteral("setupTitle"))->text(), t("setupTitle"));
        // The name alone decides whether the start button can be tapped. Owner and card may stay
        // empty.
        QCOMPARE(s->startButton()->tapEnabled(), !name.isEmpty());
        I18n::setLang(QStringLiteral("uz"));
    }

    // In the card column "-" means that the test clears the field, "=" that it leaves the saved
    // card alone, and other text is typed into it. The body column is the exact text expected at
    // the service, key order included.
    void setupSendsTheBody_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("body");
        const QString plain = R"({"name":"Baraka","shop_type":"oziq"})";
        QTest::newRow("owner and a full card")
            << "{}" << " Aziz Karimov " << "8600123456789012"
            << R"({"name":"Baraka","shop_type":"oziq","owner_name":"Aziz Karimov","card_number":"8600 1234 5678 9012","language":"uz"})";
        // An owner of blanks only and an empty card leave their keys out of the body instead of
        // being sent empty.
        QTest::newRow("no owner, no card") << "{}" << "  " << "" << R"({"name":"Baraka","shop_type":"oziq","language":"uz"})";
        // Clearing a saved card sends an empty card_number, since leaving the key out would not
        // tell the service to remove it. The short card further down did not count as saved, so an
        // empty field there sends no key.
        QTest::newRow("saved card cleared")
            << R"({"card_number":"8600123456789012"})" << "" << "-"
            << R"({"name":"Baraka","shop_type":"oziq","card_number":"","language":"uz"})";
        QTest::newRow("saved card kept")
            << R"({"card_number":"8600123456789012"})" << "" << "="
            << R"({"name":"Baraka","shop_type":"oziq","card_number":"8600 1234 5678 9012","language":"uz"})";
        QTest::newRow("short saved card is not cleared")
            << R"({"card_number":"8600 12"})" << "" << "" << R"({"name":"Baraka","shop_type":"oziq","language":"uz"})";
        Q_UNUSED(plain);
    }
    void setupSendsTheBody() {
        QFETCH(QString, shop);
        QFETCH(QString, owner);
        QFETCH(QString, card);
        QFETCH(QString, body);
        // Stays empty until the view calls back after a save, which makes it both the signal to
        // wait for and the value to check. It is declared before the window, so it outlives the
        // view whose callback writes to it.
        std::optional<Json> done;
        auto* s = new SetupView(Json::parse(shop.toStdString()), [&](Json saved) -> QCoro::Task<void> {
            done = std::move(saved);
            co_return;
        }, [] {});
        auto win = host(s);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral(" Baraka "));
        QTest::keyClicks(edit(s, "setupOwnerEdit"), owner);
        QLineEdit* cardEdit = edit(s, "setupCardEdit");
        if (card == QLatin1String("-")) {
            cardEdit->selectAll();
            QTest::keyClick(cardEdit, Qt::Key_Backspace);
        } else if (card != QLatin1String("=")) {
            QTest::keyClicks(cardEdit, card);
        }
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return done.has_value(); }));
        const auto sent = stub->requestsTo("PATCH", "/me");
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(QString::fromStdString(sent[0].body), body);
        // The callback receives the service's answer, not the typed values: Baraka was sent, and
        // Yangi comes from the default answer set in init().
        QCOMPARE(done->value("name", std::string()), std::string("Yangi"));
    }

    // A card that is started but not complete blocks the save. The field shows its error while
    // typing, and the click adds the banner. An empty card shows no error, which the first lookup
    // checks.
    void setupCardOfFifteenDigitsSendsNothing() {
        auto* s = new SetupView(Json::object(), {}, [] {});
        auto win = host(s);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Baraka"));
        auto* error = visibleChild<QLabel>(s, QStringLiteral("setupCardError"));
        QVERIFY(!error);
        QTest::keyClicks(edit(s, "setupCardEdit"), QStringLiteral("860012345678901"));
        QCOMPARE(s->card(), QStringLiteral("8600 1234 5678 901"));
        error = visibleChild<QLabel>(s, QStringLiteral("setupCardError"));
        QVERIFY(error);
        QCOMPARE(error->text(), t("cardInvalid"));
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        // Gives a request that should not exist time to reach the service. Without this wait the
        // empty list below could just mean that it was still on its way.
        support::spinFor(50);
        QCOMPARE(bannerText(s, QStringLiteral("setupError")), t("cardInvalid"));
        QVERIFY(stub->requestsTo("PATCH", "/me").empty());
        // The sixteenth digit clears the field's error.
        QTest::keyClicks(edit(s, "setupCardEdit"), QStringLiteral("2"));
        QVERIFY(!visibleChild<QLabel>(s, QStringLiteral("setupCardError")));
    }

    void setupPicksTypeAndLanguage() {
        std::optional<Json> done;
        auto* s = new SetupView(Json::object(), [&](Json saved) -> QCoro::Task<void> {
            done = std::move(saved);
            co_return;
        }, [] {});
        auto win = host(s, 390);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Dori"));
        QTest::mouseClick(visibleChild<DsTappable>(s, QStringLiteral("setupType_dorixona")), Qt::LeftButton);
        QCOMPARE(s->shopType(), QStringLiteral("dorixona"));
        QTest::mouseClick(visibleChild<DsTappable>(s, QStringLiteral("setupLang_ru")), Qt::LeftButton);
        QCOMPARE(I18n::lang(), QStringLiteral("ru"));
        // The language changes within the click, but the form is drawn again through the event
        // loop. The title and the name field are looked up afresh afterwards, because pointers
        // taken before the redraw might belong to the old widgets.
        QCoreApplication::processEvents();
        // Drawn again in Russian, with the typed name kept.
        QCOMPARE(visibleChild<QLabel>(s, QStringLiteral("setupTitle"))->text(), QStringLiteral("Настройте магазин"));
        QCOMPARE(edit(s, "setupShopNameEdit")->text(), QStringLiteral("Dori"));
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return done.has_value(); }));
        QCOMPARE(stub->requestsTo("PATCH", "/me")[0].json(),
                 Json::parse(R"({"name":"Dori","shop_type":"dorixona","language":"ru"})"));
        I18n::setLang(QStringLiteral("uz"));
    }

    void setupTermsRoads_data() {
        QTest::addColumn<QString>("second");  // the answer to the save after the acceptance
        QTest::addColumn<QString>("after");   // "done", "form" or the next terms identity
        QTest::newRow("saved after the acceptance") << R"({"id":2,"name":"Baraka","owner_name":"Aziz"})" << "done";
        // The service asks for v9 again right after v9 was accepted. The form comes back with an
        // error, since showing the same terms again could go round without end. The next row names
        // v10, which is new, and so opens another terms step.
        QTest::newRow("the same version again") << R"({"error":"terms_required","message":"Shartlar","version":"v9"})"
                                                << "form";
        QTest::newRow("yet another version") << R"({"error":"terms_required","version":"v10"})" << "terms-v10";
        QTest::newRow("another failure") << R"({"error":"boom","message":"Server xato"})" << "form";
    }
    void setupTermsRoads() {
        QFETCH(QString, second);
        QFETCH(QString, after);
        // The status follows from the row's body: 428 when terms are required, 500 for "boom",
        // otherwise 200. The first save gets 428 with v9 in every row, so all of them go through
        // the terms step once.
        const int secondStatus = second.contains(QLatin1String("terms_required")) ? 428
                                 : second.contains(QLatin1String("boom"))         ? 500
                                                                                  : 200;
        answerPatch({{428, R"({"error":"terms_required","message":"Yangi shartlar","version":"v9"})"},
                     {secondStatus, second.toStdString()}});
        std::optional<Json> done;
        auto* s = new SetupView(Json::object(), [&](Json saved) -> QCoro::Task<void> {
            done = std::move(saved);
            co_return;
        }, [] {});
        auto win = host(s);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Baraka"));
        QTest::keyClicks(edit(s, "setupOwnerEdit"), QStringLiteral("Aziz"));
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return s->termsView() != nullptr; }));
        auto* terms = qobject_cast<TermsView*>(s->termsView());
        QVERIFY(terms);
        QCOMPARE(terms->property("viewKey").toString(), QStringLiteral("terms-v9"));
        // The terms of a setup cannot be put off, so there is no callback for later. The form is
        // only hidden behind them, which is how its values survive for the second save, and it is
        // not busy while the user reads.
        QVERIFY(!terms->params().onLater);
        QVERIFY(!terms->showsEffectiveDate());
        QVERIFY(!s->frame()->isVisible());
        QVERIFY(!s->busy());
        QTest::mouseClick(visibleChild<DsTappable>(terms, QStringLiteral("termsAgree")), Qt::LeftButton);
        QTest::mouseClick(terms->acceptButton(), Qt::LeftButton);
        // The service records a request before the view has handled its answer. Waiting for the
        // second PATCH alone would check the view too early, so it must have stopped being busy
        // too.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("PATCH", "/me").size() == 2 && !s->busy(); }));
        QCOMPARE(stub->requestsTo("POST", "/me/terms/accept")[0].json(), Json::parse(R"({"version":"v9","lang":"uz"})"));
        // The second save sends the same values.
        const auto saves = stub->requestsTo("PATCH", "/me");
        QCOMPARE(saves[1].body, saves[0].body);
        QCoreApplication::processEvents();
        if (after == QLatin1String("done")) {
            QVERIFY(done.has_value());
            QCOMPARE(done->value("owner_name", std::string()), std::string("Aziz"));
        } else if (after == QLatin1String("form")) {
            QVERIFY(!done);
            QVERIFY(!s->termsView());
            QVERIFY(!s->termsVersion());
            QVERIFY(s->frame()->isVisible());
            QVERIFY(bannerText(s, QStringLiteral("setupError")).startsWith(t("error") + QStringLiteral(": ")));
            QCOMPARE(edit(s, "setupShopNameEdit")->text(), QStringLiteral("Baraka"));
        } else {
            QVERIFY(!done);
            QVERIFY(s->termsView());
            QVERIFY(s->termsView() != terms);
            QCOMPARE(s->termsView()->property("viewKey").toString(), after);
            auto* again = qobject_cast<TermsView*>(s->termsView());
            QVERIFY(again);
            // A new version needs a new consent: the tick given for v9 does not carry over to the
            // view of v10.
            QVERIFY(!again->agreed());
        }
    }

    // A shop being set up has never accepted terms: its terms step asks for a first acceptance,
    // while the owner's gate of a running shop tells that they were updated.
    void termsWording_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sub");
        QTest::newRow("setup, uz") << "uz" << true << QString::fromUtf8("Foydalanish shartlari")
                                   << QString::fromUtf8("Davom etish uchun foydalanish shartlari bilan tanishing va ularni qabul qiling");
        QTest::newRow("setup, uz_cyrl") << "uz_cyrl" << true << QString::fromUtf8("Фойдаланиш шартлари")
                                        << QString::fromUtf8("Давом этиш учун фойдаланиш шартлари билан танишинг ва уларни қабул қилинг");
        QTest::newRow("setup, ru") << "ru" << true << QString::fromUtf8("Условия использования")
                                   << QString::fromUtf8("Чтобы продолжить, ознакомьтесь с условиями использования и примите их");
        QTest::newRow("gate, uz") << "uz" << false << QString::fromUtf8("Foydalanish shartlari yangilandi")
                                  << QString::fromUtf8("Davom etish uchun yangilangan shartlar bilan tanishing va ularni qabul qiling");
        QTest::newRow("gate, ru") << "ru" << false << QString::fromUtf8("Условия использования обновлены")
                                  << QString::fromUtf8("Чтобы продолжить, ознакомьтесь с обновлёнными условиями и примите их");
    }
    void termsWording() {
        QFETCH(QString, lang);
        QFETCH(bool, setup);
        QFETCH(QString, title);
        QFETCH(QString, sub);
        I18n::setLang(lang);
        QWidget* terms = nullptr;
        // Declared outside the branches so that the window, and the terms view inside it, live
        // until the texts have been compared.
        std::unique_ptr<QWidget> win;
        if (setup) {
            answerPatch({{428, R"({"error":"terms_required","message":"Yangi shartlar","version":"v9"})"}});
            auto* s = new SetupView(Json::object(), {}, [] {});
            win = host(s);
            QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Baraka"));
            QTest::mouseClick(s->startButton(), Qt::LeftButton);
            QVERIFY(support::spinUntil([&] { return s->termsView() != nullptr; }));
            terms = s->termsView();
        } else {
            // The gate is built directly with the same v9 that the setup receives from the
            // service, so the wording differs by where the terms are shown and not by their
            // version.
            terms = new TermsGate(QStringLiteral("v9"), std::nullopt, {}, []() -> QCoro::Task<void> { co_return; });
            win = host(terms);
        }
        QCOMPARE(visibleChild<QLabel>(terms, QStringLiteral("termsTitle"))->text(), title);
        QCOMPARE(visibleChild<QLabel>(terms, QStringLiteral("termsSub"))->text(), sub);
        I18n::setLang(QStringLiteral("uz"));
    }

    // Without a version there is nothing to show or accept, so the terms answer is treated as an
    // ordinary failure: the form stays, with the prefix and the service's message in its banner.
    void setupWithoutTermsVersionShowsTheError() {
        answerPatch({{428, R"({"error":"terms_required","message":"Shartlar kerak"})"}});
        auto* s = new SetupView(Json::object(), {}, [] {});
        auto win = host(s);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Baraka"));
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !bannerText(s, QStringLiteral("setupError")).isEmpty(); }));
        QVERIFY(!s->termsView());
        QCOMPARE(bannerText(s, QStringLiteral("setupError")), t("error") + QStringLiteral(": Shartlar kerak"));
    }

    void setupBusyGuard() {
        // Keeps the first save on its way for 300 ms, long enough to check the busy state and
        // start a second save.
        patchDelayMs = 300;
        int dones = 0;
        auto* s = new SetupView(Json::object(), [&](Json) -> QCoro::Task<void> {
            ++dones;
            co_return;
        }, [] {});
        auto win = host(s);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Baraka"));
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        QVERIFY(s->busy());
        QVERIFY(s->startButton()->loading());
        QVERIFY(!s->startButton()->tapEnabled());
        // Calls finish_() directly, because the button already refuses taps while saving. The
        // single PATCH and single callback below therefore show that finish_() turns away a second
        // run itself.
        async::detach(s->finish_(), QStringLiteral("second save"));
        QVERIFY(support::spinUntil([&] { return !s->busy(); }));
        QCOMPARE(int(stub->requestsTo("PATCH", "/me").size()), 1);
        QCOMPARE(dones, 1);
    }

    void newShopEndToEndWithItsTermsStep() {
        // Verified as a phone without a shop; the save meets the terms once.
        stub->on("POST", "/auth/request-otp", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"via", "telegram"}, {"deep_link", "https://t.me/zelmora_bot"}});
        });
        // The code is accepted, but the shop has an empty name and no owner. That sends the login
        // to its setup step instead of into the app.
        stub->onJson("POST", "/auth/verify",
                     {{"token", "tok-new"}, {"shop", {{"id", 2}, {"name", ""}, {"owner_name", nullptr}}}});
        answerPatch({{428, R"({"error":"terms_required","version":"2026-12"})"},
                     {200, R"({"id":2,"name":"Baraka","owner_name":"Aziz","terms":{"required":"2026-12","accepted":true}})"}});
        // The session must read back the new shop after the save. The answer from init() describes
        // an employee of another shop, and its owner name would fail the check at the end.
        stub->onJson("GET", "/me", {{"id", 2}, {"name", "Baraka"}, {"owner_name", "Aziz"},
                                    {"terms", {{"required", "2026-12"}, {"accepted", true}}}});
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        QCoreApplication::processEvents();
        auto* login = qobject_cast<LoginScreen*>(app.rootSwitch()->current());
        QVERIFY(login);
        auto* phone = visibleChild<PhoneField>(login, QStringLiteral("loginPhone"));
        phone->edit()->setFocus();
        QTest::keyClicks(phone->edit(), QStringLiteral("935550011"));
        QTest::mouseClick(visibleChild<DsTappable>(login, QStringLiteral("loginRequestCode")), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return login->codeStep() && !login->busy(); }));
        // The sixth digit submits the code by itself; no button is clicked before the setup step
        // is awaited.
        QTest::keyClicks(login->codeStep()->boxes()->field(), QStringLiteral("111111"));
        QVERIFY(support::spinUntil([&] { return login->step() == LoginScreen::Step_::setup; }));
        auto* s = visibleChild<SetupView>(login, QStringLiteral("setupView"));
        QVERIFY(s);
        QTest::keyClicks(edit(s, "setupShopNameEdit"), QStringLiteral("Baraka"));
        QTest::keyClicks(edit(s, "setupOwnerEdit"), QStringLiteral("Aziz"));
        QTest::mouseClick(visibleChild<DsTappable>(s, QStringLiteral("setupType_kiyim")), Qt::LeftButton);
        QTest::mouseClick(s->startButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return s->termsView() != nullptr; }));
        // The token from the verification is held back while the terms are open. The session
        // starts only after the second save succeeds, although the requests in between already
        // carry that token.
        QVERIFY(!Session::authed());
        auto* terms = qobject_cast<TermsView*>(s->termsView());
        QVERIFY(terms);
        QTest::mouseClick(visibleChild<DsTappable>(terms, QStringLiteral("termsAgree")), Qt::LeftButton);
        QTest::mouseClick(terms->acceptButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] {
            QWidget* w = app.rootSwitch()->current();
            return w && w->objectName() == QStringLiteral("appShell");
        }));
        QCOMPARE(*Session::token(), QStringLiteral("tok-new"));
        QCOMPARE(Session::shop()->s("owner_name"), QStringLiteral("Aziz"));
        const auto saves = stub->requestsTo("PATCH", "/me");
        const auto accepts = stub->requestsTo("POST", "/me/terms/accept");
        QCOMPARE(int(saves.size()), 2);
        QCOMPARE(int(accepts.size()), 1);
        // Compared as parsed JSON, so the order of the keys does not matter here;
        // setupSendsTheBody() is the test that fixes it.
        QCOMPARE(saves[0].json(), Json::parse(R"({"name":"Baraka","shop_type":"kiyim","owner_name":"Aziz","language":"uz"})"));
        QCOMPARE(accepts[0].json(), Json::parse(R"({"version":"2026-12","lang":"uz"})"));
        // The pending token went with every request of the setup.
        for (const auto& r : {saves[0], accepts[0], saves[1]})
            QCOMPARE(r.header("authorization"), QStringLiteral("Bearer tok-new"));
    }
};

// Runs all tests in one process with a widget application, one after another. Global state such as
// the language therefore passes from test to test unless it is set back. The include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstSignin)
#include "tst_signin.moc"
