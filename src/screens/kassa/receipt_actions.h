#pragma once
// Two receipt actions of a recorded sale: the receipt saved as a PDF file in
// the Downloads folder with an offer to open it, and the receipt as plain text
// on the clipboard with an offer to send it to the customer's Telegram.

#include "core/pdf/layout.h"
#include "core/receipt_data.h"

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace receipt_actions {

// Saves the PDF and offers to open it; a failure is told by a toast.
QCoro::Task<void> downloadReceipt(QWidget* context, ReceiptData data);
// Copies the text and offers the Telegram send.
QCoro::Task<void> shareReceipt(QWidget* context, ReceiptData data);
// The receipt as lines of text, each ended by a line break.
QString receiptText(const ReceiptData& data);

// "chek_<id>.pdf".
QString _fileName(const ReceiptData& data);
// The user's Downloads folder, else the application documents folder, made
// with its parents when missing (off the UI thread); fails when neither can be.
QCoro::Task<QString> _targetDir();
// A4 with margins without receipt paper, else the roll's width and a height by the lines.
pdf::PageFormat _receiptFormat(const ReceiptData& data);

} // namespace receipt_actions
