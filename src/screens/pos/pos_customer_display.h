#pragma once
// The customer-facing display, in place of the whole desk: the cart in large
// type with its line sums, the total to pay, and either the QR code of the
// shop's card number to pay by transfer or a thank-you with the change. It
// follows the desk's controller live; the scanner keeps adding goods. The
// state (its mode) lives in PosCustomerDisplayState; Escape closes it.

#include "screens/pos/pos_controller.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class PaintedListView;
class ColorTween;
class PopOnChange;
class PosLabel;
class QHBoxLayout;
class QVBoxLayout;

class PosCustomerDisplayState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinCardDigits = 16;

    // The mode is chosen here, once: "thanks" with a sale result, else "pay".
    PosCustomerDisplayState(PosController* controller, QString seller, std::optional<PosSaleResult> result,
                            QObject* parent = nullptr);

    const QString& mode() const { return mode_; }
    void setMode(const QString& mode);
    PosController* controller() const { return controller_; }
    const std::optional<PosSaleResult>& result() const { return result_; }

    // ---- what is shown
    // The finished sale in "thanks" mode when there is one, else the active cart.
    bool showsResult() const { return mode_ == QLatin1String("thanks") && result_.has_value(); }
    QList<CartLine> lines() const;
    int64_t total() const;
    int64_t discount() const;
    // The line added last, named in "pay" mode.
    std::optional<CartLine> lastAdded() const;
    // The row of the line added last is lit in "pay" mode.
    bool lit(const CartLine& line) const;
    QString shopName() const;
    // "Kassa 1 · Sotuvchi Dilnoza": the register is always number 1.
    QString registerText() const;
    // Every digit of the shop's "card_number"; the code shows for 16 or more.
    static QString cardDigits(const QString& cardNumber);
    QString qrText() const;
    // "Qaytim: 5 000 so'm" for a cash sale shown in "thanks" mode; empty otherwise.
    QString changeText() const;
    // "so'm" and, from a discount of 1, " · chegirma 5 000".
    QString currencyText() const;

    // ---- a line's texts
    static QString unitPriceText(const Product& p);
    static QString qtyText(const CartLine& line);
    static QString sumText(const CartLine& line);

signals:
    void changed();

private:
    QPointer<PosController> controller_;
    QString seller_;
    std::optional<PosSaleResult> result_;
    QString mode_;
};

// The lines shown, each with whether it is lit.
class PosDisplayLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setLines(const QList<CartLine>& lines, std::optional<int64_t> litProduct);
    const CartLine* at(int row) const;
    bool litAt(int row) const;

private:
    QList<CartLine> rows_;
    std::optional<int64_t> lit_;
};

class PosDisplayLineRow : public QStyledItemDelegate {
public:
    static constexpr int kHeight = 76;
    static constexpr int kQtyWidth = 120;
    static constexpr int kSumWidth = 150;
    // A narrow display gives the names the room.
    static constexpr int kCompactQtyWidth = 96;
    static constexpr int kCompactSumWidth = 124;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void setCompact(bool on) { compact_ = on; }
    int qtyWidth() const { return compact_ ? kCompactQtyWidth : kQtyWidth; }
    int sumWidth() const { return compact_ ? kCompactSumWidth : kSumWidth; }
    int pad() const { return compact_ ? 16 : 24; }

private:
    bool compact_ = false;
};

class PosCustomerDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPayWidth = 440;
    // Below this width the payment column narrows, so that the cart keeps its columns.
    static constexpr int kCompactBelow = 1100;
    static constexpr int kCompactPayWidth = 300;
    static constexpr int kQrSize = 200;
    // The top bar: its gaps and the mode buttons' sides, wide and narrow, and the
    // smallest sizes the shop's name and the register line step down to.
    static constexpr int kBarGap = 14;
    static constexpr int kCompactBarGap = 8;
    static constexpr int kModePad = 14;
    static constexpr int kCompactModePad = 10;
    static constexpr int kShopSmallest = 17;
    static constexpr int kRegisterSmallest = 13;

    PosCustomerDisplay(PosController* controller, const QString& seller, const std::optional<PosSaleResult>& result,
                       std::function<void()> onClose, QWidget* parent = nullptr);
    PosCustomerDisplayState* state() const { return state_; }
    PosDisplayLineModel* lines() const { return model_; }
    // The amount on the total card, as shown.
    QString amountText() const;
    PopOnChange* pop() const { return pop_; }
    static constexpr int kModeMs = 180;
    // How far a mode button has turned to the accent fill (1: the current mode's).
    double modeFill(const QString& mode) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* topBar();
    QWidget* cartCard();
    QWidget* totalCard();
    void refresh();
    void rebuildSwitch();
    void rebuildSide();
    QMargins modePad() const;

    PosCustomerDisplayState* state_;
    std::function<void()> onClose_;
    QWidget* payColumn_ = nullptr;
    QHBoxLayout* topRow_ = nullptr;
    QHBoxLayout* switchLay_ = nullptr;
    QWidget* switch_ = nullptr;
    QString switchShown_;
    QHash<QString, ColorTween*> modeLooks_;
    PosDisplayLineModel* model_ = nullptr;
    PosDisplayLineRow* rows_ = nullptr;
    QWidget* totalCard_ = nullptr;
    QWidget* heads_ = nullptr;
    PosLabel* qtyHead_ = nullptr;
    PosLabel* sumHead_ = nullptr;
    bool compact_ = false;
    PaintedListView* list_ = nullptr;
    QWidget* strip_ = nullptr;
    PosLabel* stripText_ = nullptr;
    PosLabel* shop_ = nullptr;
    PosLabel* register_ = nullptr;
    QWidget* amount_ = nullptr;
    PopOnChange* pop_ = nullptr;
    PosLabel* currency_ = nullptr;
    QVBoxLayout* sideLay_ = nullptr;
    QWidget* side_ = nullptr;
    QString sideShown_;
};
