/*
 * Carries a return from a scanned code to a saved record. The free functions hold the arithmetic
 * and the chip rules without touching any state, and the class applies them to its fields and
 * emits changed() so the screen can redraw. A lookup fills the result and the picked line, the
 * setters adjust quantity, reason and refund, and the save sends them and clears the form. The
 * network calls and dialogs are coroutines, so the fields can change or the object can die while
 * one waits; each checks for that before going on.
 */
#include "screens/returns/returns_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/payments.h"
#include "core/units.h"
#include "screens/returns/returns_sheet.h"
#include "ui/scan_helper.h"
#include "ui/toast.h"

#include <QWidget>

#include <cmath>

namespace returns_rules {

double num(const QString& typed) {
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// The margin absorbs binary rounding: 0.1 + 0.2 comes out slightly above 0.3 and must still fit a
// line with 0.3 left.
bool tooMany(const std::optional<ReturnCandidate>& line, double qty) { return line && qty > line->leftQty() + 1e-9; }

double sum(const std::optional<ReturnCandidate>& line, double qty) {
    if (!line) return 0;
    // Halves go up: 9990 × 0.25 = 2497.5, plus 0.5 and floored gives 2498. A product that
    // overflows shows as 0.
    const double v = std::floor(line->price() * qty + 0.5);
    return std::isfinite(v) ? v : 0;
}

double proposedQty(std::optional<double> scaleQty, double left) {
    double q = scaleQty.value_or(0);
    // Written as a negation so that NaN falls back to 1 as well as zero and negatives. With 2
    // left, a scale reading of 0.75 stays 0.75; with 0.4 left and no reading, the 1 is cut to 0.4.
    if (!(q > 0)) q = 1;
    return std::min(q, left);
}

// Rounding to three decimals keeps repeated steps from gathering binary noise; the cap comes last,
// so 1.5 with 2 left gives 2, not 2.5.
double stepPlus(double q, double left) { return std::min(std::floor((q + 1) * 1000 + 0.5) / 1000, left); }

// Stops at 1: 2.5 goes to 1.5, and the next step, 0.5, is raised to 1.
double stepMinus(double q) {
    const double v = std::floor((q - 1) * 1000 + 0.5) / 1000;
    return v < 1 ? 1 : v;
}

bool debtPart(const ReturnCandidate& line) {
    return payments::hasDebtPart(line.paymentType(), Json(), line.payMethods().value_or(QString()));
}

QString defaultRefund(const ReturnCandidate& line) { return debtPart(line) ? QStringLiteral("debt") : QStringLiteral("cash"); }

QStringList refundOptions(const std::optional<ReturnCandidate>& line) {
    QStringList out{QStringLiteral("cash"), QStringLiteral("card")};
    if (line && debtPart(*line)) out << QStringLiteral("debt");
    return out;
}

// Any type other than "card" and "debt" gets the cash label.
QString refundLabel(const QString& type) {
    if (type == QLatin1String("card")) return i18n::t(QStringLiteral("payCard"));
    if (type == QLatin1String("debt")) return i18n::t(QStringLiteral("returnToDebt"));
    return i18n::t(QStringLiteral("payCash"));
}

// A chosen preset is stored as its text and recognised by comparing that text, so one picked
// before a language change counts as free text afterwards.
QStringList presets() {
    return {i18n::tx(QStringLiteral("Yaroqsiz"), QStringLiteral("Брак")),
            i18n::tx(QString::fromUtf8("Muddati o‘tgan"), QStringLiteral("Просрочен")),
            i18n::tx(QStringLiteral("Mijoz fikrini o‘zgartirdi"), QStringLiteral("Клиент передумал"))};
}

// The chip is lit by its flag, which covers a field still empty, or by a reason that matches no
// preset.
bool otherChipOn(bool otherReason, const QString& reason) {
    const QString r = reason.trimmed();
    return otherReason || (!r.isEmpty() && !presets().contains(r));
}

bool presetOn(const QString& preset, bool otherReason, const QString& reason) {
    return !otherChipOn(otherReason, reason) && reason.trimmed() == preset;
}

// A second tap on the lit preset clears the reason, so the chip works as a toggle.
void tapPreset(const QString& preset, bool& otherReason, QString& reason) {
    otherReason = false;
    reason = reason.trimmed() == preset ? QString() : preset;
}

// Switching off must also clear the text, since otherChipOn() would otherwise keep the chip lit by
// the text alone. Switching on drops a preset's text so the free field starts empty.
void tapOther(bool& otherReason, QString& reason) {
    const bool shown = otherChipOn(otherReason, reason);
    if (shown || presets().contains(reason.trimmed())) reason.clear();
    otherReason = !shown;
}

// Both widths must pass: a window of 1200 whose body is 880 wide still gets the phone layout.
bool deskLayout(int windowWidth, int bodyWidth) { return windowWidth >= 1000 && bodyWidth >= 900; }

} // namespace returns_rules

using namespace returns_rules;

ReturnsState::ReturnsState(QWidget* screen) : QObject(screen), screen_(screen) {}

// Mirrors the checks _submit() makes, apart from a save already running; change the two together.
bool ReturnsState::_canSubmit() const { return _picked && product() && _num() > 0 && !_tooMany(); }

void ReturnsState::_setQty(double value) { _qtyText = units::qtyText(value); }

QCoro::Task<void> ReturnsState::_scan() {
    if (_scanning) co_return;
    _scanning = true;
    emit changed();
    // The dialog may outlive this object, so after the wait members are reached through self, and
    // only once it has been checked.
    QPointer<ReturnsState> self(this);
    QCoro::Task<std::optional<QString>> dialog = scan_helper::scanCode(screen_.data(), i18n::t(QStringLiteral("returnScanHint")));
    const std::optional<QString> code = co_await std::move(dialog);
    if (!self || !self->screen_) co_return;
    self->_scanning = false;
    // Announced before the lookup starts, so listening() is true again while the answer is on its
    // way.
    emit self->changed();
    if (code && !code->isEmpty()) {
        QCoro::Task<void> look = self->_lookup(*code);
        co_await std::move(look);
    }
}

QCoro::Task<void> ReturnsState::_lookup(QString code) {
    // A code that arrives while another lookup runs is dropped, not queued.
    if (_busy) co_return;
    _busy = true;
    _lastDone.reset();
    emit changed();
    QCoro::Task<ReturnLookup> call = Api::returnLookup(code);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    // gone is tested first because screen_ is a member and must not be read once the object has
    // been destroyed.
    if (got.gone || !screen_) co_return;
    if (got.ok()) {
        const ReturnLookup& answer = *got.value;
        const QList<ReturnCandidate> cands = answer.candidates();
        if (!answer.product()) {
            Beep::scanFail();
            Toast::error(i18n::t(QStringLiteral("returnNoProduct")), code);
            _result.reset();
            _picked.reset();
        } else if (cands.isEmpty()) {
            Beep::scanFail();
            // The product is known but has no line to return: the result stays for the screen to
            // show, and without a picked line _submit() refuses.
            _result = answer;
            _picked.reset();
            ++resultNo_;
        } else {
            const ReturnCandidate& first = cands.front();
            std::optional<double> scale;
            if (const auto s = answer.scale()) scale = json::asDouble(s->map().value("qty", Json()));
            // The first candidate becomes the line, and the quantity and refund are derived from
            // it; _chooseOther() or a tile can change it later.
            _picked = first;
            _setQty(proposedQty(scale, first.leftQty()));
            _reasonText.clear();
            _refundType = defaultRefund(first);
            _result = answer;
            ++resultNo_;
        }
    } else {
        // A failed call leaves the earlier result and picked line in place.
        Toast::error(i18n::t(QStringLiteral("error")), got.errorText());
    }
    _busy = false;
    emit changed();
}

// With 3 typed and 2 left on the new line the quantity becomes 2; a text that reads as 0 or less
// starts from 1. The refund goes back to the new line's default, since the old choice may not be
// offered there.
void ReturnsState::choose(const ReturnCandidate& line) {
    if (!product()) return;
    const double n = _num();
    const double q = n > 0 ? n : 1;
    _picked = line;
    _setQty(std::min(q, line.leftQty()));
    _refundType = defaultRefund(line);
    emit changed();
}

QCoro::Task<void> ReturnsState::_chooseOther() {
    if (!product() || !_result) co_return;
    // Copies taken before the wait: the index that comes back refers to this list, and the
    // comparison below needs the result as it was.
    const ReturnLookup result = *_result;
    const Product p = *product();
    const QList<ReturnCandidate> cands = result.candidates();
    const int chosen = [&] {
        for (int i = 0; i < cands.size(); ++i)
            if (_picked && cands[i].i("sale_item_id") == _picked->i("sale_item_id") && cands[i].saleId() == _picked->saleId())
                return i;
        return -1;
    }();
    QPointer<ReturnsState> self(this);
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("returnOtherSale"));
    opts.subtitle = i18n::t(QStringLiteral("returnOtherSaleHint"));
    QCoro::Task<std::optional<int>> sheet = sheets::showSheet<int>(screen_.data(), returns_sheet::otherSaleBuilder(cands, p, chosen), opts);
    const std::optional<int> picked = co_await std::move(sheet);
    // Covers a sheet closed without a choice and an index outside the list.
    if (!self || !self->screen_ || !picked || *picked < 0 || *picked >= cands.size()) co_return;
    // The sheet may outlive a newer lookup: only a line of the result still shown is taken.
    if (!self->_result || self->_result->map() != result.map()) co_return;
    self->choose(cands[*picked]);
}

