/*
 * Finds a module's library file, loads it and returns the address of one exported function. The
 * public functions that touch the folder lists or the table of resolved entries share one State
 * and hold its mutex throughout, loading included. Successes are kept in the table, while failures
 * are not.
 */
#include "core/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace module_loader {
namespace {

struct State {
    QMutex mutex;
    QStringList added;
    // Once set, even to an empty list, it overrides both added and the program's folder.
    std::optional<QStringList> replaced;
    QHash<QString, QFunctionPointer> entries;  // "name/symbol"
};

State& state() {
    // Built on first use, so addBuildFolder can run before main() whatever the order of static
    // initialisation.
    static State s;
    return s;
}

// The caller must already hold the mutex; it is not recursive, so resolve() calls this and not
// folders().
QStringList foldersLocked(const State& s) {
    if (s.replaced) return *s.replaced;
    QStringList out = s.added;
    // The program's folder is known only once the application exists.
    if (QCoreApplication::instance()) out.append(QCoreApplication::applicationDirPath());
    return out;
}

} // namespace

// Called by the file a build tree generates for each of its programs, before main().
void addBuildFolder(const char* folder) { addFolder(QString::fromUtf8(folder)); }

QString fileName(const QString& name) {
#if defined(Q_OS_WIN)
    return name + QStringLiteral(".dll");
#elif defined(Q_OS_DARWIN)
    return QStringLiteral("lib") + name + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + name + QStringLiteral(".so");
#endif
}

void addFolder(const QString& folder) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.added.contains(folder)) s.added.append(folder);
}

void setFolders(const QStringList& folders) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.replaced = folders;
    // Without this, resolve() would answer from the table and never search the new folders.
    s.entries.clear();
}

QStringList folders() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return foldersLocked(s);
}

Entry resolve(const QString& name, const char* symbol) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const QString key = name + QLatin1Char('/') + QLatin1String(symbol);
    if (const auto found = s.entries.constFind(key); found != s.entries.constEnd()) return {*found, {}};
    const QString file = fileName(name);
    QStringList tried;
    for (const QString& folder : foldersLocked(s)) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo::exists(path)) {
            tried.append(path);
            continue;
        }
        // Never unloaded: objects made by the module live on after this call.
        QLibrary lib(path);
        // A file that exists but fails to load, or lacks the symbol, ends the search; later
        // folders are not tried.
        if (!lib.load()) return {nullptr, lib.errorString()};
        QFunctionPointer f = lib.resolve(symbol);
        if (!f) return {nullptr, QStringLiteral("%1 has no entry %2").arg(path, QLatin1String(symbol))};
        s.entries.insert(key, f);
        return {f, {}};
    }
    return {nullptr, QStringLiteral("%1 not found in: %2").arg(file, tried.join(QStringLiteral(", ")))};
}

} // namespace module_loader
