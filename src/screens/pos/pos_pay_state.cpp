/*
 * Holds the payment choices for one cart and turns them into a checkout call. The taps rewrite the
 * method, the split flag or the amount text and then emit changed; totals are worked out from the
 * cart at each read, so a trimmed cart shows at once. finish() first copies the cart into sold_,
 * and cart() prefers that copy until the checkout answers. After close() the operations return
 * early and changed is no longer emitted.
 */
#include "screens/pos/pos_pay_state.h"

#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "screens/pos/pos_ui.h"
#include "ui/toast.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

QString ptx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

const QString kCash = QStringLiteral("cash");
const QString kCard = QStringLiteral("card");
const QString kDebt = QStringLiteral("debt");

} // namespace

PosPayState::PosPayState(PosController* controller, OnDone onDone, PosController::OpenIntake openIntake,
                         QObject* parent)
    : QObject(parent), controller_(controller), onDone_(std::move(onDone)), openIntake_(std::move(openIntake)) {
    const Cart* c = cart();
    // The method comes first because the opening amount depends on it. For a total of 43 500, cash
    // opens with "50000", card with "43500" and debt with an empty text. Without a cart it is cash
    // and "0".
    method_ = startMethod(c ? c->payment : QString());
    given_ = startAmount(method_, total());
    if (controller_) connect(controller_, &PosController::changed, this, [this] { onController(); });
}

PosPayState::~PosPayState() { close(); }

void PosPayState::close() {
    // Runs again from the destructor, so a second call must do nothing.
    if (closed_) return;
    closed_ = true;
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
}

void PosPayState::changed_() {
    if (!closed_) emit changed();
}

void PosPayState::onController() {
    // While the sale runs the cart may be trimmed for the stock and sent again: the copy follows it.
    if (sold_) {
        const Cart* a = controller_->active();
        // The id check keeps the copy when the controller has already moved on to another cart.
        if (a && a->id == sold_->id) sold_ = *a;
    }
    changed_();
}

// ---- the rules ------------------------------------------------------------------------------

int64_t PosPayState::roundUp(int64_t value, int64_t step) {
    if (value <= 0 || step <= 0) return 0;
    // 43 500 with step 10 000 gives 53 499 / 10 000 = 5, so 50 000. An exact multiple stays as it
    // is.
    return (value + step - 1) / step * step;
}

QStringList PosPayState::methods() {
    QStringList out{kCash, kCard};
    if (Perms::can(QStringLiteral("pos_debt"))) out << kDebt;
    return out;
}

QString PosPayState::startMethod(const QString& stored) {
    if (stored == kCard) return kCard;
    if (stored == kDebt && Perms::can(QStringLiteral("pos_debt"))) return kDebt;
    // Also the answer for an empty or unknown text, and for a remembered debt when the permission
    // is gone.
    return kCash;
}

QString PosPayState::startAmount(const QString& method, int64_t total) {
    if (method == kDebt) return {};
    if (method == kCard) return QString::number(std::max<int64_t>(total, 0));
    return QString::number(roundUp(total, 10000));
}

QList<PosPayState::QuickSum> PosPayState::quickSums(int64_t total) {
    QList<QuickSum> out{{ptx("Aniq", "Без сдачи"), total}};
    const int64_t by50 = roundUp(total, 50000);
    const int64_t by100 = roundUp(total, 100000);
    QList<int64_t> seen;
    // 43 500 offers 50 000, 100 000 and 200 000. For 70 000 both roundings give 100 000, so the
    // repeat is dropped and 200 000 follows.
    for (const int64_t v : {by50, by100, by100 + 100000}) {
        if (v <= total || seen.contains(v)) continue;
        seen << v;
        out.push_back({i18n::group(double(v)), v});
    }
    return out;
}

PosPayState::RightBox PosPayState::rightBox(const QString& method, bool mixed, int64_t total, int64_t given) {
    const int64_t rest = std::max<int64_t>(total - given, 0);
    // Debt is tested before the split and the shortfall, so a part payment shows what goes to debt
    // and not what is missing.
    if (method == kDebt) return {ptx("Qarzga yoziladi", "В долг"), rest, QStringLiteral("warn")};
    if (mixed) return {ptx("Kartadan", "С карты"), rest, QStringLiteral("ok")};
    if (given < total) return {ptx("Yetmaydi", "Не хватает"), total - given, QStringLiteral("bad")};
    return {ptx("Qaytim", "Сдача"), given - total, QStringLiteral("ok")};
}

