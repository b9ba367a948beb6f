#pragma once
// The desk's lock screen (stand-in until the lock screen with its seller
// tiles and PIN comes): it names the seller and unlocks on a tap.

#include "ui/standin_page.h"

#include <functional>

class PosController;

class PosLock : public StandInBody {
    Q_OBJECT
public:
    PosLock(PosController* controller, const QString& seller, std::function<void()> onUnlock, QWidget* parent = nullptr);
};
