/*
 * Creates the application's shortcuts in the background, once for each executable path. ensure
 * compares the resolved path with the one stored under kPref, runs the platform's writer on a
 * worker thread and stores the path only after that writer succeeds, so a failed attempt is
 * repeated at the next call. On Windows the writer runs a generated PowerShell script; elsewhere
 * it writes desktop entry files.
 */
#include "core/win_shortcut.h"

#include "core/platform/notifications.h"
#include "core/platform/platform.h"
#include "core/storage.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kPowerShellTimeoutMs = 60'000;

// Base64 holds no quotes or dollar signs and is plain ASCII, so a path with an apostrophe or
// non-Latin letters cannot end or alter the single-quoted PowerShell string it is placed in.
QString b64(const QString& s) { return QString::fromLatin1(s.toUtf8().toBase64()); }

// canonicalFilePath follows symbolic links and gives an empty string for a file that does not
// exist; the unresolved path is then used. The executablePath hook, when set, replaces all of
// this.
QString currentExecutable() {
    if (WinShortcut::executablePath) return WinShortcut::executablePath();
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// One argument of an Exec line: quoted, with the characters the desktop entry
// format reserves inside quotes escaped, and "%" doubled for field codes.
QString execArg(const QString& arg) {
    QString q;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        q += c;
    }
    // Field codes are doubled before the outer escaping: a folder named 100% becomes 100%%. For
    // a$b the loop gives a\$b, and the last step turns that into a\\$b, which a reader undoes in
    // the opposite order.
    q.replace(QLatin1Char('%'), QLatin1String("%%"));
    q = QLatin1Char('"') + q + QLatin1Char('"');
    // The value itself is a string: its backslashes are escaped once more.
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return q;
}

QString valueText(const QString& s) {
    QString v = s;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return v;
}

bool writeEntry(const QString& file, const QByteArray& text, QString* error) {
    QSaveFile f(file);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure on the
    // way leaves an existing entry as it was. A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        if (error) *error = file + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // Adds the owner's execute bit to the permissions already there; many desktops start an entry
    // lying on the desktop only when it is executable. The result of this step is not part of the
    // return value.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeUser);
    return true;
}

struct Outcome {
    bool ok = false;
    QString error;
};

Outcome runPowerShell(const QString& exe, const QString& dir) {
    const platform::ProcessResult r = platform::processes().run(
        QStringLiteral("powershell.exe"), platform::powershellArgs(WinShortcut::script(exe, dir)), kPowerShellTimeoutMs);
    if (!r.started) return {false, QStringLiteral("powershell.exe could not be started")};
    // The script's last statement prints OK and errors stop it earlier, so the word in the output
    // is the sign of success; the exit code is not consulted.
    if (!r.out.contains("OK"))
        return {false, QStringLiteral("script failed: ") + QString::fromLocal8Bit(r.err).trimmed()};
    return {true, {}};
}

Outcome writeDesktopEntries(const QString& exe, const QString& dir) {
    // An entry is read line by line, so a line break in the path would begin a new key. The check
    // covers the working folder as well, because ensure derives it from this path.
    if (exe.contains(QLatin1Char('\n')) || exe.contains(QLatin1Char('\r')))
        return {false, QStringLiteral("executable path cannot be written to a desktop entry")};
    const QByteArray text = WinShortcut::desktopEntry(exe, dir).toUtf8();
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (apps.isEmpty() || !QDir().mkpath(apps)) return {false, QStringLiteral("no applications folder")};
    Outcome o;
    o.ok = writeEntry(QDir(apps).filePath(QStringLiteral("zelmora.desktop")), text, &o.error);
    if (!o.ok) return o;
    // The desktop folder is not made when the user has none.
    const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A desktop location that is the home folder itself gets no entry. If the desktop write fails
    // after the applications one succeeded, the whole outcome is a failure and both files are
    // written again next time.
    if (!desk.isEmpty() && QFileInfo(desk).isDir() && QDir(desk) != QDir::home())
        o.ok = writeEntry(QDir(desk).filePath(QStringLiteral("zelmora.desktop")), text, &o.error);
    return o;
}

} // namespace

QString WinShortcut::script(const QString& exe, const QString& workDir) {
    return QStringList{
        // Without this a failed save would still reach the final 'OK'.
        QStringLiteral("$ErrorActionPreference = 'Stop'"),
        QStringLiteral("$d = [Text.Encoding]::UTF8"),
        QStringLiteral("$exe = $d.GetString([Convert]::FromBase64String('") + b64(exe) + QStringLiteral("'))"),
        QStringLiteral("$dir = $d.GetString([Convert]::FromBase64String('") + b64(workDir) + QStringLiteral("'))"),
        QStringLiteral("$sh = New-Object -ComObject WScript.Shell"),
        QStringLiteral("$targets = @([Environment]::GetFolderPath('Desktop'), "
                       "(Join-Path ([Environment]::GetFolderPath('Programs')) ''))"),
        QStringLiteral("foreach ($t in $targets) { if ($t) { $l = $sh.CreateShortcut((Join-Path $t 'Zelmora.lnk')); "
                       "$l.TargetPath = $exe; $l.WorkingDirectory = $dir; $l.IconLocation = \"$exe,0\"; "
                       "$l.Description = 'Zelmora'; $l.Save() } }"),
        QStringLiteral("'OK'"),
    }
        .join(QStringLiteral("; "));
}

QString WinShortcut::desktopEntry(const QString& exe, const QString& workDir) {
    const QString icon = platform::appIconPath();
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Zelmora\n"
                          "Comment=Zelmora\n"
                          "Exec=") +
           execArg(exe) + QStringLiteral("\nPath=") + valueText(workDir) + QStringLiteral("\n") +
           (QFileInfo::exists(icon) ? QStringLiteral("Icon=") + valueText(icon) + QStringLiteral("\n") : QString()) +
           QStringLiteral("Terminal=false\nCategories=Office;Finance;\n");
}

QCoro::Task<void> WinShortcut::ensure() {
    const QString exe = currentExecutable();
    if (exe.isEmpty()) {
        qDebug().noquote() << "shortcut: the executable path is unknown";
        co_return;
    }
    // Compared by path, so moving the executable makes the shortcuts again, while a user who
    // deletes them does not get them back from the same location.
    if (Store::get(QLatin1String(kPref)) == exe) co_return;
    const QString dir = QDir::toNativeSeparators(QFileInfo(exe).absolutePath());
    const QString exeNative = QDir::toNativeSeparators(exe);
    const bool windows = platform::windowsIntegration();
    Outcome o;
    try {
        // A named future: a lambda temporary inside co_await is destroyed twice by GCC 12.
        QFuture<Outcome> work = QtConcurrent::run([windows, exeNative, dir] {
            return windows ? runPowerShell(exeNative, dir) : writeDesktopEntries(exeNative, dir);
        });
        // An exception thrown on the worker thread is rethrown here and becomes an ordinary failed
        // outcome.
        o = co_await work;
    } catch (const std::exception& e) {
        o = {false, QString::fromUtf8(e.what())};
    }
    if (!o.ok) {
        qDebug().noquote() << "shortcut:" << o.error;
        co_return;
    }
    Store::set(QLatin1String(kPref), exe);
}
