#pragma once
// The customer-facing display (stand-in until the display with its pay and
// thanks modes comes). Escape closes it.

#include "ui/standin_page.h"

#include <functional>
#include <optional>

class PosController;
struct PosSaleResult;

class PosCustomerDisplay : public StandInBody {
    Q_OBJECT
public:
    PosCustomerDisplay(PosController* controller, const QString& seller, const std::optional<PosSaleResult>& last,
                       std::function<void()> onClose, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    std::function<void()> onClose_;
};
