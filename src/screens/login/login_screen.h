#pragma once
// The sign-in view (stand-in: the message and the phone field; the owner and
// employee sign-in steps come with the sign-in screens).

#include <QWidget>

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // message: shown above the sign-in steps; empty = none.
    explicit LoginScreen(const QString& message, QWidget* parent = nullptr);
    QString message() const { return message_; }

private:
    QString message_;
};
