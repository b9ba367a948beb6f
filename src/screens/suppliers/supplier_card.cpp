/*
 * Builds the view of one supplier: the money owed, a call button, a Telegram block and the debts,
 * either as a page pushed on a navigator or embedded in another view. Two state objects parented
 * to the page hold the data. When one emits changed, the widget listening to it drops its old body
 * and builds a new one instead of updating labels in place. The Telegram block is carried over
 * from one page body to the next, so it is made once per page. Tap handlers run long after the
 * building method has returned, so they hold copies of values or guarded pointers.
 */
#include "screens/suppliers/supplier_card.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/links.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace supplier_rules;

namespace {

// Takes both wordings at the call site. They are decoded as UTF-8 because the literals hold
// Cyrillic and curly quotes, while scT takes a plain key and looks the text up.
QString scTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString scT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QLabel* scLabel(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

// The ringing phone: still, then -14, +12 and -8 degrees between 70 % and 86 % of 2.8 s.
const KfSpec& scRing() {
    // Built once, on the first call, and shared by all call buttons. Of the 2.8 s period the phone
    // rests until 1.96 s (0.70) and is level again at about 2.41 s (0.86). The equal values at 0
    // and 0.70 are what hold it still, and ending on 0 lets the loop restart without a jump.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("supRing");
        k.period = 2800ms;
        k.curve = anim::Curve::linear();
        k.rotate = anim::Track{{0, 0}, {0.70, 0}, {0.74, -14}, {0.78, 12}, {0.82, -8}, {0.86, 0}, {1, 0}};
        return k;
    }();
    return s;
}

// The bot tile's bob: 3 up and back every 4 s.
const KfSpec& scBob() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("supBob");
        k.period = 4000ms;
        // The top of the bob comes at half the period, so 2 s in. The value is negative because y
        // grows downwards in Qt.
        k.ty = anim::Track{{0, 0}, {0.5, -3}, {1, 0}};
        return k;
    }();
    return s;
}

// A round button of white at 18 % on the hero, or of the accent's soft colour elsewhere.
class ScRoundCall : public DsTappable {
public:
    ScRoundCall(bool onHero, DsTap tap) : onHero_(onHero) {
        setOnTap(std::move(tap));
        setFixedSize(48, 48);
        setPressScale(0.94);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Comes before the drawing so that the press effect applies to the circle painted below.
        applyPress(p);
        const AppTokens& t = tk(this);
        p.setPen(Qt::NoPen);
        // 46 of 255 is the 18 % of white.
        p.setBrush(onHero_ ? QColor(255, 255, 255, 46) : t.accentSoft);
        // Pulled in by 1 on each side, so the 48 wide button draws a circle of 46 and its smoothed
        // edge is not cut off at the widget's border.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    bool onHero_;
};

// Returns the widget to put in a layout, which is not always the button itself: on the hero the
// button comes wrapped in a glow. Look it up by the name supCall instead of relying on the
// returned type. The phone is captured by value, so the tap does not depend on the supplier data
// it came from.
QWidget* callButton(const QString& phone, bool onHero, const AppTokens& t) {
    auto* btn = new ScRoundCall(onHero, [phone] { async::detach(links::callPhone(phone), QStringLiteral("supplier call")); });
    btn->setObjectName(QStringLiteral("supCall"));
    btn->setToolTip(scTx("Qo‘ng‘iroq", "Позвонить"));
    auto* lay = ds::rowOf(btn, 0);
    auto* icon = new Glyph(QStringLiteral("call"), 22, onHero ? QColor(Qt::white) : t.accentStrong);
    // The icon and its animation wrapper both let the mouse through. Otherwise they would lie over
    // the middle of the button and take the presses meant for it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ring = new Kf(scRing(), icon);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(ring, 0, Qt::AlignCenter);
    if (!onHero) return btn;
    return new GlowPulse(Glows::aCall(), btn);
}

QScrollArea* scScroll(QWidget* column, const char* name) {
    auto* scroll = verticalScroller(nullptr, column);
    scroll->setObjectName(QString::fromLatin1(name));
    return scroll;
}

// One figure box of the embedded head.
QWidget* scBox(const QString& label, const QString& value, const QColor& color, const char* name, const AppTokens& t) {
    // The painter runs at each repaint, after this function has returned, so the colour tokens are
    // captured by value and not by reference.
    auto* box = new PaintedBox([t](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface2);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    });
    box->setObjectName(QString::fromLatin1(name));
    auto* col = ds::column(box, 4, QMargins(14, 12, 14, 12));
    col->addWidget(scLabel(label, 12, 600, t.muted));
    auto* v = new DsElidedText(value, DsType::text(20, {.color = color, .weight = 800}));
    // The value gets its own name derived from the box: supPcOwe gives supPcOweValue.
    v->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
    v->setSmallestSize(14);
    col->addWidget(v);
    return box;
}

} // namespace

