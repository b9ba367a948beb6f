#pragma once
// How this device prints: the shop's print settings (paper, label size and
// calibration, receipt design, logo path), normalised and mirrored in the
// preference "print_settings" so prints come out right before the service
// first answers; and the device's label-price switch.

#include "core/json.h"
#include "core/receipt_layout.h"

#include <QString>

#include <optional>

// A value: every change makes a new one.
struct PrintSettings {
    int receiptPaper = 0;  // mm: 0 (A4 page), 58 or 80
    int labelW = 0;        // mm: 0 (A4 sheet) or 20..120, paired with labelH
    int labelH = 0;        // mm: 0 or 15..120
    int labelGap = 0;      // mm: 0..10
    int labelDx = 0;       // mm: -15..15
    int labelDy = 0;       // mm: -15..15
    int labelRot = 0;      // degrees: 0 or 180
    int labelFont = 100;   // percent: 70..150
    std::optional<QString> receiptLayout;  // JSON text, never empty
    std::optional<QString> receiptLogo;    // a path under "/uploads/"

    // The design; the default one when there is none or it does not parse.
    ReceiptLayout layout() const;
    // The ten local keys in the stored order.
    Json toJson() const;

    bool operator==(const PrintSettings&) const = default;
};

class PrintPrefs {
public:
    static constexpr const char* kKey = "print_settings";

    // What every document reads when it is built.
    static const PrintSettings& current();

    // The print fields of a shop object replace every setting (missing keys
    // give the defaults); the logo is fetched or forgotten to match.
    static void setFromShop(const Json& shopMap);
    // Only the receipt design and logo path of a sale's "shop", and only when
    // it carries both keys (null counts); the logo is fetched to match.
    static void syncReceiptFromShop(const Json& shopMap);
    // Restores the settings and then the logo from the preferences; with no
    // settings stored, neither.
    static void loadCached();

    // Defaults again (tests).
    static void reset();
    // A branch switch: the logo path leaves the settings in memory and the
    // cached logo is forgotten (ReceiptLogo::clear); the rest stays until the
    // new shop's settings arrive.
    static void forgetLogo();

private:
    static void replace_(PrintSettings next);
};

namespace print_settings {

PrintSettings normalize_(const Json& shopMap);
// A non-empty text as it is, a map as its JSON text, anything else none.
std::optional<QString> layoutText_(const Json& value);
// A text under "/uploads/", anything else none.
std::optional<QString> logoUrl_(const Json& value);

// Whether price labels show the price (preference "label_price", off by default).
bool labelPrice();
void setLabelPrice(bool on);

} // namespace print_settings
