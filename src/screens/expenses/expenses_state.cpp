/*
 * Turns expense answers into the values the layouts draw, and runs the loads, additions and
 * exports behind them. Each load takes a number from a shared counter and may write its answer
 * only while that number is the newest and the state is open, so overlapping loads cannot bring
 * back an older filter. User actions change the fields first, emit changed() and then start a
 * load, while the previous answer stays in place until a new one arrives. The free functions keep
 * no state between calls, though the day titles read the clock and the language.
 */
#include "screens/expenses/expenses_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/expense_cats.h"
#include "core/format.h"
#include "core/i18n.h"
#include "ui/export_file.h"
#include "ui/toast.h"

#include <QDate>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace expenses_screen {

namespace {

const char* const kExpUzMonths[] = {"yanvar", "fevral", "mart",    "aprel",   "may",    "iyun",
                                 "iyul",   "avgust", "sentabr", "oktabr",  "noyabr", "dekabr"};
const char* const kExpRuMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                 "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

} // namespace

bool wide(int width) { return width >= 1000; }

QString _yesterday() { return format::uzToday(clock_::now().addSecs(-86400)); }

QString _dayTitle(const QString& iso) {
    const QDate d = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return format::isoToMasked(iso);
    // QDate counts months from 1 and the tables from 0, so March reads index 2, "mart" or "марта".
    const QString month = i18n::tx(QString::fromUtf8(kExpUzMonths[d.month() - 1]), QString::fromUtf8(kExpRuMonths[d.month() - 1]));
    QString out = QString::number(d.day()) + (I18n::lang() == QLatin1String("ru") ? QStringLiteral(" ") : QStringLiteral("-")) + month;
    const int thisYear = format::uzToday().left(4).toInt();
    if (d.year() != thisYear) out += QLatin1Char(' ') + QString::number(d.year());
    return out;
}

QString sectionTitle(const QString& iso, const QString& today, const QString& yesterday) {
    // The empty check keeps an unset date from matching an equally empty `today`.
    if (!iso.isEmpty() && iso == today) return i18n::t(QStringLiteral("periodDay"));
    if (!iso.isEmpty() && iso == yesterday) return i18n::t(QStringLiteral("dateYesterday"));
    return _dayTitle(iso);
}

QString tableDay(const QString& iso, const QString& today, const QString& yesterday) {
    if (!iso.isEmpty() && iso == today) return i18n::tx(QStringLiteral("Bugun"), QStringLiteral("Сегодня"));
    if (!iso.isEmpty() && iso == yesterday) return i18n::t(QStringLiteral("dateYesterday"));
    return format::isoToMasked(iso);
}

// One pass with a hash from day to group position, so equal days need not be adjacent: days A, B,
// A give A with two records, then B with one.
QList<DayGroup> groups(const QList<Expense>& items) {
    QList<DayGroup> out;
    QHash<QString, qsizetype> at;
    for (const Expense& e : items) {
        const QString day = e.spentAt();
        auto it = at.find(day);
        if (it == at.end()) {
            // The size is read before the append, so it is the index the new group is about to
            // get.
            it = at.insert(day, out.size());
            out.append(DayGroup{day, {}, 0});
        }
        // Looked up by index after the append, because growing the list can move its groups and
        // leave an earlier reference dangling.
        DayGroup& g = out[*it];
        g.items.append(e);
        g.sum += e.amount();
    }
    return out;
}

double shade(int position) {
    switch (position) {
    case 0: return 1.0;
    case 1: return 0.6;
    case 2: return 0.35;
    default: return 0.18;
    }
}

int shareFlex(double part, double total) {
    // Written as a negation so that a NaN total is turned away along with zero and negative ones.
    if (!(total > 0) || !std::isfinite(part)) return 1;
    // A part of 1 in 3 gives 333; 1 in 10000 rounds to 0 and is raised to 1, so a tiny share keeps
    // a segment.
    const double v = std::round(part / total * 1000);
    return int(std::clamp(v, 1.0, 1000.0));
}

int sharePercent(double part, double total) {
    if (!(total > 0) || !std::isfinite(part)) return 0;
    // Halves go up, 12.5 to 13. Nothing is clamped here, so a part above the total gives more than
    // 100.
    return int(std::floor(part / total * 100 + 0.5));
}

double entryTotal(const JsonView& entry) {
    const std::optional<double> v = entry.nN("total");
    return v && std::isfinite(*v) ? *v : 0;
}

double catMax(const QList<JsonView>& entries) {
    double m = 0;
    for (const JsonView& e : entries) m = std::max(m, entryTotal(e));
    return m;
}

double barFraction(double total, double max) {
    if (!(max > 0)) return 0.04;
    return std::clamp(total / max, 0.04, 1.0);
}

QString barRole(int position, double total, double max) {
    // The position is tested first, so the first row stays "warn" even when it holds the max. The
    // exact comparison below works when `max` is one of the same totals, as catMax returns it.
    if (position == 0) return QStringLiteral("warn");
    if (total == max) return QStringLiteral("accent");
    return QStringLiteral("ok");
}

QString _ini(const QString& expLabel) {
    static const QRegularExpression sep(QStringLiteral("[\\s,]+"));
    // Skipping empty parts keeps a leading comma or space from becoming a blank first word.
    const QStringList pieces = expLabel.split(sep, Qt::SkipEmptyParts);
    QString out;
    if (pieces.isEmpty()) out = QStringLiteral("?");
    else if (pieces.size() == 1) out = pieces[0].size() < 2 ? pieces[0] : pieces[0].left(2);
    else out = pieces[0].left(1) + pieces[1].left(1);
    return out.toUpper();
}

