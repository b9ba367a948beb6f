#pragma once
// The layer that lays the onboarding over the whole app (stand-in: it holds
// the navigator, resets the onboarding when the token goes or the shop
// changes, and shows the tour overlay; the other phases' views come with the
// onboarding screens).

#include "screens/onboarding/onb_tour.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class OnbLayer : public QWidget {
    Q_OBJECT
public:
    explicit OnbLayer(QWidget* child, QWidget* parent = nullptr);

    // Whether the layer draws the onboarding's phases, so that the entries that start one may show.
    static bool drawsPhases();
    static void setDrawsPhases(bool on);  // for the entries' own tests

    // The tour overlay while the tour runs, else null.
    OnbTour* tour() const { return tour_; }

private:
    void syncPhase_();
    std::optional<int64_t> shopId_;
    QPointer<OnbTour> tour_;
};
