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
};

class OnbLayer : public QWidget {
    Q_OBJECT
public:
    explicit OnbLayer(QWidget* child, QWidget* parent = nullptr);

private:
    std::optional<int64_t> shopId_;
};
