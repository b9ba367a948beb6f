/*
 * Turns typed text into a product list, a selected product with its quantity, and finally a cart
 * line. Each text change restarts a debounce, and when it runs out the search first shows local
 * matches, then replaces them with the server's answer if the query has two or more characters. A
 * new list keeps the current selection if it still contains it. The state reports through signals,
 * and closing it stops the timer and makes replies still on their way drop out.
 */
#include "screens/pos/pos_search_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_controller.h"
#include "ui/toast.h"

#include <QPointer>

#include <cmath>

PosSearchState::PosSearchState(PosController* controller, std::function<void()> onAdded, QObject* parent)
    : QObject(parent), controller_(controller), onAdded_(std::move(onAdded)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { checkDebounce(); });
}

PosSearchState::~PosSearchState() { close(); }

void PosSearchState::close() {
    closed_ = true;
    cancelDebounce();
}

// A key that would push the text past kMaxTyped is dropped whole, yet the signals still fire and
// the debounce restarts. Unlike edited(), this emits textReplaced, because the change did not come
// in as a whole new text.
void PosSearchState::type(const QString& key) {
    QString next = text_;
    if (key == QStringLiteral("\u232B")) next.chop(1);
    else if (key == QStringLiteral("clear")) next.clear();
    else if ((text_ + key).size() <= kMaxTyped) next = text_ + key;
    text_ = next;
    emit textReplaced(text_);
    changed_();
}

void PosSearchState::edited(const QString& text) {
    text_ = text;
    changed_();
}

void PosSearchState::submit() {
    // Without this, a pending timer would run the same search a second time.
    cancelDebounce();
    async::detach(run(), QStringLiteral("pos search"));
}

void PosSearchState::changed_() {
    if (closed_) return;
    emit changed();
    cancelDebounce();
    debounceAt_ = clock_::monotonicMs() + kDebounceMs;
    timer_.start(kDebounceMs);
}

void PosSearchState::cancelDebounce() {
    debounceAt_.reset();
    timer_.stop();
}

void PosSearchState::checkDebounce() {
    // The deadline, not the timeout, decides: an early timer is armed again for the milliseconds
    // left.
    if (!debounceAt_ || closed_) return;
    const int64_t left = *debounceAt_ - clock_::monotonicMs();
    if (left > 0) {
        // A timer may fire a little early; a manual clock waits for the test.
        if (!clock_::isManual()) timer_.start(int(left));
        return;
    }
    submit();
}

PosSearchState::Key PosSearchState::Key::of(const Product& p) {
    return {p.name().toLower(), p.barcode().value_or(QString()), p.plu().value_or(QString())};
}

// Expects q already in lower case. Name and barcode match on any part, the PLU only as a whole:
// "12" does not find PLU "123".
bool PosSearchState::matchesLocal(const QString& q, const Key& k) {
    return k.nameLower.contains(q) || k.barcode.contains(q) || k.plu == q;
}

bool PosSearchState::tovarMosLocal(const QString& query, const Product& p) { return matchesLocal(query.toLower(), Key::of(p)); }

QCoro::Task<void> PosSearchState::run() {
    if (closed_) co_return;
    const QString q = text_.trimmed();
    // Taken before the short-query return, so even clearing the field outdates a request still on
    // its way.
    const int mine = ++seq_;
    const QList<Product>& all = controller_->products();
    // keyedFrom_ holds a share of the controller's list, so a change there detaches it and the
    // keys are rebuilt. keys_ must stay index-aligned with the list for the loop below.
    if (!keyedFrom_.isSharedWith(all) || keys_.size() != all.size()) {
        keyedFrom_ = all;
        keys_.clear();
        keys_.reserve(all.size());
        for (const Product& p : all) keys_ << Key::of(p);
    }
    QList<Product> local;
    if (q.isEmpty()) {
        local = all;
    } else {
        const QString lower = q.toLower();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (matchesLocal(lower, keys_[i])) local << all[i];
    }
    results_ = local;
    if (q.size() < 2) {
        pickDefault();
        emit changed();
        co_return;
    }
    emit changed();
    QPointer<PosSearchState> self(this);
    try {
        QCoro::Task<QList<Product>> asked = Api::products(q);
        const QList<Product> answer = co_await std::move(asked);
        // The object may be gone after the await, so self is tested before any member is read.
        if (!self || self->closed_ || self->seq_ != mine) co_return;
        QList<Product> rows;
        for (const Product& p : answer)
            if (p.id()) rows << p;
        self->results_ = rows;
        self->pickDefault();
        emit self->changed();
    } catch (const ApiError& e) {
        if (!self || self->closed_ || self->seq_ != mine) co_return;
        // Without a connection and without a cached answer the local matches say it all.
        if (e.offline) co_return;
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(&e));
    } catch (const std::exception& e) {
        if (!self || self->closed_ || self->seq_ != mine) co_return;
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(&e));
    }
}

// Returning early for a product still listed also keeps its quantity, since select() resets it to
// 1.
void PosSearchState::pickDefault() {
    if (results_.isEmpty()) return;
    if (sel_)
        for (const Product& p : results_)
            if (p.id() == sel_->id()) return;
    select(results_.first());
}

void PosSearchState::select(const Product& product) {
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
    sel_ = product;
    qty_ = 1;
    emit changed();
}

QString PosSearchState::unitOf(const Product& p) { return p.sN("unit").value_or(QStringLiteral("dona")); }

bool PosSearchState::weighed(const Product& p) { return units::isFractional(unitOf(p)); }

double PosSearchState::step() const { return sel_ && weighed(*sel_) ? 0.05 : 1.0; }

void PosSearchState::setQty(double x) {
    if (!std::isfinite(x)) return;
    // Rounds to thousandths, then clamps: 1.2346 becomes 1.235, and 0 becomes 0.05 for weighed
    // goods or 1 otherwise.
    const double rounded = std::floor(x * 1000 + 0.5) / 1000;
    qty_ = std::clamp(rounded, step(), kMaxQty);
    emit changed();
}

QString PosSearchState::qtyShown() const {
    if (sel_ && weighed(*sel_)) return QString::number(qty_, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
    return units::qtyText(qty_);
}

QList<double> PosSearchState::chips() const {
    if (sel_ && weighed(*sel_)) return {0.5, 1, 1.5, 2};
    return {1, 2, 3, 5};
}

double PosSearchState::unitPrice() const { return sel_ ? carts::productLinePrice(*sel_) : 0; }

// Rounds to the nearest whole unit: 9990 × 1.235 = 12337.65 gives 12338.
int64_t PosSearchState::total() const { return int64_t(std::floor(unitPrice() * qty_ + 0.5)); }

QCoro::Task<void> PosSearchState::add() {
    if (!sel_ || closed_) co_return;
    // The state can be destroyed while the controller works, so onAdded_ is reached only through
    // this guard.
    QPointer<PosSearchState> self(this);
    QCoro::Task<void> adding = controller_->add(*sel_, qty_);
    co_await std::move(adding);
    // Refused for want of stock too: the controller has said why, the desk goes back to the kassa.
    if (self && !self->closed_ && self->onAdded_) self->onAdded_();
}
