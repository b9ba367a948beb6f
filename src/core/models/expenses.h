#pragma once
// Expenses and the expense list with its totals.

#include "core/models/model.h"

class Expense : public JsonView {
    ZELMORA_MODEL(Expense, JsonView)
    int64_t id() const { return i("id"); }
    double amount() const { return n("amount"); }
    // An expense category key.
    QString category() const { return s("category"); }
    std::optional<QString> note() const { return sN("note"); }
    QString spentAt() const { return s("spent_at"); }
    // A monthly recurring expense.
    bool isRecurring() const { return b("is_recurring"); }
    std::optional<QString> createdByName() const { return sN("created_by_name"); }
};

class ExpensesInfo : public JsonView {
    ZELMORA_MODEL(ExpensesInfo, JsonView)
    QList<Expense> items() const { return models::mapList<Expense>(*this, "items"); }
    double total() const { return n("total"); }
    int64_t count() const { return i("count"); }
    QList<JsonView> byCategory() const { return l("by_category"); }
    // Recurring expenses proposed for this month.
    QList<JsonView> suggestions() const { return l("suggestions"); }
};
