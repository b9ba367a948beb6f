// The onboarding's screens in the running app on the demo service: a new shop
// from the ready screen through the chapter list and one chapter of the tour to
// the finish screen and the tip; a cashier new to the app gets the employee's
// welcome on the phone and the desk welcome in a wide window.
#include "app/root.h"
#include "core/api.h"
#include "core/session.h"
#include "screens/onboarding/onb_chapter_list.h"
#include "screens/onboarding/onb_checklist.h"
#include "screens/onboarding/onb_finish.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_ready.h"
#include "screens/onboarding/onb_state.h"
#include "screens/onboarding/onb_welcome.h"
#include "shell/nav.h"
#include "support/demo/demo.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QtTest>

namespace {

Onb& onb() { return Onb::instance(); }

// The newest shown view of the type in the app's window, once it has its size.
template <class T>
T* shown(QWidget& root, int timeoutMs = 10000) {
    T* found = nullptr;
    support::spinUntil(
        [&] {
            found = nullptr;
            for (T* w : root.findChildren<T*>())
                if (w->isVisible() && w->height() > 0) found = w;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

bool tap(QWidget* w) {
    const QPointer<QWidget> guard(w);
    if (!w || !support::spinUntil([guard] { return guard && guard->isVisible() && guard->height() > 0; })) return false;
    QTest::mouseClick(guard, Qt::LeftButton, {}, guard->rect().center());
    return true;
}

} // namespace

class TstOnbScreensLive : public QObject, public support::ServiceFixture {
    Q_OBJECT

    bool signInNewShop() {
        const QString phone = QStringLiteral("+998935559931");
        support::await(Api::requestOtp(phone));
        const Json a = support::await(Api::verify(phone, QStringLiteral("482913")));
        support::await(Session::loginSuccess(QString::fromStdString(a.value("token", std::string())), a["shop"]));
        // Set up as the set-up screen leaves it: a name and an owner.
        const Shop shop = support::await(Api::updateMe({{"name", "Yangi savdo"}, {"owner_name", "Aziz Rahimov"}}));
        Session::updateShop(shop.map());
        return bool(Session::shop());
    }
    bool signInLearner() {
        const Json a = support::await(Api::employeeLogin(QString::fromLatin1(support::demo::kLearnerShopPhone),
                                                         QString::fromLatin1(support::demo::kLearnerPin)));
        support::await(Session::loginSuccess(QString::fromStdString(a.value("token", std::string())), a["shop"]));
        return bool(Session::shop());
    }
    QStringList targets(const char* method) const {
        QStringList out;
        for (const auto& r : stub->requests())
            if (r.method == method) out << QString::fromStdString(r.target);
        return out;
    }

private slots:
    void init() {
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        Session::init();
    }
    void cleanup() {
        Onb::resetState();
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        Session::logout();
        stopService(50);
    }

    void newShopThroughTheTour() {
        QVERIFY(signInNewShop());
        ZelmoraApp app;
        app.resize(390, 844);
        app.show();
        // The app starts the owner's introduction; its first screens are not this test's.
        QVERIFY(support::spinUntil([] { return onb().phase == OnbPhase::Splash; }, 10000));
        QVERIFY(!onb().desk);
        stub->clearRequests();
        Onb::go(OnbPhase::Ready);

        OnbReady* ready = shown<OnbReady>(app);
        QVERIFY(ready);
        QVERIFY(support::spinUntil([&] {
            ready = shown<OnbReady>(app, 0);
            return ready && ready->checklist();
        }));
        // In their order (the app's own screens may read the goods as well).
        const QStringList reads = targets("GET");
        const qsizetype sales = reads.indexOf("/sales?limit=1");
        QVERIFY(reads.indexOf("/products") >= 0 && reads.indexOf("/products") < sales);
        QVERIFY(reads.indexOf("/employees", sales) > sales);
        QCOMPARE(ready->checklist()->items().size(), 5);
        QVERIFY(ready->checklist()->items()[0].subtitle.startsWith("Yangi savdo"));

        QVERIFY(tap(ready->startButton()->face()));
        QCOMPARE(onb().phase, OnbPhase::Chapters);
        OnbChapterList* list = shown<OnbChapterList>(app);
        QVERIFY(list);
        QVERIFY(!list->modal());
        QCOMPARE(list->rows().size(), onb().chapters.size());
        QCOMPARE(list->progressText(), QString("0 / %1 bo'lim o'tildi").arg(onb().chapters.size()));
        // The last chapter: its steps, then the finish screen.
        OnbChapterRow* last = list->rows().last();
        const QString lastId = onb().chapters.last().id;
        QVERIFY(tap(last));
        QCOMPARE(onb().phase, OnbPhase::Tour);
        QCOMPARE(onb().startChapter, int(onb().chapters.size()) - 1);
        for (int guard = 0; guard < 30 && onb().phase == OnbPhase::Tour; ++guard) {
            QVERIFY(support::spinUntil(
                [] { return onb().phase != OnbPhase::Tour || (!onb().busy && Onb::_ready()); }, 20000));
            if (onb().phase == OnbPhase::Tour) Onb::next();
        }
        QCOMPARE(onb().phase, OnbPhase::Finish);
        QVERIFY(onb().completed.contains(lastId));

        // The result went to the service: done, up to the last chapter.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/me/onboarding").empty(); }));
        const Json posted = stub->requestsTo("POST", "/me/onboarding").back().json();
        QCOMPARE(posted.value("skipped", true), false);
        QCOMPARE(posted.value("step_reached", 0), 10);

        OnbFinish* finish = shown<OnbFinish>(app);
        QVERIFY(finish);
        QVERIFY(!finish->modal());
        QCOMPARE(finish->statValues().first(), QString("1/%1").arg(onb().chapters.size()));
        QVERIFY(finish->firstSaleButton());
        QVERIFY(tap(finish->firstSaleButton()->face()));
        QCOMPARE(onb().phase, OnbPhase::Tip);
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);
        QCOMPARE(Shell::instance().requestedView, QString("sale"));

        OnbTip* tip = shown<OnbTip>(app);
        QVERIFY(tip);
        QVERIFY(tip->arrow()->isVisible());
        QVERIFY(tip->card()->geometry().bottom() < tip->beacon()->geometry().bottom());
        QVERIFY(tap(tip->okButton()->face()));
        QCOMPARE(onb().phase, OnbPhase::None);
    }

    void cashierWelcome_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("phase");
        QTest::newRow("phone") << 390 << int(OnbPhase::Staff);
        QTest::newRow("desk") << 1280 << int(OnbPhase::DeskWelcome);
    }
    void cashierWelcome() {
        QFETCH(int, width);
        QFETCH(int, phase);
        QVERIFY(signInLearner());
        ZelmoraApp app;
        app.resize(width, 844);
        app.show();
        QVERIFY(support::spinUntil([&] { return int(onb().phase) == phase; }, 10000));
        stub->clearRequests();
        if (phase == int(OnbPhase::Staff)) {
            OnbStaff* staff = shown<OnbStaff>(app);
            QVERIFY(staff);
            QCOMPARE(staff->avatarText(), QString("KN"));
            QVERIFY(staff->rowLabels().contains("1-bo'lim"));
            QCOMPARE(staff->rowLabels()[8], QString("Faqat egaga"));
            QVERIFY(tap(staff->skipButton()));
        } else {
            OnbDeskWelcome* welcome = shown<OnbDeskWelcome>(app);
            QVERIFY(welcome);
            QVERIFY(!welcome->rightPanel());
            // The checklist is the owner's: nothing is read for a cashier.
            QVERIFY(!welcome->state()->started());
            QVERIFY(tap(welcome->laterButton()->face()));
        }
        QCOMPARE(onb().phase, OnbPhase::None);
        // Skipped, and told.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/me/onboarding").empty(); }));
        QCOMPARE(stub->requestsTo("POST", "/me/onboarding").back().json().value("skipped", false), true);
    }
};

QTEST_MAIN(TstOnbScreensLive)
#include "tst_onb_screens_live.moc"
