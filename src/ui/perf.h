#pragma once
// Lite mode: one switch that stills looping motion everywhere. Until the user
// sets it, it follows the operating system's request to disable animations.

#include <QObject>

#include <optional>

// A boolean that notifies only when it changes.
class PerfNotifier : public QObject {
    Q_OBJECT
public:
    explicit PerfNotifier(bool v) : value_(v) {}
    bool value() const { return value_; }
    void setValue(bool v);

signals:
    void valueChanged(bool value);

private:
    bool value_;
};

class Perf {
public:
    // The user's choice when set, else the platform's request at this moment.
    static bool lite();
    // Stores the choice ("perf.lite.v1") and updates changed().
    static void setLite(bool on);
    // Created at first use with the lite value of that moment.
    static PerfNotifier& changed();
    // The stored choice, if any.
    static std::optional<bool> userChoice();
    // Forgets the loaded choice and the notifier (tests).
    static void reset();
};
