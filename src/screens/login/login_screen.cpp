/*
 * Runs the owner's sign-in as a small state machine: phone, code, then shop setup when the shop
 * has no owner name yet, with the employee sign-in as a side step. The phone and code steps share
 * one frame, whose content is rebuilt by content_ from members such as the typed phone, the error
 * and the busy flag; the other steps replace the whole widget. sendOtp_ leads from phone to code,
 * and verify_ either opens the session or keeps the token as pending until setup is done. One busy
 * flag covers both requests, so they cannot overlap.
 */
#include "screens/login/login_screen.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/partner_attribution.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/login/auth_frame.h"
#include "screens/login/code_step.h"
#include "screens/login/employee_login.h"
#include "ui/login_brand.h"
#include "screens/login/setup_view.h"
#include "ui/appearance.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/login_settings.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace login_screen {

// Reads the stored value and leaves it in the store, so it can be called again: once at the start
// through rememberRef_ and once more in verify_. Any exception counts as having none.
std::optional<QString> takeRef_() {
    try {
        // A desktop build starts from a file address, which carries no query: the store is the only source.
        const QString text = Store::get(QStringLiteral("ref_code")).value_or(QString());
        // Most starts have none: the expression is not compiled for them.
        if (text.trimmed().isEmpty()) return std::nullopt;
        // Takes one to nine digits after either prefix, in any letter case. "ref42" yields the
        // upper-case prefix followed by 42, while "ref" with ten digits or with trailing letters
        // yields nothing.
        static const QRegularExpression re(QStringLiteral("^(?:ref|VELKOR)(\\d{1,9})$"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(text.trimmed());
        if (!m.hasMatch()) return std::nullopt;
        return QStringLiteral("VELKOR") + m.captured(1);
    } catch (...) {
        return std::nullopt;
    }
}

// Writes the normalised form back. That form matches the same expression, so repeating this
// changes nothing; a stored value that does not match is left as it was.
void rememberRef_() {
    try {
        if (const auto ref = takeRef_()) Store::set(QStringLiteral("ref_code"), *ref);
    } catch (...) {
    }
}

} // namespace login_screen

namespace {

using login_brand::label;

// Two equal rounded segments, 4 px high: accent and line.
class StepBar : public QWidget {
public:
    StepBar() { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The two segments share what the gap leaves: at a width of 206 each is 100 wide, and the
        // second starts at 106.
        const double gap = 6, w = (width() - gap) / 2;
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(0, 0, w, 4), 2, 2);
        p.setBrush(t.line);
        p.drawRoundedRect(QRectF(w + gap, 0, w, 4), 2, 2);
    }
};

// A hairline with a word in its middle.
QWidget* dividerRow(const QString& word) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
    h->setSpacing(theme::space::md);
    const AppTokens& t = tk(row);
    auto line = [&t] {
        auto* l = new QFrame;
        l->setFixedHeight(1);
        // Without this the palette's window colour would not be painted and the line would stay
        // invisible.
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, t.line);
        l->setPalette(p);
        return l;
    };
    h->addWidget(line(), 1);
    h->addWidget(label(word, DsType::text(13), t.muted));
    h->addWidget(line(), 1);
    return row;
}


// Only a code carried by an ApiError picks a special text; an error without one, or another
// exception, gets the general "error: text" line.
QString verifyError(const ApiError* e, std::exception_ptr any) {
    const QString code = e && e->code ? *e->code : QString();
    if (code == QLatin1String("invalid_code"))
        return i18n::t(QStringLiteral("loginWrongCode")) + QStringLiteral(". ") +
               i18n::tx(QStringLiteral("Telegramdagi eng oxirgi kodni kiriting."), QStringLiteral("Введите последний код из Telegram."));
    if (code == QLatin1String("code_expired")) return i18n::t(QStringLiteral("codeExpired"));
    if (code == QLatin1String("too_many_attempts")) return i18n::t(QStringLiteral("tooManyAttempts"));
    return i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(any);
}

} // namespace

