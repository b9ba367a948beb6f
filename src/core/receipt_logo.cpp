#include "core/receipt_logo.h"

#include "core/api.h"
#include "core/async.h"
#include "core/json.h"
#include "core/storage.h"

#include <qcoro/qcorosignal.h>

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QTimer>

#include <memory>

namespace {

// One running download; everyone who wants its path waits for finished().
class Flight : public QObject {
    Q_OBJECT
public:
    explicit Flight(QString p) : path(std::move(p)) {}
    const QString path;
    bool done = false;
signals:
    void finished();
};

// Fired by whichever comes first: the download's end or the time limit.
class Gate : public QObject {
    Q_OBJECT
signals:
    void fired();
};

struct State {
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
    std::shared_ptr<Flight> flight;
    // The path the last request asked for: a download stores only while it
    // is still wanted, so an older one never replaces a newer logo.
    std::optional<QString> wanted;
};

State& st() {
    static State s;
    return s;
}

bool isPicture(const QByteArray& bytes) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setDecideFormatFromContent(true);
    return !reader.read().isNull();
}

QCoro::Task<void> download(std::shared_ptr<Flight> f) {
    std::optional<QByteArray> bytes;
    try {
        auto task = Api::download(f->path, QStringLiteral("logo.png"));
        auto answer = co_await std::move(task);
        bytes = std::move(answer.first);
    } catch (const std::exception& e) {
        qDebug().noquote() << "receipt logo:" << f->path << e.what();
    } catch (...) {
    }
    // What is not a picture is not kept: it would fail every receipt until the path changes.
    if (bytes && !bytes->isEmpty() && st().wanted == f->path && isPicture(*bytes)) ReceiptLogo::put(f->path, *bytes);
    if (st().flight == f) st().flight.reset();
    f->done = true;
    emit f->finished();
}

// Starts what the path needs; the flight to wait for, or null when there is nothing to wait for.
std::shared_ptr<Flight> begin(const std::optional<QString>& path) {
    auto& s = st();
    if (!path || path->isEmpty()) {
        s.wanted.reset();
        if (s.path) ReceiptLogo::clear();
        return nullptr;
    }
    s.wanted = path;
    if (s.path == path && s.bytes) return nullptr;
    if (s.flight && s.flight->path == *path) return s.flight;
    auto f = std::make_shared<Flight>(*path);
    s.flight = f;
    async::detach(download(f), QStringLiteral("receipt logo download"));
    return f;
}

} // namespace

ReceiptLogo* ReceiptLogo::instance() {
    static ReceiptLogo self;
    return &self;
}

QCoro::Task<void> ReceiptLogo::warm(std::optional<QString> path) {
    std::shared_ptr<Flight> f = begin(path);
    if (!f || f->done) co_return;
    co_await qCoro(f.get(), &Flight::finished);
}

void ReceiptLogo::put(const QString& path, const QByteArray& bytes) {
    auto& s = st();
    s.path = path;
    s.bytes = bytes;
    s.wanted = path;
    Json entry = Json::object();
    entry["url"] = json::ss(path);
    entry["data"] = bytes.toBase64().toStdString();
    Store::set(kKey, QString::fromStdString(entry.dump()));
    emit instance()->changed(++instance()->count_);
}

void ReceiptLogo::clear() {
    auto& s = st();
    s.path.reset();
    s.bytes.reset();
    s.wanted.reset();
    Store::remove(kKey);
    emit instance()->changed(++instance()->count_);
}

std::optional<QByteArray> ReceiptLogo::bytesFor(const std::optional<QString>& path) {
    const auto& s = st();
    if (!path || !s.path || *path != *s.path) return std::nullopt;
    return s.bytes;
}

QCoro::Task<std::optional<QByteArray>> ReceiptLogo::ensure(std::optional<QString> path) {
    if (!path || path->isEmpty()) co_return std::nullopt;
    if (auto cached = bytesFor(path)) co_return cached;
    std::shared_ptr<Flight> f = begin(path);
    if (f && !f->done) {
        // A precise timer: a coarse one may overrun the limit by 5 %.
        Gate gate;
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &gate, &Gate::fired);
        QObject::connect(f.get(), &Flight::finished, &gate, &Gate::fired);
        limit.start(kEnsureWaitMs);
        co_await qCoro(&gate, &Gate::fired);
    }
    co_return bytesFor(path);
}

void ReceiptLogo::loadCached() {
    const auto raw = Store::get(kKey);
    if (!raw) return;
    const auto parsed = json::parse(*raw);
    if (!parsed || !parsed->is_object()) return;
    // Both are texts: a number is no address and no picture.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = parsed->find(key);
        if (it == parsed->end() || !it->is_string()) return std::nullopt;
        return json::qs(it->get_ref<const std::string&>());
    };
    const auto url = text("url");
    const auto data = text("data");
    if (!url || !data) return;
    auto decoded = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // put never stores zero bytes: an empty entry is damaged.
    if (!decoded || decoded.decoded.isEmpty()) return;
    auto& s = st();
    s.path = *url;
    s.bytes = std::move(decoded.decoded);
    s.wanted = *url;
}

int ReceiptLogo::changedCount() { return instance()->count_; }

void ReceiptLogo::reset() {
    st() = State{};
    instance()->count_ = 0;
}

#include "receipt_logo.moc"
