/*
 * Drives the shift form: its mode, the digits typed, the reason, and the write that opens or
 * closes the shift. start() subscribes to the controller and fills the form; from then on sync()
 * follows the controller's shift until the cashier taps a tab, and holds still during a write.
 * Edits are announced through changed(). submit() writes, has the controller reload, and only then
 * takes the new mode from the reloaded shift.
 */
#include "screens/pos/pos_shift_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_ui.h"
#include "ui/toast.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

const QString kMinus = QStringLiteral("\u2212");

// ASCII digits only, since QChar::isDigit() would also take digits of other scripts. An empty key
// is refused here, because all_of over nothing is true.
bool allDigits(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

PosShiftState::PosShiftState(PosController* controller, QObject* parent) : QObject(parent), controller_(controller) {}

PosShiftState::~PosShiftState() { close(); }

// Serves both an early goodbye from the screen and the destructor; a second call changes nothing.
// The flag matters as much as the disconnect, as a coroutine still waiting checks it before
// touching the form.
void PosShiftState::close() {
    closed_ = true;
    QObject::disconnect(link_);
}

// ---- derived --------------------------------------------------------------------------------

std::optional<Shift> PosShiftState::shift() const { return controller_ ? controller_->shift() : std::nullopt; }

bool PosShiftState::isOpen() const {
    const std::optional<Shift> s = shift();
    return s && s->isOpen();
}

double PosShiftState::expected() const {
    const std::optional<Shift> s = shift();
    return s ? s->expectedCash() : 0;
}

int64_t PosShiftState::roundAway(double v) {
    if (!std::isfinite(v)) return 0;
    // Beyond this a double no longer holds every whole number.
    constexpr double kLimit = 9e15;
    // Clamped before the cast, because converting a double outside int64_t's range is undefined.
    // std::round moves halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int64_t(std::round(std::clamp(v, -kLimit, kLimit)));
}

int64_t PosShiftState::expectedRounded() const { return roundAway(expected()); }

int64_t PosShiftState::value() const {
    bool ok = false;
    const qlonglong v = digits_.toLongLong(&ok);
    return ok ? v : 0;
}

QString PosShiftState::digitsFor(int64_t amount) {
    if (amount <= 0) return QString();
    const QString text = QString::number(amount);
    // An amount of eleven digits is dropped whole rather than cut, since its first ten would read
    // as a different sum.
    return text.size() > kMaxDigits ? QString() : text;
}

QList<PosShiftState::Chip> PosShiftState::chips() const {
    const QString clear = stx("Tozalash", "Очистить");
    if (!close_) return {{i18n::group(200000), 200000}, {i18n::group(500000), 500000}, {clear, 0}};
    // The second chip is the expected cash down to whole millions: 2350000 gives floor(2.35) = 2,
    // so 2000000. The 0 of the last chip empties the entry through digitsFor().
    const double millions = std::floor(expected() / 1'000'000);
    const int64_t whole = roundAway(millions * 1'000'000);
    return {{stx("Kutilgan", "Ожидается"), expectedRounded()}, {i18n::group(double(whole)), whole}, {clear, 0}};
}

QString PosShiftState::Difference::heading() const { return stx("Farq", "Разница") + QStringLiteral(" · ") + status; }

PosShiftState::Difference PosShiftState::difference() const {
    // Compared after rounding, so a fraction in the expected cash can't show as a difference: with
    // 150000.4 expected, 150000 typed is a match. Negative means the drawer is short.
    const int64_t d = value() - expectedRounded();
    if (d == 0) return {d, stx("Pul to'g'ri keldi", "Сумма сошлась"), QStringLiteral("\u2713"), QStringLiteral("ok"), QStringLiteral("0")};
    if (d > 0) return {d, stx("Ortiqcha", "Излишек"), QStringLiteral("+"), QStringLiteral("warn"),
                       QStringLiteral("+") + i18n::group(double(d))};
    return {d, stx("Kamomad", "Недостача"), kMinus, QStringLiteral("bad"), kMinus + i18n::group(double(-d))};
}

QList<PosShiftState::Figure> PosShiftState::figures() const {
    const Shift s = shift().value_or(Shift());
    // Money in and money out: a sign and the tone only when the figure is not zero.
    auto signed_ = [](const QString& key, const QString& label, std::optional<double> v, bool in) {
        // The sign shown comes from the row's direction, not from the value: refunds of 5000 and
        // of -5000 both read as minus 5000. A missing figure, or one rounding to 0, stays plain.
        const int64_t r = roundAway(v.value_or(0));
        if (r == 0) return Figure{key, label, QStringLiteral("0"), QString()};
        const QString amount = i18n::group(double(r < 0 ? -r : r));
        return in ? Figure{key, label, QStringLiteral("+") + amount, QStringLiteral("ok")}
                  : Figure{key, label, kMinus + amount, QStringLiteral("bad")};
    };
    return {
        {QStringLiteral("opening_cash"), stx("Boshlang'ich pul", "Начальная сумма"),
         i18n::group(double(roundAway(s.openingCash()))), QString()},
        signed_(QStringLiteral("cash_sales"), stx("Naqd savdo", "Наличные продажи"), s.cashSales(), true),
        signed_(QStringLiteral("debt_paid"), stx("Qarz to'lovi", "Оплата долгов"), s.debtPaid(), true),
        signed_(QStringLiteral("refunded"), stx("Naqd qaytarish", "Возвраты наличными"), s.refunded(), false),
        signed_(QStringLiteral("expenses"), stx("Xarajat", "Расходы"), s.expenses(), false),
    };
}

bool PosShiftState::tabReacts(bool closeTab) const { return closeTab ? isOpen() : !isOpen(); }

// ---- actions --------------------------------------------------------------------------------

void PosShiftState::start() {
    if (started_ || closed_) return;
    started_ = true;
    if (controller_) link_ = connect(controller_, &PosController::changed, this, [this] { sync(); });
    // The form is filled before the history is asked for, so it doesn't wait for that answer.
    setMode(isOpen());
    async::detach(loadLast(), QStringLiteral("pos shift: last shift"));
}

void PosShiftState::setMode(bool close) {
    // Setting the mode replaces whatever was typed, because prefill() rewrites the entry.
    close_ = close;
    prefill();
}

void PosShiftState::prefill() {
    digits_ = close_ ? digitsFor(expectedRounded()) : QString();
    emit changed();
}

void PosShiftState::key(const QString& key) {
    // The keypad's own keys only: the entry holds digits and nothing else.
    if (key != QLatin1String("del") && !allDigits(key)) return;
    digits_ = pos_ui::posKeyApply(digits_, key, {.max = kMaxDigits, .keepZeros = false});
    emit changed();
}

void PosShiftState::chip(int64_t value) {
    digits_ = digitsFor(value);
    emit changed();
}

void PosShiftState::setNote(const QString& text) {
    if (note_ == text) return;
    note_ = text;
    emit changed();
}

void PosShiftState::tapTab(bool closeTab) {
    if (closed_ || !tabReacts(closeTab)) return;
    // From here on sync() leaves the mode alone, so a later controller change can't undo the
    // cashier's pick.
    manual_ = true;
    setMode(closeTab);
}

void PosShiftState::sync() {
    if (closed_ || manual_ || busy_) return;
    // Acts only when the open state differs from the mode; otherwise prefill() would wipe a
    // half-typed amount on each controller change.
    if (isOpen() != close_) setMode(isOpen());
}

QCoro::Task<void> PosShiftState::submit() {
    if (busy_ || closed_) co_return;
    busy_ = true;
    emit changed();
    QPointer<PosShiftState> self(this);
    QPointer<PosController> controller = controller_;
    // Mode and amount are copied before the first wait, as the entry may change while the write
    // runs and the toast must name what was sent.
    const bool closing = close_;
    const int64_t amount = value();
    if (closing && !shift()) {
        busy_ = false;
        emit changed();
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (closing) {
            QCoro::Task<Shift> write = Api::closeShift(amount, note_.trimmed());
            co_await std::move(write);
        } else {
            QCoro::Task<Shift> write = Api::openShift(amount);
            co_await std::move(write);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Shown whether or not the screen is still there: the write did not happen.
        toast::actionFailed(failure);
        if (self && !self->closed_) {
            self->busy_ = false;
            emit self->changed();
        }
        co_return;
    }
    Toast::success(closing ? stx("Smena yopildi", "Смена закрыта") : stx("Smena ochildi", "Смена открыта"),
                   i18n::fmt(double(amount)));
    // The reload is the one source of the new shift; the write's answer is not read.
    if (controller) {
        QCoro::Task<void> reload = controller->loadShift();
        co_await std::move(reload);
    }
    // Runs even when the screen has gone during the reload, because the write did succeed.
    Session::bumpData();
    if (!self || self->closed_) co_return;
    if (closing && !self->note_.isEmpty()) {
        // One shift's reason must not go out with the next close.
        self->note_.clear();
        emit self->noteReplaced(self->note_);
    }
    self->close_ = self->isOpen();
    // Cleared before prefill(), whose changed() then shows the form idle and in its new mode.
    self->busy_ = false;
    self->prefill();
}

QCoro::Task<void> PosShiftState::loadLast() {
    QPointer<PosShiftState> self(this);
    std::optional<Shift> first;
    try {
        QCoro::Task<QList<Shift>> asked = Api::shifts(1);
        const QList<Shift> list = co_await std::move(asked);
        if (!list.isEmpty()) first = list.first();
    } catch (const std::exception& e) {
        // The row of the last close is simply left out.
        qInfo() << "pos shift: history not read:" << e.what();
    }
    if (!self || self->closed_) co_return;
    // Set after a failure too, so a reader can tell an empty history from one still awaited.
    self->lastRead_ = true;
    if (first) self->lastShift_ = std::move(first);
    emit self->changed();
}
