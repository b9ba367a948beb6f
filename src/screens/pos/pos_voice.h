#pragma once
// The voice cart of the POS desk: the cashier says the goods with their
// quantities and gets back the lines to add to the active cart (stand-in
// until the desk's own dialog comes).

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaType>

#include <optional>

class QWidget;

// One line heard and matched: the product and how much of it.
struct VoiceCartItem {
    Product product;
    double qty = 1;
};
Q_DECLARE_METATYPE(VoiceCartItem)
Q_DECLARE_METATYPE(QList<VoiceCartItem>)

namespace pos_voice {

// The lines to add, in the order heard; none when the dialog was closed without adding.
QCoro::Task<std::optional<QList<VoiceCartItem>>> showPosVoice(QWidget* context);

} // namespace pos_voice
