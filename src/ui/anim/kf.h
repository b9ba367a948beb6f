#pragma once
// Keyframe specs and the views that play them through Loop.
//
// Widgets have no transform of their own, so a frame is shown by a graphics
// effect on the animated widget: while its frame is not the identity the
// effect paints the widget's cached image with the frame's transform and
// opacity. Layout and hit-testing stay where the widget is laid out.

#include "ui/anim/anim.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QHBoxLayout;

// The sample of a spec at one t.
struct KfFrame {
    double tx = 0, ty = 0, fx = 0;
    double scaleX = 1, scaleY = 1;
    double rotate = 0, rotateX = 0, rotateY = 0;
    double opacity = 1;
    double draw = 1, run = 0, scan = 0;
};

// Which layers a spec asks for (absent tracks add none).
struct KfLayers {
    bool transform = false;
    bool fraction = false;  // translation by a fraction of the width
    bool opacity = false;
    int count() const { return int(transform) + int(fraction) + int(opacity); }
};

class KfEffect;

// An immutable description of one looping animation.
struct KfSpec {
    using Track = anim::Track;
    using ms = std::chrono::milliseconds;

    QString name;
    ms period{1000};
    anim::Curve curve = anim::Curve::easeInOut();
    QPointF origin{0, 0};  // -1 = left or top, 0 = centre, 1 = right or bottom
    std::optional<Track> tx, ty, fx, scale, scaleX, scaleY, rotate, rotateX, rotateY, opacity, draw, run, scan;
    bool scanRelative = false;
    double perspective = 0;
    double restT = 0;

    KfFrame at(double t) const;
    KfLayers layers() const;
    // The 4x4 transform of a frame about the origin of a box of the given size,
    // projected to the plane.
    QTransform transformFor(const KfFrame& f, const QSizeF& box) const;
    // Shows the frame on the widget: sets, updates or removes its effect.
    // Returns the effect in place (null when the KfSpec needs no layer).
    KfEffect* apply(const KfFrame& frame, QWidget* target) const;

    struct Changes {
        std::optional<anim::Curve> curve = std::nullopt;
        std::optional<QPointF> origin = std::nullopt;
        std::optional<ms> period = std::nullopt;
        std::optional<double> restT = std::nullopt;
    };
    KfSpec copyWith(const Changes& c) const;

private:
    double v_(const std::optional<Track>& track, double t, double def) const;
};

// Paints the widget it is set on with a transform, a fractional shift and an opacity.
class KfEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit KfEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    static constexpr qint64 kKeptFrameMs = 250;
    void set(const KfLayers& layers, const QTransform& transform, double shiftX, double opacity);
    const KfLayers& layers() const { return layers_; }
    QTransform transform() const { return transform_; }
    double shiftX() const { return shiftX_; }
    double opacity() const { return opacity_; }
    // The full painting transform (shift after the frame's transform).
    QTransform paintTransform() const;

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    // The picture of a widget marked static (markStaticPicture), kept while
    // only the frame moves: rendering it again on every frame cost far more
    // than drawing it. Others are kept only between frames of the effect's own
    // motion, at most kKeptFrameMs, as a change inside them is not told to the effect.
    QPixmap kept_;
    qint64 keptMs_ = 0;
    bool ownFrame_ = false;  // the next paint is one the effect asked for
    QPoint keptAt_;
    QSize keptFor_;
    KfLayers layers_;
    QTransform transform_;
    double shiftX_ = 0;
    double opacity_ = 1;
};

// Says that w paints the same picture for as long as its size stays (a plain
// shape with fixed colours): an effect moving it may keep that picture.
void markStaticPicture(QWidget* w);
// Says that w paints itself at the opacity kfOpacity(w) gives: a fading row
// of such items (typing dots) then needs no effect, whose offscreen pass per
// item and frame cost many times the item's own paint.
void markDirectOpacity(QWidget* w);
double kfOpacity(const QWidget* w);

namespace anim_kf {
// The start position that realises a delay: (phase - delay / period) mod 1.
double kfPhase(std::chrono::microseconds period, std::chrono::microseconds delay, double phase = 0);
} // namespace anim_kf

namespace Kfs {
// The shared fading pulse: opacity 1 -> low -> 1.
KfSpec opacityPulse(const QString& name, std::chrono::milliseconds period, double low);
} // namespace Kfs

