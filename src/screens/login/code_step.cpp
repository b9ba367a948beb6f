/*
 * Runs the sign-in step where a six-digit code is entered, pasted or requested again. Input from
 * the boxes or the clipboard ends in one method that cleans it, stores it and sends a complete
 * code to the owner's callback. A timer wakes the step, and the monotonic clock decides how many
 * seconds the resend countdown loses. What the widgets show is derived from the fields in one
 * refresh method, so code that changes a field calls it afterwards. The helpers before the class
 * mask the phone number and check and open links.
 */
#include "screens/login/code_step.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/login_brand.h"
#include "screens/login/otp_boxes.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/glyph.h"
#include "ui/login_settings.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// The countdown ring with its turning hand.
class ResendRing : public QWidget {
public:
    explicit ResendRing(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(18, 18);
        auto* hand = new QWidget;
        hand->setFixedSize(18, 18);
        hand->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Set before the filter is installed, because eventFilter compares against hand_ as soon
        // as events arrive.
        hand_ = hand;
        hand->installEventFilter(this);
        auto* spin = new Spin(hand, 10000ms, this);
        spin->setGeometry(0, 0, 18, 18);
    }
    void setValue(double v) {
        // The refresh passes the value on with each keystroke too, so an unchanged one must not
        // cause a repaint.
        if (v == value_) return;
        value_ = v;
        update();
    }
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An inset of half the 2.2 pen keeps the stroke inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1.1, 1.1, -1.1, -1.1);
        p.setPen(QPen(t.line, 2.2));
        p.drawEllipse(r);
        p.setPen(QPen(t.accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree. 90 * 16 starts at twelve o'clock and the
        // negative sweep runs clockwise: a value of 0.5 gives -2880, half the ring.
        p.drawArc(r, 90 * 16, int(-360 * 16 * value_));
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == hand_ && e->type() == QEvent::Paint) {
            QPainter p(hand_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk(this).accentStrong);
            // The hand is 1.6 wide around x = 9 and reaches from y = 4 down to 9, the middle of
            // the 18 px square, so it turns about its lower end.
            p.drawRoundedRect(QRectF(9 - 0.8, 4, 1.6, 5), 0.8, 0.8);
            // Tells Qt the paint event is handled, so the plain widget's own painting does not
            // follow.
            return true;
        }
        return QWidget::eventFilter(o, e);
    }

private:
    QWidget* hand_;
    double value_ = 1;
};

namespace login_screen {

QString maskPhone_(const QString& text) {
    // Hides the third group of a number already formatted with spaces: "+998 90 123 45 67" becomes
    // "+998 90 *** 45 67". Text with fewer than five groups comes back unchanged.
    QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 5) return text;
    parts[2] = QStringLiteral("***");
    return parts.join(QLatin1Char(' '));
}

void launch_(const QString& url) {
    // Text that is no valid URL or has no scheme is dropped quietly. A failure to open is
    // swallowed as well, so callers learn nothing of the outcome.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) return;
    try {
        platform::urls().open(u);
    } catch (...) {
    }
}

QString safeDeepLink_(const QString& link) {
    // Returns the trimmed link when it is accepted and an empty string otherwise. An empty
    // deepLink hides the Telegram button in refresh_.
    const QString trimmed = link.trimmed();
    const QUrl u(trimmed, QUrl::StrictMode);
    if (!u.isValid()) return {};
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("tg")) return trimmed;
    // For https the host must match exactly apart from case, without a user part before it. Port
    // -1 means none was given, so the default and an explicit 443 pass while 8443 does not.
    if (scheme == QLatin1String("https") && u.host().compare(telegramHost(), Qt::CaseInsensitive) == 0 &&
        u.userInfo().isEmpty() && (u.port() == -1 || u.port() == 443))
        return trimmed;
    return {};
}

} // namespace login_screen

namespace {

// An empty tap takes the action away. refresh_ calls this anew after a change, so a button gets
// its action back when the condition holds again.
void setTap(DsButton* b, bool enabled, DsTap tap) { b->setOnTap(enabled ? std::move(tap) : DsTap{}); }

} // namespace

