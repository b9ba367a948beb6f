// Recording a sale from the sale screen: the checks of what the payment panel
// holds, the sale through the shared checkout, the service's refusals with the
// sell-anyway offer, and on success the sold cart's removal and the reloads.
#include "screens/kassa/pay_state.h"
#include "screens/kassa/sale_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/checkout.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "ui/toast.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

const QString kDebtMethod = QStringLiteral("debt");

// The sold cart leaves the state; the first remaining one becomes active when
// the sold one was, and a new cart numbered 1 takes the place of the last one.
void dropSoldCart(CartState& state, int64_t cartId) {
    const bool wasActive = state.active() && state.active()->id == cartId;
    state.carts.erase(std::remove_if(state.carts.begin(), state.carts.end(),
                                     [cartId](const Cart& c) { return c.id == cartId; }),
                      state.carts.end());
    if (state.carts.isEmpty()) {
        const Cart fresh = carts::newCart(1);
        state.carts = {fresh};
        state.activeId = fresh.id;
    } else if (wasActive || !state.active() || state.active()->id != state.activeId) {
        state.activeId = state.carts.first().id;
    }
}

// Who the sale was made for: the token and the shop at the time it was sent.
struct SaleOwner {
    QString token;
    int64_t shopId = 0;
    static SaleOwner now() {
        SaleOwner o;
        o.token = Session::token().value_or(QString());
        if (const auto& shop = Session::shop()) o.shopId = shop->i("id");
        return o;
    }
    bool operator==(const SaleOwner&) const = default;
};

// A sale answered after its screen has gone: only the sold cart and its key
// leave the stored carts, read anew, and only for the session that sold it.
void forgetSoldCartInStore(int64_t cartId, const SaleOwner& owner) {
    if (!(SaleOwner::now() == owner) || owner.token.isEmpty()) return;
    CartState stored = Carts::load();
    const bool present = std::any_of(stored.carts.begin(), stored.carts.end(),
                                     [cartId](const Cart& c) { return c.id == cartId; });
    if (present) {
        dropSoldCart(stored, cartId);
        Carts::save(stored);
    }
    Json uids = sale_core::readSaleUids();
    sale_core::dropSaleUid(uids, cartId);
    Session::bumpData();
}

