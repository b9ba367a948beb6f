#pragma once
// The home dashboard's state: the one summary answer shown, the failure of the
// last load, and the stock-value fallback (asked once per state).

#include "core/models/dashboard.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <exception>
#include <optional>

class DashboardState : public QObject {
    Q_OBJECT
public:
    explicit DashboardState(QObject* parent = nullptr);

    std::optional<Dashboard> _data;
    std::exception_ptr _error;
    bool _stockAsked = false;
    std::optional<double> _stockValue;
    std::optional<int64_t> _productsCount;
    // Loads under way (a refresh shows its indicator while any runs).
    int _running = 0;
    // Raised whenever what the content shows changes (the answer, the stock value).
    int _rev = 0;
    // Today's revenue as the desk hero last showed it (none before it showed one, or while hidden).
    std::optional<double> _heroShown;

    bool loadingView() const { return !_data && !_error; }
    bool errorView() const { return !_data && _error; }

    // GET /dashboard; the answer of the load started last is the one kept.
    QCoro::Task<void> _load();
    // Starts _load without waiting for it.
    void load();
    // Back to the loading view at once, then a new load.
    void retry();
    // Starts the stock-value fallback for an answer without "stock_value",
    // once for the life of this state.
    void _ensureStock(const Dashboard& answer);
    // GET /dashboard again without the refresh indicator; a failure keeps what is shown.
    QCoro::Task<void> quietReload();
    // The answer with a new "daily_goal", shown without a request.
    void setDailyGoal(double goal);

signals:
    void changed();

private:
    QCoro::Task<void> fetchStock();
    quint64 seq_ = 0;
};
