#pragma once
// A scanned code that no product of the shop has, at the POS desk (stand-in
// until the desk's own unknown-code dialog comes).

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

class PosController;
class QWidget;

enum class PosNotFoundAction { Intake = 0, Rescan = 1, Attached = 2 };

namespace pos_not_found {

// What the cashier did about the code; none when dismissed.
QCoro::Task<std::optional<PosNotFoundAction>> showPosNotFound(QWidget* context, PosController* controller, QString code);

} // namespace pos_not_found
