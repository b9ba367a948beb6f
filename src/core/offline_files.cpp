/*
 * Keeps small files in one offline folder, with the blocking reads, writes and syncs done on a
 * two-thread pool while the callers' coroutines wait. Whole-file writes go through write and pump,
 * which hold one chain per file name and merge requests that arrive while a write is under way.
 * Ordered steps go through inOrder or inOrderAsync and runLine, which hold one queue per group.
 * The two orders are independent of each other. Both live in maps without a lock, and a coroutine
 * holds the map it started with, so reset can swap the maps and older coroutines notice.
 */
#include "core/offline_files.h"

#include "core/async.h"
#include "core/platform/platform.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <deque>
#include <exception>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Atomic because both pool threads may finish a write at the same time. Neither counter is set
// back by reset.
std::atomic<int> g_writes{0};
std::atomic<qint64> g_bytes{0};

// The writes of one file name. At most one runs and one is pending; pending requests share a
// promise and the last encode wins. With A on the worker, requests B and C lead to one more write,
// using C's encode, and both callers resume when it ends: three requests, two files written.
struct Chain {
    bool running = false;
    bool pending = false;
    std::function<QByteArray()> encode;
    std::shared_ptr<QPromise<void>> promise;  // of the pending write
    QFuture<void> pendingFuture;
    QFuture<void> lastFuture;  // of the latest write requested
};

// One queued step, with either prepare or run set. failure goes with run; it is shared because the
// step is moved into the queue while the caller still needs to see the exception.
struct Step {
    std::function<std::function<void()>()> prepare;
    std::function<QCoro::Task<void>()> run;  // a step that waits itself, instead of prepare
    std::shared_ptr<QPromise<void>> done;
    std::shared_ptr<std::exception_ptr> failure;  // of run, for its caller
};
struct Line {
    bool running = false;
    std::deque<Step> steps;
};

struct State {
    // Ordered groups of steps; replaced on reset like the chains.
    std::shared_ptr<QHash<QString, Line>> lines = std::make_shared<QHash<QString, Line>>();
    bool dirTried = false;
    std::optional<QString> dir;
    // Replaced on reset, so that a write still under way keeps its own chains.
    std::shared_ptr<QHash<QString, Chain>> chains = std::make_shared<QHash<QString, Chain>>();
};

State& st() {
    static State s;
    return s;
}

// Never deleted, so no pool destructor waits for tasks at program exit.
QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* tp = new QThreadPool();
        tp->setMaxThreadCount(2);
        return tp;
    }();
    return *p;
}

// fsync covers only what the system already has, so callers flush QFile's own buffer first. Does
// nothing outside Unix.
void syncFile(QFile& f) {
#ifdef Q_OS_UNIX
    ::fsync(f.handle());
#else
    Q_UNUSED(f);
#endif
}

// Syncing the file does not make its new name durable; the folder entry written by the rename
// needs its own sync.
void syncDir(const QString& dir) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dir);
#endif
}

bool renameOver(const QString& from, const QString& to) {
#ifdef Q_OS_UNIX
    // rename(2) replaces the target in one step.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    return QFile::rename(from, to);
#endif
}


// The text of one file to decode; false when it is missing or not readable
// (then existedButBad tells which).
bool readText(const QString& path, QByteArray* bytes, bool* existedButBad) {
    QFile f(path);
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) {
        if (existedButBad) *existedButBad = true;
        return false;
    }
    *bytes = f.readAll();
    return true;
}

// A missing file returns false and leaves existedButBad alone; a file that cannot be opened or
// that decode refuses sets it.
bool decodeOne(const QString& path, const Files_::Decode& decode, bool* existedButBad) {
    QByteArray bytes;
    if (!readText(path, &bytes, existedButBad)) return false;
    if (decode(bytes)) return true;
    if (existedButBad) *existedButBad = true;
    return false;
}

