#pragma once
// The employee step of the sign-in (stand-in: the shop phone, the PIN and the
// enter button; the full step comes with the employee sign-in).

#include <QWidget>

#include <functional>

class EmployeeLogin_ : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeLogin_(std::function<void()> onBack, QWidget* parent = nullptr);

private:
    std::function<void()> onBack_;
};