// ---- the hero ----------------------------------------------------------------------------------

SupplierHero::SupplierHero(QWidget* child, QWidget* parent) : QWidget(parent) {
    // The child sits in a padded inner widget, and that goes into the sheen, which therefore
    // covers the whole hero and not just the text. The sheen uses the same corner radius as
    // paintEvent; change both together or the light will run past the rounded corners.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(theme::space::xxl, 18, theme::space::xxl, 18);
    il->addWidget(child);
    lay->addWidget(new Sheen(inner, Sheen::Opts{.radius = theme::radius::x5l, .period = 6000ms, .alpha = 0.18}));
}

// Paints only the gradient. Qt draws a parent before its children, so the sheen and the text end
// up on top of it.
void SupplierHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::brandGradient(QRectF(rect().topLeft(), rect().bottomRight())));
    p.drawRoundedRect(QRectF(rect()), theme::radius::x5l, theme::radius::x5l);
}

// ---- the Telegram block ------------------------------------------------------------------------

SupplierBot::SupplierBot(SupplierBotState* state, bool fetch, QWidget* parent) : QWidget(parent), st_(state), fetch_(fetch) {
    setObjectName(QStringLiteral("supBot"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    // A null state is accepted: rebuild then takes the state as none and the block stays hidden.
    if (st_) connect(st_, &SupplierBotState::changed, this, &SupplierBot::rebuild);
    rebuild();
}

// The read is tied to being shown, not to construction, so a block that is never shown does not
// start it from here. Show events come again each time the widget reappears, and fetched() keeps a
// finished read from being repeated.
void SupplierBot::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (fetch_ && st_ && !st_->fetched()) async::detach(st_->fetch(), QStringLiteral("supplier telegram"));
}

void SupplierBot::rebuild() {
    // The old card is hidden at once but deleted later, since changed may arrive while one of its
    // own buttons is still handling a click. The pointer is cleared here because the return for
    // none below would otherwise leave it pointing at a deleted card.
    if (body_) {
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    shown_ = st_ ? botState(st_->tg()) : BotState::none;
    // The whole block hides itself for none, so it takes no room in the page's column. The page
    // reads the same shown_ value through shownState() when it puts the block into a new body.
    setVisible(shown_ != BotState::none);
    if (shown_ == BotState::none) return;
    const AppTokens& t = tk(this);
    struct Head {
        const char* tone;
        GlyphIcon icon;
        const char* title;
        const char* text;
    };
    // None has already returned above, so the last branch serves the remaining state, a supplier
    // without a phone. Title and text are translation keys, looked up further down.
    const Head h = shown_ == BotState::linked   ? Head{"ok", {0xE163, GlyphStyle::Round}, "supBotLinked", "supBotLinkedSub"}
                   : shown_ == BotState::invite ? Head{"accent", {0xE163, GlyphStyle::Outlined}, "supBotTitle", "supBotHint"}
                                                : Head{"warn", glyph::icons::warningAmber, "supBotNoPhone", "supBotNoPhoneSub"};
    const ToneColors tone = t.tone(QString::fromLatin1(h.tone));
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("supBotCard"));
    card->setProperty("state", int(shown_));
    card->setPadding(QMargins(16, 14, 16, 14));
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 12);
    auto* head = new QWidget;
    auto* row = ds::rowOf(head, 12);
    auto* tile = new PaintedBox([c = tone.soft](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, theme::radius::xl, theme::radius::xl);
    });
    tile->setFixedSize(40, 40);
    ds::rowOf(tile, 0)->addWidget(new Glyph(h.icon, 22, tone.strong), 0, Qt::AlignCenter);
    row->addWidget(new Kf(scBob(), tile), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* title = scLabel(scT(h.title), 15, 700, t.text, true);
    title->setObjectName(QStringLiteral("supBotHeadTitle"));
    texts->addWidget(title);
    texts->addWidget(scLabel(scT(h.text), 13, 400, t.muted, true));
    row->addLayout(texts, 1);
    col->addWidget(head);
    if (shown_ == BotState::invite) {
        // The invite state can only come from a non-null st_, so it is used here without another
        // check. The message is made once, so the link box, the SMS and the copy button all hand
        // out the same text.
        const QString link = st_->tg()->invite().value_or(QString());
        const QString message = inviteText(link);
        auto copy = [message] { async::detach(links::copyToClipboard(message), QStringLiteral("supplier invite copy")); };
        auto* box = new LinkBox(link, scT("copy"), copy);
        box->setObjectName(QStringLiteral("supBotLink"));
        col->addWidget(box);
        auto* buttons = new QWidget;
        auto* br = ds::rowOf(buttons, 10);
        const QString phone = st_->tg()->phone().value_or(QString());
        // Without a phone there is no SMS button, and the copy button, being the only one with a
        // stretch, takes the full width of the row.
        if (!phone.isEmpty()) {
            auto* sms = new DsButton(scT("orderTgInviteSms"), [phone, message] {
                async::detach(links::sendSms(phone, message), QStringLiteral("supplier invite sms"));
            }, DsButtonKind::secondary);
            sms->setObjectName(QStringLiteral("supBotSms"));
            sms->setIcon(QStringLiteral("sms"));
            sms->setButtonHeight(44);
            sms->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            br->addWidget(sms, 1);
        }
        auto* cp = new DsButton(scT("orderTgInviteCopy"), copy, DsButtonKind::outline);
        cp->setObjectName(QStringLiteral("supBotCopy"));
        cp->setIcon(QStringLiteral("content_copy"));
        cp->setButtonHeight(44);
        // Equal widths whatever the labels: a phone-wide card must not be pushed wider.
        cp->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        br->addWidget(cp, 1);
        col->addWidget(buttons);
    }
    card->setChild(inner);
    body_ = card;
    lay_->addWidget(card);
    card->show();
}

