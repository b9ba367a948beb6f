/*
 * Builds the invitation page from the service's answer and sends the invitation out. A Loader
 * fetches the JSON, read() turns it into an Info whose gaps are blanks, and content() lays out the
 * promo card and the count from it. A tap on the button starts _share, which fills the clipboard,
 * emits changed and then opens the share link. The view answers changed by relabelling the current
 * button, held through a QPointer because a reload builds another one. The copied flag lives in
 * the state object, so it outlasts the widgets content() makes.
 */
#include "screens/profile/referral_page.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "screens/profile/profile_widgets.h"
#include "ui/anim/decor.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/links.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;
namespace sp = theme::space;

namespace referral {

// An answer that is no object gives an Info with empty texts and 0 invited, so callers need no
// error path.
Info read(const Json& answer) {
    Info out;
    if (!answer.is_object()) return out;
    // A missing key and a value asStr cannot turn into text both end as an empty string.
    const auto text = [&](const char* key) -> QString {
        const auto it = answer.find(key);
        return it == answer.end() ? QString() : json::asStr(*it).value_or(QString());
    };
    out.code = text("code");
    // Only a text is a link: a number or a list is no address to share.
    if (const auto it = answer.find("link"); it != answer.end() && it->is_string())
        out.link = QString::fromStdString(it->get<std::string>()).trimmed();
    out.reward = text("reward_text").trimmed();
    if (const auto it = answer.find("invited_count"); it != answer.end()) out.invited = json::asInt(*it).value_or(0);
    return out;
}

// With code AB12 and reward "10% off" the text ends in "AB12. 10% off."; with a blank reward it
// stops after "AB12.".
QString inviteMessage(const QString& code, const QString& reward) {
    QString m = QStringLiteral("Zelmora — Savdo, ombor, foyda ilovasiga qo'shiling! Promo-kodim: ") + code +
                QStringLiteral(".");
    const QString r = reward.trimmed();
    if (!r.isEmpty()) m += QStringLiteral(" ") + r + QStringLiteral(".");
    return m;
}

QString clipText(const QString& message, const QString& link) {
    return link.isEmpty() ? message : message + QStringLiteral("\n") + link;
}

QString shareUrl(const QString& link, const QString& message) { return links::telegramShareLink(link, message); }

} // namespace referral

// ---- ReferralState -------------------------------------------------------------------

ReferralState::ReferralState(QObject* parent) : QObject(parent) {}

// Both texts are taken by value so that they live in the coroutine's own frame: the button that
// passed them may be gone before the link has opened.
QCoro::Task<void> ReferralState::_share(QString message, QString link) {
    QPointer<ReferralState> self(this);
    try {
        platform::clipboard().setText(referral::clipText(message, link));
    } catch (...) {
        // The share link below still carries the text.
    }
    // The state may have been deleted with its view, so members are touched only behind this
    // check. The signal goes out before the link is opened, so the label does not wait for another
    // application to start.
    if (self) {
        copied_ = true;
        emit changed();
    }
    // Without a link there is nothing to hand to Telegram, and the clipboard text is the whole
    // result.
    if (link.isEmpty()) co_return;
    const QUrl url(referral::shareUrl(link, message), QUrl::StrictMode);
    if (!url.isValid()) co_return;
    try {
        auto open = platform::urls().openExternal(url);
        co_await std::move(open);
    } catch (...) {
        // Silent: the clipboard already holds the invitation.
    }
}

// ---- the page ----------------------------------------------------------------------

namespace {

// The promo card's backdrop: the accent gradient on the accent shadow.
class PromoCard : public QWidget {
public:
    PromoCard() {
        const QMargins room = theme::accentShadowRoom();
        setContentsMargins(room);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is drawn smaller than the widget by the shadow's room, since a widget cannot
        // paint outside its own rectangle and the shadow would be cut off.
        const QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(theme::accentShadowRoom()));
        theme::paintShadows(p, body, 24, t.accentShadow());
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(body, t));
        p.drawRoundedRect(body, theme::radius::x6l, theme::radius::x6l);
    }
};

} // namespace

// The promo card's button: white at 18 % over the gradient, a bobbing share icon.
ShareButton::ShareButton(const QString& label, DsTap tap, QWidget* parent) : DsTappable(parent) {
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    row->setSpacing(sp::sm);
    // This stretch and the one after the label share the spare width equally, which keeps icon and
    // text centred together.
    row->addStretch(1);
    auto* icon = new DsIcon(QStringLiteral("share"), 20);
    icon->setColor(Qt::white);
    auto* bob = new Float(icon, 2);
    // The icon and the label let the mouse through, so a press on either reaches the button
    // beneath them.
    bob->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(bob);
    label_ = ds::plainLabel(label, DsType::text(15, {.color = Qt::white, .weight = 700}));
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_);
    row->addStretch(1);
    setOnTap(std::move(tap));
}

void ShareButton::setLabel(const QString& l) { label_->setText(l); }
QString ShareButton::label() const { return label_->text(); }

void ShareButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Comes before the fill so that whatever it sets on the painter holds for the shape drawn
    // next.
    applyPress(p);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(Qt::white, 0.18));
    p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
}

namespace {

// Puts the gap above a widget into a wrapper's top margin, so one list can have different gaps
// between its items. The wrapper's layout makes the widget its child; the wrapper itself has no
// parent until the caller places it.
QWidget* spacedBy(QWidget* w, int top) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, top, 0, 0);
    lay->addWidget(w);
    return box;
}

} // namespace

ReferralView::ReferralView(Load load, QWidget* parent) : QWidget(parent), state_(new ReferralState(this)) {
    setObjectName(QStringLiteral("profileView-referral"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // An empty std::function would throw when called, so the default request is filled in before
    // the loader takes it over.
    if (!load) load = [] { return Api::referral(); };
    loader_ = new Loader<Json>(std::move(load),
                               [this](const std::optional<Json>& data, Loader<Json>::Reload reload) -> QWidget* {
                                   // With no data an empty object is read instead, which yields
                                   // blank texts and a count of 0.
                                   return content(referral::read(data.value_or(Json::object())), std::move(reload));
                               });
    loader_->setObjectName(QStringLiteral("referralLoader"));
    lay->addWidget(new SubPage({.title = i18n::t(QStringLiteral("inviteFriend")), .body = loader_}));
    connect(state_, &ReferralState::changed, this, [this] {
        // The signal can arrive while no button exists, before the first content or between two of
        // them; the QPointer is then null and the next content() picks the right label itself.
        if (share_) share_->setLabel(i18n::t(state_->copied() ? QStringLiteral("copied") : QStringLiteral("share")));
    });
}

// Runs for each content the loader builds, so it must make new widgets and keep nothing from the
// previous round except what state_ holds.
QWidget* ReferralView::content(const referral::Info& info, std::function<QCoro::Task<>()> reload) {
    auto* promo = new PromoCard;
    promo->setObjectName(QStringLiteral("referralPromo"));
    auto* col = new QVBoxLayout(promo);
    col->setContentsMargins(theme::accentShadowRoom() + QMargins(theme::space::xxl, 18, theme::space::xxl, 18));
    col->setSpacing(sp::sm);
    auto* caption = ds::plainLabel(i18n::t(QStringLiteral("yourPromoCode")),
                                   DsType::text(13, {.color = theme::withOpacity(Qt::white, 0.8), .weight = 600}));
    caption->setAlignment(Qt::AlignHCenter);
    col->addWidget(caption);
    auto* code = ds::plainLabel(info.code, DsType::mono(Qt::white, 30, 0.12, 700));
    code->setObjectName(QStringLiteral("referralCode"));
    code->setAlignment(Qt::AlignHCenter);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* jump = new Pop(code, 5000ms);
    col->addWidget(jump, 0, Qt::AlignHCenter);
    // read() has trimmed the reward, so one made only of spaces is empty here and leaves no blank
    // row.
    if (!info.reward.isEmpty()) {
        auto* reward = ds::plainLabel(info.reward, DsType::text(14, {.color = Qt::white, .height = 1.35, .weight = 500}), true);
        reward->setObjectName(QStringLiteral("referralReward"));
        reward->setAlignment(Qt::AlignHCenter);
        col->addWidget(reward);
    }
    // info refers to a temporary that ends once the page is built, so the tap handler below
    // captures its own copies of message and link.
    const QString message = referral::inviteMessage(info.code, info.reward);
    const QString link = info.link;
    QPointer<ReferralState> st(state_);
    // The label is taken from the state, so a page rebuilt after a copy still says so. The handler
    // holds a QPointer to the state and does nothing once that is gone.
    auto* share = new ShareButton(i18n::t(state_->copied() ? QStringLiteral("copied") : QStringLiteral("share")), [st, message, link] {
        if (st) async::detach(st->_share(message, link), QStringLiteral("referral share"));
    });
    share->setObjectName(QStringLiteral("referralShare"));
    // From here on the changed handler relabels this button rather than an earlier one.
    share_ = share;
    auto* shareBox = share;
    col->addSpacing(sp::xs);
    col->addWidget(shareBox);

    auto* counted = new QWidget;
    auto* cc = new QVBoxLayout(counted);
    cc->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    cc->setSpacing(sp::xxs);
    const AppTokens& t = tk(this);
    cc->addWidget(ds::plainLabel(i18n::t(QStringLiteral("invitedCount")), DsType::text(13, {.color = t.muted, .weight = 600})));
    // The number is written here and passed to tn as well, which needs it to choose the word's
    // form.
    auto* count = ds::plainLabel(QString::number(info.invited) + QStringLiteral(" ") + i18n::tn(QStringLiteral("shops"), info.invited),
                                 DsType::text(22, {.color = t.text, .weight = 700}).withTabularFigures());
    count->setObjectName(QStringLiteral("referralCount"));
    cc->addWidget(count);
    auto* countCard = new ProfileGroup({counted});

    return new ProfileList({promo, spacedBy(countCard, sp::base)}, std::move(reload));
}
