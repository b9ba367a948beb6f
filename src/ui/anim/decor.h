#pragma once
// Small repeating decorations (sheens, pings, breathing fields, swinging,
// floating and spinning icons, drawing marks, a caret), the shared shimmer of
// skeletons, and the one-shot effects (entrance fade, count-up, pop on change,
// press feedback).
//
// Every looping view runs on one anim::Loop and shows its rest frame in lite
// mode and under the platform's request to disable animations. Where a view
// would add nothing at rest (a sheen in lite mode, an inactive ping) it is
// "bare": it holds its child and nothing else, no loop and no layer.
// The one-shot effects honour the platform's request but not lite mode.

#include "ui/theme.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"

#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace decor {
// The pulse (0, 0) (0.5, 1) (1, 0) under ease-in-out.
double pulse(double t);
} // namespace decor

// A white band skewed by -20 degrees crossing the child from left to right.
class Sheen : public decor::DecorBox {
    Q_OBJECT
public:
    struct Opts {
        double radius = 16;
        std::chrono::milliseconds period{4200};
        double bandWidth = 56;
        double alpha = 0.32;
        bool enabled = true;
        double start = 0.58;  // loop position at which the band sets off
    };
    Sheen(QWidget* child, Opts o, QWidget* parent = nullptr);
    Sheen(QWidget* child, QWidget* parent = nullptr) : Sheen(child, Opts{}, parent) {}
    static constexpr double kSkew = -0.3490658503988659;
    // The band's left edge at t for an available width w.
    static double bandX(double t, double width, double band, double start);
    bool bare() const { return !loop_; }
    anim::Loop* loop() const { return loop_; }
    const decor::BandPainter& band() const { return band_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void frame(double t);
    Opts o_;
    anim::Loop* loop_ = nullptr;
    decor::BandPainter band_;
};

// A straight band 0.3 of the width running across once per 3.6 s.
class RunHighlight : public decor::DecorBox {
    Q_OBJECT
public:
    explicit RunHighlight(QWidget* child, double radius = 16, QWidget* parent = nullptr);
    static double bandX(double t, double width);
    static double bandAlpha(double t);
    bool bare() const { return !loop_; }
    anim::Loop* loop() const { return loop_; }
    const decor::BandPainter& band() const { return band_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void frame(double t);
    double radius_;
    anim::Loop* loop_ = nullptr;
    decor::BandPainter band_;
};

// A ring pinging out of the child's box and fading.
class PingRing : public decor::DecorBox {
    Q_OBJECT
public:
    struct Opts {
        QString tone = QStringLiteral("accent");
        double spread = 10;
        std::chrono::milliseconds period{2400};
        std::optional<double> radius = std::nullopt;
        bool active = true;
        std::optional<QColor> color = std::nullopt;
        std::optional<double> alpha = std::nullopt;
    };
    PingRing(QWidget* child, Opts o, QWidget* parent = nullptr);
    static QColor toneColor(const QString& tone);
    static double toneAlpha(const QString& tone);
    // The ring at t: growth and alpha for spread s and start alpha a.
    static double growthAt(double t, double spread);
    static double alphaAt(double t, double a);
    bool bare() const { return !loop_; }
    anim::Loop* loop() const { return loop_; }
    const decor::RingPainter& ring() const { return ring_; }
    void setActive(bool on);

private:
    void rebuild();
    void frame(double t);
    Opts o_;
    anim::Loop* loop_ = nullptr;
    decor::RingPainter ring_;
};

// A breathing glow: the field style rings the child while active; the plain
// style glows behind it and outlines it.
class Breath : public decor::DecorBox {
    Q_OBJECT
public:
    struct Opts {
        double radius = 16;
        bool active = true;
        bool field = true;
        std::chrono::milliseconds period{2800};
    };
    Breath(QWidget* child, Opts o, QWidget* parent = nullptr);
    void setActive(bool on);
    bool active() const { return o_.active; }
    bool bare() const { return !loop_; }
    anim::Loop* loop() const { return loop_; }
    double k() const { return k_; }
    // Field style: the outer ring and the glow; plain style: the glow and the outline.
    const decor::RingPainter& outer() const { return outer_; }
    const decor::RingPainter& glow() const { return glow_; }
    const decor::OutlinePainter& outline() const { return outline_; }

private:
    void rebuild();
    void frame(double t);
    Opts o_;
    anim::Loop* loop_ = nullptr;
    double k_ = 0;
    decor::RingPainter outer_, glow_;
    decor::OutlinePainter outline_;
};

// A dot that shrinks a little and dims in the middle of each loop.
class PulseDot : public QWidget {
    Q_OBJECT
public:
    PulseDot(std::optional<QColor> color = std::nullopt, double size = 8,
             std::chrono::milliseconds period = std::chrono::milliseconds(1600), QWidget* parent = nullptr);
    double dotScale() const { return 1.0 - 0.15 * k_; }
    double dotOpacity() const { return 1.0 - 0.4 * k_; }
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QColor> color_;
    double size_;
    double k_ = 0;
    anim::Loop* loop_ = nullptr;
};

// Looping views whose motion is a transform or an opacity of the child; each
// plays a spec of its own through the kit's Kf.
class Blink : public Kf {
    Q_OBJECT
public:
    Blink(QWidget* child, std::chrono::milliseconds period = std::chrono::milliseconds(1600), double low = 0.4,
          QWidget* parent = nullptr);
    static KfSpec specFor(std::chrono::milliseconds period, double low);
};

class Swing : public Kf {
    Q_OBJECT
public:
    explicit Swing(QWidget* icon, QWidget* parent = nullptr);
    static const KfSpec& spec();
};

class Float : public Kf {
    Q_OBJECT
public:
    Float(QWidget* child, double amplitude = 4, QWidget* parent = nullptr);
    static KfSpec specFor(double amplitude);
};

class Pop : public Kf {
    Q_OBJECT
public:
    Pop(QWidget* child, std::chrono::milliseconds period = std::chrono::milliseconds(3000), QWidget* parent = nullptr);
    static const KfSpec& spec();
};

class Nudge : public Kf {
    Q_OBJECT
public:
    explicit Nudge(QWidget* icon, QWidget* parent = nullptr);
    static const KfSpec& spec();
};

class Spin : public Kf {
    Q_OBJECT
public:
    Spin(QWidget* child, std::chrono::milliseconds period = std::chrono::milliseconds(1000), QWidget* parent = nullptr);
    static const KfSpec& spec();
};

// The child revealed from the left: empties at 0.66 and refills by 0.88.
class FillReveal : public QWidget {
    Q_OBJECT
public:
    FillReveal(QWidget* child, std::chrono::milliseconds period = std::chrono::milliseconds(7000),
               QWidget* parent = nullptr);
    static double fractionAt(double t);
    double fraction() const;
    anim::Loop* loop() const { return loop_; }

private:
    decor::FracClipEffect* clip_;
    anim::Loop* loop_ = nullptr;
};

// A path drawn progressively, again and again (6 s).
class DrawPath : public QWidget {
    Q_OBJECT
public:
    DrawPath(decor::PathFn path, QSizeF size, QColor color, double stroke, QWidget* parent = nullptr);
    static DrawPath* check(QSizeF size, QColor color, double stroke, QWidget* parent = nullptr);
    static double progressAt(double t);
    // For a box of width w and height h.
    static QPainterPath check_(const QSizeF& size) { return decor::checkPath(size); }
    const decor::DrawPathPainter& painter() const { return painter_; }
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override { return size_.toSize(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSizeF size_;
    decor::DrawPathPainter painter_;
    anim::Loop* loop_ = nullptr;
};

// A blinking text caret (1 s): visible for the first half of each second.
class Caret : public QWidget {
    Q_OBJECT
public:
    Caret(double height = 18, double width = 2, QColor color = QColor(0xFF3D6BFF), QWidget* parent = nullptr);
    bool visibleNow() const { return visible_; }
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double h_, w_;
    QColor color_;
    bool visible_ = true;
    anim::Loop* loop_ = nullptr;
};

// A text field that breathes while it has the focus.
class FocusBreath : public Breath {
    Q_OBJECT
public:
    explicit FocusBreath(QWidget* field, QWidget* parent = nullptr);
    bool focused() const { return active(); }

private:
    QWidget* field_;
};

// The shared timer of the skeleton placeholders beneath a Shimmer.
class ShimmerTimer : public QObject {
    Q_OBJECT
public:
    double value() const;
    bool active() const;
    anim::Loop* loop() const { return loop_; }

signals:
    void changed(double value);

private:
    friend class Shimmer;
    anim::Loop* loop_ = nullptr;
};

class Shimmer : public QWidget {
    Q_OBJECT
public:
    explicit Shimmer(QWidget* child, QWidget* parent = nullptr);
    // The timer of the nearest enclosing Shimmer, or null.
    static ShimmerTimer* of(const QWidget* w);
    ShimmerTimer* timer() const { return timer_; }

private:
    ShimmerTimer* timer_;
};

// ---- one-shot and touch effects ---------------------------------------------------------

// A short fade and slide when first shown (320 ms).
class EntranceFade : public QWidget {
    Q_OBJECT
public:
    EntranceFade(QWidget* child, double dx = 0, double dy = 12, double delay = 0, QWidget* parent = nullptr);
    // The eased progress e for the linear value v.
    static double easedAt(double v, double delay);
    double progress() const { return e_; }
    bool running() const { return run_->running(); }
    KfEffect* effect() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    void show_(double v);
    double dx_, dy_, delay_;
    double e_ = 1;
    bool played_ = false;
    decor::OneShot* run_;
};

// A figure that counts up to its value (900 ms) and on to each new value.
class CountUp : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    CountUp(double value, DsTextStyle style, Format format, QWidget* parent = nullptr);
    void setValue(double v);
    double value() const { return target_; }
    double shown() const { return shown_; }
    QString text() const { return format_ ? format_(shown_) : QString::number(shown_); }
    bool running() const { return run_->running(); }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void runTo(double from);
    DsTextStyle style_;
    Format format_;
    double target_;
    double from_ = 0;
    double shown_ = 0;
    bool started_ = false;
    decor::OneShot* run_;
};

// A text that slides in (it does not count).
class CountUpText : public EntranceFade {
    Q_OBJECT
public:
    CountUpText(const QString& text, const DsTextStyle& style, QWidget* parent = nullptr);
};

// Pops the child when the watched value changes (360 ms).
class PopOnChange : public QWidget {
    Q_OBJECT
public:
    PopOnChange(QVariant value, QWidget* child, QWidget* parent = nullptr);
    void setValue(const QVariant& v);
    static double scaleAt(double v);
    double scale() const { return scaleAt(run_->value()); }
    bool running() const { return run_->running(); }

private:
    void show_(double v);
    QVariant value_;
    QWidget* child_;
    decor::OneShot* run_;
};

// Colours that move to new values over a duration on the shared clock (a
// tile's fill and border turning to another look); lite mode and the
// platform's request make it a jump. The first colours are shown at once.
class ColorTween : public QObject {
    Q_OBJECT
public:
    using Colors = QList<QColor>;
    using Apply = std::function<void(const Colors&)>;
    ColorTween(std::chrono::milliseconds duration, Colors start, Apply apply, QWidget* host);
    // From what shows now (mid-way through a change too) to `to`.
    void setTarget(const Colors& to);
    // `to` at once (a view that is not on screen has nothing to show moving).
    void jumpTo(const Colors& to);
    const Colors& shown() const { return shown_; }
    const Colors& target() const { return to_; }
    bool running() const { return run_->running(); }
    // Channel by channel, straight: at 0 `a`, at 1 `b`; a missing colour of `a` counts as `b`'s.
    static Colors mix(const Colors& a, const Colors& b, double v);

private:
    void show_(double v);
    QPointer<QWidget> host_;
    Apply apply_;
    Colors from_, to_, shown_;
    decor::OneShot* run_;
};

// The press feedback of tappable cards, chips and buttons.
class Pressable : public QWidget {
    Q_OBJECT
public:
    Pressable(QWidget* child, bool enabled = true, double pressedScale = 0.98, QWidget* parent = nullptr);
    bool down() const { return down_; }
    double scale() const { return scale_; }
    bool listening() const { return enabled_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void watch(QObject* o);
    void setDown(bool d);
    void show_(double v);
    bool enabled_;
    double pressed_;
    bool down_ = false;
    double scale_ = 1, from_ = 1;
    decor::OneShot* run_;
};
