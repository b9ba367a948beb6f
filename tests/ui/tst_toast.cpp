/*
 * Raises toast notices on a real window and reads back the one showing: its tone, icon, texts,
 * place and lifetime. A call to Toast or to one of the toast functions reaches the window through
 * a messenger key shared by the whole process, so each test builds a ToastFixture first, which
 * attaches its own messenger and records the haptic requests. Lifetimes run on a manual clock: a
 * test moves it and then asks the messenger to check for expiry. The last tests pass in exceptions
 * and check which title and subtitle the user would read.
 */
#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/platform/appearance_source.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <stdexcept>

// Lets an exception_ptr be a column of the test data and be read back with QFETCH.
Q_DECLARE_METATYPE(std::exception_ptr)

// A window with the root messenger attached, a manual clock, the platform's
// reduce-motion request on (so nothing waits for a fade) unless asked, and a
// record of the haptic requests.
struct ToastFixture {
    support::TempHome home;
    support::ManualClock clock;
    std::shared_ptr<platform::FixedAppearance> platform;
    QWidget window;
    // A child of window, which deletes it, so the fixture does not.
    Messenger* messenger;
    QList<Haptic> haptics;

    explicit ToastFixture(bool motion = false)
        : platform(std::make_shared<platform::FixedAppearance>(false, !motion)) {
        platform::setAppearance(platform);
        window.resize(480, 640);
        window.show();
        messenger = new Messenger(&window);
        toast::messengerKey().attach(messenger);
        // Replaces the process-wide hook, so each new fixture sends the requests to its own list.
        Toast::haptic = [this](Haptic h) { haptics << h; };
    }
    ~ToastFixture() { platform::setAppearance(nullptr); }
    ToastNotice* current() const { return messenger->current(); }
    // Expiry is asked for right after the clock moves, so a test can step to an exact millisecond
    // without waiting for a real timer.
    void advance(int64_t ms) {
        clock.advance(ms);
        messenger->checkExpiry();
    }
};

class TstToast : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void durationsOnTheClock();
    void newerNoticeReplacesSticky();
    void noticesRaisedTogetherShowTheLast();
    void closeButtonOnlyWhenSticky();
    void oneLineWithoutSubtitle();
    void textIsPlain();
    void backgroundFollowsDarkness_data();
    void backgroundFollowsDarkness();
    void withoutMessengerNothingShows();
    void actionFailed_data();
    void actionFailed();
    void loadFailed_data();
    void loadFailed();
};

void TstToast::kinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<int>("haptic");
    // Error and fail share the tone and the haptic; what sets them apart is the icon and that only
    // fail is sticky.
    QTest::newRow("info") << "info" << "accent" << 0xE88F << false << int(Haptic::Selection);
    QTest::newRow("success") << "success" << "ok" << 0xE5CA << false << int(Haptic::LightImpact);
    QTest::newRow("error") << "error" << "bad" << 0xE645 << false << int(Haptic::HeavyImpact);
    QTest::newRow("fail") << "fail" << "bad" << 0xE5CD << true << int(Haptic::HeavyImpact);
}

void TstToast::kinds() {
    QFETCH(QString, kind);
    QFETCH(QString, tone);
    QFETCH(int, icon);
    QFETCH(bool, sticky);
    QFETCH(int, haptic);
    ToastFixture f;
    if (kind == "info") Toast::info("T", "S");
    if (kind == "success") Toast::success("T", "S");
    if (kind == "error") Toast::error("T", "S");
    if (kind == "fail") Toast::fail("T", "S");
    ToastNotice* n = f.current();
    QVERIFY(n);
    QCOMPARE(n->tone(), tone);
    QCOMPARE(int(n->icon().code), icon);
    QCOMPARE(n->icon().style, GlyphStyle::Round);
    QCOMPARE(n->sticky(), sticky);
    // 24 × 60 × 60 × 1000 = 86,400,000: sticky means one day, not for ever.
    QCOMPARE(n->durationMs(), sticky ? int64_t(86'400'000) : int64_t(2600));
    // Comparing the whole list also shows that the toast asked for haptics exactly once.
    QCOMPARE(f.haptics, QList<Haptic>{Haptic(haptic)});
    QVERIFY(n->isVisible());
    // Floating 12 from the bottom, left and right (the rest of the widget is shadow room).
    const QMargins sm = ToastNotice::shadowMargins();
    QCOMPARE(n->geometry().left() + sm.left(), 12);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: in a window 480
    // wide the visible edge is at 480 - 12 - 1 = 467. The bottom edge works the same way.
    QCOMPARE(n->geometry().right() - sm.right(), f.window.width() - 12 - 1);
    QCOMPARE(n->geometry().bottom() - sm.bottom(), f.window.height() - 12 - 1);
}

