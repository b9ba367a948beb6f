/*
 * Holds the working state of the sale screen: the carts, the search, the loaded products and the
 * steps after a sale. setState announces a change, and _commit also saves the carts. Typed text
 * waits on one of two timers and then becomes a code lookup or a search; a scanned code goes
 * straight to the lookup, which can add the product to the cart. Requests run as coroutines that
 * may outlive the object, so they check it after a wait, and counters such as searchSeq_ mark late
 * answers as stale. Fresh products pass through _takeProducts to reach tiles and lines alike.
 */
#include "screens/kassa/sale_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/receipt_data.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/code_not_found_sheet.h"
#include "screens/kassa/pay_state.h"
#include "screens/kassa/sale_wide.h"
#include "shell/nav.h"
#include "ui/print/print_service.h"
#include "ui/receipt_send.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace sale_mode {

namespace {
// The last scan request already taken up. It lives outside the screen object, so a screen built
// again does not open the scanner for an old request.
int gHandled = 0;
} // namespace

bool kassaScanPending() { return Shell::instance().scanNonce > gHandled; }

// Takes over the current count, so several requests made before this call are settled at once: at
// 5 with 3 handled, one call leaves nothing pending.
int markKassaScanHandled() {
    gHandled = Shell::instance().scanNonce;
    return gHandled;
}

void resetScanHandled() { gHandled = 0; }

} // namespace sale_mode

// Both timers read timedText_ when they fire, not when they start. They can share it because
// _search stops both before it starts one.
SaleState::SaleState(QWidget* screen) : QObject(screen), screen_(screen) {
    carts_ = Carts::load();
    pay_ = new PayState(this);
    codeTimer_ = new QTimer(this);
    codeTimer_->setSingleShot(true);
    codeTimer_->setInterval(200);
    connect(codeTimer_, &QTimer::timeout, this, [this] {
        async::detach(_handleCode(timedText_), QStringLiteral("kassa: typed code"));
    });
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(250);
    connect(searchTimer_, &QTimer::timeout, this, [this] {
        async::detach(_sendSearch(timedText_), QStringLiteral("kassa: search"));
    });
}

SaleState::~SaleState() = default;

void SaleState::start() {
    saleUids_ = sale_core::readSaleUids();
    pay_->start();
    async::detach(_loadToday(), QStringLiteral("kassa: today's figures"));
    async::detach(_loadMyKpi(), QStringLiteral("kassa: my KPI"));
    connect(&Session::instance(), &Session::dataVersionChanged, this, [this] { _onData(); });
    connect(&Shell::instance(), &Shell::changed, this, [this] { _onShell(); });
    connect(Carts::instance(), &Carts::changed, this, [this] { _onStoreSaved(); });
    // Parked lines may carry yesterday's prices and stock: the service's list tells today's.
    _queueProductReload();
    // After the first frame: the pending scan request of the kassa tab.
    QPointer<SaleState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_maybeAutoScan();
    });
}

// Makes up for the reload that _queueProductReload put off while the screen was hidden; the flag
// is cleared first, so it is done once.
void SaleState::screenShown() {
    if (!reloadWhenShown_) return;
    reloadWhenShown_ = false;
    _queueProductReload();
}

// Leaves results_, attachCode_ and searchSeq_ alone, so a request already sent can still deliver.
// Callers that want its answer dropped raise searchSeq_ themselves; _clearSearch does the full
// reset.
void SaleState::clearQuery() {
    // What was typed is gone: a search still waiting on its timer must not go out for it.
    codeTimer_->stop();
    searchTimer_->stop();
    query_.clear();
    emit queryCleared();
}

void SaleState::openSearch() {
    setState([&] { searchOpen_ = true; });
}

void SaleState::searchFocusChanged(bool focused) {
    if (!focused && query_.isEmpty()) searchOpen_ = false;
    // Whether the section shows depends on the focus.
    setState();
}

void SaleState::dropAttachCode() {
    setState([&] { attachCode_.reset(); });
}

void SaleState::renameCart(int64_t id, const QString& name) {
    for (Cart& c : carts_.carts) {
        if (c.id != id) continue;
        c.name = name;
        _commit();
        break;
    }
}

