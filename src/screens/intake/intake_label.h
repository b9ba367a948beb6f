#pragma once
// The label sheet opened after an intake line was saved with "save and label".

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace intake_label {

// Shows the label sheet for the saved product and returns when it closes.
QCoro::Task<void> showIntakeLabelSheet(QWidget* context, Product product);
// The code a label of the product carries: in gold shops the product's code as
// stored, elsewhere only a code that is or can be made a valid EAN-13.
std::optional<QString> labelCodeFor(const Product& product, bool gold);

// Until the sheet itself exists: the products it was asked to show.
QList<Product>& shownForTest();

} // namespace intake_label
