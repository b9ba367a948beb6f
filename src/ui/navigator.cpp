/*
 * Keeps pages and modals as child widgets on one stack, routes_, whose last entry is the top.
 * Opening appends a route and lays it out; closing takes it off the stack, then finish records the
 * result in a state shared with the opener's coroutine and wakes that coroutine from the event
 * loop. After a close, showTopPages decides which pages are visible. The first route stays until
 * setFirst replaces it, because close refuses it. The code also supplies the hooks by which the
 * scanner finds a view's route and asks whether it is current.
 */
#include "ui/navigator.h"

#include "ui/scanner/hardware_scanner.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QApplication>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>

namespace {

// The scrim over the pages beneath a modal; holds the modal's panel.
class ModalBarrier : public QWidget {
public:
    ModalBarrier(QColor color, bool dismissible, std::function<void()> dismiss, QWidget* parent)
        : QWidget(parent), color_(std::move(color)), dismissible_(dismissible), dismiss_(std::move(dismiss)) {
        setObjectName(QStringLiteral("modalBarrier"));
        setFocusPolicy(Qt::StrongFocus);
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape reaches this shortcut only while focus is on the barrier or inside it, which is
        // why openModal focuses the barrier.
        esc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(esc, &QShortcut::activated, this, [this] {
            if (dismissible_ && dismiss_) dismiss_();
        });
    }
    QWidget* panel = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Dismissal needs both press and release outside the panel, so a drag that starts in the
        // panel, such as a text selection, and ends on the scrim closes nothing.
        pressedOutside_ = !(panel && panel->geometry().contains(e->position().toPoint()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        const bool outside = !(panel && panel->geometry().contains(e->position().toPoint()));
        if (pressedOutside_ && outside && dismissible_ && dismiss_) {
            pressedOutside_ = false;
            // The barrier may go away with its route: leave the handler first.
            QTimer::singleShot(0, this, [d = dismiss_] { d(); });
        }
        pressedOutside_ = false;
    }

private:
    QColor color_;
    bool dismissible_;
    std::function<void()> dismiss_;
    bool pressedOutside_ = false;
};

} // namespace

namespace {

// A view's route for the scanner is its route in the innermost navigator
// holding it; that route is current when it is the top of its navigator, no
// dialog of the toolkit lies over it, and the navigator itself stands on a
// current route (a page shown over the main window, or a sheet over the desk
// navigator, makes the views beneath not current).
bool routeIsCurrent(const Route* r) {
    auto* nav = qobject_cast<Navigator*>(r->parent());
    if (!nav || nav->top() != r) return false;
    // A modal dialog blocks the route unless it is the route's own widget or sits inside it.
    if (QWidget* modal = QApplication::activeModalWidget())
        if (!(r->widget() && (r->widget() == modal || r->widget()->isAncestorOf(modal)))) return false;
    for (QWidget* p = nav->parentWidget(); p; p = p->parentWidget())
        if (auto* outer = qobject_cast<Navigator*>(p)) {
            // A nested navigator is judged by the outer route that holds it, recursively up to the
            // outermost one; held by no route, it is not current.
            Route* own = outer->routeOf(nav);
            return own && routeIsCurrent(own);
        }
    return true;
}

void installScanRoutes() {
    scanner::setRouteHooks({
        [](const QWidget* view) -> QObject* {
            // A navigator that has no route for the view is passed over and the search goes on
            // outwards; with no match at all, the window stands in for the route.
            for (const QWidget* p = view; p; p = p->parentWidget())
                if (auto* nav = qobject_cast<const Navigator*>(p))
                    if (Route* r = nav->routeOf(view)) return r;
            return view->window();
        },
        [](const QObject* route) {
            // Anything but a Route is the window returned by the first hook. With no active window
            // it still counts as current, unless another modal dialog is up.
            if (auto* r = qobject_cast<const Route*>(route)) return routeIsCurrent(r);
            if (QWidget* modal = QApplication::activeModalWidget()) return route == modal;
            QWidget* active = QApplication::activeWindow();
            return !active || route == active;
        },
    });
}

} // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    installScanRoutes();
}

Navigator::~Navigator() {
    // Openers still waiting hear null; their coroutines go on by themselves.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        // The copy keeps the state alive apart from the route, and qApp is the timer's context
        // below because this navigator will be gone when it fires.
        auto st = (*it)->state_;
        if (st->done) continue;
        st->done = true;
        st->value = QVariant();
        if (auto h = std::exchange(st->waiter, {})) QTimer::singleShot(0, qApp, [h] { h.resume(); });
    }
}

void Navigator::setFirst(QWidget* page, const QString& name) {
    popToFirst();
    if (!routes_.empty()) {
        Route* old = routes_.front();
        // The stack is emptied before finish, so handlers of closed no longer find the old page on
        // it.
        routes_.clear();
        finish(old, {}, false);
    }
    pushRoute(page, name);
}

Route* Navigator::pushRoute(QWidget* page, const QString& name) {
    auto* r = new Route(name, Route::Kind::Page, this);
    r->widget_ = page;
    r->panel_ = page;
    page->setParent(this);
    routes_.push_back(r);
    layoutRoute(r);
    page->show();
    page->raise();
    if (routes_.size() > 1) {
        // The page beneath stays visible until the new one is in place.
        QPointer<Navigator> self(this);
        DsPageTransitionsBuilder::play(page, true, [self] {
            if (self) self->showTopPages();
        });
    } else {
        showTopPages();
    }
    emit changed();
    return r;
}

