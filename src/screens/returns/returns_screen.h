#pragma once
// The returns screen: a scanned product, the sale line it goes back to, the
// quantity, reason and refund, and this month's returns; one column on a
// phone, the scan area beside a fixed form panel on the desk.

#include "screens/returns/returns_state.h"
#include "ui/frames.h"

#include <QPointer>

class HardwareScanListener;
class QVBoxLayout;

class ReturnsScreen : public SubPage {
    Q_OBJECT
public:
    explicit ReturnsScreen(bool autoScan = false, QWidget* parent = nullptr);
    bool autoScan() const { return autoScan_; }
    ReturnsState* state() const { return state_; }
    HardwareScanListener* listener() const { return listener_; }
    // The layout shown now.
    bool desk() const { return desk_; }
    // Builds the content again from the state (the state's changes call it).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // The body is laid out after the screen: its width decides the layout too.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* buildPhone();
    QWidget* buildDesk();
    QWidget* phoneSwitch();
    QWidget* viewChip();
    QWidget* listView(int maxWidth);
    QWidget* scanCard();
    QWidget* doneCard();
    QWidget* nothingLeft();
    QWidget* phoneForm();
    QWidget* qtyField(bool desk);
    QWidget* refundSegments();
    QWidget* submitButton(bool desk);
    QWidget* scanBar();
    QWidget* deskProductCard();
    QWidget* candidateTile(const ReturnCandidate& c, bool chosen, const QString& unit);
    QWidget* deskPanel();
    QWidget* deskForm();
    QWidget* reasonChips();

    ReturnsState* state_;
    HardwareScanListener* listener_;
    QWidget* host_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    bool autoScan_;
    bool autoScanDone_ = false;
    bool desk_ = false;
    bool built_ = false;
    std::optional<double> lastDeskSum_;
};
