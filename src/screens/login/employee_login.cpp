/*
 * Signs an employee in with the shop's phone and a four-digit PIN. The typed phone, the PIN, the
 * error text and the busy flag live in the screen object; build_ makes the widgets for the sign-in
 * frame and fills them from those members. Typing updates a member and calls redraw_, which
 * derives the counter, button, glow and banner from them. Both the fourth digit and the enter
 * button lead to enter_, a coroutine that raises the busy flag, waits for the answer, then hands
 * the token to the session or shows the failure and empties the PIN.
 */
#include "screens/login/employee_login.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/login/auth_frame.h"
#include "screens/login/otp_boxes.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/login_brand.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {


// Does nothing while no handler is set, so callers need no check of their own.
void haptic(Haptic h) {
    if (Toast::haptic) Toast::haptic(h);
}

// What the step says about a failed sign-in.
QString employeeError(const ApiError* e, std::exception_ptr any) {
    // An ApiError is matched by its code, or by its message when it has no code; any other
    // exception (e is null) is matched by its error text. What matches nothing below ends in the
    // general "error: text" line.
    QString code;
    if (e) code = e->code ? *e->code : e->message;
    else code = api::errorText(any);
    if (code == QLatin1String("invalid_pin")) return i18n::t(QStringLiteral("employeeWrongPin"));
    if (code == QLatin1String("shop_not_found")) return i18n::t(QStringLiteral("employeeShopNotFound"));
    if (code == QLatin1String("too_many_attempts")) return i18n::t(QStringLiteral("tooManyAttempts"));
    if (code == QLatin1String("pin_conflict")) return i18n::t(QStringLiteral("pin_conflict"));
    if (code == QLatin1String("branch_closed")) return i18n::t(QStringLiteral("branch_closed"));
    // The API client's text already names the blocked shop and the server's reason.
    if (code == QLatin1String("blocked")) return api::errorText(any);
    return i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(any);
}

} // namespace

// The loop only stores the next shadows in painter_ and asks for a repaint; the drawing callback
// reads them from there.
EnterGlow_::EnterGlow_(DsButton* button, QWidget* parent)
    : DecorBox(button, parent), button_(button), spec_(Glows::n9Ping()) {
    painter_.radius = theme::radius::x3l;
    setBehind(spec_.bleed(), [this](QPainter& p, const QSizeF&) {
        if (!on_ || !button_) return;
        // bodyRect is in the button's coordinates, so adding pos() moves it into this box: a body
        // at (4, 4) in a button at (10, 0) is drawn from (14, 4).
        const QRectF body = button_->bodyRect().translated(button_->pos());
        p.save();
        p.translate(body.topLeft());
        painter_.paint(p, body.size());
        p.restore();
    });
    loop_ = new anim::Loop(this, spec_.period, [this](double t) {
        QVector<GlowSpec::Sh> next = spec_.at(t);
        // A frame equal to the last one costs no repaint.
        if (next == painter_.shadows) return;
        painter_.shadows = std::move(next);
        refreshBehind();
    }, false);
}

// redraw_ calls this after each edit, so an unchanged state must return early. The repaint at the
// end makes the glow appear or vanish at once, without waiting for a tick of the loop.
void EnterGlow_::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    loop_->setEnabled(on);
    refreshBehind();
}

