#pragma once
// Makes sure the user finds the application: "Zelmora.lnk" on the desktop and
// in the Start-menu programs, once for each location of the executable. On
// Linux the same is a desktop entry in the applications and desktop folders.

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

class WinShortcut {
public:
    static constexpr const char* kPref = "zm.win.shortcut";

    // Never fails; failures go to the debug output with "shortcut: ".
    static QCoro::Task<void> ensure();

    // The PowerShell statements that make both shortcuts.
    static QString script(const QString& exe, const QString& workDir);
    // The desktop entry text for the executable (Linux).
    static QString desktopEntry(const QString& exe, const QString& workDir);

    // The running executable's resolved path; tests point it elsewhere.
    static inline std::function<QString()> executablePath;
};