CodeStep_::CodeStep_(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    setObjectName(QStringLiteral("codeStep"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);

    DsHeader::Params hp;
    hp.title = i18n::t(QStringLiteral("authCodeTitle"));
    hp.back = true;
    hp.onBack = [this] { if (p_.onBack) p_.onBack(); };
    auto* header = new DsHeader(hp);
    header->setObjectName(QStringLiteral("codeHeader"));
    col->addWidget(header);

    info_ = new RunsText(14, t.muted);
    info_->setObjectName(QStringLiteral("codeInfo"));
    col->addWidget(info_);

    OtpBoxes::Params op;
    op.length = 6;
    op.autofocus = true;
    op.onChanged = [this](const QString& s) { change_(s); };
    boxes_ = new OtpBoxes(op);
    boxes_->setObjectName(QStringLiteral("codeBoxes"));
    col->addWidget(boxes_);

    paste_btn_ = new DsButton(QString(), {}, DsButtonKind::secondary);
    paste_btn_->setObjectName(QStringLiteral("codePaste"));
    paste_btn_->setIcon(QStringLiteral("content_paste"));
    paste_btn_->setExpand(true);
    paste_btn_->setButtonHeight(56);
    col->addWidget(paste_btn_);

    // The resend row: counting (ring and time) or the resend button.
    resendRow_ = new QWidget;
    // The fixed height keeps the buttons below from moving when the countdown gives way to the
    // resend link.
    resendRow_->setFixedHeight(44);
    auto* rr = new QHBoxLayout(resendRow_);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->setSpacing(theme::space::md);
    counting_ = new QWidget;
    counting_->setObjectName(QStringLiteral("codeCounting"));
    auto* cr = new QHBoxLayout(counting_);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(theme::space::md);
    ring_ = new ResendRing;
    cr->addWidget(ring_);
    countText_ = new RunsText(14, t.muted, 1.2);
    countText_->setObjectName(QStringLiteral("codeResendIn"));
    // Centred on the ring: the row is taller than the line.
    cr->addWidget(new BlinkKf(countText_), 1, Qt::AlignVCenter);
    rr->addWidget(counting_, 1);
    auto* ready = new QWidget;
    ready_ = ready;
    ready->setObjectName(QStringLiteral("codeResendReady"));
    auto* rdy = new QHBoxLayout(ready);
    rdy->setContentsMargins(0, 0, 0, 0);
    rdy->setSpacing(theme::space::md);
    rdy->addWidget(new Glyph(QStringLiteral("clock"), 18, t.muted));
    resend_btn_ = new TextLink(i18n::t(QStringLiteral("authResend")), 14, 700, t.accentStrong, [this] { resend_(); });
    resend_btn_->setObjectName(QStringLiteral("codeResend"));
    GlowWidget::Opts po;
    po.radius = theme::radius::lg;
    po.spec = Glows::n9Ping();
    rdy->addWidget(new Ping(resend_btn_, po));
    rdy->addStretch(1);
    rr->addWidget(ready, 1);
    col->addWidget(resendRow_);

    telegram_ = new DsButton(i18n::t(QStringLiteral("tgGetCode")), {}, DsButtonKind::primary);
    telegram_->setObjectName(QStringLiteral("codeTelegram"));
    telegram_->setIcon(QStringLiteral("send"));
    telegram_->setExpand(true);
    telegram_->setButtonHeight(56);
    col->addWidget(telegram_);

    enter_ = new DsButton(i18n::t(QStringLiteral("loginEnter")), {}, DsButtonKind::outline);
    enter_->setObjectName(QStringLiteral("codeEnter"));
    enter_->setExpand(true);
    enter_->setButtonHeight(56);
    col->addWidget(enter_);

    auto* change = new TextLink(QStringLiteral("← ") + i18n::t(QStringLiteral("authChangeNumber")), 14, 700,
                                t.accentStrong, [this] { if (p_.onBack) p_.onBack(); });
    change->setObjectName(QStringLiteral("codeChangeNumber"));
    col->addWidget(change);

    lastTickMs_ = clock_::monotonicMs();
    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    // The timer is just a wake-up: it may fire late or pause with the machine, so pump counts the
    // seconds from the clock.
    connect(ticker_, &QTimer::timeout, this, [this] { pump(); });
    ticker_->start();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState s) { didChangeAppLifecycleState(s); });
    // Must follow the creation of the widgets, which it fills. It cannot be left to
    // checkClipboard_, which returns without a refresh when the clipboard holds no code.
    refresh_();
    checkClipboard_();
}

