#pragma once
// Stand-in for the orders screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class OrdersScreen : public SubPage {
public:
    explicit OrdersScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navOrders")), .body = new StandInBody(i18n::t(QStringLiteral("navOrders")))}, parent) {
        setObjectName(QStringLiteral("ordersScreen"));
    }
};
