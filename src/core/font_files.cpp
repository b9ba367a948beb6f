#include "core/font_files.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace font_files {

int add(const QString& resourcePath) {
    const QResource r(resourcePath);
    if (!r.isValid() || r.size() <= 0) return -1;
    // The resource data lives as long as the program: the database may keep a pointer into it.
    const QByteArray bytes = r.compressionAlgorithm() == QResource::NoCompression
                                 ? QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), r.size())
                                 : r.uncompressedData();
    if (bytes.isEmpty()) return -1;
    return QFontDatabase::addApplicationFontFromData(bytes);
}

} // namespace font_files
