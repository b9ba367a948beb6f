// The customers tab and the add-customer page end to end against the stand-in
// service's demo shop: the rules of the lists (notes, colours, due pills,
// search, shares), the phone list in the main window, the add page's refusals,
// answers and offline save, the desk table's filter, selection and reminders,
// and the tour's targets in both layouts.
#include "core/api.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/session.h"
#include "screens/customers/add_customer_page.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customers_screen.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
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

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

using Filter = CustomersScreen::Filter;

// A null trust or last activity leaves its key out of the record, so tests can describe a customer
// without that data. The phone is different: a null is written under its key.
Customer cust(int64_t id, const char* name, Json phone, double balance, Json trust = Json(), Json last = Json()) {
    Json c = {{"id", id}, {"name", name}, {"phone", std::move(phone)}, {"balance", balance}};
    if (!trust.is_null()) c["trust"] = std::move(trust);
    if (!last.is_null()) c["last_activity"] = std::move(last);
    return Customer(std::move(c));
}
// The level is fixed at "warn", so only the number of days varies between the callers.
Json overdueTrust(int days) { return {{"level", "warn"}, {"overdue_days", days}}; }

QStringList namesOf(const QList<Customer>& list) {
    QStringList out;
    for (const Customer& c : list) out << c.s("name");
    return out;
}

// The tab as the shell gives it a width: the first page of the root navigator.
struct CustHost : support::NoticeWindow {
    CustomersScreen* screen;
    explicit CustHost(int width, const QString& key = QStringLiteral("customers-0"), int height = 820)
        : screen(new CustomersScreen(key)) {
        // The stub's answers for the customer list have to be set before a host is built, since
        // the tests wait for the first load right after this without starting it themselves.
        mount(screen, width, height);
    }
    QStringList rows() const {
        QStringList out;
        // The list can be missing, and then the rows count as none. The tests rely on this when
        // they compare the shown names with an empty list.
        if (!screen->list()) return out;
        // The names are read from the model's display text, so they follow the current filter and
        // search and the order on the screen.
        for (int i = 0; i < screen->list()->model()->rowCount(); ++i)
            out << screen->list()->model()->index(i, 0).data().toString();
        return out;
    }
    void clearToasts() {
        // The queue is emptied before the shown notice is hidden, so that no waiting notice is
        // left to take its place. The pause then lets the hidden one go, and a later title check
        // cannot match an old notice.
        messenger.clearQueue();
        messenger.hideCurrent();
        support::spinFor(400);
    }
    // Gives null while the page is not in the tree. The tests use it both to wait for the page to
    // open and to wait until it has gone.
    AddCustomerPage* addPage() const { return root.findChild<AddCustomerPage*>(); }
};

// The chips' counts in enum order (phone: CountChip; desk: the painted chips' "count").
QList<int> chipCounts(QWidget* root, bool desk) {
    QList<int> out;
    for (int f = 0; f < 4; ++f) {
        const QString name = (desk ? QStringLiteral("cust-pc-chip-%1") : QStringLiteral("cust-chip-%1")).arg(f);
        // Only chips visible within the root are counted. A chip that a layout does not offer adds
        // nothing, so the result can have fewer than four numbers: the desk gives three.
        for (QWidget* w : root->findChildren<QWidget*>(name))
            if (w->isVisibleTo(root)) {
                auto* chip = qobject_cast<CountChip*>(w);
                // The cast gives null for the painted desk chips, and their number is then read
                // from the dynamic property.
                out << (chip ? chip->count() : w->property("count").toInt());
            }
    }
    return out;
}

// Gives the enum value of the first visible chip marked as selected, or -1 if there is none. This
// is what the user sees marked, which can differ from the filter held in the screen's state.
int selectedChip(QWidget* root, bool desk) {
    for (int f = 0; f < 4; ++f) {
        const QString name = (desk ? QStringLiteral("cust-pc-chip-%1") : QStringLiteral("cust-chip-%1")).arg(f);
        for (QWidget* w : root->findChildren<QWidget*>(name))
            if (w->isVisibleTo(root) && w->property("selected").toBool()) return f;
    }
    return -1;
}

// The customer card shown in the desk side panel, or null.
CustomerDetailPage* panelCard(QWidget* root) {
    // Hidden cards in the tree are passed over, so what comes back is the card on display.
    for (auto* c : root->findChildren<CustomerDetailPage*>())
        if (c->isVisibleTo(root)) return c;
    return nullptr;
}

} // namespace

