#pragma once
// Polls the service for news items the signed-in shop has not seen, shows
// each as a system notification and then all of them in one in-app dialog.
// What has been seen is remembered per shop as the last item id.

#include "core/json.h"
#include "core/resume_watch.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

class NewsWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstDelayMs = 6'000;
    static constexpr int kPeriodMs = 60'000;

    static NewsWatcher& instance();

    // Start-up, once: registers the notification identity in the background,
    // follows the application state, polls every minute, checks in 6 s.
    static void start();
    // One check, including the notifications and the dialog. Never fails.
    static QCoro::Task<void> check();
    // Returning to the window checks at once.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // The in-app dialog, installed by the view layer; it returns when the
    // dialog has closed, at once when there is no window to show it over.
    // Unset: no dialog.
    static inline std::function<QCoro::Task<void>(QList<Json> items)> showDialog;

    // The seen-marker preference of the current shop.
    static QString key_();
    static QString xml_(const QString& text);

    static bool checking() { return instance().checking_; }
    static bool notificationsReady() { return instance().ready_; }
    static const QTimer* pollTimer() { return instance().timer_; }

    // Waits for the identity registration (tests).
    static QCoro::Task<void> initOs_();
    static QCoro::Task<void> osShow_(Json item);

    // Stops the timers and forgets every flag (tests).
    static void reset();
    // Shorter intervals for tests; zero or less restores the built-in ones.
    static void setIntervals(int firstDelayMs, int periodMs);

private:
    QTimer* timer_ = nullptr;
    bool checking_ = false;
    bool dialogShowing_ = false;
    bool ready_ = false;
    bool observing_ = false;
    ResumeWatch resume_;
    int firstDelayMs_ = kFirstDelayMs;
    int periodMs_ = kPeriodMs;
    int generation_ = 0;
};