void SaleState::clearActiveLines() {
    Cart* c = carts_.active();
    if (!c) return;
    // No question: the lines go, payment and customer stay.
    c->lines.clear();
    c->discount = 0;
    _commit();
}

// The change runs first, so listeners to changed() read the new values, and the price notes are
// pruned against the carts as they are by then. Called without an argument, it announces edits
// already made directly to the members.
void SaleState::setState(const std::function<void()>& change) {
    if (change) change();
    priceNotes_.prune(carts_);
    ++revision_;
    emit changed();
}

// Announces first, then stores. ownSave_ covers the save itself: a store signal raised during it
// would otherwise make _onStoreSaved load the carts again and replace carts_ under the caller,
// leaving pointers into it dangling.
void SaleState::_commit() {
    setState();
    ownSave_ = true;
    Carts::save(carts_);
    ownSave_ = false;
}

// Takes over carts saved elsewhere. The old active id is copied out first, because active() points
// into carts_, which is about to be replaced. A different active cart is handled as a switch, with
// the search cleared; the same one only has its payment fields brought in line.
void SaleState::_onStoreSaved() {
    if (ownSave_) return;
    const int64_t before = active() ? active()->id : 0;
    CartState stored = Carts::load();
    carts_ = std::move(stored);
    if ((active() ? active()->id : 0) != before) {
        _clearSearch();
        pay_->_onCartSwitched(false);
        return;
    }
    pay_->_syncCartFields();
    setState();
}

void SaleState::_onData() {
    // _search only restarts a timer, so a burst of data changes sends the query once.
    if (query_.trimmed().size() >= 2) _search(query_);
    // A sale, an intake, a stocktake or a saved card: the tiles' and the lines' figures are read again.
    _queueProductReload();
}

// Copies fresh products over those with the same id in the grid, the results and the cart lines.
// byId points into fresh, so fresh must not change while this runs; products without an id are not
// matched.
void SaleState::_takeProducts(const QList<Product>& fresh) {
    if (fresh.isEmpty()) return;
    QHash<int64_t, const Product*> byId;
    for (const Product& p : fresh)
        if (const auto id = p.id()) byId.insert(*id, &p);
    bool shown = false;
    const auto take = [&](QList<Product>& list) {
        for (Product& p : list) {
            const auto it = byId.constFind(p.id().value_or(0));
            if (it == byId.constEnd() || (*it)->map() == p.map()) continue;
            p = **it;
            shown = true;
        }
    };
    if (pcAll_) take(*pcAll_);
    take(results_);
    const QList<carts::LineRefresh> changed = carts::refreshLines(carts_, fresh);
    // The notes come before the commit, so the views it wakes already find them. _commit announces
    // changed tiles as well, which is why one of the two calls is enough.
    priceNotes_.take(changed);
    if (!changed.isEmpty()) _commit();
    else if (shown) setState();
}

QString SaleState::_priceNote(int64_t cartId, int64_t productId) const { return priceNotes_.note(cartId, productId); }

// Shell signals can come in quick succession; autoScanQueued_ lets one queued check stand for them
// all, and _maybeAutoScan tests the conditions again because they may have changed by then.
void SaleState::_onShell() {
    if (!sale_mode::kassaScanPending() || Shell::instance().requestedView != QLatin1String("sale")) return;
    if (autoScanQueued_) return;
    autoScanQueued_ = true;
    QPointer<SaleState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->autoScanQueued_ = false;
        self->_maybeAutoScan();
    });
}

// ---- scanning -------------------------------------------------------------------

void SaleState::_maybeAutoScan() {
    if (Shell::instance().requestedView != QLatin1String("sale") || !sale_mode::kassaScanPending()) return;
    // Marked before the dialog opens, so a shell signal during the scan finds this request settled
    // and opens no second dialog.
    sale_mode::markKassaScanHandled();
    async::detach(_openScanner(), QStringLiteral("kassa: code dialog"));
}

