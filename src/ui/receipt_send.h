#pragma once
// Sending a sale's receipt to its customer by Telegram: one flow for the sale
// card, the receipt preview, the POS desk and the cash desk's after-sale sheet
// and receipt actions. It tells every outcome itself.

#include <qcoro/qcorotask.h>

#include <cstdint>

class QWidget;

namespace sale_detail {

// Asks the service to send the receipt (POST /sales/<id>/receipt) and tells the
// outcome: a toast, or the sheet of why it was not delivered, opened only while
// the context is still on screen. Never fails; true only when the service
// answered that it was sent.
QCoro::Task<bool> _sendReceiptFlow(QWidget* context, int64_t saleId);

// The flow for a caller that does not wait for it.
void startReceiptSend(QWidget* context, int64_t saleId);

} // namespace sale_detail
