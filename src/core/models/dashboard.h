#pragma once
// The home dashboard: one summary answer.

#include "core/models/customers.h"
#include "core/models/goods.h"
#include "core/models/sales.h"
#include "core/models/suppliers.h"

class DashboardToday : public JsonView {
    ZELMORA_MODEL(DashboardToday, JsonView)
    double revenue() const { return n("revenue"); }
    double profit() const { return n("profit"); }
    // Shown only when present (has("net_profit")).
    double netProfit() const { return n("net_profit"); }
    double expenses() const { return n("expenses"); }
    double debt() const { return n("debt"); }
    double cash() const { return n("cash"); }
    double card() const { return n("card"); }
    // The number of sales.
    int64_t count() const { return i("count"); }
};

class Dashboard : public JsonView {
    ZELMORA_MODEL(Dashboard, JsonView)
    DashboardToday today() const { return models::objectOrEmpty<DashboardToday>(*this, "today"); }
    // One object per day of the week.
    QList<JsonView> week() const { return l("week"); }
    double net() const { return n("net"); }
    // Customers' open debts.
    double owedToMe() const { return n("owed_to_me"); }
    // Open debts to suppliers.
    double iOwe() const { return n("i_owe"); }
    double dailyGoal() const { return n("daily_goal"); }
    // Shown unless the service explicitly hides them from this viewer.
    bool salesVisible() const { return !has("sales_visible") || b("sales_visible"); }
    bool debtsVisible() const { return !has("debts_visible") || b("debts_visible"); }
    QList<RecentSale> recentSales() const { return models::mapList<RecentSale>(*this, "recent_sales"); }
    QList<Debt> dueToday() const { return models::mapList<Debt>(*this, "due_today"); }
    QList<Debt> overdue() const { return models::mapList<Debt>(*this, "overdue"); }
    QList<SupplierDebt> supplierDue() const { return models::mapList<SupplierDebt>(*this, "supplier_due"); }
    QList<Product> expiringSoon() const { return models::mapList<Product>(*this, "expiring_soon"); }
    QList<Product> lowStock() const { return models::mapList<Product>(*this, "low_stock"); }
};
