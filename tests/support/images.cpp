/*
 * Builds small test pictures and their encoded bytes in memory, without touching the disk, and
 * compares two pictures pixel by pixel.
 */
#include "support/images.h"

#include <algorithm>
#include <cstdlib>

#include <QBuffer>

namespace support {

QByteArray encoded(const QImage& img, const char* format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

QByteArray jpegWithOrientation(const QImage& img, int orientation) {
    QByteArray jpeg = encoded(img, "jpeg");
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);      // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    exif += char(0);
    // A SHORT sits at the front of the four-byte value field, so orientation 6 is stored as 00 06
    // 00 00.
    exif += char(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);                 // no next IFD
    QByteArray seg("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker: 32 bytes of EXIF give 34, written as
    // 00 22.
    const int len = int(exif.size()) + 2;
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += exif;
    return jpeg.left(2) + seg + jpeg.mid(2);
}

QByteArray png(QColor c) {
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(c);
    return encoded(img, "png");
}

int maxChannelDiff(const QImage& a, const QImage& b) {
    int worst = 0;
    // Walks the size of a, so b must be at least as large; alpha is ignored. Pixels (10, 20, 30)
    // and (12, 15, 30) give 5.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                              std::abs(qBlue(pa) - qBlue(pb))});
        }
    return worst;
}

} // namespace support
