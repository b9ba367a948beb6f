#include "screens/pos/pos_kassa.h"

#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_standin.h"

PosKassa::PosKassa(PosController* controller, std::function<void()> onPay, std::function<void()> onScan, std::function<void()> onIntake, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Kassa"), QStringLiteral("Касса")), {}, parent) {
    setObjectName(QStringLiteral("posScreen-kassa"));
    const Cart* cart = controller ? controller->active() : nullptr;
    setFact(QStringLiteral("products"), QString::number(controller ? controller->products().size() : 0));
    setFact(QStringLiteral("lines"), QString::number(cart ? cart->lines.size() : 0));
    pos_standin::addAction(this, i18n::tx(QStringLiteral("To'lov"), QStringLiteral("Оплата")), QStringLiteral("posPay"),
                           std::move(onPay));
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Skanerlash"), QStringLiteral("Сканирование")),
                           QStringLiteral("posKassaScan"), std::move(onScan), false);
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Tovar kirimi"), QStringLiteral("Приход товара")),
                           QStringLiteral("posOpenIntake"), std::move(onIntake), false);
}
