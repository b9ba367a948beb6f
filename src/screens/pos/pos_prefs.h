#pragma once
// Whether the full-screen point-of-sale desk is switched on, and whether it
// is shown for a window of a given size.

#include <QObject>
#include <QSizeF>

class PosPrefs : public QObject {
    Q_OBJECT
public:
    static PosPrefs& instance();
    // Start value from the preference "zm.pos.v1": on only for the text "1".
    static bool enabled();
    static void setEnabled(bool on);
    // Switched on, at least 900 logical pixels wide and wider than tall.
    static bool active(const QSizeF& size);
    static void reset();

signals:
    void enabledChanged(bool on);

private:
    bool loaded_ = false;
    bool enabled_ = false;
};