QCoro::Task<void> pump(std::shared_ptr<QHash<QString, Chain>> chains, QString name) {
    for (;;) {
        // Looked up again on each turn: during the wait below another name may be added to the
        // hash, which can move its entries and leave an old reference dangling.
        Chain& c = (*chains)[name];
        if (!c.pending) {
            c.running = false;
            co_return;
        }
        auto encode = std::move(c.encode);
        auto promise = std::move(c.promise);
        // The request is taken out of the chain before the work starts, so a write asked for
        // meanwhile gets a new promise and a turn of its own.
        c.pending = false;
        c.encode = nullptr;
        c.promise.reset();
        c.pendingFuture = QFuture<void>();

        QByteArray bytes;
        bool ok = true;
        try {
            bytes = encode();
        } catch (...) {
            ok = false;
        }
        // After a reset (tests) the store belongs to another home: an old chain writes nothing.
        const bool current = chains == st().chains;
        // The folder is looked up here and not on the worker, because dir changes the shared state
        // without a lock.
        const std::optional<QString> folder = current ? Files_::dir() : std::nullopt;
        if (ok && folder) {
            const QString d = *folder;
            // Named, not a temporary inside co_await: GCC 12 destroys such lambda captures twice.
            QFuture<void> job = QtConcurrent::run(&pool(), [d, name, bytes] {
                if (!Files_::writeAtomic(d, name, bytes)) qWarning().noquote() << "offline: could not write" << name;
            });
            co_await job;
        }
        // Finished also when encoding or writing failed or the chain is old, so that no caller
        // waits forever.
        promise->finish();
    }
}

QCoro::Task<void> runLine(std::shared_ptr<QHash<QString, Line>> lines, QString group) {
    for (;;) {
        // Fetched anew each turn for the same reason as in pump: the wait may have let the hash
        // grow.
        Line& l = (*lines)[group];
        if (l.steps.empty()) {
            l.running = false;
            co_return;
        }
        Step step = std::move(l.steps.front());
        l.steps.pop_front();
        // After a reset (tests) the store belongs to another home: an old line does nothing.
        const bool current = lines == st().lines;
        // The next step starts only after this one ends. A step that queues another in its own
        // group and waits for it would therefore never finish.
        if (step.run) {
            if (current) {
                try {
                    co_await step.run();
                } catch (...) {
                    *step.failure = std::current_exception();
                }
            }
            step.done->finish();
            continue;
        }
        // Stays empty when prepare throws, has nothing to do or belongs to an old line; the step
        // then counts as done without using a worker.
        std::function<void()> work;
        try {
            if (current) work = step.prepare();
        } catch (...) {
        }
        if (work) {
            QFuture<void> job = QtConcurrent::run(&pool(), std::move(work));
            co_await job;
        }
        step.done->finish();
    }
}

} // namespace

namespace {
QFuture<void> enqueueStep(const QString& group, Step step) {
    auto lines = st().lines;
    Line& l = (*lines)[group];
    step.done = std::make_shared<QPromise<void>>();
    step.done->start();
    QFuture<void> mine = step.done->future();
    l.steps.push_back(std::move(step));
    if (!l.running) {
        // Set before runLine starts, since that may work through the queue without waiting and
        // clear the flag again; setting it afterwards would leave the line marked busy with nobody
        // running it.
        l.running = true;
        async::detach(runLine(lines, group), QStringLiteral("offline steps"));
    }
    return mine;
}
} // namespace

QCoro::Task<void> Files_::inOrder(QString group, std::function<std::function<void()>()> prepare) {
    Step step;
    step.prepare = std::move(prepare);
    QFuture<void> mine = enqueueStep(group, std::move(step));
    co_await mine;
}

QCoro::Task<void> Files_::inOrderAsync(QString group, std::function<QCoro::Task<void>()> run) {
    Step step;
    step.run = std::move(run);
    auto failure = std::make_shared<std::exception_ptr>();
    step.failure = failure;
    QFuture<void> mine = enqueueStep(group, std::move(step));
    co_await mine;
    // Read only after the wait, when runLine has stored whatever run threw.
    if (*failure) std::rethrow_exception(*failure);
}

bool Files_::appendSynced(const QString& dir, const QString& name, const QByteArray& header, const QByteArray& bytes) {
    const QString target = QDir(dir).filePath(name);
    // With a 20-byte header and a 100-byte line, the first call writes 120 bytes through the
    // temporary file; the next such line appends 100.
    if (!QFile::exists(target)) return writeAtomic(dir, name, header + bytes);
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    if (f.write(bytes) != bytes.size()) return false;
    if (!f.flush()) return false;
    syncFile(f);
    ++g_writes;
    g_bytes += bytes.size();
    return true;
}

