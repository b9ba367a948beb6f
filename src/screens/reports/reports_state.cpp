/*
 * Holds the period, the typed dates and the fetched report, and loads again when the query they
 * form changes. The setters store a value and call load(); _load() clears the report, requests a
 * new one and emits changed(), while the staff rows come separately through staffChanged(). _seq
 * numbers the loads, and a coroutine drops its answer when the number it started with is no longer
 * current. The object may be destroyed while a task waits, so that is tested after a co_await
 * before members are touched.
 */
#include "screens/reports/reports_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/format.h"
#include "screens/reports/product_sales.h"
#include "screens/reports/report_rules.h"
#include "shell/nav.h"
#include "ui/export_file.h"
#include "ui/navigator.h"
#include "ui/toast.h"

// The parameter hides the method of the same name, hence this->load().
ReportsScreenState::ReportsScreenState(bool load, QObject* parent) : QObject(parent) {
    if (load) this->load();
}

QString ReportsScreenState::today() { return format::uzToday(clock_::now()); }

QString ReportsScreenState::_davr() const { return report_rules::davr(_period); }

QString ReportsScreenState::_validIso(const QString& masked, const QString& max, const QString& min) {
    return report_rules::validIso(masked, max, min);
}

// Each end is worked out from both typed texts; an empty result means there is no usable date, as
// _rangeReady() reads it.
QString ReportsScreenState::_from() const { return report_rules::rangeFrom(_fromText, _toText, today()); }
QString ReportsScreenState::_to() const { return report_rules::rangeTo(_fromText, _toText, today()); }
std::optional<QString> ReportsScreenState::_qFrom() const { return report_rules::qFrom(_period, _from(), today()); }
std::optional<QString> ReportsScreenState::_qTo() const { return report_rules::qTo(_period, _to(), today()); }

bool ReportsScreenState::_rangeReady() const {
    return _period != QLatin1String("range") || (!_from().isEmpty() && !_to().isEmpty());
}

QString ReportsScreenState::_key() const { return report_rules::key(_period, _from(), _to()); }
QString ReportsScreenState::_rangeLabel() const { return report_rules::rangeLabel(_period, _from(), _to()); }
QString ReportsScreenState::_pillLabel() const { return report_rules::pillLabel(_period, _from(), _to(), today()); }

void ReportsScreenState::load(bool force) { async::detach(_load(force), QStringLiteral("reports load")); }

QCoro::Task<void> ReportsScreenState::_load(bool force) {
    const QString k = _key();
    // Edits that leave the key as it was send no request. The key is stored before the answer is
    // known, so a failed load is repeated only by force.
    if (closed_ || (!force && k == _lastKey)) co_return;
    _lastKey = k;
    // Raised before the range check below, so an incomplete range also cancels what is under way.
    // If load 4 is waiting when load 5 starts, its answer finds _seq at 5 and is dropped.
    const int n = ++_seq;
    _report.reset();
    _error = nullptr;
    emit changed();
    if (!_rangeReady()) co_return;
    const QString period = _davr();
    const std::optional<QString> from = _qFrom(), to = _qTo();
    // The staff rows come on their own; the summary does not wait for them.
    async::detach(loadStaff(n, period, from, to), QStringLiteral("reports staff"));
    QPointer<ReportsScreenState> self(this);
    QCoro::Task<Report> call = Api::reports(period, from, to);
    auto got = co_await async::attempt<Report>(this, std::move(call));
    // The object's survival is tested before _seq, which is a member.
    if (got.gone || !self || _seq != n) co_return;
    if (got.ok()) {
        _report = std::move(*got.value);
    } else {
        _error = got.error;
        toast::loadFailed(got.error);
    }
    emit changed();
}

// The parameters are taken by value because the caller's variables may be gone while this
// coroutine waits. n is the number of the load that started it.
QCoro::Task<void> ReportsScreenState::loadStaff(int n, QString period, std::optional<QString> from, std::optional<QString> to) {
    QPointer<ReportsScreenState> self(this);
    QCoro::Task<QList<EmployeeStat>> call = Api::employeeReport(period, from, to);
    auto got = co_await async::attempt<QList<EmployeeStat>>(this, std::move(call));
    if (got.gone || !self || _seq != n) co_return;
    // A failure only hides the staff card.
    _staff = got.ok() ? std::move(*got.value) : QList<EmployeeStat>{};
    emit staffChanged();
}

