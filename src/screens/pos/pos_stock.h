#pragma once
// The stock-shortage choices of the POS desk: which cart line a short row of
// the service's insufficient-stock answer speaks of, and the dialog that asks
// what to do (stand-in until the desk's own dialog comes).

#include "core/carts/carts.h"
#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

class QWidget;

// In the order the dialog offers them.
enum class PosStockChoice { Trim = 0, Sell = 1, Remove = 2, Intake = 3 };

namespace pos_stock {

// The line whose product "id" equals the row's "product_id" (else its "id"),
// both read as integers; failing that, the first line whose product name,
// trimmed and lower-cased, equals the row's (for a non-empty row name only);
// null when nothing matches.
CartLine* posStockLine(Cart& cart, const Json& row);
const CartLine* posStockLine(const Cart& cart, const Json& row);

// Asks what to do about the short rows of the cart; none when dismissed.
QCoro::Task<std::optional<PosStockChoice>> showPosStock(QWidget* context, Cart cart, QString cartName,
                                                        QList<Json> rows);

} // namespace pos_stock
