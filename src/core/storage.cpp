/*
 * Keeps the preferences as one JSON object in memory and mirrors it to a file. Reads are answered
 * from memory; a change updates the object, copies it whole into a pending slot and queues a write
 * on a one-thread pool. The mutex guards that slot, not the values themselves, which are read and
 * changed without it. One of the two init calls has to finish first: until then reads give nothing
 * and changes are dropped.
 */
#include "core/storage.h"

#include "core/json.h"
#include "core/platform/platform.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

struct State {
    bool open = false;
    Json values = Json::object();
    QString path;
    // Writes go through one thread, in order; each writes the latest snapshot.
    std::unique_ptr<QThreadPool> writer;
    QMutex mu;
    Json pending;
    bool hasPending = false;
};

State& st() {
    static State s;
    return s;
}

// A file that is missing or cannot be opened reads as an empty object, so a first run starts with
// no preferences.
Json readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    auto parsed = json::parse(f.readAll());
    if (!parsed || !parsed->is_object()) {
        // A damaged store is kept aside, not overwritten silently.
        f.close();
        // QFile::copy refuses to replace an existing file, so the copy kept from an earlier damage
        // has to go first.
        QFile::remove(path + QStringLiteral(".damaged"));
        QFile::copy(path, path + QStringLiteral(".damaged"));
        return Json::object();
    }
    return std::move(*parsed);
}

void writeNow() {
    auto& s = st();
    Json snapshot;
    {
        QMutexLocker l(&s.mu);
        // If three changes are queued before the first job runs, that job writes the state after
        // the third and the other two stop here.
        if (!s.hasPending) return;
        snapshot = std::move(s.pending);
        s.hasPending = false;
    }
    QDir().mkpath(QFileInfo(s.path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one on commit, so an interrupted
    // write leaves the previous preferences in place.
    QSaveFile f(s.path);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QByteArray::fromStdString(snapshot.dump()));
    f.commit();
}

void scheduleWrite() {
    auto& s = st();
    {
        QMutexLocker l(&s.mu);
        s.pending = s.values;
        s.hasPending = true;
    }
    if (!s.writer) {
        s.writer = std::make_unique<QThreadPool>();
        s.writer->setMaxThreadCount(1);
    }
    s.writer->start([] { writeNow(); });
}

void openWith(Json values) {
    auto& s = st();
    s.values = values.is_object() ? std::move(values) : Json::object();
    s.open = true;
}

} // namespace

QString Store::filePath() {
    const QString dir = platform::folders().appSupport();
    return QDir(dir.isEmpty() ? QDir::homePath() : dir).filePath(QStringLiteral("preferences.json"));
}

QCoro::Task<void> Store::init() {
    if (st().open) co_return;
    st().path = filePath();
    const QString path = st().path;
    // Named, not written inside the co_await: GCC 12 destroys such captures twice.
    auto read = [path] { return readFile(path); };
    QFuture<Json> pending = QtConcurrent::run(read);
    Json values = co_await pending;
    // initSync may have opened the store during the wait; its values, perhaps already changed,
    // then win over the ones read here.
    if (!st().open) openWith(std::move(values));
}

void Store::initSync() {
    if (st().open) return;
    st().path = filePath();
    openWith(readFile(st().path));
}

bool Store::isOpen() { return st().open; }

std::optional<QString> Store::get(const QString& key) {
    auto& s = st();
    if (!s.open) return std::nullopt;
    auto it = s.values.find(key.toStdString());
    if (it == s.values.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void Store::set(const QString& key, const QString& value) {
    auto& s = st();
    if (!s.open) return;
    s.values[key.toStdString()] = value.toStdString();
    scheduleWrite();
}

void Store::remove(const QString& key) {
    auto& s = st();
    if (!s.open) return;
    // Told before the erase, and also for a key that has no value.
    if (onRemoved) onRemoved(key);
    if (s.values.erase(key.toStdString()) == 0) return;
    scheduleWrite();
}

void Store::flush() {
    if (st().writer) st().writer->waitForDone();
}

void Store::reset() {
    // Queued jobs use the shared state, so they have to end before the pool and the values are
    // cleared.
    flush();
    auto& s = st();
    s.writer.reset();
    s.open = false;
    s.values = Json::object();
    s.hasPending = false;
}
