#pragma once
// The speech recogniser behind Voice. This platform has none: starting reports
// failure at once. Tests put one here that listens, hears and fails on cue.

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// What a recogniser tells while it listens; any of them may come later, from the event loop.
struct SpeechEvents {
    std::function<void(const QString& words)> partial;  // the words heard so far
    std::function<void(const QString& sentence)> final; // the sentence; listening has ended
    std::function<void(const QString& message)> failed; // listening ended (or never began) for this reason
};

struct SpeechRecognizer {
    virtual ~SpeechRecognizer() = default;
    // Begins listening; false when it cannot (no engine, no microphone, access refused).
    virtual QCoro::Task<bool> start(SpeechEvents events) = 0;
    // Stops listening and forgets the events; may throw.
    virtual void cancel() = 0;
};

SpeechRecognizer& speech();
// Installs a replacement (tests); a null pointer restores the system one.
void setSpeech(std::shared_ptr<SpeechRecognizer> s);

} // namespace platform
