/*
 * Samples animated shadow layers over time and paints them behind or over a widget. On each loop
 * tick GlowPulse::frame takes the spec's layers at t, stops if nothing changed, and otherwise
 * gives the list to its painters and asks for a repaint. ShadowPainter then draws each entry as a
 * hard ring or as a blurred picture, using the shared picture store when it may. The other loops
 * feed text shadows or redraw a hand-painted halo. Most named specs at the end are function-local
 * statics, so one can be built from another whatever the order of use.
 */
#include "ui/anim/glow.h"

#include "ui/theme.h"

#include <QHash>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

// ---- spec -----------------------------------------------------------------------

GlowSpec GlowSpec::ping(const QString& name, ms period, const QColor& color, double alpha, double spread, double from) {
    ShadowKf l;
    l.color = color;
    // The last two keyframes are equal, so the ring rests unseen for the final 30 % of the period:
    // 840 ms of 2800.
    l.alpha = Track{{0, alpha}, {0.7, 0}, {1, 0}};
    // A blur of 0 and no offset send this layer down the painter's hard-ring path.
    l.blur = Track{{0, 0}};
    l.spread = Track{{0, from}, {0.7, spread}, {1, spread}};
    return GlowSpec{name, period, Curve::easeOut(), {l}};
}

ShadowKf GlowSpec::breathe(const QColor& color, double a, double b, BreatheOpts o) {
    ShadowKf l;
    l.color = color;
    // The first and last keyframes match in all three tracks, so the loop wraps without a jump.
    l.alpha = Track{{0, a}, {0.5, b}, {1, a}};
    l.blur = Track{{0, o.b0}, {0.5, o.b1}, {1, o.b0}};
    l.spread = Track{{0, o.s0}, {0.5, o.s1}, {1, o.s0}};
    l.inset = o.inset;
    return l;
}

// Name, curve and layers stay as they are; only the period differs.
GlowSpec GlowSpec::copyWith(ms p) const { return GlowSpec{name, p, curve, layers}; }

QVector<GlowSpec::Sh> GlowSpec::at(double t) const {
    QVector<Sh> out;
    out.reserve(layers.size());
    for (const ShadowKf& l : layers) {
        Sh s;
        // The clamp keeps the opacity valid even where a curve overshoots its keyframes.
        s.color = theme::withOpacity(l.color, std::clamp(anim::keyframes(l.alpha, t, curve), 0.0, 1.0));
        s.blur = anim::keyframes(l.blur, t, curve);
        s.spread = anim::keyframes(l.spread, t, curve);
        s.inset = l.inset;
        s.offset = l.offset;
        out.push_back(s);
    }
    return out;
}

bool GlowSpec::hasOuter() const {
    return std::any_of(layers.begin(), layers.end(), [](const ShadowKf& l) { return !l.inset; });
}

bool GlowSpec::hasInset() const {
    return std::any_of(layers.begin(), layers.end(), [](const ShadowKf& l) { return l.inset; });
}

// Finds the largest reach of any outer layer over the whole period, so the room kept for painting
// need not change while the glow plays. For aDue the layers reach 1 and 1.5 * 12 = 18, which gives
// 20 with the two spare pixels.
int GlowSpec::bleed() const {
    double reach = 0;
    auto maxOf = [](const Track& tr) {
        // Starting from 0 makes a negative spread or an empty track count as no reach. Only
        // keyframe values are read, which relies on a curve that stays between them, as easeOut
        // and easeInOut do.
        double m = 0;
        for (const auto& k : tr) m = std::max(m, k.v);
        return m;
    };
    for (const ShadowKf& l : layers) {
        // Inset layers are cut to the inside of the box and need no room around it.
        if (l.inset) continue;
        // A gaussian of sigma blur / 2 fades out within 3 sigma.
        const double r = maxOf(l.spread) + 1.5 * maxOf(l.blur) + std::max(std::abs(l.offset.x()), std::abs(l.offset.y()));
        reach = std::max(reach, r);
    }
    return int(std::ceil(reach)) + 2;
}

