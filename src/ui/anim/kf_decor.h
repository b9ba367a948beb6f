#pragma once
// Decorations played by keyframe specs: sweeping bands, a scanning laser, a
// ring that fills and refills, marks that draw themselves, icons revealed from
// the left, running shines, a confetti burst, pulsing and dashed rings, typing
// dots, sound-wave bars and a caret. Most take their spec from the caller, so
// every screen keeps its own timing; all of them rest at their KfSpec's rest
// position in lite mode and under the platform's request to disable animations.

#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"

#include <QColor>
#include <QVector>

#include <chrono>
#include <optional>

// A gradient band moved over the child by a spec (fx is a fraction of the band's own width).
class Sweep : public decor::DecorBox {
    Q_OBJECT
public:
    struct Opts {
        double fraction = 0.3;              // band width as a fraction of the child's width
        std::optional<double> bandWidth = std::nullopt;    // in pixels; wins over the fraction
        double alpha = 0.3;
        double skewDeg = -20;
        double radius = 16;
        std::optional<std::chrono::milliseconds> period = std::nullopt;
        bool enabled = true;
        QColor color = QColor(Qt::white);
    };
    Sweep(QWidget* child, KfSpec spec, Opts o, QWidget* parent = nullptr);
    bool bare() const { return !loop_; }
    anim::Loop* loop() const { return loop_; }
    double bandWidth() const;
    bool skewed() const { return o_.skewDeg != 0; }
    KfFrame frame() const { return frame_; }
    // Where the band's box lies in the child's coordinates (before skewing).
    QRectF bandRect() const;

private:
    void rebuild();
    void paintBand(QPainter& p, const QSizeF& size) const;
    // The band's placing in the child for a band bw wide, and what it covers now.
    QTransform bandTransform(double bw, double h) const;
    QRect paintedArea() const;
    KfSpec spec_;
    Opts o_;
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

// A glowing scan line.
class Laser : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        QColor color = QColor(0xFF3D6BFF);
        double thickness = 2;
        double inset = 0;
        double top = 0;
        bool enabled = true;
        // The glow is drawn from a kept picture; off, it is blurred anew each frame.
        bool cached = true;
    };
    Laser(KfSpec spec, Opts o, QWidget* parent = nullptr);
    // The line's top for the frame in a box of height h.
    static double lineTop(const KfSpec& spec, const KfFrame& f, double top, double h);
    QRectF lineRect() const;
    KfFrame frame() const { return frame_; }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The line and its glow as painted now.
    QRect glowArea() const;
    KfSpec spec_;
    Opts o_;
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

// A ring showing a value, emptied and refilled by the KfSpec's draw track.
class RingDraw : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        double stroke = 6;
        QColor arc = QColor(0xFF3D6BFF);
        QColor track = QColor::fromRgba(0x293D6BFF);
    };
    RingDraw(double value, double size, KfSpec spec, Opts o, QWidget* child = nullptr, QWidget* parent = nullptr);
    const decor::ArcPainter& painter() const { return painter_; }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
    KfSpec spec_;
    decor::ArcPainter painter_;
    anim::Loop* loop_ = nullptr;
};

// A path drawn by the KfSpec's draw track, faded by its opacity.
class DrawLoop : public QWidget {
    Q_OBJECT
public:
    DrawLoop(decor::PathFn path, double size, QColor color, double stroke, KfSpec spec,
             std::optional<std::chrono::milliseconds> period = std::nullopt, QWidget* parent = nullptr);
    static DrawLoop* check(QColor color, double size, double stroke, std::optional<KfSpec> spec = std::nullopt,
                           std::optional<std::chrono::milliseconds> period = std::nullopt, QWidget* parent = nullptr);
    static QPainterPath check_(const QSizeF& size) { return decor::checkPath(size); }
    static const KfSpec& obCheck();
    const decor::DrawPathPainter& painter() const { return painter_; }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KfSpec spec_;
    QColor color_;
    decor::DrawPathPainter painter_;
    anim::Loop* loop_ = nullptr;
};

