// The one picture cache of the thumbnails, against the stand-in service and a
// misbehaving server: one request per address whatever the views and widths,
// the fallback for a picture that does not come, and the bound on its size.

#include "core/net.h"
#include "ui/image_cache.h"

#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QObject>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// A picture wider than every width asked for, so that each decode is scaled.
QByteArray widePng(QColor c) {
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(c);
    return support::encoded(img, "png");
}

void servePicture(support::StubService& stub, const std::string& path, const QByteArray& bytes) {
    const std::string body(bytes.constData(), size_t(bytes.size()));
    stub.on("GET", path, [body](const support::RecordedRequest&) {
        return support::StubReply::text(body, 200, "image/png");
    });
}

// What a view's fetch was given.
struct Outcome {
    bool called = false;
    QPixmap picture;
};

std::shared_ptr<Outcome> fetchInto(const QString& url, int width, QObject* guard) {
    auto out = std::make_shared<Outcome>();
    ImageCache::instance().fetch(url, width, guard, [out](const QPixmap& p) {
        out->called = true;
        out->picture = p;
    });
    return out;
}

} // namespace

class TstImageCache : public QObject {
    Q_OBJECT

private slots:
    void init() {
        support::resetAll();
        ImageCache::instance().setBound(ImageCache::kDefaultBound);
        ImageCache::timeoutMs = 30'000;
    }
    void cleanup() {
        ImageCache::instance().clear();
        ImageCache::instance().setBound(ImageCache::kDefaultBound);
        ImageCache::timeoutMs = 30'000;
    }

    // Rows painting, thumbnails being made and several widths all wait on one
    // request; a width asked later is decoded from what came, without asking again.
    void oneRequestPerAddress() {
        support::StubService stub;
        servePicture(stub, "/img/a.png", widePng(Qt::red));
        servePicture(stub, "/img/b.png", widePng(Qt::blue));
        QVERIFY(stub.start());
        const QString a = stub.base() + QStringLiteral("/img/a.png");
        const QString b = stub.base() + QStringLiteral("/img/b.png");
        auto& cache = ImageCache::instance();
        QObject guard;

        QVERIFY(!cache.get(a, 144));
        QVERIFY(!cache.get(a, 144));
        auto small = fetchInto(a, 48, &guard);
        auto again = fetchInto(a, 48, &guard);
        QVERIFY(!cache.get(a, 216));
        QVERIFY(support::spinUntil([&] { return small->called && again->called; }, 10000));

        QCOMPARE(stub.requestsTo("GET", "/img/a.png").size(), size_t(1));
        QCOMPARE(small->picture.width(), 48);
        QCOMPARE(again->picture.width(), 48);
        QCOMPARE(small->picture.toImage().pixelColor(10, 10), QColor(Qt::red));
        const auto wide = cache.get(a, 144);
        QVERIFY(wide);
        QCOMPARE(wide->size(), QSize(144, 72));
        QVERIFY(cache.get(a, 100));
        auto late = fetchInto(a, 60, &guard);
        QVERIFY(support::spinUntil([&] { return late->called; }));
        QCOMPARE(late->picture.width(), 60);
        QCOMPARE(stub.requestsTo("GET", "/img/a.png").size(), size_t(1));

        // Another address is a request of its own.
        auto other = fetchInto(b, 48, &guard);
        QVERIFY(support::spinUntil([&] { return other->called; }, 10000));
        QCOMPARE(other->picture.toImage().pixelColor(10, 10), QColor(Qt::blue));
        QCOMPARE(stub.requestsTo("GET", "/img/b.png").size(), size_t(1));
    }

    // A view that has gone is not called.
    void aGoneViewIsNotCalled() {
        support::StubService stub;
        servePicture(stub, "/img/a.png", widePng(Qt::red));
        QVERIFY(stub.start());
        const QString a = stub.base() + QStringLiteral("/img/a.png");
        QObject kept;
        auto* gone = new QObject;
        auto left = fetchInto(a, 48, gone);
        auto stays = fetchInto(a, 48, &kept);
        delete gone;
        QVERIFY(support::spinUntil([&] { return stays->called; }, 10000));
        support::spinFor(50);
        QVERIFY(!left->called);
    }

