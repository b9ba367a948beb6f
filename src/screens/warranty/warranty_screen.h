#pragma once
// The warranty check of a sold device by its IMEI: the device, the state of
// its warranty and the sale that sold it; on the desk a hero card beside the
// checks made during this run.

#include "screens/warranty/warranty_state.h"
#include "ui/frames.h"

#include <QPointer>

class HardwareScanListener;
class QLineEdit;
class QVBoxLayout;

class WarrantyScreen : public SubPage {
    Q_OBJECT
public:
    explicit WarrantyScreen(QWidget* parent = nullptr);
    WarrantyState* state() const { return state_; }
    HardwareScanListener* listener() const { return listener_; }
    bool desk() const { return desk_; }
    // The IMEI field shown now.
    QLineEdit* field() const;
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // The body is laid out after the screen: its width decides the layout too.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* buildPhone();
    QWidget* buildDesk();
    QWidget* imeiField(bool desk);
    QWidget* deviceCard(const ImeiInfo& info);
    QWidget* warrantyBox(const ImeiInfo& info);
    QWidget* soldCard(const ImeiInfo& info);
    QWidget* notFoundCard();
    QWidget* hero(const ImeiInfo& info);
    QWidget* recentPanel();
    void openSale(int64_t saleId);

    WarrantyState* state_;
    HardwareScanListener* listener_;
    QWidget* host_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    bool desk_ = false;
    bool focusedOnce_ = false;
};
