/*
 * Keeps the receipts tab's list and open receipt in step with what the user types and taps, and
 * turns sales into the texts and sums the view shows. Typing only restarts a timer; when it runs
 * out, checkDebounce starts load, and load goes on to select when the shown rows no longer hold
 * the highlighted sale. Both take a number before they wait and drop their answer if a newer call
 * has started meanwhile. Print and send work on the receipt already fetched, not on the
 * highlighted row. After close, late answers change nothing.
 */
#include "screens/pos/pos_receipts_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/receipt_data.h"
#include "ui/print/print_service.h"
#include "ui/receipt_send.h"
#include "ui/toast.h"

#include <cmath>

namespace {
QString rtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
} // namespace

PosReceiptsState::PosReceiptsState(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { checkDebounce(); });
}

PosReceiptsState::~PosReceiptsState() { close(); }

void PosReceiptsState::close() {
    closed_ = true;
    cancelDebounce();
}

// ---- rules ---------------------------------------------------------------------------------------

QString PosReceiptsState::query(const QString& text) {
    // "  #1024 " is asked for as "1024". Just the first "#" goes, so "#12#3" becomes "12#3".
    QString q = text.trimmed();
    const qsizetype hash = q.indexOf(QLatin1Char('#'));
    if (hash >= 0) q.remove(hash, 1);
    return q;
}

QList<SaleRow> PosReceiptsState::list() const {
    // Filters the rows already loaded, so switching tabs needs no new request; the returned tab
    // can hold no sale from outside the last load.
    if (!returnedTab_) return rows_;
    QList<SaleRow> out;
    for (const SaleRow& r : rows_)
        if (r.returned() > 0) out << r;
    return out;
}

QString PosReceiptsState::payName(const QString& type) {
    if (type == QLatin1String("cash")) return rtx("Naqd", "Наличные");
    if (type == QLatin1String("card")) return rtx("Karta", "Карта");
    if (type == QLatin1String("debt")) return rtx("Qarz", "Долг");
    // The fallback: a type that is not cash, card or debt reads as paid in parts.
    return rtx("Bo'lib", "Частями");
}

QString PosReceiptsState::payTone(const QString& type) {
    if (type == QLatin1String("cash")) return QStringLiteral("ok");
    if (type == QLatin1String("card")) return QStringLiteral("accent");
    if (type == QLatin1String("debt")) return QStringLiteral("warn");
    return QStringLiteral("neutral");
}

QString PosReceiptsState::chipText(const SaleRow& row) {
    if (row.returned() > 0) return rtx("qisman qaytarilgan", "частичный возврат");
    return payName(row.paymentType());
}

QString PosReceiptsState::chipTone(const SaleRow& row) {
    if (row.returned() > 0) return QStringLiteral("bad");
    return payTone(row.paymentType());
}

QString PosReceiptsState::customerOf(const SaleRow& row) {
    const QString name = row.customerName().value_or(QString()).trimmed();
    return name.isEmpty() ? rtx("Mijozsiz", "Без клиента") : name;
}

int PosReceiptsState::positions(const SaleRow& row) {
    int n = 0;
    // "Non, , Sut," splits into four parts, two of them blank, and counts 2. Absent items become
    // an empty text and count 0.
    for (const QString& part : row.items().value_or(QString()).split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty()) ++n;
    return n;
}

// Rounded to a whole sum per line: 1.5 at 4333 is 6499.5 and shows as 6500.
double PosReceiptsState::lineSum(const SaleItem& item) { return std::round(item.qty() * item.price()); }

double PosReceiptsState::returnedValue(const SaleDetail& d) {
    double sum = 0;
    for (const SaleItem& it : d.items()) sum += it.returnedQty() * it.price();
    // A quantity or price that is infinite or not a number would spoil the whole total, so the
    // returned value then counts as 0.
    return std::isfinite(sum) ? sum : 0;
}

// Rounds once, after the subtraction: a total of 50000 with 2 returned at 5000 and 0.5 at 12000
// leaves 34000.
double PosReceiptsState::detailTotal(const SaleDetail& d) { return std::round(d.total() - returnedValue(d)); }

QString PosReceiptsState::sellerOf(const SaleDetail& d) {
    const auto seller = d.seller();
    const QString name = seller ? seller->s("name").trimmed() : QString();
    // The owner's own sales carry no seller; the cashier at the desk now did not make them.
    return name.isEmpty() ? i18n::t(QStringLiteral("staffOwner")) : name;
}

QString PosReceiptsState::customerOf(const SaleDetail& d) {
    const auto customer = d.customer();
    const QString name = customer ? customer->s("name").trimmed() : QString();
    return name.isEmpty() ? rtx("Mijozsiz", "Без клиента") : name;
}

// ---- the search ----------------------------------------------------------------------------------

