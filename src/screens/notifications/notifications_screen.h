#pragma once
// Stand-in for the notifications inbox: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class NotificationsScreen : public SubPage {
public:
    explicit NotificationsScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navNotifications")), .body = new StandInBody(i18n::t(QStringLiteral("navNotifications")))}, parent) {
        setObjectName(QStringLiteral("notificationsScreen"));
    }
};