void TstToast::durationsOnTheClock() {
    ToastFixture f;
    Toast::success("Saved");
    QPointer<ToastNotice> ok = f.current();
    QVERIFY(ok);
    // One millisecond short of the 2600 the notice still stands; the next one closes it, so the
    // limit itself counts as expired.
    f.advance(2599);
    QCOMPARE(f.current(), ok.data());
    f.advance(1);
    QVERIFY(!f.current());
    // The messenger lets go of the notice at once, but the widget may be deleted only when events
    // are processed, so this check retries.
    QTRY_VERIFY(!ok);

    Toast::fail("Not saved", "why");
    QPointer<ToastNotice> bad = f.current();
    f.advance(2600);
    QCOMPARE(f.current(), bad.data());
    // 2600 ms have already passed, so this brings the total to 86,399,999, the last millisecond of
    // the day.
    f.advance(86'400'000 - 2600 - 1);
    QCOMPARE(f.current(), bad.data());
    // A sticky notice also closes when its day runs out.
    f.advance(1);
    QVERIFY(!f.current());
}

void TstToast::newerNoticeReplacesSticky() {
    ToastFixture f;
    Toast::fail("Not saved");
    QPointer<ToastNotice> bad = f.current();
    // The sticky notice still has its whole day left, yet the newer one takes its place without a
    // wait, as the fixture has fades turned off.
    Toast::success("Saved");
    QVERIFY(f.current());
    QCOMPARE(f.current()->title(), QString("Saved"));
    QVERIFY(!f.current()->sticky());
    QTRY_VERIFY(!bad);
    // The success notice's own time counts from when it showed.
    f.advance(2600);
    QVERIFY(!f.current());
}

void TstToast::noticesRaisedTogetherShowTheLast() {
    ToastFixture f(true);  // with the exit fade
    Toast::info("first");
    QPointer<ToastNotice> first = f.current();
    QVERIFY(first);
    Toast::fail("second");  // sticky: must not stand in front of the third for a day
    Toast::info("third");
    // The fade of the first notice takes real time, so the test keeps events running until the
    // last one shows.
    QVERIFY(support::spinUntil([&] { return f.current() && f.current()->title() == "third"; }, 3000));
    QVERIFY(!first);
    // The middle notice must be dropped, not shown later: nothing is left in the queue, and the
    // window holds a single notice widget.
    QCOMPARE(f.messenger->queued(), 0);
    QCOMPARE(f.window.findChildren<ToastNotice*>().size(), 1);
}

void TstToast::closeButtonOnlyWhenSticky() {
    ToastFixture f;
    Toast::error("E");
    // An error goes away by itself after 2600 ms; a fail would stay for a day, so it needs a
    // button to dismiss it.
    QVERIFY(!f.current()->closeButton());
    Toast::fail("F");
    QAbstractButton* close = f.current()->closeButton();
    QVERIFY(close);
    QCOMPARE(close->objectName(), QString("toastClose"));
    close->click();
    // Checked right after the click, which works because no exit fade is played under reduced
    // motion.
    QVERIFY(!f.current());
}

void TstToast::oneLineWithoutSubtitle() {
    ToastFixture f;
    Toast::success("Saved", "");
    ToastNotice* n = f.current();
    // An empty subtitle counts as none: no label is made, and the first item in the row is centred
    // on the single line. With two lines it moves to the top.
    QVERIFY(!n->subtitleLabel());
    // Tested with & because the alignment may carry a horizontal flag as well.
    QVERIFY(n->row()->itemAt(0)->alignment() & Qt::AlignVCenter);
    Toast::success("Saved", "3 items");
    n = f.current();
    QVERIFY(n->subtitleLabel());
    QCOMPARE(n->subtitleLabel()->text(), QString("3 items"));
    QVERIFY(n->row()->itemAt(0)->alignment() & Qt::AlignTop);
}

void TstToast::textIsPlain() {
    ToastFixture f;
    Toast::info("<b>x</b>", "<i>y</i>");
    ToastNotice* n = f.current();
    QCOMPARE(n->titleLabel()->text(), QString("<b>x</b>"));
    // A QLabel left on its default format detects markup and would show a bold x here; plain text
    // keeps the tags visible as typed.
    QCOMPARE(n->titleLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(n->subtitleLabel()->text(), QString("<i>y</i>"));
    QCOMPARE(n->subtitleLabel()->textFormat(), Qt::PlainText);
}

void TstToast::backgroundFollowsDarkness_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<QRgb>("border");
    QTest::newRow("light") << false << QRgb(0xF7FFFFFF) << QRgb(0x14101828);
    QTest::newRow("dark") << true << QRgb(0xF2141B2E) << QRgb(0x1AFFFFFF);
}

void TstToast::backgroundFollowsDarkness() {
    QFETCH(bool, dark);
    QFETCH(QRgb, background);
    QFETCH(QRgb, border);
    ToastFixture f;
    // The notice reads the process-wide flag, not the window's tokens.
    theme::setTokens(&f.window, dark ? AppTokens::lightSet() : AppTokens::darkSet());
    theme::setActiveDark(dark);
    Toast::info("x");
    QCOMPARE(f.current()->background().rgba(), background);
    QCOMPARE(f.current()->border().rgba(), border);
    // The set that matches the flag, and so the opposite of the one placed on the window above:
    // the title colour must ignore the window too.
    const AppTokens& t = dark ? AppTokens::darkSet() : AppTokens::lightSet();
    QCOMPARE(f.current()->titleLabel()->palette().color(QPalette::WindowText), t.text);
}

