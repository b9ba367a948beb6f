/*
 * Checks page navigation, dialogs and bottom sheets by driving real widgets in a shown window and
 * reading back what each opener receives. A test opens something and keeps the returned task, then
 * closes it by a click, a key, a drag or a direct pop, and awaits the task for the answer. Opening
 * takes effect at once, so depth and widgets can be inspected before anything is awaited. The
 * current appearance and the navigator key are global, so the fixture sets both up again for every
 * test function and data row.
 */
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "ui/appearance.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// A window holding the root navigator over a first page; the platform asks
// for no motion, so pages and dialogs come and go at once.
struct NavFixture {
    // Members are destroyed in reverse order: the window goes first and takes the navigator with
    // it, and the temporary home goes last.
    support::TempHome home;
    std::shared_ptr<platform::FixedAppearance> platform;
    QWidget window;
    Navigator* nav;
    QWidget* first;

    // The appearance is installed before any widget exists, so the navigator is built with reduced
    // motion already in force. The first argument makes the platform light, the second asks for no
    // motion.
    NavFixture() : platform(std::make_shared<platform::FixedAppearance>(false, true)) {
        platform::setAppearance(platform);
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        l->addWidget(nav);
        first = new QWidget;
        first->setObjectName("home");
        nav->setFirst(first, "/");
        // The global key lets code without a navigator above its own widget still reach this one.
        toast::navigatorKey().attach(nav);
        window.resize(480, 800);
        window.show();
        // Qt gives keyboard focus only to widgets of the active window.
        QApplication::setActiveWindow(&window);
    }
    // The destructor body runs before the members go, so the global appearance is reset while the
    // window still exists.
    ~NavFixture() { platform::setAppearance(nullptr); }
    Route* top() const { return nav->top(); }
    QWidget* panel() const { return nav->top()->panel(); }
    // Searches only below the top route's widget, so a like-named widget on a covered page is not
    // found. The result is null when nothing matches, which tests also use to prove that a part is
    // absent.
    template <class T = QWidget>
    T* find(const QString& name) const {
        return nav->top()->widget()->findChild<T*>(name);
    }
    // Clicks near the top left corner of the route's widget. It counts as a barrier tap only while
    // the panel leaves that corner free, as a dialog or a short sheet does.
    void tapBarrier() const { QTest::mouseClick(nav->top()->widget(), Qt::LeftButton, {}, QPoint(4, 4)); }
};

// QtTest runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table for its namesake, which then runs once per row.
class TstSheets : public QObject {
    Q_OBJECT
private slots:
    void awaitingAPageResult();
    void popToFirstAnswersEveryOpenerWithNull();
    void darknessFlipClosesPages();
    void pagesBeneathAreHidden();
    void pageBeneathStaysUntilTheNewOneIsIn();
    void pageClosedWhileSlidingIn();
    void confirm_data();
    void confirm();
    void confirmWithoutNavigatorIsFalse();
    void prompt_data();
    void prompt();
    void sheetResult_data();
    void sheetResult();
    void sheetCloseHonoursWillPop();
    void sheetHandleAndHeader();
    void sheetHeightIsLimited();
    void textsArePlain();
};

// The popped value travels as a QVariant and is turned into the type named in pushFor: 7 arrives
// as optional 7, while a missing or unconvertible value arrives as nullopt.
void TstSheets::awaitingAPageResult() {
    NavFixture f;
    auto* page = new QWidget;
    auto task = f.nav->pushFor<int>(page, "/detail");
    QCOMPARE(f.nav->depth(), 2);
    QCOMPARE(f.nav->routeNames(), (QStringList{"/", "/detail"}));
    QCOMPARE(f.nav->routeOf(page), f.top());
    QVERIFY(f.nav->pop(7));
    QCOMPARE(support::await(std::move(task), 2000), std::optional<int>(7));

    // Popped without a value, or with a value of another kind: no result.
    auto none = f.nav->pushFor<int>(new QWidget, "/a");
    f.nav->pop();
    QCOMPARE(support::await(std::move(none), 2000), std::nullopt);
    auto other = f.nav->pushFor<int>(new QWidget, "/b");
    // QVariant has no conversion from a string list to int, so this stands for a value of the
    // wrong kind.
    f.nav->pop(QVariant::fromValue(QStringList{"x"}));
    QCOMPARE(support::await(std::move(other), 2000), std::nullopt);

    // The first page is never popped.
    QVERIFY(!f.nav->pop(1));
    QCOMPARE(f.nav->depth(), 1);
}

