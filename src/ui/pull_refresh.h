#pragma once
// Pull to refresh on the desktop: wheel travel upwards past the top of a
// scroll area (three notches) runs the refresh once; scrolling away starts over.

#include <QObject>

#include <functional>

class QAbstractScrollArea;

class PullToRefresh : public QObject {
public:
    static constexpr double kTravel = 360;
    // Watches the area's viewport; owned by the area.
    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onPull);
    double travel() const { return pull_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QAbstractScrollArea* area_;
    std::function<void()> onPull_;
    double pull_ = 0;
};
