/*
 * Builds one UTF-8 line for each record and appends it to a log file that is opened and closed
 * within the call. A failure at any step ends the call quietly, so reporting an error gives the
 * caller no second error to handle.
 */
#include "core/error_log.h"

#include "core/clock.h"
#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace api {

QString errorLogPath() {
    const QString base = platform::folders().localAppData();
    if (base.isEmpty()) return {};
    return QDir(QDir(base).filePath(QStringLiteral("Zelmora"))).filePath(QStringLiteral("errors.log"));
}

void errorLog(const QString& text) {
    try {
        const QString path = errorLogPath();
        if (path.isEmpty()) return;
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir)) return;
        QFile f(path);
        // Size is tested before the write, so the last record may take the file past the limit.
        // Append creates a file that is missing.
        const bool tooBig = f.exists() && f.size() > kErrorLogMaxBytes;
        const auto mode = tooBig ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append);
        if (!f.open(mode)) return;
        // Local time with milliseconds; the clock has no finer reading, so
        // the microsecond digits never appear.
        const QString stamp = clock_::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        f.write((stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
        f.flush();
    } catch (...) {
    }
}

} // namespace api
