/*
 * Reduces typed unit spellings to fixed keys and does the quantity and price arithmetic that
 * depends on them. The public functions that take a unit pass it through normalizeUnit, so callers
 * may hand in raw text. Numbers go through exact decimals first, and plain double arithmetic is
 * the fallback for values these cannot hold. The tables are built on first use and not changed
 * afterwards.
 */
#include "core/units.h"

#include "core/decimal.h"
#include "core/i18n.h"
#include "core/json.h"

#include <QHash>

#include <charconv>
#include <cmath>

namespace units {

namespace {

// The position in the table is the order that keys() and totalsText follow. Spellings have to be
// in lower case, because the lookup lowers the text before searching.
struct UnitDef {
    const char* key;
    bool fractional;
    QStringList spellings;
};

const QList<UnitDef>& defs() {
    static const QList<UnitDef> d = {
        {"dona", false, {}},
        {"kg", true, {"kilo", "kilogramm", "kilogram", "кг", "килограмм"}},
        {"gramm", true, {"g", "gr", "gram", "г", "гр", "грамм"}},
        {"litr", true, {"l", "litre", "liter", "л", "литр"}},
        {"ml", true, {"mililitr", "мл", "миллилитр"}},
        {"metr", true, {"m", "м", "метр"}},
        {"quti", false, {"korobka", "upakovka", "коробка", "упаковка", "yashik", "ящик"}},
        {"qop", false, {"meshok", "мешок"}},
        {"rulon", false, {"рулон"}},
        {"m2", true, {"m²", "м2", "м²"}},
        {"m3", true, {"m³", "м3", "м³"}},
        {"tonna", true, {"t", "т", "тонна"}},
        {"juft", false, {"para", "пара"}},
        {"komplekt", false, {"комплект", "nabor", "набор"}},
    };
    return d;
}

// Spelling -> key; the keys themselves are entered first so they always win.
const QHash<QString, QString>& spellingMap() {
    static const QHash<QString, QString> m = [] {
        QHash<QString, QString> out;
        for (const auto& d : defs()) out.insert(QString::fromLatin1(d.key), QString::fromLatin1(d.key));
        // A spelling listed under two units stays with the first one in the table.
        for (const auto& d : defs())
            for (const auto& s : d.spellings)
                if (!out.contains(s)) out.insert(s, QString::fromLatin1(d.key));
        return out;
    }();
    return m;
}

QList<PriceBasis> basesOf(const QString& key) {
    // The first basis of each list is the whole unit, which basisOf falls back to. In the others
    // the factor is in the product's unit and the amount in the unit shown: 0.25 of a kg reads as
    // 250 gramm.
    static const QHash<QString, QList<PriceBasis>> table = {
        {"kg", {{1, 1, "kg"}, {0.5, 500, "gramm"}, {0.25, 250, "gramm"}, {0.1, 100, "gramm"}}},
        {"litr", {{1, 1, "litr"}, {0.5, 500, "ml"}, {0.25, 250, "ml"}, {0.1, 100, "ml"}}},
        {"gramm", {{1, 1, "gramm"}, {100, 100, "gramm"}, {500, 500, "gramm"}}},
        {"ml", {{1, 1, "ml"}, {100, 100, "ml"}, {500, 500, "ml"}}},
        {"metr", {{1, 1, "metr"}, {10, 10, "metr"}, {100, 100, "metr"}}},
    };
    auto it = table.constFind(key);
    if (it != table.constEnd()) return *it;
    return {{1, 1, key}};
}

constexpr int kQtyDecimals = 3;
// Prices and factors are both held with nine decimals, so their product carries eighteen.
constexpr int kMoneyScale = 9;

// Huge values that the exact path cannot hold are whole numbers anyway.
double naiveRound3(double v) { return std::floor(v * 1000 + 0.5) / 1000; }

} // namespace

const QStringList& keys() {
    static const QStringList k = [] {
        QStringList out;
        for (const auto& d : defs()) out << QString::fromLatin1(d.key);
        return out;
    }();
    return k;
}

QString normalizeUnit(const QString& unit) {
    const QString s = unit.trimmed().toLower();
    auto it = spellingMap().constFind(s);
    return it == spellingMap().constEnd() ? QStringLiteral("dona") : *it;
}

bool isFractional(const QString& unit) {
    const QString key = normalizeUnit(unit);
    for (const auto& d : defs())
        if (key == QLatin1String(d.key)) return d.fractional;
    return false;
}

// For a counted unit the same path keeps no decimals and floors: "2,7" dona gives 2, while "2,7"
// kg stays 2.7.
double parseQty(const QString& text, const QString& unit) {
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::string raw = s.toStdString();
    const bool fractional = isFractional(unit);
    // Read the typed digits exactly: "4.0005" is 4.001 kg, where the nearest
    // real number (4.000499...) would round to 4.
    const auto exact = decimal::fromText(raw, fractional ? kQtyDecimals : 0,
                                         fractional ? decimal::Rounding::HalfUp : decimal::Rounding::Floor);
    if (exact) {
        if (*exact <= 0) return 0;
        return decimal::toDouble(*exact, fractional ? kQtyDecimals : 0);
    }
    // Valid text too large for the exact path, or not a number at all.
    std::string_view sv(raw);
    // std::from_chars does not accept a leading plus. The view points into raw, which has to live
    // until the parse is done.
    if (!sv.empty() && sv.front() == '+') sv.remove_prefix(1);
    if (!decimal::isNumberText(raw)) return 0;
    double v = 0;
    const auto res = std::from_chars(sv.data(), sv.data() + sv.size(), v);
    // The parse must consume the whole text; a number followed by something else counts as
    // unreadable.
    if (res.ec != std::errc() || res.ptr != sv.data() + sv.size() || !std::isfinite(v) || v < 0) return 0;
    return fractional ? naiveRound3(v) : std::floor(v);
}

QString qtyText(double qty) {
    if (!std::isfinite(qty)) return QStringLiteral("0");
    // Round the decimal that the number stands for, not its binary neighbour:
    // 1.0005 shows as 1.001.
    const auto milli = decimal::fromDouble(qty, kQtyDecimals);
    if (!milli) return json::numberText(naiveRound3(qty));
    // 2000 thousandths print as the whole number 2; 1500 are not a multiple of 1000 and go on as
    // 1.5.
    if (*milli % 1000 == 0) return decimal::text(*milli / 1000, 0);
    return json::numberText(decimal::toDouble(*milli, kQtyDecimals));
}

QString unitName(const QString& unit) { return i18n::t(QStringLiteral("unit_") + normalizeUnit(unit)); }

QString qtyWithUnit(double qty, const QString& unit) {
    return qtyText(qty) + QLatin1Char(' ') + unitName(unit);
}

QString totalsText(const QList<QPair<QString, double>>& unitQtys, const QString& sign) {
    QHash<QString, double> sums;
    // Sums are kept under the normalized key, so "kilo" and "кг" end up in one figure.
    for (const auto& [unit, qty] : unitQtys) sums[normalizeUnit(unit)] += qty;
    QStringList parts;
    // Walks the fixed key order because a QHash has none of its own. A unit whose quantities add
    // up to zero still gets its figure.
    for (const QString& key : keys())
        if (auto it = sums.constFind(key); it != sums.constEnd()) parts << sign + qtyWithUnit(*it, key);
    return parts.isEmpty() ? qtyWithUnit(0, QStringLiteral("dona")) : parts.join(QStringLiteral(" · "));
}

QList<PriceBasis> priceBases(const QString& unit) { return basesOf(normalizeUnit(unit)); }

PriceBasis basisOf(const QString& unit, std::optional<double> factor) {
    const QString key = normalizeUnit(unit);
    const QList<PriceBasis> bases = basesOf(key);
    // The negated comparison covers zero and negative factors; std::isnan catches the NaN before
    // it.
    if (!factor || std::isnan(*factor) || !(*factor > 0)) return bases.first();
    for (const auto& b : bases)
        if (std::fabs(b.factor - *factor) < 1e-9) return b;
    // A factor of 12 for dona becomes a basis of 12 dona, shown in the product's own unit.
    return {*factor, *factor, key};
}

double priceForBasis(double unitPrice, double factor) {
    if (!(factor > 0)) return unitPrice;
    const auto p = decimal::fromDouble(unitPrice, kMoneyScale);
    const auto f = decimal::fromDouble(factor, kMoneyScale);
    decimal::Int prod;
    // Dividing by ten to the eighteenth removes both scales at once and rounds to a whole price:
    // 12345 per kg at factor 0.1 is 1234.5, which gives 1235.
    if (p && f && decimal::mul(*p, *f, prod))
        return double(decimal::roundDiv(prod, decimal::pow10(2 * kMoneyScale)));
    // Reached when a value does not fit the decimal type or the product overflows it.
    return double(json::jsRound(unitPrice * factor));
}

QString basisText(const PriceBasis& basis) {
    return qtyText(basis.amount) + QLatin1Char(' ') + unitName(basis.unit);
}

PriceParts priceParts(const QString& unit, std::optional<double> factor, double unitPrice) {
    const PriceBasis basis = basisOf(unit, factor);
    PriceParts out;
    out.price = priceForBasis(unitPrice, basis.factor);
    // The text is left out just for a unit with a single basis at factor 1. A price per dona
    // stands alone, but one per kg says "1 kg", since it could also have been per 100 gramm.
    if (!(basis.factor == 1 && priceBases(unit).size() == 1)) out.text = basisText(basis);
    return out;
}

QString priceLabel(const QString& unit, std::optional<double> factor, double unitPrice) {
    const PriceParts parts = priceParts(unit, factor, unitPrice);
    QString s = i18n::fmt(parts.price);
    if (parts.text) s += QStringLiteral(" / ") + *parts.text;
    return s;
}

} // namespace units
