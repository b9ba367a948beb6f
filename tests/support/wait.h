#pragma once
// Waiting for a task in a test. QCoro's waitFor hangs when the awaited task
// throws, so the task runs inside a wrapper that catches, and the failure is
// rethrown here after the wait.

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace support {

namespace detail {
template <class T>
struct WaitState {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template <class T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<WaitState<T>> st) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            st->value = co_await std::move(task);
        }
    } catch (...) {
        st->error = std::current_exception();
    }
    st->done = true;
}

bool spinUntil(const std::function<bool()>& cond, int timeoutMs);
} // namespace detail

// Runs the event loop until the task ends; returns its value or rethrows its failure.
template <class T>
T await(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    auto st = std::make_shared<detail::WaitState<T>>();
    auto runner = detail::runInto<T>(std::move(task), st);
    if (!detail::spinUntil([st] { return st->done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (st->error) std::rethrow_exception(st->error);
    if constexpr (!std::is_void_v<T>) return std::move(*st->value);
}

// Runs the event loop until cond holds or the time runs out; returns cond().
bool spinUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// Runs the event loop for a while (for things that must not happen).
void spinFor(int ms);
// Runs the event loop until count() (requests seen, say) stays the same for a whole pause:
// a window whose first answers rebuild it is clicked only once they are in.
void spinUntilSteady(const std::function<size_t()>& count, int pauseMs = 200, int timeoutMs = 10000);

} // namespace support
