#pragma once
// The texts that hand the installation over to Windows: the PowerShell script
// that waits for this process, has the installed program check and copy the
// unpacked tree (its install mode, elevated when the installation folder is
// not writable) and restarts the program, and the VBScript launcher that
// starts the script hidden. Both live in a folder the user can write, so
// neither holds anything the elevated step relies on.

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
    QString checkedArchive;  // the checked copy the install mode reads
    QString orderPath;       // what the install mode is asked to do
    QString markerPath;      // written when the copy does not happen or fails
    bool elevate = false;    // the installation folder is not writable
};

// A PowerShell single-quoted literal: every character PowerShell reads as a
// single quote is doubled. Control characters cannot be quoted: UpdateError.
QString psQuote(const QString& text);

// The script, lines joined by CR LF.
QString installScript(const InstallPlan& plan);

// The PowerShell command line; the script path travels encoded, so no
// quoting of the command line depends on it.
QString powershellArgs(const QString& scriptPath);

// One VBScript statement ending with CR LF; the script runs with the user's
// rights, only the install mode is elevated.
QString launcherText(const QString& psArgs);

// Writes and deletes ".zm-write-test" in dir.
bool probeWritable(const QString& dir);

} // namespace updater
