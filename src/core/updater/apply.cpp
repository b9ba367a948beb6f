/*
 * Carries out the install step of an update and moves the order that describes it to and from
 * disk. runApplyMode recognises the mode in the program's arguments, readApplyOrder loads the
 * named order, and applyUpdate does the work. Its steps build on each other: the signature vouches
 * for the digest, the digest for the staged archive, and the archive for each file of the tree, so
 * renaming into the installation comes last. Failures travel as UpdateError until runApplyMode
 * turns them into text and an exit code.
 */
#include "core/updater/apply.h"

#include "core/i18n.h"
#include "core/json.h"
#include "core/platform/platform.h"
#include "core/updater/release.h"
#include "core/updater/unpack.h"
#include "core/updater/verify.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace updater {
namespace {

constexpr auto kApplyStagingPrefix = ".zm-staging-";
constexpr auto kApplyAsideSuffix = ".zm-old";
// Upper limit for an order file; readApplyOrder asks for one byte more, so a longer file is
// noticed without loading it whole.
constexpr qint64 kApplyOrderMaxBytes = 64 * 1024;

QString applyNamed(const char* uz, const char* ru, const QString& name) {
    return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru), {{QStringLiteral("name"), name}});
}

UpdateError unsafeTreePath(const QString& name) {
    return UpdateError(applyNamed("o‘rnatiladigan papkada xavfli yo‘l: {name}", "небезопасный путь в папке обновления: {name}", name));
}

UpdateError badOrder() {
    return UpdateError(i18n::tx(QStringLiteral("o‘rnatish buyrug‘i noto‘g‘ri"), QStringLiteral("неверное задание установки")));
}

// Gives names from the disk and names from the archive one spelling, so they can be compared as
// text: "bin/a.dll" becomes "bin\a.dll".
QString treeRel(const QString& rel) { return QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\')); }

// The files of the tree, relative names with backslashes. A link or junction
// could lead out of the tree, a device or pipe is no program file: refused.
QStringList applyTreeFiles(const QString& root) {
    // The iterator below reports only what lies under the root, so the root itself has to be
    // checked for links here.
    const QFileInfo rootInfo(root);
    if (root.isEmpty() || !rootInfo.isAbsolute() || rootInfo.isSymLink() || rootInfo.isJunction() || !rootInfo.isDir())
        throw unsafeTreePath(root);
    const QDir base(root);
    QStringList out;
    // Hidden and system entries are listed too; otherwise such a file would escape the comparison
    // with the archive.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = base.relativeFilePath(path);
        if (info.isSymLink() || info.isJunction() || rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel))
            throw unsafeTreePath(treeRel(rel));
        // Folders are walked but not recorded, so an empty folder is neither reported nor
        // installed.
        if (info.isDir()) continue;
        if (!info.isFile()) throw unsafeTreePath(treeRel(rel));
        out.append(treeRel(rel));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Copies src to dst and returns the digest (hex, upper case) of the bytes copied.
QString copyHashing(const QString& src, const QString& dst) {
    // Each chunk is hashed from the same buffer that was written, so the digest describes the copy
    // even if src changes meanwhile. The caller compares digests as text, letter case included.
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) throw UpdateError(in.errorString());
    if (!QDir().mkpath(QFileInfo(dst).absolutePath())) throw UpdateError(QStringLiteral("mkdir: ") + dst);
    QFile out(dst);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateError(out.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) throw UpdateError(in.errorString());
        if (n == 0) break;
        if (out.write(buf.constData(), n) != n) throw UpdateError(out.errorString());
        hash.addData(QByteArrayView(buf.constData(), n));
    }
    // Buffered write errors, such as a full disk, surface here, before a digest is returned.
    if (!out.flush()) throw UpdateError(out.errorString());
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// A file just given up by the old process or held by a scanner for a moment
// is tried again, as robocopy did.
bool renameRetrying(const QString& from, const QString& to) {
    // Ten tries with a second before each but the first, so a lasting failure takes about nine
    // seconds. QFile::rename does not replace an existing file, so the target name must be free.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt) QThread::msleep(1000);
        if (QFile::rename(from, to)) return true;
    }
    return false;
}

// Removes the staging folder however applyUpdate ends, by return or by exception. An empty path
// must be skipped, because QDir reads it as the current directory.
struct ApplyStaging {
    QString path;
    ~ApplyStaging() {
        if (!path.isEmpty()) QDir(path).removeRecursively();
    }
};

} // namespace

