/*
 * Turns a cash shift record and typed amounts into display rows, signs and labels, and runs the
 * requests that load, open and close the shift. The rules in shift_rules keep no data; the state
 * object holds the current shift, the last history list and the typed texts, and reports through
 * changed(), typed() and ticked(). Requests are coroutines that can resume after the object is
 * gone, so they hold a QPointer to it and test it after a wait. seq_ numbers the loads, and a
 * write raises it too, so a late answer cannot overwrite newer state. inFlight_ counts unfinished
 * loads and decides which of them ends the placeholder.
 */
#include "screens/shift/shift_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/shift/shift_history.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace {

// The typographic minus, not the ASCII hyphen. pcAmount() recognises outgoing rows by comparing
// with it, so rows must be built from this constant.
const QString kMinus = QStringLiteral("\u2212");

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// An absent sum counts as zero, which also hides its optional row.
double absent0(const std::optional<double>& v) { return v.value_or(0); }

} // namespace

namespace shift_rules {

bool wide(int width) { return width >= 1000; }

QString Elapsed::text() const { return QString::number(hours) + QLatin1Char(':') + format::two_(minutes); }

// A time without a zone is read as UTC: the space becomes T and Z is appended, so "08:15:00" ends
// up as "08:15:00Z". Empty or unreadable text, or an opening later than `now`, gives no value
// instead of a negative duration.
std::optional<Elapsed> elapsed(const QString& openedAt, const QDateTime& now) {
    if (openedAt.isEmpty()) return std::nullopt;
    QString text = openedAt;
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    if (!zone.match(text).hasMatch()) {
        if (const qsizetype sp = text.indexOf(QLatin1Char(' ')); sp >= 0) text[sp] = QLatin1Char('T');
        text += QLatin1Char('Z');
    }
    const std::optional<QDateTime> at = format::uzDate(text);
    if (!at) return std::nullopt;
    const int64_t spanMs = now.toMSecsSinceEpoch() - at->toMSecsSinceEpoch();
    if (spanMs < 0) return std::nullopt;
    // Whole minutes, rounded down: 3 h 7 min 59 s is 11 279 000 ms, so 187 minutes, split into 3
    // and 7. Hours do not wrap at a day: 1565 minutes give 26 and 5.
    const int64_t minutes = spanMs / 60'000;
    return Elapsed{minutes / 60, int(minutes % 60)};
}

// `d` is counted minus expected cash, so a negative value means money is missing. Zero has its own
// look with an empty sign.
DiffLook diffLook(double d) {
    if (d < 0) return {QStringLiteral("bad"), QStringLiteral("shiftShort"), kMinus};
    if (d > 0) return {QStringLiteral("warn"), QStringLiteral("shiftOver"), QStringLiteral("+")};
    return {QStringLiteral("ok"), QStringLiteral("shiftExact"), QString()};
}

// The sign comes from diffLook(), so the number goes in without its own; otherwise a shortage
// would carry two.
QString diffAmount(double d) { return diffLook(d).sign + i18n::group(std::fabs(d)); }

// Opening cash, cash sales and the closing sales line are present even at zero; debt, refunds and
// expenses appear only when non-zero. Labels stay translation keys here, while pcRows() translates
// them.
QList<Line> breakdown(const Shift& s) {
    const QString text = QStringLiteral("text"), ok = QStringLiteral("ok");
    QList<Line> out{{QStringLiteral("shiftOpening"), i18n::group(s.openingCash()), text},
                    {QStringLiteral("shiftCashSales"), QStringLiteral("+") + i18n::group(absent0(s.cashSales())), ok}};
    if (const double v = absent0(s.debtPaid()); v != 0) out << Line{QStringLiteral("shiftDebtPaid"), QStringLiteral("+") + i18n::group(v), ok};
    if (const double v = absent0(s.refunded()); v != 0) out << Line{QStringLiteral("shiftRefunded"), kMinus + i18n::group(v), text};
    if (const double v = absent0(s.expenses()); v != 0) out << Line{QStringLiteral("shiftExpenses"), kMinus + i18n::group(v), text};
    // Muted because it is information, not a term of the drawer sum: it shows the number of sales
    // and their total beside the cash part listed above.
    out << Line{QStringLiteral("shiftSales"), QString::number(s.salesCount()) + QStringLiteral(" · ") + i18n::group(s.salesTotal()),
                QStringLiteral("muted")};
    return out;
}

QList<PcRow> pcRows(const Shift& s) {
    const QString plus = QStringLiteral("+");
    // The word after the time is empty in one language; trimmed() then removes the space left
    // behind.
    const QString opened = s.openedAt().isEmpty()
                               ? QString()
                               : (format::fmtTime(s.openedAt()) + QLatin1Char(' ') + i18n::tx(QStringLiteral("da"), QString())).trimmed();
    // Amounts stay plain numbers with the direction held in `sign`; pcAmount() makes the text.
    QList<PcRow> out{
        {plus, tr_("shiftOpening"), opened, s.openingCash(), QStringLiteral("accent")},
        {plus, tr_("shiftCashSales"), QString::number(s.salesCount()) + QLatin1Char(' ') + stx("chek", "чек."), absent0(s.cashSales()),
         QStringLiteral("ok")},
    };
    if (const double v = absent0(s.debtPaid()); v != 0) out << PcRow{plus, tr_("shiftDebtPaid"), QString(), v, QStringLiteral("ok")};
    if (const double v = absent0(s.refunded()); v != 0) out << PcRow{kMinus, tr_("shiftRefunded"), QString(), v, QStringLiteral("bad")};
    if (const double v = absent0(s.expenses()); v != 0) out << PcRow{kMinus, tr_("shiftExpenses"), QString(), v, QStringLiteral("bad")};
    return out;
}

// Only the minus is written into the amount; an incoming row shows the bare number.
QString pcAmount(const PcRow& r) { return (r.sign == kMinus ? kMinus : QString()) + i18n::group(r.amount); }

QList<QuickChip> quickChips(double expected) {
    QList<QuickChip> out;
    // Below 5000 this chip would offer a negative count: 4999 would give -1. At exactly 5000 it
    // offers 0.
    if (expected >= 5000) out << QuickChip{QStringLiteral("\u22125 000"), expected - 5000};
    out << QuickChip{stx("To'g'ri keldi", "Сошлось"), expected};
    out << QuickChip{QStringLiteral("+12 000"), expected + 12000};
    return out;
}

QString countedText(double amount) {
    // NaN and infinity have no digits to show, so they leave the field empty.
    if (!std::isfinite(amount)) return QString();
    // Halves round away from zero, so 1234.5 becomes 1235. The fixed format below keeps large sums
    // out of exponent notation.
    const double r = std::round(amount);
    // A negative amount has no digits to type: the field keeps digits only.
    return format::formatAmount(QString::number(r, 'f', 0));
}

// A body of 900 gives 900 - 44 - 166 = 690. Bodies under 770 stay at 560 and those over 2210 at
// 2000.
int blockHeight(int bodyHeight) { return std::clamp(bodyHeight - 44 - 166, 560, 2000); }

// Shortages and surpluses are summed apart and never offset each other: differences of -500, +200
// and -300 give 800 short and 200 over. A shift without a difference still adds to the count.
Totals totals(const QList<Shift>& list) {
    Totals t;
    t.count = int(list.size());
    for (const Shift& s : list) {
        const double d = absent0(s.difference());
        if (d < 0) t.shortTotal += -d;
        if (d > 0) t.overTotal += d;
    }
    return t;
}

// Takes the positive magnitude that totals() produces and puts the minus back; zero stays
// unsigned.
QString shortText(double shortTotal) { return shortTotal > 0 ? kMinus + i18n::group(shortTotal) : QStringLiteral("0"); }
QString overText(double overTotal) { return overTotal > 0 ? QStringLiteral("+") + i18n::group(overTotal) : QStringLiteral("0"); }

// An empty filter keeps the whole list, including exact shifts, which neither "short" nor "over"
// matches. An unknown filter gives an empty list.
QList<Shift> filtered(const QList<Shift>& list, const QString& filter) {
    if (filter.isEmpty()) return list;
    QList<Shift> out;
    for (const Shift& s : list) {
        const double d = absent0(s.difference());
        if ((filter == QLatin1String("short") && d < 0) || (filter == QLatin1String("over") && d > 0)) out << s;
    }
    return out;
}

// Dated by the closing, or by the opening while there is no closing time.
QString rowTitle(const Shift& s) { return format::fmtWhen(s.closedAt().value_or(s.openedAt())); }

// Joins closer, number of sales, total and note with dots; an empty closer or note is left out
// together with its separator.
QString rowDetail(const Shift& s) {
    QString out;
    if (const QString by = s.closedByName().value_or(QString()); !by.isEmpty()) out += by + QStringLiteral(" · ");
    // The sum is not broken over two lines.
    QString total = i18n::group(s.salesTotal()) + QLatin1Char(' ') + tr_("currency");
    total.replace(QLatin1Char(' '), QChar(0x00A0));
    out += QString::number(s.salesCount()) + QLatin1Char(' ') + tr_("shiftSales").toLower() + QStringLiteral(" · ") + total;
    if (const QString note = s.sN("note").value_or(QString()); !note.isEmpty()) out += QStringLiteral(" · ") + note;
    return out;
}

QString rowCounted(const Shift& s) { return i18n::group(absent0(s.countedCash())); }

// A missing difference reads as exact, the same as a zero one.
QString rowDiff(const Shift& s) {
    const double d = absent0(s.difference());
    return d == 0 ? tr_("shiftExact") : diffAmount(d);
}

QString tileDay(const Shift& s) {
    const QString day = format::fmtDay(s.closedAt().value_or(s.openedAt()));
    return day.size() >= 5 ? day.left(5) : day;
}

// Without a count the tile falls back to the expected cash, whereas rowCounted() shows 0.
QString tileAmount(const Shift& s) { return i18n::group(s.countedCash().value_or(s.expectedCash())); }

} // namespace shift_rules

