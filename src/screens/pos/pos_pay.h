#pragma once
// The payment screen (stand-in until the payment screen with its methods
// comes): the total to pay.

#include "ui/standin_page.h"

#include <functional>
class PosController;
struct PosSaleResult;

class PosPay : public StandInBody {
    Q_OBJECT
public:
    PosPay(PosController* controller, std::function<void(PosSaleResult)> onDone, std::function<void(const QString&)> openIntake, QWidget* parent = nullptr);
};
