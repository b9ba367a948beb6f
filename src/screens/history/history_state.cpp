/*
 * Holds the history's loaded sales, search text and filters, and turns sales into labels, tones
 * and sums through free functions. A new query or seller ends in a sales load: typing goes through
 * a debounce checked against the clock, while Enter, a scanned code or a seller choice cancels it
 * and loads at once. The payment filter works on the rows already loaded. Loads are detached
 * coroutines, and sales loads are numbered so that only the newest answer is kept; an answer that
 * is kept is announced by changed().
 */
#include "screens/history/history_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/session.h"
#include "ui/scan_helper.h"
#include "ui/toast.h"

#include <QPointer>
#include <QRegularExpression>

namespace history {

namespace {
// Cuts by position without checking the characters: 2024-03-05 gives 05.03.2024, a time after the
// date is ignored, and shorter text gives an empty string.
QString dmy(const QString& iso) {
    // yyyy-mm-dd -> dd.mm.yyyy
    if (iso.size() < 10) return {};
    return iso.mid(8, 2) + QLatin1Char('.') + iso.mid(5, 2) + QLatin1Char('.') + iso.left(4);
}
} // namespace

QString todayText(const QDateTime& now) { return dmy(format::uzToday(now)); }
QString yesterdayText(const QDateTime& now) { return dmy(format::uzToday(now.addSecs(-86400))); }

QString dayLabel(const QString& createdAt, const QDateTime& now) {
    const QString day = format::fmtDay(createdAt);
    if (day.isEmpty()) return {};
    if (day == todayText(now)) return i18n::tx(QStringLiteral("Bugun"), QStringLiteral("Сегодня"));
    if (day == yesterdayText(now)) return i18n::tx(QStringLiteral("Kecha"), QStringLiteral("Вчера"));
    return day;
}

bool isToday(const SaleRow& s, const QDateTime& now) {
    const QString day = format::fmtDay(s.createdAt());
    return !day.isEmpty() && day == todayText(now);
}

QStringList methodsOf(const SaleRow& s) {
    // payTone and payLabel pass the same three arguments, with a missing payMethods as empty text,
    // so a sale's filter, tone and label rest on the same fields.
    return payments::methodsOf(s.paymentType(), Json(), s.payMethods().value_or(QString()));
}

QString payTone(const SaleRow& s) {
    const QString colour = payments::payIcon(s.paymentType(), Json(), s.payMethods().value_or(QString())).first;
    if (colour == QLatin1String("pink")) return QStringLiteral("bad");
    if (colour == QLatin1String("yellow")) return QStringLiteral("warn");
    if (colour == QLatin1String("indigo")) return QStringLiteral("accent");
    return QStringLiteral("ok");
}

QString payLabel(const SaleRow& s) { return payments::payLabel(s.paymentType(), Json(), s.payMethods().value_or(QString())); }

// The first test keeps out a sale with total 0 and nothing returned, for which 0 >= 0 would hold.
bool fullyReturned(const SaleRow& s) { return s.returned() > 0 && s.returned() >= s.total(); }

bool payMatch(const SaleRow& s, const QString& filter) {
    if (filter.isEmpty()) return true;
    // This value is not a payment method: it asks for a returned amount, so a partly returned cash
    // sale passes both this filter and "cash".
    if (filter == QLatin1String("returned")) return s.returned() > 0;
    return methodsOf(s).contains(filter);
}

// Sales with the same label join one group even when others lie between them: today 100, yesterday
// 50, today 30 gives today 130 and yesterday 50. Sums are sale totals, with returns not taken off.
QList<Group> groups(const QList<SaleRow>& sales, const QDateTime& now) {
    QList<Group> out;
    for (const SaleRow& s : sales) {
        const QString label = dayLabel(s.createdAt(), now);
        Group* g = nullptr;
        for (Group& x : out)
            if (x.label == label) g = &x;
        if (!g) {
            out.append(Group{label, 0, {}});
            g = &out.last();
        }
        g->sum += s.total();
        g->rows << s;
    }
    return out;
}

Figures figures(const QList<SaleRow>& sales, const QDateTime& now) {
    Figures f;
    for (const SaleRow& s : sales) {
        if (!isToday(s, now)) continue;
        ++f.receipts;
        f.revenue += s.total();
        const QStringList m = methodsOf(s);
        // Only a sale paid by this one method counts here. A sale split between cash and card adds
        // to revenue alone, so cash 100, card 50 and a split 30 give revenue 180, cash 100 and
        // card 50.
        if (m == QStringList{QStringLiteral("cash")}) {
            ++f.cashCount;
            f.cash += s.total();
        } else if (m == QStringList{QStringLiteral("card")}) {
            ++f.cardCount;
            f.card += s.total();
        }
        if (s.returned() > 0) {
            ++f.returnsCount;
            f.returned += s.returned();
        }
    }
    return f;
}

QString initials(const QString& name) {
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(ws, Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < words.size() && i < 2; ++i) {
        // The first character, kept whole when it is a surrogate pair.
        const QString& w = words[i];
        out += (w.size() > 1 && w[0].isHighSurrogate()) ? w.left(2) : w.left(1);
    }
    return out.isEmpty() ? QStringLiteral("—") : out.toUpper();
}

QString avatarTone(const SaleRow& s) {
    if (s.returned() > 0) return QStringLiteral("bad");
    if (methodsOf(s).contains(QStringLiteral("debt"))) return QStringLiteral("warn");
    return QStringLiteral("accent");
}

QString sellerValue(const SaleSeller& s) { return QString::number(s.i("id")); }

QString sellerChipLabel(const SaleSeller& s) {
    const QString name = s.s("name");
    return s.b("deleted") ? name + QLatin1Char(' ') + i18n::t(QStringLiteral("historySellerDeleted")) : name;
}

} // namespace history

