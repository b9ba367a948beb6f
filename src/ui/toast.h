#pragma once
// Short floating notices at the bottom of the window, one at a time, raised
// from anywhere without a view context; and the two global keys of the root
// frame (its messenger and its navigator).

#include "ui/glyph.h"
#include "ui/navigator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;
class QHBoxLayout;
struct AppTokens;

// A key through which code without a view context reaches one widget of the
// root frame; empty until the root frame attaches it, and again once it is gone.
template <class T>
class GlobalKey {
public:
    T* currentState() const { return state_.data(); }
    virtual void attach(T* state) { state_ = state; }
    void detach() { state_.clear(); }
    virtual ~GlobalKey() = default;

private:
    QPointer<T> state_;
};

// The root navigator's key; attaching it also lets a flip of the darkness
// close every page above the first.
class NavigatorKey : public GlobalKey<Navigator> {
public:
    void attach(Navigator* nav) override;
};

// One notice as shown.
class ToastNotice : public QWidget {
    Q_OBJECT
public:
    ToastNotice(const QString& title, const QString& subtitle, const QString& tone, const GlyphIcon& icon,
                bool sticky, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QString tone() const { return tone_; }
    GlyphIcon icon() const { return icon_; }
    bool sticky() const { return sticky_; }
    int64_t durationMs() const;
    bool dark() const { return dark_; }
    QColor background() const;
    QColor border() const;
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }  // null when one line only
    QAbstractButton* closeButton() const { return closeButton_; }  // null unless sticky
    QHBoxLayout* row() const { return row_; }
    // The notice's box inside the widget (the rest is room for its shadow).
    static QMargins shadowMargins() { return {8, 4, 8, 14}; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_, subtitle_, tone_;
    GlyphIcon icon_;
    bool sticky_;
    bool dark_;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

// The root messenger: shows notices over a host widget one at a time, in the
// order given; a dismissed notice leaves with a short fade before the next.
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QWidget* host);
    ~Messenger() override;
    QWidget* host() const { return host_; }

    // Queues the notice (taking it over); it shows once the ones before it have gone.
    void showNotice(ToastNotice* notice);
    // Dismisses the notice on screen (with its exit fade).
    void hideCurrent();
    // Drops the notices that wait and have not shown yet.
    void clearQueue();
    ToastNotice* current() const { return current_; }
    int queued() const { return int(queue_.size()); }
    // Marks a view the notices keep off (a sheet, a panel with buttons, the
    // desk's side panel): a notice goes beside or above every marked view shown.
    static void keepClear(QWidget* w);
    // Places the current notice again (a marked view came, went or moved).
    void replaceCurrent();
    // Closes the current notice when its time has run out (on clock_ time);
    // the timer calls it, tests call it after moving the clock.
    void checkExpiry();
    // clock_::monotonicMs() at which the current notice closes.
    int64_t deadlineMs() const { return deadline_; }

signals:
    void currentChanged(ToastNotice* notice);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void next();
    void place(ToastNotice* n, double slide = 0);
    // Where a notice of that height-for-width rests, clear of the marked views.
    QRect restingRect(ToastNotice* n) const;
    void armTimer();

    QPointer<QWidget> host_;
    QPointer<ToastNotice> current_;
    QPointer<ToastNotice> leaving_;
    std::deque<QPointer<ToastNotice>> queue_;
    int64_t deadline_ = 0;
    QTimer timer_;
};

enum class Haptic { Selection, LightImpact, MediumImpact, HeavyImpact };

class Toast {
public:
    static constexpr int64_t kDurationMs = 2600;
    static constexpr int64_t kStickyMs = 86'400'000;  // 24 hours

    static void info(const QString& title, const QString& subtitle = {});
    static void success(const QString& title, const QString& subtitle = {});
    static void error(const QString& title, const QString& subtitle = {});
    // Sticky: stays until closed or replaced.
    static void fail(const QString& title, const QString& subtitle = {});

    // The platform's haptic feedback; none on the desktop (tests record here).
    static inline std::function<void(Haptic)> haptic;

private:
    static void show_(const QString& title, const QString& subtitle, const QString& tone, const GlyphIcon& icon,
                      bool sticky = false);
};

namespace toast {

GlobalKey<Messenger>& messengerKey();
NavigatorKey& navigatorKey();

// A read that failed: "loadFailed" over the API error's text; a non-API
// error's own text is never shown.
void loadFailed(const std::exception& e);
void loadFailed(std::exception_ptr e);
// A write or action that failed: always a sticky failure notice.
void actionFailed(const std::exception& e, const std::optional<QString>& title = std::nullopt);
void actionFailed(std::exception_ptr e, const std::optional<QString>& title = std::nullopt);

// Both keys emptied and the haptic hook removed (tests).
void reset();

} // namespace toast
