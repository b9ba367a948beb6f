#pragma once
// The warranty check of a sold device by its IMEI: the device, the state of
// its warranty and the sale that sold it; on the desk a hero card beside the
// checks made during this run.

#include "screens/warranty/warranty_state.h"
#include "ui/frames.h"

#include <QPointer>

class DsButton;
class DsIconButton;
class HardwareScanListener;
class QGraphicsOpacityEffect;
class QLineEdit;
class QVBoxLayout;

class WarrantyScreen : public SubPage {
    Q_OBJECT
public:
    explicit WarrantyScreen(QWidget* parent = nullptr);
    ~WarrantyScreen() override;
    WarrantyState* state() const { return state_; }
    HardwareScanListener* listener() const { return listener_; }
    bool desk() const { return desk_; }
    // The IMEI field: one view for the screen's life, carried across layouts.
    QLineEdit* field() const { return field_; }
    // Builds the result areas again from the state (the state's changes call it).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // The body is laid out after the screen: its width decides the layout too.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool wantsDesk() const;
    // The layout's frame around the field; made again only when the layout changes.
    void buildFrame();
    // What follows the field's text: the clear button and the check button.
    void refreshControls();
    void queueRefresh();
    QWidget* buildPhone();
    QWidget* buildDesk();
    QWidget* phoneResults();
    QWidget* deskResult();
    QWidget* deviceCard(const ImeiInfo& info);
    QWidget* warrantyBox(const ImeiInfo& info);
    QWidget* soldCard(const ImeiInfo& info);
    QWidget* notFoundCard();
    QWidget* hero(const ImeiInfo& info);
    QWidget* recentPanel();
    DsIconButton* clearButton();
    void openSale(int64_t saleId);

    WarrantyState* state_;
    HardwareScanListener* listener_;
    QWidget* host_;
    QVBoxLayout* hostLay_;
    QLineEdit* field_;
    QPointer<QWidget> frame_;
    // Parts of the current frame that follow the state.
    QPointer<DsIconButton> clear_;
    QPointer<DsButton> check_;
    QPointer<QGraphicsOpacityEffect> dim_;
    QPointer<QVBoxLayout> resultSlot_, recentSlot_;
    QPointer<QWidget> result_, recent_;
    bool desk_ = false;
    bool focusedOnce_ = false;
    bool refreshQueued_ = false;
};
