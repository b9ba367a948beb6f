// The owner's sign-in: the phone step, the code step in its states and the banners.
#include "gallery.h"

#include "core/clock.h"
#include "core/platform/platform.h"
#include "ui/ds_controls.h"
#include "screens/login/auth_frame.h"
#include "screens/login/code_step.h"
#include "screens/login/login_screen.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Pictures the sign-in steps with a fixed phone number and link, mostly by building a CodeStep_
// and placing it in an AuthFrame. Scenes that need more than constructor arguments prepare the
// step inside the factory given to framed(), by a tap or by moving the clock. Whatever they
// replace outside the widget, such as the URL launcher, the clipboard or the clock, is put away
// again afterwards.
CodeStep_::Params params(const QString& link, bool via) {
    CodeStep_::Params p;
    p.phone = QStringLiteral("901234567");
    p.deepLink = link;
    p.viaTelegram = via;
    return p;
}

// The code step in the sign-in frame, with the step prepared by the caller.
QWidget* framed(std::function<CodeStep_*()> make, bool banners = false) {
    // make is called inside the frame's builder, so every build gets a new step and repeats the
    // caller's preparation.
    return new AuthFrame([make, banners](bool) -> QWidget* {
        auto* col = new QWidget;
        auto* v = new QVBoxLayout(col);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(14);
        v->addWidget(make());
        if (banners) {
            DsBanner::Opts info;
            info.tone = QStringLiteral("bad");
            info.icon = glyph::glyphIcon(QStringLiteral("info"));
            v->addWidget(new DsBanner(QStringLiteral("Sessiya tugadi, qaytadan kiring"), info));
            DsBanner::Opts err;
            err.tone = QStringLiteral("bad");
            // Both banners have the same tone and differ in how the icon is given: by name above,
            // by code point and style here.
            err.icon = GlyphIcon{0xE001, GlyphStyle::Round};
            v->addWidget(new DsBanner(QStringLiteral("Kod noto'g'ri. Telegramdagi eng oxirgi kodni kiriting."), err));
        }
        return col;
    });
}

const QString kLink = QStringLiteral("https://t.me/zelmora_bot?start=login");

Register phone("login-phone", [] { return new LoginScreen(QString()); }, 820);
Register phoneExpired("login-phone-message",
                      [] { return new LoginScreen(QStringLiteral("Sessiya tugadi, qaytadan kiring")); }, 900);
Register codeBot("login-code-bot", [] { return framed([] { return new CodeStep_(params(kLink, true)); }); }, 820);
Register codeLink("login-code-link", [] { return framed([] { return new CodeStep_(params(kLink, false)); }); }, 820);
Register codeLinkOpened("login-code-link-opened", [] {
    return framed([] {
        auto* s = new CodeStep_(params(kLink, false));
        // The tap opens nothing from the gallery.
        struct NoLaunch : platform::UrlLauncher {
            // Answering true tells the caller that the link was opened.
            bool open(const QUrl&) override { return true; }
        };
        platform::setUrls(std::make_shared<NoLaunch>());
        if (auto* tg = s->findChild<DsButton*>(QStringLiteral("codeTelegram"))) tg->tap();
        platform::setUrls(nullptr);
        return s;
    });
}, 820);
Register codePaste(Scene{QStringLiteral("login-code-paste"),
                         [] { return framed([] { return new CodeStep_(params(kLink, true)); }); }, 820,
                         [] { QGuiApplication::clipboard()->setText(QStringLiteral("Zelmora kodi: 482913")); },
                         [] { QGuiApplication::clipboard()->clear(); }});
// The code step some time after the code was sent (the clock is the gallery's own).
Scene codeAfter(const char* name, int64_t ms) {
    return Scene{QString::fromLatin1(name),
                 [ms] {
                     return framed([ms] {
                         auto* s = new CodeStep_(params(kLink, true));
                         // Advanced only after the step exists, so that the step starts at the set
                         // time and is then exactly ms old. pump() makes it take in the new time
                         // at once.
                         clock_::advance(ms);
                         s->pump();
                         return s;
                     });
                 },
                 820, [] { clock_::setManual(1'765'800'000'000LL, 1'000'000); }, [] { clock_::reset(); }};
}
// 23 seconds pictures the countdown still running, 60 seconds the offer to send again.
Register codeCounting(codeAfter("login-code-counting", 23'000));
Register codeResend(codeAfter("login-code-resend", 60'000));
Register banners("login-banners", [] { return framed([] { return new CodeStep_(params(kLink, true)); }, true); }, 1000);

} // namespace
