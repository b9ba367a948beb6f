/*
 * Asks for a receipt to be sent, waits for the answer and tells the cashier the outcome.
 * _sendReceiptFlow sorts it in order: an answer, an error body that explains the failure, another
 * service error, then anything else. startReceiptSend runs the same flow detached and drops its
 * result.
 */
#include "ui/receipt_send.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/navigator.h"
#include "ui/receipt_not_sent.h"
#include "ui/toast.h"

#include <QPointer>
#include <QWidget>

namespace sale_detail {

namespace {

// On screen: alive, shown, and still a route of the navigator it sits in (a
// closed page lives on through its closing animation).
bool onScreen(const QPointer<QWidget>& view) {
    if (!view || !view->isVisible()) return false;
    // The nearest navigator above decides; a view outside any navigator counts as on screen while
    // it is visible.
    for (const QWidget* p = view->parentWidget(); p; p = p->parentWidget())
        if (const auto* nav = qobject_cast<const Navigator*>(p)) return nav->routeOf(view.data()) != nullptr;
    return true;
}

QCoro::Task<void> sendIgnoringOutcome(QPointer<QWidget> view, int64_t saleId) {
    QCoro::Task<bool> flow = _sendReceiptFlow(view.data(), saleId);
    co_await std::move(flow);
}

} // namespace

QCoro::Task<bool> _sendReceiptFlow(QWidget* context, int64_t saleId) {
    // The view may be destroyed during the wait below; the pointer then turns null and onScreen()
    // says no, so no sheet is opened over it.
    QPointer<QWidget> view(context);
    QCoro::Task<Json> call = Api::sendReceipt(saleId);
    // Told whatever became of the view: the cashier asked for it.
    auto sending = async::attempt(nullptr, std::move(call));
    const auto got = co_await std::move(sending);
    if (!got.error) {
        const Json& answer = *got.value;
        const auto it = answer.is_object() ? answer.find("sent") : answer.end();
        // A missing "sent", or an answer that is no object, counts as not sent.
        const bool sent = answer.is_object() && it != answer.end() && json::asBool(*it);
        if (sent) Toast::success(i18n::t(QStringLiteral("receiptSentTg")));
        else Toast::error(i18n::t(QStringLiteral("receiptNotSentTitle")));
        co_return sent;
    }
    if (const std::optional<ApiError> api = got.apiError()) {
        if (const std::optional<ReceiptNotSent> reason = ReceiptNotSent::fromDetails(api->details)) {
            if (onScreen(view)) {
                QCoro::Task<void> sheet = receipt_not_sent::showReceiptNotSent(view.data(), *reason);
                co_await std::move(sheet);
            }
            co_return false;
        }
        QString code;
        if (api->details.is_object())
            if (const auto e = api->details.find("error"); e != api->details.end()) code = json::asStr(*e).value_or(QString());
        // Only "no_customer" has a text of its own; the service's message comes next, and the
        // general error when that is empty.
        if (code == QLatin1String("no_customer")) Toast::error(i18n::t(QStringLiteral("receiptNoCustomer")));
        else Toast::error(api->message.isEmpty() ? i18n::t(QStringLiteral("error")) : api->message);
        co_return false;
    }
    Toast::error(i18n::t(QStringLiteral("error")), got.errorText());
    co_return false;
}

void startReceiptSend(QWidget* context, int64_t saleId) {
    async::detach(sendIgnoringOutcome(QPointer<QWidget>(context), saleId), QStringLiteral("receipt send"));
}

} // namespace sale_detail
