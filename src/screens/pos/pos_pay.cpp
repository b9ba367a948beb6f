#include "screens/pos/pos_pay.h"

#include "core/carts/carts.h"
#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_standin.h"

PosPay::PosPay(PosController* controller, std::function<void(PosSaleResult)> onDone, std::function<void(const QString&)> openIntake, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("To'lov"), QStringLiteral("Оплата")), {}, parent) {
    Q_UNUSED(onDone);
    Q_UNUSED(openIntake);
    setObjectName(QStringLiteral("posScreen-pay"));
    const Cart* cart = controller ? controller->active() : nullptr;
    setFact(QStringLiteral("total"), QString::number(cart ? carts::cartTotal(*cart) : 0));
}