HistoryState::HistoryState(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { checkDebounce(); });
}

HistoryState::~HistoryState() {
    cancelDebounce();
    if (dataLink_) disconnect(dataLink_);
}

void HistoryState::start() {
    async::detach(loadSellers(), QStringLiteral("history sellers"));
    async::detach(loadSales(), QStringLiteral("history sales"));
    if (!dataLink_) dataLink_ = connect(&Session::instance(), &Session::dataVersionChanged, this, [this] { onData(); });
}

bool HistoryState::showSeller() const {
    if (!sellersArrived_) return false;
    if (!sellers_.isEmpty()) return true;
    for (const SaleRow& s : sales_)
        if (s.createdBy()) return true;
    return false;
}

QString HistoryState::emptyText() const {
    if (!text_.isEmpty()) return i18n::t(QStringLiteral("historyNoMatch"));
    if (!seller_.isEmpty()) return i18n::t(QStringLiteral("historyNoSellerSales"));
    return i18n::t(QStringLiteral("noSalesYet"));
}

QList<SaleRow> HistoryState::shownSales() const {
    QList<SaleRow> out;
    for (const SaleRow& s : sales_)
        if (history::payMatch(s, pay_)) out << s;
    return out;
}

std::optional<int64_t> HistoryState::effectiveSelection() const {
    std::optional<int64_t> first;
    for (const SaleRow& s : sales_) {
        if (!history::payMatch(s, pay_)) continue;
        // One pass serves both answers: with ids 7, 5, 3 and 5 stored, 5 is returned; if the
        // filter hides 5 but not 7, the result is 7. selected_ stays 5, so it comes back when the
        // filter is lifted.
        if (selected_ && s.id() == *selected_) return s.id();
        if (!first) first = s.id();
    }
    return first;
}

QString HistoryState::sellerLabel() const {
    if (seller_.isEmpty()) return i18n::t(QStringLiteral("all"));
    if (seller_ == QLatin1String("owner")) return i18n::t(QStringLiteral("staffOwner"));
    for (const SaleSeller& s : sellers_)
        if (history::sellerValue(s) == seller_) return s.s("name");
    return i18n::t(QStringLiteral("all"));
}

QCoro::Task<void> HistoryState::loadSales() {
    // Taken before the first wait. If load 4 is still out when load 5 starts, the answer to 4
    // finds loadNo_ at 5 and is dropped, whichever arrives first.
    const int no = ++loadNo_;
    const QString q = text_.trimmed();
    auto call = Api::sales(history::kLimit, q, seller_);
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    if (got.gone || no != loadNo_) co_return;
    // Set on failure too, so the loading view gives way; the rows from the last good load stay.
    loaded_ = true;
    if (got.error) {
        emit changed();
        emit loadFailed(got.error);
        co_return;
    }
    sales_ = *got.value;
    emit changed();
}

QCoro::Task<void> HistoryState::loadReturns() {
    auto call = Api::returns();
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    if (got.gone) co_return;
    if (got.error) {
        emit loadFailed(got.error);
        co_return;
    }
    returns_ = *got.value;
    emit changed();
}

