/*
 * Keeps one view in the screen's layout in step with DashboardState: a loading or error view while
 * there is no answer, a scrolling list once there is one. The state's changed signal, preload and
 * a resize across a layout threshold end in rebuild, which compares what is shown with the state's
 * revision and the two width flags and returns early when nothing differs. A newer revision
 * replaces just the widget inside the scroll area, so the scroller and the pull gesture survive a
 * refresh. The two sheet coroutines hand their results to the state, which signals again.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "core/async.h"
#include "core/perms.h"
#include "core/session.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/dashboard/dashboard_views.h"
#include "screens/dashboard/discount_sheet.h"
#include "screens/dashboard/goal_sheet.h"
#include "ui/anim/decor.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/pull_refresh.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

using namespace dashboard_screen;

DashboardScreen::DashboardScreen(const QString& key, QWidget* parent, bool load)
    : QWidget(parent), key_(key), state_(new DashboardState(this)) {
    setObjectName(QStringLiteral("dashboardScreen"));
    setProperty("bodyKey", key);
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to the time the focus is in this screen or one of its children; the default
    // context would claim the key for the whole window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        // Without an answer the key does nothing: the first load may still be under way, and the
        // error view has its own retry.
        if (state_->_data) state_->load();
    });
    // Connected before the load below, whose first changed signal comes while load is still
    // running. The direct rebuild gives a screen made without a load its loading view.
    connect(state_, &DashboardState::changed, this, &DashboardScreen::rebuild);
    rebuild();
    if (load) state_->load();
}

void DashboardScreen::preload(std::optional<Dashboard> data, std::exception_ptr error) {
    state_->_data = std::move(data);
    state_->_error = error;
    // rebuild is called directly here, and it keeps content whose revision still matches, so the
    // number has to move for the new answer to show.
    ++state_->_rev;
    rebuild();
}

QCoro::Task<void> DashboardScreen::_go(SubScreen sub) {
    QCoro::Task<void> open = Shell::openSub(this, sub);
    co_await std::move(open);
}

void DashboardScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // wide_ and stacked_ hold the flags of the last build, so a rebuild happens just when a
    // threshold is crossed; other width changes are left to the layouts.
    if (state_->_data && (wideLayout(e->size().width()) != wide_ || stackedLayout(e->size().width()) != stacked_)) rebuild();
}

namespace {

// What the content was built from, so that a change of the loading count alone
// only shows or hides the refresh indicator.
int builtRev(QWidget* w) { return w ? w->property("dashRev").toInt() : -1; }

} // namespace

void DashboardScreen::dropShown() {
    if (!shown_) return;
    // Out of the layout and out of sight now; deleted once the events that may reach it are done.
    shown_->hide();
    lay_->removeWidget(shown_);
    shown_->deleteLater();
    shown_ = nullptr;
}

void DashboardScreen::rebuild() {
    if (!state_->_data) {
        // The loading or the error view.
        const bool error = bool(state_->_error);
        // A view of the right kind stays as it is. A retry clears the error first, so a second
        // failure passes through the loading view and gets an error view with its own message.
        if (shown_ && shown_->property("dashView").toString() == (error ? QLatin1String("error") : QLatin1String("loading")))
            return;
        dropShown();
        QWidget* v;
        if (error) {
            QPointer<DashboardState> st(state_);
            v = new ErrorView(state_->_error, [st] {
                if (st) st->retry();
            });
            v->setProperty("dashView", QStringLiteral("error"));
        } else {
            v = new LoadingView(4);
            v->setProperty("dashView", QStringLiteral("loading"));
        }
        v->setObjectName(QStringLiteral("dashboardState"));
        lay_->addWidget(v);
        shown_ = v;
        // The old content is only queued for deletion, so the guarded pointer would not be null
        // yet.
        content_ = nullptr;
        return;
    }
    const bool wide = wideLayout(bodyWidth());
    const bool stacked = stackedLayout(bodyWidth());
    // A load that starts or ends without a new answer stops here: the revision is the same, and
    // the indicator alone changes.
    if (shown_ && shown_->property("dashView").toString() == QLatin1String("content") && builtRev(content_) == state_->_rev &&
        wide == wide_ && stacked == stacked_) {
        if (refreshing_) refreshing_->setVisible(state_->_running > 0);
        return;
    }
    wide_ = wide;
    stacked_ = stacked;
    QScrollArea* scroll = shown_ ? shown_->findChild<QScrollArea*>(QStringLiteral("dashboardList")) : nullptr;
    if (!scroll) {
        dropShown();
        auto* view = new QWidget;
        view->setProperty("dashView", QStringLiteral("content"));
        view->setObjectName(QStringLiteral("dashboardState"));
        auto* col = ds::column(view, 0);
        // The pull's indicator: it turns while a load runs.
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("dashboardRefreshing"));
        bar->setFixedHeight(30);
        auto* br = ds::rowOf(bar, 0);
        br->addStretch(1);
        auto* icon = new DsIcon(QString::fromLatin1(ds::kSpinnerIcon), 22);
        icon->setColor(tk(this).accent);
        br->addWidget(new Spin(icon));
        br->addStretch(1);
        col->addWidget(bar);
        refreshing_ = bar;
        scroll = verticalScroller(view, new QWidget);
        scroll->setObjectName(QStringLiteral("dashboardList"));
        col->addWidget(scroll, 1);
        QPointer<DashboardState> st(state_);
        new PullToRefresh(scroll, [st] {
            if (st) st->load();
        });
        lay_->addWidget(view);
        shown_ = view;
    }
    refreshing_->setVisible(state_->_running > 0);
    // Read before the swap, because setWidget puts the scroll bars back to the start.
    const int keep = scroll->verticalScrollBar()->value();
    auto* inner = new QWidget;
    auto* il = ds::column(inner, 0, listPadding(bodyWidth()));
    QWidget* built = buildContent();
    // The stamp that builtRev reads on the next rebuild.
    built->setProperty("dashRev", state_->_rev);
    content_ = built;
    il->addWidget(new Constrained(built, kMaxWidth));
    il->addStretch(1);
    // Taking the old widget out first keeps setWidget from deleting it at once, possibly in the
    // middle of one of its own events.
    QWidget* old = scroll->takeWidget();
    scroll->setWidget(inner);
    // setWidget switches the background fill on, so this must come after it.
    inner->setAutoFillBackground(false);
    // A scroll area that is already shown does not show a new widget by itself.
    inner->show();
    if (old) old->deleteLater();
    scroll->verticalScrollBar()->setValue(keep);
}

QWidget* DashboardScreen::buildContent() {
    // Only the arrangement shown is built: the other costs nothing.
    if (wide_) return _pcLayout(*state_->_data, state_->_data->debtsVisible());
    return narrowColumn();
}

QCoro::Task<void> DashboardScreen::_openGoal() {
    if (!state_->_data) co_return;
    // A copy, since a load may replace the answer while the sheet is open.
    const Dashboard d = *state_->_data;
    QPointer<DashboardScreen> self(this);
    QCoro::Task<std::optional<double>> sheet = goal::showGoalSheet(this, d.dailyGoal(), d.today().revenue());
    const std::optional<double> saved = co_await std::move(sheet);
    // The screen may be gone after the wait, so the guard is tested before state_ is touched. No
    // value leaves the goal as it was.
    if (!self || !saved) co_return;
    state_->setDailyGoal(*saved);
}

QCoro::Task<void> DashboardScreen::_openDiscount() {
    if (!state_->_data) co_return;
    const QList<Product> products = state_->_data->expiringSoon();
    QPointer<DashboardScreen> self(this);
    QCoro::Task<bool> sheet = discount_sheet::showDiscountSheet(this, products);
    const bool saved = co_await std::move(sheet);
    if (!self || !saved) co_return;
    QCoro::Task<void> reload = state_->quietReload();
    co_await std::move(reload);
}
