#pragma once
// Named motion constants of the home screens and their sheets, as data: each
// is a KfSpec that Kf, KfBuilder or a painter's Loop plays. A painter samples
// the keyframes with at(t) and draws the frame itself.

#include "ui/anim/kf.h"

namespace motions {

// The sparkline's dash phase: tx runs 0 -> -20, linear, 1600 ms.
const KfSpec& nkFlow();
// The last point's halo: opacity 1 -> 0.35 -> 1, 2 s.
const KfSpec& nkBlink();
// A ring that draws itself again every 7 s (the warranty and the AI quota).
const KfSpec& pcRing();
// The hero's light band: fx sweeps a band across once every 5 s.
const KfSpec& nkSheen();
// The employee card's dot: scale 1 -> 0.8 -> 1, opacity 1 -> 0.5 -> 1, 2200 ms.
const KfSpec& n9Pulse();
// A week bar grows again from the bottom every 7 s.
const KfSpec& n9Grow();
// A pace marker: opacity 1 -> 0.45 -> 1, 2 s.
const KfSpec& kpiPace();
// A fill collapses to 15 % and grows back from the left, 6 s.
const KfSpec& aFill();
// The track's plain reveal: the fill draws again from the left every 6 s.
const KfSpec& trackReveal();
// A shimmer band across a fill, fx -1.2 -> 3.2 of its width, 3.5 s.
const KfSpec& axRun();
// A 36-pixel band across a whole fill, tx -40 -> 360, 3.2 s.
const KfSpec& aRun();
// A sheet's handle: opacity 1 -> 0.55 -> 1, 3 s.
const KfSpec& axFade();
// A banner icon that swings on its top now and then, 6 s.
const KfSpec& axSwing();
// A hero bar grows again from its foot: full until 0.62, 15 % at 0.66, full by 0.84 (6 s).
const KfSpec& a2Grow();
// A hop now and then: up 3 px at 0.86 and 1 px at 0.95 (4 s).
const KfSpec& a2Bounce();
// A short press: scale 0.98 at 0.92 (6 s).
const KfSpec& axPress();
// A small vertical blip: -3 px at 0.86, 1 px at 0.92 (5 s).
const KfSpec& axBlip();
// A plan track's fill collapses to 8 % at 0.64 and grows back from the left (7 s).
const KfSpec& axGrowX();
// A chip pops: 0.86 at 0.78, 1.08 at 0.86 (4.5 s).
const KfSpec& axPop();
// A glyph that flickers now and then: opacity down to 0.35 and 0.5 around 0.85 (4 s).
const KfSpec& a2Flick();
// A small sideways nudge: 3 px right at 0.78, 2 px left at 0.84 (4 s).
const KfSpec& a2Nudge();

} // namespace motions
