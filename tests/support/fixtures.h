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

// The injectable clock set to a fixed moment; advance() moves both readings.
class ManualClock {
public:
    explicit ManualClock(int64_t wallMs = 1'765'800'000'000LL);  // 2025-12-15
    ~ManualClock();
    void advance(int64_t ms);
};

// The directory of the source tree (for fixtures checked in with the tests).
QString sourceDir();

} // namespace support
