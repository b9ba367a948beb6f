/*
 * Computes easing curves and keyframe values, cuts a path to a fraction of its length, and drives
 * looping decorations from one shared clock. A loop subscribes to the clock only while it should
 * run and its host is in sight, and the clock's timer stops when nobody is subscribed. On a frame
 * the loop works out its phase from the time elapsed, so late or dropped frames do not slow it,
 * and passes that phase to its builder.
 */
#include "ui/anim/anim.h"

#include "core/clock.h"
#include "core/platform/appearance_source.h"
#include "ui/perf.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace anim {

namespace {

// With a = b = 0.2 and s = 0.5 the terms are 0.075 + 0.075 + 0.125 = 0.275.
double bez(double a, double b, double s) {
    // One coordinate of a cubic from (0,0) to (1,1) with control values a and b.
    const double u = 1.0 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

// The derivative of bez by s, which the Newton steps divide by.
double bezSlope(double a, double b, double s) {
    const double u = 1.0 - s;
    return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1.0 - b);
}

// Brings a phase into [0, 1). fmod keeps the sign, so -0.25 needs the + 1.0 to become 0.75; a tiny
// negative value can round up to exactly 1.0 there, which the last test turns into 0.
double wrap01(double v) {
    v = std::fmod(v, 1.0);
    if (v < 0) v += 1.0;
    if (v >= 1.0) v = 0.0;
    return v;
}

} // namespace

double Curve::operator()(double f) const {
    switch (kind) {
    case Kind::Linear: return f;
    case Kind::Step: return f >= 1.0 ? 1.0 : 0.0;
    case Kind::Bezier: break;
    }
    // The ends are returned exactly, without solving. Linear above passes values outside 0 to 1
    // through unchanged.
    if (f <= 0.0) return 0.0;
    if (f >= 1.0) return 1.0;
    // Solve x(s) = f: Newton steps, bisection when they stall.
    double s = f;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(x1, x2, s) - f;
        if (std::abs(err) < 1e-7) return bez(y1, y2, s);
        const double d = bezSlope(x1, x2, s);
        // A nearly flat slope would throw the next step far away, so the search goes to bisection,
        // as it does when s leaves 0 to 1 or eight steps were not enough.
        if (std::abs(d) < 1e-6) break;
        s -= err / d;
        if (s < 0.0 || s > 1.0) break;
    }
    // Halving relies on x rising with s, which holds while x1 and x2 lie between 0 and 1.
    double lo = 0.0, hi = 1.0;
    s = f;
    for (int i = 0; i < 60; ++i) {
        const double x = bez(x1, x2, s);
        if (std::abs(x - f) < 1e-9) break;
        if (x < f) lo = s; else hi = s;
        s = (lo + hi) / 2;
    }
    return bez(y1, y2, s);
}

double keyframes(const Track& track, double t, const Curve& curve) {
    if (track.empty()) return 0.0;
    // Times before the first key hold its value, as times after the last key hold the last one.
    if (t <= track.front().t) return track.front().v;
    for (size_t i = 1; i < track.size(); ++i) {
        const Key& a = track[i - 1];
        const Key& b = track[i];
        // Keys must be in ascending time order, as the first one not before t ends the span. With
        // keys 0.2 -> 10 and 0.6 -> 30, t = 0.3 gives f = 0.25 and, on a linear curve, 15. The
        // curve is applied within each span, not over the whole track.
        if (t > b.t) continue;
        const double span = b.t - a.t;
        double f = span > 0 ? (t - a.t) / span : 1.0;
        f = std::clamp(f, 0.0, 1.0);
        return a.v + (b.v - a.v) * curve(f);
    }
    return track.back().v;
}

// The widget plays no part: the setting is the same for the whole application.
bool reduceMotion(const QWidget*) { return platform::appearance().reduceMotion(); }

