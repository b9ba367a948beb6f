#pragma once
// Money rules of a sale: shop-friendly price rounding, the product discount,
// the total of sale lines and the spreading of a bargained total over a cart.
// Money is whole so'm held as real numbers; all arithmetic here is done on the
// decimals those numbers stand for, so a total never drifts by a so'm through
// binary rounding. Pure functions; none throws.

#include <QList>

#include <cstdint>

// One sale line as the money rules see it.
struct SavdoQator {
    double price = 0;  // unit price in so'm, after the product discount
    double qty = 0;
};

// A bargained total spread over the lines.
struct Taqsim {
    QList<double> prices;  // one new unit price per line, in line order
    int64_t total = 0;     // what these prices add up to, rounded half up
};

namespace narx {

// Step 100 from 10 000, 10 from 1 000, else 1; half up to the step.
// NaN and infinities give 0.
double roundPrice(double price);

// The price after a discount percent clamped to 0..90 (NaN counts as 0);
// 0 percent returns the price untouched, anything else is rounded to its step.
double priceAfter(double price, double percent);

// Sum of price x qty over the lines, rounded half up; empty gives 0.
int64_t jamiHisobla(const QList<SavdoQator>& lines);

// Lowers the unit prices so that the lines add up to the target (never above
// the full total, never below 0). The result's total can miss the target when
// no line's quantity fits the remaining difference; callers show the result's
// total as the sum to pay.
Taqsim taqsimla(const QList<SavdoQator>& lines, double target);

} // namespace narx
