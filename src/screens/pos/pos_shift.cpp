#include "screens/pos/pos_shift.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"

PosShift::PosShift(PosController* controller, const QString& seller, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Smena"), QStringLiteral("Смена")), {QStringLiteral("seller: ") + seller},
                  parent) {
    Q_UNUSED(controller);
    setObjectName(QStringLiteral("posScreen-shift"));
}
