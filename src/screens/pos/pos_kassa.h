#pragma once
// The kassa tab (stand-in until the catalog beside the cart panel comes):
// what is loaded and in the cart, the pay and scan actions, and the way
// into goods intake.

#include "ui/standin_page.h"

#include <functional>
class PosController;

class PosKassa : public StandInBody {
    Q_OBJECT
public:
    PosKassa(PosController* controller, std::function<void()> onPay, std::function<void()> onScan,
             std::function<void()> onIntake, QWidget* parent = nullptr);
};
