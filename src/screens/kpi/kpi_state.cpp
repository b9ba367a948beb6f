/*
 * Holds what the screen and its detail pane show, and makes the requests behind both.
 * KpiScreenState keeps the month's answer, the chosen month and the selected row; KpiDetailState
 * keeps one person's plan info and the draft being edited. Loads are numbered through seq_, so
 * only the newest reply of an open state is applied. A save goes from _save() through _send() to
 * the hook, which leads to _onSaved() and a reload of the month, and changed() tells the widgets
 * to redraw.
 */
#include "screens/kpi/kpi_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QPointer>

#include <cmath>

using kpi_screen::Resp;
using kpi_screen::Row;

namespace kpi_screen {

// Rounds to two decimals, halves up. The tiny addend makes up for binary fractions: 1.005 * 100
// comes out just under 100.5 and would round down to 1.00, but gives 1.01 with it.
double roundPercent(double percent) { return std::floor(percent * 100 + 0.0000001 + 0.5) / 100; }

// Turns the three fields into numbers, or into a refusal whose text is a translation key. Callers
// must test refusal first, as percent is set only on success. An empty percent counts as 0 and a
// comma works as the decimal point: "12,5" is 12.5.
PlanInput parsePlan(const QString& amountText, const QString& percentText, const QString& bonusText) {
    PlanInput in;
    in.amount = format::amountValue(amountText);
    in.bonus = format::amountValue(bonusText);
    const QString pct = percentText.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = true;
    const double p = pct.isEmpty() ? 0.0 : pct.toDouble(&ok);
    if (!ok || !std::isfinite(p) || p < 0 || p > 100) {
        in.refusal = QStringLiteral("bad_plan");
        return in;
    }
    // A fixed bonus is earned by reaching a plan, so it is refused without one; a percent alone is
    // accepted.
    if (in.amount <= 0 && in.bonus > 0) {
        in.refusal = QStringLiteral("kpiPlanBonusNeedsPlan");
        return in;
    }
    in.percent = roundPercent(p);
    return in;
}

QString amountText(double amount) {
    if (!std::isfinite(amount) || !(amount > 0)) return {};
    // Fixed notation matters: the default format would write 1500000 as "1.5e+06".
    return format::formatAmount(QString::number(std::floor(amount + 0.5), 'f', 0));
}

} // namespace kpi_screen

// ---- the screen ---------------------------------------------------------------

KpiScreenState::KpiScreenState(bool load, QObject* parent) : QObject(parent) {
    if (load) async::detach(_load(true), QStringLiteral("kpi load"));
}

KpiScreenState::~KpiScreenState() { close(); }

// Stops replies from being applied, both by the flag and by outdating the number that running
// loads hold. Calling it twice does no harm, and the destructor does so after the screen.
void KpiScreenState::close() {
    closed_ = true;
    ++seq_;
}

QList<Row> KpiScreenState::employeeRows() const {
    QList<Row> out;
    if (!_answer) return out;
    for (const Row& r : _answer->rows())
        if (!r.isOwner()) out.append(r);
    return out;
}

std::optional<Row> KpiScreenState::ownerRow() const {
    std::optional<Row> out;
    if (!_answer) return out;
    for (const Row& r : _answer->rows())
        if (r.isOwner()) out = r;
    return out;
}

std::optional<QString> KpiScreenState::shownMonth() const {
    // A month that is no year-month would send the bar stepping through nonsense.
    if (_answer && _answer->month() && kpi_screen::_monthRe().match(*_answer->month()).hasMatch()) return _answer->month();
    return _month;
}

bool KpiScreenState::prevAllowed() const {
    if (!_answer) return false;
    const auto m = shownMonth();
    // Year-month text sorts in time order, "2024-12" before "2025-01", so a plain string
    // comparison finds the lower limit.
    return m && *m > kpi_screen::earliestMonth(_answer->firstMonth());
}

bool KpiScreenState::nextAllowed() const { return _answer && !_answer->isCurrent() && shownMonth(); }

// Looks the key up in the present rows, so a selection whose row is missing from the answer, or is
// waiting for one, yields none.
std::optional<Row> KpiScreenState::selectedRow() const {
    if (!_answer || !_selected) return std::nullopt;
    for (const Row& r : _answer->rows())
        if (r.key() == *_selected) return r;
    return std::nullopt;
}

std::optional<Row> KpiScreenState::wideRow() const {
    if (auto r = selectedRow()) return r;
    const auto emps = employeeRows();
    if (!emps.isEmpty()) return emps.first();
    return std::nullopt;
}

