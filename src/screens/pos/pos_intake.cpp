#include "screens/pos/pos_intake.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"

PosIntake::PosIntake(PosController* controller, const std::optional<Product>& product, const std::optional<QString>& code, std::function<void()> onDone, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Tovar kirimi"), QStringLiteral("Приход товара")), {}, parent) {
    Q_UNUSED(controller);
    setObjectName(QStringLiteral("posScreen-intake"));
    setFact(QStringLiteral("product"), product ? product->name() : QStringLiteral("new"));
    if (code) setFact(QStringLiteral("code"), *code);
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Bekor qilish"), QStringLiteral("Отмена")),
                           QStringLiteral("posIntakeDone"), std::move(onDone), false);
}