// ---- the card ----------------------------------------------------------------------------------

SupplierDetailPage::SupplierDetailPage(int64_t supplierId, QString name, bool embedded, std::function<void()> onChanged,
                                       bool autoLoad, QWidget* parent)
    : QWidget(parent), embedded_(embedded), autoLoad_(autoLoad), name_(std::move(name)),
      st_(new SupplierCardState(supplierId, std::move(onChanged), this)), bot_(new SupplierBotState(supplierId, this)) {
    setObjectName(embedded ? QStringLiteral("supCardEmbedded") : QStringLiteral("supCardPage"));
    st_->setShownCheck([this] { return stillShown(); });
    connect(st_, &SupplierCardState::changed, this, &SupplierDetailPage::rebuild);
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    rebuild();
    if (autoLoad) async::detach(st_->load(), QStringLiteral("supplier card load"));
}

// Lets the card state ask whether the page still matters. An embedded card, or one outside a
// navigator, always counts as shown. A pushed page counts only while the navigator still has a
// route for it, so it turns false once the page has been closed.
bool SupplierDetailPage::stillShown() const {
    if (embedded_) return true;
    Navigator* nav = Navigator::of(this);
    return !nav || nav->routeOf(this) != nullptr;
}

// What stands in for the card until there is a detail: the error with a retry if the state has
// one, else the loading view. The retry holds a guarded pointer, so a tap after the state is gone
// does nothing.
QWidget* SupplierDetailPage::placeholder() {
    if (st_->error()) {
        QPointer<SupplierCardState> st(st_);
        auto* v = new ErrorView(st_->error(), [st] {
            if (st) async::detach(st->retry(), QStringLiteral("supplier card retry"));
        });
        v->setObjectName(QStringLiteral("supCardError"));
        return v;
    }
    auto* v = new LoadingView(4);
    v->setObjectName(QStringLiteral("supCardLoading"));
    return v;
}