// QObject has to stay the first base class because moc requires it. The fixture adds the local
// service and the recorded requests, and each test works against a service started for it in init.
class TstCustomers : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int posts(const std::string& path) const { return int(stub->requestsTo("POST", path).size()); }
    // Counts every matching request recorded so far and not just the new ones. Tests that start
    // with an unknown number of loads keep the earlier count and compare the difference.
    int gets(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

    bool loaded(CustHost& h) {
        // An empty list counts as loaded, because only the presence of a value is tested. A first
        // load that fails leaves no value, so the wait runs out and gives false.
        return support::spinUntil([&] { return h.screen->state()->customers().has_value(); });
    }
    // Types into the add page and taps save.
    void fill(AddCustomerPage* page, const QString& name, const QString& phone) {
        // Both fields are cleared first, since typed keys are added to the text already there.
        // Typing by key events also runs the fields' own formatting, which some checks below
        // depend on.
        page->nameEdit()->clear();
        page->phoneEdit()->clear();
        QTest::keyClicks(page->nameEdit(), name);
        QTest::keyClicks(page->phoneEdit(), phone);
    }

private slots:
    void init() {
        support::resetAll();
        // If one of these checks fails, Qt Test does not run the test function, so no test works
        // against a shop that is only half set up.
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
    }
    void cleanup() {
        stopService(150);
    }

    // --- rules -----------------------------------------------------------------

    void noteAndColours_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("overdue");  // -1: no trust object
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("noteColor");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("dueTone");
        QTest::addColumn<bool>("isOverdue");
        // A customer is overdue only with a positive balance and overdue days above zero. The note
        // and the pill then both name the days, in the strong bad colour and the bad tone.
        QTest::newRow("overdue debtor") << 500.0 << 4 << "+998901112233" << "" << "4 kun kechikdi" << "badStrong"
                                        << "Kechikdi · 4 kun" << "bad" << true;
        QTest::newRow("debtor on time") << 500.0 << 0 << "+998901112233" << "" << "Faol qarz" << "muted" << "Faol qarz"
                                        << "accent" << false;
        // A debt decides the note before the phone is looked at, so the missing number is not
        // mentioned here.
        QTest::newRow("debtor without trust") << 500.0 << -1 << "" << "" << "Faol qarz" << "muted" << "Faol qarz" << "accent"
                                              << false;
        // With a balance of zero the 5 overdue days no longer count. The last activity tells a
        // customer who has paid from one who has not bought yet, and gives the "paid" note.
        QTest::newRow("paid, overdue days ignored") << 0.0 << 5 << "" << "2026-12-01T10:00:00Z" << i18n::t("statusPaid")
                                                    << "okStrong" << "Qarz yo‘q" << "ok" << false;
        // A negative balance means the shop owes the customer. The pill says there is no debt, but
        // the note falls through to the phone even though there is activity, so "paid" needs a
        // balance of exactly zero.
        QTest::newRow("shop owes, phone shown") << -200.0 << 0 << "+998901112233" << "2026-12-01T10:00:00Z"
                                                << "+998 90 111 22 33" << "muted" << "Qarz yo‘q" << "ok" << false;
        QTest::newRow("zero without activity, phone") << 0.0 << -1 << "+998901112233" << "" << "+998 90 111 22 33" << "muted"
                                                      << "Qarz yo‘q" << "ok" << false;
        // The missing phone is the last choice for the note: it appears only when there is neither
        // a debt nor a paid history to report.
        QTest::newRow("no phone") << 0.0 << -1 << "" << "" << i18n::t("noPhone") << "badStrong" << "Qarz yo‘q" << "ok" << false;
    }
    void noteAndColours() {
        QFETCH(double, balance);
        QFETCH(int, overdue);
        QFETCH(QString, phone);
        QFETCH(QString, last);
        QFETCH(QString, note);
        QFETCH(QString, noteColor);
        QFETCH(QString, due);
        QFETCH(QString, dueTone);
        QFETCH(bool, isOverdue);
        // An overdue value of -1 becomes a null trust and an empty text a null activity, which
        // cust() leaves out of the record altogether.
        const Customer c = cust(5, "Ali", phone.isEmpty() ? Json() : Json(phone.toStdString()), balance,
                                overdue < 0 ? Json() : overdueTrust(overdue), last.isEmpty() ? Json() : Json(last.toStdString()));
        QCOMPARE(CustomersScreen::_note(c).text, note);
        QCOMPARE(CustomersScreen::_note(c).color, noteColor);
        QCOMPARE(CustomersScreen::_due(c).text, due);
        QCOMPARE(CustomersScreen::_due(c).color, dueTone);
        QCOMPARE(CustomersScreen::_overdue(c), isOverdue);
        // Russian texts of the same rows.
        I18n::setLang(QStringLiteral("ru"));
        if (isOverdue) QCOMPARE(CustomersScreen::_note(c).text, QString("Просрочено на %1 дн.").arg(overdue));
        I18n::setLang(QStringLiteral("uz"));
    }

    void avatarTones_data() {
        QTest::addColumn<qlonglong>("id");
        QTest::addColumn<QString>("level");  // empty: no trust
        QTest::addColumn<int>("overdue");
        QTest::addColumn<QString>("tone");
        QTest::newRow("overdue beats trust") << 4LL << "good" << 3 << "bad";
        QTest::newRow("trust level") << 4LL << "good" << 0 << "ok";
        // Without trust the tone comes from the id, and the three rows fit the remainder after
        // division by three: 3 gives 0, 4 gives 1 and 5 gives 2.
        QTest::newRow("id 3") << 3LL << "" << 0 << "accent";
        QTest::newRow("id 4") << 4LL << "" << 0 << "ok";
        QTest::newRow("id 5") << 5LL << "" << 0 << "warn";
        // Temporary ids are negative, and their size without the sign decides: -4 has the tone of
        // 4. A mathematical remainder would put -4 at 2 and give it "warn", which is why both
        // negative rows are listed.
        QTest::newRow("offline id -4") << -4LL << "" << 0 << "ok";
        QTest::newRow("offline id -5") << -5LL << "" << 0 << "warn";
    }
    void avatarTones() {
        QFETCH(qlonglong, id);
        QFETCH(QString, level);
        QFETCH(int, overdue);
        QFETCH(QString, tone);
        Json trust = level.isEmpty() ? Json() : Json{{"level", level.toStdString()}, {"overdue_days", overdue}};
        // The balance is 100 because overdue days count only for a debtor. With zero here the
        // "overdue beats trust" row would not be overdue.
        QCOMPARE(CustomersScreen::_avTone(cust(id, "A", Json(), 100, trust)), tone);
    }

    void searchAndChipCounts_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        // The query is trimmed before it is used, so spaces alone behave like an empty field and
        // keep everyone in the original order.
        QTest::newRow("empty keeps all") << "  " << QStringList{"Ali 12", "Vali", "Guli", "Olim"};
        QTest::newRow("name, any case") << "VAL" << QStringList{"Vali"};
        // Two of the phones also contain "12", but phones are searched only from three digits up.
        // Only the name with "12" in it matches.
        QTest::newRow("two digits: names only") << "12" << QStringList{"Ali 12"};
        // One digit more brings the phones in: both matching numbers contain "123". The first
        // customer drops out, because the name has only "12" and there is no phone.
        QTest::newRow("three digits: phones too") << "123" << QStringList{"Vali", "Guli"};
        // The plus and the space are ignored when phones are compared, so the query becomes 99890.
        // The other two numbers go on with 71 and 93 after the country code and do not match.
        QTest::newRow("formatted phone") << "+998 90" << QStringList{"Vali"};
        QTest::newRow("nobody") << "zz" << QStringList{};
    }
    void searchAndChipCounts() {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        // The four balances cover the different cases: zero, a debt that is overdue, a debt on
        // time, and a negative balance. The counts of the filters therefore differ from each
        // other.
        const QList<Customer> all{cust(1, "Ali 12", Json(), 0), cust(2, "Vali", "+998901234567", 300, overdueTrust(2)),
                                  cust(3, "Guli", "+998711230000", 100), cust(4, "Olim", "+998935550000", -5)};
        QCOMPARE(namesOf(CustomersScreen::_searched(all, query)), names);

        // The phone chips count over the searched list.
        Json list = Json::array();
        // The same customers are served to the screen as are given to the static search, so the
        // two results can be compared directly.
        for (const Customer& c : all) list.push_back(c.map());
        stub->onJson("GET", "/customers", list);
        CustHost h(390);
        QVERIFY(loaded(h));
        QTest::keyClicks(h.screen->searchField()->edit(), query);
        // The expected counts come from the screen's own rules, so this part proves that the chips
        // use them on the searched list. The rules of the search are checked separately against
        // the names in the table.
        QList<int> want{0, 0, 0, 0};
        for (const Customer& c : CustomersScreen::_searched(all, query))
            for (int f = 0; f < 4; ++f) want[f] += CustomersScreen::_passes(c, Filter(f)) ? 1 : 0;
        // There is no wait between typing and this check, so the search has to update the chips
        // and the rows at once and without a request.
        QCOMPARE(chipCounts(&h.root, false), want);
        QCOMPARE(h.rows(), names);
        // Nobody found: the empty state without its button.
        QCOMPARE(bool(TourTargets::widgetOf("customers-empty")), names.isEmpty());
        QVERIFY(!h.root.findChild<DsButton*>("cust-empty-add"));
    }

    void summaryShares_data() {
        QTest::addColumn<QList<double>>("balances");
        QTest::addColumn<QList<int>>("overdue");
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("segments");
        QTest::newRow("none overdue") << QList<double>{100, 200} << QList<int>{0, 0} << 0 << 1;
        QTest::newRow("all overdue") << QList<double>{100, 200} << QList<int>{1, 5} << 1000 << 1;
        // The share is in thousandths of the total debt: 100 of 300 is 333.3, which becomes 333.
        QTest::newRow("a third") << QList<double>{100, 200} << QList<int>{3, 0} << 333 << 2;
        // Here 1 of 2000 is exactly 0.5 thousandths and is rounded up to 1. Rounded down it would
        // be 0, and the overdue part would vanish from the bar and the summary line.
        QTest::newRow("half rounds up") << QList<double>{1, 1999} << QList<int>{2, 0} << 1 << 2;
        // No balance is above zero, so there is no total to divide by. The share has to be 0 and
        // the bar is left out, although one customer has overdue days on record.
        QTest::newRow("nothing owed") << QList<double>{0, -50} << QList<int>{4, 0} << 0 << 0;
    }
    void summaryShares() {
        QFETCH(QList<double>, balances);
        QFETCH(QList<int>, overdue);
        QFETCH(int, share);
        QFETCH(int, segments);
        Json list = Json::array();
        for (int i = 0; i < balances.size(); ++i)
            list.push_back({{"id", i + 1}, {"name", "M" + std::to_string(i)}, {"balance", balances[i]},
                            {"trust", {{"overdue_days", overdue[i]}}}});
        QList<Customer> all;
        // The records are parsed here from the same JSON the stub serves below, so the static
        // summary and the bar on the screen work from identical data.
        for (const Json& c : list) all << Customer(c);
        QCOMPARE(CustomersScreen::summaryOf(all).share, share);
        stub->onJson("GET", "/customers", list);
        CustHost h(390);
        QVERIFY(loaded(h));
        auto* bar = h.root.findChild<QWidget*>("cust-share-bar");
        QCOMPARE(bool(bar), segments > 0);
        if (bar) {
            QCOMPARE(bar->property("share").toInt(), share);
            // A bar that exists can still be squeezed to nothing by the layout, so its width is
            // checked too, against a window 390 wide.
            QVERIFY(bar->width() > 200);
        }
        const bool overdueLine = share > 0;
        QCOMPARE(bool(h.root.findChild<QLabel*>("cust-sum-overdue")), overdueLine);
    }

    // --- the phone tab in the main window ------------------------------------------

    void phoneTabInTheMainWindow() {
        // The plain notice window is used instead of CustHost, because here the shell makes the
        // customers screen itself.
        support::NoticeWindow w;
        auto* shell = new AppShell;
        w.mount(shell, 390, 844);
        Shell::goTab(AppTab::Customers);
        // The tab's body is asked for again on every pass, since the shell can replace the screen
        // while it loads. The cast gives null while another tab is shown.
        QVERIFY(support::spinUntil([&] {
            auto* s = qobject_cast<CustomersScreen*>(shell->tabBody());
            return s && s->state()->customers();
        }));
        auto* screen = qobject_cast<CustomersScreen*>(shell->tabBody());
        QVERIFY(screen->property("bodyKey").toString().startsWith("customers-"));
        // The tab is re-created with every raise of the data version; each copy loads once.
        const int loads = gets("/customers");
        // The number of first loads is not fixed, so it is kept as a starting point. The reload at
        // the end of the test is measured against it.
        QVERIFY(loads >= 1);
        QVERIFY(stub->requestsTo("GET", "/customers")[0].header("authorization").startsWith("Bearer "));
        QVERIFY(!screen->deskShown());
        // The demo's order, unsorted.
        QStringList shown;
        for (int i = 0; i < screen->list()->model()->rowCount(); ++i) shown << screen->list()->model()->index(i, 0).data().toString();
        QCOMPARE(shown.size(), 12);
        QCOMPARE(shown.first(), QString("Dilshod Rahimov"));
        // The filters overlap, so the counts do not add up to the number of customers: the 8
        // debtors and the 4 paid make 12, and the 4 overdue ones are counted again among the
        // debtors.
        QCOMPARE(chipCounts(screen, false), (QList<int>{12, 4, 8, 4}));
        // The summary: 8 debtors, and the overdue part of it.
        auto* line = screen->findChild<QLabel*>("cust-sum-line");
        QVERIFY(line);
        QCOMPARE(line->text(), QString("Sizga qarzdor · 8 mijoz"));
        QCOMPARE(screen->findChild<QWidget*>("cust-sum-total")->property("text").toString(), i18n::group(7295000));
        // The header's two actions for the owner.
        // The header is built again as the shell's figures load: both actions of the one now shown.
        QVERIFY(support::spinUntil([&] { return shell->findChild<DsButton*>("cust-debt-pill") && TourTargets::widgetOf("customers-add"); }));
        // The overdue chip filters the rows.
        auto* chip = screen->findChild<CountChip*>("cust-chip-1");
        QVERIFY(chip);
        chip->tap();
        QCOMPARE(screen->state()->filter(), Filter::overdue);
        QCOMPARE(screen->list()->model()->rowCount(), 4);
        // A tap on a row opens the card; closing it reloads.
        screen->list()->clickRow(0);
        QVERIFY(support::spinUntil([&] { return w.root.findChild<CustomerDetailPage*>(); }));
        // The index belongs to the filtered list. Customer 101 is the first of the four overdue
        // rows, so the tap has to be resolved through the shown rows.
        QCOMPARE(w.root.findChild<CustomerDetailPage*>()->customerId(), 101);
        w.root.pop();
        // The count must be exactly one higher. A second reload after closing the card would
        // usually be seen here as well, if it passed this number before the next look.
        QVERIFY(support::spinUntil([&] { return gets("/customers") == loads + 1; }));
    }

    void headerActionsFollowThePermission() {
        // The buttons are made without a parent, so nothing else deletes them and the test frees
        // them itself with qDeleteAll.
        const auto owner = customers_screen::customersHeaderActions(nullptr);
        QCOMPARE(owner.size(), 2);
        qDeleteAll(owner);
        Json shop = Session::shop()->map();
        // An employee object with a list of permissions is added to the signed-in shop.
        // "customers" alone leaves the add button, while the other action needs more than "pos"
        // and "customers".
        shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", Json::array({"pos", "customers"})}};
        Session::updateShop(shop);
        const auto actions = customers_screen::customersHeaderActions(nullptr);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->objectName(), QString("customers-add"));
        qDeleteAll(actions);
    }

    // --- the add page ----------------------------------------------------------------

    void addPageRefusesAndSends() {
        CustHost h(390);
        QVERIFY(loaded(h));
        // The version is noted before the page opens, so the check at the end can show that one
        // saved customer raised it by exactly one despite the refusals in between.
        const int version = Session::dataVersion();
        // The returned task is still running while the page is open and is kept to the end of the
        // test. It goes on after the page has closed, and that is when the data version is raised.
        auto opened = customers_screen::_openAddCustomer(h.screen);
        QVERIFY(support::spinUntil([&] { return h.addPage() && h.addPage()->isVisible(); }));
        AddCustomerPage* page = h.addPage();
        QVERIFY(support::spinUntil([&] { return page->nameEdit()->hasFocus(); }));

        // Spaces only: refused before any request.
        fill(page, "   ", "901234599");
        QVERIFY(TourTargets::tap("customers-add-save") || (page->saveButton()->tap(), true));
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == "Mijoz ismini kiriting"; }));
        // Eight digits: refused, with the hint line.
        h.clearToasts();
        fill(page, "Laziz", "90123459");
        page->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == "Telefon raqamini to‘liq kiriting"; }));
        QCOMPARE(h.toastText(), QString("9 ta raqam: 90 123 45 67"));
        // Both refusals so far were made by the page itself. The requests counted from here on
        // come from the two complete forms below.
        QCOMPARE(posts("/customers"), 0);

        // A phone already in the book: refused by the service, the other customer named, fields kept.
        h.clearToasts();
        fill(page, "laziz", "901112233");
        // The name field turns the first letter into a capital while typing, so the small letter
        // typed above must not be found here.
        QCOMPARE(page->nameEdit()->text(), QString("Laziz"));
        page->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == i18n::t("phoneTaken"); }));
        QCOMPARE(h.toastText(), QString("Dilshod Rahimov"));
        QCOMPARE(page->phoneEdit()->text(), QString("+998 90 111 22 33"));
        // The page must leave its busy state after a refusal, otherwise the next save from the
        // same page would be ignored.
        QVERIFY(!page->busy());

        // Twelve digits with the country code, a name with spaces, two taps: one request, trimmed.
        h.clearToasts();
        page->nameEdit()->setText("  Laziz Karimov  ");
        // The tour target takes the number with its country code and cuts it to the nine digits of
        // the subscriber. It reads back in that short form, while the field itself shows the full
        // formatted number.
        TourTargets::write("customers-add-phone", "998901234599");
        QCOMPARE(TourTargets::read("customers-add-phone"), QString("901234599"));
        QCOMPARE(page->phoneEdit()->text(), QString("+998 90 123 45 99"));
        stub->on("POST", "/customers", [](const support::RecordedRequest& r) {
            // The answer is held back for 300 ms so that the second tap and the cancel below
            // really happen while the save is under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Json c = r.json();
            // The reply repeats the sent body and adds the id and balance that a service would
            // assign, so the page gets a complete customer back.
            c["id"] = 301;
            c["balance"] = 0;
            return support::StubReply::json(c, 201);
        });
        page->saveButton()->tap();
        page->saveButton()->tap();
        QVERIFY(page->busy());
        // Cancelling while busy leaves the page open.
        QVERIFY(TourTargets::tap("customers-add-cancel"));
        QVERIFY(h.addPage());
        QVERIFY(support::spinUntil([&] { return !h.addPage(); }));
        // Two requests in all: the one refused for its phone and the one just saved. A third would
        // mean the double tap had been sent twice.
        QCOMPARE(posts("/customers"), 2);
        const Json body = stub->requestsTo("POST", "/customers").back().json();
        // The spaces around the name are gone in the request and the one between the words is
        // kept. The phone is sent with the country code and without the spaces of the display.
        QCOMPARE(QString::fromStdString(body["name"]), QString("Laziz Karimov"));
        QCOMPARE(QString::fromStdString(body["phone"]), QString("+998901234599"));
        QCOMPARE(h.toastTitle(), i18n::t("toastCustomerAdded"));
        QCOMPARE(h.toastText(), QString("Laziz Karimov"));
        // The header's opener raises the data version.
        QVERIFY(support::spinUntil([&] { return Session::dataVersion() == version + 1; }));
    }

    void addFromTheEmptyTabReloads() {
        stub->onJson("GET", "/customers", Json::array());
        CustHost h(390);
        QVERIFY(loaded(h));
        QVERIFY(TourTargets::widgetOf("customers-empty"));
        auto* add = h.root.findChild<DsButton*>("cust-empty-add");
        QVERIFY(add);
        add->tap();
        QVERIFY(support::spinUntil([&] { return h.addPage() && h.addPage()->isVisible(); }));
        // The page closed without saving: nothing reloads.
        QVERIFY(TourTargets::tap("customers-add-cancel"));
        QVERIFY(support::spinUntil([&] { return !h.addPage(); }));
        // Something that should not happen cannot be waited for, so the event loop runs a short
        // while to give an unwanted reload time to reach the service.
        support::spinFor(50);
        QCOMPARE(gets("/customers"), 1);
        // The button is looked up again instead of reusing the old pointer, which would be left
        // dangling if the empty view had been rebuilt.
        add = h.root.findChild<DsButton*>("cust-empty-add");
        add->tap();
        QVERIFY(support::spinUntil([&] { return h.addPage() && h.addPage()->isVisible(); }));
        TourTargets::write("customers-add-name", "Ra'no");
        TourTargets::write("customers-add-phone", "+998 93 000 11 22");
        h.addPage()->saveButton()->tap();
        // The second request is the reload after a successful save. The first was the load when
        // the tab opened, and the cancelled page in between added none.
        QVERIFY(support::spinUntil([&] { return gets("/customers") == 2; }));
    }

    void offlineAddShowsFirstWithATemporaryId() {
        CustHost h(390);
        QVERIFY(loaded(h));
        // The gateway fails: the write is queued and answered at once.
        stub->onJson("POST", "/customers", Json::object(), 502);
        // The list fails as well, but only after the host has loaded it once. The cached copy from
        // that load is what lets the reload show anything.
        stub->onJson("GET", "/customers", Json::object(), 502);
        auto add = h.screen->_addCustomer();
        QVERIFY(support::spinUntil([&] { return h.addPage() && h.addPage()->isVisible(); }));
        TourTargets::write("customers-add-name", "Umid Saidov");
        TourTargets::write("customers-add-phone", "901110099");
        h.addPage()->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return !h.addPage(); }));
        QCOMPARE(h.toastTitle(), i18n::t("toastCustomerAdded"));
        // The reload is answered from the cache while the service is down.
        QVERIFY(support::spinUntil([&] {
            // The list is tested for presence and for content before first() is called. A negative
            // id marks a customer saved offline who has no number from the service yet.
            return h.screen->state()->customers() && !h.screen->state()->customers()->isEmpty() && h.screen->state()->customers()->first().id() < 0;
        }, 8000));
        QCOMPARE(h.rows().first(), QString("Umid Saidov"));
        // The offline record has a balance even though no service has answered, so the row can be
        // drawn and filtered like the others.
        QCOMPARE(h.screen->state()->customers()->first().n("balance"), 0.0);
    }

    // --- desk ------------------------------------------------------------------------

    void deskSwitchKeepsThePaidFilter() {
        // The layouts change between 899 and 900 pixels. The test starts one pixel below the limit
        // and crosses it in both directions.
        CustHost h(899);
        QVERIFY(loaded(h));
        QVERIFY(!h.screen->deskShown());
        h.root.findChild<CountChip*>("cust-chip-3")->tap();
        QCOMPARE(h.rows().size(), 4);
        h.root.resize(900, 820);
        QVERIFY(support::spinUntil([&] { return h.screen->deskShown(); }));
        // The filter in the state stays "paid" while the desk marks "all" and lists all 12
        // customers. Writing the marked chip back into the state would lose the user's choice on
        // the way back to the narrow layout.
        QCOMPARE(h.screen->state()->filter(), Filter::paid);
        QCOMPARE(selectedChip(&h.root, true), int(Filter::all));
        // all, overdue, active: the desk offers no "paid".
        QCOMPARE(chipCounts(&h.root, true), (QList<int>{12, 4, 8}));
        QCOMPARE(h.rows().size(), 12);
        h.root.resize(899, 820);
        QVERIFY(support::spinUntil([&] { return !h.screen->deskShown(); }));
        QCOMPARE(selectedChip(&h.root, false), int(Filter::paid));
        // The four paid customers return without another tap, because the choice was only set
        // aside while the desk layout was shown.
        QCOMPARE(h.rows().size(), 4);
    }

    // People are counted without "шт", the Russian words by the number, the currency beside the amount.
    void deskTilesCountPeople_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("customers");
        QTest::addColumn<QString>("debtNote");
        QTest::addColumn<QString>("overdue");
        QTest::addColumn<QString>("currency");
        QTest::newRow("uz") << "uz" << "12 ta" << "8 qarzdor" << "4 ta" << " so'm";
        QTest::newRow("ru") << "ru" << "12" << "8 должников" << "4" << " сум";
    }
    void deskTilesCountPeople() {
        QFETCH(QString, lang);
        QFETCH(QString, customers);
        QFETCH(QString, debtNote);
        QFETCH(QString, overdue);
        QFETCH(QString, currency);
        // The language is set before the screen is built, so the tiles are made with the right
        // words from the start.
        I18n::setLang(lang);
        auto h = std::make_unique<CustHost>(1280);
        QVERIFY(loaded(*h));
        QVERIFY(support::spinUntil([&] { return h->root.findChild<QWidget*>("cust-tile-customers"); }));
        // The helper uses the found tile without a null check. The wait above covers the first
        // tile before any value is read.
        auto value = [&](const char* tile, const char* prop) {
            return h->root.findChild<QWidget*>(tile)->property(prop).toString();
        };
        QCOMPARE(value("cust-tile-customers", "value"), customers);
        QCOMPARE(value("cust-tile-overdue", "value"), overdue);
        QCOMPARE(value("cust-tile-debt", "note"), debtNote);
        // The currency text in the table starts with a space, so this also checks the gap between
        // the amount and the currency. The amount itself is left open.
        QVERIFY2(value("cust-tile-debt", "value").endsWith(currency), qPrintable(value("cust-tile-debt", "value")));
        I18n::setLang("uz");
    }

    void deskSelectionSurvives() {
        auto h = std::make_unique<CustHost>(1280);
        QVERIFY(loaded(*h));
        QVERIFY(h->screen->deskShown());
        // Nothing chosen: the first row is the panel's customer.
        QCOMPARE(h->screen->panelCustomerId(), std::optional<int64_t>(101));
        auto* card = panelCard(&h->root);
        QVERIFY(card);
        QCOMPARE(card->property("cardKey").toString(), QString("cust-101"));
        QVERIFY(!CustomersScreen::selectedCustomerId());
        // A click chooses.
        QTest::mouseClick(h->screen->list()->viewport(), Qt::LeftButton, {},
                          h->screen->list()->visualRect(h->screen->list()->model()->index(2, 0)).center());
        QCOMPARE(CustomersScreen::selectedCustomerId(), std::optional<int64_t>(103));
        // The panel follows the choice through the event loop, so the card is read only after a
        // short run of it.
        support::spinFor(30);
        QCOMPARE(panelCard(&h->root)->customerId(), 103);
        // A new screen (the data version raised) keeps the choice.
        h.reset();
        h = std::make_unique<CustHost>(1280, QStringLiteral("customers-1"));
        QVERIFY(loaded(*h));
        QCOMPARE(h->screen->panelCustomerId(), std::optional<int64_t>(103));
        // Hidden by the search: still in the panel, no row highlighted.
        QTest::keyClicks(h->screen->searchField()->edit(), "Malika");
        QCOMPARE(h->rows(), QStringList{"Malika Karimova"});
        support::spinFor(30);
        QCOMPARE(panelCard(&h->root)->customerId(), 103);
        h->screen->searchField()->edit()->clear();
        QTest::keyClicks(h->screen->searchField()->edit(), "x");
        // Deleted on the server: the next load drops the choice.
        Json list = support::demo::demoCustomers();
        // Index 2 is customer 103, the one chosen above, so the next answer of the service no
        // longer has the selected person.
        list.erase(list.begin() + 2);
        stub->onJson("GET", "/customers", list);
        support::await(h->screen->_load());
        QVERIFY(!CustomersScreen::selectedCustomerId());
        h->screen->searchField()->edit()->clear();
        // A single space is trimmed to an empty query and lists everyone again. With the choice
        // dropped, the panel falls back to the first row, 101.
        QTest::keyClicks(h->screen->searchField()->edit(), " ");
        QCOMPARE(h->screen->panelCustomerId(), std::optional<int64_t>(101));
        // Nobody listed and nothing chosen: the hint in the panel.
        QTest::keyClicks(h->screen->searchField()->edit(), "qqq");
        QVERIFY(h->root.findChild<QLabel*>("cust-panel-hint"));
        // The desk title with both counts.
        QVERIFY(support::spinUntil([] {
            return Shell::currentDeskTitle() && Shell::currentDeskTitle()->subtitle == QString("11 mijoz · 7 qarzdor");
        }));
        QCOMPARE(Shell::currentDeskTitle()->title, QString("Mijozlar"));
        QCOMPARE(Shell::currentDeskTitle()->subtitle.value_or(QString()), QString("11 mijoz · 7 qarzdor"));
    }

    // The desk layout from its narrowest width, in the height a 900 × 720 window leaves
    // the tab: whole names, toolbar parts that do not cover each other, whole figures,
    // and a card whose blocks keep their size (it scrolls instead).
    void deskFitsFromItsNarrowestWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("lang");
        QTest::newRow("900, uz") << 900 << 560 << "uz";
        QTest::newRow("900, ru") << 900 << 560 << "ru";
        // The phone chrome's bars over a 900 x 720 window leave the tab about 420.
        QTest::newRow("900, under the bars") << 900 << 420 << "uz";
        QTest::newRow("1100, ru") << 1100 << 600 << "ru";
        QTest::newRow("1280, uz") << 1280 << 820 << "uz";
    }
    // Each row builds the screen at one size and language and measures the finished layout. Most
    // of these faults would not show in texts or states, only in the positions and sizes of the
    // widgets.
    void deskFitsFromItsNarrowestWidth() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, lang);
        I18n::setLang(lang);
        CustHost h(width, QStringLiteral("customers-0"), height);
        QVERIFY(loaded(h));
        QVERIFY(h.screen->deskShown());
        support::spinFor(30);
        // The name cell of a row (after the avatar square and its gap) keeps the room of a full name.
        QListView* list = h.screen->list();
        QVERIFY(list && list->model()->rowCount() > 0);
        const CustRowDelegate::Columns c = CustRowDelegate::columns(QRectF(list->visualRect(list->model()->index(0, 0))));
        // The room for the name runs from the end of the avatar to the debt column. The name
        // column's start plus the 34 wide avatar and its gap of 12 is taken from the debt column's
        // start less another 12.
        const qreal nameW = c.debt - 12 - (c.name + 34 + 12);
        QVERIFY2(nameW >= 140, qPrintable(QString::number(nameW)));
        // However short the tab, the list keeps five rows in view (the page scrolls instead).
        QVERIFY2(list->viewport()->height() >= 5 * CustRowDelegate::kDeskRow, qPrintable(QString::number(list->viewport()->height())));
        // The toolbar's chips, search and buttons lie inside it, none over another.
        auto* bar = h.screen->findChild<QWidget*>("cust-toolbar");
        QVERIFY(bar);
        QList<QWidget*> parts{h.screen->searchField()};
        for (auto* b : bar->findChildren<DsButton*>()) parts << b;
        for (int f = 0; f < 3; ++f) parts << bar->findChild<QWidget*>(QStringLiteral("cust-pc-chip-%1").arg(f));
        // Six parts: the search field, three chips and two buttons. The number also guards the
        // loop below, which would otherwise not notice a button missing from the toolbar.
        QCOMPARE(parts.size(), 6);
        QList<QRect> rects;
        for (QWidget* w : parts) {
            QVERIFY(w && w->isVisibleTo(bar));
            // The rectangle is mapped into the toolbar's coordinates, since the parts can lie in
            // nested widgets whose own positions could not be compared.
            const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
            QVERIFY2(bar->rect().contains(r), qPrintable(w->objectName()));
            // Each part is compared with those already accepted, so every pair is tested once.
            for (const QRect& o : rects) QVERIFY2(!o.intersects(r), qPrintable(w->objectName()));
            rects << r;
        }
        // The tiles' figures are shown whole.
        const QList<StatTile*> tiles = h.screen->findChildren<StatTile*>();
        QCOMPARE(tiles.size(), 4);
        for (StatTile* t : tiles) {
            auto* v = t->findChild<QLabel*>("statValue");
            QVERIFY(v);
            // A label narrower than its size hint would cut the figure off. This matters most in
            // the narrow rows, where four tiles share the width.
            QVERIFY2(v->width() >= v->sizeHint().width(), qPrintable(v->text()));
        }
        // The card of the first customer, once loaded.
        QWidget* panel = nullptr;
        QVERIFY(support::spinUntil([&] {
            // The panel is looked up anew on each pass and stays assigned after the wait, so the
            // checks below work on the one that was found visible.
            panel = h.screen->findChild<QWidget*>("customerDeskPanel");
            return panel && panel->isVisibleTo(h.screen);
        }));
        support::spinFor(30);
        auto rectIn = [&](const char* name) {
            auto* w = panel->findChild<QWidget*>(name);
            // A missing or hidden part gives an empty rectangle. Such a rectangle intersects
            // nothing, so callers have to test isEmpty() first or the overlap checks would pass
            // for a part that is not there.
            return w && w->isVisibleTo(panel) ? QRect(w->mapTo(panel, QPoint(0, 0)), w->size()) : QRect();
        };
        const QRect name = rectIn("cdp-name"), phone = rectIn("cdp-phone");
        QVERIFY(!name.isEmpty() && !phone.isEmpty());
        QVERIFY2(!name.intersects(phone), "the name lies over the phone");
        auto* block = panel->findChild<QWidget*>("cdp-balance-block");
        QVERIFY(block);
        // A layout short of height can press a block below the size its content needs. Comparing
        // with the minimum size hint finds this even when nothing overlaps.
        QVERIFY2(block->height() >= block->minimumSizeHint().height(), qPrintable(QString::number(block->height())));
        auto* amount = panel->findChild<QWidget*>("cdp-amount");
        QVERIFY(amount && amount->isVisibleTo(panel));
        QVERIFY2(amount->height() >= amount->minimumSizeHint().height(), qPrintable(QString::number(amount->height())));
        const QRect debts = rectIn("cdp-debts"), pay = rectIn("cdp-pay");
        QVERIFY(!debts.isEmpty() && !pay.isEmpty());
        QVERIFY2(!debts.intersects(pay), "the buttons lie over the history");
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. It therefore has
        // to be smaller than the panel's height for the button to be wholly in view.
        QVERIFY2(pay.bottom() < panel->height(), "the pay button is cut");
    }

    void deskDoubleClickOpensTheCard() {
        CustHost h(1280);
        QVERIFY(loaded(h));
        const QPoint at = h.screen->list()->visualRect(h.screen->list()->model()->index(1, 0)).center();
        QTest::mouseDClick(h.screen->list()->viewport(), Qt::LeftButton, {}, at);
        // The desk shows a card in its side panel already, so finding one would prove nothing. A
        // depth of two means that a page was really put on top of the tab.
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        QCOMPARE(qobject_cast<CustomerDetailPage*>(h.root.top()->widget())->customerId(), 102);
        h.root.pop();
        // The first request loaded the tab and the second follows the closing of the card.
        QVERIFY(support::spinUntil([&] { return gets("/customers") == 2; }));
    }

    void remindAll_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title");
        // Prepared reminders come first: with 5 created, the one customer without a phone is not
        // mentioned in the title. The next row shows that number only because nothing was created.
        QTest::newRow("prepared") << 200 << QByteArray(R"({"created":5,"no_phone":1})") << QString("5 ") + i18n::t("remindersPrepared");
        QTest::newRow("only without phones") << 200 << QByteArray(R"({"created":0,"no_phone":3})")
                                             << QString("3 ") + i18n::t("remindersNoPhone");
        QTest::newRow("nothing due") << 200 << QByteArray(R"({})") << i18n::t("noRemindersNow");
        // A text and a null in place of the numbers both count as zero, so the answer ends like an
        // empty one and not in an error.
        QTest::newRow("not numbers") << 200 << QByteArray(R"({"created":"x","no_phone":null})") << i18n::t("noRemindersNow");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"boom","message":"Ichki xato"})") << i18n::t("error");
    }
    void remindAll() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        const Json reply = Json::parse(answer.toStdString());
        // The handler copies the reply and status, because it is called later, when the request
        // arrives, and must not depend on references to locals.
        stub->on("POST", "/reminders/run", [reply, status](const support::RecordedRequest&) {
            // The delay keeps the request open long enough for the second tap and for the check
            // that the screen is busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return support::StubReply::json(reply, status);
        });
        CustHost h(1280);
        QVERIFY(loaded(h));
        auto* b = h.root.findChild<DsButton*>("cust-remind-all");
        QVERIFY(b);
        b->tap();
        // The button is looked up again because the busy state may have rebuilt it after the first
        // tap. The second tap has to be ignored, which the single request below confirms.
        h.root.findChild<DsButton*>("cust-remind-all")->tap();
        QVERIFY(h.screen->state()->remindBusy());
        QVERIFY(support::spinUntil([&] { return !h.screen->state()->remindBusy(); }));
        QCOMPARE(posts("/reminders/run"), 1);
        QCOMPARE(h.toastTitle(), title);
        if (status == 500) QCOMPARE(h.toastText(), QString("Ichki xato"));
        // Sending reminders changes nothing in the list, so the customers are not loaded a second
        // time.
        QCOMPARE(gets("/customers"), 1);
    }

    void failuresAndHostileAnswers() {
        stub->onJson("GET", "/customers", {{"error", "boom"}, {"message", "Ichki xato"}}, 500);
        CustHost h(390);
        // When the first load fails there is no list to keep, so the state holds an error and the
        // whole view is replaced by one with a retry button.
        QVERIFY(support::spinUntil([&] { return bool(h.screen->state()->error()); }));
        auto* err = h.root.findChild<ErrorView*>();
        QVERIFY(err);
        // Retry with an answer full of odd rows: no crash, names as plain text.
        stub->onJson("GET", "/customers",
                     Json::array({Json{{"id", "x"}, {"name", "<b>Qalin</b>"}, {"balance", "ko'p"}, {"trust", 5}},
                                  Json{{"name", nullptr}, {"phone", 998}}}));
        err->retryButton()->tap();
        QVERIFY(loaded(h));
        // The tags have to come through as written. Here only the model's text is checked, which
        // must be neither interpreted nor stripped.
        QCOMPARE(h.rows().first(), QString("<b>Qalin</b>"));
        // A failed refresh keeps the list and says so.
        stub->onJson("GET", "/customers", {{"error", "boom"}, {"message", "Ichki xato"}}, 500);
        // This failure meets a screen that already has rows. Both stay, and a notice reports the
        // failure instead of the error view seen at the start.
        support::await(h.screen->_load());
        QCOMPARE(h.rows().size(), 2);
        QVERIFY(support::spinUntil([&] { return h.toastTitle() == i18n::t("loadFailed"); }));
    }

    // --- the tour ----------------------------------------------------------------------

    void tourTargets_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void tourTargets() {
        QFETCH(int, width);
        CustHost h(width);
        QVERIFY(loaded(h));
        if (width < 900) {
            // On the narrow layout the add button belongs to the shell's header, which this host
            // does not have, so the actions are made here and placed in the screen. They have to
            // be shown afterwards because setParent() hides a widget.
            for (QWidget* w : customers_screen::customersHeaderActions(h.screen)) w->setParent(h.screen), w->show();
        }
        // The object name is compared as well as the pointer, so an id registered for the wrong
        // widget is found too.
        for (const char* id : {"customers-add", "customers-search", "customers-list-item"})
            QVERIFY2(TourTargets::widgetOf(id) && TourTargets::widgetOf(id)->objectName() == id, id);
        QVERIFY(TourTargets::write("customers-search", "Gul"));
        // Reading the value back shows that the target reached the real field, and the single row
        // below shows that the search reacts to it as it does to typing.
        QCOMPARE(TourTargets::read("customers-search"), QString("Gul"));
        QCOMPARE(h.rows(), QStringList{"Gulnora Yusupova"});
        // Writing replaces the text already in the field. If it were added to the end, the empty
        // write below could not clear the search.
        QVERIFY(TourTargets::write("customers-search", "nobody"));
        QVERIFY(TourTargets::widgetOf("customers-empty"));
        QVERIFY(TourTargets::write("customers-search", ""));
        QVERIFY(TourTargets::tap("customers-add"));
        QVERIFY(support::spinUntil([&] { return h.addPage() && h.addPage()->isVisible(); }));
        for (const char* id : {"customers-add-form", "customers-add-name", "customers-add-phone", "customers-add-save",
                               "customers-add-cancel"})
            QVERIFY2(TourTargets::widgetOf(id) && TourTargets::widgetOf(id)->objectName() == id, id);
        QVERIFY(TourTargets::write("customers-add-name", "Oydin"));
        QCOMPARE(TourTargets::read("customers-add-name"), QString("Oydin"));
        QVERIFY(TourTargets::write("customers-add-phone", ""));
        // Clearing the phone through the target has to leave the field truly empty, without a
        // country code remaining from the formatting.
        QCOMPARE(h.addPage()->phoneEdit()->text(), QString());
        QVERIFY(TourTargets::tap("customers-add-cancel"));
        QVERIFY(support::spinUntil([&] { return !h.addPage(); }));
    }
};

QTEST_MAIN(TstCustomers)
#include "tst_customers.moc"
