#pragma once
// Starting a task that nobody awaits: its failure is caught and logged here,
// so nothing throws through the event loop. And awaiting a call on behalf of
// an object that may go away during the wait.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "core/api_error.h"

namespace async {
// Told of every failure of a detached task as well (start-up points it at the error log).
inline std::function<void(const QString& what, const QString& text)> onFailure;
void detach(QCoro::Task<void>&& task, const QString& what);

namespace detail {
template <class T>
QCoro::Task<void> dropValue(QCoro::Task<T> task) {
    co_await std::move(task);
}
} // namespace detail

// A task with a value nobody wants.
template <class T>
    requires(!std::is_void_v<T>)
void detach(QCoro::Task<T>&& task, const QString& what) {
    detach(detail::dropValue(std::move(task)), what);
}

// What a call gave: its value or its failure, and whether the object it was
// made for is gone. A gone owner is never touched again, whatever the call gave.
template <class T>
struct Attempt {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool gone = false;

    // There is an answer to use: the owner is there and the call succeeded.
    bool ok() const { return !gone && !error; }
    // The failure as an ApiError; none for a success or another kind of failure.
    std::optional<ApiError> apiError() const;
    // The user text of the failure.
    QString errorText() const;
};

namespace detail {
std::optional<ApiError> apiErrorOf(const std::exception_ptr& e);
QString errorTextOf(const std::exception_ptr& e);
} // namespace detail

template <class T>
std::optional<ApiError> Attempt<T>::apiError() const { return detail::apiErrorOf(error); }
template <class T>
QString Attempt<T>::errorText() const { return detail::errorTextOf(error); }

// Awaits the call, catching every failure, then checks that owner is still there.
// Without an owner nothing can go: for work whose end matters whoever started it.
// The caller names the call in a local first (GCC 12 and temporaries in co_await).
template <class T>
QCoro::Task<Attempt<T>> attempt(const QObject* owner, QCoro::Task<T> call) {
    const bool owned = owner != nullptr;
    QPointer<const QObject> guard(owner);
    Attempt<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            out.value = true;
        } else {
            out.value = co_await std::move(call);
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    out.gone = owned && !guard;
    co_return out;
}
} // namespace async
