/*
 * Plays keyframe animations on widgets by sampling a KfSpec at a loop's t. KfSpec::apply turns the
 * sampled frame into a matrix, a sideways shift and an opacity for the widget's KfEffect, which
 * paints a picture of the widget under them and repaints as little as it can. Kf does this for one
 * child and KfStagger for a row of items that lag behind one another, while KfBuilder hands the
 * frame to a callback. The named specs at the end are each built once, on first use.
 */
#include "ui/anim/kf.h"

#include "ui/perf.h"

#include <QHBoxLayout>
#include <QMatrix4x4>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <cmath>

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace {

// Brings any finite value into 0 up to but not including 1: -0.25 becomes 0.75.
double wrap01(double v) {
    v = std::fmod(v, 1.0);
    if (v < 0) v += 1.0;
    // A tiny negative value plus 1.0 can round to exactly 1.0, which must wrap to 0 as well.
    if (v >= 1.0) v = 0.0;
    return v;
}

// Returns the child, null included, so that constructors can lay it out and store it in one
// initialiser.
QWidget* wrapInBox(QWidget* host, QWidget* child) {
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    if (child) lay->addWidget(child);
    return child;
}

} // namespace

// ---- spec ----------------------------------------------------------------

double KfSpec::v_(const std::optional<Track>& track, double t, double def) const {
    // A missing or empty track gives the neutral value, so a property that is not animated leaves
    // the widget as it is.
    if (!track || track->empty()) return def;
    return anim::keyframes(*track, t, curve);
}

KfFrame KfSpec::at(double t) const {
    KfFrame f;
    f.tx = v_(tx, t, 0);
    f.ty = v_(ty, t, 0);
    f.fx = v_(fx, t, 0);
    // The common scale multiplies the one of each axis: scale 2 with scaleX 0.5 gives 1 across and
    // 2 down.
    const double s = v_(scale, t, 1);
    f.scaleX = s * v_(scaleX, t, 1);
    f.scaleY = s * v_(scaleY, t, 1);
    f.rotate = v_(rotate, t, 0);
    f.rotateX = v_(rotateX, t, 0);
    f.rotateY = v_(rotateY, t, 0);
    // An overshooting curve, such as obPop's, may carry a scale past 1, but an opacity has to stay
    // in range.
    f.opacity = std::clamp(v_(opacity, t, 1), 0.0, 1.0);
    f.draw = v_(draw, t, 1);
    f.run = v_(run, t, 0);
    f.scan = v_(scan, t, 0);
    return f;
}

// What counts is that a track exists, not its current value, so the answer stays the same for the
// whole loop.
KfLayers KfSpec::layers() const {
    KfLayers l;
    l.transform = tx || ty || scale || scaleX || scaleY || rotate || rotateX || rotateY;
    l.fraction = fx.has_value();
    l.opacity = opacity.has_value();
    return l;
}

QTransform KfSpec::transformFor(const KfFrame& f, const QSizeF& box) const {
    // The origin runs from -1 to 1 on each axis with 0 in the middle. For a 40 x 100 box, {0, 1}
    // is the point (20, 100), the middle of the bottom edge.
    const double ox = (origin.x() + 1.0) / 2.0 * box.width();
    const double oy = (origin.y() + 1.0) / 2.0 * box.height();
    // Each call multiplies on the right, so the last one acts on a point first: origin to zero,
    // scale, rotations, perspective, then the move. The shift in pixels is therefore neither
    // scaled nor turned.
    QMatrix4x4 m;
    m.translate(float(ox), float(oy));
    m.translate(float(f.tx), float(f.ty));
    if (perspective > 0) {
        QMatrix4x4 p;
        // Makes the divisor 1 + z / perspective: with a perspective of 800, a point turned to z =
        // 80 is divided by 1.1 and so drawn nearer the origin.
        p(3, 2) = float(1.0 / perspective);
        m = m * p;
    }
    if (rotateX) m.rotate(float(f.rotateX), 1, 0, 0);
    if (rotateY) m.rotate(float(f.rotateY), 0, 1, 0);
    if (rotate) m.rotate(float(f.rotate), 0, 0, 1);
    if (scale || scaleX || scaleY) m.scale(float(f.scaleX), float(f.scaleY), 1);
    m.translate(float(-ox), float(-oy));
    // Dropping the z row and column loses nothing, as the widget's own points all have z = 0.
    return m.toTransform();
}