struct KfOptions {
    std::optional<std::chrono::milliseconds> period = std::nullopt;  // default: the KfSpec's
    std::chrono::milliseconds delay{0};
    double phase = 0;
    bool enabled = true;
};

// A container that plays a spec on itself (and so on its one child).
class Kf : public QWidget {
    Q_OBJECT
public:
    Kf(KfSpec spec, QWidget* child, KfOptions opts = {}, QWidget* parent = nullptr);
    const KfSpec& spec() const { return spec_; }
    QWidget* child() const { return child_; }
    anim::Loop* loop() const { return loop_; }
    KfFrame frame() const { return frame_; }
    KfEffect* effect() const;
    // Turns the loop on or off (QWidget::setEnabled stays about input).
    void setLoopEnabled(bool on) { loop_->setEnabled(on); }
    void setPeriod(std::chrono::milliseconds p) { loop_->setPeriod(p); }

private:
    KfSpec spec_;
    QWidget* child_;
    anim::Loop* loop_ = nullptr;
    KfFrame frame_;
};

// Hands each frame to a callback (drawing views read draw/run/scan from it).
class KfBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(const KfFrame& frame, QWidget* child)>;
    KfBuilder(KfSpec spec, Builder builder, QWidget* child = nullptr,
              std::optional<std::chrono::milliseconds> period = {},
              std::chrono::milliseconds delay = std::chrono::milliseconds(0), QWidget* parent = nullptr);
    const KfSpec& spec() const { return spec_; }
    anim::Loop* loop() const { return loop_; }
    KfFrame frame() const { return frame_; }

private:
    KfSpec spec_;
    Builder builder_;
    QWidget* child_;
    anim::Loop* loop_ = nullptr;
    KfFrame frame_;
};

// A row of items played by one loop, each step later than the one before it.
class KfStagger : public QWidget {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget*(int index)>;
    KfStagger(KfSpec spec, int count, ItemBuilder itemBuilder, std::chrono::milliseconds step, int gap,
              QWidget* parent = nullptr);
    const KfSpec& spec() const { return spec_; }
    anim::Loop* loop() const { return loop_; }
    int count() const { return int(items_.size()); }
    QWidget* item(int i) const { return items_.at(size_t(i)); }
    // The time item i shows for the loop position t.
    double itemT(int i, double t) const;
    KfFrame itemFrame(int i) const { return frames_.at(size_t(i)); }
    QHBoxLayout* row() const { return row_; }

private:
    void show(double t);
    KfSpec spec_;
    std::chrono::milliseconds step_;
    std::vector<QWidget*> items_;  // each item sits in a stage that carries its effect
    std::vector<QWidget*> stages_;
    std::vector<KfFrame> frames_;
    QHBoxLayout* row_ = nullptr;
    anim::Loop* loop_ = nullptr;
};

// The base of the named one-spec views.
class KfWidget : public Kf {
    Q_OBJECT
public:
    KfWidget(const KfSpec& defaultSpec, QWidget* child, KfOptions opts = {},
             std::optional<KfSpec> specOverride = {}, QWidget* parent = nullptr);
};

#define ZM_KF_WIDGET(Name)                                                                          \
    class Name : public KfWidget {                                                                  \
    public:                                                                                         \
        static const KfSpec& defaultSpec();                                                         \
        explicit Name(QWidget* child, KfOptions opts = {}, std::optional<KfSpec> specOverride = {}, \
                      QWidget* parent = nullptr)                                                    \
            : KfWidget(defaultSpec(), child, opts, std::move(specOverride), parent) {}              \
    };

ZM_KF_WIDGET(GrowBar)
ZM_KF_WIDGET(GrowX)
ZM_KF_WIDGET(Bell)
ZM_KF_WIDGET(Bob)
ZM_KF_WIDGET(Shake)
ZM_KF_WIDGET(Tilt)
ZM_KF_WIDGET(Rise)
ZM_KF_WIDGET(PopIn)
ZM_KF_WIDGET(Confetti)
ZM_KF_WIDGET(ArrowBob)
ZM_KF_WIDGET(ArrowX)
ZM_KF_WIDGET(Beacon)
ZM_KF_WIDGET(BlinkKf)
ZM_KF_WIDGET(Twinkle)
ZM_KF_WIDGET(GlowBlob)

#undef ZM_KF_WIDGET
