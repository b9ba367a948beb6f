#include "screens/pos/pos_receipts.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"

PosReceipts::PosReceipts(const QString& seller, std::function<void()> onScan, std::function<void()> onReturn, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Cheklar"), QStringLiteral("Чеки")), {QStringLiteral("seller: ") + seller},
                  parent) {
    setObjectName(QStringLiteral("posScreen-receipts"));
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Qaytarish"), QStringLiteral("Возврат")),
                           QStringLiteral("posOpenReturn"), std::move(onReturn), false);
    pos_standin::addAction(this, i18n::tx(QStringLiteral("Skanerlash"), QStringLiteral("Сканирование")),
                           QStringLiteral("posReceiptsScan"), std::move(onScan), false);
}
