#pragma once
// The one source of time. Tests install a manual clock and move it instead of sleeping.

#include <QDateTime>

#include <cstdint>
#include <functional>

namespace clock_ {

// Wall time (UTC) and a monotonic millisecond count.
QDateTime now();
int64_t nowMs();        // wall time in ms since the epoch
int64_t monotonicMs();  // never goes back

// Manual clock for tests: both readings come from here until reset.
void setManual(int64_t wallMs, int64_t monoMs = 0);
void advance(int64_t ms);
void reset();
bool isManual();

} // namespace clock_
