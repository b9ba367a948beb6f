/*
 * Keeps the marks of a running count in step with the server and derives the lists and sums shown
 * from them. Loading the session, marking and unmarking each raise inFlight_ and lower it through
 * endRequest(); apply() waits until none is left before it sends the finish. After a request the
 * code looks at got.gone before it touches a member, because the object may have been destroyed
 * meanwhile. A request's outcome reaches marks_ and unreadable_ first and then changed(), on which
 * the views read the state again.
 */
#include "screens/inventory/stocktake_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "ui/toast.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>

namespace {

QString stT(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }

// A mark started where no one waits for its outcome.
QCoro::Task<void> stMarkDetached(QCoro::Task<bool> marking) { co_await std::move(marking); }

} // namespace

StocktakeState::StocktakeState(const QList<Product>& products, int pendingTransfers, QObject* parent)
    : QObject(parent), products_(products), pending_(pendingTransfers) {
    ids_.reserve(products_.size());
    keys_.reserve(products_.size());
    // products_, ids_ and keys_ run in parallel: position i means the same product in each, and
    // the lists below hand out such positions rather than ids.
    for (int i = 0; i < products_.size(); ++i) {
        const Product& p = products_[i];
        const std::optional<int64_t> id = p.id();
        // With a duplicate id the first product wins. A product without an id gets 0 in ids_ and
        // stays out of index_, so productById() does not find it.
        if (id && !index_.contains(*id)) index_.insert(*id, i);
        ids_ << id.value_or(0);
        keys_ << InvSearchKey::of(p.name(), p.barcode().value_or(QString()));
    }
    goods_ = stocktake::goodsOf(products_);
}

const Product* StocktakeState::productById(int64_t id) const {
    const auto it = index_.constFind(id);
    return it == index_.constEnd() ? nullptr : &products_[*it];
}

// ---- derived lists ----------------------------------------------------------------------------------

QList<int> StocktakeState::leftList() const {
    // A product whose mark is unreadable is not in marks_, so it is still listed here as left to
    // count.
    QList<int> out;
    for (int i = 0; i < ids_.size(); ++i)
        if (!marks_.contains(ids_[i])) out << i;
    return out;
}

QList<int> StocktakeState::doneList() const {
    QList<int> out;
    for (int i = 0; i < ids_.size(); ++i)
        if (marks_.contains(ids_[i])) out << i;
    return out;
}

QList<int> StocktakeState::shownList(bool desk) const {
    QList<int> base;
    if (tab_ == QLatin1String("left")) base = leftList();
    else if (tab_ == QLatin1String("all") && desk) {
        for (int i = 0; i < products_.size(); ++i) base << i;
    } else {
        // The phone also lands here for "all", since that tab needs desk; an unknown tab key shows
        // the counted products as well.
        base = doneList();
    }
    const inv_rules::Query query(search_);
    if (query.blank) return base;
    QList<int> out;
    for (const int i : base)
        if (query.matches(keys_[i])) out << i;
    return out;
}

const StocktakeState::Figures& StocktakeState::figures() const {
    // The cache carries the marks it was worked out from, so comparing them is the whole test for
    // staleness and no setter has to clear it. goods_ needs no such test, as it is filled once in
    // the constructor.
    if (!figures_ || !(figures_->marks == marks_))
        figures_ = Figures{marks_, stocktake::overShort(goods_, marks_), stocktake::money(goods_, marks_)};
    return *figures_;
}

stocktake::OverShort StocktakeState::overShort() const { return figures().overShort; }
stocktake::Money StocktakeState::money() const { return figures().money; }

stocktake::Status StocktakeState::rowStatus(const Product& p) const {
    const int64_t id = p.id().value_or(0);
    const std::optional<double> mark = marks_.value(id);
    // A real count goes before the unreadable flag; the flag decides only when there is no mark.
    if (!mark && isUnreadable(id)) return stocktake::unreadableStatus();
    return stocktake::status(mark, p.stock());
}

// ---- the session and the marks ---------------------------------------------------------------------

void StocktakeState::applySession(const stocktake::Session& s) {
    marks_ = s.marks;
    unreadable_.clear();
    // Keeps an id in one of the two sets: a readable mark wins, and repeated ids are dropped.
    for (const int64_t id : s.unreadable)
        if (!marks_.contains(id) && !unreadable_.contains(id)) unreadable_ << id;
    total_ = s.total;
    emit changed();
}

void StocktakeState::applyResult(const stocktake::CountResult& r) {
    result_ = r.rows;
    marks_ = {};
    unreadable_.clear();
    emit changed();
}

