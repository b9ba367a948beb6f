#pragma once
// The application run in POS desk mode as a shop runs it: the mode set before
// the window is made (it reads it as it starts), then the desk once shown.

#include "app/root.h"
#include "core/storage.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "support/wait.h"

#include <QtTest>

namespace support {

inline void turnPosModeOn() {
    Store::set(QStringLiteral("zm.pos.v1"), QStringLiteral("1"));
    PosPrefs::reset();
}

// The window shown at the size; the desk once it is the root's view, else null.
inline PosShell* shownPosDesk(ZelmoraApp& app, int width = 1280, int height = 800) {
    app.resize(width, height);
    app.show();
    if (!QTest::qWaitForWindowExposed(&app)) return nullptr;
    const bool there = spinUntil([&] {
        QWidget* w = app.rootSwitch()->current();
        return w && w->objectName() == QStringLiteral("posShell");
    }, 3000);
    return there ? qobject_cast<PosShell*>(app.rootSwitch()->current()) : nullptr;
}

} // namespace support
