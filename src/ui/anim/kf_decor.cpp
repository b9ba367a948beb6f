/*
 * Plays small looping decorations: bands of light, a glowing line, strokes that draw themselves,
 * dots, bars and rings. The looping views sample a spec at the loop's t, store the resulting frame
 * or painter as a member and ask for a repaint, and the paint code reads that member back. Several
 * compare the new sample with the stored one first, so a held stretch of a track costs no
 * painting. Sweep and anim_g1::RunShine create and delete their loop in rebuild(), which runs at
 * construction and again when a motion rule changes. The plain shapes are ShapeBox widgets
 * animated by the Kf and KfStagger bases.
 */
#include "ui/anim/kf_decor.h"

#include "core/platform/appearance_source.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace {

// True while decorations must hold still. The rebuild() methods then delete their loop and clear
// their layers instead of pausing them.
bool frozen(const QWidget* w) { return Perf::lite() || anim::reduceMotion(w); }

// Runs fn whenever either input of frozen() reports a change. owner is the context object of both
// connections, so Qt drops them when it is destroyed and a lambda holding its this pointer is not
// called afterwards. fn is not run here, so a constructor also calls rebuild() once itself.
template <typename Fn>
void onMotionRules(QObject* owner, Fn fn) {
    QObject::connect(&Perf::changed(), &PerfNotifier::valueChanged, owner, [fn] { fn(); });
    QObject::connect(&platform::appearance(), &platform::AppearanceSource::reduceMotionChanged, owner,
                     [fn] { fn(); });
}

KfSpec makeSpec(const char* name, std::chrono::milliseconds period, Curve curve) {
    KfSpec s;
    s.name = QString::fromLatin1(name);
    s.period = period;
    s.curve = curve;
    return s;
}

// A plain filled or outlined box of a fixed size (dots, bars, rings).
class ShapeBox : public QWidget {
public:
    // Widgets have whole pixel sizes, so a fractional shape is rounded up: a 4.5 pixel dot gets a
    // 5 pixel widget, while paintEvent still draws 4.5.
    ShapeBox(QSizeF size, QColor color, double radius, double border = 0)
        : size_(size), color_(color), radius_(radius), border_(border) {
        setFixedSize(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Both promises hold because size and colours stay as constructed and paintEvent applies
        // kfOpacity() itself. A setter for the colour would break the first one.
        markStaticPicture(this);
        markDirectOpacity(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double opacity = kfOpacity(this);
        if (opacity <= 0) return;
        QPainter p(this);
        p.setOpacity(opacity);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r(QPointF(0, 0), size_);
        if (border_ > 0) {
            // A pen is centred on its path, so the outline moves in by half its width to stay
            // inside the widget: a border of 2 in a box of 20 is stroked along 1 to 19.
            r.adjust(border_ / 2, border_ / 2, -border_ / 2, -border_ / 2);
            p.setPen(QPen(color_, border_));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color_);
        }
        // Caps the radius at half the shorter side. A ring of 20 with border 2 asks for 10 but is
        // 18 wide by now, so it gets 9 and stays a circle.
        const double rad = std::min({radius_, r.width() / 2, r.height() / 2});
        p.drawRoundedRect(r, rad, rad);
    }

private:
    QSizeF size_;
    QColor color_;
    double radius_, border_;
};

// Fills r with a band that is clear at its left and right edges and strongest in the middle. The
// alpha in mid, the given opacity and the painter's current opacity all multiply. An empty or
// invisible band returns early.
void fillShine(QPainter& p, const QRectF& r, QRgb mid, double opacity) {
    if (opacity <= 0 || r.width() <= 0) return;
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor::fromRgba(0x00FFFFFF));
    g.setColorAt(0.5, QColor::fromRgba(mid));
    g.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.fillRect(r, g);
    p.restore();
}

} // namespace

// ---- Sweep ------------------------------------------------------------------------

Sweep::Sweep(QWidget* child, KfSpec spec, Opts o, QWidget* parent)
    : DecorBox(child, parent), spec_(std::move(spec)), o_(std::move(o)) {
    onMotionRules(this, [this] { rebuild(); });
    rebuild();
}

// A fixed width wins over the fraction. The fraction is taken of the current width, so the band
// follows a resize without a rebuild.
double Sweep::bandWidth() const { return o_.bandWidth.value_or(o_.fraction * width()); }

