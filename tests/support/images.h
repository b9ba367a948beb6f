#pragma once
// Pictures built in memory for the photo, logo and print tests.

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace support {

// The image in the given format ("png", "jpeg", ...), as a file would hold it.
QByteArray encoded(const QImage& img, const char* format);

// A JPEG whose EXIF data records the given orientation (1 upright, 3 upside
// down, 6 and 8 turned a quarter either way).
QByteArray jpegWithOrientation(const QImage& img, int orientation);

// A small PNG of one colour.
QByteArray png(QColor c = Qt::black);

// The largest difference of one colour channel between two images of one size.
int maxChannelDiff(const QImage& a, const QImage& b);

} // namespace support
