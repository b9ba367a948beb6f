#pragma once
// The Telegram send of a sale's receipt: the cash desk's receipt actions offer
// it, as the sale card of the sales history will.

#include <qcoro/qcorotask.h>

#include <cstdint>

class QWidget;

namespace sale_detail {

// Asks the service to send the receipt to the sale's customer by Telegram
// (POST /sales/<id>/receipt) and tells the outcome in a toast. Never fails.
QCoro::Task<void> _sendReceiptFlow(QWidget* context, int64_t saleId);

} // namespace sale_detail
