#pragma once
// The layer that lays the onboarding over the whole app (stand-in: it holds
// the navigator and resets the onboarding when the token goes or the shop
// changes; the phases' views come with the onboarding screens).

#include <QWidget>

#include <cstdint>
#include <optional>

class OnbLayer : public QWidget {
    Q_OBJECT
public:
    explicit OnbLayer(QWidget* child, QWidget* parent = nullptr);

    // Whether the layer draws the onboarding's phases (intro, chapter list, tour). This one does not yet, so
    // the entries that start a phase stay hidden: a tap would show nothing, and a tour walked unseen would
    // type its samples into the real screens.
    static bool drawsPhases();
    static void setDrawsPhases(bool on);  // for the entries' own tests

private:
    std::optional<int64_t> shopId_;
};
