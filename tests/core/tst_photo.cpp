/*
 * Sends generated images through photo::shrinkToDataUrl and photo::pickPhotoDataUrl and examines
 * the JPEG data URL that comes back: its size, its orientation, its background, and the error for
 * bytes that cannot be decoded. support::await runs each coroutine task to its end and lets its
 * exception out here, while decodeUrl turns the URL back into an image that can be measured. The
 * file picker and the voice input are shared state, reset after each test. The final test covers
 * voice input, where starting is refused and cancelling announces one change.
 */
#include "core/photo.h"
#include "core/voice.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/wait.h"
#include "ui/photo/photo_picker.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QImage solid(int w, int h, QColor c = QColor(40, 120, 200)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Gives a null image for a wrong prefix, broken base64 or bytes without the JPEG signature. Strict
// decoding returns nothing at the first illegal character, and the empty result then fails the
// signature check.
QImage decodeUrl(const QString& url) {
    if (!url.startsWith(photo::kDataUrlPrefix)) return {};
    const QByteArray b64 = url.mid(photo::kDataUrlPrefix.size()).toLatin1();
    const QByteArray bytes = QByteArray::fromBase64(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes.startsWith("\xFF\xD8")) return {};  // a JPEG
    return QImage::fromData(bytes, "jpeg");
}

