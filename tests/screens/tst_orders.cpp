// Purchase orders: the quantity text and both order texts, the composer's
// merge of reloaded suggestions, its groups, quantities, chosen lines, cost
// and supplier by filter; the saves (draft, sent, a second tap, a failed move
// to "sent" repeated without a second order); the Telegram answers and sheet,
// SMS links, a failing clipboard and launcher, the prints (one as a real A4
// page); the history and the order card; and the road through Shell::openSub.
#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/suppliers/orders_screen.h"
#include "screens/suppliers/orders_state.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/toast.h"

#include "support/fake_links.h"
#include "support/page_window.h"
#include "support/pdf_read.h"
#include "support/recording_prints.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using support::RecordedRequest;
using support::StubReply;
using namespace orders_screen;

namespace {

// The supplier defaults are JSON null, so a row made with three arguments belongs to no supplier.
// Stock 2 and 30-day sales 10 are the same for each row, and the cost defaults to 1000, which
// keeps expected sums easy: a quantity of 2.5 costs 2500.
Json odRow(int64_t id, const char* name, double qty, Json sid = nullptr, Json sname = nullptr, double cost = 1000) {
    return {{"id", id}, {"name", name}, {"unit", "dona"}, {"suggest_qty", qty}, {"stock", 2}, {"sold30", 10},
            {"cost_price", cost}, {"supplier_id", sid}, {"supplier_name", sname}};
}

// Two suppliers, written so that their order by lower-case name differs from the answer's.
Json odSuggest() {
    // Product 2 has no supplier, and product 4 has a suggested quantity of 0: it is ticked like
    // the others but must stay out of the chosen lines, the cost and the saved items. Several
    // expected counts of 3 below rest on that.
    return Json::array({odRow(1, "Sut 1 l", 10, 7, "toshkent sut"), odRow(2, "Guruch", 5), odRow(3, "Cola 1,5 l", 2.5, 9, "Coca-Cola"),
                        odRow(4, "Fanta", 0, 9, "Coca-Cola")});
}

QList<OrderSuggestion> odList(const Json& j) { return models::mapList<OrderSuggestion>(j); }

// The one item has no unit on purpose, so the card's text has to fall back to "dona". With the
// default phone the field is JSON null, while card() passes a string that may be empty; both mean
// that there is no phone to write to.
Json odOrder(int64_t id, const char* status, Json phone = nullptr) {
    return {{"id", id}, {"status", status}, {"supplier_id", 9}, {"supplier_name", "Coca-Cola"}, {"supplier_phone", phone},
            {"created_at", "2026-12-15T10:30:00+05:00"}, {"items", Json::array({{{"name", "Cola"}, {"qty", 24}}})}};
}

// Given as an optional because the text builders also take a missing shop, in which case the
// closing line with name and phone is left out.
std::optional<JsonView> odShop(const char* name, const char* phone) {
    return JsonView(Json{{"name", name}, {"phone", phone}});
}

// A tap on a painted row's part, or on the row itself.
void odClick(QAbstractItemView* view, const QPoint& at) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at); }
// Gives the point in the view's own coordinates, which is what odClick sends to the viewport. It
// takes a row number, unlike the rect methods of OrderRowsView, which take a product id.
QPoint odRowAt(QAbstractItemView* view, int row) { return view->visualRect(view->model()->index(row, 0)).center(); }

using ScreenWindow = support::PageWindow<OrdersScreen>;
using CardWindow = support::PageWindow<OrderDetailPage>;

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name plus
// _data, and puts init and cleanup around every one of those runs. Tests of the composer alone
// feed the state by hand; those that save, send or load start with signIn, or with the demo shop
// in endToEnd, and then read back the requests that the stub recorded.
class TstOrders : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<support::RecordingLauncher> launcher;
    // Both doubles are shared with the platform layer: the test keeps its own pointer, so it can
    // read what was opened or copied and can switch them to failing in the middle of a test.
    std::shared_ptr<support::FakeClipboard> clipboard;

    // Starts the stub service, registers the answers the screens ask for and signs in. The answers
    // come before the login, so that whatever the login sets off finds them. A test may register
    // the same route again later to change its answer, as the failing PATCH tests do. Returns
    // false when the service did not start, so callers wrap it in QVERIFY.
    bool signIn() {
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", {{"id", 1}, {"name", "Baraka"}, {"phone", "+998901234567"}});
        stub->onJson("GET", "/orders/suggest", odSuggest());
        stub->onJson("GET", "/orders", Json::array());
        stub->onJson("GET", "/suppliers", Json::array({{{"id", 9}, {"name", "Coca-Cola"}, {"phone", "+998 71 200-50-50"}}}));
        stub->onJson("POST", "/orders", {{"id", 77}});
        stub->onJson("PATCH", "^/orders/(\\d+)$", {{"id", 77}, {"status", "sent"}});
        Session::init();
        support::await(Session::loginSuccess("tok-1", Json{{"id", 1}, {"name", "Baraka"}}));
        // Drops what the login itself requested, so that count() starts from zero and a test can
        // expect exact numbers.
        stub->clearRequests();
        platform::setUrls(launcher);
        platform::setClipboard(clipboard);
        return true;
    }
    // Counts requests by whole path: "/orders" does not take in "/orders/suggest", which is why
    // endToEnd can expect one of each.
    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // A composer fed by hand, without loads.
    static OrdersState* fed(OrdersScreen* s, const Json& suggest = odSuggest()) {
        // A second call on the same screen acts as a reload: the new list is merged with the lines
        // already there, as reloadMerge checks, and does not start the composer afresh.
        s->state()->applySuggest(odList(suggest));
        return s->state();
    }

