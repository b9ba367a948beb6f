#pragma once
// The one source of time. Tests install a manual clock and move it instead of sleeping.

#include <qcoro/qcorotask.h>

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

// Waits ms on this clock: a real timer, or, with the manual clock, until
// advance() has moved past the time (advance resumes every waiter it passes,
// in time order, with the clock at that waiter's time).
QCoro::Task<void> sleep(int64_t ms);
// Waiters on the manual clock (tests).
int sleepers();

} // namespace clock_