// Closing the dialog gives no code and ends here. A code is handled within the same task, so
// whoever awaits this also waits for the lookup and the sheet it may open.
QCoro::Task<void> SaleState::_openScanner() {
    QPointer<SaleState> self(this);
    const QString title = i18n::t(QStringLiteral("scanner"));
    QCoro::Task<std::optional<QString>> dialog = scanner::scanBarcode(screen_.data(), title);
    const std::optional<QString> code = co_await std::move(dialog);
    if (!self || !code) co_return;
    QCoro::Task<void> handle = self->_handleCode(*code);
    co_await std::move(handle);
}

namespace {

// The rows of an answer that the cart can keep: those with an id.
QList<Product> withId(const QList<Product>& rows) {
    QList<Product> out;
    for (const Product& p : rows)
        if (p.id()) out << p;
    return out;
}

// Rethrowing is the way to see the type behind an exception_ptr. The pointer must hold an
// exception, as rethrowing a null one is undefined; anything but an ApiError counts as not
// offline.
bool isOffline(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& a) {
        return a.offline;
    } catch (...) {
    }
    return false;
}

std::optional<QString> errorCode(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& a) {
        return a.code;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Looks the code up and takes one of three ways: a scale code adds its decoded quantity, a known
// product is added, and an unknown code is kept in attachCode_ while products to tie it to are
// offered. The text is taken by value because the coroutine can outlive the caller's string. An
// exception from an awaited step is kept in failure and told at the end.
QCoro::Task<void> SaleState::_handleCode(QString code) {
    QPointer<SaleState> self(this);
    handled_ << code;
    std::exception_ptr failure;
    try {
        QCoro::Task<BarcodeLookup> lookup = Api::lookupBarcode(code);
        const BarcodeLookup answer = co_await std::move(lookup);
        if (!self) co_return;
        // The product of an answer is the service's latest: the carts' lines of it take its price and stock.
        if (const auto product = answer.product()) self->_takeProducts({*product});
        if (const auto scale = answer.scale()) {
            // The service decodes scale codes: the client only reads its quantity.
            self->setState([&] { self->attachCode_.reset(); });
            const auto product = answer.product();
            if (product && scale->qty() > 0) {
                QCoro::Task<void> add = self->_addToCart(*product, scale->qty());
                co_await std::move(add);
            } else {
                Beep::scanFail();
                Toast::error(i18n::t(QStringLiteral("scalePluUnknown")), QStringLiteral("PLU ") + scale->plu());
            }
            if (!self) co_return;
            self->clearQuery();
            self->setState([&] { self->results_.clear(); });
            co_return;
        }
        if (const auto product = answer.product()) {
            // Dropped before the add: _addToCart would tie a code left over from an earlier miss
            // to this product.
            self->setState([&] { self->attachCode_.reset(); });
            QCoro::Task<void> add = self->_addToCart(*product);
            co_await std::move(add);
            co_return;
        }
        // A code that no product of the shop has.
        Beep::scanFail();
        Toast::error(i18n::t(QStringLiteral("toastNotFound")), answer.code());
        // A search still under way must not replace the offer set below.
        ++self->searchSeq_;
        const QString pending = answer.code().isEmpty() ? code : answer.code();
        self->clearQuery();
        self->setState([&] { self->attachCode_ = pending; });
        QList<Product> offer;
        if (const auto hit = answer.catalog()) {
            QCoro::Task<QList<Product>> byName = Api::products(hit->name());
            const QList<Product> rows = co_await std::move(byName);
            if (!self) co_return;
            offer = withId(rows);
        }
        // Reached without a catalog hit, or when its name found no product with an id: all
        // products are offered instead.
        if (offer.isEmpty()) {
            QCoro::Task<QList<Product>> all = Api::products();
            const QList<Product> rows = co_await std::move(all);
            if (!self) co_return;
            offer = withId(rows);
        }
        self->setState([&] {
            self->results_ = offer;
            self->searchOffline_ = false;
        });
        self->_takeProducts(offer);
        // Opened after the offer is in place, since the Search choice only closes the sheet and
        // leaves the tiles to pick from.
        QCoro::Task<void> sheet = self->_codeNotFound(pending);
        co_await std::move(sheet);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (isOffline(failure)) {
        Beep::scanFail();
        toast::actionFailed(failure, i18n::t(QStringLiteral("offlineSearch")));
    } else {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
    }
}

// Each choice settles what becomes of attachCode_: intake takes the code along and clears it, a
// rescan drops it with the offer, and search, like closing the sheet, leaves it waiting for
// _addToCart.
QCoro::Task<void> SaleState::_codeNotFound(QString code) {
    QPointer<SaleState> self(this);
    QCoro::Task<std::optional<CodeNotFoundAction>> sheet = code_not_found_sheet::showCodeNotFound(screen_.data(), code);
    const std::optional<CodeNotFoundAction> action = co_await std::move(sheet);
    if (!self || !action) co_return;
    switch (*action) {
    case CodeNotFoundAction::Intake:
        self->setState([&] { self->attachCode_.reset(); });
        Shell::openKassa(QStringLiteral("intake"), code);
        break;
    case CodeNotFoundAction::Rescan: {
        ++self->searchSeq_;
        self->setState([&] {
            self->attachCode_.reset();
            self->results_.clear();
        });
        QCoro::Task<void> scan = self->_openScanner();
        co_await std::move(scan);
        break;
    }
    case CodeNotFoundAction::Search:
        // The offered products stay under the banner; a pick ties the code to it.
        break;
    }
}

// With a code waiting, ties it to the product first, then goes on to add the line whether or not
// that worked. The product is a by-value copy, which the service's answer may replace before it
// goes into the cart.
QCoro::Task<void> SaleState::_addToCart(Product product, double qty) {
    QPointer<SaleState> self(this);
    if (attachCode_ && product.id()) {
        const QString code = *attachCode_;
        QCoro::Task<Product> attach = Api::attachBarcode(*product.id(), code);
        auto attempt = async::attempt(this, std::move(attach));
        const auto got = co_await std::move(attempt);
        // Told even when the screen has gone meanwhile: the code was tied or not all the same.
        if (!got.error) {
            // The answer is the product as it is now: that copy goes into the cart.
            if (got.value->id() == product.id()) product = *got.value;
            Toast::success(i18n::t(QStringLiteral("barcodeAttached"), {{QStringLiteral("name"), product.name()}}), code);
        } else if (errorCode(got.error) == QLatin1String("barcode_taken")) {
            Toast::error(i18n::t(QStringLiteral("barcodeTaken")));
        } else {
            toast::actionFailed(got.error, i18n::t(QStringLiteral("barcodeNotAttached")));
        }
        if (got.gone) co_return;
        // Attached, taken or failed: the code is not offered again.
        self->attachCode_.reset();
        if (!got.error) self->_takeProducts({product});
    }
    if (!self) co_return;
    // Fetched after the wait: a pointer taken earlier could point into a list replaced in the
    // meantime.
    Cart* cart = self->carts_.active();
    if (!cart) co_return;
    // No quantity back means the line was not added. setState still runs, because attachCode_ may
    // have been reset above without being announced.
    const std::optional<double> q = sale_core::addLineToCart(*cart, product, qty);
    if (!q) {
        self->setState();
        co_return;
    }
    const QString unit = product.s("unit", QStringLiteral("dona"));
    Toast::success(product.name(), QStringList{units::qtyWithUnit(*q, unit), i18n::fmt(carts::productLinePrice(product) * *q),
                                               cart->displayName()}
                                       .join(QStringLiteral(" · ")));
    self->codeTimer_->stop();
    self->searchTimer_->stop();
    ++self->searchSeq_;
    self->clearQuery();
    self->results_.clear();
    self->_commit();
}

// ---- search ---------------------------------------------------------------------

bool SaleState::_codeLike(const QString& text) {
    // Six digits or more and nothing else: "123456" is a code, while "12345" and "12345a" are
    // searches.
    static const QRegularExpression re(QStringLiteral("^\\d{6,}$"));
    return re.match(text).hasMatch();
}

// Each call starts the wait anew, so only the last text of quick typing is sent. "47" to "47800"
// start the search timer; the sixth digit, "478001", switches to the code timer.
void SaleState::_search(const QString& text) {
    query_ = text;
    codeTimer_->stop();
    searchTimer_->stop();
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2) {
        setState();
        if (_codeLike(trimmed)) {
            timedText_ = trimmed;
            codeTimer_->start();
        } else {
            // Sent as typed: the blanks count for the service, not for the two characters.
            timedText_ = text;
            searchTimer_->start();
        }
        return;
    }
    ++searchSeq_;
    setState([&] {
        results_.clear();
        searchOffline_ = false;
        noMatch_.clear();
    });
}

QCoro::Task<void> SaleState::_sendSearch(QString query) {
    QPointer<SaleState> self(this);
    // The number taken here is compared after the wait; whatever raises searchSeq_ in between
    // voids this request.
    const int seq = ++searchSeq_;
    QCoro::Task<QList<Product>> call = Api::products(query);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    // Overtaken by later typing, an add or a reset: dropped.
    if (got.gone || self->searchSeq_ != seq) co_return;
    if (got.ok()) {
        const QList<Product> shown = withId(*got.value);
        self->setState([&] {
            self->searchOffline_ = false;
            self->results_ = shown;
            self->noMatch_ = shown.isEmpty() ? query.trimmed() : QString();
        });
        self->_takeProducts(shown);
        co_return;
    }
    self->setState([&] {
        self->results_.clear();
        self->noMatch_.clear();
    });
    if (isOffline(got.error)) {
        self->setState([&] { self->searchOffline_ = true; });
    } else {
        self->setState([&] { self->searchOffline_ = false; });
        Toast::error(i18n::t(QStringLiteral("error")), got.errorText());
    }
}

void SaleState::codeEntered(const QString& text) {
    if (!_codeLike(text)) return;
    // The same text may be waiting on this timer; left running, it would handle the code a second
    // time.
    codeTimer_->stop();
    async::detach(_handleCode(text), QStringLiteral("kassa: typed code"));
}

// The full reset for a change of cart. Unlike clearQuery it also drops the results, the waiting
// code and answers on their way. It does not emit changed(); its callers follow it with
// pay_->_onCartSwitched.
void SaleState::_clearSearch() {
    codeTimer_->stop();
    searchTimer_->stop();
    ++searchSeq_;
    query_.clear();
    emit queryCleared();
    results_.clear();
    searchOffline_ = false;
    noMatch_.clear();
    attachCode_.reset();
}

// The id alone is not enough to skip the switch: activeId may name a cart that is not in the list,
// so the cart found is compared too.
void SaleState::_switchCart(int64_t id) {
    if (carts_.activeId == id && active() && active()->id == id) return;
    carts_.activeId = id;
    _clearSearch();
    pay_->_onCartSwitched();
}

// ---- loads ----------------------------------------------------------------------

QCoro::Task<void> SaleState::_loadToday() {
    QCoro::Task<Dashboard> call = Api::dashboard();
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    // A failure keeps the old figures.
    if (!got.ok()) co_return;
    const Dashboard& d = *got.value;
    const bool visible = d.salesVisible();
    const double sales = visible ? d.today().revenue() : 0;
    const double goal = visible ? d.dailyGoal() : 0;
    setState([&] {
        todaySales_ = sales;
        dailyGoal_ = goal;
    });
}

QCoro::Task<void> SaleState::_loadMyKpi() {
    QPointer<SaleState> self(this);
    // Raised before the role is checked, so an answer still on its way is dropped even when the
    // user is no longer an employee.
    const int seq = ++kpiSeq_;
    if (!Session::isEmployee()) {
        if (myKpi_) setState([&] { myKpi_.reset(); });
        co_return;
    }
    QCoro::Task<MyKpi> call = Api::myKpi();
    auto attempt = async::attempt(this, std::move(call));
    auto got = co_await std::move(attempt);
    // An older request's answer is dropped.
    if (!got.ok() || self->kpiSeq_ != seq) co_return;
    self->setState([&] { self->myKpi_ = std::move(got.value); });
}

void SaleState::_setPcCategory(std::optional<QString> category) {
    setState([&] { pcCategory_ = std::move(category); });
}

QList<Product> SaleState::_pcBase() const {
    return sale_wide::pcBase(results_, attachCode_.has_value(), query_, pcAll_);
}

// Worked out at each call and not stored, so the tiles follow the results, query, waiting code and
// category without a refresh step.
QList<Product> SaleState::_shownResults() const { return sale_wide::shownResults(_pcBase(), pcCategory_); }

// Gathers reload requests: three calls before the event loop turns lead to one check. Visibility
// and need are judged in the queued step, by the state at that time.
void SaleState::_queueProductReload() {
    if (pcLoadQueued_) return;
    pcLoadQueued_ = true;
    QPointer<SaleState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->pcLoadQueued_ = false;
        // A hidden screen (another tab) reloads when it is shown again.
        if (self->screen_ && !self->screen_->isVisible()) {
            self->reloadWhenShown_ = true;
            return;
        }
        const bool lines = std::any_of(self->carts_.carts.begin(), self->carts_.carts.end(),
                                       [](const Cart& c) { return !c.lines.isEmpty(); });
        // Nothing would use the answer: no grid, no list loaded earlier and no line in any cart.
        if (!self->gridShown_ && !self->pcAll_ && !lines) return;
        async::detach(self->_loadPcAll(), QStringLiteral("kassa: all products"));
    });
}

