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
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <deque>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::atomic<int> g_writes{0};
std::atomic<qint64> g_bytes{0};

struct Chain {
    bool running = false;
    bool pending = false;
    std::function<QByteArray()> encode;
    std::shared_ptr<QPromise<void>> promise;  // of the pending write
    QFuture<void> pendingFuture;
    QFuture<void> lastFuture;  // of the latest write requested
};

struct Step {
    std::function<std::function<void()>()> prepare;
    std::shared_ptr<QPromise<void>> done;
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

QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* tp = new QThreadPool();
        tp->setMaxThreadCount(2);
        return tp;
    }();
    return *p;
}

void syncFile(QFile& f) {
#ifdef Q_OS_UNIX
    ::fsync(f.handle());
#else
    Q_UNUSED(f);
#endif
}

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


// A large cache file is mostly one long list of products. Its elements are
// parsed in slices on all cores; the structure between them is checked here
// and everything else by the JSON parser itself. Any doubt falls back to one
// plain parse of the whole text, which then decides.
constexpr qsizetype kLargeText = 1 << 20;
constexpr ptrdiff_t kLargeSpan = 256 * 1024;

const char* skipWs(const char* p, const char* e) {
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    return p;
}

const char* stringEnd(const char* p, const char* e) {
    for (++p; p < e; ++p) {
        if (*p == '\\') ++p;
        else if (*p == '"') return p + 1;
    }
    return nullptr;
}