// The stored ref_code is normalised before the first step is shown. The given message is kept in a
// member, so it returns as a banner each time the framed content is built.
LoginScreen::LoginScreen(const QString& message, QWidget* parent) : QWidget(parent), message_(message) {
    setObjectName(QStringLiteral("loginScreen"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    login_screen::rememberRef_();
    showStep_();
}

AuthFrame* LoginScreen::frame() const { return frame_; }
CodeStep_* LoginScreen::codeStep() const {
    if (frame_) frame_->content();  // the form of a frame not laid out yet is built now
    return codeStep_;
}

LoginScreen::~LoginScreen() {
    // Once the screen is gone every request carries the session's token again.
    dropPending_();
}

// step_ is written first because content_ and showStep_ read it to choose what to build. Between
// phone and code the frame stays and only its content changes; going to or from the employee or
// setup step swaps the whole widget.
void LoginScreen::setStep_(Step_ s) {
    const Step_ before = step_;
    step_ = s;
    const bool framed = s == Step_::phone || s == Step_::code;
    const bool wasFramed = before == Step_::phone || before == Step_::code;
    // A framed step builds its content, which refreshes itself.
    if (framed && wasFramed && frame_) frame_->rebuild();
    else showStep_();
}

void LoginScreen::showStep_() {
    if (shown_) {
        shown_->hide();
        lay_->removeWidget(shown_);
        // Deleted later, not at once: the call can come from a callback owned by this very widget,
        // such as the employee step's back link. Hiding it and taking it out of the layout keeps
        // it from sharing the space with its successor until then.
        shown_->deleteLater();
    }
    QWidget* w = nullptr;
    switch (step_) {
    case Step_::setup:
        // Needs pendingShop_ to be set before the step changes; without it the view gets an empty
        // object.
        w = new SetupView(pendingShop_.value_or(Json::object()),
                          [this](Json shop) { return setupDone_(std::move(shop)); }, [this] { setupLogout_(); });
        break;
    case Step_::employee: w = new EmployeeLogin_([this] { setStep_(Step_::phone); }); break;
    case Step_::phone:
    case Step_::code: {
        // The first screen of a start: built once, for the width the window gives it.
        auto* frame = new AuthFrame([this](bool wide) { return content_(wide); }, AuthFrame::FirstBuild::AtLayout);
        frame->setLanguageHandler([this](const QString& code) { relabel_(code); });
        frame_ = frame;
        w = frame;
        break;
    }
    }
    lay_->addWidget(w);
    shown_ = w;
    w->show();
}

void LoginScreen::relabel_(const QString& code) {
    // In place rather than through the session: the root would build a new
    // screen and lose the step, the typed code and the pending token.
    I18n::setLang(code);
    // Raised only around the rebuild, and only if a code step exists. It tells content_ to make
    // that step anew in the new language, where a plain rebuild would reuse it.
    relabelCode_ = codeStep_ != nullptr;
    if (frame_) frame_->rebuild();
    relabelCode_ = false;
}

// Builds the column for the current step with the banners under it. The frame may ask for it again
// at any time, so nothing the user typed may live only in these widgets; the code step, which does
// hold such state, is moved over instead.
QWidget* LoginScreen::content_(bool wide) {
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("loginContent"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::lg);
    if (step_ == Step_::code) {
        // A new code step is made when there is none, when a new round of code entry has begun, or
        // when the language changed. In other rebuilds the existing one is kept, with its digits
        // and countdown.
        if (!codeStep_ || codeStepRound_ != codeRound_ || relabelCode_) {
            // Set only for a language change within the same round; the new step then copies its
            // state from the old one, which must stay alive until that constructor returns. In the
            // other cases the old step is dropped at once.
            QPointer<CodeStep_> old = codeStepRound_ == codeRound_ && relabelCode_ ? codeStep_ : QPointer<CodeStep_>();
            if (!old) delete codeStep_.data();
            CodeStep_::Params p;
            p.phone = format::phoneDigits(phoneText_);
            p.deepLink = deepLink_;
            p.viaTelegram = viaTelegram_;
            p.busy = busy_;
            p.onVerify = [this](const QString& code) { async::detach(verify_(code), QStringLiteral("verify")); };
            p.onResend = [this] { async::detach(sendOtp_(), QStringLiteral("resend")); };
            p.onBack = [this] {
                // Cleared before the step changes, because content_ builds the banners from
                // error_.
                error_.clear();
                setStep_(Step_::phone);
            };
            if (old) {
                codeStep_ = new CodeStep_(p, *old);
                old->hide();
                old->deleteLater();
            } else {
                codeStep_ = new CodeStep_(p);
            }
            codeStep_->setProperty("viewKey", QStringLiteral("code-%1").arg(codeRound_));
            codeStepRound_ = codeRound_;
        }
        // A parent deletes its children, so the step has to leave its former column before that
        // column goes away.
        codeStep_->setParent(col);
        v->addWidget(codeStep_);
        // setParent hides a widget, so a reused step must be shown again explicitly.
        codeStep_->show();
    } else {
        // The back action runs inside the code step itself, hence the delayed deletion. Clearing
        // the pointer makes the next code request start with a fresh step.
        if (codeStep_) codeStep_->deleteLater();
        codeStep_ = nullptr;
        v->addWidget(phoneStep_(wide));
    }
    auto* banners = new QWidget;
    banners->setObjectName(QStringLiteral("loginBanners"));
    auto* bl = new QVBoxLayout(banners);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(theme::space::md);
    banners_ = banners;
    v->addWidget(banners);
    // Comes after the widgets exist: the request button is created without a tap and gets one
    // here, if the phone is complete and no request runs.
    refreshControls_();
    refreshBanners_();
    return col;
}

// The narrow layout carries the theme toggle, brand and site link itself and shows the employee
// entry as a text link; the wide one has a heading, a step bar and an outlined button inside the
// card instead.
QWidget* LoginScreen::phoneStep_(bool wide) {
    const AppTokens& t = tk(this);
    auto* step = new QWidget;
    step->setObjectName(QStringLiteral("phoneStep"));
    auto* v = new QVBoxLayout(step);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::xl);
    if (!wide) {
        auto* top = new QHBoxLayout;
        top->addStretch(1);
        auto* toggle = new ThemeToggleButton;
        toggle->setObjectName(QStringLiteral("loginThemeToggle"));
        top->addWidget(toggle);
        v->addLayout(top);
        v->addWidget(new LoginBrand(false));
    }

    auto* form = new QWidget;
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(theme::space::base);
    if (wide) {
        f->addWidget(label(i18n::tx(QStringLiteral("Kirish"), QStringLiteral("Вход")), DsType::title(t.text, 24), t.text));
        f->addWidget(label(i18n::tx(QStringLiteral("Kirish uchun telefon raqamingizni kiriting — kod Telegramga keladi"),
                                    QStringLiteral("Введите номер телефона — код придёт в Telegram")),
                           DsType::text(14), t.muted, true));
        f->addWidget(new StepBar);
        f->addWidget(label(i18n::tx(QStringLiteral("Telefon raqam"), QStringLiteral("Номер телефона")),
                           DsType::text(13, {.weight = 600}), t.muted));
    } else {
        f->addWidget(label(i18n::tx(QStringLiteral("TELEFON RAQAM"), QStringLiteral("НОМЕР ТЕЛЕФОНА")),
                           DsType::mono(t.muted, 12, 0.14), t.muted));
    }
    PhoneFieldParams pp;
    pp.prefixed = true;
    pp.autofocus = true;
    auto* phone = new PhoneField(pp);
    phone->setObjectName(QStringLiteral("loginPhone"));
    // Filled before the signals are connected, so a restored phone is not handled as an edit.
    phone->setText(phoneText_);
    phone_ = phone;
    connect(phone, &FieldBase::changed, this, [this](const QString& text) {
        phoneText_ = text;
        refreshRequest_();
    });
    connect(phone, &FieldBase::submitted, this, [this](const QString&) {
        // Submitting from the field bypasses the button, so completeness is checked again here;
        // sendOtp_ itself turns away a call made while busy.
        if (format::isPhoneComplete(format::phoneDigits(phoneText_))) async::detach(sendOtp_(), QStringLiteral("code request"));
    });
    f->addWidget(phone);

    auto* request = new DsButton(i18n::tx(QStringLiteral("Kodni olish"), QStringLiteral("Получить код")));
    request->setObjectName(QStringLiteral("loginRequestCode"));
    request->setIcon(QStringLiteral("arrow_forward"));
    request->setExpand(true);
    request->setButtonHeight(56);
    request_ = request;
    f->addWidget(request);

    auto* hint = new QWidget;
    auto* hr = new QHBoxLayout(hint);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(theme::space::xs);
    hr->addStretch(1);
    hr->addWidget(new Glyph(QStringLiteral("send"), 15, t.accentStrong));
    hr->addWidget(label(i18n::tx(QStringLiteral("Kod Telegramga yuboriladi"), QStringLiteral("Код придёт в Telegram")),
                        DsType::text(14), t.muted));
    hr->addStretch(1);
    f->addWidget(hint);

    auto toEmployee = [this] {
        // Cleared without refreshing the banners, as the step is replaced right after; otherwise
        // the old error would be back on returning to the phone step.
        error_.clear();
        setStep_(Step_::employee);
    };
    if (wide) {
        f->addWidget(dividerRow(i18n::tx(QStringLiteral("yoki"), QStringLiteral("или"))));
        auto* emp = new DsButton(i18n::t(QStringLiteral("employeeLoginLink")), toEmployee, DsButtonKind::outline);
        emp->setObjectName(QStringLiteral("loginEmployee"));
        emp->setIcon(QStringLiteral("person"));
        emp->setExpand(true);
        emp->setButtonHeight(48);
        f->addWidget(emp);
    }
    v->addWidget(new GlassCard_(form));

    if (!wide) {
        auto* emp = new TextLink(i18n::t(QStringLiteral("employeeLoginLink")), 15, 700, t.accentStrong, toEmployee,
                                 QStringLiteral("person"));
        emp->setObjectName(QStringLiteral("loginEmployee"));
        v->addWidget(emp);
    }
    v->addWidget(new SecureLine_);
    if (!wide) {
        auto* site = new TextLink(i18n::t(QStringLiteral("aboutProgram")) + QStringLiteral(" · ") + login_screen::siteDomain(),
                                  13, 400, t.muted, [] { login_screen::launch_(login_screen::siteUrl()); });
        site->setObjectName(QStringLiteral("loginSite"));
        v->addWidget(site);
    }
    return step;
}

// Does nothing while no request button exists. An empty DsTap removes the action until the phone
// is complete and no request runs.
void LoginScreen::refreshRequest_() {
    if (!request_) return;
    const bool complete = format::isPhoneComplete(format::phoneDigits(phoneText_));
    request_->setLoading(busy_);
    request_->setLabel(busy_ ? i18n::t(QStringLiteral("loading"))
                             : i18n::tx(QStringLiteral("Kodni olish"), QStringLiteral("Получить код")));
    request_->setOnTap(!busy_ && complete ? DsTap([this] { async::detach(sendOtp_(), QStringLiteral("code request")); })
                                          : DsTap{});
}

void LoginScreen::refreshControls_() {
    refreshRequest_();
    if (codeStep_) codeStep_->setParams(deepLink_, viaTelegram_, busy_);
}

// An unchanged text returns early, so the banners are not built again for nothing.
void LoginScreen::setError_(const QString& text) {
    if (text == error_) return;
    error_ = text;
    refreshBanners_();
}

void LoginScreen::refreshBanners_() {
    if (!banners_) return;
    DsBanner* message = nullptr;
    if (!message_.isEmpty()) {
        DsBanner::Opts o;
        o.tone = QStringLiteral("bad");
        o.icon = glyph::glyphIcon(QStringLiteral("info"));
        message = new DsBanner(message_, o);
        message->setObjectName(QStringLiteral("loginMessage"));
    }
    ds::setBanners(banners_->layout(),
                   {message, error_.isEmpty() ? nullptr : ds::errorBanner(error_, QStringLiteral("loginError"))});
}

// Serves both the first request and a resend from the code step.
QCoro::Task<void> LoginScreen::sendOtp_() {
    if (busy_) co_return;
    busy_ = true;
    setError_({});
    refreshControls_();
    QPointer<LoginScreen> self(this);
    const QString phone = format::phoneE164(format::phoneDigits(phoneText_));
    QString failure;
    try {
        auto request = Api::requestOtp(phone);
        const Json answer = co_await std::move(request);
        // The screen may have been closed during the wait, so it is tested before any member is
        // touched.
        if (!self) co_return;
        deepLink_ = login_screen::safeDeepLink_(json::asStr(answer.value("deep_link", Json())).value_or(QString()));
        viaTelegram_ = answer.value("via", Json()) == Json("telegram");
        // Lowered before the step changes, because the new code step takes its busy state from
        // this flag.
        busy_ = false;
        // Only the move from the phone step starts a new round. A resend keeps the round and the
        // step on screen, and just passes it the new link and channel.
        if (step_ != Step_::code) {
            ++codeRound_;
            setStep_(Step_::code);
        } else {
            refreshControls_();
        }
        co_return;
    } catch (const ApiError& e) {
        failure = e.code == QStringLiteral("too_many_attempts")
                      ? i18n::t(QStringLiteral("tooManyAttempts"))
                      : i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(&e);
    } catch (const std::exception& e) {
        failure = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(&e);
    }
    if (!self) co_return;
    setError_(failure);
    busy_ = false;
    refreshControls_();
}

// The code is taken by value: the coroutine still needs it after its first wait, when a referenced
// string could be gone.
QCoro::Task<void> LoginScreen::verify_(QString code) {
    if (busy_) co_return;
    busy_ = true;
    setError_({});
    refreshControls_();
    QPointer<LoginScreen> self(this);
    const QString phone = format::phoneE164(format::phoneDigits(phoneText_));
    QString failure;
    try {
        auto ready = PartnerAttribution::ready();
        // The attribution must be ready before verifyFields() is read for the request below.
        co_await std::move(ready);
        // A screen closed during this wait sends no verify request.
        if (!self) co_return;
        const std::optional<QString> ref = login_screen::takeRef_();
        const Json extra = PartnerAttribution::verifyFields();
        auto request = Api::verify(phone, code, extra, ref.value_or(QString()));
        const Json answer = co_await std::move(request);
        const QString token = json::asStr(answer.value("token", Json())).value_or(QString());
        // Handled by the catch below like a refused code, so the screen shows an error and can be
        // used again.
        if (token.isEmpty()) throw ApiError(i18n::t(QStringLiteral("error")));
        const Json shop = json::asMap(answer.value("shop", Json()));
        const std::optional<QString> owner = json::asStr(shop.value("owner_name", Json()));
        // An owner name means the shop is already set up and the session opens at once, even if
        // the screen has gone meanwhile. A missing or empty name leads to the setup step, which
        // needs the screen.
        if (owner && !owner->isEmpty()) {
            auto signIn = Session::loginSuccess(token, shop);
            co_await std::move(signIn);
            if (self) {
                busy_ = false;
                refreshControls_();
            }
            co_return;
        }
        if (!self) co_return;
        // The token and the shop are stored before the step changes, since showStep_ builds the
        // setup view from pendingShop_ straight away.
        usePending_(token);
        pendingShop_ = shop;
        busy_ = false;
        setStep_(Step_::setup);
        co_return;
    } catch (const ApiError& e) {
        failure = verifyError(&e, std::current_exception());
    } catch (...) {
        failure = verifyError(nullptr, std::current_exception());
    }
    if (!self) co_return;
    setError_(failure);
    busy_ = false;
    refreshControls_();
}

// The flag records that this screen put the token there; dropPending_ clears the session's pending
// token only in that case.
void LoginScreen::usePending_(const QString& token) {
    ownsPending_ = true;
    Session::setPendingToken(token);
}

bool LoginScreen::hasPendingToken() const { return ownsPending_ && Session::pendingToken().has_value(); }

// Calling it twice is harmless: after setupDone_ has dropped the token, the destructor finds the
// flag down and leaves the session alone.
void LoginScreen::dropPending_() {
    if (!ownsPending_) return;
    ownsPending_ = false;
    Session::setPendingToken(std::nullopt);
}

QCoro::Task<void> LoginScreen::setupDone_(Json shop) {
    // Read before dropPending_, which erases it. The token and shop then live in the coroutine,
    // and no member is used after the wait, so the screen may be destroyed while the session
    // opens. Without a pending token of its own the screen does nothing here.
    const std::optional<QString> token = ownsPending_ ? Session::pendingToken() : std::nullopt;
    dropPending_();
    if (token) {
        auto signIn = Session::loginSuccess(*token, shop);
        co_await std::move(signIn);
    }
}

// Drops the token first, so a new code request no longer runs with it. phoneText_ is kept, and the
// phone step opens with the number filled in.
void LoginScreen::setupLogout_() {
    dropPending_();
    pendingShop_.reset();
    error_.clear();
    setStep_(Step_::phone);
}
