#pragma once
// The sign-in view: the owner signs in with a phone number and a six-digit
// code from the service's Telegram bot; an employee hands over to the
// employee step; a verified phone without a shop goes through the setup while
// its token is held aside.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <optional>

class AuthFrame;
class CodeStep_;
class DsButton;
class PhoneField;
class QVBoxLayout;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    enum class Step_ { phone, code, employee, setup };

    // message: the session-expiry text shown under the phone and code steps; empty = none.
    explicit LoginScreen(const QString& message, QWidget* parent = nullptr);
    ~LoginScreen() override;
    QString message() const { return message_; }

    Step_ step() const { return step_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    int codeRound() const { return codeRound_; }
    QString deepLink() const { return deepLink_; }
    bool viaTelegram() const { return viaTelegram_; }
    QString phoneText() const { return phoneText_; }
    bool hasPendingToken() const;
    AuthFrame* frame() const;
    CodeStep_* codeStep() const;

    QCoro::Task<void> sendOtp_();
    QCoro::Task<void> verify_(QString code);
    QCoro::Task<void> setupDone_(Json shop);
    void setupLogout_();

private:
    void usePending_(const QString& token);
    void dropPending_();
    void setStep_(Step_ s);
    // A language picked in the frame: the shown step is built again in it, keeping its state.
    void relabel_(const QString& code);
    void showStep_();
    QWidget* phoneStep_(bool wide);
    QWidget* content_(bool wide);
    // The request button: its spinner, label and whether the typed phone can be sent.
    void refreshRequest_();
    // The request button and the code step's parameters, after busy or the answer changed.
    void refreshControls_();
    // The banners are built again only when the error really changes.
    void setError_(const QString& text);
    void refreshBanners_();

    QString message_;
    Step_ step_ = Step_::phone;
    QString phoneText_;
    QString deepLink_;
    bool viaTelegram_ = false;
    QString error_;
    bool busy_ = false;
    int codeRound_ = 0;
    std::optional<Json> pendingShop_;
    bool ownsPending_ = false;  // the session's pending token came from this screen

    QVBoxLayout* lay_ = nullptr;
    QPointer<QWidget> shown_;
    QPointer<AuthFrame> frame_;
    QPointer<CodeStep_> codeStep_;
    int codeStepRound_ = -1;
    bool relabelCode_ = false;  // the code step is built again in the new language
    QPointer<DsButton> request_;
    QPointer<PhoneField> phone_;
    QPointer<QWidget> banners_;
};

namespace login_screen {
// The referral code to send ("VELKOR" and its digits), or none.
std::optional<QString> takeRef_();
// Stores the referral code at hand under "ref_code" in its normal form.
void rememberRef_();
} // namespace login_screen
