/*
 * Keeps one process-wide table from an id to its targets in the order they were added, and answers
 * lookups by walking a list backwards to the newest target that is shown. Targets enter the table
 * through attach, change lists through setId and leave it in their destructor. Widgets and targets
 * are held by guarded pointers, because screens may be destroyed at any moment, even while a
 * reveal is waiting between two scroll frames.
 */
#include "shell/tour_keys.h"

#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/navigator.h"
#include "ui/perf.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>

namespace {

// Built on first use, so no order of static initialisation matters. An entry turns null once its
// target is gone, so readers test it before use.
QMap<QString, QList<QPointer<TourTarget>>>& reg() {
    static QMap<QString, QList<QPointer<TourTarget>>> m;
    return m;
}

// A widget is laid out once it has been given a geometry by being shown or resized.
std::optional<QRect> boxOf(const QWidget* w) {
    if (!w || !(w->testAttribute(Qt::WA_WState_Visible) || w->testAttribute(Qt::WA_Resized) ||
                w->testAttribute(Qt::WA_LaidOut)))
        return std::nullopt;
    if (w->width() <= 0 || w->height() <= 0) return std::nullopt;
    const QWidget* win = w->window();
    return QRect(w->mapTo(win, QPoint(0, 0)), w->size());
}

// The bar's value that brings [start, end] (in its viewport's coordinates, along
// the bar) into a view that long: the end edge first, then the start edge, so
// that an element longer than the view keeps its start in view.
int scrollTarget(const QScrollBar* bar, int view, int start, int end) {
    // With the bar at 100, a view of 200 and an element from 50 to 350, the end edge moves the
    // value to 250 and the start to -100; the start edge then brings the value back to 150, which
    // puts the element's start at the top of the view.
    int value = bar->value();
    if (end > view) value += end - view, start -= end - view;
    if (start < 0) value += start;
    return std::clamp(value, bar->minimum(), bar->maximum());
}

} // namespace

// ---- regions --------------------------------------------------------------------------------

std::optional<QRect> TourKeys::rectOf(const QString& key) {
    // Only descendants of the top-level widgets are searched, and the first visible match that has
    // a box is taken.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>(key))
            if (w->isVisible())
                if (auto r = boxOf(w)) return r;
    return std::nullopt;
}

// ---- a target -------------------------------------------------------------------------------

TourTarget::TourTarget(QWidget* widget, QString id, TourHooks hooks)
    : QObject(widget), widget_(widget), id_(std::move(id)), hooks_(std::move(hooks)) {}

// The id is still intact here, and remove needs it to find the list. After a reset there is no
// such list and the call does nothing.
TourTarget::~TourTarget() { TourTargets::remove(this); }

TourTarget* TourTarget::attach(QWidget* widget, const QString& id, TourHooks hooks) {
    if (!widget) return nullptr;
    widget->setObjectName(id);
    // A widget has one name, so one target: attaching it again renews that
    // target (as the newest), under the new id when the id changed; a second
    // target would leave the old id pointing at a widget no longer named so.
    if (auto* t = widget->findChild<TourTarget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The new hooks replace the old set as a whole; a hook left out of the new set is gone.
        t->hooks_ = std::move(hooks);
        // Removal looks the list up by the target's current id, so it must come before the id
        // changes. Adding then appends at the end, which is what makes the target the newest.
        TourTargets::remove(t);
        t->id_ = id;
        TourTargets::add(t);
        return t;
    }
    // The widget becomes the target's parent and so deletes it; callers hold a pointer they do not
    // own.
    auto* t = new TourTarget(widget, id, std::move(hooks));
    TourTargets::add(t);
    return t;
}

void TourTarget::setId(const QString& id) {
    // An unchanged id returns early, so the target keeps its place among others with that id.
    if (id == id_) return;
    TourTargets::remove(this);
    id_ = id;
    if (widget_) widget_->setObjectName(id);
    TourTargets::add(this);
}

std::optional<QRect> TourTarget::rect() const { return boxOf(widget_); }

