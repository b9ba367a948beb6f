#pragma once
// Stand-in for the kassa tab: it follows the shell's requests by their
// counter and shows the view asked for (sale, intake, history), publishing it
// into the shell's kassa view.

#include "core/i18n.h"
#include "screens/history/history_view.h"
#include "screens/intake/intake_view.h"
#include "shell/nav.h"
#include "ui/standin_page.h"

#include <QVBoxLayout>

class KassaScreen : public QWidget {
public:
    explicit KassaScreen(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("kassaScreen"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        connect(&Shell::instance(), &Shell::changed, this, [this] { follow(); });
        follow(true);
    }
    QString view() const { return view_; }

private:
    void follow(bool first = false) {
        auto& s = Shell::instance();
        if (!first && s.kassaNonce == nonce_) return;
        nonce_ = s.kassaNonce;
        show(s.requestedView);
    }
    void show(const QString& view) {
        view_ = view;
        if (body_) body_->deleteLater();
        if (view == QLatin1String("intake")) {
            std::optional<JsonView> item = Shell::instance().fromCatalog;
            body_ = new IntakeView(item, [] { Shell::instance().fromCatalog.reset(); }, {}, nullptr, this);
        } else if (view == QLatin1String("history")) {
            body_ = new HistoryView(Shell::instance().scanNonce > 0, nullptr, this);
        } else {
            body_ = new StandInBody(i18n::t(QStringLiteral("tabKassa")), {QStringLiteral("view: sale")}, this);
        }
        layout()->addWidget(body_);
        Shell::kassaView().setValue(view);
    }
    QPointer<QWidget> body_;
    QString view_;
    int nonce_ = -1;
};
