#pragma once
// The illustrations of the four slides, made of fixed sample data: a sale
// with its search, scanner and payment choice; the stock's money; the debt
// book with a spoken entry; the day's report with the assistant's tip.

class QWidget;

namespace onb_intro {
inline constexpr int kArtHeight = 236;
// The illustration of slide index 0..3 (any other index: an empty card).
QWidget* slideArt(int index);
} // namespace onb_intro
