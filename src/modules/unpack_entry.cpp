// The unpack module's one export.
#include "core/updater/zip_reader.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT updater::ZipReader* zelmora_unpack_open(const QString& path) {
    return updater::openZip(path).release();
}