QCoro::Task<void> HistoryState::loadSellers() {
    if (sellersAsked_) co_return;
    // Set before the wait, so a second call during it does not ask again; it stays set after a
    // failure.
    sellersAsked_ = true;
    auto call = Api::salesSellers();
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    // A failure leaves the chips, the menu and the sellers on rows off.
    if (!got.ok()) co_return;
    sellers_ = *got.value;
    sellersArrived_ = true;
    emit changed();
}

QCoro::Task<void> HistoryState::refresh() {
    if (view_ == QLatin1String("returns")) co_await loadReturns();
    else co_await loadSales();
}

QCoro::Task<void> HistoryState::scan(QWidget* context) {
    if (scanning_) co_return;
    scanning_ = true;
    emit scanningChanged(true);
    // The dialog can outlast this object, so members are touched after the wait only through a
    // check of self.
    QPointer<HistoryState> self(this);
    std::optional<QString> code;
    try {
        auto asking = scan_helper::scanCode(context, i18n::t(QStringLiteral("historyScanHint")));
        code = co_await std::move(asking);
    } catch (...) {
        // Left set, the flag would make each later scan return at once, so it is cleared before
        // the error goes on to the caller.
        if (self) {
            self->scanning_ = false;
            emit self->scanningChanged(false);
        }
        throw;
    }
    if (!self) co_return;
    scanning_ = false;
    emit scanningChanged(false);
    if (code) takeCode(*code);
}

void HistoryState::cancelDebounce() {
    debounceAt_.reset();
    timer_.stop();
}

void HistoryState::checkDebounce() {
    if (!debounceAt_) return;
    const int64_t left = *debounceAt_ - clock_::monotonicMs();
    // A key at 1000 ms sets the moment 1300; a check at 1298 waits 2 ms more.
    if (left > 0) {
        // A timer may fire a little early; a manual clock waits for the test.
        if (!clock_::isManual()) timer_.start(int(left));
        return;
    }
    cancelDebounce();
    async::detach(loadSales(), QStringLiteral("history search"));
}

void HistoryState::loadNow() {
    cancelDebounce();
    async::detach(loadSales(), QStringLiteral("history sales"));
}

void HistoryState::onQueryChanged(const QString& text) {
    cancelDebounce();
    text_ = text;
    // An emptied field loads on the next turn of the event loop; other text waits from its latest
    // change. No changed() here, so typing does not rebuild the view.
    const int wait = text.isEmpty() ? 0 : history::kDebounceMs;
    debounceAt_ = clock_::monotonicMs() + wait;
    timer_.start(wait);
}

void HistoryState::submit() { loadNow(); }

void HistoryState::takeCode(const QString& code) {
    cancelDebounce();
    view_ = QStringLiteral("sales");
    seller_.clear();
    text_ = code;
    // Before changed(), so the field already holds the code when the view rebuilds around it.
    emit textReplaced(code);
    loadNow();
    emit changed();
}

void HistoryState::chooseSeller(const QString& value) {
    if (value == seller_) return;
    seller_ = value;
    loadNow();
    emit changed();
}

void HistoryState::setView(const QString& view) {
    if (view == view_) return;
    view_ = view;
    // Returns are fetched on entering their view while none have arrived; after that onData
    // reloads them when the data changes.
    if (view_ == QLatin1String("returns") && !returns_) async::detach(loadReturns(), QStringLiteral("history returns"));
    emit changed();
}

void HistoryState::setPayFilter(const QString& filter) {
    pay_ = filter;
    // Returned sales are shown in the sales view, so this filter leaves the returns; the others
    // change only the filter.
    if (filter == QLatin1String("returned") && view_ == QLatin1String("returns")) view_ = QStringLiteral("sales");
    emit changed();
}

void HistoryState::select(int64_t id) {
    if (selected_ == id) return;
    selected_ = id;
    emit selectionChanged();
}

void HistoryState::onData() {
    async::detach(loadSales(), QStringLiteral("history reload"));
    if (returns_) async::detach(loadReturns(), QStringLiteral("history returns reload"));
}

void HistoryState::applySales(const QList<SaleRow>& sales) {
    sales_ = sales;
    loaded_ = true;
    emit changed();
}

void HistoryState::applySellers(const QList<SaleSeller>& sellers) {
    sellers_ = sellers;
    sellersArrived_ = true;
    // Keeps a later start() from fetching over the sellers handed in.
    sellersAsked_ = true;
    emit changed();
}

void HistoryState::applyReturns(const std::optional<ReturnsInfo>& returns) {
    returns_ = returns;
    emit changed();
}

void HistoryState::applyQuery(const QString& text, const QString& seller) {
    text_ = text;
    seller_ = seller;
    emit textReplaced(text);
    emit changed();
}