QCoro::Task<void> SaleState::_loadPcAll() {
    if (pcAllLoading_) {
        // The answer on the way may predate the change: one more load follows it.
        pcLoadAgain_ = true;
        co_return;
    }
    pcAllLoading_ = true;
    QPointer<SaleState> self(this);
    std::optional<QList<Product>> got;
    // Each pass clears the flag before it asks, so a change during the request is noticed and
    // asked for again. Only the last answer counts: if it fails, an earlier success is not used.
    do {
        self->pcLoadAgain_ = false;
        QCoro::Task<QList<Product>> call = Api::products();
        auto attempt = async::attempt(this, std::move(call));
        auto answer = co_await std::move(attempt);
        if (answer.gone) co_return;
        // No message for a failure: the grid keeps what it had (empty at first), the search still works.
        got = answer.ok() ? std::move(answer.value) : std::nullopt;
    } while (self->pcLoadAgain_);
    self->pcAllLoading_ = false;
    if (!got) {
        if (!self->pcAll_ && self->gridShown_) self->setState([&] { self->pcAll_ = QList<Product>(); });
        co_return;
    }
    QList<Product> kept;
    for (const Product& p : *got)
        if (p.id()) kept << p;
    // The figures of the tiles and of the lines come from this answer.
    if (self->gridShown_ || self->pcAll_) self->pcAll_ = kept;
    self->_takeProducts(kept);
    // _takeProducts stays silent when nothing it compares has changed, so the new pcAll_ is
    // announced here in any case.
    self->setState();
}

