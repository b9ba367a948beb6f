#pragma once
// The darkness and lite flags that key the root view (stand-in for the
// appearance and performance settings, which the design system brings).

#include <QObject>

class RootLooks : public QObject {
    Q_OBJECT
public:
    static RootLooks& instance();
    static bool dark();
    static bool lite();
    static void setDark(bool on);
    static void setLite(bool on);
    static void reset();

signals:
    void changed();

private:
    bool dark_ = true;
    bool lite_ = false;
};
