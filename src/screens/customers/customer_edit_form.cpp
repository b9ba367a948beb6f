/*
 * Builds the widget that edits one customer inside a card page, together with that page's delete
 * routine and the texts for a refused save or delete. The fields are filled from the page's state
 * at construction and later edits go straight back into it, so the form keeps no draft of its own.
 * Save detaches the state's saveEdit; Delete detaches the page's _remove, which asks, removes and
 * then closes the page's route. The page is held through a guarded pointer, because a callback may
 * run after it has gone.
 */
#include "screens/customers/customer_edit_form.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/session.h"
#include "screens/customers/reminder_modes.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The bin's shake: still, then a short tilt near the end of each 4.2 s.
const KfSpec& ceTrash() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid for the Kf that is given it.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aTrash");
        k.period = 4200ms;
        k.curve = anim::Curve::linear();
        k.origin = {0, 0.8};
        // Key times are fractions of the 4200 ms period: the bin rests until 0.72 (3024 ms),
        // reaches -10 at 3276 ms and 8 at 3612 ms, and is back at 0 by 3948 ms. The first and last
        // values are equal, so the loop restarts without a jump.
        k.rotate = anim::Track{{0, 0}, {0.72, 0}, {0.78, -10}, {0.86, 8}, {0.94, 0}, {1, 0}};
        return k;
    }();
    return s;
}

// The name of the customer the server names in its refusal ("customer" of the body).
QString ceNamedCustomer(const Json& body) {
    // Each level is checked before it is read: a body that is no object, or has no customer object
    // or no name, gives an empty string, which saveFailureText takes as no customer named.
    if (!body.is_object()) return {};
    const auto c = body.find("customer");
    if (c == body.end() || !c->is_object()) return {};
    const auto n = c->find("name");
    if (n == c->end()) return {};
    return json::asStr(*n).value_or(QString());
}

} // namespace

// ---- the switch -------------------------------------------------------------------------------

// ---- rules ------------------------------------------------------------------------------------

QList<QPair<QString, QString>> CustomerEditForm::languageChoices() {
    // The Cyrillic Uzbek entry of the language table is left out of the tabs.
    return {{QStringLiteral("uz"), QStringLiteral("O'zbekcha (lotin)")}, {QStringLiteral("ru"), QStringLiteral("Русский")}};
}

// Rethrows the stored exception so that the catch clauses can sort it by type. An ApiError with
// code "phone_taken" whose body names a customer gives the phoneTaken title with that name under
// it.
QPair<QString, QString> CustomerEditForm::saveFailureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // A missing code becomes an empty string, which matches neither known code and ends at the
        // general title.
        const QString code = e.code.value_or(QString());
        const QString title = code == QLatin1String("phone_taken")      ? i18n::t(QStringLiteral("phoneTaken"))
                              : code == QLatin1String("phone_required") ? i18n::t(QStringLiteral("phoneRequired"))
                                                                         : i18n::t(QStringLiteral("error"));
        // The named customer goes before the offline message; the second line stays empty when
        // there is neither.
        const QString named = ceNamedCustomer(e.details);
        if (!named.isEmpty()) return {title, named};
        if (e.offline) return {title, e.message};
        return {title, QString()};
    } catch (...) {
    }
    // Reached for a null error and for exceptions that are not an ApiError.
    return {i18n::t(QStringLiteral("error")), QString()};
}

QPair<QString, QString> CustomerEditForm::deleteFailureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // The code is optional, and an absent one compares unequal, so an ApiError without this
        // code leaves the handler and gets the general answer below.
        if (e.code == QStringLiteral("has_open_debts")) return {i18n::t(QStringLiteral("hasOpenDebts")), QString()};
    } catch (...) {
    }
    return {i18n::t(QStringLiteral("error")), api::errorText(error)};
}

// ---- the form ---------------------------------------------------------------------------------

