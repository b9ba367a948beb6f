#include "core/print_settings.h"

#include "core/api.h"
#include "core/storage.h"

namespace {
Json g_current = Json::object();
Json g_logo = nullptr;
} // namespace

void PrintPrefs::loadCached() {
    const auto raw = Store::get(QStringLiteral("print_settings"));
    if (!raw) return;
    auto parsed = json::parse(*raw);
    if (!parsed || !parsed->is_object()) return;
    g_current = std::move(*parsed);
    if (const auto logo = Store::get(QStringLiteral("receipt_logo_data"))) {
        auto l = json::parse(*logo);
        if (l && l->is_object()) g_logo = std::move(*l);
    }
}

void PrintPrefs::setFromShop(const Json& shop) {
    if (!shop.is_object()) return;
    static const std::pair<const char*, const char*> fields[] = {
        {"receipt_paper_mm", "receiptPaper"}, {"label_w_mm", "labelW"},   {"label_h_mm", "labelH"},
        {"label_gap_mm", "labelGap"},         {"label_dx_mm", "labelDx"}, {"label_dy_mm", "labelDy"},
        {"label_rot", "labelRot"},            {"label_font_pct", "labelFont"},
        {"receipt_layout", "receiptLayout"},  {"receipt_logo", "receiptLogo"},
    };
    Json next = Json::object();
    for (const auto& [from, to] : fields) {
        auto it = shop.find(from);
        next[to] = it == shop.end() ? Json(nullptr) : *it;
    }
    g_current = std::move(next);
    Store::set(QStringLiteral("print_settings"), QString::fromStdString(g_current.dump()));
}

namespace {
QString layoutText(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}
QString logoAddress(const Json& v) { return Api::imageUrl(json::asStr(v)).value_or(QString()); }
} // namespace

void PrintPrefs::syncReceiptFromShop(const Json& shop) {
    if (!shop.is_object() || !shop.contains("receipt_layout") || !shop.contains("receipt_logo")) return;
    const QString layout = layoutText(shop["receipt_layout"]);
    const QString logo = logoAddress(shop["receipt_logo"]);
    const auto cur = [](const char* k) { return g_current.contains(k) ? g_current[k] : Json(); };
    if (layout != layoutText(cur("receiptLayout")) || logo != logoAddress(cur("receiptLogo"))) {
        Json next = g_current.is_object() ? g_current : Json::object();
        next["receiptLayout"] = layout.toStdString();
        next["receiptLogo"] = logo.isEmpty() ? Json() : Json(logo.toStdString());
        g_current = std::move(next);
        Store::set(QStringLiteral("print_settings"), QString::fromStdString(g_current.dump()));
    }
    // Preparing the logo for printing comes with the print module.
}

const Json& PrintPrefs::current() { return g_current; }
const Json& PrintPrefs::logo() { return g_logo; }

void PrintPrefs::reset() {
    g_current = Json::object();
    g_logo = nullptr;
}
