#pragma once
// Unpacking the release archive into its work folder and finding the program in it.

#include <QList>
#include <QPair>
#include <QString>

namespace updater {

// Unpacks every entry below workDir (which must exist). Refuses the whole
// archive (UpdateError) when an entry has an absolute name, a drive letter,
// a ".." part, is a link or repeats a name, so nothing lands outside the work
// folder. Returns every written file (absolute path) with the SHA-256 digest
// (hex, upper case) of the bytes written, taken while writing.
QList<QPair<QString, QString>> unpackSafely(const QString& archive, const QString& workDir);

// The folder holding "zelmora.exe": the work folder itself, else the folder
// of the first match below it (sorted, so the choice does not depend on the
// file system). Throws UpdateError when there is none.
QString findSource(const QString& workDir);

// The written files below dir, their paths relative to dir with backslashes, sorted.
QList<QPair<QString, QString>> filesBelow(const QList<QPair<QString, QString>>& written, const QString& dir);

} // namespace updater
