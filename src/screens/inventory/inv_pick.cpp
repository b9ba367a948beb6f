/*
 * Works out the next pick map for each user action on a product, with no widget involved. Each
 * step takes the current map, changes a copy and returns it with an outcome, so the caller's map
 * stays as it was until the caller takes the new one. Quantities are kept as text and parsed for
 * the product's unit whenever a number is needed, so half-typed input can stand until blur settles
 * it. The lines to send are read from the same texts.
 */
#include "screens/inventory/inv_pick.h"

#include "core/transfer_util.h"
#include "core/units.h"

#include <algorithm>
#include <cmath>

namespace inv_pick {

QString unitOf(const Product& p) { return p.s("unit", QStringLiteral("dona")); }

double maxSendable(const Product& p) {
    const double stock = p.stock();
    if (!std::isfinite(stock)) return 0;
    // The 1e-9 keeps a whole count that floating point left just short from losing a piece:
    // 2.9999999999 gives 3, not 2.
    const double s = units::isFractional(unitOf(p)) ? transfer_util::r3(stock) : std::floor(stock + 1e-9);
    return s > 0 ? s : 0;
}

void PickMap::set(int64_t id, const QString& text) {
    if (!text_.contains(id)) order_ << id;
    text_.insert(id, text);
}

void PickMap::remove(int64_t id) {
    if (text_.remove(id)) order_.removeOne(id);
}

double pickedQty(const PickMap& m, const Product& p) {
    const auto id = p.id();
    if (!id || !m.contains(*id)) return 0;
    return units::parseQty(m.text(*id), unitOf(p));
}

namespace {

Step pickChanged(PickMap m) { return Step{std::move(m), Outcome::Changed}; }

} // namespace

Step toggle(const PickMap& m, const Product& p) {
    const auto id = p.id();
    if (!id) return {m};
    if (m.contains(*id)) {
        PickMap next = m;
        next.remove(*id);
        return pickChanged(std::move(next));
    }
    const double s = maxSendable(p);
    if (s <= 0) return {m};
    if (m.size() >= kMaxPicks) return {m, Outcome::TooMany};
    PickMap next = m;
    // Starts at 1, or at all there is when less is left: 0.4 of a measured unit starts at 0.4.
    next.set(*id, units::qtyText(std::min(1.0, s)));
    return pickChanged(std::move(next));
}

Step add(const PickMap& m, const Product& p, double amount) {
    const auto id = p.id();
    if (!id) return {m};
    const bool picked = m.contains(*id);
    if (!picked && m.size() >= kMaxPicks) return {m, Outcome::TooMany};
    const QString unit = unitOf(p);
    const double current = picked ? units::parseQty(m.text(*id), unit) : 0;
    const double s = maxSendable(p);
    // A typed text above the limit is not lowered here; only blur does that.
    if (current >= s) return {m, Outcome::MaxReached};
    const double raised = units::parseQty(units::qtyText(transfer_util::r3(current + amount)), unit);
    // With 4 picked, 3 added and 5 sendable, the sum 7 is cut to 5 and still counts as Changed.
    const double next = std::min(raised, s);
    if (!(next > 0)) return {m};
    PickMap out = m;
    out.set(*id, units::qtyText(next));
    return pickChanged(std::move(out));
}

Step minus(const PickMap& m, const Product& p) {
    const auto id = p.id();
    if (!id || !m.contains(*id)) return {m};
    const double q = units::parseQty(m.text(*id), unitOf(p));
    PickMap out = m;
    // Reaching 0 drops the product: 1.5 becomes 0.5, and the next minus removes it.
    if (q - 1 > 0) out.set(*id, units::qtyText(transfer_util::r3(q - 1)));
    else out.remove(*id);
    return pickChanged(std::move(out));
}

QString typedDigits(const QString& typed) {
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char(','))
            out += c;
    return out;
}

Step type(const PickMap& m, const Product& p, const QString& typed) {
    const auto id = p.id();
    if (!id) return {m};
    PickMap out = m;
    // The entry stays even when the text is empty, so clearing the field to write another number
    // does not untick the product.
    out.set(*id, typedDigits(typed));
    if (out == m) return {m};
    return pickChanged(std::move(out));
}

Step blur(const PickMap& m, const Product& p) {
    const auto id = p.id();
    if (!id || !m.contains(*id)) return {m};
    const double a = units::parseQty(m.text(*id), unitOf(p));
    PickMap out = m;
    if (a > 0) out.set(*id, units::qtyText(std::min(a, maxSendable(p))));
    else out.remove(*id);
    if (out == m) return {m};
    return pickChanged(std::move(out));
}

QList<PickLine> lines(const PickMap& m, const QHash<int64_t, Product>& products) {
    QList<PickLine> out;
    for (const int64_t id : m.ids()) {
        const auto it = products.constFind(id);
        // A product gone after a reload is passed over here, while its pick stays in the map.
        if (it == products.constEnd()) continue;
        const double q = units::parseQty(m.text(id), unitOf(*it));
        if (q > 0) out << PickLine{*it, q};
    }
    return out;
}

QStringList overSendable(const QList<PickLine>& lines) {
    QStringList names;
    for (const PickLine& l : lines)
        if (l.qty > maxSendable(l.product) + 1e-9) names << l.product.name();
    return names;
}

double scanAmount(const std::optional<BarcodeLookup>& answer) {
    if (!answer) return 1;
    const auto scale = answer->scale();
    return scale && scale->qty() > 0 ? scale->qty() : 1;
}

} // namespace inv_pick
