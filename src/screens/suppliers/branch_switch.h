#pragma once
// Stand-in for the branch switch: the picker sheet (a labelled sheet) and the
// checked switch with its order: every route popped to the first, the shell
// reset, then the new token applied.

#include "core/i18n.h"
#include "core/json_view.h"
#include "core/session.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace branch_switch {

inline QCoro::Task<void> showBranchSwitchSheet(QWidget* context, std::optional<JsonView> shop) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* panel = new StandInBody(i18n::tx(QStringLiteral("Filialni tanlang"), QStringLiteral("Выберите филиал")),
                                  {QStringLiteral("shop: ") + (shop ? shop->s("name") : QString())});
    panel->setObjectName(QStringLiteral("branchSwitchSheet"));
    panel->setAutoFillBackground(true);
    panel->setMinimumSize(420, 200);
    ModalOpts opts;
    opts.name = QStringLiteral("branchSwitch");
    opts.barrier = tk().scrim;
    std::shared_ptr<RouteState> st = nav->openModal(panel, std::move(opts))->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
}

// Applies a switch the server granted with the new branch's token.
inline QCoro::Task<void> switchShopChecked(QString token) {
    if (Navigator* root = toast::navigatorKey().currentState(); root && root->canPop()) root->popToFirst();
    Shell::reset();
    const QString t = token;
    QCoro::Task<void> apply = Session::switchShopToken(t);
    co_await std::move(apply);
}

} // namespace branch_switch
