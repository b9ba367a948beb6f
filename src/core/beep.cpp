#include "core/beep.h"

#include "core/storage.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// Bumped by reset(), so that a second impact scheduled before it does not fire.
int g_generation = 0;

void safely(const std::function<void()>& f) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        // Feedback is best effort; a failing platform call must not break a scan.
    }
}

bool isOff(const QString& key) { return Store::get(key).value_or(QString()) == QLatin1String("off"); }
} // namespace

bool Beep::soundOn_() { return !isOff(kSoundKey); }
bool Beep::vibeOn_() { return !isOff(kVibeKey); }

void Beep::scanOk() {
    if (soundOn_()) safely(playAlert);
    if (vibeOn_()) safely(hapticHeavy);
}

void Beep::scanFail() {
    if (soundOn_()) safely(playAlert);
    if (!vibeOn_()) return;
    safely(hapticHeavy);
    if (!QCoreApplication::instance()) return;
    const int gen = g_generation;
    QTimer::singleShot(kSecondImpactMs, QCoreApplication::instance(), [gen] {
        if (gen == g_generation) safely(hapticHeavy);
    });
}

void Beep::reset() {
    ++g_generation;
    playAlert = nullptr;
    hapticHeavy = nullptr;
    playClick = nullptr;
}

void Beep::click() { safely(playClick); }
