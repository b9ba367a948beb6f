// The product card: its opening states, the basis and unit switches, the
// warnings and the markup, the gold proposal, the supplier and size pickers,
// the save bodies and the answers to a save, a delete and a photo; and, end
// to end, the card opened from the stock screen against the demo shop.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_edit.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/photo/photo_picker.h"
#include "ui/toast.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

// Each test builds a product from the defaults plus a few overrides, opens a card on it, drives
// the card's boxes and chips, and compares the shown texts, the save body or the requests a stub
// recorded. Before each test, init() resets the shared state, starts a fresh stub and puts a
// grocery-type shop in the session; a test that needs another shop sets it before it builds the
// card. Checks on the card alone use a card on the stack, while those about toasts, closing or the
// returned result go through PeWindow. Slots ending in _data supply the rows for the slot of the
// same name. The last test replaces the stub with the demo shop.
Product pe(const Json& j) {
    // The id 77 is the one that patches() and the PATCH and DELETE handlers below are tied to, so
    // an override of it would bypass them.
    Json p = {{"id", 77}, {"name", "Guruch (lazer)"}, {"unit", "kg"}, {"sell_price", 24000}, {"cost_price", 20000},
              {"stock", 12}};
    // An override replaces a default or adds a new key: {"price_qty", 0.5} leaves the price at
    // 24000 per kg, which the card then shows as 12 000. An empty argument leaves the defaults as
    // they are.
    for (const auto& [k, v] : j.items()) p[k] = v;
    return Product(p);
}

// The shop as the session holds it; an employee when permissions are given.
void peShop(const QString& type, std::optional<QStringList> perms = std::nullopt,
            const char* goldPrices = R"j({"585":800000,"750":1000000})j") {
    // The gold prices go in as a string that holds JSON, not as a nested object. The default has
    // 585 and 750 but no 999, and the gold proposal test relies on that gap.
    Json s = {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type.toStdString()}, {"gold_prices", goldPrices}};
    // No permissions means no "employee" key at all, which is how the tests set up an owner. An
    // empty list would still make an employee, one with no permissions.
    if (perms) {
        Json list = Json::array();
        for (const QString& p : *perms) list.push_back(p.toStdString());
        s["employee"] = {{"id", 7}, {"name", "Dilnoza"}, {"permissions", list}};
    }
    // The card has to be built after this call, which is why the tests set the shop first.
    Session::updateShop(s);
}

// The card as the stock screen pushes it: the second page of a navigator.
struct PeWindow : support::NoticeWindow {
    // An empty page that takes depth 1, so that depth 2 means the card is open and a pop has
    // somewhere to return to.
    QWidget* first = new QWidget;
    ProductEditPage* card;
    // Outlives the window: the push completes when the navigator goes.
    struct Outcome {
        // Stays invalid until the push returns. A card left without a value leaves it invalid too,
        // while a save or a delete gives true.
        QVariant result;
        // Set after the result, so a test that has waited for it can read the result straight
        // away.
        bool closed = false;
    };
    // Shared with the coroutine in the constructor, which holds its own pointer and may finish
    // after this window is gone.
    std::shared_ptr<Outcome> out = std::make_shared<Outcome>();
    // Shorthand for the tests. These references have to be declared after "out", since members are
    // initialised in the order they are declared.
    QVariant& result = out->result;
    bool& closed = out->closed;
    explicit PeWindow(const Product& p, int width = 390) : card(new ProductEditPage(p)) {
        mount(first, width, 900);
        // The pointers come in as parameters and not as captures: parameters are copied into the
        // coroutine's frame, while the captures would die with the temporary lambda at the end of
        // this statement. The task starts at once and goes on running although the returned object
        // is dropped.
        [](Navigator* nav, ProductEditPage* card, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
            // A local of the coroutine, so the string lives until the awaited push has ended.
            const QString name = QStringLiteral("product");
            o->result = co_await nav->push(card, name);
            o->closed = true;
        }(&root, card, out);
        // Waits until the push has taken effect, so that tests can look up and click the card's
        // children right after construction.
        support::spinUntil([&] { return root.depth() == 2; });
    }
};

// Gives the keys in the order the object yields them. The expected lists are not alphabetical, so
// comparing with them also checks that the body keeps its insertion order.
QStringList keysOf(const Json& j) {
    QStringList out;
    for (const auto& [k, v] : j.items()) out << QString::fromStdString(k);
    return out;
}

// Numbers compare by value (2 and 2.0 are the same stock), the rest as written.
bool peSame(const Json& a, const Json& b) {
    // The dumped texts of 2 and 2.0 differ, so numbers are compared as doubles. The comparison is
    // exact, with no tolerance.
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    return a.dump() == b.dump();
}

// A missing label and a hidden one both give null, so a test need not know which way the card
// takes a note away. Visibility is judged relative to the root, so it does not depend on the
// window really being on screen.
QLabel* peVisibleLabel(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(name);
    return l && l->isVisibleTo(root) ? l : nullptr;
}

// Encodes a small red picture in memory, so no image file has to be kept with the tests. The
// caller cuts the text at its comma and decodes the rest back into JPEG bytes.
QString tinyJpegDataUrl() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    // The buffer has to be open for writing before the image can be saved into it.
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// One object runs all the slots and all their rows, so whatever a test leaves in a member is seen
// by the next one unless init() resets it.
class TstProductEdit : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::atomic<int> patchCount{0};

    // A failed check in here returns from this helper alone; the caller goes on, but the failure
    // is recorded.
    void serve() {
        stub = std::make_unique<support::StubService>();
        // The ids 1 and 3 are the listed suppliers. The supplier test uses 3 as a known one and 9
        // and 12 as ones the list does not have.
        stub->on("GET", "/suppliers", [](const support::RecordedRequest&) {
            return support::StubReply::json(Json::array({{{"id", 1}, {"name", "Toshkent sut kombinati"}},
                                                         {{"id", 3}, {"name", "Samarqand non uyi"}}}));
        });
        QVERIFY(stub->start());
        // Done once the stub is running, so that requests from the cards go to its address and not
        // to the one left by an earlier test.
        Api::setBaseEndpoint(stub->base());
    }
    // Used to count the saves that really left the card as well as to read their bodies.
    std::vector<support::RecordedRequest> patches() const { return stub->requestsTo("PATCH", "/products/77"); }