    // A picture that does not come ends in the fallback (a null picture) and
    // the failure is remembered: painting does not ask again, a new view does.
    void aPictureThatDoesNotComeGivesTheFallback_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("stalled server") << int(support::FaultServer::Mode::StallBeforeHead);
        QTest::newRow("stalled in the body") << int(support::FaultServer::Mode::StallInBody);
        QTest::newRow("a web page") << int(support::FaultServer::Mode::HtmlPage);
    }
    void aPictureThatDoesNotComeGivesTheFallback() {
        QFETCH(int, mode);
        support::FaultServer server{support::FaultServer::Mode(mode)};
        QVERIFY(server.start());
        ImageCache::timeoutMs = 300;
        auto& cache = ImageCache::instance();
        const QString url = server.base() + QStringLiteral("/img/1.jpg");
        QObject guard;
        QSignalSpy ready(&cache, &ImageCache::ready);
        auto out = fetchInto(url, 48, &guard);
        QVERIFY(support::spinUntil([&] { return out->called; }, 10000));
        QVERIFY(out->picture.isNull());
        QCOMPARE(ready.count(), 1);
        QVERIFY(cache.failed(url));
        QVERIFY(!cache.get(url, 48));
        QVERIFY(!cache.get(url, 144));
        support::spinFor(50);
        QCOMPARE(server.requestCount(), 1);

        auto retry = fetchInto(url, 48, &guard);
        QVERIFY(support::spinUntil([&] { return retry->called; }, 10000));
        QVERIFY(retry->picture.isNull());
        QCOMPARE(server.requestCount(), 2);
    }

    // While the service is known to be out of reach the fallback comes at
    // once, from the event loop, without a request.
    void offlineGivesTheFallbackWithoutARequest() {
        support::FaultServer server(support::FaultServer::Mode::StallBeforeHead);
        QVERIFY(server.start());
        Net::markOffline();
        auto& cache = ImageCache::instance();
        const QString url = server.base() + QStringLiteral("/img/1.jpg");
        QObject guard;
        auto out = fetchInto(url, 48, &guard);
        QVERIFY(!out->called);
        QVERIFY(support::spinUntil([&] { return out->called; }, 1000));
        QVERIFY(out->picture.isNull());
        QVERIFY(!cache.get(url, 48));
        QVERIFY(cache.failed(url));
        support::spinFor(50);
        QCOMPARE(server.requestCount(), 0);
    }

    // Past the bound the least recently used pictures go; one asked for again
    // is fetched again. The picture being handed out stays even alone above
    // the bound, so that painting it does not ask for it on every frame.
    void theBoundEvictsTheLeastRecentlyUsed() {
        support::StubService stub;
        for (const char* name : {"/img/1.png", "/img/2.png", "/img/3.png"}) servePicture(stub, name, widePng(Qt::green));
        QVERIFY(stub.start());
        auto& cache = ImageCache::instance();
        auto url = [&](int k) { return stub.base() + QStringLiteral("/img/%1.png").arg(k); };
        auto load = [&](int k) {
            cache.get(url(k), 100);
            return support::spinUntil([&] { return cache.get(url(k), 100).has_value(); }, 10000);
        };
        QVERIFY(load(1));
        const qint64 one = cache.cost();
        QVERIFY(one > 100 * 50 * 3);  // the bytes and the decoded picture
        cache.setBound(2 * one + one / 2);
        QVERIFY(load(2));
        QVERIFY(cache.get(url(1), 100));  // 1 used after 2
        QVERIFY(load(3));
        QVERIFY(cache.contains(url(1)));
        QVERIFY(!cache.contains(url(2)));
        QVERIFY(cache.contains(url(3)));
        QVERIFY(cache.cost() <= cache.bound());

        QVERIFY(load(2));
        QCOMPARE(stub.requestsTo("GET", "/img/2.png").size(), size_t(2));
        QCOMPARE(stub.requestsTo("GET", "/img/1.png").size(), size_t(1));

        cache.setBound(one / 2);
        QVERIFY(!cache.contains(url(1)) && !cache.contains(url(2)) && !cache.contains(url(3)));
        QCOMPARE(cache.cost(), 0);
        QVERIFY(load(1));
        for (int k = 0; k < 5; ++k) QVERIFY(cache.get(url(1), 100));
        QCOMPARE(stub.requestsTo("GET", "/img/1.png").size(), size_t(2));
    }

    // A picture put here (the gallery, a photo just picked) is served at its
    // width without a request.
    void aPutPictureIsServedWithoutARequest() {
        auto& cache = ImageCache::instance();
        QSignalSpy ready(&cache, &ImageCache::ready);
        QPixmap pic(30, 30);
        pic.fill(Qt::yellow);
        cache.put(QStringLiteral("picked:1"), 1600, pic);
        QCOMPARE(ready.count(), 1);
        const auto got = cache.get(QStringLiteral("picked:1"), 1600);
        QVERIFY(got);
        QCOMPARE(got->size(), QSize(30, 30));
        QVERIFY(!cache.failed(QStringLiteral("picked:1")));
    }
};

QTEST_MAIN(TstImageCache)
#include "tst_image_cache.moc"
