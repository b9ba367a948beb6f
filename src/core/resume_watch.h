#pragma once

#include <Qt>

// Tells a return to the window, after it was left, from its first activation
// at start-up: checks that run "on return" should not run at launch.
struct ResumeWatch {
    // From now on, with the window active or not.
    void begin(bool activeNow) {
        wasActive = activeNow;
        leftActive = false;
    }
    // True when this state change brings the window back after it was left.
    bool returned(Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            if (wasActive) leftActive = true;
            return false;
        }
        const bool back = wasActive && leftActive;
        wasActive = true;
        leftActive = false;
        return back;
    }

    bool wasActive = false;
    bool leftActive = false;
};
