#include "screens/pos/pos_return.h"

#include "core/i18n.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_standin.h"

PosReturn::PosReturn(PosCodeNotifier* codes, std::function<void()> onScan, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Qaytarish"), QStringLiteral("Возврат")), {}, parent) {
    setObjectName(QStringLiteral("posScreen-return"));
    if (codes) {
        connect(codes, &PosCodeNotifier::changed, this, [this, codes] {
            if (!codes->value() || codes->value()->isEmpty()) return;
            ++heard_;
            setFact(QStringLiteral("code"), *codes->value());
            setFact(QStringLiteral("heard"), QString::number(heard_));
        });
    }
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Skanerlash"), QStringLiteral("Сканирование")),
                           QStringLiteral("posReturnScan"), std::move(onScan), false);
}
