#include "ui/pull_refresh.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> onPull)
    : QObject(area), area_(area), onPull_(std::move(onPull)) {
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Wheel && o == area_->viewport()) {
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        const QScrollBar* bar = area_->verticalScrollBar();
        if (dy > 0 && bar->value() == bar->minimum()) {
            pull_ += dy;
            if (pull_ >= kTravel) {
                pull_ = 0;
                // The refresh may rebuild the view that holds this area.
                if (const auto pull = onPull_) pull();
            }
        } else {
            pull_ = 0;
        }
    }
    return QObject::eventFilter(o, e);
}
