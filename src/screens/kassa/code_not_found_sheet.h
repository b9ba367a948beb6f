#pragma once
// The sheet for a scanned code that no product of the shop has: add it
// through goods intake, search the shop's goods to tie it to one, or scan again.

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

class QWidget;

enum class CodeNotFoundAction { Intake = 1, Search = 2, Rescan = 3 };

namespace code_not_found_sheet {
// The chosen action; none when the sheet was dismissed. The intake action is
// offered only with the intake permission.
QCoro::Task<std::optional<CodeNotFoundAction>> showCodeNotFound(QWidget* context, QString code);
} // namespace code_not_found_sheet
