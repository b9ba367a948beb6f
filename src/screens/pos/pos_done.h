#pragma once
// The screen after a sale (stand-in until the sale-done screen with its
// receipt question comes): the sale and the way to the next customer.

#include "ui/standin_page.h"

#include <functional>
struct PosSaleResult;

class PosDone : public StandInBody {
    Q_OBJECT
public:
    PosDone(const PosSaleResult& result, const QString& seller, std::function<void()> onNext, QWidget* parent = nullptr);
};
