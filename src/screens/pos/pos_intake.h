#pragma once
// Goods intake of one product at the desk (stand-in until the intake form
// with its keypad comes): the product found for the code, or the code of a
// new product, and the way back to the empty intake.

#include "core/models/goods.h"
#include "ui/standin_page.h"

#include <functional>
#include <optional>

class PosController;

class PosIntake : public StandInBody {
    Q_OBJECT
public:
    PosIntake(PosController* controller, const std::optional<Product>& product, const std::optional<QString>& code,
              std::function<void()> onDone, QWidget* parent = nullptr);
};