KfEffect* KfSpec::apply(const KfFrame& frame, QWidget* target) const {
    if (!target) return nullptr;
    const KfLayers l = layers();
    // Null when the target has no effect or one of another type; in the second case
    // setGraphicsEffect below replaces and deletes it.
    auto* e = qobject_cast<KfEffect*>(target->graphicsEffect());
    if (l.count() == 0) {
        // A spec that animates nothing visible removes the effect, so the widget paints directly
        // again.
        if (e) target->setGraphicsEffect(nullptr);
        return nullptr;
    }
    if (!e) {
        e = new KfEffect(target);
        target->setGraphicsEffect(e);
    }
    // The target's size is read on each call, so the origin follows a resize at the next frame.
    const QTransform t = l.transform ? transformFor(frame, target->size()) : QTransform();
    // fx is a share of the width: 0.5 on a 200 pixel wide target moves it by 100.
    const double shift = l.fraction ? frame.fx * target->width() : 0.0;
    e->set(l, t, shift, l.opacity ? frame.opacity : 1.0);
    return e;
}

KfSpec KfSpec::copyWith(const Changes& c) const {
    KfSpec s = *this;
    if (c.curve) s.curve = *c.curve;
    if (c.origin) s.origin = *c.origin;
    if (c.period) s.period = *c.period;
    if (c.restT) s.restT = *c.restT;
    return s;
}

// ---- effect --------------------------------------------------------------

void KfEffect::set(const KfLayers& layers, const QTransform& transform, double shiftX, double opacity) {
    // Leaving early keeps ownFrame_ unset, so a paint that comes later for another reason is not
    // taken for a step of the animation.
    if (layers.transform == layers_.transform && layers.fraction == layers_.fraction &&
        layers.opacity == layers_.opacity && transform == transform_ && shiftX == shiftX_ && opacity == opacity_)
        return;
    auto* source = qobject_cast<QWidget*>(parent());
    // The effect's parent is the widget it was made for in apply().
    const QRectF box = source ? QRectF(source->rect()) : QRectF();
    // Must be worked out before the fields change, since boundingRectFor reads the current
    // transform. It marks where the old picture has to be erased.
    const QRectF before = isEnabled() ? boundingRectFor(box) : box;
    layers_ = layers;
    transform_ = transform;
    shiftX_ = shiftX;
    opacity_ = opacity;
    // At an identity frame (most rest frames) the widget paints directly,
    // without the offscreen image.
    setEnabled(!(transform_.isIdentity() && shiftX_ == 0 && opacity_ >= 1.0));
    const QRectF after = isEnabled() ? boundingRectFor(box) : box;
    // Qt repaints the whole parent when told the bounding box changed; only
    // the old and the new box need it (a fade keeps its box: none at all).
    if (before != after) {
        QWidget* around = source ? source->parentWidget() : nullptr;
        // The parent's update takes its own coordinates, hence the move by the widget's position.
        // The extra pixel on each side covers antialiased edges.
        if (around) around->update(before.united(after).toAlignedRect().adjusted(-1, -1, 1, 1).translated(source->pos()));
        else updateBoundingRect();
    }
    // Tells the next draw() that this paint comes from the animation, so the kept picture may be
    // used again.
    ownFrame_ = true;
    update();
}

namespace {
const char* const kStaticPicture = "zmStaticPicture";
const char* const kDirectOpacity = "zmDirectOpacity";
const char* const kOpacity = "zmKfOpacity";
}

// For widgets whose content does not change: their picture is kept without a time limit, so a
// change inside would not show until the size or the pixel ratio changes.
void markStaticPicture(QWidget* w) {
    if (w) w->setProperty(kStaticPicture, true);
}

// For widgets that apply the opacity in their own painting: KfStagger then stores it as a
// property, to be read with kfOpacity(), and uses no effect for a pure fade.
void markDirectOpacity(QWidget* w) {
    if (w) w->setProperty(kDirectOpacity, true);
}

// Gives 1, fully opaque, for a null widget or one whose opacity was never stored.
double kfOpacity(const QWidget* w) {
    const QVariant v = w ? w->property(kOpacity) : QVariant();
    return v.isValid() ? v.toDouble() : 1.0;
}

// The shift comes after the transform, so its distance is not changed by scale or rotation.
QTransform KfEffect::paintTransform() const { return transform_ * QTransform::fromTranslate(shiftX_, 0); }

