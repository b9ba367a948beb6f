#pragma once
// Arrow-key focus moves inside a region: Up, Down, Left and Right take the
// focus to the nearest focusable widget of the region on that side, and stop
// at the region's edges (a key with nowhere to go inside is spent, so the
// focus never leaves the region through it). Widgets that use the arrows
// themselves (text fields, lists, spin boxes, sliders, combo boxes) keep them.

#include <QRect>
#include <QWidget>

namespace arrow_focus {

// Fences the region; lasts as long as the region does.
void fence(QWidget* region);
bool fenced(const QWidget* region);

// The widget of `candidates` that an arrow `key` moves to from `from` (in one
// coordinate space), or -1 when none lies on that side. Exposed for tests.
int nearest(const QRect& from, const QList<QRect>& candidates, int key);

} // namespace arrow_focus