// Brings the loop and the layer in line with the options and the motion rules. It may run any
// number of times: an existing loop is kept, so a signal that changes nothing does not restart the
// sweep.
void Sweep::rebuild() {
    if (!o_.enabled || frozen(this)) {
        delete loop_;
        // Must be cleared, because the check below decides by this pointer whether a loop has to
        // be built when motion comes back.
        loop_ = nullptr;
        clearLayers();
        return;
    }
    if (loop_) return;
    setOver([this](QPainter& p, const QSizeF& size) { paintBand(p, size); });
    loop_ = new anim::Loop(this, o_.period.value_or(spec_.period), [this](double t) {
        const KfFrame next = spec_.at(t);
        // The old area, transform and opacity have to be read before frame_ is replaced, since the
        // helpers work from frame_.
        const QRect before = paintedArea();
        const QTransform placed = bandTransform(bandWidth(), height());
        const double opacity = frame_.opacity;
        frame_ = next;
        if (bandTransform(bandWidth(), height()) == placed && frame_.opacity == opacity) return;
        // Only where the band was and is: most of the loop it waits off the child.
        const QRegion dirty = QRegion(before) | paintedArea();
        if (!dirty.isEmpty() && over()) over()->update(dirty);
    }, true, spec_.restT);
}

// QTransform products apply from left to right: the skew first, then the frame's own transform,
// then the shift. The shift counts in band widths and comes last, so scaling does not stretch it:
// fx -1.5 with a band of 80 moves it 120 pixels left.
QTransform Sweep::bandTransform(double bw, double h) const {
    QTransform skew;
    if (o_.skewDeg != 0) {
        // Shears about the band's centre; QTransform applies the last of these calls first. With a
        // 45 degree skew and a height of 40 the top edge moves about 20 pixels left and the bottom
        // 20 right, where a shear about the top would move the bottom by 40.
        skew.translate(bw / 2, h / 2);
        skew.shear(std::tan(o_.skewDeg * std::numbers::pi / 180.0), 0);
        skew.translate(-bw / 2, -h / 2);
    }
    return skew * spec_.transformFor(frame_, QSizeF(bw, h)) * QTransform::fromTranslate(frame_.fx * bw, 0);
}