// ---- the sale screen's cart operations ------------------------------------------

QString SaleState::_cartName(const Cart& cart) {
    const QString name = cart.name.trimmed();
    if (!name.isEmpty()) return name;
    return i18n::t(QStringLiteral("cartNo")) + QLatin1Char(' ') + QString::number(cart.no);
}

void SaleState::_selectCart(int64_t id) {
    const Cart* a = active();
    if (a && a->id == id) {
        async::detach(_renameCart(), QStringLiteral("kassa: rename cart"));
        return;
    }
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
    carts_.activeId = id;
    _clearSearch();
    pay_->_onCartSwitched();
}

void SaleState::_addCart() {
    if (carts_.carts.size() >= cart_chips::kMaxCarts) {
        Toast::error(i18n::t(QStringLiteral("cartsLimit")));
        return;
    }
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
    Cart c = carts::newCart(carts::nextCartNo(carts_.carts));
    const int no = c.no;
    carts_.activeId = c.id;
    carts_.carts << std::move(c);
    _clearSearch();
    pay_->_onCartSwitched();
    Toast::success(i18n::t(QStringLiteral("cartAdded")),
                   i18n::t(QStringLiteral("cartNo")) + QLatin1Char(' ') + QString::number(no));
}

QCoro::Task<void> SaleState::_renameCart() {
    QPointer<SaleState> self(this);
    const Cart* cart = active();
    if (!cart) co_return;
    // The id is kept, not the pointer: the carts may be replaced while the sheet is open.
    const int64_t id = cart->id;
    QString subtitle;
    if (!cart->lines.isEmpty())
        subtitle = QString::number(cart->lines.size()) + QLatin1Char(' ') +
                   i18n::txn(QStringLiteral("ta mahsulot"), QStringLiteral("товар|товара|товаров"), cart->lines.size()) + QStringLiteral(" · ") +
                   i18n::fmt(double(carts::cartTotal(*cart)));
    else
        subtitle = i18n::t(QStringLiteral("cartNameWhy"));
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("cartNo")) + QStringLiteral(" №") + QString::number(cart->no);
    opts.subtitle = subtitle;
    QCoro::Task<std::optional<QString>> sheet = sheets::showSheet<QString>(
        screen_.data(), [self, id](QWidget* panel) -> QWidget* { return self ? new CartRenameBody(self, id, panel) : nullptr; },
        opts);
    const std::optional<QString> result = co_await std::move(sheet);
    if (!self || result != QStringLiteral("delete")) co_return;
    QCoro::Task<void> remove = self->_removeCart(id);
    co_await std::move(remove);
}

