// The desk's kassa tab: the art a product gets (keyword rows, then the hash),
// the stock line and its colour, the category tabs over blank, absent and
// padded categories, the catalog's three bodies, tiles whose badge and
// outline follow the cart, the voice cart's lines added in order; the cart
// panel's empty state, tab labels, the eighth cart and the one refused after
// it, steps down to removal and up to the stock, the discount as shown and
// the line sums before it, the bargain's three answers, the newest line on
// top; and the whole desk against the demo service: tiles, steps, a second
// cart, a category, the store and the payment.
#include "screens/pos/pos_kassa.h"

#include "app/root.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/storage.h"
#include "core/units.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "screens/pos/pos_voice.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace kassa_case {

// A category left out goes into the row as JSON null with its key still present. The malformed
// rows of shelf(), written by hand, lack the key altogether, so both forms of absence reach the
// screen.
Json good(int64_t id, const char* name, double price, double stock, const char* unit = "dona",
          Json category = Json()) {
    return {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", unit}, {"category", category}};
}

// The shop of the screen's cases: a padded category, a blank one, none at all, weighed goods,
// goods running out, and two rows the grid must survive.
Json shelf() {
    // Nine rows go out and loaded() expects eight products back, so adding or removing a row here
    // changes that number, the counts in categoryTabs() and the row counts in bodies(). The order
    // matters too: the category tabs are expected in the order in which the categories first
    // appear here.
    return Json::array({
        good(201, "Obi non", 5000, 40, "dona", "Non"),
        good(202, "Sut 1 l", 12000, 5, "dona", " Sut mahsulotlari "),
        good(203, "Kartoshka", 6000, 10.5, "kg", "Meva-sabzavot"),
        good(204, "Gugurt", 1000, 0),
        good(205, "Paket", 500, 400, "dona", "   "),
        good(206, "Qatiq 0.5 l", 8000, 2, "dona", "Sut mahsulotlari"),
        good(207, "Patir", 7000, 12, "dona", "Non"),
        // Every field of the wrong type.
        {{"id", 208}, {"name", 5}, {"sell_price", "abc"}, {"stock", "x"}, {"unit", 7}, {"image_url", 3}},
        {{"name", "No id"}, {"sell_price", 1}},
    });
}

// Looks the row up in a freshly built shelf, so a cart can be filled without loading the
// controller's products. An id that is not there gives an empty Product rather than a failure. A
// row without an id reads as 0, so 0 is no id to ask for.
Product productOf(int64_t id) {
    for (const Json& p : shelf())
        if (p.value("id", int64_t(0)) == id) return Product(p);
    return Product();
}

// The screen under a navigator, its notices recorded.
struct KassaDesk {
    // Must stay the first member: root below is a reference into it, and the toast log and the
    // view are attached to that navigator. Members are destroyed in reverse order, so the window
    // outlives the controller and the log.
    support::NoticeWindow w;
    Navigator& root = w.root;
    std::unique_ptr<support::ToastLog> toasts;
    PosController ctl;
    // Null until open() runs. grid(), panel(), lines() and the helpers built on them go through
    // this pointer, so a case has to open the desk before it uses them.
    PosKassa* view = nullptr;
    int paid = 0;
    int scans = 0;

    KassaDesk() {
        // The keys are attached before the toast log is made on the navigator, and both are in
        // place before open() shows a screen, so notices are recorded from the first tap on.
        w.attachKeys();
        toasts = std::make_unique<support::ToastLog>(&root);
    }
    ~KassaDesk() {
        // Runs before the members go. The view holds a pointer to ctl, and ctl is destroyed ahead
        // of the window, so the window is taken off the screen while the controller still exists.
        root.hide();
    }
    void open() {
        // The two callbacks stand in for the frame around the screen: they count requests to pay
        // and to scan and do nothing else. Cases call open() both before and after loading the
        // products, which covers a screen that fills up later and one that starts full.
        view = new PosKassa(&ctl, [this] { ++paid; }, [this] { ++scans; });
        root.setFirst(view);
        // A fixed size keeps the layout the same from run to run. tilesFollowTheCart() relies on
        // it when it clicks between two tiles that lie side by side.
        root.resize(1208, 736);
        root.show();
        settle();
    }
    // The lists lay their items out on the next turn of the loop.
    void settle() {
        // An empty grid has no first tile to wait for, so it counts as settled at once. The result
        // is not checked: if the second runs out, the case goes on and its own comparisons fail.
        support::spinUntil([&] { return grid()->tiles()->rowCount() == 0 || grid()->tileRect(0).isValid(); }, 1000);
        support::spinFor(10);
    }
    PosTileGrid* grid() const { return view->catalog()->grid(); }
    PosCartPanel* panel() const { return view->cartPanel(); }
    PosCartLines* lines() const { return panel()->linesView(); }
    const Cart& cart() const { return *ctl.active(); }
    double qty(int64_t id) const { return ctl.qtyOf(id); }
    // Sends a real mouse click to the viewport, so hit testing is covered along with the cart. The
    // tile has to be in the current category. A failed QVERIFY2 returns from this helper alone and
    // marks the case as failed, but the caller's next lines still run.
    void tapTile(int64_t id) {
        const int row = grid()->tiles()->rowOf(id);
        QVERIFY2(row >= 0, "the tile is shown");
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->tileRect(row).center());
    }
    // Clicks the minus or plus of a line's stepper; of dir nothing but the sign counts. The parts
    // are asked for anew on each call, because a line's row changes when lines are added or
    // removed.
    void step(int64_t id, int dir) {
        const int row = lines()->lines()->rowOf(id);
        QVERIFY2(row >= 0, "the line is shown");
        const PosCartLines::Parts pt = lines()->partsOf(row);
        QTest::mouseClick(lines()->viewport(), Qt::LeftButton, {}, (dir < 0 ? pt.minus : pt.plus).center().toPoint());
    }
    // Title and subtitle are joined by a bar, so one string checks both. A notice without a
    // subtitle ends in the bar, as the one about eight carts does.
    QStringList notices() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.title + "|" + t.subtitle;
        return out;
    }
    // The dialog now on top, answered (an invalid value dismisses it).
    bool answer(const QString& name, const QVariant& value) {
        // Depth 2 means the screen plus one page over it. The name is looked for inside that top
        // page, so another dialog opening by mistake runs into the timeout and gives false instead
        // of being answered.
        if (!support::spinUntil([&] { return root.depth() == 2 && root.top()->widget()->findChild<QWidget*>(name); }, 2000))
            return false;
        // The value is handed over as the page's result, without touching the dialog's own
        // controls. The caller thus tests what the screen does with an answer, not how the dialog
        // arrives at it.
        root.pop(value);
        return support::spinUntil([&] { return root.depth() == 1; }, 2000);
    }
};

