#pragma once
// Stand-in for the sheet that sends picked goods to a branch: a labelled sheet
// with its title and the lines it was handed. Tests script its answer; every
// call is recorded with its lines.

#include "core/transfer_util.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace send_sheet {

// Opens the sheet; true only when the server accepted the transfer, false when dismissed.
QCoro::Task<bool> showSendSheet(QWidget* context, QList<PickLine> lines, std::function<void()> reload);

// The stand-in's record and script.
struct StandIn {
    QList<QList<PickLine>> calls;
    // When set, the sheet answers at once with it (the reload action is handed in).
    std::function<bool(const QList<PickLine>&, const std::function<void()>&)> answer;
};
StandIn& standIn();
void reset();

} // namespace send_sheet