size_t qHash(const GlowSpec::Sh& s, size_t seed) {
    // The colour goes in as rgba(), the same form operator== compares.
    return qHashMulti(seed, s.color.rgba(), s.blur, s.spread, s.inset, s.offset.x(), s.offset.y());
}

// ---- masks ----------------------------------------------------------------------

namespace {

// The layer's blurred picture in its colour at full alpha: the painter's work
// without the cache (a sigma of 0 leaves the shape unblurred, for an offset hard shadow).
decor::Blurred shadowPicture(const QSizeF& size, double rad, const QPointF& offset, double spread, double sigma,
                             bool inset, QColor color) {
    const QRectF box(QPointF(0, 0), size);
    const QPainterPath shape = decor::roundedShape(box, rad);
    const double blur = 2 * sigma;
    if (!inset) {
        // Everything outside the shape, within e of it.
        const QPainterPath grown = decor::grownShape(box.translated(offset), rad, spread);
        // The area to work on: with sigma 10 and spread 4 it is 40 + 4 + 40 = 84 pixels on each
        // side. Four sigmas cover the fade, and the flat 40 leaves room for the offset, which is
        // not counted here.
        const double e = 2 * blur + spread + 40;
        // The cut removes the shape itself, so the shadow does not show through a translucent
        // child. refreshOutside relies on this when it leaves the body's inside out of a repaint.
        return decor::blurred(grown, color, sigma, box.adjusted(-e, -e, e, e), decor::Cut{&shape, false});
    }
    // Everything outside the shrunk shape, kept only inside the shape's edge.
    const double e = 2 * blur + 40;
    QPainterPath ring;
    // Even-odd filling turns the inner path into a hole whatever direction the two outlines run
    // in.
    ring.setFillRule(Qt::OddEvenFill);
    // The frame's outer edge is blurred too, so it must lie far from the box. With sigma 10 it
    // stands 80 pixels away and its fade of about 30 never reaches the box.
    ring.addRect(QRectF(QPointF(-e, -e), QPointF(size.width() + e, size.height() + e)));
    ring.addPath(decor::grownShape(box.translated(offset), rad, -spread));
    return decor::blurred(ring, color, sigma, box, decor::Cut{&shape, true});
}

// A hard ring: the grown (or shrunk) shape and the shape are nested, so the
// band between them is one even-odd fill.
QPainterPath hardRing(const QRectF& box, double rad, double spread, bool inset) {
    // An inset ring grows inwards: a spread of 3 shrinks the second shape by 3 instead of growing
    // it.
    const double by = inset ? -spread : spread;
    // No band: the shape against itself would leave its antialiased edge as a hairline.
    if (std::abs(by) < 1.0 / 64) return {};
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addPath(decor::roundedShape(box, rad));
    band.addPath(decor::grownShape(box, rad, by));
    return band;
}

} // namespace

// These three act on the store shared with the other decorations, so clear() drops their pictures
// as well.
qsizetype ShadowMasks::bytes() { return decor::kept::bytes(); }
int ShadowMasks::count() { return decor::kept::count(); }
void ShadowMasks::clear() { decor::kept::clear(); }

// ---- painter ----------------------------------------------------------------------

