/*
 * Produces the texts that carry an update past the exit of the running program, and tests whether
 * a folder accepts files. installScript writes the PowerShell steps, powershellArgs the arguments
 * that run a saved script, and launcherText a VBScript line that starts PowerShell with such
 * arguments. Paths enter PowerShell code through psQuote, so its quoting rules hold for all of
 * these steps.
 */
#include "core/updater/install_script.h"

#include "core/updater/apply.h"
#include "core/updater/release.h"

#include <QDir>
#include <QFile>

namespace updater {

// Inside single quotes PowerShell expands neither $ nor backticks, so only quote characters need
// care: they are doubled, and it's becomes 'it''s'. Control characters throw, because a line break
// would split the script line.
QString psQuote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) throw UpdateError(QStringLiteral("path: control character"));
        out += c;
        // ' and the four typographic single quotes PowerShell accepts as quotes.
        switch (c.unicode()) {
        case 0x0027:
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
            out += c;
            break;
        default:
            break;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

// The script waits up to 60 seconds for the old process, runs the install mode, restarts the
// program and cleans up. If no process object comes back, as when elevation is declined, $rc is
// 'start' and the marker is written too. The order path carries its own double quotes, so one with
// spaces stays a single argument.
QString installScript(const InstallPlan& p) {
    const QString install = psQuote(p.installDir);
    QStringList l;
    // With Continue, a failing command does not keep the later restart and cleanup lines from
    // running.
    l << QStringLiteral("$ErrorActionPreference = 'Continue'")
      << QStringLiteral("Start-Transcript -Path ") + psQuote(p.logPath) + QStringLiteral(" -Force | Out-Null")
      << QStringLiteral("Wait-Process -Id ") + QString::number(p.pid) +
             QStringLiteral(" -Timeout 60 -ErrorAction SilentlyContinue")
      << QStringLiteral("Start-Sleep -Milliseconds 500")
      // The installed program checks the tree against the signed archive
      // and copies it; the script only passes the order's path.
      << QStringLiteral("$p = Start-Process -FilePath ") + psQuote(p.exePath) + QStringLiteral(" -ArgumentList ") +
             psQuote(QLatin1String(kApplyOption) + QStringLiteral(" \"") + p.orderPath + QStringLiteral("\"")) +
             (p.elevate ? QStringLiteral(" -Verb RunAs") : QString()) + QStringLiteral(" -WindowStyle Hidden -Wait -PassThru")
      << QStringLiteral("$rc = if ($p) { $p.ExitCode } else { 'start' }")
      << QStringLiteral("\"apply: $rc\"")
      << QStringLiteral("if (\"$rc\" -ne '0') { Set-Content -LiteralPath ") + psQuote(p.markerPath) +
             QStringLiteral(" -Value \"$rc\" -ErrorAction SilentlyContinue }")
      // The old program starts again when nothing was copied.
      << QStringLiteral("Start-Process -FilePath ") + psQuote(p.exePath) + QStringLiteral(" -WorkingDirectory ") + install
      << QStringLiteral("Remove-Item -LiteralPath ") + psQuote(p.workDir) +
             QStringLiteral(" -Recurse -Force -ErrorAction SilentlyContinue")
      << QStringLiteral("Remove-Item -LiteralPath ") + psQuote(p.archivePath) + QStringLiteral(" -Force -ErrorAction SilentlyContinue")
      << QStringLiteral("Remove-Item -LiteralPath ") + psQuote(p.checkedArchive) + QStringLiteral(" -Force -ErrorAction SilentlyContinue")
      << QStringLiteral("Remove-Item -LiteralPath ") + psQuote(p.orderPath) + QStringLiteral(" -Force -ErrorAction SilentlyContinue")
      << QStringLiteral("Stop-Transcript | Out-Null");
    return l.join(QStringLiteral("\r\n"));
}

QString powershellArgs(const QString& scriptPath) {
    // The call operator is needed: a quoted path alone would only be printed as a string.
    const QString command = QStringLiteral("& ") + psQuote(scriptPath);
    QByteArray utf16;
    // -EncodedCommand takes Base64 of UTF-16 with the low byte first, so "&" becomes 26 00. The
    // result has no spaces or quotes to escape.
    for (QChar c : command) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    return QStringLiteral("-NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand ") +
           QString::fromLatin1(utf16.toBase64());
}

QString launcherText(const QString& psArgs) {
    QString args = psArgs;
    // VBScript writes a double quote inside a string as two.
    args.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // Window style 0 hides the window, and False returns without waiting for PowerShell to end.
    return QStringLiteral("CreateObject(\"WScript.Shell\").Run \"powershell.exe ") + args + QStringLiteral("\", 0, False\r\n");
}

// Really creates, writes and deletes a file, since permission flags alone may not tell the truth
// on Windows. Failure of any step counts as not writable.
bool probeWritable(const QString& dir) {
    const QString probe = QDir(dir).filePath(QStringLiteral(".zm-write-test"));
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool wrote = f.write("1", 1) == 1 && f.flush();
    // Windows does not delete a file that is still open this way, so it is closed first.
    f.close();
    const bool removed = QFile::remove(probe);
    return wrote && removed;
}

} // namespace updater
