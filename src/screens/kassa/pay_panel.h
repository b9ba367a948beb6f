#pragma once
// The views of how the active cart is paid (PayState): the method strip, the
// split box, the debt block, the checkout header and panel, and the narrow
// layout's pay page. They follow the sale state's changes and keep their
// fields while the cashier types.

#include "core/models/customers.h"
#include "screens/kassa/pay_state.h"
#include "ui/inputs/formatters.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

struct Cart;
class AmountField;
class DateField;
class DsButton;
class DsCard;
class DsIcon;
class FieldBase;
class PhoneField;
class PopOnChange;
class QLabel;
class QVBoxLayout;
class Route;

// The phone field of the debt block: the national digits in groups of 2, 3, 2
// and 2, without "+998"; deleting a blank deletes the digit before it.
class LocalPhoneFormatter_ : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
};

// One method button of a strip.
class PayMethodButton : public QWidget {
    Q_OBJECT
public:
    PayMethodButton(const QString& method, bool selected, std::function<void(const QString&)> onPick,
                    QWidget* parent = nullptr);
    QString method() const { return method_; }
    bool selected() const { return selected_; }
    QString label() const;
    static QString labelFor(const QString& method);
    static QString iconFor(const QString& method);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString method_;
    bool selected_;
    std::function<void(const QString&)> onPick_;
};

// The strip of method buttons sharing its width; the selected one breathes.
class PayButtons : public QWidget {
    Q_OBJECT
public:
    PayButtons(const QStringList& methods, std::function<void(const QString&)> onPick, const QString& selected,
               int height = 48, std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);
    QList<PayMethodButton*> buttons() const { return buttons_; }
    PayMethodButton* button(const QString& method) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QColor> background_;
    QList<PayMethodButton*> buttons_;
};

// Splitting the sum: the amount paid now, the rest and the second method.
class SplitBox : public QWidget {
    Q_OBJECT
public:
    explicit SplitBox(PayState* pay, QWidget* parent = nullptr);
    AmountField* amountField() const { return amount_; }
    QString restShown() const;
    QString restLabelShown() const;
    QString hintShown() const;
    bool restBad() const { return bad_; }
    PayButtons* methods() const { return methods_; }
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<PayState> pay_;
    AmountField* amount_;
    DsCard* strip_;
    QLabel* restLabel_;
    QLabel* rest_;
    QLabel* hint_;
    QWidget* methodsSlot_;
    PayButtons* methods_ = nullptr;
    QString methodsSig_;
    bool bad_ = false;
};

// The debt customer: phone, look-up state, name or the known customer, due date.
class DebtFields : public QWidget {
    Q_OBJECT
public:
    explicit DebtFields(PayState* pay, QWidget* parent = nullptr);
    PhoneField* phoneField() const { return phone_; }
    FieldBase* nameField() const { return name_; }
    DateField* dueField() const { return due_; }
    bool checkShown() const;
    bool oddShown() const;
    // "first", "looking", "name" or "known".
    QString status() const { return status_; }
    QWidget* knownCard() const { return known_; }
    void sync();

private:
    QPointer<PayState> pay_;
    PhoneField* phone_;
    DsIcon* check_;
    QLabel* odd_;
    QWidget* statusSlot_;
    QString statusSig_, status_;
    FieldBase* name_ = nullptr;
    QWidget* known_ = nullptr;
    DateField* due_;
};

// The checkout header: cart, lines, sum to pay, the bargain and its pill.
class CheckoutHeader : public QWidget {
    Q_OBJECT
public:
    explicit CheckoutHeader(PayState* pay, QWidget* parent = nullptr);
    QString firstLine() const;
    QString sumShown() const { return sumText_; }
    // Empty without a discount.
    QString discountShown() const;
    DsButton* bargainPill() const { return pill_; }
    void sync();

private:
    QPointer<PayState> pay_;
    QLabel* first_;
    class PaySumText* sum_;
    PopOnChange* pop_;
    QString sumText_;
    QWidget* discountRow_;
    QLabel* full_;
    QLabel* off_;
    DsButton* pill_ = nullptr;
};

// The methods, the split, the debt block and the finish button.
class CheckoutPanel : public QWidget {
    Q_OBJECT
public:
    explicit CheckoutPanel(PayState* pay, QWidget* parent = nullptr);
    PayButtons* methods() const { return methods_; }
    SplitBox* splitBox() const { return split_; }
    DebtFields* debtFields() const { return debt_; }
    QWidget* splitLink() const { return link_; }
    DsButton* finishButton() const { return finish_; }
    void sync();

private:
    QPointer<PayState> pay_;
    QWidget* methodsSlot_;
    QWidget* splitSlot_;
    QWidget* debtSlot_;
    PayButtons* methods_ = nullptr;
    QString methodsSig_;
    SplitBox* split_ = nullptr;
    QWidget* link_ = nullptr;
    DebtFields* debt_ = nullptr;
    DsButton* finish_;
};

// The narrow layout's full-screen pay page.
class PayPage : public QWidget {
    Q_OBJECT
public:
    explicit PayPage(PayState* pay, QWidget* parent = nullptr);
    CheckoutHeader* header() const { return header_; }
    CheckoutPanel* panel() const { return panel_; }
    QWidget* backButton() const { return back_; }
    void sync();

private:
    QPointer<PayState> pay_;
    QWidget* content_;
    QWidget* back_;
    CheckoutHeader* header_;
    CheckoutPanel* panel_;
    bool leaving_ = false;
};
