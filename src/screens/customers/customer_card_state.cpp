/*
 * Carries out the requests behind one customer card and turns their answers into the state its
 * views are rebuilt from. A write checks its input, raises a busy flag, awaits the call through
 * async::attempt and looks at whether the card is still there before it touches a member. A
 * successful debt, edit or payment bumps the session data and ends in load(), whose answer goes
 * through applyDetail() and refills the edit fields. Payments run in a free coroutine holding a
 * guarded pointer, so they can finish without the card.
 */
#include "screens/customers/customer_card_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/session.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customer_edit_form.h"
#include "ui/toast.h"

#include <QPointer>

namespace {

// A payment; everything after the answer but the reload also happens when the card is gone.
QCoro::Task<bool> cardPay(QPointer<CustomerCardState> card, int64_t debtId, int64_t amount) {
    const Json sum(amount);
    auto call = Api::payDebt(debtId, sum);
    auto paid = async::attempt(nullptr, std::move(call));  // told and counted whatever became of the card
    const auto got = co_await std::move(paid);
    if (got.error) {
        toast::actionFailed(got.error, i18n::t(QStringLiteral("paymentNotSaved")));
        co_return false;
    }
    Toast::success(i18n::t(QStringLiteral("toastPaymentSaved")), i18n::fmt(double(amount)));
    Session::bumpData();
    // The card may have been destroyed while the payment was on its way, so the guard is read only
    // after the wait.
    if (card) {
        auto reload = card->load();
        co_await std::move(reload);
    }
    // The result speaks of the payment alone: a reload that fails does not turn it into false.
    co_return true;
}

} // namespace

CustomerCardState::CustomerCardState(int64_t customerId, QObject* parent) : QObject(parent), customerId_(customerId) {}

void CustomerCardState::tellNotSentYet() {
    Toast::error(i18n::tx(QStringLiteral("Mijoz hali yuborilmagan"), QStringLiteral("Клиент ещё не отправлен")),
                 offline::needInternetText());
}

// The field appears for a loaded customer without a phone, and also once the server has refused a
// debt for want of one, whatever the loaded record says.
bool CustomerCardState::phoneFieldShown() const {
    return phoneNeeded_ || (detail_ && !CustomerDetailPage::hasPhone(*detail_));
}

bool CustomerCardState::saveAllowed() const { return !phoneFieldShown() || format::isPhoneFilled(debtPhone_); }

// The phone goes out in E.164 form and the limit as a whole number, both converted from the
// formatted text of the fields; the blocked flag is sent as 1 or 0, not as a boolean.
Json CustomerCardState::saveBody() const {
    Json body = Json::object();
    body["name"] = editName_.trimmed().toStdString();
    body["phone"] = format::phoneE164(editPhone_).toStdString();
    body["language"] = language_.toStdString();
    body["reminder_mode"] = reminderMode_.toStdString();
    body["credit_limit"] = int64_t(format::amountValue(editCreditLimit_));
    body["is_blocked"] = blocked_ ? 1 : 0;
    return body;
}

// A fresh customer ends edit or debt mode and overwrites the edit fields, while the debt form's
// text is left alone.
void CustomerCardState::applyDetail(const CustomerDetail& d) {
    detail_ = d;
    loadError_ = nullptr;
    mode_ = Mode::view;
    refillEdit(d);
    emit changed();
}

void CustomerCardState::applyError(std::exception_ptr e) {
    loadError_ = std::move(e);
    emit changed();
}

void CustomerCardState::refillEdit(const CustomerDetail& d) {
    editName_ = d.s("name");
    editPhone_ = format::formatPhoneSoft(d.s("phone"));
    const double limit = d.creditLimit();
    // A limit of zero or less shows as an empty field; a limit of 1500000.4 is rounded to 1500000
    // before it is formatted.
    editCreditLimit_ = limit > 0 ? format::formatAmount(QString::number(json::jsRound(limit))) : QString();
    blocked_ = d.isBlocked();
    language_ = d.language();
    reminderMode_ = d.s("reminder_mode", QStringLiteral("soft"));
}

QCoro::Task<void> CustomerCardState::load() {
    // The number taken here marks this load as the newest. If load 1 is still waiting when load 2
    // starts, loadSeq_ is 2, and the answer to load 1 is dropped even if it comes last.
    const int seq = ++loadSeq_;
    auto call = Api::customer(customerId_);
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    // The gone test must stay first: comparing loadSeq_ reads a member, which a destroyed card no
    // longer has.
    if (got.gone || seq != loadSeq_) co_return;
    if (got.error) {
        if (detail_) toast::loadFailed(got.error);
        else applyError(got.error);
        co_return;
    }
    applyDetail(*got.value);
}

QCoro::Task<void> CustomerCardState::retry() {
    loadError_ = nullptr;
    emit changed();
    co_await load();
}

void CustomerCardState::toggleEdit() {
    mode_ = mode_ == Mode::edit ? Mode::view : Mode::edit;
    formError_.clear();
    emit changed();
}

void CustomerCardState::startDebt() {
    mode_ = Mode::debt;
    formError_.clear();
    emit changed();
}

void CustomerCardState::cancelDebt() {
    mode_ = Mode::view;
    emit changed();
}

// Typing emits the narrow signal instead of changed(), so the card is not rebuilt at each
// keystroke.
void CustomerCardState::setDebtPhone(const QString& t) {
    debtPhone_ = t;
    emit saveAllowedChanged();
}

