#pragma once
#include <QWidget>
class OnbShopType : public QWidget {
    Q_OBJECT
public:
    explicit OnbShopType(QWidget* parent = nullptr);
};
