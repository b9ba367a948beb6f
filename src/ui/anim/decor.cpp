/*
 * Draws the motion decorations of the interface: bands of light, rings, breathing glows, dots, a
 * caret, entrances, counters, colour changes and press feedback. A looping piece owns an
 * anim::Loop whose callback turns the position t into painter values, returns early if they equal
 * the stored ones, and otherwise stores them and asks for a repaint; the paint code reads only
 * that stored state. One-time effects use a decor::OneShot running from 0 to 1, and a new run
 * starts from what is shown at that moment where a value or colour can change midway. The timing
 * formulas are separate functions of t, so a position always gives the same picture. Loops rest at
 * t = 0 unless told otherwise, so most tracks start at the finished or plain look.
 */
#include "ui/anim/decor.h"

#include "core/platform/appearance_source.h"
#include "ui/perf.h"
#include "ui/plain_label.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace {

// Fast start, long soft landing: about 80% of the change is done after 27.5% of the time. Sizes,
// counters, entrances and press feedback here share it.
const Curve kSnap = Curve::bezier(0.2, 0.8, 0.2, 1.0);

// The stricter of the two stillness tests, as lite mode counts too. Pieces that test
// anim::reduceMotion alone either leave lite mode to their Loop or play on in it.
bool frozen(const QWidget* w) { return Perf::lite() || anim::reduceMotion(w); }

// Calls fn whenever lite mode or the platform's request changes.
template <typename Fn>
void onMotionRules(QObject* owner, Fn fn) {
    // The owner is the connection's context, so both connections end with it and fn may capture
    // it. The inner lambda drops whatever arguments the signals carry.
    QObject::connect(&Perf::changed(), &PerfNotifier::valueChanged, owner, [fn] { fn(); });
    QObject::connect(&platform::appearance(), &platform::AppearanceSource::reduceMotionChanged, owner,
                     [fn] { fn(); });
}

QColor white(double a) { return theme::withOpacity(QColor(Qt::white), a); }

// Qt applies the last call to a point first: the centre moves to the origin, the scale acts, and
// the centre moves back. For a 100 by 40 box at 1.06 the centre (50, 20) stays put and the corner
// (0, 0) goes to (-3, -1.2).
QTransform scaleAbout(const QSizeF& box, double s) {
    QTransform t;
    t.translate(box.width() / 2, box.height() / 2);
    t.scale(s, s);
    t.translate(-box.width() / 2, -box.height() / 2);
    return t;
}

// Shows a scale of the widget about its centre (identity at 1 paints directly).
void showScale(QWidget* w, double s) {
    // The effect is kept between frames. A widget holds one graphics effect and setting another
    // deletes the first, so a widget scaled here cannot carry an effect of a different type.
    auto* e = qobject_cast<KfEffect*>(w->graphicsEffect());
    if (!e) {
        e = new KfEffect(w);
        w->setGraphicsEffect(e);
    }
    e->set(KfLayers{true, false, false}, scaleAbout(w->size(), s), 0, 1);
}

// The part of a layer a band paints: its box widened by the skew at the top
// and bottom edges, and a pixel for the antialiased edges.
QRect bandArea(const decor::BandPainter& b, const QSize& size) {
    // A transparent or empty band gives an empty rectangle, so refreshBand asks for nothing on its
    // account.
    if (b.color.alpha() == 0 || b.width <= 0) return {};
    // The shear turns about the middle row, so half the height sets the lean. With skew 0.2,
    // height 100, x 50 and width 30 the lean is 10: the band spans 40 to 90, and 39 to 91 with the
    // edge pixels.
    const double lean = std::abs(b.skew) * size.height() / 2.0;
    const QRectF r(b.x - lean, 0, b.width + 2 * lean, size.height());
    return r.toAlignedRect().adjusted(-1, 0, 1, 0) & QRect(QPoint(0, 0), size);
}