void ReturnsState::stepPlus() {
    if (!_picked) return;
    _setQty(returns_rules::stepPlus(_num(), _picked->leftQty()));
    emit changed();
}

void ReturnsState::stepMinus() {
    _setQty(returns_rules::stepMinus(_num()));
    emit changed();
}

void ReturnsState::stepAll() {
    if (!_picked) return;
    _setQty(_picked->leftQty());
    emit changed();
}

// The text is kept as typed, even when it is no number yet. Returning early on equal text keeps a
// field that is set to its own value from causing another rebuild.
void ReturnsState::setQtyText(const QString& text) {
    if (text == _qtyText) return;
    _qtyText = text;
    emit changed();
}

void ReturnsState::setReasonText(const QString& text) {
    if (text == _reasonText) return;
    _reasonText = text;
    emit changed();
}

void ReturnsState::setRefund(const QString& type) {
    // A type the picked line does not offer, such as "debt" for a sale without a debt part, is
    // ignored.
    if (!refundOptions().contains(type) || type == _refundType) return;
    _refundType = type;
    emit changed();
}

void ReturnsState::tapPreset(const QString& preset) {
    returns_rules::tapPreset(preset, _otherReason, _reasonText);
    emit changed();
}

void ReturnsState::tapOther() {
    returns_rules::tapOther(_otherReason, _reasonText);
    emit changed();
}

