#pragma once
// The everyday actions of a shop in one sheet (sell, record a debt, receive
// goods, take a return), and whether and where the signed-in owner can switch
// to another branch of the shop's group.

#include "core/json_view.h"
#include "core/models/branches.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace nav {

// One card of the quick-actions sheet.
struct QuickAction {
    QString glyph;
    std::optional<QString> color;  // an AppIcon palette name; none = the glyph's own
    QString labelKey;
    QString perm;
};
// Every entry in sheet order.
const QList<QuickAction>& quickActionTable();
// The entries the user may run now, in sheet order.
QList<QuickAction> allowedQuickActions();
// Runs an entry's action; the pages it opens go on the context's navigator.
void runQuickAction(const QuickAction& action, QWidget* context);

// Opens the sheet over the context's navigator and returns at once; a chosen
// card closes the sheet first, then runs with the context.
void showQuickActions(QWidget* context);

// The group's branches that are neither closed nor blocked, in the server's order.
QList<GroupShop> switchTargets(const std::optional<JsonView>& shop);
// Offered only to the owner, and only with a branch other than the current one.
bool canSwitch(const std::optional<JsonView>& shop);

} // namespace nav

namespace app_shell {
// Opens the branch switch sheet for the session's shop and completes when it
// has closed; without a shop it does nothing.
QCoro::Task<void> showBranchSwitch(QWidget* context);
// The sheet lives with the branches in the feature layer, which installs it at start.
using BranchSheet = std::function<QCoro::Task<void>(QWidget* context, std::optional<JsonView> shop)>;
void setBranchSwitchSheet(BranchSheet sheet);
} // namespace app_shell