EmployeeLogin_::EmployeeLogin_(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), onBack_(std::move(onBack)) {
    setObjectName(QStringLiteral("employeeLogin"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    frame_ = new AuthFrame([this](bool wide) { return build_(wide); });
    lay->addWidget(frame_);
}

QString EmployeeLogin_::phoneText_() const { return format::phoneDigits(phone_); }

bool EmployeeLogin_::ready() const { return format::isPhoneComplete(phoneText_()) && pin_.size() >= 4; }

QString EmployeeLogin_::countText() const { return QStringLiteral("%1/4").arg(pin_.size()); }

// Fills new widgets from phone_ and pin_, so building the content again keeps what was typed. The
// width flag is ignored: the step looks the same in both layouts.
QWidget* EmployeeLogin_::build_(bool) {
    const AppTokens& t = tk(this);
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("employeeStep"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::lg);

    DsHeader::Params hp;
    hp.title = i18n::t(QStringLiteral("employeeLoginTitle"));
    hp.back = true;
    hp.onBack = [this] { if (onBack_) onBack_(); };
    auto* header = new DsHeader(hp);
    header->setObjectName(QStringLiteral("employeeHeader"));
    v->addWidget(header);

    auto* hint = login_brand::label(i18n::t(QStringLiteral("employeeLoginHint")), DsType::text(14, {.height = 1.4}),
                                    t.muted, true);
    hint->setObjectName(QStringLiteral("employeeHint"));
    v->addWidget(hint);

    PhoneFieldParams pp;
    pp.label = i18n::t(QStringLiteral("employeeShopPhone"));
    pp.autofocus = true;
    auto* phone = new PhoneField(pp);
    phone->setObjectName(QStringLiteral("employeePhone"));
    // Set before textChanged is connected, so restoring the text does not run redraw_ while the
    // rest of the step is still unbuilt.
    phone->setText(phone_);
    phoneField_ = phone;
    // Any change counts, also one that a paste or the formatter makes.
    connect(phone->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        phone_ = text;
        redraw_();
    });
    connect(phone, &FieldBase::submitted, this, [this](const QString&) {
        if (dots_) dots_->field()->setFocus();
    });
    v->addWidget(phone);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    const DsTextStyle small = DsType::text(13, {.weight = 600});
    row->addWidget(login_brand::label(i18n::t(QStringLiteral("pinCode")), small, t.muted));
    row->addStretch(1);
    auto* count = login_brand::label(countText(), small, t.muted);
    count->setObjectName(QStringLiteral("employeePinCount"));
    count_ = count;
    row->addWidget(count);
    v->addLayout(row);

    OtpBoxes::Params op;
    op.length = 4;
    op.dots = true;
    op.onChanged = [this](const QString& s) { pinChanged_(s); };
    auto* dots = new OtpBoxes(op);
    dots->setObjectName(QStringLiteral("employeePin"));
    {
        // The field's signals are held while the PIN is put back: a restored fourth digit reported
        // as typing would reach pinChanged_ and send a request.
        const QSignalBlocker b(dots->field());
        dots->field()->setText(pin_);
    }
    dots_ = dots;
    v->addWidget(dots);

    auto* banners = new QWidget;
    banners->setObjectName(QStringLiteral("employeeBanners"));
    auto* bl = new QVBoxLayout(banners);
    bl->setContentsMargins(0, 0, 0, 0);
    bannerBox_ = bl;
    v->addWidget(banners);

    auto* enter = new DsButton(i18n::t(QStringLiteral("loginEnter")));
    enter->setObjectName(QStringLiteral("employeeEnter"));
    enter->setExpand(true);
    enter->setButtonHeight(56);
    enterBtn_ = enter;
    auto* ping = new EnterGlow_(enter);
    ping->setObjectName(QStringLiteral("employeeEnterGlow"));
    ping_ = ping;
    v->addWidget(ping);

    auto* owner = new TextLink(i18n::t(QStringLiteral("ownerLoginLink")), 15, 700, t.accentStrong,
                               [this] { if (onBack_) onBack_(); }, QStringLiteral("house"));
    owner->setObjectName(QStringLiteral("employeeOwnerLink"));
    v->addWidget(owner);
    v->addWidget(new SecureLine_);

    // The button was made without a tap and the banner box is empty; this first pass brings them
    // in line with the members.
    redraw_();
    return col;
}

void EmployeeLogin_::showError_(const QString& text) {
    error_ = text;
    redraw_();
}

void EmployeeLogin_::pinChanged_(const QString& text) {
    pin_ = format::digits(text);
    redraw_();
    // A PIN typed before the phone is complete waits for the enter button.
    if (pin_.size() == 4 && format::isPhoneComplete(phoneText_()))
        async::detach(enter_(pin_), QStringLiteral("employee sign-in"));
}

// Safe to call at any moment of the build, as each widget pointer is tested first. An empty DsTap
// takes the action away while the input is incomplete or a request runs.
void EmployeeLogin_::redraw_() {
    if (count_) count_->setText(countText());
    const bool enabled = ready() && !busy_;
    if (enterBtn_) {
        enterBtn_->setLoading(busy_);
        enterBtn_->setOnTap(enabled ? DsTap([this] { async::detach(enter_(), QStringLiteral("employee sign-in")); })
                                 : DsTap{});
    }
    if (ping_) ping_->setOn(enabled);
    if (bannerBox_)
        ds::setBanners(bannerBox_, {error_.isEmpty() ? nullptr
                                                     : new Blink(ds::errorBanner(error_, QStringLiteral("employeeError")),
                                                                 std::chrono::milliseconds(1600), 0.4)});
}

// The PIN and phone are copied into the coroutine, so edits made during the request do not change
// what is sent.
QCoro::Task<void> EmployeeLogin_::enter_(std::optional<QString> given) {
    const QString pin = given.value_or(pin_);
    if (!format::isPhoneComplete(phoneText_()) || pin.size() < 4 || busy_) co_return;
    // Set before the first wait, so a second call made meanwhile returns at the check above.
    busy_ = true;
    error_.clear();
    redraw_();
    // The widget may be destroyed during a wait; members are touched afterwards only if this
    // pointer still holds.
    QPointer<EmployeeLogin_> self(this);
    const QString phone = format::phoneE164(phoneText_());
    QString failure;
    try {
        auto request = Api::employeeLogin(phone, pin);
        const Json answer = co_await std::move(request);
        const QString token = json::asStr(answer.value("token", Json())).value_or(QString());
        // Caught just below, so an answer without a token ends like a refused sign-in.
        if (token.isEmpty()) throw ApiError(i18n::t(QStringLiteral("error")));
        haptic(Haptic::LightImpact);
        const std::optional<Json> shop = json::asMapOrNull(answer.value("shop", Json()));
        // Runs even if the widget is gone by now: the session needs only the token and the shop.
        auto signIn = Session::loginSuccess(token, shop);
        co_await std::move(signIn);
        if (self) {
            busy_ = false;
            redraw_();
        }
        co_return;
    } catch (const ApiError& e) {
        failure = employeeError(&e, std::current_exception());
    } catch (...) {
        failure = employeeError(nullptr, std::current_exception());
    }
    haptic(Haptic::HeavyImpact);
    if (!self) co_return;
    error_ = failure;
    // Lowered before the dots are emptied, so a redraw caused by that already shows the final
    // state. An empty text cannot start another sign-in, since pinChanged_ needs four digits.
    busy_ = false;
    // The dots keep their focus so the PIN can be typed again at once.
    if (dots_) dots_->setText(QString());
    pin_.clear();
    redraw_();
}

AuthFrame* EmployeeLogin_::frame() const { return frame_; }
PhoneField* EmployeeLogin_::phoneField() const { return phoneField_; }
OtpBoxes* EmployeeLogin_::pinDots() const { return dots_; }
DsButton* EmployeeLogin_::enterButton() const { return enterBtn_; }
EnterGlow_* EmployeeLogin_::enterGlow() const { return ping_; }
