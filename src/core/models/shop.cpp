#include "core/models/shop.h"

std::optional<QString> Shop::receiptLayoutRaw() const {
    const Json& v = (*this)["receipt_layout"];
    if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        return json::qs(text);
    }
    if (v.is_object()) {
        // Replace rather than throw should a text hold bytes that are not UTF-8.
        return json::qs(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    return std::nullopt;
}
