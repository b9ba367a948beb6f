#pragma once
// Pull to refresh on the desktop: wheel travel upwards past the top of a
// scroll area (three notches) runs the refresh once; scrolling away starts over.
// A refresh given as a load shows the refresh spinner over the area's top
// until the load has ended, and a pull meanwhile starts no second one.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace anim {
class Loop;
}

// A turning accent arc on a small raised disc.
class RefreshSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 40;
    static constexpr int kTop = 12;
    static constexpr double kStroke = 2.4;
    explicit RefreshSpinner(QWidget* parent = nullptr, double stroke = kStroke);
    anim::Loop* loop() const { return loop_; }
    // The width of the turning arc.
    double stroke() const { return stroke_; }
    // Top centre of the widget it stands over (its parent), and kept there.
    void place();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    anim::Loop* loop_;
    double stroke_;
    double t_ = 0;
};

class PullToRefresh : public QObject {
public:
    static constexpr double kTravel = 360;
    using Load = std::function<QCoro::Task<void>()>;
    // Watches the area's viewport; owned by the area. The refresh is fired and forgotten.
    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onPull);
    // The same, the spinner (its arc `stroke` wide) shown while the load runs.
    static PullToRefresh* withSpinner(QAbstractScrollArea* area, Load load, double stroke = RefreshSpinner::kStroke);
    double travel() const { return pull_; }
    bool refreshing() const { return refreshing_; }
    RefreshSpinner* spinner() const { return spinner_; }
    // What a full pull does (tests and the refresh key).
    void pull();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    PullToRefresh(QAbstractScrollArea* area, Load load, double stroke);
    static QCoro::Task<void> run(PullToRefresh* self);

    QAbstractScrollArea* area_;
    std::function<void()> onPull_;
    Load load_;
    RefreshSpinner* spinner_ = nullptr;
    bool refreshing_ = false;
    double pull_ = 0;
    double stroke_ = RefreshSpinner::kStroke;
};
