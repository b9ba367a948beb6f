#pragma once
// Stand-in for the goods intake view: after its first frame, and after each
// rebuild while the shell holds a handed code, it takes that code (clearing
// it in the shell) into its code field; a new catalog item is taken and
// reported through onCatalogTaken.

#include "core/i18n.h"
#include "core/json_view.h"
#include "shell/nav.h"
#include "ui/standin_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

class IntakeView : public StandInBody {
public:
    IntakeView(std::optional<JsonView> fromCatalog, std::function<void()> onCatalogTaken, std::function<void()> onSaved,
               QWidget* deskTabs = nullptr, QWidget* parent = nullptr)
        : StandInBody(i18n::tx(QStringLiteral("Tovar qabul qilish"), QStringLiteral("Приёмка товара")), {}, parent),
          onSaved_(std::move(onSaved)) {
        setObjectName(QStringLiteral("intakeView"));
        auto* col = static_cast<QVBoxLayout*>(layout());
        if (deskTabs) col->insertWidget(0, deskTabs);
        codeField_ = new QLineEdit(this);
        codeField_->setObjectName(QStringLiteral("intakeCode"));
        col->insertWidget(col->count() - 1, codeField_);
        if (fromCatalog) {
            setFact(QStringLiteral("catalog"), fromCatalog->s("name"));
            if (onCatalogTaken) onCatalogTaken();
        }
        QPointer<IntakeView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->takeCode();
        });
    }
    void takeCode() {
        auto& shell = Shell::instance();
        if (!shell.code) return;
        const QString c = *shell.code;
        shell.code.reset();
        codeField_->setText(c);
    }
    QString codeText() const { return codeField_->text(); }

private:
    std::function<void()> onSaved_;
    QLineEdit* codeField_;
};
