/*
 * Unpacks a zip archive under name and size checks and finds zelmora.exe in the result.
 * unpackSafely and archiveDigests take the same path: a reader from the unpack module, a check of
 * the complete listing, then each file streamed through SHA-256, to disk or to the digest alone.
 * Failures throw UpdateError, and files written before a failure stay in the work folder.
 * findSource picks the program folder from the unpacked tree, and filesBelow narrows
 * unpackSafely's result to one folder.
 */
#include "core/updater/unpack.h"

#include "core/i18n.h"
#include "core/module_loader.h"
#include "core/updater/release.h"
#include "core/updater/verify.h"
#include "core/updater/zip_reader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QSet>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace updater {
namespace {

UpdateError unsafeEntry(const QString& name) {
    return UpdateError(i18n::tx(QStringLiteral("arxivda xavfli fayl nomi: {name}"),
                                QStringLiteral("небезопасное имя в архиве: {name}"), {{QStringLiteral("name"), name}}));
}

bool isLink(const ZipEntry& info) {
    if (info.symbolicLink) return true;
    const quint32 unixMode = info.externalAttr >> 16;
    // The mask keeps the file type bits of the Unix mode: 0120777 leaves 0120000, a symbolic link,
    // while 0100644 leaves 0100000, a regular file.
    return (unixMode & 0170000u) == 0120000u;
}

UpdateError tooLarge() {
    return UpdateError(i18n::tx(QStringLiteral("arxiv ochilganda juda katta"), QStringLiteral("архив слишком велик после распаковки")));
}

// Names that Windows folds into another file or turns into a device:
// trailing dots and blanks are dropped by it, and CON, NUL.txt or LPT1 open a device.
bool windowsFolds(const QString& part) {
    if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' '))) return true;
    // Only the text before the first dot decides, without its trailing blanks: "nul .tar.gz"
    // becomes "NUL" and is refused.
    QString base = part.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' '))) base.chop(1);
    base = base.toUpper();
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(base)) return true;
    // The length test limits this to one character after the prefix, so COM1 is refused while
    // COM10 and COMA pass.
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar n = base.at(3);
        // Windows also reserves the superscript digits.
        return (n >= QLatin1Char('1') && n <= QLatin1Char('9')) || n == QChar(0x00B9) || n == QChar(0x00B2) ||
               n == QChar(0x00B3);
    }
    return false;
}

// The entry's name as parts below the work folder; throws for anything that could leave it.
QStringList safeParts(const QString& name) {
    // A colon is refused anywhere, which covers drive letters ("C:x") as well as NTFS stream names
    // ("a.txt:b").
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        throw unsafeEntry(name);
    QStringList parts;
    // Both separators split, since Windows accepts either. Empty parts vanish, so "a//b" and
    // "a\b/" both give a, b.
    for (const QString& p : name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) throw unsafeEntry(name);
        // This has to come before windowsFolds, which would refuse "." for its trailing dot.
        if (p == QLatin1String(".")) continue;
        for (QChar c : p)
            if (c.unicode() < 0x20) throw unsafeEntry(name);
        if (windowsFolds(p)) throw unsafeEntry(name);
        parts.append(p);
    }
    // Names such as "./" consist of nothing but dropped parts and would otherwise mean the work
    // folder itself.
    if (parts.isEmpty()) throw unsafeEntry(name);
    return parts;
}

bool insertNew(QSet<QString>& set, const QString& key) {
    if (set.contains(key)) return false;
    set.insert(key);
    return true;
}

} // namespace

