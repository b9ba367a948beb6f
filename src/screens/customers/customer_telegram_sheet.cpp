/*
 * Draws a sheet body that has one of four faces: customer not sent, link ready, fetch failed, or
 * loading. rebuild picks the face from the customer's id, link_ and error_, and replaces the whole
 * body each time. The constructor draws first and then starts _fetch, whose result comes in
 * through applyLink or applyError, and both of them rebuild. _unlink blocks a second run with a
 * flag, reports the outcome even if the sheet has gone, and closes the sheet on success.
 */
#include "screens/customers/customer_telegram_sheet.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/links.h"
#include "ui/anim/glow.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Frames the tone card's icon with a glow, in the icon's place.
void tgGlowIcon(QWidget* card, const GlowSpec& spec) {
    // Takes the first icon found under the card; without an icon or a layout the card stays as it
    // was.
    auto* icon = card->findChild<DsIcon*>();
    if (!icon || !card->layout()) return;
    auto* stand = new QWidget;
    // An empty widget holds the icon's place while the icon is moved into the glow, so the glow
    // lands in the same cell. replaceWidget hands back the old layout item, which the caller owns,
    // hence the delete; the icon itself is not deleted by it.
    delete card->layout()->replaceWidget(icon, stand);
    auto* glow = new GlowPulse(spec, icon);
    glow->setObjectName(QStringLiteral("tg-linked-glow"));
    delete card->layout()->replaceWidget(stand, glow);
    delete stand;
}

} // namespace

// Forwards with default options, so this form fetches the link at once.
CustomerTelegramSheet::CustomerTelegramSheet(CustomerDetail customer, std::function<void()> onChanged, QWidget* parent)
    : CustomerTelegramSheet(std::move(customer), std::move(onChanged), Opts{}, parent) {}

CustomerTelegramSheet::CustomerTelegramSheet(CustomerDetail customer, std::function<void()> onChanged, Opts opts,
                                             QWidget* parent)
    : QWidget(parent), customer_(std::move(customer)), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("customerTelegramSheet"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    // Drawn before the fetch starts, so the sheet opens on the loading view, or on the not-sent
    // notice when the id is negative.
    rebuild();
    if (opts.autoFetch && !notSent()) async::detach(_fetch(), QStringLiteral("customer telegram link"));
}

QString CustomerTelegramSheet::smsText(const QString& link) { return i18n::t(QStringLiteral("tgInviteText")) + QStringLiteral("\n") + link; }

// Clears an earlier error along with storing the link, so the two are not left set together after
// a success.
void CustomerTelegramSheet::applyLink(const CustomerTelegram& link) {
    link_ = link;
    error_ = nullptr;
    rebuild();
}

// A link already held is kept, and rebuild tests link_ before error_, so a later failed fetch does
// not take a shown link away.
void CustomerTelegramSheet::applyError(std::exception_ptr e) {
    error_ = std::move(e);
    rebuild();
}

// Asks for the link and passes the outcome on; a temporary id is not sent to the service.
QCoro::Task<void> CustomerTelegramSheet::_fetch() {
    if (notSent()) co_return;
    QPointer<CustomerTelegramSheet> self(this);
    const int64_t id = customer_.id();
    std::optional<CustomerTelegram> got;
    // The exception is carried out of the handler, so that success and failure both pass the check
    // of self before a member is touched.
    std::exception_ptr failure;
    try {
        auto call = Api::customerTelegram(id);
        got = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // got is filled whenever failure is null, so it can be read here without a test.
    if (failure) applyError(failure);
    else applyLink(*got);
}

QCoro::Task<void> CustomerTelegramSheet::_unlink() {
    if (unlinking_ || notSent()) co_return;
    // Set before the first wait: a second call returns at the top, and the rebuild shows the
    // button loading and without a tap.
    unlinking_ = true;
    rebuild();
    QPointer<CustomerTelegramSheet> self(this);
    const int64_t id = customer_.id();
    // The name is copied for the notice, which is shown after the wait, when the sheet and its
    // customer may be gone.
    const QString name = customer_.s("name");
    // The callback is run even when the sheet has gone: keep a copy.
    const std::function<void()> changed = onChanged_;
    std::exception_ptr failure;
    try {
        auto call = Api::unlinkCustomerTelegram(id);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // The notice, the data bump and the callback use local copies and come before the check of
    // self, so closing the sheet early does not lose them.
    if (failure) {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
    } else {
        Toast::info(i18n::t(QStringLiteral("tgUnlinked")), name);
        Session::bumpData();
        if (changed) changed();
    }
    if (!self) co_return;
    // The flag is released on both outcomes. After a failure the rebuild gives the unlink button
    // its tap back; after a success the sheet closes without being redrawn.
    unlinking_ = false;
    if (!failure) {
        closeSheet();
        co_return;
    }
    rebuild();
}

// Does nothing when the widget stands outside a navigator or has no route in it.
void CustomerTelegramSheet::closeSheet() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    if (Route* r = nav->routeOf(this)) nav->close(r);
}

void CustomerTelegramSheet::rebuild() {
    // Hidden at once but deleted later, because a button inside the old body may be what led here,
    // and its tap is still running.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    QWidget* next = nullptr;
    if (notSent()) {
        // Its id is a temporary one until the outbox sends it: the service knows nothing of it yet.
        auto* card = new ToneCard(QStringLiteral("warn"),
                                  i18n::tx(QStringLiteral("Mijoz hali yuborilmagan"),
                                           QStringLiteral("Клиент ещё не отправлен")),
                                  i18n::tx(QStringLiteral("Internet qaytib, mijoz serverga yuborilgach havola shu yerda chiqadi"),
                                           QStringLiteral("Ссылка появится здесь, когда клиент будет отправлен на сервер")),
                                  QStringLiteral("cloud_off"));
        card->setObjectName(QStringLiteral("tg-not-sent"));
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::base);
        col->addWidget(customerCard());
        col->addWidget(card);
        next = box;
    } else if (link_) {
        next = linkView(*link_);
    } else if (error_) {
        QPointer<CustomerTelegramSheet> self(this);
        // Retry clears the error and rebuilds first, which brings the loading view up before the
        // new request starts.
        auto* view = new ErrorView(error_, [self] {
            if (!self) return;
            self->error_ = nullptr;
            self->rebuild();
            async::detach(self->_fetch(), QStringLiteral("customer telegram link"));
        });
        view->setObjectName(QStringLiteral("tg-error"));
        next = view;
    } else {
        next = new LoadingView(4);
        next->setObjectName(QStringLiteral("tg-loading"));
    }
    body_ = next;
    lay_->addWidget(next);
    next->show();
    // A new body can need another height, so the navigator is told to lay out again; without a
    // navigator this is skipped.
    if (Navigator* nav = Navigator::of(this)) nav->relayout();
    emit rebuilt();
}