CustomerEditForm::CustomerEditForm(CustomerDetailPage* card, const CustomerDetail& d, QWidget* parent)
    : QWidget(parent), card_(card) {
    setObjectName(QStringLiteral("customerEditForm"));
    const AppTokens& t = tk(card);
    // The page must not be null here: its state is read without a check while the form is built.
    const CustomerCardState& st = *card->state();
    // The save and delete taps hold this guard and not the form, so they do nothing once the page
    // has gone and do not depend on the form.
    QPointer<CustomerDetailPage> owner(card);
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(0, 0, 0, 0);
    col_->setSpacing(theme::space::md);

    col_->addWidget(new FieldLabel(i18n::t(QStringLiteral("name"))));
    name_ = new InputBox;
    name_->setObjectName(QStringLiteral("ce-name"));
    // The text is set before textChanged is connected, so filling the field does not write back
    // into the state. The phone and limit fields follow the same order.
    name_->edit()->setText(st.editName());
    connect(name_->edit(), &QLineEdit::textChanged, this, [this](const QString& v) {
        if (card_) card_->state()->setEditName(v);
        syncName();
    });
    col_->addWidget(name_);
    nameError_ = new HintText(i18n::t(QStringLiteral("customerNameRequired")), t.badStrong);
    nameError_->setObjectName(QStringLiteral("ce-name-required"));
    col_->addWidget(nameError_);

    phone_ = new PhoneField({.label = i18n::t(QStringLiteral("phoneForReminders"))});
    phone_->setObjectName(QStringLiteral("ce-phone"));
    phone_->setText(st.editPhone());
    connect(phone_->edit(), &QLineEdit::textChanged, this, [this](const QString& v) {
        if (card_) card_->state()->setEditPhone(v);
    });
    col_->addSpacing(theme::space::xxs);
    col_->addWidget(phone_);

    col_->addSpacing(theme::space::xxs);
    col_->addWidget(new FieldLabel(i18n::t(QStringLiteral("customerLang"))));
    tabs_ = new DsSegTabs(st.language(), languageChoices(), [this](const QString& v) {
        if (!card_) return;
        card_->state()->setLanguage(v);
        tabs_->setValue(v);
    });
    tabs_->setObjectName(QStringLiteral("ce-language"));
    tabs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    col_->addWidget(tabs_);

    col_->addSpacing(theme::space::xxs);
    col_->addWidget(new FieldLabel(i18n::t(QStringLiteral("reminderMode"))));
    col_->addWidget(buildGrid());

    col_->addSpacing(theme::space::xxs);
    limit_ = new AmountField({.label = i18n::t(QStringLiteral("creditLimit"))});
    limit_->setObjectName(QStringLiteral("ce-limit"));
    limit_->setText(st.editCreditLimit());
    connect(limit_->edit(), &QLineEdit::textChanged, this, [this](const QString& v) {
        if (card_) card_->state()->setEditCreditLimit(v);
    });
    // The glow is given the limit field as its content, so the layout receives the glow and not
    // the field.
    glow_ = new GlowPulse(Glows::aCard(), limit_, GlowPulse::Opts{.radius = theme::radius::card});
    glow_->setObjectName(QStringLiteral("ce-limit-glow"));
    col_->addWidget(glow_);
    col_->addWidget(new HintText(i18n::t(QStringLiteral("creditLimitHint"))));

    // The block card: the switch flips it, a tap anywhere else turns it over.
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::base);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    texts->addWidget(ds::plainLabel(i18n::t(QStringLiteral("blockCustomer")), DsType::text(15, {.color = t.text, .weight = 700})));
    texts->addWidget(ds::plainLabel(i18n::t(QStringLiteral("blockCustomerHint")), DsType::text(13, {.color = t.muted, .weight = 500}), true));
    row->addLayout(texts, 1);
    switch_ = new DsSwitch(st.blocked(), [this](bool on) { setBlocked(on); }, DsSwitch::Tone::bad);
    switch_->setObjectName(QStringLiteral("ce-block-switch"));
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    block_ = new DsCard(body);
    block_->setObjectName(QStringLiteral("ce-block"));
    block_->setRadius(18);
    // The tap inverts the state's present value, and setBlocked then moves the switch along, so
    // card and switch agree.
    block_->setOnTap([this] {
        if (card_) setBlocked(!card_->state()->blocked());
    });
    // Must come after both switch_ and block_ are made: setBlocked uses them without a null check.
    setBlocked(st.blocked());
    col_->addSpacing(theme::space::xxs);
    col_->addWidget(block_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    // Kept as a member because syncName takes the tap off the button while the name is blank and
    // has to put the same one back.
    saveTap_ = [owner] {
        if (owner) async::detach(owner->state()->saveEdit(), QStringLiteral("customer save"));
    };
    save_ = new DsButton(i18n::t(QStringLiteral("save")), saveTap_);
    save_->setObjectName(QStringLiteral("ce-save"));
    save_->setIcon(QStringLiteral("check"));
    save_->setButtonHeight(56);
    save_->setExpand(true);
    save_->setMinimumWidth(80);
    save_->setLoading(st.savingEdit());
    // While a removal is running the button gets an empty tap. That choice and both loading marks
    // are read from the state here, at construction; this class does not refresh them later.
    delete_ = new DsButton(i18n::t(QStringLiteral("delete")), st.deleting() ? DsTap() : DsTap([owner] {
        if (owner) async::detach(owner->_remove(), QStringLiteral("customer delete"));
    }),
                           DsButtonKind::danger);
    delete_->setObjectName(QStringLiteral("ce-delete"));
    delete_->setIconWrapper([](QWidget* icon) { return new Kf(ceTrash(), icon); });
    delete_->setIcon(QStringLiteral("delete"));
    delete_->setButtonHeight(56);
    delete_->setLoading(st.deleting());
    // The danger button stands in the room of the primary's shadow, so both bodies line up.
    auto* deleteBox = new QWidget;
    auto* deleteLay = new QVBoxLayout(deleteBox);
    deleteLay->setContentsMargins(save_->shadowRoom());
    deleteLay->addWidget(delete_);
    buttons->addWidget(save_, 1);
    buttons->addWidget(deleteBox);
    col_->addSpacing(theme::space::xs);
    col_->addLayout(buttons);

    // The field was filled before its signal was connected, so the first check of the name is made
    // by hand, now that the save button exists.
    syncName();

    const double balance = d.n("balance");
    // The line is a notice: Delete stays tappable, and a refusal with "has_open_debts" is worded
    // by deleteFailureText.
    if (balance > 0) {
        debts_ = ds::plainLabel(i18n::t(QStringLiteral("hasOpenDebts")) + QStringLiteral(" (") + i18n::fmt(balance) + QStringLiteral(")"),
                                DsType::text(13, {.color = t.badStrong, .weight = 600}), true);
        debts_->setObjectName(QStringLiteral("ce-open-debts"));
        col_->addWidget(debts_);
    }
}

