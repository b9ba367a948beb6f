#pragma once
// The desk's return by scan: the cashier scans what the customer brings
// back; the product shows with the sales it may go back to, and the quantity,
// the reason and the way the money goes back are set before the return is
// recorded. Codes come from the frame's channel. The state lives in
// PosReturnState; the view is rebuilt from it on every change.

#include "screens/pos/pos_return_state.h"
#include "ui/anim/kf.h"

#include <QWidget>

#include <functional>

class PosCodeNotifier;
class QVBoxLayout;

namespace PosKfs {
// "qCount": the returned-now count hops 4 px at 0.64 of every 4 s.
const KfSpec& qCount();
// "qSpin": the submit's return icon turns once at 0.62 to 0.78 of every 5 s.
const KfSpec& qSpin();
} // namespace PosKfs

class PosReturn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 420;
    static constexpr int kSubmitWidth = 380;
    // The candidates whose selection may glow.
    static constexpr int kGlowRows = 5;

    PosReturn(PosCodeNotifier* codes, std::function<void()> onScan, QWidget* parent = nullptr);
    ~PosReturn() override;
    PosReturnState* state() const { return state_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    QWidget* topRow();
    QWidget* mainCard();
    QWidget* form();
    QWidget* candidatesCard();

    PosReturnState* state_;
    std::function<void()> onScan_;
    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
    bool compact_ = false;
};
