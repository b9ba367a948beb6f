// The product card's more block with its batches: a grocery product with
// batches in every tone and one expiry editor open, the same shelf in a shop
// that does not track expiry dates, and a product without batches.
#include "gallery.h"

#include "core/api.h"
#include "core/session.h"
#include "screens/inventory/product_batches.h"
#include "screens/inventory/product_edit.h"

#include <QDate>
#include <QDateTime>

namespace {

using gallery::Register;
using gallery::Scene;

void batchesShop(const char* type) {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}});
    // Nothing to ask: the lists are handed in.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
}

std::string batchesSceneDay(int days) { return QDate::currentDate().addDays(days).toString(Qt::ISODate).toStdString(); }

std::string batchesSceneCame(int daysAgo) {
    QDateTime at = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    at.setTime(QTime(4, 30));
    return at.toString(Qt::ISODate).toStdString();
}

Json batchesSceneRow(int64_t id, double qty, std::optional<int> expiryDays, int cameDaysAgo) {
    return {{"id", id},
            {"qty_left", qty},
            {"expiry_date", expiryDays ? Json(batchesSceneDay(*expiryDays)) : Json()},
            {"created_at", batchesSceneCame(cameDaysAgo)}};
}

// Sut 1 l: seven deliveries, one gone off, one undated; the sixth and seventh dots stay still.
QList<Batch> batchesSceneList() {
    return models::mapList<Batch>(Json::array({
        batchesSceneRow(7001, 3, -1, 9),
        batchesSceneRow(7002, 4, 2, 6),
        batchesSceneRow(7003, 5, 5, 4),
        batchesSceneRow(7004, 4, 0, 3),
        batchesSceneRow(7005, 3, 9, 2),
        batchesSceneRow(7006, 2, std::nullopt, 1),
        batchesSceneRow(7007, 3, 12, 0),
    }));
}

Product batchesSceneProduct() {
    return Product(Json{{"id", 102},
                        {"name", "Sut 1 l"},
                        {"unit", "dona"},
                        {"sell_price", 12000},
                        {"cost_price", 10000},
                        {"stock", 24},
                        {"expiry_date", batchesSceneDay(-1)}});
}

// The card with its more block open.
Scene batchesScene(const char* name, const char* type, std::function<void(Batches*)> fill) {
    return Scene{QString::fromLatin1(name),
                 [fill] {
                     auto* page = new ProductEditPage(batchesSceneProduct());
                     page->setSuppliers({});
                     page->setMore(true);
                     if (auto* b = page->findChild<Batches*>()) fill(b);
                     return page;
                 },
                 1900, [type] { batchesShop(type); }, [] { Session::reset(); }};
}

Register batchesOpen(batchesScene("product-batches", "oziq", [](Batches* b) {
    const QList<Batch> list = batchesSceneList();
    b->setBatches(list);
    b->toggle(list[5]);
}));
Register batchesNoExpiry(batchesScene("product-batches-no-expiry", "xoztovar", [](Batches* b) {
    b->setBatches(batchesSceneList());
}));
Register batchesNone(batchesScene("product-batches-none", "oziq", [](Batches* b) { b->setBatches({}); }));

} // namespace
