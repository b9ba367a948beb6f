#pragma once
// Sales and returns: the sale answer, the history rows, one sale's card, the
// return look-up and the returns of the month.

#include "core/models/goods.h"

// The answer of a sale; a sale queued offline has a negative temporary id.
class Sale : public JsonView {
    ZELMORA_MODEL(Sale, JsonView)
    int64_t id() const { return i("id"); }
};

// A row of the sales history.
class SaleRow : public JsonView {
    ZELMORA_MODEL(SaleRow, JsonView)
    int64_t id() const { return i("id"); }
    QString createdAt() const { return s("created_at"); }
    double total() const { return n("total"); }
    double returned() const { return n("returned"); }
    QString paymentType() const { return s("payment_type"); }
    // The methods of a split payment, comma-separated.
    std::optional<QString> payMethods() const { return sN("pay_methods"); }
    // A one-line summary of the goods, not a list.
    std::optional<QString> items() const { return sN("items"); }
    std::optional<QString> customerName() const { return sN("customer_name"); }
    std::optional<QString> sellerName() const { return sN("seller_name"); }
    std::optional<int64_t> createdBy() const { return iN("created_by"); }
    std::optional<QString> imageUrl() const { return sN("image_url"); }
};

// A row of the dashboard's recent sales.
class RecentSale : public SaleRow {
    ZELMORA_MODEL(RecentSale, SaleRow)
};

// A line of one sale.
class SaleItem : public JsonView {
    ZELMORA_MODEL(SaleItem, JsonView)
    QString name() const { return s("name"); }
    double qty() const { return n("qty"); }
    double price() const { return n("price"); }
    QString unit() const { return s("unit", QStringLiteral("dona")); }
    double returnedQty() const { return n("returned_qty"); }
};

// One sale with its lines, payments and returns.
class SaleDetail : public JsonView {
    ZELMORA_MODEL(SaleDetail, JsonView)
    int64_t id() const { return i("id"); }
    QString createdAt() const { return s("created_at"); }
    double total() const { return n("total"); }
    double discount() const { return n("discount"); }
    QString paymentType() const { return s("payment_type"); }
    QList<JsonView> payments() const { return l("payments"); }
    QList<SaleItem> items() const { return models::mapList<SaleItem>(*this, "items"); }
    QList<JsonView> returns() const { return l("returns"); }
    std::optional<JsonView> customer() const { return m("customer"); }
    std::optional<JsonView> seller() const { return m("seller"); }
    // The shop's receipt fields.
    std::optional<JsonView> shop() const { return m("shop"); }
};

// A seller of the history filter; its keys are read directly.
class SaleSeller : public JsonView {
    ZELMORA_MODEL(SaleSeller, JsonView)
};

// A sold line that a scanned code may be returned against.
class ReturnCandidate : public JsonView {
    ZELMORA_MODEL(ReturnCandidate, JsonView)
    int64_t saleId() const { return i("sale_id"); }
    int64_t saleItemId() const { return i("sale_item_id"); }
    QString createdAt() const { return s("created_at"); }
    std::optional<QString> customerName() const { return sN("customer_name"); }
    double price() const { return n("price"); }
    double leftQty() const { return n("left_qty"); }
    double qty() const { return n("qty"); }
    QString paymentType() const { return s("payment_type"); }
    std::optional<QString> payMethods() const { return sN("pay_methods"); }
};

class ReturnLookup : public JsonView {
    ZELMORA_MODEL(ReturnLookup, JsonView)
    std::optional<Product> product() const { return models::objectOrNull<Product>(*this, "product"); }
    std::optional<JsonView> scale() const { return m("scale"); }
    QList<ReturnCandidate> candidates() const { return models::mapList<ReturnCandidate>(*this, "candidates"); }
    // The code as the service read it.
    QString code() const { return s("code"); }
};

// A return (a row of the month's returns, and the answer of a return).
class ReturnRow : public JsonView {
    ZELMORA_MODEL(ReturnRow, JsonView)
    std::optional<int64_t> saleId() const { return iN("sale_id"); }
    QString refundType() const { return s("refund_type"); }
    std::optional<QString> reason() const { return sN("reason"); }
    double total() const { return n("total"); }
    std::optional<QString> customerName() const { return sN("customer_name"); }
    QString createdAt() const { return s("created_at"); }
};

class ReturnsInfo : public JsonView {
    ZELMORA_MODEL(ReturnsInfo, JsonView)
    QList<ReturnRow> items() const { return models::mapList<ReturnRow>(*this, "items"); }
    int64_t count() const { return i("count"); }
    double total() const { return n("total"); }
};
