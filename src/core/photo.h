#pragma once
// A photo as the small JPEG data URL in which photos are sent to the service.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace photo {

constexpr int kMaxSide = 1280;
constexpr int kJpegQuality = 78;
inline const QString kDataUrlPrefix = QStringLiteral("data:image/jpeg;base64,");

// The failure of a shrink: what() is "decode" (not an image) or "empty"
// (an image without pixels).
class PhotoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes by content, stands the image upright by its EXIF orientation,
// scales its longer side down to 1280 and encodes a JPEG data URL.
// Throws PhotoError. Safe on any thread.
QString shrink_(const QByteArray& bytes);

// shrink_ on a background worker; its failure is the task's.
QCoro::Task<QString> shrinkToDataUrl(QByteArray bytes);

// Reads the file on a background worker and shrinks it (used by the picker).
QCoro::Task<QString> shrinkFileToDataUrl(QString path);

} // namespace photo
