#pragma once
// The desk's receipts tab: a search over the shop's latest sales, the "all"
// and "returned" switch, the table of sales beside the selected receipt, its
// print and send, and the way into the return by scan. Its state lives in
// PosReceiptsState; the view follows it.

#include "screens/pos/pos_receipts_state.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>

class PaintedListView;
class PosLabel;
class PosLookTween;
class PosSpinner;
class PosTap;
class QLineEdit;
class QVBoxLayout;
namespace anim {
class Loop;
}

// The sales of the active tab as rows of the table (the state is the one source).
class PosReceiptsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PosReceiptsModel(PosReceiptsState* state, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The same sales in the same order only repaint (the table keeps its place).
    void refresh();
    const SaleRow* rowAt(int row) const;
    bool selectedAt(int row) const;

private:
    PosReceiptsState* state_;
    QList<SaleRow> rows_;
};

// The five cells of a table row (and of its header) across a width: 90, the
// rest, 150, 130 and 130, 10 apart; a desk too narrow for them squeezes the
// fixed cells before the customer's.
QList<QRectF> posReceiptCells(const QRectF& row);

// The two tabs; the raised one slides over in 180 ms.
class PosReceiptsTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 180;
    PosReceiptsTabs(bool returned, std::function<void(bool returned)> onTap, QWidget* parent = nullptr);
    void setReturned(bool returned);
    double position() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void(bool)> onTap_;
    PosLookTween* slide_;
};

class PosReceipts : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 440;
    static constexpr int kRowHeight = 56;
    static constexpr double kPressedScale = 0.99;
    static constexpr int kPressMs = 180;

    PosReceipts(std::function<void()> onScan, std::function<void()> onReturn, QWidget* parent = nullptr);
    ~PosReceipts() override;
    PosReceiptsState* state() const { return state_; }
    QLineEdit* field() const { return field_; }
    PaintedListView* table() const { return table_; }
    PosReceiptsModel* model() const { return model_; }
    PosReceiptsTabs* tabs() const { return tabs_; }
    // The glow of the selected row, 0 to 1.
    double glow() const { return glow_; }
    // Taps a row of the table as the pointer would.
    void tapRow(int row);
    // The row under a pressed pointer, -1 when none.
    int pressedRow() const { return pressed_; }
    // The scale a row is painted at: it shrinks a little while pressed.
    double rowScale(int row) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* searchRow();
    QWidget* tableCard();
    QWidget* receiptColumn();
    void refresh();
    void rebuildPanel();
    void applyWidth();

    PosReceiptsState* state_;
    PosReceiptsModel* model_;
    std::function<void()> onReturn_;
    QLineEdit* field_ = nullptr;
    PosReceiptsTabs* tabs_ = nullptr;
    QVBoxLayout* topLay_ = nullptr;
    QWidget* searchBox_ = nullptr;
    QWidget* topRow_ = nullptr;
    PaintedListView* table_ = nullptr;
    PosSpinner* tableSpinner_ = nullptr;
    PosLabel* empty_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* panelLay_ = nullptr;
    QWidget* panelBody_ = nullptr;
    QWidget* actions_ = nullptr;
    QVBoxLayout* actionsLay_ = nullptr;
    anim::Loop* glowLoop_ = nullptr;
    double glow_ = 0;
    int pressed_ = -1;
    // The row easing back after a release keeps its place until the next press.
    int pressShown_ = -1;
    class ColorTween* press_ = nullptr;
    bool compact_ = false;
};
