#pragma once
// Units of goods: the fourteen unit keys, typed spellings in both languages,
// quantities (three decimals for measured units, whole for counted ones) and
// the price bases of measured units (a price per 100 g for goods kept in kg).
// Pure functions; none throws.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct PriceBasis {
    double factor = 1;  // price of one unit x factor = price of the basis
    double amount = 1;  // quantity shown for the basis
    QString unit;       // unit key shown for the basis
    bool operator==(const PriceBasis&) const = default;
};

namespace units {

// The unit keys in their fixed order (dona first).
const QStringList& keys();

// Any typed or stored spelling (trimmed, any case) to a unit key; unknown
// spellings, the empty text and a null text give "dona".
QString normalizeUnit(const QString& unit);
bool isFractional(const QString& unit);

// Typed quantity: "," reads as "."; unreadable, non-finite or negative text
// gives 0; measured units keep three decimals (half up), counted units are
// floored to whole pieces.
double parseQty(const QString& text, const QString& unit);
// Three decimals half up; whole values without a decimal part; NaN gives "0".
QString qtyText(double qty);
QString unitName(const QString& unit);
QString qtyWithUnit(double qty, const QString& unit);
// A total of quantities in any units: one figure per unit, in the units' fixed
// order ("5 dona · 1.5 kg"); kilograms are never added to pieces. Nothing
// gives "0" pieces. A sign ("+") stands before every figure.
QString totalsText(const QList<QPair<QString, double>>& unitQtys, const QString& sign = {});

QList<PriceBasis> priceBases(const QString& unit);
// The basis a stored factor ("price_qty") stands for; no, NaN or non-positive
// factor gives the unit's first basis, an unlisted one a basis of its own.
PriceBasis basisOf(const QString& unit, std::optional<double> factor);
// unit price x factor rounded half up; a NaN or non-positive factor leaves the
// price as it is.
double priceForBasis(double unitPrice, double factor);
QString basisText(const PriceBasis& basis);

struct PriceParts {
    std::optional<QString> text;  // none for a plain one-unit price
    double price = 0;
};
PriceParts priceParts(const QString& unit, std::optional<double> factor, double unitPrice);
QString priceLabel(const QString& unit, std::optional<double> factor, double unitPrice);

} // namespace units
