#pragma once
// What the customers tab knows and does, apart from its looks: the loaded
// customers or the failure, the search, the filter, the chosen customer and
// the reminder run. The phone list and the desk table both read this one
// object; it owns the load in flight and drops an answer that came too late.

#include "core/models/customers.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

class CustomersState : public QObject {
    Q_OBJECT
public:
    enum class Filter { all, overdue, active, paid };

    explicit CustomersState(QObject* parent = nullptr) : QObject(parent) {}

    // The rules of the lists (pure).
    static bool debtor(const Customer& c) { return c.n("balance") > 0; }
    static int64_t overdueDays(const Customer& c);
    static bool overdue(const Customer& c) { return debtor(c) && overdueDays(c) > 0; }
    static bool passes(const Customer& c, Filter f);
    static QList<Customer> searched(const QList<Customer>& all, const QString& query);

    // The customer chosen in the desk table; it outlives the screen.
    static std::optional<int64_t>& selectedCustomerId();

    const std::optional<QList<Customer>>& customers() const { return customers_; }
    std::exception_ptr error() const { return error_; }
    Filter filter() const { return filter_; }
    // The desk offers no "paid": there it lists everyone.
    Filter deskFilter() const { return filter_ == Filter::paid ? Filter::all : filter_; }
    const QString& query() const { return query_; }
    bool remindBusy() const { return remindBusy_; }
    // The customers the search lets through, and of them those the filter in use keeps.
    QList<Customer> searchedRows() const;
    QList<Customer> shownRows(bool desk) const;
    // The desk panel's customer: the chosen one, else the first listed.
    std::optional<int64_t> panelCustomerId() const;

    // Loads the list. A failure with nothing loaded yet becomes the error;
    // with a list shown it is told through loadFailed and the list stays.
    QCoro::Task<void> load();
    // The error view's retry: back to loading, then a load.
    QCoro::Task<void> retry();
    QCoro::Task<void> remindAll();
    void setFilter(Filter f);
    void setQuery(const QString& text);
    void select(int64_t id);

    // The state as the gallery and tests hand it in.
    void applyCustomers(const QList<Customer>& customers);
    void applyError(std::exception_ptr e);

signals:
    // The list, the failure, the search or the filter: what is shown changes.
    void changed();
    // Only the chosen customer: the highlight and the desk panel.
    void selectionChanged();
    void remindBusyChanged(bool busy);
    // A load that succeeded (the desk title follows it).
    void loaded();
    // A reload failed while a list was shown.
    void loadFailed(std::exception_ptr error);

private:
    std::optional<QList<Customer>> customers_;
    std::exception_ptr error_;
    Filter filter_ = Filter::all;
    QString query_;
    bool remindBusy_ = false;
    int loadSeq_ = 0;  // the newest load; an older one's answer is dropped
};
