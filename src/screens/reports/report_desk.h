#pragma once
// The desk report's views: the figure tile of the summary row, the revenue
// and profit chart with its area painter, the payment card with its ring
// painter, the top-products table and the sellers card.

#include "core/models/reports.h"
#include "screens/reports/desk_rules.h"
#include "ui/ds_controls.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace anim { class Loop; }

// One figure of the summary row: label and icon, the value, a sub-line.
class PcTile : public DsCard {
    Q_OBJECT
public:
    struct Params {
        QString icon, iconTone, label, value;
        std::optional<QString> sub, subTone, valueTone;
        DsTap onTap;
    };
    explicit PcTile(Params p, QWidget* parent = nullptr);
    const Params& params() const { return p_; }
    // The colours the value and the sub-line are drawn in.
    QColor valueColor() const;
    QColor subColor() const;

private:
    Params p_;
};

// The revenue line and its shaded area over the plot.
class AreaPaint {
public:
    AreaPaint(QList<double> values, double top, QColor color) : values_(std::move(values)), top_(top), color_(std::move(color)) {}
    // Only a change of values, top or colour asks for a new picture.
    bool shouldRepaint(const AreaPaint& old) const { return values_ != old.values_ || top_ != old.top_ || color_ != old.color_; }
    void paint(QPainter& p, const QSizeF& size) const;
    const QList<double>& values() const { return values_; }

private:
    QList<double> values_;
    double top_;
    QColor color_;
};

// The plot block of the chart: axis, grid, growing profit bars, the revenue
// area (drawn once per change into a kept picture), the day labels.
class PcChartPlot : public QWidget {
    Q_OBJECT
public:
    explicit PcChartPlot(const QList<JsonView>& points, QWidget* parent = nullptr);
    double top() const { return top_; }
    const QStringList& axis() const { return axis_; }
    const QStringList& labels() const { return labels_; }
    double axisWidth() const;
    QRectF plotRect() const;
    // Bar i's box at rest.
    QRectF barRect(int i) const;
    // Pictures of the area drawn so far (a rebuild with the same figures draws none).
    int areaPictures() const { return pictures_; }
    // Hands in a new painter; the kept picture stays unless it differs.
    void setArea(const AreaPaint& area);
    anim::Loop* loop() const { return grow_; }
    // Bar i's grown share of its height now (1 at rest and in lite mode).
    double grown(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> revenue_, profit_, shownGrowth_;
    QStringList axis_, labels_;
    double top_ = 1;
    AreaPaint area_;
    QImage kept_;
    bool stale_ = true;
    int pictures_ = 0;
    anim::Loop* grow_ = nullptr;
};

// The revenue and profit card of the desk report.
class PcChart : public DsCard {
    Q_OBJECT
public:
    explicit PcChart(const QList<JsonView>& points, QWidget* parent = nullptr);
    PcChartPlot* plot() const { return plot_; }
    static QString label(const JsonView& point, int count) { return report_desk::dayLabel(point, count); }
    static QWidget* legend(const QColor& color, const QString& text, bool line = false);

private:
    PcChartPlot* plot_;
};

// The ring of payment shares.
class DonutPaint {
public:
    DonutPaint(QList<QPair<QColor, double>> segments, QColor track) : segments_(std::move(segments)), track_(std::move(track)) {}
    void paint(QPainter& p, const QSizeF& size) const;

private:
    QList<QPair<QColor, double>> segments_;
    QColor track_;
};

// The payment card of the desk report: ring, legend, receipts and average.
class PcPay : public DsCard {
    Q_OBJECT
public:
    explicit PcPay(const Report& r, QWidget* parent = nullptr);
    const QList<report_desk::RingPart>& parts() const { return parts_; }
    static QWidget* box(const QString& label, const QString& value);
    static QColor partColor(const QString& key);

private:
    QList<report_desk::RingPart> parts_;
};

// The toolbar's period pill: the dates of the period; it switches to a typed range.
class PcPill : public DsTappable {
    Q_OBJECT
public:
    explicit PcPill(QWidget* parent = nullptr);
    // The text, and whether the range is on (accent border, no tap).
    void setState(const QString& label, bool range, DsTap toRange);
    QString label() const { return label_; }
    bool rangeOn() const { return range_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool range_ = false;
};

// The toolbar's two groups: the period on the left, the actions on the right
// of the same row; the actions go under it, still at the right, when both do not fit.
class DeskToolbar : public QWidget {
    Q_OBJECT
public:
    DeskToolbar(QWidget* lead, QWidget* trail, QWidget* parent = nullptr);
    bool stacked() const { return stacked_; }
    bool fits(int width) const;
    // After its groups' content changed: measured and placed again.
    void relayout();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void place();
    QWidget* lead_;
    QWidget* trail_;
    bool stacked_ = false;
};

namespace report_desk {
using OpenProduct = std::function<void(const QString&, std::optional<int64_t>)>;
// The top-products table: the first eight rows; a tap opens the row's page.
QWidget* pcTop(const Report& r, const OpenProduct& onOpen);
// The sellers card; the KPI link only when onKpi is given.
QWidget* pcSellers(const QList<EmployeeStat>& staff, const std::function<void()>& onKpi);
} // namespace report_desk
