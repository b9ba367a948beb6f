#pragma once
// The shift tab (stand-in until the shift screen with its cash count
// comes): the seller whose shift it is.

#include "ui/standin_page.h"

#include <functional>
class PosController;

class PosShift : public StandInBody {
    Q_OBJECT
public:
    PosShift(PosController* controller, const QString& seller, QWidget* parent = nullptr);
};