void writeApplyOrder(const QString& path, const ApplyOrder& o) {
    const Json j{{"archive", json::ss(o.archive)}, {"sha256", json::ss(o.sha256)}, {"signature", json::ss(o.signature)},
                 {"tree", json::ss(o.tree)}, {"build", o.build}};
    const QByteArray bytes = QByteArray::fromStdString(j.dump());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw UpdateError(f.errorString());
}

ApplyOrder readApplyOrder(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw badOrder();
    // 65536 bytes are accepted; reading 65537 proves the file too long.
    const QByteArray bytes = f.read(kApplyOrderMaxBytes + 1);
    if (bytes.size() > kApplyOrderMaxBytes) throw badOrder();
    const auto j = json::parse(bytes);
    if (!j || !j->is_object()) throw badOrder();
    // There are no defaults: a missing key or a value that is not a string rejects the whole
    // order.
    auto field = [&](const char* key) {
        const auto it = j->find(key);
        if (it == j->end() || !it->is_string()) throw badOrder();
        return json::qs(it->get<std::string>());
    };
    const auto build = j->find("build");
    // Only a JSON integer passes; 42.0 and "42" are both refused.
    if (build == j->end() || !build->is_number_integer()) throw badOrder();
    // The values are matched by position, so this list must follow the member order of ApplyOrder.
    ApplyOrder order{field("archive"), field("sha256"), field("signature"), field("tree")};
    order.build = build->get<int64_t>();
    return order;
}