// Continues an earlier step in a new widget, so a rebuilt view keeps its countdown and code. The
// parameters come from the caller and the clipboard is read afresh by the first constructor.
CodeStep_::CodeStep_(Params p, const CodeStep_& from, QWidget* parent) : CodeStep_(std::move(p), parent) {
    secondsLeft_ = from.secondsLeft_;
    // With the tick time carried over, a second already half gone is not started again.
    lastTickMs_ = from.lastTickMs_;
    openedTelegram_ = from.openedTelegram_;
    verified_ = from.verified_;
    // Setting the text leads back to change_, which would send a complete code to the owner. The
    // flag lets it store and show the code without that.
    carrying_ = true;
    boxes_->setText(from.code_);
    carrying_ = false;
    refresh_();
}

// Cuts the connection before the members are destroyed. QObject would cut it too, but only after
// they are gone.
CodeStep_::~CodeStep_() { QObject::disconnect(lifecycle_); }

void CodeStep_::setParams(const QString& deepLink, bool viaTelegram, bool busy) {
    p_.deepLink = deepLink;
    p_.viaTelegram = viaTelegram;
    p_.busy = busy;
    refresh_();
}

QString CodeStep_::extract_(const QString& text) {
    static const QRegularExpression re(QStringLiteral("(?<!\\d)(\\d{6})(?!\\d)"));
    const auto m = re.match(text);
    // The look-arounds refuse six digits cut from a longer run: "code 123456." gives 123456, while
    // "1234567" gives nothing. With several codes the first one wins.
    return m.hasMatch() ? m.captured(1) : QString();
}

void CodeStep_::checkClipboard_() {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return;
    // Only the match is kept; the rest of the clipboard is not held anywhere.
    const QString found = extract_(cb->text(QClipboard::Clipboard));
    // The usual case on a repeated check, so it ends without a refresh. A code that has left the
    // clipboard counts as a change and makes the paste button disappear.
    if (found == clipCode_) return;
    clipCode_ = found;
    refresh_();
}

void CodeStep_::paste_(const QString& code) {
    if (code.isEmpty() || p_.busy) return;
    // The field tells change_ of the new text.
    boxes_->setText(code);
    // If the field has reported the text, code_ already matches and a second pass is skipped.
    // Otherwise change_ is called here.
    if (boxes_->text() == code_) return;
    change_(boxes_->text());
}

void CodeStep_::change_(const QString& text) {
    // Keeps ASCII digits alone, as isDigit also accepts digits of other scripts: "12 34-56"
    // becomes 123456. Anything beyond six is cut off.
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128) digits += c;
    digits.truncate(6);
    code_ = digits;
    refresh_();
    if (carrying_) return;
    // Each complete code is verified once on its own: a wrong one typed again
    // would spend another attempt. The enter button still sends it on purpose.
    if (digits.size() != 6 || digits == verified_) return;
    // Noted before the callback, so the same digits reported again from within it are not sent
    // twice.
    verified_ = digits;
    if (p_.onVerify) p_.onVerify(digits);
}

void CodeStep_::pump() {
    const int64_t now = clock_::monotonicMs();
    QPointer<CodeStep_> self(this);
    // Counts whole seconds and keeps the remainder: after 3500 ms there are three ticks and 500 ms
    // wait for the next call. The pointer is tested first, so the loop stops if a tick has led to
    // the step's deletion.
    while (self && now - lastTickMs_ >= 1000) {
        lastTickMs_ += 1000;
        tick_();
    }
}

void CodeStep_::tick_() {
    // Stays at 0 while the ticker runs on. The clipboard is therefore read every other second
    // during the countdown and every second after it, 0 being even.
    secondsLeft_ = secondsLeft_ < 1 ? 0 : secondsLeft_ - 1;
    refresh_();
    if (secondsLeft_ % 2 == 0) checkClipboard_();
}

