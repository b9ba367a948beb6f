#pragma once
// The bargain dialog of the POS desk: the cashier types the total agreed with
// the customer and gets the whole-cart discount back (stand-in until the desk's
// own dialog comes).

#include "core/carts/carts.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class QWidget;

namespace pos_bargain {

// The discount in so'm with which the dialog was confirmed (0 when the agreed
// total is the full sum); none when it was closed any other way.
QCoro::Task<std::optional<int64_t>> showPosBargain(QWidget* context, Cart cart);

} // namespace pos_bargain
