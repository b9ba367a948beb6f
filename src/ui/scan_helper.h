#pragma once
// The code dialog of the sales history, the returns screen and the warranty
// check: a code typed or arriving from a keyboard-wedge scanner.

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

class QWidget;

namespace scan_helper {
// The dialog's trimmed text; none when it is cancelled or left empty.
QCoro::Task<std::optional<QString>> scanCode(QWidget* context, QString title);
} // namespace scan_helper
