// The onboarding layer over a stand-in app: which frame each phase gets in
// each layout, where clicks land, what the back action does per phase, when a
// phase change cross-fades, and when the session resets the onboarding.
#include "core/session.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_state.h"
#include "shell/tour_keys.h"
#include "support/anim_fixture.h"
#include "support/service_fixture.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QtTest>

namespace {

Onb& onb() { return Onb::instance(); }

void enter(OnbPhase phase, bool desk) {
    onb().desk = desk;
    Onb::go(phase);
}

// The app below: one button over the whole window that counts its clicks,
// and an Escape shortcut of its own (a page's back).
struct App {
    QWidget* root = new QWidget;
    QPushButton* button = new QPushButton(QStringLiteral("app"), root);
    int clicks = 0;
    int backs = 0;
    App() {
        root->setObjectName(QStringLiteral("app"));
        button->setGeometry(0, 0, 2000, 2000);
        QObject::connect(button, &QPushButton::clicked, root, [this] { ++clicks; });
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), root);
        QObject::connect(esc, &QShortcut::activated, root, [this] { ++backs; });
    }
};

struct Window {
    App app;
    OnbLayer layer{app.root};
    Window(int w, int h) {
        layer.resize(w, h);
        layer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layer));
        layer.activateWindow();
    }
};

QString phaseName(OnbPhase p) {
    static const char* names[] = {"none", "splash", "slides", "shopType", "ready", "staff",
                                  "deskWelcome", "chapters", "tour", "finish", "tip"};
    return QString::fromLatin1(names[int(p)]);
}

} // namespace

Q_DECLARE_METATYPE(OnbPhase)

class TstOnbLayer : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::AnimFx> fx;

    void signIn(const Json& shop) {
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess(QStringLiteral("tok-1"), shop));
        QVERIFY(Session::shop());
    }
    // Lets a cross-fade run out on the manual frame clock.
    void settle() { fx->advance(OnbLayer::kFadeMs + 20); }

