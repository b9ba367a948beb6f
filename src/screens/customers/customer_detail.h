#pragma once
// The customer card: who the customer is, how to reach them, what they owe,
// their payment record and every debt; taking a payment, recording a debt,
// the edit form and the Telegram link sheet start here. A pushed page or the
// desk's embedded panel; it loads once, when it is made.

#include "core/models/customers.h"
#include "screens/customers/customer_card_state.h"
#include "ui/debt_rows.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class DsButton;
class DsListRow;

// The open debts of a customer as tappable rows (what is left, note and due
// date, the status); a tap picks that debt.
class DebtChooser : public QWidget {
    Q_OBJECT
public:
    DebtChooser(const QList<Debt>& open, std::function<void(int64_t id)> onPick, QWidget* parent = nullptr);
    QList<DsListRow*> rows() const { return rows_; }

private:
    QList<DsListRow*> rows_;
};

class CustomerDetailPage : public QWidget {
    Q_OBJECT
public:
    using Mode = CustomerCardState::Mode;
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the state in
    };

    CustomerDetailPage(int64_t customerId, bool embedded, QWidget* parent = nullptr);
    CustomerDetailPage(int64_t customerId, bool embedded, Opts opts, QWidget* parent = nullptr);
    ~CustomerDetailPage() override;

    int64_t customerId() const { return customerId_; }
    bool embedded() const { return embedded_; }
    // What the card shows and does; the desk panel and the edit form read and call it too.
    CustomerCardState* state() const { return st_; }
    Mode mode() const { return st_->mode(); }
    // The picker's controller of the debt form's due date; what it holds is the state's.
    QLineEdit* dueField() const { return due_; }

    // Rules of the card (pure).
    static bool hasPhone(const Customer& c);
    // Debts whose status is not "paid", in the server's order.
    static QList<Debt> openDebts(const CustomerDetail& d);
    // The smallest due date among the open debts (yyyy-mm-dd sorts as text).
    static std::optional<QString> earliestDue(const CustomerDetail& d);
    static DebtRowData _rowOf(const Debt& debt);
    // The limit bar's tone: "bad" from a ratio of 1, "warn" from 0.6, else "accent".
    static QString limitTone(double balance, double creditLimit);
    // The overdue badge: "N kun kechikdi" / "Просрочено на N дн.".
    static QString overdueText(int64_t days);
    // Texts of the debt chooser's row.
    static QString chooserSub(const Debt& d);

    // Whether the page layout's window is wide enough for the desk panel.
    bool wideWindow() const;

    // Operations that open sheets or pages (the desk panel and the edit form use them too).
    QCoro::Task<void> _openTelegram();
    QCoro::Task<void> _payPick(CustomerDetail detail);
    // The desk panel's pay button (customer_desk_panel.cpp).
    QCoro::Task<void> _panelPay();
    // The deletion, after asking (customer_edit_form.cpp).
    QCoro::Task<void> _remove();

    // The state's operations as the gallery and tests call them on the card.
    QCoro::Task<void> _load() { return st_->load(); }
    QCoro::Task<void> _saveEdit() { return st_->saveEdit(); }
    void _toggleEdit() { st_->toggleEdit(); }
    void startDebt() { st_->startDebt(); }
    void setDebtAmount(const QString& t) { st_->setDebtAmount(t); }
    void applyDetail(const CustomerDetail& d) { st_->applyDetail(d); }
    void applyError(std::exception_ptr e) { st_->applyError(std::move(e)); }
    int rebuilds() const { return rebuilds_; }

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The chooser sheet over the open debts; none when dismissed or the card went.
    QCoro::Task<std::optional<Debt>> chooseDebt(QList<Debt> open, QString subtitle);
    void rebuild();
    // Whether the card is still shown: a popped page lives on through its closing animation.
    bool stillShown() const;
    QWidget* placeholder();
    QWidget* content(const CustomerDetail& d);
    QWidget* identity(const CustomerDetail& d, int size);
    QList<QWidget*> actions(const CustomerDetail& d);
    QWidget* detailView(const CustomerDetail& d);
    QWidget* balanceCard(const CustomerDetail& d);
    QWidget* debtForm(const CustomerDetail& d);
    QWidget* refreshList(QWidget* column, int maxWidth);
    void syncSave();

    int64_t customerId_;
    bool embedded_;
    CustomerCardState* st_;
    QLineEdit* due_;
    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<DsButton> save_;
    bool wide_ = false;
    int rebuilds_ = 0;
};

namespace customer_detail {
// Pushes the card as a page; completes when the page is popped.
QCoro::Task<void> openCustomer(QWidget* context, int64_t id);
// The notice of a refused debt: a blocked customer or a credit limit that
// would be passed. True when it showed one.
bool explainDebtError(const std::exception_ptr& error);
} // namespace customer_detail
