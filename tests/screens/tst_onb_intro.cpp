// The owner's introduction before the ready screen: the splash's timing on the
// manual clock, the slides' paging, chips and language, and the shop type
// choice with what it sends, against the stand-in service.
#include "app/root.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_shop_type.h"
#include "screens/onboarding/onb_slides.h"
#include "screens/onboarding/onb_splash.h"
#include "screens/onboarding/onb_state.h"
#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QtTest>

namespace {

// Looks the state up on each call, so a check placed after a tap or a tick reads the phase as it
// is then.
Onb& onb() { return Onb::instance(); }

// The search goes through all descendants, not the root itself. A missing label and an empty one
// both give an empty string, so comparing with a non-empty text also proves that the label exists.
QString labelText(const QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

// The chip of a slide that shows as selected, or -1.
int selectedChip(const OnbSlides& s, int slide) {
    // Chips are found by object name, slide first and chip second: onbSlideChip0_2 is the third
    // chip of the first slide. The lowest selected index wins. A chip that isn't found is passed
    // over, so a slide without chips gives -1 and fails a comparison with 0.
    for (int c = 0; c < 3; ++c) {
        auto* chip = s.findChild<DsTappable*>(QStringLiteral("onbSlideChip%1_%2").arg(slide).arg(c));
        if (chip && chip->property("selected").toBool()) return c;
    }
    return -1;
}

// Null when the screen has no such button; callers use the result without checking it.
OnbButton* nextButton(const QWidget& s) { return s.findChild<OnbButton*>("onbSlidesNext"); }

} // namespace

// OnbPhase is a column type in splashLeftEarly_data, and QTest carries column values as QVariant,
// which needs the type known to the meta-type system. The macro has to stand outside any namespace
// and before that use.
Q_DECLARE_METATYPE(OnbPhase)

class TstOnbIntro : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;

    // Signs in with the given shop and leaves an empty request log. QVERIFY returns only from this
    // helper: when it fails the test is marked failed, but the caller goes on running.
    void signIn(const Json& shop) {
        // Set before the login, so that a read of /me during or after it gets the same shop.
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess(QStringLiteral("tok-1"), shop));
        QVERIFY(Session::shop());
        // Drops what the sign-in sent, so later counts cover only what the screen under test
        // sends.
        stub->clearRequests();
    }
    // Moves the manual clock and lets the woken waits run.
    void tick(int64_t ms) {
        clock->advance(ms);
        QCoreApplication::processEvents();
    }
    // The caller owns the returned screen and holds it in a unique_ptr. Session state that decides
    // the first selection must be in place before the call, because the screen is built here. The
    // phase is set first, so that a later Ready or Slides can only come from the screen's own
    // action.
    OnbShopType* openShopType() {
        Onb::go(OnbPhase::ShopType);
        auto* s = new OnbShopType;
        s->resize(390, 800);
        s->show();
        return s;
    }
    // Returns a plain QWidget, which is enough for reading the "selected" property; callers that
    // tap cast it to DsTappable with an unchecked static_cast.
    QWidget* card(QWidget* screen, const QString& id) { return screen->findChild<QWidget*>("onbType-" + id); }

