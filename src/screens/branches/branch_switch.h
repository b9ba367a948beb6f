#pragma once
// Moving the app to another branch of the owner's group: the checked switch
// (open carts asked about first; nothing on the device changes before the
// server has handed out the other branch's token) and the sheet that lists the
// branches one can switch to.

#include "core/json_view.h"
#include "core/models/branches.h"
#include "ui/anim/decor.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;
struct AppTokens;

namespace branch_switch {

// True once the app works in the other branch (every route above the first
// closed, the shell reset, the new token applied); false when the open-carts
// question was declined. Request failures are thrown; an answer without a
// token throws ApiError(t("branchSwitchFailed")) and changes nothing.
QCoro::Task<bool> switchShopChecked(QWidget* context, int64_t shopId);

// The sheet of the shop's switch targets; completes when it has closed.
QCoro::Task<void> showBranchSwitchSheet(QWidget* context, std::optional<JsonView> shop);

// A tile's colours move to a new look over this time.
inline constexpr std::chrono::milliseconds kTileChange{200};
// The colours of a tile's look: fill, border, icon box, glyph.
ColorTween::Colors tileColors(const AppTokens& t, bool current);

// The sheet's content: one tile per switch target, the open-carts warning, and
// the one switch that may run from it.
class SwitchList : public QWidget {
    Q_OBJECT
public:
    explicit SwitchList(std::optional<JsonView> shop, QWidget* parent = nullptr);
    // The branch being switched to; none while idle.
    std::optional<int64_t> switching() const { return switching_; }
    QList<GroupShop> targets() const { return targets_; }
    // A tap on a tile.
    QCoro::Task<void> _go(GroupShop branch);
    void rebuild();

signals:
    void changed();

private:
    QWidget* tile(const GroupShop& b, int index);
    void closeSheet();

    QList<GroupShop> targets_;
    std::optional<int64_t> switching_;
    QVBoxLayout* col_;
    // What each branch's tile showed when the list was last made again.
    QHash<int64_t, ColorTween::Colors> shownColors_;
};

} // namespace branch_switch
