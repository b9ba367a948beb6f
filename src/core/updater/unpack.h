#pragma once
// Unpacking the release archive into its work folder and finding the program in it.

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace updater {

// The unpacked program may not be larger than this in all, nor any one file
// (the program with its libraries is well below both).
constexpr qint64 kMaxUnpackedBytes = qint64(256) << 20;
constexpr qint64 kMaxEntryBytes = qint64(128) << 20;
inline qint64 maxUnpackedBytes = kMaxUnpackedBytes;
inline qint64 maxEntryBytes = kMaxEntryBytes;

// Unpacks every entry below workDir (which must exist). Refuses the whole
// archive (UpdateError) when an entry has an absolute name, a drive letter,
// a ".." part, a part Windows would fold into another name or a device
// (trailing dot or blank, CON, NUL.txt, LPT1, ...), is a link or repeats a
// name, so nothing lands outside the work folder; and when the entries, as
// declared or as written, pass the size limits above. Returns every written file (absolute path) with the SHA-256 digest
// (hex, upper case) of the bytes written, taken while writing.
QList<QPair<QString, QString>> unpackSafely(const QString& archive, const QString& workDir);

// Every file entry of the archive (name parts joined by "/") with the SHA-256
// digest (hex, upper case) of its bytes, under the same checks and limits as
// unpackSafely; nothing is written.
QList<QPair<QString, QString>> archiveDigests(const QString& archive);

// The folder of the program among relative names ("/" separated): empty when
// "zelmora.exe" is at the top, else the folder of the first match in sorted
// order. Throws UpdateError when there is none.
QString sourcePrefix(QStringList names);

// The folder holding "zelmora.exe": the work folder itself, else the folder
// of the first match below it (sorted, so the choice does not depend on the
// file system). Throws UpdateError when there is none.
QString findSource(const QString& workDir);

// The written files below dir, their paths relative to dir with backslashes, sorted.
QList<QPair<QString, QString>> filesBelow(const QList<QPair<QString, QString>>& written, const QString& dir);

} // namespace updater
