/*
 * Keeps the payment choice of the active cart consistent while the cashier changes method, splits
 * the sum, edits the debt customer or switches carts. Method, phone and name are written to the
 * cart as well as to the fields here, while the split, due date and cash given are held here
 * alone. Changes that can bring debt in or take it out end in _checkLookup, which compares the
 * phone now wanted with the last one handled and starts a look-up, drops it or leaves it be.
 * Answers come back later and are matched by a sequence number before they touch the state.
 */
#include "screens/kassa/pay_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_state.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const QString kCash = QStringLiteral("cash");
const QString kCard = QStringLiteral("card");
const QString kDebt = QStringLiteral("debt");

bool mayDebt() { return Perms::can(QStringLiteral("pos_debt")); }

} // namespace

PayState::PayState(SaleState* sale) : QObject(sale), sale_(sale) {}

// Null when no cart is active, so callers test it. It is asked for anew after a wait, because
// another cart may be active by then.
Cart* PayState::cart() const { return sale_->editCarts_().active(); }

QStringList PayState::_methods() {
    QStringList m{kCash, kCard};
    if (mayDebt()) m << kDebt;
    return m;
}

// An empty optional compares unequal to a string, so without a split the main method alone
// decides.
bool PayState::_debtInvolved() const { return payment_ == kDebt || splitMethod_ == kDebt; }

// In this order the typed amount is what the second method pays and the debt takes the rest: with
// debt, card and 30 000 typed of 100 000, the debt is 70 000.
bool PayState::_debtFirst() const { return payment_ == kDebt && splitMethod_.has_value(); }

int64_t PayState::rest() const {
    const Cart* c = cart();
    const int64_t total = c ? carts::cartTotal(*c) : 0;
    // The typed part is capped at the total: of 100 000, typing 30 000 leaves 70 000 and typing
    // 150 000 leaves 0.
    return std::max<int64_t>(0, total - std::min<int64_t>(format::amountValue(splitAmount_), total));
}

// One method is excluded, so the search ends at the first or second entry: cash gives card, card
// and debt give cash.
QString PayState::otherMethod(const QString& m) {
    for (const QString& x : {kCash, kCard, kDebt}) {
        if (x == m) continue;
        if (x == kDebt && !mayDebt()) continue;
        return x;
    }
    return kCash;
}

QString PayState::usableMethod(const QString& stored) {
    // A cart left on debt by a cashier who may sell on debt is never sold so by one who may not.
    if (stored == kDebt && !mayDebt()) return kCash;
    // An unknown stored value becomes cash, so the tabs and the checkout get a method they know.
    if (stored != kCash && stored != kCard && stored != kDebt) return kCash;
    return stored;
}

void PayState::haptic() const {
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
}

void PayState::start() {
    if (Cart* c = cart()) {
        payment_ = usableMethod(c->payment);
        // The corrected method goes back to the cart, so that the cart and payment_ agree.
        c->payment = payment_;
    }
    _syncCartFields();
    QPointer<PayState> self(this);
    // Run from the event loop, since the check may call setState and notify the views, which
    // should not happen inside the starting call.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_checkLookup();
    });
}

void PayState::setBusy_(bool on) {
    sale_->setState([&] { busy_ = on; });
}

void PayState::setLookupAnswer_(std::optional<Customer> customer) {
    const Cart* c = cart();
    // With the key set to the current digits, _checkLookup sees no change while debt is involved
    // and the phone is filled; the raised number makes a pending look-up discard its answer.
    lookupKey_ = c ? format::phoneDigits(c->customerPhone) : QString();
    ++lookupSeq_;
    sale_->setState([&] {
        knownCustomer_ = std::move(customer);
        lookingUp_ = false;
    });
}

void PayState::_setPayment(const QString& m) {
    payment_ = m;
    if (Cart* c = cart()) c->payment = m;
    // The two halves must differ: with cash split to card, picking card as the main method turns
    // the second one to cash.
    if (splitMethod_ && *splitMethod_ == m) splitMethod_ = otherMethod(m);
    haptic();
    sale_->_commit();
    _checkLookup();
}

void PayState::_openSplit() {
    const QString second = otherMethod(payment_);
    sale_->setState([&] {
        splitMethod_ = second;
        splitAmount_.clear();
    });
    haptic();
    _checkLookup();
}

void PayState::_closeSplit() {
    sale_->setState([&] {
        splitMethod_.reset();
        splitAmount_.clear();
    });
    // If debt was the second method it is no longer involved, and the check then drops the known
    // customer.
    _checkLookup();
}

void PayState::_pickSplitMethod(const QString& m) {
    haptic();
    sale_->setState([&] { splitMethod_ = m; });
    _checkLookup();
}

void PayState::editSplitAmount(const QString& text) {
    sale_->setState([&] { splitAmount_ = text; });
}

void PayState::editDebtPhone(const QString& text) {
    debtPhone_ = text;
    // The field keeps the text as typed while the cart gets bare digits, the form the look-up key
    // is compared in.
    if (Cart* c = cart()) c->customerPhone = format::phoneDigits(text);
    sale_->_commit();
    _checkLookup();
}