QString shortNames(const QList<Json>& rows) {
    QStringList names;
    for (const Json& row : rows) {
        const auto it = row.find("name");
        names << (it == row.end() ? QString() : json::asStr(*it).value_or(QString()));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

QCoro::Task<void> PayState::_checkout(bool allowNegative) {
    if (busy_) co_return;
    Cart* c = cart();
    if (!c) co_return;
    // Lines whose quantity is 0 are never sent: a cart of only such lines is empty.
    Json items = sale_core::saleItemsOf(*c);
    if (c->lines.isEmpty() || !items.is_array() || items.empty()) co_return;

    const bool debt = _debtInvolved();
    // A cart left on debt must not become a debt sale for a cashier who may not sell on debt.
    if (debt && !Perms::can(QStringLiteral("pos_debt"))) {
        Toast::error(i18n::tx(QStringLiteral("Nasiyaga sotishga ruxsat yo'q"), QStringLiteral("Нет права продавать в долг")));
        co_return;
    }
    if (debt && !format::isPhoneFilled(c->customerPhone)) {
        Toast::error(i18n::t(QStringLiteral("phoneRequired")));
        co_return;
    }
    if (debt && !knownCustomer_ && c->customerName.trimmed().isEmpty()) {
        Toast::error(i18n::t(QStringLiteral("debtNeedsCustomer")));
        co_return;
    }
    const int64_t total = carts::cartTotal(*c);
    const int64_t part = std::min<int64_t>(format::amountValue(splitAmount_), total);
    const bool split = splitMethod_.has_value();
    if (split && part <= 0) {
        Toast::error(i18n::t(QStringLiteral("splitNeedsAmount")));
        co_return;
    }
    if (split && total - part <= 0) {
        Toast::error(i18n::t(QStringLiteral("splitNothingLeft")));
        co_return;
    }
    QString due;
    if (debt && !dueDate_.trimmed().isEmpty()) {
        const std::optional<QString> iso = format::maskedDateToIso(dueDate_.trimmed());
        if (!iso || *iso == QLatin1String("bad")) {
            Toast::error(i18n::tx(QStringLiteral("Sana noto'g'ri"), QStringLiteral("Неверная дата")));
            co_return;
        }
        due = *iso;
    }
    sale_core::SalePayment pay;
    pay.method = payment_;
    if (split) {
        // Debt first: the typed part is what the second method pays now, the debt takes the rest.
        const bool debtFirst = _debtFirst();
        pay.split = sale_core::SalePayment::Split{debtFirst ? *splitMethod_ : payment_, part,
                                                  debtFirst ? kDebtMethod : *splitMethod_};
    }
    if (debt) {
        if (knownCustomer_) {
            // An id of 0 or below names nobody: the service would file the debt under no customer.
            if (const int64_t id = knownCustomer_->i("id"); id > 0) pay.customerId = id;
            pay.customerName = knownCustomer_->s("name");
        } else {
            pay.customerName = c->customerName.trimmed();
        }
        pay.customerPhone = format::phoneE164(c->customerPhone);
    }
    pay.dueDate = due;

    const int64_t cartId = c->id;
    const SaleOwner owner = SaleOwner::now();
    QPointer<PayState> self(this);
    QPointer<SaleState> screen(sale_);
    setBusy_(true);

    sale_core::CheckoutFlags flags;
    flags.allowNegative = allowNegative;
    QCoro::Task<sale_core::CheckoutOutcome> selling = sale_core::checkout(sale_->saleUidsRef(), *c, pay, flags);
    const sale_core::CheckoutOutcome outcome = co_await std::move(selling);
    if (outcome.sale) {
        const int64_t saleId = outcome.sale->id();
        const std::optional<double> booked = outcome.sale->nN("total");
        // The service books its own prices: a total of its own is told with both figures.
        const bool differs = booked && sale_core::totalDiffers(*booked, total);
        QString sub = differs ? sale_core::collectedAndBooked(double(total), *booked) : i18n::fmt(double(total));
        if (debt) sub += QStringLiteral(" · ") + i18n::t(QStringLiteral("writtenToDebts"));
        if (differs)
            Toast::info(i18n::t(QStringLiteral("saleTotalDiffers")), sub);
        else
            Toast::success(i18n::t(QStringLiteral("saleSaved")), sub);
        if (!self || !screen) {
            forgetSoldCartInStore(cartId, owner);
            co_return;
        }
        SaleState* sale = screen.data();
        async::detach(sale->_afterSale(saleId, total), QStringLiteral("kassa: after the sale"));
        if (!self || !screen) co_return;
        sale->soldCart(cartId);
        self->_onCartSwitched();
        async::detach(sale->_loadToday(), QStringLiteral("kassa: today's figures"));
        async::detach(sale->_loadMyKpi(), QStringLiteral("kassa: my KPI"));
        Session::bumpData();
        if (self) self->setBusy_(false);
        co_return;
    }

    if (outcome.kind != sale_core::CheckoutOutcome::Refused) {
        sale_core::explainSaleError(outcome.error);
        if (self) self->setBusy_(false);
        co_return;
    }
    const QList<Json> rows = outcome.stockRows;
    if (!self || !screen) co_return;
    self->setBusy_(false);
    QCoro::Task<bool> asking = sale_core::askSellAnyway(screen->screen(), rows);
    const bool sell = co_await std::move(asking);
    if (!self || !screen) co_return;
    if (sell) {
        QCoro::Task<void> again = self->_checkout(true);
        co_await std::move(again);
        co_return;
    }
    Toast::error(i18n::t(QStringLiteral("stockNotEnough")), shortNames(rows));
}

void SaleState::soldCart(int64_t cartId) {
    sale_core::dropSaleUid(saleUids_, cartId);
    dropSoldCart(carts_, cartId);
}
