// The goods-intake form: code look-ups and what their answers fill, the name
// matches, the hand-overs from the shell and the catalog browser, the product
// card's fields and chips, the price arithmetic both ways, the line summary
// and the gold proposal; end to end against the demo shop.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_view.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Expected texts go through the same translation table as the form, so the comparisons hold
// whichever language is current. The key is read as Latin-1, so keys must stay plain ASCII names.
QString itk(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Overwrites the session's shop, so a test that needs another type or requirement calls this
// before it builds the form. Gold prices travel as JSON text inside a string field, not as a
// nested object. The default holds gram prices for 585 and 750 alone; goldProposal relies on 999
// having none.
void intakeShop(const QString& type, bool requireBarcode = false,
                const char* goldPrices = R"j({"585":1000000,"750":1200000})j") {
    Session::updateShop({{"id", 1},
                         {"name", "Baraka do'koni"},
                         {"shop_type", type.toStdString()},
                         {"gold_prices", goldPrices},
                         {"require_barcode", requireBarcode}});
}

// Returns the decoded "code" parameter of a recorded request, or an empty string when the target
// has no query. QUrlQuery leaves a plus sign as it is, so pluses are turned into %20 before
// parsing; a plus that was really part of the value arrives as %2B and is still decoded correctly.
QString codeOf(const support::RecordedRequest& r) {
    const auto q = r.target.find('?');
    QString raw = q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1));
    return QUrlQuery(raw.replace(QLatin1Char('+'), QStringLiteral("%20"))).queryItemValue("code", QUrl::FullyDecoded);
}

// Same decoding as codeOf for a parameter of the caller's choice. The name-match tests need the
// plus handling, since a query such as "Sut 1" contains a blank that may be sent in either form.
QString queryOf(const support::RecordedRequest& r, const char* key) {
    const auto q = r.target.find('?');
    QString raw = q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1));
    return QUrlQuery(raw.replace(QLatin1Char('+'), QStringLiteral("%20"))).queryItemValue(key, QUrl::FullyDecoded);
}

// Keys as slow as a person's on the project clock, so that the scanner
// listener takes them for typing, not for a keyboard-wedge scanner.
void humanKey(QWidget* w, Qt::Key key) {
    // The clock moves before the key is sent, so the first key of a word is also 150 ms away from
    // whatever was typed earlier.
    clock_::advance(150);
    QTest::keyClick(w, key);
}
// Characters are sent through toLatin1, so the text must stay within Latin-1. Change handlers run
// after each key, which means that intermediate texts reach the form too: typing "Gu" passes
// through "G".
void humanKeys(QWidget* w, const QString& text) {
    for (QChar c : text) {
        clock_::advance(150);
        QTest::keyClick(w, c.toLatin1());
    }
}

// isVisibleTo asks whether the widget would show if root did, so the answer does not depend on the
// window really being on screen. A widget that does not exist counts as not shown, and with
// several of the same name the first one found decides.
bool shownIn(QWidget* root, const char* name) {
    auto* w = root->findChild<QWidget*>(name);
    return w && w->isVisibleTo(root);
}

// Fires the pending name search at once instead of waiting out its interval. The timer is stopped
// first, otherwise it could run out later and send a second request. QTimer::timeout is a private
// signal that cannot be emitted from outside, hence the call by name through the meta-object.
void fireMatches(IntakeView* v) {
    QVERIFY(v->matchTimer()->isActive());
    v->matchTimer()->stop();
    QMetaObject::invokeMethod(v->matchTimer(), "timeout");
}

// The form in a window of the given width, with a toast host.
struct IntakeHost : support::NoticeWindow {
    // The form under test. Tests reach its fields, timer and state through this pointer.
    IntakeView* view;
    // Counts how often the form reported that it took over a catalog product; the second
    // constructor argument of the view is what raises it.
    int taken = 0;
    // The optional product plays the part of a pick handed over by the catalog browser. The
    // default width is that of a phone, which matters to the tests that measure wrapping and the
    // per-unit margin. The window is activated because the fields need real focus for key events
    // and for opening the suggestion list.
    IntakeHost(std::optional<JsonView> fromCatalog = std::nullopt, int width = 390) {
        view = new IntakeView(fromCatalog, [this] { ++taken; }, [] {});
        mount(view, width, 900);
        root.activateWindow();
        (void)QTest::qWaitForWindowActive(&root, 500);
    }
    // Types into a field as a user would (formatters and change handlers run).
    static void type(IntakeBoxField* f, const QString& text) {
        // The field must have focus before the keys arrive. Selecting the old content makes the
        // first key replace it, so type() sets the whole text and does not append.
        f->input()->setFocus();
        // A box field has either a one-line edit or a multi-line area. edit() is null for the
        // latter, such as the product name, and then the area is selected.
        if (f->edit()) f->edit()->selectAll();
        else f->area()->selectAll();
        // An empty text would send no key at all and leave the old content in place. One Backspace
        // on the selection clears it through the same change handlers as typing.
        if (text.isEmpty()) humanKey(f->input(), Qt::Key_Backspace);
        else humanKeys(f->input(), text);
    }
};

// Prices are per kilogram while price_qty sets the basis to half a kilogram. The form therefore
// has to show 30 000 x 0.5 = 15 000 as cost and 36 000 x 0.5 = 18 000 as sell price, the figures
// expected wherever this product is filled in.
const Json kGuruch = {{"id", 104},         {"name", "Guruch (lazer)"}, {"unit", "kg"},       {"price_qty", 0.5},
                      {"cost_price", 30000}, {"sell_price", 36000},     {"stock", 42.5},      {"barcode", "4780020000015"},
                      {"category", "Bakaleya"}};

} // namespace

// Qt Test runs init before and cleanup after each test function, and once per data row, so no
// state is carried from one row to the next. A test first sets the shop, then starts a service
// with serve() or startService(), and builds the form last, because the form starts requesting as
// soon as it exists.
class TstIntake : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::optional<support::ManualClock> clock;

    // Starts a fresh stub with default routes and points the API at it. A test that passes no
    // routes gets categories and an empty product list, enough for the form to load without
    // errors.
    void serve(const std::function<void(support::StubService&)>& routes = {}) {
        stub = std::make_unique<support::StubService>();
        // Six entries, of which four are usable: one has an empty name and one has no name. Tests
        // wait for exactly four categories, which proves at the same time that the other two are
        // dropped.
        stub->onJson("GET", "/categories",
                     Json::array({{{"name", "Bakaleya"}}, {{"name", "Sut mahsulotlari"}}, {{"name", "Ichimliklar"}},
                                  {{"name", ""}}, {{"id", 9}}, {{"name", "Sutli shirinliklar"}}}));
        stub->onJson("GET", "/products", Json::array());
        // Extra routes are added after the defaults and before the start. Tests that register
        // "/products" again count on the later registration replacing the empty list.
        if (routes) routes(*stub);
        QVERIFY(stub->start());
        // The base address is known once the stub is running, so this has to follow start().
        Api::setBaseEndpoint(stub->base());
    }
    // Number of look-up requests the stub has recorded so far. It is compared both to wait for a
    // request and to prove that none was sent.
    int lookups() const { return int(stub->requestsTo("GET", "/barcodes/lookup").size()); }
    static bool settle(IntakeView* v, const std::function<bool()>& cond) {
        Q_UNUSED(v);
        return support::spinUntil(cond);
    }

