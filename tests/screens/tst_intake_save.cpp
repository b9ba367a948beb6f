// Saving intake lines: the request bodies, the checks, the answers (also
// offline), the reset for the next product, one intake per save while one
// runs, the received lines and their totals, the desk scan bar; end to end at
// desk width against the demo shop.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/net.h"
#include "core/outbox.h"
#include "core/session.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_view.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Texts are looked up when called, so expected values follow the language in force at that moment;
// the key must be plain ASCII.
QString stk(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Sets the barcode flag in the record and in the session's own variable, so that both agree. The
// gold prices are JSON inside a string, by fineness; the gold rows work their selling price out
// from them.
void saveShop(const QString& type, bool requireBarcode = false) {
    Session::updateShop({{"id", 1},
                         {"name", "Baraka do'koni"},
                         {"shop_type", type.toStdString()},
                         {"gold_prices", R"j({"585":1000000,"750":1200000})j"},
                         {"require_barcode", requireBarcode}});
    session::requireBarcode = requireBarcode;
}

// Keys as slow as a person's on the project clock, so that the scanner
// listener takes them for typing, not for a keyboard-wedge scanner.
void slowKeys(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // The clock moves before each key, so the first is also set off from whatever came before.
        // A key pressed after this function needs its own step, or it follows the last one with no
        // time between.
        clock_::advance(150);
        QTest::keyClick(w, c.toLatin1());
    }
}

// What a user's typing does: the text through the field, then its change handler.
void put(IntakeBoxField* f, const QString& text) {
    f->setText(text);
    // Passes on what the field holds after setText, which is also what a handler reading the field
    // would see.
    emit f->edited(f->text());
}

// A window with one intake view, its toast log and a count of how often the view called back after
// a save. The width decides the layout: the default 390 gives the phone form, and the desk tests
// pass 900 or more.
struct SaveHost : support::NoticeWindow {
    support::ToastLog toasts{&root};
    IntakeView* view;
    int saved = 0;
    explicit SaveHost(int width = 390) {
        view = new IntakeView(std::nullopt, {}, [this] { ++saved; });
        mount(view, width, 900);
    }
    // Gives an empty toast when none was shown, so a comparison fails with a message instead of
    // reading past an empty list.
    support::ShownToast last() const { return toasts.shown.isEmpty() ? support::ShownToast{} : toasts.shown.last(); }
};

// An accepted intake as the server tells it. The stock is the amount after the intake, so tests
// can make it differ from the quantity sent.
Json productAnswer(const char* name, double stock) {
    return {{"id", 77},     {"name", name},         {"category", "Ichimliklar"}, {"stock", stock},
            {"unit", "dona"}, {"sell_price", 16800}, {"price_qty", 1.0},         {"barcode", "4780000000017"}};
}

} // namespace

// Most cases start a stub with serve(), build a SaveHost, fill the form and save; the end-to-end
// and offline cases use the demo shop instead. Time stands on a manual clock, and label sheets are
// recorded in place of being shown.
class TstIntakeSave : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::optional<support::ManualClock> clock;
    // The products for which a label sheet was asked, in order.
    QList<Product> sheets;

    // Gives the list routes that the view reads, then lets the case add its own before the stub
    // starts. The endpoint is set last, so it has to run before the host is built.
    void serve(const std::function<void(support::StubService&)>& routes) {
        stub = std::make_unique<support::StubService>();
        stub->onJson("GET", "/categories", Json::array({{{"name", "Ichimliklar"}}}));
        stub->onJson("GET", "/products", Json::array());
        routes(*stub);
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
    }
    // Counts intakes that reached the stub, including those answered with an error.
    int intakes() const { return int(stub->requestsTo("POST", "/products/intake").size()); }
    // Needs at least one intake to have arrived, as it takes the last of the list.
    Json lastBody() const { return stub->requestsTo("POST", "/products/intake").back().json(); }
    // A complete line of 24 pieces bought at 14 000 and sold at 16 800. The summary test's sums
    // are worked out from these numbers, so a change here changes them too.
    static void fillLine(IntakeView* v, const QString& name = "Coca-Cola 1 l") {
        put(v->codeField(), "4780000000017");
        put(v->nameField(), name);
        put(v->qtyField(), "24");
        put(v->costField(), "14 000");
        put(v->sellField(), "16 800");
    }

