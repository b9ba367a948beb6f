#pragma once
// Stand-in for the reports screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class ReportsScreen : public SubPage {
public:
    explicit ReportsScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navReports")), .body = new StandInBody(i18n::t(QStringLiteral("navReports")))}, parent) {
        setObjectName(QStringLiteral("reportsScreen"));
    }
};