namespace {

// A line uses p0 and p1 alone; c1 and c2 matter only when cubic is set.
struct Segment {
    bool cubic = false;
    QPointF p0, c1, c2, p1;
    qreal length() const {
        if (!cubic) return QLineF(p0, p1).length();
        QPainterPath p(p0);
        p.cubicTo(c1, c2, p1);
        return p.length();
    }
};

// Appends the part of the segment from its start up to length len.
void appendPiece(QPainterPath& out, const Segment& s, qreal len) {
    // The output must already stand at s.p0, because lineTo and cubicTo draw from the current
    // position. A line of no length goes straight to its end, which avoids dividing by zero.
    if (!s.cubic) {
        const QLineF l(s.p0, s.p1);
        const qreal full = l.length();
        out.lineTo(full > 0 ? l.pointAt(std::min<qreal>(1.0, len / full)) : s.p1);
        return;
    }
    QPainterPath one(s.p0);
    one.cubicTo(s.c1, s.c2, s.p1);
    // For a path of one curve the percentage is the curve's own parameter.
    const qreal u = one.percentAtLength(len);
    // De Casteljau split at u; keep the first half.
    const QPointF a = s.p0 + (s.c1 - s.p0) * u;
    const QPointF b = s.c1 + (s.c2 - s.c1) * u;
    const QPointF c = s.c2 + (s.p1 - s.c2) * u;
    const QPointF ab = a + (b - a) * u;
    const QPointF bc = b + (c - b) * u;
    const QPointF end = ab + (bc - ab) * u;
    // On one axis, points 0, 0, 8, 8 split at u = 0.5 give a = 0, ab = 2 and end = 4: the first
    // half of the curve with its shape kept.
    out.cubicTo(a, ab, end);
}

struct Contour {
    QPointF start;
    std::vector<Segment> segs;
    qreal length() const {
        qreal l = 0;
        for (const auto& s : segs) l += s.length();
        return l;
    }
};

std::vector<Contour> contoursOf(const QPainterPath& path) {
    std::vector<Contour> out;
    QPointF cur;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.push_back(Contour{QPointF(e.x, e.y), {}});
            cur = QPointF(e.x, e.y);
        } else if (e.isLineTo()) {
            if (out.empty()) out.push_back(Contour{cur, {}});
            out.back().segs.push_back(Segment{false, cur, {}, {}, QPointF(e.x, e.y)});
            cur = QPointF(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const auto c2 = path.elementAt(i + 1);
            const auto end = path.elementAt(i + 2);
            if (out.empty()) out.push_back(Contour{cur, {}});
            out.back().segs.push_back(
                Segment{true, cur, QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y)});
            cur = QPointF(end.x, end.y);
            // QPainterPath stores a curve as three elements, the first control point and two data
            // elements, so the two just read are skipped.
            i += 2;
        }
    }
    return out;
}

} // namespace

QPainterPath partialPath(const QPainterPath& path, double fraction) {
    if (fraction >= 1.0) return path;
    QPainterPath out;
    if (fraction <= 0.0) return out;
    const auto contours = contoursOf(path);
    qreal total = 0;
    std::vector<qreal> lens;
    for (const auto& c : contours) {
        lens.push_back(c.length());
        total += lens.back();
    }
    // The contours share one length and are drawn one after another: for lengths 30 and 10 at 0.8
    // the remaining 32 covers the first contour and 2 of the second. An empty path has a total of
    // 0 and yields an empty result.
    qreal remaining = total * fraction;
    for (size_t ci = 0; ci < contours.size(); ++ci) {
        if (remaining <= 0) break;
        const auto& c = contours[ci];
        const qreal take = std::min(remaining, lens[ci]);
        out.moveTo(c.start);
        qreal left = take;
        for (const auto& s : c.segs) {
            if (left <= 0) break;
            const qreal sl = s.length();
            // Segments that fit are copied with their own points; only the one where the length
            // runs out is cut. Its full length then makes left negative, which ends the loop.
            if (sl <= left) {
                if (s.cubic) out.cubicTo(s.c1, s.c2, s.p1);
                else out.lineTo(s.p1);
            } else {
                appendPiece(out, s, left);
            }
            left -= sl;
        }
        remaining -= lens[ci];
    }
    return out;
}

// ---- clock -------------------------------------------------------------

namespace {
// Looping decorations draw at most this often: a breath or a sheen looks the
// same at half the frames, and an idle window repaints half as much. A
// one-shot effect (a press, a fade) asks for the full rate while it runs.
constexpr int kLoopFrameMs = 33;
constexpr int kFrameMs = 16;
// The part of the clock's subscribers that are loops. Whatever active_ counts beyond it needs the
// full frame rate.
int g_loopsTicking = 0;
} // namespace

AnimClock& AnimClock::instance() {
    static AnimClock* c = new AnimClock;  // lives for the process
    return *c;
}

int64_t AnimClock::nowMs() { return clock_::monotonicMs(); }

void AnimClock::setManual(bool manual) {
    auto& c = instance();
    c.manual_ = manual;
    c.updateTimer();
}

void AnimClock::advance(int64_t ms) {
    // Time moves before the frame is emitted, so the receivers compute their phase from the new
    // time.
    clock_::advance(ms);
    tick();
}

void AnimClock::tick() { emit instance().frame(); }

bool AnimClock::manual() { return instance().manual_; }

int AnimClock::activeCount() { return instance().active_; }

bool AnimClock::ticking() {
    const auto& c = instance();
    return c.timer_ && c.timer_->isActive();
}

void AnimClock::subscribe() {
    ++active_;
    updateTimer();
}

void AnimClock::unsubscribe() {
    if (active_ > 0) --active_;
    updateTimer();
}

void AnimClock::updateTimer() {
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(kFrameMs);
        connect(timer_, &QTimer::timeout, this, &AnimClock::frame);
    }
    // Three subscribers that are all loops tick every 33 ms; a fourth that is not a loop brings
    // the interval down to 16 ms for all.
    const int interval = active_ > g_loopsTicking ? kFrameMs : kLoopFrameMs;
    // Setting the interval of a running QTimer restarts it, so an unchanged one is left alone;
    // otherwise each new subscriber would delay the next frame.
    if (timer_->interval() != interval) timer_->setInterval(interval);
    const bool want = !manual_ && active_ > 0;
    if (want && !timer_->isActive()) timer_->start();
    if (!want && timer_->isActive()) timer_->stop();
}

