/*
 * Holds pictures by address, each as its encoded bytes plus one decoded pixmap per width asked
 * for. Both get and fetch look in entries_ first, then join or start a download through request;
 * finished stores the bytes, answers the waiters and emits ready. pending_ marks downloads under
 * way, so an address is not requested twice at once, and failed_ stops get from asking again.
 * Whatever changes an entry's bytes or pixmaps must call account before evictFor, since eviction
 * relies on cost_ being current.
 */
#include "ui/image_cache.h"

#include "core/net.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The scaled size goes to the reader before read, so a large photo need not be held at full size.
// A 4000 x 3000 source at width 200 becomes 200 x 150. Narrower sources are not enlarged, and the
// height is kept at 1 or more for very flat pictures.
QImage decodeAt(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader r(&buffer);
    const QSize src = r.size();
    if (src.isValid() && width > 0 && src.width() > width)
        r.setScaledSize(QSize(width, qMax(1, int(qint64(src.height()) * width / src.width()))));
    return r.read();
}

// Bytes of the uncompressed pixels: 200 x 150 at 32 bits is 120,000.
qint64 pixmapCost(const QPixmap& p) { return qint64(p.width()) * p.height() * qMax(1, p.depth()) / 8; }

} // namespace

// Created on first use and never deleted, so no destructor runs after the application object has
// gone.
ImageCache& ImageCache::instance() {
    static ImageCache* c = new ImageCache;
    return *c;
}

void ImageCache::setBound(qint64 bytes) {
    bound_ = qMax<qint64>(0, bytes);
    // An empty key spares no picture, so a lowered bound takes effect at once.
    evictFor(QString());
}

void ImageCache::clear() {
    entries_.clear();
    pending_.clear();
    failed_.clear();
    cost_ = 0;
    // Replies still on their way carry the old number and are dropped on arrival; their waiters
    // are never called.
    ++generation_;
}

bool ImageCache::failed(const QString& url) const {
    // A picture that is here wins over an earlier failure.
    if (entries_.contains(url)) return false;
    return failed_.contains(url) || (!pending_.contains(url) && Net::isOffline());
}

void ImageCache::put(const QString& url, int width, const QPixmap& image) {
    Entry& e = entries_[url];
    e.decoded.insert(width, image);
    failed_.remove(url);
    account(url, e);
    evictFor(url);
    emit ready(url);
}

std::optional<QPixmap> ImageCache::get(const QString& url, int width) {
    if (auto it = entries_.find(url); it != entries_.end()) {
        if (auto pic = pictureOf(url, *it, width)) return pic;
        // A picture put here at another width: its bytes are asked for once.
        if (!it->bytes.isEmpty() || pending_.contains(url) || failed_.contains(url)) return std::nullopt;
    } else if (pending_.contains(url) || failed_.contains(url)) {
        // A failed address is not retried here, else each repaint would start another request.
        return std::nullopt;
    }
    if (Net::isOffline()) return std::nullopt;
    // The empty waiter list only marks the address as on its way; the view learns of the end
    // through ready.
    pending_.insert(url, {});
    request(url);
    return std::nullopt;
}

void ImageCache::fetch(const QString& url, int width, QObject* guard, std::function<void(const QPixmap&)> done) {
    // Always from the event loop, as a fetch from the service would be.
    auto later = [guard](std::function<void()> f) { QTimer::singleShot(0, guard ? guard : qApp, std::move(f)); };
    if (auto it = entries_.find(url); it != entries_.end()) {
        if (auto pic = pictureOf(url, *it, width)) {
            later([done = std::move(done), pic = *pic] { done(pic); });
            return;
        }
    }
    if (auto it = pending_.find(url); it != pending_.end()) {
        // The guarded flag is kept beside the pointer, because a null pointer alone could mean
        // either no guard or one that has gone.
        it->append({width, guard, guard != nullptr, std::move(done)});
        return;
    }
    if (Net::isOffline()) {
        // Without a connection no picture comes: the fallback at once, as for a failed one.
        later([done = std::move(done)] { done(QPixmap()); });
        return;
    }
    failed_.remove(url);
    pending_.insert(url, {{width, guard, guard != nullptr, std::move(done)}});
    request(url);
}

void ImageCache::request(const QString& url) {
    if (!nam_) nam_ = new QNetworkAccessManager(qApp);
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A stalled image server ends like a failed one.
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nam_->get(req);
    const uint64_t generation = generation_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, generation] {
        reply->deleteLater();
        if (generation != generation_) return;  // cleared meanwhile
        // An error is passed on as empty bytes, which finished counts as a failure.
        finished(url, reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray());
    });
}

void ImageCache::finished(const QString& url, QByteArray bytes) {
    // Taken out before any waiter runs, so a waiter that fetches the same address again starts a
    // new request instead of growing the list being walked.
    const QList<Waiter> waiters = pending_.take(url);
    // A picture the reader cannot make anything of is a failure as well.
    bool ok = !bytes.isEmpty();
    if (ok) {
        QBuffer probe(&bytes);
        probe.open(QIODevice::ReadOnly);
        ok = QImageReader(&probe).canRead();
    }
    if (ok) {
        Entry& e = entries_[url];
        e.bytes = std::move(bytes);
        failed_.remove(url);
        account(url, e);
    } else {
        failed_.insert(url);
    }
    for (const Waiter& w : waiters) {
        if (w.guarded && !w.guard) continue;
        // Looked up each time: a waiter may have changed the cache.
        std::optional<QPixmap> pic;
        if (auto it = entries_.find(url); ok && it != entries_.end()) pic = pictureOf(url, *it, w.width);
        w.done(pic.value_or(QPixmap()));
    }
    evictFor(url);
    emit ready(url);
}

std::optional<QPixmap> ImageCache::pictureOf(const QString& url, Entry& e, int width) {
    // Counts as a use even when nothing can be returned.
    e.used = ++clock_;
    if (auto it = e.decoded.constFind(width); it != e.decoded.constEnd()) return *it;
    if (e.bytes.isEmpty()) return std::nullopt;
    const QImage img = decodeAt(e.bytes, width);
    if (img.isNull()) return std::nullopt;
    const QPixmap pic = QPixmap::fromImage(img);
    e.decoded.insert(width, pic);
    account(url, e);
    evictFor(url);
    return pic;
}

void ImageCache::account(const QString&, Entry& e) {
    qint64 c = e.bytes.size();
    for (const QPixmap& p : std::as_const(e.decoded)) c += pixmapCost(p);
    // Only the difference is added: an entry going from 50,000 to 170,000 bytes raises the total
    // by 120,000.
    cost_ += c - e.cost;
    e.cost = c;
}

void ImageCache::evictFor(const QString& keep) {
    // The picture being handed out stays, even alone above the bound: else a view
    // would ask for it again on every paint.
    while (cost_ > bound_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it.key() != keep && (oldest == entries_.end() || it->used < oldest->used)) oldest = it;
        // Only the kept picture is left, so the loop ends although the total is still above the
        // bound.
        if (oldest == entries_.end()) return;
        cost_ -= oldest->cost;
        entries_.erase(oldest);
    }
}
