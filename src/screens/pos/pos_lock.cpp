#include "screens/pos/pos_lock.h"

#include "core/i18n.h"
#include "ui/ds_controls.h"

#include <QVBoxLayout>

PosLock::PosLock(PosController*, const QString& seller, std::function<void()> onUnlock, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Kassa qulflangan"), QStringLiteral("Касса заблокирована")),
                  {QStringLiteral("seller: ") + seller}, parent) {
    setObjectName(QStringLiteral("posLock"));
    auto* open = new DsButton(i18n::tx(QStringLiteral("Ochish"), QStringLiteral("Открыть")),
                              [onUnlock = std::move(onUnlock)] { if (onUnlock) onUnlock(); });
    open->setObjectName(QStringLiteral("posUnlock"));
    auto* col = static_cast<QVBoxLayout*>(layout());
    col->insertWidget(col->count() - 1, open);
}
