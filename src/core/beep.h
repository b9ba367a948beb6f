#pragma once
// Sound and vibration after a scan, each switched off by its preference.

#include <QString>

#include <functional>

class Beep {
public:
    static inline const QString kSoundKey = QStringLiteral("velkor.scanSound.v1");
    static inline const QString kVibeKey = QStringLiteral("velkor.scanVibe.v1");
    static constexpr int kSecondImpactMs = 190;

    // Success: one alert sound, one heavy impact.
    static void scanOk();
    // Failure: one alert sound, two heavy impacts 190 ms apart.
    static void scanFail();

    // "off" switches each off; anything else, or nothing stored, means on.
    static bool soundOn_();
    static bool vibeOn_();

    // The platform's system alert sound and heavy haptic impact. Unset means
    // the platform has none (the call does nothing); tests record calls here.
    static inline std::function<void()> playAlert;
    static inline std::function<void()> hapticHeavy;
    // The platform's system click (the settings switch that turns the sound on
    // plays one); unset does nothing.
    static inline std::function<void()> playClick;
    static void click();

    // Drops the platform calls and cancels a pending second impact (tests).
    static void reset();
};
