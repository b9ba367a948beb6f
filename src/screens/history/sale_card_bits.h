#pragma once
// Small views the sale card and the receipt preview share: the return tile,
// a line with a divider above it, and the thumbnail's hop.

#include "core/models/sales.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

namespace sale_card {
// Prints the sale's receipt; a failure is told as a notice, never passed on.
QCoro::Task<void> printSale(SaleDetail detail);
// The thumbnail's hop (5 s): still, then 4 px up and back.
const KfSpec& aHop();
// The hop's start delay of a line: 180 ms for the second, 360 for the third, else 0.
int hopDelayMs(int index);
} // namespace sale_card

// A tile in the bad tone (soft fill, strong icon and text) that starts a return.
class ReturnTile : public DsTappable {
    Q_OBJECT
public:
    ReturnTile(const QString& label, int height, DsTap tap, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    int height_;
};

// A row that draws a line along its top edge when asked.
class DividedRow : public QWidget {
    Q_OBJECT
public:
    explicit DividedRow(bool divider, QWidget* parent = nullptr) : QWidget(parent), divider_(divider) {}
    bool divider() const { return divider_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool divider_;
};
