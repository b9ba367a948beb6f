#pragma once
// Stand-in for the reminders screen: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class RemindersScreen : public SubPage {
public:
    explicit RemindersScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navReminders")), .body = new StandInBody(i18n::t(QStringLiteral("navReminders")))}, parent) {
        setObjectName(QStringLiteral("remindersScreen"));
    }
};