// Each way of opening has its own form of "no answer": an invalid QVariant from push, nullopt from
// pushFor, and false from a confirmation.
void TstSheets::popToFirstAnswersEveryOpenerWithNull() {
    NavFixture f;
    auto a = f.nav->push(new QWidget, "/a");
    auto b = f.nav->pushFor<QString>(new QWidget, "/b");
    auto ask = sheets::confirmDialog(f.first, "Delete?");
    // The first page, two pushed pages and the dialog: a modal counts as a route like the others.
    QCOMPARE(f.nav->depth(), 4);
    f.nav->popToFirst();
    QCOMPARE(f.nav->depth(), 1);
    QVERIFY(!support::await(std::move(a), 2000).isValid());
    QCOMPARE(support::await(std::move(b), 2000), std::nullopt);
    QCOMPARE(support::await(std::move(ask), 2000), false);
    QVERIFY(f.first->isVisible());
}

void TstSheets::darknessFlipClosesPages() {
    NavFixture f;
    Appearance::instance().start();
    // The key installs the hook, so the appearance reaches the root navigator.
    toast::navigatorKey().attach(f.nav);
    f.nav->pushRoute(new QWidget, "/settings");
    QCOMPARE(f.nav->depth(), 2);
    // The page closes because the effective appearance changes from dark to light, not merely
    // because a mode was set.
    Appearance::instance().setMode("light");
    QCOMPARE(f.nav->depth(), 1);
    // No flip, no pop.
    f.nav->pushRoute(new QWidget, "/settings");
    Appearance::instance().setMode("system");  // the platform is light too
    QCOMPARE(f.nav->depth(), 2);
}

void TstSheets::pagesBeneathAreHidden() {
    NavFixture f;
    auto* page = new QWidget;
    f.nav->pushRoute(page, "/p");
    QVERIFY(page->isVisible());
    QVERIFY(!f.first->isVisible());
    // The page fills the navigator completely, which is why the one beneath can be hidden without
    // leaving a gap.
    QCOMPARE(page->geometry(), f.nav->rect());
    // A dialog keeps the page beneath it in sight.
    f.nav->openModal(new QWidget, ModalOpts{"m", Qt::black, true, {}});
    QVERIFY(page->isVisible());
    // Two routes go in one call here, the dialog and the page, and the first page has to be shown
    // again although it was hidden before the dialog opened.
    f.nav->popToFirst();
    QVERIFY(f.first->isVisible());
}

void TstSheets::pageBeneathStaysUntilTheNewOneIsIn() {
    NavFixture f;
    // Motion has to be on before the push, or the page would be in place at once and there would
    // be no transition to observe.
    f.platform->setReduceMotion(false);
    auto* page = new QWidget;
    auto task = f.nav->push(page, "/p");
    // While the new page fades in, the first one is still drawn beneath it.
    QVERIFY(f.first->isVisible());
    QVERIFY(page->graphicsEffect());
    QVERIFY(support::spinUntil([&] { return !f.first->isVisible(); }, 3000));
    // The graphics effect belongs to the transition alone; once the page is in, it is drawn
    // without one.
    QVERIFY(!page->graphicsEffect());
    // Popping answers at once; the page fades out over the first one, then goes.
    QPointer<QWidget> gone(page);
    f.nav->pop(QString("done"));
    QCOMPARE(support::await(std::move(task), 2000), QVariant(QString("done")));
    QVERIFY(f.first->isVisible());
    // A QPointer turns null when its widget is destroyed, so this shows that the page outlives the
    // answer, and the wait below ends only at its deletion.
    QVERIFY(gone);
    QVERIFY(support::spinUntil([&] { return !gone; }, 3000));
}