// ---- the state ------------------------------------------------------------------------------

ShiftScreenState::ShiftScreenState(bool load, QObject* parent) : QObject(parent), tick_(new QTimer(this)) {
    tick_->setInterval(kTickMs);
    // Ticks pass only while a shift is on view, as without one no elapsed time needs redrawing.
    connect(tick_, &QTimer::timeout, this, [this] {
        if (!closed_ && _shift) emit ticked();
    });
    tick_->start();
    // Not awaited: the task runs at once up to its first wait, still inside the constructor, and
    // finishes on its own.
    if (load) async::detach(_initLoad(), QStringLiteral("shift: first load"));
}

ShiftScreenState::~ShiftScreenState() { close(); }

// Also run by the destructor, so calling it twice must stay harmless. Once closed_ is set, a
// resumed request leaves without signals or toasts.
void ShiftScreenState::close() {
    closed_ = true;
    tick_->stop();
}

// Unchanged text is ignored, so a field filled from the state cannot start a loop of signals. The
// two setters below follow the same rule.
void ShiftScreenState::setOpeningText(const QString& t) {
    if (t == opening_) return;
    opening_ = t;
    emit typed();
}
void ShiftScreenState::setCountedText(const QString& t) {
    if (t == counted_) return;
    counted_ = t;
    emit typed();
}
void ShiftScreenState::setNoteText(const QString& t) {
    if (t == note_) return;
    note_ = t;
    emit typed();
}

