#pragma once
// The current print settings of this device (stand-in: kept as the JSON
// object stored under "print_settings"; the typed settings, their
// normalisation and the receipt logo fetch come with printing).

#include "core/json.h"

class PrintPrefs {
public:
    // Reads "print_settings" and the cached logo "receipt_logo_data"; nothing
    // when the settings are missing; every failure is ignored.
    static void loadCached();
    // Takes the shop's print fields and stores them under "print_settings".
    static void setFromShop(const Json& shopMap);
    // Takes the receipt design and logo that a sale's "shop" carries; a map
    // without both keys changes nothing.
    static void syncReceiptFromShop(const Json& shopMap);
    static const Json& current();
    static const Json& logo();
    static void reset();
};
