// Goods intake at the desk: what a product fills in, a new product object or
// code against the same ones, the keypad per field, the figures and their
// tone, the bodies sent (found, new, a scanned code that differs), when the
// threshold is written, the order of the checks before a save, a save without
// a connection, a refused one, a second tap while saving, the label sheet and
// a failing reload after the goods are in, and the whole desk: an unknown code
// scanned, received as a new product with its label printed and read back.
#include "screens/pos/pos_intake.h"

#include "app/root.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/offline_cache.h"
#include "core/outbox.h"
#include "core/units.h"
#include "screens/intake/intake_label.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_views.h"
#include "screens/shell_screens.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/toast.h"

#include "support/notice_window.h"
#include "support/recording_prints.h"
#include "support/pdf_read.h"
#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The requests of a method whose path matches the pattern.
std::vector<support::RecordedRequest> pinSent(const support::StubService& stub, const char* method, const char* pattern) {
    // The pattern is searched for anywhere in the path, so a caller that means the whole path has
    // to anchor it. With "^/products/\\d+$" the path "/products/300" is taken and
    // "/products/intake" is not.
    std::vector<support::RecordedRequest> out;
    const QRegularExpression re(QString::fromLatin1(pattern));
    for (const auto& r : stub.requests())
        if (r.method == method && re.match(QString::fromStdString(r.path)).hasMatch()) out.push_back(r);
    return out;
}

// Lets the expected figures be written with plain spaces. The group separator is read out of
// i18n::group(1000), where it is the character after the 1. Every space is replaced, the one
// before "so'm" and those around the dot too, so the label has to use the same character there.
QString pinG(const char* spaced) {
    const QString sep = i18n::group(1000).mid(1, 1);
    return QString::fromUtf8(spaced).replace(QLatin1Char(' '), sep);
}

// An empty string stands for "no product", the intake of a new one. Each call parses afresh, so
// two calls with the same text give equal products that are still separate objects;
// anotherProductOrCode() depends on that.
std::optional<Product> pinProduct(const QString& json) {
    if (json.isEmpty()) return std::nullopt;
    return Product(*json::parse(json));
}

// The two raw strings join into one JSON text. Its numbers are used all over the cases: stock 20
// is the base of the stock after the intake, threshold 5 decides whether a PATCH goes out, and
// bodies() tells this product from the others by the "3200" in it.
const char* kPinNon =
    R"({"id":7,"name":"Non","barcode":"4780000100013","unit":"dona","stock":20,"cost_price":3200,"sell_price":4000,)"
    R"("category":"Non mahsulotlari","low_stock_threshold":5,"expiry_date":"2026-12-20","supplier_name":"Baraka non"})";

} // namespace

// Most cases put one PosIntake into a bare navigator, type through its state or through real
// clicks, start a save and then look at three records: the requests the stub got, the toasts and
// the events list. init() builds everything anew for each case and each data row. deskEndToEnd()
// uses the whole app instead and leaves the view made here alone.
class TstPosIntake : public QObject, public support::ServiceFixture {
    Q_OBJECT
    std::unique_ptr<support::NoticeWindow> win;
    // Points into win, which owns it, so it is valid only between init() and the win.reset() in
    // cleanup().
    Navigator* root = nullptr;
    std::unique_ptr<support::ToastLog> toasts;
    std::unique_ptr<PosController> ctl;
    // Turns null by itself when the widget is deleted, which is why saveEnded() can test it before
    // it asks for the state.
    QPointer<PosIntake> view;
    QStringList events;  // "done", "sheet:<id>" in the order they came

