#pragma once
// Stand-in for the warranty check: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class WarrantyScreen : public SubPage {
public:
    explicit WarrantyScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navWarranty")), .body = new StandInBody(i18n::t(QStringLiteral("navWarranty")))}, parent) {
        setObjectName(QStringLiteral("warrantyScreen"));
    }
};