void PosReceiptsState::setSearch(const QString& text) {
    if (closed_) return;
    search_ = text;
    cancelDebounce();
    // The deadline is kept beside the timer so checkDebounce can judge by the clock. Text typed at
    // 1000 ms and again at 1200 ms loads at 1500 ms.
    debounceAt_ = clock_::monotonicMs() + kDebounceMs;
    timer_.start(kDebounceMs);
    emit changed();
}

void PosReceiptsState::cancelDebounce() {
    debounceAt_.reset();
    timer_.stop();
}

void PosReceiptsState::checkDebounce() {
    if (!debounceAt_ || closed_) return;
    const int64_t left = *debounceAt_ - clock_::monotonicMs();
    if (left > 0) {
        // A timer may fire a little early; a manual clock waits for the test.
        if (!clock_::isManual()) timer_.start(int(left));
        return;
    }
    // Cleared before the load starts, so another call of checkDebounce finds nothing pending and
    // does not load twice.
    cancelDebounce();
    async::detach(load(), QStringLiteral("pos receipts: load"));
}

void PosReceiptsState::start() { async::detach(load(), QStringLiteral("pos receipts: first load")); }

QCoro::Task<void> PosReceiptsState::load() {
    if (closed_) co_return;
    const int mine = ++loadSeq_;
    loading_ = true;
    emit changed();
    QCoro::Task<QList<SaleRow>> call = Api::sales(kLimit, query(search_));
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    // gone comes first, before any member is read, since the object may have died during the wait.
    // An outdated answer leaves loading_ alone: it belongs to the newer load.
    if (got.gone || closed_ || loadSeq_ != mine) co_return;
    loading_ = false;
    if (!got.ok()) {
        toast::loadFailed(got.error);
        emit changed();
        co_return;
    }
    rows_ = *got.value;
    emit changed();
    const QList<SaleRow> shown = list();
    if (shown.isEmpty()) co_return;
    // A highlighted sale that is still listed keeps its receipt without a new fetch; otherwise the
    // first row is selected.
    if (selectedId_)
        for (const SaleRow& r : shown)
            if (r.id() == *selectedId_) co_return;
    async::detach(select(shown.first().id()), QStringLiteral("pos receipts: select"));
}

QCoro::Task<void> PosReceiptsState::select(int64_t id) {
    if (closed_) co_return;
    const int mine = ++selectSeq_;
    // The highlight moves at once while detail_ still holds the former receipt, so the two can
    // differ until the answer arrives.
    selectedId_ = id;
    sent_ = false;
    emit changed();
    QCoro::Task<SaleDetail> call = Api::sale(id);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    if (got.gone || closed_ || selectSeq_ != mine) co_return;
    if (!got.ok()) {
        // The highlight has moved; the receipt shown stays the one before.
        toast::loadFailed(got.error);
        co_return;
    }
    detail_ = *got.value;
    emit changed();
}

void PosReceiptsState::tapTab(bool returned) {
    if (closed_) return;
    returnedTab_ = returned;
    emit changed();
    // Selects the first row even when the tab tapped is already active. An empty tab leaves the
    // highlight and receipt as they were.
    const QList<SaleRow> shown = list();
    if (!shown.isEmpty()) async::detach(select(shown.first().id()), QStringLiteral("pos receipts: tab"));
}

// ---- print and send ------------------------------------------------------------------------------

void PosReceiptsState::print() {
    if (closed_ || !detail_) return;
    async::detach(printDetached(ReceiptData::fromSale(*detail_)), QStringLiteral("pos receipts: print"));
}

QCoro::Task<void> PosReceiptsState::printDetached(ReceiptData data) {
    std::exception_ptr failure;
    try {
        // Nothing after this wait touches a member, so printing may outlast the tab. The bool
        // answer is ignored; an exception alone raises the toast.
        QCoro::Task<bool> printing = printer_ ? printer_(std::move(data)) : print_service::printReceipt(std::move(data));
        co_await std::move(printing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) toast::actionFailed(failure);
}

QCoro::Task<void> PosReceiptsState::send(QWidget* context) {
    if (closed_ || !detail_) co_return;
    // Both marks are taken before the wait. If the highlight is already on sale 12 while the
    // receipt of 11 is shown, 11 is sent, but the ids differ and sent_ stays false.
    const int forSelect = selectSeq_;
    const int64_t id = detail_->id();
    QPointer<PosReceiptsState> self(this);
    QCoro::Task<bool> flow = sender_ ? sender_(context, id) : sale_detail::_sendReceiptFlow(context, id);
    const bool delivered = co_await std::move(flow);
    if (!self || self->closed_) co_return;
    // A failed send told its reason and may be tried again; a sale picked meanwhile was not sent.
    if (!delivered || self->selectSeq_ != forSelect || self->selectedId_ != id) co_return;
    self->sent_ = true;
    emit self->changed();
}