QRectF KfEffect::boundingRectFor(const QRectF& rect) const {
    const QRectF mapped = paintTransform().mapRect(rect);
    // A near-edge-on perspective can map far away; never ask to repaint more
    // than a generous area around the widget.
    const QRectF limit = rect.adjusted(-rect.width() * 4, -rect.height() * 4, rect.width() * 4, rect.height() * 4);
    // The widget's own box is always included. For a 100 pixel wide one the mapped part is cut to
    // the range from -400 to 500.
    return rect.united(mapped.intersected(limit));
}

void KfEffect::draw(QPainter* painter) {
    if (opacity_ <= 0.0) return;
    const auto* source = qobject_cast<const QWidget*>(parent());
    const bool marked = source && source->property(kStaticPicture).toBool();
    const qint64 now = anim::AnimClock::nowMs();
    // Any other picture is kept only across the frames of the effect's own
    // motion, and for a short while: a paint asked for by anything else (a
    // change inside the widget, among others) renders it anew.
    const bool ownFrame = std::exchange(ownFrame_, false);
    // keptMs_ is the time the picture was taken and later frames do not renew it, so an unmarked
    // widget is rendered anew at intervals even while it moves.
    const bool keep = marked || (ownFrame && now - keptMs_ < kKeptFrameMs);
    // A new size or a screen of another pixel ratio changes even a static picture.
    if (!keep || keptFor_ != source->size() ||
        (painter->device() && kept_.devicePixelRatio() != painter->device()->devicePixelRatioF()))
        kept_ = QPixmap();
    if (kept_.isNull()) {
        // keptAt_ receives the picture's position, which is needed again whenever the kept picture
        // is drawn without a new render.
        kept_ = sourcePixmap(Qt::LogicalCoordinates, &keptAt_, QGraphicsEffect::NoPad);
        keptFor_ = source ? source->size() : QSize();
        keptMs_ = now;
    }
    const QPixmap pm = kept_;
    const QPoint offset = keptAt_;
    if (pm.isNull()) return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    // Multiplying instead of replacing lets a fade add to an opacity already set on the painter.
    painter->setOpacity(painter->opacity() * opacity_);
    // Combined with the painter's transform, which already places the widget on the device.
    painter->setTransform(paintTransform(), true);
    painter->drawPixmap(offset, pm);
    painter->restore();
}

// ---- phases and shared specs ---------------------------------------------

namespace anim_kf {
double kfPhase(std::chrono::microseconds period, std::chrono::microseconds delay, double phase) {
    // Without a positive period there is nothing to divide by, so the phase is simply 0.
    if (period.count() <= 0) return 0.0;
    // A delay sets the start back: phase 0.5 with a delay of 1000 in a period of 4000 gives 0.25.
    return wrap01(phase - double(delay.count()) / double(period.count()));
}
} // namespace anim_kf

namespace Kfs {
KfSpec opacityPulse(const QString& name, std::chrono::milliseconds period, double low) {
    KfSpec s;
    s.name = name;
    s.period = period;
    s.curve = Curve::easeInOut();
    s.opacity = Track{{0, 1}, {0.5, low}, {1, 1}};
    return s;
}
} // namespace Kfs

// ---- views ---------------------------------------------------------------

Kf::Kf(KfSpec spec, QWidget* child, KfOptions opts, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), child_(wrapInBox(this, child)) {
    // An overriding period is used for both the loop and the phase, so a delay keeps its length in
    // time.
    const auto period = opts.period.value_or(spec_.period);
    loop_ = new anim::Loop(
        this, period,
        [this](double t) {
            frame_ = spec_.at(t);
            // The effect sits on this wrapper, not on the child, which stays free to have a
            // graphics effect of its own.
            spec_.apply(frame_, this);
        },
        opts.enabled, spec_.restT, anim_kf::kfPhase(period, opts.delay, opts.phase));
}

// Null also for a spec with no visible tracks, as apply() then sets no effect.
KfEffect* Kf::effect() const { return qobject_cast<KfEffect*>(graphicsEffect()); }

KfBuilder::KfBuilder(KfSpec spec, Builder builder, QWidget* child, std::optional<std::chrono::milliseconds> period,
                     std::chrono::milliseconds delay, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), builder_(std::move(builder)), child_(wrapInBox(this, child)) {
    const auto p = period.value_or(spec_.period);
    loop_ = new anim::Loop(
        this, p,
        [this](double t) {
            frame_ = spec_.at(t);
            // No effect is applied here: the look of the child is up to the callback, which may be
            // given a null child.
            if (builder_) builder_(frame_, child_);
        },
        true, spec_.restT, anim_kf::kfPhase(p, delay));
}

