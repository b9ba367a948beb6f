#pragma once
// One label to print: a price label or, in jewellery shops, a jewellery tag.
// Goods intake, the product card and the printer sample make them; the label
// document prints them.

#include <QString>

#include <optional>

struct LabelItem {
    QString name;                  // printed on a price label
    double price = 0;              // selling price, whole currency units
    QString code;                  // what the barcode or QR code carries
    std::optional<QString> proba;  // fineness, such as "585"
    std::optional<double> weight;  // grams
    std::optional<QString> size;   // ring or clothing size; price labels print it too
    std::optional<QString> stone;  // the insert

    bool operator==(const LabelItem&) const = default;
};