// No value means nothing has been counted yet, which differs from 0, an exact match. A count of 95
// 000 against 100 000 expected gives -5000.
std::optional<double> ShiftScreenState::difference() const {
    if (!hasCount()) return std::nullopt;
    return double(format::amountValue(counted_)) - expected();
}

std::optional<shift_rules::Elapsed> ShiftScreenState::_elapsed() const {
    if (!_shift) return std::nullopt;
    return shift_rules::elapsed(_shift->openedAt(), clock_::now());
}

// Publishes in two steps, first the shift and then the history. It throws only while this load is
// still the current one; the failure of a superseded load is swallowed. Callers handle the toast
// and the error state.
QCoro::Task<void> ShiftScreenState::_load() {
    QPointer<ShiftScreenState> self(this);
    const uint64_t mine = ++seq_;
    // Each way out below must lower this once while the object lives, or the placeholder could
    // wait for a load that has ended.
    ++inFlight_;
    // The history goes out first and is not waited for: its failure only leaves the last list.
    auto history = std::make_shared<std::optional<QList<Shift>>>();
    auto historyDone = std::make_shared<bool>(false);
    // The lambda captures nothing and takes shared pointers as parameters: these are copied into
    // the coroutine's frame, so they survive when the task is detached and _load() ends first.
    auto readHistory = [](std::shared_ptr<std::optional<QList<Shift>>> out, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        try {
            QCoro::Task<QList<Shift>> asked = Api::shifts(kHistoryLimit);
            *out = co_await std::move(asked);
        } catch (const std::exception& e) {
            qInfo() << "shift: history not read:" << e.what();
        }
        *done = true;
    };
    // The task starts on this call, so both requests run side by side.
    QCoro::Task<void> historyTask = readHistory(history, historyDone);
    std::optional<Shift> shift;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<Shift>> asked = Api::currentShift();
        shift = co_await std::move(asked);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Let the history end on its own; nothing of it is used.
        async::detach(std::move(historyTask), QStringLiteral("shift: history"));
        if (self) --self->inFlight_;
        if (self && self->current(mine)) std::rethrow_exception(failure);
        co_return;
    }
    // Checked after the wait: the object may be gone, or a newer load or a write may have made
    // this answer stale.
    if (!self || !self->current(mine)) {
        async::detach(std::move(historyTask), QStringLiteral("shift: history"));
        if (self) --self->inFlight_;
        co_return;
    }
    self->_shift = std::move(shift);
    // A shift on view is the screen's content: whatever load brought it ends the placeholder.
    self->_loading = false;
    self->_error = nullptr;
    emit self->changed();
    co_await std::move(historyTask);
    if (!self) co_return;
    --self->inFlight_;
    // Checked again, since the state may have moved on during the second wait. An empty result
    // means the history read failed, and the old list stays.
    if (!self->current(mine) || !*history) co_return;
    self->_history = std::move(**history);
    emit self->changed();
}

