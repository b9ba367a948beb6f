#pragma once
// Reading a zip archive, which needs the zip library: built as the unpack
// module (src/modules/unpack_module.cpp) and loaded on the first unpack, so
// a start of the program maps neither it nor what it pulls in. The checks on
// what is read stay with the caller (unpack.cpp).

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace updater {

struct ZipEntry {
    QString name;
    quint64 uncompressedSize = 0;  // as the archive declares it
    quint32 externalAttr = 0;      // the upper half holds the Unix mode
    bool symbolicLink = false;     // as the zip library reads the attributes
};

class ZipReader {
public:
    virtual ~ZipReader() = default;
    // Every entry in archive order; false when one could not be read (error() tells).
    virtual bool entries(QList<ZipEntry>& out) = 0;
    // Opens the entry of that name for reading; false when it cannot be.
    virtual bool openEntry(const QString& name) = 0;
    // The next bytes of the open entry: 0 at its end, -1 on a read error.
    virtual qint64 read(char* data, qint64 max) = 0;
    // Closes the open entry; false when its check (CRC) failed.
    virtual bool closeEntry() = 0;
    // The zip library's last error code (0: none).
    virtual int error() const = 0;
};

// What the unpack module exports under kZipEntry: a reader over the archive
// file, owned by the caller, or null when it cannot be opened as a zip.
using OpenZip = ZipReader* (*)(const QString& path);
inline constexpr const char* kUnpackModule = "zelmora_unpack";
inline constexpr const char* kZipEntry = "zelmora_unpack_open";

// The module's reader (in the module's sources); null when not a zip.
std::unique_ptr<ZipReader> openZip(const QString& path);

} // namespace updater
