#include "core/updater/unpack.h"

#include "core/i18n.h"
#include "core/updater/release.h"
#include "core/updater/verify.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QCryptographicHash>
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

bool isLink(const QuaZipFileInfo64& info) {
    if (info.isSymbolicLink()) return true;
    const quint32 unixMode = info.externalAttr >> 16;
    return (unixMode & 0170000u) == 0120000u;
}

UpdateError tooLarge() {
    return UpdateError(i18n::tx(QStringLiteral("arxiv ochilganda juda katta"), QStringLiteral("архив слишком велик после распаковки")));
}

// Names that Windows folds into another file or turns into a device:
// trailing dots and blanks are dropped by it, and CON, NUL.txt or LPT1 open a device.
bool windowsFolds(const QString& part) {
    if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' '))) return true;
    QString base = part.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' '))) base.chop(1);
    base = base.toUpper();
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(base)) return true;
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
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        throw unsafeEntry(name);
    QStringList parts;
    for (const QString& p : name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) throw unsafeEntry(name);
        if (p == QLatin1String(".")) continue;
        for (QChar c : p)
            if (c.unicode() < 0x20) throw unsafeEntry(name);
        if (windowsFolds(p)) throw unsafeEntry(name);
        parts.append(p);
    }
    if (parts.isEmpty()) throw unsafeEntry(name);
    return parts;
}

bool insertNew(QSet<QString>& set, const QString& key) {
    if (set.contains(key)) return false;
    set.insert(key);
    return true;
}

} // namespace

QList<QPair<QString, QString>> unpackSafely(const QString& archive, const QString& workDir) {
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        throw UpdateError(i18n::tx(QStringLiteral("arxiv ochilmadi"), QStringLiteral("архив не открывается")));
    const QString root = QDir::cleanPath(QFileInfo(workDir).absoluteFilePath());
    const QDir rootDir(root);

    // Every name is checked before the first byte is written.
    struct Entry {
        QString name;
        QStringList parts;
        bool dir;
    };
    QList<Entry> entries;
    QSet<QString> seen;  // Windows folds case: "A.dll" and "a.dll" are one file
    quint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) throw UpdateError(QStringLiteral("zip: %1").arg(zip.getZipError()));
        if (isLink(info)) throw unsafeEntry(info.name);
        const bool dir = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'));
        // The sizes the archive declares are refused before anything is
        // written; the bytes really written are counted below as well.
        if (info.uncompressedSize > quint64(maxEntryBytes)) throw tooLarge();
        declared += info.uncompressedSize;
        if (declared > quint64(maxUnpackedBytes)) throw tooLarge();
        Entry e{info.name, safeParts(info.name), dir};
        if (!dir && !insertNew(seen, e.parts.join(QLatin1Char('/')).toLower())) throw unsafeEntry(info.name);
        entries.append(e);
    }
    if (zip.getZipError() != 0) throw UpdateError(QStringLiteral("zip: %1").arg(zip.getZipError()));

    QList<QPair<QString, QString>> written;
    qint64 total = 0;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (const Entry& e : std::as_const(entries)) {
        const QString target = QDir::cleanPath(rootDir.filePath(e.parts.join(QLatin1Char('/'))));
        if (!target.startsWith(root + QLatin1Char('/'))) throw unsafeEntry(e.name);
        if (e.dir) {
            if (!QDir().mkpath(target)) throw UpdateError(QStringLiteral("mkdir: ") + target);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) throw UpdateError(QStringLiteral("mkdir: ") + target);
        if (QFileInfo(target).isSymLink() || QFileInfo(QFileInfo(target).absolutePath()).isSymLink())
            throw unsafeEntry(e.name);
        if (!zip.setCurrentFile(e.name)) throw UpdateError(QStringLiteral("zip: ") + e.name);
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) throw UpdateError(QStringLiteral("zip: ") + e.name);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateError(out.errorString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 entryBytes = 0;
        for (;;) {
            const qint64 n = in.read(buf.data(), buf.size());
            if (n < 0) throw UpdateError(QStringLiteral("zip: ") + e.name);
            if (n == 0) break;
            entryBytes += n;
            total += n;
            if (entryBytes > maxEntryBytes || total > maxUnpackedBytes) throw tooLarge();
            if (out.write(buf.constData(), n) != n) throw UpdateError(out.errorString());
            hash.addData(QByteArrayView(buf.constData(), n));
        }
        in.close();
        if (in.getZipError() != 0) throw UpdateError(QStringLiteral("zip: ") + e.name);
        if (!out.flush()) throw UpdateError(out.errorString());
        out.close();
        written.append({target, QString::fromLatin1(hash.result().toHex().toUpper())});
    }
    return written;
}

QString findSource(const QString& workDir) {
    if (QFileInfo(QDir(workDir).filePath(QStringLiteral("zelmora.exe"))).isFile()) return workDir;
    QStringList found;
    QDirIterator it(workDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QDir::toNativeSeparators(path).toLower().replace(QLatin1Char('/'), QLatin1Char('\\'))
                .endsWith(QLatin1String("\\zelmora.exe")))
            found.append(path);
    }
    if (found.isEmpty())
        throw UpdateError(i18n::tx(QStringLiteral("arxivda zelmora.exe yo‘q"), QStringLiteral("в архиве нет zelmora.exe")));
    std::sort(found.begin(), found.end());
    return QFileInfo(found.first()).absolutePath();
}

QList<QPair<QString, QString>> filesBelow(const QList<QPair<QString, QString>>& written, const QString& dir) {
    const QString root = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) + QLatin1Char('/');
    QList<QPair<QString, QString>> out;
    for (const auto& [path, hex] : written) {
        if (!path.startsWith(root)) continue;
        QString rel = path.mid(root.size());
        rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
        out.append({rel, hex});
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace updater
