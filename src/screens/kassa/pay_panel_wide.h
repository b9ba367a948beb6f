#pragma once
// The payment panel of the wide sale screen, always on screen: the method
// tabs, the cash box that works out the change, the card note, the split and
// the debt block, the sums, the finish button and the two after-sale switches.
// Its state is the payment part of the sale screen (PayState); the views here
// follow its change counter and keep their fields while the cashier types.

#include "ui/ds_controls.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class PayState;
class SplitBox;
class DebtFields;
class FittedText;
class PopOnChange;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace pay_wide {
// The proposal for an empty field: the total rounded up to a multiple of 50 000.
int64_t cashProposal(int64_t total);
// What the customer gave: the typed amount, or the proposal when it is below 1.
int64_t cashGiven(const QString& typed, int64_t total);
// The change, never below 0.
int64_t changeOf(const QString& typed, int64_t total);
// The discount sheet for a cart with lines, when the seller may give a discount; else nothing.
void offerDiscount(PayState* pay);
} // namespace pay_wide

// One method tab: icon and label; debt selected in the bad tone.
class PcMethodTab : public DsTappable {
    Q_OBJECT
public:
    PcMethodTab(const QString& method, bool selected, DsTap tap, QWidget* parent = nullptr);
    QString method() const { return method_; }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString method_;
    bool selected_;
};

// The cash handed over, the quick amounts and the change.
class PcCashBox : public QWidget {
    Q_OBJECT
public:
    explicit PcCashBox(PayState* pay, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QString hintShown() const;
    QString changeShown() const;
    DsTappable* quick(int i) const { return quick_[i]; }
    void sync(int64_t total);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<PayState> pay_;
    QLineEdit* field_;
    QWidget* inputBox_;
    DsTappable* quick_[3] = {};
    QLabel* change_;
    int64_t total_ = 0;
};

// A switch of the after-sale row: the check mark and the accent while on.
class PcSideButton : public DsTappable {
    Q_OBJECT
public:
    PcSideButton(const QString& icon, const QString& label, bool on, DsTap tap, const QString& tooltip,
                 QWidget* parent = nullptr);
    bool on() const { return on_; }
    void setOn(bool on);
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_, label_;
    bool on_;
};

class WidePayPanel : public QWidget {
    Q_OBJECT
public:
    explicit WidePayPanel(PayState* pay, QWidget* parent = nullptr);
    QWidget* methodTabs() const { return tabsSlot_; }
    PcMethodTab* methodTab(const QString& method) const;
    PcCashBox* cashBox() const { return cash_; }
    QWidget* cardNote() const { return cardNote_; }
    QWidget* splitLink() const { return link_; }
    SplitBox* splitBox() const { return split_; }
    DebtFields* debtFields() const { return debt_; }
    QWidget* emptyText() const { return emptyText_; }
    QString fullShown() const;
    QString discountShown() const;
    QString toPayShown() const;
    DsButton* finishButton() const { return finish_; }
    PcSideButton* printSwitch() const { return print_; }
    PcSideButton* telegramSwitch() const { return telegram_; }
    QWidget* discountRow() const { return discountRow_; }
    void sync();

private:
    QPointer<PayState> pay_;
    QWidget* tabsSlot_;
    QString tabsSig_;
    QScrollArea* area_;
    QWidget* cashSlot_;
    PcCashBox* cash_ = nullptr;
    QWidget* cardSlot_;
    QWidget* cardNote_ = nullptr;
    QWidget* splitSlot_;
    QWidget* link_ = nullptr;
    SplitBox* split_ = nullptr;
    QWidget* debtSlot_;
    DebtFields* debt_ = nullptr;
    QWidget* emptyText_;
    QLabel* full_;
    DsTappable* discountRow_;
    QLabel* discount_;
    FittedText* toPay_;
    PopOnChange* pop_;
    DsButton* finish_;
    PcSideButton* print_;
    PcSideButton* telegram_;
};