// Whether the band, within the rows of `painted`, comes into a rounded corner:
// those sit in the first and last `corner` rows, at either end of them.
bool reachesCorner(const decor::BandPainter& b, const QSizeF& size, double corner, const QRectF& painted) {
    if (corner <= 0) return false;
    const double h = size.height(), mid = h / 2;
    // Only rows that are both painted and inside the box matter; a partial repaint in the middle
    // of a tall child touches no corner.
    const double top = std::max(0.0, painted.top()), bottom = std::min(h, painted.bottom());
    // The band's left and right edges over rows y0..y1 (the painter's shear moves them by skew * (y - mid)), and a pixel of edge.
    auto reaches = [&](double y0, double y1) {
        // None of this corner strip is among the painted rows.
        if (y1 < y0) return false;
        // The shift is linear in y, so its extremes lie at the two end rows and no row between
        // needs a test.
        const double a = b.skew * (y0 - mid), c = b.skew * (y1 - mid);
        const double left = b.x + std::min(a, c) - 1, right = b.x + b.width + std::max(a, c) + 1;
        return left < corner || right > size.width() - corner;
    };
    // The strips are tested apart because the shear puts the band at different places in them. In
    // a 200 by 100 box with corner 12, a band at x 20, width 30 and skew 0.2 has its left edge at
    // 9 in the top strip, which reaches the corner, but at 26.6 in the bottom one, which does not.
    return reaches(top, std::min(bottom, corner)) || reaches(std::max(top, h - corner), bottom);
}

// A band moved: only where it was and where it is now is painted again.
void refreshBand(decor::PaintLayer* over, const decor::BandPainter& before, const decor::BandPainter& after) {
    if (!over) return;
    // The old place must be included, or the band would leave a trail.
    const QRegion dirty = QRegion(bandArea(before, over->size())) | bandArea(after, over->size());
    if (!dirty.isEmpty()) over->update(dirty);
}

// Room to reserve around the child: the growth, three standard deviations of the blur, past which
// a Gaussian has practically faded out, and two spare pixels. Callers pass the largest values of
// the whole cycle, since the room is set once and not per frame.
int bleedFor(double growth, double blur) { return int(std::ceil(growth + 3.0 * decor::sigmaOfRadius(blur))) + 2; }

} // namespace

// Up and down again, each half eased by itself, so t = 0.25 gives 0.5. Both ends are 0, which
// hides the seam between rounds.
double decor::pulse(double t) { return anim::keyframes(Track{{0, 0}, {0.5, 1}, {1, 0}}, t); }

// ---- Sheen ------------------------------------------------------------------

Sheen::Sheen(QWidget* child, Opts o, QWidget* parent) : DecorBox(child, parent), o_(o) {
    onMotionRules(this, [this] { rebuild(); });
    rebuild();
}

// Waits left of the box until start, crosses until 0.88, then waits on the right. Width 200 and
// band 40 give a run from -64 to 280, where 7 * band wins over 240; width 300 ends at 340. Start
// has to lie below 0.88 to keep the keys in order.
double Sheen::bandX(double t, double width, double band, double start) {
    const double e = std::max(width + band, 7 * band);
    return anim::keyframes(Track{{0, -1.6 * band}, {start, -1.6 * band}, {0.88, e}, {1, e}}, t);
}

// Can be called at any time: it brings the loop and the layer in line with the current options and
// motion rules.
void Sheen::rebuild() {
    const bool bare = !o_.enabled || frozen(this);
    if (bare) {
        // The loop goes before the layers because its frames repaint them.
        delete loop_;
        loop_ = nullptr;
        clearLayers();
        return;
    }
    // A loop already running is left alone, so a rule change that alters nothing does not throw
    // the band back to its start.
    if (loop_) return;
    setOver([this](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        // Clipping to a path costs several times the band itself: it is needed
        // only while the band reaches a rounded corner (elsewhere the shape is
        // the box, which the band never leaves), and then within the rows being
        // painted: over a tall child the path must not widen the clip to the whole box.
        const double corner = std::min(o_.radius, std::min(size.width(), size.height()) / 2);
        // A painter without a clip is taken to paint the whole box. The test uses the radius
        // capped at half the shorter side, so a radius of 999 on a 120 by 30 pill counts as 15.
        // IntersectClip keeps the clip already set for the repaint.
        if (reachesCorner(band_, size, corner, p.hasClipping() ? p.clipBoundingRect() : QRectF(QPointF(0, 0), size)))
            p.setClipPath(decor::roundedShape(QRectF(QPointF(0, 0), size), o_.radius), Qt::IntersectClip);
        band_.paint(p, size);
    });
    loop_ = new anim::Loop(this, o_.period, [this](double t) { frame(t); });
}

void Sheen::frame(double t) {
    const decor::BandPainter next{bandX(t, width(), o_.bandWidth, o_.start), o_.bandWidth, kSkew, white(o_.alpha)};
    // While the band waits at either end the values repeat, and those frames cost no repaint.
    if (next == band_) return;
    refreshBand(over(), band_, next);
    band_ = next;
}

