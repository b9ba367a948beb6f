/*
 * Serves time and waiting from either the system or a manual clock, chosen by one flag. On the
 * manual clock a sleeping coroutine is parked in a list, and advancing the clock resumes it on the
 * caller's stack. This state is plain globals without locks, so it has to stay on one thread.
 */
#include "core/clock.h"

#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <vector>

namespace clock_ {
namespace {
bool g_manual = false;
int64_t g_wall = 0;
int64_t g_mono = 0;
QElapsedTimer& mono() {
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t;
}

struct Sleeper {
    int64_t due;
    uint64_t seq;
    std::coroutine_handle<> handle;
};
std::vector<Sleeper>& waiting() {
    static std::vector<Sleeper> v;
    return v;
}
// Breaks ties: waiters due at the same time resume in the order they began to wait.
uint64_t g_seq = 0;

struct ManualWait {
    int64_t due;
    // A manual sleep of 0 or less is already due and goes on without suspending.
    bool await_ready() const noexcept { return !g_manual || g_mono >= due; }
    void await_suspend(std::coroutine_handle<> h) { waiting().push_back({due, g_seq++, h}); }
    void await_resume() const noexcept {}
};

// Waiters of a manual clock that is gone are never resumed: their frames are
// left as they are rather than run on a clock they did not ask for.
void dropWaiting() { waiting().clear(); }
} // namespace

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
int64_t nowMs() { return g_manual ? g_wall : QDateTime::currentMSecsSinceEpoch(); }
int64_t monotonicMs() { return g_manual ? g_mono : mono().elapsed(); }

void setManual(int64_t wallMs, int64_t monoMs) {
    dropWaiting();
    g_manual = true;
    g_wall = wallMs;
    g_mono = monoMs;
}
void advance(int64_t ms) {
    const int64_t target = g_mono + ms;
    // Searched afresh each round, because a resumed coroutine may sleep again before the target:
    // advancing by 100 resumes a loop of 30 ms sleeps at 30, 60 and 90.
    for (;;) {
        auto& v = waiting();
        auto next = std::min_element(v.begin(), v.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        if (next == v.end() || next->due > target) break;
        // Copied and erased before resuming, since the coroutine can add a waiter and so
        // invalidate the iterator.
        const Sleeper s = *next;
        v.erase(next);
        if (s.due > g_mono) {
            g_wall += s.due - g_mono;
            g_mono = s.due;
        }
        s.handle.resume();
    }
    g_wall += target - g_mono;
    g_mono = target;
}
void reset() {
    g_manual = false;
    dropWaiting();
}

QCoro::Task<void> sleep(int64_t ms) {
    if (!g_manual) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(std::max<int64_t>(0, ms)));
        co_return;
    }
    ManualWait wait{g_mono + ms};
    co_await wait;
}

int sleepers() { return int(waiting().size()); }
bool isManual() { return g_manual; }

} // namespace clock_
