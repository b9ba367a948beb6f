/*
 * Shows the everyday shop actions as a grid of cards in a sheet and runs the chosen one, and works
 * out where a user may switch branch. The fixed table is filtered by permission, each remaining
 * entry becomes a card, and a tap closes the sheet with the card's index, which the waiting
 * coroutine looks up in its own copy of the list. An entry's label key is also its identity when
 * it runs. The branch switch sheet is a function installed from outside, so it has to be set
 * before a switch can open anything.
 */
#include "shell/quick_actions.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/models/shop.h"
#include "core/perms.h"
#include "core/session.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

namespace nav {

// The label key does double duty: it names the translated text and selects the branch in
// runQuickAction. A new row needs a branch there too, because an unmatched key does nothing.
const QList<QuickAction>& quickActionTable() {
    static const QList<QuickAction> t = {
        {QStringLiteral("cart"), std::nullopt, QStringLiteral("modeSale"), QStringLiteral("pos")},
        {QStringLiteral("note"), std::nullopt, QStringLiteral("tabAdd"), QStringLiteral("debt_add")},
        {QStringLiteral("boxes"), std::nullopt, QStringLiteral("modeIntake"), QStringLiteral("intake")},
        {QStringLiteral("arrowDown"), QStringLiteral("red"), QStringLiteral("navReturns"), QStringLiteral("pos_return")},
    };
    return t;
}

QList<QuickAction> allowedQuickActions() {
    QList<QuickAction> out;
    for (const QuickAction& a : quickActionTable())
        if (Perms::can(a.perm)) out << a;
    return out;
}

void runQuickAction(const QuickAction& action, QWidget* context) {
    const QString& k = action.labelKey;
    if (k == QLatin1String("modeSale")) {
        Shell::openKassa(QStringLiteral("sale"), std::nullopt, std::nullopt, true);
    } else if (k == QLatin1String("modeIntake")) {
        Shell::openKassa(QStringLiteral("intake"));
    } else if (k == QLatin1String("tabAdd")) {
        async::detach(Shell::openAddDebt(context), QStringLiteral("quick add debt"));
    } else if (k == QLatin1String("navReturns")) {
        async::detach(Shell::openSub(context, SubScreen::Returns, true), QStringLiteral("quick returns"));
    }
}

namespace {

// Two columns of cards 2.2 times as wide as high, 8 px apart both ways; as
// high as its rows need.
class QuickGrid : public QWidget {
public:
    static constexpr int kGap = 8;
    static constexpr double kAspect = 2.2;
    explicit QuickGrid(QWidget* parent = nullptr) : QWidget(parent) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    void add(QWidget* w) {
        w->setParent(this);
        cells_ << w;
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    // Cards fill rows of two, so an odd count rounds up: 3 cards take 2 rows. At width 300 a cell
    // is (300 - 8) / 2 = 146 wide and int(146 / 2.2) = 66 high, so two rows need 2 * 66 + 8 = 140.
    // The early return for no cards avoids a height of -8.
    int heightForWidth(int w) const override {
        const int rows = int((cells_.size() + 1) / 2);
        if (rows == 0) return 0;
        return rows * cellHeight(w) + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        place();
    }

private:
    static int cellWidth(int w) { return (w - kGap) / 2; }
    static int cellHeight(int w) { return int(cellWidth(w) / kAspect); }
    // Uses the same cell arithmetic as heightForWidth, so the last row ends exactly at the
    // reported height. Index 3 lands in column 1, row 1.
    void place() {
        const int cw = cellWidth(width()), ch = cellHeight(width());
        for (int i = 0; i < cells_.size(); ++i)
            cells_[i]->setGeometry((i % 2) * (cw + kGap), (i / 2) * (ch + kGap), cw, ch);
    }
    QList<QWidget*> cells_;
};

QWidget* quickCard(const QuickAction& a, DsTap tap, QWidget* parent) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    row->addWidget(new AppIcon(a.glyph, a.color, 38, body));
    auto* label = new QLabel(i18n::t(a.labelKey), body);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    DsType::text(15, {.color = tk().text, .weight = 600}).applyTo(label);
    row->addWidget(label, 1);
    auto* card = new DsCard(body, parent);
    card->setPadding(12);
    card->setRadius(20);
    card->setColor(tk().surface2);
    card->setOnTap(std::move(tap));
    card->setObjectName(QStringLiteral("quick-") + a.labelKey);
    return card;
}

// The context is held by QPointer because it can be destroyed while the sheet is open. The entries
// are read once, so a permission change meanwhile cannot shift the index that a card returns.
QCoro::Task<void> runQuickSheet(QPointer<QWidget> context) {
    const QList<QuickAction> entries = allowedQuickActions();
    sheets::ContentBuilder build = [entries](QWidget* sheet) -> QWidget* {
        auto* grid = new QuickGrid;
        QPointer<QWidget> panel(sheet);
        for (int i = 0; i < entries.size(); ++i)
            grid->add(quickCard(entries[i], [panel, i] {
                if (!panel) return;
                if (Navigator* n = Navigator::of(panel)) n->pop(i);
            }, grid));
        TourTarget::attach(grid, QStringLiteral("quick-sheet"));
        return grid;
    };
    sheets::SheetOpts opts{.title = i18n::t(QStringLiteral("quickActions"))};
    QCoro::Task<std::optional<int>> shown = sheets::showSheet<int>(context.data(), std::move(build), std::move(opts));
    // Resumes after the sheet has closed; an empty result means that no card was chosen.
    const std::optional<int> picked = co_await std::move(shown);
    if (!picked || *picked < 0 || *picked >= entries.size()) co_return;
    runQuickAction(entries[*picked], context.data());
}

} // namespace

void showQuickActions(QWidget* context) {
    async::detach(runQuickSheet(QPointer<QWidget>(context)), QStringLiteral("quick actions"));
}

// The current branch stays in the result when it is open and not blocked; canSwitch is what looks
// past it. No shop or no group gives an empty list.
QList<GroupShop> switchTargets(const std::optional<JsonView>& shop) {
    QList<GroupShop> out;
    if (!shop) return out;
    const std::optional<GroupInfo> group = Shop(*shop).group();
    if (!group) return out;
    for (const GroupShop& b : group->branches())
        if (!b.closed() && !b.blocked()) out << b;
    return out;
}

// A non-null "employee" in the shop record marks a staff session and rules switching out. A group
// whose only usable branch is the current one also gives false.
bool canSwitch(const std::optional<JsonView>& shop) {
    if (!shop) return false;
    if (shop->has("employee") && !(*shop)["employee"].is_null()) return false;
    for (const GroupShop& b : switchTargets(shop))
        if (!b.current()) return true;
    return false;
}

} // namespace nav

namespace app_shell {
namespace {
// A function-local static is built on first use, so installing the sheet does not depend on the
// initialisation order of other globals.
BranchSheet& branchSheet() {
    static BranchSheet s;
    return s;
}
} // namespace

void setBranchSwitchSheet(BranchSheet sheet) { branchSheet() = std::move(sheet); }

// Also returns at once when no sheet has been installed, since calling an empty std::function
// would throw.
QCoro::Task<void> showBranchSwitch(QWidget* context) {
    const std::optional<JsonView> shop = Session::shop();
    if (!shop || !branchSheet()) co_return;
    QPointer<QWidget> ctx(context);
    QCoro::Task<void> t = branchSheet()(ctx.data(), shop);
    co_await std::move(t);
}

} // namespace app_shell
