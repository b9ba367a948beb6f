#pragma once
// The new-shop setup (stand-in: the owner's name and the shop's name, saved
// with PATCH /me; the full setup comes with its own screen).

#include "core/json.h"

#include <QWidget>

#include <functional>

class SetupView : public QWidget {
    Q_OBJECT
public:
    // shop: the verify answer's shop; onDone gets the shop that PATCH /me answered.
    SetupView(Json shop, std::function<void(const Json&)> onDone, std::function<void()> onBack,
              QWidget* parent = nullptr);
    const Json& shop() const { return shop_; }

private:
    Json shop_;
    std::function<void(const Json&)> onDone_;
    std::function<void()> onBack_;
};
