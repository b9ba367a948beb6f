#pragma once
// What a benchmark of a screen needs before its first widget: the offscreen
// platform repainting at once, a home of its own, the bundled fonts and the
// translations loaded as the application loads them, the light theme and a
// signed-in shop owner.

#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "core/storage.h"
#include "ui/anim/anim.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace bench {

// Before the QApplication: offscreen, and a repaint as soon as asked, so that
// one iteration holds one whole frame.
inline void offscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

struct ScreenHost {
    QTemporaryDir home;
    explicit ScreenHost(int64_t nowMs, const char* shopType = "oziq") {
        platform::setFolders(platform::foldersUnder(home.path()));
        Store::initSync();
        fonts::loadBundled();
        anim::AnimClock::setManual(true);
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await I18n::load();
            done = true;
        };
        auto task = run();
        while (!done) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        theme::setActiveDark(false);
        theme::applyTheme(theme::buildThemeFor(AppTokens::lightSet()));
        Session::updateShop(Json{{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", shopType}});
        clock_::setManual(nowMs, 1'000'000);
    }
};

// One frame after a change: layouts, the widgets let go, the repaint.
inline void frame() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace bench
