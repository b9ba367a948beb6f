#pragma once
// The first screen of the owner's introduction: the brand, a short loading
// status and the country, handing over to the slides after 1.6 seconds.
// Nothing is fetched: the status follows its own 900 ms timer.

#include <QWidget>

#include <memory>

namespace decor { class OneShot; }

class QLabel;

// The status track: a bar at 72 % until ready, then at 100 %.
class OnbSplashTrack : public QWidget {
    Q_OBJECT
public:
    explicit OnbSplashTrack(QWidget* parent = nullptr);
    // The fraction the bar heads to, and the one it shows now.
    double target() const { return target_; }
    double shown() const { return shown_; }
    // Animated over 600 ms unless `animate` is off (a picture of the end state).
    void setReady(bool ready, bool animate = true);
    QSize sizeHint() const override { return {220, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double target_ = 0.72, from_ = 0.72, shown_ = 0.72;
    decor::OneShot* run_ = nullptr;
};

class OnbSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReadyMs = 900;
    static constexpr int kNextMs = 1600;

    explicit OnbSplash(QWidget* parent = nullptr);
    ~OnbSplash() override;
    bool ready() const { return ready_; }
    QString statusText() const;
    OnbSplashTrack* track() const { return track_; }

    // The 900 ms mark: the status and its bar switch to ready.
    void becomeReady(bool animate = true);

private:
    bool ready_ = false;
    // Cleared when the splash goes: its pending timers then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QLabel* status_ = nullptr;
    OnbSplashTrack* track_ = nullptr;
};
