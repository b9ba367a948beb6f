#pragma once
// The paper-receipt preview of one sale, beside the history's desk table and
// in the sale card's wide layout.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <optional>

class SaleReceiptPreview : public QWidget {
    Q_OBJECT
public:
    // onReturn, when given, takes the return instead of opening the sale card.
    using OnReturn = std::function<QCoro::Task<void>(SaleDetail detail)>;

    explicit SaleReceiptPreview(int64_t saleId, std::optional<bool> showSeller = std::nullopt,
                                std::function<void()> onChanged = {}, OnReturn onReturn = {},
                                QWidget* parent = nullptr);
    int64_t saleId() const { return saleId_; }
    // Another sale: the old one disappears at once and the new one loads.
    void setSaleId(int64_t saleId);

private:
    int64_t saleId_;
    std::optional<bool> showSeller_;
    std::function<void()> onChanged_;
    OnReturn onReturn_;
};