// Replaces the entire body, and is called by the constructor and by each changed of the card
// state. Scroll position and other widget state inside the old body are therefore lost, apart from
// the Telegram block. The order matters: rescue that block, drop the old body, build the new one,
// then announce it with rebuilt.
void SupplierDetailPage::rebuild() {
    ++rebuilds_;
    // The Telegram block stays across reloads: it fetches once per open card.
    if (botView_) {
        botView_->hide();
        // Moving the block back under the page takes it out of the old body, which would otherwise
        // delete it along with its other children.
        botView_->setParent(this);
    }
    if (body_) {
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    QWidget* next = nullptr;
    // The placeholder is used only while no detail exists, so an error that arrives when a detail
    // is already held does not replace the card. The title is the name the page was opened with
    // until the loaded one is known.
    if (!st_->detail()) {
        next = embedded_ ? placeholder() : new SubPage({.title = name_, .body = placeholder()});
    } else {
        const SupplierDetail& d = *st_->detail();
        auto* column = new QWidget;
        auto* col = new QVBoxLayout(column);
        col->setContentsMargins(theme::space::xl, embedded_ ? theme::space::xl : theme::space::base, theme::space::xl,
                                theme::space::page);
        col->setSpacing(theme::space::lg);
        col->addWidget(embedded_ ? pcHead(d) : hero(d));
        if (!botView_) botView_ = new SupplierBot(bot_, autoLoad_);
        col->addWidget(botView_);
        // The block was hidden explicitly when it left the old body and would stay so. It is shown
        // again only if it has something to say.
        botView_->setVisible(botView_->shownState() != BotState::none);
        // A block hidden as none gets no show event, so its own showEvent cannot start the read.
        // The page starts it here instead, provided loading is allowed, the page is visible and
        // nothing has been fetched yet.
        if (autoLoad_ && !bot_->fetched() && isVisible()) async::detach(bot_->fetch(), QStringLiteral("supplier telegram"));
        col->addWidget(new DsSectionLabel(scT("debtHistory")));
        if (embedded_) {
            col->addWidget(pcDebtTable(d));
        } else {
            QList<DebtRowData> rows;
            for (const SupplierDebt& x : d.debts()) rows << rowOf(x);
            auto* list = new DebtRows(rows, scT("markPaid"), st_->payFn(), true);
            list->setObjectName(QStringLiteral("supDebtRows"));
            col->addWidget(list);
        }
        col->addStretch(1);
        // The pushed page keeps its column to a width of 860, while the embedded one fills the
        // room its host gives it.
        QWidget* inner = embedded_ ? column : static_cast<QWidget*>(new Constrained(column, 860));
        auto* scroll = scScroll(inner, "supCardScroll");
        QPointer<SupplierCardState> st(st_);
        new PullToRefresh(scroll, [st] {
            if (st) async::detach(st->load(), QStringLiteral("supplier card refresh"));
        });
        next = embedded_ ? static_cast<QWidget*>(scroll) : new SubPage({.title = d.name(), .body = scroll});
    }
    body_ = next;
    lay_->addWidget(next);
    // Makes the new body visible at once in a page already on screen, so listeners to rebuilt find
    // it shown.
    next->show();
    emit rebuilt();
}

QWidget* SupplierDetailPage::hero(const SupplierDetail& d) {
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* row = ds::rowOf(inner, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xs);
    // White at 217 of 255, about 85 %, keeps this line a little quieter than the pure white
    // balance below it.
    auto* line = scLabel(heroLine(d), 14, 500, QColor(255, 255, 255, 217), true);
    line->setObjectName(QStringLiteral("supHeroLine"));
    texts->addWidget(line);
    auto* big = new DsBigNumber(i18n::group(d.balance()), scT("currency"), 34, QColor(Qt::white));
    big->setObjectName(QStringLiteral("supHeroBalance"));
    texts->addWidget(big);
    row->addLayout(texts, 1);
    // hasPhone guards each use of *d.phone() in this class, since the phone is optional. Without
    // one the button is left out and the texts take the full width.
    if (hasPhone(d.phone())) row->addWidget(callButton(*d.phone(), true, t), 0, Qt::AlignVCenter);
    auto* h = new SupplierHero(inner);
    h->setObjectName(QStringLiteral("supHero"));
    return h;
}

QWidget* SupplierDetailPage::pcHead(const SupplierDetail& d) {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("supPcHead"));
    auto* col = ds::column(w, 14);

    auto* who = new QWidget;
    auto* row = ds::rowOf(who, 12);
    auto* avatar = new InitialsAvatar({.name = d.name(), .size = 52, .rounded = true, .tone = avatarTone(d.balance())});
    avatar->setObjectName(QStringLiteral("supPcAvatar"));
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(d.name(), DsType::title(t.text, 20));
    name->setObjectName(QStringLiteral("supPcName"));
    texts->addWidget(name);
    if (hasPhone(d.phone())) texts->addWidget(scLabel(format::formatPhoneSoft(*d.phone()), 14, 500, t.muted));
    row->addLayout(texts, 1);
    if (hasPhone(d.phone())) row->addWidget(callButton(*d.phone(), false, t), 0, Qt::AlignVCenter);
    col->addWidget(who);

    auto* boxes = new QWidget;
    auto* br = ds::rowOf(boxes, 12);
    // Only a balance above zero gets the bad tone; zero or a negative one gets the ok tone.
    const QColor owe = d.balance() > 0 ? t.badStrong : t.okStrong;
    br->addWidget(scBox(scTx("Qarzim", "Мой долг"), i18n::group(d.balance()) + QStringLiteral(" ") + scT("currency"), owe,
                        "supPcOwe", t),
                  1);
    br->addWidget(scBox(scTx("To‘lash muddati", "Срок оплаты"), earliestDue(d), t.text, "supPcDue", t), 1);
    col->addWidget(boxes);

    auto* buttons = new QWidget;
    auto* bl = ds::rowOf(buttons, 10);
    // The button acts on one debt, the one firstOpen picks, while the box above shows the balance.
    // With no open debt payTap stays empty, and the button is still laid out but has no action.
    const std::optional<SupplierDebt> first = firstOpen(d);
    DsTap payTap;
    if (first) {
        QPointer<SupplierDetailPage> self(this);
        const DebtRowData r = rowOf(*first);
        payTap = [self, r] {
            if (self) async::detach(self->_payRow(r), QStringLiteral("supplier pay"));
        };
    }
    auto* pay = new DsButton(scTx("To‘landi deb belgilash", "Отметить оплаченным"), payTap);
    pay->setObjectName(QStringLiteral("supPcPay"));
    pay->setIcon(QStringLiteral("check"));
    pay->setButtonHeight(48);
    pay->setExpand(true);
    bl->addWidget(pay, 1);
    if (hasPhone(d.phone())) {
        const QString phone = *d.phone();
        auto* copy = new DsButton(scTx("Nusxalash", "Копировать"), [phone] {
            bool ok = false;
            try {
                // A false result and an exception end in the same error toast. The number is
                // copied as stored, and only the toast shows it formatted.
                ok = platform::clipboard().setText(phone);
            } catch (const std::exception&) {
                ok = false;
            }
            if (ok) Toast::success(scTx("Nusxalandi", "Скопировано"), format::formatPhoneSoft(phone));
            else Toast::error(scT("copyFailed"), scT("copyFailedSub"));
        }, DsButtonKind::outline);
        copy->setObjectName(QStringLiteral("supPcCopy"));
        copy->setIcon(QStringLiteral("content_copy"));
        copy->setButtonHeight(48);
        bl->addWidget(copy);
    }
    col->addWidget(buttons);
    return w;
}

