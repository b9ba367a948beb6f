#include "core/narx.h"

#include "core/decimal.h"
#include "core/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace narx {

namespace {

using decimal::Int;

constexpr int kScale = 9;               // prices and quantities in units of 10^-9
const Int kOne = decimal::pow10(kScale);         // one so'm (or one unit of quantity)
const Int kOne2 = decimal::pow10(2 * kScale);    // one so'm in price x qty units
constexpr int kMaxSteps = 10000;

int64_t clampToInt64(Int v) {
    if (v > Int(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    if (v < Int(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// roundPrice of the exact value n / d (d > 0), as a count of so'm.
Int roundPriceExact(Int n, Int d) {
    Int step = 1;
    if (n >= Int(10000) * d) step = 100;
    else if (n >= Int(1000) * d) step = 10;
    return step * decimal::roundDiv(n, d * step);
}

double roundPriceNaive(double x) {
    const double step = x >= 10000 ? 100 : x >= 1000 ? 10 : 1;
    return step * std::floor(x / step + 0.5);
}

struct ExactLine {
    Int price;  // 10^-9 so'm
    Int qty;    // 10^-9 units
};

// The lines as exact decimals, or none when a value is not finite or beyond
// what can be held.
std::optional<QList<ExactLine>> exactLines(const QList<SavdoQator>& lines) {
    QList<ExactLine> out;
    out.reserve(lines.size());
    for (const auto& l : lines) {
        const auto p = decimal::fromDouble(l.price, kScale);
        const auto q = decimal::fromDouble(l.qty, kScale);
        if (!p || !q) return std::nullopt;
        out.push_back({*p, *q});
    }
    return out;
}

// Sum of price x qty in 10^-18 so'm, or none on overflow.
std::optional<Int> exactSum(const QList<ExactLine>& lines) {
    Int sum = 0;
    for (const auto& l : lines) {
        Int prod;
        if (!decimal::mul(l.price, l.qty, prod) || !decimal::add(sum, prod, sum)) return std::nullopt;
    }
    return sum;
}

int64_t naiveTotal(const QList<SavdoQator>& lines) {
    long double sum = 0;
    for (const auto& l : lines) sum += (long double)l.price * l.qty;
    return json::jsRound(double(sum));
}

Taqsim unchanged(const QList<SavdoQator>& lines, int64_t total) {
    Taqsim t;
    t.prices.reserve(lines.size());
    for (const auto& l : lines) t.prices.push_back(l.price);
    t.total = total;
    return t;
}

} // namespace

double roundPrice(double price) {
    if (!std::isfinite(price)) return 0;
    const auto n = decimal::fromDouble(price, kScale);
    if (!n) return roundPriceNaive(price);
    return double(roundPriceExact(*n, kOne));
}

double priceAfter(double price, double percent) {
    if (std::isnan(percent)) percent = 0;
    percent = std::clamp(percent, 0.0, 90.0);
    if (percent == 0) return price;
    if (!std::isfinite(price)) return 0;
    const auto p = decimal::fromDouble(price, kScale);
    const auto pct = decimal::fromDouble(percent, kScale);
    Int n;
    if (p && pct && decimal::mul(*p, Int(100) * kOne - *pct, n))
        return double(roundPriceExact(n, Int(100) * kOne2));  // price x (100 - pct) / 100
    return roundPriceNaive(price * (100 - percent) / 100);
}

int64_t jamiHisobla(const QList<SavdoQator>& lines) {
    if (lines.isEmpty()) return 0;
    const auto exact = exactLines(lines);
    const auto sum = exact ? exactSum(*exact) : std::nullopt;
    if (!sum) return naiveTotal(lines);
    return clampToInt64(decimal::roundDiv(*sum, kOne2));
}

Taqsim taqsimla(const QList<SavdoQator>& lines, double target) {
    const int64_t full = jamiHisobla(lines);
    int64_t goal = json::jsRound(target);
    goal = std::max<int64_t>(std::min(goal, full), 0);
    if (lines.isEmpty() || full <= 0 || goal == full) return unchanged(lines, full);

    const auto exact = exactLines(lines);
    if (!exact || !exactSum(*exact)) return unchanged(lines, full);  // beyond any real cart
    const QList<ExactLine>& old = *exact;
    const qsizetype n = old.size();

    // Scale every price by goal / full, half up to whole so'm, never above the
    // old price (a fractional price can round above itself) nor below 0.
    QList<Int> price(n);
    for (qsizetype i = 0; i < n; ++i) {
        Int scaled;
        if (!decimal::mul(Int(goal), old[i].price, scaled)) return unchanged(lines, full);
        const Int r = decimal::roundDiv(scaled, Int(full) * kOne) * kOne;
        price[i] = std::min(old[i].price, std::max(Int(0), r));
    }

    // Smallest quantities take the one-so'm corrections first; ties keep order.
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return old[a].qty < old[b].qty; });

    Int sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        Int prod;
        if (!decimal::mul(price[i], old[i].qty, prod) || !decimal::add(sum, prod, sum))
            return unchanged(lines, full);
    }

    for (int steps = 0; steps < kMaxSteps;) {
        const Int reached = decimal::roundDiv(sum, kOne2);
        const Int diff = Int(goal) - reached;
        if (diff == 0) break;
        const Int step = diff > 0 ? kOne : -kOne;
        const Int room = (diff > 0 ? diff : -diff) * kOne;  // |diff| in quantity units
        qsizetype pick = -1;
        for (qsizetype i : order) {
            const Int next = price[i] + step;
            if (old[i].qty > 0 && old[i].qty <= room && next >= 0 && next <= old[i].price) {
                pick = i;
                break;
            }
        }
        if (pick < 0) break;
        price[pick] += step;
        sum += step * old[pick].qty;
        ++steps;
    }

    Taqsim t;
    t.prices.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        t.prices.push_back(price[i] == old[i].price ? lines[i].price : decimal::toDouble(price[i], kScale));
    t.total = clampToInt64(decimal::roundDiv(sum, kOne2));
    return t;
}

} // namespace narx
