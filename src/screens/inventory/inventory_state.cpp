/*
 * Keeps the stock list and the choices made over it, and tells listeners when something has
 * changed. A product load ends in applyProducts(), which reads the products into items, indexes
 * them by id and derives the result; a new filter, category, size, fineness or search text derives
 * again over the same items. Both paths emit changed() last, so a listener reads a finished state.
 * load() and the reload inside lookupScanned() share loadSeq_, while the summary has its own
 * counter, so neither kind of request makes the other stale.
 */
#include "screens/inventory/inventory_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"

InventoryState::InventoryState(QObject* parent) : QObject(parent) {
    shop_ = InvShop::current();
    now_ = clock_::nowMs();
    derive();
}

std::optional<Product> InventoryState::byId(std::optional<int64_t> id) const {
    if (!id) return std::nullopt;
    const auto it = byIdIndex_.constFind(*id);
    if (it == byIdIndex_.constEnd()) return std::nullopt;
    return *it;
}

void InventoryState::derive() {
    // Read anew for each derivation, so nowMs() gives the moment the shown result was worked out
    // for.
    now_ = clock_::nowMs();
    // The last result is over the same items until the next load: the new one starts from it.
    d_ = inv_rules::derive(items_, picks_, shop_, now_, derivedOnce_ ? &d_ : nullptr);
    derivedOnce_ = true;
}

// ---- loads ---------------------------------------------------------------------------------

QCoro::Task<void> InventoryState::load() {
    // The number is taken before the request goes out and compared when the answer comes. With
    // loadSeq_ at 4, two calls take 5 and 6; if 5 is answered last it no longer equals loadSeq_
    // and its list is dropped. loadsOut_ is lowered before that check, so an overtaken load is
    // still counted off.
    const quint64 seq = ++loadSeq_;
    ++loadsOut_;
    QCoro::Task<QList<Product>> call = Api::products();
    const async::Attempt<QList<Product>> got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    --loadsOut_;
    // Of overlapping loads the one started last wins.
    if (seq != loadSeq_) co_return;
    if (got.error) {
        emit failed(got.error);
        if (!loaded_) applyError(got.error);
        co_return;
    }
    applyProducts(*got.value);
}

QCoro::Task<void> InventoryState::loadSummary() {
    const quint64 seq = ++summarySeq_;
    QCoro::Task<TransferSummary> call = Api::transferSummary();
    const async::Attempt<TransferSummary> got = co_await async::attempt(this, std::move(call));
    if (got.gone || seq != summarySeq_) co_return;
    // Without an answer the transfer entries are not offered.
    applySummary(got.ok() ? std::optional<TransferSummary>(*got.value) : std::nullopt);
}

QCoro::Task<InventoryState::ScanHit> InventoryState::lookupScanned(QString code) {
    ScanHit hit;
    QCoro::Task<BarcodeLookup> call = Api::lookupBarcode(code);
    const async::Attempt<BarcodeLookup> got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return hit;
    if (got.ok()) hit.answer = *got.value;
    // A failed lookup, or an answer without a product, leaves the id empty: byId() then gives
    // nothing and the reload below is not run.
    hit.named = hit.answer ? hit.answer->product() : std::nullopt;
    const std::optional<int64_t> id = hit.named ? hit.named->id() : std::nullopt;
    hit.found = byId(id);
    if (id && !hit.found) {
        // This reload is the newest: a load started before it is stale now.
        const quint64 seq = ++loadSeq_;
        QCoro::Task<QList<Product>> reload = Api::products();
        const async::Attempt<QList<Product>> fresh = co_await async::attempt(this, std::move(reload));
        if (fresh.gone) co_return hit;
        if (fresh.ok() && seq == loadSeq_) applyProducts(*fresh.value);
        // Asked again even when this reload failed or was overtaken, as another load may have
        // brought the product in meanwhile.
        hit.found = byId(id);
    }
    co_return hit;
}

// ---- what the loads end with -----------------------------------------------------------------------

void InventoryState::applyProducts(const QList<Product>& products) {
    products_ = products;
    shop_ = InvShop::current();
    items_ = invItems(products_, shop_);
    ++itemsGen_;
    byIdIndex_.clear();
    byIdIndex_.reserve(items_.size());
    // Of two items with id 7 the index keeps the first; an item without an id is left out, so
    // byId() cannot find it.
    for (const InvItem& it : std::as_const(items_))
        if (it.id && !byIdIndex_.contains(*it.id)) byIdIndex_.insert(*it.id, it.p);
    loaded_ = true;
    error_ = nullptr;
    // Another list: nothing of the last result holds.
    derivedOnce_ = false;
    derive();
    emit changed();
}

void InventoryState::applyError(std::exception_ptr e) {
    if (!loaded_) error_ = e;
    emit changed();
}

void InventoryState::applySummary(std::optional<TransferSummary> s) {
    summary_ = std::move(s);
    emit changed();
}

void InventoryState::clearError() {
    error_ = nullptr;
    emit changed();
}

void InventoryState::setExporting(bool on) {
    if (exporting_ == on) return;
    exporting_ = on;
    emit changed();
}

// ---- picks -------------------------------------------------------------------------------------------

void InventoryState::setFilter(const QString& key) {
    picks_.filter = key;
    derive();
    emit changed();
}

void InventoryState::setCategory(const QString& v) {
    picks_.category = v;
    derive();
    emit changed();
}

void InventoryState::setSize(const QString& v) {
    picks_.size = v;
    derive();
    emit changed();
}

void InventoryState::setProba(const QString& v) {
    picks_.proba = v;
    derive();
    emit changed();
}

void InventoryState::setQuery(const QString& text) {
    if (picks_.query == text) return;
    picks_.query = text;
    derive();
    emit changed();
}
