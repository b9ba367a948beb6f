#pragma once
// The self-updater: asks the release endpoint for a newer build, hands an
// offer to the view layer, and runs an accepted update (download, check,
// unpack, install script, exit).

#include "core/updater/apply.h"
#include "core/resume_watch.h"
#include "core/updater/install_script.h"
#include "core/updater/release.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class AppUpdater : public QObject {
    Q_OBJECT
public:
    static AppUpdater& instance();
    // Stops the timers and forgets all state and hooks (tests).
    static void reset();

    // "1.0.0 (42)", or just the version without a build; empty before start().
    QString version() const { return version_; }

    void start();
    QCoro::Task<void> check(bool manual = false);
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // The running build; none when the compiled-in build number is not numeric
    // (then no release is compared against it, rather than offering every one).
    static std::optional<int64_t> currentBuild();
    void show(const Release& release);

    bool checkRunning() const { return checking_; }
    bool dialogOpen() const { return dialogOpen_; }
    int64_t postponedBuild() const { return postponed_; }

    // --- hooks the view layer and start-up install ---
    // Opens the offer; returns false when there is no window to show it in.
    // onLater postpones the build, onClosed must run once when the dialog goes.
    using Offer = std::function<bool(const Release&, std::function<void()> onLater, std::function<void()> onClosed)>;
    static inline Offer offer;
    static inline std::function<void(const QString&)> onUpToDate;
    // Runs right before the process ends (start-up points it at the offline cache flush).
    static inline std::function<void()> beforeExit;
    // Ends the process; the default leaves the event loop.
    static inline std::function<void(int)> exitProcess;

    // --- settings tests change ---
    static inline QString buildText = QStringLiteral(ZELMORA_BUILD);
    static inline int checkTimeoutMs = 15'000;
    static inline int exitDelayMs = 600;
#ifdef Q_OS_WIN
    static inline bool runWindowsSteps = true;
#else
    static inline bool runWindowsSteps = false;
#endif
    static inline std::function<QString()> executablePath;

    // --- one update attempt ---
    // Downloads the archive into the temporary folder; onProgress gets the
    // received fraction after each chunk when the total is known.
    static QCoro::Task<QString> download(Release release, std::function<void(double)> onProgress);
    // Checks digest and signature of a private copy of the archive and returns
    // that copy, the one to unpack; a failing archive is deleted.
    static QString verify(const QString& archive, const Release& release);

    struct Prepared {
        QString script;
        QString launcher;
        bool writable = false;
        updater::InstallPlan plan;
        updater::ApplyOrder order;
    };
    // Unpacks the archive into a work folder only this user can enter, keeps
    // it (a verified copy is moved) for the install mode beside the order,
    // the install script and the launcher, in a new folder of their own.
    static Prepared prepareInstall(const QString& archive, const Release& release);
    // Starts the launcher and ends the process. Throws before anything starts
    // where installing is not possible.
    static QCoro::Task<void> installWindows(QString archive, Release release);

    // The marker the install script leaves when it did not copy the new files.
    static QString failureMarkerPath();
    // The reason from a left marker (the marker is removed), or none.
    static std::optional<QString> takeFailureMarker();

    static QString mb(int64_t bytes);
    static QString failurePrefix();

signals:
    void versionChanged();

private:
    AppUpdater() = default;
    QString version_;
    bool checking_ = false;
    // Counts resets: a check on its way when its state was forgotten leaves the new state alone.
    int generation_ = 0;
    bool dialogOpen_ = false;
    int64_t postponed_ = 0;
    int64_t lastCheckMs_ = 0;
    bool lastCheckSet_ = false;
    ResumeWatch resume_;
    QPointer<QTimer> periodic_;
    QPointer<QTimer> first_;
    QMetaObject::Connection lifecycle_;
};
