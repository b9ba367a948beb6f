// The open carts as chips: what a chip reads, adding up to the limit with the
// lowest free number, switching, the rename sheet (the name stored at each
// keystroke, the clear button, the limit note, delete only with two carts) and
// removing empty, filled, active and other carts with their sale keys.
#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/sale_mode.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

Product chipGood(int64_t id, const char* name, double price) {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", 40}, {"unit", "dona"}});
}

// Carts numbered as given; the ones listed in filled hold a loaf and two litres of milk (28 000).
CartState numbered(const QList<int>& nos, const QList<int>& filled = {}, int activeNo = 0) {
    CartState st;
    for (int no : nos) {
        // The id is a fixed base plus the cart number, so a test can work out the id from the
        // number alone: cart 3 gets 176580000000003. Two equal numbers in nos would give two carts
        // with the same id.
        Cart c(176580000000000LL + no, no);
        if (filled.contains(no))
            c.lines = {CartLine(chipGood(101, "Non", 4000), 1), CartLine(chipGood(102, "Sut 1 l", 12000), 2)};
        st.carts << c;
    }
    // With activeNo left at 0 the first listed cart is the active one, so nos must not be empty.
    // For example numbered({4, 2, 3}, {3}, 3) keeps the order 4, 2, 3, fills cart 3 and makes it
    // active.
    st.activeId = 176580000000000LL + (activeNo ? activeNo : nos.first());
    return st;
}

// Must use the same base as numbered(), or the lookups by id in the stored documents would miss.
int64_t idOf(int no) { return 176580000000000LL + no; }

// The flag is set only once the removal has run to its end, which lets a caller tell a removal
// still waiting for an answer from a finished one. The flag is written through the pointer, so it
// has to outlive the task.
QCoro::Task<void> removeThenFlag(SaleMode* sale, int64_t id, bool* flag) {
    QCoro::Task<void> t = sale->state()->_removeCart(id);
    co_await std::move(t);
    *flag = true;
}

