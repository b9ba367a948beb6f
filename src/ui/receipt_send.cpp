#include "ui/receipt_send.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/toast.h"

#include <exception>

namespace sale_detail {

QCoro::Task<void> _sendReceiptFlow(QWidget* /*context*/, int64_t saleId) {
    std::exception_ptr failure;
    bool sent = false;
    try {
        QCoro::Task<Json> sending = Api::sendReceipt(saleId);
        const Json answer = co_await std::move(sending);
        const auto it = answer.find("sent");
        sent = it != answer.end() && it->is_boolean() && it->get<bool>();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toast::actionFailed(failure, i18n::tx(QStringLiteral("Chek yuborilmadi"), QStringLiteral("Чек не отправлен")));
        co_return;
    }
    if (sent)
        Toast::success(i18n::tx(QStringLiteral("Chek Telegram orqali yuborildi"), QStringLiteral("Чек отправлен в Telegram")));
    else
        Toast::info(i18n::tx(QStringLiteral("Chek yuborilmadi"), QStringLiteral("Чек не отправлен")),
                    i18n::tx(QStringLiteral("Mijoz Telegram botga ulanmagan"),
                             QStringLiteral("Клиент не подключён к Telegram-боту")));
}

} // namespace sale_detail