QRect Sweep::paintedArea() const {
    const double bw = bandWidth();
    if (bw <= 0 || frame_.opacity <= 0) return {};
    const QRectF band = bandTransform(bw, height()).mapRect(QRectF(0, 0, bw, height()));
    // Rounds outward and adds a pixel for antialiased edges, so no trace of the old band remains.
    // Cutting to rect() makes the result empty while the band is outside the widget.
    return band.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

// The bounds of the band as the frame places it, without the skew. Repaint areas come from
// paintedArea() instead, since skewed corners reach further.
QRectF Sweep::bandRect() const {
    const double bw = bandWidth();
    const QTransform move = spec_.transformFor(frame_, QSizeF(bw, height())) * QTransform::fromTranslate(frame_.fx * bw, 0);
    return move.mapRect(QRectF(0, 0, bw, height()));
}

void Sweep::paintBand(QPainter& p, const QSizeF& size) const {
    const double bw = bandWidth();
    if (bw <= 0 || frame_.opacity <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    // The clip has to be set before the band's transform, because QPainter maps a clip path
    // through the transform in force. This way the rounded corners stay on the child while the
    // band moves beneath them.
    p.setClipPath(decor::roundedShape(QRectF(QPointF(0, 0), size), o_.radius), Qt::IntersectClip);
    const QSizeF band(bw, size.height());
    // The true argument multiplies onto the transform the painter already has instead of replacing
    // it.
    p.setTransform(bandTransform(bw, size.height()), true);
    p.setOpacity(frame_.opacity);
    QLinearGradient g(QPointF(0, 0), QPointF(bw, 0));
    g.setColorAt(0, theme::withOpacity(o_.color, 0));
    g.setColorAt(0.5, theme::withOpacity(o_.color, o_.alpha));
    g.setColorAt(1, theme::withOpacity(o_.color, 0));
    p.fillRect(QRectF(QPointF(0, 0), band), g);
}

// ---- Laser ------------------------------------------------------------------------

Laser::Laser(KfSpec spec, Opts o, QWidget* parent) : QWidget(parent), spec_(std::move(spec)), o_(o) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    loop_ = new anim::Loop(this, spec_.period, [this](double t) {
        const KfFrame next = spec_.at(t);
        const QRect before = glowArea();
        const QRectF line = lineRect();
        const double opacity = frame_.opacity;
        frame_ = next;
        // Position and opacity are all this view draws of a frame, so a rotation or scale in the
        // spec neither shows nor causes a repaint.
        if (lineRect() == line && frame_.opacity == opacity) return;
        // Only the line and its glow, where it was and where it is.
        const QRegion dirty = QRegion(before) | glowArea();
        if (!dirty.isEmpty()) update(dirty);
    }, o_.enabled, spec_.restT);
}

QRect Laser::glowArea() const {
    if (frame_.opacity <= 0) return {};
    // The glow's blur reaches three sigmas beyond the line.
    const int reach = int(std::ceil(3 * decor::sigmaOfRadius(8))) + 2;
    return lineRect().toAlignedRect().adjusted(-reach, -reach, reach, reach) & rect();
}

// Adds the resting top, the frame's ty in pixels and the scan, which is a share of the height when
// scanRelative is set and pixels otherwise. With top 10, ty 0, a relative scan of 0.5 and height
// 200 the line sits at 110.
double Laser::lineTop(const KfSpec& spec, const KfFrame& f, double top, double h) {
    double s = 0;
    if (spec.scan) s = spec.scanRelative ? f.scan * h : f.scan;
    return top + f.ty + s;
}

QRectF Laser::lineRect() const {
    const double y = lineTop(spec_, frame_, o_.top, height());
    // An inset wider than half the widget gives an empty line instead of a negative width: 50 - 2
    // * 30 becomes 0.
    return QRectF(o_.inset, y, std::max(0.0, width() - 2 * o_.inset), o_.thickness);
}

void Laser::paintEvent(QPaintEvent*) {
    if (frame_.opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(frame_.opacity);
    const QRectF r = lineRect();
    QPainterPath line;
    line.addRoundedRect(r, 2, 2);
    const QColor glow = theme::withOpacity(o_.color, 0.7);
    if (!o_.cached) {
        decor::fillBlurred(p, line, glow, decor::sigmaOfRadius(8));
    } else if (glow.alpha() > 0 && !r.isEmpty()) {
        // The line only moves: one picture per eighth of a pixel of its position.
        using namespace decor::kept;
        // Splits the position into whole pixels, which become a translation, and a remainder
        // snapped to eighths, which shapes the picture. At y 12.3 the whole part is 12 and only
        // the 0.3 is snapped, so lines at different heights can share a picture.
        const QPointF whole(std::floor(r.x()), std::floor(r.y()));
        const QPointF phase(eighthStep(r.x() - whole.x()), eighthStep(r.y() - whole.y()));
        const double sigma = decor::sigmaOfRadius(8);
        // The key holds what shapes the picture: size, remainder, blur and colour. Alpha is left
        // out because the picture is rendered opaque and draw() receives the alpha separately. A
        // new input to the rendering below needs a place here, or an old picture would be reused.
        const decor::KeptKey key{3, sixtyFourths(r.width()), sixtyFourths(r.height()), sixtyFourths(phase.x()),
                                 sixtyFourths(phase.y()), blurSignature(sigma), 0, 0, false, glow.rgb()};
        p.save();
        p.translate(whole);
        draw(p, key, glow.alphaF(), [&] {
            QPainterPath at;
            at.addRoundedRect(QRectF(phase, r.size()), 2, 2);
            QColor opaque = glow;
            opaque.setAlpha(255);
            return decor::blurred(at, opaque, sigma);
        });
        // Takes back the translation by whole, as the crisp line below is in widget coordinates.
        // That line uses the exact position, not the snapped one.
        p.restore();
    }
    p.fillPath(line, o_.color);
}

// ---- RingDraw ------------------------------------------------------------------------

RingDraw::RingDraw(double value, double size, KfSpec spec, Opts o, QWidget* child, QWidget* parent)
    : QWidget(parent), value_(value), spec_(std::move(spec)) {
    painter_ = decor::ArcPainter{value, o.stroke, o.arc, o.track};
    setFixedSize(QSize(int(std::ceil(size)), int(std::ceil(size))));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child) lay->addWidget(child, 0, Qt::AlignCenter);
    loop_ = new anim::Loop(this, spec_.period, [this](double t) {
        // draw is a share of the value, not of the full ring: a value of 0.8 at draw 0.5 shows
        // 0.4. The clamp stops an overshooting sample from passing the value.
        const double p = value_ * std::clamp(spec_.at(t).draw, 0.0, 1.0);
        if (p == painter_.progress) return;
        painter_.progress = p;
        update();
    }, true, spec_.restT);
}

void RingDraw::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size());
}