// With reset the old answer goes at once and the page shows loading; without it the old figures
// stay until the new ones arrive.
QCoro::Task<void> KpiScreenState::_load(bool reset) {
    const uint64_t seq = ++seq_;
    if (reset) {
        _error = nullptr;
        _answer.reset();
        emit changed();
    }
    QCoro::Task<Json> call = Api::kpi(_month.value_or(QString()));
    auto got = co_await async::attempt(this, std::move(call));
    // gone comes first because the other two tests read members, which no longer exist if the
    // state was destroyed during the wait. The last test drops a reply overtaken by a newer load.
    if (got.gone || closed_ || seq != seq_) co_return;
    if (got.ok()) {
        _answer = Resp(JsonView(std::move(*got.value)));
        _error = nullptr;
        // Checked only against a new answer, so a selected person stays selected across a month
        // change if the new month has that row too.
        if (_selected && !selectedRow()) _selected.reset();
    } else {
        // Only a reset load leaves the page empty and needs the error kept for the failure view; a
        // failed refresh just shows the toast.
        if (reset) _error = got.error;
        toast::loadFailed(got.error);
    }
    emit changed();
}

void KpiScreenState::_setMonth(std::optional<QString> month) {
    _month = std::move(month);
    async::detach(_load(true), QStringLiteral("kpi month"));
}

void KpiScreenState::prevMonth() {
    if (!prevAllowed()) return;
    _setMonth(kpi_screen::_addMonths(*shownMonth(), -1));
}

void KpiScreenState::nextMonth() {
    if (!nextAllowed()) return;
    _setMonth(kpi_screen::_addMonths(*shownMonth(), 1));
}

// A closed month means the screen's idea of the current month is out of date: a chosen month is
// dropped, and either way the page reloads with a reset. After an ordinary save the figures are
// refreshed in place.
void KpiScreenState::_onSaved(bool monthClosed) {
    if (monthClosed && _month) _setMonth(std::nullopt);
    else async::detach(_load(monthClosed), QStringLiteral("kpi after plan"));
}

void KpiScreenState::select(const QString& key) {
    _selected = key;
    emit changed();
}

void KpiScreenState::clearSelection() {
    if (!_selected) return;
    _selected.reset();
    emit changed();
}

void KpiScreenState::setAnswer(Resp answer) {
    _answer = std::move(answer);
    _error = nullptr;
    emit changed();
}

// ---- the detail pane ----------------------------------------------------------------

KpiDetailState::KpiDetailState(Resp resp, Row row, bool adminSession, Hook hook, bool load, QObject* parent)
    : QObject(parent), resp_(std::move(resp)), row_(std::move(row)), admin_(adminSession), hook_(std::move(hook)) {
    if (load && _isEmp()) async::detach(_loadInfo(), QStringLiteral("kpi plan info"));
}

KpiDetailState::~KpiDetailState() { close(); }

void KpiDetailState::close() {
    closed_ = true;
    ++seq_;
    _amount.clear();
    _percent.clear();
    _bonus.clear();
}

void KpiDetailState::update(Resp resp, Row row, bool adminSession) {
    // Compared before the members are overwritten. Plan info is fetched again only for another
    // person or a new current month; the draft fields are left alone, so a refresh doesn't disturb
    // typing.
    const bool again = resp.currentMonth() != resp_.currentMonth() || row.employeeId() != row_.employeeId();
    resp_ = std::move(resp);
    row_ = std::move(row);
    admin_ = adminSession;
    if (again && _isEmp()) async::detach(_loadInfo(), QStringLiteral("kpi plan info again"));
    emit changed();
}

bool KpiDetailState::_isEmp() const { return row_.isEmployee() && row_.employeeId().has_value(); }

std::optional<KpiPlan> KpiDetailState::_effective() const {
    if (!_info) return std::nullopt;
    return models::objectOrNull<KpiPlan>(*_info, "effective");
}

QString KpiDetailState::_infoMonth() const { return _info ? _info->s("current_month") : QString(); }

bool KpiDetailState::editable() const {
    return _isEmp() && _info && resp_.mode() == QLatin1String("month") && resp_.isCurrent() &&
           row_.status() != QStringLiteral("deleted") && !admin_;
}

// Returns a translation key, the first reason that applies: deleted, then admin session, then past
// month. It is empty while plan info is merely still loading, although editable() is false then
// too.
QString KpiDetailState::readOnlyNote() const {
    if (!_isEmp()) return {};
    if (row_.status() == QStringLiteral("deleted")) return QStringLiteral("kpiPlanDeletedReadonly");
    if (admin_) return QStringLiteral("kpiPlanAdminReadonly");
    if (resp_.mode() == QLatin1String("month") && !resp_.isCurrent()) return QStringLiteral("kpiPlanPastReadonly");
    return {};
}

QList<JsonView> KpiDetailState::history() const { return _info ? _info->l("history") : QList<JsonView>(); }

