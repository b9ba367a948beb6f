#pragma once
// Stand-in for the sales history view: with autoScan its search field gets
// the focus after the first frame; with deskTabs it shows them in its header.

#include "core/i18n.h"
#include "ui/standin_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

class HistoryView : public StandInBody {
public:
    HistoryView(bool autoScan, QWidget* deskTabs = nullptr, QWidget* parent = nullptr)
        : StandInBody(i18n::tx(QStringLiteral("Savdolar tarixi"), QStringLiteral("История продаж")), {}, parent) {
        setObjectName(QStringLiteral("historyView"));
        auto* col = static_cast<QVBoxLayout*>(layout());
        if (deskTabs) col->insertWidget(0, deskTabs);
        search_ = new QLineEdit(this);
        search_->setObjectName(QStringLiteral("historySearch"));
        search_->setPlaceholderText(i18n::t(QStringLiteral("search")));
        col->insertWidget(col->count() - 1, search_);
        if (autoScan) {
            QPointer<QLineEdit> s(search_);
            QTimer::singleShot(0, this, [s] {
                if (s) s->setFocus();
            });
        }
    }
    QLineEdit* search() const { return search_; }

private:
    QLineEdit* search_;
};