// Asks first only when the cart has lines. The list never ends up empty: the last cart removed is
// replaced by a new one with number 1.
QCoro::Task<void> SaleState::_removeCart(int64_t id) {
    QPointer<SaleState> self(this);
    const auto it = std::find_if(carts_.carts.cbegin(), carts_.carts.cend(), [id](const Cart& c) { return c.id == id; });
    const Cart* found = it == carts_.carts.cend() ? nullptr : &*it;
    if (!found) co_return;
    if (!found->lines.isEmpty()) {
        sheets::ConfirmOpts opts;
        opts.okText = i18n::t(QStringLiteral("delete"));
        opts.danger = true;
        QCoro::Task<bool> ask = sheets::confirmDialog(screen_.data(), i18n::t(QStringLiteral("cartDeleteAsk")), opts);
        const bool yes = co_await std::move(ask);
        if (!yes || !self) co_return;
    }
    // The cart may have gone while the question was open.
    int index = -1;
    for (int i = 0; i < self->carts_.carts.size(); ++i)
        if (self->carts_.carts[i].id == id) index = i;
    if (index < 0) co_return;
    const QString name = _cartName(self->carts_.carts[index]);
    const Cart* a = self->active();
    const bool wasActive = a && a->id == id;
    self->carts_.carts.removeAt(index);
    if (self->carts_.carts.isEmpty()) {
        Cart fresh = carts::newCart(1);
        self->carts_.activeId = fresh.id;
        self->carts_.carts << std::move(fresh);
    } else if (wasActive) {
        self->carts_.activeId = self->carts_.carts.first().id;
    }
    sale_core::dropSaleUid(self->saleUids_, id);
    // Losing the active cart counts as a switch, with the search cleared; another cart's removal
    // only needs saving.
    if (wasActive) {
        self->_clearSearch();
        self->pay_->_onCartSwitched();
    } else {
        self->_commit();
    }
    Toast::info(i18n::t(QStringLiteral("cartDeleted")), name);
}