// The path depends on the width, so the band is placed anew at once; a loop at rest might deliver
// no frame to do it.
void Sheen::resizeEvent(QResizeEvent*) {
    if (loop_) frame(loop_->t());
}

// ---- RunHighlight -----------------------------------------------------------------

RunHighlight::RunHighlight(QWidget* child, double radius, QWidget* parent) : DecorBox(child, parent), radius_(radius) {
    onMotionRules(this, [this] { rebuild(); });
    rebuild();
}

// The band is 0.3 * w wide, so it starts just outside the left edge and has just left on the right
// at 0.6. For w = 200 it runs from -60 to 200, then waits for the rest of the round.
double RunHighlight::bandX(double t, double w) { return anim::keyframes(Track{{0, -0.3 * w}, {0.6, w}, {1, w}}, t); }

// Rises to 0.45 by t = 0.15 and is back at 0 at 0.6, the moment bandX reaches the right edge; the
// jump back to the left happens unseen.
double RunHighlight::bandAlpha(double t) {
    return 0.45 * anim::keyframes(Track{{0, 0}, {0.15, 1}, {0.6, 0}, {1, 0}}, t);
}

// Follows the same steps as Sheen::rebuild, but has no enabled option and always clips to the
// rounded shape.
void RunHighlight::rebuild() {
    if (frozen(this)) {
        delete loop_;
        loop_ = nullptr;
        clearLayers();
        return;
    }
    if (loop_) return;
    setOver([this](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(decor::roundedShape(QRectF(QPointF(0, 0), size), radius_), Qt::IntersectClip);
        band_.paint(p, size);
    });
    loop_ = new anim::Loop(this, 3600ms, [this](double t) { frame(t); });
}

void RunHighlight::frame(double t) {
    const double w = width();
    const decor::BandPainter next{bandX(t, w), 0.3 * w, 0, white(bandAlpha(t))};
    if (next == band_) return;
    refreshBand(over(), band_, next);
    band_ = next;
}

void RunHighlight::resizeEvent(QResizeEvent*) {
    if (loop_) frame(loop_->t());
}

// ---- PingRing -----------------------------------------------------------------------

PingRing::PingRing(QWidget* child, Opts o, QWidget* parent) : DecorBox(child, parent), o_(std::move(o)) {
    onMotionRules(this, [this] { rebuild(); });
    rebuild();
}

// Any tone other than "ok" and "bad" gets the blue, unknown names included.
QColor PingRing::toneColor(const QString& tone) {
    if (tone == QLatin1String("ok")) return QColor(0xFF3DDC74);
    if (tone == QLatin1String("bad")) return QColor(0xFFFF6B5A);
    return QColor(0xFF3D6BFF);
}

double PingRing::toneAlpha(const QString& tone) { return tone == QLatin1String("accent") ? 0.5 : 0.45; }

// The ring is fully grown at t = 0.7 and holds until the round ends. alphaAt uses the same easing
// over the same span, so the ring is fully transparent by then and its jump back to zero growth
// cannot be seen.
double PingRing::growthAt(double t, double spread) {
    return spread * Curve::easeOut()(std::clamp(t / 0.7, 0.0, 1.0));
}

double PingRing::alphaAt(double t, double a) { return a * (1.0 - Curve::easeOut()(std::clamp(t / 0.7, 0.0, 1.0))); }

void PingRing::setActive(bool on) {
    if (on == o_.active) return;
    o_.active = on;
    rebuild();
}

void PingRing::rebuild() {
    const bool bare = !o_.active || anim::reduceMotion(this);
    // Lite mode alone stills the loop (which keeps its place); only the
    // active flag and the platform's request add or drop the ring.
    if (bare == !loop_) return;
    if (bare) {
        delete loop_;
        loop_ = nullptr;
        clearLayers();
        return;
    }
    // Around the child's drawn body: its shadow's room is not part of it.
    setBehind(bleedFor(o_.spread, 0), [this](QPainter& p, const QSizeF& size) {
        // Read on every paint, so the ring follows the child if its margins change.
        const QMargins m = decor::bodyMargins(child());
        p.translate(m.left(), m.top());
        ring_.paint(p, QSizeF(size.width() - m.left() - m.right(), size.height() - m.top() - m.bottom()));
    });
    loop_ = new anim::Loop(this, o_.period, [this](double t) { frame(t); });
}

