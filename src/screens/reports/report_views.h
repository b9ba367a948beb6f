#pragma once
// The report's small views: the revenue hero with its daily bars, the number
// that counts up in a loop, the figure cards under it, the period tabs, and
// the payment, expense, staff and top-product cards.

#include "core/models/reports.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace anim { class Loop; }
namespace decor { class OneShot; }
class Sweep;

// A number that falls to 0 and counts back up once every 8 seconds; still at
// its full value in lite mode. An optional suffix follows on the same baseline.
class LoopCount : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRest = 0.99;
    LoopCount(double value, qreal size, QString suffix = {}, QWidget* parent = nullptr);
    // The text shown now.
    QString text() const;
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
    qreal size_;
    QString suffix_;
    double t_ = kRest;
    anim::Loop* loop_;
};

// The daily bars under the hero's amount.
class HeroBars : public QWidget {
    Q_OBJECT
public:
    explicit HeroBars(const QList<JsonView>& days, QWidget* parent = nullptr);
    const QList<double>& fractions() const { return fractions_; }
    const QStringList& letters() const { return letters_; }
    // Bar i's grown share now (1 at rest).
    double grown(int i) const;
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override { return {280, 40 + 5 + 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> fractions_;
    QStringList letters_;
    double t_ = 0;
    anim::Loop* loop_;
};

class RevenueHero : public DsTappable {
    Q_OBJECT
public:
    RevenueHero(const QString& title, const QString& subtitle, double value, const QList<JsonView>& days,
                QWidget* parent = nullptr);
    HeroBars* bars() const { return bars_; }
    LoopCount* count() const { return count_; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    HeroBars* bars_ = nullptr;
    LoopCount* count_ = nullptr;
    Sweep* sweep_ = nullptr;
};

class MiniStat : public DsCard {
    Q_OBJECT
public:
    MiniStat(const QString& label, const QString& value, std::optional<QString> tone, DsTap onTap,
             QWidget* parent = nullptr);
    QString value() const { return value_; }
    std::optional<QString> tone() const { return tone_; }

private:
    QString value_;
    std::optional<QString> tone_;
};

class PeriodTabs : public QWidget {
    Q_OBJECT
public:
    using Options = QList<QPair<QString, QString>>;  // key, label
    PeriodTabs(QString value, Options options, std::function<void(const QString&)> onChange, bool desk,
               QWidget* parent = nullptr);
    QString value() const { return value_; }
    void setValue(const QString& v);
    // The option now chosen (-1 when the value matches none).
    int current() const;
    QRectF optionRect(int i) const;
    // Taps option i as the pointer would.
    void tapOption(int i);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRectF trackRect() const;
    QString value_;
    Options options_;
    std::function<void(const QString&)> onChange_;
    bool desk_;
    double from_ = -1, shown_ = -1;  // where the pill slides from, and where it is now
    decor::OneShot* slide_;
};

namespace report_views {

// The payment split: title, the segmented bar revealing itself, the legend.
QWidget* payCard(const Report& r);
// The expense rows on one card; each row opens the expenses.
QWidget* expenseRows(const Report& r, const std::function<void()>& onTap);
// The staff results over the rows.
QWidget* staffList(const QList<EmployeeStat>& rows);
// The best sellers; a row calls onOpen with its name and id.
QWidget* topList(const Report& r, const std::function<void(const QString&, std::optional<int64_t>)>& onOpen);

} // namespace report_views