    // Asked from the view each time, so it follows the latest make(). It needs a live view.
    PosIntakeState* st() const { return view->state(); }
    // Shows a fresh intake as the first screen. An empty product text gives a new product, and a
    // code left out means none was scanned. The callback logs "done", the sign that the view has
    // finished with the intake.
    void make(const QString& product, const std::optional<QString>& code = std::nullopt) {
        view = new PosIntake(ctl.get(), pinProduct(product), code, [this] { events << "done"; });
        root->setFirst(view);
        QApplication::processEvents();
    }
    // The field is made active first, because key() carries no field name and goes to whichever
    // one is active.
    void type(const QString& field, const QStringList& keys) {
        st()->activate(field);
        for (const QString& k : keys) st()->key(k);
    }
    // Presses one key per character, so "100" is 1, 0, 0 and the "00" key is never used. Digits
    // are added to what the field holds: a prefilled cost of 3200 has to be deleted first. An
    // empty text only makes the field active.
    void digits(const QString& field, const QString& text) {
        QStringList keys;
        for (QChar c : text) keys << QString(c);
        type(field, keys);
    }
    // Finds the visible widget of that name and passes over hidden ones with the same name.
    // Visibility is asked relative to root, so it does not depend on whether the window itself is
    // on screen. Gives null when there is none.
    template <class T>
    T* shown(const QString& name) const {
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }
    // A missing label reads as an empty text, so a comparison with a real text fails instead of
    // crashing.
    QString label(const QString& name) const {
        auto* l = shown<PosLabel>(name);
        return l ? l->text() : QString();
    }
    // Only a field on screen counts, so a prompt that is closed but not yet deleted is not
    // mistaken for an open one.
    QLineEdit* prompt() const {
        for (auto* f : root->findChildren<QLineEdit*>("promptField"))
            if (f->isVisible()) return f;
        return nullptr;
    }
    // Types the name into the prompt once it is open, and saves it.
    bool answerPrompt(const QString& text) {
        // The prompt is opened by a coroutine that is already running, so it may not be there yet
        // when this is called. False means it never came; callers wrap the call in QVERIFY.
        if (!support::spinUntil([this] { return prompt() != nullptr; })) return false;
        prompt()->setText(text);
        QTest::keyClick(prompt(), Qt::Key_Return);
        return true;
    }
    // Starts the save and does not wait for its end: the case has to go on running the event loop,
    // to answer the prompt or to let the request finish. Follow it with saveEnded() or another
    // wait.
    void save(bool withLabel = false) { async::detach(st()->save(view, withLabel), "test intake save"); }
    // Not being busy is no proof on its own, since the state is also idle before the work starts
    // and while the name prompt is open. A toast is therefore required too. The log keeps its
    // toasts, so this works for the first save of a case only; a second one has to wait for
    // something else.
    bool saveEnded() {
        return support::spinUntil([this] { return view && !st()->busy() && !toasts->shown.isEmpty(); }, 8000);
    }
    std::vector<support::RecordedRequest> intakes() const { return stub->requestsTo("POST", "/products/intake"); }
    // Only a numeric id matches, so these are the writes of the threshold and never the intake
    // itself.
    std::vector<support::RecordedRequest> patches() const { return pinSent(*stub, "PATCH", "^/products/\\d+$"); }
    // One line per toast as tone|title|subtitle. A toast without a subtitle keeps the last bar, as
    // in "bad|...|".
    QStringList toastLines() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
    // Sets the reply to a sent intake, taking the place of one set before. The product is captured
    // by value because the handler runs long after this call has returned.
    void answerIntake(const Json& product) {
        stub->on("POST", "/products/intake", [product](const support::RecordedRequest&) {
            return support::StubReply::json(product);
        });
    }

private slots:
    // The service has to run before the replies are set on its stub, and the replies have to be
    // there before the controller and the view can ask for anything.
    void init() {
        beginCase();
        QVERIFY(startService());
        stub->onJson("GET", "/products", Json::array({*json::parse(QString::fromUtf8(kPinNon))}));
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        // The reply carries id 300 whatever was sent, even for the product with id 7. A later
        // "/products/300" or "sheet:300" therefore proves that the id was taken from the server's
        // answer and not from the product on screen.
        answerIntake({{"id", 300}, {"name", "Qurt (uy)"}, {"barcode", "4780099000018"}, {"sell_price", 4500}, {"stock", 12}});
        stub->onJson("PATCH", "^/products/\\d+$", {{"id", 300}, {"name", "Qurt (uy)"}});
        win = std::make_unique<support::NoticeWindow>();
        root = &win->root;
        win->attachKeys();
        toasts = std::make_unique<support::ToastLog>(root);
        root->resize(1280, 800);
        root->setFirst(new QWidget);
        root->show();
        ctl = std::make_unique<PosController>();
        events.clear();
        // Takes the place of the real label sheet: it logs the id and ends at once, so a save with
        // a label does not stop for a dialog. A product without an id would be logged as
        // "sheet:0".
        PosIntakeState::setLabelSheet([this](QWidget*, Product p) -> QCoro::Task<void> {
            events << "sheet:" + QString::number(p.id().value_or(0));
            co_return;
        });
    }
    void cleanup() {
        // The function set in init() captures this, so it must not outlive the case.
        PosIntakeState::setLabelSheet({});
        // A shift load on its way ends first.
        if (!stub->requestsTo("GET", "/products").empty())
            support::spinUntil([this] { return ctl->shift().has_value() || !stub->requestsTo("GET", "/shifts/current").empty(); }, 2000);
        // Lets work that is already queued run while the window and the controller still exist.
        support::spinFor(20);
        // Taken down against the order of building: the toast log hangs on root, which belongs to
        // win, and the views hold a plain pointer to the controller. So the log goes first, then
        // the window with its views, and the controller after them.
        toasts.reset();
        win.reset();
        root = nullptr;
        ctl.reset();
        stopService(20);
        endCase();
    }

    void reset_data() {
        QTest::addColumn<QString>("product");
        // The four texts stand in the order of PosIntakeState::fields(), because reset() gathers
        // them by walking that list.
        QTest::addColumn<QStringList>("fields");  // qty, cost, sell, min
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        // The quantity starts empty although the stock is 20: it is the amount coming in, not the
        // amount on the shelf.
        QTest::newRow("found") << kPinNon << QStringList{"", "3200", "4000", "5"} << "Non" << "dona";
        // 12345.5 becomes 12346 and 4999.5 becomes 5000. The fields take whole numbers only, so a
        // price with a fraction is rounded when it is filled in.
        QTest::newRow("prices halves up")
            << R"({"id":8,"name":"Pishloq","cost_price":12345.5,"sell_price":4999.5})" << QStringList{"", "12346", "5000", ""}
            << "Pishloq" << "dona";
        QTest::newRow("a price of 0 or below leaves the field empty")
            << R"({"id":8,"name":"Tuz","cost_price":0,"sell_price":-3})" << QStringList{"", "", "", ""} << "Tuz" << "dona";
        // Unlike a price, a threshold with a fraction is kept as text and not rounded: 2.5 stays
        // "2.5".
        QTest::newRow("weighed, a threshold with a fraction")
            << R"({"id":9,"name":"Pomidor","unit":"kg","cost_price":9000,"sell_price":12000,"low_stock_threshold":2.5})"
            << QStringList{"", "9000", "12000", "2.5"} << "Pomidor" << "kg";
        // A stored 0 must show as "0". An empty field means there is no threshold at all, and the
        // two are saved differently.
        QTest::newRow("threshold 0 is a threshold")
            << R"({"id":9,"name":"Sut","low_stock_threshold":0})" << QStringList{"", "", "", "0"} << "Sut" << "dona";
        // Name and unit turn a number into its text, so 5 gives "5" and 7 gives "7". A price or a
        // threshold that is not a number leaves its field empty instead of becoming 0.
        QTest::newRow("mistyped fields read as none")
            << R"({"id":9,"name":5,"cost_price":"abc","sell_price":[1],"low_stock_threshold":"x","unit":7})"
            << QStringList{"", "", "", ""} << "5" << "7";
        QTest::newRow("new product") << "" << QStringList{"", "", "", ""} << "" << i18n::tx("dona", "шт");
    }
    // Checks what a fresh view holds before any key: the four fields, name, unit, the quantity as
    // the active field and no saved mark. The tile of an empty threshold shows a grouped 0, as an
    // empty text converts to 0, while 2.5 is shown as it is.
    void reset() {
        QFETCH(QString, product);
        QFETCH(QStringList, fields);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        make(product, QStringLiteral("4780099000018"));
        QStringList got;
        for (const QString& k : PosIntakeState::fields()) got << st()->text(k);
        QCOMPARE(got, fields);
        QCOMPARE(st()->name(), name);
        QCOMPARE(st()->unit(), unit);
        QCOMPARE(st()->active(), QStringLiteral("qty"));
        QVERIFY(!st()->saved());
        // The tiles show the readings; a stored fraction as stored.
        QCOMPARE(label("posIntakeValue-min"), fields[3].contains('.') ? fields[3] : i18n::group(fields[3].toDouble()));
    }