void TstSheets::pageClosedWhileSlidingIn() {
    NavFixture f;
    f.platform->setReduceMotion(false);
    QPointer<QWidget> page(new QWidget);
    auto task = f.nav->push(page, "/p");
    // Long enough for the transition to have started, short enough for it not to have ended; the
    // effect check below confirms that it is still running.
    support::spinFor(80);
    QVERIFY(page->graphicsEffect());
    // Closed before it is in place: it fades out from there and goes, and the
    // first page is the one left showing.
    f.nav->pop(QString("early"));
    QCOMPARE(support::await(std::move(task), 2000), QVariant(QString("early")));
    QVERIFY(support::spinUntil([&] { return !page; }, 3000));
    // Leaves time for anything left over from the interrupted entry to fire. A late "new page is
    // in" step would hide the first page, and the checks below would catch it.
    support::spinFor(50);
    QCOMPARE(f.nav->depth(), 1);
    QVERIFY(f.first->isVisible());
    QVERIFY(!f.first->graphicsEffect());
}

// Only the confirming button gives true; every other way out has to count as a refusal.
void TstSheets::confirm_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("want");
    QTest::newRow("confirming button") << "ok" << true;
    QTest::newRow("cancel button") << "cancel" << false;
    QTest::newRow("barrier") << "barrier" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("closed from outside") << "popToFirst" << false;
}

void TstSheets::confirm() {
    QFETCH(QString, how);
    QFETCH(bool, want);
    NavFixture f;
    auto task = sheets::confirmDialog(f.first, "Delete the item?", {.message = "It cannot be undone"});
    QCOMPARE(f.top()->kind(), Route::Kind::Modal);
    QCOMPARE(f.find<QPushButton>("dialogOk")->text(), QString("OK"));
    QCOMPARE(f.find<QPushButton>("dialogCancel")->text(), i18n::t("cancel"));
    QCOMPARE(f.find<QLabel>("dialogMessage")->text(), QString("It cannot be undone"));
    if (how == "ok") f.find<QPushButton>("dialogOk")->click();
    if (how == "cancel") f.find<QPushButton>("dialogCancel")->click();
    if (how == "barrier") f.tapBarrier();
    // The key goes to the confirming button itself, so this also shows that Escape closes the
    // dialog from there without triggering the button.
    if (how == "escape") QTest::keyClick(f.find<QPushButton>("dialogOk"), Qt::Key_Escape);
    if (how == "popToFirst") f.nav->popToFirst();
    QCOMPARE(support::await(std::move(task), 2000), want);
    QCOMPARE(f.nav->depth(), 1);
}

void TstSheets::confirmWithoutNavigatorIsFalse() {
    NavFixture f;
    // The fixture attached the key, so it must be detached for the loose widget to have no
    // navigator at all. The call then answers false instead of leaving its caller waiting. The
    // second dialog still opens, because f.first sits inside the navigator.
    toast::navigatorKey().detach();
    QWidget loose;
    QCOMPARE(support::await(sheets::confirmDialog(&loose, "x"), 2000), false);
    // A danger confirmation is painted in the danger red and keeps its own label.
    auto t = sheets::confirmDialog(f.first, "Delete?", {.okText = "Delete", .danger = true});
    auto* ok = f.find<QPushButton>("dialogOk");
    QCOMPARE(ok->text(), QString("Delete"));
    // HexArgb writes the colour as #AARRGGBB, so the style sheet must contain the alpha digits
    // too.
    QVERIFY(ok->styleSheet().contains(theme::modeDanger.light().name(QColor::HexArgb)));
    f.nav->popToFirst();
    QCOMPARE(support::await(std::move(t), 2000), false);
}

// The optional keeps two outcomes apart: an empty text that was saved is an optional holding "",
// while a dialog left without saving gives nullopt, even if the text was edited.
void TstSheets::prompt_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");  // appended to the initial text
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::optional<QString>>("want");
    QTest::newRow("blanks kept") << "  Ali  " << "" << "save" << std::optional<QString>("  Ali  ");
    QTest::newRow("typed then saved") << "A" << "li " << "save" << std::optional<QString>("Ali ");
    QTest::newRow("enter submits") << "" << "12" << "enter" << std::optional<QString>("12");
    QTest::newRow("empty saved") << "" << "" << "save" << std::optional<QString>("");
    QTest::newRow("edited then cancelled") << "Ali" << "yev" << "cancel" << std::optional<QString>();
    QTest::newRow("barrier") << "Ali" << "x" << "barrier" << std::optional<QString>();
}

