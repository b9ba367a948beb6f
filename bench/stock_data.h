/*
 * Generates the rows from their index alone, so each run measures the same data, and serves them
 * as JSON text. The text is dumped once on first use and kept for the life of the process, so
 * callers may hold pointers into it while parsing.
 */
#pragma once
// A big shop's assortment for the benchmarks: 50 000 products with names,
// codes, categories, prices, stock and some expiry dates, as the product list
// answer carries them.

#include "core/json.h"

#include <string>

namespace bench {

constexpr int kProducts = 50'000;
constexpr int64_t kNowMs = 1'765'800'000'000LL;  // mid-December 2025

inline Json productRows(int count = kProducts) {
    static const char* const names[] = {"Non", "Sut 1 l", "Shakar 1 kg", "Guruch lazer", "Kungaboqar yog'i 1 l",
                                        "Choy ko'k 100 g", "Makaron", "Tuxum 10 dona", "Qatiq 0,5 l", "Un oliy nav 2 kg"};
    static const char* const categories[] = {"Bakaleya", "Sut mahsulotlari", "Ichimliklar", "Non", "Shirinliklar", ""};
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json p = {{"id", i + 1},
                  {"name", std::string(names[i % 10]) + " " + std::to_string(i)},
                  {"stock", (i % 17) * 3 - 2},
                  {"sell_price", 4000 + (i % 50) * 500},
                  {"cost_price", 3500 + (i % 50) * 450},
                  {"unit", i % 7 == 0 ? "kg" : "dona"},
                  {"category", categories[i % 6]},
                  {"low_stock", 5}};
        // Every ninth row has no barcode key at all. The others get 13 digits, the prefix and a
        // ten-digit number.
        if (i % 9 != 0) p["barcode"] = "478" + std::to_string(1'000'000'000LL + i);
        if (i % 11 == 0) p["expiry_date"] = "2025-12-2" + std::to_string(i % 10);
        rows.push_back(std::move(p));
    }
    return rows;
}

inline const std::string& productListText() {
    static const std::string s = productRows().dump();
    return s;
}

} // namespace bench
