#pragma once
// The first screen of the owner's introduction: the brand and a short
// loading status, handing over to the slides after 1.6 seconds.

#include <QWidget>

#include <memory>

class QLabel;

class OnbSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReadyMs = 900;
    static constexpr int kNextMs = 1600;

    explicit OnbSplash(QWidget* parent = nullptr);
    ~OnbSplash() override;
    bool ready() const { return ready_; }
    QString statusText() const;

private:
    void becomeReady();
    bool ready_ = false;
    // Cleared when the splash goes: the pending timers then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QLabel* status_ = nullptr;
};
