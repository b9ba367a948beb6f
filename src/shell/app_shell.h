#pragma once
// The main window after sign-in (stand-in: the offline bar, the shop's name
// and sign-out; the desk and phone layouts come with the app shell).

#include <QWidget>

class QLabel;

class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(QWidget* parent = nullptr);

private:
    void refresh();
    QLabel* title_;
};
