#pragma once
// The terms views: the acceptance view (the owner's gate and the terms step of
// the new-shop setup) and the employee's wait screen while the owner has not
// accepted a blocking version. None shows the terms text: five fixed points
// and the two documents on the service's site.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DsButton;
class QTimer;
class QVBoxLayout;
class TextLink;

namespace terms_gate {
// Ends the session from a terms view: the postponed version and the navigation state go with it.
void termsLogout();
// Opens a document in the system browser; every failure is ignored.
void open_(const QString& url);
// The two document addresses in the current language.
QString ofertaUrl();
QString privacyUrl();
} // namespace terms_gate

class TermsView : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString version;
        std::optional<QString> effectiveAt;
        std::function<void()> onLater;  // empty: no later button
        std::function<QCoro::Task<void>()> onAccepted;
        std::function<void()> onLogout;
        // The shop has never accepted any terms (a new shop's setup): nothing was "updated".
        bool first = false;
    };
    explicit TermsView(Params p, QWidget* parent = nullptr);

    QCoro::Task<void> accept_();
    void setAgreed(bool on);
    // Puts the view in a state as an acceptance would (gallery).
    void preview_(bool busy, const QString& error);
    bool agreed() const { return agreed_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    const Params& params() const { return p_; }
    DsButton* acceptButton() const;
    // Shown only with a later action and a date.
    bool showsEffectiveDate() const;

private:
    void redraw_();
    Params p_;
    bool agreed_ = false;
    bool busy_ = false;
    QString error_;
    QPointer<DsButton> acceptBtn_;
    QPointer<QWidget> agreeRow_;
    QPointer<QVBoxLayout> bannerBox_;
    QPointer<TextLink> later_;
};

// The owner's gate: the acceptance view that signs out through termsLogout.
class TermsGate : public QWidget {
    Q_OBJECT
public:
    TermsGate(const QString& version, std::optional<QString> effectiveAt, std::function<void()> later,
              std::function<QCoro::Task<void>()> accepted, QWidget* parent = nullptr);
    QString version() const;
    bool hasLater() const;
    TermsView* view() const { return view_; }

private:
    TermsView* view_;
};

class TermsOwnerNeeded : public QWidget {
    Q_OBJECT
public:
    explicit TermsOwnerNeeded(std::function<QCoro::Task<void>()> retry, QWidget* parent = nullptr);
    // How long the retry button stays busy after a tap, whatever the request does.
    static constexpr int kRetryBusyMs = 1200;
    void retry_();
    bool busy() const { return busy_; }
    DsButton* retryButton() const { return retryBtn_; }
    QTimer* busyTimer() const { return timer_; }

private:
    void redraw_();
    std::function<QCoro::Task<void>()> retry_fn_;
    bool busy_ = false;
    DsButton* retryBtn_ = nullptr;
    QTimer* timer_ = nullptr;
};
