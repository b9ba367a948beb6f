/*
 * Cleans file names and writes bytes to a new file in a user folder. saveBytes awaits _targetDir
 * for the folder, then runs writeNew on a worker, and writeNew walks through candidate names until
 * an exclusive open succeeds. The name goes into the path as given, so _safeName, _fixExt and
 * spreadsheetName are steps for the caller to run beforehand.
 */
#include "core/export_file.h"

#include "core/i18n.h"
#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace export_file {

namespace {

QString notSavedText() {
    return i18n::tx(QStringLiteral("Faylni saqlab bo'lmadi"), QStringLiteral("Не удалось сохранить файл"));
}

QString noFolderText() {
    return i18n::tx(QStringLiteral("Saqlash uchun papka topilmadi"), QStringLiteral("Не найдена папка для сохранения"));
}

// The first folder of the two that exists or could be made; empty when neither.
QString madeFolder(const QString& downloads, const QString& documents) {
    for (const QString& folder : {downloads, documents})
        if (!folder.isEmpty() && QDir().mkpath(folder)) return folder;
    return {};
}

bool isDeviceName(const QString& name) {
    // Windows opens a device for these whatever the extension.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.trimmed()).hasMatch();
}

} // namespace

QCoro::Task<QString> _targetDir() {
    const QString downloads = platform::folders().downloads();
    const QString documents = platform::folders().documents();
    // The paths are captured by value because the worker runs while this coroutine is suspended.
    auto making = [downloads, documents]() { return madeFolder(downloads, documents); };
    QFuture<QString> job = QtConcurrent::run(std::move(making));
    const QString folder = co_await job;
    if (folder.isEmpty()) throw Error(noFolderText());
    co_return folder;
}

QString _fixExt(const QString& name, const QByteArray& body) {
    const bool zip = body.size() > 2 && body.at(0) == 'P' && body.at(1) == 'K';
    if (!zip || name.toLower().endsWith(QLatin1String(".xlsx"))) return name;
    // "report.csv" becomes "report.xlsx", while ".csv" has its point at 0 and becomes ".csv.xlsx".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".xlsx");
}

QString _safeName(const QString& name) {
    static const QString bad = QStringLiteral("\\/:*?\"<>|\r\n");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out += bad.contains(c) || c.category() == QChar::Other_Control ? QLatin1Char('_') : c;
    // Trimming comes before the tests below, so " .. " is caught as ".." and a blank name as
    // empty.
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return QStringLiteral("export");
    if (isDeviceName(out)) out.prepend(QLatin1Char('_'));
    return out;
}

QString spreadsheetName(const QString& name, const QString& suggested) {
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".csv")) || lower.endsWith(QLatin1String(".xlsx"))) return name;
    const NameParts own = splitName(name);
    // With "sales.xlsx" suggested, "report.pdf" becomes "report.xlsx"; a suggestion without an
    // extension gives "report.csv".
    const NameParts want = splitName(suggested);
    return own.base + (want.ext.isEmpty() ? QStringLiteral(".csv") : want.ext);
}

NameParts splitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

QString candidate(const QString& name, int n) {
    if (n <= 1) return name;
    const NameParts p = splitName(name);
    // "a.csv" with n = 2 gives "a (2).csv", so the extension stays last.
    return p.base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + p.ext;
}

QString freeName(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString c = candidate(name, n);
        // The answer holds only for this moment, as nothing is created; writeNew therefore makes
        // its own search.
        if (!QFileInfo::exists(dir.filePath(c))) return c;
    }
}

QString writeNew(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QDir dir(folder);
    if (!dir.exists()) throw Error(noFolderText());
    for (int n = 1;; ++n) {
        const QString c = candidate(name, n);
        const QString path = dir.filePath(c);
        if (QFileInfo::exists(path)) continue;
        QFile f(path);
        // NewOnly makes the open fail on an existing file. The retry depends on the file being
        // there: any other failure, such as a refused write, would repeat for every number and
        // must end the loop.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Taken between the test and the open: the next number.
            if (QFileInfo::exists(path)) continue;
            throw Error(f.errorString().isEmpty() ? notSavedText() : f.errorString());
        }
        // A short write counts as a failure, and flush brings out errors that buffering would hold
        // back.
        const bool written = f.write(bytes) == bytes.size() && f.flush();
        // Read before close(), which resets the error string.
        const QString why = f.errorString();
        f.close();
        if (written) return path;
        f.remove();
        throw Error(why.isEmpty() ? notSavedText() : why);
    }
}

QCoro::Task<QString> saveBytes(QByteArray bytes, QString name) {
    QCoro::Task<QString> finding = _targetDir();
    const QString folder = co_await std::move(finding);
    // The worker returns (path, error text) instead of throwing, because QtConcurrent replaces an
    // exception not derived from QException with a generic one and the message would be lost. An
    // empty path marks failure.
    auto saving = [folder, name, bytes]() -> std::pair<QString, QString> {
        try {
            return {writeNew(folder, name, bytes), {}};
        } catch (const std::exception& e) {
            return {{}, QString::fromUtf8(e.what())};
        }
    };
    QFuture<std::pair<QString, QString>> job = QtConcurrent::run(std::move(saving));
    const std::pair<QString, QString> done = co_await job;
    if (done.first.isEmpty()) throw Error(done.second.isEmpty() ? notSavedText() : done.second);
    co_return done.first;
}

} // namespace export_file