std::optional<QByteArray> Files_::readBytes(const QString& dir, const QString& name) {
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

std::optional<QString> Files_::dir() {
    auto& s = st();
    if (s.dirTried) return s.dir;
    // Set before the attempt, so a failure is remembered too: later calls return none without
    // trying again until reset.
    s.dirTried = true;
    const QString base = platform::folders().appSupport();
    if (base.isEmpty()) return std::nullopt;
    const QString path = QDir(base).filePath(QStringLiteral("offline"));
    if (!QDir().mkpath(path)) return std::nullopt;
    s.dir = path;
    return s.dir;
}

bool Files_::writeAtomic(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString target = QDir(dir).filePath(name);
    const QString tmp = target + QStringLiteral(".tmp");
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        if (f.write(bytes) != bytes.size()) return false;
        if (!f.flush()) return false;
        syncFile(f);
        // Closed before the rename, which some systems refuse for an open file.
        f.close();
    }
    if (!renameOver(tmp, target)) {
        // QFile::rename does not overwrite, so outside Unix the target is removed first. Until the
        // second rename succeeds the content exists only under the .tmp name, which
        // readWithFallback also tries.
        if (QFile::exists(target)) QFile::remove(target);
        if (!renameOver(tmp, target)) return false;
    }
    syncDir(dir);
    ++g_writes;
    g_bytes += bytes.size();
    return true;
}

bool Files_::readWithFallback(const QString& dir, const QString& name, const Decode& decode) {
    const QString target = QDir(dir).filePath(name);
    bool bad = false;
    if (decodeOne(target, decode, &bad)) return true;
    if (bad) {
        // Kept aside so that the next write does not destroy what a person could still recover.
        const QString aside = target + QStringLiteral(".damaged");
        // QFile::copy does not overwrite either, so the earlier copy goes first and only the
        // latest damaged content is kept.
        QFile::remove(aside);
        QFile::copy(target, aside);
        qWarning().noquote() << "offline: damaged file kept as" << aside;
    }
    // No flag is passed: a bad temporary file is not kept aside.
    return decodeOne(target + QStringLiteral(".tmp"), decode, nullptr);
}

std::optional<Json> Files_::readWithFallback(const QString& dir, const QString& name) {
    std::optional<Json> out;
    const bool ok = readWithFallback(dir, name, [&out](const QByteArray& text) {
        out = json::parse(text);
        return out.has_value();
    });
    if (!ok) return std::nullopt;
    return out;
}

QCoro::Task<bool> Files_::readWith(QString name, Decode decode) {
    const std::optional<QString> folder = dir();
    if (!folder) co_return false;
    auto chains = st().chains;
    // find, unlike the index operator, adds no empty chain for a name that is only read.
    auto it = chains->find(name);
    if (it != chains->end() && it->running) {
        // Copied out, because the iterator may no longer be valid once this coroutine waits. It
        // stands for the latest write requested, so earlier ones are finished by then as well.
        QFuture<void> last = it->lastFuture;
        co_await last;
    }
    const QString d = *folder;
    QFuture<bool> job = QtConcurrent::run(&pool(), [d, name, decode]() { return Files_::readWithFallback(d, name, decode); });
    const bool ok = co_await job;
    co_return ok;
}

QCoro::Task<std::shared_ptr<Json>> Files_::read(QString name) {
    auto content = std::make_shared<Json>();
    Decode decode = [content](const QByteArray& text) {
        auto parsed = json::parse(text);
        if (!parsed) return false;
        *content = std::move(*parsed);
        return true;
    };
    const bool ok = co_await readWith(std::move(name), std::move(decode));
    co_return ok ? content : std::shared_ptr<Json>();
}

QCoro::Task<void> Files_::write(QString name, std::function<QByteArray()> encode) {
    auto chains = st().chains;
    Chain& c = (*chains)[name];
    // A promise still here belongs to a write that has not started; this request joins it and
    // replaces its encode below.
    if (!c.promise) {
        c.promise = std::make_shared<QPromise<void>>();
        c.promise->start();
        c.pendingFuture = c.promise->future();
    }
    c.encode = std::move(encode);
    c.pending = true;
    // Taken before pump is started, which clears pendingFuture as soon as it picks up the request.
    QFuture<void> mine = c.pendingFuture;
    c.lastFuture = mine;
    if (!c.running) {
        c.running = true;
        async::detach(pump(chains, name), QStringLiteral("offline write"));  // starts at once: encodes before it first waits
    }
    co_await mine;
}

void Files_::waitIdle() { pool().waitForDone(); }
int Files_::writesCompleted() { return g_writes.load(); }
qint64 Files_::bytesWritten() { return g_bytes.load(); }

void Files_::reset() {
    // The workers finish in the old folder before it is forgotten. Coroutines that resume later
    // find their map replaced, do no further file work and still release their callers.
    waitIdle();
    auto& s = st();
    s.dirTried = false;
    s.dir.reset();
    s.chains = std::make_shared<QHash<QString, Chain>>();
    s.lines = std::make_shared<QHash<QString, Line>>();
}
