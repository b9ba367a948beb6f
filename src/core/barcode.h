#pragma once
// Product codes: cleaning, equality, search matching, EAN-13 checks and
// patterns, Code 128 (sets B and C) for every other code, the symbol a price
// label prints and its module width, and the sample weighing-scale code of a
// PLU. Pure functions; unusable input gives none or false, nothing throws.

#include <QList>
#include <QString>

#include <optional>

// One barcode ready to be drawn on a label.
struct LabelSymbol {
    QString kind;     // "ean13" or "code128"
    QString text;     // what is encoded and printed under the bars
    QString modules;  // '1' bar, '0' space, left to right, without quiet zones
    int quiet = 0;    // quiet zone on each side, in modules

    bool isEan() const { return kind == QLatin1String("ean13"); }
    int totalModules() const { return int(modules.size()) + 2 * quiet; }
};

namespace barcode {

// Trimmed, without whitespace, "-" and "_", upper-cased; null gives "".
QString kodTozala(const QString& code);
// Same product code: equal after cleaning, or both digits only and equal
// without leading zeros.
bool kodlarTeng(const QString& a, const QString& b);
// Whether a product matches a search by name, barcode text or code equality.
bool tovarMos(const QString& query, const QString& barcode, const QString& name);

int ean13CheckDigit(const QString& twelveDigits);
bool isEan13(const QString& text);
// The code as a valid thirteen-digit EAN-13 (UPC-A gets its leading 0).
std::optional<QString> labelEan13(const QString& code);
// The 95-module pattern of thirteen digits.
std::optional<QString> ean13Modules(const QString& text);

// Symbol values with start and check, or none when the text cannot be encoded.
std::optional<QList<int>> code128Values(const QString& text);
// Module pattern including the stop.
std::optional<QString> code128Modules(const QString& text);

std::optional<LabelSymbol> labelSymbol(const QString& code);
// Module width in printer dots (8 per mm): 3, 2, or 0 when it does not fit.
int pickModuleDots(int totalModules, double preferredMm, double maxMm);

// The sample scale code of a PLU: "22", five PLU digits, weight "02000", check digit.
QString scaleBarcode(const QString& plu);

} // namespace barcode