void ReportsScreenState::setPeriod(const QString& period) {
    if (period == _period) return;
    _period = period;
    // Moves the tabs and date fields to the new period even if _load() then stops early and emits
    // nothing.
    emit changed();
    load();
}

void ReportsScreenState::setFromText(const QString& text) {
    if (text == _fromText) return;
    _fromText = text;
    load();
}

void ReportsScreenState::setToText(const QString& text) {
    if (text == _toText) return;
    _toText = text;
    load();
}

void ReportsScreenState::retry() {
    _error = nullptr;
    // Forced, because the failed load has already recorded this key.
    load(true);
}

// closed_ stops new work, and the raised _seq makes report and staff answers still on their way go
// unused.
void ReportsScreenState::close() {
    closed_ = true;
    ++_seq;
}

void ReportsScreenState::_openExpenses(QWidget* context) {
    async::detach(Shell::openSub(context, SubScreen::Expenses), QStringLiteral("reports open expenses"));
}

void ReportsScreenState::_openKpi(QWidget* context) {
    async::detach(Shell::openSub(context, SubScreen::Kpi), QStringLiteral("reports open kpi"));
}

void ReportsScreenState::_openProduct(QWidget* context, const QString& name, std::optional<int64_t> productId) {
    Navigator* nav = Navigator::of(context);
    // Tested before the page is made, so no page is left without an owner.
    if (!nav) return;
    auto* page = new ProductSalesPage({.name = name, .productId = productId, .period = _davr(), .from = _qFrom(), .to = _qTo()});
    nav->pushRoute(page, QStringLiteral("reports-product"));
}

// The period year gives hisobot-year.csv; a range from D1 to D2 gives hisobot-D1_D2.csv, with
// three dots for an empty end.
QString ReportsScreenState::_exportName() const {
    if (_period != QLatin1String("range")) return QStringLiteral("hisobot-") + _period + QStringLiteral(".csv");
    const QString from = _from(), to = _to();
    return QStringLiteral("hisobot-") + (from.isEmpty() ? QStringLiteral("...") : from) + QLatin1Char('_') +
           (to.isEmpty() ? QStringLiteral("...") : to) + QStringLiteral(".csv");
}

QCoro::Task<void> ReportsScreenState::_export(QWidget* context) {
    if (_exporting || closed_) co_return;
    _exporting = true;
    emit changed();
    QPointer<ReportsScreenState> self(this);
    // Path and name are fixed before the wait, so they agree even if the period changes during the
    // download.
    const QString path = Api::reportsExportPath(_davr(), _qFrom(), _qTo());
    const QString name = _exportName();
    // The saver tells the user every outcome itself; only the flag is ours.
    QCoro::Task<bool> saving = export_file::downloadAndSave(context, path, name);
    co_await std::move(saving);
    if (!self || self->closed_) co_return;
    self->_exporting = false;
    emit self->changed();
}

QString ReportsScreenState::_sendDailyErrorKey(const std::exception_ptr& e) {
    // An error that is no ApiError, or has no code, leaves the code empty and ends at the general
    // message.
    const std::optional<ApiError> api = async::detail::apiErrorOf(e);
    const QString code = api && api->code ? *api->code : QString();
    if (code == QLatin1String("no_telegram")) return QStringLiteral("reportNoTelegram");
    if (code == QLatin1String("telegram_disabled")) return QStringLiteral("reportBotOff");
    return QStringLiteral("error");
}

QCoro::Task<void> ReportsScreenState::_sendDaily() {
    if (_sendingDaily || closed_) co_return;
    _sendingDaily = true;
    emit changed();
    QPointer<ReportsScreenState> self(this);
    QCoro::Task<Json> call = Api::sendDailyReport();
    auto got = co_await async::attempt<Json>(this, std::move(call));
    if (got.gone || !self) co_return;
    // Shown before closed_ is tested, so the outcome is still reported on a closed page.
    if (got.ok()) Toast::success(i18n::t(QStringLiteral("reportSentNow")));
    else Toast::error(i18n::t(_sendDailyErrorKey(got.error)));
    if (closed_) co_return;
    _sendingDaily = false;
    emit changed();
}