void PayState::editDebtName(const QString& text) {
    debtName_ = text;
    if (Cart* c = cart()) c->customerName = text;
    // No look-up follows, because its key depends on the phone and not on the name.
    sale_->_commit();
}

void PayState::editDueDate(const QString& text) {
    sale_->setState([&] { dueDate_ = text; });
}

// The key is empty unless debt is involved and the phone is complete. Equal keys stop here, so
// repeated calls for one phone send one request.
void PayState::_checkLookup() {
    const Cart* c = cart();
    QString key;
    if (c && _debtInvolved() && format::isPhoneFilled(c->customerPhone)) key = format::phoneDigits(c->customerPhone);
    if (key == lookupKey_) return;
    lookupKey_ = key;
    // Raised even when no request follows, so that an answer still on its way no longer matches.
    const int seq = ++lookupSeq_;
    if (key.isEmpty()) {
        sale_->setState([&] {
            knownCustomer_.reset();
            // Cleared here because the outdated look-up returns without touching the flag.
            lookingUp_ = false;
        });
        return;
    }
    sale_->setState([&] { lookingUp_ = true; });
    async::detach(lookup(key, seq), QStringLiteral("kassa: customer look-up"));
}

QCoro::Task<void> PayState::lookup(QString key, int seq) {
    const QString phone = format::phoneE164(key);
    QCoro::Task<std::optional<Customer>> call = Api::lookupCustomer(phone);
    auto attempt = async::attempt(this, std::move(call));
    // If the phone changes while number 4 waits, the number becomes 5 and the answer to 4 is
    // ignored.
    const auto got = co_await std::move(attempt);
    // Gone, or the phone changed since: a newer look-up (or none) holds.
    if (got.gone || lookupSeq_ != seq) co_return;
    // No message for a failure: the name field shows as for an unknown customer.
    const std::optional<Customer> found = got.ok() ? *got.value : std::nullopt;
    sale_->setState([&] {
        knownCustomer_ = found;
        lookingUp_ = false;
    });
    if (found) {
        // The customer's own record now supplies the name, so a name typed earlier is removed from
        // both the cart and the field.
        if (Cart* c = cart()) c->customerName.clear();
        debtName_.clear();
        sale_->_commit();
    }
}

void PayState::_onCartSwitched(bool save) {
    if (Cart* c = cart()) {
        payment_ = usableMethod(c->payment);
        c->payment = payment_;
    }
    // These are not stored on the cart, so without the reset the previous cart's split and due
    // date would apply to the new one.
    splitMethod_.reset();
    splitAmount_.clear();
    dueDate_.clear();
    _syncCartFields();
    if (save) sale_->_commit();
    else sale_->setState();
    _checkLookup();
}

void PayState::_syncCartFields() {
    const Cart* c = cart();
    debtPhone_ = c ? _localPhone(c->customerPhone) : QString();
    debtName_ = c ? c->customerName : QString();
}

QString PayState::_localPhone(const QString& phone) {
    if (format::phoneDigits(phone).isEmpty()) return {};
    QString s = format::formatPhone(phone);
    // Removes the four characters of the country prefix; trimming then drops a space left in
    // front.
    if (s.startsWith(QLatin1String("+998"))) s = s.mid(4);
    return s.trimmed();
}

QCoro::Task<void> PayState::_openPayPage() {
    const Cart* c = cart();
    if (payPageOpen_ || !c || c->lines.isEmpty()) co_return;
    Navigator* nav = Navigator::of(sale_->screen());
    if (!nav) co_return;
    QPointer<PayState> self(this);
    // Set after the early returns, so a failed opening cannot leave it on, and before the push, so
    // a second call finds it on.
    payPageOpen_ = true;
    auto* page = new PayPage(this);
    Route* route = nav->pushRoute(page, QStringLiteral("kassa-pay"));
    QCoro::Task<QVariant> closed = Navigator::result(route);
    co_await std::move(closed);
    if (self) self->payPageOpen_ = false;
}

QCoro::Task<void> PayState::_openBargain() {
    const Cart* c = cart();
    if (!c) co_return;
    QPointer<PayState> self(this);
    // The discount belongs to the cart the sheet was opened for, even if another one became active meanwhile.
    const int64_t id = c->id;
    QCoro::Task<std::optional<int64_t>> sheet =
        bargain_sheet::showBargainSheet(sale_->screen(), carts::cartDiscount(*c), carts::cartFull(*c), carts::cartRows(*c));
    const std::optional<int64_t> v = co_await std::move(sheet);
    if (!self || !v) co_return;
    // Searched by id after the wait; if the cart has been removed by then, nothing is changed.
    for (Cart& x : self->sale_->editCarts_().carts) {
        if (x.id != id) continue;
        x.discount = *v;
        self->sale_->_commit();
        break;
    }
}

// _checkout does not read this amount, so it has no effect on the recorded sale.
void PayState::editCashGiven(const QString& text) {
    sale_->setState([&] { cashGiven_ = text; });
}

