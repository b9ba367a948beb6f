/*
 * Moves the keyboard focus by geometry inside widgets marked with a dynamic property. One filter
 * on the application object picks out unmodified arrow presses at the focused widget, finds the
 * closest marked ancestor, gathers the widgets there that can be landed on as rectangles in its
 * coordinates, and lets nearest() choose by score. The mark sits on the region itself, so there is
 * no list of regions to keep in step when one is destroyed.
 */
#include "ui/arrow_focus.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

#include <limits>

namespace arrow_focus {

namespace {

constexpr char kFence[] = "zmArrowFence";

bool usesArrows(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

// The walk starts at the widget itself, so the innermost fence wins and a region that holds the
// focus finds itself. It tests a window's own mark before stopping there, so a dialog is not
// caught by a fence around its parent.
QWidget* regionOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->property(kFence).toBool()) return p;
        if (p->isWindow()) break;
    }
    return nullptr;
}

// A control one can land on; a scroll area is a frame around controls, not one.
bool takesFocus(const QWidget* w) {
    // Item views derive from the scroll area class too, so they are let through by name.
    if (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QAbstractItemView*>(w)) return false;
    // A widget with a focus proxy would only hand the focus on; the proxy is a candidate in its
    // own right when it lies in the region.
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

QRect boxIn(const QWidget* w, const QWidget* region) { return QRect(w->mapTo(region, QPoint(0, 0)), w->size()); }

class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) return false;
        // Arrow keys can carry the keypad modifier by themselves, so it is ignored. With Shift,
        // Ctrl, Alt or Meta the press goes on untouched.
        if (k->modifiers() & ~Qt::KeypadModifier) return false;
        // Once per key, where it starts: at the focused widget.
        QWidget* focus = QApplication::focusWidget();
        // An application filter also sees the press at other objects, such as the parents it is
        // passed on to. Comparing with the focused widget keeps one press from moving the focus
        // twice.
        if (!focus || o != focus || usesArrows(focus)) return false;
        QWidget* region = regionOf(focus);
        if (!region) return false;
        QList<QWidget*> widgets;
        QList<QRect> boxes;
        for (QWidget* w : region->findChildren<QWidget*>()) {
            if (w == focus || !takesFocus(w)) continue;
            widgets << w;
            boxes << boxIn(w, region);
        }
        // A focused region would contain all its candidates, so an empty box at its top left
        // corner stands in as the start.
        const QRect from = focus == region ? QRect(0, 0, 0, 0) : boxIn(focus, region);
        const int i = nearest(from, boxes, key);
        if (i >= 0) {
            QWidget* to = widgets.at(i);
            to->setFocus(key == Qt::Key_Up || key == Qt::Key_Left ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            // Every scroll area from the target up to and including the region scrolls, the
            // innermost first, so nested ones all bring the target into view.
            for (QWidget* p = to->parentWidget(); p && p != region->parentWidget(); p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(to);
        }
        // Spent either way: at an edge the focus stays inside.
        return true;
    }
};

} // namespace

void fence(QWidget* region) {
    // Installed once, by the first call, however many regions are fenced. It needs an existing
    // application object, which also owns the filter.
    static Filter* filter = [] {
        auto* f = new Filter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
    region->setProperty(kFence, true);
}

bool fenced(const QWidget* region) { return region && region->property(kFence).toBool(); }

// The score is the gap along the key's direction plus twice the sideways distance of the centres.
// For Down from (0,0 100x40), a box at (0,60 100x40) scores 21 and one at (80,45 100x40) scores 6
// + 160 = 166, so the one straight below wins although it is farther down.
int nearest(const QRect& from, const QList<QRect>& candidates, int key) {
    const QPointF c = QRectF(from).center();
    int best = -1;
    double bestScore = std::numeric_limits<double>::max();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF r(candidates.at(i));
        const QPointF d = r.center() - c;
        double along = 0, across = 0;
        switch (key) {
        case Qt::Key_Down: along = r.top() - from.bottom(), across = d.x(); break;
        case Qt::Key_Up: along = from.top() - r.bottom(), across = d.x(); break;
        case Qt::Key_Right: along = r.left() - from.right(), across = d.y(); break;
        case Qt::Key_Left: along = from.left() - r.right(), across = d.y(); break;
        default: return -1;
        }
        // On that side: past the centre, and not merely overlapping it.
        const double ahead = key == Qt::Key_Down ? d.y() : key == Qt::Key_Up ? -d.y() : key == Qt::Key_Right ? d.x() : -d.x();
        if (ahead <= 0.5) continue;
        const double score = std::max(0.0, along) + 2.0 * std::abs(across);
        // The strict comparison keeps the earlier candidate on a tie.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

} // namespace arrow_focus
