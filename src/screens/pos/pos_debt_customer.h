#pragma once
// Who takes the goods on credit at the POS desk: the cashier types the
// debtor's phone on a keypad, the shop's customers whose phone begins with it
// show (at most four), the picker warns about a blocked customer or a passed
// debt limit, and an existing customer is confirmed or a new one named. The
// picker only warns: the service decides about the sale.

#include "core/models/customers.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVBoxLayout;
class PosLabel;

struct PosDebtCustomer {
    std::optional<int64_t> id;  // none for a new customer typed by name
    QString name;
    QString phone;  // national digits
};
Q_DECLARE_METATYPE(PosDebtCustomer)

// The picker's state, outside its widgets.
class PosDebtCustomerState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMatches = 4;
    static constexpr int kDigits = 9;

    PosDebtCustomerState(int64_t total, int64_t paid, const QString& storedPhone, QObject* parent = nullptr);

    // GET /customers, once; a failure says so and leaves the list empty.
    QCoro::Task<void> load();
    void setCustomers(QList<Customer> customers);
    bool loaded() const { return loaded_; }

    // ---- input
    // A keypad key: a digit, "00" or "del"; the pick goes back to the first match.
    void key(const QString& k);
    void pick(int index);

    // ---- what the view reads
    int64_t total() const { return total_; }
    int64_t paid() const { return paid_; }
    const QString& ph() const { return ph_; }
    int selected() const { return selected_; }
    const QList<Customer>& customers() const { return customers_; }
    // The customers with a phone that begins with the typed digits, first four.
    QList<Customer> list() const;
    // The index of the picked match (clamped to the last), -1 without a match.
    int pickedIndex() const;
    std::optional<Customer> picked() const;
    int64_t newDebt() const;
    double balance() const;
    double limit() const;
    bool blocked() const;
    bool overLimit() const;
    bool warning() const { return blocked() || overLimit(); }
    double fill() const;
    // The typed number after "+998 ", "…" before the first digit.
    QString phoneText() const;
    bool nineDigits() const { return ph_.size() == kDigits; }
    bool canConfirm() const { return picked().has_value() || nineDigits(); }
    QString confirmText() const;
    // The limit card's first line and its figures (empty without a pick).
    QString limitTitle() const;
    QString limitFigures() const;
    // The status of a listed customer: the text and its tone ("bad", "warn", "ok").
    static QString rowStatus(const Customer& c, QString* tone = nullptr);

    // The confirm button: the picked customer, or a new one named in a prompt
    // over the context; the result comes through done().
    QCoro::Task<void> confirm(QWidget* context);

signals:
    void changed();
    void done(const PosDebtCustomer& customer);

private:
    int64_t total_, paid_;
    QString ph_;
    int selected_ = 0;
    QList<Customer> customers_;
    bool loaded_ = false;
    bool asking_ = false;
};

// The picker's body inside the desk's dialog frame.
class PosDebtCustomerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 960;
    static constexpr int kLeftWidth = 320;
    static constexpr int kRowHeight = 68;

    // Takes the state over; the caller starts its load.
    explicit PosDebtCustomerView(PosDebtCustomerState* state, QWidget* parent = nullptr);
    PosDebtCustomerState* state() const { return state_; }

private:
    void refresh();
    QWidget* leftColumn();
    void rebuildRight();

    PosDebtCustomerState* state_;
    PosLabel* phone_ = nullptr;
    QVBoxLayout* rightLay_ = nullptr;
    QWidget* rightBody_ = nullptr;
};

namespace pos_debt_customer {

// Opens the dialog with the amount paid now, the cart's stored phone digits
// and the total; the chosen customer, or none when dismissed.
QCoro::Task<std::optional<PosDebtCustomer>> showPosDebtCustomer(QWidget* context, int64_t paidNow, QString phone,
                                                                int64_t total);

} // namespace pos_debt_customer
