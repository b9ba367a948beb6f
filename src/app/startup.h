#pragma once
// Start-up of the program, step by step, and the hooks it installs.

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class ZelmoraApp;

namespace app {

// How long the work that follows the first frame waits for it at most.
inline constexpr int kFirstPaintFallbackMs = 3000;

// Framework errors (critical and fatal messages of the toolkit) and
// uncaught asynchronous errors go to the error log and then on to the
// handling that was there before.
void installErrorHooks();
// Puts the handlers that were there before back (tests).
void removeErrorHooks();
// The notices shown when an operation is queued offline and when a replay ends.
void installOutboxNotices();
// Calls `then` once, two turns after a widget of the application first
// paints, or after fallbackMs when no widget has painted by then.
void afterFirstPaint(std::function<void()> then, int fallbackMs = kFirstPaintFallbackMs);
// Runs the start-up steps after the toolkit's binding and the error hooks;
// the root view is kept in holder.
QCoro::Task<void> startUp(std::unique_ptr<ZelmoraApp>& holder);

} // namespace app
