/*
 * Pure calculations on typed texts and prices, with no state kept between calls. A basis factor is
 * the number of units a typed price stands for, so 100 goes with a price per 100 g.
 */
#include "core/product_rules.h"

#include "core/format.h"
#include "core/units.h"

#include <cmath>

namespace product_edit {

double unitPrice(double basisValue, double factor) {
    // Written as a negation so that NaN is caught too. With a valid factor, 1250 for a basis of
    // 100 gives 12.5, rounded up to 13.
    if (!(factor > 0)) return std::floor(basisValue + 0.5);
    return std::floor(basisValue / factor + 0.5);
}

std::optional<int64_t> markup(double unitCost, double unitSell) {
    if (!(unitCost > 0) || !(unitSell > 0)) return std::nullopt;
    // Cost 200 and sell 250 give 25; selling at 150 gives -25.
    return int64_t(std::round((unitSell - unitCost) / unitCost * 100));
}

int moreCount(const ShopProfile& profile) { return 4 + (profile.hasScale ? 1 : 0) + (profile.singlePiece ? 0 : 1); }

QString restatePrice(const QString& text, double oldFactor, double newFactor) {
    const qint64 v = format::amountValue(text);
    if (v == 0 || !(oldFactor > 0)) return text;
    // A price of 50 at factor 1 becomes 5000 at factor 100.
    const double next = std::floor(double(v) / oldFactor * newFactor + 0.5);
    return format::formatAmount(QString::number(qint64(next)));
}

std::optional<double> readDecimal(const QString& text) {
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int64_t> floorWarning(const QString& text, const QString& text0, const QString& unit,
                                    const QString& unit0) {
    // An untouched stock does not warn, even when it is fractional.
    if (text == text0 && unit == unit0) return std::nullopt;
    if (units::isFractional(unit)) return std::nullopt;
    const auto v = readDecimal(text);
    // "2,7" warns with 2, and "0,5" with 0, which is not the same as none.
    if (!v || !(*v > 0) || std::floor(*v) == *v) return std::nullopt;
    return int64_t(std::floor(*v));
}

QStringList offeredUnits(const ShopProfile& profile, const QString& productUnit) {
    QStringList out = profile.units;
    const QString own = units::normalizeUnit(productUnit);
    if (!out.contains(own)) out << own;
    return out;
}

std::optional<int64_t> goldProposal(const QString& proba, const QString& weightText, const QString& unit,
                                    double factor, const QMap<QString, int64_t>& prices) {
    const auto price = shop_types::goldFieldPrice(proba, readDecimal(weightText), unit, prices);
    if (!price || *price == 0) return std::nullopt;
    // A per-gram product typed on the 100 g or 500 g basis: the per-gram price
    // stands for one gram, the field for the basis.
    if (unit == QLatin1String("gramm") || unit == QLatin1String("g"))
        return int64_t(units::priceForBasis(double(*price), factor));
    return price;
}

} // namespace product_edit
