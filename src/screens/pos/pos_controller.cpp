/*
 * Keeps the open carts, the product catalog and the shift for the sale screen, and turns taps,
 * scanned codes and payments into changes of that state. Cart edits go through commit(), which
 * saves the carts and then notifies; catalog and shift reads notify on their own. Changes made to
 * the store elsewhere come back through _onCarts(), and data changes through _onData(). The
 * network steps are coroutines that can outlast the controller or see its carts replaced, so after
 * a wait they check that it is alive and look their cart up again by id.
 */
#include "screens/pos/pos_controller.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/checkout.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/pos/pos_not_found.h"
#include "screens/pos/pos_stock.h"
#include "ui/toast.h"

#include <QDebug>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The haptic hook may be unset, so it is tested before the call.
void posSelectionClick() {
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
}

// Rethrows to recover the type, so the pointer must hold an exception. Anything other than an
// ApiError counts as not offline.
bool posOfflineFailure(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& a) {
        return a.offline;
    } catch (...) {
    }
    return false;
}

// Gives a null value when the row is not an object or lacks the key. A found value is a reference
// into the row and must not outlive it.
const Json& posRowField(const Json& row, const char* key) {
    if (!row.is_object()) return json::nullValue();
    auto it = row.find(key);
    return it == row.end() ? json::nullValue() : *it;
}

// A missing category and a blank one both come out empty, which categories() skips.
QString posTrimmedCategory(const Product& p) { return p.category().value_or(QString()).trimmed(); }

