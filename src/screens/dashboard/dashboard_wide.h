#pragma once
// The desk arrangement of the home dashboard: its display rules (the week
// chart's scale, range and columns, the yesterday entry and the changes
// against it, the figure cards, the low-stock rows, the overdue days, which
// parts show) and its painted views: the revenue hero with its sparkline,
// the figure card, the week chart, and the list cards.

#include "core/models/dashboard.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace anim { class Loop; }

namespace dashboard_wide {

// Rounds halves away from zero (2.5 -> 3, -2.5 -> -3).
int64_t roundAway(double v);
// A label without the trailing colon a translation may carry.
QString bareLabel(QString text);
// "+12" or "−7" (U+2212), no unit.
QString signedText(int64_t v);

// ---- the week chart ----------------------------------------------------------
// The chart's full scale for the week's largest revenue.
double niceTop(double peak);
// The axis from the top down: top, two thirds, one third, "0"; masked when hidden.
QStringList axisLabels(double top, bool hidden);
// "3–9-mart" or "28-fevral – 6-mart"; empty unless both ends parse.
QString weekRange(const QList<JsonView>& week);
// The change against last week in whole percent; none when hidden or no previous week.
std::optional<int64_t> weekChange(const Dashboard& d);
struct ChartColumn {
    double value = 0;   // what the revenue bar stands for
    double profit = 0;  // clamped to 0 .. top
    bool today = false;
    QString label;      // "Du" ... "Ya", empty for an unreadable day
};
QList<ChartColumn> chartColumns(const Dashboard& d, double top, const QString& today);
// The profit series: some entry sends a profit, and sales are visible.
bool hasProfitSeries(const Dashboard& d);
// A bar's share of its area: value / top, never under 2 % nor over the whole.
double barFraction(double value, double top);
double weekPeak(const Dashboard& d);

// ---- the top row -------------------------------------------------------------
// The week entry before today's (or the second to last when today is missing).
std::optional<JsonView> yesterdayEntry(const QList<JsonView>& week, const QString& today);
std::optional<QString> profitChange(const Dashboard& d, const QString& today);
std::optional<QString> receiptChange(const Dashboard& d, const QString& today);
// Today's revenue against yesterday's in whole percent; none when hidden or yesterday had none.
std::optional<int64_t> revenueChange(const Dashboard& d, const QString& today);
// "marja 23,5%": one decimal, a comma, the hyphen-minus of a negative margin kept.
QString marginText(double profit, double revenue);
// "· 5-mart" after the hero's title; empty for an unreadable date.
QString heroDateSuffix(const QString& today);

struct Stat {
    QString id;  // "profit", "receipts", "stock", "debts"
    QString icon, tone, label, value, sub, badge, badgeTone;
    std::optional<SubScreen> target;  // set only when the user may open it
};
struct StockFallback {
    std::optional<double> value;
    std::optional<int64_t> count;
};
QList<Stat> stats(const Dashboard& d, const StockFallback& fallback, const QString& today);

// The sparkline's points in its 130 × 46 box.
inline constexpr double kSparkW = 130, kSparkH = 46;
QList<QPointF> sparkPoints(const QList<double>& values);
// The drawn share of the sparkline at a loop position.
double sparkDrawn(double t);

// ---- the lists ---------------------------------------------------------------
struct LowRow {
    QString name, text;  // "3 / 20 dona"
    double fill = 0;     // drawn share of the bar (at least 4 %)
    QString tone;        // "warn" or "bad"
};
LowRow lowStockRow(const Product& p);
// Whole days from the due date to today (both Tashkent dates); 0 when either does not parse.
int64_t overdueDays(const std::optional<QString>& due, const QString& today);
// "Bugun" for a day not yet past, else "3 kun kechikdi".
QString overdueText(int64_t days);

// The parts in order: "employee", "hero", "stat-<id>"..., "week", "lowStock",
// "overdue" (or "overdueSpace"), "recent", "extras".
QStringList parts(const Dashboard& d, const StockFallback& fallback, const QString& today);
// The third row carries the tour's "home-empty".
bool homeEmpty(const Dashboard& d);
// The stock fallback is asked for: "inventory" held and sales visible.
bool wantsStock(const Dashboard& d);

} // namespace dashboard_wide

// The week's bars with the axis and the grid, painted in one view.
class PcWeekChart : public QWidget {
    Q_OBJECT
public:
    PcWeekChart(const Dashboard& d, QWidget* parent = nullptr);
    double top() const { return top_; }
    const QList<dashboard_wide::ChartColumn>& columns() const { return cols_; }
    const QStringList& axis() const { return axis_; }
    bool profitSeries() const { return profit_; }
    // The plot's area and the boxes of column i's bars at rest.
    QRectF plotRect() const;
    QRectF barRect(int i, bool profit) const;
    // Grid lines' y positions.
    QList<double> gridLines() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double grown(int i, bool profit) const;
    QList<dashboard_wide::ChartColumn> cols_;
    QStringList axis_;
    double top_ = 3;
    bool hidden_ = false, profit_ = false;
    anim::Loop* grow_;
};

// The sparkline inside the desk hero.
class PcSpark : public QWidget {
    Q_OBJECT
public:
    explicit PcSpark(QList<double> values, QWidget* parent = nullptr);
    const QList<QPointF>& points() const { return points_; }
    QSize sizeHint() const override { return QSize(int(dashboard_wide::kSparkW), int(dashboard_wide::kSparkH)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QPointF> points_;
    anim::Loop* draw_;
};

// The desk hero: today's revenue on the deep blue.
class PcHero : public DsTappable {
    Q_OBJECT
public:
    // `shownBefore`: the figure the previous hero showed, counted on from (none: from 0).
    PcHero(const Dashboard& d, const QString& today, std::function<void()> onTap, std::optional<double> shownBefore = std::nullopt,
           QWidget* parent = nullptr);
    bool hasSpark() const { return spark_ != nullptr; }
    QString changeText() const { return change_; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    PcSpark* spark_ = nullptr;
    QString change_;
};

// Rows painted in one view; a tap gives the row (and whether it hit the row's button).
class PcRows : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& p, const QRectF& row, int index, const QWidget* host)>;
    struct Spec {
        int count = 0;
        int rowHeight = 44;
        int gap = 0;     // between rows
        int header = 0;  // a header band above the rows
        Painter paintRow;
        std::function<void(QPainter& p, const QRectF& header, const QWidget* host)> paintHeader;
        // A tappable row (or the button inside it); none: the row is inert.
        std::function<bool(int index)> tappable;
        std::function<QRectF(const QRectF& row)> button;  // the row's button box, if any
        std::function<void(int index, bool onButton)> onTap;
        double frameRadius = 0;  // > 0: a bordered, clipped frame
        bool grouped = false;    // the dashboard's grouped card with dividers
        int loopMs = 0;          // a repeating animation drives the paint
        bool squeeze = false;    // rows may shrink to 4/5 of their height to fit
    };
    explicit PcRows(Spec spec, QWidget* parent = nullptr);
    int count() const { return spec_.count; }
    QRectF rowRect(int i) const;
    // A click at the centre of row i (or its button), as the pointer would give it.
    void tapRow(int i, bool onButton = false);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    int hit(const QPointF& pos, bool* onButton) const;
    Spec spec_;
    anim::Loop* loop_ = nullptr;
};
