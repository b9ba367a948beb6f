#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int gap, int lineGap)
    : QLayout(parent), gap_(gap), lineGap_(lineGap < 0 ? gap : lineGap) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* i = takeAt(0)) delete i;
}

void FlowLayout::addItem(QLayoutItem* item) { items_ << item; }

QLayoutItem* FlowLayout::takeAt(int i) { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }

int FlowLayout::heightForWidth(int w) const {
    const QMargins m = contentsMargins();
    return place(QRect(0, 0, w - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    place(r.marginsRemoved(contentsMargins()), true);
}

QSize FlowLayout::sizeHint() const {
    // One line when there is room for it.
    int w = 0, h = 0;
    for (QLayoutItem* i : items_) {
        if (i->isEmpty()) continue;
        const QSize s = i->sizeHint();
        w += (w ? gap_ : 0) + s.width();
        h = qMax(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* i : items_)
        if (!i->isEmpty()) s = s.expandedTo(i->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::place(const QRect& r, bool apply) const {
    // Lines first, then each item centred in its line's height.
    struct Placed {
        QLayoutItem* item;
        QRect box;
    };
    QList<QList<Placed>> lines(1);
    int x = r.x();
    for (QLayoutItem* i : items_) {
        if (i->isEmpty()) continue;
        const QSize h = i->sizeHint();
        if (x > r.x() && x + h.width() > r.right() + 1) {
            x = r.x();
            lines.append(QList<Placed>());
        }
        const int w = qMin(h.width(), qMax(0, r.width()));
        lines.last().append(Placed{i, QRect(x, 0, w, h.height())});
        x += w + gap_;
    }
    int y = r.y();
    bool first = true;
    for (const auto& line : lines) {
        if (line.isEmpty()) continue;
        int height = 0;
        for (const Placed& p : line) height = qMax(height, p.box.height());
        if (!first) y += lineGap_;
        first = false;
        if (apply)
            for (const Placed& p : line)
                p.item->setGeometry(p.box.translated(0, y + (height - p.box.height()) / 2));
        y += height;
    }
    return y - r.y();
}
