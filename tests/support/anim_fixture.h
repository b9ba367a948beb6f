#pragma once
// Shared fixture of the animation tests: the manual frame clock, a fresh home
// and a quiet platform, plus small helpers for drawing checks.

#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "support/fixtures.h"
#include "ui/anim/anim.h"

#include <QPalette>
#include <QWidget>

#include <cmath>
#include <memory>

namespace support {

struct AnimFx {
    TempHome home;
    ManualClock clock;
    std::shared_ptr<platform::FixedAppearance> platform = std::make_shared<platform::FixedAppearance>();
    AnimFx() {
        platform::setAppearance(platform);
        resetAll();
        Store::initSync();
        anim::AnimClock::setManual(true);
    }
    ~AnimFx() {
        anim::AnimClock::setManual(false);
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
    }
    void advance(int64_t ms) { anim::AnimClock::advance(ms); }
};

inline bool near(double a, double b, double eps = 1e-6) { return std::abs(a - b) < eps; }

// A plain filled box of the given size.
inline QWidget* box(int w, int h, QColor c = QColor(0xFF203040)) {
    auto* b = new QWidget;
    b->setFixedSize(w, h);
    b->setAutoFillBackground(true);
    QPalette p;
    p.setColor(QPalette::Window, c);
    b->setPalette(p);
    return b;
}

} // namespace support
