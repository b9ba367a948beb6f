#pragma once
// Goods: products of the shop's stock, barcode look-ups, batches, the shared
// catalog, the stocktake and the IMEI check.

#include "core/models/model.h"

// A product of the shop's stock (list rows, edit and intake answers, look-ups).
class Product : public JsonView {
    ZELMORA_MODEL(Product, JsonView)
    // Null for a product that has no id yet (unlike Batch::id, which is 0).
    std::optional<int64_t> id() const { return iN("id"); }
    QString name() const { return s("name"); }
    double sellPrice() const { return n("sell_price"); }
    double costPrice() const { return n("cost_price"); }
    double stock() const { return n("stock"); }
    std::optional<QString> barcode() const { return sN("barcode"); }
    std::optional<QString> category() const { return sN("category"); }
    // As the service sends it; Api makes it absolute where it is shown.
    std::optional<QString> imageUrl() const { return sN("image_url"); }
    std::optional<QString> imei() const { return sN("imei"); }
    std::optional<QString> size() const { return sN("size"); }
    std::optional<QString> stone() const { return sN("stone"); }
    std::optional<double> weightG() const { return nN("weight_g"); }
    std::optional<QString> proba() const { return sN("proba"); }
    double discountPercent() const { return n("discount_percent"); }
    std::optional<double> priceAfterDiscount() const { return nN("price_after_discount"); }
    std::optional<QString> expiryDate() const { return sN("expiry_date"); }
    std::optional<int64_t> daysLeft() const { return iN("days_left"); }
    std::optional<double> lowStockThreshold() const { return nN("low_stock_threshold"); }
    bool noCode() const { return b("no_code"); }
    std::optional<QString> plu() const { return sN("plu"); }
    std::optional<double> priceQty() const { return nN("price_qty"); }
    std::optional<int64_t> supplierId() const { return iN("supplier_id"); }
    std::optional<QString> supplierName() const { return sN("supplier_name"); }
};

// The weighing-scale part of a barcode look-up.
class ScaleInfo : public JsonView {
    ZELMORA_MODEL(ScaleInfo, JsonView)
    QString plu() const { return s("plu"); }
    double qty() const { return n("qty"); }
};

// A code that the shared catalog knows.
class BarcodeCatalogHit : public JsonView {
    ZELMORA_MODEL(BarcodeCatalogHit, JsonView)
    std::optional<int64_t> id() const { return iN("id"); }
    QString barcode() const { return s("barcode"); }
    QString name() const { return s("name"); }
    QString unit() const { return s("unit", QStringLiteral("dona")); }
    std::optional<QString> categoryUz() const { return sN("category_uz"); }
    std::optional<QString> source() const { return sN("source"); }
};

// The answer of a barcode look-up.
class BarcodeLookup : public JsonView {
    ZELMORA_MODEL(BarcodeLookup, JsonView)
    QString code() const { return s("code"); }
    std::optional<Product> product() const { return models::objectOrNull<Product>(*this, "product"); }
    std::optional<ScaleInfo> scale() const { return models::objectOrNull<ScaleInfo>(*this, "scale"); }
    std::optional<BarcodeCatalogHit> catalog() const { return models::objectOrNull<BarcodeCatalogHit>(*this, "catalog"); }
    // Null when the service did not judge the code at all.
    std::optional<bool> valid() const { return models::flagOrNull(*this, "valid"); }
};

class ProductBarcode : public JsonView {
    ZELMORA_MODEL(ProductBarcode, JsonView)
    QString barcode() const { return s("barcode"); }
};

class Batch : public JsonView {
    ZELMORA_MODEL(Batch, JsonView)
    int64_t id() const { return i("id"); }
    double qtyLeft() const { return n("qty_left"); }
    std::optional<QString> expiryDate() const { return sN("expiry_date"); }
    QString createdAt() const { return s("created_at"); }
};

// A category of the shared catalog; children nest to any depth.
class CatalogCategory : public JsonView {
    ZELMORA_MODEL(CatalogCategory, JsonView)
    int64_t id() const { return i("id"); }
    QString nameUz() const { return s("name_uz"); }
    QString nameRu() const { return s("name_ru"); }
    std::optional<QString> glyph() const { return sN("glyph"); }
    std::optional<QString> color() const { return sN("color"); }
    int64_t productCount() const { return i("product_count"); }
    QList<CatalogCategory> children() const { return models::mapList<CatalogCategory>(*this, "children"); }
};

class CatalogProduct : public JsonView {
    ZELMORA_MODEL(CatalogProduct, JsonView)
    QString nameUz() const { return s("name_uz"); }
    // Unlike a category's, null when the catalog has no Russian name.
    std::optional<QString> nameRu() const { return sN("name_ru"); }
    std::optional<QString> brand() const { return sN("brand"); }
    QString unit() const { return s("unit", QStringLiteral("dona")); }
    std::optional<double> volumeValue() const { return nN("volume_value"); }
    std::optional<QString> volumeUnit() const { return sN("volume_unit"); }
    std::optional<QString> categoryUz() const { return sN("category_uz"); }
    std::optional<QString> imageUrl() const { return sN("image_url"); }
};

// The open stocktake.
class InventorySession : public JsonView {
    ZELMORA_MODEL(InventorySession, JsonView)
    QList<JsonView> marks() const { return l("marks"); }
    int64_t total() const { return i("total"); }
};

// A counted line of a stocktake count answer.
class StocktakeRow : public JsonView {
    ZELMORA_MODEL(StocktakeRow, JsonView)
    double diff() const { return n("diff"); }
};

// The check of a sold device by its IMEI.
class ImeiInfo : public JsonView {
    ZELMORA_MODEL(ImeiInfo, JsonView)
    Product product() const { return models::objectOrEmpty<Product>(*this, "product"); }
    std::optional<JsonView> sold() const { return m("sold"); }
    std::optional<JsonView> warranty() const { return m("warranty"); }
};