KfStagger::KfStagger(KfSpec spec, int count, ItemBuilder itemBuilder, std::chrono::milliseconds step, int gap,
                     QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), step_(step) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    for (int i = 0; i < count; ++i) {
        QWidget* item = itemBuilder ? itemBuilder(i) : nullptr;
        // An empty widget fills the place, so the indices of items, stages and frames still match.
        if (!item) item = new QWidget;
        // The stage around each item carries the effect and leaves the item's own effect slot
        // free.
        auto* stage = new QWidget(this);
        wrapInBox(stage, item);
        if (i > 0) row_->addSpacing(gap);
        row_->addWidget(stage, 0, Qt::AlignVCenter);
        items_.push_back(item);
        stages_.push_back(stage);
        frames_.push_back(KfFrame{});
    }
    // The loop itself starts at phase 0; the lag of each item is added in itemT().
    loop_ = new anim::Loop(this, spec_.period, [this](double t) { show(t); }, true, spec_.restT, 0.0);
}

double KfStagger::itemT(int i, double t) const {
    const bool frozen = Perf::lite() || anim::reduceMotion(this);
    // At rest the whole row must show the same frame. Without this, each item would stop at a
    // different stage of the motion.
    if (frozen || t == spec_.restT) return spec_.restT;
    const auto periodUs = std::chrono::duration_cast<std::chrono::microseconds>(spec_.period).count();
    if (periodUs <= 0) return spec_.restT;
    const auto stepUs = std::chrono::duration_cast<std::chrono::microseconds>(step_).count();
    // With a step of 150 ms and a period of 1500, item 3 at t = 0.1 is at 0.1 - 0.3 = -0.2, which
    // wraps to 0.8.
    return wrap01(t - double(i) * double(stepUs) / double(periodUs));
}

void KfStagger::show(double t) {
    const KfLayers l = spec_.layers();
    // Only a pure fade can be left to the item's own painting; a move or a shift needs the effect.
    const bool fadeOnly = l.opacity && !l.transform && !l.fraction;
    for (size_t i = 0; i < stages_.size(); ++i) {
        frames_[i] = spec_.at(itemT(int(i), t));
        QWidget* item = items_[i];
        if (fadeOnly && item->property(kDirectOpacity).toBool()) {
            const double o = std::clamp(frames_[i].opacity, 0.0, 1.0);
            // An item whose opacity has not changed is not repainted, which keeps the still parts
            // of a track free of cost.
            if (o != kfOpacity(item)) {
                item->setProperty(kOpacity, o);
                item->update();
            }
            continue;
        }
        spec_.apply(frames_[i], stages_[i]);
    }
}

KfWidget::KfWidget(const KfSpec& defaultSpec, QWidget* child, KfOptions opts, std::optional<KfSpec> specOverride,
                   QWidget* parent)
    : Kf(specOverride.value_or(defaultSpec), child, KfOptions{opts.period, opts.delay, 0.0, opts.enabled}, parent) {}

// ---- the named specs -----------------------------------------------------

namespace {

// Both control points keep y between 0 and 1, so this curve eases without overshooting.
const Curve kSnap = Curve::bezier(0.2, 0.8, 0.2, 1.0);

KfSpec base(const char* name, std::chrono::milliseconds period, Curve curve, QPointF origin = {0, 0}) {
    KfSpec s;
    s.name = QString::fromLatin1(name);
    s.period = period;
    s.curve = curve;
    s.origin = origin;
    return s;
}

} // namespace

