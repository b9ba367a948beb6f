/*
 * Runs a detached task inside a coroutine that catches whatever it throws, then logs the failure
 * and passes it to onFailure if that is set.
 */
#include "core/async.h"

#include "core/api_error.h"

#include <QDebug>

namespace async {
namespace {
// Parameters are taken by value so they live in the coroutine frame after detach has returned.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        const QString text = api::errorText(&e);
        qWarning().noquote() << what << "failed:" << text;
        if (onFailure) onFailure(what, text);
    } catch (...) {
        qWarning().noquote() << what << "failed";
        if (onFailure) onFailure(what, QString());
    }
}
} // namespace

void detach(QCoro::Task<void>&& task, const QString& what) { guarded(std::move(task), what); }

namespace detail {
std::optional<ApiError> apiErrorOf(const std::exception_ptr& e) {
    // Rethrowing a null pointer is undefined, so no exception gives none.
    if (!e) return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& err) {
        return err;
    } catch (...) {
        return std::nullopt;
    }
}

QString errorTextOf(const std::exception_ptr& e) { return api::errorText(e); }
} // namespace detail
} // namespace async
