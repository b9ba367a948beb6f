#pragma once
// The ApiError a task ends with; fails the test when it ends without one.

#include "core/api_error.h"
#include "support/wait.h"

#include <QtTest>

namespace support {

template <class T>
ApiError failureOf(QCoro::Task<T>&& t) {
    try {
        await(std::move(t));
    } catch (const ApiError& e) {
        return e;
    }
    qFatal("the task did not fail");
}

} // namespace support
