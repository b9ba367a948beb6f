/*
 * Builds a sale request from a cart and its payment, sends it, and sorts the result into an
 * outcome. Building finishes before the sending coroutine is created, so the caller's cart,
 * payment and key map are not needed during the wait. Errors raised while sending come back inside
 * the outcome, so callers look at its kind instead of catching them.
 */
#include "core/checkout.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/sale_core.h"

#include <atomic>

namespace sale_core {

namespace {

std::atomic<int> gCheckouts{0};

// Rethrowing is how the type behind an exception_ptr is examined. A null pointer or another type
// of error gives false.
bool isShortOfStock(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.code == QLatin1String("insufficient_stock");
    } catch (...) {
    }
    return false;
}

Json splitPayments(const SalePayment::Split& split, int64_t total) {
    Json now = Json::object();
    now["method"] = json::ss(split.nowMethod);
    now["amount"] = split.paidNow;
    Json rest = Json::object();
    rest["method"] = json::ss(split.restMethod);
    // Derived rather than passed in, so both parts add up to the total: 10000 with 4000 paid now
    // leaves 6000.
    rest["amount"] = total - split.paidNow;
    return Json::array({std::move(now), std::move(rest)});
}

// Takes the request by value: nothing of the caller is read after a wait.
QCoro::Task<CheckoutOutcome> sendCheckout(SaleRequest request) {
    CheckoutOutcome out;
    try {
        QCoro::Task<Sale> sending = Api::sendSale(request.body, request.total);
        Sale answer = co_await std::move(sending);
        out.kind = answer.b("offline") ? CheckoutOutcome::Queued : CheckoutOutcome::Sold;
        out.sale = std::move(answer);
    } catch (...) {
        out.error = std::current_exception();
    }
    if (out.error) {
        if (isShortOfStock(out.error)) {
            out.kind = CheckoutOutcome::Refused;
            out.stockRows = saleStockRows(out.error);
        } else {
            out.kind = CheckoutOutcome::Failed;
        }
    }
    // Moved last, after the send has finished with it, and for failures too, so the caller can see
    // what was attempted.
    out.request = std::move(request);
    co_return out;
}

} // namespace

SaleRequest saleRequest(Json& uids, const Cart& cart, const SalePayment& payment, CheckoutFlags flags) {
    SaleRequest r;
    r.cartId = cart.id;
    r.total = carts::cartTotal(cart);
    std::optional<Json> payments;
    if (payment.split) payments = splitPayments(*payment.split, r.total);
    r.body = Api::saleBody(saleItemsOf(cart), payment.method, std::move(payments), payment.customerId,
                           payment.customerName, payment.customerPhone, payment.dueDate);
    // Signed before the flags: a retry that only allows minus stock keeps the key.
    r.key = saleUidFor(uids, cart.id, r.body);
    if (flags.allowNegative) r.body["allow_negative"] = true;
    r.body["client_uid"] = json::ss(r.key);
    return r;
}

QCoro::Task<CheckoutOutcome> checkout(Json& uids, const Cart& cart, const SalePayment& payment, CheckoutFlags flags) {
    // Counted before the request is built, so a checkout that fails later is included.
    ++gCheckouts;
    return sendCheckout(saleRequest(uids, cart, payment, flags));
}

int checkoutCount() { return gCheckouts.load(); }

} // namespace sale_core
