// The suppliers list, a supplier's card and the add-debt page: totals, the
// desk selection that outlives the screen, taps, reloads after the pages,
// the layout widths; the card's figures, payments and Telegram block; the
// add-debt bodies, checks, repeats, offline and late answers; and the road
// through Shell::openSub against the demo service at the desk and phone widths.
#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "ui/debt_rows.h"
#include "ui/due_picker.h"
#include "screens/suppliers/add_supplier_debt.h"
#include "screens/suppliers/supplier_card.h"
#include "screens/suppliers/suppliers_screen.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/common_views.h"
#include "ui/frames.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include "support/fake_links.h"
#include "support/page_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using support::RecordedRequest;
using support::StubReply;
using namespace supplier_rules;

namespace {

// The phone is a Json and not a string, so that a row can carry null for a supplier without one.
Json spSupplier(int64_t id, const char* name, Json phone, double balance) {
    return {{"id", id}, {"name", name}, {"phone", phone}, {"balance", balance}};
}

// One supplier is owed money, one is settled, and one has a negative balance and no phone. Ids 1
// to 3 stand at rows 0 to 2, which the tests below rely on when they click a row and expect an id.
Json spList() {
    return Json::array({spSupplier(1, "Coca-Cola Ichimliklari", "+998712005050", 500000),
                        spSupplier(2, "Oq Non zavodi", "+998935551020", 0),
                        spSupplier(3, "Nestle O‘zbekiston", nullptr, -20000)});
}

// A due date or note that is not given is sent as null, not left out, so the readers meet a key
// without a value.
Json spDebt(int64_t id, double amount, double paid, const char* status, Json due = nullptr, Json note = nullptr) {
    return {{"id", id}, {"amount", amount}, {"paid_amount", paid}, {"status", status}, {"due_date", due}, {"note", note},
            {"created_at", "2025-01-20T10:00:00+05:00"}};
}

// The id is 1 and the balance 180000 whatever debts are passed. That balance fits the debt used in
// signIn(): 300000 less 120000 paid.
Json spDetail(Json debts, Json phone = "+998712005050") {
    return {{"id", 1}, {"name", "Coca-Cola Ichimliklari"}, {"phone", phone}, {"balance", 180000}, {"debts", debts}};
}

QList<Supplier> spSuppliers(const Json& list) { return models::mapList<Supplier>(list); }

// A tap (or a double tap) on a painted row.
void spClick(QAbstractItemView* view, int row, bool twice = false) {
    // The rows are painted by the view and are no widgets, so the click goes to the viewport at
    // the middle of the row's rectangle. The row has to be scrolled into sight for that point to
    // hit it.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    else QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}
// Asks the model for the chosen supplier, which is not the view's current row: the arrow keys move
// the latter without choosing.
bool spSelected(SupplierListView* v, int row) { return v->roleAt(row, SupplierRowsModel::SelectedRole).toBool(); }

using ListWindow = support::PageWindow<SuppliersScreen>;
using CardWindow = support::PageWindow<SupplierDetailPage>;
using AddWindow = support::PageWindow<AddSupplierDebtPage>;

// A null result means not shown, and the presence checks below compare against it. T defaults to
// QWidget for checks that do not care about the kind of widget.
template <class T = QWidget>
T* spShown(QWidget* root, const QString& name) {
    return support::visibleChild<T>(root, name);
}

// A text may be held by a plain label or by an eliding one. When neither is shown the marker text
// is returned, so a compare fails with a readable message and no null pointer is followed.
QString spText(QWidget* root, const QString& name) {
    if (auto* l = spShown<QLabel>(root, name)) return l->text();
    if (auto* e = spShown<DsElidedText>(root, name)) return e->text();
    return QStringLiteral("<none>");
}

} // namespace

// Two ways of filling a page are used. With its load flag false the page asks for nothing and the
// test hands data to its state; otherwise signIn() prepares the stub service and the page loads
// from it. Request counts then tell whether something reloaded.
class TstSuppliers : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<support::RecordingLauncher> launcher;
    // Held here as well as by the platform layer, so that a test can read back what was copied;
    // the launcher does the same for opened links.
    std::shared_ptr<support::FakeClipboard> clipboard;

    // Sets up a signed-in shop with answers for the list, the card and its Telegram state. A test
    // that needs another answer registers it after this call and before the page asks.
    bool signIn() {
        if (!startHomeAndService()) return false;
        stub->onJson("GET", "/me", {{"id", 1}, {"name", "Baraka"}});
        stub->onJson("GET", "/suppliers", spList());
        // The pattern serves any supplier with the same body, so a test that cares which card was
        // loaded looks at the path of the request or at supplierId().
        stub->onJson("GET", "^/suppliers/(\\d+)$", spDetail(Json::array({spDebt(11, 300000, 120000, "overdue")})));
        stub->onJson("GET", "^/suppliers/(\\d+)/telegram$", {{"linked", true}});
        Session::init();
        support::await(Session::loginSuccess("tok-1", Json{{"id", 1}, {"name", "Baraka"}}));
        // Forgets what signing in has sent, so the counts in the tests start from 0.
        stub->clearRequests();
        // The fresh home puts the system's own in place: the recording ones go in after it.
        platform::setUrls(launcher);
        platform::setClipboard(clipboard);
        return true;
    }
    // Counts by exact path here: the list at /suppliers and a card at /suppliers/2 are counted
    // apart.
    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // An empty list also counts as loaded, since the state holds a value then. It returns false
    // when the wait runs out, so the result belongs in a QVERIFY.
    static bool loaded(ListWindow& w) {
        return support::spinUntil([&] { return w.page->state()->items().has_value(); });
    }

private slots:
    void init() {
        support::resetAll();
        // The desk selection is static and outlives the screens, so a choice made in one test
        // would otherwise decide which card the next one shows.
        SuppliersState::pcSelected().reset();
        launcher = std::make_shared<support::RecordingLauncher>();
        clipboard = std::make_shared<support::FakeClipboard>();
    }
    // Qt Test runs this also when a failed check has left the test early. Undoing the platform
    // hooks and the clock here keeps one failure from spreading to the tests after it.
    void cleanup() {
        platform::setUrls(nullptr);
        platform::setClipboard(nullptr);
        stopService(50);
        clock_::reset();
    }