void PingRing::frame(double t) {
    // An explicit colour or alpha wins over the tone's, each independently of the other.
    const QColor c = o_.color.value_or(toneColor(o_.tone));
    const double a = o_.alpha.value_or(toneAlpha(o_.tone));
    const decor::RingPainter next{growthAt(t, o_.spread), theme::withOpacity(c, alphaAt(t, a)), o_.radius, 0};
    if (next == ring_) return;
    ring_ = next;
    refreshBehind();
}

// ---- Breath ---------------------------------------------------------------------------

Breath::Breath(QWidget* child, Opts o, QWidget* parent) : DecorBox(child, parent), o_(o) { rebuild(); }

// Repeated calls with the same value must stop here, because rebuild starts the loop over.
void Breath::setActive(bool on) {
    if (on == o_.active) return;
    o_.active = on;
    rebuild();
}

// Builds the loop anew every time, since both its enabled flag and its rest position depend on the
// active flag. No motion rules are watched here: the Loop applies them itself.
void Breath::rebuild() {
    delete loop_;
    loop_ = nullptr;
    // An inactive field keeps its layer and a disabled loop, whose colours frame makes
    // transparent; anything else drops its layers.
    if (!o_.active && !o_.field) {
        clearLayers();
        return;
    }
    if (o_.field) {
        // Room for the larger of the two rings: the outer one grows to 4 + 2 = 6 without blur, the
        // glow has blur 18 without growth.
        setBehind(std::max(bleedFor(6, 0), bleedFor(0, 18)), [this](QPainter& p, const QSizeF& size) {
            outer_.paint(p, size);
            glow_.paint(p, size);
        });
    } else {
        // The glow's peak sets the room: growth 1 and blur 8 + 12 = 20.
        setBehind(bleedFor(1, 20), [this](QPainter& p, const QSizeF& size) { glow_.paint(p, size); });
        setOver([this](QPainter& p, const QSizeF& size) { outline_.paint(p, size); });
    }
    // Active and still (lite mode): the full glow, held.
    loop_ = new anim::Loop(this, o_.period, [this](double t) { frame(t); }, o_.active, o_.active ? 0.5 : 0.0);
}

void Breath::frame(double t) {
    k_ = decor::pulse(t);
    const double k = k_;
    if (o_.field) {
        // The colour is taken from the theme on each frame rather than stored.
        const QColor soft = tk(this).accentSoft;
        const decor::RingPainter outer{4 + 2 * k, o_.active ? soft : theme::withOpacity(soft, 0), o_.radius, 0};
        const decor::RingPainter glow{0, theme::withOpacity(QColor(0xFF1546E8), o_.active ? 0.35 * k : 0), o_.radius, 18};
        // Both rings share the layer behind the child, so one repaint serves both and is skipped
        // only if neither changed.
        if (outer == outer_ && glow == glow_) return;
        outer_ = outer;
        glow_ = glow;
        refreshBehind();
        return;
    }
    // Over a breath the glow goes from alpha 0.15 and blur 8 to alpha 0.42 and blur 20, while the
    // outline goes from alpha 0.35 to 0.6. They lie on separate layers, so each is compared and
    // refreshed by itself.
    const decor::RingPainter glow{1, theme::withOpacity(QColor(0xFF1546E8), 0.15 + 0.27 * k), o_.radius, 8 + 12 * k};
    const decor::OutlinePainter line{o_.radius, theme::withOpacity(QColor(0xFF6E95FF), 0.35 + 0.25 * k)};
    if (!(glow == glow_)) {
        glow_ = glow;
        refreshBehind();
    }
    if (!(line == outline_)) {
        outline_ = line;
        refreshOver();
    }
}

// ---- PulseDot ---------------------------------------------------------------------------

PulseDot::PulseDot(std::optional<QColor> color, double size, std::chrono::milliseconds period, QWidget* parent)
    : QWidget(parent), color_(color), size_(size) {
    // The size is rounded up to whole pixels so that a fractional dot is not cut off.
    setFixedSize(sizeHint());
    loop_ = new anim::Loop(this, period, [this](double t) {
        const double k = decor::pulse(t);
        if (k == k_) return;
        k_ = k;
        update();
    });
}