QString minusAmount(double amount) { return QStringLiteral("\u2212") + i18n::group(amount); }

} // namespace expenses_screen

namespace expense_form {

QString check(int64_t amount, const QString& category, const QString& dateText, const QString& today) {
    if (amount <= 0) return QStringLiteral("expenseNoAmount");
    if (category.isEmpty()) return QStringLiteral("expenseNoCategory");
    if (!dateText.trimmed().isEmpty()) {
        const std::optional<QString> iso = format::maskedDateToIso(dateText.trimmed());
        if (!iso || *iso == QLatin1String("bad")) return QStringLiteral("dateInvalid");
        // ISO dates are zero-padded from year to day, so comparing them as text orders them by
        // time. Today itself passes, and a blank date never gets here.
        if (*iso > today) return QStringLiteral("expenseFutureDate");
    }
    return {};
}

QString codeKey(const QString& code) {
    if (code == QLatin1String("future_date")) return QStringLiteral("expenseFutureDate");
    if (code == QLatin1String("amount_required")) return QStringLiteral("expenseNoAmount");
    if (code == QLatin1String("category_required")) return QStringLiteral("expenseNoCategory");
    return {};
}

QString amountText(double amount) {
    if (!std::isfinite(amount)) return {};
    // Format 'f' with no decimals keeps large amounts out of exponent notation before they are
    // grouped.
    return format::formatAmount(QString::number(std::floor(amount + 0.5), 'f', 0));
}

} // namespace expense_form

// ---- the state ---------------------------------------------------------------------------------

ExpensesScreenState::ExpensesScreenState(bool load, QObject* parent) : QObject(parent) {
    if (load) async::detach(_load(), QStringLiteral("expenses load"));
}

ExpensesScreenState::~ExpensesScreenState() { close(); }

void ExpensesScreenState::close() {
    closed_ = true;
    ++seq_;
}

QList<JsonView> ExpensesScreenState::suggestions() const {
    QList<JsonView> out;
    if (!_info) return out;
    for (const JsonView& s : _info->suggestions())
        if (!recordedOffline_.contains(s.s("category"))) out.append(s);
    return out;
}

// Takes no load number, so a load already under way can still replace what is set here.
void ExpensesScreenState::setInfo(ExpensesInfo info) {
    _info = std::move(info);
    _error = nullptr;
    emit changed();
}

QCoro::Task<void> ExpensesScreenState::_load() {
    // Taken before the request goes out. If load 1 waits for "month" and a period change starts
    // load 2, the answer to 1 finds the counter at 2 and is dropped, error included.
    const uint64_t seq = ++seq_;
    QCoro::Task<ExpensesInfo> call = Api::expenses(_period, _category);
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone || !current(seq)) co_return;
    if (got.ok()) {
        _info = std::move(*got.value);
        _error = nullptr;
    } else {
        // _info is left alone, so figures from an earlier answer remain available beside the
        // error.
        _error = got.error;
    }
    emit changed();
}

void ExpensesScreenState::setPeriod(const QString& period) {
    if (period == _period) return;
    _period = period;
    emit changed();
    async::detach(_load(), QStringLiteral("expenses period"));
}

void ExpensesScreenState::toggleCategory(const QString& category) {
    _category = _category == category ? QString() : category;
    emit changed();
    async::detach(_load(), QStringLiteral("expenses filter"));
}

void ExpensesScreenState::retry() {
    _error = nullptr;
    emit changed();
    async::detach(_load(), QStringLiteral("expenses retry"));
}

QCoro::Task<void> ExpensesScreenState::_addSuggestion(QString category, double amount) {
    // One flag covers all suggestions. It stays set through the reload below, so a second tap
    // cannot record the same expense before the refreshed list is in.
    if (_adding) co_return;
    QPointer<ExpensesScreenState> self(this);
    _adding = true;
    emit changed();
    QCoro::Task<Expense> call = Api::createExpense(Json(amount), category, true, format::uzToday());
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    if (got.ok()) {
        // Queued offline: the cache keeps offering it until the server answers again.
        if (got.value->id() < 0) recordedOffline_.insert(category);
        Toast::success(i18n::t(QStringLiteral("expenseSaved")));
        QCoro::Task<void> loading = _load();
        co_await std::move(loading);
    } else {
        toast::actionFailed(got.error, i18n::t(QStringLiteral("expenseNotSaved")));
    }
    // The state may have been destroyed while the reload was awaited, so `self` is tested before
    // any member is read.
    if (!self || closed_) co_return;
    _adding = false;
    emit changed();
}

QCoro::Task<void> ExpensesScreenState::_export(QWidget* context) {
    if (_exporting) co_return;
    _exporting = true;
    emit changed();
    QPointer<ExpensesScreenState> self(this);
    // Copied once, so the request and the file name agree on the period.
    const QString period = _period;
    QCoro::Task<bool> saving = export_file::downloadAndSave(context, Api::expensesExportPath(period),
                                                            QStringLiteral("xarajatlar-") + period + QStringLiteral(".csv"));
    co_await std::move(saving);
    if (!self || self->closed_) co_return;
    self->_exporting = false;
    emit self->changed();
}

QCoro::Task<void> ExpensesScreenState::_inlineSaved() {
    // Raised before the load, so listeners learn of the new generation without waiting for the
    // server. No member is touched after the await, which is why no lifetime check follows.
    ++_inlineGen;
    emit changed();
    QCoro::Task<void> loading = _load();
    co_await std::move(loading);
}
