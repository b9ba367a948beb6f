#pragma once
// Starting a task that nobody awaits: its failure is caught and logged here,
// so nothing throws through the event loop.

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace async {
// Told of every failure of a detached task as well (start-up points it at the error log).
inline std::function<void(const QString& what, const QString& text)> onFailure;
void detach(QCoro::Task<void>&& task, const QString& what);
} // namespace async