QCoro::Task<void> StocktakeState::loadSession() {
    // Counted as a request on its way, so a finish tapped meanwhile sends the session's marks too.
    ++inFlight_;
    sessionLoading_ = true;
    // The epoch as it was when the request left. If restarted() raises it before the answer comes,
    // the marks in that answer belong to the count that was wiped.
    const int epoch = epoch_;
    auto call = Api::invSession();
    auto asked = async::attempt(this, std::move(call));
    const auto got = co_await std::move(asked);
    if (got.error) toast::loadFailed(got.error);
    // No endRequest() here: the counter went away with the object.
    if (got.gone) co_return;
    sessionLoading_ = false;
    if (got.value) {
        const stocktake::Session session = stocktake::parseSession(got.value->map());
        // Counts confirmed here while the session was on its way are newer than
        // its answer; after a restart its marks are gone.
        stocktake::Marks m = marks_;
        QList<int64_t> unreadable = unreadable_;
        // After a restart the local marks and unreadable ids are kept and only the total is taken
        // from the answer.
        if (epoch_ == epoch) {
            m = session.marks;
            unreadable = session.unreadable;
            // Replays what was done here on top of the answer. If the session says 3 for product 7
            // and 5 was marked meanwhile, 7 ends with 5; if it was unmarked, the stored none
            // removes it.
            for (auto it = madeWhileLoading_.cbegin(); it != madeWhileLoading_.cend(); ++it) {
                m = it.value() ? m.with(it.key(), *it.value()) : m.without(it.key());
                unreadable.removeAll(it.key());
            }
            // A mark answered here without a readable count stays unreadable.
            for (const int64_t id : unreadable_)
                if (!unreadable.contains(id)) unreadable << id;
        }
        applySession({m, session.total, unreadable});
    }
    // Reached after a failed load too, so that a waiting finish is released and the next load
    // starts with an empty record.
    madeWhileLoading_.clear();
    endRequest();
}

void StocktakeState::endRequest() {
    // Emits settled() only when the last request ends: with two marks on their way the first
    // answer takes 2 to 1 and stays silent. apply() may go on from this signal, so callers must
    // have stored their outcome before.
    if (--inFlight_ <= 0) {
        inFlight_ = 0;
        emit settled();
    }
}

// The product is taken by value because its name is still needed for the error text after the
// wait, when the caller's object or this one may be gone.
QCoro::Task<bool> StocktakeState::mark(Product product, std::optional<double> actual) {
    const int64_t pid = product.id().value_or(0);
    ++inFlight_;
    auto call = Api::invMark(pid, actual);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    if (got.error) {
        if (!got.gone) endRequest();
        toast::actionFailed(got.error, stT("countNotSaved") + QStringLiteral(" · ") + product.name());
        co_return false;
    }
    // The server took the mark, so the answer is still true, though there is no state left to
    // record it in.
    if (got.gone) co_return true;
    const Json& answer = *got.value;
    // The id in the answer goes before the one sent; a missing or unreadable one falls back to
    // pid.
    const auto idIt = answer.is_object() ? answer.find("product_id") : answer.end();
    const int64_t id = idIt == answer.end() ? pid : json::asInt(*idIt).value_or(pid);
    // An answer without a readable count records the quantity sent; a scan
    // (nothing sent) answered so is left unreadable rather than counted as 0.
    const std::optional<double> counted = stocktake::markedActual(answer, actual);
    if (counted) {
        marks_ = marks_.with(id, *counted);
        unreadable_.removeAll(id);
    } else {
        marks_ = marks_.without(id);
        if (!unreadable_.contains(id)) unreadable_ << id;
    }
    // loadSession() lays this over its answer, which may have been put together before this mark.
    if (sessionLoading_) madeWhileLoading_[id] = counted;
    emit changed();
    // Told only now: a finish waiting for this mark sends it with the others.
    endRequest();
    if (Toast::haptic) Toast::haptic(Haptic::LightImpact);
    co_return true;
}

QCoro::Task<void> StocktakeState::unmark(int64_t productId) {
    ++inFlight_;
    auto call = Api::invUnmark(productId);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    if (got.error) {
        if (!got.gone) endRequest();
        toast::actionFailed(got.error, stT("countNotSaved"));
        co_return;
    }
    if (got.gone) co_return;
    marks_ = marks_.without(productId);
    unreadable_.removeAll(productId);
    // None stands for "removed", so the loading session does not bring the mark back.
    if (sessionLoading_) madeWhileLoading_[productId] = std::nullopt;
    emit changed();
    // Last of the state changes, so a finish waiting on settled() no longer sees the removed mark.
    endRequest();
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
}

