#pragma once
// The body of the sheet that hands a customer the invitation link to the
// service's Telegram bot (copy, SMS, Telegram share) and unlinks a customer
// who is linked. It never links anyone itself: the linked state is the server's.

#include "core/models/customers.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

class CustomerTelegramSheet : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        bool autoFetch = true;  // false: the gallery hands the state in
    };
    CustomerTelegramSheet(CustomerDetail customer, std::function<void()> onChanged, QWidget* parent = nullptr);
    CustomerTelegramSheet(CustomerDetail customer, std::function<void()> onChanged, Opts opts,
                          QWidget* parent = nullptr);

    const std::optional<CustomerTelegram>& linkState() const { return link_; }
    std::exception_ptr fetchError() const { return error_; }
    bool unlinking() const { return unlinking_; }
    // A customer made offline and not sent yet has only a temporary id the service does not know.
    bool notSent() const { return customer_.id() < 0; }
    // The invitation as the SMS carries it: the text, a line break, the link.
    static QString smsText(const QString& link);

    QCoro::Task<void> _fetch();
    QCoro::Task<void> _unlink();

    void applyLink(const CustomerTelegram& link);
    void applyError(std::exception_ptr e);

signals:
    void rebuilt();

private:
    void rebuild();
    QWidget* customerCard();
    QWidget* linkView(const CustomerTelegram& link);
    void closeSheet();

    CustomerDetail customer_;
    std::function<void()> onChanged_;
    std::optional<CustomerTelegram> link_;
    std::exception_ptr error_;
    bool unlinking_ = false;
    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
};
