#pragma once
// The one way a cart is sold, shared by the kassa's pay panel and the POS
// desk: the body of POST /sales is built once from the cart and the payment,
// the idempotency key is taken from that same body, and the body goes out
// through the queued path (the outbox when offline). The callers check what
// their own panels hold before, and show their own views after.

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace sale_core {

// How a cart is paid.
struct SalePayment {
    QString method;  // "payment_type": "cash", "card" or "debt"
    // A sale paid in two parts: paidNow by nowMethod, the rest of the cart's
    // total by restMethod. Sent as "payments" in that order.
    struct Split {
        QString nowMethod;
        int64_t paidNow = 0;
        QString restMethod;
    };
    std::optional<Split> split;
    // The customer a debt is written to; empty texts are left out.
    std::optional<int64_t> customerId;
    QString customerName;
    QString customerPhone;  // "+998" and the nine digits
    QString dueDate;        // yyyy-mm-dd; empty: none
};

struct CheckoutFlags {
    // Sell into minus stock: the user agreed after an insufficient-stock answer.
    bool allowNegative = false;
};

// A sale as it goes out.
struct SaleRequest {
    int64_t cartId = 0;
    int64_t total = 0;  // what the cart shows and the cashier takes
    Json body;          // POST /sales, "client_uid" last
    QString key;        // its "client_uid"
};

struct CheckoutOutcome {
    enum Kind {
        Sold,     // the service recorded it
        Queued,   // kept in the outbox: a temporary id, sent when the service is back
        Refused,  // "insufficient_stock": the short rows are offered to the user
        Failed,   // any other error, for sale_core::explainSaleError
    };
    Kind kind = Failed;
    SaleRequest request;
    std::optional<Sale> sale;   // Sold and Queued
    QList<Json> stockRows;      // Refused
    std::exception_ptr error;   // Refused and Failed
};

// The request for the cart and payment, its key from the seller's key map
// (kept while the body stays the same, whatever the flags; the map is stored).
SaleRequest saleRequest(Json& uids, const Cart& cart, const SalePayment& payment, CheckoutFlags flags = {});

// Builds the request (as saleRequest, before any wait: the map is not held
// across it) and sends it. A failed sale keeps its key entry, so trying the
// same cart again sends the same key; the seller drops it after a success.
// The total the cart shows is what the outbox records for a queued sale.
QCoro::Task<CheckoutOutcome> checkout(Json& uids, const Cart& cart, const SalePayment& payment,
                                      CheckoutFlags flags = {});

// Checkouts started since the program began (raised by one for each).
int checkoutCount();

} // namespace sale_core
