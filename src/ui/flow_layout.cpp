/*
 * Wraps items into rows with one routine, place(), that both measures and positions:
 * heightForWidth runs it with apply false, setGeometry with apply true, so the two agree on where
 * rows break.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int gap) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() {
    while (QLayoutItem* i = takeAt(0)) delete i;
}

void FlowLayout::addItem(QLayoutItem* item) { items_ << item; }
int FlowLayout::count() const { return int(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int i) const { return items_.value(i); }
QLayoutItem* FlowLayout::takeAt(int i) { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
int FlowLayout::heightForWidth(int w) const { return place(QRect(0, 0, w, 0), false); }

void FlowLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    place(r, true);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* i : items_) s = s.expandedTo(i->minimumSize());
    return s;
}

int FlowLayout::place(const QRect& r, bool apply) const {
    int x = r.x(), y = r.y(), line = 0;
    for (QLayoutItem* i : items_) {
        if (i->widget() && i->widget()->isHidden()) continue;
        const QSize h = i->sizeHint();
        // right() is x + width - 1, hence the + 1. At width 100 and gap 8, items 40 wide land at 0
        // and 48; a third would end at 136, so it wraps. A row's first item stays put even when
        // too wide.
        if (x > r.x() && x + h.width() > r.right() + 1) {
            x = r.x();
            y += line + gap_;
            line = 0;
        }
        if (apply) i->setGeometry(QRect(QPoint(x, y), h));
        x += h.width() + gap_;
        line = std::max(line, h.height());
    }
    return y + line - r.y();
}