private slots:
    // New doubles for every run, data rows included, so no opened link, copied text or failure
    // switch is carried over into the next one.
    void init() {
        support::resetAll();
        launcher = std::make_shared<support::RecordingLauncher>();
        clipboard = std::make_shared<support::FakeClipboard>();
    }
    // Takes the doubles out of the global platform and print slots, which outlive a single test.
    // Qt Test calls this after a failed check too, so the next run does not meet them.
    void cleanup() {
        platform::setUrls(nullptr);
        platform::setClipboard(nullptr);
        pdf_print::setService(nullptr);
        stopService(50);
    }

    // ---- texts ---------------------------------------------------------------------------------

    void trimNum_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("one point zero") << 1.0 << "1";
        // 0.125 is exact in binary, so this row really tests the half: rounding up gives 0.13,
        // while rounding half to even would give 0.12.
        QTest::newRow("half up") << 0.125 << "0.13";
        QTest::newRow("one decimal") << 2.5 << "2.5";
        QTest::newRow("thirds") << 0.333 << "0.33";
        QTest::newRow("negative whole") << -2.0 << "-2";
        QTest::newRow("zero") << 0.0 << "0";
        // A value that is not a number must read as "0", so that "nan" can't end up in a text for
        // a supplier.
        QTest::newRow("not a number") << qQNaN() << "0";
    }
    void trimNum() {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(_trimNum(x), text);
    }

    void texts_data() {
        QTest::addColumn<bool>("card");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<QString>("shopPhone");
        QTest::addColumn<QString>("text");
        // Stands for the translated greeting. texts() puts this word in its place in the result,
        // so the rows hold whatever language is set.
        const QString g = "GREET";
        QTest::newRow("composer, name and phone")
            << false << QByteArray(R"([{"name":"Un","qty":2,"unit":"kg"},{"name":"Shakar","qty":1.5,"unit":"kg"}])") << "Market" << "P"
            << g + "\n\n1. Un — 2 kg\n2. Shakar — 1.5 kg\n\n— Market, P";
        QTest::newRow("composer, name only") << false << QByteArray(R"([{"name":"Un","qty":2,"unit":"kg"}])") << "Market" << ""
                                             << g + "\n\n1. Un — 2 kg\n\n— Market";
        QTest::newRow("composer, no tail") << false << QByteArray(R"([{"name":"Un","qty":2,"unit":"kg"}])") << "" << ""
                                           << g + "\n\n1. Un — 2 kg";
        // The composer and the card part ways on an empty list: the composer gives no text at all,
        // even with a shop name at hand, while the card rows below keep the greeting and the
        // closing line.
        QTest::newRow("composer, nothing chosen") << false << QByteArray("[]") << "Market" << "P" << "";
        QTest::newRow("card, unit absent") << true << QByteArray(R"([{"name":"Cola","qty":24}])") << "Market" << "P"
                                           << g + "\n\n1. Cola — 24 dona\n\n— Market, P";
        // The three line breaks come from joining greeting, blank line, blank line and closing
        // line with nothing between the blanks. With one item the same join gives two breaks
        // before the item and two after it.
        QTest::newRow("card, no items") << true << QByteArray("[]") << "Market" << "P" << g + "\n\n\n— Market, P";
        QTest::newRow("card, no items, no tail") << true << QByteArray("[]") << "" << "" << g;
    }
    void texts() {
        QFETCH(bool, card);
        QFETCH(QByteArray, items);
        QFETCH(QString, shopName);
        QFETCH(QString, shopPhone);
        QFETCH(QString, text);
        const Json list = Json::parse(items.toStdString());
        std::optional<JsonView> shop;
        // An empty name means no shop at all here, not a shop with an empty name. An empty phone
        // is still passed on as an empty string, so the "name only" row checks that no ", " is
        // left hanging after the name.
        if (!shopName.isEmpty()) shop = JsonView(Json{{"name", shopName.toStdString()}, {"phone", shopPhone.toStdString()}});
        QString got;
        if (card) {
            got = _orderTextOf(Order(JsonView(Json{{"id", 1}, {"items", list}})), shop);
        } else {
            // The composer takes ready lines with a unit each, whereas the card reads its items
            // out of an Order and fills in an absent unit itself. So only the composer's branch
            // reads "unit" from the test data directly.
            QList<TextLine> lines;
            for (const auto& it : list) lines << TextLine{QString::fromStdString(it["name"]), it["qty"].get<double>(), QString::fromStdString(it["unit"])};
            got = composerText(lines, shop);
        }
        QCOMPARE(got.replace(i18n::t("orderGreeting"), "GREET"), text);
    }

    // ---- the composer's rules -------------------------------------------------------------------

    void reloadMerge() {
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        st->_toggle(1);
        // The reload below suggests 99 for products 1 and 3. A merge that took the fresh figures
        // would show 99 here and not 4, and one that reset the ticks would tick product 1 again.
        st->_setQty(3, 4);
        // Product 2 goes, 5 comes, 1 and 3 keep their tick and quantity.
        fed(s, Json::array({odRow(3, "Cola 1,5 l", 99, 9, "Coca-Cola"), odRow(1, "Sut 1 l", 99, 7, "toshkent sut"), odRow(5, "Yangi", 3)}));
        QCOMPARE(st->_lines.keys(), (QList<int64_t>{1, 3, 5}));
        QVERIFY(!st->_lines[1].chosen);
        QCOMPARE(st->_lines[3].qty, 4.0);
        QVERIFY(st->_lines[5].chosen);
        QCOMPARE(st->_lines[5].qty, 3.0);
        // The typed text is kept apart from the number, so the merge has to carry both: the kept
        // line still shows 4, and the new product gets its field text from its suggested 3.
        QCOMPARE(st->_qtyFields[3], QString("4"));
        QCOMPARE(st->_qtyFields[5], QString("3"));
    }

    void groups() {
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        const QList<OrderGroup> g = st->_groups();
        // Named groups stand in order of name, and products without a supplier share the id -1 and
        // come last, whatever their place in the answer. The count of 2 for Coca-Cola includes
        // Fanta with its quantity of 0, so it counts rows and not what would be ordered.
        QCOMPARE(g, (QList<OrderGroup>{{9, "Coca-Cola", 2}, {7, "toshkent sut", 1}, {-1, i18n::t("noSupplierGroup"), 1}}));
        QStringList chips;
        for (auto* c : s->findChildren<DsChip*>("ordersChip")) chips << c->label();
        // The chip for all products comes first and is no group of its own: _groups() above does
        // not return it.
        QCOMPARE(chips, (QStringList{i18n::t("all"), "Coca-Cola", "toshkent sut", i18n::t("noSupplierGroup")}));
        // One group: no chips.
        fed(s, Json::array({odRow(1, "A", 1, 9, "Coca-Cola"), odRow(3, "B", 1, 9, "Coca-Cola")}));
        QVERIFY(!support::visibleChild<QWidget>(s, "ordersChips"));
    }

    void quantities_data() {
        // Each row checks two values that may differ: the number used for the order and the text
        // left in the field. Typing never rewrites the field, so "2,5" stays with its comma while
        // the quantity is 2.5, and "abc" stays visible while the quantity is 0.
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("field");
        // 0.5 less one step would be -0.5; the quantity stops at 0 instead, and the stepper writes
        // the field text anew as "0".
        QTest::newRow("minus stops at 0") << "minus" << 0.5 << "" << 0.0 << "0";
        QTest::newRow("plus") << "plus" << 2.5 << "" << 3.5 << "3.5";
        QTest::newRow("comma typed") << "type" << 1.0 << "2,5" << 2.5 << "2,5";
        QTest::newRow("letters typed") << "type" << 1.0 << "abc" << 0.0 << "abc";
        // Quantities keep two decimals, so 1.239 becomes 1.24 while the field still shows all that
        // was typed.
        QTest::newRow("rounded half up") << "type" << 1.0 << "1.239" << 1.24 << "1.239";
        // Number parsers may take "inf" as a real value. It has to end as 0, or the cost and the
        // saved order would carry an infinite quantity.
        QTest::newRow("not finite") << "type" << 1.0 << "inf" << 0.0 << "inf";
        QTest::newRow("negative typed") << "type" << 1.0 << "-3" << 0.0 << "-3";
    }
    void quantities() {
        QFETCH(QString, how);
        QFETCH(double, start);
        QFETCH(QString, typed);
        QFETCH(double, qty);
        QFETCH(QString, field);
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s, Json::array({odRow(1, "Sut", start, 7, "Sut")}));
        OrderRowsView* rows = s->rowsView();
        if (how == "type") {
            auto* edit = rows->openEditor(1);
            QVERIFY(edit);
            QCOMPARE(edit->objectName(), QString("ordersQty"));
            edit->setFocus();
            // With the old text selected, the first key replaces it; otherwise the typed digits
            // would be added to the starting "1".
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            // The field kept its focus: the row was not built again under the typing.
            QCOMPARE(rows->editor(), edit);
            QVERIFY(edit->hasFocus());
        } else {
            // minusRect and plusRect take the product id and give a rect in the view's
            // coordinates, so the click goes through the painted row's own hit test and not
            // straight to the state.
            odClick(rows, (how == "minus" ? rows->minusRect(1) : rows->plusRect(1)).center());
        }
        QCOMPARE(st->_lines[1].qty, qty);
        QCOMPARE(st->_qtyFields[1], field);
    }

    void chosenAndSupplier_data() {
        QTest::addColumn<qlonglong>("filter");
        QTest::addColumn<QList<qlonglong>>("chosen");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("supplier");  // "" none
        QTest::addColumn<QString>("phone");
        // The filter is -2 for all, -1 for products without a supplier, and otherwise a supplier's
        // id. The cost is (10 + 5 + 2.5) x 1000 = 17500. Under "all" the order may mix suppliers,
        // so there is neither a supplier to save nor a phone.
        QTest::newRow("all") << -2LL << QList<qlonglong>{1, 2, 3} << 17500.0 << "" << "";
        QTest::newRow("none group") << -1LL << QList<qlonglong>{2} << 5000.0 << "" << "";
        QTest::newRow("one supplier") << 9LL << QList<qlonglong>{3} << 2500.0 << "9" << "+998 71 200-50-50";
        // Supplier 7 is known from the suggestions but is missing from the loaded supplier list.
        // The order can still be saved under its id; only the phone stays empty.
        QTest::newRow("unknown supplier") << 7LL << QList<qlonglong>{1} << 10000.0 << "7" << "";
    }
    void chosenAndSupplier() {
        QFETCH(qlonglong, filter);
        QFETCH(QList<qlonglong>, chosen);
        QFETCH(double, cost);
        QFETCH(QString, supplier);
        QFETCH(QString, phone);
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        // Set by hand in place of the /suppliers load, and holding supplier 9 alone, so the phone
        // is found for one filter and missing for the other.
        st->_suppliers = models::mapList<Supplier>(Json::array({{{"id", 9}, {"phone", "+998 71 200-50-50"}}}));
        st->setFilter(filter);
        QList<qlonglong> ids;
        for (const OrderLine& l : st->_chosen()) ids << l.productId;
        // Fanta (quantity 0) is ticked, costs nothing and stays out.
        QCOMPARE(ids, chosen);
        QCOMPARE(st->_estCost(), cost);
        QCOMPARE(st->_supplierIdForSave() ? QString::number(*st->_supplierIdForSave()) : QString(), supplier);
        QCOMPARE(st->_supplierPhone().value_or(QString()), phone);
        // Unticking all: no side panel.
        for (int64_t id : st->_lines.keys()) if (st->_lines[id].chosen) st->_toggle(id);
        // The loop above goes over all lines, not only those the filter shows. With nothing chosen
        // the order text is empty as well, so no greeting without items can be copied or sent.
        QVERIFY(!support::visibleChild<QWidget>(s, "ordersSide"));
        QVERIFY(st->_orderText().isEmpty());
    }

    void tickKeepsScroll() {
        Json many = Json::array();
        for (int i = 1; i <= 30; ++i) many.push_back(odRow(i, "Tovar", 1, 9, "Coca-Cola"));
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 390, 600);
        OrdersState* st = fed(s, many);
        auto* scroll = support::visibleChild<QScrollArea>(s, "ordersScroll");
        // The scroll bar limits a set value to its current maximum. Before the thirty rows are
        // laid out that maximum is too small, and setting 800 would silently give less.
        QVERIFY(support::spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 800; }));
        scroll->verticalScrollBar()->setValue(800);
        st->_toggle(20);
        // A tick no longer builds the page again; whichever area shows, it stays where it was.
        auto* again = support::visibleChild<QScrollArea>(s, "ordersScroll");
        QVERIFY(support::spinUntil([&] { return again->verticalScrollBar()->value() == 800; }, 1000));
    }

    // The painted rows by the pointer: deep in a long list, the tick, the steppers and the row
    // itself act on their own row, an unticked row's steppers do nothing, the page stays put.
    void rowsByPointer() {
        Json many = Json::array();
        for (int i = 1; i <= 30; ++i) many.push_back(odRow(i, "Tovar", 1, 9, "Coca-Cola"));
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 390, 600);
        OrdersState* st = fed(s, many);
        OrderRowsView* rows = s->rowsView();
        // Products 1 to 30 stand in rows 0 to 29, so product 20 is row 19. The rect methods below
        // take the product id, the model takes the row.
        QCOMPARE(rows->model()->rowCount(), 30);
        auto* scroll = support::visibleChild<QScrollArea>(s, "ordersScroll");
        QVERIFY(support::spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 1200; }));
        scroll->verticalScrollBar()->setValue(1200);
        // Looks the scroll area up again on each turn and allows for none being there, so the
        // check would also hold if the page were rebuilt. What counts is that the area on show
        // stands at 1200.
        auto kept = [&] {
            return support::spinUntil([&] {
                auto* now = support::visibleChild<QScrollArea>(s, "ordersScroll");
                return now && now->verticalScrollBar()->value() == 1200;
            }, 1000);
        };
        odClick(rows, rows->tickRect(20).center());
        QVERIFY(!st->_lines[20].chosen);
        QVERIFY(st->_lines[19].chosen && st->_lines[21].chosen);
        QVERIFY(kept());
        // Without the editable flag the view opens no editor on an unticked row, whether by
        // pointer or by key. The two clicks that follow check it: the quantity stays 1 and no
        // editor appears.
        QVERIFY(!(rows->model()->flags(rows->model()->index(19, 0)) & Qt::ItemIsEditable));
        odClick(rows, rows->plusRect(20).center());
        odClick(rows, rows->fieldRect(20).center());
        QCOMPARE(st->_lines[20].qty, 1.0);
        QVERIFY(!rows->editor());
        // A tap on the name ticks it again; two quick taps on plus are two steps.
        odClick(rows, QPoint(rows->tickRect(20).right() + 40, rows->tickRect(20).center().y()));
        QVERIFY(st->_lines[20].chosen);
        const QPoint plus = rows->plusRect(20).center();
        odClick(rows, plus);
        // As the pointer gives a double tap: press, release, double click, release.
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, plus);
        QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, plus);
        // 1 at the start, 2 after the first click, 3 after the double click. A view that handled
        // only plain presses would lose the second step and stop at 2.
        QCOMPARE(st->_lines[20].qty, 3.0);
        QCOMPARE(st->_qtyFields[20], QString("3"));
        QCOMPARE(st->_lines[21].qty, 1.0);
        odClick(rows, rows->fieldRect(20).center());
        QVERIFY(rows->editor() && rows->editingId() == 20);
        QVERIFY(kept());
        // The keyboard's row is brought into sight by the page: End, then a digit types there.
        rows->setFocus();
        QTest::keyClick(rows, Qt::Key_End);
        QCOMPARE(rows->currentIndex().row(), 29);
        auto* page = support::visibleChild<QScrollArea>(s, "ordersScroll");
        // The view shows its rows at full height inside the page's scroll area, so moving the
        // current row has to scroll the page. The value must grow past 1200 for the last row to
        // come into sight.
        QVERIFY(page->verticalScrollBar()->value() > 1200);
        const QRect last = rows->visualRect(rows->currentIndex());
        // Maps the row's corner into the page's visible part, so that the next check can ask for
        // the whole row, top and bottom, and not just a part of it.
        const QPoint top = rows->viewport()->mapTo(page->viewport(), last.topLeft());
        QVERIFY(top.y() >= 0 && top.y() + last.height() <= page->viewport()->height());
        // The digit goes to the list and not to an editor: the row has to open its field by itself
        // and replace the old 1, which gives 9 and not 19 or 91.
        QTest::keyClicks(rows, "9");
        QCOMPARE(rows->editingId(), std::optional<int64_t>(30));
        QCOMPARE(st->_lines[30].qty, 9.0);
    }

    // At phone width the stock line is never cut: "sotildi" goes under "Qoldi" when both do not fit,
    // in both languages, and the row grows for it.
    void stockLineAtPhoneWidth() {
        for (const char* lang : {"uz", "ru"}) {
            I18n::setLang(QString::fromLatin1(lang));
            auto* s = new OrdersScreen(false);
            ScreenWindow w(s, "orders", 390);
            Json rows = Json::array({odRow(1, "Qatiq 0,5 kg", 2, 7, "Sut"), odRow(2, "Tuz", 1, 7, "Sut")});
            // The first row gets a long stock line, with decimals in both figures; the second has
            // sold nothing, so its line is short enough to stay whole. Comparing the two heights
            // then shows the growth.
            rows[0]["stock"] = 1.5;
            rows[0]["sold30"] = 22.5;
            rows[1]["sold30"] = 0;
            fed(s, rows);
            OrderRowsView* v = s->rowsView();
            // The wrap depends on the width, so the measurements below make sense only after the
            // layout has given the view its real one.
            QVERIFY(support::spinUntil([&] { return v->width() > 300; }));
            OrderRowDelegate* d = v->rowDelegate();
            const OrderRowEntry first = v->rowsModel()->rows().at(0);
            const QRect r0 = v->visualRect(v->model()->index(0, 0));
            const qreal room = d->parts(r0, 0, true).texts.width();
            const QFontMetricsF fm(DsType::font(13, 400));
            const QString sold = i18n::tx("sotildi", "продано") + " 22.5";
            QVERIFY(d->soldBelow(first, room));
            // Moving the sold part to its own line helps only if it fits there alone. This check
            // uses the same width that soldBelow decides by, so a narrower text column or a longer
            // word would show up here.
            QVERIFY(fm.horizontalAdvance(sold) <= room);
            QVERIFY(r0.height() > v->visualRect(v->model()->index(1, 0)).height());
            QVERIFY(!d->soldBelow(v->rowsModel()->rows().at(1), room));
        }
        I18n::setLang("uz");
    }

    // The keyboard alone: Space ticks, + and - step, a digit types afresh, Tab and the arrows go on
    // to the next row's field, Enter closes it; what was typed stays in every row.
    void rowsByKeyboard() {
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s, Json::array({odRow(1, "Sut", 10, 7, "Sut"), odRow(2, "Non", 5, 7, "Sut"), odRow(3, "Tuz", 2, 7, "Sut")}));
        OrderRowsView* rows = s->rowsView();
        rows->setFocus();
        rows->setCurrentIndex(rows->model()->index(0, 0));
        QTest::keyClick(rows, Qt::Key_Space);
        QVERIFY(!st->_lines[1].chosen);
        QTest::keyClick(rows, Qt::Key_Plus);
        QCOMPARE(st->_lines[1].qty, 10.0);  // unticked: no step
        QTest::keyClick(rows, Qt::Key_Space);
        QTest::keyClick(rows, Qt::Key_Minus);
        QCOMPARE(st->_lines[1].qty, 9.0);
        QTest::keyClick(rows, Qt::Key_Down);
        QCOMPARE(rows->currentIndex().row(), 1);
        QTest::keyClicks(rows, "7");
        QLineEdit* ed = rows->editor();
        QVERIFY(ed && rows->editingId() == 2 && ed->hasFocus());
        // The "7" above opened the field and replaced the suggested 5; these keys go to the editor
        // and are added to it. The number becomes 7.5 while the field keeps the comma as typed.
        QTest::keyClicks(ed, ",5");
        QCOMPARE(st->_lines[2].qty, 7.5);
        QCOMPARE(st->_qtyFields[2], QString("7,5"));
        QTest::keyClick(ed, Qt::Key_Tab);
        // Waits, since the move closes one editor and opens another. The pointer from before must
        // not be used after this, which is why ed is fetched again.
        QVERIFY(support::spinUntil([&] { return rows->editingId() == std::optional<int64_t>(3); }));
        ed = rows->editor();
        QVERIFY(ed->hasFocus());
        // A field reached by Tab has its text selected, so typing "12" replaces the 2 and does not
        // make it "212".
        QCOMPARE(ed->selectedText(), QString("2"));
        QTest::keyClicks(ed, "12");
        QTest::keyClick(ed, Qt::Key_Up);
        QVERIFY(support::spinUntil([&] { return rows->editingId() == std::optional<int64_t>(2); }));
        // Coming back shows the text as it was typed, with its comma, so the editor is filled from
        // _qtyFields and not from the number 7.5.
        QCOMPARE(rows->editor()->text(), QString("7,5"));
        QTest::keyClick(rows->editor(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return !rows->editor(); }));
        QCOMPARE(st->_lines[3].qty, 12.0);
        QCOMPARE(st->_qtyFields[2], QString("7,5"));
        // All three rows count again: product 1 was unticked and then ticked, and no quantity
        // ended at 0.
        QCOMPARE(support::visibleChild<QLabel>(s, "ordersCardSub")->text().left(2), QString("3 "));
    }

    // An editor being typed into survives what rebuilds the page: a tick elsewhere and a reload
    // merge that moves its row; a reload that drops its product closes it.
    void typingKeptAcrossReload() {
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 390);
        OrdersState* st = fed(s);
        OrderRowsView* rows = s->rowsView();
        QLineEdit* ed = rows->openEditor(3);
        ed->setFocus();
        ed->selectAll();
        QTest::keyClicks(ed, "4,5");
        // A tick on another product while the editor is open: the editor must stay on product 3.
        st->_toggle(1);
        QVERIFY(rows->editor() && rows->editingId() == 3);
        fed(s, Json::array({odRow(3, "Cola 1,5 l", 99, 9, "Coca-Cola"), odRow(5, "Yangi", 3), odRow(1, "Sut 1 l", 99, 7, "toshkent sut")}));
        // Product 3 is now the first row, so the editor has to be tied to the product id. Tied to
        // a row number, it would go on typing into another product.
        QCOMPARE(rows->rowOf(3), 0);
        ed = rows->editor();
        QVERIFY(ed && rows->editingId() == 3);
        QCOMPARE(ed->text(), QString("4,5"));
        // The cursor stands at 3, the end of "4,5", and must do so after the merge too. If it
        // jumped to the start, the "0" typed below would make "04,5" and not "4,50".
        QCOMPARE(ed->cursorPosition(), 3);
        QVERIFY(support::spinUntil([&] { return ed->hasFocus(); }));
        // The editor lies over the painted row, so it has to move along with its row; left where
        // it was, it would cover another product's field.
        QCOMPARE(ed->geometry(), rows->fieldRect(3));
        QTest::keyClicks(ed, "0");
        QCOMPARE(st->_qtyFields[3], QString("4,50"));
        QCOMPARE(st->_lines[3].qty, 4.5);
        QVERIFY(!st->_lines[1].chosen);
        fed(s, Json::array({odRow(5, "Yangi", 3)}));
        QVERIFY(!rows->editor());
        QCOMPARE(rows->model()->rowCount(), 1);
    }

    void widths_data() {
        QTest::addColumn<int>("tabWidth");
        QTest::addColumn<bool>("side");
        // The columns split at 900 of content width. The page takes 32 off the window's width, so
        // the test opens windows of 931 and 932.
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    void widths() {
        QFETCH(int, tabWidth);
        QFETCH(bool, side);
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", tabWidth + 32);
        fed(s);
        QVERIFY(support::spinUntil([&] { return s->width() == tabWidth + 32; }));
        QCOMPARE(s->sideBySide(), side);
        auto* card = support::visibleChild<QWidget>(s, "ordersCard");
        auto* panel = support::visibleChild<QWidget>(s, "ordersSide");
        QVERIFY(card && panel);
        support::spinFor(10);
        const QPoint c = card->mapTo(s, QPoint()), p = panel->mapTo(s, QPoint());
        // Side by side, the panel starts well to the right of the card; stacked, both start at
        // about the same x. The margin of 100 keeps small indents from passing for a second
        // column.
        QCOMPARE(p.x() > c.x() + 100, side);
    }

    // The side panel's text follows ticks, typed quantities and filters in place; what it shows and how
    // many lines it takes match a view that lays the same text out afresh, and the copy takes it as shown.
    void textFollowsChanges_data() {
        // The steps are a small script split at spaces: "t5" toggles product 5, "f9" sets the
        // filter to supplier 9, "q7=12,5" types "12,5" for product 7, and "q7=" empties that
        // field.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("width");
        QTest::newRow("untick the middle") << "t5" << 390;
        QTest::newRow("untick, tick back") << "t5 t5" << 390;
        QTest::newRow("untick the first, renumbered") << "t1 t2" << 1280;
        QTest::newRow("typed quantity") << "q7=12,5" << 390;
        QTest::newRow("typed, then emptied") << "q7=3 q7=" << 1280;
        QTest::newRow("one supplier") << "f9 t3" << 390;
        QTest::newRow("back to all") << "f9 f-2 t8" << 1280;
    }
    void textFollowsChanges() {
        QFETCH(QString, steps);
        QFETCH(int, width);
        // This test does not sign in, and signIn is what normally installs the clipboard double,
        // so it has to be set here for the copy at the end.
        platform::setClipboard(clipboard);
        Json list = Json::array();
        // Names long enough to wrap in the phone's box next to short ones.
        for (int i = 1; i <= 12; ++i)
            list.push_back(odRow(i, i % 3 ? "Non" : "Toshkent sut kombinati qatiq 0,5 l (katta qadoq, 12 dona, sovuq)", i,
                                 i % 2 ? Json(9) : Json(7), i % 2 ? Json("Coca-Cola") : Json("toshkent sut")));
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", width, 900);
        OrdersState* st = fed(s, list);
        // The guarded pointer turns null when its widget is destroyed. That is how the check after
        // the steps can tell an updated text box from one that was built anew.
        QPointer<OrderTextBox> box = support::visibleChild<OrderTextBox>(s, "orderTextBox");
        QVERIFY(box);
        QVERIFY(support::spinUntil([&] { return box->body()->width() > 100; }));
        bool filtered = false;
        for (const QString& step : steps.split(' ')) {
            if (step.startsWith('t')) st->_toggle(step.mid(1).toLongLong());
            if (step.startsWith('f')) {
                st->setFilter(step.mid(1).toLongLong());
                filtered = true;
            }
            if (step.startsWith('q')) st->typeQty(step.section('=', 0, 0).mid(1).toLongLong(), step.section('=', 1));
        }
        // Ticks and typed quantities must change the text in the same widget. A filter may rebuild
        // the panel, so rows with an "f" step skip this, and the box is looked up again for all
        // rows.
        if (!filtered) QVERIFY2(box, "a tick or a typed quantity built the panel anew");
        box = support::visibleChild<OrderTextBox>(s, "orderTextBox");
        QVERIFY(box);
        QCOMPARE(box->text(), st->_orderText());
        QVERIFY(support::spinUntil([&] { return box->body()->width() > 100; }));
        // A second view with the same text, font and width serves as the measure. If the updated
        // box kept the line count or height of an earlier text, the two would differ here.
        OrderTextView fresh(st->_orderText());
        fresh.setFont(box->body()->font());
        const int bw = box->body()->width();
        QCOMPARE(box->body()->visualLines(bw), fresh.visualLines(bw));
        QCOMPARE(box->body()->heightForWidth(bw), fresh.heightForWidth(bw));
        // The count of line breaks plus one is the number of lines without wrapping. In the "one
        // supplier" row, product 9 still has a long name after product 3 is unticked, so wrapping
        // is tested there too.
        if (width == 390) QVERIFY(fresh.visualLines(bw) > fresh.text().count('\n') + 1);  // the long names wrap
        auto* copy = support::visibleChild<QWidget>(s, "ordersCopy");
        QVERIFY(copy);
        QVERIFY(support::spinUntil([&] { return copy->height() > 0; }));
        QTest::mouseClick(copy, Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !clipboard->texts.isEmpty(); }));
        QCOMPARE(clipboard->texts.last(), st->_orderText());
    }

    // ---- saves ---------------------------------------------------------------------------------

    void saves() {
        QVERIFY(signIn());
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        // Under supplier 9 only product 3 can be ordered, since Fanta's quantity is 0. That is why
        // the body below has a single item.
        st->setFilter(9);
        // A draft: one POST, no PATCH.
        support::await(st->_save("draft"));
        QCOMPARE(count("POST", "/orders"), 1);
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/orders")[0].body),
                 QString(R"({"supplier_id":9,"items":[{"product_id":3,"name":"Cola 1,5 l","unit":"dona","qty":2.5}]})"));
        QCOMPARE(count("PATCH", "/orders/77"), 0);
        // A save loads the history again, so the new order shows there without the user reloading.
        QCOMPARE(count("GET", "/orders"), 1);
        // As sent under "all": the supplier is null, then the PATCH; a second tap does nothing.
        st->setFilter(-2);
        w.clearToasts();
        // Both saves start before the event loop can bring any answer. The second has to see
        // _saving and leave, or the shop would have two orders; the later count of 2 POSTs is the
        // draft plus one.
        async::detach(st->_save("sent"), "sent");
        async::detach(st->_save("sent"), "again");
        QVERIFY(support::spinUntil([&] { return !st->_saving; }));
        QCOMPARE(count("POST", "/orders"), 2);
        const Json body = Json::parse(stub->requestsTo("POST", "/orders")[1].body);
        QVERIFY(body["supplier_id"].is_null());
        // Four products are ticked, but the one with quantity 0 is not sent.
        QCOMPARE(int(body["items"].size()), 3);
        QCOMPARE(QString::fromStdString(stub->requestsTo("PATCH", "/orders/77").at(0).body), QString(R"({"status":"sent"})"));
        QCOMPARE(w.toastTitle(), i18n::t("orderSaved"));
        QCOMPARE(w.toastText(), QString("3 ") + i18n::t("itemsShort"));
    }

    void failedMoveIsRepeatedAlone() {
        QVERIFY(signIn());
        // Takes the place of the PATCH answer that signIn registered. Creating the order still
        // works, so only the second half of saving as sent fails.
        stub->onJson("PATCH", "^/orders/(\\d+)$", {{"error", "x"}, {"message", "Vaqtincha xato"}}, 500);
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        st->setFilter(9);
        support::await(st->_save("sent"));
        QCOMPARE(count("POST", "/orders"), 1);
        QCOMPARE(count("PATCH", "/orders/77"), 1);
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        // The draft stands on the server: the history shows it.
        QCOMPARE(count("GET", "/orders"), 1);
        stub->onJson("PATCH", "^/orders/(\\d+)$", {{"id", 77}, {"status", "sent"}});
        support::await(st->_save("sent"));
        // The state remembers the order whose move failed, so the same lines saved again send only
        // the PATCH for order 77. A second POST would leave the supplier with the order twice.
        QCOMPARE(count("POST", "/orders"), 1);
        QCOMPARE(count("PATCH", "/orders/77"), 2);
        // Other lines make a new order.
        st->_setQty(3, 5);
        support::await(st->_save("sent"));
        QCOMPARE(count("POST", "/orders"), 2);
    }

    // ---- sending -------------------------------------------------------------------------------

    void telegram_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");  // empty: the sheet shows
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QStringList>("buttons");
        // The first three rows hold the answers taken as sent: the boolean true, the number 1 and
        // the text "true". In each case a toast is enough and no sheet opens.
        QTest::newRow("sent true") << QByteArray(R"({"sent":true,"name":"Cola"})") << "orderTgSent" << "" << "" << QStringList{};
        QTest::newRow("sent 1") << QByteArray(R"({"sent":1,"name":"Cola"})") << "orderTgSent" << "" << "" << QStringList{};
        QTest::newRow("sent text") << QByteArray(R"({"sent":"true"})") << "orderTgSent" << "" << "" << QStringList{};
        QTest::newRow("not linked with phone")
            << QByteArray("{\"sent\":false,\"reason\":\"not_linked\",\"name\":\"Cola\",\"invite\":\"https://t.me/b?s=1\",\"phone\":\"+998901112233\"}") << ""
            << "orderTgNotLinked" << "orderTgNotLinkedSub" << QStringList{"orderTgSms", "orderTgCopy", "orderTgClose"};
        QTest::newRow("invite without phone")
            << QByteArray("{\"sent\":false,\"reason\":\"not_linked\",\"invite\":\"https://t.me/b?s=1\"}") << "" << "orderTgNotLinked"
            << "orderTgNotLinkedSub" << QStringList{"orderTgCopy", "orderTgClose"};
        QTest::newRow("no phone") << QByteArray(R"({"sent":false,"reason":"no_phone","name":"Baraka"})") << "" << "orderTgNoPhone"
                                  << "orderTgNoPhoneSub" << QStringList{"orderTgClose"};
        QTest::newRow("bot off") << QByteArray(R"({"sent":false,"reason":"bot_off"})") << "" << "orderTgOff" << ""
                                 << QStringList{"orderTgClose"};
        QTest::newRow("no reason") << QByteArray(R"({"sent":false})") << "" << "orderTgNoSupplier" << "" << QStringList{"orderTgClose"};
        // Valid JSON of the wrong shape must not break the screen; it is handled like an answer
        // without a reason.
        QTest::newRow("not an object") << QByteArray("[1]") << "" << "orderTgNoSupplier" << "" << QStringList{"orderTgClose"};
        // An empty answer tells telegram() to make the stub fail with status 500, which ends in an
        // error toast and no sheet.
        QTest::newRow("fails") << QByteArray() << "error" << "" << "" << QStringList{};
    }
    void telegram() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        QFETCH(QString, title);
        QFETCH(QString, sub);
        QFETCH(QStringList, buttons);
        QVERIFY(signIn());
        if (answer.isEmpty()) stub->onJson("POST", "/orders/send-telegram", {{"error", "x"}, {"message", "Bot xatosi"}}, 500);
        else stub->onJson("POST", "/orders/send-telegram", Json::parse(answer.toStdString()));
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        st->setFilter(9);
        support::visibleChild<DsTappable>(s, "ordersTg")->tap();
        QVERIFY(support::spinUntil([&] { return count("POST", "/orders/send-telegram") == 1; }));
        // The expected text goes through the JSON writer, so its line breaks and quotes are
        // escaped the same way as in the request.
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/orders/send-telegram")[0].body),
                 QString(R"({"supplier_id":9,"text":)") + QString::fromStdString(Json(st->_orderText().toStdString()).dump()) + "}");
        if (!toast.isEmpty()) {
            QCOMPARE(w.toastTitle(), i18n::t(toast));
            QVERIFY(support::spinUntil([&] { return !st->_sending; }));
            // Depth 2 is the window's base page and the screen; a sheet would add one more.
            QCOMPARE(w.root.depth(), 2);
            return;
        }
        QWidget* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<QWidget*>("orderTgSheet")) && sheet->isVisible(); }));
        // The flag stays up while the sheet is open, so a second tap can't send the order again
        // behind it. Closing the sheet lets it go, which the last check waits for.
        QVERIFY(st->_sending);
        const QString name = JsonView(Json::parse(answer.toStdString()).is_object() ? Json::parse(answer.toStdString()) : Json()).s("name");
        const auto texts = telegramSheetTexts(Json::parse(answer.toStdString()));
        QCOMPARE(texts.title, i18n::t(title, {{"name", name}}));
        QCOMPARE(texts.sub, sub.isEmpty() ? QString() : i18n::t(sub));
        QStringList shown;
        for (auto* b : sheet->findChildren<DsButton*>())
            if (b->isVisibleTo(sheet)) shown << b->objectName();
        QCOMPARE(shown, buttons);
        if (buttons.contains("orderTgSms")) {
            sheet->findChild<DsButton*>("orderTgSms")->tap();
            QVERIFY(support::spinUntil([&] { return !launcher->opened.isEmpty(); }));
            // SMS and copy hand over the same invitation, text first and link on the next line.
            // Neither button closes the sheet: the test goes on to tap the others in it.
            QCOMPARE(support::smsBodyOf(launcher->opened[0]), i18n::t("orderTgInviteText") + "\nhttps://t.me/b?s=1");
        }
        if (buttons.contains("orderTgCopy")) {
            sheet->findChild<DsButton*>("orderTgCopy")->tap();
            QCOMPARE(clipboard->texts.value(0), i18n::t("orderTgInviteText") + "\nhttps://t.me/b?s=1");
        }
        sheet->findChild<DsButton*>("orderTgClose")->tap();
        QVERIFY(support::spinUntil([&] { return !st->_sending; }));
    }

    void smsLinks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("target");
        QTest::newRow("no phone") << "" << "sms:?&body=";
        QTest::newRow("spaced phone") << "+998 71 200-50-50" << "sms:+998712005050?&body=";
        // Only the plus and the digits of the stored phone are kept, so "?", "&" and the letters
        // can't open a second query. What is left of "+99890?body=x&to=1" is "+99890" and the last
        // "1", that is "+998901".
        QTest::newRow("a stored phone cannot add to the link") << "+99890?body=x&to=1" << "sms:+998901?&body=";
    }
    void smsLinks() {
        QFETCH(QString, phone);
        QFETCH(QString, target);
        const QString text = "Salom!\n1. Non — 2 dona\n— Baraka, +99890";
        const QString link = smsLinkOf(text, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
        QVERIFY2(link.startsWith(target), qPrintable(link));
        QVERIFY(link.contains("%0A"));
        // The text has line breaks, a long dash, a comma and a plus. Reading it back through QUrl
        // shows that each of them was encoded and none was taken as part of the link.
        QCOMPARE(support::smsBodyOf(QUrl(link)), text);
    }

    void failingHandOvers() {
        QVERIFY(signIn());
        support::NoticeWindow n;
        n.mount(new QWidget, 600, 600);
        support::ToastLog log(&n.root);
        // The three failures come one after another: a clipboard that refuses, a launcher that
        // answers false, and one that throws. Each has to end in its own toast and not in an
        // exception reaching the caller.
        clipboard->accept = false;
        support::await(_copy("x"));
        launcher->answer = false;
        support::await(_sms("x", std::nullopt));
        launcher->raise = true;
        support::await(_sms("x", std::nullopt));
        QVERIFY(support::spinUntil([&] { return log.shown.size() == 3; }));
        QCOMPARE(log.shown[0].title, i18n::t("copyFailed"));
        QCOMPARE(log.shown[0].subtitle, i18n::t("copyFailedSub"));
        QCOMPARE(log.shown[1].title, i18n::t("error"));
        QCOMPARE(log.shown[1].subtitle, QString());
        // Only the throwing launcher has something to explain, so its message becomes the
        // subtitle; a plain false leaves the subtitle empty.
        QCOMPARE(log.shown[2].subtitle, QString("launcher broke"));
        QCOMPARE(launcher->opened.size(), 2);
    }

    void prints() {
        QVERIFY(signIn());
        auto prints = support::buildingPrints();
        pdf_print::setService(prints);
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 1280);
        OrdersState* st = fed(s);
        // No load has run on this screen, so the shop that the printed page names is set by hand.
        st->_shop = odShop("Baraka", "+998901234567");
        st->setFilter(9);
        support::visibleChild<DsTappable>(s, "ordersPrint")->tap();
        // This double really builds the document, hence the longer limit of ten seconds.
        QVERIFY(support::spinUntil([&] { return prints->built.size() == 1; }, 10000));
        QVERIFY(prints->titles.at(0).startsWith(i18n::t("orderDocTitle")));
        // The real document: an A4 page with ink on it, drawn by another renderer.
        const QImage page = support::popplerPage(prints->built.at(0), 40);
        QVERIFY(!page.isNull());
        // A4 upright is 210 / 297, about 0.707. The small margin allows for whole pixels at this
        // low resolution.
        QVERIFY(qAbs(double(page.width()) / page.height() - 210.0 / 297.0) < 0.01);
        QVERIFY(!support::inkBounds(page).isEmpty());
        // The card's print of an order without a supplier.
        support::await(printCard(Order(JsonView(Json{{"id", 1}, {"created_at", "2026-12-01T09:00:00+05:00"},
                                                     {"items", Json::array({{{"name", "Un"}, {"qty", 2}}})}})),
                                 std::nullopt));
        QCOMPARE(prints->titles.size(), 2);
        QVERIFY(prints->titles.at(1).contains("01.12.2026"));
    }

    // ---- history and the card ------------------------------------------------------------------

    void history() {
        QVERIFY(signIn());
        auto* s = new OrdersScreen(false);
        ScreenWindow w(s, "orders", 390);
        OrdersState* st = s->state();
        st->setTab("history");
        // An empty list and a list not yet loaded are different states: before the first answer
        // the tab shows loading, and only applyOrders, even with nothing in it, brings up the
        // empty state.
        QVERIFY(support::visibleChild<QWidget>(s, "ordersHistoryLoading"));
        st->applyOrders({});
        QVERIFY(support::visibleChild<QWidget>(s, "ordersHistoryEmpty"));
        // "weird" is a status the app does not know; it should read as a draft with the muted tone
        // and not leave an empty badge.
        st->applyOrders(models::mapList<Order>(Json::array({odOrder(1, "received"), odOrder(2, "sent"), odOrder(3, "weird")})));
        OrderHistoryView* list = s->historyView();
        QVERIFY(list && list->isVisibleTo(s));
        QStringList badges;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            badges << list->model()->index(r, 0).data(Qt::StatusTipRole).toString() + "/" + _statusTone(list->ordersModel()->at(r)->status());
        QCOMPARE(badges, (QStringList{i18n::t("orderStatusReceived") + "/ok", i18n::t("orderStatusSent") + "/accent",
                                      i18n::t("orderStatusDraft") + "/muted"}));
        // The figure before the short word is the number of items, 1, and not the quantity of 24.
        QCOMPARE(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "15.12 10:30 · 1 " + i18n::t("itemsShort"));
        // Back from a card without a change: no reload.
        odClick(list, odRowAt(list, 0));
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        auto* card = qobject_cast<OrderDetailPage*>(w.root.top()->widget());
        QVERIFY(card);
        // The row opened is the received order, which can't be received a second time.
        QVERIFY(!support::visibleChild<QWidget>(card, "orderReceive"));
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        // Gives a wrongly started reload time to reach the stub; checked at once, the count could
        // be 0 simply because the request was still on its way.
        support::spinFor(30);
        QCOMPARE(count("GET", "/orders"), 0);
        // A failed first history load shows the empty state.
        auto* s2 = new OrdersScreen(false);
        ScreenWindow w2(s2, "orders", 390);
        s2->state()->setTab("history");
        stub->onJson("GET", "/orders", {{"error", "x"}}, 500);
        support::await(s2->state()->_loadOrders());
        // The failed load has to end the loading state, or the tab would go on showing it with
        // nothing more to come.
        QVERIFY(support::visibleChild<QWidget>(s2, "ordersHistoryEmpty"));
    }

    void card_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("receive");
        // The SMS button appears only with a phone, and an empty string counts as none. Receiving
        // is offered for a sent order and for a draft, but not for one already received.
        QTest::newRow("sent with phone") << "sent" << "+998712005050" << QStringList{"orderCardCopy", "orderCardSms", "orderCardPrint"} << true;
        QTest::newRow("draft, empty phone") << "draft" << "" << QStringList{"orderCardCopy", "orderCardPrint"} << true;
        QTest::newRow("received") << "received" << "" << QStringList{"orderCardCopy", "orderCardPrint"} << false;
    }
    void card() {
        QFETCH(QString, status);
        QFETCH(QString, phone);
        QFETCH(QStringList, actions);
        QFETCH(bool, receive);
        QVERIFY(signIn());
        // The shop has an empty phone, so the order's text closes with "— Baraka" and no comma
        // after it.
        auto* page = new OrderDetailPage(Order(JsonView(odOrder(5, status.toUtf8().constData(), phone.toStdString()))), odShop("Baraka", ""));
        CardWindow w(page, "order", 390);
        QStringList shown;
        // The Telegram button is left out of the comparison, so the rows speak only of the other
        // actions.
        for (auto* b : page->findChildren<DsButton*>())
            if (b->isVisibleTo(page) && b->objectName().startsWith("orderCard") && b->objectName() != "orderCardTg") shown << b->objectName();
        QCOMPARE(shown, actions);
        QCOMPARE(support::visibleChild<QWidget>(page, "orderReceive") != nullptr, receive);
        QCOMPARE(support::visibleChild<QLabel>(page, "orderCardDate")->text(), i18n::t("orderDate") + ": 15.12.2026 10:30");
        if (receive) {
            // A failure keeps the card; then it moves and closes with true.
            stub->onJson("PATCH", "^/orders/(\\d+)$", {{"error", "x"}, {"message", "Band"}}, 500);
            w.tap("orderReceive");
            QVERIFY(support::spinUntil([&] { return !page->state()->_busy; }));
            QCOMPARE(w.toastTitle(), i18n::t("error"));
            QCOMPARE(w.root.depth(), 2);
            stub->onJson("PATCH", "^/orders/(\\d+)$", {{"id", 5}, {"status", "received"}});
            w.clearToasts();
            w.tap("orderReceive");
            w.tap("orderDelete");  // one busy flag: ignored
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
            // The last PATCH is read, since the failed first try is on record as well.
            QCOMPARE(QString::fromStdString(stub->requestsTo("PATCH", "/orders/5").back().body), QString(R"({"status":"received"})"));
            QCOMPARE(count("DELETE", "/orders/5"), 0);
            QCOMPARE(w.toastTitle(), i18n::t("orderReceived"));
        } else {
            stub->onJson("DELETE", "^/orders/(\\d+)$", {{"ok", true}});
            w.tap("orderDelete");
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
            QCOMPARE(count("DELETE", "/orders/5"), 1);
        }
        QCOMPARE(page->state()->text(), i18n::t("orderGreeting") + "\n\n1. Cola — 24 dona\n\n— Baraka");
    }

    // ---- the whole road ------------------------------------------------------------------------

    void endToEnd() {
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::ShellWindow w(1280);
        // Toasts go through a global key. The messenger is a local object, so it is attached here
        // and detached at the end, before it is destroyed.
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        // Waits until the number of requests stops growing, so the home screen's own loads are
        // over before the record is cleared. Without this, a late one could fall into the counts
        // below.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        stub->clearRequests();
        async::detach(Shell::openSub(w.shell, SubScreen::Orders), "open orders");
        OrdersScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<OrdersScreen*>()) && s->isVisible(); }, 3000));
        OrdersState* st = s->state();
        // All three first loads have to be in before the rows are touched: suggestions, history,
        // and the shop that signs the order's text.
        QVERIFY(support::spinUntil([&] { return st->_suggest.has_value() && st->_ordersLoaded && count("GET", "/me") == 1; }));
        QCOMPARE(count("GET", "/orders/suggest"), 1);
        QCOMPARE(count("GET", "/orders"), 1);
        QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers") == 1; }));
        // The bakery's chip, its one line unticked and ticked again, a quantity typed.
        DsChip* bakery = nullptr;
        // The chip is found by its group id and not by its label, so the demo shop's names and the
        // language do not matter.
        for (auto* c : s->findChildren<DsChip*>("ordersChip"))
            if (c->isVisibleTo(s) && c->property("groupId").toLongLong() == 3) bakery = c;
        QVERIFY(bakery);
        bakery->tap();
        QCOMPARE(st->_filter, 3);
        OrderRowsView* rows = s->rowsView();
        QCOMPARE(rows->model()->rowCount(), 1);
        odClick(rows, rows->tickRect(204).center());
        QVERIFY(!st->_lines[204].chosen);
        odClick(rows, rows->tickRect(204).center());
        QVERIFY(st->_lines[204].chosen);
        auto* qty = rows->openEditor(204);
        QVERIFY(qty);
        qty->setFocus();
        qty->selectAll();
        QTest::keyClicks(qty, "80");
        QCOMPARE(st->_lines[204].qty, 80.0);
        auto* sent = support::visibleChild<DsButton>(s, "ordersSaveSent");
        QVERIFY(sent);
        QTest::mouseClick(sent, Qt::LeftButton);
        // One GET of the history came with opening the screen and the second follows the save.
        // Waiting for both keeps the later count of 3 exact.
        QVERIFY(support::spinUntil([&] { return count("PATCH", "/orders/8100") == 1 && count("GET", "/orders") == 2; }, 5000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/orders").at(0).body),
                 QString(R"j({"supplier_id":3,"items":[{"product_id":204,"name":"Non (patir)","unit":"dona","qty":80.0}]})j"));
        QCOMPARE(QString::fromStdString(stub->requestsTo("PATCH", "/orders/8100").at(0).body), QString(R"({"status":"sent"})"));
        // In the history, open it and mark it received.
        support::visibleChild<DsSegTabs>(s, "ordersTabs");
        st->setTab("history");
        int row = -1;
        // The order saved above has to come from the reloaded history; rowOf gives a negative
        // number until it is there.
        QVERIFY(support::spinUntil([&] { return s->historyView() && (row = s->historyView()->rowOf(8100)) >= 0; }));
        odClick(s->historyView(), odRowAt(s->historyView(), row));
        OrderDetailPage* card = nullptr;
        QVERIFY(support::spinUntil([&] { return (card = w.root.findChild<OrderDetailPage*>()) && card->isVisible(); }));
        support::visibleChild<DsTappable>(card, "orderReceive")->tap();
        // The card closed after a change, so the history is loaded a third time. In history() the
        // card was left without one, and there no request may follow.
        QVERIFY(support::spinUntil([&] { return count("GET", "/orders") == 3; }, 5000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("PATCH", "/orders/8100").at(1).body), QString(R"({"status":"received"})"));
        QVERIFY(support::spinUntil([&] { return !st->_orders.isEmpty() && st->_orders.at(0).status() == "received"; }));
        toast::messengerKey().detach();
    }
};

// Makes a main() that runs the tests with a QApplication, as the widgets need. The .moc include
// after it is required because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TstOrders)
#include "tst_orders.moc"
