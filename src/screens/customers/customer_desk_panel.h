#pragma once
// Stand-in for the customer card's compact desk panel: the customer's name and
// what they owe, so that the card's wiring shows on wide windows.

#include "core/i18n.h"
#include "core/models/customers.h"
#include "ui/standin_page.h"

class CustomerDeskPanel : public StandInBody {
public:
    explicit CustomerDeskPanel(const CustomerDetail& d, QWidget* parent = nullptr)
        : StandInBody(d.s("name"), {i18n::tx(QStringLiteral("Qarzi"), QStringLiteral("Долг")) + QStringLiteral(": ") +
                                        i18n::fmt(d.n("balance")),
                                    QStringLiteral("debts: ") + QString::number(d.debts().size())},
                      parent) {
        setObjectName(QStringLiteral("customerDeskPanel"));
    }
};
