#include "ui/goal.h"

#include <algorithm>
#include <cmath>

namespace goal {
int goalPercent(double goal, double sales) {
    if (!(goal > 0)) return 0;
    const double pct = std::floor(sales / goal * 100.0 + 0.5);
    if (!std::isfinite(pct)) return 0;
    return int(std::clamp(pct, -1e9, 100.0));
}
} // namespace goal