void TstToast::withoutMessengerNothingShows() {
    ToastFixture f;
    toast::messengerKey().detach();
    Toast::fail("x");
    QVERIFY(!f.current());
    // The haptic request is made even when there is nowhere to show the notice.
    QCOMPARE(f.haptics.size(), 1);
    // A messenger whose window is gone is the same as none.
    auto* host = new QWidget;
    toast::messengerKey().attach(new Messenger(host));
    // Deletes the messenger along with its parent, while the key is still attached to it.
    delete host;
    QVERIFY(!toast::messengerKey().currentState());
    // Passes by returning: with the messenger gone, raising a notice must do nothing.
    Toast::info("y");
}

namespace {
ApiError offlineError() {
    ApiError::Opts o;
    o.offline = true;
    return ApiError("Internet bilan aloqa yo'q", o);
}
ApiError apiError(Json details) {
    ApiError::Opts o;
    o.status = 422;
    o.details = std::move(details);
    return ApiError("Narx noto'g'ri", o);
}
} // namespace

void TstToast::actionFailed_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("title");  // empty: none given
    QTest::addColumn<QString>("wantTitle");
    QTest::addColumn<QString>("wantSub");
    // Expected titles come from the same translations as the notice, so the rows do not depend on
    // the language in use.
    const QString err = i18n::t("error");
    const QString off = i18n::t("offlineNotSaved");
    const QString need = offline::needInternetText();
    // Takes the error by its concrete type, because make_exception_ptr copies the static type;
    // through a base class the derived part would be cut off.
    const auto ep = [](auto e) { return std::make_exception_ptr(e); };
    QTest::newRow("offline") << ep(offlineError()) << "" << off << need;
    QTest::newRow("offline, titled") << ep(offlineError()) << "Sotuv" << "Sotuv" << need;
    QTest::newRow("api, details message") << ep(apiError({{"message", "Omborda yetarli emas"}})) << ""
                                          << err << "Omborda yetarli emas";
    // Details whose message is not a string are passed over, and the error's own text is shown.
    QTest::newRow("api, details message a number") << ep(apiError({{"message", 42}})) << "Sotuv" << "Sotuv"
                                                   << "Narx noto'g'ri";
    QTest::newRow("api, no details") << ep(apiError(Json::object())) << "" << err << "Narx noto'g'ri";
    // The leading "Exception: " is cut off, so the user reads only "disk full".
    QTest::newRow("other") << ep(std::runtime_error("Exception: disk full")) << "" << err << "disk full";
    QTest::newRow("other, titled") << ep(std::runtime_error("boom")) << "Chek" << "Chek" << "boom";
}

void TstToast::actionFailed() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, title);
    QFETCH(QString, wantTitle);
    QFETCH(QString, wantSub);
    ToastFixture f;
    // Title and expectation come from the same lookup, so a missing key would give the same text
    // on both sides and go unnoticed without this check.
    QVERIFY(I18n::hasKey("offlineNotSaved"));
    // An empty title in the row stands for none given, which makes the function choose its own.
    toast::actionFailed(error, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    ToastNotice* n = f.current();
    QVERIFY(n);
    QVERIFY(n->sticky());
    QCOMPARE(n->tone(), QString("bad"));
    QCOMPARE(n->title(), wantTitle);
    QCOMPARE(n->subtitle(), wantSub);
}

// Errors of the API type carry a text meant for the user and show it. Others get the general
// subtitle: a parser's message would mean nothing to the reader, and a thrown int has no message
// to show.
void TstToast::loadFailed_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("wantSub");
    const QString sub = i18n::t("loadFailedSub");
    QTest::newRow("offline") << std::make_exception_ptr(offlineError()) << "Internet bilan aloqa yo'q";
    QTest::newRow("api") << std::make_exception_ptr(apiError(Json::object())) << "Narx noto'g'ri";
    QTest::newRow("format error") << std::make_exception_ptr(std::runtime_error("type_error.302: <html>")) << sub;
    QTest::newRow("not a std exception") << std::make_exception_ptr(42) << sub;
}

void TstToast::loadFailed() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, wantSub);
    ToastFixture f;
    QVERIFY(I18n::hasKey("loadFailed") && I18n::hasKey("loadFailedSub"));
    toast::loadFailed(error);
    ToastNotice* n = f.current();
    QVERIFY(n);
    // A failed load closes by itself, unlike a failed action, whose notice stays until it is
    // dismissed or its day runs out.
    QVERIFY(!n->sticky());
    QCOMPARE(n->tone(), QString("bad"));
    QCOMPARE(n->title(), i18n::t("loadFailed"));
    QCOMPARE(n->subtitle(), wantSub);
    QVERIFY(!n->subtitle().contains("type_error"));
}

QTEST_MAIN(TstToast)
#include "tst_toast.moc"
