#pragma once
// The phone layout's menu tab (stand-in: the destinations of the navigation
// table the user may open, each through the shell; the grid, the section
// search and the sign-out come with the menu).

#include <QWidget>

class MenuScreen : public QWidget {
    Q_OBJECT
public:
    explicit MenuScreen(QWidget* parent = nullptr);
};