// ---- DrawLoop ------------------------------------------------------------------------

const KfSpec& DrawLoop::obCheck() {
    static const KfSpec s = [] {
        auto k = makeSpec("obCheck", 6s, Curve::easeInOut());
        // The stroke is whole up to t 0.58, is wiped by 0.62 and has drawn itself again by 0.8.
        // Starting and ending at 1 lets the loop wrap without a jump.
        k.draw = Track{{0, 1}, {0.58, 1}, {0.62, 0}, {0.8, 1}, {1, 1}};
        return k;
    }();
    return s;
}

DrawLoop::DrawLoop(decor::PathFn path, double size, QColor color, double stroke, KfSpec spec,
                   std::optional<std::chrono::milliseconds> period, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), color_(color), painter_{std::move(path), 1, color, stroke} {
    setFixedSize(QSize(int(std::ceil(size)), int(std::ceil(size))));
    loop_ = new anim::Loop(this, period.value_or(spec_.period), [this](double t) {
        const KfFrame f = spec_.at(t);
        QColor c = color_;
        // Scales the alpha of the unchanging color_, not of the painter's last colour, which would
        // make fades build up from frame to frame. Alpha 0.8 at opacity 0.5 gives 0.4.
        c.setAlphaF(float(color_.alphaF() * f.opacity));
        const decor::DrawPathPainter next{painter_.path, std::clamp(f.draw, 0.0, 1.0), c, painter_.stroke};
        if (next == painter_) return;
        painter_ = next;
        update();
    }, true, spec_.restT);
}

// The result is a heap object: parent deletes it when given, otherwise the caller owns it.
DrawLoop* DrawLoop::check(QColor color, double size, double stroke, std::optional<KfSpec> spec,
                          std::optional<std::chrono::milliseconds> period, QWidget* parent) {
    return new DrawLoop(decor::checkPath, size, color, stroke, spec.value_or(obCheck()), period, parent);
}

void DrawLoop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size());
}

// ---- DrawReveal ------------------------------------------------------------------------

const KfSpec& DrawReveal::axDraw() {
    static const KfSpec s = [] {
        auto k = makeSpec("axDraw", 5s, Curve::easeInOut());
        // The child is whole up to t 0.6, hidden by 0.64, and revealed again over the rest of the
        // loop.
        k.draw = Track{{0, 1}, {0.6, 1}, {0.64, 0}, {1, 1}};
        return k;
    }();
    return s;
}

DrawReveal::DrawReveal(QWidget* child, std::optional<KfSpec> spec, std::optional<std::chrono::milliseconds> period,
                       std::chrono::milliseconds delay, bool enabled, QWidget* parent)
    : QWidget(parent), spec_(spec.value_or(axDraw())) {
    decor::hostChild(this, child);
    clip_ = new decor::FracClipEffect(this);
    // The widget takes ownership of the effect. Setting another effect on this widget would delete
    // it and leave clip_ dangling while the loop still uses it.
    setGraphicsEffect(clip_);
    // The loop and the phase must use the same period, or the delay would come out wrong. A delay
    // of 500 ms in a period of 2 s starts at 0.75; measured against a 5 s period it would start at
    // 0.9.
    const auto p = period.value_or(spec_.period);
    loop_ = new anim::Loop(this, p, [this](double t) { clip_->setFraction(std::clamp(spec_.at(t).draw, 0.0, 1.0)); },
                           enabled, spec_.restT, anim_kf::kfPhase(p, delay));
}

// ---- RunShine ------------------------------------------------------------------------

namespace {
// The run ends at t 0.7 and the opacity is 0 from 0.8 on, so the jump of run from 1 back to 0 at
// the wrap is not seen.
KfSpec runSpec(std::chrono::milliseconds period) {
    auto k = makeSpec("nkRun", period, Curve::easeInOut());
    k.opacity = Track{{0, 0}, {0.15, 1}, {0.7, 1}, {0.8, 0}, {1, 0}};
    k.run = Track{{0, 0}, {0.7, 1}, {1, 1}};
    return k;
}
} // namespace

