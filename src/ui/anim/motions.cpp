/*
 * Builds looping keyframe specs as plain data, with times as fractions of the period, so 0.62 in a
 * 6 s spec falls at 3.72 s. A spec is made on the first call of its function, kept as a local
 * static and handed out by reference, which stays valid until the program exits. Most tracks end
 * on their first value and loop without a jump. The moving bands and the dash phase end elsewhere,
 * so their restart has to be hidden by the drawing.
 */
#include "ui/anim/motions.h"

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace motions {
namespace {

// Tracks not set by the caller keep KfSpec's defaults. The origin is counted from the centre, with
// -1 at the left or top and 1 at the right or bottom.
KfSpec make(const char* name, std::chrono::milliseconds period, Curve curve, QPointF origin = {0, 0}) {
    KfSpec s;
    s.name = QString::fromLatin1(name);
    s.period = period;
    s.curve = curve;
    s.origin = origin;
    return s;
}

// Fast start and slow finish. Both control heights lie within 0..1, so a regrowing bar doesn't
// overshoot its full size.
const Curve kSnap = Curve::bezier(0.2, 0.8, 0.2, 1.0);

} // namespace

const KfSpec& nkFlow() {
    static const KfSpec s = [] {
        auto k = make("nkFlow", 1600ms, Curve::linear());
        // The step from -20 back to 0 goes unseen when the dash pattern's length divides 20.
        k.tx = Track{{0, 0}, {1, -20}};
        return k;
    }();
    return s;
}

const KfSpec& pcRing() {
    static const KfSpec s = [] {
        auto k = make("pcRing", 7000ms, Curve::bezier(0.65, 0, 0.35, 1));
        // Full until 4.34 s, emptied by 4.62 s, then refilled over the remaining 2.38 s.
        k.draw = Track{{0, 1}, {0.62, 1}, {0.66, 0}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& nkBlink() {
    static const KfSpec s = Kfs::opacityPulse(QStringLiteral("nkBlink"), 2s, 0.35);
    return s;
}

const KfSpec& nkSheen() {
    static const KfSpec s = [] {
        auto k = make("nkSheen", 5s, Curve::easeInOut());
        // Waits off the left side for 3 s, crosses in 1.5 s and stays at the far end for the last
        // 0.5 s.
        k.fx = Track{{0, -1.5}, {0.6, -1.5}, {0.9, 9}, {1, 9}};
        return k;
    }();
    return s;
}

const KfSpec& n9Pulse() {
    static const KfSpec s = [] {
        auto k = make("n9Pulse", 2200ms, Curve::easeInOut());
        k.scale = Track{{0, 1}, {0.5, 0.8}, {1, 1}};
        k.opacity = Track{{0, 1}, {0.5, 0.5}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& n9Grow() {
    static const KfSpec s = [] {
        auto k = make("n9Grow", 7s, kSnap, {0, 1});
        k.scaleY = Track{{0, 1}, {0.62, 1}, {0.66, 0.15}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& kpiPace() {
    static const KfSpec s = Kfs::opacityPulse(QStringLiteral("kpiPace"), 2s, 0.45);
    return s;
}

const KfSpec& aFill() {
    static const KfSpec s = [] {
        auto k = make("aFill", 6s, kSnap, {-1, 0});
        k.scaleX = Track{{0, 1}, {0.62, 1}, {0.66, 0.15}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& trackReveal() {
    static const KfSpec s = [] {
        auto k = make("trackReveal", 6s, Curve::easeInOut(), {-1, 0});
        // Unlike pcRing, the fill is complete at 0.88, which leaves 0.72 s of rest before the loop
        // restarts.
        k.draw = Track{{0, 1}, {0.62, 1}, {0.66, 0}, {0.88, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& axRun() {
    static const KfSpec s = [] {
        auto k = make("axRun", 3500ms, Curve::easeInOut());
        // Counted in band widths: at -1.2 the band's right edge is still 0.2 of a width outside
        // the fill. The end value 3.2 clears the fill if the band covers at least 1/3.2, about 31
        // %, of it.
        k.fx = Track{{0, -1.2}, {0.4, -1.2}, {1, 3.2}};
        return k;
    }();
    return s;
}

const KfSpec& aRun() {
    static const KfSpec s = [] {
        auto k = make("aRun", 3200ms, Curve::linear());
        // These are pixels, so the speed is 125 px/s whatever the fill's width.
        k.tx = Track{{0, -40}, {1, 360}};
        return k;
    }();
    return s;
}

const KfSpec& axFade() {
    static const KfSpec s = Kfs::opacityPulse(QStringLiteral("axFade"), 3s, 0.55);
    return s;
}

const KfSpec& axSwing() {
    static const KfSpec s = [] {
        // The pivot at -0.8 sits a tenth of the height below the top edge.
        auto k = make("axSwing", 6s, Curve::easeInOut(), {0, -0.8});
        k.rotate = Track{{0, 0}, {0.78, 0}, {0.82, -12}, {0.86, 10}, {0.9, -6}, {0.94, 3}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& a2Grow() {
    static const KfSpec s = [] {
        auto k = make("a2Grow", 6s, kSnap, {0, 1});
        k.scaleY = Track{{0, 1}, {0.62, 1}, {0.66, 0.15}, {0.84, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& a2Bounce() {
    static const KfSpec s = [] {
        auto k = make("a2Bounce", 4s, Curve::easeInOut());
        k.ty = Track{{0, 0}, {0.8, 0}, {0.86, -3}, {0.9, 0}, {0.95, -1}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& axPress() {
    static const KfSpec s = [] {
        auto k = make("axPress", 6s, Curve::easeInOut());
        k.scale = Track{{0, 1}, {0.88, 1}, {0.92, 0.98}, {0.96, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& axBlip() {
    static const KfSpec s = [] {
        auto k = make("axBlip", 5s, Curve::easeInOut());
        k.ty = Track{{0, 0}, {0.82, 0}, {0.86, -3}, {0.92, 1}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& axGrowX() {
    static const KfSpec s = [] {
        auto k = make("axGrowX", 7s, Curve::bezier(0.3, 0.7, 0.3, 1.0), {-1, 0});
        k.scaleX = Track{{0, 1}, {0.6, 1}, {0.64, 0.08}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& axPop() {
    static const KfSpec s = [] {
        auto k = make("axPop", 4500ms, Curve::easeInOut());
        k.scale = Track{{0, 1}, {0.72, 1}, {0.78, 0.86}, {0.86, 1.08}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& a2Flick() {
    static const KfSpec s = [] {
        auto k = make("a2Flick", 4s, Curve::easeInOut());
        // Two dips, at 3.32 s and 3.56 s, with full opacity between them.
        k.opacity = Track{{0, 1}, {0.8, 1}, {0.83, 0.35}, {0.86, 1}, {0.89, 0.5}, {0.93, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& a2Nudge() {
    static const KfSpec s = [] {
        auto k = make("a2Nudge", 4s, Curve::easeInOut());
        k.tx = Track{{0, 0}, {0.72, 0}, {0.78, 3}, {0.84, -2}, {0.9, 0}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace motions