    // ---- rules ---------------------------------------------------------------------------------

    void totals_data() {
        QTest::addColumn<QList<double>>("balances");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("owed");
        QTest::newRow("none") << QList<double>{} << 0.0 << 0;
        // The negative balance is taken off the sum, 500000 + 0 - 20000 = 480000, but just
        // balances above 0 count as owed, which leaves 1.
        QTest::newRow("negative lowers") << QList<double>{500000, 0, -20000} << 480000.0 << 1;
        QTest::newRow("all owed") << QList<double>{1.5, 2.5} << 4.0 << 2;
    }
    void totals() {
        QFETCH(QList<double>, balances);
        Json list = Json::array();
        for (double b : balances) list.push_back(spSupplier(int64_t(list.size()) + 1, "S", nullptr, b));
        QFETCH(double, total);
        QFETCH(int, owed);
        // The qualified name is needed: the local variable total hides the function that the using
        // directive brings in.
        QCOMPARE(supplier_rules::total(spSuppliers(list)), total);
        QCOMPARE(owedCount(spSuppliers(list)), owed);
    }

    // An open debt shows what is left, a paid one shows its whole amount, which would otherwise
    // read 0.
    void sumCells_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("cell");
        QTest::newRow("overdue left") << 300000.0 << 120000.0 << "overdue" << "180 000";
        QTest::newRow("paid shows amount") << 900000.0 << 900000.0 << "paid" << "900 000";
        QTest::newRow("half up") << 1000.5 << 0.0 << "active" << "1 001";
        QTest::newRow("below half") << 1000.49 << 0.0 << "active" << "1 000";
        // More paid than owed is not cut off at 0: 100 - 1250 shows as -1 150.
        QTest::newRow("overpaid negative") << 100.0 << 1250.0 << "active" << "-1 150";
        // What is left is -0.5, and a half goes up, so the cell shows 0 without a minus sign.
        QTest::newRow("minus half rounds up") << 0.0 << 0.5 << "active" << "0";
    }
    void sumCells() {
        QFETCH(double, amount);
        QFETCH(double, paid);
        QFETCH(QString, status);
        QFETCH(QString, cell);
        // The bytes from toUtf8() are a temporary that lives to the end of this statement;
        // spDebt() copies the text into the Json well before that.
        const SupplierDebt d(JsonView(spDebt(1, amount, paid, status.toUtf8().constData())));
        QCOMPARE(sumCell(d), cell);
    }

    void cardFigures_data() {
        QTest::addColumn<QByteArray>("debts");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("hero");
        QTest::addColumn<QString>("due");
        QTest::addColumn<qlonglong>("firstOpen");
        // Three figures follow three rules. The count takes in debts 1, 2 and 3, as they are not
        // paid. The due date is the earliest among those, so the paid debt's 2024 date is ignored.
        // The first open debt goes by list order, which gives 1 although 2 is due sooner. ISO
        // dates sort correctly as text.
        QTest::newRow("earliest of open by text")
            << QByteArray(R"([{"id":1,"status":"active","due_date":"2025-03-10"},{"id":2,"status":"overdue","due_date":"2025-02-01"},{"id":3,"status":"active"},{"id":4,"status":"paid","due_date":"2024-01-01"}])")
            << "+998712005050" << "Qarzim · 3 × Faol · +998 71 200 50 50" << "01.02.2025" << 1LL;
        QTest::newRow("only paid") << QByteArray(R"([{"id":5,"status":"paid","due_date":"2025-01-01"}])") << ""
                                   << "Qarzim" << "—" << 0LL;
        QTest::newRow("none, no phone") << QByteArray("[]") << "" << "Qarzim" << "—" << 0LL;
        QTest::newRow("debts not a list") << QByteArray(R"("x")") << "" << "Qarzim" << "—" << 0LL;
        // A debt without a status is open, an empty due date gives the dash, and the bare 7 is no
        // debt and is not counted.
        QTest::newRow("status absent is open") << QByteArray(R"([{"id":9,"due_date":""},7])") << "" << "Qarzim · 1 × Faol" << "—" << 9LL;
    }
    void cardFigures() {
        QFETCH(QByteArray, debts);
        QFETCH(QString, phone);
        QFETCH(QString, hero);
        QFETCH(QString, due);
        QFETCH(qlonglong, firstOpen);
        Json j = {{"id", 1}, {"name", "X"}, {"debts", Json::parse(debts.toStdString())}};
        // With an empty column the phone key is left out altogether, which is another case than
        // the null used in the list rows.
        if (!phone.isEmpty()) j["phone"] = phone.toStdString();
        const SupplierDetail d{JsonView(j)};
        // The translated words are swapped for fixed ones before the compare, so the rows check
        // how the line is put together and not the wording of the translations.
        QCOMPARE(heroLine(d).replace(i18n::t("myDebt"), "Qarzim").replace(i18n::t("statusActive"), "Faol"), hero);
        QCOMPARE(earliestDue(d), due);
        const auto first = supplier_rules::firstOpen(d);
        // 0 stands for no open debt; no row uses it as an id.
        QCOMPARE(first ? qlonglong(first->id()) : 0LL, firstOpen);
    }

    void badges_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("blink");
        QTest::newRow("paid") << "paid" << "to‘langan" << "ok" << false;
        QTest::newRow("overdue") << "overdue" << "kechikkan" << "bad" << true;
        QTest::newRow("active") << "active" << "faol" << "accent" << false;
        // A status that is not known is shown like an active one, so a new value from the service
        // still gets a calm badge.
        QTest::newRow("unknown") << "partial" << "faol" << "accent" << false;
    }
    void badges() {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        QFETCH(bool, blink);
        QCOMPARE(statusBadge(status), (Badge{text, tone, blink}));
    }

    // ---- the list ------------------------------------------------------------------------------

    void listSelection() {
        QVERIFY(signIn());
        {
            ListWindow w(new SuppliersScreen, "suppliers", 1280);
            QVERIFY(loaded(w));
            QVERIFY(w.page->deskShown());
            // The first is shown, not stored.
            QCOMPARE(w.page->embeddedCard()->supplierId(), 1);
            QVERIFY(!SuppliersState::pcSelected());
            // Three suppliers, of whom just the first has a balance above 0; the negative one is
            // not owed.
            QCOMPARE(spText(w.page, "supCounts"), QString("3 ta postavshik · 1 tasiga qarz"));
            spClick(w.page->pcList(), 1);
            QCOMPARE(SuppliersState::pcSelected(), std::optional<int64_t>(2));
            QCOMPARE(w.page->embeddedCard()->supplierId(), 2);
            QVERIFY(spSelected(w.page->pcList(), 1));
            QVERIFY(!spSelected(w.page->pcList(), 0));
            // The card asks for its data after the click has returned, so the request is waited
            // for. It also has to be counted before the reload below, which must not add a second
            // one.
            QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers/2") == 1; }));
            // A reload keeps the card that is shown (no second card load).
            SupplierDetailPage* card = w.page->embeddedCard();
            support::await(w.page->_load());
            // The pointers are compared, not the ids: a new card for the same supplier would lose
            // its state and load again.
            QCOMPARE(w.page->embeddedCard(), card);
            QCOMPARE(count("GET", "/suppliers/2"), 1);
        }
        // Closed and opened again: the same supplier.
        {
            // The first window and its screen are destroyed by now, so the choice can come just
            // from the static selection.
            ListWindow w(new SuppliersScreen, "suppliers", 1280);
            QVERIFY(loaded(w));
            QCOMPARE(w.page->embeddedCard()->supplierId(), 2);
            // A load without it clears it; the first one is selected again.
            stub->onJson("GET", "/suppliers", Json::array({spSupplier(1, "Coca-Cola Ichimliklari", nullptr, 10), spSupplier(3, "N", nullptr, 0)}));
            support::await(w.page->_load());
            QVERIFY(!SuppliersState::pcSelected());
            QCOMPARE(w.page->embeddedCard()->supplierId(), 1);
            // The new row has null for its phone: no number is offered, and the second line says
            // that it is missing.
            QVERIFY(!w.page->pcList()->roleAt(0, SupplierRowsModel::PhoneRole).toBool());
            QCOMPARE(w.page->pcList()->roleAt(0, SupplierRowsModel::SubRole).toString(), QString("Raqami yozilmagan"));
        }
    }

    // The desk list from the keyboard: the arrows move, Space selects (the list keeps the keyboard
    // through the rebuild that follows), Enter opens the full page.
    void deskKeyboard() {
        // The screen is made with loading off and gets its list through the state, so this test
        // needs no service.
        auto* screen = new SuppliersScreen(false);
        ListWindow w(screen, "suppliers", 1280);
        screen->state()->applyItems(spSuppliers(spList()));
        QVERIFY(support::spinUntil([&] { return screen->deskShown() && screen->pcList(); }));
        SupplierListView* list = screen->pcList();
        list->setFocus();
        // The start is fixed at row 0, so two steps down end at row 2, which is supplier 3.
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(SuppliersState::pcSelected(), std::optional<int64_t>(3));
        // Choosing rebuilds the pane, so the list is asked for again; the old pointer may no
        // longer be the one shown.
        list = screen->pcList();
        QVERIFY(spSelected(list, 2));
        QVERIFY(support::spinUntil([&] { return list->hasFocus(); }));
        QCOMPARE(list->currentIndex().row(), 2);
        // One step up moves the current row to supplier 2 while 3 stays chosen. Enter must follow
        // the current row, and the id checked below tells the two apart.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        // The bottom page and the screen make a depth of 2, so 3 means that one more page was
        // pushed.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        auto* page = qobject_cast<SupplierDetailPage*>(w.root.top()->widget());
        QVERIFY(page && !page->embedded());
        QCOMPARE(page->supplierId(), 2);
    }

    void doubleTapOpensAndReloads() {
        QVERIFY(signIn());
        ListWindow w(new SuppliersScreen, "suppliers", 1280);
        QVERIFY(loaded(w));
        QCOMPARE(count("GET", "/suppliers"), 1);
        spClick(w.page->pcList(), 2, true);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        auto* page = qobject_cast<SupplierDetailPage*>(w.root.top()->widget());
        QVERIFY(page && !page->embedded());
        QCOMPARE(page->supplierId(), 3);
        // Opening the page does not reload the list. The reload belongs to the way back, when a
        // payment may have changed a balance.
        QCOMPARE(count("GET", "/suppliers"), 1);
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers") == 2; }));
    }

    void addReloadsOnlyAfterSave() {
        QVERIFY(signIn());
        stub->onJson("POST", "/supplier-debts", {{"id", 99}});
        ListWindow w(new SuppliersScreen, "suppliers", 390);
        QVERIFY(loaded(w));
        QVERIFY(!w.page->deskShown());
        w.tap("supHeaderAdd");
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        // A wrong reload would be sent a little after the page is gone. Without this pause the
        // count below would still be 1 simply because it was read too early.
        support::spinFor(50);
        QCOMPARE(count("GET", "/suppliers"), 1);
        w.tap("supHeaderAdd");
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        auto* add = qobject_cast<AddSupplierDebtPage*>(w.root.top()->widget());
        QVERIFY(add);
        add->nameEdit()->setText("Yangi ulgurji");
        add->amountEdit()->setText("50 000");
        add->saveButton()->tap();
        // A successful save closes the page by itself, and its result is what makes the list load
        // a second time; the plain way back above did not.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2 && count("GET", "/suppliers") == 2; }));
    }

    void narrowCards() {
        QVERIFY(signIn());
        ListWindow w(new SuppliersScreen, "suppliers", 390);
        QVERIFY(loaded(w));
        SupplierListView* cards = w.page->cardList();
        QVERIFY(cards && cards->isVisibleTo(w.page));
        QCOMPARE(cards->count(), 3);
        // The total of 480000 is above 0, hence the bad tone; with the empty list below it turns
        // to ok.
        QCOMPARE(spShown<DsBigNumber>(w.page, "supTotal")->property("tone").toString(), QString("bad"));
        QCOMPARE(spShown<DsBadge>(w.page, "supOpenBadge")->text(), QString("1 ta qarz ochiq"));
        QStringList subs, tones;
        for (int r = 0; r < cards->count(); ++r) {
            // Empty second lines are skipped while tones are taken for each row, so the two lists
            // match row for row just when no line is empty, as the three entries below confirm.
            if (const QString sub = cards->roleAt(r, SupplierRowsModel::SubRole).toString(); !sub.isEmpty()) subs << sub;
            tones << cards->roleAt(r, SupplierRowsModel::ToneRole).toString();
        }
        // A supplier who is owed shows the phone alone. The others add the words for no debt, or
        // show just these when there is no phone. A negative balance counts as no debt here and
        // gets the ok tone.
        QCOMPARE(subs, (QStringList{"+998 71 200 50 50", "+998 93 555 10 20 · qarz yo‘q", "qarz yo‘q"}));
        QCOMPARE(tones, (QStringList{"accent", "ok", "ok"}));
        // A single tap opens the full page at this width; on the desk it would just choose the
        // row.
        spClick(cards, 0);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers") == 2; }));
        // An empty answer: zero in the ok tone, no badge, the empty view with its button.
        stub->onJson("GET", "/suppliers", Json::array());
        support::await(w.page->_load());
        QCOMPARE(spShown<DsBigNumber>(w.page, "supTotal")->property("tone").toString(), QString("ok"));
        QVERIFY(!spShown(w.page, "supOpenBadge"));
        QVERIFY(spShown(w.page, "supEmptyAdd"));
    }

    // There are two separate edges: the side pane appears from 900, and the add button leaves the
    // header from 1000. Between them, as at 900 and 999, both are shown.
    void widths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<bool>("headerAdd");
        QTest::newRow("899") << 899 << false << true;
        QTest::newRow("900") << 900 << true << true;
        QTest::newRow("999") << 999 << true << true;
        QTest::newRow("1000") << 1000 << true << false;
    }
    void widths() {
        QFETCH(int, width);
        QFETCH(bool, desk);
        QFETCH(bool, headerAdd);
        auto* screen = new SuppliersScreen(false);
        ListWindow w(screen, "suppliers", width);
        screen->state()->applyItems(spSuppliers(spList()));
        // The layout depends on the screen's own width, so the checks wait until the window has
        // really given it that width.
        QVERIFY(support::spinUntil([&] { return screen->width() == width; }));
        QCOMPARE(screen->deskShown(), desk);
        QCOMPARE(screen->headerAddShown(), headerAdd);
        // The flags say what the screen decided, these two checks say what can be seen; a flag
        // that no widget follows would fail here.
        QCOMPARE(spShown(screen, "supHeaderAdd") != nullptr, headerAdd);
        QCOMPARE(spShown(screen, "supPane") != nullptr, desk);
    }

    void loadFailures() {
        QVERIFY(signIn());
        stub->onJson("GET", "/suppliers", {{"error", "boom"}, {"message", "Server xatosi"}}, 500);
        ListWindow w(new SuppliersScreen, "suppliers", 1280);
        // With no earlier list to fall back on, the failure takes the whole screen.
        QVERIFY(support::spinUntil([&] { return spShown(w.page, "supError") != nullptr; }));
        stub->onJson("GET", "/suppliers", spList());
        // The good answer is registered before the tap, so the retry is bound to meet it.
        spShown<ErrorView>(w.page, "supError")->retryButton()->tap();
        QVERIFY(loaded(w));
        // A later failure keeps the list and says so.
        stub->onJson("GET", "/suppliers", {{"error", "boom"}, {"message", "Server xatosi"}}, 500);
        // Clears the notices so that the title read below can come just from the next load.
        w.clearToasts();
        support::await(w.page->_load());
        QCOMPARE(w.toastTitle(), i18n::t("loadFailed"));
        QCOMPARE(w.page->pcList()->count(), 3);
        // Malformed answers never crash: no list, odd items.
        stub->onJson("GET", "/suppliers", Json::array({1, "x", {{"id", "7"}, {"balance", "many"}}}));
        support::await(w.page->_load());
        // The number and the text are dropped. The object stays, though its id is text and its
        // balance cannot be read.
        QCOMPARE(w.page->pcList()->count(), 1);
    }

    // ---- the card ------------------------------------------------------------------------------

    void embeddedCard() {
        QVERIFY(signIn());
        // Counts the calls of the card's change callback, which an embedding list would use to
        // reload itself.
        int changed = 0;
        // The last argument turns loading off, so the figures come from applyDetail() and the
        // first request for /suppliers/1 is the one that follows the payment.
        auto* card = new SupplierDetailPage(1, "Coca-Cola Ichimliklari", true, [&] { ++changed; }, false);
        CardWindow w(card, "card", 900);
        card->state()->applyDetail(SupplierDetail(JsonView(spDetail(Json::array(
            {spDebt(11, 300000, 120000, "overdue", "2025-03-10", "20 yashik"), spDebt(12, 50000, 50000, "paid"),
             spDebt(13, 70000, 0, "active", "2025-02-01")})))));
        // Debt 13 is due before debt 11 although it stands later in the list, so its date is the
        // one shown.
        QCOMPARE(spText(card, "supPcDueValue"), QString("01.02.2025"));
        QStringList sums;
        for (auto* s : card->findChildren<DsElidedText*>("supPcSum")) sums << s->text();
        // 300000 - 120000 is left of the first, the paid one shows its full 50 000, and nothing
        // has been paid of the third.
        QCOMPARE(sums, (QStringList{"180 000", "50 000", "70 000"}));
        QStringList notes;
        for (auto* s : card->findChildren<DsElidedText*>("supPcNote")) notes << s->text();
        // A debt without a note is given a general word, so its row is not left without a title.
        QCOMPARE(notes, (QStringList{"20 yashik", "Qarz", "Qarz"}));
        const auto rows = card->findChildren<DsTappable*>("supPcRow");
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.at(0)->tapEnabled());
        // There is nothing left to pay on a paid debt, so a tap on it must not open the sheet.
        QVERIFY(!rows.at(1)->tapEnabled());
        // The pay button opens the sheet for the first open debt in list order; a part is paid.
        stub->onJson("POST", "^/supplier-debts/(\\d+)/payments$", {{"id", 11}});
        w.tap("supPcPay");
        PaySheet* sheet = nullptr;
        // The search result is stored inside the condition, so the pointer used afterwards is the
        // one that was found visible.
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<PaySheet*>()) && sheet->isVisible(); }));
        // 180000 belongs to debt 11, the first open one in the list, and not to debt 13, which is
        // due earlier.
        QCOMPARE(sheet->left(), 180000);
        QTest::keyClicks(sheet->input()->edit(), "50000");
        w.clearToasts();
        sheet->confirm()->tap();
        // A saved payment reloads the card and closes the sheet. Both are waited for together, so
        // the checks below see the finished state.
        QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers/1") == 1 && !w.root.findChild<PaySheet*>(); }));
        const auto posts = stub->requestsTo("POST", "/supplier-debts/11/payments");
        QCOMPARE(int(posts.size()), 1);
        // The body is compared as text, so the amount has to go out as a whole number without a
        // decimal part.
        QCOMPARE(QString::fromStdString(posts[0].body), QString(R"({"amount":50000})"));
        QCOMPARE(changed, 1);
        // The data version goes up by one with a saved payment; the failing payment in the next
        // test leaves it at 0.
        QCOMPARE(Session::dataVersion(), 1);
        QCOMPARE(w.toastTitle(), i18n::t("toastPaymentSaved"));
        // The phone copy puts the phone as stored on the clipboard.
        w.tap("supPcCopy");
        QCOMPARE(clipboard->texts, QStringList{"+998712005050"});
        w.tap("supCall");
        // value(0) gives an empty address when no link was opened, so a missing call fails the
        // compare and does not read past the list.
        QCOMPARE(launcher->opened.value(0).toString(), QString("tel:+998712005050"));
    }

    void paymentFailsOffline() {
        QVERIFY(signIn());
        auto* card = new SupplierDetailPage(1, "Coca-Cola", false, {}, false);
        CardWindow w(card, "card", 390);
        card->state()->applyDetail(SupplierDetail(JsonView(spDetail(Json::array({spDebt(11, 300000, 280000, "active")}), nullptr))));
        // With a null phone there is nobody to call, and the hero line below ends after the number
        // of open debts.
        QVERIFY(!spShown(card, "supCall"));
        QCOMPARE(spShown<QLabel>(card, "supHeroLine")->text(), i18n::t("myDebt") + " · 1 × " + i18n::t("statusActive"));
        // Nothing is expected to listen on this local port, so the request fails without an answer
        // from a server.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        // The task runs until the sheet is done with. Waiting for it here would keep the test from
        // typing into that sheet, so it is started and left to run.
        async::detach(card->_payRow(rowOf(card->state()->detail()->debts().at(0))), "pay");
        PaySheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<PaySheet*>()) && sheet->isVisible(); }));
        QTest::keyClicks(sheet->input()->edit(), "50000");
        sheet->confirm()->tap();
        QVERIFY(support::spinUntil([&] { return w.messenger.current() && w.messenger.current()->sticky(); }));
        QCOMPARE(w.toastTitle(), i18n::t("paymentNotSaved"));
        // After the failure the sheet is open, no longer busy and still holds the amount, so the
        // payment can be tried again without typing it anew.
        QVERIFY(!sheet->busy());
        QVERIFY(w.root.findChild<PaySheet*>());
        QCOMPARE(sheet->input()->text(), QString("50 000"));
        // Nothing was saved, so other screens get no sign to reload.
        QCOMPARE(Session::dataVersion(), 0);
    }

    void laterLoadKeepsCard() {
        QVERIFY(signIn());
        auto* card = new SupplierDetailPage(1, "Coca-Cola", true, {}, true);
        CardWindow w(card, "card", 900);
        QVERIFY(support::spinUntil([&] { return card->state()->detail().has_value(); }));
        // The failing answer is put in after the first load has succeeded, so the card has
        // something to lose.
        stub->onJson("GET", "^/suppliers/(\\d+)$", {{"error", "x"}, {"message", "Baza band"}}, 500);
        w.clearToasts();
        support::await(card->_load());
        QVERIFY(card->state()->detail().has_value());
        // The title is the general one, while the text below it is the message the service sent.
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        QCOMPARE(w.toastText(), QString("Baza band"));
        // The Telegram state was asked once, reloads or not.
        QCOMPARE(count("GET", "/suppliers/1/telegram"), 1);
    }

    // The state travels as an int, because an enum would have to be known to Qt's meta-type system
    // to be used as a data column.
    void bot_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("linkBox");
        QTest::addColumn<bool>("sms");
        QTest::addColumn<bool>("copy");
        QTest::newRow("linked") << QByteArray(R"({"linked":true})") << int(BotState::linked) << false << false << false;
        QTest::newRow("invite with phone") << QByteArray("{\"linked\":false,\"invite\":\"https://t.me/b?start=s2\",\"phone\":\"+998935551020\"}")
                                           << int(BotState::invite) << true << true << true;
        // Without a phone there is nobody to send a message to, so the SMS button goes, but the
        // link can still be copied and passed on.
        QTest::newRow("invite, empty phone") << QByteArray("{\"linked\":false,\"invite\":\"https://t.me/b?start=s3\",\"phone\":\"\"}")
                                             << int(BotState::invite) << true << false << true;
        QTest::newRow("no invite") << QByteArray(R"({"linked":false})") << int(BotState::noPhone) << false << false << false;
        // An empty invite is treated like a missing one, and a missing linked field like false.
        QTest::newRow("empty invite") << QByteArray(R"({"invite":""})") << int(BotState::noPhone) << false << false << false;
        // The empty bytes are a sign for the test body, which then lets the service answer with an
        // error.
        QTest::newRow("failed") << QByteArray() << int(BotState::none) << false << false << false;
    }
    void bot() {
        QFETCH(QByteArray, answer);
        QFETCH(int, state);
        QFETCH(bool, linkBox);
        QFETCH(bool, sms);
        QFETCH(bool, copy);
        QVERIFY(signIn());
        // Replaces the linked answer from signIn() before the page exists, as the page asks when
        // it opens.
        if (answer.isEmpty()) stub->onJson("GET", "^/suppliers/(\\d+)/telegram$", {{"error", "x"}}, 500);
        else stub->onJson("GET", "^/suppliers/(\\d+)/telegram$", Json::parse(answer.toStdString()));
        auto* card = new SupplierDetailPage(2, "Oq Non zavodi", false, {}, true);
        CardWindow w(card, "card", 390);
        // Seeing the request does not mean that its answer has been read, which is why another
        // wait follows.
        QVERIFY(support::spinUntil([&] { return card->state()->detail().has_value() && count("GET", "/suppliers/2/telegram") == 1; }));
        // The result is left unchecked on purpose: in the failed row the state never gets a value
        // and this runs to its 500 ms limit, while the other rows go on as soon as the answer is
        // in.
        support::spinUntil([&] { return card->bot()->tg().has_value(); }, 500);
        auto* view = card->findChild<SupplierBot*>();
        QVERIFY(view);
        QCOMPARE(int(view->shownState()), state);
        // When the state could not be learned the whole block is hidden and shows no error.
        QCOMPARE(view->isVisibleTo(card), state != int(BotState::none));
        QCOMPARE(spShown(card, "supBotLink") != nullptr, linkBox);
        QCOMPARE(spShown(card, "supBotSms") != nullptr, sms);
        QCOMPARE(spShown(card, "supBotCopy") != nullptr, copy);
        if (!linkBox) return;
        const QString link = QString::fromStdString(Json::parse(answer.toStdString())["invite"].get<std::string>());
        // The invitation and the link are joined by a line break. The copy button and the SMS must
        // both carry exactly this text.
        const QString message = i18n::t("orderTgInviteText") + "\n" + link;
        w.tap("supBotCopy");
        QCOMPARE(clipboard->texts, QStringList{message});
        // The link box has a copy button of its own. Just the number of copies is checked, so what
        // it puts on the clipboard is not fixed here.
        spShown<LinkBox>(card, "supBotLink")->copyButton()->tap();
        QCOMPARE(clipboard->texts.size(), 2);
        if (!sms) return;
        w.tap("supBotSms");
        QVERIFY(support::spinUntil([&] { return !launcher->opened.isEmpty(); }));
        QCOMPARE(launcher->opened[0].scheme(), QString("sms"));
        // The number comes from the Telegram answer and not from the card, whose stubbed phone is
        // a different one.
        QCOMPARE(launcher->opened[0].path(), QString("+998935551020"));
        QCOMPARE(support::smsBodyOf(launcher->opened[0]), message);
    }

    // ---- adding a debt -------------------------------------------------------------------------

    void addBodies_data() {
        // The bodies are compared as text, so the order of the fields is fixed, and so is the rule
        // that an empty note or due date is left out and not sent empty.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("chip");  // -1: none
        QTest::addColumn<QString>("dueText");
        QTest::addColumn<QString>("body");
        QTest::newRow("name and amount only") << "Oq Non zavodi" << "620 000" << "" << -1 << ""
                                              << R"({"supplier_name":"Oq Non zavodi","amount":620000})";
        // The name is trimmed but the note keeps its blanks. The grouping blanks in the amount are
        // removed before it is sent as a number.
        QTest::newRow("trimmed name, note as typed") << "  Yangi baza  " << "1 500 000" << "  20 yashik  " << -1 << ""
                                                     << R"({"supplier_name":"Yangi baza","amount":1500000,"note":"  20 yashik  "})";
        // The digits after the twelfth are cut off: 1234567890123456 becomes 123456789012.
        QTest::newRow("past twelve digits") << "A" << "1234567890123456" << "" << -1 << ""
                                            << R"({"supplier_name":"A","amount":123456789012})";
        // Chip 1 means the day after the clock's day, so 15 December gives 2025-12-16.
        QTest::newRow("tomorrow chip") << "A" << "1000" << "" << 1 << "" << R"({"supplier_name":"A","amount":1000,"due_date":"2025-12-16"})";
        // February has no 31st, so the debt is saved without a due date; the half-typed date in
        // the next row is treated alike.
        QTest::newRow("impossible date left out") << "A" << "1000" << "" << -1 << "31.02.2025"
                                                  << R"({"supplier_name":"A","amount":1000})";
        QTest::newRow("short date left out") << "A" << "1000" << "" << -1 << "12.2025" << R"({"supplier_name":"A","amount":1000})";
    }
    void addBodies() {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        QFETCH(int, chip);
        QFETCH(QString, dueText);
        QFETCH(QString, body);
        // The clock is set before the page is made, so whatever the page derives from today
        // already uses the fixed day.
        support::ManualClock clock;  // 2025-12-15 in Tashkent
        QVERIFY(signIn());
        stub->onJson("POST", "/supplier-debts", {{"id", 5}});
        auto* page = new AddSupplierDebtPage;
        AddWindow w(page, "add", 390);
        page->nameEdit()->setText(name);
        page->amountEdit()->setText(amount);
        page->noteEdit()->setText(note);
        // A chip and a typed date fill the same value, so a row uses one of them and never both.
        if (chip >= 0) page->duePicker()->chips().at(chip)->tap();
        else page->dueEdit()->setText(dueText);
        page->saveButton()->tap();
        // The page closes once the save has succeeded, which leaves just the bottom page.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        const auto posts = stub->requestsTo("POST", "/supplier-debts");
        QCOMPARE(int(posts.size()), 1);
        QCOMPARE(QString::fromStdString(posts[0].body), body);
        QCOMPARE(Session::dataVersion(), 1);
    }

    void addChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        // Blanks alone are trimmed away and count as no name.
        QTest::newRow("blank name") << "   " << "5000";
        QTest::newRow("zero") << "A" << "0";
        // A text without digits leaves no amount, which is refused just like 0.
        QTest::newRow("no digits") << "A" << "so'm";
    }
    void addChecks() {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QVERIFY(signIn());
        auto* page = new AddSupplierDebtPage;
        AddWindow w(page, "add", 390);
        // The name field takes the focus by itself after opening. Waiting for it keeps a late
        // focus change from mixing with the texts set below.
        QVERIFY(support::spinUntil([&] { return page->nameEdit()->hasFocus(); }));
        page->nameEdit()->setText(name);
        page->amountEdit()->setText(amount);
        page->saveButton()->tap();
        QCOMPARE(page->errorLabel()->text(), i18n::t("nameAmountRequiredShort"));
        QVERIFY(page->errorLabel()->isVisibleTo(page));
        // Leaves time for a request that should not be there to reach the service; without it the
        // count of 0 would prove little.
        support::spinFor(30);
        QCOMPARE(count("POST", "/supplier-debts"), 0);
        // A mistake in the form is told beside the fields and raises no notice.
        QVERIFY(!w.messenger.current());
    }

    void addOnceOfflineAndLate() {
        QVERIFY(signIn());
        {
            // Two quick taps send one request.
            stub->onJson("POST", "/supplier-debts", {{"id", 5}});
            auto* page = new AddSupplierDebtPage;
            AddWindow w(page, "add", 390);
            page->nameEdit()->setText("A");
            page->amountEdit()->setText("1000");
            page->saveButton()->tap();
            page->saveButton()->tap();
            // This call goes past the button, so the protection against repeats has to sit in
            // _addDebt() itself; a disabled button would not be enough.
            async::detach(page->_addDebt(), "again");
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
            QCOMPARE(count("POST", "/supplier-debts"), 1);
            QCOMPARE(w.toastTitle(), i18n::t("toastSupplierSaved"));
            QCOMPARE(w.toastText(), QString("A · ") + i18n::fmt(1000));
        }
        {
            // Offline: the inline text, the sticky notice, the values kept.
            const QString base = Api::baseEndpoint();
            Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
            auto* page = new AddSupplierDebtPage;
            AddWindow w(page, "add", 390);
            page->nameEdit()->setText("A");
            page->amountEdit()->setText("1000");
            page->saveButton()->tap();
            // The error text is empty before the save as well, and saving is false before it
            // starts, so both conditions together mark the end of a failed attempt.
            QVERIFY(support::spinUntil([&] { return !page->state()->saving() && !page->state()->err().isEmpty(); }));
            QCOMPARE(page->errorLabel()->text(), i18n::t("offlineNotSaved") + " — " + i18n::t("offlineNotSavedSub"));
            QCOMPARE(w.toastTitle(), i18n::t("debtNotSaved"));
            // The notice stays until it is dismissed, so an unsaved debt is not overlooked.
            QVERIFY(w.messenger.current()->sticky());
            QCOMPARE(page->nameEdit()->text(), QString("A"));
            QCOMPARE(w.root.depth(), 2);
            // The next block needs the stub service again, so the address is put back before it.
            Api::setBaseEndpoint(base);
        }
        {
            // A failure after the page closed changes nothing; the page is gone without a crash.
            stub->on("POST", "/supplier-debts", [](const RecordedRequest&) {
                // Holds the answer back long enough for the page to be closed before it arrives.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                return StubReply::json({{"error", "x"}, {"message", "Rad etildi"}}, 400);
            });
            auto* page = new AddSupplierDebtPage;
            AddWindow w(page, "add", 390);
            page->nameEdit()->setText("A");
            page->amountEdit()->setText("1000");
            page->saveButton()->tap();
            // The first request is the one from the double tap; the offline attempt never reached
            // the stub. At 2 the late request is on its way and the page may go.
            QVERIFY(support::spinUntil([&] { return count("POST", "/supplier-debts") == 2; }));
            // Cleared before the page closes, so any notice found at the end must come from the
            // late answer.
            w.clearToasts();
            w.root.pop();
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
            // Longer than the 150 ms the answer is held back, so it has arrived before the last
            // check looks for a notice.
            support::spinFor(400);
            QVERIFY(!w.messenger.current());
        }
    }

    // ---- the whole road ------------------------------------------------------------------------

    void endToEnd_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("desk 1280") << 1280;
        QTest::newRow("phone 390") << 390;
    }
    void endToEnd() {
        QFETCH(int, width);
        // The demo shop replaces the hand-made answers: it keeps its data, so the payment and the
        // new debt show up in later loads.
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::ShellWindow w(width);
        Messenger messenger(&w.root);
        // The toasts are reached through a global key, while this messenger is a local variable.
        // It is attached here and must be detached before the test returns.
        toast::messengerKey().attach(&messenger);
        // The shell sends requests of its own while starting. Clearing the log before they have
        // stopped would let stragglers into the counts below.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        stub->clearRequests();
        async::detach(Shell::openSub(w.shell, SubScreen::Suppliers), "open suppliers");
        SuppliersScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<SuppliersScreen*>()) && s->isVisible(); }, 3000));
        QVERIFY(support::spinUntil([&] { return s->state()->items().has_value(); }));
        QCOMPARE(count("GET", "/suppliers"), 1);
        QCOMPARE(s->deskShown(), width >= 1280);
        QCOMPARE(int(s->state()->items()->size()), 5);

        SupplierDetailPage* card = nullptr;
        if (s->deskShown()) {
            // Select the bakery and pay part of its debt in the embedded card.
            spClick(s->pcList(), 2);
            card = s->embeddedCard();
        } else {
            spClick(s->cardList(), 2);
            // On the phone the card is a page of its own and must first be pushed, while the desk
            // reuses the pane that is already there.
            QVERIFY(support::spinUntil([&] { return (card = w.root.findChild<SupplierDetailPage*>()) && card->isVisible(); }));
        }
        QCOMPARE(card->supplierId(), 3);
        // The two answers arrive separately: the debts are needed to open the payment sheet, the
        // Telegram state for the check that follows.
        QVERIFY(support::spinUntil([&] { return card->state()->detail().has_value() && card->bot()->tg().has_value(); }));
        QCOMPARE(int(card->findChild<SupplierBot*>()->shownState()), int(BotState::invite));
        if (s->deskShown()) {
            support::clickShown(support::visibleChild<DsTappable>(card, "supPcPay"));
        } else {
            DebtRows* rows = support::visibleChild<DebtRows>(card, "supDebtRows");
            QVERIFY(rows);
            // At phone width the payment starts from the debt's own row, so the two data rows
            // cover two ways to the same sheet.
            rows->rowViews().at(0)->tap();
        }
        PaySheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] { return (sheet = w.root.findChild<PaySheet*>()) && sheet->isVisible(); }));
        QCOMPARE(sheet->left(), 620000);
        QTest::keyClicks(sheet->input()->edit(), "200000");
        // Taken before confirming, because the embedded card may have the list reloaded before the
        // sheet is seen closed.
        const int listLoads = count("GET", "/suppliers");
        sheet->confirm()->tap();
        QVERIFY(support::spinUntil([&] { return !w.root.findChild<PaySheet*>(); }, 5000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/supplier-debts/7004/payments").at(0).body),
                 QString(R"({"amount":200000})"));
        // Read straight after the sheet has closed, without another wait: the card must have its
        // new balance by then, 620000 - 200000 = 420000.
        QCOMPARE(card->state()->detail()->balance(), 420000.0);
        if (s->deskShown()) {
            // The embedded card told the list: it reloads, the row's balance follows.
            QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers") == listLoads + 1; }));
        } else {
            // Back from the page: the list reloads.
            Navigator::of(card)->pop();
            QVERIFY(support::spinUntil([&] { return count("GET", "/suppliers") == listLoads + 1; }));
        }
        // The request is logged before its answer is applied, so the new balance has to be waited
        // for as well. The supplier must still be in the third row.
        QVERIFY(support::spinUntil([&] { return s->state()->items()->at(2).balance() == 420000.0; }));

        // A debt for a new name brings a new supplier.
        auto* add = support::visibleChild<DsTappable>(s, s->deskShown() ? "supPcAdd" : "supHeaderAdd");
        QVERIFY(add);
        add->tap();
        AddSupplierDebtPage* page = nullptr;
        QVERIFY(support::spinUntil([&] { return (page = w.root.findChild<AddSupplierDebtPage*>()) && page->isVisible(); }));
        // Typed key by key, so the text passes through the fields' own input handling, which
        // setText() in the tests above does not fully exercise.
        QTest::keyClicks(page->nameEdit(), "Samarqand choy savdo");
        QTest::keyClicks(page->amountEdit(), "750000");
        QTest::keyClicks(page->noteEdit(), "Choy, 30 quti");
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The demo shop starts with five suppliers; the sixth proves both that the debt was saved
        // and that the list was loaded again.
        QVERIFY(support::spinUntil([&] { return s->state()->items() && s->state()->items()->size() == 6; }, 5000));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/supplier-debts").at(0).body),
                 QString(R"({"supplier_name":"Samarqand choy savdo","amount":750000,"note":"Choy, 30 quti"})"));
        // The new supplier comes last in the list, and its balance is the debt just entered.
        QCOMPARE(s->state()->items()->last().name(), QString("Samarqand choy savdo"));
        QCOMPARE(s->state()->items()->last().balance(), 750000.0);
        // The messenger is destroyed when the test returns; a key still pointing at it would leave
        // later toasts with a dead object.
        toast::messengerKey().detach();
    }
};

QTEST_MAIN(TstSuppliers)
#include "tst_suppliers.moc"
