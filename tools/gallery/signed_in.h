#pragma once
// Set-up shared by the scenes of a signed-in window: the demo's stand-in
// service, what the application's start-up installs, and the shop signed in.

#include "core/api.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/shell_screens.h"
#include "shell/nav.h"
#include "shell/offline_bar.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"

#include "support/demo_sign_in.h"
#include "support/stub_service.h"

#include <memory>

namespace gallery {

// The demo's stand-in service, started; a scene file keeps its own for the run.
inline std::unique_ptr<support::StubService> startedDemoService() {
    auto st = std::make_unique<support::StubService>();
    st->installDemo();
    st->start();
    return st;
}

// What the application's start-up installs: the screens the window opens, the
// offline bar of sub-pages, and page headers giving way to the desk's top bar.
inline void installWindowChrome(const support::StubService& service) {
    shell_screens::install();
    SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
    DsHeader::setDeskHides(&DeskChrome::hides);
    Api::setBaseEndpoint(service.base());
}

// The shop signed in; its own language must not replace the run's. The owner
// signs in through the demo's code step first, so pages that ask the service
// for the shop's data get its answers, not a refusal for a missing token.
inline void signInKeepingLanguage(const Json& shop) {
    const QString lang = I18n::lang();
    if (!Api::tokenGetter) Session::init();
    if (!Session::token()) support::signInDemoOwner();
    Session::updateShop(shop);
    I18n::setLang(lang);
}

// Takes back what installWindowChrome put in, and signs out.
inline void removeWindowChrome() {
    DsHeader::setDeskHides(nullptr);
    SubPage::setOfflineBarFactory(nullptr);
    Shell::resetState();
    // The stored token goes too: the next scene may talk to another stand-in,
    // which would refuse it, and its sign-in would be skipped for it.
    Session::logout();
    Session::reset();
    // The session's hooks go with it, so a later scene starts as one never signed in.
    Api::tokenGetter = {};
    Api::onAuthExpired = {};
    Api::onDropToken = {};
    Api::onTermsRequired = {};
}

} // namespace gallery
