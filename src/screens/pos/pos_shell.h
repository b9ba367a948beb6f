#pragma once
// The full-screen point-of-sale desk (stand-in: the desk itself comes with
// the POS mode). It owns the desk's one controller for as long as it is open.

#include <QWidget>

class PosController;

class PosShell : public QWidget {
    Q_OBJECT
public:
    explicit PosShell(QWidget* parent = nullptr);
    ~PosShell() override;
    PosController* controller() const { return controller_; }

private:
    PosController* controller_ = nullptr;
};