bool TourTarget::shown() const {
    if (!widget_ || !widget_->isVisible()) return false;
    const std::optional<QRect> r = rect();
    // QRect::right() is the last pixel inside, hence the + 1: a widget 40 wide at x = -40 has
    // right() = -1 and counts as hidden, while one 41 wide still shows a pixel.
    if (!r) return false;
    // Sideways out of the window is hidden; above or below the viewport is not.
    return r->right() + 1 > 0 && r->left() < widget_->window()->width();
}

QString TourTarget::value() const {
    if (!widget_) return {};
    // A read hook wins over the controller, even when both are set.
    if (hooks_.read) return hooks_.read();
    return hooks_.controller ? hooks_.controller->text() : QString();
}

void TourTarget::setValue(const QString& text) {
    if (!widget_) return;
    // A write hook does the whole job: the controller stays untouched and onChanged is not called.
    if (hooks_.write) {
        hooks_.write(text);
        return;
    }
    if (!hooks_.controller) return;
    hooks_.controller->setText(text);
    hooks_.controller->setCursorPosition(int(text.size()));
    // QLineEdit::setText does not emit textEdited, so a screen that listens for typing is told
    // through this hook.
    if (hooks_.onChanged) hooks_.onChanged(text);
}

bool TourTarget::tap() {
    if (!hooks_.onTap || !shown()) return false;
    // The hook may destroy this target; it runs from a copy.
    const std::function<void()> run = hooks_.onTap;
    // Nothing of this object may be read after this call.
    run();
    return true;
}

bool TourTarget::on() const { return widget_ && hooks_.on && hooks_.on(); }

QCoro::Task<void> TourTarget::reveal() {
    // The target can be destroyed with its widget while the coroutine is suspended. From here on
    // the code uses local guarded pointers and no members; keep it so after the co_await.
    QPointer<QWidget> w = widget_;
    if (!w) co_return;
    // Every enclosing scroll area, innermost first.
    QList<QPointer<QAbstractScrollArea>> areas;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* a = qobject_cast<QAbstractScrollArea*>(p)) areas << a;
    for (const QPointer<QAbstractScrollArea>& area : areas) {
        // Checked again for each area, since the wait for the previous one may have outlived
        // either widget. The position below is also measured anew, because scrolling an inner area
        // moves the widget within the outer ones.
        if (!w || !area) co_return;
        // Along both bars: a row that scrolls sideways brings its element in as a column does.
        const QPoint at = w->mapTo(area->viewport(), QPoint(0, 0));
        QScrollBar* vBar = area->verticalScrollBar();
        QScrollBar* hBar = area->horizontalScrollBar();
        const QPoint from(hBar->value(), vBar->value());
        const QPoint to(scrollTarget(hBar, area->viewport()->width(), at.x(), at.x() + w->width()),
                        scrollTarget(vBar, area->viewport()->height(), at.y(), at.y() + w->height()));
        if (to == from) continue;
        // Without motion the bars jump to the target at once and no waiting is needed.
        if (Perf::lite() || anim::reduceMotion(w)) {
            hBar->setValue(to.x());
            vBar->setValue(to.y());
            continue;
        }
        const anim::Curve curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        // The flag is shared because deleteLater leaves the effect alive for a while: its callback
        // may still run after this loop has been left early.
        auto done = std::make_shared<bool>(false);
        QPointer<QAbstractScrollArea> a = area;
        auto* shot = new decor::OneShot(std::chrono::milliseconds(300), [a, from, to, curve, done](double v) {
            if (a) {
                // Positions are blended from the starting values, not from the bar's current one,
                // so rounding does not add up: from 100 to 300, k = 0.25 gives 150.
                const double k = curve(v);
                a->horizontalScrollBar()->setValue(from.x() + int(std::lround((to.x() - from.x()) * k)));
                a->verticalScrollBar()->setValue(from.y() + int(std::lround((to.y() - from.y()) * k)));
            }
            if (v >= 1.0) *done = true;
        }, area);
        shot->start();
        // Waits in steps of 16 ms, so a vanished area or widget ends the wait even if the effect
        // never reports its end.
        while (!*done && area && w) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(16);
            co_await qCoro(timer).waitForTimeout();
        }
        if (area) shot->deleteLater();
    }
}

