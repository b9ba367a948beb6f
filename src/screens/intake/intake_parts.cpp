/*
 * Supplies the form's small shared parts: column layouts, refillable hosts and painted boxes.
 * intakeSlot gives each host the zero-gap column that intakeFill later empties and refills, so a
 * widget passed to intakeFill needs a layout of its own. The last signature is kept as a dynamic
 * property on the host.
 */
#include "screens/intake/intake_parts.h"

#include "ui/ds_controls.h"
#include "ui/ds_labels.h"

#include <QPainter>
#include <QVBoxLayout>

QVBoxLayout* intakeColumn(QWidget* w, int spacing) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

QWidget* intakeSlot(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    intakeColumn(w, 0);
    w->hide();
    return w;
}

void intakeFill(QWidget* slot, const QString& sig, const std::function<QWidget*()>& make) {
    if (!slot) return;
    // A new host has no "sig", which reads as an empty string, so "filled" tells it from one
    // already emptied.
    if (slot->property("sig").toString() == sig && slot->property("filled").toBool()) return;
    slot->setProperty("sig", sig);
    slot->setProperty("filled", true);
    ds::clearLayout(slot->layout());
    QWidget* w = sig.isEmpty() ? nullptr : make();
    if (w) {
        slot->layout()->addWidget(w);
        // At once, not when the layout gets round to it: the view is read right after a change.
        w->show();
    }
    slot->setVisible(w != nullptr);
}

void IntakeSoftBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::paintOutlinedBox(p, rect(), fill_, border_, radius_);
}

QWidget* intakeToneBox(const QColor& fill, const char* name) {
    auto* box = new IntakeSoftBox(fill, 16);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}
