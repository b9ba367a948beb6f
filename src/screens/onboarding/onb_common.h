#pragma once
// Texts shared by the onboarding's screens.

#include <QString>

namespace onb_common {
// "taxminan n + 1 daqiqa": about a minute a chapter and one more.
QString onbMinutes(int n);
} // namespace onb_common
