#pragma once
// How the active cart of the sale screen is paid: the method, an optional
// split between two methods and, whenever debt is involved, the debt customer
// (phone with the look-up of a known customer, or a typed name) and a due
// date. The state lives with the sale screen; the views here follow its
// change counter and keep their fields while the cashier types. The panel
// itself asks the service only for the customer look-up; its finish button
// starts the checkout, which records the sale (sale_checkout.cpp).

#include "core/models/customers.h"
#include "ui/inputs/formatters.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class SaleMode;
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

// The payment part of the sale screen's state, owned by the screen.
class PayPanel : public QObject {
    Q_OBJECT
public:
    explicit PayPanel(SaleMode* sale);
    SaleMode* sale() const { return sale_; }

    // --- what the panel holds
    QString payment() const { return payment_; }
    const std::optional<QString>& splitMethod() const { return splitMethod_; }
    QString splitAmount() const { return splitAmount_; }
    QString debtPhone() const { return debtPhone_; }
    QString debtName() const { return debtName_; }
    QString dueDate() const { return dueDate_; }
    const std::optional<Customer>& knownCustomer() const { return knownCustomer_; }
    bool lookingUp() const { return lookingUp_; }
    QString lookupKey() const { return lookupKey_; }
    int lookupSeq() const { return lookupSeq_; }
    bool payPageOpen() const { return payPageOpen_; }
    bool busy() const { return busy_; }
    // The wide panel's after-sale switches and its cash-given field.
    bool printAfterSale() const { return printAfterSale_; }
    bool telegramAfterSale() const { return telegramAfterSale_; }
    QString cashGiven() const { return cashGiven_; }
    void setPrintAfterSale(bool on) { printAfterSale_ = on; }
    void setTelegramAfterSale(bool on) { telegramAfterSale_ = on; }
    void editCashGiven(const QString& text);

    // "cash", "card", and "debt" only with the permission for it.
    static QStringList _methods();
    bool _debtInvolved() const;
    bool _debtFirst() const;
    // What the split leaves for the second method: total - min(typed, total).
    int64_t rest() const;
    // The first of cash, card, debt (debt only with permission) other than m.
    static QString otherMethod(const QString& m);
    // The cart's stored method as this user may sell it.
    static QString usableMethod(const QString& stored);

    // --- operations
    void _setPayment(const QString& m);
    void _openSplit();
    void _closeSplit();
    void _pickSplitMethod(const QString& m);
    void _checkLookup();
    // save = false when following a store saved elsewhere: what was read is not written back.
    void _onCartSwitched(bool save = true);
    void _syncCartFields();
    static QString _localPhone(const QString& phone);
    QCoro::Task<void> _openPayPage();
    QCoro::Task<void> _openBargain();
    // Records the sale of the active cart: the checks, the request, then the
    // cart removed on success; allowNegative after the sell-anyway choice.
    QCoro::Task<void> _checkout(bool allowNegative = false);

    // The fields' edits, as the views hand them over.
    void editSplitAmount(const QString& text);
    void editDebtPhone(const QString& text);
    void editDebtName(const QString& text);
    void editDueDate(const QString& text);

    // The screen starts: the method and fields from the active cart, the look-up after the first frame.
    void start();
    // Set by the checkout while it runs.
    void setBusy_(bool on);
    // The look-up of the current phone as answered (gallery): no request goes out for it, any pending answer is dropped.
    void setLookupAnswer_(std::optional<Customer> customer);

private:
    Cart* cart() const;
    void haptic() const;
    QCoro::Task<void> lookup(QString key, int seq);

    SaleMode* sale_;
    QString payment_ = QStringLiteral("cash");
    std::optional<QString> splitMethod_;
    QString splitAmount_, debtPhone_, debtName_, dueDate_;
    std::optional<Customer> knownCustomer_;
    bool lookingUp_ = false;
    QString lookupKey_;
    int lookupSeq_ = 0;
    bool payPageOpen_ = false;
    bool busy_ = false;
    bool printAfterSale_ = false;
    bool telegramAfterSale_ = false;
    QString cashGiven_;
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
    explicit SplitBox(PayPanel* pay, QWidget* parent = nullptr);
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
    QPointer<PayPanel> pay_;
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
    explicit DebtFields(PayPanel* pay, QWidget* parent = nullptr);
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
    QPointer<PayPanel> pay_;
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
    explicit CheckoutHeader(PayPanel* pay, QWidget* parent = nullptr);
    QString firstLine() const;
    QString sumShown() const { return sumText_; }
    // Empty without a discount.
    QString discountShown() const;
    DsButton* bargainPill() const { return pill_; }
    void sync();

private:
    QPointer<PayPanel> pay_;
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
    explicit CheckoutPanel(PayPanel* pay, QWidget* parent = nullptr);
    PayButtons* methods() const { return methods_; }
    SplitBox* splitBox() const { return split_; }
    DebtFields* debtFields() const { return debt_; }
    QWidget* splitLink() const { return link_; }
    DsButton* finishButton() const { return finish_; }
    void sync();

private:
    QPointer<PayPanel> pay_;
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
    explicit PayPage(PayPanel* pay, QWidget* parent = nullptr);
    CheckoutHeader* header() const { return header_; }
    CheckoutPanel* panel() const { return panel_; }
    QWidget* backButton() const { return back_; }
    void sync();

private:
    QPointer<PayPanel> pay_;
    QWidget* content_;
    QWidget* back_;
    CheckoutHeader* header_;
    CheckoutPanel* panel_;
    bool leaving_ = false;
};
