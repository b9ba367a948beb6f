#pragma once
// The texts that hand the installation over to Windows: the PowerShell script
// that waits for this process, checks the unpacked tree, copies it over the
// installation and restarts the program, and the VBScript launcher that
// starts it hidden (elevated when the installation folder is not writable).

#include <QList>
#include <QPair>
#include <QString>

namespace updater {

struct InstallPlan {
    QString logPath;
    qint64 pid = 0;
    QString sourceDir;
    QString installDir;
    QString exePath;
    QString workDir;
    QString archivePath;
    QString markerPath;  // written when the copy does not happen or fails
    QList<QPair<QString, QString>> files;  // relative path (backslashes) -> SHA-256, upper-case hex
};

// A PowerShell single-quoted literal: every character PowerShell reads as a
// single quote is doubled. Control characters cannot be quoted: UpdateError.
QString psQuote(const QString& text);

// The script, lines joined by CR LF.
QString installScript(const InstallPlan& plan);

// The PowerShell command line; the script path travels encoded, so no
// quoting of the command line depends on it.
QString powershellArgs(const QString& scriptPath);

// One VBScript statement ending with CR LF.
QString launcherText(const QString& psArgs, bool writable);

// Writes and deletes ".zm-write-test" in dir.
bool probeWritable(const QString& dir);

} // namespace updater
