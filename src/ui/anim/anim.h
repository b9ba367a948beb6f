#pragma once
// Looping motion: keyframe tracks, easing curves, the one animation clock and
// the Loop that every looping animation runs through. A Loop runs only while
// it is enabled, lite mode is off and the platform does not ask to disable
// animations; otherwise it shows its rest position and costs nothing. A
// running Loop asks for frames only while its view can be seen: hidden (a page
// not on top, a closed sheet) or in a minimised window it holds its place and
// costs nothing either.

#include <QObject>
#include <QPainterPath>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

class QWidget;

namespace anim {

// An easing curve mapping 0 to 0 and 1 to 1.
struct Curve {
    enum class Kind { Linear, Bezier, Step };
    Kind kind = Kind::Bezier;
    double x1 = 0.42, y1 = 0.0, x2 = 0.58, y2 = 1.0;

    double operator()(double f) const;

    static constexpr Curve linear() { return {Kind::Linear, 0, 0, 1, 1}; }
    static constexpr Curve easeInOut() { return {Kind::Bezier, 0.42, 0.0, 0.58, 1.0}; }
    static constexpr Curve easeOut() { return {Kind::Bezier, 0.0, 0.0, 0.58, 1.0}; }
    static constexpr Curve easeIn() { return {Kind::Bezier, 0.42, 0.0, 1.0, 1.0}; }
    static constexpr Curve bezier(double ax, double ay, double bx, double by) { return {Kind::Bezier, ax, ay, bx, by}; }
    // 0 for every input below 1, 1 at 1.
    static constexpr Curve step() { return {Kind::Step, 0, 0, 1, 1}; }
};

struct Key {
    double t;
    double v;
};
using Track = std::vector<Key>;

// The value of one track at t, each segment eased on its own by the curve.
double keyframes(const Track& track, double t, const Curve& curve = Curve::easeInOut());

// The platform's request to disable animations (the context is accepted for
// symmetry with the views; the request is process-wide).
bool reduceMotion(const QWidget* context = nullptr);

// The leading part of a path: the fraction spreads over the summed length of
// its contours, which are drawn one after the other.
QPainterPath partialPath(const QPainterPath& path, double fraction);

// The one clock behind every Loop: a frame ticker that runs only while some
// loop runs. Time comes from clock_::monotonicMs(); tests switch the ticker to
// manual and deliver frames with advance().
class AnimClock : public QObject {
    Q_OBJECT
public:
    static AnimClock& instance();
    static int64_t nowMs();
    // Manual frames (tests): no timer; advance() moves the clock and ticks once.
    static void setManual(bool manual);
    static void advance(int64_t ms);
    static void tick();
    static bool manual();
    // Number of loops that currently want frames.
    static int activeCount();
    // Whether the ticker runs now (it never does in manual mode).
    static bool ticking();
    // One-shot effects (which ignore lite mode) hold the ticker while they run.
    void subscribe();
    void unsubscribe();

signals:
    void frame();

private:
    void updateTimer();
    class QTimer* timer_ = nullptr;
    int active_ = 0;
    bool manual_ = false;
};

// Drives one looping animation. Owned by the widget it animates (its parent);
// calls the builder with t in [0, 1) on every frame while running and with
// restT whenever it stops.
class Loop : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<void(double t)>;

    Loop(QWidget* host, std::chrono::milliseconds period, Builder builder, bool enabled = true,
         double restT = 0.0, double phase = 0.0);
    ~Loop() override;

    // The position the builder gets now: the timer's value while running, else
    // restT. Frames of the live ticker fall on a fixed grid of the loop's
    // frame rate, so every round of a loop shows the same frames (and finds
    // the pictures it drew the round before).
    double t() const;
    // The grid of a loop of that period: a frame's position is a whole
    // number of its steps.
    static int gridSteps(std::chrono::milliseconds period);
    // The run rule's last decision (a loop out of sight still runs: it holds its place).
    bool running() const { return running_; }
    // The timer's own value (kept while stopped).
    double timerValue() const;
    // The timer ticks: running and in sight.
    bool timerActive() const { return active_; }
    // Whether the host can be seen: shown, and in a window that is neither
    // minimised nor hidden by the window system. A host whose window was never
    // put on a screen (an off-screen picture, a test) counts as seen.
    bool inSight() const;

    std::chrono::milliseconds period() const { return period_; }
    // Keeps the current position; changes only the speed.
    void setPeriod(std::chrono::milliseconds p);
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    double restT() const { return restT_; }

    // The run rule: enabled, no reduce-motion request, lite mode off.
    bool shouldRun() const;
    // Re-applies the run rule (lite mode, the platform's request, enabled) and
    // the sight rule.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void start();
    void stop();
    void onFrame();
    void build();

    QPointer<QWidget> host_;
    bool unmapped_ = false;  // hidden by the window system (a minimised or unexposed window)
    std::chrono::milliseconds period_;
    Builder builder_;
    bool enabled_;
    double restT_;
    double value_;          // timer value at startMs_
    int64_t startMs_ = 0;
    bool active_ = false;   // the timer ticks
    bool running_ = false;  // last decision of the run rule
};

} // namespace anim