// Accepts ASCII digits only, with no prefix or spaces: "901234567" passes, "90 1234567" does not.
bool posNineDigits(const QString& s) {
    if (s.size() != 9) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

// Both connections are kept so that dispose() can cut them before the object itself is destroyed.
PosController::PosController(QObject* parent)
    : QObject(parent), state_(Carts::load()), uids_(sale_core::readSaleUids()) {
    cartsLink_ = connect(Carts::instance(), &Carts::changed, this, [this] { _onCarts(); });
    dataLink_ = connect(&Session::instance(), &Session::dataVersionChanged, this, [this] { _onData(); });
}

PosController::~PosController() { dispose(); }

// May be called ahead of the destructor, which then finds nothing left to do. The flag also stops
// coroutines still waiting for an answer: they test it on resuming.
void PosController::dispose() {
    if (disposed_) return;
    disposed_ = true;
    disconnect(cartsLink_);
    disconnect(dataLink_);
    // Nobody is told of anything after this.
    disconnect(this, &PosController::changed, nullptr, nullptr);
}

void PosController::notify() {
    // A notice lives as long as its line.
    priceNotes_.prune(state_);
    if (!disposed_) emit changed();
}

// The save is skipped when no line changed, so callers that need a repaint in that case must call
// notify() themselves.
void PosController::takeProducts_(const QList<Product>& fresh) {
    const QList<carts::LineRefresh> changed = carts::refreshLines(state_, fresh);
    priceNotes_.take(changed);
    // Parked carts keep what they show: the sale and the outbox then go at it.
    if (!changed.isEmpty()) commit();
}

// For use after a wait, when another cart may have been selected in the meantime.
bool PosController::stillActive(int64_t cartId) const {
    const Cart* cart = state_.active();
    return cart && cart->id == cartId;
}

// The pointer leads into state_.carts and dangles once the list changes or _onCarts() replaces
// state_. Fetch it again after each wait.
Cart* PosController::cartById(int64_t id) {
    for (Cart& c : state_.carts)
        if (c.id == id) return &c;
    return nullptr;
}

// ---- products and shift --------------------------------------------------------

QCoro::Task<void> PosController::load() {
    // The coroutine can resume after the controller is deleted; the guarded pointer is then null
    // and no member may be touched.
    QPointer<PosController> self(this);
    loading_ = true;
    notify();
    // The failure is held back until the check below has shown that there is still an object to
    // store it in.
    std::exception_ptr failure;
    QList<Product> rows;
    try {
        QCoro::Task<QList<Product>> all = Api::products();
        rows = co_await std::move(all);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->disposed_) co_return;
    if (failure) {
        self->loadError_ = failure;
    } else {
        self->loadError_ = nullptr;
        self->applyProducts_(rows);
    }
    self->loading_ = false;
    self->notify();
    // Started after a failed product read too, and detached, so load() finishes without waiting
    // for the shift.
    async::detach(self->loadShift(), QStringLiteral("pos: shift"));
}

// Rows without an id are dropped: lines are matched by product id, and add() dereferences it.
void PosController::applyProducts_(const QList<Product>& rows) {
    QList<Product> kept;
    for (const Product& p : rows)
        if (p.id()) kept << p;
    products_ = std::move(kept);
    takeProducts_(products_);
}

// Changes that arrive during a read are merged: three of them lead to one more read, not three.
void PosController::_onData() {
    if (disposed_) return;
    // The answer on the way may predate the change: one more read follows it.
    if (reloading_) {
        reloadAgain_ = true;
        return;
    }
    async::detach(reloadProducts_(), QStringLiteral("pos: products after a change"));
}

QCoro::Task<void> PosController::reloadProducts_() {
    QPointer<PosController> self(this);
    reloading_ = true;
    std::optional<QList<Product>> got;
    do {
        // Cleared before the request goes out, so a change during the wait sets it again and
        // forces another round.
        self->reloadAgain_ = false;
        // An earlier round's rows are already known to be outdated. If the last round fails, they
        // are not used in its place.
        got.reset();
        try {
            QCoro::Task<QList<Product>> all = Api::products();
            QList<Product> rows = co_await std::move(all);
            got = std::move(rows);
        } catch (const std::exception& e) {
            // The catalog and the lines keep what they had; the next change tries again.
            qInfo() << "pos: products not read again:" << e.what();
        }
        if (!self || self->disposed_) co_return;
    } while (self->reloadAgain_);
    // Nothing suspends between the loop's test and this line, so a change cannot slip in between
    // them and be lost.
    self->reloading_ = false;
    if (!got) co_return;
    self->applyProducts_(*got);
    self->notify();
}

QCoro::Task<void> PosController::loadShift() {
    QPointer<PosController> self(this);
    try {
        QCoro::Task<std::optional<Shift>> current = Api::currentShift();
        std::optional<Shift> open = co_await std::move(current);
        if (!self || self->disposed_) co_return;
        // An empty answer is a valid one and clears the shift; only a failed read keeps the old
        // one.
        self->shift_ = std::move(open);
        self->notify();
    } catch (const std::exception& e) {
        // The old shift stays shown; the next sale or start tries again.
        qInfo() << "pos: shift not read:" << e.what();
    }
}

// Compares with the trimmed category, so category_ must hold a name in the form categories()
// returns. An empty one means no filter.
QList<Product> PosController::visible() const {
    if (category_.isEmpty()) return products_;
    QList<Product> out;
    for (const Product& p : products_)
        if (posTrimmedCategory(p) == category_) out << p;
    return out;
}

QList<QPair<QString, int>> PosController::categories() const {
    QList<QPair<QString, int>> out;  // in order of first appearance
    // Maps a name to its index in out. The indexes hold only until the sort below.
    QHash<QString, qsizetype> at;
    for (const Product& p : products_) {
        const QString name = posTrimmedCategory(p);
        if (name.isEmpty()) continue;
        auto it = at.constFind(name);
        if (it == at.constEnd()) {
            at.insert(name, out.size());
            out.append({name, 1});
        } else {
            ++out[*it].second;
        }
    }
    // The stable sort leaves equal counts in order of first appearance: products in A, B, B, C
    // give B 2, A 1, C 1.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

void PosController::pickCategory(const QString& name) {
    category_ = name;
    notify();
}

// ---- lines ---------------------------------------------------------------------

double PosController::qtyOf(int64_t productId) const {
    const Cart* cart = active();
    if (!cart) return 0;
    for (const CartLine& l : cart->lines)
        if (l.product.id() == productId) return l.qty;
    return 0;
}

std::optional<CartLine> PosController::lastAdded() const {
    const Cart* cart = active();
    if (!cart || cart->lines.isEmpty()) return std::nullopt;
    // The remembered pair counts only for the cart it was made in. If that cart is not active, or
    // the line has since been removed, the last line stands in.
    if (lastAdded_ && lastAdded_->first == cart->id)
        for (qsizetype i = cart->lines.size() - 1; i >= 0; --i)
            if (cart->lines[i].product.id() == lastAdded_->second) return cart->lines[i];
    return cart->lines.last();
}

// The product must carry an id. Nothing in the body suspends, so the cart pointer stays valid up
// to commit().
QCoro::Task<void> PosController::add(Product product, double qty) {
    Cart* cart = state_.active();
    if (!cart) co_return;
    if (!sale_core::addLineToCart(*cart, product, qty)) {
        // Refused: the stock notice is shown there.
        notify();
        co_return;
    }
    lastAdded_ = QPair<int64_t, int64_t>(cart->id, *product.id());
    commit();
}

void PosController::step(int64_t productId, int direction) {
    posSelectionClick();
    Cart* cart = state_.active();
    if (!cart) return;
    CartLine* line = nullptr;
    for (CartLine& l : cart->lines)
        if (l.product.id() == productId) line = &l;
    if (!line) return;

    const QString unit = line->product.sN("unit").value_or(QStringLiteral("dona"));
    const double unitStep = units::isFractional(unit) ? 0.25 : 1.0;
    // Rounds to three decimals so that repeated quarter steps gather no floating-point residue.
    // From 0.1, a step up gives 0.35 and a step down gives -0.15, which removes the line.
    const double next = std::floor((line->qty + direction * unitStep) * 1000 + 0.5) / 1000;
    const double stock = line->product.stock();
    // Only a step up is held to the stock, and reaching it exactly is allowed. A line of 7 with a
    // stock of 5 can still be stepped down to 6.
    if (direction > 0 && next > stock) {
        Toast::error(line->product.name(), i18n::t(QStringLiteral("stockShort")) + QStringLiteral(": ") +
                                               units::qtyText(stock) + QLatin1Char(' ') + unit);
        return;
    }
    // The name is read before removeIf() below, after which the line pointer may no longer be
    // used.
    if (next <= 0) Toast::info(line->product.name(), i18n::t(QStringLiteral("toastRemoved")));
    line->qty = next;
    cart->lines.removeIf([](const CartLine& l) { return l.qty <= 0; });
    commit();
}

// Looks the code up, then takes one of four ways: report a failure, add a weighed product, add one
// piece, or offer the not-found dialog. The view is guarded apart from the controller because
// either may be gone after the lookup.
QCoro::Task<void> PosController::handleCode(QWidget* context, QString code, OpenIntake openIntake) {
    QPointer<PosController> self(this);
    QPointer<QWidget> view(context);
    std::optional<BarcodeLookup> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<BarcodeLookup> lookup = Api::lookupBarcode(code);
        answer = co_await std::move(lookup);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->disposed_) co_return;
    if (failure) {
        if (posOfflineFailure(failure)) {
            Beep::scanFail();
            toast::actionFailed(failure, i18n::t(QStringLiteral("offlineSearch")));
        } else {
            Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
        }
        co_return;
    }

    // The product of an answer is the service's latest: the carts' lines of it take its price and stock.
    if (const auto product = answer->product()) self->takeProducts_({*product});
    // Must come before the plain product branch: a scale answer can carry a product too, and would
    // otherwise be added as one piece instead of its weighed quantity.
    if (const auto scale = answer->scale()) {
        const auto product = answer->product();
        if (product && scale->qty() > 0) {
            Beep::scanOk();
            QCoro::Task<void> weighed = self->add(*product, scale->qty());
            co_await std::move(weighed);
        } else {
            Beep::scanFail();
            Toast::error(i18n::t(QStringLiteral("scalePluUnknown")), QStringLiteral("PLU ") + scale->plu());
        }
        co_return;
    }
    if (const auto product = answer->product()) {
        Beep::scanOk();
        QCoro::Task<void> one = self->add(*product, 1);
        co_await std::move(one);
        co_return;
    }

    Beep::scanFail();
    // The code as the service returned it is preferred; the scanned text is used when that is
    // empty.
    const QString shown = answer->code().isEmpty() ? code : answer->code();
    if (!view) co_return;
    QCoro::Task<std::optional<PosNotFoundAction>> dialog = pos_not_found::showPosNotFound(view, self, shown);
    const std::optional<PosNotFoundAction> action = co_await std::move(dialog);
    if (!self || self->disposed_) co_return;
    if (action == PosNotFoundAction::Intake && openIntake) openIntake(shown);
}

// ---- carts ---------------------------------------------------------------------

void PosController::addCart() {
    if (state_.carts.size() >= kMaxCarts) {
        Toast::error(i18n::t(QStringLiteral("cartsLimit")));
        return;
    }
    posSelectionClick();
    Cart cart = carts::newCart(carts::nextCartNo(state_.carts));
    // The id is taken before the cart is moved into the list. The new cart becomes the active one.
    state_.activeId = cart.id;
    state_.carts.push_back(std::move(cart));
    commit();
}

void PosController::selectCart(int64_t cartId) {
    posSelectionClick();
    state_.activeId = cartId;
    commit();
}

void PosController::setDiscount(int64_t discount) {
    if (Cart* cart = state_.active()) cart->discount = discount;
    commit();
}

// Changes the cart in memory only, with no save and no notice; the method reaches the store with
// the next commit().
void PosController::rememberPayment(const QString& method) {
    if (Cart* cart = state_.active()) cart->payment = method;
}

void PosController::commit() {
    // While the flag is set, _onCarts() ignores the store's signal. Without it, a save would make
    // the controller reload its own state and forget lastAdded_.
    saving_ = true;
    Carts::save(state_);
    saving_ = false;
    notify();
}

void PosController::_onCarts() {
    // Our own saves are what state_ already holds; anyone else's (a sign-out,
    // a branch switch, the kassa screen) replaces it.
    if (saving_ || disposed_) return;
    state_ = Carts::load();
    // The remembered cart or line may not exist in the state just read.
    lastAdded_.reset();
    notify();
}

// ---- the sale ------------------------------------------------------------------

QCoro::Task<std::optional<PosSaleResult>> PosController::checkout(QWidget* context, int64_t amount, QString method,
                                                                  OpenIntake openIntake, bool mixed, bool allowNegative) {
    // Starts with no debtor. The retries inside checkout_() pass on the one already chosen, so the
    // customer is not asked for twice.
    return checkout_(QPointer<QWidget>(context), amount, std::move(method), std::move(openIntake), mixed, allowNegative,
                     std::nullopt);
}

QCoro::Task<std::optional<PosSaleResult>> PosController::checkout_(QPointer<QWidget> context, int64_t amount,
                                                                   QString method, OpenIntake openIntake, bool mixed,
                                                                   bool allowNegative,
                                                                   std::optional<PosDebtCustomer> debtor) {
    QPointer<PosController> self(this);
    // One sale at a time. The retries below call this method again, so busy_ has to be cleared
    // before they start.
    if (busy_ || disposed_) co_return std::nullopt;
    const Cart* start = state_.active();
    if (!start || start->lines.isEmpty()) co_return std::nullopt;
    // The cart is found again by its id after every wait: the store may be
    // read anew meanwhile.
    const int64_t cartId = start->id;

    const int64_t total = carts::cartTotal(*start);
    // What counts towards the sale is capped at the total; the uncapped amount is kept for working
    // out the change.
    const int64_t paid = std::min(amount, total);
    const bool debt = method == QLatin1String("debt");

    sale_core::SalePayment pay;
    pay.method = method;
    // Cash takes the amount and the card the rest: for a total of 100000 and an amount of 60000,
    // 40000 goes on the card. Both parts must be above zero, so an amount of 0 or 100000 is turned
    // down.
    if (mixed && !debt) {
        if (paid <= 0) {
            Toast::error(i18n::t(QStringLiteral("splitNeedsAmount")));
            co_return std::nullopt;
        }
        if (total - paid < 1) {
            Toast::error(i18n::t(QStringLiteral("splitNothingLeft")));
            co_return std::nullopt;
        }
        pay.split = sale_core::SalePayment::Split{QStringLiteral("cash"), paid, QStringLiteral("card")};
    } else if (debt && amount > 0 && amount < total) {
        // Part paid now, the rest owed: 60000 of 100000 in cash leaves a debt of 40000. With an
        // amount of 0 there is no split and the whole total is owed.
        pay.split = sale_core::SalePayment::Split{QStringLiteral("cash"), amount, QStringLiteral("debt")};
    } else if (debt && amount > 0) {
        // Paid in full now: booking the whole total as owed would be wrong.
        Toast::error(i18n::t(QStringLiteral("splitNothingLeft")));
        co_return std::nullopt;
    }

    if (debt && !debtor) {
        if (!context) co_return std::nullopt;
        QCoro::Task<std::optional<PosDebtCustomer>> dialog =
            pos_debt_customer::showPosDebtCustomer(context, paid, start->customerPhone, total);
        std::optional<PosDebtCustomer> chosen = co_await std::move(dialog);
        // Closing the dialog without a choice ends the attempt before the cart has been touched.
        if (!self || self->disposed_ || !chosen || !context) co_return std::nullopt;
        if (!posNineDigits(chosen->phone)) {
            Toast::error(i18n::t(QStringLiteral("phoneRequired")));
            co_return std::nullopt;
        }
        debtor = std::move(chosen);
    }
    // A store read anew while the dialog was open may have taken the cart away.
    if (!self->stillActive(cartId)) co_return std::nullopt;
    // The start pointer may dangle after the dialog, so the cart is looked up afresh.
    Cart* cart = self->cartById(cartId);
    if (!cart || cart->lines.isEmpty()) co_return std::nullopt;
    if (debtor) {
        pay.customerPhone = format::phoneE164(debtor->phone);
        pay.customerId = debtor->id;
        pay.customerName = debtor->name;
        cart->customerPhone = debtor->phone;
        // Kept with the cart even when the sale is refused: the next try opens on it.
        self->commit();
    }

    // Set only after the checks above, so their early returns have nothing to undo.
    self->busy_ = true;
    self->notify();

    // A copy, because the cart can change or vanish while the request is under way. The result and
    // the stock dialog must describe what was sent.
    const Cart sold = *cart;
    sale_core::CheckoutFlags flags;
    flags.allowNegative = allowNegative;
    QCoro::Task<sale_core::CheckoutOutcome> selling = sale_core::checkout(self->uids_, sold, pay, flags);
    const sale_core::CheckoutOutcome outcome = co_await std::move(selling);
    if (!self || self->disposed_) co_return std::nullopt;

    if (const std::optional<Sale>& answer = outcome.sale) {
        PosSaleResult result;
        result.saleId = answer->id();
        result.total = outcome.request.total;
        result.discount = carts::cartDiscount(sold);
        result.method = mixed ? QStringLiteral("mixed") : method;
        result.given = amount;
        // 50000 given for a total of 47000 returns 3000. Mixed and debt sales give no change, and
        // an amount below the total yields 0 rather than a negative number.
        result.change = (mixed || debt) ? 0 : std::max<int64_t>(0, amount - result.total);
        result.lines = sold.lines;

        sale_core::dropSaleUid(self->uids_, cartId);
        self->state_.carts.removeIf([cartId](const Cart& c) { return c.id == cartId; });
        // The list is never left empty after a sale: a fresh cart numbered 1 takes the place of
        // the last one sold, and the line below has a first cart to activate.
        if (self->state_.carts.isEmpty()) self->state_.carts.push_back(carts::newCart(1));
        self->state_.activeId = self->state_.carts.first().id;
        self->lastAdded_.reset();
        // Cleared before commit(), whose notice would otherwise show the screen as still busy.
        self->busy_ = false;
        self->commit();
        Session::bumpData();
        async::detach(self->loadShift(), QStringLiteral("pos: shift after a sale"));

        // The sale is already complete here, so a failed read only leaves the detail unset. The
        // controller is not used after this wait and needs no further check.
        try {
            QCoro::Task<SaleDetail> read = Api::sale(result.saleId);
            result.detail = co_await std::move(read);
        } catch (...) {
            // A sale held in the outbox has nothing to read yet.
        }
        co_return result;
    }

    self->busy_ = false;
    self->notify();
    // Only a refusal goes on to the stock dialog; other failures are explained and end here.
    if (outcome.kind != sale_core::CheckoutOutcome::Refused) {
        sale_core::explainSaleError(outcome.error);
        co_return std::nullopt;
    }
    const QList<Json> rows = outcome.stockRows;
    QStringList names;
    for (const Json& row : rows) names << json::asStr(posRowField(row, "name")).value_or(QString());
    if (!context) co_return std::nullopt;

    QCoro::Task<std::optional<PosStockChoice>> dialog =
        pos_stock::showPosStock(context, sold, sold.displayName(), rows);
    const std::optional<PosStockChoice> choice = co_await std::move(dialog);
    if (!self || self->disposed_) co_return std::nullopt;
    if (!choice || !context) {
        Toast::error(i18n::t(QStringLiteral("stockNotEnough")), names.join(QStringLiteral(", ")));
        co_return std::nullopt;
    }

    switch (*choice) {
    case PosStockChoice::Sell: {
        // checkout_() sells whichever cart is active, so going on after a switch would sell a
        // different one.
        if (!self->stillActive(cartId)) co_return std::nullopt;
        // The same payload and therefore the same key: the service books it once.
        QCoro::Task<std::optional<PosSaleResult>> again =
            self->checkout_(context, amount, method, openIntake, mixed, true, debtor);
        std::optional<PosSaleResult> sold = co_await std::move(again);
        co_return sold;
    }
    case PosStockChoice::Intake: {
        Cart* now = self->cartById(cartId);
        // The intake opens with the barcode of the first short product, or with an empty one when
        // its line can no longer be found.
        const CartLine* line = now && !rows.isEmpty() ? pos_stock::posStockLine(*now, rows.first()) : nullptr;
        const QString barcode = line ? line->product.barcode().value_or(QString()) : QString();
        if (openIntake) openIntake(barcode);
        co_return std::nullopt;
    }
    case PosStockChoice::Trim:
    case PosStockChoice::Remove: break;
    }

    Cart* now = self->cartById(cartId);
    if (!now) co_return std::nullopt;
    for (const Json& row : rows) {
        CartLine* line = pos_stock::posStockLine(*now, row);
        if (!line) continue;
        if (*choice == PosStockChoice::Remove) {
            line->qty = 0;
            continue;
        }
        // The stock reported in the refusal takes precedence over the line's own. A line of 5 with
        // a stock of 3 becomes 3; with a stock of 0 or less it is removed below.
        const double stock = json::asDouble(posRowField(row, "stock")).value_or(line->product.stock());
        // Never more than the cashier put in the cart.
        line->qty = stock > 0 ? std::min(line->qty, stock) : 0;
    }
    now->lines.removeIf([](const CartLine& l) { return l.qty <= 0; });
    const bool left = !now->lines.isEmpty();
    self->commit();
    // The trimmed cart is saved even when no sale follows, as when nothing is left in it.
    if (!left || !self->stillActive(cartId)) co_return std::nullopt;
    // Negative stock stays disallowed, so a further shortage brings the dialog up again. The
    // amount is unchanged while the total may have dropped: 50000 given for a total now at 30000
    // returns 20000, whereas a mixed sale is turned down once the amount covers the total.
    QCoro::Task<std::optional<PosSaleResult>> again =
        self->checkout_(context, amount, method, openIntake, mixed, false, debtor);
    std::optional<PosSaleResult> trimmed = co_await std::move(again);
    co_return trimmed;
}
