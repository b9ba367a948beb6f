/*
 * Turns image bytes or a file into a size-limited JPEG data URL on a worker thread. Both
 * coroutines run guarded through QtConcurrent; it calls shrink_ and turns an exception into the
 * error text of an Outcome. Once the future is awaited, unwrap throws that text again as a
 * PhotoError inside the coroutine, where the caller's co_await receives it.
 */
#include "core/photo.h"

#include <qcoro/qcorofuture.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace photo {
namespace {

// What crosses back from the worker: plain values only.
struct Outcome {
    QString url;
    QString error;
};

// Lets no exception reach the QFuture: a PhotoError keeps its text, and anything else, such as
// std::bad_alloc, becomes "decode".
Outcome guarded(const QByteArray& bytes) {
    try {
        return {shrink_(bytes), {}};
    } catch (const PhotoError& e) {
        return {{}, QString::fromUtf8(e.what())};
    } catch (...) {
        return {{}, QStringLiteral("decode")};
    }
}

// An empty error marks success, so a failure must carry a non-empty text.
QString unwrap(const Outcome& o) {
    if (!o.error.isEmpty()) throw PhotoError(o.error.toStdString());
    return o.url;
}

} // namespace

QString shrink_(const QByteArray& bytes) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);  // EXIF orientation
    // Decoded straight at the size that is sent: a 48 MP photo at full size
    // is past Qt's image allocation limit and would be refused as no image.
    const QSize stored = reader.size();
    if (stored.width() > 0 && stored.height() > 0) {
        // The Rotate90 bit is also set in the 270-degree and mirrored quarter turns, so this
        // catches each transformation that swaps width and height.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        const int longer = std::max(upright.width(), upright.height());
        if (longer > kMaxSide) {
            const double scale = double(kMaxSide) / double(longer);
            // 8000x6000 gives scale 0.16 and a target of 1280x960. The lower bound of 1 keeps a
            // thin image such as 5000x1 from rounding to height 0.
            const QSize target(std::max(1, int(std::lround(upright.width() * scale))),
                               std::max(1, int(std::lround(upright.height() * scale))));
            // The reader scales before it turns the image upright.
            reader.setScaledSize(turned ? target.transposed() : target);
        }
    }
    QImage img;
    if (bytes.isEmpty() || !reader.read(&img) || img.isNull()) throw PhotoError("decode");

    const int w = img.width();
    const int h = img.height();
    if (w <= 0 || h <= 0) throw PhotoError("empty");

    const int longer = std::max(w, h);
    // Some formats cannot tell their size before decoding, which skips the scaling above, so the
    // limit is applied again to the decoded pixels.
    if (longer > kMaxSide) {
        const double scale = double(kMaxSide) / double(longer);
        const int nw = std::max(1, int(std::lround(w * scale)));
        const int nh = std::max(1, int(std::lround(h * scale)));
        img = img.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

    // JPEG has no transparency: transparent parts go on white, not black.
    QImage flat(img.size(), QImage::Format_RGB32);
    if (img.hasAlphaChannel()) {
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, img);
        p.end();
    } else {
        flat = img.convertToFormat(QImage::Format_RGB32);
    }

    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(flat)) throw PhotoError("decode");
    return kDataUrlPrefix + QString::fromLatin1(jpeg.toBase64());
}

QCoro::Task<QString> shrinkToDataUrl(QByteArray bytes) {
    // Capturing by value gives the worker its own handle on the data, independent of the coroutine
    // frame.
    QFuture<Outcome> work = QtConcurrent::run([bytes] { return guarded(bytes); });
    const Outcome o = co_await work;
    co_return unwrap(o);
}

QCoro::Task<QString> shrinkFileToDataUrl(QString path) {
    QFuture<Outcome> work = QtConcurrent::run([path] {
        QFile f(path);
        // A file that cannot be opened is reported just like bytes that are no image.
        if (!f.open(QIODevice::ReadOnly)) return Outcome{{}, QStringLiteral("decode")};
        return guarded(f.readAll());
    });
    const Outcome o = co_await work;
    co_return unwrap(o);
}

} // namespace photo
