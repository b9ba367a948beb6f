#pragma once
// The receipts tab (stand-in until the receipts list with its detail
// comes): the seller, the scan action and the way into return mode.

#include "ui/standin_page.h"

#include <functional>

class PosReceipts : public StandInBody {
    Q_OBJECT
public:
    PosReceipts(const QString& seller, std::function<void()> onScan, std::function<void()> onReturn, QWidget* parent = nullptr);
};