const KfSpec& RunShine::nkRun() {
    static const KfSpec s = runSpec(2800ms);
    return s;
}

RunShine::RunShine(double width, QWidget* parent) : QWidget(parent), shine_(width) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    loop_ = new anim::Loop(this, nkRun().period, [this](double t) {
        frame_ = nkRun().at(t);
        update();
    });
}

double RunShine::left() const { return bandLeft(frame_.run, width(), shine_); }

void RunShine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillShine(p, QRectF(left(), 0, shine_, height()), 0xD9FFFFFF, frame_.opacity);
}

namespace anim_g1 {

// This class has its own copy of the spec with a shorter period; the tracks are the same as for
// the global RunShine.
const KfSpec& RunShine::nkRun() {
    static const KfSpec s = runSpec(2600ms);
    return s;
}

RunShine::RunShine(QWidget* bar, double radius, double width, bool enabled, QWidget* parent)
    : DecorBox(bar, parent), radius_(radius), shine_(width), enabled_(enabled) {
    onMotionRules(this, [this] { rebuild(); });
    rebuild();
}

// The leading :: is needed, as the plain name means this namespace's class here. Both classes
// share the one position formula.
double RunShine::left() const { return ::RunShine::bandLeft(frame_.run, width(), shine_); }

void RunShine::rebuild() {
    if (!enabled_ || frozen(this)) {
        delete loop_;
        loop_ = nullptr;
        clearLayers();
        return;
    }
    if (loop_) return;
    // The painter lambda reads frame_ when it runs, so a tick only stores the new frame and
    // refreshes the layer.
    setOver([this](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(decor::roundedShape(QRectF(QPointF(0, 0), size), radius_), Qt::IntersectClip);
        fillShine(p, QRectF(left(), 0, shine_, size.height()), 0xE6FFFFFF, frame_.opacity);
    });
    loop_ = new anim::Loop(this, nkRun().period, [this](double t) {
        frame_ = nkRun().at(t);
        refreshOver();
    });
}

} // namespace anim_g1

// ---- SuccessConfetti ------------------------------------------------------------------------

const KfSpec& SuccessConfetti::a2Conf() {
    static const KfSpec s = [] {
        auto k = makeSpec("a2Conf", 6s, Curve::easeOut());
        // The dots wait small and unseen until t 0.57, burst to full size by 0.62 and grow on to
        // 1.25 while they fade out. The scale drops back to 0.4 at the wrap, where the opacity is
        // 0.
        k.scale = Track{{0, 0.4}, {0.57, 0.4}, {0.62, 1}, {0.8, 1.25}, {1, 1.25}};
        k.opacity = Track{{0, 0}, {0.57, 0}, {0.62, 1}, {0.8, 0}, {1, 0}};
        return k;
    }();
    return s;
}

SuccessConfetti::SuccessConfetti(double size, QColor c0, QColor c1, QColor c2, QColor c3, QWidget* parent)
    : DecorBox(nullptr, parent), size_(size), c_{c0, c1, c2, c3} {
    setFixedSize(QSize(int(std::ceil(size)), int(std::ceil(size))));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The dots fly up to 54 x 1.25 from the centre, beyond the box.
    setBehind(40, [this](QPainter& p, const QSizeF&) {
        if (frame_.opacity <= 0) return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setOpacity(frame_.opacity);
        // The dots grow along with their distance from the centre: the radius is 3.125 at scale
        // 1.25.
        const double r = 2.5 * frame_.scaleX;
        for (const auto& [c, col] : dots()) {
            p.setBrush(col);
            p.drawEllipse(c, r, r);
        }
    });
    loop_ = new anim::Loop(this, a2Conf().period, [this](double t) {
        const KfFrame f = a2Conf().at(t);
        if (f.scaleX == frame_.scaleX && f.opacity == frame_.opacity) return;
        frame_ = f;
        refreshBehind();
    });
}