// ---- cart lines ----------------------------------------------------------------

namespace {

void stockShortToast(const Product& product) {
    Toast::error(product.name(), i18n::t(QStringLiteral("stockShort")) + QStringLiteral(": ") +
                                     units::qtyText(product.stock()) + QLatin1Char(' ') +
                                     product.s("unit", QStringLiteral("dona")));
}

} // namespace

// Finds the first line of the product, the one the screen shows when the store holds it twice. The
// pointer is good only until the cart's lines change; without such a line it is null.
CartLine* SaleState::_lineOf(Cart& cart, int64_t productId) {
    for (CartLine& l : cart.lines)
        if (l.product.id().value_or(0) == productId) return &l;
    return nullptr;
}

// direction is a sign: 1 adds a step and -1 takes one, half a unit for fractional units and a
// whole one otherwise.
void SaleState::_changeQty(int64_t productId, int direction) {
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
    Cart* cart = carts_.active();
    if (!cart) return;
    CartLine* line = _lineOf(*cart, productId);
    if (!line) return;
    const Product product = line->product;
    const double step = units::isFractional(product.s("unit", QStringLiteral("dona"))) ? 0.5 : 1.0;
    // Rounded to thousandths, so binary remainders do not pile up over many steps: 1.235 and half
    // a unit up gives floor(1735.5) / 1000 = 1.735. From 0.3, half a unit down gives -0.2, and the
    // line goes.
    const double next = std::floor((line->qty + direction * step) * 1000 + 0.5) / 1000;
    // Only a step up can be refused: going down is how a cashier mends an oversold line.
    if (direction > 0 && next > product.stock()) {
        stockShortToast(product);
        return;
    }
    if (next <= 0) Toast::info(product.name(), i18n::t(QStringLiteral("toastRemoved")));
    line->qty = next;
    // Sweeps the whole cart, so a line that _setQty left at 0 goes too. The line pointer must not
    // be used afterwards.
    cart->lines.removeIf([](const CartLine& l) { return l.qty <= 0; });
    _commit();
}