void StocktakeState::confirmRow(int64_t productId) {
    const Product* p = productById(productId);
    if (!p || marks_.contains(productId)) return;
    auto marking = mark(*p, stocktake::confirmedActual(countText(productId)));
    async::detach(stMarkDetached(std::move(marking)), QStringLiteral("stocktake"));
}

QCoro::Task<void> StocktakeState::onScan(QString code) {
    std::optional<Product> hit;
    const inv_rules::Query scanned(code);
    // The products at hand are tried first, which spares a request; the first one with the same
    // code is taken.
    for (int i = 0; i < keys_.size(); ++i) {
        if (scanned.sameCode(keys_[i])) {
            hit = products_[i];
            break;
        }
    }
    if (!hit) {
        auto call = Api::lookupBarcode(code);
        auto asked = async::attempt(this, std::move(call));
        const auto got = co_await std::move(asked);
        if (got.gone) co_return;
        // A failed look-up is no match.
        if (got.ok()) {
            const std::optional<Product> named = got.value->product();
            // The service's product only lends its id: the one marked is our own copy, and a
            // product outside this count stays without a hit.
            if (named && named->id())
                if (const Product* own = productById(*named->id())) hit = *own;
        }
    }
    if (!hit || !hit->id()) {
        // The error toast gives the vibration itself.
        Toast::error(stT("toastNotFound"), code);
        co_return;
    }
    if (marks_.contains(*hit->id())) {
        Toast::info(hit->name(), stT("invMarked"));
        co_return;
    }
    const QString name = hit->name();
    const int64_t hitId = *hit->id();
    QPointer<StocktakeState> self(this);
    // No quantity is passed, so the server's answer decides the count. If that has no readable
    // one, the mark ends in unreadable_ and the hint below is shown instead of the success.
    auto marking = mark(*hit);
    const bool ok = co_await std::move(marking);
    if (!ok) co_return;
    if (self && self->isUnreadable(hitId)) Toast::error(name, stT("invUnreadableHint"));
    else Toast::success(name, stT("invMarked"));
}

// ---- the finish ---------------------------------------------------------------------------------------

QCoro::Task<void> StocktakeState::apply() {
    // Requests on their way are reason enough to start with no marks yet, as one may bring the
    // first. busy_ keeps a second tap from sending the count twice.
    if (busy_ || (marks_.isEmpty() && inFlight_ == 0)) co_return;
    busy_ = true;
    emit changed();
    // A count confirmed just before the tap is applied with the others: its
    // answer would otherwise land after the result, or not at all.
    QPointer<StocktakeState> self(this);
    while (self && self->inFlight_ > 0) co_await qCoro(self.data(), &StocktakeState::settled);
    if (!self) co_return;
    const Json items = stocktake::countItems(marks_);
    // The awaited marks may have failed or been removed, leaving nothing to send; busy_ is dropped
    // so the finish can be tapped again.
    if (items.empty()) {
        busy_ = false;
        emit changed();
        co_return;
    }
    auto call = Api::stocktake(items);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    // On failure the marks stay as they are, so the finish can be repeated without counting again.
    if (got.error) toast::actionFailed(got.error, stT("countNotSaved"));
    if (got.gone) co_return;
    if (got.value) {
        const stocktake::CountResult r = stocktake::parseCountResult(*got.value);
        result_ = r.rows;
        // The marks are spent once the server has applied them; keeping them would offer the same
        // counts for another finish.
        marks_ = {};
        unreadable_.clear();
        emit changed();
        if (!r.skipped.isEmpty())
            Toast::fail(stT("invCountSkipped", {{QStringLiteral("n"), QString::number(r.skipped.size())}}),
                        r.skipped.join(QStringLiteral(", ")));
    }
    busy_ = false;
    emit changed();
}

void StocktakeState::restarted() {
    marks_ = {};
    unreadable_.clear();
    // Makes a session still loading drop its marks when it arrives, see loadSession().
    ++epoch_;
    emit changed();
    Toast::success(stT("invRestartDone"));
}

// ---- state changes -------------------------------------------------------------------------------------

void StocktakeState::setTab(const QString& tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    emit changed();
}

void StocktakeState::setSearch(const QString& text) {
    if (search_ == text) return;
    search_ = text;
    emit changed();
}

void StocktakeState::setResultFilter(const QString& filter) {
    if (resultFilter_ == filter) return;
    resultFilter_ = filter;
    emit changed();
}
