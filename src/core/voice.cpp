/*
 * Keeps one speech-input session at a time and turns the recogniser's events into state that the
 * static getters read. start hands three event handlers to the platform; the final or failed one
 * ends the listening. start, cancel and reset each raise session_, so handlers made for an earlier
 * session find their number outdated and do nothing.
 */
#include "core/voice.h"

#include "core/platform/speech.h"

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
    Voice& v = instance();
    const uint64_t session = ++v.session_;
    auto current = [&v, session] { return v.session_ == session; };
    platform::SpeechEvents events;
    events.partial = [&v, current](const QString& words) {
        if (!current()) return;
        v.partial_ = words;
        emit v.changed();
    };
    events.final = [&v, current](const QString& sentence) {
        if (!current()) return;
        // The callback is moved out and the member cleared before the call, so a callback that
        // starts listening again does not have its new callback wiped.
        OnResult cb = std::move(v.onResult_);
        v.onResult_ = nullptr;
        v.listening_ = false;
        v.partial_.clear();
        emit v.changed();
        if (cb) cb(sentence);
    };
    events.failed = [&v, current](const QString& message) {
        if (!current()) return;
        v.onResult_ = nullptr;
        v.listening_ = false;
        v.partial_.clear();
        v.error_ = message;
        emit v.changed();
    };
    v.onResult_ = std::move(onResult);
    QCoro::Task<bool> asked = platform::speech().start(std::move(events));
    const bool began = co_await std::move(asked);
    // Another start, cancel or reset ran during the wait; the shared state now belongs to that
    // session and is left alone.
    if (!current()) co_return began;
    if (!began) {
        v.onResult_ = nullptr;
        co_return false;
    }
    v.listening_ = true;
    v.error_.reset();
    emit v.changed();
    co_return true;
}

QCoro::Task<void> Voice::cancel() {
    Voice& v = instance();
    ++v.session_;
    v.onResult_ = nullptr;
    try {
        platform::speech().cancel();
    } catch (...) {
        // Stopping a recogniser that fails to stop leaves nothing to undo.
    }
    v.listening_ = false;
    v.partial_.clear();
    QMetaObject::invokeMethod(&v, [&v] { emit v.changed(); }, Qt::QueuedConnection);
    co_return;
}

void Voice::reset() {
    Voice& v = instance();
    ++v.session_;
    v.listening_ = false;
    v.partial_.clear();
    v.error_.reset();
    v.onResult_ = nullptr;
}