private slots:
    void init() {
        fx = std::make_unique<support::AnimFx>();
        QVERIFY(startService());
    }
    void cleanup() {
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        Onb::resetState();
        stopService();
        fx.reset();
    }

    void viewPerPhase_data() {
        QTest::addColumn<OnbPhase>("phase");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QString>("frame");  // the frame's object name, empty for none
        QTest::addColumn<QString>("inner");  // a view the frame holds
        using P = OnbPhase;
        for (bool desk : {false, true}) {
            const char* d = desk ? ", desk" : ", phone";
            QTest::addRow("none%s", d) << P::None << desk << "" << "";
            QTest::addRow("splash%s", d) << P::Splash << desk << "onbFull" << "onbSplash";
            QTest::addRow("slides%s", d) << P::Slides << desk << "onbFull" << "onbSlides";
            QTest::addRow("shop type%s", d) << P::ShopType << desk << "onbFull" << "onbShopType";
            QTest::addRow("ready%s", d) << P::Ready << desk << "onbFull" << "onbReady";
            QTest::addRow("staff%s", d) << P::Staff << desk << "onbFull" << "onbStaff";
            QTest::addRow("desk welcome%s", d) << P::DeskWelcome << desk << "onbModal" << "onbDeskWelcome";
            QTest::addRow("tour%s", d) << P::Tour << desk << "onbClear" << "";
            QTest::addRow("tip%s", d) << P::Tip << desk << "onbClear" << "onbTip";
        }
        // The chapter list and the finish view sit in the card on desk only.
        QTest::newRow("chapters, desk") << P::Chapters << true << "onbModalCard" << "onbChapters";
        QTest::newRow("chapters, phone") << P::Chapters << false << "onbFull" << "onbChapters";
        QTest::newRow("finish, desk") << P::Finish << true << "onbModalCard" << "onbFinish";
        QTest::newRow("finish, phone") << P::Finish << false << "onbFull" << "onbFinish";
    }
    void viewPerPhase() {
        QFETCH(OnbPhase, phase);
        QFETCH(bool, desk);
        QFETCH(QString, frame);
        QFETCH(QString, inner);
        // The layout follows the run's flag, not the window: a narrow window on desk still gets the card.
        Window w(800, 700);
        enter(phase, desk);
        settle();
        QWidget* view = w.layer.phaseView();
        if (frame.isEmpty()) {
            QVERIFY(!view);
            QVERIFY(!w.layer.outgoing());
            return;
        }
        QVERIFY(view);
        QCOMPARE(view->objectName(), frame);
        QCOMPARE(view->geometry(), w.layer.rect());
        QVERIFY(view->isVisible());
        if (!inner.isEmpty()) QVERIFY2(view->findChild<QWidget*>(inner), qPrintable(inner));
        if (auto* modal = qobject_cast<OnbModal*>(view)) {
            // The app lies blurred below the scrim.
            QVERIFY(!modal->backdrop().isNull());
            if (modal->card()) {
                QCOMPARE(modal->card()->width(), OnbModal::kCardWidth);
                QVERIFY(modal->card()->height() <= 700 - OnbModal::kCardGap);
                QCOMPARE(modal->card()->geometry().center().x(), w.layer.rect().center().x());
            }
            const bool modalFlag = view->findChild<QWidget*>(inner)->property("onbModal").toBool();
            QCOMPARE(modalFlag, phase != OnbPhase::DeskWelcome);
        } else if (phase == OnbPhase::Chapters || phase == OnbPhase::Finish) {
            QCOMPARE(view->findChild<QWidget*>(inner)->property("onbModal").toBool(), false);
        }
    }

    // A card holds at most the window's height minus 48, clipping a taller view.
    void cardClipsATallView() {
        Window w(1200, 140);
        enter(OnbPhase::Finish, true);
        settle();
        auto* modal = qobject_cast<OnbModal*>(w.layer.phaseView());
        QVERIFY(modal && modal->card());
        QVERIFY(modal->child()->sizeHint().height() > 140 - OnbModal::kCardGap);
        QCOMPARE(modal->card()->height(), 140 - OnbModal::kCardGap);
        QVERIFY(!modal->card()->mask().isEmpty());
        QVERIFY(!modal->card()->mask().contains(QPoint(1, 1)));  // the rounded corner
        // The phone's finish view fills the height at most 560 wide.
        Onb::resetState();
        Window phone(900, 700);
        enter(OnbPhase::Finish, false);
        settle();
        QWidget* finish = phone.layer.phaseView()->findChild<QWidget*>("onbFinish");
        QCOMPARE(finish->width(), 560);
    }

    void clicksPerPhase_data() {
        QTest::addColumn<OnbPhase>("phase");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("reachesApp");
        using P = OnbPhase;
        const QPoint middle(400, 300), corner(20, 20);
        QTest::newRow("none") << P::None << false << middle << true;
        for (P p : {P::Splash, P::Slides, P::ShopType, P::Ready, P::Staff, P::DeskWelcome, P::Chapters, P::Finish}) {
            QTest::addRow("%s, phone", qPrintable(phaseName(p))) << p << false << corner << false;
            QTest::addRow("%s, desk", qPrintable(phaseName(p))) << p << true << corner << false;
        }
        QTest::newRow("desk card's scrim") << P::Chapters << true << QPoint(20, 300) << false;
        // The tour's overlay takes every tap on its own coat.
        QTest::newRow("tour") << P::Tour << false << middle << false;
        // The tip's free area belongs to the app; its card does not.
        QTest::newRow("tip, free area") << P::Tip << false << corner << true;
        QTest::newRow("tip, its card") << P::Tip << false << QPoint(400, 500) << false;
    }
    void clicksPerPhase() {
        QFETCH(OnbPhase, phase);
        QFETCH(bool, desk);
        QFETCH(QPoint, at);
        QFETCH(bool, reachesApp);
        Window w(800, 700);
        enter(phase, desk);
        settle();
        // Masks are set once the views have their places.
        QVERIFY(support::spinUntil([&] { return !w.layer.phaseView() || w.layer.phaseView()->width() == 800; }));
        QCoreApplication::processEvents();
        QTest::mouseClick(w.layer.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(w.app.clicks, reachesApp ? 1 : 0);
    }

    void backTable_data() {
        QTest::addColumn<OnbPhase>("phase");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<OnbPhase>("after");
        using P = OnbPhase;
        QTest::newRow("none") << P::None << false << P::None;
        QTest::newRow("splash") << P::Splash << true << P::Splash;
        QTest::newRow("slides") << P::Slides << true << P::Slides;
        QTest::newRow("shop type: back to the slides") << P::ShopType << true << P::Slides;
        QTest::newRow("ready") << P::Ready << true << P::Ready;
        QTest::newRow("staff") << P::Staff << true << P::Staff;
        QTest::newRow("desk welcome") << P::DeskWelcome << true << P::DeskWelcome;
        QTest::newRow("chapters") << P::Chapters << true << P::Chapters;
        QTest::newRow("tour") << P::Tour << true << P::Tour;
        QTest::newRow("finish") << P::Finish << true << P::Finish;
        QTest::newRow("tip: the app's") << P::Tip << false << P::Tip;
    }
    void backTable() {
        QFETCH(OnbPhase, phase);
        QFETCH(bool, handled);
        QFETCH(OnbPhase, after);
        Window w(800, 700);
        enter(phase, false);
        settle();
        QCOMPARE(w.layer.didPopRoute(), handled);
        QCOMPARE(onb().phase, after);
    }

    // The real keys: Escape and the mouse's back button reach the layer before the app's own back.
    void backKeys_data() {
        QTest::addColumn<OnbPhase>("phase");
        QTest::addColumn<bool>("mouse");
        QTest::addColumn<OnbPhase>("after");
        QTest::addColumn<int>("appBacks");
        using P = OnbPhase;
        QTest::newRow("Escape, none") << P::None << false << P::None << 1;
        QTest::newRow("Escape, splash") << P::Splash << false << P::Splash << 0;
        QTest::newRow("Escape, shop type") << P::ShopType << false << P::Slides << 0;
        QTest::newRow("Escape, tip") << P::Tip << false << P::Tip << 1;
        // The overlay's own key: it ends the tour, and the app's back stays quiet.
        QTest::newRow("Escape, tour") << P::Tour << false << P::None << 0;
        QTest::newRow("back button, tour") << P::Tour << true << P::Tour << 0;
        QTest::newRow("back button, shop type") << P::ShopType << true << P::Slides << 0;
    }
    void backKeys() {
        QFETCH(OnbPhase, phase);
        QFETCH(bool, mouse);
        QFETCH(OnbPhase, after);
        QFETCH(int, appBacks);
        Window w(800, 700);
        enter(phase, false);
        settle();
        if (phase == OnbPhase::Tour) QTRY_VERIFY(w.layer.tour() && w.layer.tour()->hasFocus());
        if (mouse) {
            QTest::mouseClick(w.layer.windowHandle(), Qt::BackButton, {}, QPoint(30, 30));
        } else {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w.layer;
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QCOMPARE(onb().phase, after);
        QCOMPARE(w.app.backs, appBacks);
    }

    void crossFade() {
        Window w(800, 700);
        enter(OnbPhase::Splash, false);
        settle();
        QPointer<QWidget> splash = w.layer.phaseView();
        Onb::go(OnbPhase::Slides);
        QCOMPARE(w.layer.outgoing(), splash.data());
        QWidget* slides = w.layer.phaseView();
        QVERIFY(slides != splash);
        // Half-way the old view is half gone and the new one, on its quick-start curve, further in.
        fx->advance(OnbLayer::kFadeMs / 2);
        auto* inFx = qobject_cast<QGraphicsOpacityEffect*>(slides->graphicsEffect());
        auto* outFx = qobject_cast<QGraphicsOpacityEffect*>(splash->graphicsEffect());
        QVERIFY(inFx && outFx);
        QVERIFY(std::abs(outFx->opacity() - 0.5) < 0.1);
        QVERIFY(inFx->opacity() > 0.7 && inFx->opacity() < 1);
        settle();
        QTRY_VERIFY(!splash);
        QVERIFY(!w.layer.fading());
        QVERIFY(!slides->graphicsEffect());

        // Tour steps keep their view; the tour's end fades to the finish view.
        Onb::go(OnbPhase::Tour);
        settle();
        QTRY_VERIFY(!w.layer.fading());
        QWidget* tour = w.layer.phaseView();
        Onb::go(OnbPhase::Tour);
        emit onb().changed();
        QCOMPARE(w.layer.phaseView(), tour);
        QVERIFY(!w.layer.fading());
        Onb::go(OnbPhase::Finish);
        QCOMPARE(w.layer.outgoing(), tour);
        QVERIFY(w.layer.fading());
        // Back to none: the finish view fades out and the app takes clicks at once.
        settle();
        QTRY_VERIFY(!w.layer.fading());
        Onb::close();
        QVERIFY(!w.layer.phaseView());
        QVERIFY(w.layer.outgoing());
        QTest::mouseClick(w.layer.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
        QCOMPARE(w.app.clicks, 1);
    }

    void sessionWatch() {
        Window w(800, 700);
        signIn({{"id", 7}, {"name", "Baraka"}});
        QCOMPARE(w.layer.shopId(), std::optional<int64_t>(7));
        // A refresh with the same shop keeps a running tour.
        onb().started = true;
        enter(OnbPhase::Tour, false);
        Session::updateShop({{"id", 7}, {"name", "Baraka 2"}});
        QCOMPARE(onb().phase, OnbPhase::Tour);
        QVERIFY(onb().started);
        // Another shop resets the run.
        Session::updateShop({{"id", 8}, {"name", "Filial"}});
        QCOMPARE(onb().phase, OnbPhase::None);
        QVERIFY(!onb().started);
        QCOMPARE(w.layer.shopId(), std::optional<int64_t>(8));

        // The token goes during the tour: it stops and the demo values typed into the app go back.
        auto* field = new QLineEdit(QStringLiteral("typed by the tour"), w.app.root);
        field->show();
        TourTarget::attach(field, QStringLiteral("demo-field"), {.controller = field});
        onb().started = true;
        enter(OnbPhase::Tour, false);
        onb().savedValues << qMakePair(QPointer<TourTarget>(TourTargets::find(QStringLiteral("demo-field"))),
                                       QStringLiteral("owner's text"));
        Session::logout();
        QCOMPARE(onb().phase, OnbPhase::None);
        QVERIFY(!onb().started);
        QCOMPARE(field->text(), QString("owner's text"));
        QVERIFY(!w.layer.shopId());
        // The next shop after a sign-out is a first shop again, not a change.
        signIn({{"id", 9}});
        onb().started = true;
        Session::updateShop({{"id", 9}, {"name", "Yangi"}});
        QVERIFY(onb().started);
    }

    // A layer built over a loaded shop (a language change rebuilds it) still tells the next shop.
    void rebuiltLayerKnowsTheShop() {
        signIn({{"id", 7}});
        Window w(800, 700);
        onb().started = true;
        Session::updateShop({{"id", 7}, {"name", "Baraka"}});
        QVERIFY(onb().started);
        Session::updateShop({{"id", 12}});
        QVERIFY(!onb().started);
    }
};

QTEST_MAIN(TstOnbLayer)
#include "tst_onb_layer.moc"