QCoro::Task<void> ReturnsState::_submit() {
    // Checked here again, whatever state the button is in; _saving stops a second tap from
    // recording the return twice.
    if (!_picked || !(_num() > 0) || _tooMany() || _saving) co_return;
    const std::optional<Product> p = product();
    if (!p) co_return;
    // Line, quantity and result number are copied because a lookup may replace them while the save
    // waits.
    const ReturnCandidate line = *_picked;
    const double qty = _num();
    const int savedNo = resultNo_;
    _saving = true;
    emit changed();
    Json items = Json::array();
    Json one = Json::object();
    one["sale_item_id"] = line.i("sale_item_id");
    one["qty"] = qty;
    items.push_back(std::move(one));
    QCoro::Task<ReturnRow> call = Api::createReturn(line.saleId(), std::move(items), _reasonText.trimmed(), _refundType);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    if (got.gone) co_return;
    if (got.ok()) {
        // The done card and the running sum use the total from the answer, not the estimate of
        // _sum().
        const double total = got.value->total();
        if (Toast::haptic) Toast::haptic(Haptic::MediumImpact);
        // Shown before the screen check, so a saved return is reported even if the screen has
        // gone.
        Toast::success(i18n::t(QStringLiteral("returnDone")), i18n::fmt(total));
        if (!screen_) co_return;
        ++_doneCount;
        _doneSum += total;
        _lastDone = ReturnDone{p->name(), qty, total, p->s("unit", QStringLiteral("dona"))};
        // A code scanned during the save keeps its answer on view.
        if (resultNo_ == savedNo) {
            _result.reset();
            _picked.reset();
        }
        // Refreshed only if it was loaded before; otherwise opening the list view fetches it.
        if (_monthList) async::detach(_loadList(), QStringLiteral("returns month list"));
    } else if (screen_) {
        const auto e = got.apiError();
        if (e && e->code == QLatin1String("too_many")) Toast::error(i18n::t(QStringLiteral("returnTooMany")));
        else toast::actionFailed(got.error, i18n::t(QStringLiteral("returnNotSaved")));
    }
    if (!screen_) co_return;
    _saving = false;
    emit changed();
}

void ReturnsState::_setView(const QString& view) {
    _view = view;
    // Emitted before loading, so the view switches at once and shows the list loaded earlier, if
    // there is one, until the new one arrives.
    emit changed();
    if (view == QLatin1String("list")) async::detach(_loadList(), QStringLiteral("returns month list"));
}

QCoro::Task<void> ReturnsState::_loadList() {
    QCoro::Task<ReturnsInfo> call = Api::returns();
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    if (got.gone || !screen_) co_return;
    if (got.ok()) {
        _monthList = *got.value;
        emit changed();
    } else {
        // The list loaded earlier, if there is one, is kept on failure.
        toast::loadFailed(got.error);
    }
}