private slots:
    // The order matters: the general reset comes first, then the session is set up, and the shop
    // is written into it last.
    void init() {
        support::resetAll();
        // Without this the second row of the stock conflict test would start at 2, and its first
        // save would be answered with success where a 409 is expected.
        patchCount = 0;
        Session::init();
        serve();
        // The default type; tests about gold or clothes call this again with their own.
        peShop("oziq");
    }
    void cleanup() {
        // Cards ask for the suppliers by themselves, so a reply may still be on its way when a
        // test ends. This gives it time to arrive while the stub is alive.
        support::spinFor(100);
        // The picker is global; left in place it would hand this test's file to the next one.
        photo::setFilePicker({});
        Session::reset();
        // Goes last, after the wait and the session reset, so that nothing is cut off in the
        // middle of a request.
        stub.reset();
    }

    // ---- opening --------------------------------------------------------------------------------

    void openingStates_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("priceQty");  // 0: absent
        QTest::addColumn<double>("sell");
        QTest::addColumn<QString>("sellText");
        QTest::addColumn<int>("chips");
        // Whether the label of the sell box has a basis in brackets.
        QTest::addColumn<bool>("basisInLabel");
        QTest::addColumn<bool>("unitNote");
        // The stored price is per whole unit and the box shows it for the basis: 24 000 x 0.5 = 12
        // 000. As the two differ, the note with the price per kg is shown.
        QTest::newRow("kg on 500 g") << "kg" << 0.5 << 24000.0 << "12 000" << 4 << true << true;
        // Without price_qty the basis is one whole unit, so the note would only repeat the box and
        // is left out.
        QTest::newRow("kg whole") << "kg" << 0.0 << 24000.0 << "24 000" << 4 << true << false;
        // 24 995 x 0.1 = 2 499.5, which is shown rounded up to 2 500.
        QTest::newRow("kg on 100 g, odd price") << "kg" << 0.1 << 24995.0 << "2 500" << 4 << true << true;
        QTest::newRow("piece") << "dona" << 0.0 << 14000.0 << "14 000" << 0 << false << false;
        // 14 000 x 2 = 28 000. A piece has no basis chips to choose from, but a stored basis of
        // two is still honoured and brings the note.
        QTest::newRow("piece on a basis of two") << "dona" << 2.0 << 14000.0 << "28 000" << 0 << false << true;
        // A unit outside the known ones opens without chips or a basis in the label, just as
        // "dona" does.
        QTest::newRow("unknown unit counts as piece") << "qadoq" << 0.0 << 500.0 << "500" << 0 << false << false;
        // A zero price is shown as 0 and not as an empty box, and it brings no note even on a 500
        // g basis.
        QTest::newRow("zero price") << "kg" << 0.5 << 0.0 << "0" << 4 << true << false;
    }
    void openingStates() {
        QFETCH(QString, unit);
        QFETCH(double, priceQty);
        QFETCH(double, sell);
        QFETCH(QString, sellText);
        QFETCH(int, chips);
        QFETCH(bool, basisInLabel);
        QFETCH(bool, unitNote);
        Json j = {{"unit", unit.toStdString()}, {"sell_price", sell}};
        // A 0 in the table means the key is left out entirely, which is a different case from
        // sending price_qty as 0.
        if (priceQty > 0) j["price_qty"] = priceQty;
        ProductEditPage card(pe(j));
        card.resize(390, 900);
        card.show();
        QCOMPARE(card.sellBox()->text(), sellText);
        int shown = 0;
        // The chips are counted by their name prefix, since the card has other chips too, such as
        // those for sizes and discounts.
        for (auto* c : card.findChildren<DsChip*>())
            if (c->objectName().startsWith("product-basis-") && c->isVisibleTo(&card)) ++shown;
        QCOMPARE(shown, chips);
        QCOMPARE(card.sellBox()->label().contains('('), basisInLabel);
        QCOMPARE(peVisibleLabel(&card, "product-unit-note") != nullptr, unitNote);
        // The stock pill shows the stock as loaded.
        QCOMPARE(card.findChild<DsBadge*>("product-stock-pill")->text(),
                 units::qtyWithUnit(12, units::normalizeUnit(unit)));
    }

    // One card goes through all the steps in turn, so each expected price depends on the one
    // before it: a step inserted in the middle changes the numbers after it.
    void basisAndUnitSwitchesChain() {
        ProductEditPage card(pe({{"price_qty", 0.5}, {"cost_price", 0}}));
        card.show();
        QCOMPARE(card.sellBox()->text(), QStringLiteral("12 000"));
        QVERIFY(card.sellBox()->label().endsWith("(" + units::basisText(card.basis()) + ")"));
        // The note gives the price of a whole kg, 24 000, while the box above it shows the 12 000
        // for 500 g.
        QCOMPARE(peVisibleLabel(&card, "product-unit-note")->text(), "1 " + units::unitName("kg") + " = " + i18n::fmt(24000));
        // The number in a chip's name is its place in the unit's list of bases: 0 is 1 kg, 1 is
        // 500 g and 3 is 100 g.
        QVERIFY(card.findChild<DsChip*>("product-basis-1")->selected());
        // 1 kg: 12 000 per 500 g becomes 24 000; the zero cost stays as it is.
        card.findChild<DsChip*>("product-basis-0")->tap();
        QCOMPARE(card.sellBox()->text(), QStringLiteral("24 000"));
        QCOMPARE(card.costBox()->text(), QStringLiteral("0"));
        QVERIFY(!peVisibleLabel(&card, "product-unit-note"));
        // 100 g, then a typed price, then back to 1 kg.
        card.findChild<DsChip*>("product-basis-3")->tap();
        // 24 000 per kg x 0.1 = 2 400.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("2 400"));
        card.sellBox()->edit()->setText("2 499");
        // unitSell() turns the typed price back into one for a whole unit: 2 499 / 0.1 = 24 990.
        // It reads the box, so the typed price counts without a save.
        QCOMPARE(card.unitSell(), 24990.0);
        card.findChild<DsChip*>("product-basis-0")->tap();
        // The new price and not the loaded 24 000 is restated, so a basis switch must not start
        // again from the product.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("24 990"));
        // Another unit: the first basis of "dona", prices per one piece, no chips, no basis text.
        card.pickUnit("dona");
        QCOMPARE(card.unit(), QStringLiteral("dona"));
        // The price for one whole unit is carried over as a number: 24 990 per kg becomes 24 990
        // per piece, with no conversion between the units.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("24 990"));
        QVERIFY(!card.sellBox()->label().contains('('));
        // The chips must not be found at all here, where a hidden one would still be returned.
        QVERIFY(!card.findChild<DsChip*>("product-basis-0"));
        // The same unit again changes nothing.
        card.sellBox()->edit()->setText("5 000");
        card.pickUnit("dona");
        // The typed 5 000 would also be lost if choosing the same unit loaded the price again.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("5 000"));
        // An emptied price stays empty through a switch.
        card.sellBox()->edit()->clear();
        card.pickUnit("kg");
        // Empty and zero are kept apart: the cost of 0 stayed "0" through the switch above, while
        // an emptied box must not turn into "0".
        QCOMPARE(card.sellBox()->text(), QString());
    }

    // On a 100 g basis the stored price is per gram, so 50 opens as 5 000. Typing 4 999 gives
    // 49.99 per gram, which comes back as the whole number 50.
    void gramOn100gBasisRoundsHalfUp() {
        ProductEditPage card(pe({{"unit", "gramm"}, {"price_qty", 100}, {"sell_price", 50}}));
        // For grams the factor counts grams, so it is 100 here, while 100 g of a product sold by
        // the kg has the factor 0.1.
        QCOMPARE(card.basis().factor, 100.0);
        QCOMPARE(card.sellBox()->text(), QStringLiteral("5 000"));
        card.sellBox()->edit()->setText("4 999");
        QCOMPARE(card.unitSell(), 50.0);
    }

    // The number in the last column is the whole stock that the warning announces. Since 0 is a
    // real answer, "no warning" needs a value of its own, -1.
    void floorWarning_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("typed");  // empty: left as it opened
        QTest::addColumn<QString>("pickUnit");
        QTest::addColumn<int>("warn");  // -1: none
        QTest::newRow("piece 2.5") << "dona" << "2.5" << "" << 2;
        // A decimal comma is read just like a point, so 2,7 is cut down to 2 and not rounded to 3.
        QTest::newRow("piece 2,7 with comma") << "dona" << "2,7" << "" << 2;
        QTest::newRow("piece whole") << "dona" << "3" << "" << -1;
        // 0.4 pieces leave nothing, and the warning must say so: 0 and not silence.
        QTest::newRow("piece below one") << "dona" << "0.4" << "" << 0;
        QTest::newRow("kg 2.5") << "kg" << "2.5" << "" << -1;
        // A unit sold by weight may hold 12.75, so the opened stock brings no warning.
        QTest::newRow("kg untouched decimals") << "kg" << "" << "" << -1;
        // Nothing is typed here: switching to pieces alone makes 12.75 a stock that would be cut
        // to 12, so the warning has to follow the unit as well as the text.
        QTest::newRow("kg decimals, then piece") << "kg" << "" << "dona" << 12;
        // Unlike 0.4, a typed 0 loses nothing when it is cut to a whole number.
        QTest::newRow("zero") << "dona" << "0" << "" << -1;
    }
    void floorWarning() {
        QFETCH(QString, unit);
        QFETCH(QString, typed);
        QFETCH(QString, pickUnit);
        QFETCH(int, warn);
        ProductEditPage card(pe({{"unit", unit.toStdString()}, {"stock", 12.75}}));
        card.show();
        // An empty text in the table means "do not touch the box", so these rows cannot describe a
        // box that was emptied.
        if (!typed.isEmpty()) card.stockBox()->edit()->setText(typed);
        // The unit is changed after the typing, so the warning is checked in its final state.
        if (!pickUnit.isEmpty()) card.pickUnit(pickUnit);
        auto* note = peVisibleLabel(&card, "product-floor-note");
        // Presence is compared first, so a missing note fails the row here, and the text is read
        // only when there is one.
        QCOMPARE(note != nullptr, warn >= 0);
        if (note) QCOMPARE(note->text(), i18n::t("stockWillFloor", {{"n", QString::number(warn)}}));
    }

    void markup_data() {
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("sell");
        QTest::addColumn<int>("markup");  // 9999: none
        QTest::addColumn<QString>("tone");
        // The markup is the profit as a share of the cost: (10 000 - 8 000) / 8 000 = 25%.
        QTest::newRow("25 up") << 8000.0 << 10000.0 << 25 << "ok";
        // Measured against the cost and not the sell price: -2 000 / 10 000 = -20%.
        QTest::newRow("below cost") << 10000.0 << 8000.0 << -20 << "bad";
        // 10 / 2 000 is exactly 0.5%, which must become 1. The next row is its mirror, where
        // rounding towards plus infinity would give 0 and not -1.
        QTest::newRow("half rounds away up") << 2000.0 << 2010.0 << 1 << "ok";      // 0.5
        QTest::newRow("half rounds away down") << 2000.0 << 1990.0 << -1 << "bad";  // -0.5
        // With no cost there is nothing to divide by, so the text is left out and no number is
        // invented.
        QTest::newRow("no cost") << 0.0 << 10000.0 << 9999 << "";
        // Without a sell price the formula would give -100%, so this case has to be left out on
        // purpose.
        QTest::newRow("no sell") << 8000.0 << 0.0 << 9999 << "";
    }
    void markup() {
        QFETCH(double, cost);
        QFETCH(double, sell);
        QFETCH(int, markup);
        QFETCH(QString, tone);
        ProductEditPage card(pe({{"unit", "dona"}, {"cost_price", cost}, {"sell_price", sell}}));
        card.show();
        auto* text = peVisibleLabel(&card, "product-markup-text");
        QCOMPARE(text != nullptr, markup != 9999);
        // The rows without a markup have nothing more to compare, and the pointer is null for
        // them.
        if (!text) return;
        // A rise carries no plus sign, and a loss has the plain hyphen that QString::number
        // writes, unlike the discount badge with its longer minus.
        QCOMPARE(text->text(), i18n::tx("Ustama", "Наценка") + " " + QString::number(markup) + "%");
        // The colour is taken from the theme by the tone's name, so the check holds when the
        // palette changes.
        QCOMPARE(text->palette().color(QPalette::WindowText), tk(&card).tone(tone).strong);
        QVERIFY(peVisibleLabel(&card, "product-profit")->text().contains(i18n::group(sell - cost)));
    }

    // The number on the closed section depends on the type of the shop. A field added to that
    // section for one type must be counted in its row here.
    void moreCount_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("count");
        QTest::newRow("oziq") << "oziq" << 6;
        QTest::newRow("telefon") << "telefon" << 4;
        QTest::newRow("oltin") << "oltin" << 4;
        QTest::newRow("kiyim") << "kiyim" << 5;
        QTest::newRow("dorixona") << "dorixona" << 5;
        QTest::newRow("qurilish") << "qurilish" << 5;
    }
    void moreCount() {
        QFETCH(QString, type);
        QFETCH(int, count);
        // Replaces the shop that init() set, before the card below reads it.
        peShop(type);
        ProductEditPage card(pe({}));
        card.show();
        QCOMPARE(card.findChild<QLabel*>("product-more-count")->text(),
                 QString::number(count) + " ta");
        // The section and its delete button start hidden but already exist: findChild must return
        // them, or the calls on them would crash.
        QVERIFY(!card.findChild<QWidget*>("product-more")->isVisibleTo(&card));
        QVERIFY(!card.findChild<DsButton*>("product-delete")->isVisibleTo(&card));
        card.findChild<DsCard*>("product-more-toggle")->tap();
        QVERIFY(card.more());
        QVERIFY(card.findChild<QWidget*>("product-more")->isVisibleTo(&card));
        QVERIFY(card.findChild<DsButton*>("product-delete")->isVisibleTo(&card));
    }

    // The proposal may overwrite the sell box while it is empty or still holds the last proposal;
    // a price that differs from it belongs to the user.
    void goldProposalFollowsUntilTyped() {
        peShop("oltin");
        ProductEditPage card(pe({{"unit", "dona"}, {"sell_price", 0}, {"weight_g", 2}}));
        card.show();
        // The product has no fineness of its own, so the card starts on 585.
        QCOMPARE(card.proba(), QStringLiteral("585"));
        QVERIFY(card.findChild<DsChip*>("product-proba-585")->selected());
        // Empty sell price: the weight writes the proposal, each new weight rewrites it.
        card.sellBox()->edit()->clear();
        card.weightBox()->edit()->setText("3");
        // 3 g x 800 000 for 585 = 2 400 000.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("2 400 000"));
        card.weightBox()->edit()->setText("3.5");
        // 3.5 x 800 000. The box is no longer empty, but it holds the card's own proposal, so it
        // is rewritten.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("2 800 000"));
        card.findChild<DsChip*>("product-proba-750")->tap();
        QCOMPARE(card.proba(), QStringLiteral("750"));
        // 3.5 x 1 000 000 for 750: a new fineness recalculates just as a new weight does.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("3 500 000"));
        // A fineness without a price leaves the field alone.
        card.findChild<DsChip*>("product-proba-999")->tap();
        // The shop has no price for 999, and the old proposal stays where an empty box or a 0
        // might be expected.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("3 500 000"));
        // The user's own price stays.
        card.findChild<DsChip*>("product-proba-750")->tap();
        card.sellBox()->edit()->setText("3 600 000");
        card.weightBox()->edit()->setText("4");
        // The weight of 4 g would propose 4 000 000, but 3 600 000 was typed by hand.
        QCOMPARE(card.sellBox()->text(), QStringLiteral("3 600 000"));
    }

    // Gold sold by the gram gets the price of a gram times the basis: 800 000 x 1, and 800 000 x
    // 100 = 80 000 000.
    void goldPerGramProposalOnABasis_data() {
        QTest::addColumn<double>("priceQty");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("one gram") << 1.0 << "800 000";
        QTest::newRow("100 g") << 100.0 << "80 000 000";
    }
    void goldPerGramProposalOnABasis() {
        QFETCH(double, priceQty);
        QFETCH(QString, proposal);
        peShop("oltin");
        ProductEditPage card(pe({{"unit", "gramm"}, {"price_qty", priceQty}, {"sell_price", 0}}));
        card.sellBox()->edit()->clear();
        // The card writes its proposal when the weight changes, so the box is emptied first and
        // this edit sets it off.
        card.weightBox()->edit()->setText("1");
        QCOMPARE(card.sellBox()->text(), proposal);
        // Compared on the same basis: a new fineness rewrites the proposal it wrote.
        card.pickProba("750");
        // The price per gram is the same for both rows. On the 100 g basis the box would then hold
        // 100 000 000, so an old proposal compared per gram would look like a typed price and
        // block this.
        QCOMPARE(card.unitSell(), 1000000.0);
    }

    void supplierFallback() {
        ProductEditPage card(pe({{"supplier_id", 9}, {"supplier_name", "Xorazm guruch savdo"}}));
        using Items = QList<QPair<QString, QString>>;
        // Checked before the event loop has run, so the list of suppliers cannot have arrived. The
        // product's own supplier must be there already, or the picker would open without its
        // current choice.
        QCOMPARE(card.supplierItems(), (Items{{"", i18n::t("noSupplierGroup")}, {"9", "Xorazm guruch savdo"}}));
        // The empty choice, the two listed suppliers and the product's own, which is put after
        // them because the list lacks it.
        QVERIFY(support::spinUntil([&] { return card.supplierItems().size() == 4; }));
        QCOMPARE(card.supplierItems().at(1), (QPair<QString, QString>{"1", "Toshkent sut kombinati"}));
        QCOMPARE(card.supplierItems().last().first, QStringLiteral("9"));
        ProductEditPage bare(pe({{"supplier_id", 12}}));
        // Without a name in the product the id itself serves as the text.
        QCOMPARE(bare.supplierItems().last(), (QPair<QString, QString>{"12", "#12"}));
        // A listed supplier adds no item of its own; choosing none empties the id.
        ProductEditPage listed(pe({{"supplier_id", 3}}));
        // Three and not four: supplier 3 is in the list and must not appear twice.
        QVERIFY(support::spinUntil([&] { return listed.supplierItems().size() == 3; }));
        listed.setSupplier({});
        // The empty id is sent as null, the same value the body has for a product that never had a
        // supplier.
        QCOMPARE(listed.saveBody()["supplier_id"], Json());
    }

    void sizeChips() {
        peShop("kiyim");
        ProductEditPage card(pe({{"unit", "dona"}}));
        card.show();
        card.findChild<DsChip*>("product-sizechip-M")->tap();
        QCOMPARE(card.sizeBox()->text(), QStringLiteral("M"));
        QVERIFY(card.findChild<DsChip*>("product-sizechip-M")->selected());
        // A tap on the selected chip empties the box, so the chip works as a switch.
        card.findChild<DsChip*>("product-sizechip-M")->tap();
        QCOMPARE(card.sizeBox()->text(), QString());
        card.sizeBox()->edit()->setText("m ");
        // The chip is matched without regard to case or outer spaces, so a hand-typed "m " still
        // marks M.
        QVERIFY(card.findChild<DsChip*>("product-sizechip-M")->selected());
        card.findChild<DsChip*>("product-sizechip-XL")->tap();
        // A chip replaces the text and does not add to it.
        QCOMPARE(card.sizeBox()->text(), QStringLiteral("XL"));
    }

    void headerFollowsTheTyping() {
        peShop("oziq");
        // Expiry today gives 0 days left, the edge between a coming date and one that has passed.
        ProductEditPage card(pe({{"discount_percent", 15}, {"expiry_date", QDate::currentDate().toString(Qt::ISODate).toStdString()}}));
        card.show();
        card.nameBox()->edit()->setText("  Guruch Alanga  ");
        QCOMPARE(card.findChild<QLabel*>("product-header-name")->text(), QStringLiteral("Guruch Alanga"));
        card.nameBox()->edit()->clear();
        // An emptied name falls back to the loaded one, so the header is never blank while the
        // user retypes it.
        QCOMPARE(card.findChild<QLabel*>("product-header-name")->text(), QStringLiteral("Guruch (lazer)"));
        QCOMPARE(card.findChild<DsBadge*>("product-discount-pill")->text(), QStringLiteral("\u221215%"));
        auto* expiry = card.findChild<DsBadge*>("product-expiry");
        QVERIFY(expiry);
        // On its last day a product is still a warning.
        QCOMPARE(expiry->tone(), QStringLiteral("warn"));
        // The spaces around the 0 keep the check from matching a number such as 10.
        QVERIFY(expiry->text().contains(" 0 "));
        // No discount chip is selected for 15; a chip changes the badge at once.
        card.setMore(true);
        for (auto* c : card.findChildren<DsChip*>())
            if (c->objectName().startsWith("product-discount-")) QVERIFY(!c->selected());
        card.findChild<DsChip*>("product-discount-20")->tap();
        QCOMPARE(card.findChild<DsBadge*>("product-discount-pill")->text(), QStringLiteral("\u221220%"));
        card.findChild<DsChip*>("product-discount-0")->tap();
        // A discount of 0 removes the badge; it does not show it with 0%.
        QVERIFY(!card.findChild<DsBadge*>("product-discount-pill"));
    }

    // ---- save bodies ------------------------------------------------------------------------------

    void saveBodies_data() {
        QTest::addColumn<QString>("type");
        // Anything other than "owner" is split at the commas and makes an employee with just those
        // permissions.
        QTest::addColumn<QString>("perms");  // "owner" or a comma list
        QTest::addColumn<QString>("product");
        // Applied from left to right, so one field may be edited twice. A field with nothing after
        // its "=" is emptied.
        QTest::addColumn<QString>("edits");  // field=text;...
        // Lists only the keys a row cares about. A name starting with "-" must be missing from the
        // body, and its value is ignored.
        QTest::addColumn<QString>("expected");
        // Stored for a basis of 500 g, so the boxes open at half the prices given here and the
        // body has to double them again.
        const QString kg = R"j({"unit":"kg","price_qty":0.5,"sell_price":24000,"cost_price":20000,"stock":12,"low_stock_threshold":3})j";
        // The one row whose keys are compared in full and in order. The untouched stock is not
        // sent, while the missing discount and supplier go as 0 and null.
        QTest::newRow("nothing changed")
            << "oziq" << "owner" << kg << ""
            << R"j({"name":"Guruch (lazer)","sell_price":24000,"discount_percent":0,"cost_price":20000,"unit":"kg","price_qty":0.5,"low_stock_threshold":3,"supplier_id":null})j";
        // After 13 and back to 12 the stock equals what was loaded, so it must not be sent; the
        // check at the end of saveBodies() covers that.
        QTest::newRow("stock edited back") << "oziq" << "owner" << kg << "stock=13;stock=12"
                                           << R"j({"unit":"kg","low_stock_threshold":3})j";
        // An emptied stock means 0. Whenever the stock goes out, the loaded value goes with it as
        // stock_before, so the server can notice a change made in between.
        QTest::newRow("stock emptied") << "oziq" << "owner" << kg << "stock=" << R"j({"stock":0,"stock_before":12})j";
        QTest::newRow("kg stock") << "oziq" << "owner" << kg << "stock=2.5" << R"j({"stock":2.5,"stock_before":12})j";
        // 2.5 pieces are cut to 2, in line with the warning, while stock_before keeps the loaded
        // 4.
        QTest::newRow("piece stock floored")
            << "oziq" << "owner" << R"j({"unit":"dona","stock":4})j" << "stock=2.5" << R"j({"stock":2,"stock_before":4})j";
        // Both prices go out per kg: 12 000 / 0.5 = 24 000 and 10 001 / 0.5 = 20 002.
        QTest::newRow("500 g price restated") << "oziq" << "owner" << kg << "sell=12 000;cost=10 001"
                                              << R"j({"sell_price":24000,"cost_price":20002,"price_qty":0.5})j";
        // The price typed here must not reach the body. Seeing the cost is not enough to send it:
        // without price_edit that key is dropped as well.
        QTest::newRow("no price_edit") << "oziq" << "stock,cost_view" << kg << "sell=1"
                                       << R"j({"-sell_price":0,"-discount_percent":0,"-cost_price":0})j";
        // The reverse case: the employee may change prices but cannot see the cost, so the body
        // leaves it out.
        QTest::newRow("price_edit without cost_view") << "oziq" << "price_edit" << kg << ""
                                                       << R"j({"sell_price":24000,"discount_percent":0,"-cost_price":0})j";
        // A threshold of 0 is replaced by the default for the type of shop, here 5; the next row
        // shows that the default for gold is 0.
        QTest::newRow("threshold 0 gives the default") << "oziq" << "owner" << kg << "low=0" << R"j({"low_stock_threshold":5})j";
        QTest::newRow("threshold emptied, gold default") << "oltin" << "owner" << kg << "low=" << R"j({"low_stock_threshold":0})j";
        QTest::newRow("supplier kept") << "oziq" << "owner" << R"j({"supplier_id":3})j" << "" << R"j({"supplier_id":3})j";
        // The weight accepts a decimal comma, and the stone and the size lose their outer spaces.
        // The untouched fineness is sent too.
        QTest::newRow("gold fields")
            << "oltin" << "owner" << R"j({"unit":"dona","proba":"750","weight_g":3.2,"stone":"fianit","size":"17"})j"
            << "weight=4,5;stone=  zumrad ;size= 18 "
            << R"j({"proba":"750","weight_g":4.5,"stone":"zumrad","size":"18"})j";
        // An emptied weight is null, while empty texts go out as "" and not as null.
        QTest::newRow("gold weight emptied") << "oltin" << "owner" << R"j({"unit":"dona","weight_g":3.2})j" << "weight="
                                             << R"j({"weight_g":null,"stone":"","size":""})j";
        // A weight of 0 counts as no weight, so it gives null just as an emptied box does.
        QTest::newRow("gold weight 0") << "oltin" << "owner" << R"j({"unit":"dona","weight_g":3.2})j" << "weight=0"
                                       << R"j({"weight_g":null})j";
        // A clothes shop sends the size without the gold fields.
        QTest::newRow("sizes") << "kiyim" << "owner" << R"j({"unit":"dona"})j" << "size= M " << R"j({"size":"M","-proba":0})j";
        // The image is left out unless a new one was picked, so an ordinary save does not send the
        // photo again.
        QTest::newRow("no sizes, no gold") << "oziq" << "owner" << kg << "" << R"j({"-size":0,"-proba":0,"-image":0})j";
    }
    void saveBodies() {
        QFETCH(QString, type);
        QFETCH(QString, perms);
        QFETCH(QString, product);
        QFETCH(QString, edits);
        QFETCH(QString, expected);
        if (perms == "owner") peShop(type);
        else peShop(type, perms.split(','));
        ProductEditPage card(pe(json::parse(product.toUtf8()).value()));
        for (const QString& e : edits.split(';', Qt::SkipEmptyParts)) {
            // Everything after the first "=" is the text, spaces included, which the rows about
            // trimming depend on.
            const QString field = e.section('=', 0, 0), text = e.section('=', 1);
            // A name that matches none of these falls through to the size box, so a misspelt field
            // in the table would edit the size.
            ProductFieldBox* box = field == "stock"    ? card.stockBox()
                                   : field == "sell"   ? card.sellBox()
                                   : field == "cost"   ? card.costBox()
                                   : field == "low"    ? card.lowBox()
                                   : field == "weight" ? card.weightBox()
                                   : field == "stone"  ? card.stoneBox()
                                                       : card.sizeBox();
            // Stops the row with a failure when the card has no such box, before the next line
            // uses the pointer.
            QVERIFY(box);
            box->edit()->setText(text);
        }
        const Json body = card.saveBody();
        const Json want = json::parse(expected.toUtf8()).value();
        // The other rows list only part of the body, so comparing all their keys would fail.
        if (QTest::currentDataTag() == QByteArray("nothing changed")) QCOMPARE(keysOf(body), keysOf(want));
        for (const auto& [k, v] : want.items()) {
            if (k.front() == '-') {
                QVERIFY2(!body.contains(k.substr(1)), k.c_str());
                continue;
            }
            QVERIFY2(body.contains(k), k.c_str());
            // The message carries the value actually sent, since the row name alone would not show
            // what was wrong.
            QVERIFY2(peSame(body[k], v), (k + ": " + body[k].dump()).c_str());
        }
        // Covers each row that does not mention the stock: neither key may appear unless the stock
        // was changed.
        if (!want.contains("stock")) QVERIFY(!body.contains("stock") && !body.contains("stock_before"));
    }

    // The gold shop, the edited stock and a picked photo together bring in the optional parts of
    // the body, so the place of each key can be checked at once.
    void keyOrderOfAFullBody() {
        peShop("oltin");
        ProductEditPage card(pe({{"supplier_id", 1}}));
        // Differs from the loaded 12, which brings in both stock keys.
        card.stockBox()->edit()->setText("3");
        photo::setFilePicker([](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // A picked photo is the only way "image" joins; set through the picker below.
        QTemporaryDir dir;
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString path = dir.filePath("p.png");
        QVERIFY(img.save(path));
        photo::setFilePicker([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
        support::await(card.pickImage());
        QCOMPARE(keysOf(card.saveBody()),
                 (QStringList{"name", "sell_price", "discount_percent", "cost_price", "unit", "price_qty", "stock",
                              "stock_before", "low_stock_threshold", "supplier_id", "image", "proba", "weight_g",
                              "stone", "size"}));
        // The file picked was a PNG, so the card must have encoded it again as JPEG.
        QVERIFY(QString::fromStdString(card.saveBody()["image"].get<std::string>()).startsWith("data:image/jpeg;base64,"));
    }

    // ---- answers to a save, a delete, a photo -------------------------------------------------------

    void twoSavesAroundAStockConflict_data() {
        QTest::addColumn<bool>("withCurrent");
        QTest::newRow("with current") << true;
        QTest::newRow("without current") << false;
    }
    // The second save shows what the card learned from the conflict: with a current stock in the
    // answer that becomes the new stock_before, without one the loaded 12 is sent again.
    void twoSavesAroundAStockConflict() {
        QFETCH(bool, withCurrent);
        stub->on("PATCH", "^/products/77$", [this, withCurrent](const support::RecordedRequest& r) {
            // The counter gives its old value, so the first request gets the conflict and later
            // ones succeed.
            if (patchCount++ == 0) {
                Json e = {{"error", "stock_changed"}, {"message", "Qoldiq o'zgargan"}};
                if (withCurrent) e["current"] = "7";  // read leniently
                return support::StubReply::json(e, 409);
            }
            return support::StubReply::json(r.json());
        });
        PeWindow w(pe({{"unit", "dona"}, {"stock", 12}}));
        w.card->stockBox()->edit()->setText("20");
        QTest::mouseClick(w.card->findChild<DsButton*>("productEditSave"), Qt::LeftButton);
        // Waits for both, since the error alone could be seen while the save is still finishing.
        QVERIFY(support::spinUntil([&] { return !w.card->saving() && !w.card->error().isEmpty(); }));
        // When the answer has no current stock the message says 0, even though 0 is not taken over
        // as the new base.
        QCOMPARE(w.card->error(),
                 i18n::t("stockChangedErr", {{"n", units::qtyWithUnit(withCurrent ? 7 : 0, "dona")}}));
        QVERIFY(w.card->findChild<DsBanner*>("product-error"));
        QCOMPARE(w.toastTitle(), i18n::t("stock_changed"));
        // The typed 20 has to survive the conflict, so the user can simply save again.
        QCOMPARE(w.card->stockBox()->text(), QStringLiteral("20"));
        QCOMPARE(w.root.depth(), 2);
        // Takes the conflict notice away so that it is not in the way of the second click and the
        // notice after it.
        w.messenger.hideCurrent();
        QTest::mouseClick(w.card->findChild<DsButton*>("productEditSave"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.closed; }));
        const auto sent = patches();
        QCOMPARE(int(sent.size()), 2);
        QVERIFY(peSame(sent[0].json()["stock_before"], Json(12)));
        QVERIFY(peSame(sent[1].json()["stock"], Json(20)));
        // This is what lets the second save pass on a real server: it names the stock the server
        // just reported, 7.
        QVERIFY(peSame(sent[1].json()["stock_before"], Json(withCurrent ? 7 : 12)));
        QCOMPARE(w.result, QVariant(true));
        QVERIFY(support::spinUntil([&] { return w.toastTitle() == i18n::t("toastProductSaved"); }));
        QCOMPARE(w.toastText(), QStringLiteral("Guruch (lazer)"));
    }

    void aSecondTapWhileSavingSendsNothing() {
        stub->on("PATCH", "^/products/77$", [](const support::RecordedRequest& r) {
            // Holds the answer back, so the first save is still open when the second one is tried.
            QThread::msleep(300);
            return support::StubReply::json(r.json());
        });
        PeWindow w(pe({}));
        auto* save = w.card->findChild<DsButton*>("productEditSave");
        QTest::mouseClick(save, Qt::LeftButton);
        // Read right after the click, without running the event loop: the flag has to be set
        // before the request is awaited, or a quick second tap would slip through.
        QVERIFY(w.card->saving());
        // Called directly, so it is the guard inside save() that is tested and not a disabled
        // button.
        support::await(w.card->save());
        QVERIFY(support::spinUntil([&] { return w.closed; }));
        QCOMPARE(int(patches().size()), 1);
    }

    void offlineSaveKeepsTheCard() {
        PeWindow w(pe({}));
        w.card->sellBox()->edit()->setText("30 000");
        // Changed after the card is open, so that only the save meets the dead address.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));  // nothing listens: the request cannot leave
        support::await(w.card->save());
        QCOMPARE(w.card->error(), i18n::t("offlineNotSaved") + " — " + i18n::t("offlineNotSavedSub"));
        QVERIFY(!w.card->saving());
        QCOMPARE(w.root.depth(), 2);
        QCOMPARE(w.toastTitle(), i18n::t("productNotSaved"));
        // A lost save must not fade away unread, so the notice stays until it is closed.
        QVERIFY(w.messenger.current()->sticky());
        QCOMPARE(w.card->sellBox()->text(), QStringLiteral("30 000"));
    }

    void otherFailureShowsTheServerText() {
        stub->on("PATCH", "^/products/77$", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "bad_name"}, {"message", "Nom juda uzun"}}, 422);
        });
        PeWindow w(pe({}));
        support::await(w.card->save());
        // For an error code the card has no words for, the server's own message is shown.
        QCOMPARE(w.card->error(), QStringLiteral("Nom juda uzun"));
        QCOMPARE(w.toastTitle(), i18n::t("productNotSaved"));
        QCOMPARE(w.root.depth(), 2);
    }

    void deleteAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // A translation key, looked up in the test. Sales on the product have a text of their own,
        // and other failures share a general one.
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("closes");
        QTest::newRow("deleted") << 200 << "" << "toastProductDeleted" << true;
        QTest::newRow("has sales") << 409 << "has_sales" << "hasSales" << false;
        QTest::newRow("other failure") << 500 << "boom" << "productNotDeleted" << false;
    }
    void deleteAnswers() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, toast);
        QFETCH(bool, closes);
        stub->on("DELETE", "^/products/77$", [status, code](const support::RecordedRequest&) {
            if (status == 200) return support::StubReply::json({{"ok", true}});
            return support::StubReply::json({{"error", code.toStdString()}, {"message", "Xato"}}, status);
        });
        PeWindow w(pe({}));
        // The delete button sits in the folded section and has to be visible to receive a mouse
        // click.
        w.card->setMore(true);
        QTest::mouseClick(w.card->findChild<DsButton*>("product-delete"), Qt::LeftButton);
        // The confirmation in danger style; cancelling first sends nothing.
        QVERIFY(support::spinUntil([&] { return w.root.findChild<QPushButton*>("dialogCancel"); }));
        QTest::mouseClick(w.root.findChild<QPushButton*>("dialogCancel"), Qt::LeftButton);
        // Allows time for the dialog to go and for a request sent by mistake to arrive; counting
        // at once would prove nothing.
        support::spinFor(300);
        QCOMPARE(int(stub->requestsTo("DELETE", "/products/77").size()), 0);
        QTest::mouseClick(w.card->findChild<DsButton*>("product-delete"), Qt::LeftButton);
        QPushButton* ok = nullptr;
        // The cancelled dialog may still be among the children, so only a visible button is taken.
        QVERIFY(support::spinUntil([&] {
            for (auto* b : w.root.findChildren<QPushButton*>("dialogOk"))
                if (b->isVisible()) ok = b;
            return ok != nullptr;
        }));
        QCOMPARE(ok->text(), i18n::t("delete"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.toastTitle() == i18n::t(toast); }));
        QCOMPARE(int(stub->requestsTo("DELETE", "/products/77").size()), 1);
        if (closes) {
            QVERIFY(support::spinUntil([&] { return w.closed; }));
            QCOMPARE(w.result, QVariant(true));
            QCOMPARE(w.toastText(), QStringLiteral("Guruch (lazer)"));
        } else {
            // A card that closed by mistake would do so a moment after the notice, so it gets that
            // time before the check.
            support::spinFor(100);
            QVERIFY(!w.closed);
            QCOMPARE(w.root.depth(), 2);
        }
    }

    void photoPickedThenBackSendsNothing() {
        QTemporaryDir dir;
        // Larger than the card keeps, so the pick has to scale it down: the longer side goes from
        // 3000 to 1280.
        QImage img(3000, 2000, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString path = dir.filePath("big.png");
        QVERIFY(img.save(path));
        photo::setFilePicker([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
        PeWindow w(pe({}));
        auto* cam = w.card->findChild<DsTappable*>("product-photo-camera");
        QCOMPARE(cam->toolTip(), i18n::t("takePhoto"));
        // Without a photo the box itself starts the picker.
        QTest::mouseClick(w.card->findChild<QWidget*>("product-photo"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.card->image().has_value(); }));
        QVERIFY(w.card->photo().has_value());
        QCOMPARE(qMax(w.card->photo()->width(), w.card->photo()->height()), 1280);
        // Looked up again and not read through "cam", which might be out of date if the card
        // rebuilt its photo box.
        QCOMPARE(w.card->findChild<DsTappable*>("product-photo-camera")->toolTip(), i18n::t("changePhoto"));
        // With a photo the box opens the viewer with the name as its caption.
        QTest::mouseClick(w.card->findChild<QWidget*>("product-photo"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        auto* viewer = w.root.top()->widget()->findChild<QLabel*>();
        QVERIFY(viewer && viewer->text() == QStringLiteral("Guruch (lazer)"));
        // The viewer is popped first and the card second, both without a value, which is why the
        // result stays invalid.
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.closed; }));
        QVERIFY(!w.result.isValid());
        // Picking a photo alone sends nothing; it waits in the card for a save.
        QCOMPARE(int(patches().size()), 0);
    }

    void photoPickedIsSaved() {
        stub->on("PATCH", "^/products/77$", [](const support::RecordedRequest& r) { return support::StubReply::json(r.json()); });
        const QString url = tinyJpegDataUrl();
        QTemporaryDir dir;
        const QString path = dir.filePath("p.jpg");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Drops everything up to the comma, which leaves the base64 part, and writes the decoded
        // JPEG.
        f.write(QByteArray::fromBase64(url.mid(url.indexOf(',') + 1).toLatin1()));
        f.close();
        photo::setFilePicker([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
        PeWindow w(pe({}));
        // Goes through the camera button, the other way to the picker besides the box itself.
        w.card->findChild<DsTappable*>("product-photo-camera")->tap();
        QVERIFY(support::spinUntil([&] { return w.card->image().has_value(); }));
        support::await(w.card->save());
        QVERIFY(support::spinUntil([&] { return w.closed; }));
        const Json sent = patches().at(0).json();
        QVERIFY(QString::fromStdString(sent["image"].get<std::string>()).startsWith("data:image/jpeg;base64,"));
    }

    void aPickThatFailsKeepsThePhoto() {
        QTemporaryDir dir;
        const QString path = dir.filePath("not-an-image.jpg");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has an image's extension but no image in it, so the failure comes from decoding
        // and not from a missing file.
        f.write("plain text");
        f.close();
        photo::setFilePicker([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
        PeWindow w(pe({}));
        support::await(w.card->pickImage());
        QVERIFY(!w.card->image());
        QCOMPARE(w.toastTitle(), i18n::t("error"));
    }

    // ---- end to end: the stock screen, the card, the demo shop --------------------------------------

    void aPriceOnThe500gBasisSavedFromTheStockScreen() {
        // Typed keys come apart as a hand types them: the card takes a fast burst for a scanner's code.
        support::ManualClock clock(clock_::nowMs());
        // Takes the place of the stub from init(), so the supplier list and products come from the
        // demo shop.
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        // Forgets the requests of the sign-in, so the counts below belong to the stock screen.
        stub->clearRequests();

        support::NoticeWindow w;
        auto* screen = new InventoryScreen(QStringLiteral("stock-1"), std::nullopt);
        w.mount(screen, 390, 900);
        QVERIFY(support::spinUntil([&] { return screen->loaded(); }));
        // Taken after the first load, as the base for the check that a save causes exactly one
        // more.
        const int loads = int(stub->requestsTo("GET", "/products").size());
        int row = -1;
        // The row is found by its text, so the test does not depend on how the list is sorted.
        for (int i = 0; i < screen->list()->model()->rowCount(); ++i)
            if (screen->list()->model()->index(i, 0).data().toString() == "Guruch (lazer)") row = i;
        QVERIFY(row >= 0);
        screen->list()->tapRow(row);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        // Gives null if the tap opened some other page, which the next line turns into a failure.
        auto* card = dynamic_cast<ProductEditPage*>(w.root.top()->widget());
        QVERIFY(card);
        // Its supplier is no longer among the shop's: the card names it from the product.
        QVERIFY(support::spinUntil([&] { return card->supplierItems().size() == 7; }));
        QCOMPARE(card->supplierItems().last(), (QPair<QString, QString>{"9", "Xorazm guruch savdo"}));
        QCOMPARE(card->sellBox()->text(), QStringLiteral("18 000"));
        // The 500 g chip, then the new price typed for 500 g.
        card->findChild<DsChip*>("product-basis-1")->tap();
        // 18 000 per kg x 0.5.
        QCOMPARE(card->sellBox()->text(), QStringLiteral("9 000"));
        // Selects the old price so that the typed keys replace it and are not added to it.
        card->sellBox()->edit()->selectAll();
        support::handType(card->sellBox()->edit(), "9500");
        QCOMPARE(card->sellBox()->text(), QStringLiteral("9 500"));
        // The note follows the typing: 9 500 / 0.5 = 19 000 per kg.
        QVERIFY(card->findChild<QLabel*>("product-unit-note")->text().endsWith(i18n::fmt(19000)));
        QTest::mouseClick(card->findChild<DsButton*>("productEditSave"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        const auto sent = stub->requestsTo("PATCH", "/products/104");
        QCOMPARE(int(sent.size()), 1);
        const Json body = sent[0].json();
        // No stock keys, since the stock was not touched: a price change must not overwrite sales
        // made meanwhile.
        QCOMPARE(keysOf(body), (QStringList{"name", "sell_price", "discount_percent", "cost_price", "unit", "price_qty",
                                            "low_stock_threshold", "supplier_id"}));
        // The price for a whole kg goes out, not the 9 500 in the box; the 500 g basis travels
        // separately as price_qty.
        QCOMPARE(body["sell_price"], Json(19000));
        QCOMPARE(body["cost_price"], Json(15000));
        QCOMPARE(body["price_qty"], Json(0.5));
        QCOMPARE(body["unit"], Json("kg"));
        // The supplier missing from the shop's list is still sent, so saving a price does not
        // detach it.
        QCOMPARE(body["supplier_id"], Json(9));
        QCOMPARE(w.messenger.current() ? w.messenger.current()->title() : QString(), i18n::t("toastProductSaved"));
        // The list loads again and shows the new price.
        QVERIFY(support::spinUntil([&] { return int(stub->requestsTo("GET", "/products").size()) == loads + 1; }));
        // The request being sent does not mean the list is filled yet, so the new price is waited
        // for separately. A product that is not in the list counts as not ready.
        QVERIFY(support::spinUntil([&] {
            for (const Product& p : screen->products())
                if (p.id() == 104) return p.sellPrice() == 19000 && p.priceQty() == 0.5;
            return false;
        }));
    }
};

// Supplies main() with an application object for the widgets. The class is declared in a .cpp, so
// its generated moc code has to be included below it.
QTEST_MAIN(TstProductEdit)
#include "tst_product_edit.moc"
