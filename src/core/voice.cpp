#include "core/voice.h"

#include <QMetaObject>

Voice& Voice::instance() {
    static Voice v;
    return v;
}

bool Voice::listening() { return instance().listening_; }
QString Voice::partial() { return instance().partial_; }
std::optional<QString> Voice::error() { return instance().error_; }
bool Voice::hasOnResult() { return bool(instance().onResult_); }

QCoro::Task<bool> Voice::start(OnResult onResult) {
    // No recogniser on this platform; the callers ask for the microphone themselves.
    (void)onResult;
    co_return false;
}

QCoro::Task<void> Voice::cancel() {
    Voice& v = instance();
    v.onResult_ = nullptr;
    v.listening_ = false;
    v.partial_.clear();
    QMetaObject::invokeMethod(&v, [&v] { emit v.changed(); }, Qt::QueuedConnection);
    co_return;
}

void Voice::reset() {
    Voice& v = instance();
    v.listening_ = false;
    v.partial_.clear();
    v.error_.reset();
    v.onResult_ = nullptr;
}
