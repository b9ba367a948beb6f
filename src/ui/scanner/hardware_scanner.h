#pragma once
// Keyboard-wedge barcode scanners type a code as a very fast run of key
// presses followed by Enter or Tab. One application-wide key filter tells such
// runs from typing, keeps their characters out of the focused field and hands
// the code to the views that want scans now.

#include <QString>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

class HardwareScanner {
public:
    // A key belongs to the current run when it comes at most this long after
    // the previous printable key.
    static constexpr int64_t kRunGapMs = 40;
    // A run is taken for a scan at this many characters...
    static constexpr int kScanAt = 3;
    // ...and handed out only with at least this many.
    static constexpr int kMinCode = 4;
    // A scanner's Enter follows its last character as fast as the characters
    // follow each other: a run idle this long was typing, and the keys it
    // held go to the field.
    static constexpr int64_t kHoldMs = 100;
    // The same code again within this time is a double read.
    static constexpr int64_t kRepeatMs = 1200;

    using OnCode = std::function<void(const QString& code)>;
    using IsActive = std::function<bool()>;
    using Unsubscribe = std::function<void()>;

    // Adds a subscriber; the first one installs the key filter on the
    // application. The returned function removes it (calling it twice is harmless);
    // the last removal uninstalls the filter.
    static Unsubscribe listen(OnCode onCode, IsActive isActive);

    // The key filter's decision for one key event delivered to receiver:
    // true when the event is handled (kept from the focused view).
    static bool onKey_(QObject* receiver, QKeyEvent* event);
    // True when some subscriber wants scans now.
    static bool anyActive_();

    static bool installed();
    static int listenerCount();

    // Forgets the current run and the last code (tests). Subscriptions stay.
    static void reset();

private:
    static bool finish_();
    static void removeLeaked_(const QString& text);
};

namespace scanner {

// Which page a view belongs to and whether that page is the top-most one.
// The page navigator installs its own answers. Until then a view's route is its
// window, and it is current when it is the active modal dialog or, with no
// modal dialog open, the active window.
struct RouteHooks {
    std::function<QObject*(const QWidget* view)> routeOf;
    std::function<bool(const QObject* route)> isCurrent;
};
// Empty members restore the built-in answers.
void setRouteHooks(RouteHooks hooks);
// The route enclosing the view, or null when it has none.
QObject* routeOf(const QWidget* view);
// A null route counts as current.
bool isCurrentRoute(const QObject* route);

// Makes Beep play the system alert sound through the toolkit.
void installBeepSound();

} // namespace scanner
