#pragma once
// Stand-in for the employee KPI screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class KpiScreen : public SubPage {
public:
    explicit KpiScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navKpi")), .body = new StandInBody(i18n::t(QStringLiteral("navKpi")))}, parent) {
        setObjectName(QStringLiteral("kpiScreen"));
    }
};