void ShadowPainter::paint(QPainter& p, const QSizeF& size) const {
    // The painter's origin must already be the top left corner of the body, as the callback made
    // in GlowPulse's constructor arranges.
    const QRectF box(QPointF(0, 0), size);
    if (box.isEmpty()) return;
    // Without a radius the ends become half circles: a 120 x 40 box gets 20. refreshOutside
    // repeats this rule, and the two must agree.
    const double rad = radius ? *radius : std::min(size.width(), size.height()) / 2.0;
    const QPainterPath shape = decor::roundedShape(box, rad);
    // Later entries are painted over earlier ones, so the order of a spec's layers matters where
    // they overlap.
    for (const GlowSpec::Sh& s : shadows) {
        // GlowPulse gives the same full list to both painters, and each picks its own kind here. A
        // layer faded to nothing is dropped before any picture is looked up or made.
        if (s.inset != inset || s.color.alpha() == 0) continue;
        // The blur's sigma is half the blur value.
        const double sigma = s.blur > 0 ? s.blur / 2.0 : 0.0;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // An offset shadow cannot be a band between two nested shapes, so even with sigma 0 it
        // goes through shadowPicture.
        if (sigma == 0 && s.offset.isNull()) {
            if (!cached || !decor::kept::onWholePixels(p)) {
                const QPainterPath band = hardRing(box, rad, s.spread, inset);
                // Here the colour carries the layer's alpha itself, while the kept pictures below
                // are opaque and get it when drawn.
                if (!band.isEmpty()) p.fillPath(band, s.color);
            } else {
                // Kept too: filling the band's many spans costs more than blitting its picture.
                // A sharp edge shows an eighth of a pixel, so the spread is kept as exact as the sizes.
                using namespace decor::kept;
                // The picture is made from the rounded spread, not the sampled one, so that a key
                // stands for the same picture whichever frame happened to make it.
                const double spread = double(sixtyFourths(s.spread)) / 64.0;
                // The leading 3 keeps sharp bands apart from blurred pictures, which use 2. The
                // colour is keyed without its alpha, so a fade reuses one picture.
                const decor::KeptKey key{3, sixtyFourths(size.width()), sixtyFourths(size.height()), sixtyFourths(rad),
                                         sixtyFourths(spread), 0, 0, 0, inset, s.color.rgb()};
                decor::kept::draw(p, key, s.color.alphaF(), [&] {
                    QColor opaque = s.color;
                    // The alpha is applied by draw(); leaving it in the picture as well would
                    // count it twice, turning 0.5 into 0.25.
                    opaque.setAlpha(255);
                    return decor::sharpPicture(hardRing(box, rad, spread, inset), opaque);
                });
            }
        } else if (!cached) {
            // Nothing is rounded on this path: the picture is worked out from the exact sample on
            // every paint.
            shadowPicture(size, rad, s.offset, s.spread, sigma, inset, s.color).draw(p);
        } else {
            using namespace decor::kept;
            // A blurred edge hides a coarser step than a sharp one. In eighths, a spread moving
            // from 0 to 4 needs at most 33 values.
            const double spread = eighthStep(s.spread);
            const decor::KeptKey key{2, sixtyFourths(size.width()), sixtyFourths(size.height()), sixtyFourths(rad),
                                     sixtyFourths(spread), sixtyFourths(s.offset.x()), sixtyFourths(s.offset.y()),
                                     sigmaStepOf(sigma), inset, s.color.rgb()};
            decor::kept::draw(p, key, s.color.alphaF(), [&] {
                QColor opaque = s.color;
                opaque.setAlpha(255);
                // Spread and sigma are the stepped values the key holds. Using the exact sample
                // would make the kept picture depend on which frame came first.
                return shadowPicture(size, rad, s.offset, spread, sigmaOfStep(key.sigmaStep), inset, opaque);
            });
        }
        p.restore();
    }
}

// ---- GlowPulse ----------------------------------------------------------------------

