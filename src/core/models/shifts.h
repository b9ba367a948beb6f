#pragma once
// Cash shifts.

#include "core/models/model.h"

class Shift : public JsonView {
    ZELMORA_MODEL(Shift, JsonView)
    int64_t id() const { return i("id"); }
    // "open" while the shift runs.
    QString status() const { return s("status"); }
    bool isOpen() const { return status() == QLatin1String("open"); }
    QString openedAt() const { return s("opened_at"); }
    std::optional<QString> openedByName() const { return sN("opened_by_name"); }
    std::optional<QString> closedAt() const { return sN("closed_at"); }
    std::optional<QString> closedByName() const { return sN("closed_by_name"); }
    double openingCash() const { return n("opening_cash"); }
    // The cash that should be in the drawer.
    double expectedCash() const { return n("expected_cash"); }
    // The cash counted at close.
    std::optional<double> countedCash() const { return nN("counted_cash"); }
    // The service's difference between counted and expected cash.
    std::optional<double> difference() const { return nN("difference"); }
    std::optional<double> cashSales() const { return nN("cash_sales"); }
    std::optional<double> debtPaid() const { return nN("debt_paid"); }
    std::optional<double> expenses() const { return nN("expenses"); }
    std::optional<double> refunded() const { return nN("refunded"); }
    int64_t salesCount() const { return i("sales_count"); }
    double salesTotal() const { return n("sales_total"); }
};
