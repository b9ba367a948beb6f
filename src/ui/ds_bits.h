#pragma once
// Small text pieces shared by the screens' cards.

#include <QString>

namespace ds_bits {

// The short money text: millions and thousands in words, a decimal comma.
QString shortSum(double amount);

} // namespace ds_bits
