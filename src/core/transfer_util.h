#pragma once
// What the transfer screens share with the stock screen and the stocktake:
// the rounding of a quantity to grams (three decimals), and a line of goods
// picked to be sent to a branch.

#include "core/models/goods.h"

// One line handed to the send sheet.
struct PickLine {
    Product product;
    double qty = 0;
};

namespace transfer_util {

// floor(x * 1000 + 0.5) / 1000 in plain double arithmetic: halves move up,
// negative values too (-0.0005 gives 0).
double r3(double x);

} // namespace transfer_util
