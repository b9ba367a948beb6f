#include "shell/app_shell.h"

#include "core/i18n.h"
#include "core/session.h"
#include "shell/nav.h"
#include "shell/offline_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AppShell::AppShell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appShell"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new OfflineBar(this));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("appShellTitle"));
    title_->setTextFormat(Qt::PlainText);
    lay->addWidget(title_);
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("appShellSearch"));
    lay->addWidget(search);
    auto* out = new QPushButton(i18n::tx(QStringLiteral("Chiqish"), QStringLiteral("Выйти")), this);
    out->setObjectName(QStringLiteral("appShellLogout"));
    connect(out, &QPushButton::clicked, this, [] {
        Session::logout();
    });
    lay->addWidget(out);
    lay->addStretch(1);
    connect(&Session::instance(), &Session::changed, this, [this] { refresh(); });
    refresh();
}

void AppShell::refresh() {
    const auto& shop = Session::shop();
    title_->setText(shop ? shop->s("name") : QString());
}
