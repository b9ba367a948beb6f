#pragma once
// The appearance of this device: always light, always dark, or following the
// platform's brightness ("ui_theme"). It keeps theme::activeDark current and
// tells listeners when the mode changes or, in "system" mode, the darkness flips.

#include "ui/ds_controls.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& instance();

    // Once per process: loads the mode, follows the platform's brightness and
    // sets theme::activeDark. Notifies nobody.
    void start();
    bool started() const { return started_; }
    QString mode() const { return mode_; }
    bool isDark() const;
    // Ignores unknown modes and the current one; otherwise stores, re-applies
    // the darkness and notifies once.
    void setMode(const QString& mode);

    // What to do when the darkness flips: close every page above the root
    // navigator's first one (installed by the navigator; absent until then).
    static void setPopToFirst(std::function<void()> pop);

    // Back to "dark", not started, no hooks (tests).
    static void reset();

    static bool isMode(const QString& m);

signals:
    void changed();

private:
    bool reapply();
    void onPlatformBrightness();

    QString mode_ = QStringLiteral("dark");
    bool started_ = false;
    QMetaObject::Connection platformConn_;
    std::function<void()> popToFirst_;
};

namespace theme {
Appearance& appearance();
}

// One segment of the appearance selector.
class AppearanceSegment : public QAbstractButton {
    Q_OBJECT
public:
    AppearanceSegment(QString value, QChar icon, QWidget* parent = nullptr);
    QString value() const { return value_; }
    bool current() const { return current_; }
    void setCurrent(bool on);
    QSize sizeHint() const override { return {96, 56}; }
    QSize minimumSizeHint() const override { return {56, 56}; }
    // How much of the selection fill is shown (0..1; animated over 200 ms).
    double fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString value_;
    QChar icon_;
    bool current_ = false;
    double fill_ = 0;
    QPointer<QVariantAnimation> fade_;
};

// The three-way selector card of the settings menu: dark, light, system.
class AppearanceSetting : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSetting(QWidget* parent = nullptr);
    AppearanceSegment* segment(const QString& value) const;
    void refresh();
    // The room around the card for its shadow, and the card inside it.
    static QMargins shadowRoom();
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<AppearanceSegment*> segments_;
};

// The one-tap switch to the other darkness (phone header, sign-in screen): a
// round icon button showing the darkness a press chooses.
class ThemeToggleButton : public DsIconButton {
    Q_OBJECT
public:
    explicit ThemeToggleButton(QWidget* parent = nullptr);
    // The mode a press chooses.
    QString offer() const;
    void refresh();
};
