/*
 * Swaps each point in the formatter's short sum for a comma, as in 1.5 to 1,5.
 */
#include "ui/ds_bits.h"

#include "core/i18n.h"

namespace ds_bits {

QString shortSum(double amount) { return i18n::fmtShort(amount).replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace ds_bits