// An icon revealed from the left by the KfSpec's draw track.
class DrawReveal : public QWidget {
    Q_OBJECT
public:
    DrawReveal(QWidget* child, std::optional<KfSpec> spec = std::nullopt,
               std::optional<std::chrono::milliseconds> period = std::nullopt,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0), bool enabled = true,
               QWidget* parent = nullptr);
    static const KfSpec& axDraw();
    double fraction() const { return clip_->fraction(); }
    anim::Loop* loop() const { return loop_; }

private:
    KfSpec spec_;
    decor::FracClipEffect* clip_;
    anim::Loop* loop_ = nullptr;
};

// A shine running over a goal bar's filled part (not clipped by itself).
class RunShine : public QWidget {
    Q_OBJECT
public:
    explicit RunShine(double width = 36, QWidget* parent = nullptr);
    static const KfSpec& nkRun();
    // The band's left edge for the frame in an available width w.
    static double bandLeft(double run, double w, double shine) { return run * (w - shine / 2 + shine) - shine; }
    double left() const;
    KfFrame frame() const { return frame_; }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double shine_;
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

namespace anim_g1 {

// A shine over an 8-pixel bar, clipped to its rounded shape.
class RunShine : public decor::DecorBox {
    Q_OBJECT
public:
    RunShine(QWidget* bar, double radius = 4, double width = 40, bool enabled = true, QWidget* parent = nullptr);
    static const KfSpec& nkRun();
    bool bare() const { return !loop_; }
    double left() const;
    KfFrame frame() const { return frame_; }
    anim::Loop* loop() const { return loop_; }

private:
    void rebuild();
    double radius_, shine_;
    bool enabled_;
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

} // namespace anim_g1

// Seven dots bursting out of the centre once per 6 s.
class SuccessConfetti : public decor::DecorBox {
    Q_OBJECT
public:
    SuccessConfetti(double size, QColor c0, QColor c1, QColor c2, QColor c3, QWidget* parent = nullptr);
    static const KfSpec& a2Conf();
    KfFrame frame() const { return frame_; }
    anim::Loop* loop() const { return loop_; }
    // The dots' centres and colours for the current frame, in the box's coordinates.
    QVector<QPair<QPointF, QColor>> dots() const;

private:
    double size_;
    QColor c_[4];
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

// A ring outline played by a spec (grows and fades at the cash desk).
class RingPulse : public Kf {
    Q_OBJECT
public:
    RingPulse(double size, QColor color, KfSpec spec, std::chrono::milliseconds delay = std::chrono::milliseconds(0),
              bool enabled = true, QWidget* parent = nullptr);
};

// A glow that breathes only while on.
class BreathOn : public GlowPulse {
    Q_OBJECT
public:
    BreathOn(const GlowSpec& glow, bool on, double radius, std::optional<std::chrono::milliseconds> period,
             QWidget* child, QWidget* parent = nullptr);
    static const GlowSpec& none();
};

// A dashed circle filling its box; the caller animates it.
class DashedRing : public QWidget {
    Q_OBJECT
public:
    explicit DashedRing(QColor color, double stroke = 1, QWidget* parent = nullptr);
    const decor::DashedRingPainter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    decor::DashedRingPainter painter_;
};

// Three dots dimming one after the other.
class TypeDots : public KfStagger {
    Q_OBJECT
public:
    TypeDots(QColor color, double dot = 7, int gap = 5, std::optional<KfSpec> spec = std::nullopt,
             QWidget* parent = nullptr);
    static const KfSpec& pcType();
};

// Sound-wave bars shrinking one after the other.
class WaveBars : public KfStagger {
    Q_OBJECT
public:
    WaveBars(QVector<double> heights, double barWidth, int gap, QColor color, KfSpec spec,
             std::chrono::milliseconds step, QWidget* parent = nullptr);
};

// A caret played by the step spec "pcCaret".
class CaretKf : public Kf {
    Q_OBJECT
public:
    CaretKf(double height = 18, double width = 2, QColor color = QColor(0xFF3D6BFF),
            std::optional<KfSpec> spec = std::nullopt, QWidget* parent = nullptr);
    static const KfSpec& pcCaret();
};