void TstSheets::prompt() {
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(std::optional<QString>, want);
    NavFixture f;
    auto task = sheets::promptDialog(f.first, "Name", "Rename", {.initial = initial,
                                                                 .keyboardType = sheets::KeyboardType::Phone});
    auto* field = f.find<QLineEdit>("promptField");
    QVERIFY(field);
    QCOMPARE(field->text(), initial);
    // The phone keyboard is only a hint to the input method. It does not filter keys, so the rows
    // that type letters still work.
    QCOMPARE(field->inputMethodHints(), Qt::InputMethodHints(Qt::ImhDialableCharactersOnly));
    QCOMPARE(f.find<QLabel>("promptLabel")->text(), QString("Name"));
    QCOMPARE(f.find<QLabel>("dialogTitle")->text(), QString("Rename"));
    QCOMPARE(f.find<QPushButton>("dialogOk")->text(), i18n::t("save"));
    // Moves the cursor to the end and drops any selection, so the typed keys are appended and do
    // not replace the initial text: "A" and "li " give "Ali ", with the trailing space kept.
    field->end(false);
    QTest::keyClicks(field, typed);
    if (how == "save") f.find<QPushButton>("dialogOk")->click();
    if (how == "enter") QTest::keyClick(field, Qt::Key_Return);
    if (how == "cancel") f.find<QPushButton>("dialogCancel")->click();
    if (how == "barrier") f.tapBarrier();
    QCOMPARE(support::await(std::move(task), 2000), want);
}

void TstSheets::sheetResult_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::optional<int>>("want");
    QTest::newRow("content closes with a value") << "content" << std::optional<int>(5);
    QTest::newRow("close button") << "close" << std::optional<int>();
    QTest::newRow("barrier") << "barrier" << std::optional<int>();
    QTest::newRow("dragged down") << "drag" << std::optional<int>();
}

void TstSheets::sheetResult() {
    QFETCH(QString, how);
    QFETCH(std::optional<int>, want);
    NavFixture f;
    // The builder receives the sheet and returns its content. The content closes the sheet by
    // finding the navigator from that widget and popping a value, which becomes the task's result.
    // The button is also the connection's context, so the lambda goes when the button does.
    auto task = sheets::showSheet<int>(
        f.first,
        [](QWidget* sheet) {
            auto* b = new QPushButton("Five");
            b->setObjectName("pick");
            QObject::connect(b, &QPushButton::clicked, b, [sheet] { Navigator::of(sheet)->pop(5); });
            return b;
        },
        {.title = "Pick"});
    QCOMPARE(f.panel()->objectName(), QString("sheet"));
    if (how == "content") f.find<QPushButton>("pick")->click();
    if (how == "close") f.find<QAbstractButton>("sheetClose")->click();
    if (how == "barrier") f.tapBarrier();
    if (how == "drag") {
        QWidget* handle = f.find("sheetHandle");
        // Positions are relative to the handle, so this is a pull of 290 pixels down. No move is
        // sent in between: the release position alone must be enough to close the sheet.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(20, 300));
    }
    QCOMPARE(support::await(std::move(task), 2000), want);
    QCOMPARE(f.nav->depth(), 1);
}

void TstSheets::sheetCloseHonoursWillPop() {
    NavFixture f;
    bool allow = false;
    auto task = sheets::showSheet<QString>(f.first, [&](QWidget* sheet) {
        // The sheet already belongs to its route when the builder runs, so the guard can be set
        // from inside it. It captures allow by reference and is asked again at each attempt to
        // close.
        Navigator::of(sheet)->routeOf(sheet)->setWillPop([&] { return allow; });
        return new QLineEdit;
    }, {.title = "Edit"});
    auto* close = f.find<QAbstractButton>("sheetClose");
    close->click();
    // A refused close changes nothing: the sheet stays on the stack and its task stays pending, to
    // be answered by the second click.
    QCOMPARE(f.nav->depth(), 2);
    allow = true;
    close->click();
    QCOMPARE(support::await(std::move(task), 2000), std::nullopt);
}

