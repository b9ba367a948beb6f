#pragma once
// The one controller of the first-run onboarding and of the guided tour: when
// the onboarding starts and with which screen, the phase its layer shows over
// the app, the run's result kept on this device per shop and employee and
// reported to the service, and the replay of the tour from the settings hub.
// Every phase change and every visible change of the run is told by changed().

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/json_view.h"
#include "screens/onboarding/onb_chapters.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class TourTarget;

// In this order: the layer's back key compares phases by it.
enum class OnbPhase { None, Splash, Slides, ShopType, Ready, Staff, DeskWelcome, Chapters, Tour, Finish, Tip };

class Onb : public QObject {
    Q_OBJECT
public:
    // One entry of the flattened tour: a chapter's header (stepIndex -1, no
    // step) or one of its visible steps.
    struct Entry {
        int chapterIndex = 0;
        int stepIndex = -1;
        std::optional<TourStep> step;
    };

    static Onb& instance();

    OnbPhase phase = OnbPhase::None;
    bool desk = false;
    // Started, or a stored result re-posted, in this process (until a reset).
    bool started = false;
    std::optional<QString> recordKey;  // none in learn mode
    bool replay = false;               // learn mode
    QList<TourChapter> chapters;
    int stepReached = 0;               // 1 + canonical place of the furthest chapter shown
    QSet<QString> completed;
    std::optional<QDateTime> startedAt;
    int stepsShown = 0;
    TourCtx ctx;
    bool recorded = false;

    // The runner's state.
    QList<Entry> entries;
    int current = -1;
    int pending = -1;
    int run = 0;
    int startChapter = 0;
    std::optional<QString> lastRouteKey;
    bool busy = false;
    QPointer<TourTarget> cachedTarget;
    QList<QPair<QPointer<TourTarget>, QString>> savedValues;

    // After each build of the main window for a loaded shop.
    static void maybeStart(const JsonView& shop, bool desk);
    // The chapter list in learn mode (the settings hub's learn row).
    static void openLearn(const JsonView& shop, bool desk);
    static bool learnAvailable(const JsonView& shop, bool desk);
    static void go(OnbPhase phase);
    // Ends the intro or the tour, done or skipped.
    static void finish(bool done);
    // The finish view closed: nothing on desk, the tip on the phone.
    static void closeFinish();
    static void close();
    // Forgets the whole run (token gone, another shop).
    static void reset();
    // Whole minutes since the start, at least 1; 0 before anything started.
    static int minutesSpent();

    // The tour. Entered at a chapter index (clamped); resumed at the first chapter not completed.
    static void startTour(int chapter = 0);
    static void resumeTour();
    // The card's buttons: next and back are ignored while an entry is prepared, a chapter skip is not.
    static void next();
    static void back();
    static void nextChapter();
    // The window crossed the desk width: the same chapters for the new layout, from the current chapter's header.
    static void relayout(bool desk);

    // What the overlay reads.
    static int chapter();
    static int step();
    static const TourChapter* currentChapter();
    static const TourStep* currentStep();
    static QList<TourStep> currentSteps();
    static bool lastEntry();
    static bool nextIsChapter();
    static bool hasNextChapter();
    // The spotlighted element: the cached one while it shows, else the step's first shown target.
    static TourTarget* target();
    static std::optional<QRect> targetRect();

    // The runner's pieces.
    static QCoro::Task<void> _prepare(int run, int chapter);
    static QList<Entry> _build();
    static QCoro::Task<void> _show(int index, int dir);
    static QCoro::Task<TourTarget*> _wait(int run, QStringList ids, int ms);
    static QStringList _readyIds(const Entry& entry, const TourRoute& route);
    static TourRoute _routeOf(const Entry& entry);
    static QCoro::Task<void> _type(int run, QPointer<TourTarget> target, QString text);
    static void _leave(int index);
    static void _exitCurrent();
    static void _restoreDemos();
    static void _endChapter(int chapterIndex);
    static void _abort();
    static void _safe(const std::function<void()>& action);
    static const Entry* _entry();
    static bool _ready();
    static bool _stale(int run);
    // The delay between two typed characters of a text of n characters.
    static int _typeDelay(int n);

    // The record's preference key: "velkor.tourDone.v1:<shop>:<employee or 0>".
    static QString _localKey(int64_t shopId, std::optional<int64_t> employeeId);
    // The stored record normalised to its four keys; none when missing.
    static std::optional<Json> _readSaved(const QString& key);
    static void _writeSaved(const QString& key, const Json& record);
    static void _record(bool skipped);
    // Posts the result without waiting; onOk runs after the service took it.
    static void _send(int stepReached, bool skipped, std::function<void()> onOk = {}, bool replay = false);
    // Posts still on their way (tests wait for them).
    static int _sending();
    static void _begin(QList<TourChapter> chapters, bool desk, const QString& key, const JsonView& shop);
    static void _clearRun();

    // Back to the first state, the run counter too, without notifying (tests).
    static void resetState();

signals:
    void changed();

private:
    Onb() = default;
    void notify_() { emit changed(); }
};

namespace onb_state {
// The chapter ids a setting names, in canonical order; anything but a list
// or a text names all ten.
QStringList _cleanList(const Json& value);
// False, 0 and "0" are off; anything else, absent too, is on.
bool _isOff(const Json& value);
} // namespace onb_state
