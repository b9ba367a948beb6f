#pragma once
// What the program needs of the operating system, behind small interfaces so
// that every part runs here and tests can put fakes in their place.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Known folders. An empty string means the platform has no such folder.
struct KnownFolders {
    virtual ~KnownFolders() = default;
    virtual QString appSupport() const = 0;   // application support (offline store, preferences)
    virtual QString documents() const = 0;
    virtual QString downloads() const = 0;
    virtual QString temp() const = 0;
    virtual QString localAppData() const = 0; // the user's local application data (error log)
};

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool started = false;
};

// Starts programs; tests put a recorder here.
struct ProcessRunner {
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const QString& program, const QStringList& args, int timeoutMs) = 0;
    virtual bool startDetached(const QString& program, const QStringList& args) = 0;
};

struct UrlLauncher {
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl& url) = 0;
    // Opens the link in the external application registered for it and tells
    // whether that application took it. The default asks open().
    virtual QCoro::Task<bool> openExternal(QUrl url);
};

// The system clipboard; tests put one here that can refuse.
struct Clipboard {
    virtual ~Clipboard() = default;
    // Puts the text on the clipboard; false when the clipboard did not take it.
    virtual bool setText(const QString& text) = 0;
};

KnownFolders& folders();
ProcessRunner& processes();
UrlLauncher& urls();
Clipboard& clipboard();

// Installs replacements (tests); a null pointer restores the system one.
void setFolders(std::shared_ptr<KnownFolders> f);
void setProcesses(std::shared_ptr<ProcessRunner> p);
void setUrls(std::shared_ptr<UrlLauncher> u);
void setClipboard(std::shared_ptr<Clipboard> c);

// A folder set rooted in one directory (tests, portable runs).
std::shared_ptr<KnownFolders> foldersUnder(const QString& root);

// Bytes from a cryptographically secure source.
QByteArray secureRandom(int n);

// A short tag naming the platform, for the User-Agent header.
QString platformTag();

} // namespace platform
