#pragma once
// Return by scan (stand-in until the return screen with its candidates
// comes): it hears every code of the return channel, the same code twice too.

#include "ui/standin_page.h"

#include <functional>
class PosCodeNotifier;

class PosReturn : public StandInBody {
    Q_OBJECT
public:
    PosReturn(PosCodeNotifier* codes, std::function<void()> onScan, QWidget* parent = nullptr);

private:
    int heard_ = 0;
};
