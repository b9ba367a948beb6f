#pragma once
// Exact decimal arithmetic for money and quantities.
//
// A real number coming from the service or from a computation is taken as the
// decimal that its shortest text stands for (0.1 is one tenth, 1.005 is 1.005,
// not 1.00499999999999989...), and sums, products and half-up roundings are
// done on scaled integers. Plain floating point puts 45 x 0.7 at 31.4999... and
// rounds the total of such a line one so'm too low.

#include <QString>

#include <optional>
#include <string_view>

namespace decimal {

using Int = __int128;

// 10^n for 0 <= n <= 38.
Int pow10(int n);

// floor(n / d) and floor(n / d + 1/2) (half up, also below zero); d > 0.
Int floorDiv(Int n, Int d);
Int roundDiv(Int n, Int d);

// Overflow-checked helpers: false when the result does not fit.
bool mul(Int a, Int b, Int& out);
bool add(Int a, Int b, Int& out);

// v as a count of 10^-scale, rounded half up at that decimal; none for NaN,
// infinities and values too large to hold (well beyond any price or stock).
std::optional<Int> fromDouble(double v, int scale);

enum class Rounding { HalfUp, Floor };

// Exact reading of a decimal text: optional sign, digits with at most one
// point (".5" and "5." read), optional exponent. The count of 10^-scale,
// rounded at that decimal; none for anything else or for a value too large
// to hold.
std::optional<Int> fromText(std::string_view text, int scale, Rounding mode = Rounding::HalfUp);

// Whether the text reads as a decimal number in the form fromText takes.
bool isNumberText(std::string_view text);

// The real number nearest to n x 10^-scale (correctly rounded).
double toDouble(Int n, int scale);

// n x 10^-scale as plain decimal text without trailing zeros ("2.5", "-3").
QString text(Int n, int scale);

} // namespace decimal
