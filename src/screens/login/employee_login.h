#pragma once
// The employee step of the sign-in: the shop's phone, the employee's own
// four-digit PIN and the enter button, inside the sign-in frame. The fourth
// digit signs in by itself once the phone is complete.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AuthFrame;
class DsButton;
class OtpBoxes;
class PhoneField;
class EnterGlow_;
class QLabel;
class QVBoxLayout;

#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"

// The ping glow of the enter button, drawn around the button's body (not the
// room kept for its shadow); it pulses only while on and is not drawn while off.
class EnterGlow_ : public decor::DecorBox {
    Q_OBJECT
public:
    explicit EnterGlow_(DsButton* button, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return on_; }
    anim::Loop* loop() const { return loop_; }

private:
    DsButton* button_;
    GlowSpec spec_;
    ShadowPainter painter_;
    bool on_ = false;
    anim::Loop* loop_ = nullptr;
};

class EmployeeLogin_ : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeLogin_(std::function<void()> onBack, QWidget* parent = nullptr);

    // The sign-in request; without a PIN the dots' digits are used.
    QCoro::Task<void> enter_(std::optional<QString> pin = std::nullopt);
    // The nine national digits of the phone field.
    QString phoneText_() const;
    bool ready() const;
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QString pin() const { return pin_; }
    // "n/4".
    QString countText() const;
    // Shows a failure text as a failed sign-in would (gallery).
    void showError_(const QString& text);

    AuthFrame* frame() const;
    PhoneField* phoneField() const;
    OtpBoxes* pinDots() const;
    DsButton* enterButton() const;
    EnterGlow_* enterGlow() const;

private:
    QWidget* build_(bool wide);
    void pinChanged_(const QString& text);
    void redraw_();

    std::function<void()> onBack_;
    QString phone_;
    QString pin_;
    QString error_;
    bool busy_ = false;

    QPointer<AuthFrame> frame_;
    QPointer<PhoneField> phoneField_;
    QPointer<OtpBoxes> dots_;
    QPointer<QLabel> count_;
    QPointer<QVBoxLayout> bannerBox_;
    QPointer<DsButton> enterBtn_;
    QPointer<EnterGlow_> ping_;
};
