/*
 * Runs WinShortcut::ensure() against a replaced process runner, a temporary home and a settable
 * program path, and checks what it leaves behind. init() installs these before each test, and the
 * test then picks the Windows or Linux branch with setWindowsIntegration() and awaits ensure(). On
 * the Windows branch the evidence is the PowerShell call kept by the runner, whose script is
 * decoded back to text. On the Linux branch it is the desktop entry files. Both branches share the
 * stored preference "zm.win.shortcut", which holds the path last handled and decides whether a
 * second ensure() does any work.
 */
#include "core/platform/notifications.h"
#include "core/platform/platform.h"
#include "core/storage.h"
#include "core/win_shortcut.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <mutex>

namespace {

// Records every program start and answers with a programmed output.
class RecordingRunner final : public platform::ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList args;
    };
    // Set both before awaiting ensure(): tests write them without the mutex that run() holds while
    // it reads them.
    bool canStart = true;
    QByteArray out = "OK\r\n";
    std::mutex mu;
    QList<Call> calls;
    // The call is recorded even when the start is made to fail, so tests can count attempts. In
    // that case the exit code and output keep their defaults, and `out` never reaches the caller.
    platform::ProcessResult run(const QString& program, const QStringList& args, int) override {
        std::lock_guard l(mu);
        calls.push_back({program, args});
        platform::ProcessResult r;
        r.started = canStart;
        if (canStart) {
            r.exitCode = 0;
            r.out = out;
        }
        return r;
    }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    // Returns a copy taken under the lock, so the caller can walk the list without holding the
    // mutex.
    QList<Call> all() {
        std::lock_guard l(mu);
        return calls;
    }
};

// Joins byte pairs with the low byte first: 0x41 0x00 gives "A". The uchar casts keep bytes from
// 0x80 up from turning negative and spoiling the high half, and an odd last byte is dropped.
QString decodeUtf16Base64(const QString& b64) {
    const QByteArray bytes = QByteArray::fromBase64(b64.toLatin1());
    QString s;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return s;
}

// Takes the text between the marker and the next single quote. Base64 has no quote in its
// alphabet, so the first one found ends the argument. Without the marker the result is empty and
// the caller's comparison fails.
QString b64Arg(const QString& statement) {
    const QString pre = "FromBase64String('";
    const qsizetype at = statement.indexOf(pre);
    if (at < 0) return {};
    const qsizetype from = at + pre.size();
    return QString::fromUtf8(QByteArray::fromBase64(statement.mid(from, statement.indexOf('\'', from) - from).toLatin1()));
}

// A file that cannot be opened reads as empty, so a missing entry shows up as a failed content
// check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstWinShortcut : public QObject {
    Q_OBJECT

    std::unique_ptr<support::TempHome> home;
    std::shared_ptr<RecordingRunner> runner;
    // Read through the lambda set in init() on every call, so a test can move the program between
    // two ensure() calls by assigning a new path.
    QString exe;