QSize PulseDot::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void PulseDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(dotOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(color_.value_or(tk(this).ok));
    // Centred in the widget rather than in size_: a dot of 7.5 sits in an 8 pixel widget with its
    // centre at 4.
    const double r = size_ * dotScale() / 2;
    p.drawEllipse(QPointF(width() / 2.0, height() / 2.0), r, r);
}

// ---- transform loops ------------------------------------------------------------------------

namespace {
// Fills in what the transform loops share; the caller then adds the one track it moves.
KfSpec loopSpec(const char* name, std::chrono::milliseconds period, Curve curve = Curve::easeInOut(),
                QPointF origin = {0, 0}) {
    KfSpec s;
    s.name = QString::fromLatin1(name);
    s.period = period;
    s.curve = curve;
    s.origin = origin;
    return s;
}
} // namespace

KfSpec Blink::specFor(std::chrono::milliseconds period, double low) { return Kfs::opacityPulse("blink", period, low); }

Blink::Blink(QWidget* child, std::chrono::milliseconds period, double low, QWidget* parent)
    : Kf(specFor(period, low), child, {}, parent) {}

// Built on first use and shared by every Swing, as nothing in it varies.
const KfSpec& Swing::spec() {
    static const KfSpec s = [] {
        auto k = loopSpec("swing", 5s, Curve::easeInOut(), {0, -0.8});
        // Still for the first 4.2 of 5 seconds, then swings of shrinking size, 14, -11, 7 and -3
        // degrees, back to 0. Equal first and last values keep the repeat smooth, here and in the
        // tracks below.
        k.rotate = Track{{0, 0}, {0.84, 0}, {0.87, 14}, {0.9, -11}, {0.93, 7}, {0.96, -3}, {1, 0}};
        return k;
    }();
    return s;
}

Swing::Swing(QWidget* icon, QWidget* parent) : Kf(spec(), icon, {}, parent) {}

KfSpec Float::specFor(double amplitude) {
    auto k = loopSpec("float", 4s);
    // Negative because y grows downwards: the child rises by the amplitude and sinks back. The
    // amplitude varies, so the spec is made per call and not kept in a static.
    k.ty = Track{{0, 0}, {0.5, -amplitude}, {1, 0}};
    return k;
}

Float::Float(QWidget* child, double amplitude, QWidget* parent) : Kf(specFor(amplitude), child, {}, parent) {}

