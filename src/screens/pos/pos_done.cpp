#include "screens/pos/pos_done.h"

#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_standin.h"

PosDone::PosDone(const PosSaleResult& result, const QString& seller, std::function<void()> onNext, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Sotuv yakunlandi"), QStringLiteral("Продажа завершена")),
                  {QStringLiteral("sale: ") + QString::number(result.saleId),
                   QStringLiteral("total: ") + QString::number(result.total), QStringLiteral("seller: ") + seller},
                  parent) {
    setObjectName(QStringLiteral("posScreen-done"));
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Yangi sotuv"), QStringLiteral("Новая продажа")),
                           QStringLiteral("posDoneNext"), std::move(onNext));
}