QWidget* CustomerTelegramSheet::customerCard() {
    const AppTokens& t = tk(this);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::base);
    row->addWidget(new InitialsAvatar({.name = customer_.s("name"), .size = 40, .tone = QStringLiteral("accent")}));
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(customer_.s("name"), DsType::text(16, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("tg-name"));
    col->addWidget(name);
    const QString phone = customer_.s("phone");
    // The balance follows the phone, or follows the "noPhone" text when there is none, so the line
    // is never empty.
    const QString contact = (phone.isEmpty() ? i18n::t(QStringLiteral("noPhone")) : format::formatPhoneSoft(phone)) + QStringLiteral(" · ") +
                            i18n::fmt(customer_.n("balance"));
    auto* line = new DsElidedText(contact, DsType::text(14, {.color = t.muted}));
    line->setObjectName(QStringLiteral("tg-contact"));
    col->addWidget(line);
    row->addLayout(col, 1);
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("tg-customer"));
    card->setColor(t.surface2);
    card->setPadding(QMargins(14, 12, 14, 12));
    return card;
}

// Being linked and having a link are judged apart: a linked customer without a link gets the ok
// card, the warning and the unlink button, while an unlinked one with a link gets the link box and
// the share row.
QWidget* CustomerTelegramSheet::linkView(const CustomerTelegram& state) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    col->addWidget(customerCard());

    const bool linked = state.linked();
    const std::optional<QString> link = state.link();
    // An empty link counts as no link.
    const bool hasLink = link && !link->isEmpty();
    if (linked) {
        auto* ok = new ToneCard(QStringLiteral("ok"), i18n::t(QStringLiteral("tgLinked")), i18n::t(QStringLiteral("tgLinkedSub")), QStringLiteral("check_circle"));
        ok->setObjectName(QStringLiteral("tg-linked"));
        tgGlowIcon(ok, Glows::n9PingOk());
        col->addWidget(ok);
    }
    if (!hasLink) {
        auto* warn = new ToneCard(QStringLiteral("warn"), i18n::t(QStringLiteral("tgNoBotName")), i18n::t(QStringLiteral("tgNoBotNameSub")), QStringLiteral("warning"));
        warn->setObjectName(QStringLiteral("tg-no-link"));
        col->addWidget(warn);
    } else {
        // Copied by value into the taps below, which run after this method has returned and its
        // locals are gone.
        const QString url = *link;
        auto* box = new LinkBox(url, i18n::t(QStringLiteral("copy")), [url] {
            async::detach(links::copyToClipboard(url), QStringLiteral("telegram link copy"));
        });
        box->setObjectName(QStringLiteral("tg-link-box"));
        col->addWidget(box);
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        const QString phone = customer_.s("phone");
        // Without a phone there is nobody to address the SMS to, so that button is left out and
        // the Telegram one takes the whole row.
        if (!phone.isEmpty()) {
            auto* sms = new DsButton(QStringLiteral("SMS"), [phone, url] {
                async::detach(links::sendSms(phone, smsText(url)), QStringLiteral("telegram link sms"));
            }, DsButtonKind::outline);
            sms->setObjectName(QStringLiteral("tg-sms"));
            sms->setIcon(QStringLiteral("sms"));
            sms->setButtonHeight(56);
            sms->setExpand(true);
            row->addWidget(sms, 1);
        }
        auto* share = new DsButton(QStringLiteral("Telegram"), [url] {
            async::detach(links::shareTelegram(url, i18n::t(QStringLiteral("tgInviteText"))), QStringLiteral("telegram link share"));
        }, DsButtonKind::outline);
        share->setObjectName(QStringLiteral("tg-share"));
        share->setIcon(QStringLiteral("send"));
        share->setButtonHeight(56);
    share->setExpand(true);
        row->addWidget(share, 1);
        col->addLayout(row);
    }
    if (linked) {
        QPointer<CustomerTelegramSheet> self(this);
        // The tap is empty while unlinking_ is set. Otherwise it goes through a guard, since the
        // sheet may have gone when it runs.
        auto* unlink = new DsButton(i18n::t(QStringLiteral("tgUnlink")), unlinking_ ? DsTap() : DsTap([self] {
            if (self) async::detach(self->_unlink(), QStringLiteral("telegram unlink"));
        }), DsButtonKind::danger);
        unlink->setObjectName(QStringLiteral("tg-unlink"));
        unlink->setIcon(QStringLiteral("link_off"));
        unlink->setButtonHeight(56);
    unlink->setExpand(true);
        unlink->setLoading(unlinking_);
        col->addWidget(unlink);
    }
    return w;
}
