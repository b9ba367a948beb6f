// The tour's registry over small fixtures: which of several targets of one id
// is found, what counts as shown (covered pages, stack pages, closed sheets,
// empty and unlaid boxes, sideways and vertical positions), values written
// through a write hook or a field, taps of hidden targets, scrolling into
// view, closing the sheet or dialog that holds a target, and an id changed
// while shown.
#include "shell/tour_keys.h"

#include "core/async.h"
#include "core/format.h"
#include "screens/customers/customers_state.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "ui/anim/anim.h"
#include "ui/navigator.h"
#include "ui/perf.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Makes a plain widget whose size no layout can stretch. Without a parent the caller owns it until
// a layout or a stack takes it over. A child added to a window already on screen stays hidden
// until show() is called on it.
QWidget* sized(int w, int h, QWidget* parent = nullptr) {
    auto* b = new QWidget(parent);
    b->setFixedSize(w, h);
    return b;
}

// Options for a modal that covers the lower half of its navigator: an area of 390 by 800 gives a
// panel at y 400, 390 wide and 400 high. The name is what closingRoutes later compares in
// routeNames().
ModalOpts sheetOpts(const QString& name) {
    return {.name = name, .place = [](const QSize& area, QWidget*) { return QRect(0, area.height() / 2, area.width(), area.height() / 2); }};
}

} // namespace

