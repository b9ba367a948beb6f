#pragma once
// The desk's screen after a sale: the check mark, the total and the money
// handed back, the receipt question with its print, the way to the next
// customer, and beside it the receipt's preview on the shop's paper with the
// Telegram send. It reads and calls PosDoneState; the desk keeps one view
// while the sale is shown, so a print on its way outlives the desk's redraws.

#include "screens/pos/pos_done_state.h"

#include <QWidget>

#include <functional>

class PosButton;
class PosLabel;
class PosLineList;
class QHBoxLayout;
class QVBoxLayout;
struct PosSaleResult;

class PosDone : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 400;
    static constexpr int kBoxMaxWidth = 560;

    PosDone(const PosSaleResult& result, const QString& seller, std::function<void()> onNext, QWidget* parent = nullptr);
    ~PosDone() override;
    PosDoneState* state() const { return state_; }
    // The check mark's size for the screen's height (168 where it has room).
    static int markSize(int height);
    // Below this width the pills stand one over the other.
    static constexpr int kNarrowBelow = 1100;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    QWidget* leftCard();
    QWidget* preview();
    void refresh();

    PosDoneState* state_;
    std::function<void()> onNext_;
    QWidget* body_ = nullptr;
    int mark_ = 168;
    bool narrow_ = false;
    PosLabel* question_ = nullptr;
    PosLabel* status_ = nullptr;
    QHBoxLayout* receiptButtons_ = nullptr;
    QString buttonsKey_;
};