// Spaces at the ends do not count: "   " is blank, " Ali " is not.
bool CustomerEditForm::nameBlank(const QString& name) { return name.trimmed().isEmpty(); }

void CustomerEditForm::syncName() {
    // save_ is still null while the constructor is building the upper fields, hence the early
    // return.
    if (!name_ || !save_) return;
    // A customer needs a name: while it is blank the form says so and offers no save.
    const bool blank = nameBlank(name_->edit()->text());
    name_->setError(blank);
    nameError_->setVisible(blank);
    // Without a tap the button is drawn dimmed and takes no clicks.
    save_->setOnTap(blank ? DsTap() : saveTap_);
}

// Used for the first grid and for each replacement. grid_ is overwritten, so it points at the
// newest grid; the mode falls back to "soft" if the page has gone.
QWidget* CustomerEditForm::buildGrid() {
    const QString value = card_ ? card_->state()->reminderMode() : QStringLiteral("soft");
    grid_ = new ModeGrid(value, [this](const QString& key) { setMode(key); });
    grid_->setObjectName(QStringLiteral("ce-mode"));
    return grid_;
}

void CustomerEditForm::setMode(const QString& key) {
    if (!card_) return;
    card_->state()->setReminderMode(key);
    // The grid shows its choice as it was made: a new one in its place, after the tap has finished.
    QPointer<ModeGrid> old(grid_);
    // Queued, because setMode is called from inside the old grid's own tap; the replacement waits
    // until that call has returned. With this form as context, the call is dropped if the form is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, old] {
            if (!old) return;
            // The position is read while the old grid is still in the layout. The new one goes in
            // at that index, and the hidden one leaves the layout when it is deleted.
            const int at = col_->indexOf(old);
            old->hide();
            old->deleteLater();
            col_->insertWidget(at, buildGrid());
        },
        Qt::QueuedConnection);
}

// The one place where state, switch and card colour are set together; the switch, the card's tap
// and the constructor come through here.
void CustomerEditForm::setBlocked(bool on) {
    if (card_) card_->state()->setBlocked(on);
    switch_->setOn(on);
    const AppTokens& t = tk(this);
    block_->setColor(on ? t.badSoft : QColor());
    block_->setProperty("blocked", on);
}

// ---- saving and deleting ----------------------------------------------------------------------

QCoro::Task<void> CustomerDetailPage::_remove() {
    // Nothing to do before the detail has loaded, and a second removal is not started while one is
    // running.
    if (!st_->detail() || st_->deleting()) co_return;
    if (st_->notSentYet()) {
        CustomerCardState::tellNotSentYet();
        co_return;
    }
    QPointer<CustomerDetailPage> self(this);
    sheets::ConfirmOpts opts;
    opts.okText = i18n::t(QStringLiteral("delete"));
    opts.danger = true;
    auto asked = sheets::confirmDialog(this, i18n::t(QStringLiteral("customerDeleteConfirm")), opts);
    const bool confirmed = co_await std::move(asked);
    // The dialog may have stayed open for long, so everything is checked again: the page may be
    // gone or no longer shown, or a removal may have begun meanwhile. self is tested before a
    // member is touched.
    if (!confirmed || !self || !self->stillShown() || st_->deleting()) co_return;
    // Copied before the wait, so the test after it does not read a member of a page that may have
    // been destroyed.
    const bool embedded = embedded_;
    auto removal = st_->remove();
    const bool closeNow = co_await std::move(removal);
    // An embedded page is left where it is; otherwise its route is closed when the state's
    // remove() answers true.
    if (!closeNow || embedded || !self) co_return;
    if (Navigator* nav = Navigator::of(this)) {
        if (Route* route = nav->routeOf(this)) nav->close(route);
    }
}
