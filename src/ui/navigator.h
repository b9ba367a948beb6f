#pragma once
// Our own navigator over the main window: a stack of page routes with modal
// routes (sheets, dialogs) above them. Every route completes with a value
// (null when dismissed) that the opener can co_await; "pop to first" closes
// everything above the first page.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class Navigator;

// What an opener waits on; outlives the route itself.
struct RouteState {
    bool done = false;
    QVariant value;
    std::coroutine_handle<> waiter;
};

class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Modal };

    QString name() const { return name_; }
    Kind kind() const { return kind_; }
    // The page, or the modal's barrier (which holds the panel).
    QWidget* widget() const { return widget_; }
    // The panel of a modal route (the page itself for a page route).
    QWidget* panel() const { return panel_; }
    bool isOpen() const { return !state_->done; }
    QVariant result() const { return state_->value; }
    // Asked by maybePop: false keeps the route open (a form with unsaved edits).
    // Also asked before a dismissal (barrier tap, Escape, a sheet dragged down).
    void setWillPop(std::function<bool()> f) { willPop_ = std::move(f); }
    bool mayPop() const { return !willPop_ || willPop_(); }
    bool dismissible() const { return dismissible_; }
    std::shared_ptr<RouteState> state() const { return state_; }

signals:
    void closed(const QVariant& result);

private:
    friend class Navigator;
    Route(QString name, Kind kind, QObject* parent) : QObject(parent), name_(std::move(name)), kind_(kind) {}
    QString name_;
    Kind kind_;
    QPointer<QWidget> widget_;
    QPointer<QWidget> panel_;
    bool dismissible_ = true;
    std::function<bool()> willPop_;
    std::shared_ptr<RouteState> state_ = std::make_shared<RouteState>();
};

// co_await on a route's state: resumes the opener once the route has closed.
// Holds a plain pointer: the awaiting coroutine keeps the state alive in a
// local, so the awaiter itself has nothing to destroy. Awaited as a named
// local, never as a braced temporary (GCC 12 mishandles those in a co_await).
struct RouteAwaiter {
    RouteState* st;
    bool await_ready() const noexcept { return st->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { st->waiter = h; }
    QVariant await_resume() const { return st->value; }
};

// How a modal route is laid over the pages.
struct ModalOpts {
    QString name;
    QColor barrier;           // the scrim painted over the pages
    bool dismissible = true;  // a tap on the barrier or Escape closes it with null
    // The panel's geometry inside the navigator's area.
    std::function<QRect(const QSize& area, QWidget* panel)> place;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The first page; replaces any earlier first page and closes the routes above it.
    void setFirst(QWidget* page, const QString& name = QStringLiteral("/"));

    // Pushes a page route; the returned route completes when it is popped.
    Route* pushRoute(QWidget* page, const QString& name = {});
    // Lays a modal panel over everything.
    Route* openModal(QWidget* panel, ModalOpts opts);

    // Pushes and waits for the page's result (null when popped without one).
    QCoro::Task<QVariant> push(QWidget* page, QString name = {});
    template <class T>
    QCoro::Task<std::optional<T>> pushFor(QWidget* page, QString name = {}) {
        const QVariant v = co_await push(page, std::move(name));
        co_return valueAs<T>(v);
    }

    // Waits for a route (already closed: at once).
    static QCoro::Task<QVariant> result(Route* route);

    bool canPop() const { return routes_.size() > 1; }
    // Closes the top route with the value; the first page is never popped.
    bool pop(const QVariant& result = {});
    // As pop, unless the top route's will-pop check refuses.
    bool maybePop(const QVariant& result = {});
    // Closes every route above the first page, top down, each with null.
    void popToFirst();
    // Closes one route wherever it is (with everything laid over it kept).
    bool close(Route* route, const QVariant& result = {});

    int depth() const { return int(routes_.size()); }
    Route* top() const { return routes_.empty() ? nullptr : routes_.back(); }
    Route* routeAt(int i) const { return routes_.at(size_t(i)); }
    QStringList routeNames() const;
    // The route whose page or panel holds the widget.
    Route* routeOf(const QWidget* w) const;

    // Lays every route out again (a panel whose content changed its height).
    void relayout();

    // The navigator that holds the widget, else the root navigator (if any).
    static Navigator* of(const QWidget* w);

    template <class T>
    static std::optional<T> valueAs(const QVariant& v) {
        if constexpr (std::is_same_v<T, QVariant>) {
            if (!v.isValid()) return std::nullopt;
            return v;
        } else {
            if (!v.isValid() || v.isNull() || !v.canConvert<T>()) return std::nullopt;
            return v.value<T>();
        }
    }

signals:
    void changed();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void finish(Route* r, const QVariant& result, bool animate);
    void layoutRoute(Route* r);
    void showTopPages();

    std::vector<Route*> routes_;
    std::map<Route*, std::function<QRect(const QSize&, QWidget*)>> placers_;
};
