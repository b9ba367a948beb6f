#pragma once
// The full-screen point-of-sale desk (stand-in: the desk itself comes with
// the POS mode).

#include <QWidget>

class PosShell : public QWidget {
    Q_OBJECT
public:
    explicit PosShell(QWidget* parent = nullptr);
};