// The hash as written down: x 31 plus each UTF-16 unit, modulo 2^31.
int64_t referenceHash(const QString& text) {
    // Reducing at each step keeps h below 2^31, so h * 31 plus a unit stays far inside 64 bits.
    // For "ab": 97 first, then 97 * 31 + 98 = 3105. A character outside the BMP takes two steps,
    // one for each of its surrogates.
    int64_t h = 0;
    for (const char16_t unit : std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())))
        h = (h * 31 + unit) % 2147483648LL;
    return h;
}

} // namespace kassa_case

using namespace kassa_case;

// Qt Test runs the private slots: a slot with a _data twin once per row of that table, with init()
// before and cleanup() after every run. The helpers above the slots are not run as cases.
class TstPosKassa : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // Carts as the store keeps them, the first one active.
    void storeCarts(const QList<Cart>& list) {
        // Needs at least one cart, since first() may not be called on an empty list. The cases
        // store their carts before they make the KassaDesk and then see them on the panel without
        // loading any products.
        CartState st;
        st.carts = list;
        st.activeId = list.first().id;
        Carts::save(st);
    }
    void loaded(KassaDesk& d) {
        // Waits until the load is over before counting, so the products are there when the caller
        // goes on. Eight of the nine rows of shelf() are expected to become products.
        support::await(d.ctl.load());
        QCOMPARE(d.ctl.products().size(), qsizetype(8));
    }

    // The rules' tables need no service: their rows start none and wait on none.
    static bool ruleCase() {
        // These are slot names as text, compared with the running slot. Renaming one of the four
        // without changing it here would make its rows start the service; a new case that needs
        // the service must stay off this list.
        static const QStringList rules{"shapes", "shapeHash", "stock", "lineSums"};
        return rules.contains(QString::fromLatin1(QTest::currentTestFunction()));
    }

