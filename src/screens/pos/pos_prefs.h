#pragma once
// Whether the full-screen point-of-sale desk is switched on, and whether it
// is shown for a window of a given size.

#include <QObject>
#include <QSizeF>
#include <QString>

class PosPrefs : public QObject {
    Q_OBJECT
public:
    static PosPrefs& instance();
    // Start value from the preference "zm.pos.v1": on only for the text "1".
    static bool enabled();
    static void setEnabled(bool on);
    // Stores "1" or "0" under "zm.pos.v1" and tells the root.
    static void set(bool on) { setEnabled(on); }
    // Switched on, at least 900 logical pixels wide and wider than tall.
    static bool active(const QSizeF& size);
    static void reset();

    // The desk's lock, kept apart from the desk so that it outlives it: a new
    // desk starts locked, and the root keeps the lock screen at any window
    // size. Cleared at sign-out.
    static inline const QString kLockKey = QStringLiteral("zm.pos.lock.v1");
    static bool locked();
    static void setLocked(bool on);

signals:
    void enabledChanged(bool on);
    void lockedChanged(bool on);

private:
    bool loaded_ = false;
    bool enabled_ = false;
};
