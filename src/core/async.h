#pragma once
// Starting a task that nobody awaits: its failure is caught and logged here,
// so nothing throws through the event loop.

#include <qcoro/qcorotask.h>

#include <QString>

namespace async {
void detach(QCoro::Task<void>&& task, const QString& what);
} // namespace async