Json storedDoc(const char* key) {
    // Flushing first brings pending writes into the file, since the tests compare what is on disk
    // and not what the screen holds in memory.
    Store::flush();
    QFile f(Store::filePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto prefs = json::parse(f.readAll());
    if (!prefs || !prefs->is_object() || !prefs->contains(key)) return {};
    // The stored value is itself a string of JSON, so it takes a second parse after the one for
    // the whole file. A missing file, a missing key or unreadable JSON ends in a null Json, on
    // which contains() is false.
    const auto doc = json::parse(QByteArray::fromStdString((*prefs)[key].get<std::string>()));
    return doc ? *doc : Json();
}

// Gives the cart numbers in their stored order, so comparing with it checks the order as well as
// the set. With no stored document the list is empty, and a cart without a number shows up as 0.
QList<int> storedNos() {
    QList<int> out;
    const Json doc = storedDoc(Carts::kKey);
    if (doc.is_object() && doc.contains("carts"))
        for (const auto& c : doc["carts"]) out << c.value("no", 0);
    return out;
}

// The sale screen as the first page of a navigator, narrow, with the toasts over it.
struct ChipDesk : support::NoticeWindow {
    support::ToastLog log{&root};
    QPointer<SaleMode> sale;
    ChipDesk() {
        sale = new SaleMode;
        mount(sale, 390, 844);
        // Gives the event loop a short turn so that work queued while mounting is done before a
        // test looks at the chips. The tests save their carts before building the desk, because
        // the screen is expected to come up with them.
        support::spinFor(20);
    }
    QList<CartChip*> chips() const {
        QList<CartChip*> out;
        // findChildren follows the object tree, not the screen, hence the sort by x below. Both
        // positions are mapped to the window so that they can be compared even if the chips have
        // different parents.
        for (CartChip* c : root.findChildren<CartChip*>())
            if (c->isVisibleTo(&root)) out << c;
        std::sort(out.begin(), out.end(), [](CartChip* a, CartChip* b) {
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        return out;
    }
    // Finds a chip by object name whether it is shown or not, and gives null if there is none. A
    // test that expects null therefore asks for the chip to be gone, not just hidden.
    CartChip* chip(int no) const { return root.findChild<CartChip*>(QStringLiteral("kassaCart-%1").arg(no)); }
    NewCartChip* newChip() const { return root.findChild<NewCartChip*>("kassaNewCart"); }
    CartRenameBody* renameBody() const { return root.findChild<CartRenameBody*>(); }
    QWidget* dialogButton(const char* name) const {
        // Several widgets may carry the same name, so the first one not hidden within the window
        // is taken. Null means not there yet, which lets a caller poll until the dialog is up.
        for (QWidget* w : root.findChildren<QWidget*>(name))
            if (w->isVisibleTo(&root)) return w;
        return nullptr;
    }
    // The notice is raised on the next turn of the loop.
    bool lastToast(const QString& tone, const QString& title, const QString& subtitle) const {
        // Only the newest toast is compared, so this has to be asked before another action raises
        // the next one. It waits up to 2000 ms.
        return support::spinUntil([&] {
            if (log.shown.isEmpty()) return false;
            const auto& t = log.shown.last();
            return t.tone == tone && t.title == title && t.subtitle == subtitle;
        }, 2000);
    }
};

} // namespace

class TstCartChips : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        beginCase();
        // Qt Test runs init before each data row. The language is set again here because a row of
        // chipTexts switches to Russian, while other tests compare Uzbek texts such as "Savat 3".
        I18n::setLang(QStringLiteral("uz"));
        QVERIFY(startService());
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}, {"daily_goal", 0}});
        // The product list is empty, so the goods in the carts come only from what numbered()
        // saved.
        stub->onJson("GET", "/products", Json::array());
    }
    void cleanup() {
        // Runs after each row, when the desk, a local of the test function, has already been
        // destroyed.
        stopService(50);
    }

    void chipTexts_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("main");
        // "@empty" stands for the translated text for an empty cart. Qt Test calls the data
        // function before init and before the row sets its language, so the text can only be
        // looked up in the test itself.
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("toastName");
        QTest::newRow("unnamed empty") << "uz" << "" << false << "№3" << "@empty" << "Savat 3";
        QTest::newRow("blanks are no name") << "uz" << "   " << false << "№3" << "@empty" << "Savat 3";
        QTest::newRow("named, trimmed") << "uz" << "  Rustam aka " << false << "Rustam aka" << "@empty" << "Rustam aka";
        // Two lines holding three pieces: the chip counts the lines.
        QTest::newRow("filled, total grouped") << "uz" << "" << true << "№3 · 28 000" << "2 ta" << "Savat 3";
        QTest::newRow("named and filled, ru") << "ru" << "Дилноза" << true << "Дилноза · 28 000" << "2 поз." << "Дилноза";
    }
    void chipTexts() {
        QFETCH(QString, lang);
        QFETCH(QString, name);
        QFETCH(bool, filled);
        QFETCH(QString, main);
        QFETCH(QString, sub);
        QFETCH(QString, toastName);
        I18n::setLang(lang);
        // Cart 3 sits at index 1, and with no active number given cart 1 is the active one.
        CartState st = numbered({1, 3}, filled ? QList<int>{3} : QList<int>{});
        // The name is stored exactly as the row gives it, blanks included, so the trimming is
        // checked both on the chip and in _cartName.
        st.carts[1].name = name;
        Carts::save(st);
        ChipDesk d;
        CartChip* chip = d.chip(3);
        QVERIFY(chip);
        QCOMPARE(chip->mainText(), main);
        QCOMPARE(chip->subText(), sub == "@empty" ? i18n::t("cartEmptyShort") : sub);
        if (lang == "ru" && toastName.startsWith("Savat")) toastName.replace("Savat", i18n::t("cartNo"));
        QCOMPARE(SaleState::_cartName(st.carts[1]), toastName);
        QVERIFY(d.chip(1)->active());
        QVERIFY(!chip->active());
    }

    void addingTakesTheLowestFreeNumber_data() {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<int>("expected");
        QTest::newRow("gap at 3") << QList<int>{1, 2, 4} << 3;
        QTest::newRow("gap at 1") << QList<int>{2, 3} << 1;
        QTest::newRow("none free below 8") << QList<int>{1, 2, 3, 4, 5, 6, 7} << 8;
    }
    void addingTakesTheLowestFreeNumber() {
        QFETCH(QList<int>, open);
        QFETCH(int, expected);
        // The first cart is filled and active, so the empty active cart found after the tap cannot
        // be mistaken for it.
        Carts::save(numbered(open, {open.first()}));
        ChipDesk d;
        // Text is left in the search so that the test can see the new cart clearing it.
        d.sale->searchField()->setText("non");
        QVERIFY(d.newChip());
        d.newChip()->tap();
        QCOMPARE(d.sale->active()->no, expected);
        QVERIFY(d.sale->active()->lines.isEmpty());
        QVERIFY(d.sale->searchText().isEmpty());
        // The new cart goes to the end of the list even if its number is the lowest: open {2, 3}
        // is stored as {2, 3, 1}.
        QList<int> nos = open;
        nos << expected;
        QCOMPARE(storedNos(), nos);
        // The fallback 0 matches no cart built here, so a stored document without activeId fails
        // the comparison.
        QCOMPARE(storedDoc(Carts::kKey).value("activeId", int64_t(0)), d.sale->active()->id);
        QVERIFY(d.lastToast("ok", i18n::t("cartAdded"), "Savat " + QString::number(expected)));
        QVERIFY(d.chip(expected)->active());
        // The chips stand in the carts' order, the new one last.
        QList<int64_t> cartIds;
        for (const Cart& c : d.sale->carts().carts) cartIds << c.id;
        // Chips added to a shown row are shown from the event loop.
        auto chipIds = [&] {
            QList<int64_t> ids;
            for (CartChip* c : d.chips()) ids << c->cartId();
            return ids;
        };
        QTRY_COMPARE(chipIds(), cartIds);
        // The eighth cart hides the new-cart chip.
        QCOMPARE(d.newChip() == nullptr, nos.size() == 8);
    }

    void theLimitChangesNothing() {
        Carts::save(numbered({1, 2, 3, 4, 5, 6, 7, 8}, {2}, 2));
        ChipDesk d;
        QVERIFY(!d.newChip());
        // Counted after the desk is built, so that only a save caused by the refused add would
        // change it.
        const int saves = Carts::changedCount();
        // With eight carts there is no chip to tap, so the add is called directly to reach the
        // limit in the state itself.
        d.sale->state()->_addCart();
        QVERIFY(d.lastToast("bad", i18n::t("cartsLimit"), ""));
        QCOMPARE(d.sale->carts().carts.size(), 8);
        QCOMPARE(d.sale->active()->no, 2);
        QCOMPARE(Carts::changedCount(), saves);
    }

    void tapSwitchesOrRenames() {
        Carts::save(numbered({1, 2}, {1}, 1));
        ChipDesk d;
        d.sale->searchField()->setText("su");
        d.chip(2)->tap();
        QCOMPARE(d.sale->active()->no, 2);
        QVERIFY(d.sale->searchText().isEmpty());
        QCOMPARE(storedDoc(Carts::kKey).value("activeId", int64_t(0)), idOf(2));
        QVERIFY(!d.renameBody());
        // The active chip opens its rename sheet.
        d.chip(2)->tap();
        QVERIFY(support::spinUntil([&] { return d.renameBody() != nullptr; }));
        QCOMPARE(d.sale->active()->no, 2);
    }

    void renameStoresEachKeystroke() {
        Carts::save(numbered({1, 2}, {1}, 1));
        ChipDesk d;
        d.chip(1)->tap();
        // The sheet comes up through the event loop, and keys are sent only once its body is
        // visible.
        QVERIFY(support::spinUntil([&] { return d.renameBody() && d.renameBody()->isVisible(); }));
        CartRenameBody* body = d.renameBody();
        QLineEdit* edit = body->field()->edit();
        // isVisibleTo(body) asks whether the button is hidden within the sheet, whatever the state
        // of the window around it.
        QVERIFY(!body->clearButton()->isVisibleTo(body));
        QCOMPARE(body->infoText()->text(), QString("Bir vaqtda 8 tagacha savat ochiladi — hozir 2 tasi ochiq"));
        QStringList seen;
        for (const QChar c : QString("Ali")) {
            QTest::keyClick(edit, c.toLatin1());
            // The file is read back after each key, so a name saved only on closing would leave
            // empty strings in seen. Index 0 is cart 1, the renamed one.
            seen << QString::fromStdString(storedDoc(Carts::kKey)["carts"][0].value("name", std::string()));
        }
        QCOMPARE(seen, (QStringList{"A", "Al", "Ali"}));
        QCOMPARE(d.chip(1)->mainText(), QString("Ali · 28 000"));
        QVERIFY(body->clearButton()->isVisibleTo(body));
        // The clear button makes the cart unnamed at once.
        static_cast<DsTappable*>(body->clearButton())->tap();
        QCOMPARE(edit->text(), QString());
        // The fallback "?" differs from an empty name, so the cleared name must really be stored
        // as an empty string and not be left out.
        QCOMPARE(storedDoc(Carts::kKey)["carts"][0].value("name", std::string("?")), std::string());
        QCOMPARE(d.chip(1)->mainText(), QString("№1 · 28 000"));
        QVERIFY(!body->clearButton()->isVisibleTo(body));
        // Enter closes the sheet.
        QTest::keyClick(edit, 'B');
        QTest::keyClick(edit, Qt::Key_Return);
        // The wait ends when the body no longer exists in the window, so body and edit must not be
        // used after this line.
        QVERIFY(support::spinUntil([&] { return !d.renameBody(); }));
        QCOMPARE(d.sale->active()->name, QString("B"));
    }

    void deleteOnlyWithTwoCarts_data() {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<bool>("offered");
        QTest::newRow("alone") << QList<int>{1} << false;
        QTest::newRow("two") << QList<int>{1, 2} << true;
    }
    void deleteOnlyWithTwoCarts() {
        QFETCH(QList<int>, open);
        QFETCH(bool, offered);
        Carts::save(numbered(open));
        ChipDesk d;
        // Detached because the rename goes on while the sheet is open, and the test has to look at
        // the sheet in the meantime.
        async::detach(d.sale->state()->_renameCart(), "test: rename");
        QVERIFY(support::spinUntil([&] { return d.renameBody() && d.renameBody()->isVisible(); }));
        QCOMPARE(d.renameBody()->deleteButton()->isVisibleTo(d.renameBody()), offered);
    }

    void removing_data() {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<QList<int>>("filled");
        QTest::addColumn<int>("activeNo");
        QTest::addColumn<int>("removeNo");
        QTest::addColumn<QString>("answer");  // "" = no question expected
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<int>("activeAfter");
        QTest::newRow("empty other, no question") << QList<int>{1, 2, 3} << QList<int>{} << 3 << 2 << "" << QList<int>{1, 3} << 3;
        QTest::newRow("filled other, confirmed") << QList<int>{1, 2, 3} << QList<int>{2} << 3 << 2 << "dialogOk" << QList<int>{1, 3} << 3;
        QTest::newRow("filled other, declined") << QList<int>{1, 2, 3} << QList<int>{2} << 3 << 2 << "dialogCancel" << QList<int>{1, 2, 3} << 3;
        // The order 4, 2, 3 tells the first cart in the list from the lowest number: after cart 3
        // goes, cart 4 becomes active, not cart 2.
        QTest::newRow("active, first takes over") << QList<int>{4, 2, 3} << QList<int>{3} << 3 << 3 << "dialogOk" << QList<int>{4, 2} << 4;
        // The list never ends up empty: removing cart 5, the only one, leaves a single cart with
        // number 1.
        QTest::newRow("the last one, cart 1 opens") << QList<int>{5} << QList<int>{5} << 5 << 5 << "dialogOk" << QList<int>{1} << 1;
    }
    void removing() {
        QFETCH(QList<int>, open);
        QFETCH(QList<int>, filled);
        QFETCH(int, activeNo);
        QFETCH(int, removeNo);
        QFETCH(QString, answer);
        QFETCH(QList<int>, left);
        QFETCH(int, activeAfter);
        Carts::save(numbered(open, filled, activeNo));
        // Every cart has a sale key waiting.
        Json uids = Json::object();
        // The keys are stored under the cart id written as text, so cart 2 has "k2" under
        // "176580000000002".
        for (int no : open) uids[std::to_string(idOf(no))] = "k" + std::to_string(no);
        sale_core::saveSaleUids(uids);
        ChipDesk d;
        d.sale->searchField()->setText("su");
        bool done = false;
        async::detach(removeThenFlag(d.sale, idOf(removeNo), &done), "test: remove cart");
        if (!answer.isEmpty()) {
            // A filled cart must still be waiting for the answer here. If the removal had finished
            // already, it would have gone through without asking.
            QVERIFY(!done);
            QWidget* b = nullptr;
            QVERIFY(support::spinUntil([&] { return (b = d.dialogButton(answer.toLatin1())) != nullptr; }));
            QTest::mouseClick(b, Qt::LeftButton);
        }
        // Declining ends the task too, so this wait serves all rows. It also keeps the local flag
        // alive until the task has written to it.
        QVERIFY(support::spinUntil([&] { return done; }));
        QCOMPARE(storedNos(), left);
        QCOMPARE(d.sale->active()->no, activeAfter);
        // In the declined row left still holds cart 2, so removed is false: the sale key must stay
        // and no toast is looked for. In the other rows only the removed cart's key may go.
        const bool removed = !left.contains(removeNo) || (left == QList<int>{1} && removeNo != 1);
        const Json storedUids = storedDoc("velkor.saleuid.v1");
        QCOMPARE(storedUids.contains(std::to_string(idOf(removeNo))), !removed);
        if (removed) {
            QVERIFY(d.lastToast("accent", i18n::t("cartDeleted"), "Savat " + QString::number(removeNo)));
            for (int no : open)
                if (no != removeNo) QVERIFY(storedUids.contains(std::to_string(idOf(no))));
        }
        // The search goes only with the active cart.
        QCOMPARE(d.sale->searchText().isEmpty(), removed && removeNo == activeNo);
    }

    void deleteButtonRemovesTheRenamedCart() {
        // Both carts are empty, so the removal asks no question and the tap on the delete button
        // is enough.
        Carts::save(numbered({1, 2}, {}, 2));
        ChipDesk d;
        d.chip(2)->tap();
        QVERIFY(support::spinUntil([&] { return d.renameBody() && d.renameBody()->isVisible(); }));
        static_cast<DsTappable*>(d.renameBody()->deleteButton())->tap();
        // The removal goes on after the tap returns, so the stored list is polled until only cart
        // 1 is left.
        QVERIFY(support::spinUntil([&] { return storedNos() == QList<int>{1}; }));
        QCOMPARE(d.sale->active()->no, 1);
        QVERIFY(!d.chip(2));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc file has to be included below, after
// the class.
QTEST_MAIN(TstCartChips)
#include "tst_cart_chips.moc"