private slots:
    void init() {
        home = std::make_unique<support::TempHome>();
        runner = std::make_shared<RecordingRunner>();
        platform::setProcesses(runner);
        // The space, the apostrophe and the dollar sign all mean something to PowerShell, so a
        // path pasted into the script unencoded would be misread.
        exe = QStringLiteral("/opt/Zelmora O'Brien $x/zelmora.exe");
        WinShortcut::executablePath = [this] { return exe; };
    }
    void cleanup() {
        home.reset();
        platform::setProcesses(nullptr);
    }

    // --- Windows --------------------------------------------------------------

    void powershellCommand() {
        platform::setWindowsIntegration(true);
        support::await(WinShortcut::ensure());
        const auto calls = runner->all();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].program, QStringLiteral("powershell.exe"));
        // The first five arguments are fixed switches. The sixth, at index 5, is the script, which
        // -EncodedCommand takes as Base64 over UTF-16 with the low byte first.
        QCOMPARE(calls[0].args.mid(0, 5),
                 (QStringList{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-EncodedCommand"}));
        // Splitting on "; $" also removes the dollar sign, so pieces start with the bare variable
        // name, as in "exe = ". The loop begins with "; foreach" and is not cut off, which is why
        // the targets piece checked below contains it.
        const QStringList st = decodeUtf16Base64(calls[0].args.value(5)).split(QStringLiteral("; $"));
        // Paths travel as Base64, so quotes and dollars in them need no quoting.
        QVERIFY(st.contains(QStringLiteral("d = [Text.Encoding]::UTF8")));
        QString exeLine, dirLine, targets, loop;
        for (const QString& s : st) {
            if (s.startsWith("exe = ")) exeLine = s;
            if (s.startsWith("dir = ")) dirLine = s;
            if (s.startsWith("targets = ")) targets = s;
        }
        QCOMPARE(b64Arg(exeLine), exe);
        QCOMPARE(b64Arg(dirLine), QStringLiteral("/opt/Zelmora O'Brien $x"));
        // The desktop comes first, then the programs folder. GetFolderPath gives an empty string
        // for a folder that does not exist, and `if ($t)` passes over it.
        QVERIFY(targets.startsWith(QStringLiteral("targets = @([Environment]::GetFolderPath('Desktop'), "
                                                  "(Join-Path ([Environment]::GetFolderPath('Programs')) '')); "
                                                  "foreach ($t in $targets) { if ($t) {")));
        const QString script = decodeUtf16Base64(calls[0].args.value(5));
        QVERIFY(script.contains(QStringLiteral("$sh = New-Object -ComObject WScript.Shell")));
        QVERIFY(script.contains(QStringLiteral("Join-Path $t 'Zelmora.lnk'")));
        QVERIFY(script.contains(QStringLiteral("$l.IconLocation = \"$exe,0\"")));
        QVERIFY(script.contains(QStringLiteral("$l.Description = 'Zelmora'")));
        // The closing literal is printed once the script reaches its end. That output is what
        // ensure() takes as success, as preferenceOnlyOnSuccess shows.
        QVERIFY(script.endsWith(QStringLiteral("; 'OK'")));
        QVERIFY(!script.contains(exe));
    }

    void preferenceOnlyOnSuccess_data() {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<bool>("stored");
        QTest::newRow("script reports OK") << true << QByteArray("OK\r\n") << true;
        QTest::newRow("no output") << true << QByteArray() << false;
        QTest::newRow("error text") << true << QByteArray("Exception calling Save") << false;
        // The programmed "OK" is withheld by run() when the start fails, so nothing may be stored
        // here.
        QTest::newRow("cannot start") << false << QByteArray("OK") << false;
    }
    void preferenceOnlyOnSuccess() {
        QFETCH(bool, starts);
        QFETCH(QByteArray, out);
        QFETCH(bool, stored);
        platform::setWindowsIntegration(true);
        runner->canStart = starts;
        runner->out = out;
        support::await(WinShortcut::ensure());
        // The stored value is the path itself and not a flag, which lets a later start notice that
        // the program has moved.
        QCOMPARE(Store::get("zm.win.shortcut"), stored ? std::optional<QString>(exe) : std::nullopt);
        // Without success the next start tries again.
        support::await(WinShortcut::ensure());
        // After a success the second ensure() finds its own path stored and starts nothing, so one
        // call remains. After a failure it runs again, making two.
        QCOMPARE(runner->all().size(), stored ? 1 : 2);
    }

    void samePathOnceMovedPathAgain() {
        platform::setWindowsIntegration(true);
        support::await(WinShortcut::ensure());
        support::await(WinShortcut::ensure());
        QCOMPARE(runner->all().size(), 1);
        exe = QStringLiteral("/home/u/Zelmora/zelmora.exe");
        support::await(WinShortcut::ensure());
        QCOMPARE(runner->all().size(), 2);
        // Here the split is on "; " alone, and the statement that sets the path is the third one,
        // at index 2.
        QCOMPARE(b64Arg(decodeUtf16Base64(runner->all().last().args.value(5)).split("; ").value(2)), exe);
        QCOMPARE(Store::get("zm.win.shortcut"), std::optional<QString>(exe));
    }

    // --- Linux ----------------------------------------------------------------

    void desktopEntries() {
        platform::setWindowsIntegration(false);
        exe = home->file("apps/Zel \"mora\" 100%/zelmora");
        const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // The desktop folder has to exist beforehand, because ensure() does not create it; see
        // noDesktopFolderIsNotMade.
        QVERIFY(QDir().mkpath(desk));
        support::await(WinShortcut::ensure());
        QVERIFY(runner->all().isEmpty());
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        const QByteArray entry = readAll(QDir(apps).filePath("zelmora.desktop"));
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nName=Zelmora\n"));
        // Quotes escaped inside the quoted argument, the percent doubled.
        const QByteArray execLine = "\nExec=\"" + home->file("apps/Zel \\\\\"mora\\\\\" 100%%/zelmora").toUtf8() + "\"\n";
        QVERIFY2(entry.contains(execLine), entry.constData());
        QCOMPARE(readAll(QDir(desk).filePath("zelmora.desktop")), entry);
        QCOMPARE(Store::get("zm.win.shortcut"), std::optional<QString>(exe));
    }

    void noDesktopFolderIsNotMade() {
        platform::setWindowsIntegration(false);
        exe = home->file("bin/zelmora");
        const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QDir(desk).removeRecursively();
        support::await(WinShortcut::ensure());
        QVERIFY(!QFileInfo::exists(desk));
        QVERIFY(QFileInfo::exists(
            QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)).filePath("zelmora.desktop")));
        // A missing desktop folder does not count as a failure: the path is stored all the same,
        // and the next start has nothing to do.
        QCOMPARE(Store::get("zm.win.shortcut"), std::optional<QString>(exe));
    }

    void pathWithLineBreakIsRefused() {
        platform::setWindowsIntegration(false);
        // Desktop entries are read line by line, so a raw line break would end the Exec value and
        // begin a second Exec key with the rest of the path.
        exe = home->file("bin/zel\nExec=rm -rf ~/zelmora");
        support::await(WinShortcut::ensure());
        QVERIFY(!QFileInfo::exists(
            QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)).filePath("zelmora.desktop")));
        QVERIFY(!Store::get("zm.win.shortcut"));
    }
};

QTEST_MAIN(TstWinShortcut)
#include "tst_win_shortcut.moc"
