// The tour overlay: where its hole, card and caret go for tables of window
// sizes and targets (every branch of the desk and phone rules), how it takes
// the keys and the clicks, what its card says at each place of a run, and the
// whole thing in the running app from the settings hub's learn row.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_mocks.h"
#include "screens/onboarding/onb_state.h"
#include "screens/onboarding/onb_tour.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QtTest>

#include <map>

// Checks the onboarding tour at three levels. Table-driven tests pass plain rectangles to the
// placement functions and compare the resulting numbers. The overlay tests run two small chapters
// over a fake app whose pages follow the shared Shell tab, with a manual clock that settle() moves
// until the runner is idle. One test drives the real shell against the demo service on the real
// clock. The last tests look at the illustration widgets alone. Onb and Shell are singletons, so
// cleanup() has to reset the tour before the next test starts from a known state.
Q_DECLARE_METATYPE(std::optional<TourSide>)
Q_DECLARE_METATYPE(onb_tour::CaretBob)

namespace {

using onb_tour::CaretBob;

// One placeholder page per tab whose elements show at once; the page follows the shell's tab.
struct TourFakeApp : QWidget {
    // Parented to this widget, so Qt deletes the pages with it. A shell tab without an entry here
    // leaves every page hidden.
    std::map<AppTab, QWidget*> pages;
    std::map<QString, QWidget*> items;
    // Counts clicks that got through to the app below the overlay. Reading an id that was never
    // clicked creates it with 0, so a test can compare with 0 directly.
    std::map<QString, int> clicks;

    TourFakeApp() {
        for (AppTab t : {AppTab::Home, AppTab::Customers, AppTab::Stock, AppTab::Kassa}) pages[t] = new QWidget(this);
        // Passing this as the context object ends the connection when the fake app is destroyed.
        // The Shell singleton outlives it, and a later tab change would otherwise call into a
        // deleted widget.
        connect(&Shell::instance(), &Shell::changed, this, [this] { showTab(); });
        // The signal reports changes only, so the page of the current tab has to be shown once by
        // hand.
        showTab();
    }
    // Every page is stretched over the whole fake app, including the hidden ones, so an item's
    // offset within its page equals its offset within the app whichever tab is showing.
    void resizeEvent(QResizeEvent*) override {
        for (auto& [t, p] : pages) p->setGeometry(rect());
    }
    void showTab() {
        for (auto& [t, p] : pages) p->setVisible(t == Shell::instance().tab);
    }
    // A clickable element at a fixed place, counting the clicks that reach it.
    QWidget* item(AppTab tab, const QString& id, QRect at) {
        // The position is relative to the tab's page. The tab must be one of the four created in
        // the constructor, because pages[tab] would otherwise add a null parent and turn the
        // button into a window of its own.
        auto* b = new QPushButton(id, pages[tab]);
        b->setGeometry(at);
        // Qt does not show a child that is added to an already visible parent. On a hidden page
        // the call still matters: the button then appears together with its page.
        b->show();
        connect(b, &QPushButton::clicked, this, [this, id] { ++clicks[id]; });
        // Registers the button under the id that a step lists in its targets, which links "home-a"
        // here with step h1 in startTour().
        TourTarget::attach(b, id);
        items[id] = b;
        return b;
    }
};

// Every step gets the same title and body, so tests tell entries apart by id through shown() and
// not by their text. The mock is optional and decides whether the card carries an illustration.
TourStep tourStep(const char* id, QStringList targets, std::optional<TourMock> mock = std::nullopt) {
    return TourStep{.id = id, .targets = std::move(targets), .title = "tourBack", .body = "tourNext", .mock = mock};
}

// The route ignores its context and always leads to the given tab, which is what makes the fake
// app switch pages when the tour enters another chapter.
TourChapter tourChapter(const char* id, AppTab tab, QList<TourStep> steps) {
    TourChapter c{.id = id, .glyph = "home", .titleKey = "tourMockCap", .introKey = "tourSkip"};
    c.route = [tab](const TourCtx&) { return TourRoute{.tab = tab}; };
    c.steps = std::move(steps);
    return c;
}

// Keys pressed that reached the layer (passed on by the overlay).
struct KeySpy : QObject {
    // Qt offers an ignored key press to the parent widget next. A key recorded here was therefore
    // not accepted by the overlay, while a missing one was swallowed. The filter returns false so
    // that watching does not change the delivery.
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(e)->key();
        return false;
    }
};

} // namespace