// Used for the first load and for retry(): a failure here is kept in _error as well as shown in a
// toast.
QCoro::Task<void> ShiftScreenState::_initLoad() {
    QPointer<ShiftScreenState> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> load = _load();
        co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_) co_return;
    if (failure) {
        toast::loadFailed(failure);
        self->_error = failure;
    }
    // An answer dropped for a newer load leaves the placeholder to that load, if one still runs.
    if (failure || self->inFlight_ == 0) self->_loading = false;
    emit self->changed();
}

// Success needs nothing more, as _load() has already signalled. A failure normally leaves the view
// as it is. If load 1 was superseded by this refresh, it left the placeholder up with inFlight_ at
// 1; when the refresh fails too, the count reaches 0 and the placeholder ends here.
QCoro::Task<void> ShiftScreenState::_refresh() {
    QPointer<ShiftScreenState> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> load = _load();
        co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_) co_return;
    if (!failure) co_return;
    toast::loadFailed(failure);
    // A refresh that took over from a first load still on the placeholder ends it as that load would.
    if (self->_loading && self->inFlight_ == 0) {
        self->_loading = false;
        self->_error = failure;
        emit self->changed();
    }
}

void ShiftScreenState::retry() {
    if (closed_) return;
    _loading = true;
    _error = nullptr;
    // Signalled before the load so the placeholder replaces the error at once.
    emit changed();
    async::detach(_initLoad(), QStringLiteral("shift: retry"));
}

QCoro::Task<void> ShiftScreenState::_open() {
    // _busy stops a second press from sending another opening while the first is under way.
    if (_busy || closed_) co_return;
    QPointer<ShiftScreenState> self(this);
    _busy = true;
    // Drops loads asked before the write; the second increment, after success, drops those started
    // during it.
    ++seq_;
    emit changed();
    // Read before the wait, because the text can change while the request runs.
    const int64_t cash = format::amountValue(opening_);
    std::optional<Shift> opened;
    std::exception_ptr failure;
    try {
        QCoro::Task<Shift> write = Api::openShift(cash);
        opened = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_) co_return;
    // On failure the typed opening cash stays for another attempt.
    if (failure) {
        toast::actionFailed(failure, tr_("shiftNotOpened"));
    } else {
        self->_shift = std::move(opened);
        self->_loading = false;
        self->_error = nullptr;
        self->opening_.clear();
        // A load still on its way may have read before the opening: it must not take it back.
        ++self->seq_;
        Toast::success(tr_("shiftOpened"));
    }
    self->_busy = false;
    emit self->changed();
}

QCoro::Task<void> ShiftScreenState::_close() {
    // Closing needs a typed count; without one nothing is sent.
    if (_busy || closed_ || !hasCount()) co_return;
    QPointer<ShiftScreenState> self(this);
    _busy = true;
    ++seq_;
    emit changed();
    const int64_t counted = format::amountValue(counted_);
    const QString note = note_.trimmed();
    std::optional<Shift> closedShift;
    std::exception_ptr failure;
    try {
        QCoro::Task<Shift> write = Api::closeShift(counted, note);
        closedShift = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_) co_return;
    // The shift, count and note all stay, so the closing can be tried again.
    if (failure) {
        toast::actionFailed(failure, tr_("shiftNotClosed"));
        self->_busy = false;
        emit self->changed();
        co_return;
    }
    // The difference announced is the one in the returned record, not the local difference(); a
    // missing one is announced as exact.
    const double d = closedShift->difference().value_or(0);
    Toast::success(tr_("shiftClosed"), d != 0 ? tr_("shiftDiff") + QStringLiteral(": ") + i18n::fmt(d) : tr_("shiftExact"));
    self->counted_.clear();
    self->note_.clear();
    // The shift is closed on the server: it leaves the screen even if the reload below fails.
    self->_shift.reset();
    self->_busy = false;
    // Shows the screen without the shift before the reload, which brings the current shift and the
    // updated history.
    emit self->changed();
    std::exception_ptr reloadFailure;
    try {
        QCoro::Task<void> load = self->_load();
        co_await std::move(load);
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    if (self && !self->closed_ && reloadFailure) toast::loadFailed(reloadFailure);
}

// The page receives the list as last loaded, possibly empty. Without a navigator around `context`
// nothing opens.
void ShiftScreenState::_openHistory(QWidget* context) {
    Navigator* nav = Navigator::of(context);
    if (!nav || closed_) return;
    async::detach(nav->push(new ShiftHistoryPage(_history), QStringLiteral("shift-history")), QStringLiteral("shift history"));
}
