#include "screens/history/sale_receipt_preview.h"

// Stand-in until the preview is drawn: it only keeps what it was handed.
SaleReceiptPreview::SaleReceiptPreview(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged,
                                       OnReturn onReturn, QWidget* parent)
    : QWidget(parent), saleId_(saleId), showSeller_(showSeller), onChanged_(std::move(onChanged)),
      onReturn_(std::move(onReturn)) {
    setObjectName(QStringLiteral("saleReceiptPreview"));
}

void SaleReceiptPreview::setSaleId(int64_t saleId) { saleId_ = saleId; }
