/*
 * Answers what depends on the type of shop: its profile, sample values and item line, and for gold
 * the price by purity and weight. Lookups by type go through one constant table, where an unknown
 * type gets the fallback entry. For gold, goldPrices turns the JSON price table into a map keyed
 * by digits, which goldPrice and goldFieldPrice then read. The one piece of outside state is the
 * session's shop type, read by goldShop.
 */
#include "core/shop_types.h"

#include "core/decimal.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"

#include <QHash>

#include <cmath>

namespace shop_types {

namespace {

// This must stay a key of table(): defOf dereferences the lookup of it without a test.
const QString kFallback = QStringLiteral("oziq");

struct TypeDef {
    ShopProfile profile;
    Examples examples;
};

// The sample EAN-13 code has a correct check digit, so a hint never shows a
// code that the label and intake checks would refuse.
const QHash<QString, TypeDef>& table() {
    // The values are matched to the fields of ShopProfile and Examples by position, so reordering
    // those fields would shift the flags without an error. A type added here also needs its row in
    // shopTypeDefs, which gives the order that a hash does not keep.
    static const QHash<QString, TypeDef> t = {
        {"oziq", {{{"dona", "kg", "litr", "metr", "quti", "qop"}, true, true, false, false, false, 5},
                  {"4780000123454", "24", "14 000", "15 000"}}},
        {"parfumeriya", {{{"dona", "ml", "quti"}, true, false, false, false, false, 3},
                         {"3348901250146", "6", "450 000", "620 000"}}},
        {"xoztovar", {{{"dona", "kg", "litr", "metr", "quti", "komplekt"}, false, false, false, false, false, 5},
                      {"4780000123454", "12", "18 000", "24 000"}}},
        {"telefon", {{{"dona", "komplekt"}, false, false, true, false, true, 1},
                     {"194252707371", "1", "8 500 000", "9 200 000"}}},
        {"oltin", {{{"dona", "gramm"}, false, false, true, false, false, 0},
                   {"4211704576488789", "1", "3 000 000", "5 060 000"}}},
        {"kiyim", {{{"dona", "juft", "komplekt", "metr"}, false, false, false, true, false, 2},
                   {"2000000000015", "10", "90 000", "150 000"}}},
        {"qurilish", {{{"dona", "kg", "tonna", "metr", "m2", "m3", "qop", "rulon", "quti", "litr"},
                       false, false, false, false, false, 5},
                      {"4780000123454", "50", "48 000", "55 000"}}},
        {"dorixona", {{{"dona", "quti"}, true, false, false, false, false, 5},
                      {"4780000123454", "30", "6 500", "9 000"}}},
        {"boshqa", {{{"dona", "kg", "litr", "metr", "quti"}, true, false, false, false, false, 5},
                    {"4780000123454", "10", "10 000", "15 000"}}},
    };
    return t;
}

const TypeDef& defOf(const QString& shopType) {
    auto it = table().constFind(shopType);
    return it != table().constEnd() ? *it : *table().constFind(kFallback);
}

// Purities written differently meet on one key this way: "Au 585" and "585" both give "585".
QString digitsOf(const QString& s) {
    QString out;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

// A lone dash stands for no value, so goldLine leaves that part out.
QString cleanPart(const QString& s) {
    const QString t = s.trimmed();
    if (t == QLatin1String("-") || t == QStringLiteral("—")) return QString();
    return t;
}

} // namespace

const QList<ShopTypeDef>& shopTypeDefs() {
    static const QList<ShopTypeDef> k = {
        {"oziq", "cart"},   {"parfumeriya", "spray"}, {"xoztovar", "sparkle"},
        {"telefon", "phone"}, {"oltin", "ring"},       {"kiyim", "shirt"},
        {"qurilish", "tool"}, {"dorixona", "pill"},    {"boshqa", "house"},
    };
    return k;
}

QString shopTypeLabel(const QString& id) { return I18n::translate(QStringLiteral("stype_") + id); }

const QStringList& shopTypes() {
    // Derived from shopTypeDefs, so the two lists cannot differ in content or order.
    static const QStringList k = [] {
        QStringList ids;
        for (const ShopTypeDef& d : shopTypeDefs()) ids << QString::fromLatin1(d.id);
        return ids;
    }();
    return k;
}

ShopProfile shopProfile(const QString& shopType) { return defOf(shopType).profile; }
Examples examples(const QString& shopType) { return defOf(shopType).examples; }

QString exampleText(const QString& field, const QString& shopType) {
    const QString key = QStringLiteral("ex") + field + QLatin1Char('_') + shopType;
    const QString text = i18n::t(key);
    // A result equal to the key is taken as no text for this type. With field "Name" and type
    // "kiyim", "exName_kiyim" is tried first, then "exName_oziq".
    if (text != key) return text;
    return i18n::t(QStringLiteral("ex") + field + QLatin1Char('_') + kFallback);
}

bool isGoldType(const QString& shopType) { return shopType == QLatin1String("oltin"); }

bool goldShop() { return session::shopType && isGoldType(*session::shopType); }

const QStringList& goldPurities() {
    static const QStringList p = {"375", "585", "750", "916", "925", "999"};
    return p;
}

QMap<QString, int64_t> goldPrices(const std::optional<QString>& jsonText) {
    QMap<QString, int64_t> out;
    const auto doc = json::parse(jsonText.value_or(QStringLiteral("{}")));
    if (!doc || !doc->is_object()) return out;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const auto num = json::asNum(it.value());
        if (!num) continue;
        const double v = num->get<double>();
        // Only finite prices above 0 are kept, so the lookups can use 0 for "no price". {"585":
        // 1500.5, "750": 0} gives just 585 at 1501. Of two keys with the same digits, the later
        // one read wins.
        if (!std::isfinite(v) || !(v > 0)) continue;
        const QString key = digitsOf(QString::fromStdString(it.key()));
        if (key.isEmpty()) continue;  // no purity to price
        out.insert(key, json::jsRound(v));
    }
    return out;
}

std::optional<int64_t> goldPrice(const QString& purity, std::optional<double> weight,
                                 const QMap<QString, int64_t>& prices) {
    // Written as a negated test so that a NaN weight is refused as well.
    if (!weight || !(*weight > 0)) return std::nullopt;
    const int64_t perGram = prices.value(digitsOf(purity), 0);
    if (perGram == 0) return std::nullopt;
    // 0.333 g at 1 500 is 499.5 and rounds up; the binary product may not.
    const auto w = decimal::fromDouble(*weight, 9);
    // With 9 places 0.333 is 333000000; times 1500 it is 499500000000, and divided by 10^9 that is
    // 499.5, rounded to 500.
    decimal::Int prod;
    if (w && decimal::mul(*w, decimal::Int(perGram), prod))
        return int64_t(decimal::roundDiv(prod, decimal::pow10(9)));
    // Reached when the weight has no such decimal or the exact product overflows; the
    // floating-point product then has to do.
    return json::jsRound(*weight * double(perGram));
}

std::optional<int64_t> goldFieldPrice(const QString& purity, std::optional<double> weight,
                                      const QString& unit, const QMap<QString, int64_t>& prices) {
    // Sold by the gram, the price is that of one gram and the weight is ignored. At 1500 per gram,
    // a 2 g piece gives 1500 here but 3000 for a unit such as "dona".
    if (unit == QLatin1String("gramm") || unit == QLatin1String("g")) {
        const int64_t perGram = prices.value(digitsOf(purity), 0);
        if (perGram == 0) return std::nullopt;
        return perGram;
    }
    return goldPrice(purity, weight, prices);
}

QString goldLine(const QString& purity, const QString& size, std::optional<double> weight,
                 const QString& stone) {
    QStringList parts;
    const QString p = cleanPart(purity);
    if (!p.isEmpty()) parts << p;
    // A weight of 0 counts as not given. Purity "585", size "17", weight 3.5 and stone "-" give
    // "585 · 3.5 g · №17".
    if (weight && std::isfinite(*weight) && *weight != 0)
        parts << json::numberText(*weight) + QStringLiteral(" g");
    const QString sz = cleanPart(size);
    if (!sz.isEmpty()) parts << QStringLiteral("№") + sz;
    const QString st = cleanPart(stone);
    if (!st.isEmpty()) parts << st;
    return parts.join(QStringLiteral(" · "));
}

QString itemLine(const QString& shopType, const QString& purity, const QString& size,
                 const QString& stone, std::optional<double> weight) {
    if (isGoldType(shopType)) return goldLine(purity, size, weight, stone);
    const QString sz = size.trimmed();
    // Outside gold only the size can show, and only for a type whose profile has sizes; otherwise
    // the line is empty even when a size is filled in.
    if (shopProfile(shopType).hasSizes && !sz.isEmpty())
        return i18n::t(QStringLiteral("sizeShort")) + QLatin1Char(' ') + sz;
    return QString();
}

} // namespace shop_types
