/*
 * Flattens a sale detail into plain receipt values: the scalar fields first, then payments, the
 * lines, and the shop, customer and seller maps.
 */
#include "core/receipt_data.h"

ReceiptData ReceiptData::fromSale(const SaleDetail& d) {
    ReceiptData r;
    r.id = d.id();
    r.createdAt = d.createdAt();
    r.total = d.total();
    r.paymentType = d.paymentType();

    Json payments = Json::array();
    for (const auto& p : d.payments()) payments.push_back(p.map());
    // An empty list leaves the field unset, so a present value has at least one entry.
    if (!payments.empty()) r.payments = std::move(payments);

    for (const SaleItem& it : d.items()) {
        ReceiptLine line;
        line.name = it.name();
        line.qty = it.qty();
        line.price = it.price();
        line.unit = it.unit();
        line.imei = it.sN("imei");
        line.warrantyUntil = it.sN("warranty_until");
        r.items.push_back(std::move(line));
    }

    const auto mapOf = [](const std::optional<JsonView>& v) -> std::optional<Json> {
        if (!v) return std::nullopt;
        return v->map();
    };
    r.shop = mapOf(d.shop());
    r.customer = mapOf(d.customer());
    r.seller = mapOf(d.seller());

    // Adds up from 0: returns of 5 and 7 give 12.
    for (const auto& ret : d.returns()) r.returned += ret.n("total");
    r.discount = d.discount();
    return r;
}
