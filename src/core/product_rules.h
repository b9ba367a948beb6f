#pragma once
// The rules of the product card that need no widget: prices per basis, the
// markup, units, the stock floor warning and the gold price proposal. The
// intake's form follows the same rules.

#include "core/shop_types.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace product_edit {
// floor(basis value / factor + 0.5): the price of one unit.
double unitPrice(double basisValue, double factor);
// Percent of profit on the unit cost, halves away from zero; none without both prices.
std::optional<int64_t> markup(double unitCost, double unitSell);
// The number of groups under the toggle of more parameters.
int moreCount(const ShopProfile& profile);
// A price text restated from one basis factor to another; a zero or empty text stays.
QString restatePrice(const QString& text, double oldFactor, double newFactor);
// The whole pieces a typed stock will be floored to, when the card should warn.
std::optional<int64_t> floorWarning(const QString& text, const QString& text0, const QString& unit,
                                    const QString& unit0);
// The units the picker offers: the profile's, then the product's own.
QStringList offeredUnits(const ShopProfile& profile, const QString& productUnit);
// The sell price proposed for a fineness and weight, restated for the basis of
// a per-gram product; none when the gold prices hold nothing for it.
std::optional<int64_t> goldProposal(const QString& proba, const QString& weightText, const QString& unit,
                                    double factor, const QMap<QString, int64_t>& prices);
// "4,6" reads as 4.6; none for a text that is not a finite number.
std::optional<double> readDecimal(const QString& text);
} // namespace product_edit
