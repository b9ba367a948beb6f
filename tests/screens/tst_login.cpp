// The owner's sign-in: the frame and its brand, the phone and code steps, the
// verification with its errors and the pending token of the setup, driven
// through the real widgets against the stand-in service.
#include "app/root.h"
#include "core/api.h"
#include "core/async.h"
#include "core/error_log.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/login/auth_frame.h"
#include "screens/login/code_step.h"
#include "screens/login/login_screen.h"
#include "ui/login_brand.h"
#include "screens/login/otp_boxes.h"
#include "screens/login/setup_view.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/login_settings.h"
#include "ui/perf.h"

#include "support/anim_fixture.h"
#include "support/service_fixture.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QtTest>

#include <mutex>
#include <thread>

namespace {

// Takes the place of the platform's link opener: it keeps each address it is given and reports
// success, so a test can compare what would have been opened while nothing really opens.
struct UrlRecorder : platform::UrlLauncher {
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
};

const QString kPhone = QStringLiteral("+998901234567");

using support::visibleChild;

// Outlives a single test, so a test that installs collect() has to clear it first or it would read
// lines from an earlier one.
QStringList messages;
// A plain function, because qInstallMessageHandler takes a function pointer and a lambda with
// captures could not be passed. That is also why the list it fills is global.
void collect(QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; }

} // namespace

// Each test runs against a stub service started in init(). The route handlers look up the answers
// held in the fields below when a request comes in, so a test can change a reply halfway through.
// The usual course is: set the answer, open a window, go to the code step, type a code, spin the
// event loop until the screen settles, then compare the screen, the session and the recorded
// requests.
class TstLogin : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::AnimFx> fx;
    // Shared with the platform layer through setUrls(). A new recorder per test means the count of
    // opened addresses starts at zero.
    std::shared_ptr<UrlRecorder> urls;
    // Taken both where an answer is swapped and where a handler reads it, so a reply never pairs
    // the status of one answer with the body of another.
    std::mutex mu;
    // What the code request is answered with. A test that needs another answer must set it before
    // the request goes out.
    Json otpAnswer;
    int verifyStatus = 200;
    // Sent as the body word for word, so a test can hand in replies with a missing token or a shop
    // of the wrong type exactly as written.
    std::string verifyReply;
    // How long the verify handler waits before it answers, in milliseconds. A value above 0 keeps
    // the screen busy long enough to look at it while the request is under way.
    int verifyDelayMs = 0;

    // Applies to every verification answered from now on, also in the middle of a test: one test
    // first gets a 500, then calls this again and signs in with the same screen.
    void answerVerify(int status, const std::string& body) {
        std::lock_guard l(mu);
        verifyStatus = status;
        verifyReply = body;
    }

    // A sign-in screen in a window of that width, with the phone typed.
    std::unique_ptr<QWidget> window(int width, LoginScreen*& screen, const QString& message = {}) {
        // The returned window owns the screen through its layout, so the pointer handed out in
        // `screen` is valid only while the caller keeps the window. The callers fill in the phone
        // themselves with typePhone() or toCodeStep().
        auto w = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(w.get());
        // Without margins the screen is exactly as wide as the window. With the style's default
        // margins a window of 1000 would give the screen less than 1000 and the wide layout would
        // not appear.
        lay->setContentsMargins(0, 0, 0, 0);
        screen = new LoginScreen(message);
        lay->addWidget(screen);
        w->resize(width, 820);
        w->show();
        // Lets the show and layout events run before the caller searches for widgets, since the
        // screen's frame is only built at its first layout.
        QCoreApplication::processEvents();
        return w;
    }
    // Searches again on every call instead of keeping a pointer, so it also works after the screen
    // has come back to the phone step. Gives null when the field is not found.
    static QLineEdit* phoneEdit(LoginScreen* s) {
        auto* f = visibleChild<PhoneField>(s, QStringLiteral("loginPhone"));
        return f ? f->edit() : nullptr;
    }
    // Takes the nine digits without the country code; the screen adds +998 to what it sends. A
    // failed QVERIFY here leaves only this helper: the calling test goes on, with the failure
    // recorded.
    static void typePhone(LoginScreen* s, const QString& digits) {
        QLineEdit* e = phoneEdit(s);
        QVERIFY(e);
        e->setFocus();
        QTest::keyClicks(e, digits);
    }
    // Types the phone and asks for the code; waits for the code step.
    void toCodeStep(LoginScreen* s) {
        typePhone(s, QStringLiteral("901234567"));
        auto* b = visibleChild<DsButton>(s, QStringLiteral("loginRequestCode"));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        // Waiting for the step and for the end of the request together means that a caller who
        // reads busy() later learns about its own next action, not about the code request.
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::code && !s->busy(); }));
        QVERIFY(s->codeStep());
    }
    // Any request: only the header it carries counts.
    static void probe() {
        // The call is awaited, so its request is on record when probe() returns. Its result and
        // any exception are dropped, because the caller reads only the headers the stub has noted.
        try {
            (void)support::await(Api::products());
        } catch (...) {
        }
    }
    // Gives the whole header value, so expected values include the word "Bearer". That no header
    // was sent is checked with hasHeader() instead.
    static QString bearerOf(const support::RecordedRequest& r) { return r.header("authorization"); }