GlowPulse::GlowPulse(GlowSpec spec, QWidget* child, Opts o, QWidget* parent)
    : DecorBox(child, parent), spec_(std::move(spec)), o_(o), hasOuter_(spec_.hasOuter()), hasInset_(spec_.hasInset()) {
    // The radius is set once for both painters; frame() later replaces only their shadow lists.
    outer_.radius = inner_.radius = o_.radius;
    inner_.inset = true;
    auto onBody = [this](const ShadowPainter& painter) {
        // The callback keeps a reference to the member painter, so it sees each list that frame()
        // stores without being set again.
        return [this, &painter](QPainter& p, const QSizeF& s) {
            // The margins are asked for on every paint, so a child that changes them is followed.
            // A 100 pixel wide box with 8 on both sides is painted from 8, 84 wide.
            const QMargins m = bodyInset();
            p.save();
            p.translate(m.left(), m.top());
            painter.paint(p, QSizeF(s.width() - m.left() - m.right(), s.height() - m.top() - m.bottom()));
            p.restore();
        };
    };
    // Each callback is set only when the spec has layers of that kind, so a glow without inset
    // layers paints nothing over the child.
    if (hasOuter_) setBehind(spec_.bleed(), onBody(outer_));
    if (hasInset_) setOver(onBody(inner_));
    const auto period = o_.period.value_or(spec_.period);
    // The delay becomes a phase of the period actually played, so an overriding period changes its
    // share: 500 ms of 2000 gives 0.75, a quarter of a turn before the start.
    loop_ = new anim::Loop(this, period, [this](double t) { frame(t); }, o_.enabled, o_.restT,
                           anim_kf::kfPhase(period, o_.delay));
}

namespace {

// The outer layers paint only outside the body's shape (blurred ones are cut
// to it, hard ones are a band around it): a frame repaints the halo less the
// inside of the body, so the child over it is not painted again for nothing.
void refreshOutside(decor::Halo* halo, const QRect& box, const QMargins& inset, std::optional<double> radius) {
    // The drawn body in the box's coordinates, reached by taking off the margins.
    QRectF body = QRectF(box).adjusted(inset.left(), inset.top(), -inset.right(), -inset.bottom());
    const double r = radius ? *radius : std::min(body.width(), body.height()) / 2.0;
    // A rounded corner leaves its box's corner free by up to r (1 - 1/sqrt 2).
    const double in = std::max(0.0, r) * (1.0 - 1.0 / std::sqrt(2.0)) + 1.0;
    // toAlignedRect rounds outwards, so one more pixel is taken off each side to stay within the
    // body. For a 120 x 40 body with radius 20 the inset is about 6.86, the aligned rectangle runs
    // from 6 to 114 and 6 to 34, and 7 to 113 by 7 to 33 is left out of the repaint.
    const QRect inside = body.adjusted(in, in, -in, -in).toAlignedRect().adjusted(1, 1, -1, -1);
    QRegion dirty(halo->rect());
    // The halo extends past the box by its bleed, so box coordinates move by that much. A body too
    // small to have an inside leaves the whole halo to be repainted.
    if (inside.width() > 0 && inside.height() > 0) dirty -= inside.translated(halo->bleed(), halo->bleed());
    halo->update(dirty);
}

} // namespace

void GlowPulse::frame(double t) {
    QVector<GlowSpec::Sh> next = spec_.at(t);
    // Holds such as the last 30 % of a ping give equal samples and cost no repaint. Colours are
    // compared in their rgba() form, so an alpha change too small to show there does not count.
    if (next == sampled_) return;
    sampled_ = std::move(next);
    if (hasOuter_) {
        outer_.shadows = sampled_;
        // The partial repaint needs an attached halo; until there is one, the general refresh is
        // asked for.
        if (halo() && halo()->attached()) refreshOutside(halo(), rect(), bodyInset(), o_.radius);
        else refreshBehind();
    }
    if (hasInset_) {
        inner_.shadows = sampled_;
        refreshOver();
    }
}

QMargins GlowPulse::bodyInset() const {
    // All-zero margins count as none given, so the child's own margins are used then too.
    if (!o_.inset.isNull()) return o_.inset;
    return decor::bodyMargins(child());
}

// A spec in the options replaces the default one. The delay is fixed at 0, and margins and rest
// frame keep GlowPulse's defaults.
GlowWidget::GlowWidget(const GlowSpec& defaultSpec, QWidget* child, Opts o, QWidget* parent)
    : GlowPulse(o.spec.value_or(defaultSpec), child, GlowPulse::Opts{o.radius, o.period, 0ms, o.active}, parent) {}

