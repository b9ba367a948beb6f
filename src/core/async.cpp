#include "core/async.h"

#include "core/api_error.h"

#include <QDebug>

namespace async {
namespace {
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
} // namespace async
