#pragma once
// The home dashboard's views and the display rules both layouts share: the
// list row and its group, money text, icon tile, employee card, the figure
// with its unit, the payments line, the revenue hero with its sparkline and
// the week card.

#include "core/models/dashboard.h"
#include "ui/ds_controls.h"
#include "ui/theme.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class TextRuns;
namespace anim { class Loop; }
namespace decor { class OneShot; }

namespace dashboard_screen {

// The narrow column below this width of the screen's own area, the wide layout from it.
inline constexpr int kWideFrom = 900;
inline constexpr int kMaxWidth = 1200;
bool wideLayout(int width);
// A wide layout under this width stacks its top rows: the hero over the four figure cards, the
// week's chart over the low-stock card (side by side their labels and badges were cut).
inline constexpr int kStackedBelow = 1000;
bool stackedLayout(int width);
QMargins listPadding(int width);

// A figure's last word when it is a unit (after a space at index 1 or later, no digit in it).
struct FigureParts {
    QString figure;
    QString unit;  // empty: the whole text is the figure
};
FigureParts splitUnit(const QString& text);
// One line: the figure in the style and the unit, when there is one, as a
// second run at 0.78 of the size and weight 700.
TextRuns* numUnit(const QString& text, const DsTextStyle& style, QWidget* parent = nullptr);
// "Naqd 1,25 · Karta 0,3 · Qarz 0 mln".
QString paysLine(double cash, double card, double debt);

// A week entry's revenue: 0 unless a finite number.
double dayRevenue(const JsonView& day);

// The sparkline's points in its 62 × 26 box (at least two values).
inline constexpr double kSparkW = 62, kSparkH = 26;
inline constexpr double kSparkScale = 62.0 / 96.0;
QList<QPointF> sparkPoints(const QList<double>& values);
// The dashes along a path of that length at a phase: (start, end) lengths.
QList<QPair<double, double>> dashSpans(double length, double phase);

// The hero's stat boxes, in order.
enum class BoxTint { white, ok, warn };
struct HeroBox {
    QString id;  // "profit", "count", "debt", "expenses"
    QString label;
    QString figure;
    BoxTint tint;
};
QList<HeroBox> heroBoxes(const Dashboard& d, bool canReports);

// The week card's bars, one per entry.
struct WeekBar {
    double fraction;  // of the bar area
    bool today;
    QString label;
};
QList<WeekBar> weekBars(const Dashboard& d, const QString& today);
double weekSum(const Dashboard& d);
// The week card's title figure: "****" when hidden, the short sum above 0, else empty.
QString weekTotalText(const Dashboard& d);

// The row group: the rows on one card with indented dividers.
QWidget* group(const QList<QWidget*>& rows);
// A money text: size 16, weight 700, tabular figures.
QWidget* money(const QString& text, const QColor& color);
// The 44-pixel tile of an icon in a tone.
QWidget* tile(const QString& icon, const QString& tone, QWidget* iconOverride = nullptr,
              std::function<QWidget*(QWidget*)> wrapIcon = {});
// The signed-in employee's card (tour target "home-role").
QWidget* employeeCard(const std::optional<QString>& name);
// The first character as the eye reads it (a whole grapheme), upper-cased.
QString initialOf(const QString& name);

} // namespace dashboard_screen

// The dashboard's list row: leading, title and subtitle, trailing, chevron when tappable.
class DashRow : public DsTappable {
    Q_OBJECT
public:
    struct Fields {
        QWidget* leading = nullptr;
        QString title;
        QWidget* titleWidget = nullptr;
        QString subtitle;
        QWidget* subtitleWidget = nullptr;
        QWidget* trailing = nullptr;
        std::function<void()> onTap;
    };
    explicit DashRow(Fields f, QWidget* parent = nullptr);
};

// The sparkline of the week inside the hero.
class FlowSpark : public QWidget {
    Q_OBJECT
public:
    explicit FlowSpark(QList<double> values, QWidget* parent = nullptr);
    const QList<QPointF>& points() const { return points_; }
    double phase() const;
    QSize sizeHint() const override { return QSize(int(dashboard_screen::kSparkW), int(dashboard_screen::kSparkH)); }
    // Paints the line and its dashes (the painter of the sparkline).
    static void paintFlow(QPainter& p, const QList<QPointF>& points, double phase);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QPointF> points_;
    anim::Loop* flow_;
    anim::Loop* blink_;
};

// Today's revenue counting up with the currency, both scaled to fit together.
class HeroFigure : public QWidget {
    Q_OBJECT
public:
    // Counts up from `from` (none: from 0) to the value when first shown.
    HeroFigure(std::optional<double> value, QWidget* parent = nullptr) : HeroFigure(value, std::nullopt, parent) {}
    HeroFigure(std::optional<double> value, std::optional<double> from, QWidget* parent = nullptr);
    QString figureText() const;
    QString finalText() const;
    double countsFrom() const { return from_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool still() const;
    std::optional<double> value_;
    double from_ = 0;
    double shown_ = 0;
    bool started_ = false;
    decor::OneShot* run_ = nullptr;
};

// The revenue hero at the top of the narrow column.
class HeroCard : public DsTappable {
    Q_OBJECT
public:
    HeroCard(const Dashboard& data, std::function<void()> onReports, std::function<void()> onGoal,
             QWidget* parent = nullptr);
    bool hasReportPill() const { return pill_ != nullptr; }
    bool hasSpark() const { return spark_ != nullptr; }
    bool hasGoalLine() const { return goal_ != nullptr; }
    bool hasSheen() const;
    HeroFigure* figure() const { return figure_; }
    const QList<dashboard_screen::HeroBox>& boxes() const { return boxes_; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* pill_ = nullptr;
    FlowSpark* spark_ = nullptr;
    QWidget* goal_ = nullptr;
    HeroFigure* figure_ = nullptr;
    class Sweep* sweep_ = nullptr;
    QList<dashboard_screen::HeroBox> boxes_;
};

// The week's bars, painted, with the weekday letters under them.
class WeekBars : public QWidget {
    Q_OBJECT
public:
    WeekBars(QList<dashboard_screen::WeekBar> bars, bool hidden, QWidget* parent = nullptr);
    // Bar i's box at rest.
    QRectF barRect(int i) const;
    QColor barColor(int i) const;
    const QList<dashboard_screen::WeekBar>& bars() const { return bars_; }
    QSize sizeHint() const override { return QSize(280, 92); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<dashboard_screen::WeekBar> bars_;
    bool hidden_;
    anim::Loop* grow_;
};

// The week card under the stat grid.
class WeekCard : public DsCard {
    Q_OBJECT
public:
    explicit WeekCard(const Dashboard& data, QWidget* parent = nullptr);
    WeekBars* bars() const { return bars_; }
    QString totalText() const { return total_; }

private:
    WeekBars* bars_ = nullptr;
    QString total_;
};