const KfSpec& Pop::spec() {
    static const KfSpec s = [] {
        auto k = loopSpec("pop", 3s);
        // Rests until 0.7, swells to 1.06, dips just under full size and settles.
        k.scale = Track{{0, 1}, {0.7, 1}, {0.76, 1.06}, {0.82, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

Pop::Pop(QWidget* child, std::chrono::milliseconds period, QWidget* parent)
    : Kf(spec(), child, KfOptions{period}, parent) {}

const KfSpec& Nudge::spec() {
    static const KfSpec s = [] {
        auto k = loopSpec("nudge", 4s);
        // Moves 3 to the right and back between 0.7 and 0.86 of the round, then rests.
        k.tx = Track{{0, 0}, {0.7, 0}, {0.78, 3}, {0.86, 0}, {1, 0}};
        return k;
    }();
    return s;
}

Nudge::Nudge(QWidget* icon, QWidget* parent) : Kf(spec(), icon, {}, parent) {}

const KfSpec& Spin::spec() {
    static const KfSpec s = [] {
        // Linear, since easing would slow the turn at every join; 360 degrees looks the same as 0,
        // so the jump back does not show.
        auto k = loopSpec("spin", 1s, Curve::linear());
        k.rotate = Track{{0, 0}, {1, 360}};
        return k;
    }();
    return s;
}

Spin::Spin(QWidget* child, std::chrono::milliseconds period, QWidget* parent)
    : Kf(spec(), child, KfOptions{period}, parent) {}

// ---- FillReveal ---------------------------------------------------------------------------------

FillReveal::FillReveal(QWidget* child, std::chrono::milliseconds period, QWidget* parent) : QWidget(parent) {
    decor::hostChild(this, child);
    // The effect has to exist before the loop, whose callback uses it unchecked. The widget takes
    // ownership of it in the next call.
    clip_ = new decor::FracClipEffect(this);
    setGraphicsEffect(clip_);
    loop_ = new anim::Loop(this, period, [this](double t) { clip_->setFraction(fractionAt(t)); });
}

// Full until 0.62, emptied by 0.66, refilled by 0.88, then held. The rest position t = 0 gives 1,
// so a stopped loop shows the child whole.
double FillReveal::fractionAt(double t) {
    return anim::keyframes(Track{{0, 1}, {0.62, 1}, {0.66, 0}, {0.88, 1}, {1, 1}}, t, kSnap);
}

double FillReveal::fraction() const { return clip_->fraction(); }

// ---- DrawPath -------------------------------------------------------------------------------------

DrawPath::DrawPath(decor::PathFn path, QSizeF size, QColor color, double stroke, QWidget* parent)
    : QWidget(parent), size_(size), painter_{std::move(path), 1, color, stroke} {
    setFixedSize(size.toSize());
    // Under the request a still, finished drawing replaces the loop.
    if (anim::reduceMotion(this)) return;
    // The drawing starts at progress 1, so it is complete before the first frame and stays so
    // without a loop.
    loop_ = new anim::Loop(this, 6s, [this](double t) {
        const double p = progressAt(t);
        if (p == painter_.progress) return;
        painter_.progress = p;
        update();
    });
}

DrawPath* DrawPath::check(QSizeF size, QColor color, double stroke, QWidget* parent) {
    return new DrawPath(decor::checkPath, size, color, stroke, parent);
}

// In the 6 second round the finished path stands for 3.3 s, is taken back by 3.48 s and drawn
// again by 4.68 s. At rest it is complete.
double DrawPath::progressAt(double t) {
    return anim::keyframes(Track{{0, 1}, {0.55, 1}, {0.58, 0}, {0.78, 1}, {1, 1}}, t);
}

void DrawPath::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size_);
}

// ---- Caret ------------------------------------------------------------------------------------------

Caret::Caret(double height, double width, QColor color, QWidget* parent)
    : QWidget(parent), h_(height), w_(width), color_(color) {
    setFixedSize(sizeHint());
    loop_ = new anim::Loop(this, 1s, [this](double t) {
        // Half a second on, half a second off. The rest position 0 falls in the visible half, so a
        // stilled caret stays on; in each round only two frames cause a repaint.
        const bool v = t < 0.5;
        if (v == visible_) return;
        visible_ = v;
        update();
    });
}

QSize Caret::sizeHint() const { return QSize(int(std::ceil(w_)), int(std::ceil(h_))); }

void Caret::paintEvent(QPaintEvent*) {
    if (!visible_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(0, 0, w_, h_), 1, 1);
}

// ---- FocusBreath ----------------------------------------------------------------------------------------

FocusBreath::FocusBreath(QWidget* field, QWidget* parent)
    : Breath(field, Opts{16, false, true, 2800ms}, parent), field_(field) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The new focus widget is null when focus leaves the application. Focus on a descendant
        // counts as inside, and setActive ignores repeats, so moving between parts of the field
        // does not restart the breath.
        const bool inside = now && field_ && (now == field_ || field_->isAncestorOf(now));
        setActive(inside);
    });
}

// ---- Shimmer ----------------------------------------------------------------------------------------------

double ShimmerTimer::value() const { return loop_ ? loop_->t() : 0.5; }
bool ShimmerTimer::active() const { return loop_ && loop_->running(); }

// One loop serves everything inside: of() finds the timer, changed carries the position of each
// frame, and value() answers at any time, with 0.5 if there is no loop.
Shimmer::Shimmer(QWidget* child, QWidget* parent) : QWidget(parent), timer_(new ShimmerTimer) {
    timer_->setParent(this);
    decor::hostChild(this, child);
    // At rest the highlight stands still in the middle.
    timer_->loop_ = new anim::Loop(this, 1400ms, [this](double t) { emit timer_->changed(t); }, true, 0.5);
}

// The search begins with the widget itself and stops at the nearest Shimmer, so an inner one wins
// over an outer one. The result is null outside any Shimmer.
ShimmerTimer* Shimmer::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* s = qobject_cast<const Shimmer*>(p)) return s->timer();
    return nullptr;
}

// ---- EntranceFade -------------------------------------------------------------------------------------------

EntranceFade::EntranceFade(QWidget* child, double dx, double dy, double delay, QWidget* parent)
    : QWidget(parent), dx_(dx), dy_(dy), delay_(std::clamp(delay, 0.0, 0.999)) {
    decor::hostChild(this, child);
    run_ = new decor::OneShot(320ms, [this](double v) { show_(v); }, this);
    // Until it is shown it waits at its start: transparent and moved.
    if (!anim::reduceMotion(this)) show_(0);
}