private slots:
    void init() {
        // Set ahead of the early return, because the rule tables compare translated texts too:
        // stock() expects "qolmadi" in Uzbek.
        I18n::setLang(QStringLiteral("uz"));
        if (ruleCase()) return;
        // Leftover state is reset before the service starts and the routes are laid, so a case
        // begins without the carts of the one before.
        support::resetAll();
        QVERIFY(startHomeAndService());
        stub->onJson("GET", "/products", shelf());
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
    }
    void cleanup() {
        // eightCartsAndOneMore() installs a hook that refers to a local counter. It has to go
        // before another case can trigger it, also when a failed check has ended that case early.
        Toast::haptic = {};
        // One row of stock_data() switches to Russian, so the language is put back here as well as
        // in init().
        I18n::setLang(QStringLiteral("uz"));
        // The rule cases started no service in init(), so the same test decides here whether there
        // is one to stop.
        if (!ruleCase()) stopService(50);
    }

    // ---- rules

    void shapes_data() {
        // The number in a row indexes the table in shapes(): 0 bottle, 1 bread, 2 box, 3 sack, 4
        // can, 5 fruit. Rows with -1 leave the number to be worked out there from category and
        // unit.
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("shape");  // -1: by the hash
        // The literals hold Cyrillic and an emoji, so they are read as UTF-8 explicitly. The tag
        // names the row in the test's output and has no effect on the check.
        auto row = [](const char* tag, const char* json, int shape) { QTest::newRow(tag) << QString::fromUtf8(json) << shape; };
        row("drinks: category", R"({"category":"Ichimliklar","name":"Limon"})", 0);
        row("drinks: suv inside a longer word", R"({"name":"Gazlangan suvli ichki"})", 0);
        row("drinks: cola, any case", R"({"name":"COCA-COLA 1.5 l"})", 0);
        row("drinks: fanta", R"({"name":"Fanta apelsin"})", 0);
        // Two keywords meet in this name: "olma" by itself gives fruit, as the row "fruit: olma"
        // shows, but "sharbat" belongs to the drinks, which are tried earlier.
        row("drinks: sharbat", R"({"name":"Olma sharbati"})", 0);
        row("drinks: Russian", R"({"category":"Напитки","name":"Тархун"})", 0);
        row("bread: non", R"({"name":"Obi non"})", 1);
        row("bread: lepyoshka", R"({"name":"Lepyoshka"})", 1);
        row("bread: Russian", R"({"name":"Хлеб белый"})", 1);
        row("bread: patir", R"({"name":"Patir"})", 1);
        row("dairy: sut", R"({"category":"Sut mahsulotlari","name":"Ayran"})", 2);
        row("dairy: qatiq", R"({"name":"Qatiq 0.5 l"})", 2);
        row("dairy: kefir", R"({"name":"Kefir 1%"})", 2);
        row("dairy: Russian", R"({"name":"Молоко 3.2%"})", 2);
        row("dairy: tvorog", R"({"name":"Tvorog 9%"})", 2);
        // The unit is kg, yet the keyword decides. The choice by unit and hash comes into play
        // when no keyword row matches.
        row("fruit: meva", R"({"category":"Meva-sabzavot","name":"Kartoshka","unit":"kg"})", 5);
        row("fruit: sabzavot", R"({"category":"Sabzavotlar","name":"Piyoz"})", 5);
        row("fruit: olma", R"({"name":"Olma qizil"})", 5);
        row("fruit: pomidor", R"({"name":"Pomidor"})", 5);
        row("fruit: Russian", R"({"category":"Фрукты","name":"Груша"})", 5);
        row("fruit: овощ", R"({"category":"Овощи","name":"Лук"})", 5);
        row("can: konserva", R"({"category":"Konserva","name":"Noxat"})", 4);
        row("can: tushonka", R"({"name":"Tushonka 325 g"})", 4);
        row("can: Russian", R"({"name":"Консервы рыбные"})", 4);
        row("sack: guruch", R"({"name":"Guruch lazer","unit":"kg"})", 3);
        row("sack: shakar", R"({"name":"SHAKAR"})", 3);
        row("sack: un with its blank", R"({"name":"Un oliy nav"})", 3);
        row("sack: bakaleya", R"({"category":"Bakaleya","name":"Tuz"})", 3);
        row("sack: крупа", R"({"name":"Крупа манная"})", 3);
        // "meva" (row 4) is in the text too: the drinks' row comes first.
        row("rows in order: drinks before fruit", R"({"category":"Meva","name":"Fanta"})", 0);
        row("rows in order: bread before dairy", R"({"category":"Non","name":"Sutli bulka"})", 1);
        // "Qovun" ends in "un" with no blank after it, so the sack's keyword does not match and
        // the hash decides. "Un oliy nav" above has the blank and gets the sack.
        row("un without its blank: no keyword", R"({"name":"Qovun"})", -1);
        row("no keyword, pieces", R"({"category":"Gigiyena","name":"Tish pastasi"})", -1);
        // "un " inside a longer word counts like any other keyword.
        row("un with its blank inside a word", R"({"category":"Gigiyena","name":"Sovun Dove"})", 3);
        // With no category and no unit the hashed text is just "dona". Its hash runs 100, 3211,
        // 99651, 3089278, and 3089278 % 6 = 4, so this product gets the can.
        row("no keyword, no category nor unit", R"({"name":"Gugurt"})", -1);
        row("no keyword, kg", R"({"category":"Gosht","name":"Mol goshti","unit":"kg"})", -1);
        row("no keyword, litres", R"({"category":"Yoglar","name":"Paxta yogi","unit":"litr"})", -1);
        // The emoji is stored as two UTF-16 units. A hash taken over whole characters or over
        // UTF-8 bytes would feed different numbers into the steps than the reference does.
        row("no keyword, units outside the BMP", R"({"category":"Tovar 🍎","name":"X"})", -1);
        // Wrong types must neither throw nor match a keyword. The expected value reads category
        // and unit through the same Product accessors, so the row checks how the shape is chosen,
        // not what those accessors return.
        row("malformed fields", R"({"category":5,"name":["a"],"unit":null})", -1);
    }
    void shapes() {
        QFETCH(QString, product);
        QFETCH(int, shape);
        // The parse result is dereferenced without a check, so the text in every row has to be
        // valid JSON.
        const Product p(*json::parse(product.toUtf8()));
        if (shape < 0) {
            // Category and unit (pieces when absent), straight after one another.
            const QString cat = p.category().value_or(QString());
            const QString unit = p.sN("unit").value_or(QStringLiteral("dona"));
            // Uses the reference written in this file rather than posShapeHash(), so a slip in the
            // screen's hash cannot confirm itself here.
            const int64_t h = referenceHash(cat + unit);
            // Goods sold by fraction get the sack or the fruit by the hash's parity, the others
            // one of all six shapes. For "Goshtkg" five of the units are odd, and as 31 is odd too
            // the hash comes out odd: 5, the fruit.
            shape = units::isFractional(unit) ? (h % 2 == 0 ? 3 : 5) : int(h % 6);
            if (units::isFractional(unit)) QVERIFY(shape == 3 || shape == 5);
        }
        QCOMPARE(pos_kassa::posShapeIndex(p), shape);
        // The order here gives the shape numbers their meaning and has to match the one behind
        // posShapeIndex().
        static const pos_ui::ArtShape* shapes[] = {&pos_ui::art::bottle, &pos_ui::art::bread, &pos_ui::art::box,
                                                   &pos_ui::art::sack,   &pos_ui::art::can,   &pos_ui::art::fruit};
        // Addresses are compared, so posShape() must hand out a reference to the shared drawing;
        // an equal copy would fail.
        QCOMPARE(&pos_kassa::posShape(p), shapes[shape]);
    }

    void shapeHash_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("hash");
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("one unit") << "a" << qint64(97);
        QTest::newRow("two") << "ab" << qint64(97 * 31 + 98);
        // Past 31 bits the high ones are dropped at every step.
        QTest::newRow("masked") << "Bakaleyadona" << qint64(887714356);
    }
    void shapeHash() {
        QFETCH(QString, text);
        QFETCH(qint64, hash);
        QCOMPARE(qint64(pos_kassa::posShapeHash(text)), hash);
        // The reference is held to the same written numbers as the screen's hash. shapes() leans
        // on it, so a mistake in it would otherwise go unseen there.
        QCOMPARE(referenceHash(text), hash);
    }

    // Three tones: nothing left is bad, few is warn, enough is muted. The edges are pinned from
    // both sides: 0 is bad while 0.25 is warn, and 5 is still warn while 5.5 is muted.
    void stock_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("none") << "uz" << R"({"stock":0})" << "qolmadi" << "bad";
        QTest::newRow("below zero") << "uz" << R"({"stock":-2})" << "qolmadi" << "bad";
        QTest::newRow("absent") << "uz" << R"({})" << "qolmadi" << "bad";
        QTest::newRow("none, Russian") << "ru" << R"({"stock":0})" << "нет" << "bad";
        QTest::newRow("three pieces, unit absent") << "uz" << R"({"stock":3})" << "3 dona" << "warn";
        QTest::newRow("five is still few") << "uz" << R"({"stock":5,"unit":"dona"})" << "5 dona" << "warn";
        QTest::newRow("5.5 kg is enough") << "uz" << R"({"stock":5.5,"unit":"kg"})" << "5.5 kg" << "muted";
        QTest::newRow("plenty") << "uz" << R"({"stock":40})" << "40 dona" << "muted";
        QTest::newRow("a fraction of a kilo") << "uz" << R"({"stock":0.25,"unit":"kg"})" << "0.25 kg" << "warn";
        // The number arrives as a string and still has to be read as 12, both for the text and for
        // the tone.
        QTest::newRow("stock as text") << "uz" << R"({"stock":"12","unit":"dona"})" << "12 dona" << "muted";
    }
    void stock() {
        QFETCH(QString, lang);
        QFETCH(QString, product);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        // Has to come before posStockText(), whose wording depends on the current language.
        I18n::setLang(lang);
        const Product p(*json::parse(product.toUtf8()));
        QCOMPARE(pos_kassa::posStockText(p), text);
        const AppTokens& t = tk();
        // Whatever is neither "bad" nor "warn" counts as muted, so a misspelt tone in a row would
        // quietly expect the muted colour.
        const QColor want = tone == "bad" ? t.badStrong : tone == "warn" ? t.warnStrong : t.muted;
        QCOMPARE(pos_kassa::posStockColor(p, t), want);
    }

    void lineSums_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discountPercent");
        QTest::addColumn<double>("qty");
        QTest::addColumn<qint64>("sum");
        QTest::newRow("whole") << 5000.0 << 0.0 << 3.0 << qint64(15000);
        // 4001 * 0.5 = 2000.5, exactly between two whole sums, and the upper one is wanted.
        QTest::newRow("a half goes up") << 4001.0 << 0.0 << 0.5 << qint64(2001);
        QTest::newRow("below a half goes down") << 333.0 << 0.0 << 0.001 << qint64(0);
        QTest::newRow("kg") << 14000.0 << 0.0 << 1.25 << qint64(17500);
        // The percentage is the product's own and comes off before the quantity is applied: 10000
        // less 10 % is 9000, times 2 is 18000. The cart's discount has no part in a line's sum.
        QTest::newRow("the product's own discount") << 10000.0 << 10.0 << 2.0 << qint64(18000);
    }
    void lineSums() {
        QFETCH(double, price);
        QFETCH(double, discountPercent);
        QFETCH(double, qty);
        QFETCH(qint64, sum);
        const Product p(Json{{"id", 1}, {"sell_price", price}, {"discount_percent", discountPercent}});
        QCOMPARE(qint64(pos_kassa::jsRoundLine(CartLine(p, qty))), sum);
    }

    // ---- the catalog

    void categoryTabs() {
        // The screen is opened while the controller is still empty, so the tabs and the grid have
        // to build themselves again when the products arrive.
        KassaDesk d;
        d.open();
        // An empty shop: "Hammasi" alone, nothing in the grid.
        QCOMPARE(d.view->catalog()->tabs(),
                 (QList<pos_kassa::CategoryTab>{{QString(), QStringLiteral("Hammasi"), 0}}));
        loaded(d);
        // Blank and absent categories count under "Hammasi" only; the padded one joins its trimmed twin.
        const QList<pos_kassa::CategoryTab> want{{QString(), QStringLiteral("Hammasi"), 8},
                                                 {QStringLiteral("Non"), QStringLiteral("Non"), 2},
                                                 {QStringLiteral("Sut mahsulotlari"), QStringLiteral("Sut mahsulotlari"), 2},
                                                 {QStringLiteral("Meva-sabzavot"), QStringLiteral("Meva-sabzavot"), 1}};
        // Order counts as well: Non, Sut mahsulotlari, Meva-sabzavot follows the rows of shelf(),
        // not the alphabet. The eight under "Hammasi" are 2 + 2 + 1 with a category plus three
        // without: 204, 205 and 208.
        QCOMPARE(d.view->catalog()->tabs(), want);
        QCOMPARE(d.grid()->tiles()->rowCount(), 8);
        // The tab for everything has the empty string as its key. The same two pointers are read
        // again after the tap, so choosing a category must change the tabs in place and not
        // replace them.
        PosTap* all = d.view->catalog()->tab(QString());
        PosTap* milk = d.view->catalog()->tab(QStringLiteral("Sut mahsulotlari"));
        QCOMPARE(all->objectName(), QStringLiteral("posCategoryAll"));
        QCOMPARE(milk->objectName(), QStringLiteral("posCategory-Sut mahsulotlari"));
        QVERIFY(all->property("picked").toBool());
        milk->tap();
        QCOMPARE(d.ctl.category(), QStringLiteral("Sut mahsulotlari"));
        QVERIFY(milk->property("picked").toBool());
        QVERIFY(!all->property("picked").toBool());
        // Rows 202 and 206: the filter has to compare trimmed names just as the tabs do, or the
        // padded row would be counted in the tab but missing from its grid.
        QCOMPARE(d.grid()->tiles()->rowCount(), 2);
        QVERIFY(d.grid()->tiles()->rowOf(202) >= 0);  // " Sut mahsulotlari "
        d.view->catalog()->tab(QString())->tap();
        QCOMPARE(d.grid()->tiles()->rowCount(), 8);
        // The malformed row is drawn like any other.
        d.grid()->viewport()->grab();
    }

    void bodies() {
        {
            // The reply is held back until the flag behind release turns true, which gives the
            // case time to look at the loading state. The inner block ends that desk before the
            // next part opens its own.
            auto release = support::holdRoute(*stub, "GET", "/products", shelf());
            KassaDesk d;
            d.open();
            PosCatalog* cat = d.view->catalog();
            // Loading with nothing held: the spinner.
            async::detach(d.ctl.load(), QStringLiteral("test load"));
            // Checked without a turn of the event loop after the start, so load() has to report
            // loading and switch the body before it first waits.
            QCOMPARE(cat->body(), PosCatalog::Body::spinner);
            QVERIFY(cat->findChild<QWidget*>("posCatalogLoading")->isVisible());
            *release = true;
            QVERIFY(support::spinUntil([&] { return !d.ctl.loading(); }, 3000));
            QCOMPARE(cat->body(), PosCatalog::Body::grid);
        }

        // A failed first load: the error with its retry.
        KassaDesk e;
        // The route is changed before the first load, so this controller has never held products.
        // That is what makes the failure show the error body; the failed reload further down keeps
        // the grid.
        stub->onJson("GET", "/products", {{"error", "server_error"}, {"message", "Server xatosi"}}, 500);
        e.open();
        support::await(e.ctl.load());
        QCOMPARE(e.view->catalog()->body(), PosCatalog::Body::error);
        QVERIFY(e.view->catalog()->errorView()->isVisible());
        // The text shown is the reply's "message", not its "error" code.
        QCOMPARE(e.view->catalog()->errorView()->detail(), QStringLiteral("Server xatosi"));
        stub->onJson("GET", "/products", shelf());
        // Forgets the failed request, so the count below covers the retry alone and shows that one
        // tap sends one request.
        stub->clearRequests();
        e.view->catalog()->errorView()->retryButton()->tap();
        // Waiting for products as well keeps this from passing at once, should loading() still be
        // false just after the tap.
        QVERIFY(support::spinUntil([&] { return !e.ctl.loading() && !e.ctl.products().isEmpty(); }, 3000));
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(1));
        QCOMPARE(e.view->catalog()->body(), PosCatalog::Body::grid);

        // A reload keeps the grid while it runs and after it fails.
        stub->failNext("GET", "/products", support::StubReply::json({{"message", "Server xatosi"}}, 500));
        async::detach(e.ctl.load(), QStringLiteral("test reload"));
        QVERIFY(e.ctl.loading());
        QCOMPARE(e.view->catalog()->body(), PosCatalog::Body::grid);
        QVERIFY(support::spinUntil([&] { return !e.ctl.loading(); }, 3000));
        // The error is recorded although the grid stays: what decides the body is whether products
        // are held, not just whether the last load failed.
        QVERIFY(e.ctl.loadError());
        QCOMPARE(e.view->catalog()->body(), PosCatalog::Body::grid);
        QCOMPARE(e.grid()->tiles()->rowCount(), 8);
    }

    void tilesFollowTheCart() {
        KassaDesk d;
        loaded(d);
        d.open();
        QVERIFY(QTest::qWaitForWindowExposed(&d.root));
        PosTileGrid* g = d.grid();
        // The starting values matter: the checks below are about changes from a resting tile with
        // no badge and no outline.
        QCOMPARE(g->motionOf(201).qty, 0.0);
        QCOMPARE(g->motionOf(201).outline, 0.0);
        d.tapTile(201);
        QCOMPARE(d.qty(201), 1.0);
        // The badge shows at once, the outline eases in; no pop for the badge that just came.
        QCOMPARE(g->motionOf(201).qty, 1.0);
        // moving() is true while the outline eases in. Waiting for it to stop before the second
        // tap keeps that movement apart from the pop checked next.
        QVERIFY(g->moving(201));
        QVERIFY(support::spinUntil([&] { return !g->moving(201); }, 2000));
        QCOMPARE(g->motionOf(201).outline, 1.0);
        d.tapTile(201);
        QCOMPARE(g->motionOf(201).qty, 2.0);
        QVERIFY(g->moving(201));  // the pop
        QVERIFY(support::spinUntil([&] { return !g->moving(201); }, 2000));
        QCOMPARE(g->motionOf(201).pop, 1.0);

        // A quarter kilo shows as such, and the badge leaves with the line.
        support::await(d.ctl.add(productOf(203), 0.25));
        QCOMPARE(g->motionOf(203).qty, 0.25);
        // One step down takes the quarter kilo away entirely. The number drops to zero at once
        // while the outline needs time to fade, so the first is compared directly and the second
        // waited for.
        d.ctl.step(203, -1);
        QCOMPARE(d.qty(203), 0.0);
        QCOMPARE(g->motionOf(203).qty, 0.0);
        QVERIFY(support::spinUntil([&] { return g->motionOf(203).outline == 0.0; }, 2000));

        // A tile without stock is tapped like any other; the controller refuses it.
        d.toasts->shown.clear();
        // The log was emptied just before, because taking Kartoshka out leaves a notice of its own
        // and the comparison below expects exactly one.
        d.tapTile(204);
        QCOMPARE(d.qty(204), 0.0);
        QCOMPARE(d.notices(), (QStringList{"Gugurt|Omborda yetarli emas: 0 dona"}));
        // The gap between two tiles takes no tap.
        const QRect a = g->tileRect(g->tiles()->rowOf(201)), b = g->tileRect(g->tiles()->rowOf(201) + 1);
        // The point lies halfway between the right edge of one tile and the left edge of the next,
        // at the height of the first one's middle. The quantity must stay at 2 from the taps
        // above.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint((a.right() + b.left()) / 2, a.center().y()));
        QCOMPARE(d.qty(201), 2.0);
        // One line is left: Kartoshka was stepped out and Gugurt never got in.
        QCOMPARE(d.cart().lines.size(), qsizetype(1));
    }

    void voiceAddsEachLineInOrder_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("lines") << true;
        QTest::newRow("closed") << false;
    }
    void voiceAddsEachLineInOrder() {
        QFETCH(bool, answered);
        KassaDesk d;
        loaded(d);
        d.open();
        // The tap opens the dialog; answer() then waits for it by name and closes it with a list
        // of items, or with nothing for the "closed" row.
        d.view->findChild<PosTap*>("posKassaVoice")->tap();
        // The second line asks for more than there is: refused alone, the third still comes.
        const QList<VoiceCartItem> heard{{productOf(203), 1.5}, {productOf(206), 3}, {productOf(201), 2}};
        QVERIFY(d.answer("posVoiceDialog", answered ? QVariant::fromValue(heard) : QVariant()));
        // The lines are added after the dialog has gone, so the loop gets some turns first. The
        // closed row waits too, so that a line added by mistake would have time to show up.
        support::spinFor(20);
        if (!answered) {
            QVERIFY(d.cart().lines.isEmpty());
            return;
        }
        // Two of three: Qatiq is asked for 3 times with 2 in stock. The cart keeps its lines in
        // the order of adding, though the panel shows them the other way round, as
        // newestLineFirst() checks.
        QCOMPARE(d.cart().lines.size(), qsizetype(2));
        QCOMPARE(d.cart().lines[0].product.id(), std::optional<int64_t>(203));
        QCOMPARE(d.cart().lines[0].qty, 1.5);
        QCOMPARE(d.cart().lines[1].product.id(), std::optional<int64_t>(201));
        QCOMPARE(d.cart().lines[1].qty, 2.0);
        QCOMPARE(d.notices(), (QStringList{"Qatiq 0.5 l|Omborda yetarli emas: 2 dona"}));
    }

    void scanButtonRunsTheFramesAction() {
        KassaDesk d;
        d.open();
        d.view->findChild<PosTap*>("posKassaScan")->tap();
        // The button hands over to the callback given in open(), so the count is the whole effect
        // to look for.
        QCOMPARE(d.scans, 1);
    }

    // ---- the cart panel

    void emptyCart() {
        KassaDesk d;
        loaded(d);
        d.open();
        PosCartPanel* p = d.panel();
        QVERIFY(p->emptyState()->isVisible());
        QVERIFY(!d.lines()->isVisible());
        QCOMPARE(p->findChild<PosLabel*>("posCartEmptyTitle")->text(), QStringLiteral("Savat bo'sh"));
        QCOMPARE(p->findChild<PosLabel*>("posCartEmptyHint")->text(),
                 QStringLiteral("Mahsulotni skanerlang yoki nomi bo'yicha qidiring"));
        QCOMPARE(p->countLabel()->text(), QStringLiteral("0 xil tovar"));
        QCOMPARE(p->discountLabel()->text(), QStringLiteral("chegirmasiz"));
        QCOMPARE(p->totalLabel()->text(), QStringLiteral("0"));
        // Neither the bargain nor the payment opens for an empty cart.
        p->bargainButton()->tap();
        support::spinFor(20);
        QCOMPARE(d.root.depth(), 1);
        QVERIFY(!p->payButton()->tapEnabled());
        // Goes straight to the tapper inside the button, so being drawn as disabled is not enough:
        // the tap itself must not reach the payment callback.
        p->payButton()->tapper()->tap();
        QCOMPARE(d.paid, 0);
        // The first line takes the empty state's place.
        d.tapTile(207);
        QVERIFY(!p->emptyState()->isVisible());
        QVERIFY(d.lines()->isVisible());
        // The same button, now with a line in the cart: it has to become enabled without the panel
        // being rebuilt by the case.
        QVERIFY(p->payButton()->tapEnabled());
        p->payButton()->tapper()->tap();
        QCOMPARE(d.paid, 1);
    }

    void tabLabels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("sub");
        // The cart's number, 3, stands in when the name is empty or nothing but blanks, giving
        // "Savat 3"; a real name is trimmed first.
        QTest::newRow("no name, empty") << "" << 0 << "Savat 3" << "bo'sh";
        QTest::newRow("blanks only") << "   " << 1 << "Savat 3" << "1 ta tovar";
        QTest::newRow("named, trimmed") << "  Dilshod aka " << 2 << "Dilshod aka" << "2 ta tovar";
    }
    void tabLabels() {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(QString, label);
        QFETCH(QString, sub);
        // The number given here shows up both in the fallback label and in the tab's object name.
        Cart c = carts::newCart(3);
        c.name = name;
        // Takes products 201 and 202 in turn, so the count in the sub-label is one of different
        // goods, each with quantity 1.
        for (int i = 0; i < lines; ++i) c.lines << CartLine(productOf(201 + i), 1);
        storeCarts({c});
        KassaDesk d;
        d.open();
        PosTap* tab = d.panel()->cartTab(c.id);
        QCOMPARE(tab->objectName(), QStringLiteral("posCartTab-3"));
        // The tap area wraps the drawn tab as its child. The cast is checked on the next line
        // because the texts are read from that child.
        auto* face = qobject_cast<PosCartTab*>(tab->child());
        QVERIFY(face);
        QCOMPARE(face->nameText(), label);
        QCOMPARE(face->subText(), sub);
        QVERIFY(face->active());
    }

    void eightCartsAndOneMore() {
        KassaDesk d;
        d.open();
        int clicks = 0;
        // Counts nothing but the selection tick. The hook keeps a reference to the local counter,
        // which is why cleanup() clears it.
        Toast::haptic = [&](Haptic h) { if (h == Haptic::Selection) ++clicks; };
        for (int i = 0; i < 7; ++i) d.panel()->newCartButton()->tap();
        // The desk starts with one cart, so seven taps make eight, and each of them has to give
        // its tick.
        QCOMPARE(clicks, 7);
        QCOMPARE(d.panel()->cartTabs().size(), qsizetype(8));
        // The newest is active, numbered after the others.
        QCOMPARE(d.cart().no, 8);
        QVERIFY(d.panel()->cartTab(d.cart().id)->property("active").toBool());
        // The button stays in view at the limit, because tapping it is what brings up the notice.
        QVERIFY(d.panel()->newCartButton()->isVisible());
        d.panel()->newCartButton()->tap();
        QCOMPARE(d.panel()->cartTabs().size(), qsizetype(8));
        // The store is checked as well as the panel, so a refused cart must not have been written
        // either.
        QCOMPARE(Carts::load().carts.size(), qsizetype(8));
        QCOMPARE(d.notices(), (QStringList{"Ko'pi bilan 8 ta savat ochish mumkin|"}));
        // A tab makes its cart the active one, in the store too.
        PosTap* first = d.panel()->cartTabs().first();
        first->tap();
        QVERIFY(first->property("active").toBool());
        QCOMPARE(Carts::load().activeId, d.ctl.state().carts.first().id);
        // Tabs of equal width, all on the row.
        const int w = d.panel()->cartTabs().first()->width();
        for (PosTap* t : d.panel()->cartTabs()) {
            // One pixel of difference is allowed, as a row's width need not divide evenly by
            // eight.
            QVERIFY(qAbs(t->width() - w) <= 1);
            QVERIFY(t->isVisible());
        }
    }

    void fractionalLineSteppedToRemoval() {
        KassaDesk d;
        loaded(d);
        // Half a kilo, with steps of a quarter: 0.5, 0.25, gone. The line is added before the
        // screen opens, so the panel has to show a cart it did not see change.
        support::await(d.ctl.add(productOf(203), 0.5));
        d.open();
        d.step(203, -1);
        QCOMPARE(d.qty(203), 0.25);
        QCOMPARE(d.lines()->lines()->at(0)->qty, 0.25);
        // A step that leaves something in the cart is silent; the notice is for the removal.
        QVERIFY(d.notices().isEmpty());
        d.step(203, -1);
        QCOMPARE(d.qty(203), 0.0);
        QVERIFY(d.cart().lines.isEmpty());
        QCOMPARE(d.notices(), (QStringList{"Kartoshka|Savatdan olib tashlandi"}));
        QVERIFY(d.panel()->emptyState()->isVisible());
    }

    void plusAtTheStock() {
        KassaDesk d;
        loaded(d);
        // Qatiq has 2 in stock: the first plus reaches the limit without a word, the second leaves
        // the quantity alone and says why.
        support::await(d.ctl.add(productOf(206), 1));
        d.open();
        d.step(206, +1);
        QCOMPARE(d.qty(206), 2.0);
        QVERIFY(d.notices().isEmpty());
        d.step(206, +1);
        QCOMPARE(d.qty(206), 2.0);
        QCOMPARE(d.notices(), (QStringList{"Qatiq 0.5 l|Omborda yetarli emas: 2 dona"}));
        // The row on the panel is compared as well as the cart, so the refused step must not show
        // a 3 there.
        QCOMPARE(d.lines()->lines()->at(0)->qty, 2.0);
    }

    void discount_data() {
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("total");
        // Two breads (10 000) and a patir (7 000): 17 000 in full.
        QTest::newRow("none") << qint64(0) << "chegirmasiz" << "17 000";
        // A negative discount must not raise the total, and one above the full sum must not push
        // it below zero: 25 000 off 17 000 is shown as 17 000 off, leaving 0.
        QTest::newRow("below zero: none") << qint64(-500) << "chegirmasiz" << "17 000";
        QTest::newRow("a part") << qint64(3000) << "\u22123 000 chegirma" << "14 000";
        QTest::newRow("above the full sum: all of it") << qint64(25000) << "\u221217 000 chegirma" << "0";
    }
    void discount() {
        QFETCH(qint64, discount);
        QFETCH(QString, shown);
        QFETCH(QString, total);
        Cart c = carts::newCart(1);
        c.lines = {CartLine(productOf(201), 2), CartLine(productOf(207), 1)};
        // Stored just as the row gives it, out of range or not, so the limits have to be applied
        // when the cart is read or shown.
        c.discount = discount;
        storeCarts({c});
        KassaDesk d;
        d.open();
        QCOMPARE(d.panel()->discountLabel()->text(), shown);
        QCOMPARE(d.panel()->totalLabel()->text(), total);
        QCOMPARE(d.panel()->countLabel()->text(), QStringLiteral("2 xil tovar"));
        // The pay button repeats the total, so both places have to agree on the discounted figure.
        QCOMPARE(d.panel()->payButton()->findChild<PosLabel*>()->text(), "To'lash · " + total);

    }

    void lineSumsStandBesideTheDiscountedTotal() {
        Cart c = carts::newCart(1);
        // The sums are 2 * 5000 = 10 000, 1.25 * 6000 = 7 500 and 7 000, together 24 500; less the
        // 4 500 below, the panel shows 20 000. No products are loaded here, so the prices come
        // from the cart's own lines.
        c.lines = {CartLine(productOf(201), 2), CartLine(productOf(203), 1.25), CartLine(productOf(207), 1)};
        c.discount = 4500;
        storeCarts({c});
        KassaDesk d;
        d.open();
        // The rows show each line before the cart's discount: together more than the total.
        int64_t rows = 0;
        for (int r = 0; r < d.lines()->lines()->rowCount(); ++r) rows += pos_kassa::jsRoundLine(*d.lines()->lines()->at(r));
        QCOMPARE(rows, int64_t(10000 + 7500 + 7000));
        QCOMPARE(d.panel()->totalLabel()->text(), QStringLiteral("20 000"));
        QCOMPARE(d.panel()->discountLabel()->text(), QStringLiteral("\u22124 500 chegirma"));
        // The steppers line up although the quantities differ in width.
        const auto a = d.lines()->partsOf(0), b = d.lines()->partsOf(1);
        // Minus starts at the same place in both rows although one holds "2" and the other "1.25":
        // the quantity has a minimum width and the sum a fixed box, which keeps the columns apart
        // from the text.
        QCOMPARE(a.minus.left(), b.minus.left());
        QVERIFY(a.qty.width() >= PosCartLines::kQtyMin);
        QCOMPARE(a.sum.width(), qreal(PosCartLines::kSumBox));
        QCOMPARE(a.minus.width(), qreal(PosCartLines::kStepButton));
    }

    void bargain_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<int>("paid");
        // Zero is a real answer: it replaces the stored 700 and goes on to the payment. It must be
        // told apart from the invalid variant of the last row, which keeps the 700 and pays
        // nothing.
        QTest::newRow("agreed at the full sum: 0") << QVariant::fromValue<qlonglong>(0) << qint64(0) << 1;
        QTest::newRow("a sum") << QVariant::fromValue<qlonglong>(2000) << qint64(2000) << 1;
        QTest::newRow("closed: nothing") << QVariant() << qint64(700) << 0;
    }
    void bargain() {
        QFETCH(QVariant, answer);
        QFETCH(qint64, discount);
        QFETCH(int, paid);
        Cart c = carts::newCart(1);
        c.lines = {CartLine(productOf(201), 2)};
        c.discount = 700;
        storeCarts({c});
        KassaDesk d;
        d.open();
        d.panel()->bargainButton()->tap();
        QVERIFY(d.answer("posBargainDialog", answer));
        // The result is ignored on purpose of the checks below: after a timeout they report the
        // actual discount and count instead of a bare false.
        support::spinUntil([&] { return d.paid == paid && d.cart().discount == discount; }, 1000);
        QCOMPARE(qint64(d.cart().discount), discount);
        // Read back from the store, so the agreed discount would survive a restart of the desk.
        QCOMPARE(qint64(Carts::load().active()->discount), discount);
        // Agreed: the payment follows at once.
        QCOMPARE(d.paid, paid);
    }

    void newestLineFirst() {
        KassaDesk d;
        loaded(d);
        d.open();
        for (const int64_t id : {201, 202, 207}) d.tapTile(id);
        auto order = [&] {
            QList<int64_t> out;
            // Walks the rows from top to bottom as the panel shows them, which is the reverse of
            // the order in the cart.
            for (int r = 0; r < d.lines()->lines()->rowCount(); ++r) out << *d.lines()->lines()->at(r)->product.id();
            return out;
        };
        QCOMPARE(order(), (QList<int64_t>{207, 202, 201}));
        // One more of an older line keeps its place.
        d.tapTile(201);
        QCOMPARE(order(), (QList<int64_t>{207, 202, 201}));
        // The third row is the oldest line: the second tap on 201 raised its quantity where it
        // stood.
        QCOMPARE(d.lines()->lines()->at(2)->qty, 2.0);
    }

    // ---- the whole desk

    void deskEndToEnd() {
        // Lets go of the service that init() started, since this case needs the demo shop with its
        // own goods in place of shelf().
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        // Signing in, the desk mode and the empty carts are all settled before the app is made, so
        // it comes up on the desk with nothing left in the cart.
        support::turnPosModeOn();
        Carts::clear();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        QVERIFY(support::spinUntil([&] { return !shell->controller()->loading() && !shell->controller()->products().isEmpty(); }, 3000));
        // Starting the desk has to fetch the goods once, however many of its parts show them.
        QCOMPARE(stub->requestsTo("GET", "/products").size(), size_t(1));
        auto* kassa = shell->findChild<PosKassa*>("posScreen-kassa");
        QVERIFY(kassa && kassa->isVisible());
        PosTileGrid* grid = kassa->catalog()->grid();
        QVERIFY(support::spinUntil([&] { return grid->tileRect(0).isValid(); }, 2000));
        // The demo shop's ids are not written into the case; goods are found by exact name. A name
        // that is not there gives 0.
        auto idOf = [&](const QString& name) -> int64_t {
            for (const Product& p : shell->controller()->products())
                if (p.name() == name) return p.id().value_or(0);
            return 0;
        };
        auto tap = [&](const QString& name) {
            const int row = grid->tiles()->rowOf(idOf(name));
            QVERIFY2(row >= 0, qPrintable(name));
            // Scrolls first and asks for the tile's place afterwards, because the rectangle is in
            // viewport coordinates and moves with the scrolling.
            grid->scrollTo(grid->tiles()->index(row));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(row).center());
        };
        auto step = [&](const QString& name, int dir) {
            PosCartLines* lines = kassa->cartPanel()->linesView();
            const int row = lines->lines()->rowOf(idOf(name));
            QVERIFY2(row >= 0, qPrintable(name));
            const auto pt = lines->partsOf(row);
            QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, (dir < 0 ? pt.minus : pt.plus).center().toPoint());
        };
        const QString bread = QStringLiteral("Non"), cola = QStringLiteral("Coca-Cola 1.5 l"),
                      patir = QStringLiteral("Patir non"), can = QStringLiteral("Tushonka mol go'shti 325 g");

        // Down the grid: a tap keeps the screen and where it was scrolled to.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
        const int scrolled = grid->verticalScrollBar()->value();
        // Makes sure there is something to lose: with all tiles fitting on the screen the position
        // would be 0 and the comparison after the tap would prove nothing.
        QVERIFY(scrolled > 0);
        // A point an eighth of the way across and halfway down, so the search begins with a tile
        // near the left edge and has neighbours to its right to move on to.
        int row = grid->indexAt(QPoint(grid->viewport()->width() / 8, grid->viewport()->height() / 2)).row();
        // A piece product in stock, so that one minus takes it out again.
        while (row < grid->tiles()->rowCount() &&
               (grid->tiles()->at(row)->stock() < 1 || pos_kassa::unitOf(*grid->tiles()->at(row)) != "dona"))
            ++row;
        // The search may have moved on to a lower row. This click does not scroll first, as that
        // would spoil the check, so the tile has to be in view already.
        QVERIFY(grid->tileRect(row).bottom() < grid->viewport()->height());
        const QString lower = grid->tiles()->at(row)->name();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(row).center());
        QCOMPARE(shell->controller()->active()->lines.size(), qsizetype(1));
        // The same pointer as before: adding a line must not rebuild the screen, which would also
        // lose the scroll position checked next.
        QCOMPARE(shell->findChild<PosKassa*>("posScreen-kassa"), kassa);
        QCOMPARE(grid->verticalScrollBar()->value(), scrolled);
        step(lower, -1);
        QVERIFY(shell->controller()->active()->lines.isEmpty());

        // The steps to follow: bread goes to 2 and back to 1, cola to 1 and then 2, patir goes
        // into the second cart, and back in the first the can is added. The stored lines below
        // must read bread x1, cola x2, can x1.
        tap(bread);
        tap(bread);
        tap(cola);
        step(cola, +1);
        step(bread, -1);
        kassa->cartPanel()->newCartButton()->tap();
        tap(patir);
        kassa->cartPanel()->cartTabs().first()->tap();
        kassa->catalog()->tab(QStringLiteral("Konserva"))->tap();
        // Choosing a category lays the grid out anew, and tiles have no rectangle until that is
        // done.
        QVERIFY(support::spinUntil([&] { return grid->tileRect(0).isValid(); }, 2000));
        for (int r = 0; r < grid->tiles()->rowCount(); ++r)
            QCOMPARE(grid->tiles()->at(r)->category(), std::optional<QString>("Konserva"));
        tap(can);

        // What the tiles show of the active cart.
        QCOMPARE(grid->motionOf(idOf(can)).qty, 1.0);
        QCOMPARE(grid->motionOf(idOf(cola)).qty, 2.0);
        // Patir lies in the second cart, and the tiles follow the active one.
        QCOMPARE(grid->motionOf(idOf(patir)).qty, 0.0);

        // The store: two carts, the first active with its three lines.
        const Json stored = *json::parse(Store::get(QString::fromLatin1(Carts::kKey))->toUtf8());
        QCOMPARE(stored["carts"].size(), size_t(2));
        const Json& first = stored["carts"][0];
        // Ids are compared rather than positions, as the active cart is stored by its id.
        QCOMPARE(stored["activeId"].get<int64_t>(), first["id"].get<int64_t>());
        QStringList lines;
        for (const Json& l : first["lines"])
            lines << QString::fromStdString(l["product"]["name"].get<std::string>()) + " x" +
                         QString::number(l["qty"].get<double>());
        QCOMPARE(lines, (QStringList{bread + " x1", cola + " x2", can + " x1"}));
        QCOMPARE(stored["carts"][1]["lines"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(stored["carts"][1]["lines"][0]["product"]["name"].get<std::string>()), patir);

        // Pay: the payment screen and its header.
        const int64_t total = carts::cartTotal(*shell->controller()->active());
        // The expected amount is worked out from the active cart, so the case does not depend on
        // the demo shop's prices.
        QCOMPARE(kassa->cartPanel()->payButton()->findChild<PosLabel*>()->text(), "To'lash · " + i18n::group(double(total)));
        kassa->cartPanel()->payButton()->tapper()->tap();
        QVERIFY(shell->state()->paying());
        // The state changes with the tap, but the screen may take some turns of the loop to
        // appear, so it is waited for.
        QVERIFY(support::spinUntil([&] {
            auto* pay = shell->findChild<QWidget*>("posScreen-pay");
            return pay && pay->isVisible();
        }, 2000));
        QList<PosLabel*> titles;
        // Several titles may exist at once, hidden ones among them; exactly one may be visible, or
        // two headers would be showing together.
        for (PosLabel* l : shell->findChildren<PosLabel*>("posTitle"))
            if (l->isVisible()) titles << l;
        QCOMPARE(titles.size(), qsizetype(1));
        QCOMPARE(titles.first()->text(), QStringLiteral("To'lov"));
        QWidget* back = nullptr;
        for (QWidget* w : shell->findChildren<QWidget*>("posBackToCart"))
            if (w->isVisible()) back = w;
        QVERIFY(back);
        bool says = false;
        // The wording may sit in any label inside the button, so all of them are looked through.
        for (PosLabel* l : back->findChildren<PosLabel*>()) says = says || l->text() == QStringLiteral("Savatga qaytish");
        QVERIFY(says);
        // Paying is still part of the kassa, so its entry in the rail stays highlighted.
        QVERIFY(shell->findChild<PosTap*>("posRail-kassa")->property("highlighted").toBool());
        // The window is hidden before the carts are cleared, and the store is left without this
        // case's carts.
        app.hide();
        Carts::clear();
    }
};

// Supplies main() with an application object and runs the slots of the class. As the class is
// declared in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TstPosKassa)
#include "tst_pos_kassa.moc"
