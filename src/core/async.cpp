#include "core/async.h"

#include "core/api_error.h"

#include <QDebug>

namespace async {
namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning().noquote() << what << "failed:" << api::errorText(&e);
    } catch (...) {
        qWarning().noquote() << what << "failed";
    }
}
} // namespace

void detach(QCoro::Task<void>&& task, const QString& what) { guarded(std::move(task), what); }
} // namespace async
