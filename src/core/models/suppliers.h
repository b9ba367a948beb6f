#pragma once
// Suppliers and the shop's debts to them.

#include "core/models/model.h"

class Supplier : public JsonView {
    ZELMORA_MODEL(Supplier, JsonView)
    int64_t id() const { return i("id"); }
    QString name() const { return s("name"); }
    std::optional<QString> phone() const { return sN("phone"); }
    // What the shop owes the supplier.
    double balance() const { return n("balance"); }
};

// A debt of the shop to a supplier.
class SupplierDebt : public JsonView {
    ZELMORA_MODEL(SupplierDebt, JsonView)
    int64_t id() const { return i("id"); }
    QString supplierName() const { return s("supplier_name"); }
    double amount() const { return n("amount"); }
    double paidAmount() const { return n("paid_amount"); }
    std::optional<QString> note() const { return sN("note"); }
    std::optional<QString> dueDate() const { return sN("due_date"); }
    QString status() const { return s("status", QStringLiteral("active")); }
};

// One supplier with the shop's debts to it.
class SupplierDetail : public Supplier {
    ZELMORA_MODEL(SupplierDetail, Supplier)
    QList<SupplierDebt> debts() const { return models::mapList<SupplierDebt>(*this, "debts"); }
};

// The supplier's link to the service's Telegram bot.
class SupplierTelegram : public JsonView {
    ZELMORA_MODEL(SupplierTelegram, JsonView)
    bool linked() const { return b("linked"); }
    std::optional<QString> phone() const { return sN("phone"); }
    std::optional<QString> invite() const { return sN("invite"); }
};