void applyUpdate(const ApplyOrder& order, const QString& installDir) {
    Release release;
    release.sha256 = order.sha256;
    release.signature = order.signature;
    release.build = order.build;
    // No digest is believed before a built-in key has signed it with the
    // build, and no build that is not newer than this program is installed.
    signedDigest(release);

    // The cleaned absolute form has no trailing slash, which the length comparison in the folder
    // search below relies on.
    const QString install = QDir::cleanPath(QFileInfo(installDir).absoluteFilePath());
    if (!QFileInfo(install).isDir()) throw UpdateError(QStringLiteral("install: ") + install);
    // Inside the installation: as closed to the user as the installation itself.
    ApplyStaging staging;
    // Staging beside the final files also lets the last step rename them within the installation
    // instead of copying across volumes.
    const QString stagingPath =
        QDir(install).filePath(QLatin1String(kApplyStagingPrefix) + QString::fromLatin1(platform::secureRandom(8).toHex()));
    // mkdir fails when the folder already exists, so one made by somebody else is never adopted.
    // The path is handed to staging only afterwards, so cleanup cannot delete a folder that was
    // not created here.
    if (!QDir().mkdir(stagingPath)) throw UpdateError(QStringLiteral("mkdir: ") + stagingPath);
    staging.path = stagingPath;

    // Read once while hashed: the archive cannot change between its check and its use.
    const QString archive = QDir(stagingPath).filePath(QStringLiteral("release.zip"));
    copyVerified(order.archive, archive, release);
    const auto entries = archiveDigests(archive);
    QStringList names;
    for (const auto& e : entries) names.append(e.first);
    const QString prefix = sourcePrefix(names);
    QHash<QString, QString> expected;  // relative name (backslashes) -> digest
    // Entries outside the prefix folder are left out. With prefix "app", "app/bin/a.dll" becomes
    // "bin\a.dll", while "apple/x" is skipped because the slash is part of the test.
    for (const auto& [name, digest] : entries) {
        if (!prefix.isEmpty() && !name.startsWith(prefix + QLatin1Char('/'))) continue;
        expected.insert(treeRel(prefix.isEmpty() ? name : name.mid(prefix.size() + 1)), digest);
    }

    // The two lists must match in both directions: a file unknown to the archive stops the update,
    // and so does a missing one.
    const QStringList found = applyTreeFiles(order.tree);
    for (const QString& rel : found)
        if (!expected.contains(rel)) throw UpdateError(applyNamed("arxivda yo‘q fayl: {name}", "файла нет в архиве: {name}", rel));
    // A QHash has no stable order; sorting makes the placing order and the first reported name
    // repeatable.
    QStringList wanted = expected.keys();
    std::sort(wanted.begin(), wanted.end());
    for (const QString& rel : std::as_const(wanted))
        if (!found.contains(rel)) throw UpdateError(applyNamed("fayl yetishmaydi: {name}", "не хватает файла: {name}", rel));

    // What is put in place below is these staged bytes, each checked as it was copied.
    const QString stagedTree = QDir(stagingPath).filePath(QStringLiteral("tree"));
    auto slashed = [](const QString& rel) { return QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')); };
    for (const QString& rel : std::as_const(wanted)) {
        const QString digest = copyHashing(QDir(order.tree).filePath(slashed(rel)), QDir(stagedTree).filePath(slashed(rel)));
        if (digest != expected.value(rel))
            throw UpdateError(applyNamed("fayl arxivdagidan farq qiladi: {name}", "файл отличается от архива: {name}", rel));
    }

    // The undo record for one file. It is added only after both renames succeeded, so the rollback
    // deals with finished files alone.
    struct Placed {
        QString target;
        QString aside;  // empty: the file is new
    };
    QList<Placed> placed;
    QStringList madeDirs;  // the outermost folders this step created
    try {
        for (const QString& rel : std::as_const(wanted)) {
            const QString target = QDir(install).filePath(slashed(rel));
            const QString parent = QFileInfo(target).absolutePath();
            QString outermost;
            // Climbs from the parent to the topmost missing folder. For C:/App/a/b/c.dll with
            // install C:/App and no folder a, it passes a/b, then a, and stops at C:/App, leaving
            // C:/App/a. Removing that one folder undoes the whole mkpath.
            for (QString d = parent; d.size() > install.size() && !QFileInfo::exists(d); d = QFileInfo(d).absolutePath())
                outermost = d;
            if (!QDir().mkpath(parent)) throw UpdateError(QStringLiteral("mkdir: ") + target);
            if (!outermost.isEmpty()) madeDirs.append(outermost);
            Placed p{target, {}};
            // A running program file cannot be overwritten on Windows, but it can be renamed.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
                p.aside = target + QLatin1String(kApplyAsideSuffix);
                // An aside file from an earlier update may still be in use and refuse deletion;
                // eight random hex digits then give this one a free name.
                if (QFileInfo::exists(p.aside) && !QFile::remove(p.aside))
                    p.aside += QString::fromLatin1(platform::secureRandom(4).toHex());
                if (!renameRetrying(target, p.aside)) throw UpdateError(QStringLiteral("rename: ") + target);
            }
            if (!renameRetrying(QDir(stagedTree).filePath(slashed(rel)), target)) {
                // This file is not in placed yet, so the rollback below would miss it; its old
                // version goes back here.
                if (!p.aside.isEmpty()) QFile::rename(p.aside, target);
                throw UpdateError(QStringLiteral("rename: ") + target);
            }
            placed.append(p);
        }
    } catch (const UpdateError& e) {
        // The old installation comes back whole.
        for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
            // The new file has to go first, since the rename back needs the name free.
            QFile::remove(it->target);
            if (!it->aside.isEmpty()) QFile::rename(it->aside, it->target);
        }
        // Folders follow the files; they did not exist before this step, so nothing of the old
        // installation is in them.
        for (auto it = madeDirs.crbegin(); it != madeDirs.crend(); ++it) QDir(*it).removeRecursively();
        throw UpdateError(i18n::tx(QStringLiteral("fayllar o‘rnatilmadi: {why}"), QStringLiteral("файлы не установлены: {why}"),
                                   {{QStringLiteral("why"), e.text()}}));
    }
    // The running program's own file stays aside until the next update.
    for (const Placed& p : std::as_const(placed))
        if (!p.aside.isEmpty()) QFile::remove(p.aside);
}

// The first argument is the program itself, so the option is looked for second. No value means a
// normal start.
std::optional<int> runApplyMode(const QStringList& args, const QString& installDir) {
    if (args.size() < 2 || args.at(1) != QLatin1String(kApplyOption)) return std::nullopt;
    // Exactly one order path is accepted; a missing or an extra argument gives the usage code.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zelmora %s ORDER\n", kApplyOption);
        return kApplyUsage;
    }
    try {
        // Reading the order happens inside the try as well, so a malformed order ends as
        // kApplyRefused like a failed check.
        applyUpdate(readApplyOrder(args.at(2)), installDir);
        return kApplied;
    } catch (const UpdateError& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    // Any non-zero code makes the install script write its failure marker.
    return kApplyRefused;
}

} // namespace updater
