/*
 * Turns the loaded customers, the query and the filter into the rows that the phone list, the desk
 * table and the desk panel show. searchedRows applies the query, shownRows then the filter, and
 * panelCustomerId falls back on the first desk row. The setters and the apply methods change the
 * members before they emit, so a listener reads the new state. The chosen id is one static value
 * shared by every CustomersState, while the load counter belongs to the object.
 */
#include "screens/customers/customers_state.h"

#include "core/api.h"
#include "core/async.h"
#include "screens/customers/reminders_screen.h"

#include <algorithm>

int64_t CustomersState::overdueDays(const Customer& c) {
    const auto tr = c.trust();
    // A customer without trust data counts as zero days overdue, so overdue() is false even with a
    // debt.
    return tr ? tr->overdueDays() : 0;
}

bool CustomersState::passes(const Customer& c, Filter f) {
    switch (f) {
    case Filter::all: return true;
    case Filter::overdue: return overdue(c);
    case Filter::active: return debtor(c);
    case Filter::paid: return c.n("balance") <= 0;
    }
    return true;
}

QList<Customer> CustomersState::searched(const QList<Customer>& all, const QString& text) {
    const QString query = text.trimmed().toLower();
    if (query.isEmpty()) return all;
    QString digits;
    for (const QChar ch : query)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits += ch;
    QList<Customer> out;
    for (const Customer& c : all) {
        if (c.s("name").toLower().contains(query)) {
            out << c;
            continue;
        }
        // Fewer than three digits search names only. With more, both sides are reduced to digits:
        // "90 12" becomes "9012" and finds "(90) 123-45-67".
        if (digits.size() < 3) continue;
        QString phone;
        for (const QChar ch : c.s("phone"))
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) phone += ch;
        if (phone.contains(digits)) out << c;
    }
    return out;
}

std::optional<int64_t>& CustomersState::selectedCustomerId() {
    static std::optional<int64_t> id;
    return id;
}

QList<Customer> CustomersState::searchedRows() const {
    if (!customers_) return {};
    return searched(*customers_, query_);
}

QList<Customer> CustomersState::shownRows(bool desk) const {
    const Filter f = desk ? deskFilter() : filter_;
    QList<Customer> out;
    for (const Customer& c : searchedRows())
        if (passes(c, f)) out << c;
    return out;
}

std::optional<int64_t> CustomersState::panelCustomerId() const {
    if (selectedCustomerId()) return selectedCustomerId();
    const QList<Customer> rows = shownRows(true);
    if (!rows.isEmpty()) return rows.first().id();
    return std::nullopt;
}

void CustomersState::applyCustomers(const QList<Customer>& customers) {
    customers_ = customers;
    error_ = nullptr;
    auto& chosen = selectedCustomerId();
    // A choice missing from the new list is dropped before changed() goes out, so that
    // panelCustomerId falls back on a listed row.
    if (chosen && std::none_of(customers.begin(), customers.end(), [&](const Customer& c) { return c.id() == *chosen; }))
        chosen.reset();
    emit changed();
}

void CustomersState::applyError(std::exception_ptr e) {
    error_ = std::move(e);
    emit changed();
}

QCoro::Task<void> CustomersState::load() {
    const int seq = ++loadSeq_;
    auto call = Api::customers();
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    // The order matters: gone is tested before loadSeq_ is read from this object. If load 2 starts
    // while load 1 waits, answer 1 finds 1 != 2 and is dropped, even when it is a failure.
    if (got.gone || seq != loadSeq_) co_return;
    if (got.error) {
        if (!customers_) applyError(got.error);
        else emit loadFailed(got.error);
        co_return;
    }
    applyCustomers(*got.value);
    emit loaded();
}

QCoro::Task<void> CustomersState::retry() {
    error_ = nullptr;
    emit changed();
    co_await load();
}

QCoro::Task<void> CustomersState::remindAll() {
    // A second call while a run is in flight ends here, without a signal.
    if (remindBusy_) co_return;
    remindBusy_ = true;
    emit remindBusyChanged(true);
    auto call = reminders_screen::runNow();
    auto run = async::attempt(this, std::move(call));
    const auto done = co_await std::move(run);
    if (done.gone) co_return;
    remindBusy_ = false;
    emit remindBusyChanged(false);
}

void CustomersState::setFilter(Filter f) {
    filter_ = f;
    emit changed();
}

void CustomersState::setQuery(const QString& text) {
    if (text == query_) return;
    query_ = text;
    emit changed();
}

void CustomersState::select(int64_t id) {
    selectedCustomerId() = id;
    emit selectionChanged();
}