// The same rule parsePlan() refuses by, tested on the text as typed: no amount with a bonus of
// 50000 gives true.
bool KpiDetailState::bonusNeedsPlan() const {
    return format::amountValue(_amount) <= 0 && format::amountValue(_bonus) >= 1;
}

bool KpiDetailState::canTurnOff() const {
    const auto e = _effective();
    return e && (e->planAmount() > 0 || e->bonusPercent() > 0);
}

void KpiDetailState::setInfo(JsonView info) {
    _info = std::move(info);
    emit changed();
}

QCoro::Task<void> KpiDetailState::_loadInfo() {
    if (!_isEmp()) co_return;
    const uint64_t seq = ++seq_;
    QCoro::Task<Json> call = Api::employeePlan(*row_.employeeId());
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone || closed_ || seq != seq_) co_return;
    if (got.ok()) {
        _info = JsonView(std::move(*got.value));
        emit changed();
    } else {
        toast::loadFailed(got.error);
    }
}

void KpiDetailState::_startEdit() {
    // The draft starts from the plan in force. Zero values become empty fields, which parsePlan()
    // reads back as zero.
    const auto e = _effective();
    _amount = e ? kpi_screen::amountText(e->planAmount()) : QString();
    _percent = e && e->bonusPercent() > 0 ? kpi_screen::_pctStr(e->bonusPercent()) : QString();
    _bonus = e ? kpi_screen::amountText(e->planBonus()) : QString();
    _editing = true;
    emit changed();
}

void KpiDetailState::cancelEdit() {
    if (_busy) return;
    _editing = false;
    emit changed();
}

QCoro::Task<void> KpiDetailState::_save() {
    const kpi_screen::PlanInput in = kpi_screen::parsePlan(_amount, _percent, _bonus);
    if (!in.refusal.isEmpty()) {
        Toast::error(i18n::t(in.refusal));
        co_return;
    }
    QCoro::Task<void> sending = _send(in.amount, in.bonus, in.percent);
    co_await std::move(sending);
}

QCoro::Task<void> KpiDetailState::_send(int64_t amount, int64_t bonus, double percent) {
    // One request at a time, and not before plan info has arrived, since the month sent with the
    // plan is taken from it.
    if (_busy || !_info || !_isEmp()) co_return;
    _busy = true;
    emit changed();
    QPointer<KpiDetailState> self(this);
    // The hook and the name are copied before the wait, because the members may be gone when it
    // ends.
    const Hook hook = hook_;
    const QString name = row_.name().value_or(QString());
    QCoro::Task<Json> call = Api::setEmployeePlan(*row_.employeeId(), _infoMonth(), amount, percent, bonus);
    // Not tied to this object, unlike the loads: the save runs on at the server, so its outcome is
    // reported even if the pane has closed.
    auto got = co_await async::attempt(nullptr, std::move(call));
    const bool shown = self && !self->closed_;
    if (got.ok()) {
        if (shown) {
            _info = JsonView(std::move(*got.value));
            _editing = false;
        }
        Toast::success(i18n::t(QStringLiteral("kpiPlanSaved")), name);
        if (hook) hook(false);
    } else {
        toast::actionFailed(got.error, i18n::t(QStringLiteral("kpiPlanNotSaved")));
        std::optional<QString> code;
        // The error is rethrown just to read its code. Other exceptions leave the code unset, and
        // the editor then stays open with the typed text.
        try {
            std::rethrow_exception(got.error);
        } catch (const ApiError& e) {
            code = e.code;
        } catch (...) {
        }
        if (code == QStringLiteral("plan_month_closed") || code == QStringLiteral("employee_not_found")) {
            if (shown) _editing = false;
            // True only for a closed month, which sends the screen back to the current one; a
            // missing employee just refreshes the list.
            if (hook) hook(code == QStringLiteral("plan_month_closed"));
        }
    }
    // Tested afresh instead of using shown, since the hook has run in between and can make the
    // screen rebuild and let go of this state.
    if (self && !self->closed_) {
        _busy = false;
        emit changed();
    }
}

QCoro::Task<void> KpiDetailState::_turnOff(QWidget* context) {
    QPointer<KpiDetailState> self(this);
    QCoro::Task<bool> asking = sheets::confirmDialog(
        context, i18n::t(QStringLiteral("kpiPlanOffAsk")), {.okText = i18n::t(QStringLiteral("kpiPlanOff")), .danger = true});
    const bool yes = co_await std::move(asking);
    if (!yes || !self || self->closed_) co_return;
    // Turning off is saving a plan of zeros. The state is reached through self because the dialog
    // may have stayed open longer than the pane.
    QCoro::Task<void> sending = self->_send(0, 0, 0);
    co_await std::move(sending);
}
