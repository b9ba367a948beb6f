#include "shell/menu_screen.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "shell/app_shell.h"
#include "ui/ds_controls.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

MenuScreen::MenuScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(6);
    auto* title = new QLabel(i18n::tx(QStringLiteral("Menyu"), QStringLiteral("Меню")), inner);
    title->setTextFormat(Qt::PlainText);
    DsType::title(tk().text, 24).applyTo(title);
    col->addWidget(title);
    QPointer<MenuScreen> self(this);
    for (const NavGroup& g : app_shell::visibleGroups()) {
        auto* head = new QLabel(app_shell::groupLabel(g.key), inner);
        head->setTextFormat(Qt::PlainText);
        DsType::mono(tk().muted, 11).applyTo(head);
        col->addSpacing(8);
        col->addWidget(head);
        for (const NavItem& it : g.items) {
            if (!perms::navAllowed(it.labelKey) || it.target.empty()) continue;
            const NavItem entry = it;
            auto* b = new DsButton(app_shell::pcLabel(it.labelKey), [self, entry] {
                if (self) async::detach(Shell::navigate(self, entry.target, entry.labelKey), QStringLiteral("menu"));
            }, DsButtonKind::secondary, inner);
            b->setObjectName(QStringLiteral("menu-") + it.labelKey);
            col->addWidget(b);
        }
    }
    col->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}