QWidget* SupplierDetailPage::pcDebtTable(const SupplierDetail& d) {
    const AppTokens& t = tk(this);
    const QList<SupplierDebt> debts = d.debts();
    if (debts.isEmpty()) {
        auto* none = scLabel(scTx("Qarz yozilmagan", "Долгов нет"), 14, 500, t.muted);
        none->setObjectName(QStringLiteral("supPcNoDebts"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, theme::space::page, 0, theme::space::page);
        return none;
    }
    auto* box = new PaintedBox([t](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface2);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    });
    box->setObjectName(QStringLiteral("supPcTable"));
    // The margin of 1 keeps the rows and dividers off the border line painted by the box.
    auto* col = ds::column(box, 0, QMargins(1, 1, 1, 1));
    // Header and rows go through the same helper, which is what keeps the columns aligned. The
    // widths are shared 5:3:3, so 550 pixels left after margins and gaps come to about 250, 150
    // and 150.
    auto cells = [](QWidget* w, QWidget* a, QWidget* b, QWidget* c) {
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
        l->setSpacing(0);
        l->addWidget(a, 5);
        l->addSpacing(theme::space::sm);
        l->addWidget(b, 3);
        l->addSpacing(theme::space::xl);
        l->addWidget(c, 3);
    };
    // The divider painter copies the colour because it runs later. The outer lambda may hold t by
    // reference, as it is called only inside this method.
    auto divider = [&t] {
        auto* line = new PaintedBox([c = t.line](QPainter& p, const QRectF& r) { p.fillRect(r, c); });
        line->setFixedHeight(1);
        return line;
    };
    auto* header = new QWidget;
    auto* sumHead = scLabel(scTx("Summa", "Сумма"), 12, 700, t.muted);
    sumHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cells(header, scLabel(scTx("Izoh (qanday tovar)", "Комментарий (товар)"), 12, 700, t.muted), sumHead,
          scLabel(scTx("Holat", "Статус"), 12, 700, t.muted));
    col->addWidget(header);
    for (const SupplierDebt& x : debts) {
        // Added before each row, so a line separates the header from the first row and none
        // follows the last.
        col->addWidget(divider());
        const bool open = isOpen(x);
        auto* row = new DsTappable;
        row->setObjectName(QStringLiteral("supPcRow"));
        row->setProperty("debtId", qlonglong(x.id()));
        // Only an open debt gets a tap and the hand cursor. The row data is copied per row, so
        // each tap opens the sheet for its own debt.
        if (open) {
            QPointer<SupplierDetailPage> self(this);
            const DebtRowData r = rowOf(x);
            row->setOnTap([self, r] {
                if (self) async::detach(self->_payRow(r), QStringLiteral("supplier pay"));
            });
            row->setCursor(Qt::PointingHandCursor);
        }
        auto* note = new QWidget;
        auto* nl = ds::column(note, 2);
        auto* noteText = new DsElidedText(noteCell(x), DsType::text(14, {.color = t.text, .weight = 600}));
        noteText->setObjectName(QStringLiteral("supPcNote"));
        nl->addWidget(noteText);
        if (const QString created = x.s("created_at"); !created.isEmpty()) {
            // The day is left out both when the debt has no creation time and when the formatter
            // returns nothing for it, so no empty label adds height to the row.
            const QString day = format::fmtDay(created);
            if (!day.isEmpty()) nl->addWidget(scLabel(day, 12, 400, t.muted));
        }
        auto* sum = new DsElidedText(sumCell(x), DsType::text(15, {.color = t.text, .weight = 700}));
        sum->setObjectName(QStringLiteral("supPcSum"));
        sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const Badge b = statusBadge(x.status());
        auto* badge = new DsBadge(b.text, b.tone);
        badge->setObjectName(QStringLiteral("supPcBadge"));
        QWidget* status = badge;
        if (b.blink) status = new Blink(badge, 2400ms);
        auto* statusBox = new QWidget;
        auto* sl = ds::rowOf(statusBox, 0);
        sl->addWidget(status, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The stretch takes up the rest of the column, so the badge keeps its own width at the
        // left edge instead of being widened.
        sl->addStretch(1);
        cells(row, note, sum, statusBox);
        col->addWidget(row);
    }
    return box;
}

// Opens the payment sheet for one debt, with the same pay function the narrow list receives. The
// row is taken by value because the coroutine outlives the tap that started it. Nothing is redrawn
// here: the card follows only when the state emits changed.
QCoro::Task<void> SupplierDetailPage::_payRow(DebtRowData row) {
    auto sheet = debt_rows::showDebtPaySheet(this, st_->payFn(), scT("markPaid"), row);
    co_await std::move(sheet);
}

namespace supplier_card {

QCoro::Task<void> openSupplier(QWidget* context, int64_t id, QString name) {
    Navigator* nav = Navigator::of(context);
    // Checked before the page is made, since a page without a navigator to take it would have no
    // owner.
    if (!nav) co_return;
    // The name serves as the title while the supplier loads. Passing false for embedded gives the
    // page its sub-page frame, and makes stillShown depend on the navigator's route.
    auto* page = new SupplierDetailPage(id, name, false);
    auto pushed = nav->push(page, QStringLiteral("supplier"));
    co_await std::move(pushed);
}

} // namespace supplier_card
