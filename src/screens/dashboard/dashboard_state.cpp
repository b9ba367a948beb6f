/*
 * Runs the dashboard's requests and announces their results through one changed signal. _load and
 * quietReload draw their numbers from the same seq_, and an answer is kept only if no later
 * request has started. _rev rises with new content while _running counts loads, so a listener can
 * tell the two apart. A failed request leaves an existing answer in place.
 */
#include "screens/dashboard/dashboard_state.h"

#include "core/api.h"
#include "core/async.h"

#include <QPointer>
#include <QTimer>

DashboardState::DashboardState(QObject* parent) : QObject(parent) {}

QCoro::Task<void> DashboardState::_load() {
    const quint64 mine = ++seq_;
    ++_running;
    emit changed();
    QPointer<DashboardState> self(this);
    QCoro::Task<Dashboard> call = Api::dashboard();
    auto got = co_await async::attempt<Dashboard>(this, std::move(call));
    if (got.gone || !self) co_return;
    // Lowered for a dropped load too, or the indicator would never stop.
    --_running;
    // An older load that answers after a newer one started is dropped.
    if (mine != seq_) {
        emit changed();
        co_return;
    }
    if (got.ok()) {
        _data = std::move(*got.value);
        _error = nullptr;
        ++_rev;
    } else {
        _error = got.error;
    }
    emit changed();
}

QCoro::Task<void> DashboardState::quietReload() {
    // Taking a number also outdates a _load still waiting: its answer may predate the save.
    const quint64 mine = ++seq_;
    QCoro::Task<Dashboard> call = Api::dashboard();
    auto got = co_await async::attempt<Dashboard>(this, std::move(call));
    if (!got.ok() || mine != seq_) co_return;
    _data = std::move(*got.value);
    _error = nullptr;
    ++_rev;
    emit changed();
}

void DashboardState::load() { async::detach(_load(), QStringLiteral("dashboard load")); }

void DashboardState::retry() {
    _error = nullptr;
    emit changed();
    load();
}

void DashboardState::_ensureStock(const Dashboard& answer) {
    if (_stockAsked) return;
    if (answer.has("stock_value")) return;
    // Set when the request is scheduled, so rebuilds before the answer do not ask again.
    _stockAsked = true;
    // After the build that asked: the request must not start inside a layout pass.
    QPointer<DashboardState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) async::detach(self->fetchStock(), QStringLiteral("dashboard stock value"));
    });
}

QCoro::Task<void> DashboardState::fetchStock() {
    QCoro::Task<QList<Product>> call = Api::products();
    auto got = co_await async::attempt<QList<Product>>(this, std::move(call));
    // A failure stays silent and is not tried again by this state.
    if (!got.ok()) co_return;
    // Stock of zero or less adds nothing, yet the product is counted: 3 at cost 100 and -2 at cost
    // 50 give 300 and a count of 2.
    double sum = 0;
    for (const Product& p : *got.value)
        if (p.stock() > 0) sum += p.stock() * p.costPrice();
    _stockValue = sum;
    _productsCount = got.value->size();
    ++_rev;
    emit changed();
}

void DashboardState::setDailyGoal(double goal) {
    if (!_data) return;
    Json m = _data->map();
    m["daily_goal"] = goal;
    _data = Dashboard(JsonView(std::move(m)));
    ++_rev;
    emit changed();
}
