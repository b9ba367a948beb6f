#pragma once
// Credit customers, their payment record and their debts.

#include "core/models/model.h"

// The customer's payment record as the service rates it.
class Trust : public JsonView {
    ZELMORA_MODEL(Trust, JsonView)
    // "good", "new" or "bad".
    QString level() const { return s("level", QStringLiteral("new")); }
    int64_t onTime() const { return i("on_time"); }
    int64_t late() const { return i("late"); }
    int64_t closed() const { return i("closed"); }
    int64_t overdueDays() const { return i("overdue_days"); }
    double avgLateDays() const { return n("avg_late_days"); }
};

// A credit customer (list rows, create and edit answers, the look-up).
class Customer : public JsonView {
    ZELMORA_MODEL(Customer, JsonView)
    int64_t id() const { return i("id"); }
    // The customer's language for messages.
    QString language() const { return s("language", QStringLiteral("uz")); }
    // Set once the customer has linked the service's bot.
    std::optional<int64_t> telegramUserId() const { return iN("telegram_user_id"); }
    double creditLimit() const { return n("credit_limit"); }
    bool isBlocked() const { return b("is_blocked"); }
    std::optional<Trust> trust() const { return models::objectOrNull<Trust>(*this, "trust"); }
};

// A customer's debt.
class Debt : public JsonView {
    ZELMORA_MODEL(Debt, JsonView)
    int64_t id() const { return i("id"); }
    double amount() const { return n("amount"); }
    double paidAmount() const { return n("paid_amount"); }
    // What is still owed. Without a known amount (a payment answered offline on
    // a debt the cache does not hold) nothing known is owed: never a negative remainder.
    double left() const { return nN("amount") ? amount() - paidAmount() : 0.0; }
    QString customerName() const { return s("customer_name"); }
    QString createdAt() const { return s("created_at"); }
    // Year-month-day.
    std::optional<QString> dueDate() const { return sN("due_date"); }
};

// One customer with the debts.
class CustomerDetail : public Customer {
    ZELMORA_MODEL(CustomerDetail, Customer)
    QList<Debt> debts() const { return models::mapList<Debt>(*this, "debts"); }
};

// The customer's link to the service's Telegram bot.
class CustomerTelegram : public JsonView {
    ZELMORA_MODEL(CustomerTelegram, JsonView)
    std::optional<QString> link() const { return sN("link"); }
    bool linked() const { return b("linked"); }
};
