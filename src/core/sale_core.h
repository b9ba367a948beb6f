#pragma once
// The rules of a sale shared by the kassa sale screen and the POS desk:
// adding to a cart with the stock test, the "items" of POST /sales, the
// idempotency key kept per cart and payload, and what the user is told about
// the service's sale errors.
//
// The core shows no widgets: notices and the sell-anyway question go through
// two hooks that the interface installs (toasts and the sheet). Until it does,
// notices go to the debug output and the question is answered "no", so nothing
// is ever sold into minus stock without a person agreeing.

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace sale_core {

// What a toast would show.
struct Notice {
    enum Kind {
        Error,         // an error toast: title and optional subtitle
        ActionFailed,  // the action-failed toast of `error`, titled `title`
    };
    Kind kind = Error;
    QString title;
    QString subtitle;
    std::exception_ptr error;  // ActionFailed only
};
using Notifier = std::function<void(const Notice&)>;
// Null puts the default (debug output) back.
void setNotifier(Notifier notifier);

// Asks whether to sell into minus stock for the short rows; true = sell.
using SellAnywayAsker = std::function<QCoro::Task<bool>(QObject* context, QList<Json> rows)>;
// Null puts the default back, which answers false.
void setSellAnywayAsker(SellAnywayAsker asker);

// Both hooks back to their defaults (tests).
void resetHooks();

// Adds qty of the product to its line (the last one holding it) or to a new
// line, rounded to 0.001. None, with a "stockShort" notice, when the new
// quantity would exceed the product's stock; none as well for a product
// without an id, which the store could not keep. A line that was there takes
// the product as given (its price and stock as they are now). Returns the
// line's quantity.
std::optional<double> addLineToCart(Cart& cart, const Product& product, double qty);

// One item per line with a quantity above 0, in line order:
// {"product_id", "qty"[, "price"]}; "price" (the spread unit price) only when
// the cart has a discount.
Json saleItemsOf(const Cart& cart);

// The stored key map (an empty object for anything unreadable) and its save.
Json readSaleUids();
void saveSaleUids(const Json& map);

// The "client_uid" for this cart and payload: the kept one while the payload
// is the same, else a new one. Records it in the map, drops the entries of
// carts that are no longer in the cart store, and stores the map. The map
// keeps only a digest of the payload (which names the customer).
QString saleUidFor(Json& map, int64_t cartId, const Json& payload);
// Forgets a cart's key (after its sale succeeded or the cart was removed)
// and stores the map.
void dropSaleUid(Json& map, int64_t cartId);

// Tells the user about a failed sale; false only for "insufficient_stock",
// where the caller offers the stock choices.
bool explainSaleError(std::exception_ptr error);
bool explainSaleError(const std::exception& error);

// The short rows of an insufficient-stock answer (empty for other errors).
QList<Json> saleStockRows(std::exception_ptr error);
QList<Json> saleStockRows(const std::exception& error);

// True when the user chose to sell into minus stock (through the asker).
QCoro::Task<bool> askSellAnyway(QObject* context, QList<Json> rows);

// Whether the total the service booked for a sale, rounded half up to a
// whole unit, is not what the cart showed and the cashier took.
bool totalDiffers(double booked, int64_t collected);
// "Kassada olindi: 4 000 so'm · Yozildi: 4 500 so'm" (key "saleTotalBoth").
QString collectedAndBooked(double collected, double booked);

} // namespace sale_core
