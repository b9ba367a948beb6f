#pragma once
// Stand-in for the add-debt form: its save button calls the saved callback.

#include "core/i18n.h"
#include "ui/ds_controls.h"
#include "ui/standin_page.h"

#include <QVBoxLayout>

#include <functional>

class AddDebtScreen : public StandInBody {
public:
    explicit AddDebtScreen(std::function<void()> saved, QWidget* parent = nullptr)
        : StandInBody(i18n::t(QStringLiteral("tabAdd")), {}, parent) {
        setObjectName(QStringLiteral("addDebtScreen"));
        auto* save = new DsButton(i18n::t(QStringLiteral("save")), [saved = std::move(saved)] {
            if (saved) saved();
        });
        save->setObjectName(QStringLiteral("addDebtSave"));
        static_cast<QVBoxLayout*>(layout())->insertWidget(3, save);
    }
};
