// Pages a desk tab pushes over itself, driven through the real window against
// the demo: each shows its own header with a back button, and Escape through
// the window closes it unless a sheet over it takes the key first; the stock
// page's more button stays whole at every desk width.
#include "core/api.h"
#include "core/session.h"
#include "screens/customers/add_customer_page.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_edit.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

// The pushed page on top of the desk navigator, once it is in place.
QWidget* pushedPage(AppShell* shell) {
    Navigator* nav = shell->deskNavigator();
    if (!nav || nav->depth() != 2 || nav->top()->kind() != Route::Kind::Page) return nullptr;
    return nav->top()->widget();
}

} // namespace

class TstDeskPages : public QObject, public support::CleanCase {
    Q_OBJECT

    std::unique_ptr<support::StubService> stub;

    // Opens the page the row names from its tab, as the user does.
    QWidget* open(AppShell* shell, const QString& page) {
        if (page == "product") {
            Shell::goTab(AppTab::Stock);
            InventoryScreen* inv = nullptr;
            if (!support::spinUntil([&] {
                    inv = support::shownChild<InventoryScreen>(shell, QString());
                    return inv && inv->loaded() && inv->table() && inv->table()->model() &&
                           inv->table()->model()->rowCount() > 0;
                }))
                return nullptr;
            support::spinFor(50);
            inv->table()->doubleTapRow(0);
        } else {
            Shell::goTab(AppTab::Customers);
            QWidget* add = nullptr;
            if (!support::spinUntil([&] {
                    add = TourTargets::widgetOf(QStringLiteral("customers-add"));
                    return add && add->isVisible();
                }))
                return nullptr;
            QTest::mouseClick(add, Qt::LeftButton);
        }
        QWidget* top = nullptr;
        support::spinUntil([&] {
            top = pushedPage(shell);
            return top && !top->graphicsEffect();
        });
        return top;
    }

private slots:
    void init() {
        beginCase();
        stub = std::make_unique<support::StubService>();
        stub->installDemo();
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        Session::init();
        DsHeader::setDeskHides(&DeskChrome::hides);
    }
    void cleanup() {
        DsHeader::setDeskHides(nullptr);
        support::spinFor(150);
        stub.reset();
        endCase();
    }

