/*
 * Hands out the installed recogniser, or a stateless fallback whose start yields false without
 * calling any event, so callers need no null check and must not wait for failed after a false.
 */
#include "core/platform/speech.h"

namespace platform {
namespace {

// No recogniser on this platform.
class NoSpeech final : public SpeechRecognizer {
public:
    QCoro::Task<bool> start(SpeechEvents) override { co_return false; }
    void cancel() override {}
};

std::shared_ptr<SpeechRecognizer>& installed() {
    static std::shared_ptr<SpeechRecognizer> s;
    return s;
}

} // namespace

SpeechRecognizer& speech() {
    static NoSpeech none;
    auto& s = installed();
    return s ? *s : static_cast<SpeechRecognizer&>(none);
}

void setSpeech(std::shared_ptr<SpeechRecognizer> s) { installed() = std::move(s); }

} // namespace platform
