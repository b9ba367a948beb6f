// The desk chrome end to end: the demo owner at a desk width picks a rail
// group, opens a page from the side panel and the inbox from the bell, driven
// through the real widgets against the stand-in service's demo.
#include "core/api.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/desk_rail.h"
#include "shell/desk_top_bar.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/tour_target.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QtTest>

namespace {

template <class T>
T* seen(QWidget* root, const QString& name) {
    return support::shownChild<T>(root, name);
}

QString textOf(QWidget* root, const QString& name) {
    auto* l = seen<QLabel>(root, name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

class TstDeskChrome : public QObject {
    Q_OBJECT

    std::unique_ptr<support::TempHome> home;
    std::unique_ptr<support::StubService> stub;
    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    void click(QWidget* root, const QString& name) {
        QVERIFY2(support::clickShown(seen<DsTappable>(root, name)), qPrintable(name));
        support::spinFor(30);
    }

private slots:
    void init() {
        support::resetAll();
        home = std::make_unique<support::TempHome>();
        stub = std::make_unique<support::StubService>();
        stub->installDemo();
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        Session::init();
    }
    void cleanup() {
        support::spinFor(150);
        stub.reset();
        home.reset();
    }

    void railPanelAndBell() {
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1280);
        AppShell* shell = w.shell;
        QVERIFY(support::spinUntil([&] {
            return shell->unread() == 3 && shell->shift().has_value() && !shell->support().empty();
        }));
        support::spinFor(60);

        // The top bar: the branch pill of the demo's branch, the open shift from 08:05, the bell with 3.
        auto* pill = seen<BranchPill>(shell, "branchPill");
        QVERIFY(pill);
        QCOMPARE(pill->text().main, QString("Baraka savdo"));
        QCOMPARE(pill->text().second.value_or(""), QString("Baraka do'koni"));
        auto* chip = seen<ShiftChip>(shell, "deskShift");
        QVERIFY(chip);
        QVERIFY(chip->text().startsWith("Smena ochiq · "));
        QCOMPARE(tour::find("kassa-shift"), chip->parentWidget());
        QCOMPARE(seen<TopSquare>(shell, "topBell")->countText(), QString("3"));
        QCOMPARE(seen<QWidget>(shell, "branchBar")->isVisible(), true);
        QCOMPARE(textOf(shell, "deskTitle"), QString("Asosiy"));

        // The trade group on the rail, then the shift page from the panel.
        click(shell, "rail-sideTrade");
        QCOMPARE(shell->pickedGroup(), std::optional<int>(1));
        QCOMPARE(textOf(shell, "sideTitle"), QString("Savdo va ombor"));
        QVERIFY(seen<RailGroupButton>(shell, "rail-sideTrade")->selected());
        click(shell, "side-navShift");
        QVERIFY(support::spinUntil([&] { return shell->deskNavigator()->depth() == 2; }));
        QVERIFY(support::spinUntil([&] { return seen<QWidget>(shell, "shiftScreen"); }));
        QCOMPARE(Shell::instance().deskPageKey, std::optional<QString>("navShift"));
        QCOMPARE(Shell::instance().deskSub, std::optional<SubScreen>(SubScreen::Shift));
        // The page took over the selection: the pick is dropped, the entry active.
        QCOMPARE(shell->pickedGroup(), std::nullopt);
        QVERIFY(seen<SideItem>(shell, "side-navShift")->active());

        // The bell opens the inbox in place of the shift page.
        click(shell, "topBell");
        QVERIFY(support::spinUntil([&] { return Shell::instance().deskPageKey == std::optional<QString>("navNotifications"); }));
        QVERIFY(support::spinUntil([&] { return seen<QWidget>(shell, "notificationsScreen"); }));
        QCOMPARE(Shell::instance().deskSub, std::optional<SubScreen>(SubScreen::Notifications));
        QCOMPARE(textOf(shell, "sideTitle"), QString("Asosiy"));
        QVERIFY(seen<SideItem>(shell, "side-navNotifications")->active());
        QCOMPARE(seen<SideItem>(shell, "side-navNotifications")->badge(), 3);
    }

    // The top bar of the demo owner (branch pill with two names, search, open shift,
    // bell, theme, avatar) gives each control at least its own size: none overlaps
    // its neighbour and the shift chip's text shows whole.
    void topBarKeepsItsControlsApart_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        for (const int width : {1100, 1280})
            for (const char* lang : {"uz", "ru"}) QTest::addRow("%d, %s", width, lang) << width << QString::fromLatin1(lang);
    }
    void topBarKeepsItsControlsApart() {
        QFETCH(int, width);
        QFETCH(QString, lang);
        QVERIFY(support::signInDemoOwner());
        I18n::setLang(lang);
        support::ShellWindow w(width);
        AppShell* shell = w.shell;
        QVERIFY(support::spinUntil([&] { return shell->unread() == 3 && shell->shift().has_value(); }));
        support::spinFor(60);
        auto* bar = seen<DeskTopBar>(shell, "deskTopBar");
        QVERIFY(bar);
        // The row's boxes: the title over the subtitle as one, then each control.
        QList<QPair<QString, QRect>> boxes;
        QRect head;
        for (QObject* o : bar->children()) {
            auto* k = qobject_cast<QWidget*>(o);
            if (!k || !k->isVisible()) continue;
            if (k->objectName() == "deskTitle" || k->objectName() == "deskSubtitle") head |= k->geometry();
            else boxes.append({k->objectName(), k->geometry()});
        }
        boxes.append({QStringLiteral("title"), head});
        std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
        QStringList names;
        for (const auto& b : boxes) names << b.first;
        // The outbox chip hides while nothing waits.
        QVERIFY2(names == (QStringList{"title", "branchPill", "deskSearch", "kassa-shift", "topBell", "themePill",
                                       "topAvatar"}),
                 qPrintable(names.join(", ")));
        QCOMPARE(boxes.first().first, QString("title"));
        for (int i = 0; i < boxes.size(); ++i) {
            QVERIFY2(bar->rect().contains(boxes[i].second), qPrintable(boxes[i].first));
            if (i > 0)
                QVERIFY2(boxes[i - 1].second.right() < boxes[i].second.x(),
                         qPrintable(QStringLiteral("%1 (right %2) runs into %3 (left %4)")
                                        .arg(boxes[i - 1].first)
                                        .arg(boxes[i - 1].second.right())
                                        .arg(boxes[i].first)
                                        .arg(boxes[i].second.x())));
        }
        auto* chip = seen<ShiftChip>(shell, "deskShift");
        QVERIFY(chip);
        auto* label = chip->findChild<QLabel*>();
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(chip->text()));
        QVERIFY(chip->geometry().contains(label->geometry()));
        // The title still shows, cut with an ellipsis when it must be.
        QVERIFY(seen<QWidget>(shell, "deskTitle")->width() >= 60);
    }
};

QTEST_MAIN(TstDeskChrome)
#include "tst_desk_chrome.moc"