// ---- TextGlow -------------------------------------------------------------------------

TextGlow::TextGlow(GlowSpec spec, Builder builder, std::optional<std::chrono::milliseconds> period, bool enabled,
                   QWidget* child, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), builder_(std::move(builder)) {
    decor::hostChild(this, child);
    loop_ = new anim::Loop(this, period.value_or(spec_.period), [this](double t) {
        auto next = shadowsOf(spec_.at(t));
        // built_ lets the first frame through even when its list is empty. a2Halo2 starts at alpha
        // 0, so its first list equals the initial shadows_, and without the flag the builder would
        // not hear of it.
        if (built_ && next == shadows_) return;
        built_ = true;
        shadows_ = std::move(next);
        if (builder_) builder_(shadows_);
    }, enabled);
}

// Spread and the inset flag have no place in a text shadow and are dropped. Invisible layers are
// left out, so the result can be shorter than the input, and a blur of 14 becomes a blurRadius of
// 7.
QVector<TextShadow> TextGlow::shadowsOf(const QVector<GlowSpec::Sh>& sampled) {
    QVector<TextShadow> out;
    for (const auto& s : sampled)
        if (s.color.alpha() > 0) out.push_back(TextShadow{s.color, s.offset, s.blur / 2.0});
    return out;
}

// ---- AFieldGlow -------------------------------------------------------------------------

AFieldGlow::AFieldGlow(QWidget* child, double radius, QColor color, QWidget* parent)
    : DecorBox(child, parent), radius_(radius), color_(color) {
    // The room follows from the numbers in shadows(): the ring's largest spread, 4 + 2, and three
    // sigmas of the blur radius 20. Change them together.
    setBehind(int(std::ceil(6 + 3 * decor::sigmaOfRadius(20))) + 2, [this](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), size);
        // The list is built from k_ at paint time, so the loop has only to store k_ and ask for a
        // repaint.
        for (const DsShadow& s : shadows())
            decor::fillBlurred(p, decor::grownShape(box.translated(s.offset), radius_, s.spread), s.color,
                               decor::sigmaOfRadius(s.blur));
    });
    loop_ = new anim::Loop(this, 3600ms, [this](double t) {
        const double k = anim::keyframes(Track{{0, 0}, {0.5, 1}, {1, 0}}, t);
        if (k == k_) return;
        k_ = k;
        refreshBehind();
    });
}

DsShadows AFieldGlow::shadows() const {
    DsShadows out;
    out.push_back(DsShadow{color_, {0, 0}, 0, 4 + 2 * k_});
    // At k = 0 the blurred layer is left out altogether; at 0.5 its opacity is 0.175.
    if (k_ > 0) out.push_back(DsShadow{theme::withOpacity(QColor(0xFF1546E8), 0.35 * k_), {0, 0}, 20, 0});
    return out;
}

// The spec is made from the child here, once, and stays as it is for the life of the widget.
FieldBreathG3::FieldBreathG3(QWidget* child, double radius, bool active, QWidget* parent)
    : GlowPulse(GlowsG3::aField(child), child, GlowPulse::Opts{radius, std::nullopt, 0ms, active}, parent) {}

// ---- NkGlowHalo ----------------------------------------------------------------------------

const KfSpec& NkGlowHalo::spec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("nkGlow");
        k.period = 3s;
        k.curve = Curve::easeInOut();
        k.scale = Track{{0, 0.92}, {0.5, 1.06}, {1, 0.92}};
        k.opacity = Track{{0, 0.45}, {0.5, 1}, {1, 0.45}};
        return k;
    }();
    return s;
}

