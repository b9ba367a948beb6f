#pragma once
// Who takes the goods on credit at the POS desk (stand-in until the desk's
// own debt-customer dialog comes): a known customer or a new one by name.

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

struct PosDebtCustomer {
    std::optional<int64_t> id;  // none for a new customer typed by name
    QString name;
    QString phone;  // national digits
};

namespace pos_debt_customer {

// Opens the dialog with the amount paid now, the cart's stored phone digits
// and the total; the chosen customer, or none when dismissed.
QCoro::Task<std::optional<PosDebtCustomer>> showPosDebtCustomer(QWidget* context, int64_t paidNow, QString phone,
                                                                int64_t total);

} // namespace pos_debt_customer
