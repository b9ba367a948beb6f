#pragma once
// What the operating system says about looks and motion: whether it prefers a
// dark brightness and whether it asks applications to disable animations.
// Both are cached values with change signals, so reading them never blocks.

#include <QObject>

#include <memory>

namespace platform {

class AppearanceSource : public QObject {
    Q_OBJECT
public:
    ~AppearanceSource() override = default;
    virtual bool prefersDark() const = 0;
    virtual bool reduceMotion() const = 0;

signals:
    void brightnessChanged();
    void reduceMotionChanged();
};

// A source whose answers are set by hand (tests, tools, platforms that say nothing).
class FixedAppearance final : public AppearanceSource {
    Q_OBJECT
public:
    explicit FixedAppearance(bool dark = false, bool reduce = false) : dark_(dark), reduce_(reduce) {}
    bool prefersDark() const override { return dark_; }
    bool reduceMotion() const override { return reduce_; }
    // Each notifies only on a change.
    void setDark(bool d);
    void setReduceMotion(bool r);

private:
    bool dark_;
    bool reduce_;
};

// The desktop portal's answers over the session bus (Linux with D-Bus);
// null where the build has no D-Bus.
std::shared_ptr<AppearanceSource> makeDesktopPortalAppearance();

// The source in force: the system's one unless a replacement is installed.
AppearanceSource& appearance();
// Installs a replacement; a null pointer restores the system source.
void setAppearance(std::shared_ptr<AppearanceSource> source);

} // namespace platform