// Holds the window under test and the helpers that drive it. Most tests follow one pattern:
// startTour(), some Onb::next() or press() calls, each followed by settle(), then checks on
// shown() and on the card's children. The runner's waits pass in manual time, while widget layout
// and network replies still need the real event loop, hence the QTRY and spinUntil checks beside
// settle().
class TstOnbTour : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;
    // The top-level window of a test. cleanup() destroys it first and then only clears app, so app
    // must not be used once the layer is gone. In learnRowRunsTheTour app stays null, because a
    // Navigator takes its place.
    std::unique_ptr<OnbLayer> layer;
    TourFakeApp* app = nullptr;

    static Onb& onb() { return Onb::instance(); }
    // Moves the runner's clock until it has shown an entry.
    static inline bool realClock = false;
    // Returns true as soon as the tour is idle with a ready entry, and also when the tour has
    // ended, so callers can use it after Escape or a skip. False means the time ran out.
    static bool settle(int maxMs = 30000) {
        // With the real clock maxMs is ignored and the limit is 20 seconds, since screens that
        // load from the service cannot be hurried by moving a clock.
        if (realClock)
            return support::spinUntil([] { return onb().phase != OnbPhase::Tour || (!onb().busy && Onb::_ready()); }, 20000);
        // Moves in steps of 10 ms and looks at the state before each one, so it stops at the first
        // idle moment and does not overshoot into later waits. With the default limit that is up
        // to 3001 looks.
        for (int t = 0; t <= maxMs; t += 10) {
            if (onb().phase != OnbPhase::Tour) return true;
            if (!onb().busy && Onb::_ready()) return true;
            clock_::advance(10);
        }
        return false;
    }
    // Names the current entry in a form tests can compare: "h1" for a step, "#home" for the header
    // of chapter home, which has no step, and "-" when there is no entry at all.
    static QString shown() {
        const Onb::Entry* e = Onb::_entry();
        if (!e) return QStringLiteral("-");
        return e->step ? e->step->id : "#" + onb().chapters[e->chapterIndex].id;
    }
    OnbTour* tour() const { return layer->tour(); }
    // Two chapters on two tabs over the fake app, in a window of that size.
    void startTour(QSize window, int at = 0) {
        // The window is sized and exposed before the tour starts, and the items exist before it
        // too, because the runner looks for its targets and the overlay measures them. The
        // function returns void since QVERIFY leaves it with a bare return.
        app = new TourFakeApp;
        layer = std::make_unique<OnbLayer>(app);
        layer->resize(window);
        layer->show();
        QVERIFY(QTest::qWaitForWindowExposed(layer.get()));
        // The places suit both window sizes the tests use. In 1280 by 800 the centre of home-a is
        // at 140, in the upper half, and that of home-b at 660, in the lower half, so the cards
        // fall on opposite sides of their targets.
        app->item(AppTab::Home, "home-a", {100, 120, 160, 40});
        app->item(AppTab::Home, "home-b", {100, 640, 160, 40});
        app->item(AppTab::Stock, "stock-a", {40, 300, 200, 60});
        // These chapters give five entries in order: #home, h1, h2, #inventory, s1. The rows of
        // cardTexts count on that order, and h2 is the one step with an illustration. Adding a
        // step here shifts those counts.
        onb().chapters = {tourChapter("home", AppTab::Home, {tourStep("h1", {"home-a"}), tourStep("h2", {"home-b"}, TourMock::Cart)}),
                          tourChapter("inventory", AppTab::Stock, {tourStep("s1", {"stock-a"})})};
        // The phone or desk form is set by hand with the 1000 px limit: 1280 gives the desk card
        // and 390 the phone card. It has to be set before Onb::startTour() so that the first card
        // already has the right form.
        onb().desk = window.width() >= 1000;
        onb().recordKey = QStringLiteral("velkor.tourDone.v1:1:0");
        // The argument is a chapter index, so 1 opens on the header of the second chapter.
        Onb::startTour(at);
        QVERIFY(tour());
        QVERIFY(settle());
        QTRY_VERIFY(tour()->card()->isVisible());
    }
    // Builds the event itself because the repeat flag of a held key has to be set. It goes to the
    // focused widget, as a real key would, or to the overlay when nothing has the focus. The tour
    // is settled afterwards, so a caller can check the result at once.
    void press(int key, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : tour(), &e);
        QVERIFY(settle());
    }
    template <class W>
    W* shownChild(const char* name) const {
        // Passes over children that carry the name but are hidden, and returns null when none is
        // showing. Tests use the null to assert that a control is absent from the current card.
        for (W* w : tour()->findChildren<W*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(tour())) return w;
        return nullptr;
    }
    // Clicks the middle of a button of the card, once its layout has given it a size.
    bool click(const char* name) {
        auto* b = shownChild<QWidget>(name);
        if (!b) return false;
        // An OnbButton is clicked on its inner face, which is the part that reports tapEnabled().
        // Controls without such a face, such as the close, are clicked directly.
        QWidget* face = b->findChild<OnbButtonFace*>() ? static_cast<QWidget*>(b->findChild<OnbButtonFace*>()) : b;
        // A click on a widget that has no size yet would miss, so the helper waits for the layout
        // and returns false if it never comes.
        if (!support::spinUntil([face] { return face->height() > 0 && face->width() > 0; })) return false;
        QTest::mouseClick(face, Qt::LeftButton, {}, face->rect().center());
        return true;
    }

