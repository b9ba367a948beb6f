// The kassa's and the intake's sheets on short windows: the main action shows
// whole inside the window and answers a click, the body scrolls above it, and
// a notice shown with the sheet open lies clear of the sheet.
#include "core/json.h"
#include "core/models/goods.h"
#include "core/models/sales.h"
#include "screens/history/sale_return_form.h"
#include "screens/intake/intake_label.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/code_not_found_sheet.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QScrollArea>
#include <QtTest>

#include <memory>

namespace {

// Awaits the sheet's task, then raises the flag. The flag is a shared_ptr taken by value, so the
// coroutine frame keeps its own reference and can write it however late the sheet ends.
QCoro::Task<void> running(QCoro::Task<void> t, std::shared_ptr<bool> done) {
    co_await std::move(t);
    *done = true;
}
// For a sheet that ends with a result: the result is dropped, so tasks of different types fit the
// one vector of Task<void>. A Task<void> still goes to the plain overload above, which wins over a
// template.
template <class T>
QCoro::Task<void> running(QCoro::Task<T> t, std::shared_ptr<bool> done) {
    co_await std::move(t);
    *done = true;
}

// The total agrees with the lines: 28000 + 2 x 12000 = 52000.
Json saleDetail() {
    return {{"id", 9001},
            {"created_at", "2026-12-15T14:05:00+05:00"},
            {"total", 52000},
            {"discount", 0},
            {"payment_type", "cash"},
            {"items", Json::array({{{"name", "Non"}, {"qty", 1}, {"price", 28000}, {"unit", "dona"}},
                                   {{"name", "Sut 1 l"}, {"qty", 2}, {"price", 12000}, {"unit", "dona"}}})},
            {"customer", nullptr},
            {"seller", {{"name", "Akmal Karimov"}}},
            {"shop", {{"name", "Baraka do'koni"}}}};
}

// A sale of four lines, each with something left to return.
Json returnableSale() {
    Json items = Json::array();
    const char* names[] = {"Guruch (lazer)", "Kungaboqar yog'i 1 l", "Shakar", "Choy Ahmad 100 g"};
    // Ids run from 9101 to 9104. With two units a line at 18000 and none returned, the total below
    // is 4 x 2 x 18000 = 144000.
    for (int i = 0; i < 4; ++i)
        items.push_back({{"id", 9101 + i}, {"name", names[i]}, {"qty", 2}, {"price", 18000}, {"unit", "dona"}, {"returned_qty", 0}});
    return {{"id", 9101}, {"created_at", "2026-12-15T14:05:00+05:00"}, {"total", 144000}, {"payment_type", "cash"},
            {"items", items}};
}

Product labelProduct() {
    return Product(Json{{"id", 31}, {"name", "Olma sharbati 1 l"}, {"sell_price", 17500}, {"stock", 24},
                        {"barcode", "4780000000017"}});
}

// A window of the size with a page, a notice host, and the sheet opened over the page.
struct SheetWindow {
    // Members are destroyed in reverse order, so the tasks and the flag go before the navigator.
    Navigator nav;
    QWidget* page = new QWidget;
    Messenger* messenger = nullptr;
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::vector<QCoro::Task<void>> tasks;

    // The page is shown and the messenger attached before the sheet opens, so the sheet meets a
    // live window. A name that matches no branch opens nothing; panel() then stays null and the
    // caller's wait fails.
    SheetWindow(const QString& sheet, QSize size) {
        nav.setFirst(page);
        nav.resize(size);
        nav.show();
        messenger = new Messenger(&nav);
        toast::messengerKey().attach(messenger);
        if (sheet == "bargain")
            tasks.push_back(running(bargain_sheet::showBargainSheet(page, 5000, 152000, {SavdoQator{152000, 1}}), done));
        else if (sheet == "after-sale")
            tasks.push_back(running(after_sale::showAfterSale(page, SaleDetail(JsonView(saleDetail()))), done));
        else if (sheet == "unknown-code")
            tasks.push_back(running(code_not_found_sheet::showCodeNotFound(page, QStringLiteral("4780000009999")), done));
        else if (sheet == "intake-label")
            tasks.push_back(running(intake_label::showIntakeLabelSheet(page, labelProduct()), done));
        else if (sheet == "sale-return")
            tasks.push_back(running(sale_return::openReturnForm(page, SaleDetail(JsonView(returnableSale()))), done));
    }
    // The destructor's body runs before the members are destroyed, so the global key lets go of
    // the messenger while the window still exists.
    ~SheetWindow() { toast::messengerKey().detach(); }
    // Depth 2 is the page plus one sheet. At another depth the result is null, which lets the
    // tests poll it as the sign that the sheet is open.
    QWidget* panel() const { return nav.depth() == 2 ? nav.top()->panel() : nullptr; }
};

// Two checks, since neither is enough alone: the first finds a widget that sticks out of the
// window, the second one that lies inside the window but is clipped by a parent such as a scroll
// area.
bool wholeIn(QWidget* w, QWidget* window) {
    if (!w || !w->isVisible()) return false;
    const QRect in(w->mapTo(window, QPoint(0, 0)), w->size());
    return window->rect().contains(in) && w->visibleRegion().boundingRect() == w->rect();
}

} // namespace

