#pragma once
// The layer that lays the onboarding over the whole app (stand-in: it holds
// the navigator and resets the onboarding when the token goes or the shop
// changes; the phases' views come with the onboarding screens).

#include <QWidget>

#include <cstdint>
#include <optional>

class OnbLayer : public QWidget {
    Q_OBJECT
public:
    explicit OnbLayer(QWidget* child, QWidget* parent = nullptr);

private:
    std::optional<int64_t> shopId_;
};