private slots:
    // Runs before every test function and again for every data row, so no row sees another's clock
    // or service. If the service doesn't start, QTest skips the test function for that row.
    void init() {
        beginCase();
        clock = std::make_unique<support::ManualClock>();
        QVERIFY(startService());
    }
    // Runs after a failed test too. Screens held as locals or in a unique_ptr are already
    // destroyed by now, and the clock is let go only after the onboarding state is reset and the
    // service stopped.
    void cleanup() {
        Onb::resetState();
        stopService();
        clock.reset();
        // Several tests switch to Russian or Cyrillic, while others compare with Uzbek Latin
        // texts; without the reset the language would leak from one test into the next.
        I18n::reset();
    }

    // --- splash ------------------------------------------------------------------------

    void splashTiming() {
        // Each edge is checked one millisecond before and right on it: not ready at 899 and ready
        // at 900, then still Splash at 1599 and Slides at 1600. A delay that is off by one in
        // either direction fails.
        Onb::go(OnbPhase::Splash);
        OnbSplash splash;
        splash.show();
        // Taken from the splash rather than written out, so the check at 899 ms says that the text
        // hasn't changed since the start, whatever it is.
        const QString loading = splash.statusText();
        QVERIFY(!splash.ready());
        QCOMPARE(splash.track()->target(), 0.72);
        tick(899);
        QVERIFY(!splash.ready());
        QCOMPARE(labelText(&splash, "onbSplashStatus"), loading);
        tick(1);
        QVERIFY(splash.ready());
        QCOMPARE(labelText(&splash, "onbSplashStatus"), QString("Tayyor — davom etamiz"));
        QCOMPARE(splash.track()->target(), 1.0);
        // Being ready doesn't move the phase; that takes another 700 ms.
        QCOMPARE(onb().phase, OnbPhase::Splash);
        tick(699);
        QCOMPARE(onb().phase, OnbPhase::Splash);
        tick(1);
        // Nothing was loaded, and the slides come all the same.
        QCOMPARE(onb().phase, OnbPhase::Slides);
        QVERIFY(stub->requests().empty());
    }

    // The moments fall around the two edges at 900 and 1600 ms: 400 is before the status change,
    // while 1000, 1200 and 1500 lie between it and the move to the slides. In the closed rows
    // phaseAfter is Splash, since deleting the widget sets no phase.
    void splashLeftEarly_data() {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("closed");         // the splash goes (else: the phase changes under it)
        QTest::addColumn<OnbPhase>("phaseAfter");  // the phase set at that moment
        QTest::newRow("closed before the status changes") << 400 << true << OnbPhase::Splash;
        QTest::newRow("closed after the status changed") << 1200 << true << OnbPhase::Splash;
        QTest::newRow("onboarding reset under it") << 1000 << false << OnbPhase::None;
        QTest::newRow("moved on under it") << 1500 << false << OnbPhase::ShopType;
    }
    void splashLeftEarly() {
        QFETCH(int, at);
        QFETCH(bool, closed);
        QFETCH(OnbPhase, phaseAfter);
        Onb::go(OnbPhase::Splash);
        // On the heap, because the closed rows must destroy it in the middle of the run, while its
        // waits are still pending.
        auto* splash = new OnbSplash;
        splash->show();
        tick(at);
        if (closed) delete splash;
        else if (phaseAfter == OnbPhase::None) Onb::reset();
        else Onb::go(phaseAfter);
        // Brings the clock to 3000 ms in every row, for example 400 + 2600, well past the 1600 ms
        // at which an undisturbed splash would move on.
        tick(3000 - at);
        // No return to the slides, and (with ASan) no touch of a gone splash.
        QCOMPARE(onb().phase, phaseAfter);
        if (!closed) {
            // Both rows that keep the splash change the phase after 900 ms, so it had become ready
            // before that and must still be.
            QVERIFY(splash->ready());
            delete splash;
        }
    }

    // --- slides ------------------------------------------------------------------------

    void nextAndSkipFromEveryPage_data() {
        // The page is counted from 0, and the label is the one the button carries on that page
        // before it is tapped. Only the last page has its own label.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 0 << "Keyingi";
        QTest::newRow("2") << 1 << "Keyingi";
        QTest::newRow("3") << 2 << "Keyingi";
        QTest::newRow("4: the start") << 3 << "Boshlash";
    }
    void nextAndSkipFromEveryPage() {
        QFETCH(int, page);
        QFETCH(QString, label);
        // Every row runs twice, once leaving the page by the next button and once by skip. Each
        // pass sets the phase back to Slides and builds a new screen, since the pass before may
        // have ended in ShopType.
        for (bool skip : {false, true}) {
            Onb::go(OnbPhase::Slides);
            OnbSlides s;
            s.resize(390, 844);
            s.show();
            for (int i = 0; i < page; ++i) nextButton(s)->face()->tap();
            // Checked right after the taps with no tick in between: the index, counter, label and
            // dots follow the tap itself, not the end of the page animation.
            QCOMPARE(s.index(), page);
            QCOMPARE(s.counterText(), QString("· %1 / 4").arg(page + 1));
            QCOMPARE(labelText(&s, "onbSlidesCounter"), s.counterText());
            QCOMPARE(nextButton(s)->params().label, label);
            QCOMPARE(s.findChild<OnbDots*>("onbSlidesDots")->index(), page);
            if (skip) {
                // Skip leads to the shop type from any page, not to the next slide.
                s.findChild<OnbTextButton*>("onbSlidesSkip")->tap();
                QCOMPARE(onb().phase, OnbPhase::ShopType);
                continue;
            }
            nextButton(s)->face()->tap();
            // Pages 0 to 2 go one page on and keep the phase; on page 3 the same button leaves the
            // slides.
            if (page < 3) {
                QCOMPARE(onb().phase, OnbPhase::Slides);
                QCOMPARE(s.index(), page + 1);
                QCOMPARE(s.pager()->current(), page + 1);
            } else {
                QCOMPARE(onb().phase, OnbPhase::ShopType);
            }
        }
    }

    void pagingByKeysAndDrag() {
        Onb::go(OnbPhase::Slides);
        OnbSlides s;
        s.resize(390, 844);
        s.show();
        // Left on the first page does nothing; the index neither goes below 0 nor wraps to the
        // last page.
        QTest::keyClick(&s, Qt::Key_Left);
        QCOMPARE(s.index(), 0);
        QTest::keyClick(&s, Qt::Key_Right);
        QCOMPARE(s.index(), 1);
        // From page 1, three presses go to 2, then 3, and the third has no effect.
        QTest::keyClick(&s, Qt::Key_Right);
        QTest::keyClick(&s, Qt::Key_Right);
        QTest::keyClick(&s, Qt::Key_Right);
        // The last page is as far as the keys go; the phase is the button's to change.
        QCOMPARE(s.index(), 3);
        QCOMPARE(onb().phase, OnbPhase::Slides);
        QTest::keyClick(&s, Qt::Key_Left);
        QCOMPARE(s.index(), 2);
        // A drag to the left over the page turns it on (the page animation runs on the manual clock).
        tick(OnbPager::kAnimMs);
        QTRY_VERIFY(!s.pager()->animating());
        QWidget* page = s.pager()->page(2);
        const QPoint from(300, 200);
        QTest::mousePress(page, Qt::LeftButton, {}, from);
        // Built by hand so that the held button is explicit: a move has no button of its own, but
        // the left one is in the pressed set, which makes it a drag. sendEvent delivers at once,
        // so the offset can be read on the next line.
        QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(160, 0)), page->mapToGlobal(QPointF(from - QPoint(160, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        // The finger has gone 160 px to the left on a 390 px wide screen, about 0.41 of a page, so
        // from rest at 2 the offset must be clearly past 2.2 while the button is still down.
        QVERIFY(s.pager()->offset() > 2.2);
        QTest::mouseRelease(page, Qt::LeftButton, {}, from - QPoint(160, 0));
        QCOMPARE(s.index(), 3);
    }

    void chipsKeptWhileShown() {
        Onb::go(OnbPhase::Slides);
        {
            OnbSlides s;
            s.resize(390, 844);
            s.show();
            // All four slides start with their first chip selected, the ones not yet on view
            // included.
            for (int i = 0; i < 4; ++i) QCOMPARE(selectedChip(s, i), 0);
            s.findChild<DsTappable*>("onbSlideChip0_2")->tap();
            QCOMPARE(selectedChip(s, 0), 2);
            nextButton(s)->face()->tap();
            s.findChild<DsTappable*>("onbSlideChip1_1")->tap();
            // Going back a page must keep both picks: chip 2 on the first slide and chip 1 on the
            // second. The third slide was never touched and stays at 0.
            QTest::keyClick(&s, Qt::Key_Left);
            QCOMPARE(s.index(), 0);
            QCOMPARE(selectedChip(s, 0), 2);
            QCOMPARE(selectedChip(s, 1), 1);
            QCOMPARE(s.picked(2), 0);
            // A language change keeps them too.
            Session::setLang(QStringLiteral("ru"));
            QCOMPARE(selectedChip(s, 0), 2);
        }
        // Gone with the screen.
        OnbSlides again;
        // This screen is never shown, yet its chips can be read, as they exist from construction.
        // If they didn't, the helper would give -1 and the comparison would fail.
        QCOMPARE(selectedChip(again, 0), 0);
        QCOMPARE(selectedChip(again, 1), 0);
    }

    void languageSwitchWhileShown() {
        Onb::go(OnbPhase::Slides);
        OnbSlides s;
        s.resize(390, 844);
        s.show();
        nextButton(s)->face()->tap();
        QWidget* page = s.pager()->page(1);
        QCOMPARE(labelText(page, "onbSlideTitle"), QString("Har dona hisobda"));
        Session::setLang(QStringLiteral("ru"));
        // Fetched again after the switch, so the checks don't depend on the page widget surviving
        // a language change.
        page = s.pager()->page(1);
        QCOMPARE(labelText(page, "onbSlideTitle"), QString("Учёт каждой единицы"));
        QCOMPARE(labelText(page, "onbSlideKicker"), QString("СКЛАД"));
        // A page that isn't on view must be translated as well.
        QCOMPARE(labelText(s.pager()->page(3), "onbSlideKicker"), QString("ОТЧЁТЫ И ИИ"));
        QCOMPARE(s.index(), 1);
        QCOMPARE(nextButton(s)->params().label, QString("Далее"));
        Session::setLang(QStringLiteral("uz_cyrl"));
        // The Cyrillic text is expected to be the Uzbek Latin one transliterated, so the expected
        // value is derived the same way instead of being typed out.
        QCOMPARE(labelText(s.pager()->page(1), "onbSlideTitle"), i18n::toCyrillic("Har dona hisobda"));
    }

    // --- shop type ----------------------------------------------------------------------

    void initialSelection_data() {
        // The rows fix the order of choice: a known type on the shop wins, a missing or null one
        // falls back to the kept type, and "oziq" is used when the candidate is unknown or there
        // is none. "oltin" on the shop beats a kept "telefon", while a kept "mebel" gives "oziq".
        QTest::addColumn<Json>("shop");
        QTest::addColumn<QString>("kept");  // the session's kept type, set after sign-in (empty: none)
        QTest::addColumn<QString>("expected");
        QTest::newRow("the shop's") << Json{{"id", 1}, {"shop_type", "kiyim"}} << "" << "kiyim";
        QTest::newRow("the shop's over the kept") << Json{{"id", 1}, {"shop_type", "oltin"}} << "telefon" << "oltin";
        QTest::newRow("unknown type") << Json{{"id", 1}, {"shop_type", "kosmetika"}} << "" << "oziq";
        QTest::newRow("no type: the kept one") << Json{{"id", 1}} << "telefon" << "telefon";
        QTest::newRow("no type, none kept") << Json{{"id", 1}} << "" << "oziq";
        QTest::newRow("null type") << Json{{"id", 1}, {"shop_type", nullptr}} << "dorixona" << "dorixona";
        QTest::newRow("kept but unknown") << Json{{"id", 1}} << "mebel" << "oziq";
    }
    void initialSelection() {
        QFETCH(Json, shop);
        QFETCH(QString, kept);
        QFETCH(QString, expected);
        signIn(shop);
        // Written after the sign-in and before the screen is built. An empty column leaves the
        // session's value untouched instead of storing an empty string.
        if (!kept.isEmpty()) session::shopType = kept;
        std::unique_ptr<OnbShopType> s(openShopType());
        // orig is what the screen opened with and sel what is selected now; they start equal, and
        // it is their difference that makes continuing send a save.
        QCOMPARE(s->orig(), expected);
        QCOMPARE(s->sel(), expected);
        QVERIFY(card(s.get(), expected)->property("selected").toBool());
        // Continuing unchanged sends nothing: an unknown stored type stays as it is.
        s->findChild<OnbButton*>("onbShopTypeContinue")->face()->tap();
        // Compared without waiting: with nothing to save, the phase changes within the tap.
        QCOMPARE(onb().phase, OnbPhase::Ready);
        // An absence can only be checked after giving the event loop time; a PATCH sent by mistake
        // would reach the stub in these 30 ms.
        support::spinFor(30);
        QVERIFY(stub->requestsTo("PATCH", "/me").empty());
    }

    // Covers the whole save: the tap selects and changes the hint, continue sends the PATCH, and
    // only the reply moves the phase on.
    void changedTypeIsSaved() {
        signIn({{"id", 3}, {"shop_type", "oziq"}});
        Json saved = {{"id", 3}, {"shop_type", "kiyim"}};
        stub->onJson("PATCH", "/me", saved);
        std::unique_ptr<OnbShopType> s(openShopType());
        static_cast<DsTappable*>(card(s.get(), "kiyim"))->tap();
        QCOMPARE(s->sel(), QString("kiyim"));
        QCOMPARE(labelText(s.get(), "onbShopTypeHintTitle"), shop_types_label("kiyim") + " uchun");
        s->findChild<OnbButton*>("onbShopTypeContinue")->face()->tap();
        QTRY_COMPARE(onb().phase, OnbPhase::Ready);
        const auto sent = stub->requestsTo("PATCH", "/me");
        QCOMPARE(int(sent.size()), 1);
        // The body holds the changed field alone, without the id or the rest of the shop.
        QCOMPARE(sent[0].json(), (Json{{"shop_type", "kiyim"}}));
        // The saved type must land both in the session's shop and in the separately kept type.
        QCOMPARE(Session::shop()->sN("shop_type"), std::optional<QString>("kiyim"));
        QCOMPARE(session::shopType, std::optional<QString>("kiyim"));
    }

    // What counts is whether the selection differs from the one at opening, not whether a card was
    // tapped: telefon, oltin, telefon ends where it began, so nothing is sent.
    void backToTheOriginalSendsNothing() {
        signIn({{"id", 3}, {"shop_type", "telefon"}});
        std::unique_ptr<OnbShopType> s(openShopType());
        static_cast<DsTappable*>(card(s.get(), "oltin"))->tap();
        static_cast<DsTappable*>(card(s.get(), "telefon"))->tap();
        s->findChild<OnbButton*>("onbShopTypeContinue")->face()->tap();
        QCOMPARE(onb().phase, OnbPhase::Ready);
        support::spinFor(30);
        QVERIFY(stub->requestsTo("PATCH", "/me").empty());
    }

    void failedSaveKeepsTheChoice() {
        signIn({{"id", 3}, {"shop_type", "oziq"}});
        stub->onJson("PATCH", "/me", {{"message", "Server xatosi"}}, 500);
        std::unique_ptr<OnbShopType> s(openShopType());
        static_cast<DsTappable*>(card(s.get(), "qurilish"))->tap();
        s->findChild<OnbButton*>("onbShopTypeContinue")->face()->tap();
        // The screen is busy as soon as the tap returns, before any reply can have come.
        QVERIFY(s->busy());
        QTRY_VERIFY(!s->busy());
        // After the error the phase and the user's choice stay, and the session still has the old
        // "oziq": the shop isn't changed ahead of the server's answer.
        QCOMPARE(onb().phase, OnbPhase::ShopType);
        QCOMPARE(s->sel(), QString("qurilish"));
        QCOMPARE(Session::shop()->sN("shop_type"), std::optional<QString>("oziq"));
        auto* button = s->findChild<OnbButton*>("onbShopTypeContinue");
        QVERIFY(!button->busy());
        QVERIFY(button->face()->tapEnabled());
        // A second try goes out again.
        button->face()->tap();
        QTRY_VERIFY(!s->busy());
        // The log isn't cleared between the tries, so 2 means the first PATCH and the repeated
        // one. The stub still answers 500, which is why the wait is for busy to end and not for
        // Ready.
        QCOMPARE(int(stub->requestsTo("PATCH", "/me").size()), 2);
    }

    void tapsWhileBusy() {
        signIn({{"id", 3}, {"shop_type", "oziq"}});
        // The reply is held back until the flag is set, which keeps the screen busy for as long as
        // the test needs.
        support::Release release = support::holdRoute(*stub, "PATCH", "/me", {{"id", 3}, {"shop_type", "kiyim"}});
        std::unique_ptr<OnbShopType> s(openShopType());
        static_cast<DsTappable*>(card(s.get(), "kiyim"))->tap();
        s->findChild<OnbButton*>("onbShopTypeContinue")->face()->tap();
        QVERIFY(s->busy());
        QVERIFY(s->findChild<OnbButton*>("onbShopTypeContinue")->busy());
        // The request must have reached the stub before another card is tapped; otherwise the test
        // couldn't tell which selection it was made from.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("PATCH", "/me").empty(); }));
        // Further taps on continue are ignored; a card still selects but changes nothing sent.
        s->findChild<OnbButton*>("onbShopTypeContinue")->face()->tap();
        // Called past the button, so that the screen's own guard against a second save is tested
        // and not just the button ignoring taps.
        s->_continue();
        static_cast<DsTappable*>(card(s.get(), "dorixona"))->tap();
        QCOMPARE(s->sel(), QString("dorixona"));
        *release = true;
        QTRY_COMPARE(onb().phase, OnbPhase::Ready);
        const auto sent = stub->requestsTo("PATCH", "/me");
        // One request with "kiyim", although "dorixona" was selected by the time the reply came.
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].json(), (Json{{"shop_type", "kiyim"}}));
    }

    void hintFollowsSelection_data() {
        // {name} is filled in by the test with the type's label in the row's language. Its place
        // differs: Uzbek puts the name first, Russian last.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("uz, clothes") << "uz" << "kiyim" << "{name} uchun"
                                     << "Razmerlar: bir ko'ylakning M va L o'lchami alohida qoldiq bilan.";
        QTest::newRow("ru, phones") << "ru" << "telefon" << "Для: {name}"
                                    << "IMEI и гарантия на каждый аппарат — с даты продажи.";
        QTest::newRow("ru, other") << "ru" << "boshqa" << "Для: {name}"
                                   << "Общие настройки — потом можно изменить в Профиле → Данные магазина.";
    }
    void hintFollowsSelection() {
        QFETCH(QString, lang);
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        signIn({{"id", 3}, {"shop_type", "oziq"}});
        // Set before the screen is built and before the expected label is looked up, so that both
        // use the same language.
        Session::setLang(lang);
        std::unique_ptr<OnbShopType> s(openShopType());
        static_cast<DsTappable*>(card(s.get(), type))->tap();
        QCOMPARE(labelText(s.get(), "onbShopTypeHintTitle"), QString(title).replace("{name}", shop_types_label(type)));
        QCOMPARE(labelText(s.get(), "onbShopTypeHintText"), hint);
        // The type selected at opening must lose its mark, as only one card may be selected.
        QVERIFY(!card(s.get(), "oziq")->property("selected").toBool());
        QVERIFY(card(s.get(), type)->property("selected").toBool());
    }

    // A change of type cross-fades the hint: the old content fades out while the new one fades in
    // over it; a second change during the fade sends out the one coming in; at the end only the new stays.
    void hintCrossFades() {
        signIn({{"id", 3}, {"shop_type", "oziq"}});
        std::unique_ptr<OnbShopType> s(openShopType());
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        // QPointer turns null when the widget is deleted, so the checks below can accept an old
        // hint that is either already destroyed or merely detached from its parent.
        QPointer<QWidget> first = s->hintIncoming();
        QVERIFY(first && !s->hintOutgoing());
        auto opacity = [](QWidget* w) {
            auto* fx = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
            // A widget without an opacity effect is drawn fully opaque, hence 1.0.
            return fx ? fx->opacity() : 1.0;
        };
        static_cast<DsTappable*>(card(s.get(), "kiyim"))->tap();
        QCOMPARE(s->hintOutgoing(), first.data());
        QPointer<QWidget> second = s->hintIncoming();
        QVERIFY(second && second != first);
        QVERIFY(first->isVisible() && second->isVisible());
        // The title on its way out goes by another object name, ending in Out, so a search for the
        // plain name finds the incoming one even while both are visible.
        QCOMPARE(first->findChild<QLabel*>("onbShopTypeHintTitleOut")->text(), shop_types_label("oziq") + " uchun");
        QCOMPARE(labelText(s.get(), "onbShopTypeHintTitle"), shop_types_label("kiyim") + " uchun");
        QVERIFY(opacity(second) < 1);
        // Half way the old one is half gone and the new one half there.
        tick(125);
        QVERIFY(support::spinUntil([&] { return opacity(second) > 0.2; }));
        // A wide band around one half, 0.2 to 0.8, instead of an exact value: the test is that
        // both are partly visible, not what curve the fade follows.
        QVERIFY(opacity(second) < 0.8);
        QVERIFY(first && opacity(first) > 0.2 && opacity(first) < 0.8);
        static_cast<DsTappable*>(card(s.get(), "telefon"))->tap();
        // The second change in mid-fade drops the oldest hint at once, so there are never three;
        // the one that was coming in becomes the outgoing one.
        QVERIFY(!first || !first->parent());
        QCOMPARE(s->hintOutgoing(), second.data());
        QCOMPARE(labelText(s.get(), "onbShopTypeHintTitle"), shop_types_label("telefon") + " uchun");
        // With 125 ms as half of the fade, 300 ms is more than its full length.
        tick(300);
        QVERIFY(support::spinUntil([&] { return !s->hintOutgoing(); }));
        QVERIFY(!second || !second->parent());
        QCOMPARE(opacity(s->hintIncoming()), 1.0);
        QCOMPARE(s->findChildren<QLabel*>("onbShopTypeHintTitle").size(), qsizetype(1));
    }

    // Unknown ids take the last row's colours and hint.
    void unknownTypeLooksLikeOther() {
        // "mebel" isn't a known type, and "boshqa" is the row it must fall back to, for the
        // colours and the hint alike.
        QCOMPARE(onb_intro::_typeColors("mebel"), onb_intro::_typeColors("boshqa"));
        QCOMPARE(onb_intro::_typeHint("mebel"), onb_intro::_typeHint("boshqa"));
        QCOMPARE(onb_intro::_typeColors("kiyim").first, QColor(0xFFB69CFF));
        QCOMPARE(onb_intro::_typeColors("kiyim").second, QColor(0xFF7C4DFF));
    }

    void backToTheSlides() {
        // The shop has no type here, which doesn't matter for going back: no card is tapped and
        // only the phase is checked.
        signIn({{"id", 3}});
        std::unique_ptr<OnbShopType> s(openShopType());
        QCOMPARE(labelText(s.get(), "onbShopTypeStep"), QString("2 / 3"));
        s->findChild<DsTappable*>("onbShopTypeBack")->tap();
        QCOMPARE(onb().phase, OnbPhase::Slides);
    }

    // --- the road of a new shop -----------------------------------------------------------

    // A phone seen for the first time signs in on the demo in a phone-sized
    // window: the splash, the four slides and the shop type choice come over
    // the app, and a changed type is saved before the ready screen.
    void newShopRoad() {
        // Replaces the service that init() started with one holding the demo shop; cleanup() then
        // stops this one.
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        Session::init();
        ZelmoraApp app;
        app.resize(390, 844);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QString phone = QStringLiteral("+998935550077");
        support::await(Api::requestOtp(phone));
        const Json answer = support::await(Api::verify(phone, QStringLiteral("482913")));
        // A reply without a token gives an empty string here instead of throwing.
        support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
        // Nothing in the test sets the phase on this road; signing in has to lead to the splash by
        // itself.
        QVERIFY(support::spinUntil([] { return Onb::instance().phase == OnbPhase::Splash; }));
        auto* layer = app.findChild<OnbLayer*>("onbLayer");
        QVERIFY(layer);
        // Finds a widget inside the current phase's view and returns it only when it is visible
        // and has a height. The clicks below aim at the middle of a widget, so it must have been
        // laid out first; null means not yet, and the callers spin on that.
        auto shown = [&](const char* name) -> QWidget* {
            QWidget* v = layer->phaseView();
            QWidget* w = v ? v->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
            return w && w->isVisible() && w->height() > 0 ? w : nullptr;
        };
        QVERIFY(support::spinUntil([&] { return shown("onbSplash") != nullptr; }));
        QCOMPARE(labelText(shown("onbSplash"), "onbSplashStatus"), QString("Do'kon ma'lumotlari yuklanmoqda…"));
        // The manual clock moves only in tick(), so the time spent waiting for the window and the
        // splash hasn't used up any of the delay.
        tick(OnbSplash::kReadyMs);
        QCOMPARE(labelText(shown("onbSplash"), "onbSplashStatus"), QString("Tayyor — davom etamiz"));
        tick(OnbSplash::kNextMs - OnbSplash::kReadyMs);
        QCOMPARE(onb().phase, OnbPhase::Slides);
        QVERIFY(support::spinUntil([&] { return shown("onbSlides") != nullptr; }));
        auto* slides = static_cast<OnbSlides*>(shown("onbSlides"));
        for (int page = 0; page < 4; ++page) {
            QCOMPARE(slides->counterText(), QString("· %1 / 4").arg(page + 1));
            OnbButton* next = nullptr;
            // Looked up anew for each page and awaited until it has a size, as a click at the
            // centre of an empty rectangle would miss it.
            QVERIFY(support::spinUntil([&] {
                next = slides->findChild<OnbButton*>("onbSlidesNext");
                return next && next->isVisible() && next->face()->height() > 0;
            }));
            QCOMPARE(next->params().label, QString(page < 3 ? "Keyingi" : "Boshlash"));
            // A real mouse click rather than tap(), so the event has to reach the button through
            // the widgets laid over the app.
            QTest::mouseClick(next->face(), Qt::LeftButton, {}, next->face()->rect().center());
            // Lets the page animation finish before the next round clicks again.
            tick(OnbPager::kAnimMs);
        }
        QCOMPARE(onb().phase, OnbPhase::ShopType);
        QVERIFY(support::spinUntil([&] { return shown("onbType-kiyim") != nullptr; }));
        auto* screen = static_cast<OnbShopType*>(shown("onbShopType"));
        QCOMPARE(screen->orig(), QString("oziq"));
        QWidget* kiyim = shown("onbType-kiyim");
        QTest::mouseClick(kiyim, Qt::LeftButton, {}, kiyim->rect().center());
        QCOMPARE(screen->sel(), QString("kiyim"));
        QCOMPARE(labelText(screen, "onbShopTypeHintTitle"), i18n::t("stype_kiyim") + " uchun");
        // Clears what the sign-in and start of the app sent, so the count below is the save alone.
        stub->clearRequests();
        auto* go = screen->findChild<OnbButton*>("onbShopTypeContinue");
        QVERIFY(support::spinUntil([&] { return go->face()->height() > 0; }));
        QTest::mouseClick(go->face(), Qt::LeftButton, {}, go->face()->rect().center());
        QVERIFY(support::spinUntil([] { return Onb::instance().phase == OnbPhase::Ready; }));
        const auto sent = stub->requestsTo("PATCH", "/me");
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].json(), (Json{{"shop_type", "kiyim"}}));
        QCOMPARE(Session::shop()->sN("shop_type"), std::optional<QString>("kiyim"));
        QVERIFY(support::spinUntil([&] { return shown("onbReady") != nullptr; }));
        // Signing out ends the onboarding at once, even from the ready screen.
        Session::logout();
        QCOMPARE(onb().phase, OnbPhase::None);
    }

private:
    // Looks the label up in the language set at the moment of the call, so it must come after any
    // setLang: "kiyim" reads the key stype_kiyim. It sits outside the private slots because QTest
    // would run a slot as a test.
    static QString shop_types_label(const QString& id) { return i18n::t("stype_" + id); }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The moc output
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstOnbIntro)
#include "tst_onb_intro.moc"
