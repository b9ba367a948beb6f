#pragma once
// Stand-in for the expenses screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class ExpensesScreen : public SubPage {
public:
    explicit ExpensesScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navExpenses")), .body = new StandInBody(i18n::t(QStringLiteral("navExpenses")))}, parent) {
        setObjectName(QStringLiteral("expensesScreen"));
    }
};
