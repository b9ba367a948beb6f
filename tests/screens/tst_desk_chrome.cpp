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
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "shell/tour_keys.h"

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
    if (auto* e = seen<DsElidedText>(root, name)) return e->text();
    auto* l = seen<QLabel>(root, name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

class TstDeskChrome : public QObject, public support::CleanCase {
    Q_OBJECT

    std::unique_ptr<support::StubService> stub;
    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    void click(QWidget* root, const QString& name) {
        QVERIFY2(support::clickShown(seen<DsTappable>(root, name)), qPrintable(name));
        support::spinFor(30);
    }

private slots:
    void init() {
        beginCase();
        stub = std::make_unique<support::StubService>();
        stub->installDemo();
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        Session::init();
    }
    void cleanup() {
        support::spinFor(150);
        stub.reset();
        endCase();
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
        QCOMPARE(TourTargets::widgetOf("kassa-shift"), chip->parentWidget());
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
    // bell, theme, avatar) at the narrow and the common desk width: the controls'
    // bodies stand 14 apart (their shadows do not widen the gaps), none overlaps its
    // neighbour, the shift chip's text shows whole, the short title shows whole and
    // the branch pill keeps as much of its root name as the row leaves it.
    void topBarKeepsItsControlsApart_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        // The start of the pill's label that shows at least: in a 1100 window the root
        // name whole in Uzbek (the Russian title and shift chip are longer, so only its
        // first word), at 1280 the root name and the start of the shop's name.
        QTest::addColumn<QString>("pillShows");
        // Whether the search box keeps its whole 132: the shop's name gives way before it.
        QTest::addColumn<bool>("searchWhole");
        // The narrowest desk window: the pill is down to its tile, the short title whole.
        QTest::newRow("1000, uz") << 1000 << "uz" << "Asosiy" << "" << false;
        QTest::newRow("1100, uz") << 1100 << "uz" << "Asosiy" << "Baraka savdo" << false;
        QTest::newRow("1100, ru") << 1100 << "ru" << "Главная" << "Baraka " << false;
        QTest::newRow("1280, uz") << 1280 << "uz" << "Asosiy" << "Baraka savdo · Baraka" << true;
        QTest::newRow("1280, ru") << 1280 << "ru" << "Главная" << "Baraka savdo · Baraka" << true;
    }
    void topBarKeepsItsControlsApart() {
        QFETCH(int, width);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, pillShows);
        QFETCH(bool, searchWhole);
        QVERIFY(support::signInDemoOwner());
        I18n::setLang(lang);
        support::ShellWindow w(width);
        AppShell* shell = w.shell;
        QVERIFY(support::spinUntil([&] { return shell->unread() == 3 && shell->shift().has_value(); }));
        support::spinFor(60);
        auto* bar = seen<DeskTopBar>(shell, "deskTopBar");
        QVERIFY(bar);
        // The row's boxes: the title over the subtitle as one, then each control's
        // body (a shadowed control's widget also holds the room its shadow paints in).
        QList<QPair<QString, QRect>> boxes;
        QRect head;
        for (QObject* o : bar->children()) {
            auto* k = qobject_cast<QWidget*>(o);
            if (!k || !k->isVisible()) continue;
            if (k->objectName() == "deskTitle" || k->objectName() == "deskSubtitle") {
                head |= k->geometry();
                continue;
            }
            auto* tappable = qobject_cast<DsTappable*>(k);
            boxes.append({k->objectName(), tappable ? k->geometry().marginsRemoved(tappable->shadowRoom()) : k->geometry()});
        }
        boxes.append({QStringLiteral("title"), head});
        std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
        QStringList names;
        for (const auto& b : boxes) names << b.first;
        // The outbox chip hides while nothing waits.
        QVERIFY2(names == (QStringList{"title", "branchPill", "deskSearch", "kassa-shift", "topBell", "themePill",
                                       "topAvatar"}),
                 qPrintable(names.join(", ")));
        for (int i = 0; i < boxes.size(); ++i) {
            QVERIFY2(bar->rect().contains(boxes[i].second), qPrintable(boxes[i].first));
            if (i == 0) continue;
            const int gap = boxes[i].second.x() - boxes[i - 1].second.right() - 1;
            const QString where = QStringLiteral("%1 (right %2) to %3 (left %4)")
                                      .arg(boxes[i - 1].first)
                                      .arg(boxes[i - 1].second.right())
                                      .arg(boxes[i].first)
                                      .arg(boxes[i].second.x());
            // The title's box is the room it was given; the controls' gaps are exact.
            if (i == 1) QVERIFY2(gap >= 14, qPrintable(where));
            else QVERIFY2(gap == 14, qPrintable(where + QStringLiteral(": gap %1").arg(gap)));
        }
        auto* chip = seen<ShiftChip>(shell, "deskShift");
        QVERIFY(chip);
        auto* label = chip->findChild<QLabel*>();
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(chip->text()));
        QVERIFY(chip->geometry().contains(label->geometry()));
        auto* titleView = seen<DsElidedText>(shell, "deskTitle");
        QVERIFY(titleView);
        QCOMPARE(titleView->text(), title);
        QCOMPARE(titleView->shownText(), title);
        auto* pill = seen<BranchPill>(shell, "branchPill");
        QVERIFY(pill);
        QVERIFY2(pill->shownText().left(pillShows.size()) == pillShows, qPrintable(pill->shownText()));
        const QRect search = boxes[names.indexOf("deskSearch")].second;
        if (searchWhole) QCOMPARE(search.width(), 132);
        else QVERIFY(search.width() < 132);
    }

    // The kassa's subtitle names the cashier whole at 1100 in every language:
    // short of room the shift's number (which the shift chip shows too) goes first.
    void kassaCashierWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("withShift");
        for (const char* l : {"uz", "uz_cyrl", "ru"}) QTest::newRow(qPrintable(QStringLiteral("1100, %1").arg(l))) << 1100 << l << false;
        QTest::newRow("1600, ru") << 1600 << "ru" << true;
    }
    void kassaCashierWhole() {
        QFETCH(int, width);
        QFETCH(QString, lang);
        QFETCH(bool, withShift);
        QVERIFY(support::signInDemoOwner());
        I18n::setLang(lang);
        support::ShellWindow w(width);
        AppShell* shell = w.shell;
        QVERIFY(support::spinUntil([&] { return shell->shift().has_value(); }));
        Shell::openKassa(QStringLiteral("sale"));
        const QString prefix = i18n::tx("Kassir", "Кассир") + ": ";
        QVERIFY(support::spinUntil([&] {
            auto* s = seen<DsElidedText>(shell, "deskSubtitle");
            return s && s->text().startsWith(prefix);
        }));
        // The bar is made again as the page settles: look the subtitle up afresh each time.
        support::spinUntil([&] {
            auto* s = seen<DsElidedText>(shell, "deskSubtitle");
            return s && !s->isCut();
        }, 3000);
        auto* sub = seen<DsElidedText>(shell, "deskSubtitle");
        QVERIFY(sub && sub->text().startsWith(prefix));
        QVERIFY2(!sub->isCut(), qPrintable(sub->text() + " → " + sub->shownText()));
        QCOMPARE(sub->text().contains(" #"), withShift);
        auto* title = seen<DsElidedText>(shell, "deskTitle");
        QVERIFY(title && !title->isCut());
    }
};

QTEST_MAIN(TstDeskChrome)
#include "tst_desk_chrome.moc"
