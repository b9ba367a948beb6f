#include "support/wait.h"

#include <QTimer>

namespace support {

namespace {

// One round of the event loop that sleeps while nothing happens. The timed
// processEvents overload drops WaitForMoreEvents and spins a core for the whole
// wait, which on a two-core run starves the very work being waited for. The
// tick wakes the loop so that a condition set by another thread (the stand-in
// service records requests on its own) is seen within a few milliseconds.
class Pump {
public:
    Pump() { tick_.start(5); }
    void round() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

private:
    QTimer tick_;
};

} // namespace

bool detail::spinUntil(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    Pump pump;
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        pump.round();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool spinUntil(const std::function<bool()>& cond, int timeoutMs) { return detail::spinUntil(cond, timeoutMs); }

void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    Pump pump;
    while (t.elapsed() < ms) pump.round();
}

void spinUntilSteady(const std::function<size_t()>& count, int pauseMs, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (size_t seen = size_t(-1); seen != count() && t.elapsed() < timeoutMs;) {
        seen = count();
        spinFor(pauseMs);
    }
}

} // namespace support
