/*
 * Keeps the print settings in one global value, g_current, with a JSON copy in the preferences.
 * Shop objects and the cached copy both pass through normalize_, so bad or missing numbers end up
 * within range. replace_ writes memory and preference together, while loadCached, reset and
 * forgetLogo change the settings in memory alone. loadCached overwrites what is current, so it
 * belongs before the first setFromShop.
 */
#include "core/print_settings.h"

#include "core/async.h"
#include "core/receipt_logo.h"
#include "core/storage.h"

#include <algorithm>
#include <cmath>

namespace {

PrintSettings g_current;

// Shop field and the local key under which the preference keeps it.
struct Field {
    const char* shop;
    const char* local;
};
// loadCached uses this table to turn stored keys back into shop fields. A new setting needs a row
// here as well as a line in toJson and normalize_, or it is lost on restart.
constexpr Field kFields[] = {
    {"receipt_paper_mm", "receiptPaper"}, {"label_w_mm", "labelW"},   {"label_h_mm", "labelH"},
    {"label_gap_mm", "labelGap"},         {"label_dx_mm", "labelDx"}, {"label_dy_mm", "labelDy"},
    {"label_rot", "labelRot"},            {"label_font_pct", "labelFont"},
    {"receipt_layout", "receiptLayout"},  {"receipt_logo", "receiptLogo"},
};

// A missing key and a non-object both give null, which the readers turn into their defaults. The
// reference may point into the map and must not outlive it.
const Json& at(const Json& map, const char* key) {
    if (!map.is_object()) return json::nullValue();
    auto it = map.find(key);
    return it == map.end() ? json::nullValue() : *it;
}

// Pulls an outlying number to the nearest limit: a gap of 12 becomes 10, a shift of -20 becomes
// -15. Only a missing number gives none.
int clamped(const Json& v, int lo, int hi, int none) {
    const auto r = json::asInt(v);  // rounded half up; NaN and infinities count as missing
    return r ? int(std::clamp<int64_t>(*r, lo, hi)) : none;
}

// Unlike clamped, refuses an outlying number: a width of 130 gives 0, not 120. Zero can stand for
// refusal because both ranges in use start above it.
int inRange(const Json& v, int lo, int hi) {
    const auto r = json::asInt(v);  // rounded half up; NaN and infinities count as missing
    return r && *r >= lo && *r <= hi ? int(*r) : 0;
}

void warmLogo(const std::optional<QString>& path) { async::detach(ReceiptLogo::warm(path), QStringLiteral("receipt logo")); }

} // namespace

// ---- PrintSettings ----------------------------------------------------------

ReceiptLayout PrintSettings::layout() const { return receiptLayout ? ReceiptLayout::parse(*receiptLayout) : ReceiptLayout{}; }

Json PrintSettings::toJson() const {
    const auto text = [](const std::optional<QString>& s) { return s ? Json(json::ss(*s)) : Json(); };
    Json j = Json::object();
    j["receiptPaper"] = receiptPaper;
    j["labelW"] = labelW;
    j["labelH"] = labelH;
    j["labelGap"] = labelGap;
    j["labelDx"] = labelDx;
    j["labelDy"] = labelDy;
    j["labelRot"] = labelRot;
    j["labelFont"] = labelFont;
    j["receiptLayout"] = text(receiptLayout);
    j["receiptLogo"] = text(receiptLogo);
    return j;
}

// ---- print_settings ---------------------------------------------------------

namespace print_settings {

PrintSettings normalize_(const Json& m) {
    PrintSettings s;
    s.labelW = inRange(at(m, "label_w_mm"), 20, 120);
    s.labelH = inRange(at(m, "label_h_mm"), 15, 120);
    // Width and height count only as a pair: 58 by 10 loses the height, so the width goes too and
    // labels fall back to the A4 sheet.
    if (s.labelW == 0 || s.labelH == 0) s.labelW = s.labelH = 0;
    const auto paper = json::asInt(at(m, "receipt_paper_mm"));
    // An empty optional equals neither number, so it is dereferenced only when present.
    s.receiptPaper = paper == 58 || paper == 80 ? int(*paper) : 0;
    s.labelGap = clamped(at(m, "label_gap_mm"), 0, 10, 0);
    s.labelDx = clamped(at(m, "label_dx_mm"), -15, 15, 0);
    s.labelDy = clamped(at(m, "label_dy_mm"), -15, 15, 0);
    s.labelRot = json::asInt(at(m, "label_rot")) == 180 ? 180 : 0;
    s.labelFont = clamped(at(m, "label_font_pct"), 70, 150, 100);
    s.receiptLayout = layoutText_(at(m, "receipt_layout"));
    s.receiptLogo = logoUrl_(at(m, "receipt_logo"));
    return s;
}

std::optional<QString> layoutText_(const Json& v) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty()) return std::nullopt;
        return json::qs(s);
    }
    if (!v.is_object()) return std::nullopt;
    try {
        return json::qs(v.dump());
    } catch (const std::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
}

std::optional<QString> logoUrl_(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    const QString s = json::qs(v.get<std::string>());
    return s.startsWith(QLatin1String("/uploads/")) ? std::optional(s) : std::nullopt;
}

bool labelPrice() { return Store::get(QStringLiteral("label_price")) == QStringLiteral("1"); }
void setLabelPrice(bool on) { Store::set(QStringLiteral("label_price"), on ? QStringLiteral("1") : QStringLiteral("0")); }

} // namespace print_settings

// ---- PrintPrefs -------------------------------------------------------------

const PrintSettings& PrintPrefs::current() { return g_current; }

void PrintPrefs::replace_(PrintSettings next) {
    g_current = std::move(next);
    Store::set(QString::fromLatin1(kKey), QString::fromStdString(g_current.toJson().dump()));
}

void PrintPrefs::setFromShop(const Json& shop) {
    replace_(print_settings::normalize_(shop));
    warmLogo(g_current.receiptLogo);
}

void PrintPrefs::syncReceiptFromShop(const Json& shop) {
    if (!shop.is_object() || !shop.contains("receipt_layout") || !shop.contains("receipt_logo")) return;
    const auto design = print_settings::layoutText_(at(shop, "receipt_layout"));
    const auto path = print_settings::logoUrl_(at(shop, "receipt_logo"));
    // Compared first so that a sale with an unchanged design does not rewrite the preference. The
    // logo is warmed below either way.
    if (design != g_current.receiptLayout || path != g_current.receiptLogo) {
        PrintSettings next = g_current;
        next.receiptLayout = design;
        next.receiptLogo = path;
        replace_(std::move(next));
    }
    warmLogo(path);
}

void PrintPrefs::loadCached() {
    const auto raw = Store::get(QString::fromLatin1(kKey));
    if (!raw) return;
    if (const auto parsed = json::parse(*raw)) {
        const Json stored = json::asMap(*parsed);
        Json shop = Json::object();
        // Local names become shop names, so stored values go through the same checks as fresh
        // ones; a key absent from the stored copy gives its default.
        for (const auto& f : kFields) shop[f.shop] = at(stored, f.local);
        g_current = print_settings::normalize_(shop);
    }
    ReceiptLogo::loadCached();
}

void PrintPrefs::reset() { g_current = PrintSettings{}; }

// The stored copy keeps the path until the next replace_ writes the settings again.
void PrintPrefs::forgetLogo() {
    g_current.receiptLogo.reset();
    ReceiptLogo::clear();
}
