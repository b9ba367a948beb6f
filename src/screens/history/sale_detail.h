#pragma once
// Stand-in for the sale card of the sales history: only the Telegram send of
// a sale's receipt, which the cash desk's receipt actions use.

#include <qcoro/qcorotask.h>

#include <cstdint>

class QWidget;

namespace sale_detail {

// Asks the service to send the receipt to the sale's customer by Telegram
// (POST /sales/<id>/receipt) and tells the outcome in a toast. Never fails.
QCoro::Task<void> _sendReceiptFlow(QWidget* context, int64_t saleId);

} // namespace sale_detail
