#pragma once
// The small views of the KPI screen: the status badges, the hint line, the
// two-figure card, the seller card of the narrow list, the seller card of the
// wide grid and the wide detail's ring head with its painter. Each shows the
// row it is given; the texts and tones they choose are worked out by the pure
// functions below, so that they can be read without a picture.

#include "screens/kpi/kpi_report.h"
#include "ui/ds_controls.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class DsElidedText;
class GoalTrack;
class Kf;
class TextRuns;
struct AppTokens;
namespace anim { class Loop; }

namespace kpi_screen {

// The colour role of a text.
enum class Ink { Text, Muted, Bad, Ok };
QColor inkColor(Ink ink, const AppTokens& t);

// One chip of the narrow card's line, in the order shown.
struct Chip {
    QString text;
    Ink ink = Ink::Muted;
    bool bold = false;
    bool pops = false;  // the bonus chip
};
QList<Chip> cardChips(const Row& row);

// The wide card's status badge (empty: none), its tone and the avatar's tone.
struct PcStatus {
    QString badge;
    QString tone;
    QString avatarTone;
};
PcStatus pcStatus(const Row& row, bool isCurrent);
// First letters of the first two words, upper-cased; "?" for none.
QString _initials(const QString& name);
// The wide card's plan text (left) and its percent (right, with its colour).
QString pcPlanText(const Row& row);
QString pcPercentText(const Row& row);
// The wide card's bonus value and its colour.
QString pcBonusText(const Row& row);
Ink pcBonusInk(const Row& row);

// Up to two pill badges: "kpiDeleted" (muted) when gone, "employeeBlocked" (bad) when blocked.
QWidget* _badges(const Row& row, QWidget* parent = nullptr);
// A muted note line under a section.
QWidget* _hint(const QString& text, QWidget* parent = nullptr);

} // namespace kpi_screen

// Two figures side by side on one card; the second may hop now and then.
class DuoPair : public DsCard {
    Q_OBJECT
public:
    struct Figure {
        QString label;
        QString value;
        std::optional<QColor> color = std::nullopt;
    };
    DuoPair(Figure first, Figure second, bool animateSecond = false, QWidget* parent = nullptr);
    TextRuns* firstValue() const { return first_; }
    TextRuns* secondValue() const { return second_; }
    // The hop on the second figure; null when not asked for.
    Kf* blip() const { return blip_; }

private:
    TextRuns* first_ = nullptr;
    TextRuns* second_ = nullptr;
    Kf* blip_ = nullptr;
};

// The narrow list's seller card.
class KpiCard : public DsCard {
    Q_OBJECT
public:
    KpiCard(kpi_screen::Row row, bool isCurrent, bool highlighted, DsTap onTap, int position, QWidget* parent = nullptr);
    const kpi_screen::Row& row() const { return row_; }
    // Only the first eight cards of a list move.
    bool animated() const { return animated_; }
    bool highlighted() const { return highlighted_; }
    QString avatarText() const { return avatar_; }
    GoalTrack* track() const { return track_; }
    QList<kpi_screen::Chip> chips() const { return chips_; }
    // The pop of the bonus chip; null without one.
    Kf* bonusPop() const { return pop_; }

private:
    kpi_screen::Row row_;
    bool animated_ = false, highlighted_ = false;
    QString avatar_;
    GoalTrack* track_ = nullptr;
    QList<kpi_screen::Chip> chips_;
    Kf* pop_ = nullptr;
};

// The wide grid's seller card.
class PcKpiCard : public DsCard {
    Q_OBJECT
public:
    PcKpiCard(kpi_screen::Row row, bool isCurrent, bool highlighted, DsTap onTap, QWidget* parent = nullptr);
    const kpi_screen::Row& row() const { return row_; }
    const kpi_screen::PcStatus& status() const { return status_; }
    QString initials() const { return initials_; }
    bool highlighted() const { return highlighted_; }
    GoalTrack* track() const { return track_; }
    QString planText() const { return planText_; }
    QString percentText() const { return percentText_; }
    QString bonusText() const { return bonusText_; }

private:
    kpi_screen::Row row_;
    kpi_screen::PcStatus status_;
    QString initials_, planText_, percentText_, bonusText_;
    bool highlighted_ = false;
    GoalTrack* track_ = nullptr;
};

// The ring: the full track circle and, over it, the arc from twelve o'clock clockwise.
class RingPaint : public QWidget {
    Q_OBJECT
public:
    RingPaint(double progress, QColor track, QColor fill, QWidget* parent = nullptr);
    double progress() const { return progress_; }
    // Each repaints only when the value differs.
    void setProgress(double p);
    void setColors(const QColor& track, const QColor& fill);
    // Repaints asked for so far.
    int repaintsAsked() const { return asked_; }
    static constexpr double kStroke = 10;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double progress_;
    QColor track_, fill_;
    int asked_ = 0;
};

// The head of the wide detail pane: the ring with the plan's percent, the name and the plan's lines.
class PcRingHead : public QWidget {
    Q_OBJECT
public:
    PcRingHead(kpi_screen::Row row, bool isCurrent, QWidget* parent = nullptr);
    RingPaint* ring() const { return ring_; }
    anim::Loop* ringLoop() const { return loop_; }
    QString percentText() const { return percent_; }
    QString planLine() const { return plan_; }
    // Empty when no forecast line is shown.
    QString forecastLine() const { return forecast_; }

private:
    RingPaint* ring_ = nullptr;
    anim::Loop* loop_ = nullptr;
    QString percent_, plan_, forecast_;
};