bool TourTarget::closeRoute() {
    if (!widget_) return false;
    Navigator* nav = nullptr;
    Route* route = nullptr;
    // Climbs until a navigator knows a route for the widget; a navigator that knows none is passed
    // over.
    for (QWidget* p = widget_->parentWidget(); p && !route; p = p->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(p)) {
            nav = n;
            route = n->routeOf(widget_);
        }
    // The bottom route and routes that are not modal are left open, and the caller gets false.
    if (!nav || !route || route == nav->routeAt(0) || route->kind() != Route::Kind::Modal) return false;
    // A route covered by others is closed in place, so those above it stay. One that is already
    // closing still counts as success.
    if (route == nav->top()) nav->pop();
    else if (route->isOpen()) nav->close(route);
    return true;
}

// ---- the registry ---------------------------------------------------------------------------

void TourTargets::add(TourTarget* t) { reg()[t->id()].append(t); }

// Also drops entries whose target is gone, and erases a list that became empty.
void TourTargets::remove(TourTarget* t) {
    auto it = reg().find(t->id());
    if (it == reg().end()) return;
    it->removeIf([t](const QPointer<TourTarget>& p) { return !p || p == t; });
    if (it->isEmpty()) reg().erase(it);
}

TourTarget* TourTargets::find(const QString& id) {
    const auto it = reg().constFind(id);
    if (it == reg().constEnd()) return nullptr;
    // If the newest target sits on a hidden page, an older one with the same id that is shown is
    // returned instead.
    for (auto p = it->crbegin(); p != it->crend(); ++p)
        if (*p && (*p)->shown()) return *p;
    return nullptr;
}

// The order of the ids is their priority: a later id is tried only when no target of the earlier
// ones is shown.
TourTarget* TourTargets::first(const QStringList& ids) {
    for (const QString& id : ids)
        if (TourTarget* t = find(id)) return t;
    return nullptr;
}

bool TourTargets::exists(const QString& id) {
    // Being shown is not asked for here, so an id may exist while find returns null for it.
    const auto it = reg().constFind(id);
    if (it == reg().constEnd()) return false;
    for (const auto& p : *it)
        if (p && p->widget()) return true;
    return false;
}

bool TourTargets::tap(const QString& id) {
    TourTarget* t = find(id);
    return t && t->tap();
}

bool TourTargets::isOn(const QString& id) {
    TourTarget* t = find(id);
    return t && t->on();
}

bool TourTargets::closeRoute(const QString& id) {
    // Works on a copy of the list, since closing a route may destroy targets and change the
    // registry. The walk ends at the first success, before another plain pointer is used. Hidden
    // targets are tried too.
    const QList<TourTarget*> list = all(id);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if ((*it)->widget() && (*it)->closeRoute()) return true;
    return false;
}

QWidget* TourTargets::widgetOf(const QString& id) {
    TourTarget* t = find(id);
    return t ? t->widget() : nullptr;
}

QString TourTargets::read(const QString& id) {
    // An empty text can mean either no shown target or an empty value.
    TourTarget* t = find(id);
    return t ? t->value() : QString();
}

bool TourTargets::write(const QString& id, const QString& value) {
    TourTarget* t = find(id);
    // Without a write hook or a controller setValue would do nothing, so the caller is told that
    // the write failed.
    if (!t || (!t->hooks().write && !t->hooks().controller)) return false;
    t->setValue(value);
    return true;
}

QStringList TourTargets::ids() {
    QStringList out;
    // The ids come out sorted, as the map keeps them, and the break lists each id once however
    // many targets share it.
    for (auto it = reg().cbegin(); it != reg().cend(); ++it)
        for (const auto& p : *it)
            if (p && p->widget()) {
                out << it.key();
                break;
            }
    return out;
}

QList<TourTarget*> TourTargets::all(const QString& id) {
    QList<TourTarget*> out;
    // value() gives an empty list for an unknown id, whereas operator[] would add an entry for it.
    for (const auto& p : reg().value(id))
        if (p) out << p.data();
    return out;
}

void TourTargets::reset() {
    // Targets stay children of their widgets; they simply leave the registry.
    reg().clear();
}