// Most tests build a few widgets, attach targets to them and ask the static TourTargets functions,
// so the registry is state shared by the whole run and has to be emptied between tests. Widgets
// live on the stack or under a parent there, and their targets go with them. The service fixture
// serves mainWindowTargets alone, which walks the real shell.
class TstTourTargets : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a target or setting left by an earlier row
    // cannot answer for the next.
    void init() {
        support::resetAll();
        TourTargets::reset();
    }

    // Both widgets carry the same id and are on screen together, so the order of attaching
    // decides: the later one wins. Hiding it hands the id back to the older one, and showing it
    // again would take the id back.
    void newestShownWins() {
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        QWidget* older = sized(80, 30);
        QWidget* newer = sized(80, 30);
        lay->addWidget(older);
        lay->addWidget(newer);
        TourTarget::attach(older, "kassa-search");
        TourTarget::attach(newer, "kassa-search");
        host.resize(300, 200);
        host.show();
        // Attaching also names the widget after the id, which is how the main window test checks
        // that it got the right one.
        QCOMPARE(older->objectName(), QString("kassa-search"));
        QCOMPARE(TourTargets::widgetOf("kassa-search"), newer);
        newer->hide();
        QCOMPARE(TourTargets::widgetOf("kassa-search"), older);
        newer->show();
        // The registry must forget a target as its widget is destroyed, since the next lines ask
        // at once without running the event loop. A late removal would leave a dangling entry.
        delete newer;
        QCOMPARE(TourTargets::widgetOf("kassa-search"), older);
        QCOMPARE(TourTargets::all("kassa-search").size(), 1);
        delete older;
        QVERIFY(!TourTargets::exists("kassa-search"));
        QVERIFY(!TourTargets::ids().contains("kassa-search"));
        // With no shown target under any of the given ids the answer is null.
        QCOMPARE(TourTargets::first({"nothing", "kassa-search"}), nullptr);
    }

    // Each row hides the target in a different way, and all must end in the same answers: not
    // found, yet still existing.
    void hiddenPlacesExistButAreNotShown_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("page under another page") << "covered";
        QTest::newRow("stack page not current") << "stack";
        QTest::newRow("closed sheet panel") << "closed sheet";
        QTest::newRow("sheet closed by its navigator, not yet gone") << "popped sheet";
    }
    void hiddenPlacesExistButAreNotShown() {
        QFETCH(QString, where);
        Navigator nav;
        auto* first = new QWidget;
        nav.setFirst(first);
        nav.resize(390, 800);
        nav.show();
        QWidget* target = nullptr;
        if (where == "covered") {
            target = sized(100, 40, first);
            target->show();
            TourTarget::attach(target, "home-tiles");
            // Found before it is covered, so the miss at the end can come from the covering page
            // and not from a bad setup.
            QVERIFY(TourTargets::find("home-tiles"));
            nav.pushRoute(new QWidget, "next");
            // The lower page is hidden some time after the push, so the test waits for that before
            // it asks.
            QVERIFY(support::spinUntil([&] { return !first->isVisible(); }));
        } else if (where == "stack") {
            // A QStackedWidget makes the first page added its current one. The target is the
            // second page, so the stack keeps it hidden although the stack itself is shown.
            auto* stack = new QStackedWidget(first);
            stack->resize(390, 400);
            stack->addWidget(new QWidget);
            target = sized(100, 40);
            stack->addWidget(target);
            stack->show();
            TourTarget::attach(target, "home-tiles");
        } else {
            auto* panel = new QWidget;
            target = sized(100, 40, panel);
            TourTarget::attach(target, "home-tiles");
            Route* r = nav.openModal(panel, sheetOpts("sheet"));
            QVERIFY(support::spinUntil([&] { return target->isVisible(); }));
            QVERIFY(TourTargets::find("home-tiles"));
            // After pop() the checks follow at once, with no spinning, so the route counts as
            // closed while its panel still exists. The other row hides the panel and leaves the
            // route open, so both the widget's visibility and the route's state have to be looked
            // at.
            if (where == "popped sheet") QVERIFY(nav.pop());
            else panel->hide();
            Q_UNUSED(r);
        }
        QVERIFY(!TourTargets::find("home-tiles"));
        // A hidden target stays registered. Code that waits for a place to appear can tell "not
        // now" from "no such id".
        QVERIFY(TourTargets::exists("home-tiles"));
        QVERIFY(!TourTargets::tap("home-tiles"));
    }

    // Two answers are kept apart: hasRect says the box has a size, shown says the tour can use it.
    // x and y are relative to an inner widget that sits 100 below the window's top.
    void boxesAndPositions_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("hasRect");
        QTest::addColumn<bool>("shown");
        QTest::newRow("inside") << 10 << 10 << 50 << 20 << true << true;
        QTest::newRow("zero width") << 10 << 10 << 0 << 20 << false << false;
        QTest::newRow("zero height") << 10 << 10 << 50 << 0 << false << false;
        // The window is 390 wide, so a box that starts at 400 has no column inside it. It still
        // has a rect, because only an empty box loses that.
        QTest::newRow("out to the right") << 400 << 10 << 50 << 20 << true << false;
        QTest::newRow("out to the left") << -60 << 10 << 50 << 20 << true << false;
        // -49 + 50 = 1, so a single column of pixels is inside, and that is enough. The row before
        // ends at -60 + 50 = -10 and is out.
        QTest::newRow("touching the left edge from inside") << -49 << 10 << 50 << 20 << true << true;
        // Height does not count against a target: a place above or below the window can still be
        // scrolled to, so it has to be findable first.
        QTest::newRow("below the window") << 10 << 2000 << 50 << 20 << true << true;
        QTest::newRow("above the window") << 10 << -500 << 50 << 20 << true << true;
    }
    void boxesAndPositions() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, hasRect);
        QFETCH(bool, shown);
        QWidget win;
        win.resize(390, 600);
        auto* inner = new QWidget(&win);
        // The offset of 100 tells window coordinates from parent coordinates: a box at y 10 must
        // be reported at y 110.
        inner->setGeometry(0, 100, 390, 400);
        auto* t = new QWidget(inner);
        t->setGeometry(x, y, w, h);
        TourTarget* target = TourTarget::attach(t, "hero");
        win.show();
        QCOMPARE(target->rect().has_value(), hasRect);
        // The optional is read only in the rows that expect a rect; the others have nothing to
        // dereference.
        if (hasRect) QCOMPARE(*target->rect(), QRect(x, y + 100, w, h));
        QCOMPARE(target->shown(), shown);
        // The registry finds the target exactly when the target calls itself shown, so the two
        // can't drift apart.
        QCOMPARE(TourTargets::find("hero") == target, shown);
    }

    // The widget has no parent and is never shown, so it has no place in a window yet, whatever
    // size it reports. It must give no rect instead of a meaningless one.
    void notLaidOutHasNoRect() {
        auto* loose = new QWidget;
        TourTarget* t = TourTarget::attach(loose, "hero");
        QVERIFY(!t->rect());
        QVERIFY(!t->shown());
        delete loose;
    }

    // Each case runs once per axis with the same numbers, so the scroll logic has to treat a row
    // and a column alike.
    void revealScrolls_data() {
        QTest::addColumn<bool>("sideways");  // a row scrolled along x instead of a column along y
        QTest::addColumn<int>("top");        // the start edge along the scrolled axis
        QTest::addColumn<int>("height");     // the length along it
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("edge");  // which edge ends at the viewport's edge
        for (const bool sideways : {false, true}) {
            const char* axis = sideways ? "sideways, " : "";
            // The target spans 900 to 960, past the viewport, so the bar stops where 960 meets the
            // far edge. With a viewport 298 long that is 960 - 298 = 662, the shortest move that
            // shows it whole.
            QTest::addRow("%sfrom below: its end edge at the viewport's end", axis) << sideways << 900 << 60 << 0 << "end";
            // Starting from 500, the target at 100 lies behind the view, so the bar moves back to
            // 100 and no further.
            QTest::addRow("%sfrom above: its start edge at the viewport's start", axis) << sideways << 100 << 60 << 500 << "start";
            QTest::addRow("%sin view: nothing moves", axis) << sideways << 100 << 60 << 0 << "none";
            // A length of 600 fits neither axis of the 380 by 300 area. The bar goes to 700,
            // because showing the end would push the start out of view.
            QTest::addRow("%slonger than the viewport keeps its start", axis) << sideways << 700 << 600 << 0 << "start";
        }
    }
    void revealScrolls() {
        QFETCH(bool, sideways);
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(int, start);
        QFETCH(QString, edge);
        // The animation clock runs by itself here: the test just awaits the reveal and does not
        // step the time by hand.
        anim::AnimClock::setManual(false);
        QScrollArea area;
        // The bar across the tested axis is switched off, so it takes no room from the viewport
        // and there is a single direction to scroll in.
        area.setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        auto* inner = new QWidget;
        // The content is 2000 long on the tested axis and smaller than the area on the other.
        inner->setFixedSize(sideways ? QSize(2000, 260) : QSize(360, 2000));
        auto* t = new QWidget(inner);
        t->setGeometry(sideways ? QRect(top, 10, height, 100) : QRect(10, top, 100, height));
        area.setWidget(inner);
        area.resize(380, 300);
        area.show();
        QScrollBar* bar = sideways ? area.horizontalScrollBar() : area.verticalScrollBar();
        // The bar gets its range once the area is laid out. Before that the maximum is 0 and
        // setValue(500) would be cut to 0, which would spoil the "from above" rows.
        QVERIFY(support::spinUntil([&] { return bar->maximum() > 0; }));
        bar->setValue(start);
        TourTarget* target = TourTarget::attach(t, "reports-net");
        support::await(target->reveal());
        // Measured from the viewport, not taken as 380 or 300, since the frame takes some of the
        // area and its width depends on the style.
        const int view = sideways ? area.viewport()->width() : area.viewport()->height();
        // The expected bar value: "end" puts the target's far edge at the viewport's far edge,
        // "start" puts the near edge at its beginning, and "none" keeps the starting value.
        const int scrolled = edge == "end" ? top + height - view : edge == "start" ? top : start;
        QCOMPARE(bar->value(), scrolled);
    }

    // In lite mode the scroll is a jump: done before the call returns, nothing animated.
    void revealJumpsInLiteMode() {
        Perf::setLite(true);
        QScrollArea area;
        auto* inner = new QWidget;
        inner->setFixedSize(360, 2000);
        auto* t = new QWidget(inner);
        t->setGeometry(10, 900, 100, 60);
        area.setWidget(inner);
        area.resize(380, 300);
        area.show();
        QVERIFY(support::spinUntil([&] { return area.verticalScrollBar()->maximum() > 0; }));
        TourTarget* target = TourTarget::attach(t, "reports-net");
        // The task is kept in a variable and not awaited yet, so the next line sees what reveal()
        // has done by the time it returns.
        QCoro::Task<void> run = target->reveal();
        // 960 is the target's lower edge, 900 + 60, the same end position that the animated scroll
        // reaches.
        QCOMPARE(area.verticalScrollBar()->value(), 960 - area.viewport()->height());
        support::await(std::move(run));
        // Lite mode is a global setting, so it is put back for the tests that follow.
        Perf::reset();
    }

    // Shows which hook wins. A write hook goes before a field, a field is used when there is no
    // write hook, and with neither the write answers false.
    void values_data() {
        QTest::addColumn<bool>("withWrite");
        QTest::addColumn<bool>("withField");
        QTest::addColumn<QString>("value");     // read back
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<int>("changes");
        QTest::addColumn<bool>("written");      // TourTargets::write's answer
        // The field keeps its empty text and onChanged is not called: the write hook replaces the
        // field, it does not run beside it.
        QTest::newRow("write and a field: only write") << true << true << "w:Non 3 dona" << "" << 0 << true;
        QTest::newRow("a field: its text, the caret at the end, one change") << false << true << "Non 3 dona" << "Non 3 dona" << 1 << true;
        // The widget is still a QLineEdit in this row. A target does not guess from the widget's
        // type how to write; the field must be given as the controller.
        QTest::newRow("neither") << false << false << "" << "" << 0 << false;
    }
    void values() {
        QFETCH(bool, withWrite);
        QFETCH(bool, withField);
        QFETCH(QString, value);
        QFETCH(QString, fieldText);
        QFETCH(int, changes);
        QFETCH(bool, written);
        QWidget host;
        host.resize(300, 100);
        auto* field = new QLineEdit(&host);
        field->setGeometry(0, 0, 200, 30);
        QString stored;
        int changed = 0;
        TourHooks hooks;
        if (withWrite) {
            // The "w:" prefix marks a value that went through these hooks, so it can't be mistaken
            // for the field's own text.
            hooks.write = [&](const QString& s) { stored = "w:" + s; };
            hooks.read = [&] { return stored; };
        }
        if (withField) {
            hooks.controller = field;
            hooks.onChanged = [&](const QString&) { ++changed; };
        }
        TourTarget* t = TourTarget::attach(field, "expenses-amount", hooks);
        host.show();
        QCOMPARE(TourTargets::write("expenses-amount", "Non 3 dona"), written);
        QCOMPARE(t->value(), value);
        QCOMPARE(field->text(), fieldText);
        // Counted before the second write further down, which would raise it again. One write has
        // to report one change, not one per character.
        QCOMPARE(changed, changes);
        // "Non 3 dona" has 10 characters, so the caret must stand at 10, where a user would go on
        // typing.
        if (!fieldText.isEmpty()) QCOMPARE(field->cursorPosition(), int(QString("Non 3 dona").size()));
        // An emoji counts as two code units: the caret still ends up at the end.
        if (withField && !withWrite) {
            // "Olma " takes 5 units and the emoji 2, so the caret belongs at 7. Counting visible
            // characters would give 6 and put it inside the emoji.
            t->setValue(QString::fromUtf8("Olma 🍎"));
            QCOMPARE(field->cursorPosition(), int(field->text().size()));
        }
        delete field;
        // Reading an id that has no target left gives an empty string, so callers need no check of
        // their own first.
        QCOMPARE(TourTargets::read("expenses-amount"), QString());
    }

    // Taps and flags need a shown target. The flag's hook says true from the start, yet isOn() is
    // false until the window is up.
    void tapsAndFlags() {
        QWidget host;
        host.resize(300, 100);
        auto* b = sized(80, 30, &host);
        int taps = 0;
        bool on = true;
        TourTarget::attach(b, "kassa-mode-sale", {.onTap = [&] { ++taps; }, .on = [&] { return on; }});
        QVERIFY(!TourTargets::tap("kassa-mode-sale"));
        QVERIFY(!TourTargets::isOn("kassa-mode-sale"));
        host.show();
        QVERIFY(TourTargets::tap("kassa-mode-sale"));
        QVERIFY(TourTargets::isOn("kassa-mode-sale"));
        // The flag is asked afresh on each call, so changing the variable is enough and nobody has
        // to tell the registry.
        on = false;
        QVERIFY(!TourTargets::isOn("kassa-mode-sale"));
        b->hide();
        QVERIFY(!TourTargets::tap("kassa-mode-sale"));
        // Three taps were tried and one ran, the one made while the button was visible.
        QCOMPARE(taps, 1);
        // No tap hook: nothing to run.
        auto* plain = sized(80, 30, &host);
        // The window is already on screen, so a child added now needs its own show(). Otherwise
        // the refused tap would prove nothing about the absent hook.
        plain->show();
        TourTarget::attach(plain, "kassa-empty");
        QVERIFY(!TourTargets::tap("kassa-empty"));
    }

    // "closed" is the answer of closeRoute(), "left" the names of the routes that remain, from the
    // bottom up. Pages must stay, because closing one would take the user off the screen they are
    // on.
    void closingRoutes_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("a plain page stays") << "page" << false << QStringList{"/", "page"};
        QTest::newRow("the first page stays") << "first" << false << QStringList{"/"};
        QTest::newRow("a sheet on top closes") << "sheet" << true << QStringList{"/"};
        QTest::newRow("a sheet under a dialog closes, the dialog stays") << "sheet under dialog" << true << QStringList{"/", "dialog"};
    }
    void closingRoutes() {
        QFETCH(QString, where);
        QFETCH(bool, closed);
        QFETCH(QStringList, left);
        Navigator nav;
        auto* first = new QWidget;
        nav.setFirst(first, "/");
        nav.resize(390, 800);
        nav.show();
        QWidget* holder = first;
        if (where == "page") {
            holder = new QWidget;
            nav.pushRoute(holder, "page");
        } else if (where.startsWith("sheet")) {
            holder = new QWidget;
            nav.openModal(holder, sheetOpts("sheet"));
            // The dialog lies above the sheet that holds the target. The sheet has to be taken out
            // from under it, so popping the top route would close the wrong one.
            if (where == "sheet under dialog") nav.openModal(new QWidget, sheetOpts("dialog"));
        }
        auto* t = sized(50, 20, holder);
        t->show();
        TourTarget::attach(t, "quick-sheet");
        QCOMPARE(TourTargets::closeRoute("quick-sheet"), closed);
        // Waits because a closed route may leave the list later than the call returns. In the rows
        // where nothing closes, the list matches at once.
        QVERIFY(support::spinUntil([&] { return nav.routeNames() == left; }));
    }

    // Follows one target through three ids. After each change the old id must find nothing, the
    // new id must find the same object, and the widget's name must keep up.
    void idChangedWhileShown() {
        QWidget host;
        host.resize(300, 100);
        auto* b = sized(80, 30, &host);
        TourTarget* t = TourTarget::attach(b, "reports-period");
        host.show();
        QCOMPARE(TourTargets::find("reports-period"), t);
        t->setId("reports-summary");
        QCOMPARE(TourTargets::find("reports-period"), nullptr);
        QVERIFY(!TourTargets::exists("reports-period"));
        QCOMPARE(TourTargets::find("reports-summary"), t);
        QCOMPARE(b->objectName(), QString("reports-summary"));
        // Attaching again under the same id renews its hooks, still one target.
        int taps = 0;
        // The first attach gave no hooks, so the tap below can succeed only if this second call
        // put its hooks on the existing target.
        TourTarget::attach(b, "reports-summary", {.onTap = [&] { ++taps; }});
        QCOMPARE(TourTargets::all("reports-summary").size(), 1);
        QVERIFY(TourTargets::tap("reports-summary"));
        QCOMPARE(taps, 1);
        // Attaching it under another id moves that one target: the old id no longer finds a
        // widget that is no longer named so.
        TourTarget* moved = TourTarget::attach(b, "reports-payments", {.onTap = [&] { taps += 10; }});
        // The same pointer comes back, so code that kept the target from an earlier attach still
        // holds the live one.
        QCOMPARE(moved, t);
        QCOMPARE(b->objectName(), QString("reports-payments"));
        QCOMPARE(TourTargets::find("reports-summary"), nullptr);
        QVERIFY(!TourTargets::exists("reports-summary"));
        // A target is a child object of its widget. A second child would mean that the old target
        // was left behind under its old id.
        QCOMPARE(b->findChildren<TourTarget*>().size(), 1);
        QVERIFY(TourTargets::tap("reports-payments"));
        // 1 from the earlier tap and 10 from the new hook. 12 would mean that the replaced hook
        // still ran as well.
        QCOMPARE(taps, 11);
    }

    // Runs after every test and row, also those that started no service and those that failed
    // halfway.
    void cleanup() { stopService(); }

    // The running main window: each screen's ids found by object name, fields written and read
    // back, taps run, flags read.
    void mainWindowTargets_data() {
        // 1280 is above the 1000 at which the test expects the desk layout, 390 is below it. The
        // two rows therefore take different branches further on.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("desk") << 1280 << 800;
        QTest::newRow("phone") << 390 << 844;
    }
    // One long walk through the shell in a fixed order. Each part leaves its page, filter or mode
    // again before the next begins, since the window and its state are kept from start to end.
    void mainWindowTargets() {
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        shell_screens::install();
        support::ShellWindow w(width, height);
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        // Waits until the number of requests to the stub stops growing, so the first loads are
        // over before any id is looked for.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        const bool desk = width >= 1000;
        // Gives a target up to 3 seconds to be shown and returns null if it was not. Screens fill
        // in over several turns of the event loop, so a single look could come too early.
        auto found = [&](const QString& id) -> TourTarget* {
            TourTarget* t = nullptr;
            support::spinUntil([&] { return (t = TourTargets::find(id)) != nullptr; }, 3000);
            return t;
        };
        // Returns the ids that failed, so a comparison with an empty list names the missing places
        // in its message. An id passes when its target is shown, its widget bears that name and it
        // has a rect. The waits add up: each missing id costs its full timeout.
        auto expect = [&](const QStringList& ids) {
            QStringList missing;
            for (const QString& id : ids) {
                TourTarget* t = found(id);
                if (!t || t->widget()->objectName() != id || !t->rect()) missing << id;
            }
            return missing;
        };
        // The deepest stack of pages among the window's navigators (a tap that opens a page).
        auto deepest = [&] {
            int d = w.root.depth();
            for (const Navigator* n : w.root.findChildren<Navigator*>()) d = std::max(d, n->depth());
            return d;
        };
        // Empties the nested navigators too. Popping the root alone would leave a page opened
        // inside a tab.
        auto backToFirst = [&] {
            w.root.popToFirst();
            for (Navigator* n : w.root.findChildren<Navigator*>()) n->popToFirst();
        };
        if (desk) {
            QCOMPARE(expect({TourKeys::menuSide, "kassa-shift"}), QStringList());
            QVERIFY(TourKeys::rectOf(TourKeys::rail));
            QVERIFY(TourKeys::rectOf(TourKeys::side));
        } else {
            QCOMPARE(expect({TourKeys::dock, "dock-home", "dock-kassa", "dock-stock", "dock-customers", "dock-menu"}), QStringList());
            QVERIFY(TourKeys::rectOf(TourKeys::dock));
        }
        QVERIFY(TourKeys::rectOf(TourKeys::content));

        // The kassa: its search field, the mode switch and its flags.
        Shell::goTab(AppTab::Kassa);
        QCOMPARE(expect({"kassa-search", "kassa-modes", "kassa-mode-sale", "kassa-mode-intake"}), QStringList());
        if (!desk) QCOMPARE(expect({"kassa-more"}), QStringList());
        // The desk's tabs always offer the history; the phone's switch only while it is the mode.
        if (desk) {
            QCOMPARE(expect({"kassa-mode-history"}), QStringList());
            QVERIFY(!TourTargets::isOn("kassa-mode-history"));
        }
        QCOMPARE(expect({"kassa-scan", "kassa-carts", "kassa-empty"}), QStringList());
        // Writes as the tour would and reads back through the same target, so both directions of
        // the field's hooks are covered.
        QVERIFY(TourTargets::write("kassa-search", "Non"));
        QCOMPARE(TourTargets::read("kassa-search"), QString("Non"));
        QVERIFY(TourTargets::isOn("kassa-mode-sale"));
        QVERIFY(!TourTargets::isOn("kassa-mode-intake"));
        QVERIFY(TourTargets::tap("kassa-mode-intake"));
        // The tap runs the switch, but the flag may follow later, so it is waited for instead of
        // read at once.
        QVERIFY(support::spinUntil([&] { return TourTargets::isOn("kassa-mode-intake"); }, 3000));
        QVERIFY(TourTargets::tap("kassa-mode-sale"));
        QVERIFY(support::spinUntil([&] { return TourTargets::isOn("kassa-mode-sale"); }, 3000));
        if (desk) {
            QVERIFY(TourTargets::tap("kassa-mode-history"));
            QVERIFY(support::spinUntil([&] { return TourTargets::isOn("kassa-mode-history"); }, 3000));
            QVERIFY(!TourTargets::isOn("kassa-mode-sale"));
            // Back to the sale mode, so both layouts leave this part in the same state.
            QVERIFY(TourTargets::tap("kassa-mode-sale"));
            QVERIFY(support::spinUntil([&] { return TourTargets::isOn("kassa-mode-sale"); }, 3000));
        }

        // Customers: the search, then the add page with its fields and its cancel.
        Shell::goTab(AppTab::Customers);
        QCOMPARE(expect({"customers-search", "customers-add", "customers-list-item"}), QStringList());
        QVERIFY(TourTargets::write("customers-search", "Rustam"));
        QCOMPARE(TourTargets::read("customers-search"), QString("Rustam"));
        // Cleared so that the search does not narrow the list whose first item is tapped below.
        TourTargets::write("customers-search", "");
        QVERIFY(TourTargets::tap("customers-add"));
        QCOMPARE(expect({"customers-add-form", "customers-add-name", "customers-add-phone", "customers-add-save"}), QStringList());
        QVERIFY(TourTargets::write("customers-add-name", "Malika opa"));
        // Through the field's own formatting, as if typed.
        QCOMPARE(TourTargets::read("customers-add-name"), QString("Malika Opa"));
        QVERIFY(TourTargets::write("customers-add-phone", "901234567"));
        QVERIFY(!TourTargets::read("customers-add-phone").isEmpty());
        // Cancel is tapped where the layout shows one. The popToFirst() after it leaves the add
        // page in either case.
        if (TourTargets::find("customers-add-cancel")) QVERIFY(TourTargets::tap("customers-add-cancel"));
        w.root.popToFirst();
        // The list's target: a tap chooses the first customer on the desk, opens it on the phone.
        QVERIFY(support::spinUntil([&] { return TourTargets::find("customers-list-item") != nullptr; }, 3000));
        // Emptied first, so a selection found after the tap can only come from the tap.
        CustomersState::selectedCustomerId().reset();
        // Taken before the tap: on the phone the proof is that the stack of pages became deeper
        // than this.
        const int before = deepest();
        QVERIFY(TourTargets::tap("customers-list-item"));
        if (desk) QVERIFY(CustomersState::selectedCustomerId().has_value());
        else QVERIFY(support::spinUntil([&] { return deepest() > before; }, 3000));
        backToFirst();

        // The add-debt page: its fields and save.
        async::detach(Shell::openAddDebt(w.shell), "add debt");
        QCOMPARE(expect({"debt-amount", "debt-name", "debt-phone", "debt-due", "debt-note", "debt-save"}), QStringList());
        QVERIFY(TourTargets::write("debt-amount", "150000"));
        // The amount field groups its digits, so what is read differs from what was written:
        // 150000 comes back as "150 000".
        QCOMPARE(TourTargets::read("debt-amount"), QString("150 000"));
        QVERIFY(TourTargets::write("debt-note", "Un va shakar"));
        QCOMPARE(TourTargets::read("debt-note"), QString("Un va shakar"));
        // Through the name field's own capitals, as if typed.
        QVERIFY(TourTargets::write("debt-name", "Rustam aka"));
        QCOMPARE(TourTargets::read("debt-name"), QString("Rustam Aka"));
        // The phone (with the country code) and the due date through their own masks; read back as digits.
        QVERIFY(TourTargets::write("debt-phone", "901234567"));
        // Nine digits go in and twelve come back, as the field puts 998 in front. Taking the
        // digits alone keeps the check free of the mask's spaces and signs.
        QCOMPARE(format::digits(TourTargets::read("debt-phone")), QString("998901234567"));
        QVERIFY(TourTargets::write("debt-due", "25.12.2026"));
        // Here the target's own read drops the dots, so the text is compared without
        // format::digits().
        QCOMPARE(TourTargets::read("debt-due"), QString("25122026"));
        // The text form: beside the manual one on the desk, behind the voice strip and the mode tabs on the phone.
        if (!desk) {
            // The same id serves the strip on the manual form and, after the tap, the tab on the
            // voice form. It is therefore expected on both sides of the tap.
            QCOMPARE(expect({"debt-mode-voice"}), QStringList());
            QVERIFY(TourTargets::tap("debt-mode-voice"));
            QCOMPARE(expect({"debt-mode", "debt-mode-manual", "debt-mode-voice"}), QStringList());
            QVERIFY(support::spinUntil([&] { return TourTargets::isOn("debt-mode-voice"); }, 3000));
            QVERIFY(!TourTargets::isOn("debt-mode-manual"));
        }
        QCOMPARE(expect({"debt-voice-text", "debt-mic"}), QStringList());
        QVERIFY(TourTargets::write("debt-voice-text", "Rustam aka 50 ming"));
        QCOMPARE(TourTargets::read("debt-voice-text"), QString("Rustam aka 50 ming"));
        TourTargets::write("debt-voice-text", "");
        if (!desk) {
            // Back to the manual form, which has no mode tabs of its own.
            QVERIFY(TourTargets::tap("debt-mode-manual"));
            QCOMPARE(expect({"debt-amount", "debt-mode-voice"}), QStringList());
        }
        w.root.popToFirst();
        // The page may also sit in a navigator inside the shell, which popping the root does not
        // touch.
        if (Navigator* inner = w.shell->findChild<Navigator*>()) inner->popToFirst();

        // Stock and the goods intake.
        Shell::goTab(AppTab::Stock);
        QCOMPARE(expect({"inv-search", "inv-scan", "inv-values", "inv-stocktake"}), QStringList());
        QVERIFY(TourTargets::write("inv-search", "Sut"));
        QCOMPARE(TourTargets::read("inv-search"), QString("Sut"));
        QCOMPARE(expect({"inv-list-item", "inv-filters"}), QStringList());
        // The scan button opens the code dialog, which the tour's user may leave.
        QVERIFY(TourTargets::tap("inv-scan"));
        QPushButton* cancelScan = nullptr;
        // The dialog may be a window of its own, so its button is looked for by object name under
        // every top-level widget, and taken only if visible.
        QVERIFY(support::spinUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = top->findChild<QPushButton*>("scanBarcodeCancel"); b && b->isVisible()) cancelScan = b;
            return cancelScan != nullptr;
        }, 3000));
        cancelScan->click();
        QVERIFY(support::spinUntil([&] { return !cancelScan || !cancelScan->isVisible(); }, 3000));
        // The filter is removed before leaving, as the window lives on.
        TourTargets::write("inv-search", "");
        // Opens the kassa tab straight in its intake mode, with no tap on the mode switch.
        Shell::openKassa(QStringLiteral("intake"));
        QCOMPARE(expect({"intake-name", "intake-name-ai", "intake-photo", "intake-barcode", "intake-qty", "intake-unit",
                         "intake-cost", "intake-sell", "intake-category", "intake-save"}),
                 QStringList());
        QVERIFY(TourTargets::write("intake-name", "Qatiq 0.5 l"));
        QCOMPARE(TourTargets::read("intake-name"), QString("Qatiq 0.5 l"));
        QVERIFY(TourTargets::write("intake-qty", "12"));
        QCOMPARE(TourTargets::read("intake-qty"), QString("12"));
        QVERIFY(TourTargets::write("intake-sell", "9000"));
        // Just a non-empty answer is asked for here, while the cost below is compared by its
        // digits, so neither check depends on how prices are grouped.
        QVERIFY(!TourTargets::read("intake-sell").isEmpty());
        QVERIFY(TourTargets::write("intake-cost", "7000"));
        QCOMPARE(format::digits(TourTargets::read("intake-cost")), QString("7000"));
        QVERIFY(TourTargets::write("intake-barcode", "4780001234567"));
        // A barcode must come back exactly as written: 13 digits with no grouping, unlike the
        // amounts.
        QCOMPARE(TourTargets::read("intake-barcode"), QString("4780001234567"));
        QVERIFY(TourTargets::write("intake-category", "Sut mahsulotlari"));
        QCOMPARE(TourTargets::read("intake-category"), QString("Sut mahsulotlari"));
        // A grocery keeps expiry dates: the field is there and takes a typed date.
        QCOMPARE(expect({"intake-expiry"}), QStringList());
        QVERIFY(TourTargets::write("intake-expiry", "31122027"));
        QCOMPARE(format::digits(TourTargets::read("intake-expiry")), QString("31122027"));
        // The summary comes once there is something to sum up.
        QCOMPARE(expect({"intake-summary"}), QStringList());

        // The quick-actions sheet is a target of its own, closed through the registry.
        nav::showQuickActions(w.shell);
        QVERIFY(support::spinUntil([&] { return TourTargets::find("quick-sheet") != nullptr; }, 3000));
        QVERIFY(TourTargets::closeRoute("quick-sheet"));
        // Asks exists(), not find(): a closing sheet stops being found while its panel is still
        // there, so this waits until the target itself is gone.
        QVERIFY(support::spinUntil([&] { return !TourTargets::exists("quick-sheet"); }, 3000));
        if (!desk) {
            Shell::goTab(AppTab::Menu);
            QCOMPARE(expect({"launcher-grid"}), QStringList());
        }
        // The messenger is a local of this test, so the shared key lets go of it before it is
        // destroyed.
        toast::messengerKey().detach();
    }

    // Regions are found by object name alone; no target is attached to them. The rect is given for
    // the region that has a size, and nothing for one that is empty or absent.
    void regions() {
        QWidget win;
        win.resize(1280, 800);
        auto* rail = new QWidget(&win);
        rail->setObjectName(TourKeys::rail);
        rail->setGeometry(0, 0, 76, 800);
        auto* empty = new QWidget(&win);
        empty->setObjectName(TourKeys::side);
        // Placed right beside the rail with width 0, like a collapsed panel. It exists and has a
        // height, but there is nothing to point at.
        empty->setGeometry(76, 0, 0, 800);
        win.show();
        QCOMPARE(TourKeys::rectOf(TourKeys::rail), std::optional<QRect>(QRect(0, 0, 76, 800)));
        QVERIFY(!TourKeys::rectOf(TourKeys::side));
        QVERIFY(!TourKeys::rectOf(TourKeys::content));
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstTourTargets)
#include "tst_tour_targets.moc"
