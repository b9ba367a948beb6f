#include "screens/pos/pos_branch.h"

#include "core/i18n.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_standin.h"
#include "ui/standin_page.h"

namespace pos_branch {

QCoro::Task<void> showPosBranch(QWidget* context, BranchesInfo branches) {
    QStringList facts;
    for (const BranchRow& row : branches.shops()) {
        const bool here = row.b("current") || (row.i("id") && row.i("id") == branches.currentId());
        facts << QStringLiteral("shop: ") + row.s("name") + (here ? QStringLiteral(" (current)") : QString());
    }
    QCoro::Task<QVariant> shown = pos_dialog::showPosDialogValue(context, [facts](QWidget*) -> QWidget* {
        auto* body = new StandInBody(i18n::tx(QStringLiteral("Filialni almashtirish"), QStringLiteral("Сменить филиал")), facts);
        body->setObjectName(QStringLiteral("posBranchDialog"));
        pos_standin::addChoice(body, i18n::tx(QStringLiteral("Yopish"), QStringLiteral("Закрыть")),
                               QStringLiteral("posBranchClose"), QVariant());
        return body;
    }, kWidth);
    co_await std::move(shown);
}

} // namespace pos_branch
