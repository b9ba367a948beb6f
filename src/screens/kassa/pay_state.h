#pragma once
// How the active cart of the sale screen is paid: the method, an optional
// split between two methods and, whenever debt is involved, the debt customer
// (phone with the look-up of a known customer, or a typed name) and a due
// date. It asks the service only for the customer look-up; its checkout
// records the sale (sale_checkout.cpp).

#include "core/models/customers.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class SaleState;
struct Cart;

// The payment part of the sale state, owned by it; its changes go through
// SaleState::setState, so the views hear them as the state's changed.
class PayState : public QObject {
    Q_OBJECT
public:
    explicit PayState(SaleState* sale);
    SaleState* sale() const { return sale_; }

    // --- what it holds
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

    SaleState* sale_;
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