QCoro::Task<void> CustomerCardState::addDebt() {
    if (!detail_ || savingDebt_) co_return;
    const qint64 amount = format::amountValue(debtAmount_);
    if (amount == 0) {
        formError_ = i18n::t(QStringLiteral("nameAmountRequired"));
        emit changed();
        co_return;
    }
    // A date the picker cannot read (31.02, or half typed) is refused rather
    // than the debt saved without it.
    const QString dueText = debtDue_.trimmed();
    const std::optional<QString> due = format::maskedDateToIso(dueText);
    // An unreadable date comes back either as no value or as the text "bad", so both are tested;
    // an empty field passes and means no due date.
    if (!dueText.isEmpty() && (!due || *due == QLatin1String("bad"))) {
        formError_ = i18n::t(QStringLiteral("dateInvalid"));
        emit changed();
        co_return;
    }
    formError_.clear();
    savingDebt_ = true;
    emit changed();

    std::optional<QString> phone;
    if (format::isPhoneFilled(debtPhone_)) phone = format::phoneE164(debtPhone_);
    const QString note = debtNote_;
    const QString dueIso = due.value_or(QString());
    // The id and the name are copied before the wait, because a load finishing meanwhile can
    // replace detail_.
    const int64_t cid = detail_->id();
    const QString name = detail_->s("name");
    const Json sum(amount);
    auto call = Api::createDebt(sum, phone, dueIso, note, cid);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    if (got.gone) co_return;
    if (got.error) {
        savingDebt_ = false;
        const auto refusal = got.apiError();
        if (refusal && refusal->code == QStringLiteral("customer_phone_required")) {
            // This makes phoneFieldShown() true, so saveAllowed() now asks for a filled phone
            // before the next try. The typed amount, note and date stay.
            phoneNeeded_ = true;
            Toast::error(i18n::t(QStringLiteral("phoneRequired")));
        } else if (!customer_detail::explainDebtError(got.error)) {
            toast::actionFailed(got.error, i18n::t(QStringLiteral("debtNotSaved")));
        }
        emit changed();
        co_return;
    }
    Toast::success(i18n::t(QStringLiteral("toastDebtSaved")), name + QStringLiteral(" · ") + i18n::fmt(double(amount)));
    savingDebt_ = false;
    phoneNeeded_ = false;
    debtAmount_.clear();
    debtNote_.clear();
    debtPhone_.clear();
    debtDue_.clear();
    mode_ = Mode::view;
    emit changed();
    // The guard is taken before the bump, so that a card destroyed in the course of it is noticed
    // before load() uses its members.
    QPointer<CustomerCardState> self(this);
    Session::bumpData();
    if (!self) co_return;
    co_await load();
}

QCoro::Task<void> CustomerCardState::saveEdit() {
    if (!detail_ || savingEdit_) co_return;
    formError_.clear();
    if (CustomerEditForm::nameBlank(editName_)) {
        Toast::error(i18n::t(QStringLiteral("customerNameRequired")));
        co_return;
    }
    if (!format::isPhoneFilled(editPhone_)) {
        Toast::error(i18n::t(QStringLiteral("phoneRequired")));
        co_return;
    }
    if (notSentYet()) {
        tellNotSentYet();
        co_return;
    }
    // The name for the notice is the one being sent; the field may be changed while the request
    // runs.
    const QString name = editName_.trimmed();
    const Json body = saveBody();
    savingEdit_ = true;
    emit changed();
    auto call = Api::updateCustomer(customerId_, body);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    // Gone comes first here too, since shown() calls a function stored in the card.
    if (got.gone || !shown()) co_return;
    savingEdit_ = false;
    if (got.error) {
        const auto [title, second] = CustomerEditForm::saveFailureText(got.error);
        Toast::error(title, second);
        emit changed();
        co_return;
    }
    Toast::success(i18n::t(QStringLiteral("saved")), name);
    emit changed();
    QPointer<CustomerCardState> self(this);
    Session::bumpData();
    if (!self) co_return;
    co_await load();
}

QCoro::Task<bool> CustomerCardState::remove() {
    if (!detail_ || deleting_) co_return false;
    const QString name = detail_->s("name");
    deleting_ = true;
    emit changed();
    auto call = Api::deleteCustomer(customerId_);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    if (got.error) {
        // A refusal that comes back after the card closed has no one to tell.
        if (got.gone || !shown()) co_return false;
        deleting_ = false;
        const auto [title, second] = CustomerEditForm::deleteFailureText(got.error);
        Toast::error(title, second);
        emit changed();
        co_return false;
    }
    // The deletion happened: told and counted even when the card has gone; the flag stays set.
    Toast::info(i18n::t(QStringLiteral("toastCustomerDeleted")), name);
    Session::bumpData();
    co_return !got.gone && shown();
}

DebtPayFn CustomerCardState::payFn() {
    QPointer<CustomerCardState> self(this);
    // The lambda is no coroutine itself: it hands the guard by value to cardPay, so a running
    // payment does not depend on the lambda staying alive.
    return [self](int64_t id, int64_t amount) { return cardPay(self, id, amount); };
}

QCoro::Task<void> CustomerCardState::panelPay(int64_t debtId, int64_t amount) {
    if (paying_) co_return;
    paying_ = true;
    emit changed();
    const DebtPayFn pay = payFn();
    // cardPay() also awaits the reload, so paying_ stays set until the card has the new balances
    // or the reload has failed.
    auto call = pay(debtId, amount);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    if (got.gone) co_return;
    paying_ = false;
    // No value means the task threw and false means the payment was refused; in both cases the
    // typed amount is kept for another try.
    if (got.value.value_or(false)) payAmount_.clear();
    emit changed();
}
