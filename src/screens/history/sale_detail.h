#pragma once
// The card of one sale, pushed over the current screen. Other features open it
// through the shell's openSale maker.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <optional>

namespace sale_detail {
// Pushes the card on the context's navigator; completes when it is closed.
QCoro::Task<void> openSale(QWidget* context, int64_t saleId, std::optional<bool> showSeller = std::nullopt,
                           std::function<void()> onChanged = {});
} // namespace sale_detail
