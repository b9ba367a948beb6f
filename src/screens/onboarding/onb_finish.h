#pragma once
// The end of a tour: the finish screen with the run's figures or its learnt
// chapters and the way to the first sale or home; on the phone the tip that
// points at where the tour can be replayed.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace onb_finish {

// The first sale is offered only to whom the kassa tab is open; the home button is primary without it.
bool firstSaleShown();
// The owner's body or the employee's.
QString bodyKey();

struct Stat {
    QString value;
    QString label;
    bool accent = false;
    bool operator==(const Stat&) const = default;
};
// Chapters done over the run's, steps shown, minutes spent.
QList<Stat> stats();
// "✓ title" for each completed chapter of the run, in chapter order.
QStringList learnt();

// Both close the pages, open their place, then close the finish screen.
void firstSale();
void home();

// The tip's arrow only in a window at most 452 wide.
bool tipArrow(int windowWidth);

} // namespace onb_finish
