#include "screens/pos/pos_not_found.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"
#include "ui/standin_page.h"

namespace pos_not_found {

QCoro::Task<std::optional<PosNotFoundAction>> showPosNotFound(QWidget* context, PosController*, QString code) {
    auto* body = new StandInBody(i18n::tx(QStringLiteral("Bu kod omborda topilmadi"), QStringLiteral("Этот код не найден на складе")),
                                 {QStringLiteral("code: ") + code});
    body->setObjectName(QStringLiteral("posNotFoundDialog"));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Tovar kirimi orqali qo‘shish"), QStringLiteral("Добавить через приход")),
                           QStringLiteral("posNotFoundIntake"), int(PosNotFoundAction::Intake));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Qayta skanerlash"), QStringLiteral("Сканировать заново")),
                           QStringLiteral("posNotFoundRescan"), int(PosNotFoundAction::Rescan));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Kodni mahsulotga biriktirish"), QStringLiteral("Привязать код к товару")),
                           QStringLiteral("posNotFoundAttached"), int(PosNotFoundAction::Attached));
    QCoro::Task<QVariant> shown = pos_standin::showStandInDialog(context, body, 900, QStringLiteral("posNotFound"));
    const QVariant v = co_await std::move(shown);
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!v.isValid() || !ok || n < 0 || n > 2) co_return std::nullopt;
    co_return PosNotFoundAction(n);
}

} // namespace pos_not_found
