#pragma once
// The cart store's change counter and its clear (stand-in: the carts
// themselves come with the cash desk).

#include <QObject>

class Carts : public QObject {
    Q_OBJECT
public:
    static Carts& instance();
    // Raised on every save and clear of the store.
    static int changed();
    static void raiseChanged();
    // Removes the store's preference "velkor.carts.v1" and raises the counter.
    static void clear();
    static void reset();

signals:
    void changedTo(int value);

private:
    int changed_ = 0;
};
