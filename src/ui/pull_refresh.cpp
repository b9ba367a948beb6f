/*
 * Adds up the upward wheel travel that an event filter sees on a scroll area's viewport while the
 * scroll bar is at its minimum, and calls pull() once there is enough. That runs a plain callback,
 * or detaches run(), which awaits a load under a spinner. Either may destroy the area and the
 * puller with it, so both work from copies, and run() checks guarded pointers after the wait.
 */
#include "ui/pull_refresh.h"

#include "core/async.h"
#include "ui/anim/anim.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

using namespace std::chrono_literals;

RefreshSpinner::RefreshSpinner(QWidget* parent, double stroke) : QWidget(parent), stroke_(stroke) {
    setObjectName(QStringLiteral("refreshSpinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QMargins room = theme::cardShadowRoom();
    setFixedSize(kSize + room.left() + room.right(), kSize + room.top() + room.bottom());
    loop_ = new anim::Loop(this, 1000ms, [this](double t) {
        t_ = t;
        update();
    }, true, 0.15);
}

bool RefreshSpinner::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) place();
    return QWidget::eventFilter(o, e);
}

// Must be called once for the spinner to follow its parent, as the resize filter is installed only
// here; removing it first keeps repeated calls to one filter. Taking the shadow room off kTop puts
// the disc itself, not its shadow, 12 pixels down.
void RefreshSpinner::place() {
    if (!parentWidget()) return;
    parentWidget()->removeEventFilter(this);
    parentWidget()->installEventFilter(this);
    const QMargins room = theme::cardShadowRoom();
    move((parentWidget()->width() - width()) / 2, kTop - room.top());
}

void RefreshSpinner::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).marginsRemoved(QMarginsF(theme::cardShadowRoom()));
    theme::paintShadows(p, disc, kSize / 2.0, t.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawEllipse(disc);
    p.setPen(QPen(t.accent, stroke_, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arc = disc.adjusted(11, 11, -11, -11);
    // Angles are in sixteenths of a degree and negative ones go clockwise: t_ at 0.25 starts the
    // arc at -1440, a quarter turn on. The 270 degree sweep leaves a gap that makes the turning
    // visible.
    p.drawArc(arc, int(-t_ * 360 * 16), 270 * 16);
}

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> onPull)
    : QObject(area), area_(area), onPull_(std::move(onPull)) {
    area->viewport()->installEventFilter(this);
}

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, Load load, double stroke)
    : QObject(area), area_(area), load_(std::move(load)), stroke_(stroke) {
    area->viewport()->installEventFilter(this);
}

PullToRefresh* PullToRefresh::withSpinner(QAbstractScrollArea* area, Load load, double stroke) {
    return new PullToRefresh(area, std::move(load), stroke);
}

void PullToRefresh::pull() {
    if (load_) {
        if (!refreshing_) async::detach(run(this), QStringLiteral("pull to refresh"));
        return;
    }
    // The refresh may rebuild the view that holds this area.
    if (const auto onPull = onPull_) onPull();
}

// Static, with self passed in, because the object may be gone after the wait: members are touched
// again only if guard still holds.
QCoro::Task<void> PullToRefresh::run(PullToRefresh* self) {
    QPointer<PullToRefresh> guard(self);
    self->refreshing_ = true;
    // Over the area, not in its viewport: it stays put while the content scrolls.
    self->spinner_ = new RefreshSpinner(self->area_, self->stroke_);
    self->spinner_->place();
    self->spinner_->show();
    self->spinner_->raise();
    // The spinner is the area's child and may die with it, so this pointer prevents a second
    // delete.
    QPointer<RefreshSpinner> spinner(self->spinner_);
    // A copy: the load may rebuild the view that holds this area (and this object with it).
    const Load load = self->load_;
    // Kept until the spinner and the flag are cleared, so a failed load does not block later
    // pulls.
    std::exception_ptr failed;
    try {
        co_await load();
    } catch (...) {
        failed = std::current_exception();
    }
    if (spinner) delete spinner.data();
    if (guard) {
        self->spinner_ = nullptr;
        self->refreshing_ = false;
    }
    if (failed) std::rethrow_exception(failed);
}

bool PullToRefresh::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Wheel && o == area_->viewport()) {
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        const QScrollBar* bar = area_->verticalScrollBar();
        // A usual wheel notch is 120, so three reach kTravel. Travel of 300 and then 120 fires at
        // 420, and the extra 60 is dropped. Scrolling down, sideways or away from the top empties
        // the sum.
        if (dy > 0 && bar->value() == bar->minimum()) {
            pull_ += dy;
            if (pull_ >= kTravel) {
                pull_ = 0;
                pull();
            }
        } else {
            pull_ = 0;
        }
    }
    return QObject::eventFilter(o, e);
}
