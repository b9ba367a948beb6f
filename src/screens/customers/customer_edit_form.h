#pragma once
// Stand-in for the customer card's edit form: what the card refilled into its
// edit fields, so that the card's wiring can be seen and tested.

#include "core/i18n.h"
#include "ui/standin_page.h"

class CustomerEditForm : public StandInBody {
public:
    CustomerEditForm(const QString& name, const QString& phone, const QString& creditLimit, QWidget* parent = nullptr)
        : StandInBody(i18n::t(QStringLiteral("editCustomer")),
                      {QStringLiteral("name: ") + name, QStringLiteral("phone: ") + phone,
                       QStringLiteral("credit_limit: ") + creditLimit},
                      parent) {
        setObjectName(QStringLiteral("customerEditForm"));
    }
};
