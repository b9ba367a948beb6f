#pragma once
#include <QWidget>
class OnbSlides : public QWidget {
    Q_OBJECT
public:
    explicit OnbSlides(QWidget* parent = nullptr);
};
