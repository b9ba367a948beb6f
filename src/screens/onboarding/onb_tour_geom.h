#pragma once
// Where the tour overlay puts its hole, its card and the card's caret: pure
// functions of the window size, the target's rectangle and the step's wishes,
// so that every branch can be checked on a table of sizes.

#include "screens/onboarding/onb_chapters.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace onb_tour {

inline constexpr int kDeskFrom = 1000;
inline constexpr int kMeasureMs = 150;
inline constexpr double kDeskCardWidth = 380;
inline constexpr double kLeastCardHeight = 160;
inline constexpr int kMoveMs = 450;
inline constexpr int kFadeMs = 220;
inline constexpr int kDimMs = 180;
inline constexpr double kDimOpacity = 0.45;

enum class CaretBob { None, Horizontal, Vertical };

// The system's safe-area insets that the phone layout keeps clear.
struct SafeInsets {
    double top = 0;
    double bottom = 0;
};

struct CardPlace {
    double left = 0;
    double width = 0;
    // Exactly one of the two anchors is set: the card's top edge, or the
    // distance of its bottom edge from the window's bottom.
    std::optional<double> top;
    std::optional<double> bottomGap;
    double limit = 0;                    // the card's height limit before the least height
    std::optional<TourSide> side;        // where the card went; none without a spot or docked
    bool docked = false;                 // the phone card at the bottom
    CaretBob bob = CaretBob::None;
    QPointF caret;                       // the caret square's top left (with a caret)
};

// The target grown by 6 on every side and kept 2 inside the window; none without a target.
std::optional<QRectF> spot(const std::optional<QRect>& target, const QSizeF& window);
// min(width, height) / 2.4 within 10..28; 14 without a spot.
double holeRadius(const std::optional<QRectF>& spot);
// 270 on desk, 250 on the phone layout, 130 more with an illustration.
double estHeight(bool desk, bool withMock);
// The card's height: its content's, at most max(limit, 160) (taller content scrolls inside).
double fitHeight(double contentHeight, double limit);

// The desk card beside, above or below the spot, or over the content area without one.
CardPlace deskPlace(const QSizeF& window, const std::optional<QRectF>& spot, std::optional<TourSide> preferred,
                    double est, const std::optional<QRect>& contentArea);
// The phone card above or below the spot, or docked at the bottom.
CardPlace phonePlace(const QSizeF& window, const std::optional<QRectF>& spot, std::optional<TourSide> preferred,
                     double est, SafeInsets safe);
// The card's rectangle for a content of that height.
QRectF cardRect(const CardPlace& place, double contentHeight, const QSizeF& window);

} // namespace onb_tour