// ---- loop --------------------------------------------------------------

Loop::Loop(QWidget* host, std::chrono::milliseconds period, Builder builder, bool enabled,
           double restT, double phase)
    : QObject(host), host_(host), period_(period), builder_(std::move(builder)), enabled_(enabled),
      restT_(restT), value_(wrap01(phase)) {
    // The signal reaches idle loops too; onFrame ignores it for them.
    connect(&AnimClock::instance(), &AnimClock::frame, this, &Loop::onFrame);
    connect(&Perf::changed(), &PerfNotifier::valueChanged, this, [this] { sync(); });
    connect(&platform::appearance(), &platform::AppearanceSource::reduceMotionChanged, this, [this] { sync(); });
    // Shows and hides reach every shown descendant, the window system's too
    // (minimising, restoring): the sight rule is applied again on each.
    if (host) host->installEventFilter(this);
    sync();
    // The first decision draws once whatever it was, so the view never shows
    // an unpositioned child.
    if (!running_) build();
}

Loop::~Loop() {
    // A loop destroyed while ticking gives back both counts, or the timer would run on for it.
    if (active_) {
        --g_loopsTicking;
        AnimClock::instance().unsubscribe();
    }
}

double Loop::timerValue() const {
    if (!active_ || period_.count() <= 0) return value_;
    // value_ is the phase at the last start: 0.25 plus 1000 ms of a 2000 ms period gives 0.75.
    const double elapsed = double(AnimClock::nowMs() - startMs_) / double(period_.count());
    return wrap01(value_ + elapsed);
}

int Loop::gridSteps(std::chrono::milliseconds period) {
    // A period of 1000 ms gives 30 steps; a very short one still gets one step, so t never divides
    // by zero.
    return std::max(1, int(std::lround(double(period.count()) / kLoopFrameMs)));
}

double Loop::t() const {
    if (!running_) return restT_;
    const double v = timerValue();
    // Manual frames (tests, pictures) keep the exact position they ask for.
    if (!active_ || AnimClock::manual() || period_.count() <= 0) return v;
    const int steps = gridSteps(period_);
    // Snaps the phase to the frame grid: with 30 steps 0.51 becomes 0.5, and 0.99 rounds to 1.0,
    // which wraps to 0.
    return wrap01(std::round(v * steps) / steps);
}

bool Loop::shouldRun() const { return enabled_ && !reduceMotion(host_) && !Perf::lite(); }

void Loop::setPeriod(std::chrono::milliseconds p) {
    if (p != period_) {
        if (active_) {
            // The phase reached so far is stored before the period changes. Otherwise 500 ms of a
            // 1000 ms period, phase 0.5, would be read as 0.25 once the period became 2000 ms.
            value_ = timerValue();
            startMs_ = AnimClock::nowMs();
        }
        period_ = p;
    }
    sync();
}

void Loop::setEnabled(bool on) {
    enabled_ = on;
    sync();
}

bool Loop::inSight() const {
    if (!host_) return false;
    const QWidget* win = host_->window();
    // A window without a native handle counts as in sight, so a loop in it can tick before the
    // window is created.
    if (!win->windowHandle()) return true;
    return host_->isVisible() && !unmapped_ && !win->isMinimized();
}

bool Loop::eventFilter(QObject* watched, QEvent* e) {
    if (watched == host_) {
        switch (e->type()) {
        case QEvent::Show:
            unmapped_ = false;
            sync();
            break;
        case QEvent::Hide:
            // A spontaneous hide leaves isVisible() true: the window was unmapped.
            if (e->spontaneous()) unmapped_ = true;
            sync();
            break;
        case QEvent::ParentChange:
            // A new parent can put the host in another window, where the answer of inSight may
            // differ.
            sync();
            break;
        default: break;
        }
    }
    // The filter only watches; the host still receives its events.
    return false;
}

void Loop::sync() {
    if (!host_) return;
    const bool run = shouldRun();
    // Two separate states: running_ says the loop should animate, active_ that it is subscribed. A
    // hidden loop keeps running_ and stops ticking, so it later goes on from the same phase.
    const bool tick = run && inSight();
    // The clock is joined or left before build, because t() reads active_ as well as running_.
    if (tick && !active_) start();
    if (!tick && active_) stop();
    if (run == running_) return;
    running_ = run;
    build();
}

void Loop::start() {
    startMs_ = AnimClock::nowMs();
    active_ = true;
    // Counted before subscribing, since subscribe picks the interval at once: in the other order a
    // lone loop would be taken for a one-shot effect and get the 16 ms rate.
    ++g_loopsTicking;
    AnimClock::instance().subscribe();
}

void Loop::stop() {
    // Must be read while active_ is still true; afterwards timerValue returns the old value_ and
    // the progress would be lost.
    value_ = timerValue();
    active_ = false;
    // Also before the clock call, so that a one-shot effect still running is not slowed to the
    // loop rate.
    --g_loopsTicking;
    AnimClock::instance().unsubscribe();
}

void Loop::onFrame() {
    if (running_ && active_) build();
}

void Loop::build() {
    if (host_ && builder_) builder_(t());
}

} // namespace anim
