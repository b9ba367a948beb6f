#include "screens/pos/pos_customer_display.h"

#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "ui/ds_controls.h"

#include <QKeyEvent>
#include <QVBoxLayout>

PosCustomerDisplay::PosCustomerDisplay(PosController*, const QString& seller, const std::optional<PosSaleResult>& last,
                                       std::function<void()> onClose, QWidget* parent)
    : StandInBody(i18n::tx(QStringLiteral("Xaridor ekrani"), QStringLiteral("Экран покупателя")),
                  {QStringLiteral("seller: ") + seller, QStringLiteral("mode: ") + (last ? "thanks" : "pay")}, parent),
      onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("posCustomerDisplay"));
    setFocusPolicy(Qt::StrongFocus);
    auto* close = new DsButton(i18n::tx(QStringLiteral("Yopish"), QStringLiteral("Закрыть")), [this] {
        if (auto f = onClose_) f();
    }, DsButtonKind::secondary);
    close->setObjectName(QStringLiteral("posDisplayClose"));
    auto* col = static_cast<QVBoxLayout*>(layout());
    col->insertWidget(col->count() - 1, close);
}

void PosCustomerDisplay::showEvent(QShowEvent* e) {
    StandInBody::showEvent(e);
    setFocus();
}

void PosCustomerDisplay::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (auto f = onClose_) f();
        return;
    }
    StandInBody::keyPressEvent(e);
}
