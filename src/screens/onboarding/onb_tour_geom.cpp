/*
 * Turns the window size, the target's rectangle and the step's preferred side into positions,
 * keeping no state between calls. The spot is worked out first, deskPlace or phonePlace then picks
 * a side and an anchor from it and an estimated card height, and cardRect makes the final
 * rectangle once the content's real height is known. A card above its target is anchored by its
 * bottom edge, so its distance from the target does not depend on how tall it turns out.
 */
#include "screens/onboarding/onb_tour_geom.h"

#include <algorithm>

namespace onb_tour {

namespace {
// std::clamp with a low bound that wins over a smaller high bound (a narrow window).
double clampLow(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
} // namespace

std::optional<QRectF> spot(const std::optional<QRect>& target, const QSizeF& window) {
    if (!target) return std::nullopt;
    const QRectF r(*target);
    // The floor of 2 keeps the upper bound from dropping below the lower one in a tiny window,
    // which std::clamp does not allow.
    const double maxX = std::max(window.width() - 2, 2.0), maxY = std::max(window.height() - 2, 2.0);
    // Every edge stays inside the window: a target scrolled out of it leaves a flat spot on the edge it went
    // past, so the card is placed beside that edge instead of outside the window.
    const double left = std::clamp(r.left() - 6, 2.0, maxX);
    const double top = std::clamp(r.top() - 6, 2.0, maxY);
    // The low bound is the left edge already clamped, so the width is never negative. A target at
    // 100, 100 of 200 by 50 in a large window gives 94, 94 to 306, 156.
    const double right = std::clamp(r.left() + r.width() + 6, left, maxX);
    const double bottom = std::clamp(r.top() + r.height() + 6, top, maxY);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double holeRadius(const std::optional<QRectF>& s) {
    if (!s) return 14;
    // A spot of 212 by 62 gives 62 / 2.4, about 25.8; a flat spot of height 0 still gets 10.
    return std::clamp(std::min(s->width(), s->height()) / 2.4, 10.0, 28.0);
}

double estHeight(bool desk, bool withMock) { return (desk ? 270 : 250) + (withMock ? 130 : 0); }

// The least height wins over a smaller limit: content of 300 under a limit of 90 gets 160, while
// content of 120 stays at 120.
double fitHeight(double contentHeight, double limit) { return std::min(contentHeight, std::max(limit, kLeastCardHeight)); }

CardPlace deskPlace(const QSizeF& window, const std::optional<QRectF>& s, std::optional<TourSide> preferred,
                    double est, const std::optional<QRect>& contentArea) {
    const double W = window.width(), H = window.height();
    const double w = kDeskCardWidth;
    const double maxLeft = std::max(W - w - 16, 16.0);
    CardPlace out;
    out.width = w;
    if (!s) {
        const QRectF area = contentArea ? QRectF(*contentArea) : QRectF(QPointF(0, 0), window);
        const QPointF c = area.center();
        out.left = clampLow(c.x() - w / 2, 16, maxLeft);
        // In a 1280 by 800 window with no content area the card lands at 450, 250 with a limit of
        // 534.
        out.top = clampLow(c.y() - 150, 76, std::max(H - 340, 76.0));
        out.limit = H - *out.top - 16;
        return out;
    }
    const double L = s->left(), T = s->top(), R = s->right(), B = s->bottom();
    const double cx = s->center().x(), cy = s->center().y();
    // Four fifths of the estimate is enough to stay above or below the spot: an estimate of 270
    // needs 216.
    const double f = 0.8 * est;
    const bool canRight = W - R - 20 - 16 >= w;
    const bool canLeft = L - 20 - 16 >= w;

    TourSide side;
    if (preferred) side = *preferred;
    else if (s->height() > 0.45 * H) side = canRight ? TourSide::Right : TourSide::Left;
    else side = cy > 0.55 * H ? TourSide::Top : TourSide::Bottom;

    const double above = T - 20 - 64;
    const double below = H - B - 20 - 16;
    // A flip needs too little room here and more room there, so a card that fits neither way stays
    // on the roomier side.
    if (side == TourSide::Bottom && est > below && below < above) side = TourSide::Top;
    else if (side == TourSide::Top && est > above && below > above) side = TourSide::Bottom;

    // Too tight even for the reduced estimate, the card goes beside the spot, right first; without
    // width on either side it stays and its limit makes the content scroll.
    if ((side == TourSide::Top && above < f) || (side == TourSide::Bottom && below < f)) {
        if (canRight) side = TourSide::Right;
        else if (canLeft) side = TourSide::Left;
    }
    // This also catches a preferred side that lacks the width: the opposite side is tried, then
    // Bottom.
    if (side == TourSide::Right && !canRight) side = canLeft ? TourSide::Left : TourSide::Bottom;
    else if (side == TourSide::Left && !canLeft) side = canRight ? TourSide::Right : TourSide::Bottom;

    out.side = side;
    if (side == TourSide::Left || side == TourSide::Right) {
        const double x = side == TourSide::Right ? R + 20 : L - 20 - w;
        // Centred on the spot by the estimate, then pulled back inside: with a height of 800, an
        // estimate of 270 and a spot centred at 700, 565 becomes 514 and the limit is exactly 270.
        const double top = clampLow(cy - est / 2, 64, std::max(H - est - 16, 64.0));
        out.left = x;
        out.top = top;
        out.limit = H - top - 16;
        out.bob = CaretBob::Horizontal;
        // The caret follows the spot's centre but stays 20 to 120 below the card's top, because
        // the card's real height is not known yet.
        out.caret = QPointF(side == TourSide::Right ? x - 8 : x + w - 8, clampLow(cy - 8, top + 20, top + 120));
        return out;
    }
    const double left = clampLow(cx - w / 2, 16, maxLeft);
    out.left = left;
    out.bob = CaretBob::Vertical;
    const double caretX = clampLow(cx - 8, left + 24, left + w - 40);
    if (side == TourSide::Bottom) {
        out.top = B + 20;
        out.limit = below;
        out.caret = QPointF(caretX, B + 20 - 8);
    } else {
        // Puts the card's bottom edge 20 above the spot, so a taller card grows upwards and never
        // over the spot.
        out.bottomGap = H - T + 20;
        out.limit = above;
        out.caret = QPointF(caretX, T - 20 - 8);
    }
    return out;
}

CardPlace phonePlace(const QSizeF& window, const std::optional<QRectF>& s, std::optional<TourSide> preferred,
                     double est, SafeInsets safe) {
    const double W = window.width(), H = window.height();
    const double d = std::min(W - 32, 480.0);
    const double left = (W - d) / 2;
    CardPlace out;
    out.left = left;
    out.width = d;
    // Clears the top and side as well, so that a docked place has the bottom gap as its one anchor
    // and no caret.
    const auto dock = [&](double share) {
        out.docked = true;
        out.bottomGap = safe.bottom + 16;
        out.top.reset();
        out.limit = share * H;
        out.side.reset();
        out.bob = CaretBob::None;
        return out;
    };
    if (!s) return dock(0.7);
    const double T = s->top(), B = s->bottom();
    const double cx = s->center().x(), cy = s->center().y();
    const double f = 0.8 * est;
    TourSide side;
    // A preference for Left or Right counts as none here, since the phone card has no room beside
    // the spot.
    if (preferred == TourSide::Top || preferred == TourSide::Bottom) side = *preferred;
    else side = cy > 0.55 * H ? TourSide::Top : TourSide::Bottom;
    const double above = T - 16 - safe.top - 8;
    const double below = H - B - 16 - safe.bottom - 8;
    if (side == TourSide::Top && est > above && below > above) side = TourSide::Bottom;
    else if (side == TourSide::Bottom && est > below && below < above) side = TourSide::Top;
    const double room = side == TourSide::Top ? above : below;
    // Checked after the flip, so the card docks only when the chosen side cannot hold 80% of the
    // estimate.
    if (f > room) return dock(0.6);
    out.side = side;
    out.bob = CaretBob::Vertical;
    const double caretX = clampLow(cx, left + 28, left + d - 28) - 8;
    if (side == TourSide::Top) {
        out.caret = QPointF(caretX, T - 26);
        out.bottomGap = H - T + 16;
        out.limit = above;
    } else {
        out.caret = QPointF(caretX, B + 10);
        out.top = B + 16;
        out.limit = below;
    }
    return out;
}

QRectF cardRect(const CardPlace& place, double contentHeight, const QSizeF& window) {
    const double h = fitHeight(contentHeight, place.limit);
    // With a window of 800, a gap of 320 and a fitted height of 200, the top is 280.
    const double top = place.top ? *place.top : window.height() - place.bottomGap.value_or(0) - h;
    return QRectF(place.left, top, place.width, h);
}

} // namespace onb_tour
