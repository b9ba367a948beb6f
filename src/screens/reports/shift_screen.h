#pragma once
// Stand-in for the cash shift screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class ShiftScreen : public SubPage {
public:
    explicit ShiftScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navShift")), .body = new StandInBody(i18n::t(QStringLiteral("navShift")))}, parent) {
        setObjectName(QStringLiteral("shiftScreen"));
    }
};
