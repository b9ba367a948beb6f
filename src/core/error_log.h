#pragma once
// Errors that reach no screen: appended with a local timestamp to
// "Zelmora/errors.log" in the user's local application-data folder.

#include <QString>

namespace api {
// Appends one record. Never fails; does nothing where the platform has no
// local application-data folder.
void errorLog(const QString& text);
// The log file's path, or empty when there is none.
QString errorLogPath();
// Above this size the log is started afresh before the next record.
inline constexpr qint64 kErrorLogMaxBytes = 524'288;
} // namespace api
