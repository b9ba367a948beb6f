#pragma once
// The one speech-input state shared by the voice features, over the platform's
// recogniser (platform::speech()); this platform has none, so starting reports
// failure at once.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Voice : public QObject {
    Q_OBJECT
public:
    using OnResult = std::function<void(const QString& text)>;

    // The change notifier.
    static Voice& instance();

    static bool listening();
    static QString partial();
    // The recogniser's last error message.
    static std::optional<QString> error();
    static bool hasOnResult();

    // Whether listening began. A recogniser that cannot start changes nothing
    // but the error it gives; onResult gets the final sentence.
    static QCoro::Task<bool> start(OnResult onResult);
    // Drops the result callback, stops the recogniser, clears the state and
    // then notifies once, after the current work.
    static QCoro::Task<void> cancel();

    static void reset();

signals:
    void changed();

private:
    bool listening_ = false;
    QString partial_;
    std::optional<QString> error_;
    OnResult onResult_;
    // Events of a listening that was cancelled or replaced are dropped.
    uint64_t session_ = 0;
};