const KfSpec& GrowBar::defaultSpec() {
    static const KfSpec s = [] {
        // The origin at the bottom keeps the bar's foot in place while its height changes.
        auto k = base("pcGrow", 7s, kSnap, {0, 1});
        // Over 7 s the bar stands full for 4.34 s, drops to 8 % within 0.28 s and takes the
        // remaining 2.38 s to grow back.
        k.scaleY = Track{{0, 1}, {0.62, 1}, {0.66, 0.08}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& GrowX::defaultSpec() {
    static const KfSpec s = [] {
        // The origin on the left edge makes the bar grow to the right.
        auto k = base("pcGrowX", 7s, kSnap, {-1, 0});
        k.scaleX = Track{{0, 1}, {0.62, 1}, {0.66, 0.05}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& Bell::defaultSpec() {
    static const KfSpec s = [] {
        // The pivot lies at (-0.76 + 1) / 2 = 0.12 of the height, 6 pixels below the top of a 50
        // pixel bell.
        auto k = base("pcBell", 5s, Curve::easeInOut(), {0, -0.76});
        // Still for 4.2 s, then swings of shrinking size in the last 0.8 s.
        k.rotate = Track{{0, 0}, {0.84, 0}, {0.87, 14}, {0.9, -12}, {0.93, 6}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& Bob::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("pcBob", 4500ms, Curve::easeInOut());
        k.ty = Track{{0, 0}, {0.8, 0}, {0.86, -4}, {0.92, 0}, {0.95, -2}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& Shake::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("n9Shake", 4500ms, Curve::easeInOut());
        // The swings get smaller, 5, 5, 3 and 2 pixels, and fill the last 810 ms of the 4.5 s.
        k.tx = Track{{0, 0}, {0.82, 0}, {0.85, -5}, {0.88, 5}, {0.91, -3}, {0.94, 2}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& Tilt::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obTilt", 5s, Curve::easeInOut());
        k.ty = Track{{0, 0}, {0.5, -3}, {1, 0}};
        k.rotate = Track{{0, 0}, {0.5, -1.5}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& Rise::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obRise", 6s, kSnap);
        // The jump down by 10 pixels falls between 0.6 and 0.61, where the opacity below is 0, so
        // only the rise is seen. Move the two tracks together.
        k.ty = Track{{0, 0}, {0.6, 0}, {0.61, 10}, {0.84, 10}, {0.94, 0}, {1, 0}};
        k.opacity = Track{{0, 1}, {0.52, 1}, {0.6, 0}, {0.61, 0}, {0.84, 0}, {0.94, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& PopIn::defaultSpec() {
    static const KfSpec s = [] {
        // The 1.56 makes the curve overshoot, so the scale passes 1 before it settles.
        auto k = base("obPop", 6s, Curve::bezier(0.34, 1.56, 0.64, 1.0));
        k.scale = Track{{0, 1}, {0.52, 1}, {0.6, 1}, {0.61, 0}, {0.82, 0}, {0.92, 1}, {1, 1}};
        // The opacity is back at 1 when the scale reaches 0 at 0.61. From there the size alone
        // hides the child until it pops up after 0.82.
        k.opacity = Track{{0, 1}, {0.52, 1}, {0.6, 0}, {0.61, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& Confetti::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obConf", 7s, Curve::bezier(0.25, 0.7, 0.35, 1.0));
        // The lift to -90 ends as the opacity reaches 0 at 0.58. The piece reappears while held up
        // there until 0.6, then falls for the last 2.8 s.
        k.ty = Track{{0, 0}, {0.56, 0}, {0.58, -90}, {0.6, -90}, {1, 0}};
        k.opacity = Track{{0, 1}, {0.56, 1}, {0.58, 0}, {0.6, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& ArrowBob::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obArrow", 1600ms, Curve::easeInOut());
        k.ty = Track{{0, 0}, {0.5, -5}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& ArrowX::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obArrowX", 1600ms, Curve::easeInOut());
        k.tx = Track{{0, 0}, {0.5, -5}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& Beacon::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obBeacon", 2200ms, Curve::easeOut());
        // This track does not end where it began. The jump from 2.8 back to 1 is hidden because
        // the opacity is 0 at the end of the loop.
        k.scale = Track{{0, 1}, {1, 2.8}};
        k.opacity = Track{{0, 0.75}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& BlinkKf::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("pcBlink", 2400ms, Curve::easeInOut());
        k.opacity = Track{{0, 1}, {0.7, 1}, {0.8, 0.35}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& Twinkle::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("a2Twinkle", 3600ms, Curve::easeInOut());
        k.scale = Track{{0, 1}, {0.5, 1.12}, {1, 1}};
        k.rotate = Track{{0, 0}, {0.5, 12}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& GlowBlob::defaultSpec() {
    static const KfSpec s = [] {
        auto k = base("obGlow", 3s, Curve::easeInOut());
        // Size and opacity peak together at 0.5 and return to their first values, so the loop has
        // no seam.
        k.scale = Track{{0, 0.94}, {0.5, 1.05}, {1, 0.94}};
        k.opacity = Track{{0, 0.5}, {0.5, 1}, {1, 0.5}};
        return k;
    }();
    return s;
}