// The limits are wide because JPEG is lossy and shifts colours a little. White still fails, as its
// green and blue are near 255.
bool isRed(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

// Only the exception matters, so the URL itself is thrown away. A task that succeeds gives a
// marker text, which makes the failed comparison readable; exceptions of another type pass through
// to the caller.
QString failureOf(QCoro::Task<QString>&& task) {
    try {
        support::await(std::move(task), 20000);
    } catch (const photo::PhotoError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TstPhoto : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        // The picker set by pickerFeedsTheShrinker holds a reference to a local variable of that
        // test, so it must not stay installed after the test returns.
        photo::setFilePicker({});
        Voice::reset();
    }

    void longerSideIsAtMost1280_data() {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("out");
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QByteArray("jpeg") << QSize(1280, 960);
        // The longer side sets the scale: 1000 * 1280 / 3000 = 426.7, which rounds to 427.
        QTest::newRow("1000x3000 rounds") << QSize(1000, 3000) << QByteArray("png") << QSize(427, 1280);
        QTest::newRow("1600x1600") << QSize(1600, 1600) << QByteArray("bmp") << QSize(1280, 1280);
        QTest::newRow("1200x1000 stays") << QSize(1200, 1000) << QByteArray("jpeg") << QSize(1200, 1000);
        QTest::newRow("200x200 PNG stays") << QSize(200, 200) << QByteArray("png") << QSize(200, 200);
        QTest::newRow("exactly 1280") << QSize(1280, 720) << QByteArray("png") << QSize(1280, 720);
        QTest::newRow("one over") << QSize(1281, 1) << QByteArray("png") << QSize(1280, 1);
        // 1 * 1280 / 5000 is about 0.26 and would round to 0, an image without pixels, so the
        // shorter side is held at 1.
        QTest::newRow("a sliver keeps one pixel") << QSize(5000, 1) << QByteArray("png") << QSize(1280, 1);
    }
    void longerSideIsAtMost1280() {
        QFETCH(QSize, in);
        QFETCH(QByteArray, format);
        QFETCH(QSize, out);
        const QString url = support::await(photo::shrinkToDataUrl(support::encoded(solid(in.width(), in.height()), format)), 20000);
        QVERIFY(!url.contains('\n'));
        const QImage img = decodeUrl(url);
        QVERIFY2(!img.isNull(), "not a JPEG data URL");
        QCOMPARE(img.size(), out);
    }

    void exifOrientationStandsThePhotoUpright_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("out");
        QTest::addColumn<QPointF>("redAt");  // where the stored top-left corner ends up, as fractions
        // The stored 3000 x 2000 shrinks to 1280 x 853, as 2000 * 1280 / 3000 = 853.3.
        // Orientations 6 and 8 are quarter turns, so their sides are swapped.
        QTest::newRow("upright") << 1 << QSize(1280, 853) << QPointF(0.1, 0.1);
        QTest::newRow("upside down") << 3 << QSize(1280, 853) << QPointF(0.9, 0.9);
        QTest::newRow("turned right") << 6 << QSize(853, 1280) << QPointF(0.9, 0.1);
        QTest::newRow("turned left") << 8 << QSize(853, 1280) << QPointF(0.1, 0.9);
    }
    void exifOrientationStandsThePhotoUpright() {
        QFETCH(int, orientation);
        QFETCH(QSize, out);
        QFETCH(QPointF, redAt);
        QImage stored = solid(3000, 2000, Qt::white);
        // The temporary painter ends with this statement, so the drawing is finished before the
        // image is encoded.
        QPainter(&stored).fillRect(0, 0, 1500, 1000, Qt::red);
        const QImage img = decodeUrl(support::await(photo::shrinkToDataUrl(support::jpegWithOrientation(stored, orientation)), 20000));
        QCOMPARE(img.size(), out);
        auto at = [&](double fx, double fy) { return img.pixelColor(int(fx * img.width()), int(fy * img.height())); };
        QVERIFY(isRed(at(redAt.x(), redAt.y())));
        // The opposite corner and the one beside it must not be red. Together with the size this
        // rules out a turn in the wrong direction: with orientation 8 in place of 6, red would
        // stand at (0.1, 0.9).
        QVERIFY(!isRed(at(1 - redAt.x(), 1 - redAt.y())));
        QVERIFY(!isRed(at(1 - redAt.x(), redAt.y())));
    }

    // Today's phones take 48 and 50 MP photos: above Qt's image allocation
    // limit at full size, so they must be decoded at the size that is sent.
    void phonePhotosPastTheAllocationLimit_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("out");
        QTest::newRow("48 MP") << QSize(8000, 6000) << 1 << QSize(1280, 960);
        // 6120 * 1280 / 8160 = 960, and the quarter turn then makes the 1280 x 960 picture 960 x
        // 1280.
        QTest::newRow("50 MP, turned right") << QSize(8160, 6120) << 6 << QSize(960, 1280);
    }
    void phonePhotosPastTheAllocationLimit() {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, out);
        // The allocation limit applies to image readers, not to images built in memory, so the
        // test can draw the full-size picture. At 4 bytes a pixel, 8000 x 6000 takes 192 MB.
        QImage img = solid(stored.width(), stored.height(), Qt::white);
        QPainter(&img).fillRect(0, 0, stored.width() / 2, stored.height() / 2, Qt::red);
        const QByteArray bytes = support::jpegWithOrientation(img, orientation);
        // Releases the full-size pixels before the shrinker runs; the encoded bytes are all that
        // is needed from here.
        img = QImage();
        const QImage got = decodeUrl(support::await(photo::shrinkToDataUrl(bytes), 60000));
        QCOMPARE(got.size(), out);
        // The stored top-left corner stands where the orientation puts it.
        const QPointF red = orientation == 6 ? QPointF(0.9, 0.1) : QPointF(0.1, 0.1);
        QVERIFY(isRed(got.pixelColor(int(red.x() * got.width()), int(red.y() * got.height()))));
    }

    // Phones and shops' web downloads also give WebP and TIFF photos.
    void otherPhotoFormats_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("WebP") << QByteArray("webp");
        QTest::newRow("TIFF") << QByteArray("tiff");
    }
    void otherPhotoFormats() {
        QFETCH(QByteArray, format);
        const QByteArray bytes = support::encoded(solid(2000, 1000), format);
        // Without this check a missing plugin would surface as a "decode" failure of the shrinker,
        // because empty input fails that way too.
        QVERIFY2(!bytes.isEmpty(), "the image format plugins are missing (scripts/deps.sh installs them)");
        const QImage got = decodeUrl(support::await(photo::shrinkToDataUrl(bytes), 20000));
        QCOMPARE(got.size(), QSize(1280, 640));
    }

    void transparencyBecomesWhite() {
        QImage img(100, 100, QImage::Format_ARGB32);
        // Qt::transparent is black with zero alpha and JPEG has no alpha, so merely dropping the
        // channel would turn this area black. The samples at x = 10 and x = 90 keep away from the
        // edge at 50, where compression blurs the colours.
        img.fill(Qt::transparent);
        QPainter(&img).fillRect(0, 0, 50, 100, Qt::red);
        const QImage out = decodeUrl(support::await(photo::shrinkToDataUrl(support::encoded(img, "png"))));
        QVERIFY(isRed(out.pixelColor(10, 50)));
        QVERIFY(out.pixelColor(90, 50).lightness() > 240);
    }

    void damagedFilesFailWithDecode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a photo at all");
        QTest::newRow("PNG signature, then rubbish") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x');
        QTest::newRow("JPEG marker, then rubbish") << QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, '\0');
    }
    void damagedFilesFailWithDecode() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(failureOf(photo::shrinkToDataUrl(bytes)), QStringLiteral("decode"));
    }

    void pickerFeedsTheShrinker() {
        QTemporaryDir dir;
        const QString good = dir.filePath("shelf.png");
        const QString bad = dir.filePath("notes.jpg");
        QVERIFY(solid(2560, 1000).save(good));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("shopping list");
        f.close();

        std::optional<QString> next;
        // The picker reads next by reference, so one installation serves all the cases below. A
        // coroutine lambda keeps its captures in the lambda object, not in the coroutine, so the
        // picker has to stay alive until the await returns.
        photo::setFilePicker([&](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return next; });

        next = good;
        const auto url = support::await(photo::pickPhotoDataUrl(), 20000);
        QVERIFY(url);
        QCOMPARE(decodeUrl(*url).size(), QSize(1280, 500));

        next = std::nullopt;  // cancelled
        QVERIFY(!support::await(photo::pickPhotoDataUrl()));

        // One file has a photo's name but holds text, the other does not exist. Both end in the
        // same "decode" error, so callers cannot tell an unreadable file from a damaged one.
        for (const QString& path : {bad, dir.filePath("gone.png")}) {
            next = path;
            QString failure;
            try {
                support::await(photo::pickPhotoDataUrl());
            } catch (const photo::PhotoError& e) {
                failure = e.what();
            }
            QCOMPARE(failure, QStringLiteral("decode"));
        }
    }

    void voiceHasNoRecogniserHere() {
        QSignalSpy changed(&Voice::instance(), &Voice::changed);
        bool called = false;
        QVERIFY(!support::await(Voice::start([&](const QString&) { called = true; })));
        QVERIFY(!Voice::listening());
        QVERIFY(!Voice::hasOnResult());
        // Lets the event loop run, so that a change queued by the failed start would be counted.
        support::spinFor(20);
        QCOMPARE(changed.count(), 0);  // a failed start changes nothing

        support::await(Voice::cancel());
        QCOMPARE(changed.count(), 0);  // the notice comes after the current work
        QVERIFY(support::spinUntil([&] { return changed.count() == 1; }, 2000));
        // Waits on after the first notice, to show that a second one does not follow.
        support::spinFor(20);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!Voice::listening());
        QCOMPARE(Voice::partial(), QString());
        QVERIFY(!called);
    }
};

QTEST_MAIN(TstPhoto)
#include "tst_photo.moc"
