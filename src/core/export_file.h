#pragma once
// Saving a file the user asked for (an export, a receipt) into the Downloads
// folder: the folder, a name the file system takes and that cannot leave the
// folder or name a device, a free name beside the files already there, and an
// exclusive write that never overwrites anything. The one implementation the
// exports, the receipt download and the PDF share all use; the dialog that
// follows an export lives in ui/export_file.h.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace export_file {

// A folder or file failure, with the user's text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The user's Downloads folder, else the application documents folder, made
// with its missing parents (off the UI thread). Throws Error when neither is
// known or can be made.
QCoro::Task<QString> _targetDir();

// The name with ".xlsx" in place of its extension when the body is a zip
// container (a workbook) of more than 2 bytes and the name does not end in
// ".xlsx" already; a "." at the start is not an extension.
QString _fixExt(const QString& name, const QByteArray& body);
// A name the Windows file system takes: path, wildcard and control characters
// become "_", outer blanks go; "export" for a name left empty, "." or "..",
// and a device name ("CON", "nul.txt", "COM1") gets "_" in front.
QString _safeName(const QString& name);
// Only these reach the program that opens a saved export: a name that does not
// end in ".csv" or ".xlsx" (any case) takes the extension of `suggested`.
QString spreadsheetName(const QString& name, const QString& suggested);

// The name split at its last "." (none, or at 0: all of it is the base).
struct NameParts {
    QString base, ext;
};
NameParts splitName(const QString& name);
// The candidate for n: the name itself for n <= 1, else "base (n).ext".
QString candidate(const QString& name, int n);
// The first candidate without a file in the folder (blocking; no upper bound).
QString freeName(const QString& folder, const QString& name);

// Writes the bytes into a new file under the first free candidate, created
// exclusively (a file that appears under a name meanwhile moves it on to the
// next one), flushed; a failed write removes what it made. The full path;
// throws Error. Blocking: run it off the UI thread.
QString writeNew(const QString& folder, const QString& name, const QByteArray& bytes);

// _targetDir, then writeNew off the UI thread; the full path.
QCoro::Task<QString> saveBytes(QByteArray bytes, QString name);

} // namespace export_file
