#pragma once
// Per-test fixtures: a temporary home (files and preferences), a manual
// clock, and the reset of every process-wide singleton.

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace support {

// Puts every singleton back to its start state.
void resetAll();

// A fresh home for one test: known folders, HOME and the XDG folders point
// into a temporary directory that is removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
    QString file(const QString& rel) const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldData_, oldConfig_;
};

// The clean start of each case, for a test class to take as a base: every
// singleton reset and a temporary home of the case's own. init() calls
// beginCase() and cleanup() endCase(); `home` is there in between.
struct CleanCase {
    std::unique_ptr<TempHome> home;
    void beginCase() {
        resetAll();
        home = std::make_unique<TempHome>();
    }
    void endCase() { home.reset(); }
};

// The injectable clock set to a fixed moment; advance() moves both readings.
class ManualClock {
public:
    explicit ManualClock(int64_t wallMs = 1'765'800'000'000LL);  // 2025-12-15
    ~ManualClock();
    void advance(int64_t ms);
};

// The directory of the source tree (for fixtures checked in with the tests).
QString sourceDir();

// The font files the program carries, counted in its resources.
int bundledFontFileCount();

} // namespace support
