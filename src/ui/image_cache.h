#pragma once
// The pictures of every thumbnail: fetched once per address, decoded at the
// width a view asks for (never at a photo's full size), and kept within a
// size bound, the least recently used going first.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;

class ImageCache : public QObject {
    Q_OBJECT
public:
    static ImageCache& instance();

    // The longest a picture may take to arrive (tests shorten it).
    static inline int timeoutMs = 30'000;
    // What the pictures may take together, encoded and decoded (tests lower it).
    static constexpr qint64 kDefaultBound = 96ll * 1024 * 1024;
    void setBound(qint64 bytes);
    qint64 bound() const { return bound_; }
    qint64 cost() const { return cost_; }

    // For painting: the picture when it is here, else nothing (and its fetch
    // starts unless it is on its way, has failed, or the service is known to
    // be out of reach). Views repaint on `ready`.
    std::optional<QPixmap> get(const QString& url, int width);
    // For a new view: done gets the picture, or a null pixmap when it fails, takes
    // longer than timeoutMs or the service is known to be out of reach (then
    // from the event loop, without a request); always from the event loop,
    // never once a given guard has gone. An
    // address that failed before is asked again.
    void fetch(const QString& url, int width, QObject* guard, std::function<void(const QPixmap&)> done);

    // The last fetch of the address failed (or the service is out of reach and it is not here).
    bool failed(const QString& url) const;
    bool contains(const QString& url) const { return entries_.contains(url); }
    // A picture known beforehand (the gallery has no service to ask, a photo just picked).
    void put(const QString& url, int width, const QPixmap& image);
    void clear();

signals:
    // A fetch of the address ended, well or not.
    void ready(const QString& url);

private:
    struct Waiter {
        int width = 0;
        QPointer<QObject> guard;
        bool guarded = false;  // without a guard it is always called
        std::function<void(const QPixmap&)> done;
    };
    struct Entry {
        QByteArray bytes;  // as the service sent them; empty for a picture put here
        QHash<int, QPixmap> decoded;
        qint64 cost = 0;
        uint64_t used = 0;
    };
    ImageCache() = default;
    void request(const QString& url);
    void finished(const QString& url, QByteArray bytes);
    // The entry's picture at a width, decoded from its bytes when first asked.
    std::optional<QPixmap> pictureOf(const QString& url, Entry& e, int width);
    void account(const QString& url, Entry& e);
    void evictFor(const QString& keep);

    QPointer<QNetworkAccessManager> nam_;  // the application's child: it goes with it
    QHash<QString, Entry> entries_;
    QHash<QString, QList<Waiter>> pending_;
    QSet<QString> failed_;
    qint64 bound_ = kDefaultBound;
    qint64 cost_ = 0;
    uint64_t clock_ = 0;
    uint64_t generation_ = 0;  // a clear forgets the fetches on their way
};