// Unlike _changeQty, this keeps a line whose quantity becomes 0. The value is held between 0 and
// the stock: with 5 in stock, 7 is stored as 5 with a message, and a stock of -2 gives 0.
void SaleState::_setQty(int64_t productId, double qty) {
    Cart* cart = carts_.active();
    if (!cart) return;
    CartLine* line = _lineOf(*cart, productId);
    if (!line) return;
    const double stock = line->product.stock();
    if (qty > stock) stockShortToast(line->product);
    // A stock at or below 0 must not turn the line negative.
    line->qty = std::max(0.0, std::min(qty, stock));
    _commit();
}

// ---- the key map and the after-sale step ------------------------------------

void SaleState::_saveUids() { sale_core::saveSaleUids(saleUids_); }

namespace {

QString printNotDoneText() {
    return i18n::tx(QStringLiteral("Chek chop etilmadi yoki yuborilmadi: savdo yozildi"),
                    QStringLiteral("Чек не напечатан и не отправлен: продажа записана"));
}

// The print of the after-sale step; it has told its own failure when it ends with one.
QCoro::Task<void> printAfterSaleNow(ReceiptData data) {
    try {
        QCoro::Task<bool> printing = print_service::printReceipt(std::move(data));
        co_await std::move(printing);
    } catch (...) {
        Toast::error(printNotDoneText(), api::errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> SaleState::_afterSale(int64_t id, std::optional<int64_t> collected) {
    QPointer<SaleState> self(this);
    // Both choices are read before the first wait; changing them while the sale is being read has
    // no effect on this receipt.
    const bool print = pay_->printAfterSale();
    const bool telegram = pay_->telegramAfterSale();
    pay_->editCashGiven(QString());
    // A sale held in the outbox has only a temporary id: nothing to read back yet.
    if (id <= 0) {
        if (print || telegram)
            Toast::info(i18n::tx(QStringLiteral("Chek internet qaytgach tarixdan chop etiladi"),
                                 QStringLiteral("Чек можно будет напечатать из истории, когда появится интернет")),
                        printNotDoneText());
        co_return;
    }
    QCoro::Task<SaleDetail> reading = Api::sale(id);
    auto attempt = async::attempt(this, std::move(reading));
    auto got = co_await std::move(attempt);
    if (got.gone) co_return;
    const std::optional<SaleDetail> detail = got.ok() ? std::move(got.value) : std::nullopt;
    // The sale itself is done; a failed read costs the receipt and the sheet, and is told only if
    // a receipt was asked for.
    if (!detail) {
        if (print || telegram) Toast::error(printNotDoneText());
        co_return;
    }
    // Detached, so the printer holds up neither the sending nor the sheet.
    if (print)
        async::detach(printAfterSaleNow(ReceiptData::fromSale(*detail)), QStringLiteral("kassa: receipt print"));
    if (telegram)
        sale_detail::startReceiptSend(self->screen_.data(), detail->id());
    QCoro::Task<void> sheet = after_sale::showAfterSale(self->screen_.data(), *detail, collected);
    co_await std::move(sheet);
}