NkGlowHalo::NkGlowHalo(QWidget* tile, QWidget* parent) : DecorBox(tile, parent) {
    // The 12 pixels must hold the 6 pixel margin and the growth of the scale. A 48 pixel tile
    // gives a box of 60, at most 63.6 when scaled, which reaches 7.8 beyond the tile.
    setBehind(12, [this](QPainter& p, const QSizeF& size) {
        const QRectF box = QRectF(QPointF(0, 0), size).adjusted(-6, -6, 6, 6);
        if (box.isEmpty() || frame_.opacity <= 0) return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(frame_.opacity);
        const QPointF c = box.center();
        // Moving the centre to the origin and back makes the scale work about the centre, not the
        // top left corner.
        p.translate(c);
        p.scale(frame_.scaleX, frame_.scaleY);
        p.translate(-c);
        QRadialGradient g(c, std::min(box.width(), box.height()) / 2);
        g.setColorAt(0, theme::withOpacity(QColor(0xFF3D6BFF), 0.4));
        g.setColorAt(0.7, theme::withOpacity(QColor(0xFF3D6BFF), 0));
        QPainterPath shape;
        shape.addRoundedRect(box, 18, 18);
        p.fillPath(shape, g);
    });
    loop_ = new anim::Loop(this, spec().period, [this](double t) {
        const KfFrame f = spec().at(t);
        // scaleY need not be compared: the spec has only the common scale track, so both axes
        // change alike.
        if (f.scaleX == frame_.scaleX && f.opacity == frame_.opacity) return;
        frame_ = f;
        refreshBehind();
    });
}

// ---- named glows -----------------------------------------------------------------------------

#define ZM_GLOW(holder, fn, ...)                        \
    const GlowSpec& holder::fn() {                      \
        static const GlowSpec s = __VA_ARGS__;          \
        return s;                                       \
    }