private slots:
    // The session has to be initialised before a shop can be written into it, and the manual clock
    // is in place before a form is built. Tests that do not choose a shop get the "oziq" type
    // without a required barcode.
    void init() {
        support::resetAll();
        clock.emplace();
        Session::init();
        intakeShop("oziq");
    }
    void cleanup() {
        // Lets late answers and deferred calls run while the session, the stub and the manual
        // clock still exist. The clock goes last.
        support::spinFor(30);
        Session::reset();
        stub.reset();
        clock.reset();
    }

    // ---- rules --------------------------------------------------------------------------------

    void catKeyMatching_data() {
        // Each row gives a catalog spelling and the shop's spelling it must resolve to. The rows
        // vary one thing at a time: letter case, blanks, and the characters used for the Uzbek
        // apostrophe.
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letter case") << "bakaleya" << "Bakaleya";
        QTest::newRow("runs of blanks") << "  Sut   mahsulotlari " << "Sut mahsulotlari";
        QTest::newRow("modifier apostrophe") << "Go\u02BBsht mahsulotlari" << "Go'sht mahsulotlari";
        QTest::newRow("right quotation mark") << "Go\u2019sht mahsulotlari" << "Go'sht mahsulotlari";
        // Apostrophes are ignored in the comparison, not just unified: a spelling without one
        // still finds the shop's name.
        QTest::newRow("no apostrophe at all") << "gosht mahsulotlari" << "Go'sht mahsulotlari";
        QTest::newRow("grave accent") << "Go`sht Mahsulotlari" << "Go'sht mahsulotlari";
        QTest::newRow("none of the shop's: as it is") << "Sharbatlar" << "Sharbatlar";
    }
    void catKeyMatching() {
        QFETCH(QString, catalog);
        QFETCH(QString, expected);
        // The last two names differ in the case of the first letter alone, so they match the same
        // catalog spellings. The expected values name the capitalised one, which fixes the rule
        // that the first match in the shop's order wins.
        const QStringList shop = {"Bakaleya", "Sut mahsulotlari", "Go'sht mahsulotlari", "go'sht mahsulotlari"};
        QCOMPARE(intake_view::shopSpelling(shop, catalog), expected);
    }

    // ---- code look-up ---------------------------------------------------------------------------

    void lookupAnswers_data() {
        // Columns up to "answer" are input, the rest is what the form must show afterwards. An
        // untouched form has the unit "dona" and empty fields, so rows with those values state
        // that the answer filled nothing.
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("answer");  // JSON text; empty: the service fails
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("category");
        // Serialised from the shared product, so the row and the expected 15 000 and 18 000 stay
        // tied to the same numbers.
        const QString own = QString::fromStdString(Json{{"valid", true}, {"product", kGuruch}}.dump());
        // An explicit false brings the note about an invalid code. The next two rows mark the
        // limits: a gold shop shows no note for it, and an answer without the "valid" key is not
        // treated as false.
        QTest::newRow("valid false") << "oziq" << R"j({"valid":false})j" << itk("barcodeInvalid") << "" << "dona" << ""
                                     << "" << false << "";
        QTest::newRow("valid false in a gold shop") << "oltin" << R"j({"valid":false})j" << "" << "" << "dona" << ""
                                                    << "" << false << "";
        QTest::newRow("valid absent") << "oziq" << R"j({"product":null})j" << "" << "" << "dona" << "" << "" << false << "";
        QTest::newRow("own product: name, unit, basis, prices") << "oziq" << own << "" << "Guruch (lazer)" << "kg"
                                                                << "15 000" << "18 000" << false << "";
        // In a phone shop a code that is already taken just names its product. Name, unit and cost
        // stay empty although the answer carries a cost of 2 100 000.
        QTest::newRow("own product in a phone shop: the note only")
            << "telefon"
            << R"j({"product":{"name":"Samsung Galaxy A15","size":"128 GB","unit":"dona","cost_price":2100000}})j"
            << itk("codeTakenHere") + ": Samsung Galaxy A15" << "" << "dona" << "" << "" << false << "";
        // The category arrives in capitals with stray blanks and has to end up as the shop's
        // "Bakaleya". The unit is taken over because this shop type offers kilograms.
        QTest::newRow("catalog hit: link, shop spelling, offered unit")
            << "oziq"
            << R"j({"catalog":{"id":5014,"name":"Un (oliy nav)","unit":"kg","barcode":"4780070000013","category_uz":"  BAKALEYA ","source":"catalog"}})j"
            << "" << "Un (oliy nav)" << "kg" << "" << "" << true << "Bakaleya";
        // The link and the name are still taken; only the unit falls back to "dona", because a
        // unit from a scanned code must be one the shop type offers.
        QTest::newRow("catalog hit, unit not offered") << "dorixona"
                                                       << R"j({"catalog":{"name":"Un (oliy nav)","unit":"kg","source":"catalog"}})j"
                                                       << "" << "Un (oliy nav)" << "dona" << "" << "" << true << "";
        // A hit whose source is not "catalog" gives no link, category or unit, even though the
        // answer contains the last two.
        QTest::newRow("another source: the name only")
            << "oziq" << R"j({"catalog":{"name":"Snickers 50 g","unit":"kg","category_uz":"Shirinliklar","source":"partner"}})j"
            << "" << "Snickers 50 g" << "dona" << "" << "" << false << "";
        // The empty answer makes the stub reply with status 500. The form must stay as it was and
        // show no note.
        QTest::newRow("failure") << "oziq" << "" << "" << "" << "dona" << "" << "" << false << "";
    }
    void lookupAnswers() {
        QFETCH(QString, shop);
        QFETCH(QString, answer);
        QFETCH(QString, note);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, cost);
        QFETCH(QString, sell);
        QFETCH(bool, link);
        QFETCH(QString, category);
        intakeShop(shop);
        serve([&](support::StubService& s) {
            // The route is set up while serve() runs, so capturing the row's variables by
            // reference is fine here.
            if (answer.isEmpty()) s.onJson("GET", "/barcodes/lookup", {{"error", "server"}, {"message", "Xato"}}, 500);
            else s.onJson("GET", "/barcodes/lookup", *json::parse(answer));
        });
        IntakeHost h;
        // Categories come by a request of their own. The look-up must wait for them, because the
        // shop's spelling can be found only when its list is loaded.
        QVERIFY(support::spinUntil([&] { return h.view->state().categories.size() == 4; }));
        // The blanks around the code are deliberate: both the request and the link's scanned code
        // are expected without them.
        h.view->lookupBarcode(" 4780070000013 ");
        QVERIFY(support::spinUntil([&] { return lookups() == 1; }));
        // A reference to the live state, so the checks below read values as they are after the
        // answer.
        const auto& st = h.view->state();
        // The answer is in once the form shows what it should; an answer that changes nothing is given time.
        support::spinUntil([&] {
            return st.codeNote == note && h.view->nameField()->text() == name && h.view->costField()->text() == cost &&
                   st.link.has_value() == link && h.view->catField()->text() == category;
        }, 3000);
        // For rows in which nothing changes the condition above holds at once. This pause gives
        // the answer time to arrive, so that an unwanted change would be seen.
        support::spinFor(100);
        QCOMPARE(codeOf(stub->requestsTo("GET", "/barcodes/lookup").front()), QString("4780070000013"));
        QCOMPARE(st.codeNote, note);
        if (!note.isEmpty()) QVERIFY(shownIn(h.view, "intakeCodeNote"));
        QCOMPARE(h.view->nameField()->text(), name);
        QCOMPARE(st.unit, unit);
        QCOMPARE(h.view->costField()->text(), cost);
        QCOMPARE(h.view->sellField()->text(), sell);
        QCOMPARE(st.link.has_value(), link);
        // The link remembers the code that led to it. A product handed over by the browser has
        // none, see handOversAreTakenOnce.
        if (link) QCOMPARE(st.link->scannedCode.value_or(QString()), QString("4780070000013"));
        QCOMPARE(h.view->catField()->text(), category);
        // Only a product picked from the matches counts as found.
        QVERIFY(!st.found);
        if (shop == "telefon") QVERIFY(!h.view->matchTimer()->isActive());
        // Applies to the row with the shop's own product, whose price_qty is 0.5. The catalog row
        // also ends in kilograms but has no cost, so it is left out.
        if (unit == "kg" && !cost.isEmpty()) QCOMPARE(st.basis.factor, 0.5);
    }

    // A look-up replaces the category and keeps the earlier text in order to give it back. This
    // test runs that cycle: "Choy" becomes "Ichimliklar" on the hit and returns when the code is
    // shortened.
    void shortCodeSendsNothingButDropsWhatTheLastCodeFilled() {
        serve([](support::StubService& s) {
            s.onJson("GET", "/barcodes/lookup",
                     {{"catalog", {{"id", 5012}, {"name", "Lipton choyi 25 paket"}, {"category_uz", "ichimliklar"}, {"source", "catalog"}}}});
        });
        IntakeHost h;
        QVERIFY(support::spinUntil([&] { return !h.view->state().categories.isEmpty(); }));
        h.view->catField()->setText("Choy");
        h.view->lookupBarcode("4780080000010");
        QVERIFY(support::spinUntil([&] { return h.view->state().link.has_value(); }));
        QCOMPARE(h.view->catField()->text(), QString("Ichimliklar"));
        QVERIFY(shownIn(h.view, "intakeFromCatalogStrip"));
        // Five characters are one short of the length from which codes are looked up. The call
        // still has to undo the link and the automatic category of the previous code.
        h.view->lookupBarcode("47800");
        // Time for a wrong request to reach the stub before the count is compared.
        support::spinFor(60);
        QCOMPARE(lookups(), 1);
        QVERIFY(!h.view->state().link);
        QVERIFY(!h.view->state().autoCat);
        QCOMPARE(h.view->catField()->text(), QString("Choy"));
        // The name the catalog gave stays.
        QCOMPARE(h.view->nameField()->text(), QString("Lipton choyi 25 paket"));
    }

    void anOlderAnswerArrivingLastChangesNothing() {
        // The flag is set by the test and read by the handler while it holds back its answer. It
        // is shared by value, so it lives as long as the handler does.
        auto release = std::make_shared<std::atomic<bool>>(false);
        serve([release](support::StubService& s) {
            s.on("GET", "/barcodes/lookup", [release](const support::RecordedRequest& r) {
                if (codeOf(r) == "478001234") {
                    // Holds the answer until the test releases it, for about 5 seconds at most, so
                    // a failing test cannot block the service for good.
                    for (int i = 0; i < 5000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return support::StubReply::json({{"product", {{"name", "Sut 0.5 l"}, {"unit", "dona"}, {"cost_price", 6000}}}});
                }
                return support::StubReply::json({{"product", {{"name", "Sut 1 l"}, {"unit", "dona"}, {"cost_price", 10000}, {"sell_price", 12000}}}});
            });
        });
        IntakeHost h;
        h.view->lookupBarcode("478001234");
        // Waits until the first request is in the handler. Without this the second code could
        // overtake it, and the test would not cover the late answer.
        QVERIFY(support::spinUntil([&] { return lookups() == 1; }));
        h.view->lookupBarcode("4780012340017");
        QVERIFY(support::spinUntil([&] { return h.view->nameField()->text() == "Sut 1 l"; }));
        *release = true;
        // The old answer is now free to arrive. The form has to recognise that it belongs to an
        // earlier code and leave name, cost and code alone.
        support::spinFor(150);
        QCOMPARE(h.view->nameField()->text(), QString("Sut 1 l"));
        QCOMPARE(h.view->costField()->text(), QString("10 000"));
        QCOMPARE(h.view->codeField()->text(), QString("4780012340017"));
    }

    void makeCode_data() {
        // The toast column also selects the branch in the test: an empty text stands for success.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("a new code") << 200 << "";
        QTest::newRow("the server's message") << 409 << "Kodlar tugadi";
    }
    void makeCode() {
        QFETCH(int, status);
        QFETCH(QString, toast);
        // The look-up route answers "invalid" so that the test can first put a note on the form
        // and later see whether it goes away.
        serve([status](support::StubService& s) {
            if (status == 200) s.onJson("GET", "/barcodes/new", {{"barcode", "2000000041007"}});
            else s.onJson("GET", "/barcodes/new", {{"error", "exhausted"}, {"message", "Kodlar tugadi"}}, status);
            s.onJson("GET", "/barcodes/lookup", {{"valid", false}});
        });
        IntakeHost h;
        // Six characters are just enough for a request, so this accounts for the single look-up
        // counted below.
        h.view->lookupBarcode("123456");
        QVERIFY(support::spinUntil([&] { return !h.view->state().codeNote.isEmpty(); }));
        // The make-code button shows while the code field is empty. The text is set directly here,
        // and refresh() then brings the rest of the form in line with it.
        h.view->codeField()->setText("");
        h.view->refresh();
        auto* button = h.view->findChild<DsIconButton*>("intakeMakeCode");
        QVERIFY(button->isVisibleTo(h.view));
        button->tap();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/new").size() == 1; }));
        if (toast.isEmpty()) QVERIFY(support::spinUntil([&] { return !h.view->codeField()->text().isEmpty(); }));
        support::spinFor(60);
        // Still one: a code the service has just made is written into the field without being
        // looked up.
        QCOMPARE(lookups(), 1);
        if (toast.isEmpty()) {
            QCOMPARE(h.view->codeField()->text(), QString("2000000041007"));
            // The note belonged to the earlier invalid code and must not remain beside the new
            // one.
            QVERIFY(h.view->state().codeNote.isEmpty());
            QVERIFY(!button->isVisibleTo(h.view));
        } else {
            // On failure the toast carries the message of the service as it came, and the field
            // stays empty.
            QVERIFY(support::spinUntil([&] { return h.toastText() == toast; }));
            QCOMPARE(h.view->codeField()->text(), QString());
        }
    }

    // ---- hand-overs -----------------------------------------------------------------------------

    void handOversAreTakenOnce() {
        // A phone shop is chosen because it does not offer metres, the unit of the product handed
        // over below.
        intakeShop("telefon");
        // A null "valid" is neither true nor false: the answer finds nothing and adds nothing, so
        // what remains on the form comes from the hand-overs.
        serve([](support::StubService& s) { s.onJson("GET", "/barcodes/lookup", {{"valid", nullptr}}); });
        Shell::instance().code = QString("4780000100013");
        const JsonView item(Json{{"id", 88}, {"name_uz", "Kabel USB-C"}, {"unit", "metr"}, {"barcode", "4780000555550"},
                                 {"category_uz", "Aksessuarlar"}});
        // Declared before the view because the callback holds a reference to it; locals are
        // destroyed in reverse order, so the counter outlives the view.
        int taken = 0;
        // Built without IntakeHost, whose constructor shows the window and runs the event loop.
        // Here the state right after construction, before any event is handled, has to be checked.
        auto view = std::make_unique<IntakeView>(item, [&taken] { ++taken; }, [] {});
        // The catalog product at once; the code and the callback after the frame.
        QCOMPARE(view->nameField()->text(), QString("Kabel USB-C"));
        QCOMPARE(taken, 0);
        QVERIFY(Shell::instance().code.has_value());
        view->resize(390, 900);
        view->show();
        QVERIFY(support::spinUntil([&] { return taken == 1 && lookups() == 1; }));
        // The form empties the shell's slot when it takes the code, so a form built later does not
        // receive it again.
        QVERIFY(!Shell::instance().code);
        QCOMPARE(view->codeField()->text(), QString("4780000100013"));
        // A browser pick keeps its unit although a phone shop does not offer metres,
        // and a look-up that finds nothing keeps its link.
        QCOMPARE(view->state().unit, QString("metr"));
        QVERIFY(view->state().link && !view->state().link->scannedCode);
        QCOMPARE(view->qtyField()->text(), QString("1"));
    }

    // The form compares a hand-over with the one it took last. The same object reaches it by two
    // ways here, through the constructor and through the shell, and must be counted once.
    void handOverOfTheSameObjectTwice() {
        serve();
        const JsonView item(Json{{"id", 88}, {"name_uz", "Qatiq 0.5 l"}, {"unit", "dona"}, {"category_uz", "Sut mahsulotlari"}});
        Shell::instance().fromCatalog = item;
        IntakeHost h(item);
        QVERIFY(support::spinUntil([&] { return h.taken == 1; }));
        QCOMPARE(h.view->catField()->text(), QString("Sut mahsulotlari"));
        // fromCode tells where an automatic category came from. False means a browser pick, not a
        // scanned code.
        QVERIFY(h.view->state().autoCat && !h.view->state().autoCat->fromCode);
        // Emptied so that a second, unwanted take would show by writing the name again.
        h.view->nameField()->setText("");
        // The cash desk builds again with the same object: nothing is taken.
        h.view->takeCode();
        support::spinFor(50);
        QCOMPARE(h.taken, 1);
        QCOMPARE(h.view->nameField()->text(), QString());
        // Another object is.
        Shell::instance().fromCatalog = JsonView(Json{{"id", 89}, {"name_uz", "Kefir 1 l"}});
        h.view->takeCode();
        // The name is still empty right after the call: takeCode() defers the take to the event
        // loop, and it becomes visible in the wait that follows.
        QCOMPARE(h.view->nameField()->text(), QString());
        QVERIFY(support::spinUntil([&] { return h.taken == 2; }));
        QCOMPARE(h.view->nameField()->text(), QString("Kefir 1 l"));
        QCOMPARE(h.view->state().link->catalogId, int64_t(89));
    }

    // ---- name matches -------------------------------------------------------------------------

    void matchesWaitAndShowOnlyTheLatest() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        serve([release](support::StubService& s) {
            s.on("GET", "/products", [release](const support::RecordedRequest& r) {
                const QString q = queryOf(r, "q");
                Json out = Json::array();
                // The request for "Gu" is held back as in the look-up test, so that it answers
                // after the one for "Guruch".
                if (q == "Gu") {
                    for (int i = 0; i < 5000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    out.push_back({{"name", "Gugurt"}, {"stock", 50}});
                    return support::StubReply::json(out);
                }
                // Eight results against the six the form shows, so the limit is tested as well.
                for (int i = 0; i < 8; ++i) out.push_back({{"name", "Guruch " + std::to_string(i + 1)}, {"stock", 10 + i}, {"unit", "kg"}});
                return support::StubReply::json(out);
            });
        });
        IntakeHost h;
        auto* v = h.view;
        // One character is too short for a search, so the timer must not start. The second
        // character starts it.
        IntakeHost::type(v->nameField(), "G");
        QVERIFY(!v->matchTimer()->isActive());
        IntakeHost::type(v->nameField(), "Gu");
        QVERIFY(v->matchTimer()->isActive());
        QCOMPARE(v->matchTimer()->interval(), 250);
        // Typing alone sends nothing. The request goes out when the 250 ms have passed without
        // another key.
        QVERIFY(stub->requestsTo("GET", "/products").empty());
        fireMatches(v);
        // The first search must have reached the stub before the next one is typed, otherwise
        // there would be no old answer to ignore.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/products").size() == 1; }));
        IntakeHost::type(v->nameField(), "Guruch");
        fireMatches(v);
        QVERIFY(support::spinUntil([&] { return v->state().matches.size() == 6; }));
        QCOMPARE(v->state().matches.first().name(), QString("Guruch 1"));
        *release = true;
        // The single result for "Gu" arrives now. Six matches afterwards show that it was dropped
        // and did not replace the newer list.
        support::spinFor(150);
        QCOMPARE(v->state().matches.size(), 6);
        QCOMPARE(v->findChildren<DsTappable*>("intakeMatchRow").size(), 6);
        // The first result has a stock of 10 + 0 in kilograms, shown with its unit.
        QCOMPARE(v->findChildren<QLabel*>("matchStock").first()->text(), itk("leftShort") + ": " + units::qtyWithUnit(10, "kg"));
        // One character clears the list at once.
        IntakeHost::type(v->nameField(), "G");
        QVERIFY(!v->matchTimer()->isActive());
        QVERIFY(v->state().matches.isEmpty());
        QVERIFY(!shownIn(v, "intakeMatches"));
    }

    void pickingAMatchFillsTheLine() {
        serve([](support::StubService& s) {
            s.onJson("GET", "/products", Json::array({kGuruch}));
            s.onJson("GET", "/barcodes/lookup",
                     {{"catalog", {{"name", "Guruch"}, {"category_uz", "Bakaleya"}, {"source", "catalog"}}}});
        });
        IntakeHost h;
        auto* v = h.view;
        QVERIFY(support::spinUntil([&] { return !v->state().categories.isEmpty(); }));
        // A catalog hit comes first, so that the pick has a link and an automatic category to
        // remove. Its answer also fills in the name "Guruch", and that starts the match timer
        // which fireMatches needs.
        v->lookupBarcode("4870001234561");
        QVERIFY(support::spinUntil([&] { return v->state().link.has_value(); }));
        QVERIFY(v->state().autoCat);
        QCOMPARE(v->catField()->text(), QString("Bakaleya"));
        fireMatches(v);
        QVERIFY(support::spinUntil([&] { return v->state().matches.size() == 1; }));
        v->findChild<DsTappable*>("intakeMatchRow")->tap();
        QCOMPARE(v->nameField()->text(), QString("Guruch (lazer)"));
        QVERIFY(v->state().found);
        QVERIFY(!v->state().link);
        // The automatic category is no longer tracked after the pick, so a later change of code
        // has nothing to restore.
        QVERIFY(!v->state().autoCat);
        QCOMPARE(v->state().unit, QString("kg"));
        QCOMPARE(units::basisText(v->state().basis), units::basisText(units::basisOf("kg", 0.5)));
        QCOMPARE(v->costField()->text(), QString("15 000"));
        QCOMPARE(v->sellField()->text(), QString("18 000"));
        // The picked product's own code replaces the one that was looked up before.
        QCOMPARE(v->codeField()->text(), QString("4780020000015"));
        // The picked name asks for no matches; the written code is not looked up.
        QVERIFY(!v->matchTimer()->isActive());
        QVERIFY(v->state().matches.isEmpty());
        support::spinFor(50);
        QCOMPARE(lookups(), 1);
        QVERIFY(shownIn(v, "intakeAddsToStrip"));
        QVERIFY(!shownIn(v, "intakeFromCatalogStrip"));
        // Typing into the name forgets the pick.
        IntakeHost::type(v->nameField(), "Guruch (lazer) 5 kg");
        QVERIFY(!v->state().found);
        QVERIFY(!shownIn(v, "intakeAddsToStrip"));
    }

    void stripsNeverShowTogether() {
        serve();
        // A browser pick sets the link at construction. The product picked next has the same name,
        // which leaves the form with both a link and a found product.
        const JsonView item(Json{{"id", 7}, {"name_uz", "Tuxum (10 dona)"}, {"unit", "dona"}, {"category_uz", "Sut mahsulotlari"}});
        IntakeHost h(item);
        auto* v = h.view;
        v->pickProduct(Product(Json{{"name", "Tuxum (10 dona)"}, {"cost_price", 13500}}));
        // Both conditions hold here, so the strips cannot simply follow them independently: the
        // catalog strip takes precedence.
        QVERIFY(v->state().found && v->state().link);
        QVERIFY(shownIn(v, "intakeFromCatalogStrip"));
        QVERIFY(!shownIn(v, "intakeAddsToStrip"));
        // Cancelling removes the link and keeps what it filled in. The product found is still set,
        // so its strip takes the free place.
        v->findChild<DsButton*>("intakeLinkCancel")->tap();
        QVERIFY(!v->state().link);
        QVERIFY(shownIn(v, "intakeAddsToStrip"));
        QCOMPARE(v->nameField()->text(), QString("Tuxum (10 dona)"));
        QCOMPARE(v->catField()->text(), QString("Sut mahsulotlari"));
    }

    // ---- product card fields ----------------------------------------------------------------------

    void barcodeFieldFollowsTheRequirement_data() {
        QTest::addColumn<bool>("required");
        QTest::newRow("required") << true;
        QTest::newRow("optional") << false;
    }
    void barcodeFieldFollowsTheRequirement() {
        QFETCH(bool, required);
        // The requirement is read from the session's shop, so it is set before the form is built.
        intakeShop("oziq", required);
        serve();
        IntakeHost h;
        auto* code = h.view->codeField();
        QCOMPARE(code->label(), itk("barcodeLabel") + (required ? QString(" *") : " (" + itk("optional") + ")"));
        // An untouched form marks the field as required but does not scold in red.
        QVERIFY2(code->error().isEmpty(), qPrintable(code->error()));
        QVERIFY(shownIn(h.view, "intakeMakeCode"));
        IntakeHost::type(code, "4780");
        QVERIFY(code->error().isEmpty());
        QVERIFY(!shownIn(h.view, "intakeMakeCode"));
        // Emptying the field by hand counts as touching it, so from here on a required code is
        // reported as missing. An optional one stays without an error.
        IntakeHost::type(code, "");
        QCOMPARE(code->error().isEmpty(), !required);
        QVERIFY(shownIn(h.view, "intakeMakeCode"));
    }

    // The missing code is told once the line was begun by its name too.
    void missingCodeToldOnceTheLineBegins() {
        intakeShop("oziq", true);
        serve();
        IntakeHost h;
        auto* code = h.view->codeField();
        QVERIFY(code->error().isEmpty());
        // The code field itself is not touched here. Text in the name is enough to bring the
        // error, and clearing the name takes it away again.
        IntakeHost::type(h.view->nameField(), "Non");
        QCOMPARE(code->error(), QString("Shtrix-kod majburiy"));
        IntakeHost::type(h.view->nameField(), "");
        QVERIFY(code->error().isEmpty());
    }

    void nameStaysOneLine() {
        serve();
        IntakeHost h;
        auto* name = h.view->nameField();
        name->area()->setFocus();
        // Inserted in one go as a paste would be, with both kinds of line break and an empty line.
        // Each run of breaks becomes a single blank.
        name->area()->insertPlainText("Coca-Cola\r\n\n1.5 l\nPET");
        QCOMPARE(name->text(), QString("Coca-Cola 1.5 l PET"));
        const int oneLine = name->area()->height();
        // 25 characters six times make 150, more than fits on one line of the narrow window. The
        // field may grow by wrapping even though it accepts no line breaks.
        IntakeHost::type(name, QString("Juda uzun nomli mahsulot ").repeated(6));
        QVERIFY(name->area()->height() > oneLine);
    }

    void categorySuggestions() {
        serve();
        IntakeHost h;
        auto* v = h.view;
        QVERIFY(support::spinUntil([&] { return v->state().categories.size() == 4; }));
        auto* list = v->suggestionList();
        // Focus on an empty field opens the list with all four categories. Activating the window
        // in IntakeHost is what makes this work.
        v->catField()->edit()->setFocus();
        QVERIFY(support::spinUntil([&] { return list->isVisibleTo(v); }));
        QCOMPARE(list->count(), 4);
        // The filter ignores letter case and keeps the order of the shop's list.
        IntakeHost::type(v->catField(), "SUT");
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        QCOMPARE(shown, (QStringList{"Sut mahsulotlari", "Sutli shirinliklar"}));
        QVERIFY(list->width() <= 420 && list->height() <= 240);
        // The first entry is already current after typing, so a single Down moves to the second,
        // and Return writes that one into the field.
        humanKey(v->catField()->edit(), Qt::Key_Down);
        humanKey(v->catField()->edit(), Qt::Key_Return);
        QCOMPARE(v->catField()->text(), QString("Sutli shirinliklar"));
        // Typed in full: not offered again.
        QCOMPARE(v->formState()->suggestions(), QStringList());
        IntakeHost::type(v->catField(), "Sut mahsulotlari");
        QCOMPARE(v->formState()->suggestions(), QStringList());
        // With one letter missing the text is no longer a complete category, so the suggestion
        // returns.
        IntakeHost::type(v->catField(), "Sut mahsulotlar");
        QCOMPARE(v->formState()->suggestions(), QStringList{"Sut mahsulotlari"});
    }

    void chipsFollowTheirFields_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("field");  // warranty, size, category
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("kept");  // the field's text after typing
        QTest::newRow("warranty months") << "telefon" << "warranty" << "12" << "warranty_12" << "12";
        // The field keeps the first three digits. 123 is not one of the chips' values, so none is
        // selected.
        QTest::newRow("warranty takes three digits") << "telefon" << "warranty" << "1234" << "" << "123";
        // For the comparison the size is trimmed and put in upper case; the text in the field
        // remains as typed.
        QTest::newRow("size in lower case with blanks") << "kiyim" << "size" << " m " << "size_M" << " m ";
        // Unlike sizes, gold categories are compared letter by letter, so "uzuk" in the next row
        // selects nothing.
        QTest::newRow("gold category exactly") << "oltin" << "category" << "Uzuk" << "goldCat_Uzuk" << "Uzuk";
        QTest::newRow("gold category in lower case") << "oltin" << "category" << "uzuk" << "" << "uzuk";
    }
    void chipsFollowTheirFields() {
        QFETCH(QString, shop);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, chip);
        QFETCH(QString, kept);
        intakeShop(shop);
        serve();
        IntakeHost h;
        auto* v = h.view;
        IntakeBoxField* f = field == "warranty" ? v->warrantyField() : field == "size" ? v->sizeField() : v->catField();
        // The warranty and size fields depend on the shop type, so the pointer is checked before
        // use.
        QVERIFY(f);
        IntakeHost::type(f, typed);
        QCOMPARE(f->text(), kept);
        QList<DsChip*> selected;
        // Unit and fineness chips have selections of their own that do not come from the field
        // under test, so they are left out of the count.
        for (auto* c : v->findChildren<DsChip*>())
            if (c->selected() && c->isVisibleTo(v) && !c->objectName().startsWith("unit_") && !c->objectName().startsWith("proba_"))
                selected << c;
        if (chip.isEmpty()) {
            QVERIFY(selected.isEmpty());
            return;
        }
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first()->objectName(), chip);
        // Tapping the selected chip empties the field.
        selected.first()->tap();
        QCOMPARE(f->text(), QString());
        // After the field was emptied the same chip is tapped again and must fill it. The exact
        // text is not compared, since a size chip need not give back the blanks that were typed.
        v->findChild<DsChip*>(chip)->tap();
        QCOMPARE(f->text().isEmpty(), false);
    }

    // ---- quantities and prices ------------------------------------------------------------------

    void basisAndUnitSwitches() {
        serve();
        IntakeHost h;
        auto* v = h.view;
        // Pieces have no choice of basis, so the row of bases appears with kilograms and goes away
        // again at the end.
        QVERIFY(!shownIn(v, "intakeBases"));
        QCOMPARE(v->costField()->label(), itk("costPrice") + " · " + units::basisText(v->state().basis));
        v->findChild<DsChip*>("unit_kg")->tap();
        QVERIFY(shownIn(v, "intakeBases"));
        IntakeHost::type(v->costField(), "12000");
        IntakeHost::type(v->sellField(), "15000");
        QCOMPARE(v->costField()->text(), QString("12 000"));
        // A change of basis restates prices without changing their worth: 12 000 a kilogram is 12
        // 000 x 0.1 = 1 200 per 100 g, and 15 000 becomes 1 500.
        v->findChild<DsChip*>("basis_0.1")->tap();
        QCOMPARE(v->costField()->text(), QString("1 200"));
        QCOMPARE(v->sellField()->text(), QString("1 500"));
        v->findChild<DsChip*>("basis_1")->tap();
        QCOMPARE(v->costField()->text(), QString("12 000"));
        // kg on 100 g at 1 000 to pieces: 10 000 a piece, and 2.5 reads as 2.
        v->findChild<DsChip*>("basis_0.1")->tap();
        IntakeHost::type(v->costField(), "1000");
        IntakeHost::type(v->qtyField(), "2.5");
        QCOMPARE(v->formState()->qtyNum(), 2.5);
        v->findChild<DsChip*>("unit_dona")->tap();
        QCOMPARE(v->costField()->text(), QString("10 000"));
        QCOMPARE(v->qtyField()->text(), QString("2.5"));
        // The typed text stays in the field while the value used for calculation is cut to whole
        // pieces. The total confirms it: 2 x 10 000 = 20 000, not 25 000.
        QCOMPARE(v->formState()->qtyNum(), 2.0);
        QCOMPARE(v->totalField()->text(), QString("20 000"));
        QVERIFY(!shownIn(v, "intakeBases"));
    }

    void totalAndCostBothWays() {
        serve();
        IntakeHost h;
        auto* v = h.view;
        IntakeHost::type(v->qtyField(), "3");
        // A typed total works backwards: 100 000 / 3 is rounded to a cost of 33 333. The total
        // itself is not corrected to 99 999.
        IntakeHost::type(v->totalField(), "100000");
        QCOMPARE(v->totalField()->text(), QString("100 000"));
        QCOMPARE(v->costField()->text(), QString("33 333"));
        QCOMPARE(v->totalField()->label(), itk("totalPaid") + " · 3 " + units::unitName("dona"));
        // A change of quantity ends the hold on the typed total, which is now worked out from the
        // rounded cost: 4 x 33 333 = 133 332.
        IntakeHost::type(v->qtyField(), "4");
        QCOMPARE(v->totalField()->text(), QString("133 332"));
        // A typed total survives a basis change; the cost follows the basis.
        v->findChild<DsChip*>("unit_kg")->tap();
        IntakeHost::type(v->qtyField(), "2");
        IntakeHost::type(v->costField(), "45000");
        QCOMPARE(v->totalField()->text(), QString("90 000"));
        // 95 000 for 2 kg is 47 500 a kilogram, hence 4 750 on the 100 g basis chosen next.
        IntakeHost::type(v->totalField(), "95000");
        v->findChild<DsChip*>("basis_0.1")->tap();
        QCOMPARE(v->totalField()->text(), QString("95 000"));
        QCOMPARE(v->costField()->text(), QString("4 750"));
        // A cleared total with a quantity writes 0 into the cost.
        IntakeHost::type(v->totalField(), "");
        QCOMPARE(v->costField()->text(), QString("0"));
    }

    void markupChips() {
        serve();
        IntakeHost h;
        auto* v = h.view;
        // A markup on a cost of zero would give zero, so the chips stay hidden until there is a
        // positive cost.
        IntakeHost::type(v->costField(), "0");
        QVERIFY(!shownIn(v, "intakeMarkup"));
        IntakeHost::type(v->costField(), "14000");
        QVERIFY(shownIn(v, "intakeMarkup"));
        const QList<int64_t> prices = {15400, 16100, 16800, 17500, 18200};
        const QList<int> pcts = {10, 15, 20, 25, 30};
        // The price is the cost times (100 + percent) / 100, for example 14 000 x 115 / 100 = 16
        // 100.
        for (int i = 0; i < 5; ++i) QCOMPARE(intake_view::markupPrice(14000, pcts[i]), prices[i]);
        QCOMPARE(intake_view::markupPrice(333, 15), int64_t(383));  // 38 295 / 100 half up
        // A chip is selected because the typed price equals its result, not because it was tapped:
        // 14 000 plus 20 percent is 16 800.
        IntakeHost::type(v->sellField(), "16800");
        QVERIFY(v->findChild<DsChip*>("markup_20")->selected());
        QVERIFY(!v->findChild<DsChip*>("markup_10")->selected());
        v->findChild<DsChip*>("markup_10")->tap();
        QCOMPARE(v->sellField()->text(), QString("15 400"));
        QVERIFY(v->findChild<DsChip*>("markup_10")->selected());
        // Only the selected chip breathes.
        QVERIFY(v->findChild<DsChip*>("markup_10")->breathing());
        QVERIFY(!v->findChild<DsChip*>("markup_20")->breathing());
    }

    void lineSummary_data() {
        // The expected text is put together from the same formatting functions as the form uses,
        // so the rows fix which parts appear and in what order, along with the numbers in them.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("perUnit");
        const QString kg = units::unitName("kg"), dona = units::unitName("dona");
        const QString b100 = units::basisText(units::basisOf("kg", 0.1));
        // Cost and sell price are per 100 g: 4 500 is 45 000 a kilogram, and the profit is 5 200 -
        // 4 500 = 700. In 2.5 kg there are 25 such portions, so the whole line earns 25 x 700 = 17
        // 500.
        QTest::newRow("kg on 100 g with profit")
            << "kg" << 0.1 << "2.5" << "4500" << "5200" << "ok"
            << "2.5 " + kg + " · " + b100 + " = " + i18n::fmt(4500) + " · 1 " + kg + " = " + i18n::fmt(45000) + " · " +
                   itk("profit") + " " + i18n::fmt(700) + " (" + itk("allOf") + " " + i18n::fmt(17500) + ")"
            << true;
        // A loss keeps its minus sign, both for one piece and for the line: 9 000 - 10 000 = -1
        // 000, twice that -2 000. The tone "bad" also has to bring up the warning sign.
        QTest::newRow("below cost") << "dona" << 1.0 << "2" << "10000" << "9000" << "bad"
                                    << "2 " + dona + " · " + units::basisText(units::basisOf("dona", 1)) + " = " + i18n::fmt(10000) +
                                           " · " + itk("sellBelowCost") + " " + i18n::fmt(-1000) + " (" + itk("allOf") + " " +
                                           i18n::fmt(-2000) + ")"
                                    << false;
        // Without a quantity the leading part is left out, and without a sell price there is
        // nothing to say about profit.
        QTest::newRow("no sell price") << "dona" << 1.0 << "" << "10000" << "" << "muted"
                                       << units::basisText(units::basisOf("dona", 1)) + " = " + i18n::fmt(10000) << false;
    }
    void lineSummary() {
        QFETCH(QString, unit);
        QFETCH(double, factor);
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(QString, sell);
        QFETCH(QString, tone);
        QFETCH(QString, text);
        QFETCH(bool, perUnit);
        serve();
        IntakeHost h;
        auto* v = h.view;
        // The unit is set before the basis, because a basis belongs to its unit and switching
        // units changes it.
        v->pickUnit(unit);
        v->pickBasis(units::basisOf(unit, factor));
        IntakeHost::type(v->qtyField(), qty);
        IntakeHost::type(v->costField(), cost);
        IntakeHost::type(v->sellField(), sell);
        auto* box = v->findChild<QWidget*>("intake-summary");
        QVERIFY(box && box->isVisibleTo(v));
        QCOMPARE(box->property("tone").toString(), tone);
        // The summary is compared through the label's accessible name, which holds the whole line
        // as plain text.
        QCOMPARE(v->findChild<QLabel*>("intakeSummaryText")->accessibleName(), text);
        QCOMPARE(shownIn(v, "intakeSummaryWarn"), tone == "bad");
        QCOMPARE(shownIn(v, "intakePerUnitBox"), perUnit);
        if (perUnit) {
            // These figures belong to the one row that shows the box: 5 200 / 0.1 = 52 000 a
            // kilogram, less 45 000 of cost leaves 7 000.
            QCOMPARE(v->findChild<QLabel*>("perUnitValue")->text(), i18n::fmt(52000) + " · 1 " + units::unitName(unit));
            auto* margin = v->findChild<QLabel*>("perUnitMargin");
            QCOMPARE(margin->text(), "+" + i18n::fmt(7000) + " / " + units::unitName(unit));
            // The margin stays on one line beside the price.
            QTRY_VERIFY(margin->width() > 0);
            QVERIFY2(margin->width() >= margin->sizeHint().width(), qPrintable(QString::number(margin->width())));
        }
    }

    void expiryAndTourTyping() {
        serve();
        IntakeHost h;
        auto* v = h.view;
        // The tour writes bare digits and the field adds the dots. 31 February has the right shape
        // but is no real date, so it is kept and marked with an error.
        QVERIFY(TourTargets::write("intake-expiry", "31022026"));
        QCOMPARE(v->expiryField()->text(), QString("31.02.2026"));
        QCOMPARE(v->expiryField()->error(), itk("dateInvalid"));
        QVERIFY(TourTargets::write("intake-expiry", "28022026"));
        QVERIFY(v->expiryField()->error().isEmpty());
        // The tour types prices as a user would: grouped, and the total follows.
        QVERIFY(TourTargets::write("intake-qty", "3"));
        QVERIFY(TourTargets::write("intake-cost", "12500"));
        QCOMPARE(TourTargets::read("intake-cost"), QString("12 500"));
        // 3 x 12 500 = 37 500, which shows that the tour's writing runs the same change handlers
        // as the keyboard.
        QCOMPARE(v->totalField()->text(), QString("37 500"));
        // The tour finds its targets by these ids. Renaming or removing one in the form would
        // leave a tour step without a widget.
        for (const char* id : {"intake-name", "intake-barcode", "intake-category", "intake-unit", "intake-qty",
                               "intake-expiry", "intake-cost", "intake-sell", "intake-total", "intake-summary"})
            QVERIFY2(TourTargets::widgetOf(QString::fromLatin1(id)), id);
    }

    void goldProposal() {
        intakeShop("oltin");
        serve();
        IntakeHost h;
        auto* v = h.view;
        QVERIFY(TourTargets::widgetOf("intake-gold"));
        QCOMPARE(v->codeField()->label(), itk("tagLabel") + " (" + itk("optional") + ")");
        // The comma is accepted as a decimal sign. The form starts with the fineness 585, so 4.6 g
        // x 1 000 000 gives 4 600 000.
        IntakeHost::type(v->weightField(), "4,6");
        QCOMPARE(v->sellField()->text(), QString("4 600 000"));
        QVERIFY(shownIn(v, "intakeGoldAutoBox"));
        // A proposed price follows weight and fineness for as long as nobody has typed over it: 5
        // g at 1 000 000, then at 1 200 000 for 750.
        IntakeHost::type(v->weightField(), "5");
        QCOMPARE(v->sellField()->text(), QString("5 000 000"));
        v->findChild<DsChip*>("proba_750")->tap();
        QCOMPARE(v->sellField()->text(), QString("6 000 000"));
        // From here the price is the user's own, and a new weight no longer changes it.
        IntakeHost::type(v->sellField(), "6100000");
        IntakeHost::type(v->weightField(), "6");
        QCOMPARE(v->sellField()->text(), QString("6 100 000"));
        // No gram price for the fineness: the warning, no proposal.
        v->findChild<DsChip*>("proba_999")->tap();
        QVERIFY(shownIn(v, "intakeGoldNoGram"));
        QVERIFY(!shownIn(v, "intakeGoldAutoBox"));
        QCOMPARE(v->sellField()->text(), QString("6 100 000"));
        // Sold by the gram: the gram price whatever the weight, restated for the 100 g basis.
        IntakeHost::type(v->sellField(), "");
        v->findChild<DsChip*>("proba_585")->tap();
        QCOMPARE(v->sellField()->text(), QString("6 000 000"));
        v->findChild<DsChip*>("unit_gramm")->tap();
        // The price left from selling by the piece is cleared, so that the weight change below
        // brings a new proposal.
        IntakeHost::type(v->sellField(), "");
        IntakeHost::type(v->weightField(), "3");
        QCOMPARE(v->sellField()->text(), QString("1 000 000"));
        // The switch restates 1 000 000 per gram for 100 g, which makes 100 000 000. The weight of
        // 7 g entered afterwards yields the same figure, so a fresh proposal respects the basis
        // too.
        v->findChild<DsChip*>("basis_100")->tap();
        QCOMPARE(v->sellField()->text(), QString("100 000 000"));
        IntakeHost::type(v->sellField(), "");
        IntakeHost::type(v->weightField(), "7");
        QCOMPARE(v->sellField()->text(), QString("100 000 000"));
    }

    // ---- end to end against the demo shop ---------------------------------------------------------

    void typingACodeDigitByDigit() {
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        // Signing in causes requests of its own. They are cleared so that the record holds what
        // the form sends.
        stub->clearRequests();
        IntakeHost h;
        auto* v = h.view;
        QVERIFY(support::spinUntil([&] { return !v->state().categories.isEmpty(); }));
        v->codeField()->edit()->setFocus();
        humanKeys(v->codeField()->edit(), "4780020000015");
        QVERIFY(support::spinUntil([&] { return v->nameField()->text() == "Guruch (lazer)"; }));
        QStringList sent;
        for (const auto& r : stub->requestsTo("GET", "/barcodes/lookup")) sent << codeOf(r);
        // One request per key from the sixth; they may reach the service in any order.
        std::sort(sent.begin(), sent.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
        QStringList expected;
        // From 6 to 13 characters makes eight requests. Shorter codes must not appear in the list.
        for (int n = 6; n <= 13; ++n) expected << QString("4780020000015").left(n);
        QCOMPARE(sent, expected);
        QCOMPARE(v->state().unit, QString("kg"));
        QCOMPARE(v->costField()->text(), QString("15 000"));
        QCOMPARE(v->sellField()->text(), QString("18 000"));
        QVERIFY(v->findChild<DsChip*>("unit_kg")->selected());
        // A catalog code: the link, the shop's spelling of the category, the kilogram.
        IntakeHost::type(v->nameField(), "");
        IntakeHost::type(v->costField(), "");
        IntakeHost::type(v->sellField(), "");
        IntakeHost::type(v->codeField(), "4600494000010");
        QVERIFY(support::spinUntil([&] { return v->state().link.has_value(); }));
        QCOMPARE(v->nameField()->text(), QString("Makfa makaron 400 g"));
        QCOMPARE(v->catField()->text(), QString("Bakaleya"));
        QVERIFY(shownIn(v, "intakeFromCatalogStrip"));
    }

    void typingANameAndPickingAMatch() {
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        stub->clearRequests();
        IntakeHost h;
        auto* v = h.view;
        v->nameField()->area()->setFocus();
        humanKeys(v->nameField()->area(), "Sut 1");
        // The search is fired by hand once the whole name is typed, which is why exactly one
        // request is expected although five keys were pressed.
        fireMatches(v);
        QVERIFY(support::spinUntil([&] { return shownIn(v, "intakeMatches"); }));
        const auto reqs = stub->requestsTo("GET", "/products");
        QCOMPARE(int(reqs.size()), 1);
        QCOMPARE(queryOf(reqs.front(), "q"), QString("Sut 1"));
        auto* row = v->findChild<DsTappable*>("intakeMatchRow");
        QCOMPARE(row->findChild<QLabel*>("matchName")->text(), QString("Sut 1 l"));
        // A real mouse click instead of tap(), so that the row's own event handling is covered as
        // well.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(v->nameField()->text(), QString("Sut 1 l"));
        QCOMPARE(v->costField()->text(), QString("10 000"));
        QCOMPARE(v->sellField()->text(), QString("12 000"));
        QCOMPARE(v->codeField()->text(), QString("4780012340017"));
        QCOMPARE(v->catField()->text(), QString("Sut mahsulotlari"));
        QVERIFY(shownIn(v, "intakeAddsToStrip"));
        QVERIFY(!shownIn(v, "intakeMatches"));
        support::spinFor(50);
        // The pick wrote a complete code into the field, yet no look-up may follow, since the
        // product is already known.
        QVERIFY(stub->requestsTo("GET", "/barcodes/lookup").empty());
    }
};

// Provides main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstIntake)
#include "tst_intake.moc"