QVector<QPair<QPointF, QColor>> SuccessConfetti::dots() const {
    struct D {
        double dx, dy;
        int c;
    };
    // Offsets from the centre in pixels at scale 1, then an index into c_. They do not grow with
    // size_: in a box of 120 at scale 1.25 the second dot lands at (115, 15).
    static const D kDots[] = {{-46, -30, 0}, {44, -36, 1}, {-54, 12, 2}, {52, 16, 0},
                              {-30, 44, 3},  {34, 42, 2},  {0, -54, 3}};
    QVector<QPair<QPointF, QColor>> out;
    const double half = size_ / 2;
    for (const D& d : kDots)
        out.push_back({QPointF(half + d.dx * frame_.scaleX, half + d.dy * frame_.scaleY), c_[d.c]});
    return out;
}

// ---- RingPulse ------------------------------------------------------------------------

RingPulse::RingPulse(double size, QColor color, KfSpec spec, std::chrono::milliseconds delay, bool enabled,
                     QWidget* parent)
    : Kf(std::move(spec), new ShapeBox(QSizeF(size, size), color, size / 2, 2), KfOptions{std::nullopt, delay, 0, enabled},
         parent) {
    // The ShapeBox sets this only for itself; without it here the container around the ring would
    // still take the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// ---- BreathOn ------------------------------------------------------------------------

const GlowSpec& BreathOn::none() {
    static const GlowSpec s{QStringLiteral("none"), 1s, Curve::easeInOut(), {}};
    return s;
}

// When off, the base gets none() in place of the glow, and on is also passed as its enabled flag.
// The default period is still the one of the given glow.
BreathOn::BreathOn(const GlowSpec& glow, bool on, double radius, std::optional<std::chrono::milliseconds> period,
                   QWidget* child, QWidget* parent)
    : GlowPulse(on ? glow : none(), child, GlowPulse::Opts{radius, period.value_or(glow.period), 0ms, on}, parent) {}

// ---- DashedRing ------------------------------------------------------------------------

DashedRing::DashedRing(QColor color, double stroke, QWidget* parent) : QWidget(parent), painter_{color, stroke} {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashedRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size());
}

// ---- staggered rows and the caret ------------------------------------------------------------

const KfSpec& TypeDots::pcType() {
    static const KfSpec s = [] {
        auto k = makeSpec("pcType", 1200ms, Curve::easeInOut());
        // The fade ends where it starts, so the loop wraps smoothly, and the dots stay visible at
        // 0.3 at their faintest.
        k.opacity = Track{{0, 1}, {0.5, 0.3}, {1, 1}};
        return k;
    }();
    return s;
}

// Half the dot size as radius makes each box a circle. With the default spec, a step of 200 ms in
// a loop of 1200 puts each dot a sixth of the loop behind the one before it.
TypeDots::TypeDots(QColor color, double dot, int gap, std::optional<KfSpec> spec, QWidget* parent)
    : KfStagger(spec.value_or(pcType()), 3,
                [color, dot](int) { return new ShapeBox(QSizeF(dot, dot), color, dot / 2); }, 200ms, gap, parent) {}

// The count comes from heights, which keeps the index of at(i) in range. The builder holds its own
// copy of the list, so it does not depend on the constructor's argument.
WaveBars::WaveBars(QVector<double> heights, double barWidth, int gap, QColor color, KfSpec spec,
                   std::chrono::milliseconds step, QWidget* parent)
    : KfStagger(std::move(spec), int(heights.size()),
                [heights, barWidth, color](int i) {
                    // ShapeBox caps the radius of 4 at half the bar's shorter side, so a bar 6
                    // wide gets fully round ends of 3.
                    return new ShapeBox(QSizeF(barWidth, heights.at(i)), color, 4);
                },
                step, gap, parent) {}

const KfSpec& CaretKf::pcCaret() {
    static const KfSpec s = [] {
        auto k = makeSpec("pcCaret", 1s, Curve::step());
        // The keys at 0.49 and 0.5 lie so close that the caret switches instead of fading. It dims
        // to 0.15 in the second half and does not vanish.
        k.opacity = Track{{0, 1}, {0.49, 1}, {0.5, 0.15}, {1, 0.15}};
        return k;
    }();
    return s;
}

// The corner radius of 1 is capped by ShapeBox for thin carets: a width of 1 gives 0.5.
CaretKf::CaretKf(double height, double width, QColor color, std::optional<KfSpec> spec, QWidget* parent)
    : Kf(spec.value_or(pcCaret()), new ShapeBox(QSizeF(width, height), color, 1), {}, parent) {}
