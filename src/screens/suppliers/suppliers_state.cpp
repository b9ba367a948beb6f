/*
 * Works out the texts, sums and choices the supplier list and card show, and runs the requests
 * behind them. A load waits for the Api call, drops the answer when its object is gone or its
 * screen is no longer shown, then stores the result and emits changed(), from which the views
 * redraw. A payment is saved first, then bumps the session's data, tells the list through
 * onChanged_ and reloads the card. The desk's pick sits in one static slot, so applyItems() has to
 * clear it when that supplier leaves the list.
 */
#include "screens/suppliers/suppliers_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/toast.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// These literals hold Cyrillic and the ‘ sign, so they are read as UTF-8; the keys of spT() are
// plain ASCII.
QString spTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString spT(const char* key) { return i18n::t(QString::fromLatin1(key)); }
} // namespace

namespace supplier_rules {

double total(const QList<Supplier>& items) {
    double sum = 0;
    for (const Supplier& s : items) sum += s.balance();
    return sum;
}

int owedCount(const QList<Supplier>& items) {
    return int(std::count_if(items.begin(), items.end(), [](const Supplier& s) { return s.balance() > 0; }));
}

bool hasPhone(const std::optional<QString>& phone) { return phone && !phone->isEmpty(); }

QString avatarTone(double balance) { return balance > 0 ? QStringLiteral("accent") : QStringLiteral("ok"); }

std::optional<int64_t> selectedId(const QList<Supplier>& items, const std::optional<int64_t>& picked) {
    // A pick is returned without looking it up in items; it is applyItems() that drops a pick no
    // longer listed.
    if (picked) return picked;
    if (items.isEmpty()) return std::nullopt;
    return items.first().id();
}

QString selectedName(const QList<Supplier>& items, const std::optional<int64_t>& id) {
    // The empty list leaves here, so the first() at the end always has an element. An id that is
    // missing or not listed gives the first supplier's name.
    if (items.isEmpty()) return {};
    for (const Supplier& s : items)
        if (id && s.id() == *id) return s.name();
    return items.first().name();
}

QString openBadge(int owed) {
    const QString n = QString::number(owed);
    return i18n::tx(n + QStringLiteral(" ta qarz ochiq"), QStringLiteral("Открытых долгов: ") + n);
}

QString countsLine(int listed, int owed) {
    const QString l = QString::number(listed), o = QString::number(owed);
    return i18n::tx(l + QStringLiteral(" ta postavshik · ") + o + QStringLiteral(" tasiga qarz"),
                    l + QStringLiteral(" поставщиков · долг: ") + o);
}

QString cardSub(const Supplier& s) {
    QStringList parts;
    if (hasPhone(s.phone())) parts << format::formatPhoneSoft(*s.phone());
    if (s.balance() <= 0) parts << spTx("qarz yo‘q", "долга нет");
    // A phone that formats to nothing would leave a stray " · " in front of the next part, so
    // empty parts go before the join.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

// Any status but the exact "paid" counts as open, an unknown one too; statusBadge() follows the
// same rule and shows such a debt as active.
bool isOpen(const SupplierDebt& d) { return d.status() != QLatin1String("paid"); }

int openCount(const SupplierDetail& d) {
    int n = 0;
    for (const SupplierDebt& x : d.debts()) n += isOpen(x) ? 1 : 0;
    return n;
}

QString heroLine(const SupplierDetail& d) {
    QStringList parts{spT("myDebt")};
    if (const int n = openCount(d); n > 0) parts << QString::number(n) + QStringLiteral(" × ") + spT("statusActive");
    if (hasPhone(d.phone())) {
        const QString shown = format::formatPhoneSoft(*d.phone());
        if (!shown.isEmpty()) parts << shown;
    }
    return parts.join(QStringLiteral(" · "));
}

QString earliestDue(const SupplierDetail& d) {
    QStringList dues;
    for (const SupplierDebt& x : d.debts())
        if (isOpen(x) && x.dueDate() && !x.dueDate()->isEmpty()) dues << *x.dueDate();
    if (dues.isEmpty()) return QStringLiteral("—");
    // The dates are sorted as text, which gives the order of days only while they are written
    // year, month, day with leading zeros.
    std::sort(dues.begin(), dues.end());
    const QString day = format::fmtDay(dues.first());
    return day.isEmpty() ? QStringLiteral("—") : day;
}

std::optional<SupplierDebt> firstOpen(const SupplierDetail& d) {
    for (const SupplierDebt& x : d.debts())
        if (isOpen(x)) return x;
    return std::nullopt;
}

QString sumCell(const SupplierDebt& d) {
    // An open debt of 1000 with 250.5 paid leaves 749.5, and the floor of 750.0 gives "750". One
    // overpaid by 2.5 gives -2.5, the floor of -2.0, so "-2": halves go up, not away from zero.
    const double v = isOpen(d) ? d.amount() - d.paidAmount() : d.amount();
    const double r = std::floor(v + 0.5);
    if (!std::isfinite(r)) return QStringLiteral("0");
    // Only the bare digits are grouped; the sign is put back in front afterwards.
    const QString digits = QString::number(std::abs(r), 'f', 0);
    return (r < 0 ? QStringLiteral("-") : QString()) + i18n::thousands(digits);
}

Badge statusBadge(const QString& status) {
    if (status == QLatin1String("paid")) return {spTx("to‘langan", "оплачен"), QStringLiteral("ok")};
    if (status == QLatin1String("overdue")) return {spTx("kechikkan", "просрочен"), QStringLiteral("bad"), true};
    return {spTx("faol", "активен"), QStringLiteral("accent")};
}

QString noteCell(const SupplierDebt& d) {
    const auto note = d.note();
    return note && !note->isEmpty() ? *note : spTx("Qarz", "Долг");
}

DebtRowData rowOf(const SupplierDebt& d) {
    DebtRowData r;
    r.id = d.id();
    r.amount = d.amount();
    r.paidAmount = d.paidAmount();
    r.note = d.note();
    r.dueDate = d.dueDate();
    r.status = d.status();
    return r;
}

BotState botState(const std::optional<SupplierTelegram>& tg) {
    // The order decides: a linked supplier stays linked even if an invite is still present, and
    // only an unlinked one without an invite text becomes noPhone.
    if (!tg) return BotState::none;
    if (tg->linked()) return BotState::linked;
    const auto invite = tg->invite();
    return invite && !invite->isEmpty() ? BotState::invite : BotState::noPhone;
}

QString inviteText(const QString& link) { return spT("orderTgInviteText") + QStringLiteral("\n") + link; }

} // namespace supplier_rules

// ---- the list ----------------------------------------------------------------------------------

std::optional<int64_t>& SuppliersState::pcSelected() {
    // Handing out a reference lets select() and applyItems() write straight into the shared slot.
    static std::optional<int64_t> id;
    return id;
}

QCoro::Task<void> SuppliersState::load() {
    QPointer<SuppliersState> self(this);
    std::optional<QList<Supplier>> got;
    std::exception_ptr failure;
    try {
        auto call = Api::suppliers();
        got = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may be deleted during the wait, so self is tested before any member is read. A
    // hidden screen drops failures as well as lists.
    if (!self || !self->shown()) co_return;
    if (failure) {
        // Without a list the error takes the view; with one, the old list stays and only a toast
        // reports the failed reload.
        if (!items_) {
            error_ = failure;
            emit changed();
        } else {
            toast::loadFailed(failure);
        }
        co_return;
    }
    applyItems(*got);
}

QCoro::Task<void> SuppliersState::retry() {
    // load() leaves error_ alone until it has an answer, so the error is cleared and announced
    // here to bring the loading view back first.
    error_ = nullptr;
    emit changed();
    co_await load();
}

void SuppliersState::select(int64_t id) {
    pcSelected() = id;
    emit changed();
}

std::optional<int64_t> SuppliersState::selected() const {
    return items_ ? supplier_rules::selectedId(*items_, pcSelected()) : std::nullopt;
}

void SuppliersState::applyItems(const QList<Supplier>& items) {
    items_ = items;
    error_ = nullptr;
    // With 7 picked and only 3 and 5 arriving, the pick is reset and selected() falls back to 3.
    // This must come before changed(), whose listeners ask for the selection.
    if (auto& picked = pcSelected()) {
        const bool listed = std::any_of(items.begin(), items.end(), [&](const Supplier& s) { return s.id() == *picked; });
        if (!listed) picked.reset();
    }
    emit changed();
}

void SuppliersState::applyError(std::exception_ptr e) {
    error_ = std::move(e);
    emit changed();
}

// ---- the card ----------------------------------------------------------------------------------

SupplierCardState::SupplierCardState(int64_t supplierId, std::function<void()> onChanged, QObject* parent)
    : QObject(parent), id_(supplierId), onChanged_(std::move(onChanged)) {}

QCoro::Task<void> SupplierCardState::load() {
    QPointer<SupplierCardState> self(this);
    std::optional<SupplierDetail> got;
    std::exception_ptr failure;
    try {
        auto call = Api::supplier(id_);
        got = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->shown()) co_return;
    if (failure) {
        // The same split as in the list: a failed first load fills error_, a failed reload keeps
        // the card as it was.
        if (!detail_) {
            error_ = failure;
            emit changed();
        } else {
            Toast::error(spT("error"), api::errorText(failure));
        }
        co_return;
    }
    applyDetail(*got);
}

QCoro::Task<void> SupplierCardState::retry() {
    error_ = nullptr;
    emit changed();
    co_await load();
}

// The result speaks of the payment alone. load() handles its own failure, so a payment that was
// saved gives true even if the card could not reload or was closed meanwhile.
QCoro::Task<bool> SupplierCardState::pay(int64_t debtId, int64_t amount) {
    QPointer<SupplierCardState> self(this);
    try {
        auto call = Api::paySupplierDebt(debtId, amount);
        co_await std::move(call);
    } catch (...) {
        // No check of self here: the user hears of a failed payment even after closing the card.
        toast::actionFailed(std::current_exception(), spT("paymentNotSaved"));
        co_return false;
    }
    Toast::success(spT("toastPaymentSaved"), i18n::fmt(double(amount)));
    Session::bumpData();
    if (!self) co_return true;
    // The list's reload runs beside the card's; only the card's is waited for.
    if (onChanged_) onChanged_();
    // onChanged_ is the owner's code and may have deleted this card, hence the second check.
    if (!self) co_return true;
    co_await self->load();
    co_return true;
}

DebtPayFn SupplierCardState::payFn() {
    QPointer<SupplierCardState> self(this);
    // The captures live in the function object and not in the coroutine, so self is read only
    // before the wait; keep new uses of it there too.
    return [self](int64_t id, int64_t amount) -> QCoro::Task<bool> {
        if (!self) co_return false;
        co_return co_await self->pay(id, amount);
    };
}

void SupplierCardState::applyDetail(const SupplierDetail& d) {
    detail_ = d;
    error_ = nullptr;
    emit changed();
}

void SupplierCardState::applyError(std::exception_ptr e) {
    error_ = std::move(e);
    emit changed();
}

// ---- the Telegram block ------------------------------------------------------------------------

QCoro::Task<void> SupplierBotState::fetch() {
    if (started_) co_return;
    // Set before the wait, so a second call during the request does nothing. A failure does not
    // clear it, and this object will not ask again.
    started_ = true;
    QPointer<SupplierBotState> self(this);
    try {
        auto call = Api::supplierTelegram(id_);
        SupplierTelegram tg = co_await std::move(call);
        if (self) self->applyTelegram(tg);
    } catch (...) {
        if (self) toast::loadFailed(std::current_exception());
    }
}

void SupplierBotState::applyTelegram(const SupplierTelegram& tg) {
    // State handed in counts as fetched and keeps a later fetch() from replacing it.
    started_ = true;
    tg_ = tg;
    emit changed();
}

// ---- adding a debt -----------------------------------------------------------------------------

QCoro::Task<void> AddSupplierDebtState::addDebt(QString nameText, QString amountText, QString note, QString dueText) {
    // A second tap while the first save is under way must not create the debt twice.
    if (saving_) co_return;
    const QString name = nameText.trimmed();
    const int64_t amount = format::amountValue(amountText);
    if (name.isEmpty() || amount <= 0) {
        err_ = spT("nameAmountRequiredShort");
        emit changed();
        co_return;
    }
    const std::optional<QString> due = format::maskedDateToIso(dueText);
    // The due date is optional: no date and the "bad" mark both go out as an empty string.
    const QString dueSent = due && *due != QLatin1String("bad") ? *due : QString();
    err_.clear();
    saving_ = true;
    emit changed();
    QPointer<AddSupplierDebtState> self(this);
    std::exception_ptr failure;
    try {
        auto call = Api::createSupplierDebt(name, amount, note, dueSent);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // Taken once after the wait for both outcomes. The page's check runs only if the object still
    // lives, and a page that set none counts as shown.
    const bool open = self && (!self->shown || self->shown());
    if (failure) {
        if (!open) co_return;
        saving_ = false;
        err_ = debt_rows::failText(failure);
        emit changed();
        toast::actionFailed(failure, spT("debtNotSaved"));
        co_return;
    }
    // The toast and the bump come before the check of open, because the debt is saved even if the
    // page was left.
    Toast::success(spT("toastSupplierSaved"), name + QStringLiteral(" · ") + i18n::fmt(double(amount)));
    Session::bumpData();
    if (!open) co_return;
    saving_ = false;
    emit changed();
    // Kept last, since closing the page may delete this object.
    if (closeSaved) closeSaved();
}