private slots:
    void init() {
        // Runs before every test and every table row, so each starts with a fresh service, a
        // canned answer for the onboarding result and a manual clock.
        QVERIFY(startHomeAndService());
        stub->onJson("POST", "/me/onboarding", {{"ok", true}});
        clock = std::make_unique<support::ManualClock>();
    }
    void cleanup() {
        realClock = false;
        // The tour is reset while the layer still exists, and only then are the widgets destroyed.
        // Both steps also work when a test has already ended its tour or released its layer.
        Onb::resetState();
        layer.reset();
        app = nullptr;
        clock.reset();
        // A result may still be on its way when a test ends. The service is stopped only after the
        // count of running sends has dropped to 0, so that no request is left without its server
        // and none leaks into the next test.
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        stopService();
    }

    // --- the pure placement ------------------------------------------------------

    void spotAndHole_data() {
        // The window is 400 by 300 in each row, which limits the spot to 2..398 across and 2..298
        // down. For the target at 380, 280 the grown edges are 374 and 436; the right one is cut
        // to 398, leaving a width of 24. The radius is the shorter side divided by 2.4, held
        // between 10 and 28.
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QRectF>("spot");
        QTest::addColumn<double>("radius");
        QTest::newRow("grown by 6") << QRect(100, 100, 40, 40) << QRectF(94, 94, 52, 52) << 52 / 2.4;
        QTest::newRow("kept 2 inside the top left") << QRect(0, 0, 50, 20) << QRectF(2, 2, 54, 24) << 10.0;
        QTest::newRow("kept 2 inside the bottom right") << QRect(380, 280, 50, 50) << QRectF(374, 274, 24, 24) << 10.0;
        QTest::newRow("large: radius at most 28") << QRect(100, 50, 200, 200) << QRectF(94, 44, 212, 212) << 28.0;
        QTest::newRow("thin: radius at least 10") << QRect(100, 100, 200, 2) << QRectF(94, 94, 212, 14) << 10.0;
        // Growing gives a top of 894, and both top and bottom are pulled to 298. The spot stays
        // present with height 0, which differs from having no target at all.
        QTest::newRow("scrolled out below: flat on the bottom edge") << QRect(100, 900, 50, 40) << QRectF(94, 298, 62, 0) << 10.0;
        QTest::newRow("scrolled out above: flat on the top edge") << QRect(100, -200, 50, 40) << QRectF(94, 2, 62, 0) << 10.0;
        QTest::newRow("out to the right") << QRect(500, 100, 50, 40) << QRectF(398, 94, 0, 52) << 10.0;
    }
    void spotAndHole() {
        QFETCH(QRect, target);
        QFETCH(QRectF, spot);
        QFETCH(double, radius);
        const auto s = onb_tour::spot(target, QSizeF(400, 300));
        QVERIFY(s);
        QCOMPARE(*s, spot);
        QVERIFY(qAbs(onb_tour::holeRadius(s) - radius) < 1e-9);
        // Without a target there is no spot, and the radius falls back to 14 instead of the lower
        // bound of 10.
        QVERIFY(!onb_tour::spot(std::nullopt, QSizeF(400, 300)));
        QCOMPARE(onb_tour::holeRadius(std::nullopt), 14.0);
    }

    void fitAndEstimate_data() {
        // The height is the smaller of the content and the limit, where the limit counts as at
        // least 160. Content 300 with limit 100 gives 160, while content 120 with the same limit
        // stays 120, so the floor never stretches a short card.
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("height");
        QTest::newRow("content fits") << 300.0 << 500.0 << 300.0;
        QTest::newRow("taller than the limit: scrolls") << 600.0 << 400.0 << 400.0;
        QTest::newRow("tiny limit: at least 160") << 300.0 << 100.0 << 160.0;
        QTest::newRow("short content under a tiny limit") << 120.0 << 100.0 << 120.0;
        QTest::newRow("negative limit") << 500.0 << -40.0 << 160.0;
    }
    void fitAndEstimate() {
        QFETCH(double, content);
        QFETCH(double, limit);
        QFETCH(double, height);
        QCOMPARE(onb_tour::fitHeight(content, limit), height);
        // The first flag selects the desk card and the second an illustration. The desk adds 20
        // and an illustration 130, so 250 becomes 270, 380 or 400. The placement tests pass these
        // estimates in place of a measured height.
        QCOMPARE(onb_tour::estHeight(true, false), 270.0);
        QCOMPARE(onb_tour::estHeight(false, false), 250.0);
        QCOMPARE(onb_tour::estHeight(true, true), 400.0);
        QCOMPARE(onb_tour::estHeight(false, true), 380.0);
    }

    void deskPlacement_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("target");  // null: no target
        // QtTest can store this optional in a table column only because it is declared as a
        // metatype at the top; the same goes for CaretBob below.
        QTest::addColumn<std::optional<TourSide>>("preferred");
        QTest::addColumn<QRect>("content");  // null: none laid out
        QTest::addColumn<std::optional<TourSide>>("side");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");        // -1: anchored by its bottom
        QTest::addColumn<double>("bottomGap");  // -1: anchored by its top
        QTest::addColumn<double>("limit");
        QTest::addColumn<CaretBob>("bob");
        QTest::addColumn<QPointF>("caret");
        const std::optional<TourSide> none;
        const QSize big(1280, 800);
        // The spot is 94..306 across and 94..606 down. The card starts 20 to its right at 326 and
        // is centred on 350 with the estimate of 270, so its top is 215. The limit is 800 - 215 -
        // 16 = 569. The 416 px a side needs are the width 380 plus the gap 20 and the margin 16.
        QTest::newRow("tall target: right when 416 free")
            << big << QRect(100, 100, 200, 500) << none << QRect() << std::optional(TourSide::Right) << 326.0 << 215.0
            << -1.0 << 569.0 << CaretBob::Horizontal << QPointF(318, 335);
        QTest::newRow("tall target: left when only the left is free")
            << big << QRect(900, 100, 200, 500) << none << QRect() << std::optional(TourSide::Left) << 494.0 << 215.0
            << -1.0 << 569.0 << CaretBob::Horizontal << QPointF(866, 335);
        // The spot runs from 294 to 706 in a window of 1000, which leaves 294 on both sides, less
        // than 416. The card goes 20 under the spot's bottom of 556, and 800 - 576 - 16 leaves a
        // limit of 208.
        QTest::newRow("tall target, no side free: below")
            << QSize(1000, 800) << QRect(300, 50, 400, 500) << none << QRect() << std::optional(TourSide::Bottom) << 310.0
            << 576.0 << -1.0 << 208.0 << CaretBob::Vertical << QPointF(492, 568);
        // A card above is anchored by its bottom, so it can grow upwards without covering the
        // target. The spot's top is 594, giving a gap of 800 - 594 + 20 = 226. The limit of 510 is
        // 594 less the gap of 20 and 64 kept free at the top of the window.
        QTest::newRow("low centre: above")
            << big << QRect(500, 600, 100, 40) << none << QRect() << std::optional(TourSide::Top) << 360.0 << -1.0
            << 226.0 << 510.0 << CaretBob::Vertical << QPointF(542, 566);
        QTest::newRow("high centre: below")
            << big << QRect(600, 100, 80, 40) << none << QRect() << std::optional(TourSide::Bottom) << 450.0 << 166.0
            << -1.0 << 618.0 << CaretBob::Vertical << QPointF(632, 158);
        // Above the spot there are 144 - 20 - 64 = 60 px and below it 800 - 196 - 20 - 16 = 568,
        // so the wish for the top is overruled.
        QTest::newRow("top asked, no room above, more below: below")
            << big << QRect(500, 150, 100, 40) << std::optional(TourSide::Top) << QRect()
            << std::optional(TourSide::Bottom) << 360.0 << 216.0 << -1.0 << 568.0 << CaretBob::Vertical << QPointF(542, 208);
        QTest::newRow("bottom asked, no room below, more above: above")
            << big << QRect(500, 650, 100, 40) << std::optional(TourSide::Bottom) << QRect()
            << std::optional(TourSide::Top) << 360.0 << -1.0 << 176.0 << 560.0 << CaretBob::Vertical << QPointF(542, 616);
        // Below the spot remain 500 - 356 - 20 - 16 = 108 px, under 80 % of the estimate, which is
        // 216. The right side has 974 px free, so the card moves there.
        QTest::newRow("room under 80 %: beside, on the right")
            << QSize(1280, 500) << QRect(100, 150, 200, 200) << std::optional(TourSide::Bottom) << QRect()
            << std::optional(TourSide::Right) << 326.0 << 115.0 << -1.0 << 369.0 << CaretBob::Horizontal << QPointF(318, 235);
        // The same 108 px remain below, but each side has only 244 px. The card keeps the side
        // that was asked for, and its content has to scroll.
        QTest::newRow("room under 80 %, no side free: stays, scrolling")
            << QSize(700, 500) << QRect(250, 150, 200, 200) << std::optional(TourSide::Bottom) << QRect()
            << std::optional(TourSide::Bottom) << 160.0 << 376.0 << -1.0 << 108.0 << CaretBob::Vertical << QPointF(342, 368);
        QTest::newRow("right asked without room: left")
            << big << QRect(1000, 300, 200, 60) << std::optional(TourSide::Right) << QRect()
            << std::optional(TourSide::Left) << 594.0 << 195.0 << -1.0 << 589.0 << CaretBob::Horizontal << QPointF(966, 315);
        QTest::newRow("left asked without room: right")
            << big << QRect(30, 300, 100, 60) << std::optional(TourSide::Left) << QRect()
            << std::optional(TourSide::Right) << 156.0 << 195.0 << -1.0 << 589.0 << CaretBob::Horizontal << QPointF(148, 315);
        QTest::newRow("left asked, no side free: below")
            << QSize(700, 800) << QRect(250, 100, 200, 60) << std::optional(TourSide::Left) << QRect()
            << std::optional(TourSide::Bottom) << 160.0 << 186.0 << -1.0 << 598.0 << CaretBob::Vertical << QPointF(342, 178);
        // The card is centred on the content area and not on the window: the middle is 790, 430,
        // and taking off half the width and a fixed 150 gives 600, 280. No target means no side
        // and no caret.
        QTest::newRow("no target: over the content area")
            << big << QRect() << none << QRect(300, 60, 980, 740) << none << 600.0 << 280.0 << -1.0 << 504.0
            << CaretBob::None << QPointF();
        QTest::newRow("no target, no content area: over the window")
            << big << QRect() << none << QRect() << none << 450.0 << 250.0 << -1.0 << 534.0 << CaretBob::None << QPointF();
        QTest::newRow("no target, short window: top at least 76")
            << QSize(1280, 300) << QRect() << none << QRect() << none << 450.0 << 76.0 << -1.0 << 208.0 << CaretBob::None
            << QPointF();
    }
    void deskPlacement() {
        QFETCH(QSize, window);
        QFETCH(QRect, target);
        QFETCH(std::optional<TourSide>, preferred);
        QFETCH(QRect, content);
        QFETCH(std::optional<TourSide>, side);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, bottomGap);
        QFETCH(double, limit);
        QFETCH(CaretBob, bob);
        QFETCH(QPointF, caret);
        // A null rectangle in the table stands for an absent target or content area, so it is
        // turned into an empty optional before the call.
        const auto spot = onb_tour::spot(target.isNull() ? std::nullopt : std::optional(target), window);
        const auto p = onb_tour::deskPlace(window, spot, preferred, onb_tour::estHeight(true, false),
                                           content.isNull() ? std::nullopt : std::optional(content));
        QCOMPARE(p.side, side);
        QCOMPARE(p.width, 380.0);
        QCOMPARE(p.left, left);
        // Exactly one of top and bottomGap is expected in each row. The other column holds -1,
        // which value_or() produces for an empty optional.
        QCOMPARE(p.top.value_or(-1), top);
        QCOMPARE(p.bottomGap.value_or(-1), bottomGap);
        QCOMPARE(p.limit, limit);
        QCOMPARE(p.bob, bob);
        if (bob != CaretBob::None) QCOMPARE(p.caret, caret);
    }

    void phonePlacement_data() {
        QTest::addColumn<QRect>("target");
        QTest::addColumn<std::optional<TourSide>>("preferred");
        QTest::addColumn<double>("safeBottom");
        QTest::addColumn<bool>("mock");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottomGap");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QPointF>("caret");  // null: no caret
        const std::optional<TourSide> none;
        QTest::newRow("no target: docked, up to 70 %") << QRect() << none << 0.0 << false << true << -1.0 << 16.0
                                                        << 0.7 * 844 << QPointF();
        // The safe area of 34 is added to the margin of 16, which lifts the card to 50. The limit
        // of 70 % of the window height does not change.
        QTest::newRow("no target, safe area kept") << QRect() << none << 34.0 << false << true << -1.0 << 50.0 << 0.7 * 844
                                                   << QPointF();
        // The phone's gap to the target is 16. The spot starts at 594, so the bottom gap is 844 -
        // 594 + 16 = 266, and the limit is 594 - 16 - 8 = 570.
        QTest::newRow("low target: above") << QRect(20, 600, 350, 60) << none << 0.0 << false << false << -1.0 << 266.0
                                           << 570.0 << QPointF(187, 568);
        QTest::newRow("high target: below") << QRect(20, 100, 350, 60) << none << 0.0 << false << false << 182.0 << -1.0
                                            << 654.0 << QPointF(187, 176);
        QTest::newRow("top asked, no room above: below")
            << QRect(20, 100, 350, 60) << std::optional(TourSide::Top) << 0.0 << false << false << 182.0 << -1.0 << 654.0
            << QPointF(187, 176);
        QTest::newRow("side asked counts as none") << QRect(20, 600, 350, 60) << std::optional(TourSide::Right) << 0.0
                                                   << false << false << -1.0 << 266.0 << 570.0 << QPointF(187, 568);
        // The spot is 2..36 across with its centre at 19. The caret's centre may not come closer
        // than 28 to the card's edge at 16, so it is moved to 44, and its left edge is 8 less, at
        // 36.
        QTest::newRow("caret kept 28 inside the card") << QRect(0, 100, 30, 30) << none << 0.0 << false << false << 152.0
                                                       << -1.0 << 684.0 << QPointF(36, 146);
        QTest::newRow("little room either side: docked, up to 60 %")
            << QRect(20, 200, 350, 450) << none << 0.0 << false << true << -1.0 << 16.0 << 0.6 * 844 << QPointF();
        // The spot covers 294..526, which leaves 270 px above and 294 below. The estimate is 380
        // with an illustration and 250 without, so this row docks while the next one finds its
        // place below.
        QTest::newRow("an illustration needs more room: docked")
            << QRect(20, 300, 350, 220) << none << 0.0 << true << true << -1.0 << 16.0 << 0.6 * 844 << QPointF();
        QTest::newRow("the same room without one: below")
            << QRect(20, 300, 350, 220) << none << 0.0 << false << false << 542.0 << -1.0 << 294.0 << QPointF(187, 536);
    }
    void phonePlacement() {
        QFETCH(QRect, target);
        QFETCH(std::optional<TourSide>, preferred);
        QFETCH(double, safeBottom);
        QFETCH(bool, mock);
        QFETCH(bool, docked);
        QFETCH(double, top);
        QFETCH(double, bottomGap);
        QFETCH(double, limit);
        QFETCH(QPointF, caret);
        const QSizeF window(390, 844);
        const auto spot = onb_tour::spot(target.isNull() ? std::nullopt : std::optional(target), window);
        const auto p = onb_tour::phonePlace(window, spot, preferred, onb_tour::estHeight(false, mock), {0, safeBottom});
        QCOMPARE(p.left, 16.0);
        QCOMPARE(p.width, 358.0);
        QCOMPARE(p.docked, docked);
        QCOMPARE(p.top.value_or(-1), top);
        QCOMPARE(p.bottomGap.value_or(-1), bottomGap);
        // Compared with a small tolerance because limits such as 0.7 * 844 are not exact in
        // binary. The message shows the actual number.
        QVERIFY2(qAbs(p.limit - limit) < 1e-9, qPrintable(QString::number(p.limit)));
        QCOMPARE(p.bob == CaretBob::None, caret.isNull());
        if (!caret.isNull()) QCOMPARE(p.caret, caret);
        // A wide window keeps the phone card at most 480 wide, centred.
        const auto wide = onb_tour::phonePlace(QSizeF(900, 844), std::nullopt, none(), 250, {});
        QCOMPARE(wide.width, 480.0);
        QCOMPARE(wide.left, 210.0);
    }
    static std::optional<TourSide> none() { return std::nullopt; }

    // A card anchored by its bottom grows upwards; the least height wins over a tiny limit.
    void cardRect() {
        // The bottom edge lies at 800 - 100 = 700. Content of 200 puts the top at 500; content of
        // 500 is cut to the limit of 300 and puts it at 400. The bottom edge stays where it is in
        // both cases.
        onb_tour::CardPlace p{.left = 10, .width = 380, .bottomGap = 100, .limit = 300};
        QCOMPARE(onb_tour::cardRect(p, 200, QSizeF(1000, 800)), QRectF(10, 500, 380, 200));
        QCOMPARE(onb_tour::cardRect(p, 500, QSizeF(1000, 800)), QRectF(10, 400, 380, 300));
        onb_tour::CardPlace q{.left = 10, .width = 380, .top = 700, .limit = 40};
        QCOMPARE(onb_tour::cardRect(q, 500, QSizeF(1000, 800)), QRectF(10, 700, 380, 160));
    }

    // --- the overlay over a fake app ------------------------------------------------

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("right: next") << int(Qt::Key_Right) << false << "h2" << false;
        QTest::newRow("enter: next") << int(Qt::Key_Return) << false << "h2" << false;
        QTest::newRow("keypad enter: next") << int(Qt::Key_Enter) << false << "h2" << false;
        QTest::newRow("left: back") << int(Qt::Key_Left) << false << "#home" << false;
        QTest::newRow("held right: swallowed") << int(Qt::Key_Right) << true << "h1" << false;
        QTest::newRow("held left: swallowed") << int(Qt::Key_Left) << true << "h1" << false;
        QTest::newRow("held enter: swallowed") << int(Qt::Key_Return) << true << "h1" << false;
        QTest::newRow("another key: passed on") << int(Qt::Key_A) << false << "h1" << true;
        QTest::newRow("down: passed on") << int(Qt::Key_Down) << false << "h1" << true;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(bool, repeat);
        QFETCH(QString, after);
        QFETCH(bool, passedOn);
        startTour({1280, 800});
        // Moves from the chapter header to h1, the first entry with a neighbour on both sides, so
        // that a press of next and one of back each have a visible effect.
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("h1"));
        // press() sends to the focused widget, so the overlay must hold the focus before the key
        // is sent.
        QTRY_VERIFY(tour()->hasFocus());
        KeySpy spy;
        layer->installEventFilter(&spy);
        press(key, repeat);
        QCOMPARE(shown(), after);
        QCOMPARE(spy.keys.contains(key), passedOn);
        QCOMPARE(onb().phase, OnbPhase::Tour);
        // The focus is taken back after the change.
        QTRY_VERIFY(tour()->hasFocus());
    }

    // Escape ends the tour as skipped, whatever has the focus inside the overlay.
    void escapeSkips() {
        startTour({1280, 800});
        Onb::next();
        QVERIFY(settle());
        // Drops what was recorded so far, so that the one request counted below can only come from
        // Escape.
        stub->clearRequests();
        press(Qt::Key_Escape);
        QCOMPARE(onb().phase, OnbPhase::None);
        QTRY_VERIFY(!layer->tour());
        QTRY_COMPARE(int(stub->requestsTo("POST", "/me/onboarding").size()), 1);
        // The default given to value() is the opposite of the expected result, so a body without
        // the field fails the test. The other checks on posted results do the same.
        QCOMPARE(stub->requestsTo("POST", "/me/onboarding")[0].json().value("skipped", false), true);
    }

    // The hole lies over the target; clicks on the coat, the hole and the target do nothing.
    void holeAndClicks() {
        startTour({1280, 800});
        Onb::next();
        QVERIFY(settle());
        QWidget* target = app->items["home-a"];
        // The target's rectangle is taken in the layer's coordinates, the ones the hole is
        // compared in. For home-a the expected spot is 94, 114 with a size of 172 by 52.
        const QRect r(target->mapTo(layer.get(), QPoint(0, 0)), target->size());
        tour()->settle();
        QTRY_COMPARE(tour()->scrim()->hole(), onb_tour::spot(r, QSizeF(layer->size())));
        QCOMPARE(tour()->spotGlow()->geometry(), tour()->scrim()->hole()->toAlignedRect());
        // The card lies below the target (upper half), the caret between them.
        QCOMPARE(tour()->place().side, std::optional(TourSide::Bottom));
        // The card is a live region that reads out the entry's title and text.
        QAccessibleInterface* live = QAccessible::queryAccessibleInterface(tour()->card());
        QCOMPARE(live->role(), QAccessible::Notification);
        QCOMPARE(live->text(QAccessible::Name), OnbTour::_title() + ". " + OnbTour::_body());
        QVERIFY(tour()->cardTarget().top() > r.bottom());
        QVERIFY(tour()->caret()->isVisible());
        const int taken = tour()->scrim()->clicksTaken();
        // One point in the middle of the target, seen through the hole, and two near opposite
        // corners of the window. childAt() picks the widget a real click would reach, and the
        // point is mapped into it. The coat must take all three, so its count rises by 3.
        for (QPoint at : {r.center(), QPoint(5, 5), QPoint(1270, 790)}) {
            QWidget* hit = layer->childAt(at);
            QVERIFY(hit);
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(layer.get(), at));
        }
        QCOMPARE(app->clicks["home-a"], 0);
        QCOMPARE(tour()->scrim()->clicksTaken(), taken + 3);
        QCOMPARE(shown(), QString("h1"));
    }

    // The re-measure rebuilds only when the target moved, and the hole follows it.
    void remeasureOnChangeOnly() {
        startTour({1280, 800});
        Onb::next();
        QVERIFY(settle());
        tour()->settle();
        const int builds = tour()->builds();
        const int paints = tour()->scrim()->paints();
        // Measuring twice with nothing moved must leave both counters as they were, so a repeated
        // measurement costs no rebuild and no repaint.
        tour()->_measure(false);
        tour()->_measure(false);
        QCOMPARE(tour()->builds(), builds);
        QCOMPARE(tour()->scrim()->paints(), paints);
        // The test does not call _measure() after the move. The overlay has to notice the new
        // place on its own, which the rising build count shows.
        app->items["home-a"]->move(200, 300);
        QTRY_VERIFY(tour()->builds() > builds);
        tour()->settle();
        QCOMPARE(tour()->scrim()->hole(), onb_tour::spot(QRect(200, 300, 160, 40), QSizeF(layer->size())));
    }

    // While a step is prepared next and back do nothing and next is faded; close and skip still act.
    void busyButtons_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("after");  // the entry shown, or "none" when the tour ended
        QTest::newRow("next waits") << "onbNext" << "h1";
        QTest::newRow("back waits") << "onbBack" << "h1";
        QTest::newRow("skip acts") << "onbSkip" << "#inventory";
        QTest::newRow("pill close acts") << "onbPillClose" << "none";
    }
    void busyButtons() {
        QFETCH(QString, control);
        QFETCH(QString, after);
        startTour({1280, 800});
        Onb::next();
        QVERIFY(settle());
        // The wait is forced by hand: the flag is set and changed() is emitted, because the card
        // learns of the new state through that signal.
        onb().busy = true;
        emit onb().changed();
        auto* next = shownChild<OnbButton>("onbNext");
        QVERIFY(next);
        QVERIFY(!next->face()->tapEnabled());
        tour()->settle();
        auto* fx = qobject_cast<QGraphicsOpacityEffect*>(next->graphicsEffect());
        QVERIFY(fx);
        QCOMPARE(fx->opacity(), onb_tour::kDimOpacity);
        QVERIFY(click(qPrintable(control)));
        // Only the forced wait is lifted: a skip started a wait of its own.
        if (control == "onbNext" || control == "onbBack") {
            QCOMPARE(shown(), QString("h1"));
            // Without this, settle() would see the tour as busy until its time ran out. The entry
            // is compared again afterwards, which shows that the press was dropped and not kept
            // for later.
            onb().busy = false;
        }
        if (after == "none") {
            QCOMPARE(onb().phase, OnbPhase::None);
            return;
        }
        QVERIFY(settle());
        QCOMPARE(shown(), after);
    }

    // The card's next and skip texts at each place of a run.
    void cardTexts_data() {
        QTest::addColumn<int>("nexts");  // next presses after the start
        QTest::addColumn<QString>("shownEntry");
        QTest::addColumn<QString>("nextKey");
        QTest::addColumn<QString>("skipKey");
        // The rows visit the five entries of startTour() in order. The next text depends on the
        // place: start on a header, next chapter on a chapter's last step, done on the very last
        // entry. The skip text changes once the last chapter is reached, since no chapter is left
        // to skip to.
        QTest::newRow("first header") << 0 << "#home" << "tourStart" << "tourSkipChapter";
        QTest::newRow("middle step") << 1 << "h1" << "tourNext" << "tourSkipChapter";
        QTest::newRow("last step of a chapter") << 2 << "h2" << "tourNextChapter" << "tourSkipChapter";
        QTest::newRow("last chapter's header") << 3 << "#inventory" << "tourStart" << "tourSkip";
        QTest::newRow("last entry") << 4 << "s1" << "tourDone" << "tourSkip";
    }
    void cardTexts() {
        QFETCH(int, nexts);
        QFETCH(QString, shownEntry);
        QFETCH(QString, nextKey);
        QFETCH(QString, skipKey);
        startTour({1280, 800});
        for (int i = 0; i < nexts; ++i) {
            Onb::next();
            QVERIFY(settle());
        }
        QCOMPARE(shown(), shownEntry);
        QCOMPARE(OnbTour::_nextText(), i18n::t(nextKey));
        QCOMPARE(OnbTour::_skipText(), i18n::t(skipKey));
        auto* next = shownChild<OnbButton>("onbNext");
        QVERIFY(next);
        QCOMPARE(next->params().label, i18n::t(nextKey));
        // Back on every step and on later chapters' headers, not on the first header.
        QCOMPARE(shownChild<OnbButton>("onbBack") != nullptr, nexts > 0);
        // The illustration shows on its step only.
        QCOMPARE(shownChild<TourMockView>("tourMock") != nullptr, shownEntry == "h2");
    }

    // The skip control on the last chapter ends the tour as done.
    void skipOnLastChapterFinishes() {
        // Starts directly in the last chapter. Skipping there counts as finishing, so the posted
        // result must say skipped false, unlike Escape or the close.
        startTour({1280, 800}, 1);
        QCOMPARE(shown(), QString("#inventory"));
        stub->clearRequests();
        QVERIFY(click("onbSkip"));
        QTRY_VERIFY(onb().phase != OnbPhase::Tour);
        QTRY_COMPARE(int(stub->requestsTo("POST", "/me/onboarding").size()), 1);
        QCOMPARE(stub->requestsTo("POST", "/me/onboarding")[0].json().value("skipped", true), false);
    }

    // The phone card: dots on headers, segments and the text skip on steps, a close that skips.
    void phoneCard() {
        startTour({390, 844});
        QVERIFY(shownChild<OnbDots>("onbDots"));
        // One dot for each chapter, and startTour() sets up two.
        QCOMPARE(shownChild<OnbDots>("onbDots")->count(), 2);
        QVERIFY(!tour()->deskPill());
        Onb::next();
        QVERIFY(settle());
        QVERIFY(shownChild<OnbSegments>("onbSegments"));
        QVERIFY(shownChild<OnbTextButton>("onbTextSkip"));
        QCOMPARE(shownChild<OnbButton>("onbBack")->face()->bodyRect().width(), 104.0);
        QVERIFY(click("onbClose"));
        QCOMPARE(onb().phase, OnbPhase::None);
    }

    // Crossing 1000 px during a step asks for a relayout after the frame and switches the card.
    void resizeAcrossDeskWidth() {
        startTour({1280, 800});
        Onb::next();
        QVERIFY(settle());
        QVERIFY(shownChild<QWidget>("onbDeskPill"));
        layer->resize(800, 800);
        QTRY_VERIFY(!onb().desk);
        QVERIFY(settle());
        // The tour was on h1 before the resize. The relayout takes it back to the header of the
        // same chapter, so a change of form loses the place within a chapter but not the chapter.
        QCOMPARE(shown(), QString("#home"));
        QTRY_VERIFY(shownChild<OnbClose>("onbClose"));
        QVERIFY(!shownChild<QWidget>("onbDeskPill"));
    }

    // --- in the running app ----------------------------------------------------------

    // The settings hub's learn row starts the tour; the right arrow walks a chapter with the hole
    // over each spotlighted widget; clicks on it do nothing; Escape ends the replay as skipped.
    void learnRowRunsTheTour() {
        // The live screens load from the service in real time: the runner waits on the real clock here.
        clock.reset();
        // From here settle() waits in real time. cleanup() sets the flag back, also when this test
        // fails halfway.
        realClock = true;
        // init() has already started the plain stub service. It is replaced by one with the demo
        // shop, because the real screens need data to show.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        Session::init();
        QVERIFY(support::signInDemoOwner());
        shell_screens::install();
        auto* nav = new Navigator;
        nav->setFirst(new AppShell);
        toast::navigatorKey().attach(nav);
        // Detaches the global key on every way out, including the early return of a failed
        // QVERIFY, so that later tests do not find a navigator that is gone.
        struct Detach {
            ~Detach() { toast::navigatorKey().detach(); }
        } detach;
        layer = std::make_unique<OnbLayer>(nav);
        layer->resize(1280, 820);
        layer->show();
        QVERIFY(QTest::qWaitForWindowExposed(layer.get()));
        TourRoute{.profile = QStringLiteral("main")}.go();
        QWidget* learn = nullptr;
        QVERIFY(support::spinUntil([&] {
            // The name may also belong to hidden or not yet laid out widgets. Only a visible one
            // with a height can be clicked, and the search repeats until the screen has loaded.
            for (QWidget* w : layer->findChildren<QWidget*>("profile-learn"))
                if (w->isVisible() && w->height() > 0) learn = w;
            return learn != nullptr;
        }));
        QTest::mouseClick(learn, Qt::LeftButton, {}, learn->rect().center());
        // The learn row opens the chapter list; its continue button starts the tour.
        QWidget* resume = nullptr;
        QVERIFY(support::spinUntil([&] {
            for (QWidget* w : layer->findChildren<QWidget*>("onbChaptersContinue"))
                if (w->isVisible() && w->height() > 0) resume = w;
            return Onb::instance().phase == OnbPhase::Chapters && resume != nullptr;
        }));
        auto* face = resume->findChild<DsTappable*>();
        QVERIFY(face);
        QTest::mouseClick(face, Qt::LeftButton, {}, face->rect().center());
        QVERIFY(support::spinUntil([] { return Onb::instance().phase == OnbPhase::Tour; }));
        QVERIFY(tour());
        QVERIFY(settle());
        QVERIFY(onb().replay);
        QCOMPARE(Onb::step(), -1);  // the first chapter's header
        const QString first = onb().chapters[0].id;
        QTRY_VERIFY(tour()->hasFocus());

        // Two spotlighted steps are enough to see the hole follow; each missing element costs the runner's wait.
        int stepsSeen = 0;
        // Ends after two spotlighted steps, at the end of the first chapter or after 20 presses,
        // so a runner that stops moving cannot hang the test.
        for (int guard = 0; guard < 20 && Onb::chapter() == 0 && stepsSeen < 2; ++guard) {
            press(Qt::Key_Right);
            if (Onb::chapter() != 0 || onb().phase != OnbPhase::Tour) break;
            TourTarget* target = Onb::target();
            if (!target) continue;  // a step without an element shows its card alone
            ++stepsSeen;
            const QRect r(target->widget()->mapTo(layer.get(), QPoint(0, 0)), target->widget()->size());
            // settle() is called again on each try, because the hole may reach the target only
            // after the page has finished its layout.
            QVERIFY(support::spinUntil([&] {
                tour()->settle();
                return tour()->scrim()->hole() == onb_tour::spot(r, QSizeF(layer->size()));
            }));
            // A click on the spotlighted widget lands on the coat.
            const QString before = shown();
            const QPoint at = r.center();
            QCOMPARE(layer->childAt(at), tour()->scrim());
            // The point is in the layer's coordinates and is handed to the coat unmapped. This
            // holds while the coat starts at the layer's top left corner.
            QTest::mouseClick(tour()->scrim(), Qt::LeftButton, {}, at);
            QCOMPARE(shown(), before);
            QCOMPARE(onb().phase, OnbPhase::Tour);
        }
        QVERIFY2(stepsSeen == 2, qPrintable(first));
        stub->clearRequests();
        press(Qt::Key_Escape);
        QCOMPARE(onb().phase, OnbPhase::None);
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/me/onboarding").empty(); }));
        // The tour was started from the settings and not by a first sign-in, so the result carries
        // replay as well as skipped.
        const Json body = stub->requestsTo("POST", "/me/onboarding")[0].json();
        QCOMPARE(body.value("replay", false), true);
        QCOMPARE(body.value("skipped", false), true);
        QTRY_VERIFY(!layer->tour());
        // The screens are destroyed before the shell's state is reset, so none of them is there to
        // react to the reset. The later reset of the layer in cleanup() then has nothing left to
        // do.
        layer.reset();
        Shell::resetState();
    }

    // --- the illustrations ---------------------------------------------------------

    void paymentSegments_data() {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("owner: cash, card, debt") << true << QStringList{"payCash", "payCard", "payDebt"};
        QTest::newRow("employee without debt sales") << false << QStringList{"payCash", "payCard"};
    }
    void paymentSegments() {
        QFETCH(bool, owner);
        QFETCH(QStringList, keys);
        // An absent permission list stands for the owner, who sees all three ways to pay. An
        // employee has a list, and this one holds nothing for debt sales, so the third way drops
        // out.
        if (owner) session::perms.reset();
        else session::perms = QStringList{"pos", "customers"};
        QCOMPARE(onb_mocks::paymentKeys(), keys);
        TourMockView view(TourMock::Payment);
        // The pattern matches plain and selected segments but, being anchored at both ends, no
        // other names. The next check makes sure that exactly one segment is selected.
        QCOMPARE(view.findChildren<QWidget*>(QRegularExpression("^tourMockSeg(On)?$")).size(), keys.size());
        QCOMPARE(view.findChildren<QWidget*>("tourMockSegOn").size(), 1);
    }

    void cartAndAnswer() {
        // The total must equal its lines: 8000 + 15000 = 23000, where the first line is 2 × 4000.
        // The widget is then checked against the same numbers as formatted by i18n::fmt().
        QCOMPARE(onb_mocks::cartTotal(), int64_t(23000));
        const auto lines = onb_mocks::cartLines();
        QCOMPARE(lines[0].total(), int64_t(8000));
        QCOMPARE(lines[1].total(), int64_t(15000));
        TourMockView cart(TourMock::Cart);
        QCOMPARE(cart.findChild<QLabel*>("tourMockTotal")->text(), i18n::fmt(23000));
        QCOMPARE(cart.findChildren<QWidget*>("tourMockLine").size(), 2);
        QVERIFY(cart.texts().contains(QString("2 × ") + i18n::fmt(4000)));
        QVERIFY(cart.texts().contains(i18n::fmt(8000)));
        // Every slot is filled, not only the first one.
        const QString filled = onb_mocks::fillAiSlots("{sum} / {profit} / {sum} / {profit}");
        QCOMPARE(filled, i18n::fmt(1250000) + " / " + i18n::fmt(215000) + " / " + i18n::fmt(1250000) + " / " +
                             i18n::fmt(215000));
        const QString answer = onb_mocks::aiAnswer();
        QVERIFY(!answer.contains("{sum}") && !answer.contains("{profit}"));
        QVERIFY(answer.contains(i18n::fmt(1250000)));
        TourMockView ai(TourMock::Ai);
        QVERIFY(ai.texts().contains(answer));
        // The pictures are kept from assistive technology.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&ai);
        QVERIFY(a);
        // The view reports itself as invisible and without children, so a screen reader does not
        // read out sample amounts as if they were the shop's own.
        QVERIFY(a->state().invisible);
        QCOMPARE(a->childCount(), 0);
    }
};

// Creates the application object and runs the private slots, with init() and cleanup() around each
// table row. The class is declared in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(TstOnbTour)
#include "tst_onb_tour.moc"
