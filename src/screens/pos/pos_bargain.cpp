#include "screens/pos/pos_bargain.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"
#include "ui/standin_page.h"

namespace pos_bargain {

QCoro::Task<std::optional<int64_t>> showPosBargain(QWidget* context, Cart cart) {
    auto* body = new StandInBody(i18n::tx(QStringLiteral("Savdolashish"), QStringLiteral("Торг")),
                                 {QStringLiteral("lines: ") + QString::number(cart.lines.size())});
    body->setObjectName(QStringLiteral("posBargainDialog"));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Chegirmasiz"), QStringLiteral("Без скидки")),
                           QStringLiteral("posBargainNone"), QVariant::fromValue<qlonglong>(0));
    QCoro::Task<QVariant> shown = pos_standin::showStandInDialog(context, body, 900, QStringLiteral("posBargain"));
    const QVariant v = co_await std::move(shown);
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!v.isValid() || !ok || n < 0) co_return std::nullopt;
    co_return int64_t(n);
}

} // namespace pos_bargain