// Each data row opens a fresh window with its sheet, measures the laid-out widgets in the
// navigator's coordinates, and then closes the sheet.
class TstSheetActions : public QObject, public support::CleanCase {
    Q_OBJECT


private slots:
    void init() {
        beginCase();
    }
    void cleanup() {
        // Lets events left over from the closed window run before the case is ended.
        support::spinFor(50);
        endCase();
    }

    void mainActionStaysInSight_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QSize>("size");
        const QList<QPair<QString, QString>> sheets = {
            {"bargain", "bargainApply"},
            {"after-sale", "afterSaleNewCart"},
            {"unknown-code", "codeNotFoundRescan"},
            {"intake-label", "labelPrintButton"},
            {"sale-return", "rf-confirm"},
        };
        // Five sheets by four sizes give twenty rows, named like "bargain 1100x600". Both the low
        // windows and the narrow one are here, because height is what cuts the action off.
        const QList<QSize> sizes = {QSize(1100, 600), QSize(1100, 720), QSize(1440, 900), QSize(390, 640)};
        for (const auto& [sheet, action] : sheets)
            for (const QSize& s : sizes)
                QTest::addRow("%s %dx%d", qPrintable(sheet), s.width(), s.height()) << sheet << action << s;
    }
    void mainActionStaysInSight() {
        QFETCH(QString, sheet);
        QFETCH(QString, action);
        QFETCH(QSize, size);
        SheetWindow w(sheet, size);
        QVERIFY(support::spinUntil([&] { return w.panel() != nullptr; }));
        // The panel exists before its layout need be final, so the loop turns a little longer
        // before positions are measured.
        support::spinFor(30);
        auto* button = w.panel()->findChild<DsTappable*>(action);
        QVERIFY(button);
        QVERIFY2(wholeIn(button, &w.nav), qPrintable(QStringLiteral("%1 cut: %2").arg(action).arg(
                                               QString::number(button->mapTo(&w.nav, QPoint(0, 0)).y()))));
        // The panel itself fits in the window; what does not fit scrolls.
        QVERIFY(w.nav.rect().contains(w.panel()->geometry()));
        // A notice shown now lies clear of the sheet.
        Toast::info(QStringLiteral("Kod topilmadi"), QStringLiteral("4780000009999"));
        QVERIFY(w.messenger->current());
        // At rest: its entrance slide has ended.
        QVERIFY(support::spinUntil([&] { return w.messenger->current() && !w.messenger->current()->graphicsEffect(); }));
        // The notice's widget is larger than the notice by the room for its shadow. That margin is
        // taken off, so a shadow falling on the sheet does not count as covering it.
        const QMargins sm = ToastNotice::shadowMargins();
        const QRect notice = w.messenger->current()->geometry().marginsRemoved(sm);
        QVERIFY2(!notice.intersects(w.panel()->geometry()),
                 qPrintable(QStringLiteral("the notice %1,%2 %3x%4 covers the sheet at %5,%6 %7x%8")
                                .arg(notice.x()).arg(notice.y()).arg(notice.width()).arg(notice.height())
                                .arg(w.panel()->x()).arg(w.panel()->y()).arg(w.panel()->width()).arg(w.panel()->height())));
        // Keeps the check above honest: a notice pushed out of the window would also be clear of
        // the sheet.
        QVERIFY(w.nav.rect().contains(notice));
        // The action answers a click (the label's would print and the return's, with nothing typed,
        // only says so: the sheet is closed instead).
        if (sheet == "intake-label" || sheet == "sale-return") w.nav.pop();
        else QTest::mouseClick(button, Qt::LeftButton);
        // Back to the page alone. For the sheets that were clicked this is the proof that the
        // action took the click.
        QVERIFY(support::spinUntil([&] { return w.nav.depth() == 1; }));
    }

    // A notice already up when a sheet opens moves off it.
    void noticeMovesOffASheetThatOpens() {
        // The order is the reverse of the test above: the notice is up first and has to give way
        // when the panel arrives.
        Navigator nav;
        auto* page = new QWidget;
        nav.setFirst(page);
        nav.resize(1100, 600);
        nav.show();
        auto* messenger = new Messenger(&nav);
        toast::messengerKey().attach(messenger);
        Toast::info(QStringLiteral("Kod topilmadi"), QStringLiteral("4780000009999"));
        QVERIFY(messenger->current());
        auto done = std::make_shared<bool>(false);
        auto t = running(code_not_found_sheet::showCodeNotFound(page, QStringLiteral("4780000009999")), done);
        QVERIFY(support::spinUntil([&] { return nav.depth() == 2; }));
        QVERIFY(support::spinUntil([&] { return messenger->current() && !messenger->current()->graphicsEffect(); }));
        support::spinFor(30);
        const QRect notice = messenger->current()->geometry().marginsRemoved(ToastNotice::shadowMargins());
        QVERIFY(!notice.intersects(nav.top()->panel()->geometry()));
        toast::messengerKey().detach();
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in this .cpp and
// not in a header.
QTEST_MAIN(TstSheetActions)
#include "tst_sheet_actions.moc"
