// The desk's stock-shortage dialog: the figures of the first short row (keys
// present or absent, no cart line, no rows, no unit, no stock, many rows,
// malformed rows), the option texts and the confirm label per choice, what
// each button closes the dialog with, and a sale beyond the stock paid at the
// desk against the demo service and trimmed to it.
#include "screens/pos/pos_stock.h"

#include "app/root.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_pay.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QtTest>

#include <memory>

namespace {

// The parse result is dereferenced without a check, so each literal handed in must be valid JSON.
Json stockJson(const char* text) { return *json::parse(QByteArray(text)); }

// Non ×5 (4 000, 60 on hand), Choy ×4 (25 000 less 10 %, no unit), Shakar ×2.5 kg.
Cart stockCart() {
    // The lines are the fallback for whatever a row leaves out. The basket's title is not taken
    // from here: the tests pass "Savat 3" separately.
    Cart cart = carts::newCart(3);
    cart.lines.push_back(CartLine(Product(stockJson(R"({"id":101,"name":"Non","sell_price":4000,"stock":60,"unit":"dona","barcode":"4780000100013"})")), 5));
    // The discount matters to the expected price: 25 000 less 10 % is 22 500. The missing unit is
    // deliberate too, as it exercises the default unit of a line that is found.
    cart.lines.push_back(CartLine(Product(stockJson(R"({"id":121,"name":"Choy Ahmad 250 g","sell_price":25000,"discount_percent":10,"stock":1})")), 4));
    // Half the quantity is in stock (1.25 of 2.5), so a row that names just this product must give
    // a fill of 0.5 from the line alone.
    cart.lines.push_back(CartLine(Product(stockJson(R"({"id":130,"name":"Shakar","sell_price":13000,"stock":1.25,"unit":"kg"})")), 2.5));
    return cart;
}

// Elements are kept whatever their type, so [3,"Non",null] gives three rows, and [] gives an empty
// list.
QList<Json> stockRows(const char* text) {
    QList<Json> out;
    for (const Json& r : stockJson(text)) out << r;
    return out;
}

// An empty result means either that the dialog is still open or that it was dismissed; done tells
// the two apart.
struct StockRun {
    bool done = false;
    std::optional<PosStockChoice> result;
};
// The cart, the rows and the shared run are taken by value because the coroutine outlives the call
// that starts it: the copies live in its frame across the co_await. done is set last, so whoever
// sees it can read result.
QCoro::Task<void> runStockDialog(QWidget* context, Cart cart, QList<Json> rows, std::shared_ptr<StockRun> run) {
    QCoro::Task<std::optional<PosStockChoice>> t = pos_stock::showPosStock(context, cart, QStringLiteral("Savat 3"), rows);
    run->result = co_await std::move(t);
    run->done = true;
}

// A failed QVERIFY here returns from this helper alone; the test is marked as failed, but its next
// statement still runs. The click lands in the middle of the rectangle, so the widget needs its
// layout first.
void stockClick(QWidget* w) {
    QVERIFY(w);
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// Holds a navigator with one blank page for the dialog to open over. run is shared with the
// detached coroutine, so the outcome has a place to land whichever of the two ends first.
struct StockHost {
    Navigator root;
    QWidget* page = new QWidget;
    std::shared_ptr<StockRun> run = std::make_shared<StockRun>();
    // The root gets a real size and is shown, so that the dialog's widgets are laid out and can be
    // clicked.
    StockHost() {
        root.setFirst(page);
        root.resize(1280, 800);
        root.show();
    }
    // The dialog's task waits for an answer, so it is detached rather than awaited, and the event
    // loop is spun until the view turns up. False means that it never appeared in time; the answer
    // itself arrives later through run.
    bool open(const QList<Json>& rows) {
        async::detach(runStockDialog(page, stockCart(), rows, run), "test stock dialog");
        return support::spinUntil([&] { return view() != nullptr; });
    }
    // Searches the whole tree below the navigator and gives null while no dialog is there, which
    // is what open() polls.
    PosStock* view() const { return root.findChild<PosStock*>(); }
    // A missing label gives an empty string, so a comparison with expected text fails with a
    // message instead of crashing.
    QString label(const char* name) const {
        auto* l = root.findChild<PosLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }
    PosButton* button(const char* name) const { return root.findChild<PosButton*>(QString::fromLatin1(name)); }
};

} // namespace

class TstPosStock : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the settings or requests of the one before. If it fails, the test function is skipped.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
    }
    // Runs after a failed check as well, since QVERIFY and QCOMPARE merely return from the test
    // function.
    void cleanup() { stopService(30); }

    // Each row pairs raw JSON with all eight figures joined by bars. The expected fill is stock
    // divided by the quantity in the cart, held between 0 and 1, and 0 when there is nothing to
    // divide.
    void figures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("rows");
        // name|in cart|stock|unit|price|fill|more|has line
        QTest::addColumn<QString>("figures");
        // 2 of 5 on hand gives 2 / 5 = 0.4; the price and unit come from the cart line, as the row
        // has neither.
        QTest::newRow("one row, 5 in the cart, 2 on hand")
            << "uz" << R"([{"product_id":101,"name":"Non","qty":5,"stock":2}])" << "Non|5|2|dona|4000|0.4||1";
        // The row holds nothing but the id, so name, quantity and stock are the cart line's: 1.25
        // / 2.5 = 0.5.
        QTest::newRow("no stock in the row: the product's; no qty: the line's")
            << "uz" << R"([{"product_id":130}])" << "Shakar|2.5|1.25|kg|13000|0.5||1";
        // The row has id in place of product_id and no name; the line is still found and supplies
        // the name and the discounted 22 500. The fill is 1 / 4.
        QTest::newRow("found by id key and by name")
            << "uz" << R"([{"id":121,"qty":4,"stock":1}])" << "Choy Ahmad 250 g|4|1|dona|22500|0.25||1";
        // Matching ignores case and outer blanks, yet the name is shown just as the row spells it.
        // The row's numeric text wins over the line's 5: 1.5 / 6 = 0.25.
        QTest::newRow("matched by name, figures as text")
            << "uz" << R"([{"name":" NON ","qty":"6","stock":"1.5"}])" << " NON |6|1.5|dona|4000|0.25||1";
        // Once a cart line is found, a missing unit stays "dona" in either language; the
        // translated unit appears when there is no line, as in the rows below.
        QTest::newRow("no unit on the product: dona in Russian too")
            << "ru" << R"([{"product_id":121,"qty":4,"stock":1}])" << "Choy Ahmad 250 g|4|1|dona|22500|0.25||1";
        // Without a line the row's own figures remain, the price is 0 and the last field is 0. The
        // fill of 1 / 3 is cut to six digits by the default number format.
        QTest::newRow("no cart line") << "uz" << R"([{"product_id":999,"name":"Sut","qty":3,"stock":1}])"
                                      << "Sut|3|1|dona|0|0.333333||0";
        QTest::newRow("no cart line, Russian unit") << "ru" << R"([{"product_id":999,"name":"Sut","qty":3,"stock":1}])"
                                                    << "Sut|3|1|шт|0|0.333333||0";
        // Nothing in the cart and nothing in stock must not turn into a division by zero: the fill
        // is 0.
        QTest::newRow("no rows") << "uz" << "[]" << "|0|0|dona|0|0||0";
        QTest::newRow("no rows, Russian") << "ru" << "[]" << "|0|0|шт|0|0||0";
        QTest::newRow("stock 0: an empty meter") << "uz" << R"([{"product_id":101,"qty":5,"stock":0}])" << "Non|5|0|dona|4000|0||1";
        // The negative stock is shown as it is; the meter alone stops at 0.
        QTest::newRow("stock below 0") << "uz" << R"([{"product_id":101,"qty":5,"stock":-2}])" << "Non|5|-2|dona|4000|0||1";
        QTest::newRow("more stock than in the cart: a full meter")
            << "uz" << R"([{"product_id":101,"qty":5,"stock":9}])" << "Non|5|9|dona|4000|1||1";
        // Stock is limited to a thousand million either way, so 5e12 becomes 1000000000, and the
        // fill is then cut to 1.
        QTest::newRow("stock clamped") << "uz" << R"([{"product_id":101,"qty":5,"stock":5e12}])"
                                       << "Non|5|1000000000|dona|4000|1||1";
        QTest::newRow("stock clamped below") << "uz" << R"([{"product_id":101,"qty":5,"stock":-5e12}])"
                                             << "Non|5|-1000000000|dona|4000|0||1";
        // The suffix counts the rows after the first, 3 - 1 = 2, and carries its own leading space
        // because it is appended straight to the name.
        QTest::newRow("three rows: the first shown, +2")
            << "uz" << R"([{"product_id":101,"qty":5,"stock":2},{"product_id":121},{"product_id":130}])"
            << "Non|5|2|dona|4000|0.4| +2|1";
        // The first element is a number, so the figures equal those for no rows at all, but the
        // elements still count towards the suffix: 3 - 1 = 2.
        QTest::newRow("rows that are no maps")
            << "uz" << R"([3,"Non",null])" << "|0|0|dona|0|0| +2|0";
        // Null, a list and a map are treated like absent keys. The line gives 5 in the cart and 60
        // in stock, and 60 / 5 is cut to 1.
        QTest::newRow("unreadable figures take the line's")
            << "uz" << R"([{"product_id":101,"name":null,"qty":[],"stock":{"a":1}}])" << "Non|5|60|dona|4000|1||1";
    }
    void figures() {
        QFETCH(QString, lang);
        QFETCH(QString, rows);
        QFETCH(QString, figures);
        // Must come before figuresFor, because the unit used when no cart line matches depends on
        // the language.
        I18n::setLang(lang);
        // The byte array is a temporary that lives until the end of this statement, long enough
        // for stockRows to read its pointer.
        const PosStockFigures f = PosStockState::figuresFor(stockRows(rows.toUtf8().constData()), stockCart());
        // Quantities get 12 significant digits so that 1000000000 prints in full; the default of
        // six would give 1e+09.
        const QString got = QStringList{f.name, QString::number(f.inCart, 'g', 12), QString::number(f.stock, 'g', 12), f.unit,
                                        QString::number(f.price), QString::number(f.fill), f.more, QString::number(int(f.hasLine))}
                                .join('|');
        QCOMPARE(got, figures);
    }

    // The first row laid out: card, meter, summary and the three options.
    void shortageShown() {
        StockHost h;
        // The second row is there for the suffix: the name label must read "Non +1", while the
        // other figures stay those of the first row.
        QVERIFY(h.open(stockRows(R"([{"product_id":101,"name":"Non","qty":5,"stock":2},{"product_id":121}])")));
        QCOMPARE(h.label("posStockName"), "Non +1");
        QCOMPARE(h.label("posStockPrice"), i18n::group(4000) + " so'm / dona · Savat 3");
        QCOMPARE(h.label("posStockInCart"), "5");
        QCOMPARE(h.label("posStockStock"), "2");
        // The animation is checked through the label's parent, so the stock figure has to sit
        // directly inside its Kf wrapper.
        QCOMPARE(qobject_cast<Kf*>(h.root.findChild<PosLabel*>("posStockStock")->parentWidget())->spec().name, "pBlink");
        // The meter exposes its share as a property, which lets the test read 2 / 5 without
        // looking at pixels.
        QCOMPARE(h.root.findChild<QWidget*>("posStockMeter")->property("fill").toDouble(), 0.4);
        QCOMPARE(h.label("posStockSummary"), "Non omborda yetarli emas, qoldiq 2 dona");
        // The shortfall is the quantity in the cart less the stock: 5 - 2 = 3.
        QCOMPARE(h.label("posStockShortfall"), "3 dona yetmaydi");
        QStringList titles;
        for (int i = 0; i < 3; ++i) {
            auto* row = h.root.findChild<PosRadioRow*>("posStockOption-" + QString::number(i));
            QVERIFY(row);
            QCOMPARE(row->selected(), i == 0);  // it opens on trim
            // The glow exists on the selected row alone; the others have none at all rather than a
            // stopped one.
            QCOMPARE(row->glow() != nullptr, i == 0);
        }
        QCOMPARE(h.button("posStockConfirm")->label()->text(), "2 dona bilan davom etish");
        QVERIFY(stub->requests().empty());  // the dialog asks nothing of the service
    }

    // The cart holds 5 and the row reports 2, so trimming speaks of 2, and selling anyway of 2 - 5
    // = -3.
    void labelsPerChoice_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("trim") << "uz" << 0 << "Qoldiqcha qo'yish — 2 dona" << "Savatdagi miqdor 2 ga tushiriladi"
                              << "2 dona bilan davom etish";
        QTest::newRow("sell") << "uz" << 1 << "Baribir sotilsinmi?" << "Ombor minusga tushadi: qoldiq -3 dona" << "Minusga sotish";
        QTest::newRow("remove") << "uz" << 2 << "Savatdan olib tashlash" << "Non savatdan olinadi" << "Olib tashlash";
        // The sentence is translated but the unit is not: "dona" is the product's own unit,
        // carried through as data.
        QTest::newRow("trim, Russian") << "ru" << 0 << "Поставить остаток — 2 dona" << "Количество в корзине станет 2"
                                       << "2 dona — продолжить";
        QTest::newRow("sell, Russian") << "ru" << 1 << "Всё равно продать?" << "Склад уйдёт в минус: остаток -3 dona"
                                       << "Продать в минус";
        QTest::newRow("remove, Russian") << "ru" << 2 << "Убрать из корзины" << "Non будет убран из корзины" << "Убрать";
        QTest::newRow("trim, Cyrillic: the figure inside the converted text")
            << "uz_cyrl" << 0 << i18n::tx("Qoldiqcha qo'yish", "") + " — 2 dona"
            << "Саватдаги миқдор 2 га туширилади" << "2 dona " + i18n::tx("bilan davom etish", "");
    }
    void labelsPerChoice() {
        QFETCH(QString, lang);
        QFETCH(int, choice);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, confirm);
        I18n::setLang(lang);
        // The subtitle is left alone, since its column holds finished Cyrillic text rather than a
        // conversion.
        if (lang == "uz_cyrl") {
            // The table's texts were made before the language was set.
            title = i18n::tx("Qoldiqcha qo'yish", "") + " — 2 dona";
            confirm = "2 dona " + i18n::tx("bilan davom etish", "");
        }
        PosStockState st(stockRows(R"([{"product_id":101,"name":"Non","qty":5,"stock":2}])"), stockCart(), "Savat 3");
        // The spy is attached before the first select, so it counts the signal of that call.
        QSignalSpy changed(&st, &PosStockState::changed);
        st.select(choice);
        // Trim is selected from the start. Choosing it again emits nothing, while 1 or 2 emits
        // once.
        QCOMPARE(changed.count(), choice == 0 ? 0 : 1);
        QCOMPARE(st.optionTitle(choice), title);
        QCOMPARE(st.optionSubtitle(choice), subtitle);
        QCOMPARE(st.confirmLabel(), confirm);
        st.select(5);  // no such option
        // An index outside the three options leaves the earlier choice in place instead of
        // clearing it.
        QCOMPARE(st.choice(), choice);
    }

    // Choices are stored as int so that one column can hold the enum values and also -1 for a
    // dialog closed without an answer.
    void buttonValues_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("press");  // options then the confirm, "intake" or "dismiss"
        QTest::addColumn<int>("choice");     // -1: none
        QTest::addColumn<QString>("text");
        const QString one = R"([{"product_id":101,"qty":5,"stock":2}])";
        QTest::newRow("confirm at once: trim") << one << "confirm" << int(PosStockChoice::Trim) << "PosStockChoice.trim";
        QTest::newRow("sell") << one << "1,confirm" << int(PosStockChoice::Sell) << "PosStockChoice.sell";
        QTest::newRow("remove") << one << "2,confirm" << int(PosStockChoice::Remove) << "PosStockChoice.remove";
        QTest::newRow("back to trim") << one << "2,0,confirm" << int(PosStockChoice::Trim) << "PosStockChoice.trim";
        QTest::newRow("intake") << one << "intake" << int(PosStockChoice::Intake) << "PosStockChoice.intake";
        // Intake answers for itself: the option picked beforehand has no part in the result.
        QTest::newRow("intake after picking sell") << one << "1,intake" << int(PosStockChoice::Intake) << "PosStockChoice.intake";
        QTest::newRow("dismissed") << one << "dismiss" << -1 << "";
        // No rows at all: every button still closes with its value.
        QTest::newRow("no rows, remove") << "[]" << "2,confirm" << int(PosStockChoice::Remove) << "PosStockChoice.remove";
        QTest::newRow("no rows, intake") << "[]" << "intake" << int(PosStockChoice::Intake) << "PosStockChoice.intake";
        QTest::newRow("no rows, dismissed") << "[]" << "dismiss" << -1 << "";
    }
    void buttonValues() {
        QFETCH(QString, rows);
        QFETCH(QString, press);
        QFETCH(int, choice);
        QFETCH(QString, text);
        StockHost h;
        QVERIFY(h.open(stockRows(rows.toUtf8().constData())));
        const QStringList steps = press.split(',');
        for (const QString& s : steps) {
            if (s == "dismiss") {
                // Popping the navigator closes the dialog without pressing any of its buttons, so
                // the awaited result comes back empty.
                h.root.pop();
            } else if (s == "intake") {
                stockClick(h.button("posStockIntake")->tapper());
            } else if (s == "confirm") {
                stockClick(h.button("posStockConfirm")->tapper());
            } else {
                auto* row = h.root.findChild<PosRadioRow*>("posStockOption-" + s);
                QVERIFY(row);
                stockClick(row->tapper());
                // The row is looked up afresh, not reused, so the check does not depend on the
                // same widget surviving the click.
                QVERIFY(h.root.findChild<PosRadioRow*>("posStockOption-" + s)->selected());
            }
        }
        // The coroutine need not have resumed by the time the click returns. Reading result before
        // done is set could mistake an unfinished run for a dismissal.
        QVERIFY(support::spinUntil([&] { return h.run->done; }));
        QCOMPARE(h.run->result.has_value(), choice >= 0);
        // Guards the dereference: a dismissed dialog has no value to compare.
        if (choice >= 0) {
            QCOMPARE(int(*h.run->result), choice);
            QCOMPARE(posStockChoiceText(*h.run->result), text);
        }
    }

    // ---- at the desk

    void saleBeyondStockTrimmedAtTheDesk() {
        // init() has already started a service; it is stopped here and started again with the demo
        // shop.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        // A cart parked while the shelf had more sugar than it has now (3 kg).
        Cart parked = carts::newCart(1);
        parked.lines.push_back(CartLine(Product(stockJson(R"({"id":101,"name":"Non","sell_price":4000,"stock":60,"unit":"dona"})")), 2));
        // The saved product still says 40 in stock, so nothing in the cart itself shows a
        // shortage; the refusal has to come from the service, which has 3.
        parked.lines.push_back(CartLine(Product(stockJson(R"({"id":105,"name":"Shakar","sell_price":13000,"stock":40,"unit":"kg"})")), 5));
        CartState cs;
        cs.carts.push_back(parked);
        // Makes the parked cart the active one, which the check on active() and the payment rely
        // on. The state is saved before the app is built so that the desk starts with it.
        cs.activeId = parked.id;
        Carts::save(cs);
        support::turnPosModeOn();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        QVERIFY(support::spinUntil([&] { return !shell->controller()->products().isEmpty(); }, 5000));
        QCOMPARE(shell->controller()->active()->lines.size(), qsizetype(2));
        // More than one widget may bear the same name, so the first one not hidden within the app
        // is taken. Null means not there yet, which lets the waits below poll it.
        auto named = [&](const QString& name) -> QWidget* {
            for (QWidget* w : app.findChildren<QWidget*>(name))
                if (w->isVisibleTo(&app)) return w;
            return nullptr;
        };
        PosPrimary* pay = nullptr;
        // The button is fetched anew on each pass, and must have both a height and a tap handler;
        // a click before that would hit nothing or do nothing.
        QVERIFY(support::spinUntil([&] {
            pay = qobject_cast<PosPrimary*>(named("posPay"));
            return pay && pay->tapper()->height() > 0 && pay->tapper()->hasTap();
        }));
        stockClick(pay->tapper());
        QVERIFY(support::spinUntil([&] { return named("posScreen-pay") != nullptr; }));
        auto* fin = qobject_cast<PosPrimary*>(named("posPayFinish"));
        QVERIFY(support::spinUntil([&] { return fin && fin->tapper()->height() > 0 && fin->tapper()->hasTap(); }));
        // Clears what was sent earlier, so that the requests read below start with this payment.
        stub->clearRequests();
        stockClick(fin->tapper());

        // The service refuses; the dialog names the sugar.
        PosStock* dialog = nullptr;
        // The lambda assigns as it tests, so dialog points at the view as soon as the wait
        // succeeds. The limit is longer here because a round trip to the service comes first.
        QVERIFY(support::spinUntil([&] { return (dialog = app.findChild<PosStock*>()) != nullptr; }, 10000));
        QCOMPARE(dialog->findChild<PosLabel*>("posStockName")->text(), "Shakar");
        // 5 kg in the cart less the 3 kg in stock leaves 2; confirming the default option
        // continues with those 3.
        QCOMPARE(dialog->findChild<PosLabel*>("posStockShortfall")->text(), "2 kg yetmaydi");
        auto* confirm = dialog->findChild<PosButton*>("posStockConfirm");
        QCOMPARE(confirm->label()->text(), "3 kg bilan davom etish");
        QVERIFY(support::spinUntil([&] { return confirm->tapper()->height() > 0; }));
        stockClick(confirm->tapper());

        QVERIFY(support::spinUntil([&] { return named("posScreen-done") != nullptr; }, 10000));
        // Two sales are expected: the refused one with 5 kg, then the one sent again after the
        // dialog without another press on the pay screen.
        const auto sent = stub->requestsTo("POST", "/sales");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(json::qs(sent[0].json()["items"].dump()).count("\"qty\":5"), 1);
        // Trimming touches the short line alone: product 101 keeps its 2, product 105 drops from 5
        // to 3, and the order of the lines stays.
        const Json again = sent[1].json()["items"];
        QCOMPARE(again.size(), size_t(2));
        QCOMPARE(again[0]["product_id"], Json(101));
        QCOMPARE(again[0]["qty"], Json(2));
        QCOMPARE(again[1]["product_id"], Json(105));
        QCOMPARE(again[1]["qty"], Json(3));
        // Trimming must not ask for negative stock, so the key has to be absent, not merely false.
        QVERIFY(!sent[1].json().contains("allow_negative"));
        // The closed dialog may be destroyed already or just hidden; either passes.
        QVERIFY(!app.findChild<PosStock*>() || !app.findChild<PosStock*>()->isVisible());
    }
};

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstPosStock)
#include "tst_pos_stock.moc"
