#pragma once
// The one saver of the exports the service prepares: download, the folder, a
// safe and free name, the write, then the dialog with the path and the offer
// to open the file. Failures are told here; callers keep their own busy flag.

#include "core/export_file.h"

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace export_file {

// True when the file was written (also when the screen was closed before the
// dialog); false after a failure, already shown to the user.
QCoro::Task<bool> downloadAndSave(QWidget* context, QString path, QString suggestedName);

} // namespace export_file