Route* Navigator::openModal(QWidget* panel, ModalOpts opts) {
    auto* r = new Route(opts.name, Route::Kind::Modal, this);
    r->dismissible_ = opts.dismissible;
    QPointer<Route> rp(r);
    QPointer<Navigator> self(this);
    // The scrim's call arrives through a timer, so the route may already be closed or deleted;
    // hence the guards. Unlike close, this path asks mayPop first.
    auto* barrier = new ModalBarrier(opts.barrier, opts.dismissible, [self, rp] {
        if (self && rp && rp->isOpen() && rp->mayPop()) self->close(rp, {});
    }, this);
    barrier->panel = panel;
    panel->setParent(barrier);
    auto place = std::move(opts.place);
    // Default placement centres the size hint: a 200 x 100 panel in a 600 x 400 area lands at
    // (200, 150). A larger hint is cut down to the area.
    if (!place) place = [](const QSize& area, QWidget* p) {
        const QSize s = p->sizeHint().boundedTo(area);
        return QRect(QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s);
    };
    r->widget_ = barrier;
    r->panel_ = panel;
    // Kept until finish so that a resize can place the panel again.
    placers_[r] = std::move(place);
    routes_.push_back(r);
    layoutRoute(r);
    barrier->show();
    barrier->raise();
    panel->show();
    barrier->setFocus();
    emit changed();
    return r;
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, QString name) {
    // Holding the shared state lets the value be read after resuming, when the route itself may
    // already be deleted.
    std::shared_ptr<RouteState> st = pushRoute(page, name)->state_;
    RouteAwaiter closed{st.get()};
    co_await closed;
    co_return st->value;
}

QCoro::Task<QVariant> Navigator::result(Route* route) {
    if (!route) co_return QVariant();
    std::shared_ptr<RouteState> st = route->state_;
    RouteAwaiter closed{st.get()};
    co_await closed;
    co_return st->value;
}

// Closes the top without asking willPop_; maybePop is the variant that the route can refuse.
bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    return close(routes_.back(), result);
}

bool Navigator::maybePop(const QVariant& result) {
    if (!canPop()) return false;
    Route* r = routes_.back();
    if (r->willPop_ && !r->willPop_()) return false;
    return close(r, result);
}

void Navigator::popToFirst() {
    while (canPop()) close(routes_.back(), {});
}

// Any route above the first may be closed, not just the top. An unknown or already removed route
// gives false, so a second close does nothing. The route leaves the stack before finish emits
// closed, and wasTop has to be read before the erase.
bool Navigator::close(Route* route, const QVariant& result) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end() || it == routes_.begin()) return false;
    const bool wasTop = route == routes_.back();
    routes_.erase(it);
    finish(route, result, wasTop);
    showTopPages();
    emit changed();
    return true;
}

void Navigator::finish(Route* r, const QVariant& result, bool animate) {
    placers_.erase(r);
    auto st = r->state_;
    // The result is stored before closed is emitted, so handlers already see a finished state.
    st->done = true;
    st->value = result;
    emit r->closed(result);
    QPointer<QWidget> w = r->widget_;
    if (w) {
        if (animate && r->kind_ == Route::Kind::Page) {
            // The page fades out in place, then goes.
            w->raise();
            // While it fades, the page lets clicks through to the page beneath, which close has
            // made visible again.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            DsPageTransitionsBuilder::play(w, false, [w] {
                if (w) w->deleteLater();
            });
        } else {
            w->hide();
            w->deleteLater();
        }
    }
    r->deleteLater();
    // The opener resumes outside whatever handler closed the route.
    if (auto h = std::exchange(st->waiter, {})) QTimer::singleShot(0, qApp, [h] { h.resume(); });
}

QStringList Navigator::routeNames() const {
    QStringList out;
    for (Route* r : routes_) out << r->name_;
    return out;
}

// Walks up from the widget, so anything inside a page, a panel or its barrier resolves to that
// route; a widget outside them gives null.
Route* Navigator::routeOf(const QWidget* w) const {
    for (; w; w = w->parentWidget())
        for (Route* r : routes_)
            if (r->widget_ == w || r->panel_ == w) return r;
    return nullptr;
}

Navigator* Navigator::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* n = qobject_cast<const Navigator*>(p)) return const_cast<Navigator*>(n);
    return toast::navigatorKey().currentState();
}

void Navigator::resizeEvent(QResizeEvent*) { relayout(); }

void Navigator::relayout() {
    for (Route* r : routes_) layoutRoute(r);
}

void Navigator::layoutRoute(Route* r) {
    if (!r->widget_) return;
    r->widget_->setGeometry(rect());
    // The barrier fills the navigator, so the placer's rectangle, worked out from the navigator's
    // size, also fits the barrier's coordinates.
    if (r->kind_ == Route::Kind::Modal && r->panel_) {
        auto it = placers_.find(r);
        if (it != placers_.end()) r->panel_->setGeometry(it->second(size(), r->panel_));
    }
}

void Navigator::showTopPages() {
    // Pages under the top page are hidden (they do not paint or take input);
    // modals keep the page beneath them visible.
    int topPage = -1;
    for (int i = int(routes_.size()) - 1; i >= 0; --i)
        if (routes_[size_t(i)]->kind_ == Route::Kind::Page) {
            topPage = i;
            break;
        }
    for (int i = 0; i < int(routes_.size()); ++i) {
        Route* r = routes_[size_t(i)];
        if (r->kind_ != Route::Kind::Page || !r->widget_) continue;
        // With page A, page B and a modal on the stack, topPage is 1: A is hidden, B is shown and
        // the modal is left as it is.
        r->widget_->setVisible(i >= topPage);
    }
}
