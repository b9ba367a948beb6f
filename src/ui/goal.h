#pragma once
// How far a sales goal or a monthly plan is reached, and the small progress
// views built on it: the track (shared by the goal sheet, the plan track and
// the employee's plan strip), the revenue hero's goal line and the prompt to
// set a goal. None fetches anything; each shows what it is given.

#include "core/models/reports.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class TextRuns;
namespace anim { class Loop; }

namespace goal {
// 0 for a goal of 0 or less, else the rounded (half up) per cent of sales over
// the goal, at most 100; sales below zero give a negative per cent.
int goalPercent(double goal, double sales);

// The track's geometry, at rest.
// The width a track lays out in: 200 when the offer is unbounded or not a number.
double trackWidth(double offered);
// The part of the track that is filled: a 2 % sliver at least, full from 100.
double fillFraction(double percent);
// The pace marker's left edge on a track W wide (3 px marker kept inside).
double paceLeft(double pace, double width);
} // namespace goal

// The rounded progress track with its fill, an optional pace marker and its motion.
class GoalTrack : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        double percent = 0;
        bool reached = false;
        double height = 8;
        std::optional<double> pace = std::nullopt;
        std::optional<KfSpec> growth = std::nullopt;
        bool shimmer = false;
        bool pulse = false;
        bool animate = true;
        bool outerRun = false;
    };
    explicit GoalTrack(Opts o, QWidget* parent = nullptr);
    const Opts& opts() const { return o_; }
    // The bar, the fill and the marker at rest, in the view's coordinates.
    QRectF barRect() const;
    QRectF fillRect() const;
    std::optional<QRectF> paceRect() const;
    QColor fillColor() const;
    // The loops behind the motion (null when the option is off).
    anim::Loop* fillLoop() const { return fill_; }
    anim::Loop* shimmerLoop() const { return shimmer_; }
    anim::Loop* runLoop() const { return run_; }
    anim::Loop* paceLoop() const { return paceLoop_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Opts o_;
    anim::Loop* fill_ = nullptr;
    anim::Loop* shimmer_ = nullptr;
    anim::Loop* run_ = nullptr;
    anim::Loop* paceLoop_ = nullptr;
};

// The plan track of the KPI cards: a track 8 high without the outer run.
class PlanTrack : public GoalTrack {
    Q_OBJECT
public:
    PlanTrack(double percent, bool reached, std::optional<double> pace = std::nullopt,
              std::optional<KfSpec> growth = std::nullopt, bool shimmer = false, bool pulse = false, bool animate = true,
              QWidget* parent = nullptr);
};

// The signed-in employee's plan for the month in one line; empty without a
// KPI answer, without an employee or plan, or with a plan amount not above 0.
class MyPlanStrip : public QWidget {
    Q_OBJECT
public:
    explicit MyPlanStrip(const std::optional<MyKpi>& kpi, QWidget* parent = nullptr);
    bool shown() const { return shown_; }
    bool done() const { return done_; }
    GoalTrack* track() const { return track_; }
    QString text() const;
    // The carried shortfall's line, empty when there is none.
    QString carriedText() const;

private:
    bool shown_ = false;
    bool done_ = false;
    GoalTrack* track_ = nullptr;
    TextRuns* text_ = nullptr;
    TextRuns* carried_ = nullptr;
};

// The goal line inside the revenue hero (white on the hero's blue).
class GoalHeroLine : public DsTappable {
    Q_OBJECT
public:
    GoalHeroLine(double sales, double goal, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool shown() const { return goal_ > 0; }
    bool reached() const { return shown() && sales_ >= goal_; }
    int percent() const { return pct_; }
    QString leftText() const;
    QString rightText() const;
    // The bar's track and its fill, at rest.
    QRectF barRect() const;
    QRectF fillRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double sales_, goal_;
    int pct_ = 0;
    anim::Loop* shine_ = nullptr;
};

// The card inviting the user to set a daily goal.
class GoalBar : public DsCard {
    Q_OBJECT
public:
    explicit GoalBar(std::function<void()> onTap, QWidget* parent = nullptr);
};
