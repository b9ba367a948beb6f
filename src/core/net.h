#pragma once
// The connectivity flag: set by every exchange with the service.

#include <QObject>

class Net : public QObject {
    Q_OBJECT
public:
    static Net& instance();
    static bool isOffline();
    // Both notify only on a change.
    static void markOffline();
    static void markOnline();
    static void reset();

signals:
    void offlineChanged(bool offline);

private:
    bool offline_ = false;
};
