#include "core/platform/platform.h"

#include <qcoro/qcorosignal.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <sodium.h>

#include <stdexcept>

namespace platform {
namespace {

// Tells a waiting coroutine that its process changed state. QProcess::stateChanged
// is not awaited itself: QCoro binds that private signal's tag argument, which Qt
// passes as a null pointer, to a reference (undefined behaviour).
class ProcessStateRelay : public QObject {
    Q_OBJECT
signals:
    void changed();
};

class SystemFolders final : public KnownFolders {
public:
    QString appSupport() const override {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QString documents() const override {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QString downloads() const override {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    QString temp() const override { return QDir::tempPath(); }
    QString localAppData() const override {
#ifdef Q_OS_WIN
        return qEnvironmentVariable("LOCALAPPDATA");
#else
        // The XDG data home plays the part of the local application data.
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty()) {
            const QString home = QDir::homePath();
            if (home.isEmpty()) return {};
            base = QDir(home).filePath(QStringLiteral(".local/share"));
        }
        return base;
#endif
    }
};

class RootedFolders final : public KnownFolders {
public:
    explicit RootedFolders(QString root) : root_(std::move(root)) {}
    QString appSupport() const override { return sub("support"); }
    QString documents() const override { return sub("documents"); }
    QString downloads() const override { return sub("downloads"); }
    QString temp() const override { return sub("tmp"); }
    QString localAppData() const override { return sub("local"); }

private:
    QString sub(const char* name) const {
        const QString p = QDir(root_).filePath(QString::fromLatin1(name));
        QDir().mkpath(p);
        return p;
    }
    QString root_;
};

class SystemProcesses final : public ProcessRunner {
public:
    ProcessResult run(const QString& program, const QStringList& args, int timeoutMs) override {
        QProcess p;
        p.start(program, args);
        ProcessResult r;
        r.started = p.waitForStarted(timeoutMs);
        if (!r.started) return r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(1000);
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    bool startDetached(const QString& program, const QStringList& args) override {
        return QProcess::startDetached(program, args);
    }
};

class SystemUrls final : public UrlLauncher {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener tells by its exit code whether an application took
    // the link; the URL is its only argument, so nothing in it reaches a shell.
    QCoro::Task<bool> openExternal(QUrl url) override {
        auto proc = std::make_unique<QProcess>();
        proc->setProgram(QStringLiteral("xdg-open"));
        proc->setArguments({url.toString(QUrl::FullyEncoded)});
        proc->start();
        // Both a failed start and an exit leave the process not running.
        ProcessStateRelay relay;
        QObject::connect(proc.get(), &QProcess::stateChanged, &relay, [&relay] { emit relay.changed(); });
        QElapsedTimer waited;
        waited.start();
        while (proc->state() != QProcess::NotRunning) {
            const auto left = std::chrono::milliseconds(std::max<int64_t>(1, 20'000 - waited.elapsed()));
            auto change = qCoro(&relay, &ProcessStateRelay::changed, left);
            const auto changed = co_await std::move(change);
            if (!changed) break;
        }
        if (proc->state() != QProcess::NotRunning) {
            // Some fallbacks keep the opener running with the application: it
            // started and still shows the link, so that counts as opened.
            QProcess* running = proc.release();
            QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
            co_return true;
        }
        co_return proc->error() != QProcess::FailedToStart && proc->exitStatus() == QProcess::NormalExit &&
            proc->exitCode() == 0;
    }
#endif
};

class SystemClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb) return false;
        cb->setText(text);
        // The clipboard gives no answer of its own: what reads back is what it holds.
        return cb->text() == text;
    }
};

std::shared_ptr<KnownFolders> g_folders;
std::shared_ptr<ProcessRunner> g_processes;
std::shared_ptr<UrlLauncher> g_urls;
std::shared_ptr<Clipboard> g_clipboard;

} // namespace

KnownFolders& folders() {
    if (!g_folders) g_folders = std::make_shared<SystemFolders>();
    return *g_folders;
}
ProcessRunner& processes() {
    if (!g_processes) g_processes = std::make_shared<SystemProcesses>();
    return *g_processes;
}
UrlLauncher& urls() {
    if (!g_urls) g_urls = std::make_shared<SystemUrls>();
    return *g_urls;
}

Clipboard& clipboard() {
    if (!g_clipboard) g_clipboard = std::make_shared<SystemClipboard>();
    return *g_clipboard;
}

QCoro::Task<bool> UrlLauncher::openExternal(QUrl url) { co_return open(url); }

void setClipboard(std::shared_ptr<Clipboard> c) { g_clipboard = std::move(c); }
void setFolders(std::shared_ptr<KnownFolders> f) { g_folders = std::move(f); }
void setProcesses(std::shared_ptr<ProcessRunner> p) { g_processes = std::move(p); }
void setUrls(std::shared_ptr<UrlLauncher> u) { g_urls = std::move(u); }

std::shared_ptr<KnownFolders> foldersUnder(const QString& root) { return std::make_shared<RootedFolders>(root); }

QByteArray secureRandom(int n) {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("secure random source unavailable");
    QByteArray b(n, Qt::Uninitialized);
    randombytes_buf(b.data(), size_t(n));
    return b;
}

QString platformTag() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows; Qt");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS; Qt");
#else
    return QStringLiteral("Linux; Qt");
#endif
}

} // namespace platform

#include "platform.moc"
