#include "core/clock.h"

#include <QElapsedTimer>
#include <QTimeZone>

namespace clock_ {
namespace {
bool g_manual = false;
int64_t g_wall = 0;
int64_t g_mono = 0;
QElapsedTimer& mono() {
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t;
}
} // namespace

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
int64_t nowMs() { return g_manual ? g_wall : QDateTime::currentMSecsSinceEpoch(); }
int64_t monotonicMs() { return g_manual ? g_mono : mono().elapsed(); }

void setManual(int64_t wallMs, int64_t monoMs) {
    g_manual = true;
    g_wall = wallMs;
    g_mono = monoMs;
}
void advance(int64_t ms) {
    g_wall += ms;
    g_mono += ms;
}
void reset() { g_manual = false; }
bool isManual() { return g_manual; }

} // namespace clock_
