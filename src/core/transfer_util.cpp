#include "core/transfer_util.h"

#include <cmath>

namespace transfer_util {

double r3(double x) {
    const double whole = std::floor(x * 1000 + 0.5);
    // -0.0004 lands on -0.0; callers compare and print it as 0.
    return whole == 0 ? 0.0 : whole / 1000;
}

} // namespace transfer_util
