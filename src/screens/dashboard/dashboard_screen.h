#pragma once
// Stand-in for the home tab body (the dashboard); takes only its key.

#include "core/i18n.h"
#include "ui/standin_page.h"

class DashboardScreen : public StandInBody {
public:
    explicit DashboardScreen(const QString& key, QWidget* parent = nullptr)
        : StandInBody(i18n::t(QStringLiteral("tabHome")), {QStringLiteral("key: ") + key}, parent) {
        setObjectName(QStringLiteral("dashboardScreen"));
        setProperty("bodyKey", key);
    }
};