    // The page shows its title and a back button in its own header; back, or
    // Escape through the window (the focus on the page or nowhere), closes it
    // and the tab is back.
    void pushedPageLeadsBack_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("title");
        QTest::newRow("product card, back button") << "product" << "back" << "Tovar kartochkasi";
        QTest::newRow("product card, Escape") << "product" << "escape" << "Tovar kartochkasi";
        QTest::newRow("product card, Escape without focus") << "product" << "escape-nofocus" << "Tovar kartochkasi";
        QTest::newRow("add customer, back button") << "customer" << "back" << "";
        QTest::newRow("add customer, Escape from its field") << "customer" << "escape" << "";
    }
    void pushedPageLeadsBack() {
        QFETCH(QString, page);
        QFETCH(QString, how);
        QFETCH(QString, title);
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 900);
        QWidget* top = open(w.shell, page);
        QVERIFY2(top, qPrintable(page));
        QPointer<QWidget> shown(top);
        auto* header = support::shownChild<DsHeader>(top, QString());
        QVERIFY(header);
        QVERIFY(!header->collapsed());
        QVERIFY(header->backButton());
        QVERIFY(header->backButton()->isVisible());
        if (!title.isEmpty()) QCOMPARE(header->titleLabel()->text(), title);
        if (how == "back") {
            QTest::mouseClick(header->backButton(), Qt::LeftButton);
        } else if (how == "escape") {
            // A field of the page holds the focus, as after typing in it.
            QLineEdit* field = nullptr;
            for (QLineEdit* e : top->findChildren<QLineEdit*>())
                if (e->isVisible()) {
                    field = e;
                    break;
                }
            QVERIFY(field);
            QApplication::setActiveWindow(&w.root);
            field->setFocus();
            QVERIFY(support::spinUntil([&] { return field->hasFocus(); }));
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
            QTest::keyClick(&w.root, Qt::Key_Escape);
        }
        QVERIFY(support::spinUntil([&] { return w.shell->deskNavigator()->depth() == 1; }));
        QVERIFY(support::spinUntil([&] { return !shown; }));
    }

    // Escape with a sheet over the page closes the sheet only; the next one the page.
    void escapeClosesTheSheetFirst() {
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 900);
        QWidget* top = open(w.shell, "product");
        QVERIFY(top);
        Navigator* nav = w.shell->deskNavigator();
        Route* sheet = sheets::openSheet(top, [](QWidget*) { return new QLabel("sheet"); });
        QVERIFY(sheet);
        QCOMPARE(nav->depth(), 3);
        QApplication::setActiveWindow(&w.root);
        QVERIFY(support::spinUntil([&] { return sheet->widget()->hasFocus(); }));
        QTest::keyClick(sheet->widget(), Qt::Key_Escape);
        QVERIFY(support::spinUntil([&] { return nav->depth() == 2; }));
        QCOMPARE(nav->top()->widget(), top);
        QTest::keyClick(top, Qt::Key_Escape);
        QVERIFY(support::spinUntil([&] { return nav->depth() == 1; }));
    }

    // Escape on the tab itself, with nothing over it, leaves the tab alone.
    void escapeOnTheTabDoesNothing() {
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 900);
        Shell::goTab(AppTab::Stock);
        support::spinFor(100);
        QTest::keyClick(&w.root, Qt::Key_Escape);
        support::spinFor(50);
        QCOMPARE(w.shell->deskNavigator()->depth(), 1);
        QCOMPARE(Shell::instance().tab, AppTab::Stock);
    }

    // A notice runs beside the rail and the side panel, never over their text.
    void noticeClearOfTheSidePanel_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1100") << 1100;
        QTest::newRow("1440") << 1440;
    }
    void noticeClearOfTheSidePanel() {
        QFETCH(int, width);
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(width, 720);
        auto* messenger = new Messenger(&w.root);
        toast::messengerKey().attach(messenger);
        support::spinFor(50);
        QWidget* side = w.shell->findChild<QWidget*>(TourKeys::menuSide);
        QVERIFY(side && side->isVisible());
        Toast::info(QStringLiteral("Saqlandi"), QStringLiteral("Tovar kartochkasi yangilandi"));
        QVERIFY(messenger->current());
        // At rest: its entrance slide has ended.
        QVERIFY(support::spinUntil([&] { return messenger->current() && !messenger->current()->graphicsEffect(); }));
        const QRect notice = messenger->current()->geometry().marginsRemoved(ToastNotice::shadowMargins());
        const QRect sideRect(side->mapTo(&w.root, QPoint(0, 0)), side->size());
        const QString at = QStringLiteral("notice %1,%2 %3x%4, side %5x%6").arg(notice.x()).arg(notice.y()).arg(notice.width())
                               .arg(notice.height()).arg(sideRect.width()).arg(sideRect.height());
        QVERIFY2(!notice.intersects(sideRect), qPrintable(at));
        QVERIFY2(w.root.rect().contains(notice), qPrintable(at));
        toast::messengerKey().detach();
    }

    // The stock page's more button shows whole beside the pills at every width
    // of its desk layout with the side panel open, and opens its menu.
    void stockMoreButtonStaysInSight_data() {
        QTest::addColumn<int>("width");
        // From the width at which the stock page takes its desk layout beside the open side panel.
        QTest::newRow("1366") << 1366;
        QTest::newRow("1440") << 1440;
        QTest::newRow("1600") << 1600;
        QTest::newRow("1920") << 1920;
    }
    void stockMoreButtonStaysInSight() {
        QFETCH(int, width);
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(width, 900);
        Shell::goTab(AppTab::Stock);
        InvMoreButton* more = nullptr;
        QVERIFY(support::spinUntil([&] {
            more = support::shownChild<InvMoreButton>(w.shell, "inv-more");
            return more && more->isVisible();
        }));
        QVERIFY(w.shell->findChild<QWidget*>(TourKeys::side)->isVisible());
        // Nothing of it is clipped by a scrolling row or the window's edge, once the
        // page has laid out what it loaded (on a busy machine that is later).
        QVERIFY(support::spinUntil([&] {
            more = support::shownChild<InvMoreButton>(w.shell, "inv-more");
            return more && more->visibleRegion().boundingRect() == more->rect();
        }));
        QCOMPARE(more->visibleRegion().boundingRect(), more->rect());
        const QRect inWindow(more->mapTo(&w.root, QPoint(0, 0)), more->size());
        QVERIFY(w.root.rect().contains(inWindow));
        QTest::mouseClick(more, Qt::LeftButton);
        QMenu* menu = nullptr;
        QVERIFY(support::spinUntil([&] {
            for (QWidget* tl : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(tl); m && m->isVisible()) menu = m;
            return menu != nullptr;
        }));
        menu->close();
    }
};

QTEST_MAIN(TstDeskPages)
#include "tst_desk_pages.moc"
