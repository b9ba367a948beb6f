#pragma once
// The desk's branch switch dialog (stand-in until the branch dialog comes):
// the group's shops, the current one marked, in the desk's dialog frame.

#include "core/models/branches.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace pos_branch {

inline constexpr int kWidth = 640;

// Completes when the dialog closes.
QCoro::Task<void> showPosBranch(QWidget* context, BranchesInfo branches);

} // namespace pos_branch