const char* valueEnd(const char* p, const char* e) {
    if (p >= e) return nullptr;
    if (*p == '"') return stringEnd(p, e);
    if (*p == '{' || *p == '[') {
        int depth = 0;
        while (p < e) {
            const char c = *p;
            if (c == '"') {
                p = stringEnd(p, e);
                if (!p) return nullptr;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            else if ((c == '}' || c == ']') && --depth == 0) return p + 1;
            ++p;
        }
        return nullptr;
    }
    const char* q = p;
    while (q < e && *q != ',' && *q != '}' && *q != ']' && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
    return q == p ? nullptr : q;
}

Json parseSpan(const char* p, const char* e, bool& ok);

Json parseArray(const char* p, const char* e, bool& ok) {
    std::vector<std::pair<const char*, const char*>> items;
    p = skipWs(p + 1, e);
    if (p < e && *p == ']') return skipWs(p + 1, e) == e ? Json::array() : (ok = false, Json());
    for (;;) {
        const char* end = valueEnd(p, e);
        if (!end) return ok = false, Json();
        items.emplace_back(p, end);
        p = skipWs(end, e);
        if (p < e && *p == ',') {
            p = skipWs(p + 1, e);
            continue;
        }
        if (p < e && *p == ']' && skipWs(p + 1, e) == e) break;
        return ok = false, Json();
    }
    const size_t slices = std::max<size_t>(1, std::min<size_t>(items.size() / 1000, size_t(QThread::idealThreadCount()) * 2));
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < slices; ++i) ranges.emplace_back(items.size() * i / slices, items.size() * (i + 1) / slices);
    std::vector<Json> parts(slices);
    std::atomic<bool> good{true};
    QtConcurrent::blockingMap(ranges, [&](const std::pair<size_t, size_t>& r) {
        if (r.first == r.second) return;
        std::string text = "[";
        text.append(items[r.first].first, items[r.second - 1].second);
        text += ']';
        auto part = json::parse(text.data(), text.data() + text.size());
        if (!part || part->size() != r.second - r.first) good = false;
        else parts[size_t(&r - ranges.data())] = std::move(*part);
    });
    if (!good) return ok = false, Json();
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(items.size());
    for (Json& part : parts)
        if (part.is_array())
            for (Json& item : part) out.push_back(std::move(item));
    return out;
}

Json parseObject(const char* p, const char* e, bool& ok) {
    Json out = Json::object();
    p = skipWs(p + 1, e);
    if (p < e && *p == '}') return skipWs(p + 1, e) == e ? out : (ok = false, Json());
    for (;;) {
        if (p >= e || *p != '"') return ok = false, Json();
        const char* keyEnd = stringEnd(p, e);
        if (!keyEnd) return ok = false, Json();
        const auto key = json::parse(p, keyEnd);
        if (!key || !key->is_string()) return ok = false, Json();
        p = skipWs(keyEnd, e);
        if (p >= e || *p != ':') return ok = false, Json();
        p = skipWs(p + 1, e);
        const char* end = valueEnd(p, e);
        if (!end) return ok = false, Json();
        out[key->get<std::string>()] = parseSpan(p, end, ok);
        if (!ok) return Json();
        p = skipWs(end, e);
        if (p < e && *p == ',') {
            p = skipWs(p + 1, e);
            continue;
        }
        if (p < e && *p == '}' && skipWs(p + 1, e) == e) break;
        return ok = false, Json();
    }
    return out;
}

// [p, e) holds exactly one value.
Json parseSpan(const char* p, const char* e, bool& ok) {
    if (e - p >= kLargeSpan && *p == '[') return parseArray(p, e, ok);
    if (e - p >= kLargeSpan && *p == '{') return parseObject(p, e, ok);
    auto v = json::parse(p, e);
    if (!v) ok = false;
    return v ? std::move(*v) : Json();
}

std::optional<Json> parseText(const QByteArray& bytes) {
    if (bytes.size() >= kLargeText) {
        const char* b = skipWs(bytes.constData(), bytes.constData() + bytes.size());
        const char* e = bytes.constData() + bytes.size();
        while (e > b && (e[-1] == ' ' || e[-1] == '\n' || e[-1] == '\r' || e[-1] == '\t')) --e;
        bool ok = b < e;
        if (ok) {
            Json v = parseSpan(b, e, ok);
            if (ok) return v;
        }
    }
    return json::parse(bytes);
}

std::optional<Json> readOne(const QString& path, bool* existedButBad) {
    QFile f(path);
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        if (existedButBad) *existedButBad = true;
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    auto parsed = parseText(bytes);
    if (!parsed && existedButBad) *existedButBad = true;
    return parsed;
}

QCoro::Task<void> pump(std::shared_ptr<QHash<QString, Chain>> chains, QString name) {
    for (;;) {
        Chain& c = (*chains)[name];
        if (!c.pending) {
            c.running = false;
            co_return;
        }
        auto encode = std::move(c.encode);
        auto promise = std::move(c.promise);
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
        const std::optional<QString> folder = current ? Files_::dir() : std::nullopt;
        if (ok && folder) {
            const QString d = *folder;
            // Named, not a temporary inside co_await: GCC 12 destroys such lambda captures twice.
            QFuture<void> job = QtConcurrent::run(&pool(), [d, name, bytes] {
                if (!Files_::writeAtomic(d, name, bytes)) qWarning().noquote() << "offline: could not write" << name;
            });
            co_await job;
        }
        promise->finish();
    }
}

QCoro::Task<void> runLine(std::shared_ptr<QHash<QString, Line>> lines, QString group) {
    for (;;) {
        Line& l = (*lines)[group];
        if (l.steps.empty()) {
            l.running = false;
            co_return;
        }
        Step step = std::move(l.steps.front());
        l.steps.pop_front();
        std::function<void()> work;
        try {
            // After a reset (tests) the store belongs to another home: an old line does nothing.
            if (lines == st().lines) work = step.prepare();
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

QCoro::Task<void> Files_::inOrder(QString group, std::function<std::function<void()>()> prepare) {
    auto lines = st().lines;
    Line& l = (*lines)[group];
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> mine = done->future();
    l.steps.push_back(Step{std::move(prepare), done});
    if (!l.running) {
        l.running = true;
        async::detach(runLine(lines, group), QStringLiteral("offline steps"));
    }
    co_await mine;
}

bool Files_::appendSynced(const QString& dir, const QString& name, const QByteArray& header, const QByteArray& bytes) {
    const QString target = QDir(dir).filePath(name);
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
        f.close();
    }
    if (!renameOver(tmp, target)) {
        if (QFile::exists(target)) QFile::remove(target);
        if (!renameOver(tmp, target)) return false;
    }
    syncDir(dir);
    ++g_writes;
    g_bytes += bytes.size();
    return true;
}

std::optional<Json> Files_::readWithFallback(const QString& dir, const QString& name) {
    const QString target = QDir(dir).filePath(name);
    bool bad = false;
    if (auto j = readOne(target, &bad)) return j;
    if (bad) {
        // Kept aside so that the next write does not destroy what a person could still recover.
        const QString aside = target + QStringLiteral(".damaged");
        QFile::remove(aside);
        QFile::copy(target, aside);
        qWarning().noquote() << "offline: damaged file kept as" << aside;
    }
    return readOne(target + QStringLiteral(".tmp"), nullptr);
}

QCoro::Task<std::shared_ptr<Json>> Files_::read(QString name) {
    const std::optional<QString> folder = dir();
    if (!folder) co_return std::shared_ptr<Json>();
    auto chains = st().chains;
    auto it = chains->find(name);
    if (it != chains->end() && it->running) {
        QFuture<void> last = it->lastFuture;
        co_await last;
    }
    const QString d = *folder;
    QFuture<std::shared_ptr<Json>> job = QtConcurrent::run(&pool(), [d, name]() -> std::shared_ptr<Json> {
        auto content = Files_::readWithFallback(d, name);
        return content ? std::make_shared<Json>(std::move(*content)) : nullptr;
    });
    std::shared_ptr<Json> content = co_await job;
    co_return content;
}

QCoro::Task<void> Files_::write(QString name, std::function<QByteArray()> encode) {
    auto chains = st().chains;
    Chain& c = (*chains)[name];
    if (!c.promise) {
        c.promise = std::make_shared<QPromise<void>>();
        c.promise->start();
        c.pendingFuture = c.promise->future();
    }
    c.encode = std::move(encode);
    c.pending = true;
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
    waitIdle();
    auto& s = st();
    s.dirTried = false;
    s.dir.reset();
    s.chains = std::make_shared<QHash<QString, Chain>>();
    s.lines = std::make_shared<QHash<QString, Line>>();
}