// The first part of the run, up to delay, stays at 0 and the rest is stretched over the full
// curve: with delay 0.5, v = 0.75 is the curve's midpoint input. Delay must be below 1 because of
// the division; the constructor caps it at 0.999.
double EntranceFade::easedAt(double v, double delay) {
    return kSnap(std::clamp((v - delay) / (1.0 - delay), 0.0, 1.0));
}

KfEffect* EntranceFade::effect() const { return qobject_cast<KfEffect*>(graphicsEffect()); }

void EntranceFade::showEvent(QShowEvent*) {
    // Plays on the first show only; hiding and showing the widget again leaves it in place.
    if (played_) return;
    played_ = true;
    if (anim::reduceMotion(this)) show_(1);
    else run_->start();
}

void EntranceFade::show_(double v) {
    e_ = easedAt(v, delay_);
    // Once arrived, the effect is removed, so the widget paints directly from then on.
    if (e_ >= 1.0) {
        if (graphicsEffect()) setGraphicsEffect(nullptr);
        return;
    }
    auto* e = effect();
    if (!e) {
        e = new KfEffect(this);
        setGraphicsEffect(e);
    }
    // The offset shrinks as the opacity grows: with dy 8 and e_ 0.5 the child is half visible and
    // 4 pixels from its place.
    e->set(KfLayers{true, false, true}, QTransform::fromTranslate(dx_ * (1 - e_), dy_ * (1 - e_)), 0, e_);
}

// ---- CountUp ----------------------------------------------------------------------------------------------------

CountUp::CountUp(double value, DsTextStyle style, Format format, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), format_(std::move(format)), target_(value) {
    run_ = new decor::OneShot(900ms, [this](double p) {
        // Read from the members on every step, so from_ and target_ must be set before a run
        // starts. From 100 to 200, an eased 0.8 shows 180.
        shown_ = from_ + (target_ - from_) * kSnap(p);
        update();
    }, this);
    if (anim::reduceMotion(this)) shown_ = target_;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CountUp::runTo(double from) {
    from_ = from;
    run_->start();
}

void CountUp::showEvent(QShowEvent*) {
    if (started_) return;
    started_ = true;
    if (anim::reduceMotion(this)) {
        shown_ = target_;
        update();
    } else {
        runTo(0);
    }
}

// Before the first show only the target is stored, and showEvent counts to it from 0. Later
// changes count from the number on screen, even in mid-run, so it does not jump.
void CountUp::setValue(double v) {
    if (v == target_) return;
    target_ = v;
    if (anim::reduceMotion(this)) {
        // Stopped first, or a run still going would overwrite the final number.
        run_->stop();
        shown_ = v;
        update();
        return;
    }
    if (started_) runTo(shown_);
}

QSize CountUp::sizeHint() const {
    const QFontMetricsF fm(style_.font);
    // Rounded up with a pixel to spare, so that at this width paintEvent has room for the text
    // without eliding it.
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 1, int(std::ceil(fm.height())));
}

void CountUp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(style_.font);
    p.setPen(style_.colorOr(palette().color(QPalette::WindowText)));
    const QFontMetricsF fm(style_.font);
    const QString s = fm.elidedText(text(), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
}

// ---- CountUpText ---------------------------------------------------------------------------------------------

namespace {
} // namespace

// The text does not count: it is a plain label that fades in while moving 8 pixels, without delay.
CountUpText::CountUpText(const QString& text, const DsTextStyle& style, QWidget* parent)
    : EntranceFade(ds::plainLabel(text, style), 0, 8, 0, parent) {}

// ---- PopOnChange ------------------------------------------------------------------------------------------------

PopOnChange::PopOnChange(QVariant value, QWidget* child, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), child_(decor::hostChild(this, child)) {
    run_ = new decor::OneShot(360ms, [this](double v) { show_(v); }, this);
}

// Over 360 ms the scale peaks at 144 ms, dips at 270 ms and ends at 1, where the child looks as it
// did before.
double PopOnChange::scaleAt(double v) { return anim::keyframes(Track{{0, 1}, {0.4, 1.06}, {0.75, 0.99}, {1, 1}}, v); }

void PopOnChange::setValue(const QVariant& v) {
    if (v == value_) return;
    // Stored even when motion is disabled, so a later call is compared with the latest value. The
    // child itself is not changed here.
    value_ = v;
    if (!anim::reduceMotion(this)) run_->start();
}

