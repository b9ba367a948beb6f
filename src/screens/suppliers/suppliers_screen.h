#pragma once
// Stand-in for the suppliers screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class SuppliersScreen : public SubPage {
public:
    explicit SuppliersScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navSuppliers")), .body = new StandInBody(i18n::t(QStringLiteral("navSuppliers")))}, parent) {
        setObjectName(QStringLiteral("suppliersScreen"));
    }
};
