#pragma once
// The code step of the owner's sign-in: to whom the code went, the six code
// boxes, the clipboard watch with its paste button, the resend countdown, the
// Telegram link and the enter button. It makes no request of its own: the
// sign-in screen gives it the verify, resend and back actions.

#include <QPointer>
#include <QWidget>

#include <functional>

class DsButton;
class OtpBoxes;
class RunsText;
class TextLink;
class QTimer;

class CodeStep_ : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString phone;  // the nine national digits
        QString deepLink;
        bool viaTelegram = false;
        bool busy = false;
        std::function<void(const QString&)> onVerify;
        std::function<void()> onResend;
        std::function<void()> onBack;
    };
    static constexpr int kSeconds = 60;

    explicit CodeStep_(Params p, QWidget* parent = nullptr);
    // The same step built again in the language now set: the typed digits,
    // the countdown and what was opened or verified carry over, and nothing is sent.
    CodeStep_(Params p, const CodeStep_& from, QWidget* parent = nullptr);
    ~CodeStep_() override;

    // The sign-in screen's state changed: same step, new parameters.
    void setParams(const QString& deepLink, bool viaTelegram, bool busy);

    // The code inside a text: the first run of exactly six digits.
    static QString extract_(const QString& text);
    void checkClipboard_();
    void paste_(const QString& code);
    void change_(const QString& text);
    // Applies the whole seconds the clock has moved since the last tick.
    void pump();
    void didChangeAppLifecycleState(Qt::ApplicationState s);

    int secondsLeft() const { return secondsLeft_; }
    QString clipCode() const { return clipCode_; }
    bool openedTelegram() const { return openedTelegram_; }
    OtpBoxes* boxes() const { return boxes_; }
    QString infoText() const;
    // "m:ss" of the seconds left.
    static QString countdownText(int seconds);

private:
    void tick_();
    void refresh_();
    void resend_();
    void openTelegram_();
    Params p_;
    int secondsLeft_ = kSeconds;
    bool openedTelegram_ = false;
    QString clipCode_;
    QString code_;
    QString verified_;  // the complete code typed last, already handed to onVerify
    bool carrying_ = false;  // the digits of a step built again are being put back
    int64_t lastTickMs_ = 0;
    QTimer* ticker_ = nullptr;
    QMetaObject::Connection lifecycle_;

    RunsText* info_ = nullptr;
    OtpBoxes* boxes_ = nullptr;
    DsButton* paste_btn_ = nullptr;
    QWidget* counting_ = nullptr;
    RunsText* countText_ = nullptr;
    class ResendRing* ring_ = nullptr;
    QWidget* resendRow_ = nullptr;
    QWidget* ready_ = nullptr;
    TextLink* resend_btn_ = nullptr;
    DsButton* telegram_ = nullptr;
    DsButton* enter_ = nullptr;
};

namespace login_screen {
// "+998 90 123 45 67" -> "+998 90 *** 45 67"; fewer than five parts stay as they are.
QString maskPhone_(const QString& text);
// Opens an address in the external application; every failure is ignored.
void launch_(const QString& url);
// The deep link of a code request when it is safe to open (an https address on
// the Telegram host or a "tg:" address); empty otherwise.
QString safeDeepLink_(const QString& link);
} // namespace login_screen
