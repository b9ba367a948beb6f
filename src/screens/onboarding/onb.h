#pragma once
// The first-run onboarding controller and its layer above the navigator
// (stand-in: the controller records its requests and starts at most once per
// run; the phases themselves come with the onboarding).

#include "core/json_view.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class Onb {
public:
    struct Request {
        int64_t shopId;
        bool desk;
    };
    // Starts the onboarding for the loaded shop when due; repeated calls are ignored.
    static void maybeStart(const JsonView& shop, bool desk);
    static bool started();
    static std::optional<bool> startedDesk();
    // Every request so far (tests).
    static const QList<Request>& requests();
    // Forgets the run's onboarding (token gone or another shop).
    static void resetRun();
    static void reset();

    // The replay of the guided tour from the settings hub (stand-in: offered
    // only once a test or the tour says it is ready; opening it is recorded).
    static bool learnAvailable(const JsonView& shop, bool desk);
    static void openLearn(const JsonView& shop, bool desk);
    static void setLearnReady(bool ready);
    static const QList<Request>& learnRequests();
};

class OnbLayer : public QWidget {
    Q_OBJECT
public:
    explicit OnbLayer(QWidget* child, QWidget* parent = nullptr);

private:
    std::optional<int64_t> shopId_;
};
