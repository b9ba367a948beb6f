// The phone chrome end to end: the demo owner in a 390 window reads the home
// header, switches tabs with the glass tab bar and opens entries of the kassa
// "more" sheet, driven through the real widgets against the demo service.
#include "core/api.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/desk_top_bar.h"
#include "shell/glass_tab_bar.h"
#include "shell/nav.h"
#include "shell/shell_headers.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <QTextLayout>
#include <QtTest>

namespace {

template <class T>
T* seen(QWidget* root, const QString& name) {
    return support::shownChild<T>(root, name);
}

QString titleOf(QWidget* root) {
    auto* t = seen<DsElidedText>(root, QStringLiteral("phoneTitle"));
    return t ? t->text() : QStringLiteral("<no title>");
}

} // namespace

class TstPhoneChrome : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    void click(QWidget* root, const QString& name) {
        QVERIFY2(support::clickShown(seen<DsTappable>(root, name)), qPrintable(name));
        support::spinFor(30);
    }

private slots:
    // Wrapped in a room that holds "CHORSHANBA · 16-" but not the whole line,
    // the date broke after the hyphen; it now breaks at its spaces only.
    void dateLineBreaksAtSpacesOnly_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("uz") << "CHORSHANBA · 16-DEKABR";
        QTest::newRow("uz_cyrl") << "ЧОРШАНБА · 16-ДЕКАБР";
    }
    void dateLineBreaksAtSpacesOnly() {
        QFETCH(QString, line);
        const QFont font = DsType::mono(QColor(Qt::gray), 11).font;
        const QFontMetricsF fm(font);
        const qreal room = fm.horizontalAdvance(line.left(line.indexOf(QLatin1Char('-')) + 1)) + 2;
        QVERIFY(room < fm.horizontalAdvance(line));
        auto linesOf = [&](const QString& text) {
            QStringList out;
            QTextLayout layout(text, font);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(room);
                out << text.mid(l.textStart(), l.textLength()).remove(QChar(0x2060)).trimmed();
            }
            layout.endLayout();
            return out;
        };
        QVERIFY(linesOf(line).first().endsWith(QLatin1Char('-')));  // the fault, with the plain text
        const QStringList lines = linesOf(shell_headers::unbrokenAtHyphens(line));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.last(), line.mid(line.indexOf(QStringLiteral(" · ")) + 3));
    }

    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        Session::init();
    }
    void cleanup() {
        stopService(150);
    }

    void tabBarAndMoreSheet() {
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(390);
        AppShell* shell = w.shell;
        QVERIFY(support::spinUntil([&] { return shell->unread() == 3 && shell->shift().has_value(); }));
        support::spinFor(60);

        // Home: the shop's name, the date in capitals, the branch switch and the bell with 3.
        QCOMPARE(titleOf(shell), QString("Baraka do'koni"));
        auto* date = seen<QLabel>(shell, "phoneDate");
        QVERIFY(date);
        QCOMPARE(QString(date->text()).remove(QChar(0x2060)), nav::shellDateLine().toUpper());
        // Whole: on one line when it fits, else wrapped at its spaces, never clipped.
        {
            const QFontMetrics fm(date->font());
            const QRect room = date->contentsRect();
            const QRect need = date->wordWrap() ? fm.boundingRect(QRect(0, 0, room.width(), 1000), Qt::TextWordWrap, date->text())
                                                : fm.boundingRect(date->text());
            QVERIFY2(need.width() <= room.width() && need.height() <= room.height(),
                     qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height())));
        }
        QVERIFY(seen<QWidget>(shell, "phoneSwitchArrow"));
        QCOMPARE(seen<DsTappable>(shell, "phoneHomeLeft")->accessibleName(), QString("Filialni almashtirish"));
        auto* bell = seen<NkBellButton>(shell, "nkBell");
        QVERIFY(bell && bell->bubble());
        QCOMPARE(bell->bubble()->text(), QString("3"));
        // A closed page asks for the count again; the same answer keeps the header it shows.
        const QPointer<QWidget> shownBell(bell);
        const int unreadLoads = count("/me/notifications/unread");
        Shell::instance().subClosed.setValue(Shell::instance().subClosed.value() + 1);
        QVERIFY(support::spinUntil([&] { return count("/me/notifications/unread") > unreadLoads; }));
        support::spinFor(60);
        QVERIFY(shownBell);
        QCOMPARE(seen<NkBellButton>(shell, "nkBell"), bell);
        auto* bar = seen<GlassTabBar>(shell, TourKeys::dock);
        QVERIFY(bar);
        QVERIFY(bar->tabFor(AppTab::Home)->selected());

        // The kassa from the tab bar: the title header with its actions.
        click(shell, "dock-kassa");
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);
        QVERIFY(support::spinUntil([&] { return titleOf(shell) == "Kassa" && seen<DsIconButton>(shell, "kassa-more"); }));
        QVERIFY(bar->tabFor(AppTab::Kassa)->selected());
        QVERIFY(!bar->tabFor(AppTab::Home)->selected());
        QVERIFY(seen<QWidget>(shell, "sellerAvatar"));
        QCOMPARE(seen<DsIconButton>(shell, "kassa-more")->toolTip(), QString("Yana"));
        QVERIFY(!seen<QWidget>(shell, "nkBell"));

        // "More", then the sales history: the sheet closes, then the kassa shows the history.
        click(shell, "kassa-more");
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        QStringList rows;
        for (auto* r : w.root.top()->widget()->findChildren<DsListRow*>()) rows << r->objectName();
        QCOMPARE(rows, (QStringList{"more-navShift", "more-modeHistory", "more-navReturns", "more-modeIntake", "more-navAi"}));
        QTest::mouseClick(w.root.top()->widget()->findChild<DsListRow*>("more-modeHistory"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return Shell::kassaView().value() == "history"; }));
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);

        // "More", then the shift: the page goes on the window's navigator, not the sheet's.
        const int shiftLoads = count("/shifts/current");
        click(shell, "kassa-more");
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        QTest::mouseClick(w.root.top()->widget()->findChild<DsListRow*>("more-navShift"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2 && w.root.top()->name() == "navShift"; }));
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        // Closing the page raises the data version: the window loads its shift again.
        QVERIFY(support::spinUntil([&] { return count("/shifts/current") > shiftLoads; }));

        // The customers tab: its own title header.
        click(shell, "dock-customers");
        QCOMPARE(Shell::instance().tab, AppTab::Customers);
        QVERIFY(support::spinUntil([&] { return titleOf(shell) == "Mijozlar"; }));
        QVERIFY(!seen<QWidget>(shell, "kassa-more"));
        QVERIFY(support::spinUntil([&] { return count("/customers") >= 1; }));

        // The menu: no header of the window, the menu button raised.
        click(shell, "dock-menu");
        QCOMPARE(Shell::instance().tab, AppTab::Menu);
        QVERIFY(support::spinUntil([&] { return !seen<DsElidedText>(shell, "phoneTitle"); }));
        QVERIFY(bar->tabFor(AppTab::Menu)->selected());
    }
};

QTEST_MAIN(TstPhoneChrome)
#include "tst_phone_chrome.moc"