void CodeStep_::didChangeAppLifecycleState(Qt::ApplicationState s) {
    // Reads at once when the user comes back, for instance after copying the code in another app,
    // instead of waiting for a tick.
    if (s == Qt::ApplicationActive) checkClipboard_();
}

void CodeStep_::resend_() {
    // A running request or verification must not restart the countdown without a new code.
    if (p_.busy) return;
    secondsLeft_ = kSeconds;
    // The new countdown starts from now, so the part of a second already passed is not taken from
    // it.
    lastTickMs_ = clock_::monotonicMs();
    // A new code may be the same digits again.
    verified_.clear();
    refresh_();
    if (p_.onResend) p_.onResend();
}

void CodeStep_::openTelegram_() {
    // Recorded before the link opens: refresh_ then adds the paste hint and makes the enter button
    // the primary one in place of the Telegram button.
    openedTelegram_ = true;
    refresh_();
    login_screen::launch_(p_.deepLink);
}

QString CodeStep_::countdownText(int seconds) {
    // Seconds are padded to two places and minutes are not: 75 gives "1:15" and 5 gives "0:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString CodeStep_::infoText() const { return info_->text(); }

void CodeStep_::refresh_() {
    // Sets everything that changes from the fields alone, so it can be repeated at will and does
    // not depend on what was shown before.
    const AppTokens& t = tk(this);
    const QString formatted = format::formatPhone(p_.phone);
    if (p_.viaTelegram) {
        info_->setRuns({{i18n::tx(QStringLiteral("Telegramdagi "), QStringLiteral("В Telegram "))},
                        {login_screen::botName(), 700, t.text},
                        {i18n::tx(QStringLiteral(" ga 6 xonali kod yubordik"), QStringLiteral(" отправили 6-значный код"))},
                        {QStringLiteral(" · ")},
                        {login_screen::maskPhone_(formatted), 400, {}, true}});
    } else {
        QList<RunsText::Run> runs;
        if (openedTelegram_) runs << RunsText::Run{i18n::t(QStringLiteral("tgPasteHint")) + QStringLiteral(" · ")};
        runs << RunsText::Run{formatted, 700, t.text, true};
        info_->setRuns(runs);
    }

    // A clipboard code that is already in the boxes is not offered again.
    const bool showPaste = !clipCode_.isEmpty() && clipCode_ != code_;
    paste_btn_->setVisible(showPaste);
    paste_btn_->setLabel(i18n::tx(QStringLiteral("Kodni qo'yish"), QStringLiteral("Вставить код")) + QStringLiteral(" · ") + clipCode_);
    setTap(paste_btn_, !p_.busy, [this] { paste_(clipCode_); });

    const bool counting = secondsLeft_ >= 1;
    counting_->setVisible(counting);
    ready_->setVisible(!counting);
    // Runs from 1 at the start to 0 at the end. The division is in double, as an integer one would
    // drop to 0 after the first second.
    ring_->setValue(secondsLeft_ / double(kSeconds));
    // The Uzbek sentence goes on after the time, while the Russian one ends with it, hence the
    // empty text.
    countText_->setRuns({{i18n::t(QStringLiteral("authResendIn")) + QStringLiteral(" "), 600},
                         {countdownText(secondsLeft_), 700, t.text},
                         {i18n::tx(QStringLiteral(" dan keyin"), QString()), 600}});
    resend_btn_->setOnTap(p_.busy ? DsTap{} : DsTap([this] { resend_(); }));

    // Offered when there is a link to open and the code has not already been sent through
    // Telegram.
    const bool showTelegram = !p_.viaTelegram && !p_.deepLink.isEmpty();
    telegram_->setVisible(showTelegram);
    telegram_->setKind(openedTelegram_ ? DsButtonKind::secondary : DsButtonKind::primary);
    telegram_->setOnTap([this] { openTelegram_(); });

    enter_->setKind(p_.viaTelegram || openedTelegram_ ? DsButtonKind::primary : DsButtonKind::outline);
    enter_->setLoading(p_.busy);
    // Needs six digits and no running request. code_ is read when the button is pressed, so the
    // tap sends what the boxes hold then.
    setTap(enter_, !p_.busy && code_.size() == 6, [this] { if (p_.onVerify) p_.onVerify(code_); });
}
