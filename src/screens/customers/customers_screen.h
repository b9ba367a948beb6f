#pragma once
// Stand-in for the customers tab body (takes only its key) and the actions of
// its phone header.

#include "core/i18n.h"
#include "ui/ds_controls.h"
#include "ui/standin_page.h"

#include <QList>

class CustomersScreen : public StandInBody {
public:
    explicit CustomersScreen(const QString& key, QWidget* parent = nullptr)
        : StandInBody(i18n::t(QStringLiteral("tabCustomers")), {QStringLiteral("key: ") + key}, parent) {
        setObjectName(QStringLiteral("customersScreen"));
        setProperty("bodyKey", key);
    }
};

namespace customers_screen {
inline QList<QWidget*> customersHeaderActions(QWidget* context) {
    Q_UNUSED(context);
    auto* add = new DsIconButton(QStringLiteral("add"), [] {});
    add->setObjectName(QStringLiteral("customersAdd"));
    return {add};
}
} // namespace customers_screen
