#pragma once
// Purchase orders to suppliers and the reorder suggestions they start from.

#include "core/models/model.h"

// A line of an order; its keys are read directly.
class OrderItem : public JsonView {
    ZELMORA_MODEL(OrderItem, JsonView)
};

class Order : public JsonView {
    ZELMORA_MODEL(Order, JsonView)
    int64_t id() const { return i("id"); }
    // "draft", or "sent" once sent.
    QString status() const { return s("status", QStringLiteral("draft")); }
    QList<OrderItem> items() const { return models::mapList<OrderItem>(*this, "items"); }
    std::optional<QString> supplierName() const { return sN("supplier_name"); }
    std::optional<int64_t> supplierId() const { return iN("supplier_id"); }
    std::optional<QString> supplierPhone() const { return sN("supplier_phone"); }
    QString createdAt() const { return s("created_at"); }
};

// A product to reorder.
class OrderSuggestion : public JsonView {
    ZELMORA_MODEL(OrderSuggestion, JsonView)
    double stock() const { return n("stock"); }
    // Sold in the last 30 days.
    double sold30() const { return n("sold30"); }
    std::optional<int64_t> supplierId() const { return iN("supplier_id"); }
};