void TstSheets::sheetHandleAndHeader() {
    NavFixture f;
    const auto noContent = [](QWidget*) { return new QWidget; };
    // Without an animated handle: the theme's handle; with a title: the close button.
    auto a = sheets::showSheet(f.first, noContent, {.title = "T", .subtitle = "S"});
    QVERIFY(f.find("sheetHandle"));
    QVERIFY(!f.find("sheetHandleAnim"));
    QVERIFY(f.find("sheetClose"));
    QCOMPARE(f.find<QLabel>("sheetSubtitle")->text(), QString("S"));
    // The first sheet is closed and awaited before the second opens, so only one is on the stack
    // at a time.
    f.nav->pop();
    support::await(std::move(a), 2000);

    const KfSpec spec = Kfs::opacityPulse("handle", std::chrono::milliseconds(1600), 0.4);
    auto b = sheets::showSheet(f.first, noContent, {.subtitle = "Only", .handleAnim = spec});
    QVERIFY(f.find("sheetHandleAnim"));
    QVERIFY(!f.find("sheetHandle"));
    auto* kf = f.find<Kf>("sheetHandleKf");
    QVERIFY(kf);
    QCOMPARE(kf->loop()->period(), std::chrono::milliseconds(1600));
    // The loop is enabled although the fixture's platform asks for reduced motion.
    QVERIFY(kf->loop()->enabled());
    // The subtitle alone: its own padding and no close button.
    QVERIFY(!f.find("sheetClose"));
    QVERIFY(!f.find("sheetTitle"));
    auto* sub = f.find<QLabel>("sheetSubtitle");
    QCOMPARE(sub->contentsMargins(), QMargins(16, 0, 16, 8));
    f.nav->pop();
    support::await(std::move(b), 2000);
}

void TstSheets::sheetHeightIsLimited() {
    NavFixture f;
    auto task = sheets::showSheet(f.first, [](QWidget*) {
        auto* w = new QWidget;
        // Far taller than the 800 pixel window, so the limit has to apply.
        w->setMinimumHeight(2000);
        return w;
    });
    // The panel gets its final geometry through layout events, which must be processed before it
    // is measured.
    QApplication::processEvents();
    const QRect g = f.panel()->geometry();
    QCOMPARE(g.height(), sheets::maxSheetHeight(f.nav->size()));
    // QRect::bottom() is top + height - 1, so a sheet flush with the lower edge of an 800 pixel
    // navigator ends at 799.
    QCOMPARE(g.bottom(), f.nav->height() - 1);
    QVERIFY(g.width() <= 640);
    auto* scroll = f.find<QScrollArea>("sheetScroll");
    // A scroll range above zero shows that the content kept its height and scrolls instead of
    // being squeezed into the panel.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    f.nav->pop();
    support::await(std::move(task), 2000);

    // A short sheet takes only what it needs.
    auto small = sheets::showSheet(f.first, [](QWidget*) { return new QLabel("x"); });
    QApplication::processEvents();
    QVERIFY(f.panel()->height() < sheets::maxSheetHeight(f.nav->size()));
    f.nav->pop();
    support::await(std::move(small), 2000);
}

// A QLabel guesses the format by default and would render these tags as markup. Since text()
// returns the raw string in either case, the format check is what proves that the tags are shown
// literally.
void TstSheets::textsArePlain() {
    NavFixture f;
    auto task = sheets::confirmDialog(f.first, "<b>Ali</b>", {.message = "<i>m</i>"});
    QCOMPARE(f.find<QLabel>("dialogTitle")->textFormat(), Qt::PlainText);
    QCOMPARE(f.find<QLabel>("dialogTitle")->text(), QString("<b>Ali</b>"));
    QCOMPARE(f.find<QLabel>("dialogMessage")->textFormat(), Qt::PlainText);
    f.nav->pop();
    support::await(std::move(task), 2000);
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TstSheets)
#include "tst_sheets.moc"
