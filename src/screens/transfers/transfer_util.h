#pragma once
// What every transfer screen shares: the rounding of quantities (kept in core,
// where the stock screen and the stocktake use it too), the tone and text of a
// transfer's status, and the one toast for a read that failed.

#include "core/models/transfers.h"
#include "core/transfer_util.h"

#include <QString>

#include <exception>

namespace transfer_util {

// "warn" pending, "ok" accepted, "bad" rejected, "muted" for anything else.
QString transferStatusTone(const TransferRow& row);
// The translated status; a pending transfer reads as incoming only for the exact direction "in".
QString transferStatusText(const TransferRow& row);
// The load-error toast of the transfer screens: "not_found" and "no_permission"
// get our own subtitles, anything else the general load failure.
void readFailed(std::exception_ptr error);
void readFailed(const std::exception& error);

} // namespace transfer_util