    // configure() may be called again while someone is typing. It must keep the typed values when
    // nothing has changed and fill the fields anew when the product object or the code is another
    // one. Both directions are checked, each with values typed beforehand so that a refill can be
    // seen.
    void anotherProductOrCode() {
        const std::optional<Product> non = pinProduct(kPinNon);
        const std::optional<QString> code = QStringLiteral("4780000100013");
        view = new PosIntake(ctl.get(), non, code, [] {});
        root->setFirst(view);
        // The quantity was empty and the cost was prefilled, so the two kinds of field are both
        // covered by the check that typed values stay.
        digits("qty", "12");
        digits("cost", "0");  // "3200" + "0"
        // The same product object and an equal code keep what was typed.
        view->configure(non, QStringLiteral("4780000100013"), [] {});
        QCOMPARE(st()->text("qty"), QStringLiteral("12"));
        QCOMPARE(st()->text("cost"), QStringLiteral("32000"));
        QCOMPARE(st()->active(), QStringLiteral("cost"));
        // An equal product from another look-up is another object: filled anew.
        view->configure(pinProduct(kPinNon), code, [] {});
        QCOMPARE(st()->text("qty"), QString());
        QCOMPARE(st()->text("cost"), QStringLiteral("3200"));
        QCOMPARE(st()->active(), QStringLiteral("qty"));
        // Another code with the same object: filled anew too.
        const std::optional<Product> now = st()->product();
        // Typed so that the refill shows: if the changed code were overlooked, the 4 would still
        // be there.
        digits("qty", "4");
        view->configure(now, QStringLiteral("4780000100020"), [] {});
        QCOMPARE(st()->text("qty"), QString());
        QCOMPARE(st()->code(), std::optional<QString>("4780000100020"));
        // From a product to none: the fields of a new product.
        view->configure(std::nullopt, std::nullopt, [] {});
        QCOMPARE(st()->text("cost"), QString());
        QCOMPARE(st()->name(), QString());
    }