private slots:
    // QtTest calls this before every test function and again before every data row, so answers,
    // settings, recorder and clipboard start over for each row.
    void init() {
        fx = std::make_unique<support::AnimFx>();
        urls = std::make_shared<UrlRecorder>();
        platform::setUrls(urls);
        login_screen::resetSettings();
        // When a check in init() fails, QtTest does not run the test function, so no test goes on
        // without its service.
        QVERIFY(startService());
        // By default the bot has delivered the code itself. The code step then shows the masked
        // number and no Telegram button; tests of the button need another answer.
        otpAnswer = {{"via", "telegram"}, {"deep_link", "https://t.me/zelmora_bot"}};
        // The shop has an owner name, which is what lets a verified owner straight in. Tests that
        // want the setup step answer with an empty name or with a shop that is not an object.
        answerVerify(200, R"({"token":"tok-owner","shop":{"id":3,"name":"Baraka","owner_name":"Akmal"}})");
        verifyDelayMs = 0;
        stub->on("POST", "/auth/request-otp", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            return support::StubReply::json(otpAnswer);
        });
        stub->on("POST", "/auth/verify", [this](const support::RecordedRequest&) {
            int delay;
            {
                std::lock_guard l(mu);
                delay = verifyDelayMs;
            }
            // Sleeps without holding the lock, so answerVerify() is not held up meanwhile. The
            // reply is read only after the sleep: an answer changed during the delay reaches the
            // request that is already waiting.
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            std::lock_guard l(mu);
            return support::StubReply::text(verifyReply, verifyStatus, "application/json");
        });
        stub->onJson("GET", "/me", {{"id", 3}, {"name", "Baraka"}, {"owner_name", "Akmal"}});
        Session::init();
        // The clipboard belongs to the whole process and outlasts a test. A six-digit code left in
        // it would make the next code step offer to paste it.
        QGuiApplication::clipboard()->clear();
    }
    // Runs after a failed test too, so it undoes what a test that returned early left behind, such
    // as a switched language. Tests that compare Uzbek texts depend on that.
    void cleanup() {
        I18n::setLang(QStringLiteral("uz"));
        platform::setUrls(nullptr);
        stub.reset();
        fx.reset();
        // Takes collect() off again when the test that installed it stopped at a failed check
        // before doing so itself.
        qInstallMessageHandler(nullptr);
    }

    // --- frame and brand ---------------------------------------------------------------------

    void frameSwitchesAt1000_data() {
        // The two widths on either side of the switch: 999 is the last narrow one, 1000 the first
        // wide one.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    // Checks the boundary on a bare frame first and then on the whole sign-in screen, where the
    // brand must appear either in the side panel or inside the form, never in both or neither.
    void frameSwitchesAt1000() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QList<bool> asked;
        AuthFrame frame([&asked](bool w) {
            asked << w;
            return new QLabel(QStringLiteral("form"));
        });
        frame.resize(width, 700);
        frame.show();
        QCoreApplication::processEvents();
        QVERIFY(!asked.isEmpty());
        // At width 1000 the builder is called twice, narrow at construction and wide on the
        // resize, so only its last call tells the layout in force.
        QCOMPARE(asked.last(), wide);
        QCOMPARE(frame.wide(), wide);
        QCOMPARE(frame.brandPanel() != nullptr, wide);
        QCOMPARE(frame.topActions() != nullptr, wide);
        // The narrow phone step brings its own brand and theme switch instead.
        LoginScreen* s = nullptr;
        auto win = window(width, s);
        QCOMPARE(visibleChild<LoginBrand>(s, QStringLiteral("loginBrand")) != nullptr, !wide);
        QCOMPARE(visibleChild<QWidget>(s, QStringLiteral("loginThemeToggle")) != nullptr, !wide);
        QCOMPARE(visibleChild<QWidget>(s, QStringLiteral("loginBrandPanel")) != nullptr, wide);
        QCOMPARE(visibleChild<QWidget>(s, QStringLiteral("loginSite")) != nullptr, !wide);
    }

    // The form is built once at the start, and again only when a resize moves across the wide width.
    void frameBuildsAgainOnlyAcrossTheWideWidth_data() {
        // `asked` lists the builder's argument for each build in order. The first is narrow in
        // each row, because the frame builds at construction, before it has a width. For 1000 then
        // 1600 that gives false, then true at 1000, and nothing more at 1600.
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<bool>>("asked");
        QTest::newRow("narrow") << QList<int>{600} << QList<bool>{false};
        QTest::newRow("narrow, then narrower") << QList<int>{999, 420} << QList<bool>{false};
        QTest::newRow("wide") << QList<int>{1200} << QList<bool>{false, true};
        QTest::newRow("wide, then wider") << QList<int>{1000, 1600} << QList<bool>{false, true};
        QTest::newRow("wide, then narrow") << QList<int>{1200, 999} << QList<bool>{false, true, false};
        QTest::newRow("narrow, then wide") << QList<int>{600, 1000} << QList<bool>{false, true};
    }
    void frameBuildsAgainOnlyAcrossTheWideWidth() {
        QFETCH(QList<int>, widths);
        QFETCH(QList<bool>, asked);
        QList<bool> builds;
        AuthFrame frame([&builds](bool w) {
            builds << w;
            return new QLabel(QStringLiteral("form"));
        });
        // The form is already there before the frame has been resized or shown.
        QVERIFY(frame.content());
        for (int w : widths) {
            frame.resize(w, 700);
            frame.show();
            QCoreApplication::processEvents();
        }
        QCOMPARE(builds, asked);
        QCOMPARE(frame.wide(), widths.last() >= AuthFrame::kWideFrom);
    }

    // The sign-in screen's frame is built at its first layout, for the width it
    // gets there, or at once for whoever asks for the form sooner.
    void frameBuiltAtLayoutBuildsForItsWidth_data() {
        // The same kind of list as above, but without the narrow build at construction: 1200 gives
        // a single wide build. Only the row that asks for the form first gets the narrow one as
        // well, so it ends with false, true.
        QTest::addColumn<bool>("askFirst");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<bool>>("asked");
        QTest::newRow("wide") << false << QList<int>{1200} << QList<bool>{true};
        QTest::newRow("narrow") << false << QList<int>{600} << QList<bool>{false};
        QTest::newRow("wide, then narrow") << false << QList<int>{1000, 999} << QList<bool>{true, false};
        QTest::newRow("wide, then wider") << false << QList<int>{1000, 1600} << QList<bool>{true};
        QTest::newRow("asked before, then wide") << true << QList<int>{1200} << QList<bool>{false, true};
    }
    void frameBuiltAtLayoutBuildsForItsWidth() {
        QFETCH(bool, askFirst);
        QFETCH(QList<int>, widths);
        QFETCH(QList<bool>, asked);
        QList<bool> builds;
        AuthFrame frame(
            [&builds](bool w) {
                builds << w;
                return new QLabel(QStringLiteral("form"));
            },
            AuthFrame::FirstBuild::AtLayout);
        // With AtLayout the constructor must not call the builder at all; otherwise a wide window
        // would build its form twice.
        QVERIFY(builds.isEmpty());
        // content() is itself the trigger here: it builds the form on the spot, as narrow, since
        // no layout has given the frame its width yet.
        if (askFirst) QVERIFY(frame.content());
        for (int w : widths) {
            frame.resize(w, 700);
            frame.show();
            QCoreApplication::processEvents();
        }
        QCOMPARE(builds, asked);
        QVERIFY(frame.content()->isVisible());
        QCOMPARE(frame.brandPanel() != nullptr, widths.last() >= AuthFrame::kWideFrom);
    }

    // The brand panel's four tiles stand in two equal columns, the tiles of a row equally tall,
    // whatever the lengths of their texts (the Russian "Касса" tile was wider than "Склад").
    void brandTilesFormAnEvenGrid_data() {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"uz", "ru"}) QTest::newRow(lang) << QString::fromLatin1(lang);
    }
    void brandTilesFormAnEvenGrid() {
        QFETCH(QString, lang);
        I18n::setLang(lang);
        // QCOMPARE and QVERIFY leave the function on failure. The guard puts the language back on
        // that path as well.
        const auto restore = qScopeGuard([] { I18n::setLang(QStringLiteral("uz")); });
        BrandPanel_ panel;
        panel.resize(580, 900);
        panel.show();
        QCoreApplication::processEvents();
        QList<QRect> tiles;
        for (int i = 0; i < 4; ++i) {
            auto* tile = panel.findChild<QWidget*>(QStringLiteral("loginTile%1").arg(i));
            QVERIFY(tile && tile->parentWidget());
            // The tile rises inside a frame of its own, which the grid places.
            QWidget* frame = tile->parentWidget();
            // Measures the outer frame and not the tile, so the result does not depend on how far
            // the tile's rising animation has got.
            tiles << QRect(frame->mapTo(&panel, QPoint(0, 0)), frame->size());
        }
        // An odd pixel of the row goes to one column.
        QVERIFY2(qAbs(tiles[0].width() - tiles[1].width()) <= 1, qPrintable(QString::number(tiles[1].width())));
        QVERIFY2(qAbs(tiles[2].width() - tiles[3].width()) <= 1, qPrintable(QString::number(tiles[3].width())));
        QCOMPARE(tiles[0].height(), tiles[1].height());
        QCOMPARE(tiles[2].height(), tiles[3].height());
    }

    // Covers both ways into lite mode: a disc created while it is on starts still, and a disc that
    // is already moving stops. The painter's t() has a value while the loop plays and is empty for
    // the still picture.
    void liteModeShowsStillLogo() {
        LogoDisc_ moving(196);
        moving.show();
        fx->advance(700);
        QVERIFY(moving.logo()->painter().t().has_value());
        // At 700 ms the glow has not reached full strength, which shows that the 1.0 expected
        // below comes from lite mode and is not simply the starting value.
        QVERIFY(moving.glowValue() < 1);

        Perf::setLite(true);
        LogoDisc_ disc(196);
        disc.show();
        fx->advance(1500);
        QVERIFY(!disc.logo()->painter().t().has_value());
        QCOMPARE(disc.glowValue(), 1.0);
        QVERIFY(!moving.logo()->painter().t().has_value());  // a running loop stops too
        // In lite mode an entrance is at its final state: fully opaque and without offset,
        // although this one has a delay of 1.6.
        Rise_ rise(1.6, new QLabel(QStringLiteral("x")));
        rise.show();
        fx->advance(2000);
        QCOMPARE(rise.frame().opacity, 1.0);
        QCOMPARE(rise.frame().offset, 0.0);
    }

    // The dashed ring turns its own dashes (24 s a turn): no effect draws it
    // again off screen on every frame; lite mode holds it still.
    void ringTurnsByItself() {
        LogoDisc_ disc(196);
        disc.show();
        // 6000 ms is a quarter of the 24 s turn, so the angle must be 90 degrees. The small
        // tolerance covers rounding.
        fx->advance(6000);
        QVERIFY(qAbs(disc.ring()->angle() - 90.0) < 1e-6);
        // Walks from the ring up through its parents and stops before the disc. An effect on any
        // widget on that path would also redraw the ring.
        for (const QWidget* w = disc.ring(); w && w != &disc; w = w->parentWidget()) QVERIFY(!w->graphicsEffect());
        Perf::setLite(true);
        // Checked before the clock moves on: switching to lite mode sets the angle back to 0 at
        // once, without waiting for the next frame.
        QCOMPARE(disc.ring()->angle(), 0.0);
        fx->advance(3000);
        QCOMPARE(disc.ring()->angle(), 0.0);
    }

    void logoKeepsProportionsCentred() {
        // Paints the logo into a transparent image and unites every pixel that has any ink into
        // one rectangle. The empty start rectangle adds nothing to the union, so the result is the
        // tight outline of the ink.
        auto bounds = [](QSize size) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            ZelmoraLogoPainter().paint(p, QSizeF(size));
            p.end();
            QRect r;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 0) r |= QRect(x, y, 1, 1);
            return r;
        };
        const QRect fit = bounds({1180, 690});
        const QRect wideBox = bounds({1180 * 2, 690});
        const QRect tallBox = bounds({1180, 690 * 2});
        QCOMPARE(wideBox.size(), fit.size());
        QCOMPARE(tallBox.size(), fit.size());
        // The box is 1180 wider than needed, so 590 stays free on each side. In the tall box 690
        // is left over, 345 of it above. One pixel of play allows for smoothed edges.
        QVERIFY(qAbs(wideBox.left() - (fit.left() + 590)) <= 1);  // shifted by half the free width
        QCOMPARE(wideBox.top(), fit.top());
        QVERIFY(qAbs(tallBox.top() - (fit.top() + 345)) <= 1);
        QCOMPARE(tallBox.left(), fit.left());
    }

    // The still mark reads as a Z in a cart: ink along the Z's three bars, the handle and the wheels,
    // none in the two open sides of the Z, in the mark's own colours.
    void logoReadsAsZ_data() {
        // The points lie well inside a bar, a wheel or an open area. On an edge the smoothing
        // would mix colours, and the exact comparison would fail.
        QTest::addColumn<QPoint>("at");  // in the mark's drawing coordinates
        QTest::addColumn<QString>("ink"); // "green", "blue" or "none"
        QTest::newRow("handle") << QPoint(150, 333) << "green";
        QTest::newRow("top bar") << QPoint(700, 437) << "green";
        QTest::newRow("diagonal") << QPoint(775, 597) << "green";
        QTest::newRow("bottom bar") << QPoint(800, 757) << "blue";
        QTest::newRow("bottom bar's slanted right end") << QPoint(1180, 720) << "blue";
        QTest::newRow("left wheel") << QPoint(452, 886) << "green";
        QTest::newRow("right wheel") << QPoint(940, 886) << "blue";
        QTest::newRow("open left side") << QPoint(500, 597) << "none";
        QTest::newRow("open right side") << QPoint(1050, 597) << "none";
        QTest::newRow("below the top bar's left end") << QPoint(360, 600) << "none";
    }
    void logoReadsAsZ() {
        QFETCH(QPoint, at);
        QFETCH(QString, ink);
        QImage img(QSize(1180, 690), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        ZelmoraLogoPainter().paint(p, QSizeF(img.size()));
        p.end();
        // The image starts at (40, 275) of the drawing coordinates, and at this size one unit is
        // one pixel. The handle at (150, 333) is therefore read from pixel (110, 58).
        const QColor c = QColor::fromRgba(img.pixel(at - QPoint(40, 275)));
        if (ink == QLatin1String("none")) {
            QCOMPARE(c.alpha(), 0);
        } else {
            // Full opacity comes first: only then is the pixel the pure colour that the next
            // comparison expects.
            QCOMPARE(c.alpha(), 255);
            QCOMPARE(c.rgb(), ink == QLatin1String("green") ? QColor(0xFF12B24A).rgb() : QColor(0xFF3D6BFF).rgb());
        }
    }

    // The counters go up only when a setter really changes something. A new logo already has no t,
    // so the first call counts 0; 0.25 set twice counts 1; 0.5 and the return to the still picture
    // make 3.
    void paintersRepaintOnlyOnChange() {
        ZelmoraLogo logo;
        logo.setT(std::nullopt);
        QCOMPARE(logo.repaintsAsked(), 0);
        logo.setT(0.25);
        logo.setT(0.25);
        QCOMPARE(logo.repaintsAsked(), 1);
        logo.setT(0.5);
        logo.setT(std::nullopt);
        QCOMPARE(logo.repaintsAsked(), 3);
        DashedCircle_ ring(QColor(0xFF3D6BFF));
        ring.setColor(QColor(0xFF3D6BFF));
        QCOMPARE(ring.repaintsAsked(), 0);
        ring.setColor(QColor(0xFF12B24A));
        QCOMPARE(ring.repaintsAsked(), 1);
    }

    // `m` is a position within the loop. While fading, only the opacity falls: at 0.56 it is a
    // half, yet the strokes are still fully drawn and the scale is still 1. At 0.605 everything is
    // gone, and at 0.95 it is all back.
    void loopFrames_data() {
        QTest::addColumn<double>("m");
        QTest::addColumn<double>("drawn");
        QTest::addColumn<double>("strokeOpacity");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("riseOpacity");
        QTest::newRow("standing") << 0.3 << 1.0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("fading") << 0.56 << 1.0 << 0.5 << 1.0 << 0.5;
        QTest::newRow("away") << 0.605 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("back") << 0.95 << 1.0 << 1.0 << 1.0 << 1.0;
    }
    // The frames are computed by static functions from the position alone, so neither a widget nor
    // a clock is needed.
    void loopFrames() {
        QFETCH(double, m);
        QFETCH(double, drawn);
        QFETCH(double, strokeOpacity);
        QFETCH(double, scale);
        QFETCH(double, riseOpacity);
        const auto stroke = ZelmoraLogoPainter::strokeAt(m);
        QCOMPARE(stroke.drawn, drawn);
        QVERIFY(support::near(stroke.opacity, strokeOpacity));
        QCOMPARE(ZelmoraLogoPainter::popAt(m).scale, scale);
        QVERIFY(support::near(Rise_::at(m).opacity, riseOpacity));
    }

    // --- the phone step ----------------------------------------------------------------------

    void phoneButtonAndEnter_data() {
        // "123456789" has the full nine digits but no known operator at the start, so the length
        // alone does not make a number complete.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("complete");
        QTest::newRow("complete") << "901234567" << true;
        QTest::newRow("unknown operator") << "123456789" << false;
        QTest::newRow("eight digits") << "90123456" << false;
        QTest::newRow("empty") << "" << false;
    }
    void phoneButtonAndEnter() {
        QFETCH(QString, typed);
        QFETCH(bool, complete);
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        typePhone(s, typed);
        auto* b = visibleChild<DsButton>(s, QStringLiteral("loginRequestCode"));
        QCOMPARE(b->tapEnabled(), complete);
        // Return is pressed in every row, also with an incomplete number: the key must obey the
        // same condition as the button.
        QTest::keyClick(phoneEdit(s), Qt::Key_Return);
        // A complete number can be waited for by its step. For the others nothing is expected, so
        // the event loop runs for 150 ms to give a wrongly sent request time to arrive before the
        // count is compared with 0.
        if (complete) QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::code; }));
        else support::spinFor(150);
        QCOMPARE(int(stub->requestsTo("POST", "/auth/request-otp").size()), complete ? 1 : 0);
        QCOMPARE(s->step() == LoginScreen::Step_::code, complete);
    }

    void codeRequestAnswers_data() {
        // `link` is what the screen may keep of the answer: an https address on Telegram's own
        // host, or the tg scheme, with its query intact. Anything else becomes empty. The "other
        // host" row begins like the right host, so comparing only the beginning would not be
        // enough. `via` is true only for the text "telegram"; values of other types count as
        // absent and raise no error.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("via");
        QTest::addColumn<QString>("link");
        QTest::newRow("sent by the bot") << R"({"via":"telegram","deep_link":"https://t.me/zelmora_bot"})" << true
                                         << "https://t.me/zelmora_bot";
        QTest::newRow("nothing") << "{}" << false << "";
        QTest::newRow("other via") << R"({"via":"sms","deep_link":"https://t.me/zelmora_bot?start=x"})" << false
                                   << "https://t.me/zelmora_bot?start=x";
        QTest::newRow("tg address") << R"({"deep_link":"tg://resolve?domain=zelmora_bot"})" << false
                                    << "tg://resolve?domain=zelmora_bot";
        QTest::newRow("other host") << R"({"deep_link":"https://t.me.example.com/bot"})" << false << "";
        QTest::newRow("plain http") << R"({"deep_link":"http://t.me/zelmora_bot"})" << false << "";
        QTest::newRow("script") << R"J({"deep_link":"javascript:alert(1)"})J" << false << "";
        QTest::newRow("file") << R"({"deep_link":"file:///etc/passwd"})" << false << "";
        QTest::newRow("not text") << R"({"deep_link":42,"via":true})" << false << "";
    }
    void codeRequestAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, via);
        QFETCH(QString, link);
        {
            // The block ends the lock before the window opens. Held any longer, it would keep the
            // handler from answering while toCodeStep() waits for that very answer.
            std::lock_guard l(mu);
            otpAnswer = Json::parse(answer.toStdString());
        }
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        const auto sent = stub->requestsTo("POST", "/auth/request-otp");
        QCOMPARE(int(sent.size()), 1);
        // Compares the exact text: the number goes out with its country code and without spaces,
        // and nothing else is sent.
        QCOMPARE(QString::fromStdString(sent[0].body), QStringLiteral(R"({"phone":"+998901234567"})"));
        QCOMPARE(s->viaTelegram(), via);
        QCOMPARE(s->deepLink(), link);
        QCOMPARE(s->codeRound(), 1);
        auto* tg = s->codeStep()->findChild<DsButton*>(QStringLiteral("codeTelegram"));
        // The button needs a link and a code that the bot has not delivered itself. In the "sent
        // by the bot" row there is a link, yet the button stays hidden.
        QCOMPARE(tg->isVisibleTo(s->codeStep()), !via && !link.isEmpty());
        if (tg->isVisibleTo(s->codeStep())) {
            QTest::mouseClick(tg, Qt::LeftButton);
            QCOMPARE(urls->opened.size(), 1);
            QCOMPARE(urls->opened[0].toString(), link);
        }
    }

    // --- verification ------------------------------------------------------------------------

    void verifyBody_data() {
        QTest::addColumn<QString>("refCode");
        QTest::addColumn<bool>("attribution");
        QTest::addColumn<QString>("body");
        // Left without its closing brace, so each row can add its own fields. The bodies are
        // compared as text, so the order of the fields counts too.
        const QString head = QStringLiteral(R"({"phone":"+998901234567","code":"123456")");
        QTest::newRow("plain") << "" << false << head + "}";
        QTest::newRow("referral") << "REF0042" << false << head + R"(,"ref":"VELKOR0042"})";
        QTest::newRow("attribution") << "" << true
                                     << head + R"(,"install_id":"inst-1","partner_ref":"shop-1","partner_source":"install_referrer"})";
        QTest::newRow("both") << "velkor7" << true
                              << head + R"(,"ref":"VELKOR7","install_id":"inst-1","partner_ref":"shop-1","partner_source":"install_referrer"})";
    }
    void verifyBody() {
        QFETCH(QString, refCode);
        QFETCH(bool, attribution);
        QFETCH(QString, body);
        if (!refCode.isEmpty()) Store::set(QStringLiteral("ref_code"), refCode);
        if (attribution) {
            // Only these two values are stored, yet the expected body also names a partner source:
            // the sender fills that in by itself.
            Store::set(QStringLiteral("pa.install_id"), QStringLiteral("inst-1"));
            Store::set(QStringLiteral("pa.ref"), QStringLiteral("shop-1"));
        }
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        // The sixth digit starts the verification by itself; no button is pressed.
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("123456"));
        QVERIFY(support::spinUntil([&] { return Session::authed(); }));
        const auto sent = stub->requestsTo("POST", "/auth/verify");
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(QString::fromStdString(sent[0].body), body);
        QCOMPARE(*Session::token(), QStringLiteral("tok-owner"));
        // Holds when the store has the normalised code or none at all. The raw "REF0042" left
        // there would differ from what takeRef_() makes of it.
        if (!refCode.isEmpty()) QCOMPARE(Store::get(QStringLiteral("ref_code")), login_screen::takeRef_());
    }

    void referralCodes_data() {
        // A usable code is one of two prefixes, in upper or lower case, followed by one to nine
        // digits; blanks around it are ignored and leading zeros are kept. An empty `sent` means
        // that no code comes out.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ref, zeros kept") << "REF0042" << "VELKOR0042";
        QTest::newRow("lower velkor") << "velkor12" << "VELKOR12";
        QTest::newRow("blank around") << "  ref7 " << "VELKOR7";
        QTest::newRow("nine digits") << "ref123456789" << "VELKOR123456789";
        QTest::newRow("ten digits") << "ref1234567890" << "";
        QTest::newRow("bare ref") << "ref" << "";
        QTest::newRow("letters") << "VELKORX1" << "";
        QTest::newRow("none") << "" << "";
    }
    void referralCodes() {
        QFETCH(QString, stored);
        QFETCH(QString, sent);
        if (!stored.isEmpty()) Store::set(QStringLiteral("ref_code"), stored);
        // Reading does not use the code up: the store must still hold it for rememberRef_() and
        // the comparison below.
        QCOMPARE(login_screen::takeRef_().value_or(QString()), sent);
        login_screen::rememberRef_();
        // rememberRef_() writes the normalised form back, so "  ref7 " is replaced. Text that
        // gives no code, such as a bare "ref", stays as it was.
        QCOMPARE(Store::get(QStringLiteral("ref_code")).value_or(QString()), sent.isEmpty() ? stored : sent);
    }

    void verifyErrors_data() {
        // Three known error codes have texts of their own, and the server's message is not shown
        // for them. Any other code shows the general word and the server's message. A 200 without
        // a usable token counts as an error too; with no message to show, the general word appears
        // twice.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shownText");
        // The expected texts are looked up here, before any window exists. They match only while
        // the screen later runs in the same language.
        const QString err = i18n::t(QStringLiteral("error"));
        QTest::newRow("invalid_code") << 401 << R"({"error":"invalid_code","message":"x"})"
                                      << i18n::t("loginWrongCode") + ". Telegramdagi eng oxirgi kodni kiriting.";
        QTest::newRow("code_expired") << 401 << R"({"error":"code_expired"})" << i18n::t("codeExpired");
        QTest::newRow("too_many_attempts") << 429 << R"({"error":"too_many_attempts"})" << i18n::t("tooManyAttempts");
        QTest::newRow("other code") << 500 << R"({"error":"boom","message":"Server xato"})" << err + ": Server xato";
        QTest::newRow("no token") << 200 << R"({"shop":{"owner_name":"Akmal"}})" << err + ": " + err;
        QTest::newRow("empty token") << 200 << R"({"token":"","shop":{"owner_name":"Akmal"}})" << err + ": " + err;
    }
    void verifyErrors() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, shownText);
        answerVerify(status, body.toStdString());
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("654321"));
        // An idle screen alone proves little, as it is idle before the request as well. Only
        // together with an error text does it mean that the answer has been handled.
        QVERIFY(support::spinUntil([&] { return !s->busy() && !s->error().isEmpty(); }));
        QCOMPARE(s->error(), shownText);
        QVERIFY(!Session::authed());
        // After a refusal the owner stays on the code step with the digits still in the boxes, so
        // a single wrong digit can be corrected.
        QCOMPARE(s->step(), LoginScreen::Step_::code);
        QCOMPARE(s->codeStep()->boxes()->text(), QStringLiteral("654321"));
        auto* banner = visibleChild<DsBanner>(s, QStringLiteral("loginError"));
        QVERIFY(banner);
        QCOMPARE(banner->titleLabel()->text(), shownText);
    }

    // Between the verification and the end of the setup the token is only pending: requests
    // already carry it, but the session does not count as signed in. The test then drops it in two
    // ways, by signing out of the setup and by destroying the screen, and each time checks that
    // the next request goes out without it.
    void pendingTokenDuringSetup() {
        answerVerify(200, R"({"token":"tok-new","shop":[1,2]})");  // a shop that is no map: the setup
        stub->onJson("PATCH", "/me", {{"id", 9}, {"name", "Yangi"}, {"owner_name", "Aziz"}});
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("111111"));
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::setup; }));
        QVERIFY(!Session::authed());
        QVERIFY(s->hasPendingToken());
        // Empties the record, so that the last entry is the probe's request and not the
        // verification before it.
        stub->clearRequests();
        probe();
        QCOMPARE(bearerOf(stub->requests().back()), QStringLiteral("Bearer tok-new"));

        s->setupLogout_();
        QCOMPARE(s->step(), LoginScreen::Step_::phone);
        // Compares digits only, because the field shows the number with spaces.
        QCOMPARE(format::phoneDigits(s->phoneText()), QStringLiteral("901234567"));
        QCOMPARE(format::phoneDigits(phoneEdit(s)->text()), QStringLiteral("901234567"));
        stub->clearRequests();
        probe();
        QVERIFY(!stub->requests().back().hasHeader("authorization"));

        // Again into the setup; the screen goes away while it holds the token.
        toCodeStep(s);
        // The round counts entries into the code step from the phone step, and this is the second
        // one on the same screen.
        QCOMPARE(s->codeRound(), 2);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("111111"));
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::setup; }));
        // Destroys the screen along with the window. `s` must not be used from here on.
        win.reset();
        stub->clearRequests();
        probe();
        QVERIFY(!stub->requests().back().hasHeader("authorization"));
    }

    // The setup form itself offers the way out (a wrong number): its sign-out
    // drops the pending sign-in and leads back to the phone, at both layouts.
    void setupFormSignsOut_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("desk") << 1200;
        QTest::newRow("phone") << 390;
    }
    void setupFormSignsOut() {
        QFETCH(int, width);
        // The token is valid, but the empty owner name marks a shop that has not been set up, so
        // the screen goes to the setup and keeps the token pending.
        answerVerify(200, R"({"token":"tok-new","shop":{"id":9,"owner_name":""}})");
        LoginScreen* s = nullptr;
        auto win = window(width, s);
        toCodeStep(s);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("111111"));
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::setup; }));
        QVERIFY(s->hasPendingToken());
        QVERIFY(support::clickShown<DsTappable>(s, QStringLiteral("setupLogout")));
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::phone; }));
        QVERIFY(!s->hasPendingToken());
        QVERIFY(!Session::authed());
        // The number is still in the field, so the owner can correct it instead of typing it all
        // again.
        QCOMPARE(format::phoneDigits(phoneEdit(s)->text()), QStringLiteral("901234567"));
    }

    void setupSavedSignsInWithPendingToken() {
        answerVerify(200, R"({"token":"tok-new","shop":{"id":9,"owner_name":""}})");
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("111111"));
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::setup; }));
        // Hands over the shop as a successful save would, without filling in the form. It is
        // awaited because the checks below need the sign-in to be finished.
        support::await(s->setupDone_(Json{{"id", 9}, {"name", "Yangi"}, {"owner_name", "Aziz"}}));
        QVERIFY(Session::authed());
        QCOMPARE(*Session::token(), QStringLiteral("tok-new"));
        QVERIFY(!s->hasPendingToken());
    }

    // Sends a code twice while the first request is still out, then signs in, and at the end
    // searches everything that was logged for the phone, the code and the token. The 500 at the
    // start matters for the search too, as it puts an error through the screen before the sign-in.
    void doubleVerificationSendsOneAndLogsNoSecret() {
        answerVerify(500, R"({"error":"boom","message":"Server xato"})");
        // Keeps the first verification open while the checks below run and the second one is
        // attempted.
        verifyDelayMs = 300;
        messages.clear();
        qInstallMessageHandler(collect);
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("246813"));
        QVERIFY(s->busy());
        auto* enter = s->codeStep()->findChild<DsButton*>(QStringLiteral("codeEnter"));
        QVERIFY(enter->loading());  // the spinner while verifying
        QVERIFY(!enter->tapEnabled());
        // Calls the verification directly, past the disabled button, so the guard under test is
        // the one in verify_() itself. It is detached because only the number of requests matters.
        async::detach(s->verify_(QStringLiteral("246813")), QStringLiteral("second"));
        QVERIFY(support::spinUntil([&] { return !s->busy(); }));
        QCOMPARE(int(stub->requestsTo("POST", "/auth/verify").size()), 1);

        answerVerify(200, R"({"token":"secret-token-77","shop":{"id":3,"owner_name":"Akmal"}})");
        verifyDelayMs = 0;
        // The boxes still hold the refused code, so the button sends the same one again, and this
        // time it is accepted.
        enter->tap();
        QVERIFY(support::spinUntil([&] { return Session::authed(); }));
        qInstallMessageHandler(nullptr);
        QString log;
        QFile f(api::errorLogPath());
        // The log file may be missing when nothing was written. The search then covers the
        // collected messages alone.
        if (f.open(QIODevice::ReadOnly)) log = QString::fromUtf8(f.readAll());
        log += messages.join(QLatin1Char('\n'));
        // The phone is searched for both as plain digits and in its spaced form, since either one
        // would give it away.
        for (const QString& secret : {QStringLiteral("901234567"), QStringLiteral("90 123 45 67"), QStringLiteral("246813"),
                                      QStringLiteral("secret-token-77")})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    // Keys past the sixth box change no digit: the refused code is not sent again.
    void oneVerificationPerCompleteCode() {
        // Every attempt is refused, so the screen stays on the code step and the count of requests
        // can be followed from 1 to 3.
        answerVerify(401, R"({"error":"invalid_code","message":"x"})");
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        QLineEdit* field = s->codeStep()->boxes()->field();
        auto sent = [&] { return int(stub->requestsTo("POST", "/auth/verify").size()); };
        QTest::keyClicks(field, QStringLiteral("654321"));
        QVERIFY(support::spinUntil([&] { return !s->busy() && !s->error().isEmpty(); }));
        QTest::keyClicks(field, QStringLiteral("78"));
        // Nothing is expected to happen, so there is nothing to wait for. The pause gives an
        // unwanted second request the time to show up in the count.
        support::spinFor(100);
        QCOMPARE(sent(), 1);
        QCOMPARE(s->codeStep()->boxes()->text(), QStringLiteral("654321"));
        // Another complete code goes once; the enter button sends the shown one again when asked.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("0"));
        // Deleting the last digit and typing 0 turns 654321 into 654320. That is a different
        // complete code, so it goes out by itself.
        QVERIFY(support::spinUntil([&] { return sent() == 2 && !s->busy(); }));
        QCOMPARE(stub->requestsTo("POST", "/auth/verify").back().json()["code"], Json("654320"));
        QTest::keyClicks(field, QStringLiteral("9"));
        support::spinFor(100);
        QCOMPARE(sent(), 2);
        s->codeStep()->findChild<DsButton*>(QStringLiteral("codeEnter"))->tap();
        QVERIFY(support::spinUntil([&] { return sent() == 3 && !s->busy(); }));
    }

    // A language picked in the wide frame's menu, as the user picks it.
    static void pickLanguage(AuthFrame* frame, const QString& code) {
        // Although it stands among the slots, QtTest does not run it as a test, because it takes
        // arguments.
        QVERIFY(frame && frame->topActions());
        auto* button = frame->topActions()->findChild<DsTappable*>(QStringLiteral("loginLangButton"));
        QVERIFY(button);
        button->tap();
        QMenu* menu = nullptr;
        // The assignment inside the condition is intended: the search is repeated until the menu
        // exists, and the pointer is kept for the lines below.
        QVERIFY(support::spinUntil([&] { return (menu = button->findChild<QMenu*>(QStringLiteral("loginLangMenu"))); }));
        auto* action = menu->findChild<QAction*>(QStringLiteral("loginLang_") + code);
        QVERIFY(action);
        action->trigger();
        // Triggering an action from code does not close its menu, and an open popup would go on
        // taking the input meant for the window.
        menu->close();
        QVERIFY(support::spinUntil([&] { return I18n::lang() == code; }));
        // Gives the widgets time to follow the new language. Callers should look up texts and
        // fields again afterwards.
        support::spinFor(50);
    }

    // Switches the language twice in the middle of a sign-in, once with a half-typed code and once
    // in the setup. The same screen must survive both with its step, its entries and its pending
    // token, and the switch itself must not send a verification.
    void languageKeepsTheStepTheCodeAndTheSetup() {
        answerVerify(200, R"({"token":"tok-new","shop":{"id":9,"owner_name":""}})");
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        QCoreApplication::processEvents();
        auto* s = qobject_cast<LoginScreen*>(app.rootSwitch()->current());
        QVERIFY(s);
        // Turns null when the screen is deleted. A switch that replaced the screen therefore fails
        // at the check of `screen`, before `s` is used again.
        QPointer<LoginScreen> screen(s);
        toCodeStep(s);
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("12"));
        pickLanguage(s->frame(), QStringLiteral("ru"));
        QVERIFY(screen);
        QCOMPARE(app.rootSwitch()->current(), s);
        QCOMPARE(s->step(), LoginScreen::Step_::code);
        QCOMPARE(s->codeStep()->boxes()->text(), QStringLiteral("12"));
        QCOMPARE(s->codeStep()->findChild<DsButton*>(QStringLiteral("codeEnter"))->label(), i18n::t("loginEnter"));
        QCOMPARE(i18n::t("loginEnter"), QStringLiteral("Войти"));
        QCOMPARE(int(stub->requestsTo("POST", "/auth/verify").size()), 0);
        QCOMPARE(Store::get(QStringLiteral("lang")).value_or(QString()), QStringLiteral("ru"));

        // The code completed in the new language leads to the setup, which holds the token.
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("3456"));
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::setup; }));
        QCOMPARE(stub->requestsTo("POST", "/auth/verify").back().json()["code"], Json("123456"));
        auto* setup = s->findChild<SetupView*>();
        QVERIFY(setup);
        QLineEdit* name = nullptr;
        QVERIFY(support::spinUntil([&] { return (name = visibleChild<QLineEdit>(setup, QStringLiteral("setupShopNameEdit"))); }));
        QTest::keyClicks(name, QStringLiteral("Nur savdo"));
        // The setup has a frame of its own, so this picks from its menu and not from the one used
        // on the code step.
        pickLanguage(setup->frame(), QStringLiteral("uz"));
        QVERIFY(screen);
        QCOMPARE(app.rootSwitch()->current(), s);
        QCOMPARE(s->step(), LoginScreen::Step_::setup);
        QCOMPARE(setup->name(), QStringLiteral("Nur savdo"));
        // The field is searched for again, because the one typed into may have been replaced
        // during the switch. The name must be both in the view's state and in the field on screen.
        QCOMPARE(visibleChild<QLineEdit>(setup, QStringLiteral("setupShopNameEdit"))->text(), QStringLiteral("Nur savdo"));
        QCOMPARE(setup->language(), QStringLiteral("uz"));
        QVERIFY(s->hasPendingToken());
        stub->clearRequests();
        probe();
        QCOMPARE(bearerOf(stub->requests().back()), QStringLiteral("Bearer tok-new"));
    }

    void requestButtonShowsSpinnerWhileBusy() {
        // Replaces the handler from init(). The 300 ms leave time to look at the button and click
        // it again before the refusal arrives.
        stub->on("POST", "/auth/request-otp", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return support::StubReply::json({{"error", "too_many_attempts"}}, 429);
        });
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        typePhone(s, QStringLiteral("901234567"));
        auto* b = visibleChild<DsButton>(s, QStringLiteral("loginRequestCode"));
        QTest::mouseClick(b, Qt::LeftButton);
        // Checked right after the click, without running the event loop: the button must change at
        // once, or a quick second click could start another request.
        QVERIFY(b->loading());
        QCOMPARE(b->label(), i18n::t(QStringLiteral("loading")));
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !s->busy(); }));
        QCOMPARE(int(stub->requestsTo("POST", "/auth/request-otp").size()), 1);
        QCOMPARE(s->error(), i18n::t(QStringLiteral("tooManyAttempts")));
        QCOMPARE(s->step(), LoginScreen::Step_::phone);
        QVERIFY(!b->loading());
    }

    // The message passed to the screen belongs to the owner's steps. It stays through the phone
    // and code steps and is gone once the employee step opens.
    void messageBannerUnderPhoneAndCodeSteps() {
        LoginScreen* s = nullptr;
        auto win = window(1200, s, QStringLiteral("Sessiya tugadi"));
        QVERIFY(visibleChild<DsBanner>(s, QStringLiteral("loginMessage")));
        toCodeStep(s);
        QVERIFY(visibleChild<DsBanner>(s, QStringLiteral("loginMessage")));
        s->codeStep()->findChild<TextLink*>(QStringLiteral("codeChangeNumber"))->tap();
        QCOMPARE(s->step(), LoginScreen::Step_::phone);
        visibleChild<DsButton>(s, QStringLiteral("loginEmployee"))->tap();
        QCOMPARE(s->step(), LoginScreen::Step_::employee);
        QCoreApplication::processEvents();
        QVERIFY(!visibleChild<DsBanner>(s, QStringLiteral("loginMessage")));
    }

    // Typing the phone updates the request button and leaves the banners as they are.
    void typingKeepsTheBanners() {
        LoginScreen* s = nullptr;
        auto win = window(1200, s, QStringLiteral("Sessiya tugadi"));
        // Turns null if the banner is deleted. Together with the last comparison this proves that
        // the same widget stayed, not an equal one built in its place.
        QPointer<DsBanner> banner = visibleChild<DsBanner>(s, QStringLiteral("loginMessage"));
        QVERIFY(banner);
        auto* request = visibleChild<DsButton>(s, QStringLiteral("loginRequestCode"));
        QVERIFY(!request->tapEnabled());
        typePhone(s, QStringLiteral("901234567"));
        // Carries out pending deleteLater() calls, which processEvents() does not do here. Without
        // it a replaced banner would still exist and the test would not notice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(request->tapEnabled());
        QVERIFY(banner);
        QCOMPARE(visibleChild<DsBanner>(s, QStringLiteral("loginMessage")), banner.data());
    }

    // --- the code step -----------------------------------------------------------------------

    void clipboardTexts_data() {
        // A code is a run of exactly six digits. Longer runs are not cut down to six, shorter ones
        // are passed over, and the first match wins: in "12345 678901" the five digits are skipped
        // and the second run is taken.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("with words") << "Kod: 123456" << "123456";
        QTest::newRow("seven digits") << "1234567" << "";
        QTest::newRow("second run") << "12345 678901" << "678901";
        QTest::newRow("first of two") << "111111 va 222222" << "111111";
        QTest::newRow("inside a longer run") << "98123456789" << "";
        QTest::newRow("empty") << "" << "";
    }
    void clipboardTexts() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(CodeStep_::extract_(text), code);
        QGuiApplication::clipboard()->setText(text);
        CodeStep_ step({QStringLiteral("901234567")});
        // The clipboard is read while the step is being created, before the first tick of its
        // clock.
        QCOMPARE(step.clipCode(), code);
        // The step is never shown here, so isVisible() would be false in every row. isVisibleTo()
        // asks whether the button would appear together with the step.
        QCOMPARE(step.findChild<DsButton*>(QStringLiteral("codePaste"))->isVisibleTo(&step), !code.isEmpty());
    }

    void pasteHiddenWhenBoxesHoldTheCode() {
        QGuiApplication::clipboard()->setText(QStringLiteral("Sizning kodingiz 482913"));
        QStringList verified;
        CodeStep_::Params p{QStringLiteral("901234567")};
        // The step only reports a complete code to this callback. Here the callback collects the
        // codes, so no screen and no service take part.
        p.onVerify = [&verified](const QString& c) { verified << c; };
        CodeStep_ step(p);
        step.show();
        auto* paste = step.findChild<DsButton*>(QStringLiteral("codePaste"));
        QVERIFY(paste->isVisible());
        QCOMPARE(paste->label(), QStringLiteral("Kodni qo'yish · 482913"));
        QTest::mouseClick(paste, Qt::LeftButton);
        QCOMPARE(step.boxes()->text(), QStringLiteral("482913"));
        // Pasting fills the boxes and verifies once, with no further key. The offer then
        // disappears because the boxes already hold that code.
        QCOMPARE(verified, QStringList{QStringLiteral("482913")});
        QVERIFY(!paste->isVisible());
    }

    void typedSeparatorsKeepDigits() {
        QStringList verified;
        CodeStep_::Params p{QStringLiteral("901234567")};
        p.onVerify = [&verified](const QString& c) { verified << c; };
        CodeStep_ step(p);
        step.show();
        // The dashes are dropped and only digits count, so the code is complete at the 6 and is
        // reported a single time.
        QTest::keyClicks(step.boxes()->field(), QStringLiteral("12-34-56"));
        QCOMPARE(step.boxes()->text(), QStringLiteral("123456"));
        QCOMPARE(verified, QStringList{QStringLiteral("123456")});
        // A paste of a longer text through the keyboard.
        step.boxes()->setText(QString());
        verified.clear();
        // The text holds seven digits, 6543215 once the rest is dropped. The boxes keep the first
        // six, and the 5 from the words behind the code is lost.
        step.boxes()->field()->insert(QStringLiteral("Kod: 65-43-21 (5 daqiqa)"));
        QCOMPARE(step.boxes()->text(), QStringLiteral("654321"));
        QCOMPARE(verified, QStringList{QStringLiteral("654321")});
    }

    // Follows the minute's countdown and the moments at which the clipboard is read. While
    // counting, it is read on even seconds only; at 0 it is read every second, and on the return
    // to the foreground at once.
    void countdownAndClipboardSchedule() {
        int resent = 0;
        CodeStep_::Params p{QStringLiteral("901234567")};
        p.onResend = [&resent] { ++resent; };
        CodeStep_ step(p);
        step.show();
        auto* counter = step.findChild<RunsText*>(QStringLiteral("codeResendIn"));
        QVERIFY(counter->text().contains(QStringLiteral("1:00")));
        QGuiApplication::clipboard()->setText(QStringLiteral("111111"));
        // Moves the fixture's clock by one second and lets the step catch up by hand, so the test
        // does not wait for real time.
        auto second = [&] {
            fx->clock.advance(1000);
            step.pump();
        };
        second();  // 59: odd, not read
        QCOMPARE(step.secondsLeft(), 59);
        QVERIFY(counter->text().contains(QStringLiteral("0:59")));
        QCOMPARE(step.clipCode(), QString());
        second();  // 58: read
        QCOMPARE(step.clipCode(), QStringLiteral("111111"));
        QGuiApplication::clipboard()->setText(QStringLiteral("222222"));
        // Now at 57, an odd second: the new clipboard text is not picked up yet and the earlier
        // code is still offered.
        second();
        QCOMPARE(step.clipCode(), QStringLiteral("111111"));
        step.didChangeAppLifecycleState(Qt::ApplicationActive);  // back in the foreground
        QCOMPARE(step.clipCode(), QStringLiteral("222222"));
        // The 57 seconds that are left pass in one jump. The step works from the clock and not
        // from the number of pumps, so a single pump() brings it to 0.
        fx->clock.advance(57'000);
        step.pump();
        QCOMPARE(step.secondsLeft(), 0);
        QVERIFY(!step.findChild<QWidget*>(QStringLiteral("codeCounting"))->isVisible());
        auto* resend = step.findChild<TextLink*>(QStringLiteral("codeResend"));
        QVERIFY(resend->isVisible());
        // At rest every second reads the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("333333"));
        second();
        QCOMPARE(step.secondsLeft(), 0);
        QCOMPARE(step.clipCode(), QStringLiteral("333333"));
        QGuiApplication::clipboard()->setText(QStringLiteral("nothing"));
        second();
        // A clipboard without a code withdraws the code offered before.
        QCOMPARE(step.clipCode(), QString());

        // A running request keeps the countdown at 0.
        step.setParams({}, false, true);
        resend->tap();
        QCOMPARE(resent, 0);
        QCOMPARE(step.secondsLeft(), 0);
        // With the request over, the same tap now calls back once and starts the countdown again
        // from 60.
        step.setParams({}, false, false);
        resend->tap();
        QCOMPARE(resent, 1);
        QCOMPARE(step.secondsLeft(), 60);
        QVERIFY(counter->text().contains(QStringLiteral("1:00")));
    }

    void resendKeepsTheStepAndANewEntryStartsAfresh() {
        LoginScreen* s = nullptr;
        auto win = window(1200, s);
        toCodeStep(s);
        // Kept so the test can tell a resend, which must leave this very step in place, from a new
        // entry, which starts over.
        CodeStep_* first = s->codeStep();
        QTest::keyClicks(first->boxes()->field(), QStringLiteral("12"));
        // The link for another code appears only when the countdown is over, so the whole minute
        // is skipped.
        fx->clock.advance(60'000);
        first->pump();
        first->findChild<TextLink*>(QStringLiteral("codeResend"))->tap();
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/auth/request-otp").size() == 2 && !s->busy(); }));
        QCOMPARE(s->codeStep(), first);
        QCOMPARE(s->codeRound(), 1);
        QCOMPARE(first->boxes()->text(), QStringLiteral("12"));
        first->findChild<TextLink*>(QStringLiteral("codeChangeNumber"))->tap();
        QCOMPARE(s->step(), LoginScreen::Step_::phone);
        QTest::mouseClick(visibleChild<DsButton>(s, QStringLiteral("loginRequestCode")), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return s->step() == LoginScreen::Step_::code && !s->busy(); }));
        // Coming in again from the phone step is a new round: the boxes are empty and the minute
        // starts again, unlike after the resend above.
        QCOMPARE(s->codeRound(), 2);
        QCOMPARE(s->codeStep()->boxes()->text(), QString());
        QCOMPARE(s->codeStep()->secondsLeft(), 60);
    }

    // Compares the two ways a code arrives. When the bot has sent it, the line names the bot and
    // masks the number, and the enter button leads. When the owner has to open a link first, the
    // Telegram button leads until it is tapped; then the enter button takes over and the line
    // gains a hint.
    void informationLinesAndButtonKinds() {
        login_screen::setSettings({QStringLiteral("@dokon_bot"), {}, {}});
        CodeStep_ bot({QStringLiteral("901234567"), QStringLiteral("https://t.me/dokon_bot"), true});
        QCOMPARE(bot.infoText(), QStringLiteral("Telegramdagi @dokon_bot ga 6 xonali kod yubordik · +998 90 *** 45 67"));
        QVERIFY(!bot.findChild<DsButton*>(QStringLiteral("codeTelegram"))->isVisibleTo(&bot));
        QCOMPARE(bot.findChild<DsButton*>(QStringLiteral("codeEnter"))->kind(), DsButtonKind::primary);

        CodeStep_ link({QStringLiteral("901234567"), QStringLiteral("https://t.me/dokon_bot?start=x"), false});
        link.show();
        auto* tg = link.findChild<DsButton*>(QStringLiteral("codeTelegram"));
        auto* enter = link.findChild<DsButton*>(QStringLiteral("codeEnter"));
        QCOMPARE(link.infoText(), QStringLiteral("+998 90 123 45 67"));
        QVERIFY(tg->isVisible());
        QCOMPARE(tg->kind(), DsButtonKind::primary);
        QCOMPARE(enter->kind(), DsButtonKind::outline);
        QVERIFY(!enter->tapEnabled());
        QTest::mouseClick(tg, Qt::LeftButton);
        QCOMPARE(urls->opened, QList<QUrl>{QUrl(QStringLiteral("https://t.me/dokon_bot?start=x"))});
        QCOMPARE(tg->kind(), DsButtonKind::secondary);
        QCOMPARE(enter->kind(), DsButtonKind::primary);
        QCOMPARE(link.infoText(), i18n::t(QStringLiteral("tgPasteHint")) + QStringLiteral(" · +998 90 123 45 67"));

        QCOMPARE(login_screen::maskPhone_(QStringLiteral("+998 90 123 45 67")), QStringLiteral("+998 90 *** 45 67"));
        // A number too short to mask is returned unchanged.
        QCOMPARE(login_screen::maskPhone_(QStringLiteral("+998 90 123")), QStringLiteral("+998 90 123"));
        QCOMPARE(CodeStep_::countdownText(60), QStringLiteral("1:00"));
        QCOMPARE(CodeStep_::countdownText(9), QStringLiteral("0:09"));
    }

    // However narrow the line, the phone number is never broken across two lines.
    void informationLineKeepsThePhoneTogether_data() {
        QTest::addColumn<bool>("viaTelegram");
        QTest::addColumn<QString>("phone");
        QTest::newRow("bot") << true << QStringLiteral("+998 90 *** 45 67");
        QTest::newRow("link opened") << false << QStringLiteral("+998 90 123 45 67");
    }
    void informationLineKeepsThePhoneTogether() {
        QFETCH(bool, viaTelegram);
        QFETCH(QString, phone);
        CodeStep_ step({QStringLiteral("901234567"), QStringLiteral("https://t.me/dokon_bot?start=x"), viaTelegram});
        // The tap puts the hint in front of the number, which makes the line long enough to wrap.
        if (!viaTelegram) step.findChild<DsButton*>(QStringLiteral("codeTelegram"))->tap();
        auto* info = step.findChild<RunsText*>(QStringLiteral("codeInfo"));
        QVERIFY(info);
        // At 2000 pixels everything fits on one line, so the breaks found below come from the
        // width and not from the text itself.
        QVERIFY(info->lineTexts(2000).size() == 1);
        // Tries the widths in steps of 4 pixels. In each case one of the lines must contain the
        // whole number.
        for (int w = 160; w <= 720; w += 4) {
            const QStringList lines = info->lineTexts(w);
            QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(phone); }),
                     qPrintable(QStringLiteral("%1 px: %2").arg(w).arg(lines.join(QStringLiteral(" | ")))));
        }
    }

    // The countdown's line sits on the middle of its ring.
    void countdownSitsOnItsRing() {
        CodeStep_ step({QStringLiteral("901234567"), QString(), true});
        step.resize(400, 700);
        step.show();
        QCoreApplication::processEvents();
        auto* counting = step.findChild<QWidget*>(QStringLiteral("codeCounting"));
        auto* text = step.findChild<RunsText*>(QStringLiteral("codeResendIn"));
        QVERIFY(counting && text && counting->isVisible());
        // Relies on the ring being the first item of the row's layout. Putting another widget in
        // front of it would make the test measure the wrong one.
        QWidget* ring = counting->layout()->itemAt(0)->widget();
        QVERIFY(ring);
        // The runs are drawn from the top, so the widget must be as high as its line.
        QVERIFY2(std::abs(text->height() - text->heightForWidth(text->width())) <= 1, qPrintable(QString::number(text->height())));
        // Both middles are converted to the coordinates of their common parent; only then can they
        // be compared.
        const double textMid = text->mapTo(counting, QPointF(0, text->height() / 2.0)).y();
        const double ringMid = ring->mapTo(counting, QPointF(0, ring->height() / 2.0)).y();
        QVERIFY2(std::abs(textMid - ringMid) <= 1, qPrintable(QStringLiteral("%1 / %2").arg(textMid).arg(ringMid)));
    }

    void otpRows() {
        OtpBoxes boxes({6, false});
        OtpBoxes dots({4, true});
        QCOMPARE(boxes.autofillHint(), QStringLiteral("oneTimeCode"));
        QCOMPARE(dots.autofillHint(), QString());
        dots.show();
        dots.field()->setFocus();
        QTest::keyClicks(dots.field(), QStringLiteral("12"));
        QCOMPARE(dots.cellAt(0), OtpBoxes::Cell::Filled);
        // Whether the field gets the focus depends on the platform the test runs on, so both
        // outcomes are accepted. The next empty cell counts as current only while the field has
        // it.
        QCOMPARE(dots.cellAt(2), dots.field()->hasFocus() ? OtpBoxes::Cell::Current : OtpBoxes::Cell::Empty);
        QCOMPARE(dots.cellAt(3), OtpBoxes::Cell::Empty);
        // Together with the first two that makes six digits for four cells; the 5 and the 6 are
        // refused.
        QTest::keyClicks(dots.field(), QStringLiteral("3456"));
        QCOMPARE(dots.text(), QStringLiteral("1234"));
    }

    // --- end to end --------------------------------------------------------------------------

    void ownerSignsInThroughTheRealWidgets() {
        // Runs the whole application instead of a lone screen, from the phone to the main window,
        // and then checks what was sent on the way.
        ZelmoraApp app;
        app.resize(1200, 800);
        app.show();
        QCoreApplication::processEvents();
        auto* s = qobject_cast<LoginScreen*>(app.rootSwitch()->current());
        QVERIFY(s);
        toCodeStep(s);
        QVERIFY(s->codeStep()->infoText().contains(QStringLiteral("+998 90 *** 45 67")));
        QTest::keyClicks(s->codeStep()->boxes()->field(), QStringLiteral("482913"));
        // The root swaps the login screen for the shell after the sign-in, so from here on the
        // test asks the root for the current widget and no longer uses `s`.
        QVERIFY(support::spinUntil([&] {
            QWidget* w = app.rootSwitch()->current();
            return w && w->objectName() == QStringLiteral("appShell");
        }));
        QCOMPARE(*Session::token(), QStringLiteral("tok-owner"));
        QCOMPARE(Session::shop()->s("owner_name"), QStringLiteral("Akmal"));
        const auto otp = stub->requestsTo("POST", "/auth/request-otp");
        const auto verify = stub->requestsTo("POST", "/auth/verify");
        QCOMPARE(int(otp.size()), 1);
        QCOMPARE(int(verify.size()), 1);
        QCOMPARE(verify[0].json()["phone"], Json("+998901234567"));
        QCOMPARE(verify[0].json()["code"], Json("482913"));
        // The verification itself goes out without a token, as none exists before its answer.
        QVERIFY(!verify[0].hasHeader("authorization"));
        // The shop's data is requested only after the sign-in, possibly later than the shell
        // appears, so the request is waited for before its token is checked.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me").empty(); }));
        QCOMPARE(bearerOf(stub->requestsTo("GET", "/me").back()), QStringLiteral("Bearer tok-owner"));
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