void PopOnChange::show_(double v) { showScale(this, scaleAt(v)); }

// ---- ColorTween -----------------------------------------------------------------------------------------------------

ColorTween::ColorTween(std::chrono::milliseconds duration, Colors start, Apply apply, QWidget* host)
    : QObject(host), host_(host), apply_(std::move(apply)), from_(start), to_(start), shown_(std::move(start)) {
    run_ = new decor::OneShot(duration, [this](double v) { show_(v); }, this);
    // Applied at once, so the host has its colours before any change is asked for.
    if (apply_) apply_(shown_);
}

// The result has as many colours as b. An entry that is missing or invalid in a has nothing to
// blend from and takes the target colour straight away.
ColorTween::Colors ColorTween::mix(const Colors& a, const Colors& b, double v) {
    Colors out;
    out.reserve(b.size());
    for (int i = 0; i < b.size(); ++i) {
        // Blending is done channel by channel, so both colours are brought to RGB first.
        const QColor to = b.at(i).toRgb();
        const QColor from = i < a.size() && a.at(i).isValid() ? a.at(i).toRgb() : to;
        // An invalid target is passed on as it is; mixing its channels would turn it into a real
        // colour.
        if (!to.isValid()) {
            out.push_back(to);
            continue;
        }
        // Rounds to the nearest step: from 10 to 20 at 0.25 is 12.5, which gives 13.
        auto ch = [v](int x, int y) { return int(std::lround(x + (y - x) * v)); };
        out.push_back(QColor(ch(from.red(), to.red()), ch(from.green(), to.green()), ch(from.blue(), to.blue()),
                             ch(from.alpha(), to.alpha())));
    }
    return out;
}

void ColorTween::setTarget(const Colors& to) {
    if (to == to_) return;
    // Starts from the colours on show, so a new target during a run bends the change instead of
    // jumping. It must be set before the run begins, as show_ mixes from it.
    from_ = shown_;
    to_ = to;
    // Lite mode counts here as well: the new colours appear in one step.
    if (frozen(host_)) {
        run_->set(1);
        return;
    }
    run_->start();
}

void ColorTween::jumpTo(const Colors& to) {
    // With both ends equal, no later step can bring back the old colours.
    from_ = to_ = to;
    run_->set(1);
}

void ColorTween::show_(double v) {
    // The end hands out the target itself, not a rounded RGB mix of it.
    shown_ = v >= 1 ? to_ : mix(from_, to_, v);
    if (apply_) apply_(shown_);
}

// ---- Pressable ------------------------------------------------------------------------------------------------------

Pressable::Pressable(QWidget* child, bool enabled, double pressedScale, QWidget* parent)
    : QWidget(parent), enabled_(enabled), pressed_(pressedScale) {
    decor::hostChild(this, child);
    run_ = new decor::OneShot(180ms, [this](double v) { show_(v); }, this);
    // When disabled, or without a child, nothing is watched and the scale stays as it is.
    if (enabled_ && child) watch(child);
}

// Mouse events go to the innermost widget under the pointer, so a filter on the child alone would
// miss presses its descendants accept. The whole tree is walked.
void Pressable::watch(QObject* o) {
    o->installEventFilter(this);
    for (QObject* c : o->children())
        if (c->isWidgetType()) watch(c);
}

bool Pressable::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a double click; without it that press would
    // show nothing.
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin: setDown(true); break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: setDown(false); break;
    // Widgets added later are watched too, with whatever children they already have.
    case QEvent::ChildAdded: {
        auto* ce = static_cast<QChildEvent*>(e);
        if (ce->child()->isWidgetType()) watch(ce->child());
        break;
    }
    default: break;
    }
    return false;  // the child's own handling goes on
}

void Pressable::setDown(bool d) {
    // A press that a widget ignores travels on to its parent, which is watched as well, so the
    // same press can arrive several times. Only the first one starts a run.
    if (d == down_) return;
    down_ = d;
    // Starts from the present scale, so a quick release turns back from wherever the press had got
    // to. down_ is set beforehand because show_ takes its target from it.
    from_ = scale_;
    if (anim::reduceMotion(this)) {
        run_->set(1);
        return;
    }
    run_->start();
}

void Pressable::show_(double v) {
    const double target = down_ ? pressed_ : 1.0;
    scale_ = from_ + (target - from_) * kSnap(v);
    showScale(this, scale_);
}