    void keys_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        // A leading zero is never built up. The double zero on an empty field counts as a single
        // one.
        QTest::newRow("00 on an empty field gives 0") << "qty" << QStringList{"00"} << "0";
        QTest::newRow("0 then 5 gives 5") << "qty" << QStringList{"0", "5"} << "5";
        // A field holds eight digits at most. The ninth key is dropped and does not push the first
        // digit out, so 123456789 leaves 12345678.
        QTest::newRow("a ninth digit is not taken") << "cost" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}
                                                    << "12345678";
        QTest::newRow("00 after digits") << "sell" << QStringList{"7", "00"} << "700";
        QTest::newRow("delete") << "sell" << QStringList{"1", "2", "del"} << "1";
        QTest::newRow("delete on empty") << "qty" << QStringList{"del"} << "";
        // The weighed product's 2.5 is typed over, not appended to.
        QTest::newRow("over a stored fraction") << "min" << QStringList{"3"} << "3";
        // One delete clears the whole stored text. Taking off only the last character would leave
        // "2.", which is no number the keypad could go on from.
        QTest::newRow("delete on a stored fraction") << "min" << QStringList{"del"} << "";
    }
    // Runs the same path as a finger: a click on the tile makes the field active, then each key is
    // clicked on the keypad on screen. The product has only a threshold, so the untouched fields
    // must still be empty and "min" must still read 2.5.
    void keys() {
        QFETCH(QString, field);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        make(R"({"id":9,"name":"Pomidor","unit":"kg","low_stock_threshold":2.5})");
        // Through the keypad of the view, on the tapped tile.
        QTest::mouseClick(shown<PosTap>("posIntakeField-" + field), Qt::LeftButton);
        QCOMPARE(st()->active(), field);
        QCOMPARE(label("posIntakeActive"), PosIntakeState::fieldLabel(field));
        for (const QString& k : keys) QTest::mouseClick(shown<PosKeypad>("posIntakeKeypad")->key(k), Qt::LeftButton);
        QCOMPARE(st()->text(field), text);
        // The other fields are untouched.
        for (const QString& other : PosIntakeState::fields())
            if (other != field) QCOMPARE(st()->text(other), other == "min" ? QStringLiteral("2.5") : QString());
        QVERIFY(shown<PosTap>("posIntakeField-" + field)->property("active").toBool());
        // The caret is looked for inside the tapped tile, so a caret drawn in another tile would
        // not pass.
        QVERIFY(shown<PosTap>("posIntakeField-" + field)->findChild<QWidget*>("posIntakeCaret"));
    }

    void figures_data() {
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("profit");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("expected");
        // The margin is the profit over the selling price, not over the cost: 1000 / 11000 is
        // 9.09, shown as 9%, where the cost as divisor would give 10%. The batch is 3 × 10 000 and
        // the expected profit 3 × 1 000.
        QTest::newRow("9% is warn") << "10000" << "11000" << "3" << "+1 000 so'm · 9%" << "warn" << 9 << "30 000 so'm"
                                    << "3 000 so'm";
        // 2000 / 12000 is 16.67%, rounded to 17.
        QTest::newRow("17% is ok") << "10000" << "12000" << "2" << "+2 000 so'm · 17%" << "ok" << 17 << "20 000 so'm"
                                   << "4 000 so'm";
        // The loss per piece keeps its sign and is multiplied by the quantity, -2 000 × 5 = -10
        // 000, but the margin stops at 0 instead of going to -20%.
        QTest::newRow("below the cost is bad, margin 0") << "12000" << "10000" << "5" << "-2 000 so'm · 0%" << "bad" << 0
                                                         << "60 000 so'm" << "-10 000 so'm";
        // An empty selling price counts as 0. The margin has to be 0 here without dividing by it.
        QTest::newRow("sell 0 gives 0%") << "5000" << "" << "1" << "-5 000 so'm · 0%" << "bad" << 0 << "5 000 so'm"
                                         << "-5 000 so'm";
        // No profit is not a loss: 0 gets a plus sign and the tone warn, and bad starts only below
        // 0.
        QTest::newRow("nothing typed") << "" << "" << "" << "+0 so'm · 0%" << "warn" << 0 << "0 so'm" << "0 so'm";
        // This row and the next hold the border between the tones: 15 / 100 is already ok, 14 /
        // 100 is still warn.
        QTest::newRow("15% is ok") << "85" << "100" << "1" << "+15 so'm · 15%" << "ok" << 15 << "85 so'm" << "15 so'm";
        QTest::newRow("14% is warn") << "86" << "100" << "1" << "+14 so'm · 14%" << "warn" << 14 << "86 so'm" << "14 so'm";
        // 1 / 8 is exactly 12.5%, so the row fixes which way a half goes: to 13, not to the even
        // 12.
        QTest::newRow("12.5% rounds away from zero") << "7" << "8" << "4" << "+1 so'm · 13%" << "warn" << 13 << "28 so'm"
                                                     << "4 so'm";
        QTest::newRow("no cost: 100%") << "" << "5000" << "2" << "+5 000 so'm · 100%" << "ok" << 100 << "0 so'm"
                                       << "10 000 so'm";
        // The largest values the fields can hold. 99 999 999 squared is 9 999 999 800 000 001, an
        // odd number above 2^53, which a double cannot hold exactly. The last digit is right only
        // if the product is worked out in 64-bit integers.
        QTest::newRow("eight digits each") << "99999999" << "99999999" << "99999999" << "+0 so'm · 0%" << "warn" << 0
                                           << "9 999 999 800 000 001 so'm" << "0 so'm";
    }
    void figures() {
        QFETCH(QString, cost);
        QFETCH(QString, sell);
        QFETCH(QString, qty);
        QFETCH(QString, profit);
        QFETCH(QString, tone);
        QFETCH(int, margin);
        QFETCH(QString, batch);
        QFETCH(QString, expected);
        make(kPinNon);
        // The product fills in 3200 and 4000, and typed digits are added at the end. Both fields
        // are emptied first so that a row's numbers stand alone, also where the row leaves one
        // empty.
        for (const QString& f : {QStringLiteral("cost"), QStringLiteral("sell")}) {
            st()->activate(f);
            while (!st()->text(f).isEmpty()) st()->key("del");
        }
        digits("cost", cost);
        digits("sell", sell);
        digits("qty", qty);
        QCOMPARE(st()->margin(), margin);
        QCOMPARE(st()->tone(), tone);
        QCOMPARE(label("posIntakeProfitValue"), pinG(profit.toUtf8().constData()));
        QCOMPARE(shown<QWidget>("posIntakeProfit")->property("tone").toString(), tone);
        QCOMPARE(label("posIntakeBatch"), pinG(batch.toUtf8().constData()));
        QCOMPARE(label("posIntakeExpected"), pinG(expected.toUtf8().constData()));
        // The loss notice is on screen exactly when the tone is bad, in both directions: it must
        // be missing for warn and ok.
        QCOMPARE(shown<QWidget>("posIntakeLoss") != nullptr, tone == "bad");
        // 20 is the stock of the product above. With no quantity typed the sum stays 20.
        QCOMPARE(label("posIntakeStockAfter"), units::qtyText(20 + double(st()->n("qty"))));
    }

    void bodies_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("code");   // "-": none
        QTest::addColumn<QString>("name");   // typed into the name prompt ("" none opens)
        // The body is compared as text, so the order of the keys and the form of the numbers, such
        // as 1.0, are part of what is checked.
        QTest::addColumn<QString>("body");
        // The typed cost of 3500 replaces the stored 3200, while everything not typed goes out as
        // the product has it.
        QTest::newRow("found: its own code, its unit and category")
            << kPinNon << "4780000100013" << ""
            << R"({"barcode":"4780000100013","name":"Non","cost_price":3500,"sell_price":4000,"unit":"dona","price_qty":1.0,"qty":12,"category":"Non mahsulotlari"})";
        // The scanned code is left out entirely here; sending it would give the goods a barcode
        // other than the product's own.
        QTest::newRow("found: its own code beats a scanned one that differs")
            << kPinNon << "2000000000015" << ""
            << R"({"barcode":"4780000100013","name":"Non","cost_price":3500,"sell_price":4000,"unit":"dona","price_qty":1.0,"qty":12,"category":"Non mahsulotlari"})";
        // An empty barcode counts as having none, so the scanned code fills the gap without its
        // blanks. The unit kg and the price quantity 0.5 come from the product, and the category
        // key is missing because the product has none.
        QTest::newRow("found without a code: the scanned one, trimmed")
            << R"({"id":9,"name":"Pomidor","barcode":"","unit":"kg","price_qty":0.5,"sell_price":6000,"stock":3.5})"
            << " 2200014000004 " << ""
            << R"({"barcode":"2200014000004","name":"Pomidor","cost_price":300,"sell_price":6000,"unit":"kg","price_qty":0.5,"qty":12})";
        // A selling price never typed goes out as 0. A new product has no price quantity of its
        // own, so 1.0 is sent.
        QTest::newRow("new with a code, the name trimmed")
            << "" << "4780099000018" << "  Qurt (uy) 100 g  "
            << R"({"barcode":"4780099000018","name":"Qurt (uy) 100 g","cost_price":300,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":12})";
        // The key has to be absent, not empty. In the code column "-" becomes no code at all,
        // which is different from an empty one.
        QTest::newRow("new without a code: no barcode key")
            << "" << "-" << "Somsa"
            << R"({"name":"Somsa","cost_price":300,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":12})";
    }
    void bodies() {
        QFETCH(QString, product);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, body);
        make(product, code == "-" ? std::nullopt : std::optional<QString>(code));
        digits("qty", "12");
        st()->activate("cost");
        while (!st()->text("cost").isEmpty()) st()->key("del");
        // Picks the cost that the row's expected body names: 3500 for the product that has 3200
        // stored, 300 for the others.
        digits("cost", product.contains("3200") ? "3500" : "300");
        save();
        // Only a new product lacks a name and opens the prompt. For a found product the save must
        // run through without one, otherwise saveEnded() below times out.
        if (!name.isEmpty()) QVERIFY(answerPrompt(name));
        QVERIFY(saveEnded());
        const auto sent = intakes();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].body), body);
        // The threshold was not touched: nothing else is written.
        QVERIFY(patches().empty());
        // The subtitle is built from the name in the expected body, so it also shows that the
        // toast uses the trimmed name.
        QCOMPARE(toastLines().first(), "ok|" + i18n::tx("Kirim saqlandi", "Приход сохранён") + "|" +
                                           QString::fromStdString(json::parse(body)->value("name", std::string())) + " · +12");
        QCOMPARE(events, QStringList{"done"});
    }

    void threshold_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QStringList>("keys");  // on the "min" field; "-" none
        QTest::addColumn<QString>("patch");     // "" none sent
        QTest::addColumn<QString>("path");
        QTest::newRow("left as filled") << kPinNon << QStringList{"-"} << "" << "";
        // An emptied field means "nothing to say" and not 0: no PATCH goes out, and the stored 5
        // is left alone.
        QTest::newRow("cleared") << kPinNon << QStringList{"del"} << "" << "";
        // Delete takes the 5 away, then 8 is typed. The path ends in 300 because the intake's
        // answer names the product, not the id 7 on screen.
        QTest::newRow("typed anew") << kPinNon << QStringList{"del", "8"} << R"({"low_stock_threshold":8})" << "/products/300";
        // What counts is the value at the time of saving, not whether the field was touched: 5
        // against a stored 5 writes nothing.
        QTest::newRow("typed back to the stored value") << kPinNon << QStringList{"del", "5"} << "" << "";
        // A new product has no threshold, so 0 is a real change here and has to be sent.
        QTest::newRow("new product, 0") << "" << QStringList{"0"} << R"({"low_stock_threshold":0})" << "/products/300";
        // A stored 2.5 reads as 0: untouched, it must stay as it is.
        QTest::newRow("a stored fraction untouched") << R"({"id":9,"name":"Pomidor","unit":"kg","low_stock_threshold":2.5})"
                                                     << QStringList{"-"} << "" << "";
        // The 3 replaces the whole 2.5, and 3 differs from what is stored, so it is written.
        QTest::newRow("a stored fraction typed over")
            << R"({"id":9,"name":"Pomidor","unit":"kg","low_stock_threshold":2.5})" << QStringList{"3"}
            << R"({"low_stock_threshold":3})" << "/products/300";
    }
    void threshold() {
        QFETCH(QString, product);
        QFETCH(QStringList, keys);
        QFETCH(QString, patch);
        QFETCH(QString, path);
        make(product);
        // "-" is a mark for "press nothing" and must not reach the keypad.
        if (keys != QStringList{"-"}) type("min", keys);
        digits("qty", "3");
        save();
        if (product.isEmpty()) QVERIFY(answerPrompt("Qurt"));
        QVERIFY(saveEnded());
        QCOMPARE(intakes().size(), size_t(1));
        const auto sent = patches();
        // When the number of writes is wrong, the toasts are printed, which tells a failed save
        // from a threshold wrongly sent or held back.
        QVERIFY2(sent.size() == (patch.isEmpty() ? size_t(0) : size_t(1)), qPrintable(toastLines().join(" / ")));
        if (!patch.isEmpty()) {
            QCOMPARE(QString::fromStdString(sent[0].body), patch);
            QCOMPARE(QString::fromStdString(sent[0].path), path);
        }
    }

    // The intake has already gone through when the threshold is written, so an error 500 on the
    // PATCH must not show: there is one toast, the success, and the view still ends with "done".
    void thresholdFailureIsIgnored() {
        stub->onJson("PATCH", "^/products/\\d+$", {{"error", "server"}, {"message", "Server xatosi"}}, 500);
        make(kPinNon);
        // 9 differs from the stored 5; without a real change no PATCH would be sent and there
        // would be nothing to fail.
        type("min", {"del", "9"});
        digits("qty", "3");
        save();
        QVERIFY(saveEnded());
        QCOMPARE(patches().size(), size_t(1));
        QCOMPARE(toastLines(), QStringList{"ok|" + i18n::tx("Kirim saqlandi", "Приход сохранён") + "|Non · +3"});
        QCOMPARE(events, QStringList{"done"});
    }

    // The name is asked for before the quantity is checked, and nothing is sent until both are
    // there. The quantity stays empty throughout, so no save in this case can get as far as a
    // request.
    void checksInOrder() {
        make("", QStringLiteral("4780099000018"));
        digits("cost", "3000");
        // No name first, even before the quantity: the prompt opens, and a cancel ends it silently.
        save();
        QVERIFY(support::spinUntil([this] { return prompt() != nullptr; }));
        // Waiting for a name is not saving yet, so the view is not locked while the prompt is
        // open.
        QVERIFY(st()->busy() == false);
        // Closes the prompt with an empty result, which is what a cancel gives.
        root->close(root->top(), {});
        // A toast or a request that should not come can only be ruled out after giving it time to
        // arrive.
        support::spinFor(50);
        QVERIFY(toasts->shown.isEmpty());
        QVERIFY(intakes().empty());
        QCOMPARE(st()->name(), QString());
        // A name typed with blanks around is kept trimmed; then the missing quantity stops it.
        save();
        QVERIFY(answerPrompt("  Qurt (uy)  "));
        QVERIFY(support::spinUntil([this] { return !toasts->shown.isEmpty(); }));
        QCOMPARE(st()->name(), QStringLiteral("Qurt (uy)"));
        QCOMPARE(toastLines(), QStringList{"bad|" + i18n::tx("Miqdorni kiriting", "Введите количество") + "|"});
        // The cost was active before. The check moves the keypad to the quantity, so the next
        // digit lands where it is missing.
        QCOMPARE(st()->active(), QStringLiteral("qty"));
        QCOMPARE(label("posIntakeName"), QStringLiteral("Qurt (uy)"));
        support::spinFor(30);
        QVERIFY(intakes().empty());
        QVERIFY(events.isEmpty());
        // The name opens the prompt with what is there.
        QTest::mouseClick(shown<PosTap>("posIntakeRename"), Qt::LeftButton);
        QVERIFY(support::spinUntil([this] { return prompt() != nullptr; }));
        QCOMPARE(prompt()->text(), QStringLiteral("Qurt (uy)"));
        QVERIFY(answerPrompt("Qurt"));
        QVERIFY(support::spinUntil([this] { return st()->name() == "Qurt"; }));
    }

    // Without a connection the intake is put into the outbox and counts as done for the person at
    // the desk: the same toast and the same "done" as after a sent one.
    void offlineThroughTheOutbox() {
        make(kPinNon);
        type("min", {"del", "9"});
        digits("qty", "6");
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        support::await(Offline::setShop(7));
        // Setting the shop starts a prefetch. It has to end while the stub can still be reached,
        // before the cache is filled by hand and the address is changed.
        QVERIFY(support::spinUntil([] { return !Offline::prefetching_(); }, 5000));
        // The list is read again after an intake. With this copy in the cache the reload has
        // something to answer with while offline.
        OfflineCache::put("/products", Json::array({*json::parse(QString::fromUtf8(kPinNon))}));
        stub->clearRequests();
        // Nothing is expected to listen on this port, so a request that is tried all the same
        // fails instead of reaching the stub.
        Api::setBaseEndpoint("http://127.0.0.1:1");
        Net::markOffline();
        save();
        QVERIFY(saveEnded());
        // Exactly one entry, although the threshold was changed to 9 as well: only the intake
        // itself is queued.
        QCOMPARE(Outbox::waiting(), 1);
        const Json op = Outbox::ops().front();
        QCOMPARE(QString::fromStdString(op.value("kind", std::string())), QStringLiteral("intake"));
        QCOMPARE(QString::fromStdString(op.value("path", std::string())), QStringLiteral("/products/intake"));
        QCOMPARE(op["body"]["qty"], Json(6));
        // The threshold is not queued: it is lost offline, and the intake goes on as after a sent one.
        QVERIFY(toastLines().contains("ok|" + i18n::tx("Kirim saqlandi", "Приход сохранён") + "|Non · +6"));
        QCOMPARE(events, QStringList{"done"});
    }

    // When the server refuses the goods, nothing after the intake may happen: no reload, no sheet,
    // no "done", and the typed values stay for another try.
    void refusedKeepsTheValues() {
        stub->onJson("POST", "/products/intake", {{"error", "bad_request"}, {"message", "Nomi va miqdori kerak"}}, 400);
        make(kPinNon);
        digits("qty", "4");
        // Saved with a label on purpose. The empty events list below then proves that the sheet
        // stayed shut as well.
        save(true);
        QVERIFY(saveEnded());
        QCOMPARE(toastLines(), QStringList{"bad|" + i18n::tx("Kirim saqlanmadi", "Приход не сохранён") + "|Nomi va miqdori kerak"});
        QCOMPARE(st()->text("qty"), QStringLiteral("4"));
        QVERIFY(!st()->saved());
        QVERIFY(events.isEmpty());
        QVERIFY(stub->requestsTo("GET", "/products").empty());
        // And it can be saved again.
        answerIntake({{"id", 7}, {"name", "Non"}, {"barcode", "4780000100013"}});
        // The toast of the refused save is still in the log, so saveEnded() would be true too
        // early. The wait below is for "done" instead.
        save();
        QVERIFY(support::spinUntil([this] { return events == QStringList{"done"}; }));
        QCOMPARE(intakes().size(), size_t(2));
    }

    // Holds the server's answer back so that the save stays in flight, then tries to start it
    // again in every way the view offers. Just one intake may reach the server, or the goods would
    // be counted twice.
    void secondTapWhileSaving() {
        // The flag is shared with the handler by a shared_ptr, so it stays alive even if a failed
        // check leaves this case while the handler still waits. It is atomic because it is set
        // here and read in the handler.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("POST", "/products/intake", [release](const support::RecordedRequest&) {
            // The wait has an end, so a case that fails before the release does not hang the stub
            // for good.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"id", 7}, {"name", "Non"}, {"barcode", "4780000100013"}});
        });
        make(kPinNon);
        digits("qty", "2");
        QTest::mouseClick(shown<PosPrimary>("posIntakeSave")->tapper(), Qt::LeftButton);
        // Once the request has arrived the save is certainly under way, and the taps that follow
        // are truly second ones.
        QVERIFY(support::spinUntil([this] { return !intakes().empty(); }));
        QVERIFY(st()->busy());
        QVERIFY(shown<PosPrimary>("posIntakeSave")->spinner());
        QTest::mouseClick(shown<PosPrimary>("posIntakeSave")->tapper(), Qt::LeftButton);
        QTest::mouseClick(shown<PosButton>("posIntakeSaveLabel")->tapper(), Qt::LeftButton);
        // Calls the save directly, past the buttons, so the lock has to sit in the state itself
        // and not just in a disabled button.
        support::await(st()->save(view, true));
        // The desk hands another product meanwhile: the fields fill anew, the save still runs.
        view->configure(pinProduct(R"({"id":8,"name":"Somsa","sell_price":6000})"), std::nullopt, [this] { events << "done"; });
        // The refill changes the fields but must not clear the busy flag, or the new product could
        // be saved while the first request is still open.
        QCOMPARE(st()->name(), QStringLiteral("Somsa"));
        QVERIFY(st()->busy());
        *release = true;
        // Both callbacks log "done", so exactly one entry shows that the save ended once and did
        // not report to the old and the new callback alike.
        QVERIFY(support::spinUntil([this] { return events == QStringList{"done"}; }));
        QCOMPARE(intakes().size(), size_t(1));
        QVERIFY(!st()->busy());
    }

    // Once the goods are in, a later step failing never makes them "not saved".
    void afterTheGoodsAreIn_data() {
        QTest::addColumn<bool>("withLabel");
        QTest::addColumn<QString>("fails");  // "", "reload", "sheet"
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("toast");  // the second toast, after the success
        QTest::newRow("saved") << false << "" << QStringList{"done"} << "";
        QTest::newRow("with the label: the sheet, then done") << true << "" << QStringList{"sheet:300", "done"} << "";
        // The sheet still opens when the list cannot be read again: it is given the product from
        // the intake's answer and does not need the reload.
        QTest::newRow("the reload fails") << true << "reload" << QStringList{"sheet:300", "done"}
                                          << "bad|" + i18n::t("loadFailed");
        // The goods are in, so a sheet that throws costs only a second toast, and "done" follows
        // all the same.
        QTest::newRow("the sheet fails") << true << "sheet" << QStringList{"sheet:300", "done"}
                                         << "bad|" + i18n::tx("Yorliq chop etilmadi", "Этикетка не напечатана");
    }
    void afterTheGoodsAreIn() {
        QFETCH(bool, withLabel);
        QFETCH(QString, fails);
        // This local list hides the member of the same name. Where the log is meant, the code
        // below has to write this->events.
        QFETCH(QStringList, events);
        QFETCH(QString, toast);
        if (fails == "reload") stub->onJson("GET", "/products", {{"error", "server"}, {"message", "Server xatosi"}}, 500);
        if (fails == "sheet")
            PosIntakeState::setLabelSheet([this](QWidget*, Product p) -> QCoro::Task<void> {
                this->events << "sheet:" + QString::number(p.id().value_or(0));
                throw ApiError(QStringLiteral("Printer topilmadi"));
                // Never reached, but needed: without a co_ keyword the lambda would be a plain
                // function and throw at the call instead of inside the task.
                co_return;
            });
        make("", QStringLiteral("4780099000018"));
        digits("qty", "12");
        // While the list reloads and the sheet is open, the main button says it is saved.
        bool savedWhileSheet = false;
        // The saved mark has to be read while the sheet is open, so the sheet function itself
        // takes it down. The row where the sheet throws keeps its own function.
        if (withLabel && fails != "sheet")
            PosIntakeState::setLabelSheet([this, &savedWhileSheet](QWidget*, Product p) -> QCoro::Task<void> {
                this->events << "sheet:" + QString::number(p.id().value_or(0));
                savedWhileSheet = st()->saved();
                co_return;
            });
        save(withLabel);
        QVERIFY(answerPrompt("Qurt (uy)"));
        // "done" is the last step on each of these paths, so once it is logged the order of the
        // events and the number of requests are final.
        QVERIFY(support::spinUntil([this] { return this->events.contains("done"); }, 8000));
        QCOMPARE(this->events, events);
        QCOMPARE(intakes().size(), size_t(1));
        // One reload, with or without a label and also when it fails: it is not tried again.
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(1));
        const QStringList lines = toastLines();
        QCOMPARE(lines.first(), "ok|" + i18n::tx("Kirim saqlandi", "Приход сохранён") + "|Qurt (uy) · +12");
        // Only the start of the second toast is compared, since the error's own text follows the
        // title as the subtitle.
        if (toast.isEmpty()) QCOMPARE(lines.size(), 1);
        else QVERIFY2(lines.size() == 2 && lines[1].startsWith(toast), qPrintable(lines.join(" / ")));
        if (withLabel && fails != "sheet") QVERIFY(savedWhileSheet);
        QVERIFY(st()->saved());
        // The mark is also what the person sees: the main button carries the success text in place
        // of its usual one.
        QCOMPARE(shown<PosPrimary>("posIntakeSave")->findChild<PosLabel*>()->text(),
                 i18n::tx("Kirim saqlandi", "Приход сохранён"));
        // Any key takes the saved mark off.
        st()->key("1");
        QVERIFY(!st()->saved());
    }

    // ---- the whole desk

    void deskEndToEnd() {
        // The tools are looked up here but asked for only at the very end, so a machine without
        // them still runs every check up to the printed label.
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
        // Removes the logging function that init() has set, so that this case opens the real label
        // sheet.
        PosIntakeState::setLabelSheet({});
        shell_screens::installPages();
        // Records the printed PDFs instead of sending them to a printer; their number and content
        // are read at the end.
        auto printer = support::buildingPrints();
        pdf_print::setService(printer);
        // The stub from init() holds replies written by hand. The desk needs a shop that remembers
        // what it is sent, so that the received product shows up in the next list.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::turnPosModeOn();
        Carts::clear();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        PosController* c = shell->controller();
        QVERIFY(support::spinUntil([&] { return !c->loading() && !c->products().isEmpty(); }, 3000));
        // Taken after the first load has ended; the check for one more product further down
        // depends on it.
        const qsizetype before = c->products().size();
        const QString code = QStringLiteral("4780099000018");
        // Searches the whole app and not root, because the desk and its dialogs live in the app's
        // own window.
        auto named = [&](const QString& name) -> QWidget* {
            for (QWidget* w : app.findChildren<QWidget*>(name))
                if (w->isVisible()) return w;
            return nullptr;
        };
        auto tap = [&](const QString& name) {
            QWidget* w = named(name);
            QVERIFY2(w, qPrintable(name));
            // A button takes its clicks on an inner widget, so the click has to be aimed at that
            // one. Any other widget is clicked itself.
            if (auto* b = qobject_cast<PosButton*>(w)) w = b->tapper();
            if (auto* b = qobject_cast<PosPrimary*>(w)) w = b->tapper();
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        };

        // The scanner types a code the shop does not have.
        clock_::setManual(1'000'000, 1'000'000);
        shell->activateWindow();
        shell->setFocus();
        support::wedgeScan(code);
        // The clock was set by hand for the scan alone, so that the timing of the keys does not
        // hang on the speed of the machine. It runs normally again before anything waits on it.
        clock_::reset();
        QVERIFY(support::spinUntil([&] { return named("posNotFoundDialog") != nullptr; }, 3000));
        auto* shownCode = qobject_cast<PosLabel*>(named("posNotFoundCode"));
        QVERIFY(shownCode);
        QCOMPARE(shownCode->text(), code);
        tap("posNotFoundIntake");
        // The intake of a new product with the code, after its own look-up.
        QVERIFY(support::spinUntil([&] { return named("posScreen-intake") != nullptr; }, 3000));
        auto* intake = qobject_cast<PosIntake*>(named("posScreen-intake"));
        QVERIFY(intake);
        // The first look-up belongs to the scan, the second to the intake screen, which asks for
        // the code once more when it opens.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 2; }, 3000));
        // Time for the second answer to be taken in. Checked sooner, "not found" could merely mean
        // "not answered yet".
        support::spinFor(50);
        QVERIFY(!intake->state()->found());
        QCOMPARE(intake->state()->code(), std::optional<QString>(code));

        tap("posIntakeRename");
        QVERIFY(support::spinUntil([&] { return named("promptField") != nullptr; }));
        auto* field = qobject_cast<QLineEdit*>(named("promptField"));
        QTest::keyClicks(field, "Qurt (uy) 100 g");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return intake->state()->name() == "Qurt (uy) 100 g"; }));
        // Taps the tile to make its field active, then each digit on the keypad. The fields of a
        // new product are empty, so nothing has to be deleted first.
        auto keys = [&](const QString& tile, const QString& digits) {
            tap("posIntakeField-" + tile);
            for (QChar d : digits) tap("posKey-" + QString(d));
        };
        keys("qty", "12");
        keys("cost", "3000");
        keys("sell", "4500");
        auto* profit = qobject_cast<PosLabel*>(named("posIntakeProfitValue"));
        QVERIFY(profit);
        // 4500 - 3000 = 1500, and 1500 / 4500 is 33.3%, shown as 33.
        QCOMPARE(profit->text(), pinG("+1 500 so'm · 33%"));
        // Drops the requests made so far, so the counts below belong to this save alone.
        stub->clearRequests();
        tap("posIntakeSaveLabel");

        // The label sheet over the desk: printed once to a PDF.
        intake_label::LabelSheetBody* sheet = nullptr;
        QVERIFY(support::spinUntil([&] {
            // The sheet has no name to look for, so it is found by its type, and only once it is
            // visible.
            for (auto* b : app.findChildren<intake_label::LabelSheetBody*>())
                if (b->isVisible()) sheet = b;
            return sheet != nullptr;
        }, 5000));
        const auto sent = stub->requestsTo("POST", "/products/intake");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].body),
                 QString(R"({"barcode":"%1","name":"Qurt (uy) 100 g","cost_price":3000,"sell_price":4500,"unit":"dona","price_qty":1.0,"qty":12})")
                     .arg(code));
        // The desk's list was read again before the sheet: the new product and its stock are there.
        QVERIFY(!stub->requestsTo("GET", "/products").empty());
        // Exactly one more: the intake of an unknown code adds a product and leaves the others in
        // the list.
        QCOMPARE(c->products().size(), before + 1);
        std::optional<Product> made;
        for (const Product& p : c->products())
            if (p.barcode() == code) made = p;
        QVERIFY(made);
        QCOMPARE(made->stock(), 12.0);
        // Saved while the sheet is open; still busy (the main button spins) until it closes.
        QVERIFY(intake->state()->saved());
        // Saved and busy at once is right here: the goods are in, but the save task goes on until
        // the sheet is closed, which keeps a second tap out.
        QVERIFY(intake->state()->busy());
        sheet->printButton()->tap();

        // Then the empty intake.
        QVERIFY(support::spinUntil([&] { return named("posIntakeEmpty") != nullptr; }, 5000));
        QVERIFY(!named("posScreen-intake"));
        // The desk stays in the intake mode, ready for the next product, and does not go back to
        // selling.
        QCOMPARE(shell->state()->mode(), std::optional<QString>("intake"));
        QCOMPARE(printer->built.size(), 1);

        // The label's bars read back as the product's code.
        if (pdftoppm.isEmpty() || zbarimg.isEmpty()) QSKIP("pdftoppm or zbarimg is not installed");
        // Draws the recorded PDF as an image, so the code is read from the printed bars and not
        // from the data they were made from.
        const QImage page = support::popplerPage(printer->built.first());
        QVERIFY(!page.isNull());
        QCOMPARE(support::scanSymbols(page), QStringList{"EAN-13:" + code});
    }
};

// The moc file has to be included after this class because Q_OBJECT is used in a source file and
// not in a header; without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TstPosIntake)
#include "tst_pos_intake.moc"
