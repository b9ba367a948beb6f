#pragma once
// What each type of shop asks of its goods (units, expiry dates, scale codes,
// sizes, IMEI numbers, a default low-stock threshold), the hint values of the
// goods intake, and the per-gram prices and item lines of gold shops.
//
// The shop type and the gold price text are the signed-in shop's ("type" and
// "gold_prices" of the shop, kept by the session); callers pass them in.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct ShopProfile {
    QStringList units;  // unit keys offered, in order
    bool hasExpiry = false;
    bool hasScale = false;
    bool singlePiece = false;
    bool hasSizes = false;
    bool hasImei = false;
    double lowStock = 0;  // threshold for products without their own
};

// Hint values of the goods intake form.
struct Examples {
    QString barcode;
    QString qty;
    QString cost;
    QString sell;
};

// One row of the shop-type choice: the id and the glyph name shown for it.
struct ShopTypeDef {
    const char* id;
    const char* glyph;
};

namespace shop_types {

// The nine shop types in the order every shop-type choice shows them.
const QList<ShopTypeDef>& shopTypeDefs();
// The label of a type: the translation of "stype_" + id, read as it stands.
QString shopTypeLabel(const QString& id);
// The nine shop type ids, in the same order; any other type (or none) uses "oziq".
const QStringList& shopTypes();
ShopProfile shopProfile(const QString& shopType);
Examples examples(const QString& shopType);
// Translation of "ex<field>_<type>", or of "ex<field>_oziq" when the tables
// have no text for this type.
QString exampleText(const QString& field, const QString& shopType);

bool isGoldType(const QString& shopType);
// The signed-in shop is a jewellery shop.
bool goldShop();
// Purities offered for gold goods, in order.
const QStringList& goldPurities();

// Purity digits -> whole price per gram, from the shop's "gold_prices" JSON
// object text (none reads as "{}"); entries that are not a positive number are
// left out, and unreadable text gives no prices.
QMap<QString, int64_t> goldPrices(const std::optional<QString>& jsonText);
// weight x per-gram price of the purity, half up; none without a positive
// weight or a price.
std::optional<int64_t> goldPrice(const QString& purity, std::optional<double> weight,
                                 const QMap<QString, int64_t>& prices);
// A per-gram product ("gramm", "g") takes the per-gram price; any other unit
// the price of the whole piece.
std::optional<int64_t> goldFieldPrice(const QString& purity, std::optional<double> weight,
                                      const QString& unit, const QMap<QString, int64_t>& prices);
// "585 · 3 g · №17 · fianit": the non-empty parts joined by " · ".
QString goldLine(const QString& purity, const QString& size, std::optional<double> weight,
                 const QString& stone = QString());
// The detail line of an item for the shop's type: the gold line, a size, or nothing.
QString itemLine(const QString& shopType, const QString& purity, const QString& size,
                 const QString& stone, std::optional<double> weight);

} // namespace shop_types