QString PosPayState::methodLabel(const QString& method) {
    if (method == kCard) return i18n::t(QStringLiteral("payCard"));
    if (method == kDebt) return ptx("Qarzga", "В долг");
    return i18n::t(QStringLiteral("payCash"));
}

// ---- what it holds --------------------------------------------------------------------------

const Cart* PosPayState::cart() const {
    if (sold_) return &*sold_;
    return controller_ ? controller_->active() : nullptr;
}

int64_t PosPayState::total() const {
    const Cart* c = cart();
    return c ? carts::cartTotal(*c) : 0;
}

int64_t PosPayState::givenNum() const {
    bool ok = false;
    // An empty text does not parse and counts as 0, as does a number too large for 64 bits.
    const qlonglong n = given_.toLongLong(&ok);
    return ok ? n : 0;
}

int64_t PosPayState::cardRest() const { return std::max<int64_t>(total() - givenNum(), 0); }

bool PosPayState::busy() const { return controller_ && controller_->busy(); }

// ---- operations -----------------------------------------------------------------------------

void PosPayState::choose(const QString& method) {
    if (closed_ || finishing_ || !methods().contains(method)) return;
    method_ = method;
    if (controller_) controller_->rememberPayment(method);
    if (method == kDebt) {
        mixed_ = false;
        given_.clear();
    } else if (method == kCard && !mixed_) {
        given_ = QString::number(total());
    }
    changed_();
}

void PosPayState::flipMixed() {
    if (closed_ || finishing_ || method_ == kDebt) return;
    mixed_ = !mixed_;
    // Turning the split on proposes about half in cash: 43 500 / 2 = 21 750 becomes 22 000, which
    // leaves 21 500 for the card.
    given_ = mixed_ ? QString::number(roundUp(total() / 2, 1000)) : QString::number(roundUp(total(), 10000));
    changed_();
}

void PosPayState::key(const QString& key) {
    if (closed_ || finishing_) return;
    given_ = pos_ui::posKeyApply(given_, key);
    changed_();
}

void PosPayState::quick(int64_t amount) {
    if (closed_ || finishing_) return;
    given_ = QString::number(amount);
    changed_();
}

QCoro::Task<void> PosPayState::finish(QWidget* context) {
    // One finish at a time; the controller's own busy flag covers a sale started elsewhere.
    if (closed_ || finishing_ || busy() || !controller_) co_return;
    const Cart* c = cart();
    if (!c) co_return;
    const int64_t total = carts::cartTotal(*c);
    const int64_t given = givenNum();
    // A shortfall stops plain cash alone: in a split the card covers it, and with debt it is owed.
    if (method_ == kCash && !mixed_ && given < total) {
        Toast::error(ptx("Pul yetmaydi", "Не хватает денег"), i18n::group(double(total - given)));
        co_return;
    }
    // A plain card payment sends the full total, whatever the amount text says.
    const int64_t amount = method_ == kCard && !mixed_ ? total : given;
    const bool split = mixed_ && method_ != kDebt;

    QPointer<PosPayState> self(this);
    finishing_ = true;
    // Copied before the checkout starts, because c points at a cart the controller may drop while
    // the sale runs.
    sold_ = *c;
    changed_();
    QCoro::Task<std::optional<PosSaleResult>> selling =
        controller_->checkout(context, amount, method_, openIntake_, split);
    const std::optional<PosSaleResult> result = co_await std::move(selling);
    // This object may have been destroyed during the wait, so from here on members are reached
    // through self, after this test.
    if (!self || self->closed_) co_return;
    self->finishing_ = false;
    self->sold_.reset();
    if (!result) {
        // Checkout told why; the screen stays with its method and amount.
        self->changed_();
        co_return;
    }
    Toast::success(i18n::t(QStringLiteral("saleSaved")), i18n::fmt(double(result->total)));
    // The callback may destroy this state and the stored function with it, so a local copy is
    // called.
    const OnDone done = self->onDone_;
    if (done) done(*result);
}