namespace {

// Keeps both forms of a name: the archive's own spelling, which openEntry needs to find the entry,
// and the checked parts, from which paths on disk are built.
struct UnpackEntry {
    QString name;
    QStringList parts;
    bool dir;
};

// The archive through the unpack module, loaded on the first unpack.
std::unique_ptr<ZipReader> openArchiveForUnpack(const QString& archive) {
    const module_loader::Entry entry = module_loader::resolve(QLatin1String(kUnpackModule), kZipEntry);
    if (!entry.function) {
        qWarning().noquote() << "updater: no unpack module:" << entry.error;
        throw UpdateError(i18n::tx(QStringLiteral("arxivni ochish moduli topilmadi"),
                                   QStringLiteral("модуль распаковки архива не найден")));
    }
    // The module hands over an untyped function, so its real signature must match OpenZip. The
    // reader belongs to the caller from here on.
    std::unique_ptr<ZipReader> zip(reinterpret_cast<OpenZip>(entry.function)(archive));
    if (!zip) throw UpdateError(i18n::tx(QStringLiteral("arxiv ochilmadi"), QStringLiteral("архив не открывается")));
    return zip;
}

// Every name and declared size is checked before the first byte is read.
QList<UnpackEntry> checkedUnpackEntries(ZipReader& zip) {
    QList<UnpackEntry> entries;
    QSet<QString> seen;  // Windows folds case: "A.dll" and "a.dll" are one file
    quint64 declared = 0;
    QList<ZipEntry> listed;
    // The result is judged only after the loop, so a bad name or size among the entries that were
    // listed is reported ahead of the listing failure.
    const bool listedAll = zip.entries(listed);
    for (const ZipEntry& info : std::as_const(listed)) {
        if (isLink(info)) throw unsafeEntry(info.name);
        const bool dir = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'));
        // The sizes the archive declares are refused before anything is
        // written; the bytes really read are counted as well.
        if (info.uncompressedSize > quint64(maxEntryBytes)) throw tooLarge();
        declared += info.uncompressedSize;
        // Testing after every addition keeps the sum from wrapping: with the default limits it
        // never exceeds 256 MiB plus one entry of at most 128 MiB.
        if (declared > quint64(maxUnpackedBytes)) throw tooLarge();
        UnpackEntry e{info.name, safeParts(info.name), dir};
        // The key is built from the checked parts, so "Lib//A.dll" and "lib/a.dll" collide as
        // "lib/a.dll". Folders are left out because repeating one is harmless to mkpath.
        if (!dir && !insertNew(seen, e.parts.join(QLatin1Char('/')).toLower())) throw unsafeEntry(info.name);
        entries.append(e);
    }
    if (!listedAll || zip.error() != 0) throw UpdateError(QStringLiteral("zip: %1").arg(zip.error()));
    return entries;
}

// Reads one entry into out (none: only its digest), within the size limits; returns the digest.
QString streamUnpackEntry(ZipReader& zip, const UnpackEntry& e, QIODevice* out, qint64& total) {
    if (!zip.openEntry(e.name)) throw UpdateError(QStringLiteral("zip: ") + e.name);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    qint64 entryBytes = 0;
    for (;;) {
        const qint64 n = zip.read(buf.data(), buf.size());
        if (n < 0) throw UpdateError(QStringLiteral("zip: ") + e.name);
        if (n == 0) break;
        entryBytes += n;
        total += n;
        // Counts real bytes, as declared sizes may be too low. The test precedes the write, so the
        // block that crosses a limit never reaches the file. The caller's total runs on across
        // entries.
        if (entryBytes > maxEntryBytes || total > maxUnpackedBytes) throw tooLarge();
        if (out && out->write(buf.constData(), n) != n) throw UpdateError(out->errorString());
        hash.addData(QByteArrayView(buf.constData(), n));
    }
    // The CRC can be judged only once the entry has been read to its end, so by now its bytes have
    // already been handed to out.
    if (!zip.closeEntry()) throw UpdateError(QStringLiteral("zip: ") + e.name);
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

} // namespace

QList<QPair<QString, QString>> unpackSafely(const QString& archive, const QString& workDir) {
    const std::unique_ptr<ZipReader> zip = openArchiveForUnpack(archive);
    const QString root = QDir::cleanPath(QFileInfo(workDir).absoluteFilePath());
    const QDir rootDir(root);
    // The whole listing is checked before the first folder or file is created, so a refused name
    // leaves the work folder untouched.
    const QList<UnpackEntry> entries = checkedUnpackEntries(*zip);

    QList<QPair<QString, QString>> written;
    qint64 total = 0;
    for (const UnpackEntry& e : entries) {
        const QString target = QDir::cleanPath(rootDir.filePath(e.parts.join(QLatin1Char('/'))));
        // A second barrier behind safeParts, applied to the final path. The added slash matters:
        // without it "/tmp/work2/a" would pass as lying below "/tmp/work".
        if (!target.startsWith(root + QLatin1Char('/'))) throw unsafeEntry(e.name);
        if (e.dir) {
            if (!QDir().mkpath(target)) throw UpdateError(QStringLiteral("mkdir: ") + target);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) throw UpdateError(QStringLiteral("mkdir: ") + target);
        // Opening the file would follow a link already present on disk, at the target or as its
        // folder, and write somewhere else.
        if (QFileInfo(target).isSymLink() || QFileInfo(QFileInfo(target).absolutePath()).isSymLink())
            throw unsafeEntry(e.name);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateError(out.errorString());
        const QString digest = streamUnpackEntry(*zip, e, &out, total);
        // QFile buffers writes, so a full disk may show up only here; the digest is recorded after
        // the flush succeeds.
        if (!out.flush()) throw UpdateError(out.errorString());
        out.close();
        written.append({target, digest});
    }
    return written;
}

QList<QPair<QString, QString>> archiveDigests(const QString& archive) {
    const std::unique_ptr<ZipReader> zip = openArchiveForUnpack(archive);
    QList<QPair<QString, QString>> out;
    qint64 total = 0;
    // Keys use forward slashes and archive order, unlike filesBelow, which gives sorted paths with
    // backslashes.
    for (const UnpackEntry& e : checkedUnpackEntries(*zip))
        if (!e.dir) out.append({e.parts.join(QLatin1Char('/')), streamUnpackEntry(*zip, e, nullptr, total)});
    return out;
}

QString sourcePrefix(QStringList names) {
    if (names.contains(QStringLiteral("zelmora.exe"))) return {};
    std::sort(names.begin(), names.end());
    // Below the top the program's name matches in any case. Dropping the last part leaves its
    // folder: "app/bin/Zelmora.exe" gives "app/bin".
    for (const QString& n : std::as_const(names))
        if (n.toLower().endsWith(QLatin1String("/zelmora.exe"))) return n.section(QLatin1Char('/'), 0, -2);
    throw UpdateError(i18n::tx(QStringLiteral("arxivda zelmora.exe yo‘q"), QStringLiteral("в архиве нет zelmora.exe")));
}

QString findSource(const QString& workDir) {
    const QDir root(workDir);
    QStringList names;
    QDirIterator it(workDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names.append(root.relativeFilePath(it.next()));
    // Sharing sourcePrefix with callers that hold only a list of names makes both arrive at the
    // same folder for the same names.
    const QString prefix = sourcePrefix(names);
    return prefix.isEmpty() ? workDir : QDir::cleanPath(root.filePath(prefix));
}

QList<QPair<QString, QString>> filesBelow(const QList<QPair<QString, QString>>& written, const QString& dir) {
    const QString root = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) + QLatin1Char('/');
    QList<QPair<QString, QString>> out;
    for (const auto& [path, hex] : written) {
        // Relies on written holding clean absolute paths, as unpackSafely returns them. For
        // "C:/w/app", the file "C:/w/app/lib/a.dll" becomes "lib\a.dll", and files outside are
        // dropped.
        if (!path.startsWith(root)) continue;
        QString rel = path.mid(root.size());
        rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
        out.append({rel, hex});
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace updater