private slots:
    void init() {
        beginCase();
        clock.emplace();
        Session::init();
        saveShop("oziq");
        sheets.clear();
        // Stands in for the sheet and finishes at once, so a save with a label is not held up by
        // an open window.
        IntakeView::setLabelSheet([this](QWidget*, Product p) -> QCoro::Task<void> {
            sheets.append(p);
            co_return;
        });
    }
    void cleanup() {
        // The hook captures this object, so it is taken out before anything is dropped. The spin
        // then lets late events run while the session, the stub and the clock are still there.
        IntakeView::setLabelSheet({});
        support::spinFor(30);
        Session::reset();
        stub.reset();
        clock.reset();
        endCase();
    }

    // ---- rules ----------------------------------------------------------------------------

    void bodies_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QStringList>("fields");  // field=value pairs typed in order
        QTest::addColumn<QString>("expected");
        // The expected body is compared as text, so the order of its keys counts as much as their
        // values. A body with one key too many or too few fails as well.
        QTest::newRow("pieces") << "oziq" << "dona" << 1.0 << QStringList{"qty=24", "cost=14 000", "sell=16 800"}
                                << R"({"name":"Mahsulot","cost_price":14000,"sell_price":16800,"unit":"dona","price_qty":1.0,"qty":24.0})";
        // Prices are typed for the basis and sent for a whole kilogram: 4 500 / 0.1 = 45 000 and 5
        // 200 / 0.1 = 52 000. The quantity stays in kilograms, and its decimal comma is
        // understood.
        QTest::newRow("kg typed per 100 g") << "oziq" << "kg" << 0.1 << QStringList{"qty=2,5", "cost=4 500", "sell=5 200"}
                                            << R"({"name":"Mahsulot","cost_price":45000,"sell_price":52000,"unit":"kg","price_qty":0.1,"qty":2.5})";
        // 7 001 for half a kilogram is 14 002 for a whole one. A selling price left blank is sent
        // as 0, not left out.
        QTest::newRow("500 g rounds half up") << "oziq" << "kg" << 0.5 << QStringList{"qty=1", "cost=7 001"}
                                              << R"({"name":"Mahsulot","cost_price":14002,"sell_price":0,"unit":"kg","price_qty":0.5,"qty":1.0})";
        // A quarter of a kilogram: 3 333 / 0.25 = 13 332.
        QTest::newRow("250 g") << "oziq" << "kg" << 0.25 << QStringList{"qty=1", "cost=3 333"}
                               << R"({"name":"Mahsulot","cost_price":13332,"sell_price":0,"unit":"kg","price_qty":0.25,"qty":1.0})";
        QTest::newRow("31 February not sent") << "oziq" << "dona" << 1.0 << QStringList{"qty=3", "expiry=31.02.2027"}
                                              << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":3.0})";
        // All eight characters are there, but the year is two digits short, so the key is left out
        // instead of a guessed date being sent.
        QTest::newRow("half-typed date not sent") << "oziq" << "dona" << 1.0 << QStringList{"qty=3", "expiry=01.09.20"}
                                                  << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":3.0})";
        // 2028 is a leap year, so 29 February is a real date and goes out in ISO form. The blanks
        // around the code and the category are trimmed.
        QTest::newRow("leap day, code and category")
            << "oziq" << "dona" << 1.0 << QStringList{"code= 4780000000017 ", "qty=3", "expiry=29.02.2028", "cat= Ichimliklar "}
            << R"({"barcode":"4780000000017","name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":3.0,"expiry_date":"2028-02-29","category":"Ichimliklar"})";
        // Everything but the digits is dropped from the IMEI, and the warranty is sent as a
        // number.
        QTest::newRow("IMEI digits and warranty") << "telefon" << "dona" << 1.0
                                                  << QStringList{"qty=1", "imei=35-6938 0356 43809", "warranty=12"}
                                                  << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":1.0,"imei":"356938035643809","warranty_months":12})";
        // Once the dashes are gone nothing is left of the IMEI, so its key is absent, as is that
        // of the blank warranty.
        QTest::newRow("no warranty, no IMEI digit") << "telefon" << "dona" << 1.0 << QStringList{"qty=1", "imei=--", "warranty="}
                                                    << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":1.0})";
        // A size of blanks alone counts as none; in the next row the blanks around a real size are
        // trimmed.
        QTest::newRow("clothing without a size") << "kiyim" << "dona" << 1.0 << QStringList{"qty=2", "size=  "}
                                                 << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":2.0})";
        QTest::newRow("clothing with a size") << "kiyim" << "dona" << 1.0 << QStringList{"qty=2", "size= XL "}
                                              << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":2.0,"size":"XL"})";
        // No price is typed: it comes from weight and fineness, 4.6 x 1 200 000 = 5 520 000. The
        // fineness comes after the weight here, so the price must follow a later change; at 585 it
        // would be 4 600 000.
        QTest::newRow("gold keys") << "oltin" << "dona" << 1.0
                                   << QStringList{"qty=1", "weight=4,6", "size=18", "stone=fianit", "proba=750"}
                                   << R"({"name":"Mahsulot","cost_price":0,"sell_price":5520000,"unit":"dona","price_qty":1.0,"qty":1.0,"proba":"750","weight_g":4.6,"size":"18","stone":"fianit"})";
        // The fineness is sent even when untouched, at its starting value 585, but without a
        // weight there is no price to work out and it stays 0.
        QTest::newRow("gold without weight or stone") << "oltin" << "dona" << 1.0 << QStringList{"qty=1"}
                                                      << R"({"name":"Mahsulot","cost_price":0,"sell_price":0,"unit":"dona","price_qty":1.0,"qty":1.0,"proba":"585"})";
    }
    // Enters one row's values in the order given and compares the whole request body, without
    // sending anything. The shop type is set before the host, as it decides which fields exist.
    void bodies() {
        QFETCH(QString, shop);
        QFETCH(QString, unit);
        QFETCH(double, factor);
        QFETCH(QStringList, fields);
        QFETCH(QString, expected);
        saveShop(shop);
        SaveHost h;
        auto* v = h.view;
        put(v->nameField(), "Mahsulot");
        if (unit != v->state().unit) v->pickUnit(unit);
        // The basis comes after the unit, because it is one of that unit's own.
        v->pickBasis(units::basisOf(unit, factor));
        for (const QString& f : fields) {
            const QString key = f.section('=', 0, 0), value = f.section('=', 1);
            // An empty option leaves the other half of the pair alone, so a fineness given after a
            // weight does not clear it.
            if (key == "proba") v->setGold(value, std::nullopt);
            else if (key == "weight") v->setGold(std::nullopt, value), v->weightField()->setText(value);
            else {
                // A key not named here ends at the stone field, so a new key needs its own branch.
                IntakeBoxField* field = key == "qty" ? v->qtyField() : key == "cost" ? v->costField() : key == "sell" ? v->sellField()
                                      : key == "expiry" ? v->expiryField() : key == "code" ? v->codeField() : key == "cat" ? v->catField()
                                      : key == "imei" ? v->imeiField() : key == "warranty" ? v->warrantyField() : key == "size" ? v->sizeField()
                                      : v->stoneField();
                // A field that this shop type does not have would be null; the message then names
                // the key in question.
                QVERIFY2(field, qPrintable(key));
                field->setText(value);
                v->refresh();
            }
        }
        QCOMPARE(QString::fromStdString(v->formState()->saveBody().dump()), expected);
    }

    // Feeds a catalogue answer straight into the view, so no service takes part. The name and the
    // catalogue id must both reach the body, though only the quantity was typed.
    void catalogLinkSendsItsId() {
        SaveHost h;
        auto* v = h.view;
        v->showLookup("4600494000010", BarcodeLookup(Json{{"catalog",
                                                          {{"id", 5013}, {"name", "Makfa makaron 400 g"}, {"unit", "dona"},
                                                           {"barcode", "4600494000010"}, {"source", "catalog"}}}}));
        put(v->qtyField(), "10");
        const Json b = v->formState()->saveBody();
        QCOMPARE(b.value("catalog_id", int64_t(0)), int64_t(5013));
        QCOMPARE(QString::fromStdString(b.value("name", std::string())), QString("Makfa makaron 400 g"));
    }

    void rules_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The first letters of the first two words, in capitals; blanks around and between them
        // don't matter, and the third word is ignored. A single word gives its first two letters.
        QTest::newRow("initials of three words") << "initials" << "  coca  cola zero " << "CC";
        QTest::newRow("initials of one word") << "initials" << "non" << "NO";
        QTest::newRow("initials of one letter") << "initials" << "x" << "X";
        QTest::newRow("initials split a hyphenated word") << "initials" << "Coca-Cola" << "CC";
        QTest::newRow("initials split at a tab") << "initials" << "sut\tqatiq" << "SQ";
        QTest::newRow("initials of a blank name") << "initials" << "   " << "?";
        // A code is at least four characters and digits only. These four rows try the length on
        // both sides of the limit, then a letter and a blank among the digits.
        QTest::newRow("four digits are a code") << "scan" << "4780" << "code";
        QTest::newRow("three digits are a name") << "scan" << "478" << "name";
        QTest::newRow("digits and a letter are a name") << "scan" << "4780a" << "name";
        QTest::newRow("digits with a blank are a name") << "scan" << "4780 0017" << "name";
        QTest::newRow("markup +20") << "markup" << "14000 16800" << "20";
        // One on 200 is 0.5 percent, which goes up to 1. In the next row -125 on 1000 is -12.5,
        // which goes to -13, so halves move away from zero on both sides.
        QTest::newRow("markup half away from zero") << "markup" << "200 201" << "1";
        QTest::newRow("markup below cost") << "markup" << "1000 875" << "-13";
        // A cost of 0 gives no markup at all, as there is nothing to divide by.
        QTest::newRow("markup without a cost") << "markup" << "0 5000" << "none";
        // The shop's day runs five hours ahead of UTC: 18:59 is still 23:59 on the 31st, and 19:00
        // is already midnight of the new year.
        QTest::newRow("day before 19:00 UTC") << "day" << "2026-12-31T18:59:00Z" << "31.12.2026";
        QTest::newRow("day from 19:00 UTC") << "day" << "2026-12-31T19:00:00Z" << "01.01.2027";
    }
    void rules() {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (kind == "initials") QCOMPARE(intake_view::initials(input), expected);
        else if (kind == "scan") QCOMPARE(intake_view::scanTextIsCode(input) ? QString("code") : QString("name"), expected);
        else if (kind == "markup") {
            const auto m = intake_view::markupPercent(input.section(' ', 0, 0).toDouble(), input.section(' ', 1).toDouble());
            QCOMPARE(m ? QString::number(*m) : QString("none"), expected);
        } else QCOMPARE(intake_view::shopDayDate(QDateTime::fromString(input, Qt::ISODate)), expected);
    }

    // ---- checks and answers --------------------------------------------------------------

    void checksComeInOrder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("codeRequired");
        QTest::addColumn<QString>("expected");
        // Each row also fails every check that comes after the one it expects, so only the order
        // decides which message appears.
        QTest::newRow("name first") << "  " << "0" << true << stk("productNameRequired");
        QTest::newRow("then the quantity") << "Non" << "0" << true << stk("qtyRequired");
        QTest::newRow("then the code") << "Non" << "2" << true << QString("Shtrix-kod majburiy");
    }
    void checksComeInOrder() {
        QFETCH(QString, name);
        QFETCH(QString, qty);
        QFETCH(bool, codeRequired);
        QFETCH(QString, expected);
        // The stub would accept the intake, so a count of zero shows that the check stopped it
        // before it was sent.
        serve([](support::StubService& s) { s.onJson("POST", "/products/intake", productAnswer("Non", 5)); });
        saveShop("oziq", codeRequired);
        SaveHost h;
        put(h.view->nameField(), name);
        put(h.view->qtyField(), qty);
        h.view->save();
        // A refused save sends nothing that could be waited for, so a fixed time is left in which
        // a wrong request would show up.
        support::spinFor(30);
        QCOMPARE(h.last().tone, QString("bad"));
        QCOMPARE(h.last().title, expected);
        QCOMPARE(intakes(), 0);
        QCOMPARE(h.view->nameField()->text(), name);
    }

    void successAddsTheLineAndResetsTheForm() {
        // The answered 36 differs from the 24 received, so the toast can only have its stock from
        // the server's answer.
        serve([](support::StubService& s) { s.onJson("POST", "/products/intake", productAnswer("Coca-Cola 1 l", 36)); });
        // A phone shop, because this case also needs the IMEI and warranty fields.
        saveShop("telefon");
        SaveHost h;
        auto* v = h.view;
        fillLine(v);
        put(v->catField(), "Ichimliklar");
        put(v->warrantyField(), "12");
        put(v->imeiField(), "356938035643809");
        v->setImage(QString("data:image/jpeg;base64,/9j/AA=="));
        v->save();
        QVERIFY(support::spinUntil([&] { return !v->state().lines.isEmpty() && !v->state().saving; }));
        QCOMPARE(h.last().title, stk("toastIntakeSaved"));
        QCOMPARE(h.last().subtitle, "Coca-Cola 1 l · " + stk("toastStockLeft") + ": " + units::qtyWithUnit(36, "dona") + " · " +
                                        units::priceLabel("dona", 1.0, 16800));
        const IntakeLine& line = v->state().lines.first();
        QCOMPARE(line.name, QString("Coca-Cola 1 l"));
        QCOMPARE(line.category, QString("Ichimliklar"));
        QCOMPARE(line.qty, 24.0);
        QCOMPARE(line.cost, 14000.0);
        QCOMPARE(line.sell, 16800.0);
        // The name was typed and no product picked, so the line counts as new; it has a selling
        // price, so it isn't marked as lacking one.
        QVERIFY(!line.existing && !line.noPrice);
        // Emptied for the next product; the category and warranty kept.
        for (auto* f : {v->codeField(), v->nameField(), v->costField(), v->sellField(), v->imeiField()})
            QCOMPARE(f->text(), QString());
        QCOMPARE(v->qtyField()->text(), QString("1"));  // single pieces start at one
        QCOMPARE(v->catField()->text(), QString("Ichimliklar"));
        QCOMPARE(v->warrantyField()->text(), QString("12"));
        QVERIFY(!v->state().image);
        // The host's callback runs once per accepted save, and a plain save asks for no label.
        QCOMPARE(h.saved, 1);
        QVERIFY(sheets.isEmpty());
        // The list is asked for again after the save; on a busy machine that read may still be on its way.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/categories").size() >= 2; }));
        // Time for a third read to show itself: one belongs to opening the view and one to the
        // save, and there must be no more.
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/categories").size()), 2);
    }

    void resetKeepsUnitBasisAndFineness() {
        serve([](support::StubService& s) { s.onJson("POST", "/products/intake", productAnswer("Uzuk", 1)); });
        saveShop("oltin");
        SaveHost h;
        auto* v = h.view;
        put(v->nameField(), "Uzuk");
        put(v->qtyField(), "1");
        // 750 is not the starting fineness, so finding it after the save shows that it was kept
        // and not set back.
        v->setGold(QString("750"), std::nullopt);
        put(v->weightField(), "4.6");
        put(v->stoneField(), "fianit");
        v->save();
        QVERIFY(support::spinUntil([&] { return !v->state().lines.isEmpty() && !v->state().saving; }));
        QCOMPARE(v->state().proba, QString("750"));
        QCOMPARE(v->qtyField()->text(), QString("1"));  // single pieces start at one
        QCOMPARE(v->weightField()->text(), QString());
        QCOMPARE(v->stoneField()->text(), QString());
        // The remembered weight has to go together with its field, or the next piece would begin
        // with the last one's weight.
        QCOMPARE(v->state().lastWeight, QString());
    }

    void answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("lineAdded");
        // The flag arrives as the text "true" and must still count. The subtitle joins the owner's
        // name and mark with the code that the product now has.
        QTest::newRow("code replaced")
            << 200
            << R"({"id":9,"name":"Choy","stock":10,"unit":"dona","barcode":"4780055500012","code_replaced":"true","code_owner":{"name":"Eski choy","belgi":"arxiv"}})"
            << "accent" << stk("codeReplacedTitle")
            << stk("codeTakenHere") + ": Eski choy · arxiv · " + stk("codeReplacedBody") + " 4780055500012" << true;
        // An owner that is no object is left out of the subtitle. The answer has no barcode
        // either, so the text ends with the blank that would have stood before it.
        QTest::newRow("code replaced, owner not an object")
            << 200 << R"({"id":9,"name":"Choy","stock":10,"code_replaced":true,"code_owner":"x"})" << "accent" << stk("codeReplacedTitle")
            << stk("codeReplacedBody") + " " << true;
        // The title and the subtitle are the app's own; the server's message is not the one shown.
        QTest::newRow("barcode required") << 422 << R"({"error":"barcode_required","message":"Shtrix-kod kerak"})" << "bad"
                                          << stk("intakeNotSaved") << "Shtrix-kod majburiy" << false;
        // The star tells the test not to compare the subtitle.
        QTest::newRow("other failure") << 500 << R"({"error":"internal","message":"Server xatosi"})" << "bad" << stk("intakeNotSaved")
                                       << "*" << false;
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, tone);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, lineAdded);
        serve([&](support::StubService& s) { s.onJson("POST", "/products/intake", *json::parse(answer), status); });
        SaveHost h;
        auto* v = h.view;
        put(v->nameField(), "Choy");
        put(v->qtyField(), "10");
        // Saves with a label, so that each row also shows whether the sheet is opened: only when
        // the line was added.
        v->save(true);
        QVERIFY(support::spinUntil([&] { return intakes() == 1 && !v->state().saving; }));
        support::spinFor(20);
        QCOMPARE(h.last().title, title);
        if (subtitle != "*") QCOMPARE(h.last().subtitle, subtitle);
        // Tones are compared only as bad or not bad, so "accent" in a row means no more than not
        // an error.
        QCOMPARE(h.last().tone == "bad", tone == "bad");
        QCOMPARE(v->state().lines.size(), lineAdded ? 1 : 0);
        QCOMPARE(sheets.size(), lineAdded ? 1 : 0);
        // A failure keeps what was typed.
        QCOMPARE(v->nameField()->text(), lineAdded ? QString() : QString("Choy"));
        // Being refused for a missing code teaches the session that this shop requires one. No
        // other answer may switch that on, and init() starts each row with it off.
        QCOMPARE(session::requireBarcode, QTest::currentDataTag() == QByteArray("barcode required"));
        // With the requirement now known, the form must report its own missing code without asking
        // the server again.
        if (session::requireBarcode) QVERIFY(v->formState()->codeMissing());
    }

    void oneIntakePerSaveWhileSaving() {
        // The answer is held until the presses are done.
        std::atomic<bool> release{false};
        serve([&](support::StubService& s) {
            s.on("POST", "/products/intake", [&](const support::RecordedRequest&) {
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return support::StubReply::json(productAnswer("Coca-Cola 1 l", 24));
            });
        });
        const auto letGo = qScopeGuard([&] { release = true; });
        SaveHost h;
        auto* v = h.view;
        fillLine(v);
        auto* save = v->findChild<DsButton*>("intakeSaveButton");
        auto* saveLabel = v->findChild<DsButton*>("intakeSaveLabelButton");
        save->tap();
        // Checked before the event loop turns again: the tap itself must mark the save as running,
        // or the presses right after it would get through.
        QVERIFY(v->state().saving);
        // The same button, the other button and both forms of the direct call, since each is a way
        // in for a second intake.
        save->tap();
        saveLabel->tap();
        v->save();
        v->save(true);
        QVERIFY(save->loading());
        QVERIFY(!saveLabel->tapEnabled());
        support::spinFor(50);
        release = true;
        QVERIFY(support::spinUntil([&] { return !v->state().saving; }));
        support::spinFor(30);
        QCOMPARE(intakes(), 1);
        QCOMPARE(v->state().lines.size(), 1);
        // The label asked for during the running save is dropped with its press and not carried
        // out afterwards.
        QVERIFY(sheets.isEmpty());
    }

    void offlineSaveQueuesAndAddsTheLine() {
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        SaveHost h;
        auto* v = h.view;
        // The demo shop requires a code; written, not typed, so that nothing is looked up.
        v->codeField()->setText("2000000041007");
        put(v->nameField(), "Qurt (uy) 100 g");
        put(v->qtyField(), "12");
        put(v->costField(), "3 000");
        put(v->sellField(), "4 500");
        // Only now, since signing in needed the demo service. The endpoint is moved and the
        // network marked offline before the save, so it has to go to the outbox.
        Api::setBaseEndpoint("http://127.0.0.1:1");
        Net::markOffline();
        v->save();
        QVERIFY(support::spinUntil([&] { return !v->state().lines.isEmpty() && !v->state().saving; }));
        QCOMPARE(Outbox::waiting(), 1);
        const Json op = Outbox::ops().front();
        QCOMPARE(QString::fromStdString(op.value("kind", std::string())), QString("intake"));
        QCOMPARE(QString::fromStdString(op.value("label", std::string())), QString("Kirim: Qurt (uy) 100 g"));
        // The success toast shows the stock expected after the intake (the outbox tells of the wait on its own).
        QString told;
        // Searched by title, because the outbox may have put a toast of its own after this one and
        // the last in the log need not be it.
        for (const auto& t : h.toasts.shown)
            if (t.title == stk("toastIntakeSaved")) told = t.subtitle;
        QVERIFY2(told.contains(units::qtyWithUnit(12, "dona")), qPrintable(told));
        QCOMPARE(v->nameField()->text(), QString());
        // The line is listed and the form emptied as after an answered save, though the intake is
        // still waiting in the outbox.
        QCOMPARE(v->state().lines.first().name, QString("Qurt (uy) 100 g"));
    }

    // ---- the desk ---------------------------------------------------------------------------

    void deskFromNinetyPixelsUnderWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desk");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    // 900 is the first width with the desk layout. The scan bar and the phone's scan card exclude
    // each other, so exactly one of them is visible at either width.
    void deskFromNinetyPixelsUnderWidth() {
        QFETCH(int, width);
        QFETCH(bool, desk);
        SaveHost h(width);
        QCOMPARE(h.view->isDesk(), desk);
        auto shown = [&](const char* name) {
            // Goes through every widget of that name, as one that exists but is hidden must not
            // count as shown.
            for (auto* w : h.view->findChildren<QWidget*>(name))
                if (w->isVisibleTo(h.view)) return true;
            return false;
        };
        QCOMPARE(shown("intakeScanBar"), desk);
        QCOMPARE(shown("intakePhoneScan"), !desk);
        // The form's cards are the same ones in either place.
        QVERIFY(h.view->nameField()->isVisibleTo(h.view));
    }

    void linesTableAndTotals() {
        int n = 0;
        serve([&](support::StubService& s) {
            s.on("POST", "/products/intake", [&](const support::RecordedRequest& r) {
                // Sends the request's own fields back with a stock and a new id, so both lines
                // keep the name, unit and prices the form sent.
                Json b = r.json();
                b["stock"] = 5;
                b["id"] = ++n;
                return support::StubReply::json(b);
            });
        });
        SaveHost h(1280);
        auto* v = h.view;
        QVERIFY(v->findChild<QWidget*>("intakeLinesEmpty"));
        QVERIFY(!v->findChild<QWidget*>("intakeSessionTotals"));
        // The first line is by weight and gets no selling price, which is what gives it the dash
        // and the "Narxsiz" badge.
        v->pickUnit("kg");
        put(v->nameField(), "Guruch lazer");
        put(v->qtyField(), "2");
        put(v->costField(), "10 000");
        v->save();
        QVERIFY(support::spinUntil([&] { return v->state().lines.size() == 1 && !v->state().saving; }));
        // The form keeps its unit after a save, so it is set back to pieces for the second line.
        v->pickUnit("dona");
        // The product brings its prices: 6 000 on a cost of 5 000 is the +20% looked for below.
        // Being picked, it also makes the line one already in stock.
        v->pickProduct(Product(JsonView(Json{{"id", 3}, {"name", "Non"}, {"unit", "dona"}, {"cost_price", 5000}, {"sell_price", 6000}})));
        put(v->qtyField(), "3");
        v->save();
        QVERIFY(support::spinUntil([&] { return v->state().lines.size() == 2 && !v->state().saving; }));
        const auto rows = v->findChildren<QWidget*>("intakeLineRow");
        QCOMPARE(rows.size(), 2);
        // Newest first.
        QCOMPARE(rows[0]->findChild<QLabel*>("lineInitials")->text(), QString("NO"));
        QCOMPARE(rows[0]->findChild<QLabel*>("lineMarkup")->text(), QString("+20%"));
        QCOMPARE(rows[0]->findChild<DsBadge*>("lineStatus")->text(), QString("Omborda bor"));
        QCOMPARE(rows[1]->findChild<QLabel*>("lineInitials")->text(), QString("GL"));
        QCOMPARE(rows[1]->findChild<QLabel*>("lineSell")->text(), QString("—"));
        QCOMPARE(rows[1]->findChild<DsBadge*>("lineStatus")->text(), QString("Narxsiz"));
        auto* totals = v->findChild<QWidget*>("intakeSessionTotals");
        QVERIFY(totals);
        QCOMPARE(totals->findChild<QWidget*>("intakeTotKinds")->findChild<QLabel*>("value")->text(),
                 QString("2 ") + i18n::tx("xil", "вид.") + " · 3 dona · 2 kg");  // 2 kg and 3 pieces are not 5
        // 2 x 10 000 for the rice and 3 x 5 000 for the bread. The rice has no selling price, so
        // it adds its cost to the loss but nothing to the sales.
        QCOMPARE(totals->findChild<QWidget*>("intakePurchase")->findChild<QLabel*>("value")->text(), i18n::group(35000));
        // Sales of 18 000 against a cost of 35 000.
        QCOMPARE(totals->findChild<QWidget*>("intakeTotProfit")->findChild<QLabel*>("value")->text(), i18n::fmt(-17000));
    }

    void scanBarSubmits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("lookedUp");
        QTest::newRow("a code") << " 4780020000015 " << true;
        QTest::newRow("three digits") << "478" << false;
        QTest::newRow("a name") << "Sut 1 l" << false;
    }
    // One Return in the scan bar, with the text going to the code field or the name field by the
    // same four-digit rule as in rules(). The bar is emptied either way.
    void scanBarSubmits() {
        QFETCH(QString, typed);
        QFETCH(bool, lookedUp);
        serve([](support::StubService& s) { s.onJson("GET", "/barcodes/lookup", Json{{"valid", true}}); });
        SaveHost h(1280);
        auto* v = h.view;
        // Picked beforehand, so that the name rows can show a submitted name letting go of it.
        v->pickProduct(Product(JsonView(Json{{"id", 3}, {"name", "Non"}})));
        QVERIFY(v->scanField());
        v->scanField()->setText(typed);
        QTest::keyClick(v->scanField(), Qt::Key_Return);
        QCOMPARE(v->scanField()->text(), QString());
        if (lookedUp) {
            QCOMPARE(v->codeField()->text(), typed.trimmed());
            QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/barcodes/lookup").size() == 1; }));
        } else {
            QCOMPARE(v->nameField()->text(), typed.trimmed());
            QVERIFY(!v->state().found);
            // For a name, the search for matching products is only scheduled on this timer; no
            // barcode lookup may go out.
            QVERIFY(v->matchTimer()->isActive());
            QVERIFY(stub->requestsTo("GET", "/barcodes/lookup").empty());
        }
    }

    // The scan bar's laser sweeps the scanner button alone: at every point of its run it
    // stays off the text field with its placeholder and off the read-the-label button.
    void scanBarLaserStaysOnTheScanner() {
        SaveHost h(1280);
        auto* bar = h.view->findChild<QWidget*>("intakeScanBar");
        // A missing bar gives a null laser too, so the single check below covers both.
        auto* laser = bar ? bar->findChild<Laser*>("intakeBarLaser") : nullptr;
        QVERIFY(laser);
        auto* scan = bar->findChild<QWidget*>("intakeBarScan");
        auto* edit = bar->findChild<QWidget*>("intakeScanEdit");
        auto* hint = bar->findChild<QWidget*>("intakeScanHint");
        auto* read = bar->findChild<QWidget*>("intakeBarRead");
        QVERIFY(scan && edit && hint && read);
        // Brings every widget's rectangle into the bar's coordinates, the only ones in which they
        // can be compared.
        auto inBar = [bar](QWidget* w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
        // The line's run: 30 down from its start and back.
        for (double ty : {0.0, 15.0, 30.0}) {
            // The line's present offset is taken out and the wanted one put in, so any point of
            // the run can be tested without waiting for the animation to reach it.
            const QRectF line = laser->lineRect().translated(0, ty - laser->frame().ty);
            // Rounded outwards to whole pixels, so a line that covers only part of a pixel still
            // counts as touching it.
            const QRect drawn = QRectF(line.translated(laser->mapTo(bar, QPoint(0, 0)))).toAlignedRect();
            QVERIFY2(inBar(scan).contains(drawn), qPrintable(QString::number(ty)));
            QVERIFY(!drawn.intersects(inBar(edit)));
            QVERIFY(!drawn.intersects(inBar(hint)));
            QVERIFY(!drawn.intersects(inBar(read)));
        }
    }

    // On a narrow desk the column names are cut at their end, never at their start.
    void linesHeaderCutsAtTheEnd() {
        // Wide enough for the desk layout, which starts at 900, yet too narrow for all the column
        // names to fit.
        SaveHost h(960);
        auto* table = h.view->findChild<QWidget*>("intakeLinesTable");
        QVERIFY(table);
        int cut = 0;
        for (DsElidedText* cell : table->findChildren<DsElidedText*>()) {
            const QString shown = cell->shownText();
            if (shown == cell->text()) continue;
            ++cut;
            // What is shown must be the beginning of the full text followed by the ellipsis
            // character; without that last character it has to match from the first letter on.
            QVERIFY2(shown.endsWith(QChar(0x2026)) && cell->text().startsWith(shown.chopped(1)), qPrintable(shown));
        }
        // If nothing were cut, the loop would have checked nothing and the case would pass empty.
        QVERIFY(cut > 0);
    }

    void summaryPanelFollowsTheLine() {
        SaveHost h(1280);
        auto* v = h.view;
        clock.reset();
        // 20:30 UTC is already 01:30 of the next day in the shop, so the title must say the 17th.
        // The view shows the new time only after refresh().
        clock.emplace(QDateTime::fromString("2026-12-16T20:30:00Z", Qt::ISODate).toMSecsSinceEpoch());
        v->refresh();
        QVERIFY(v->findChild<QLabel*>("intakeSumTitle")->text().endsWith("17.12.2026"));
        QVERIFY(!v->findChild<QWidget*>("intakeDraftBadge"));
        fillLine(v);
        QVERIFY(v->findChild<QWidget*>("intakeDraftBadge"));
        QCOMPARE(v->findChild<QLabel*>("intakeSumName")->text(), QString("Coca-Cola 1 l"));
        QCOMPARE(v->findChild<QLabel*>("intakeSumCode")->text(), QString("4780000000017"));
        auto value = [&](const char* name) { return v->findChild<QWidget*>(name)->findChild<QLabel*>("value")->text(); };
        // 24 x 16 800 = 403 200 in sales, and 24 x (16 800 - 14 000) = 67 200 in profit. A gain
        // carries a plus sign put before the number.
        QCOMPARE(value("intakeFigSell"), i18n::fmt(403200));
        QCOMPARE(value("intakeFigProfit"), "+" + i18n::fmt(67200));
        put(v->sellField(), "10 000");
        // 24 x (10 000 - 14 000) = -96 000; a loss has its sign from the number itself.
        QCOMPARE(value("intakeFigProfit"), i18n::fmt(-96000));
        // The purchase sum is the total that the new cost gives, not the one before it.
        put(v->costField(), "9 000");
        QCOMPARE(v->totalField()->text(), i18n::group(24 * 9000));
        QCOMPARE(value("intakePurchase"), i18n::group(24 * 9000));
        QVERIFY(!v->findChild<QWidget*>("intakeSumAddsToNote"));
        // The note that the intake adds to existing stock depends on a picked product; a typed
        // name and code alone don't bring it up.
        v->pickProduct(Product(JsonView(Json{{"id", 3}, {"name", "Non"}})));
        QVERIFY(v->findChild<QWidget*>("intakeSumAddsToNote"));
    }

    // ---- end to end --------------------------------------------------------------------------

    void deskScanTypeAndSaveWithLabel() {
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        // Forgets the requests made while signing in, so that what the stub holds comes from this
        // case.
        stub->clearRequests();
        SaveHost h(1280);
        auto* v = h.view;
        QVERIFY(v->isDesk());
        v->scanField()->setFocus();
        slowKeys(v->scanField(), "4780020000015");
        // slowKeys moves the clock only before its own keys, so Return needs its own step to pass
        // as typed.
        clock_::advance(150);
        QTest::keyClick(v->scanField(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return v->nameField()->text() == "Guruch (lazer)"; }));
        QCOMPARE(v->scanField()->text(), QString());
        for (auto [field, text] : {std::pair{v->qtyField(), "5"}, std::pair{v->costField(), "16000"}, std::pair{v->sellField(), "19000"}}) {
            field->edit()->setFocus();
            // The lookup may have filled these fields already; with the old text selected, typing
            // replaces it and does not add to it.
            field->edit()->selectAll();
            slowKeys(field->edit(), text);
        }
        QCOMPARE(v->costField()->text(), QString("16 000"));
        auto* button = v->findChild<DsButton*>("intakeSaveLabelButton");
        QVERIFY(button->tapEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The sheet comes after the save was answered, so once it is recorded the request and the
        // new line can be read.
        QVERIFY(support::spinUntil([&] { return sheets.size() == 1; }));
        const Json body = lastBody();
        QCOMPARE(QString::fromStdString(body.value("barcode", std::string())), QString("4780020000015"));
        QCOMPARE(QString::fromStdString(body.value("unit", std::string())), QString("kg"));
        QCOMPARE(body.value("qty", 0.0), 5.0);
        QCOMPARE(body.value("price_qty", 0.0), v->state().basis.factor);
        // The cost was typed for the view's current basis and is sent for a whole kilogram,
        // rounded to a whole number. The factor is taken from the view, so the check holds for
        // whichever basis it chose.
        QCOMPARE(body.value("cost_price", int64_t(0)), json::jsRound(16000 / v->state().basis.factor));
        QCOMPARE(sheets.first().name(), QString("Guruch (lazer)"));
        // More than the 5 just received: the label's product carries the server's stock, which
        // includes what was there before.
        QVERIFY(sheets.first().stock() > 5);
        const auto rows = v->findChildren<QWidget*>("intakeLineRow");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->findChild<DsElidedText*>("lineName")->text(), QString("Guruch (lazer)"));
        // Scanned by its code, the shop's own product is told as one already in stock, not as new.
        QVERIFY(v->state().lines.first().existing);
        QCOMPARE(rows[0]->findChild<DsBadge*>("lineStatus")->text(), QString("Omborda bor"));
        QCOMPARE(v->codeField()->text(), QString());
        QCOMPARE(v->nameField()->text(), QString());
        // The scanned product had switched the form to kilograms, and emptying it for the next
        // product leaves the unit so.
        QCOMPARE(v->state().unit, QString("kg"));
    }
};

QTEST_MAIN(TstIntakeSave)
#include "tst_intake_save.moc"