// #fn turns the function's name into the spec's name, so the two cannot drift apart. `from` keeps
// its default of 0, so the rings start at the edge.
#define ZM_PING(holder, fn, ms, rgb, alpha, spread) \
    ZM_GLOW(holder, fn, GlowSpec::ping(QStringLiteral(#fn), std::chrono::milliseconds(ms), QColor(rgb), alpha, spread))

// At t = 0 these have spread 0, for which hardRing gives no band, so a ping at rest shows nothing.
ZM_PING(Glows, aPing, 2800, 0xFF3D6BFF, 0.5, 10)
ZM_PING(Glows, aCall, 2800, 0xFFFFFFFF, 0.45, 10)
ZM_PING(Glows, aNew, 2400, 0xFF3D6BFF, 0.6, 7)
ZM_PING(Glows, aRecv, 2800, 0xFF3D6BFF, 0.5, 9)
ZM_PING(Glows, aApply, 3200, 0xFF3D6BFF, 0.4, 8)
ZM_PING(Glows, a2Ping, 2600, 0xFF3D6BFF, 0.5, 12)
ZM_PING(Glows, a2PingOk, 2800, 0xFF3DDC74, 0.45, 14)
ZM_PING(Glows, a2PingBad, 2600, 0xFFFF6B5A, 0.45, 10)
ZM_PING(Glows, axPingOk, 2400, 0xFF34C759, 0.5, 9)
ZM_PING(Glows, n9Ping, 2600, 0xFF3D6BFF, 0.5, 14)
ZM_PING(Glows, n9PingOk, 2600, 0xFF3DDC74, 0.45, 14)
ZM_PING(Glows, n9PingBad, 2200, 0xFFFF6B5A, 0.45, 12)
ZM_PING(Glows, nkPing, 2400, 0xFF3D6BFF, 0.55, 12)
ZM_PING(Glows, pcPing, 2400, 0xFF3D6BFF, 0.45, 16)
ZM_PING(Glows, pcPingBad, 2200, 0xFFE5484D, 0.45, 12)
ZM_PING(Glows, pcLive, 2000, 0xFF12B24A, 0.55, 9)
ZM_PING(Glows, obSpot, 1800, 0xFF3D6BFF, 0.6, 16)
ZM_PING(G1Glows, a2PingOk3, 3000, 0xFF3DDC74, 0.45, 14)

GlowSpec Glows::axPing(const QColor& color, double alpha) {
    return GlowSpec::ping(QStringLiteral("axPing"), 2600ms, color, alpha, 9);
}

namespace {
using B = GlowSpec::BreatheOpts;
// Gives the specs built through it one curve, easeInOut; layers keep the order they are listed in.
GlowSpec breathing(const char* name, int ms, QVector<ShadowKf> layers) {
    return GlowSpec{QString::fromLatin1(name), std::chrono::milliseconds(ms), Curve::easeInOut(), std::move(layers)};
}
// Only the alpha moves while blur and spread stay constant, so one kept picture can serve the
// whole period. Passing `inset` makes it an inner layer in spite of the name.
ShadowKf outerAlpha(QRgb c, Track alpha, double blur, double spread = 0, bool inset = false) {
    ShadowKf l;
    l.color = QColor::fromRgba(c);
    l.alpha = std::move(alpha);
    l.blur = Track{{0, blur}};
    l.spread = Track{{0, spread}};
    l.inset = inset;
    return l;
}
} // namespace

// A layer whose first value is 0 is invisible at rest, as here; one such as nkGlowTxt, starting at
// 0.25, stays faintly lit.
ZM_GLOW(Glows, aCard, breathing("aCard", 5000, {GlowSpec::breathe(QColor(0xFF1546E8), 0, 0.22, B{.b1 = 16})}))
ZM_GLOW(Glows, aDue, breathing("aDue", 3000, {GlowSpec::breathe(QColor(0xFFFFB547), 0, 0.45, B{.s1 = 1}),
                                              GlowSpec::breathe(QColor(0xFFFFB547), 0, 0.3, B{.b1 = 12})}))
ZM_GLOW(Glows, aPill, breathing("aPill", 4000, {GlowSpec::breathe(QColor(0xFFFF6B5A), 0, 0.45, B{.s1 = 1}),
                                                GlowSpec::breathe(QColor(0xFFFF6B5A), 0, 0.3, B{.b1 = 14})}))
ZM_GLOW(Glows, aWarn, breathing("aWarn", 3400, {GlowSpec::breathe(QColor(0xFFFFB547), 0, 0.28, B{.b1 = 18})}))
ZM_GLOW(Glows, bsWarn, breathing("bsWarn", 2400, {GlowSpec::breathe(QColor(0xFFFFB547), 0, 0.18, B{.s1 = 4})}))
ZM_GLOW(Glows, aRed, breathing("aRed", 3200, {GlowSpec::breathe(QColor(0xFFFF6B5A), 0, 0.45, B{.b0 = 14, .b1 = 14})}))
ZM_GLOW(Glows, nkGlowTxt,
        breathing("nkGlowTxt", 3000, {GlowSpec::breathe(QColor(0xFF6E95FF), 0.25, 0.6, B{.b0 = 14, .b1 = 26})}))
ZM_GLOW(Glows, a2Halo2, breathing("a2Halo2", 3000, {GlowSpec::breathe(QColor(0xFF6E95FF), 0, 0.7, B{.b1 = 10})}))
ZM_GLOW(Glows, bsBreath,
        breathing("bsBreath", 3200,
                  {GlowSpec::breathe(QColor(0xFF6E95FF), 0.45, 0.6, B{.inset = true, .s0 = 1, .s1 = 1}),
                   GlowSpec::breathe(QColor(0xFF1546E8), 0.18, 0.42, B{.b0 = 10, .b1 = 22})}))
ZM_GLOW(Glows, n9Breath,
        breathing("n9Breath", 3000,
                  {GlowSpec::breathe(QColor(0xFF6E95FF), 0.35, 0.6, B{.s0 = 1, .s1 = 1}),
                   GlowSpec::breathe(QColor(0xFF1546E8), 0.15, 0.42, B{.b0 = 8, .b1 = 20})}))
ZM_GLOW(Glows, a2Breath, n9Breath().copyWith(3200ms))
ZM_GLOW(Glows, n2Glow,
        breathing("n2Glow", 3200,
                  {GlowSpec::breathe(QColor(0xFFFFFFFF), 0.35, 0.5, B{.inset = true, .s0 = 1, .s1 = 1}),
                   GlowSpec::breathe(QColor(0xFFFFFFFF), 0.12, 0.3, B{.b0 = 10, .b1 = 22})}))
ZM_GLOW(Glows, pcGlow, breathing("pcGlow", 3200, {GlowSpec::breathe(QColor(0xFF3D6BFF), 0, 0.28, B{.b1 = 18})}))
ZM_GLOW(Glows, pcBarGlow,
        breathing("pcBarGlow", 3200, {GlowSpec::breathe(QColor(0xFF3D6BFF), 0.5, 0.95, B{.b0 = 6, .b1 = 14})}))
ZM_GLOW(Glows, obDotW,
        breathing("obDotW", 2400, {GlowSpec::breathe(QColor(0xFF3D6BFF), 0, 0.55, B{.b1 = 12, .s1 = 1})}))
ZM_GLOW(Glows, aTile,
        breathing("aTile", 6000,
                  {outerAlpha(0xFF6E95FF, Track{{0, 0}, {0.6, 0}, {0.66, 0.55}, {1, 0}}, 0, 1, true),
                   outerAlpha(0xFF1546E8, Track{{0, 0}, {0.6, 0}, {0.66, 0.25}, {1, 0}}, 12)}))
// The selected payment method and the cash-desk chips breathe with the sheet's blue; the
// customer warning pulses with its amber. Same layers as bsBreath and bsWarn under their own names.
ZM_GLOW(Glows, zmBreath, breathing("zmBreath", 3200, bsBreath().layers))
ZM_GLOW(Glows, zmWarn, breathing("zmWarn", 2400, bsWarn().layers))
ZM_GLOW(G1Glows, aGlowOff,
        breathing("aGlowOff", 4000, {outerAlpha(0xFF3DDC74, Track{{0, 0}, {0.6, 0}, {0.7, 0.5}, {1, 0}}, 12)}))

#undef ZM_PING
#undef ZM_GLOW

GlowSpec G1Glows::aField(const QColor& color, double blur) {
    ShadowKf ring;
    ring.color = color;
    // Sampling replaces the colour's alpha with the track, so the colour's own alpha has to be put
    // into the track to survive.
    ring.alpha = Track{{0, color.alphaF()}};
    ring.blur = Track{{0, 0}};
    ring.spread = Track{{0, 4}, {0.5, 6}, {1, 4}};
    // With a blur of 20 the glow reaches 30 pixels and the ring 6, so bleed() gives 32.
    return breathing("aField", 3600, {ring, GlowSpec::breathe(QColor(0xFF1546E8), 0, 0.35, B{.b1 = blur})});
}

GlowSpec GlowsG3::aField(const QWidget* context) { return G1Glows::aField(tk(context).accentSoft, 20); }

// ---- the ready views ------------------------------------------------------------------------

const GlowSpec& Ping::defaultSpec() { return Glows::pcPing(); }
const GlowSpec& BreathKf::defaultSpec() { return Glows::bsBreath(); }
const GlowSpec& Glow::defaultSpec() { return Glows::pcGlow(); }
const GlowSpec& BarGlow::defaultSpec() { return Glows::pcBarGlow(); }
const GlowSpec& LiveDot::defaultSpec() { return Glows::pcLive(); }
const GlowSpec& Spot::defaultSpec() { return Glows::obSpot(); }
const GlowSpec& DotW::defaultSpec() { return Glows::obDotW(); }
